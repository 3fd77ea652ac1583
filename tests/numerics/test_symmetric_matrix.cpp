// Packed symmetric matrices: products and forms against the full matrix
// formed by hand, the Cholesky factor's faults, printing and the digest.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/kvtest.hpp"
#include "numerics/symmetric_matrix.hpp"

namespace sm = symmetric_matrix;

namespace {

// The 3 x 3 matrix ((4, 1, 2), (1, 5, 3), (2, 3, 6)) packed.
const std::vector<double> a3 = {0, 4, 1, 5, 2, 3, 6};
// Same matrix as a3 but indexed from 0, while the packed vectors leave element 0 unused and start
// at 1; hence the i + 1 offsets in the loops below.
const double full3[3][3] = {{4, 1, 2}, {1, 5, 3}, {2, 3, 6}};

TEST(SymmetricMatrix, PostmultAndFormsAgreeWithTheFullMatrix) {
  const std::vector<double> x = {0, 1, -2, 3}, mu = {0, 0.5, 0.5, 0.5}, y = {0, 2, 1, -1};
  std::vector<double> ax;
  sm::postmult(3, x, a3, ax);
  for (int i = 0; i < 3; ++i) {
    double t = 0;
    for (int j = 0; j < 3; ++j) t += full3[i][j] * x[j + 1];
    EXPECT_DOUBLE_EQ(ax[i + 1], t);
  }
  // The expected values are built from ax, already checked against the full matrix. Here ax = (8,
  // 0, 14), so x'Ax = 50, the sum of Ax is 22 and y'Ax = 2.
  double s = 0, xax = 0, sum = 0, yax = 0, q = 0;
  for (int i = 0; i < 3; ++i) {
    xax += x[i + 1] * ax[i + 1];
    sum += ax[i + 1];
    yax += y[i + 1] * ax[i + 1];
  }
  // Mode 1 gives x'Ax; mode 2, below, gives the sum of the elements of Ax.
  sm::quadmult(1, 3, x, a3, s);
  EXPECT_DOUBLE_EQ(s, xax);
  sm::quadmult(2, 3, x, a3, s);
  EXPECT_DOUBLE_EQ(s, sum);
  sm::quadxy(3, x, a3, y, s);
  EXPECT_DOUBLE_EQ(s, yax);
  // This is x - mu, the deviation that quadform has to form itself; the form comes to 34.75.
  std::vector<double> d = {0, 0.5, -2.5, 2.5};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) q += d[i + 1] * full3[i][j] * d[j + 1];
  sm::quadform(3, x, mu, a3, s);
  EXPECT_DOUBLE_EQ(s, q);
}

TEST(SymmetricMatrix, QuadmultOfOnesIsSumsym) {
  double s1 = 0, s2 = 0;
  // With x all ones, mode 2 adds up the whole matrix: the diagonal 15 plus twice the off-diagonal
  // 6 is 27.
  sm::quadmult(2, 3, {0, 1, 1, 1}, a3, s1);
  sm::sumsym(3, a3, s2);
  EXPECT_DOUBLE_EQ(s1, 27.0);
  EXPECT_DOUBLE_EQ(s2, 27.0);
}

TEST(SymmetricMatrix, EmptyMatrixGivesZeroAndTouchesNothing) {
  std::vector<double> none, y;
  // The 7 shows that the result is really set to 0 and not just left alone.
  double s = 7;
  sm::quadmult(1, 0, none, none, s);
  EXPECT_EQ(s, 0.0);
  s = 7;
  sm::sumsym(0, none, s);
  EXPECT_EQ(s, 0.0);
  s = 7;
  sm::quadform(0, none, none, none, s);
  EXPECT_EQ(s, 0.0);
  sm::postmult(0, none, none, y);
  EXPECT_TRUE(y.empty());
}

TEST(SymmetricMatrix, MatrixProducts) {
  // X is 3 x 2 by columns: (1, 0, 1) and (0, 2, -1).
  const std::vector<double> x = {0, 1, 0, 1, 0, 2, -1};
  std::vector<double> ax, z, zz, z1, zv;
  // The product is stored by columns like x: elements 1 to 3 are A(1, 0, 1), elements 4 to 6 are
  // A(0, 2, -1).
  sm::postmultm(3, 2, x, a3, ax);
  EXPECT_EQ(ax[1], 6.0);
  EXPECT_EQ(ax[2], 4.0);
  EXPECT_EQ(ax[3], 8.0);
  EXPECT_EQ(ax[4], 0.0);
  EXPECT_EQ(ax[5], 7.0);
  EXPECT_EQ(ax[6], 0.0);
  // X'A X: (1,1) = 6 + 8 = 14, (2,1) = 2*4 - 8 = 0, (2,2) = 14 - 0 = 14.
  sm::quadxxm(3, 2, x, a3, z);
  ASSERT_GE(z.size(), 4u);
  EXPECT_EQ(z[1], 14.0);
  EXPECT_EQ(z[2], 0.0);
  EXPECT_EQ(z[3], 14.0);
  // The result is the full 2 x 2 product, so both off-diagonal elements are stored, unlike the
  // packed three of quadxxm.
  sm::quadxym(3, 2, 2, x, a3, x, zz);
  EXPECT_EQ(zz[1], 14.0);
  EXPECT_EQ(zz[2], 0.0);
  EXPECT_EQ(zz[3], 0.0);
  EXPECT_EQ(zz[4], 14.0);
  // Column sums of AX: 6 + 4 + 8 = 18 and 0 + 7 + 0 = 7.
  sm::quadxy1(3, 2, a3, x, z1);
  EXPECT_EQ(z1[1], 18.0);
  EXPECT_EQ(z1[2], 7.0);
  sm::quadxymv(3, 2, x, a3, {0, 1, 0, 0}, zv);  // X'A e1 = X' (4, 1, 2)
  EXPECT_EQ(zv[1], 6.0);
  EXPECT_EQ(zv[2], 0.0);
}

TEST(SymmetricMatrix, QuadxxmOrderOfThreeColumns) {
  // With A = I, X'X of the columns e1 + e2, 2 e2, 3 e3 packed.
  const std::vector<double> id = {0, 1, 0, 1, 0, 0, 1};
  const std::vector<double> x = {0, 1, 1, 0, 0, 2, 0, 0, 0, 3};
  std::vector<double> z;
  sm::quadxxm(3, 3, x, id, z);
  // Three columns are needed to tell packing by rows from packing by columns: the latter would
  // give 2, 2, 0, 4, 0, 9, whereas for two columns both orders are the same.
  const std::vector<double> want = {2, 2, 4, 0, 0, 9};  // Z11 Z21 Z22 Z31 Z32 Z33
  for (int k = 0; k < 6; ++k) EXPECT_EQ(z[k + 1], want[k]) << k;
}

TEST(SymmetricMatrix, RidgeAndLowermult) {
  std::vector<double> a = a3, y;
  sm::addridge(3, a, 1.5);
  // The diagonal of a packed 3 x 3 matrix lies at 1, 3 and 6; the ridge must leave the other
  // elements alone.
  EXPECT_EQ(a[1], 6.0);
  EXPECT_EQ(a[3], 7.5);
  EXPECT_EQ(a[6], 9.0);
  EXPECT_EQ(a[2], 1.0);
  // Only the lower triangle takes part, so with x all ones the results are the row sums 4, 1 + 5
  // and 2 + 3 + 6.
  sm::lowermult(3, {0, 1, 1, 1}, a3, y);
  EXPECT_EQ(y[1], 4.0);
  EXPECT_EQ(y[2], 6.0);
  EXPECT_EQ(y[3], 11.0);
}

TEST(SymmetricMatrix, CholeskyCases) {
  std::vector<double> u;
  std::int32_t nullty = -1;
  int ifault = -1;
  // The all-ones matrix has rank 1: its second pivot is 1 - 1 = 0, which is counted in nullty and
  // is not a fault.
  sm::chol({0, 1, 1, 1}, 2, 3, u, nullty, ifault);
  EXPECT_EQ(ifault, 0);
  EXPECT_EQ(nullty, 1);
  EXPECT_EQ(u[1], 1.0);
  EXPECT_EQ(u[2], 1.0);
  EXPECT_EQ(u[3], 0.0);
  // Full rank: sqrt(4) = 2, 2/2 = 1, sqrt(5 - 1) = 2.
  sm::chol({0, 4, 2, 5}, 2, 3, u, nullty, ifault);
  EXPECT_EQ(ifault, 0);
  EXPECT_EQ(nullty, 0);
  EXPECT_EQ(u[1], 2.0);
  EXPECT_EQ(u[2], 1.0);
  EXPECT_EQ(u[3], 2.0);
  // A negative pivot gives fault 2, a packed length other than n(n + 1)/2 fault 3, and order 0
  // fault 1.
  sm::chol({0, 1, 0, -1}, 2, 3, u, nullty, ifault);
  EXPECT_EQ(ifault, 2);
  sm::chol({0, 1, 0, 1}, 2, 4, u, nullty, ifault);
  EXPECT_EQ(ifault, 3);
  sm::chol({0}, 0, 0, u, nullty, ifault);
  EXPECT_EQ(ifault, 1);
  // A zero pivot with a non-zero element below it: not semi-definite.
  sm::chol({0, 0, 1, 1}, 2, 3, u, nullty, ifault);
  EXPECT_EQ(ifault, 2);
}

TEST(SymmetricMatrix, CholeskyReconstructsA) {
  std::vector<double> u;
  std::int32_t nullty = 0;
  int ifault = 0;
  sm::chol(a3, 3, 6, u, nullty, ifault);
  ASSERT_EQ(ifault, 0);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= i; ++j) {
      double t = 0;
      // The factor is lower triangular, so terms with k above j are zero and are not stored in row
      // j.
      for (int k = 1; k <= j; ++k) t += u[sm::pos(i, k)] * u[sm::pos(j, k)];
      EXPECT_NEAR(t, a3[sm::pos(i, j)], 1e-12);
    }
}

TEST(SymmetricMatrix, Printing) {
  const std::string full = kvtest::capture([] { sm::printmat_full(1, {0, 0.5}); });
  EXPECT_EQ(full, "0.5000\n");
  const std::string two = kvtest::capture([] { sm::printmat_full(2, {0, 1, 0.25, 2}); });
  EXPECT_EQ(two, "1.0000 0.2500\n0.2500 2.0000\n");
  const std::string tri = kvtest::capture([] { sm::printmat(2, {0, 1, 0.25, 2}); });
  EXPECT_EQ(tri, "        1.0000\n        0.2500 2.0000\n");
  // A row of eleven values continues on a second line of the same shape.
  std::vector<double> big(67, 1.0);
  const std::string l11 = kvtest::capture([&] { sm::printmat(11, big); });
  // Only a continuation line can match: the first row has no newline before it, and rows 2 to 10
  // have more values after their first.
  EXPECT_NE(l11.find("\n        1.0000\n"), std::string::npos);
}

TEST(SymmetricMatrix, Hashmat) {
  // With no elements the digest is its start value, 123456789 in hexadecimal, right-justified to
  // 16 characters.
  EXPECT_EQ(sm::hashmat(0, {}), "         75BCD15");
  // One element 0.0: 31 * 123456789 = 3827160459 = E41DD58B.
  EXPECT_EQ(sm::hashmat(1, {0, 0.0}), "        E41DD58B");
  // The first argument counts elements, not rows. The same values in another order must change the
  // digest.
  EXPECT_NE(sm::hashmat(2, {0, 1, 2}), sm::hashmat(2, {0, 2, 1}));
}

TEST(SymmetricMatrix, Filltri) {
  std::vector<double> a;
  symmetric_matrix::filltri(3, 6, a, 1.0, 0.25);
  // Element 0 is only a filler; the comparison starts at 1.
  const std::vector<double> want = {0.25, 1, 0.25, 1, 0.25, 0.25, 1};
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(a[k], want[k]) << k;
  symmetric_matrix::filltri(3, 6, a, 2.0, 2.0);
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(a[k], 2.0);
}

TEST(SymmetricMatrix, PositionsBeyondInt32) {
  // Row i starts after i(i - 1)/2 elements, so this is 65536 x 65537 / 2, already above the
  // largest 32-bit integer 2147483647.
  EXPECT_EQ(sm::pos(65536, 65536), 2147516416LL);
  EXPECT_GT(sm::pos(70000, 1), 2147483647LL);
}

}  // namespace
