// Room for one more locus in a loaded dataset.  Loci may be declared after
// the data are read (a trait computed by an expression, markers merged from
// another file); the interpreter counts the new locus into its numloc, gives
// it its columns, and then calls addvar for the locus's storage class.
//
// Spare columns are used first (the pedigree reader leaves room for two
// markers and two phenotypes); otherwise the store grows in memory by two
// loci at once; when memory does not allow that, the dataset is rebuilt
// wider through the scratch pedigree store.  Every individual reads missing
// at the new locus, whichever way the room was found.
#pragma once
#include <array>
#include <cstdint>

#include "dataset/ped_class.hpp"

namespace addvar {

// Storage classes.
inline constexpr std::int32_t snp_class = 1;        // SNP store byte columns
inline constexpr std::int32_t allele_class = 2;     // 16-bit allele columns
inline constexpr std::int32_t phenotype_class = 3;  // phenotype columns

// wrk, wrk2: free units for the scratch files of a rebuild (the
// interpreter's wrk and twrk); cls: the new locus's class; numloc: the
// interpreter's counts including the new locus ([1] SNP bytes, [2] allele
// columns, [3] phenotype columns, [4] all fields).  Returns 0 when the
// dataset has room; otherwise the failure of the rebuild: pedin_kept (the
// dataset is unchanged, without the new locus's columns) or pedin_empty (no
// data left: the caller marks the data not read) from
// input/scratch_store.hpp, or -1 when the scratch files could not be made.
[[nodiscard]] int addvar(int wrk, int wrk2, std::int32_t cls, const std::array<std::int32_t, 5>& numloc,
           ped_class::Ped_data& ped, std::int32_t plevel);

// The rebuild alone: the dataset written to scratch files and read back
// with the columns of alloc allocated ([1..3]), then the new locus's
// columns of class cls made missing and the dataset's counts set to numloc.
// Returns as addvar.
[[nodiscard]] int addvar_on_disk(int wrk, int wrk2, std::int32_t cls, const std::array<std::int32_t, 5>& numloc,
                   const std::array<std::int32_t, 5>& alloc, ped_class::Ped_data& ped,
                   std::int32_t plevel);

}  // namespace addvar
