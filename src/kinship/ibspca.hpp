// Principal components (`pca ibs`) and classical multidimensional scaling
// (`mds`) of the mean identity-by-state sharing of every pair of useful
// individuals over the active markers.  The scores of the first N
// components go into N named quantitative variables: eigenvector entries,
// or for scaling the entries times the square root of the eigenvalue.
// Components beyond the M-th of M individuals do not exist, and a negative
// eigenvalue has no real root: such variables are left missing.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dataset/ped_class.hpp"

namespace ibspca {

inline constexpr int components = 1;  // `pca ibs`
inline constexpr int scaling = 2;     // `mds`

// A packed symmetric n x n matrix (1-based, element (i, j), j <= i, at
// i(i-1)/2 + j) replaced by A(i,j) - r(i) - r(j) + g, r(i) the mean of row
// i over all n columns, g the mean of the r(i).  m is not read.
//   {_, 1, 0, 1} -> {_, 0.5, -0.5, 0.5}
void dcentre(std::int32_t n, std::int32_t m, std::vector<double>& a);

// The sharing matrix of the members of active pedigrees observed at half
// of the active markers or more (and at one at least), its decomposition,
// and the scores written into the variables locord[1..nord] (every member
// of an active pedigree first set missing).
void ibspca(int mode, std::int32_t nloci, const std::vector<std::string>& loc,
            const std::vector<std::int32_t>& loctyp, const std::vector<std::int32_t>& locpos, std::int32_t nord,
            const std::vector<std::int32_t>& locord, ped_class::Ped_data& work, int plevel);

}  // namespace ibspca
