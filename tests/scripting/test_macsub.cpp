/*
 * Tests how a macro function call becomes commands. macros::macsub puts arguments and a process id
 * into the body, macros::queue_expansion puts text in front of the pending commands, and
 * macros::macfun recognises a call and leaves its expansion in the queue. Bodies and queues are
 * blank-filled buffers of iobuff::line_length characters, so each of the three is also tested for
 * running out of room. Process ids come from the name generator in rngs, whose seeds are fixed
 * where the value matters.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <vector>

#include "foundations/rndseed.hpp"
#include "foundations/rngs.hpp"
#include "foundations/text.hpp"
#include "scripting/command_split.hpp"
#include "scripting/macros.hpp"
#include "scripting_fixture.hpp"

using kvtest::buf;
using kvtest::trimmed;

namespace {

// The calling command's word list: words[1] the function name, then the
// arguments (slot 0 unused, 40-character words).
std::vector<std::string> call(std::initializer_list<const char*> w) {
  std::vector<std::string> words(1, std::string(40, ' '));
  for (const char* s : w) words.push_back(text::pad(s, 40));
  return words;
}

// Shared by the table and the single tests. Each call of sub overwrites it, so check it before the
// next call.
std::string printed;

std::string sub(std::string_view body, const std::vector<std::string>& words, int plevel = 0) {
  std::string b = buf(body);
  kvtest::start_capture();
  // The count leaves out the unused slot 0 but includes the function name: call({"f", "a"}) passes
  // 2.
  macros::macsub(static_cast<int>(words.size()) - 1, words, b, plevel);
  printed = kvtest::end_capture();
  // The body must keep its full length whatever the arguments add or take away. The trimming below
  // would hide a change.
  EXPECT_EQ(b.size(), iobuff::line_length);
  return trimmed(b);
}

struct SubCase {
  const char* body;
  const char* result;
};

class SubTable : public testing::TestWithParam<SubCase> {};

TEST_P(SubTable, ReplacesParameters) {
  EXPECT_EQ(sub(GetParam().body, call({"f", "a", "b", "c"})), GetParam().result);
  EXPECT_EQ(printed, "");
}

// %0, %+0 and %+1 all insert the whole argument list, and %+2 starts at the second argument. After
// "[" the list brings a blank of its own, but after a blank none is doubled. "%+" without a number
// is not a parameter and stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, SubTable,
    testing::Values(SubCase{"tdt %1;hwe %2;", "tdt a;hwe b;"},
                    SubCase{"ech %1x;", "ech ax;"},
                    SubCase{"ech %0;", "ech a b c;"},
                    SubCase{"ech %+1;", "ech a b c;"},
                    SubCase{"ech %+0;", "ech a b c;"},
                    SubCase{"ech %+2;", "ech b c;"},
                    SubCase{"ech [%0];", "ech [ a b c];"},
                    SubCase{"ech %0 %1;", "ech a b c a;"},
                    // other percent signs wait for macro-variable substitution
                    SubCase{"ech %name %(v) %+ %;", "ech %name %(v) %+ %;"},
                    // a backslash protects the parameter
                    SubCase{"ech \\%1 %1;", "ech \\%1 a;"}));

// The digits are read as far as they go. Taking %12 as %1 followed by a 2 would give "ech 12 1;"
// here, since the first argument is "1".
TEST(Macsub, TwelveIsOneArgumentNumber) {
  EXPECT_EQ(sub("ech %12 %1;", call({"f", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11",
                                     "twelve"})),
            "ech twelve 1;");
}

TEST(Macsub, MissingArguments) {
  // An empty argument list is no fault: %0 vanishes without a note, together with the blank before
  // it. A numbered parameter without a value leaves that blank and prints a note.
  EXPECT_EQ(sub("des %0;", call({"f"})), "des;");
  EXPECT_EQ(printed, "");
  EXPECT_EQ(sub("des %1;", call({"f"})), "des ;");
  EXPECT_EQ(printed, "NOTE:   No value for %1 supplied.\n");
  EXPECT_EQ(sub("des %+2;", call({"f", "a"})), "des ;");
  EXPECT_EQ(printed, "NOTE:   No value for %+2 supplied.\n");
  // Level -1 suppresses the note, but the substitution is the same.
  EXPECT_EQ(sub("des %1;", call({"f"}), -1), "des ;");
  EXPECT_EQ(printed, "");
}

TEST(Macsub, AnArgumentIsInsertedOnce) {
  // An argument that itself ends in a parameter is not expanded again.
  EXPECT_EQ(sub("ech %1;ech %1 again;", call({"f", "x%1"})), "ech x%1;ech x%1 again;");
  // %2 is replaced by the second argument, the text "%1", which must stay even though a first
  // argument exists.
  EXPECT_EQ(sub("ech %2;", call({"f", "%2", "%1"})), "ech %1;");
}

TEST(Macsub, ProcessIdIsFiveLettersSharedWithinACall) {
  rngs::set_name_seeds(11, 22, 33);
  rngs::set_rng_seeds(4, 5, 6);
  const std::string once = sub("a%%;b%%;", call({"f"}));
  // Two copies of a letter, five characters of id and a semicolon: 2 * 7 = 14.
  ASSERT_EQ(once.size(), 14u);
  const std::string id = once.substr(1, 5);
  for (char c : id) EXPECT_TRUE(std::islower(static_cast<unsigned char>(c)));
  EXPECT_EQ(once, "a" + id + ";b" + id + ";");
  const std::string again = sub("%%", call({"f"}));
  EXPECT_NE(again, id);
  // Each call draws five numbers from the name generator, none from the
  // analyses' one.
  std::int32_t s1, s2, s3;
  rngs::get_rng_seeds(s1, s2, s3);
  EXPECT_EQ((std::vector<std::int32_t>{s1, s2, s3}), (std::vector<std::int32_t>{4, 5, 6}));
  // Replaying the name generator from the same seeds has to give the first id again, which shows
  // that macsub draws from it and takes nothing beforehand.
  rngs::set_name_seeds(11, 22, 33);
  std::string five(5, ' ');
  rngs::uniqnam(5, five);
  EXPECT_EQ(five, id);
}

TEST(Macsub, VerboseListsTheProcessIdAndTheWords) {
  rngs::set_rng_seeds(1, 2, 3);
  const std::string r = sub("ech %%;", call({"f", "a", "b"}), 2);
  const std::string id = r.substr(4, 5);
  // The listing counts from the function name, so arg002 is the value of %1.
  EXPECT_EQ(printed, "Macro procid=" + id +
                         "\narg001=\"f\"\narg002=\"a\"\narg003=\"b\"\n");
}

TEST(Macsub, AnOverflowingBodyIsBlanked) {
  // The body is line_length - 13 characters long. Replacing the two of %1 by 20 gives line_length
  // + 5, which is too long.
  const std::string body = "ech %1 " + std::string(iobuff::line_length - 20, 'b');
  const std::string arg(20, 'a');
  EXPECT_EQ(sub(body, call({"f", arg.c_str()})), "");
  EXPECT_EQ(printed, "ERROR: Substitution of \"" + arg + "\" for %1 causes an overflow.\n");
  // With short arguments the same body has room for both parameters, so it is the length of the
  // result that decides.
  EXPECT_EQ(sub(body + " %0", call({"f", "a", "b"})).substr(0, 10), "ech a " + std::string(4, 'b'));
  const std::string body0 = "ech %0 " + std::string(iobuff::line_length - 20, 'b');
  EXPECT_EQ(sub(body0, call({"f", "aaaaaaaaaa", "bbbbbbbbbb"})), "");
  EXPECT_EQ(printed,
            "ERROR: Substitution of \"aaaaaaaaaa bbbbbbbbbb \" for %0 causes an overflow.\n");
}

TEST(QueueExpansion, PutsTextAndSeparatorInFront) {
  std::string cmds = buf("b;c");
  EXPECT_TRUE(macros::queue_expansion(buf("a  "), cmds));
  EXPECT_EQ(trimmed(cmds), "a;b;c");
  std::string empty = buf("");
  EXPECT_TRUE(macros::queue_expansion("x", empty));
  EXPECT_EQ(trimmed(empty), "x;");
  // One free character is left, but "x" and its separator need two. The refusal must not touch the
  // queue.
  std::string full = buf(std::string(iobuff::line_length - 1, 'p'));
  const std::string before = full;
  EXPECT_FALSE(macros::queue_expansion("x", full));
  EXPECT_EQ(full, before);
}

// A backslash directly before the semicolon would protect it and join two commands into one. A
// blank is therefore put between them when the text ends in a backslash, however many there are.
TEST(QueueExpansion, ATrailingBackslashLeavesTheSeparatorASeparator) {
  struct Case {
    const char* text;
    const char* queued;
  } const cases[] = {
      {"ech C:\\dir\\", "ech C:\\dir\\ ;ech next"},
      {"ech a\\\\", "ech a\\\\ ;ech next"},  // every backslash protects the next
      {"ech a\\\\\\", "ech a\\\\\\ ;ech next"},
      {"ech a\\b", "ech a\\b;ech next"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string cmds = buf("ech next");
    EXPECT_TRUE(macros::queue_expansion(c.text, cmds));
    EXPECT_EQ(trimmed(cmds), c.queued);
    // The separator splits: the expansion is one command, the next another.
    std::string lin(iobuff::line_length, ' ');
    std::int32_t numcmd = 0, linlen = 0, more = 0;
    command_split::nextcmd(cmds, numcmd, linlen, lin, more);
    EXPECT_EQ(more, 1);
    // Trimming removes the added blank, so the command comes back as it was given.
    EXPECT_EQ(text::rtrim(lin), c.text);
    EXPECT_EQ(trimmed(cmds), "ech next");
  }
  // The blank counts against the room.
  std::string full = buf(std::string(iobuff::line_length - 3, 'p'));
  // "a\" needs four characters: its own two, the blank and the separator. Three free ones are too
  // few, and four are just enough.
  EXPECT_FALSE(macros::queue_expansion("a\\", full));
  std::string fits = buf(std::string(iobuff::line_length - 4, 'p'));
  EXPECT_TRUE(macros::queue_expansion("a\\", fits));
}

class Macfun : public testing::Test {
 protected:
  void SetUp() override {
    kvtest::scheme_ready();
    // A macro function is a pair of the tag "*kv-fun*" and the body. A plain string, as below, is
    // no function.
    kvtest::scheme("(define both (cons \"*kv-fun*\" \"ech %1;ech %1 again;\"))");
    kvtest::scheme("(define plain \"not a function\")");
  }
};

TEST_F(Macfun, ExpandsACallInFrontOfThePendingText) {
  std::string lin = buf("both hi"), cmds = buf("qui");
  kvtest::start_capture();
  EXPECT_TRUE(macros::macfun(2, call({"both", "hi"}), lin, cmds, 0));
  EXPECT_EQ(kvtest::end_capture(), "");
  // The body ends in a semicolon and queueing adds another, hence the empty command before "qui".
  EXPECT_EQ(trimmed(cmds), "ech hi;ech hi again;;qui");
}

TEST_F(Macfun, OtherWordsAreNoCall) {
  std::string lin = buf("plain"), cmds = buf("qui");
  // A variable that is no function and a name that is not defined both give false, and the line
  // and the queue stay as they were.
  EXPECT_FALSE(macros::macfun(1, call({"plain"}), lin, cmds, 0));
  EXPECT_FALSE(macros::macfun(1, call({"nosuch"}), lin, cmds, 0));
  EXPECT_EQ(trimmed(cmds), "qui");
  EXPECT_EQ(trimmed(lin), "plain");
}

TEST_F(Macfun, AnOverlongExpansionKeepsThePendingCommands) {
  const std::string pending(iobuff::line_length - 15, 'p');
  std::string lin = buf("both hi"), cmds = buf(pending);
  kvtest::start_capture();
  // The expansion needs 21 characters and 15 are free. The result is still true, because the word
  // was a macro call even though nothing could be queued.
  EXPECT_TRUE(macros::macfun(2, call({"both", "hi"}), lin, cmds, 0));
  EXPECT_EQ(kvtest::end_capture(), "ERROR: macro expansion lead to an overlong command string.\n");
  EXPECT_EQ(trimmed(cmds), pending);
}

}  // namespace
