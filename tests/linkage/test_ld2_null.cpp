// Calibration of the two-locus disequilibrium tests on independent
// markers: unrelated members with two-locus genotypes drawn from the
// product of the allele frequencies (the EM test of D = 0 and the closed
// form), and phase-known haplotype pairs of unrelated parents (the closed
// form).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "common/kvtest.hpp"
#include "common/null_table.hpp"
#include "linkage/cubicld.hpp"
#include "linkage/ld2.hpp"

namespace {

alleles_class::Allele_data with_alleles(std::int32_t k) {
  alleles_class::Allele_data a;
  a.nall = k;
  a.ngtp = k * (k + 1) / 2;
  a.alleles.assign(static_cast<std::size_t>(k) + 1, 0);
  for (std::int32_t i = 1; i <= k; ++i) a.alleles[static_cast<std::size_t>(i)] = i;
  return a;
}

std::size_t genotype(std::int32_t a, std::int32_t b) {
  if (a > b) std::swap(a, b);
  return static_cast<std::size_t>(b * (b - 1) / 2 + a);
}

// One replicate's counts for a diallelic marker 1 and a marker 2 of k2
// alleles: data type 1, the two-locus genotypes of n members, or data
// type 2, the haplotype pairs of n parents.  False when an allele did not
// come up (the pair would then be another pair of markers).
bool draw(std::int32_t type, std::int32_t n, std::int32_t k2, std::uint32_t seed, std::vector<double>& c) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const double p = 0.15 + 0.35 * u(rng);
  std::vector<double> q(static_cast<std::size_t>(k2) + 1, 0.0);
  double sum = 0.0;
  for (std::int32_t j = 1; j <= k2; ++j) sum += q[static_cast<std::size_t>(j)] = 0.3 + u(rng);
  const std::int32_t h = 2 * k2, g2 = k2 * (k2 + 1) / 2;
  c.assign(static_cast<std::size_t>(type == 1 ? 3 * g2 : h * (h + 1) / 2) + 1, 0.0);
  std::vector<std::int32_t> seen(static_cast<std::size_t>(2 + k2) + 1, 0);
  for (std::int32_t i = 0; i < n; ++i) {
    // Two gametes, each allele drawn on its own.
    std::int32_t ia[2], ib[2];
    for (int g = 0; g < 2; ++g) {
      ia[g] = u(rng) < p ? 1 : 2;
      double x = u(rng) * sum;
      ib[g] = 1;
      while (ib[g] < k2 && x >= q[static_cast<std::size_t>(ib[g])]) x -= q[static_cast<std::size_t>(ib[g]++)];
      ++seen[static_cast<std::size_t>(ia[g])];
      ++seen[static_cast<std::size_t>(2 + ib[g])];
    }
    if (type == 1)
      c[(genotype(ia[0], ia[1]) - 1) * static_cast<std::size_t>(g2) + genotype(ib[0], ib[1])] += 1.0;
    else
      c[genotype((ia[0] - 1) * k2 + ib[0], (ia[1] - 1) * k2 + ib[1])] += 1.0;
  }
  for (std::size_t k = 1; k < seen.size(); ++k)
    if (seen[k] == 0) return false;
  return true;
}

std::vector<double> em_pvalues(std::int32_t k2, std::int32_t reps, std::uint32_t seed) {
  const alleles_class::Allele_data a = with_alleles(2), b = with_alleles(k2);
  const ld2::Pair pair{"m1", "m2", &a, &b};
  const std::int32_t h = 2 * k2;
  const ld2::Layout layout{1, 3 * k2 * (k2 + 1) / 2, h * h, 0};
  std::vector<double> p, c;
  for (std::int32_t r = 0; r < reps; ++r) {
    if (!draw(1, 200, k2, seed + static_cast<std::uint32_t>(r), c)) continue;
    double v = 1.0;
    ld2::ld2(pair, layout, c, ld2::select_p, -2, v);
    p.push_back(v);
  }
  return p;
}

std::vector<double> closed_pvalues(std::int32_t type, std::int32_t reps, std::uint32_t seed) {
  std::vector<double> p, c;
  for (std::int32_t r = 0; r < reps; ++r) {
    if (!draw(type, 200, 2, seed + static_cast<std::uint32_t>(r), c)) continue;
    double v = 1.0;
    cubicld::cubicld("m1", "m2", type, c, ld2::select_p, -2, v);
    p.push_back(v);
  }
  return p;
}

const nulltable::Row em_row{"ld2 EM D=0", "200 unrelated, 2 SNPs", 0.035, 0.065,
                            [] { return em_pvalues(2, 2000, 4101); }};
// Two degrees of freedom: a diallelic and a triallelic marker.
const nulltable::Row em3_row{"ld2 EM D=0, 2 df", "200 unrelated, 2 x 3 alleles", 0.035, 0.065,
                             [] { return em_pvalues(3, 1500, 4701); }};
const nulltable::Row closed_row{"cubicld chi-sq", "200 unrelated, 2 SNPs", 0.035, 0.065,
                                [] { return closed_pvalues(1, 10000, 5201); }};
// The closed form's chi-square is the likelihood ratio of D = 0, on
// phase-known pairs the G statistic of the haplotype table.
const nulltable::Row phased_row{"cubicld chi-sq", "200 phase-known pairs", 0.035, 0.065,
                                [] { return closed_pvalues(2, 4000, 6301); }};

}  // namespace
