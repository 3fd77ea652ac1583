/*
 * Weights the affected and unaffected columns by K and 1 - K to turn sample counts into population
 * frequencies, then derives and prints the model. start sizes and clears the vectors, each row
 * call adds its genotype's share to the allele frequencies and keeps its deviation from K, and
 * finish needs all of those before it can form the variances. alleles and block only print what
 * finish left in the Model, which holds all the state.
 */
#include "association/penetrance.hpp"

#include <string>

#include "dataset/valuetext.hpp"
#include "descriptive/polychoric.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"

using formatter::fw;

namespace penetrance {

namespace {

using basics::ix;

// Packs an unordered pair into a triangle: (2, 2) is 3, and (2, 3) and (3, 2) both give 3 * 2 / 2
// + 2 = 5.
inline std::int32_t gpos(std::int32_t i, std::int32_t j) {
  return i <= j ? j * (j - 1) / 2 + i : i * (i - 1) / 2 + j;
}

// The risk allele's label: at a marker of two alleles the allele other than
// the reference (the allele of the lowest homozygote penetrance), with more
// "non-" and the reference; a marker of one allele has no other allele, "-".
std::string label(const Model& m, const alleles_class::Allele_data& rec) {
  if (m.nall < 2) return "-";
  auto code = [&](std::int32_t k) {
    std::string t(7, ' ');
    wrall(rec.alleles[ix(k)], t);
    return std::string(text::trim(t));
  };
  if (m.nall == 2) return code(m.reference == 1 ? 2 : 1);
  return "non-" + code(m.reference);
}

// F6.4, or as many decimals as fit in 6 characters: an attributable risk
// reaches (K - 1)/K, -9 at a prevalence of 0.1.
std::string f64(double x) {
  for (int d = 4; d > 0; --d) {
    std::string t = fw(x, 6, d);
    if (t[0] != '*') return t;
  }
  return fw(x, 6, 0);
}

}  // namespace

void start(Model& m, double k, std::int32_t nall, std::int32_t affected, std::int32_t unaffected) {
  m.k = k;
  m.nall = nall;
  // A total of 0 becomes 1 because row divides by it; the empty column then adds 0.
  m.d2 = affected <= 1 ? 1.0 : affected;
  m.d1 = unaffected <= 1 ? 1.0 : unaffected;
  const std::size_t ngtp = ix(nall * (nall + 1) / 2);
  m.f.assign(ngtp + 1, 0.0);
  m.d.assign(ngtp + 1, 0.0);
  m.p.assign(ix(nall + 1), 0.0);
  m.alpha.assign(ix(nall + 1), 0.0);
  m.lowest = 1.0;
  m.reference = 1;
  m.va = m.vd = m.lambda_s = m.h = m.ar = 0.0;
}

void row(Model& m, std::int32_t i, std::int32_t j, std::int32_t c2, std::int32_t c1, std::string& text) {
  const std::size_t g = ix(gpos(i, j));
  // Bayes' rule: with K = 0.1, 30 of 100 affected and 20 of 100 unaffected give a = 0.03, b = 0.03
  // + 0.18 = 0.21 and a penetrance of 0.1429.
  const double a = c2 * m.k / m.d2;
  const double b = a + c1 * (1.0 - m.k) / m.d1;
  m.p[ix(i)] += b / 2.0;
  m.p[ix(j)] += b / 2.0;
  // An unobserved genotype keeps the zero deviation set by start, so it adds nothing to the
  // variances.
  if (!(b > 0.0)) {
    text += "      -";
    return;
  }
  const double f = a / b;
  m.f[g] = f;
  text += "     ";
  text += f64(f);
  text += ' ';
  text += f64((m.k - f) / m.k);
  // Strictly less, so the first of equal homozygotes stays the reference.
  if (i == j && f < m.lowest) {
    m.lowest = f;
    m.reference = i;
  }
  m.d[g] = f - m.k;
}

void finish(Model& m) {
  const std::int32_t n = m.nall;
  double vg = 0.0, va = 0.0;
  for (std::int32_t i = 1; i <= n; ++i) {
    double s = 0.0;
    for (std::int32_t j = 1; j <= n; ++j) s += m.p[ix(j)] * m.d[ix(gpos(i, j))];
    m.alpha[ix(i)] = s;
    va += m.p[ix(i)] * s * s;
    for (std::int32_t j = 1; j <= i; ++j) {
      const double d = m.d[ix(gpos(i, j))];
      // Genotype frequencies here are Hardy-Weinberg products of the allele frequencies, not the b
      // of each row.
      vg += (i == j ? m.p[ix(i)] * m.p[ix(i)] : 2.0 * m.p[ix(i)] * m.p[ix(j)]) * d * d;
    }
  }
  m.va = 2.0 * va;
  m.vd = vg - m.va;
  const double k2 = m.k * m.k;
  const double lambda_mz = (m.va + m.vd) / k2 + 1.0;
  m.h = polychoric::tetcor(m.k, lambda_mz);
  m.lambda_s = (m.va / 2.0 + m.vd / 4.0) / k2 + 1.0;
  m.ar = (m.k - m.lowest) / m.k;
}

void alleles(const Model& m, const alleles_class::Allele_data& rec) {
  outstream::line();
  outstream::line("Allele   Pop Freq   Alpha");
  outstream::line("------ ---------- --------");
  for (std::int32_t i = 1; i <= m.nall; ++i)
    outstream::line(wrall(rec.alleles[ix(i)], 6) + "    " + f64(m.p[ix(i)]) + "    " + f64(m.alpha[ix(i)]));
}

void block(const Model& m, const alleles_class::Allele_data& rec) {
  outstream::line();
  outstream::line("     Assumed trait prevalence =   " + f64(m.k));
  outstream::line("     Genetic variances VA, VD =   " + f64(m.va) + "   " + f64(m.vd));
  outstream::line("    Sib recurrence risk ratio =" + fw(m.lambda_s, 9, 4));
  outstream::line("             MFT Heritability =" + fw(m.h, 9, 4));
  outstream::line("            Attributable risk =   " + f64(m.ar) + " (" + label(m, rec) + ")");
}

}  // namespace penetrance
