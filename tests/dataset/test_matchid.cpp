// Looking up individuals through the ID hash by pedigree and ID or by ID
// alone, the printed outcome, and the listing of a hash table.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/pedbuilder.hpp"
#include "common/kvtest.hpp"
#include "dataset/idhash_funs.hpp"
#include "dataset/matchid.hpp"
#include "foundations/formatter.hpp"
#include "foundations/idhash_class.hpp"

namespace {

using checks_fixture::Member;
using checks_fixture::Pedigree;
using kvtest::capture;

Member founder(const std::string& id) { return Member(id, "0", "0", 1); }

// F1: 7, 101; F2: 7, 55; F3 (inactive): 9.
ped_class::Ped_data three_pedigrees() {
  // Records are numbered from 1 straight through the pedigrees in the order given, so F1 holds
  // records 1 and 2, F2 holds 3 and 4, and F3 holds 5. The expected indices in the tests below
  // depend on this order.
  return checks_fixture::dataset({Pedigree("F1", {founder("7"), founder("101")}),
                                  Pedigree("F2", {founder("7"), founder("55")}),
                                  Pedigree("F3", {founder("9")}, -1)},
                                 0);
}

// Kind 1 keys each individual by pedigree and ID, kind 2 by ID alone, and a lookup must use the
// kind its table was built with. The check is an EXPECT because a fatal ASSERT cannot be used in a
// function that returns a value.
idhash_class::Hash_table built(int kind, const ped_class::Ped_data& w) {
  idhash_class::Hash_table t;
  EXPECT_EQ(hashids(kind, w, t, 80, -1), 0);
  return t;
}

TEST(Matchid, PedigreeAndIdTellApartEqualIdsOfTwoPedigrees) {
  const auto w = three_pedigrees();
  const auto t = built(1, w);
  EXPECT_EQ(matchid::matchid(1, "F1", "7", w, t, 0), 1);
  EXPECT_EQ(matchid::matchid(1, "F2", "7", w, t, 0), 3);
  EXPECT_EQ(matchid::matchid(1, "F2   ", "55   ", w, t, 0), 4);  // trailing blanks do not count
  EXPECT_EQ(matchid::matchid(1, "F1", "55", w, t, 0), 0);
  EXPECT_EQ(matchid::matchid(1, "F3", "9", w, t, 0), 5);  // inactive pedigrees are found as well
}

TEST(Matchid, IdAloneFindsTheLowestIndexOfARepeatedId) {
  const auto w = three_pedigrees();
  // With kind 2 the pedigree argument plays no part. Records 1 and 3 both carry the ID "7", and
  // the lookup settles on 1.
  const auto t = built(2, w);
  EXPECT_EQ(matchid::matchid(2, " ", "7", w, t, 0), 1);
  EXPECT_EQ(matchid::matchid(2, "ignored", "55", w, t, 0), 4);
  EXPECT_EQ(matchid::matchid(2, " ", "8", w, t, 0), 0);
}

TEST(Matchid, AnIdLongerThanTheStoredIdsNeverMatches) {
  // The ID has 25 characters and is found whole. Adding "Z" gives 26, and a lookup that cut its
  // key to 25 characters would wrongly return record 1.
  const std::string id25 = "ABCDEFGHIJKLMNOPQRSTUVWXY";
  const auto w = checks_fixture::dataset({Pedigree("P", {founder(id25)})}, 0);
  const auto t1 = built(1, w), t2 = built(2, w);
  EXPECT_EQ(matchid::matchid(2, " ", id25, w, t2, 0), 1);
  EXPECT_EQ(matchid::matchid(2, " ", id25 + "Z", w, t2, 0), 0);
  EXPECT_EQ(matchid::matchid(1, "P", id25 + "Z", w, t1, 0), 0);
}

TEST(Matchid, ATableNeverSetUpGivesZeroSilently) {
  const auto w = three_pedigrees();
  const idhash_class::Hash_table none;
  // Starting from -1 shows that the 0 checked below was really returned. Level 2 reports a miss on
  // a built table, but here it must print nothing.
  std::int32_t e = -1;
  EXPECT_EQ(capture([&] { e = matchid::matchid(1, "F1", "7", w, none, 2); }), "");
  EXPECT_EQ(e, 0);
}

TEST(Matchid, ReportsTheOutcomeAndTheSlotsVisited) {
  const auto w = three_pedigrees();
  const auto t = built(1, w);
  std::int32_t e = 0;
  // On a table of 61 slots holding five keys, "F1 101" is met on its first slot.
  EXPECT_EQ(capture([&] { e = matchid::matchid(1, "F1", "101", w, t, 2); }),
            "\nRecord 2 F1--101 found after 1 comparisons.\n");
  EXPECT_EQ(e, 2);
  // A key whose first slot is empty costs one comparison.
  const std::int32_t h = idhash_class::string_hash("F1 99", t.size);
  // string_hash counts from 0 and slots from 1, hence the + 1. The assertion confirms that the
  // first slot for this key is empty, which the count of one comparison in the next message relies
  // on.
  ASSERT_EQ(t.slots[static_cast<std::size_t>(h + 1)], 0);
  EXPECT_EQ(capture([&] { e = matchid::matchid(1, "F1", "99", w, t, 2); }),
            "ERROR:  Could not match F1 99! Performed 1 comparisons.\n");
  EXPECT_EQ(capture([&] { e = matchid::matchid(1, "F1", "99", w, t, 1); }), "");
  const auto t2 = built(2, w);
  // Only the start of the message is compared, because the number of comparisons depends on where
  // "99" falls in this table. The blank pedigree leaves two spaces before the ID.
  const std::string out = capture([&] { e = matchid::matchid(2, " ", "99", w, t2, 2); });
  EXPECT_EQ(out.rfind("ERROR:  Could not match  99! Performed ", 0), 0u) << out;
}

TEST(Matchid, CountsEverySlotOnTheProbeChain) {
  // Two individuals whose keys share their first slot: the later one is
  // found on the second probe.
  std::vector<Member> members;
  for (int k = 1; k <= 40; ++k) members.push_back(founder("i" + std::to_string(k)));
  const auto w = checks_fixture::dataset({Pedigree("P", members)}, 0);
  const auto t = built(2, w);
  bool seen = false;
  for (std::int32_t i = 1; i <= w.nobs && !seen; ++i) {
    const std::string id = "i" + std::to_string(i);
    const std::int32_t h = idhash_class::string_hash(id, t.size);
    const std::int32_t first = t.slots[static_cast<std::size_t>(h + 1)];
    // Record i is in the table, so if its first slot holds another record the key was displaced
    // and needs at least two probes. One such record is enough, and the loop then ends.
    if (first == i) continue;
    seen = true;
    std::int32_t e = 0;
    const std::string out = capture([&] { e = matchid::matchid(2, " ", id, w, t, 2); });
    EXPECT_EQ(e, i);
    const std::string head = "\nRecord " + std::to_string(i) + " P--" + id + " found after ";
    ASSERT_EQ(out.rfind(head, 0), 0u) << out;
    // stoi reads the digits after the prefix and stops at the following blank. The bound is a
    // minimum, since a displaced key may lie more than two probes along.
    EXPECT_GE(std::stoi(out.substr(head.size())), 2) << out;
  }
  // Without a displaced key the loop would check nothing and the test would pass emptily, so at
  // least one must have been seen.
  EXPECT_TRUE(seen);
}

TEST(Hashprint, ListsOccupiedSlotsOfTheFirstHundredUnlessDetailed) {
  std::vector<Member> members;
  for (int k = 1; k <= 450; ++k) members.push_back(founder("i" + std::to_string(k)));
  const auto w = checks_fixture::dataset({Pedigree("P", members)}, 0);
  const auto t = built(2, w);
  ASSERT_EQ(t.size, 997);
  int first100 = 0, all = 0;
  for (std::int32_t s = 1; s <= t.size; ++s) {
    if (t.slots[static_cast<std::size_t>(s)] == 0) continue;
    ++all;
    if (s <= 100) ++first100;
  }
  auto lines = [](const std::string& s) {
    int n = 0;
    for (char c : s) n += c == '\n';
    return n;
  };
  // Locus names count from 1, so a list without loci still has its unused element 0.
  const std::vector<std::string> noloci{""};
  const std::string brief = capture([&] { matchid::hashprint(t, w, noloci, 0); });
  EXPECT_EQ(brief.rfind("Hash table is up to date,\nHash table has 997 slots.\n\n", 0), 0u);
  // The heading contributes three line ends, the last from its blank line, and each occupied slot
  // adds one line.
  EXPECT_EQ(lines(brief), 3 + first100);
  EXPECT_EQ(lines(capture([&] { matchid::hashprint(t, w, noloci, 1); })), 3 + all);
  EXPECT_EQ(all, 450);
}

TEST(Hashprint, LineLayoutsByKeyForm) {
  const auto w = three_pedigrees();
  const auto t1 = built(1, w);
  const std::int32_t s = idhash_class::string_hash("F2 55", t1.size) + 1;
  // This holds only if "F2 55" sits in its own first slot. A collision would move it, and the line
  // expected below would then name the wrong slot.
  ASSERT_EQ(t1.slots[static_cast<std::size_t>(s)], 4);
  const std::vector<std::string> noloci{""};
  const std::string out = capture([&] { matchid::hashprint(t1, w, noloci, 0); });
  EXPECT_NE(out.find(formatter::iw(s, 7) + "       4 F2--55\n"), std::string::npos) << out;

  idhash_class::Hash_table names;
  const std::vector<std::string> loc{"", "alpha               ", "beta                "};
  ASSERT_EQ(idhash_class::setup_hash(3, 2, names, 80), 0);
  ASSERT_EQ(idhash_class::fill_hash(names, loc), 0);
  // The stored name is padded with blanks to 20 characters while the key hashed here is bare, so
  // the expected slot is right only if trailing blanks are left out of the key.
  const std::int32_t sb = idhash_class::string_hash("beta", names.size) + 1;
  const std::string listed = capture([&] { matchid::hashprint(names, w, loc, 0); });
  EXPECT_NE(listed.find(formatter::iw(sb, 7) + "       2 beta\n"), std::string::npos) << listed;
}

TEST(Hashprint, AFreedTableIsNotUpToDateAndHasNoSlots) {
  const auto w = three_pedigrees();
  auto t = built(1, w);
  idhash_class::cleanup_hash(t);
  const std::vector<std::string> noloci{""};
  // The detailed listing is requested, yet with zero slots nothing follows the heading.
  EXPECT_EQ(capture([&] { matchid::hashprint(t, w, noloci, 1); }),
            "Hash table is not up to date!\nHash table has 0 slots.\n\n");
}

}  // namespace
