/*
 * Members of a pedigree are tallied together so that pedigrees can be compared on one variable.
 * For an affection trait, tarone collects affected and observed counts, prints them with their
 * totals, and hands them to tarone_test, which does arithmetic and no printing. For other loci,
 * pedtab fills one reusable contingency table per active pedigree, prints its summary and empties
 * it before the next.
 */
#include "descriptive/pedtables.hpp"

#include <cmath>
#include <string>

#include "dataset/read_data.hpp"
#include "descriptive/tabulation.hpp"
#include "foundations/basics.hpp"
#include "foundations/contingency_table.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "numerics/statfuns.hpp"

namespace {

using basics::ix;
using formatter::fw;
using formatter::iw;

constexpr std::int32_t level_room = 30;

// A statistic in a field of w with d decimals, "-" when it is not a number.
std::string statistic(double v, int w, int d) {
  // Infinite values print as "-" too, since isfinite rejects them along with NaN.
  return std::isfinite(v) ? fw(v, w, d) : formatter::aw("-", w);
}

std::string ptext(double p) { return std::string(text::trim(pstring(p))); }

}  // namespace

namespace pedtables {

// A negative plevel suppresses the per-pedigree listing but not the totals or tests.
void tarone(std::int32_t col, const ped_class::Ped_data& work, std::int32_t plevel) {
  if (plevel >= 0) {
    outstream::line();
    outstream::line("Pedigree    Affected (Prop)   Total   Missing");
    outstream::line("---------- ---------------- --------  -------");
  }
  std::vector<double> y, n;  // affected and observed of the counted pedigrees
  for (std::int32_t k = 1; k <= work.nped; ++k) {
    if (work.actset[ix(k)] < 1) continue;
    std::int32_t obs = 0, aff = 0, miss = 0;
    for (std::int32_t i = work.num[ix(k - 1)] + 1; i <= work.num[ix(k)]; ++i) {
      const double v = ped_class::plocus_el(work, i, col);
      if (v == basics::missing_real) {
        ++miss;
        continue;
      }
      ++obs;
      // The value 2 means affected; any other non-missing value counts as observed and unaffected.
      if (v == 2.0) ++aff;
    }
    if (plevel >= 0)
      outstream::line(text::pad(work.pedigree[ix(k)], 10) + " " + iw(aff, 6) + " (" +
                      fw(static_cast<double>(aff) / (obs < 1 ? 1 : obs), 6, 4) + ") " + iw(obs, 9) +
                      iw(miss, 9));
    // tarone_test divides by the observed count, so pedigrees with none are kept out of y and n,
    // and therefore out of the degrees of freedom.
    if (obs >= 1) {
      y.push_back(aff);
      n.push_back(obs);
    }
  }
  const auto npeds = static_cast<std::int32_t>(y.size());
  double a = 0.0, total = 0.0;
  for (std::int32_t j = 0; j < npeds; ++j) {
    a += y[ix(j)];
    total += n[ix(j)];
  }
  const double p = total > 0.0 ? a / total : 0.0;
  outstream::line();
  outstream::line("   Number of pedigrees = " + iw(npeds, 0));
  outstream::line("   Number of affecteds = " + iw(static_cast<std::int64_t>(a), 0));
  outstream::line("       Number observed = " + iw(static_cast<std::int64_t>(total), 0));
  outstream::line("   Proportion affected = " + fw(p, 6, 4));
  // At p = 0 or 1 the variance p(1 - p) used as a divisor in tarone_test is zero, so the tests
  // stop here.
  if (!(p > 0.0 && p < 1.0)) return;

  const Tarone_result res = tarone_test(y, n);
  outstream::line("  Variance Chi-square  =" + statistic(res.x2, 12, 2) + " (df=" +
                  iw(npeds - 1, 4) + ", P=" + ptext(res.px2) + ")");
  outstream::line("    Tarone Score Test  =" + statistic(res.t, 12, 2) + " (P=" +
                  (std::isfinite(res.t) ? ptext(res.pt) : std::string("-")) + ")");
  outstream::line("Intraclass correlation =" + formatter::nx(7) + statistic(res.icc, 7, 4));
}

// Everything comes from sums over pedigrees of the deviation from the pooled proportion. For y =
// {2, 0}, n = {2, 2}: p = 0.5, both deviations are 1 in size, x2 = 4, s = 8 and pairs = 4, so t =
// (8 - 4)^2 / 8 = 2. There msb = 1, msw = 0 and m = 2, giving icc = 1: affection clusters
// completely.
Tarone_result tarone_test(const std::vector<double>& y, const std::vector<double>& n) {
  const auto npeds = static_cast<std::int32_t>(y.size());
  double a = 0.0, total = 0.0;
  for (std::int32_t j = 0; j < npeds; ++j) {
    a += y[ix(j)];
    total += n[ix(j)];
  }
  const double p = a / total, pq = p * (1.0 - p);
  double x2 = 0.0, s = 0.0, pairs = 0.0, sumy2n = 0.0, sumn2 = 0.0;
  for (std::int32_t j = 0; j < npeds; ++j) {
    const double dev = y[ix(j)] - p * n[ix(j)];
    x2 += dev * dev / (n[ix(j)] * pq);
    s += dev * dev / pq;
    // Ordered pairs of members within a pedigree; the sum stays zero if all pedigrees have a
    // single observed member.
    pairs += n[ix(j)] * (n[ix(j)] - 1.0);
    sumy2n += y[ix(j)] * y[ix(j)] / n[ix(j)];
    sumn2 += n[ix(j)] * n[ix(j)];
  }
  Tarone_result res;
  res.x2 = x2;
  // One pedigree leaves no degrees of freedom, so the P-value stays at 1.
  res.px2 = npeds >= 2 ? statfuns::chip(x2, npeds - 1) : 1.0;
  // Without a pedigree of two observed members the score statistic and the
  // within-pedigree mean square have nothing to measure.
  const double nan = std::nan("");
  res.t = pairs > 0.0 ? (s - total) * (s - total) / (2.0 * pairs) : nan;
  res.pt = std::isfinite(res.t) ? statfuns::chip(res.t, 1) : 1.0;
  const double c = npeds < 2 ? 1.0 : npeds - 1.0;
  const double msb = (sumy2n - a * a / total) / c;
  // For a 0/1 trait the sum of squares equals the affected count a, so a - sumy2n is the
  // within-pedigree sum of squares. A NaN here carries through to icc.
  const double msw = total > npeds ? (a - sumy2n) / (total - npeds) : nan;
  // The effective pedigree size of the analysis of variance, which reduces to the common size when
  // all pedigrees are equal.
  const double m = (total - sumn2 / total) / c;
  res.icc = (msb - msw) / (msb + msw * (m - 1.0));
  return res;
}

void pedtab(std::int32_t trait, std::int32_t nloci, const std::vector<std::string>& loc,
            const std::vector<std::int32_t>& loctyp, const std::vector<std::int32_t>& locpos,
            const std::vector<std::string>& locnotes, const ped_class::Ped_data& work,
            std::int32_t nwid, std::int32_t ndec) {
  contingency_table::Table_data table;
  contingency_table::setup_table(1, level_room, table);
  const std::string labels = tabulation::locus_labels(loc, locnotes, trait);
  // Slot 0 is unused; readoneval writes the person's value into slot 1, which insert_table then
  // reads.
  std::vector<double> value(2, basics::missing_real);
  for (std::int32_t k = 1; k <= work.nped; ++k) {
    if (work.actset[ix(k)] < 1) continue;
    std::int32_t miss = 0;
    for (std::int32_t i = work.num[ix(k - 1)] + 1; i <= work.num[ix(k)]; ++i) {
      int status = 0;
      read_data::readoneval(i, locpos[ix(trait)], loctyp[ix(trait)], nloci, loctyp, locpos, work,
                            false, value[1], status);
      // A nonzero status from the reader is counted as missing, just like the missing value
      // itself.
      if (status != 0 || value[1] == basics::missing_real)
        ++miss;
      else
        contingency_table::insert_table(1, value, table, 1);
    }
    tabulation::onetab(text::pad(work.pedigree[ix(k)], 25), loctyp[ix(trait)], labels, table, miss, nwid, ndec);
    // The table is shared by all pedigrees, so it has to be emptied after printing or counts would
    // run on into the next one.
    contingency_table::zero_table(table);
  }
  contingency_table::clean_table(table);
}

}  // namespace pedtables
