// Pruning pedigrees to the members that link index cases (`pru <tra>
// [c_op <thr>]`): every active pedigree keeps its index cases, the members
// through whom they share ancestry and the mates of those members; active
// pedigrees without an index case leave the dataset.
#pragma once
#include <cstdint>
#include <string_view>

#include "dataset/ped_class.hpp"

namespace prunep {

// traitname (20 characters) for the title; traitcol the trait's value
// column; code 0 for no comparison (the value itself, truncated to a whole
// number, must be 2), else a comparison code with threshold thr.  plevel
// >= 2 prints a table of the old and new sizes.  A staying member whose
// parents both go becomes a founder.  MZ co-twin links are kept where both
// twins stay, and a child never keeps one parent only.  A trait column
// outside the value store is refused ("ERROR: Need to specify trait to prune
// on.").  Returns a status of restructure.hpp (0 rebuilt, 1
// unchanged, 2 data lost).
[[nodiscard]] int prunep(int unit_a, int unit_b, std::string_view traitname, std::int32_t traitcol, int code, double thr,
           ped_class::Ped_data& work, std::int32_t plevel);

}  // namespace prunep
