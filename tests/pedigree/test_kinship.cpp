// Pedigree relationship matrix, delta7, exact and gene-dropping inbreeding,
// the confidence interval of the Monte Carlo estimate and the `kin inb`
// report.
#include <gtest/gtest.h>

#include <cmath>

#include "numerics/propci.hpp"
#include "foundations/rngs.hpp"
#include "pedigree/kinship.hpp"
#include "common/pedbuilder.hpp"
#include "foundations/basics.hpp"

namespace {

using psfix::M;
using psfix::P;

// Pedigree data together with the packed relationship matrix of one pedigree. A test builds work
// first, then calls fill, and only then reads entries by member name through at and d7, which both
// rely on the matrix and the pedigree number that fill left.
struct Kin {
  ped_class::Ped_data work;
  std::vector<double> a;
  int k = 1;
  void fill(int ped = 1) {
    k = ped;
    // Sized for the largest pedigree in the data, so it fits whichever one is chosen, plus one for
    // the unused element 0. The -1 is no possible relationship, so an entry never computed shows
    // up in a comparison.
    a.assign(static_cast<std::size_t>(kinship::kinsize(work.maxsiz) + 1), -1.0);
    kinship::kinship(k, work, a);
  }
  // Entries are twice the kinship coefficient: 1 for a non-inbred person with themselves, 0.5 for
  // parent and child.
  double at(const std::string& x, const std::string& y) {
    const std::string name = psfix::pedname(work, k);
    return a[static_cast<std::size_t>(kinship::kinpos(psfix::rel(work, name, x), psfix::rel(work, name, y)))];
  }
  // Probability that the pair shares both alleles IBD, worked out from the pedigree links and the
  // filled matrix.
  double d7(const std::string& x, const std::string& y) {
    const std::string name = psfix::pedname(work, k);
    return kinship::delta7(psfix::rel(work, name, x), psfix::rel(work, name, y), k, work, a);
  }
};

// Full sibs F x M -> A, B; their child Z.
P sib_mating() {
  // The order of members fixes their numbers: A is 3, B is 4 and Z is 5, which the tests below use
  // as plain indices.
  return {"S", {{"F", "", "", 1}, {"M", "", "", 2}, {"A", "F", "M", 1}, {"B", "F", "M", 2}, {"Z", "A", "B", 1}}};
}

TEST(Kinship, NuclearFamily) {
  Kin t;
  psfix::build(t.work, {psfix::nuclear4()});
  t.fill();
  EXPECT_DOUBLE_EQ(t.at("F", "F"), 1.0);
  EXPECT_DOUBLE_EQ(t.at("F", "M"), 0.0);
  EXPECT_DOUBLE_EQ(t.at("C1", "F"), 0.5);
  EXPECT_DOUBLE_EQ(t.at("C2", "M"), 0.5);
  EXPECT_DOUBLE_EQ(t.at("C1", "C2"), 0.5);
  EXPECT_DOUBLE_EQ(t.at("C2", "C2"), 1.0);
  // Full sibs get the same paternal allele with probability 1/2 and the same maternal allele with
  // probability 1/2, so both with 1/4.
  EXPECT_DOUBLE_EQ(t.d7("C2", "C1"), 0.25);
  EXPECT_DOUBLE_EQ(t.d7("C1", "F"), 0.0);  // a founder shares at most one allele IBD
  EXPECT_DOUBLE_EQ(t.d7("C1", "C1"), 1.0);
}

TEST(Kinship, FirstCousinsAndUncle) {
  Kin t;
  psfix::build(t.work, {psfix::cousins()});
  t.fill();
  // The fathers S1 and S2 are full sibs at 0.5, and each step down to a child halves it: 0.5 / 4 =
  // 0.125.
  EXPECT_DOUBLE_EQ(t.at("X", "Y"), 0.125);
  EXPECT_DOUBLE_EQ(t.at("X", "S2"), 0.25);  // uncle
  EXPECT_DOUBLE_EQ(t.at("X", "G2"), 0.25);  // grandparent
  EXPECT_DOUBLE_EQ(t.at("X", "W2"), 0.0);
  // The cousins are related through their fathers only, so they cannot share both alleles.
  EXPECT_DOUBLE_EQ(t.d7("Y", "X"), 0.0);
}

TEST(Kinship, DoubleFirstCousins) {
  Kin t;
  psfix::build(t.work, {{"D",
                          {{"G1", "", "", 1},
                           {"G2", "", "", 2},
                           {"G3", "", "", 1},
                           {"G4", "", "", 2},
                           {"A", "G1", "G2", 1},
                           {"B", "G1", "G2", 2},
                           {"C", "G3", "G4", 2},
                           {"D", "G3", "G4", 1},
                           {"X", "A", "C", 1},
                           {"Y", "D", "B", 2}}}});
  t.fill();
  // The average over the four pairs of parents: (0.5 for A and B + 0.5 for C and D + 0 + 0) / 4 =
  // 0.25.
  EXPECT_DOUBLE_EQ(t.at("X", "Y"), 0.25);
  // The related pairs are father with mother here (A with B, C with D), so the value comes from
  // the crossed pairing of the parents: 0.25 x 0.25 = 0.0625.
  EXPECT_DOUBLE_EQ(t.d7("Y", "X"), 0.0625);
}

TEST(Kinship, InbredChildOfHalfSibs) {
  Kin t;
  psfix::build(t.work, {{"H",
                          {{"S", "", "", 1},
                           {"D1", "", "", 2},
                           {"D2", "", "", 2},
                           {"A", "S", "D1", 1},
                           {"B", "S", "D2", 2},
                           {"Z", "A", "B", 1}}}});
  t.fill();
  EXPECT_DOUBLE_EQ(t.at("A", "B"), 0.25);
  // The diagonal is 1 plus half the parents' relationship: 1 + 0.25 / 2.
  EXPECT_DOUBLE_EQ(t.at("Z", "Z"), 1.125);  // F = 1/8
  std::vector<double> f;
  kinship::exact_inbreeding(1, t.work, t.a, f);
  // The coefficient is the diagonal less 1, stored under the member's number within the pedigree.
  EXPECT_DOUBLE_EQ(f[static_cast<std::size_t>(psfix::rel(t.work, "H", "Z"))], 0.125);
  EXPECT_DOUBLE_EQ(f[static_cast<std::size_t>(psfix::rel(t.work, "H", "A"))], 0.0);
}

TEST(Kinship, ChildOfFullSibs) {
  Kin t;
  psfix::build(t.work, {sib_mating()});
  t.fill();
  EXPECT_DOUBLE_EQ(t.at("Z", "Z"), 1.25);
  // A child's entry is the mean of its parents' entries: (A with A 1 + A with B 0.5) / 2 = 0.75.
  EXPECT_DOUBLE_EQ(t.at("Z", "A"), 0.75);
  std::int32_t method = 0;
  std::vector<double> f;
  kinship::inbreeding(1, t.work, 50, f, method);
  // Method 1 is the exact calculation. The 50 iterations passed in play no part for a pedigree
  // this small, so the result can be compared without a Monte Carlo tolerance.
  EXPECT_EQ(method, 1);
  EXPECT_DOUBLE_EQ(f[5], 0.25);
}

TEST(Kinship, GeneDroppingChildOfFullSibs) {
  ped_class::Ped_data work;
  psfix::build(work, {sib_mating()});
  // Seeding first makes the simulated estimate repeatable.
  rngs::set_rng_seeds(1234, 5678, 9012);
  std::vector<double> f;
  kinship::drop_inbreeding(1, work, 1000, f);
  const double fz = f[5];
  // Binomial SD at 1000 replicates is about 0.014.
  EXPECT_NEAR(fz, 0.25, 0.05);
  // No tolerance is needed: F and M are unrelated founders, so no replicate can give their
  // children two copies of one founder allele.
  EXPECT_DOUBLE_EQ(f[3], 0.0);  // the sibs themselves are not inbred
  double p, lo, hi;
  // propci wants a count, so the estimate is turned back into the number of replicates; rounding
  // guards against a product just below the whole number.
  propci::propci(static_cast<int>(std::lround(fz * 1000)), 1000, 95.0, p, lo, hi);
  EXPECT_LT(lo, 0.25);
  EXPECT_GT(hi, 0.25);
  EXPECT_DOUBLE_EQ(p, fz);
}

TEST(Kinship, MzTwinsShareTheirRow) {
  Kin t;
  psfix::build(t.work, {{"T",
                          {{"F", "", "", 1},
                           {"M", "", "", 2},
                           {"A", "F", "M", 1},
                           {"B", "F", "M", 1, {}, {}, "A"},
                           {"C", "F", "M", 2}}}});
  t.fill();
  // Co-twins are one genome, so they get 1 where ordinary sibs would get 0.5.
  EXPECT_DOUBLE_EQ(t.at("A", "B"), 1.0);
  EXPECT_DOUBLE_EQ(t.at("B", "C"), t.at("A", "C"));
  EXPECT_DOUBLE_EQ(t.at("B", "F"), 0.5);
  EXPECT_DOUBLE_EQ(t.d7("B", "A"), 1.0);
}

TEST(Kinship, MzTwinsOfRelatedParentsShareTheirDiagonal) {
  // Twins born of a full-sib mating carry one genome: their relationship is
  // their common 1 + F, not 1.
  Kin t;
  psfix::build(t.work, {{"T",
                          {{"F", "", "", 1},
                           {"M", "", "", 2},
                           {"A", "F", "M", 1},
                           {"B", "F", "M", 2},
                           {"Z1", "A", "B", 1},
                           {"Z2", "A", "B", 1, {}, {}, "Z1"},
                           {"Z3", "A", "B", 1, {}, {}, "Z1"}}}});
  t.fill();
  // The parents are full sibs at 0.5, so the common value is 1 + 0.5 / 2.
  EXPECT_DOUBLE_EQ(t.at("Z1", "Z1"), 1.25);
  EXPECT_DOUBLE_EQ(t.at("Z2", "Z1"), 1.25);
  // Z2 and Z3 both name Z1 as their co-twin and not each other, so this pair is tied only through
  // Z1.
  EXPECT_DOUBLE_EQ(t.at("Z3", "Z2"), 1.25);
  EXPECT_DOUBLE_EQ(t.at("Z3", "Z3"), 1.25);
}

TEST(Kinship, FounderTwinLinkIgnored) {
  Kin t;
  psfix::build(t.work, {{"T", {{"A", "", "", 1}, {"B", "", "", 1, {}, {}, "A"}}}});
  t.fill();
  // Founders count as unrelated even when one names the other as co-twin, so neither the
  // relationship nor the two-allele sharing picks up the link.
  EXPECT_DOUBLE_EQ(t.at("A", "B"), 0.0);
  EXPECT_DOUBLE_EQ(t.d7("B", "A"), 0.0);
}

TEST(Kinship, FoundersOnlyIdentity) {
  Kin t;
  psfix::build(t.work, {{"Q", {{"A", "", "", 1}, {"B", "", "", 2}, {"C", "", "", 1}}}});
  t.fill();
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= i; ++j) EXPECT_DOUBLE_EQ(t.a[static_cast<std::size_t>(kinship::kinpos(i, j))], i == j ? 1.0 : 0.0);
}

TEST(Kinship, SecondPedigreeUsesItsOwnMembers) {
  Kin t;
  psfix::build(t.work, {psfix::nuclear4("P1"), sib_mating()});
  // The first pedigree takes dataset records 1 to 4, so the second one's members must be offset by
  // 4 while their matrix positions still start at 1.
  t.fill(2);
  EXPECT_DOUBLE_EQ(t.at("Z", "Z"), 1.25);
}

TEST(Kinship, PackedSizeLimit) {
  // n(n + 1)/2 elements: 32767 is the largest order that stays within the limit, and one more
  // member exceeds it.
  EXPECT_EQ(kinship::kinsize(32767), 536854528);
  EXPECT_LE(kinship::kinsize(32767), kinship::max_kinship_elements);
  EXPECT_EQ(kinship::kinsize(32768), 536887296);
  EXPECT_GT(kinship::kinsize(32768), kinship::max_kinship_elements);
}

TEST(Kinship, VeryLargePedigreesSwitchToGeneDropping) {
  ped_class::Ped_data work;
  psfix::build(work, {sib_mating()});
  work.maxact = 32768;  // as if the largest active pedigree were that large
  std::vector<double> f;
  std::int32_t method = 0;
  kinship::inbreeding(1, work, 20, f, method);
  // Method 2 is gene dropping. The choice rests on maxact, not on the five members really present,
  // and the result vector is sized from it as well: 32768 + 1.
  EXPECT_EQ(method, 2);
  EXPECT_EQ(f.size(), 32769u);
}

TEST(Doinbred, ReportAndTrait) {
  ped_class::Ped_data work;
  P inactive = psfix::nuclear4("OFF");
  inactive.actset = 0;
  // The inactive pedigree stands between two active ones, so skipping it must not disturb the
  // records that follow.
  psfix::build(work, {sib_mating(), inactive, psfix::nuclear4("N")});
  // Trait values of 7 and untyped flags of 1 are marks: the checks at the end show that each was
  // replaced.
  for (int i = 1; i <= work.nobs; ++i) ped_class::plocus_el(work, i, 1) = 7.0;
  work.untyped.assign(work.untyped.size(), 1);
  const std::string out = kvtest::capture([&] { doinbred(200, work, 1, 0); });
  EXPECT_NE(out.find("Coefficients estimated using    200 MC iterations."), std::string::npos) << out;
  EXPECT_TRUE(psfix::has_line(out, "S          Z              A              B              0.2500")) << out;
  // Three nonfounders in S and two in N make 5, and 0.25 / 5 = 0.05; the inactive pedigree's
  // children are not counted.
  EXPECT_TRUE(psfix::has_line(out, "Mean inbreeding coefficient  = 0.050000 (based on 5 nonfounder individuals)"))
      << out;
  EXPECT_TRUE(psfix::has_line(out, "Number of inbred individuals = 1"));
  EXPECT_TRUE(psfix::has_line(out, "Number with F >= 1/16        = 1"));
  EXPECT_TRUE(psfix::has_line(out, "Mean F in inbred individuals = 0.250000 (max F=0.250000)"));
  EXPECT_EQ(ped_class::plocus_el(work, psfix::who(work, "S", "Z"), 1), 0.25);
  // Founders and non-inbred members of active pedigrees get 0, whereas members of the inactive
  // pedigree get the missing value, so the two cases stay apart in the trait.
  EXPECT_EQ(ped_class::plocus_el(work, psfix::who(work, "S", "F"), 1), 0.0);
  EXPECT_EQ(ped_class::plocus_el(work, psfix::who(work, "N", "C1"), 1), 0.0);
  EXPECT_EQ(ped_class::plocus_el(work, psfix::who(work, "OFF", "C1"), 1), basics::missing_real);
  for (int i = 1; i <= work.nobs; ++i) EXPECT_EQ(work.untyped[static_cast<std::size_t>(i)], 0);
}

TEST(Doinbred, NobodyInbred) {
  ped_class::Ped_data work;
  psfix::build(work, {psfix::nuclear4()});
  const std::string out = kvtest::capture([&] { doinbred(200, work, basics::missing, 0); });
  const auto l = psfix::lines(out);
  // The fixed indices below need all these lines to exist.
  ASSERT_GE(l.size(), 11u);
  EXPECT_EQ(l[0], "");
  EXPECT_EQ(l[2], "Individuals with non-zero inbreeding coefficient");
  EXPECT_EQ(l[6], "Pedigree   Person         Father         Mother         F       MC 95%CI");
  EXPECT_EQ(l[8], "");
  EXPECT_EQ(l[9], "Mean inbreeding coefficient  = 0.000000 (based on 2 nonfounder individuals)");
  EXPECT_EQ(l[10], "Number of inbred individuals = 0");
  // The report ends at the count of 0: the lines on F >= 1/16 and on the mean among the inbred are
  // left out when there are none.
  EXPECT_EQ(l.size(), 11u);
}

TEST(Doinbred, QuietLevels) {
  ped_class::Ped_data work;
  psfix::build(work, {sib_mating()});
  // Level -1 drops the table and keeps the summary; level -2 prints nothing at all when no trait
  // is asked for.
  std::string out = kvtest::capture([&] { doinbred(200, work, basics::missing, -1); });
  EXPECT_EQ(out.find("Individuals with"), std::string::npos);
  EXPECT_NE(out.find("Number of inbred individuals = 1"), std::string::npos);
  out = kvtest::capture([&] { doinbred(200, work, basics::missing, -2); });
  EXPECT_EQ(out, "");
  // With a trait column the table heading appears even at level -2, the summary does not, and the
  // coefficients are still stored.
  out = kvtest::capture([&] { doinbred(200, work, 1, -2); });
  EXPECT_NE(out.find("Individuals with"), std::string::npos);
  EXPECT_EQ(out.find("Mean"), std::string::npos);
  EXPECT_EQ(ped_class::plocus_el(work, 5, 1), 0.25);
}

TEST(Doinbred, MonteCarloIntervalWhenTooLarge) {
  ped_class::Ped_data work;
  psfix::build(work, {sib_mating()});
  // Above the limit on the exact method, so the report must come from gene dropping and carry a
  // confidence interval.
  work.maxact = 40000;
  rngs::set_rng_seeds(101, 202, 303);
  const std::string out = kvtest::capture([&] { doinbred(1000, work, basics::missing, 0); });
  // Row: ... F, two blanks, lower-upper.
  const auto pos = out.find("S          Z              A              B              0.");
  ASSERT_NE(pos, std::string::npos) << out;
  const std::string row = out.substr(pos, out.find('\n', pos) - pos);
  // Fixed columns, counted from 0: F in 56 to 61, two blanks, the lower limit in 64 to 69, the
  // dash at 70 and the upper limit in 71 to 76, which makes 77 characters.
  ASSERT_EQ(row.size(), 77u) << row;
  EXPECT_EQ(row.substr(62, 2), "  ");
  EXPECT_EQ(row[70], '-');
  const double f = std::stod(row.substr(56, 6)), lo = std::stod(row.substr(64, 6)), hi = std::stod(row.substr(71, 6));
  EXPECT_NEAR(f, 0.25, 0.05);
  // The interval has to cover the exact coefficient of a child of full sibs, 1/4.
  EXPECT_LT(lo, 0.25);
  EXPECT_GT(hi, 0.25);
}

}  // namespace
