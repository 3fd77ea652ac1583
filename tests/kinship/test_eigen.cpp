// Eigen-decomposition of packed symmetric matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "foundations/status.hpp"
#include "foundations/timelib.hpp"
#include "kinship/eigen.hpp"

namespace {

TEST(Eigen, TwoByTwo) {
  std::vector<double> a = {0, 1, 0.5, 1}, z;
  ASSERT_EQ(eigen::eigen(1, 2, a, z), status::ok);
  EXPECT_NEAR(a[1], 0.5, 1e-14);
  EXPECT_NEAR(a[2], 1.5, 1e-14);
  EXPECT_EQ(a[3], 1.0);  // beyond the first n places: left as it was
  const double r = 1 / std::sqrt(2.0);
  EXPECT_NEAR(std::fabs(z[1]), r, 1e-14);
  EXPECT_NEAR(z[1] * z[2], -0.5, 1e-14);  // (1, -1)/sqrt 2 for 0.5
  EXPECT_NEAR(z[3] * z[4], 0.5, 1e-14);   // (1, 1)/sqrt 2 for 1.5
  EXPECT_NEAR(z[3] * z[3] + z[4] * z[4], 1.0, 1e-14);
}

TEST(Eigen, ReconstructsTheMatrix) {
  // Packed ((2, -1, 0), (-1, 2, -1), (0, -1, 2)): eigenvalues 2 - sqrt 2, 2, 2 + sqrt 2.
  const std::vector<double> a0 = {0, 2, -1, 2, 0, -1, 2};
  std::vector<double> a = a0, z;
  ASSERT_EQ(eigen::eigen(1, 3, a, z), status::ok);
  EXPECT_NEAR(a[1], 2 - std::sqrt(2.0), 1e-13);
  EXPECT_NEAR(a[2], 2.0, 1e-13);
  EXPECT_NEAR(a[3], 2 + std::sqrt(2.0), 1e-13);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= i; ++j) {
      double t = 0;
      for (int k = 1; k <= 3; ++k) t += z[i + (k - 1) * 3] * a[k] * z[j + (k - 1) * 3];
      EXPECT_NEAR(t, a0[i * (i - 1) / 2 + j], 1e-13);
    }
}

TEST(Eigen, ValuesOnly) {
  std::vector<double> a = {0, 3, 0, 1}, z;
  ASSERT_EQ(eigen::eigen(0, 2, a, z), status::ok);
  EXPECT_NEAR(a[1], 1.0, 1e-14);
  EXPECT_NEAR(a[2], 3.0, 1e-14);
}

// A pending interrupt stops the decomposition: the values are left as they
// were, and the call says so.
TEST(Eigen, InterruptStopsIt) {
  for (const std::int32_t matz : {0, 1}) {
    std::vector<double> a = {0, 2, -1, 2, 0, -1, 2}, z;
    interrupt::irupt = 1;
    const int st = eigen::eigen(matz, 3, a, z);
    interrupt::irupt = 0;
    EXPECT_EQ(st, status::interrupted);
    EXPECT_EQ(a[1], 2.0);
  }
}

}  // namespace
