// The Poisson log-linear fit on tables whose fits are known in closed form,
// and against R's glm on designs that are not.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "common/r_peer.hpp"
#include "foundations/timelib.hpp"
#include "models/loglin.hpp"

namespace {

// The whole text a fit prints when it gives no covariance. Tests compare it with the captured
// output by equality, so any extra or missing character, the newline included, fails them.
const std::string note = "NOTE : Identifiability problem in variance-covariance matrix for betas.\n";

// A fit: the cells' counts, design rows (ldx values each) and offsets,
// 0-based here and handed over 1-based.
struct Fit {
  // Both are 1-based with element 0 unused. The covariance is a packed lower triangle, row by row:
  // (1,1), (2,1), (2,2), (3,1) and so on.
  std::vector<double> beta, cov;
  double deviance = 0.0;
  std::string out;
};

// Slot 0 is padding, so {5, 8} becomes {0, 5, 8}.
std::vector<double> one_based(const std::vector<double>& v) {
  std::vector<double> r(v.size() + 1, 0.0);
  for (std::size_t k = 0; k < v.size(); ++k) r[k + 1] = v[k];
  return r;
}

// The first row sets ldx for all, so there must be at least one row and all must be equally long.
// nterms may be smaller than ldx. Empty offsets stand for zeros.
Fit fit(const std::vector<double>& y, const std::vector<std::vector<double>>& rows, int nterms,
        const std::vector<double>& offset = {}) {
  const int n = static_cast<int>(y.size());
  const int ldx = static_cast<int>(rows.front().size());
  // One padding value, then the rows end to end: value j of row i lies at (i - 1) * ldx + j, so
  // with ldx 4 the second value of row 3 is x[10].
  std::vector<double> x{0.0};
  for (const auto& r : rows) x.insert(x.end(), r.begin(), r.end());
  const std::vector<double> off = offset.empty() ? std::vector<double>(y.size() + 1, 0.0) : one_based(offset);
  const std::vector<double> yy = one_based(y);
  Fit f;
  f.out = kvtest::capture([&] { loglin::loglin(n, ldx, nterms, yy, x, off, f.beta, f.cov, f.deviance); });
  return f;
}

// Packed covariance element (i, j).
double cv(const Fit& f, int i, int j) {
  // Only j <= i is stored, so the indices are put in that order first: (1, 3) is read as (3, 1),
  // element 3 * 2 / 2 + 1 = 4.
  if (j > i) std::swap(i, j);
  return f.cov[static_cast<std::size_t>(i * (i - 1) / 2 + j)];
}

// The deviance without its sum of y - mu, which is zero when the fitted total equals the observed
// one, as with an intercept. Zero counts are skipped because their limit is 0, while 0 * log(0)
// would give NaN.
double dev(const std::vector<double>& y, const std::vector<double>& mu) {
  double s = 0.0;
  for (std::size_t i = 0; i < y.size(); ++i)
    if (y[i] > 0.0) s += y[i] * std::log(y[i] / mu[i]);
  return 2.0 * s;
}

// The 2 x 2 table's cells r1c1, r1c2, r2c1, r2c2: intercept, row 2, column
// 2 and their product.
const std::vector<std::vector<double>> two_by_two = {
    {1, 0, 0, 0}, {1, 0, 1, 0}, {1, 1, 0, 0}, {1, 1, 1, 1}};

TEST(Loglin, IndependenceOfATwoByTwoTable) {
  // Margins 30/70 and 40/60 of 100: mu = 12, 18, 28, 42.
  const Fit f = fit({10, 20, 30, 40}, two_by_two, 3);
  EXPECT_EQ(f.out, "");
  EXPECT_NEAR(f.beta[1], std::log(12.0), 1e-5);
  // Within a column, row 2 over row 1 is 28 / 12, the ratio of the row totals 70 / 30. Likewise 18
  // / 12 = 1.5 for the columns.
  EXPECT_NEAR(f.beta[2], std::log(70.0 / 30.0), 1e-5);
  EXPECT_NEAR(f.beta[3], std::log(1.5), 1e-5);
  EXPECT_NEAR(f.deviance, dev({10, 20, 30, 40}, {12, 18, 28, 42}), 1e-5);
  // The Poisson variances of log margins.
  EXPECT_NEAR(cv(f, 1, 1), 1.0 / 30 + 1.0 / 40 - 1.0 / 100, 1e-6);
  EXPECT_NEAR(cv(f, 2, 2), 1.0 / 30 + 1.0 / 70, 1e-6);
  EXPECT_NEAR(cv(f, 3, 3), 1.0 / 40 + 1.0 / 60, 1e-6);
  EXPECT_NEAR(cv(f, 1, 2), -1.0 / 30, 1e-6);
  EXPECT_NEAR(cv(f, 1, 3), -1.0 / 40, 1e-6);
  // Under independence the row and column effects are estimated from separate margins, so they do
  // not covary.
  EXPECT_NEAR(cv(f, 2, 3), 0.0, 1e-6);
}

TEST(Loglin, SaturatedModelsReproduceTheCounts) {
  struct Case {
    std::vector<double> y;
    bool identified;  // the whole-number parts of the counts exceed the 4 terms
  };
  // The whole parts add up to 25, 3 and 5. The second table's 0.5 counts as 0, and 3 does not
  // exceed the 4 terms, so the note is expected.
  const Case cases[] = {{{5, 8, 3, 9}, true}, {{1, 1, 1, 0.5}, false}, {{2, 1, 1, 1}, true}};
  for (const Case& c : cases) {
    const Fit f = fit(c.y, two_by_two, 4);
    SCOPED_TRACE(c.y[0]);
    EXPECT_NEAR(f.deviance, 0.0, 1e-5);
    EXPECT_NEAR(f.beta[1], std::log(c.y[0]), 1e-5);
    EXPECT_NEAR(f.beta[2], std::log(c.y[2] / c.y[0]), 1e-5);
    EXPECT_NEAR(f.beta[3], std::log(c.y[1] / c.y[0]), 1e-5);
    // The product term is the log odds ratio: for 5, 8, 3, 9 it is ln(45 / 24).
    EXPECT_NEAR(f.beta[4], std::log(c.y[3] * c.y[0] / (c.y[1] * c.y[2])), 1e-5);
    EXPECT_EQ(f.out, c.identified ? "" : note);
    if (c.identified) {
      EXPECT_NEAR(cv(f, 4, 4), 1 / c.y[0] + 1 / c.y[1] + 1 / c.y[2] + 1 / c.y[3], 1e-5);
    } else {
      // Four terms pack into 4 * 5 / 2 = 10 elements.
      for (int k = 1; k <= 10; ++k) EXPECT_EQ(f.cov[static_cast<std::size_t>(k)], 0.0) << k;
    }
  }
}

TEST(Loglin, ZeroCellsStartAtAHalfAndAddNothingToTheDeviance) {
  // Margins 5/16 and 7/14 of 21.
  const std::vector<double> y = {0, 5, 7, 9};
  // Row total times column total over the grand total.
  const std::vector<double> mu = {5.0 * 7 / 21, 5.0 * 14 / 21, 16.0 * 7 / 21, 16.0 * 14 / 21};
  const Fit f = fit(y, two_by_two, 3);
  EXPECT_NEAR(f.deviance, dev(y, mu), 1e-5);
  EXPECT_NEAR(f.beta[1], std::log(mu[0]), 1e-5);
  EXPECT_NEAR(f.beta[2], std::log(16.0 / 5.0), 1e-5);
  // An empty table fits nothing: deviance 0, and no covariance.
  const Fit e = fit({0, 0, 0, 0}, two_by_two, 3);
  EXPECT_EQ(e.deviance, 0.0);
  EXPECT_EQ(e.out, note);
}

TEST(Loglin, AliasedColumnsGetZeroAndLeaveTheRestOfTheFit) {
  const std::vector<double> y = {10, 20, 30, 40};
  const Fit plain = fit(y, two_by_two, 3);
  struct Case {
    std::string what;
    std::vector<std::vector<double>> rows;  // the plain design and one more column
    int aliased;                            // that column's place
  };
  const Case cases[] = {
      {"a copy of the row column", {{1, 0, 0, 0}, {1, 0, 0, 1}, {1, 1, 1, 0}, {1, 1, 1, 1}}, 3},
      {"the intercept less the row column", {{1, 0, 1, 0}, {1, 0, 1, 1}, {1, 1, 0, 0}, {1, 1, 0, 1}}, 3},
      {"a column of zeros", {{1, 0, 0, 0}, {1, 0, 0, 1}, {1, 1, 0, 0}, {1, 1, 0, 1}}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Fit f = fit(y, c.rows, 4);
    EXPECT_EQ(f.beta[3], 0.0);
    EXPECT_NEAR(f.beta[1], plain.beta[1], 1e-6);
    EXPECT_NEAR(f.beta[2], plain.beta[2], 1e-6);
    // The extra column sits at place 3, so the plain fit's third term is the fourth here; the
    // covariances below shift the same way.
    EXPECT_NEAR(f.beta[4], plain.beta[3], 1e-6);
    EXPECT_NEAR(f.deviance, plain.deviance, 1e-6);
    for (int j = 1; j <= 4; ++j) EXPECT_EQ(cv(f, 3, j), 0.0) << j;
    EXPECT_NEAR(cv(f, 2, 2), cv(plain, 2, 2), 1e-6);
    EXPECT_NEAR(cv(f, 4, 4), cv(plain, 3, 3), 1e-6);
    EXPECT_NEAR(cv(f, 1, 4), cv(plain, 1, 3), 1e-6);
    // An aliased column alone does not bring the note.
    EXPECT_EQ(f.out, "");
  }
}

TEST(Loglin, OffsetsScaleTheFittedMeans) {
  // mu_i = t_i exp(b): b = ln(sum y / sum t), its variance 1 / sum mu.
  const std::vector<double> y = {3, 7, 10}, t = {1, 2, 4};
  const Fit f = fit(y, {{1}, {1}, {1}}, 1, {std::log(1.0), std::log(2.0), std::log(4.0)});
  EXPECT_NEAR(f.beta[1], std::log(20.0 / 7.0), 1e-6);
  EXPECT_NEAR(cv(f, 1, 1), 1.0 / 20.0, 1e-7);
  std::vector<double> mu;
  for (double ti : t) mu.push_back(ti * 20.0 / 7.0);
  EXPECT_NEAR(f.deviance, dev(y, mu), 1e-5);
}

TEST(Loglin, OnlyTheLeadingColumnsAreRead) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<std::vector<double>> rows = two_by_two;
  // Had the fit read the fourth column, NaN would spread into its results, and NaN equals nothing,
  // so the exact comparisons would fail. ldx stays 4, so the column must still be stepped over.
  for (auto& r : rows) r.back() = nan;
  const Fit f = fit({10, 20, 30, 40}, rows, 3);
  const Fit g = fit({10, 20, 30, 40}, two_by_two, 3);
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(f.beta[static_cast<std::size_t>(k)], g.beta[static_cast<std::size_t>(k)]);
  EXPECT_EQ(f.deviance, g.deviance);
  // Three terms and the unused slot 0.
  EXPECT_EQ(f.beta.size(), 4u);
}

TEST(Loglin, APendingInterruptFitsNothing) {
  interrupt::irupt = 1;
  const Fit f = fit({10, 20, 30, 40}, two_by_two, 3);
  // The flag is global, so it is cleared at once or later fits would see it too.
  interrupt::irupt = 0;
  // A deviance cannot be negative, so -1 tells an abandoned fit from a perfect one with deviance
  // 0.
  EXPECT_EQ(f.deviance, -1.0);
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(f.beta[static_cast<std::size_t>(k)], 0.0);
  EXPECT_EQ(f.out, "");
}

TEST(Loglin, AgreesWithGlmOnAThreeByFourTableWithACovariateAndOffsets) {
  if (!rpeer::have_r()) GTEST_SKIP() << "Rscript is not installed: the comparison with R is skipped";
  // Rows and columns by indicators of levels 2.., a covariate, an offset.
  const std::vector<double> y = {12, 5, 0, 9, 20, 14, 3, 17, 8, 2, 6, 11};
  const std::vector<double> u = {0.5, 1.2, -0.3, 0.8, 2.0, -1.0, 0.1, 0.4, 1.5, -0.7, 0.9, 0.0};
  const std::vector<double> t = {1, 2, 1, 3, 2, 2, 1, 4, 3, 1, 2, 2};
  std::vector<std::vector<double>> rows;
  std::vector<double> off;
  for (int i = 0; i < 12; ++i) {
    // Cells run along the rows: i = 6 is r = 1, c = 2, the second row's third column.
    const int r = i / 4, c = i % 4;
    // Level 1 of each factor has no indicator, which matches R's default contrasts, so the
    // coefficients compare one to one.
    rows.push_back({1.0, r == 1 ? 1.0 : 0.0, r == 2 ? 1.0 : 0.0, c == 1 ? 1.0 : 0.0, c == 2 ? 1.0 : 0.0,
                    c == 3 ? 1.0 : 0.0, u[static_cast<std::size_t>(i)]});
    off.push_back(std::log(t[static_cast<std::size_t>(i)]));
  }
  const Fit f = fit(y, rows, 7, off);
  std::ostringstream s;
  // Seventeen significant digits carry a double to R and back unchanged.
  s.precision(17);
  auto vec = [&](const char* name, const std::vector<double>& v) {
    s << name << " <- c(";
    for (std::size_t k = 0; k < v.size(); ++k) s << (k ? "," : "") << v[k];
    s << ")\n";
  };
  vec("y", y);
  vec("u", u);
  vec("t", t);
  s << "r <- factor(rep(1:3, each = 4)); cc <- factor(rep(1:4, 3))\n"
       "f <- glm(y ~ r + cc + u + offset(log(t)), family = poisson, control = glm.control(epsilon = 1e-12))\n"
       "cat(deviance(f), coef(f), sqrt(diag(vcov(f))), sep = '\\n')\n";
  const std::vector<double> r = rpeer::run(s.str());
  // One deviance, seven coefficients and seven standard errors. The test stops here on any other
  // count, since the lines below index up to r[14].
  ASSERT_EQ(r.size(), 15u);
  EXPECT_NEAR(f.deviance, r[0], 1e-4);
  for (int k = 1; k <= 7; ++k) {
    EXPECT_NEAR(f.beta[static_cast<std::size_t>(k)], r[static_cast<std::size_t>(k)], 1e-4) << k;
    EXPECT_NEAR(std::sqrt(cv(f, k, k)), r[static_cast<std::size_t>(7 + k)], 1e-4) << k;
  }
}

}  // namespace
