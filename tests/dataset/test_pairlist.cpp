// The sorted, growable pair list.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "dataset/pairlist_class.hpp"

namespace {

namespace pc = pairlist_class;
using Pairs = std::vector<std::array<int, 2>>;

// Rows are counted from 1, since row 0 is a filler that is never a pair, so the copy starts at 1
// and stops at npairs, leaving out the spare capacity.
Pairs held(const pc::Pairlist_data& list) {
  Pairs out;
  for (int k = 1; k <= list.npairs; ++k) out.push_back({list.pairs[k][0], list.pairs[k][1]});
  return out;
}

}  // namespace

TEST(Pairlist, SetupCapacity) {
  pc::Pairlist_data list;
  // A request below 10 still gets 10 rows, and a larger one gets just what was asked. The same
  // list is set up again each time.
  for (auto [n, cap] : std::vector<std::array<int, 2>>{{0, 10}, {5, 10}, {10, 10}, {50, 50}}) {
    pc::setup_pairs(n, list);
    EXPECT_EQ(pc::capacity(list), cap) << n;
    EXPECT_EQ(list.npairs, 0);
    EXPECT_EQ(list.pairs[0][0], 0);
    EXPECT_EQ(list.pairs[0][1], 0);
  }
}

TEST(Pairlist, InsertKeepsSortedAndDistinct) {
  pc::Pairlist_data list;
  pc::setup_pairs(10, list);
  // The second 3/1 arrives when the pair is already held, so four inserts leave three rows.
  for (auto [a, b] : Pairs{{3, 1}, {1, 2}, {1, 1}, {3, 1}}) pc::insert_pair(a, b, list);
  EXPECT_EQ(held(list), (Pairs{{1, 1}, {1, 2}, {3, 1}}));
  EXPECT_EQ(pc::find_pair(1, 2, list), 2);
  EXPECT_EQ(pc::find_pair(3, 1, list), 3);
  EXPECT_EQ(pc::find_pair(2, 1, list), 0);
  EXPECT_EQ(pc::find_pair(0, 0, list), 0);  // row 0 is never a pair
}

TEST(Pairlist, InsertGrowsByTwelve) {
  pc::Pairlist_data list;
  pc::setup_pairs(10, list);
  // The first members run 3, 2, 1, 0 and repeat, so new pairs land at the front, middle and end.
  // The eleventh finds 10 rows full and adds 12, giving 22.
  for (int k = 11; k >= 1; --k) pc::insert_pair(k % 4, k, list);  // 11 distinct pairs
  EXPECT_EQ(list.npairs, 11);
  EXPECT_EQ(pc::capacity(list), 22);
  for (int k = 2; k <= list.npairs; ++k) {
    const auto& p = list.pairs[k - 1];
    const auto& q = list.pairs[k];
    EXPECT_TRUE(p[0] < q[0] || (p[0] == q[0] && p[1] < q[1])) << k;
  }
  for (int k = 1; k <= 11; ++k) EXPECT_GT(pc::find_pair(k % 4, k, list), 0) << k;
}

TEST(Pairlist, AppendRefusesOnlyARepeatOfTheLast) {
  pc::Pairlist_data list;
  pc::setup_pairs(10, list);
  // Only the last row is compared, so the final 2/5 is kept because 1/1 stands between it and the
  // earlier one.
  for (auto [a, b] : Pairs{{2, 5}, {2, 5}, {1, 1}, {2, 5}}) pc::append_pair(a, b, list);
  EXPECT_EQ(held(list), (Pairs{{2, 5}, {1, 1}, {2, 5}}));

  pc::setup_pairs(10, list);
  pc::append_pair(0, 0, list);  // equal to row 0 of an empty list
  EXPECT_EQ(list.npairs, 0);
  Pairs expected;
  for (int k = 1; k <= 11; ++k) {
    // First members fall from 19 to 9, which shows that growth while appending keeps arrival order
    // and does not sort.
    pc::append_pair(20 - k, k, list);
    expected.push_back({20 - k, k});
  }
  EXPECT_EQ(pc::capacity(list), 22);
  EXPECT_EQ(held(list), expected);
}

TEST(Pairlist, FindOnEmptyAndCleanList) {
  pc::Pairlist_data list;
  EXPECT_EQ(pc::find_pair(1, 1, list), 0);
  pc::insert_pair(4, 4, list);  // without setup: the list makes room itself
  EXPECT_EQ(pc::find_pair(4, 4, list), 1);
  pc::clean_pairs(list);
  EXPECT_EQ(list.npairs, 0);
  EXPECT_EQ(pc::capacity(list), 0);
  EXPECT_EQ(pc::find_pair(4, 4, list), 0);
}
