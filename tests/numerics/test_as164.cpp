// Givens least squares: a small regression checked by hand, aliased
// columns, constraints, and the size and fault rules.
#include <gtest/gtest.h>

#include <vector>

#include "numerics/as164.hpp"

namespace {

// Fits y = a + b x by rows (1, x, y) with unit weights.
struct Fit {
  std::int32_t np, ncov;
  std::vector<double> cov;
  explicit Fit(std::int32_t n) : np(n), ncov(n * (n + 1) / 2) { as164::inicov(np, ncov, cov); }
  int add(std::vector<double> w, double weight = 1.0) {
    int f = 0;
    as164::givenc(cov, ncov, np, w, weight, f);
    return f;
  }
};

TEST(As164, StraightLineByHand) {
  Fit f(3);
  for (const auto& [x, y] : std::vector<std::pair<double, double>>{{1, 1}, {2, 2}, {3, 2}})
    EXPECT_EQ(f.add({0, 1, x, y}), 0);
  std::vector<double> work;
  int fault = 0;
  as164::alias(f.cov, f.ncov, 3, 1e-15, work, fault);
  EXPECT_EQ(fault, 0);
  std::vector<double> beta;
  as164::bsub(f.cov, f.ncov, 3, beta, 2, fault);
  EXPECT_EQ(fault, 0);
  EXPECT_NEAR(beta[1], 2.0 / 3.0, 1e-12);
  EXPECT_NEAR(beta[2], 0.5, 1e-12);
  double ss = 0.0, df = 0.0;
  as164::sscomp(f.cov, f.ncov, 3, 3, 0, ss, df, fault);
  EXPECT_NEAR(ss, 1.0 / 6.0, 1e-12);
  EXPECT_EQ(df, 1.0);
  as164::sscomp(f.cov, f.ncov, 3, 3, 1, ss, df, fault);
  EXPECT_NEAR(ss, 25.0 / 3.0, 1e-12);  // n mean(y)^2
  as164::sscomp(f.cov, f.ncov, 3, 3, 2, ss, df, fault);
  EXPECT_NEAR(ss, 0.5, 1e-12);  // b^2 Sxx
  EXPECT_EQ(df, 1.0);
  std::vector<double> v;
  as164::var(f.cov, f.ncov, v, 3, 3, 3, 1, fault);
  EXPECT_EQ(fault, 0);
  const double s2 = 1.0 / 6.0;
  EXPECT_NEAR(v[1], s2 * (1.0 / 3.0 + 4.0 / 2.0), 1e-12);  // var(a)
  EXPECT_NEAR(v[2], -2.0 * s2 / 2.0, 1e-12);                // cov(a, b)
  EXPECT_NEAR(v[3], s2 / 2.0, 1e-12);                       // var(b)
  as164::sscomp(f.cov, f.ncov, 3, 3, 3, ss, df, fault);
  EXPECT_EQ(fault, 2);
  as164::sscomp(f.cov, 2, 3, 3, -1, ss, df, fault);
  EXPECT_EQ(fault, 3);
}

TEST(As164, FirstRowAndZeroRow) {
  Fit f(3);
  EXPECT_EQ(f.add({0, 0, 0, 0}), 0);
  EXPECT_EQ(f.cov[1], -1.0);
  EXPECT_EQ(f.add({0, 2, 4, 6}, 1.0), 0);
  EXPECT_DOUBLE_EQ(f.cov[1], 0.25);  // weight / w1^2
  EXPECT_DOUBLE_EQ(f.cov[2], 2.0);   // R(1, 2)
  EXPECT_DOUBLE_EQ(f.cov[4], 3.0);   // theta_1
  EXPECT_EQ(f.cov[6], -1.0);         // nothing reached the response yet
  EXPECT_EQ(f.add({0, 1, 1, 1}, -1.0), 2);
}

TEST(As164, IdenticalColumnsAreAliased) {
  Fit f(4);
  for (const auto& [x, y] : std::vector<std::pair<double, double>>{{1, 1}, {2, 3}, {4, 4}, {5, 7}})
    f.add({0, 1, x, x, y});
  std::vector<double> work, beta, v;
  int fault = 0;
  as164::alias(f.cov, f.ncov, 4, 1e-15, work, fault);
  as164::bsub(f.cov, f.ncov, 4, beta, 3, fault);
  EXPECT_EQ(fault, -1);
  EXPECT_EQ(beta[3], 0.0);
  double ss = 0.0, df = 0.0;
  as164::sscomp(f.cov, f.ncov, 4, 4, 0, ss, df, fault);
  EXPECT_EQ(df, 2.0);  // 4 - 3 + 1 aliased
  as164::sscomp(f.cov, f.ncov, 4, 4, 3, ss, df, fault);
  EXPECT_EQ(df, 0.0);
  as164::var(f.cov, f.ncov, v, 6, 4, 4, 1, fault);
  EXPECT_EQ(fault, 0);
  EXPECT_EQ(v[6], 0.0);
  EXPECT_GT(v[3], 0.0);
}

TEST(As164, ResponseOnlyAndConstraints) {
  Fit f(1);
  f.add({0, 3.0});
  f.add({0, 4.0});
  std::vector<double> work, beta;
  int fault = 0;
  as164::alias(f.cov, f.ncov, 1, 1e-15, work, fault);
  as164::bsub(f.cov, f.ncov, 1, beta, 0, fault);
  EXPECT_EQ(fault, 0);
  double ss = 0.0, df = 0.0;
  as164::sscomp(f.cov, f.ncov, 1, 2, 0, ss, df, fault);
  EXPECT_NEAR(ss, 25.0, 1e-12);
  EXPECT_EQ(df, 2.0);
  // a + b = 1 as an exact constraint, repeated, then contradicted.
  Fit c(3);
  EXPECT_EQ(c.add({0, 1, 1, 1}, 0.0), 0);
  EXPECT_EQ(c.cov[1], 0.0);
  EXPECT_EQ(c.add({0, 1, 1, 1}, 0.0), -1);
  EXPECT_EQ(c.add({0, 1, 1, 2}, 0.0), 3);
  // A later row that ends in an empty row stops there; one that reaches the
  // response column meets the zero residual diagonal again.
  EXPECT_EQ(c.add({0, 1, 0, 1}, 1.0), 0);
  EXPECT_EQ(c.add({0, 1, 0, 1}, 1.0), 3);
  double ss3 = 0.0, df3 = 0.0;
  as164::sscomp(c.cov, c.ncov, 3, 2, 0, ss3, df3, fault);
  EXPECT_EQ(ss3, 0.0);
  std::vector<double> v;
  as164::var(c.cov, c.ncov, v, 3, 3, 1, 1, fault);
  EXPECT_EQ(fault, 2);  // no residual degrees of freedom left
}

TEST(As164, NoResidualDegreesOfFreedom) {
  Fit f(3);
  f.add({0, 1, 1, 2});
  f.add({0, 1, 2, 3});
  std::vector<double> v;
  int fault = 0;
  as164::var(f.cov, f.ncov, v, 3, 3, 2, 1, fault);
  EXPECT_EQ(fault, 2);
  as164::var(f.cov, f.ncov, v, 2, 3, 2, 1, fault);
  EXPECT_EQ(fault, 1);
}

}  // namespace
