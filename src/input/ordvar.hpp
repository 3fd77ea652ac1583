// Puts the locus table in a new order.  The automatic variables stay in
// slots 1..16; then come the listed loci in list order, then every other
// locus in its present order, dropped on the way (SNP-store markers and
// loci already dropped keep their type).  Each locus keeps its own data
// columns; only the table is rewritten.  The caller rebuilds the name hash.
//
// Example: with user loci m1 m2 m3 m4 m5 (slots 17..21), the list 21 18
// gives m5 m2 m1 m3 m4, the last three dropped.
#pragma once
#include <cstdint>
#include <vector>

namespace ordvar {

// order[1..nord]: locus indices; a locus named twice counts once, and
// indices outside 1..nloci are passed over.  locus_data::wloc is left
// holding each old slot's place in the list (0 for unlisted loci).
void ordvar(std::int32_t nord, const std::vector<std::int32_t>& order);

}  // namespace ordvar
