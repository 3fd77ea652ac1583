// The generation report (`gen [<qua tra> [rev]]`, and `sho ped`): size,
// founders, generations and disjoint parts of every active pedigree with
// dataset totals, optionally the generation number of every member stored as
// a trait, and at verbosity 1 or more a drawing of each pedigree generation
// by generation.  The caller prints the title ("Summary of structure of
// pedigrees" between two rules of 48 "-") and the note on the trait.
#pragma once
#include <cstdint>
#include <vector>

#include "dataset/ped_class.hpp"
#include "dataset/generations.hpp"

namespace genreport {

// Modes of dogen.
inline constexpr int gen_forward = 1;  // generation numbers from the founders
inline constexpr int gen_reverse = 2;  // `rev`: depth - generation + 1

// Draws the members of component c of pedigree ped, generation by
// generation: founders in parentheses on their generation's line, each
// sibship on a line of its own after its parents "{father x mother}".
// comp and gen are indexed by pedigree-relative member number.
void wrgen(std::int32_t ped, const ped_class::Ped_data& work, std::int32_t c, const generations::Comptable& comp,
           std::int32_t ngen, const std::vector<std::int32_t>& gen);

}  // namespace genreport

// traitcol: value column of a quantitative trait for the generation
// numbers, or missing; plevel >= 1 draws the pedigrees instead of the table.
// With no active pedigree the means print 0.
void dogen(ped_class::Ped_data& work, std::int32_t traitcol, int mode, std::int32_t plevel);
