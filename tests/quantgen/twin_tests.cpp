#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "../common/kvtest.hpp"
#include "../common/pedbuilder.hpp"
#include "../common/r_peer.hpp"
#include "dataset/allele_frequencies.hpp"
#include "dataset/locus_types.hpp"
#include "foundations/rndseed.hpp"
#include "foundations/rngs.hpp"
#include "numerics/statfuns.hpp"
#include "quantgen/family_segregation.hpp"
#include "quantgen/twin_analysis.hpp"
#include "quantgen/twin_survival.hpp"

namespace {

using twin_survival::Twin_pairs;

void seed(std::int32_t a, std::int32_t b, std::int32_t c) {
  rndseed::ix = a;
  rndseed::iy = b;
  rndseed::iz = c;
}

double normal() { return rngs::randn(); }

Twin_pairs pairs_of(const std::vector<std::array<double, 4>>& rows) {
  Twin_pairs p;
  p.a1 = {0}; p.a2 = {0}; p.e1 = {0}; p.e2 = {0};
  for (const auto& r : rows) {
    p.a1.push_back(r[0]); p.a2.push_back(r[1]);
    p.e1.push_back(r[2] == 2.0); p.e2.push_back(r[3] == 2.0);
  }
  return p;
}

TEST(Twinkencon, HandCountedCouples) {
  struct Case {
    std::vector<std::array<double, 4>> rows;
    std::int64_t c, d;
    double tau, taun;
  };
  const std::vector<Case> cases = {
      // Both events, later ages in both positions: one concordant couple.
      {{{50, 60, 2, 2}, {70, 75, 2, 2}}, 1, 0, 1.0, 1.0},
      // Twin 1 of the first pair censored before the other's event: s1 0.
      {{{50, 60, 1, 2}, {70, 75, 2, 2}}, 0, 0, 0.0, 0.0},
      // Equal ages with two events in position 1: s1 = 1 - 1 = 0.
      {{{50, 60, 2, 2}, {50, 75, 2, 2}}, 0, 0, 0.0, 0.0},
      // Opposite orders: discordant.
      {{{50, 80, 2, 2}, {70, 75, 2, 2}}, 0, 1, -1.0, -1.0},
      // One pair has no couple: taus 0, not 0/0.
      {{{50, 60, 2, 2}}, 0, 0, 0.0, 0.0},
      // Three pairs: (1,2) concordant, (1,3) concordant, (2,3) discordant.
      {{{50, 60, 2, 2}, {70, 75, 2, 2}, {80, 70, 2, 2}}, 2, 1, 1.0 / 3.0, 1.0 / 3.0},
  };
  for (const Case& k : cases) {
    const Twin_pairs p = pairs_of(k.rows);
    std::vector<std::int32_t> list(k.rows.size() + 1);
    for (std::size_t i = 0; i < list.size(); ++i) list[i] = static_cast<std::int32_t>(i);
    const auto r = twin_survival::twinkencon(0, static_cast<std::int32_t>(k.rows.size()), list, p);
    EXPECT_EQ(r.c, k.c);
    EXPECT_EQ(r.d, k.d);
    EXPECT_NEAR(r.tau, k.tau, 1e-12);
    EXPECT_NEAR(r.taun, k.taun, 1e-12);
  }
  EXPECT_NEAR(twin_survival::odds_ratio(1.0), 2000.0, 1e-9);
  EXPECT_NEAR(twin_survival::odds_ratio(0.5), 3.0, 1e-12);
  EXPECT_EQ(twin_survival::odds_ratio(-1.0), 0.0);
}

TEST(Cortest, SignSizeAndExtremes) {
  EXPECT_EQ(twin_analysis::cortest(0.5, 0.5, 40, 60), 0.0);
  const double z = twin_analysis::cortest(0.8, 0.5, 100, 100);
  EXPECT_GT(z, 0.0);
  EXPECT_NEAR(twin_analysis::cortest(0.5, 0.8, 100, 100), -z, 1e-12);
  // Equal pair counts: z = sqrt(2 * 2k ln cosh(e/2)) ~ e sqrt(k/2) for small e.
  const double e = twin_analysis::inht(0.8) - twin_analysis::inht(0.5);
  EXPECT_NEAR(z, std::sqrt(4.0 * 100 * std::log(std::cosh(e / 2.0))), 1e-9);
  // Correlations of +-1 and empty groups stay finite.
  EXPECT_TRUE(std::isfinite(twin_analysis::cortest(1.0, 1.0, 1, 1)));
  EXPECT_TRUE(std::isfinite(twin_analysis::cortest(1.0, -1.0, 5, 5)));
  EXPECT_EQ(twin_analysis::cortest(0.3, 0.1, 0, 0), 0.0);
  EXPECT_NEAR(twin_analysis::sech(0.0), 1.0, 1e-15);
}

TEST(Isatwin, TheTwoCodings) {
  EXPECT_TRUE(twin_analysis::isatwin(1, 0.5));
  EXPECT_FALSE(twin_analysis::isatwin(1, 0.0));
  EXPECT_TRUE(twin_analysis::isatwin(2, 3.7));
  EXPECT_FALSE(twin_analysis::isatwin(2, 4.0));
  EXPECT_FALSE(twin_analysis::isatwin(2, -3.0));
  EXPECT_FALSE(twin_analysis::isatwin(2, -9999.0));
  EXPECT_FALSE(twin_analysis::isatwin(3, 1.0));
}

TEST(Concest, ProbandwiseConcordance) {
  const auto e = twin_analysis::concest(0, 2, 2);
  EXPECT_EQ(e.n, 4);
  EXPECT_NEAR(e.concordance, 4.0 / 6.0, 1e-12);
  EXPECT_NEAR(e.prevalence, 6.0 / 8.0, 1e-12);
  // Wilson interval of 2 of 4 mapped by 2x/(1 + x).
  const double z = 1.959963984540054, n = 4, p = 0.5;
  const double mid = (p + z * z / (2 * n)) / (1 + z * z / n);
  const double half = z * std::sqrt(p * (1 - p) / n + z * z / (4 * n * n)) / (1 + z * z / n);
  const double lo = mid - half, up = mid + half;
  EXPECT_NEAR(e.lower, 2 * lo / (1 + lo), 2e-3);
  EXPECT_NEAR(e.upper, 2 * up / (1 + up), 2e-3);
  const auto none = twin_analysis::concest(0, 0, 0);
  EXPECT_EQ(none.concordance, 0.0);
  EXPECT_EQ(twin_analysis::conchi(0, 0, 0, 0), 0.0);
}

// Which stored siblings make pairs, and where an MZ pair is counted:
// triplets give three pairs; full siblings with a half sibling stored
// between them are no pair; an MZ pair of a woman stored first and a man
// counts as MZ and MZ Female.
TEST(Twincon, PairsOfStoredSiblings) {
  const double n = 1, y = 2;
  const std::vector<pedbuilder::Pedigree> peds = {
      {"T",
       {{"F", "", "", 1},
        {"M", "", "", 2},
        {"1", "F", "M", 1, {}, {y, 1}},
        {"2", "F", "M", 1, {}, {y, 1}},
        {"3", "F", "M", 1, {}, {n, 1}}}},
      {"H",
       {{"F", "", "", 1},
        {"M", "", "", 2},
        {"O", "", "", 1},
        {"A", "F", "M", 1, {}, {y, 1}},
        {"B", "O", "M", 1, {}, {y, 1}},
        {"C", "F", "M", 1, {}, {n, 1}}}},
      {"X", {{"F", "", "", 1}, {"M", "", "", 2}, {"1", "F", "M", 2, {}, {y, 1}}, {"2", "F", "M", 1, {}, {y, 1}}}}};
  ped_class::Ped_data w;
  pedbuilder::Layout l;
  l.value_cols = 2;
  pedbuilder::build(w, peds, l);
  const std::string out =
      kvtest::capture([&] { twin_analysis::twincon("aff", 1, twin_analysis::Twin_options{2, 16, 0.0}, w, 0); });
  for (const char* row : {"MZ twins             4       0.7500     2     2   0.667 (0.261 -- 0.919)",
                          "Sibs (non-MZ)        0       0.0000     0     0",
                          "MZ Female            1       1.0000     1     0   1.000",
                          "MZ Male              3       0.6667     1     2   0.500"}) {
    EXPECT_NE(out.find(row), std::string::npos) << row << "\n" << out;
  }
}

// The quantitative twin analysis of sibling pairs {x, y, zygosity, sex},
// each pair the two children of a couple; zygosity above 0 is MZ.
std::string twincor_of(const std::vector<std::array<double, 4>>& pairs) {
  std::vector<pedbuilder::Pedigree> peds;
  for (const auto& p : pairs) {
    const auto sex = static_cast<std::int32_t>(p[3]);
    peds.push_back({"P" + std::to_string(peds.size() + 1),
                    {{"F", "", "", 1},
                     {"M", "", "", 2},
                     {"1", "F", "M", sex, {}, {p[0], p[2]}},
                     {"2", "F", "M", sex, {}, {p[1], p[2]}}}});
  }
  ped_class::Ped_data w;
  pedbuilder::Layout l;
  l.value_cols = 2;
  pedbuilder::build(w, peds, l);
  return kvtest::capture([&] { twin_analysis::twincor("q", 1, twin_analysis::Twin_options{2, 16, 0.0}, w, 0); });
}

// Falconer's estimates when the MZ correlation exceeds twice the DZ one.
// MZ deviations from 20 of (2, 1) and (-2, -1): r = 2 * 4 / 10 = 0.8; DZ
// (3, 1), (3, 0), (1, 0) and their negatives: r = 2 * 6 / 40 = 0.3, SD
// sqrt(40 / 11).  Then h2 = 4 * 0.3 - 0.8 and d2 = 2 * (0.8 - 0.6).
TEST(Twincor, DominanceWhenMzExceedsTwiceDz) {
  const std::string out = twincor_of({{22, 21, 1, 1}, {18, 19, 1, 1}, {23, 21, 0, 1}, {17, 19, 0, 1},
                                      {23, 20, 0, 1}, {17, 20, 0, 1}, {21, 20, 0, 1}, {19, 20, 0, 1}});
  for (const char* line : {"MZ twins             2      20.0000     1.8257    0.800",
                           "Sibs (non-MZ)        6      20.0000     1.9069    0.300", "Heritability h2= 0.400",
                           "Dominance    d2= 0.400"}) {
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  }
}

// One MZ pair (two sisters, 10 and 12) beside the six DZ pairs of brothers
// above (r = 0.3): its correlation is -1 as any single pair's, printed as
// such, and no test takes it; Falconer's estimates from it, h2 = 2 (-1 -
// 0.3) and c2 = 0.6 + 1, widen their fields.
TEST(Twincor, AOnePairGroupShowsItsCorrelationAndIsTestedAgainstNothing) {
  const std::string out = twincor_of({{10, 12, 1, 2}, {23, 21, 0, 1}, {17, 19, 0, 1}, {23, 20, 0, 1}, {17, 20, 0, 1},
                                      {21, 20, 0, 1}, {19, 20, 0, 1}});
  for (const char* line : {"\nMZ twins             1      11.0000     1.4142   -1.000 (-1.000 --  1.000)\n",
                           "\nMZ Female            1      11.0000     1.4142   -1.000 (-1.000 --  1.000)\n",
                           "\nr(DZF) = r(DZM)        0.00    1.0000 .  \n", "\nHeritability h2= -2.600\n",
                           "\nDomesticity  c2= 1.600\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  for (const char* test : {"r(MZF) = r(MZM)", "r(MZ) = r(DZ)"}) EXPECT_EQ(out.find(test), std::string::npos) << out;
  EXPECT_EQ(out.find('*'), std::string::npos) << out;
}

// Seeded null simulation: two groups with the same pairwise concordance.
TEST(Conchi, NullCalibration) {
  seed(11, 22, 33);
  int below = 0;
  const int reps = 4000;
  for (int r = 0; r < reps; ++r) {
    std::int32_t c[2] = {0, 0}, d[2] = {0, 0};
    for (int g = 0; g < 2; ++g) {
      for (int k = 0; k < 60; ++k) {
        if (rngs::random() < 0.4) ++c[g];
        else ++d[g];
      }
    }
    const double p = statfuns::chip(twin_analysis::conchi(c[0], d[0], c[1], d[1]), 1);
    below += p < 0.05;
  }
  const double f = static_cast<double>(below) / reps;
  EXPECT_GT(f, 0.035);
  EXPECT_LT(f, 0.065);
}

// Intraclass (double-entry) correlation of pairs.
double intraclass(const std::vector<std::pair<double, double>>& v) {
  double m = 0, n = 0;
  for (const auto& [x, y] : v) { m += x + y; n += 2; }
  m /= n;
  double ss = 0, cr = 0;
  for (const auto& [x, y] : v) {
    ss += (x - m) * (x - m) + (y - m) * (y - m);
    cr += 2 * (x - m) * (y - m);
  }
  return cr / ss;
}

TEST(Cortest, NullCalibration) {
  seed(101, 202, 303);
  const int reps = 3000;
  int below_two = 0, below_one = 0;
  for (int r = 0; r < reps; ++r) {
    std::vector<std::pair<double, double>> g1, g2;
    for (auto* g : {&g1, &g2}) {
      for (int k = 0; k < 80; ++k) {
        const double shared = normal();
        g->emplace_back(std::sqrt(0.5) * shared + std::sqrt(0.5) * normal(),
                        std::sqrt(0.5) * shared + std::sqrt(0.5) * normal());
      }
    }
    const double z = twin_analysis::cortest(intraclass(g1), intraclass(g2), 80, 80);
    below_two += 2.0 * statfuns::zp(std::fabs(z)) < 0.05;
    below_one += statfuns::zp(z) < 0.05;
  }
  EXPECT_GT(below_two, 0.035 * reps);
  EXPECT_LT(below_two, 0.065 * reps);
  EXPECT_GT(below_one, 0.035 * reps);
  EXPECT_LT(below_one, 0.065 * reps);
}

// Twin pedigrees: two parents and two children, zygosity in trait column 3.
std::vector<pedbuilder::Pedigree> twin_peds(int nmz, int ndz, bool null_effect) {
  std::vector<pedbuilder::Pedigree> peds;
  for (int k = 0; k < nmz + ndz; ++k) {
    const double zyg = k < nmz ? 1.0 : 0.0;
    // Shared frailty for MZ only unless null.
    const double share = normal();
    auto age = [&](double s) {
      const double a = 60.0 + 10.0 * (null_effect ? normal() : 0.8 * s + 0.6 * normal());
      return a;
    };
    const double a1 = age(share), a2 = age(share);
    const double e1 = rngs::random() < 0.7 ? 2.0 : 1.0, e2 = rngs::random() < 0.7 ? 2.0 : 1.0;
    peds.push_back({"P" + std::to_string(k + 1),
                    {{"1", "", "", 1, {}, {basics::missing_real, basics::missing_real, basics::missing_real}},
                     {"2", "", "", 2, {}, {basics::missing_real, basics::missing_real, basics::missing_real}},
                     {"3", "1", "2", 1, {}, {a1, e1, zyg}},
                     {"4", "1", "2", 1, {}, {a2, e2, zyg}}}});
  }
  return peds;
}

TEST(Twinken, OnePairPerClassAndItsTable) {
  ped_class::Ped_data w;
  pedbuilder::Layout l;
  l.value_cols = 3;
  std::vector<pedbuilder::Pedigree> peds = {
      {"A", {{"1", "", "", 1}, {"2", "", "", 2}, {"3", "1", "2", 1, {}, {50, 2, 1}}, {"4", "1", "2", 1, {}, {60, 2, 1}}}},
      {"B", {{"1", "", "", 1}, {"2", "", "", 2}, {"3", "1", "2", 1, {}, {70, 2, 1}}, {"4", "1", "2", 1, {}, {75, 2, 1}}}}};
  pedbuilder::build(w, peds, l);
  twin_analysis::Twin_options z{3, 16, 0.0};
  twin_survival::Ken_options o{0, 20, 10};
  twin_survival::Ken_result r;
  const std::string out = kvtest::capture([&] { r = twin_survival::twinken("age", 1, "aff", 2, z, w, o, 0); });
  EXPECT_EQ(r.pairs[1], 2);
  EXPECT_EQ(r.obs[1].c, 1);
  EXPECT_NEAR(r.obs[1].tau, 1.0, 1e-12);
  EXPECT_FALSE(r.tested);  // no DZ pairs
  EXPECT_NE(out.find("MZ         2      1      0  1.0000 ( 0.0000)  2000.00  1.0000 ( 0.0000)  2000.00"),
            std::string::npos)
      << out;
}

// A DZ class whose every couple is discordant has an odds ratio of 0: there
// is no MZ:DZ ratio, so no permutation test, as with no DZ pairs at all.
TEST(Twinken, NoRatioToTestWithoutAPositiveDzOddsRatio) {
  ped_class::Ped_data w;
  pedbuilder::Layout l;
  l.value_cols = 3;
  auto fam = [](const char* name, double a1, double a2, double zyg) {
    return pedbuilder::Pedigree{name,
                                {{"1", "", "", 1},
                                 {"2", "", "", 2},
                                 {"3", "1", "2", 1, {}, {a1, 2, zyg}},
                                 {"4", "1", "2", 1, {}, {a2, 2, zyg}}}};
  };
  pedbuilder::build(w, {fam("M1", 50, 60, 1), fam("M2", 70, 75, 1), fam("D1", 50, 80, 0), fam("D2", 70, 75, 0)}, l);
  twin_analysis::Twin_options z{3, 16, 0.0};
  twin_survival::Ken_options o{50, 20, 10};
  twin_survival::Ken_result r;
  const std::string out = kvtest::capture([&] { r = twin_survival::twinken("age", 1, "aff", 2, z, w, o, 0); });
  EXPECT_EQ(r.obs[2].d, 1);
  EXPECT_NEAR(r.obs[2].taun, -1.0, 1e-12);
  EXPECT_FALSE(r.tested);
  EXPECT_EQ(out.find("MZ:DZ Ratio"), std::string::npos) << out;
}

// The pair cap is four times the active pedigrees when that exceeds 10,000;
// inactive pedigrees do not raise it.
TEST(Twinken, PairCapCountsTheActivePedigrees) {
  std::vector<pedbuilder::Pedigree> peds;
  for (int k = 1; k <= 3000; ++k) {
    pedbuilder::Pedigree p{"P" + std::to_string(k), {{"1", "", "", 1}, {"2", "", "", 2}}};
    for (int c = 3; c <= 7; ++c) p.members.push_back({std::to_string(c), "1", "2", 1, {}, {40.0 + c, 2, 0}});
    if (k > 2600) p.actset = 0;
    peds.push_back(p);
  }
  ped_class::Ped_data w;
  pedbuilder::Layout l;
  l.value_cols = 3;
  pedbuilder::build(w, peds, l);
  twin_analysis::Twin_options z{3, 0, -9999.0};
  twin_survival::Ken_options o{0, 20, 10};
  twin_survival::Ken_result r;
  const std::string out = kvtest::capture([&] { r = twin_survival::twinken("age", 1, "aff", 2, z, w, o, 0); });
  EXPECT_EQ(r.pairs[1] + r.pairs[2] + r.pairs[3], 10400);
  EXPECT_NE(out.find("NOTE:  Only analysing first 10400 pairs."), std::string::npos) << out.substr(0, 400);
}

// Seeded null simulation of the permutation P: MZ and DZ pairs alike.
TEST(Twinken, PermutationNullCalibration) {
  seed(7, 8, 9);
  const int reps = 300;
  int below = 0;
  twin_analysis::Twin_options z{3, 16, 0.0};
  twin_survival::Ken_options o{99, 1000, 10};
  pedbuilder::Layout l;
  l.value_cols = 3;
  for (int r = 0; r < reps; ++r) {
    ped_class::Ped_data w;
    pedbuilder::build(w, twin_peds(12, 12, true), l);
    twin_survival::Ken_result res;
    kvtest::capture([&] { res = twin_survival::twinken("age", 1, "aff", 2, z, w, o, 0); });
    if (res.tested) below += res.p < 0.05;
  }
  EXPECT_LE(below, 0.065 * reps);
  EXPECT_GT(below, 0.01 * reps);
}

TEST(Twinken, DetectsResemblance) {
  seed(3, 4, 5);
  twin_analysis::Twin_options z{3, 16, 0.0};
  twin_survival::Ken_options o{199, 20, 10};
  pedbuilder::Layout l;
  l.value_cols = 3;
  // MZ pairs share their frailty, DZ pairs do not.
  std::vector<pedbuilder::Pedigree> peds = twin_peds(80, 0, false);
  std::vector<pedbuilder::Pedigree> dz = twin_peds(0, 80, true);
  for (auto& p : dz) p.name = "D" + p.name;
  peds.insert(peds.end(), dz.begin(), dz.end());
  ped_class::Ped_data w;
  pedbuilder::build(w, peds, l);
  twin_survival::Ken_result res;
  kvtest::capture([&] { res = twin_survival::twinken("age", 1, "aff", 2, z, w, o, 0); });
  ASSERT_TRUE(res.tested);
  EXPECT_LT(res.p, 0.05);
  EXPECT_GT(res.obs[1].taun, res.obs[2].taun);
}

TEST(Davrisk, SinglesMethod) {
  double p = 0, se = 0;
  family_segregation::davrisk({1, 0, 0, 2, 1}, p, se);
  EXPECT_NEAR(p, 0.5, 1e-12);
  EXPECT_NEAR(se, std::sqrt(1.0 / 8.0), 1e-12);
  // Sibships of a single proband each: T = J1.
  family_segregation::davrisk({3, 3, 0, 3, 3}, p, se);
  EXPECT_EQ(p, 0.0);
  EXPECT_EQ(se, 0.0);
  // Two sibships of 4, one with 1 proband and one with 2 (R 3, T 8).
  family_segregation::davrisk({2, 1, 1, 8, 3}, p, se);
  EXPECT_NEAR(p, 2.0 / 7.0, 1e-12);
  EXPECT_NEAR(se, std::sqrt(5.0 * 2.0 / 343.0 + 2.0 * 25.0 / 2401.0), 1e-12);
}


// The recurrence-risk interval is the Wilson interval of the pairwise
// concordance C/(C + D), mapped by 2x/(1 + x).
TEST(Concest, IntervalAgainstR) {
  if (!rpeer::have_r()) GTEST_SKIP() << "Rscript not found";
  struct Case { std::int32_t c, d; };
  const std::vector<Case> cases = {{2, 2}, {7, 3}, {3, 20}, {40, 11}};
  std::string script;
  for (const Case& k : cases) {
    script += "ci <- prop.test(" + std::to_string(k.c) + ", " + std::to_string(k.c + k.d) +
              ", correct = FALSE)$conf.int; cat(ci[1], ci[2], sep = '\\n');\n";
  }
  const std::vector<double> r = rpeer::run(script);
  ASSERT_EQ(r.size(), 2 * cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto e = twin_analysis::concest(0, cases[i].d, cases[i].c);
    const double lo = r[2 * i], up = r[2 * i + 1];
    EXPECT_NEAR(e.lower, 2 * lo / (1 + lo), 1e-4) << i;
    EXPECT_NEAR(e.upper, 2 * up / (1 + up), 1e-4) << i;
  }
}

// The P-value printed on the line that starts with `hyp` (the last number
// of the line but for the significance flag).
double printed_p(const std::string& out, const std::string& hyp) {
  const std::size_t at = out.find("\n" + hyp);
  if (at == std::string::npos) return -1.0;
  const std::size_t end = out.find('\n', at + 1);
  const std::string line = out.substr(at + 1 + hyp.size(), end - at - 1 - hyp.size());
  char* next = nullptr;
  std::strtod(line.c_str(), &next);          // the statistic
  return std::strtod(next, nullptr);         // its P
}

// Twin and sibling pairs in nuclear families: `kind` 2 MZ, 1 DZ, missing
// for ordinary siblings (an affection zygosity trait read as it stands),
// sexes at random within same-sex MZ pairs, any sexes otherwise.  Column 1
// an affection status, column 2 a quantitative value, both with the same
// resemblance in every class.
std::vector<pedbuilder::Pedigree> null_pairs(int npairs) {
  std::vector<pedbuilder::Pedigree> peds;
  for (int k = 0; k < 3 * npairs; ++k) {
    const double kind = k < npairs ? 2.0 : k < 2 * npairs ? 1.0 : basics::missing_real;
    const std::int32_t s1 = rngs::random() < 0.5 ? 1 : 2;
    const std::int32_t s2 = kind == 2.0 ? s1 : (rngs::random() < 0.5 ? 1 : 2);
    const double shared = normal();
    auto q = [&] { return std::sqrt(0.4) * shared + std::sqrt(0.6) * normal(); };
    const double q1 = q(), q2 = q();
    const double a1 = q1 > 0.5 ? 2.0 : 1.0, a2 = q2 > 0.5 ? 2.0 : 1.0;
    peds.push_back({"P" + std::to_string(k + 1),
                    {{"1", "", "", 1},
                     {"2", "", "", 2},
                     {"3", "1", "2", s1, {}, {a1, q1, kind}},
                     {"4", "1", "2", s2, {}, {a2, q2, kind}}}});
  }
  return peds;
}

// Seeded null simulation through the whole analysis: every class of pairs
// alike, so each printed test rejects at its level.
TEST(Twincon, TwincorNullCalibrationOfThePrintedTests) {
  seed(4242, 5353, 6464);
  const int reps = 600;
  const std::vector<std::string> lrts = {"Pc(MZF) = Pc(MZM)", "Pc(DZF) = Pc(DZM)", "Pc(DZ) = Pc(Sib) ",
                                         "Pc(MZ) = Pc(DZ)  "};
  const std::vector<std::string> zs = {"r(MZF) = r(MZM)", "r(DZF) = r(DZM)", "r(DZ) = r(Sib) ", "r(MZ) = r(DZ)  "};
  int lrt_below = 0, z_below = 0, lrt_seen = 0, z_seen = 0;
  pedbuilder::Layout l;
  l.value_cols = 3;
  const twin_analysis::Twin_options z{3, 0, -9999.0};
  for (int r = 0; r < reps; ++r) {
    ped_class::Ped_data w;
    pedbuilder::build(w, null_pairs(150), l);
    const std::string con = kvtest::capture([&] { twin_analysis::twincon("aff", 1, z, w, 0); });
    const std::string cor = kvtest::capture([&] { twin_analysis::twincor("q", 2, z, w, 0); });
    for (const std::string& h : lrts) {
      const double p = printed_p(con, h);
      ASSERT_GE(p, 0.0) << h << "\n" << con;
      ++lrt_seen;
      lrt_below += p < 0.05;
    }
    for (const std::string& h : zs) {
      const double p = printed_p(cor, h);
      ASSERT_GE(p, 0.0) << h << "\n" << cor;
      ++z_seen;
      z_below += p < 0.05;
    }
  }
  EXPECT_GT(lrt_below, 0.035 * lrt_seen);
  EXPECT_LT(lrt_below, 0.065 * lrt_seen);
  EXPECT_GT(z_below, 0.035 * z_seen);
  EXPECT_LT(z_below, 0.065 * z_seen);
}

}  // namespace

namespace {

// The counts of the table row of father `fa` and mother `mo`.
std::vector<int> table_row(const std::string& out, const std::string& fa, const std::string& mo) {
  const std::string lead = "\n" + fa + " " + mo;
  const std::size_t at = out.find(lead);
  std::vector<int> v;
  if (at == std::string::npos) return v;
  const std::size_t end = out.find('\n', at + 1);
  const std::string rest = out.substr(at + lead.size(), end - at - lead.size());
  const char* p = rest.c_str();
  char* next = nullptr;
  for (long x = std::strtol(p, &next, 10); next != p; x = std::strtol(p, &next, 10)) {
    v.push_back(static_cast<int>(x));
    p = next;
  }
  return v;
}

// Trios at a two-allele marker: three heterozygotes are phased by a fair
// coin, a 2/2 child of 1/1 and 1/2 is the one inconsistency, and a trio
// with an untyped father is left out.
TEST(Marseg, RandomPhaseAndInconsistencies) {
  using pedbuilder::X;
  const std::vector<pedbuilder::Pedigree> peds = {
      {"A", {{"1", "", "", 1, {{1, 2}}}, {"2", "", "", 2, {{1, 2}}}, {"3", "1", "2", 1, {{1, 2}}}}},
      {"B", {{"1", "", "", 1, {{1, 1}}}, {"2", "", "", 2, {{1, 2}}}, {"3", "1", "2", 1, {{2, 2}}}}},
      {"C", {{"1", "", "", 1, {{X, X}}}, {"2", "", "", 2, {{1, 2}}}, {"3", "1", "2", 1, {{2, 2}}}}}};
  ped_class::Ped_data w;
  pedbuilder::build(w, peds, pedbuilder::Layout{});
  alleles_class::Allele_data a;
  freq(1, locus_types::marker, 0, w, a);
  ASSERT_EQ(a.nall, 2);
  seed(17, 29, 31);
  int mother_gave_1 = 0;
  const int runs = 400;
  for (int r = 0; r < runs; ++r) {
    std::int32_t bad = 0;
    const std::string out =
        kvtest::capture([&] { bad = family_segregation::marseg(1, "m", 1, w, a, 0); });
    ASSERT_EQ(bad, 1);
    // Columns: mother's allele 1 or 2, then father's: 1/1 1/2 2/1 2/2.
    const std::vector<int> het = table_row(out, "  1/2  ", "  1/2  ");
    ASSERT_EQ(het.size(), 4u) << out;
    ASSERT_EQ(het[0] + het[3], 0);
    ASSERT_EQ(het[1] + het[2], 1);
    mother_gave_1 += het[1];
    EXPECT_EQ(table_row(out, "  1/1  ", "  1/2  "), (std::vector<int>{0, 0, 0, 0}));
  }
  EXPECT_GT(mother_gave_1, 0.4 * runs);
  EXPECT_LT(mother_gave_1, 0.6 * runs);
  EXPECT_EQ(w.untyped[7], 1);  // C's father
}

// Trios at an X-linked marker, males hemizygous and written homozygous: a
// daughter carries her father's allele and one of her mother's, a son one
// of his mother's only (written m/m).  A daughter without her father's
// allele and a male typed heterozygous are inconsistent.
TEST(Marseg, XLinkedTriosTakeTheFathersAlleleToDaughtersOnly) {
  const std::vector<pedbuilder::Pedigree> peds = {
      // Son 2/2 of father 1 and mother 1/2: his mother's 2.
      {"S", {{"1", "", "", 1, {{1, 1}}}, {"2", "", "", 2, {{1, 2}}}, {"3", "1", "2", 1, {{2, 2}}}}},
      // Daughter 1/2 of father 2 and mother 1/2: 1 from her mother.
      {"D", {{"1", "", "", 1, {{2, 2}}}, {"2", "", "", 2, {{1, 2}}}, {"3", "1", "2", 2, {{1, 2}}}}},
      // Daughter 2/2 of father 2 and mother 2/2.
      {"E", {{"1", "", "", 1, {{2, 2}}}, {"2", "", "", 2, {{2, 2}}}, {"3", "1", "2", 2, {{2, 2}}}}},
      // Daughter 2/2 of father 1: inconsistent.
      {"F", {{"1", "", "", 1, {{1, 1}}}, {"2", "", "", 2, {{2, 2}}}, {"3", "1", "2", 2, {{2, 2}}}}},
      // A son typed 1/2: inconsistent.
      {"G", {{"1", "", "", 1, {{1, 1}}}, {"2", "", "", 2, {{1, 2}}}, {"3", "1", "2", 1, {{1, 2}}}}},
      // A father typed 1/2: inconsistent.
      {"H", {{"1", "", "", 1, {{1, 2}}}, {"2", "", "", 2, {{1, 1}}}, {"3", "1", "2", 2, {{1, 1}}}}}};
  ped_class::Ped_data w;
  pedbuilder::build(w, peds, pedbuilder::Layout{});
  alleles_class::Allele_data a;
  freq(1, locus_types::xmarker, 0, w, a);
  ASSERT_EQ(a.xlinked, 1);
  ASSERT_EQ(a.nall, 2);
  std::int32_t bad = 0;
  const std::string out = kvtest::capture([&] { bad = family_segregation::marseg(1, "xm", 1, w, a, 2); });
  EXPECT_EQ(bad, 3) << out;
  // Columns: mother's allele, then father's: 1/1 1/2 2/1 2/2.
  EXPECT_EQ(table_row(out, "  1/1  ", "  1/2  "), (std::vector<int>{0, 0, 0, 1})) << out;
  EXPECT_EQ(table_row(out, "  2/2  ", "  1/2  "), (std::vector<int>{0, 1, 0, 0})) << out;
  EXPECT_EQ(table_row(out, "  2/2  ", "  2/2  "), (std::vector<int>{0, 0, 0, 1})) << out;
  EXPECT_EQ(table_row(out, "  1/2  ", "  1/1  "), (std::vector<int>{0, 0, 0, 0})) << out;
  EXPECT_EQ(table_row(out, "  1/1  ", "  2/2  "), (std::vector<int>{0, 0, 0, 0})) << out;
  // The listing writes a son's genotype as his mother's allele twice and
  // flags the three inconsistent trios.
  EXPECT_NE(out.find("\nS         3             2/2      1/1      1/2      \n"), std::string::npos) << out;
  for (const char* p : {"F", "G", "H"})
    EXPECT_NE(out.find(std::string("\n") + p + "         3 "), std::string::npos) << out;
  std::size_t errs = 0;
  for (auto at = out.find("ERR"); at != std::string::npos; at = out.find("ERR", at + 1)) ++errs;
  EXPECT_EQ(errs, 3u) << out;
  EXPECT_NE(out.find("\nNOTE:  Encountered 3 Mendelian inconsistencies.\n"), std::string::npos) << out;
}

}  // namespace
