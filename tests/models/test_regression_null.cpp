// The regressions against R on the same data, and the calibration of their
// P-values on data without any effect: the share of P-values below 0.05
// near 0.05 (at most near it for the gene-dropping P, which counts the
// data as one of its samples).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"
#include "common/r_peer.hpp"
#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "foundations/rndseed.hpp"
#include "foundations/status.hpp"
#include "models/glm_types.hpp"
#include "models/regression.hpp"
#include "numerics/as164_class.hpp"
#include "numerics/markerscan.hpp"

namespace {

using scfix::M;

// n unrelated members with the traits t (quantitative), a (affection), c
// (censoring, affection) and z (quantitative), and one SNP, all missing.
struct Null_data {
  scfix::Data d;
  // These are locus numbers as d.index hands them out, not data columns. value() and genotype()
  // turn them into columns through d.locpos, and the lists of model terms take the numbers as they
  // are.
  std::int32_t y = 0, aff = 0, cens = 0, z = 0, snp = 0;
  // Each member gets a family of its own, which is what makes the sample unrelated. The tests
  // build the pedigree once and overwrite its values in place for each replicate, so the structure
  // stays fixed while the data change.
  explicit Null_data(int n) {
    std::vector<scfix::Family> fams;
    for (int i = 0; i < n; ++i) {
      scfix::Member m;
      m.id = "U" + std::to_string(i + 1);
      m.sex = i % 2 == 0 ? scfix::male : scfix::female;
      // Four missing traits and one missing genotype, matching in number and order the loci passed
      // to build below. A locus added there needs a value here too.
      m.t = {M, M, M, M};
      m.g = {{scfix::X, scfix::X}};
      fams.push_back({"P" + std::to_string(i + 1), {m}});
    }
    d = scfix::build({{"t", 9}, {"a", 10}, {"c", 10}, {"z", 9}, {"snp", 1}}, fams);
    // The arguments 1 to 5 follow the order of the locus list above, so reordering that list means
    // renumbering these.
    y = d.index(1);
    aff = d.index(2);
    cens = d.index(3);
    z = d.index(4);
    snp = d.index(5);
  }
  // Returns a reference into the pedigree, so assigning to it changes the data the next fit reads.
  // Members count from 1, unlike the loop in the constructor.
  double& value(std::int32_t k, std::int32_t i) {
    return ped_class::plocus_el(d.ped, i, d.locpos[static_cast<std::size_t>(k)]);
  }
  void genotype(std::int32_t i, int count) {
    // count is the number of copies of allele 2: 0 gives 1/1, 1 gives 1/2 and 2 gives 2/2, with
    // the smaller allele first. The two alleles go to adjacent columns, and a failed assertion
    // leaves just this method, not the calling test.
    const std::int32_t a1 = count == 2 ? 2 : 1, a2 = count >= 1 ? 2 : 1;
    ASSERT_EQ(ped_class::set_geno(i, d.locpos[static_cast<std::size_t>(snp)],
                                  d.locpos[static_cast<std::size_t>(snp)] + 1, d.ped, a1, a2),
              status::ok);
  }
  locus_data::Locus_view view() const { return {d.nloci, d.loc, d.loctyp, d.locpos, d.locnotes}; }
};

// The comparison is strict, so a P of exactly 0.05 is not counted, which matters for P-values that
// move in coarse steps. The range checks also fail on NaN. The vector must not be empty, since the
// share divides by its size.
double share_below(const std::vector<double>& p) {
  std::size_t k = 0;
  for (const double v : p) {
    EXPECT_GE(v, 0.0);
    EXPECT_LE(v, 1.0);
    if (v < 0.05) ++k;
  }
  return static_cast<double>(k) / static_cast<double>(p.size());
}

// Null P-values of the marker's coefficient, model 1 the linear scan line,
// 2..6 binreg and dichotomised the logistic scan of a quantitative trait
// cut at a threshold, over reps datasets of n members drawn with seed.
constexpr int dichotomised = 0, with_covariate = -1;
// Returns one P per replicate. The marker is drawn apart from the response and the covariate, so
// its true coefficient is 0 in each model. For the dichotomised form, the cut at 0.43 leaves about
// 0.334 of a standard normal above it.
std::vector<double> null_pvalues(int model, int reps, int n, unsigned seed) {
  Null_data nd(n);
  std::mt19937 rng(seed);
  std::normal_distribution<double> normal;
  std::uniform_real_distribution<double> unif;
  std::poisson_distribution<int> pois(2.0);
  std::binomial_distribution<int> dose(2, 0.3);
  std::vector<double> p;
  alleles_class::Allele_data a;
  for (int r = 0; r < reps; ++r) {
    for (int i = 1; i <= n; ++i) {
      nd.genotype(i, dose(rng));
      nd.value(nd.y, i) = model == glm_types::poisson ? pois(rng) : normal(rng);
      // Inversion of the Weibull survivor function: (-log U)^(1/1.5) has shape 1.5 and scale 1, so
      // U = exp(-1) gives a time of 1. It replaces the normal value written on the line before.
      if (glm_types::is_survival(model)) nd.value(nd.y, i) = std::pow(-std::log(unif(rng)), 1.0 / 1.5);
      nd.value(nd.aff, i) = unif(rng) < 0.4 ? 2 : 1;
      nd.value(nd.cens, i) = unif(rng) < 0.7 ? 2 : 1;
    }
    // The allele table describes the genotypes just drawn, so it is computed anew in each
    // replicate, after the genotypes are set and before the fit that receives it.
    freq(nd.d.locpos[static_cast<std::size_t>(nd.snp)], 1, 0, nd.d.ped, a);
    double lik = 0, pval = 0, shape = 1.0;
    std::int32_t npar = 0;
    std::array<double, 4> statval{};
    // Read by the two general branches below. The dichotomised and covariate branches write out
    // their own term lists.
    const std::int32_t response = model == glm_types::binomial ? nd.aff : nd.y;
    // Element 0 is a filler because terms count from 1. The predictors come first and the response
    // last, and the count passed beside the list includes the response: 2 here, 3 with a
    // covariate.
    const std::vector<std::int32_t> list = {0, nd.snp, response};
    (void)kvtest::capture([&] {
      if (model == dichotomised) {
        // The quantitative trait's upper third against the rest, by the scan's form.
        const regression::Glm_options o{.model = glm_types::binomial, .marker = nd.snp, .code = 16,
                                        .threshold = 0.43, .plevel = -2};
        (void)regression::binreg_scan(o, 2, {0, nd.snp, nd.y}, nd.view(), a, nd.d.ped, shape,
                                      {lik, npar, statval, pval});
      } else if (model == with_covariate) {
        // The logistic scan's fit of the status on a covariate (the
        // quantitative trait) and the marker.
        const regression::Glm_options o{.model = glm_types::binomial, .marker = nd.snp, .plevel = -2};
        (void)regression::binreg_scan(o, 3, {0, nd.y, nd.snp, nd.aff}, nd.view(), a, nd.d.ped, shape,
                                      {lik, npar, statval, pval});
      } else if (model == glm_types::gaussian) {
        const regression::Regress_options o{.mode = regression::scan_mode, .marker = nd.snp, .plevel = -1};
        (void)regression::regress(o, 2, list, nd.view(), a, nd.d.ped, {lik, npar, pval});
      } else {
        // The model code goes straight through, so this branch serves the binomial, Poisson and
        // Weibull cases. The censoring trait is named for survival models, and the others pass
        // scfix::X in its place.
        const regression::Glm_options o{.model = model,
                                        .censor = glm_types::is_survival(model) ? nd.cens : scfix::X,
                                        .marker = nd.snp, .plevel = -1};
        (void)regression::binreg(o, 2, list, nd.view(), a, nd.d.ped, shape, {lik, npar, statval, pval});
      }
    });
    // pval starts at 0 in each replicate, so fits that left it unset would count as below 0.05 and
    // push the share over its upper bound instead of passing unnoticed.
    p.push_back(pval);
  }
  return p;
}

TEST(RegressionNull, CoefficientPValuesHoldTheirLevel) {
  struct Case {
    int model;
    const char* name;
    unsigned seed;
  };
  // Separate seeds give each model its own stream of data, so adding or reordering cases does not
  // change the draws of the others.
  const Case cases[] = {{glm_types::gaussian, "linear (ass q snp)", 11},
                        {glm_types::binomial, "logistic (ass aff snp)", 12},
                        {dichotomised, "logistic (ass q > t snp)", 15},
                        {with_covariate, "logistic (ass aff cov q snp)", 16},
                        {glm_types::poisson, "Poisson", 13},
                        {glm_types::weibull, "Weibull", 14}};
  for (const Case& c : cases) {
    const double share = share_below(null_pvalues(c.model, 2000, 150, c.seed));
    // With 2000 replicates the standard error of a share of 0.05 is sqrt(0.05 * 0.95 / 2000) =
    // 0.0049, so the band of 0.015 either way is about three standard errors. The seeds are fixed,
    // but the standard distributions may draw differently in another standard library.
    EXPECT_GE(share, 0.035) << c.name;
    EXPECT_LE(share, 0.065) << c.name;
    std::printf("%-24s share below 0.05: %.4f\n", c.name, share);
  }
}

// Small samples of a rare allele, affection drawn apart from it: the
// carriers are often all cases or all controls.  Exactly those samples
// (and those with one allele count, whose column is aliased) give no
// P-value, in the plain fit and in the scan's counted form alike; the
// others' Wald P is at most near its level (it is conservative at such
// counts).  With a normal covariate beside the SNP the scan's fit and the
// plain one leave out the same samples.
TEST(RegressionNull, SeparatedSamplesGiveNoPAndTheRestHoldTheirLevel) {
  // With an allele frequency of 0.04 a member is a carrier with probability 1 - 0.96^2 = 0.078, so
  // 40 members hold about three carriers. That is few enough for them to fall often on one side of
  // the status.
  const int n = 40, reps = 2000;
  Null_data nd(n);
  std::mt19937 rng(31);
  std::uniform_real_distribution<double> unif;
  std::binomial_distribution<int> dose(2, 0.04);
  alleles_class::Allele_data a;
  int separated = 0, estimated = 0, below = 0, covariate_none = 0;
  // The covariate has its own generator, so drawing it leaves the sequence of genotypes and
  // statuses from rng untouched.
  std::mt19937 other(37);
  std::normal_distribution<double> covariate;
  for (int r = 0; r < reps; ++r) {
    std::array<int, 3> cases{}, controls{};
    for (int i = 1; i <= n; ++i) {
      const int c = dose(rng);
      nd.genotype(i, c);
      const bool is_case = unif(rng) < 0.4;
      nd.value(nd.aff, i) = is_case ? 2 : 1;
      (is_case ? cases : controls)[static_cast<std::size_t>(c)]++;
    }
    // The rule of one count: no finite estimate when the counts of the
    // cases and of the controls do not interleave, or there is one count.
    int lo_case = 3, hi_case = -1, lo_ctrl = 3, hi_ctrl = -1, counts = 0;
    // The starting values 3 and -1 lie outside the possible counts 0 to 2. A sample without cases
    // therefore keeps lo_case 3 and hi_case -1, and the rule below reports no estimate for it.
    for (int c = 0; c < 3; ++c) {
      // The comma operator puts both updates under the one if; a semicolon in its place would run
      // the second for empty cells as well.
      if (cases[static_cast<std::size_t>(c)] > 0) lo_case = std::min(lo_case, c), hi_case = std::max(hi_case, c);
      if (controls[static_cast<std::size_t>(c)] > 0) lo_ctrl = std::min(lo_ctrl, c), hi_ctrl = std::max(hi_ctrl, c);
      if (cases[static_cast<std::size_t>(c)] + controls[static_cast<std::size_t>(c)] > 0) ++counts;
    }
    // Equality counts as separation, because groups that meet at a single count still drive the
    // estimate to infinity. Controls with counts {0} and cases with {0, 1} give hi_ctrl 0 <=
    // lo_case 0, so none is true. Controls {0, 2} and cases {1} interleave: neither 2 <= 1 nor 1
    // <= 0 holds, and a finite estimate exists.
    const bool none = counts < 2 || hi_ctrl <= lo_case || hi_case <= lo_ctrl;
    freq(nd.d.locpos[static_cast<std::size_t>(nd.snp)], 1, 0, nd.d.ped, a);
    // A sample in which one allele is absent is left before either fit and enters none of the
    // tallies, so separated and estimated together can fall short of reps.
    if (a.nall < 2) continue;
    const std::vector<std::int32_t> list = {0, nd.snp, nd.aff};
    double p1 = 0, p2 = 0, lik = 0, shape = 1.0;
    std::int32_t npar = 0;
    std::array<double, 4> statval{};
    (void)kvtest::capture([&] {
      const regression::Glm_options o{.model = glm_types::binomial, .marker = nd.snp, .plevel = -1};
      (void)regression::binreg(o, 2, list, nd.view(), a, nd.d.ped, shape, {lik, npar, statval, p1});
      const regression::Glm_options q{.model = glm_types::binomial, .marker = nd.snp, .plevel = -2};
      (void)regression::binreg_scan(q, 2, list, nd.view(), a, nd.d.ped, shape, {lik, npar, statval, p2});
    });
    // The missing value is a marker assigned whole, not a computed number, so exact comparison is
    // right. Both directions are tested: a P where no estimate exists fails, and so does a missing
    // P where one exists.
    ASSERT_EQ(p1 == basics::missing_real, none) << "sample " << r << " P " << p1;
    ASSERT_EQ(p2 == basics::missing_real, none) << "sample " << r << " P " << p2;
    // With a covariate beside the SNP, the scan's fit from the cross
    // products and binreg's rotations give no estimate for the same
    // samples and the same P for the others.
    for (int i = 1; i <= n; ++i) nd.value(nd.y, i) = covariate(other);
    double c1 = 0, c2 = 0;
    (void)kvtest::capture([&] {
      // The marker now stands second, after the covariate, and is identified to the fits by
      // .marker rather than by its place in the list.
      const std::vector<std::int32_t> with = {0, nd.y, nd.snp, nd.aff};
      const regression::Glm_options o{.model = glm_types::binomial, .marker = nd.snp, .plevel = -1};
      (void)regression::binreg(o, 3, with, nd.view(), a, nd.d.ped, shape, {lik, npar, statval, c1});
      const regression::Glm_options q{.model = glm_types::binomial, .marker = nd.snp, .plevel = -2};
      (void)regression::binreg_scan(q, 3, with, nd.view(), a, nd.d.ped, shape, {lik, npar, statval, c2});
    });
    // The rule in none does not settle this case: a combination of covariate and SNP can separate
    // the status where the SNP alone does not. The two fits are therefore held against each other
    // instead of against the rule.
    ASSERT_EQ(c1 == basics::missing_real, c2 == basics::missing_real) << "sample " << r << " P " << c1 << " " << c2;
    if (c1 != basics::missing_real) {
      EXPECT_NEAR(c1, c2, 1e-6) << "sample " << r;
    }
    covariate_none += c1 == basics::missing_real ? 1 : 0;
    // Samples without an estimate hold the missing value in p1 and must leave here, before it
    // could be compared with 0.05 or enter the denominator of the share.
    if (none) {
      ++separated;
      continue;
    }
    EXPECT_NEAR(p1, p2, 1e-6);
    ++estimated;
    if (p1 < 0.05) ++below;
  }
  // These floors make sure that both kinds of sample really occurred. Without them the comparisons
  // above could pass with hardly anything to compare.
  EXPECT_GT(separated, 200);
  EXPECT_GT(covariate_none, 200);
  EXPECT_GT(estimated, 500);
  const double share = static_cast<double>(below) / estimated;
  // There is no lower bound, since the Wald test falls below its nominal level at such small
  // carrier counts.
  EXPECT_LE(share, 0.065);
  std::printf("separated %d of %d; estimated share below 0.05: %.4f\n", separated, reps, share);
}

TEST(RegressionNull, GeneDroppingPValueIsAtMostItsLevel) {
  Null_data nd(60);
  std::mt19937 rng(21);
  std::uniform_real_distribution<double> unif;
  std::binomial_distribution<int> dose(2, 0.3);
  // Shared generator state, set once before the loop and not per replicate. The local rng draws
  // the genotypes and the affection only.
  rndseed::ix = 11;
  rndseed::iy = 222;
  rndseed::iz = 3333;
  std::vector<double> p;
  alleles_class::Allele_data a;
  for (int r = 0; r < 300; ++r) {
    for (int i = 1; i <= 60; ++i) {
      nd.genotype(i, dose(rng));
      nd.value(nd.aff, i) = unif(rng) < 0.5 ? 2 : 1;
    }
    freq(nd.d.locpos[static_cast<std::size_t>(nd.snp)], 1, 0, nd.d.ped, a);
    double lik = 0, pval = 0, shape = 1.0;
    std::int32_t npar = 0;
    std::array<double, 4> statval{};
    // With 39 drops and the data counted as one more sample, P moves in steps of 1/40. Since 2/40
    // is not below 0.05, only the smallest value, 0.025, counts, and a share near 0.025 is
    // expected. mincnt lies far above iter, so a count over the drops cannot reach it.
    const regression::Glm_options o{.model = glm_types::binomial, .marker = nd.snp, .sim = true, .iter = 39,
                                    .mincnt = 1000, .plevel = -1};
    (void)kvtest::capture([&] {
      (void)regression::binreg(o, 2, {0, nd.snp, nd.aff}, nd.view(), a, nd.d.ped, shape,
                               {lik, npar, statval, pval});
    });
    p.push_back(pval);
  }
  const double share = share_below(p);
  std::printf("gene-dropping P share below 0.05: %.4f\n", share);
  EXPECT_LE(share, 0.065);
  // The lower bound catches a P that is hardly ever small, which the upper bound alone would let
  // through.
  EXPECT_GE(share, 0.01);
}

TEST(RegressionNull, MultipleImputationWaldHoldsItsLevel) {
  // y and z independent; a third of z missing and imputed five times from
  // the regression of z on y over the members who have z, its
  // coefficients and residual variance drawn afresh for each imputation
  // (a proper imputation); each imputation's linear fit of y on z combined.
  const int n = 120, m = 5;
  Null_data nd(n);
  std::mt19937 rng(33);
  std::normal_distribution<double> normal;
  std::uniform_real_distribution<double> unif;
  std::vector<double> p;
  // One element longer than n, so that the vectors share the pedigree's numbering from 1; element
  // 0 stays unread.
  std::vector<double> zfull(static_cast<std::size_t>(n) + 1), yv(static_cast<std::size_t>(n) + 1);
  std::vector<bool> hidden(static_cast<std::size_t>(n) + 1);
  // The model of y on z holds no marker, so an empty allele table is passed.
  alleles_class::Allele_data none;
  for (int r = 0; r < 1000; ++r) {
    double sy = 0, sz = 0, syy = 0, syz = 0;
    int k = 0;
    for (int i = 1; i <= n; ++i) {
      const auto u = static_cast<std::size_t>(i);
      yv[u] = normal(rng);
      nd.value(nd.y, i) = yv[u];
      zfull[u] = normal(rng);
      hidden[u] = unif(rng) < 1.0 / 3.0;
      // Only members whose z is kept enter the sums, so k, about 80 of the 120, is the sample size
      // of the imputation regression.
      if (!hidden[u]) {
        sy += yv[u];
        sz += zfull[u];
        syy += yv[u] * yv[u];
        syz += yv[u] * zfull[u];
        ++k;
      }
    }
    // sxx is the centred sum of squares of y, the predictor in the imputation step. The roles turn
    // round in the fit below, where z predicts y.
    const double my = sy / k, mz = sz / k, sxx = syy - k * my * my;
    const double slope = (syz - k * my * mz) / sxx, icpt = mz - slope * my;
    double rss = 0;
    for (int i = 1; i <= n; ++i) {
      const auto u = static_cast<std::size_t>(i);
      if (hidden[u]) continue;
      const double e = zfull[u] - icpt - slope * yv[u];
      rss += e * e;
    }
    std::chi_squared_distribution<double> chi(k - 2);
    regression::Mi_sums sums;
    for (int rep = 0; rep < m; ++rep) {
      // The residual sum of squares over a chi-squared draw on k - 2 degrees of freedom gives a
      // variance that carries its own uncertainty. With rss = 78, a draw of 78 gives 1.0 and a
      // draw of 65 gives 1.2.
      const double s2 = rss / chi(rng);
      const double b = slope + std::sqrt(s2 / sxx) * normal(rng);
      // The line is drawn through its height at the mean of y, with variance s2 / k. That height
      // is independent of the slope, so the two draws can be made separately; the intercept
      // follows by moving back b * my.
      const double a = mz - b * my + std::sqrt(s2 / k) * normal(rng);
      for (int i = 1; i <= n; ++i) {
        const auto u = static_cast<std::size_t>(i);
        // The hidden members get the line plus fresh residual noise. Without the noise the imputed
        // points would lie exactly on the line and the variance of z would be too small. The
        // others get their true value back.
        nd.value(nd.z, i) = hidden[u] ? a + b * yv[u] + std::sqrt(s2) * normal(rng) : zfull[u];
      }
      double lik = 0, pval = 0;
      std::int32_t npar = 0;
      (void)kvtest::capture([&] {
        (void)regression::regress({.mode = regression::silent_mode}, 2, {0, nd.z, nd.y}, nd.view(), none, nd.d.ped,
                                  {lik, npar, pval});
      });
      // The fit leaves its results in shared arrays, so they must be read before the next fit.
      // b[1] is the intercept and b[2] the slope; cov is a packed lower triangle, where the
      // variance of coefficient 2 sits at 2 * 3 / 2 = 3.
      regression::mi_add(sums, lik, as164_class::b[2], as164_class::cov[3], 1.0);
    }
    p.push_back(regression::mi_combine(sums).pval);
  }
  const double share = share_below(p);
  std::printf("MI Wald share below 0.05: %.4f\n", share);
  // With 1000 replicates the standard error of the share is about 0.0069, so this band is a little
  // over two standard errors wide on each side.
  EXPECT_GE(share, 0.035);
  EXPECT_LE(share, 0.065);
}

// ---- R on the same data -------------------------------------------------------

using rpeer::r_vector;

TEST(RegressionPeers, LinearLogisticAndPoissonAgreeWithR) {
  if (!rpeer::have_r()) GTEST_SKIP() << "Rscript not found";
  const int n = 80;
  Null_data nd(n);
  std::mt19937 rng(41);
  std::normal_distribution<double> normal;
  std::uniform_real_distribution<double> unif;
  std::binomial_distribution<int> dose(2, 0.4);
  std::vector<double> g, y, a, z, off;
  for (int i = 1; i <= n; ++i) {
    const int c = dose(rng);
    nd.genotype(i, c);
    g.push_back(c);
    z.push_back(normal(rng));
    y.push_back(1.0 + 0.5 * c + 0.3 * z.back() + normal(rng));
    // The logit is -0.5 + 0.6c, so the chance of being affected rises from 0.38 with no copy of
    // allele 2 to 0.67 with two.
    a.push_back(unif(rng) < 1.0 / (1.0 + std::exp(-(-0.5 + 0.6 * c))) ? 1 : 0);
    off.push_back(std::log(1.0 + unif(rng)));
    nd.value(nd.y, i) = y.back();
    // R's binomial family takes 0/1, while the affection trait is coded 1/2.
    nd.value(nd.aff, i) = a.back() + 1;
    nd.value(nd.z, i) = z.back();
  }
  alleles_class::Allele_data al;
  freq(nd.d.locpos[static_cast<std::size_t>(nd.snp)], 1, 0, nd.d.ped, al);
  // Counts for the Poisson fit: the quantitative trait t rewritten.
  Null_data pd(n);
  std::vector<double> counts;
  for (int i = 1; i <= n; ++i) {
    // The second pedigree repeats the genotypes of the first, so one vector g serves R in all
    // three models. The vectors count from 0 and the members from 1, hence the i - 1.
    pd.genotype(i, static_cast<int>(g[static_cast<std::size_t>(i - 1)]));
    std::poisson_distribution<int> pois(std::exp(0.2 + 0.3 * g[static_cast<std::size_t>(i - 1)] +
                                                 off[static_cast<std::size_t>(i - 1)]));
    counts.push_back(pois(rng));
    pd.value(pd.y, i) = counts.back();
    // The trait z carries the offset in this pedigree and is named as .offset in the Poisson fit
    // below.
    pd.value(pd.z, i) = off[static_cast<std::size_t>(i - 1)];
  }
  const std::string data = "g <- " + r_vector(g) + "\ny <- " + r_vector(y) + "\na <- " + r_vector(a) +
                           "\nz <- " + r_vector(z) + "\nk <- " + r_vector(counts) + "\no <- " + r_vector(off) + "\n";
  // Each model prints its estimates and then its standard errors, so the linear fit fills r[0..5],
  // the logistic r[6..11] and the Poisson r[12..15]. Seventeen digits carry a double through text
  // without loss.
  const std::vector<double> r = rpeer::run(
      data +
      "f <- summary(lm(y ~ g + z))$coefficients\n"
      "writeLines(format(c(f[, 1], f[, 2]), digits = 17))\n"
      "h <- summary(glm(a ~ g + z, family = binomial))$coefficients\n"
      "writeLines(format(c(h[, 1], h[, 2]), digits = 17))\n"
      "q <- summary(glm(k ~ g + offset(o), family = poisson))$coefficients\n"
      "writeLines(format(c(q[, 1], q[, 2]), digits = 17))\n");
  ASSERT_EQ(r.size(), 16u);
  double lik = 0, pval = 0, shape = 1.0;
  std::int32_t npar = 0;
  std::array<double, 4> statval{};
  (void)kvtest::capture([&] {
    (void)regression::regress({.mode = regression::silent_mode, .marker = nd.snp}, 3, {0, nd.snp, nd.z, nd.y},
                              nd.view(), al, nd.d.ped, {lik, npar, pval});
  });
  for (int j = 1; j <= 3; ++j) {
    EXPECT_NEAR(as164_class::b[static_cast<std::size_t>(j)], r[static_cast<std::size_t>(j - 1)], 1e-9) << "lm b" << j;
    // The diagonal of the packed triangle sits at j(j + 1)/2, that is 1, 3 and 6 for the three
    // coefficients. The matching standard errors from R start at r[3].
    EXPECT_NEAR(std::sqrt(as164_class::cov[static_cast<std::size_t>(j * (j + 1) / 2)]),
                r[static_cast<std::size_t>(j + 2)], 1e-9)
        << "lm se" << j;
  }
  (void)kvtest::capture([&] {
    (void)regression::binreg({.model = glm_types::binomial, .marker = nd.snp, .plevel = -1}, 3,
                             {0, nd.snp, nd.z, nd.aff}, nd.view(), al, nd.d.ped, shape, {lik, npar, statval, pval});
  });
  for (int j = 1; j <= 3; ++j) {
    // The term order g, z must match R's formula, since coefficients are compared by position
    // after the intercept. The tolerance is wider than for the linear model because both programs
    // stop an iteration at their own criterion.
    EXPECT_NEAR(as164_class::b[static_cast<std::size_t>(j)], r[static_cast<std::size_t>(j + 5)], 1e-5) << "glm b" << j;
    EXPECT_NEAR(std::sqrt(as164_class::cov[static_cast<std::size_t>(j * (j + 1) / 2)]),
                r[static_cast<std::size_t>(j + 8)], 1e-4)
        << "glm se" << j;
  }
  // r[7] is R's estimate for g: statval[1] holds the marker's coefficient, not the intercept.
  EXPECT_NEAR(statval[1], r[7], 1e-5);
  alleles_class::Allele_data pal;
  freq(pd.d.locpos[static_cast<std::size_t>(pd.snp)], 1, 0, pd.d.ped, pal);
  (void)kvtest::capture([&] {
    (void)regression::binreg({.model = glm_types::poisson, .offset = pd.z, .marker = pd.snp, .plevel = -1}, 2,
                             {0, pd.snp, pd.y}, pd.view(), pal, pd.d.ped, shape, {lik, npar, statval, pval});
  });
  for (int j = 1; j <= 2; ++j) {
    EXPECT_NEAR(as164_class::b[static_cast<std::size_t>(j)], r[static_cast<std::size_t>(j + 11)], 1e-4)
        << "poisson b" << j;
    EXPECT_NEAR(std::sqrt(as164_class::cov[static_cast<std::size_t>(j * (j + 1) / 2)]),
                r[static_cast<std::size_t>(j + 13)], 1e-4)
        << "poisson se" << j;
  }
}

// The linear scan's line of each marker (the marker's coefficient after a
// covariate, its SE, and the two-tailed t P on the residual df) against
// R's lm on the same members, three SNPs of one scan, some genotypes
// missing.
TEST(RegressionPeers, LinearScanAgreesWithLmPerMarker) {
  if (!rpeer::have_r()) GTEST_SKIP() << "Rscript not found";
  const int n = 60;
  const double freqs[] = {0.15, 0.3, 0.5};
  std::mt19937 rng(61);
  std::normal_distribution<double> normal;
  std::vector<scfix::Family> fams;
  std::vector<std::vector<double>> dose(3);
  std::vector<double> y, z;
  for (int i = 0; i < n; ++i) {
    scfix::Member m;
    m.id = "U" + std::to_string(i + 1);
    m.sex = i % 2 == 0 ? scfix::male : scfix::female;
    double eta = 0.0;
    for (int k = 0; k < 3; ++k) {
      std::binomial_distribution<int> b(2, freqs[k]);
      const int c = b(rng);
      // Each SNP untyped in a few members (NA for R).
      const bool typed = (i + 3 * k) % 9 != 0;
      // NaN holds the member's place so that the vector stays aligned with y and z; lm then drops
      // that row. The pattern leaves out 7, 6 and 7 members for the three SNPs, so nobs should be
      // 53, 54 and 53.
      dose[static_cast<std::size_t>(k)].push_back(typed ? c : std::nan(""));
      m.g.push_back(typed ? pedbuilder::Genotype{c == 2 ? 2 : 1, c >= 1 ? 2 : 1} : pedbuilder::Genotype{M, M});
      // The effect is added even when the genotype is recorded as missing, so y does not reveal
      // who is untyped to the fit in any other way than through its value. The effects per allele
      // are 0.3, 0.6 and 0.9.
      eta += 0.3 * (k + 1) * c;
    }
    z.push_back(normal(rng));
    y.push_back(eta + 0.5 * z.back() + normal(rng));
    m.t = {y.back(), z.back()};
    fams.push_back({"P" + std::to_string(i + 1), {m}});
  }
  scfix::Data d = scfix::build({{"y", 9}, {"z", 9}, {"s1", 1}, {"s2", 1}, {"s3", 1}}, fams);
  std::string script = "y <- " + rpeer::r_vector(y) + "\nz <- " + rpeer::r_vector(z) + "\n";
  // The untyped as R's NA.
  const auto with_na = [](std::string v) {
    // A sign before the text is swallowed too, so "-nan,2" becomes "NA,2". The replacement is in
    // capitals and cannot match again, so the search moves on and ends.
    for (std::size_t at = v.find("nan"); at != std::string::npos; at = v.find("nan", at)) {
      const std::size_t from = at > 0 && v[at - 1] == '-' ? at - 1 : at;
      v.replace(from, at + 3 - from, "NA");
    }
    return v;
  };
  for (int k = 0; k < 3; ++k)
    script += "g <- " + with_na(rpeer::r_vector(dose[static_cast<std::size_t>(k)])) +
              "\nf <- summary(lm(y ~ z + g))$coefficients\n"
              "writeLines(format(c(f[3, 1], f[3, 2], f[3, 4]), digits = 17))\n";
  const std::vector<double> r = rpeer::run(script);
  ASSERT_EQ(r.size(), 9u);
  const locus_data::Locus_view view{d.nloci, d.loc, d.loctyp, d.locpos, d.locnotes};
  // Declared outside the loop, so it lives through all three regress_scan calls.
  const markerscan::Scan_guard scan;
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k + 1);
    const std::int32_t m = d.index(3 + k);
    alleles_class::Allele_data a;
    freq(d.locpos[static_cast<std::size_t>(m)], 1, 0, d.ped, a);
    double lik = 0, pval = 0;
    std::int32_t npar = 0;
    const regression::Regress_options o{.mode = regression::scan_mode, .marker = m, .coding = 1, .plevel = 0};
    const std::string line = kvtest::capture([&] {
      ASSERT_EQ(regression::regress_scan(o, 3, {0, d.index(2), m, d.index(1)}, view, a, d.ped, {lik, npar, pval}),
                status::ok);
    });
    std::istringstream f(line);
    std::string name, a2, a1, tag;
    double af = 0, beta = 0, se = 0, t = 0, shown = 0;
    int nobs = 0;
    // If one field fails to parse, the later ones stay unread and tag stays empty, so the check on
    // tag below also guards the numbers before it.
    f >> name >> a2 >> a1 >> af >> nobs >> beta >> se >> t >> shown >> tag;
    ASSERT_EQ(tag, "SNP") << line;
    const auto at = [&](int j) { return r[static_cast<std::size_t>(3 * k + j)]; };
    // The line's four significant digits, the stored P in full.
    EXPECT_NEAR(beta, at(0), 5e-4 * std::fabs(at(0))) << line;
    EXPECT_NEAR(se, at(1), 5e-4 * at(1)) << line;
    // The P comes from the output argument and not from the printed line, which is why it can be
    // held to a far tighter relative tolerance than beta and se.
    EXPECT_NEAR(pval, at(2), 1e-9 * at(2)) << line;
    const auto& dk = dose[static_cast<std::size_t>(k)];
    EXPECT_EQ(nobs, std::count_if(dk.begin(), dk.end(), [](double v) { return !std::isnan(v); })) << line;
  }
}

}  // namespace

namespace {

// The logistic scan's coefficient and standard error against plink1.9
// --logistic beta on the same members and SNP.
TEST(RegressionPeers, LogisticScanAgreesWithPlink) {
  if (std::system("command -v plink1.9 >/dev/null 2>&1") != 0) GTEST_SKIP() << "plink1.9 not found";
  const int n = 300;
  Null_data nd(n);
  std::mt19937 rng(51);
  std::uniform_real_distribution<double> unif;
  std::binomial_distribution<int> dose(2, 0.3);
  // The process number keeps the files of test programs running at the same time in one directory
  // apart.
  const std::string stem = "plink_peer_" + std::to_string(getpid());
  std::ostringstream ped;
  for (int i = 1; i <= n; ++i) {
    const int c = dose(rng);
    nd.genotype(i, c);
    const bool affected = unif(rng) < 1.0 / (1.0 + std::exp(-(-0.8 + 0.5 * c)));
    nd.value(nd.aff, i) = affected ? 2 : 1;
    // Allele 1 is A, allele 2 (the rarer) C: plink counts C.
    ped << "P" << i << " U" << i << " 0 0 " << (i % 2 == 0 ? 2 : 1) << ' ' << (affected ? 2 : 1) << ' '
        << (c == 2 ? "C C" : c == 1 ? "A C" : "A A") << '\n';
  }
  kvtest::write_file(stem + ".ped", ped.str());
  kvtest::write_file(stem + ".map", "1 snp 0 1000\n");
  // The option --ci adds the standard error column that the parsing below expects right after the
  // coefficient.
  const std::string cmd = "plink1.9 --file " + stem + " --logistic beta --ci 0.95 --allow-no-sex --out " + stem +
                          " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream in(stem + ".assoc.logistic");
  std::string head, line;
  std::getline(in, head);
  double beta = 0, se = 0;
  // The loop stops at the row of the additive test, so beta and se keep the values of that row.
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string chr, snp, bp, a1, test, nmiss;
    f >> chr >> snp >> bp >> a1 >> test >> nmiss >> beta >> se;
    if (test == "ADD") break;
  }
  // The results have been read by now. The outcome of each removal is ignored, so a file that
  // plink did not write does no harm.
  for (const char* ext : {".ped", ".map", ".assoc.logistic", ".log", ".nosex"})
    std::remove((stem + ext).c_str());
  alleles_class::Allele_data a;
  freq(nd.d.locpos[static_cast<std::size_t>(nd.snp)], 1, 0, nd.d.ped, a);
  double lik = 0, pval = 0, shape = 1.0;
  std::int32_t npar = 0;
  std::array<double, 4> statval{};
  (void)kvtest::capture([&] {
    (void)regression::binreg_scan({.model = glm_types::binomial, .marker = nd.snp, .plevel = -2}, 2,
                                  {0, nd.snp, nd.aff}, nd.view(), a, nd.d.ped, shape, {lik, npar, statval, pval});
  });
  // plink prints four significant digits.
  EXPECT_NEAR(statval[1], beta, 5e-4 * std::fabs(beta) + 1e-4);
  // statval[2] is the variance of the coefficient, hence the root. The absolute term in the
  // tolerance leaves room for the two iterations ending at slightly different points.
  EXPECT_NEAR(std::sqrt(statval[2]), se, 5e-4 * se + 1e-4);
}

}  // namespace
