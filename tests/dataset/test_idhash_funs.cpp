// The ID hash of the dataset: key forms, the collision and duplicate
// report, and lookups by text that find the earliest of equal keys.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dataset/idhash_funs.hpp"
#include "dataset/ped_class.hpp"
#include "foundations/idhash_class.hpp"
#include "foundations/text.hpp"
#include "foundations/basics.hpp"

namespace {

using kvtest::capture;

// A dataset of the given pedigrees, each a name and its members' IDs (all
// founders).
ped_class::Ped_data make_dataset(
    const std::vector<std::pair<std::string, std::vector<std::string>>>& peds) {
  // Arrays are filled in step, so that one index reaches the same pedigree or the same individual
  // in each of them.
  ped_class::Ped_data p;
  p.nped = static_cast<std::int32_t>(peds.size());
  // Element 0 is a filler: pedigrees and individuals are numbered from 1, which leaves 0 free as
  // the answer of a lookup that finds nothing.
  p.pedigree.assign(1, "");
  p.num.assign(1, 0);
  p.nfound.assign(1, 0);
  p.actset.assign(1, 0);
  p.pedno.assign(1, 0);
  p.id.assign(1, "");
  std::int32_t n = 0, k = 0;
  for (const auto& [name, ids] : peds) {
    ++k;
    p.pedigree.push_back(text::pad(name, ped_class::name_length));
    for (const auto& id : ids) {
      ++n;
      p.pedno.push_back(k);
      p.id.push_back(text::pad(id, ped_class::name_length));
    }
    // The running total goes here and the pedigree's own count into nfound. Pedigrees of 2 and 1
    // members give num 0, 2, 3 and nfound 0, 2, 1, so pedigree k holds individuals num[k-1]+1 to
    // num[k].
    p.num.push_back(n);
    p.nfound.push_back(static_cast<std::int32_t>(ids.size()));
    p.actset.push_back(1);
  }
  p.nobs = n;
  // Both parents missing is what makes everyone a founder, in agreement with nfound. The extra
  // element is the filler at 0.
  p.fa.assign(static_cast<std::size_t>(n) + 1, basics::missing);
  p.mo.assign(static_cast<std::size_t>(n) + 1, basics::missing);
  p.sex.assign(static_cast<std::size_t>(n) + 1, 1);
  return p;
}

// The individual a file merger finds for a pedigree name and an ID.
std::int32_t find_ped_id(const idhash_class::Hash_table& t, const ped_class::Ped_data& p,
                         const std::string& ped, const std::string& id) {
  // Text and size must be those used when the table was built with key form 1, or the search would
  // start from another slot.
  const std::int32_t h = idhash_class::string_hash(ped + " " + id, t.size);
  // Different keys can meet in one slot, so the search compares each candidate with the wanted
  // names themselves.
  return idhash_class::find_hashval(
      t, h, [&](std::int32_t e) { return idhash_funs::domatch_string_ped_id(ped, id, e, p); });
}
std::int32_t find_id(const idhash_class::Hash_table& t, const ped_class::Ped_data& p,
                     const std::string& id) {
  // Here the bare ID is the key, as in a table built with key form 2.
  const std::int32_t h = idhash_class::string_hash(id, t.size);
  return idhash_class::find_hashval(
      t, h, [&](std::int32_t e) { return idhash_funs::domatch_string_id(id, e, p); });
}

TEST(IdhashFuns, HashAndMatchFunctionsUseTrimmedFields) {
  // Individuals are numbered on through the pedigrees: 1 is A of P1, 2 is B of P1, 3 is A of P2.
  const auto p = make_dataset({{"P1", {"A", "B"}}, {"P2", {"A"}}});
  EXPECT_EQ(idhash_funs::dohash_id(1, p, 61), idhash_class::string_hash("A", 61));
  EXPECT_EQ(idhash_funs::dohash_ped_id(3, p, 61), idhash_class::string_hash("P2 A", 61));
  EXPECT_TRUE(idhash_funs::domatch_id(1, 3, p));
  EXPECT_FALSE(idhash_funs::domatch_id(1, 2, p));
  EXPECT_FALSE(idhash_funs::domatch_ped_id(1, 3, p));
  EXPECT_TRUE(idhash_funs::domatch_ped_id(2, 2, p));
  EXPECT_TRUE(idhash_funs::domatch_string_id("A", 3, p));
  EXPECT_TRUE(idhash_funs::domatch_string_id("A    ", 3, p));
  // A stored ID that is only the beginning of the wanted text must not match.
  EXPECT_FALSE(idhash_funs::domatch_string_id("AB", 3, p));
  EXPECT_TRUE(idhash_funs::domatch_string_ped_id("P2", "A", 3, p));
  EXPECT_FALSE(idhash_funs::domatch_string_ped_id("P1", "A", 3, p));
}

TEST(IdhashFuns, SameIdInTwoPedigreesDependsOnTheKeyForm) {
  const auto p = make_dataset({{"P1", {"A", "B"}}, {"P2", {"A", "C"}}});
  idhash_class::Hash_table t;

  // Keys "P1 A", "P1 B", "P2 A", "P2 C" hash to 49, 50, 15, 17 of 61.
  std::string out = capture([&] { EXPECT_EQ(hashids(1, p, t, 80, 1), 0); });
  EXPECT_EQ(out, "Hashed 4 observations with 0 collisions (61 table slots).\n");
  EXPECT_FALSE(t.duplicates);
  EXPECT_TRUE(t.uptodate);
  EXPECT_EQ(t.keytype, 1);
  EXPECT_EQ(find_ped_id(t, p, "P2", "A"), 3);
  EXPECT_EQ(find_ped_id(t, p, "P1", "A"), 1);
  // C exists, but only in P2; with the pedigree in the key it is not found under P1.
  EXPECT_EQ(find_ped_id(t, p, "P1", "C"), 0);

  // "A", "B", "A", "C" hash to 53, 54, 53, 55: the second A passes the first
  // and lands on C's slot, which C then passes.
  out = capture([&] { EXPECT_EQ(hashids(2, p, t, 80, 1), 0); });
  EXPECT_EQ(out,
            "Hashed 4 observations with 2 collisions (61 table slots).\n"
            "\n"
            "NOTE:  Duplicates for 1 IDs are present in the dataset:\n"
            "        A\n"
            "       Only the first instance will be indexed.\n");
  EXPECT_TRUE(t.duplicates);
  EXPECT_EQ(t.keytype, 2);
  // A lookup meets the first A before the second on the same probe path, so the lower index is
  // returned.
  EXPECT_EQ(find_id(t, p, "A"), 1);
  EXPECT_EQ(find_id(t, p, "C"), 4);
}

TEST(IdhashFuns, IdThreeTimesInOnePedigree) {
  const auto p = make_dataset({{"F", {"X1", "X1", "Y", "X1"}}});
  idhash_class::Hash_table t;
  const std::string out = capture([&] { hashids(1, p, t, 80, 2); });
  // Each occupied slot passed counts as a collision: the second X1 passes one and the third two,
  // which makes 3. The closing note counts repeats, not distinct IDs, so X1 is listed twice.
  EXPECT_EQ(out,
            "NOTE:  The ID \"F--X1\" appears 2 times in the dataset!\n"
            "NOTE:  The ID \"F--X1\" appears 3 times in the dataset!\n"
            "Hashed 4 observations with 3 collisions (61 table slots).\n"
            "\n"
            "NOTE:  Duplicates for 2 IDs are present in the dataset:\n"
            "        X1 X1\n"
            "       Only the first instance will be indexed.\n");
  EXPECT_EQ(find_ped_id(t, p, "F", "X1"), 1);
  EXPECT_EQ(find_ped_id(t, p, "F", "Y"), 3);

  // Key form 2 names the ID alone.
  const std::string out2 = capture([&] { hashids(2, p, t, 80, 2); });
  EXPECT_NE(out2.find("NOTE:  The ID \"X1\" appears 3 times in the dataset!\n"), std::string::npos);
}

TEST(IdhashFuns, EmptyDataset) {
  const auto p = make_dataset({});
  idhash_class::Hash_table t;
  const std::string out = capture([&] { EXPECT_EQ(hashids(1, p, t, 80, 1), 0); });
  EXPECT_EQ(out, "Hashed 0 observations with 0 collisions (61 table slots).\n");
  EXPECT_EQ(t.size, 61);
  EXPECT_TRUE(t.uptodate);
  EXPECT_FALSE(t.duplicates);
  // With no entries the key form does not matter: the search ends at once with 0.
  EXPECT_EQ(find_id(t, p, "A"), 0);
}

TEST(IdhashFuns, VerbosityDecidesWhatIsPrinted) {
  const auto p = make_dataset({{"F", {"X1", "X1"}}});
  struct Case {
    std::int32_t plevel;
    const char* out;
  };
  // Level -1 silences everything and 0 leaves only the closing note on duplicates. The line of
  // totals comes with 1, the line for each repeat with 2.
  const Case cases[] = {
      {-1, ""},
      {0,
       "\nNOTE:  Duplicates for 1 IDs are present in the dataset:\n"
       "        X1\n"
       "       Only the first instance will be indexed.\n"},
  };
  for (const auto& c : cases) {
    // A fresh table for each case, so the flags checked below were set by this call, whatever it
    // printed.
    idhash_class::Hash_table t;
    EXPECT_EQ(capture([&] { hashids(2, p, t, 80, c.plevel); }), c.out) << c.plevel;
    EXPECT_TRUE(t.duplicates);
    EXPECT_TRUE(t.uptodate);
  }
}

TEST(IdhashFuns, DuplicateListStopsAtSeventyTwoCharacters) {
  const std::string id = "ABCDEFGHIJKLMNOPQRSTUVWXY";  // 25 characters
  const auto p = make_dataset({{"F", {id, id, id, id, id}}});
  idhash_class::Hash_table t;
  const std::string out = capture([&] { hashids(2, p, t, 80, 1); });
  // Each entry takes a blank and 25 characters. Two entries fill 52 of the 72, which leaves a
  // blank and 19 characters of the third; the fourth repeat is counted but not shown.
  const std::string list = " " + id + " " + id + " " + id.substr(0, 19);
  ASSERT_EQ(list.size(), 72u);
  // The five equal keys pass 0, 1, 2, 3 and 4 occupied slots, hence 10 collisions.
  EXPECT_EQ(out,
            "Hashed 5 observations with 10 collisions (61 table slots).\n"
            "\n"
            "NOTE:  Duplicates for 4 IDs are present in the dataset:\n"
            "       " + list + "\n"
            "       Only the first instance will be indexed.\n");
  EXPECT_EQ(find_id(t, p, id), 1);
}

TEST(IdhashFuns, OtherKeyFormsDoNothing) {
  const auto p = make_dataset({{"F", {"X1", "X1"}}});
  idhash_class::Hash_table t;
  // The return value is 0 after a successful build too, so only uptodate tells a caller that no
  // table was made.
  EXPECT_EQ(capture([&] { EXPECT_EQ(hashids(3, p, t, 80, 2), 0); }), "");
  EXPECT_EQ(t.size, 0);
  EXPECT_FALSE(t.uptodate);
}

TEST(IdhashFuns, LargeDatasetFillsToEightyPercent) {
  std::vector<std::string> ids;
  for (int k = 1; k <= 5000; ++k) ids.push_back("I" + std::to_string(k));
  const auto p = make_dataset({{"BIG", ids}});
  idhash_class::Hash_table t;
  capture([&] { hashids(1, p, t, 80, 0); });
  EXPECT_EQ(t.size, 7993);  // the first size above 5000 / 0.8
  EXPECT_FALSE(t.duplicates);
  // Samples individuals 1, 500, 999 and so on up to 4991; ids counts from 0, the individuals from
  // 1.
  for (int k = 1; k <= 5000; k += 499) EXPECT_EQ(find_ped_id(t, p, "BIG", ids[k - 1]), k);
}

}  // namespace
