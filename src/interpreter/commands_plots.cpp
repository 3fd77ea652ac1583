// Plots of traits (`plo`) and of the statistic store (`sum plo`, reached
// through the `sum` command), and the correlation and component commands
// `mea|cor`, `cov` and `pca`.

#include "interpreter/commands_plots.hpp"

#include <cstdint>
#include <string>

#include "dataset/locus_data.hpp"
#include "dataset/locus_list.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/pedigree_data.hpp"
#include "descriptive/covariances.hpp"
#include "descriptive/stat_plots.hpp"
#include "descriptive/trait_plot.hpp"
#include "foundations/basics.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/scanner.hpp"
#include "foundations/text.hpp"
#include "interpreter/commands_matrix.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "kinship/ibspca.hpp"
#include "scripting/iobuff.hpp"

using numwords::is_strict_int;

namespace commands_plots {

namespace {

using basics::ix;
using interpreter::key;
using interpreter::missing;
using interpreter::word;

constexpr std::string_view default_plot = "kindrova.eps";

using interpreter::lookup_trait;

// The symbol trait of `plo`: any active quantitative, affection or
// categorical trait (the lookup's note for anything else).
std::int32_t symbol_trait(int w) {
  using locus_types::affection;
  using locus_types::quantitative;
  const std::int32_t k = lookup_trait(w, locus_types::trait, locus_types::trait, -1);
  if (k != missing && locus_types::istrait(locus_data::loctyp[ix(k)])) return k;
  lookup_trait(w, quantitative, affection, interpreter::plevel);
  return missing;
}

int do_plo() {
  if (!interpreter::values_bounded()) return dispatch::ended;
  using namespace interpreter;
  using namespace locus_data;
  const std::int32_t kx = lookup_trait(2, locus_types::quantitative, locus_types::affection, plevel);
  const std::int32_t ky = lookup_trait(3, locus_types::quantitative, locus_types::quantitative, plevel);
  const std::int32_t ks = narg >= 4 ? symbol_trait(4) : missing;
  if (kx == missing || ky == missing) {
    outstream::line("ERROR: Need to specify two appropriate traits.");
    return dispatch::ended;
  }
  // The file word counts only as the last word of the line.
  const int file_word = ks != missing ? 5 : 4;
  set_plot_file(narg == file_word ? file_word : 0);
  if (plevel >= 1) {
    outstream::line("Creating Postscript file " + text::quoted(outfil) + ": plot of " +
                    text::quoted(word(2)) + " v. " + text::quoted(word(3)) + ".");
    if (ks != missing) {
      outstream::line("Symbol style represents " + text::quoted(word(4)) + ":");
      if (loctyp[ix(ks)] == locus_types::affection) {
        outstream::line("  open circle   = no");
        outstream::line("  closed circle = yes");
      } else {
        outstream::line("  circle=1, disc=2, square=3 triup=4 plus=5");
        outstream::line("  diamond=6 cross=7 pentagon=8 tridown=9 point=10");
      }
    }
  }
  trait_plot::Plot_traits traits;
  traits.mode = loctyp[ix(kx)] == locus_types::affection ? 2 : 1;
  traits.col1 = locpos[ix(kx)];
  traits.col2 = locpos[ix(ky)];
  traits.name1 = loc[ix(kx)];
  traits.name2 = loc[ix(ky)];
  if (ks != missing) {
    traits.col3 = locpos[ix(ks)];
    traits.name3 = loc[ix(ks)];
  }
  // Inline data have no file of their own to name in the title.
  doplot(text::rtrim(outfil), traits, inline_input != 0 ? "inline.ped" : text::rtrim(pedfil),
         pedigree_data::work);
  return dispatch::ended;
}

// The variables of `mea`, `cor`, `cov` and `pca`: the locus list from word
// first into locord(1..nord).
void variable_list(int first) {
  using namespace interpreter;
  using namespace locus_data;
  locus_list::loadnam(first, narg, words, nloci, loc, lochash, loctyp, group, map, locstat, wloc,
                      nord, locord, 0, 1);
}

void covariances(int mode) {
  using namespace locus_data;
  variable_list(2);
  docov(mode, interpreter::nord, locord, nloci, loc, loctyp, locpos, pedigree_data::work);
}

int do_mea() {
  if (!interpreter::values_bounded()) return dispatch::ended;
  covariances(1);
  return dispatch::ended;
}

int do_cov() {
  if (!interpreter::values_bounded()) return dispatch::ended;
  covariances(2);
  return dispatch::ended;
}

// `pca ibs` and `mds`: the quantitative variables from word `first` on
// receive the scores.
void ibs_components(int mode, int first, const std::string& where) {
  using namespace interpreter;
  using namespace locus_data;
  if (lookup_trait(first, locus_types::quantitative, locus_types::quantitative) == missing) {
    outstream::line("ERROR: Need to specify at least one quantitative variable");
    outstream::line("      " + where);
    return;
  }
  locus_list::loadnam(first, narg, words, nloci, loc, lochash, loctyp, group, map, locstat, wloc, nord, locord,
                      locus_types::quantitative, 0);
  if (nord < 1) return;
  ibspca::ibspca(mode, nloci, loc, loctyp, locpos, nord, locord, pedigree_data::work, plevel);
}

int do_pca() {
  if (!interpreter::values_bounded()) return dispatch::ended;
  using namespace interpreter;
  if (narg == 2 && is_strict_int(word(2))) {
    doeigen(ival(word(2)), commands_matrix::input_unit());
    return dispatch::ended;
  }
  if (word(2) == "ibs") {
    ibs_components(ibspca::components, 3, "where the scores can be written.");
    return dispatch::ended;
  }
  covariances(3);
  return dispatch::ended;
}

int do_mds() {
  ibs_components(ibspca::scaling, 2, "where the coordinates can be written.");
  return dispatch::ended;
}

}  // namespace

void set_plot_file(int n) {
  using namespace interpreter;
  text::assign(outfil, default_plot);
  if (n > 0) {
    const std::string name = raw_word(n);
    // A name too long to hold has been refused: the default file stays.
    if (text::len_trim(name) != 0) text::assign(outfil, name);
  }
  plotfil = outfil;
}

void sum_plot_command() {
  using namespace interpreter;
  const bool qq = word(3) == "qq" || key(3) == "qua";
  const int least = qq ? 4 : 3;
  set_plot_file(narg >= least ? narg : 0);
  if (qq)
    stat_plots::qqplot(text::rtrim(outfil));
  else
    stat_plots::sumplot(text::rtrim(outfil));
}

void register_commands() {
  dispatch::add("plo", do_plo, true);
  dispatch::add("mea", do_mea, true);
  dispatch::add("cor", do_mea, true);
  dispatch::add("cov", do_cov, true);
  dispatch::add("pca", do_pca);
  dispatch::add("mds", do_mds);
}

}  // namespace commands_plots
