// The distribution functions against R as a peer: chi-square, normal and F
// upper tails and the chi-square and normal quantiles over tables of
// degrees of freedom and arguments, from the middle of each distribution
// down to tails of 1e-300, to 1e-8 relative.  Skipped with a message when
// Rscript is missing.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "common/r_peer.hpp"
#include "numerics/statfuns.hpp"

namespace {

// Each test fills parallel argument columns, has R evaluate one vectorised expression over them,
// and compares the result with statfuns index by index. The columns must therefore grow in step,
// and R's output must keep their order. Tests that can reach vanishing tails skip those entries,
// then check that enough comparisons remained.
constexpr double rel_tol = 1e-8;
// Smaller values are left out: R's own digits thin out among the
// subnormals.
constexpr double smallest_compared = 1e-300;

using rpeer::r_vector;

// R's values of an expression over the columns a and b (and c), one per
// line, all 17 digits.
std::vector<double> r_values(const std::string& expr, const std::vector<double>& a,
                             const std::vector<double>& b, const std::vector<double>& c = {}) {
  // The columns need equal lengths, because R recycles a shorter one instead of stopping.
  std::string script = "a <- " + r_vector(a) + "\nb <- " + r_vector(b) + "\n";
  if (!c.empty()) script += "c <- " + r_vector(c) + "\n";
  // The doubled backslash leaves \n for R to interpret. Seventeen significant digits are enough to
  // recover a double exactly.
  script += "v <- " + expr + "\ncat(sprintf('%.17g', v), sep = '\\n')\n";
  return rpeer::run(script);
}

// The bound scales with R's value: 1e-200 allows a difference of 1e-208, and an expected 0 allows
// none.
void expect_close(double ours, double theirs, const std::string& what) {
  EXPECT_NEAR(ours, theirs, rel_tol * std::fabs(theirs)) << what;
}

const std::vector<int> dfs = {1, 2, 3, 4, 5, 7, 10, 17, 30, 50, 100, 151, 333, 1000, 5000};

TEST(RDistributions, ChiSquareUpperTail) {
  if (!rpeer::have_r()) GTEST_SKIP() << "Rscript not available";
  std::vector<double> xs, ds;
  for (const int df : dfs) {
    const double d = df;
    // A chi-square has mean d and variance 2d, so d + 10 sqrt(2d) lies ten standard deviations
    // above the mean. The fixed offsets go further: with 2 df, d + 1350 gives exp(-676), about
    // 1e-294.
    for (const double x : {0.05 * d, 0.5 * d, d, 1.5 * d, 2.0 * d, d + 10.0 * std::sqrt(2.0 * d),
                           d + 100.0, d + 300.0, d + 700.0, d + 1000.0, d + 1350.0}) {
      xs.push_back(x);
      ds.push_back(d);
    }
  }
  const auto r = r_values("pchisq(a, b, lower.tail = FALSE)", xs, ds);
  // A fatal check, since the loop below indexes r by the positions of xs.
  ASSERT_EQ(r.size(), xs.size());
  int compared = 0;
  for (std::size_t i = 0; i < xs.size(); ++i) {
    if (r[i] < smallest_compared) continue;
    ++compared;
    expect_close(statfuns::chip(xs[i], static_cast<int>(ds[i])), r[i],
                 "pchisq " + std::to_string(xs[i]) + " " + std::to_string(ds[i]));
  }
  // The table holds 15 * 11 = 165 pairs; this stops the test from passing with most of them
  // skipped.
  EXPECT_GT(compared, 120);
}

TEST(RDistributions, ChiSquareQuantile) {
  if (!rpeer::have_r()) GTEST_SKIP() << "Rscript not available";
  std::vector<double> ps, ds;
  // p is an upper tail, so values near 1 probe the small quantiles.
  for (const int df : dfs)
    for (const double p : {1e-300, 1e-150, 1e-60, 1e-20, 1e-8, 1e-3, 0.05, 0.5, 0.95, 0.999, 1.0 - 1e-6,
                           1.0 - 1e-12}) {
      ps.push_back(p);
      ds.push_back(df);
    }
  const auto r = r_values("qchisq(a, b, lower.tail = FALSE)", ps, ds);
  ASSERT_EQ(r.size(), ps.size());
  for (std::size_t i = 0; i < ps.size(); ++i)
    expect_close(statfuns::chisqd(ps[i], static_cast<int>(ds[i])), r[i],
                 "qchisq " + std::to_string(ps[i]) + " " + std::to_string(ds[i]));
}

TEST(RDistributions, NormalTailAndQuantiles) {
  if (!rpeer::have_r()) GTEST_SKIP() << "Rscript not available";
  const std::vector<double> zs = {-8.0, -3.0, -0.7, 0.0, 0.3, 1.959964, 4.0, 8.5, 12.0, 20.0, 27.0, 33.0, 37.0};
  // The expression uses only a; zs is repeated just to fill b.
  const auto rz = r_values("pnorm(a, lower.tail = FALSE)", zs, zs);
  ASSERT_EQ(rz.size(), zs.size());
  for (std::size_t i = 0; i < zs.size(); ++i) expect_close(statfuns::zp(zs[i]), rz[i], "pnorm " + std::to_string(zs[i]));
  const std::vector<double> ps = {1e-300, 1e-200, 1e-100, 1e-40, 1e-17, 1e-10, 1e-4, 0.025, 0.3, 0.5001, 0.9, 0.999999};
  // Both tails are asked for directly, because 1 - 1e-300 rounds to 1 and would lose the argument.
  const auto lower = r_values("qnorm(a)", ps, ps);
  const auto upper = r_values("qnorm(a, lower.tail = FALSE)", ps, ps);
  ASSERT_EQ(lower.size(), ps.size());
  ASSERT_EQ(upper.size(), ps.size());
  for (std::size_t i = 0; i < ps.size(); ++i) {
    expect_close(statfuns::ppnd(ps[i]), lower[i], "qnorm " + std::to_string(ps[i]));
    expect_close(statfuns::ppnd_upper(ps[i]), upper[i], "upper qnorm " + std::to_string(ps[i]));
  }
}

TEST(RDistributions, FUpperTail) {
  if (!rpeer::have_r()) GTEST_SKIP() << "Rscript not available";
  std::vector<double> fs, d1s, d2s;
  // With d2 = 1 the tail falls only as 1/sqrt(f), so even f = 1e100 stays comparable, while large
  // d2 soon drops below the cutoff.
  for (const int d1 : {1, 2, 3, 5, 10, 40, 200})
    for (const int d2 : {1, 3, 7, 20, 100, 1000, 50000})
      for (const double f : {0.1, 1.0, 3.0, 10.0, 50.0, 1e3, 1e6, 1e20, 1e100}) {
        fs.push_back(f);
        d1s.push_back(d1);
        d2s.push_back(d2);
      }
  const auto r = r_values("pf(a, b, c, lower.tail = FALSE)", fs, d1s, d2s);
  ASSERT_EQ(r.size(), fs.size());
  int compared = 0;
  for (std::size_t i = 0; i < fs.size(); ++i) {
    if (r[i] < smallest_compared) continue;
    ++compared;
    expect_close(statfuns::fp(fs[i], static_cast<int>(d1s[i]), static_cast<int>(d2s[i])), r[i],
                 "pf " + std::to_string(fs[i]) + " " + std::to_string(d1s[i]) + " " + std::to_string(d2s[i]));
  }
  // Out of 7 * 7 * 9 = 441 combinations.
  EXPECT_GT(compared, 300);
}

}  // namespace
