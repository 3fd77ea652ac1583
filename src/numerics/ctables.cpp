/*
 * Computes association statistics of count tables and prints the block of tests for an r x c
 * table. The two statistic routines share one walk over the cells and differ in the term they add
 * per cell. The printed test derives margins and expected counts once, takes G from them, and
 * hands both to a Metropolis walk that alters the table in place. Because that walk keeps the
 * margins, the same expected counts serve every sampled table.
 */
#include "numerics/ctables.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/rngs.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "numerics/statfuns.hpp"

namespace ctables {

namespace {

// Walks rows i1..i2 of a statistic table and sums cell(O, E) over its cells.
template <typename Cell>
double table_walk(std::int32_t i1, std::int32_t i2, std::int32_t ncol,
                  const std::vector<std::int32_t>& coltot, const std::vector<std::int32_t>& table,
                  Cell cell) {
  // The expected counts use the total of rows i1..i2 only, so coltot must be summed over these
  // same rows. For a row total of 10, a column total of 12 and 40 counts in all, E = 10 * 12 / 40
  // = 3.
  if (i2 < i1) return 0.0;
  std::size_t width = static_cast<std::size_t>(ncol) + 1;
  double n = 0.0;
  for (std::int32_t i = i1; i <= i2; ++i) n += table[(i - 1) * width + width];
  // A zero total gives f = 1 instead of a division by zero; the empty rows are then skipped below
  // and the sum stays 0.
  double f = n < 1.0 ? 1.0 : 1.0 / n;
  double sum = 0.0;
  for (std::int32_t i = i1; i <= i2; ++i) {
    std::size_t row = (i - 1) * width;
    double rt = table[row + width];
    if (rt <= 0.0) continue;
    for (std::int32_t j = 1; j <= ncol; ++j) {
      double e = f * rt * coltot[j];
      sum += cell(static_cast<double>(table[row + j]), e);
    }
  }
  return sum;
}

// A statistic in Fw.d, or "-" in its field when it is not a number (a
// table whose counts lie in one row or one column has no trend, a one-cell
// square table no kappa).
std::string statistic_text(double v, int w, int d) {
  return std::isnan(v) ? formatter::aw("-", w) : formatter::fw(v, w, d);
}

// A P-value with 4 decimals, or with 4 significant digits when smaller.
std::string pvalue_text(double p) {
  // Four decimals would show 0.00004 as 0.0000, hence the second form.
  return p >= 0.0001 ? formatter::fw(p, 6, 4) : formatter::gw_readback(p, 9, 4);
}

}  // namespace

double pearson(std::int32_t i1, std::int32_t i2, std::int32_t ncol,
               const std::vector<std::int32_t>& coltot, const std::vector<std::int32_t>& table) {
  return table_walk(i1, i2, ncol, coltot, table, [](double o, double e) {
    // An empty column has E = 0 and adds nothing, where the quotient would be 0/0.
    return e > 0.0 ? (o - e) * (o - e) / e : 0.0;
  });
}

double gibbs(std::int32_t i1, std::int32_t i2, std::int32_t ncol,
             const std::vector<std::int32_t>& coltot, const std::vector<std::int32_t>& table) {
  return 2.0 * table_walk(i1, i2, ncol, coltot, table, [](double o, double e) {
           // A cell with O = 0 adds 0, the limit of O ln O, since the logarithm itself has no
           // finite value there.
           return (o > 0.0 && e > 0.00001) ? o * std::log(o / e) : 0.0;
         });
}

void upchi(std::int32_t ncell, const std::vector<std::int32_t>& observed,
           const std::vector<double>& expected, double& g) {
  double sum = 0.0;
  for (std::int32_t i = 1; i <= ncell; ++i) {
    double o = observed[i], e = expected[i];
    if (o > 0.0 && e > 1.0e-6) sum += o * std::log(o / e);
  }
  g = 2.0 * sum;
}

// Entries are only swapped, so the list stays a permutation and the first k entries differ from
// one another if the list had no duplicates.
void choose(std::int32_t k, std::int32_t n, std::vector<std::int32_t>& list) {
  for (std::int32_t i = 1; i <= k; ++i) {
    std::int32_t j = static_cast<std::int32_t>(rngs::random() * static_cast<float>(n)) + 1;
    // A draw of exactly 1 would give n + 1; the cap keeps the swap inside the list.
    if (j > n) j = n;
    std::swap(list[i], list[j]);
  }
}

void nonempty(std::int32_t n, std::vector<std::int32_t>& v, std::int32_t& count) {
  count = 0;
  for (std::int32_t k = 1; k <= n; ++k) {
    // Overwriting in place works because count never passes k: the slot written has already been
    // read.
    if (v[static_cast<std::size_t>(k)] > 0) v[static_cast<std::size_t>(++count)] = k;
  }
}

void simchi(std::int32_t nrow, std::vector<std::int32_t>& rowtot, std::int32_t ncol,
            std::vector<std::int32_t>& coltot, std::vector<std::int32_t>& table,
            const std::vector<double>& expected, double gobs, std::int64_t steps,
            std::int32_t iter, double& p) {
  p = 1.0;
  if (iter < 1) return;
  // The totals become the lists of the non-empty rows and columns.
  std::int32_t nr = 0, nc = 0;
  nonempty(nrow, rowtot, nr);
  nonempty(ncol, coltot, nc);
  // A 2 x 2 change needs two different rows and two different columns; the table is still
  // untouched here.
  if (nr < 2 || nc < 2) return;
  std::int64_t nsample = 10 * static_cast<std::int64_t>(iter);
  std::int64_t count = 0;
  std::int32_t ncell = nrow * ncol;
  auto at = [&](std::int32_t r, std::int32_t c) -> std::int32_t& {
    return table[static_cast<std::size_t>(r - 1) * ncol + c];
  };
  // The table is not reset between samples: each one continues the walk from where the previous
  // one ended.
  for (std::int64_t k = 1; k <= nsample; ++k) {
    if (interrupt::irupt > 0) continue;
    for (std::int64_t step = 0; step < steps; ++step) {
      choose(2, nr, rowtot);
      choose(2, nc, coltot);
      // The two places drawn are distinct, so r1 < r2 and c1 < c2 and the four references name
      // four different cells.
      std::int32_t r1 = std::min(rowtot[1], rowtot[2]), r2 = std::max(rowtot[1], rowtot[2]);
      std::int32_t c1 = std::min(coltot[1], coltot[2]), c2 = std::max(coltot[1], coltot[2]);
      std::int32_t& o11 = at(r1, c1);
      std::int32_t& o12 = at(r1, c2);
      std::int32_t& o21 = at(r2, c1);
      std::int32_t& o22 = at(r2, c2);
      // d = -1 moves a count from the diagonal pair (r1,c1), (r2,c2) to the
      // other two cells, d = +1 back; the ratio of the hypergeometric
      // probabilities of the two tables decides.
      bool down = rngs::random() < 0.5f;
      // With o11 = 3, o12 = 1, o21 = 2, o22 = 4, the move down has ratio 3 * 4 / (2 * 3) = 2,
      // capped to 1, and the move up 1 * 2 / (4 * 5) = 0.1. A move that would take a count from an
      // empty cell gets ratio 0 and is never accepted, so counts cannot turn negative.
      double ratio;
      if (down) {
        ratio = (o11 > 0 && o22 > 0)
                    ? static_cast<double>(o11) * o22 / ((o12 + 1.0) * (o21 + 1.0))
                    : 0.0;
      } else {
        ratio = (o12 > 0 && o21 > 0)
                    ? static_cast<double>(o12) * o21 / ((o11 + 1.0) * (o22 + 1.0))
                    : 0.0;
      }
      if (ratio > 1.0) ratio = 1.0;
      if (rngs::random() < ratio) {
        // Each row and each column involved gains one count and loses one, which preserves all
        // margins.
        int d = down ? -1 : 1;
        o11 += d;
        o22 += d;
        o12 -= d;
        o21 -= d;
      }
    }
    double g = 0.0;
    upchi(ncell, table, expected, g);
    // Ties count as at least as extreme. The caller's gobs comes from upchi with the same expected
    // counts, so revisiting the observed table gives an equal value.
    if (g >= gobs) ++count;
  }
  p = static_cast<double>(count) / static_cast<double>(nsample + 1);
}

void rctest(std::int32_t nrow, std::int32_t ncol, std::vector<std::int32_t>& table,
            std::vector<double>& expected, std::int32_t iter) {
  if (nrow < 2 || ncol < 2) return;
  std::size_t ncell = static_cast<std::size_t>(nrow) * ncol;
  if (expected.size() < ncell + 1) expected.resize(ncell + 1, 0.0);
  std::vector<std::int32_t> rowtot(nrow + 1, 0), coltot(ncol + 1, 0);
  std::int64_t n = 0;
  for (std::int32_t r = 1; r <= nrow; ++r) {
    for (std::int32_t c = 1; c <= ncol; ++c) {
      std::int32_t o = table[(r - 1) * ncol + c];
      rowtot[r] += o;
      coltot[c] += o;
      n += o;
    }
  }
  double dn = static_cast<double>(n);
  // Mean scores, rows and columns scored 0, 1, 2, ...
  double rbar = 0.0, cbar = 0.0;
  if (n > 0) {
    for (std::int32_t r = 1; r <= nrow; ++r) rbar += (r - 1.0) * rowtot[r];
    for (std::int32_t c = 1; c <= ncol; ++c) cbar += (c - 1.0) * coltot[c];
    rbar /= dn;
    cbar /= dn;
  }
  double srr = 0.0, scc = 0.0, src = 0.0;
  for (std::int32_t r = 1; r <= nrow; ++r) {
    for (std::int32_t c = 1; c <= ncol; ++c) {
      std::size_t pos = (r - 1) * static_cast<std::size_t>(ncol) + c;
      // An empty table has no expectations: 0 rather than 0/0.
      expected[pos] = n > 0 ? static_cast<double>(rowtot[r]) * coltot[c] / dn : 0.0;
      double o = table[pos];
      double dr = (r - 1.0) - rbar, dc = (c - 1.0) - cbar;
      srr += o * dr * dr;
      scc += o * dc * dc;
      src += o * dr * dc;
    }
  }
  double g = 0.0;
  upchi(static_cast<std::int32_t>(ncell), table, expected, g);
  std::int32_t df = (nrow - 1) * (ncol - 1);
  double pasy = statfuns::chip(g, df);
  // Linear-by-linear association; not a number when every count lies in one
  // row or one column (shown as "-").
  double trend = (dn - 1.0) * src * src / (srr * scc);
  double ptrend = statfuns::chip(trend, 1);
  bool square = nrow == ncol;
  std::int64_t diag = 0;
  double po = 0.0, kappa = 0.0;
  if (square) {
    double pe = 0.0;
    for (std::int32_t r = 1; r <= nrow; ++r) {
      diag += table[(r - 1) * ncol + r];
      pe += static_cast<double>(rowtot[r]) * coltot[r];
    }
    po = static_cast<double>(diag) / dn;
    pe /= dn * dn;
    // Agreement beyond chance: the table 8, 2 / 1, 9 has po = 17/20 = 0.85 and pe = (10 * 9 + 10 *
    // 11) / 400 = 0.5, so kappa = 0.35 / 0.5 = 0.7.
    kappa = (po - pe) / (1.0 - pe);
  }
  double pmc = 1.0;
  // Everything read from the observed counts must be computed before this point, because simchi
  // leaves a sampled table behind. It also overwrites the totals it is given, so it works on
  // copies.
  if (iter >= 1) {
    std::vector<std::int32_t> rlist(rowtot), clist(coltot);
    // Passing n as the step count makes one sample follow every n proposals: iter = 100 and n = 50
    // give 1000 samples and the 50000 iterations printed below.
    simchi(nrow, rlist, ncol, clist, table, expected, g, n, iter, pmc);
  }

  using formatter::fw;
  using formatter::iw;
  outstream::line();
  outstream::line("    No. complete observations = " + iw(n, 0));
  outstream::line("    LR contingency chi-square = " + fw(g, 7, 1));
  outstream::line("           Degrees of freedom = " + iw(df, 0));
  outstream::line("           Asymptotic P-value = " + pvalue_text(pasy));
  if (iter >= 1) {
    outstream::line(formatter::nx(14) + "Empiric P-value = " + pvalue_text(pmc) + " (" +
                    iw(10 * static_cast<std::int64_t>(iter) * n, 0) + " MCMC iterations)");
  }
  outstream::line("             Trend chi-square = " + statistic_text(trend, 7, 2) + "  " + " (P=" +
                  std::string(text::trim(pstring(ptrend))) + ")");
  if (square) {
    outstream::line(formatter::nx(20) + "Agreement =" + formatter::nx(3) + statistic_text(po, 5, 3) + " " +
                    " (" + iw(diag, 0) + "/" + iw(n, 0) + ")");
    outstream::line(formatter::nx(16) + "Cohen's Kappa =" + formatter::nx(2) + statistic_text(kappa, 7, 4));
  }
}

}  // namespace ctables
