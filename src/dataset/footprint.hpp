// The memory the dataset takes, as every reader and rewriter reports it
// ("Dataset occupies <m> MB.").
#pragma once
#include <string>

#include "dataset/ped_class.hpp"

namespace footprint {

// Estimated size of the dataset's arrays in megabytes (10^6 bytes), from
// their allocated extents (spare columns count): 2 bytes per allele cell, 8
// per phenotype cell, 41 per individual, the SNP store's elements times
// their size, 25 per pedigree name and 12 per entry of the pedigree count
// vector (pedigrees + 1).
double dataset_uses(const ped_class::Ped_data& ped);

// "Dataset occupies <m> MB." with m in three decimals.
std::string dataset_occupies(const ped_class::Ped_data& ped);

}  // namespace footprint
