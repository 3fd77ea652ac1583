/*
 * Exercises readers that turn words into numbers, tests of a word's kind, fixed-width writers,
 * name shortening and indexing, and small array helpers. Where a call may print, it runs inside a
 * capture helper, so that value and message are checked from the same call. Variables passed by
 * reference are often preset to values the call must replace, or must leave alone on failure.
 * Arrays handed to the functions hold their first element at index 1.
 */
#include <gtest/gtest.h>

#include "common/kvtest.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "foundations/units.hpp"
#include "foundations/basics.hpp"

using numwords::ascend;
using numwords::copy;
using numwords::corstring;
using numwords::dmatch;
using numwords::frommega;
using numwords::fval2;
using numwords::is_strict_int;
using numwords::is_strict_real;
using numwords::isint;
using numwords::ismiss;
using numwords::isreal;
using numwords::locfmt;
using numwords::makeind;
using numwords::match;
using numwords::read_fval;
using numwords::read_ival;
using numwords::shorten;
using numwords::swap;
using numwords::wrform;

namespace {

// Runs f with standard output captured and returns what it wrote. The output unit is set on each
// call, so no test depends on what an earlier one left there. The flush must come before the
// capture is read, or text still held in a buffer would be missing. googletest allows one stdout
// capture at a time, so f must not call this function itself.
std::string captured(const std::function<void()>& f) {
  outstream::outstr = 6;
  testing::internal::CaptureStdout();
  f();
  units::flush_all();
  return testing::internal::GetCapturedStdout();
}

// Trailing blanks are ignored but a leading blank is not, and case counts: "NA" is missing, "na"
// is not. An empty word is not missing to ismiss, although fval turns it into missing_real.
TEST(NumWords, IsmissKnowsExactlyFourWords) {
  struct Case {
    const char* word;
    bool missing;
  };
  const Case cases[] = {{"x", true},  {"X", true},  {".", true},   {"NA", true}, {"x   ", true},
                        {"na", false}, {"Na", false}, {"", false},  {"   ", false}, {" x", false},
                        {"xx", false}, {"-", false},  {"NaN", false}};
  for (const auto& c : cases) EXPECT_EQ(ismiss(c.word), c.missing) << '"' << c.word << '"';
}

TEST(NumWords, FvalReadsNumbersAndSpecialWordsSilently) {
  struct Case {
    const char* word;
    double value;
  };
  // Blank words and a lone "-" read as missing too. D or d may mark the exponent: "-2.5D2" is -2.5
  // x 100 = -250. "1e-400", too small for a double, quietly becomes 0, while "1e400" is an error
  // in the next test. The comparison is exact, so missing_real has to be an ordinary number; a NaN
  // would not equal itself.
  const Case cases[] = {{"NA", basics::missing_real}, {"x", basics::missing_real}, {"X", basics::missing_real}, {".", basics::missing_real},
                        {"-", basics::missing_real},  {"", basics::missing_real},  {"    ", basics::missing_real}, {"y", 2.0},
                        {"Y", 2.0},      {"n", 1.0},     {"N", 1.0},     {"1e3", 1000.0},
                        {"1.5", 1.5},    {"-2.5D2", -250.0}, {"1d-2", 0.01}, {".5", 0.5},
                        {"5.", 5.0},     {"+3", 3.0},    {"-0.25E+1", -2.5}, {"1e-400", 0.0},
                        {"12   ", 12.0}};
  for (const auto& c : cases) {
    double v = 0.0;
    std::string out = captured([&] { v = fval(c.word); });
    EXPECT_EQ(v, c.value) << '"' << c.word << '"';
    EXPECT_EQ(out, "") << '"' << c.word << '"';
  }
}

TEST(NumWords, FvalOfAnUnreadableWordReportsItAndGivesZero) {
  const char* words[] = {"abc", "1e", "e5", "1.2.3", "Inf", "nan", "1e400", "+", "12a", "yes", "1,5", "--1"};
  for (const char* w : words) {
    double v = -1.0;
    std::string out = captured([&] { v = fval(w); });
    EXPECT_EQ(v, 0.0) << w;
    EXPECT_EQ(out, std::string("ERROR: Unable to read double precision number ") + w + "\n\n");
  }
  // The word is shown in its full length, trailing blanks included.
  std::string out = captured([] { fval("abc  "); });
  EXPECT_EQ(out, "ERROR: Unable to read double precision number abc  \n\n");
}

TEST(NumWords, Fval2IsSilentAndReportsThroughIos) {
  struct Case {
    const char* word;
    double value;
    int ios;
  };
  const Case cases[] = {{"abc", 0.0, 1}, {"NA", basics::missing_real, 0}, {"", basics::missing_real, 0}, {"-", basics::missing_real, 0},
                        {"7", 7.0, 0},   {"y", 2.0, 0},      {"N", 1.0, 0},    {"1e400", 0.0, 1}};
  for (const auto& c : cases) {
    // Both start at values no case expects, so a call that left either unset would fail. Missing
    // words count as read, with ios 0; a caller needs ios to tell a 0 that was read from the 0 of
    // a failure.
    double v = 123.0;
    int ios = 99;
    std::string out = captured([&] { fval2(c.word, v, ios); });
    EXPECT_EQ(v, c.value) << c.word;
    EXPECT_EQ(ios, c.ios) << c.word;
    EXPECT_EQ(out, "");
  }
}

// Plain decimals take a shorter road than the standard conversion: every
// value must still be the one the standard conversion gives, bit for bit,
// at the edges of that road (15 digits, signs, a point at either end).
TEST(NumWords, PlainDecimalsGiveTheStandardConversionsValue) {
  // from_chars takes a leading "-" but no "+", so the plus sign is stepped over first.
  const auto standard = [](const std::string& w) {
    double v = 0.0;
    const char* b = w.data() + (w[0] == '+' ? 1 : 0);
    std::from_chars(b, w.data() + w.size(), v);
    return v;
  };
  // "9007199254740993" is 2^53 + 1, which no double holds, so it must round as the standard
  // conversion rounds it. "0." covers a point at the end, which the generated words below never
  // have.
  std::vector<std::string> words = {"0", "-0", "+0", "0.", ".5", "-.5", "007", "123456789012345",
                                    "12345678901234.5", ".123456789012345", "999999999999999",
                                    "0.1", "0.128058", "-2.675", "1.000000000000001", "9007199254740993"};
  std::uint64_t x = 0x9E3779B97F4A7C15ull;  // a fixed stream of digit strings
  for (int k = 0; k < 20000; ++k) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    // The length runs from 1 to 16, one digit past the 15-digit edge. A point of 0 stands before
    // the first digit; a point equal to len is never reached by the loop, so that word has none.
    const int len = 1 + static_cast<int>(x % 16), point = static_cast<int>((x >> 8) % (len + 1));
    std::string w = (x >> 20) % 3 == 0 ? "-" : "";
    for (int j = 0; j < len; ++j) {
      if (j == point) w += '.';
      // The shift runs from 24 for j = 0 to 54 for j = 15, so it stays below the 64 bits of x.
      w += static_cast<char>('0' + (x >> (24 + 2 * (j % 16))) % 10);
    }
    words.push_back(w);
  }
  for (const std::string& w : words) {
    double v = 123.0;
    int ios = 99;
    fval2(w, v, ios);
    ASSERT_EQ(ios, 0) << w;
    const double want = standard(w);
    // Bytes are compared because == would let 0 pass for -0, and "-0" is among the words.
    ASSERT_EQ(std::memcmp(&v, &want, sizeof v), 0) << w << ": " << v << " against " << want;
  }
}

TEST(NumWords, IvalReadsSuffixesAndWholeExponents) {
  struct Case {
    const char* word;
    int value;
  };
  // A suffix multiplies the number before it, and the product must be whole: "1.5K" is 1.5 x 1000
  // = 1500 and "0.001M" is 1000. An empty or blank word gives 0 here, not a missing value as in
  // fval.
  const Case cases[] = {{"1.5K", 1500},          {"3K", 3000},         {"2M", 2000000},
                        {"1G", 1000000000},      {"2.5e3", 2500},      {"2E3", 2000},
                        {"-5K", -5000},          {"x", basics::missing},         {"NA", basics::missing},
                        {".", basics::missing},            {"", 0},              {"   ", 0},
                        {"-12", -12},            {"+7", 7},            {"2147483647", 2147483647},
                        {"-2147483648", std::numeric_limits<int>::min()}, {"0.001M", 1000}};
  for (const auto& c : cases) {
    int v = 1;
    std::string out = captured([&] { v = ival(c.word); });
    EXPECT_EQ(v, c.value) << c.word;
    EXPECT_EQ(out, "") << c.word;
  }
}

TEST(NumWords, IvalOfAnUnreadableWordReportsItAndGivesZero) {
  // Fractions, lower-case suffixes, a suffix after an exponent, values
  // outside the 32-bit range and words that are no numbers at all.
  const char* words[] = {"12a", "1.2345K", "3G", "2147483648", "-2147483649", "1.5", "K",
                         "1e3K", "12k", "-", "y", "2.5e0", "99999999999999999999"};
  for (const char* w : words) {
    int v = 1;
    std::string out = captured([&] { v = ival(w); });
    EXPECT_EQ(v, 0) << w;
    EXPECT_EQ(out, std::string("ERROR: Unable to read integer ") + w + "\n\n");
  }
}

TEST(NumWords, WordTests) {
  struct Case {
    const char* word;
    bool isint, isreal, strict_int, strict_real;
  };
  // The loose tests do not promise that a reader succeeds: isint is true for "-" and "y", yet ival
  // reports both as unreadable, and it is false for "NA", which ival reads as missing. The strict
  // tests want a written number, so empty words, single letters and suffixes fail them. "1.0" is
  // no integer to either integer test, although its value is whole.
  const Case cases[] = {
      // word      isint  isreal strict_int strict_real
      {"-", true, false, false, false},     {"+", true, false, false, false},
      {"K", false, false, false, false},    {"12K", true, false, false, false},
      {"-3M", true, false, false, false},   {"1.5", false, true, false, true},
      {"12", true, true, true, true},       {"-3", true, true, true, true},
      {"+44", true, true, true, true},      {"NA", false, false, false, false},
      {"x", true, true, false, false},      {"X", true, true, false, false},
      {".", true, true, false, false},      {"y", true, true, false, false},
      {"N", true, true, false, false},      {"", true, true, false, false},
      {"2e-3", false, true, false, true},   {"1D5", false, true, false, true},
      {"5-", false, false, false, false},   {"12KK", false, false, false, false},
      {"abc", false, false, false, false},  {"Inf", false, false, false, false},
      {"1.0", false, true, false, true},    {"-.5", false, true, false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isint(c.word), c.isint) << "isint " << c.word;
    EXPECT_EQ(isreal(c.word), c.isreal) << "isreal " << c.word;
    EXPECT_EQ(is_strict_int(c.word), c.strict_int) << "is_strict_int " << c.word;
    EXPECT_EQ(is_strict_real(c.word), c.strict_real) << "is_strict_real " << c.word;
  }
}

TEST(NumWords, LocfmtReadsCountAndType) {
  struct Case {
    const char* word;
    int count, type;
  };
  // A word without digits counts as 1, so "x" gives count 1. A missing or unknown letter gives
  // type 9, as in "20" and "7q". Case counts: "12M" falls to 9 where "100m" gives type 1.
  const Case cases[] = {{"100m", 100, 1}, {"x", 1, 2},  {"20", 20, 9}, {"5a", 5, 10},
                        {"3s", 3, 33},    {"7q", 7, 9}, {"m", 1, 1},   {"12M", 12, 9}};
  for (const auto& c : cases) {
    int count = 0, type = 0;
    EXPECT_TRUE(locfmt(c.word, count, type)) << c.word;
    EXPECT_EQ(count, c.count) << c.word;
    EXPECT_EQ(type, c.type) << c.word;
  }
}

TEST(NumWords, BadNumberWordsAreRefused) {
  // Locus counts with a sign or beyond 32 bits.
  for (const char* w : {"-5m", "+3q", "99999999999m", ".5a"}) {
    int count = 0, type = 0;
    bool ok = true;
    const std::string out = kvtest::capture([&] { ok = locfmt(w, count, type); });
    EXPECT_FALSE(ok) << w;
    EXPECT_EQ(out, "ERROR: Unable to read integer " + std::string(w) + "\n\n") << w;
  }
  // The checked readers keep the old value.
  for (const char* w : {"1e300", "99999999999", "2.5", "abc", "nan"}) {
    // 17 differs from the 0 that ival gives on failure, so a reader that clears the value before
    // reporting is caught.
    std::int32_t v = 17;
    bool ok = true;
    const std::string out = kvtest::capture([&] { ok = read_ival(w, v); });
    EXPECT_FALSE(ok) << w;
    EXPECT_EQ(v, 17) << w;
    EXPECT_EQ(out, "ERROR: Unable to read integer " + std::string(w) + "\n\n") << w;
  }
  for (const char* w : {"nan", "inf", "1e999", "1.5.2"}) {
    double v = 17.0;
    bool ok = true;
    const std::string out = kvtest::capture([&] { ok = read_fval(w, v); });
    EXPECT_FALSE(ok) << w;
    EXPECT_EQ(v, 17.0) << w;
    EXPECT_EQ(out, "ERROR: Unable to read double precision number " + std::string(w) + "\n\n")
        << w;
  }
  std::int32_t v = 0;
  EXPECT_TRUE(read_ival("3K", v));
  EXPECT_EQ(v, 3000);
}

TEST(NumWords, PstringWritesSixCharacters) {
  struct Case {
    double p;
    const char* text;
  };
  // From 0.0001 up there are four decimals; below that, one rounded digit and an exponent, so
  // 9.96e-5 becomes "1e-4". Text wider than six characters turns into stars: 9.9999 fits, but
  // 9.99996 rounds to 10.0000, which has seven. Negative values and NaN give a point among blanks,
  // infinity gives stars.
  const Case cases[] = {{0.05, "0.0500"},   {0.0, "0.0   "},   {1.2e-5, "1e-5  "}, {9.96e-5, "1e-4  "},
                        {0.0123, "0.0123"}, {1.0, "1.0000"},   {0.0001, "0.0001"}, {1.234e-5, "1e-5  "},
                        {5.6e-5, "6e-5  "}, {3e-12, "3e-12 "}, {1e-300, "1e-300"}, {10.0, "******"},
                        {9.99996, "******"}, {9.9999, "9.9999"}, {-1e-17, " .    "},
                        {std::nan(""), " .    "}, {HUGE_VAL, "******"}};
  for (const auto& c : cases) {
    EXPECT_EQ(pstring(c.p), c.text) << c.p;
    // Appended to a line, the same text after what the line holds.
    std::string line = "ab";
    put_pstring(line, c.p);
    EXPECT_EQ(line, std::string("ab") + c.text) << c.p;
  }
}

TEST(NumWords, CorstringWritesSixCharacters) {
  struct Case {
    double r;
    const char* text;
  };
  // A negative value gives up its leading zero to make room for the sign, so -0.1234 is "-.1234".
  // From -1 down, and for NaN, the text is "-1" padded with blanks.
  const Case cases[] = {{0.5, "0.5000"},  {1.0, "1.0000"},  {-0.5, "-.5000"},  {0.25, "0.2500"},
                        {-1.0, "-1    "}, {-2.0, "-1    "}, {std::nan(""), "-1    "},
                        {0.0, "0.0000"},  {-0.1234, "-.1234"},
                        // Rounds to -1.0000, which does not fit: shown as -1.
                        {-0.99999, "-1    "}};
  for (const auto& c : cases) EXPECT_EQ(corstring(c.r), c.text) << c.r;
}

TEST(NumWords, FrommegaGivesBasePairs) {
  struct Case {
    double x;
    const char* text;
  };
  // The value times 1000000, as a whole number at the left of a 20-character field. 12.345678 has
  // no exact binary form, yet its last digit must still come out right.
  const Case cases[] = {{1.5, "1500000"}, {0.0001, "100"},   {0.0, "0"},       {12.345678, "12345678"},
                        {0.012345, "12345"}, {1e-7, "0"},    {248.956422, "248956422"},
                        {-0.5, "-500000"}};
  for (const auto& c : cases) EXPECT_EQ(frommega(c.x), text::pad(c.text, 20)) << c.x;
}

TEST(NumWords, WrformBuildsFieldSpecifications) {
  EXPECT_EQ(wrform('a', 12, 0), "(a12)");
  EXPECT_EQ(wrform('i', 5, 3), "(i5)");
  EXPECT_EQ(wrform('f', 8, 3), "(f8.3)");
  EXPECT_EQ(wrform('g', 10, 4), "(g10.4)");
}

TEST(NumWords, ShortenTellsCollidingNamesApart) {
  // Slot 0 is a filler because k and n count names from 1. Cut to 8 characters, names 1 and 2 both
  // become "rs123456", so the last character gives way to a mark, A for the first and B for the
  // second. Name 5 collides with nothing and keeps its last character.
  const std::vector<std::string> names = {"", "rs1234567", "rs1234568", "abcde", "abcdefgh", "rs9999999"};
  const int n = 5;
  struct Case {
    int k;
    const char* cut;
    const char* message;
  };
  const Case cases[] = {
      {1, "rs12345A", "Shortened \"rs1234567\" to \"rs12345A\"\n"},
      {2, "rs12345B", "Shortened \"rs1234568\" to \"rs12345B\"\n"},
      {3, "abcde   ", ""},
      // A name of exactly the width is reported although it is unchanged.
      {4, "abcdefgh", "Shortened \"abcdefgh\" to \"abcdefgh\"\n"},
      {5, "rs999999", "Shortened \"rs9999999\" to \"rs999999\"\n"},
  };
  for (const auto& c : cases) {
    std::string cut;
    std::string out = captured([&] { cut = shorten(c.k, n, names, 8); });
    EXPECT_EQ(cut, c.cut) << c.k;
    EXPECT_EQ(out, c.message) << c.k;
  }
}

TEST(NumWords, ShortenMarksManyCollisionsUntilTheMarksRunOut) {
  // 70 names that all agree in their first 8 characters.
  std::vector<std::string> names(1);
  for (int i = 0; i < 70; ++i) names.push_back("abcdefgh" + std::to_string(100 + i));
  const int n = 70;
  struct Case {
    int k;
    char mark;
  };
  // The mark follows the name's place among those that collide: 1 to 26 take A to Z, 27 to 52 take
  // a to z, and 53 to 62 take 0 to 9.
  const Case cases[] = {{1, 'A'}, {2, 'B'}, {26, 'Z'}, {27, 'a'}, {52, 'z'}, {53, '0'}, {62, '9'}};
  for (const auto& c : cases) {
    std::string cut;
    captured([&] { cut = shorten(c.k, n, names, 8); });
    EXPECT_EQ(cut, std::string("abcdefg") + c.mark) << c.k;
  }
  // Beyond the last distinct mark: an error and the plain cut name.
  std::string cut;
  std::string out = captured([&] { cut = shorten(63, n, names, 8); });
  EXPECT_EQ(cut, "abcdefgh");
  EXPECT_EQ(out,
            "ERROR: too many collisions caused by truncation of \"abcdefgh162\"\n"
            "Shortened \"abcdefgh162\" to \"abcdefgh\"\n");
}

TEST(NumWords, MakeindAttachesTheCode) {
  struct Case {
    int form;
    const char* name;
    int pos, width, num;
    const char* result;
  };
  // Codes below 100 are two digits. From 100 on they are letter pairs, 26 x 26 = 676 in upper
  // case, then 676 in lower case: 125 is 25 past "AA", so "AZ"; 776 is "aa"; 1452 wraps round to
  // "aa" again. Form 1 appends "_" and the code, form 2 the code alone. When that would pass
  // width, the code and "_" overwrite the first three characters instead: 9 + 3 > 10 turns
  // "ABCDEFGHI" into "05_DEFGHI".
  const Case cases[] = {
      {1, "PED1", 4, 10, 3, "PED1_03"},       {1, "PED1", 4, 10, 100, "PED1_AA"},
      {1, "PED1", 4, 10, 776, "PED1_aa"},     {1, "PED1", 4, 10, 1452, "PED1_aa"},
      {1, "PED1", 4, 10, 99, "PED1_99"},      {1, "PED1", 4, 10, 125, "PED1_AZ"},
      {1, "PED1", 4, 10, 126, "PED1_BA"},     {1, "PED1", 4, 10, 775, "PED1_ZZ"},
      {1, "PED1", 4, 10, 801, "PED1_az"},     {1, "PED1", 4, 10, 802, "PED1_ba"},
      {1, "ABCDEFG", 7, 10, 12, "ABCDEFG_12"},
      {1, "ABCDEFGHI", 9, 10, 5, "05_DEFGHI"}, {1, "ABCDEFGH", 8, 10, 5, "05_DEFGH"},
      // A full-width name that already ends in "_" and a code becomes a number
      // made from its characters 2 to 10 (405248 for "BCDEFG_01").
      {1, "ABCDEFG_01", 10, 10, 2, "02_ 405248"},
      {1, "F123456789012345678901", 22, 25, 7, "F123456789012345678901_07"},
      {2, "PED1", 4, 10, 3, "PED103"},        {2, "ABCDEFGH", 8, 10, 5, "ABCDEFGH05"},
      {2, "ABCDEFGHI", 9, 10, 5, "05_DEFGHI"},
  };
  for (const auto& c : cases) {
    std::string name = text::pad(c.name, 25);
    makeind(c.form, c.num, c.pos, c.width, name);
    EXPECT_EQ(name, text::pad(c.result, 25)) << c.name << ' ' << c.num;
  }
}

TEST(NumWords, MatchAndDmatchBisect) {
  const std::vector<int> a = {0, 1, 3, 7, 9};
  struct Case {
    int key, pos;
  };
  // Position 0 means not found, for a key in a gap (4) as well as for one past the end (10). The
  // values from index 1 up must ascend for the bisection to work.
  const Case cases[] = {{7, 3}, {4, 0}, {1, 1}, {9, 4}, {0, 0}, {10, 0}};
  for (const auto& c : cases) {
    int pos = -1;
    match(c.key, 4, a, pos);
    EXPECT_EQ(pos, c.pos) << c.key;
  }
  int pos = -1;
  match(7, 0, a, pos);
  EXPECT_EQ(pos, 0);
  const std::vector<double> d = {0.0, 1.0, 2.5, 4.0};
  dmatch(2.5, 3, d, pos);
  EXPECT_EQ(pos, 2);
  dmatch(2.4, 3, d, pos);
  EXPECT_EQ(pos, 0);
}

TEST(NumWords, ArrayHelpers) {
  std::vector<int> a(5, 0);
  ascend(4, a);
  EXPECT_EQ(a, (std::vector<int>{0, 1, 2, 3, 4}));
  // The -1 in slots 0 and 4 must survive: copy writes elements 1 to 3 and nothing around them.
  std::vector<int> b(5, -1);
  copy(3, a, b);
  EXPECT_EQ(b, (std::vector<int>{-1, 1, 2, 3, -1}));
  int x = 3, y = -8;
  swap(x, y);
  EXPECT_EQ(x, -8);
  EXPECT_EQ(y, 3);
}

}  // namespace
