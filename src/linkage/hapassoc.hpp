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

}  // namespace hapassoc
