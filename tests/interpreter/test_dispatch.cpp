// The dispatch chain: three-letter keys, grouped forms, stages, handlers
// that decline, the gate for commands that need data, the expression path
// that takes every line no command takes, and the SNP records held until
// a command reads the store's columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/pedigree_data.hpp"
#include "dataset/pending_snps.hpp"
#include "foundations/scanner.hpp"
#include "foundations/text.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "scripting/iobuff.hpp"

namespace {

// Each handler adds its letter, so the string shows which handlers ran and in what order. It is
// global because handlers are plain functions without arguments.
std::string called;

int run_a() { called += "a"; return dispatch::ended; }
int run_b() { called += "b"; return dispatch::ended; }
// `passed` sends the line on to the next matching entry, whereas `ended` and `next` stop the chain
// and are handed back to the caller.
int declines() { called += "d"; return dispatch::passed; }
int goes_on() { called += "n"; return dispatch::next; }
bool always() { return true; }
// Tests of this kind read the global key, so the key must be set before the line is dispatched.
bool is_zzz() { return interpreter::key1 == "zzz"; }

const std::string no_data_note =
    "NOTE:  data set has not yet been read in.\n"
    "       Most procedures require a preceding \"run\" statement.\n\n";

// Starts each test with an empty chain, to which the test adds its own small handlers, so the
// order and choice of entries can be seen without the real commands.
class Dispatch : public testing::Test {
 protected:
  void SetUp() override {
    using namespace interpreter;
    words.assign(static_cast<std::size_t>(maxwords) + 1, std::string(word_length, ' '));
    wtyp.assign(words.size(), 0);
    wtag.assign(words.size(), 0);
    expr.assign(words.size(), {0.0, 0.0});
    if (!locus_data::allocated()) locus_data::setup_loci(1000);
    // The table is emptied before the automatic loci are put back, so names declared by other
    // tests cannot turn a word into a known locus.
    locus_data::nloci = 0;
    locus_data::setup_auto();
    narg = 0;
    // The line number that the expected problem reports quote.
    nlin = 7;
    red = 0;
    called.clear();
    dispatch::clear_commands();
  }
  void TearDown() override { dispatch::clear_commands(); }

  // Carries out one command line as the loop hands it over; returns what it
  // printed.
  std::string run(const std::string& line, int* outcome = nullptr) {
    using namespace interpreter;
    // Blanked first, as the buffer is global and would keep the tail of a longer earlier line.
    iobuff::lin.assign(iobuff::line_length, ' ');
    text::assign(iobuff::lin, line);
    scanner::args(iobuff::lin, narg, words);
    key1 = text::pad(words[1], 3);
    key2 = text::pad(words[2], 3);
    int o = -1;
    const std::string out = kvtest::capture([&] { o = dispatch::run_command(); });
    if (outcome != nullptr) *outcome = o;
    return out;
  }
};

TEST_F(Dispatch, ACommandThatNeedsDataIsPassedOverUntilDataAreRead) {
  // The third argument marks a command that needs data.
  dispatch::add("tdt", run_a, true);
  // The entry is skipped, not refused with a message of its own, so the expression path reports
  // the word and adds the note about missing data.
  EXPECT_EQ(run("tdt trait1"),
            "ERROR: token \"tdt\" not recognised.\n"
            "ERROR: problematic input at line 7:\n"
            "       tdt trait1\n\n" +
                no_data_note);
  EXPECT_EQ(called, "");
  interpreter::red = 1;
  EXPECT_EQ(run("tdt trait1"), "");
  EXPECT_EQ(called, "a");
}

TEST_F(Dispatch, WordsMatchOnTheirFirstThreeLettersCaseSensitively) {
  dispatch::add("des", run_a);
  struct Case { const char* line; const char* calls; };
  // "de" is filled to "de " and so does not match "des"; the forms with capitals differ in their
  // letters.
  const Case cases[] = {{"describe x", "a"}, {"des", "a"}, {"desc y z", "a"}, {"de x", ""},
                        {"Des x", ""}, {"DESCRIBE", ""}};
  for (const Case& c : cases) {
    called.clear();
    run(c.line);
    EXPECT_EQ(called, c.calls) << c.line;
  }
}

TEST_F(Dispatch, GroupedCommandsChooseTheirFormByTheSecondWord) {
  dispatch::add_form("set", "ite", run_a);
  dispatch::add_form("set", "min", run_b);
  // The forms run in the order typed, not the order added, hence "ba".
  run("set minimum 5");
  run("set iterations 100");
  EXPECT_EQ(called, "ba");
  called.clear();
  // The first word alone does not select a grouped command; without a matching form the line goes
  // unrecognised.
  const std::string out = run("set xyz 1");
  EXPECT_EQ(called, "");
  EXPECT_EQ(out.rfind("ERROR: token \"set\" not recognised.\n", 0), 0u) << out;
}

TEST_F(Dispatch, StagesOrderTheChainWhateverTheOrderOfAddition) {
  // This entry is added first but in a later stage, so the ordinary entry added after it still
  // runs before it and ends the line.
  dispatch::add("abc", run_b, false, dispatch::scheme);
  dispatch::add("abc", run_a);
  run("abc");
  EXPECT_EQ(called, "a");
}

TEST_F(Dispatch, ADecliningHandlerPassesTheLineOnDownTheChain) {
  dispatch::add("abc", declines);
  dispatch::add("abc", goes_on, false, dispatch::history);
  int outcome = -1;
  run("abc 1", &outcome);
  EXPECT_EQ(called, "dn");
  // The outcome comes from the handler that settled the line, not from the one that declined.
  EXPECT_EQ(outcome, dispatch::next);
}

TEST_F(Dispatch, TheEndWordsAreNotTriedForABlankFirstWord) {
  // The test accepts any line, so only the rule for blank first words can keep the handler from
  // running.
  dispatch::add_test(always, run_a, false, dispatch::ending);
  // An empty quoted word gives a blank first word although the line has a second one.
  run("\"\" x");
  EXPECT_EQ(called, "");
  run("bye");
  EXPECT_EQ(called, "a");
}

TEST_F(Dispatch, LetTakesTheExpressionPathWithoutItsWord) {
  // The report names "foo", the first word after `let`, yet quotes the line as it was typed.
  const std::string out = run("let foo = 2");
  EXPECT_EQ(out,
            "ERROR: token \"foo\" not recognised.\n"
            "ERROR: problematic input at line 7:\n"
            "       let foo = 2\n\n" +
                no_data_note);
}

TEST_F(Dispatch, WithDataReadTheProblemIsReportedWithoutTheNote) {
  interpreter::red = 1;
  const std::string out = run("nosuchword");
  EXPECT_EQ(out,
            "ERROR: token \"nosuchword\" not recognised.\n"
            "ERROR: problematic input at line 7:\n"
            "       nosuchword\n\n");
}

TEST_F(Dispatch, TheProblemLineShowsTheFirst72Characters) {
  // The line is 83 characters long, so the report keeps "zz " and 69 of the 80 letters.
  const std::string line = "zz " + std::string(80, 'q');
  const std::string out = run(line);
  // The line ends right after the kept part make sure that no 73rd character follows.
  EXPECT_NE(out.find("\n       " + line.substr(0, 72) + "\n\n"), std::string::npos) << out;
}

// SNPs of a fileset held as .bed records: a handler whose entry has no
// records test, or one that says no for the line, finds every column
// written; the others leave the records as read.  A handler that passes
// the line on does not spare the next one, and the expression path finds
// the columns written.
TEST_F(Dispatch, TheStoreIsWrittenBeforeEveryHandlerThatReadsIt) {
  // The handlers work on the global dataset, so its contents are set aside here and swapped back
  // at the end.
  ped_class::Ped_data& work = pedigree_data::work;
  ped_class::Ped_data kept;
  std::swap(kept, work);
  const auto hold = [&] {
    pedbuilder::snp_members(work, {3}, 2);
    pedbuilder::keep_records(work, 2, [](int k, int j) { return (k + j) % 4; },
                             [](int) { return std::pair{std::array{10065, pedbuilder::X, 10065, 10071}, std::array{10065, pedbuilder::X, 10071, 10071}}; });
  };
  // Member 1 of SNP 1 has code 2: A/G.
  const auto written = [&] {
    // Reading the genotype shows that the columns were filled and not only the records dropped:
    // member 1 of SNP 1 has code (1 + 1) % 4 = 2, stored as 10065 for A and 10071 for G.
    std::int32_t a1 = 0, a2 = 0;
    ped_class::get_geno(1, -1, 0, work, a1, a2);
    return work.pending.count == 0 && a1 == 10065 && a2 == 10071;
  };
  dispatch::add("lea", run_a);
  dispatch::add("rea", run_b);
  dispatch::add("fir", declines);
  dispatch::add("fir", run_b);
  dispatch::add("con", run_a);
  dispatch::add_form("set", "chi", run_a);
  dispatch::add_form("set", "tim", run_b);
  dispatch::add_test(is_zzz, run_a);
  dispatch::leave_records("lea", "", dispatch::always);
  dispatch::leave_records("fir", "", dispatch::always);
  // The records may stay only when the command stands alone: `con` has one word, while `con x` has
  // two and finds the columns written.
  dispatch::leave_records("con", "", [] { return interpreter::narg == 1; });
  dispatch::leave_records("set", "chi", dispatch::always);
  // An entry added by a test function has no key, so it is named by that same function.
  dispatch::leave_records(is_zzz, dispatch::always);
  struct Case {
    const char* line;
    bool leaves;
  };
  const Case cases[] = {{"lea x", true},  {"rea x", false},   {"fir x", false},    {"con", true},
                        {"con x", false}, {"set chi", true}, {"set tim 1", false}, {"zzz", true},
                        {"nosuch", false}};
  for (const Case& c : cases) {
    // The records are built anew for each case, since the case before may have written them to the
    // columns.
    hold();
    ASSERT_EQ(work.pending.count, 2);
    (void)run(c.line);
    if (c.leaves) {
      // Records left alone means both that two SNPs are still pending and that the genotype store
      // holds nothing but zeros.
      EXPECT_EQ(work.pending.count, 2) << c.line;
      EXPECT_TRUE(std::all_of(work.slocus.b.begin(), work.slocus.b.end(), [](std::int8_t b) { return b == 0; }))
          << c.line;
    } else {
      EXPECT_TRUE(written()) << c.line;
    }
    ped_class::cleanup_peds(work);
  }
  std::swap(kept, work);
}

}  // namespace
