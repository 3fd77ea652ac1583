/*
 * Compares two variance-component models on full sibships at one marker, and picks windows of
 * neighbouring markers. sibqtl lists the sibships with usable members, loads their trait values
 * and two relationship matrices into the ibd_class globals, then minimises mvnlik twice. mvnlik is
 * passed only the parameters, so those globals must be filled before a fit and released after the
 * last one. nearloc is independent of this: it reads a map and moves the caller's core index on.
 */
#include "quantgen/sibqtl.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "linkage/sibibd.hpp"
#include "numerics/as319.hpp"
#include "numerics/markerscan.hpp"
#include "numerics/statfuns.hpp"
#include "numerics/teststats.hpp"
#include "numerics/varmet_optimizer.hpp"
#include "quantgen/ibd_class.hpp"
#include "quantgen/likelihoods.hpp"

namespace sibqtl {

namespace {

using basics::ix;
using formatter::fw;
using formatter::iw;

constexpr double lod_per_chisq = 0.217142;
constexpr std::int32_t budget = 5000;

const markerscan::Columns columns{.nparam = "HSibs ", .statistic = "lod score ", .iters = 6, .typed = "FSibs "};

void counts(std::int32_t sibships, std::int32_t nobs) {
  outstream::line();
  outstream::line("Number of sibships         = " + iw(sibships, 5));
  outstream::line("Number of observations     = " + iw(nobs, 5));
}

// Minimises mvnlik over npar parameters from x; returns the minimum and
// adds the evaluations used to evals.
double minimise(std::int32_t npar, std::vector<double>& x, double tol, std::int32_t& evals) {
  std::int32_t maxfn = budget;
  int ifault = 0;
  double fmin = 0.0;
  as319::ifn = 0;
  varmet_optimizer::varmet(likelihoods::mvnlik, npar, x, fmin, 1e-12, tol, maxfn, ifault, 0);
  if (ifault != 0) varmet_optimizer::vmerr(ifault, maxfn);
  evals = std::max(evals, as319::ifn);
  // Evaluated again at the final x, so the value returned belongs to the parameters the caller
  // gets back, even after a reported fault.
  return likelihoods::mvnlik(npar, x);
}

bool active_marker(std::int32_t code) { return markerscan::in_class(code, markerscan::Marker_class::autosomal); }

}  // namespace

void sibqtl(const Sib_options& o, const alleles_class::Allele_data& alleles, ped_class::Ped_data& work, Sib_room& room,
            double& pval) {
  if (o.plevel >= 1) {
    const std::string dashes(53, '-');
    outstream::line();
    outstream::line(dashes);
    outstream::line("VC linkage analysis for " + text::quoted(o.trait) + " v " + text::quoted(o.marker));
    outstream::line(dashes);
  }
  ibd_class::vc_nfix = 1;
  pval = 1.0;
  ibd_class::nfam = 0;
  ibd_class::vc_invalg = o.invalg;
  allele_frequencies::named_column(o.markercol, work, alleles, room.column);
  if (room.g.size() < ix(work.nobs + 1)) room.g.resize(ix(work.nobs + 1));
  // Members that had no flag yet are marked 1, untyped, so usable rejects them.
  if (work.untyped.size() < ix(work.nobs + 1)) work.untyped.resize(ix(work.nobs + 1), 1);
  room.sibships.clear();
  std::int64_t pairs = 0;
  std::int32_t nobs = 0, largest = 0;
  auto value = [&](std::int32_t i) { return ped_class::plocus_el(work, i, o.traitcol); };
  auto usable = [&](std::int32_t i) { return value(i) != basics::missing_real && work.untyped[ix(i)] == 0; };
  for (std::int32_t k = 1; k <= work.nped; ++k) {
    if (work.actset[ix(k)] < 1) continue;
    // Genotypes stay in room.g for the second pass over the sibships, which is why it is sized for
    // the whole dataset.
    sibibd::load_pedigree(work, k, room.column, alleles, room.g);
    sibibd::each_sibship(work, k, [&](std::int32_t first, std::int32_t last) {
      std::int32_t u = 0;
      for (std::int32_t i = first; i <= last; ++i) u += usable(i) ? 1 : 0;
      // A lone usable sib is kept: it adds no pair but still informs the mean and total variance.
      // Three usable sibs add 3 pairs.
      if (u == 0) return;
      room.sibships.push_back({k, first, last, u});
      pairs += static_cast<std::int64_t>(u) * (u - 1) / 2;
      nobs += u;
      largest = std::max(largest, last - first + 1);
    });
  }
  const auto nsib = static_cast<std::int32_t>(room.sibships.size());
  // Without a pair there is no covariance between sibs to fit, so pval stays 1. This return comes
  // before allocate and needs no release.
  if (pairs == 0) {
    if (o.plevel >= 1) counts(nsib, nobs);
    if (markerscan::summary_level(o.plevel))
      markerscan::line(columns, {.name = o.marker, .typed = 0, .statistic = 0.0, .asy = 1.0, .emp = 1.0,
                                 .tag = "VC ", .nparam_text = "   -  "},
                       6, "   ");
    return;
  }
  ibd_class::allocate(largest, 0);
  ibd_class::families.assign(ix(nsib + 1), {});
  ibd_class::nfam = nsib;
  room.ibd.assign(ix(static_cast<std::int64_t>(largest) * (largest + 1) / 2 + 1), 0.0);
  double mean = 0.0, ss = 0.0;
  std::int32_t seen = 0;
  for (std::int32_t f = 1; f <= nsib; ++f) {
    const Sibship& s = room.sibships[ix(f - 1)];
    ibd_class::Ibd_data& fam = ibd_class::families[ix(f)];
    ibd_class::setup_ibd(s.ped, s.usable, 1, fam);
    std::int32_t j = 0;
    for (std::int32_t i = s.first; i <= s.last; ++i) {
      if (!usable(i)) continue;
      const double y = value(i);
      // j numbers only the usable sibs. mat2 below skips the same ones in the same order, so its
      // rows line up with trait.
      fam.trait[ix(++j)] = y;
      fam.design[ix(j)] = 1.0;
      // Running mean and sum of squares.
      ++seen;
      // The second factor uses the updated mean: values 2 and 4 give mean 3 and ss = 2 * 1 = 2.
      const double d = y - mean;
      mean += d / seen;
      ss += d * (y - mean);
    }
    // Expected sharing is 1/2 between sibs and then 1 on the diagonal, which in packed form sits
    // at 1, 3, 6 and so on.
    for (std::int32_t p = 1; p <= fam.npacked; ++p) fam.mat1[ix(p)] = 0.5;
    for (std::int32_t r = 1; r <= fam.n; ++r) fam.mat1[ix(r * (r + 1) / 2)] = 1.0;
    // An inconsistent sibship is reported there and carries 1/2.
    (void)sibibd::nucibd({0, work.fa[ix(s.first)], work.mo[ix(s.first)], s.first, s.last}, room.g, work.untyped,
                         alleles, room.ibd);
    std::int32_t q = 0;
    // Closes the gaps left by unusable sibs: with sibs 1 and 3 of 3 usable, entries (1,1), (3,1)
    // and (3,3) become 1, 2 and 3.
    for (std::int32_t r = 1; r <= s.last - s.first + 1; ++r) {
      if (!usable(s.first + r - 1)) continue;
      for (std::int32_t c = 1; c <= r; ++c)
        if (usable(s.first + c - 1)) fam.mat2[ix(++q)] = room.ibd[sibibd::pairpos(r, c)];
    }
  }
  const double s2 = ss / nobs;
  std::int32_t evals = 0;
  // Selects the model for mvnlik, so it has to agree with the parameter count passed to minimise:
  // 3 here, 4 for type 2.
  ibd_class::vc_typ = 1;
  // Entry 0 is unused. The mean follows, then the additive and environmental variances, started at
  // 10% and 90% of the sample variance.
  std::vector<double> x{0.0, mean, 0.1 * s2, 0.9 * s2};
  const double l0 = minimise(3, x, o.tol, evals);
  ibd_class::vc_typ = 2;
  // Starts from the first fit with a tenth of its additive variance moved to the QTL: 2.0 becomes
  // 1.8 and 0.2. Variances are read as absolute values because the search sets no bound on their
  // sign.
  std::vector<double> y{0.0, x[1], 0.9 * std::fabs(x[2]), 0.1 * std::fabs(x[2]), std::fabs(x[3])};
  const double l1 = minimise(4, y, o.tol, evals);
  // Used directly as a chi-square, so mvnlik must be on the scale of minus twice the log
  // likelihood. The p-value floors it at 0, as the second search may stop slightly above the
  // first.
  const double chi2 = l0 - l1;
  const double lod = chi2 * lod_per_chisq;
  pval = statfuns::chip(std::max(chi2, 0.0), 1);
  const double va = std::fabs(y[2]), vq = std::fabs(y[3]), ve = std::fabs(y[4]);
  const double pct = 100.0 / (va + vq + ve);
  if (o.plevel >= 1) {
    counts(nsib, nobs);
    outstream::line("Trait mean                 = " + fw(mean, 12, 6));
    auto share = [&](const char* label, double v) {
      outstream::line(std::string(label) + fw(v, 12, 6) + " (" + fw(pct * v, 5, 1) + "%)");
    };
    share("Additive genetic variance  = ", va);
    share("QTL genetic variance       = ", vq);
    share("Environmental variance     = ", ve);
    outstream::line("Linkage chi-square (lod)   = " + fw(chi2, 8, 2) + "     (" + fw(lod, 5, 2) + ")");
    outstream::line("Total function evaluations = " + iw(evals, 5));
  } else if (markerscan::summary_level(o.plevel)) {
    markerscan::line(columns, {.name = o.marker, .typed = pairs, .statistic = lod, .asy = pval, .emp = 1.0,
                               .tag = "VC ", .nparam_text = "   -  "},
                     6, teststats::phist(pval, pval));
  }
  ibd_class::release();
}

void nearloc(std::int32_t& core, double closedist, std::int32_t maxcluster, const Map_view& m, std::int32_t& nmark,
             std::vector<std::int32_t>& marks, std::int32_t plevel) {
  nmark = 0;
  if (marks.size() < ix(maxcluster + 1)) marks.resize(ix(maxcluster + 1), 0);
  if (core < 1) core = 1;
  // core advances here too, as it does for a locus that is no active marker, so a caller looping
  // on it makes progress.
  if (core > m.nloci) {
    ++core;
    return;
  }
  const std::int32_t c0 = core;
  if (active_marker(m.loctyp[ix(c0)])) marks[ix(++nmark)] = c0;
  ++core;
  // Only a marker starts a window, and one without a position stands alone.
  if (nmark == 0 || m.map[ix(c0)] == basics::missing_real) return;
  const std::string_view chrom = text::rtrim(m.group[ix(c0)]);
  for (std::int32_t j = core; j <= m.nloci; ++j) {
    if (!active_marker(m.loctyp[ix(j)])) {
      core = j + 1;
      continue;
    }
    // Distance is measured from the core, not from the previous marker. With closedist 10 and
    // positions 10, 12, 15 and 21 the window is the first three, and core is left on the marker at
    // 21 to start the next one. A marker at the core's own position also ends the window.
    const double pos = m.map[ix(j)];
    if (pos == basics::missing_real || (!chrom.empty() && chrom != text::rtrim(m.group[ix(j)])) ||
        pos <= m.map[ix(c0)] || pos - m.map[ix(c0)] >= closedist || nmark >= maxcluster || interrupt::irupt != 0)
      break;
    marks[ix(++nmark)] = j;
    core = j + 1;
  }
  if (plevel >= 2) {
    outstream::line();
    outstream::line("Core locus: " + text::quoted(m.loc[ix(marks[1])]));
    for (std::int32_t t = 1; t <= nmark; ++t)
      outstream::line(iw(t, 3) + " " + text::pad(m.loc[ix(marks[ix(t)])], 20) + " " + fw(m.map[ix(marks[ix(t)])], 8, 3));
  }
}

}  // namespace sibqtl
