#include "foundations/numwords.hpp"

#include <charconv>
#include <cstdint>
#include <cmath>
#include <limits>

#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_exponent_letter(char c) { return c == 'e' || c == 'E' || c == 'd' || c == 'D'; }

// The yes/no words and the missing-value words that the word tests accept
// besides numbers ("NA" excepted: it is a missing word but not a number word).
bool is_token_word(std::string_view t) {
  return t == "x" || t == "X" || t == "." || t == "y" || t == "Y" || t == "n" || t == "N";
}

// The powers of ten that doubles hold exactly, up to the largest a plain
// decimal's fast conversion divides by.
constexpr double exact_tens[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// Reads a real number word: an optional sign, digits with an optional decimal
// point (at least one digit), and an optional exponent introduced by E, e, D
// or d with an optional sign and at least one digit.  Nothing else may follow.
// "Inf" and "NaN" are not numbers here.  A value too large for a double is
// unreadable; one too small to represent becomes zero.
bool read_real(std::string_view word, double& value) {
  std::string_view s = text::trim(word);
  const std::size_t n = s.size();
  if (n == 0) return false;
  std::size_t i = 0;
  bool neg = false;
  if (s[i] == '+' || s[i] == '-') {
    neg = s[i] == '-';
    ++i;
  }
  std::size_t int_begin = i;
  while (i < n && is_digit(s[i])) ++i;
  std::size_t int_end = i, frac_begin = i, frac_end = i;
  if (i < n && s[i] == '.') {
    frac_begin = ++i;
    while (i < n && is_digit(s[i])) ++i;
    frac_end = i;
  }
  if (int_end == int_begin && frac_end == frac_begin) return false;
  long exp10 = 0;
  const bool has_exponent = i < n && is_exponent_letter(s[i]);
  if (has_exponent) {
    ++i;
    bool eneg = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) {
      eneg = s[i] == '-';
      ++i;
    }
    std::size_t ebegin = i;
    while (i < n && is_digit(s[i])) {
      if (exp10 < 1000000) exp10 = exp10 * 10 + (s[i] - '0');
      ++i;
    }
    if (i == ebegin) return false;
    if (eneg) exp10 = -exp10;
  }
  if (i != n) return false;

  // A plain decimal of at most 15 digits: its digits as an integer and
  // the power of ten are both exact doubles, so their quotient is the
  // correctly rounded value, the one the standard conversion gives.
  const std::size_t digits = (int_end - int_begin) + (frac_end - frac_begin);
  if (!has_exponent && digits <= 15) {
    std::uint64_t m = 0;
    for (std::size_t k = int_begin; k < int_end; ++k) m = m * 10 + static_cast<std::uint64_t>(s[k] - '0');
    for (std::size_t k = frac_begin; k < frac_end; ++k) m = m * 10 + static_cast<std::uint64_t>(s[k] - '0');
    const double v = static_cast<double>(m) / exact_tens[frac_end - frac_begin];
    value = neg ? -v : v;
    return true;
  }

  // The standard conversion wants "e" for the exponent and no "+" sign.
  char small[128];
  std::string big;
  char* buf = small;
  std::size_t start = (s[0] == '+') ? 1 : 0;
  std::size_t len = n - start;
  if (len > sizeof small) {
    big.resize(len);
    buf = big.data();
  }
  for (std::size_t k = 0; k < len; ++k) {
    char c = s[start + k];
    buf[k] = is_exponent_letter(c) ? 'e' : c;
  }
  double v = 0.0;
  auto r = std::from_chars(buf, buf + len, v, std::chars_format::general);
  if (r.ec == std::errc() && r.ptr == buf + len) {
    value = v;
    return true;
  }
  if (r.ec != std::errc::result_out_of_range) return false;
  // Out of range: tell underflow from overflow by the decimal exponent of the
  // first significant digit.
  long lead = 0;
  bool found = false;
  for (std::size_t k = int_begin; k < int_end && !found; ++k)
    if (s[k] != '0') {
      lead = static_cast<long>(int_end - k) - 1;
      found = true;
    }
  for (std::size_t k = frac_begin; k < frac_end && !found; ++k)
    if (s[k] != '0') {
      lead = -static_cast<long>(k - frac_begin) - 1;
      found = true;
    }
  if (!found || lead + exp10 < 0) {
    value = neg ? -0.0 : 0.0;
    return true;
  }
  return false;
}

// An optional sign followed by at least one digit; the value must fit int32.
bool read_int32(std::string_view s, std::int32_t& value) {
  std::size_t i = 0, n = s.size();
  bool neg = false;
  if (i < n && (s[i] == '+' || s[i] == '-')) {
    neg = s[i] == '-';
    ++i;
  }
  if (i == n) return false;
  std::int64_t v = 0;
  for (; i < n; ++i) {
    if (!is_digit(s[i])) return false;
    v = v * 10 + (s[i] - '0');
    if (v > std::int64_t{1} << 32) v = std::int64_t{1} << 32;  // saturate: already out of range
  }
  if (neg) v = -v;
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    return false;
  value = static_cast<std::int32_t>(v);
  return true;
}

// A whole-valued real as int32; false for fractions and values out of range.
bool integral_int32(double v, std::int32_t& value) {
  if (!(std::round(v) == v)) return false;
  if (v < static_cast<double>(std::numeric_limits<std::int32_t>::min()) ||
      v > static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return false;
  value = static_cast<std::int32_t>(v);
  return true;
}

bool ival_read(std::string_view word, std::int32_t& value) {
  std::string_view s = text::trim(word);
  int k = 0;
  switch (s.back()) {
    case 'K': k = 1; break;
    case 'M': k = 2; break;
    case 'G': k = 3; break;
    default: break;
  }
  bool has_exponent = false;
  for (char c : s)
    if (is_exponent_letter(c)) has_exponent = true;
  if (k == 0 && !has_exponent) return read_int32(s, value);
  double v = 0.0;
  if (!has_exponent) {
    if (!read_real(s.substr(0, s.size() - 1), v)) return false;
    for (int j = 0; j < k; ++j) v *= 1000.0;
  } else if (!read_real(s, v)) {
    return false;
  }
  return integral_int32(v, value);
}

// The two-character code of a running number: 00-99, then AA-ZZ from 100,
// then aa-zz from 776 (repeating after 1451).
std::string number_code(int num) {
  std::string c(2, ' ');
  if (num < 100) {
    int v = num < 0 ? (-num) % 100 : num;
    c[0] = static_cast<char>('0' + v / 10);
    c[1] = static_cast<char>('0' + v % 10);
  } else if (num < 776) {
    c[0] = static_cast<char>('A' + (num - 100) / 26);
    c[1] = static_cast<char>('A' + (num - 100) % 26);
  } else {
    c[0] = static_cast<char>('a' + ((num - 776) / 26) % 26);
    c[1] = static_cast<char>('a' + (num - 776) % 26);
  }
  return c;
}

// The character that tells apart the m-th of several names cut to the same
// text: A-Z, then a-z, then 0-9; 0 when these are used up.
char collision_mark(int m) {
  if (m >= 1 && m <= 26) return static_cast<char>('A' + m - 1);
  if (m >= 27 && m <= 52) return static_cast<char>('a' + m - 27);
  if (m >= 53 && m <= 62) return static_cast<char>('0' + m - 53);
  return 0;
}

// The first w characters of a name, blank-padded: the comparison text of
// names cut to a width.
bool same_prefix(std::string_view a, std::string_view b, std::size_t w) {
  for (std::size_t i = 0; i < w; ++i) {
    char ca = i < a.size() ? a[i] : ' ';
    char cb = i < b.size() ? b[i] : ' ';
    if (ca != cb) return false;
  }
  return true;
}

}  // namespace

namespace numwords {
bool ismiss(std::string_view token) {
  std::string_view t = text::rtrim(token);
  return t == "x" || t == "X" || t == "." || t == "NA";
}
}  // namespace numwords

double fval(std::string_view word) {
  double value = 0.0;
  return numwords::read_fval(word, value) ? value : 0.0;
}

namespace numwords {
bool read_fval(std::string_view word, double& value) {
  double v = 0.0;
  int ios = 0;
  fval2(word, v, ios);
  if (ios != 0 || !std::isfinite(v)) {
    std::string msg = "ERROR: Unable to read double precision number ";
    msg += word;
    outstream::line(msg);
    outstream::line();
    return false;
  }
  value = v;
  return true;
}

void fval2(std::string_view word, double& value, int& ios) {
  ios = 0;
  value = basics::missing_real;
  std::string_view t = text::rtrim(word);
  if (t.empty() || t == "-" || ismiss(t)) return;
  if (t == "y" || t == "Y") {
    value = 2.0;
    return;
  }
  if (t == "n" || t == "N") {
    value = 1.0;
    return;
  }
  double v = 0.0;
  if (read_real(t, v)) {
    value = v;
  } else {
    value = 0.0;
    ios = 1;
  }
}
}  // namespace numwords

std::int32_t ival(std::string_view word) {
  std::int32_t v = 0;
  return numwords::read_ival(word, v) ? v : 0;
}

namespace numwords {
bool read_ival(std::string_view word, std::int32_t& value) {
  std::string_view t = text::rtrim(word);
  if (text::trim(t).empty()) {
    value = 0;
    return true;
  }
  if (ismiss(t)) {
    value = basics::missing;
    return true;
  }
  std::int32_t v = 0;
  if (ival_read(t, v)) {
    value = v;
    return true;
  }
  std::string msg = "ERROR: Unable to read integer ";
  msg += t;
  outstream::line(msg);
  outstream::line();
  return false;
}

bool isreal(std::string_view word) {
  std::string_view t = text::rtrim(word);
  if (t.empty() || is_token_word(t)) return true;
  double v = 0.0;
  return read_real(t, v);
}

bool isint(std::string_view word) {
  std::string_view t = text::rtrim(word);
  if (t.empty() || is_token_word(t)) return true;
  t = text::trim(t);
  char last = t.back();
  if (last == 'K' || last == 'M' || last == 'G') {
    if (t.size() == 1) return false;
    t.remove_suffix(1);
  }
  std::size_t i = (t[0] == '+' || t[0] == '-') ? 1 : 0;
  for (; i < t.size(); ++i)
    if (!is_digit(t[i])) return false;
  return true;
}

bool is_strict_int(std::string_view word) {
  std::string_view t = text::trim(word);
  std::size_t i = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
  if (i == t.size()) return false;
  for (; i < t.size(); ++i)
    if (!is_digit(t[i])) return false;
  return true;
}

bool is_strict_real(std::string_view word) {
  std::string_view t = text::trim(word);
  std::size_t body = t.size() - ((!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0);
  if (body == 0) return false;
  double v = 0.0;
  return read_real(t, v);
}

bool locfmt(std::string_view word, int& count, int& type) {
  std::string_view t = text::trim(word);
  std::size_t i = 0;
  std::int64_t v = 0;
  bool readable = t.empty() || (t[0] != '-' && t[0] != '+' && t[0] != '.');
  while (i < t.size() && is_digit(t[i])) {
    v = v * 10 + (t[i] - '0');
    if (v > std::numeric_limits<std::int32_t>::max()) {
      v = std::numeric_limits<std::int32_t>::max();
      readable = false;
    }
    ++i;
  }
  count = (i == 0) ? 1 : static_cast<int>(v);
  char c = i < t.size() ? t[i] : ' ';
  switch (c) {
    case 'm': type = 1; break;
    case 'x': type = 2; break;
    case 'a': type = 10; break;
    case 's': type = 33; break;
    default: type = 9; break;
  }
  if (!readable) {
    outstream::line("ERROR: Unable to read integer " + std::string(t));
    outstream::line();
  }
  return readable;
}
}  // namespace numwords

std::string pstring(double p) {
  // Negative values (rounding just below 0) show as missing, like NaN.
  if (std::isnan(p) || p < 0.0) return " .    ";
  if (p == 0.0) return "0.0   ";
  if (p >= 0.0001) {
    if (std::isinf(p)) return formatter::stars(6);
    return formatter::fw(p, 6, 4);
  }
  // One significant digit: p = 0.d x 10^e is written d, "e", e-1.
  std::string e = formatter::ew(p, 0, 1);
  std::size_t dot = e.find('.');
  if (dot == std::string::npos || dot + 1 >= e.size()) return " .    ";
  char digit = e[dot + 1];
  std::size_t q = dot + 2;
  if (q < e.size() && e[q] == 'E') ++q;
  int ex = 0;
  std::from_chars(e.data() + q + (e[q] == '+' ? 1 : 0), e.data() + e.size(), ex);
  std::string t(1, digit);
  t += 'e';
  t += formatter::iw(ex - 1, 0);
  return text::pad(t, 6);
}

void put_pstring(std::string& out, double p) {
  // The common cases, four decimals, straight into the line (1 is the
  // P of every marker not simulated).
  if (p == 1.0) {
    out += "1.0000";
    return;
  }
  if (p >= 0.0001 && !std::isinf(p)) {
    formatter::put_fw(out, p, 6, 4);
    return;
  }
  if (std::isnan(p) || p < 0.0) {
    out += " .    ";
    return;
  }
  if (p == 0.0) {
    out += "0.0   ";
    return;
  }
  out += pstring(p);
}

namespace numwords {
std::string corstring(double r) {
  if (std::isnan(r) || r <= -1.0) return "-1    ";
  if (std::isinf(r)) return formatter::stars(6);
  std::string s = formatter::fw(r, 6, 4);
  // A value that rounds to -1.0000 does not fit six columns either: it is
  // shown as -1 like the value -1 itself.
  if (s[0] == '*' && r < 0.0) return "-1    ";
  return s;
}

std::string frommega(double x) {
  if (x == 0.0) return text::pad("0", 20);
  std::string s(text::trim(formatter::fw(std::fabs(x), 20, 6)));
  if (!s.empty() && s[0] == '*') return s;
  std::string digits;
  for (char c : s)
    if (c != '.') digits.push_back(c);
  std::size_t z = digits.find_first_not_of('0');
  digits = (z == std::string::npos) ? std::string("0") : digits.substr(z);
  if (x < 0.0 && digits != "0") digits.insert(0, 1, '-');
  return text::pad(digits, 20);
}

std::string wrform(char type, int width, int decimals) {
  std::string f = "(";
  f += type;
  f += formatter::iw(width, 0);
  if (type != 'a' && type != 'i') {
    f += '.';
    f += formatter::iw(decimals, 0);
  }
  f += ')';
  return f;
}

std::string shorten(int k, int n, const std::vector<std::string>& names, int width) {
  if (width < 1) return std::string();
  const std::size_t w = static_cast<std::size_t>(width);
  std::string_view name =
      (k >= 1 && static_cast<std::size_t>(k) < names.size()) ? std::string_view(names[k]) : std::string_view();
  std::string cut = text::pad(name, w);
  if (text::len_trim(name) < w) return cut;

  int last = n;
  if (last > static_cast<int>(names.size()) - 1) last = static_cast<int>(names.size()) - 1;
  int same = 0;
  for (int i = 1; i <= last; ++i)
    if (same_prefix(names[i], cut, w)) ++same;
  if (same > 1) {
    int m = 1;
    if (k > 1) {
      for (int i = 1; i < k && i <= last; ++i)
        if (same_prefix(names[i], cut, w - 1)) ++m;
    }
    char mark = collision_mark(m);
    if (mark != 0) {
      cut[w - 1] = mark;
    } else {
      outstream::line("ERROR: too many collisions caused by truncation of " + text::quoted(name));
    }
  }
  outstream::line("Shortened " + text::quoted(name) + " to " + text::quoted(cut));
  return cut;
}

void makeind(int form, int num, int pos, int width, std::string& name) {
  if (width < 3) return;
  const std::size_t w = static_cast<std::size_t>(width);
  if (name.size() < w) name.resize(w, ' ');
  if (pos < 0) pos = 0;
  if (static_cast<std::size_t>(pos) > name.size()) pos = static_cast<int>(name.size());
  const std::string code = number_code(num);
  const int room = (form == 2) ? width - 1 : width - 2;
  if (pos < room) {
    std::string s = name.substr(0, static_cast<std::size_t>(pos));
    if (form != 2) s += '_';
    s += code;
    text::assign(name, s);
    return;
  }
  if (pos == width && name[w - 3] == '_') {
    // The name already ends in an underscore and a code: replace it by a
    // number made from its characters, so that the new code does not pile up.
    std::int64_t h = 1;
    for (std::size_t i = 1; i < w; ++i)
      h = (h * static_cast<unsigned char>(name[i])) % (std::int64_t{1} << 20);
    text::assign(name, formatter::iw(h, width));
  }
  name[0] = code[0];
  name[1] = code[1];
  name[2] = '_';
}

void ascend(int n, std::vector<int>& a) {
  if (n < 1) return;
  if (a.size() < static_cast<std::size_t>(n) + 1) a.resize(static_cast<std::size_t>(n) + 1, 0);
  for (int i = 1; i <= n; ++i) a[static_cast<std::size_t>(i)] = i;
}

void swap(int& a, int& b) {
  int t = a;
  a = b;
  b = t;
}

namespace {
template <typename T>
void bisect(T key, int n, const std::vector<T>& a, int& pos) {
  pos = 0;
  int lo = 1;
  int hi = n;
  if (hi > static_cast<int>(a.size()) - 1) hi = static_cast<int>(a.size()) - 1;
  while (lo <= hi) {
    int mid = lo + (hi - lo) / 2;
    const T& v = a[static_cast<std::size_t>(mid)];
    if (v < key) {
      lo = mid + 1;
    } else if (v > key) {
      hi = mid - 1;
    } else {
      pos = mid;
      return;
    }
  }
}
}  // namespace

void match(int key, int n, const std::vector<int>& a, int& pos) { bisect(key, n, a, pos); }

void dmatch(double key, int n, const std::vector<double>& a, int& pos) { bisect(key, n, a, pos); }

void copy(int n, const std::vector<int>& a, std::vector<int>& b) {
  if (n < 1) return;
  if (b.size() < static_cast<std::size_t>(n) + 1) b.resize(static_cast<std::size_t>(n) + 1, 0);
  int last = n;
  if (last > static_cast<int>(a.size()) - 1) last = static_cast<int>(a.size()) - 1;
  for (int i = 1; i <= last; ++i) b[static_cast<std::size_t>(i)] = a[static_cast<std::size_t>(i)];
}
}  // namespace numwords
