// The stratified association test: scores and informations of small tables
// worked out by hand, the pooling over strata, the whole test on small
// datasets, agreement with R's meta-analysis package, and the share of
// small P-values on data where the strata differ but nothing is
// associated within them.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"
#include "common/r_peer.hpp"
#include "common/null_table.hpp"

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "association/stratified.hpp"
#include "dataset/allele_frequencies.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/pending_snps.hpp"
#include "foundations/basics.hpp"
#include "foundations/outstream.hpp"
#include "numerics/statfuns.hpp"

namespace {

using kvtest::capture;
using pedfix::Family;
using pedfix::Genotype;
using pedfix::male;
using pedfix::Member;
using pedfix::X;
using stratified::Pooled;
using stratified::Stratum;

constexpr double M = basics::missing_real;

Stratum scored(std::vector<std::int32_t> controls, std::vector<std::int32_t> cases) {
  Stratum s;
  stratified::score(controls, cases, static_cast<std::int32_t>(controls.size()) - 1, s);
  return s;
}

Stratum given(double theta, double v) {
  Stratum s;
  s.theta = theta;
  s.v = v;
  s.z = theta * v;
  return s;
}

struct Score_case {
  const char* what;
  std::vector<std::int32_t> controls, cases;  // slot 0 unused
  double z, v;
};

TEST(StratifiedScore, HandWorkedTables) {
  // Controls {2, 1, 0}, cases {0, 1, 2} over three levels (N 6, 3 cases):
  //   level 1: c 2, d 0, R 0, A 3, C 0, B 1: num -6, X 2*3 = 6
  //   level 2: c 1, d 1, R 0, A 2, C 2, B 0: num -2, X 1*2 + 4*1*1 = 6
  //   level 3: c 0, d 2: nothing
  //   Z = -8/7, V = 12/(7*8) + Z^2/8.
  // Two levels, two of each status at each (N 8, 4 cases):
  //   level 1: c 2, d 2, R 0, A 2, C 0, B 2: num -4, X 2*2 + 4*2*2 = 20
  //   level 2: c 2, d 2, R 2, A 0, C 2, B 0: num 4, X 4 + 16 = 20
  //   Z = 0, V = 40/90.
  // One control below one case: level 1 c 1 (A 1), level 2 d 1 (C 1):
  //   num -1, X 1*1 + 0 = 1 at level 1 and 0 at level 2;
  //   Z = -1/3, V = 1/12 + (1/9)/4.
  const std::vector<Score_case> cases = {
      {"three levels", {0, 2, 1, 0}, {0, 0, 1, 2}, -8.0 / 7.0, 12.0 / 56.0 + (64.0 / 49.0) / 8.0},
      {"balanced", {0, 2, 2}, {0, 2, 2}, 0.0, 40.0 / 90.0},
      {"one pair", {0, 1, 0}, {0, 0, 1}, -1.0 / 3.0, 1.0 / 12.0 + (1.0 / 9.0) / 4.0},
      {"cases only", {0, 0, 0, 0}, {0, 1, 2, 3}, 0.0, 0.0},
      {"controls only", {0, 4, 1}, {0, 0, 0}, 0.0, 0.0},
      {"one level", {0, 0, 3, 0}, {0, 0, 2, 0}, 0.0, 0.0},
  };
  for (const Score_case& c : cases) {
    const Stratum s = scored(c.controls, c.cases);
    EXPECT_NEAR(s.z, c.z, 1e-12) << c.what;
    EXPECT_NEAR(s.v, c.v, 1e-12) << c.what;
    EXPECT_NEAR(s.theta, c.v > 0.0 ? c.z / c.v : 0.0, 1e-12) << c.what;
  }
  // Cases at the higher levels give a negative log odds ratio; the mirror
  // table the same size with the other sign.
  const Stratum a = scored({0, 2, 1, 0}, {0, 0, 1, 2}), b = scored({0, 0, 1, 2}, {0, 2, 1, 0});
  EXPECT_LT(a.theta, 0.0);
  EXPECT_NEAR(b.theta, -a.theta, 1e-12);
  EXPECT_EQ(a.n, 6);
  EXPECT_EQ(a.ncase, 3);
  EXPECT_EQ(a.nctrl, 3);
}

TEST(StratifiedPool, ThreeStrataByHand) {
  // theta 1, -1, 0.5 with V 2, 1, 4: sum Z 3, sum V 7, sum V^2 21;
  // theta_FE 3/7, FE chi-square 9/7; h = 32/49, 100/49, 1/49, Q = 133/49;
  // tau^2 = (Q - 2)/(7 - 3) = 5/28; weights 28/19, 28/33, 7/3.
  std::vector<Stratum> s = {Stratum{}, given(1.0, 2.0), given(-1.0, 1.0), given(0.5, 4.0)};
  const Pooled p = stratified::pool(s);
  EXPECT_EQ(p.strata, 3);
  EXPECT_EQ(p.informative, 3);
  EXPECT_EQ(p.df_het, 2);
  EXPECT_NEAR(p.theta_fe, 3.0 / 7.0, 1e-12);
  EXPECT_NEAR(p.chi_fe, 9.0 / 7.0, 1e-12);
  EXPECT_NEAR(s[1].het, 32.0 / 49.0, 1e-12);
  EXPECT_NEAR(s[2].het, 100.0 / 49.0, 1e-12);
  EXPECT_NEAR(s[3].het, 1.0 / 49.0, 1e-12);
  EXPECT_NEAR(p.q, 133.0 / 49.0, 1e-12);
  EXPECT_NEAR(p.tau2, 5.0 / 28.0, 1e-12);
  const double sw = 28.0 / 19.0 + 28.0 / 33.0 + 7.0 / 3.0;
  const double swt = 28.0 / 19.0 - 28.0 / 33.0 + 7.0 / 6.0;
  EXPECT_NEAR(p.chi_re, swt * swt / sw, 1e-12);
  EXPECT_NEAR(p.theta_re, swt / sw, 1e-12);
  EXPECT_NEAR(p.var_re, 1.0 / sw, 1e-12);
  EXPECT_NEAR(p.p_fe, statfuns::chip(9.0 / 7.0, 1), 1e-15);
  EXPECT_NEAR(p.p_re, statfuns::chip(swt * swt / sw, 1), 1e-15);
  EXPECT_NEAR(p.p_het, std::exp(-0.5 * 133.0 / 49.0), 1e-12);
}

TEST(StratifiedPool, EdgeCases) {
  {
    // One stratum: no heterogeneity on 0 df, FE and RE the same.
    std::vector<Stratum> s = {Stratum{}, given(0.7, 3.0)};
    const Pooled p = stratified::pool(s);
    EXPECT_NEAR(p.q, 0.0, 1e-12);
    EXPECT_EQ(p.df_het, 0);
    EXPECT_EQ(p.p_het, 1.0);
    EXPECT_EQ(p.tau2, 0.0);
    EXPECT_NEAR(p.chi_re, p.chi_fe, 1e-12);
    EXPECT_NEAR(p.theta_re, p.theta_fe, 1e-12);
    EXPECT_NEAR(p.chi_fe, 0.49 * 3.0, 1e-12);
    EXPECT_EQ(p.p_re, p.p_fe);
  }
  {
    // Identical tables in every stratum.
    const Stratum t = scored({0, 2, 1, 0}, {0, 0, 1, 2});
    std::vector<Stratum> s = {Stratum{}, t, t, t};
    const Pooled p = stratified::pool(s);
    EXPECT_NEAR(p.q, 0.0, 1e-12);
    EXPECT_EQ(p.tau2, 0.0);
    EXPECT_NEAR(p.theta_re, p.theta_fe, 1e-12);
    EXPECT_NEAR(p.theta_fe, t.theta, 1e-12);
    EXPECT_NEAR(p.chi_fe, 3.0 * t.z * t.z / t.v, 1e-12);
    EXPECT_NEAR(p.var_re, 1.0 / (3.0 * t.v), 1e-12);
  }
  {
    // An uninformative stratum adds nothing and is not counted in K; it is
    // one of the E strata of the random-effects variance.
    std::vector<Stratum> s = {Stratum{}, given(1.0, 2.0), given(0.0, 0.0), given(-1.0, 1.0)};
    const Pooled p = stratified::pool(s);
    EXPECT_EQ(p.strata, 3);
    EXPECT_EQ(p.informative, 2);
    EXPECT_EQ(p.df_het, 1);
    EXPECT_EQ(s[2].het, 0.0);
    // sum Z 1, sum V 3; Q = (2/3)^2 2 + (4/3)^2 = 8/3; tau^2 = (8/3 - 2)/(3 - 5/3).
    EXPECT_NEAR(p.q, 8.0 / 3.0, 1e-12);
    EXPECT_NEAR(p.tau2, (8.0 / 3.0 - 2.0) / (3.0 - 5.0 / 3.0), 1e-12);
  }
  {
    // Nothing informative: every statistic 0, every P-value 1.
    std::vector<Stratum> s = {Stratum{}, given(0.0, 0.0), given(0.0, 0.0)};
    const Pooled p = stratified::pool(s);
    EXPECT_EQ(p.chi_fe, 0.0);
    EXPECT_EQ(p.chi_re, 0.0);
    EXPECT_EQ(p.q, 0.0);
    EXPECT_EQ(p.p_fe, 1.0);
    EXPECT_EQ(p.p_re, 1.0);
    EXPECT_EQ(p.p_het, 1.0);
  }
}

// ---- the whole test on datasets ------------------------------------------

// One unrelated member: marker genotypes, then the values of trait 1
// (affection), 2 (stratum) and 3 (a variable exposure).
Family person(std::vector<Genotype> g, double aff, double stratum, double exposure = M) {
  return Family(1, {Member(0, 0, male, std::move(g), {aff, stratum, exposure})});
}

stratified::Whitehead_options marker_options(std::int32_t mode) {
  stratified::Whitehead_options o;
  o.traitcol = 1;
  o.name = "m1                  ";
  o.exposure_col = 1;
  o.exposure_type = locus_types::marker;
  o.stratum_name = "pop";
  o.stratum_col = 2;
  o.stratum_type = locus_types::quantitative;
  o.mode = mode;
  return o;
}

// The three-level table of the hand-worked score in stratum s: controls
// 2 x 1/1, 1 x 1/2; cases 1 x 1/2, 2 x 2/2.
void add_table(std::vector<Family>& f, double s) {
  for (const auto& [g, aff] : std::vector<std::pair<Genotype, double>>{
           {{1, 1}, 1}, {{1, 1}, 1}, {{1, 2}, 1}, {{1, 2}, 2}, {{2, 2}, 2}, {{2, 2}, 2}})
    f.push_back(person({g}, aff, s));
}

struct Outcome {
  std::string out;
  double p = -1.0;
};

Outcome run(ped_class::Ped_data& ped, const stratified::Whitehead_options& o, std::int32_t plevel) {
  alleles_class::Allele_data a;
  freq(1, locus_types::marker, 0, ped, a);
  stratified::Whitehead_work w;
  Outcome r;
  r.out = capture([&] { stratified::whitehead(o, a, ped, w, r.p, plevel); });
  return r;
}

TEST(Whitehead, IdenticalStrataSummaryLine) {
  std::vector<Family> f;
  add_table(f, 1.0);
  add_table(f, 2.0);
  // Left out: a missing status, a missing stratum, an untyped member.
  f.push_back(person({{1, 1}}, M, 1.0));
  f.push_back(person({{1, 1}}, 2, M));
  f.push_back(person({{X, X}}, 2, 1.0));
  auto ped = pedfix::build(f, 1, 3);
  // Z = -8/7, V = 12/56 + 8/49 in each stratum: FE chi-square 2 Z^2/V.
  const double z = -8.0 / 7.0, v = 12.0 / 56.0 + 8.0 / 49.0;
  const double chi = 2.0 * z * z / v;
  const Outcome s = run(ped, marker_options(1), 0);
  EXPECT_NEAR(s.p, statfuns::chip(chi, 1), 1e-12);
  EXPECT_EQ(s.out, "m1                       12      2        6.9 0.0085 WhiX2 *  \n");
  for (std::int32_t i = 1; i <= 12; ++i) EXPECT_EQ(ped.untyped[static_cast<std::size_t>(i)], 0) << i;
  for (std::int32_t i = 13; i <= 15; ++i) EXPECT_EQ(ped.untyped[static_cast<std::size_t>(i)], 1) << i;
  // The interaction form stores P_het: no heterogeneity, 1.
  const Outcome h = run(ped, marker_options(2), 0);
  EXPECT_NEAR(h.p, 1.0, 1e-12);
  EXPECT_EQ(h.out, "m1                       12      2        0.0 1.0000 HetX2 .  \n");
}

TEST(Whitehead, DetailedReport) {
  std::vector<Family> f;
  add_table(f, 1.0);
  add_table(f, 2.0);
  auto ped = pedfix::build(f, 1, 3);
  const Outcome s = run(ped, marker_options(1), 1);
  // ASE = 1/sqrt(V) = 1.627; theta = Z/V = -3.027; first allele among
  // cases 1/6 (0.1667), among controls 5/6; OR exp(-3.027) with limits
  // exp(-3.027 -+ 1.96/sqrt(2 V)).
  const double z = -8.0 / 7.0, v = 12.0 / 56.0 + 8.0 / 49.0, th = z / v;
  const double hw = 1.96 / std::sqrt(2.0 * v);
  char limits[80];
  std::snprintf(limits, sizeof limits, "(%.2f -- %.2f)", std::exp(th - hw), std::exp(th + hw));
  EXPECT_EQ(s.out,
            "\n"
            "Results for: m1 (nlevels=3)\n"
            "\n"
            "Stratum       N    theta    ASE     Het   Case  Control\n"
            "---------  ------ ------- ------- -------\n"
            "     1          6   -3.03    1.63    0.00 0.1667 0.8333\n"
            "     2          6   -3.03    1.63    0.00 0.1667 0.8333\n"
            "\n"
            "       Number of observations =     12\n"
            "             Number of strata =      2\n"
            "       Homogeneity chi-square =   0.00\n"
            "           Degrees of freedom =      1\n"
            "           Asymptotic P-value =1.0000\n"
            "\n"
            "    FE model Assoc chi-square =   6.92\n"
            "      Random effects Variance =   0.00\n"
            "    RE model Assoc chi-square =   6.92\n"
            "           Degrees of freedom =      1\n"
            "        FE Asymptotic P-value =0.0085\n"
            "        RE Asymptotic P-value =0.0085\n"
            "         RE Pooled Odds Ratio =    0.05 " +
                std::string(limits) + "\n");
}

TEST(Whitehead, MarkersWithoutATest) {
  {
    // Three alleles: nothing printed, P 1.
    std::vector<Family> f;
    add_table(f, 1.0);
    f.push_back(person({{1, 3}}, 2, 1.0));
    auto ped = pedfix::build(f, 1, 3);
    const Outcome s = run(ped, marker_options(1), 0);
    EXPECT_EQ(s.p, 1.0);
    EXPECT_EQ(s.out, "");
  }
  {
    // Nobody usable: the line of no test, with a blank flag.
    std::vector<Family> f = {person({{1, 1}}, M, 1.0), person({{1, 2}}, 2, M)};
    auto ped = pedfix::build(f, 1, 3);
    const Outcome s = run(ped, marker_options(1), 0);
    EXPECT_EQ(s.p, 1.0);
    EXPECT_EQ(s.out, "m1                        0      0        0.0 1.0000 WhiX2    \n");
    const Outcome d = run(ped, marker_options(1), 1);
    EXPECT_EQ(d.out, "\nResults for: m1 (nlevels=3)\n\nNo useful observations.\n");
  }
}

TEST(Whitehead, VariableExposureLevelsFromTheLargestValue) {
  // One stratum; cases have the value 10 three times out of four, controls
  // once: the larger value is level 1, so theta is positive.
  std::vector<Family> f;
  for (const auto& [x, aff] : std::vector<std::pair<double, double>>{
           {10, 2}, {10, 2}, {10, 2}, {5, 2}, {10, 1}, {5, 1}, {5, 1}, {5, 1}})
    f.push_back(person({{X, X}}, aff, 7.0, x));
  f.push_back(person({{X, X}}, 2, 7.0, M));  // exposure missing: left out
  auto ped = pedfix::build(f, 1, 3);
  stratified::Whitehead_options o = marker_options(1);
  o.name = "x";
  o.exposure_col = 3;
  o.exposure_type = locus_types::quantitative;
  // Level 1 (10): c 1, d 3, A 1; level 2 (5): c 3, d 1, R 3.
  //   num = 1 (0 - 1) + 3 (3 - 0) = 8; X = 1*1 + 4*1*3 + 0 + 2*3*0*3 (level 1)
  //   + 3*3 + 4*3*1 + 0 + 2*1*1*0 (level 2) = 13 + 21 = 34.
  //   Z = 8/9, V = 34/90 + (64/81)/10.
  const double z = 8.0 / 9.0, v = 34.0 / 90.0 + 64.0 / 810.0;
  alleles_class::Allele_data a;
  stratified::Whitehead_work w;
  double p = -1.0;
  const std::string out = capture([&] { stratified::whitehead(o, a, ped, w, p, 1); });
  EXPECT_NEAR(p, statfuns::chip(z * z / v, 1), 1e-12);
  EXPECT_NE(out.find("Results for: x (nlevels=2)"), std::string::npos) << out;
  char row[80];
  std::snprintf(row, sizeof row, "     7          8 %7.2f %7.2f    0.00\n", z / v, 1.0 / std::sqrt(v));
  EXPECT_NE(out.find(row), std::string::npos) << out;
  EXPECT_NE(out.find("Stratum       N    theta    ASE     Het\n"), std::string::npos) << out;
  EXPECT_EQ(ped.untyped[9], 1);
  // A single value: no test.
  std::vector<Family> g = {person({{X, X}}, 2, 1.0, 3.0), person({{X, X}}, 1, 1.0, 3.0)};
  auto one = pedfix::build(g, 1, 3);
  const std::string single = capture([&] { stratified::whitehead(o, a, one, w, p, 0); });
  EXPECT_EQ(p, 1.0);
  EXPECT_EQ(single, "x                         2      1        0.0 1.0000 WhiX2    \n");
}

TEST(Whitehead, DichotomisedTraitAndOtherCodes) {
  // A quantitative trait dichotomised by "> 1.5": 2.0 a case, 1.0 a control;
  // without an operator a value other than 1 or 2 counts as missing.
  std::vector<Family> f;
  for (const auto& [g, t] : std::vector<std::pair<Genotype, double>>{
           {{1, 1}, 0.2}, {{1, 1}, 0.9}, {{1, 2}, 1.0}, {{1, 2}, 3.0}, {{2, 2}, 2.5}, {{2, 2}, 7.0}})
    f.push_back(person({g}, t, 1.0));
  auto ped = pedfix::build(f, 1, 3);
  stratified::Whitehead_options o = marker_options(1);
  o.code = 16;
  o.threshold = 1.5;
  const Outcome s = run(ped, o, 0);
  const double z = -8.0 / 7.0, v = 12.0 / 56.0 + 8.0 / 49.0;
  EXPECT_NEAR(s.p, statfuns::chip(z * z / v, 1), 1e-12);
  const Outcome raw = run(ped, marker_options(1), 0);
  // Only the values 1.0 and 2.5 (-> 2) are statuses: one control 1/2, one case 2/2.
  EXPECT_NE(raw.out.find("m1                        2      1"), std::string::npos) << raw.out;
}

// ---- R's meta-analysis package --------------------------------------------

TEST(WhiteheadPeer, PoolingAgreesWithMetafor) {
  if (!rpeer::have_r("metafor")) GTEST_SKIP() << "R or its package metafor is missing: the comparison is skipped";
  std::mt19937 gen(20261228u);
  std::uniform_int_distribution<int> cell(1, 30);
  // Sets of 2, 4 and 6 strata, every one informative, fitted in one R run.
  std::vector<Pooled> pooled;
  std::string script =
      "suppressMessages(library(metafor))\n"
      "fit <- function(yi, vi) {\n"
      "  f <- rma(yi = yi, vi = vi, method = 'FE'); r <- rma(yi = yi, vi = vi, method = 'DL')\n"
      "  cat(sprintf('%.15g', c(f$b, f$QE, f$zval^2, r$tau2, r$b, r$zval^2)), sep = '\\n')\n"
      "}\n";
  for (int strata : {2, 4, 6}) {
    std::vector<Stratum> s(1);
    std::ostringstream yi, vi;
    yi.precision(17);
    vi.precision(17);
    for (int k = 0; k < strata; ++k) {
      std::vector<std::int32_t> c = {0, cell(gen), cell(gen), cell(gen)};
      std::vector<std::int32_t> d = {0, cell(gen), cell(gen), cell(gen)};
      s.push_back(scored(c, d));
      yi << (k ? "," : "") << s.back().theta;
      vi << (k ? "," : "") << 1.0 / s.back().v;
    }
    pooled.push_back(stratified::pool(s));
    script += "fit(c(" + yi.str() + "), c(" + vi.str() + "))\n";
  }
  const auto r = rpeer::run(script);
  ASSERT_EQ(r.size(), 18u) << "R printed no fits";
  for (std::size_t k = 0; k < pooled.size(); ++k) {
    const Pooled& p = pooled[k];
    const double* f = &r[6 * k];
    EXPECT_NEAR(p.theta_fe, f[0], 1e-9 * (1 + std::fabs(f[0]))) << k;
    EXPECT_NEAR(p.q, f[1], 1e-9 * (1 + f[1])) << k;
    EXPECT_NEAR(p.chi_fe, f[2], 1e-9 * (1 + f[2])) << k;
    EXPECT_NEAR(p.tau2, f[3], 1e-9 * (1 + f[3])) << k;
    EXPECT_NEAR(p.theta_re, f[4], 1e-9 * (1 + std::fabs(f[4]))) << k;
    EXPECT_NEAR(p.chi_re, f[5], 1e-9 * (1 + f[5])) << k;
  }
  // At least one set is heterogeneous enough for the two models to differ.
  bool differ = false;
  for (const Pooled& p : pooled) differ = differ || p.tau2 > 0.0;
  EXPECT_TRUE(differ);
}

// ---- null calibration -------------------------------------------------------

// Unrelated people in 2 to 4 strata whose case shares and allele
// frequencies differ; within a stratum status and genotype are independent.
// One P-value per marker (mode 1 P_FE, 2 P_het, 3 P_RE).
std::vector<double> null_pvalues(std::int32_t nmark, std::uint32_t seed, int mode) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const int nstrata = 2 + static_cast<int>(gen() % 3);
  const int n = 500;
  std::vector<std::vector<double>> freqs(static_cast<std::size_t>(nmark));
  for (auto& q : freqs)
    for (int s = 0; s < nstrata; ++s) q.push_back(0.15 + 0.5 * u(gen));
  std::vector<Family> f;
  for (int i = 0; i < n; ++i) {
    const int s = i % nstrata;
    const double aff = u(gen) < 0.3 + 0.4 * s / std::max(nstrata - 1, 1) ? 2.0 : 1.0;
    std::vector<Genotype> g;
    for (std::int32_t m = 0; m < nmark; ++m) {
      const double q = freqs[static_cast<std::size_t>(m)][static_cast<std::size_t>(s)];
      std::int32_t a = u(gen) < q ? 1 : 2, b = u(gen) < q ? 1 : 2;
      if (a > b) std::swap(a, b);
      g.push_back({a, b});
    }
    f.push_back(Family(1, {Member(0, 0, male, g, {aff, 1.0 + s})}));
  }
  auto ped = pedfix::build(f, nmark, 2);
  std::vector<double> p;
  alleles_class::Allele_data a;
  stratified::Whitehead_work w;
  for (std::int32_t m = 1; m <= nmark; ++m) {
    stratified::Whitehead_options o = marker_options(mode == 2 ? 2 : 1);
    o.exposure_col = 2 * m - 1;
    freq(o.exposure_col, locus_types::marker, 0, ped, a);
    double pv = 1.0;
    if (mode == 3) {
      // P_RE from the pooled record of the same counts.
      const std::string out = capture([&] { stratified::whitehead(o, a, ped, w, pv, -2); });
      Pooled pooled = stratified::pool(w.room.strata);
      pv = pooled.p_re;
    } else {
      (void)capture([&] { stratified::whitehead(o, a, ped, w, pv, -2); });
    }
    p.push_back(pv);
  }
  return p;
}

std::vector<double> null_rows(int mode) {
  std::vector<double> all;
  for (std::uint32_t seed : {11u, 12u, 13u, 14u}) {
    const auto p = null_pvalues(500, seed + 100u * static_cast<std::uint32_t>(mode), mode);
    all.insert(all.end(), p.begin(), p.end());
  }
  return all;
}

const nulltable::Row str_fe{"str P_FE", "unrelated, 2-4 strata", 0.035, 0.065, [] { return null_rows(1); }};
// The random-effects P equals the fixed-effect one unless tau^2 > 0, and
// its variance adds tau^2: it is conservative on homogeneous strata.
const nulltable::Row str_re{"str P_RE", "unrelated, 2-4 strata", 0.0, 0.065, [] { return null_rows(3); }};
const nulltable::Row int_het{"int P_het", "unrelated, 2-4 strata", 0.035, 0.065, [] { return null_rows(2); }};

// An X-linked exposure: every other member a man carrying one allele,
// stored as a homozygote, so that he stands in the class of two copies of
// it (his level is 1 or 3, a woman's 1, 2 or 3).  The test compares the
// cases' levels with the controls' within a stratum, with the variance of
// the counts at each level, so a man's class is one observation whatever
// its place; status at random in two strata.
std::vector<double> null_x_pvalues(std::int32_t nmark, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const int n = 400;
  std::vector<double> freqs(static_cast<std::size_t>(nmark));
  for (double& q : freqs) q = 0.1 + 0.4 * u(gen);
  std::vector<Family> f;
  for (int i = 0; i < n; ++i) {
    const bool man = i % 2 == 0;
    std::vector<Genotype> g;
    for (std::int32_t m = 0; m < nmark; ++m) {
      const double q = freqs[static_cast<std::size_t>(m)];
      std::int32_t a = u(gen) < q ? 1 : 2, b = man ? a : u(gen) < q ? 1 : 2;
      if (a > b) std::swap(a, b);
      g.push_back({a, b});
    }
    f.push_back(Family(1, {Member(0, 0, man ? male : pedfix::female, g, {u(gen) < 0.4 ? 2.0 : 1.0, 1.0 + (i / 2) % 2})}));
  }
  auto ped = pedfix::build(f, nmark, 2);
  std::vector<double> p;
  alleles_class::Allele_data a;
  stratified::Whitehead_work w;
  for (std::int32_t m = 1; m <= nmark; ++m) {
    stratified::Whitehead_options o = marker_options(1);
    o.exposure_col = 2 * m - 1;
    o.exposure_type = locus_types::xmarker;
    freq(o.exposure_col, locus_types::xmarker, 0, ped, a);
    double pv = 1.0;
    (void)capture([&] { stratified::whitehead(o, a, ped, w, pv, -2); });
    p.push_back(pv);
  }
  return p;
}

const nulltable::Row str_x{"str P_FE X-linked", "unrelated, half male", 0.035, 0.065,
                           [] { return null_x_pvalues(2000, 23); }};

}  // namespace

namespace {

// ---- SNPs still held as .bed records ----------------------------------------

constexpr std::int32_t A = 10065, C = 10067, G = 10071;
constexpr std::int32_t record_snps = 8;

// Four pedigrees of seven (the third inactive), statuses and strata (three
// values, some missing) varying member by member; the SNPs held as records
// with codes that vary by SNP: a usual SNP, one with only one allele seen,
// one all missing, one of three alleles, one whose third allele no active
// member carries.
ped_class::Ped_data record_dataset() {
  std::vector<pedbuilder::Pedigree> peds;
  int j = 0;
  for (int k = 1; k <= 4; ++k) {
    pedbuilder::Pedigree p;
    p.name = "P" + std::to_string(k);
    p.actset = k == 3 ? 0 : 1;
    for (int m = 1; m <= 7; ++m, ++j) {
      const double status = j % 5 == 4 ? M : 1.0 + (j * 7 % 3 == 0 ? 1.0 : 0.0);
      const double stratum = j % 6 == 5 ? M : static_cast<double>(1 + j % 3);
      p.members.push_back({"I" + std::to_string(m), "", "", pedbuilder::male, {}, {status, stratum}});
    }
    peds.push_back(std::move(p));
  }
  ped_class::Ped_data ped = pedbuilder::build_snps(peds, record_snps, 2);
  const auto code = [](std::int32_t k, std::int32_t i) {
    std::int32_t c = (i * (k + 2) + i / 5 + k) % 4;
    if (k == 3) c = c == 1 ? 1 : 0;               // one allele
    if (k == 4) c = 1;                            // all missing
    if (k == 7 && c == 3 && (i < 15 || i > 21)) c = 0;  // C only in the inactive pedigree
    return c;
  };
  const auto palette = [](std::int32_t k) {
    using P = std::array<std::int32_t, 4>;
    if (k == 6 || k == 7) return std::pair{P{A, X, A, C}, P{A, X, G, C}};
    return std::pair{P{A, X, A, G}, P{A, X, G, G}};
  };
  pedbuilder::keep_records(ped, record_snps, code, palette);
  return ped;
}

TEST(Whitehead, RecordCountsAreThoseOfTheWrittenColumns) {
  ped_class::Ped_data held = record_dataset(), written = record_dataset();
  ASSERT_EQ(pending_snps::settle(written), 0);
  const stratified::Whitehead_options o = marker_options(1);
  stratified::Members mh, mw;
  stratified::prepare(o, held, mh);
  stratified::prepare(o, written, mw);
  ASSERT_EQ(mh.who, mw.who);
  ASSERT_EQ(mh.cell, mw.cell);
  stratified::Marker_room rh, rw;
  alleles_class::Allele_data a;
  std::int32_t tested = 0;
  for (std::int32_t k = 1; k <= record_snps; ++k) {
    const std::int32_t q = -(2 * k - 1);
    const std::int32_t record = pending_snps::record_at(q, held);
    ASSERT_GT(record, 0);
    stratified::Exposure_result h, w;
    stratified::count_record(mh, q, 33, record, held, rh, h);
    freq(q, 33, 0, written, a);
    stratified::count_marker(mw, q, a, written, rw, w);
    EXPECT_EQ(h.tested, w.tested) << k;
    EXPECT_EQ(h.tested, k != 3 && k != 4 && k != 6) << k;
    EXPECT_EQ(h.used, w.used) << k;
    if (!h.tested) continue;
    ++tested;
    EXPECT_EQ(rh.counts, rw.counts) << k;
    EXPECT_EQ(h.pooled.strata, w.pooled.strata) << k;
    EXPECT_EQ(h.pooled.chi_fe, w.pooled.chi_fe) << k;
    EXPECT_EQ(h.pooled.q, w.pooled.q) << k;
    EXPECT_EQ(h.pooled.tau2, w.pooled.tau2) << k;
    EXPECT_GT(h.used, 0) << k;
  }
  EXPECT_EQ(tested, 5);
}

}  // namespace
