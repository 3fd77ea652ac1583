// Family analyses of twins: `twi <tra> [<zyg>] [<c_op> <thr>]`, the
// classical twin analysis (correlations of a quantitative trait, else
// concordances), and `ken <age> <tra> [<zyg>] [<c_op> <thr>]`, the twin
// survival analysis.  Segregation in sibships: `dav <tra> [<pro>]`, the
// segregation ratios of an affection trait corrected for ascertainment, and
// `seg <mar> [unp]`, a marker's transmissions by mating type.  The zygosity variable is the word after the trait(s)
// when it names a quantitative or affection trait, else the `set twi`
// indicator.  A quantitative or categorical zygosity variable without a
// comparison on the line means "> 0", or "odd" after `set twi <t> mer`.
//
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
#include <string_view>

#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_list.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/pedigree_data.hpp"
#include "foundations/basics.hpp"
#include "foundations/comp_ops.hpp"
#include "foundations/outstream.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "numerics/statresults.hpp"
#include "models/glm_types.hpp"
#include "models/regression.hpp"
#include "quantgen/family_segregation.hpp"
#include "quantgen/fpm_likelihood.hpp"
#include "quantgen/fpm_run.hpp"
#include "quantgen/twin_analysis.hpp"
#include "quantgen/twin_survival.hpp"

namespace commands_family {

namespace {

using basics::ix;
using basics::missing;
namespace fl = fpm_likelihood;

// Reads the zygosity variable and comparison from word `pos` on; false when
// the command is to end (no indicator, an unreadable threshold).
bool zygosity_words(int pos, twin_analysis::Twin_options& o) {
  using namespace interpreter;
  using namespace locus_data;
  std::int32_t z = missing;
  if (pos <= narg) {
    z = lookup_trait(pos, locus_types::quantitative, locus_types::affection, -1);
    if (z != missing) ++pos;
  }
  bool compared = false;
  int code = 0;
  double threshold = missing;
  while (pos <= narg) {
    const std::string w = word(pos);
    if (comp_ops::iscomp(w)) {
      if (!comp_ops::docomp(pos, words, code, threshold)) return false;
      compared = true;
      continue;
    }
    outstream::line("Skipping unknown keyword " + text::quoted(w) + ".");
    ++pos;
  }
  if (z == missing && text::len_trim(twintrait) != 0) {
    locus_list::gettrait(text::rtrim(twintrait), 0, 0, nloci, loc, lochash, loctyp, z, -1);
  }
  if (z == missing) {
    outstream::line("No twin indicator specified.");
    return false;
  }
  const std::int32_t t = locus_types::kind(loctyp[ix(z)]);
  if (!compared && (t == locus_types::quantitative || t == locus_types::quantitative + 16 ||
                    t == locus_types::categorical || t == locus_types::categorical + 16)) {
    code = twintype == 2 ? 21 : 16;
    threshold = 0.0;
  }
  o.zygosity = locpos[ix(z)];
  o.comparison = compared || code != 0 ? code : 0;
  o.threshold = compared || code != 0 ? threshold : missing;
  return true;
}

void classical(std::int32_t trait, const twin_analysis::Twin_options& o) {
  using namespace locus_data;
  const std::string_view name = text::rtrim(loc[ix(trait)]);
  if (loctyp[ix(trait)] == locus_types::quantitative) {
    twin_analysis::twincor(name, locpos[ix(trait)], o, pedigree_data::work, interpreter::plevel);
  } else {
    twin_analysis::twincon(name, locpos[ix(trait)], o, pedigree_data::work, interpreter::plevel);
  }
}

std::int32_t first_trait() {
  const std::int32_t k = interpreter::lookup_trait(2, locus_types::quantitative, locus_types::affection);
  if (k == missing) outstream::line("Need to specify trait");
  return k;
}

int do_twi() {
  if (!interpreter::values_bounded()) return dispatch::ended;
  const std::int32_t trait = first_trait();
  if (trait == missing) return dispatch::ended;
  twin_analysis::Twin_options o;
  if (!zygosity_words(3, o)) return dispatch::ended;
  classical(trait, o);
  return dispatch::ended;
}

int do_ken() {
  if (!interpreter::values_bounded()) return dispatch::ended;
  using namespace interpreter;
  using namespace locus_data;
  const std::int32_t age = first_trait();
  if (age == missing) return dispatch::ended;
  const std::int32_t outcome =
      narg >= 3 ? lookup_trait(3, locus_types::quantitative, locus_types::affection) : missing;
  twin_analysis::Twin_options o;
  if (!zygosity_words(4, o)) return dispatch::ended;
  if (loctyp[ix(age)] != locus_types::quantitative || outcome == missing) {
    classical(age, o);
    return dispatch::ended;
  }
  twin_survival::Ken_options ko;
  ko.iter = iter;
  ko.mincnt = mincnt;
  ko.ordstat = ordstat;
  const auto r = twin_survival::twinken(text::rtrim(loc[ix(age)]), locpos[ix(age)], text::rtrim(loc[ix(outcome)]),
                                        locpos[ix(outcome)], o, pedigree_data::work, ko, plevel);
  static_cast<void>(r);
  return dispatch::ended;
}

// The trait itself defines the probands when <pro> is not an affection trait.
int do_dav() {
  using namespace interpreter;
  using namespace locus_data;
  const std::int32_t k = lookup_trait(2, locus_types::affection, locus_types::affection);
  if (k == missing) {
    outstream::line("ERROR: Need to specify trait.");
    return dispatch::ended;
  }
  std::int32_t pro = narg >= 3 ? lookup_trait(3, locus_types::affection, locus_types::affection) : missing;
  if (pro == missing) pro = k;
  const auto counts = family_segregation::davie(text::rtrim(loc[ix(k)]), locpos[ix(k)], text::rtrim(loc[ix(pro)]),
                                                locpos[ix(pro)], pedigree_data::work, plevel);
  static_cast<void>(counts);
  return dispatch::ended;
}

// The allele record is refilled for the marker first, so that it lists the
// marker's alleles.
int do_seg() {
  using namespace interpreter;
  using namespace locus_data;
  const std::int32_t k = lookup_trait(2, locus_types::marker, locus_types::xmarker);
  if (k == missing) {
    outstream::line("ERROR: Need to specify marker.");
    return dispatch::ended;
  }
  const std::int32_t mode = narg >= 3 && word(3).starts_with("unp") ? 2 : 1;
  freq(locpos[ix(k)], loctyp[ix(k)], freqmode, pedigree_data::work, alleles_class::allele_buffer);
  const std::int32_t bad = family_segregation::marseg(locpos[ix(k)], text::rtrim(loc[ix(k)]), mode,
                                                      pedigree_data::work, alleles_class::allele_buffer, plevel);
  static_cast<void>(bad);
  return dispatch::ended;
}

int do_fpm() {
  if (!interpreter::values_bounded()) return dispatch::ended;
  using namespace interpreter;
  using namespace locus_data;
  fpm_run::Run_record sp;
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

void register_commands() {
  dispatch::add("twi", do_twi, true);
  dispatch::add("ken", do_ken, true);
  dispatch::add("dav", do_dav, true);
  dispatch::add("seg", do_seg, true);
  dispatch::add("fpm", do_fpm, true);
}

}  // namespace commands_family
