// The case-parent trio tests of genotypic relative risk (`sch`): over every
// active diploid marker with the most frequent allele as the test allele,
// or at one marker with the full tables, for the allele given.
//   sch <tra> [<c_op> <thr>] [<mar> [<all>]]
// The scan writes the CPG P-value into each marker's slot of the
// per-locus statistic store and leaves the store's description and the
// other slots as they were; the one-marker form leaves it in
// statresults::pval.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "association/nucseg.hpp"
#include "dataset/allele_frequencies.hpp"
#include "dataset/allele_tokens.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_list.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/pedigree_data.hpp"
#include "foundations/basics.hpp"
#include "foundations/comp_ops.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "numerics/statresults.hpp"
#include "numerics/markerscan.hpp"

namespace commands_sch {

namespace {

using basics::ix;
using interpreter::missing;

int do_sch() {
  using namespace interpreter;
  using namespace locus_data;
  // An operator and its threshold may follow the trait; the marker and the
  // allele come after them.
  int pos = 3;
  int code = 0;
  double threshold = basics::missing_real;
  if (pos <= narg) {
    const std::string_view w = words[ix(pos)];
    if (comp_ops::iscomp(w.substr(0, std::min<std::size_t>(3, w.size()))) &&
        !comp_ops::docomp(pos, words, code, threshold))
      return dispatch::ended;
  }
  std::int32_t trait = missing;
  if (!locus_list::getbin(2, pos - 1, words, nloci, loc, lochash, loctyp, trait, code, threshold))
    return dispatch::ended;
  const bool one_marker = pos <= narg;
  if (trait == missing || !locus_types::istrait(loctyp[ix(trait)])) {
    outstream::line(one_marker ? "ERROR: Need to specify trait and marker." : "ERROR: Need to specify trait.");
    return dispatch::ended;
  }

  const std::string dashes(50, '-');
  outstream::line();
  outstream::line(dashes);
  outstream::line("Schaid & Sommer analysis of trait " + text::quoted(loc[ix(trait)]));
  outstream::line(dashes);
  if (code >= 15 && code <= 22) {
    outstream::line();
    comp_ops::defpro(code, threshold, true);
  }

  nucseg::Options o;
  o.traitcol = locpos[ix(trait)];
  o.code = code;
  o.threshold = threshold;
  o.freqweight = freqmode;

  if (!one_marker) {
    if (markerscan::summary_level(plevel)) nucseg::head();
    // The trio models count autosomal transmissions: an X-linked marker's
    // sons carry no allele of their fathers, so the scan leaves such markers
    // (and their store entries) alone, as the one-marker form refuses them.
    // The store keeps the results of the scan that filled it besides these,
    // under that scan's description, so no list of its best results follows.
    markerscan::each_marker({}, {.markers = markerscan::Marker_class::autosomal, .keep_store = true},
                            [&](std::int32_t m, double& stat) {
                              nucseg::nucseg(o, loc[ix(m)], locpos[ix(m)], loctyp[ix(m)],
                                             pedigree_data::work, stat, plevel);
                            });
    return dispatch::ended;
  }

  std::int32_t marker = missing;
  locus_list::gettrait(words[ix(pos)], locus_types::marker, locus_types::marker, nloci, loc, lochash,
                       loctyp, marker, plevel);
  if (marker == missing) {
    outstream::line("ERROR: Need to specify trait and marker.");
    return dispatch::ended;
  }
  // The allele as the readers code it for the store that holds the marker
  // (no word: the most frequent allele).
  const std::string_view word = pos + 1 <= narg ? text::trim(words[ix(pos + 1)]) : std::string_view();
  if (!word.empty()) {
    const std::int32_t store = locpos[ix(marker)] <= 0 ? pedigree_data::work.hassnps : 0;
    o.allele = allele_tokens::marker_allele(word, store, locnotes[ix(marker)]);
    // A word that is no allele has had its message.
    if (o.allele == missing && (word.size() > 1 || allele_tokens::single_code(word[0], 1) != missing))
      return dispatch::ended;
    if (o.allele >= 1) {
      alleles_class::Allele_data& a = alleles_class::allele_buffer;
      freq(locpos[ix(marker)], loctyp[ix(marker)], freqmode, pedigree_data::work, a);
      if (allele_lookup::find_allele(o.allele, a) == 0) {
        outstream::line("ERROR: Allele " + text::quoted(word) + " is not an allele of marker " +
                        text::quoted(loc[ix(marker)]) + ".");
        return dispatch::ended;
      }
    }
  }
  nucseg::nucseg(o, loc[ix(marker)], locpos[ix(marker)], loctyp[ix(marker)], pedigree_data::work,
                 statresults::pval, std::max(plevel, 1));
  return dispatch::ended;
}

}  // namespace

void register_commands() { dispatch::add("sch", do_sch, true); }

}  // namespace commands_sch
