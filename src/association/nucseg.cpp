#include "association/nucseg.hpp"

#include <cmath>
#include <string>

#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/valuetext.hpp"
#include "foundations/comp_ops.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "models/loglin.hpp"
#include "numerics/markerscan.hpp"
#include "numerics/statfuns.hpp"
#include "numerics/teststats.hpp"

namespace nucseg {

namespace {

using basics::ix;
using basics::missing;
using formatter::fw;
using formatter::iw;

// The work of one marker, kept between markers so that a scan allocates
// only for its first: the allele frequencies, the marker's genotypes by
// allele position, and the fits' counts, offsets and outputs.
struct Work {
  alleles_class::Allele_data alleles;
  allele_frequencies::Named_column column;
  std::vector<double> y, offset;
  std::string line;
  Result result;  // the result of a run whose caller does not keep it
};
Work work;

// The columns of the summary table.
const markerscan::Columns columns{.nparam = "Allele", .iters = 0, .emp = {}};

// The copies of the allele at position t in the genotype k1/k2.
std::int32_t copies(std::int32_t k1, std::int32_t k2, std::int32_t t) {
  return (k1 == t ? 1 : 0) + (k2 == t ? 1 : 0);
}

// A relative risk from a coefficient and its variance at place k of the
// packed covariance.
void risk(const std::vector<double>& beta, const std::vector<double>& cov, std::int32_t k, double& rr,
          double& low, double& high) {
  const double b = beta[ix(k)];
  const double v = cov[ix(k * (k + 1) / 2)];
  const double se = v > 0.0 ? std::sqrt(v) : 0.0;
  rr = std::exp(b);
  low = std::exp(b - 1.96 * se);
  high = std::exp(b + 1.96 * se);
}

// The allele frequency of a coefficient on the log odds scale.
double logistic(double b) { return 1.0 / (1.0 + std::exp(-b)); }

// Null and full fits of one design: the null on the leading `lead`
// columns, the full on all of them.
void fit_design(std::int32_t rows, std::int32_t cols, std::int32_t lead, const std::vector<double>& x,
                const std::vector<double>& y, Model& m) {
  std::vector<double>& offset = work.offset;
  offset.assign(ix(rows + 1), 0.0);
  loglin::loglin(rows, cols, lead, y, x, offset, m.null_beta, m.null_cov, m.null_deviance);
  loglin::loglin(rows, cols, cols, y, x, offset, m.full_beta, m.full_cov, m.full_deviance);
  m.chisq = m.null_deviance - m.full_deviance;
  if (m.chisq < 0.0) m.chisq = 0.0;
  m.p = statfuns::chip(m.chisq, 2);
  risk(m.full_beta, m.full_cov, cols - 1, m.rr1, m.rr1_low, m.rr1_high);
  risk(m.full_beta, m.full_cov, cols, m.rr2, m.rr2_low, m.rr2_high);
}

// "Chi-square (2 df)= ..." and the three lines after it.
void model_block(std::string_view first, const Model& m) {
  auto num = [](double v) { return fw(v, 8, 2); };
  outstream::line();
  outstream::line(std::string(first) + num(m.chisq) + " (P=" + std::string(text::trim(pstring(m.p))) + ")");
  outstream::line("Genotypic RR1 (f1)   = " + num(m.rr1) + " (95%CI=" + num(m.rr1_low) + " to " +
                  num(m.rr1_high) + ")");
  outstream::line("Genotypic RR2 (f2)   = " + num(m.rr2) + " (95%CI=" + num(m.rr2_low) + " to " +
                  num(m.rr2_high) + ")");
  outstream::line("Attributable risk    = " + num(m.attributable));
}

// The table of mating types and children, and both tests.
void report(std::string_view name, const Result& r) {
  const Cells& c = r.cells;
  const Fit& f = r.fit;
  const std::int32_t t = r.test, o = r.other;
  auto gtp = [](std::int32_t a, std::int32_t b) { return wrgtp(a, b, '/', "", 1, 7); };
  const std::string tt = gtp(t, t), to = gtp(t, o), oo = gtp(o, o);
  outstream::line();
  outstream::line("---- TDT for " + text::quoted(name.substr(0, std::min<std::size_t>(10, name.size()))) +
                  " ----------------------------------");
  outstream::line("      Mating         Total Expected " + tt + " " + to + " " + oo);
  const std::string dashes(60, '-');
  outstream::line(dashes);
  const double p0 = f.p0, q0 = 1.0 - p0, n = f.n;
  // Each mating type: its label, the expected count, and the cells of the
  // children test/test, test/other, other/other (0: impossible).
  struct Row {
    std::string label;
    double expected;
    std::array<std::int32_t, 3> cells;
  };
  const Row rows[] = {
      {tt + " x " + tt, n * p0 * p0 * p0 * p0, {1, 0, 0}},
      {tt + " x " + to, n * 4 * p0 * p0 * p0 * q0, {2, 3, 0}},
      {tt + " x " + oo, n * 2 * p0 * p0 * q0 * q0, {0, 4, 0}},
      {to + " x " + to, n * 4 * p0 * p0 * q0 * q0, {5, 6, 7}},
      {to + " x " + oo, n * 4 * p0 * q0 * q0 * q0, {0, 8, 9}},
      {oo + " x " + oo, n * q0 * q0 * q0 * q0, {0, 0, 10}},
  };
  for (const Row& row : rows) {
    std::int32_t total = 0;
    std::string kids;
    for (const std::int32_t k : row.cells) {
      if (k == 0) {
        kids += "     x  ";
        continue;
      }
      total += c[ix(k)];
      kids += " " + iw(c[ix(k)], 5) + "  ";
    }
    outstream::line(row.label + iw(total, 9) + fw(row.expected, 9, 1) + kids);
  }
  outstream::line(dashes);
  outstream::line();
  outstream::line("Freq of " + wrall(t, 3) + " allele   =     " + fw(f.p, 5, 3));
  outstream::line("N affected children  = " + iw(f.n, 5));
  model_block("HWE Chi-square (2 df)= ", f.hwe);
  model_block("CPG Chi-sq    (2 df) = ", f.cpg);
}

}  // namespace

const std::vector<double> hwemod = {
    0.0,                                                   //
    1, 4, 0, 1, 1, 3, 0, 1, 1, 3, 0, 1, 1, 3, 1, 0,        // c1, c2/2 twice, c3/2
    1, 3, 1, 0, 1, 2, 1, 0, 1, 2, 1, 0, 1, 2, 0, 1,        // c3/2, c4/2 twice, c5
    1, 2, 1, 0, 1, 2, 1, 0, 1, 2, 0, 0, 1, 1, 1, 0,        // c6/2 twice, c7, c8/2
    1, 1, 1, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0};       // c8/2, c9/2 twice, c10

const std::vector<double> cpgmod = {
    0.0,                                                   //
    1, 0, 0, 0, 1, 1, 0, 0, 1, 0,                          // c2, c3
    0, 1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0,           // c5, c6/2 twice
    0, 1, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0};          // c7, c8, c9

std::int32_t cell(std::int32_t father, std::int32_t mother, std::int32_t child) {
  const std::int32_t t = father + mother;
  if (father == 1 && mother == 1) return 7 - child;
  return t >= 2 ? 7 - t - child : 10 - t - child;
}

void hwe_counts(const Cells& c, std::vector<double>& y) {
  y.assign(ix(hwe_rows + 1), 0.0);
  const double h2 = c[2] / 2.0, h3 = c[3] / 2.0, h4 = c[4] / 2.0, h6 = c[6] / 2.0, h8 = c[8] / 2.0,
               h9 = c[9] / 2.0;
  const double v[hwe_rows] = {static_cast<double>(c[1]), h2, h2, h3, h3, h4, h4,
                              static_cast<double>(c[5]), h6, h6, static_cast<double>(c[7]),
                              h8, h8, h9, h9, static_cast<double>(c[10])};
  for (std::int32_t i = 1; i <= hwe_rows; ++i) y[ix(i)] = v[i - 1];
}

void cpg_counts(const Cells& c, std::vector<double>& y) {
  y.assign(ix(cpg_rows + 1), 0.0);
  const double v[cpg_rows] = {static_cast<double>(c[2]), static_cast<double>(c[3]),
                              static_cast<double>(c[5]), c[6] / 2.0, c[6] / 2.0,
                              static_cast<double>(c[7]), static_cast<double>(c[8]),
                              static_cast<double>(c[9])};
  for (std::int32_t i = 1; i <= cpg_rows; ++i) y[ix(i)] = v[i - 1];
}

void fit(const Cells& c, Fit& f) {
  f.n = 0;
  for (std::int32_t k = 1; k <= 10; ++k) f.n += c[ix(k)];
  std::vector<double>& y = work.y;
  hwe_counts(c, y);
  fit_design(hwe_rows, hwe_cols, 2, hwemod, y, f.hwe);
  f.p0 = logistic(f.hwe.null_beta[2]);
  f.p = logistic(f.hwe.full_beta[2]);
  const double p = f.p, q = 1.0 - p;
  Model& h = f.hwe;
  h.attributable = 1.0 - 1.0 / (h.rr2 * p * p + h.rr1 * 2.0 * p * q + q * q);
  cpg_counts(c, y);
  fit_design(cpg_rows, cpg_cols, 3, cpgmod, y, f.cpg);
  Model& g = f.cpg;
  g.attributable = ((g.rr1 - 1.0) * 2.0 * p * q + (g.rr2 - 1.0) * p * p) /
                   (p * p * g.rr2 + 2.0 * p * q * g.rr1 + q * q);
}

void nucseg(const Options& o, std::string_view name, std::int32_t markercol, std::int32_t markertype,
            ped_class::Ped_data& ped, double& pval, std::int32_t plevel, Result& result) {
  using namespace allele_frequencies;
  alleles_class::Allele_data& a = work.alleles;
  freq(markercol, markertype, o.freqweight, ped, a);
  // The test allele by its position; the given code, or the first of the
  // most frequent.
  std::int32_t test = 0;
  if (o.allele >= 1) {
    test = allele_lookup::find_allele(o.allele, a);
  } else {
    for (std::int32_t k = 1; k <= a.nall; ++k)
      if (test == 0 || a.freqs[ix(k)] > a.freqs[ix(test)]) test = k;
  }
  result.test = o.allele >= 1 ? o.allele : (test >= 1 ? a.alleles[ix(test)] : missing);
  result.other = 0;
  if (a.nall == 2 && test >= 1) result.other = a.alleles[ix(3 - test)];
  Cells& c = result.cells;
  c.fill(0);

  if (plevel >= 2) {
    outstream::line();
    outstream::line("Pedigree   ID         Child   Father  Mother");
  }
  Named_column& col = work.column;
  named_column(markercol, ped, a, col);
  const Named_walk walk = named_walk(col);
  for (std::int32_t k = 1; k <= ped.nped && test >= 1; ++k) {
    if (ped.actset[ix(k)] < 1) continue;
    const std::int32_t first = ped.num[ix(k - 1)] + 1, last = ped.num[ix(k)];
    for (std::int32_t i = first + ped.nfound[ix(k)]; i <= last; ++i) {
      if (comp_ops::isaff(ped_class::plocus_el(ped, i, o.traitcol), o.threshold, o.code) != 2.0) continue;
      const std::int32_t fa = ped.fa[ix(i)], mo = ped.mo[ix(i)];
      if (fa < 1 || mo < 1) continue;
      std::int32_t c1, c2, f1, f2, m1, m2;
      if (!named_genotype(walk, col, i, ped, a, c1, c2) || !named_genotype(walk, col, fa, ped, a, f1, f2) ||
          !named_genotype(walk, col, mo, ped, a, m1, m2))
        continue;
      if (c1 < 1 || c2 < 1 || f1 < 1 || f2 < 1 || m1 < 1 || m2 < 1) continue;
      // A child whose genotype the parents cannot give would fall into a
      // cell of another mating type.
      if (!parcon_any(c1, c2, f1, f2, m1, m2, 0)) continue;
      ++c[ix(cell(copies(f1, f2, test), copies(m1, m2, test), copies(c1, c2, test)))];
      if (plevel >= 2) {
        std::string& l = work.line;
        l = text::pad(text::rtrim(ped.pedigree[ix(k)]), 10) + " " + text::pad(text::rtrim(ped.id[ix(i)]), 10);
        for (const std::int32_t p : {c1, c2, f1, f2, m1, m2}) {
          l += ' ';
          l += wrall(a.alleles[ix(p)], 3);
        }
        outstream::line(l);
      }
    }
  }

  fit(c, result.fit);
  pval = result.fit.cpg.p;
  if (plevel >= 1) {
    report(text::rtrim(name), result);
  } else if (markerscan::summary_level(plevel)) {
    std::string& l = work.line;
    const char sep = outstream::tabsep;
    const std::size_t shown = std::min<std::size_t>(20, name.size());
    l.assign(name.substr(0, shown));
    l.append(20 - shown, ' ');
    l += sep;
    l += iw(result.fit.n, 6);
    l += sep;
    l += wrall(result.test, 6);
    l += sep;
    l += fw(result.fit.cpg.chisq, 10, 1);
    l += sep;
    l += pstring(pval);
    l += sep;
    l += "Sch";
    l += sep;
    l += teststats::phist(pval, pval);
    outstream::line(l);
  }
}

void nucseg(const Options& o, std::string_view name, std::int32_t markercol, std::int32_t markertype,
            ped_class::Ped_data& ped, double& pval, std::int32_t plevel) {
  nucseg(o, name, markercol, markertype, ped, pval, plevel, work.result);
}

void head() { markerscan::head(columns); }

}  // namespace nucseg
