// The rank transforms of a trait: `ran <tra> [<new>] [fam]` writes the
// mid-ranks of its values, `blo <tra> [<new>] [fam]` their Blom normal
// scores, over the whole sample or, with a last word "fam", within each
// pedigree.  The result goes into the quantitative trait named after the
// source, or into the source itself when no result trait is named.  A
// result word that names no quantitative trait is an error: nothing is
// changed rather than overwriting the source.

#include <cstdint>
#include <string>

#include "dataset/locus_data.hpp"
#include "dataset/locus_list.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/pedigree_data.hpp"
#include "descriptive/ranks.hpp"
#include "foundations/basics.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"

namespace commands_ranks {

namespace {

using basics::ix;
using interpreter::missing;
using interpreter::narg;
using interpreter::word;

using interpreter::lookup_trait;

int rank_command(bool blom) {
  using namespace locus_data;
  const std::int32_t source = narg >= 2 ? lookup_trait(2, locus_types::quantitative, locus_types::affection)
                                        : missing;
  if (source == missing) {
    outstream::line("ERROR: Need to specify scored trait and result loci.");
    return dispatch::ended;
  }
  const bool within = narg >= 3 && word(narg) == "fam";
  const int last = within ? narg - 1 : narg;
  std::int32_t target = source;
  for (int w = 3; w <= last; ++w) {
    const std::int32_t k = lookup_trait(w, locus_types::quantitative, locus_types::quantitative);
    if (k == missing) {
      outstream::line("ERROR: " + text::quoted(word(w)) + " is no quantitative trait to hold the " +
                      (blom ? "Blom scores." : "ranks."));
      return dispatch::ended;
    }
    target = k;
  }
  const std::int32_t mode = blom ? (within ? rank_mode::blom_in_pedigrees : rank_mode::blom)
                                 : (within ? rank_mode::ranks_in_pedigrees : rank_mode::ranks);
  outstream::line();
  outstream::line(std::string(blom ? "Placing Blom scores of " : "Placing ranks of ") +
                  text::quoted(loc[ix(source)]) + " in " + text::quoted(loc[ix(target)]) + ".");
  dorank(locpos[ix(target)], locpos[ix(source)], mode, pedigree_data::work);
  return dispatch::ended;
}

int do_ran() { return rank_command(false); }
int do_blo() { return rank_command(true); }

}  // namespace

void register_commands() {
  dispatch::add("ran", do_ran, true);
  dispatch::add("blo", do_blo, true);
}

}  // namespace commands_ranks
