/*
 * Tests the comparison operators that turn a trait value into affected or unaffected. An operator
 * word is recognised by iscomp, and docomp turns it, with the threshold after it, into a numeric
 * code from 15 to 22. The other functions take that code: compsign and defpro show it as text, and
 * isaff applies it to a value. Code 0 stands for no operator. Most tests run a table of cases, and
 * printed messages are compared word for word.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "foundations/comp_ops.hpp"
#include "foundations/outstream.hpp"
#include "foundations/units.hpp"
#include "foundations/basics.hpp"

using comp_ops::isaff;

namespace {

// Returns what f prints. The output unit is set to 6, and stays so afterwards; the units are
// flushed before the capture ends, since text still in a buffer would be missing from the result.
std::string captured(const std::function<void()>& f) {
  outstream::outstr = 6;
  testing::internal::CaptureStdout();
  f();
  units::flush_all();
  return testing::internal::GetCapturedStdout();
}

// A 1-based word array as the command interpreter keeps it.
std::vector<std::string> words_of(std::vector<std::string> w) {
  // The empty string fills index 0, so the first real word is at 1.
  w.insert(w.begin(), std::string());
  return w;
}

// Words are matched in lower case with trailing blanks ignored. "eve" is enough for even and may
// be followed by more letters, while "ev" is too short.
TEST(CompOps, IscompKnowsTheOperatorWords) {
  const char* yes[] = {"<", ">", "lt", "gt", "und", "ove", ">=", "<=", "le", "ge",
                       "ne", "^=", "==", "eq", "odd", "eve", "even", "everything", "lt   "};
  const char* no[] = {"under", "over", "odd1", "=", "pat", "", "LT", "ev", "<>", "=<"};
  for (const char* w : yes) EXPECT_TRUE(comp_ops::iscomp(w)) << w;
  for (const char* w : no) EXPECT_FALSE(comp_ops::iscomp(w)) << w;
}

// moved is the number of words used up. odd and even take no threshold, so in "odd 5" the 5 is
// left for the caller; a comparison uses two words, and a missing or "x" threshold becomes the
// missing value.
TEST(CompOps, DocompReadsOperatorAndThreshold) {
  struct Case {
    std::vector<std::string> words;
    int code;
    double threshold;
    int moved;
  };
  const Case cases[] = {
      {{">=", "30"}, 17, 30.0, 2},   {{"over", "100"}, 16, 100.0, 2}, {{"under", "5"}, 15, 5.0, 2},
      {{"lt", "-1.5"}, 15, -1.5, 2}, {{"gt", "2"}, 16, 2.0, 2},       {{"le", "3"}, 18, 3.0, 2},
      {{"ge", "4"}, 17, 4.0, 2},     {{"ne", "0"}, 19, 0.0, 2},       {{"^=", "7"}, 19, 7.0, 2},
      {{"==", "2"}, 20, 2.0, 2},     {{"eq", "1"}, 20, 1.0, 2},       {{"<=", "9"}, 18, 9.0, 2},
      {{"odd", "5"}, 21, 1.0, 1},    {{"even"}, 22, 0.0, 1},          {{"oddity"}, 21, 1.0, 1},
      {{"pat", "3"}, 0, 0.0, 1},     {{">", "x"}, 16, basics::missing_real, 2},    {{">"}, 16, basics::missing_real, 2},
      // Two operator words in a row are read as one operator text.
      {{"<", ">", "5"}, 0, 0.0, 2},
  };
  for (const auto& c : cases) {
    std::vector<std::string> w = words_of(c.words);
    // No case expects -1, so a code or threshold that docomp failed to set would show.
    int pos = 1, code = -1;
    double thr = -1.0;
    bool ok = true;
    std::string out = captured([&] { ok = comp_ops::docomp(pos, w, code, thr); });
    EXPECT_EQ(code, c.code) << c.words[0];
    EXPECT_EQ(thr, c.threshold) << c.words[0];
    EXPECT_EQ(pos, 1 + c.moved) << c.words[0];
    EXPECT_EQ(out, "") << c.words[0];
    EXPECT_TRUE(ok) << c.words[0];
  }
}

TEST(CompOps, DocompStartsAtTheGivenWord) {
  std::vector<std::string> w = words_of({"tdt", "bmi", ">", "30", "pat"});
  int pos = 3, code = 0;
  double thr = 0.0;
  EXPECT_TRUE(comp_ops::docomp(pos, w, code, thr));
  EXPECT_EQ(code, 16);
  EXPECT_EQ(thr, 30.0);
  // The position ends on "pat", the first word after the threshold.
  EXPECT_EQ(pos, 5);
}

TEST(CompOps, DocompRefusesAnUnreadableThreshold) {
  struct Case {
    std::vector<std::string> words;
    std::string bad;
  };
  // A lone "=" is not an operator word, so it is taken as the threshold and refused. 1e999 is
  // refused because it exceeds the range of a double.
  const std::vector<Case> cases = {{{"<", "=", "5"}, "="}, {{">", "nan"}, "nan"},
                                   {{">", "inf"}, "inf"}, {{"gt", "1e999"}, "1e999"},
                                   {{"<=", "3x"}, "3x"}};
  for (const auto& c : cases) {
    std::vector<std::string> w = words_of(c.words);
    int pos = 1, code = 0;
    double thr = -1.0;
    bool ok = true;
    std::string out = captured([&] { ok = comp_ops::docomp(pos, w, code, thr); });
    EXPECT_FALSE(ok) << c.bad;
    EXPECT_EQ(out, "ERROR: Unable to read double precision number " + c.bad + "\n\n");
  }
}

TEST(CompOps, CompsignGivesTwoCharacters) {
  const char* signs[] = {" <", " >", ">=", "<=", "^=", "=="};
  for (int code = 15; code <= 20; ++code) EXPECT_EQ(comp_ops::compsign(code), signs[code - 15]);
  // Codes without a sign, odd and even included, give two blanks, so the width stays the same.
  for (int code : {0, 14, 21, 22}) EXPECT_EQ(comp_ops::compsign(code), "  ") << code;
}

TEST(CompOps, DefproPrintsTheDefinition) {
  struct Case {
    int code;
    double threshold;
    bool note;
    const char* text;
  };
  // A whole threshold prints without decimals and a fractional one with four; a missing one prints
  // as x. The note flag adds the leading words.
  const Case cases[] = {
      {16, 30.0, true, "NOTE:  Proband defined as trait value  > 30\n"},
      {17, 2.5, true, "NOTE:  Proband defined as trait value >=    2.5000\n"},
      {16, basics::missing_real, false, "  > x\n"},
      {21, basics::missing_real, false, "    x\n"},
      {0, 0.0, true, "NOTE:  Proband defined as trait value being present.\n"},
      {21, 1.0, false, " being odd.\n"},
      {22, 0.0, true, "NOTE:  Proband defined as trait value being even.\n"},
      {15, -3.0, false, "  < -3\n"},
      {20, 0.125, false, " ==    0.1250\n"},
  };
  for (const auto& c : cases) {
    std::string out = captured([&] { comp_ops::defpro(c.code, c.threshold, c.note); });
    EXPECT_EQ(out, c.text) << c.code << ' ' << c.threshold;
  }
}

TEST(CompOps, IsaffDichotomises) {
  const double nan = std::nan("");
  struct Case {
    double value, threshold;
    int code;
    double result;
  };
  // The result is 2 where the comparison holds and 1 where it does not. A missing value stays
  // missing, and a code that is no operator returns the value itself, as 3.7 does for codes 0 and
  // 14.
  const Case cases[] = {
      {basics::missing_real, 5.0, 16, basics::missing_real}, {7.0, 5.0, 16, 2.0},  {5.0, 5.0, 16, 1.0}, {5.0, 5.0, 17, 2.0},
      {4.0, 5.0, 15, 2.0},         {5.0, 5.0, 15, 1.0},  {5.0, 5.0, 18, 2.0}, {6.0, 5.0, 18, 1.0},
      {5.0, 5.0, 19, 1.0},         {4.0, 5.0, 19, 2.0},  {5.0, 5.0, 20, 2.0}, {4.0, 5.0, 20, 1.0},
      {2.5, 0.0, 21, 2.0},         {-3.0, 0.0, 21, 1.0}, {-3.0, 0.0, 22, 1.0}, {-4.0, 0.0, 22, 2.0},
      {2.4, 0.0, 22, 2.0},         {3.0, 1.0, 21, 2.0},  {3.7, 0.0, 0, 3.7},  {3.7, 0.0, 14, 3.7},
      // Not-a-number: only "not equal" holds.
      {nan, 5.0, 19, 2.0},         {5.0, nan, 19, 2.0},  {nan, 5.0, 15, 1.0}, {5.0, nan, 17, 1.0},
      {nan, 5.0, 20, 1.0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(isaff(c.value, c.threshold, c.code), c.result) << c.value << ' ' << c.code;
}

}  // namespace
