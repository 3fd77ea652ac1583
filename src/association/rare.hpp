// Rare-allele burden: carriers of rare alleles among cases and controls
// over all rare markers, or a marker rewritten as a carrier indicator.
#pragma once
#include <cstdint>

#include "dataset/ped_class.hpp"

namespace rare {

// trait: the affection trait's locus index; threshold: the MAF below which
// a marker is rare.
void rarecascon(std::int32_t trait, double threshold, const ped_class::Ped_data& ped,
                std::int32_t plevel);
// marker: the locus index of the marker rewritten.
void rarecarrier(std::int32_t marker, double threshold, ped_class::Ped_data& ped,
                 std::int32_t plevel);

}  // namespace rare
