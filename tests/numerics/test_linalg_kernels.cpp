// LINPACK and EISPACK kernels: the faults the callers rely on and results
// checked against the matrices they came from.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "foundations/status.hpp"
#include "numerics/blas.hpp"
#include "numerics/eispack.hpp"
#include "numerics/linpack.hpp"

namespace {

// Column-major 1-based n x n from rows.
std::vector<double> by_columns(const std::vector<std::vector<double>>& rows) {
  const std::size_t n = rows.size();
  // Element 0 is unused, so that the kernels' element (1, 1) is a[1].
  std::vector<double> a(n * n + 1, 0.0);
  // With 0-based i and j, element (i, j) lands at 1 + i + j n. The rows must form a square, as n
  // serves for both dimensions.
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) a[1 + i + j * n] = rows[i][j];
  return a;
}

TEST(Blas, LevelOne) {
  double x[3] = {1, -4, 2}, y[3] = {1, 1, 1};
  // The result is a 1-based position chosen by absolute value, so -4 wins over 2; 0 means there
  // were no elements.
  EXPECT_EQ(blas::idamax(3, x), 2);
  EXPECT_EQ(blas::idamax(0, x), 0);
  EXPECT_DOUBLE_EQ(blas::ddot(3, x, y), -1.0);
  EXPECT_DOUBLE_EQ(blas::dnrm2(3, x), std::sqrt(21.0));
  // This overwrites y, so the dot product with the ones has to come first. y[1] becomes 1 + 2(-4)
  // = -7.
  blas::daxpy(3, 2.0, x, y);
  EXPECT_EQ(y[1], -7.0);
  double a = 3, b = 4, c = 0, s = 0;
  // a is replaced by the length 5, with c = 3/5 and s = 4/5; the rotation of (3, 4) below depends
  // on these two.
  blas::drotg(a, b, c, s);
  EXPECT_DOUBLE_EQ(a, 5.0);
  EXPECT_DOUBLE_EQ(c, 0.6);
  EXPECT_DOUBLE_EQ(s, 0.8);
  double u[1] = {3}, v[1] = {4};
  blas::drot(1, u, v, c, s);
  EXPECT_DOUBLE_EQ(u[0], 5.0);
  EXPECT_NEAR(v[0], 0.0, 1e-15);
}

TEST(Linpack, DgefaReportsTheLastZeroPivot) {
  // Columns 1 and 3 are equal, so elimination leaves zero in the third pivot. The multipliers are
  // halves and quarters, exact in binary, so the zero is exact too.
  auto a = by_columns({{2, 1, 2}, {4, 3, 4}, {8, 5, 8}});
  std::vector<std::int32_t> ipvt;
  std::int32_t info = -1;
  linpack::dgefa(a, 3, 3, ipvt, info);
  // info is the index of the zero pivot, not an error code; 0 would mean that none was found.
  EXPECT_EQ(info, 3);
}

TEST(Linpack, DgediDeterminantAndInverseOfDiagonal) {
  auto a = by_columns({{2, 0}, {0, 8}});
  std::vector<std::int32_t> ipvt;
  std::int32_t info = -1;
  linpack::dgefa(a, 2, 2, ipvt, info);
  ASSERT_EQ(info, 0);
  std::array<double, 3> det{};
  std::vector<double> work;
  // dgedi works on the factors and pivots dgefa left, and divides by the pivots, hence the check
  // on info first. Job 11 asks for both determinant and inverse.
  ASSERT_EQ(linpack::dgedi(a, 2, 2, ipvt, det, work, 11), status::ok);
  // The determinant is det[1] times 10 to the power det[2], with slot 0 unused: 16 = 1.6 x 10^1.
  EXPECT_DOUBLE_EQ(det[1], 1.6);
  EXPECT_DOUBLE_EQ(det[2], 1.0);
  EXPECT_DOUBLE_EQ(a[1], 0.5);
  EXPECT_DOUBLE_EQ(a[4], 0.125);
  EXPECT_EQ(a[2], 0.0);
  EXPECT_EQ(a[3], 0.0);
}

TEST(Linpack, InverseTimesMatrixIsIdentity) {
  // The zero in the top left corner forces a row interchange, so the pivot record matters for both
  // the inverse and the determinant's sign.
  const std::vector<std::vector<double>> rows = {{0, 2, 1}, {1, 1, 0}, {3, 0, 1}};
  auto a = by_columns(rows);
  std::vector<std::int32_t> ipvt;
  std::int32_t info = 0;
  linpack::dgefa(a, 3, 3, ipvt, info);
  ASSERT_EQ(info, 0);
  std::array<double, 3> det{};
  std::vector<double> work;
  ASSERT_EQ(linpack::dgedi(a, 3, 3, ipvt, det, work, 11), status::ok);
  // det = 0(1) - 2(1) + 1(-3) = -5
  EXPECT_NEAR(det[1] * std::pow(10.0, det[2]), -5.0, 1e-12);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double t = 0;
      // a now holds the inverse, so the original has to be read from rows.
      for (int k = 0; k < 3; ++k) t += a[1 + i + k * 3] * rows[k][j];
      EXPECT_NEAR(t, i == j ? 1.0 : 0.0, 1e-12);
    }
}

TEST(Linpack, SvdReconstructsAndOrders) {
  // A 4 x 3 matrix: U diag(s) V' must give it back, s descending.
  const std::vector<std::vector<double>> rows = {{1, 2, 0}, {0, 1, 1}, {2, 0, 1}, {1, 1, 1}};
  std::vector<double> x(4 * 3 + 1, 0.0);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 3; ++j) x[1 + i + j * 4] = rows[i][j];
  std::vector<double> s, e, v(3 * 3 + 1, 0.0), work;
  std::int32_t info = -1;
  // Job 21 asks for the first three left vectors and for the right ones. x is passed as U as well
  // and is overwritten, so the product below is compared with rows. Its leading dimension is 4,
  // that of v is 3.
  linpack::dsvdc(x, 4, 4, 3, s, e, x, 4, v, 3, work, 21, info);
  ASSERT_EQ(info, 0);
  EXPECT_GE(s[1], s[2]);
  EXPECT_GE(s[2], s[3]);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 3; ++j) {
      double t = 0;
      for (int k = 0; k < 3; ++k) t += x[1 + i + k * 4] * s[k + 1] * v[1 + j + k * 3];
      EXPECT_NEAR(t, rows[i][j], 1e-12);
    }
  // The right singular vectors are orthonormal.
  for (int k = 0; k < 3; ++k)
    for (int l = 0; l < 3; ++l) {
      // This is the product of columns k and l of V; giving the matrix back would not by itself
      // prove them orthonormal.
      double t = 0;
      for (int j = 0; j < 3; ++j) t += v[1 + j + k * 3] * v[1 + j + l * 3];
      EXPECT_NEAR(t, k == l ? 1.0 : 0.0, 1e-12);
    }
}

TEST(Linpack, SvdOfRankOneMatrix) {
  std::vector<double> x = {0, 1, 1, 1, 1};
  std::vector<double> s, e, v(5, 0.0), work;
  std::int32_t info = -1;
  linpack::dsvdc(x, 2, 2, 2, s, e, x, 2, v, 2, work, 21, info);
  EXPECT_EQ(info, 0);
  // For a 2 x 2 matrix of ones the sum of squares is 4 and the rank 1, so the values are 2 and 0.
  // A zero singular value is no failure: info stays 0.
  EXPECT_NEAR(s[1], 2.0, 1e-14);
  EXPECT_NEAR(s[2], 0.0, 1e-14);
}

TEST(Eispack, PythagAndEpslon) {
  EXPECT_DOUBLE_EQ(eispack::pythag(3, 4), 5.0);
  EXPECT_EQ(eispack::pythag(0, 0), 0.0);
  // Squaring 3e200 directly would overflow a double, so the length has to be found without forming
  // the squares.
  EXPECT_DOUBLE_EQ(eispack::pythag(3e200, 4e200), 5e200);
  // The gap between 1 and the next larger double is 2^-52.
  EXPECT_EQ(eispack::epslon(1.0), std::ldexp(1.0, -52));
}

TEST(Eispack, RsRefusesNAboveNm) {
  std::vector<double> a(10, 1.0), w, z, f1, f2;
  std::int32_t ierr = 0;
  eispack::rs(2, 3, a, w, 1, z, f1, f2, ierr);
  // The fault code is 10 n, here 10 x 3, and w is left unsized.
  EXPECT_EQ(ierr, 30);
  EXPECT_TRUE(w.empty());
}

TEST(Eispack, RsEndsOnAMatrixWithValuesThatAreNoNumbers) {
  // Correlations of a constant variable are not numbers; the iterations
  // must still end (with or without vectors).
  const double nan = std::nan("");
  const std::vector<std::vector<double>> rows = {{1, nan, 0.5}, {nan, 1, nan}, {0.5, nan, 1}};
  for (std::int32_t matz : {0, 1}) {
    auto a = by_columns(rows);
    std::vector<double> w, z, f1, f2;
    std::int32_t ierr = -1;
    eispack::rs(3, 3, a, w, matz, z, f1, f2, ierr);
    // ierr is left unchecked, since the point is that the call returns; w must still have room for
    // elements 1 to 3.
    EXPECT_EQ(w.size() >= 4, true);
  }
}

TEST(Eispack, RsValuesAndVectorsAgree) {
  const std::vector<std::vector<double>> rows = {
      {4, 1, 2, 0}, {1, 3, 0, 1}, {2, 0, 5, 1}, {0, 1, 1, 2}};
  for (std::int32_t matz : {0, 1}) {
    // Made afresh for both passes, because rs may overwrite its matrix.
    auto a = by_columns(rows);
    std::vector<double> w, z, f1, f2;
    std::int32_t ierr = -1;
    eispack::rs(4, 4, a, w, matz, z, f1, f2, ierr);
    ASSERT_EQ(ierr, 0);
    double trace = 0;
    for (int k = 1; k <= 4; ++k) trace += w[k];
    // The eigenvalues sum to the trace, 4 + 3 + 5 + 2 = 14, which checks them even when no vectors
    // are asked for.
    EXPECT_NEAR(trace, 14.0, 1e-12);
    for (int k = 1; k < 4; ++k) EXPECT_LE(w[k], w[k + 1]);
    if (matz == 0) continue;
    for (int k = 0; k < 4; ++k)
      for (int i = 0; i < 4; ++i) {
        double t = 0;
        // Row i of A times eigenvector k, which is column k of z; it must equal the eigenvalue
        // times element i of that vector.
        for (int j = 0; j < 4; ++j) t += rows[i][j] * z[1 + j + k * 4];
        EXPECT_NEAR(t, w[k + 1] * z[1 + i + k * 4], 1e-12);
      }
  }
}

}  // namespace
