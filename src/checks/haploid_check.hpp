// Inheritance check of haploid markers along the lines in which they pass
// unchanged: Y-chromosome markers from father to son (mode 1),
// mitochondrial markers from mother to child (mode 2).  Every member of a
// pedigree carries the label of the founder whose Y chromosome or
// mitochondria he has; two typed members with the same label must show the
// same allele at every such marker.  Disagreeing pairs are listed, and a
// table per marker counts comparisons, disagreements and pedigrees.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dataset/ped_class.hpp"

namespace haploid_check {

// mode 1 (Y lines) or 2 (maternal lines); eligible markers are the active
// haploid-class loci, less the mitochondrial ones in mode 1 and the Y ones
// in mode 2.  The selection flags `untyped` of the members of active
// pedigrees are left false for the members compared, true for the others.
// count is the interpreter's problem count, not used.  plevel >= 0 lists
// every disagreeing marker of a pair, below 0 one line per pair.
void testhap(int mode, std::int32_t nloci, const std::vector<std::string>& loc,
             const std::vector<std::int32_t>& loctyp, const std::vector<std::int32_t>& locpos,
             ped_class::Ped_data& work, std::int32_t& count, int plevel);

}  // namespace haploid_check
