// The analysis of variance of a quantitative trait on small datasets
// checked by hand: two members per genotype, so that the fits have closed
// forms (the allelic model is the regression on the dose of allele 1, the
// genotypic model the genotype means).
#include <gtest/gtest.h>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"

#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "association/anova.hpp"
#include "association/assoc.hpp"
#include "dataset/alleles_class.hpp"
#include "foundations/basics.hpp"
#include "foundations/outstream.hpp"
#include "foundations/rngs.hpp"
#include "foundations/timelib.hpp"

namespace {

using kvtest::capture;
using pedfix::Family;
using pedfix::female;
using pedfix::Genotype;
using pedfix::male;
using pedfix::Member;
using pedfix::X;

const std::string name = "m1                  ";
constexpr double M = basics::missing_real;

Family one(Genotype g, double y) { return Family(1, {Member(0, 0, male, {g}, {y})}); }

// Unrelated members (genotype, trait value).
ped_class::Ped_data people(const std::vector<std::pair<Genotype, double>>& list) {
  std::vector<Family> fams;
  for (const auto& [g, y] : list) fams.push_back(one(g, y));
  return pedfix::build(fams);
}

// Genotype means 2, 5, 8: linear in the dose of allele 1.
ped_class::Ped_data linear() {
  return people({{{1, 1}, 1.0}, {{1, 1}, 3.0}, {{1, 2}, 4.0}, {{1, 2}, 6.0}, {{2, 2}, 7.0}, {{2, 2}, 9.0}});
}
// Genotype means 2, 5, 10.
ped_class::Ped_data curved() {
  return people({{{1, 1}, 1.0}, {{1, 1}, 3.0}, {{1, 2}, 4.0}, {{1, 2}, 6.0}, {{2, 2}, 9.0}, {{2, 2}, 11.0}});
}

assoc::Settings settings(std::int32_t mode, std::int32_t iter = 0) {
  assoc::Settings s;
  s.traitcol = 1;
  s.mode = mode;
  s.iter = iter;
  s.mincnt = 20;
  s.ordstat = 10;
  return s;
}

const assoc::Scan_marker marker{name, 1, 1, false};

std::string anova(const ped_class::Ped_data& ped, const assoc::Settings& s, double& stored, std::int32_t plevel) {
  return capture([&] { doanova(s, marker, ped, stored, plevel); });
}
std::string cpg(const ped_class::Ped_data& ped, const assoc::Settings& s, std::int32_t plevel) {
  return capture([&] { cpganova(s, marker, ped, plevel); });
}

TEST(Anova, LikelihoodRatioAndDegreesOfFreedom) {
  EXPECT_DOUBLE_EQ(anova::lrstat(6, 42.0, 6.0), 6.0 * std::log(7.0));
  EXPECT_EQ(anova::lrstat(5, 0.0, 0.0), 0.0);
  // A perfect fit reports N ln TSS.
  EXPECT_DOUBLE_EQ(anova::lrstat(3, 8.0, 0.0), 3.0 * std::log(8.0));
  EXPECT_EQ(anova::testdf(0), 1);
  EXPECT_EQ(anova::testdf(1), 1);
  EXPECT_EQ(anova::testdf(2), 1);
  EXPECT_EQ(anova::testdf(3), 2);
}

TEST(Anova, AllelicModelOfADiallelicMarker) {
  const auto ped = linear();
  double stored = M;
  // Fitted values 2, 5, 8 (y = 8 - 3 x1), residuals +-1: RSS 6 on 4 df;
  // mean 5, TSS 42; LR = 6 ln 7 = 11.6755 on 1 df, P = 6.333e-4.  The
  // allelic means are half the fitted homozygote values, 1 and 4; their
  // variances 1.5 (1/6 + 1/4)/4 = 0.15625 (SE 0.3953).  The model sum of
  // squares is that of the fitted values, 2 (4 + 25 + 64) = 186 on 2 df.
  EXPECT_EQ(anova(ped, settings(1), stored, 0),
            "m1                        6      2       11.7 0.0006 1.0000        0 ANOVA-HWE ** \n");
  EXPECT_NEAR(stored, 6.33298502806054e-4, 1e-12);
  EXPECT_EQ(anova(ped, settings(1), stored, 1),
            "\n"
            "  ------ QTL Association with \"m1        \" -----\n"
            "    Allele   Allelic Mean    Stand Error   Count\n"
            "  ----------------------------------------------\n"
            "       1           1.0000         0.3953       6\n"
            "       2           4.0000         0.3953       6\n"
            "  ----------------------------------------------\n"
            "  Total            5.0000         2.8983      12\n"
            "\n"
            " No. trait(+) marker(-)  =      0\n"
            " No. trait(+) marker(+)  =      6\n"
            " Model Mean Square       =     93.0000 (df=   2)\n"
            " Mean Square Error       =      1.5000 (df=   4)\n"
            " Likelihood ratio test   =     11.6755\n"
            " Nominal P-value         =  0.6333E-03\n"
            " Equalled or exceeded by =0/0 simulated values (1.0000)\n"
            " Mean (SD) simulated MSE =      0.0000 (      0.0000)\n");
}

TEST(Anova, GenotypicModelGivesTheGenotypeMeans) {
  const auto ped = curved();
  double stored = M;
  // Genotype means 2, 5, 10, residuals +-1: RSS 6 on 3 df (MSE 2, each
  // mean's SE 1); mean 34/6, TSS 71.3333; LR = 6 ln(71.3333/6) = 14.8536
  // on 2 df, P = exp(-LR/2) = 5.951e-4; G = (2 (2 - 5.6667)^2 +
  // 2 (5 - 5.6667)^2 + 2 (10 - 5.6667)^2)/6 = 10.8889; model SS
  // 2 (4 + 25 + 100) = 258 on 3 df.
  EXPECT_EQ(anova(ped, settings(2), stored, 0),
            "m1                        6      3       14.9 0.0006 1.0000        0 ANOVA-Gtp ** \n");
  EXPECT_NEAR(stored, 5.950811522534303e-4, 1e-12);
  EXPECT_EQ(anova(ped, settings(2), stored, 1),
            "\n"
            "  ------ QTL Association with \"m1        \" -----\n"
            "  Genotype   Gtypic Mean     Stand Error   Count\n"
            "  ----------------------------------------------\n"
            "   1/1             2.0000         1.0000       2\n"
            "   1/2             5.0000         1.0000       2\n"
            "   2/2            10.0000         1.0000       2\n"
            "  ----------------------------------------------\n"
            "  Total            5.6667         3.7771       6\n"
            "\n"
            " No. trait(+) marker(-)  =      0\n"
            " No. trait(+) marker(+)  =      6\n"
            " Model Mean Square       =     86.0000 (df=   3)\n"
            " Mean Square Error       =      2.0000 (df=   3)\n"
            " Genetic Variance        =     10.8889\n"
            " Likelihood ratio test   =     14.8536\n"
            " Nominal P-value         =  0.5951E-03\n"
            " Equalled or exceeded by =0/0 simulated values (1.0000)\n"
            " Mean (SD) simulated MSE =      0.0000 (      0.0000)\n");
}

TEST(Anova, OtherModesRunAsTheAllelicModel) {
  const auto ped = linear();
  double a = M, b = M;
  const std::string one = anova(ped, settings(1), a, 0);
  for (const std::int32_t mode : {12, 13, 14, 0}) {
    EXPECT_EQ(anova(ped, settings(mode), b, 0), one) << mode;
    EXPECT_EQ(a, b) << mode;
  }
}

TEST(Anova, ConstantTraitGivesNoStatistic) {
  const auto ped = people({{{1, 1}, 2.5}, {{1, 2}, 2.5}, {{2, 2}, 2.5}, {{1, 2}, 2.5}});
  for (const std::int32_t mode : {1, 2}) {
    double stored = M;
    const std::string tag = mode == 1 ? "HWE" : "Gtp";
    EXPECT_EQ(anova(ped, settings(mode), stored, 0),
              "m1                        4      " + std::to_string(mode + 1) +
                  "        0.0 1.0000 1.0000        0 ANOVA-" + tag + " .  \n");
    EXPECT_EQ(stored, 1.0);
  }
}

TEST(Anova, MembersWithoutGenotypeOrTraitAreLeftOut) {
  // The linear data with a trait but no genotype (M), a genotype but no
  // trait, and an inactive pedigree: the same fit.
  std::vector<Family> fams;
  for (const auto& [g, y] : std::vector<std::pair<Genotype, double>>{
           {{1, 1}, 1.0}, {{1, 1}, 3.0}, {{1, 2}, 4.0}, {{1, 2}, 6.0}, {{2, 2}, 7.0}, {{2, 2}, 9.0}})
    fams.push_back(one(g, y));
  fams.push_back(one({X, X}, 100.0));
  fams.push_back(one({X, X}, 50.0));
  fams.push_back(Family(1, {Member(0, 0, male, {{1, 1}}, {})}));
  fams.push_back(Family(1, {Member(0, 0, male, {{2, 2}}, {40.0})}, 0));
  const auto ped = pedfix::build(fams);
  double stored = M;
  const auto lines = pedbuilder::lines(anova(ped, settings(1), stored, 1));
  ASSERT_GE(lines.size(), 13u);
  EXPECT_EQ(lines[4], "       1           1.0000         0.3953       6");
  EXPECT_EQ(lines[9], " No. trait(+) marker(-)  =      2");
  EXPECT_EQ(lines[10], " No. trait(+) marker(+)  =      6");
  EXPECT_EQ(lines[13], " Likelihood ratio test   =     11.6755");
}

TEST(Anova, AliasedColumnPrintsZeroCoefficients) {
  // Allele 3 is carried only by a member without a trait value: its column
  // is empty, so q = 2 and the fit is that of the linear data.
  std::vector<Family> fams;
  for (const auto& [g, y] : std::vector<std::pair<Genotype, double>>{
           {{1, 1}, 1.0}, {{1, 1}, 3.0}, {{1, 2}, 4.0}, {{1, 2}, 6.0}, {{2, 2}, 7.0}, {{2, 2}, 9.0}})
    fams.push_back(one(g, y));
  fams.push_back(Family(1, {Member(0, 0, male, {{2, 3}}, {})}));
  const auto ped = pedfix::build(fams);
  double stored = M;
  const auto lines = pedbuilder::lines(anova(ped, settings(1), stored, 1));
  ASSERT_GE(lines.size(), 14u);
  EXPECT_EQ(lines[4], "       1           1.0000         0.3953       6");
  EXPECT_EQ(lines[5], "       2           4.0000         0.3953       6");
  EXPECT_EQ(lines[6], "       3           0.0000         0.0000       0");
  EXPECT_EQ(lines[12], " Model Mean Square       =     93.0000 (df=   2)");
  EXPECT_EQ(lines[13], " Mean Square Error       =      1.5000 (df=   4)");
  // Genotypic model: the columns 1/3, 2/3 and 3/3 are empty.
  const auto g = pedbuilder::lines(anova(ped, settings(2), stored, 1));
  ASSERT_GE(g.size(), 18u);
  EXPECT_EQ(g[7], "   1/3             0.0000         0.0000       0");
  EXPECT_EQ(g[8], "   2/3             0.0000         0.0000       0");
  EXPECT_EQ(g[9], "   3/3             0.0000         0.0000       0");
  EXPECT_EQ(g[15], " Model Mean Square       =     62.0000 (df=   3)");
}

TEST(Anova, PerfectFitReportsNTimesLnTss) {
  // One member per genotype: RSS 0, TSS = 2 (mean 2 of 1, 2, 3): LR 3 ln 2.
  const auto ped = people({{{1, 1}, 1.0}, {{1, 2}, 2.0}, {{2, 2}, 3.0}});
  double stored = M;
  const auto lines = pedbuilder::lines(anova(ped, settings(2), stored, 1));
  ASSERT_GE(lines.size(), 18u);
  EXPECT_EQ(lines[13], " Mean Square Error       =      0.0000 (df=   0)");
  EXPECT_EQ(lines[15], " Likelihood ratio test   =      2.0794");
  EXPECT_NEAR(stored, std::exp(-1.5 * std::log(2.0)), 1e-12);
  // The allelic model fits 1, 2, 3 exactly too (additive): the same LR.
  EXPECT_EQ(anova(ped, settings(1), stored, 0),
            "m1                        3      2        2.1 0.1493 1.0000        0 ANOVA-HWE .  \n");
}

TEST(Anova, NoMemberCounted) {
  const auto ped = people({{{X, X}, 1.0}, {{1, 2}, M}});
  double stored = M;
  EXPECT_EQ(anova(ped, settings(1, 200), stored, 0),
            "m1                        0      0        0.0 1.0000 1.0000        0 ANOVA-HWE .  \n");
  EXPECT_EQ(stored, 1.0);
  EXPECT_EQ(anova(ped, settings(1, 0), stored, -2), "");
  EXPECT_EQ(stored, 1.0);
}

TEST(Anova, IterZeroStoresTheAsymptoticP) {
  const auto ped = curved();
  double stored = M;
  EXPECT_EQ(anova(ped, settings(1, 0), stored, -2), "");
  const double asy = stored;
  EXPECT_LT(asy, 0.01);
  rngs::set_rng_seeds(11, 22, 33);
  anova(ped, settings(1, 50), stored, -2);
  EXPECT_NE(stored, asy);
  EXPECT_GT(stored, 0.0);
  EXPECT_LE(stored, 1.0);
}

TEST(Anova, SummaryFieldsUseTheTabSeparator) {
  const auto ped = linear();
  double stored = M;
  const char keep = outstream::tabsep;
  outstream::tabsep = '\t';
  const std::string out = anova(ped, settings(1), stored, -1);
  outstream::tabsep = keep;
  EXPECT_EQ(out, "m1                  \t     6\t     2\t      11.7\t0.0006\t1.0000\t       0\tANOVA-HWE\t** \n");
}

// Families whose children carry the linear data's genotypes and traits,
// the parents typed without a trait value.
ped_class::Ped_data linear_trios() {
  const std::vector<std::array<Genotype, 3>> g = {{{{1, 2}, {1, 2}, {1, 1}}}, {{{1, 1}, {1, 2}, {1, 1}}},
                                                  {{{1, 2}, {2, 2}, {1, 2}}}, {{{1, 1}, {2, 2}, {1, 2}}},
                                                  {{{1, 2}, {2, 2}, {2, 2}}}, {{{1, 2}, {1, 2}, {2, 2}}}};
  const double y[] = {1.0, 3.0, 4.0, 6.0, 7.0, 9.0};
  std::vector<Family> fams;
  for (std::size_t k = 0; k < g.size(); ++k)
    fams.push_back(Family(2, {Member(0, 0, male, {g[k][0]}), Member(0, 0, female, {g[k][1]}),
                              Member(1, 2, male, {g[k][2]}, {y[k]})}));
  return pedfix::build(fams);
}

TEST(CpgAnova, ChildrenOfTypedParents) {
  const auto ped = linear_trios();
  // The children alone are the linear data: LR 6 ln 7.
  EXPECT_EQ(cpg(ped, settings(1), 0),
            "m1                        6      2       11.7 0.0006 1.0000        0 ANOVA-CPG ** \n");
  EXPECT_EQ(cpg(ped, settings(1), 1),
            "\n"
            "  ------ QTL Association with \"m1        \"-------\n"
            "  ------ Conditioned on Parental Genotype -------\n"
            "    Allele   Allelic Mean    Stand Error   Count\n"
            "  -----------------------------------------------\n"
            "       1           1.0000         0.3953       6\n"
            "       2           4.0000         0.3953       6\n"
            "  ----------------------------------------------\n"
            "  Total            5.0000         2.8983      12\n"
            "\n"
            " No. trait(+) marker(-)  =      0\n"
            " No. trait(+) marker(+)  =      6\n"
            " Model Mean Square       =     93.0000 (df=   2)\n"
            " Mean Square Error       =      1.5000 (df=   4)\n"
            " Likelihood ratio test   =     11.6755\n"
            " Nominal P-value         =      0.0006\n"
            " Equalled or exceeded by =0/0 simulated values (1.0000)\n"
            " Mean (SD) simulated MSE =      0.0000 (      0.0000)\n");
}

TEST(CpgAnova, UnrelatedPeopleGiveTheReducedLine) {
  const auto ped = linear();
  const char keep = outstream::tabsep;
  outstream::tabsep = '\t';  // the reduced line keeps single blanks
  const std::string line = cpg(ped, settings(1, 200), 0);
  outstream::tabsep = keep;
  // The name, then each field after one blank: 0 (6), 0 (6), 0.0 (10),
  // 1.0000, 1.0000, 0 (8) and "ANOVA-CPG .".
  EXPECT_EQ(line, "m1                        0      0        0.0 1.0000 1.0000        0 ANOVA-CPG .\n");
  EXPECT_EQ(cpg(ped, settings(1), 1),
            "\n"
            "  ------ QTL Association with \"m1        \"-------\n"
            "  ------ Conditioned on Parental Genotype -------\n"
            "  -----------------------------------------------\n"
            "\n"
            " No. trait(+) marker(-)  =      0\n"
            " No. trait(+) marker(+)  =      0\n");
  EXPECT_EQ(cpg(ped, settings(1), -2), "");
}

TEST(CpgAnova, UntypedParentOrChildLeavesTheChildOut) {
  // Trios with an untyped father, an untyped child (trait given: M), and a
  // child without a trait; parents with trait values but no genotype count
  // in M too.
  std::vector<Family> fams = {
      Family(2, {Member(0, 0, male, {{X, X}}), Member(0, 0, female, {{1, 2}}), Member(1, 2, male, {{1, 2}}, {3.0})}),
      Family(2, {Member(0, 0, male, {{1, 1}}), Member(0, 0, female, {{1, 2}}), Member(1, 2, male, {{X, X}}, {3.0})}),
      Family(2, {Member(0, 0, male, {{1, 1}}, {2.0}), Member(0, 0, female, {{X, X}}, {4.0}),
                 Member(1, 2, male, {{1, 1}})})};
  const auto ped = pedfix::build(fams);
  const auto lines = pedbuilder::lines(cpg(ped, settings(1), 1));
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[5], " No. trait(+) marker(-)  =      2");
  EXPECT_EQ(lines[6], " No. trait(+) marker(+)  =      0");
}

TEST(Anova, FixedSeedReproducesTheEmpiricalP) {
  const auto ped = linear_trios();
  for (const bool conditional : {false, true}) {
    double s1 = M, s2 = M;
    rngs::set_rng_seeds(5, 10, 15);
    const std::string a = conditional ? cpg(ped, settings(1, 100), 0) : anova(ped, settings(2, 100), s1, 0);
    rngs::set_rng_seeds(5, 10, 15);
    const std::string b = conditional ? cpg(ped, settings(1, 100), 0) : anova(ped, settings(2, 100), s2, 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(s1, s2);
  }
}

TEST(Anova, ReplicatesAtVerbosityTwo) {
  const auto ped = linear_trios();
  double stored = M;
  rngs::set_rng_seeds(7, 8, 9);
  const auto lines = pedbuilder::lines(anova(ped, settings(1, 30), stored, 2));
  // The replicates: an empty line and "Pseudosample" n ": MSE=" each.
  std::int64_t reps = 0;
  std::size_t at = 0;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (lines[k].rfind("Pseudosample ", 0) != 0) continue;
    ++reps;
    EXPECT_EQ(lines[k - 1], "");
    EXPECT_EQ(lines[k].substr(0, 27), "Pseudosample " + std::string(8 - std::to_string(reps).size(), ' ') +
                                          std::to_string(reps) + ": MSE=");
    EXPECT_EQ(lines[k].size(), 39u);
    at = k;
  }
  EXPECT_GE(reps, 20);
  EXPECT_LE(reps, 30);
  // The report: counts, mean and SD, then the 11 smallest simulated MSEs
  // (the top 1/MSE values 2 to 12), five to a line.
  ASSERT_EQ(lines.size(), at + 8);
  EXPECT_EQ(lines[at + 1].substr(0, 26), " Equalled or exceeded by =");
  EXPECT_EQ(lines[at + 2].substr(0, 26), " Mean (SD) simulated MSE =");
  EXPECT_EQ(lines[at + 3], "");
  EXPECT_EQ(lines[at + 4], " Smallest simulated RSS:");
  EXPECT_EQ(lines[at + 5].size(), 65u);
  EXPECT_EQ(lines[at + 6].size(), 65u);
  EXPECT_EQ(lines[at + 7].size(), 13u);
  // Largest first: the reciprocals of the ascending top values.
  const double first = std::stod(lines[at + 5].substr(0, 13)), last = std::stod(lines[at + 7]);
  EXPECT_GE(first, last);
}

TEST(Anova, WithoutReplicatesTheTopValuesAreOne) {
  const auto ped = linear();
  double stored = M;
  const auto lines = pedbuilder::lines(anova(ped, settings(1, 0), stored, 2));
  ASSERT_GE(lines.size(), 3u);
  const std::string ones = "      1.0000";
  EXPECT_EQ(lines[lines.size() - 3], " " + ones + " " + ones + " " + ones + " " + ones + " " + ones);
  EXPECT_EQ(lines.back(), " " + ones);
}

TEST(Anova, StrongAssociationGetsASmallEmpiricalP) {
  // Ten copies of the curved data (P about 1e-19): no pseudosample reaches
  // the observed fit, so the empirical P is the tail's, below 1/201.
  std::vector<std::pair<Genotype, double>> list;
  for (int r = 0; r < 10; ++r)
    for (const auto& x : std::vector<std::pair<Genotype, double>>{
             {{1, 1}, 1.0}, {{1, 1}, 3.0}, {{1, 2}, 4.0}, {{1, 2}, 6.0}, {{2, 2}, 9.0}, {{2, 2}, 11.0}})
      list.push_back(x);
  const auto ped = people(list);
  double stored = M;
  rngs::set_rng_seeds(3, 4, 5);
  const std::string out = anova(ped, settings(2, 200), stored, 0);
  // TSS 713.33, RSS 60: LR = 60 ln 11.8889 = 148.5, P = exp(-LR/2).
  EXPECT_EQ(out.substr(0, 53), "m1                       60      3      148.5 6e-33  ");
  EXPECT_EQ(out.substr(59), "      201 ANOVA-Gtp ***\n");
  EXPECT_GT(stored, 0.0);
  EXPECT_LT(stored, 1.0 / 201);
}

TEST(Anova, NullMarkerStopsAtMincnt) {
  // The trait does not follow the genotypes: about half the pseudosamples
  // fit better, and the loop stops at 20 exceedances, unadjusted.
  const auto ped = people({{{1, 1}, 5.0}, {{1, 1}, 1.0}, {{1, 2}, 2.0}, {{1, 2}, 6.0}, {{2, 2}, 3.0},
                           {{2, 2}, 4.0}, {{1, 2}, 3.5}, {{1, 1}, 4.5}});
  double stored = M;
  rngs::set_rng_seeds(1, 2, 3);
  const auto lines = pedbuilder::lines(anova(ped, settings(1, 1000), stored, 1));
  const std::string& eq = lines[lines.size() - 2];
  EXPECT_EQ(eq.substr(0, 29), " Equalled or exceeded by =20/");
  const std::int64_t n = std::stoll(eq.substr(29));
  EXPECT_LT(n, 1000);
  EXPECT_NEAR(stored, 20.0 / static_cast<double>(n), 1e-12);
}

TEST(Anova, FoundersOnlyCountsAndDropsTheFounders) {
  // Parents with the linear data's genotypes and traits, children with
  // traits that would change the fit.
  const std::vector<std::array<Genotype, 3>> g = {{{{1, 1}, {1, 1}, {1, 1}}}, {{{1, 2}, {1, 2}, {1, 2}}},
                                                  {{{2, 2}, {2, 2}, {2, 2}}}};
  const double y[][3] = {{1.0, 3.0, 40.0}, {4.0, 6.0, -3.0}, {7.0, 9.0, 20.0}};
  std::vector<Family> fams;
  for (std::size_t k = 0; k < g.size(); ++k)
    fams.push_back(Family(2, {Member(0, 0, male, {g[k][0]}, {y[k][0]}), Member(0, 0, female, {g[k][1]}, {y[k][1]}),
                              Member(1, 2, male, {g[k][2]}, {y[k][2]})}));
  const auto ped = pedfix::build(fams);
  auto s = settings(1);
  s.founders_only = true;
  double stored = M;
  EXPECT_EQ(anova(ped, s, stored, 0),
            "m1                        6      2       11.7 0.0006 1.0000        0 ANOVA-HWE ** \n");
  s.iter = 50;
  rngs::set_rng_seeds(4, 5, 6);
  const std::string out = anova(ped, s, stored, 0);
  EXPECT_NE(out.substr(62, 8), "       0");
}

TEST(Anova, XLinkedMarkerDropsMalesWithOneAllele) {
  // Sons carry one allele (stored twice); the drop keeps them hemizygous,
  // so every pseudosample's sons are homozygous and the fit differs from
  // an autosomal drop's.
  std::vector<Family> fams;
  const std::vector<std::array<Genotype, 3>> g = {{{{1, 1}, {1, 2}, {1, 1}}}, {{{2, 2}, {1, 2}, {2, 2}}},
                                                  {{{1, 1}, {1, 2}, {2, 2}}}, {{{2, 2}, {1, 1}, {1, 1}}}};
  const double y[] = {1.0, 3.0, 2.5, 1.5};
  for (std::size_t k = 0; k < g.size(); ++k)
    fams.push_back(Family(2, {Member(0, 0, male, {g[k][0]}), Member(0, 0, female, {g[k][1]}),
                              Member(1, 2, male, {g[k][2]}, {y[k]})}));
  const auto ped = pedfix::build(fams);
  const assoc::Scan_marker x{name, 1, 2, false};
  double stored = M;
  rngs::set_rng_seeds(9, 9, 9);
  const std::string out = capture([&] { doanova(settings(2, 100), x, ped, stored, 2); });
  // Genotypic model: no pseudosample puts a son in the column 1/2.
  for (const auto& l : pedbuilder::lines(out)) EXPECT_EQ(l.find("nan"), std::string::npos) << l;
  EXPECT_NE(out.find("Pseudosample "), std::string::npos);
  rngs::set_rng_seeds(9, 9, 9);
  const std::string c = capture([&] { cpganova(settings(1, 100), x, ped, 0); });
  EXPECT_EQ(c.substr(0, 34), "m1                        4      2");
}

TEST(Anova, FixedFrequenciesDriveTheDrop) {
  // Frequencies fixed at 0 and 1: every founder drawn 2/2, so each
  // pseudosample fits the mean alone, MSE* = TSS/5 = 8.4, never below the
  // observed 1.5: 30 pseudosamples and the observed one.
  alleles_class::Allele_data fixed;
  alleles_class::setup_freq(10, fixed);
  fixed.nall = 2;
  fixed.ngtp = 3;
  fixed.alleles[1] = 1;
  fixed.alleles[2] = 2;
  fixed.freqs[1] = 0.0;
  fixed.freqs[2] = 1.0;
  fixed.cumfreqs[1] = 0.0;
  fixed.cumfreqs[2] = 1.0;
  auto s = settings(1, 30);
  s.fixfreq = &fixed;
  const assoc::Scan_marker f{name, 1, 1, true};
  const auto ped = linear();
  double stored = M;
  const auto lines = pedbuilder::lines(capture([&] { doanova(s, f, ped, stored, 1); }));
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2].substr(0, 31), " Equalled or exceeded by =1/31 ");
  EXPECT_EQ(lines.back(), " Mean (SD) simulated MSE =      8.4000 (      0.0000)");
  // The observed fit does not depend on the frequencies.
  EXPECT_EQ(lines[13], " Likelihood ratio test   =     11.6755");
  // Not the marker of the fixed frequencies: its own.
  const auto own = pedbuilder::lines(capture([&] { doanova(s, marker, ped, stored, 1); }));
  EXPECT_NE(own.back(), lines.back());
}

// A seed set one modulus above its range draws as the seed in range does,
// but has no place on the generator's cycle until its first draw: the
// pseudosamples are then dropped one at a time, and from the seed in range
// 64 at once.  Both give every pseudosample, the P-values and the seeds
// after alike.  The pedigrees mix trios, a child of an untyped parent, an
// untyped child, a three-generation family with MZ twins and a member
// listed before his mother, and unrelated members.
TEST(Anova, PseudosamplesDroppedAtOnceAreThoseDroppedOneByOne) {
  std::vector<Family> fams;
  const std::vector<std::array<Genotype, 3>> g = {
      {{{1, 2}, {1, 2}, {1, 1}}}, {{{1, 1}, {1, 2}, {1, 1}}}, {{{1, 2}, {2, 2}, {1, 2}}},
      {{{1, 1}, {2, 2}, {1, 2}}}, {{{1, 2}, {2, 2}, {2, 2}}}, {{{1, 2}, {1, 2}, {2, 2}}},
      {{{X, X}, {1, 2}, {1, 2}}}, {{{1, 2}, {1, 2}, {X, X}}}, {{{1, 2}, {1, 2}, {1, 2}}}};
  const double y[] = {1.0, 3.0, 4.0, 6.0, 7.0, 9.0, 2.0, 5.0, 4.5};
  for (std::size_t k = 0; k < g.size(); ++k)
    fams.push_back(Family(2, {Member(0, 0, male, {g[k][0]}, {y[k] / 2}), Member(0, 0, female, {g[k][1]}),
                              Member(1, 2, male, {g[k][2]}, {y[k]})}));
  fams.push_back(Family(3, {Member(0, 0, male, {{1, 2}}, {2.0}), Member(0, 0, female, {{2, 2}}, {3.0}),
                            Member(0, 0, male, {{1, 1}}), Member(1, 8, female, {{1, 2}}, {4.0}),
                            Member(1, 2, male, {{1, 2}}, {5.0}), Member(1, 2, male, {{1, 2}}, {5.5}, 5),
                            Member(3, 2, female, {{X, X}}, {1.0}), Member(3, 2, female, {{1, 2}}, {6.0})}));
  for (int k = 0; k < 6; ++k) fams.push_back(one(k % 3 == 0 ? Genotype{2, 2} : Genotype{1, 2}, 1.0 + k));
  const auto ped = pedfix::build(fams);
  for (const std::array<std::int32_t, 3> seeds : {std::array<std::int32_t, 3>{7, 8, 9}, {1234, 5, 30000}}) {
    for (int routine = 0; routine < 3; ++routine) {
      for (const std::int32_t iter : {30, 200}) {
        const auto s = settings(routine == 1 ? 2 : 1, iter);
        std::string out[2];
        double stored[2] = {M, M};
        std::array<std::int32_t, 3> after[2]{};
        for (int way = 0; way < 2; ++way) {
          rngs::set_rng_seeds(seeds[0] + (way == 0 ? 30269 : 0), seeds[1], seeds[2]);
          rngs::Place place;
          EXPECT_EQ(rngs::here(place), way == 1);
          out[way] = routine < 2 ? anova(ped, s, stored[way], 2) : cpg(ped, s, 2);
          rngs::get_rng_seeds(after[way][0], after[way][1], after[way][2]);
        }
        EXPECT_EQ(out[0], out[1]) << routine << " " << iter;
        EXPECT_EQ(stored[0], stored[1]);
        EXPECT_EQ(after[0], after[1]);
        EXPECT_NE(out[1].find("Pseudosample "), std::string::npos);
      }
    }
  }
}

// Families of every kind the counts tell apart, their marker a SNP of a
// one-byte store (or, snps false, in the allele store): trios, a child of
// an untyped father, an untyped child, members without a trait value, a
// three-generation family, an inactive pedigree and unrelated members.
ped_class::Ped_data mixed(bool snps) {
  const Genotype u{X, X};
  std::vector<Family> fams = {
      Family(2, {Member(0, 0, male, {{1, 2}}, {2.5}), Member(0, 0, female, {{1, 1}}, {1.0}),
                 Member(1, 2, male, {{1, 2}}, {3.0}), Member(1, 2, female, {{1, 1}}, {0.5})}),
      Family(2, {Member(0, 0, male, {u}, {4.0}), Member(0, 0, female, {{2, 2}}, {6.0}),
                 Member(1, 2, male, {{1, 2}}, {4.5})}),
      Family(2, {Member(0, 0, male, {{2, 2}}), Member(0, 0, female, {{1, 2}}, {M}),
                 Member(1, 2, female, {u}, {7.0}), Member(1, 2, male, {{2, 2}}, {8.5}),
                 Member(1, 2, male, {{1, 2}})}),
      Family(3, {Member(0, 0, male, {{1, 1}}, {1.5}), Member(0, 0, female, {{1, 2}}, {2.0}),
                 Member(0, 0, male, {{2, 2}}, {9.0}), Member(1, 2, female, {{1, 2}}, {3.5}),
                 Member(3, 4, male, {{2, 2}}, {7.5}), Member(3, 4, female, {{1, 2}}, {5.0})}),
      Family(2, {Member(0, 0, male, {{2, 2}}, {9.0}), Member(0, 0, female, {{2, 2}}, {9.5}),
                 Member(1, 2, male, {{2, 2}}, {10.0})}, 0),
      Family(1, {Member(0, 0, female, {{2, 1}}, {4.0})}),
      Family(1, {Member(0, 0, male, {{2, 2}}, {8.0})}),
      Family(1, {Member(0, 0, male, {u}, {5.5})})};
  return pedfix::build(fams, 1, 1, snps);
}

// Fixed frequencies 1/2 of alleles 1 and 2 (`set fre`).
alleles_class::Allele_data even_frequencies() {
  alleles_class::Allele_data fixed;
  alleles_class::setup_freq(10, fixed);
  fixed.nall = 2;
  fixed.alleles[1] = 1;
  fixed.alleles[2] = 2;
  fixed.freqs[1] = fixed.freqs[2] = 0.5;
  return fixed;
}

// One marker worked out ahead, on the plan of s and ped.
void ahead_one(const assoc::Settings& s, const assoc::Scan_marker& m, const ped_class::Ped_data& ped,
               std::int32_t plevel, anova::Ahead_room& room, anova::Ahead_result& r, std::string& text) {
  anova::Ahead_plan plan;
  anova::ahead_plan(s, ped, plan);
  anova::work_ahead(s, plan, std::span(&m, 1), ped, plevel, room, std::span(&r, 1), text);
}

// doanova then cpganova of a marker as the scan prints them in order.
std::string in_order(const ped_class::Ped_data& ped, const assoc::Settings& s, const assoc::Scan_marker& m,
                     double& stored, std::int32_t plevel) {
  return capture([&] {
    doanova(s, m, ped, stored, plevel);
    if (!s.founders_only) cpganova(s, m, ped, plevel);
  });
}

// A marker worked out ahead stores and prints what the tests in order store
// and print, in every mode, with founders only or not, at each verbosity
// that allows it and with either separator; the room is used again from
// one marker to the next, and the lines are put after the text before.
TEST(AnovaAhead, WorkedOutAheadIsTheTestInOrder) {
  const auto ped = mixed(true);
  const assoc::Scan_marker snp{name, -1, 1, false};
  anova::Ahead_room room;
  const char keep = outstream::tabsep;
  for (const char sep : {' ', '\t'})
    for (const std::int32_t mode : {1, 2})
      for (const bool founders : {false, true})
        for (const std::int32_t plevel : {0, -1, -2}) {
          outstream::tabsep = sep;
          auto s = settings(mode);
          s.founders_only = founders;
          ASSERT_TRUE(anova::may_work_ahead(s, plevel));
          double stored = M;
          const std::string want = in_order(ped, s, snp, stored, plevel);
          anova::Ahead_result r;
          std::string text = "earlier\n";
          const std::string out = capture([&] { ahead_one(s, snp, ped, plevel, room, r, text); });
          EXPECT_EQ(out, "");
          ASSERT_TRUE(r.done);
          EXPECT_EQ(r.stored, stored) << mode << founders << plevel;
          EXPECT_EQ(r.line, 8u);
          EXPECT_EQ(text.substr(r.line, r.length), want) << mode << founders << plevel;
          EXPECT_EQ(r.line + r.length, text.size());
          if (plevel == 0) {
            EXPECT_FALSE(want.empty());
          }
        }
  outstream::tabsep = keep;
  // Unrelated members alone: the conditioned test's reduced line.
  const auto alone = pedfix::build({one({1, 1}, 1.0), one({1, 2}, 4.0), one({2, 2}, 9.0)}, 1, 1, true);
  double stored = M;
  const std::string want = in_order(alone, settings(1), snp, stored, 0);
  EXPECT_NE(want.find("ANOVA-CPG .\n"), std::string::npos);
  anova::Ahead_result r;
  std::string text;
  ahead_one(settings(1), snp, alone, 0, room, r, text);
  ASSERT_TRUE(r.done);
  EXPECT_EQ(text, want);
  EXPECT_EQ(r.stored, stored);
}

// Markers worked out side by side are each the test in order: SNPs of
// every kind (different genotypes, missing ones, one allele, no child
// with typed parents), a marker of fixed frequencies among them left out
// (nothing of it in the text), fewer markers than lanes and more.
TEST(AnovaAhead, MarkersSideBySideAreEachTheTestInOrder) {
  constexpr std::int32_t nsnps = 7;
  std::vector<Family> fams;
  for (std::int32_t f = 0; f < 12; ++f) {
    std::vector<Member> m;
    const std::int32_t size = 2 + f % 4;
    for (std::int32_t j = 0; j < size; ++j) {
      std::vector<Genotype> g;
      for (std::int32_t q = 1; q <= nsnps; ++q) {
        const std::int32_t v = (f * 7 + j * 3 + q * 5 + f * j * q) % 9;
        Genotype x = v < 3 ? Genotype{1, 1} : v < 6 ? Genotype{1, 2} : v < 8 ? Genotype{2, 2} : Genotype{X, X};
        if (q == 4) x = v == 8 ? Genotype{X, X} : Genotype{2, 2};           // one allele
        if (q == 6 && j < 2 && f % 3 != 0) x = Genotype{X, X};              // few typed parents
        if (q == 7 && j < 2) x = Genotype{X, X};                            // no typed parents
        g.push_back(x);
      }
      const double y = j == 1 && f % 5 == 0 ? M : 0.5 * ((f * 13 + j * 29) % 17) + (j >= 2 ? 1.0 : 0.0);
      m.push_back(j < 2 ? Member(0, 0, j == 0 ? male : female, g, {y}) : Member(1, 2, male, g, {y}));
    }
    fams.push_back(Family(2, m));
  }
  const auto ped = pedfix::build(fams, nsnps, 1, true);
  const alleles_class::Allele_data fixed = even_frequencies();
  std::vector<std::string> names;
  for (std::int32_t q = 1; q <= nsnps; ++q) names.push_back("snp" + std::to_string(q));
  for (const std::int32_t mode : {1, 2})
    for (const bool founders : {false, true}) {
      auto s = settings(mode);
      s.founders_only = founders;
      s.fixfreq = &fixed;
      std::vector<assoc::Scan_marker> ms;
      for (std::int32_t q = 1; q <= nsnps; ++q) ms.push_back({names[static_cast<std::size_t>(q - 1)], 1 - 2 * q, 1, q == 3});
      anova::Ahead_plan plan;
      anova::ahead_plan(s, ped, plan);
      anova::Ahead_room room;
      for (const std::size_t first : {std::size_t{0}, std::size_t{2}, std::size_t{4}}) {
        const std::size_t n = std::min(anova::ahead_lanes, ms.size() - first);
        std::vector<anova::Ahead_result> r(n);
        std::string text, want;
        anova::work_ahead(s, plan, std::span(ms).subspan(first, n), ped, 0, room, r, text);
        for (std::size_t k = 0; k < n; ++k) {
          const assoc::Scan_marker& m = ms[first + k];
          EXPECT_EQ(r[k].done, !m.fixed) << m.name;
          if (!r[k].done) continue;
          double stored = M;
          const std::string lines = in_order(ped, s, m, stored, 0);
          EXPECT_EQ(text.substr(r[k].line, r[k].length), lines) << m.name << mode << founders;
          EXPECT_EQ(r[k].stored, stored) << m.name;
          want += lines;
        }
        EXPECT_EQ(text, want);
      }
      // The markers' lines show what they differ in.
      double stored = M;
      if (!founders) {
        EXPECT_NE(in_order(ped, s, ms[6], stored, 0).find("ANOVA-CPG .\n"), std::string::npos);
        // 39 members with a trait value, 6 of them untyped; one allele.
        EXPECT_EQ(in_order(ped, s, ms[3], stored, 0).substr(20, 14), "     33      1");
      }
    }
}

// Which markers are worked out ahead: none with gene dropping or tables;
// in order those of fixed frequencies, of an allele store, and of more
// than two alleles (then nothing is appended and nothing printed).
TEST(AnovaAhead, MarkersLeftToTheTestInOrder) {
  EXPECT_FALSE(anova::may_work_ahead(settings(1, 1), 0));
  EXPECT_FALSE(anova::may_work_ahead(settings(1), 1));
  EXPECT_TRUE(anova::may_work_ahead(settings(1), -2));
  anova::Ahead_room room;
  const auto check_not_done = [&](const ped_class::Ped_data& ped, const assoc::Settings& s,
                                  const assoc::Scan_marker& m) {
    anova::Ahead_result r;
    r.done = true;
    std::string text = "x";
    const std::string out = capture([&] { ahead_one(s, m, ped, 0, room, r, text); });
    EXPECT_FALSE(r.done);
    EXPECT_EQ(text, "x");
    EXPECT_EQ(out, "");
  };
  // In the allele store.
  check_not_done(mixed(false), settings(1), marker);
  // Three alleles.
  const auto three = pedfix::build({one({1, 2}, 1.0), one({2, 3}, 2.0), one({3, 3}, 4.0)}, 1, 1, true);
  check_not_done(three, settings(1), {name, -1, 1, false});
  // The marker of the fixed frequencies.
  const alleles_class::Allele_data fixed = even_frequencies();
  auto s = settings(1);
  s.fixfreq = &fixed;
  check_not_done(mixed(true), s, {name, -1, 1, true});
  // The same marker not fixed is worked out.
  anova::Ahead_result r;
  std::string text;
  ahead_one(s, {name, -1, 1, false}, mixed(true), 0, room, r, text);
  EXPECT_TRUE(r.done);
}

TEST(Anova, InterruptStopsBothLoops) {
  const auto ped = linear_trios();
  double stored = M;
  interrupt::irupt = 1;
  const std::string a = anova(ped, settings(1, 200), stored, 0);
  const std::string c = cpg(ped, settings(1, 200), 0);
  interrupt::irupt = 0;
  // Stopped before the first pseudosample: the observed sample alone.
  EXPECT_EQ(a.substr(52), " 1.0000        1 ANOVA-HWE ** \n");
  EXPECT_EQ(c.substr(52), " 1.0000        1 ANOVA-CPG ** \n");
  EXPECT_EQ(stored, 1.0);
}

TEST(CpgAnova, OnlyChildrenOfTypedParentsAreRedrawn) {
  // Homozygous parents fix every child's genotype: each pseudosample
  // repeats the data, every one a tie, decided by the coin.
  std::vector<Family> fams;
  const double y[] = {1.0, 2.0, 4.0, 3.0};
  for (int k = 0; k < 4; ++k) {
    const Genotype f = k % 2 ? Genotype{1, 1} : Genotype{2, 2};
    fams.push_back(Family(2, {Member(0, 0, male, {f}), Member(0, 0, female, {{1, 1}}),
                              Member(1, 2, male, {{f.first == 1 ? 1 : 1, f.first == 1 ? 1 : 2}}, {y[k]})}));
  }
  const auto ped = pedfix::build(fams);
  rngs::set_rng_seeds(2, 4, 6);
  const auto lines = pedbuilder::lines(cpg(ped, settings(1, 400), 1));
  const std::string& eq = lines[lines.size() - 2];
  ASSERT_EQ(eq.substr(0, 29), " Equalled or exceeded by =20/");
  const std::int64_t n = std::stoll(eq.substr(29));
  EXPECT_GT(n, 25);
  EXPECT_LT(n, 70);
  // Mean MSE equals the observed one, with no spread.
  const std::string mse = lines[lines.size() - 5];
  EXPECT_EQ(mse.substr(0, 38), " Mean Square Error       =      " + mse.substr(32, 6));
  EXPECT_EQ(lines.back(), " Mean (SD) simulated MSE =" + mse.substr(26, 12) + " (      0.0000)");
}

}  // namespace
