/*
 * Tests macros::macloop, which expands one brace list of a command into a copy of the command for
 * each item and queues the copies in front of the pending text. The fixture's expand builds the
 * blank-filled buffers, passes a small locus table and returns the trimmed queue, with the
 * messages left in printed. A table covers the expansion rules; single tests cover errors, a full
 * buffer and the verbose trace. When a list is refused, the pending text must come back unchanged.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "scripting/macros.hpp"
#include "scripting_fixture.hpp"

using kvtest::buf;
using kvtest::trimmed;

namespace {

class Macloop : public testing::Test {
 protected:
  // A small locus table: two autosomal markers, a quantitative trait and a
  // dropped marker.
  std::vector<std::string> loc{"", "snp1", "bmi", "snp2", "old"};
  // Runs parallel to loc, with entry 0 unused. In the table below {$m} picks the loci of type 1,
  // {$q} that of type 9 and {$d} that of type 17.
  std::vector<std::int32_t> typ{0, 1, 9, 1, 17};

  std::string expand(std::string_view command, int plevel = 0, std::string_view pending = "") {
    std::string cmds = buf(pending);
    const std::string lin = buf(command);
    kvtest::start_capture();
    // 4 is the number of loci, one less than the size of loc and typ, and has to change along with
    // them.
    macros::macloop(lin, 4, loc, typ, cmds, plevel);
    printed = kvtest::end_capture();
    return trimmed(cmds);
  }
  std::string printed;
};

struct BraceCase {
  const char* command;
  const char* queued;
};

// Takes the parameter interface rather than TestWithParam, which would bring in a second
// testing::Test base beside the one from Macloop.
class BraceTable : public Macloop, public testing::WithParamInterface<BraceCase> {};

TEST_P(BraceTable, Expands) {
  EXPECT_EQ(expand(GetParam().command), GetParam().queued);
  // The table holds silent cases only: even a range with a bad bound, which queues nothing, prints
  // no message.
  EXPECT_EQ(printed, "");
}

// A range needs blanks on both sides of the colon: "{1 : 3}" counts, but "{1:3}" is a single item
// and "{1 :3}" is two. In "{a {b c}}" the inner list goes first, which leaves "{a b}" and "{a c}"
// to be expanded in their turn.
INSTANTIATE_TEST_SUITE_P(
    Cases, BraceTable,
    testing::Values(BraceCase{"tdt {x y z}", "tdt x;tdt y;tdt z;"},
                    BraceCase{"a{1 2}", "a1;a2;"},
                    BraceCase{"{1 2}+2", "1+2;2+2;"},
                    BraceCase{"{1 : 3}", "1;2;3;"},
                    BraceCase{"{3 : 1}", "3;2;1;"},
                    BraceCase{"{-1 : 1}", "-1;0;1;"},
                    BraceCase{"{1:3}", "1:3;"},
                    BraceCase{"{1 :3}", "1;:3;"},
                    BraceCase{"{a : b}", ""},
                    BraceCase{"{1 : x}", ""},
                    // ranges are written in full
                    BraceCase{"{99998 : 100001}", "99998;99999;100000;100001;"},
                    BraceCase{"v{-10000 : -10001}", "v-10000;v-10001;"},
                    // only blanks separate items
                    BraceCase{"ech {a,b c}", "ech a,b;ech c;"},
                    // the first pair goes now, the second when its commands run
                    BraceCase{"x{a b}y{c d}", "xay{c d};xby{c d};"},
                    BraceCase{"{a {b c}}", "{a b};{a c};"},
                    BraceCase{"ech \\{ {a b}", "ech \\{ a;ech \\{ b;"},
                    BraceCase{"ech {$m}", "ech snp1;ech snp2;"},
                    BraceCase{"ech {$q}", "ech bmi;"},
                    BraceCase{"ech {$d}", "ech old;"},
                    BraceCase{"ech {$a}", ""},
                    // a "$" word that names no class is an ordinary item
                    BraceCase{"ech {$Z}", "ech $Z;"},
                    BraceCase{"ech {$}", "ech $;"}));

TEST_F(Macloop, GeneratedCommandsRunBeforeWhatWasPending) {
  EXPECT_EQ(expand("ech {a b}", 0, "qui"), "ech a;ech b;qui");
}

TEST_F(Macloop, UnbalancedBraces) {
  const std::string first = "ERROR: Unbalanced braces in list to be iterated\n";
  // An empty list is reported in the same way as a stray brace.
  EXPECT_EQ(expand("ech {}", 0, "next"), "next");
  EXPECT_EQ(printed, first);
  EXPECT_EQ(expand("ech }"), "");
  EXPECT_EQ(printed, first);
  EXPECT_EQ(expand("ech {a b", 0, "next"), "next");
  // The position counts from 1: "ech " fills 1 to 4, so the brace is at 5.
  EXPECT_EQ(printed, first + "       \"{\" at    5; no matching \"}\".\n");
}

// The brace is unclosed here too, but after "hel" it is a question about braces and gets an
// explanation instead of the error.
TEST_F(Macloop, HelpWithABraceExplains) {
  EXPECT_EQ(expand("hel {"), "");
  EXPECT_EQ(printed,
            "Matching braces enclose a list for macro style iteration eg \n"
            "\"{1 2}+2\" => \"3; 4\"; \"{1 : 3}\" => \"1;2;3\"; \"a{1 2}\" => \"a1;a2\"\n");
}

TEST_F(Macloop, AnOverflowIsRefusedAndThePendingCommandsKept) {
  // Leaves 10 free characters, while "ech a;ech b;" needs 12.
  const std::string pending(iobuff::line_length - 10, 'p');
  EXPECT_EQ(expand("ech {a b}", 0, pending), pending);
  EXPECT_EQ(printed, "ERROR: Command buffer exhausted\n");
  // A huge range is refused the same way, without building it.
  EXPECT_EQ(expand("{1 : 1000000000}", 0, "next"), "next");
  EXPECT_EQ(printed, "ERROR: Command buffer exhausted\n");
}

TEST_F(Macloop, VerbosityShowsTheItemsAndTheResult) {
  // Level 2 shows the word length, the items and the result; level 1 shows just the result. The
  // word length is 256 for listed words and 20 for a range.
  EXPECT_EQ(expand("e{a b}", 2), "ea;eb;");
  EXPECT_EQ(printed,
            "word length 256\n"
            " 1th iterator value: \"a\"\n"
            " 2th iterator value: \"b\"\n"
            "-> \"ea;eb;\"\n");
  expand("e{1 : 1}", 2);
  EXPECT_EQ(printed, "word length 20\n 1th iterator value: \"1\"\n-> \"e1;\"\n");
  expand("e{1 : 1}", 1);
  EXPECT_EQ(printed, "-> \"e1;\"\n");
}

}  // namespace
