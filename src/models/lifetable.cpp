/*
 * Tabulates follow-up by entry period, time since entry and covariate level, then fits Poisson
 * models to the same cells. A first pass over the active pedigrees collects the usable members and
 * their ranges, from which the numbers of strata follow. A second pass, over those records, splits
 * each follow-up into flat cell arrays that feed both the printed tables and the fits. The index
 * function and the design columns share one cell order, covariate level slowest and time stratum
 * fastest, so the two must change together.
 */
#include "models/lifetable.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dataset/read_data.hpp"
#include "dataset/valuetext.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "models/loglin.hpp"
#include "numerics/statfuns.hpp"

namespace lifetable {

namespace {

using basics::ix;
using formatter::fw;
using formatter::iw;

constexpr double missing_real = basics::missing_real;

struct Record {
  std::int32_t level;  // covariate level (filled after the first pass)
  double start, end, covariate;
  bool event;
};

// A value of the range table: a date in mode 1, else a number.
std::string when(double v, bool dates) { return dates ? wrdate(v + julian_epoch::epoch, 10, 1) : fw(v, 10, 1); }

void test_lines(std::string_view label, double lrts, std::int32_t df) {
  outstream::line();
  outstream::line(std::string(label) + fw(lrts, 8, 1));
  outstream::line("           Degrees of freedom =" + iw(df, 6));
  outstream::line("              Nominal P-value =" + std::string(5, ' ') + pstring(statfuns::chip(lrts, df)));
}

// After a fit: true, with the note, when an interrupt abandoned it.
bool abandoned() {
  // The flag is only read here, never cleared, so the caller still sees the interrupt after the
  // early return.
  if (interrupt::irupt == 0) return false;
  outstream::line();
  outstream::line("NOTE:  Fit abandoned at an interrupt.");
  return true;
}

}  // namespace

int lifetab(const Lifetab_options& o, const locus_data::Locus_view& loci, ped_class::Ped_data& work) {
  const double f = o.mode == 3 ? 1.0 : 365.25;
  const double W1 = f * o.wid1, W2 = f * o.wid2;
  const bool has_cov = o.cov >= 1;
  const std::int32_t covtype = has_cov ? loci.loctyp[ix(o.cov)] : 0;
  if (work.untyped.size() < ix(work.nobs) + 1) work.untyped.resize(ix(work.nobs) + 1, 0);

  // First pass: the usable members, their ranges and covariate values.
  std::vector<Record> rec;
  std::vector<double> levels;
  // The extremes start beyond the expected data, so the first record replaces them; they mean
  // nothing until the test for n == 0 has passed.
  double smin = 1e99, smax = -1e99, emin = 1e99, emax = -1e99, dmin = 1e99, dmax = -1e99;
  for (std::int32_t k = 1; k <= work.nped; ++k) {
    if (work.actset[ix(k)] < 1) continue;
    for (std::int32_t i = work.num[ix(k - 1)] + 1; i <= work.num[ix(k)]; ++i) {
      // Flagged before the tests, so that every continue below leaves the member marked as unused;
      // only an accepted member is cleared. Members of inactive pedigrees keep the flag they had.
      work.untyped[ix(i)] = 1;
      const double s = o.startcol >= 1 ? ped_class::plocus_el(work, i, o.startcol) : 0.0;
      const double e = ped_class::plocus_el(work, i, o.endcol);
      if (s == missing_real || e == missing_real) continue;
      double cv = 0.0;
      if (has_cov) {
        int status = 0;
        read_data::readoneval(i, loci.locpos[ix(o.cov)], covtype, loci.nloci, loci.loctyp, loci.locpos, work,
                              false, cv, status);
        if (status != 0 || cv == missing_real) continue;
      }
      // Equal start and end pass: a duration of 0 counts as at risk in time stratum 1 with no
      // person-time.
      if (e < s) {
        outstream::line("NOTE:  Observation of " + text::quoted(ped_class::who(work, i, " ")) +
                        " ends before it starts: skipped.");
        continue;
      }
      work.untyped[ix(i)] = 0;
      // The level 1 is a placeholder until the distinct covariate values are known. Any indicator
      // other than 2, a missing one included, counts as censored.
      rec.push_back({1, s, e, cv, ped_class::plocus_el(work, i, o.censcol) == 2.0});
      levels.push_back(cv);
      smin = std::min(smin, s);
      smax = std::max(smax, s);
      emin = std::min(emin, e);
      emax = std::max(emax, e);
      dmin = std::min(dmin, e - s);
      dmax = std::max(dmax, e - s);
    }
  }
  const auto n = static_cast<std::int32_t>(rec.size());
  if (n == 0) {
    outstream::line(" No usable observations.");
    return status::ok;
  }
  // Widths whose strata can be counted, and dates the calendar holds (a
  // stratum begins no later than the last start).
  if (!(std::isfinite(W1) && std::isfinite(W2))) {
    outstream::line("ERROR: Stratum widths must be finite numbers.");
    return status::too_large;
  }
  const auto held = [](double v) { return timelib::holds_day(v + julian_epoch::epoch); };
  if (o.mode == 1 && !(held(smin) && held(smax) && held(emin) && held(emax))) {
    outstream::line("ERROR: Dates must lie between 4714-11-24 BC and 9999-12-31.");
    return status::too_large;
  }
  // Sorting brings equal values together, so one walk gives the distinct levels and their counts:
  // 2, 1, 2 becomes levels 1, 2 with counts 1, 2. Without a covariate every value is 0 and a
  // single level results.
  std::sort(levels.begin(), levels.end());
  std::vector<std::int32_t> level_count;
  {
    std::vector<double> distinct;
    for (const double v : levels) {
      if (distinct.empty() || distinct.back() != v) {
        distinct.push_back(v);
        level_count.push_back(0);
      }
      ++level_count.back();
    }
    levels.swap(distinct);
  }
  const auto nc = has_cov ? static_cast<std::int32_t>(levels.size()) : 1;
  // The search finds an exact match, since each covariate was itself put among the levels; the + 1
  // makes the level 1-based.
  for (Record& r : rec)
    r.level = has_cov ? static_cast<std::int32_t>(std::lower_bound(levels.begin(), levels.end(), r.covariate) -
                                                  levels.begin()) + 1
                      : 1;
  // Strata so narrow that their cells would not fit are refused.
  const double ne = std::floor((smax - smin) / W1) + 1.0, nt = std::floor(dmax / W2) + 1.0;
  // The product is formed in doubles, before any narrowing to 32 bits, so a huge count is compared
  // rather than overflowing. The negated test also refuses a NaN, as from 0 / 0 when all starts
  // are equal and the width is 0.
  if (!(ne * nt * nc <= max_cells)) {
    outstream::line("ERROR: Too many strata (" + formatter::gw_readback(ne * nt * nc, 10, 3) +
                    " cells): choose wider strata.");
    return status::too_large;
  }
  const auto NE = static_cast<std::int32_t>(ne);
  const auto NT = static_cast<std::int32_t>(nt);

  // The range table.
  const bool dates = o.mode == 1;
  outstream::line("Variable     Range                    Strata    Stratum width");
  outstream::line("--------  -------------------------  --------    -------------");
  outstream::line("Start      " + when(smin, dates) + " -- " + when(smax, dates) + iw(NE, 10) + "  " + fw(W1, 12, 1));
  outstream::line("Stop       " + when(emin, dates) + " -- " + when(emax, dates) + iw(NT, 10) + "  " + fw(W2, 12, 1));
  // Only mode 1 turns the follow-up range into years; in mode 2 it stays in days. The widths
  // printed beside it are W1 and W2, in days in both modes.
  const double fd = dates ? f : 1.0;
  outstream::line("Followed   " + fw(dmin / fd, 10, 1) + " -- " + fw(dmax / fd, 10, 1) + iw(NT, 10) + "  " +
                  fw(W2, 12, 1));
  const std::string labels = has_cov ? get_notes(loci.loc[ix(o.cov)], loci.locnotes[ix(o.cov)],
                                                 loci.locnotes[ix(o.cov)].size())
                                     : std::string();
  if (has_cov) {
    outstream::line();
    outstream::line("Covariate levels (" + iw(nc, 2) + ")");
    for (std::int32_t c = 1; c <= nc; ++c)
      outstream::line(wrtrait(levels[ix(c - 1)], covtype, labels, 9, 4, 10) + " " + iw(level_count[ix(c - 1)], 6));
  }

  // Second pass: the strata.
  const std::size_t cells = static_cast<std::size_t>(nc) * NE * NT;
  // With NE = 2 and NT = 3, level 1, entry 2, time 1 is cell (0 * 2 + 1) * 3 + 1 = 4, and level 2
  // begins at cell 7.
  auto cell = [&](std::int32_t c, std::int32_t e, std::int32_t t) {
    return (static_cast<std::size_t>(c - 1) * NE + (e - 1)) * NT + t;  // 1-based
  };
  std::vector<std::int32_t> risk(cells + 1, 0), events(cells + 1, 0);
  std::vector<double> ptime(cells + 1, 0.0);
  for (const Record& r : rec) {
    // Entry strata are counted from the earliest start, not from a calendar boundary, so adding an
    // earlier member can shift everyone's stratum.
    const auto e = static_cast<std::int32_t>((r.start - smin) / W1) + 1;
    const double d = r.end - r.start;
    // k is the time stratum in which follow-up ends. A duration of 25 with W2 = 10 gives k = 3:
    // strata 1 and 2 receive 10 each and stratum 3 the remaining 5, along with the event if there
    // was one.
    const auto k = static_cast<std::int32_t>(d / W2) + 1;
    for (std::int32_t t = 1; t <= std::min(k, NT); ++t) {
      const std::size_t x = cell(r.level, e, t);
      ++risk[x];
      if (t < k) {
        ptime[x] += W2;
      } else {
        ptime[x] += d - (k - 1) * W2;
        if (r.event) ++events[x];
      }
    }
  }

  const std::string heading = o.mode == 3
                                  ? "Entered        Time Stratum    Riskset  Events   Person-time   Incidence   Surv"
                                  : "Entered        Time Stratum    Riskset  Events  Person-years   Incidence   Surv";
  for (std::int32_t c = 1; c <= nc; ++c) {
    if (nc >= 2) {
      outstream::line();
      outstream::line("Covariate = " + wrtrait(levels[ix(c - 1)], covtype, labels, 9, 4, 10));
    }
    outstream::line();
    outstream::line(heading);
    outstream::line("------------- -------------  ---------  ------  ------------  ----------  -----");
    double S = 1.0, tot_pt = 0.0;
    std::int32_t tot_ev = 0;
    for (std::int32_t e = 1; e <= NE; ++e) {
      // Each entry stratum is a cohort of its own, so its survival starts again from 1.
      S = 1.0;
      for (std::int32_t t = 1; t <= NT; ++t) {
        const std::size_t x = cell(c, e, t);
        std::string row = t == 1 ? when(smin + (e - 1) * W1, dates) + " - " : std::string(13, ' ');
        row += " " + fw((t - 1) * W2 / f, 10, 1) + " - ";
        // An empty risk set leaves the survival unchanged instead of dividing by 0.
        if (risk[x] >= 1) S *= 1.0 - static_cast<double>(events[x]) / risk[x];
        // Person-time is held in the unit of the data, so f turns the rate into one per year in
        // modes 1 and 2: 1 event in 730.5 days gives 1 / 730.5 * 365.25 = 0.5.
        const double inc = ptime[x] > 0.0 ? events[x] / ptime[x] * f : 0.0;
        row += iw(risk[x], 11) + iw(events[x], 8) + fw(ptime[x] / f, 14, 0) + "  " + fw(inc, 10, 8) + "  " +
               fw(S, 5, 3);
        outstream::line(row);
        tot_pt += ptime[x];
        tot_ev += events[x];
      }
    }
    outstream::line(std::string(29, ' ') + "--------- -------  ------------  ----------  -----");
    // The total counts members, not the sum of the risk sets, since one member is at risk in
    // several time strata.
    const std::int32_t count = nc >= 2 ? level_count[ix(c - 1)] : n;
    const double inc = tot_pt > 0.0 ? tot_ev / tot_pt * f : 0.0;
    outstream::line(std::string(27, ' ') + iw(count, 11) + iw(tot_ev, 8) + fw(tot_pt / f, 14, 0) + "  " +
                    fw(inc, 10, 8) + "  " + fw(S, 5, 3));
  }

  // The Poisson models of the cells.
  const auto ncell = static_cast<std::int32_t>(cells);
  // All nc levels get a column, which takes the place of an intercept, while entry and time each
  // drop their first stratum. With nc = 2, NE = 3 and NT = 4, p = 7 for 24 cells, leaving 17
  // degrees of freedom.
  const std::int32_t p = nc + NE + NT - 2;
  std::vector<double> y(cells + 1, 0.0), offset(cells + 1, 0.0), x(cells * p + 1, 0.0), b, cov;
  for (std::size_t i = 1; i <= cells; ++i) {
    y[i] = events[i];
    // A cell without person-time stays in the fit with offset 0, because the logarithm of 0 would
    // put an infinity into the working response.
    offset[i] = ptime[i] > 0.0 ? std::log(ptime[i]) : 0.0;
  }
  // The run lengths follow the cell order: a covariate level spans NE * NT cells, an entry stratum
  // NT and a time stratum 1. gl adds 1 to the entries it reaches, so x must be all zeros
  // beforehand.
  loglin::gl(ncell, p, x, 1, nc, NE * NT, false);
  if (NE >= 2) loglin::gl(ncell, p, x, nc + 1, NE, NT, true);
  if (NT >= 2) loglin::gl(ncell, p, x, nc + NE, NT, 1, true);
  double dev1 = 0.0;
  loglin::loglin(ncell, p, p, y, x, offset, b, cov, dev1);
  // Thousands of strata make fits of seconds; an interrupted one leaves
  // nothing to test or list.
  if (abandoned()) return status::interrupted;
  // With one covariate level and one entry stratum the model has as many terms as cells, and the
  // degrees of freedom are 0.
  test_lines("    No interaction model LRTS =", dev1, ncell - p);
  std::int32_t fitted = p;
  if (nc >= 2) {
    // The old design must be wiped because gl adds to it. The rows keep their stride of p although
    // the smaller model uses only the first NE + NT - 1 columns.
    std::fill(x.begin(), x.end(), 0.0);
    std::fill(b.begin(), b.end(), 0.0);
    std::fill(cov.begin(), cov.end(), 0.0);
    loglin::gl(ncell, p, x, 1, 1, ncell, false);
    if (NE >= 2) loglin::gl(ncell, p, x, 2, NE, NT, true);
    if (NT >= 2) loglin::gl(ncell, p, x, NE + 1, NT, 1, true);
    fitted = NE + NT - 1;
    double dev2 = 0.0;
    loglin::loglin(ncell, p, fitted, y, x, offset, b, cov, dev2);
    if (abandoned()) return status::interrupted;
    // The reduced model is nested in the first, so the rise in deviance tests the nc - 1 covariate
    // columns that the intercept replaced.
    test_lines("  No main effect of covariate =", dev2 - dev1, nc - 1);
  }
  // b now holds the last model fitted, which with two or more covariate levels is the one without
  // the covariate. Both routes leave the same layout here: column 1 the intercept, entry stratum e
  // in column e, time stratum t in column NE + t - 1.
  if (o.plevel >= 1) {
    outstream::line();
    outstream::line("Term                    Estimate");
    outstream::line("------------------  -------------");
    // The exponential is the rate in the first entry and time stratum per unit of person-time, a
    // day in modes 1 and 2; those below are rate ratios against that stratum.
    outstream::line("Intercept         " + fw(std::exp(b[1]), 12, 2));
    for (std::int32_t e = 2; e <= NE; ++e)
      outstream::line("Entry stratum  " + iw(e, 2) + " " + fw(std::exp(b[ix(e)]), 12, 2));
    for (std::int32_t t = 2; t <= NT; ++t)
      outstream::line("Time stratum   " + iw(t, 2) + " " + fw(std::exp(b[ix(NE + t - 1)]), 12, 2));
  }
  if (o.plevel >= 2) {
    outstream::line();
    outstream::line("Cell    Observed    Expected   Design Matrix");
    for (std::int32_t i = 1; i <= ncell; ++i) {
      double eta = offset[ix(i)];
      std::string design;
      for (std::int32_t k = 1; k <= fitted; ++k) {
        // The stride is p, not fitted, as in the fit itself.
        const double v = x[ix((i - 1) * p + k)];
        eta += v * b[ix(k)];
        // Only the printed design stops at 20 columns; the expected count sums all the terms.
        if (k <= 20) design += " " + iw(static_cast<std::int64_t>(v), 1);
      }
      outstream::line(iw(i, 4) + " " + iw(events[ix(i)], 11) + " " + fw(std::exp(eta), 11, 1) + "  " + design);
    }
  }
  return status::ok;
}

}  // namespace lifetable
