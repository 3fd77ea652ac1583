/*
 * Shows the built-in reference, an introduction or sample commands on the screen, and searches the
 * reference for a word. A search copies the four sections to a scratch file, rewinds it and tests
 * the lines as they are read back; if the file cannot be opened or rewound, the same test runs
 * over the sections in memory. The mode selects one of these paths, and each ends with a flush of
 * the output.
 */
#include "scripting/help.hpp"

#include <algorithm>

#include "foundations/outstream.hpp"
#include "foundations/string_utilities.hpp"
#include "foundations/text.hpp"
#include "foundations/units.hpp"
#include "scripting/scheme/scheme_lang.hpp"

namespace help {

namespace {

constexpr const char* help_file = "kindrova.hlp";

void list_section(int k) {
  for (std::string_view l : help_section(k)) outstream::screen_line(l);
}

void introduction() {
  using outstream::screen_line;
  screen_line("Keywords can be shortened to the first 3 letters.");
  screen_line("Help prints a brief description of a command or group of commands:");
  screen_line();
  screen_line("  help [<search string> | All | Globals | Operators | Data | Analysis | Examples]");
  // The browser hint depends on the Scheme layer knowing a function "help.start"; otherwise the
  // user is not pointed to it.
  if (scheme_lang::isafun("help.start") != 0) {
    screen_line();
    screen_line("To open a browser window for detailed help :");
    screen_line();
    screen_line("  help.start");
  }
  screen_line();
  screen_line("Now try \"help Examples\"");
  screen_line();
  screen_line();
}

void examples() {
  using outstream::screen_line;
  screen_line("A few example commands:");
  screen_line(">> set loc Cholesterol quantitative");
  screen_line(">> set loc D15S124 marker");
  screen_line(">> read pedigree inline");
  screen_line("fam1 father x x m 5.12 12/14");
  screen_line("fam1 mother x x f 4.86 13/16");
  screen_line("fam1 son1 father mother m 6.02 12/16");
  screen_line("fam1 son2 father mother m x 14/13");
  screen_line("fam1 dau1 father mother f 5.44 12/13");
  screen_line(";;;; end of pedigree");
  screen_line(">> run");
  screen_line(">> set loc logChol qua");
  screen_line(">> logChol=log(Cholesterol)");
  screen_line(">> head");
  screen_line(">> describe logChol D15S124");
  screen_line(">> var logChol");
  screen_line(">> qtl logChol full");
  screen_line(">> tdt logChol");
  screen_line(">> assoc logChol");
  screen_line(">> quit");
  screen_line();
}

void search_reference(std::string_view word, std::string& line, int unit) {
  // Lines containing the word: the word is itself a pattern, so "." and "*"
  // keep their meaning inside it.
  const std::string pattern = "*" + std::string(text::trim(word)) + "*";
  int matches = 0;
  // Both search paths go through this one test, so the output and the match count follow the same
  // rule whichever source is read.
  auto examine = [&](std::string_view l) {
    if (string_utilities::strfind(pattern, l, 2)) {
      outstream::line(text::rtrim(l));
      ++matches;
    }
  };

  // Opening with replace means an existing file of this name in the working directory is
  // overwritten.
  bool have_file = units::open(unit, help_file, units::Status::replace) == 0;
  if (have_file) {
    for (int k = 1; k <= 4; ++k) {
      for (std::string_view l : help_section(k)) outstream::line_unit(unit, l);
    }
    units::flush(unit);
    // A scratch file that cannot be read back is given up for the reference
    // itself.
    if (units::rewind(unit) != 0) {
      units::close(unit, true);
      have_file = false;
    }
  }
  outstream::line();
  if (have_file) {
    // The record reader needs room to write into, so an empty buffer is given 20000 columns; a
    // non-empty one keeps the size the caller chose.
    if (line.empty()) line.assign(20000, ' ');
    for (;;) {
      std::fill(line.begin(), line.end(), ' ');
      std::size_t len = 0;
      const int rc = units::read_record(unit, line.data(), line.size(), true, &len);
      // End of file and a read error both end the loop, and the matches printed so far stand.
      if (rc != 0) break;
      examine(std::string_view(line).substr(0, len));
    }
    units::close(unit, true);
  } else {
    // Without a scratch file the reference is searched where it is.
    for (int k = 1; k <= 4; ++k) {
      for (std::string_view l : help_section(k)) examine(l);
    }
  }
  if (matches == 0) outstream::line("No match in online help");
}

}  // namespace

void help(int mode, std::string& word, std::string& line, int unit) {
  switch (mode) {
    case 1:
      for (int k = 1; k <= 4; ++k) list_section(k);
      break;
    case 2: case 3: case 4: case 5:
      // Modes 2 to 5 map to sections 1 to 4, so mode 4 lists section 3, Data.
      list_section(mode - 1);
      break;
    case 6:
      introduction();
      break;
    case 7:
      search_reference(word, line, unit);
      break;
    case 10:
      examples();
      break;
    default:
      break;
  }
  outstream::flush();
}

}  // namespace help
