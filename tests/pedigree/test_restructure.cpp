// The commands that rebuild the dataset: joining (`joi`), splitting (`sub`),
// pruning (`pru`), nuclear families (`nuc`), unrelated cases (`cas`) and
// numerical IDs (`uni`).  Every kept member must come back with its own
// sex, genotypes, trait values, SNP genotypes and twin.
#include <gtest/gtest.h>

#include <map>

#include "dataset/locus_data.hpp"
#include "pedigree/disjoin.hpp"
#include "pedigree/joinped.hpp"
#include "common/pedbuilder.hpp"
#include "pedigree/prunep.hpp"
#include "pedigree/reshape.hpp"
#include "foundations/basics.hpp"

namespace {

using psfix::has_line;
using psfix::P;

// Placeholder pair handed to the rebuild commands that take it; the tests check nothing about the
// numbers themselves.
constexpr int ua = 41, ub = 42;

// Columns: trait values 1 (q1) and 2 (aff), alleles 1-2 (m1), one packed
// SNP byte holding s1 and s2.
void declare_loci() {
  // The last number of each entry is the position that the element calls below use:
  // `plocus_el(work, i, 2)` is aff, `glocus_el(work, i, 1)` and `(.., 2)` are the two alleles of
  // m1, and `get_geno(i, -2, ...)` reads s2. A changed position here has to be changed in those
  // calls too.
  psfix::loci({{"q1", 9, 1}, {"aff", 10, 2}, {"m1", 1, 1}, {"s1", 33, -1}, {"s2", 33, -2}});
}

// Fills each record with values computed from its storage index, so that a record that comes back
// with another member's data is noticed. aff keeps what the fixture gave it. The function must
// return void because of the ASSERT, and a failed ASSERT ends only this function, not the test
// that called it.
void build(ped_class::Ped_data& work, const std::vector<P>& peds) {
  psfix::build(work, peds, 2, 2, 1);
  declare_loci();
  ASSERT_EQ(work.hassnps, 2);
  for (int i = 1; i <= work.nobs; ++i) {
    // Record 3 gets q1 = 103 and m1 = 3/4. It follows that an ID present in two pedigrees starts
    // with conflicting data, and a test that wants such pedigrees to merge has to equalise the two
    // records first.
    ped_class::plocus_el(work, i, 1) = 100.0 + i;
    ped_class::glocus_el(work, i, 1) = static_cast<std::int16_t>(i);
    ped_class::glocus_el(work, i, 2) = static_cast<std::int16_t>(i + 1);
    // s1 is 1/2 for an odd index and 1/1 for an even one.
    EXPECT_EQ(ped_class::set_geno(i, -1, 0, work, 1, 1 + i % 2), 0);
    // `%` and `/` bind equally and group from the left, so this is 1 + ((i % 3) / 2): s2 is 2/2
    // for i = 2, 5, 8 and 1/2 otherwise.
    EXPECT_EQ(ped_class::set_geno(i, -2, 0, work, 1 + i % 3 / 2, 2), 0);
  }
}

// Everything a member carries, by its ID.
std::string signature(const ped_class::Ped_data& work, int i) {
  // Translates a record index into its trimmed ID, or "-" for a missing link. Twins are written by
  // ID because indices shift when a rebuild moves records.
  auto id = [&](int j) { return j == basics::missing ? std::string("-") : std::string(text::rtrim(work.id[psfix::uz(j)])); };
  std::int32_t a1, a2, b1, b2;
  ped_class::get_geno(i, -1, 0, work, a1, a2);
  ped_class::get_geno(i, -2, 0, work, b1, b2);
  // `expect_carried` cuts the text between " twin=" and " q=", so these two fields must stay next
  // to each other and in this order. Parents are left out, as a rebuild may turn a child into a
  // founder.
  return id(i) + " sex=" + std::to_string(work.sex[psfix::uz(i)]) + " twin=" + id(work.imztwin[psfix::uz(i)]) +
         " q=" + std::to_string(ped_class::plocus_el(work, i, 1)) + " a=" + std::to_string(ped_class::plocus_el(work, i, 2)) +
         " m=" + std::to_string(ped_class::glocus_el(work, i, 1)) + "/" + std::to_string(ped_class::glocus_el(work, i, 2)) +
         " s=" + std::to_string(a1) + std::to_string(a2) + std::to_string(b1) + std::to_string(b2);
}

// The key is the ID without its pedigree. If an ID occurs twice, the later record overwrites the
// earlier one, so callers need either distinct IDs, equal records, or the later record to be the
// one that survives.
std::map<std::string, std::string> signatures(const ped_class::Ped_data& work) {
  std::map<std::string, std::string> out;
  for (int i = 1; i <= work.nobs; ++i) out[std::string(text::rtrim(work.id[psfix::uz(i)]))] = signature(work, i);
  return out;
}

// Keeps the record order and repeated IDs, which the map above would lose; this makes it the right
// snapshot for checking that a refused command changed nothing.
std::vector<std::string> in_order(const ped_class::Ped_data& work) {
  std::vector<std::string> out;
  for (int i = 1; i <= work.nobs; ++i) out.push_back(signature(work, i));
  return out;
}

// Every member of `after` carries what the member of that ID carried before.
void expect_carried(const std::map<std::string, std::string>& before, const ped_class::Ped_data& after) {
  // The check runs one way: a member that was dropped goes unnoticed here, so the tests compare
  // the member lists separately. A member copied into several pedigrees is looked up afresh for
  // each copy.
  for (int i = 1; i <= after.nobs; ++i) {
    const std::string id(text::rtrim(after.id[psfix::uz(i)]));
    const auto it = before.find(id);
    ASSERT_NE(it, before.end()) << id;
    // If the rebuilt record has no twin, the twin part is cut from both texts: "C2 sex=2 twin=C3
    // q=..." is compared as "C2 sex=2 q=...". A lost link therefore passes here and has to be
    // tested on `imztwin` itself.
    std::string want = it->second, got = signature(after, i);
    // Twin links are compared only where the rebuild keeps them.
    if (after.imztwin[psfix::uz(i)] == basics::missing) want = want.substr(0, want.find(" twin=")) + want.substr(want.find(" q="));
    if (after.imztwin[psfix::uz(i)] == basics::missing) got = got.substr(0, got.find(" twin=")) + got.substr(got.find(" q="));
    EXPECT_EQ(got, want);
  }
}

// Founders first and every child after both its parents, inside its pedigree.
void expect_storage_order(const ped_class::Ped_data& work) {
  // `num[k]` is the index of the last record of pedigree k, so its records are num[k-1]+1 to
  // num[k], and `num[0]` serves as the start of the first one.
  for (int k = 1; k <= work.nped; ++k) {
    const int base = work.num[psfix::uz(k - 1)], n = work.num[psfix::uz(k)] - base, nf = work.nfound[psfix::uz(k)];
    for (int j = 1; j <= n; ++j) {
      const auto g = psfix::uz(base + j);
      EXPECT_EQ(work.pedno[g], k);
      if (j <= nf) {
        EXPECT_EQ(work.fa[g], basics::missing);
        continue;
      }
      // Links are indices into the whole dataset, not into the pedigree. With 5 records in
      // pedigree 1, a child stored third in pedigree 2 is record 8, and its parents must lie above
      // 5 and below 8.
      EXPECT_GT(work.fa[g], base);
      EXPECT_LT(work.fa[g], base + j);
      EXPECT_GT(work.mo[g], base);
      EXPECT_LT(work.mo[g], base + j);
    }
  }
}

// Returns the IDs in storage order, so comparing the result with a list tests the order as well as
// the membership.
std::vector<std::string> members(const ped_class::Ped_data& work, int k) {
  std::vector<std::string> out;
  for (int i = work.num[psfix::uz(k - 1)] + 1; i <= work.num[psfix::uz(k)]; ++i)
    out.emplace_back(text::rtrim(work.id[psfix::uz(i)]));
  return out;
}

std::vector<std::string> words(std::initializer_list<std::string> w) {
  // Entry 0 stays empty because the command words are counted from 1.
  std::vector<std::string> out(1);
  for (const auto& s : w) out.push_back(text::pad(s, 40));
  return out;
}

// Runs the join on the given name patterns, replaces `out` with the printed text and returns the
// status. `chek` switches on the Mendelian check of the merged pedigree.
int join(ped_class::Ped_data& work, std::initializer_list<std::string> patterns, std::string& out, bool chek = false,
         int plevel = 0) {
  auto w = words(patterns);
  // The starting value is not 0, so a status of 0 can only come from the command.
  int status = -1;
  out = kvtest::capture([&] {
    // The range 1 to size - 1 covers the patterns and skips the empty entry 0.
    status = joinped::joinped(ua, ub, joinped::join_matching, 1, static_cast<int>(w.size()) - 1, w, locus_data::nloci, locus_data::loc,
                     locus_data::locpos, locus_data::loctyp, locus_data::locnotes, locus_data::locstat, work, chek, 0,
                     plevel);
  });
  return status;
}

// P1 and P2 share their founders F and M, while Q lies between them and does not match "P*". The
// merged pedigree takes the name and place of P1, and Q moves up to second.
TEST(Joinped, SharedFounderCouple) {
  ped_class::Ped_data work;
  build(work, {{"P1", {{"F", "", "", 1}, {"M", "", "", 2}, {"A", "F", "M", 1}}},
               {"Q", {{"Z", "", "", 1}}},
               {"P2", {{"F", "", "", 1}, {"M", "", "", 2}, {"B", "F", "M", 2}}}});
  // The shared couple's records agree.
  for (const char* id : {"F", "M"}) {
    // P1's F is record 1 with q1 = 101 and P2's F is record 5 with 105. Left like that, the merge
    // would be refused for inconsistent data.
    const int a = psfix::who(work, "P1", id), b = psfix::who(work, "P2", id);
    ped_class::plocus_el(work, b, 1) = ped_class::plocus_el(work, a, 1);
    ped_class::glocus_el(work, b, 1) = ped_class::glocus_el(work, a, 1);
    ped_class::glocus_el(work, b, 2) = ped_class::glocus_el(work, a, 2);
    std::int32_t x, y;
    ped_class::get_geno(a, -1, 0, work, x, y);
    EXPECT_EQ(ped_class::set_geno(b, -1, 0, work, x, y), 0);
    ped_class::get_geno(a, -2, 0, work, x, y);
    EXPECT_EQ(ped_class::set_geno(b, -2, 0, work, x, y), 0);
  }
  // Taken after the couple's records were made equal, so it does not matter which F or M the map
  // keeps.
  const auto before = signatures(work);
  std::string out;
  ASSERT_EQ(join(work, {"P*"}, out), 0) << out;
  EXPECT_TRUE(has_line(out, "Merging pedigrees:  P1 P2")) << out;
  EXPECT_TRUE(has_line(out, "Merged      2 pedigrees into one.")) << out;
  ASSERT_EQ(work.nped, 2);
  EXPECT_EQ(psfix::pedname(work, 1), "P1");
  EXPECT_EQ(psfix::pedname(work, 2), "Q");
  // Sorted because only the membership is meant here; the storage rule is checked by
  // `expect_storage_order` below.
  auto m = members(work, 1);
  std::sort(m.begin(), m.end());
  EXPECT_EQ(m, (std::vector<std::string>{"A", "B", "F", "M"}));
  EXPECT_EQ(work.nfound[1], 2);
  EXPECT_EQ(work.actset[1], 1);
  expect_storage_order(work);
  expect_carried(before, work);
  // Follows B's father link to an ID: the link must have been moved from P2's copy of F to the one
  // merged record.
  const int b = psfix::who(work, "P1", "B");
  EXPECT_EQ(text::rtrim(work.id[psfix::uz(work.fa[psfix::uz(b)])]), "F");
}

// X is a founder in P1 but has parents G and H in P2. That is no conflict: the merged X takes the
// parents from the record that has them.
TEST(Joinped, FounderInOneHasParentsInOther) {
  ped_class::Ped_data work;
  build(work, {{"P1", {{"X", "", "", 1}, {"W", "", "", 2}, {"K", "X", "W", 1}}},
               {"P2", {{"G", "", "", 1}, {"H", "", "", 2}, {"X", "G", "H", 1}}}});
  const int x1 = psfix::who(work, "P1", "X"), x2 = psfix::who(work, "P2", "X");
  ped_class::plocus_el(work, x2, 1) = basics::missing_real;  // missing in one record: the other value stays
  // aff is missing in the other record this time, so the two traits test filling a gap from either
  // side.
  ped_class::plocus_el(work, x1, 2) = basics::missing_real;
  ped_class::plocus_el(work, x2, 2) = 2.0;
  ped_class::glocus_el(work, x2, 1) = ped_class::glocus_el(work, x1, 1);
  ped_class::glocus_el(work, x2, 2) = ped_class::glocus_el(work, x1, 2);
  for (int q : {-1, -2}) {
    std::int32_t a, b;
    ped_class::get_geno(x1, q, 0, work, a, b);
    EXPECT_EQ(ped_class::set_geno(x2, q, 0, work, a, b), 0);
  }
  // Read before the join, since x1 and x2 need not point at X afterwards.
  const double q1 = ped_class::plocus_el(work, x1, 1);
  std::string out;
  ASSERT_EQ(join(work, {"P1", "P2"}, out), 0) << out;
  const int x = psfix::who(work, "P1", "X");
  ASSERT_NE(x, 0);
  EXPECT_EQ(text::rtrim(work.id[psfix::uz(work.fa[psfix::uz(x)])]), "G");
  EXPECT_EQ(ped_class::plocus_el(work, x, 1), q1);
  EXPECT_EQ(ped_class::plocus_el(work, x, 2), 2.0);
  // Three members each, with X shared: 3 + 3 - 1 = 5.
  EXPECT_EQ(work.num[1], 5);
  expect_storage_order(work);
}

// Sex and q1 disagree at once, and both messages must appear in one run, so the comparison may not
// stop at the first conflict.
TEST(Joinped, ConflictsLeaveTheDatasetUnchanged) {
  ped_class::Ped_data work;
  build(work, {{"P1", {{"X", "", "", 1}}}, {"P2", {{"X", "", "", 1}}}});
  const int x1 = psfix::who(work, "P1", "X"), x2 = psfix::who(work, "P2", "X");
  ped_class::glocus_el(work, x2, 1) = ped_class::glocus_el(work, x1, 1);
  ped_class::glocus_el(work, x2, 2) = ped_class::glocus_el(work, x1, 2);
  for (int q : {-1, -2}) {
    std::int32_t a, b;
    ped_class::get_geno(x1, q, 0, work, a, b);
    EXPECT_EQ(ped_class::set_geno(x2, q, 0, work, a, b), 0);
  }
  ped_class::plocus_el(work, x1, 1) = 3.5;
  ped_class::plocus_el(work, x2, 1) = 4.0;
  work.sex[psfix::uz(x2)] = 2;
  // Both records have the ID X, so the snapshot must be the ordered list; a map would hold only
  // one of them.
  const auto before = in_order(work);
  std::string out;
  EXPECT_EQ(join(work, {"P*"}, out), restructure::unchanged);
  EXPECT_TRUE(has_line(out, "ERROR:  Unable to merge pedigrees because sexes for X are inconsistent.")) << out;
  EXPECT_TRUE(has_line(out, "ERROR:  Unable to merge pedigrees because data for X at \"q1\" are inconsistent."));
  EXPECT_TRUE(has_line(out, "           3.500000 versus     4.000000"));
  EXPECT_EQ(psfix::lines(out).back(), "Pedigree file not changed.");
  EXPECT_EQ(work.nped, 2);
  EXPECT_EQ(in_order(work), before);

  // Genotypes 1/2 and 2/1 are different records of the marker.
  work.sex[psfix::uz(x2)] = 1;
  // Sex and q1 agree again, which leaves the marker as the planted conflict. x1 and x2 are still
  // valid here because the refused join moved no record.
  ped_class::plocus_el(work, x2, 1) = 3.5;
  ped_class::glocus_el(work, x1, 1) = 1, ped_class::glocus_el(work, x1, 2) = 2;
  ped_class::glocus_el(work, x2, 1) = 2, ped_class::glocus_el(work, x2, 2) = 1;
  EXPECT_EQ(join(work, {"P*"}, out), restructure::unchanged);
  EXPECT_TRUE(has_line(out, "ERROR:  Unable to merge pedigrees because data for X at \"m1\" are inconsistent.")) << out;
}

// X has father F in P1 and father G in P2. The data of M and X differ between the pedigrees too,
// so the refusal alone proves little; the messages about the parents are what counts.
TEST(Joinped, ParentsMustAgree) {
  ped_class::Ped_data work;
  build(work, {{"P1", {{"F", "", "", 1}, {"M", "", "", 2}, {"X", "F", "M", 1}}},
               {"P2", {{"G", "", "", 1}, {"M", "", "", 2}, {"X", "G", "M", 1}}}});
  std::string out;
  EXPECT_EQ(join(work, {"P*"}, out), restructure::unchanged);
  EXPECT_TRUE(has_line(out, "ERROR:  Unable to merge pedigrees because parents of X are inconsistent.")) << out;
  EXPECT_TRUE(has_line(out, "       P1 X F M"));
  EXPECT_TRUE(has_line(out, "       P2 X[D] G M"));
}

// The join needs at least two active matches. P2 is built inactive, so "P2" finds 0 pedigrees and
// "P*" finds only P1, and both calls leave the dataset as it was.
TEST(Joinped, TooFewMatches) {
  ped_class::Ped_data work;
  P off{"P2", {{"X", "", "", 1}}, 0};
  build(work, {{"P1", {{"X", "", "", 1}}}, off});
  std::string out;
  EXPECT_EQ(join(work, {"P2"}, out), restructure::unchanged);
  EXPECT_EQ(out, "There were 0 active pedigrees matching the merge list.\n");
  EXPECT_EQ(join(work, {"P*"}, out), restructure::unchanged);
  EXPECT_EQ(out, "There were 1 active pedigrees matching the merge list.\n");
}

// Pedigrees without a common member are still put into one, with a message but status 0. The sizes
// add up: 4 + 3 = 7 members and 2 + 2 = 4 founders.
TEST(Joinped, NoSharedIdGivesDisjointParts) {
  ped_class::Ped_data work;
  build(work, {psfix::nuclear4("A"), {"B", {{"U", "", "", 1}, {"V", "", "", 2}, {"W", "U", "V", 2}}}});
  std::string out;
  ASSERT_EQ(join(work, {"*"}, out), 0) << out;
  EXPECT_NE(out.find("disjoint pedigrees."), std::string::npos) << out;
  EXPECT_EQ(work.nped, 1);
  EXPECT_EQ(work.num[1], 7);
  EXPECT_EQ(work.nfound[1], 4);
  expect_storage_order(work);
}

TEST(Joinped, AncestryLoopIsRefused) {
  // In P1, A is B's father; in P2, B is A's grandfather.
  ped_class::Ped_data work;
  // Once merged, A's father is C, C's father is B and B's father is A, so no order can place every
  // child after its parents. Each of A and B has parents in just one pedigree, so the comparison
  // of parents finds nothing to refuse.
  build(work, {{"P1", {{"A", "", "", 1}, {"W", "", "", 2}, {"B", "A", "W", 1}}},
               {"P2", {{"B", "", "", 1}, {"V", "", "", 2}, {"U", "", "", 2}, {"C", "B", "V", 1}, {"A", "C", "U", 1}}}});
  // Equal data for A and B lets the join get past the data comparison and reach the loop check.
  for (const char* id : {"A", "B"}) {
    const int a = psfix::who(work, "P1", id), b = psfix::who(work, "P2", id);
    for (int q = 1; q <= 2; ++q) ped_class::glocus_el(work, b, q) = ped_class::glocus_el(work, a, q);
    ped_class::plocus_el(work, b, 1) = ped_class::plocus_el(work, a, 1);
    for (int q : {-1, -2}) {
      std::int32_t x, y;
      ped_class::get_geno(a, q, 0, work, x, y);
      EXPECT_EQ(ped_class::set_geno(b, q, 0, work, x, y), 0);
    }
  }
  std::string out;
  EXPECT_EQ(join(work, {"P*"}, out), restructure::unchanged);
  EXPECT_NE(out.find("ERROR: Probable pathological loop (eg own grandfather) in pedigree P1."), std::string::npos) << out;
  EXPECT_NE(out.find("ERROR: Pathological loop involving: "), std::string::npos);
  EXPECT_NE(out.find("Pedigree        ID             Father         Mother"), std::string::npos);
  EXPECT_EQ(psfix::lines(out).back(), "Pedigree file not changed.");
  EXPECT_EQ(work.nped, 2);
}

TEST(Joinped, MendelianCheckWhenCheckingIsOn) {
  ped_class::Ped_data work;
  build(work, {{"P1", {{"F", "", "", 1}, {"M", "", "", 2}}}, {"P2", {{"F", "", "", 1}, {"M", "", "", 2}, {"C", "F", "M", 1}}}});
  // Parents 1/2 x 1/2 cannot have a 3/3 child.
  for (int i = 1; i <= work.nobs; ++i) {
    ped_class::glocus_el(work, i, 1) = 1;
    ped_class::glocus_el(work, i, 2) = 2;
    // One value for all members keeps the shared F and M free of trait conflicts, so the genotype
    // of C is the only obstacle.
    ped_class::plocus_el(work, i, 1) = 1.0;
    EXPECT_EQ(ped_class::set_geno(i, -1, 0, work, 1, 2), 0);
    EXPECT_EQ(ped_class::set_geno(i, -2, 0, work, 1, 2), 0);
  }
  const int c = psfix::who(work, "P2", "C");
  ped_class::glocus_el(work, c, 1) = 3;
  ped_class::glocus_el(work, c, 2) = 3;
  std::string out;
  // The refused join must come first: it leaves both pedigrees in place, and the second call then
  // shows that the same data merge when the check is off.
  EXPECT_EQ(join(work, {"P*"}, out, true), restructure::unchanged);
  EXPECT_EQ(psfix::lines(out).back(), "Pedigree file not changed.") << out;
  EXPECT_EQ(work.nped, 2);
  EXPECT_EQ(join(work, {"P*"}, out, false), 0) << out;
  EXPECT_EQ(work.nped, 1);
}

TEST(Pedsort, SortsFoundersFirst) {
  ped_class::Ped_data work;
  build(work, {psfix::nuclear4()});
  const auto before = signatures(work);
  // Store a child before its parents' records.
  std::int32_t err = -1;
  // `err` starts at -1, so the 0 tested below has to be written by the sort.
  kvtest::capture([&] { joinped::pedsort(1, work, err, 0); });
  EXPECT_EQ(err, 0);
  expect_storage_order(work);
  expect_carried(before, work);
}

// The two families are interleaved: F, M, A, B, C1, C2, C3, D. Splitting gathers records 1, 2, 5,
// 6 and 7 into F1_01, so A, B and D become records 6 to 8 and D's father link must change from 3
// to 6.
TEST(Disjoin, TwoFamiliesInOnePedigree) {
  ped_class::Ped_data work;
  P two{"F1",
        {{"F", "", "", 1},
         {"M", "", "", 2},
         {"A", "", "", 1},
         {"B", "", "", 2},
         {"C1", "F", "M", 1},
         {"C2", "F", "M", 2},
         {"C3", "F", "M", 1},
         {"D", "A", "B", 1}}};
  build(work, {two});
  const auto before = signatures(work);
  std::string out;
  int status = -1;
  out = kvtest::capture([&] { status = disjoin::disjoin(ua, ub, work, 0); });
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(psfix::lines(out).back(), "Extracted      2 component pedigrees from      1 pedigrees.");
  ASSERT_EQ(work.nped, 2);
  EXPECT_EQ(psfix::pedname(work, 1), "F1_01");
  EXPECT_EQ(members(work, 1), (std::vector<std::string>{"F", "M", "C1", "C2", "C3"}));
  EXPECT_EQ(psfix::pedname(work, 2), "F1_02");
  EXPECT_EQ(members(work, 2), (std::vector<std::string>{"A", "B", "D"}));
  EXPECT_EQ(work.nfound[2], 2);
  expect_storage_order(work);
  expect_carried(before, work);
}

// A and B are unrelated and split FAMILY12 in two. U and V are unrelated as well, but their
// pedigree is inactive and stays whole.
TEST(Disjoin, UntouchedAndInactivePedigreesKeepTheirPlace) {
  ped_class::Ped_data work;
  P off{"OFF", {{"U", "", "", 1}, {"V", "", "", 2}}, 0};
  P twins = psfix::nuclear4("TW");
  // The last field names the twin, which makes C3 the twin of C2.
  twins.members.push_back({"C3", "F", "M", 2, {}, {}, "C2"});
  build(work, {{"FAMILY12", {{"A", "", "", 1}, {"B", "", "", 2}}}, off, twins});
  const auto before = signatures(work);
  std::string out;
  int status = -1;
  out = kvtest::capture([&] { status = disjoin::disjoin(ua, ub, work, 1); });
  ASSERT_EQ(status, 0) << out;
  EXPECT_TRUE(has_line(out, "Pedigree FAMILY12                  written out as    2 pedigrees.")) << out;
  // FAMILY12 gives 2 parts and TW gives 1; the inactive pedigree is in neither count.
  EXPECT_EQ(psfix::lines(out).back(), "Extracted      3 component pedigrees from      2 pedigrees.");
  ASSERT_EQ(work.nped, 4);
  // In a name this long the number replaces the first three characters, so FAMILY12 keeps its
  // length as 01_ILY12. The short name F1 in the test above gets the number appended instead.
  EXPECT_EQ(psfix::pedname(work, 1), "01_ILY12");
  EXPECT_EQ(psfix::pedname(work, 2), "02_ILY12");
  EXPECT_EQ(psfix::pedname(work, 3), "OFF");
  EXPECT_EQ(work.actset[3], 0);
  EXPECT_EQ(psfix::pedname(work, 4), "TW");
  const int c3 = psfix::who(work, "TW", "C3");
  EXPECT_EQ(work.imztwin[psfix::uz(c3)], psfix::who(work, "TW", "C2"));
  expect_carried(before, work);
}

// The names differ only in their first three letters, which the part number replaces, so both
// pedigrees yield 01_LONG12 and 02_LONG12. This is only noted: the split succeeds and all four
// pedigrees are written.
TEST(Disjoin, CollidingNamesAreNoted) {
  ped_class::Ped_data work;
  build(work, {{"ABCLONG12", {{"A", "", "", 1}, {"B", "", "", 2}}}, {"XYZLONG12", {{"C", "", "", 1}, {"D", "", "", 2}}}});
  std::string out;
  out = kvtest::capture([&] { EXPECT_EQ(disjoin::disjoin(ua, ub, work, 0), 0); });
  EXPECT_TRUE(has_line(out, "NOTE:  New pedigree name \"01_LONG12\" for a part of \"ABCLONG12\" is also the name of a "
                            "pedigree from \"XYZLONG12\".")) << out;
  EXPECT_TRUE(has_line(out, "NOTE:  New pedigree name \"02_LONG12\" for a part of \"ABCLONG12\" is also the name of a "
                            "pedigree from \"XYZLONG12\"."));
  EXPECT_EQ(work.nped, 4);
}

// Sets aff to 1 in the whole dataset and then to 2 for the listed members of one pedigree. A
// second call would wipe the cases set by the first.
void set_aff(ped_class::Ped_data& work, const std::string& ped, std::initializer_list<const char*> ids) {
  for (int i = 1; i <= work.nobs; ++i) ped_class::plocus_el(work, i, 2) = 1.0;
  for (const char* id : ids) psfix::set_value(work, ped, id, 2, 2.0);
}

// The defaults, code 0 with a missing threshold, mean that no comparison is used to define a case.
// The trait name passed on is "aff" even when `col` selects q1, so it affects only the printed
// text.
int prune(ped_class::Ped_data& work, std::string& out, int col = 2, int code = 0, double thr = basics::missing_real, int plevel = 0) {
  int status = -1;
  out = kvtest::capture([&] { status = prunep::prunep(ua, ub, "aff", col, code, thr, work, plevel); });
  return status;
}

TEST(Prunep, AffectedFirstCousins) {
  ped_class::Ped_data work;
  P none = psfix::nuclear4("NONE");
  P off = psfix::nuclear4("OFF");
  off.actset = 0;
  // NONE has no case and must vanish, while OFF has none either but is inactive and must be kept.
  build(work, {psfix::cousins(), none, off});
  set_aff(work, "F1", {"X", "Y"});
  // NONE and OFF use the same IDs. OFF is stored later, so the map holds its records, and those
  // are the ones that survive.
  const auto before = signatures(work);
  std::string out;
  ASSERT_EQ(prune(work, out, 2, 0, basics::missing_real, 2), 0) << out;
  EXPECT_TRUE(has_line(out, " Pruning pedigrees of probands with trait \"aff\"")) << out;
  // The row reads 2 cases, 9 members before and 8 after.
  EXPECT_TRUE(has_line(out, "F1             2            9            8"));
  ASSERT_EQ(work.nped, 2);
  EXPECT_EQ(psfix::pedname(work, 1), "F1");
  // The cousins are linked through S1, S2 and the grandparents. W1 and W2 link nobody, but a kept
  // child has either both parents or none.
  EXPECT_EQ(members(work, 1), (std::vector<std::string>{"G1", "G2", "W1", "W2", "S1", "S2", "X", "Y"}));
  EXPECT_EQ(work.nfound[1], 4);
  EXPECT_EQ(psfix::pedname(work, 2), "OFF");
  expect_storage_order(work);
  expect_carried(before, work);
}

TEST(Prunep, SmallCases) {
  ped_class::Ped_data work;
  // Affected sibs of unaffected parents and grandparents; a lone case; an
  // affected parent with an affected child.
  build(work, {{"SIB",
                {{"GF", "", "", 1}, {"GM", "", "", 2}, {"Q", "", "", 2}, {"P", "GF", "GM", 1}, {"A", "P", "Q", 1}, {"B", "P", "Q", 2}}},
               {"ONE", {{"F", "", "", 1}, {"M", "", "", 2}, {"K", "F", "M", 1}, {"L", "F", "M", 2}}},
               {"PC", {{"F", "", "", 1}, {"M", "", "", 2}, {"W", "", "", 2}, {"S", "F", "M", 1}, {"C", "S", "W", 1}}}});
  // Written out because `set_aff` resets the whole dataset on each call and could not mark cases
  // in three pedigrees.
  for (int i = 1; i <= work.nobs; ++i) ped_class::plocus_el(work, i, 2) = 1.0;
  psfix::set_value(work, "SIB", "A", 2, 2.0);
  psfix::set_value(work, "SIB", "B", 2, 2.0);
  psfix::set_value(work, "ONE", "L", 2, 2.0);
  psfix::set_value(work, "PC", "S", 2, 2.0);
  psfix::set_value(work, "PC", "C", 2, 2.0);
  std::string out;
  ASSERT_EQ(prune(work, out), 0) << out;
  ASSERT_EQ(work.nped, 3);
  EXPECT_EQ(members(work, 1), (std::vector<std::string>{"Q", "P", "A", "B"}));
  EXPECT_EQ(work.nfound[1], 2);  // the father's parents went: he is a founder now
  // A single case needs no connecting relatives, so L is left alone and becomes a founder.
  EXPECT_EQ(members(work, 2), (std::vector<std::string>{"L"}));
  EXPECT_EQ(work.nfound[2], 1);
  // W is unaffected but stays as C's mother. S loses his parents and counts as a founder beside
  // her.
  EXPECT_EQ(members(work, 3), (std::vector<std::string>{"W", "S", "C"}));
  EXPECT_EQ(work.nfound[3], 2);
  expect_storage_order(work);
}

TEST(Prunep, ComparisonAndTwins) {
  ped_class::Ped_data work;
  P t = psfix::nuclear4("T");
  t.members.push_back({"C3", "F", "M", 2, {}, {}, "C2"});
  build(work, {t});
  // The other members hold 101, 102, 103 and 105, which do not count as affected without a
  // comparison, so C2 is the only case.
  psfix::set_value(work, "T", "C2", 1, 2.5);  // 2.5 counts as affected without a comparison
  std::string out;
  ASSERT_EQ(prune(work, out, 1), 0) << out;
  EXPECT_EQ(members(work, 1), (std::vector<std::string>{"C2"}));
  EXPECT_EQ(work.imztwin[1], basics::missing);  // the co-twin went
  // With "> 103.5" the values 104 and 105 of the twins make them index cases.
  build(work, {t});
  // The rebuild above restored q1 to 101 up to 105. C1 with 103 falls just below the threshold and
  // goes, and the parents stay to connect the twins.
  ASSERT_EQ(prune(work, out, 1, 16, 103.5), 0) << out;
  EXPECT_NE(out.find("NOTE:  Proband defined as trait value"), std::string::npos) << out;
  EXPECT_EQ(members(work, 1), (std::vector<std::string>{"F", "M", "C2", "C3"}));
  // With C1 gone, C2 moves from record 4 to 3 and C3 from 5 to 4, so the link has to be renumbered
  // from 4 to 3.
  EXPECT_EQ(work.imztwin[4], 3);  // both twins stay: the link is kept
}

// Three couples with children: GF x GM, A x SA and SB x B. A and B are children in the first
// family and parents in the others.
P three_generations() {
  return {"F1",
          {{"GF", "", "", 1},
           {"GM", "", "", 2},
           {"SA", "", "", 2},
           {"SB", "", "", 1},
           {"A", "GF", "GM", 1},
           {"B", "GF", "GM", 2},
           {"A1", "A", "SA", 1},
           {"B1", "SB", "B", 2},
           {"B2", "SB", "B", 1}}};
}

TEST(Nuclear, ThreeGenerations) {
  ped_class::Ped_data work;
  build(work, {three_generations(), psfix::nuclear4("N")});
  EXPECT_EQ(reshape::countships(1, work), 3);
  EXPECT_EQ(reshape::countships(2, work), 1);
  const auto before = signatures(work);
  int status = -1;
  // A missing sibship limit keeps all children.
  const std::string out = kvtest::capture([&] { status = reshape::nuclear(ua, ub, reshape::nuclear_parents, basics::missing, work); });
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(psfix::lines(out).back(), "Extracted      4 nuclear families.");
  ASSERT_EQ(work.nped, 4);
  EXPECT_EQ(psfix::pedname(work, 1), "F1_01");
  EXPECT_EQ(members(work, 1), (std::vector<std::string>{"GF", "GM", "A", "B"}));
  EXPECT_EQ(psfix::pedname(work, 2), "F1_02");
  // A is copied: he is a child in F1_01 and a founder here, without his parents. The couple is
  // stored father first.
  EXPECT_EQ(members(work, 2), (std::vector<std::string>{"A", "SA", "A1"}));
  EXPECT_EQ(psfix::pedname(work, 3), "F1_03");
  EXPECT_EQ(members(work, 3), (std::vector<std::string>{"SB", "B", "B1", "B2"}));
  // A pedigree with a single family keeps its name without a number.
  EXPECT_EQ(psfix::pedname(work, 4), "N");
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(work.nfound[psfix::uz(k)], 2);
  expect_storage_order(work);
  expect_carried(before, work);
}

// Each parent's own parents come along where they exist. GF and GM have none, so the first family
// is the same as without grandparents.
TEST(Nuclear, WithGrandparents) {
  ped_class::Ped_data work;
  build(work, {three_generations()});
  int status = -1;
  kvtest::capture([&] { status = reshape::nuclear(ua, ub, reshape::nuclear_grandparents, basics::missing, work); });
  ASSERT_EQ(status, 0);
  EXPECT_EQ(members(work, 1), (std::vector<std::string>{"GF", "GM", "A", "B"}));
  // A now has his parents in the family, so he is no founder and is stored after SA; the founders
  // are GF, GM and SA.
  EXPECT_EQ(members(work, 2), (std::vector<std::string>{"GF", "GM", "SA", "A", "A1"}));
  EXPECT_EQ(work.nfound[2], 3);
  EXPECT_EQ(members(work, 3), (std::vector<std::string>{"GF", "GM", "SB", "B", "B1", "B2"}));
  EXPECT_EQ(work.nfound[3], 3);
  expect_storage_order(work);
}

TEST(Nuclear, TruncatedSibships) {
  ped_class::Ped_data work;
  P five{"FIVE", {{"F", "", "", 1}, {"M", "", "", 2}, {"W", "", "", 2}}};
  for (int i = 1; i <= 5; ++i) five.members.push_back({"K" + std::to_string(i), "F", "M", 1});
  // Gives the pedigree a second sibship. Without it FIVE would be copied whole, as ONE is, and the
  // limit would not apply.
  five.members.push_back({"G", "K1", "W", 1});
  P whole{"ONE", {{"F", "", "", 1}, {"M", "", "", 2}}};
  for (int i = 1; i <= 5; ++i) whole.members.push_back({"K" + std::to_string(i), "F", "M", 1});
  build(work, {five, whole});
  // A second dataset is needed because the first call replaces the one it works on.
  ped_class::Ped_data copy;
  build(copy, {five, whole});
  kvtest::capture([&] { EXPECT_EQ(reshape::nuclear(ua, ub, reshape::nuclear_parents, 2, work), 0); });
  ASSERT_EQ(work.nped, 3);
  EXPECT_EQ(members(work, 1), (std::vector<std::string>{"F", "M", "K1", "K2"}));
  EXPECT_EQ(members(work, 3).size(), 7u);  // a single sibship is copied whole
  // A limit of 0 is not the same as no limit: it leaves just the parents of each sibship.
  kvtest::capture([&] { EXPECT_EQ(reshape::nuclear(ua, ub, reshape::nuclear_parents, 0, copy), 0); });
  EXPECT_EQ(members(copy, 1), (std::vector<std::string>{"F", "M"}));
  EXPECT_EQ(members(copy, 2), (std::vector<std::string>{"K1", "W"}));
}

TEST(Wricas, UnrelatedCases) {
  ped_class::Ped_data work;
  P sibs = psfix::nuclear4("S");
  sibs.members.push_back({"C3", "F", "M", 1});
  P founder{"FC", {{"FF", "", "", 1}, {"FM", "", "", 2}, {"FW", "", "", 2}, {"FC", "FF", "FM", 1}, {"FG", "FC", "FW", 1}}};
  P half{"HS", {{"HF", "", "", 1}, {"M1", "", "", 2}, {"M2", "", "", 2}, {"H1", "HF", "M1", 1}, {"H2", "HF", "M2", 2}}};
  P empty{"E", {{"EF", "", "", 1}, {"EM", "", "", 2}, {"EC", "EF", "EM", 1}}};
  ped_class::Ped_data all;
  // Two equal datasets, one for each mode, since an extraction replaces its input. The cases are 3
  // in S, 3 in FC and 2 in HS, and E has none.
  for (auto* d : {&work, &all}) {
    build(*d, {sibs, founder, half, empty});
    // Here a value of 1 already makes a case, unlike in the pruning tests, so everyone else must
    // be missing.
    for (int i = 1; i <= d->nobs; ++i) ped_class::plocus_el(*d, i, 2) = basics::missing_real;
    for (const char* id : {"C1", "C2", "C3"}) psfix::set_value(*d, "S", id, 2, 1.0);
    for (const char* id : {"FF", "FC", "FG"}) psfix::set_value(*d, "FC", id, 2, 1.0);
    for (const char* id : {"H1", "H2"}) psfix::set_value(*d, "HS", id, 2, 1.0);
  }
  const auto before = signatures(work);
  int status = -1;
  std::string out = kvtest::capture([&] { status = reshape::wricas(reshape::cases_unrelated, reshape::cases_keep_name, ua, ub, 2, work); });
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(psfix::lines(out).back(), "Extracted      3 cases.");
  ASSERT_EQ(work.nped, 3);
  EXPECT_EQ(members(work, 1), (std::vector<std::string>{"C1"}));  // the first sib only
  EXPECT_EQ(members(work, 2), (std::vector<std::string>{"FF"}));  // none of the founder's descendants
  EXPECT_EQ(members(work, 3), (std::vector<std::string>{"H1"}));  // the first half-sib only
  EXPECT_EQ(psfix::pedname(work, 2), "FC");
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(work.nfound[psfix::uz(k)], 1);
  expect_carried(before, work);

  // Taking all cases ignores kinship: 3 + 3 + 2 = 8 pedigrees of one member each, numbered afresh
  // within each source pedigree.
  out = kvtest::capture([&] { status = reshape::wricas(reshape::cases_all, reshape::cases_new_name, ua, ub, 2, all); });
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(psfix::lines(out).back(), "Extracted      8 cases.");
  EXPECT_EQ(all.nped, 8);
  EXPECT_EQ(psfix::pedname(all, 1), "S_01");
  EXPECT_EQ(psfix::pedname(all, 3), "S_03");
  EXPECT_EQ(psfix::pedname(all, 4), "FC_01");

  // Column 9 is not one of the two declared trait columns, so the command stops with a message
  // before it extracts anything.
  out = kvtest::capture([&] { status = reshape::wricas(reshape::cases_all, reshape::cases_keep_name, ua, ub, 9, all); });
  EXPECT_EQ(out, "ERROR: Need to specify caseness trait.\n");
  EXPECT_EQ(status, restructure::unchanged);
}

TEST(Uniqid, NumbersByPedigreeAndSequentially) {
  P big{"BIG", {}};
  for (int i = 1; i <= 150; ++i) big.members.push_back({"I" + std::to_string(i), "", "", 1});
  P off{"OFF", {{"X", "", "", 1}}, 0};
  ped_class::Ped_data work;
  // Calls the fixture directly, as only names, IDs and links matter here and no loci are needed.
  psfix::build(work, {psfix::nuclear4("A"), off, big, psfix::nuclear4("C")});
  ped_class::Ped_data seq;
  psfix::build(seq, {psfix::nuclear4("A"), off, big, psfix::nuclear4("C")});
  std::string out = kvtest::capture([&] { reshape::uniqid(reshape::uniq_by_pedigree, work, 1); });
  EXPECT_EQ(psfix::lines(out).back(), "Renamed     3 pedigrees.");
  EXPECT_TRUE(has_line(out, "Original_ID   New_ID"));
  EXPECT_TRUE(has_line(out, "A F          1      1001")) << out;
  EXPECT_EQ(psfix::pedname(work, 1), "1");
  EXPECT_EQ(members(work, 1), (std::vector<std::string>{"1001", "1002", "1003", "1004"}));
  EXPECT_EQ(psfix::pedname(work, 2), "OFF");  // inactive: not renumbered
  EXPECT_EQ(members(work, 2), (std::vector<std::string>{"X"}));
  // The new ID is 1000 times the pedigree's number plus the position in it. The inactive pedigree
  // uses up no number, so BIG is number 2 and its 150th member becomes 2150.
  EXPECT_EQ(members(work, 3).back(), "2150");
  EXPECT_EQ(members(work, 4).front(), "3001");
  EXPECT_EQ(work.fa[3], 1);  // links are positions and stay
  kvtest::capture([&] { reshape::uniqid(reshape::uniq_sequential, seq, 0); });
  EXPECT_EQ(members(seq, 1).front(), "1");
  // Sequential numbers run on across pedigrees and skip the inactive one: A has 1 to 4, BIG 5 to
  // 154 and C 155 to 158.
  EXPECT_EQ(members(seq, 3).front(), "5");
  EXPECT_EQ(members(seq, 4).back(), "158");

  P huge{"H", {}};
  // With a factor of 1000 the last of these members would get 2500, inside the range of a second
  // pedigree. The factor therefore grows to 10000 and the first ID is 10001.
  for (int i = 1; i <= 1500; ++i) huge.members.push_back({"I" + std::to_string(i), "", "", 1});
  psfix::build(work, {huge});
  kvtest::capture([&] { reshape::uniqid(reshape::uniq_by_pedigree, work, 0); });
  EXPECT_EQ(members(work, 1).front(), "10001");
}

}  // namespace
