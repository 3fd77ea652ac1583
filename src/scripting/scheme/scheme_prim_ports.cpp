// Output, ports and formatted output (opcodes 80-82, 150-156, 169-170).
// Ports live on the five units reserved for Scheme (21-25); the open ones
// are always portaddress[1..nports].
#include <cstdint>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "foundations/units.hpp"
#include "scripting/scheme/scheme_internal.hpp"
#include "scripting/scheme/scheme_lang.hpp"
#include "scripting/scheme/scheme_prim_util.hpp"

namespace scheme_lang {
namespace {

// A read that delivered the last character of a line leaves the line end
// still to be read: the next character read there is a blank.
bool eor_pending[units::max_unit] = {};
// The character buffer of peek-char, shared by every input.
char peek_buffer = ' ';
// True while peek_buffer holds a character that was looked at but not yet consumed. The next
// character read then comes from the buffer and leaves the unit alone.
bool peeked = false;

// The name is resolved by stat, so a directory or any other existing entry also counts. An empty
// name is refused before the system call.
bool file_exists(const std::string& name) {
  struct stat st;
  return !name.empty() && ::stat(name.c_str(), &st) == 0;
}

// The unit of a port cell when it is one of the open ports, else 0.
int open_unit(int port) {
  auto u = static_cast<int>(mem[static_cast<std::size_t>(port)].number);
  // Zero is the mark close_port leaves in a port cell, so a closed port is recognised here without
  // searching the table.
  if (u == 0) return 0;
  for (int i = 1; i <= nports; ++i)
    if (portaddress[i] == u) return u;
  return 0;
}

// The output unit named by an optional port argument: outstr when the
// argument is no port, -1 (after raising the error) for a closed port.
int output_unit(int arg) {
  // Anything that is not a port selects standard output without an error, so display and newline
  // can pass on their optional argument unchecked.
  if (!is_port(arg)) return outstream::outstr;
  int u = open_unit(arg);
  // A port must be in the table and its unit must still be open. Callers test for the -1 and
  // return at once, without calling s_return, because the error has already been raised.
  if (u == 0 || !units::is_open(u)) {
    error0("Closed port!");
    return -1;
  }
  return u;
}

// The input unit of an optional port argument (5 without one); -1 after an
// error.
int input_unit() {
  // With no argument at all the keyboard is read. Unlike output_unit, an argument that is present
  // but is not a port is an error here.
  if (!is_pair(scm_args)) return units::keyboard;
  int p = arg1();
  if (!is_port(p)) {
    error0("Not a port!");
    return -1;
  }
  int u = open_unit(p);
  if (u == 0 || !units::is_open(u)) {
    error0("Closed port!");
    return -1;
  }
  return u;
}

// Only prepares the printing: the unit, the flag and the value go into the shared registers, and
// setting oper to 100 passes control to that opcode. This is why the path that prints has no
// s_return, while the quiet path must supply its own result.
void write_display(int op) {
  int u = output_unit(arg2());
  if (u < 0) return;
  if (quiet) {
    s_return(un);
    return;
  }
  print_flag = op == 80 ? 1 : 0;
  outfp = u;
  // This overwrites the argument list with the value to print, so the port argument has to be read
  // before it.
  scm_args = arg1();
  detail::print_depth = 0;
  oper = 100;
}

void newline_prim() {
  int u = output_unit(arg1());
  if (u < 0) return;
  if (!quiet) units::write(u, "\n");
  s_return(un);
}

void open_port(int op) {
  int a = arg1();
  if (!is_string(a)) {
    error1("File name is not a string: ", a);
    return;
  }
  // The name is cut to 256 characters and then loses its trailing blanks. The existence test, the
  // open call and the messages all use this shortened form.
  std::string name(text::rtrim(chars_of(a).substr(0, 256)));
  if (!quiet) outstream::line("# Opening \"" + name + "\"");
  bool input = op == 150;
  if (input && !file_exists(name)) {
    error0("Cannot open \"" + name + "\"!");
    return;
  }
  // The limit matches the five reserved units. It must be tested before portaddress[nports + 1] is
  // read, since with five ports open there is no free slot left.
  if (nports >= 5) {
    error0("Too many open files!");
    return;
  }
  // The slot just past the open ones holds the next free unit. If that unit is still open it is
  // closed first, and a line end left pending by its former file is forgotten, so the new file
  // starts at its first character.
  int u = portaddress[nports + 1];
  if (units::is_open(u)) units::close(u);
  eor_pending[u] = false;
  // An input file is only read; an output file starts empty.
  int rc = input ? units::open(u, name, units::Status::old_file)
                 : units::open(u, name, units::Status::replace);
  if (rc != 0) {
    error0("ERROR:  Cannot open \"" + name + "\"!");
    return;
  }
  // The count rises only after a successful open, so a failed one leaves the table as it was and
  // the same unit is offered next time.
  ++nports;
  // The port cell begins as a string cell made from the file name. Its flags are then replaced
  // rather than extended, and number receives the unit, which is what open_unit later looks up.
  int c = mk_string(name);
  Mcell& m = mem[static_cast<std::size_t>(c)];
  m.flag = F_ATOM | F_PORT;
  m.number = u;
  m.kind = 1;
  s_return(c);
}

void close_port() {
  int p = arg1();
  if (!is_port(p)) {
    error0("Not a port!");
    return;
  }
  int u = open_unit(p);
  if (u == 0) {
    error0("Closed port!");
    return;
  }
  units::close(u);
  eor_pending[u] = false;
  // The closed unit changes places with the last open one, which keeps the open units contiguous
  // and the freed unit available. With 21, 22, 23 open, closing 21 gives 23, 22, 21 and a count of
  // 2, so the next open takes 21 again.
  for (int i = 1; i <= nports; ++i) {
    if (portaddress[i] == u) {
      portaddress[i] = portaddress[nports];
      portaddress[nports] = u;
      break;
    }
  }
  // The count may drop only after the swap, which needs the old value to find the last open slot.
  --nports;
  // Every reference to this cell now sees a closed port, even after the unit has been given to
  // another file.
  mem[static_cast<std::size_t>(p)].number = 0;
  s_retbool(true);
}

void read_line() {
  int u = input_unit();
  if (u < 0) return;
  std::string line;
  if (eor_pending[u]) {  // the rest of a line whose characters were all read
    eor_pending[u] = false;
    s_return(mk_string(line));
    return;
  }
  // Lines of any length are collected in pieces of up to 256 characters. A return code of 0 means
  // that the line goes on, and -2 that this piece reached its end.
  char chunk[256];
  for (;;) {
    std::size_t len = 0;
    int rc = units::read_record(u, chunk, sizeof chunk, false, &len);
    if (rc == 0) {
      line.append(chunk, len);
      continue;
    }
    if (rc == -2) {
      // Only the final piece is trimmed. Blanks at the end of an earlier piece lie inside the line
      // and must be kept.
      line.append(text::rtrim(std::string_view(chunk, len)));
      s_return(mk_string(line));
      return;
    }
    // End of the input, or a read error.
    s_return(f);
    return;
  }
}

void read_char(int op) {
  int u = input_unit();
  if (u < 0) return;
  // A buffered character is returned without touching the unit. Otherwise one character is
  // fetched, where the end of a line counts as a blank.
  if (!peeked) {
    char c = ' ';
    if (eor_pending[u]) {
      eor_pending[u] = false;
    } else {
      std::size_t len = 0;
      int rc = units::read_record(u, &c, 1, false, &len);
      if (rc == -2) {
        // With length 1 the last character and the line end arrived together, so the blank is owed
        // to the next call. With length 0 there was no character, and this call itself delivers
        // the blank.
        if (len == 1)
          eor_pending[u] = true;
        else
          c = ' ';
      } else if (rc != 0) {
        s_return(f);
        return;
      }
    }
    peek_buffer = c;
  }
  // Peeking (170) leaves the character buffered, so repeated peeks give the same one. Reading
  // (169) releases it, and the next call fetches a new one.
  peeked = op == 170;
  s_return(mk_string(std::string(1, peek_buffer)));
}

// ---------------------------------------------------------------------------
// format
// ---------------------------------------------------------------------------

// One parsed item of an edit list.
struct Edit {
  char kind = 0;  // 'A' 'I' 'B' 'O' 'Z' 'F' 'E' 'D' 'G' data; 'X' blanks; '\'' text; '/' line end
  int repeat = 1;
  int w = -1, d = -1;  // width and decimals / minimum digits; -1 absent
  std::string text;
};

// Reads an unsigned number at i and moves i past it. Without a digit it returns false and changes
// neither i nor v, so defaults set by the caller survive.
bool parse_int(std::string_view s, std::size_t& i, int& v) {
  if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
  v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    // Further digits are consumed but ignored once v has reached 100000, which keeps v at 999999
    // or less and rules out overflow. For example, 1234567 yields 123456.
    if (v < 100000) v = v * 10 + (s[i] - '0');
    ++i;
  }
  return true;
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// The items between the outer parentheses; false for a list this program
// does not read.
bool parse_edit_list(std::string_view s, std::vector<Edit>& items) {
  // Position 0 is the opening parenthesis and end is the closing one, so the caller must pass at
  // least these two characters. For (I5.3) the loop sees I5.3 and stores kind I, w 5 and d 3.
  std::size_t i = 1, end = s.size() - 1;  // inside "(" ... ")"
  std::string_view body = s.substr(0, end);
  while (i < end) {
    char c = body[i];
    if (c == ' ' || c == ',') {
      ++i;
      continue;
    }
    Edit e;
    if (c == '\'' || c == '"') {
      char q = c;
      ++i;
      for (;;) {
        if (i >= end) return false;
        if (body[i] == q) {
          // A doubled quote inside quoted text stands for one quote character. A single one ends
          // the text, and running out of characters first makes the list invalid.
          if (i + 1 < end && body[i + 1] == q) {
            e.text.push_back(q);
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        e.text.push_back(body[i++]);
      }
      e.kind = '\'';
      items.push_back(e);
      continue;
    }
    if (c == '/') {
      e.kind = '/';
      items.push_back(e);
      ++i;
      continue;
    }
    int r = 1;
    bool had_repeat = parse_int(body, i, r);
    if (i >= end) return false;
    char k = upper(body[i++]);
    if (k == 'X') {
      e.kind = 'X';
      // For blanks the number in front is the width itself, not a repeat count: 3X stores w 3, and
      // a bare X stores 1.
      e.w = had_repeat ? r : 1;
      items.push_back(e);
      continue;
    }
    e.repeat = had_repeat ? (r < 1 ? 1 : r) : 1;
    switch (k) {
      case 'A':
        e.kind = 'A';
        if (!parse_int(body, i, e.w)) e.w = -1;
        break;
      case 'I':
      case 'B':
      case 'O':
      case 'Z':
        e.kind = k;
        if (!parse_int(body, i, e.w)) return false;
        if (i < end && body[i] == '.') {
          ++i;
          if (!parse_int(body, i, e.d)) return false;
        }
        break;
      case 'F':
      case 'E':
      case 'D':
      case 'G':
        e.kind = k;
        if (!parse_int(body, i, e.w)) return false;
        // The real descriptors must have both a width and decimals, so F8.2 is accepted and F8 is
        // refused. For the integer ones the part after the point is optional.
        if (i >= end || body[i] != '.') return false;
        ++i;
        if (!parse_int(body, i, e.d)) return false;
        break;
      default:
        return false;
    }
    // A width of zero is accepted for I, F, B, O and Z only; A0 or E0.3 makes the whole list
    // invalid.
    if (e.w == 0 && e.kind != 'I' && e.kind != 'F' && e.kind != 'B' && e.kind != 'O' && e.kind != 'Z')
      return false;
    items.push_back(e);
  }
  return true;
}

// An integer's bit pattern in radix 2, 8 or 16 in a field of w (0: minimal),
// at least m digits.
std::string radix_field(std::int64_t v, int bits, int w, int m) {
  // Working on the unsigned pattern makes the shift fill with zeros, so the loop ends for negative
  // values too: -1 with 4 bits gives sixteen F digits.
  auto u = static_cast<std::uint64_t>(v);
  std::string digits;
  std::uint64_t mask = (1ULL << bits) - 1;
  // The body runs at least once, so zero gives one digit. With 1 bit, 5 becomes 101, and a minimum
  // of 6 digits extends it to 000101. Zero with a minimum of 0 digits leaves an empty text.
  do {
    auto dgt = static_cast<int>(u & mask);
    digits.insert(digits.begin(), static_cast<char>(dgt < 10 ? '0' + dgt : 'A' + dgt - 10));
    u >>= bits;
  } while (u > 0);
  if (m == 0 && v == 0) digits.clear();
  if (m > 0 && static_cast<int>(digits.size()) < m) digits.insert(0, static_cast<std::size_t>(m) - digits.size(), '0');
  return formatter::aw(digits, w);
}

// Writes one value with an edit list on the unit; the kinds of value and
// first data descriptor agree (checked by the caller).
bool write_edit_list(int u, std::string_view fmt, int value) {
  std::vector<Edit> items;
  // The list is parsed completely before any text is built, and the text is written in one call at
  // the end, so an invalid list writes nothing.
  if (!parse_edit_list(fmt, items)) return false;
  std::string out;
  bool used = false;
  for (const Edit& e : items) {
    if (e.kind == 'X') {
      out += formatter::nx(e.w);
      continue;
    }
    if (e.kind == '\'') {
      out += e.text;
      continue;
    }
    if (e.kind == '/') {
      out += '\n';
      continue;
    }
    // There is only one value. Text, blanks and line ends after its descriptor are still written,
    // up to the next data descriptor: (I3,' x',I3) ends after the x.
    if (used) break;  // the next data descriptor ends the output
    used = true;
    switch (e.kind) {
      case 'A': {
        std::string s(chars_of(value));
        out += e.w < 0 ? s : formatter::aw(s, e.w);
        break;
      }
      case 'I':
        out += formatter::iw(ivalue(value), e.w, e.d);
        break;
      case 'B':
        out += radix_field(ivalue(value), 1, e.w, e.d);
        break;
      case 'O':
        out += radix_field(ivalue(value), 3, e.w, e.d);
        break;
      case 'Z':
        out += radix_field(ivalue(value), 4, e.w, e.d);
        break;
      case 'F':
        out += formatter::fw(rvalue(value), e.w, e.d);
        break;
      case 'E':
        out += formatter::ew(rvalue(value), e.w, e.d);
        break;
      case 'D':
        out += formatter::dw(rvalue(value), e.w, e.d);
        break;
      case 'G':
        out += formatter::gw(rvalue(value), e.w, e.d);
        break;
      default:
        break;
    }
  }
  units::write(u, out);
  return true;
}

void format_prim() {
  int a1 = arg1(), a2 = arg2();
  int u, fmtcell, values;
  // Both truth values select standard output, as does leaving out the target. The branches differ
  // in where the format cell and the list of remaining values begin.
  if ((a1 == t || a1 == f) && is_string(a2)) {
    u = outstream::outstr;
    fmtcell = a2;
    values = cdr(cdr(scm_args));
  } else if (is_port(a1) && is_string(a2)) {
    u = output_unit(a1);
    if (u < 0) return;
    fmtcell = a2;
    values = cdr(cdr(scm_args));
  } else if (is_string(a1)) {
    u = outstream::outstr;
    fmtcell = a1;
    values = cdr(scm_args);
  } else {
    error0("Expected [<target>] <fmt string> args...!");
    return;
  }
  std::string fmt(chars_of(fmtcell).substr(0, 256));
  // The trimmed view refers to the characters of fmt, so fmt must stay unchanged while it is in
  // use. It decides whether this is an edit list and appears in messages; the tilde loop walks fmt
  // itself and so keeps trailing blanks.
  std::string_view tf = text::rtrim(fmt);

  if (tf.size() >= 2 && tf.front() == '(' && tf.back() == ')') {
    int v = car(values);
    if (is_pair(values) && is_pair(cdr(values))) {
      error0("A format edit list takes a single argument!");
      return;
    }
    char first = 0;
    for (char c : tf)
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        first = c;
        break;
      }
    bool fits = (is_string(v) && (first == 'A' || first == 'a')) ||
                (is_integer(v) && (first == 'I' || first == 'i' || first == 'B' || first == 'b')) ||
                (is_real(v) && (first == 'f' || first == 'F' || first == 'g' || first == 'G'));
    if (fits) {
      if (!write_edit_list(u, tf, v)) {
        error0("Bad edit list in format string \"" + std::string(tf) + "\"");
        return;
      }
    } else {
      // A value that does not match the first letter of the edit list is printed by printatom in
      // its default form instead of raising an error.
      outfp = u;
      print_flag = 0;
      printatom(v, 0, -1, 0, ' ');
    }
    s_return(un);
    return;
  }

  Keep kv(values);  // printatom may make cells (the number texts)
  std::size_t n = fmt.size();
  std::string lit;
  // Literal text is gathered in lit, while printatom sends its output to outfp. The text must
  // therefore be flushed before each value is printed, or the two would appear in the wrong order.
  auto flush_lit = [&]() {
    if (!lit.empty()) {
      units::write(u, lit);
      lit.clear();
    }
  };
  for (std::size_t i = 0; i < n;) {
    char c = fmt[i];
    if (c != '~' || i + 1 >= n) {
      lit.push_back(c);
      ++i;
      continue;
    }
    ++i;
    // These defaults mean that no number was given. The parts are read in a fixed order: width,
    // comma and second number, colon, at sign, letter. For ~8,2f this gives pn 8, pm 2 and the
    // letter f.
    int pn = 0, pm = -1;
    parse_int(fmt, i, pn);
    if (i < n && fmt[i] == ',') {
      ++i;
      if (!parse_int(fmt, i, pm)) pm = -1;
    }
    bool colon = false, at = false;
    if (i < n && fmt[i] == ':') {
      colon = true;
      ++i;
    }
    if (i < n && fmt[i] == '@') {
      at = true;
      ++i;
    }
    if (i >= n) {  // the string ended inside the directive
      lit.push_back('~');
      break;
    }
    char letter = fmt[i++];
    // For the directives that write characters the number is a repeat count, and zero counts as
    // none given: ~3% writes three line ends, ~% and ~0% write one.
    int count = pn > 0 ? pn : 1;
    switch (letter) {
      case 'A':
      case 'a':
      case 'S':
      case 's': {
        flush_lit();
        // When the values have run out, nil is printed in their place. Surplus values are what
        // raises an error, after the loop.
        int v = is_pair(values) ? car(values) : nil;
        if (is_pair(values)) values = cdr(values);
        outfp = u;
        print_flag = (letter == 'S' || letter == 's') ? 1 : 0;
        // The at sign reverses the sign of the width, giving it the sign that the numeric
        // directives below always pass.
        printatom(v, at ? -pn : pn, pm, 0, ' ');
        break;
      }
      case 'b': case 'B': case 'o': case 'O': case 'x': case 'X':
      case 'd': case 'D': case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': {
        flush_lit();
        int v = is_pair(values) ? car(values) : nil;
        if (is_pair(values)) values = cdr(values);
        bool radix = letter == 'b' || letter == 'B' || letter == 'o' || letter == 'O' ||
                     letter == 'x' || letter == 'X';
        outfp = u;
        print_flag = 0;
        printatom(v, -pn, pm, colon ? (radix ? 4 : 3) : 0, letter);
        break;
      }
      case '%':
      case '&':
        lit.append(static_cast<std::size_t>(count), '\n');
        break;
      case 't':
      case 'T':
        lit.append(static_cast<std::size_t>(count), '\t');
        break;
      case '_':
        lit.append(static_cast<std::size_t>(count), ' ');
        break;
      case '~':
        lit.append(static_cast<std::size_t>(count), '~');
        break;
      default:
        lit.push_back('~');
        break;
    }
  }
  flush_lit();
  // This is found only after the whole string has been processed, so the output is already written
  // when the error is raised.
  if (is_pair(values)) {
    error0("Too few ~ in format string \"" + std::string(tf) + "\"");
    return;
  }
  s_return(un);
}

// Single entry point for the opcodes registered below. Each branch must finish with a result, an
// error or, for write and display, a new value in oper.
void ports(int op) {
  switch (op) {
    case 80:
    case 81: write_display(op); return;
    case 82: newline_prim(); return;
    case 150:
    case 151: open_port(op); return;
    case 152: close_port(); return;
    case 153: s_return(mk_number(infp)); return;
    case 154: s_return(mk_number(outstream::outstr)); return;
    case 155: read_line(); return;
    case 156: format_prim(); return;
    case 169:
    case 170: read_char(op); return;
    default: return;
  }
}

}  // namespace

void install_port_prims() {
  for (int op = 80; op <= 82; ++op) register_prim(op, prim::guarded<ports>);
  for (int op = 150; op <= 156; ++op) register_prim(op, prim::guarded<ports>);
  register_prim(169, prim::guarded<ports>);
  register_prim(170, prim::guarded<ports>);
}

}  // namespace scheme_lang
