// The finite polygenic model command:
//   fpm <tra> [<c_op> <thr>] [nqtl <n>] [p] [a] [d] [g] [c] [s] [fixed ...]
//       [(p|a|d|g|c|s|e)va|AA|AB|BB|mu|var|SD <val>] [lin <link>] [lik <lik>]
//       [cov <var> [+ <var> ...]] [off <var>] [cen <var>] [sha <k>] [pri|sav <var>]
// It reads the model words, makes a preliminary fixed-effects fit of the
// trait on the covariates to seed their coefficients, moves the
// last-results slot and runs the Markov chain Monte Carlo sampler, which
// leaves -2 x its mean log-likelihood there for `lrt`.

#include <cstdint>
#include <string>

#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_list.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/pedigree_data.hpp"
#include "foundations/basics.hpp"
#include "foundations/outstream.hpp"
#include "foundations/status.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "interpreter/statresults.hpp"
#include "models/glm_types.hpp"
#include "models/regression.hpp"
#include "quantgen/fpm_likelihood.hpp"
#include "quantgen/fpm_run.hpp"

namespace commands_fpm {

namespace {

using basics::ix;
using interpreter::missing;
namespace fl = fpm_likelihood;

int do_fpm() {
  using namespace interpreter;
  using namespace locus_data;
  fpm_run::Spec sp;
  sp.trait = narg >= 2 ? lookup_trait(2, locus_types::quantitative, locus_types::affection, plevel) : missing;
  if (sp.trait == missing) {
    outstream::line("ERROR: Need to specify trait.");
    return dispatch::ended;
  }
  fpm_run::mksegmod(words, narg, sp);
  fpm_run::Fit_start start;
  if (!sp.covariates.empty()) {
    nord = 0;
    for (const std::int32_t k : sp.covariates) {
      if (locord.size() <= ix(nord + 1)) locord.resize(ix(nord + 2), 0);
      locord[ix(++nord)] = k;
    }
    sp.marker = locus_list::findml(nord, locord, loctyp);
    if (sp.marker != missing)
      freq(locpos[ix(sp.marker)], loctyp[ix(sp.marker)], freqmode, pedigree_data::work, alleles_class::allele_buffer);
    if (locord.size() <= ix(nord + 1)) locord.resize(ix(nord + 2), 0);
    locord[ix(++nord)] = sp.trait;
    start = fpm_run::preliminary_fit(sp, marker_coding, iter, mincnt, plevel, alleles_class::allele_buffer,
                                     pedigree_data::work,
                                     statresults::mlik[ix(statresults::whlik)],
                                     statresults::mpar[ix(statresults::whlik)]);
  }
  statresults::whlik = 3 - statresults::whlik;
  fpm_run::Settings st;
  st.burnin = burnin;
  st.iter = iter;
  st.batches = nbatch;
  st.nsa = nsamples;
  st.tuning = tuning;
  st.chains = nchains;
  st.sampler = sampler;
  st.plevel = plevel;
  st.coding = marker_coding;
  // Failures have been reported; the slot then holds no fit.
  (void)fpm_run::segsim(sp, st, start, alleles_class::allele_buffer, pedigree_data::work,
                        statresults::mlik[ix(statresults::whlik)], statresults::mpar[ix(statresults::whlik)]);
  return dispatch::ended;
}

}  // namespace

void register_commands() { dispatch::add("fpm", do_fpm, true); }

}  // namespace commands_fpm
