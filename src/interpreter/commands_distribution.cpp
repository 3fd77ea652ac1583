// Commands that describe the distribution of traits: the histogram with its
// normality and symmetry statistics (`his`), finite mixtures (`mix`) and
// Filliben's correlation over many traits (`nor`).  `his` and `nor` draw the
// bar graph of a histogram into their plot file; `mix` draws into the file
// the last plot command named, and draws nothing when there is none, so
// that it never writes over a file some other command named.

#include <cstdint>
#include <string>
#include <string_view>

#include "dataset/locus_data.hpp"
#include "dataset/locus_list.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/pedigree_data.hpp"
#include "numerics/histogram.hpp"
#include "numerics/mixtures.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "interpreter/commands_plots.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "numerics/statresults.hpp"

using numwords::is_strict_int;

namespace commands_distribution {

namespace {

using interpreter::missing;
using interpreter::word;

using basics::ix;

using commands_plots::set_plot_file;

constexpr int default_bins = 21;

using interpreter::lookup_trait;

int do_his() {
  if (!interpreter::values_bounded()) return dispatch::ended;
  using namespace interpreter;
  using namespace locus_data;
  const std::int32_t k = lookup_trait(2, 0, 0);
  if (k == missing) return dispatch::ended;
  int bins = default_bins;
  set_plot_file(0);
  if (narg >= 3) {
    if (is_strict_int(word(3))) {
      bins = ival(word(3));
      if (narg >= 4) set_plot_file(narg);
    } else {
      set_plot_file(narg);
    }
  }
  histogram::histogram(k, nloci, loc, locpos, loctyp, bins, pedigree_data::work, nwid, ndec,
            text::rtrim(outfil), 1);
  return dispatch::ended;
}

// The family code of a word: "nor" 1, "poo" 2, "exp" 3, "poi" 4, else the
// word's integer value when it is 1 to 4, else 1.
int family_of(const std::string& w) {
  const std::string k = w.substr(0, 3);
  if (k == "nor") return 1;
  if (k == "poo") return 2;
  if (k == "exp") return 3;
  if (k == "poi") return 4;
  if (is_strict_int(w)) {
    const std::int32_t f = ival(w);
    if (f >= 1 && f <= 4) return f;
  }
  return 1;
}

int do_mix() {
  if (!interpreter::values_bounded()) return dispatch::ended;
  using namespace interpreter;
  using namespace locus_data;
  const std::int32_t k = lookup_trait(2, locus_types::quantitative, locus_types::categorical);
  if (k == missing) {
    outstream::line("ERROR: Need to specify quantitative trait.");
    return dispatch::ended;
  }
  std::int32_t g = narg >= 3 && is_strict_int(word(3)) ? ival(word(3)) : 0;
  if (g < 1) g = 2;
  const int family = narg >= 4 ? family_of(word(4)) : 1;
  // A new fit keeps the one before in the other slot, for `lrt`.
  statresults::whlik = 3 - statresults::whlik;
  double m2ll = 0.0;
  std::int32_t npar = 0;
  // A failed fit stores nothing: the slot before stays the latest.
  if (domix(text::rtrim(loc[ix(k)]), locpos[ix(k)], g, family, default_bins, text::rtrim(plotfil),
            pedigree_data::work, m2ll, npar, nwid, ndec, plevel) != status::ok)
    statresults::whlik = 3 - statresults::whlik;
  return dispatch::ended;
}

int do_nor() {
  if (!interpreter::values_bounded()) return dispatch::ended;
  using namespace interpreter;
  using namespace locus_data;
  locus_list::loadnam(2, narg, words, nloci, loc, lochash, loctyp, group, map, locstat, wloc,
                      nord, locord, 0, 1);
  set_plot_file(0);
  setup_stat("Filliben correlation", 2);
  std::int32_t count = 0;
  for (std::int32_t j = 1; j <= nord; ++j) {
    const std::int32_t k = locord[ix(j)];
    if (!locus_types::isqtrait(loctyp[ix(k)])) continue;
    histogram::histogram(k, nloci, loc, locpos, loctyp, default_bins, pedigree_data::work, nwid, ndec,
              text::rtrim(outfil), plevel - 2);
    locstat[ix(k)] = statresults::statval[1];
    ++count;
  }
  outstream::line();
  outstream::line("Calculated Filliben correlations for " + formatter::iw(count, 0) + " traits.");
  return dispatch::ended;
}

}  // namespace

void register_commands() {
  dispatch::add("his", do_his, true);
  dispatch::add("mix", do_mix, true);
  dispatch::add("nor", do_nor, true);
}

}  // namespace commands_distribution
