// Marriage and inbreeding loops (`loo [<tra>]`): a depth-first search over
// the graph of individuals and matings of each active pedigree, from its
// last member, for a closed path; the first one found is printed as a chain
// of IDs and matings and its individuals can be marked in a trait.
#pragma once
#include <cstdint>

#include "dataset/ped_class.hpp"

namespace loops {

// traitcol: value column of the loop indicator trait, or missing for none (a
// pedigree with a loop: every member missing, the individuals on the loop 2;
// pedigrees without one are left alone).  plevel >= 1 also lists the
// pedigrees without a loop ("Nil"), >= 2 the search steps taken.
//
// Matings are runs of consecutive non-founders with the same parents, so a
// couple whose children are not stored together has one mating per run and
// the path through two of them is a loop.  Only the part of the pedigree
// connected to its last member is searched.
void findloop(std::int32_t traitcol, ped_class::Ped_data& work, std::int32_t plevel);

}  // namespace loops
