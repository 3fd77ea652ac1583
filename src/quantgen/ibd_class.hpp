// Work matrices of the variance-component module that the pairwise IBD
// listing borrows: packed lower triangles by rows with the diagonal over one
// pedigree's members (element (i, j), j <= i, at i(i-1)/2 + j, slot 0
// unused), and per-marker rows of them when several markers are combined.
// They are empty between commands; a command allocates them for its largest
// pedigree and frees them before it returns.
#pragma once
#include <cstdint>
#include <vector>

namespace ibd_class {

extern std::vector<double> a;    // pedigree relationships
extern std::vector<double> c;    // IBD estimates
extern std::vector<double> csd;  // their dispersion
// Marker t's copy of c (and csd) at [t * stride + pair], t = 1..markers.
extern std::vector<double> mibd;
extern std::vector<double> mibdsd;
extern std::int64_t stride;

// True when any of the matrices is allocated.
bool allocated();
// a, c and csd for pedigrees of up to size members; mibd and mibdsd as well
// when markers > 1.
void allocate(std::int32_t size, std::int32_t markers);
// Frees every matrix.
void release();

}  // namespace ibd_class
