// The sequential Monte Carlo scheme: the two stops and the adjustment, the
// tail extrapolation, ties, interrupts and the report lines.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "foundations/numwords.hpp"
#include "foundations/rngs.hpp"
#include "foundations/timelib.hpp"
#include "numerics/montecarlo.hpp"

namespace {

// Runs the loop with the simulated statistics taken in turn from s (cycled).
montecarlo::Mc_state run(const std::vector<double>& s, double obs, std::int32_t iter, std::int32_t mincnt,
             std::int32_t ordstat = 10) {
  montecarlo::Mc_state st;
  montecarlo::mcstart(ordstat, obs, st);
  std::size_t k = 0;
  while (montecarlo::mcmore(st, iter, mincnt)) montecarlo::mcadd(st, s[k++ % s.size()]);
  return st;
}

TEST(MonteCarlo, StopsAtMincntWithoutAdjustment) {
  // 37 values below the observed 5.0 and 20 above, the 20th above at 57.
  std::vector<double> s;
  for (int k = 1; k <= 57; ++k) s.push_back(k <= 37 ? 1.0 : 9.0);
  int above = 0;
  for (double v : s) above += v > 5.0;
  ASSERT_EQ(above, 20);
  const montecarlo::Mc_state st = run(s, 5.0, 200, 20);
  EXPECT_EQ(st.n, 57);
  EXPECT_EQ(st.a, 20);
  EXPECT_DOUBLE_EQ(montecarlo::mcpval(st), 20.0 / 57.0);
  EXPECT_EQ(pstring(montecarlo::mcpval(st)), "0.3509");
}

TEST(MonteCarlo, FullRunCountsTheObservedSample) {
  std::vector<double> s(200, 1.0);
  s[10] = s[50] = s[150] = 8.0;
  const montecarlo::Mc_state st = run(s, 5.0, 200, 20);
  EXPECT_EQ(st.a, 4);
  EXPECT_EQ(st.n, 201);
  EXPECT_DOUBLE_EQ(montecarlo::mcpval(st), 4.0 / 201.0);
}

TEST(MonteCarlo, ObservedBeyondEverySimulatedValueUsesTheTailRule) {
  std::vector<double> s;
  for (int k = 1; k <= 200; ++k) s.push_back(0.05 * k);  // 0.05 .. 10.0
  const double obs = 15.0;
  const montecarlo::Mc_state st = run(s, obs, 200, 20);
  EXPECT_EQ(st.a, 1);
  EXPECT_EQ(st.n, 201);
  // Hill estimator over the 10 largest (9.55 .. 10.0) above u = 9.5.
  double xi = 0.0;
  for (int k = 191; k <= 200; ++k) xi += std::log(0.05 * k);
  xi = xi / 10.0 - std::log(9.5);
  const double expect = (10.0 / 201.0) * std::pow(obs / 9.5, -1.0 / xi);
  EXPECT_NEAR(montecarlo::mcpval(st), expect, 1e-12);
  EXPECT_LT(montecarlo::mcpval(st), 1.0 / 201.0);
  EXPECT_DOUBLE_EQ(st.top[2], 9.5);
  EXPECT_DOUBLE_EQ(st.top[12], 10.0);
}

TEST(MonteCarlo, EqualKeptValuesGiveAnEmptyTail) {
  const montecarlo::Mc_state st = run({2.0}, 3.0, 50, 20);
  EXPECT_EQ(st.n, 51);
  EXPECT_EQ(montecarlo::mcpval(st), 0.0);
}

TEST(MonteCarlo, FewSamplesKeepTheRatio) {
  // 5 pseudosamples, then the adjustment: n = 6 < ordstat + 1.
  const montecarlo::Mc_state st = run({1.0, 2.0}, 9.0, 5, 20);
  EXPECT_EQ(st.n, 6);
  EXPECT_EQ(st.a, 1);
  EXPECT_DOUBLE_EQ(montecarlo::mcpval(st), 1.0 / 6.0);
}

TEST(MonteCarlo, EvdtailpTable) {
  struct Case {
    std::int32_t a, n;
    std::vector<double> v;  // slot 0 unused
    double obs, p;
  };
  const std::vector<Case> cases = {
      // obs not above the largest kept value
      {3, 30, {0, 1, 2, 3, 4}, 4.0, 0.1},
      // too few samples for the tail (n < ordstat + 1 = 3)
      {1, 2, {0, 1, 2, 3, 4}, 9.0, 0.5},
      // v(2) = 0: no tail
      {1, 40, {0, 0, 0, 3, 4}, 9.0, 1.0 / 40.0},
      // ordstat 2, u = 2: xi = (ln 4 + ln 8)/2 - ln 2 = 1.5 ln 2, so
      // P = (2/40) (16/2)^(-1/xi) = 0.05 e^-2
      {1, 40, {0, 1, 2, 4, 8}, 16.0, 0.05 * std::exp(-2.0)},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(montecarlo::evdtailp(c.a, c.n, 4, c.v, c.obs), c.p, 1e-12) << c.a << " " << c.n;
}

TEST(MonteCarlo, TiesCountOneHalfReproducibly) {
  rngs::set_rng_seeds(17, 29, 31);
  const montecarlo::Mc_state a = run({4.0}, 4.0, 2000, 5000);
  rngs::set_rng_seeds(17, 29, 31);
  const montecarlo::Mc_state b = run({4.0}, 4.0, 2000, 5000);
  EXPECT_EQ(a.a, b.a);
  EXPECT_GT(a.a, 900);
  EXPECT_LT(a.a, 1100);
}

TEST(MonteCarlo, NoMincntGivesNoSamples) {
  const montecarlo::Mc_state st = run({1.0}, 2.0, 200, 0);
  EXPECT_EQ(st.n, 0);
  EXPECT_TRUE(std::isnan(montecarlo::mcpval(st)));
  EXPECT_EQ(pstring(montecarlo::mcpval(st)), " .    ");
}

TEST(MonteCarlo, InterruptStopsWithTheAdjustment) {
  montecarlo::Mc_state st;
  montecarlo::mcstart(10, 5.0, st);
  for (int k = 0; k < 3; ++k) {
    ASSERT_TRUE(montecarlo::mcmore(st, 200, 20));
    montecarlo::mcadd(st, 1.0);
  }
  interrupt::irupt = 1;
  EXPECT_FALSE(montecarlo::mcmore(st, 200, 20));
  interrupt::irupt = 0;
  EXPECT_EQ(st.n, 4);
  EXPECT_EQ(st.a, 1);
}

TEST(MonteCarlo, OnlyATieDrawsTheCoin) {
  montecarlo::Mc_state st;
  montecarlo::mcstart(10, 2.0, st);
  rngs::set_rng_seeds(11, 22, 33);
  for (const double s : {1.0, 3.0, 2.0, 2.0, std::nan(""), 1.5}) {
    std::array<std::int32_t, 3> before{}, after{};
    rngs::get_rng_seeds(before[0], before[1], before[2]);
    const bool draws = montecarlo::mcdraws(st, s);
    montecarlo::mcadd(st, s);
    rngs::get_rng_seeds(after[0], after[1], after[2]);
    EXPECT_EQ(draws, s == 2.0) << s;
    EXPECT_EQ(after != before, draws) << s;
  }
}

TEST(MonteCarlo, ReportLines) {
  const montecarlo::Mc_state st = run({1.0, 3.0}, 2.0, 4, 20);
  // samples 1, 3, 1, 3: mean 2, sum of squares 4, n adjusted to 5
  EXPECT_DOUBLE_EQ(st.mean, 2.0);
  EXPECT_DOUBLE_EQ(st.ss, 4.0);
  EXPECT_DOUBLE_EQ(montecarlo::mcvar(st), 1.0);
  const std::string out = kvtest::capture([&] { montecarlo::mcreport(st, montecarlo::mcpval(st)); });
  EXPECT_EQ(out,
            "      Equalled or exceeded by =   3/    5 simulated values (0.6000)\n"
            " Mean (Var) simulated chi-sqs =   2.0 (   1.0)\n");
  const std::string top = kvtest::capture([&] { montecarlo::mctop(st); });
  EXPECT_EQ(top, "\n Top simulated chi-sqs:\n" + std::string("    0.0") + std::string("    0.0") +
                     std::string("    0.0") + std::string("    0.0") + std::string("    0.0") +
                     std::string("    0.0") + std::string("    0.0") + std::string("    1.0") +
                     std::string("    1.0") + std::string("    3.0") + std::string("    3.0") +
                     "\n");
  // Another statistic's heading and width.
  const std::string wide = kvtest::capture([&] { montecarlo::mctop(st, " Top simulated S:", 9); });
  EXPECT_EQ(wide.substr(0, 39), "\n Top simulated S:\n       0.0       0.0");
  EXPECT_EQ(wide.size(), 19u + 11 * 10 + 1);
}

}  // namespace

namespace {

montecarlo::Mc_counts counts(std::int64_t n, std::int64_t a) {
  montecarlo::Mc_counts c;
  c.n = n;
  c.a = a;
  return c;
}

}  // namespace

// The batch sizes ahead of the stop rule: 40 before 20 pseudosamples, then
// the replicates the wanted exceedances take at the share seen, never past
// the replicate limit nor the batch's room, never less than one.
TEST(MonteCarlo, BatchesAheadFollowTheShareSeen) {
  struct Case {
    std::int64_t n, a, iter;
    std::int32_t mincnt, most, want;
  };
  const Case cases[] = {
      {0, 0, 200, 20, 64, 40},      // nothing seen yet
      {0, 0, 30, 20, 64, 30},       // the limit first
      {40, 10, 200, 20, 64, 45},    // 10 * 41 / 11 + 8
      {40, 19, 200, 20, 64, 10},    // one more wanted: 1 * 41 / 20 + 8
      {40, 0, 200, 20, 64, 64},     // none seen: as many as the batch holds
      {190, 0, 200, 20, 64, 10},    // the limit left
      {200, 3, 200, 20, 64, 1},     // at the limit: one
      {40, 10, 200, 20, 16, 16},    // a smaller batch
      {20, 20, 200, 20, 64, 8},     // nothing wanted any more
  };
  for (const Case& c : cases)
    EXPECT_EQ(montecarlo::mcahead(counts(c.n, c.a), c.iter, c.mincnt, c.most), c.want)
        << c.n << " " << c.a << " " << c.iter;
}

// The two-sided rule: a loop of exceedance pattern `exceeds` (cycled) until
// mcmore_both stops it.
montecarlo::Mc_counts both(const std::vector<bool>& exceeds, std::int64_t iter, std::int32_t mincnt) {
  montecarlo::Mc_counts c;
  std::size_t k = 0;
  while (montecarlo::mcmore_both(c, iter, mincnt)) montecarlo::mccount(c, exceeds[k++ % exceeds.size()]);
  return c;
}

TEST(MonteCarlo, TwoSidedStopWaitsForBothSides) {
  struct Case {
    const char* what;
    std::vector<bool> exceeds;
    std::int64_t n, a;
    bool adjusted;
  };
  const std::vector<Case> cases = {
      // Alternating: the 20th non-exceedance is the 40th sample.
      {"alternating", {true, false}, 40, 20, false},
      // One exceedance in four: the 20th exceedance is the 80th sample,
      // the non-exceedances long past 20 by then.
      {"rare exceedances", {false, false, false, true}, 80, 20, false},
      // Never exceeding: the limit stops it; the data count as one
      // exceedance, the rarer side.
      {"never exceeding", {false}, 201, 1, true},
      // Always exceeding: the data count as a non-exceedance.
      {"always exceeding", {true}, 201, 200, true},
  };
  for (const Case& k : cases) {
    const montecarlo::Mc_counts c = both(k.exceeds, 200, 20);
    EXPECT_EQ(c.n, k.n) << k.what;
    EXPECT_EQ(c.a, k.a) << k.what;
    EXPECT_EQ(c.adjusted, k.adjusted) << k.what;
  }
  // An interrupt stops it at once, with the same adjustment.
  montecarlo::Mc_counts c;
  interrupt::irupt = 1;
  EXPECT_FALSE(montecarlo::mcmore_both(c, 200, 20));
  interrupt::irupt = 0;
  EXPECT_EQ(c.n, 1);
  EXPECT_EQ(c.a, 1);
}
