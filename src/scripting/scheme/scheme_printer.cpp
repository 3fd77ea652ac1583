// The Scheme printer: atoms by printatom (also the engine of `format`), lists
// by the two machine states 100 and 101, so deep or long lists cost dump
// frames rather than native stack.  The states poll the interrupt counter:
// ctrl-C ends a print where it stands.  A list made circular by set-car! or
// set-cdr! prints as a finite text: a list nested deeper than
// max_print_depth prints as "...", and a list whose cdrs come back to one of
// its own pairs prints each of its pairs' elements once, then " ...)".
#include <cmath>

#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "scripting/scheme/scheme_internal.hpp"

namespace scheme_lang {

namespace {

void out(std::string_view s) { outstream::put_unit(outfp, s); }

bool silent() { return quiet && !detail::in_error_report; }

std::string int_text(std::int64_t v, char letter) {
  int base = 10;
  if (letter == 'b' || letter == 'B') base = 2;
  else if (letter == 'o' || letter == 'O') base = 8;
  else if (letter == 'x' || letter == 'X') base = 16;
  if (base == 10) return formatter::iw(v, 0);
  std::uint64_t u = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  std::string d;
  do {
    d.insert(d.begin(), "0123456789ABCDEF"[u % static_cast<std::uint64_t>(base)]);
    u /= static_cast<std::uint64_t>(base);
  } while (u);
  if (v < 0) d.insert(d.begin(), '-');
  return d;
}

// Fixed notation with d digits after the point; "3." when d is 0.
std::string fixed_text(double x, int d) {
  std::string s(text::trim(formatter::fw(x, 60, d < 0 ? 0 : d)));
  if (std::isfinite(x) && s.find('.') == std::string::npos) s.push_back('.');
  return s;
}

// Lists open at once before a nested one prints as "...": each open list
// holds a dump frame, so this bounds what a list circular through its car
// can take (about five cells a level).
constexpr int max_print_depth = 10000;

// The number of distinct pairs on the cdr chain from l when that chain comes
// back to one of its own pairs, 0 when it ends (Brent's cycle search: no
// cells, a bounded number of steps).
std::int64_t circular_length(int l) {
  int tortoise = l;
  int hare = cdr(l);
  std::int64_t power = 1;
  std::int64_t lam = 1;
  while (is_pair(hare) && hare != tortoise) {
    if (power == lam) {
      tortoise = hare;
      power *= 2;
      lam = 0;
    }
    hare = cdr(hare);
    ++lam;
  }
  if (!is_pair(hare)) return 0;
  // The pairs before the cycle: two walkers lam apart meet where it begins.
  tortoise = l;
  hare = l;
  for (std::int64_t k = 0; k < lam; ++k) hare = cdr(hare);
  std::int64_t mu = 0;
  while (tortoise != hare) {
    tortoise = cdr(tortoise);
    hare = cdr(hare);
    ++mu;
  }
  return mu + lam;
}

// The description string that begins a closure's body, or -1.
int description(int c) {
  int body = cdr(car(c));
  if (is_pair(body) && is_string(car(body))) return car(body);
  return -1;
}

}  // namespace

std::string real_text(double x, int d) {
  std::string s(text::trim(formatter::gw(x, 40, d)));
  // An exponent of three digits is written without its letter
  // ("0.1+301"), which reads back as no number: the letter is put back.
  for (std::size_t k = 1; k < s.size(); ++k) {
    if ((s[k] == '+' || s[k] == '-') && s[k - 1] >= '0' && s[k - 1] <= '9') {
      s.insert(k, 1, 'E');
      break;
    }
  }
  return s;
}

void padprint(std::string_view textv, int width, int group, int n) {
  if (n < 0) n = 0;
  if (n > static_cast<int>(textv.size())) n = static_cast<int>(textv.size());
  int printed = group > 0 && n > 0 ? n + (n - 1) / group : n;
  std::string s;
  if (width < 0 && printed < -width) s.append(static_cast<std::size_t>(-width - printed), ' ');
  if (group > 0 && n > 0) {
    int first = n % group;
    if (first == 0) first = group;
    s.append(textv.substr(0, static_cast<std::size_t>(first)));
    for (int p = first; p < n; p += group) {
      s.push_back(',');
      s.append(textv.substr(static_cast<std::size_t>(p), static_cast<std::size_t>(group)));
    }
  } else {
    s.append(textv.substr(0, static_cast<std::size_t>(n)));
  }
  if (width > 0 && printed < width) s.append(static_cast<std::size_t>(width - printed), ' ');
  out(s);
}

void printatom(int c, int width, int precision, int group, char letter) {
  if (c == nil) return out("()");
  if (c == t) return out("#t");
  if (c == f) return out("#f");
  if (c == un) return;
  if (is_integer(c)) {
    std::string s;
    if ((letter == 'f' || letter == 'F') && precision >= 1)
      s = fixed_text(static_cast<double>(ivalue(c)), precision);
    else
      s = int_text(ivalue(c), letter);
    return padprint(s, width, group, static_cast<int>(s.size()));
  }
  if (is_real(c)) {
    double x = rvalue(c);
    std::string s;
    if (precision < 0) s = real_text(x, 12);
    else if ((letter == 'g' || letter == 'G') && precision > 0) s = real_text(x, precision);
    else if ((letter == 'e' || letter == 'E') && precision > 0)
      s = std::string(text::trim(formatter::ew(x, 60, precision)));
    else s = fixed_text(x, precision);
    return padprint(s, width, 0, static_cast<int>(s.size()));
  }
  if (is_string(c)) {
    std::string_view s = chars_of(c);
    if (print_flag == 1) {
      std::string w(1, '"');
      w.append(s);
      w.push_back('"');
      return out(w);
    }
    return padprint(s, width, 0, static_cast<int>(s.size()));
  }
  if (is_symbol(c)) return out(symname(c));
  if (is_proc(c)) return out("#<PROCEDURE" + std::to_string(mem[static_cast<std::size_t>(c)].number) + ">");
  if (is_macro(c) || is_closure(c)) {
    std::string head = is_macro(c) ? "#<MACRO" : "#<CLOSURE";
    int d = description(c);
    if (d < 0) return out(head + ">");
    std::string w = head + " \"";
    w.append(chars_of(d));
    w.append("\">");
    return out(w);
  }
  if (is_continuation(c)) return out("#<CONTINUATION>");
  if (is_port(c)) {
    std::string w = "#<PORT " + std::to_string(mem[static_cast<std::size_t>(c)].number) + " \"";
    w.append(text::rtrim(chars_of(c)));
    w.append("\">");
    return out(w);
  }
  if (is_pair(c)) return out("#<PAIR>");
}

std::string atom_text(int c) {
  // Printed into a scratch unit would be roundabout: build the same text.
  if (c == nil) return "()";
  if (c == t) return "#t";
  if (c == f) return "#f";
  if (c == un) return "";
  if (is_integer(c)) return formatter::iw(ivalue(c), 0);
  if (is_real(c)) return real_text(rvalue(c), 12);
  if (is_string(c)) return std::string(chars_of(c));
  if (is_symbol(c)) return std::string(symname(c));
  if (is_proc(c)) return "#<PROCEDURE" + std::to_string(mem[static_cast<std::size_t>(c)].number) + ">";
  if (is_macro(c) || is_closure(c)) {
    std::string head = is_macro(c) ? "#<MACRO" : "#<CLOSURE";
    int d = description(c);
    if (d < 0) return head + ">";
    return head + " \"" + std::string(chars_of(d)) + "\">";
  }
  if (is_continuation(c)) return "#<CONTINUATION>";
  if (is_port(c))
    return "#<PORT " + std::to_string(mem[static_cast<std::size_t>(c)].number) + " \"" +
           std::string(text::rtrim(chars_of(c))) + "\">";
  if (is_pair(c)) return "#<PAIR>";
  return "";
}

namespace detail {

int print_depth = 0;

void print_step(int op) {
  int x = scm_args;
  // ctrl-C ends the print: what is written stays, the rest of the value
  // (without end, for a circular list) is given up with the frames of the
  // lists still open, and the state that asked for the print goes on, so
  // that a resumed evaluation does not print it again.
  if (interrupt::irupt >= 1) {
    while (is_pair(dump) && is_integer(car(dump)) && ivalue(car(dump)) == 101) {
      dump = cdr(cdr(cdr(cdr(dump))));
    }
    print_depth = 0;
    return s_return(un);
  }
  if (op == 100) {
    if (!is_pair(x)) {
      if (!silent()) printatom(x, 0, -1, 0, ' ');
      return s_return(un);
    }
    int head = car(x);
    int rest = cdr(x);
    if ((head == quote || head == qquote || head == unquote || head == unquotesp) && is_pair(rest) &&
        cdr(rest) == nil) {
      if (!silent()) out(head == quote ? "'" : head == qquote ? "`" : head == unquote ? "," : ",@");
      scm_args = car(rest);
      oper = 100;
      return;
    }
    if (print_depth >= max_print_depth) {
      if (!silent()) out("...");
      return s_return(un);
    }
    if (!silent()) out("(");
    ++print_depth;
    // The frame's code slot counts down the elements still to print of a
    // list circular through its cdrs (nil for any other list).
    std::int64_t cycle = circular_length(x);
    s_save(101, rest, cycle > 0 ? mk_number(cycle - 1) : nil);
    scm_args = car(scm_args);
    oper = 100;
    return;
  }
  // 101: the rest of a list.
  if (is_pair(x) && is_integer(code) && ivalue(code) <= 0) {
    // Every pair of a circular list has been printed once.
    --print_depth;
    if (!silent()) out(" ...)");
    return s_return(un);
  }
  if (is_pair(x)) {
    s_save(101, cdr(x), is_integer(code) ? mk_number(ivalue(code) - 1) : nil);
    if (!silent()) out(" ");
    scm_args = car(scm_args);
    oper = 100;
    return;
  }
  --print_depth;
  if (!silent()) {
    if (x != nil) {
      out(" . ");
      printatom(x, 0, -1, 0, ' ');
    }
    out(")");
  }
  s_return(un);
}

}  // namespace detail

}  // namespace scheme_lang
