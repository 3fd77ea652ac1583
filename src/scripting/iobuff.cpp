#include "scripting/iobuff.hpp"

#include <algorithm>
#include <sys/stat.h>

#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "foundations/units.hpp"

namespace iobuff {

std::string lin(line_length, ' ');
std::string commands(line_length, ' ');
std::string scheme_lin(line_length, ' ');
std::string prompt_string = ">> ";

int toplevel = 1;
int ilevel = 1;
int ilevold = 1;
std::array<int, max_levels + 1> incstr = {0, 5, 4, 10, 12};
std::array<int, max_levels + 1> incaction = {0, 1, 1, 1, 1};
std::array<std::string, max_levels + 1> infil = {
    std::string(), std::string(), std::string(name_length, ' '),
    std::string(name_length, ' '), std::string(name_length, ' ')};

void newinclude(std::string_view word, int mode, std::string_view name, int& status) {
  status = 1;
  if (toplevel > 3) {
    outstream::line();
    outstream::line("ERROR: Cannot further nest \"include\" or \"locus\" commands.");
    outstream::line("       Highest nesting level=" + formatter::iw(toplevel, 0) + ".");
    outstream::line();
    return;
  }
  status = 0;
  const std::string fname(text::rtrim(name));
  const int level = toplevel + 1;
  // A directory would open but never yield a line: refuse it like a missing
  // file.
  struct stat st {};
  if (!fname.empty() && ::stat(fname.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    status = 21;  // EISDIR
  } else {
    status = units::open(incstr[static_cast<std::size_t>(level)], fname, units::Status::old_file);
  }
  if (status != 0) {
    outstream::line();
    outstream::line("ERROR:  Unable to open " + text::quoted(fname) + ".");
    outstream::line();
    return;
  }
  toplevel = level;
  outstream::line();
  outstream::line("Reading commands from " + text::quoted(fname) + ".");
  std::string& slot = infil[static_cast<std::size_t>(toplevel)];
  slot.assign(name_length, ' ');
  text::assign(slot, fname);
  int action = (word.substr(0, 3) == "loc") ? 2 : 1;
  if (mode == 2) action += 2;
  incaction[static_cast<std::size_t>(toplevel)] = action;
  if (ilevel != 0) {
    ++ilevel;
  } else {
    ilevold = toplevel;
  }
}

void wrinline(int& count, int unit) {
  // While expanded text is pending (level 0) the lines come from the level
  // the loop will return to.
  int level = ilevel;
  if (level < 1 || level > max_levels) level = ilevold;
  if (level < 1 || level > max_levels) level = 1;
  const int in = incstr[static_cast<std::size_t>(level)];
  if (lin.size() != line_length) lin.resize(line_length);
  bool start = true;  // the next piece begins a line
  for (;;) {
    std::fill(lin.begin(), lin.end(), ' ');
    std::size_t len = 0;
    int rc = units::read_record(in, lin.data(), lin.size(), false, &len);
    if (rc != 0 && rc != -2) {
      if (!start) {  // a line cut short by a read error still ends
        outstream::line_unit(unit);
        ++count;
      }
      return;
    }
    if (start && lin.compare(0, 4, ";;;;") == 0) {
      // The end marker is not copied; the rest of an over-long one is skipped.
      while (rc == 0) rc = units::read_record(in, lin.data(), lin.size(), false, &len);
      return;
    }
    if (rc == 0) {  // a full piece of a longer line
      outstream::put_unit(unit, lin);
      start = false;
      continue;
    }
    outstream::line_unit(unit, text::rtrim(lin));
    ++count;
    start = true;
  }
}

}  // namespace iobuff
