// Matrix inverses of packed symmetric matrices: exact, generalised and
// Gibbs-sampled, against matrices whose inverses are known.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "foundations/rngs.hpp"
#include "foundations/timelib.hpp"
#include "numerics/inverses.hpp"
#include "numerics/symmetric_matrix.hpp"

using symmetric_matrix::pos;

namespace {

double el(const std::vector<double>& a, int i, int j) {
  return i >= j ? a[pos(i, j)] : a[pos(j, i)];
}

// max |A B - I| of two packed n x n matrices.
double off_identity(const std::vector<double>& a, const std::vector<double>& b, int n) {
  double worst = 0;
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      double t = 0;
      for (int k = 1; k <= n; ++k) t += el(a, i, k) * el(b, k, j);
      worst = std::max(worst, std::fabs(t - (i == j ? 1.0 : 0.0)));
    }
  return worst;
}

TEST(Syminv, KnownInverses) {
  struct Case {
    std::vector<double> a, inv;
    double logdet;
  };
  const std::vector<Case> cases = {
      {{0, 1, 0, 1}, {0, 1, 0, 1}, 0.0},
      {{0, 2, 0, 8}, {0, 0.5, 0, 0.125}, std::log(16.0)},
      {{0, 2, 1, 2}, {0, 2.0 / 3, -1.0 / 3, 2.0 / 3}, std::log(3.0)},
  };
  for (const auto& c : cases) {
    std::vector<double> inv;
    double logdet = -1;
    int ifault = -1;
    inverses::syminv(c.a, 2, inv, logdet, ifault);
    EXPECT_EQ(ifault, 0);
    for (int k = 1; k <= 3; ++k) EXPECT_NEAR(inv[k], c.inv[k], 1e-14);
    EXPECT_NEAR(logdet, c.logdet, 1e-14);
  }
}

TEST(Syminv, InverseTimesMatrixIsIdentity) {
  const std::vector<double> a = {0, 4, 1, 5, 2, 3, 6, 0.5, 1, -1, 3};
  std::vector<double> inv;
  double logdet = 0;
  int ifault = -1;
  inverses::syminv(a, 4, inv, logdet, ifault);
  ASSERT_EQ(ifault, 0);
  EXPECT_LT(off_identity(a, inv, 4), 1e-13);
}

TEST(Syminv, SingularAndNegativeDeterminant) {
  std::vector<double> inv = {0, 9, 9, 9};
  double logdet = 5;
  int ifault = 0;
  inverses::syminv({0, 1, 0, 0}, 2, inv, logdet, ifault);  // zero second row
  EXPECT_GT(ifault, 0);
  EXPECT_EQ(logdet, 0.0);
  EXPECT_EQ(inv[1], 9.0);
  // ((1, 2), (2, 1)) has determinant -3: the inverse, logdet 0.
  inverses::syminv({0, 1, 2, 1}, 2, inv, logdet, ifault);
  EXPECT_EQ(ifault, 0);
  EXPECT_NEAR(inv[1], -1.0 / 3, 1e-15);
  EXPECT_NEAR(inv[2], 2.0 / 3, 1e-15);
  EXPECT_EQ(logdet, 0.0);
}

// A matrix singular but for rounding: ((1, 1), (1, 1 + 1e-15)) is taken as
// it is by default and reported singular with a tolerance; a ridge keeps
// its pivots far above any tolerance.
TEST(Syminv, PivotToleranceReportsRoundingSingularity) {
  std::vector<double> inv;
  double logdet = 0;
  int ifault = -1;
  const std::vector<double> near = {0, 1, 1, 1 + 1e-15};
  inverses::syminv(near, 2, inv, logdet, ifault);
  EXPECT_EQ(ifault, 0);
  EXPECT_GT(std::fabs(inv[1]), 1e14);  // the noise an inverse blows up
  inv.assign(4, 9.0);
  inverses::syminv(near, 2, inv, logdet, ifault, 1e-10);
  EXPECT_EQ(ifault, 2);
  EXPECT_EQ(inv[1], 9.0);
  inverses::syminv({0, 1.01, 1, 1.01}, 2, inv, logdet, ifault, 1e-10);
  EXPECT_EQ(ifault, 0);
  EXPECT_NEAR(inv[1], 1.01 / (1.01 * 1.01 - 1), 1e-10);
  // The tolerance is relative to the largest element: a matrix scaled by
  // 1e-12 is no more singular.
  inverses::syminv({0, 2e-12, 0, 8e-12}, 2, inv, logdet, ifault, 1e-10);
  EXPECT_EQ(ifault, 0);
  EXPECT_NEAR(inv[1] * 2e-12, 1.0, 1e-12);
}

// Values that are not finite numbers are refused at once, and elements
// near the largest number end as well (the determinant's scaling once
// never ended on an overflow).
TEST(Syminv, NonFiniteAndHugeElementsEnd) {
  std::vector<double> inv = {0, 5};
  double logdet = 0;
  int ifault = 0;
  for (const double bad : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    inverses::syminv({0, bad}, 1, inv, logdet, ifault);
    EXPECT_EQ(ifault, inverses::fault_not_finite);
    EXPECT_EQ(inv[1], 5.0);
    std::int32_t rank = 0;
    int ifail = 0;
    inverses::geninv({0, 1, bad, 1}, 2, inv, logdet, rank, ifail);
    EXPECT_EQ(ifail, inverses::fault_not_finite);
  }
  inverses::syminv({0, 9, 0, 1e308}, 2, inv, logdet, ifault);
  EXPECT_EQ(ifault, 0);
  EXPECT_NEAR(inv[1], 1.0 / 9, 1e-15);
  EXPECT_NEAR(inv[3] * 1e308, 1.0, 1e-12);
  EXPECT_NEAR(logdet, std::log(9.0) + 308 * std::log(10.0), 1e-9);
}

// A pending interrupt stops the inverses before any result.
TEST(Syminv, InterruptStopsTheInverses) {
  std::vector<double> a(1 + 50 * 51 / 2, 0.1), inv(a.size(), 7.0);
  for (int i = 1; i <= 50; ++i) a[static_cast<std::size_t>(i * (i + 1) / 2)] = 2.0;
  double logdet = 0;
  int ifault = 0, ifail = 0;
  std::int32_t rank = 0;
  interrupt::irupt = 1;
  inverses::syminv(a, 50, inv, logdet, ifault);
  inverses::geninv(a, 50, inv, logdet, rank, ifail);
  interrupt::irupt = 0;
  EXPECT_EQ(ifault, inverses::fault_interrupted);
  EXPECT_EQ(ifail, inverses::fault_interrupted);
  EXPECT_EQ(inv[1], 7.0);
  inverses::syminv(a, 50, inv, logdet, ifault);
  EXPECT_EQ(ifault, 0);
}

TEST(Geninv, AllOnesHasRankOne) {
  std::vector<double> inv;
  double logdet = 0;
  std::int32_t rank = 0;
  int ifail = -1;
  inverses::geninv({0, 1, 1, 1}, 2, inv, logdet, rank, ifail);
  EXPECT_EQ(ifail, 0);
  EXPECT_EQ(rank, 1);
  for (int k = 1; k <= 3; ++k) EXPECT_NEAR(inv[k], 0.25, 1e-14);
  EXPECT_NEAR(logdet, -2 * std::log(0.25), 1e-13);
}

TEST(Geninv, DiagonalLogdetIsExactAndFullRankMatchesSyminv) {
  std::vector<double> inv, inv2;
  double logdet = 0, logdet2 = 0;
  std::int32_t rank = 0;
  int ifail = -1, ifault = -1;
  inverses::geninv({0, 2, 0, 8}, 2, inv, logdet, rank, ifail);
  EXPECT_EQ(rank, 2);
  EXPECT_NEAR(logdet, std::log(16.0), 1e-13);
  const std::vector<double> a = {0, 4, 1, 5, 2, 3, 6};
  inverses::geninv(a, 3, inv, logdet, rank, ifail);
  inverses::syminv(a, 3, inv2, logdet2, ifault);
  EXPECT_EQ(rank, 3);
  for (int k = 1; k <= 6; ++k) EXPECT_NEAR(inv[k], inv2[k], 1e-13);
}

TEST(Geninv, MoorePenroseConditionsOfRankDeficientMatrix) {
  // ((2, 1, 3), (1, 1, 2), (3, 2, 5)): the third row is the sum of the others.
  const std::vector<double> a = {0, 2, 1, 1, 3, 2, 5};
  std::vector<double> g;
  double logdet = 0;
  std::int32_t rank = 0;
  int ifail = -1;
  inverses::geninv(a, 3, g, logdet, rank, ifail);
  EXPECT_EQ(rank, 2);
  // A G A = A and G A G = G.
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      double aga = 0, gag = 0;
      for (int k = 1; k <= 3; ++k)
        for (int l = 1; l <= 3; ++l) {
          aga += el(a, i, k) * el(g, k, l) * el(a, l, j);
          gag += el(g, i, k) * el(a, k, l) * el(g, l, j);
        }
      EXPECT_NEAR(aga, el(a, i, j), 1e-12);
      EXPECT_NEAR(gag, el(g, i, j), 1e-12);
    }
}

TEST(Matmpi, RefusalsLeaveXUntouched) {
  struct Case {
    std::int32_t m, ncol, ldx, ldv, krank;
    int ifail;
  };
  for (const Case& c : std::vector<Case>{{3, 2, 2, 2, 0, 1}, {3, 2, 3, 1, 0, 1},
                                         {2, 3, 2, 3, 0, 2}, {3, 2, 3, 2, -1, 4}}) {
    std::vector<double> x = {0, 1, 2, 3, 4, 5, 6}, work, s, e, v;
    const auto before = x;
    std::int32_t krank = c.krank;
    int ifail = -1;
    inverses::matmpi(x, work, s, e, v, c.m, c.ncol, c.ldx, c.ldv, krank, ifail);
    EXPECT_EQ(ifail, c.ifail);
    EXPECT_EQ(x, before);
  }
}

TEST(Matmpi, TallMatrixPseudoInverse) {
  // X = (1, 1, 1)' has pseudo-inverse (1/3, 1/3, 1/3); x returns its transpose.
  std::vector<double> x = {0, 1, 1, 1}, work, s, e, v;
  std::int32_t krank = 0;
  int ifail = -1;
  inverses::matmpi(x, work, s, e, v, 3, 1, 3, 1, krank, ifail);
  EXPECT_EQ(ifail, 0);
  EXPECT_EQ(krank, 1);
  for (int k = 1; k <= 3; ++k) EXPECT_NEAR(x[k], 1.0 / 3, 1e-15);
}

TEST(Gibinv, NoSamplingLeavesZero) {
  rngs::set_rng_seeds(1, 2, 3);
  std::vector<double> inv;
  double logdet = 7;
  inverses::gibinv({0, 2, 0.5, 3}, 2, inv, logdet, 0, 0);
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(inv[k], 0.0);
  EXPECT_EQ(logdet, 0.0);
}

TEST(Gibinv, EstimatesTheInverse) {
  rngs::set_rng_seeds(11, 22, 33);
  const std::vector<double> a = {0, 2, 0.5, 1};  // inverse (1, -0.5, 2) / 1.75
  std::vector<double> inv;
  double logdet = 0;
  inverses::gibinv(a, 2, inv, logdet, 4000, 0);
  EXPECT_NEAR(inv[1], 1 / 1.75, 0.04);
  EXPECT_NEAR(inv[2], -0.5 / 1.75, 0.04);
  EXPECT_NEAR(inv[3], 2 / 1.75, 0.08);
}

TEST(Gibinv, BurnInIsBoundedAndInterruptStops) {
  // For a 1 x 1 matrix with a tiny variance the two states are almost never
  // orthogonal: the burn-in must still end.
  rngs::set_rng_seeds(5, 6, 7);
  std::vector<double> inv;
  double logdet = 0;
  inverses::gibinv({0, 1e-8}, 1, inv, logdet, 1, 0);
  EXPECT_GT(inv[1], 0.0);
  interrupt::irupt = 1;
  inverses::gibinv({0, 1.0}, 1, inv, logdet, 1000000, 0);
  interrupt::irupt = 0;
  EXPECT_EQ(inv[1], 0.0);
}

TEST(Oneinv, SweepDrawsFromThePrecision) {
  rngs::set_rng_seeds(9, 8, 7);
  std::vector<double> x = {0, 0};
  double ss = 0;
  const int n = 20000;
  for (int i = 0; i < n; ++i) {
    inverses::oneinv(1, {0, 4.0}, x);
    ss += x[1] * x[1];
  }
  EXPECT_NEAR(ss / n, 0.25, 0.01);
}

}  // namespace
