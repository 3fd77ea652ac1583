// The quantitative TDT on small trio datasets checked by hand: one mating
// type, so the model reduces to a regression on the copies of allele 1.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"

#include <sstream>
#include <string>
#include <vector>

#include "association/qtdt.hpp"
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

// Padded with trailing blanks; the level 1 heading prints it trimmed, as "m1".
const std::string name = "m1                  ";

// The child alone has parents (members 1 and 2) and a trait value, so a trio offers the test at
// most one offspring.
Family trio(Genotype fa, Genotype mo, Genotype child, double y) {
  return Family(2, {Member(0, 0, male, {fa}), Member(0, 0, female, {mo}),
                    Member(1, 2, male, {child}, {y})});
}

// Children of 1/2 x 1/2 with 2, 1, 1, 0, 0 copies of allele 1.
std::vector<Family> one_mating() {
  return {trio({1, 2}, {1, 2}, {1, 1}, 3.0), trio({1, 2}, {1, 2}, {1, 2}, 2.0),
          trio({1, 2}, {1, 2}, {1, 2}, 2.5), trio({1, 2}, {1, 2}, {2, 2}, 1.0),
          trio({1, 2}, {1, 2}, {2, 2}, 0.5)};
}

// The text comes back as the result and the P-value through stat. With the default iter = 0
// nothing is simulated; a test that asks for replicates seeds the generator first.
std::string run(const ped_class::Ped_data& ped, double& stat, std::int32_t plevel,
                std::int32_t iter = 0, std::int32_t mode = 3, std::int32_t tdtset = 2) {
  return capture([&] { qtdt::qtdt({1, 0, iter, 20, tdtset}, mode, name, 1, 1, ped, stat, plevel); });
}

TEST(Qtdt, RegressionOnAlleleCopiesWithinOneMatingType) {
  // With x = 2, 1, 1, 0, 0 (mean 0.8) and y of mean 1.8: Sxy = 10.5 - 7.2 = 3.3, Sxx = 6 - 3.2 =
  // 2.8, Syy = 20.5 - 16.2 = 4.3, the sums used below.
  const auto ped = pedfix::build(one_mating());
  double stat = basics::missing_real;
  // SSreg = 3.3^2/2.8 = 3.8893, RSS = 4.3 - SSreg = 0.4107 on 3 df:
  // F = 28.4087, P(F(1,3) > F) = 0.0129.
  EXPECT_EQ(run(ped, stat, 0),
            "m1                        5      1       28.4 0.0129 1.0000        0 QTDT +  \n");
  // Without replicates the empirical column shows 1.0000, and stat holds the nominal P instead.
  EXPECT_NEAR(stat, 0.012906993663617805, 1e-6);
  // The fit is beta = 1.1786, alpha = 0.8571. Each allelic mean is half a fitted homozygote value:
  // 3.2143/2 at two copies, 0.8571/2 at none. The counts are alleles, not children: 2 + 1 + 1 = 4
  // copies of allele 1 out of 10.
  const std::string out = run(ped, stat, 1);
  // Allelic means b1 = beta + alpha/2, b2 = alpha/2 of y = alpha + beta x.
  EXPECT_EQ(out,
            "\n"
            "  ------------ QTDT for \"m1\"-------------\n"
            "    Allele   Allelic Mean    Stand Error   Count\n"
            "  -----------------------------------------------\n"
            "       1           1.6071         0.1564       4\n"
            "       2           0.4286         0.1211       6\n"
            "  ----------------------------------------------\n"
            "  Total            1.8000         1.0368      10\n"
            "\n"
            " No. trait(+) marker(-)  =      0\n"
            " No. trait(+) marker(+)  =      5\n"
            " No. marker mating types =      1\n"
            " Allelic Mean Square     =      3.8893 (df=   1)\n"
            " Residual Standard Error =      0.3700 (df=   3)\n"
            " F-Statistic             =     28.4087\n"
            " Nominal P-value         =      0.0129\n"
            " Equalled or exceeded by =0/0 simulated values (1.0000)\n");
}

TEST(Qtdt, HomozygousMatingsLeaveNoAllelicTerm) {
  // Each child has to be 1/2, so x is constant and explains nothing. Swapping the parents'
  // genotypes, as in the third trio, still gives one mating type.
  std::vector<Family> fams = {trio({1, 1}, {2, 2}, {1, 2}, 1.0), trio({1, 1}, {2, 2}, {1, 2}, 2.0),
                              trio({2, 2}, {1, 1}, {1, 2}, 4.0)};
  const auto ped = pedfix::build(fams);
  double stat = basics::missing_real;
  rngs::set_rng_seeds(2, 4, 6);
  // Only the text up to the nominal P is compared, since what follows depends on the draws.
  // Counting all ties would put the empirical P at 1, counting none near 0; hence the wide band
  // around one half.
  const std::string out = run(ped, stat, 0, 200);
  // Every replicate ties with F = 0: the coin decides each one.
  EXPECT_EQ(out.substr(0, 53), "m1                        3      1        0.0 1.0000 ");
  EXPECT_GT(stat, 0.2);
  EXPECT_LT(stat, 0.8);
}

TEST(Qtdt, NoQualifyingOffspring) {
  // One trio has an untyped mother, the other an untyped child. Neither qualifies, and just one of
  // the two is counted as trait(+) marker(-).
  const auto ped = pedfix::build({trio({1, 2}, {X, X}, {1, 2}, 3.0), trio({1, 2}, {1, 1}, {X, X}, 2.0)});
  double stat = basics::missing_real;
  const std::string line =
      "m1                        0      0        0.0 1.0000 1.0000      0 QTDT .\n";
  EXPECT_EQ(run(ped, stat, -2), line);
  // The line prints 1.0000, but stat is missing, so a caller can tell "no test" from a P-value of
  // 1.
  EXPECT_EQ(stat, basics::missing_real);
  EXPECT_EQ(run(ped, stat, 1),
            "\n  ------------ QTDT for \"m1\"-------------\n\n"
            " No. trait(+) marker(-)  =      1\n"
            " No. trait(+) marker(+)  =      0\n");
}

TEST(Qtdt, OneOffspringPerPedigreeKeepsAllMatingTypes) {
  // One pedigree, two children of the same couple; tdtset 3 uses the first.
  std::vector<Family> fams = {Family(2, {Member(0, 0, male, {{1, 2}}), Member(0, 0, female, {{1, 2}}),
                                         Member(1, 2, male, {{1, 1}}, {3.0}),
                                         Member(1, 2, male, {{2, 2}}, {1.0})})};
  for (auto& f : one_mating()) fams.push_back(f);
  const auto ped = pedfix::build(fams);
  double stat = 0.0;
  // The 27 characters end with the offspring count: 5 + 2 here, and 5 + 1 when the couple gives
  // one child.
  EXPECT_EQ(run(ped, stat, 0).substr(0, 27), "m1                        7");
  EXPECT_EQ(run(ped, stat, 0, 0, 3, 3).substr(0, 27), "m1                        6");
}

TEST(Qtdt, FixedSeedReproducesTheEmpiricalP) {
  const auto ped = pedfix::build(one_mating());
  double s1 = 0.0, s2 = 0.0;
  rngs::set_rng_seeds(5, 10, 15);
  const std::string a = run(ped, s1, 0, 200);
  // The generator is shared state that the first run has advanced; without this reset the second
  // run would draw other replicates.
  rngs::set_rng_seeds(5, 10, 15);
  const std::string b = run(ped, s2, 0, 200);
  EXPECT_EQ(a, b);
  EXPECT_EQ(s1, s2);
  EXPECT_GT(s1, 0.0);
  EXPECT_LE(s1, 1.0);
}

}  // namespace
