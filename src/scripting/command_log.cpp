#include "scripting/command_log.hpp"

#include <string>

#include "foundations/filesys.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "foundations/units.hpp"
#include "scripting/iobuff.hpp"

using filesys::iscomment;

namespace command_log {

void openlog(int unit, std::string_view name, int& count) {
  outstream::logstr = unit;
  if (units::is_open(unit)) {
    outstream::line("NOTE:  Log stream was in use.  Closing and reopening!");
    units::close(unit);
  }
  const std::string fname(text::trim(name));
  // The log is written from its beginning: `las` counts its lines from the
  // header of the latest opening.  It is opened for reading as well, so that
  // `las` can read it back on the same unit.
  if (fname.empty() || units::open(unit, fname, units::Status::replace) != 0) {
    outstream::line("ERROR:  Cannot open logfile \"" + fname + "\"");
    outstream::logstr = 0;
  } else {
    outstream::line_unit(unit, "#");
    outstream::line_unit(unit, "# Kindrova logfile created: " + timelib::current_time());
    outstream::line_unit(unit, "#");
    units::flush(unit);
  }
  count = 0;
}

bool logcmd(std::string_view command, int prompt, int& nhis) {
  if (iobuff::ilevel == 0 || prompt == 0 || outstream::logstr == 0) return false;
  if (iscomment(command)) return false;
  const std::string_view t = text::trim(command);
  if (t.substr(0, 3) == "las") return false;
  ++nhis;
  outstream::line_unit(outstream::logstr, text::rtrim(command));
  units::flush(outstream::logstr);
  return true;
}

}  // namespace command_log
