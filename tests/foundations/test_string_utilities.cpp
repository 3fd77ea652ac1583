/*
 * Checks the text helpers of `string_utilities`: pattern matching, escaping in place, the search
 * for an unescaped character, upper case and word boundaries. Columns count from 1, and chfind
 * returns 0 when nothing is found. Texts changed in place keep their length, so inserted
 * characters must find room in the trailing blanks.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundations/string_utilities.hpp"
#include "foundations/text.hpp"
#include "foundations/units.hpp"

namespace {

// option 1 compares letters exactly and option 2 ignores case, as the "SNP*" rows show. A match
// must cover the text up to its trailing blanks: "ab" does not match "abc".
struct FindCase {
  const char* pattern;
  const char* text;
  int option;
  bool expected;
};

class Strfind : public testing::TestWithParam<FindCase> {};

TEST_P(Strfind, MatchesTheWholeText) {
  const FindCase& c = GetParam();
  EXPECT_EQ(string_utilities::strfind(c.pattern, c.text, c.option), c.expected)
      << "pattern [" << c.pattern << "] text [" << c.text << "] option " << c.option;
}

// "\\<" and "\\>" match a word's start and end without using up a character. In "*\\<cd" the c of
// "ab cd" begins a word, while in "abcd" it follows a letter and fails.
INSTANTIATE_TEST_SUITE_P(
    Table, Strfind,
    testing::Values(
        FindCase{"*.dat", "kv-abcde.dat", 1, true},
        FindCase{"*.dat", "xdat", 1, false},    // after "*" a "." is a literal point
        FindCase{"*.c", "abc", 1, false},
        FindCase{".c", "bc", 1, true},          // elsewhere any character
        FindCase{"a.c", "abc", 1, true},
        FindCase{"ab", "abc", 1, false},
        FindCase{"abc", "ab", 1, false},
        FindCase{"*", "", 1, true},
        FindCase{"*", "    ", 1, true},
        FindCase{"**", "", 1, false},           // an empty text matches "*" only
        FindCase{"a", "", 1, false},
        FindCase{"", "a", 1, false},
        FindCase{"   ", "", 1, false},
        FindCase{"[xy]1", "y1", 1, true},
        FindCase{"[xy]1", "z1", 1, false},
        FindCase{"[xy", "x", 1, false},         // unclosed set matches nothing
        FindCase{"\\<rs*", "rs123", 1, true},
        FindCase{"*\\<cd", "ab cd", 1, true},
        FindCase{"*\\<cd", "abcd", 1, false},
        FindCase{"ab\\>", "ab", 1, true},        // end of word at the end of the text
        FindCase{"ab\\>*", "ab cd", 1, true},
        FindCase{"ab\\>*", "abc", 1, false},
        FindCase{"a\\*b", "a*b", 1, true},
        FindCase{"a\\*b", "axb", 1, false},
        FindCase{"a\\.c", "abc", 1, false},
        FindCase{"a\\.c", "a.c", 1, true},
        FindCase{"a*c", "abbc", 1, true},
        FindCase{"*a*", "bab", 1, true},
        FindCase{"*ab", "xab", 1, true},
        // One pass: after the attempt at column 1 fails at column 2, matching
        // resumes at column 3, so aab is missed.
        FindCase{"*ab", "aab", 1, false},
        // Nor is there a retry once the pattern is used up with text left.
        FindCase{"*ab", "abab", 1, false},
        FindCase{"SNP*", "snp12", 2, true},
        FindCase{"SNP*", "snp12", 1, false},
        FindCase{"snp*", "SNP12", 2, true},
        FindCase{"rs1?", "RS1?", 2, true},
        FindCase{"ab", "ab   ", 1, true},        // trailing blanks do not count
        FindCase{"ab   ", "ab", 1, true},
        FindCase{"ab", " ab", 1, false}));       // leading ones do

TEST(Escape, BackslashBeforeEachOccurrence) {
  // The seven blanks of padding give the backslash its room: the text grows from 3 to 4 characters
  // within the same 10.
  std::string t = text::pad("a\"b", 10);
  string_utilities::escape(t, '"');
  EXPECT_EQ(t, text::pad("a\\\"b", 10));

  std::string plain = text::pad("abc", 10);
  string_utilities::escape(plain, '"');
  EXPECT_EQ(plain, text::pad("abc", 10));

  std::string two = text::pad("\"x\"", 8);
  string_utilities::escape(two, '"');
  EXPECT_EQ(two, text::pad("\\\"x\\\"", 8));

  // A backslash already there is left as it is.
  std::string pre = text::pad("a\\\"", 6);
  // A quote that is already escaped gets a further backslash, so calling escape twice on a text
  // changes it twice.
  string_utilities::escape(pre, '"');
  EXPECT_EQ(pre, text::pad("a\\\\\"", 6));
}

TEST(Escape, OutOfRoomEscapesFromTheEndAndSaysSo) {
  // Two quotes would need 5 characters and there are 4. Working from the end, the closing quote
  // takes the one free blank and the opening quote stays unescaped.
  std::string t = "\"a\" ";  // 4 characters, trimmed length 3
  testing::internal::CaptureStdout();
  string_utilities::escape(t, '"');
  // Output still held in a buffer must be written before the captured text is fetched, or the
  // message could be missing from it.
  units::flush_all();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(t, "\"a\\\"");
  EXPECT_EQ(out,
            "ERROR: Ran out of room while escaping <\">.\n"
            "       Buffer length is     4 characters.\n");
}

TEST(Chfind, FirstUnescapedOccurrence) {
  // The ';' in column 3 follows a backslash and is passed over; the one in column 5 is the result.
  EXPECT_EQ(string_utilities::chfind("a\\;b;c", ';'), 5);
  EXPECT_EQ(string_utilities::chfind(";x", ';'), 1);
  EXPECT_EQ(string_utilities::chfind("\\;", ';'), 0);
  EXPECT_EQ(string_utilities::chfind("abc", ';'), 0);
  EXPECT_EQ(string_utilities::chfind("a {b}", '{'), 3);
}

TEST(Toupper, LettersOnlyUpToTheTrimmedLength) {
  std::string t = text::pad("rs12a", 8);
  string_utilities::toupper(t);
  EXPECT_EQ(t, text::pad("RS12A", 8));
  std::string u = "a_b-c{z}";
  string_utilities::toupper(u);
  EXPECT_EQ(u, "A_B-C{Z}");
}

TEST(WordCharacters, AlnumAndBoundaries) {
  // '_' and '`' count as word characters. The second list holds direct neighbours of the accepted
  // characters, such as '@', '[', '^' and '{', to catch a range that is off by one.
  for (char c : std::string("09AZ_`az")) EXPECT_TRUE(string_utilities::alnum(c)) << c;
  for (char c : std::string(" .-{@[^\t")) EXPECT_FALSE(string_utilities::alnum(c)) << c;

  // Words fill columns 1 to 2 and 4 to 5. A start is the word's first column, but an end is the
  // column behind its last, so 6 is an end although the text has 5 characters. Columns 0 and 6 are
  // accepted as arguments of on_sow and give false.
  const std::string t = "ab cd";
  EXPECT_TRUE(string_utilities::on_sow(t, 1));
  EXPECT_FALSE(string_utilities::on_sow(t, 2));
  EXPECT_FALSE(string_utilities::on_sow(t, 3));
  EXPECT_TRUE(string_utilities::on_sow(t, 4));
  EXPECT_FALSE(string_utilities::on_sow(t, 0));
  EXPECT_FALSE(string_utilities::on_sow(t, 6));

  EXPECT_FALSE(string_utilities::on_eow(t, 1));
  EXPECT_FALSE(string_utilities::on_eow(t, 2));
  EXPECT_TRUE(string_utilities::on_eow(t, 3));
  EXPECT_FALSE(string_utilities::on_eow(t, 4));
  EXPECT_TRUE(string_utilities::on_eow(t, 6));
  EXPECT_FALSE(string_utilities::on_eow("", 1));
  EXPECT_TRUE(string_utilities::on_eow("", 2));
}

}  // namespace
