// Where output goes and where commands come from: `ech`, the system command
// "$", the output diversion `out` and the include commands `inc` and `loc`.

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "foundations/filesys.hpp"
#include "foundations/outstream.hpp"
#include "foundations/scanner.hpp"
#include "foundations/text.hpp"
#include "foundations/units.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "scripting/file_words.hpp"
#include "scripting/iobuff.hpp"

using filesys::shell;

namespace commands_io {

namespace {

constexpr int out_unit = 11;

// Writes the text with its escapes: "\n", "\r", "\f" end the line, "\a" ends
// it after " *DING*", "\t" and "\v" give two blanks, "\b" nothing, and a
// backslash before any other character gives that character.  A backslash
// in the last position is written as it is.  The text after the last escape
// ends the line.
void display(std::string_view text) {
  std::string pending;
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const char c = text[i];
    if (c != '\\' || n < 2 || i + 1 >= n) {
      pending.push_back(c);
      ++i;
      continue;
    }
    const char e = text[i + 1];
    i += 2;
    switch (e) {
      case 'n': case 'r': case 'f':
        outstream::line(pending);
        break;
      case 'a':
        outstream::line(pending + " *DING*");
        break;
      case 't': case 'v':
        outstream::put(pending + "  ");
        break;
      case 'b':
        outstream::put(pending);
        break;
      default:
        outstream::put(pending + e);
        break;
    }
    pending.clear();
  }
  outstream::line(pending);
}

int do_echo() {
  const std::string& lin = iobuff::lin;
  // The text begins one character after the command word.
  const std::size_t start = static_cast<std::size_t>(scanner::wordpos(lin, 1));
  std::string_view rest;
  if (start < lin.size()) rest = std::string_view(lin).substr(start);
  display(text::rtrim(rest));
  return dispatch::ended;
}

bool is_shell() {
  const std::string_view w = text::trim(interpreter::words[1]);
  return !w.empty() && w[0] == '$' && text::len_trim(iobuff::lin) >= 2;
}

int do_shell() {
  shell(iobuff::lin, interpreter::plevel);
  return dispatch::ended;
}

bool file_exists(const std::string& name) {
  struct stat st {};
  return ::stat(name.c_str(), &st) == 0;
}

// A file name from the interactive chooser; false when none was chosen
// (the chooser has said so when nobody at a terminal could choose).
bool choose(std::string& name) {
  fpicker(name, interpreter::plevel);
  return text::len_trim(name) != 0;
}

int do_out() {
  using namespace interpreter;
  const bool has_file = narg >= 2;
  if (!has_file && outopen != 0) {
    if (silent == 0) {
      outstream::screen_line();
      outstream::screen_line("Ending output to " + text::quoted(stdfil));
    }
    units::flush(out_unit);
    outstream::outstr = units::screen;
    silent = 0;
    outopen = 0;
    if (units::close(out_unit) != 0)
      outstream::screen_line("ERROR: Could not write file " + text::quoted(text::rtrim(stdfil)) + ".");
    return dispatch::ended;
  }
  if (has_file && outopen != 0) {
    outstream::screen_line();
    outstream::screen_line("Already writing output to " + text::quoted(stdfil));
    return dispatch::ended;
  }
  std::string name(path_length, ' ');
  if (has_file) {
    name = raw_word(2);
    if (text::len_trim(name) == 0) return dispatch::ended;  // too long: said so
    file_words::expandtilde(name);
  } else if (!choose(name)) {
    return dispatch::ended;
  }
  text::assign(stdfil, text::rtrim(name));
  silent = narg >= 3 ? 1 : 0;
  const std::string fname(text::rtrim(stdfil));
  const bool existed = file_exists(fname);
  if (units::open(out_unit, fname, units::Status::append) != 0) {
    outstream::screen_line();
    outstream::screen_line("ERROR:  Problem opening " + text::quoted(stdfil));
    outstream::screen_line();
    outopen = 0;
    silent = 0;
    return dispatch::ended;
  }
  if (silent == 0) {
    outstream::screen_line();
    outstream::screen_line((existed ? "Appending output to " : "Writing output to ") +
                           text::quoted(stdfil));
  }
  outstream::outstr = out_unit;
  outopen = 1;
  return dispatch::ended;
}

// `inc` and `loc`: the named file (or one chosen interactively) becomes the
// next input level.
int do_include() {
  using namespace interpreter;
  std::string name(path_length, ' ');
  if (narg < 2) {
    if (!choose(name)) return dispatch::ended;
  } else {
    name = raw_word(2);
    if (text::len_trim(name) == 0) return dispatch::ended;  // too long: said so
    file_words::expandtilde(name);
  }
  text::assign(locfil, text::rtrim(name));
  iobuff::newinclude(key1, 1, text::rtrim(name), ioerr);
  return dispatch::ended;
}

}  // namespace

void register_commands() {
  dispatch::add("ech", do_echo, false, dispatch::first);
  dispatch::add_test(is_shell, do_shell, false, dispatch::first);
  dispatch::add("out", do_out);
  dispatch::add("inc", do_include);
  dispatch::add("loc", do_include);
  // Echoing, shell commands, output diversions and include files leave
  // the genotypes alone (the commands they bring run as any other).
  for (const char* k : {"ech", "out", "inc", "loc"}) dispatch::leave_records(k, "", dispatch::always);
  dispatch::leave_records(is_shell, dispatch::always);
}

}  // namespace commands_io
