// The regressions: fits solved by hand, the option of every mode, the
// peers' numbers for the same data, and the calibration of the P-values
// under the null hypothesis.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"
#include "common/r_peer.hpp"
#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "foundations/formatter.hpp"
#include "foundations/rndseed.hpp"
#include "foundations/status.hpp"
#include "foundations/timelib.hpp"
#include "models/glm_fit.hpp"
#include "models/glm_types.hpp"
#include "models/regression.hpp"
#include "numerics/as164.hpp"
#include "numerics/as164_class.hpp"
#include "numerics/markerscan.hpp"
#include "numerics/statfuns.hpp"

namespace {

using scfix::M;
using scfix::X;

// Unrelated members U1, U2, ... each a pedigree of one, with the given
// traits and markers.
scfix::Data unrelated(const std::vector<scfix::Locus>& loci, const std::vector<std::vector<double>>& traits,
                      const std::vector<std::vector<pedbuilder::Genotype>>& genos = {}) {
  std::vector<scfix::Family> fams;
  const std::size_t n = traits.empty() ? genos.size() : traits.size();
  for (std::size_t i = 0; i < n; ++i) {
    scfix::Member m;
    m.id = "U" + std::to_string(i + 1);
    m.sex = i % 2 == 0 ? scfix::male : scfix::female;
    if (!traits.empty()) m.t = traits[i];
    if (!genos.empty()) m.g = genos[i];
    fams.push_back({"P" + std::to_string(i + 1), {m}});
  }
  return scfix::build(loci, fams);
}

locus_data::Locus_view view(const scfix::Data& d) { return {d.nloci, d.loc, d.loctyp, d.locpos, d.locnotes}; }

struct Slots {
  double lik = -1.0, pval = -1.0;
  std::int32_t npar = -1;
  std::array<double, 4> statval{};
};

struct Linear {
  int status = 0;
  Slots s;
  regression::Regress_result r;
  std::string out;
};

Linear linear(scfix::Data& d, const std::vector<std::int32_t>& list, int mode = 0,
              std::int32_t marker = X, int coding = 1, const alleles_class::Allele_data* a = nullptr) {
  Linear l;
  alleles_class::Allele_data none;
  const regression::Regress_options o{.mode = mode, .marker = marker, .coding = coding, .plevel = 0};
  l.out = kvtest::capture([&] {
    l.status = regression::regress(o, static_cast<std::int32_t>(list.size()) - 1, list, view(d),
                                   a != nullptr ? *a : none, d.ped, {l.s.lik, l.s.npar, l.s.pval}, &l.r);
  });
  return l;
}

struct Glm {
  int status = 0;
  Slots s;
  regression::Glm_result r;
  std::string out;
};

Glm glm(scfix::Data& d, const std::vector<std::int32_t>& list, regression::Glm_options o,
        const alleles_class::Allele_data* a = nullptr, double shape = 1.0) {
  Glm g;
  alleles_class::Allele_data none;
  g.out = kvtest::capture([&] {
    g.status = regression::binreg(o, static_cast<std::int32_t>(list.size()) - 1, list, view(d),
                                  a != nullptr ? *a : none, d.ped, shape, {g.s.lik, g.s.npar, g.s.statval, g.s.pval},
                                  &g.r);
  });
  return g;
}

bool has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

double coef(int j) { return as164_class::b[static_cast<std::size_t>(j)]; }
double se(int j) { return std::sqrt(as164_class::cov[static_cast<std::size_t>(j * (j + 1) / 2)]); }

// x = 1..5, y = 2, 4, 5, 4, 5, and a sixth member without y.
scfix::Data five() {
  return unrelated({{"y", 9}, {"x", 9}}, {{2, 1}, {4, 2}, {5, 3}, {4, 4}, {5, 5}, {M, 6}});
}

TEST(Regress, TheFiveHandSolvedPoints) {
  scfix::Data d = five();
  const Linear l = linear(d, {0, d.index(2), d.index(1)});
  ASSERT_EQ(l.status, status::ok);
  EXPECT_NEAR(coef(2), 0.6, 1e-12);
  EXPECT_NEAR(se(2), std::sqrt(0.08), 1e-12);
  EXPECT_NEAR(coef(1), 2.2, 1e-12);
  EXPECT_NEAR(l.s.lik, 5 * std::log(2.5), 1e-12);
  EXPECT_EQ(l.s.npar, 3);
  EXPECT_EQ(l.s.pval, 1.0);
  // The t of 2.3452 and of 2.1213 on the 3 residual degrees of freedom:
  // two-tailed P 0.101 and 0.124, no flag (the normal tail, 0.019 and
  // 0.034, would overstate them).
  EXPECT_TRUE(has(l.out, "  Intercept            2.2000         0.9381         2.3452 .  \n")) << l.out;
  EXPECT_TRUE(has(l.out, "  x                    0.6000         0.2828         2.1213 .  \n")) << l.out;
  EXPECT_TRUE(has(l.out, "No. usable observations =      5      (  83.3%)\n")) << l.out;
  EXPECT_TRUE(has(l.out, "Mean Square Error       =  0.8000     (df=3)\n")) << l.out;
  EXPECT_TRUE(has(l.out, "Multiple R**2           =  0.6000    \n")) << l.out;
}

TEST(Regress, PredictionModesWriteWhatTheyPromise) {
  struct Case {
    int mode;
    std::string report;
    std::vector<double> y;  // y of the six members afterwards
  };
  // Fitted values 2.2 + 0.6 x: 2.8, 3.4, 4.0, 4.6, 5.2, 5.8.
  const std::vector<Case> cases = {
      {regression::residual_mode, "Wrote      5 residuals to y.", {-0.8, 0.6, 1.0, -0.6, -0.2, M}},
      {regression::impute_mode, "Wrote      1 predicted values to y.", {2, 4, 5, 4, 5, 5.8}},
      {regression::predict_mode, "Wrote      6 predicted values to y.", {2.8, 3.4, 4.0, 4.6, 5.2, 5.8}},
      {regression::complete_only, "Wrote      0 predicted values to y.", {2, 4, 5, 4, 5, M}},
  };
  for (const Case& c : cases) {
    scfix::Data d = five();
    const Linear l = linear(d, {0, d.index(2), d.index(1)}, c.mode);
    EXPECT_TRUE(has(l.out, c.report + "\n")) << l.out;
    for (std::int32_t i = 1; i <= 6; ++i) {
      const double y = ped_class::plocus_el(d.ped, i, d.locpos[static_cast<std::size_t>(d.index(1))]);
      if (c.y[static_cast<std::size_t>(i - 1)] == M) EXPECT_EQ(y, M) << c.report << " member " << i;
      else EXPECT_NEAR(y, c.y[static_cast<std::size_t>(i - 1)], 1e-9) << c.report << " member " << i;
    }
  }
}

TEST(Regress, AMemberWithoutACovariateIsPredictedFromItsMean) {
  // Member 6 lacks x: pre gives him the intercept plus beta times the mean
  // x (3) of the members used; pre ... complete leaves him as he was.
  scfix::Data d = unrelated({{"y", 9}, {"x", 9}}, {{2, 1}, {4, 2}, {5, 3}, {4, 4}, {5, 5}, {7, M}});
  (void)linear(d, {0, d.index(2), d.index(1)}, regression::predict_mode);
  EXPECT_NEAR(ped_class::plocus_el(d.ped, 6, 1), 2.2 + 0.6 * 3, 1e-9);
  scfix::Data e = unrelated({{"y", 9}, {"x", 9}}, {{2, 1}, {4, 2}, {5, 3}, {4, 4}, {5, 5}, {7, M}});
  const Linear l = linear(e, {0, e.index(2), e.index(1)}, regression::predict_mode + regression::complete_only);
  EXPECT_EQ(ped_class::plocus_el(e.ped, 6, 1), 7.0);
  EXPECT_TRUE(has(l.out, "Wrote      5 predicted values to y.\n")) << l.out;
}

TEST(Regress, NoCompleteMemberIsReportedNotDividedBy) {
  scfix::Data d = unrelated({{"y", 9}, {"x", 9}}, {{M, 1}, {M, 2}, {3, M}});
  const Linear l = linear(d, {0, d.index(2), d.index(1)});
  EXPECT_EQ(l.status, status::no_observations);
  EXPECT_TRUE(has(l.out, "\nNo usable observations.\n")) << l.out;
  EXPECT_EQ(l.s.lik, 0.0);
  EXPECT_EQ(l.s.npar, 0);
  EXPECT_EQ(l.s.pval, 1.0);
}

TEST(Regress, MarkerColumnsAndTheirLabels) {
  // A SNP coded by allele counts and by genotypes; a categorical covariate
  // of three levels by two indicators.
  const std::vector<std::vector<double>> t = {{1, 1}, {2, 2}, {4, 3}, {3, 1}, {5, 2}, {6, 3}, {2, 1}, {7, 2}};
  const std::vector<std::vector<pedbuilder::Genotype>> g = {{{1, 1}}, {{1, 2}}, {{2, 2}}, {{1, 2}},
                                                            {{2, 2}}, {{2, 2}}, {{1, 1}}, {{1, 2}}};
  scfix::Data d = unrelated({{"y", 9}, {"cat", 11}, {"snp_with_long_name", 1}}, t, g);
  alleles_class::Allele_data a;
  freq(d.locpos[static_cast<std::size_t>(d.index(3))], 1, 0, d.ped, a);
  const std::int32_t mk = d.index(3);
  const Linear allelic = linear(d, {0, mk, d.index(2), d.index(1)}, 0, mk, 1, &a);
  EXPECT_TRUE(has(allelic.out, "  snp_with_l*2  ")) << allelic.out;
  EXPECT_TRUE(has(allelic.out, "  cat       *2  ")) << allelic.out;
  EXPECT_TRUE(has(allelic.out, "  cat       *3  ")) << allelic.out;
  EXPECT_EQ(allelic.r.p, 4);
  const Linear genotypic = linear(d, {0, mk, d.index(1)}, 0, mk, 2, &a);
  EXPECT_TRUE(has(genotypic.out, "  snp_with*1/2  ")) << genotypic.out;
  EXPECT_TRUE(has(genotypic.out, "  snp_with*2/2  ")) << genotypic.out;
  // Genotype means 1.5 (1/1), 4 (1/2), 5 (2/2): the indicators' betas.
  EXPECT_NEAR(coef(1), 1.5, 1e-9);
  EXPECT_NEAR(coef(2), 2.5, 1e-9);
  EXPECT_NEAR(coef(3), 3.5, 1e-9);
}

TEST(Regress, ScanLineOfAMarkerAndItsTwoTailedP) {
  const std::vector<std::vector<double>> t = {{1}, {2}, {4}, {3}, {5}, {6}, {2}, {7}};
  const std::vector<std::vector<pedbuilder::Genotype>> g = {{{1, 1}}, {{1, 2}}, {{2, 2}}, {{1, 2}},
                                                            {{2, 2}}, {{2, 2}}, {{1, 1}}, {{1, 2}}};
  scfix::Data d = unrelated({{"y", 9}, {"m1", 1}}, t, g);
  alleles_class::Allele_data a;
  freq(d.locpos[static_cast<std::size_t>(d.index(2))], 1, 0, d.ped, a);
  const Linear l = linear(d, {0, d.index(2), d.index(1)}, regression::scan_mode, d.index(2), 1, &a);
  // Student's t on 8 - 2 residual degrees of freedom, both tails.
  const double tv = std::fabs(coef(2)) / se(2);
  EXPECT_NEAR(l.s.pval, 2.0 * statfuns::tp(tv, 6), 1e-15);
  EXPECT_NE(l.out.find("m1                      2 1 0.56      8"), std::string::npos) << l.out;
  EXPECT_NE(l.out.find(" SNP\n"), std::string::npos) << l.out;
  // A marker with one allele: the note only, and the P of no test.
  scfix::Data mono = unrelated({{"y", 9}, {"m1", 1}}, {{1}, {2}, {3}}, {{{1, 1}}, {{1, 1}}, {{1, 1}}});
  freq(1, 1, 0, mono.ped, a);
  const Linear m = linear(mono, {0, mono.index(2), mono.index(1)}, regression::scan_mode, mono.index(2), 1, &a);
  EXPECT_EQ(m.out, "NOTE: m1 has only 1 levels.\n");
  EXPECT_EQ(m.s.pval, 1.0);
}

// ---- the generalised models -------------------------------------------------

TEST(Binreg, LogisticShowsMinusBetaAndTheLikelihoodRatio) {
  // y 0, 0, 1, 0, 1, 1 on x 1..6.
  scfix::Data d = unrelated({{"aff", 10}, {"x", 9}}, {{1, 1}, {1, 2}, {2, 3}, {1, 4}, {2, 5}, {2, 6}});
  const Glm g = glm(d, {0, d.index(2), d.index(1)}, {.model = glm_types::binomial});
  ASSERT_EQ(g.status, status::ok) << g.out;
  EXPECT_TRUE(has(g.out, "Binomial regression analysis of trait \"aff\"\n")) << g.out;
  // The table shows -b.
  std::ostringstream row;
  row << "  x              " << formatter::fw(-coef(2), 12, 4);
  EXPECT_TRUE(has(g.out, row.str())) << g.out << row.str();
  const double d0 = -2 * (3 * std::log(0.5) + 3 * std::log(0.5));
  EXPECT_TRUE(has(g.out, "Null deviance           =" + formatter::fw(d0, 12, 4))) << g.out;
  EXPECT_TRUE(has(g.out, "Model LR Chi-square     =" + formatter::fw(d0 - g.s.lik, 12, 4) + " (df=   1)")) << g.out;
  EXPECT_EQ(g.s.npar, 2);
}

TEST(Binreg, NothingToFit) {
  struct Case {
    std::vector<std::vector<double>> t;
    int model;
    std::int32_t status;
    std::string text;
  };
  const std::vector<Case> cases = {
      {{{2, 1}, {2, 2}, {1, M}}, glm_types::binomial, status::one_outcome, "\nOnly affecteds with complete information.\n"},
      {{{1, 1}, {1, 2}}, glm_types::binomial, status::one_outcome, "\nOnly unaffecteds with complete information.\n"},
      {{{M, 1}, {2, M}}, glm_types::binomial, status::no_observations, "\nNo usable observations.\n"},
  };
  for (const Case& c : cases) {
    scfix::Data d = unrelated({{"aff", 10}, {"x", 9}}, c.t);
    const Glm g = glm(d, {0, d.index(2), d.index(1)}, {.model = c.model});
    EXPECT_EQ(g.status, c.status) << c.text;
    EXPECT_TRUE(has(g.out, c.text)) << g.out;
    EXPECT_EQ(g.s.pval, 1.0);
    EXPECT_EQ(g.s.lik, 0.0);
  }
}

TEST(Binreg, SurvivalFitWithoutEventsIsRefused) {
  // Every time censored (censoring code 1).
  for (const int model : {glm_types::weibull, glm_types::evd}) {
    scfix::Data d = unrelated({{"t", 9}, {"x", 9}, {"c", 10}}, {{1, 1, 1}, {2, 2, 1}, {3, 1, 1}});
    const Glm g = glm(d, {0, d.index(2), d.index(1)}, {.model = model, .censor = d.index(3)});
    EXPECT_EQ(g.status, status::no_events);
    EXPECT_TRUE(has(g.out, "ERROR: ")) << g.out;
  }
  // The exponential model without a censoring variable: every time an event.
  scfix::Data d = unrelated({{"t", 9}, {"x", 9}}, {{1, 1}, {2, 2}, {3, 1}, {5, 2}});
  const Glm g = glm(d, {0, d.index(2), d.index(1)}, {.model = glm_types::exponential});
  EXPECT_TRUE(has(g.out, "No. of uncensored times =      4      (100.0%)\n")) << g.out;
}

TEST(GlmFit, InterceptOnlyLogistic) {
  glm_fit::Glm_problem p;
  p.model = glm_types::binomial;
  glm_fit::size_problem(p, 4, 2);
  const double y[] = {0, 1, 1, 1};
  for (int i = 1; i <= 4; ++i) {
    p.x[static_cast<std::size_t>(i)] = 1.0;
    p.y[static_cast<std::size_t>(i)] = y[i - 1];
    p.offset[static_cast<std::size_t>(i)] = 0.0;
    p.x[static_cast<std::size_t>(4 + i)] = 0.25 * (y[i - 1] - 0.5) - 0.6931472;
    p.w[static_cast<std::size_t>(i)] = 4.0;
  }
  std::vector<double> r, b;
  std::int32_t passes = 0;
  double dev = 0.0;
  ASSERT_EQ(glm_fit::fitbin(p, r, b, 1.0, passes, dev, 0), status::ok);
  EXPECT_NEAR(b[1], std::log(3.0), 1e-6);
  EXPECT_NEAR(dev, -2 * (std::log(0.25) + 3 * std::log(0.75)), 1e-6);
  EXPECT_NEAR(glm_fit::glmscale(p, b, 1.0), 4.0 / 3.0, 1e-5);  // Pearson sum 4 on 3 df
}

// A logistic problem of n rows: the intercept, then the columns cols gives
// each row, and the start of every fit in the working response and
// variances.
glm_fit::Glm_problem logistic_problem(std::int32_t n, std::int32_t p, const std::vector<double>& y,
                                      const std::function<double(std::int32_t, std::int32_t)>& cols) {
  glm_fit::Glm_problem g;
  g.model = glm_types::binomial;
  glm_fit::size_problem(g, n, p + 1);
  const auto at = [&](std::int32_t j, std::int32_t i) -> double& {
    return g.x[static_cast<std::size_t>((j - 1) * n + i)];
  };
  for (std::int32_t i = 1; i <= n; ++i) {
    at(1, i) = 1.0;
    for (std::int32_t j = 2; j <= p; ++j) at(j, i) = cols(i, j);
    const double yi = y[static_cast<std::size_t>(i - 1)];
    g.y[static_cast<std::size_t>(i)] = yi;
    g.offset[static_cast<std::size_t>(i)] = 0.0;
    at(p + 1, i) = 0.25 * (yi - 0.5) - 0.6931472;
    g.w[static_cast<std::size_t>(i)] = 4.0;
  }
  return g;
}

// The fit of few columns from the cross products is fitbin's: the same
// passes, deviance, coefficients and (from the rotations at the fitted
// weights) variance of the last one, from one to six columns; the
// intercept-only example of the header by hand.
TEST(GlmFit, SmallLogisticIsTheRotationsFit) {
  {
    glm_fit::Glm_problem g = logistic_problem(4, 1, {0, 1, 1, 1}, {});
    glm_fit::Small_fit f;
    ASSERT_TRUE(glm_fit::small_logistic(g, f));
    EXPECT_NEAR(f.beta[1], std::log(3.0), 1e-6);
    EXPECT_NEAR(f.deviance, 4.4987, 5e-5);  // -2 (ln 1/4 + 3 ln 3/4)
    EXPECT_NEAR(f.variance, 4.0 / 3.0, 1e-6);  // 1 / (4 * 3/4 * 1/4)
  }
  std::mt19937 rng(23);
  std::normal_distribution<double> normal;
  std::uniform_real_distribution<double> unif;
  std::binomial_distribution<int> dose(2, 0.3);
  for (std::int32_t p = 2; p <= glm_fit::small_columns; ++p) {
    SCOPED_TRACE(p);
    const std::int32_t n = 150;
    std::vector<double> cells(static_cast<std::size_t>(n * (p + 1)));
    std::vector<double> y(static_cast<std::size_t>(n));
    for (std::int32_t i = 1; i <= n; ++i) {
      double eta = -0.4;
      for (std::int32_t j = 2; j <= p; ++j) {
        const double v = j == p ? dose(rng) : 3.0 * unif(rng) + normal(rng);
        cells[static_cast<std::size_t>(i * p + j)] = v;
        eta += 0.3 * v / j;
      }
      y[static_cast<std::size_t>(i - 1)] = unif(rng) < 1.0 / (1.0 + std::exp(-eta)) ? 1.0 : 0.0;
    }
    const auto cols = [&](std::int32_t i, std::int32_t j) { return cells[static_cast<std::size_t>(i * p + j)]; };
    glm_fit::Glm_problem small = logistic_problem(n, p, y, cols), plain = small;
    glm_fit::Small_fit f;
    ASSERT_TRUE(glm_fit::small_logistic(small, f));
    std::vector<double> r, b;
    std::int32_t passes = 0;
    double dev = 0.0;
    ASSERT_EQ(glm_fit::fitbin(plain, r, b, 1.0, passes, dev, 0), status::ok);
    EXPECT_EQ(f.passes, passes);
    EXPECT_NEAR(f.deviance, dev, 1e-9 * dev);
    for (std::int32_t j = 1; j <= p; ++j)
      EXPECT_NEAR(f.beta[static_cast<std::size_t>(j)], b[static_cast<std::size_t>(j)], 1e-9) << j;
    // Both leave the weights and working responses of the last pass.
    for (std::int32_t i = 1; i <= n; ++i) {
      EXPECT_NEAR(small.w[static_cast<std::size_t>(i)], plain.w[static_cast<std::size_t>(i)],
                  1e-9 * plain.w[static_cast<std::size_t>(i)]);
      EXPECT_NEAR(small.x[static_cast<std::size_t>(p * n + i)], plain.x[static_cast<std::size_t>(p * n + i)], 1e-8);
    }
    const std::int32_t m = p + 1, na = m * (m + 1) / 2;
    as164::inicov(m, na, r);
    std::vector<double> row(static_cast<std::size_t>(m) + 1), work, cov;
    int fault = 0;
    for (std::int32_t i = 1; i <= n; ++i) {
      for (std::int32_t j = 1; j <= m; ++j)
        row[static_cast<std::size_t>(j)] = plain.x[static_cast<std::size_t>((j - 1) * n + i)];
      as164::givenc(r, na, m, row, plain.w[static_cast<std::size_t>(i)], fault);
    }
    as164::alias(r, na, m, 1e-15, work, fault);
    as164::var(r, na, cov, na, m, n, 0, fault);
    const double v = cov[static_cast<std::size_t>(p * (p + 1) / 2)];
    EXPECT_NEAR(f.variance, v, 1e-9 * v);
  }
}

// Whatever fitbin's rules must decide is left to them: a column aliased
// by the others (a copy of one, or a SNP of one allele count, which the
// intercept aliases), outcomes separated by a column (the fit runs to the
// edge), no more rows than columns, and a pending interrupt.
TEST(GlmFit, SmallLogisticLeavesTheHardCasesToTheRotations) {
  const std::int32_t n = 40;
  std::vector<double> y(static_cast<std::size_t>(n));
  for (std::int32_t i = 1; i <= n; ++i) y[static_cast<std::size_t>(i - 1)] = (i * 7) % 5 < 2 ? 1.0 : 0.0;
  const auto spread = [](std::int32_t i) { return std::sin(1.7 * i) * 4.0; };
  struct Case {
    const char* what;
    std::int32_t n, p;
    std::function<double(std::int32_t, std::int32_t)> cols;
  };
  const Case cases[] = {
      {"a copy of a column", n, 3, [&](std::int32_t i, std::int32_t) { return spread(i); }},
      {"one allele count", n, 3, [&](std::int32_t i, std::int32_t j) { return j == 2 ? spread(i) : 1.0; }},
      {"separated", n, 3,
       [&](std::int32_t i, std::int32_t j) { return j == 2 ? spread(i) : y[static_cast<std::size_t>(i - 1)]; }},
      {"too few rows", 3, 3, [&](std::int32_t i, std::int32_t j) { return j == 2 ? spread(i) : i % 2; }},
      {"seven columns", n, 7, [&](std::int32_t i, std::int32_t j) { return spread(i * j); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    glm_fit::Glm_problem g = logistic_problem(c.n, c.p, y, c.cols);
    glm_fit::Small_fit f;
    EXPECT_FALSE(glm_fit::small_logistic(g, f));
  }
  glm_fit::Glm_problem g = logistic_problem(n, 2, y, [&](std::int32_t i, std::int32_t) { return spread(i); });
  glm_fit::Small_fit f;
  EXPECT_TRUE(glm_fit::small_logistic(g, f));
  interrupt::irupt = 1;
  EXPECT_FALSE(glm_fit::small_logistic(g, f));
  interrupt::irupt = 0;
}

TEST(GlmFit, WeishapeMovesAtMostTwo) {
  glm_fit::Glm_problem p;
  p.model = glm_types::weibull;
  glm_fit::size_problem(p, 2, 2);
  for (int i = 1; i <= 2; ++i) {
    p.x[static_cast<std::size_t>(i)] = 1.0;
    p.y[static_cast<std::size_t>(i)] = 1.0;
    p.offset[static_cast<std::size_t>(i)] = 1e-6;  // s tiny: 1/s huge
  }
  const std::vector<double> b = {0.0, 0.0, 0.0};
  EXPECT_DOUBLE_EQ(glm_fit::weishape(p, 2, b, 1.0), 3.0);
}

// ---- multiple imputation ------------------------------------------------------

TEST(MultipleImputation, RubinsRules) {
  // Equal replicates: the deviance is theirs and the P the single fit's.
  regression::Mi_sums same;
  for (int k = 0; k < 4; ++k) regression::mi_add(same, 12.5, 0.4, 0.04, 0.3);
  const regression::Mi_result r = regression::mi_combine(same);
  EXPECT_NEAR(r.deviance, 12.5, 1e-12);
  EXPECT_NEAR(r.pval, 2 * statfuns::zp(2.0), 1e-12);
  EXPECT_NEAR(r.averaged, 0.3, 1e-12);
  // Deviances 10 and 12: 10 - 2 ln((1 + e^-1) / 2).
  regression::Mi_sums two;
  regression::mi_add(two, 10.0, 0.2, 0.01, 0.1);
  regression::mi_add(two, 12.0, 0.4, 0.03, 0.2);
  const regression::Mi_result t = regression::mi_combine(two);
  EXPECT_NEAR(t.deviance, 10.0 - 2 * std::log((1 + std::exp(-1.0)) / 2), 1e-12);
  // W = 0.02, B' = 1.5 * 0.02 = 0.03, T = 0.05, df = floor(1 * (1 + 2/3)^2) = 2.
  EXPECT_NEAR(t.within, 0.02, 1e-12);
  EXPECT_NEAR(t.between, 0.03, 1e-12);
  EXPECT_EQ(t.df, 2.0);
  EXPECT_NEAR(t.pval, statfuns::fp(0.09 / 0.05, 1, 2), 1e-12);
  // One replicate: the normal P, two-tailed.
  regression::Mi_sums one;
  regression::mi_add(one, 3.0, -0.5, 0.25, 0.7);
  EXPECT_NEAR(regression::mi_combine(one).pval, 2 * statfuns::zp(1.0), 1e-12);
}

}  // namespace

namespace {

// The scans' fast forms give what the plain fits give, marker by marker,
// inside a scan (its kept rows) and outside one.
TEST(RegressionScans, FastFormsAgreeWithThePlainFits) {
  std::mt19937 rng(5);
  std::normal_distribution<double> normal;
  std::uniform_real_distribution<double> unif;
  std::binomial_distribution<int> dose(2, 0.35);
  std::vector<std::vector<double>> t;
  std::vector<std::vector<pedbuilder::Genotype>> g;
  for (int i = 0; i < 90; ++i) {
    t.push_back({normal(rng), unif(rng) < 0.4 ? 2.0 : 1.0, i % 13 == 0 ? M : normal(rng)});
    std::vector<pedbuilder::Genotype> row;
    for (int m = 0; m < 3; ++m) {
      const int c = dose(rng);
      row.push_back(i % 11 == m ? pedbuilder::Genotype{X, X}
                                : pedbuilder::Genotype{c == 2 ? 2 : 1, c >= 1 ? 2 : 1});
    }
    g.push_back(row);
  }
  scfix::Data d = unrelated({{"q", 9}, {"aff", 10}, {"z", 9}, {"m1", 1}, {"m2", 1}, {"m3", 1}}, t, g);
  const std::int32_t q = d.index(1), aff = d.index(2), z = d.index(3);
  const auto plain_and_fast = [&](std::int32_t m, bool with_cov) {
    alleles_class::Allele_data a;
    freq(d.locpos[static_cast<std::size_t>(m)], 1, 0, d.ped, a);
    std::vector<std::int32_t> list = with_cov ? std::vector<std::int32_t>{0, z, m, q}
                                              : std::vector<std::int32_t>{0, m, q};
    const auto n = static_cast<std::int32_t>(list.size()) - 1;
    const regression::Regress_options o{.mode = regression::scan_mode, .marker = m};
    Slots s1, s2;
    const std::string plain = kvtest::capture([&] {
      (void)regression::regress(o, n, list, view(d), a, d.ped, {s1.lik, s1.npar, s1.pval});
    });
    const std::string fast = kvtest::capture([&] {
      (void)regression::regress_scan(o, n, list, view(d), a, d.ped, {s2.lik, s2.npar, s2.pval});
    });
    EXPECT_EQ(plain, fast);
    EXPECT_NEAR(s1.pval, s2.pval, 1e-12 + 1e-9 * s1.pval);
    EXPECT_NEAR(s1.lik, s2.lik, 1e-9);
    EXPECT_EQ(s1.npar, s2.npar);
    const std::vector<std::int32_t> alist = with_cov ? std::vector<std::int32_t>{0, z, m, aff}
                                                     : std::vector<std::int32_t>{0, m, aff};
    const auto an = static_cast<std::int32_t>(alist.size()) - 1;
    const regression::Glm_options go{.model = glm_types::binomial, .marker = m, .plevel = -2};
    Slots l1, l2;
    double shape = 1.0;
    (void)kvtest::capture([&] {
      (void)regression::binreg(go, an, alist, view(d), a, d.ped, shape, {l1.lik, l1.npar, l1.statval, l1.pval});
      (void)regression::binreg_scan(go, an, alist, view(d), a, d.ped, shape,
                                    {l2.lik, l2.npar, l2.statval, l2.pval});
    });
    EXPECT_NE(l1.statval[2], 0.0);
    EXPECT_NEAR(l1.statval[1], l2.statval[1], 1e-9);
    EXPECT_NEAR(l1.statval[2], l2.statval[2], 1e-9);
    EXPECT_NEAR(l1.statval[3], l2.statval[3], 1e-9);
    EXPECT_NEAR(l1.pval, l2.pval, 1e-9);
    EXPECT_NEAR(l1.lik, l2.lik, 1e-8);
    EXPECT_EQ(l1.npar, l2.npar);
    if (with_cov) return;
    // The gene-dropping test from the same draws.
    regression::Glm_options so = go;
    so.sim = true;
    so.iter = 30;
    so.mincnt = 5;
    Slots m1, m2;
    (void)kvtest::capture([&] {
      rndseed::ix = 3;
      rndseed::iy = 5;
      rndseed::iz = 7;
      (void)regression::binreg(so, 2, alist, view(d), a, d.ped, shape, {m1.lik, m1.npar, m1.statval, m1.pval});
      rndseed::ix = 3;
      rndseed::iy = 5;
      rndseed::iz = 7;
      (void)regression::binreg_scan(so, 2, alist, view(d), a, d.ped, shape, {m2.lik, m2.npar, m2.statval, m2.pval});
    });
    EXPECT_DOUBLE_EQ(m1.pval, m2.pval);
    EXPECT_NEAR(m1.statval[3], m2.statval[3], 1e-8);
  };
  for (const bool with_cov : {false, true}) {
    // Outside a scan, then inside one (the rows kept from marker to marker).
    for (std::int32_t m = d.index(4); m <= d.index(6); ++m) plain_and_fast(m, with_cov);
    const markerscan::Scan_guard scan;
    for (std::int32_t m = d.index(4); m <= d.index(6); ++m) plain_and_fast(m, with_cov);
  }
}

// A quantitative response dichotomised by a comparison fits as the
// affection status the comparison makes of it (a case where it holds), in
// the plain fit and in the scan's counted form, with and without the
// gene-dropping test; a member without a value stays out of both.
TEST(Binreg, ADichotomisedResponseFitsAsItsAffectionStatus) {
  std::mt19937 rng(8);
  std::normal_distribution<double> normal;
  std::binomial_distribution<int> dose(2, 0.4);
  std::vector<std::vector<double>> t;
  std::vector<std::vector<pedbuilder::Genotype>> g;
  for (int i = 0; i < 70; ++i) {
    const int c = dose(rng);
    const double q = i % 17 == 0 ? M : 0.4 * c + normal(rng);
    // The boundary value itself is no case under ">".
    const double v = i == 5 ? 0.25 : q;
    t.push_back({v, v == M ? M : (v > 0.25 ? 2.0 : 1.0)});
    g.push_back({{c == 2 ? 2 : 1, c >= 1 ? 2 : 1}});
  }
  scfix::Data d = unrelated({{"q", 9}, {"aff", 10}, {"m", 1}}, t, g);
  const std::int32_t q = d.index(1), aff = d.index(2), m = d.index(3);
  alleles_class::Allele_data a;
  freq(d.locpos[static_cast<std::size_t>(m)], 1, 0, d.ped, a);
  for (const bool sim : {false, true}) {
    regression::Glm_options by_aff{.model = glm_types::binomial, .marker = m, .sim = sim, .iter = 25,
                                   .mincnt = 4, .plevel = -2};
    regression::Glm_options by_q = by_aff;
    by_q.code = 16;  // >
    by_q.threshold = 0.25;
    for (const bool scan : {false, true}) {
      Slots s1, s2;
      double shape = 1.0;
      (void)kvtest::capture([&] {
        const auto fit = [&](const regression::Glm_options& o, const std::vector<std::int32_t>& list,
                             Slots& sl) {
          return scan ? regression::binreg_scan(o, 2, list, view(d), a, d.ped, shape,
                                                {sl.lik, sl.npar, sl.statval, sl.pval})
                      : regression::binreg(o, 2, list, view(d), a, d.ped, shape,
                                           {sl.lik, sl.npar, sl.statval, sl.pval});
        };
        rndseed::ix = 4;
        rndseed::iy = 6;
        rndseed::iz = 8;
        (void)fit(by_aff, {0, m, aff}, s1);
        rndseed::ix = 4;
        rndseed::iy = 6;
        rndseed::iz = 8;
        (void)fit(by_q, {0, m, q}, s2);
      });
      EXPECT_NE(s1.statval[1], 0.0) << sim << scan;
      EXPECT_DOUBLE_EQ(s1.statval[1], s2.statval[1]) << sim << scan;
      EXPECT_DOUBLE_EQ(s1.statval[2], s2.statval[2]) << sim << scan;
      EXPECT_DOUBLE_EQ(s1.lik, s2.lik) << sim << scan;
      EXPECT_DOUBLE_EQ(s1.pval, s2.pval) << sim << scan;
    }
  }
}

}  // namespace

namespace {

TEST(Binreg, GeneDroppingTestCountsTheDataAsASample) {
  // Ten replicates and fewer than 20 exceedances: the data count as one
  // more sample and one more exceedance; with fewer than 20 replicates the
  // simulated variance is the fit's own.
  std::vector<std::vector<double>> t;
  std::vector<std::vector<pedbuilder::Genotype>> g;
  for (int i = 0; i < 40; ++i) {
    t.push_back({i % 3 == 0 ? 2.0 : 1.0});
    g.push_back({i % 4 == 0 ? pedbuilder::Genotype{2, 2} : i % 2 == 0 ? pedbuilder::Genotype{1, 2}
                                                                      : pedbuilder::Genotype{1, 1}});
  }
  scfix::Data d = unrelated({{"aff", 10}, {"m1", 1}}, t, g);
  alleles_class::Allele_data a;
  freq(d.locpos[static_cast<std::size_t>(d.index(2))], 1, 0, d.ped, a);
  const Glm r = glm(d, {0, d.index(2), d.index(1)},
                    {.model = glm_types::binomial, .marker = d.index(2), .sim = true, .iter = 10, .mincnt = 20}, &a);
  EXPECT_TRUE(has(r.out, "Gene-dropping association test for \"m1\"\n")) << r.out;
  EXPECT_TRUE(has(r.out, "/    11 simulated values (")) << r.out;
  EXPECT_DOUBLE_EQ(r.s.statval[3], r.s.statval[2]);
  EXPECT_GT(r.s.pval, 0.0);
  EXPECT_LE(r.s.pval, 1.0);
  // The P is the share of exceedances among the samples.
  const std::size_t at = r.out.find("Equalled or exceeded by =");
  ASSERT_NE(at, std::string::npos);
  const int e = std::stoi(r.out.substr(at + 25, 5));
  EXPECT_NEAR(r.s.pval, e / 11.0, 1e-12);
  EXPECT_GE(e, 1);
}

// ---- fits that give no estimate ---------------------------------------------

// Outcomes that a combination of the variables predicts perfectly have no
// finite maximum: a note and the counts, no table, no P-value, in the plain
// fit and in the scan's counted form alike.  Data that merely have one
// member fitted close to its outcome keep their estimates (R's glm on the
// same data).
TEST(Binreg, SeparatedOutcomesGiveNoEstimate) {
  struct Case {
    const char* what;
    std::vector<std::vector<double>> t;  // aff, x
  };
  const std::vector<Case> cases = {
      {"cases above every control", {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {2, 6}, {2, 7}, {2, 8}, {2, 9}, {2, 10}}},
      {"cases below every control", {{2, 1}, {2, 2}, {1, 3}, {1, 4}, {1, 5}}},
      // A count whose value 0 holds both outcomes and every other value
      // cases only: quasi-complete.
      {"quasi-complete", {{1, 0}, {2, 0}, {1, 0}, {2, 1}, {2, 1}, {2, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scfix::Data d = unrelated({{"aff", 10}, {"x", 9}}, c.t);
    const Glm g = glm(d, {0, d.index(2), d.index(1)}, {.model = glm_types::binomial});
    EXPECT_EQ(g.status, status::separated) << g.out;
    EXPECT_TRUE(has(g.out, "\nNOTE:  The outcomes are separated")) << g.out;
    EXPECT_TRUE(has(g.out, "No. usable observations =")) << g.out;
    EXPECT_FALSE(has(g.out, "Stand Error")) << g.out;
    EXPECT_FALSE(has(g.out, "Estimated dispersion")) << g.out;
    EXPECT_EQ(g.s.pval, basics::missing_real);
    EXPECT_EQ(g.s.lik, 0.0);
    EXPECT_EQ(g.s.npar, 0);
  }
  // A SNP whose every carrier is a case and every non-carrier a control.
  std::vector<std::vector<double>> t;
  std::vector<std::vector<pedbuilder::Genotype>> gt;
  for (int i = 0; i < 20; ++i) {
    const bool is_case = i % 2 == 0;
    t.push_back({is_case ? 2.0 : 1.0});
    gt.push_back({is_case ? (i % 4 == 0 ? pedbuilder::Genotype{2, 2} : pedbuilder::Genotype{1, 2})
                          : pedbuilder::Genotype{1, 1}});
  }
  scfix::Data d = unrelated({{"aff", 10}, {"m1", 1}}, t, gt);
  alleles_class::Allele_data a;
  freq(d.locpos[static_cast<std::size_t>(d.index(2))], 1, 0, d.ped, a);
  const std::vector<std::int32_t> list{0, d.index(2), d.index(1)};
  const Glm plain = glm(d, list, {.model = glm_types::binomial, .marker = d.index(2)}, &a);
  EXPECT_EQ(plain.status, status::separated) << plain.out;
  EXPECT_FALSE(has(plain.out, "NaN")) << plain.out;
  EXPECT_FALSE(has(plain.out, "ERROR: ")) << plain.out;
  const regression::Glm_options quiet{.model = glm_types::binomial, .marker = d.index(2), .sim = true,
                                      .iter = 20, .mincnt = 5, .plevel = -2};
  Slots s;
  double shape = 1.0;
  int st = 0;
  const std::string out = kvtest::capture([&] {
    st = regression::binreg_scan(quiet, 2, list, view(d), a, d.ped, shape, {s.lik, s.npar, s.statval, s.pval});
  });
  EXPECT_EQ(st, status::separated);
  EXPECT_EQ(s.pval, basics::missing_real);
  EXPECT_EQ(out, "");

  // One member far out on x, fitted within 1e-5 of its outcome, and
  // nothing separated: R's glm gives -1.2770061260 and 0.2321831896 (SE
  // 1.487003636 and 0.241726146), deviance 12.85069124.
  scfix::Data edge = unrelated({{"aff", 10}, {"x", 9}}, {{1, 1}, {2, 2}, {1, 3}, {1, 4}, {2, 5}, {1, 6}, {2, 7},
                                                         {2, 8}, {1, 9}, {2, 10}, {2, 60}});
  const Glm e = glm(edge, {0, edge.index(2), edge.index(1)}, {.model = glm_types::binomial});
  ASSERT_EQ(e.status, status::ok) << e.out;
  EXPECT_NEAR(coef(1), -1.2770061260, 1e-5);
  EXPECT_NEAR(coef(2), 0.2321831896, 1e-6);
  EXPECT_NEAR(se(1), 1.487003636, 1e-4);
  EXPECT_NEAR(se(2), 0.241726146, 1e-5);
  EXPECT_NEAR(e.s.lik, 12.85069124, 1e-4);
}

// A column aliased by the others, and a fit that runs away, give the note
// of no estimate and a missing P rather than the numbers of the last pass.
TEST(Binreg, AliasedColumnGivesNoEstimate) {
  scfix::Data d = unrelated({{"aff", 10}, {"x", 9}, {"x2", 9}},
                            {{1, 1, 2}, {2, 2, 4}, {1, 3, 6}, {2, 4, 8}, {1, 5, 10}, {2, 6, 12}});
  const Glm g = glm(d, {0, d.index(2), d.index(3), d.index(1)}, {.model = glm_types::binomial});
  EXPECT_EQ(g.status, status::singular) << g.out;
  EXPECT_TRUE(has(g.out, "NOTE:  A variable of the model is aliased by the others")) << g.out;
  EXPECT_FALSE(has(g.out, "Stand Error")) << g.out;
  EXPECT_EQ(g.s.pval, basics::missing_real);
}

// A covariate that doubles another is aliased: marked in the table and
// noted, not shown as a coefficient of 0 with a standard error of 0.
TEST(Regress, AnAliasedColumnIsMarkedAndNoted) {
  scfix::Data d = unrelated({{"y", 9}, {"x", 9}, {"x2", 9}}, {{2, 1, 2}, {4, 2, 4}, {5, 3, 6}, {4, 4, 8}, {5, 5, 10}});
  const Linear l = linear(d, {0, d.index(2), d.index(3), d.index(1)});
  ASSERT_EQ(l.status, status::ok) << l.out;
  EXPECT_TRUE(has(l.out, "\n  x2                (aliased)\n")) << l.out;
  EXPECT_TRUE(has(l.out, "\nNOTE:  x2 is aliased by the variables before it and is left out of the model.\n")) << l.out;
  // The fit is that of x alone: beta 0.6 (the five hand-solved points).
  EXPECT_NEAR(coef(2), 0.6, 1e-12);
  EXPECT_NEAR(coef(3), 0.0, 1e-12);
}

// A trait of one value has nothing to explain: the error, no table, and
// no P-value; a scan says so once and leaves every marker's P missing.
TEST(Regress, TraitOfOneValueIsRefused) {
  const std::vector<std::vector<double>> t = {{1.5, 10}, {1.5, 11}, {1.5, 12}, {1.5, 13}, {1.5, 9}, {1.5, 14}};
  const std::vector<std::vector<pedbuilder::Genotype>> g = {{{1, 2}}, {{1, 1}}, {{1, 2}}, {{2, 2}}, {{1, 2}}, {{2, 2}}};
  scfix::Data d = unrelated({{"qt", 9}, {"cv", 9}, {"m1", 1}}, t, g);
  const Linear l = linear(d, {0, d.index(2), d.index(1)});
  EXPECT_EQ(l.status, status::no_variation);
  EXPECT_TRUE(has(l.out, "ERROR: The trait takes one value only among the members in the fit.\n")) << l.out;
  EXPECT_FALSE(has(l.out, "t-Value")) << l.out;
  EXPECT_EQ(l.s.pval, basics::missing_real);
  alleles_class::Allele_data a;
  freq(d.locpos[static_cast<std::size_t>(d.index(3))], 1, 0, d.ped, a);
  const regression::Regress_options o{.mode = regression::scan_mode, .marker = d.index(3)};
  const std::vector<std::int32_t> list{0, d.index(3), d.index(1)};
  const markerscan::Scan_guard scan;
  std::string out;
  for (int k = 0; k < 3; ++k) {
    Slots s;
    out += kvtest::capture([&] {
      EXPECT_EQ(regression::regress_scan(o, 2, list, view(d), a, d.ped, {s.lik, s.npar, s.pval}),
                status::no_variation);
    });
    EXPECT_EQ(s.pval, basics::missing_real);
  }
  EXPECT_EQ(out, "\nERROR: The trait takes one value only among the members in the fit.\n");
}

}  // namespace

namespace {

// Nuclear families of two founders and two children, with an affection
// status and SNPs; some members untyped or without a status.
scfix::Data families(int nfam, int nsnps, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> unif;
  std::vector<scfix::Family> fams;
  std::vector<scfix::Locus> loci = {{"aff", 10}};
  for (int s = 0; s < nsnps; ++s) loci.push_back({"s" + std::to_string(s + 1), 1});
  for (int f = 0; f < nfam; ++f) {
    scfix::Family fam{"F" + std::to_string(f + 1), {}};
    std::vector<std::array<int, 2>> g(4);
    for (int i = 0; i < 4; ++i) {
      scfix::Member m;
      m.id = std::to_string(i + 1);
      m.sex = i % 2 == 0 ? scfix::male : scfix::female;
      if (i >= 2) {
        m.fa = "1";
        m.mo = "2";
      }
      m.t = {unif(rng) < 0.05 ? M : (unif(rng) < 0.3 ? 2.0 : 1.0)};
      fam.members.push_back(m);
    }
    for (int s = 0; s < nsnps; ++s) {
      const double p = 0.15 + 0.05 * (s % 6);
      std::array<std::array<int, 2>, 4> h{};
      for (int i = 0; i < 2; ++i) h[i] = {unif(rng) < p ? 2 : 1, unif(rng) < p ? 2 : 1};
      for (int i = 2; i < 4; ++i) h[i] = {h[0][unif(rng) < 0.5 ? 0 : 1], h[1][unif(rng) < 0.5 ? 0 : 1]};
      for (int i = 0; i < 4; ++i) {
        const bool typed = unif(rng) > 0.04;
        fam.members[i].g.push_back(typed ? pedbuilder::Genotype{std::min(h[i][0], h[i][1]), std::max(h[i][0], h[i][1])}
                                         : pedbuilder::Genotype{X, X});
      }
    }
    fams.push_back(fam);
  }
  return scfix::build(loci, fams);
}

}  // namespace

// The scan's gene-dropping test, which drops 64 pseudosamples at once in
// families, counts and fits each pseudosample the drop one at a time makes
// from the same draws, the coins of ties and the generator's place after
// the test included.  Seeds set one cycle beyond their range draw the
// same deviates, but are dropped one pseudosample at a time.
TEST(RegressionScans, TheScansGeneDropIsTheDropOneAtATime) {
  int ties = 0;  // markers whose test drew
  for (const int nfam : {3, 5, 40}) {
    scfix::Data d = families(nfam, 12, 3 + static_cast<unsigned>(nfam));
    const std::int32_t aff = d.index(1);
    for (std::int32_t m = d.index(2); m <= d.index(13); ++m) {
      alleles_class::Allele_data a;
      freq(d.locpos[static_cast<std::size_t>(m)], 1, 0, d.ped, a);
      if (a.nall != 2) continue;
      const regression::Glm_options so{.model = glm_types::binomial, .marker = m, .sim = true, .iter = 150,
                                       .mincnt = 12, .plevel = -2};
      std::array<Slots, 2> s;
      std::array<std::array<std::int32_t, 3>, 2> after{};
      std::array<std::string, 2> out;
      for (int k = 0; k < 2; ++k) {
        double shape = 1.0;
        out[static_cast<std::size_t>(k)] = kvtest::capture([&] {
          rndseed::ix = 11 + m + (k == 1 ? 30269 : 0);
          rndseed::iy = 5;
          rndseed::iz = 7;
          Slots& t = s[static_cast<std::size_t>(k)];
          (void)regression::binreg_scan(so, 2, {0, m, aff}, view(d), a, d.ped, shape,
                                        {t.lik, t.npar, t.statval, t.pval});
          after[static_cast<std::size_t>(k)] = {rndseed::ix, rndseed::iy, rndseed::iz};
        });
      }
      EXPECT_EQ(out[0], out[1]);
      EXPECT_EQ(s[0].pval, s[1].pval) << nfam << " " << m;
      EXPECT_EQ(s[0].statval[3], s[1].statval[3]) << nfam << " " << m;
      // The same places on the cycles (a seed beyond its range left as set).
      const std::array<std::int32_t, 3> moduli = {30269, 30307, 30323};
      for (std::size_t j = 0; j < 3; ++j) after[1][j] %= moduli[j];
      EXPECT_EQ(after[0], after[1]) << nfam << " " << m;
      if (after[0] != std::array<std::int32_t, 3>{11 + m, 5, 7}) ++ties;
    }
  }
  EXPECT_GT(ties, 0);
}

// A marker worked out ahead (snp_plan, then snp_work_out on a room of its
// own) gives what regress_scan and binreg_scan give one marker after
// another, digit for digit: the same lines, the same statuses and results,
// linear and logistic, with and without a covariate; a SNP that separates
// the outcomes, one of a single allele and one of three alleles among them.
TEST(RegressionScans, MarkersWorkedOutAheadAreTheFitsOneAfterAnother) {
  std::mt19937 rng(17);
  std::normal_distribution<double> normal;
  std::uniform_real_distribution<double> unif;
  std::binomial_distribution<int> dose(2, 0.35);
  std::vector<std::vector<double>> t;
  std::vector<std::vector<pedbuilder::Genotype>> g;
  for (int i = 0; i < 80; ++i) {
    const bool is_case = unif(rng) < 0.4;
    t.push_back({normal(rng), is_case ? 2.0 : 1.0, i % 13 == 0 ? M : normal(rng)});
    std::vector<pedbuilder::Genotype> row;
    for (int m = 0; m < 3; ++m) {
      const int c = dose(rng);
      row.push_back(i % 11 == m ? pedbuilder::Genotype{X, X}
                                : pedbuilder::Genotype{c == 2 ? 2 : 1, c >= 1 ? 2 : 1});
    }
    // Carriers are the cases; one allele; three alleles.
    row.push_back(is_case ? pedbuilder::Genotype{1, 2} : pedbuilder::Genotype{1, 1});
    row.push_back({1, 1});
    row.push_back({1 + i % 3, 1 + (i / 3) % 3});
    g.push_back(row);
  }
  scfix::Data d = unrelated({{"q", 9}, {"aff", 10}, {"z", 9}, {"m1", 1}, {"m2", 1}, {"m3", 1}, {"sep", 1},
                             {"one", 1}, {"three", 1}},
                            t, g);
  const std::int32_t q = d.index(1), aff = d.index(2), z = d.index(3);
  struct Form {
    const char* what;
    bool linear;
    std::int32_t trait;
    bool covariate;
    int code;
  };
  const Form forms[] = {{"linear", true, q, false, 0},      {"linear on z", true, q, true, 0},
                        {"logistic", false, aff, false, 0}, {"logistic on z", false, aff, true, 0},
                        {"q > 0", false, q, false, 16}};
  int ahead = 0, separated = 0;
  for (const Form& f : forms) {
    SCOPED_TRACE(f.what);
    std::vector<std::int32_t> list = f.covariate ? std::vector<std::int32_t>{0, z, 0, f.trait}
                                                 : std::vector<std::int32_t>{0, 0, f.trait};
    const auto n = static_cast<std::int32_t>(list.size()) - 1;
    regression::Regress_options ro{.mode = regression::scan_mode, .plevel = 0};
    regression::Glm_options go{.model = glm_types::binomial, .code = f.code, .threshold = 0.0, .plevel = -2};
    list[static_cast<std::size_t>(n - 1)] = d.index(4);
    regression::Snp_plan plan;
    const markerscan::Scan_guard scan;
    regression::snp_plan(f.linear, ro, go, n, list, view(d), d.ped, plan);
    ASSERT_TRUE(plan.ahead);
    regression::Snp_room room;
    for (std::int32_t m = d.index(4); m <= d.index(9); ++m) {
      SCOPED_TRACE(m);
      alleles_class::Allele_data a;
      freq(d.locpos[static_cast<std::size_t>(m)], 1, 0, d.ped, a);
      list[static_cast<std::size_t>(n - 1)] = m;
      ro.marker = go.marker = m;
      Slots s;
      int st = 0;
      double shape = 1.0;
      const std::string plain = kvtest::capture([&] {
        st = f.linear ? regression::regress_scan(ro, n, list, view(d), a, d.ped, {s.lik, s.npar, s.pval})
                      : regression::binreg_scan(go, n, list, view(d), a, d.ped, shape,
                                                {s.lik, s.npar, s.statval, s.pval});
      });
      regression::Snp_fit fit;
      std::string text;
      regression::snp_work_out(plan, m, view(d), a, d.ped, room, fit, text);
      if (!fit.done) {
        // Only a logistic fit of other than two alleles is left to binreg.
        EXPECT_FALSE(f.linear);
        EXPECT_NE(a.nall, 2);
        continue;
      }
      ++ahead;
      if (fit.status == status::separated) ++separated;
      EXPECT_EQ(text, plain);
      EXPECT_EQ(fit.status, st);
      EXPECT_EQ(fit.pval, s.pval);
      EXPECT_EQ(fit.lik, s.lik);
      EXPECT_EQ(fit.npar, s.npar);
      if (!f.linear) {
        for (std::size_t j = 1; j <= 3; ++j) EXPECT_EQ(fit.statval[j], s.statval[j]) << j;
      }
    }
  }
  // Every marker but the logistic fits' of one and of three alleles; the
  // SNP of the cases' carriers separated in both fits of the status.
  EXPECT_EQ(ahead, 24);
  EXPECT_EQ(separated, 2);
}

// A logistic fit of the scan with one outcome among its members (the
// other typed members without a status or without the covariate) says so,
// worked out ahead, as the fit one marker after another does.
TEST(RegressionScans, AScansFitOfOneOutcomeSaysSoWorkedOutAhead) {
  struct Case {
    const char* what;
    bool covariate;
    double one;     // the status of the members in the fit
    double others;  // and of the other typed members
    const char* text;
  };
  const Case cases[] = {
      {"cases and members of no status", false, 2.0, M, "\nOnly affecteds with complete information.\n"},
      {"cases and controls without the covariate", true, 2.0, 1.0, "\nOnly affecteds with complete information.\n"},
      {"controls and members of no status", false, 1.0, M, "\nOnly unaffecteds with complete information.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::vector<double>> t;
    std::vector<std::vector<pedbuilder::Genotype>> g;
    for (int i = 0; i < 12; ++i) {
      const bool one = i % 2 == 0;  // of the one outcome, with the covariate
      t.push_back({one ? c.one : c.others, one || !c.covariate ? static_cast<double>(i % 5) : M});
      g.push_back({pedbuilder::Genotype{1, 1 + (i / 2) % 2}});
    }
    scfix::Data d = unrelated({{"aff", 10}, {"z", 9}, {"m", 1}}, t, g);
    const std::int32_t aff = d.index(1), z = d.index(2), m = d.index(3);
    std::vector<std::int32_t> list = c.covariate ? std::vector<std::int32_t>{0, z, m, aff}
                                                 : std::vector<std::int32_t>{0, m, aff};
    const auto n = static_cast<std::int32_t>(list.size()) - 1;
    const regression::Glm_options go{.model = glm_types::binomial, .marker = m, .plevel = -2};
    alleles_class::Allele_data a;
    freq(d.locpos[static_cast<std::size_t>(m)], 1, 0, d.ped, a);
    ASSERT_EQ(a.nall, 2);
    const markerscan::Scan_guard scan;
    regression::Snp_plan plan;
    regression::snp_plan(false, {}, go, n, list, view(d), d.ped, plan);
    ASSERT_TRUE(plan.ahead);
    Slots s;
    double shape = 1.0;
    int st = 0;
    const std::string plain = kvtest::capture([&] {
      st = regression::binreg_scan(go, n, list, view(d), a, d.ped, shape, {s.lik, s.npar, s.statval, s.pval});
    });
    regression::Snp_room room;
    regression::Snp_fit fit;
    std::string text;
    regression::snp_work_out(plan, m, view(d), a, d.ped, room, fit, text);
    ASSERT_TRUE(fit.done);
    EXPECT_EQ(st, status::one_outcome);
    EXPECT_EQ(fit.status, status::one_outcome);
    EXPECT_EQ(plain, c.text);
    EXPECT_EQ(text, c.text);
  }
}

namespace {

// Sixty unrelated members: an affection status, a normal covariate z and
// a SNP m, drawn from the seed.
scfix::Data affected_with_covariate(unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> normal;
  std::uniform_real_distribution<double> unif;
  std::vector<std::vector<double>> t;
  std::vector<std::vector<pedbuilder::Genotype>> g;
  for (int i = 0; i < 60; ++i) {
    t.push_back({unif(rng) < 0.4 ? 2.0 : 1.0, normal(rng)});
    g.push_back({pedbuilder::Genotype{unif(rng) < 0.3 ? 2 : 1, unif(rng) < 0.6 ? 2 : 1}});
  }
  scfix::Data d = unrelated({{"aff", 10}, {"z", 9}, {"m", 1}}, t, g);
  return d;
}

}  // namespace

// A ctrl-C pending when a marker's logistic fit and its gene-dropping
// test begin (pressed while the scan printed the marker before) stays
// pending, so that the scan stops too, and the fit draws nothing: the fit
// from the counts tests against the data alone and keeps its asymptotic
// variance; the fit with a covariate abandons its covariance and says it
// was interrupted, with no estimate.
TEST(RegressionScans, APendingCtrlCStopsTheGeneDropAndStaysPending) {
  scfix::Data d = affected_with_covariate(43);
  const std::int32_t aff = d.index(1), z = d.index(2), m = d.index(3);
  alleles_class::Allele_data a;
  freq(d.locpos[static_cast<std::size_t>(m)], 1, 0, d.ped, a);
  ASSERT_EQ(a.nall, 2);
  const markerscan::Scan_guard scan;
  for (const bool covariate : {false, true}) {
    SCOPED_TRACE(covariate);
    const std::vector<std::int32_t> list = covariate ? std::vector<std::int32_t>{0, z, m, aff}
                                                     : std::vector<std::int32_t>{0, m, aff};
    const auto n = static_cast<std::int32_t>(list.size()) - 1;
    const regression::Glm_options o{.model = glm_types::binomial, .marker = m, .sim = true, .iter = 200,
                                    .mincnt = 20, .plevel = -2};
    std::array<Slots, 2> s;
    for (int pending = 0; pending <= 1; ++pending) {
      rndseed::ix = 21;
      rndseed::iy = 22;
      rndseed::iz = 23;
      interrupt::irupt = pending;
      double shape = 1.0;
      Slots& r = s[static_cast<std::size_t>(pending)];
      int st = 0;
      (void)kvtest::capture([&] {
        st = regression::binreg_scan(o, n, list, view(d), a, d.ped, shape, {r.lik, r.npar, r.statval, r.pval});
      });
      const int left = interrupt::irupt;
      interrupt::irupt = 0;
      EXPECT_EQ(left, pending);
      if (pending == 0) {
        ASSERT_EQ(st, status::ok);
        EXPECT_NE(rndseed::ix, 21);
        continue;
      }
      EXPECT_EQ(rndseed::ix, 21);
      EXPECT_EQ(rndseed::iy, 22);
      EXPECT_EQ(rndseed::iz, 23);
      if (covariate) {
        EXPECT_EQ(st, status::interrupted);
        EXPECT_EQ(r.pval, basics::missing_real);
      } else {
        ASSERT_EQ(st, status::ok);
        EXPECT_EQ(r.pval, 1.0);
        EXPECT_EQ(r.statval[3], r.statval[2]);
        // The same estimate as uninterrupted, the variance the model's.
        EXPECT_EQ(s[0].statval[1], r.statval[1]);
        EXPECT_NE(s[0].statval[3], r.statval[3]);
      }
    }
  }
}

// A single logistic fit whose covariance a pending ctrl-C abandons says so
// and leaves no P: it never reports the estimate without its variance.
TEST(RegressionScans, ASingleFitAbandonedAtCtrlCSaysSo) {
  scfix::Data d = affected_with_covariate(44);
  const std::int32_t aff = d.index(1), z = d.index(2), m = d.index(3);
  alleles_class::Allele_data a;
  freq(d.locpos[static_cast<std::size_t>(m)], 1, 0, d.ped, a);
  const std::vector<std::int32_t> list{0, z, m, aff};
  const regression::Glm_options o{.model = glm_types::binomial, .plevel = 0};
  Slots r;
  interrupt::irupt = 1;
  double shape = 1.0;
  int st = 0;
  const std::string out = kvtest::capture([&] {
    st = regression::binreg(o, 3, list, view(d), a, d.ped, shape, {r.lik, r.npar, r.statval, r.pval});
  });
  interrupt::irupt = 0;
  EXPECT_EQ(st, status::interrupted);
  EXPECT_EQ(r.pval, basics::missing_real);
  EXPECT_NE(out.find("NOTE:  Fit abandoned at an interrupt."), std::string::npos) << out;
}

// The scan's gene-dropping P in families of four, on SNPs that have
// nothing to do with the affection status, holds its level: 199
// pseudosamples each (the data the 200th sample), 1,500 SNPs.
TEST(RegressionScans, TheScansGeneDroppingPHoldsItsLevelInFamilies) {
  scfix::Data d = families(30, 1500, 29);
  const std::int32_t aff = d.index(1);
  rndseed::ix = 101;
  rndseed::iy = 202;
  rndseed::iz = 303;
  int below = 0, tested = 0;
  const markerscan::Scan_guard scan;
  for (std::int32_t m = d.index(2); m <= d.index(1501); ++m) {
    alleles_class::Allele_data a;
    freq(d.locpos[static_cast<std::size_t>(m)], 1, 0, d.ped, a);
    if (a.nall != 2) continue;
    const regression::Glm_options o{.model = glm_types::binomial, .marker = m, .sim = true, .iter = 199,
                                    .mincnt = 1000, .plevel = -2};
    Slots s;
    double shape = 1.0;
    int st = 0;
    (void)kvtest::capture([&] {
      st = regression::binreg_scan(o, 2, {0, m, aff}, view(d), a, d.ped, shape, {s.lik, s.npar, s.statval, s.pval});
    });
    if (st != status::ok) continue;
    ++tested;
    EXPECT_GT(s.pval, 0.0);
    EXPECT_LE(s.pval, 1.0);
    if (s.pval < 0.05) ++below;
  }
  ASSERT_GE(tested, 1400);
  const double share = static_cast<double>(below) / tested;
  std::printf("scan's gene-dropping P below 0.05 in %d of %d SNPs: %.4f\n", below, tested, share);
  EXPECT_GE(share, 0.035);
  EXPECT_LE(share, 0.065);
}
