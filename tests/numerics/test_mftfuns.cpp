// Multivariate normal probabilities by the lattice rule against closed
// forms: orthant probabilities of two, three and four variables, products
// of independent intervals, and the dimension and drop rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "numerics/mftfuns.hpp"
#include "numerics/statfuns.hpp"

namespace {

struct Result {
  double value = 0, error = 0;
  std::int32_t inform = -1;
};

Result run(std::int32_t n, const std::vector<double>& lower, const std::vector<double>& upper,
           const std::vector<std::int32_t>& codes, const std::vector<double>& correl,
           double abseps = 1e-5) {
  Result r;
  mftfuns::mvndst(n, lower, upper, codes, correl, 2000000, abseps, 0, r.error, r.value, r.inform);
  return r;
}

double phi(double x) { return statfuns::zp(-x); }

TEST(Mvndst, DimensionOutsideRange) {
  std::vector<double> none(502, 0.0), r(125751, 0.0);
  std::vector<std::int32_t> codes(502, 1);
  for (std::int32_t n : {0, 501}) {
    const Result res = run(n, none, none, codes, r);
    EXPECT_EQ(res.inform, 2);
    EXPECT_EQ(res.value, 0.0);
    EXPECT_EQ(res.error, 1.0);
  }
}

TEST(Mvndst, AllLimitsInfinite) {
  const Result res = run(3, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, -1, -1, -1}, {0, 0.5, 0.5, 0.5});
  EXPECT_EQ(res.inform, 0);
  EXPECT_EQ(res.value, 1.0);
  EXPECT_EQ(res.error, 0.0);
}

TEST(Mvndst, OneAndTwoRemainingVariablesAreExactAndRepeatable) {
  // One variable left of three: P(-1 <= X <= 2).
  const Result one = run(3, {0, -1, 0, 0}, {0, 2, 0, 0}, {0, 2, -1, -1}, {0, 0.3, 0.2, 0.1});
  EXPECT_NEAR(one.value, phi(2) - phi(-1), 1e-15);
  EXPECT_EQ(one.error, 2e-16);
  // Two variables: the quadrant probability 1/4 + asin(r)/(2 pi).
  for (double r : {-0.7, 0.0, 0.5, 0.95}) {
    const Result a = run(2, {0, 0, 0}, {0, 0, 0}, {0, 1, 1}, {0, r});
    const Result b = run(2, {0, 0, 0}, {0, 0, 0}, {0, 1, 1}, {0, r});
    EXPECT_NEAR(a.value, 0.25 + std::asin(r) / (2 * M_PI), 1e-14) << r;
    EXPECT_EQ(a.value, b.value);
  }
  // A rectangle of two variables (lower, upper and both) against the
  // inclusion-exclusion of bivariate upper orthants.
  const double r = 0.4;
  const Result rect = run(2, {0, -0.5, -1}, {0, 1, 0.5}, {0, 2, 2}, {0, r});
  const double want = statfuns::mvbvu(-0.5, -1, r) - statfuns::mvbvu(1, -1, r) -
                      statfuns::mvbvu(-0.5, 0.5, r) + statfuns::mvbvu(1, 0.5, r);
  EXPECT_NEAR(rect.value, want, 1e-14);
}

TEST(Mvndst, OrthantProbabilitiesWithClosedForms) {
  struct Case {
    std::int32_t n;
    std::vector<double> correl;
    double want;
  };
  const double a = std::asin(0.5), b = std::asin(-0.2), c = std::asin(0.3);
  const std::vector<Case> cases = {
      {3, {0, 0.5, 0.5, 0.5}, 0.25},
      {3, {0, 0.5, -0.2, 0.3}, 0.125 + (a + b + c) / (4 * M_PI)},
      {4, {0, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5}, 0.2},  // 1/(n+1) at r = 1/2
      {5, std::vector<double>(11, 0.5), 1.0 / 6},
  };
  for (const Case& k : cases) {
    std::vector<double> lower(k.n + 1, 0.0);
    std::vector<std::int32_t> codes(k.n + 1, 1);
    const Result res = run(k.n, lower, lower, codes, k.correl, 1e-6);
    EXPECT_EQ(res.inform, 0) << k.n;
    EXPECT_LE(res.error, 1e-6);
    EXPECT_NEAR(res.value, k.want, std::max(3 * res.error, 1e-6)) << k.n;
  }
}

TEST(Mvndst, IndependentIntervalsMultiply) {
  // Zero correlations: the product of the univariate probabilities,
  // mixing the four kinds of limits.
  const std::vector<double> lower = {0, -1, 0.5, 0, -2}, upper = {0, 1, 0, 1.5, 0.3};
  const std::vector<std::int32_t> codes = {0, 2, 1, 0, 2};
  const Result res = run(4, lower, upper, codes, std::vector<double>(7, 0.0), 1e-7);
  const double want = (phi(1) - phi(-1)) * (1 - phi(0.5)) * phi(1.5) * (phi(0.3) - phi(-2));
  EXPECT_NEAR(res.value, want, std::max(3 * res.error, 1e-7));
}

TEST(Mvndst, ThreeVariablesContinueTheStream) {
  const std::vector<double> lower = {0, 0, 0, 0};
  const std::vector<std::int32_t> codes = {0, 1, 1, 1};
  const std::vector<double> r = {0, 0.5, 0.5, 0.5};
  const Result a = run(3, lower, lower, codes, r, 1e-3);
  const Result b = run(3, lower, lower, codes, r, 1e-3);
  EXPECT_NE(a.value, b.value);
  EXPECT_NEAR(a.value, b.value, a.error + b.error);
  EXPECT_NEAR(a.value, 0.25, a.error);
}

TEST(Mvndst, SingularCorrelationMatrix) {
  // X2 = X1: P(X1 > 0, X2 > 1, X3 > 0) with r13 = r23 = 0.5 is
  // P(X1 > 1, X3 > 0) = mvbvu(1, 0, 0.5).
  const Result res = run(3, {0, 0, 1, 0}, {0, 0, 0, 0}, {0, 1, 1, 1}, {0, 1.0, 0.5, 0.5});
  EXPECT_NEAR(res.value, statfuns::mvbvu(1, 0, 0.5), std::max(3 * res.error, 1e-5));
}

TEST(Mvndst, BudgetTooSmallReportsInformOne) {
  std::vector<double> lower(7, 0.0);
  std::vector<std::int32_t> codes(7, 1);
  std::vector<double> r(16, 0.3);
  double error = 0, value = 0;
  std::int32_t inform = -1;
  mftfuns::mvndst(6, lower, lower, codes, r, 100, 1e-12, 0, error, value, inform);
  EXPECT_EQ(inform, 1);
  EXPECT_GT(value, 0.0);
}

// The integrand taken a batch of points at a time gives each point the
// value of the integrand at that point alone, to the last bit: an upper
// and a lower limit, intervals, a variable that is a sum of two others
// (its zero pivot groups it with them, and points whose conditional
// interval is empty are 0 at once), and batches short of full.
TEST(Mvndfn, ABatchOfPointsGivesEachPointItsOwnValue) {
  struct Problem {
    std::int32_t n;
    std::vector<double> lower, upper, correl;
    std::vector<std::int32_t> codes;
  };
  const double s = std::sqrt(0.5);
  const std::vector<Problem> problems = {
      {5, {0, 0.3, -0.2, 0.5, 0.1, -1.0}, {0, 0.3, -0.2, 0.5, 0.1, -1.0},
       {0, 0.25, 0.5, 0.25, 0.125, 0.25, 0.5, 0.125, 0.25, 0.5, 0.0}, {0, 1, 0, 1, 0, 0}},
      {4, {0, -1.0, 0.0, -0.5, -2.0}, {0, 1.0, 1.5, 0.5, 0.0}, {0, 0.3, -0.2, 0.4, 0.1, 0.6, -0.3},
       {0, 2, 2, 0, 1}},
      // X3 = (X1 + X2) / sqrt 2 at most 0.9, X1 and X2 in [0.5, 1]: empty
      // for a first variable above 0.77.
      {4, {0, 0.5, 0.5, 0.0, 0.0}, {0, 1.0, 1.0, 0.9, 0.0}, {0, 0.0, s, s, 0.3, 0.2, 0.5 * s},
       {0, 2, 2, 0, 1}},
  };
  std::mt19937 gen(11);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::int32_t zeros = 0, positive = 0;
  for (const Problem& pr : problems) {
    std::int32_t infis = 0;
    double d = 0, e = 0;
    ASSERT_EQ(mftfuns::mvndnt(pr.n, pr.correl, pr.lower, pr.upper, pr.codes, infis, d, e), 0);
    const std::int32_t ndim = pr.n - infis - 1;
    ASSERT_GE(ndim, 2);
    for (const std::int32_t count : {mftfuns::batch_points, 3, 1}) {
      for (int rep = 0; rep < 20; ++rep) {
        std::vector<double> points(static_cast<std::size_t>(mftfuns::batch_points * ndim + 1), 0.0);
        std::vector<double> values(static_cast<std::size_t>(mftfuns::batch_points), -1.0);
        for (std::int32_t k = 0; k < count * ndim; ++k) points[static_cast<std::size_t>(k + 1)] = u(gen);
        mftfuns::mvndfn_batch(ndim, count, points, values);
        for (std::int32_t l = 0; l < count; ++l) {
          std::vector<double> w(static_cast<std::size_t>(ndim + 1), 0.0);
          for (std::int32_t j = 1; j <= ndim; ++j)
            w[static_cast<std::size_t>(j)] = points[static_cast<std::size_t>(l * ndim + j)];
          const double alone = mftfuns::mvndfn(ndim, w);
          const double batched = values[static_cast<std::size_t>(l)];
          EXPECT_EQ(std::memcmp(&alone, &batched, sizeof alone), 0) << alone << " " << batched;
          (alone == 0.0 ? zeros : positive) += 1;
        }
      }
    }
  }
  EXPECT_GT(zeros, 0);
  EXPECT_GT(positive, 0);
}

TEST(Mvnlms, LimitsToProbabilities) {
  double lo = 0, up = 0;
  mftfuns::mvnlms(0, 0, -1, lo, up);
  EXPECT_EQ(lo, 0.0);
  EXPECT_EQ(up, 1.0);
  mftfuns::mvnlms(0, 1.0, 0, lo, up);
  EXPECT_EQ(lo, 0.0);
  EXPECT_DOUBLE_EQ(up, phi(1.0));
  mftfuns::mvnlms(1.0, -1.0, 2, lo, up);  // an empty interval: upper raised to lower
  EXPECT_EQ(lo, up);
}

TEST(Bvnmvn, UnknownCodeIsNaN) {
  EXPECT_TRUE(std::isnan(mftfuns::bvnmvn({0, 0, 0}, {0, 0, 0}, {0, 3, 1}, 0.2)));
  EXPECT_NEAR(mftfuns::bvnmvn({0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0.5), 1.0 / 3, 1e-15);
}

TEST(Mvnuni, UniformStream) {
  double sum = 0;
  const int n = 100000;
  for (int i = 0; i < n; ++i) {
    const double u = mftfuns::mvnuni();
    ASSERT_GT(u, 0.0);
    ASSERT_LT(u, 1.0);
    sum += u;
  }
  EXPECT_NEAR(sum / n, 0.5, 0.005);
}

}  // namespace

namespace {

TEST(Mvndst, BeyondTheHundredDimensionsOfTheTable) {
  // Equicorrelation 1/2: the orthant probability of n variables is 1/(n+1).
  const std::int32_t n = 105;
  std::vector<double> lower(n + 1, 0.0), r(n * (n - 1) / 2 + 1, 0.5);
  std::vector<std::int32_t> codes(n + 1, 1);
  double error = 0, value = 0;
  std::int32_t inform = -1;
  mftfuns::mvndst(n, lower, lower, codes, r, 500000, 2e-4, 0, error, value, inform);
  EXPECT_NEAR(value, 1.0 / (n + 1), std::max(3 * error, 2e-4));
}

}  // namespace
