// The transmission disequilibrium test on small trio datasets: the four
// summary lines, the trio rules, the options, cut, X-linked markers, the
// permutation and gene-drop stops, and the head of the scan.
#include <gtest/gtest.h>

#include <array>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "association/tdt.hpp"
#include "foundations/numwords.hpp"
#include "foundations/rngs.hpp"
#include "numerics/statfuns.hpp"
#include "foundations/basics.hpp"

namespace {

using kvtest::capture;
using pedfix::Family;
using pedfix::female;
using pedfix::Genotype;
using pedfix::male;
using pedfix::Member;
using pedfix::X;

constexpr std::int32_t autosomal = 1;
constexpr std::int32_t xlinked = 2;
const std::string name = "m1                  ";

Family trio(Genotype fa, Genotype mo, Genotype child, double trait = 2.0,
            std::int32_t childsex = male) {
  return Family(2, {Member(0, 0, male, {fa}), Member(0, 0, female, {mo}),
                    Member(1, 2, childsex, {child}, {trait})});
}

// Ten trios 1/2 x 1/1: eight children 1/2, two children 1/1.
std::vector<Family> ten_trios() {
  std::vector<Family> f;
  for (int k = 0; k < 10; ++k)
    f.push_back(trio({1, 2}, {1, 1}, k < 8 ? Genotype{1, 2} : Genotype{1, 1}));
  return f;
}

struct Run {
  std::int32_t iter = 0, mode = 3, cut = 0, tdtset = 2, type = autosomal;
};

std::string run(const ped_class::Ped_data& ped, double& stat, std::int32_t plevel, Run r = {}) {
  stat = basics::missing_real;
  return capture([&] {
    tdt::Tdt_options opts;
    opts.parent_mode = r.mode;
    opts.cut = r.cut;
    dotdt({1, 0, r.iter, 20, r.tdtset}, opts, name, 1, r.type, ped, stat, plevel);
  });
}

std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> v;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}
bool contains(const std::string& out, const std::string& line) {
  for (const auto& l : lines(out))
    if (l == line) return true;
  return false;
}

TEST(Tdt, TenTriosSummaryLines) {
  const auto ped = pedfix::build(ten_trios());
  double stat = 0.0;
  const std::string out = run(ped, stat, 0);
  // TDT-All: (2 - 8)^2/10 = 3.6; TDT-Best: binp(8, 2) = 0.109375 times one
  // (two alleles used); TDT-Ewens: (3.6 + 3.6)/2; TDT-Gtp:
  // 2 (2 ln(8/20) + 8 ln(32/20)) = 3.855 on 1 df, P = 0.0496.
  EXPECT_EQ(out,
            "m1                       10      2        3.6 0.1094 0.1094      0 TDT-Best  .  \n"
            "m1                       10      1        3.6 0.0578 1.0000      0 TDT-All   +  \n"
            "m1                       10      1        3.6 0.0578 0.0578      0 TDT-Ewens +  \n"
            "m1                       10      1        3.9 0.0496 1.0000        0 TDT-Gtp   +  \n");
  // With no simulation the store gets the global allelic test's P.
  EXPECT_NEAR(stat, 0.05777957112359724, 1e-9);
  EXPECT_NEAR(statfuns::binp(8, 2), 0.109375, 1e-9);
}

TEST(Tdt, TenTriosReport) {
  const auto ped = pedfix::build(ten_trios());
  double stat = 0.0;
  const std::string out = run(ped, stat, 1);
  EXPECT_NE(out.find("\nNumber of informative probands:  10\n\n"
                     "  - Allele by Allele TDT:\"m1\" -\n"
                     "  Allele   Trans  Not Tr   TDT   P-value\n"
                     "  --------------------------------------\n"
                     "     1         2       8   3.6    0.1094\n"
                     "     2         8       2   3.6    0.1094\n"
                     "\n"
                     "No. of alleles used  =    2\n"
                     "Bonferroni corr. 5%  =    0.050000\n"),
            std::string::npos)
      << out;
  EXPECT_TRUE(contains(out, "     1       2         2       8   3.6"));
  EXPECT_TRUE(contains(out, "Allelic TDT Pearson chi-square=   3.6"));
  EXPECT_TRUE(contains(out, "                       P-value=   0.0578"));
  EXPECT_TRUE(contains(out, "Empiric P-value (      0 iter)=   1.0000"));
  EXPECT_TRUE(contains(out, "          1/1          2       5.0   -1.4"));
  EXPECT_TRUE(contains(out, "          1/2          8       5.0    1.2"));
  EXPECT_TRUE(contains(out, "Genotypic Transmission Chi-sq =   3.9"));
  EXPECT_TRUE(contains(out, "   Nominal degrees of freedom =   1"));
  EXPECT_TRUE(contains(out, "              Nominal P-value =   0.0496"));
  EXPECT_TRUE(contains(out, "      Equalled or exceeded by =0/0 simulated values (1.0000)"));
}

TEST(Tdt, FixedSeedReproducesTheEmpiricalPValues) {
  const auto ped = pedfix::build(ten_trios());
  double s1 = 0.0, s2 = 0.0;
  rngs::set_rng_seeds(3, 5, 7);
  const std::string a = run(ped, s1, 0, {200});
  rngs::set_rng_seeds(3, 5, 7);
  const std::string b = run(ped, s2, 0, {200});
  EXPECT_EQ(a, b);
  EXPECT_EQ(s1, s2);
  // The store gets the gene-drop P-value of the genotypic test.
  const auto l = lines(a);
  ASSERT_EQ(l.size(), 4u);
  EXPECT_EQ(l[3].substr(53, 6), pstring(s1)) << l[3];
  EXPECT_GT(s1, 0.0);
}

// The genotypic test's pseudosamples dropped 64 at once at a marker of two
// alleles, and one at a time at a marker of three whose third allele only
// an unrelated founder carries (nothing the drops or the tests use): every
// pseudosample, every P-value and the seeds after are alike.  The trios
// mix every kind: the same heterozygote three times, a proband whose
// mother is redrawn from her own typed parents, two affected sibs, and
// untyped members.
TEST(Tdt, GenotypicDropsAtOnceAreThoseOneByOne) {
  std::vector<Family> fams = {trio({1, 2}, {1, 2}, {1, 2}), trio({1, 2}, {1, 1}, {1, 1}),
                              trio({2, 2}, {1, 2}, {1, 2}), trio({1, 2}, {2, 2}, {2, 2}),
                              trio({1, 2}, {1, 2}, {2, 2}), trio({1, 2}, {1, 2}, {1, 1})};
  fams.push_back(Family(3, {Member(0, 0, male, {{1, 2}}), Member(0, 0, female, {{1, 2}}),
                            Member(0, 0, male, {{1, 1}}), Member(1, 2, female, {{1, 2}}, {1.0}),
                            Member(3, 4, male, {{1, 2}}, {2.0}), Member(3, 4, female, {{1, 1}}, {2.0}),
                            Member(3, 4, female, {{X, X}}, {2.0})}));
  fams.push_back(Family(2, {Member(0, 0, male, {{X, X}}), Member(0, 0, female, {{1, 2}}),
                            Member(1, 2, male, {{1, 2}}, {2.0})}));
  for (std::int32_t k = 0; k < 12; ++k) fams.push_back(trio({1, 2}, k % 3 == 0 ? Genotype{1, 2} : Genotype{1, 1},
                                                             k % 2 == 0 ? Genotype{1, 2} : Genotype{1, 1}));
  std::vector<Family> three = fams;
  fams.push_back(Family(1, {Member(0, 0, male, {{1, 1}})}));
  three.push_back(Family(1, {Member(0, 0, male, {{3, 3}})}));
  const auto two_alleles = pedfix::build(fams), three_alleles = pedfix::build(three);
  for (const std::array<std::int32_t, 3> s : {std::array<std::int32_t, 3>{3, 5, 7}, {101, 2002, 30003}}) {
    double sa = 0.0, sb = 0.0;
    std::array<std::int32_t, 3> after_a{}, after_b{};
    rngs::set_rng_seeds(s[0], s[1], s[2]);
    const std::string a = run(two_alleles, sa, 2, {200});
    rngs::get_rng_seeds(after_a[0], after_a[1], after_a[2]);
    rngs::set_rng_seeds(s[0], s[1], s[2]);
    const std::string b = run(three_alleles, sb, 2, {200});
    rngs::get_rng_seeds(after_b[0], after_b[1], after_b[2]);
    EXPECT_EQ(a, b) << s[0];
    EXPECT_EQ(sa, sb);
    EXPECT_EQ(after_a, after_b);
    EXPECT_NE(a.find("Pseudosample "), std::string::npos);
  }
}

TEST(Tdt, TransmissionRules) {
  struct Case {
    std::int32_t f1, f2, m1, m2, c1, c2, mode;
    std::int32_t mt, pt, mu, pu;
  };
  const std::vector<Case> cases = {
      // one assignment: child 1/3, mother 1/2, father 3/4
      {3, 4, 1, 2, 1, 3, 3, 1, 3, 2, 4},
      // the other way round: the mother gives the larger allele
      {1, 2, 3, 4, 1, 3, 3, 3, 1, 4, 2},
      // homozygous parent: untransmitted = transmitted
      {1, 2, 1, 1, 1, 2, 3, 1, 2, 1, 1},
      // same heterozygote three times: undetermined
      {1, 2, 1, 2, 1, 2, 3, X, X, X, X},
      // Mendelian inconsistency
      {1, 1, 1, 1, 2, 2, 3, X, X, X, X},
      // father missing: the mother carries one of the child's alleles
      {X, X, 1, 3, 1, 2, 3, 1, X, 3, X},
      // father missing, child identical to the heterozygous mother
      {X, X, 1, 2, 1, 2, 3, X, X, X, X},
      // mother missing
      {2, 4, X, X, 1, 2, 3, X, 2, X, 4},
      // maternal only / paternal only
      {3, 4, 1, 2, 1, 3, 1, 1, X, 2, X},
      {3, 4, 1, 2, 1, 3, 2, X, 3, X, 4},
  };
  for (const Case& c : cases) {
    std::int32_t mt, pt, mu, pu;
    tdt::trans(c.f1, c.f2, c.m1, c.m2, c.c1, c.c2, mt, pt, mu, pu, c.mode);
    EXPECT_EQ(mt, c.mt) << c.f1 << c.f2 << c.m1 << c.m2 << c.c1 << c.c2 << c.mode;
    EXPECT_EQ(pt, c.pt);
    EXPECT_EQ(mu, c.mu);
    EXPECT_EQ(pu, c.pu);
  }
  // Mode 0 splits the ambiguous trio at random, one way or the other.
  int mother_first = 0;
  for (int s = 1; s <= 200; ++s) {
    rngs::set_rng_seeds(s, s + 3, s + 5);
    std::int32_t mt, pt, mu, pu;
    tdt::trans(1, 2, 1, 2, 1, 2, mt, pt, mu, pu, 0);
    ASSERT_TRUE((mt == 1 && pt == 2 && mu == 2 && pu == 1) ||
                (mt == 2 && pt == 1 && mu == 1 && pu == 2));
    mother_first += mt == 1;
  }
  EXPECT_GT(mother_first, 70);
  EXPECT_LT(mother_first, 130);
  // The maternal rule of a son.
  std::int32_t mt, pt, mu, pu;
  tdt::xtrans(1, 2, 2, 2, mt, pt, mu, pu);
  EXPECT_EQ(mt, 2);
  EXPECT_EQ(mu, 1);
  EXPECT_EQ(pt, X);
  tdt::xtrans(1, 2, 3, 3, mt, pt, mu, pu);
  EXPECT_EQ(mt, X);
}

TEST(Tdt, InformativeProbands) {
  // both typed, not both homozygous; X-linked: heterozygous mother; tdtset
  // 3: the pedigree's first proband only
  EXPECT_TRUE(tdt::tdtuse(1, 2, 1, 1, 0, 2, 0));
  EXPECT_FALSE(tdt::tdtuse(1, 1, 2, 2, 0, 2, 0));
  EXPECT_FALSE(tdt::tdtuse(X, X, 1, 2, 0, 2, 0));
  EXPECT_FALSE(tdt::tdtuse(1, 2, 1, 1, 0, 2, 1));
  EXPECT_TRUE(tdt::tdtuse(1, 1, 1, 2, 0, 2, 1));
  EXPECT_TRUE(tdt::tdtuse(1, 2, 1, 1, 1, 2, 0));
  EXPECT_FALSE(tdt::tdtuse(1, 2, 1, 1, 1, 3, 0));
}

TEST(Tdt, SameHeterozygoteTrioCountsAndInconsistentTrioAddsNothing) {
  const auto ped = pedfix::build({trio({1, 2}, {1, 2}, {1, 2}), trio({1, 2}, {1, 1}, {2, 2})});
  double stat = 0.0;
  const std::string out = run(ped, stat, 0);
  // The 1/2 x 1/2 trio with a 1/2 child: one parent gave 1, the other 2, so
  // pair row 1/2 gets one transmission each way (statistic 0); the child is
  // O of 1/2, and the parents could have given 1/1, 1/2, 2/1, 2/2, so
  // G = 2 ln(4 x 1/2) = 1.386 on 1 df, P = 0.2390.  The inconsistent trio
  // adds nothing.
  EXPECT_EQ(out,
            "m1                        2      2        0.0 1.0000 1.0000      0 TDT-Best  .  \n"
            "m1                        2      1        0.0 1.0000 1.0000      0 TDT-All   .  \n"
            "m1                        2      1        0.0 1.0000 1.0000      0 TDT-Ewens .  \n"
            "m1                        2      1        1.4 0.2390 1.0000        0 TDT-Gtp   .  \n");
  EXPECT_EQ(stat, 1.0);
  EXPECT_NEAR(statfuns::chip(2.0 * std::log(2.0), 1), 0.2390, 1e-4);
}

TEST(Tdt, NoInformativeProbands) {
  // Unaffected children, and an affected child of homozygous parents.
  const auto ped = pedfix::build({trio({1, 2}, {1, 1}, {1, 2}, 1.0), trio({1, 1}, {2, 2}, {1, 2})});
  double stat = 0.0;
  EXPECT_EQ(run(ped, stat, 0),
            "m1                        0      0          -      -      -      0 TDT-Best  \n"
            "m1                        0      0          -      -      -      0 TDT-All   \n"
            "m1                        0      0          -      -      -      0 TDT-Ewens \n"
            "m1                        0      0          -      -      -      0 TDT-Gtp   \n");
  EXPECT_EQ(stat, basics::missing_real);
  // With a negative cut every allele is in use with zero counts.
  const std::string neg = run(ped, stat, 0, {0, 3, -1});
  EXPECT_EQ(neg.substr(0, 34), "m1                        0      2");
  EXPECT_EQ(stat, 1.0);
}

TEST(Tdt, ParentalModeLeavesTheGenotypeTableEmpty) {
  const auto ped = pedfix::build(ten_trios());
  double stat = 0.0;
  rngs::set_rng_seeds(9, 8, 7);
  const std::string out = run(ped, stat, 0, {200, 2});
  const auto l = lines(out);
  ASSERT_EQ(l.size(), 4u);
  // Paternal transmissions are the informative ones here.
  EXPECT_EQ(l[1].substr(0, 52), "m1                       10      1        3.6 0.0578");
  EXPECT_EQ(l[3].substr(0, 52), "m1                       10      1        0.0 1.0000");
  // Every replicate ties with G = 0: the coin alone decides.
  EXPECT_GT(stat, 0.0);
  EXPECT_LE(stat, 1.0);
  // Maternal transmissions of a homozygous mother: nothing at all.
  const std::string mat = run(ped, stat, 0, {0, 1});
  EXPECT_EQ(lines(mat)[1].substr(0, 45), "m1                       10      0        0.0");
}

TEST(Tdt, OneIndexCasePerPedigree) {
  // Two affected informative children in one pedigree.
  std::vector<Family> fams = {Family(2, {Member(0, 0, male, {{1, 2}}), Member(0, 0, female, {{1, 1}}),
                                         Member(1, 2, male, {{1, 2}}, {2.0}),
                                         Member(1, 2, male, {{1, 2}}, {2.0})})};
  const auto ped = pedfix::build(fams);
  double stat = 0.0;
  EXPECT_EQ(run(ped, stat, 0).substr(0, 27), "m1                        2");
  EXPECT_EQ(run(ped, stat, 0, {0, 3, 0, 3}).substr(0, 27), "m1                        1");
}

TEST(Tdt, CutLeavesOutRowsAndAlleles) {
  std::vector<Family> fams;
  for (int k = 0; k < 5; ++k) fams.push_back(trio({1, 2}, {1, 1}, k < 3 ? Genotype{1, 1} : Genotype{1, 2}));
  const auto ped = pedfix::build(fams);
  double stat = 0.0;
  const std::string out = run(ped, stat, 1, {0, 3, 5});
  EXPECT_NE(out.find("  --------------------------------------\n\n"
                     "Not using rows with totals   =<   5\n"
                     "No alleles meet inclusion criteria\n"),
            std::string::npos)
      << out;
  EXPECT_TRUE(contains(out, "     1       2         3       2   0.0"));
  EXPECT_TRUE(contains(out, "            Degrees of freedom=   0"));
}

TEST(Tdt, NegativeCutUsesAllelesNoParentCarries) {
  std::vector<Family> fams = ten_trios();
  fams.push_back(Family(1, {Member(0, 0, male, {{3, 3}})}));
  const auto ped = pedfix::build(fams);
  double stat = 0.0;
  const std::string out = run(ped, stat, 1, {0, 3, -1});
  EXPECT_TRUE(contains(out, "     3         0       0   0.0    1.0000")) << out;
  EXPECT_TRUE(contains(out, "No. of alleles used  =    3"));
}

TEST(Tdt, XLinkedSonsGiveMaternalTransmissionsOnly) {
  // Son 2/2 of a 1/2 mother; daughter 1/2 of a hemizygous 1 father.
  std::vector<Family> fams = {trio({1, 1}, {1, 2}, {2, 2}, 2.0, male),
                              trio({1, 1}, {1, 2}, {1, 2}, 2.0, female),
                              trio({2, 2}, {1, 1}, {1, 2}, 2.0, female)};
  const auto ped = pedfix::build(fams);
  double stat = 0.0;
  const std::string out = run(ped, stat, 1, {0, 3, 0, 2, xlinked});
  // The third trio has a homozygous mother: not informative.
  EXPECT_NE(out.find("Number of informative probands:   2"), std::string::npos) << out;
  EXPECT_TRUE(contains(out, "     1       2         0       2   2.0"));
  // Only the daughter enters the genotype table (O = 1 at 1/2).
  EXPECT_TRUE(contains(out, "          1/2          1       0.5    0.7"));
  EXPECT_FALSE(contains(out, "          2/2          1       0.2    1.2"));
}

TEST(Tdt, PermutationStops) {
  tdt::Tdt_table pairs(3, {0, 0, 0, 0, 0});
  pairs[1] = {0, 1, 2, 10, 0};
  std::int64_t reps = 50;
  double p = 0.0;
  rngs::set_rng_seeds(1, 1, 1);
  // Never reached: the limit, then the observed table as one more.
  tdt::shuffle(1, pairs, 10, 0, 1000.0, reps, 20, p);
  EXPECT_EQ(reps, 51);
  EXPECT_DOUBLE_EQ(p, 1.0 / 51.0);
  EXPECT_EQ(pairs[1][3] + pairs[1][4], 10);
  // Always reached: stop at mincnt exceedances.
  reps = 50;
  tdt::shuffle(1, pairs, 10, 0, -1.0, reps, 20, p);
  EXPECT_EQ(reps, 20);
  EXPECT_DOUBLE_EQ(p, 1.0);
}

TEST(Tdt, PermutationWalkFlipsOneAtATime) {
  // One pair row: the replicates' flips, taken a few at once, end where
  // flipping one transmission after another with the same draws ends.
  for (const std::int32_t m : {1, 2, 3, 4, 5, 7, 10, 61, 200}) {
    for (const std::int32_t start : {0, m / 3, m}) {
      tdt::Tdt_table pairs(3, {0, 0, 0, 0, 0});
      pairs[1] = {0, 1, 2, start, m - start};
      std::int64_t reps = 7;
      double p = 0.0;
      rngs::set_rng_seeds(11, 22, 33);
      tdt::shuffle(1, pairs, m, 0, 1.0e9, reps, 20, p);
      std::array<std::int32_t, 3> after{};
      rngs::get_rng_seeds(after[0], after[1], after[2]);
      rngs::set_rng_seeds(11, 22, 33);
      std::int32_t t = start;
      for (std::int32_t r = 0; r < 7; ++r) {
        for (std::int32_t f = 0; f < m; ++f) {
          std::int32_t o = static_cast<std::int32_t>(rngs::random() * static_cast<float>(m)) + 1;
          if (o > m) o = m;
          t += o <= t ? -1 : 1;
        }
      }
      std::array<std::int32_t, 3> expected{};
      rngs::get_rng_seeds(expected[0], expected[1], expected[2]);
      EXPECT_EQ(pairs[1][3], t) << "m " << m << " from " << start;
      EXPECT_EQ(pairs[1][4], m - t) << "m " << m << " from " << start;
      EXPECT_EQ(after, expected) << "m " << m << " from " << start;
    }
  }
}

TEST(Tdt, TablesStaySorted) {
  tdt::Tdt_table t(5, {0, 0, 0, 0, 0});
  std::int32_t n = 0;
  tdt::insgen(3, 2, n, t, 3, 1);
  tdt::insgen(1, 4, n, t, 4, 1);
  tdt::insgen(2, 3, n, t, 4, 1);
  tdt::insgen(1, 2, n, t, 3, 1);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(t[1], (std::array<std::int32_t, 5>{0, 1, 2, 1, 0}));
  EXPECT_EQ(t[2], (std::array<std::int32_t, 5>{0, 1, 4, 0, 1}));
  EXPECT_EQ(t[3], (std::array<std::int32_t, 5>{0, 2, 3, 1, 1}));
  EXPECT_DOUBLE_EQ(tdt::clcmcn(8, 2), 3.6);
  EXPECT_DOUBLE_EQ(tdt::clcmcn(0, 0), 0.0);
  EXPECT_DOUBLE_EQ(tdt::clctdt(3, t, 0), 1.0 + 1.0 + 0.0);
  EXPECT_DOUBLE_EQ(tdt::clctdt(3, t, 1), 0.0);
}

TEST(TdtFront, OptionsAndHead) {
  const std::vector<std::string> w = {"", "tdt", "aff", "cut", "5", "foo", "mat", "pat"};
  tdt::Tdt_options o;
  const std::string msg = capture([&] { EXPECT_TRUE(tdt::tdtopts(w, 3, 7, o)); });
  EXPECT_EQ(msg, "Skipping unknown keyword \"foo\".\n");
  EXPECT_EQ(o.cut, 5);
  EXPECT_EQ(o.parent_mode, 2);
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.threshold, basics::missing_real);
  const std::string head = capture([&] { tdt::tdthead("aff                 ", true, o, 0); });
  EXPECT_EQ(head,
            "\n"
            "------------------------------------------------\n"
            "TDT for trait \"aff\" v. all markers\n"
            "------------------------------------------------\n"
            "\n"
            "NOTE:  Paternal contributions only.\n"
            "\n"
            "\n"
            "Marker               Typed  NParam Chi-square Asy P  Emp P  Iters\n"
            "-------------------- ------ ------ ---------- ------ ------ --------\n");
  const std::vector<std::string> q = {"", "tdt", "bmi", ">", "30"};
  capture([&] { EXPECT_TRUE(tdt::tdtopts(q, 3, 4, o)); });
  EXPECT_EQ(o.code, 16);
  EXPECT_EQ(o.threshold, 30.0);
  EXPECT_EQ(o.parent_mode, 3);
  const std::string qh = capture([&] { tdt::tdthead("bmi", false, tdt::Tdt_options{}, 1); });
  EXPECT_EQ(qh.find("Marker"), std::string::npos);
  const std::string fh = capture([&] { tdt::tdthead("bmi", false, tdt::Tdt_options{}, -1); });
  EXPECT_NE(fh.find("Marker               Typed  NParam F test     Asy P  Emp P  Iters\n"),
            std::string::npos);
}

}  // namespace
