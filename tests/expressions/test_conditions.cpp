// Counting by condition with its sibling groups, deleting by condition,
// and the selections with their activity levels, on small fixtures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/pedbuilder.hpp"
#include "common/kvtest.hpp"
#include "dataset/lochash_class.hpp"
#include "dataset/locus_data.hpp"
#include "expressions/conditions.hpp"
#include "expressions/selection.hpp"
#include "foundations/fileio.hpp"
#include "foundations/text.hpp"
#include "foundations/basics.hpp"

namespace {

using checks_fixture::Member;
using checks_fixture::Pedigree;
using kvtest::capture;
constexpr std::int32_t X = basics::missing;

// Loci: t quantitative (value column 1), m a marker (allele columns 1-2),
// h a haploid marker (columns 3-4).
void declare_loci() {
  namespace ld = locus_data;
  // The locus tables are global, so whatever an earlier test left is released before the tables
  // are set up again and the count goes back to zero.
  ld::cleanup_loci();
  ld::setup_loci(40);
  ld::nloci = 0;
  ld::setup_auto();
  // Each entry gives a name, a type code and a first column. Both t and m start at column 1
  // without clashing, because values and alleles are kept in separate stores; h starts at 3
  // because m takes allele columns 1 and 2.
  const struct {
    const char* name;
    std::int32_t type, pos;
  } loci[] = {{"t", 9, 1}, {"m", 1, 1}, {"h", 4, 3}};
  for (const auto& l : loci) {
    // The count is raised before it is used as an index, so the loci land in slots 1 to 3 and slot
    // 0 stays free.
    ++ld::nloci;
    ld::loc[static_cast<std::size_t>(ld::nloci)] = text::pad(l.name, 20);
    ld::loctyp[static_cast<std::size_t>(ld::nloci)] = l.type;
    ld::locpos[static_cast<std::size_t>(ld::nloci)] = l.pos;
  }
  // The hash is built from the finished names and count, so it has to come after the loop; a locus
  // added later would not be in it.
  lochash_class::make_lochash(ld::nloci, ld::loc, ld::lochash);
}

// A classified condition, ready to be handed to the counting and selecting calls. Words are
// numbered from 1, with an empty string as filler in slot 0, and the parallel arrays of 40 entries
// therefore have room for at most 39 words.
struct Words {
  std::vector<std::string> words{""};
  evaluator::Word_kinds wtyp = evaluator::Word_kinds(40, 0);
  evaluator::Word_tags wtag = evaluator::Word_tags(40, 0);
  evaluator::Word_values expr = evaluator::Word_values(40, {0.0, 0.0});
  conditions::Condition cond;
  explicit Words(const std::vector<std::string>& w) {
    words.insert(words.end(), w.begin(), w.end());
    // Classification runs in the constructor, where an ASSERT macro cannot be used since it
    // returns from the function. A refused condition is reported as a failure, but the test goes
    // on with the object.
    EXPECT_TRUE(conditions::classify_condition(1, static_cast<int>(w.size()), words, wtyp, wtag, expr, cond));
  }
};

// Conditions look loci up in global tables, so each test gets a fresh declaration of t, m and h
// and leaves none behind for the next one.
class Conditions : public testing::Test {
 protected:
  void SetUp() override { declare_loci(); }
  void TearDown() override {
    locus_data::cleanup_loci();
    locus_data::nloci = 0;
  }
};

TEST_F(Conditions, SiblingGroupsSplitInStoredOrderCountTwice) {
  // Children 5, 6 and 8, 9 of 1 x 2 are separated by 7, a child of 3 x 4.
  auto w = checks_fixture::dataset(
      {Pedigree("P", {Member("1", "0", "0", 1), Member("2", "0", "0", 2), Member("3", "0", "0", 1),
                      Member("4", "0", "0", 2), Member("5", "1", "2", 1), Member("6", "1", "2", 2),
                      Member("7", "3", "4", 1), Member("8", "1", "2", 2), Member("9", "1", "2", 1)})},
      2);
  // The constant 1 is true for everyone, so all nine persons match and only the grouping of
  // siblings is being tested.
  Words c({"1"});
  const std::string out =
      capture([&] { docount(1, c.cond, c.words, w, c.wtyp, c.wtag, c.expr, {}, 0); });
  // The columns after the pedigree are matches, persons, ASPs, Trios and 4+. The pairs 5, 6 and 8,
  // 9 count as two separate pairs because 7 stands between them; grouping purely by parents would
  // instead give one set of four in the last column.
  EXPECT_NE(out.find("P                         9       9      2      0      0\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("Number of matched persons   = 9 out of 9 (100.0%)\n"), std::string::npos);
}

TEST_F(Conditions, QuietCountKeepsTheTableFrameOnly) {
  auto w = checks_fixture::dataset({Pedigree("P", {Member("1", "0", "0", 1)})}, 2);
  Words c({"sex", "eq", "1"});
  // The final argument -1 drops the line for pedigree P and the closing summary that a level of 0
  // prints. The whole text is compared, so an extra line would fail the test.
  EXPECT_EQ(capture([&] { docount(1, c.cond, c.words, w, c.wtyp, c.wtag, c.expr, {}, -1); }),
            "Pedigree             Con=T    Num   ASPs   Trios    4+\n"
            "-------------------- ------ ------- ------ ------ ------\n"
            "Total                     1       1      0      0      0\n");
  // The count also leaves its verdict in the data: 0 in untyped marks a person who matched, 1 one
  // who did not. This happens even when the output is reduced.
  EXPECT_EQ(w.untyped[1], 0);
}

TEST_F(Conditions, AValueInEitherColumnMatches) {
  // At m, 1/2 minus 1 is 0 and 1: a match; 1/1 minus 1 is 0 and 0: none.
  auto w = checks_fixture::dataset(
      {Pedigree("P", {Member("1", "0", "0", 1, {{1, 2}}), Member("2", "0", "0", 2, {{1, 1}}),
                      Member("3", "0", "0", 2, {{-1, -2}})})},
      2);
  // There is no comparison here, so the outcome of the subtraction is itself the truth value, and
  // a 1 in one of the two columns is enough.
  Words c({"m", "-", "1"});
  (void)capture([&] { docount(1, c.cond, c.words, w, c.wtyp, c.wtag, c.expr, {}, 0); });
  EXPECT_EQ(w.untyped[1], 0);
  EXPECT_EQ(w.untyped[2], 1);
  EXPECT_EQ(w.untyped[3], 1);  // a filled-in genotype reads as missing
}

TEST_F(Conditions, DeletingLeavesHaploidMarkersAndUnobservedGenotypesAlone) {
  auto w = checks_fixture::dataset(
      {Pedigree("P", {Member("1", "0", "0", 1, {{1, 2}, {3, 3}}),
                      Member("2", "0", "0", 2, {{1, 1}, {2, 2}})})},
      2);
  // The members are built with genotypes only, so the values of t are written in afterwards, one
  // for the person who will match and one for the person who must stay untouched.
  ped_class::plocus_el(w, 1, 1) = 4.5;
  ped_class::plocus_el(w, 2, 1) = 5.5;
  Words c({"sex", "eq", "1"});
  // Slot 0 is filler, as in the word lists; the 3 passed to seldel is the number of entries from
  // slot 1 onwards.
  const std::vector<std::int32_t> list{0, 17, 18, 19};
  const std::string out =
      capture([&] { conditions::seldel(3, list, c.cond, c.words, w, c.wtyp, c.wtag, c.expr, 0); });
  EXPECT_NE(out.find("Zeroing 3 variables in each record where \"sex eq 1\":\n"), std::string::npos);
  EXPECT_NE(out.find("Number of deleted records   =    1 out of     2 ( 50.0%)"), std::string::npos);
  // The two stores are emptied differently. The value of t is overwritten with the missing code,
  // while the genotype 1/2 only has its signs turned to -1/-2, so its alleles can still be read
  // but it counts as unobserved.
  EXPECT_EQ(ped_class::plocus_el(w, 1, 1), X);
  EXPECT_EQ(ped_class::plocus_el(w, 2, 1), 5.5);
  EXPECT_EQ(checks_fixture::geno(w, 1, 1), (checks_fixture::Genotype{-1, -2}));
  // The haploid genotype belongs to the matching person, yet it is kept as 3/3.
  EXPECT_EQ(checks_fixture::geno(w, 1, 2), (checks_fixture::Genotype{3, 3}));
  (void)capture([&] { conditions::seldel(3, list, c.cond, c.words, w, c.wtyp, c.wtag, c.expr, 0); });
  // Deleting a second time must change nothing. If the signs were simply flipped on each run,
  // -1/-2 would turn back into an observed 1/2.
  EXPECT_EQ(checks_fixture::geno(w, 1, 1), (checks_fixture::Genotype{-1, -2}));
}

// Three pedigrees P1 (2 members), P2 (3), P3 (4).
ped_class::Ped_data three() {
  auto members = [](int n, int from) {
    std::vector<Member> m;
    // Ids run on across the pedigrees: 1-2, 3-5 and 6-9. Sex starts at 1 in each pedigree and
    // alternates, which gives one, one and two persons of sex 2, and one, two and two of sex 1.
    // The expected selections below depend on these counts.
    for (int k = 0; k < n; ++k) m.emplace_back(std::to_string(from + k), "0", "0", k % 2 ? 2 : 1);
    return m;
  };
  return checks_fixture::dataset(
      {Pedigree("P1", members(2, 1)), Pedigree("P2", members(3, 3)), Pedigree("P3", members(4, 6))}, 2);
}

// A file of the given lines, open for reading.
fileio::Ioport file_port(const std::string& name, const std::string& content) {
  kvtest::write_file(name, content);
  fileio::Ioport port;
  int ios = 0;
  fileio::open_port(name, port, "r", ios);
  EXPECT_EQ(ios, 0);
  // The port is handed over still open, so the caller has to close it, as both users below do with
  // close_port.
  return port;
}

// Slot 0 of actset is filler and is left out, so an expected list starts with the first pedigree.
std::vector<std::int32_t> levels(const ped_class::Ped_data& w) {
  return {w.actset.begin() + 1, w.actset.end()};
}

// A positive level means active and a negative one inactive. A selection raises the pedigrees it
// keeps and turns the sign of those it drops, so two selections in a row lead from 1, 1, 1 over 2,
// 2, -1 to 3, -2, -1, the state set up here. Undoing one step turns -2 back to 2, and undoing two
// also turns -1 back to 1. A depth of 5 exceeds the history and acts like 1, while 0 resets every
// level to 1.
TEST_F(Conditions, UndoingSelectionsByDepth) {
  struct Case {
    std::int32_t n;
    std::vector<std::int32_t> after;
    std::int32_t nact;
  };
  for (const Case& c : {Case{1, {3, 2, -1}, 2}, Case{2, {3, 2, 1}, 3}, Case{5, {3, 2, -1}, 2},
                        Case{0, {1, 1, 1}, 3}}) {
    auto w = three();
    w.actset = {0, 3, -2, -1};
    (void)capture([&] { selection::unsel(w, c.n, 0); });
    EXPECT_EQ(levels(w), c.after) << c.n;
    EXPECT_EQ(ped_class::active_pedigrees(w), c.nact) << c.n;
  }
  auto w = three();
  // No pedigree is inactive here, so there is nothing to bring back: the levels stay at 2 instead
  // of falling to 1, and the report is still printed.
  w.actset = {0, 2, 2, 2};
  EXPECT_EQ(capture([&] { selection::unsel(w, 1, 0); }), "\nNumber of active pedigrees=     3 (9 individuals)\n\n");
  EXPECT_EQ(levels(w), (std::vector<std::int32_t>{2, 2, 2}));
}

// The number n is compared with the matching members of each pedigree. In mode 4, n = 2 keeps only
// P3 and n = -3 keeps all three. In mode 5, n = 1 keeps P1 and P2 but drops P3, which has two
// matches, and n = 0 drops them all because no pedigree is without a match.
TEST_F(Conditions, SelectionByCountOfMembers) {
  struct Case {
    int mode;
    std::int32_t n;
    std::vector<std::int32_t> after;
  };
  // Females: P1 one, P2 one, P3 two.
  for (const Case& c : {Case{3, 1, {2, 2, 2}}, Case{4, 2, {-1, -1, 2}}, Case{5, 1, {2, 2, -1}},
                        Case{5, 0, {-1, -1, -1}}, Case{4, -3, {2, 2, 2}}}) {
    auto w = three();
    Words s({"sex", "eq", "2"});
    std::int32_t individuals = 0;
    (void)capture(
        [&] { doselect(c.mode, c.n, s.cond, s.words, w, s.wtyp, s.wtag, s.expr, individuals, 0); });
    EXPECT_EQ(levels(w), c.after) << c.mode << " " << c.n;
  }
  auto w = three();
  w.actset[3] = -1;  // inactive pedigrees keep their level and are not counted
  Words s({"sex", "eq", "1"});
  std::int32_t individuals = 0;
  const std::string out = capture(
      [&] { doselect(3, 1, s.cond, s.words, w, s.wtyp, s.wtag, s.expr, individuals, 0); });
  EXPECT_EQ(levels(w), (std::vector<std::int32_t>{2, 2, -1}));
  // All members of the selected pedigrees are counted, 2 + 3 = 5, and not just the matching ones,
  // which would be 1 + 2 = 3.
  EXPECT_EQ(individuals, 5);
  EXPECT_EQ(ped_class::active_pedigrees(w), 2);
  EXPECT_EQ(w.maxact, 3);
  EXPECT_NE(out.find("Number of pedigrees selected=    2 (      5 individuals)"), std::string::npos);
}

// Modes 1 and 2 match pedigree names, keeping or dropping the hits; modes 3 and 4 do the same
// through the ids of members. Person 3 is in P2, so mode 3 keeps P2; in mode 4, [12] drops P1 and
// 7 drops P3. A pattern has to cover the whole name: P alone finds nothing, while P. and P* find
// all three.
TEST_F(Conditions, PatternSelection) {
  struct Case {
    int mode;
    std::vector<std::string> patterns;
    std::vector<std::int32_t> after;
  };
  for (const Case& c : {Case{1, {"P*"}, {2, 2, 2}}, Case{1, {"P"}, {-1, -1, -1}},
                        Case{2, {"P1"}, {-1, 2, 2}}, Case{3, {"3"}, {-1, 2, -1}},
                        Case{4, {"[12]", "7"}, {-1, 2, -1}}, Case{1, {"P."}, {2, 2, 2}}}) {
    auto w = three();
    std::vector<std::string> words{""};
    words.insert(words.end(), c.patterns.begin(), c.patterns.end());
    (void)capture([&] { selection::selped(c.mode, 1, static_cast<int>(c.patterns.size()), words, w, 0); });
    EXPECT_EQ(levels(w), c.after) << c.mode << " " << c.patterns[0];
  }
}

TEST_F(Conditions, FileSelectionTakesTheFirstActivePedigreeOfAPattern) {
  auto port = file_port("names.txt", "# names\nP*\nP3 extra\n");
  auto w = three();
  int ios = 0;
  idhash_class::Hash_table table;
  (void)capture([&] { selection::selped_fil(1, port, table, w, 0); });
  fileio::close_port(port, ios);
  // P* fits all three names but takes only P1. The line with a second word does not bring in P3,
  // and the line starting with # selects nothing.
  EXPECT_EQ(levels(w), (std::vector<std::int32_t>{2, -1, -1}));
}

TEST_F(Conditions, IdFilesSkipTheirHeaderAndCountDuplicates) {
  auto port = file_port("ids.txt", "ped id\nP2 3\nP2 3\nP1 9\n! comment\nP3 6\n");
  auto w = three();
  int ios = 0;
  idhash_class::Hash_table table;
  std::string line(200, ' ');
  const std::string out = capture([&] { selection::findids(port, line, 0, 0, table, w, 1); });
  fileio::close_port(port, ios);
  // Four records are read, as neither the header nor the comment line counts. Without the repeated
  // P2 3, three remain, of which two match: 2 / 3 = 0.6667, and 2 of the 9 persons give 0.2222.
  // Person 9 exists, but in P3, so P1 9 fails: both ids have to fit together.
  EXPECT_EQ(out,
            "\nMatching on pedigree and individual ID\n"
            "NOTE:  Failed to match ID in \"P1 9\".\n"
            "Read in 4 records.\n\n"
            "Number of ID matches    = 2 (0.6667)\n"
            "This excludes 1 duplicates in the ID file.\n"
            "Prop of current dataset = 0.2222\n");
  EXPECT_EQ(w.untyped[3], 0);
  EXPECT_EQ(w.untyped[6], 0);
  EXPECT_EQ(w.untyped[1], 1);
}

}  // namespace

namespace {

// Whether words (split as the command line splits them) classify and pass
// the trial run of a condition; what classification prints is returned.
bool classifies(const std::vector<std::string>& w, std::string& printed) {
  std::vector<std::string> words{""};
  for (const auto& x : w) words.push_back(text::pad(x, 40));
  // Slot 0 and one spare slot after the last word are added to the number of words.
  const std::size_t room = w.size() + 2;
  evaluator::Word_kinds wtyp(room, 0);
  evaluator::Word_tags wtag(room, 0);
  evaluator::Word_values expr(room, {0.0, 0.0});
  conditions::Condition cond;
  bool ok = false;
  printed = capture([&] {
    ok = conditions::classify_condition(1, static_cast<int>(w.size()), words, wtyp, wtag, expr, cond);
  });
  return ok;
}

}  // namespace

TEST_F(Conditions, AConditionThatCannotReduceIsRefusedAtClassification) {
  struct Case {
    std::vector<std::string> words;
    bool ok;
  };
  // The refused lines have an unclosed or unopened bracket, an operand missing on either side, or
  // no operator between two values. In the last one both halves are valid, but the colon makes two
  // results where a condition must reduce to one.
  const Case cases[] = {
      {{"t", ">", "1"}, true},
      {{"(", "t", ">", "1", ")", "and", "m", "=", "1", "/", "2"}, true},
      {{"sex", "=", "1"}, true},
      {{"not", "t", "<", "0"}, true},
      {{"(", "t", ">", "1"}, false},
      {{"t", ">", "1", ")"}, false},
      {{"t", ">"}, false},
      {{"t", "1"}, false},
      {{"and", "t"}, false},
      {{"t", ">", "1", ":", "t", "<", "2"}, false},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const auto& x : c.words) joined += x + " ";
    SCOPED_TRACE(joined);
    std::string printed;
    EXPECT_EQ(classifies(c.words, printed), c.ok);
    EXPECT_EQ(printed, "");  // the callers give the message
  }
}
