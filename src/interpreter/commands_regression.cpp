// The regression commands: `clr <aff> on <loc1>.[to]..<locN> [ped|stratum
// <str>]`, the conditional logistic regression of an affection status on a
// list of variables within sibships (the default), pedigrees or the levels
// of a stratum variable.  Options are read from the end of the line; the
// variables run from word 4 to the first option.

#include <cstdint>
#include <string>

#include "association/condlogit.hpp"
#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_list.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/pedigree_data.hpp"
#include "foundations/basics.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "interpreter/statresults.hpp"

namespace commands_regression {

namespace {

using basics::ix;
using interpreter::missing;

// A stratum variable must hold values: a trait of any kind.  Anything else
// gives the lookup's note and the default stays.
std::int32_t stratum_variable(int w) {
  using namespace locus_data;
  const std::int32_t k = interpreter::lookup_trait(w, 0, 0, interpreter::plevel);
  if (k == missing || locus_types::istrait(loctyp[ix(k)])) return k;
  if (interpreter::plevel >= 0) {
    outstream::line();
    outstream::line("NOTE:  " + text::quoted(loc[ix(k)]) +
                    " is inappropriate locus type for requested procedure.");
  }
  return missing;
}

int do_clr() {
  using namespace interpreter;
  using namespace locus_data;
  if (narg < 4) return dispatch::passed;
  std::int32_t strat = condlogit::by_sibship;
  int last = narg;
  for (;;) {
    if (last >= 4 && key(last) == "ped") {
      strat = condlogit::by_pedigree;
      --last;
    } else if (last >= 5 && word(last - 1) == "stratum") {
      const std::int32_t k = stratum_variable(last);
      if (k != missing) strat = k;
      last -= 2;
    } else {
      break;
    }
  }
  // Without words the list would be every locus: no variables instead.
  nord = 0;
  if (last >= 4)
    locus_list::loadnam(4, last, words, nloci, loc, lochash, loctyp, group, map, locstat, wloc, nord,
                        locord, 0, 1);
  const std::int32_t trait = lookup_trait(2, locus_types::quantitative, locus_types::affection, plevel);
  if (trait == missing || nord < 1) {
    outstream::line("ERROR: Need to specify regression y and x variables.");
    return dispatch::ended;
  }
  if (loctyp[ix(trait)] != locus_types::affection) {
    dispatch::not_available("clr <qua>");
    return dispatch::ended;
  }
  const std::int32_t marker = locus_list::findml(nord, locord, loctyp);
  if (marker != missing)
    freq(locpos[ix(marker)], loctyp[ix(marker)], freqmode, pedigree_data::work,
         alleles_class::allele_buffer);
  if (locord.size() <= ix(nord + 1)) locord.resize(ix(nord + 2), 0);
  locord[ix(++nord)] = trait;
  statresults::whlik = 3 - statresults::whlik;
  const condlogit::Clr_options o{.mode = 1, .strat = strat, .marker = marker, .plevel = plevel};
  condlogit::clreg(o, nord, locord, view(), alleles_class::allele_buffer, pedigree_data::work,
                   {statresults::mlik[ix(statresults::whlik)], statresults::mpar[ix(statresults::whlik)],
                    statresults::statval, statresults::pval});
  return dispatch::ended;
}

}  // namespace

void register_commands() { dispatch::add("clr", do_clr, true); }

}  // namespace commands_regression
