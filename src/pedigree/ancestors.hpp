// Common ancestors of probands (`anc <tra> [c_op <thr>]`): for each active
// pedigree the member and the couple from whom the most probands descend,
// and the mean inbreeding coefficient of the probands.
#pragma once
#include <cstdint>
#include <string_view>

#include "dataset/ped_class.hpp"

namespace ancestors {

// traitname (20 characters) for the title; traitcol its value column; a
// proband passes isaff(value, thr, code) == 2 (thr missing: no threshold).
// Pedigrees with at most one non-founder are skipped.  Inbreeding comes from
// `inbreeding` with 200 gene-dropping replicates when the exact method cannot
// be used.  A pedigree whose probands are all childless founders has no
// couple: its couple row shows blank IDs and counts of 0.  A trait column
// outside the value store is refused ("ERROR: Need to specify trait.").
void ancest(std::string_view traitname, std::int32_t traitcol, int code, double thr,
            const ped_class::Ped_data& work, std::int32_t plevel);

// One ancestor row: the ID under "Father" (sex 1) or "Mother" (otherwise),
// then count and count x 100 / nprobands.
void wrdesc(std::string_view pedname, std::string_view id, std::int32_t sex, std::int32_t count,
            std::int32_t nprobands);

}  // namespace ancestors
