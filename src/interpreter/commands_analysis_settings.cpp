// The `set` keywords that steer the analyses: Monte Carlo and MCMC run
// lengths, EM and optimiser controls, the multivariate normal integrator,
// matrix inversion, samplers, random seeds, the statistics chosen by several
// tests, the single-locus model, the prevalence and multipoint IBD.  Each
// keyword stores its value and reports it; without a value word it only
// reports (a few keywords say otherwise).  The keywords are tried after
// those of the output and map group.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/rndseed.hpp"
#include "foundations/rngs.hpp"
#include "foundations/text.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "numerics/mftcontrol.hpp"

using numwords::read_fval;
using numwords::read_ival;

namespace commands_analysis_settings {

namespace {

using formatter::fw;
using formatter::gw;
using formatter::iw;
using interpreter::missing;

using interpreter::word;

using interpreter::key;

// The words set and the keyword are words 1 and 2, so has(3) asks whether a first value was typed.
// Handlers test it before reading an optional value, which is how a keyword without one only
// reports.
bool has(int i) { return interpreter::narg >= i; }

// Word i read as a number; an unreadable or out-of-range word has printed
// its error and the command ends with the setting as it was.
bool int_word(int i, std::int32_t& v) { return read_ival(word(i), v); }
bool real_word(int i, double& v) { return read_fval(word(i), v); }

bool verbose() { return interpreter::plevel >= 0; }

// A note between empty lines.
void note(std::string_view text) {
  outstream::line();
  outstream::line(text);
  outstream::line();
}

// A note between empty lines at verbosity 0 or more.
void quiet_note(std::string_view text) {
  if (verbose()) note(text);
}

// Integer settings stored as typed, reported in one note.
int integer_setting(std::int32_t& value, std::string_view label) {
  // With no third word the read is skipped and the note shows the current value. No range is
  // applied here: 0 or a negative number is stored as typed, so a setting that needs a floor has
  // its own handler. A failed read also returns ended, the status for which the command loop calls
  // end_of_command.
  if (has(3) && !int_word(3, value)) return dispatch::ended;
  quiet_note(std::string(label) + " " + iw(value, 0));
  return dispatch::ended;
}

int set_tim() {
  // The whole word off is the one value that stops timing. Any other third word, or none, turns it
  // on, so this keyword changes the setting even when typed alone, and it prints no report.
  interpreter::timing = word(3) == "off" ? 0 : 1;
  return dispatch::ended;
}

int set_bur() { return integer_setting(interpreter::burnin, "NOTE:  Number of MC burn-in iterations"); }

int set_nsa() {
  return integer_setting(interpreter::nsamples, "NOTE:  Number of MC samples per batch (thinned)");
}

int set_bat() { return integer_setting(interpreter::nbatch, "NOTE:  Number of MC batches"); }

int set_emi() { return integer_setting(interpreter::emiter, "NOTE:  Number of EM iterations"); }

int set_min() {
  return integer_setting(interpreter::mincnt, "NOTE:  Minimum numerator for MC P-values");
}

int set_ite() {
  using namespace interpreter;
  if (has(3)) {
    std::int32_t n = 0;
    if (!int_word(3, n)) return dispatch::ended;
    // A negative run length becomes 0 before the batch count is derived from it, which keeps the
    // square root below defined.
    iter = std::max(0, n);
    // The batch count follows the run length until `set bat` says otherwise.
    const auto root = static_cast<std::int32_t>(std::sqrt(10.0L * static_cast<long double>(iter)));
    // The root is cut to a whole number: 1000 iterations give sqrt(10000) = 100 batches, 50 give
    // 22, and 0 gives 0, which is lifted to 1. The product is formed in long double because ten
    // times a large iteration count does not fit 32 bits. This overwrites an earlier batch count,
    // so a chosen one must be set after the iterations.
    nbatch = std::max(1, root);
  }
  quiet_note("NOTE:  Number of MC iterations " + iw(iter, 0));
  return dispatch::ended;
}

int set_ord() {
  using namespace interpreter;
  if (has(3) && !int_word(3, ordstat)) return dispatch::ended;
  quiet_note("NOTE:  Order statistic used to extrapolate MC P-values: " + iw(ordstat, 0) +
             "th highest");
  return dispatch::ended;
}

int set_sta() {
  using namespace interpreter;
  std::int32_t n = 0;
  if (!int_word(3, n)) return dispatch::ended;
  // A count below 1 is passed over and maxtry keeps its value; the note then shows the count still
  // in force, not the one typed.
  if (n >= 1) maxtry = n;
  quiet_note("NOTE:  Number of attempts to generate starting genotypes " + iw(maxtry, 0));
  return dispatch::ended;
}

int set_nha() {
  using namespace interpreter;
  if (has(3)) {
    if (!int_word(3, maxhap)) return dispatch::ended;
    // The typed value goes straight into maxhap and is corrected afterwards: 50 stays 50, while 0
    // or a negative number selects 100.
    if (maxhap < 1) maxhap = 100;
  }
  quiet_note("NOTE:  Maximum number of haplotypes " + iw(maxhap, 0));
  return dispatch::ended;
}

int set_cha() {
  using namespace interpreter;
  if (has(3)) {
    std::int32_t n = 0;
    if (!int_word(3, n)) return dispatch::ended;
    // At least one chain is kept, so 0 and -3 both store 1.
    nchains = std::max(1, n);
  }
  quiet_note("NOTE:  Number of MC random effects chains " + iw(nchains, 2));
  return dispatch::ended;
}

int set_tun() {
  using namespace interpreter;
  if (has(3)) {
    if (!real_word(3, tuning)) return dispatch::ended;
    // Zero or a negative value selects the default. It is the single precision 0.3 widened to
    // double, about 0.3000000119, so replacing it by a plain 0.3 would change the stored value
    // although the note prints 0.3000 for both.
    if (tuning <= 0.0) tuning = static_cast<double>(0.3f);
  }
  quiet_note("NOTE:  MCMC proposal tuning parameter " + fw(tuning, 9, 4));
  return dispatch::ended;
}

int set_tol() {
  using namespace interpreter;
  // Words 3 to 5 fill elements 1 to 3 of a copy; element 0 is not a criterion. Words left out keep
  // their current values, and since the copy is stored only after the loop, an unreadable word
  // leaves the whole triple as it was.
  auto next = tolerance;
  for (int w = 3; w <= 5; ++w) {
    if (has(w) && !real_word(w, next[static_cast<std::size_t>(w - 2)])) return dispatch::ended;
  }
  tolerance = next;
  // An unusable criterion replaces the whole triple.
  if (tolerance[1] <= 0.0) {
    // The tests run in order and the first value that is not positive picks the replacement for
    // all three. So 0 as the first word gives 1e-6 throughout, even when the second is 0 too,
    // whereas 0.01 0 0.01 gives 0.1 throughout. After this chain no criterion is zero or negative.
    tolerance = {0.0, 1e-6, 1e-6, 1e-6};
  } else if (tolerance[2] <= 0.0) {
    tolerance = {0.0, 0.1, 0.1, 0.1};
  } else if (tolerance[3] <= 0.0) {
    tolerance = {0.0, 0.001, 0.001, 0.001};
  }
  if (verbose()) {
    outstream::line();
    outstream::line("NOTE:  Convergence criteria are:");
    outstream::line("       VARMET toler    = " + gw(tolerance[1], 9, 4));
    outstream::line("       BOBYQA rhobegin = " + gw(tolerance[2], 9, 4));
    outstream::line("       BOBYQA rhoend   = " + gw(tolerance[3], 9, 4));
  }
  return dispatch::ended;
}

int set_opt() {
  using namespace interpreter;
  // A word other than bob or var, or none at all, leaves the optimizer alone and the command just
  // reports it. The report does not depend on the verbosity.
  const std::string k = key(3);
  if (k == "bob") {
    optimizer = 3;
  } else if (k == "var") {
    optimizer = 2;
  }
  if (optimizer == 2) {
    outstream::line("NOTE:  VARMET optimizer being used.");
  } else if (optimizer == 3) {
    outstream::line("NOTE:  BOBYQA optimizer being used.");
  }
  return dispatch::ended;
}

int set_mft() {
  using namespace mftcontrol;
  const std::string k = key(3);
  if (k == "men") {
    mftalgo = 1;
  } else if (k == "gen") {
    // The three optional numbers are read into copies that start from the current settings.
    // Nothing, not even the choice of algorithm, changes until all of them have been read, so a
    // bad word 6 does not leave a half-applied setting.
    std::int32_t eval = mfteval;
    double abs = abseps, rel = releps;
    if ((has(4) && !int_word(4, eval)) || (has(5) && !real_word(5, abs)) ||
        (has(6) && !real_word(6, rel)))
      return dispatch::ended;
    mftalgo = 2;
    mfteval = eval;
    abseps = abs;
    releps = rel;
    // Unusable values are replaced one by one, unlike the triple in set_tol: 0 evaluations become
    // 2000 while the absolute error just typed stays. The relative error has no such replacement
    // and is stored as typed.
    if (mfteval < 1) mfteval = 2000;
    if (abseps <= 0.0) abseps = 5e-05;
  }
  if (!verbose()) return dispatch::ended;
  if (mftalgo == 1) {
    outstream::line("NOTE:  Mendell-Elston MVN algorithm in use.");
  } else {
    outstream::line();
    outstream::line("NOTE:  Genz MVN algorithm in use.");
    outstream::line("       MVN cdf evaluations  " + iw(mfteval, 0) + " * NDIM.");
    outstream::line("               Absolute err " + gw(abseps, 9, 4));
    outstream::line("               Relative err " + gw(releps, 9, 4));
    outstream::line();
  }
  return dispatch::ended;
}

int set_inv() {
  using namespace interpreter;
  if (has(3)) {
    std::int32_t n = 0;
    if (key(3) == "gib" && !int_word(4, n)) return dispatch::ended;
    // The word gib with 50 gives 50 iterations, and a count of 0 gives 20. Any other third word
    // stores 0, which the report below, like every value under 1, takes as LINPACK.
    invalg = key(3) == "gib" ? (n == 0 ? 20 : n) : 0;
  }
  if (invalg < 1) {
    quiet_note("NOTE:  Using LINPACK for matrix inversion.");
  } else {
    quiet_note("NOTE:  Using approximate matrix inversion (" + iw(invalg, 0) + " its).");
  }
  return dispatch::ended;
}

int set_mca() {
  using namespace interpreter;
  // The word ord is tested first because the other branch reads word 3 as a number and would
  // reject it. It is another way to select sampler 2.
  if (key(3) == "ord") {
    sampler = 2;
  } else if (has(3)) {
    std::int32_t n = 0;
    if (!int_word(3, n)) return dispatch::ended;
    // Numbers are forced into 1 to 3: -2 gives 1, 2 stays 2, and 7 gives 3. The report relies on
    // this range, as its last branch describes whatever is neither 1 nor 2.
    sampler = n < 1 ? 1 : (n >= 4 ? 3 : n);
  }
  if (!verbose()) return dispatch::ended;
  if (sampler == 1) {
    note("NOTE:  Metropolis slice sampler in use for globals.");
  } else if (sampler == 2) {
    note("NOTE:  Ordinary Metropolis sampler in use.");
  } else {
    outstream::line();
    outstream::line("NOTE:  Metropolis slice sampler in use for all ");
    outstream::line("       continuous parameters (eg breeding values).");
    outstream::line();
  }
  return dispatch::ended;
}

int set_chi() {
  using namespace interpreter;
  // An unknown word is not an error: the statistic stays as it is and the note shows which one is
  // in force.
  const std::string k = key(3);
  if (k == "pea") {
    assoc_stat_typ = 1;
  } else if (k == "gib") {
    assoc_stat_typ = 2;
  }
  quiet_note(assoc_stat_typ == 1 ? "NOTE:  Pearson chi-square used for categorical trait association."
                                 : "NOTE:  Gibbs chi-square used for categorical trait association.");
  return dispatch::ended;
}

int set_jac() {
  using namespace interpreter;
  if (has(3)) {
    // The word off and every number below 1 store the missing value, which stands for the adaptive
    // jackknife. The report recognises it by equality, so the same marker has to be used in both
    // places; 5 is reported as delete-5.
    if (word(3) == "off") {
      jdraw = missing;
    } else {
      std::int32_t n = 0;
      if (!int_word(3, n)) return dispatch::ended;
      jdraw = n < 1 ? missing : n;
    }
  }
  quiet_note(jdraw == missing ? std::string("NOTE:  Jackknife is adaptive (delete-1 to delete-10).")
                              : "NOTE:  Jackknife is delete-" + iw(jdraw, 0) + ".");
  return dispatch::ended;
}

int set_mod() {
  using namespace interpreter;
  if (has(3)) {
    const std::string k = key(3);
    if (k == "all") {
      marker_coding = 1;
    } else if (k == "gen") {
      marker_coding = 2;
    } else {
      std::int32_t n = 0;
      if (!int_word(3, n)) return dispatch::ended;
      // Only codings 1 and 2 exist, so a number such as 0 or 3 falls back to 1, the allelic model.
      marker_coding = (n == 1 || n == 2) ? n : 1;
    }
  }
  quiet_note(marker_coding == 2
                 ? "NOTE:  Regression model for (first) codominant marker is genotypic."
                 : "NOTE:  Regression model for (first) codominant marker is allelic.");
  return dispatch::ended;
}

int set_see() {
  if (has(3)) {
    std::int32_t s1 = 0, s2 = 0, s3 = 0;
    // All three seeds are read before any is used, so an unreadable one leaves the generator
    // untouched.
    if (!int_word(3, s1) || !int_word(4, s2) || !int_word(5, s3)) return dispatch::ended;
    // A second or third seed of 0 takes the first one: 12, 0, 7 becomes 12, 12, 7. This has to
    // precede the test on multiples, which must see the seeds that would really be set. For
    // example 30269, 0, 0 becomes 30269 three times and is accepted, because 30269 is not a
    // multiple of 30307.
    if (s2 == 0) s2 = s1;
    if (s3 == 0) s3 = s1;
    // Three seeds that are multiples of their moduli hold the generator at
    // 0 for ever (and the normal deviates would never come): refused.
    if (s1 % 30269 == 0 && s2 % 30307 == 0 && s3 % 30323 == 0) {
      outstream::line("ERROR: Random number seeds that are all zero cannot be used.");
      outstream::line("       The seeds stay as they were.");
    } else {
      rngs::set_rng_seeds(s1, s2, s3);
    }
  }
  // Printing follows a refusal as well as a change, so the user sees the seeds now in force.
  rndseed::print_seeds(interpreter::plevel);
  return dispatch::ended;
}

int set_sml() {
  using namespace interpreter;
  if (has(3)) {
    double p = 0.0;
    auto pen = smlpen;
    if (!real_word(3, p)) return dispatch::ended;
    // The penetrances count only as a full set, with exactly six words in the command. With any
    // other number of words the typed ones are ignored and 0.5, 0.5 and 0.05 are used, so giving
    // the frequency alone also resets penetrances set earlier.
    if (narg == 6) {
      if (!real_word(4, pen[1]) || !real_word(5, pen[2]) || !real_word(6, pen[3]))
        return dispatch::ended;
    } else {
      pen = {0.0, 0.5, 0.5, 0.05};
    }
    // Both ends are excluded, so 0 and 1 give 0.01 just as 1.5 does. Writing the test as a negated
    // range also catches a NaN, for which both comparisons are false.
    if (!(p > 0.0 && p < 1.0)) p = 0.01;
    // The second frequency is derived here so that the two sum to 1: 0.2 stores 0.2 and 0.8. Both
    // are written after the last read that can fail, together with the penetrances.
    smlfreq[1] = p;
    smlfreq[2] = 1.0 - p;
    smlpen = pen;
  }
  outstream::line("SML model: P(A)=" + fw(smlfreq[1], 8, 6) + " Pen(AA)=" + fw(smlpen[1], 5, 3) +
                  " Pen(AB)=" + fw(smlpen[2], 5, 3) + " Pen(BB)=" + fw(smlpen[3], 5, 3));
  return dispatch::ended;
}

int set_pre() {
  using namespace interpreter;
  if (has(3)) {
    // The start value of -1 lies outside the accepted range, so off, which skips the read, ends up
    // as missing. A typed 0, 1 or 20 does the same without an error; a percentage must therefore
    // be given as a fraction, 0.2 for 20%.
    double k = -1.0;
    if (key(3) != "off" && !real_word(3, k)) return dispatch::ended;
    prevalence = (k > 0.0 && k < 1.0) ? k : missing;
  }
  // The range test stands in for a test for missing, so it depends on the missing value not lying
  // between 0 and 1.
  if (prevalence > 0.0 && prevalence < 1.0) {
    outstream::line("Binary trait model prevalence = " + fw(prevalence, 8, 6));
  } else {
    outstream::line("Binary trait model prevalence unspecified");
  }
  return dispatch::ended;
}

int set_hre() {
  using namespace interpreter;
  const std::string k = key(3);
  if (k == "zer" || k == "fou") {
    ldmodel = 1;
  } else if (k == "chi") {
    ldmodel = 2;
  } else {
    std::int32_t n = 0;
    if (!int_word(3, n)) return dispatch::ended;
    // Here 0 means model 2, the same as chi, while other numbers are stored as typed. The report
    // names the zero recombinant model for 1 alone and describes every other value as assuming
    // recombinants.
    ldmodel = n == 0 ? 2 : n;
  }
  outstream::line();
  if (ldmodel == 1) {
    outstream::line("NOTE:  Marker LD model assumes zero recombinants.");
    outstream::line("       In trios, parental haplotypes inferred and used.");
  } else {
    outstream::line("NOTE:  Marker LD model assumes recombinants.");
    outstream::line("       In trios, offspring haplotypes inferred and used.");
  }
  return dispatch::ended;
}

int set_tdt() {
  using namespace interpreter;
  // There is no form that only reports: without fir, including with no third word, the index is
  // set back to 2.
  tdtindex = key(3) == "fir" ? 3 : 2;
  note(tdtindex == 3 ? "NOTE:  Only one index case per pedigree used --  both parents must be typed."
                     : "NOTE:  Index may contribute to TDT only where  both parents typed.");
  return dispatch::ended;
}

int set_fba() {
  using namespace interpreter;
  // As with timing, anything but off switches this on, so the keyword typed alone enables it.
  fbatimp = word(3) == "off" ? 0 : 1;
  outstream::line();
  outstream::line("NOTE:  In FBAT, missing child alleles imputable from lower down in pedigree");
  outstream::line(fbatimp == 0 ? "       are not utilized in test for that sibship."
                               : "       utilized in test for that sibship.");
  return dispatch::ended;
}

int set_ana() {
  using namespace interpreter;
  // The default runs the other way from set_fba: imputed genotypes are used only when imp is
  // given, and the keyword typed alone returns to observed genotypes.
  useimp = key(3) == "imp" ? 1 : 0;
  outstream::line();
  outstream::line(useimp == 1 ? "NOTE:  Association analysis includes imputed genotypes."
                              : "NOTE:  Association analysis uses observed genotypes only.");
  return dispatch::ended;
}

int set_ibd() {
  using namespace interpreter;
  // Both values are held in copies until the distance has passed its test, so an unreadable
  // cluster size or a refused distance leaves both settings alone.
  double dist = closedist;
  std::int32_t cluster = maxcluster;
  if ((has(3) && !real_word(3, dist)) || (has(4) && !int_word(4, cluster)))
    return dispatch::ended;
  // Written as a negation so that a NaN is refused along with negative distances; 0 is allowed.
  if (!(dist >= 0.0)) {
    outstream::line("ERROR: The largest distance between adjacent markers must be 0 or more.");
    return dispatch::ended;
  }
  closedist = dist;
  // Sizes are limited to 1 to 10, so 0 gives 1 and 25 gives 10. When no size is typed the stored
  // one is not touched.
  if (has(4)) maxcluster = std::clamp(cluster, 1, 10);
  outstream::line();
  outstream::line("NOTE:  Multipoint IBD estimation is carried out using");
  outstream::line("       sets of up to " + iw(maxcluster, 2) + " adjacent markers separated by <=" +
                  fw(closedist, 7, 3) + " cM.");
  return dispatch::ended;
}

}  // namespace

// A new keyword needs an entry in two places, an add_form line with its handler and the list in
// the loop at the end; the two name the same 28 keywords now. The names have three letters, the
// length to which the command loop pads or cuts its command keys.
void register_commands() {
  dispatch::add_form("set", "tim", set_tim);
  dispatch::add_form("set", "bur", set_bur);
  dispatch::add_form("set", "nsa", set_nsa);
  dispatch::add_form("set", "bat", set_bat);
  dispatch::add_form("set", "emi", set_emi);
  dispatch::add_form("set", "ite", set_ite);
  dispatch::add_form("set", "min", set_min);
  dispatch::add_form("set", "ord", set_ord);
  dispatch::add_form("set", "sta", set_sta);
  dispatch::add_form("set", "nha", set_nha);
  dispatch::add_form("set", "cha", set_cha);
  dispatch::add_form("set", "tun", set_tun);
  dispatch::add_form("set", "tol", set_tol);
  dispatch::add_form("set", "opt", set_opt);
  dispatch::add_form("set", "mft", set_mft);
  dispatch::add_form("set", "inv", set_inv);
  dispatch::add_form("set", "mca", set_mca);
  dispatch::add_form("set", "chi", set_chi);
  dispatch::add_form("set", "jac", set_jac);
  dispatch::add_form("set", "mod", set_mod);
  dispatch::add_form("set", "see", set_see);
  dispatch::add_form("set", "sml", set_sml);
  dispatch::add_form("set", "pre", set_pre);
  dispatch::add_form("set", "hre", set_hre);
  dispatch::add_form("set", "tdt", set_tdt);
  dispatch::add_form("set", "fba", set_fba);
  dispatch::add_form("set", "ana", set_ana);
  dispatch::add_form("set", "ibd", set_ibd);
  // The analysis settings read no genotype.
  for (const char* k : {"tim", "bur", "nsa", "bat", "emi", "ite", "min", "ord", "sta", "nha", "cha", "tun", "tol",
                        "opt", "mft", "inv", "mca", "chi", "jac", "mod", "see", "sml", "pre", "hre", "tdt", "fba",
                        "ana", "ibd"})
    dispatch::leave_records("set", k, dispatch::always);
}

}  // namespace commands_analysis_settings
