// The model words of `fpm`: which parameters are estimated, fixed or
// derived, their start values, the likelihood and link, the covariates,
// offset and censoring variables, the number of QTLs and the print or save
// request.  Unusable words draw a note and are skipped; the run always
// follows.
#include <algorithm>
#include <cmath>
#include <string>

#include <array>

#include "dataset/locus_data.hpp"
#include "dataset/locus_list.hpp"
#include "dataset/locus_types.hpp"
#include "foundations/basics.hpp"
#include "foundations/comp_ops.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"

#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "models/glm_types.hpp"
#include "models/regression.hpp"
#include "numerics/as164_class.hpp"
#include "quantgen/fpm_likelihood.hpp"
#include "quantgen/fpm_run.hpp"

namespace fpm_run {

namespace {

using basics::ix;
using basics::missing;
namespace mm = mcmc_model;
namespace fl = fpm_likelihood;

// Both accessors return references into the shared mcmc_model arrays, par for the value of slot k
// and paract for its state. Value and state are set apart: `var 10` only gives VT a start value,
// and it takes `fix var` to hold it there.
double& P(std::int32_t k) { return mm::par[ix(k)]; }
std::int32_t& S(std::int32_t k) { return mm::paract[ix(k)]; }
bool given(double v) { return v != missing; }

// Preset to missing, which is what the callers test for to tell that no usable variable came back.
// The two class arguments narrow the kinds of variable accepted.
std::int32_t lookup(const std::string& name, std::int32_t class1, std::int32_t class2) {
  using namespace locus_data;
  std::int32_t k = missing;
  locus_list::gettrait(name, class1, class2, nloci, loc, lochash, loctyp, k, 0);
  return k;
}

void skipping(const std::string& w) { outstream::line("Skipping unknown keyword \"" + w + "\"."); }

// Fixing one of the variances VG, VC or VS turns its proportion into a derived slot, since the two
// cannot both be free. Words act in the order read, so a later `g` undoes `fix g` by making h2
// estimated and VG derived again.
void fix_word(const std::string& v) {
  if (v == "var") {
    S(mm::VT) = mm::fixed;
  } else if (v == "p" || v.starts_with("fre")) {
    S(mm::pA) = mm::fixed;
  } else if (v == "a" || v == "va") {
    S(mm::a) = mm::fixed;
  } else if (v == "d" || v == "vd") {
    S(mm::d) = mm::fixed;
  } else if (v == "g" || v == "vg") {
    S(mm::VG) = mm::fixed;
    S(mm::h2) = mm::derived;
  } else if (v == "c" || v == "vc") {
    S(mm::VC) = mm::fixed;
    S(mm::c2) = mm::derived;
  } else if (v == "s" || v == "vs") {
    S(mm::VS) = mm::fixed;
    S(mm::s2) = mm::derived;
  } else if (v == "m" || v == "mu") {
    S(mm::mu) = mm::fixed;
  } else {
    outstream::line("Cannot fix \"" + v + "\".");
  }
}

// The slot a start-value word sets, 0 for none (nqt and sha are apart).
std::int32_t value_slot(const std::string& key) {
  // Keys are compared whole, with case, against the first three letters of the word. So `variance`
  // matches `var`, while `mu` and `AA` match only when the word is exactly that.
  static constexpr struct {
    const char* key;
    std::int32_t slot;
  } table[] = {{"pva", mm::pA}, {"ava", mm::a},  {"dva", mm::d},  {"AA", mm::AA},   {"AB", mm::AB},
               {"BB", mm::BB},  {"mu", mm::mu},  {"var", mm::VT}, {"eva", mm::VE},  {"SD", mm::sdE},
               {"gva", mm::VG}, {"cva", mm::VC}, {"sva", mm::VS}};
  for (const auto& t : table)
    if (key == t.key) return t.slot;
  return 0;
}

// Start values of a model with QTLs from route A (a, d, mu given) or
// route G (the three genotype means given).
void qtl_start_values(std::int32_t lik, std::int32_t link) {
  // Silent unless a genotype mean was given: a user who set none has not tried route G and needs
  // no reminder.
  const bool anyg = given(P(mm::AA)) || given(P(mm::AB)) || given(P(mm::BB));
  const auto note = [&] {
    if (anyg) outstream::line("NOTE:  Need to specify 3 genotypic means, allele frequency and variance.");
  };
  if (!given(P(mm::pA))) return note();
  // Route A wins when both sets are complete, and the genotype means then leave a, d and mu alone.
  const bool route_a = given(P(mm::a)) && given(P(mm::d)) && given(P(mm::mu));
  const bool route_g = !route_a && given(P(mm::AA)) && given(P(mm::AB)) && given(P(mm::BB));
  if (!route_a && !route_g) return note();
  // Gaussian and Weibull models need at least one of VT, VE and sdE from the user. The other
  // likelihoods go on, as their sdE can be filled in below.
  if (!given(P(mm::VT)) && !given(P(mm::VE)) && !given(P(mm::sdE)) &&
      (lik == fl::gaussian || lik == fl::weibull))
    return note();
  const double p = P(mm::pA), q = 1.0 - p;
  if (route_g) {
    // With means AA 10, AB 14, BB 20 and p 0.5, a is 5, d is (14 - 15) / 5 = -0.2 and mu is 2.5 +
    // 7 + 5 = 14.5. d is a ratio to a, hence the product d * a in the variances below, and it is
    // set to 0 when a is 0 or the model has no dominance.
    P(mm::a) = std::fabs(P(mm::BB) - P(mm::AA)) / 2.0;
    P(mm::d) = S(mm::d2) != mm::absent && P(mm::a) != 0.0
                   ? (P(mm::AB) - (P(mm::AA) + P(mm::BB)) / 2.0) / P(mm::a)
                   : 0.0;
    P(mm::mu) = p * p * P(mm::AA) + 2.0 * p * q * P(mm::AB) + q * q * P(mm::BB);
  }
  const double a = P(mm::a), d = P(mm::d);
  // Continuing a = 5, d = -0.2, p = 0.5: VA is 0.5 * 25 = 12.5 and VD is (0.5 * -1)^2 = 0.25.
  P(mm::VA) = 2.0 * p * q * std::pow(a + (q - p) * d * a, 2);
  P(mm::VD) = std::pow(2.0 * p * q * d * a, 2);
  // For a binomial or Weibull model this replaces any sdE the user gave. Under the remaining
  // binomial links the scale is that of a 0/1 trait, so mu 0.2 gives sqrt(0.16) = 0.4; the
  // absolute value keeps the root real when mu lies outside 0 to 1.
  if (lik == fl::binomial) {
    const double mu = P(mm::mu);
    // The threshold model's liability has a residual of unit scale, as the
    // probit link's.
    P(mm::sdE) = link == fl::logit                        ? 1.8137993642351957
                 : link == fl::probit || link == fl::mft ? 1.0
                                                         : std::sqrt(std::fabs(mu * (1.0 - mu)));
  } else if (lik == fl::weibull) {
    P(mm::sdE) = 1.2825498301430631;
  } else if (lik == fl::poisson && !given(P(mm::sdE)) && !given(P(mm::VE))) {
    // No residual scale of its own: unit variance only serves as the
    // divisor of the reported proportions.
    P(mm::sdE) = 1.0;
  }
  // A given VT decides the residual, overriding both VE and sdE. VT 20 with VA 12.5 and VD 0.25
  // leaves VE 7.25. If the QTL variances exceed VT, VE stays negative and only sdE is floored at
  // 0.
  if (given(P(mm::VT))) {
    P(mm::VE) = P(mm::VT) - P(mm::VA) - P(mm::VD);
    P(mm::sdE) = std::sqrt(std::max(P(mm::VE), 0.0));
  } else {
    // Without VT the total is built up from its parts. sdE is known here whenever VE is not,
    // because of the check and the defaults above.
    if (!given(P(mm::VE))) P(mm::VE) = P(mm::sdE) * P(mm::sdE);
    P(mm::VT) = P(mm::VA) + P(mm::VD) + P(mm::VE);
  }
  if (P(mm::VT) > 0.0) {
    P(mm::a2) = P(mm::VA) / P(mm::VT);
    P(mm::d2) = P(mm::VD) / P(mm::VT);
  }
}

}  // namespace

// Parses words from position 3 to n into sp and the shared slots. The caller must have set
// sp.trait already: it is not reset here, and its type helps to choose the likelihood. Defaults go
// in first, the words then change them in order, and the fixes after the loop depend on the final
// likelihood, link and QTL count.
void mksegmod(const std::vector<std::string>& words, std::int32_t n, Run_record& sp) {
  using namespace locus_types;
  mm::clear_slots();
  for (const std::int32_t k : {mm::a, mm::mu, mm::VT}) S(k) = mm::estimated;
  S(mm::pA) = mm::fixed;
  // Dominance is not among the defaults: VD and d2 become derived only through a d, vd or d2 word.
  for (const std::int32_t k : {mm::AA, mm::AB, mm::BB, mm::VA, mm::VE, mm::sdE, mm::a2, mm::e2}) S(k) = mm::derived;
  sp.comp = 0;
  sp.threshold = missing;
  sp.offset = missing;
  sp.censor = missing;
  sp.covariates.clear();
  sp.prisav = 0;
  sp.nqtl = 1;
  sp.link = 0;
  sp.lik = fl::gaussian;
  sp.shape = missing;

  // Reads past n or past the vector give an empty string, so lookahead needs no bounds check of
  // its own.
  const auto w = [&](int i) {
    return i <= n && ix(i) < words.size() ? std::string(text::trim(words[ix(i)])) : std::string();
  };
  int pos = 3;
  if (pos <= n && comp_ops::iscomp(w(pos))) {
    int code = 0;
    double thr = 0.0;
    if (comp_ops::docomp(pos, words, code, thr)) {
      sp.comp = code;
      sp.threshold = thr;
    }
  }
  std::string last_key;
  while (pos <= n) {
    const std::string word = w(pos);
    // A `+` repeats the previous keyword, so `cov x + y` adds both x and y. Other words are cut to
    // three letters.
    const std::string key = word == "+" ? last_key : word.substr(0, 3);
    last_key = key;
    // A keyword that needs a value but stands last fails its own branch, falls through to the
    // final one and is reported as skipped.
    const bool more = pos < n;
    const std::string v = more ? w(pos + 1) : std::string();
    pos += 1;
    if (key == "d" || key == "vd" || key == "d2") {
      S(mm::d) = mm::estimated;
      S(mm::VD) = S(mm::d2) = mm::derived;
    } else if (key == "p" || key == "fre") {
      S(mm::pA) = mm::estimated;
    } else if (key == "a" || key == "va") {
    } else if (key == "g" || key == "vg" || key == "h2") {
      S(mm::h2) = mm::estimated;
      S(mm::VG) = S(mm::sdG) = mm::derived;
    } else if (key == "c" || key == "vc" || key == "c2") {
      S(mm::c2) = mm::estimated;
      S(mm::VC) = S(mm::sdC) = mm::derived;
    } else if (key == "s" || key == "vs" || key == "s2") {
      S(mm::s2) = mm::estimated;
      S(mm::VS) = S(mm::sdS) = mm::derived;
    } else if (key == "pri") {
      sp.prisav = 1;
    } else if (more && key == "lin") {
      pos += 1;
      // `ln` is the log link, whereas anything starting with `log` is the logit link.
      if (v == "ln") {
        sp.link = fl::log;
      } else if (v.starts_with("mft")) {
        sp.link = fl::mft;
        sp.lik = fl::binomial;
      } else if (v.starts_with("pro")) {
        sp.link = fl::probit;
      } else if (v.starts_with("log")) {
        sp.link = fl::logit;
      } else if (v == "id") {
        sp.link = fl::identity;
      } else {
        std::int32_t k = 0;
        // A link of 0 means not chosen and would be replaced by a default after the loop, so a
        // zero or unreadable code is stored as 1. Codes outside identity to log become identity.
        if (!numwords::read_ival(v, k)) k = 0;
        sp.link = k == 0 ? 1 : k;
        if (sp.link < fl::identity || sp.link > fl::log) sp.link = fl::identity;
      }
    } else if (more && key == "lik") {
      pos += 1;
      if (v.starts_with("wei")) {
        sp.lik = fl::weibull;
      } else if (v.starts_with("poi")) {
        sp.lik = fl::poisson;
      } else if (v.starts_with("bin")) {
        // The likelihood asked for here is provisional: a dichotomous trait is made binomial after
        // the loop whatever was named.
        sp.lik = fl::binomial;
      } else if (v.starts_with("mft")) {
        sp.lik = fl::binomial;
        sp.link = fl::mft;
      } else {
        sp.lik = fl::gaussian;
      }
    } else if (more && key == "fix") {
      pos += 1;
      fix_word(v);
    } else if (more && key == "cov") {
      pos += 1;
      const std::int32_t k = lookup(v, 0, 0);
      // The order of the words is kept, and preliminary_fit lists the covariates in this same
      // order.
      if (k != missing) sp.covariates.push_back(k);
      else outstream::line("Skipping \"" + v + "\": not an active trait.");
    } else if (more && key == "off") {
      pos += 1;
      const std::int32_t k = lookup(v, quantitative, quantitative);
      if (k != missing) sp.offset = k;
      else outstream::line("Variable \"" + v + "\": not suitable for offset.");
    } else if (more && key == "cen") {
      pos += 1;
      const std::int32_t k = lookup(v, quantitative, affection);
      if (k != missing) sp.censor = k;
      else outstream::line("Variable \"" + v + "\": not suitable for censoring indicator.");
    } else if (more && key == "sav") {
      pos += 1;
      std::int32_t k = lookup(v, 0, 0);
      // missing is tested first because it is no valid index into loctyp.
      if (k != missing && locus_data::loctyp[ix(k)] != marker && locus_data::loctyp[ix(k)] != quantitative)
        k = missing;
      // prisav carries three cases in one number: 0 for neither, 1 for print, and the negated
      // variable index for save, so variable 7 gives -7. The later of the two words wins.
      if (k != missing) sp.prisav = -k;
      else outstream::line("Variable \"" + v + "\": cannot save simulated data.");
    } else {
      double x = 0.0;
      // Starts as a failure, so an absent, empty or missing value counts as no number. The value
      // word is then not consumed, and the next pass reads it as a keyword in its own right.
      int ios = 1;
      if (more && !v.empty() && !numwords::ismiss(v)) numwords::fval2(v, x, ios);
      const bool number = ios == 0 && x != basics::missing_real;
      const std::int32_t slot = value_slot(key);
      if (number && slot != 0) {
        P(slot) = x;
        pos += 1;
      } else if (number && key == "nqt") {
        // Held in range before it is converted; whether so many fit is the
        // run's to judge.
        sp.nqtl = static_cast<std::int32_t>(std::clamp(x, 0.0, 1e9));
        pos += 1;
      } else if (number && key == "sha") {
        sp.shape = x;
        pos += 1;
      } else {
        skipping(word);
      }
    }
  }

  // A comparison on the trait makes it dichotomous just as an affection trait is.
  const bool dich = locus_data::loctyp[ix(sp.trait)] == affection || sp.comp != 0;
  if (dich) {
    sp.lik = fl::binomial;
    if (sp.link == 0) sp.link = fl::logit;
  } else if (sp.link == 0) {
    sp.link = sp.lik == fl::gaussian ? fl::identity : sp.lik == fl::binomial ? fl::logit : fl::log;
  }
  if (sp.nqtl == 0) {
    for (const std::int32_t k : {mm::pA, mm::a, mm::d, mm::AA, mm::AB, mm::BB, mm::VA, mm::a2, mm::d2})
      S(k) = mm::absent;
    // VD goes with the QTL's dominance effect.
    S(mm::VD) = mm::absent;
    // With no QTL and no other random component requested, a polygenic one is estimated by
    // default. A component held by `fix` has a derived proportion, not an absent one, and so
    // prevents this.
    if (S(mm::h2) == mm::absent && S(mm::c2) == mm::absent && S(mm::s2) == mm::absent) {
      S(mm::h2) = mm::estimated;
      S(mm::VG) = S(mm::sdG) = mm::derived;
      S(mm::e2) = mm::derived;
    }
  } else {
    // Runs after the link is settled, since the residual scale of a binomial model depends on it.
    qtl_start_values(sp.lik, sp.link);
  }
  // Without a total variance the variances themselves are sampled, so an estimated h2 hands its
  // state to VG and its start value is dropped. The offsets rely on h2, c2, s2 and VG, VC, VS each
  // being three slots in a row in matching order.
  if (sp.lik != fl::gaussian) {
    S(mm::VT) = S(mm::e2) = mm::absent;
    S(mm::VE) = S(mm::sdE) = mm::derived;
    for (std::int32_t v = 0; v < 3; ++v) {
      const std::int32_t prop = mm::h2 + v, var = mm::VG + v;
      if (S(prop) == mm::estimated || S(prop) == mm::fixed) {
        S(var) = S(prop);
        S(prop) = mm::absent;
        P(prop) = missing;
      }
    }
    // These models have a residual scale to divide by, so the proportions return as derived values
    // for reporting.
    if ((sp.lik == fl::binomial && sp.link != fl::identity) || sp.lik == fl::weibull)
      for (std::int32_t v = 0; v < 3; ++v)
        if (S(mm::VG + v) != mm::absent) S(mm::h2 + v) = mm::derived;
  }
  if (!given(sp.shape)) sp.shape = 1.0;
}

Fit_start preliminary_fit(const Run_record& sp, int coding, std::int32_t iter, std::int32_t mincnt, std::int32_t plevel,
                          const alleles_class::Allele_data& alleles, ped_class::Ped_data& work, double& lik,
                          std::int32_t& npar) {
  // Entry 0 is a filler for one-based indexing and the trait comes last. Covariates 4 and 7 with
  // trait 9 give {0, 4, 7, 9} and n = 3.
  std::vector<std::int32_t> list(1, 0);
  list.insert(list.end(), sp.covariates.begin(), sp.covariates.end());
  list.push_back(sp.trait);
  const auto n = static_cast<std::int32_t>(list.size()) - 1;
  const locus_data::Locus_view loci = locus_data::view();
  // Take the results of fits that are not the model's own measure. The caller's lik and npar are
  // passed on only for a Gaussian trait.
  double pval = 1.0, scratch_lik = 0.0;
  std::int32_t scratch_npar = 0;
  std::array<double, 4> statval{};
  int st = status::ok;
  const bool glm = (sp.lik == fl::binomial && sp.link != fl::identity) ||
                   (sp.lik == fl::poisson && sp.link == fl::log) || sp.lik == fl::weibull;
  if (glm) {
    regression::Glm_options o;
    o.model = sp.lik == fl::binomial ? glm_types::binomial : sp.lik == fl::poisson ? glm_types::poisson
                                                                                  : glm_types::weibull;
    if (sp.lik != fl::binomial) {
      o.offset = sp.offset;
      o.censor = sp.censor;
    }
    o.marker = sp.marker;
    o.coding = coding;
    o.iter = iter;
    o.mincnt = mincnt;
    o.plevel = plevel;
    double shape = missing;
    st = regression::binreg(o, n, list, loci, alleles, work, shape,
                            {scratch_lik, scratch_npar, statval, pval});
  } else {
    // A Gaussian trait's fit is the model's measure; any other model without
    // a fit of its own gets a silent linear one, so that its covariates
    // never start from whatever an earlier fit left.
    const regression::Regress_options o{.mode = regression::silent_mode, .marker = sp.marker, .coding = coding,
                                        .plevel = plevel};
    if (sp.lik == fl::gaussian) st = regression::regress(o, n, list, loci, alleles, work, {lik, npar, pval});
    else st = regression::regress(o, n, list, loci, alleles, work, {scratch_lik, scratch_npar, pval});
  }
  Fit_start f;
  if (st != status::ok) return f;
  // The fit leaves its coefficients in shared as164_class storage, so they are copied out here
  // before another regression replaces them.
  const std::vector<double>& b = as164_class::b;
  const std::vector<double>& cov = as164_class::cov;
  const std::size_t p = b.size() > 0 ? b.size() - 1 : 0;
  f.made = p > 0;
  f.b.assign(p + 1, 0.0);
  f.se.assign(p + 1, 0.0);
  for (std::size_t i = 1; i <= p; ++i) {
    f.b[i] = b[i];
    // Variances sit on the diagonal of a packed lower triangle, so coefficient 3 is at entry 6. An
    // entry that is absent or not positive gives a standard error of 0.
    const std::size_t d = i * (i + 1) / 2;
    f.se[i] = d < cov.size() && cov[d] > 0.0 ? std::sqrt(cov[d]) : 0.0;
  }
  // The threshold model is seeded from the logistic fit: its effects on a
  // liability of unit variance are the logistic ones over pi / sqrt(3), and
  // its threshold is minus the intercept so scaled.
  if (sp.link == fl::mft) {
    constexpr double logistic_sd = 1.8137993642351957;
    for (std::size_t i = 1; i <= p; ++i) {
      f.b[i] /= logistic_sd;
      f.se[i] /= logistic_sd;
    }
    // Coefficient 1 is the intercept. An intercept of -3.6276 scales to -2 and becomes a threshold
    // of 2; its standard error keeps its sign.
    if (p >= 1) f.b[1] = -f.b[1];
  }
  return f;
}

}  // namespace fpm_run
