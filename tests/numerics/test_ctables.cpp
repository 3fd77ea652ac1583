// Contingency-table statistics on tables worked by hand, the printed r x c
// test block, and the Metropolis sampler of tables with fixed margins: its
// margins, its reproducibility, its stationary distribution on the one
// table family small enough to enumerate, and its interrupt rule.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "foundations/rngs.hpp"
#include "foundations/timelib.hpp"
#include "numerics/ctables.hpp"

namespace {

using I = std::vector<std::int32_t>;
using D = std::vector<double>;

// A statistic table: each row's counts followed by its total (slot 0 unused).
I stat_table(const std::vector<I>& rows) {
  I t = {0};
  for (const I& r : rows) {
    std::int32_t sum = 0;
    for (std::int32_t v : r) {
      t.push_back(v);
      sum += v;
    }
    t.push_back(sum);
  }
  return t;
}

TEST(CtablesStatistics, PearsonAndLikelihoodRatio) {
  // 3 7 / 6 4, columns 9 and 11: E = 4.5 5.5 / 4.5 5.5;
  // X2 = 2 (1.5^2/4.5 + 1.5^2/5.5) = 20/11.
  I t = stat_table({{3, 7}, {6, 4}});
  I ct = {0, 9, 11};
  EXPECT_NEAR(ctables::pearson(1, 2, 2, ct, t), 20.0 / 11.0, 1e-14);
  EXPECT_NEAR(ctables::gibbs(1, 2, 2, ct, t), 1.8480331672605409, 1e-14);
  // 10 0 / 0 10: X2 = 4 x 25/5 = 20, G = 40 ln 2.
  I d = stat_table({{10, 0}, {0, 10}});
  I dc = {0, 10, 10};
  EXPECT_NEAR(ctables::pearson(1, 2, 2, dc, d), 20.0, 1e-13);
  EXPECT_NEAR(ctables::gibbs(1, 2, 2, dc, d), 40.0 * std::log(2.0), 1e-13);
}

TEST(CtablesStatistics, RowRangesAndEmptyRows) {
  // Rows 2..3 of a three-row table; row 3 is empty and adds nothing.
  I t = stat_table({{9, 9}, {3, 7}, {0, 0}});
  I ct = {0, 9, 11};
  // Only row 2 (total 10): E = 10 x 9/10, 10 x 11/10 = 9, 11.
  EXPECT_NEAR(ctables::pearson(2, 3, 2, ct, t), 36.0 / 9.0 + 16.0 / 11.0, 1e-13);
  EXPECT_EQ(ctables::pearson(3, 2, 2, ct, t), 0.0);
  EXPECT_EQ(ctables::gibbs(3, 2, 2, ct, t), 0.0);
  EXPECT_EQ(ctables::pearson(3, 3, 2, ct, t), 0.0);
}

TEST(CtablesStatistics, UpchiSkipsEmptyCells) {
  double g = -1.0;
  ctables::upchi(4, {0, 10, 0, 0, 10}, {0.0, 5.0, 5.0, 5.0, 5.0}, g);
  EXPECT_NEAR(g, 40.0 * std::log(2.0), 1e-13);
  ctables::upchi(2, {0, 3, 4}, {0.0, 0.0, 4.0}, g);  // E = 0: skipped
  EXPECT_EQ(g, 0.0);
}

TEST(CtablesRctest, DiagonalTwoByTwo) {
  // G = 40 ln 2 = 27.73 on 1 df, P = erfc(sqrt(20 ln 2)) = 1.398e-7;
  // trend (N - 1) Src^2/(Srr Scc) = 19 x 25/25, P = 1.3e-5.
  I t = {0, 10, 0, 0, 10};
  D e;
  std::string out = kvtest::capture([&] { ctables::rctest(2, 2, t, e, 0); });
  EXPECT_EQ(out,
            "\n"
            "    No. complete observations = 20\n"
            "    LR contingency chi-square =    27.7\n"
            "           Degrees of freedom = 1\n"
            "           Asymptotic P-value = .1398E-06\n"
            "             Trend chi-square =   19.00   (P=1e-5)\n"
            "                    Agreement =   1.000  (20/20)\n"
            "                Cohen's Kappa =   1.0000\n");
  ASSERT_GE(e.size(), 5u);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(e[i], 5.0);
}

TEST(CtablesRctest, RectangularTableHasNoAgreement) {
  // 2 x 3: 5 3 2 / 1 3 6, N = 20, df 2.
  I t = {0, 5, 3, 2, 1, 3, 6};
  D e;
  std::string out = kvtest::capture([&] { ctables::rctest(2, 3, t, e, 0); });
  EXPECT_NE(out.find("           Degrees of freedom = 2\n"), std::string::npos);
  EXPECT_EQ(out.find("Agreement"), std::string::npos);
  EXPECT_EQ(out.find("Kappa"), std::string::npos);
  EXPECT_EQ(out.find("Empiric"), std::string::npos);
  // E(1,1) = 10 x 6/20.
  EXPECT_DOUBLE_EQ(e[1], 3.0);
  EXPECT_DOUBLE_EQ(e[6], 4.0);
}

TEST(CtablesRctest, TooSmallPrintsNothing) {
  I t = {0, 1, 2, 3};
  D e;
  EXPECT_EQ(kvtest::capture([&] { ctables::rctest(1, 3, t, e, 10); }), "");
  EXPECT_EQ(kvtest::capture([&] { ctables::rctest(3, 1, t, e, 10); }), "");
}

TEST(CtablesRctest, EmpiricLineAndIndependentTable) {
  // 5 5 / 5 5 has G = 0: every sampled table reaches it, so
  // P = 20/21 with iter 2 (10 x 2 x 20 = 400 proposals).
  rngs::set_rng_seeds(11, 22, 33);
  I t = {0, 5, 5, 5, 5};
  D e;
  std::string out = kvtest::capture([&] { ctables::rctest(2, 2, t, e, 2); });
  EXPECT_NE(out.find("\n              Empiric P-value = 0.9524 (400 MCMC iterations)\n"),
            std::string::npos)
      << out;
  // Every count in one row: the trend statistic is not a number, shown "-".
  EXPECT_NE(out.find("Trend chi-square ="), std::string::npos);
  I one = {0, 4, 6, 0, 0};
  out = kvtest::capture([&] { ctables::rctest(2, 2, one, e, 0); });
  EXPECT_NE(out.find("Trend chi-square =       -   (P=1.0000)"), std::string::npos) << out;
  EXPECT_EQ(out.find("NaN"), std::string::npos) << out;
  // One non-empty cell of a square table: neither trend nor kappa.
  I cell = {0, 0, 0, 0, 7};
  out = kvtest::capture([&] { ctables::rctest(2, 2, cell, e, 0); });
  EXPECT_NE(out.find("                Cohen's Kappa =        -\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("NaN"), std::string::npos) << out;
}

TEST(CtablesSimchi, KeepsMarginsAndReproduces) {
  const I start = {0, 4, 1, 0, 2, 3, 5, 0, 6, 1};  // 3 x 3
  auto run = [&](I& t, double& p) {
    I rt = {0, 5, 10, 7}, ct = {0, 6, 10, 6};
    D e(10);
    for (int r = 1; r <= 3; ++r)
      for (int c = 1; c <= 3; ++c) e[(r - 1) * 3 + c] = rt[r] * ct[c] / 22.0;
    double g = 0.0;
    ctables::upchi(9, t, e, g);
    ctables::simchi(3, rt, 3, ct, t, e, g, 22, 50, p);
    // The totals became the lists of the non-empty rows and columns, in
    // the order the draws left them.
    EXPECT_EQ(rt[1] + rt[2] + rt[3], 6);
    EXPECT_EQ(rt[1] * rt[2] * rt[3], 6);
    EXPECT_EQ(ct[1] * ct[2] * ct[3], 6);
  };
  rngs::set_rng_seeds(101, 202, 303);
  I t1 = start;
  double p1 = -1.0;
  run(t1, p1);
  rngs::set_rng_seeds(101, 202, 303);
  I t2 = start;
  double p2 = -1.0;
  run(t2, p2);
  EXPECT_EQ(p1, p2);
  EXPECT_EQ(t1, t2);
  EXPECT_NE(t1, start);
  EXPECT_GE(p1, 0.0);
  EXPECT_LE(p1, 1.0);
  for (int r = 1; r <= 3; ++r) {
    int rs = 0, cs = 0;
    for (int c = 1; c <= 3; ++c) {
      EXPECT_GE(t1[(r - 1) * 3 + c], 0);
      rs += t1[(r - 1) * 3 + c];
      cs += t1[(c - 1) * 3 + r];
    }
    EXPECT_EQ(rs, (I{0, 5, 10, 7})[r]);
    EXPECT_EQ(cs, (I{0, 6, 10, 6})[r]);
  }
}

TEST(CtablesSimchi, SamplesTheHypergeometricDistribution) {
  // Margins 2,2 / 2,2 allow O11 = 0, 1, 2 with probabilities 1/6, 4/6, 1/6;
  // against E = 1 the outer two tables have G = 8 ln 2, the middle one 0, so
  // starting from 2 0 / 0 2 the P-value tends to 1/3.
  rngs::set_rng_seeds(7, 8, 9);
  I t = {0, 2, 0, 0, 2}, rt = {0, 2, 2}, ct = {0, 2, 2};
  D e = {0.0, 1.0, 1.0, 1.0, 1.0};
  double p = -1.0;
  ctables::simchi(2, rt, 2, ct, t, e, 8.0 * std::log(2.0), 4, 3000, p);
  EXPECT_NEAR(p, 1.0 / 3.0, 0.03);
}

TEST(CtablesSimchi, DegenerateAndInterrupted) {
  I t = {0, 3, 4, 0, 0}, rt = {0, 7, 0}, ct = {0, 3, 4};
  D e = {0.0, 3.0, 4.0, 0.0, 0.0};
  double p = -1.0;
  ctables::simchi(2, rt, 2, ct, t, e, 0.0, 7, 10, p);  // one non-empty row
  EXPECT_EQ(p, 1.0);
  EXPECT_EQ(t, (I{0, 3, 4, 0, 0}));
  I u = {0, 5, 5, 5, 5}, ur = {0, 10, 10}, uc = {0, 10, 10};
  D ue = {0.0, 5.0, 5.0, 5.0, 5.0};
  ctables::simchi(2, ur, 2, uc, u, ue, 0.0, 20, 0, p);  // no iterations
  EXPECT_EQ(p, 1.0);
  // A pending interrupt skips every sample; they still count in the divisor.
  interrupt::irupt = 1;
  ur = {0, 10, 10};
  uc = {0, 10, 10};
  ctables::simchi(2, ur, 2, uc, u, ue, 0.0, 20, 5, p);
  interrupt::irupt = 0;
  EXPECT_EQ(p, 0.0);
  EXPECT_EQ(u, (I{0, 5, 5, 5, 5}));
}

TEST(CtablesChoose, FirstEntriesAreDistinct) {
  rngs::set_rng_seeds(5, 6, 7);
  for (int trial = 0; trial < 200; ++trial) {
    I list = {0, 10, 20, 30, 40, 50};
    ctables::choose(3, 5, list);
    EXPECT_NE(list[1], list[2]);
    EXPECT_NE(list[1], list[3]);
    EXPECT_NE(list[2], list[3]);
    int sum = 0;
    for (int i = 1; i <= 5; ++i) sum += list[i];
    EXPECT_EQ(sum, 150);  // still a permutation of the list
  }
}

}  // namespace

TEST(CtablesNonempty, ListsPositiveEntriesInOrder) {
  I v = {0, 3, 0, 2, -1, 0, 9};
  std::int32_t n = -1;
  ctables::nonempty(6, v, n);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(v[1], 1);
  EXPECT_EQ(v[2], 3);
  EXPECT_EQ(v[3], 6);
  EXPECT_EQ(v[4], -1);  // beyond the list: untouched
  I zero = {0, 0, 0};
  ctables::nonempty(2, zero, n);
  EXPECT_EQ(n, 0);
}
