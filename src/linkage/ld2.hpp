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
//
// Every complete cell carries the offset ln n1, n1 the members of the
// first block (the unphased genotypes, or the pairs when there are none):
// the other blocks have a factor of their own, so the haplotype
// coefficients are then log frequencies that sum to 1 whatever the mix.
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
  // [1..G1 x G2], or none: of the unphased genotypes, those of members of
  // the phase-known pairs' block whose phase was not seen (parents of
  // trios that showed none).  They and the pairs are one block, in which
  // each two-locus genotype g is seen unphased in a share rho_g of its own
  // (unphased / (unphased + pairs of genotype g)): the LD model's fit is
  // judged so.  The haplotype frequencies and the test of D = 0 are those
  // of every unphased genotype alike.
  const std::vector<double>* coarse = nullptr;
};

// Result selector: what the pair leaves in its result.
inline constexpr std::int32_t select_p = 0;
inline constexpr std::int32_t select_r2 = 1;
inline constexpr std::int32_t select_dprime = 2;

// Observed categories, complete cells and disequilibrium columns of a
// layout for k1 x k2 alleles (64-bit: the callers check the sizes before
// they allocate).
struct Sizes {
  std::int64_t h = 0;       // haplotypes k1 k2
  std::int64_t g1 = 0, g2 = 0;
  std::int64_t ngeno = 0;   // unphased categories g1 g2 (data types 1 and 3)
  std::int64_t npair = 0;   // phase-known categories h(h+1)/2 (types 2 and 3)
  std::int64_t nsingle = 0; // single-haplotype categories, h or 0
  std::int64_t nobs = 0;    // all observed categories
  std::int64_t ncells = 0;  // complete cells
  std::int64_t ncol = 0;    // disequilibrium design columns
};
Sizes sizes(std::int32_t k1, std::int32_t k2, const Layout& layout);

// The scatter vector: for every complete cell (1..ncells) the observed
// category it falls into.
void haptogen(std::int32_t k1, std::int32_t k2, const Layout& layout, std::vector<std::int32_t>& scatter);

// The allele frequencies of the observations, k1 for marker 1 then k2 for
// marker 2, stored in counts[nobs + 1 ..] (the vector grows when shorter).
// Each allele of each observation is counted once; all 0 without any.
void twofrq(std::int32_t k1, std::int32_t k2, const Layout& layout, std::vector<double>& counts);

// The equilibrium design (ncells rows of k1 + k2 allele columns, then the
// block columns of the disequilibrium design), written into x from zero;
// returns its column count.
std::int32_t twohwe(std::int32_t k1, std::int32_t k2, const Layout& layout, std::vector<double>& x);

// Prints the table of observed and expected counts of the observed
// categories (fitted[1..nobs]) with their Freeman-Tukey deviates.
void ldtab(std::int32_t k1, std::int32_t k2, const Layout& layout, const std::vector<double>& counts,
           const std::vector<double>& fitted);

// What one fit found, numbered from 1: the haplotype frequencies with their
// 95% limits, D and D' by haplotype index, the allele frequencies p
// (marker 1) and q (marker 2), the two likelihood-ratio statistics and
// their degrees of freedom.
struct Fit {
  std::int64_t nu = 0, np = 0, ns = 0, n = 0;
  std::vector<double> freq, lower, upper, d, dprime, p, q;
  double weighted = 0.0;  // Hedrick's weighted mean |D'|
  double r2 = 0.0;        // diallelic r-squared, else (Ge - Gd) / N
  double gd = 0.0, ge = 0.0;  // the two fits' deviances over the observed categories
  double gd_model = 0.0;      // the LD model's fit, the trios' block as one (Layout::coarse)
  std::int64_t df_model = 0;  // its degrees of freedom
  std::int32_t df = 0;    // (k1 - 1)(k2 - 1)
  double pvalue = 1.0;    // of Ge - Gd
  bool fitted = false;    // false without any observation
};

// Fits one pair.  counts[1..] holds the observed categories of layout;
// the K1 + K2 allele frequencies are written right behind them (the
// vector grows when shorter).  result: the P-value of D = 0, r-squared or
// Hedrick's D' by selector.  plevel: 1 or more the report, -1 or 0 the
// summary line, below -1 nothing.
void ld2(const Pair& pair, const Layout& layout, std::vector<double>& counts, std::int32_t selector,
         std::int32_t plevel, double& result);
// The same fit and printing, the numbers left in fit (the result and the
// selector aside).  A vector without any observation prints
// "No usable observations." (or the empty summary line) and leaves
// fit.fitted false.
void ld2(const Pair& pair, const Layout& layout, std::vector<double>& counts, std::int32_t plevel, Fit& fit);

// The typed-in form: k1 and k2 alleles (2 or more each), the G1 x G2
// two-locus genotype counts read from input after the prompt, fitted as
// unphased genotypes of "Locus 1" and "Locus 2".  Returns 0; status::io
// when the counts could not be read or one is negative, status::range
// for a number of alleles below 2 (each reported).
[[nodiscard]] int ldp(std::int32_t k1, std::int32_t k2, std::int32_t plevel, free_reader::Free_reader& input);

}  // namespace ld2
