// The command loop: one command at a time from the pending text, the
// keyboard or the innermost include file, through the expansions of the
// command language, to the dispatch.

#include <algorithm>
#include <string>

#include "dataset/locus_data.hpp"
#include "foundations/filesys.hpp"
#include "foundations/outstream.hpp"
#include "foundations/scanner.hpp"
#include "foundations/string_utilities.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "foundations/units.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "interpreter/session.hpp"
#include "scripting/command_log.hpp"
#include "scripting/command_split.hpp"
#include "scripting/iobuff.hpp"
#include "scripting/macros.hpp"

namespace session {

namespace {

// Reads a record of unit u into buf from column pos (1-based) on; the rest
// of buf becomes blank and a longer record is cut at buf's end.
int read_into(int u, std::string& buf, std::size_t pos) {
  const std::size_t start = pos - 1;
  std::size_t len = 0;
  const int status = units::read_record(u, buf.data() + start, buf.size() - start, true, &len);
  if (status != 0) len = 0;
  std::fill(buf.begin() + static_cast<std::ptrdiff_t>(start + len), buf.end(), ' ');
  return status;
}

// A text ending in a blank and a backslash continues on the next record.
bool continues(const std::string& buf, std::size_t& backslash) {
  const std::size_t n = text::len_trim(buf);
  if (n < 2 || buf[n - 1] != '\\' || buf[n - 2] != ' ') return false;
  backslash = n;  // 1-based column of the backslash
  return true;
}

// The start of a pass: a new line into the pending text.  Returns false when
// the pass is over (an include file or the keyboard input ended).
bool read_new_line() {
  using namespace interpreter;
  const int level = iobuff::ilevel;
  if (level == 0) {
    // The pending text is used as it is.
    ++nlin;
    return true;
  }
  const int unit = iobuff::incstr[static_cast<std::size_t>(level)];
  if (prompt != 0 && level == 1) {
    outstream::screen(iobuff::prompt_string);
    units::flush_all();
  } else if (level == 1) {
    units::flush_all();
  }
  const int status = read_into(unit, iobuff::commands, 1);
  ++nlin;
  if (status != 0) {
    if (level == 1) {
      finished = true;
    } else {
      const int action = iobuff::incaction[static_cast<std::size_t>(level)];
      close_include(action >= 3 ? 0 : 1);
    }
    return false;
  }
  std::size_t backslash = 0;
  while (continues(iobuff::commands, backslash)) {
    if (read_into(unit, iobuff::commands, backslash) != 0) break;
    ++nlin;
  }
  return true;
}

}  // namespace

void begin_expansion() {
  if (iobuff::ilevel != 0) iobuff::ilevold = iobuff::ilevel;
  iobuff::ilevel = 0;
  interpreter::numcmd = 1;
}

int read_level_line(int level, std::string& buf) {
  return read_into(iobuff::incstr[static_cast<std::size_t>(level)], buf, 1);
}

void close_include(int message) {
  const int level = iobuff::toplevel;
  if (level < 2) return;
  const auto s = static_cast<std::size_t>(level);
  const bool scratch = iobuff::incaction[s] >= 3;
  if (message != 0) {
    const std::string note = "Closing include file " + text::quoted(iobuff::infil[s]) + ".";
    if (message == 1) {
      outstream::screen_line();
      outstream::screen_line(note);
      outstream::screen_line();
    } else {
      outstream::line();
      outstream::line(note);
      outstream::line();
    }
  }
  units::close(iobuff::incstr[s], scratch);
  iobuff::incaction[s] = 1;
  iobuff::infil[s].assign(iobuff::name_length, ' ');
  --iobuff::toplevel;
  if (iobuff::ilevel > 0) --iobuff::ilevel;
}

void end_of_command() {
  proct(interpreter::cmdtime, interpreter::timing);
  outstream::flush();
}

void one_pass() {
  using namespace interpreter;
  std::string& lin = iobuff::lin;
  interrupt::irupt = 0;
  if (numcmd == 0 && !read_new_line()) return;

  // Commands produced by an expansion are never logged; the line that
  // caused the expansion was.
  const bool expanded = iobuff::ilevel == 0;
  nextcmd(iobuff::commands, numcmd, linlen, lin, more);

  // The last command of an expansion hands input back to the level it came
  // from, unless it still holds a macro variable to expand.
  if (iobuff::ilevel == 0 && numcmd < 2) {
    if (linlen == 0 || text::len_trim(lin) == 0 || string_utilities::chfind(lin, '%') == 0) {
      iobuff::ilevel = iobuff::ilevold;
    }
  }

  const bool comment = iscomment(lin);
  if (echo != 0 && !comment) {
    outstream::line();
    if (plevel < 3) {
      outstream::line("-> " + text::pad(lin, 75));
    } else {
      outstream::line("-> " + std::string(text::rtrim(lin)));
    }
    outstream::line();
  }
  if (linlen == 0 || text::len_trim(lin) == 0) return;

  scanner::args(lin, narg, words);
  key1 = text::pad(words[1], 3);
  key2 = text::pad(words[2], 3);
  proct(cmdtime, 0);

  if (iobuff::ilevel == 0) {
    if (more == 0) iobuff::ilevel = iobuff::ilevold;
  } else if (!expanded) {
    logcmd(lin, prompt, nhis);
  }

  const char first = text::trim(words[1]).empty() ? ' ' : text::trim(words[1])[0];
  if (first == '!' || first == '#') {
    if (plevel >= 0) outstream::line(text::rtrim(std::string_view(lin).substr(0, 79)));
    return;
  }

  // Expansions, in this order; each queues its text in front of the pending
  // commands, which the next passes take one by one.
  if (key1 != "mac" && key1 != "hel" && string_utilities::chfind(lin, '%') != 0) {
    macvar(lin, iobuff::commands, plevel);
    begin_expansion();
    return;
  }
  if (string_utilities::chfind(lin, '{') != 0 || string_utilities::chfind(lin, '}') != 0) {
    macloop(lin, locus_data::nloci, locus_data::loc, locus_data::loctyp, iobuff::commands, plevel);
    begin_expansion();
    return;
  }
  if (macfun(narg, words, lin, iobuff::commands, plevel)) {
    begin_expansion();
    return;
  }

  if (dispatch::run_command() == dispatch::ended) end_of_command();
}

void command_loop() {
  while (!interpreter::finished) one_pass();
}

}  // namespace session
