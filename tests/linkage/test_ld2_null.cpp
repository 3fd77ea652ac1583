// Calibration of the two-locus disequilibrium tests on independent
// markers: unrelated members with two-locus genotypes drawn from the
// product of the allele frequencies (the EM test of D = 0 and the closed
// form), and phase-known haplotype pairs of unrelated parents (the closed
// form, whose chi-square counts half the gametes).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "common/kvtest.hpp"
#include "common/null_table.hpp"
#include "linkage/cubicld.hpp"
#include "linkage/ld2.hpp"

namespace {

alleles_class::Allele_data diallelic() {
  alleles_class::Allele_data a;
  a.nall = 2;
  a.ngtp = 3;
  a.alleles = {0, 1, 2};
  return a;
}

// One replicate's counts: data type 1, nine genotypes of n members, or
// data type 2, ten pairs of n parents.  False when a marker came out
// monomorphic (such a pair is never analysed).
bool draw(std::int32_t type, std::int32_t n, std::uint32_t seed, std::vector<double>& c) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const double p = 0.15 + 0.35 * u(rng), q = 0.15 + 0.35 * u(rng);
  c.assign(type == 1 ? 10 : 11, 0.0);
  std::int32_t a1 = 0, b1 = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    // Two gametes, each allele drawn on its own: A (1) with probability p.
    std::int32_t ia[2], ib[2];
    for (int g = 0; g < 2; ++g) {
      ia[g] = u(rng) < p ? 1 : 2;
      ib[g] = u(rng) < q ? 1 : 2;
      a1 += ia[g] == 1;
      b1 += ib[g] == 1;
    }
    if (type == 1) {
      const std::int32_t g1 = ia[0] + ia[1] - 1, g2 = ib[0] + ib[1] - 1;  // 1/1, 1/2, 2/2
      c[static_cast<std::size_t>((g1 - 1) * 3 + g2)] += 1.0;
    } else {
      std::int32_t h1 = (ia[0] - 1) * 2 + ib[0], h2 = (ia[1] - 1) * 2 + ib[1];
      if (h1 > h2) std::swap(h1, h2);
      c[static_cast<std::size_t>(h2 * (h2 - 1) / 2 + h1)] += 1.0;
    }
  }
  return a1 > 0 && a1 < 2 * n && b1 > 0 && b1 < 2 * n;
}

std::vector<double> em_pvalues(std::int32_t reps, std::uint32_t seed) {
  const alleles_class::Allele_data a = diallelic();
  const ld2::Pair pair{"m1", "m2", &a, &a};
  std::vector<double> p, c;
  for (std::int32_t r = 0; r < reps; ++r) {
    if (!draw(1, 200, seed + static_cast<std::uint32_t>(r), c)) continue;
    double v = 1.0;
    ld2::ld2(pair, {1, 9, 16, 0}, c, ld2::select_p, -2, v);
    p.push_back(v);
  }
  return p;
}

std::vector<double> closed_pvalues(std::int32_t type, std::int32_t reps, std::uint32_t seed) {
  std::vector<double> p, c;
  for (std::int32_t r = 0; r < reps; ++r) {
    if (!draw(type, 200, seed + static_cast<std::uint32_t>(r), c)) continue;
    double v = 1.0;
    cubicld::cubicld("m1", "m2", type, c, ld2::select_p, -2, v);
    p.push_back(v);
  }
  return p;
}

const nulltable::Row em_row{"ld2 EM D=0", "200 unrelated, 2 SNPs", 0.035, 0.065,
                            [] { return em_pvalues(2000, 4101); }};
const nulltable::Row closed_row{"cubicld chi-sq", "200 unrelated, 2 SNPs", 0.035, 0.065,
                                [] { return closed_pvalues(1, 10000, 5201); }};
// The closed form's chi-square is r-squared times half the gametes: on
// phase-known pairs that is half the haplotype-count statistic, so it is
// conservative by construction.
const nulltable::Row phased_row{"cubicld chi-sq", "200 phase-known pairs", 0.0, 0.065,
                                [] { return closed_pvalues(2, 4000, 6301); }};

}  // namespace
