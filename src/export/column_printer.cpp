/*
 * Reads the words of one command into a set of options, then prints the chosen lines of a text
 * file through an output separator or a record format. Options come first, then column numbers,
 * then the file name as the last word; the search mode and the default format are settled from
 * what was collected. The main loop reads a line, lets the search step decide whether it is
 * printed, splits it into fields if columns or a separator ask for that, and writes it. The search
 * state lives on between lines, so the loop has to reset it after the last line of a match. Fields
 * and columns count from 1.
 */
#include "export/column_printer.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "foundations/fileio.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/scanner.hpp"
#include "foundations/string_utilities.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"

namespace column_printer {

namespace {

using formatter::iw;

// Both the words re-read from the command line and the stored patterns, stars included, are held
// to this length.
constexpr std::size_t long_word = 256;
constexpr std::size_t field_length = 40;
constexpr std::size_t line_length = 20000;

// ---------------------------------------------------------------------
// Record formats, compiled to a flat list of steps.

enum class Op { integer, text, blanks, literal, newline };
struct Step {
  Op op = Op::text;
  int width = 0;         // I and A: 0 the item's own width; X: blanks
  std::string literal;
};

// Recursive descent over the format text, with at as the shared cursor. A failure deep in a nested
// group is passed up through failed, since list() returns nothing, so callers must test it before
// using the steps.
struct Format_parser {
  std::string_view f;
  std::size_t at = 0;
  bool failed = false;

  void skip_blanks() {
    while (at < f.size() && (f[at] == ' ' || f[at] == '\t')) ++at;
  }
  // Reads an unsigned number and leaves v untouched when there is none, so a caller's default
  // survives. Blanks between digits are passed over: "1 2x" means 12 blanks.
  bool digits(int& v) {
    skip_blanks();
    if (at >= f.size() || !std::isdigit(static_cast<unsigned char>(f[at]))) return false;
    v = 0;
    while (at < f.size() && std::isdigit(static_cast<unsigned char>(f[at]))) {
      // The cap is applied at each digit, so the product stays near one million at most and a long
      // run of digits cannot overflow the int.
      v = std::min(v * 10 + (f[at] - '0'), 100000);
      ++at;
      skip_blanks();
    }
    return true;
  }
  // A list up to the closing ")" of its group.
  void list(std::vector<Step>& out) {
    // The caller has already consumed the opening bracket. Running out of text before the matching
    // ")" is a failure, not an end.
    for (;;) {
      skip_blanks();
      if (at >= f.size()) {
        failed = true;
        return;
      }
      const char c = f[at];
      if (c == ')') {
        ++at;
        return;
      }
      // Commas carry no meaning of their own, so "(i0 1x a)" compiles to the same steps as
      // "(i0,1x,a)".
      if (c == ',') {
        ++at;
        continue;
      }
      if (c == '/') {
        ++at;
        out.push_back(Step{Op::newline, 0, {}});
        continue;
      }
      // The text runs to the next quote of the same kind, so the other kind of quote, brackets and
      // blanks inside it are kept as they are.
      if (c == '\'' || c == '"') {
        const std::size_t e = f.find(c, at + 1);
        if (e == std::string_view::npos) {
          failed = true;
          return;
        }
        out.push_back(Step{Op::literal, 0, std::string(f.substr(at + 1, e - at - 1))});
        at = e + 1;
        continue;
      }
      // A descriptor without a count is taken once; digits() leaves this 1 in place when it finds
      // no number.
      int count = 1;
      const bool counted = digits(count);
      skip_blanks();
      if (at >= f.size()) {
        failed = true;
        return;
      }
      const char d = static_cast<char>(std::tolower(static_cast<unsigned char>(f[at])));
      if (d == '(') {
        ++at;
        std::vector<Step> group;
        list(group);
        if (failed) return;
        // Repeats are unrolled here, so the steps stay a flat list without loops: 2(1x,a) becomes
        // blank, text, blank, text. A count of 0 drops the group.
        for (int k = 0; k < count; ++k) out.insert(out.end(), group.begin(), group.end());
        continue;
      }
      if (d == 'x') {
        ++at;
        // For X the count is the width of one step, not a number of steps.
        out.push_back(Step{Op::blanks, count, {}});
        continue;
      }
      if (d == 'i' || d == 'a') {
        ++at;
        int w = 0;
        const bool has_width = digits(w);
        if (d == 'i' && !has_width) {
          failed = true;
          return;
        }
        for (int k = 0; k < count; ++k) out.push_back(Step{d == 'i' ? Op::integer : Op::text, w, {}});
        continue;
      }
      (void)counted;
      failed = true;
      return;
    }
  }
};

// ---------------------------------------------------------------------
// The command's state.

struct Printer {
  std::string format;            // record format, or blank with an output separator
  std::vector<std::string> patterns;
  int skip = 0;                  // lines after a match to move on by
  int header = 0;                // lines to drop first
  std::int32_t count = 0;        // N of "<N>p"
  bool number = false;           // NR
  char in_sep = 0;               // 0 blanks, else tab or comma
  char out_sep = 0;
  Search mode = no_search;
  std::vector<std::int32_t> columns;
  // Search step.
  Print_state state = idle;
  std::int32_t left = 0;         // lines of a counted block still to print
  std::int64_t lineno = 0;
};

// A blank line does not match, not even the pattern "**" that the word "//" produces.
bool matches(std::string_view pattern, std::string_view l) {
  const std::string_view t = text::rtrim(l);
  if (t.empty()) return false;
  return string_utilities::strfind(pattern, t, 1);
}

std::string raw(std::string_view line, int n) {
  std::string w(long_word, ' ');
  (void)scanner::getword(line, n, w);  // a longer word keeps its first 256 characters
  return std::string(text::rtrim(w));
}

// Reads the next line; false at the end of the file, a read error or a
// pending interrupt.
bool next_line(fileio::Ioport& port, std::string& l) {
  int ios = 0;
  fileio::readline(port, l, ios);
  return ios == 0 && interrupt::irupt < 1;
}

// The search step for the line just read: counts it and settles the print
// state; after a match it moves on by the skip count (false when the file
// ends there).
bool print_sstate(Printer& p, fileio::Ioport& port, std::string& l) {
  ++p.lineno;
  // The conditional yields a copy, kept alive by the reference, so first stays valid even when
  // there is no pattern.
  const std::string& first = p.patterns.empty() ? std::string() : p.patterns.front();
  const bool have = !p.patterns.empty();
  if (p.state == idle) {
    if (have && matches(first, l)) {
      if (p.mode == single) {
        p.state = print_line;
      } else if (p.mode == block) {
        p.state = in_block;
      } else {
        // The matching line is itself one of the N. With "3p", left starts at 2, the next line
        // brings it to 1 and the one after to 0, which makes that third line the last. A count of
        // 0 acts as 1.
        p.left = std::max<std::int32_t>(p.count, 1) - 1;
        p.state = p.left > 0 ? in_count : last_line;
      }
      for (int k = 0; k < p.skip; ++k) {
        if (!next_line(port, l)) return false;
        ++p.lineno;
      }
    }
  } else if (p.mode == block && p.state == in_block) {
    // The end pattern is tested from the line after the first printed one, so a start line that
    // also holds the end pattern does not close its own block. The end line is still printed, and
    // a block without one runs to the end of the file.
    if (matches(p.patterns.back(), l)) p.state = last_line;
  } else if (p.mode == counted && p.state == in_count) {
    if (--p.left <= 0) p.state = last_line;
  }
  return true;
}

// The line's fields, at most fields.size() - 1 of them.
void split(const Printer& p, std::string_view l, std::vector<std::string>& fields, int& n) {
  if (p.in_sep != 0) {
    scanner::args(l, n, fields, p.in_sep, 6);
  } else {
    scanner::args(l, n, fields);
  }
}

}  // namespace

bool apply_format(std::string_view format, const std::vector<Format_item>& items, std::string& out) {
  out.clear();
  Format_parser parser{format};
  parser.skip_blanks();
  if (parser.at >= format.size() || format[parser.at] != '(') return false;
  ++parser.at;
  std::vector<Step> steps;
  parser.list(steps);
  parser.skip_blanks();
  // Blanks may follow the closing bracket, but other text there makes the format invalid.
  if (parser.failed || parser.at != format.size()) return false;
  const bool has_data = std::any_of(steps.begin(), steps.end(),
                                    [](const Step& s) { return s.op == Op::integer || s.op == Op::text; });
  std::size_t next = 0;
  // With items to place and no step that takes one, the loop below would never end.
  if (!items.empty() && !has_data) return false;
  for (;;) {
    for (const Step& s : steps) {
      if (s.op == Op::integer || s.op == Op::text) {
        if (next >= items.size()) return true;
        const Format_item& it = items[next++];
        if ((s.op == Op::integer) != it.is_number) return false;
        out += s.op == Op::integer ? iw(it.number, s.width) : formatter::aw(it.text, s.width);
      } else if (s.op == Op::blanks) {
        out.append(static_cast<std::size_t>(s.width), ' ');
      } else if (s.op == Op::literal) {
        out += s.literal;
      } else {
        out += '\n';
      }
    }
    if (next >= items.size()) return true;
    // The whole format starts again, not its last group: "(a)" with items "x" and "y" gives x and
    // y on two lines.
    out += '\n';  // more items than the format holds: a new line, the format again
  }
}

// Slot 0 of fields is not read, so the vector must hold at least n + 1 entries. A negative number
// means no line number.
void csvline(const std::vector<std::string>& fields, std::int32_t n, char sep, std::int64_t number,
             std::string& out) {
  out.clear();
  if (number >= 0) {
    out += iw(number, 0);
    // With no fields the number stands alone, without a separator after it.
    if (n > 0) out += sep;
  }
  for (std::int32_t k = 1; k <= n; ++k) {
    if (k > 1) out += sep;
    out += text::rtrim(fields[static_cast<std::size_t>(k)]);
  }
}

// call.words must point to a live vector. The options start at word 3 and word narg is the file,
// which is why both word loops below stop short of narg.
void fprinter(const Printer_call& call) {
  const std::vector<std::string>& words = *call.words;
  const int narg = call.narg;
  // A number outside the vector gives an empty word, so the tests below check for empty before
  // looking at the first or last character.
  auto word = [&](int k) -> std::string_view {
    return k >= 1 && k < static_cast<int>(words.size()) ? text::rtrim(words[static_cast<std::size_t>(k)])
                                                        : std::string_view();
  };
  const std::string file = narg >= 3 ? raw(call.line, narg) : std::string("pri");
  if (call.plevel >= 1) {
    outstream::line("File: " + text::quoted(file) + ".");
    outstream::line();
  }
  fileio::Ioport port;
  int ios = 0;
  fileio::open_port(file, port, "r", ios);
  if (ios != 0) {
    outstream::line("Cannot open " + text::quoted(file) + ".");
    return;
  }
  Printer p;
  std::string format_word;
  bool lines_mode = false;
  int w = 3;
  for (; w < narg; ++w) {
    const std::string_view s = word(w);
    if (!s.empty() && s.front() == '(') {
      format_word = raw(call.line, w);
    } else if (!s.empty() && s.front() == '/') {
      std::string t = raw(call.line, w);
      if (t == "/") {
        // A lone "/" takes its pattern from the following word, but the file name must not be used
        // up for that, so option reading stops here.
        if (w + 1 >= narg) break;
        t = raw(call.line, ++w);
      } else {
        t.erase(0, 1);
      }
      // The closing slash is optional: "/abc/" and "/abc" are both stored as "*abc*".
      if (!t.empty() && t.back() == '/') t.pop_back();
      std::string stored = "*" + t + "*";
      if (stored.size() > long_word) stored.resize(long_word);
      p.patterns.push_back(stored);
    } else if (s == ",") {
    } else if (!s.empty() && s.front() == '+') {
      // Each word that begins with "+" adds one line to the skip.
      ++p.skip;
    } else if (s == "S") {
      ++p.header;
    } else if (s == "NR") {
      p.number = true;
    } else if (s == "tab") {
      p.in_sep = '\t';
    } else if (s == "csv") {
      p.in_sep = ',';
    } else if (!s.empty() && s.back() == 'p') {
      lines_mode = true;
      double v = 0.0;
      int bad = 0;
      numwords::fval2(s.substr(0, s.size() - 1), v, bad);
      // The range is tested before the cast because converting a double that does not fit an int32
      // is undefined. A rejected count becomes 0, which the search step reads as one line.
      p.count = bad != 0 || v < 0.0 || v > 2.0e9 ? 0 : static_cast<std::int32_t>(v);
    } else {
      break;
    }
  }
  // The column list: from the first word that is not an option to the word
  // before the file name.
  bool range = false;
  std::int32_t range_start = 1;
  for (; w < narg; ++w) {
    const std::string_view s = word(w);
    if (s == "-" || s == "--") {
      range = true;
      // The range continues after the last column stored, or from 1 when the list is empty. An end
      // below that start adds nothing: "5 - 3" leaves just column 5.
      range_start = p.columns.empty() ? 1 : p.columns.back() + 1;
      continue;
    }
    // Words that are not numbers are passed over without a message, and the list goes on after
    // them.
    if (!numwords::is_strict_real(s)) continue;
    double v = 0.0;
    int bad = 0;
    numwords::fval2(s, v, bad);
    if (bad != 0 || v < -2.0e9 || v > 2.0e9) continue;
    const auto c = static_cast<std::int32_t>(v);
    auto add = [&](std::int32_t col) {
      // Column numbers later index fields, which has maxwords + 1 slots, so the bound here keeps
      // those reads inside it. Repeats are kept, and columns beyond the list limit are dropped.
      if (col >= 1 && col <= call.maxwords && static_cast<std::int32_t>(p.columns.size()) < call.maxwords)
        p.columns.push_back(col);
    };
    if (range) {
      // The second bound ends the loop early when the range end is huge, such as 2000000000.
      for (std::int32_t col = std::max(range_start, 1); col <= c && col <= call.maxwords; ++col) add(col);
      range = false;
    } else {
      add(c);
    }
  }
  if (lines_mode) {
    p.mode = counted;
    // A counted block has a start but no end pattern, so when several were given the last one is
    // used.
    if (!p.patterns.empty()) p.patterns = {p.patterns.back()};
  } else if (p.patterns.size() == 1) {
    // One pattern prints matching lines; with two or more, the first opens a block and the last
    // closes it, and those between are not used.
    p.mode = single;
  } else if (p.patterns.size() >= 2) {
    p.mode = block;
  }
  // These words look like record formats but choose a separator, so they must be caught before the
  // text is stored as a format.
  if (format_word == "(tab)" || format_word == "(tsv)") {
    p.out_sep = '\t';
  } else if (format_word == "(csv)") {
    p.out_sep = ',';
  } else if (!format_word.empty()) {
    p.format = format_word;
  } else {
    // The repeat count equals the number of columns, so one pass of the format takes a whole
    // line's fields: three columns with NR give "(i0,3(1x,a))".
    const std::string n = iw(static_cast<std::int64_t>(p.columns.size()), 0);
    if (p.number) {
      p.format = p.columns.empty() ? "(i0,1x,a)" : "(i0," + n + "(1x,a))";
    } else {
      p.format = p.columns.empty() ? "(a)" : "(" + n + " (1x,a))";
    }
  }
  if (call.plevel >= 2) {
    outstream::line("Print format " + text::quoted(format_word.empty() ? p.format : format_word) + ".");
    if (p.mode != no_search) {
      const std::string first = p.patterns.empty() ? std::string() : p.patterns.front();
      const std::string second = p.patterns.empty() ? std::string() : p.patterns.back();
      if (p.mode == single) {
        outstream::line("Searching for " + text::quoted(first) + ".");
      } else {
        outstream::line("Searching for " + text::quoted(first) + " -- " + text::quoted(second) + ".");
      }
      if (p.skip > 0) outstream::line("And skipping " + iw(p.skip, 0) + " lines if found.");
      if (p.count > 0) outstream::line("Printing " + iw(p.count, 0) + " lines.");
    }
  }
  std::string l(line_length, ' ');
  // Slot 0 stays unused, so a column number is its own index.
  std::vector<std::string> fields(static_cast<std::size_t>(call.maxwords) + 1, std::string(field_length, ' '));
  int nf = 0;
  std::vector<Format_item> items;
  std::string out;
  bool ok = true;
  // Dropped header lines do not advance lineno, so with NR the first line after them is number 1.
  for (int h = 0; h < p.header && ok; ++h) ok = next_line(port, l);
  while (ok) {
    if (!next_line(port, l)) break;
    if (p.mode == no_search) {
      ++p.lineno;
    } else {
      // False means the file ended while skipping after a match, so l holds no line to print.
      if (!print_sstate(p, port, l)) break;
      if (p.state == idle) continue;
    }
    // Print the line.
    if (p.out_sep != 0) {
      split(p, l, fields, nf);
      if (p.columns.empty()) {
        csvline(fields, nf, p.out_sep, p.number ? p.lineno : -1, out);
      } else {
        out = p.number ? iw(p.lineno, 0) + " " : std::string(" ");
        bool first = true;
        for (std::int32_t c : p.columns) {
          if (p.number || !first) out += p.out_sep;
          first = false;
          // A column past the end of the line stays empty but keeps its separator, so the output
          // columns stay aligned.
          if (c <= nf) out += text::rtrim(fields[static_cast<std::size_t>(c)]);
        }
      }
      outstream::line(out);
    } else {
      items.clear();
      if (p.number) items.push_back(Format_item{true, p.lineno, {}});
      if (p.columns.empty()) {
        items.push_back(Format_item{false, 0, text::rtrim(l)});
      } else {
        split(p, l, fields, nf);
        // A column the line lacks still gets an empty item, so each later column keeps its place
        // in the format.
        for (std::int32_t c : p.columns)
          items.push_back(Format_item{false, 0, c <= nf ? text::rtrim(fields[static_cast<std::size_t>(c)])
                                                          : std::string_view()});
      }
      if (!apply_format(p.format, items, out)) {
        const std::string_view t = text::rtrim(l);
        outstream::line("ERROR: Could not write " +
                        text::quoted(t.substr(0, std::min<std::size_t>(60, t.size()))));
        outstream::line("       using format " + text::quoted(p.format) + ".");
        // The first line that does not fit the format ends the printing; the port is still closed
        // below.
        break;
      }
      std::size_t at = 0;
      std::string_view piece;
      while (fileio::next_line(out, at, piece)) outstream::line(piece);
      // An empty result still has to appear as a blank line.
      if (out.empty()) outstream::line();
    }
    // States that cover a single line end here, after the print. in_block and in_count are left
    // alone and carry over to the next line.
    if (p.state == print_line || p.state == last_line) p.state = idle;
  }
  fileio::close_port(port, ios);
}

}  // namespace column_printer
