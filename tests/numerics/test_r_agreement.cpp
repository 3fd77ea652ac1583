// Agreement with R as a peer: multivariate normal probabilities against
// mvtnorm::pmvnorm, inverses against solve and MASS::ginv, the
// log-determinant against determinant, eigen-decompositions against eigen.
// Skipped with a message when Rscript (or a package) is missing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "common/r_peer.hpp"
#include "foundations/status.hpp"
#include "kinship/eigen.hpp"
#include "numerics/inverses.hpp"
#include "numerics/mftfuns.hpp"

namespace {

using rpeer::have_r;
const auto& run_r = rpeer::run;

// R matrix literal of a packed n x n symmetric matrix.
std::string r_matrix(const std::vector<double>& a, int n) {
  std::ostringstream s;
  // Seventeen significant digits let R read back exactly the same doubles.
  s.precision(17);
  s << "matrix(c(";
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) {
      // Only the lower triangle is stored, row by row from slot 1, so (2, 3) and (3, 2) both read
      // slot 3 * 2 / 2 + 2 = 5.
      const int hi = std::max(i, j), lo = std::min(i, j);
      s << (i + j > 2 ? "," : "") << a[hi * (hi - 1) / 2 + lo];
    }
  s << ")," << n << "," << n << ")";
  return s.str();
}

const char* print_all = "cat(sprintf('%.15g', as.vector(v)), sep = '\\n')\n";

TEST(RAgreement, MvndstAgainstPmvnorm) {
  if (!have_r("mvtnorm")) GTEST_SKIP() << "Rscript with mvtnorm not available";
  struct Case {
    int n;
    std::vector<double> lower, upper;
    // Code 0 uses the upper limit only, 1 the lower only, 2 both, and -1 neither.
    std::vector<std::int32_t> codes;
    std::vector<double> correl;  // strictly lower, row by row
  };
  const std::vector<Case> cases = {
      {3, {0, -1, 0, -0.5}, {0, 1, 0, 2}, {0, 2, 1, 2}, {0, 0.3, 0.1, -0.4}},
      {4, {0, 0, 0, 0, 0}, {0, 1, 1, 1, 1}, {0, 1, 0, 2, -1}, {0, 0.5, 0.2, 0.3, 0.1, 0.1, 0.4}},
      {5, {0, -1, -1, -1, -1, -1}, {0, 1, 1, 1, 1, 1}, {0, 2, 2, 2, 2, 2}, std::vector<double>(11, 0.25)},
      {6, std::vector<double>(7, 0.2), std::vector<double>(7, 0.0), std::vector<std::int32_t>(7, 1),
       {0, 0.6, 0.5, 0.4, 0.3, 0.2, 0.1, 0.2, 0.3, 0.4, 0.5, 0.1, 0.1, 0.2, 0.2, 0.3}},
  };
  for (const Case& c : cases) {
    std::ostringstream s;
    s.precision(17);
    s << "suppressMessages(library(mvtnorm))\nR <- diag(" << c.n << ")\n";
    int k = 0;
    for (int i = 2; i <= c.n; ++i)
      for (int j = 1; j < i; ++j) {
        // k walks the packed rows from slot 1, so (3, 1) is slot 2 and (3, 2) slot 3; the diagonal
        // keeps the ones from diag().
        ++k;
        s << "R[" << i << "," << j << "] <- R[" << j << "," << i << "] <- " << c.correl[k] << "\n";
      }
    s << "lo <- c(";
    for (int i = 1; i <= c.n; ++i) {
      const int code = c.codes[i];
      // std::to_string keeps six decimals, which is exact enough for these one-decimal limits; a
      // finer limit would reach R rounded but mvndst unrounded.
      s << (i > 1 ? "," : "") << (code == 1 || code == 2 ? std::to_string(c.lower[i]) : "-Inf");
    }
    s << ")\nup <- c(";
    for (int i = 1; i <= c.n; ++i) {
      const int code = c.codes[i];
      s << (i > 1 ? "," : "") << (code == 0 || code == 2 ? std::to_string(c.upper[i]) : "Inf");
    }
    // The GenzBretz algorithm is randomised, so the seed makes R's answer repeatable. Its error
    // estimate is sent back as a second value for the tolerance below.
    s << ")\nset.seed(1)\nv <- pmvnorm(lower = lo, upper = up, corr = R, algorithm = "
         "GenzBretz(maxpts = 2000000, abseps = 1e-7))\nv <- c(v, attr(v, 'error'))\n"
      << print_all;
    const auto r = run_r(s.str());
    ASSERT_EQ(r.size(), 2u) << c.n;
    double error = 0, value = 0;
    std::int32_t inform = -1;
    mftfuns::mvndst(c.n, c.lower, c.upper, c.codes, c.correl, 2000000, 1e-6, 0, error, value,
                    inform);
    // Both sides are numerical estimates, so the allowed gap is the sum of their reported errors
    // plus a small floor.
    EXPECT_NEAR(value, r[0], error + r[1] + 1e-7) << c.n;
  }
}

TEST(RAgreement, InversesAndEigenAgainstR) {
  if (!have_r("MASS")) GTEST_SKIP() << "Rscript with MASS not available";
  const std::vector<double> a = {0, 4, 1, 5, 2, 3, 6, 0.5, 1, -1, 3};     // 4 x 4, definite
  // Row 3 is the sum of rows 1 and 2, (2, 1, 3) + (1, 1, 2) = (3, 2, 5), so no ordinary inverse
  // exists and ginv is the peer.
  const std::vector<double> s = {0, 2, 1, 1, 3, 2, 5};                      // 3 x 3, rank 2
  std::vector<double> inv, g, z;
  double logdet = 0, glogdet = 0;
  int ifault = -1, ifail = -1;
  std::int32_t rank = 0;
  inverses::syminv(a, 4, inv, logdet, ifault);
  inverses::geninv(s, 3, g, glogdet, rank, ifail);
  const auto r = run_r("suppressMessages(library(MASS))\nA <- " + r_matrix(a, 4) + "\nS <- " +
                       r_matrix(s, 3) +
                       "\nv <- c(solve(A), determinant(A)$modulus, ginv(S), eigen(A)$values, "
                       "eigen(A)$vectors)\n" + print_all);
  // The answers lie end to end from index 0: solve at 0, the log-determinant at 16, ginv at 17,
  // eigenvalues at 26 and eigenvectors at 30. Changing the R expression moves the offsets used
  // below.
  ASSERT_EQ(r.size(), 16u + 1 + 9 + 4 + 16);
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= i; ++j) EXPECT_NEAR(inv[i * (i - 1) / 2 + j], r[(j - 1) * 4 + i - 1], 1e-12);
  EXPECT_NEAR(logdet, r[16], 1e-12);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= i; ++j) EXPECT_NEAR(g[i * (i - 1) / 2 + j], r[17 + (j - 1) * 3 + i - 1], 1e-12);
  // The routine overwrites its input: the packed matrix goes in and the eigenvalues come back in
  // slots 1 to 4.
  std::vector<double> e = a;
  ASSERT_EQ(eigen::eigen(1, 4, e, z), status::ok);
  // R lists the values in descending order: ours ascend.
  for (int k = 1; k <= 4; ++k) {
    // For k = 1 this reads r[29], R's last and smallest value.
    EXPECT_NEAR(e[k], r[26 + 4 - k], 1e-12);
    const int rc = 4 - k;  // R's column of this value
    // An eigenvector is fixed only up to its sign, so the first components decide whether to flip
    // R's column. This needs distinct eigenvalues and first components clearly away from zero.
    const double sign = z[1 + (k - 1) * 4] * r[30 + rc * 4] < 0 ? -1.0 : 1.0;
    for (int i = 1; i <= 4; ++i) EXPECT_NEAR(z[i + (k - 1) * 4], sign * r[30 + rc * 4 + i - 1], 1e-10);
  }
}

}  // namespace
