/*
 * Checks how `scanner` splits a line into words and how the related lookups behave. Columns and
 * word numbers count from 1. nextword, getword and args write into strings whose length the caller
 * fixes, so most results are compared after trailing blanks are cut. words_of calls nextword until
 * the line is used up; its list is compared with literal words in the table, and serves as the
 * reference for the view splitter and its batches on wide lines. Later tests cover word positions,
 * key and value pairs, labels, and the status returned when a word is longer than its buffer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundations/scanner.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "foundations/basics.hpp"

namespace {

// All words of a line as nextword delivers them, trailing blanks cut.
std::vector<std::string> words_of(const std::string& line, int mode, char sep = ' ',
                                  std::size_t width = 40) {
  // The scan state is carried in pos, wordno and status, which nextword updates, so the same
  // variables must serve from the first word to the last. The size of word is the cut length: with
  // width 3, "abcdef" is delivered as "abc".
  std::vector<std::string> out;
  std::string word(width, ' ');
  int pos = 1, wordno = 0, status = 0;
  const int last = static_cast<int>(text::len_trim(line));
  // Bounds the loop in case status -1 does not arrive. It also means a line of more than 100 words
  // is cut to its first 100, so longer test lines need a higher bound.
  for (int guard = 0; guard < 100; ++guard) {
    scanner::nextword(pos, line, last, scanner::opchars_default, wordno, word, status, sep, mode);
    if (status == -1) {
      EXPECT_EQ(text::len_trim(word), 0u) << "word must be blank at the end";
      break;
    }
    out.emplace_back(text::rtrim(word));
    // Empty words count too: ",," in mode 6 gives three empty words and wordno 3. The call that
    // reports the end adds nothing.
    EXPECT_EQ(wordno, static_cast<int>(out.size()));
  }
  return out;
}

using Words = std::vector<std::string>;

// One row of the table. Since words_of cuts trailing blanks, expected cannot tell "b" from "b ":
// the row "a, b ,c" shows that the leading blank goes, but says nothing of the one behind.
struct ScanCase {
  const char* line;
  int mode;
  char sep;
  Words expected;
};

class NextwordModes : public testing::TestWithParam<ScanCase> {};

TEST_P(NextwordModes, SplitsAsDescribed) {
  const ScanCase& c = GetParam();
  EXPECT_EQ(words_of(c.line, c.mode, c.sep), c.expected) << "line [" << c.line << "] mode " << c.mode;
}

// In mode 2 a sign stays inside a word when a number stands before the exponent letter: "2D+4" is
// one word, "e-5" is three. For the slash modes, the word behind the slash in "a/b" arrives as
// word 6 in mode 3, word 3 in mode 4 and word 2 in mode 5, with empty words filling the gap. In
// mode 6, n separators give n + 1 fields, so the four commas of ",a,,b," give five; a run of TABs
// is the exception, as "a\t\tb" gives two.
INSTANTIATE_TEST_SUITE_P(
    Table, NextwordModes,
    testing::Values(
        // Mode 1: blanks, TABs and CR separate; quotes group; commas do not separate.
        ScanCase{"a  b\tc", 1, ' ', {"a", "b", "c"}},
        ScanCase{"\"x y\" z", 1, ' ', {"x y", "z"}},
        ScanCase{"a b\r", 1, ' ', {"a", "b"}},
        ScanCase{"a,b", 1, ' ', {"a,b"}},
        ScanCase{"  \"  x\"", 1, ' ', {"x"}},       // blanks after the opening quote go
        ScanCase{"\"   \" y", 1, ' ', {"", "y"}},   // only blanks between quotes: empty word
        ScanCase{"\"abc", 1, ' ', {"abc"}},         // unterminated quote runs to the end
        ScanCase{"a\"b c\"d", 1, ' ', {"a", "b c", "d"}},
        ScanCase{"12/14 x=1", 1, ' ', {"12/14", "x=1"}},
        ScanCase{"", 1, ' ', {}},
        ScanCase{"    ", 1, ' ', {}},
        ScanCase{" \t\r", 1, ' ', {}},
        // Mode 2: operator characters are words, exponent signs stay in numbers.
        ScanCase{"x<=2*(y-1)", 2, ' ', {"x", "<", "=", "2", "*", "(", "y", "-", "1", ")"}},
        ScanCase{"1.5e-3+x", 2, ' ', {"1.5e-3", "+", "x"}},
        ScanCase{"ae-5", 2, ' ', {"ae", "-", "5"}},
        ScanCase{"2D+4", 2, ' ', {"2D+4"}},
        ScanCase{"age-5", 2, ' ', {"age", "-", "5"}},
        ScanCase{"e-5", 2, ' ', {"e", "-", "5"}},
        ScanCase{".5E+2/x", 2, ' ', {".5E+2", "/", "x"}},
        ScanCase{"x^2 : \"a b\"", 2, ' ', {"x", "^", "2", ":", "a b"}},
        ScanCase{"a,b", 2, ' ', {"a,b"}},
        // Modes 3 to 5: "/" ends words; a leading "/" is skipped after word 4, 1, 0.
        ScanCase{"P1 5 0 0 m 12/14", 3, ' ', {"P1", "5", "0", "0", "m", "12", "14"}},
        ScanCase{"a/b", 3, ' ', {"a", "", "", "", "", "b"}},
        ScanCase{"/a", 3, ' ', {"", "", "", "", "", "a"}},
        ScanCase{"a/b", 4, ' ', {"a", "", "b"}},
        ScanCase{"1 12/14", 4, ' ', {"1", "12", "14"}},
        ScanCase{"a/b", 5, ' ', {"a", "b"}},
        ScanCase{"/a", 5, ' ', {"", "a"}},
        ScanCase{"12 / 14", 5, ' ', {"12", "14"}},
        // Mode 6: the separator only; one separator per field.
        ScanCase{",a,,b,", 6, ',', {"", "a", "", "b", ""}},
        ScanCase{",,", 6, ',', {"", "", ""}},
        ScanCase{"a b,c d", 6, ',', {"a b", "c d"}},
        ScanCase{"a, b ,c", 6, ',', {"a", "b", "c"}},
        ScanCase{"a, ,b", 6, ',', {"a", "", "b"}},
        ScanCase{"a\t\tb", 6, '\t', {"a", "b"}},
        ScanCase{"a\t\"x\ty\"\tb", 6, '\t', {"a", "x\ty", "b"}},
        ScanCase{"a;b=1;c", 6, ';', {"a", "b=1", "c"}}));

// The second word proves the point: if the position stopped where the text was cut, "def" would
// come next instead of "gh". The quoted line shows the same for the closing quote.
TEST(Nextword, LongWordIsCutButPositionPassesIt) {
  EXPECT_EQ(words_of("abcdef gh", 1, ' ', 3), (Words{"abc", "gh"}));
  EXPECT_EQ(words_of("\"abcdef\" gh", 1, ' ', 3), (Words{"abc", "gh"}));
}

// The columns are a=1, b=2, +=3, c=4, blank=5, the quotes 6 and 8, q=7, blank=9 and d=10. After a
// word, pos is the column directly behind it, blanks not yet skipped.
TEST(Nextword, PositionAfterEachWord) {
  const std::string line = "ab+c \"q\" d";
  std::string w(10, ' ');
  int pos = 1, n = 0, st = 0;
  const int last = static_cast<int>(line.size());
  scanner::nextword(pos, line, last, scanner::opchars_default, n, w, st, ' ', 2);
  EXPECT_EQ(pos, 3);  // on the operator, which is the next word
  scanner::nextword(pos, line, last, scanner::opchars_default, n, w, st, ' ', 2);
  EXPECT_EQ(pos, 4);
  scanner::nextword(pos, line, last, scanner::opchars_default, n, w, st, ' ', 2);
  EXPECT_EQ(pos, 5);
  scanner::nextword(pos, line, last, scanner::opchars_default, n, w, st, ' ', 2);
  EXPECT_EQ(pos, 9);  // after the closing quote
  scanner::nextword(pos, line, last, scanner::opchars_default, n, w, st, ' ', 2);
  EXPECT_EQ(pos, 11);  // end of the line: lastpos + 1
  EXPECT_EQ(n, 5);
  // One more call at lastpos + 1 reports the end and must leave the word count at 5.
  scanner::nextword(pos, line, last, scanner::opchars_default, n, w, st, ' ', 2);
  EXPECT_EQ(st, -1);
  EXPECT_EQ(n, 5);
}

// The limit may fall inside a word: with lastpos 2, "abc" is delivered as "ab" and the next call
// reports the end, although text follows.
TEST(Nextword, OnlyScansUpToLastpos) {
  std::string w(10, ' ');
  int pos = 1, n = 0, st = 0;
  scanner::nextword(pos, "abc def", 2, scanner::opchars_default, n, w, st, ' ', 1);
  EXPECT_EQ(text::rtrim(w), "ab");
  scanner::nextword(pos, "abc def", 2, scanner::opchars_default, n, w, st, ' ', 1);
  EXPECT_EQ(st, -1);
}

TEST(Getword, NthWordOrBlank) {
  // Filled with 'z' so that characters left over from before the call would show up in the
  // comparisons.
  std::string w(40, 'z');
  EXPECT_EQ(scanner::getword("ab cd ef", 2, w), status::ok);
  EXPECT_EQ(text::rtrim(w), "cd");
  EXPECT_EQ(w.size(), 40u);
  // A word number past the last word is no failure: the status is ok and the buffer is blanked, so
  // a caller recognises a missing word by the blank text.
  EXPECT_EQ(scanner::getword("ab cd ef", 4, w), status::ok);
  EXPECT_EQ(text::len_trim(w), 0u);
  EXPECT_EQ(scanner::getword("     ", 1, w), status::ok);
  EXPECT_EQ(text::len_trim(w), 0u);
  EXPECT_EQ(scanner::getword("a,,b", 3, w, ','), status::ok);  // a separator alone selects mode 6
  EXPECT_EQ(text::rtrim(w), "b");
  // In mode 3 the slash ends word 6, "12", which makes "14" word 7.
  EXPECT_EQ(scanner::getword("P1 5 0 0 m 12/14", 7, w, ' ', 3), status::ok);
  EXPECT_EQ(text::rtrim(w), "14");
  EXPECT_EQ(scanner::getword("rea ped \"my file.txt\"", 3, w), status::ok);
  EXPECT_EQ(text::rtrim(w), "my file.txt");
}

// Words are stored from index 1 and slot 0 is not counted, so a vector of 1001 elements has room
// for 1000 words.
TEST(Args, FillsWordsAndCountsThem) {
  std::vector<std::string> words(1001, std::string(40, ' '));
  int n = 0;
  scanner::args("set out 2", n, words);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(text::rtrim(words[1]), "set");
  EXPECT_EQ(text::rtrim(words[3]), "2");
  // The next line's words do not leave the old ones behind.
  scanner::args("q", n, words);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(text::rtrim(words[1]), "q");
  EXPECT_EQ(text::len_trim(words[2]), 0u);
  EXPECT_EQ(text::len_trim(words[3]), 0u);
  scanner::args("   ", n, words);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(text::len_trim(words[1]), 0u);
}

// Three elements hold exactly two words. The 50 characters of the first are cut to the 40 of its
// element, and the second still starts at "b", not at the remaining ten.
TEST(Args, WordsAreCutToTheElementLength) {
  std::vector<std::string> words(3, std::string(40, ' '));
  int n = 0;
  const std::string longword(50, 'w');
  scanner::args(longword + " b", n, words);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(words[1], std::string(40, 'w'));
  EXPECT_EQ(text::rtrim(words[2]), "b");
}

// The count is limited to the words stored: five words on the line and room for three give n = 3,
// so n stays a valid index into the array.
TEST(Args, MoreWordsThanTheArrayHolds) {
  std::vector<std::string> words(4, std::string(40, ' '));  // room for 3
  int n = 0;
  scanner::args("a b c d e", n, words);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(text::rtrim(words[3]), "c");
}

// The ten words of the expression fill slots 1 to 10, the last being ")", so slot 9 holds "1"
// until the second call.
TEST(Args, ModesAndSeparator) {
  std::vector<std::string> words(11, std::string(40, ' '));
  int n = 0;
  scanner::args("x<=2*(y-1)", n, words, ' ', 2);
  EXPECT_EQ(n, 10);
  EXPECT_EQ(text::rtrim(words[9]), "1");
  // A separator without a mode splits in mode 6, so the empty field before the first comma is word
  // 1 and "a" is word 2.
  scanner::args(",a,,b,", n, words, ',');
  EXPECT_EQ(n, 5);
  EXPECT_EQ(text::rtrim(words[2]), "a");
  EXPECT_EQ(text::len_trim(words[3]), 0u);
  EXPECT_EQ(text::len_trim(words[9]), 0u);  // blanked from the previous line
}

// The result does not depend on a word buffer: 45 digits are reported as 45, though the buffers in
// the other tests hold 40. Quotes are left out of the length, so "a quoted word" counts 13.
TEST(LongestWord, TheLengthBeforeAnyCut) {
  const std::string forty_five(45, '1');
  struct Case {
    std::string line;
    char sep;
    int mode, longest;
  } const cases[] = {
      {"", ' ', 2, 0},
      {"   ", ' ', 2, 0},
      {"ab+cde*f", ' ', 2, 3},
      {"1.5e-3*22", ' ', 2, 6},
      {forty_five + " + 0", ' ', 2, 45},
      {"x \"a quoted word\"", ' ', 1, 13},
      {"a,bbbb,,c", ',', 6, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(scanner::longest_word(c.line, c.sep, c.mode), c.longest);
  }
}

// Counting follows the same mode rules as splitting: "12/14" is two words in mode 3 and one in
// mode 1, hence 7 against 6 for the same line.
TEST(Countargs, CountsAsTheScannerDelivers) {
  EXPECT_EQ(scanner::countargs(""), 0);
  EXPECT_EQ(scanner::countargs("      "), 0);
  EXPECT_EQ(scanner::countargs("a b \"c d\""), 3);
  EXPECT_EQ(scanner::countargs("a,b"), 1);
  EXPECT_EQ(scanner::countargs("P1 5 0 0 m 12/14", ' ', 3), 7);
  EXPECT_EQ(scanner::countargs("P1 5 0 0 m 12/14", ' ', 1), 6);
  EXPECT_EQ(scanner::countargs(",a,,b,", ','), 5);
  EXPECT_EQ(scanner::countargs("x<=2*(y-1)", ' ', 2), 10);
}

// Wide data lines: words that cross the 64-byte pieces the splitter reads,
// quotes and slashes among them.  split_views, count_views and the batches
// must all give the words that nextword gives, and count_rest what is left.
TEST(SplitViews, WideLinesGiveTheWordsOfNextword) {
  // The loop adds three TAB-separated "12/14" and seventeen " C/T" to the 13 characters here, 99
  // in all, so the words run on past column 64.
  std::string genotypes = "F0001 1 x x m";
  for (int k = 0; k < 20; ++k) genotypes += k % 7 == 3 ? "\t12/14" : " C/T";
  // The long word covers columns 12 to 161, so the columns 65 to 128 contain no separator at all.
  std::string long_word = "P1 1 0 0 f " + std::string(150, 'a') + " b/c";
  std::string quoted = genotypes + " \"  A B \" " + genotypes + " \"unclosed a/b";
  // Blanking index 63 leaves a word of 63 characters, then a blank as the 64th byte, then a word
  // of 64 that ends with the line at byte 128.
  std::string exact(128, 'x');  // ends with a word at a piece's end
  exact[63] = ' ';
  const std::vector<std::string> lines = {
      genotypes, long_word, quoted, exact, "/a/ /b c/d e/f g /h",
      "P1 2 / / m A/B\r C/D   ", "", "   ", genotypes + "   \r"};
  for (const std::string& line : lines) {
    for (int mode : {1, 3, 4, 5}) {
      SCOPED_TRACE("mode " + std::to_string(mode) + " line \"" + line + "\"");
      const int last = static_cast<int>(text::len_trim(line));
      std::vector<std::string_view> all;
      scanner::split_views(line, last, mode, all);
      // Views are not cut, so the reference needs a width above the longest word; the default of
      // 40 would shorten the 150 letters and fail the comparison.
      const Words expected = words_of(line, mode, ' ', 200);
      ASSERT_EQ(all.size(), expected.size());
      for (std::size_t k = 0; k < all.size(); ++k) EXPECT_EQ(text::rtrim(all[k]), expected[k]);
      EXPECT_EQ(scanner::count_views(line, last, mode), static_cast<int>(all.size()));
      // Sizes 1, 2 and 7 make the split stop and resume at many different places in the line,
      // while 1024 takes these lines in one batch.
      for (std::size_t size : {1, 2, 7, 1024}) {
        scanner::Word_batches batches;
        scanner::start_batches(line, last, mode, batches);
        std::vector<std::string_view> joined;
        EXPECT_EQ(scanner::count_rest(batches), static_cast<int>(all.size()));
        // An empty batch marks the end, so the words are gathered before the next one is
        // requested. Empty words do not end the loop, because they are elements of a batch.
        for (auto b = scanner::next_batch(batches, size); !b.empty(); b = scanner::next_batch(batches, size)) {
          EXPECT_LE(b.size(), size);
          joined.insert(joined.end(), b.begin(), b.end());
          // Counting what is left does not move the split.
          EXPECT_EQ(scanner::count_rest(batches), static_cast<int>(all.size() - joined.size()));
        }
        ASSERT_EQ(joined.size(), all.size()) << "batches of " << size;
        for (std::size_t k = 0; k < all.size(); ++k) {
          // Comparing addresses is stricter than comparing text: both splits must point at the
          // same bytes of line, for empty words too. The views are valid only as long as line is.
          EXPECT_EQ(joined[k].data(), all[k].data());
          EXPECT_EQ(joined[k].size(), all[k].size());
        }
      }
    }
  }
}

// The two results enclose the word without touching it. Word 2 of "ab cd ef" fills columns 4 and
// 5, so its end is given as 6 and its start as 3; a word at column 1 therefore has start 0.
TEST(Wordpos, EndAndStartOfTheNthWord) {
  EXPECT_EQ(scanner::wordpos("ab cd ef", 2), 6);
  EXPECT_EQ(scanner::wordpos("ab cd ef", 2, true), 3);
  EXPECT_EQ(scanner::wordpos("ab cd ef", 3), 9);  // trimmed length + 1
  EXPECT_EQ(scanner::wordpos("ab cd ef   ", 3), 9);
  EXPECT_EQ(scanner::wordpos("ab cd ef", 1, true), 0);
  EXPECT_EQ(scanner::wordpos("ab cd ef", 5), 9);  // where the scan stopped
  EXPECT_EQ(scanner::wordpos("    ", 1), 0);
  EXPECT_EQ(scanner::wordpos("", 1), 0);
  // Quotes belong to the enclosed part: they stand in columns 3 and 7, which gives 2 and 8.
  EXPECT_EQ(scanner::wordpos("a \"b c\" d", 2), 8);
  EXPECT_EQ(scanner::wordpos("a \"b c\" d", 2, true), 2);
  EXPECT_EQ(scanner::wordpos("a \"b c", 2), 7);  // unclosed quote ends with the line
}

// The result is the number of the first matching word, or 0 for none. Padding the sought word to
// 40 makes "cdx" differ from "cd"; without padding, "cdx" is held in two characters and matches.
TEST(Wordfind, FirstEqualOrBeginningWord) {
  EXPECT_EQ(scanner::wordfind(text::pad("cd", 40), "ab cd ef cd"), 2);
  EXPECT_EQ(scanner::wordfind(text::pad("zz", 40), "ab cd ef"), 0);
  EXPECT_EQ(scanner::wordfind(text::pad("cd", 40), "ab cdx"), 0);
  // Words are held in a text of the word's length: a longer one is compared by its start.
  EXPECT_EQ(scanner::wordfind("cd", "ab cdx"), 2);
  // With the last argument false, a word that merely begins with the sought text is enough: "cdx"
  // starts with "c".
  EXPECT_EQ(scanner::wordfind(text::pad("c", 40), "ab cdx ef", ' ', 1, false), 2);
  EXPECT_EQ(scanner::wordfind(text::pad("b", 40), "a,b,c", ','), 2);
  EXPECT_EQ(scanner::wordfind(text::pad("(", 10), "x*(y)", ' ', 2), 3);
}

// forward tells on which side of "=" the key stands. With true the value is taken from its right,
// with false from its left, so key "x" in "y=x" gives "y".
struct PairCase {
  const char* key;
  const char* line;
  bool forward;
  const char* expected;
};

class Getpairval : public testing::TestWithParam<PairCase> {};

TEST_P(Getpairval, FindsThePair) {
  const PairCase& c = GetParam();
  std::string value(40, 'z');
  // The status is ok in the rows without a match as well; there the value comes back blank, with
  // the 'z' filling gone.
  EXPECT_EQ(scanner::getpairval(c.key, c.line, "=:;", value, c.forward), status::ok);
  EXPECT_EQ(value.size(), 40u);
  EXPECT_EQ(text::rtrim(value), c.expected) << c.key << " in " << c.line;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Getpairval,
    testing::Values(PairCase{"AF", "DP=10;AF=0.25", true, "0.25"},
                    PairCase{"x", "y=x", false, "y"},
                    PairCase{"AF", "AFR=0.3;AF=0.25", true, "0.25"},
                    PairCase{"AF", "AF=1.5e-05;DP=3", true, "1.5e-05"},
                    PairCase{"NOTE", "NOTE=\"a b\";X=1", true, "a b"},
                    PairCase{"AN", "DP=10;AF=0.25", true, ""},
                    PairCase{"af", "AF=0.25", true, ""},            // case-sensitive
                    PairCase{"affected", "1=unaffected:2=affected", false, "2"},
                    PairCase{"", "=x", true, ""}));                // no word before "="

TEST(Getpairval, LongerWordIsNotTakenForAKeyByBeingCut) {
  // The value text is only 2 wide; "AFX" must not pass for "AF".
  std::string value(2, ' ');
  // A comparison made in the two-character value would see "AF" in "AFX" and return "1".
  EXPECT_EQ(scanner::getpairval("AF", "AFX=1;AF=2", "=:;", value), status::ok);
  EXPECT_EQ(value, "2 ");
  // The result is cut to the value's length, and the status says so.
  EXPECT_EQ(scanner::getpairval("DP", "DP=12345", "=:;", value), status::too_small);
  EXPECT_EQ(value, "12");
  EXPECT_EQ(scanner::getpairval("DP", "DP=12", "=:;", value), status::ok);
  EXPECT_EQ(scanner::getpairval("x", "abc=x", "=:;", value, false), status::too_small);
  EXPECT_EQ(value, "ab");
  // A missing key blanks the value and needs no room, so the status is ok even though "12345"
  // would not fit.
  EXPECT_EQ(scanner::getpairval("AN", "DP=12345", "=:;", value), status::ok);  // none: blank
}

// The status compares the word's full length with the room. "cdef" fits in 4 exactly and is ok;
// "cdefg" stores the same four characters but returns too_small, so the text alone does not reveal
// the cut.
TEST(Getword, SaysWhenTheWordDoesNotFit) {
  struct Case {
    const char* line;
    int n;
    std::size_t room;
    int status;
    const char* stored;
  } const cases[] = {
      {"ab cdef gh", 2, 4, status::ok, "cdef"},
      {"ab cdefg gh", 2, 4, status::too_small, "cdef"},
      {"ab cd", 2, 0, status::too_small, ""},  // an empty buffer holds no word
      {"ab", 2, 0, status::ok, ""},            // no word 2: nothing to hold
      {"ab \"a quoted\" x", 2, 8, status::ok, "a quoted"},
      {"ab \"a quoted one\" x", 2, 8, status::too_small, "a quoted"},
      {"", 1, 4, status::ok, "    "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line) + " word " + std::to_string(c.n));
    std::string w(c.room, 'z');
    EXPECT_EQ(scanner::getword(c.line, c.n, w), c.status);
    EXPECT_EQ(w.size(), c.room);
    EXPECT_EQ(text::rtrim(w), text::rtrim(c.stored));
  }
  std::string w(3, ' ');
  EXPECT_EQ(scanner::getword("x,abcd,y", 2, w, ','), status::too_small);
  // Word 7 is "145", whose three characters just fill the buffer.
  EXPECT_EQ(scanner::getword("P1 5 0 0 m 12/145", 7, w, ' ', 3), status::ok);
}

// notes holds code=label pairs, and value is looked up among the codes. with_value selects
// "2=affected" over plain "affected".
struct LabelCase {
  double value;
  const char* notes;
  bool with_value;
  const char* expected;
};

class Getlabel : public testing::TestWithParam<LabelCase> {};

TEST_P(Getlabel, LabelOfACode) {
  const LabelCase& c = GetParam();
  // The label keeps its 20 characters, and what the text does not fill must be blank, not 'z'.
  std::string label(20, 'z');
  scanner::getlabel(c.value, c.notes, label, c.with_value);
  EXPECT_EQ(label.size(), 20u);
  EXPECT_EQ(text::rtrim(label), c.expected) << c.value << " with " << c.notes;
}

// Without a matching code the value itself becomes the label. Whole numbers appear plain, 12.0 as
// "12"; others are rounded and keep a point to show it, so 2.6 becomes "3." and -2.4 becomes
// "-2.". The code "x" stands for the missing value and does not match 1.0.
INSTANTIATE_TEST_SUITE_P(
    Table, Getlabel,
    testing::Values(LabelCase{2.0, "1=unaffected;2=affected", false, "affected"},
                    LabelCase{2.0, "1=unaffected;2=affected", true, "2=affected"},
                    LabelCase{3.0, "1=unaffected;2=affected", false, "3"},
                    LabelCase{basics::missing_real, "x=missing 1=no", false, "missing"},
                    LabelCase{1.0, "x=missing 1=no", false, "no"},
                    LabelCase{2.0, "1=low:2=high", false, "high"},
                    LabelCase{2.5, "2.5=half", true, "2.5=half"},
                    LabelCase{2.6, "", false, "3."},
                    LabelCase{-2.4, "     ", false, "-2."},
                    LabelCase{12.0, "", false, "12"},
                    LabelCase{2.0, "a=1 2", false, "2"}));  // "a" is no number

// TABs are skipped like blanks. A text without a word gives its length + 1, so three blanks return
// 4 and an empty text returns 1; callers must check for that before using it as a column.
TEST(Sow, FirstNonBlankColumn) {
  EXPECT_EQ(scanner::sow("  \tab"), 4);
  EXPECT_EQ(scanner::sow("ab"), 1);
  EXPECT_EQ(scanner::sow("   "), 4);
  EXPECT_EQ(scanner::sow(""), 1);
}

// Trailing blanks are not trimmed first: "a b  " has one blank between the letters and two behind,
// which makes 3.
TEST(Countsep, CountsInTheWholeText) {
  EXPECT_EQ(scanner::countsep(',', "a,b,,c"), 3);
  EXPECT_EQ(scanner::countsep(' ', "a b  "), 3);
  EXPECT_EQ(scanner::countsep(';', "abc"), 0);
}

}  // namespace
