#include "models/regression.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

#include "dataset/allele_frequencies.hpp"
#include "dataset/covariate_data.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/pending_snps.hpp"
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
#include "numerics/genedrop_bits.hpp"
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
};
Work work;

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

// The scan's line for each of the chosen marker's g columns (plevel >= 0),
// the first at column first of the p design columns, appended to text,
// and the P of its last column, from the coefficients b and their
// covariance cov.
void scan_lines(const Regress_options& o, std::int32_t marker, const locus_data::Locus_view& loci,
                const alleles_class::Allele_data& alleles, std::int32_t nobs, std::int32_t g, std::int32_t first,
                std::int32_t p, const std::vector<double>& b, const std::vector<double>& cov, double& pval,
                std::string& text) {
  for (std::int32_t j = 0; j < g; ++j) {
    const std::int32_t col = first + j;
    const double v = cov[ix(col) * (ix(col) + 1) / 2];
    const double se = v > 0.0 ? std::sqrt(v) : 0.0;
    const double z = v > 0.0 ? std::fabs(b[ix(col)]) / se : 0.0;
    pval = coefficient_p(b[ix(col)], v, nobs - p);
    if (o.plevel < 0) continue;
    const std::string sep(1, outstream::tabsep);
    // Allele j + 2 of the sorted list against the one before it.
    const std::int32_t a = o.coding == 1 ? j + 2 : 2;
    const std::string pair = trimmed(wrall(alleles.alleles[ix(a)], 3)) + sep +
                             trimmed(wrall(alleles.alleles[ix(a - 1)], 3));
    text += text::pad(loci.loc[ix(marker)], 20) + sep + formatter::aw(pair, 6) + sep +
            fw(alleles.freqs[ix(a)], 4, 2) + sep + iw(nobs, 6) + sep + gw(b[ix(col)], 10, 4) + sep +
            gw(se, 10, 4) + sep + gw(z, 10, 4) + sep + pstring(pval) + sep + "SNP";
    text += '\n';
  }
}

// Solves the fit in the triangle r of np columns over nobs members: the
// coefficients b and their covariance cov, the sums of squares of the
// model (columns 2..np-1) and of the residuals with their degrees of
// freedom.
void solve_linear(std::vector<double>& r, std::vector<double>& b, std::vector<double>& cov,
                  std::vector<double>& alias_work, std::int32_t np, std::int32_t nobs, double& ssr, double& dfr,
                  double& sse, double& dfe) {
  const std::int32_t na = np * (np + 1) / 2;
  int fault = 0;
  alias_work.resize(ix(np) + 1);
  as164::alias(r, na, np, 1e-15, alias_work, fault);
  as164::bsub(r, na, np, b, np, fault);
  as164::var(r, na, cov, na, np, nobs, 1, fault);
  ssr = dfr = sse = dfe = 0.0;
  for (std::int32_t k = 2; k < np; ++k) {
    double ss = 0.0, df = 0.0;
    as164::sscomp(r, na, np, nobs, k, ss, df, fault);
    ssr += ss;
    dfr += df;
  }
  as164::sscomp(r, na, np, nobs, 0, sse, dfe, fault);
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
  solve_linear(as164_class::r, as164_class::b, as164_class::cov, work.alias_work, np, nobs, ssr, dfr, sse, dfe);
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
  if (o.mode == scan_mode) {
    std::string text;
    scan_lines(o, o.marker, loci, alleles, nobs, c.g, c.first_marker, c.p, as164_class::b, as164_class::cov,
               out.pval, text);
    outstream::put(text);
  }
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

// The triangle r of the problem's rows with the weights of the fitted
// values, so that the covariance of the coefficients is that at the fit
// (the last pass rotated the rows with the weights of the pass before).
void information_at(glm_fit::Glm_problem& g, std::vector<double>& r) {
  const std::int32_t m = g.m;
  const std::int32_t na = m * (m + 1) / 2;
  const std::size_t n = ix(g.n);
  as164::inicov(m, na, r);
  g.row.resize(ix(m) + 1);
  int ifault = 0;
  for (std::int32_t i = 1; i <= g.n; ++i) {
    for (std::int32_t j = 1; j <= m; ++j) g.row[ix(j)] = g.x[(ix(j) - 1) * n + ix(i)];
    as164::givenc(r, na, m, g.row, g.w[ix(i)], ifault);
  }
  g.alias_work.resize(ix(m) + 1);
  as164::alias(r, na, m, 1e-15, g.alias_work, ifault);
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
  information_at(work.glm, as164_class::r);
  int fault = 0;
  as164::var(as164_class::r, na, as164_class::cov, na, m, n, 0, fault);
  // A covariance abandoned at a ctrl-C holds no estimate of this fit.
  if (fault == 4) {
    outstream::line("NOTE:  Fit abandoned at an interrupt.");
    out.pval = missing_real;
    if (result != nullptr) *result = res;
    return status::interrupted;
  }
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
    montecarlo::Mc_counts mc;  // a pending ctrl-C stops the test at once
    std::int32_t ok = 0;       // successful pseudosamples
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

namespace {

// How a logistic scan counts a member: a control, a case, or out of the
// fit (no value of the response).
constexpr std::uint8_t control = 0, event = 1, no_outcome = 2;

// Whether the linear scan's fast form fits this list: allelic coding, the
// marker last of the covariates, every other covariate a value (not a
// marker, not categorical).
bool scan_form(const Regress_options& o, std::int32_t n, const std::vector<std::int32_t>& list,
               const locus_data::Locus_view& loci) {
  if (o.coding != 1 || o.marker == missing || n < 2 || list[ix(n - 1)] != o.marker) return false;
  for (std::int32_t w = 1; w < n - 1; ++w) {
    const std::int32_t code = loci.loctyp[ix(list[ix(w)])];
    if (locus_types::ismarker(code) || code == locus_types::categorical) return false;
  }
  return true;
}

// Whether the logistic scan's fast forms fit this list: a quiet logistic
// fit without offset, censoring or imputed genotypes, of an affection
// status (or a response made by a comparison) on value covariates and the
// marker, last of them, in allelic coding.
bool logistic_form(const Glm_options& o, std::int32_t n, const std::vector<std::int32_t>& list,
                   const locus_data::Locus_view& loci) {
  if (o.model != glm_types::binomial || o.plevel >= 0 || o.offset != missing || o.censor != missing || o.useimp ||
      o.coding != 1 || o.marker == missing || n < 2 || list[ix(n - 1)] != o.marker)
    return false;
  if (o.code < 15 && locus_types::kind(loci.loctyp[ix(list[ix(n)])]) != locus_types::affection) return false;
  for (std::int32_t w = 1; w < n - 1; ++w) {
    const std::int32_t code = loci.loctyp[ix(list[ix(w)])];
    if (locus_types::ismarker(code) || code == locus_types::categorical) return false;
  }
  return true;
}

// The members complete for the list but the marker, in pedigree order, and
// the fixeff values of their covariates (with the intercept when asked),
// stride per member; the trait's raw value of each into traits.
void complete_members(Snp_plan& c, const locus_data::Locus_view& loci, const ped_class::Ped_data& ped,
                      bool intercept, std::vector<double>& values, std::vector<double>& traits) {
  const std::int32_t n = c.n;
  const std::vector<std::int32_t>& list = c.list;
  c.key.assign(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(ix(n) + 1));
  c.key.erase(c.key.begin() + static_cast<std::ptrdiff_t>(ix(n - 1)));
  c.k = n - 2;
  c.total = 0;
  c.members.clear();
  values.clear();
  traits.clear();
  const std::int32_t nk = n - 1;  // the key's length: covariates and trait
  const std::int32_t trait = list[ix(n)];
  alleles_class::Allele_data none;
  covariate_data::clean_variables(work.vars);
  for (std::int32_t p = 1; p <= ped.nped; ++p) {
    if (!active_pedigree(ped, p)) continue;
    for (std::int32_t i = ped.num[ix(p - 1)] + 1; i <= ped.num[ix(p)]; ++i) {
      ++c.total;
      if (!covariate_data::complete(false, i, nk, c.key, loci.locpos, loci.loctyp, ped)) continue;
      c.members.push_back(i);
      covariate_data::fixeff(i, 1, intercept, missing, 1, none, nk, c.key, loci.nloci, loci.loctyp, loci.locpos,
                             work.vars, ped, work.row, 1);
      for (std::int32_t j = 1; j <= c.k + (intercept ? 1 : 0); ++j) values.push_back(work.row[1][ix(j)]);
      traits.push_back(ped_class::plocus_el(ped, i, loci.locpos[ix(trait)]));
    }
  }
}

// The linear scan's members and values: each member's covariates and
// trait (an affection status less 1), their cross products, and whether
// the trait takes one value among them.
void linear_members(Snp_plan& c, const locus_data::Locus_view& loci, const ped_class::Ped_data& ped) {
  std::vector<double> covariates, traits;
  complete_members(c, loci, ped, false, covariates, traits);
  const bool affection = locus_types::kind(loci.loctyp[ix(c.list[ix(c.n)])]) == locus_types::affection;
  const std::size_t k = ix(c.k), stride = k + 1;
  c.values.clear();
  for (std::size_t m = 0; m < c.members.size(); ++m) {
    c.values.insert(c.values.end(), covariates.begin() + static_cast<std::ptrdiff_t>(m * k),
                    covariates.begin() + static_cast<std::ptrdiff_t>((m + 1) * k));
    c.values.push_back(affection ? traits[m] - 1.0 : traits[m]);
  }
  c.one_value = false;
  if (!c.members.empty()) {
    const double first = c.values[stride - 1];
    c.one_value = true;
    for (std::size_t m = 1; m < c.members.size() && c.one_value; ++m)
      c.one_value = c.values[m * stride + stride - 1] == first;
  }
  // (1, covariates, trait) of every member, multiplied out once.
  const std::size_t d = k + 2;
  c.base.assign(d * d, 0.0);
  for (std::size_t m = 0; m < c.members.size(); ++m) {
    const double* v = c.values.data() + m * (d - 1);
    for (std::size_t r = 0; r < d; ++r) {
      const double x = r == 0 ? 1.0 : v[r - 1];
      for (std::size_t t = r; t < d; ++t) c.base[r * d + t] += x * (t == 0 ? 1.0 : v[t - 1]);
    }
  }
}

// The position of an allele code in the sorted list of a marker: the
// first two looked at directly (a SNP's), others through getnam.
std::int32_t position_of(std::int32_t a, const alleles_class::Allele_data& alleles) {
  if (a == alleles.alleles[2]) return 2;
  if (a == alleles.alleles[1]) return 1;
  return allele_frequencies::getnam(a, alleles);
}

// The triangle, coefficients and covariance of np columns, each sized as
// a fit's and set to 0.
void size_triangle(Snp_room& room, std::int32_t np) {
  const std::size_t na = ix(np) * ix(np + 1) / 2 + 1;
  room.r.assign(na, 0.0);
  room.cov.assign(na, 0.0);
  room.b.assign(ix(np) + 1, 0.0);
  room.np = np;
}

// The fit in room left where the fits of one marker after another leave
// theirs.
void publish(const Snp_room& room) {
  as164_class::r.assign(room.r.begin(), room.r.end());
  as164_class::cov.assign(room.cov.begin(), room.cov.end());
  as164_class::b.assign(room.b.begin(), room.b.end());
  as164_class::as164_nterms = room.np;
}

// The sums of (1, covariates, trait) of the plan's members of allele
// count 1 into sums[1] and of count 2 into sums[2], each in member order;
// a member without a genotype taken off the cross products left.  D the
// d = k + 2 values of a member when it is known here (kept in registers:
// adding into memory member by member waits on the last store; adding 0
// to a sum that starts at 0 leaves it as it is), 0 for any d.  The
// members with a genotype.
template <std::size_t D, typename Geno, typename Count>
std::int32_t snp_sums(const Snp_plan& c, const Geno& geno, const Count& count_of,
                      std::array<std::vector<double>, 3>& sums, std::vector<double>& left) {
  const std::size_t d = D > 0 ? D : ix(c.k) + 2;
  std::int32_t nobs = 0;
  const auto leave = [&](const double* v) {
    for (std::size_t r = 0; r < d; ++r) {
      const double x = r == 0 ? 1.0 : v[r - 1];
      for (std::size_t t = r; t < d; ++t) left[r * d + t] -= x * (t == 0 ? 1.0 : v[t - 1]);
    }
  };
  if constexpr (D == 0) {
    for (std::size_t m = 0; m < c.members.size(); ++m) {
      std::int32_t a1 = 0, a2 = 0;
      const double* v = c.values.data() + m * (d - 1);
      if (!geno(c.members[m], a1, a2)) {
        leave(v);
        continue;
      }
      ++nobs;
      const int count = count_of(a1, a2);
      double* sc = sums[static_cast<std::size_t>(count)].data();
      sc[0] += 1.0;
      for (std::size_t r = 1; r < d; ++r) sc[r] += v[r - 1];
    }
  } else if constexpr (D == 2) {
    // No covariates: the counts and trait sums of the two allele counts,
    // each value taken or +0 by a mask (no branch to mispredict).
    std::int32_t n1 = 0, n2 = 0;
    double y1 = 0.0, y2 = 0.0;
    for (std::size_t m = 0; m < c.members.size(); ++m) {
      std::int32_t a1 = 0, a2 = 0;
      const double* v = c.values.data() + m;
      if (!geno(c.members[m], a1, a2)) [[unlikely]] {
        leave(v);
        continue;
      }
      ++nobs;
      const int count = count_of(a1, a2);
      const std::uint64_t y = std::bit_cast<std::uint64_t>(*v);
      const std::uint64_t m1 = std::uint64_t{0} - static_cast<std::uint64_t>(count == 1);
      const std::uint64_t m2 = std::uint64_t{0} - static_cast<std::uint64_t>(count == 2);
      n1 += count == 1;
      n2 += count == 2;
      y1 += std::bit_cast<double>(y & m1);
      y2 += std::bit_cast<double>(y & m2);
    }
    sums[1][0] = n1;
    sums[1][1] = y1;
    sums[2][0] = n2;
    sums[2][1] = y2;
  } else {
    std::array<double, D> one{}, two{};
    for (std::size_t m = 0; m < c.members.size(); ++m) {
      std::int32_t a1 = 0, a2 = 0;
      const double* v = c.values.data() + m * (D - 1);
      if (!geno(c.members[m], a1, a2)) {
        leave(v);
        continue;
      }
      ++nobs;
      const int count = count_of(a1, a2);
      const bool is1 = count == 1, is2 = count == 2;
      one[0] += is1 ? 1.0 : 0.0;
      two[0] += is2 ? 1.0 : 0.0;
      for (std::size_t r = 1; r < D; ++r) {
        one[r] += is1 ? v[r - 1] : 0.0;
        two[r] += is2 ? v[r - 1] : 0.0;
      }
    }
    for (std::size_t r = 0; r < D; ++r) {
      sums[1][r] = one[r];
      sums[2][r] = two[r];
    }
  }
  return nobs;
}

// The linear fit of marker m from the plan, in room: its results in fit,
// its lines (or the note of a marker of one allele) in text.  False (and
// fit.done false) when the cross products break down (a column aliased
// by the others): the fit is then regress's.
bool linear_fit(const Snp_plan& c, std::int32_t marker, const locus_data::Locus_view& loci,
                const alleles_class::Allele_data& alleles, const ped_class::Ped_data& ped, Snp_room& room,
                Snp_fit& fit, std::string& text) {
  fit = Snp_fit{};
  fit.done = true;
  room.np = 0;
  if (c.one_value) {
    fit.pval = missing_real;
    fit.status = status::no_variation;
    return true;
  }
  const std::int32_t nall = alleles.nall;
  if (nall <= 1) {
    text += "NOTE: " + trimmed(loci.loc[ix(marker)]) + " has only " + std::to_string(nall) + " levels.\n";
    return true;
  }
  const std::int32_t g = nall - 1;
  const std::int32_t k = c.k;
  const std::int32_t np = k + g + 2;  // intercept, covariates, allele counts, trait
  const auto unp = ix(np);
  room.a.assign(unp * unp, 0.0);
  std::vector<double>& row = room.row;
  row.assign(unp + 1, 0.0);
  const std::int32_t q = loci.locpos[ix(marker)];
  const bool haploid = locus_types::ishaploid(loci.loctyp[ix(marker)]);
  std::int32_t nobs = 0;
  const std::size_t stride = ix(k) + 1;
  if (g == 1) {
    // A SNP: the sums of (1, covariates, trait) of the members of each
    // allele count; the members without a genotype taken off the sums of
    // all.  The cross products follow from them.
    const std::size_t d = ix(k) + 2;
    std::array<std::vector<double>, 3>& sums = room.sums;
    for (auto& v : sums) v.assign(d, 0.0);
    std::vector<double>& left = room.left;
    left.assign(c.base.begin(), c.base.end());
    const std::int32_t code1 = alleles.alleles[1], code2 = alleles.alleles[2];
    const alleles_class::Allele_data* const listed = &alleles;
    ped_class::with_column_reader(q, ped, [&](auto geno) {
      constexpr bool raw = std::is_same_v<decltype(geno), ped_class::Onebyte_reader>;
      // The SNP's two alleles compared directly (in a one-byte store, the
      // bytes that stand for them), any other through getnam.
      std::int32_t byte1 = 256, byte2 = 256;
      if constexpr (raw)
        for (std::int32_t b = -128; b <= 127; ++b) {
          const std::int32_t a = ped_class::detail::onebyte_allele(static_cast<std::int8_t>(b));
          if (a == code1) byte1 = b;
          if (a == code2) byte2 = b;
        }
      const auto count_of = [code1, code2, byte1, byte2, haploid, listed](std::int32_t a1, std::int32_t a2) {
        if constexpr (raw) {
          if ((a1 == byte1 || a1 == byte2) && (a2 == byte1 || a2 == byte2)) [[likely]]
            return (a1 == byte2 ? 1 : 0) + (!haploid && a2 == byte2 ? 1 : 0);
          a1 = ped_class::detail::onebyte_allele(static_cast<std::int8_t>(a1));
          a2 = ped_class::detail::onebyte_allele(static_cast<std::int8_t>(a2));
        }
        if ((a1 == code1 || a1 == code2) && (a2 == code1 || a2 == code2)) [[likely]]
          return (a1 == code2 ? 1 : 0) + (!haploid && a2 == code2 ? 1 : 0);
        const auto position = [&](std::int32_t a) {
          return a == code2 ? 2 : a == code1 ? 1 : allele_frequencies::getnam(a, *listed);
        };
        return (position(a1) == 2 ? 1 : 0) + (!haploid && position(a2) == 2 ? 1 : 0);
      };
      switch (d) {
        case 2: nobs = snp_sums<2>(c, geno, count_of, sums, left); break;
        case 3: nobs = snp_sums<3>(c, geno, count_of, sums, left); break;
        case 4: nobs = snp_sums<4>(c, geno, count_of, sums, left); break;
        default: nobs = snp_sums<0>(c, geno, count_of, sums, left); break;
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
        room.a[r * unp + t] = e;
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
        const std::int32_t p1 = position_of(a1, alleles), p2 = position_of(a2, alleles);
        if (p1 >= 2) row[ix(k) + ix(p1) - 1] += 1.0;
        if (!haploid && p2 >= 2) row[ix(k) + ix(p2) - 1] += 1.0;
        row[unp - 1] = v[k];
        for (std::size_t r = 0; r < unp; ++r) {
          const double x = row[r];
          if (x == 0.0) continue;
          double* ar = room.a.data() + r * unp;
          for (std::size_t s2 = r; s2 < unp; ++s2) ar[s2] += x * row[s2];
        }
      }
    });
  }
  // The cross products' Cholesky factor, whose rows rotated into the
  // triangle make the triangle of the members' rows.  A factor that breaks
  // down (a column aliased by the others) leaves the fit to regress.
  room.u.assign(unp * unp, 0.0);
  bool sound = nobs > 0;
  for (std::size_t r = 0; r < unp && sound; ++r) {
    double d = room.a[r * unp + r];
    for (std::size_t t = 0; t < r; ++t) d -= room.u[t * unp + r] * room.u[t * unp + r];
    // The trait's own residual may be 0; no design column may be.
    if (r + 1 < unp && !(d > 1e-9 * std::max(room.a[r * unp + r], 1.0))) {
      sound = false;
      break;
    }
    const double ur = d > 0.0 ? std::sqrt(d) : 0.0;
    room.u[r * unp + r] = ur;
    for (std::size_t s2 = r + 1; s2 < unp; ++s2) {
      double e = room.a[r * unp + s2];
      for (std::size_t t = 0; t < r; ++t) e -= room.u[t * unp + r] * room.u[t * unp + s2];
      room.u[r * unp + s2] = ur > 0.0 ? e / ur : 0.0;
    }
  }
  if (!sound) {
    fit.done = false;
    return false;
  }
  const std::int32_t na = np * (np + 1) / 2;
  size_triangle(room, np);
  as164::inicov(np, na, room.r);
  for (std::size_t r = 0; r < unp; ++r) {
    for (std::size_t s2 = 0; s2 < unp; ++s2) row[s2 + 1] = room.u[r * unp + s2];
    int fault = 0;
    as164::givenc(room.r, na, np, row, 1.0, fault);
  }
  double ssr = 0.0, dfr = 0.0, sse = 0.0, dfe = 0.0;
  solve_linear(room.r, room.b, room.cov, room.alias_work, np, nobs, ssr, dfr, sse, dfe);
  fit.lik = likelihood_measure(nobs, ssr, sse);
  fit.npar = static_cast<std::int32_t>(dfe);
  scan_lines(c.regress, marker, loci, alleles, nobs, g, k + 2, np - 1, room.b, room.cov, fit.pval, text);
  return true;
}

// The logistic scan's outcome of every member [1..nobs] (the response of
// the list's trait as o makes it).
void logistic_outcomes(const Glm_options& o, std::int32_t tq, const ped_class::Ped_data& ped,
                       std::vector<std::uint8_t>& outcome) {
  outcome.assign(ix(ped.nobs) + 1, no_outcome);
  for (std::int32_t i = 1; i <= ped.nobs; ++i) {
    const double t = comp_ops::isaff(ped_class::plocus_el(ped, i, tq), o.threshold, o.code);
    if (t != missing_real) outcome[ix(i)] = t - 1.0 == 1.0 ? event : control;
  }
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

// The members and cases of each allele count of the SNP at marker,
// among the members of the active pedigrees with an outcome and a
// genotype; with flags, each such member's untyped flag cleared and every
// other's set.
void grouped_counts(const std::vector<std::uint8_t>& cases, std::int32_t marker, const locus_data::Locus_view& loci,
                    const alleles_class::Allele_data& alleles, const ped_class::Ped_data& ped,
                    std::vector<std::uint8_t>* flags, std::array<double, 3>& nc, std::array<double, 3>& ec) {
  const std::int32_t q = loci.locpos[ix(marker)];
  const bool haploid = locus_types::ishaploid(loci.loctyp[ix(marker)]);
  const std::int32_t code2 = alleles.alleles[2];
  std::int32_t typed = 0, ones = 0, twos = 0, events_all = 0, events_one = 0, events_two = 0;
  // Without flags to set, a diploid SNP of a one-byte store is counted
  // over each run of active pedigrees at once, its bytes compared with
  // the byte that stands for allele 2 (the walk has no branch and is
  // vectorised).
  const ped_class::Onebyte_columns bytes = ped_class::onebyte_columns(q, ped);
  std::int32_t byte2 = 256;
  if (flags == nullptr && bytes.first != nullptr && !haploid)
    for (std::int32_t b = -128; b <= 127 && byte2 == 256; ++b)
      if (ped_class::detail::onebyte_allele(static_cast<std::int8_t>(b)) == code2) byte2 = b;
  if (byte2 != 256 && code2 > 0) {
    const auto two = static_cast<std::int8_t>(byte2);
    for (std::int32_t k = 1; k <= ped.nped;) {
      if (!active_pedigree(ped, k)) {
        ++k;
        continue;
      }
      std::int32_t end = k;
      while (end + 1 <= ped.nped && active_pedigree(ped, end + 1)) ++end;
      const std::int32_t from = ped.num[ix(k - 1)], n = ped.num[ix(end)] - from;
      k = end + 1;
      const std::int8_t* const b1 = bytes.first + from;
      const std::int8_t* const b2 = bytes.second + from;
      const std::uint8_t* const o = cases.data() + ix(from) + 1;
      for (std::int32_t j = 0; j < n; ++j) {
        const int in = (b1[j] > 0) & (o[j] != no_outcome);
        const int count = (b1[j] == two) + (b2[j] == two);
        const int e = in & (o[j] == event);
        typed += in;
        ones += in & (count == 1);
        twos += in & (count == 2);
        events_all += e;
        events_one += e & (count == 1);
        events_two += e & (count == 2);
      }
    }
  } else
  ped_class::with_column_reader(q, ped, [&](auto geno) {
    constexpr bool raw = std::is_same_v<decltype(geno), ped_class::Onebyte_reader>;
    for (std::int32_t k = 1; k <= ped.nped; ++k) {
      if (!active_pedigree(ped, k)) continue;
      for (std::int32_t i = ped.num[ix(k - 1)] + 1; i <= ped.num[ix(k)]; ++i) {
        if (flags != nullptr) (*flags)[ix(i)] = 1;
        const std::uint8_t outcome = cases[ix(i)];
        if (outcome == no_outcome) continue;
        std::int32_t a1 = 0, a2 = 0;
        if (!geno(i, a1, a2)) continue;
        if constexpr (raw) {
          a1 = ped_class::detail::onebyte_allele(static_cast<std::int8_t>(a1));
          a2 = ped_class::detail::onebyte_allele(static_cast<std::int8_t>(a2));
        }
        if (flags != nullptr) (*flags)[ix(i)] = 0;
        const int count = (a1 == code2 ? 1 : 0) + (!haploid && a2 == code2 ? 1 : 0);
        // Counted in registers: adding into the array member by member
        // waits on the last store.
        const int e = outcome == event ? 1 : 0;
        ++typed;
        ones += count == 1;
        twos += count == 2;
        events_all += e;
        events_one += e & (count == 1);
        events_two += e & (count == 2);
      }
    }
  });
  nc = {static_cast<double>(typed - ones - twos), static_cast<double>(ones), static_cast<double>(twos)};
  ec = {static_cast<double>(events_all - events_one - events_two), static_cast<double>(events_one),
        static_cast<double>(events_two)};
}

// Whether a logistic fit of used members, events of them cases, has
// nothing to fit (no member, or one outcome among them): its status in
// fit and the lines that say so in text.
bool nothing_to_fit(double used, double events, Snp_fit& fit, std::string& text) {
  if (used == 0.0) {
    text += "\nNo usable observations.\n";
    fit.status = status::no_observations;
    return true;
  }
  if (events == used || events == 0.0) {
    text += events == used ? "\nOnly affecteds with complete information.\n"
                           : "\nOnly unaffecteds with complete information.\n";
    fit.status = status::one_outcome;
    return true;
  }
  return false;
}

// The grouped fit of the counts nc, ec: its results in fit (statval[3] the
// model's variance), the lines of a fit with nothing to fit in text;
// deviance the fitted deviance.
void grouped_fit(const std::array<double, 3>& nc, const std::array<double, 3>& ec, Snp_room& room, Snp_fit& fit,
                 double& deviance, std::string& text) {
  fit = Snp_fit{};
  fit.done = true;
  if (nothing_to_fit(nc[0] + nc[1] + nc[2], ec[0] + ec[1] + ec[2], fit, text)) return;
  // One allele count among the members: the SNP's column is aliased and
  // the fit fails as binreg's does, the SNP without a coefficient.
  if ((nc[0] > 0.0) + (nc[1] > 0.0) + (nc[2] > 0.0) < 2) {
    fit.pval = missing_real;
    fit.status = status::singular;
    return;
  }
  // Cases and controls of the allele counts separated by a line in the
  // count: no finite estimate (the rows of the groups stand for their
  // members, whose rows they repeat).
  std::vector<double>& rows = room.separation;
  rows.assign(1, 0.0);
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
    fit.pval = missing_real;
    fit.status = status::separated;
    return;
  }
  fit.npar = 2;
  double b1 = 0.0, b2 = 0.0;
  std::array<double, 3> w{};
  const bool fitted = grouped_logistic(nc, ec, b1, b2, deviance, w);
  fit.lik = deviance;
  if (!fitted) {
    fit.pval = missing_real;
    fit.status = status::not_a_number;
    return;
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
    fit.statval[1] = b2;
    fit.statval[2] = v22;
    fit.pval = coefficient_p(b2, v22);
  }
  fit.statval[3] = fit.statval[2];
}

// Member i's two alleles from a column reader (the bytes of a one-byte
// store turned into their alleles); false when he is not observed.
template <typename Reader>
bool alleles_of(const Reader& geno, std::int32_t i, std::int32_t& a1, std::int32_t& a2) {
  if (!geno(i, a1, a2)) return false;
  if constexpr (std::is_same_v<Reader, ped_class::Onebyte_reader>) {
    a1 = ped_class::detail::onebyte_allele(static_cast<std::int8_t>(a1));
    a2 = ped_class::detail::onebyte_allele(static_cast<std::int8_t>(a2));
  }
  return true;
}

// The logistic fit of the trait on the covariates and the SNP at marker
// (two alleles), made as binreg makes it in its quiet form: the plan's
// members with a genotype, their rows with the SNP's allele count, the
// passes of fitbin from the same start, the separation test of a fit that
// fails or reaches the edge, and the covariance at the fit.  flags as for
// grouped_counts (a member in the fit cleared).
void covariate_fit(const Snp_plan& c, std::int32_t marker, const locus_data::Locus_view& loci,
                   const alleles_class::Allele_data& alleles, const ped_class::Ped_data& ped,
                   std::vector<std::uint8_t>* flags, Snp_room& room, Snp_fit& fit, std::string& text) {
  fit = Snp_fit{};
  fit.done = true;
  room.np = 0;
  const std::int32_t q = loci.locpos[ix(marker)];
  const bool haploid = locus_types::ishaploid(loci.loctyp[ix(marker)]);
  const std::int32_t code2 = alleles.alleles[2];
  const std::size_t stride = ix(c.k) + 1;
  const std::int32_t p = c.k + 2;  // intercept, covariates, the SNP
  const std::int32_t m = p + 1;
  glm_fit::Glm_problem& g = room.glm;
  g.model = glm_types::binomial;
  // The problem of the members with a genotype, one after another.
  std::int32_t n = 0, events = 0;
  const auto members_in_fit = [&] {
    if (flags != nullptr)
      for (std::int32_t k = 1; k <= ped.nped; ++k)
        if (active_pedigree(ped, k))
          for (std::int32_t i = ped.num[ix(k - 1)] + 1; i <= ped.num[ix(k)]; ++i) (*flags)[ix(i)] = 1;
    n = 0;
    ped_class::with_column_reader(q, ped, [&](auto geno) {
      for (std::size_t u = 0; u < c.members.size(); ++u) {
        std::int32_t a1 = 0, a2 = 0;
        if (geno(c.members[u], a1, a2)) ++n;
      }
    });
    glm_fit::size_problem(g, n, m);
    const std::size_t nn = ix(n);
    std::int32_t r = 0;
    events = 0;
    ped_class::with_column_reader(q, ped, [&](auto geno) {
      for (std::size_t u = 0; u < c.members.size(); ++u) {
        const std::int32_t i = c.members[u];
        std::int32_t a1 = 0, a2 = 0;
        if (!alleles_of(geno, i, a1, a2)) continue;
        if (flags != nullptr) (*flags)[ix(i)] = 0;
        ++r;
        const double* v = c.rows.data() + u * stride;
        for (std::size_t j = 0; j < stride; ++j) g.x[j * nn + ix(r)] = v[j];
        double count = 0.0;
        if (a1 == code2) count += 1.0;
        if (!haploid && a2 == code2) count += 1.0;
        g.x[(ix(p) - 1) * nn + ix(r)] = count;
        const double y = c.y[u];
        if (y == 1.0) ++events;
        g.y[ix(r)] = y;
        g.offset[ix(r)] = 0.0;
        double z = 0.0, w = 0.0;
        start_values(glm_types::binomial, y, 0.0, z, w);
        g.x[(ix(m) - 1) * nn + ix(r)] = z;
        g.w[ix(r)] = w;
      }
    });
  };
  // A plainly sound fit is made from the cross products of the rows of
  // every member complete for the covariates, in place, those without a
  // genotype left out; any other goes the way of the rotations below,
  // whose rules say what failed.  The triangle a fit one marker after
  // another leaves behind (flags given) is the rotations' at the fitted
  // weights.
  const std::size_t nm = c.members.size();
  const bool small = p <= glm_fit::small_columns && c.columns.size() == (stride + 1) * nm + 1;
  if (flags != nullptr || !small) {
    members_in_fit();
    if (nothing_to_fit(n, events, fit, text)) return;
  }
  glm_fit::Small_fit sf;
  if (small) {
    room.counts.resize(nm + 1);
    room.kept.resize(nm + 1);
    room.variances.resize(nm + 1);
    room.responses.resize(nm + 1);
    const double* const y = c.columns.data() + stride * nm;
    std::int32_t used = 0, cases = 0;
    for (std::size_t u = 1; u <= nm; ++u) {
      room.responses[u] = 0.25 * (y[u] - 0.5) - 0.6931472;
      room.variances[u] = 4.0;
    }
    ped_class::with_column_reader(q, ped, [&](auto geno) {
      using Reader = decltype(geno);
      if constexpr (std::is_same_v<Reader, ped_class::Coded_reader>) {
        // Each code of the column's table stands for one genotype: its
        // allele count and whether it is observed looked up, not worked out.
        std::array<double, 16> count_of{}, kept_of{};
        std::array<std::int32_t, 16> in_of{};
        for (std::size_t e = 0; e < 16; ++e) {
          in_of[e] = ((geno.seen >> e) & 1u) != 0 ? 1 : 0;
          kept_of[e] = in_of[e];
          count_of[e] = kept_of[e] * ((geno.a1[e] == code2 ? 1.0 : 0.0) + (!haploid && geno.a2[e] == code2 ? 1.0 : 0.0));
        }
        for (std::size_t u = 1; u <= nm; ++u) {
          const unsigned e = geno.col.code(c.members[u - 1]);
          room.counts[u] = count_of[e];
          room.kept[u] = kept_of[e];
          used += in_of[e];
          cases += in_of[e] & static_cast<std::int32_t>(y[u]);
        }
      } else {
        for (std::size_t u = 1; u <= nm; ++u) {
          std::int32_t a1 = 0, a2 = 0;
          if (!alleles_of(geno, c.members[u - 1], a1, a2)) {
            room.counts[u] = room.kept[u] = 0.0;
            continue;
          }
          room.counts[u] = (a1 == code2 ? 1.0 : 0.0) + (!haploid && a2 == code2 ? 1.0 : 0.0);
          room.kept[u] = 1.0;
          ++used;
          cases += y[u] == 1.0 ? 1 : 0;
        }
      }
    });
    if (flags == nullptr && nothing_to_fit(used, cases, fit, text)) return;
    glm_fit::Small_problem rows;
    rows.n = static_cast<std::int32_t>(nm);
    rows.p = p;
    rows.used = used;
    for (std::size_t j = 0; j < stride; ++j) rows.x[j] = c.columns.data() + j * nm;
    rows.x[stride] = room.counts.data();
    rows.y = y;
    rows.keep = room.kept.data();
    rows.w = room.variances.data();
    rows.z = room.responses.data();
    if (glm_fit::small_logistic(rows, sf)) {
      fit.lik = sf.deviance;
      fit.npar = p;
      if (sf.variance > 0.0) {
        fit.statval[1] = sf.beta[ix(p)];
        fit.statval[2] = sf.variance;
        fit.pval = coefficient_p(sf.beta[ix(p)], sf.variance);
      }
      fit.statval[3] = fit.statval[2];
      if (flags != nullptr) {
        // The rows of the fit with their fitted weights.
        const std::size_t nn = ix(n);
        std::size_t r = 0;
        for (std::size_t u = 1; u <= nm; ++u) {
          if (room.kept[u] == 0.0) continue;
          ++r;
          g.w[r] = room.variances[u];
          g.x[(ix(m) - 1) * nn + r] = room.responses[u];
        }
        size_triangle(room, m);
        for (std::int32_t j = 1; j < m; ++j) room.b[ix(j)] = sf.beta[ix(j)];
        information_at(g, room.r);
        int fault = 0;
        const std::int32_t na = m * (m + 1) / 2;
        as164::var(room.r, na, room.cov, na, m, n, 0, fault);
      }
      return;
    }
    if (flags == nullptr) members_in_fit();
  }
  size_triangle(room, m);
  const double shape = 1.0;
  std::int32_t passes = 0;
  double deviance = 0.0;
  int st = glm_fit::fitbin(g, room.r, room.b, shape, passes, deviance, c.glm.plevel);
  // A fit that failed, or that left members fitted at their outcomes, may
  // have no finite maximum at all: the outcomes separated.
  if ((st != status::ok || glm_fit::at_edge(g, room.b, shape)) && glm_fit::separated(g)) st = status::separated;
  if (st != status::ok) {
    fit.pval = missing_real;
    fit.status = st;
    return;
  }
  fit.lik = deviance;
  fit.npar = p;
  const std::int32_t na = m * (m + 1) / 2;
  information_at(g, room.r);
  int fault = 0;
  as164::var(room.r, na, room.cov, na, m, n, 0, fault);
  if (fault == 4) {
    fit.pval = missing_real;
    fit.status = status::interrupted;
    return;
  }
  const double v = room.cov[ix(p) * (ix(p) + 1) / 2];
  if (v > 0.0) {
    fit.statval[1] = room.b[ix(p)];
    fit.statval[2] = v;
    fit.pval = coefficient_p(room.b[ix(p)], v);
  }
  fit.statval[3] = fit.statval[2];
}

// The plan of the scan under way, for regress_scan and binreg_scan one
// marker after another, and their room and text.
struct Plan_cache {
  std::uint64_t scan = 0;
  const ped_class::Ped_data* ped = nullptr;
  bool linear = false;
  std::int32_t trait = 0;  // the logistic response's column
  int code = 0;            // and its comparison
  double threshold = 0.0;
  std::int32_t n = 0;
  Snp_plan plan;
  Snp_room room;
  std::string text;
};
Plan_cache plan_cache;

// The plan of the scan under way (made again outside a scan, or for
// another dataset, kind of fit, list length or response); a linear trait
// of one value among the members is said once a scan, when the plan is
// made.
const Snp_plan& scan_plan(bool linear, const Regress_options& o, const Glm_options& g, std::int32_t n,
                          const std::vector<std::int32_t>& list, const locus_data::Locus_view& loci,
                          const ped_class::Ped_data& ped) {
  Plan_cache& c = plan_cache;
  const std::int32_t trait = loci.locpos[ix(list[ix(n)])];
  if (markerscan::current_scan != 0 && c.scan == markerscan::current_scan && c.ped == &ped && c.linear == linear &&
      c.n == n && (linear || (c.trait == trait && c.code == g.code && c.threshold == g.threshold)))
    return c.plan;
  c.scan = markerscan::current_scan;
  c.ped = &ped;
  c.linear = linear;
  c.n = n;
  c.trait = trait;
  c.code = g.code;
  c.threshold = g.threshold;
  snp_plan(linear, o, g, n, list, loci, ped, c.plan);
  if (linear && c.plan.one_value) {
    outstream::line();
    outstream::line(one_value_error);
  }
  return c.plan;
}

// The drop plans of the logistic scan's gene-dropping test, 64
// pseudosamples at once, kept for the scan under way.
struct Drop_bits {
  std::uint64_t scan = 0;
  const ped_class::Ped_data* ped = nullptr;
  std::vector<std::int32_t> peds;                // the active pedigrees, in order
  std::vector<genedrop_bits::Plan> plans;        // [p] the drop through peds[p]
  bool complete = false;                         // every drop planned
  std::int32_t draws = 0;                        // draws of one pseudosample
  std::vector<float> above;
  genedrop_bits::Batch batch;
  std::vector<genedrop_bits::Pair> g;
  // The members in the fit: for each of peds, the first of its members
  // (place in member), [P] their number; each one's row in its pedigree
  // and whether a case.
  std::vector<std::size_t> first;
  std::vector<std::int32_t> row;
  std::vector<std::uint8_t> is_case;
  std::vector<genedrop_bits::Word> words;        // cases' low, high, controls' low, high
  std::array<std::array<std::int32_t, 64>, 4> counts{};
};
Drop_bits drop_bits;

// Plans the drops of every active pedigree unless the scan under way did.
void plan_drops(const ped_class::Ped_data& ped, Drop_bits& d) {
  if (markerscan::current_scan != 0 && d.scan == markerscan::current_scan && d.ped == &ped) return;
  d.scan = markerscan::current_scan;
  d.ped = &ped;
  d.peds.clear();
  for (std::int32_t k = 1; k <= ped.nped; ++k)
    if (active_pedigree(ped, k)) d.peds.push_back(k);
  d.plans.resize(d.peds.size());
  d.complete = true;
  d.draws = 0;
  for (std::size_t p = 0; p < d.peds.size(); ++p) {
    genedrop_bits::clear(d.plans[p]);
    genedrop_bits::simped_plan(d.peds[p], ped, d.plans[p]);
    d.complete = d.complete && d.plans[p].complete;
    d.draws += d.plans[p].draws;
  }
  if (d.g.size() < ix(ped.maxsiz) + 1) d.g.resize(ix(ped.maxsiz) + 1);
}

// The gene-dropping test of the grouped fit whose deviance is current:
// the SNP dropped afresh through every active pedigree, the members in
// the fit (untyped flag clear) counted again by their simulated allele
// counts, the groups refitted; a pseudosample of lower deviance (or the
// same, by a coin) exceeds.  At an autosomal SNP whose every drop can be
// planned, 64 pseudosamples are dropped at once, each the one the drop
// one at a time makes from the same draws, the coin of a tie drawn where
// the one-at-a-time drop draws it.
void grouped_test(const Glm_options& o, const std::vector<std::uint8_t>& cases, std::int32_t marker,
                  const locus_data::Locus_view& loci, const alleles_class::Allele_data& alleles,
                  const ped_class::Ped_data& ped, double current, Glm_slots out) {
  const bool xlinked = locus_types::isxlinked(loci.loctyp[ix(marker)]);
  const bool haploid = locus_types::ishaploid(loci.loctyp[ix(marker)]);
  size_drop(ped);
  // A ctrl-C since the command began (the command loop clears it) stops
  // the test at once and stays pending, so that the scan stops too.
  montecarlo::Mc_counts mc;
  std::int32_t ok = 0;
  double bmean = 0.0, bss = 0.0;
  Drop_bits& d = drop_bits;
  rngs::Place place, first;
  bool bits = !xlinked && !haploid && alleles.nall == 2 && rngs::here(place);
  if (bits) {
    plan_drops(ped, d);
    bits = d.complete;
  }
  std::int32_t count = 0, next = 0;
  std::size_t ncases = 0, ncontrols = 0;
  if (bits) {
    const float founder = genedrop_bits::founder_threshold(alleles.cumfreqs[1]);
    d.above.clear();
    std::int32_t at = 0;
    d.first.clear();
    d.row.clear();
    d.is_case.clear();
    for (std::size_t p = 0; p < d.peds.size(); ++p) {
      genedrop_bits::thresholds(d.plans[p], founder, at, d.above);
      at += d.plans[p].draws;
      d.first.push_back(d.row.size());
      const std::int32_t k = d.peds[p], base = ped.num[ix(k - 1)];
      for (std::int32_t i = base + 1; i <= ped.num[ix(k)]; ++i) {
        if (ped.untyped[ix(i)] != 0) continue;
        d.row.push_back(i - base);
        const bool c = cases[ix(i)] == event;
        d.is_case.push_back(c ? 1 : 0);
        (c ? ncases : ncontrols) += 1;
      }
    }
    d.first.push_back(d.row.size());
    if (d.words.size() < 2 * d.row.size()) d.words.resize(2 * d.row.size());
  }
  // The batch's genotypes of the members in the fit, then the counts of
  // their alleles 2 (the smaller allele's, both alleles 2: the count 2;
  // the larger allele's: a count of at least 1), cases and controls apart.
  const auto make = [&] {
    genedrop_bits::Word* const words = d.words.data();
    std::size_t nc = 0, nk = 0;
    genedrop_bits::Word* const case_low = words;
    genedrop_bits::Word* const case_high = words + ncases;
    genedrop_bits::Word* const control_low = words + 2 * ncases;
    genedrop_bits::Word* const control_high = words + 2 * ncases + ncontrols;
    std::int32_t at = 0;
    for (std::size_t p = 0; p < d.peds.size(); ++p) {
      genedrop_bits::run(d.plans[p], d.batch.columns.data(), at, d.g);
      at += d.plans[p].draws;
      for (std::size_t u = d.first[p]; u < d.first[p + 1]; ++u) {
        const genedrop_bits::Pair& b = d.g[ix(d.row[u])];
        if (d.is_case[u] != 0) {
          case_low[nc] = b.low;
          case_high[nc++] = b.high;
        } else {
          control_low[nk] = b.low;
          control_high[nk++] = b.high;
        }
      }
    }
    genedrop_bits::column_counts(case_low, ncases, d.counts[0]);
    genedrop_bits::column_counts(case_high, ncases, d.counts[1]);
    genedrop_bits::column_counts(control_low, ncontrols, d.counts[2]);
    genedrop_bits::column_counts(control_high, ncontrols, d.counts[3]);
  };
  while (montecarlo::mcmore(mc, o.iter, o.mincnt)) {
    std::array<double, 3> sn{}, se{};
    if (bits) {
      if (next == count) {
        first = place;
        next = 0;
        count = montecarlo::mcahead(mc, o.iter, o.mincnt, 64);
        genedrop_bits::draw_batch(first, count, d.draws, d.above, d.batch);
        make();
      }
      const std::size_t b = ix(next);
      const double c2 = d.counts[0][b], c1 = d.counts[1][b], k2 = d.counts[2][b], k1 = d.counts[3][b];
      const double cs = static_cast<double>(ncases), ks = static_cast<double>(ncontrols);
      se = {cs - c1, c1 - c2, c2};
      sn = {cs - c1 + (ks - k1), c1 - c2 + (k1 - k2), c2 + k2};
      ++next;
      place = rngs::ahead(first, static_cast<std::int64_t>(next) * d.draws);
    } else {
      drop_marker(ped, alleles, xlinked, [&](std::int32_t i, std::int32_t p1, std::int32_t p2) {
        const auto count = static_cast<std::size_t>((p1 == 2 ? 1 : 0) + (!haploid && p2 == 2 ? 1 : 0));
        sn[count] += 1.0;
        if (cases[ix(i)] == event) se[count] += 1.0;
      });
    }
    ++mc.n;
    double s1 = 0.0, s2 = 0.0, sd = 0.0;
    std::array<double, 3> sw{};
    // A pseudosample of one allele count aliases the SNP: discarded, as
    // a failed fit is.
    if ((sn[0] > 0.0) + (sn[1] > 0.0) + (sn[2] > 0.0) < 2 || !grouped_logistic(sn, se, s1, s2, sd, sw)) continue;
    ++ok;
    const double db = s2 - bmean;
    bmean += db / ok;
    bss += db * (s2 - bmean);
    bool exceeds = sd < current;
    if (!exceeds && sd == current) {
      // The coin is drawn where the drop one at a time draws it: the
      // batch's later pseudosamples are then dropped again from after it.
      if (bits) rngs::go_to(place);
      exceeds = rngs::random() > 0.5;
      if (bits) {
        place = rngs::ahead(place, 1);
        next = count;
      }
    }
    if (exceeds) ++mc.a;
  }
  if (bits) rngs::go_to(place);
  if (mc.adjusted) ++ok;
  out.pval = ok > 0 ? std::min(1.0, static_cast<double>(mc.a) / ok) : 1.0;
  out.statval[3] = ok >= 20 ? bss / std::max(ok - 1, 1) : 0.0;
}

}  // namespace

void snp_plan(bool linear, const Regress_options& o, const Glm_options& g, std::int32_t n,
              const std::vector<std::int32_t>& list, const locus_data::Locus_view& loci,
              const ped_class::Ped_data& ped, Snp_plan& plan) {
  // Whichever marker the list holds now stands for every marker of the scan.
  Regress_options ro = o;
  Glm_options go = g;
  ro.marker = go.marker = n >= 2 ? list[ix(n - 1)] : missing;
  plan.linear = linear;
  plan.regress = ro;
  plan.glm = go;
  plan.n = n;
  plan.list.assign(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(ix(n) + 1));
  plan.ahead = plan.grouped = plan.one_value = false;
  plan.members.clear();
  plan.values.clear();
  plan.base.clear();
  plan.outcome.clear();
  plan.rows.clear();
  plan.y.clear();
  plan.columns.clear();
  if (linear) {
    if (!scan_form(ro, n, list, loci)) return;
    linear_members(plan, loci, ped);
    plan.ahead = true;
    return;
  }
  if (!logistic_form(go, n, list, loci)) return;
  plan.grouped = n == 2;
  const bool simulated = g.sim && g.iter >= 1;
  if (plan.grouped) {
    logistic_outcomes(g, loci.locpos[ix(list[ix(n)])], ped, plan.outcome);
  } else {
    if (simulated) return;
    std::vector<double> traits;
    complete_members(plan, loci, ped, true, plan.rows, traits);
    plan.y.resize(traits.size());
    for (std::size_t u = 0; u < traits.size(); ++u) plan.y[u] = comp_ops::isaff(traits[u], g.threshold, g.code) - 1.0;
    const std::size_t stride = ix(plan.k) + 1, nm = plan.members.size();
    plan.columns.assign((stride + 1) * nm + 1, 0.0);
    for (std::size_t u = 0; u < nm; ++u) {
      for (std::size_t j = 0; j < stride; ++j) plan.columns[j * nm + u + 1] = plan.rows[u * stride + j];
      plan.columns[stride * nm + u + 1] = plan.y[u];
    }
  }
  plan.ahead = !simulated;
}

void snp_work_out(const Snp_plan& plan, std::int32_t m, const locus_data::Locus_view& loci,
                  const alleles_class::Allele_data& alleles, const ped_class::Ped_data& ped, Snp_room& room,
                  Snp_fit& fit, std::string& text) {
  fit = Snp_fit{};
  if (!plan.ahead || pending_snps::record_at(loci.locpos[ix(m)], ped) > 0) return;
  if (plan.linear) {
    (void)linear_fit(plan, m, loci, alleles, ped, room, fit, text);
    return;
  }
  if (alleles.nall != 2) return;
  if (plan.grouped) {
    std::array<double, 3> nc{}, ec{};
    grouped_counts(plan.outcome, m, loci, alleles, ped, nullptr, nc, ec);
    double deviance = 0.0;
    grouped_fit(nc, ec, room, fit, deviance, text);
    return;
  }
  covariate_fit(plan, m, loci, alleles, ped, nullptr, room, fit, text);
}

std::string_view snp_one_value_error() { return one_value_error; }

void snp_finish(const Snp_plan& plan, std::int32_t m, const locus_data::Locus_view& loci,
                const alleles_class::Allele_data& alleles, ped_class::Ped_data& ped) {
  if (!plan.ahead || m == missing || m < 1) return;
  Snp_room& room = plan_cache.room;
  std::string& text = plan_cache.text;
  Snp_fit fit;
  if (plan.linear) {
    if (linear_fit(plan, m, loci, alleles, ped, room, fit, text) && room.np > 0) publish(room);
    text.clear();
    return;
  }
  if (ped.untyped.size() < ix(ped.nobs) + 1) ped.untyped.resize(ix(ped.nobs) + 1, 0);
  if (plan.grouped) {
    std::array<double, 3> nc{}, ec{};
    grouped_counts(plan.outcome, m, loci, alleles, ped, &ped.untyped, nc, ec);
    return;
  }
  covariate_fit(plan, m, loci, alleles, ped, &ped.untyped, room, fit, text);
  if (room.np > 0) publish(room);
  text.clear();
}

int regress_scan(const Regress_options& o, std::int32_t n, const std::vector<std::int32_t>& list,
                 const locus_data::Locus_view& loci, const alleles_class::Allele_data& alleles,
                 ped_class::Ped_data& ped, Fit_slots out) {
  if (!scan_form(o, n, list, loci)) return regress(o, n, list, loci, alleles, ped, out);
  out.pval = 1.0;
  out.lik = 0.0;
  out.npar = 0;
  covariate_data::clean_variables(work.vars);
  const Snp_plan& plan = scan_plan(true, o, {}, n, list, loci, ped);
  Snp_room& room = plan_cache.room;
  std::string& text = plan_cache.text;
  text.clear();
  Snp_fit fit;
  if (!linear_fit(plan, o.marker, loci, alleles, ped, room, fit, text)) return regress(o, n, list, loci, alleles, ped, out);
  if (room.np > 0) {
    publish(room);
    Columns_plan& columns = work.plan;
    columns.g = alleles.nall - 1;
    columns.first_marker = plan.k + 2;
    columns.p = room.np - 1;
  }
  outstream::put(text);
  text.clear();
  out.pval = fit.pval;
  out.lik = fit.lik;
  out.npar = fit.npar;
  return fit.status;
}

int binreg_scan(const Glm_options& o, std::int32_t n, const std::vector<std::int32_t>& list,
                const locus_data::Locus_view& loci, const alleles_class::Allele_data& alleles,
                ped_class::Ped_data& ped, double& shape, Glm_slots out) {
  // The fit with covariates and its gene-dropping test are binreg's.
  if (!logistic_form(o, n, list, loci) || alleles.nall != 2 || (n > 2 && o.sim && o.iter >= 1))
    return binreg(o, n, list, loci, alleles, ped, shape, out);
  out.npar = 0;
  out.lik = 0.0;
  out.pval = 1.0;
  out.statval[1] = out.statval[2] = out.statval[3] = 0.0;
  if (shape == missing_real) shape = 1.0;
  if (ped.untyped.size() < ix(ped.nobs) + 1) ped.untyped.resize(ix(ped.nobs) + 1, 0);
  const Snp_plan& plan = scan_plan(false, {}, o, n, list, loci, ped);
  Snp_room& room = plan_cache.room;
  std::string& text = plan_cache.text;
  text.clear();
  Snp_fit fit;
  if (plan.grouped) {
    std::array<double, 3> nc{}, ec{};
    grouped_counts(plan.outcome, o.marker, loci, alleles, ped, &ped.untyped, nc, ec);
    double deviance = 0.0;
    grouped_fit(nc, ec, room, fit, deviance, text);
    outstream::put(text);
    text.clear();
    out.npar = fit.npar;
    out.lik = fit.lik;
    out.pval = fit.pval;
    for (std::size_t j = 1; j <= 3; ++j) out.statval[j] = fit.statval[j];
    if (fit.status != status::ok) return fit.status;
    if (o.sim && o.iter >= 1) {
      out.statval[3] = 0.0;
      grouped_test(o, plan.outcome, o.marker, loci, alleles, ped, deviance, out);
      if (out.statval[3] == 0.0) out.statval[3] = out.statval[2];
    }
    return status::ok;
  }
  covariate_fit(plan, o.marker, loci, alleles, ped, &ped.untyped, room, fit, text);
  if (room.np > 0) publish(room);
  outstream::put(text);
  text.clear();
  out.npar = fit.npar;
  out.lik = fit.lik;
  out.pval = fit.pval;
  for (std::size_t j = 1; j <= 3; ++j) out.statval[j] = fit.statval[j];
  return fit.status;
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
