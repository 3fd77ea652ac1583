/*
 * Fits a mixture of distributions to one trait and prints the result. Values from the active
 * pedigrees are gathered into a table of distinct values with counts, which is sorted, drawn as a
 * histogram and handed to the fit. The fit picks starting values from the ranks of the distinct
 * values, then alternates densities and parameter updates until the log-likelihood settles or a
 * parameter check fails. The table must be sorted before the fit, because the range check takes
 * the smallest and largest value from its ends. Only a converged fit reaches the shared
 * last-results store.
 */
#include "numerics/mixtures.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "numerics/histogram.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/status.hpp"
#include "foundations/table_cell_type.hpp"
#include "foundations/text.hpp"
#include "numerics/statresults.hpp"
#include "numerics/statfuns.hpp"

namespace {

using contingency_table::Table_data;
using formatter::fw;
using formatter::iw;

constexpr double missing = basics::missing_real;
// Floor for a mixture density. The log-likelihood and the weights must use the same floor, so that
// a value too far from the components to count is left out of both.
constexpr double tiny = 1e-25;

using basics::ix;

// The default covers family 1 and any unlisted code, as in density and normal_family.
const char* family_name(int family) {
  switch (family) {
    case 2: return "Norm: 1 SD";
    case 3: return "Exponentl ";
    case 4: return "Poisson   ";
    default: return "  Normal  ";
  }
}

bool normal_family(int family) { return family != 3 && family != 4; }

// Returns the first fault found, or mix_converged. The conditions are written negated so that a
// NaN fails them too. Normal means must lie strictly inside the range of the values, while the
// other families may sit on its ends.
int check_parameters(int family, int g, double xmin, double xmax, const std::vector<double>& p,
                     const std::vector<double>& mu, const std::vector<double>& sd) {
  for (int j = 1; j <= g; ++j) {
    if (!(p[ix(j)] > 0.0 && p[ix(j)] <= 1.0)) return mixtures::mix_bad_proportion;
    const double m = mu[ix(j)];
    if (normal_family(family)) {
      if (!(m > xmin && m < xmax)) return mixtures::mix_bad_mean;
      if (!(sd[ix(j)] > 0.0)) return mixtures::mix_bad_sd;
    } else if (!(m >= xmin && m <= xmax)) {
      return mixtures::mix_bad_mean;
    }
  }
  // Components with the same parameters would get the same weights in each step and could never
  // separate. Normal components may share a mean as long as their standard deviations differ.
  for (int a = 1; a <= g; ++a) {
    for (int b = a + 1; b <= g; ++b) {
      if (mu[ix(a)] != mu[ix(b)]) continue;
      if (!normal_family(family)) return mixtures::mix_equal_means;
      if (sd[ix(a)] == sd[ix(b)]) return mixtures::mix_equal_components;
    }
  }
  return mixtures::mix_converged;
}

// The constant left out of the normal density cancels in the weights. It shifts the log-likelihood
// equally for any g, so normal fits compare with each other but not with families 3 and 4, which
// are complete densities.
double density(int family, double x, double mu, double sd) {
  switch (family) {
    case 3: return std::exp(-x / mu) / mu;
    case 4: return std::exp(statfuns::dpois(x, mu));
    default: {
      const double z = (x - mu) / sd;
      return std::exp(-z * z / 2.0) / sd;
    }
  }
}

}  // namespace

namespace mixtures {

void mixture(int family, int g, std::int32_t k, const std::vector<double>& x,
             const std::vector<std::int32_t>& n, std::vector<double>& props,
             std::vector<double>& means, std::vector<double>& sds,
             std::vector<std::vector<double>>& dens, std::vector<double>& mixdens, double nobs,
             double& loglik, int& fault, int plevel) {
  fault = mix_converged;
  loglik = 0.0;
  // An empty problem returns as converged with log-likelihood 0 and leaves the parameters as they
  // came.
  if (k < 1 || g < 1) return;
  const double xmin = x[1], xmax = x[ix(k)];
  std::vector<double> wsum(ix(g) + 1), wx(ix(g) + 1), wss(ix(g) + 1);
  // The densities of the current parameters and their log-likelihood.
  auto estep = [&]() {
    double ll = 0.0;
    for (std::int32_t i = 1; i <= k; ++i) {
      double s = 0.0;
      for (int j = 1; j <= g; ++j) {
        const double f = density(family, x[ix(i)], means[ix(j)], sds[ix(j)]);
        dens[ix(i)][ix(j)] = f;
        s += props[ix(j)] * f;
      }
      mixdens[ix(i)] = s;
      if (s > tiny) ll += n[ix(i)] * std::log(s);
    }
    return ll;
  };
  double previous = 0.0;
  for (int iter = 1;; ++iter) {
    if (plevel >= 3) {
      outstream::line();
      // The likelihood listed is that of the iteration before, 0 on the first, while the
      // parameters are those about to be used.
      outstream::line("Iter:" + iw(iter, 5) + " LL:" + fw(previous, 13, 4) + " Ifail:" + iw(fault, 2));
      outstream::line();
      for (int j = 1; j <= g; ++j)
        outstream::line(" " + iw(j, 4) + " " + fw(means[ix(j)], 12, 4) + "  " + fw(sds[ix(j)], 12, 4) +
                        "  " + fw(props[ix(j)], 6, 4));
    }
    if (iter > 2000) {
      fault = mix_too_many_iterations;
      break;
    }
    fault = check_parameters(family, g, xmin, xmax, props, means, sds);
    if (fault != mix_converged) {
      // Stopped before any E step: the likelihood and densities returned
      // are those of the starting values, so that fits compared with this
      // one are not compared with a likelihood of 0.
      if (iter == 1 && (fault == mix_bad_mean || fault == mix_equal_means ||
                        fault == mix_equal_components)) {
        loglik = estep();
        if (!std::isfinite(loglik)) loglik = 0.0;
      }
      // Leaves without the closing loop, so sds for families 3 and 4 are not derived from the
      // means here.
      return;
    }
    const double ll = estep();
    loglik = ll;

    // M step, from the parameters of this iteration.
    for (int j = 1; j <= g; ++j) {
      wsum[ix(j)] = wx[ix(j)] = wss[ix(j)] = 0.0;
      for (std::int32_t i = 1; i <= k; ++i) {
        const double s = mixdens[ix(i)];
        // The weight leaves out the proportion: the posterior count of component j is props[j]
        // times wsum[j]. In the ratios for the mean and the family 1 deviation the proportion
        // cancels.
        const double w = s > tiny ? n[ix(i)] * dens[ix(i)][ix(j)] / s : 0.0;
        // Deviations are taken from the mean that entered this iteration, since the new one is
        // known only after the pass over the values.
        const double d = x[ix(i)] - means[ix(j)];
        wsum[ix(j)] += w;
        wx[ix(j)] += w * x[ix(i)];
        wss[ix(j)] += w * d * d;
      }
    }
    double pooled = 0.0;
    // Needs the old proportions, so it must run before the next loop overwrites them.
    for (int j = 1; j <= g; ++j) pooled += props[ix(j)] * wss[ix(j)];
    double others = 0.0;
    for (int j = 1; j <= g; ++j) {
      if (family == 1) sds[ix(j)] = std::sqrt(wss[ix(j)] / wsum[ix(j)]);
      if (family == 2) sds[ix(j)] = std::sqrt(pooled / nobs);
      means[ix(j)] = wx[ix(j)] / wsum[ix(j)];
      if (j < g) {
        // With proportion 0.4, wsum 50 and 100 observations the new proportion is 0.4 * 50 / 100 =
        // 0.2.
        props[ix(j)] = props[ix(j)] * wsum[ix(j)] / nobs;
        others += props[ix(j)];
      } else {
        // The last proportion takes the remainder, so the sum stays 1; with g = 1 it is 1.
        props[ix(j)] = 1.0 - others;
      }
    }
    // Tested after the update, so the returned parameters are one step past the returned loglik,
    // dens and mixdens.
    if (std::fabs(ll - previous) <= 1e-6) break;
    previous = ll;
  }
  for (int j = 1; j <= g; ++j) {
    if (family == 3) sds[ix(j)] = means[ix(j)];
    if (family == 4) sds[ix(j)] = std::sqrt(means[ix(j)]);
  }
}

int fitmix(int g, int family, const Table_data& table, std::vector<std::vector<double>>& dens,
            std::vector<double>& mixdens, std::vector<double>& props, std::vector<double>& means,
            std::vector<double>& sds, double& m2ll, std::int32_t& npar, int plevel) {
  g = std::max(g, 1);
  const std::int32_t k = table.ncells;
  npar = family == 1 ? 2 * g : family == 2 ? g + 1 : g;
  props.assign(ix(g) + 1, 1.0 / g);
  means.assign(ix(g) + 1, 0.0);
  sds.assign(ix(g) + 1, 0.0);
  dens.assign(ix(k) + 1, std::vector<double>(ix(g) + 1, 0.0));
  mixdens.assign(ix(k) + 1, 0.0);
  m2ll = 0.0;
  if (k < 1 || table.total < 1) return mix_converged;

  std::vector<double> x(ix(k) + 1, 0.0);
  std::vector<std::int32_t> n(ix(k) + 1, 0);
  for (std::int32_t i = 1; i <= k; ++i) {
    // order maps rank to cell, which puts x in ascending order for a sorted table.
    table_cell_type::get_table_cell(table.cells[ix(table.order[ix(i)])][1], nullptr, &x[ix(i)]);
    n[ix(i)] = table.counts[ix(i)];
  }
  // Spreads the starting means evenly over the ranks: k = 9 and g = 2 take ranks 3 and 6. With k =
  // 2 and g = 2 both fall on rank 1, and mixture stops with mix_bad_mean for normal families or
  // mix_equal_means for the others.
  for (int j = 1; j <= g; ++j)
    means[ix(j)] = x[ix(std::max<std::int32_t>(1, (j * k) / (g + 1)))];
  double sd = std::sqrt(x[ix(std::max(1, 3 * k / 4))] - x[ix(std::max(1, k / 4))]);
  // The two ranks coincide for small k, such as k = 2 where both are 1, and a zero deviation would
  // fail the parameter check.
  if (!(sd > 0.0)) sd = 0.01;
  for (int j = 1; j <= g; ++j) sds[ix(j)] = family == 4 ? std::sqrt(means[ix(j)]) : sd;

  double loglik = 0.0;
  int fault = 0;
  mixture(family, g, k, x, n, props, means, sds, dens, mixdens, static_cast<double>(table.total),
          loglik, fault, plevel);
  // Keeps a zero likelihood from becoming negative zero. m2ll is set before the fault test, so a
  // failed fit returns it too.
  m2ll = loglik == 0.0 ? 0.0 : -2.0 * loglik;
  if (fault != mix_converged) {
    outstream::line();
    outstream::line("ERROR: Problem encountered in estimating " + iw(g, 0) + " mixtures model IFAIL=" +
                    iw(fault, 0) + ".");
    outstream::line();
    // The parameters where the iteration stopped are no estimates: neither
    // the posterior probabilities nor the summary is shown.
    return fault;
  }

  if (plevel >= 2) {
    outstream::line(" Rank  Trait value    Obs    Posterior probabilities ");
    outstream::line(" " + std::string(55, '-'));
    for (std::int32_t i = 1; i <= k; ++i) {
      std::string row = iw(i, 4) + fw(x[ix(i)], 12, 4) + iw(n[ix(i)], 8);
      for (int j = 1; j <= g; ++j) {
        row += "  " + fw(props[ix(j)] * dens[ix(i)][ix(j)] / mixdens[ix(i)], 5, 3);
        // Wraps after five probabilities unless the row is complete: g = 7 prints 5 and 2, g = 5
        // one line.
        if (j % 5 == 0 && j < g) {
          outstream::line(row);
          row.clear();
        }
      }
      outstream::line(row);
    }
  }
  if (plevel >= 0) {
    outstream::line();
    outstream::line(std::string("Distribution type    = ") + family_name(family));
    outstream::line("No. of distributions = " + iw(g, 8));
    outstream::line("No. of observations  = " + iw(table.total, 8));
    outstream::line("No. of unique values = " + iw(k, 8));
    outstream::line("-2*Loglikelihood     = " + fw(m2ll, 13, 4));
    outstream::line();
    outstream::line(" Dist       Mean      Standard Dev  Proportion");
    outstream::line(" " + std::string(45, '-'));
    for (int j = 1; j <= g; ++j)
      outstream::line(" " + iw(j, 4) + " " + fw(means[ix(j)], 14, 4) + "  " + fw(sds[ix(j)], 12, 4) +
                      "  " + fw(props[ix(j)], 6, 4));
  }
  return fault;
}

}  // namespace mixtures

int domix(std::string_view name, std::int32_t col, int g, int family, int nbins,
          std::string_view epsfile, const ped_class::Ped_data& work, double& m2ll,
          std::int32_t& npar, int width, int decimals, int plevel) {
  const std::string rule(48, '-');
  outstream::line();
  outstream::line(rule);
  outstream::line("Mixture distributions for trait " + text::quoted(text::trim(name)));
  outstream::line(rule);
  Table_data table;
  contingency_table::setup_table(1, 100, table);
  std::vector<double> v(2, 0.0);
  for (std::int32_t k = 1; k <= work.nped; ++k) {
    if (work.actset[ix(k)] < 1) continue;
    // The members of pedigree k are num[k-1] + 1 to num[k].
    for (std::int32_t i = work.num[ix(k - 1)] + 1; i <= work.num[ix(k)]; ++i) {
      const double value = ped_class::plocus_el(work, i, col);
      if (value == missing) continue;
      v[1] = value;
      contingency_table::insert_table(1, v, table, 1);
    }
  }
  // fitmix reads the values through the table's order, so the sort must come first.
  contingency_table::sort_table(1, table);
  dohist(name, std::min(nbins, table.ncells), 1, table, width, decimals, epsfile);
  if (plevel >= 0) {
    histogram::filliben(table, plevel);
    histogram::symtest(table, plevel);
  }
  std::vector<std::vector<double>> dens;
  std::vector<double> mixdens, props, means, sds;
  const int fault = mixtures::fitmix(g, family, table, dens, mixdens, props, means, sds, m2ll, npar, plevel);
  contingency_table::clean_table(table);
  // A failed fit has no likelihood for `lrt` to compare.
  if (fault != mixtures::mix_converged) return status::no_convergence;
  // Any whlik other than 2 selects slot 1.
  const std::int32_t slot = statresults::whlik == 2 ? 2 : 1;
  statresults::mlik[ix(slot)] = m2ll;
  statresults::mpar[ix(slot)] = npar;
  return status::ok;
}
