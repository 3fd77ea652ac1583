#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "dataset/ped_class.hpp"
#include "dataset/valuetext.hpp"
#include "foundations/text.hpp"
#include "foundations/basics.hpp"

using valuetext::idwidths;
using valuetext::juststr;

namespace {

TEST(Valuetext, JuststrPlacesTheContent) {
  struct Case {
    char how;
    const char* in;
    int width;
    const char* out;
  };
  const Case cases[] = {
      {'c', "ab   ", 5, " ab  "},    // odd surplus blank to the right
      {'c', "  abc ", 6, " abc  "},
      {'l', "  ab ", 5, "ab   "},
      {'r', "ab   ", 5, "   ab"},
      {'x', " a b ", 5, "  a b"},    // any other letter is right
      {'r', "ab  XY", 4, "  abXY"},  // beyond the width untouched
      {'l', "    XY", 4, "    XY"},  // blank over the width: left alone
      {'c', "abcdef", 6, "abcdef"},
  };
  for (const auto& c : cases) {
    std::string t = c.in;
    juststr(c.how, t, c.width);
    EXPECT_EQ(t, c.out) << c.how << " [" << c.in << "] " << c.width;
  }
}

TEST(Valuetext, WrallTokens) {
  struct Case {
    std::int32_t allele;
    int length;
    const char* out;
  };
  const Case cases[] = {
      {-10065, 3, "  A"}, {10067, 1, "C"}, {0, 3, "  -"},   {basics::missing, 3, "  x"},
      {12, 4, "  12"},    {-5, 2, " 5"},   {10000, 5, "10000"},
      // Too long for the field: first characters and a final "*".
      {1234, 3, "12*"},
  };
  for (const auto& c : cases) EXPECT_EQ(wrall(c.allele, c.length), c.out) << c.allele;
}

TEST(Valuetext, WrgtpStylesAndTokens) {
  struct Case {
    std::int32_t a1, a2;
    char sep;
    const char* labels;
    std::int32_t style;
    int n;
    const char* out;
  };
  const Case cases[] = {
      {1, 2, '/', "", 1, 7, "  1/2  "},
      {basics::missing, basics::missing, '/', "", 1, 7, "  x/x  "},
      {0, 0, '/', "", 1, 7, "  -/-  "},
      {10065, 10067, '/', "", 1, 7, "  A/C  "},
      {12, 134, '/', "", 1, 7, " 12/134"},
      {1, 2, '|', "", 1, 7, "  1|2  "},
      {-1, -2, '/', "", 3, 7, "  1:2  "},  // filled in
      {1, 2, '/', "", 3, 7, "  1/2  "},
      {-1, -2, '/', "", 2, 7, "  1:2  "},
      {1, 2, '/', "", 2, 7, "  1 2  "},    // even style: no separator
      {-1, -2, '/', "", 1, 7, "  1/2  "},  // style 1 never marks
      {1, 2, '/', "", 0, 7, "  1 2  "},
      {basics::missing, basics::missing, '/', "", 3, 7, "  x/x  "},  // missing is not filled in
      {1, 2, '/', "1=A 2=C", 1, 7, "  A/C  "},
      {1, 2, '/', "1=Apple 2=Cherry", 1, 7, "App/Che"},  // labels cut to 3
      {1, 3, '/', "1=A 2=C", 1, 7, "  A/3  "},           // no label: the number
      {-10065, 10084, '/', "", 3, 7, "  A:T  "},
      {1, 2, '/', "", 1, 15, "      1/2      "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wrgtp(c.a1, c.a2, c.sep, c.labels, c.style, c.n), c.out)
        << c.a1 << '/' << c.a2 << " style " << c.style << " n " << c.n;
  }
}

TEST(Valuetext, WrgtpBlanksTheWholeBuffer) {
  std::string t = "ZZZZZZZZZ";
  wrgtp(1, 2, t, '/', "", 1, 7);
  EXPECT_EQ(t, "  1/2    ");
  std::string shortbuf;
  wrgtp(1, 2, shortbuf, '/', "", 1, 7);
  EXPECT_EQ(shortbuf, "  1/2  ");
}

TEST(Valuetext, WrtraitNumbersInNineColumnsFourDecimals) {
  struct Case {
    double v;
    const char* out;
  };
  const Case cases[] = {
      {2.0, "     2   "},      {2.5, "   2.5000"},      {basics::missing_real, "     x   "},
      {123456.0, "123456   "},  {10001.5, "*********"},  {-999.5, "-999.5000"},
      {-1001.0, "-1001    "},   {9999.5, "9999.5000"},    {10000.0, " 10000   "},
      {-1000.0, " -1000   "},   {0.00004, "   0.0000"},   {1.0e10, "*********"},
  };
  for (const auto& c : cases) EXPECT_EQ(wrtrait(c.v, 9, "", 9, 4, 9), c.out) << c.v;
}

TEST(Valuetext, WrtraitKeepsTheDecimalPointColumnForOtherLengths) {
  // Not large, not whole: L - W + D decimals, the point at column W - D.
  EXPECT_EQ(wrtrait(2.5, 9, "", 9, 4, 12), "   2.5000000");
  EXPECT_EQ(wrtrait(2.5, 9, "", 9, 4, 7), "   2.50");
  // A whole number in the first min(W - D + 1, L) columns.
  EXPECT_EQ(wrtrait(2.0, 9, "", 9, 4, 4), "   2");
  EXPECT_EQ(wrtrait(basics::missing_real, 9, "", 9, 4, 12), "     x      ");
}

TEST(Valuetext, WrtraitLargeValues) {
  // General notation, fixed form: 123456.7 > 10^5 with 6 digits.
  EXPECT_EQ(wrtrait(123456.7, 9, "", 12, 6, 12), "123457.     ");
  // Exponent form cut to the field: 0.1235E+09 in 8 columns.
  EXPECT_EQ(wrtrait(123456789.5, 9, "", 12, 4, 12), "0.1235E+09  ");
  EXPECT_EQ(wrtrait(123456789.5, 9, "", 12, 4, 8), "0.1235E*");
  // The exponent form keeps its leading zero; with a minus sign it needs
  // D + 7 columns, else the field is asterisks.
  EXPECT_EQ(wrtrait(-123456789.5, 9, "", 11, 4, 11), "-0.1235E+09");
  EXPECT_EQ(wrtrait(-123456789.5, 9, "", 10, 4, 10), "**********");
  // A large whole number wider than the text.
  EXPECT_EQ(wrtrait(1234567.0, 9, "", 9, 4, 5), "1234*");
}

TEST(Valuetext, WrtraitByLocusType) {
  struct Case {
    double v;
    std::int32_t type;
    const char* labels;
    int l;
    const char* out;
  };
  const Case cases[] = {
      {2.0, 10, "", 9, "     y   "},
      {1.0, 10, "", 9, "     n   "},
      {3.0, 10, "", 9, "3        "},
      {1.0, 10, "1=Unaffected 2=Affected", 14, "n=Unaffected  "},
      {2.0, 10, "1=Unaffected 2=Affected", 14, "y=Affected    "},
      {basics::missing_real, 10, "", 9, "     x   "},
      {2.0, 11, "", 9, "2        "},
      {2.0, 11, "1=low 2=high", 9, "2=high   "},
      {0.95, 12, "", 9, "1.       "},  // protyp
      {10002.0, 1, "", 9, "   1/2   "},
      {10002.0, 33, "", 9, "   1/2   "},   // SNP store
      {10651067.0, 2, "", 7, "  A/C  "},   // letters restored
      {30003.0, 4, "", 9, "     3   "},    // haploid: one allele
      {10002.0, 4, "", 9, "   1/2   "},    // haploid, unequal
      {10002.0, 17, "", 9, "10002    "},   // dropped marker: a number
  };
  for (const auto& c : cases)
    EXPECT_EQ(wrtrait(c.v, c.type, c.labels, 9, 4, c.l), c.out) << c.v << " type " << c.type;
}

TEST(Valuetext, WridBracketsCutsAndJustifies) {
  std::string t(10, ' ');
  wrid('l', "ABCDEFGHIJKLMNOPQRST     ", t, 1);
  EXPECT_EQ(t, "[MNOPQRST]");
  t.assign(10, ' ');
  wrid('l', "ABCDEFGHIJKL", t, 0);  // cut also without brackets
  EXPECT_EQ(t, "EFGHIJKL  ");
  t.assign(8, 'z');
  wrid('r', "P1", t, 2);
  EXPECT_EQ(t, "    (P1)");
  t.assign(6, ' ');
  wrid('c', "ab", t, 1);
  EXPECT_EQ(t, " [ab] ");
}

ped_class::Ped_data two_pedigrees() {
  ped_class::Ped_data p;
  p.nped = 2;
  p.nobs = 4;
  p.pedigree = {"", text::pad("FAM", 25), text::pad("LONGPEDIGREE", 25)};
  p.num = {0, 3, 4};
  p.nfound = {0, 2, 1};
  p.actset = {0, 1, 0};
  p.pedno = {0, 1, 1, 1, 2};
  p.id = {"", text::pad("F1", 25), text::pad("MOTHER", 25), text::pad("C1", 25),
          text::pad("VERYLONGIDENT", 25)};
  p.fa = {0, basics::missing, basics::missing, 1, basics::missing};
  p.mo = {0, basics::missing, basics::missing, 2, basics::missing};
  p.sex = {0, 1, 2, 1, 2};
  return p;
}

TEST(Valuetext, IdwidthsCountsActivePedigreesOnly) {
  const ped_class::Ped_data p = two_pedigrees();
  std::array<std::int32_t, 5> w{};
  std::array<std::string, 5> f;
  idwidths(p, w, f);
  EXPECT_EQ(w[1], 3);
  EXPECT_EQ(w[2], 6);
  EXPECT_EQ(w[3], 2);
  EXPECT_EQ(w[4], 6);
  EXPECT_EQ(f[1], "a3");
  EXPECT_EQ(f[2], "a6");
  EXPECT_EQ(f[3], "a2");
  EXPECT_EQ(f[4], "a6");
}

TEST(Valuetext, IdwidthsAreAtLeastOne) {
  ped_class::Ped_data p = two_pedigrees();
  p.actset = {0, 0, 0};
  std::array<std::int32_t, 5> w{};
  std::array<std::string, 5> f;
  idwidths(p, w, f);
  EXPECT_EQ(w[1], 1);
  EXPECT_EQ(w[2], 1);
  EXPECT_EQ(w[3], 1);
  EXPECT_EQ(w[4], 1);
  EXPECT_EQ(f[3], "a1");
}

}  // namespace
