// The EM fit of partially classified counts and the factor columns of a
// design: fits known in closed form.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "foundations/timelib.hpp"
#include "models/loglin.hpp"

namespace {

struct Em {
  std::vector<double> fitcat, prevcat, expect, beta, cov;
  double deviance = -5.0;
  std::string out;
};

// obs and scatter 0-based here, rows one design row per complete cell.
Em em(const std::vector<double>& obs, const std::vector<int>& scatter, const std::vector<std::vector<double>>& rows,
      int nterms, int plevel = 0) {
  const int np = static_cast<int>(obs.size()), nc = static_cast<int>(scatter.size());
  const int ldx = static_cast<int>(rows.front().size());
  std::vector<double> o{0.0}, x{0.0}, off(static_cast<std::size_t>(nc) + 1, 0.0);
  o.insert(o.end(), obs.begin(), obs.end());
  std::vector<std::int32_t> s{0};
  s.insert(s.end(), scatter.begin(), scatter.end());
  for (const auto& r : rows) x.insert(x.end(), r.begin(), r.end());
  Em e;
  e.out = kvtest::capture([&] {
    loglin::emllm(np, nc, ldx, nterms, o, s, x, e.fitcat, e.prevcat, e.expect, off, e.beta, e.cov, e.deviance,
                  plevel);
  });
  return e;
}

TEST(Emllm, NothingHiddenTakesThreePassesAndGivesTheDirectFit) {
  // Two categories, one cell each, an intercept: both fitted at the mean.
  const Em e = em({10, 30}, {1, 2}, {{1}, {1}}, 1, 3);
  EXPECT_NEAR(e.fitcat[1], 20.0, 1e-4);
  EXPECT_NEAR(e.fitcat[2], 20.0, 1e-4);
  EXPECT_NEAR(e.beta[1], std::log(20.0), 1e-5);
  EXPECT_NEAR(e.deviance, 2 * (10 * std::log(0.5) + 30 * std::log(1.5)), 1e-4);
  EXPECT_NE(e.out.find("\nAfter   3 EM iterations\n  Obs  Scatter  Exp  Offset  Design matrix\n"), std::string::npos)
      << e.out;
  // Category 1's count beside cell 1, the scatter, the fit, the offset, the row.
  EXPECT_NE(e.out.find("   10.     1   20.0   0.000  1.\n"), std::string::npos) << e.out;
}

TEST(Emllm, AHiddenColumnIsSharedAsTheKnownRowSays) {
  // A 2 x 2 table under independence (intercept, row 2, column 2) whose
  // second row was seen only as a total: row 1 (30, 10) fixes the column
  // shares, so the row total 40 splits 30 : 10; three free categories and
  // three parameters fit exactly.
  const std::vector<std::vector<double>> rows = {{1, 0, 0}, {1, 0, 1}, {1, 1, 0}, {1, 1, 1}};
  const Em e = em({30, 10, 40}, {1, 2, 3, 3}, rows, 3);
  EXPECT_NEAR(e.expect[3], 30.0, 1e-3);
  EXPECT_NEAR(e.expect[4], 10.0, 1e-3);
  EXPECT_NEAR(e.fitcat[3], 40.0, 1e-4);
  EXPECT_NEAR(e.deviance, 0.0, 1e-5);
  EXPECT_EQ(e.out, "");
}

TEST(Emllm, ASharedCategoryUnderALinkedModelEndsAtItsMaximum) {
  // Cells A, B share category 1 and must be equal (one column), C its own:
  // 40 and 20 fit as A = B = 20, C = 20, deviance 0.
  const Em e = em({40, 20}, {1, 1, 2}, {{1, 0}, {1, 0}, {0, 1}}, 2);
  EXPECT_NEAR(e.expect[1], 20.0, 1e-4);
  EXPECT_NEAR(e.expect[2], 20.0, 1e-4);
  EXPECT_NEAR(e.expect[3], 20.0, 1e-4);
  EXPECT_NEAR(e.deviance, 0.0, 1e-4);  // the fit works in single precision
}

TEST(Emllm, AnUnidentifiedCovarianceIsToldOnceAndNotAtTheSilentLevel) {
  // Whole parts of the counts sum to 0, no more than the one coefficient:
  // every pass's covariance fails, the note comes once for the last.
  const std::string note = "NOTE : Identifiability problem in variance-covariance matrix for betas.\n";
  EXPECT_EQ(em({0.4, 0.3}, {1, 2}, {{1}, {1}}, 1, 0).out, note);
  EXPECT_EQ(em({0.4, 0.3}, {1, 2}, {{1}, {1}}, 1, -1).out, note);
  EXPECT_EQ(em({0.4, 0.3}, {1, 2}, {{1}, {1}}, 1, -2).out, "");
}

TEST(Emllm, APendingInterruptMakesNoPass) {
  interrupt::irupt = 1;
  const Em e = em({10, 30}, {1, 2}, {{1}, {1}}, 1);
  interrupt::irupt = 0;
  EXPECT_EQ(e.deviance, 0.0);
  EXPECT_EQ(e.expect[1], 1.0);
}

struct GlCase {
  const char* name;
  int nr, nc, sta, levels, reps;
  bool omit;
  std::vector<int> marked;  // 0-based element of each 1.0, row-major
  bool error;
};

TEST(Gl, FactorColumnsCycleInRunsDownTheDesign) {
  const std::vector<GlCase> cases = {
      {"three levels in runs of two", 6, 3, 1, 3, 2, false, {0, 3, 7, 10, 14, 17}, false},
      {"level 1 the reference", 6, 3, 2, 3, 2, true, {7, 10, 14, 17}, false},
      {"the levels cycle", 4, 2, 1, 2, 1, false, {0, 3, 4, 7}, false},
      {"reference runs skipped each cycle", 8, 2, 2, 2, 2, true, {5, 7, 13, 15}, false},
      {"four levels, two columns", 4, 4, 3, 4, 1, false, {}, true},
  };
  for (const auto& c : cases) {
    std::vector<double> x(static_cast<std::size_t>(c.nr * c.nc) + 1, 0.0);
    const std::string out = kvtest::capture([&] { loglin::gl(c.nr, c.nc, x, c.sta, c.levels, c.reps, c.omit); });
    std::vector<double> want(x.size(), 0.0);
    for (int e : c.marked) want[static_cast<std::size_t>(e) + 1] = 1.0;
    EXPECT_EQ(x, want) << c.name;
    if (c.error)
      EXPECT_EQ(out, "ERROR: too many levels of factor!\n      nr= 4 nc= 4 sta= 3 levels= 4 reps= 1\n") << c.name;
    else
      EXPECT_EQ(out, "") << c.name;
  }
}

TEST(Gl, TwoCallsAddIntoOneColumn) {
  std::vector<double> x(5, 0.0);
  kvtest::capture([&] {
    loglin::gl(2, 2, x, 1, 2, 1, false);
    loglin::gl(2, 2, x, 1, 2, 1, false);
  });
  EXPECT_EQ(x, (std::vector<double>{0, 2, 0, 0, 2}));
}

}  // namespace
