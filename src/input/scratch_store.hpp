// The scratch pedigree store: the dataset streamed through two sequential
// binary scratch files and read back into a fresh dataset.  Commands that
// change which pedigrees or individuals the dataset holds, or how many
// columns it has, rebuild it this way.
//
// The caller opens both files (open_scratch, input/scratch_records.hpp),
// writes the pedigrees it keeps with wrkout, founders first as the dataset
// keeps them, passes the counts wrkout accumulated to pedin, and closes the
// files (close_scratch) afterwards.
//
// Pedigree file, one record per pedigree: name (25), activity, the new
// dataset's num(i), founder count.  Member file, per individual: ID (25),
// co-twin, father, mother (new dataset-wide numbers, missing for none), sex, the
// allele columns in use, the phenotype columns in use; then, when there is
// a SNP store, the individual's SNP byte columns in use as one record.
#pragma once
#include <array>
#include <cstdint>

#include "dataset/ped_class.hpp"

namespace scratch_store {
// Status of pedin besides 0.
inline constexpr int pedin_kept = 1;   // failed; the loaded dataset is unchanged
inline constexpr int pedin_empty = 2;  // failed after the loaded dataset was freed: no data
}  // namespace scratch_store

// Appends pedigree i of ped.  npeds += 1 and nind += its size (both 0
// before the first pedigree).  References to parents and co-twins are
// renumbered for the new dataset; a co-twin outside the pedigree is
// dropped (the new dataset may not hold it).  Returns 0, or nonzero when a
// write failed.
[[nodiscard]] int wrkout(int pedunit, int memberunit, std::int32_t i, const ped_class::Ped_data& ped,
           std::int32_t& npeds, std::int32_t& nind);

// Replaces ped by the npeds pedigrees and nind individuals of the scratch
// files.  need: the column counts ([1] SNP bytes, [2] allele columns, [3]
// phenotype columns) the records were written with; declared: the columns
// to allocate ([4] of both unused).  Columns beyond need are left for the
// caller to fill.  The new dataset is built beside the loaded one and
// replaces it only when it was read whole; when memory does not allow two
// datasets at once, the loaded one is freed first.  Returns 0, pedin_kept
// (with an "ERROR: " message; ped unchanged) or pedin_empty (with an
// "ERROR: " message; ped holds no data and must be marked not read).
[[nodiscard]] int pedin(int pedunit, int memberunit, std::int32_t npeds, std::int32_t nind,
          const std::array<std::int32_t, 5>& need, const std::array<std::int32_t, 5>& declared,
          ped_class::Ped_data& ped);
