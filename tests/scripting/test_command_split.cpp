/*
 * Splits pending command text at its first effective ";" and checks the command taken, the text
 * left and the three numbers returned. A table covers quotes, escapes and comments, and separate
 * tests cover repeated calls, interrupts and a full buffer. Both buffers go in and come out at the
 * full line length, so comparisons trim the padding first.
 */
#include <gtest/gtest.h>

#include "foundations/timelib.hpp"
#include "scripting/command_split.hpp"
#include "scripting_fixture.hpp"

using kvtest::buf;
using kvtest::trimmed;

namespace {

struct SplitCase {
  const char* pending;
  const char* command;  // the command taken, trailing blanks cut
  const char* rest;     // the pending text left, trailing blanks cut
  // When a split happens, numcmd is 1 plus the ";" characters in the rest, quoted or not: "a;b;c;"
  // gives 3. Without a split it is 0. linlen includes blanks before the separator, so "a ; b"
  // gives 2, and more is 1 only after a split.
  int numcmd, linlen, more;
};

class SplitTable : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitTable, TakesTheFirstCommand) {
  const SplitCase& c = GetParam();
  // Stale text and the -5 values make sure that each output is really written, also for empty
  // input.
  std::string pending = buf(c.pending), lin = buf("stale text");
  int numcmd = -5, linlen = -5, more = -5;
  command_split::nextcmd(pending, numcmd, linlen, lin, more);
  EXPECT_EQ(trimmed(lin), c.command);
  EXPECT_EQ(trimmed(pending), c.rest);
  EXPECT_EQ(numcmd, c.numcmd);
  EXPECT_EQ(linlen, c.linlen);
  EXPECT_EQ(more, c.more);
  EXPECT_EQ(pending.size(), iobuff::line_length);
  EXPECT_EQ(lin.size(), iobuff::line_length);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitTable,
    testing::Values(
        SplitCase{"a;b", "a", "b", 1, 1, 1},
        SplitCase{"b", "b", "", 0, 1, 0},
        // blanks around the separator stay with their pieces
        SplitCase{"a ; b", "a", " b", 1, 2, 1},
        SplitCase{";x", "", "x", 1, 0, 1},
        SplitCase{"echo \"a;b\";c", "echo \"a;b\"", "c", 1, 10, 1},
        // a quoted ";" is still counted
        SplitCase{"x;echo \";\"", "x", "echo \";\"", 2, 1, 1},
        SplitCase{"echo a\\;b;c", "echo a\\;b", "c", 1, 9, 1},
        // an escaped quote opens no quotes
        SplitCase{"ech \\\"a;b", "ech \\\"a", "b", 1, 7, 1},
        // inside quotes a backslash keeps the next quote from closing them
        SplitCase{"ech \"a\\\";b\";c", "ech \"a\\\";b\"", "c", 1, 11, 1},
        // a backslash after a backslash escapes the next character too
        SplitCase{"a\\\\;b", "a\\\\;b", "", 0, 5, 0},
        SplitCase{"  # note; more", "  # note; more", "", 0, 14, 0},
        SplitCase{"!a;b", "!a;b", "", 0, 4, 0},
        SplitCase{"ech \"open;b;c", "ech \"open;b;c", "", 0, 13, 0},
        SplitCase{"", "", "", 0, 0, 0},
        SplitCase{"a;b;c;", "a", "b;c;", 3, 1, 1}));

TEST(Nextcmd, RepeatedCallsWalkThroughTheText) {
  std::string pending = buf("a;b"), lin = buf("");
  int numcmd = 0, linlen = 0, more = 0;
  command_split::nextcmd(pending, numcmd, linlen, lin, more);
  EXPECT_EQ(trimmed(lin), "a");
  command_split::nextcmd(pending, numcmd, linlen, lin, more);
  EXPECT_EQ(trimmed(lin), "b");
  EXPECT_EQ(numcmd, 0);
  EXPECT_EQ(more, 0);
  EXPECT_EQ(trimmed(pending), "");
}

TEST(Nextcmd, AnInterruptDiscardsEverythingPending) {
  std::string pending = buf("a;b"), lin = buf("");
  int numcmd = 0, linlen = 0, more = 0;
  interrupt::irupt = 1;
  command_split::nextcmd(pending, numcmd, linlen, lin, more);
  // Cleared before the checks because the flag is global and would discard the text of later
  // tests.
  interrupt::irupt = 0;
  EXPECT_EQ(trimmed(lin), "");
  EXPECT_EQ(trimmed(pending), "");
  EXPECT_EQ(numcmd, 1);
  EXPECT_EQ(linlen, 1);
  EXPECT_EQ(more, 0);
}

TEST(Nextcmd, AFullBufferSplitsAtItsLastColumn) {
  std::string pending(iobuff::line_length, 'x');
  // The separator is the last character but one: the command fills all columns before it and a
  // single x remains. Any slip at the buffer's end would show in linlen or in the rest.
  pending[iobuff::line_length - 2] = ';';
  std::string lin = buf("");
  int numcmd = 0, linlen = 0, more = 0;
  command_split::nextcmd(pending, numcmd, linlen, lin, more);
  EXPECT_EQ(linlen, static_cast<int>(iobuff::line_length) - 2);
  EXPECT_EQ(trimmed(pending), "x");
  EXPECT_EQ(lin.size(), iobuff::line_length);
}

// The result is a length, so a tab inside the text counts, as in "a\tb" with 3, and text of blanks
// and tabs only gives 0.
TEST(Eow, CutsTrailingBlanksAndTabs) {
  EXPECT_EQ(command_split::eow("ab \t \t"), 2);
  EXPECT_EQ(command_split::eow("a\tb"), 3);
  EXPECT_EQ(command_split::eow(" \t "), 0);
  EXPECT_EQ(command_split::eow(""), 0);
}

TEST(Sclean, BlanksControlCharacters) {
  // The literal is split after \x01 because a hex escape takes in every hex digit that follows,
  // and the e would become part of it.
  std::string s = "a\tb\rc\nd\x01" "e~";
  command_split::sclean(s);
  EXPECT_EQ(s, "a b c d e~");
}

}  // namespace
