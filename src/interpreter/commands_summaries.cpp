// Commands that read back the per-locus statistic store: `sum` in its forms
// (the best results, the distribution table, values from the annotations,
// the combined P of a locus list, the table file, the browser track and the
// plots) and `wri loc dis`, the z-score file of a summary-statistics
// imputation program.  `sum` needs no dataset: it works on whatever the
// store holds.

#include <cstdint>
#include <string>

#include "dataset/alleles_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_list.hpp"
#include "dataset/pedigree_data.hpp"
#include "descriptive/statistic_exports.hpp"
#include "numerics/statistic_store.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/scanner.hpp"
#include "foundations/text.hpp"
#include "foundations/units.hpp"
#include "interpreter/commands_plots.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "numerics/statresults.hpp"
#include "scripting/iobuff.hpp"

using numwords::is_strict_int;

namespace commands_summaries {

namespace {

using interpreter::key;
using interpreter::word;

// Word n of the raw line, whole (file names may be longer than a word).
std::string line_word(int n) {
  return std::string(text::rtrim(interpreter::raw_word(n)));
}

// Opens the unit of written files on name; false after the message.
bool open_output(const std::string& name) {
  if (units::open(interpreter::ostr, name, units::Status::whole) != 0) {
    outstream::line("ERROR:  Cannot open " + text::quoted(name));
    return false;
  }
  return true;
}

void close_output(const std::string& name) {
  if (units::close(interpreter::ostr) != 0) {
    outstream::line("ERROR: Could not write file " + text::quoted(name) + ".");
  }
}

int sum_dum() {
  using namespace interpreter;
  const std::string name = narg >= 3 ? line_word(narg) : std::string("kindrova.eps");
  text::assign(outfil, name);
  if (!open_output(name)) return dispatch::ended;
  statistic_exports::dumpstats(ostr);
  close_output(name);
  return dispatch::ended;
}

int sum_com() {
  using namespace interpreter;
  using namespace locus_data;
  locus_list::loadnam(3, narg, words, nloci, loc, lochash, loctyp, group, map, locstat, wloc, nord, locord, 0, 1);
  statistic_exports::combine_stats(nord, statresults::pval, plevel);
  return dispatch::ended;
}

int do_sum() {
  using namespace interpreter;
  const std::string k2 = key(2);
  if (k2 == "plo") {
    commands_plots::sum_plot_command();
    return dispatch::ended;
  }
  if (k2 == "tab") {
    if (locus_data::locstat_typ == 0) {
      statistic_store::tabstat();
    } else {
      statistic_store::histstat();
    }
    return dispatch::ended;
  }
  if (k2 == "ucs") {
    if (narg < 3) {
      outstream::line("ERROR: Need to specify chromosome.");
    } else {
      statistic_exports::sumucsc(word(3));
    }
    return dispatch::ended;
  }
  if (k2 == "dum") return sum_dum();
  if (k2 == "get") {
    statistic_store::get_stats(word(3));
    return dispatch::ended;
  }
  if (k2 == "com") return sum_com();
  std::int32_t n = 0;
  // A word that is no whole number lists the default count.
  if (narg >= 2 && is_strict_int(word(2))) n = ival(word(2));
  if (n < 1) n = 5;
  if (locus_data::nloci != 0) statistic_store::sumstat(n, plevel);
  return dispatch::ended;
}

// wri loc dis <fil> [<chr>]
int write_distmix() {
  using namespace interpreter;
  if (word(3) != "dis" && word(3) != "DIS") return dispatch::passed;
  if (narg < 4) {
    outstream::line("ERROR: No file name given.");
    return dispatch::ended;
  }
  const std::string name = line_word(4);
  const std::string chr = narg == 4 ? std::string("1") : word(5);
  if (plevel >= -1) outstream::screen_line("Writing DISTmix type input file: " + name);
  if (!open_output(name)) return dispatch::ended;
  statistic_exports::todistmix(ostr, chr, pedigree_data::work, alleles_class::allele_buffer);
  close_output(name);
  return dispatch::ended;
}

}  // namespace

void register_commands() {
  dispatch::add("sum", do_sum);
  dispatch::add_form("wri", "loc", write_distmix);
  // The other locus files are the locus writers' own.
  dispatch::leave_records("wri", "loc", [] { return interpreter::word(3) != "dis" && interpreter::word(3) != "DIS"; });
}

}  // namespace commands_summaries
