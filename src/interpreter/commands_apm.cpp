// The affected pedigree member test `apm` run over every active autosomal
// marker: the trait (made binary by an optional comparison) and the form
// (identity by state, or by descent with `ibd`) are read, the title and
// column header printed, the per-locus statistic
// store opened with the command line, and each marker's P-value left in its
// slot.

#include <cstdint>
#include <string>

#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_list.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/pedigree_data.hpp"
#include "dataset/pending_snps.hpp"
#include "foundations/basics.hpp"
#include "foundations/outstream.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "numerics/statresults.hpp"
#include "linkage/apm.hpp"
#include "numerics/markerscan.hpp"
#include "scripting/iobuff.hpp"

namespace commands_apm {

namespace {

using basics::ix;
using basics::missing;

int do_apm() {
  using namespace interpreter;
  using namespace locus_data;
  std::int32_t trait = missing;
  int code = 0;
  double threshold = basics::missing_real;
  if (!locus_list::getbin(2, narg, words, nloci, loc, lochash, loctyp, trait, code, threshold))
    return dispatch::ended;
  if (trait == missing || !locus_types::istrait(loctyp[ix(trait)]) || iter < 1) {
    outstream::line("ERROR: need to specify trait and iter>0.");
    return dispatch::ended;
  }
  const std::int32_t mode = word(3) == "ibd" || word(5) == "ibd" ? 2 : 1;
  if (pedigree_data::work.pending.count > 0 &&
      pending_snps::settle(pedigree_data::work) != status::ok) {
    outstream::line("ERROR: Could not store the genotypes of the SNPs read.");
    return dispatch::ended;
  }
  apm::apmhead(text::rtrim(loc[ix(trait)]), code, threshold, plevel, mode);
  const apm::Apm_options o{.traitcol = locpos[ix(trait)], .iter = iter, .code = code,
                           .threshold = threshold, .mode = mode, .burnin = burnin};
  markerscan::each_marker(text::rtrim(iobuff::lin), {.markers = markerscan::Marker_class::autosomal},
                          [&](std::int32_t m, double& stat) {
    freq(locpos[ix(m)], loctyp[ix(m)], freqmode, pedigree_data::work, alleles_class::allele_buffer);
    // A marker the test leaves without a P-value (fewer than two alleles)
    // stores missing, not the previous marker's value.
    statresults::pval = basics::missing_real;
    doapm(o, loc[ix(m)], locpos[ix(m)], pedigree_data::work, alleles_class::allele_buffer,
          statresults::pval, plevel);
    stat = statresults::pval;
  });
  return dispatch::ended;
}

}  // namespace

void register_commands() { dispatch::add("apm", do_apm, true); }

}  // namespace commands_apm
