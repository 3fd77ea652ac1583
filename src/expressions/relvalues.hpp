// Summaries of a trait over each member's relatives of one class
// (offspring, sons, daughters, parents, father, mother, full sibs,
// brothers, sisters, spouses, husbands, wives, MZ co-twin, or the whole
// pedigree): sum, mean, minimum, maximum, count, or a random relative's
// value; printed one line per member and optionally stored in newcol.
// Every relative with a value counts, however many there are.
//
// Example: a couple with children of bmi 20, 30 and missing gives, for
// getrelval("chi", "mea", ...), each parent the mean 25 of its children.
#pragma once
#include <cstdint>
#include <string_view>

#include "dataset/ped_class.hpp"

namespace relvalues {

void getrelval(std::string_view rel, std::string_view stat, std::string_view traitname, std::int32_t loctyp,
               std::int32_t col, std::int32_t newcol, ped_class::Ped_data& work, int plevel);

// Permutes the values of column col among the members of pedigree iped
// that have one (mode 2); the missing values stay where they are.
void sample(std::int32_t col, std::int32_t iped, ped_class::Ped_data& work, int mode);

}  // namespace relvalues
