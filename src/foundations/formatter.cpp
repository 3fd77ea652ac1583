#include "foundations/formatter.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace formatter {
namespace {

// Blanks on the left up to w, or asterisks when the text is longer; w <= 0
// leaves the text as it is.
std::string fit(std::string s, int w) {
  if (w <= 0) return s;
  if (static_cast<int>(s.size()) > w) return stars(w);
  if (static_cast<int>(s.size()) < w) s.insert(0, static_cast<std::size_t>(w) - s.size(), ' ');
  return s;
}

// nonfinite(v, w) appended to out.
void put_nonfinite(std::string& out, double v, int w);

std::string nonfinite(double v, int w) {
  std::string s;
  put_nonfinite(s, v, w);
  return s;
}

// printf into a string of the size it needs (fixed notation of a large value
// with many decimals runs to hundreds of characters).
std::string printed(const char* fmt, int prec, double a) {
  char small[64];
  int n = std::snprintf(small, sizeof small, fmt, prec, a);
  if (n < 0) return std::string();
  if (n < static_cast<int>(sizeof small)) return std::string(small, static_cast<std::size_t>(n));
  std::string s(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(s.data(), s.size(), fmt, prec, a);
  s.resize(static_cast<std::size_t>(n));
  return s;
}

// Digits of |v| rounded to nd >= 1 significant digits, and the decimal
// exponent x with |v| ~ 0.d1d2... x 10^x (0 for a zero value).
void sigdigits(double v, int nd, std::string& digits, int& x) {
  if (v == 0.0) {
    digits.assign(static_cast<std::size_t>(nd), '0');
    x = 0;
    return;
  }
  // %.*e gives d.ddde±x with nd-1 decimals, rounded from the exact value.
  std::string s = printed("%.*e", nd - 1, std::fabs(v));
  digits.clear();
  std::size_t p = 0;
  for (; p < s.size() && s[p] != 'e'; ++p)
    if (s[p] >= '0' && s[p] <= '9') digits.push_back(s[p]);
  x = (p < s.size() ? std::atoi(s.c_str() + p + 1) : 0) + 1;
}

int ndigits(int n) {
  int k = 1;
  while (n >= 10) {
    n /= 10;
    ++k;
  }
  return k;
}

// 10^d for d = 0..9, and 1e18 / 10^d (exact in binary, as the quotient is).
constexpr std::uint64_t decimal_scales[10] = {1,      10,      100,      1000,      10000,
                                              100000, 1000000, 10000000, 100000000, 1000000000};
constexpr double fixed_limits[10] = {1e18, 1e17, 1e16, 1e15, 1e14, 1e13, 1e12, 1e11, 1e10, 1e9};

// a >= 0 rounded to d decimals and scaled by 10^d, as the integer q whose
// digits are those printf's "%.*f" gives (to nearest from the exact binary
// value, an exact half to the even digit), worked out in integers: a = m 2^e
// exactly, and m 10^d 2^e is rounded to an integer.  False for more than 9
// decimals or a value whose digits would not fit 63 bits, which printf
// writes.
[[gnu::always_inline]] inline bool fixed_scaled(double a, int d, std::uint64_t& q) {
  if (d > 9) return false;
  const std::uint64_t scale = decimal_scales[d];
  if (!(a < fixed_limits[d])) return false;
  q = 0;
  if (a > 0.0) {
    // m of 53 bits and e from the bits of a (frexp's f 2^k as m = f 2^53,
    // e = k - 53, without the library calls: every field of a long table
    // comes through here).
    const auto bits = std::bit_cast<std::uint64_t>(a);
    const int biased = static_cast<int>(bits >> 52);  // a > 0: no sign bit
    std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
    int e = 0;
    if (biased == 0) {
      const int shift = __builtin_clzll(m) - 11;  // a subnormal, normalised
      m <<= shift;
      e = -1074 - shift;
    } else {
      m |= std::uint64_t{1} << 52;
      e = biased - 1075;
    }
    if (e >= 0) {
      q = (m << e) * scale;  // whole values of 2^53 and more
    } else if (-e <= 120) {
      const unsigned s = static_cast<unsigned>(-e);
      const unsigned __int128 x = static_cast<unsigned __int128>(m) * scale;
      const unsigned __int128 one = 1;
      const unsigned __int128 r = x & ((one << s) - 1), half = one << (s - 1);
      q = static_cast<std::uint64_t>(x >> s);
      if (r > half || (r == half && (q & 1u) != 0)) ++q;
    }
    // Smaller values round to zero in any field of at most 9 decimals.
  }
  return true;
}

// "00" to "99", for writing integers two digits at a time.
constexpr char digit_pairs[201] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The last k decimal digits of x written backwards ending before end (k
// digits, zeros included), x left with the digits before them; the first
// digit's position returned.
[[gnu::always_inline]] inline char* last_digits(std::uint64_t& x, int k, char* end) {
  for (; k >= 2; k -= 2) {
    const auto r = static_cast<unsigned>(x % 100);
    x /= 100;
    end -= 2;
    std::memcpy(end, digit_pairs + 2 * r, 2);
  }
  if (k == 1) {
    *--end = static_cast<char>('0' + x % 10);
    x /= 10;
  }
  return end;
}

// The decimal digits of v written backwards ending before end (at least one
// digit, at most 20); the first digit's position returned.
[[gnu::always_inline]] inline char* decimal_backward(std::uint64_t v, char* end) {
  while (v >= 100) end = last_digits(v, 2, end);
  if (v >= 10) return last_digits(v, 2, end);
  *--end = static_cast<char>('0' + v);
  return end;
}

// The digits of a >= 0 rounded to d decimals (fixed_scaled's), with the
// point before the last d when d > 0, written to buf (room for 32 characters), their number returned;
// -1 where fixed_scaled fails.
int fixed_digits(double a, int d, char* buf) {
  if (d < 0) d = 0;
  std::uint64_t q = 0;
  if (!fixed_scaled(a, d, q)) return -1;
  char tmp[24];
  char* end = tmp + sizeof tmp;
  char* t = decimal_backward(q, end);
  while (end - t < d + 1) *--t = '0';
  const auto nint = static_cast<std::size_t>(end - t - d);
  std::memcpy(buf, t, nint);
  if (d == 0) return static_cast<int>(nint);
  buf[nint] = '.';
  std::memcpy(buf + nint + 1, t + nint, static_cast<std::size_t>(d));
  return static_cast<int>(nint) + 1 + d;
}

// The text t (n characters) in a field of w: as it is for w <= 0, blanks on
// the left up to w, or asterisks when it is longer.  With `room` writable
// characters before t the blanks go there, and the field into out in one
// piece.
void put_fitted(std::string& out, char* t, std::size_t n, int w, std::size_t room) {
  if (w > 0) {
    const auto width = static_cast<std::size_t>(w);
    if (n > width) {
      out.append(width, '*');
      return;
    }
    const std::size_t pad = width - n;
    if (pad <= room) {
      // A few blanks as a rule: no call to memset.
      for (std::size_t k = 0; k < pad; ++k) *--t = ' ';
      n = width;
    } else {
      out.append(pad, ' ');
    }
  }
  out.append(t, n);
}

// Infinity or Inf (whichever fits), NaN, appended to out in a field of w.
void put_nonfinite(std::string& out, double v, int w) {
  const bool neg = v < 0;
  const std::string_view text = std::isnan(v)          ? "NaN"
                                : w >= (neg ? 9 : 8) ? (neg ? "-Infinity" : "Infinity")
                                                       : (neg ? "-Inf" : "Inf");
  char buf[16];
  text.copy(buf, text.size());
  put_fitted(out, buf, text.size(), w, 0);
}

// The fixed-point text of v with d decimals, sign included, before fitting;
// `optional_zero` tells whether it starts (after the sign) with a zero that
// may be dropped.
std::string fixed_text(double v, int d, bool& optional_zero) {
  std::string s;
  char buf[32];
  const int n = fixed_digits(std::fabs(v), d, buf);
  if (n >= 0) s.append(buf, static_cast<std::size_t>(n));
  else s += printed("%.*f", d, std::fabs(v));
  // No negative zero: the sign only stands before a digit that is not 0.
  if (std::signbit(v) && s.find_first_of("123456789") != std::string::npos) s.insert(0, 1, '-');
  const std::size_t z = s.size() > 0 && s[0] == '-' ? 1 : 0;
  if (d == 0) s.push_back('.');
  optional_zero = d > 0 && s.size() > z + 1 && s[z] == '0' && s[z + 1] == '.';
  return s;
}

std::string drop_zero(std::string s) {
  std::size_t z = (!s.empty() && s[0] == '-') ? 1 : 0;
  s.erase(z, 1);
  return s;
}

// scaled: the scale factor 1P, one digit before the decimal point and d
// after it.
std::string efmt(double v, int w, int d, int e, char letter, bool scaled = false) {
  if (!std::isfinite(v)) return nonfinite(v, w);
  const bool neg = v < 0.0;  // a zero, -0 included, has no sign
  if (d <= 0) return stars(w > 0 ? w : 1);
  std::string digits;
  int x = 0;
  sigdigits(v, scaled ? d + 1 : d, digits, x);
  if (scaled && v != 0.0) --x;
  int ax = std::abs(x);
  char sign = x < 0 ? '-' : '+';
  std::string ex;
  if (w == 0 && ax == 0) {
    // E0.d shows no exponent at all for an exponent of 0 ("0.500").
  } else if (e >= 1) {
    if (ndigits(ax) > e) return stars(w > 0 ? w : (neg ? 2 : 1) + d);
    ex.push_back(letter);
    ex.push_back(sign);
    std::string a = std::to_string(ax);
    ex.append(static_cast<std::size_t>(e) - a.size(), '0');
    ex += a;
  } else if (w == 0) {
    // Minimal exponent: as many digits as it takes.
    ex.push_back(letter);
    ex.push_back(sign);
    ex += std::to_string(ax);
  } else if (ax <= 99) {
    ex.push_back(letter);
    ex.push_back(sign);
    if (ax < 10) ex.push_back('0');
    ex += std::to_string(ax);
  } else {
    ex.push_back(sign);
    ex += std::to_string(ax);
  }
  std::string body;
  if (neg) body.push_back('-');
  if (scaled) {
    body += digits.substr(0, 1) + "." + digits.substr(1);
  } else {
    body += "0.";
    body += digits;
  }
  body += ex;
  if (!scaled && w > 0 && static_cast<int>(body.size()) > w) body = drop_zero(std::move(body));
  return fit(std::move(body), w);
}

}  // namespace

std::string stars(int w) { return std::string(static_cast<std::size_t>(w > 0 ? w : 0), '*'); }

std::string fitted_int(std::int64_t v, int w) {
  std::string f = iw(v, w);
  return f.find('*') == std::string::npos ? f : iw(v, 0);
}
std::string fitted_real(double v, int w, int d) {
  std::string f = fw(v, w, d);
  return f.find('*') == std::string::npos ? f : fw(v, 0, d);
}

std::string nx(int n) { return std::string(static_cast<std::size_t>(n > 0 ? n : 0), ' '); }

void put_iw(std::string& out, std::int64_t v, int w) {
  const std::uint64_t mag = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  char buf[64];
  char* const end = buf + sizeof buf;
  char* t = decimal_backward(mag, end);
  if (v < 0) *--t = '-';
  put_fitted(out, t, static_cast<std::size_t>(end - t), w, static_cast<std::size_t>(t - buf));
}

std::string iw(std::int64_t v, int w, int m) {
  if (m < 0) {
    std::string s;
    put_iw(s, v, w);
    return s;
  }
  std::uint64_t mag = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, mag);
  std::string digits(buf, r.ptr);
  if (m == 0 && v == 0) digits.clear();
  if (static_cast<int>(digits.size()) < m) digits.insert(0, static_cast<std::size_t>(m) - digits.size(), '0');
  std::string s;
  if (v < 0) s.push_back('-');
  s += digits;
  // I0.0 of zero: one blank rather than nothing.
  if (w <= 0 && s.empty()) s = " ";
  return fit(std::move(s), w);
}

std::string zw(std::uint64_t v, int w, int m) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v, 16);
  std::string s(buf, r.ptr);
  for (char& c : s)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  if (m >= 0) {
    if (m == 0 && v == 0) s.clear();
    if (static_cast<int>(s.size()) < m) s.insert(0, static_cast<std::size_t>(m) - s.size(), '0');
  }
  if (w <= 0 && s.empty()) s = " ";
  return fit(std::move(s), w);
}

void put_fw(std::string& out, double v, int w, int d) {
  if (!std::isfinite(v)) {
    put_nonfinite(out, v, w);
    return;
  }
  if (d < 0) d = 0;
  std::uint64_t q = 0;
  if (!fixed_scaled(std::fabs(v), d, q)) {
    // Beyond the integer digits: printf's text, fitted alike.
    bool opt = false;
    std::string s = fixed_text(v, d, opt);
    if (opt && (w <= 0 || static_cast<int>(s.size()) > w)) s = drop_zero(std::move(s));
    out += fit(std::move(s), w);
    return;
  }
  // The field built from its right end in buf: the decimals two at a
  // time, the point, the whole part, the sign and the blanks, then added to
  // the line in one piece.
  char buf[80];
  char* const end = buf + sizeof buf;
  char* t = end;
  std::uint64_t x = q;
  t = last_digits(x, d, t);
  *--t = '.';
  // No negative zero: the sign only stands before a digit that is not 0.
  const std::size_t sign = q != 0 && std::signbit(v) ? 1 : 0;
  if (x != 0) {
    t = decimal_backward(x, t);
  } else {
    // The optional leading zero goes when the field has no room for it;
    // with no decimals it stays.
    const auto with_zero = static_cast<std::size_t>(end - t) + 1 + sign;
    if (d == 0 || (w > 0 && with_zero <= static_cast<std::size_t>(w))) *--t = '0';
  }
  if (sign != 0) *--t = '-';
  put_fitted(out, t, static_cast<std::size_t>(end - t), w, static_cast<std::size_t>(t - buf));
}

std::string fw(double v, int w, int d) {
  std::string s;
  put_fw(s, v, w, d);
  return s;
}

std::string ew(double v, int w, int d, int e) { return efmt(v, w, d, e, 'E'); }

std::string dw(double v, int w, int d) { return efmt(v, w, d, 0, 'D'); }

std::string dw1p(double v, int w, int d) { return efmt(v, w, d, 0, 'D', true); }

std::string gw(double v, int w, int d) {
  if (!std::isfinite(v)) return nonfinite(v, w);
  if (d <= 0) return stars(w > 0 ? w : 1);
  // The exponent after rounding to d significant digits picks the form.
  std::string digits;
  int x = 0;
  sigdigits(v, d, digits, x);
  int dec;
  if (v == 0.0)
    dec = d - 1;
  else if (x >= 0 && x <= d)
    dec = d - x;
  else
    return ew(v, w, d);
  bool opt = false;
  std::string s = fixed_text(v, dec, opt);
  if (w == 0) return s;
  int fwid = w - 4;
  if (opt && static_cast<int>(s.size()) > fwid) s = drop_zero(std::move(s));
  if (fwid <= 0 || static_cast<int>(s.size()) > fwid) return stars(w);
  return fit(std::move(s), fwid) + "    ";
}

std::string gw_readback(double v, int w, int d) {
  if (!std::isfinite(v) || v == 0.0 || d <= 0) return gw(v, w, d);
  std::string digits;
  int x = 0;
  sigdigits(v, d, digits, x);
  if (std::abs(x) < 100) return gw(v, w, d);
  std::string s = v < 0.0 ? "-0." : "0.";
  s += digits;
  s += x < 0 ? "E-" : "E+";
  s += std::to_string(std::abs(x));
  if (static_cast<int>(s.size()) < w) s.insert(0, static_cast<std::size_t>(w) - s.size(), ' ');
  return s;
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
  if (std::isnan(v)) return blank_then("NaN");
  if (std::isinf(v)) return blank_then(v < 0 ? "-Infinity" : "Infinity");
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general);
  return blank_then(std::string(buf, r.ptr));
}

std::string free_text(std::string_view s) { return blank_then(std::string(s)); }

}  // namespace formatter
