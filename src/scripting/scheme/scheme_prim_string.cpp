// String and character primitives (opcodes 128-148).  A character is a
// string of length 1; positions count from 0.
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "foundations/text.hpp"
#include "scripting/scheme/scheme_lang.hpp"
#include "scripting/scheme/scheme_prim_util.hpp"

namespace scheme_lang {
namespace {

// -1, 0, 1 as a compares with b by character codes, the shorter string
// padded with blanks (so "a" equals "a ").
int padded_compare(std::string_view a, std::string_view b) {
  // The loop runs to the longer length, with blanks standing in for what the shorter string lacks.
  // Thus "a" against "a" plus a tab compares 32 with 9 and gives 1.
  std::size_t n = a.size() > b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Codes are compared as unsigned, so bytes from 128 up sort after ASCII even where plain char
    // is signed.
    auto ca = static_cast<unsigned char>(i < a.size() ? a[i] : ' ');
    auto cb = static_cast<unsigned char>(i < b.size() ? b[i] : ' ');
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return 0;
}

// string=? and its sisters: every further argument against the first.
void string_compare(int op) {
  // All five comparisons share this text, so it says string=? for string<? and the others too.
  const char* msg = "Argument to string=? is not a string: ";
  int first = arg1();
  if (!is_string(first)) {
    error1(msg, first);
    return;
  }
  // The loop stops at the first failing comparison, so a non-string after that point goes
  // unreported. With a single argument it does not run and the result is true. As the later
  // arguments are not compared with each other, "a" "c" "b" passes for opcode 136.
  for (int x = cdr(scm_args); is_pair(x); x = cdr(x)) {
    int a = car(x);
    if (!is_string(a)) {
      error1(msg, a);
      return;
    }
    int c = padded_compare(chars_of(first), chars_of(a));
    bool ok = false;
    switch (op) {
      case 135: ok = c == 0; break;
      case 136: ok = c < 0; break;
      case 137: ok = c > 0; break;
      case 138: ok = c <= 0; break;
      case 139: ok = c >= 0; break;
      default: break;
    }
    if (!ok) {
      s_retbool(false);
      return;
    }
  }
  s_retbool(true);
}

// Builds count copies of the first character of fill. A fill that is not a string, or is an empty
// one, leaves blanks.
void make_string() {
  int n = arg1(), fill = arg2();
  if (!is_number(n)) {
    error1("make-string needs a numerical count: ", n);
    return;
  }
  std::int64_t count = ivalue(n);
  // The ceiling of 2147483647 is tested before the text is built, so a huge count ends in an error
  // message and not in a huge allocation. A negative count is no error: it gives the empty string.
  if (count > std::numeric_limits<std::int32_t>::max()) {
    error1("make-string count out of range: ", n);
    return;
  }
  if (count < 0) count = 0;
  char c = ' ';
  if (is_string(fill) && !chars_of(fill).empty()) c = chars_of(fill)[0];
  s_return(mk_string(std::string(static_cast<std::size_t>(count), c)));
}

// The result is a new string of length 1, so string-set! on it leaves the source string as it was.
void string_ref() {
  int s = arg1(), k = arg2();
  if (!is_string(s)) {
    error1("Argument to string-ref is not a string: ", s);
    return;
  }
  if (!is_number(k)) {
    error1("string-ref position out of bounds:", k);
    return;
  }
  std::int64_t pos = ivalue(k);
  std::string_view sv = chars_of(s);
  // The size is made signed before 1 is taken off: an empty string gives -1, and position 0 is
  // then refused. In unsigned arithmetic it would wrap round to a huge limit.
  if (pos < 0 || pos > static_cast<std::int64_t>(sv.size()) - 1) {
    error1("string-ref position out of bounds:", k);
    return;
  }
  s_return(mk_string(std::string(sv.substr(static_cast<std::size_t>(pos), 1))));
}

// Writes into the cell itself and returns that same string, so everything that refers to it sees
// the change.
void string_set() {
  int s = arg1(), k = arg2(), ch = arg3();
  if (!is_string(s)) {
    error1("Argument to string-set! is not a string: ", s);
    return;
  }
  if (!is_number(k)) {
    error1("ERROR: string-set! out of bounds:", k);
    return;
  }
  std::int64_t pos = ivalue(k);
  // The reference points into the heap. Making a cell between here and the write below could leave
  // it dangling, since the heap may move.
  Mcell& m = mem[static_cast<std::size_t>(s)];
  // The position must lie inside both the recorded length and the characters really stored. With
  // both at 3, position 2 passes and 3 is refused.
  if (pos < 0 || m.len < pos + 1 || static_cast<std::int64_t>(m.chars.size()) < pos + 1) {
    error1("ERROR: string-set! out of bounds:", k);
    return;
  }
  if (!is_string(ch)) {
    error1("Argument to string-set! is not a string: ", ch);
    return;
  }
  std::string_view cv = chars_of(ch);
  // Only the first character of the new text is used, and an empty one writes a blank, so the
  // length of the target never changes.
  m.chars[static_cast<std::size_t>(pos)] = cv.empty() ? ' ' : cv[0];
  s_return(s);
}

// Takes the characters from start up to but not including end: "hello" with 1 and 3 gives "el".
// Without an end it runs to the end of the text.
void substring() {
  int s = arg1(), a = arg2(), b = arg3();
  if (!is_string(s)) {
    error1("Argument to substring is not a string: ", s);
    return;
  }
  std::string_view sv = chars_of(s);
  auto len = static_cast<std::int64_t>(sv.size());
  // The number test comes first so that ivalue is not asked of another type. A start equal to the
  // length is allowed and gives the empty string.
  if (!is_number(a) || ivalue(a) < 0 || len < ivalue(a)) {
    error1("substring start out of bounds:", a);
    return;
  }
  std::int64_t start = ivalue(a), end = len;
  // Whether an end was given is read from the argument list and not from its value, so an end of
  // the wrong type is reported and not taken as missing.
  if (is_pair(cdr(cdr(scm_args)))) {
    if (!is_number(b) || ivalue(b) < start || ivalue(b) > len) {
      error1("substring end out of bounds:", b);
      return;
    }
    end = ivalue(b);
  }
  // A copy first: the view points into the heap, which may move.
  s_return(mk_string(std::string(sv.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)))));
}

// Collects the text outside the heap and makes one cell at the end, so an error midway leaves no
// partial string there. Without arguments the result is the empty string.
void string_append() {
  std::string out;
  for (int x = scm_args; is_pair(x); x = cdr(x)) {
    int a = car(x);
    if (!is_string(a)) {
      error1("Argument to string-append is not a string: ", a);
      return;
    }
    out.append(chars_of(a));
  }
  s_return(mk_string(out));
}

// string-split: the fields as offsets into the text, then one new string
// each, consed from the last so that the list is in order.
void string_split() {
  int s = arg1();
  if (!is_string(s)) {
    error1("Argument to string-split is not a string: ", s);
    return;
  }
  // The text is copied because the fields are cut from it while new strings are being made, and a
  // view into the heap might not survive that.
  std::string str(chars_of(s));
  bool explicit_set = is_pair(cdr(scm_args));
  std::string delims = " ";
  if (explicit_set) {
    int d = arg2();
    if (!is_string(d)) {
      error1("Argument to string-split is not a string: ", d);
      return;
    }
    // Only the first 40 characters of the delimiter argument count.
    delims.assign(chars_of(d).substr(0, 40));
  }
  std::vector<std::pair<std::size_t, std::size_t>> fields;  // start, length
  // An explicit empty set splits into single characters: "abc" gives three fields, and an empty
  // text gives the empty list.
  if (explicit_set && delims.empty()) {
    for (std::size_t i = 0; i < str.size(); ++i) fields.emplace_back(i, 1);
  } else {
    // When the set holds nothing but blanks, as the default does, a tab separates fields as well.
    bool all_blank = delims.find_first_not_of(' ') == std::string::npos;
    auto is_delim = [&](char c) {
      return delims.find(c) != std::string::npos || (all_blank && c == '\t');
    };
    if (explicit_set && !all_blank) {
      // Every delimiter ends a field; adjacent ones give empty fields.
      std::size_t b = 0;
      // For "a,,b" and "," the offsets and lengths are (0,1), (2,0) and (3,1).
      for (std::size_t i = 0; i < str.size(); ++i) {
        if (is_delim(str[i])) {
          fields.emplace_back(b, i - b);
          b = i + 1;
        }
      }
      // The last field is added even when nothing is left, so "a," gives "a" and "", and an empty
      // text gives one empty field.
      fields.emplace_back(b, str.size() - b);
    } else {
      std::size_t i = 0;
      // An explicit set of blanks opens a field at the first character, so
      // a leading blank gives an empty first field.
      if (explicit_set && !str.empty() && is_delim(str[0])) fields.emplace_back(0, 0);
      // A run of blanks counts as one separator. By default " a  b " gives (1,1) and (4,1).
      while (i < str.size()) {
        while (i < str.size() && is_delim(str[i])) ++i;
        // Without this test, trailing blanks would add an empty last field.
        if (i >= str.size()) break;
        std::size_t b = i;
        while (i < str.size() && !is_delim(str[i])) ++i;
        fields.emplace_back(b, i - b);
      }
    }
  }
  int list = nil;
  // Every round makes a string and a pair while the list so far is held only in this local, hence
  // the Keep before the loop.
  Keep kl(list);
  for (std::size_t k = fields.size(); k-- > 0;) {
    list = cons(mk_string(std::string_view(str).substr(fields[k].first, fields[k].second)), list);
  }
  s_return(list);
}

void substring_p() {
  int pat = arg1(), s = arg2();
  if (!is_string(pat)) {
    error1("First argument to substring? is not a string: ", pat);
    return;
  }
  if (!is_string(s)) {
    error1("Second argument to substring? is not a string: ", s);
    return;
  }
  // The first occurrence counts: "an" in "banana" gives 1. An empty pattern is found at 0, which
  // is a number and so differs from the "not found" result.
  std::size_t k = chars_of(s).find(chars_of(pat));
  if (k == std::string_view::npos)
    s_return(f);
  else
    s_return(mk_number(static_cast<std::int64_t>(k)));
}

// Changes the letters inside the argument's own cell and returns that cell, so no copy in the old
// case remains. Only ASCII letters are touched.
void change_case(bool upper) {
  int s = arg1();
  if (!is_string(s)) {
    error1("Non-character argument: ", s);
    return;
  }
  Mcell& m = mem[static_cast<std::size_t>(s)];
  // The recorded length is held between 0 and the number of stored characters, so the loop stays
  // inside the buffer.
  std::size_t n = m.len > 0 ? static_cast<std::size_t>(m.len) : 0;
  if (n > m.chars.size()) n = m.chars.size();
  for (std::size_t i = 0; i < n; ++i) {
    char& c = m.chars[i];
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  s_return(s);
}

// Digits of an integer in radix 2, 8 or 16 (no sign); false when the text
// holds anything else or more than 64 bits.
bool read_radix(std::string_view s, int radix, std::int64_t& v) {
  if (s.empty()) return false;
  std::uint64_t acc = 0;
  // Bits that one digit adds: 1 for binary, 3 for octal, 4 for hexadecimal.
  int bits = radix == 2 ? 1 : (radix == 8 ? 3 : 4);
  int used = 0;
  bool leading = true;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    if (d >= radix) return false;
    // Leading zeros do not count toward the 64 bits. A text of zeros alone leaves acc at 0 and is
    // accepted.
    if (leading && d == 0) continue;
    if (leading) {
      // Significant bits of the first non-zero digit.
      int b = 0;
      // The first digit counts only the bits it needs: hexadecimal "1F" uses 1 + 4 = 5. A 22-digit
      // octal number fits when it begins with 1 (1 + 21 * 3 = 64) but not with 2 (65).
      for (int x = d; x > 0; x >>= 1) ++b;
      used = b;
      leading = false;
    } else {
      used += bits;
    }
    // Tested before the shift, so no significant bit is ever pushed out of acc.
    if (used > 64) return false;
    acc = (acc << bits) | static_cast<std::uint64_t>(d);
  }
  // The bits are taken as they are: sixteen hexadecimal F digits give -1.
  v = static_cast<std::int64_t>(acc);
  return true;
}

// A decimal integer: optional sign and digits, within 64 bits.
bool read_decimal(std::string_view s, std::int64_t& v) {
  std::size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  if (i >= s.size()) return false;
  std::uint64_t acc = 0;
  // The negative range reaches one further than the positive one, so the limit depends on the
  // sign.
  const std::uint64_t lim = neg ? 9223372036854775808ULL : 9223372036854775807ULL;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c < '0' || c > '9') return false;
    auto d = static_cast<std::uint64_t>(c - '0');
    // Tests acc * 10 + d against lim without computing it, as the product could wrap. With acc at
    // 922337203685477580, a 7 still fits the positive limit and an 8 does not.
    if (acc > (lim - d) / 10) return false;
    acc = acc * 10 + d;
  }
  // The sign is applied in unsigned arithmetic, where the magnitude of the lowest value can be
  // negated without overflow.
  v = neg ? static_cast<std::int64_t>(0 - acc) : static_cast<std::int64_t>(acc);
  return true;
}

// A decimal real: [sign] digits with an optional point, at least one digit,
// and an optional exponent introduced by e, E, d or D.
bool read_real(std::string_view s, double& v) {
  // The text is rebuilt for strtod, which does not know d or D as an exponent mark. The scan also
  // keeps out forms that strtod would take, such as "inf", "nan" and "0x1F".
  std::string t;
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) t.push_back(s[i++]);
  bool digits = false, point = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') {
      digits = true;
      t.push_back(c);
    } else if (c == '.' && !point) {
      point = true;
      t.push_back(c);
    } else {
      break;
    }
  }
  // "5." and ".5" pass, while "." or a sign alone does not.
  if (!digits) return false;
  if (i < s.size()) {
    char c = s[i];
    if (c != 'e' && c != 'E' && c != 'd' && c != 'D') return false;
    t.push_back('e');
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) t.push_back(s[i++]);
    bool exp_digits = false;
    for (; i < s.size(); ++i) {
      if (s[i] < '0' || s[i] > '9') return false;
      exp_digits = true;
      t.push_back(s[i]);
    }
    if (!exp_digits) return false;
  }
  // The syntax is checked: strtod takes the whole text (overflow gives an
  // infinity, underflow zero).
  v = std::strtod(t.c_str(), nullptr);
  return true;
}

void string_to_number() {
  int s = arg1();
  if (!is_string(s)) {
    error1("Argument to string->number is not a string: ", s);
    return;
  }
  std::string buf = text::pad(chars_of(s), 40);
  std::string_view w = text::trim(buf);
  // A radix other than 2, 8 or 16 is not refused here: the text is then read as decimal.
  int radix = 10;
  if (is_number(arg2())) radix = static_cast<int>(ivalue(arg2()));
  std::int64_t iv = 0;
  // A blank text counts as the number 0, not as a failed conversion.
  if (w.empty()) {
    s_return(mk_number(0));
    return;
  }
  if (radix == 2 || radix == 8 || radix == 16) {
    if (read_radix(w, radix, iv))
      s_return(mk_number(iv));
    else
      s_return(f);
    return;
  }
  // Integers are tried before reals because a double holds them exactly only up to 2^53.
  if (read_decimal(w, iv)) {
    s_return(mk_number(iv));
    return;
  }
  double x = 0.0;
  if (!read_real(w, x)) {
    s_return(f);
    return;
  }
  // A whole value becomes an integer even when written as a real: "1e3" gives 1000, "2.5" stays
  // real. The bound, which is 2^63 as a double, keeps the cast in range, so "1e19" stays real too.
  if (std::isfinite(x) && x == std::trunc(x) && std::fabs(x) < 9223372036854775807.0) {
    s_return(mk_number(static_cast<std::int64_t>(x)));
    return;
  }
  s_return(mk_real(x));
}

std::string radix_text(std::int64_t v, int radix) {
  // The magnitude is taken in unsigned arithmetic so that the lowest 64-bit value has one.
  std::uint64_t mag = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  std::string out;
  // Digits come out lowest first and are put in front: -255 in radix 16 gives F, F, then the sign,
  // so "-FF". The test at the end lets 0 give "0".
  do {
    auto d = static_cast<int>(mag % static_cast<std::uint64_t>(radix));
    out.insert(out.begin(), static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10));
    mag /= static_cast<std::uint64_t>(radix);
  } while (mag > 0);
  if (v < 0) out.insert(out.begin(), '-');
  return out;
}

void number_to_string() {
  int a = arg1();
  if (!is_number(a)) {
    s_return(f);
    return;
  }
  // Reals leave here before the radix is looked at, so a radix given with a real has no effect.
  if (is_real(a)) {
    s_return(mk_string(real_text(rvalue(a), 12)));
    return;
  }
  int radix = 10;
  if (is_number(arg2())) radix = static_cast<int>(ivalue(arg2()));
  if (radix != 2 && radix != 8 && radix != 10 && radix != 16) {
    error0("Radix not 2,8,10,16!");
    return;
  }
  s_return(mk_string(radix_text(ivalue(a), radix)));
}

void strings(int op) {
  switch (op) {
    case 128: make_string(); return;
    case 129: {
      int a = arg1();
      // Anything but a string has length 0, and no error is raised.
      s_return(mk_number(is_string(a) ? static_cast<std::int64_t>(chars_of(a).size()) : 0));
      return;
    }
    case 130: string_ref(); return;
    case 131: string_set(); return;
    case 132: substring(); return;
    case 133: string_append(); return;
    case 134: string_split(); return;
    case 135:
    case 136:
    case 137:
    case 138:
    case 139: string_compare(op); return;
    case 140: substring_p(); return;
    case 141: {
      int a = arg1();
      if (!is_string(a)) {
        error1("Argument to char->int is not a string: ", a);
        return;
      }
      std::string_view sv = chars_of(a);
      // An empty string counts as a blank, code 32. The unsigned cast keeps the result within 0 to
      // 255.
      s_return(mk_number(sv.empty() ? 32 : static_cast<unsigned char>(sv[0])));
      return;
    }
    case 142: {
      int a = arg1();
      if (!is_number(a)) {
        error1("Argument to integer->char is not a number: ", a);
        return;
      }
      // Only the low 8 bits count: 321 gives 65, which is "A", and -1 gives 255.
      char c = static_cast<char>(static_cast<unsigned char>(ivalue(a) & 0xff));
      s_return(mk_string(std::string_view(&c, 1)));
      return;
    }
    case 143: change_case(true); return;
    case 144: change_case(false); return;
    case 145: string_to_number(); return;
    case 146: number_to_string(); return;
    case 147: {
      int a = arg1();
      if (!is_symbol(a)) {
        error1("Argument to symbol->string is not a symbol: ", a);
        return;
      }
      s_return(mk_string(std::string(symname(a))));
      return;
    }
    case 148: {
      int a = arg1();
      if (!is_string(a)) {
        error1("Argument to string->symbol is not a string: ", a);
        return;
      }
      s_return(mk_symbol(std::string(chars_of(a))));
      return;
    }
    default: return;
  }
}

}  // namespace

void install_string_prims() {
  // Each opcode goes to the one dispatcher, so a new one needs a case in strings as well as a
  // place in this range.
  for (int op = 128; op <= 148; ++op) register_prim(op, prim::guarded<strings>);
}

}  // namespace scheme_lang
