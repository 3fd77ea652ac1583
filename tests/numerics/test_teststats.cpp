// Test-statistic helpers: the significance flag's strict thresholds, the
// clamps of binz and logit, the weighted one-pass sums against sums worked by
// hand, IBS sharing, packed positions and the quadratic's root forms.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "numerics/teststats.hpp"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(TeststatsPhist, FlagOfTheSmallerPValue) {
  struct Case { double p1, p2; const char* flag; };
  const Case cases[] = {
      {0.00009, 1.0, "***"},
      {0.0001, 1.0, "** "},  // strict: the boundary belongs to the weaker flag
      {0.0009999, 1.0, "** "},
      {0.001, 1.0, "*  "},
      {0.005, 0.005, "*  "},
      {0.01, 1.0, "+  "},
      {0.05, 0.2, "+  "},
      {0.2, 0.05, "+  "},  // the second P-value wins when it is smaller
      {0.2, 0.00001, "***"},
      {kNaN, 0.005, "*  "},  // a missing first P-value uses the second
      {kNaN, kNaN, ".  "},
      {0.02, kNaN, "+  "},
      {0.1, 0.1, ".  "},
      {1.0, 1.0, ".  "},
  };
  for (const Case& c : cases) EXPECT_EQ(teststats::phist(c.p1, c.p2), c.flag) << c.p1 << " " << c.p2;
}

TEST(TeststatsScores, BinomialZ) {
  EXPECT_EQ(teststats::binz(3, 10, 0.0), 0.0);
  EXPECT_EQ(teststats::binz(3, 10, 1.0), 0.0);
  EXPECT_EQ(teststats::binz(3, 0, 0.5), 0.0);
  EXPECT_DOUBLE_EQ(teststats::binz(1, 1, 0.5), 1.0);  // variance term 1 x 0.25
  // (8 - 5)/sqrt(9 x 0.25): the variance uses n - 1 trials.
  EXPECT_DOUBLE_EQ(teststats::binz(8, 10, 0.5), 2.0);
}

TEST(TeststatsScores, FreemanTukeyDeviate) {
  // sqrt(100) + sqrt(101) - sqrt(401)
  EXPECT_NEAR(teststats::ftdev(100.0, 100.0), 0.0248912, 1e-7);
  EXPECT_DOUBLE_EQ(teststats::ftdev(0.0, 2.0), 1.0 - 3.0);
}

TEST(TeststatsScores, ClampedLogit) {
  EXPECT_EQ(teststats::logit(0.0), -18.42068073);
  EXPECT_EQ(teststats::logit(1e-8), -18.42068073);
  EXPECT_EQ(teststats::logit(1.0), 18.42068073);
  EXPECT_EQ(teststats::logit(0.5), 0.0);
  EXPECT_NEAR(teststats::logit(0.75), std::log(3.0), 1e-15);
  EXPECT_NEAR(teststats::logit(0.2), -std::log(4.0), 1e-15);
}

TEST(TeststatsScores, FisherZInterval) {
  EXPECT_NEAR(teststats::fishzse(10), 0.36851386559504443, 1e-15);  // sqrt(2/81 + 1/9)
  double lo = 0.0, hi = 0.0;
  teststats::fishzci(0.0, 25, lo, hi);
  EXPECT_DOUBLE_EQ(lo, -hi);
  EXPECT_GT(hi, 0.0);
  teststats::fishzci(0.5, 10, lo, hi);
  EXPECT_NEAR(lo, -0.17127609760578661, 1e-14);
  EXPECT_NEAR(hi, 0.85422890320356442, 1e-14);
}

TEST(TeststatsMoments, UnitWeightsMatchHandSums) {
  // Observations (1,2), (3,5), (4,4): means (8/3, 11/3); sums of squares
  // 14/3 and 14/3, cross products 11/3.
  std::vector<double> mean(3, 0.0), sscp(4, 0.0);
  const double obs[3][2] = {{1, 2}, {3, 5}, {4, 4}};
  for (int n = 1; n <= 3; ++n) {
    std::vector<double> x = {0.0, obs[n - 1][0], obs[n - 1][1]};
    teststats::dssp(2, n, 1, x, mean, sscp);
  }
  EXPECT_NEAR(mean[1], 8.0 / 3.0, 1e-15);
  EXPECT_NEAR(mean[2], 11.0 / 3.0, 1e-15);
  EXPECT_NEAR(sscp[1], 14.0 / 3.0, 1e-14);  // (1,1)
  EXPECT_NEAR(sscp[2], 11.0 / 3.0, 1e-14);  // (2,1)
  EXPECT_NEAR(sscp[3], 14.0 / 3.0, 1e-14);  // (2,2)
}

TEST(TeststatsMoments, WeightCountsAsRepeatedObservations) {
  std::vector<double> m1(3, 0.0), s1(4, 0.0), m3(3, 0.0), s3(4, 0.0);
  // First observation: the means become x, the sums stay 0.
  std::vector<double> x = {0.0, 1.0, 2.0};
  teststats::dssp(2, 3, 3, x, m3, s3);
  EXPECT_EQ(m3[1], 1.0);
  EXPECT_EQ(m3[2], 2.0);
  EXPECT_EQ(s3[1], 0.0);
  EXPECT_EQ(s3[3], 0.0);
  EXPECT_EQ(x[1], 1.0);  // overwritten by its deviation from the old means
  for (int n = 1; n <= 3; ++n) {
    std::vector<double> y = {0.0, 1.0, 2.0};
    teststats::dssp(2, n, 1, y, m1, s1);
  }
  // Then (4,4) once: the same as (1,2),(1,2),(1,2),(4,4) one by one.
  std::vector<double> y = {0.0, 4.0, 4.0};
  teststats::dssp(2, 4, 1, y, m3, s3);
  y = {0.0, 4.0, 4.0};
  teststats::dssp(2, 4, 1, y, m1, s1);
  for (int i = 1; i <= 3; ++i) EXPECT_NEAR(s3[i], s1[i], 1e-14);
  EXPECT_NEAR(m3[1], 7.0 / 4.0, 1e-15);
  EXPECT_NEAR(s3[1], 27.0 / 4.0, 1e-14);  // 3 (0.75)^2 + 2.25^2
  EXPECT_NEAR(s3[2], 4.5, 1e-14);         // 3 (-0.75)(-0.5) + 2.25 (1.5)
  EXPECT_NEAR(s3[3], 3.0, 1e-14);         // 3 (0.5)^2 + 1.5^2
}

TEST(TeststatsMoments, ScalarForm) {
  double mean = 0.0, ss = 0.0;
  teststats::moment(1, 1.0, mean, ss);
  teststats::moment(2, 3.0, mean, ss);
  teststats::moment(3, 4.0, mean, ss);
  EXPECT_NEAR(mean, 8.0 / 3.0, 1e-15);
  EXPECT_NEAR(ss, 14.0 / 3.0, 1e-14);
}

TEST(TeststatsSharing, IdentityByState) {
  struct Case { int a, b, c, d; double s; };
  const Case cases[] = {
      {1, 2, 2, 1, 1.0}, {1, 2, 1, 2, 1.0}, {1, 1, 1, 1, 1.0}, {1, 1, 1, 2, 0.5},
      {1, 2, 3, 2, 0.5}, {1, 2, 3, 4, 0.0}, {2, 2, 1, 1, 0.0},
  };
  for (const Case& c : cases) {
    double s = -1.0;
    teststats::sshare(c.a, c.b, c.c, c.d, s);
    EXPECT_EQ(s, c.s) << c.a << "/" << c.b << " " << c.c << "/" << c.d;
  }
}

TEST(TeststatsPacked, Positions) {
  EXPECT_EQ(teststats::clcpos(1, 1), 1);
  EXPECT_EQ(teststats::clcpos(2, 1), 2);
  EXPECT_EQ(teststats::clcpos(2, 2), 3);
  EXPECT_EQ(teststats::clcpos(3, 2), 5);
  EXPECT_EQ(teststats::clcpos(2, 3), 5);
  // Past 2^31: 100000 x 99999/2 + 99999.
  EXPECT_EQ(teststats::big_clcpos(100000, 99999), 5000049999LL);
  EXPECT_EQ(teststats::big_clcpos(99999, 100000), 5000049999LL);
}

TEST(TeststatsQuadratic, RootForms) {
  struct Case { double a1, a2, a3, z1, z2, z3, z4; };
  const Case cases[] = {
      {2, -3, 1, 1, 0, 2, 0},     // (z - 1)(z - 2)
      {0, 2, 1, 0, 0, -2, 0},     // a1 = 0
      {1, 2, 1, -1, 0, -1, 0},    // double root
      {5, 2, 1, -1, 2, -1, -2},   // -1 +- 2i, positive part first
      {-5, -2, -1, -1, 2, -1, -2},
      {-4, 0, 1, 2, 0, -2, 0},    // a2 = 0
  };
  for (const Case& c : cases) {
    std::vector<double> z;
    teststats::qdcrt({0.0, c.a1, c.a2, c.a3}, z);
    ASSERT_EQ(z.size(), 5u);
    EXPECT_DOUBLE_EQ(z[1], c.z1) << c.a1 << " " << c.a2 << " " << c.a3;
    EXPECT_DOUBLE_EQ(z[2], c.z2);
    EXPECT_DOUBLE_EQ(z[3], c.z3);
    EXPECT_DOUBLE_EQ(z[4], c.z4);
  }
  // Widely separated roots keep their digits: 1 + 1e8 z + z^2.
  std::vector<double> z;
  teststats::qdcrt({0.0, 1.0, 1e8, 1.0}, z);
  EXPECT_NEAR(z[1], -1e-8, 1e-22);
  EXPECT_NEAR(z[3], -1e8, 1e-6);
}

}  // namespace
