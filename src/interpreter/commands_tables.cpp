// Tables and their calculators: `tab` (with `tab ped`), `kru`, the typed-in
// contingency tables `chi` and `pol`, and the tetrachoric calculator `tet`.
// `typ <tra>` is served with `typ` in the listings group.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "dataset/locus_data.hpp"
#include "dataset/locus_list.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/pedigree_data.hpp"
#include "dataset/pending_snps.hpp"
#include "dataset/read_data.hpp"
#include "descriptive/pedtables.hpp"
#include "descriptive/polychoric.hpp"
#include "descriptive/rcp.hpp"
#include "descriptive/tabulation.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "numerics/statresults.hpp"
#include "numerics/statfuns.hpp"

namespace commands_tables {

namespace {

using basics::ix;
using interpreter::missing;
using interpreter::word;

// The options of the last `tab` or `kru`: missing values shown as a
// category, and the sample-weight variable (missing for none).
std::int32_t xtab_missing = 0;
std::int32_t xtab_sample_weight = missing;

using interpreter::lookup_trait;

// The locus list of words first..narg into nord, locord.
void loadnam(int first) {
  using namespace locus_data;
  locus_list::loadnam(first, interpreter::narg, interpreter::words, nloci, loc, lochash, loctyp,
                      group, map, locstat, wloc, interpreter::nord, locord, 0, 1);
}

void run_xtab(std::int32_t mode, std::int32_t nvar, const std::vector<std::int32_t>& list) {
  using namespace locus_data;
  tabulation::xtab(mode, xtab_missing, xtab_sample_weight, nvar, list, nloci, loc, locpos, loctyp, locnotes,
       pedigree_data::work, interpreter::iter, interpreter::nwid, interpreter::ndec,
       statresults::pval, interpreter::plevel);
}

void misspecified() {
  outstream::line();
  outstream::line("ERROR: quantitative trait or covariate misspecified.");
}

int do_tab() {
  using namespace interpreter;
  using namespace locus_data;
  // Without data the command is dropped without a word.
  if (dispatch::no_data()) return dispatch::next;
  std::int32_t mode = tabulation::xtab_table;
  xtab_missing = 0;
  xtab_sample_weight = missing;
  if (key1 == "kru" && narg >= 3) {
    const std::int32_t t = lookup_trait(2, locus_types::trait, 0);
    const std::int32_t g = t == missing ? missing : lookup_trait(3, 0, 0);
    if (t == missing || g == missing) {
      misspecified();
      return dispatch::ended;
    }
    loadnam(3);
    locord.resize(std::max(locord.size(), ix(nord) + 2), 0);
    locord[ix(++nord)] = t;
    run_xtab(tabulation::xtab_kruskal, nord, locord);
    return dispatch::ended;
  }
  if (narg == 3 && key(2) == "ped") {
    const std::int32_t t = lookup_trait(3, 0, 0);
    if (t == missing) {
      misspecified();
      return dispatch::ended;
    }
    outstream::line("Pedigree versus " + text::quoted(text::trim(loc[ix(t)])) + ":");
    if (loctyp[ix(t)] == locus_types::affection)
      pedtables::tarone(locpos[ix(t)], pedigree_data::work, plevel);
    else
      pedtables::pedtab(t, nloci, loc, loctyp, locpos, locnotes, pedigree_data::work, nwid, ndec);
    return dispatch::ended;
  }
  if (narg == 1) {
    outstream::line();
    // SNPs still held as .bed records are tabulated from them; without the
    // room for the typing bits the automatic variables read the store.
    if (pedigree_data::work.pending.count > 0) {
      std::int32_t markers = 0;
      for (std::int32_t k = 1; k <= nloci; ++k)
        markers += locus_types::isactivemarker(loctyp[ix(k)]) ? 1 : 0;
      if (!read_data::typing_bits_fit(pedigree_data::work.nobs, markers) &&
          pending_snps::settle(pedigree_data::work) != status::ok) {
        outstream::line("ERROR: Could not store the genotypes of the SNPs read.");
        return dispatch::ended;
      }
    }
    tabulation::tab_every_locus(nloci, loc, locpos, loctyp, locnotes, pedigree_data::work, nwid,
                                ndec, statresults::pval, plevel);
    return dispatch::ended;
  }
  int w = 2;
  while (w <= narg) {
    const std::string o = word(w);
    if (o == "showmiss" || o == "showmissing") {
      xtab_missing = 1;
      ++w;
    } else if (o == "sampleweight") {
      xtab_sample_weight = lookup_trait(w + 1, locus_types::trait, 0);
      if (xtab_sample_weight == missing)
        outstream::line("ERROR: Expected name of the sample weight variable.");
      w += 2;
    } else if (o == "polychoric") {
      mode = tabulation::xtab_polychoric;
      ++w;
    } else {
      break;
    }
  }
  if (w > narg) return dispatch::ended;
  loadnam(w);
  if (nord >= 1) run_xtab(mode, nord, locord);
  return dispatch::ended;
}

// `kru` averages the trait over the levels of the other variable.
int do_kru() { return interpreter::values_bounded() ? do_tab() : dispatch::ended; }

int do_chi() {
  using namespace interpreter;
  const std::int32_t r = ival(words[2]), c = ival(words[3]);
  if (r < 2 || c < 2) {
    outstream::line("Give number of rows and columns in table!");
    return dispatch::ended;
  }
  rcp::rcp(key1 == "pol" ? 2 : 1, r, c, narg, words, iter);
  return dispatch::ended;
}

int do_tet() {
  using namespace interpreter;
  double v = 0.0;
  // An unreadable number stops the command after its message.
  double a = 0.0, b = 0.0, r = 0.0;
  if (narg == 3 || narg == 4) {
    // A missing-value word ("x", "-") is no number here.
    const auto number = [](int w, double& v) {
      if (!numwords::read_fval(word(w), v)) return false;
      if (v != basics::missing_real) return true;
      outstream::line("ERROR: Unable to read double precision number " + word(w));
      outstream::line();
      return false;
    };
    if (!number(2, a) || !number(3, b)) return dispatch::ended;
    if (narg == 4 && !number(4, r)) return dispatch::ended;
    if (narg == 4 && !(r >= -1.0 && r <= 1.0)) {
      outstream::line("ERROR: The correlation must lie between -1 and 1.");
      return dispatch::ended;
    }
  }
  if (narg == 3) {
    v = polychoric::tetcor(a, b);
  } else if (narg == 4) {
    v = statfuns::mvbvu(statfuns::ppnd(a), statfuns::ppnd(b), r);
  } else {
    outstream::line("ERROR: Expected prop1, prop2 and correlation.");
    return dispatch::ended;
  }
  outstream::line(formatter::free_real(v));
  return dispatch::ended;
}

}  // namespace

void register_commands() {
  dispatch::add("tab", do_tab);
  dispatch::add("kru", do_kru);
  dispatch::add("chi", do_chi);
  dispatch::add("pol", do_chi);
  dispatch::add("tet", do_tet);
  // The one-variable tables of every locus read the records (and write the
  // columns when the typing bits they would count from do not fit).
  dispatch::leave_records("tab", "", [] { return interpreter::narg == 1; });
}

}  // namespace commands_tables
