// The haplotype relative risk on small trio datasets checked by hand.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"
#include "common/null_table.hpp"
#include "common/pedbuilder.hpp"

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "association/hrr.hpp"
#include "dataset/allele_frequencies.hpp"
#include "dataset/locus_types.hpp"
#include "foundations/rngs.hpp"
#include "foundations/basics.hpp"

namespace {

using kvtest::capture;
using pedfix::Family;
using pedfix::female;
using pedfix::Genotype;
using pedfix::male;
using pedfix::Member;
using pedfix::X;

// Builds small trio sets, sends them through freq and then dohrr, and compares the printed
// summary, the full table and the stored P-value with figures worked out by hand. The order
// matters, as dohrr reads the allele table that freq fills; run keeps the two together and returns
// text and P as one Result. The heading is checked without data, and null_x_pvalues makes the same
// two calls marker by marker for the calibration row at the end. The simulation draws from seeds
// set outside dohrr, so the test that compares two simulated results sets them before both runs.
const std::string name = "m1                  ";

Family trio(Genotype fa, Genotype mo, Genotype child, double trait = 2.0,
            std::int32_t sex = male) {
  return Family(2, {Member(0, 0, male, {fa}), Member(0, 0, female, {mo}),
                    Member(1, 2, sex, {child}, {trait})});
}

// Affected alleles 1 1 | 1 2 | 1 1, control alleles 3 2 | 2 2 | none, and
// one affected child without a genotype.
std::vector<Family> trios() {
  // What the parents hold beyond the child's genotype becomes the control alleles. In the first
  // trio 1 2 and 1 3 less the child's 1 1 leave 2 and 3; in the second 2 2 and 1 2 less 1 2 leave
  // 2 2. The third child still adds two affected alleles although neither parent is typed.
  return {trio({1, 2}, {1, 3}, {1, 1}), trio({2, 2}, {1, 2}, {1, 2}), trio({X, X}, {X, X}, {1, 1}),
          trio({1, 2}, {1, 2}, {X, X})};
}

struct Result {
  std::string out;
  double p;
};
// The marker type goes to freq alone; dohrr has no such argument and depends on what freq left
// behind. p starts at -1, which no P-value can be, so a dohrr that stored nothing would show up in
// the comparisons.
Result run(ped_class::Ped_data& ped, std::int32_t plevel, std::int32_t iter = 0,
           std::int32_t type = 1) {
  alleles_class::Allele_data a;
  freq(1, type, 0, ped, a);
  Result r{std::string(), -1.0};
  r.out = capture([&] { dohrr(1, name, 1, iter, 20, 0, basics::missing_real, ped, a, r.p, plevel); });
  return r;
}

TEST(Hrr, AllelesOfProbandsAgainstUntransmittedAlleles) {
  auto ped = pedfix::build(trios());
  // p = 6/10; X2 = 3.3333 + 2.0417 + 1.5 = 6.875 on 2 df, P = exp(-6.875/2).
  const Result s = run(ped, 0);
  // The three typed probands give the first count, and the three alleles less one give the 2. With
  // no iterations asked for, the empirical P stays at 1.0000.
  EXPECT_EQ(s.out,
            "m1                        3      2        6.9 0.0321 1.0000      0 HRR       +  \n");
  // The text rounds to 0.0321; the stored value is held to the full exp(-3.4375).
  EXPECT_NEAR(s.p, std::exp(-6.875 / 2.0), 1e-9);
  const Result t = run(ped, 1);
  // Shares are taken within a column: 5 of 6 affected alleles are .833 and 3 of 4 controls .750.
  // The fourth child, affected but untyped, is the one counted as marker(-).
  EXPECT_EQ(t.out,
            "\n"
            "  ---- HRR Analysis for \"m1\" ---------\n"
            "    Allele   Affected    Control       Total    Dev\n"
            "  ------------------------------------------------\n"
            "     1        5 (.833)      0 (.000)       5    2.0\n"
            "     2        1 (.167)      3 (.750)       4   -1.6\n"
            "     3        0 (.000)      1 (.250)       1   -1.2\n"
            "  -------------------------------------------------\n"
            "   Total      6             4             10\n"
            "\n"
            "       No. trait(+) marker(-) =     1\n"
            "       No. trait(+) marker(+) =     3\n"
            "   Contingency Pearson chi-sq =   6.9\n"
            "   Nominal degrees of freedom =   2\n"
            "              Nominal P-value =   0.0321\n"
            "      Equalled or exceeded by =0/0 simulated values (1.0000)\n"
            " Mean (Var) simulated chi-sqs =   0.0 (   0.0)\n");
  // The untyped child of the fourth trio is the only member left out.
  for (std::size_t i = 1; i <= 12; ++i) EXPECT_EQ(ped.untyped[i], i == 12 ? 1 : 0) << i;
}

TEST(Hrr, XLinkedSonsAddOneAffectedAndOneMaternalControlAllele) {
  auto ped = pedfix::build({trio({1, 1}, {1, 2}, {2, 2}, 2.0, male),
                            trio({1, 1}, {1, 2}, {1, 2}, 2.0, female)});
  // Type 2 makes the marker X-linked. Allele 1 is then one of three affected alleles (.333) and
  // both of the two controls (1.00). Treated as autosomal, the son would add two affected alleles.
  const Result t = run(ped, 1, 0, 2);
  // Son: affected 2, control 1; daughter: affected 1 2, control 1 only.
  EXPECT_NE(t.out.find("     1        1 (.333)      2 (1.00)       3"), std::string::npos) << t.out;
  EXPECT_NE(t.out.find("       No. trait(+) marker(+) =     1\n"), std::string::npos);
}

TEST(Hrr, MonomorphicMarkerStoresOne) {
  auto ped = pedfix::build({trio({1, 1}, {1, 1}, {1, 1}), trio({1, 1}, {1, 1}, {1, 1})});
  const Result r = run(ped, 0, 200);
  // A single allele leaves 0 degrees of freedom, so the 200 iterations asked for are not run and
  // the last count is 0.
  EXPECT_EQ(r.out, "m1                        2      0        0.0 1.0000 1.0000      0 HRR       .  \n");
  EXPECT_EQ(r.p, 1.0);
}

TEST(Hrr, NoControlAllelesMeansNoTest) {
  auto ped = pedfix::build({trio({X, X}, {X, X}, {1, 2})});
  const Result r = run(ped, 0, 200);
  // The first 45 characters end with the chi-square: two alleles give 1 degree of freedom, but
  // with an empty control column the statistic stays 0.
  EXPECT_EQ(r.out.substr(0, 45), "m1                        1      1        0.0");
  EXPECT_EQ(r.p, 1.0);
}

TEST(Hrr, FixedSeedReproducesTheEmpiricalP) {
  std::vector<Family> fams = trios();
  for (int k = 0; k < 4; ++k) fams.push_back(trio({1, 2}, {2, 3}, {1, 3}));
  auto ped = pedfix::build(fams);
  // Both runs must start from the same seeds; without the second call the next run would carry on
  // from wherever the first left the generator.
  rngs::set_rng_seeds(21, 22, 23);
  const Result a = run(ped, 1, 200);
  rngs::set_rng_seeds(21, 22, 23);
  const Result b = run(ped, 1, 200);
  EXPECT_EQ(a.out, b.out);
  EXPECT_EQ(a.p, b.p);
  EXPECT_GT(a.p, 0.0);
  // A count out of 0 would mean that no simulation took place, and the two equal results above
  // would prove nothing about the seeds.
  EXPECT_EQ(a.out.find("0/0 simulated"), std::string::npos);
}

TEST(Hrr, Head) {
  EXPECT_EQ(capture([] { hrr::hrrhead("aff", 0, basics::missing_real, -2); }),
            "\n"
            "----------------------------------------------------\n"
            "Haplotype Relative Risk for trait \"aff\" v. all markers\n"
            "----------------------------------------------------\n"
            "\n"
            "\n"
            "Marker               Typed  NParam Chi-square Asy P  Emp P  Iters\n"
            "-------------------- ------ ------ ---------- ------ ------ --------\n");
  // At print level 1 the column heads are left out, unlike at -2 above. The note on the proband's
  // definition appears here because a comparison and a threshold are given.
  EXPECT_EQ(capture([] { hrr::hrrhead("bmi", 16, 30.0, 1); }),
            "\n"
            "----------------------------------------------------\n"
            "Haplotype Relative Risk for trait \"bmi\" v. all markers\n"
            "----------------------------------------------------\n"
            "\n"
            "NOTE:  Proband defined as trait value  > 30\n");
}

// Null replicates at X-linked SNPs: trios of a father carrying one allele
// (stored as a homozygote), a mother and an affected child, half of them
// sons; the alleles drawn from one population (allele 1 at 0.1-0.5).  A
// son holds only his mother's allele, so he adds one affected and one
// control allele; a daughter her father's too, and no paternal control.
std::vector<double> null_x_pvalues(int nfam, int nmark, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<double> q(static_cast<std::size_t>(nmark));
  for (double& f : q) f = 0.1 + 0.4 * u(gen);
  // Genotypes are stored with the smaller allele first.
  const auto pair = [](std::int32_t a, std::int32_t b) { return a < b ? Genotype{a, b} : Genotype{b, a}; };
  std::vector<Family> fams;
  for (int k = 0; k < nfam; ++k) {
    const bool son = k % 2 == 0;
    std::vector<Genotype> fa, mo, ch;
    for (int m = 0; m < nmark; ++m) {
      const double f = q[static_cast<std::size_t>(m)];
      // Declarators are evaluated from left to right, so the draws keep their order and a seed
      // gives the same dataset again.
      const std::int32_t x = u(gen) < f ? 1 : 2, m1 = u(gen) < f ? 1 : 2, m2 = u(gen) < f ? 1 : 2;
      const std::int32_t from_mother = u(gen) < 0.5 ? m1 : m2;
      fa.push_back({x, x});
      mo.push_back(pair(m1, m2));
      // A son's single allele is stored twice, like his father's. The father's x is dropped for
      // him but still drawn, so sons and daughters use up equally many random numbers.
      ch.push_back(son ? Genotype{from_mother, from_mother} : pair(x, from_mother));
    }
    fams.push_back(Family(2, {Member(0, 0, male, fa), Member(0, 0, female, mo),
                              Member(1, 2, son ? male : female, ch, {2.0})}));
  }
  auto ped = pedfix::build(fams, nmark, 1);
  std::vector<double> p;
  alleles_class::Allele_data a;
  for (int m = 1; m <= nmark; ++m) {
    // A marker takes two columns, so marker 1 starts at column 1, marker 2 at 3 and marker 3 at 5.
    const std::int32_t col = 2 * m - 1;
    // The allele table is reused between markers and has to be filled anew before dohrr sees the
    // next column.
    freq(col, locus_types::xmarker, 0, ped, a);
    double pv = -1.0;
    (void)capture([&] { dohrr(1, name, col, 0, 20, 0, basics::missing_real, ped, a, pv, -2); });
    p.push_back(pv);
  }
  return p;
}

// A share of 0.05 among 2000 P-values has a standard error of about 0.005, so the limits lie some
// three of them to either side. The 100 sons and 100 daughters give 300 affected and 200 control
// alleles a marker.
const nulltable::Row hrr_x_row{"hrr X-linked", "trios, half sons", 0.035, 0.065,
                               [] { return null_x_pvalues(200, 2000, 17); }};

}  // namespace
