// The command loop: one command at a time from the pending text, the
// keyboard or the innermost include file, through the expansions of the
// command language, to the dispatch.

#include <algorithm>
#include <string>

#include "dataset/locus_data.hpp"
#include "foundations/basics.hpp"
#include "foundations/filesys.hpp"
#include "foundations/formatter.hpp"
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

using filesys::iscomment;

namespace session {

namespace {

std::uint64_t passes = 0;  // passes begun

// Reads a record of unit u into buf from column pos (1-based) on; the rest
// of buf becomes blank, and end is the column (0-based) from which it is
// blank, so that the text can be measured without walking the padding.  A
// record that does not fit is passed over to its end: too_long is set, and
// continued tells whether it ended in " \\".
int read_into(int u, std::string& buf, std::size_t pos, bool& too_long, bool& continued,
              std::size_t& end) {
  const std::size_t start = pos - 1;
  std::size_t len = 0;
  int status = units::read_record(u, buf.data() + start, buf.size() - start, false, &len);
  if (status == -2) status = 0;  // the whole record
  else if (status == 0) {
    too_long = true;
    std::string piece(4096, ' ');
    char last[2] = {buf[buf.size() - 2], buf[buf.size() - 1]};
    for (;;) {
      std::size_t n = 0;
      const int st = units::read_record(u, piece.data(), piece.size(), false, &n);
      if (st != 0 && st != -2) {
        if (st > 0) status = st;  // a read error (an interrupt) ends the input
        break;
      }
      for (std::size_t k = 0; k < n; ++k) {
        last[0] = last[1];
        last[1] = piece[k];
      }
      if (st == -2) break;
    }
    continued = last[0] == ' ' && last[1] == '\\';
  }
  if (status != 0) len = 0;
  end = start + len;
  std::fill(buf.begin() + static_cast<std::ptrdiff_t>(end), buf.end(), ' ');
  return status;
}
int read_into(int u, std::string& buf, std::size_t pos) {
  bool too_long = false, continued = false;
  std::size_t end = 0;
  return read_into(u, buf, pos, too_long, continued, end);
}

// A text (blank from column end on) ending in a blank and a backslash
// continues on the next record.
bool continues(const std::string& buf, std::size_t end, std::size_t& backslash) {
  const std::size_t n = text::len_trim(std::string_view(buf).substr(0, end));
  if (n < 2 || buf[n - 1] != '\\' || buf[n - 2] != ' ') return false;
  backslash = n;  // 1-based column of the backslash
  return true;
}

// The start of a pass: a new line into the pending text, which is blank
// from column extent on.  Returns false when the pass is over (an include
// file or the keyboard input ended).
bool read_new_line(std::size_t& extent) {
  using namespace interpreter;
  const int level = iobuff::ilevel;
  extent = iobuff::commands.size();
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
  bool too_long = false, continued = false;
  const int status = read_into(unit, iobuff::commands, 1, too_long, continued, extent);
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
  while (!too_long && continues(iobuff::commands, extent, backslash)) {
    if (read_into(unit, iobuff::commands, backslash, too_long, continued, extent) != 0) break;
    ++nlin;
  }
  // A line longer than the command buffer is refused whole, with the rest of
  // its continued records: running its first part would run something else.
  if (too_long) {
    std::string scratch(iobuff::commands.size(), ' ');
    std::size_t scratch_end = 0;
    while (continued) {
      continued = false;
      bool more = false;
      if (read_into(unit, scratch, 1, more, continued, scratch_end) != 0) break;
      ++nlin;
      if (!more) continued = continues(scratch, scratch_end, backslash);
    }
    std::fill(iobuff::commands.begin(), iobuff::commands.end(), ' ');
    extent = 0;
    outstream::line("ERROR: Command line longer than " +
                    formatter::iw(static_cast<std::int64_t>(iobuff::commands.size()), 0) +
                    " characters: not run.");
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
  using namespace interpreter;
  // The mark is only taken while timing is on (the processor clock is a
  // system call); the command that turned timing on is timed from its end.
  if (timing != 0) {
    if (cmdtime < 0.0) proct(cmdtime, 0);
    proct(cmdtime, timing);
  }
  outstream::flush();
  // Output that cannot be written (a full disk) is not lost silently: the
  // diversion ends with an error and output comes back to the screen.
  if (outopen != 0 && units::write_failed(outstream::outstr)) {
    const int unit = outstream::outstr;
    outstream::outstr = units::screen;
    (void)units::close(unit);
    outopen = 0;
    silent = 0;
    outstream::screen_line("ERROR: Could not write file " + text::quoted(text::rtrim(stdfil)) + ".");
  }
}

std::uint64_t pass_number() { return passes; }

void one_pass() {
  using namespace interpreter;
  ++passes;
  std::string& lin = iobuff::lin;
  // An interrupt ends an expansion in progress (a macro that expands to
  // itself would otherwise run for ever): its pending commands are dropped
  // and input goes back to the level the expansion came from.
  if (interrupt::irupt >= 1 && iobuff::ilevel == 0) {
    std::fill(iobuff::commands.begin(), iobuff::commands.end(), ' ');
    numcmd = 0;
    iobuff::ilevel = iobuff::ilevold;
  }
  interrupt::irupt = 0;
  std::size_t extent = iobuff::commands.size();
  if (numcmd == 0 && !read_new_line(extent)) return;

  // Commands produced by an expansion are never logged; the line that
  // caused the expansion was.
  const bool expanded = iobuff::ilevel == 0;
  command_split::nextcmd(iobuff::commands, extent, numcmd, linlen, lin, more);

  // The last command of an expansion hands input back to the level it came
  // from, unless it still holds a macro variable to expand.
  if (iobuff::ilevel == 0 && numcmd < 2) {
    if (linlen == 0 || text::len_trim(lin) == 0 || string_utilities::chfind(lin, '%') == 0) {
      iobuff::ilevel = iobuff::ilevold;
    }
  }

  // The command without the blanks that pad its buffer: the tests below
  // then read only its text.
  const std::string_view cmd =
      text::rtrim(std::string_view(lin).substr(0, std::min<std::size_t>(std::max(linlen, 0), lin.size())));
  const bool comment = iscomment(cmd);
  if (echo != 0 && !comment) {
    outstream::line();
    if (plevel < 3) {
      outstream::line("-> " + text::pad(lin, 75));
    } else {
      outstream::line("-> " + std::string(text::rtrim(lin)));
    }
    outstream::line();
  }
  if (linlen == 0 || cmd.empty()) return;

  scanner::args(cmd, narg, words);
  key1 = text::pad(words[1], 3);
  key2 = text::pad(words[2], 3);
  if (timing != 0) proct(cmdtime, 0);
  else cmdtime = -1.0;  // no mark: see end_of_command

  if (iobuff::ilevel == 0) {
    if (more == 0) iobuff::ilevel = iobuff::ilevold;
  } else if (!expanded) {
    command_log::logcmd(cmd, prompt, nhis);
  }

  const char first = text::trim(words[1]).empty() ? ' ' : text::trim(words[1])[0];
  if (first == '!' || first == '#') {
    if (plevel >= 0) outstream::line(text::rtrim(std::string_view(lin).substr(0, 79)));
    return;
  }

  // Expansions, in this order; each queues its text in front of the pending
  // commands, which the next passes take one by one.
  if (key1 != "mac" && key1 != "hel" && string_utilities::chfind(cmd, '%') != 0) {
    macros::macvar(lin, iobuff::commands, plevel);
    begin_expansion();
    return;
  }
  if (string_utilities::chfind(cmd, '{') != 0 || string_utilities::chfind(cmd, '}') != 0) {
    macros::macloop(lin, locus_data::nloci, locus_data::loc, locus_data::loctyp, iobuff::commands, plevel);
    begin_expansion();
    return;
  }
  if (macros::macfun(narg, words, lin, iobuff::commands, plevel)) {
    begin_expansion();
    return;
  }

  if (dispatch::run_command() == dispatch::ended) end_of_command();
}

void command_loop() {
  while (!interpreter::finished) one_pass();
}

}  // namespace session
