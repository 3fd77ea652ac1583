/*
 * Correlations of latent normal variables are found by one-dimensional minimisation. The minimiser
 * passes its objective nothing but the trial correlation, so tetcor and polycor first place their
 * data in the module variables of brent_mft, where brent_tet and brent_polyr read them. That makes
 * the fits unfit for concurrent use, and the objectives depend on this setup. poltest wraps
 * polycor, refitting the table with single observations removed to get a standard error.
 */
#include "descriptive/polychoric.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "descriptive/brent_mft.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "numerics/brent.hpp"
#include "numerics/statfuns.hpp"

namespace {

using basics::ix;

constexpr double search_tolerance = 1e-12;
// Cells whose model probability is this small carry no information.
constexpr double tiny_probability = 1e-6;
// The threshold below the first category.
constexpr double open_below = -99.0;

// Thresholds from margins tot[1..n] over total: open below for the first
// category, then the normal quantile of the cumulative share.
void thresholds(std::int32_t n, const std::vector<double>& tot, double total,
                std::vector<double>& t) {
  t.assign(ix(n) + 1, 0.0);
  double cum = 0.0;
  for (std::int32_t i = 1; i <= n; ++i) {
    // cum still excludes category i, so t[i] is its lower bound. Margins 20, 30, 50 of 100 give
    // -99, ppnd(0.2) = -0.84 and ppnd(0.5) = 0.
    t[ix(i)] = i == 1 ? open_below : statfuns::ppnd(cum / total);
    cum += tot[ix(i)];
  }
}

// Empties the table state after a fit. With zero dimensions brent_polyr would return 0, so all
// evaluations must come before this.
void release() {
  using namespace brent_mft;
  obs_table_nr = obs_table_nc = 0;
  row_thresh = {};
  col_thresh = {};
  obs_table = {};
  obs_table_probs = {};
}

}  // namespace

namespace polychoric {

double brent_tet(double r) {
  const double d = brent_mft::obsp - statfuns::mvbvu(brent_mft::dev, brent_mft::dev, r);
  return d * d;
}

double tetcor(double k, double lambda) {
  // Example: K = 0.1 and lambda = 2 give a joint probability of 0.02 and a threshold of about
  // 1.28.
  brent_mft::obsp = k * k * lambda;
  brent_mft::dev = -statfuns::ppnd(k);
  return brent::brent(0.0, 1.0, [](double& r) { return brent_tet(r); }, search_tolerance);
}

double brent_polyr(double rho) {
  using namespace brent_mft;
  const std::int32_t r = obs_table_nr, c = obs_table_nc;
  const auto w = static_cast<std::size_t>(r) + 2;  // rows 1..r + 1 of U
  // U(i, j) holds the probability of lying above both row threshold i and column threshold j. Row
  // r + 1 is never filled and stays zero, which closes the last category at infinity.
  std::vector<double> u((static_cast<std::size_t>(c) + 2) * w, 0.0);
  auto U = [&](std::int32_t i, std::int32_t j) -> double& { return u[ix(j) * w + ix(i)]; };
  for (std::int32_t i = r; i >= 1; --i)
    for (std::int32_t j = c; j >= 1; --j)
      U(i, j) = statfuns::mvbvu(row_thresh[ix(i)], col_thresh[ix(j)], rho);
  double sum = 0.0;
  for (std::int32_t i = 1; i <= r; ++i) {
    // The rectangle between consecutive thresholds: the strip of row i
    // above column threshold j less the cells of the strip to its right.
    double right = 0.0;
    for (std::int32_t j = c; j >= 1; --j) {
      const double pi = U(i, j) - U(i + 1, j) - right;
      right += pi;
      const std::size_t cell = ix(i - 1 + (j - 1) * r + 1);
      // An empty cell adds nothing to the G statistic and would put log(0) into the sum.
      if (obs_table[cell] > 0.0 && pi > tiny_probability)
        sum += obs_table[cell] * std::log(obs_table_probs[cell] / pi);
    }
  }
  return sum;
}

void polycor(std::int32_t r, std::int32_t c, const std::vector<std::int32_t>& counts, double& rho,
             double& assoc, double& fit) {
  using namespace brent_mft;
  obs_table_nr = r;
  obs_table_nc = c;
  const std::size_t ncell = ix(r) * ix(c);
  obs_table.assign(ncell + 1, 0.0);
  obs_table_probs.assign(ncell + 1, 0.0);
  std::vector<double> rowtot(ix(r) + 1, 0.0), coltot(ix(c) + 1, 0.0);
  double n = 0.0;
  for (std::int32_t j = 1; j <= c; ++j)
    for (std::int32_t i = 1; i <= r; ++i) {
      const std::size_t cell = ix(i - 1 + (j - 1) * r + 1);
      const double v = counts[cell];
      obs_table[cell] = v;
      rowtot[ix(i)] += v;
      coltot[ix(j)] += v;
      n += v;
    }
  // An empty table gets a divisor of 1 instead of 0.
  const double total = n > 0.0 ? n : 1.0;
  for (std::size_t k = 1; k <= ncell; ++k) obs_table_probs[k] = obs_table[k] / total;
  // The thresholds come from the margins once and stay fixed, which leaves rho as the sole unknown
  // of the search.
  thresholds(r, rowtot, total, row_thresh);
  thresholds(c, coltot, total, col_thresh);
  rho = brent::brent(-1.0, 1.0, [](double& x) { return brent_polyr(x); }, search_tolerance);
  // brent_polyr gives half of G, hence the doubling. The drop in G from rho = 0 to the fitted rho
  // is the likelihood-ratio chi-square for association. Both need the module tables, so release
  // comes last.
  fit = 2.0 * brent_polyr(rho);
  assoc = 2.0 * brent_polyr(0.0) - fit;
  release();
}

void poltest(std::int32_t r, std::int32_t c, std::vector<std::int32_t>& counts) {
  using formatter::fw;
  using formatter::gw;
  const std::size_t ncell = ix(r) * ix(c);
  // polycor reads the table column by column.
  std::vector<std::int32_t> bycol(ncell + 1, 0);
  // Maps a row-by-row slot to its column-by-column slot: in a 2 x 3 table slot 3, cell (1, 3),
  // goes to 0 + 2 * 2 + 1 = 5.
  auto colpos = [&](std::size_t rowpos) {
    const std::size_t i = (rowpos - 1) / ix(c), j = (rowpos - 1) % ix(c);
    return i + j * ix(r) + 1;
  };
  double n = 0.0;
  for (std::size_t k = 1; k <= ncell; ++k) {
    bycol[colpos(k)] = counts[k];
    n += counts[k];
  }
  double rho = 0.0, assoc = 0.0, fit = 0.0;
  polycor(r, c, bycol, rho, assoc, fit);

  // Leave-one-out jackknife, one refit per non-empty cell.
  std::vector<double> pseudo(ncell + 1, rho);
  for (std::size_t k = 1; k <= ncell; ++k) {
    if (bycol[k] <= 0) continue;
    // Observations in one cell are interchangeable, so a single refit serves them all and the sums
    // below weight it by the cell count. The count must be put back before the next cell is tried.
    --bycol[k];
    double rk = 0.0, a = 0.0, f = 0.0;
    polycor(r, c, bycol, rk, a, f);
    ++bycol[k];
    // Jackknife pseudo-value: n = 100, rho = 0.5 and rk = 0.49 give 50 - 48.51 = 1.49.
    pseudo[k] = n * rho - (n - 1.0) * rk;
  }
  double est = 0.0;
  for (std::size_t k = 1; k <= ncell; ++k) est += bycol[k] * pseudo[k];
  est /= n > 0.0 ? n : 1.0;
  double ss = 0.0;
  for (std::size_t k = 1; k <= ncell; ++k) ss += bycol[k] * (pseudo[k] - est) * (pseudo[k] - est);
  // Standard error of the mean of the n pseudo-values; the lower bound of 1 covers n of 0 or 1.
  const double se = std::sqrt(ss / std::max(1.0, n * (n - 1.0)));

  outstream::line();
  outstream::line("Polychoric r = " + fw(rho, 7, 4));
  outstream::line("Jackknife  r = " + fw(est, 7, 4) + " (SE=" + fw(se, 7, 4) + ")");
  outstream::line("    Assoc X2 = " + gw(assoc, 12, 4) + " (P=" + pstring(statfuns::chip(assoc, 1)) +
                  ")");
  // The rc - 1 free cells less r - 1 and c - 1 thresholds and one correlation. A 2 x 2 table
  // leaves 0, so no fit test is printed; a 3 x 3 table leaves 3.
  const std::int32_t df = (r - 1) * (c - 1) - 1;
  if (df >= 1) {
    outstream::line("Model fit X2 = " + gw(fit, 12, 4));
    outstream::line("          df = " + formatter::iw(df, 0));
    outstream::line("     P-value = " + pstring(statfuns::chip(fit, df)));
  }
}

}  // namespace polychoric
