#include "models/regression.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "dataset/allele_frequencies.hpp"
#include "dataset/covariate_data.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/valuetext.hpp"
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
#include "numerics/montecarlo.hpp"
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

bool active_pedigree(const ped_class::Ped_data& ped, std::int32_t k) { return ped.actset[ix(k)] >= 1; }

std::string trimmed(std::string_view s) { return std::string(text::trim(s)); }

// An allele's text adjusted left in a field of w characters.
std::string left_allele(std::int32_t a, int w) {
  return text::pad(text::trim(wrall(a, 3)), static_cast<std::size_t>(w));
}

// Two-tailed normal P of a coefficient; 1 without a variance.
double coefficient_p(double b, double v) {
  if (!(v > 0.0)) return 1.0;
  return std::min(1.0, 2.0 * statfuns::zp(std::fabs(b) / std::sqrt(v)));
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
                        double sign) {
  outstream::line();
  outstream::line("    Variable             Beta    Stand Error        t-Value");
  outstream::line("  " + std::string(57, '-'));
  for (std::int32_t j = 1; j <= c.p; ++j) {
    const double v = cov[ix(j) * (ix(j) + 1) / 2];
    const double se = v > 0.0 ? std::sqrt(v) : 0.0;
    const double t = se > 0.0 ? std::fabs(b[ix(j)]) / se : 0.0;
    const double p = coefficient_p(b[ix(j)], v);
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
  std::vector<std::int32_t> members;      // [1..n] the member of each row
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
  work.vars.means.assign(ix(nmeans) + 1, 0.0);
  for (std::int32_t j = 1; j <= nmeans; ++j) work.vars.means[ix(j)] = work.sums[ix(j)] / nobs;
  int fault = 0;
  work.alias_work.resize(ix(np) + 1);
  as164::alias(as164_class::r, na, np, 1e-15, work.alias_work, fault);
  as164::bsub(as164_class::r, na, np, as164_class::b, np, fault);
  as164::var(as164_class::r, na, as164_class::cov, na, np, nobs, 1, fault);
  double ssr = 0.0, dfr = 0.0, sse = 0.0, dfe = 0.0;
  for (std::int32_t k = 2; k <= p; ++k) {
    double ss = 0.0, df = 0.0;
    as164::sscomp(as164_class::r, na, np, nobs, k, ss, df, fault);
    ssr += ss;
    dfr += df;
  }
  as164::sscomp(as164_class::r, na, np, nobs, 0, sse, dfe, fault);
  const double sst = ssr + sse;
  double lik = 0.0;
  if (sst > 0.0) lik += std::log(sst);
  if (sse > 0.0) lik -= std::log(sse);
  out.lik = nobs * lik;
  out.npar = static_cast<std::int32_t>(dfe);
  const std::vector<double>& b = as164_class::b;
  const std::vector<double>& cov = as164_class::cov;
  if (c.g > 0) {
    const std::int32_t j = c.first_marker + c.g - 1;
    res.b = b[ix(j)];
    const double v = cov[ix(j) * (ix(j) + 1) / 2];
    res.se = v > 0.0 ? std::sqrt(v) : 0.0;
  }
  if (o.mode >= 0) print_coefficients(c, b, cov, 1.0);
  if (o.mode == scan_mode && c.g > 0) {
    const std::int32_t q = loci.locpos[ix(o.marker)];
    (void)q;
    for (std::int32_t j = 0; j < c.g; ++j) {
      const std::int32_t col = c.first_marker + j;
      const double v = cov[ix(col) * (ix(col) + 1) / 2];
      const double se = v > 0.0 ? std::sqrt(v) : 0.0;
      const double z = v > 0.0 ? std::fabs(b[ix(col)]) / se : 0.0;
      out.pval = v > 0.0 ? std::min(1.0, 2.0 * statfuns::zp(z)) : 1.0;
      if (o.plevel >= 0) {
        const std::string sep(1, outstream::tabsep);
        // Allele j + 2 of the sorted list against the one before it.
        const std::int32_t a = o.coding == 1 ? j + 2 : 2;
        const std::string pair = trimmed(wrall(alleles.alleles[ix(a)], 3)) + sep +
                                 trimmed(wrall(alleles.alleles[ix(a - 1)], 3));
        std::string t = text::pad(loci.loc[ix(o.marker)], 20) + sep + formatter::aw(pair, 6) + sep +
                        fw(alleles.freqs[ix(a)], 4, 2) + sep + iw(nobs, 6) + sep + gw(b[ix(col)], 10, 4) + sep +
                        gw(se, 10, 4) + sep + gw(z, 10, 4) + sep + pstring(out.pval) + sep + "SNP";
        outstream::line(t);
      }
    }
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
    work.members.resize(ix(n) + 1);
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
      work.members[ix(r)] = i;
      covariate_data::fixeff(i, 1, true, o.marker, o.coding, alleles, n0, list0, loci.nloci, loci.loctyp,
                             loci.locpos, work.vars, ped, work.row, 1);
      const std::vector<double>& x = work.row[1];
      for (std::int32_t j = 1; j <= p; ++j) g.x[(ix(j) - 1) * nn + ix(r)] = x[ix(j)];
      const double t = ped_class::plocus_el(ped, i, tq);
      double y = 0.0, off = 0.0;
      if (model == glm_types::binomial || model == glm_types::poisson) {
        y = model == glm_types::binomial ? t - 1.0 : t;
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
  const int fit_status = fit_once(o, events, shape, passes, deviance, o.plevel);
  out.lik = deviance;
  out.npar = p;
  const std::int32_t na = m * (m + 1) / 2;
  information_at_fit();
  int fault = 0;
  as164::var(as164_class::r, na, as164_class::cov, na, m, n, 0, fault);
  const std::vector<double>& b = as164_class::b;
  const std::vector<double>& cov = as164_class::cov;
  if (plevel >= 0) print_coefficients(c, b, cov, -1.0);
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
  res.passes = passes;
  res.deviance = deviance;
  // The gene-dropping test of the chosen marker: its genotypes dropped
  // afresh through every active pedigree, the rows of the members used
  // recoded, the model refitted; a pseudosample whose deviance is below
  // the data's (or equal to it, by a coin) exceeds.
  if (o.sim && o.iter >= 1 && o.marker != missing && c.g > 0 && fit_status == status::ok) {
    const std::int32_t q = loci.locpos[ix(o.marker)];
    const bool xlinked = locus_types::isxlinked(loci.loctyp[ix(o.marker)]);
    const bool haploid = locus_types::ishaploid(loci.loctyp[ix(o.marker)]);
    (void)q;
    if (plevel >= 2) {
      outstream::line();
      outstream::line("Original data" + iw(0, 8) + ": lik=" + fw(deviance, 12, 4));
    }
    interrupt::irupt = 0;
    montecarlo::Mc_counts mc;
    std::int32_t ok = 0;  // successful pseudosamples
    double bmean = 0.0, bss = 0.0, dmean = 0.0, dss = 0.0;
    const std::int32_t last_col = c.first_marker + c.g - 1;
    std::int32_t largest = 0;
    for (std::int32_t k = 1; k <= ped.nped; ++k) largest = std::max(largest, ped.num[ix(k)] - ped.num[ix(k - 1)]);
    work.drop.resize(ix(largest) + 1);
    double sim_shape = shape;
    while (montecarlo::mcmore(mc, o.iter, o.mincnt)) {
      ++mc.n;
      // Each pedigree's drop recodes its members' rows (rows follow the
      // pedigrees' order) before the next pedigree's drop.
      std::int32_t row = 0;
      for (std::int32_t k = 1; k <= ped.nped; ++k) {
        if (!active_pedigree(ped, k)) continue;
        if (xlinked) genedrop_sim::xsimped(k, ped, alleles, work.drop);
        else simped(k, ped, alleles, work.drop);
        for (std::int32_t i = ped.num[ix(k - 1)] + 1; i <= ped.num[ix(k)]; ++i) {
          if (ped.untyped[ix(i)] != 0) continue;
          ++row;
          const std::size_t j = ix(i - ped.num[ix(k - 1)]);
          code_marker(row, work.drop[j][0], work.drop[j][1], haploid, o.coding);
          g.x[(ix(m) - 1) * nn + ix(row)] = work.z0[ix(row)];
          g.w[ix(row)] = work.w0[ix(row)];
        }
      }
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
  return fit_status;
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
  for (std::int32_t k = 1; k <= nrepl; ++k) {
    st = genotype_probs::newstart(q, impute, ped, o.plevel);
    if (st != status::ok) break;
    double sh = shape;
    st = binreg(each, n, list, loci, alleles, ped, sh, out);
    // A replicate whose fit failed (reported) is left out of the
    // combination; nothing to fit ends the loop.
    if (st == status::ok) mi_add(sums, out.lik, out.statval[1], out.statval[2], out.pval);
    else if (st != status::singular) break;
    st = status::ok;
    if (interrupt::irupt != 0) break;
  }
  if (sums.m == 0) return st != status::ok ? st : status::singular;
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
      outstream::line("NOTE:  Association parameter estimate refers to allele \"" + left_allele(alleles.alleles[2], 0) +
                      "\" v. allele \"" + left_allele(alleles.alleles[1], 0) + "\".");
    }
  }
  return status::ok;
}

}  // namespace regression
