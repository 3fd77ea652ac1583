// The fields written straight into a line (put_fw, put_iw, put_pstring and
// the fw/iw built on them) against the general printf path, over millions of
// values: random bit patterns of every magnitude, exact halves and their
// neighbours for every decimals count a fast field takes, the limits where
// the fast digits give way to printf, and integers of every width.
#include <gtest/gtest.h>

#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"

namespace {

// A text in a field of w: as it is for w <= 0, blanks on the left, or
// asterisks when it is longer.
std::string fitted(std::string s, int w) {
  if (w <= 0) return s;
  if (static_cast<int>(s.size()) > w) return std::string(static_cast<std::size_t>(w), '*');
  return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

// Fw.d by printf's "%.*f" and the field rules alone.
std::string printf_fw(double v, int w, int d) {
  if (std::isnan(v)) return fitted("NaN", w);
  if (std::isinf(v)) {
    const bool neg = v < 0;
    return fitted(w >= (neg ? 9 : 8) ? (neg ? "-Infinity" : "Infinity") : (neg ? "-Inf" : "Inf"), w);
  }
  if (d < 0) d = 0;
  // The longest text, the largest double with 12 decimals, has 322 characters.
  char buf[400];
  const int n = std::snprintf(buf, sizeof buf, "%.*f", d, std::fabs(v));
  std::string s(buf, static_cast<std::size_t>(n > 0 ? n : 0));
  if (std::signbit(v) && s.find_first_of("123456789") != std::string::npos) s.insert(0, 1, '-');
  if (d == 0) s.push_back('.');
  const std::size_t z = s[0] == '-' ? 1 : 0;
  const bool opt = d > 0 && s.size() > z + 1 && s[z] == '0' && s[z + 1] == '.';
  if (opt && (w <= 0 || static_cast<int>(s.size()) > w)) s.erase(z, 1);
  return fitted(s, w);
}

std::string printf_iw(std::int64_t v, int w) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%" PRId64, v);
  return fitted(buf, w);
}

// put_fw after a text already in the line: the line keeps it.
void expect_fw(double v, int w, int d, std::uint64_t& failures) {
  const std::string want = printf_fw(v, w, d);
  std::string line = "ab";
  formatter::put_fw(line, v, w, d);
  if (line != "ab" + want || formatter::fw(v, w, d) != want) {
    if (++failures <= 20)
      ADD_FAILURE() << std::hexfloat << v << " F" << w << "." << d << ": \"" << line.substr(2) << "\" not \""
                    << want << "\"";
  }
}

// Widths around the field's own length, and the minimal width.
void expect_fw_widths(double v, int d, std::uint64_t& failures) {
  const int len = static_cast<int>(printf_fw(v, 0, d).size());
  for (int w : {0, len - 1, len, len + 1, len + 3})
    if (w >= 0) expect_fw(v, w, d, failures);
}

TEST(FormatterFast, FixedFieldsOfRandomBitPatternsMatchPrintf) {
  std::mt19937_64 rng(20261228);
  std::uint64_t failures = 0;
  // Exponents biased towards the range the fast digits cover (|v| < 1e18),
  // the whole range still drawn.
  std::uniform_int_distribution<int> expo(1023 - 80, 1023 + 70);
  for (int i = 0; i < 150000; ++i) {
    std::uint64_t bits = rng();
    if (i % 16 != 0) bits = (bits & ~(std::uint64_t{0x7ff} << 52)) | (static_cast<std::uint64_t>(expo(rng)) << 52);
    const double v = std::bit_cast<double>(bits);
    const int d = static_cast<int>(rng() % 13);  // 10 to 12: the printf path
    expect_fw_widths(v, d, failures);
  }
  EXPECT_EQ(failures, 0u);
}

TEST(FormatterFast, FixedFieldsAtAndNearHalvesMatchPrintf) {
  std::mt19937_64 rng(7);
  std::uint64_t failures = 0;
  for (int d = 0; d <= 10; ++d) {
    const double scale = std::pow(10.0, d);
    for (int i = 0; i < 12000; ++i) {
      // An exact half in d decimals is an odd multiple of 2^-(d+1).
      const std::uint64_t odd = (rng() >> (11 + rng() % 52)) | 1u;
      const double half = std::ldexp(static_cast<double>(odd), -(d + 1));
      // The nearest double to a decimal half, exact or not.
      const double near = (static_cast<double>(rng() % 100000000) + 0.5) / scale;
      for (double x : {half, near}) {
        for (double v : {x, std::nextafter(x, 0.0), std::nextafter(x, 1e300)}) {
          expect_fw(v, 0, d, failures);
          expect_fw(-v, 0, d, failures);
          expect_fw(v, 12, d, failures);
          expect_fw(-v, 6, d, failures);
        }
      }
    }
  }
  EXPECT_EQ(failures, 0u);
}

TEST(FormatterFast, FixedFieldsAtTheirLimitsMatchPrintf) {
  std::uint64_t failures = 0;
  std::vector<double> values = {0.0,
                                -0.0,
                                std::numeric_limits<double>::denorm_min(),
                                std::numeric_limits<double>::min(),
                                std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN(),
                                9.99995,
                                0.99995,
                                0.00005,
                                0.000049999999999999996,
                                -0.00004,
                                -9999.0,
                                0.5,
                                1.5,
                                2.5};
  for (int k = 0; k <= 19; ++k) values.push_back(std::pow(10.0, k));
  for (int k = 50; k <= 66; ++k) values.push_back(std::ldexp(1.0, k));
  for (int k = -130; k <= -60; ++k) values.push_back(std::ldexp(1.0, k));
  const std::size_t base = values.size();
  for (std::size_t i = 0; i < base; ++i) {
    for (int step = 1; step <= 3; ++step) {
      double lo = values[i], hi = values[i];
      for (int s = 0; s < step; ++s) {
        lo = std::nextafter(lo, 0.0);
        hi = std::nextafter(hi, 1e308);
      }
      values.push_back(lo);
      values.push_back(hi);
    }
  }
  for (double v : values) {
    for (int d = -1; d <= 12; ++d) {
      for (int w = 0; w <= 25; ++w) {
        expect_fw(v, w, d, failures);
        expect_fw(-v, w, d, failures);
      }
    }
  }
  EXPECT_EQ(failures, 0u);
}

TEST(FormatterFast, IntegerFieldsOfEveryWidthMatchPrintf) {
  std::mt19937_64 rng(11);
  std::uint64_t failures = 0;
  auto expect_iw = [&](std::int64_t v, int w) {
    const std::string want = printf_iw(v, w);
    std::string line = "x";
    formatter::put_iw(line, v, w);
    if ((line != "x" + want || formatter::iw(v, w) != want) && ++failures <= 20)
      ADD_FAILURE() << v << " I" << w << ": \"" << line.substr(1) << "\" not \"" << want << "\"";
  };
  std::vector<std::int64_t> values = {0, 1, -1, std::numeric_limits<std::int64_t>::min(),
                                      std::numeric_limits<std::int64_t>::max()};
  // 10^k - 1, 10^k and 10^k + 1 for k = 0..18.
  std::int64_t p = 1;
  for (int k = 0; k <= 18; ++k) {
    for (std::int64_t v : {p - 1, p, p + 1}) {
      values.push_back(v);
      values.push_back(-v);
    }
    if (k < 18) p *= 10;
  }
  for (std::int64_t v : values)
    for (int w = 0; w <= 22; ++w) expect_iw(v, w);
  for (int i = 0; i < 1000000; ++i) {
    // Every bit width equally often.
    const std::int64_t v = static_cast<std::int64_t>(rng() >> (rng() % 64));
    const std::int64_t s = (i & 1) != 0 && v != std::numeric_limits<std::int64_t>::min() ? -v : v;
    const int w = static_cast<int>(rng() % 22);
    expect_iw(s, w);
  }
  EXPECT_EQ(failures, 0u);
}

TEST(FormatterFast, PutPstringIsPstring) {
  std::mt19937_64 rng(3);
  std::uint64_t failures = 0;
  auto expect_same = [&](double p) {
    std::string line = "p";
    put_pstring(line, p);
    if (line != "p" + pstring(p) && ++failures <= 20)
      ADD_FAILURE() << std::hexfloat << p << ": \"" << line.substr(1) << "\" not \"" << pstring(p) << "\"";
  };
  for (double p : {0.0, -0.0, 1.0, 0.0001, 0.00009999999999999999, 0.99995, 0.999949999, -1e-300, 2.0,
                   std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                   std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::denorm_min()})
    expect_same(p);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int i = 0; i < 300000; ++i) {
    const double u = unit(rng);
    expect_same(u);
    expect_same(std::pow(10.0, -8.0 * u));   // down to 1e-8
    expect_same(std::pow(10.0, -300.0 * u));  // the far tail
  }
  EXPECT_EQ(failures, 0u);
}

}  // namespace
