/*
 * Tests association in a two-way haplotype table. The table's margins give the expected counts,
 * from which the D statistics are taken cell by cell, then the G statistic and its nominal P, and
 * last an optional Monte Carlo walk that reuses the same table. The selector decides which figure
 * is handed back in result, while plevel decides the printing: a full report from 1 up, one
 * summary line at 0 and -1, nothing below. Arrays are 1-based with entry 0 unused, so they are one
 * longer than their contents.
 */
#include "linkage/ldtest.hpp"

#include <cmath>
#include <cstdlib>
#include <string>

#include "dataset/valuetext.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "numerics/ctables.hpp"
#include "numerics/statfuns.hpp"
#include "numerics/teststats.hpp"

namespace ldtest {

namespace {

using formatter::fw;
using formatter::iw;
using formatter::nx;

std::size_t at(std::int32_t k) { return static_cast<std::size_t>(k); }

// The first 14 characters of a name, blank-padded: the name columns of the
// pair summary line.
std::string name14(std::string_view name) { return text::pad(text::rtrim(name), 14); }

}  // namespace

void mkchoose(std::int32_t n, std::vector<std::int32_t>& v, std::int32_t& count) { ctables::nonempty(n, v, count); }

void ldtest(const ld2::Pair& pair, std::vector<std::int32_t>& table, std::int32_t iter, std::int32_t selector,
            std::int32_t plevel, double& result) {
  const alleles_class::Allele_data& m1 = *pair.alleles1;
  const alleles_class::Allele_data& m2 = *pair.alleles2;
  const std::int32_t k1 = m1.nall, k2 = m2.nall;
  const std::int32_t ncell = k1 * k2;
  // A table shorter than its cells is extended with zero counts; this grows the caller's own
  // vector. Existing counts keep their places.
  if (table.size() < at(ncell) + 1) table.resize(at(ncell) + 1, 0);

  std::vector<std::int32_t> rowtot(at(k1) + 1, 0), coltot(at(k2) + 1, 0);
  std::int64_t n = 0;
  for (std::int32_t i = 1; i <= k1; ++i) {
    for (std::int32_t j = 1; j <= k2; ++j) {
      // Cells lie row by row: with k2 = 3, row 2 and column 1 is entry (2 - 1) * 3 + 1 = 4.
      const std::int32_t o = table[at((i - 1) * k2 + j)];
      rowtot[at(i)] += o;
      coltot[at(j)] += o;
      n += o;
    }
  }
  const char sep = outstream::tabsep;
  // An empty table must leave here, since the frequencies below divide by n. The result keeps the
  // value it had on entry, whatever the selector.
  if (n == 0) {
    if (plevel >= 1) {
      outstream::line("No usable observations.");
    } else if (plevel >= -1) {
      outstream::line(name14(pair.name1) + " " + name14(pair.name2) + " " + nx(5) +
                      "0    -        -     -  -     -     LD");
    }
    return;
  }

  if (plevel >= 1) {
    outstream::line("       Haplotype       Observed   Expected     D        D'      DEV");
    outstream::line("  " + std::string(65, '-'));
  }
  const double total = static_cast<double>(n);
  std::vector<double> expected(at(ncell) + 1, 0.0);
  double weighted = 0.0;  // Hedrick's mean |D'|, weighted by pq
  double d11 = 0.0;       // D of the first cell (r-squared of a 2 x 2 table)
  for (std::int32_t i = 1; i <= k1; ++i) {
    const double p = rowtot[at(i)] / total;
    for (std::int32_t j = 1; j <= k2; ++j) {
      const std::int32_t c = (i - 1) * k2 + j;
      const double q = coltot[at(j)] / total;
      const double o = table[at(c)];
      // The first margin is widened to double before the product, so two large margins are not
      // multiplied as 32-bit integers.
      const double e = static_cast<double>(rowtot[at(i)]) * coltot[at(j)] / total;
      expected[at(c)] = e;
      // For a 2 x 2 table of 30, 10, 10, 50, n is 100 and p = q = 0.4, so the first cell has e =
      // 16 and d = (30 - 16) / 100 = 0.14. Its bound is 0.4 - 0.16 = 0.24 and D' is 0.583.
      const double d = (o - e) / total;
      if (c == 1) d11 = d;
      double dprime = 0.0;
      if (d < 0.0) {
        // The bound is the largest size a negative d can reach with these margins. It is positive,
        // so dprime keeps the sign of d; a bound of 0 gives 0 instead of a division by zero.
        const double bound = std::min(p * q, (1.0 - p) * (1.0 - q));
        dprime = bound > 0.0 ? d / bound : 0.0;
      } else if (d > 0.0) {
        const double bound = std::min(p, q) - p * q;
        dprime = bound > 0.0 ? d / bound : 0.0;
      }
      // The weights p * q sum to 1 over the table, which makes this a true mean, and the absolute
      // value stops positive and negative cells from cancelling.
      weighted += p * q * std::fabs(dprime);
      if (plevel >= 1) {
        outstream::line(" " + wrall(m1.alleles[at(i)], 3) + " " + wrall(m2.alleles[at(j)], 3) +
                        iw(table[at(c)], 8) + " (" + fw(o / total, 5, 3) + ") " + fw(e, 9, 1) + "  " +
                        fw(d, 7, 4) + "  " + fw(dprime, 7, 4) + " " + fw(teststats::ftdev(o, e), 6, 1));
      }
    }
  }

  double g = 0.0;
  ctables::upchi(ncell, table, expected, g);
  const std::int32_t df = (k1 - 1) * (k2 - 1);
  const double nominal = statfuns::chip(g, df);

  const bool diallelic = k1 == 2 && k2 == 2;
  double r2 = 0.0;
  // In a 2 x 2 table the four cells have D of the same size, so the first one is enough. The table
  // 30, 10, 10, 50 gives 0.14 squared over 0.4 * 0.6 * 0.4 * 0.6, about 0.34; an empty row or
  // column makes v zero and r2 stays 0.
  if (diallelic) {
    const double p = rowtot[1] / total, q = coltot[1] / total;
    const double v = p * (1.0 - p) * q * (1.0 - q);
    r2 = v > 0.0 ? d11 * d11 / v : 0.0;
  }

  // The walk changes the table: everything above was read from it first.
  double pmc = 1.0;
  if (iter >= 1) {
    ctables::simchi(k1, rowtot, k2, coltot, table, expected, g, n, iter, pmc);
  }
  // What the caller asked for: the Monte Carlo P (the entry value without a
  // walk), or the table's r-squared or weighted D' whatever the walk gave.
  if (selector == ld2::select_r2) {
    result = r2;
  } else if (selector == ld2::select_dprime) {
    result = weighted;
  } else if (iter >= 1) {
    result = pmc;
  }
  // The P shown beside a statistic asked for is the test's own.
  const double shown = selector == ld2::select_p ? result : (iter >= 1 ? pmc : nominal);

  if (plevel >= 1) {
    outstream::line();
    outstream::line("   Number of individuals used =" + iw(n, 4));
    outstream::line("          Pooled D' (HEDRICK) =" + nx(3) + fw(weighted, 6, 4));
    if (diallelic) outstream::line(nx(20) + "r-squared =" + nx(3) + fw(r2, 6, 4));
    outstream::line("Linkage disequilibrium Chi-sq =" + fw(g, 6, 1));
    outstream::line("   Nominal degrees of freedom =" + iw(df, 4));
    outstream::line(nx(14) + "Nominal P-value =" + nx(3) + pstring(nominal));
    if (iter >= 1) {
      // Widened to 64 bits before multiplying: iter 100000 with n 5000 already gives 5000000000.
      const std::int64_t steps = 10 * static_cast<std::int64_t>(iter) * n;
      outstream::line(nx(14) + "Empiric P-value =" + nx(3) + pstring(shown) + " (" + iw(steps, 0) +
                      " MCMC iterations)");
    }
  } else if (plevel >= -1) {
    std::string s = name14(pair.name1);
    s += sep;
    s += name14(pair.name2);
    s += sep;
    s += iw(n, 6);
    s += sep;
    s += " " + fw(weighted, 6, 3);
    s += sep;
    // The dash is padded to five characters, the width of the number it replaces, to keep the
    // columns aligned.
    s += diallelic ? fw(r2, 5, 3) : std::string(" -   ");
    s += sep;
    s += fw(g, 6, 1);
    s += sep;
    s += iw(df, 4);
    s += sep;
    s += pstring(shown);
    s += sep;
    s += "LD ";
    s += sep;
    s += teststats::phist(shown, 1.0);
    outstream::line(s);
  }
}

}  // namespace ldtest
