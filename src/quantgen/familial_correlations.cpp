/*
 * Analyses one quantitative trait over the active pedigrees and prints the results, with famcor as
 * the driver. fammeans runs first, because it marks members without a value in ped.untyped and
 * lists the observed ones; the pair search in famcovar relies on those flags, and the jackknife
 * draws from that list. Each replicate raises further flags, repeats the search and lowers them
 * again, so the flags are back to the trait's missingness before the next draw. The class
 * correlations, their entry counts and the jackknife errors then go to wlscor for a weighted
 * two-component fit. sibvar closes with a regression on sibships that reads the trait column
 * directly and ignores the flags.
 */
#include "quantgen/familial_correlations.hpp"
#include <algorithm>
#include <cmath>
#include <string>
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/rngs.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "numerics/as164.hpp"
#include "numerics/statfuns.hpp"
#include "quantgen/relpair_search.hpp"

namespace familial_correlations {

using basics::ix;
using basics::missing_real;
using formatter::fw;
using formatter::gw;
using formatter::iw;
using relpair_classes::Class_sums;
namespace rc = relpair_classes;

namespace {

// Pads on the right to at least w characters; taking the larger of the two lengths means a longer
// text is kept whole, never cut.
std::string pad(std::string_view s, std::size_t w) {
  std::string t(s);
  t.resize(std::max(w, t.size()), ' ');
  return t;
}

std::string trimmed(std::string_view s) { return std::string(text::trim(s)); }

// A fit of two coefficients and the response by the AS 164 steps.
struct Fit2 {
  // The response travels as the third column beside the two regressors, so np is 3 and the packed
  // triangle holds 3 * 4 / 2 = 6 entries. The vectors are one longer because element 0 is unused.
  static constexpr std::int32_t np = 3, ncov = 6;
  std::vector<double> cov = std::vector<double>(ix(ncov + 1)), w = std::vector<double>(ix(np + 1)),
                      work = std::vector<double>(ix(np + 1)), beta = std::vector<double>(ix(np + 1), 0.0),
                      vcov = std::vector<double>(ix(ncov + 1), 0.0);
  Fit2() { as164::inicov(np, ncov, cov); }
  // Folds one observation into the triangular factor held in cov, so no data rows are stored. Call
  // it for all observations before finish, which works on cov as it then stands.
  void add(double x1, double x2, double y, double weight, int& fault) {
    w[1] = x1;
    w[2] = x2;
    w[3] = y;
    as164::givenc(cov, ncov, np, w, weight, fault);
  }
  // Coefficients and their covariance scaled by the residual mean square
  // over nobs observations; the fault of the covariance step.
  int finish(std::int32_t nobs) {
    int fault = 0;
    // The order matters: near-collinear columns are dealt with at the 1e-15 tolerance before
    // back-substitution yields beta, and the covariance step comes last.
    as164::alias(cov, ncov, np, 1e-15, work, fault);
    as164::bsub(cov, ncov, np, beta, 2, fault);
    as164::var(cov, ncov, vcov, ncov, np, nobs, 1, fault);
    return fault;
  }
};

// Running mean and sum of squares in one pass, with no stored values. For 2, 4, 9 the mean goes 2,
// 3, 5 and ss goes 0, 2, 26, which equals 9 + 1 + 16 about the final mean. The extremes start at
// sentinels that survive in an empty group, so a printer must test n first.
struct Group {
  std::int32_t n = 0;
  double mean = 0.0, ss = 0.0, max = -1e20, min = 1e20;
  void add(double x) {
    ++n;
    const double d = x - mean;
    mean += d / n;
    ss += d * d * (n - 1) / n;
    max = std::max(max, x);
    min = std::min(min, x);
  }
};

}  // namespace

// The jackknife template in the header calls this and print_draw, which keeps the interrupt flag
// and the output stream out of that header.
bool interrupt_pending() { return interrupt::irupt != 0; }

void print_draw(std::int32_t r) { outstream::line("Jackknife draw " + formatter::iw(r, 0)); }

void print_jackknife_summary(bool ran, std::int32_t d, std::int32_t done, std::string_view why) {
  outstream::line();
  if (ran) {
    outstream::line("Jackknife random subsample = delete-" + iw(d, 0));
    outstream::line("Number of samples          = " + iw(done, 0));
  } else {
    outstream::line(why);
    outstream::line("       Set plevel to 1 or higher to force calculation,");
    outstream::line("       and consider decreasing iterations.");
  }
}

void draw_deletion(const std::vector<std::int32_t>& list, std::int32_t d, ped_class::Ped_data& ped,
                   std::vector<std::int32_t>& drawn) {
  const auto n = static_cast<std::int32_t>(list.size());
  const auto nf = static_cast<float>(n);
  drawn.clear();
  for (std::int32_t j = 0; j < d; ++j) {
    // Maps a uniform draw to a position 1..n: with n = 10 a draw of 0.37 gives 1 + 3 = 4, so
    // list[3] is taken. The cap at n keeps the index inside the list if the float product reaches
    // n.
    const std::int32_t k = std::min(n, 1 + static_cast<std::int32_t>(rngs::random() * nf));
    const std::int32_t i = list[ix(k - 1)];
    // Someone already flagged is passed over, so drawn holds exactly the flags raised here, each
    // once, and can be shorter than d.
    if (ped.untyped[ix(i)] == 0) {
      ped.untyped[ix(i)] = 1;
      drawn.push_back(i);
    }
  }
}

// Correct only because draw_deletion lists members whose flag was 0 before; resetting anyone else
// would bring a member without a value into the pair search.
void undo_deletion(const std::vector<std::int32_t>& drawn, ped_class::Ped_data& ped) {
  for (const std::int32_t i : drawn) ped.untyped[ix(i)] = 0;
}

void fammeans(std::int32_t column, ped_class::Ped_data& ped, std::vector<std::int32_t>& list, int plevel) {
  (void)plevel;
  list.clear();
  Group all, fnd, nonf;
  std::int32_t miss_all = 0, miss_fnd = 0;
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    if (ped.actset[ix(k)] < 1) continue;
    // Members of pedigree k are contiguous, from num[k - 1] + 1 to num[k], with the founders
    // first. With num = 0, 5, 9 and two founders in pedigree 2, its members are 6 to 9 and the
    // founders 6 and 7.
    const std::int32_t first = ped.num[ix(k - 1)] + 1, last = ped.num[ix(k)];
    for (std::int32_t i = first; i <= last; ++i) {
      const double x = ped_class::plocus_el(ped, i, column);
      const bool founder = i < first + ped.nfound[ix(k)];
      // Written for both outcomes, so flags left by an earlier trait or marker are replaced.
      // Members of inactive pedigrees keep what they had.
      ped.untyped[ix(i)] = x == missing_real ? 1 : 0;
      if (x == missing_real) {
        ++miss_all;
        if (founder) ++miss_fnd;
        continue;
      }
      list.push_back(i);
      all.add(x);
      (founder ? fnd : nonf).add(x);
    }
  }
  // list is empty at this point, which makes famcor skip the jackknife.
  if (all.n == 0) {
    outstream::line("NOTE:  no nonmissing observations");
    return;
  }
  const Group* g[3] = {&all, &fnd, &nonf};
  const auto row = [&](std::string_view label, auto value) {
    std::string s = pad(label, 11) + "   ";
    for (const Group* p : g) s += " " + gw(value(*p), 14, 6);
    outstream::line(s);
  };
  // The divisor falls back to 1 below two values, where ss is 0, so the variance prints as 0
  // instead of dividing by 0 or -1.
  const auto var = [](const Group& p) { return p.ss / (p.n < 2 ? 1 : p.n - 1); };
  outstream::line("Descriptive Stats         All       Founders    Nonfounders");
  outstream::line(std::string(59, '-'));
  row("Means", [](const Group& p) { return p.mean; });
  row("Variances", var);
  row("Stand Devs", [&](const Group& p) { return std::sqrt(var(p)); });
  row("Maxima", [](const Group& p) { return p.n > 0 ? p.max : 0.0; });
  row("Minima", [](const Group& p) { return p.n > 0 ? p.min : 0.0; });
  const auto counts = [&](std::string_view label, std::int32_t a, std::int32_t b, std::int32_t c) {
    std::string s = pad(label, 11) + "  ";
    for (const std::int32_t v : {a, b, c}) s += "  " + iw(v, 9) + "    ";
    outstream::line(s);
  };
  counts("No. obs", all.n, fnd.n, nonf.n);
  counts("No. missing", miss_all, miss_fnd, miss_all - miss_fnd);
  outstream::line();
}

void famcovar(std::int32_t column, const ped_class::Ped_data& ped, std::vector<std::int32_t>& run, Class_sums& sums) {
  sums.clear();
  // The callback gets a class and the two members of a pair. No missing value reaches the sums, as
  // fammeans has flagged those members beforehand.
  relpair_search::each_pair(ped, true, run, [&](std::int32_t c, std::int32_t a, std::int32_t b) {
    rc::corr(c, ped_class::plocus_el(ped, a, column), ped_class::plocus_el(ped, b, column), sums);
  });
  // Turns the accumulated sums into standard deviations and correlations in place. From here on
  // cross holds correlations, which is what the replicates copy and wlscor reads; adding more
  // pairs afterwards would corrupt them.
  rc::corrstd(sums);
}

void famcor(std::string_view name, std::int32_t column, ped_class::Ped_data& ped, std::int32_t jdraw,
            std::int32_t iter, int plevel) {
  outstream::line();
  outstream::line(std::string(48, '-'));
  outstream::line("Summary statistics for trait " + text::quoted(trimmed(name)));
  outstream::line(std::string(48, '-'));
  outstream::line();
  std::vector<std::int32_t> list, run, drawn;
  list.reserve(ix(ped.nobs));
  // Must precede the first famcovar, which depends on the flags set here, and fills the list whose
  // size decides whether a jackknife is possible.
  fammeans(column, ped, list, plevel);
  Class_sums full, rep;
  famcovar(column, ped, run, full);
  // These stay 0 if the jackknife is skipped. The table then shows 0 for the jackknife columns,
  // and wlscor takes a zero error as a sign to use its formula variance.
  std::vector<double> jmean(ix(rc::nclass + 1), 0.0), jse(jmean), stats(jmean);
  const auto n = static_cast<std::int32_t>(list.size());
  // A replicate must keep at least one observed individual.
  const bool jack = n >= 2 && rc::jack_useful(full.count, iter, plevel);
  const std::int32_t d = jack ? rc::deletion_size(jdraw, n) : 0;
  std::int32_t done = 0;
  if (jack) {
    // Replicates are collected in rep, so full keeps the estimates from all observed members for
    // the table and the fit.
    done = jackknife(list, d, iter, plevel, ped, stats, jmean, jse, drawn, [&](std::vector<double>& st) {
      famcovar(column, ped, run, rep);
      for (std::size_t c = 1; c < st.size(); ++c) st[c] = rep.cross[c];
    });
  }
  outstream::line("-------------- Familial correlations (pairwise) --------------");
  outstream::line("Rel 1   Rel 2    Std Dev 1    Std Dev 2   Correlation  N Pairs  Jack Cor   JSE");
  outstream::line(std::string(62, '-') + "  --------------");
  // wide and two print both standard deviations. exch is for classes whose two members are
  // interchangeable: one standard deviation is enough, and as each pair is entered twice the count
  // is halved, 24 entries showing as 12 pairs.
  enum Layout { wide, two, exch };
  const auto row = [&](std::int32_t c, Layout l) {
    const auto i = ix(c);
    std::string s(rc::relclass[i]);
    std::int32_t npairs = full.count[i];
    if (l == wide) {
      for (const double v : {full.ss1[i], full.ss2[i], full.cross[i]}) s += " " + fw(v, 12, 4);
    } else if (l == two) {
      for (const double v : {full.ss1[i], full.ss2[i], full.cross[i]}) s += "    " + fw(v, 9, 4);
    } else {
      s += "    " + fw(full.ss1[i], 9, 4) + std::string(17, ' ') + fw(full.cross[i], 9, 4);
      npairs /= 2;
    }
    s += "  " + iw(npairs, 7) + " " + fw(jmean[i], 7, 4) + " " + fw(jse[i], 7, 4);
    outstream::line(s);
  };
  // Some rarer classes and the sex-specific breakdowns appear only when their class, or the parent
  // class, has entries; the other rows are printed even when empty.
  const auto has = [&](std::int32_t c) { return full.count[ix(c)] > 0; };
  row(rc::husband_wife, wide);
  row(rc::gparent_gchild, two);
  row(rc::halfsib, exch);
  if (has(rc::avuncular)) row(rc::avuncular, wide);
  if (has(rc::full_cousins)) row(rc::full_cousins, exch);
  if (has(rc::double_cousins)) row(rc::double_cousins, exch);
  row(rc::parent_off, two);
  row(rc::fullsib, exch);
  if (has(rc::mz_twins)) row(rc::mz_twins, exch);
  if (has(rc::parent_off)) {
    outstream::line();
    for (std::int32_t c = rc::father_son; c <= rc::mother_dau; ++c) row(c, two);
  }
  if (has(rc::fullsib)) {
    outstream::line();
    row(rc::brothers, exch);
    row(rc::sisters, exch);
    row(rc::brother_sister, two);
  }
  if (has(rc::mz_twins)) {
    outstream::line();
    row(rc::mz_males, exch);
    row(rc::mz_females, exch);
  }
  print_jackknife_summary(jack, d, done, "NOTE: Jackknife SEs not calculated since total pairs > 10000.");
  wlscor(full.cross, full.count, jse);
  sibvar(column, ped, plevel);
}

void wlscor(const std::vector<double>& r, const std::vector<std::int32_t>& count, const std::vector<double>& jse) {
  // Expected shares by class number, with element 0 unused. Class 5 carries the full-sib values,
  // 0.5 additive and 0.25 dominance, and class 6 the MZ twin values, 1 and 1.
  static constexpr double rel[7] = {0, 0, 0.25, 0.25, 0.5, 0.5, 1};
  static constexpr double frat[7] = {0, 0, 0, 0, 0, 0.25, 1};
  static constexpr double comenv[7] = {0, 0, 0, 0, 0, 1, 1};
  // Only one second component is fitted. With additive a and common environment c, 2 r5 - r6 = (a
  // + 2c) - (a + c) = c; with dominance d it is (a + d/2) - (a + d) = -d/2. So r5 = 0.5 and r6 =
  // 0.7 select common environment, while 0.3 and 0.8 select dominance. Without twin entries
  // dominance is used.
  const bool common = count[6] >= 1 && 2.0 * r[5] > r[6];
  const double* second = common ? comenv : frat;
  Fit2 fit;
  std::int32_t nused = 0;
  int fault = 0;
  for (std::int32_t i = 1; i <= 6; ++i) {
    if (count[ix(i)] < 1) continue;
    ++nused;
    const bool dbl = i == 3 || i == 5 || i == 6;
    const double ri = r[ix(i)];
    // The squared jackknife error if there is one, else the large-sample variance (1 - r^2)^2 over
    // the number of pairs. Classes 3, 5 and 6 enter each pair twice, hence the factor 2: r = 0.5
    // with 200 entries gives 2 * 0.5625 / 200 = 0.005625, as for 100 pairs.
    const double v = jse[ix(i)] != 0.0 ? jse[ix(i)] * jse[ix(i)]
                                       : (dbl ? 2.0 : 1.0) * (1 - ri * ri) * (1 - ri * ri) / count[ix(i)];
    fit.add(rel[i], second[i], ri, v, fault);
  }
  // The observations are the class correlations, so the residual mean
  // square has the classes used, less the coefficients estimated, as its
  // degrees of freedom (counting pairs instead would shrink the standard
  // errors with the sample size whatever the fit).  Without residual degrees
  // of freedom there is no variance estimate: the standard errors show 0.
  const bool have_var = fit.finish(nused) == 0;
  const std::vector<double>& beta = fit.beta;
  const std::vector<double>& vcov = fit.vcov;
  const auto se = [&](std::int32_t k) {
    // Diagonal element k of a triangle packed from 1: coefficient 1 sits at 1 and coefficient 2 at
    // 3.
    const double v = vcov[ix(k * (k + 1) / 2)];
    return have_var && v > 0.0 ? std::sqrt(v) : 0.0;
  };
  outstream::line();
  outstream::line("WLS estimates of heritability (approx SE)");
  outstream::line();
  outstream::line("Heritability  = " + fw(beta[1], 10, 4) + " (" + fw(se(1), 6, 4) + ")");
  outstream::line(std::string(common ? "Comm Env  (c2)" : "Dominance (d2)") + "= " + fw(beta[2], 10, 4) + " (" +
                  fw(se(2), 6, 4) + ")");
  outstream::line();
}

Fain_result fain_test(std::int32_t column, const ped_class::Ped_data& ped, int plevel) {
  Fain_result res;
  if (plevel >= 2) {
    outstream::line("Pedigree   Father   Mother   Midparent    Sibship Mean log(Sibs Var)");
    outstream::line("---------- -------- -------- ------------ ------------ ------------");
  }
  Fit2 fit;
  std::int32_t nsib = 0;
  int fault = 0;
  const auto value = [&](std::int32_t i) { return ped_class::plocus_el(ped, i, column); };
  // Every member of a set of MZ co-twins is left out of the sibships: the
  // later members point to the earliest, which holds no pointer itself.
  std::vector<char> in_twin_set(ix(ped.nobs + 1), 0);
  for (std::int32_t i = 1; i <= ped.nobs; ++i) {
    const std::int32_t t = ped.imztwin[ix(i)];
    if (t == basics::missing) continue;
    in_twin_set[ix(i)] = 1;
    // The range test keeps a pointer outside 1..nobs from writing past the vector.
    if (t >= 1 && t <= ped.nobs) in_twin_set[ix(t)] = 1;
  }
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    if (ped.actset[ix(k)] < 1) continue;
    const std::int32_t first = ped.num[ix(k - 1)] + 1, last = ped.num[ix(k)];
    std::int32_t start = first + ped.nfound[ix(k)];
    // A sibship is a run of adjacent nonfounders with the same father and mother. Full sibs
    // separated in the member order would count as separate sibships, so the pass relies on that
    // order.
    while (start <= last) {
      std::int32_t end = start;
      while (end < last && ped.fa[ix(end + 1)] == ped.fa[ix(start)] && ped.mo[ix(end + 1)] == ped.mo[ix(start)]) ++end;
      std::int32_t n = 0;
      double m = 0.0, s = 0.0;
      for (std::int32_t i = start; i <= end; ++i) {
        const double x = value(i);
        // Skipped members do not break the run; they just add nothing to its mean and variance.
        if (x == missing_real || in_twin_set[ix(i)] != 0) continue;
        ++n;
        const double dd = x - m;
        m += dd / n;
        s += dd * dd * (n - 1) / n;
      }
      // Two values are needed for the divisor n - 1, and a positive sum of squares for the
      // logarithm. Sibs at 2, 4 and 9 have s = 26, so they enter as y = log 13, about 2.565, at
      // mean 5.
      if (n >= 2 && s > 0.0) {
        const double y = std::log(s / (n - 1));
        ++nsib;
        // The constant 1 is the intercept column and the sibship mean the slope column. Every
        // sibship has the same weight, whatever its size.
        fit.add(1.0, m, y, 1.0, fault);
        if (plevel >= 2) {
          const std::int32_t f = ped.fa[ix(start)], mo = ped.mo[ix(start)];
          const auto id10 = [&](std::int32_t i) { return pad(std::string_view(ped.id[ix(i)]).substr(0, 10), 10); };
          // The midparent value is only listed and takes no part in the regression; it needs a
          // value from both parents, otherwise an x is shown.
          const bool both = f > 0 && mo > 0 && value(f) != missing_real && value(mo) != missing_real;
          const std::string mid = both ? fw((value(f) + value(mo)) / 2, 12, 4) : "       x    ";
          outstream::line(pad(std::string_view(ped.pedigree[ix(k)]).substr(0, 10), 10) + " " + id10(f) + " " +
                          id10(mo) + " " + mid + " " + fw(m, 12, 4) + " " + fw(y, 12, 4));
        }
      }
      start = end + 1;
    }
  }
  res.nsib = nsib;
  // Two coefficients are fitted, so three sibships are the fewest that leave a residual degree of
  // freedom. The other fields keep their defaults, with p at 1.
  if (nsib < 3) return res;
  fit.finish(nsib);
  const std::vector<double>& beta = fit.beta;
  const std::vector<double>& vcov = fit.vcov;
  const double se1 = std::sqrt(std::max(vcov[1], 0.0)), se2 = std::sqrt(std::max(vcov[3], 0.0));
  const std::int32_t df = nsib - 2;
  // A slope that departs from 0 in either direction is a major-gene signal:
  // the P-value is two-tailed.
  const double t = se2 > 0.0 ? std::fabs(beta[2] / se2) : 0.0;
  // With no usable standard error the slope is reported as t = 0 and P = 1. The cap keeps the
  // doubled tail from passing 1.
  const double p = se2 > 0.0 ? std::min(1.0, 2.0 * statfuns::tp(t, df)) : 1.0;
  res.intercept = beta[1];
  res.intercept_se = se1;
  res.slope = beta[2];
  res.slope_se = se2;
  res.t = t;
  res.df = df;
  res.p = p;
  return res;
}

void sibvar(std::int32_t column, const ped_class::Ped_data& ped, int plevel) {
  const Fain_result r = fain_test(column, ped, plevel);
  outstream::line("Fain sibship variance test");
  outstream::line(std::string(26, '-'));
  // Same limit as in fain_test; below it the remaining fields are only defaults and must not be
  // printed as estimates.
  if (r.nsib < 3) {
    outstream::line();
    outstream::line("NOTE:  Insufficient number of sibships for Fain test.");
    outstream::line();
    return;
  }
  outstream::line("No. sibships  = " + iw(r.nsib, 5));
  outstream::line("Intercept     = " + gw(r.intercept, 10, 4) + " (ase=" + gw(r.intercept_se, 10, 4) + ")");
  outstream::line("Slope         = " + gw(r.slope, 10, 4) + " (ase=" + gw(r.slope_se, 10, 4) + ")");
  outstream::line("t value       = " + gw(r.t, 10, 4) + " (df=" + iw(r.df, 0) + ", P=" + trimmed(pstring(r.p)) + ")");
}

}  // namespace familial_correlations
