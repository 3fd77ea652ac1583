// Edit descriptors pinned case by case: (descriptor, value, exact text).
// The expected texts follow the classic edit-descriptor rules; every unclear
// case was checked against an independent reference formatter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "foundations/formatter.hpp"
#include "foundations/basics.hpp"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A descriptor such as "F4.2", "E12.4E3", "I5.3", "G0.3" or "Z8" taken apart.
struct Desc {
  char kind = 0;
  // A d of -1 marks a descriptor written without ".d", which must stay apart from an explicit
  // zero: "I0" of 0 is expected as "0", but "I0.0" of 0 as a blank. An e of 0 means no exponent
  // width was given.
  int w = 0, d = -1, e = 0;
};

// Walks the text once, with strtol leaving q on the first character it did not use. "E12.4E3"
// gives kind E, then w = 12 stopping at the point, d = 4 stopping at the second E, and e = 3. A
// bare "A" has no digits, so w is 0. The text must hold at least its kind letter, since reading
// starts one past it.
Desc parse(const std::string& s) {
  Desc r;
  r.kind = s[0];
  const char* p = s.c_str() + 1;
  char* q = nullptr;
  r.w = static_cast<int>(std::strtol(p, &q, 10));
  // The argument q + 1 is evaluated before strtol writes q, so q moves from the point to the
  // character after the decimals, where the next line looks for an E.
  if (*q == '.') r.d = static_cast<int>(std::strtol(q + 1, &q, 10));
  if (*q == 'E') r.e = static_cast<int>(std::strtol(q + 1, &q, 10));
  return r;
}

// Picks the formatter call from the kind letter. The exponent width is passed on for E alone, so
// an "Ee" suffix on a D or G row would have no effect.
std::string real_field(const std::string& desc, double v) {
  Desc d = parse(desc);
  switch (d.kind) {
    case 'F': return formatter::fw(v, d.w, d.d);
    case 'E': return formatter::ew(v, d.w, d.d, d.e);
    case 'D': return formatter::dw(v, d.w, d.d);
    case 'G': return formatter::gw(v, d.w, d.d);
  }
  // No row expects "?", so a mistyped kind letter shows up as a failed case.
  return "?";
}

std::string int_field(const std::string& desc, std::int64_t v) {
  Desc d = parse(desc);
  // The cast wraps a negative value modulo 2^64, so -1 is handed over as sixteen hexadecimal F
  // digits. Every letter other than Z goes to the integer form below.
  if (d.kind == 'Z') return formatter::zw(static_cast<std::uint64_t>(v), d.w, d.d);
  return formatter::iw(v, d.w, d.d);
}

struct RealCase {
  const char* desc;
  double v;
  const char* want;
};

struct IntCase {
  const char* desc;
  std::int64_t v;
  const char* want;
};

struct TextCase {
  const char* desc;
  const char* v;
  const char* want;
};

// Neighbouring rows step across one boundary at a time. 0.5 with two decimals keeps its leading
// zero in width 4, loses it in width 3 and becomes asterisks in width 2; width 0 takes the
// shortest form. For G the choice of form follows the rounded value: in G12.4, 9999.4 stays fixed
// as "9999." plus four blanks, while 9999.5 rounds to five digits and turns into 0.1000E+05. A
// three-digit exponent drops its letter unless the descriptor gives an exponent width.
const RealCase kReal[] = {
    {"F4.2", 0.5, "0.50"},
    {"F3.2", 0.5, ".50"},
    {"F2.2", 0.5, "**"},
    {"F5.2", -0.5, "-0.50"},
    {"F4.2", -0.5, "-.50"},
    {"F0.2", 0.5, ".50"},
    {"F0.2", -0.5, "-.50"},
    {"F0.3", 12.25, "12.250"},
    {"F3.0", 0.4, " 0."},
    {"F2.0", 0.4, "0."},
    {"F1.0", 0.4, "*"},
    {"F2.0", -0.4, "0."},
    {"F0.0", -0.4, "0."},
    {"F0.0", 7.0, "7."},
    {"F7.0", 1234.5678, "  1235."},
    {"F5.2", -0.001, " 0.00"},
    {"F5.2", -0.0051, "-0.01"},
    {"F4.2", -0.001, "0.00"},
    {"F3.2", -0.001, ".00"},
    {"F5.2", -0.0, " 0.00"},
    {"F0.3", -0.0, ".000"},
    {"F10.3", -0.0, "     0.000"},
    {"F6.3", -0.0004, " 0.000"},
    {"F25.2", -1e-30, "                     0.00"},
    {"E10.3", -0.0, " 0.000E+00"},
    {"G10.3", -0.0, "  0.00    "},
    {"G10.3", -0.0001, "-0.100E-03"},
    {"F3.0", 0.5, " 0."},
    {"F3.0", 1.5, " 2."},
    {"F3.0", 2.5, " 2."},
    {"F3.0", 3.5, " 4."},
    {"F4.2", 0.125, "0.12"},
    {"F4.2", 0.375, "0.38"},
    {"F5.2", 2.675, " 2.67"},
    {"F5.2", 1.005, " 1.00"},
    {"F4.1", 0.25, " 0.2"},
    {"F4.1", 0.45, " 0.5"},
    {"E9.2", 1234.5, " 0.12E+04"},
    {"F3.0", 100.0, "***"},
    {"F5.2", 100.0, "*****"},
    {"F6.2", -100.0, "******"},
    {"F4.1", -9.99, "****"},
    {"E8.3", -0.5, "********"},
    {"E9.3", -0.5, "-.500E+00"},
    {"E10.3", -0.5, "-0.500E+00"},
    {"F8.3", 3.14159265358979, "   3.142"},
    {"F10.4", -123.456, " -123.4560"},
    {"F12.6", 1e-5, "    0.000010"},
    {"F0.2", 1e10, "10000000000.00"},
    {"E12.4", 1234.5678, "  0.1235E+04"},
    {"E12.4", -0.000123456, " -0.1235E-03"},
    {"E10.3", 0.0, " 0.000E+00"},
    {"E12.4", 1e-5, "  0.1000E-04"},
    {"E12.4", 9.99995, "  0.1000E+02"},
    {"E9.3", 0.5, "0.500E+00"},
    {"E12.4", 1e100, "  0.1000+101"},
    {"E12.4", 1e-100, "  0.1000E-99"},
    {"E12.4", 1.7976931348623157e308, "  0.1798+309"},
    {"E12.4", 5e-324, "  0.4941-323"},
    {"E10.3", -9.99e99, "-0.999+100"},
    {"E12.4E3", 1e100, " 0.1000E+101"},
    {"E12.4E3", 1234.5, " 0.1234E+004"},
    {"E12.4E2", 1e100, "************"},
    {"E11.3E1", 1e9, "***********"},
    {"E11.3E1", 1e10, "***********"},
    {"E0.3", 1234.5, "0.123E+4"},
    {"E0.3", 0.5, "0.500"},
    {"E0.3", -0.5, "-0.500"},
    {"E0.3", 1e100, "0.100E+101"},
    {"E0.4", -1.23e-5, "-0.1230E-4"},
    {"E0.3E3", 1e10, "0.100E+011"},
    {"D12.4", 1234.5678, "  0.1235D+04"},
    {"D10.3", 1e-100, " 0.100D-99"},
    {"G12.4", 0.0, "   0.000    "},
    {"G10.3", 0.0, "  0.00    "},
    {"G6.1", 0.0, "0.    "},
    {"G12.4", 0.1, "  0.1000    "},
    {"G12.4", 0.09995, "  0.9995E-01"},
    {"G12.4", 0.099995, "  0.1000    "},
    {"G12.4", 0.0999949, "  0.9999E-01"},
    {"G12.4", 1.0, "   1.000    "},
    {"G12.4", 9.99949, "   9.999    "},
    {"G12.4", 9.99951, "   10.00    "},
    {"G12.4", 1234.5678, "   1235.    "},
    {"G12.4", 9999.4, "   9999.    "},
    {"G12.4", 9999.5, "  0.1000E+05"},
    {"G12.4", 12345.0, "  0.1234E+05"},
    {"G12.4", 1e-5, "  0.1000E-04"},
    {"G12.4", -2.5, "  -2.500    "},
    {"G12.4", 1e100, "  0.1000+101"},
    {"G9.4", -0.5, "*********"},
    {"G8.3", 0.5, ".500    "},
    {"G7.3", 0.5, "*******"},
    {"G9.2", 0.0025, " 0.25E-02"},
    {"G5.1", 3.0, "*****"},
    {"G0.3", 12.5, "12.5"},
    {"G0.3", 0.5, "0.500"},
    {"G0.3", 0.0, "0.00"},
    {"G0.3", 123.4, "123."},
    {"G0.3", 1e5, "0.100E+6"},
    {"G0.3", 0.09, "0.900E-1"},
    {"F8.2", kInf, "Infinity"},
    {"F7.2", kInf, "    Inf"},
    {"F2.2", kInf, "**"},
    {"F9.2", -kInf, "-Infinity"},
    {"F8.2", -kInf, "    -Inf"},
    {"F3.2", -kInf, "***"},
    {"F0.2", kInf, "Inf"},
    {"F5.2", kNaN, "  NaN"},
    {"F2.2", kNaN, "**"},
    {"E12.4", -kInf, "   -Infinity"},
    {"G12.4", kNaN, "         NaN"},
};

// Here d is the least number of digits, and the sign is not counted in it: I3.3 holds 42 as "042",
// but -42 would need four columns and gives asterisks. With d = 0 a zero value has no digits at
// all, so the field is blank, and even I0.0 yields one blank.
const IntCase kInt[] = {
    {"I5", 42LL, "   42"},
    {"I5", -42LL, "  -42"},
    {"I2", -42LL, "**"},
    {"I3", 1000LL, "***"},
    {"I1", -1LL, "*"},
    {"I0", 0LL, "0"},
    {"I0", -2147483648LL, "-2147483648"},
    {"I0", INT64_MAX, "9223372036854775807"},
    {"I20", INT64_MIN, "-9223372036854775808"},
    {"I5.3", 7LL, "  007"},
    {"I5.3", -7LL, " -007"},
    {"I0.3", -5LL, "-005"},
    {"I3.3", 42LL, "042"},
    {"I3.3", -42LL, "***"},
    {"I5.0", 0LL, "     "},
    {"I0.0", 0LL, " "},
    {"I3.0", 7LL, "  7"},
    {"I2.2", 5LL, "05"},
    {"Z0", 255LL, "FF"},
    {"Z8", 255LL, "      FF"},
    {"Z8.4", 255LL, "    00FF"},
    {"Z2", 4095LL, "**"},
    {"Z0", -1LL, "FFFFFFFFFFFFFFFF"},
    {"Z3.0", 0LL, "   "},
    {"Z0", 123456789012LL, "1CBE991A14"},
};

// Text shorter than the field is pushed to the right, and longer text keeps its leftmost
// characters. Blanks count as text, so "  x " cut to two columns is two blanks.
const TextCase kText[] = {
    {"A", "abc", "abc"},
    {"A5", "abc", "  abc"},
    {"A2", "abc", "ab"},
    {"A3", "abc", "abc"},
    {"A1", "", " "},
    {"A4", "  x ", "  x "},
    {"A2", "  x ", "  "},
};

}  // namespace

TEST(Formatter, RealDescriptors) {
  // Each row is checked with EXPECT, so one failure does not hide the rows after it, and the
  // message names the descriptor and value.
  for (const auto& c : kReal)
    EXPECT_EQ(real_field(c.desc, c.v), c.want) << c.desc << " of " << c.v;
}

TEST(Formatter, IntegerAndHexDescriptors) {
  for (const auto& c : kInt)
    EXPECT_EQ(int_field(c.desc, c.v), c.want) << c.desc << " of " << c.v;
}

TEST(Formatter, TextDescriptor) {
  for (const auto& c : kText) {
    Desc d = parse(c.desc);
    EXPECT_EQ(formatter::aw(c.v, d.w), c.want) << c.desc << " of '" << c.v << "'";
  }
}

TEST(Formatter, EveryFieldHasItsWidth) {
  // Whatever the value, a field of width w is w characters: the columns of
  // a table stay aligned even when a value overflows.
  const double values[] = {0.0, -0.0, 0.5, -0.5, 9.995, -123.456, 1e-300, 1e300, kInf, -kInf, kNaN};
  // Widths start at 1 because width 0 means a field that grows to fit. Keeping d below w leaves a
  // column for the point; the 105 pairs of w and d run over all 11 values.
  for (double v : values)
    for (int w = 1; w <= 14; ++w)
      for (int d = 0; d < w; ++d) {
        EXPECT_EQ(formatter::fw(v, w, d).size(), static_cast<std::size_t>(w)) << "F" << w << "." << d << " of " << v;
        // Exponent forms without digits are pinned separately in
        // DegenerateDescriptorsGiveAsterisks.
        if (d >= 1) {
          EXPECT_EQ(formatter::ew(v, w, d).size(), static_cast<std::size_t>(w)) << "E" << w << "." << d;
          EXPECT_EQ(formatter::gw(v, w, d).size(), static_cast<std::size_t>(w)) << "G" << w << "." << d;
        }
      }
}

TEST(Formatter, LongFixedFields) {
  // The largest double in F0.2: all 309 integer digits and two decimals.
  std::string s = formatter::fw(std::numeric_limits<double>::max(), 0, 2);
  // 309 integer digits, the point and two decimals make 312.
  EXPECT_EQ(s.size(), 312u);
  EXPECT_EQ(s.substr(0, 6), "179769");
  // The largest double is a whole number, so its decimals must be zeros.
  EXPECT_EQ(s.substr(s.size() - 3), ".00");
  EXPECT_EQ(formatter::fw(1.0, 0, 120), "1." + std::string(120, '0'));
}

TEST(Formatter, ReadBackKeepsTheExponentLetter) {
  // The same text as Gw.d wherever the exponent has two digits or the
  // fixed form is used; a three-digit exponent keeps its letter, so that
  // the text reads back as the number, the field growing by what it needs.
  struct Case { double v; int w, d; const char* want; };
  // The first value needs 11 characters, so width 9 grows to 11 and width 12 gets one blank in
  // front. The literal 4.9e-324 is stored as the smallest subnormal, about 4.9407e-324, which is
  // why its text shows 0.4941.
  const Case cases[] = {
      {0.3516e-209, 9, 4, "0.3516E-209"},  {0.3516e-209, 12, 4, " 0.3516E-209"},
      {-2.5e-150, 14, 6, "-0.250000E-149"}, {1e300, 10, 3, "0.100E+301"},
      {4.9e-324, 9, 4, "0.4941E-323"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatter::gw_readback(c.v, c.w, c.d), c.want) << c.v;
    // Both sides are parsed text, because d digits need not give back c.v itself. The letter
    // matters here: strtod would stop at the sign in "0.3516-209" and return 0.3516.
    EXPECT_EQ(std::strtod(formatter::gw_readback(c.v, c.w, c.d).c_str(), nullptr),
              std::strtod(c.want, nullptr));
  }
  // Width 9 is narrow on purpose: the two forms must also agree where the leading zero is dropped
  // or the field overflows, as for -1e97 with four digits.
  for (const double v : {0.8050e-29, 0.05, 1e-5, 0.0, -0.0, 123.456, -1e97, 9.99995e-100, kNaN, kInf})
    for (const int w : {9, 12, 14})
      EXPECT_EQ(formatter::gw_readback(v, w, 4), formatter::gw(v, w, 4)) << v << " " << w;
  // 9.99995e-100 rounds to 0.1000E-98: two exponent digits after rounding.
  EXPECT_EQ(formatter::gw_readback(9.99995e-100, 12, 4), "  0.1000E-98");
}

TEST(Formatter, DegenerateDescriptorsGiveAsterisks) {
  // Exponent forms need at least one digit.
  EXPECT_EQ(formatter::ew(5.0, 8, 0), "********");
  EXPECT_EQ(formatter::gw(5.0, 8, 0), "********");
  // Gw.d with no room for the fixed part besides the four blanks.
  EXPECT_EQ(formatter::gw(1.0, 4, 1), "****");
}

TEST(Formatter, BlanksAndStars) {
  EXPECT_EQ(formatter::nx(3), "   ");
  EXPECT_EQ(formatter::nx(0), "");
  // A negative count is treated as zero, so a caller may pass a computed gap without checking its
  // sign.
  EXPECT_EQ(formatter::nx(-2), "");
  EXPECT_EQ(formatter::stars(4), "****");
  EXPECT_EQ(formatter::stars(0), "");
}

TEST(Formatter, FreeFormat) {
  // A leading blank, integers in full, reals in the shortest text that reads
  // back to the same value.
  struct {
    // 0.30000000000000004 needs all 17 digits because 0.3 is a different double. A whole value
    // such as 2.0 is written without a point.
    double v;
    const char* want;
  } reals[] = {{0.1, " 0.1"}, {2.0, " 2"}, {-1.5, " -1.5"}, {1e-5, " 1e-05"}, {1e20, " 1e+20"},
               {0.30000000000000004, " 0.30000000000000004"}, {kInf, " Infinity"}, {-kInf, " -Infinity"},
               {kNaN, " NaN"}};
  for (const auto& c : reals) EXPECT_EQ(formatter::free_real(c.v), c.want);
  EXPECT_EQ(formatter::free_int(0), " 0");
  // This ties the text to the value of basics::missing; changing that constant fails here.
  EXPECT_EQ(formatter::free_int(basics::missing), " -9999");
  // The smallest 64-bit integer has no positive counterpart, so a conversion that negates first
  // would overflow on it.
  EXPECT_EQ(formatter::free_int(std::numeric_limits<std::int64_t>::min()), " -9223372036854775808");
  EXPECT_EQ(formatter::free_text("ab c"), " ab c");
  EXPECT_EQ(formatter::free_text(""), " ");
}

// One digit stands before the point and d after it, so 123.45 with d = 4 shows five digits as
// 1.2345D+02. Rounding can carry into a new digit: 9.99999999 becomes 10 and must be written as
// 1.0000D+01. As in the plain D form, a three-digit exponent takes the place of the letter.
TEST(Formatter, ScaledDDescriptor) {
  struct Case {
    double v;
    int w, d;
    const char* out;
  };
  // The vector type is spelled out because nested braces alone give the loop no type to deduce;
  // the temporary lives until the loop ends.
  for (const Case& c : std::vector<Case>{{123.45, 11, 4, " 1.2345D+02"},
                                         {-0.00123456, 15, 6, "  -1.234560D-03"},
                                         {0.0, 18, 10, "  0.0000000000D+00"},
                                         {1e150, 15, 6, "   1.000000+150"},
                                         {9.99999999, 11, 4, " 1.0000D+01"}}) {
    EXPECT_EQ(formatter::dw1p(c.v, c.w, c.d), c.out) << c.v;
  }
}

TEST(Formatter, FixedFieldsRoundFromTheExactValue) {
  // Halves that are exact in binary go to the even digit; decimal halves
  // that are not exact go the way their binary value lies.
  EXPECT_EQ(formatter::fw(0.25, 4, 1), " 0.2");
  // 0.75 lies exactly between 0.7 and 0.8 and goes up to the even 8, whereas 0.25 above goes down
  // to the even 2.
  EXPECT_EQ(formatter::fw(0.75, 4, 1), " 0.8");
  EXPECT_EQ(formatter::fw(3.5, 3, 0), " 4.");
  EXPECT_EQ(formatter::fw(0.35, 4, 1), " 0.3");   // 0.34999999999999997...
  EXPECT_EQ(formatter::fw(1.005, 5, 2), " 1.00");  // 1.00499999999999989...
  EXPECT_EQ(formatter::fw(-0.004, 6, 2), "  0.00");  // no negative zero
  EXPECT_EQ(formatter::fw(-0.006, 6, 2), " -0.01");
  // The literal is 2^53 + 1, which a double cannot hold, so it is already ...992 before any
  // formatting takes place.
  EXPECT_EQ(formatter::fw(9007199254740993.0, 0, 0), "9007199254740992.");
  // Half a unit of the ninth decimal is 5e-10: 1e-10 lies below it and vanishes, 6e-10 lies above
  // it and gives a final 1.
  EXPECT_EQ(formatter::fw(1e-10, 0, 9), ".000000000");
  EXPECT_EQ(formatter::fw(6e-10, 0, 9), ".000000001");
  // Around the largest values whose digits are worked out in integers.
  EXPECT_EQ(formatter::fw(1e17, 0, 0), "100000000000000000.");
  EXPECT_EQ(formatter::fw(1e17, 0, 1), "100000000000000000.0");
  EXPECT_EQ(formatter::fw(1e17, 0, 2), "100000000000000000.00");
  EXPECT_EQ(formatter::fw(0.123456789012, 0, 10), ".1234567890");
}

TEST(Formatter, FixedDigitsAgreeWithPrintfOverTheRange) {
  // Values from subnormals to 1e17 at 0 to 9 decimals, their bits taken
  // along a fixed walk: the digits worked out from the value's bits are
  // printf's, in a field wide enough to keep the leading zero.
  std::uint64_t bits = 0x0000000000000001u;
  // Values stay below 1e17 with at most 9 decimals, so the longest number has 17 + 1 + 9 = 27
  // characters; the padded field is 40 and the terminator makes 41.
  char want[80];
  // Differences are counted and checked once at the end, so a broken formatter gives one failure
  // rather than thousands.
  int differ = 0;
  for (int k = 0; k < 60000; ++k) {
    // Unsigned arithmetic wraps modulo 2^64 by definition, so every run visits the same values.
    bits = bits * 6364136223846793005u + 1442695040888963407u;
    // The top 53 bits divided by 2^53 give a fraction in [0, 1), and the exponent runs from -1080
    // to 59. The remainder is cast to int before the subtraction so that it can go negative. The
    // lowest exponents fall below the smallest subnormal and yield zero. No value is negative.
    const double v = std::ldexp(static_cast<double>(bits >> 11) / 9007199254740992.0,
                                static_cast<int>(bits % 1140) - 1080);
    // With exponent 59 the walk reaches almost 5.8e17, beyond the range compared here.
    if (!(v < 1e17)) continue;
    const int d = static_cast<int>(k % 10);
    std::snprintf(want, sizeof want, "%40.*f", d, v);
    std::string got = formatter::fw(v, 40, d);
    // Removing the trailing point and adding a blank in front keeps the length at 40, so the
    // strings line up.
    if (d == 0) {  // " ddd." against printf's "  ddd"
      got.pop_back();
      got.insert(0, 1, ' ');
    }
    differ += got == want ? 0 : 1;
  }
  EXPECT_EQ(differ, 0);
  EXPECT_EQ(formatter::fw(4.9406564584124654e-324, 0, 9), ".000000000");
  // This is the largest subnormal. Width 12 has room for the leading zero, unlike the width 0 case
  // above.
  EXPECT_EQ(formatter::fw(2.2250738585072009e-308, 12, 9), " 0.000000000");
}

// The pieces are " 0.50", " -42", "***", ".50" and "7", joined after the "x" already in the
// string. An overflowing field adds its asterisks and leaves earlier text alone.
TEST(Formatter, FieldsAppendToALine) {
  std::string s = "x";
  formatter::put_fw(s, 0.5, 5, 2);
  formatter::put_iw(s, -42, 4);
  formatter::put_iw(s, 12345, 3);
  formatter::put_fw(s, 0.5, 3, 2);
  formatter::put_iw(s, 7, 0);
  EXPECT_EQ(s, "x 0.50 -42***.507");
}

TEST(Formatter, FittedFieldsKeepNumbersTooWideForThem) {
  // Where a field would be asterisks the number is written in full.
  EXPECT_EQ(formatter::fitted_int(7, 3), "  7");
  EXPECT_EQ(formatter::fitted_int(-12, 3), "-12");
  // -12 just fills three columns, while -123 needs four and pushes the field wider instead of
  // losing digits.
  EXPECT_EQ(formatter::fitted_int(-123, 3), "-123");
  EXPECT_EQ(formatter::fitted_int(123456, 2), "123456");
  EXPECT_EQ(formatter::fitted_real(150.0, 8, 3), " 150.000");
  EXPECT_EQ(formatter::fitted_real(-9999.0, 8, 3), "-9999.000");
  // Dropping the leading zero comes before widening: ".50" fits in three columns, but 12.5 cannot
  // be shortened that way and grows to five with both decimals kept.
  EXPECT_EQ(formatter::fitted_real(0.5, 3, 2), ".50");
  EXPECT_EQ(formatter::fitted_real(12.5, 3, 2), "12.50");
}
