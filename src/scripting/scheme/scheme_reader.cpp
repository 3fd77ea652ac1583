// The Scheme reader: characters from the current input line, tokens, and the
// datum-building states 93-99 (nesting costs dump frames, not native stack),
// plus `load`, which switches the input to a file until its end.
#include <algorithm>
#include <charconv>
#include <sys/stat.h>

#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "foundations/units.hpp"
#include "scripting/iobuff.hpp"
#include "scripting/scheme/scheme_internal.hpp"

namespace scheme_lang {

namespace detail {

std::string& line() {
  std::string& b = iobuff::scheme_lin;
  if (b.size() != iobuff::line_length) b.resize(iobuff::line_length, ' ');
  return b;
}

void discard_line() {
  // The rest of the line is consumed; the next character comes from the
  // next line.
  if (currentline <= eol) currentline = eol + 1;
}

}  // namespace detail

using detail::line;

namespace {

constexpr std::size_t kAtomMax = 10000;

// Replaces the current line by text (blank-padded) and returns its length.
void set_line(std::string_view text) {
  std::string& b = line();
  std::size_t n = text.size() < b.size() ? text.size() : b.size();
  b.replace(0, n, text.substr(0, n));
  std::fill(b.begin() + static_cast<std::ptrdiff_t>(n), b.end(), ' ');
  eol = static_cast<int>(text::len_trim(std::string_view(b).substr(0, n)));
}

namespace {

// The line buffer of next_line, kept so that reading a file allocates once.
std::string line_buffer(iobuff::line_length, ' ');

}  // namespace

// Reads the next line of unit u into the current line; false at its end.
bool next_line(int u) {
  for (;;) {
    std::size_t len = 0;
    int rc = units::read_record(u, line_buffer.data(), line_buffer.size(), false, &len);
    if (rc == -2) {  // the whole record
      set_line(std::string_view(line_buffer.data(), len));
      return true;
    }
    if (rc != 0) return false;
    // Longer than the line buffer: refused whole (its first part read alone
    // would be another text), and reading goes on with the next line.
    std::size_t rest = 0;
    rc = units::read_record(u, line_buffer.data(), line_buffer.size(), true, &rest);
    outstream::line("ERROR: Line longer than " + std::to_string(line_buffer.size()) +
                    " characters: not read.");
    if (rc != 0) return false;
  }
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

bool inchar(char& c) {
  if (eol != 0 && currentline <= eol) {
    ++currentline;
    c = currentline <= eol ? line()[static_cast<std::size_t>(currentline - 1)] : ' ';
    return true;
  }
  for (;;) {
    if (infp == 5 && mlevel >= 2) {
      // The text of one command ran out inside an expression: the lines
      // that follow belong to the command loop, not to this expression.
      outstream::line("Error: Incomplete expression at the end of the command.");
      detail::input_ended = true;
      detail::machine_stop = true;
      c = ' ';
      return false;
    }
    if (next_line(infp)) {
      currentline = 1;
      c = eol > 0 ? line()[0] : ' ';
      return true;
    }
    if (infp != 5) {
      // End of the loaded file: back to the rest of the line that held the
      // load, or to the keyboard.
      outstream::line("Closing " + text::quoted(loadfil) + ".");
      units::close(infp);
      infp = 5;
      set_line(rest_of_lin);
      rest_of_lin.clear();
      currentline = 0;
      if (eol > 0) {
        currentline = 1;
        c = line()[0];
        return true;
      }
      outstream::put(iobuff::prompt_string);
      outstream::flush();
      continue;
    }
    outstream::screen_line("Exiting!");
    detail::input_ended = true;
    detail::machine_stop = true;
    c = ' ';
    return false;
  }
}

std::string readstr() {
  std::string s;
  char c;
  bool escaped = false;
  while (inchar(c)) {
    if (!escaped && (c == ' ' || c == '\t' || c == '\n' || c == '(' || c == ')')) {
      --currentline;
      break;
    }
    escaped = !escaped && c == '\\';
    if (s.size() < kAtomMax) s.push_back(c);
  }
  return s;
}

int token() {
  char c;
  do {
    if (!inchar(c)) return -1;
  } while (is_blank(c));
  switch (c) {
    case '(':
      return 0;
    case ')':
      return 1;
    case '.': {
      char d;
      if (!inchar(d)) return -1;
      if (is_blank(d)) return 2;
      currentline -= 2;
      return 3;
    }
    case '\'':
      return 4;
    case ';':
      return 5;
    case '"':
      return 6;
    case '`':
      return 7;
    case ',': {
      char d;
      if (!inchar(d)) return -1;
      if (d == '@') return 9;
      --currentline;
      return 8;
    }
    case '#':
      return 10;
    default:
      --currentline;
      return 3;
  }
}

void getint(int& pos, int end, std::string_view text, int& value) {
  value = 0;
  auto digit = [&](int p) {
    return p >= 1 && p <= static_cast<int>(text.size()) && text[static_cast<std::size_t>(p - 1)] >= '0' &&
           text[static_cast<std::size_t>(p - 1)] <= '9';
  };
  if (!digit(pos)) return;
  std::int64_t v = 0;
  while (pos <= end && digit(pos)) {
    if (v < 100000000) v = v * 10 + (text[static_cast<std::size_t>(pos - 1)] - '0');
    ++pos;
  }
  value = static_cast<int>(v);
}

namespace {

// The datum of an atom's text: an integer, a real or a symbol.
int atom_datum(std::string_view s) {
  bool has_exp = false, has_point = false;
  int n = static_cast<int>(s.size());
  bool numeric = n > 0;
  for (int i = 0; i < n && numeric; ++i) {
    char ch = s[static_cast<std::size_t>(i)];
    if (ch >= '0' && ch <= '9') continue;
    if ((ch == '+' || ch == '-') && n != 1) {
      if (i == 0) continue;
      char prev = s[static_cast<std::size_t>(i - 1)];
      if (prev == 'd' || prev == 'e' || prev == 'D' || prev == 'E') continue;
      numeric = false;
    } else if ((ch == 'd' || ch == 'e' || ch == 'D' || ch == 'E') && !has_exp && i != 0) {
      has_exp = true;
    } else if (ch == '.' && !has_point) {
      has_point = true;
    } else {
      numeric = false;
    }
  }
  if (!numeric) return mk_symbol(s);
  if (!has_exp && !has_point) {
    std::string_view d = s.substr(0, 40);
    if (!d.empty() && d[0] == '+') d.remove_prefix(1);
    std::int64_t v = 0;
    auto r = std::from_chars(d.data(), d.data() + d.size(), v);
    if (r.ec == std::errc() && r.ptr == d.data() + d.size()) return mk_number(v);
    // Beyond the 64-bit range: kept as the nearest real.
  }
  return mk_real(fval(s));
}

// The value of a #b/#o/#d/#x literal; false when the digits do not fit.
bool radix_value(std::string_view digits, int base, std::int64_t& v) {
  digits = digits.substr(0, 20);
  if (digits.empty()) return false;
  std::uint64_t u = 0;
  for (char ch : digits) {
    int d;
    if (ch >= '0' && ch <= '9') d = ch - '0';
    else if (ch >= 'a' && ch <= 'f') d = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'F') d = ch - 'A' + 10;
    else return false;
    if (d >= base) return false;
    u = u * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
  }
  v = static_cast<std::int64_t>(u);
  return true;
}

void read_sharp() {
  std::string s(text::trim(readstr()));
  if (detail::input_ended) return;
  if (s == "t") return s_return(t);
  if (s == "f") return s_return(f);
  if (!s.empty() && s[0] == '\\') {
    std::string_view name = std::string_view(s).substr(1);
    char ch;
    if (name.empty()) ch = ' ';
    else if (name.size() == 1) ch = name[0];
    else if (name == "space") ch = ' ';
    else if (name == "newline") ch = static_cast<char>(12);
    else if (name == "return") ch = static_cast<char>(13);
    else if (name == "tab") ch = static_cast<char>(9);
    else return error0("Undefined sharp expression");
    return s_return(mk_string(std::string_view(&ch, 1)));
  }
  if (s.size() >= 2) {
    int base = s[0] == 'b' ? 2 : s[0] == 'o' ? 8 : s[0] == 'd' ? 10 : s[0] == 'x' ? 16 : 0;
    std::int64_t v = 0;
    if (base && radix_value(std::string_view(s).substr(1), base, v)) return s_return(mk_number(v));
  }
  error0("Undefined sharp expression");
}

void read_string_literal() {
  std::string s;
  char c;
  for (;;) {
    if (!inchar(c)) return;
    if (c == '"') break;
    if (c == '\\') {
      if (!inchar(c)) return;
    }
    if (s.size() < kAtomMax) s.push_back(c);
  }
  s_return(mk_string(s));
}

// Relinks the reversed element list in place, with tail as the final cdr.
int relink(int rev, int tail) {
  int out = tail;
  while (is_pair(rev)) {
    int next = cdr(rev);
    mem[static_cast<std::size_t>(rev)].cdr = out;
    out = rev;
    rev = next;
  }
  return out;
}

void read_datum() {
  switch (tok) {
    case 0:
      tok = token();
      if (tok < 0) return;
      if (tok == 1) return s_return(nil);
      if (tok == 2) return error0("Syntax error -- illegal dot expression");
      s_save(94, nil, nil);
      oper = 93;
      return;
    case 4:
    case 7:
    case 8:
    case 9:
      s_save(tok == 4 ? 96 : tok == 7 ? 97 : tok == 8 ? 98 : 99, nil, nil);
      tok = token();
      oper = 93;
      return;
    case 5:
      detail::discard_line();
      tok = token();
      oper = 93;
      return;
    case 3: {
      std::string s(text::trim(readstr()));
      if (detail::input_ended) return;
      return s_return(atom_datum(s));
    }
    case 6:
      return read_string_literal();
    case 10:
      return read_sharp();
    case 1:
    case 2:
      return error0("syntax error -- illegal token");
    default:
      return;  // end of input: the driver stops
  }
}

void read_elements() {
  scm_args = cons(value, scm_args);
  tok = token();
  if (tok == 5) {
    detail::discard_line();
    tok = token();
  }
  if (tok < 0) return;
  if (tok == 1) return s_return(relink(scm_args, nil));
  if (tok == 2) {
    s_save(95, scm_args, nil);
    tok = token();
    oper = 93;
    return;
  }
  s_save(94, scm_args, nil);
  oper = 93;
}

void read_dotted_tail() {
  tok = token();
  if (tok < 0) return;
  if (tok == 1) return s_return(relink(scm_args, value));
  error0("syntax error -- illegal dot expression");
}

void wrap(int sym) {
  int x = cons(value, nil);
  s_return(cons(sym, x));
}

}  // namespace

namespace detail {

void read_start() {
  tok = token();
  if (tok < 0) return;
  oper = 93;
}

void do_load() {
  int a = arg1();
  if (!is_string(a)) return error0("load -- argument is not string");
  if (infp != 5) return error1("load -- a file is being loaded already:", a);
  std::string name(chars_of(a).substr(0, 512));
  loadfil = text::pad(name, 512);
  struct stat st;
  std::string fname(text::rtrim(name));
  if (::stat(fname.c_str(), &st) != 0 || units::open(loadstr, fname, units::Status::old_file) != 0) {
    loadfil.assign(512, ' ');
    return error1("Unable to open", a);
  }
  infp = loadstr;
  outstream::line("Loading " + text::quoted(loadfil) + ".");
  std::string& b = line();
  if (currentline < eol)
    rest_of_lin = b.substr(static_cast<std::size_t>(currentline), static_cast<std::size_t>(eol - currentline));
  else
    rest_of_lin.clear();
  std::fill(b.begin(), b.end(), ' ');
  currentline = 0;
  eol = 0;
  oper = 1;
}

}  // namespace detail

void opexe5(int op) {
  switch (op) {
    case 93:
      return read_datum();
    case 94:
      return read_elements();
    case 95:
      return read_dotted_tail();
    case 96:
      return wrap(quote);
    case 97:
      return wrap(qquote);
    case 98:
      return wrap(unquote);
    case 99:
      return wrap(unquotesp);
    case 100:
    case 101:
      return detail::print_step(op);
    default:
      return;
  }
}

}  // namespace scheme_lang
