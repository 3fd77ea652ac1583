// `fil inv`: element lines in either triangle, headers, ridge, the three
// inversions, the singular and malformed cases, and agreement with R.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "common/r_peer.hpp"
#include "export/matrix_file.hpp"
#include "foundations/outstream.hpp"

namespace {

// Matrix files are written as short text, run through wrinverse, and the printed report is
// compared as text or parsed back into numbers. Cases go through this helper, which overwrites
// m.txt and selects output unit 6 before capturing, so one case's matrix cannot leak into the
// next. Hand-worked 2 x 2 and 3 x 3 matrices fix the layout and the input rules, while larger and
// singular ones are checked against R when it is installed.
std::string inverted(const std::string& content, matrix_file::Inverse_options o = {}) {
  kvtest::write_file("m.txt", content);
  outstream::outstr = 6;
  return kvtest::capture([&] { matrix_file::wrinverse("m.txt", o); });
}

// The matrix [[2, 1], [1, 2]] has determinant 3, so the log-determinant is ln 3 = 1.0986 and the
// inverse holds 2/3 on the diagonal and -1/3 off it.
TEST(Wrinverse, TwoByTwoLowerAndUpper) {
  EXPECT_EQ(inverted("1 1 2\n2 1 1\n2 2 2\n"),
            "\n# Inverse of symmetric matrix with 2 rows:\n# rank=2\n# logDet= 1.0986122886681098\n"
            " 1 1 0.66666666666666663\n 2 1 -0.33333333333333331\n 2 2 0.66666666666666663\n");
  matrix_file::Inverse_options upper;
  upper.upper = true;
  // A header of two words gives the order; the upper triangle comes column
  // by column after the log-determinant alone.
  EXPECT_EQ(inverted("2 2\n1 2 1\n1 1 2\n2 2 2\n", upper),
            "\n# Inverse of symmetric matrix with 2 rows:\n 1.0986122886681098\n"
            " 1 1 0.66666666666666663\n 1 2 -0.33333333333333331\n 2 2 0.66666666666666663\n");
}

TEST(Wrinverse, LaterLinesReplaceAndRidgeAddsToTheDiagonal) {
  // (1,2) given twice: 0.7 stands.  Inverse of [[1, .7], [.7, 1]].
  const std::string out = inverted("1 1 1\n1 2 0.5\n2 1 0.7\n2 2 1\n");
  // With 0.7 standing, the determinant is 1 - 0.49 = 0.51 and the element -0.7 / 0.51 = -1.3725.
  // Keeping 0.5 would give -0.6667 instead, so the value shows which line won and that (1,2) and
  // (2,1) are one element.
  EXPECT_NE(out.find(" 2 1 -1.372549019607"), std::string::npos) << out;
  matrix_file::Inverse_options o;
  o.ridge = 1.0;  // diag(2, 2) from diag(1, 1)
  EXPECT_NE(inverted("1 1 1\n2 2 1\n", o).find(" 1 1 0.50000000000000000\n"), std::string::npos);
  o.ridge = -1.0;  // a negative ridge adds nothing
  EXPECT_NE(inverted("1 1 1\n2 2 1\n", o).find(" 1 1 1.0000000000000000\n"), std::string::npos);
}

TEST(Wrinverse, OrderFromTheLargestIndexWhenTheFirstLineIsAnElement) {
  // Three words make the first line an element, not a header. The largest index need not come
  // last, and the inverse of this diagonal matrix is 1/4, 1/2 and 1/1.5.
  const std::string out = inverted("3 3 1.5\n1 1 4\n2 2 2\n");
  EXPECT_NE(out.find("with 3 rows:"), std::string::npos);
  EXPECT_NE(out.find(" 3 3 0.66666666666666663\n"), std::string::npos);
  EXPECT_NE(out.find(" 1 1 0.25000000000000000\n"), std::string::npos);
}

TEST(Wrinverse, SingularBadLinesAndFailures) {
  // A matrix of ones has rank 1. The ordinary inversion reports the leading elements and a fault
  // code, whereas the generalised one succeeds with ones / 4, hence 0.25 below.
  const std::string singular = inverted("1 1 1\n2 1 1\n2 2 1\n");
  EXPECT_NE(singular.find("Problem inverting matrix: 1.0000000000000000 1.0000000000000000 1.0000000000000000 ...  IFAULT="),
            std::string::npos)
      << singular;
  matrix_file::Inverse_options gen;
  gen.generalised = true;
  const std::string g = inverted("1 1 1\n2 1 1\n2 2 1\n", gen);
  EXPECT_NE(g.find("# rank=1\n"), std::string::npos) << g;
  EXPECT_NE(g.find(" 2 1 0.25000000000000000\n"), std::string::npos) << g;
  // Lines of fewer than three words or outside the order are left out, with a count.
  const std::string skipped = inverted("2\n1 1 2\n9 1 5\n2 2\n0 1 1\n2 2 4\n");
  // The three are "9 1 5" (index above 2), "2 2" (two words, and no longer a header after the
  // first line) and "0 1 1" (indices start at 1). Element (2,1) is never given and counts as zero,
  // so (2,2) inverts to 1/4.
  EXPECT_NE(skipped.find("NOTE:  Skipped 3 lines"), std::string::npos) << skipped;
  EXPECT_NE(skipped.find(" 2 2 0.25000000000000000\n"), std::string::npos) << skipped;
  EXPECT_EQ(inverted("0\n"), "ERROR: No matrix elements in \"m.txt\".\n");
  // Finding the text at position 0 is a prefix test, which leaves the error number after "ioerr="
  // free to vary.
  EXPECT_EQ(inverted("").rfind("Cannot read \"m.txt\" ioerr=", 0), 0u);
  outstream::outstr = 6;
  EXPECT_EQ(kvtest::capture([] { matrix_file::wrinverse("none.txt", {}); }).rfind("Cannot open \"none.txt\" ioerr=", 0),
            0u);
  // The header alone sets the order: 40000 squared is 1.6 billion elements, though the file
  // supplies just one.
  EXPECT_NE(inverted("40000\n1 1 1\n").find("ERROR: could not allocate matrix to invert!"), std::string::npos);
}

// A 6 x 6 positive definite matrix and a singular 4 x 4 one against R.
TEST(Wrinverse, AgreesWithR) {
  if (!rpeer::have_r("MASS")) GTEST_SKIP() << "R with MASS missing: skipped";
  const int n = 6;
  std::vector<std::vector<double>> a(n, std::vector<double>(n));
  std::ostringstream lines, rm;
  // Seventeen significant digits carry a double through text unchanged, so both programs start
  // from the same matrix.
  lines.precision(17);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) {
      // Row 1 has the largest off-diagonal sum, about 1.45, against a smallest diagonal of 3. This
      // dominance makes the matrix positive definite.
      a[i][j] = a[j][i] = i == j ? 3.0 + i : 1.0 / (1 + i + j);
      lines << i + 1 << ' ' << j + 1 << ' ' << a[i][j] << '\n';
    }
  rm.precision(17);
  rm << "a <- matrix(c(";
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) rm << (i || j ? "," : "") << a[i][j];
  // R fills matrices by column, which is harmless here because both are symmetric. The output
  // order is the contract with the indices below: the log-determinant, 21 lower elements of b,
  // then 10 of g.
  rm << "), 6); b <- solve(a); out <- as.numeric(determinant(a)$modulus); "
        "for (i in 1:6) for (j in 1:i) out <- c(out, b[i, j]);"
        "s <- matrix(c(1,2,0,0, 2,4,0,0, 0,0,1,1, 0,0,1,1), 4); g <- MASS::ginv(s);"
        "for (i in 1:4) for (j in 1:i) out <- c(out, g[i, j]);"
        "cat(sprintf('%.17g', out), sep='\\n')\n";
  const std::vector<double> r = rpeer::run(rm.str());
  ASSERT_EQ(r.size(), 1u + 21u + 10u);
  // Takes the log-determinant from its labelled line, whose label is 9 characters long, and the
  // third word of the element lines. Other header lines start with "#" and fail the integer read,
  // so they drop out.
  const auto values = [](const std::string& out) {
    std::vector<double> v;
    for (const std::string& l : kvtest::lines_of(out)) {
      std::istringstream in(l);
      if (l.rfind("# logDet=", 0) == 0) {
        v.push_back(std::stod(l.substr(9)));
        continue;
      }
      int i = 0, j = 0;
      double x = 0;
      if (in >> i >> j >> x) v.push_back(x);
    }
    return v;
  };
  const std::vector<double> ours = values(inverted(lines.str()));
  ASSERT_EQ(ours.size(), 22u);
  for (std::size_t k = 0; k < 22; ++k) EXPECT_NEAR(ours[k], r[k], 1e-12 * (1 + std::fabs(r[k]))) << k;
  matrix_file::Inverse_options gen;
  gen.generalised = true;
  // The same singular matrix as s in the R script; its zero elements are simply not listed.
  const std::vector<double> g = values(inverted("1 1 1\n2 1 2\n2 2 4\n3 3 1\n4 3 1\n4 4 1\n", gen));
  ASSERT_EQ(g.size(), 11u);  // the log-determinant, then ten elements
  // The offset k + 1 steps over our log-determinant, which has no counterpart in R's output for g;
  // 22 is where g starts in r.
  for (std::size_t k = 0; k < 10; ++k) EXPECT_NEAR(g[k + 1], r[22 + k], 1e-12) << k;
}

}  // namespace
