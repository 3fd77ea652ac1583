/*
 * Fits a finite polygenic mixed model to a pedigree trait by Markov chain Monte Carlo and prints
 * the estimates. The parameters live in numbered slots of arrays in mcmc_model, shared with the
 * likelihood and proposal code, so a caller sets slot statuses and any given values before segsim
 * and two runs cannot overlap. segsim completes the slots, loads each eligible family, finds a
 * start with possible means, then makes one proposal per iteration, first as burn-in and then
 * while accumulating running means, batch means and a thinned likelihood trace. The remaining
 * functions give it start values, error estimates, mode estimates and printed lines.
 */
#include "quantgen/fpm_run.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>

#include "dataset/covariate_data.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/valuetext.hpp"
#include "foundations/basics.hpp"
#include "foundations/comp_ops.hpp"
#include "foundations/formatter.hpp"
#include "foundations/grapheps.hpp"
#include "foundations/outstream.hpp"
#include "foundations/rngs.hpp"
#include "foundations/sorts.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "foundations/units.hpp"
#include "foundations/wrsex.hpp"
#include "models/glm_types.hpp"
#include "numerics/genedrop_sim.hpp"
#include "numerics/statfuns.hpp"
#include "pedigree/kinship.hpp"
#include "quantgen/fpm_likelihood.hpp"
#include "quantgen/fpm_steps.hpp"

namespace fpm_run {

using basics::ix;
using basics::missing;
using formatter::aw;
using formatter::ew;
using formatter::fw;
using formatter::gw;
using formatter::iw;
namespace mm = mcmc_model;
namespace fl = fpm_likelihood;
namespace fs = fpm_steps;

namespace {

// Returns a reference into the shared slot array, so assigning through it changes the parameter
// that the likelihood reads next. Slots count from 1.
double& P(std::int32_t k) { return mm::par[ix(k)]; }
std::int32_t& S(std::int32_t k) { return mm::paract[ix(k)]; }
// True for slots whose value enters the model as a parameter of its own, sampled or held; absent,
// derived and realized slots give false.
bool in_play(std::int32_t st) { return st == mm::estimated || st == mm::fixed; }
bool given(double v) { return v != missing; }
std::string trimmed(std::string_view s) { return std::string(text::trim(s)); }

double value_of(const ped_class::Ped_data& work, std::int32_t i, std::int32_t locus) {
  // A column position of 0 or less means that the locus has no data column, and its value then
  // reads as missing for everyone.
  const std::int32_t col = locus_data::locpos[ix(locus)];
  return col > 0 ? ped_class::plocus_el(work, i, col) : basics::missing_real;
}

using fl::Running;

// Expects trace[1..s] in iteration order, one point for every T iterations: with T = 11 the third
// point is drawn at iteration 33.
void traceplot(const std::string& file, std::int32_t s, std::int32_t T, const std::vector<double>& trace) {
  // Element 0 is unused padding; the data stand in 1..s, as in most vectors here.
  std::vector<double> x(ix(s + 1), 0.0), y(ix(s + 1), 0.0);
  for (std::int32_t j = 1; j <= s; ++j) {
    x[ix(j)] = static_cast<double>(T) * j;
    y[ix(j)] = trace[ix(j)];
  }
  grapheps::Xy_layout layout;
  layout.xlabel = "Iteration";
  layout.ylabel = "-LogLik";
  layout.title = "Kindrova MCMC Trace (" + aw(timelib::current_time(), 17) + ")";
  layout.glyph = "mountain";
  layout.scale = 1.8;
  layout.style = 1;
  (void)grapheps::draw_plot(file, false, [&](int unit) { grapheps::xy_grapheps(unit, s, x, y, layout); });
}

// Averages one quantity over the chains for each member and folds it into the member's running
// mean. The caller must pass count as 1, 2, 3, ... on successive calls: with count 1 the new value
// replaces what was there, and with count 4 it gets weight 1/4.
void updateblups(std::int32_t target, std::int32_t count, const fl::Model& m, std::vector<mm::Mixed_data>& fams) {
  for (std::size_t f = 1; f < fams.size(); ++f) {
    mm::Mixed_data& fam = fams[f];
    for (std::int32_t i = 1; i <= fam.nmemb; ++i) {
      double v = 0.0;
      for (std::int32_t c = 1; c <= m.nchains; ++c) {
        // A target that is none of the three variance slots is taken as a number of QTLs, and the
        // value is the member's count of allele 2 over QTLs 1..target.
        if (target == mm::VG) v += fam.bval(i, c);
        else if (target == mm::VC) v += fam.fammu[ix(c)];
        else if (target == mm::VS) v += fam.mval(i, c);
        else
          for (std::int32_t q = 1; q <= target; ++q)
            v += (fam.qtlall(i, c, q, 1) == 2 ? 1 : 0) + (fam.qtlall(i, c, q, 2) == 2 ? 1 : 0);
      }
      v /= m.nchains;
      fam.blup[ix(i)] += (v - fam.blup[ix(i)]) / count;
    }
  }
}

// Per-member lines of one family and chain; no random numbers are drawn, so
// printing never changes the chain (a member without a maternal value
// counts 0).
void wrfpm(std::int32_t it, const fl::Model& m, std::int32_t c, const mm::Mixed_data& fam,
           const ped_class::Ped_data& work) {
  std::string h = "# MCMC it pedigree id fa mo sex famlik gtplik fammu trait pred bval mval qtlall";
  for (std::int32_t q = 1; q <= m.nqtl; ++q) h += std::string(" qtl") + (q < 10 ? "0" : "") + std::to_string(q);
  for (std::int32_t j = 1; j <= m.ncov; ++j) h += " " + trimmed(mm::parnam[ix(24 + j)]);
  outstream::line(h + " offset censored");
  // Fetched once for the family: the shape depends on the parameters and not on the member.
  const double shape = fl::shape_of(m);
  for (std::int32_t i = 1; i <= fam.nmemb; ++i) {
    const std::int32_t d = fam.indiv[ix(i)];
    // The maternal value counts only while its variance is above 0 and the member has one;
    // otherwise the missing code would be added into the predictor as a number.
    const double r = P(mm::VS) > 0.0 && fam.mval(i, c) != missing ? fam.mval(i, c) : 0.0;
    // Under the threshold link mu is the threshold, not part of the liability.
    double e = (m.link == fl::mft ? 0.0 : P(mm::mu)) + fam.fammu[ix(c)] + fam.bval(i, c) + r + fam.cov(i, m.ncov + 1);
    for (std::int32_t j = 1; j <= m.ncov; ++j) e += P(24 + j) * fam.cov(i, j);
    std::int32_t nb = 0;
    for (std::int32_t q = 1; q <= m.nqtl; ++q) {
      const std::int32_t a1 = fam.qtlall(i, c, q, 1), a2 = fam.qtlall(i, c, q, 2);
      // The two alleles pick the genotype's effect slot by their sum: 1/1 gives slot 4, 1/2 slot 5
      // and 2/2 slot 6. Allele order does not matter.
      e += P(2 + a1 + a2);
      nb += (a1 == 2) + (a2 == 2);
    }
    // The Weibull predictor is turned round and divided by the shape before the link is applied,
    // which is also why segsim reverses the sign of the printed intercept and covariate effects.
    if (m.lik == fl::weibull) e = -e / shape;
    // mu is passed separately because under the threshold link it was left out of e.
    const double pred = fl::linfun(m.link, e, P(mm::mu));
    std::string l = "MCMC " + iw(it, 6) + " " + trimmed(work.pedigree[ix(fam.ped)]) + " " +
                    trimmed(work.id[ix(d)]);
    // Founders occupy positions 1..nfound of a family, so position alone tells who has no parents
    // to print. For the others fa and mo are positions within the family, which indiv turns into
    // record numbers of the pedigree data.
    if (i <= fam.nfound) l += " x x";
    else l += " " + trimmed(work.id[ix(fam.indiv[ix(fam.fa[ix(i)])])]) + " " +
              trimmed(work.id[ix(fam.indiv[ix(fam.mo[ix(i)])])]);
    l += " " + wrsex(work.sex[ix(d)]);
    l += " " + fw(fam.famlik[ix(c)], 12, 2) + " " + fw(fam.gtplik[ix(c)], 12, 2) + fw(fam.fammu[ix(c)], 12, 6);
    l += fam.trait[ix(i)] == missing ? "      x      " : " " + fw(fam.trait[ix(i)], 12, 6);
    l += " " + fw(pred, 12, 6) + " " + fw(fam.bval(i, c), 12, 6) + " " + fw(fam.mval(i, c), 12, 6) + " " + iw(nb, 3);
    for (std::int32_t q = 1; q <= m.nqtl; ++q)
      l += " " + std::to_string(fam.qtlall(i, c, q, 1)) + "/" + std::to_string(fam.qtlall(i, c, q, 2));
    // Columns 1..ncov are the covariates and column ncov + 1 is the offset; column ncov + 2,
    // printed next, is the event indicator that segsim fills.
    for (std::int32_t j = 1; j <= m.ncov + 1; ++j) l += " " + fw(fam.cov(i, j), 9, 4);
    // Rounded to a whole number, with negative entries shown as 0.
    l += " " + std::to_string(std::max(0L, std::lround(fam.cov(i, m.ncov + 2))));
    outstream::line(l);
  }
}

// Initial polygenic and maternal values.
void initvc(const fl::Model& m, std::vector<mm::Mixed_data>& fams) {
  // Either the variance or its proportion being in play calls for values, since a model may be
  // stated through one or the other.
  const bool poly = in_play(S(mm::h2)) || in_play(S(mm::VG));
  const bool mat = in_play(S(mm::s2)) || in_play(S(mm::VS));
  for (std::size_t f = 1; f < fams.size(); ++f) {
    mm::Mixed_data& fam = fams[f];
    if (poly) {
      // Founders come first because the next loop reads the parents' values. It runs through the
      // members in order, so a parent must stand before its children.
      for (std::int32_t i = 1; i <= fam.nfound; ++i)
        for (std::int32_t c = 1; c <= m.nchains; ++c) fam.bval(i, c) = P(mm::sdG) * rngs::randn();
      for (std::int32_t i = fam.nfound + 1; i <= fam.nmemb; ++i)
        for (std::int32_t c = 1; c <= m.nchains; ++c) {
          // A member with a twin index copies that member's value and draws nothing, so the two
          // agree exactly; the index has to point to someone already filled in. Other members get
          // the parents' average plus a deviation with half the polygenic variance, which keeps
          // the total constant over generations: with sdG = 2 the average of two unrelated parents
          // has variance 2, the deviation adds 2, and the child again has 4.
          if (fam.twin[ix(i)] != missing) fam.bval(i, c) = fam.bval(fam.twin[ix(i)], c);
          else
            fam.bval(i, c) = (fam.bval(fam.fa[ix(i)], c) + fam.bval(fam.mo[ix(i)], c)) / 2.0 +
                             P(mm::sdG) / std::sqrt(2.0) * rngs::randn();
        }
    }
    // Maternal values exist just for members with a trait value; the others are marked missing,
    // which wrfpm tests before using them.
    if (mat) {
      for (std::int32_t i = 1; i <= fam.nfound; ++i)
        for (std::int32_t c = 1; c <= m.nchains; ++c)
          fam.mval(i, c) = fam.trait[ix(i)] != missing ? P(mm::sdS) * rngs::randn() : missing;
      for (std::int32_t c = 1; c <= m.nchains; ++c) {
        // Reset for each chain, so that the first child of a chain draws afresh and no value is
        // carried over from the chain before.
        std::int32_t lastmo = missing;
        double lastv = 0.0;
        for (std::int32_t i = fam.nfound + 1; i <= fam.nmemb; ++i) {
          if (fam.trait[ix(i)] == missing) {
            fam.mval(i, c) = missing;
            continue;
          }
          // A new value is drawn when the mother changes, and successive children of one mother
          // share it. Members without a trait are skipped above without touching lastmo, so they
          // do not split a sibship.
          if (fam.mo[ix(i)] != lastmo) {
            lastv = P(mm::sdS) * rngs::randn();
            lastmo = fam.mo[ix(i)];
          }
          fam.mval(i, c) = lastv;
        }
      }
    }
  }
}

// The covariate set of a run: the list (covariates, then the trait), its
// design record and one design row; mean_of maps each covariate slot to
// the set's mean it shows (a marker's columns share the marker's one mean).
struct Covariates {
  covariate_data::Variable_data vars;
  std::vector<std::int32_t> list;
  // Number of entries in list, not counting the unused element 0; the trait is entry n.
  std::int32_t n = 0;
  std::vector<std::int32_t> mean_of;
  std::vector<std::vector<double>> row;
  // Gives 0 for a slot without a recorded mean instead of reading past either vector.
  double mean_at(std::int32_t j) const {
    const std::int32_t k = ix(j) < mean_of.size() ? mean_of[ix(j)] : 0;
    return k >= 1 && ix(k) < vars.means.size() ? vars.means[ix(k)] : 0.0;
  }
};

// Design columns of the marker covariate: alleles - 1 (allelic coding) or
// genotypes - 1 (genotypic).
std::int32_t marker_columns(const alleles_class::Allele_data& a, int coding) {
  // With 3 alleles and 6 genotypes this gives 2 columns for allelic coding and 5 for genotypic.
  // The lower limit covers a marker without alleles, where the difference would be -1.
  return std::max(0, coding == 1 ? a.nall - 1 : a.ngtp - 1);
}

std::string allele_text(const alleles_class::Allele_data& a, std::int32_t k) {
  return trimmed(wrall(a.alleles[ix(k)], 3));
}

// The covariate slots from 25 on: one per design column in the design's
// order, with the preliminary fit's estimate as start value and its
// standard error as proposal scale; mu takes the fit's intercept.
void preseg(const Run_record& sp, int coding, const alleles_class::Allele_data& alleles, const Fit_start& start,
            Covariates& cv) {
  using locus_data::loc;
  using locus_data::loctyp;
  // The fit's coefficients count from 1 with the intercept first, so design column c has
  // coefficient c + 1. Without a fit, or past its end, the effect starts at 0.
  const auto b = [&](std::int32_t i) { return start.made && ix(i) < start.b.size() ? start.b[ix(i)] : 0.0; };
  // A standard error of 0 would give a proposal of no width and a parameter that cannot move, so
  // 0.1 stands in for it.
  const auto se = [&](std::int32_t i) {
    const double v = start.made && ix(i) < start.se.size() ? start.se[ix(i)] : 0.0;
    return v > 0.0 ? v : 0.1;
  };
  if (start.made) {
    P(mm::mu) = b(1);
    mm::parscal[ix(mm::mu)] = se(1);
  }
  // Element 0 is padding; each call of add appends one entry, so that entry j belongs to slot 24 +
  // j.
  cv.mean_of.assign(1, 0);
  std::int32_t slot = 24, mean = 0, cat = 0;
  // Claims the next slot and marks it for sampling. The first call fills slot 25 from the fit's
  // coefficient 2, since coefficient 1 is the intercept.
  const auto add = [&](const std::string& name) {
    ++slot;
    const std::int32_t col = slot - 24;
    mm::parnam[ix(slot)] = text::pad(name, 14);
    S(slot) = mm::estimated;
    P(slot) = b(col + 1);
    mm::parscal[ix(slot)] = se(col + 1);
    cv.mean_of.push_back(mean);
  };
  for (const std::int32_t k : sp.covariates) {
    const std::string name = trimmed(loc[ix(k)]);
    const std::int32_t type = loctyp[ix(k)];
    ++mean;
    if (k == sp.marker) {
      // Ten characters of the name, the star and a three-character allele label just fill the 14
      // columns of a parameter name.
      const std::string stem = name.substr(0, 10) + "*";
      if (coding == 1) {
        for (std::int32_t c = 1; c <= marker_columns(alleles, coding); ++c)
          add(stem + text::pad(allele_text(alleles, c + 1), 3));
      } else {
        // Genotypes after 1/1 in the order 1/2, 2/2, 1/3, 2/3, 3/3, ...
        for (std::int32_t y = 1; y <= alleles.nall; ++y)
          for (std::int32_t x = 1; x <= y; ++x)
            if (y > 1) add(stem + allele_text(alleles, x) + "/" + allele_text(alleles, y));
      }
    } else if (locus_types::kind(type) == locus_types::categorical) {
      // cat advances only when a further categorical entry exists; otherwise the covariate gets no
      // columns.
      const std::int32_t levels = ix(cat + 1) < cv.vars.levels.size() ? cv.vars.levels[ix(++cat)].ncells : 0;
      // Takes back the step made for the covariate as a whole, because here each column has a mean
      // of its own. A factor with 3 levels yields the columns *2 and *3 with two successive means;
      // one with a single level yields none and uses up no mean.
      --mean;
      for (std::int32_t c = 1; c < levels; ++c) {
        ++mean;
        add(trimmed(name.substr(0, 14)) + "*" + std::to_string(c + 1));
      }
    } else {
      add(name);
    }
  }
}

// "Fixed Effects = trait ~ mu + x + ...", broken after 80 columns.
void fixed_effects_line(const std::string& tname, const Run_record& sp) {
  std::string l = "Fixed Effects              = " + tname + " ~ mu";
  // 34 is the length of the text around the trait name: 29 characters up to the name and 5 for " ~
  // mu".
  std::size_t count = tname.size() + 34;
  for (const std::int32_t k : sp.covariates) {
    const std::string name = trimmed(locus_data::loc[ix(k)]);
    l += " + " + name;
    count += 3 + name.size();
    if (k == sp.marker) {
      l += "(M)";
      count += 3;
    }
    // Tested after the term has been added, so a line may run past 80 by part of its last term;
    // terms themselves are not split.
    if (count > 80) {
      outstream::line(l);
      // The continuation's " + " follows 30 blanks and one more, so that its
      // "+" stands in column 33, under the first line's terms.
      l = std::string(31, ' ');
      count = 35;
    }
  }
  // When the break fell right after the last covariate, l holds nothing but the indent, and no
  // blank line is printed.
  if (trimmed(l).size() > 0) outstream::line(l);
}

// Both forms have the same width and decimals, so large values switch to exponents without
// shifting the table's columns.
std::string row_value(double v, bool big, int w) { return big ? ew(v, w, 4) : fw(v, w, 4); }

// A note naming the estimated parameters whose first and last halves of the
// run differ by more than 3 of their standard errors: the chain was still
// drifting, and its summaries (standard errors too) are not to be trusted.
void drift_note(std::int32_t nb, std::int32_t K) {
  // Works on the finished batch means, not on single iterations. With fewer than 8 batches
  // halves_z returns 0 and no note can appear.
  std::vector<double> x(ix(std::max(nb, 0)), 0.0);
  std::vector<std::string> names;
  for (std::int32_t j = 1; j <= K; ++j) {
    if (S(j) != mm::estimated) continue;
    for (std::int32_t b = 1; b <= nb; ++b) x[ix(b - 1)] = mm::batch_el(j, b);
    if (halves_z(x) > 3.0) names.push_back(trimmed(mm::parnam[ix(j)]));
  }
  if (names.empty()) return;
  outstream::line();
  outstream::line("NOTE:  The first and last halves of the run differ by more than their");
  std::string l = "       Monte Carlo errors allow for";
  for (std::size_t k = 0; k < names.size(); ++k) {
    const std::string item = " " + names[k] + (k + 1 < names.size() ? "," : ".");
    // Breaks before a name that would pass column 78, so each name stays whole along with its
    // comma or full stop.
    if (l.size() + item.size() > 78) {
      outstream::line(l);
      l = "      ";
    }
    l += item;
  }
  outstream::line(l);
  outstream::line("       The chain may not have converged: run it longer (set bur, set ite).");
}

// The intercept's start without covariates: the trait mean M on the scale
// of the linear predictor; under the threshold link, the threshold that a
// liability of unit variance exceeds with probability M.
double plain_mu(const fl::Model& m, double M) {
  // Needs a mean inside the range of the link: above 0 for a logarithm, strictly between 0 and 1
  // for the logit or threshold. segsim turns away traits without variation before it calls this.
  // For the logit, M = 0.2 gives log(0.25), about -1.386.
  switch (m.lik) {
    case fl::gaussian: return M;
    case fl::binomial:
      if (m.link == fl::identity) return M;
      if (m.link == fl::mft) return statfuns::ppnd_upper(M);
      return std::log(M / (1.0 - M));
    case fl::poisson: return m.link == fl::log ? std::log(M) : M;
    default: return std::log(M);
  }
}

// Whether the chain can start where the start values are: every member's
// mean possible.  A preliminary fit that puts some means out of range (a
// linear fit of a probability, say) has its covariate effects shrunk
// toward 0 and its intercept toward mu0, the start without covariates,
// halving the share of the fit kept until every mean is possible (a note
// says how much was kept).  A sampler started from an impossible state has
// no slice above it and never leaves.
bool possible_start(const fl::Model& m, fs::Chain_run& r, double mu0) {
  // Impossible states score a huge negative log-likelihood, so half of that constant serves as the
  // dividing line: ordinary values lie far above it. A result that is not a number also fails the
  // comparison.
  const auto scored = [&] {
    double L = 0.0;
    std::int32_t flag = fl::valid;
    fl::pedlik(m, r.qtl, r.fams, L, flag);
    return L > 0.5 * mm::impossible;
  };
  if (scored()) return true;
  // Without covariate effects there is nothing to shrink.
  if (m.ncov == 0) return false;
  const double mu1 = P(mm::mu);
  // The fitted effects are kept apart because each trial scales these originals; scaling the slots
  // in place would compound the shares.
  std::vector<double> b(ix(m.ncov + 1), 0.0);
  for (std::int32_t j = 1; j <= m.ncov; ++j) b[ix(j)] = P(24 + j);
  for (std::int32_t h = 1; h <= 31; ++h) {
    // The shares tried are 1/2, 1/4, ... down to 2 to the power -30, and then exactly 0 at the
    // 31st step, which leaves the intercept mu0 alone. If that fails too, the slots stay at those
    // values and the caller gives up.
    const double t = h < 31 ? std::ldexp(1.0, -h) : 0.0;
    P(mm::mu) = mu0 + t * (mu1 - mu0);
    for (std::int32_t j = 1; j <= m.ncov; ++j) P(24 + j) = t * b[ix(j)];
    if (scored()) {
      outstream::line();
      outstream::line("NOTE:  The preliminary fit gives some members impossible means; the");
      outstream::line("       covariate effects start at " + trimmed(gw(t, 12, 4)) + " of its estimates.");
      return true;
    }
  }
  return false;
}

}  // namespace

// Sets each member's segregation factor msf, the share of the polygenic standard deviation that is
// new in the member given its parents. kin is scratch space owned by the caller; it grows to the
// largest family met and is overwritten by each call.
void segerr(std::int32_t ped, const ped_class::Ped_data& work, mm::Mixed_data& fam, std::vector<double>& kin) {
  const std::int32_t n = fam.nmemb;
  const std::size_t need = ix(static_cast<std::int32_t>(kinship::kinsize(n))) + 1;
  if (kin.size() < need) kin.resize(need);
  kinship::kinship(ped, work, std::span<double>(kin));
  for (std::int32_t i = 1; i <= n; ++i) {
    if (i <= fam.nfound) {
      fam.msf[ix(i)] = 1.0 / std::sqrt(2.0);
      continue;
    }
    const std::int32_t f = fam.fa[ix(i)], m = fam.mo[ix(i)];
    // The diagonal entries of the parents measure their inbreeding. With both at 1 the value is 1
    // - 2/4 = 0.5 and the factor 0.707, the same as a founder's; if one parent has 1.25 it is 1 -
    // 2.25/4 = 0.4375 and the factor 0.661.
    const double v = 1.0 - (kin[ix(static_cast<std::int32_t>(kinship::kinpos(f, f)))] +
                            kin[ix(static_cast<std::int32_t>(kinship::kinpos(m, m)))]) /
                               4.0;
    // Rounding may leave a tiny negative number, whose root would not be a number.
    fam.msf[ix(i)] = std::sqrt(std::max(v, 0.0));
  }
}

// Standard error of the mean of a correlated series, from the spread of means of consecutive
// groups. The groups are doubled in length until their means look uncorrelated or fewer than 8
// remain: 100 values start as 20 groups of 5, then go to 10 of 10 and at most to 5 of 20.
double batch_means_se(std::span<const double> x) {
  const auto n = static_cast<std::int32_t>(x.size());
  // Starts with 20 groups or a few more, or with single values when there are fewer than 21.
  // Values left over at the end are dropped: 50 values make 25 groups of 2, and 47 make 23 with
  // one unused.
  std::int32_t w = n < 21 ? 1 : n / 20;
  std::vector<double> y;
  for (;;) {
    const std::int32_t g = n / std::max(1, w);
    y.assign(ix(std::max(g, 0)), 0.0);
    Running r;
    for (std::int32_t j = 0; j < g; ++j) {
      for (std::int32_t b = 0; b < w; ++b) y[ix(j)] += x[ix(j * w + b)];
      y[ix(j)] /= w;
      r.add(y[ix(j)]);
    }
    // The lower limit of 1 keeps the division defined for no group or a single one, where the
    // result is 0.
    const double se = std::sqrt(r.ss / std::max(1, g * (g - 1)));
    // Constant or empty input leaves here with 0. The correlation below divides by the same sum of
    // squares, so the test has to come first.
    if (!(r.ss > 0.0)) return se;
    // Group means that still follow one another are of groups too short
    // for the chain's memory: their spread understates the error.
    double lag = 0.0;
    for (std::int32_t j = 0; j + 1 < g; ++j) lag += (y[ix(j)] - r.mean) * (y[ix(j + 1)] - r.mean);
    const double rho = lag / r.ss;
    // The limit is roughly one standard error of a correlation between unrelated values: with 25
    // groups it is 0.2. Stopping below 8 groups also guarantees that the loop ends, since each
    // doubling halves the number of groups.
    if (g < 8 || rho < 1.0 / std::sqrt(static_cast<double>(g))) {
      // What correlation is left widens the error as for a first-order
      // autoregression (at most threefold).
      const double c = std::clamp(rho, 0.0, 0.8);
      // At the cap of 0.8 the factor is the root of 1.8/0.2, that is 3. Negative correlation is
      // treated as 0 and does not narrow the error.
      return se * std::sqrt((1.0 + c) / (1.0 - c));
    }
    w *= 2;
  }
}

// Distance between the means of the two halves of a series in units of its standard error. An odd
// length leaves the middle value out, and fewer than 4 values per half give 0, meaning no evidence
// of drift.
double halves_z(std::span<const double> x) {
  const std::size_t h = x.size() / 2;
  if (h < 4) return 0.0;
  const auto first = x.first(h), last = x.last(h);
  const auto mean = [](std::span<const double> v) {
    Running r;
    for (const double e : v) r.add(e);
    return r.mean;
  };
  // Each half's error is taken about its own straight line: a drift within
  // the halves is what the comparison is to find, not noise to allow for.
  const auto about_line = [](std::span<const double> v) {
    // Time is centred on the middle of the half, so that removing the slope leaves the half's mean
    // unchanged. A half has at least 4 points, hence sxx cannot be 0.
    const double n = static_cast<double>(v.size()), mid = (n - 1.0) / 2.0;
    double mv = 0.0, sxy = 0.0, sxx = 0.0;
    for (const double e : v) mv += e / n;
    for (std::size_t t = 0; t < v.size(); ++t) {
      sxy += (static_cast<double>(t) - mid) * (v[t] - mv);
      sxx += (static_cast<double>(t) - mid) * (static_cast<double>(t) - mid);
    }
    std::vector<double> d(v.begin(), v.end());
    for (std::size_t t = 0; t < d.size(); ++t) d[t] -= sxy / sxx * (static_cast<double>(t) - mid);
    return batch_means_se(d);
  };
  const double diff = std::fabs(mean(first) - mean(last));
  const double se1 = about_line(first), se2 = about_line(last);
  const double se = std::sqrt(se1 * se1 + se2 * se2);
  // With an error of 0 the ratio is undefined; the halves then count as equal if they agree up to
  // rounding, and as infinitely far apart if not.
  if (se > 0.0) return diff / se;
  // Halves constant within but apart: a chain stuck in each.
  return diff > 1e-12 * (std::fabs(mean(first)) + std::fabs(mean(last))) ? mm::unbounded : 0.0;
}

// Sets the Monte Carlo error of slots 1..slots from their finished batches. The batch columns
// 1..nb must already hold averages; a batch still in progress is in column nb + 1 and is left out.
void dobatch(std::int32_t nb, std::int32_t slots) {
  std::vector<double> x(ix(std::max(nb, 0)), 0.0);
  for (std::int32_t k = 1; k <= slots; ++k) {
    for (std::int32_t b = 1; b <= nb; ++b) x[ix(b - 1)] = mm::batch_el(k, b);
    mm::batchse[ix(k)] = batch_means_se(x);
  }
}

// Estimates the mode of the sample x[1..n] by fitting a single-peaked density with a penalty on
// its height. Sorts x in place, so a caller that needs the original order must use it beforehand.
// A single value is its own mode, and an empty sample gives 0.
double unidens(std::int32_t n, std::vector<double>& x, std::int32_t verbosity) {
  if (n < 2) return n == 1 ? x[1] : 0.0;
  sorts::dsort(n, x);
  // x(0..m) in x[1..n]
  const auto X = [&](std::int32_t t) { return x[ix(t + 1)]; };
  // n points make m spacings, and spacing t runs from X(t-1) to X(t).
  const std::int32_t m = n - 1;
  // The penalty weakens slowly as the sample grows: with m = 100 it is about 0.063.
  const double alpha = std::pow(static_cast<double>(m), -0.6);
  // The middle of the range is the answer if no candidate below gets a usable likelihood.
  double best = -1e300, mode = (X(0) + X(m)) / 2.0, gamma = 100000.0;
  bool found = false;
  std::vector<double> dens(ix(m + 1), 0.0), bestd(ix(m + 1), 0.0);
  // Each spacing j in turn is required to lie inside the modal interval, and the best of these
  // fits wins. The work grows with the cube of the sample: m = 100 means 171,700 interval pairs
  // for each of the two searches, which is why the likelihood trace is thinned.
  for (std::int32_t j = 1; j <= m; ++j) {
    double gj = 100000.0;
    for (std::int32_t i = 0; i < j; ++i)
      for (std::int32_t k = j; k <= m; ++k) {
        // Tied end points have no width and would divide by 0.
        if (!(X(i) < X(k))) continue;
        const double t = alpha / (2.0 * (X(k) - X(i)));
        const double gik = (1.0 - 2.0 * t) / 2.0 + std::sqrt(t * t + (1.0 - 2.0 * (k - i) / static_cast<double>(m)) * t + 0.25);
        gj = std::min(gj, gik);
      }
    gamma = gj;
    double f0 = -1.0;
    std::int32_t bi = 0, bk = j;
    for (std::int32_t i = 0; i < j; ++i)
      for (std::int32_t k = j; k <= m; ++k) {
        // Density of an interval that holds k - i of the m spacings. The alpha in the denominator
        // limits it, so a cluster of equal values gets a high but finite peak; the highest
        // interval becomes the flat top of the fit.
        const double v = ((k - i) / static_cast<double>(m)) / ((X(k) - X(i)) * gj + alpha);
        if (v > f0) {
          f0 = v;
          bi = i;
          bk = k;
        }
      }
    for (std::int32_t t = 1; t <= m; ++t) {
      const double sp = X(t) - X(t - 1);
      // Spacings outside the top start at their raw density, and a spacing of no width gets a huge
      // finite number instead of infinity. Pooling then removes values that break the single peak.
      dens[ix(t)] = t > bi && t <= bk ? f0 : (sp > 0.0 ? 1.0 / (sp * gj * m) : 1e300);
    }
    // Non-increasing to the right of the modal interval, non-decreasing to
    // its left, by pooling adjacent violators.
    const auto pool = [&](std::int32_t from, std::int32_t to, int dir) {
      std::int32_t a = from;
      while (dir > 0 ? a <= to : a >= to) {
        std::int32_t b = a;
        double v = dens[ix(a)];
        const std::int32_t prev = a - dir;
        const double limit = dens[ix(prev)];
        if (v > limit) {
          // pool a with following spacings until the value drops below the limit
          std::int32_t lo = std::min(prev, a), hi = std::max(prev, a);
          (void)lo;
          (void)hi;
        }
        (void)b;
        a += dir;
      }
    };
    (void)pool;
    // Right side.
    for (std::int32_t t = bk + 1; t <= m; ++t) {
      // A density above its left neighbour would make a second peak, so the spacing is merged
      // leftwards until the order holds, each merged block taking its count over its total width.
      // Widths 2 and 1 have relative heights 1/2 and 1 and merge to 2/3.
      if (dens[ix(t)] > dens[ix(t - 1)]) {
        std::int32_t a = t, b = t;
        double v = dens[ix(t)];
        while (a - 1 > bk && dens[ix(a - 1)] < v) {
          --a;
          v = (b - a + 1) / ((X(b) - X(a - 1)) * gj * m);
        }
        // At the edge of the modal interval merging stops, and the block is held down to the top's
        // height.
        if (a - 1 >= bk && dens[ix(a - 1)] < v) v = dens[ix(a - 1)];
        for (std::int32_t s = a; s <= b; ++s) dens[ix(s)] = v;
      }
    }
    // Left side.
    for (std::int32_t t = bi; t >= 1; --t) {
      // The same in mirror image: working away from the top to the left, blocks are merged towards
      // it and may not exceed it.
      if (t + 1 <= m && dens[ix(t)] > dens[ix(t + 1)]) {
        std::int32_t a = t, b = t;
        double v = dens[ix(t)];
        while (b + 1 <= bi && dens[ix(b + 1)] < v) {
          ++b;
          v = (b - a + 1) / ((X(b) - X(a - 1)) * gj * m);
        }
        if (b + 1 <= m && dens[ix(b + 1)] < v) v = dens[ix(b + 1)];
        for (std::int32_t s = a; s <= b; ++s) dens[ix(s)] = v;
      }
    }
    double ll = 0.0;
    for (std::int32_t t = 1; t <= m; ++t) ll += std::log(dens[ix(t)]);
    // The first candidate must pass a floor, which keeps out fits with a meaningless likelihood;
    // later ones must beat the best so far.
    if ((!found && ll > -1e10) || (found && ll > best)) {
      found = true;
      best = ll;
      mode = (X(bi) + X(bk)) / 2.0;
      bestd = dens;
    }
  }
  // segsim passes its print level less 2, so the table of the fitted density appears from print
  // level 4.
  if (verbosity > 1) {
    outstream::line(aw("X", 15) + aw("Density", 15) + aw("ECDF", 15));
    outstream::line(" " + gw(X(0), 14, 8) + " " + gw(0.0, 14, 8) + " " + gw(0.0, 14, 8));
    double cum = 0.0;
    for (std::int32_t t = 1; t <= m; ++t) {
      cum += (X(t) - X(t - 1)) * bestd[ix(t)];
      outstream::line(" " + gw(X(t), 14, 8) + " " + gw(bestd[ix(t)], 14, 8) + " " + gw(cum, 14, 8));
    }
    outstream::line();
    outstream::line("Penalized NPMLE of Mode     = " + gw(mode, 12, 6));
    outstream::line("Alpha (Likelihood penalty)  = " + gw(alpha, 12, 6));
    outstream::line("Gamma (Lagrange multiplier) = " + gw(gamma, 12, 6));
  }
  return mode;
}

// Runs one whole analysis and returns a status code. The slot statuses and given values must be in
// place beforehand; a value left missing gets a default here. On success mlik is minus twice the
// mean log-likelihood per chain and mpar the number of sampled parameters; on the other returns
// both stay 0.
int segsim(const Run_record& sp, const Settings& st, const Fit_start& start, const alleles_class::Allele_data& alleles,
           ped_class::Ped_data& work, double& mlik, std::int32_t& mpar) {
  using locus_data::loc;
  using locus_data::loctyp;
  fs::Chain_run r;
  fl::Model& m = r.m;
  m.link = sp.link;
  m.lik = sp.lik;
  m.nchains = std::max(1, st.chains);
  m.nqtl = sp.nqtl;
  m.ncov = 0;
  r.sampler = st.sampler;
  r.tuner = st.tuning;
  r.work = &work;
  r.plevel = st.plevel;
  const std::string tname = trimmed(loc[ix(sp.trait)]);
  outstream::line();
  outstream::line(std::string(48, '-'));
  outstream::line("Finite Polygenic Model analysis for " + text::quoted(tname));
  outstream::line(std::string(48, '-'));
  mlik = 0.0;
  mpar = 0;
  Covariates cv;
  if (!sp.covariates.empty()) {
    // Element 0 is padding, so entries count from 1 and the trait comes last.
    cv.list.assign(1, 0);
    cv.list.insert(cv.list.end(), sp.covariates.begin(), sp.covariates.end());
    cv.list.push_back(sp.trait);
    cv.n = static_cast<std::int32_t>(cv.list.size()) - 1;
    const std::int32_t nall = sp.marker != missing ? alleles.nall : 0;
    covariate_data::varlevels(1, sp.marker, nall, cv.n, cv.list, loc, loctyp, locus_data::locpos, work, cv.vars,
                              st.plevel);
    covariate_data::xmeans(cv.n, cv.list, locus_data::nloci, loctyp, locus_data::locpos, work, cv.vars);
    // The marker's single entry in the column count is exchanged for its design columns: 3 columns
    // including a marker with 3 alleles under allelic coding become 3 + 2 - 1 = 4.
    m.ncov = cv.vars.ncol + (sp.marker != missing ? marker_columns(alleles, st.coding) - 1 : 0);
  }
  // Covariates follow slot 24, the log shape of a Weibull model comes after them as slot K, and
  // six realized quantities follow that. A Weibull model with 2 design columns has K = 27 and
  // realized slots 28 to 33.
  const std::int32_t K = 24 + m.ncov + (m.lik == fl::weibull ? 1 : 0);
  // Checked before any slot past 24 is written, since the slot arrays have a fixed length.
  if (K + 6 > mm::nslots) {
    outstream::line("ERROR: The model needs " + std::to_string(K + 6) + " parameter slots; at most " +
                    std::to_string(mm::nslots) + " can be fitted.");
    return status::fpm_too_many_slots;
  }
  if (m.ncov > 0) preseg(sp, st.coding, alleles, start, cv);
  if (m.lik == fl::weibull) {
    mm::parnam[ix(K)] = "log Shape";
    S(K) = mm::estimated;
  }
  const char* realized[] = {"Realized pA", "Realized VG", "Realized VC", "Realized VS", "Realized VE", "VE(F+R)/VE(F)"};
  for (std::int32_t j = 1; j <= 6; ++j) {
    mm::parnam[ix(K + j)] = realized[j - 1];
    S(K + j) = mm::realized;
  }
  // A realized quantity is left out of the tables when its parameter is not in the model. The loop
  // after this needs VG, VC and VS in neighbouring slots, in the order of the names above.
  if (S(mm::pA) == mm::absent) S(K + 1) = mm::absent;
  for (std::int32_t v = 0; v < 3; ++v)
    if (S(mm::VG + v) == mm::absent) S(K + 2 + v) = mm::absent;
  // Batches and thinned samples of at least one.
  const std::int32_t batches = std::max(1, st.batches), nsa = std::max(1, st.nsa);
  // One column more than there are batches, because the iterations after the last full batch still
  // add to column nb + 1.
  mm::batch_columns = batches + 1;
  mm::batch.assign(ix(K + 7) * ix(mm::batch_columns + 1), 0.0);
  std::vector<double> trace(ix(std::max(nsa, batches) + 2), 0.0);
  mm::nterms = 0;
  // terms lists the sampled slots in slot order, and a proposal kind up to nterms means an entry
  // of this list. Fixed and derived slots are left out and so get no proposals of their own.
  for (std::int32_t k = 1; k <= K; ++k) {
    mm::proptyp[ix(k)] = 0;
    mm::proprate[ix(k)] = 0;
    if (S(k) == mm::estimated) mm::terms[ix(++mm::nterms)] = k;
  }
  const bool dich = loctyp[ix(sp.trait)] == locus_types::affection || sp.comp != 0;
  // Two-valued traits arrive as 1 and 2, and subtracting 1 makes them the 0 and 1 that a binomial
  // likelihood needs.
  const double b = dich ? 1.0 : 0.0;
  // General bounds come first and are replaced below for particular slots, so the order of these
  // blocks matters.
  for (std::int32_t k = 1; k <= K + 6; ++k) {
    mm::blpar[ix(k)] = 1e-5;
    mm::bupar[ix(k)] = (m.lik == fl::binomial && (m.link == fl::identity || m.link == fl::mft)) ? 0.99999 : 1e99;
    mm::epar[ix(k)] = 0.0;
    mm::sdpar[ix(k)] = 0.0;
  }
  for (std::int32_t k = 25; k <= 24 + m.ncov; ++k) {
    mm::blpar[ix(k)] = -1e99;
    mm::bupar[ix(k)] = 1e99;
  }
  for (std::int32_t k = mm::a2; k <= mm::e2; ++k) mm::bupar[ix(k)] = 0.99999;
  mm::blpar[ix(mm::mu)] = -1e99;
  // A threshold lies on the liability scale: a rare trait's is above 1.
  if (m.link == fl::mft) mm::bupar[ix(mm::mu)] = mm::unbounded;
  mm::blpar[ix(mm::d)] = -1.5;
  mm::bupar[ix(mm::d)] = 1.5;
  if (m.lik == fl::binomial) {
    if (m.link == fl::identity) mm::blpar[ix(mm::mu)] = 1e-5;
    // The variance p(1 - p) of a 0/1 trait is largest at p = 0.5, where it is 0.25.
    mm::bupar[ix(mm::VT)] = 0.25;
  }
  if (!given(P(mm::pA))) P(mm::pA) = 0.5;
  mm::blpar[ix(mm::pA)] = 1e-6;
  mm::bupar[ix(mm::pA)] = 0.5;
  const double shape = given(sp.shape) ? sp.shape : 1.0;
  if (m.lik == fl::weibull) {
    // The shape is sampled as its logarithm, which keeps it positive for any value of the slot;
    // the default shape 1 starts the slot at 0.
    P(K) = std::log(shape);
    mm::parscal[ix(K)] = 0.05;
    // A falling hazard (shape below 1) is as fittable as a rising one.
    mm::blpar[ix(K)] = -10.0;
    mm::bupar[ix(K)] = 10.0;
  }
  fl::genfreq(P(mm::pA), r.qtl);
  fl::genfreq(0.5, r.drop);
  // The counters and the flag live in shared state, so they are cleared for each run: a flag left
  // over from an earlier run would end this one at its first test.
  mm::gprop = 0;
  mm::grate = 0;
  mm::bad_density = false;

  // Eligible families.
  std::vector<std::int32_t> list(1, 0);
  // Completeness of a member is judged on covariates, trait, offset and censoring indicator
  // together.
  list.insert(list.end(), sp.covariates.begin(), sp.covariates.end());
  list.push_back(sp.trait);
  if (sp.offset != missing) list.push_back(sp.offset);
  if (sp.censor != missing) list.push_back(sp.censor);
  const std::int32_t nlist = static_cast<std::int32_t>(list.size()) - 1;
  std::vector<std::int32_t> famlist;
  std::int32_t maxsize = 0, nsib = 0, ntwin = 0;
  for (std::int32_t p = 1; p <= work.nped; ++p) {
    if (work.actset[ix(p)] <= 0) continue;
    std::int32_t ncomp = 0, lastfa = missing, lastmo = missing, lasttw = missing;
    const bool nonfounders = work.num[ix(p)] - work.num[ix(p - 1)] > work.nfound[ix(p)];
    // num holds running totals, so family p owns the records num[p-1] + 1 to num[p].
    for (std::int32_t i = work.num[ix(p - 1)] + 1; i <= work.num[ix(p)]; ++i) {
      if (!covariate_data::complete(true, i, nlist, list, locus_data::locpos, loctyp, work)) continue;
      ++ncomp;
      if (!nonfounders) continue;
      if (work.fa[ix(i)] != missing && work.fa[ix(i)] != lastfa && work.mo[ix(i)] != lastmo) {
        ++nsib;
        lastfa = work.fa[ix(i)];
        lastmo = work.mo[ix(i)];
      }
      const std::int32_t tw = work.imztwin[ix(i)];
      if (tw != missing && tw != i && tw != lasttw) {
        ++ntwin;
        lasttw = tw;
      }
    }
    // One complete member is enough to bring in the family, and its incomplete members come along
    // because they connect the others.
    if (ncomp > 0) {
      famlist.push_back(p);
      maxsize = std::max(maxsize, work.num[ix(p)] - work.num[ix(p - 1)]);
    }
  }
  if (m.lik == fl::poisson || m.lik == fl::weibull) {
    for (const std::int32_t p : famlist)
      for (std::int32_t i = work.num[ix(p - 1)] + 1; i <= work.num[ix(p)]; ++i) {
        const double y = value_of(work, i, sp.trait);
        if (y != missing && y < 0.0) {
          outstream::line("ERROR: Model type is \"" + trimmed(glm_types::densid[ix(m.lik)]) +
                          "\" but trait value for " + trimmed(work.pedigree[ix(p)]) + "--" +
                          trimmed(work.id[ix(i)]) + " = " + formatter::free_real(y));
          return status::fpm_negative_trait;
        }
      }
  }
  if (famlist.empty()) {
    outstream::line();
    outstream::line("No eligible families!");
    return status::fpm_no_families;
  }
  // Every family holds its members' genotypes at every QTL in every chain;
  // a count of QTLs beyond the machine's memory is refused before any of it
  // is allocated.
  double qtl_bytes = 0.0;
  // Added up in floating point, where the product cannot wrap round as an integer would. The ones
  // allow for unused index 0: 10 members, 2 chains and 9 QTLs count as 11 x 3 x 10 x 3 numbers of
  // 4 bytes, 3960 bytes.
  for (const std::int32_t p : famlist)
    qtl_bytes += (work.num[ix(p)] - work.num[ix(p - 1)] + 1.0) * (m.nchains + 1.0) * (m.nqtl + 1.0) * 3.0 *
                 static_cast<double>(sizeof(std::int32_t));
  if (!units::fits_in_memory(qtl_bytes)) {
    outstream::line("ERROR: The genotypes of " + std::to_string(m.nqtl) + " QTLs need " +
                    trimmed(gw(qtl_bytes / 1e6, 12, 4)) + " MB, more than this machine holds.");
    // The proposal workspace does not exist yet, so only the batches are released and end_run is
    // not used.
    mm::batch.clear();
    return status::too_large;
  }
  // Sized for the largest family, so that one workspace serves them all.
  mm::setup_props(maxsize);
  // From here on each return goes through end_run, so that the workspace and the batches are
  // released on failure as well as on success.
  const auto end_run = [](int code) {
    mm::clean_props();
    mm::batch.clear();
    return code;
  };
  const auto abandoned = [&] {
    outstream::line("ERROR: A likelihood term of the model is not a number; the run is abandoned.");
    return end_run(status::fpm_bad_density);
  };
  r.fams.assign(famlist.size() + 1, mm::Mixed_data{});
  Running ys;
  std::int32_t ncens = 0;
  std::vector<double> kin;
  genedrop::genotype_set& g = mm::set;
  for (std::size_t f = 1; f <= famlist.size(); ++f) {
    mm::Mixed_data& fam = r.fams[f];
    mm::setup_mix(famlist[f - 1], work, m.nchains, m.nqtl, m.ncov + 2, fam);
    for (std::int32_t i = 1; i <= fam.nmemb; ++i) {
      const std::int32_t d = fam.indiv[ix(i)];
      const double y = value_of(work, d, sp.trait);
      if (y != missing) {
        // isaff also answers on the 1 and 2 scale here, so b is subtracted in both cases: an
        // affected member becomes 1 and an unaffected one 0. A missing trait skips this and does
        // not enter the mean.
        const double v = sp.comp != 0 ? comp_ops::isaff(y, sp.threshold, sp.comp) - b : y - b;
        ys.add(v);
        fam.trait[ix(i)] = v;
      }
      if (sp.offset != missing) {
        const double o = value_of(work, d, sp.offset);
        fam.cov(i, m.ncov + 1) = o != missing ? o : 0.0;
      }
      if (m.ncov > 0) {
        covariate_data::fixeff(d, 1, false, sp.marker, st.coding, alleles, cv.n, cv.list, locus_data::nloci, loctyp,
                               locus_data::locpos, cv.vars, work, cv.row, 0);
        for (std::int32_t j = 1; j <= m.ncov; ++j) fam.cov(i, j) = cv.row[1][ix(j)];
      }
      // The event indicator: 1 for an observed value, unless a censoring indicator replaces it
      // below with its code less 1, so that code 1 becomes 0 for a censored time and code 2
      // becomes 1.
      fam.cov(i, m.ncov + 2) = y != missing ? 1.0 : missing;
      if (sp.censor != missing) {
        const double c = value_of(work, d, sp.censor);
        if (c != missing) {
          fam.cov(i, m.ncov + 2) = c - 1.0;
          if (c == 1.0) ++ncens;
        }
      }
    }
    // Needs the parent positions that setup_mix has filled in.
    segerr(fam.ped, work, fam, kin);
    for (std::int32_t c = 1; c <= m.nchains; ++c)
      for (std::int32_t q = 1; q <= m.nqtl; ++q) {
        // Each chain and QTL gets its own simulated drop of alleles through the family, so the
        // chains start from different genotypes that agree with the pedigree. g is shared scratch
        // space and has to be copied out before the next drop.
        simped(fam.ped, work, r.qtl, g);
        fs::set2hap(c, q, fam, 1);
      }
    // Dropping many QTLs through many families takes long.
    if (interrupt::irupt != 0) {
      outstream::line();
      outstream::line("NOTE:  Due to user interruption, the run ended before its first iteration.");
      return end_run(status::interrupted);
    }
  }
  const std::int32_t nobs = static_cast<std::int32_t>(ys.n);
  r.nobs = nobs;
  // The divisor is the number of observations, so for a 0/1 trait S2 is exactly M(1 - M): 0.16 for
  // M = 0.2.
  const double M = ys.mean, S2 = nobs > 0 ? ys.ss / nobs : 0.0;
  r.vscale = S2;
  // Chooses what the predicted values of members stand for: the QTL allele count, or the last of
  // VG, VC and VS in play, since each one found replaces the choice before it. 0 means that there
  // is nothing to predict.
  std::int32_t nre = 0, target = m.nqtl > 0 ? m.nqtl : 0;
  for (std::int32_t v = 0; v < 3; ++v)
    if (in_play(S(mm::VG + v)) || in_play(S(mm::h2 + v))) {
      ++nre;
      target = mm::VG + v;
    }
  // gflag adds one more kind of proposal, for genotypes and random effects, if the model has any
  // of these.
  r.nsweeps = m.nqtl + nre;
  const std::int32_t gflag = r.nsweeps > 0 ? 1 : 0;
  const std::int32_t N = 10 * std::max(0, st.iter);
  // The added 1 keeps both intervals above 0 and the counts within their arrays. With N = 1000 and
  // 50 batches B is 21: 47 batches fill up, and the last 13 iterations enter the overall means but
  // no batch.
  const std::int32_t B = std::max(1, N / batches + 1), T = std::max(1, N / nsa + 1);

  // The model.
  outstream::line();
  outstream::line("Number of families         = " + iw(static_cast<std::int64_t>(famlist.size()), 7));
  outstream::line("Number of sibships         = " + iw(nsib, 7));
  outstream::line("Number of MZ twinships     = " + iw(ntwin, 7));
  outstream::line("Number of observations     = " + iw(nobs, 7));
  outstream::line("Burn-in MCMC iterations    = " + iw(10 * std::max(0, st.burnin), 7));
  outstream::line("Evaluated MCMC iterations  = " + iw(N, 7));
  outstream::line("Number of MCMC chains      = " + iw(m.nchains, 7));
  outstream::line(std::string("Metropolis sampler         = ") +
                  (r.sampler == fs::metropolis ? "Ordinary" : "Sliced"));
  outstream::line("Model type                 = " + std::string(glm_types::densid[ix(m.lik)]));
  outstream::line("Link type                  = " + std::string(glm_types::linkid[ix(m.link)]));
  if (sp.censor != missing) outstream::line("Censoring indicator        = " + text::pad(loc[ix(sp.censor)], 20));
  fixed_effects_line(tname, sp);
  if (sp.offset != missing) outstream::line("Offset (for intercept)     = " + text::pad(loc[ix(sp.offset)], 20));
  std::string re = "Random Effects             =";
  for (std::int32_t k = mm::VA; k <= mm::VE; ++k)
    if (S(k) != mm::absent) re += " " + mm::parnam[ix(k)];
  outstream::line(re);
  outstream::line();
  outstream::line("Global trait mean          = " + fw(M, 12, 6));
  outstream::line("Global trait variance      = " + fw(S2, 12, 6));
  if (sp.censor != missing)
    outstream::line("Proportion censored obs.   = " + fw(ncens / static_cast<double>(std::max(1, nobs)), 10, 4));
  // One observation, or one value shared by all (or, for a count or a
  // time, none above 0), leaves no mean on the link's scale and no
  // variance to split.
  const bool positive = m.lik == fl::poisson || m.lik == fl::weibull;
  // Stands before the start values because those take logarithms and divide by 1 - M.
  if (nobs < 2 || (positive ? !(M > 0.0) : !(S2 > 0.0))) {
    outstream::line();
    outstream::line("NOTE:  " + std::string(nobs < 2 ? "Fewer than two observations" : "The trait does not vary") +
                    ": there is nothing to estimate.");
    return end_run(status::fpm_no_variation);
  }

  // Start values and proposal scales.
  const double tau = st.tuning;
  mm::parscal[ix(mm::pA)] = 0.25;
  // Has to be read before the next line fills the slot in.
  const bool mu_given = given(P(mm::mu));
  if (!mu_given) P(mm::mu) = plain_mu(m, M);
  const double sn = std::sqrt(static_cast<double>(std::max(1, nobs)));
  // With covariates the preliminary fit gave the intercept's standard error.
  if (m.ncov == 0 || !start.made) {
    // The step is about the standard error of the intercept. A count with mean 1 shows why a
    // fallback is needed: its log is 0, and so would be the width.
    mm::parscal[ix(mm::mu)] = m.lik == fl::gaussian ? std::sqrt(S2) / sn
                              : m.lik == fl::binomial ? 0.05
                                                      : std::sqrt(std::fabs(P(mm::mu))) / sn;
    // A zero width would leave the intercept where it starts.
    if (!(mm::parscal[ix(mm::mu)] > 0.0)) mm::parscal[ix(mm::mu)] = 0.05;
  }
  if (!given(P(mm::VT))) P(mm::VT) = m.lik == fl::weibull ? 1.0 : S2;
  mm::parscal[ix(mm::VT)] = m.lik == fl::gaussian ? S2 * tau : tau;
  if (!given(P(mm::a))) P(mm::a) = S(mm::a) == mm::estimated ? 0.1 * std::sqrt(S2) : 0.0;
  mm::parscal[ix(mm::a)] = std::sqrt(S2) * tau;
  if (!given(P(mm::d))) P(mm::d) = 0.0;
  mm::parscal[ix(mm::d)] = tau;
  for (std::int32_t k = mm::VA; k <= mm::VE; ++k) {
    if (!given(P(k))) P(k) = S(k) == mm::estimated ? 0.5 : 0.0;
    mm::parscal[ix(k)] = std::sqrt(mm::parscal[ix(mm::VT)]);
  }
  // Each standard deviation takes the root of the scale four slots back, so the two groups of
  // slots must keep that distance.
  for (std::int32_t k = mm::sdG; k <= mm::sdE; ++k) mm::parscal[ix(k)] = std::sqrt(mm::parscal[ix(k - 4)]);
  for (std::int32_t k = mm::a2; k <= mm::s2; ++k) {
    if (!given(P(k))) P(k) = S(k) == mm::estimated ? 0.1 : 0.0;
    mm::parscal[ix(k)] = std::sqrt(tau / 6.0);
  }
  // Comes after all start values are in place and before initvc, which reads the standard
  // deviations sdG and sdS.
  fl::qtlmod(m, r.qtl);
  if (in_play(S(mm::h2)) || in_play(S(mm::VG)) || in_play(S(mm::s2)) || in_play(S(mm::VS))) initvc(m, r.fams);
  // Room for two numbers per family and chain.
  r.saved.assign(2 * (r.fams.size() - 1) * ix(m.nchains), 0.0);

  double L = 0.0;
  std::int32_t flag = fl::valid;
  const bool startable = possible_start(m, r, mu_given ? P(mm::mu) : plain_mu(m, M));
  // Tested first, because a likelihood that is not a number also makes the start look impossible,
  // and the message should give the actual cause.
  if (mm::bad_density) return abandoned();
  if (!startable) {
    outstream::line();
    outstream::line("ERROR: The start values give some member an impossible mean; nothing was estimated.");
    return end_run(status::fpm_impossible_start);
  }
  if (st.plevel >= 1) {
    outstream::line();
    outstream::line(" Parameter      Start Value  Proposal SD      Bounds");
    outstream::line("--------------  -----------  -----------  --------------------");
    for (std::int32_t t = 1; t <= mm::nterms; ++t) {
      const std::int32_t k = mm::terms[ix(t)];
      outstream::line(text::pad(mm::parnam[ix(k)], 14) + " " + fw(P(k), 12, 6) + " " + fw(mm::parscal[ix(k)], 12, 6) + " " +
                      ew(mm::blpar[ix(k)], 10, 4) + " " + ew(mm::bupar[ix(k)], 10, 4));
    }
    for (std::int32_t k = 1; k <= K; ++k)
      if (S(k) == mm::fixed) outstream::line(text::pad(mm::parnam[ix(k)], 14) + " " + fw(P(k), 12, 6) + "        Fixed");
    outstream::line();
    outstream::line(" Covariate      Mean Value");
    outstream::line("--------------  ----------");
    for (std::int32_t j = 1; j <= m.ncov; ++j)
      outstream::line(text::pad(mm::parnam[ix(24 + j)], 14) + " " + fw(cv.mean_at(j), 12, 6));
  }
  // Computed again because possible_start keeps its likelihood to itself; the chain needs L for
  // the start finally chosen.
  fl::pedlik(m, r.qtl, r.fams, L, flag);
  if (st.plevel >= 1) {
    outstream::line();
    outstream::line("LogLik at starting values  = " + gw(L, 13, 6));
    outstream::line();
    std::string h = "MCMCPAR       it           lik  prop";
    for (std::int32_t t = 1; t <= mm::nterms; ++t) {
      h += " " + mm::parnam[ix(mm::terms[ix(t)])].substr(0, 3);
      // Breaks after every 20 names, at the same places as the value lines printed during the run.
      if (t % 20 == 0 && t < mm::nterms) {
        outstream::line(h);
        h.clear();
      }
    }
    outstream::line(h);
    outstream::line("MCMCEMP       it           lik  pA VA VC VS VE  VarRat");
  }

  // Burn-in.
  const std::int32_t nkinds = mm::nterms + gflag;
  std::array<double, 7> means{}, emp{};
  // The count is not cleared here: a ctrl-C during the set-up ends the run.
  const std::int64_t t0 = timelib::clock_ms();
  // The first step is the kind after the last parameter; later kinds are drawn at random.
  std::int32_t k = mm::nterms + 1, done = 0;
  for (std::int32_t i = 1; i <= 10 * st.burnin && interrupt::irupt == 0 && !mm::bad_density; ++i) {
    double nl = 0.0;
    fs::oneprop(i, k, r, means, emp, L, nl);
    L = nl;
    // Kinds 1..nkinds are equally likely: with 5 kinds a random number of 0.5 gives 3. The minimum
    // guards against a result of nkinds + 1 if the random number is 1.
    k = std::min(static_cast<std::int32_t>(rngs::random() * nkinds) + 1, nkinds);
    done = i;
  }
  if (st.plevel >= 0) {
    outstream::line();
    outstream::line("Completed " + std::to_string(done) + " burn-in iterations (" +
                    trimmed(fw(static_cast<double>(timelib::clock_ms() - t0) / 1000.0, 12, 2)) + " s)");
    outstream::line();
  }
  // A chain stopped in its burn-in has nothing to summarise.
  if (interrupt::irupt != 0 && !mm::bad_density) {
    outstream::line("NOTE:  Due to user interruption, the run ended in its burn-in: nothing was estimated.");
    return end_run(status::interrupted);
  }

  // Evaluated iterations.
  const double x0 = std::trunc(L) / m.nchains;
  // Likelihoods are averaged as differences from x0, a number near the first one, because small
  // differences lose fewer digits than large sums.
  Running xr;
  std::int32_t s = 0, nb = 0, ran = 0;
  for (std::int32_t i = 1; i <= N && !mm::bad_density; ++i) {
    k = std::min(static_cast<std::int32_t>(rngs::random() * nkinds) + 1, nkinds);
    double nl = 0.0;
    fs::oneprop(i, k, r, means, emp, L, nl);
    L = nl;
    ran = i;
    const double di = i;
    for (std::int32_t j = 1; j <= K + 6; ++j) {
      // Slots up to K are read from the current parameters whether or not this step changed them;
      // the six after K come from the realized values in emp.
      double v = j > K ? emp[ix(j - K)] : P(j);
      // The genotype effects are stored relative to the intercept and reported as genotype means.
      if (j >= mm::AA && j <= mm::BB) v += P(mm::mu);
      mm::batch_el(j, nb + 1) += v;
      const double dd = v - mm::epar[ix(j)];
      mm::epar[ix(j)] += dd / di;
      // epar is a running mean and sdpar a running sum of squares, not yet a standard deviation.
      // For the values 2 and 4 the mean goes from 2 to 3 and the sum becomes 2 x 2 x 1/2 = 2.
      mm::sdpar[ix(j)] += dd * dd * (di - 1.0) / di;
    }
    const double x = L / m.nchains;
    xr.add(x - x0);
    if (i % T == 0 && s + 1 < static_cast<std::int32_t>(trace.size())) trace[ix(++s)] = x;
    if (i % B == 0 && nb < batches) {
      // The sums must become averages before nb moves on, because nb then counts this batch as
      // finished.
      for (std::int32_t j = 1; j <= K + 6; ++j) mm::batch_el(j, nb + 1) /= B;
      ++nb;
      // Predictions take one state per batch, and nb supplies the count that updateblups needs.
      if (target != 0) updateblups(target, nb, m, r.fams);
      if (sp.prisav == 1 || st.plevel > 3)
        for (std::size_t f = 1; f < r.fams.size(); ++f)
          for (std::int32_t c = 1; c <= m.nchains; ++c) wrfpm(i, m, c, r.fams[f], work);
    }
    if (st.plevel >= 1) {
      std::string l = "MCMCPAR " + iw(i, 7) + " " + ew(L, 14, 8) + " " + iw(k, 2);
      for (std::int32_t t = 1; t <= mm::nterms; ++t) {
        l += " " + gw(P(mm::terms[ix(t)]), 12, 4);
        if (t % 20 == 0 && t < mm::nterms) {
          outstream::line(l);
          l.clear();
        }
      }
      outstream::line(l);
      std::string e = "MCMCEMP " + iw(i, 7) + " " + ew(L, 14, 8) + " " + fw(emp[1], 5, 3);
      for (std::int32_t j = 2; j <= 6; ++j) e += " " + gw(emp[ix(j)], 12, 4);
      outstream::line(e);
    }
    // An interruption during the last iteration changes nothing, so it is not reported as a
    // shortened run.
    if (i < N && interrupt::irupt != 0) {
      outstream::line();
      outstream::line("NOTE:  Due to user interruption, only " + iw(i, 6) + " iterations actually carried out.");
      outstream::line();
      break;
    }
  }
  if (mm::bad_density) return abandoned();
  // Iterations actually done less one, which stays right after an interruption; the limit of 1
  // avoids dividing by 0.
  const double dv = std::max(1, ran - 1);
  dobatch(nb, K + 6);
  const double meanlik = x0 + xr.mean;
  // A chain that never left impossible states has no posterior to report.
  if (ran > 0 && !(meanlik > 0.5 * mm::impossible)) {
    outstream::line();
    outstream::line("ERROR: The chain stayed in impossible states; nothing was estimated.");
    return end_run(status::fpm_impossible_start);
  }
  const double cvlik = meanlik != 0.0 ? 100.0 * std::sqrt(xr.ss / dv) / std::fabs(meanlik) : 0.0;

  // Results.
  const double sign = m.lik == fl::weibull ? -1.0 : 1.0;
  const auto E = [&](std::int32_t j) { return mm::epar[ix(j)]; };
  outstream::line();
  outstream::line("Number of simulated QTLs   = " + iw(m.nqtl, 5));
  if (m.nqtl > 0) outstream::line("QTL increasing allele freq = " + fw(E(mm::pA), 12, 6));
  outstream::line();
  // sign is -1 for the Weibull model, so the intercept is shown on the reversed scale that wrfpm
  // also uses.
  outstream::line("Intercept                  = " + fw(sign * E(mm::mu), 12, 6));
  const auto var_line = [&](const char* label, std::int32_t v, std::int32_t p) {
    outstream::line(std::string(label) + fw(E(v), 12, 6) + " (" + fw(100.0 * E(p), 5, 1) + "%)");
  };
  if (m.nqtl > 0) {
    var_line("Additive QTL variance      = ", mm::VA, mm::a2);
    if (S(mm::VD) != mm::absent) var_line("Dominance QTL variance     = ", mm::VD, mm::d2);
  }
  if (S(mm::VG) != mm::absent) var_line("Additive polygenic var     = ", mm::VG, mm::h2);
  if (S(mm::VC) != mm::absent) var_line("Family environmental var   = ", mm::VC, mm::c2);
  if (S(mm::VS) != mm::absent) var_line("Maternal effect variance   = ", mm::VS, mm::s2);
  if (S(mm::VE) != mm::absent) var_line("Environmental variance     = ", mm::VE, mm::e2);
  if (m.lik == fl::weibull) {
    // The exponential of the mean log shape, which is a geometric mean and not the mean of the
    // shape itself.
    outstream::line("Weibull shape parameter    = " + fw(std::exp(E(K)), 9, 3));
    const double pc = sp.censor != missing ? ncens / static_cast<double>(std::max(1, nobs)) : 0.0;
    // Without uncensored observations the term 1/(1 - pc) is undefined. With a fifth censored it
    // is 1.25, and VG = 0.5 with no other variance gives 0.5/1.75, about 0.286.
    if (S(mm::VG) != mm::absent && pc < 1.0)
      outstream::line("Yazdi et al heritability   = " +
                      fw(E(mm::VG) / (1.0 / (1.0 - pc) + E(mm::VG) + E(mm::VC) + E(mm::VS)), 9, 3));
  }
  // Must come before unidens, which sorts the trace and so destroys the order in time that the
  // plot shows.
  traceplot("kv-mcmc.eps", s, T, trace);
  const double lmode = unidens(s, trace, st.plevel - 2);
  outstream::line("Modal model loglikelihood  = " + gw(lmode, 13, 6));
  outstream::line("Mean model loglikelihood   = " + gw(meanlik, 13, 6));
  outstream::line("C.V. Loglikelihood         = " + fw(cvlik, 8, 2) + "%");
  outstream::line();
  outstream::line("Summarized run as " + iw(nb, 5) + " batches of size " + iw(B, 10) + " :");
  outstream::line();
  outstream::line("Parameter             Mean        Mode          SD        Z-value     MC-SE   S");
  outstream::line("----------------  ----------   ----------   ----------   ----------  -------- -");
  std::vector<double> bm(ix(std::max(nb, 1) + 1), 0.0);
  for (std::int32_t j = 1; j <= K + 6; ++j) {
    if (S(j) == mm::absent) continue;
    const bool fixed = S(j) == mm::fixed;
    // The chains share one set of parameters and L pools them all, which narrows the spread of the
    // parameters; the variance is multiplied by the number of chains to undo this. With 4 chains
    // the standard deviation doubles.
    const double sd = std::sqrt(m.nchains * mm::sdpar[ix(j)] / dv);
    const double sg = (j == mm::mu || (j >= 25 && j <= 24 + m.ncov)) ? sign : 1.0;
    // Used as it stands for fixed or constant slots. If no batch was completed, the overall mean
    // takes its place.
    double mode = nb > 0 ? mm::batch_el(j, 1) : E(j);
    if (!fixed && sd > 0.0 && nb > 0) {
      // Filled afresh for each slot because unidens leaves bm sorted.
      for (std::int32_t b2 = 1; b2 <= nb; ++b2) bm[ix(b2)] = mm::batch_el(j, b2);
      mode = unidens(nb, bm, st.plevel - 2);
    }
    const double z0 = mm::parnam[ix(j)].find('/') != std::string::npos ? 1.0
                      : (j >= mm::AA && j <= mm::BB)                   ? P(mm::mu)
                                                                        : 0.0;
    const double z = !fixed && sd > 0.0 ? std::fabs(E(j) - z0) / sd : 0.0;
    // The mean alone decides the format of the whole row.
    const bool big = E(j) >= 1000000.0;
    const std::string fl = fixed ? "f" : S(j) == mm::derived ? "d" : " ";
    outstream::line(text::pad(mm::parnam[ix(j)], 14) + " " + row_value(sg * E(j), big, 12) + " " +
                    row_value(sg * mode, big, 12) + " " + row_value(sd, big, 12) + " " + row_value(z, big, 12) +
                    " " + row_value(mm::batchse[ix(j)], big, 10) + " " + fl);
  }
  drift_note(nb, K);
  outstream::line();
  outstream::line("Proposal               N   Accepted");
  outstream::line("------------ ------------- --------");
  // Accepted over attempted, with the divisor held at 1 or more so that a model without such
  // proposals prints 0.
  outstream::line("Genotype    " + iw(mm::gprop, 14) + "    " +
                  fw(mm::grate / static_cast<double>(std::max(1, mm::gprop)), 5, 3) + " (" +
                  (r.sampler == fs::slice_all ? "S" : "M") + ")");
  const std::string letter = r.sampler == fs::metropolis ? mm::algid[2] : mm::algid[1];
  for (std::int32_t j = 1; j <= K; ++j) {
    if (S(j) != mm::estimated) continue;
    outstream::line(text::pad(mm::parnam[ix(j)], 14) + iw(mm::proptyp[ix(j)], 12) + "    " +
                    fw(mm::proprate[ix(j)] / static_cast<double>(std::max(1, mm::proptyp[ix(j)])), 5, 3) + " (" +
                    letter + ")");
  }
  if (r.sampler == fs::slice || r.sampler == fs::metropolis) {
    outstream::line();
    outstream::line("NOTE:  For ordinary Metropolis sampling (M), the proposal ");
    outstream::line("       acceptance rate is optimally 0.2-0.6.  The slice ");
    outstream::line("       sampler (S) is more robust, but slower.");
  }
  // Small data sets with something to predict get the table unasked; prisav of 1 asks for it at
  // any size.
  if ((nobs < 21 && target != 0) || sp.prisav == 1) {
    outstream::line();
    outstream::line("Pedigree    Individual   Observed     BLUP");
    for (std::size_t f = 1; f < r.fams.size(); ++f) {
      const mm::Mixed_data& fam = r.fams[f];
      for (std::int32_t i = 1; i <= fam.nmemb; ++i) {
        const std::int32_t d = fam.indiv[ix(i)];
        // Read again from the pedigree data, because the family's copy of the trait was recoded to
        // 0 and 1.
        const double y = value_of(work, d, sp.trait);
        std::string l = text::pad(work.pedigree[ix(fam.ped)], 12) + text::pad(work.id[ix(d)], 12);
        if (y == missing) l += "    x    ";
        else if (loctyp[ix(sp.trait)] == locus_types::affection)
          l += y == 1.0 ? "    n    " : y == 2.0 ? "    y    " : "    x    ";
        else l += fw(y, 9, 4);
        l += fw(fam.blup[ix(i)], 9, 4);
        outstream::line(l);
      }
    }
  }
  // A negative prisav names the locus that receives the results: -7 stores into locus 7, replacing
  // what it held. A quantitative locus takes the predictions, and other types take genotypes when
  // the model has a QTL.
  if (sp.prisav < 0) {
    const std::int32_t tgt = -sp.prisav;
    if (loctyp[ix(tgt)] == locus_types::quantitative) {
      outstream::line("Saving BLUPs to \"" + trimmed(loc[ix(tgt)]) + "\".");
      for (std::size_t f = 1; f < r.fams.size(); ++f)
        for (std::int32_t i = 1; i <= r.fams[f].nmemb; ++i)
          ped_class::plocus_el(work, r.fams[f].indiv[ix(i)], locus_data::locpos[ix(tgt)]) = r.fams[f].blup[ix(i)];
    } else if (m.nqtl > 0) {
      // Stores a single state, the one in which the run ended, of the first QTL in the first
      // chain; it is not an average over iterations.
      outstream::line("Saving QTL genotypes to \"" + trimmed(loc[ix(tgt)]) + "\".");
      for (std::size_t f = 1; f < r.fams.size(); ++f)
        for (std::int32_t i = 1; i <= r.fams[f].nmemb; ++i)
          ped_class::put_geno(r.fams[f].indiv[ix(i)], locus_data::locpos[ix(tgt)], locus_data::locpos[ix(tgt)] + 1,
                              work, r.fams[f].qtlall(i, 1, 1, 1), r.fams[f].qtlall(i, 1, 1, 2));
    }
  }
  mlik = -2.0 * meanlik;
  mpar = mm::nterms;
  return end_run(status::ok);
}

}  // namespace fpm_run
