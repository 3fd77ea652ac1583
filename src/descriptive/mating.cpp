/*
 * Parents are paired by one helper, matings, which walks the non-founders of active pedigrees and
 * hands each accepted father and mother to a callback. One caller turns the pairs into counts of
 * 0, 1 or 2 shared alleles and compares them with what the allele frequencies predict for random
 * pairs. Another cross-classifies the pairs into a genotype table and passes it to the r x c test.
 * The homozygosity count does not use the pairs and runs over founders as well. Genotypes are read
 * from the two adjacent columns col and col + 1, and nothing is kept between calls.
 */
#include "descriptive/mating.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "dataset/allele_frequencies.hpp"
#include "dataset/valuetext.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "numerics/ctables.hpp"
#include "numerics/genedrop_sim.hpp"
#include "numerics/statfuns.hpp"
#include "numerics/teststats.hpp"

using allele_frequencies::get_namedgeno;

using formatter::fw;
using formatter::iw;

namespace {

using basics::ix;

// Calls f(father, mother) for every mating (see the header).
template <typename F>
void matings(std::int32_t col, const ped_class::Ped_data& ped, F f) {
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    if (ped.actset[ix(k)] < 1) continue;
    std::int32_t lastfa = 0, lastmo = 0;
    // Founders fill the first nfound places of a pedigree, so with num[k - 1] = 10 and nfound[k] =
    // 4 the scan starts at person 15.
    for (std::int32_t i = ped.num[ix(k - 1)] + ped.nfound[ix(k)] + 1; i <= ped.num[ix(k)]; ++i) {
      const std::int32_t fa = ped.fa[ix(i)], mo = ped.mo[ix(i)];
      // Comparing with the previous person alone keeps this cheap, but it relies on full sibs
      // being stored next to each other.
      if (fa == lastfa && mo == lastmo) continue;
      lastfa = fa;
      lastmo = mo;
      if (fa < 1 || mo < 1) continue;
      if (ped_class::observed(fa, col, ped) && ped_class::observed(mo, col, ped)) f(fa, mo);
    }
  }
}

}  // namespace

void domar(std::int32_t col, const ped_class::Ped_data& ped,
           const alleles_class::Allele_data& alleles, std::int32_t plevel) {
  const std::int32_t nall = alleles.nall;
  if (nall < 2) return;
  const auto& p = alleles.freqs;
  double e2 = 0.0, e0 = 0.0;
  // e2 is the chance that two random genotypes are identical and e0 that they have no allele in
  // common, under Hardy-Weinberg proportions. Homozygotes enter in the outer loop, heterozygotes
  // in the inner one. With two alleles at 0.5, e2 = 0.375, e0 = 0.125, e1 = 0.5 and emean = 0.625.
  for (std::int32_t i = 1; i <= nall; ++i) {
    const double pi = p[ix(i)];
    e2 += pi * pi * pi * pi;
    e0 += pi * pi * (1.0 - pi) * (1.0 - pi);
    for (std::int32_t j = i + 1; j <= nall; ++j) {
      const double pj = p[ix(j)];
      e2 += 4.0 * pi * pi * pj * pj;
      const double r = 1.0 - pi - pj;
      e0 += 2.0 * pi * pj * r * r;
    }
  }
  const double e1 = 1.0 - e2 - e0;
  const double emean = e2 + e1 / 2.0;

  std::int32_t c[3] = {0, 0, 0};
  matings(col, ped, [&](std::int32_t fa, std::int32_t mo) {
    std::int32_t a, b, x, y;
    ped_class::get_geno(fa, col, col + 1, ped, a, b);
    ped_class::get_geno(mo, col, col + 1, ped, x, y);
    double s = 0.0;
    teststats::sshare(a, b, x, y, s);
    // The index into c is the number of alleles shared: s of 1 or more gives 2, anything strictly
    // between 0 and 1 gives 1, and 0 gives 0.
    ++c[s >= 1.0 ? 2 : (s > 0.0 ? 1 : 0)];
  });
  const std::int32_t j = c[0] + c[1] + c[2];
  // Sharing is averaged on a 0 to 1 scale, a count of 1 weighing one half: c = {1, 2, 1} gives 4 /
  // 8 = 0.5.
  const double omean = j > 0 ? (c[1] + 2.0 * c[2]) / (2.0 * j) : 0.0;
  const double e[3] = {e0, e1, e2};

  outstream::line();
  outstream::line("   Number of typed matings =" + iw(j, 4));
  outstream::line(" Parental mean IBS sharing =   " + fw(omean, 6, 4) + " (Expected=" +
                  fw(emean, 6, 4) + ")");
  if (j >= 1) {
    double g = 0.0;
    // Likelihood-ratio statistic, 2 times the sum of O log(O / E). An empty class adds nothing and
    // must be skipped because its logarithm is undefined; the bound on E keeps the divisor away
    // from zero.
    for (int k = 0; k < 3; ++k)
      if (c[k] >= 1 && j * e[k] > 0.001) g += c[k] * std::log(c[k] / (j * e[k]));
    g *= 2.0;
    const double pv = statfuns::chip(g, 2);
    outstream::line(" Sharing Chi-square (2 df) =" + fw(g, 6, 1) + " (P=" +
                    std::string(text::trim(pstring(pv))) + ")");
  }
  if (plevel >= 2) {
    const double jj = j > 0 ? j : 1.0;
    const std::string blanks(21, ' ');
    outstream::line();
    outstream::line(blanks + "IBS Sharing");
    outstream::line(blanks + "2/2     1/2     0/2");
    outstream::line("Observed sharing" + fw(j > 0 ? c[2] / jj : 0.0, 8, 1) +
                    fw(j > 0 ? c[1] / jj : 0.0, 8, 1) + fw(j > 0 ? c[0] / jj : 0.0, 8, 1));
    outstream::line("Expected sharing" + fw(e2, 8, 1) + fw(e1, 8, 1) + fw(e0, 8, 1));
  }
}

namespace mating {

void margen(std::int32_t col, const ped_class::Ped_data& ped,
            const alleles_class::Allele_data& alleles, std::int32_t iter) {
  const std::int32_t nall = alleles.nall;
  if (nall < 2 || nall > 4) return;
  // Unordered genotypes of nall alleles: 3 alleles give 6, 4 give 10.
  const std::int32_t ngtp = nall * (nall + 1) / 2;
  const bool xl = alleles.xlinked != 0;
  const std::int32_t nrow = xl ? nall : ngtp;
  // Stored row by row from slot 1, the layout in which rctest receives it below.
  std::vector<std::int32_t> table(ix(nrow * ngtp + 1), 0);
  std::int32_t total = 0;
  // Turns a person into a class number, or returns false when an allele has no valid index, which
  // drops the whole mating. The formula needs k1 <= k2, hence the ordering step before it: alleles
  // 3 and 1 become 1/3, class 3 * 2 / 2 + 1 = 4.
  auto klass = [&](std::int32_t i, std::int32_t& row, bool allele_only) {
    std::int32_t k1, k2;
    get_namedgeno(i, col, col + 1, ped, alleles, k1, k2);
    if (k1 < 1 || k2 < 1) return false;
    genedrop_sim::order(k1, k2);
    row = allele_only ? k1 : k2 * (k2 - 1) / 2 + k1;
    return true;
  };
  matings(col, ped, [&](std::int32_t fa, std::int32_t mo) {
    std::int32_t r, c;
    if (!klass(fa, r, xl) || !klass(mo, c, false)) return;
    ++table[ix((r - 1) * ngtp + c)];
    ++total;
  });
  if (total == 0) {
    outstream::line("No useful matings");
    return;
  }
  // Genotype texts of the classes in class order.
  std::vector<std::string> gtp(ix(ngtp + 1));
  // The index must stay the same formula as in klass, or the labels would no longer match the
  // counts.
  for (std::int32_t j = 1; j <= nall; ++j)
    for (std::int32_t i = 1; i <= j; ++i)
      gtp[ix(j * (j - 1) / 2 + i)] = wrgtp(alleles.alleles[ix(i)], alleles.alleles[ix(j)], '/', "", 1, 7);
  outstream::line();
  outstream::line(std::string(12, ' ') + "Maternal Genotype");
  std::string head = "Pat Gtp  ";
  for (std::int32_t c = 1; c <= ngtp; ++c) head += " " + gtp[ix(c)];
  outstream::line(head);
  for (std::int32_t r = 1; r <= nrow; ++r) {
    std::string l = xl ? wrall(alleles.alleles[ix(r)], 7) : gtp[ix(r)];
    for (std::int32_t c = 1; c <= ngtp; ++c) {
      if (c > 1 && (c - 1) % 10 == 0) {
        outstream::line(l);
        l = std::string(7, ' ');
      }
      l += iw(table[ix((r - 1) * ngtp + c)], 8);
    }
    outstream::line(l);
  }
  std::vector<double> expected;
  ctables::rctest(nrow, ngtp, table, expected, iter);
}

// The scan starts right after the previous pedigree's last member, so founders are included. When
// nobody is typed p is set to the missing value, avoiding a division by zero.
void counthom(std::int32_t col, const ped_class::Ped_data& ped, double& p) {
  std::int64_t typed = 0, hom = 0;
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    if (ped.actset[ix(k)] < 1) continue;
    for (std::int32_t i = ped.num[ix(k - 1)] + 1; i <= ped.num[ix(k)]; ++i) {
      if (!ped_class::observed(i, col, ped)) continue;
      std::int32_t a, b;
      ped_class::get_geno(i, col, col + 1, ped, a, b);
      ++typed;
      if (a == b) ++hom;
    }
  }
  p = typed > 0 ? static_cast<double>(hom) / static_cast<double>(typed) : basics::missing_real;
}

}  // namespace mating
