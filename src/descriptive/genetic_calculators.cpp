/*
 * Evaluates small genetic models in closed form and prints them as text, keeping nothing between
 * calls. Genotypes run AA, AB, BB in slots 1 to 3 of a vector whose slot 0 is unused. The trait
 * and relative calculators both start from recrisk's Hardy-Weinberg frequencies; the second then
 * weights the rows of four transition matrices by the proband's genotype distribution.
 */
#include "descriptive/genetic_calculators.hpp"

#include <cmath>
#include <string>

#include "descriptive/recrisk.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"

using recrisk::Genotype_vector;
using recrisk::Ito_matrix;

namespace {

using formatter::fw;

// The upper quartile of the standard normal distribution.
constexpr double upper_quartile = 0.67449;

// Each value brings its own leading blank, so the text before it needs none.
std::string three(const Genotype_vector& v, int w, int d) {
  std::string s;
  for (std::size_t g = 1; g <= 3; ++g) s += " " + fw(v[g], w, d);
  return s;
}

// The twelve values of one proband row: the relative's genotype
// distribution for each relationship, from the proband's genotype
// distribution.
std::string relatives(const Genotype_vector& proband, const std::array<recrisk::Ito_matrix, 4>& t) {
  std::string s;
  for (const Ito_matrix& m : t)
    for (std::size_t j = 1; j <= 3; ++j) {
      double v = 0.0;
      // Sums over the proband's genotype g the chance of g times that of the relative having j
      // given g. A proband vector with a single 1 simply picks out row g of the matrix.
      for (std::size_t g = 1; g <= 3; ++g) v += proband[g] * m[g][j];
      s += fw(v, 6, 3);
    }
  return s;
}

}  // namespace

namespace genetic_calculators {

void qtlpars(double p, double maa, double mab, double mbb, double saa, double sab, double sbb) {
  const double q = 1.0 - p;
  const Genotype_vector freq = recrisk::hwe_genotypes(p);
  const double mu = freq[1] * maa + freq[2] * mab + freq[3] * mbb;
  // The average effect of exchanging one allele for the other; its sign is lost in the square.
  // With p 0.5 and means 0, 1, 2 it is -1, so va is 0.5.
  const double alpha = p * (maa - mab) + q * (mab - mbb);
  const double va = 2.0 * p * q * alpha * alpha;
  // Zero when AB lies midway between the homozygotes. Means 0, 2, 2 at p 0.5 give d -2 and vd
  // 0.25.
  const double d = maa - 2.0 * mab + mbb;
  const double vd = (p * q * d) * (p * q * d);
  const double ve = freq[1] * saa * saa + freq[2] * sab * sab + freq[3] * sbb * sbb;
  const double v = va + vd + ve;

  outstream::line();
  outstream::line("A allele frequency       = " + fw(p, 5, 3));
  outstream::line("Genotypes                =      A/A         A/B          B/B");
  std::string f = "Genotype frequencies     = ";
  for (std::size_t g = 1; g <= 3; ++g) f += "    " + fw(freq[g], 5, 3) + "    ";
  outstream::line(f);
  outstream::line("Genotypic means          =" + three({0.0, maa, mab, mbb}, 12, 6));
  outstream::line("Genotypic SDs            =" + three({0.0, saa, sab, sbb}, 12, 6));
  // Written as a negation so that a variance that is not a number also stops here, before the
  // divisions by v.
  if (!(v > 0.0)) {
    outstream::line("ERROR: The trait has no variance: no expectations by midparent value.");
    return;
  }
  const double sd = std::sqrt(v);
  const double h2 = va / v;

  outstream::line();
  outstream::line("Expected trait mean (SD) = " + fw(mu, 12, 6) + " (" + fw(sd, 12, 6) + ")");
  outstream::line("Variances (A, D, E)      =" + three({0.0, va, vd, ve}, 12, 6));
  outstream::line("Broad heritability       =" + std::string(5, ' ') + fw((va + vd) / v, 5, 3));

  outstream::line();
  outstream::line("   Midparent    E(Child)        Expected IQR");
  outstream::line(" ----------- ------------ -------------------------");
  // Uses the narrow heritability va / v, not the broad one printed above.
  const double w = upper_quartile * std::sqrt(v * (1.0 - h2 * h2 / 2.0));
  for (int k = -3; k <= 3; ++k) {
    const double m = mu + k * sd;
    // The child is expected to regress towards the mean: mean 10, h2 0.5 and midparent 16 give 13.
    const double child = mu + h2 * (m - mu);
    outstream::line(fw(m, 12, 4) + three({0.0, child, child - w, child + w}, 12, 4));
  }
}

void mutage(double p, double N, double r) {
  if (!(p > 0.0 && p < 1.0)) {
    outstream::line("ERROR: The allele frequency must lie between 0 and 1.");
    return;
  }
  // Without growth the general formula would divide by r = 0.
  if (r == 0.0) {
    outstream::line("Kimura & Ohta (1973)     g = " + fw(-4.0 * N * p * std::log(p) / (1.0 - p), 10, 1));
    outstream::line("Rannala & Slatkin (1997) g = " + fw(2.0 * N * p, 10, 1));
    return;
  }
  const double growth = 2.0 * N * p * r + 1.0;
  // A negative r can bring this to 0 or below, where no logarithm exists: p 0.1, N 1000, r -0.01
  // gives -1, while r 0.01 gives 3 and an age of 109.9.
  if (!(growth > 0.0)) {
    outstream::line("ERROR: Need 2 N p r + 1 above 0 for an allele age.");
    return;
  }
  outstream::line("Rannala & Slatkin (1997) g = " + fw(std::log(growth) / r, 10, 1));
}

}  // namespace genetic_calculators

void doito(std::int32_t mode, const std::array<double, 5>& par) {
  double p = par[1];
  if (p <= 0.0 || p >= 1.0) p = 0.5;
  const Genotype_vector freq = recrisk::hwe_genotypes(p);
  std::array<recrisk::Ito_matrix, 4> t;
  // Codes 2 to 5 fill t[0] to t[3] in the order of the headings below.
  for (std::int32_t c = 2; c <= 5; ++c) recrisk::ito(c, p, t[static_cast<std::size_t>(c - 2)]);

  outstream::line(std::string(15, ' ') + "Sibling" + std::string(11, ' ') + "Par-Off" + std::string(11, ' ') +
                  "2nd degree" + std::string(8, ' ') + "3rd degree");
  outstream::line("Proband Freq   A/A   A/B   B/B   A/A   A/B   B/B   A/A   A/B   B/B   A/A   A/B   B/B");
  outstream::line("------- ----   ----- ----- ----- ----- ----- ----- ----- ----- ----- ----- ----- -----");
  if (mode == 1) {
    const char* labels[] = {"", "A/A     ", "A/B     ", "B/B     "};
    for (std::size_t g = 1; g <= 3; ++g) {
      recrisk::Genotype_vector proband{};
      proband[g] = 1.0;
      outstream::line(labels[g] + fw(freq[g], 5, 3) + " " + relatives(proband, t));
    }
    return;
  }
  const Genotype_vector pen = {0.0, par[2], par[3], par[4]};
  const double K = freq[1] * pen[1] + freq[2] * pen[2] + freq[3] * pen[3];
  recrisk::Genotype_vector aff{}, unaff{};
  for (std::size_t g = 1; g <= 3; ++g) {
    // Bayes' rule turns penetrances into genotype chances given affection; K of 0 or 1 leaves the
    // impossible group at zeros. With p 0.5 and penetrances 0, 0, 1, K is 0.25, the affected are
    // all BB and the unaffected 1/3 AA and 2/3 AB.
    aff[g] = K > 0.0 ? freq[g] * pen[g] / K : 0.0;
    unaff[g] = K < 1.0 ? freq[g] * (1.0 - pen[g]) / (1.0 - K) : 0.0;
  }
  outstream::line("Aff     " + fw(K, 5, 3) + " " + relatives(aff, t));
  outstream::line("UnA     " + fw(1.0 - K, 5, 3) + " " + relatives(unaff, t));
}
