// The regression commands: `reg <tra> on <loc1>..<locN> [options]` (linear
// regression of a quantitative trait; logistic of an affection status;
// Poisson, Weibull, exponential or extreme-value regression with their
// model words), `res`, `pre` and `imp <qua> on ...` (residuals, predicted
// and imputed values written into the trait), and `clr <aff> on
// <loc1>.[to]..<locN> [ped|stratum <str>]`, the conditional logistic
// regression of an affection status on a list of variables within sibships
// (the default), pedigrees or the levels of a stratum variable (`clr` of a
// quantitative trait is the linear regression).  Options are read from the
// end of the line backwards, as whole words; the variables run from word 4
// to the first option.

#include <cstdint>
#include <string>

#include "association/condlogit.hpp"
#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_list.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/pedigree_data.hpp"
#include "dataset/pending_snps.hpp"
#include "foundations/basics.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "numerics/statresults.hpp"
#include "models/glm_types.hpp"
#include "models/regression.hpp"
#include "foundations/numwords.hpp"
#include "foundations/status.hpp"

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

// The options of one regression command, read from the end of the line.
struct Reg_options {
  int mode = 0;  // 0 reg, 1 res, 2 imp, 3 pre (+10 complete); 5 Poisson, 6 Weibull, 7 exponential, 8 EVD
  std::int32_t strat = condlogit::by_sibship;
  std::int32_t censor = missing, offset = missing;
  std::int32_t nrepl = 1;
  bool sim = false, fixshape = false;
  double shape = 1.0;
  int last = 0;  // the list's last word
};

// Reads the option words backwards from the last word; word 3 ("on") is
// never looked at.  A censoring variable must be an affection trait and an
// offset a quantitative one: another name leaves it unset after the
// lookup's note.
bool read_options(bool clr, Reg_options& r) {
  using namespace interpreter;
  int last = narg;
  const auto censor = [&](int w) {
    r.censor = lookup_trait(w, locus_types::affection, locus_types::affection, plevel);
  };
  for (;;) {
    const std::string cur = last >= 4 ? word(last) : std::string();
    const std::string prev = last >= 5 ? word(last - 1) : std::string();
    if (last < 4) break;
    if (cur == "complete") {
      r.mode += 10;
      last -= 1;
    } else if (prev == "rep" || prev == "replicates") {
      std::int32_t k = 0;
      if (!numwords::read_ival(words[ix(last)], k)) return false;
      r.nrepl = k;
      last -= 2;
    } else if (cur == "sim" || cur == "simulate") {
      r.sim = true;
      last -= 1;
    } else if (prev == "shape") {
      double v = 0.0;
      if (!numwords::read_fval(words[ix(last)], v)) return false;
      r.shape = v;
      last -= 2;
    } else if (cur == "poisson") {
      r.mode = 5;
      last -= 1;
    } else if (prev == "weibull" || prev == "fixedweibull") {
      r.mode = 6;
      censor(last);
      r.fixshape = prev == "fixedweibull";
      last -= 2;
    } else if (cur == "weibull" || cur == "fixedweibull") {
      r.mode = 6;
      r.fixshape = cur == "fixedweibull";
      last -= 1;
    } else if (prev == "exponential") {
      r.mode = 7;
      censor(last);
      last -= 2;
    } else if (cur == "exponential") {
      r.mode = 7;
      last -= 1;
    } else if (prev == "evd") {
      r.mode = 8;
      censor(last);
      last -= 2;
    } else if (prev == "offset") {
      r.offset = lookup_trait(last, locus_types::quantitative, locus_types::quantitative, plevel);
      last -= 2;
    } else if (clr && key(last) == "ped") {
      r.strat = condlogit::by_pedigree;
      last -= 1;
    } else if (clr && prev == "stratum") {
      const std::int32_t k = stratum_variable(last);
      if (k != missing) r.strat = k;
      last -= 2;
    } else {
      break;
    }
  }
  r.last = last;
  return true;
}

// The genotypes of SNPs read but not yet stored are stored before a model
// reads them; false after the error is reported.
bool settle_snps() {
  if (pedigree_data::work.pending.count == 0 || pending_snps::settle(pedigree_data::work) == status::ok)
    return true;
  outstream::line("ERROR: Could not store the genotypes of the SNPs read.");
  return false;
}

// reg, res, imp, pre and clr: mode the command's own (0 to 3; clr 0).
int regression_family(int mode, bool clr) {
  using namespace interpreter;
  using namespace locus_data;
  if (narg < 4) return dispatch::passed;
  Reg_options r;
  r.mode = mode;
  if (!read_options(clr, r)) return dispatch::ended;
  // Without words the list would be every locus: no variables instead.
  nord = 0;
  if (r.last >= 4)
    locus_list::loadnam(4, r.last, words, nloci, loc, lochash, loctyp, group, map, locstat, wloc, nord,
                        locord, 0, 1);
  const std::int32_t trait = lookup_trait(2, locus_types::quantitative, locus_types::affection, plevel);
  // No variable of the list found is no model either.
  if (trait == missing || nord < 1) {
    outstream::line("ERROR: Need to specify regression y and x variables.");
    return dispatch::ended;
  }
  if (!settle_snps()) return dispatch::ended;
  const std::int32_t marker = nord >= 1 ? locus_list::findml(nord, locord, loctyp) : missing;
  if (marker != missing) {
    freq(locpos[ix(marker)], loctyp[ix(marker)], freqmode, pedigree_data::work, alleles_class::allele_buffer);
    if (r.nrepl >= 2 || useimp == 1)
      fixed_or_counted_frequencies(marker, alleles_class::mcmc_buffer,
                                   "NOTE:  Population allele frequencies are prespecified as:");
  }
  const bool affection = loctyp[ix(trait)] == locus_types::affection;
  if (affection) r.mode = clr ? 1000 : 4;
  if (locord.size() <= ix(nord + 1)) locord.resize(ix(nord + 2), 0);
  locord[ix(++nord)] = trait;
  const std::size_t slot = ix(statresults::whlik);
  if (r.mode == 1000) {
    statresults::whlik = 3 - statresults::whlik;
    const condlogit::Clr_options o{.mode = 1, .strat = r.strat, .marker = marker, .plevel = plevel};
    condlogit::clreg(o, nord, locord, view(), alleles_class::allele_buffer, pedigree_data::work,
                     {statresults::mlik[ix(statresults::whlik)], statresults::mpar[ix(statresults::whlik)],
                      statresults::statval, statresults::pval});
    return dispatch::ended;
  }
  if (r.mode < 4 || (r.mode >= 10 && r.mode <= 13)) {
    const regression::Regress_options o{.mode = r.mode, .marker = marker, .coding = marker_coding,
                                        .plevel = r.mode == 0 ? std::max(plevel, 0) : plevel};
    // An empty fit has been reported; its results are those of no fit.
    (void)regression::regress(o, nord, locord, view(), alleles_class::allele_buffer, pedigree_data::work,
                              {statresults::mlik[slot], statresults::mpar[slot], statresults::pval});
    return dispatch::ended;
  }
  // The generalised models take a fresh slot of the last-results store.
  statresults::whlik = 3 - statresults::whlik;
  const std::size_t fresh = ix(statresults::whlik);
  const regression::Glm_options o{.model = r.mode - 2, .offset = r.offset, .censor = r.censor, .marker = marker,
                                  .coding = marker_coding, .sim = r.sim, .useimp = useimp == 1,
                                  .fixshape = r.fixshape, .iter = iter, .mincnt = mincnt, .plevel = plevel};
  const regression::Glm_slots slots{statresults::mlik[fresh], statresults::mpar[fresh], statresults::statval,
                                    statresults::pval};
  double shape = r.shape;
  // Failures have been reported by the fit; the store keeps what it left.
  if ((r.nrepl < 2 && useimp == 0) || marker == missing) {
    (void)regression::binreg(o, nord, locord, view(), alleles_class::allele_buffer, pedigree_data::work, shape,
                             slots);
  } else {
    (void)regression::mibinreg(o, r.nrepl, nord, locord, view(), alleles_class::allele_buffer,
                               alleles_class::mcmc_buffer, pedigree_data::work, shape, slots);
  }
  return dispatch::ended;
}

int do_reg() { return interpreter::values_bounded() ? regression_family(0, false) : dispatch::ended; }
int do_res() { return interpreter::values_bounded() ? regression_family(1, false) : dispatch::ended; }
int do_imp() { return interpreter::values_bounded() ? regression_family(2, false) : dispatch::ended; }
int do_pre() { return interpreter::values_bounded() ? regression_family(3, false) : dispatch::ended; }
int do_clr() { return interpreter::values_bounded() ? regression_family(0, true) : dispatch::ended; }

}  // namespace

void register_commands() {
  dispatch::add("clr", do_clr, true);
  dispatch::add("reg", do_reg, true);
  dispatch::add("res", do_res, true);
  dispatch::add("pre", do_pre, true);
  dispatch::add("imp", do_imp, true);
}

}  // namespace commands_regression
