// Per-pedigree helpers of the pedigree genotype sampler.  Indices here are
// pedigree-relative: member k of pedigree ped is dataset individual
// num(ped-1) + k, the first nfound(ped) members being its founders.
#pragma once
#include <cstdint>
#include <vector>

#include "dataset/ped_class.hpp"

namespace sampler_state {

// Fills fa, mo and twin (each grown to at least size+1 entries, slot 0
// unused) with the pedigree-relative father, mother and MZ co-twin of every
// member of pedigree ped.  Founders get missing in all three, co-twin
// included; an absent link is missing.
void workpointers(std::int32_t ped, const ped_class::Ped_data& work, std::vector<std::int32_t>& fa,
                  std::vector<std::int32_t>& mo, std::vector<std::int32_t>& twin);

}  // namespace sampler_state
