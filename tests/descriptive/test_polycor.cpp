// Polychoric and tetrachoric correlations: tables whose answer is known in
// closed form or was computed independently, the jackknife printout,
// agreement with R's polycor package, and the calibration of the
// association test under independence.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "common/r_peer.hpp"
#include "descriptive/brent_mft.hpp"
#include "descriptive/polychoric.hpp"
#include "foundations/rngs.hpp"
#include "numerics/statfuns.hpp"

namespace {

using I = std::vector<std::int32_t>;

// A table given row by row, as polycor wants it: column by column.
I by_columns(int r, int c, const I& rows) {
  I out(static_cast<std::size_t>(r * c) + 1, 0);
  for (int i = 1; i <= r; ++i)
    for (int j = 1; j <= c; ++j) out[(i - 1) + (j - 1) * r + 1] = rows[(i - 1) * c + j];
  return out;
}

TEST(Tetcor, LargestRiskRatioNeedsCorrelationOne) {
  // A ratio of 1/K makes every relative of an affected person affected.
  // (Ratios of 1 and below, and the joint risk, are tested with recrisk.)
  EXPECT_NEAR(polychoric::tetcor(0.1, 10.0), 1.0, 1e-4);
  EXPECT_NEAR(polychoric::tetcor(0.2, 5.0), 1.0, 1e-4);
}

TEST(Polycor, TwoByTwoWithEvenMarginsHasTheArcsineSolution) {
  // 6 4 / 4 6: thresholds 0, and P(both above) = 1/4 + asin(r)/(2 pi) = 0.3.
  double rho = 0.0, assoc = 0.0, fit = -1.0;
  polychoric::polycor(2, 2, by_columns(2, 2, {0, 6, 4, 4, 6}), rho, assoc, fit);
  EXPECT_NEAR(rho, std::sin(0.1 * M_PI), 1e-7);
  // A 2 x 2 table is fitted exactly; the association chi-square is then
  // the G statistic of independence, 2 (12 ln 1.2 + 8 ln 0.8).
  EXPECT_NEAR(fit, 0.0, 1e-8);
  EXPECT_NEAR(assoc, 2.0 * (12.0 * std::log(1.2) + 8.0 * std::log(0.8)), 1e-7);
  // The work arrays live only during the call.
  EXPECT_TRUE(brent_mft::obs_table.empty());
  EXPECT_TRUE(brent_mft::row_thresh.empty());
}

TEST(Polycor, ThreeByThreeMatchesAnIndependentFit) {
  // Maximum likelihood with margin thresholds computed separately (bivariate
  // normal rectangles by Miwa's algorithm, tolerance 1e-12): 0.52919.
  double rho = 0.0, assoc = 0.0, fit = 0.0;
  polychoric::polycor(3, 3, by_columns(3, 3, {0, 20, 10, 5, 10, 20, 10, 5, 10, 20}), rho, assoc, fit);
  EXPECT_NEAR(rho, 0.52919, 5e-5);
  EXPECT_NEAR(fit, 2.0748, 5e-4);
  // G of independence, 24.272, less the fit.
  EXPECT_NEAR(assoc + fit, 24.272, 2e-3);
}

TEST(Polycor, EmptyRowStillFits) {
  // The middle row is empty: its thresholds coincide and its cells carry
  // no probability; the fit equals that of the table without it.
  double r1 = 0.0, a1 = 0.0, f1 = 0.0, r2 = 0.0, a2 = 0.0, f2 = 0.0;
  polychoric::polycor(3, 2, by_columns(3, 2, {0, 12, 3, 0, 0, 4, 9}), r1, a1, f1);
  polychoric::polycor(2, 2, by_columns(2, 2, {0, 12, 3, 4, 9}), r2, a2, f2);
  EXPECT_TRUE(std::isfinite(r1));
  EXPECT_NEAR(r1, r2, 1e-6);
  EXPECT_NEAR(a1, a2, 1e-5);
}

TEST(Poltest, PrintsTheJackknifeAndLeavesTheCounts) {
  // Jackknife of 20 10 / 5 25 and of the 3 x 3 table, checked against
  // leave-one-out refits done independently: 0.72805 (SE 0.12433) and
  // 0.53006 (SE 0.09840).
  I t = {0, 20, 10, 5, 25};
  const std::string out = kvtest::capture([&] { polychoric::poltest(2, 2, t); });
  EXPECT_EQ(out,
            "\n"
            "Polychoric r =  0.7231\n"
            "Jackknife  r =  0.7280 (SE= 0.1243)\n"
            "    Assoc X2 =    16.28     (P=5e-5  )\n");
  EXPECT_EQ(t, (I{0, 20, 10, 5, 25}));
  I t3 = {0, 20, 10, 5, 10, 20, 10, 5, 10, 20};
  const std::string out3 = kvtest::capture([&] { polychoric::poltest(3, 3, t3); });
  EXPECT_NE(out3.find("Jackknife  r =  0.5301 (SE= 0.0984)\n"), std::string::npos) << out3;
  EXPECT_NE(out3.find("Model fit X2 =    2.075    \n          df = 3\n     P-value = 0.5570\n"),
            std::string::npos)
      << out3;
}

TEST(Poltest, AssociationTestIsCalibratedUnderIndependence) {
  // Independent rows (shares 0.3 0.4 0.3) and columns (0.5 0.2 0.3), 150
  // pairs: the association chi-square on 1 df rejects at 5% about 5% of
  // the time.
  rngs::set_rng_seeds(4711, 815, 1234);
  const int reps = 600;
  int below = 0;
  for (int rep = 0; rep < reps; ++rep) {
    I rows(10, 0);
    for (int k = 0; k < 150; ++k) {
      const double u = rngs::random(), v = rngs::random();
      const int i = u < 0.3 ? 1 : (u < 0.7 ? 2 : 3);
      const int j = v < 0.5 ? 1 : (v < 0.7 ? 2 : 3);
      ++rows[static_cast<std::size_t>((i - 1) * 3 + j)];
    }
    double rho = 0.0, assoc = 0.0, fit = 0.0;
    polychoric::polycor(3, 3, by_columns(3, 3, rows), rho, assoc, fit);
    if (statfuns::chip(assoc, 1) < 0.05) ++below;
  }
  const double rate = static_cast<double>(below) / reps;
  EXPECT_GT(rate, 0.025);
  EXPECT_LT(rate, 0.08);
}

TEST(PolycorPeer, AgreesWithPolychorTwoStep) {
  if (!rpeer::have_r("polycor")) GTEST_SKIP() << "Rscript with polycor not available: skipped";
  struct Case {
    int r, c;
    I rows;
  };
  const std::vector<Case> cases = {
      {2, 2, {0, 20, 10, 5, 25}},
      {3, 3, {0, 20, 10, 5, 10, 20, 10, 5, 10, 20}},
      {2, 4, {0, 9, 7, 4, 2, 3, 5, 8, 11}},
      {4, 3, {0, 5, 2, 1, 4, 6, 3, 2, 5, 7, 0, 3, 9}},
      {3, 2, {0, 3, 14, 8, 8, 15, 2}},
  };
  std::ostringstream s;
  s << "suppressMessages(library(polycor))\n";
  for (const Case& k : cases) {
    s << "cat(sprintf('%.10f', polychor(matrix(c(";
    for (int i = 1; i <= k.r * k.c; ++i) s << (i > 1 ? "," : "") << k.rows[static_cast<std::size_t>(i)];
    s << ")," << k.r << "," << k.c << ", byrow = TRUE), ML = FALSE)), sep = '\\n')\n";
  }
  const std::vector<double> peer = rpeer::run(s.str());
  ASSERT_EQ(peer.size(), cases.size());
  for (std::size_t k = 0; k < cases.size(); ++k) {
    double rho = 0.0, assoc = 0.0, fit = 0.0;
    polychoric::polycor(cases[k].r, cases[k].c, by_columns(cases[k].r, cases[k].c, cases[k].rows), rho, assoc,
            fit);
    // The peer's one-dimensional search stops at a tolerance near 1e-4.
    EXPECT_NEAR(rho, peer[k], 5e-4) << "case " << k;
  }
}

}  // namespace
