// Two-locus haplotype frequencies and the test of linkage disequilibrium
// from unphased two-locus genotypes, phase-known haplotype pairs and single
// haplotypes in any mix: the counts are partially classified cells of the
// table of gamete pairs, fitted by EM under free haplotype frequencies and
// under equilibrium (haplotype frequency = product of allele frequencies);
// the report gives the frequencies with their limits, D, D', Hedrick's
// weighted D', the likelihood-ratio test of D = 0 and r-squared.
//
// Indices (numbered from 1): allele index = place in the marker's sorted
// allele list; genotype of alleles a <= b: b(b-1)/2 + a; two-locus
// genotype: (genotype at marker 1 - 1) G2 + genotype at marker 2;
// haplotype (i, j): (i-1) K2 + j; unordered haplotype pair: the genotype
// rule on the two haplotype indices.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "dataset/alleles_class.hpp"
#include "foundations/free_reader.hpp"

namespace ld2 {

// The two markers of a pair: names (their first 20 characters are used)
// and allele records (allele counts and sorted codes are read).
struct Pair {
  std::string_view name1, name2;
  const alleles_class::Allele_data* alleles1 = nullptr;
  const alleles_class::Allele_data* alleles2 = nullptr;
};

// What the count vector holds, in this order: G1 x G2 unphased genotypes
// (data types 1 and 3), H(H+1)/2 phase-known pairs (types 2 and 3), then
// nsingle single haplotypes (H or 0).
struct Layout {
  std::int32_t data_type = 1;  // 1 unphased only, 2 pairs only, 3 both
  std::int32_t ngeno = 0;      // G1 x G2
  std::int32_t hh = 0;         // H x H
  std::int32_t nsingle = 0;    // H, or 0 without single haplotypes
};

// Result selector: what the pair leaves in its result.
inline constexpr std::int32_t select_p = 0;
inline constexpr std::int32_t select_r2 = 1;
inline constexpr std::int32_t select_dprime = 2;

// Fits one pair.  counts[1..] holds the observed categories of layout;
// the K1 + K2 allele frequencies are written right behind them (the
// vector grows when shorter).  result: the P-value of D = 0, r-squared or
// Hedrick's D' by selector.  plevel: 1 or more the report, -1 or 0 the
// summary line, below -1 nothing.
void ld2(const Pair& pair, const Layout& layout, std::vector<double>& counts, std::int32_t selector,
         std::int32_t plevel, double& result);

// The typed-in form: k1 and k2 alleles (2 or more each), the G1 x G2
// two-locus genotype counts read from input after the prompt, fitted as
// unphased genotypes of "Locus 1" and "Locus 2".  Returns 0, or status::io
// when the counts could not be read (reported).
[[nodiscard]] int ldp(std::int32_t k1, std::int32_t k2, std::int32_t plevel, free_reader::Free_reader& input);

}  // namespace ld2
