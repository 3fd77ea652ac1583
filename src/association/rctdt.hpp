// The reconstruction-combined transmission test: sibships with an affected
// typed member, their untyped parents' genotypes reconstructed from the
// children as far as they determine them, affected offspring's allele counts
// against their expectation under Mendelian regeneration and exchange of
// genotypes within sibships.  `ass` runs it after the case-control test of
// each marker; it stores nothing.
#pragma once
#include <cstdint>

#include "association/assoc.hpp"
#include "dataset/ped_class.hpp"

namespace rctdt {

// One marker (Settings: traitcol, code, threshold, iter, mincnt, fbatimp,
// freqweight).  Prints only.
void rctdt(const assoc::Settings& s, const assoc::Scan_marker& m, const ped_class::Ped_data& ped,
           std::int32_t plevel);

}  // namespace rctdt
