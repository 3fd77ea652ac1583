#include "association/stratified.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "dataset/allele_frequencies.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/valuetext.hpp"
#include "foundations/comp_ops.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "numerics/markerscan.hpp"
#include "numerics/statfuns.hpp"

namespace stratified {

namespace {

using basics::ix;
using basics::missing_real;
using formatter::fw;
using formatter::iw;

// A P-value with 4 decimals in 6 characters when at least 0.0001, else in
// 9 characters with 4 significant digits.
std::string ptext(double p) {
  return p >= 0.0001 ? fw(p, 6, 4) : formatter::gw_readback(p, 9, 4);
}

// A bound of the odds ratio's interval: 2 decimals, no leading blanks.
std::string bound_text(double x) { return std::string(text::trim(fw(x, 24, 2))); }

// The case status of a member: 1 control, 2 case, 0 not usable.
std::int32_t status_of(double value, const Whitehead_options& o) {
  if (value == missing_real) return 0;
  const double v = comp_ops::isaff(value, o.threshold, o.code);
  if (v == missing_real) return 0;
  const auto s = static_cast<std::int32_t>(v);
  return s == 1 || s == 2 ? s : 0;
}

// Position of v in the sorted distinct values (1-based).
std::int32_t position(const std::vector<double>& values, double v) {
  return static_cast<std::int32_t>(std::lower_bound(values.begin(), values.end(), v) - values.begin()) + 1;
}

void sort_unique(std::vector<double>& v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

const markerscan::Columns columns{"Strata", "Chi-square", 0, ' ', "Typed ", "Asy P ", {}};

}  // namespace

void score(std::span<const std::int32_t> controls, std::span<const std::int32_t> cases,
           std::int32_t e, Stratum& s) {
  std::int64_t ncase = 0, nctrl = 0;
  for (std::int32_t l = 1; l <= e; ++l) {
    ncase += cases[ix(l)];
    nctrl += controls[ix(l)];
  }
  const double n = static_cast<double>(ncase + nctrl);
  double num = 0.0, x = 0.0;
  double below_cases = 0.0, below_ctrls = 0.0;
  for (std::int32_t l = 1; l <= e; ++l) {
    const double c = controls[ix(l)], d = cases[ix(l)];
    const double r = below_cases, a = static_cast<double>(ncase) - below_cases - d;
    const double cb = below_ctrls, b = static_cast<double>(nctrl) - below_ctrls - c;
    num += c * (r - a);
    x += c * (static_cast<double>(ncase) - d) + (n - c - d) * c * d + 2.0 * c * r * a + 2.0 * d * cb * b;
    below_cases += d;
    below_ctrls += c;
  }
  s.n = static_cast<std::int32_t>(ncase + nctrl);
  s.ncase = static_cast<std::int32_t>(ncase);
  s.nctrl = static_cast<std::int32_t>(nctrl);
  s.z = num / (n + 1.0);
  s.v = x / ((n + 1.0) * (n + 2.0)) + s.z * s.z / (n + 2.0);
  // A stratum without both statuses, or with every member at one level,
  // carries no information.
  if (!(s.v > 0.0) || ncase == 0 || nctrl == 0) s.v = 0.0;
  s.theta = s.v > 0.0 ? s.z / s.v : 0.0;
  if (s.v == 0.0) s.z = 0.0;
  s.het = 0.0;
}

Pooled pool(std::span<Stratum> strata) {
  Pooled p;
  const auto e = static_cast<std::int32_t>(strata.size()) - 1;
  p.strata = e;
  for (std::int32_t s = 1; s <= e; ++s) {
    const Stratum& t = strata[ix(s)];
    if (t.v <= 0.0) continue;
    ++p.informative;
    p.sum_z += t.theta * t.v;
    p.sum_v += t.v;
    p.sum_v2 += t.v * t.v;
  }
  p.df_het = std::max(p.informative - 1, 0);
  if (!(p.sum_v > 0.0)) {
    for (std::int32_t s = 1; s <= e; ++s) strata[ix(s)].het = 0.0;
    return p;
  }
  p.chi_fe = p.sum_z * p.sum_z / p.sum_v;
  p.theta_fe = p.sum_z / p.sum_v;
  for (std::int32_t s = 1; s <= e; ++s) {
    Stratum& t = strata[ix(s)];
    t.het = t.v > 0.0 ? (t.theta - p.theta_fe) * (t.theta - p.theta_fe) * t.v : 0.0;
    p.q += t.het;
  }
  const double denom = p.sum_v - p.sum_v2 / p.sum_v;
  const double excess = p.q - static_cast<double>(std::max(e - 1, 1));
  p.tau2 = denom > 0.0 && excess > 0.0 ? excess / denom : 0.0;
  double sum_w = 0.0, sum_wt = 0.0;
  for (std::int32_t s = 1; s <= e; ++s) {
    const Stratum& t = strata[ix(s)];
    if (t.v <= 0.0) continue;
    const double w = 1.0 / (p.tau2 + 1.0 / t.v);
    sum_w += w;
    sum_wt += w * t.theta;
  }
  if (sum_w > 0.0) p.chi_re = sum_wt * sum_wt / sum_w;
  if (p.tau2 > 0.0 && sum_w > 0.0) {
    p.theta_re = sum_wt / sum_w;
    p.var_re = 1.0 / sum_w;
  } else {
    p.theta_re = p.theta_fe;
    p.var_re = 1.0 / p.sum_v;
  }
  p.p_fe = statfuns::chip(p.chi_fe, 1);
  p.p_re = p.chi_re > 0.0 ? statfuns::chip(p.chi_re, 1) : p.p_fe;
  p.p_het = statfuns::chip(p.q, p.df_het);
  return p;
}

void summary(std::string_view name, std::int32_t n, const Pooled& p, std::int32_t mode) {
  markerscan::Columns c = columns;
  c.sep = outstream::tabsep;
  if (mode == 2) markerscan::line(c, {name, n, p.strata, p.q, p.p_het, 1.0, 0, "HetX2"});
  else markerscan::line(c, {name, n, p.strata, p.chi_fe, p.p_fe, 1.0, 0, "WhiX2"});
}

void whitehead(const Whitehead_options& o, const alleles_class::Allele_data& alleles,
               ped_class::Ped_data& ped, Whitehead_work& work, double& pval, std::int32_t plevel) {
  const bool marker = locus_types::ismarker(o.exposure_type);
  pval = 1.0;
  if (marker && alleles.nall != 2) return;

  // The members used: status, stratum and exposure known.
  auto& strata_values = work.stratum_values;
  auto& exposure_values = work.exposure_values;
  strata_values.clear();
  exposure_values.clear();
  allele_frequencies::Named_column column;
  if (marker) allele_frequencies::named_column(o.exposure_col, ped, alleles, column);
  // The exposure level of member i (0 unknown) before the variable's levels
  // are known: a marker's level, or 1 for a known variable value.
  auto known = [&](std::int32_t i, std::int32_t& level) {
    if (marker) {
      std::int32_t k1 = 0, k2 = 0;
      if (!allele_frequencies::observed(column, i, ped)) return false;
      allele_frequencies::get_namedgeno(column, i, ped, alleles, k1, k2);
      if (k1 < 1 || k2 < 1 || k1 > 2 || k2 > 2) return false;
      level = k1 + k2 - 1;
      return true;
    }
    level = 1;
    return ped_class::plocus_el(ped, i, o.exposure_col) != missing_real;
  };
  std::int32_t total = 0;
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    if (ped.actset[ix(k)] < 1) continue;
    for (std::int32_t i = ped.num[ix(k - 1)] + 1; i <= ped.num[ix(k)]; ++i) {
      ped.untyped[ix(i)] = 1;
      const double sv = ped_class::plocus_el(ped, i, o.stratum_col);
      std::int32_t level = 0;
      if (status_of(ped_class::plocus_el(ped, i, o.traitcol), o) == 0 || sv == missing_real ||
          !known(i, level))
        continue;
      ped.untyped[ix(i)] = 0;
      ++total;
      strata_values.push_back(sv);
      if (!marker) exposure_values.push_back(ped_class::plocus_el(ped, i, o.exposure_col));
    }
  }
  sort_unique(strata_values);
  sort_unique(exposure_values);
  const auto nstrata = static_cast<std::int32_t>(strata_values.size());
  const std::int32_t e = marker ? 3 : static_cast<std::int32_t>(exposure_values.size());

  if (plevel >= 1) {
    outstream::line();
    outstream::line("Results for: " + std::string(text::trim(o.name)) + " (nlevels=" + iw(e, 0) + ")");
    outstream::line();
  }
  if (total == 0 || e < 2) {
    if (plevel >= 1) outstream::line("No useful observations.");
    if (markerscan::summary_level(plevel)) {
      markerscan::Columns c = columns;
      c.sep = outstream::tabsep;
      markerscan::line(c, {o.name, total, nstrata, 0.0, 1.0, 1.0, 0, "WhiX2"}, 6, "   ");
    }
    return;
  }

  // Counts (stratum, level, status): controls of stratum s at level l at
  // ((s - 1)(e + 1) + l) of the first half, cases in the second half.
  const auto stride = static_cast<std::size_t>(e + 1);
  const std::size_t half = ix(nstrata) * stride;
  auto& counts = work.counts;
  counts.assign(2 * half, 0);
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    if (ped.actset[ix(k)] < 1) continue;
    for (std::int32_t i = ped.num[ix(k - 1)] + 1; i <= ped.num[ix(k)]; ++i) {
      if (ped.untyped[ix(i)] != 0) continue;
      std::int32_t level = 0;
      (void)known(i, level);
      if (!marker) level = e - position(exposure_values, ped_class::plocus_el(ped, i, o.exposure_col)) + 1;
      const std::int32_t s = position(strata_values, ped_class::plocus_el(ped, i, o.stratum_col));
      const std::int32_t st = status_of(ped_class::plocus_el(ped, i, o.traitcol), o);
      ++counts[(st == 2 ? half : 0) + ix(s - 1) * stride + ix(level)];
    }
  }

  auto& strata = work.strata;
  strata.assign(ix(nstrata + 1), Stratum{});
  for (std::int32_t s = 1; s <= nstrata; ++s) {
    const std::span<const std::int32_t> ctrl(counts.data() + ix(s - 1) * stride, stride);
    const std::span<const std::int32_t> cas(counts.data() + half + ix(s - 1) * stride, stride);
    Stratum& t = strata[ix(s)];
    score(ctrl, cas, e, t);
    t.value = strata_values[ix(s - 1)];
    if (marker) {
      t.case_freq = (2.0 * cas[1] + cas[2]) / (2.0 * t.ncase);
      t.ctrl_freq = (2.0 * ctrl[1] + ctrl[2]) / (2.0 * t.nctrl);
    }
  }
  const Pooled p = pool(strata);
  pval = o.mode == 2 ? p.p_het : p.p_fe;

  if (plevel >= 1) {
    outstream::line(std::string("Stratum       N    theta    ASE     Het") + (marker ? "   Case  Control" : ""));
    outstream::line("---------  ------ ------- ------- -------");
    for (std::int32_t s = 1; s <= nstrata; ++s) {
      const Stratum& t = strata[ix(s)];
      std::string row = wrtrait(t.value, o.stratum_type, o.stratum_labels, 9, 4, 9) + iw(t.n, 8) + " " +
                        fw(t.theta, 7, 2) + " " + fw(t.v > 0.0 ? 1.0 / std::sqrt(t.v) : 0.0, 7, 2) + " " +
                        fw(t.het, 7, 2);
      if (marker) row += " " + pstring(t.case_freq) + " " + pstring(t.ctrl_freq);
      outstream::line(row);
    }
    outstream::line();
    outstream::line("       Number of observations =" + iw(total, 7));
    outstream::line("             Number of strata =" + iw(nstrata, 7));
    outstream::line("       Homogeneity chi-square =" + fw(p.q, 7, 2));
    outstream::line("           Degrees of freedom =" + iw(p.df_het, 7));
    outstream::line("           Asymptotic P-value =" + fw(p.p_het, 6, 4));
    outstream::line();
    outstream::line("    FE model Assoc chi-square =" + fw(p.chi_fe, 7, 2));
    outstream::line("      Random effects Variance =" + fw(p.tau2, 7, 2));
    outstream::line("    RE model Assoc chi-square =" + fw(p.chi_re, 7, 2));
    outstream::line("           Degrees of freedom =" + iw(1, 7));
    outstream::line("        FE Asymptotic P-value =" + ptext(p.p_fe));
    outstream::line("        RE Asymptotic P-value =" + ptext(p.p_re));
    const double half_width = 1.96 * std::sqrt(p.var_re);
    outstream::line("         RE Pooled Odds Ratio =" + fw(std::exp(p.theta_re), 8, 2) + " (" +
                    bound_text(std::exp(p.theta_re - half_width)) + " -- " +
                    bound_text(std::exp(p.theta_re + half_width)) + ")");
  } else if (markerscan::summary_level(plevel)) {
    summary(o.name, total, p, o.mode);
  }
}

void strhead(std::string_view trait, std::string_view stratum, std::int32_t code, double threshold,
             std::int32_t plevel) {
  const std::string dashes(62, '-');
  outstream::line();
  outstream::line(dashes);
  outstream::line("Association test for trait " + text::quoted(trait) + " stratified on " +
                  text::quoted(stratum));
  outstream::line(dashes);
  if (code != 0) comp_ops::defpro(code, threshold, true);
  if (markerscan::summary_level(plevel)) markerscan::head(columns);
}

}  // namespace stratified
