// The stratified association commands, `str` (a common association across
// the strata of a stratifying variable) and `int` (its heterogeneity
// between them), over every autosomal marker or for one named exposure,
// and the sibling-pair test of `mgt <tra> [<mar>] [cov ...] sib`.  Each
// reads its trait and options, prints its title and column header, and a
// scan opens the per-locus statistic store with the command line and
// leaves each marker's P-value in its slot.

#include <cstdint>
#include <string>
#include <string_view>

#include "association/sibpair.hpp"
#include "association/stratified.hpp"
#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_list.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/pedigree_data.hpp"
#include "dataset/read_data.hpp"
#include "foundations/basics.hpp"
#include "foundations/comp_ops.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "interpreter/statresults.hpp"
#include "numerics/markerscan.hpp"
#include "scripting/iobuff.hpp"

namespace commands_stratified {

namespace {

using basics::ix;
using basics::missing;
using basics::missing_real;

// The locus of word w: of the trait classes (traits only), or any locus;
// missing when there is no such word or locus.
std::int32_t lookup(int w, bool traits_only) {
  using namespace locus_data;
  if (w < 1 || w > interpreter::narg) return missing;
  std::int32_t k = missing;
  const std::int32_t cls = traits_only ? locus_types::trait : 0;
  locus_list::gettrait(interpreter::words[ix(w)], cls, cls, nloci, loc, lochash, loctyp, k,
                       interpreter::plevel);
  // Computed variables have no value column of their own.
  if (k != missing && traits_only && !locus_types::istrait(loctyp[ix(k)])) k = missing;
  return k;
}

int stratified_test(std::int32_t mode) {
  using namespace interpreter;
  using namespace locus_data;
  const std::int32_t trait = lookup(2, true);
  int pos = 3, code = 0;
  double threshold = missing_real;
  if (pos <= narg && comp_ops::iscomp(key(pos)) && !comp_ops::docomp(pos, words, code, threshold))
    return dispatch::ended;
  std::int32_t exposure = missing, stratum = missing;
  if (pos == narg) {
    stratum = lookup(pos, true);
  } else if (pos < narg) {
    exposure = lookup(pos, false);
    if (exposure == missing || locus_types::isspecial(loctyp[ix(exposure)])) {
      outstream::line("ERROR: Could not find the locus " + text::quoted(word(pos)) + " to test.");
      return dispatch::ended;
    }
    stratum = lookup(pos + 1, true);
  }
  if (trait == missing || stratum == missing) {
    outstream::line("ERROR: Need to specify trait and stratifying covariate.");
    return dispatch::ended;
  }
  if (loctyp[ix(trait)] != locus_types::affection && code == 0) {
    outstream::line("ERROR: Trait must be binary or dichotomized.");
    return dispatch::ended;
  }
  stratified::strhead(text::rtrim(loc[ix(trait)]), text::rtrim(loc[ix(stratum)]), code, threshold, plevel);
  const std::string labels = get_notes(loc[ix(stratum)], locnotes[ix(stratum)], 40);
  stratified::Whitehead_options o;
  o.traitcol = locpos[ix(trait)];
  o.code = code;
  o.threshold = threshold;
  o.stratum_name = loc[ix(stratum)];
  o.stratum_col = locpos[ix(stratum)];
  o.stratum_type = loctyp[ix(stratum)];
  o.stratum_labels = labels;
  o.mode = mode;
  stratified::Whitehead_work work;
  ped_class::Ped_data& ped = pedigree_data::work;
  auto test = [&](std::int32_t m, double& pval) {
    o.name = loc[ix(m)];
    o.exposure_col = locpos[ix(m)];
    o.exposure_type = loctyp[ix(m)];
    // A marker exposure takes its own frequencies, whatever its type.
    if (locus_types::ismarker(o.exposure_type))
      freq(o.exposure_col, o.exposure_type, freqmode, ped, alleles_class::allele_buffer);
    stratified::whitehead(o, alleles_class::allele_buffer, ped, work, pval, plevel);
  };
  if (exposure != missing) {
    test(exposure, statresults::pval);
    return dispatch::ended;
  }
  markerscan::each_marker(text::rtrim(iobuff::lin),
                          {.markers = markerscan::Marker_class::autosomal, .best = 5, .plevel = plevel},
                          [&](std::int32_t m, double& stat) {
                            test(m, statresults::pval);
                            stat = statresults::pval;
                          });
  return dispatch::ended;
}

int do_str() { return stratified_test(1); }
int do_int() { return stratified_test(2); }

// `mgt <tra> [<mar>] [cov ...] sib`: the sibling-pair test of an affection
// trait; every other form of `mgt` is the variance-component test.
int do_mgt() {
  using namespace interpreter;
  using namespace locus_data;
  if (narg < 3 || key(narg) != "sib") {
    dispatch::not_available("mgt");
    return dispatch::ended;
  }
  const std::int32_t trait = lookup(2, true);
  if (trait == missing) {
    outstream::line("ERROR: Needed to specify a trait.");
    return dispatch::ended;
  }
  if (loctyp[ix(trait)] != locus_types::affection) {
    dispatch::not_available("mgt");
    return dispatch::ended;
  }
  std::int32_t marker = missing;
  if (narg >= 4 && key(3) != "cov") {
    marker = lookup(3, false);
    if (marker == missing || !locus_types::isautosomal(loctyp[ix(marker)])) {
      outstream::line("ERROR: Needed to specify a codominant autosomal marker.");
      return dispatch::ended;
    }
  }
  sibpair::sibhead(text::rtrim(loc[ix(trait)]), iter, plevel);
  const sibpair::Sib_options o{locpos[ix(trait)], iter, mincnt, ordstat, tdtindex == 3 ? 2 : 1};
  sibpair::Sib_work work;
  ped_class::Ped_data& ped = pedigree_data::work;
  auto test = [&](std::int32_t m) {
    freq(locpos[ix(m)], loctyp[ix(m)], freqmode, ped, alleles_class::allele_buffer);
    sibpair::sibass(o, loc[ix(m)], locpos[ix(m)], alleles_class::allele_buffer, ped, work, statresults::pval,
                    plevel);
  };
  if (marker != missing) {
    test(marker);
    return dispatch::ended;
  }
  markerscan::each_marker(text::rtrim(iobuff::lin), {.markers = markerscan::Marker_class::autosomal},
                          [&](std::int32_t m, double& stat) {
                            test(m);
                            stat = statresults::pval;
                          });
  return dispatch::ended;
}

}  // namespace

void register_commands() {
  dispatch::add("str", do_str, true);
  dispatch::add("int", do_int, true);
  dispatch::add("mgt", do_mgt, true);
}

}  // namespace commands_stratified
