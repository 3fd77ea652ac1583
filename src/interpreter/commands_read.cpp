// Declaring the pedigree file that `run` reads: `rea ped`, `rea mer`,
// `rea lin`, `rea ppd` and `rea cas` with a file name or inline data.
// Nothing is read here, except that inline data lines are copied at once
// into a scratch file, which `run` then reads like any file and deletes.

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "export/file_utilities.hpp"
#include "foundations/filesys.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/scanner.hpp"
#include "foundations/text.hpp"
#include "foundations/units.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "scripting/iobuff.hpp"

using filesys::concat;

namespace commands_read {

namespace {

using interpreter::word;

bool file_exists(std::string_view name) {
  struct stat st {};
  const std::string n(text::rtrim(name));
  return !n.empty() && ::stat(n.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

void copy_inline() {
  using namespace interpreter;
  int ios = 0;
  mktmpfil(ostr, pedfil, wrkdir, ios);
  if (ios != 0) {
    outstream::line();
    outstream::line("ERROR: Cannot create a work file!");
    outstream::line();
    pedfil.assign(path_length, ' ');
    return;
  }
  iobuff::wrinline(nlin, ostr);
  units::close(ostr);
  inline_input = 1;
}

int read_pedigree_file() {
  using namespace interpreter;
  // A name from the chooser, or one too long to hold, is settled first:
  // without a name nothing is changed.
  std::string picked;
  if (narg == 2) {
    picked.assign(path_length, ' ');
    fpicker(picked, plevel);
  } else {
    picked = raw_word(3);
  }
  if (text::len_trim(picked) == 0) return dispatch::ended;
  const std::string k2 = word(2).substr(0, 3);
  pedfmt = k2 == "lin" ? 1 : (k2 == "ppd" ? 2 : (k2 == "cas" ? 3 : 0));
  pedskip = 0;
  hasid = 1;
  hassex = k2 == "cas" ? 0 : 1;
  inline_input = 0;
  pedfil = narg >= 3 ? picked : std::string(path_length, ' ');

  for (int w = 4; w <= narg; ++w) {
    const std::string opt = word(w);
    const std::string k = opt.substr(0, 3);
    if (opt == "sex") {
      hassex = 1;
    } else if (k == "ski" && w < narg) {
      pedskip = ival(word(w + 1));
      ++w;
    } else if (k == "noi") {
      hasid = 0;
    } else if (k == "nos") {
      hassex = 0;
    } else if (k == "nop") {
      pedfmt = 4;
    } else {
      outstream::line("Skipping unknown keyword " + text::quoted(opt) + ".");
    }
  }

  const std::string_view given = text::rtrim(pedfil);
  if (given == "inl" || given == "inline") {
    copy_inline();
    return dispatch::ended;
  }
  if (narg == 2) {
    pedfil = picked;
  } else {
    concat(datdir, pedfil);
  }
  if (text::len_trim(pedfil) == 0) return dispatch::ended;
  if (file_exists(pedfil)) return dispatch::ended;
  const std::string gz = std::string(text::rtrim(pedfil)) + ".gz";
  if (file_exists(gz)) {
    text::assign(pedfil, gz);
    return dispatch::ended;
  }
  const std::string typed = word(3);
  outstream::line();
  outstream::line("NOTE:  Pedigree file " + text::quoted(text::rtrim(pedfil)) + " does not exist.");
  outstream::line("       Trying " + text::quoted(typed) + ".");
  outstream::line();
  text::assign(pedfil, typed);
  if (!file_exists(pedfil)) {
    outstream::line();
    outstream::line("ERROR: Pedigree file " + text::quoted(text::rtrim(pedfil)) +
                    " does not exist.");
    outstream::line();
    pedfil.assign(path_length, ' ');
  }
  return dispatch::ended;
}

// `rea csv [<fil> [<sep>]]`: how a delimited file splits into fields.
int read_csv() {
  using namespace interpreter;
  std::string name;
  if (narg < 3) {
    name.assign(path_length, ' ');
    fpicker(name, plevel);
  } else {
    name = raw_word(3);
    concat(datdir, name);
  }
  if (text::len_trim(name) == 0) return dispatch::ended;
  const std::string sep = narg == 4 ? raw_word(4) : std::string(",");
  file_utilities::readcsv(text::trim(name), sep.empty() ? ',' : sep[0]);
  return dispatch::ended;
}

}  // namespace

void register_commands() {
  dispatch::add_form("rea", "csv", read_csv);
  for (std::string_view form : {"ped", "mer", "lin", "ppd", "cas"}) {
    dispatch::add_form("rea", form, read_pedigree_file);
  }
}

}  // namespace commands_read
