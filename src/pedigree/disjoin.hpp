// Splitting pedigrees into their connected parts (`sub`): every active
// pedigree that holds several families without a parent-child link between
// them is replaced, in its place, by one pedigree per part, the largest
// first; untouched and inactive pedigrees are copied as they are.
#pragma once
#include <cstdint>

#include "dataset/ped_class.hpp"

namespace disjoin {

// Parts are named after their pedigree with the part number attached
// (makeind, names of up to 10 characters); a made name that equals another
// pedigree's name is noted.  MZ co-twin links are kept within a part.
// Prints "Extracted ... component pedigrees from ... pedigrees.".  Returns
// a status of restructure.hpp (0 rebuilt, 1 unchanged, 2 data lost).
[[nodiscard]] int disjoin(int unit_a, int unit_b, ped_class::Ped_data& work, std::int32_t plevel);

}  // namespace disjoin
