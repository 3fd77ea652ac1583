/*
 * Checks the sorting routines of `sorts` on arrays whose data starts at index 1, with slot 0
 * unused. Most tests pass a companion array filled by iota1, which is permuted along with the keys
 * and so tells where each key came from. Small cases pin exact results, including the order in
 * which equal keys end up, while the large arrays are checked for order and for a companion that
 * still fits.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "foundations/sorts.hpp"
#include "foundations/basics.hpp"

namespace {

using IV = std::vector<std::int32_t>;

// Position i holds i, so after a sort y[i] is the original position of the key now at i. For keys
// 3, 1, 2 the companion becomes 2, 3, 1.
IV iota1(int n) {
  IV v(n + 1, 0);
  for (int i = 1; i <= n; ++i) v[i] = i;
  return v;
}

struct IsortCase {
  IV keys;
  IV want_keys;
  IV want_companion;
};

TEST(Sorts, IsortSmallCasesAndTieOrder) {
  // Hand-traced through the pivot at 53/128 of the segment.  In the last case
  // the pivot of the first pass is position 2; the equal keys end up in the
  // order (2, 4) and (3, 1, 5), not the input order.
  const IsortCase cases[] = {
      {{0, 3, 1, 2}, {0, 1, 2, 3}, {0, 2, 3, 1}},
      {{0, 5, 5, 1}, {0, 1, 5, 5}, {0, 3, 2, 1}},
      {{0, 7, 7, 7, 7, 7}, {0, 7, 7, 7, 7, 7}, {0, 1, 4, 3, 2, 5}},
      {{0, 2, 1, 2, 1, 2}, {0, 1, 1, 2, 2, 2}, {0, 2, 4, 3, 1, 5}},
      {{0, 4, 1, 3, 5, 2}, {0, 1, 2, 3, 4, 5}, {0, 2, 5, 3, 1, 4}},
  };
  for (const IsortCase& c : cases) {
    IV k = c.keys;
    IV y = iota1(static_cast<int>(k.size()) - 1);
    // The bounds are inclusive, so the upper one is the size less slot 0. Flag 2 moves the
    // companion together with the keys.
    sorts::isort(1, static_cast<std::int32_t>(k.size()) - 1, k, y, 2);
    EXPECT_EQ(k, c.want_keys);
    EXPECT_EQ(y, c.want_companion);
  }
}

TEST(Sorts, SameTieOrderForEveryKeyType) {
  // The keys (2, 1, 2, 1, 2) in each key type leave the companion (2, 4, 3, 1, 5).
  const IV want = {0, 2, 4, 3, 1, 5};
  std::vector<std::int64_t> lk = {0, 2, 1, 2, 1, 2};
  IV y = iota1(5);
  sorts::long_isort(1, 5, lk, y, 2);
  EXPECT_EQ(y, want);
  EXPECT_EQ(lk, (std::vector<std::int64_t>{0, 1, 1, 2, 2, 2}));

  std::vector<std::string> ck = {"", "2 ", "1 ", "2 ", "1 ", "2 "};
  y = iota1(5);
  sorts::csort(5, ck, y);
  EXPECT_EQ(y, want);

  std::vector<double> dv = {0, 2.0, 1.0, 2.0, 1.0, 2.0};
  std::int32_t n = 5;
  y = iota1(5);
  sorts::srank(n, dv, y);
  EXPECT_EQ(n, 5);
  EXPECT_EQ(y, want);

  // These keys do not fit in 32 bits: cut to that width, both large ones would become 0 and the
  // order would be wrong.
  std::vector<std::int64_t> big = {0, 1LL << 40, -(1LL << 40), 3};
  y = iota1(3);
  sorts::long_isort(1, 3, big, y, 2);
  EXPECT_EQ(big, (std::vector<std::int64_t>{0, -(1LL << 40), 3, 1LL << 40}));
  EXPECT_EQ(y, (IV{0, 2, 3, 1}));
}

TEST(Sorts, EmptyRangesAndSubranges) {
  IV k = {0, 9, 8, 7, 6, 5, 4};
  IV y = iota1(6);
  // A lower bound above the upper one is an empty range, and 5 to 5 is a single key; neither may
  // change anything.
  sorts::isort(5, 4, k, y, 2);
  sorts::isort(5, 5, k, y, 2);
  EXPECT_EQ(k, (IV{0, 9, 8, 7, 6, 5, 4}));
  EXPECT_EQ(y, iota1(6));
  // Only positions lo..hi move.
  sorts::isort(2, 4, k, y, 2);
  EXPECT_EQ(k, (IV{0, 9, 6, 7, 8, 5, 4}));
  EXPECT_EQ(y, (IV{0, 1, 4, 3, 2, 5, 6}));
  // Flag 1 sorts the keys alone; the companion may be absent.
  IV none;
  // Slot 0 keeps its 0 while positions 1 to 6 are put in order; with flag 1 the empty companion is
  // not resized.
  sorts::isort(1, 6, k, none, 1);
  EXPECT_EQ(k, (IV{0, 4, 5, 6, 7, 8, 9}));
  EXPECT_TRUE(none.empty());
}

TEST(Sorts, DsortEdgesAndMissingAsNumber) {
  std::vector<double> only0 = {42.0};
  sorts::dsort(0, only0);
  EXPECT_EQ(only0[0], 42.0);
  std::vector<double> one = {0.0, 3.5};
  sorts::dsort(1, one);
  EXPECT_EQ(one[1], 3.5);
  // dsort gives the missing value no special treatment: it sorts as the number it is, here below
  // -0.5.
  std::vector<double> v = {0.0, 3.0, basics::missing_real, 1.0, -0.5};
  sorts::dsort(4, v);
  EXPECT_EQ(v, (std::vector<double>{0.0, basics::missing_real, -0.5, 1.0, 3.0}));
}

TEST(Sorts, CsortByteOrderWithBlankPadding) {
  std::vector<std::string> ids = {"", std::string(25, ' '), std::string(25, ' '),
                                  std::string(25, ' ')};
  ids[1].replace(0, 1, "9");
  ids[2].replace(0, 2, "10");
  ids[3].replace(0, 1, "A");
  IV y = iota1(3);
  sorts::csort(3, ids, y);
  // Text order, not numeric order: "10" precedes "9" because '1' is the smaller byte.
  EXPECT_EQ(y, (IV{0, 2, 1, 3}));
  EXPECT_EQ(ids[1].substr(0, 2), "10");
  EXPECT_EQ(ids[2][0], '9');
  EXPECT_EQ(ids[3][0], 'A');
  // A shorter key counts as padded with blanks; bytes above 127 come last.
  std::vector<std::string> k = {"", "AB!", "AB", "AB\x01", "\xC3\xA9", "z", "AB   "};
  y = iota1(6);
  sorts::csort(6, k, y);
  EXPECT_EQ(k[1], "AB\x01");
  // With blank padding these two keys are equal, so either order is accepted. "AB\x01" precedes
  // them because 1 is less than a blank, and "AB!" follows because '!' is greater.
  EXPECT_TRUE((k[2] == "AB" && k[3] == "AB   ") || (k[2] == "AB   " && k[3] == "AB"));
  EXPECT_EQ(k[4], "AB!");
  EXPECT_EQ(k[5], "z");
  // This holds only if bytes are compared as unsigned; as a negative char, 0xC3 would come first.
  EXPECT_EQ(k[6], "\xC3\xA9");
}

// want_n is the count left after missing values are dropped, and want_order lists the remaining
// positions by ascending value. For 2.0, missing, 1.0, missing this is n = 2 with positions 3, 1
// and then zeros.
struct SrankCase {
  std::vector<double> values;
  std::int32_t want_n;
  IV want_order;
};

TEST(Sorts, SrankDropsMissing) {
  const SrankCase cases[] = {
      {{0, 2.0, basics::missing, 1.0, basics::missing}, 2, {0, 3, 1, 0, 0}},
      {{0, basics::missing, basics::missing, basics::missing}, 0, {0, 0, 0, 0}},
      {{0, basics::missing}, 0, {0, 0}},
      {{0, 0.5, -1.0, 2.0}, 3, {0, 2, 1, 3}},
      {{0, -10000.0, basics::missing, 5.0, -9998.0}, 3, {0, 1, 4, 3}},
  };
  for (const SrankCase& c : cases) {
    std::vector<double> v = c.values;
    std::int32_t n = static_cast<std::int32_t>(v.size()) - 1;
    IV order = iota1(n);
    sorts::srank(n, v, order);
    EXPECT_EQ(n, c.want_n);
    // The last row leaves off the final slot, so there only the listed part is compared.
    if (c.want_order.size() == order.size()) {
      EXPECT_EQ(order, c.want_order);
    } else {
      EXPECT_EQ(IV(order.begin(), order.begin() + c.want_order.size()), c.want_order);
    }
    EXPECT_EQ(v, c.values);  // the caller's values stay as they were
  }
  std::int32_t zero = 0;
  std::vector<double> nothing = {0.0};
  IV no_order = {0};
  sorts::srank(zero, nothing, no_order);
  EXPECT_EQ(zero, 0);
}

TEST(Sorts, MsdsortWithinRuns) {
  IV major = {0, 1, 1, 2, 2, 2};
  IV minor = {0, 9, 3, 7, 1, 5};
  IV comp = iota1(5);
  // Equal major keys form the runs 1 to 2 and 3 to 5. Within them minor is sorted: 9, 3 becomes 3,
  // 9 and 7, 1, 5 becomes 1, 5, 7.
  sorts::msdsort(1, 5, major, minor, comp);
  EXPECT_EQ(minor, (IV{0, 3, 9, 1, 5, 7}));
  EXPECT_EQ(comp, (IV{0, 2, 1, 4, 5, 3}));
  EXPECT_EQ(major, (IV{0, 1, 1, 2, 2, 2}));
  // Runs of one position and positions outside lo..hi are left alone.
  IV maj2 = {0, 1, 2, 2, 3, 3};
  IV min2 = {0, 8, 6, 4, 9, 1};
  IV comp2 = iota1(5);
  // The upper bound 4 splits the last run, so 9 stays in front of 1 although their major keys are
  // equal.
  sorts::msdsort(1, 4, maj2, min2, comp2);
  EXPECT_EQ(min2, (IV{0, 8, 4, 6, 9, 1}));
  EXPECT_EQ(comp2, (IV{0, 1, 3, 2, 4, 5}));
}

TEST(Sorts, LargeArraysSortAndKeepTheirCompanions) {
  const int n = 300000;
  // Many ties, an already sorted run and a reversed run: each must come back
  // ordered with the companion naming each key's original position.
  for (int pattern = 0; pattern < 4; ++pattern) {
    IV k(n + 1), orig;
    std::uint32_t s = 12345;
    for (int i = 1; i <= n; ++i) {
      // Unsigned arithmetic wraps by definition, and the fixed start value gives the same keys on
      // every run.
      s = s * 1103515245u + 12345u;
      switch (pattern) {
        case 0: k[i] = static_cast<std::int32_t>(s >> 8) - (1 << 22); break;
        case 1: k[i] = static_cast<std::int32_t>((s >> 16) % 7); break;
        case 2: k[i] = i; break;
        default: k[i] = n - i; break;
      }
    }
    orig = k;
    IV y = iota1(n);
    sorts::isort(1, n, k, y, 2);
    ASSERT_TRUE(std::is_sorted(k.begin() + 1, k.end())) << pattern;
    for (int i = 1; i <= n; ++i) ASSERT_EQ(k[i], orig[y[i]]) << pattern;
    // Equal keys would hide a companion that names one position twice, so it must also prove to be
    // a permutation of 1 to n.
    IV ys(y.begin() + 1, y.end());
    std::sort(ys.begin(), ys.end());
    for (int i = 0; i < n; ++i) ASSERT_EQ(ys[i], i + 1);
  }
}

}  // namespace
