#include "foundations/formatter.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace formatter {
namespace {

std::string fit(std::string s, int w) {
  if (w <= 0) return s;
  if (static_cast<int>(s.size()) > w) return stars(w);
  if (static_cast<int>(s.size()) < w) s.insert(0, static_cast<std::size_t>(w) - s.size(), ' ');
  return s;
}

std::string nonfinite(double v, int w) {
  std::string s;
  if (std::isnan(v)) {
    s = "NaN";
  } else {
    bool neg = v < 0;
    if (w == 0 || w >= (neg ? 9 : 8))
      s = neg ? "-Infinity" : "Infinity";
    else
      s = neg ? "-Inf" : "Inf";
  }
  return fit(s, w);
}

// Exact decimal digits of |v| rounded to nd significant digits, and the
// decimal exponent such that |v| ~ 0.d1d2... x 10^exp.
void sigdigits(double v, int nd, std::string& digits, int& exp10) {
  if (v == 0.0) {
    digits.assign(static_cast<std::size_t>(nd), '0');
    exp10 = 0;
    return;
  }
  char buf[512];
  // %.*e gives d.ddde±x with nd-1 decimals, correctly rounded.
  std::snprintf(buf, sizeof buf, "%.*e", nd - 1, std::fabs(v));
  digits.clear();
  const char* p = buf;
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits.push_back(*p);
  int e = std::atoi(p + 1);
  exp10 = e + 1;
}

std::string efmt(double v, int w, int d, int e, char letter) {
  if (!std::isfinite(v)) return nonfinite(v, w);
  if (d < 0) d = 0;
  std::string digits;
  int x = 0;
  if (d > 0) {
    sigdigits(v, d, digits, x);
  } else {
    digits.clear();
    x = 0;
  }
  if (v == 0.0) x = 0;
  std::string s;
  if (std::signbit(v) && v != 0.0) s = "-";
  std::string mant = "." + digits;
  std::string ex;
  int ax = std::abs(x);
  char sign = x < 0 ? '-' : '+';
  char eb[32];
  if (e <= 0) e = 2;
  if (e > 9) e = 9;
  if (ax < static_cast<int>(std::pow(10, e))) {
    std::snprintf(eb, sizeof eb, "%c%c%0*d", letter, sign, e, ax);
  } else if (e == 2 && ax <= 999) {
    std::snprintf(eb, sizeof eb, "%c%03d", sign, ax);
  } else {
    return stars(w == 0 ? 1 : w);
  }
  ex = eb;
  std::string body = s + "0" + mant + ex;
  if (w > 0 && static_cast<int>(body.size()) > w) body = s + mant + ex;
  return fit(body, w);
}

}  // namespace

std::string stars(int w) { return std::string(static_cast<std::size_t>(w > 0 ? w : 0), '*'); }

std::string nx(int n) { return std::string(static_cast<std::size_t>(n > 0 ? n : 0), ' '); }

std::string iw(std::int64_t v, int w, int m) {
  std::uint64_t mag = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, mag);
  std::string digits(buf, r.ptr);
  if (m >= 0) {
    if (m == 0 && v == 0) digits.clear();
    if (static_cast<int>(digits.size()) < m) digits.insert(0, static_cast<std::size_t>(m) - digits.size(), '0');
  }
  std::string s;
  if (v < 0) s.push_back('-');
  s += digits;
  return fit(std::move(s), w);
}

std::string fw(double v, int w, int d) {
  if (!std::isfinite(v)) return nonfinite(v, w);
  if (d < 0) d = 0;
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", d, v);
  std::string s = buf;
  // "-0.00" keeps its sign, as the value was negative.
  if (w > 0 && static_cast<int>(s.size()) > w) {
    // Drop the optional leading zero of a magnitude below 1.
    std::size_t z = (s[0] == '-') ? 1 : 0;
    if (s.size() > z + 1 && s[z] == '0' && s[z + 1] == '.') s.erase(z, 1);
  } else if (w == 0) {
    std::size_t z = (s[0] == '-') ? 1 : 0;
    if (d > 0 && s.size() > z + 1 && s[z] == '0' && s[z + 1] == '.') s.erase(z, 1);
  }
  return fit(s, w);
}

std::string ew(double v, int w, int d, int e) { return efmt(v, w, d, e, 'E'); }

std::string dw(double v, int w, int d) { return efmt(v, w, d, 2, 'D'); }

std::string gw(double v, int w, int d) {
  if (!std::isfinite(v)) return nonfinite(v, w);
  if (d <= 0) return ew(v, w, d);
  double a = std::fabs(v);
  if (a == 0.0) {
    // Zero shows as fixed form with d-1 decimals and four blanks.
    return fw(v, w > 4 ? w - 4 : 0, d - 1) + "    ";
  }
  // Choose the exponent after rounding to d significant digits.
  std::string digits;
  int x = 0;
  sigdigits(v, d, digits, x);
  if (x >= 0 && x <= d) {
    int dec = d - x;
    return fw(v, w > 4 ? w - 4 : 0, dec) + "    ";
  }
  return ew(v, w, d);
}

std::string aw(std::string_view s, int w) {
  if (w <= 0) return std::string(s);
  if (static_cast<int>(s.size()) >= w) return std::string(s.substr(0, static_cast<std::size_t>(w)));
  return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + std::string(s);
}

namespace {
std::string blank_then(const std::string& x) {
  std::string s(1, ' ');
  s += x;
  return s;
}
}  // namespace

std::string free_int(std::int64_t v) { return blank_then(iw(v, 0)); }

std::string free_real(double v) {
  if (!std::isfinite(v)) return blank_then(nonfinite(v, 0));
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general);
  return blank_then(std::string(buf, r.ptr));
}

std::string free_text(std::string_view s) { return blank_then(std::string(s)); }

}  // namespace formatter
