#include "scripting/iobuff.hpp"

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

}  // namespace iobuff
