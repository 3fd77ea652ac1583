// Rank transforms of a trait: the mid-ranks of its values, or their Blom
// normal scores, over the whole sample or within each pedigree.
#pragma once
#include <cstdint>

#include "dataset/ped_class.hpp"

// Modes of dorank.
namespace rank_mode {
inline constexpr std::int32_t ranks = 1;
inline constexpr std::int32_t ranks_in_pedigrees = 2;
inline constexpr std::int32_t blom = 3;
inline constexpr std::int32_t blom_in_pedigrees = 4;
}  // namespace rank_mode

// Writes into phenotype column target, for every member of an active
// pedigree, the mid-rank r of its value of column source among the
// non-missing values ranked together (ties share their average rank), or in
// the Blom modes the normal score ppnd((r - 0.375) / (N + 0.25)), N the
// number of values ranked together.  A missing source value gives a missing
// target value; members of inactive pedigrees are left alone.  target may
// be source itself.  Any other mode does nothing.
// Example: values 3, 1, 3, 2 get the ranks 3.5, 1, 3.5, 2.
void dorank(std::int32_t target, std::int32_t source, std::int32_t mode, ped_class::Ped_data& work);
