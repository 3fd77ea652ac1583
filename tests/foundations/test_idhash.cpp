#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "foundations/idhash_class.hpp"
#include "foundations/outstream.hpp"
#include "foundations/units.hpp"

namespace {

using idhash_class::Hash_table;

std::vector<std::int32_t> probe_slots(const Hash_table& t, std::int32_t h, int count) {
  std::vector<std::int32_t> out;
  idhash_class::Probe_walk w;
  idhash_class::start_probe(t, h, w);
  do {
    out.push_back(w.slot);
  } while (static_cast<int>(out.size()) < count && idhash_class::next_probe(t, w));
  return out;
}

struct SizeCase {
  std::int32_t n, pct, size, root;
};

TEST(Idhash, Sizing) {
  const SizeCase cases[] = {
      {0, 90, 61, 2},        {1000, 90, 3023, 5},  {1000, 50, 3023, 5},
      {100000, 80, 131071, 3}, {55, 90, 139, 2},   {54, 90, 61, 2},
      {99, 100, 139, 2},     // above 99 counts as 99: wanted 100
      {60, 0, 7993, 5},      // below 1 counts as 1: wanted 6000
      {59999999, 99, 79999987, 2}, {-4, 80, 61, 2},
  };
  for (const SizeCase& c : cases) {
    Hash_table t;
    t.uptodate = true;
    t.duplicates = true;
    ASSERT_EQ(idhash_class::setup_hash(3, c.n, t, c.pct), 0) << c.n;
    EXPECT_EQ(t.size, c.size) << c.n << " at " << c.pct;
    EXPECT_EQ(t.root, c.root) << c.n << " at " << c.pct;
    EXPECT_EQ(static_cast<std::int64_t>(t.slots.size()), c.size + 1);
    EXPECT_FALSE(t.uptodate);
    EXPECT_FALSE(t.duplicates);
    EXPECT_EQ(t.keytype, 3);
  }
}

TEST(Idhash, TooManyKeysLeavesNoTable) {
  for (std::int32_t n : {72000000, 2147483647}) {
    Hash_table t;
    idhash_class::setup_hash(1, 10, t, 90);
    testing::internal::CaptureStdout();
    EXPECT_NE(idhash_class::setup_hash(1, n, t, 90), 0);
    units::flush_all();
    std::string msg = testing::internal::GetCapturedStdout();
    EXPECT_EQ(msg.rfind("ERROR: ", 0), 0u) << msg;
    EXPECT_EQ(t.size, 0);
    EXPECT_TRUE(t.slots.empty());
    std::vector<std::string> keys = {"", "A"};
    EXPECT_EQ(idhash_class::find_hashtab("A", keys, t), 0);
    EXPECT_NE(idhash_class::fill_hash(t, keys), 0);
  }
}

TEST(Idhash, SetupReusesALargerArray) {
  Hash_table t;
  ASSERT_EQ(idhash_class::setup_hash(1, 1000, t, 90), 0);
  ASSERT_EQ(t.size, 3023);
  t.slots[3023] = 7;
  t.slots[100] = 9;
  ASSERT_EQ(idhash_class::setup_hash(1, 10, t, 90), 0);
  EXPECT_EQ(t.size, 61);
  EXPECT_EQ(t.root, 2);
  EXPECT_EQ(t.slots.size(), 3024u);  // the whole old extent stays, zeroed
  EXPECT_EQ(t.slots[3023], 0);
  EXPECT_EQ(t.slots[100], 0);
  // The current size (61), not the extent, decides: 139 slots are allocated.
  ASSERT_EQ(idhash_class::setup_hash(1, 100, t, 90), 0);
  EXPECT_EQ(t.size, 139);
  EXPECT_EQ(t.slots.size(), 140u);
}

TEST(Idhash, StringHash) {
  struct Case { std::string key; std::int32_t size, h; };
  const Case cases[] = {
      {"AB", 61, 14},
      {"", 61, 31},
      {"1 101", 61, 52},          // pedigree 1, a blank, ID 101
      {"\xC8", 61, 5},            // byte 200, not -56
      {"rs123456789", 79999987, 59143103},  // 37 h + c passes 2^31 on the way
      {"rs123456789", 59999999, 14975859},
  };
  for (const Case& c : cases) EXPECT_EQ(idhash_class::string_hash(c.key, c.size), c.h) << c.key;
  EXPECT_EQ(idhash_class::integer_hash(66, 61), 5);
  EXPECT_EQ(idhash_class::integer_hash(-1, 61), 60);
}

// The hash reduces by a reciprocal instead of dividing: every remainder it
// takes must be the division's, for table sizes up to the largest.
TEST(Idhash, StringHashAgreesWithDivision) {
  const auto divided = [](const std::string& key, std::int32_t size) {
    std::uint64_t h = 31;
    const auto m = static_cast<std::uint64_t>(size);
    for (char c : key) h = (h * 37 + static_cast<unsigned char>(c)) % m;
    return static_cast<std::int32_t>(h);
  };
  const std::int32_t sizes[] = {1, 2, 3, 7, 61, 1009, 65536, 99991, 1 << 20, 79999987, 2147483629, 2147483647};
  std::uint64_t x = 88172645463325252ull;  // a fixed xorshift stream of keys
  for (const std::int32_t size : sizes) {
    for (int k = 0; k < 2000; ++k) {
      std::string key;
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      const int len = static_cast<int>(x % 40);
      for (int j = 0; j < len; ++j) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        key += static_cast<char>(x & 0xff);  // every byte, 0xff included
      }
      ASSERT_EQ(idhash_class::string_hash(key, size), divided(key, size)) << "size " << size;
    }
    ASSERT_EQ(idhash_class::string_hash(std::string(64, '\xff'), size), divided(std::string(64, '\xff'), size));
  }
}

// A hash carried on over more bytes is the hash of the joined key, at every
// place the key may be cut, so that two-part keys need no joined copy.
TEST(Idhash, StringHashCarriedOnIsTheHashOfTheWhole) {
  const std::string key = "F0001 A-member-with-a-long-ID 12/345";
  for (const std::int32_t size : {1, 2, 31, 61, 25013, 79999987, 2147483647}) {
    for (std::size_t cut = 0; cut <= key.size(); ++cut) {
      const std::int32_t first = idhash_class::string_hash(key.substr(0, cut), size);
      ASSERT_EQ(idhash_class::string_hash_more(first, key.substr(cut), size), idhash_class::string_hash(key, size))
          << "size " << size << " cut " << cut;
    }
  }
  // Nothing more keeps the hash, an empty key's 31 included.
  EXPECT_EQ(idhash_class::string_hash("", 7), 31);
  EXPECT_EQ(idhash_class::string_hash_more(31, "", 7), 31);
  EXPECT_EQ(idhash_class::string_hash_more(5, "", 7), 5);
}

TEST(Idhash, ProbeSequences) {
  Hash_table t;
  idhash_class::setup_hash(3, 0, t, 90);
  EXPECT_EQ(probe_slots(t, idhash_class::string_hash("AB", 61), 8),
            (std::vector<std::int32_t>{15, 17, 19, 23, 31, 47, 18, 21}));
  EXPECT_EQ(probe_slots(t, idhash_class::string_hash("", 61), 8),
            (std::vector<std::int32_t>{32, 34, 36, 40, 48, 3, 35, 38}));
  // A whole walk sees every slot once and then stops.
  for (std::int32_t n : {0, 100, 1000}) {
    idhash_class::setup_hash(3, n, t, 90);
    std::vector<std::int32_t> all = probe_slots(t, 17, t.size + 5);
    ASSERT_EQ(static_cast<std::int32_t>(all.size()), t.size);
    std::set<std::int32_t> distinct(all.begin(), all.end());
    EXPECT_EQ(static_cast<std::int32_t>(distinct.size()), t.size);
    EXPECT_EQ(*distinct.begin(), 1);
    EXPECT_EQ(*distinct.rbegin(), t.size);
  }
}

TEST(Idhash, InsertWalksPastOccupiedSlots) {
  Hash_table t;
  idhash_class::setup_hash(3, 0, t, 90);
  std::vector<std::string> keys(100, "zz");
  keys[99] = "AB";
  // Occupy the first seven slots of AB's sequence with keys that differ.
  for (std::int32_t s : {15, 17, 19, 23, 31, 47, 18}) t.slots[s] = 1;
  ASSERT_EQ(idhash_class::insert_hash(t, "AB  ", 99), 0);  // trailing blanks cut
  EXPECT_EQ(t.slots[21], 99);
  EXPECT_EQ(idhash_class::find_hashtab("AB", keys, t), 99);
  EXPECT_EQ(idhash_class::find_hashtab("AC", keys, t), 0);
}

TEST(Idhash, FillAndLookUp) {
  std::vector<std::string> keys = {"", "P1", "ABC", "", "Q", "P2", "x", "ABC"};
  for (auto& k : keys) k.resize(20, ' ');
  Hash_table t;
  ASSERT_EQ(idhash_class::setup_hash(3, 7, t, 90), 0);
  ASSERT_EQ(idhash_class::fill_hash(t, keys), 0);
  EXPECT_TRUE(t.uptodate);
  EXPECT_FALSE(t.duplicates);  // equal keys are stored, not detected
  EXPECT_EQ(idhash_class::find_hashtab("ABC", keys, t), 2);  // equal keys at 2 and 7: 2
  EXPECT_EQ(idhash_class::find_hashtab("Q", keys, t), 4);
  EXPECT_EQ(idhash_class::find_hashtab("x", keys, t), 6);
  // Looked up as passed: a trailing blank changes the hash.
  EXPECT_EQ(idhash_class::find_hashtab("ABC ", keys, t), 0);
  EXPECT_EQ(idhash_class::find_hashtab("ABCD", keys, t), 0);
  // The all-blank key goes to slot 32 (hash 31).
  EXPECT_EQ(t.slots[32], 3);
  EXPECT_EQ(idhash_class::find_hashtab("", keys, t), 3);
  // Only the first n keys when n is given.
  ASSERT_EQ(idhash_class::setup_hash(3, 7, t, 90), 0);
  ASSERT_EQ(idhash_class::fill_hash(t, keys, 2), 0);
  EXPECT_EQ(idhash_class::find_hashtab("P1", keys, t), 1);
  EXPECT_EQ(idhash_class::find_hashtab("Q", keys, t), 0);
}

TEST(Idhash, EqualKeysGiveTheEarliest) {
  std::vector<std::string> keys(9, "k");
  for (int i = 1; i <= 8; ++i) keys[i] = "id" + std::to_string(i);
  keys[7] = "id3";
  std::int32_t pos = -1;
  Hash_table t;
  idhash_class::setup_hash(2, 8, t, 80);
  idhash_class::fill_hash(t, keys);
  idhash_class::find_hashtab("id3", keys, t, pos);
  EXPECT_EQ(pos, 3);
}

TEST(Idhash, IntegerKeys) {
  // 5 and 66 share the first slot in 61.
  std::vector<std::int32_t> bins = {0, 4681, 5, 66, 0, 127};
  Hash_table t;
  idhash_class::setup_hash(6, 5, t, 90);
  ASSERT_EQ(idhash_class::fill_hash_int(t, bins), 0);
  EXPECT_EQ(t.slots[6], 2);
  EXPECT_EQ(idhash_class::find_hashtab_int(66, bins, t), 3);
  EXPECT_EQ(idhash_class::find_hashtab_int(0, bins, t), 4);
  EXPECT_EQ(idhash_class::find_hashtab_int(4681, bins, t), 1);
  EXPECT_EQ(idhash_class::find_hashtab_int(7, bins, t), 0);
}

TEST(Idhash, NoTableFindsNothing) {
  std::vector<std::string> keys = {"", "A"};
  Hash_table never;
  EXPECT_EQ(idhash_class::find_hashtab("A", keys, never), 0);
  Hash_table t;
  idhash_class::setup_hash(5, 1, t, 50);
  idhash_class::fill_hash(t, keys);
  ASSERT_EQ(idhash_class::find_hashtab("A", keys, t), 1);
  t.duplicates = true;
  idhash_class::cleanup_hash(t);
  EXPECT_EQ(t.size, 0);
  EXPECT_EQ(t.root, 0);
  EXPECT_FALSE(t.uptodate);
  EXPECT_FALSE(t.duplicates);
  EXPECT_EQ(t.keytype, 5);
  EXPECT_TRUE(t.slots.empty());
  EXPECT_EQ(idhash_class::find_hashtab("A", keys, t), 0);
}

TEST(Idhash, FullTableEndsTheWalk) {
  // 61 slots take 61 keys; the 62nd finds no slot, and lookups of absent
  // keys in the full table stop after 61 probes.
  Hash_table t;
  idhash_class::setup_hash(3, 0, t, 90);
  std::vector<std::string> keys(63);
  for (int i = 1; i <= 62; ++i) keys[i] = "k" + std::to_string(i);
  for (int i = 1; i <= 61; ++i) ASSERT_EQ(idhash_class::insert_hash(t, keys[i], i), 0);
  testing::internal::CaptureStdout();
  EXPECT_NE(idhash_class::insert_hash(t, keys[62], 62), 0);
  units::flush_all();
  EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("ERROR: ", 0), 0u);
  EXPECT_EQ(idhash_class::find_hashtab(keys[62], keys, t), 0);
  for (int i = 1; i <= 61; ++i) EXPECT_EQ(idhash_class::find_hashtab(keys[i], keys, t), i);
}

TEST(Idhash, StaleSlotsBeyondTheKeysAreNotRead) {
  // A table read back from a file may name positions the key array lacks.
  Hash_table t;
  idhash_class::setup_hash(3, 0, t, 90);
  t.slots[15] = 500;  // first slot of AB
  std::vector<std::string> keys = {"", "AB"};
  EXPECT_EQ(idhash_class::find_hashtab("AB", keys, t), 0);  // empty slot 17 ends it
  t.slots[17] = 1;
  EXPECT_EQ(idhash_class::find_hashtab("AB", keys, t), 1);
}

TEST(Idhash, OwnerHashAndMatch) {
  // An owner with keys of its own: pedigree name and ID kept apart.
  std::vector<std::string> ped = {"", "1", "1", "2"}, id = {"", "101", "102", "101"};
  Hash_table t;
  idhash_class::setup_hash(1, 3, t, 80);
  int collisions = 0;
  for (std::int32_t i = 1; i <= 3; ++i) {
    std::int32_t h = idhash_class::string_hash(ped[i] + " " + id[i], t.size);
    ASSERT_EQ(idhash_class::insert_hashval(t, h, i, [&](std::int32_t) { ++collisions; }), 0);
  }
  EXPECT_EQ(t.slots[52 + 1], 1);  // "1 101" hashes to 52
  std::int32_t h = idhash_class::string_hash("2 101", t.size);
  EXPECT_EQ(idhash_class::find_hashval(t, h, [&](std::int32_t e) {
              return ped[e] == "2" && id[e] == "101";
            }),
            3);
}

TEST(Idhash, ManyKeys) {
  const int n = 200000;
  std::vector<std::string> keys(n + 1);
  for (int i = 1; i <= n; ++i) keys[i] = "rs" + std::to_string(1000003LL * i % 99999989);
  Hash_table t;
  ASSERT_EQ(idhash_class::setup_hash(3, n, t, 90), 0);
  EXPECT_EQ(t.size, 399989);
  ASSERT_EQ(idhash_class::fill_hash(t, keys), 0);
  for (int i = 1; i <= n; ++i) ASSERT_EQ(idhash_class::find_hashtab(keys[i], keys, t), i);
  int found = 0;
  for (int i = 1; i <= 20000; ++i) found += idhash_class::find_hashtab("x" + std::to_string(i), keys, t) != 0;
  EXPECT_EQ(found, 0);
}

}  // namespace
