// Pedigree names used for more than one pedigree.  A pedigree file may hold
// two blocks under one name (records of a family that are not contiguous,
// or two families sharing a label); the readers keep them as separate
// pedigrees with the same name.  These routines only report such names:
// the dataset is not changed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dataset/ped_class.hpp"

namespace duplicate_names {

// Notes every name (compared in all 25 characters, case counting) that
// names two or more pedigrees of ped; at plevel >= 1 also the IDs that occur
// in two copies.
void duplicates(const ped_class::Ped_data& ped, std::int32_t plevel);

// The note on one run of k equal names: names[first..first+k-1] are the
// sorted names, pednums the pedigree numbers in the same order.
void showdups(std::int32_t first, std::int32_t k, const std::vector<std::string>& names,
              const std::vector<std::int32_t>& pednums, const ped_class::Ped_data& ped,
              std::int32_t plevel);

}  // namespace duplicate_names
