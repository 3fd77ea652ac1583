// Declaring the pedigree file that `run` reads: `rea ped`, `rea mer`,
// `rea lin`, `rea ppd` and `rea cas` with a file name or inline data.
// Nothing is read here, except that inline data lines are copied at once
// into a scratch file, which `run` then reads like any file and deletes.

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>

#include <string>
#include <string_view>

#include "dataset/pedigree_data.hpp"
#include "export/file_utilities.hpp"
#include "foundations/filesys.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/scanner.hpp"
#include "foundations/text.hpp"
#include "foundations/units.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "kinship/kinship_io.hpp"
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

// `rea grm <prefix> [[rid] <ridge>]` and `rea kin <file> [[rid] <ridge>]`:
// a kinship matrix matched to the loaded individuals.
int read_kinship_file() {
  using namespace interpreter;
  if (red == 0) {
    outstream::line("Require a dataset to match file IDs to.");
    return dispatch::ended;
  }
  if (narg < 3) {
    outstream::line("ERROR: No file name given.");
    return dispatch::ended;
  }
  ridge_constant = 0.0;
  // A word that reads whole as a number (not the yes/no or missing words).
  auto number = [](const std::string& w, double& v) {
    if (w.empty()) return false;
    char* end = nullptr;
    v = std::strtod(w.c_str(), &end);
    return end == w.c_str() + w.size() && std::isfinite(v);
  };
  double r = 0.0;
  const bool ridge = (narg >= 4 && number(word(4), r)) ||
                     (narg >= 5 && key(4) == "rid" && number(word(5), r));
  if (ridge) ridge_constant = r;
  if (ridge)
    outstream::line("Using ridge constant = " + formatter::fw(ridge_constant, 7, 5) + ".");
  text::assign(locfil, raw_word(3));
  // The readers report their own failures and keep the matrix there was.
  if (key(2) == "grm")
    (void)kinship_io::readgrm(locfil, ridge_constant, pedigree_data::hashtab, pedigree_data::work,
                              plevel);
  else
    (void)kinship_io::readkin(locfil, ridge_constant, pedigree_data::hashtab, pedigree_data::work,
                              plevel);
  return dispatch::ended;
}

}  // namespace

void register_commands() {
  dispatch::add_form("rea", "csv", read_csv);
  for (std::string_view form : {"ped", "mer", "lin", "ppd", "cas"}) {
    dispatch::add_form("rea", form, read_pedigree_file);
  }
  dispatch::add_form("rea", "grm", read_kinship_file);
  dispatch::add_form("rea", "kin", read_kinship_file);
}

}  // namespace commands_read
