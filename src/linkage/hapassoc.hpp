// Multilocus haplotype frequencies of three or more markers from unphased
// genotypes (EM under random union of haplotypes), the fit of that model,
// and with a trait among the loci the haplotype-trait association: the
// common-frequency model against haplotype frequencies of their own in
// each stratum of the trait's values.
#pragma once
#include <cstdint>
#include <vector>

#include "dataset/locus_data.hpp"
#include "dataset/ped_class.hpp"

namespace hapassoc {

// list[1..n]: locus numbers in the order named (at most one trait, moved
// last).  pval: 1 on entry, the main test's P-value at the end.
void hapassoc(std::int32_t n, std::vector<std::int32_t>& list, const locus_data::Locus_view& loci,
              ped_class::Ped_data& work, double& pval, std::int32_t plevel);

// Adds, in each of the nrows rows of the complete table (ncols values a
// row, design[first..] the first element written), the dosage of the row's
// haplotype pair to the haplotype columns: column c gets [h1 = c] +
// [h2 = c].  Rows come in blocks of h^2, one block per stratum, h1 fastest
// within a block; with strata 1 every row uses columns 1..h, otherwise the
// rows of stratum l use columns (l - 1) h + 1 .. l h.
//   nrows 4, h 2, strata 1  ->  rows {2, 0}, {1, 1}, {1, 1}, {0, 2}
void agl(std::int32_t nrows, std::int32_t ncols, std::vector<double>& design, std::int64_t first, std::int32_t h,
         std::int32_t strata);

// scatter[1..strata h^2]: the observed cell of each complete cell, the
// multilocus genotype that haplotypes h1 and h2 form (n[1..m] alleles per
// marker, marker 1 fastest in a haplotype, slowest in a genotype
// category) plus (l - 1) G for stratum l.
//   m 1, n {2}: cells (h1, h2) = (1,1) (2,1) (1,2) (2,2)  ->  1 2 2 3
void hap2gen(std::int32_t strata, std::int32_t m, const std::vector<std::int32_t>& n,
             std::vector<std::int32_t>& scatter);

// A packed lower triangle of n rows on the screen, one line per row: the
// row number, ": " and the row's values in free format (a diagnostic aid).
void wrmat(std::int32_t n, const std::vector<double>& matrix);

}  // namespace hapassoc
