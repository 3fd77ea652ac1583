#include "models/regression.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

#include "dataset/allele_frequencies.hpp"
#include "dataset/covariate_data.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/valuetext.hpp"
#include "foundations/comp_ops.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/rngs.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "models/glm_fit.hpp"
#include "models/glm_types.hpp"
#include "numerics/as164.hpp"
#include "numerics/as164_class.hpp"
#include "numerics/genedrop_sim.hpp"
#include "numerics/markerscan.hpp"
#include "numerics/montecarlo.hpp"
#include "numerics/separation.hpp"
#include "numerics/statfuns.hpp"
#include "numerics/teststats.hpp"
#include "sampling/genotype_probs.hpp"

using formatter::fw;
using formatter::gw;
using formatter::iw;

namespace regression {

namespace {

using basics::ix;
using basics::missing;
constexpr double missing_real = basics::missing_real;

const std::string dashes48(48, '-');
const char* const one_value_error = "ERROR: The trait takes one value only among the members in the fit.";

bool active_pedigree(const ped_class::Ped_data& ped, std::int32_t k) { return ped.actset[ix(k)] >= 1; }

std::string trimmed(std::string_view s) { return std::string(text::trim(s)); }

// An allele's text adjusted left in a field of w characters.
std::string left_allele(std::int32_t a, int w) {
  return text::pad(text::trim(wrall(a, 3)), static_cast<std::size_t>(w));
}

// Two-tailed P of a coefficient: Student's t on the residual degrees of
// freedom df of a linear fit (the normal tail would be too small in small
// samples), the normal tail for the likelihood fits (df 0); 1 without a
// variance.
double coefficient_p(double b, double v, std::int32_t df = 0) {
  if (!(v > 0.0)) return 1.0;
  const double t = std::fabs(b) / std::sqrt(v);
  if (df >= 1) return std::min(1.0, 2.0 * statfuns::tp(t, df));
  return std::min(1.0, 2.0 * statfuns::zp(t));
}

// The columns of a model, their labels and the place of the chosen marker.
struct Columns_plan {
  std::int32_t p = 0;                 // design columns, the intercept first
  std::int32_t g = 0;                 // the chosen marker's columns
  std::int32_t first_marker = 0;      // its first column (0 when it has none)
  std::vector<std::string> labels;    // [1..p]
  // [1..n-1] each position's design column, and the place of its mean in
  // fixeff's numbering (0 for the chosen marker and categorical ones).
  std::vector<std::int32_t> col_of, mean_of;
};

// Columns and labels of list[1..n-1], as covariate_data::fixeff lays them
// out; notes a chosen marker or a categorical covariate of fewer than two
// levels.
void plan_columns(std::int32_t n, const std::vector<std::int32_t>& list, const locus_data::Locus_view& loci,
                  std::int32_t marker, int coding, const alleles_class::Allele_data& alleles,
                  const covariate_data::Variable_data& vars, Columns_plan& c) {
  c.labels.assign(1, std::string());
  c.labels.push_back("Intercept");
  c.g = 0;
  c.first_marker = 0;
  std::int32_t col = 1;
  std::int32_t cat = 0;
  std::int32_t mc = 0;
  c.col_of.assign(ix(n) + 1, 0);
  c.mean_of.assign(ix(n) + 1, 0);
  for (std::int32_t w = 1; w < n; ++w) {
    const std::int32_t k = list[ix(w)];
    c.col_of[ix(w)] = col + 1;
    const std::int32_t code = loci.loctyp[ix(k)];
    const std::string& name = loci.loc[ix(k)];
    if (k == marker) {
      const std::int32_t nall = alleles.nall;
      const std::int32_t levels = coding == 1 ? nall : nall * (nall + 1) / 2;
      if (levels <= 1)
        outstream::line("NOTE: " + trimmed(name) + " has only " + std::to_string(levels) + " levels.");
      c.g = std::max(levels - 1, 0);
      if (c.g > 0) c.first_marker = col + 1;
      if (coding == 1) {
        for (std::int32_t a = 2; a <= nall; ++a)
          c.labels.push_back(text::pad(name, 10) + "*" + left_allele(alleles.alleles[ix(a)], 3));
      } else {
        for (std::int32_t hi = 1; hi <= nall; ++hi)
          for (std::int32_t lo = 1; lo <= hi; ++lo) {
            if (hi == 1) continue;
            c.labels.push_back(text::pad(name, 8) + "*" + trimmed(wrall(alleles.alleles[ix(lo)], 3)) +
                               "/" + left_allele(alleles.alleles[ix(hi)], 3));
          }
      }
      col += c.g;
      ++mc;
    } else if (code == locus_types::categorical && cat < vars.ncat) {
      const std::int32_t levels = vars.levels[ix(++cat)].ncells;
      if (levels < 2)
        outstream::line("NOTE: " + trimmed(name) + " has only " + std::to_string(levels) + " levels.");
      for (std::int32_t l = 2; l <= levels; ++l)
        c.labels.push_back(text::pad(name, 10) + "*" + text::pad(std::to_string(l), 3));
      col += std::max(levels - 1, 0);
      mc += std::max(levels - 1, 0);
    } else {
      c.labels.push_back(name);
      ++col;
      c.mean_of[ix(w)] = ++mc;
    }
  }
  c.p = col;
}

// The coefficient table: sign -1 shows each coefficient negated (the
// generalised models' convention), the standard errors and tests as they are.
void print_coefficients(const Columns_plan& c, const std::vector<double>& b, const std::vector<double>& cov,
                        double sign, std::int32_t df, const std::vector<bool>& aliased = {}) {
  outstream::line();
  outstream::line("    Variable             Beta    Stand Error        t-Value");
  outstream::line("  " + std::string(57, '-'));
  for (std::int32_t j = 1; j <= c.p; ++j) {
    if (ix(j) < aliased.size() && aliased[ix(j)]) {
      outstream::line("  " + text::pad(c.labels[ix(j)], 14) + " " + formatter::aw("(aliased)", 12));
      continue;
    }
    const double v = cov[ix(j) * (ix(j) + 1) / 2];
    const double se = v > 0.0 ? std::sqrt(v) : 0.0;
    const double t = se > 0.0 ? std::fabs(b[ix(j)]) / se : 0.0;
    const double p = coefficient_p(b[ix(j)], v, df);
    outstream::line("  " + text::pad(c.labels[ix(j)], 14) + " " + fw(sign * b[ix(j)], 12, 4) + "   " +
                    fw(se, 12, 4) + "   " + fw(t, 12, 4) + " " + teststats::phist(p, p));
  }
}

std::string percent(std::int32_t part, std::int32_t whole) {
  const float pc = whole > 0 ? static_cast<float>(100 * part) / static_cast<float>(whole) : 0.0f;
  return fw(static_cast<double>(pc), 5, 1);
}

// Work rooms of the fits, sized once and kept (a scan fits every marker).
struct Work {
  covariate_data::Variable_data vars;
  std::vector<std::vector<double>> row;   // fixeff's row 1
  std::vector<double> w, alias_work;      // a triangle row
  std::vector<double> sums;               // covariate sums (fixeff's column numbering)
  Columns_plan plan;
  glm_fit::Glm_problem glm;
  std::vector<double> z0, w0;             // start values of the working response and weight
  std::vector<std::int32_t> extended;     // the list with offset and censoring
  std::vector<std::int32_t> single;       // a one-locus list
  genedrop::genotype_set drop;
  std::array<std::vector<double>, 3> count_sums;  // the linear scan's sums by allele count
  std::vector<double> left;                       // its cross products of the typed members
};
Work work;

// The logistic scan's outcome of every member, kept for the scan under
// way (markerscan::current_scan; outside a scan, read on every call).
struct Outcome_cache {
  static constexpr std::uint8_t none = 0, event = 1, out = 2;  // control, case, no value
  std::uint64_t scan = 0;
  const ped_class::Ped_data* ped = nullptr;
  std::int32_t column = 0;  // the trait's
  int code = 0;             // and its comparison
  double threshold = 0.0;
  std::vector<std::uint8_t> outcome;  // [1..nobs]
};
Outcome_cache outcome_cache;

void grow_triangle(std::int32_t np) {
  const std::size_t na = ix(np) * ix(np + 1) / 2 + 1;
  as164_class::r.assign(na, 0.0);
  as164_class::cov.assign(na, 0.0);
  as164_class::b.assign(ix(np) + 1, 0.0);
}

// Whether position k of a list is observed for member i.
bool observed_at(std::int32_t i, std::int32_t k, const locus_data::Locus_view& loci, const ped_class::Ped_data& ped) {
  work.single.assign(2, 0);
  work.single[1] = k;
  return covariate_data::complete(false, i, 1, work.single, loci.locpos, loci.loctyp, ped);
}

// The prediction of member i from the fit in as164_class::b; replaced is
// set when a covariate value had to be replaced by its mean.
double predict(std::int32_t i, std::int32_t n, const std::vector<std::int32_t>& list,
               const locus_data::Locus_view& loci, const Regress_options& o,
               const alleles_class::Allele_data& alleles, const ped_class::Ped_data& ped, bool& replaced) {
  replaced = false;
  covariate_data::fixeff(i, 1, true, o.marker, o.coding, alleles, n, list, loci.nloci, loci.loctyp, loci.locpos,
                         work.vars, ped, work.row, 1);
  const std::vector<double>& x = work.row[1];
  const Columns_plan& c = work.plan;
  // The chosen marker's columns from its stored alleles, filled in or not;
  // nothing from a missing genotype.
  std::vector<double>& row = work.row[1];
  if (c.g > 0) {
    const std::int32_t q = loci.locpos[ix(o.marker)];
    std::int32_t a1 = 0, a2 = 0;
    ped_class::get_geno(i, q, q + 1, ped, a1, a2);
    for (std::int32_t j = 0; j < c.g; ++j) row[ix(c.first_marker + j)] = 0.0;
    if (a1 != missing && a2 != missing && a1 != 0 && a2 != 0) {
      const std::int32_t p1 = allele_frequencies::getnam(std::abs(a1), alleles) - 1;
      const std::int32_t p2 = allele_frequencies::getnam(std::abs(a2), alleles) - 1;
      if (o.coding == 1) {
        if (p1 >= 1) row[ix(c.first_marker + p1 - 1)] += 1.0;
        if (p2 >= 1 && !locus_types::ishaploid(loci.loctyp[ix(o.marker)])) row[ix(c.first_marker + p2 - 1)] += 1.0;
      } else if (p1 >= 0 && p2 >= 0) {
        const std::int32_t lo = std::min(p1, p2), hi = std::max(p1, p2);
        const std::int32_t g = lo + hi * (hi + 1) / 2;
        if (g >= 1) row[ix(c.first_marker + g - 1)] = 1.0;
      }
    }
  }
  for (std::int32_t w = 1; w < n; ++w)
    if (list[ix(w)] != o.marker && !observed_at(i, list[ix(w)], loci, ped)) replaced = true;
  double pred = 0.0;
  for (std::int32_t j = 1; j <= c.p; ++j) pred += as164_class::b[ix(j)] * x[ix(j)];
  return pred;
}

// The scan's line for each of the chosen marker's columns (plevel >= 0)
// and the P of its last column, from the fit in as164_class.
void scan_lines(const Regress_options& o, const locus_data::Locus_view& loci,
                const alleles_class::Allele_data& alleles, std::int32_t nobs, Fit_slots out) {
  const Columns_plan& c = work.plan;
  const std::vector<double>& b = as164_class::b;
  const std::vector<double>& cov = as164_class::cov;
  for (std::int32_t j = 0; j < c.g; ++j) {
    const std::int32_t col = c.first_marker + j;
    const double v = cov[ix(col) * (ix(col) + 1) / 2];
    const double se = v > 0.0 ? std::sqrt(v) : 0.0;
    const double z = v > 0.0 ? std::fabs(b[ix(col)]) / se : 0.0;
    out.pval = coefficient_p(b[ix(col)], v, nobs - c.p);
    if (o.plevel < 0) continue;
    const std::string sep(1, outstream::tabsep);
    // Allele j + 2 of the sorted list against the one before it.
    const std::int32_t a = o.coding == 1 ? j + 2 : 2;
    const std::string pair = trimmed(wrall(alleles.alleles[ix(a)], 3)) + sep +
                             trimmed(wrall(alleles.alleles[ix(a - 1)], 3));
    outstream::line(text::pad(loci.loc[ix(o.marker)], 20) + sep + formatter::aw(pair, 6) + sep +
                    fw(alleles.freqs[ix(a)], 4, 2) + sep + iw(nobs, 6) + sep + gw(b[ix(col)], 10, 4) + sep +
                    gw(se, 10, 4) + sep + gw(z, 10, 4) + sep + pstring(out.pval) + sep + "SNP");
  }
}

// Solves the fit in the triangle of np columns over nobs members: the
// coefficients and their covariance into as164_class, the sums of squares
// of the model (columns 2..np-1) and of the residuals with their degrees
// of freedom.
void solve_linear(std::int32_t np, std::int32_t nobs, double& ssr, double& dfr, double& sse, double& dfe) {
  const std::int32_t na = np * (np + 1) / 2;
  int fault = 0;
  work.alias_work.resize(ix(np) + 1);
  as164::alias(as164_class::r, na, np, 1e-15, work.alias_work, fault);
  as164::bsub(as164_class::r, na, np, as164_class::b, np, fault);
  as164::var(as164_class::r, na, as164_class::cov, na, np, nobs, 1, fault);
  ssr = dfr = sse = dfe = 0.0;
  for (std::int32_t k = 2; k < np; ++k) {
    double ss = 0.0, df = 0.0;
    as164::sscomp(as164_class::r, na, np, nobs, k, ss, df, fault);
    ssr += ss;
    dfr += df;
  }
  as164::sscomp(as164_class::r, na, np, nobs, 0, sse, dfe, fault);
}

// nobs (ln SST - ln SSE), each logarithm taken when its sum is positive.
double likelihood_measure(std::int32_t nobs, double ssr, double sse) {
  const double sst = ssr + sse;
  double lik = 0.0;
  if (sst > 0.0) lik += std::log(sst);
  if (sse > 0.0) lik -= std::log(sse);
  return nobs * lik;
}

}  // namespace

int regress(const Regress_options& o, std::int32_t n, const std::vector<std::int32_t>& list,
            const locus_data::Locus_view& loci, const alleles_class::Allele_data& alleles,
            ped_class::Ped_data& ped, Fit_slots out, Regress_result* result) {
  out.pval = 1.0;
  out.lik = 0.0;
  out.npar = 0;
  Regress_result res;
  const std::int32_t trait = list[ix(n)];
  const std::string tname = trimmed(loci.loc[ix(trait)]);
  if (o.mode >= 0) {
    outstream::line();
    outstream::line(dashes48);
    outstream::line("Linear regression analysis of trait \"" + tname + "\"");
    outstream::line(dashes48);
  }
  const std::int32_t nall = o.marker != missing ? alleles.nall : 0;
  covariate_data::varlevels(2, o.marker, nall, n, list, loci.loc, loci.loctyp, loci.locpos, ped, work.vars,
                            o.plevel);
  Columns_plan& c = work.plan;
  plan_columns(n, list, loci, o.marker, o.coding, alleles, work.vars, c);
  const std::int32_t p = c.p;
  const std::int32_t np = p + 1;
  const std::int32_t na = np * (np + 1) / 2;
  grow_triangle(np);
  as164::inicov(np, na, as164_class::r);
  as164_class::as164_nterms = np;
  // Covariate sums in fixeff's numbering of means (a marker one column, a
  // categorical covariate as many as it has indicators), the chosen marker
  // and the categorical covariates left at 0.
  const std::int32_t nmeans = work.vars.ncol + 1;
  work.sums.assign(ix(nmeans) + 1, 0.0);
  work.w.resize(ix(np) + 1);
  std::int32_t nobs = 0, total = 0;
  double ymin = std::numeric_limits<double>::infinity(), ymax = -ymin;
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    if (!active_pedigree(ped, k)) continue;
    for (std::int32_t i = ped.num[ix(k - 1)] + 1; i <= ped.num[ix(k)]; ++i) {
      ++total;
      if (!covariate_data::complete(false, i, n, list, loci.locpos, loci.loctyp, ped)) continue;
      ++nobs;
      covariate_data::fixeff(i, 1, true, o.marker, o.coding, alleles, n, list, loci.nloci, loci.loctyp,
                             loci.locpos, work.vars, ped, work.row, 1);
      const std::vector<double>& x = work.row[1];
      for (std::int32_t j = 1; j <= p; ++j) work.w[ix(j)] = x[ix(j)];
      // The trait, coded as a covariate of its type.
      double y = ped_class::plocus_el(ped, i, loci.locpos[ix(trait)]);
      if (locus_types::kind(loci.loctyp[ix(trait)]) == locus_types::affection) y -= 1.0;
      work.w[ix(np)] = y;
      ymin = std::min(ymin, y);
      ymax = std::max(ymax, y);
      // Sums of the eligible positions.
      for (std::int32_t w = 1; w < n; ++w)
        if (c.mean_of[ix(w)] > 0) work.sums[ix(c.mean_of[ix(w)])] += x[ix(c.col_of[ix(w)])];
      int fault = 0;
      as164::givenc(as164_class::r, na, np, work.w, 1.0, fault);
    }
  }
  res.total = total;
  res.nobs = nobs;
  res.p = p;
  if (nobs == 0) {
    if (o.mode >= 0) {
      outstream::line();
      outstream::line("No usable observations.");
    }
    if (result != nullptr) *result = res;
    return status::no_observations;
  }
  // A trait of one value has nothing to explain: its sums of squares are
  // rounding noise, and any t-value made of them means nothing.
  if (ymin == ymax) {
    if (o.mode != silent_mode) {
      outstream::line();
      outstream::line(one_value_error);
    }
    out.pval = missing_real;
    if (result != nullptr) *result = res;
    return status::no_variation;
  }
  work.vars.means.assign(ix(nmeans) + 1, 0.0);
  for (std::int32_t j = 1; j <= nmeans; ++j) work.vars.means[ix(j)] = work.sums[ix(j)] / nobs;
  double ssr = 0.0, dfr = 0.0, sse = 0.0, dfe = 0.0;
  solve_linear(np, nobs, ssr, dfr, sse, dfe);
  const double sst = ssr + sse;
  out.lik = likelihood_measure(nobs, ssr, sse);
  out.npar = static_cast<std::int32_t>(dfe);
  const std::vector<double>& b = as164_class::b;
  const std::vector<double>& cov = as164_class::cov;
  if (c.g > 0) {
    const std::int32_t j = c.first_marker + c.g - 1;
    res.b = b[ix(j)];
    const double v = cov[ix(j) * (ix(j) + 1) / 2];
    res.se = v > 0.0 ? std::sqrt(v) : 0.0;
  }
  if (o.mode >= 0) {
    // A column aliased by those before it has no coefficient of its own
    // (the fit leaves it at 0): marked, not shown as an estimate.
    std::vector<bool> aliased(ix(p) + 1, false);
    std::vector<std::string> notes;
    for (std::int32_t j = 2; j <= p; ++j)
      if (as164_class::r[ix(j) * (ix(j) + 1) / 2] < 0.0) {
        aliased[ix(j)] = true;
        std::string label;
        for (const char ch : c.labels[ix(j)])
          if (ch != ' ') label += ch;
        notes.push_back("NOTE:  " + label + " is aliased by the variables before it and is left out of the model.");
      }
    print_coefficients(c, b, cov, 1.0, static_cast<std::int32_t>(dfe), aliased);
    if (!notes.empty()) outstream::line();
    for (const std::string& n : notes) outstream::line(n);
  }
  if (o.mode == scan_mode) scan_lines(o, loci, alleles, nobs, out);
  if (o.mode >= 0) {
    const double mse = dfe > 0.0 ? sse / dfe : 0.0;
    outstream::line();
    outstream::line("No. usable observations =" + iw(nobs, 7) + "      ( " + percent(nobs, total) + "%)");
    outstream::line("Model Mean Square       =" + gw(dfr > 0.0 ? ssr / dfr : 0.0, 12, 4) + " (df=" +
                    std::to_string(static_cast<std::int64_t>(dfr)) + ")");
    outstream::line("Mean Square Error       =" + gw(mse, 12, 4) + " (df=" +
                    std::to_string(static_cast<std::int64_t>(dfe)) + ")");
    outstream::line("Multiple R**2           =" + gw(sst > 0.0 ? 1.0 - sse / sst : 0.0, 12, 4));
    outstream::line("Akaike Inf. Criterion   =" +
                    gw((mse > 0.0 ? std::log(mse) : 0.0) + 2.0 * dfr / nobs, 12, 4));
  }
  // The prediction pass.
  const int mode = o.mode;
  if ((mode >= 1 && mode <= 3) || (mode >= 10 && mode <= 13)) {
    const int working = mode >= 11 ? mode - 10 : mode;
    const bool only_complete = mode >= 10;
    const std::int32_t tq = loci.locpos[ix(trait)];
    std::int32_t count = 0;
    for (std::int32_t k = 1; k <= ped.nped; ++k) {
      if (!active_pedigree(ped, k)) continue;
      for (std::int32_t i = ped.num[ix(k - 1)] + 1; i <= ped.num[ix(k)]; ++i) {
        bool replaced = false;
        const double pred = predict(i, n, list, loci, o, alleles, ped, replaced);
        if (mode == 10) continue;  // printing only: nothing is written
        double& y = ped_class::plocus_el(ped, i, tq);
        if (only_complete && replaced) {
          if (working == residual_mode) y = missing_real;
          continue;
        }
        if (working == residual_mode) {
          if (y != missing_real) {
            y -= pred;
            ++count;
          }
        } else if (working == predict_mode) {
          y = pred;
          ++count;
        } else if (working == impute_mode && y == missing_real) {
          y = pred;
          ++count;
        }
      }
    }
    res.written = count;
    outstream::line();
    outstream::line("Wrote " + iw(count, 6) + (working == residual_mode ? " residuals to " : " predicted values to ") +
                    tname + ".");
  }
  if (result != nullptr) *result = res;
  return status::ok;
}

namespace {

// The largest working variance (an infinite one is no number to rotate).
double bounded(double v) { return std::isfinite(v) ? std::min(v, 1e300) : 1e300; }

// What the linear scan keeps for the scan under way.
struct Scan_cache {
  std::uint64_t scan = 0;
  const ped_class::Ped_data* ped = nullptr;
  std::vector<std::int32_t> key;      // the list but the marker
  std::int32_t total = 0;             // members of active pedigrees
  std::int32_t k = 0;                 // covariates
  std::vector<std::int32_t> members;  // members complete for the list but the marker
  std::vector<double> values;         // each one's k covariate values and trait, k + 1 a member
  std::vector<double> base;           // cross products of (1, covariates, trait) over the members
  std::vector<double> a;              // cross products, np x np
  std::vector<double> u;              // their Cholesky factor
  bool one_value = false;             // the trait takes one value among the members
};
Scan_cache scan_cache;

// Whether the scan's fast form fits this list: allelic coding, the marker
// last of the covariates, every other covariate a value (not a marker, not
// categorical).
bool scan_form(const Regress_options& o, std::int32_t n, const std::vector<std::int32_t>& list,
               const locus_data::Locus_view& loci) {
  if (o.coding != 1 || o.marker == missing || n < 2 || list[ix(n - 1)] != o.marker) return false;
  for (std::int32_t w = 1; w < n - 1; ++w) {
    const std::int32_t code = loci.loctyp[ix(list[ix(w)])];
    if (locus_types::ismarker(code) || code == locus_types::categorical) return false;
  }
  return true;
}

// The members and values of the scan's list, kept while the scan lasts.
void scan_members(std::int32_t n, const std::vector<std::int32_t>& list, const locus_data::Locus_view& loci,
                  const ped_class::Ped_data& ped) {
  Scan_cache& c = scan_cache;
  c.key.assign(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(ix(n) + 1));
  c.key.erase(c.key.begin() + static_cast<std::ptrdiff_t>(ix(n - 1)));
  if (markerscan::current_scan != 0 && c.scan == markerscan::current_scan && c.ped == &ped) return;
  c.scan = markerscan::current_scan;
  c.ped = &ped;
  c.k = n - 2;
  c.total = 0;
  c.members.clear();
  c.values.clear();
  const std::int32_t nk = n - 1;  // the key's length: covariates and trait
  alleles_class::Allele_data none;
  for (std::int32_t p = 1; p <= ped.nped; ++p) {
    if (!active_pedigree(ped, p)) continue;
    for (std::int32_t i = ped.num[ix(p - 1)] + 1; i <= ped.num[ix(p)]; ++i) {
      ++c.total;
      if (!covariate_data::complete(false, i, nk, c.key, loci.locpos, loci.loctyp, ped)) continue;
      c.members.push_back(i);
      covariate_data::fixeff(i, 1, false, missing, 1, none, nk, c.key, loci.nloci, loci.loctyp, loci.locpos,
                             work.vars, ped, work.row, 1);
      for (std::int32_t j = 1; j <= c.k; ++j) c.values.push_back(work.row[1][ix(j)]);
      const std::int32_t trait = list[ix(n)];
      double y = ped_class::plocus_el(ped, i, loci.locpos[ix(trait)]);
      if (locus_types::kind(loci.loctyp[ix(trait)]) == locus_types::affection) y -= 1.0;
      c.values.push_back(y);
    }
  }
  // A trait of one value among them leaves nothing to test at any marker:
  // said once a scan.
  c.one_value = false;
  if (!c.members.empty()) {
    const std::size_t stride = ix(c.k) + 1;
    const double first = c.values[stride - 1];
    c.one_value = true;
    for (std::size_t m = 1; m < c.members.size() && c.one_value; ++m)
      c.one_value = c.values[m * stride + stride - 1] == first;
    if (c.one_value) {
      outstream::line();
      outstream::line(one_value_error);
    }
  }
  // (1, covariates, trait) of every member, multiplied out once.
  const std::size_t d = ix(c.k) + 2;
  c.base.assign(d * d, 0.0);
  for (std::size_t m = 0; m < c.members.size(); ++m) {
    const double* v = c.values.data() + m * (d - 1);
    for (std::size_t r = 0; r < d; ++r) {
      const double x = r == 0 ? 1.0 : v[r - 1];
      for (std::size_t t = r; t < d; ++t) c.base[r * d + t] += x * (t == 0 ? 1.0 : v[t - 1]);
    }
  }
}

// The start values of a row's working response and weight.
void start_values(int model, double y, double off, double& z, double& w) {
  if (model == glm_types::binomial) {
    z = 0.25 * (y - 0.5 - off) - 0.6931472;
    w = 4.0;
    return;
  }
  z = y + off > 0.0 ? std::log(y + off) : 0.0;
  w = y > 0.5 ? 1.0 / y : 2.0;
}

// One fit of the problem in work.glm: fitbin, alternating with weishape
// for an estimated shape.
int fit_once(const Glm_options& o, std::int32_t events, double& shape, std::int32_t& passes, double& deviance,
             std::int32_t plevel) {
  glm_fit::Glm_problem& g = work.glm;
  passes = 0;
  const bool estimate = (o.model == glm_types::weibull || o.model == glm_types::evd) && !o.fixshape;
  if (!estimate) return glm_fit::fitbin(g, as164_class::r, as164_class::b, shape, passes, deviance, plevel);
  // The cycles settle within a few dozen; a shape that keeps moving is
  // left where the last cycle put it.
  for (int cycle = 1; cycle <= 200; ++cycle) {
    std::int32_t k = 0;
    const int st = glm_fit::fitbin(g, as164_class::r, as164_class::b, shape, k, deviance, plevel);
    passes += k;
    if (st != status::ok) return st;
    const double next = glm_fit::weishape(g, events, as164_class::b, shape);
    const bool settled = std::fabs(next - shape) <= 0.00001;
    shape = next;
    if (plevel >= 2) outstream::line("Weibull shape parameter=" + fw(shape, 6, 3));
    if (settled) return status::ok;
  }
  return status::ok;
}

// The triangle of the rows with the weights of the fitted values, so that
// the covariance of the coefficients is that at the fit (the last pass
// rotated the rows with the weights of the pass before).
void information_at_fit() {
  glm_fit::Glm_problem& g = work.glm;
  const std::int32_t m = g.m;
  const std::int32_t na = m * (m + 1) / 2;
  const std::size_t n = ix(g.n);
  as164::inicov(m, na, as164_class::r);
  g.row.resize(ix(m) + 1);
  int ifault = 0;
  for (std::int32_t i = 1; i <= g.n; ++i) {
    for (std::int32_t j = 1; j <= m; ++j) g.row[ix(j)] = g.x[(ix(j) - 1) * n + ix(i)];
    as164::givenc(as164_class::r, na, m, g.row, g.w[ix(i)], ifault);
  }
  g.alias_work.resize(ix(m) + 1);
  as164::alias(as164_class::r, na, m, 1e-15, g.alias_work, ifault);
}

// Room for the drop through the largest pedigree.
void size_drop(const ped_class::Ped_data& ped) {
  std::int32_t largest = 0;
  for (std::int32_t k = 1; k <= ped.nped; ++k) largest = std::max(largest, ped.num[ix(k)] - ped.num[ix(k - 1)]);
  work.drop.resize(ix(largest) + 1);
}

// One pseudosample of the marker: its genotypes dropped afresh through
// every active pedigree in turn, and visit(member, its two allele
// positions) for each member used (untyped flag clear) of the pedigree
// before the next pedigree's drop.
template <class Visit>
void drop_marker(const ped_class::Ped_data& ped, const alleles_class::Allele_data& alleles, bool xlinked,
                 Visit&& visit) {
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    if (!active_pedigree(ped, k)) continue;
    if (xlinked) genedrop_sim::xsimped(k, ped, alleles, work.drop);
    else simped(k, ped, alleles, work.drop);
    for (std::int32_t i = ped.num[ix(k - 1)] + 1; i <= ped.num[ix(k)]; ++i) {
      if (ped.untyped[ix(i)] != 0) continue;
      const auto& g = work.drop[ix(i - ped.num[ix(k - 1)])];
      visit(i, g[0], g[1]);
    }
  }
}

// Row r of the pseudosample test's listing (plevel >= 3), member i with
// marker alleles a1, a2 (allele codes), in free format: pedigree and ID,
// the response, the alleles as a1/a2, the design row and the offset.
void list_row(const ped_class::Ped_data& ped, std::int32_t i, std::int32_t r, std::int32_t a1, std::int32_t a2) {
  const glm_fit::Glm_problem& g = work.glm;
  const std::size_t n = ix(g.n);
  std::string text = formatter::free_text(ped_class::who(ped, i, " ")) + formatter::free_real(g.y[ix(r)]) + " " +
                     trimmed(wrall(a1, 3)) + "/" + trimmed(wrall(a2, 3));
  for (std::int32_t j = 1; j < g.m; ++j) text += formatter::free_real(g.x[(ix(j) - 1) * n + ix(r)]);
  outstream::line(text + formatter::free_real(g.offset[ix(r)]));
}

// The chosen marker's columns of row r rewritten from allele positions
// p1, p2 (1..nall).
void code_marker(std::int32_t r, std::int32_t p1, std::int32_t p2, bool haploid, int coding) {
  glm_fit::Glm_problem& g = work.glm;
  const Columns_plan& c = work.plan;
  const std::size_t n = ix(g.n);
  auto at = [&](std::int32_t j) -> double& { return g.x[(ix(c.first_marker + j) - 1) * n + ix(r)]; };
  for (std::int32_t j = 0; j < c.g; ++j) at(j) = 0.0;
  if (coding == 1) {
    if (p1 >= 2) at(p1 - 2) += 1.0;
    if (!haploid && p2 >= 2) at(p2 - 2) += 1.0;
  } else {
    const std::int32_t lo = std::min(p1, p2) - 1, hi = std::max(p1, p2) - 1;
    const std::int32_t k = lo + hi * (hi + 1) / 2;
    if (k >= 1) at(k - 1) = 1.0;
  }
}

// Why a generalised fit gives no estimate (the fit statuses of binreg).
void no_estimate_note(int st) {
  if (st == status::separated) {
    separation::note();
  } else if (st == status::singular) {
    outstream::line("NOTE:  A variable of the model is aliased by the others: no estimate is given.");
  } else {
    outstream::line("NOTE:  The fit did not converge: no estimate is given.");
  }
}

}  // namespace

int binreg(const Glm_options& o, std::int32_t n0, const std::vector<std::int32_t>& list0,
           const locus_data::Locus_view& loci, const alleles_class::Allele_data& alleles,
           ped_class::Ped_data& ped, double& shape, Glm_slots out, Glm_result* result) {
  out.npar = 0;
  out.lik = 0.0;
  out.pval = 1.0;
  out.statval[1] = out.statval[2] = out.statval[3] = 0.0;
  const bool shape_out = shape == missing_real;
  if (shape_out) shape = 1.0;
  Glm_result res;
  const int model = o.model;
  const std::int32_t trait = list0[ix(n0)];
  const std::string tname = trimmed(loci.loc[ix(trait)]);
  const std::int32_t plevel = o.plevel;
  if (plevel >= 0) {
    outstream::line();
    outstream::line(dashes48);
    outstream::line(std::string(glm_types::densid[ix(model)]) + " regression analysis of trait \"" + tname + "\"");
    outstream::line(dashes48);
  }
  const std::int32_t nall = o.marker != missing ? alleles.nall : 0;
  covariate_data::varlevels(2, o.marker, nall, n0, list0, loci.loc, loci.loctyp, loci.locpos, ped, work.vars,
                            plevel);
  Columns_plan& c = work.plan;
  plan_columns(n0, list0, loci, o.marker, o.coding, alleles, work.vars, c);
  const std::int32_t p = c.p;
  const std::int32_t m = p + 1;
  // The list with the offset and the censoring variable: each must be observed.
  std::vector<std::int32_t>& list = work.extended;
  list.assign(list0.begin(), list0.begin() + static_cast<std::ptrdiff_t>(ix(n0) + 1));
  if (o.offset != missing) {
    list.push_back(o.offset);
    if (plevel >= 0) outstream::line("Model offset: " + trimmed(loci.loc[ix(o.offset)]) + ".");
  }
  if (o.censor != missing) {
    list.push_back(o.censor);
    if (plevel >= 0) outstream::line("Censoring variable: " + trimmed(loci.loc[ix(o.censor)]) + ".");
  }
  const std::int32_t nlist = static_cast<std::int32_t>(list.size()) - 1;
  if (plevel >= 1) {
    outstream::line();
    outstream::line("    Variable    Levels");
    outstream::line("  " + std::string(20, '-'));
    std::int32_t cat = 0;
    for (std::int32_t w = 1; w < n0; ++w) {
      const std::int32_t k = list0[ix(w)];
      const std::int32_t code = loci.loctyp[ix(k)];
      std::int32_t lev = 1;
      if (code == locus_types::categorical && cat < work.vars.ncat) lev = work.vars.levels[ix(++cat)].ncells;
      else if (locus_types::kind(code) == locus_types::affection) lev = 2;
      else if (k == o.marker) lev = o.coding == 1 ? alleles.nall : alleles.nall * (alleles.nall + 1) / 2;
      outstream::line("  " + text::pad(loci.loc[ix(k)], 14) + iw(lev, 4));
    }
  }
  // The members used, in pedigree order.
  std::int32_t n = 0, total = 0;
  if (ped.untyped.size() < ix(ped.nobs) + 1) ped.untyped.resize(ix(ped.nobs) + 1, 0);
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    if (!active_pedigree(ped, k)) continue;
    for (std::int32_t i = ped.num[ix(k - 1)] + 1; i <= ped.num[ix(k)]; ++i)
      if (covariate_data::complete(o.useimp, i, nlist, list, loci.locpos, loci.loctyp, ped)) ++n;
  }
  glm_fit::Glm_problem& g = work.glm;
  g.model = model;
  glm_fit::size_problem(g, n, m);
  if (work.z0.size() < ix(n) + 1) {
    work.z0.resize(ix(n) + 1);
    work.w0.resize(ix(n) + 1);
  }
  std::int32_t r = 0, events = 0;
  const std::size_t nn = ix(n);
  const std::int32_t tq = loci.locpos[ix(trait)];
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    if (!active_pedigree(ped, k)) continue;
    for (std::int32_t i = ped.num[ix(k - 1)] + 1; i <= ped.num[ix(k)]; ++i) {
      ++total;
      ped.untyped[ix(i)] = 1;
      if (!covariate_data::complete(o.useimp, i, nlist, list, loci.locpos, loci.loctyp, ped)) continue;
      ped.untyped[ix(i)] = 0;
      ++r;
      covariate_data::fixeff(i, 1, true, o.marker, o.coding, alleles, n0, list0, loci.nloci, loci.loctyp,
                             loci.locpos, work.vars, ped, work.row, 1);
      const std::vector<double>& x = work.row[1];
      for (std::int32_t j = 1; j <= p; ++j) g.x[(ix(j) - 1) * nn + ix(r)] = x[ix(j)];
      const double t = ped_class::plocus_el(ped, i, tq);
      double y = 0.0, off = 0.0;
      if (model == glm_types::binomial || model == glm_types::poisson) {
        y = model == glm_types::binomial ? comp_ops::isaff(t, o.threshold, o.code) - 1.0 : t;
        if (o.offset != missing) off = ped_class::plocus_el(ped, i, loci.locpos[ix(o.offset)]);
      } else {
        y = o.censor != missing ? ped_class::plocus_el(ped, i, loci.locpos[ix(o.censor)]) - 1.0 : 1.0;
        off = model == glm_types::evd ? t : (t > 0.0 ? std::log(t) : 0.0);
      }
      if (y == 1.0 && model != glm_types::poisson) ++events;
      g.y[ix(r)] = y;
      g.offset[ix(r)] = off;
      double z = 0.0, w = 0.0;
      start_values(model, y, off, z, w);
      work.z0[ix(r)] = z;
      work.w0[ix(r)] = w;
      g.x[(ix(m) - 1) * nn + ix(r)] = z;
      g.w[ix(r)] = w;
    }
  }
  res.n = n;
  res.total = total;
  res.events = events;
  res.p = p;
  const auto finish = [&](int st) {
    if (shape_out) shape = shape;
    if (result != nullptr) *result = res;
    return st;
  };
  if (n == 0) {
    outstream::line();
    outstream::line("No usable observations.");
    return finish(status::no_observations);
  }
  if (model == glm_types::binomial && (events == n || events == 0)) {
    outstream::line();
    outstream::line(events == n ? "Only affecteds with complete information."
                                : "Only unaffecteds with complete information.");
    return finish(status::one_outcome);
  }
  // The shape update divides by the events: without one there is no fit.
  if ((model == glm_types::weibull || model == glm_types::evd) && events == 0) {
    outstream::line();
    outstream::line("ERROR: No uncensored times: the " + trimmed(glm_types::densid[ix(model)]) +
                    " model cannot be fitted.");
    return finish(status::no_events);
  }
  grow_triangle(m);
  as164_class::as164_nterms = m;
  std::int32_t passes = 0;
  double deviance = 0.0;
  int fit_status = fit_once(o, events, shape, passes, deviance, o.plevel);
  // A logistic fit that failed, or that left members fitted at their
  // outcomes, may have no finite maximum at all: the outcomes separated.
  if (model == glm_types::binomial &&
      (fit_status != status::ok || glm_fit::at_edge(g, as164_class::b, shape)) && glm_fit::separated(g))
    fit_status = status::separated;
  res.passes = passes;
  if (fit_status != status::ok) {
    // No estimate to give: the note, the counts, and the results of no fit
    // (the P-value missing).
    out.pval = missing_real;
    if (plevel >= 0) {
      outstream::line();
      no_estimate_note(fit_status);
      outstream::line();
      outstream::line("No. usable observations =" + iw(n, 7) + "      (" + percent(n, total) + "%)");
      if (model == glm_types::binomial) outstream::line("Number of affecteds     =" + iw(events, 7));
    }
    if (result != nullptr) *result = res;
    return fit_status;
  }
  out.lik = deviance;
  out.npar = p;
  const std::int32_t na = m * (m + 1) / 2;
  information_at_fit();
  int fault = 0;
  as164::var(as164_class::r, na, as164_class::cov, na, m, n, 0, fault);
  const std::vector<double>& b = as164_class::b;
  const std::vector<double>& cov = as164_class::cov;
  if (plevel >= 0) print_coefficients(c, b, cov, -1.0, 0);
  for (std::int32_t j = 0; j < c.g; ++j) {
    const std::int32_t col = c.first_marker + j;
    const double v = cov[ix(col) * (ix(col) + 1) / 2];
    if (v > 0.0) {
      out.statval[1] = b[ix(col)];
      out.statval[2] = v;
      out.pval = coefficient_p(b[ix(col)], v);
    }
  }
  const double dispersion = glm_fit::glmscale(g, b, shape);
  if (plevel >= 0) {
    outstream::line();
    outstream::line("No. usable observations =" + iw(n, 7) + "      (" + percent(n, total) + "%)");
    if (model == glm_types::binomial) {
      outstream::line("Number of affecteds     =" + iw(events, 7));
      outstream::line();
      const double pr = static_cast<double>(events) / n;
      const double d0 = -2.0 * (events * std::log(pr) + (n - events) * std::log(1.0 - pr));
      outstream::line("Null deviance           =" + fw(d0, 12, 4));
      outstream::line("Number of iterations    =" + iw(passes, 7));
      outstream::line("Model LR Chi-square     =" + fw(d0 - deviance, 12, 4) + " (df=" + iw(p - 1, 4) + ")");
    } else {
      if (glm_types::is_survival(model)) {
        outstream::line("No. of uncensored times =" + iw(events, 7) + "      (" + percent(events, n) + "%)");
        outstream::line();
        if (model == glm_types::weibull || model == glm_types::evd)
          outstream::line("Weibull shape parameter =" + fw(shape, 12, 4));
      }
      outstream::line("Number of iterations    =" + iw(passes, 7));
      outstream::line("Model LR Chi-square     =" + fw(deviance, 12, 4) + " (df=" + iw(n - p, 6) + ")");
    }
    outstream::line("Akaike Inf. Criterion   =" + fw(2.0 * p + deviance, 12, 4));
    outstream::line("Estimated dispersion    =" + fw(dispersion, 12, 4));
  }
  res.deviance = deviance;
  // The gene-dropping test of the chosen marker: its genotypes dropped
  // afresh through every active pedigree, the rows of the members used
  // recoded, the model refitted; a pseudosample whose deviance is below
  // the data's (or equal to it, by a coin) exceeds.
  if (o.sim && o.iter >= 1 && o.marker != missing && c.g > 0) {
    const bool xlinked = locus_types::isxlinked(loci.loctyp[ix(o.marker)]);
    const bool haploid = locus_types::ishaploid(loci.loctyp[ix(o.marker)]);
    if (plevel >= 2) {
      outstream::line();
      outstream::line("Original data" + iw(0, 8) + ": lik=" + fw(deviance, 12, 4));
    }
    const bool listing = plevel >= 3;
    if (listing) {
      const std::int32_t q = loci.locpos[ix(o.marker)];
      std::int32_t row = 0;
      for (std::int32_t k = 1; k <= ped.nped; ++k) {
        if (!active_pedigree(ped, k)) continue;
        for (std::int32_t i = ped.num[ix(k - 1)] + 1; i <= ped.num[ix(k)]; ++i) {
          if (ped.untyped[ix(i)] != 0) continue;
          std::int32_t a1 = 0, a2 = 0;
          ped_class::get_geno(i, q, q + 1, ped, a1, a2);
          list_row(ped, i, ++row, a1, a2);
        }
      }
    }
    interrupt::irupt = 0;
    montecarlo::Mc_counts mc;
    std::int32_t ok = 0;  // successful pseudosamples
    double bmean = 0.0, bss = 0.0, dmean = 0.0, dss = 0.0;
    const std::int32_t last_col = c.first_marker + c.g - 1;
    size_drop(ped);
    double sim_shape = shape;
    while (montecarlo::mcmore(mc, o.iter, o.mincnt)) {
      ++mc.n;
      // Rows follow the pedigrees' order.
      std::int32_t row = 0;
      drop_marker(ped, alleles, xlinked, [&](std::int32_t i, std::int32_t p1, std::int32_t p2) {
        ++row;
        code_marker(row, p1, p2, haploid, o.coding);
        g.x[(ix(m) - 1) * nn + ix(row)] = work.z0[ix(row)];
        g.w[ix(row)] = work.w0[ix(row)];
        if (listing) list_row(ped, i, row, alleles.alleles[ix(p1)], alleles.alleles[ix(p2)]);
      });
      std::int32_t sp = 0;
      double sd = 0.0;
      // A failed pseudosample is reported by its own line below.
      int st = fit_once(o, events, sim_shape, sp, sd, plevel >= 2 ? plevel : -1);
      // A pseudosample whose fit ran away (separation) is a failed one.
      if (st == status::ok && !(std::isfinite(sd) && std::isfinite(as164_class::b[ix(last_col)])))
        st = status::not_a_number;
      if (st != status::ok) {
        if (plevel >= 1) outstream::line("Due to IRLS failure, discarded Pseudosample " + iw(mc.n, 8));
        continue;
      }
      ++ok;
      const double bs = as164_class::b[ix(last_col)];
      const double db = bs - bmean;
      bmean += db / ok;
      bss += db * (bs - bmean);
      const double dd = sd - dmean;
      dmean += dd / ok;
      dss += dd * (sd - dmean);
      if (sd < deviance || (sd == deviance && rngs::random() > 0.5)) ++mc.a;
      if (plevel >= 2) {
        outstream::line("Pseudosample " + iw(mc.n, 8) + ": lik=" + fw(sd, 12, 4) + " beta=" + fw(bs, 12, 4));
        outstream::line();
      }
    }
    // The stop rule counted the data as one more sample when it ran to
    // the end: so does the successful count.
    if (mc.adjusted) ++ok;
    out.pval = ok > 0 ? std::min(1.0, static_cast<double>(mc.a) / ok) : 1.0;
    out.statval[3] = bss / std::max(ok - 1, 1);
    const double dvar = dss / std::max(ok - 1, 1);
    if (plevel >= 0) {
      outstream::line();
      outstream::line("Gene-dropping association test for \"" + trimmed(loci.loc[ix(o.marker)]) + "\"");
      if (alleles.nall == 2) {
        const std::string a = left_allele(alleles.alleles[ix(out.statval[1] > 0.0 ? 2 : 1)], 3);
        const double sd = std::sqrt(out.statval[3]);
        const double bb = std::fabs(out.statval[1]);
        outstream::line("Mean (SD) sim Beta(" + a + ") =" + fw(bmean, 10, 2) + " (" + fw(sd, 10, 2) + ")");
        outstream::line("Exp(Beta) for allele " + a + "=" + fw(std::exp(bb), 10, 2) + " (" +
                        trimmed(fw(std::exp(bb - 1.96 * sd), 9, 2)) + " -- " +
                        trimmed(fw(std::exp(bb + 1.96 * sd), 9, 2)) + ")");
      }
      outstream::line("Equalled or exceeded by =" + iw(mc.a, 5) + "/" + iw(ok, 6) + " simulated values (" +
                      trimmed(pstring(out.pval)) + ")");
      outstream::line("Mean (Var) sim deviance =" + fw(dmean, 12, 4) + " (" + fw(dvar, 12, 4) + ")");
    }
    if (ok < 20) out.statval[3] = 0.0;
  }
  if (out.statval[3] == 0.0) out.statval[3] = out.statval[2];
  if (result != nullptr) *result = res;
  return status::ok;
}

int regress_scan(const Regress_options& o, std::int32_t n, const std::vector<std::int32_t>& list,
                 const locus_data::Locus_view& loci, const alleles_class::Allele_data& alleles,
                 ped_class::Ped_data& ped, Fit_slots out) {
  if (!scan_form(o, n, list, loci)) return regress(o, n, list, loci, alleles, ped, out);
  out.pval = 1.0;
  out.lik = 0.0;
  out.npar = 0;
  Scan_cache& c = scan_cache;
  covariate_data::clean_variables(work.vars);
  scan_members(n, list, loci, ped);
  if (c.one_value) {
    out.pval = missing_real;
    return status::no_variation;
  }
  const std::int32_t nall = alleles.nall;
  if (nall <= 1) {
    outstream::line("NOTE: " + trimmed(loci.loc[ix(o.marker)]) + " has only " + std::to_string(nall) + " levels.");
    return status::ok;
  }
  const std::int32_t g = nall - 1;
  const std::int32_t k = c.k;
  const std::int32_t np = k + g + 2;  // intercept, covariates, allele counts, trait
  const auto unp = ix(np);
  c.a.assign(unp * unp, 0.0);
  std::vector<double>& row = work.w;
  row.assign(unp + 1, 0.0);
  const std::int32_t q = loci.locpos[ix(o.marker)];
  const bool haploid = locus_types::ishaploid(loci.loctyp[ix(o.marker)]);
  std::int32_t nobs = 0;
  const std::size_t stride = ix(k) + 1;
  // The position of an allele code in the sorted list: the first two
  // looked at directly (a SNP's), others through getnam.
  const std::int32_t code1 = alleles.alleles[1], code2 = alleles.alleles[2];
  const auto position = [&](std::int32_t a) {
    if (a == code2) return 2;
    if (a == code1) return 1;
    return allele_frequencies::getnam(a, alleles);
  };
  if (g == 1) {
    // A SNP: the sums of (1, covariates, trait) of the members of each
    // allele count; the members without a genotype taken off the sums of
    // all.  The cross products follow from them.
    const std::size_t d = ix(k) + 2;
    std::array<std::vector<double>, 3>& sums = work.count_sums;
    for (auto& v : sums) v.assign(d, 0.0);
    c.a.assign(unp * unp, 0.0);
    std::vector<double>& left = work.left;
    left.assign(c.base.begin(), c.base.end());
    ped_class::with_column_reader(q, ped, [&](auto geno) {
      constexpr bool raw = std::is_same_v<decltype(geno), ped_class::Onebyte_reader>;
      for (std::size_t m = 0; m < c.members.size(); ++m) {
        const std::int32_t i = c.members[m];
        std::int32_t a1 = 0, a2 = 0;
        const double* v = c.values.data() + m * (d - 1);
        if (!geno(i, a1, a2)) {
          for (std::size_t r = 0; r < d; ++r) {
            const double x = r == 0 ? 1.0 : v[r - 1];
            for (std::size_t t = r; t < d; ++t) left[r * d + t] -= x * (t == 0 ? 1.0 : v[t - 1]);
          }
          continue;
        }
        if constexpr (raw) {
          a1 = ped_class::detail::onebyte_allele(static_cast<std::int8_t>(a1));
          a2 = ped_class::detail::onebyte_allele(static_cast<std::int8_t>(a2));
        }
        ++nobs;
        const int count = (position(a1) == 2 ? 1 : 0) + (!haploid && position(a2) == 2 ? 1 : 0);
        double* sc = sums[static_cast<std::size_t>(count)].data();
        sc[0] += 1.0;
        for (std::size_t r = 1; r < d; ++r) sc[r] += v[r - 1];
      }
    });
    // Columns of the model: 0 intercept, 1..k covariates, k+1 the SNP, k+2 the trait.
    const std::size_t snp = ix(k) + 1;
    const auto at = [&](std::size_t r) { return r < snp ? r : r - 1; };  // model column to (1, cov, trait)
    for (std::size_t r = 0; r < unp; ++r)
      for (std::size_t t = r; t < unp; ++t) {
        double e = 0.0;
        if (r == snp && t == snp) e = sums[1][0] + 4.0 * sums[2][0];
        else if (r == snp || t == snp) {
          const std::size_t o2 = at(r == snp ? t : r);
          e = sums[1][o2] + 2.0 * sums[2][o2];
        } else {
          const std::size_t r2 = at(r), t2 = at(t);
          e = left[std::min(r2, t2) * d + std::max(r2, t2)];
        }
        c.a[r * unp + t] = e;
      }
  } else {
  ped_class::with_column_reader(q, ped, [&](auto geno) {
      constexpr bool raw = std::is_same_v<decltype(geno), ped_class::Onebyte_reader>;
      for (std::size_t m = 0; m < c.members.size(); ++m) {
        const std::int32_t i = c.members[m];
        std::int32_t a1 = 0, a2 = 0;
        if (!geno(i, a1, a2)) continue;
        if constexpr (raw) {
          a1 = ped_class::detail::onebyte_allele(static_cast<std::int8_t>(a1));
          a2 = ped_class::detail::onebyte_allele(static_cast<std::int8_t>(a2));
        }
        ++nobs;
        const double* v = c.values.data() + m * stride;
        row[0] = 1.0;
        for (std::int32_t j = 0; j < k; ++j) row[ix(j) + 1] = v[j];
        for (std::int32_t j = 0; j < g; ++j) row[ix(k) + 1 + ix(j)] = 0.0;
        const std::int32_t p1 = position(a1), p2 = position(a2);
        if (p1 >= 2) row[ix(k) + ix(p1) - 1] += 1.0;
        if (!haploid && p2 >= 2) row[ix(k) + ix(p2) - 1] += 1.0;
        row[unp - 1] = v[k];
        for (std::size_t r = 0; r < unp; ++r) {
          const double x = row[r];
          if (x == 0.0) continue;
          double* ar = c.a.data() + r * unp;
          for (std::size_t s2 = r; s2 < unp; ++s2) ar[s2] += x * row[s2];
        }
      }
    });
  }
  // The cross products' Cholesky factor, whose rows rotated into the
  // triangle make the triangle of the members' rows.  A factor that breaks
  // down (a column aliased by the others) leaves the fit to regress.
  c.u.assign(unp * unp, 0.0);
  bool sound = nobs > 0;
  for (std::size_t r = 0; r < unp && sound; ++r) {
    double d = c.a[r * unp + r];
    for (std::size_t t = 0; t < r; ++t) d -= c.u[t * unp + r] * c.u[t * unp + r];
    // The trait's own residual may be 0; no design column may be.
    if (r + 1 < unp && !(d > 1e-9 * std::max(c.a[r * unp + r], 1.0))) {
      sound = false;
      break;
    }
    const double ur = d > 0.0 ? std::sqrt(d) : 0.0;
    c.u[r * unp + r] = ur;
    for (std::size_t s2 = r + 1; s2 < unp; ++s2) {
      double e = c.a[r * unp + s2];
      for (std::size_t t = 0; t < r; ++t) e -= c.u[t * unp + r] * c.u[t * unp + s2];
      c.u[r * unp + s2] = ur > 0.0 ? e / ur : 0.0;
    }
  }
  if (!sound) return regress(o, n, list, loci, alleles, ped, out);
  const std::int32_t na = np * (np + 1) / 2;
  grow_triangle(np);
  as164::inicov(np, na, as164_class::r);
  as164_class::as164_nterms = np;
  for (std::size_t r = 0; r < unp; ++r) {
    for (std::size_t s2 = 0; s2 < unp; ++s2) row[s2 + 1] = c.u[r * unp + s2];
    int fault = 0;
    as164::givenc(as164_class::r, na, np, row, 1.0, fault);
  }
  double ssr = 0.0, dfr = 0.0, sse = 0.0, dfe = 0.0;
  solve_linear(np, nobs, ssr, dfr, sse, dfe);
  out.lik = likelihood_measure(nobs, ssr, sse);
  out.npar = static_cast<std::int32_t>(dfe);
  Columns_plan& plan = work.plan;
  plan.g = g;
  plan.first_marker = k + 2;
  plan.p = np - 1;
  scan_lines(o, loci, alleles, nobs, out);
  return status::ok;
}

// The logistic fit of cases ec[c] among nc[c] members of allele count c
// = 0, 1, 2, by the passes of fitbin on the groups: each group's members
// share their fitted value and weight, and the sums of their working
// responses are the group's.  The first pass starts from z = 0.25 (y - 0.5)
// - ln 2, w = 4.  False when a pass fails (an aliased column or a runaway
// fit); the deviance, the coefficients and the weights of the last pass
// stay.
bool grouped_logistic(const std::array<double, 3>& nc, const std::array<double, 3>& ec, double& b1, double& b2,
                      double& deviance, std::array<double, 3>& w) {
  std::array<double, 3> zsum{};
  w = {4.0, 4.0, 4.0};
  for (std::size_t c = 0; c < 3; ++c) zsum[c] = 0.25 * (ec[c] - 0.5 * nc[c]) - 0.6931472 * nc[c];
  double current = -1e99, previous = -2e99;
  b1 = b2 = 0.0;
  std::int32_t passes = 0;
  bool failed = false;
  while (!(std::fabs(previous - current) < 0.00001)) {
    ++passes;
    double s00 = 0, s01 = 0, s11 = 0, t0 = 0, t1 = 0;
    for (std::size_t c = 0; c < 3; ++c) {
      if (nc[c] == 0.0) continue;
      const double x = static_cast<double>(c), v = nc[c] / w[c], zv = zsum[c] / w[c];
      s00 += v;
      s01 += v * x;
      s11 += v * x * x;
      t0 += zv;
      t1 += zv * x;
    }
    const double det = s00 * s11 - s01 * s01;
    if (!(det > 1e-15 * s00 * s11)) {
      failed = true;
      break;
    }
    b2 = (s00 * t1 - s01 * t0) / det;
    b1 = (t0 - s01 * b2) / s00;
    double sum = 0.0;
    for (std::size_t c = 0; c < 3; ++c) {
      if (nc[c] == 0.0) continue;
      const double mu = 1.0 / (1.0 + std::exp(-(b1 + b2 * static_cast<double>(c))));
      w[c] = bounded(1.0 / (mu * (1.0 - mu)));
      zsum[c] = nc[c] * teststats::logit(mu) + (ec[c] - nc[c] * mu) * w[c];
      if (mu > 1e-6 && 1.0 - mu > 1e-6) sum -= ec[c] * std::log(mu) + (nc[c] - ec[c]) * std::log(1.0 - mu);
    }
    const double d = 2.0 * sum;
    if (!std::isfinite(d) || !std::isfinite(b1) || !std::isfinite(b2)) {
      current = d;
      failed = true;
      break;
    }
    previous = current;
    current = d;
    if (passes > 200) break;
  }
  deviance = current;
  return !failed;
}

int binreg_scan(const Glm_options& o, std::int32_t n, const std::vector<std::int32_t>& list,
                const locus_data::Locus_view& loci, const alleles_class::Allele_data& alleles,
                ped_class::Ped_data& ped, double& shape, Glm_slots out) {
  const bool grouped = o.model == glm_types::binomial && o.plevel < 0 && n == 2 && list[1] == o.marker &&
                       o.marker != missing && o.offset == missing && o.censor == missing && !o.useimp &&
                       o.coding == 1 && alleles.nall == 2 &&
                       (o.code >= 15 || locus_types::kind(loci.loctyp[ix(list[2])]) == locus_types::affection);
  if (!grouped) return binreg(o, n, list, loci, alleles, ped, shape, out);
  out.npar = 0;
  out.lik = 0.0;
  out.pval = 1.0;
  out.statval[1] = out.statval[2] = out.statval[3] = 0.0;
  if (shape == missing_real) shape = 1.0;
  const std::int32_t q = loci.locpos[ix(o.marker)];
  const std::int32_t tq = loci.locpos[ix(list[2])];
  const bool haploid = locus_types::ishaploid(loci.loctyp[ix(o.marker)]);
  const std::int32_t code2 = alleles.alleles[2];
  // Members and cases of each allele count.
  std::array<double, 3> nc{}, ec{};
  if (ped.untyped.size() < ix(ped.nobs) + 1) ped.untyped.resize(ix(ped.nobs) + 1, 0);
  // Each member's outcome (also for the gene-dropping test), read once a
  // scan: the trait does not change from marker to marker.
  Outcome_cache& oc = outcome_cache;
  if (markerscan::current_scan == 0 || oc.scan != markerscan::current_scan || oc.ped != &ped ||
      oc.column != tq || oc.code != o.code || !(oc.threshold == o.threshold)) {
    oc.scan = markerscan::current_scan;
    oc.ped = &ped;
    oc.column = tq;
    oc.code = o.code;
    oc.threshold = o.threshold;
    oc.outcome.assign(ix(ped.nobs) + 1, Outcome_cache::out);
    for (std::int32_t i = 1; i <= ped.nobs; ++i) {
      const double t = comp_ops::isaff(ped_class::plocus_el(ped, i, tq), o.threshold, o.code);
      if (t != missing_real) oc.outcome[ix(i)] = t - 1.0 == 1.0 ? Outcome_cache::event : Outcome_cache::none;
    }
  }
  const std::vector<std::uint8_t>& cases = oc.outcome;
  std::int32_t typed = 0, ones = 0, twos = 0, events_all = 0, events_one = 0, events_two = 0;
  ped_class::with_column_reader(q, ped, [&](auto geno) {
    constexpr bool raw = std::is_same_v<decltype(geno), ped_class::Onebyte_reader>;
    for (std::int32_t k = 1; k <= ped.nped; ++k) {
      if (!active_pedigree(ped, k)) continue;
      for (std::int32_t i = ped.num[ix(k - 1)] + 1; i <= ped.num[ix(k)]; ++i) {
        ped.untyped[ix(i)] = 1;
        const std::uint8_t outcome = cases[ix(i)];
        if (outcome == Outcome_cache::out) continue;
        std::int32_t a1 = 0, a2 = 0;
        if (!geno(i, a1, a2)) continue;
        if constexpr (raw) {
          a1 = ped_class::detail::onebyte_allele(static_cast<std::int8_t>(a1));
          a2 = ped_class::detail::onebyte_allele(static_cast<std::int8_t>(a2));
        }
        ped.untyped[ix(i)] = 0;
        const int count = (a1 == code2 ? 1 : 0) + (!haploid && a2 == code2 ? 1 : 0);
        // Counted in registers: adding into the array member by member
        // waits on the last store.
        const int event = outcome == Outcome_cache::event ? 1 : 0;
        ++typed;
        ones += count == 1;
        twos += count == 2;
        events_all += event;
        events_one += event & (count == 1);
        events_two += event & (count == 2);
      }
    }
  });
  nc = {static_cast<double>(typed - ones - twos), static_cast<double>(ones), static_cast<double>(twos)};
  ec = {static_cast<double>(events_all - events_one - events_two), static_cast<double>(events_one),
        static_cast<double>(events_two)};
  const double used = nc[0] + nc[1] + nc[2], events = ec[0] + ec[1] + ec[2];
  if (used == 0.0) {
    outstream::line();
    outstream::line("No usable observations.");
    return status::no_observations;
  }
  if (events == used || events == 0.0) {
    outstream::line();
    outstream::line(events == used ? "Only affecteds with complete information."
                                   : "Only unaffecteds with complete information.");
    return status::one_outcome;
  }
  // One allele count among the members: the SNP's column is aliased and
  // the fit fails as binreg's does, the SNP without a coefficient.
  if ((nc[0] > 0.0) + (nc[1] > 0.0) + (nc[2] > 0.0) < 2) {
    out.pval = missing_real;
    return status::singular;
  }
  // Cases and controls of the allele counts separated by a line in the
  // count: no finite estimate (the rows of the groups stand for their
  // members, whose rows they repeat).
  std::vector<double> rows{0.0};
  std::int32_t nrows = 0;
  for (std::size_t c = 0; c < 3; ++c) {
    const double x = static_cast<double>(c);
    if (ec[c] > 0.0) {
      rows.insert(rows.end(), {1.0, x});
      ++nrows;
    }
    if (nc[c] - ec[c] > 0.0) {
      rows.insert(rows.end(), {-1.0, -x});
      ++nrows;
    }
  }
  if (separation::separated(nrows, 2, rows)) {
    out.pval = missing_real;
    return status::separated;
  }
  out.npar = 2;
  double b1 = 0.0, b2 = 0.0, current = 0.0;
  std::array<double, 3> w{};
  const bool fitted = grouped_logistic(nc, ec, b1, b2, current, w);
  out.lik = current;
  if (!fitted) {
    out.pval = missing_real;
    return status::not_a_number;
  }
  // The covariance at the fitted weights.
  double s00 = 0, s01 = 0, s11 = 0;
  for (std::size_t c = 0; c < 3; ++c) {
    if (nc[c] == 0.0) continue;
    const double x = static_cast<double>(c), v = nc[c] / w[c];
    s00 += v;
    s01 += v * x;
    s11 += v * x * x;
  }
  const double v22 = s00 / (s00 * s11 - s01 * s01);
  if (v22 > 0.0) {
    out.statval[1] = b2;
    out.statval[2] = v22;
    out.pval = coefficient_p(b2, v22);
  }
  // The gene-dropping test as binreg runs it: the SNP dropped afresh
  // through every active pedigree, the members used counted again by
  // their simulated allele counts, the groups refitted.
  if (o.sim && o.iter >= 1) {
    const bool xlinked = locus_types::isxlinked(loci.loctyp[ix(o.marker)]);
    size_drop(ped);
    interrupt::irupt = 0;
    montecarlo::Mc_counts mc;
    std::int32_t ok = 0;
    double bmean = 0.0, bss = 0.0;
    while (montecarlo::mcmore(mc, o.iter, o.mincnt)) {
      ++mc.n;
      std::array<double, 3> sn{}, se{};
      drop_marker(ped, alleles, xlinked, [&](std::int32_t i, std::int32_t p1, std::int32_t p2) {
        const auto count = static_cast<std::size_t>((p1 == 2 ? 1 : 0) + (!haploid && p2 == 2 ? 1 : 0));
        sn[count] += 1.0;
        if (cases[ix(i)] == Outcome_cache::event) se[count] += 1.0;
      });
      double s1 = 0.0, s2 = 0.0, sd = 0.0;
      std::array<double, 3> sw{};
      // A pseudosample of one allele count aliases the SNP: discarded, as
      // a failed fit is.
      if ((sn[0] > 0.0) + (sn[1] > 0.0) + (sn[2] > 0.0) < 2 || !grouped_logistic(sn, se, s1, s2, sd, sw)) continue;
      ++ok;
      const double db = s2 - bmean;
      bmean += db / ok;
      bss += db * (s2 - bmean);
      if (sd < current || (sd == current && rngs::random() > 0.5)) ++mc.a;
    }
    if (mc.adjusted) ++ok;
    out.pval = ok > 0 ? std::min(1.0, static_cast<double>(mc.a) / ok) : 1.0;
    out.statval[3] = ok >= 20 ? bss / std::max(ok - 1, 1) : 0.0;
  }
  if (out.statval[3] == 0.0) out.statval[3] = out.statval[2];
  return status::ok;
}

void mi_add(Mi_sums& s, double deviance, double beta, double variance, double pval) {
  ++s.m;
  if (s.m == 1) s.d1 = deviance;
  s.s += std::exp((s.d1 - deviance) / 2.0);
  const double d = beta - s.q;
  s.q += d / s.m;
  s.b += d * (beta - s.q);
  s.w += variance;
  s.psum += pval;
}

Mi_result mi_combine(const Mi_sums& s) {
  Mi_result r;
  if (s.m < 1) return r;
  r.deviance = s.d1 - 2.0 * std::log(s.s / s.m);
  if (s.m == 1) {
    r.se = std::sqrt(s.w);
    r.pval = coefficient_p(s.q, s.w);
    r.averaged = r.pval;
    r.within = s.w;
    r.total = s.w;
    r.df = std::numeric_limits<double>::infinity();
    return r;
  }
  const double m = s.m;
  r.averaged = s.psum / m;
  r.within = s.w / m;
  r.between = (1.0 + 1.0 / m) * s.b / (m - 1.0);
  r.total = r.within + r.between;
  r.se = std::sqrt(r.total);
  if (!(r.total > 0.0)) {
    r.pval = 1.0;
    r.df = 0.0;
    return r;
  }
  const double x = s.q * s.q / r.total;
  // Between-replicate variance 0: infinite degrees of freedom, the
  // normal (chi-square on 1 df) P.
  if (r.between > 0.0) {
    const double ratio = 1.0 + r.within / r.between;
    r.df = std::floor((m - 1.0) * ratio * ratio);
  } else {
    r.df = std::numeric_limits<double>::infinity();
  }
  if (r.df >= 1e9) {
    r.pval = coefficient_p(s.q, r.total);
  } else {
    r.pval = std::min(1.0, statfuns::fp(x, 1, static_cast<std::int32_t>(std::max(r.df, 1.0))));
  }
  return r;
}

int mibinreg(const Glm_options& o, std::int32_t nrepl, std::int32_t n, const std::vector<std::int32_t>& list,
             const locus_data::Locus_view& loci, const alleles_class::Allele_data& alleles,
             const alleles_class::Allele_data& impute, ped_class::Ped_data& ped, double& shape, Glm_slots out) {
  Mi_sums sums;
  Glm_options each = o;
  each.useimp = true;
  const std::int32_t q = loci.locpos[ix(o.marker)];
  int st = status::ok;
  // At least one replicate: "rep 0" imputes once.
  for (std::int32_t k = 1; k <= std::max(nrepl, 1); ++k) {
    st = genotype_probs::newstart(q, impute, ped, o.plevel);
    if (st != status::ok) break;
    double sh = shape;
    st = binreg(each, n, list, loci, alleles, ped, sh, out);
    // A replicate whose fit failed (reported) is left out of the
    // combination; nothing to fit ends the loop.
    if (st == status::ok) mi_add(sums, out.lik, out.statval[1], out.statval[2], out.pval);
    else if (st == status::no_observations || st == status::one_outcome || st == status::no_events) break;
    st = status::ok;
    if (interrupt::irupt != 0) break;
  }
  if (sums.m == 0) {
    // Every replicate failed (each told at plevel >= 0): nothing combined.
    if (st == status::ok && o.plevel >= -1) {
      if (o.plevel >= 0) outstream::line();
      outstream::line("NOTE:  No imputation replicate gave an estimate: nothing is combined.");
    }
    return st != status::ok ? st : status::singular;
  }
  const Mi_result r = mi_combine(sums);
  const std::int32_t plevel = o.plevel;
  const std::string tname = trimmed(loci.loc[ix(list[ix(n)])]);
  const std::string mname = trimmed(loci.loc[ix(o.marker)]);
  if (plevel >= 0) {
    outstream::line();
    outstream::line("Multiple imputation GLM association analysis: \"" + tname + "\" v. \"" + mname + "\"");
    outstream::line();
    outstream::line("Number of replicates   =" + iw(sums.m, 6));
  }
  out.lik = r.deviance;
  out.pval = r.pval;
  if (sums.m >= 2 && plevel >= 1) {
    outstream::line();
    outstream::line("Between-repl variance  =" + gw(r.total, 12, 4));
    outstream::line("Within-repl variance   =" + gw(r.within, 12, 4));
    outstream::line("MI Wald test statistic =" + gw(r.se > 0.0 ? std::fabs(sums.q) / r.se : 0.0, 12, 4));
    outstream::line("t-test df              =" +
                    (std::isfinite(r.df) && r.df < 1e6 ? iw(static_cast<std::int64_t>(r.df), 6) : std::string("   Inf")));
  }
  if (plevel < 0) {
    outstream::line(text::pad(tname, 14) + " " + text::pad(mname, 14) + " " + gw(sums.q, 9, 4) + " " +
                    fw(r.deviance, 6, 1) + iw(out.npar, 4) + " " + pstring(r.averaged) + iw(sums.m, 6) +
                    " GLM");
  } else {
    outstream::line();
    outstream::line("Overall Model Deviance =" + fw(r.deviance, 9, 2));
    outstream::line("No. of Pars            =" + iw(out.npar, 6));
    outstream::line("Assoc Parameter (SE)   =" + fw(sums.q, 11, 4) + " (" + fw(r.se, 9, 4) + ")");
    outstream::line("MI Wald test P-value   =     " + pstring(r.pval));
    outstream::line("Averaged Emp. P-value  =     " + pstring(r.averaged));
    if (alleles.nall >= 3 || plevel >= 1) {
      outstream::line();
      outstream::line("NOTE:  Association parameter estimate refers to allele \"" + trimmed(wrall(alleles.alleles[2], 12)) +
                      "\" v. allele \"" + trimmed(wrall(alleles.alleles[1], 12)) + "\".");
    }
  }
  return status::ok;
}

}  // namespace regression
