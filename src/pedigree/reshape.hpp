// Simple structures for analyses that need them: nuclear families (`nuc`),
// unrelated cases (`cas`) and numerical IDs (`uni`).  Inactive pedigrees are
// left as they are by all three.
#pragma once
#include <cstdint>

#include "dataset/ped_class.hpp"
#include "input/restructure.hpp"

namespace reshape {

// Sibships of pedigree ped: runs of consecutive non-founders with the same
// father and mother (0 without non-founders).
std::int32_t countships(std::int32_t ped, const ped_class::Ped_data& work);

// Modes of nuclear and onefam.
inline constexpr int nuclear_parents = 1;       // parents and children
inline constexpr int nuclear_grandparents = 2;  // `gra`: also the parents' parents

// Replaces every active pedigree with two or more sibships by one pedigree
// per sibship, named after it with the family number attached (makeind,
// names of up to 25 characters), members duplicated as necessary.  maxsib:
// the largest sibship kept (the first children in storage order); a value
// below 0 or not below the largest pedigree size less 1 keeps every child
// (the interpreter passes missing when no number was given).  Pedigrees with
// one sibship or none are copied whole.  Prints "Extracted ... nuclear
// families.".  Returns a status of restructure.hpp.
[[nodiscard]] int nuclear(int unit_a, int unit_b, int mode, std::int32_t maxsib, ped_class::Ped_data& work);

// Writes one nuclear family of pedigree ped: father f and mother m (dataset
// indices), children first..last (a run of the pedigree), of which the first
// maxsib1 + 1 are written; fam is the family number within the pedigree.
void onefam(restructure::Store& store, int mode, std::int32_t maxsib1, std::int32_t ped,
            const ped_class::Ped_data& work, std::int32_t fam, std::int32_t f, std::int32_t m, std::int32_t first,
            std::int32_t last);

// Modes and namings of wricas.
inline constexpr int cases_unrelated = 1;  // no two cases parent and child or siblings
inline constexpr int cases_all = 2;        // `all`: every member with a value
inline constexpr int cases_keep_name = 1;
inline constexpr int cases_new_name = 2;   // `new`: the case number attached to the name

// Replaces every active pedigree by one-member pedigrees of its cases: the
// members whose value in column traitcol is not missing, in mode 1 only
// those chosen so that no two are parent and child or siblings (a member is
// taken in storage order when both its parents are still free).  Prints
// "Extracted ... cases.".  A column outside the phenotype store is refused
// with "ERROR: Need to specify caseness trait.".  Returns a status of
// restructure.hpp.
[[nodiscard]] int wricas(int mode, int naming, int unit_a, int unit_b, std::int32_t traitcol, ped_class::Ped_data& work);

// Modes of uniqid.
inline constexpr int uniq_by_pedigree = 1;  // IDs k x step + position
inline constexpr int uniq_sequential = 2;   // `seq`: 1, 2, ... over the active members

// Renames the active pedigrees 1, 2, ... and their members to numbers in
// place (step: the smallest power of ten above the largest pedigree size,
// at least 1000); plevel >= 1 lists old and new names.  Prints "Renamed ...
// pedigrees.".
void uniqid(int mode, ped_class::Ped_data& work, std::int32_t plevel);

}  // namespace reshape
