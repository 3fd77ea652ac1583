/*
 * Tests macros::macvar, which replaces %name references in a command by the values of Scheme
 * variables and queues the result in front of the pending commands. SetUp defines the variables
 * anew for each test, and expand returns the trimmed queue and leaves the messages in printed. A
 * reference that fails is dropped with a message while the rest of the command is still queued, so
 * the tests look at both. A last test covers macros::findbracket, the search for a closing
 * bracket.
 */
#include <gtest/gtest.h>

#include "scripting/macros.hpp"
#include "scripting_fixture.hpp"

using kvtest::buf;
using kvtest::trimmed;

namespace {

class Macvar : public testing::Test {
 protected:
  void SetUp() override {
    kvtest::scheme_ready();
    kvtest::scheme("(define x \"abc\")");
    kvtest::scheme("(define y \"ab\")");
    kvtest::scheme("(define n 42)");
    kvtest::scheme("(define lst (list \"p\" \"q\" \"r\"))");
  }
  // Expands the command with an empty pending text; returns the pending
  // text and leaves the printed output in `printed`.
  std::string expand(std::string_view command, int plevel = 0, std::string_view pending = "") {
    std::string lin = buf(command), cmds = buf(pending);
    kvtest::start_capture();
    macros::macvar(lin, cmds, plevel);
    printed = kvtest::end_capture();
    return trimmed(cmds);
  }
  std::string printed;
};

constexpr const char* not_found =
    "ERROR: Macro variable not found.\n"
    "       For more information, rerun after \"set plevel verbose\"\n";

TEST_F(Macvar, NamesEndAtTheTerminatingCharacters) {
  EXPECT_EQ(expand("echo %x/1"), "echo abc/1;");
  EXPECT_EQ(expand("echo %x.txt %x-2 %x+1 %x*2 %x^2"), "echo abc.txt abc-2 abc+1 abc*2 abc^2;");
  EXPECT_EQ(printed, "");
  EXPECT_EQ(expand("echo %n apples"), "echo 42 apples;");
}

TEST_F(Macvar, CommaBelongsToTheName) {
  // The name looked up is "x,y", so the known variable x does not help and the whole reference
  // goes.
  EXPECT_EQ(expand("echo %x,y"), "echo;");
  EXPECT_EQ(printed, not_found);
}

TEST_F(Macvar, ParenthesesJoinTheValueToFollowingText) {
  // Without the parentheses the name would run on as "ycd", which is not defined.
  EXPECT_EQ(expand("echo %(y)cd"), "echo abcd;");
  EXPECT_EQ(printed, "");
}

TEST_F(Macvar, UnmatchedParenthesisTakesTheRestAsTheName) {
  // The error is printed, but the rest of the line still serves as the name, so x is found.
  EXPECT_EQ(expand("echo %(x"), "echo abc;");
  EXPECT_EQ(printed, "ERROR: Unmatched bracket in macro variable reference: %(x\n");
}

TEST_F(Macvar, StrayPercentSigns) {
  // A percent sign before a blank is dropped without a message, but one at the end of the command
  // is an error. In "%%x" the first sign goes and the second starts the reference.
  EXPECT_EQ(expand("echo 50% done"), "echo 50 done;");
  EXPECT_EQ(printed, "");
  EXPECT_EQ(expand("echo 50%"), "echo 50;");
  EXPECT_EQ(printed, "ERROR: Macro variable name not given.\n");
  EXPECT_EQ(expand("echo %%x"), "echo abc;");
  EXPECT_EQ(printed, "");
}

TEST_F(Macvar, BackslashProtectsThePercentSign) {
  // The backslash stays in the queued text, so the sign is still protected if the text is scanned
  // again.
  EXPECT_EQ(expand("echo \\%x %x"), "echo \\%x abc;");
}

TEST_F(Macvar, ListVariables) {
  // Indexes count from 1, so 2 picks "q" and 4 lies past the three items. A list named without an
  // index gets the same range error.
  EXPECT_EQ(expand("echo %lst[2]"), "echo q;");
  EXPECT_EQ(expand("echo %lst"), "echo;");
  EXPECT_EQ(printed, "ERROR: Index for list variable out of range.\n");
  EXPECT_EQ(expand("echo %lst[4]"), "echo;");
  EXPECT_EQ(printed, "ERROR: Index for list variable out of range.\n");
}

TEST_F(Macvar, ValuesAreNotScannedAgainInTheSamePass) {
  kvtest::scheme("(define z \"%x\")");
  // The value of z is itself a reference. It is queued as text and not expanded in this pass,
  // although x is defined.
  EXPECT_EQ(expand("echo %z"), "echo %x;");
}

TEST_F(Macvar, VerboseNamesEachReferenceBeforeItsError) {
  EXPECT_EQ(expand("echo %x %nope", 2), "echo abc;");
  EXPECT_EQ(printed, std::string("Evaluating macro variable %x\n"
                                 "Evaluating macro variable %nope\n") +
                         not_found);
}

TEST_F(Macvar, ExpandedCommandGoesInFrontOfWhatWasPending) {
  EXPECT_EQ(expand("echo %x", 0, "ech two;ech three"), "echo abc;ech two;ech three");
}

TEST_F(Macvar, AnOverlongExpansionIsRefusedAndThePendingCommandsKept) {
  // The pending text is line_length - 8 characters long and "echo abc;" takes 9, one too many.
  const std::string pending = "ech " + std::string(iobuff::line_length - 12, 'p');
  EXPECT_EQ(expand("echo %x", 0, pending), pending);
  EXPECT_EQ(printed, " ERROR: macro expansion lead to an overlong command string.\n");
  // One character less and it fits exactly.
  const std::string shorter = pending.substr(0, pending.size() - 1);
  EXPECT_EQ(expand("echo %x", 0, shorter), "echo abc;" + shorter);
  EXPECT_EQ(printed, "");
}

TEST(Findbracket, BalancesNestedPairs) {
  int st = 9;
  // Positions count from 1, and the search starts at the opening bracket at 2. The inner pair
  // closes at 6, so the match is at 8.
  EXPECT_EQ(macros::findbracket('(', ')', "%(a(b)c)d", 2, st), 8);
  EXPECT_EQ(st, 0);
  // Without a match the status is -1 and the result is the last non-blank position, here the "c"
  // at 7.
  EXPECT_EQ(macros::findbracket('(', ')', "%(a(b c   ", 2, st), 7);
  EXPECT_EQ(st, -1);
}

}  // namespace
