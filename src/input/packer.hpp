// Making drops final.  Dropping a locus (type bit 16) or deselecting a
// pedigree (actset below 1) only hides it; these routines remove what is
// hidden and close the gaps, so that the remaining loci's allele columns
// run 1, 3, 5, ... and their phenotype columns 1, 2, 3, ... unbroken.
//
// Example: user loci m1 (alleles 1-2), m2 dropped (3-4), q1 (phenotype 1),
// m3 (5-6); after packing the loci the table is m1 (1-2), q1 (1), m3 (3-4)
// and the data of m3 sit in allele columns 3 and 4.  The table may be in
// any order (`ord` moves loci, not their columns): each kept locus takes its
// own data along, wherever in the stores they were.
#pragma once
#include <array>
#include <cstdint>

#include "dataset/ped_class.hpp"

namespace packer {

// With a dataset: mode 1 removes the inactive pedigrees, 2 the dropped
// loci, 3 both.  The locus table (locus_data) and numloc (SNP byte, allele,
// phenotype columns, their sum) are updated; a packed SNP store keeps all
// its columns and its markers, dropped or not.  wrk and wrk2 are the two
// scratch units of the pedigree rebuild.  Returns the rebuild status of
// restructure (rebuilt, unchanged, lost): lost leaves no dataset.
[[nodiscard]] int packer(int mode, int wrk, int wrk2, std::array<std::int32_t, 5>& numloc,
                         ped_class::Ped_data& ped, int plevel);

// Without a dataset: removes the dropped loci from the table only.
void packloci(std::array<std::int32_t, 5>& numloc, int plevel);

}  // namespace packer
