/*
 * Checks the eight-character percentage texts and twidl, which walks through the choices of m out
 * of n by exchanging one element per call. The array p and the flag done carry its progress from
 * call to call, so both are declared outside the loops. The tests replay each exchange on a set of
 * their own and collect the sets seen.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "foundations/percent.hpp"

using percent::twidl;

namespace {

TEST(Percent, WrpercentFormats) {
  struct Case {
    std::int32_t count, total;
    const char* text;
  };
  // A zero total gives "(0%)" whatever the count. 20 of 2 is 1000.0, one character too wide, and
  // becomes stars.
  const Case cases[] = {
      {1, 8, "(12.5%) "},  {0, 8, "(0%)    "}, {8, 8, "(100.0%)"}, {3, 0, "(0%)    "},
      {1, 3, "(33.3%) "},  {2, 3, "(66.7%) "}, {1, 1000, "(0.1%)  "}, {20, 2, "(*****%)"},
      // 100 x count exceeds 32 bits here.
      {30000000, 40000000, "(75.0%) "}, {2147483647, 2147483647, "(100.0%)"},
  };
  for (const auto& c : cases) EXPECT_EQ(wrpercent(c.count, c.total), c.text) << c.count << '/' << c.total;
}

TEST(Percent, WrpercentlAndWrpercentdFormat) {
  EXPECT_EQ(wrpercentl(std::int64_t{3000000000}, std::int64_t{12000000000}), "(25.0%) ");
  EXPECT_EQ(wrpercentl(0, 5), "(0%)    ");
  EXPECT_EQ(wrpercentl(7, 0), "(0%)    ");
  EXPECT_EQ(wrpercentd(0.5, 2.0), "(25.0%) ");
  EXPECT_EQ(wrpercentd(0.0, 2.0), "(0%)    ");
  EXPECT_EQ(wrpercentd(1.0, 0.0), "(0%)    ");
}

// For n = 4 and m = 2 this gives {5, 0, 0, 1, 2, -2}: the last m positions start as chosen,
// numbered 1 to m. A test's own set must start with the same positions.
std::vector<int> twiddle_state(int n, int m) {
  std::vector<int> p(static_cast<std::size_t>(n) + 2, 0);
  p[0] = n + 1;
  for (int k = n - m + 1; k <= n; ++k) p[static_cast<std::size_t>(k)] = k - (n - m);
  p[static_cast<std::size_t>(n) + 1] = -2;
  return p;
}

TEST(Percent, TwidlStepsThroughFourChooseTwo) {
  std::vector<int> p = twiddle_state(4, 2);
  std::set<int> current = {3, 4};
  std::set<std::set<int>> seen = {current};
  // Hand-traced steps: (x in, y out, z).
  const int expected[5][3] = {{1, 3, 1}, {2, 1, 1}, {3, 4, 2}, {1, 2, 1}, {2, 3, 2}};
  int steps = 0, done = 0;
  while (true) {
    int x = 0, y = 0, z = 0;
    twidl(x, y, z, done, p);
    if (done == 1) break;
    // Keeps the read of expected inside its five rows and ends the loop if done never comes.
    ASSERT_LT(steps, 5);
    EXPECT_EQ(x, expected[steps][0]) << steps;
    EXPECT_EQ(y, expected[steps][1]) << steps;
    EXPECT_EQ(z, expected[steps][2]) << steps;
    EXPECT_EQ(current.count(x), 0u);
    EXPECT_EQ(current.count(y), 1u);
    current.erase(y);
    current.insert(x);
    seen.insert(current);
    ++steps;
  }
  EXPECT_EQ(steps, 5);
  EXPECT_EQ(seen.size(), 6u);
}

TEST(Percent, TwidlVisitsEveryCombinationOnce) {
  struct Case {
    int n, m, combinations;
  };
  const Case cases[] = {{5, 3, 10}, {6, 1, 6}, {4, 4, 1}, {7, 2, 21}, {3, 0, 1}, {1, 1, 1}};
  for (const auto& c : cases) {
    std::vector<int> p = twiddle_state(c.n, c.m);
    std::set<int> current;
    for (int k = c.n - c.m + 1; k <= c.n; ++k) current.insert(k);
    std::set<std::set<int>> seen = {current};
    int count = 1, done = 0;
    while (count <= 1000) {
      int x = 0, y = 0, z = 0;
      twidl(x, y, z, done, p);
      if (done == 1) break;
      ASSERT_EQ(current.count(y), 1u);
      current.erase(y);
      current.insert(x);
      seen.insert(current);
      ++count;
    }
    EXPECT_EQ(count, c.combinations) << c.n << ' ' << c.m;
    // Together with count, which includes the starting set, this rules out repeats: a set seen
    // twice would leave seen smaller than count.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(c.combinations)) << c.n << ' ' << c.m;
  }
}

}  // namespace
