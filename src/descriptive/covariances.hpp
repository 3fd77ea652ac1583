// Complete-case means, standard deviations and the correlation or
// covariance matrix of a list of variables, the principal components of
// the correlation matrix, and the eigen-decomposition of a matrix typed in
// by the user.
//
// A variable's value for an individual: a marker gives the mean of its two
// allele codes, an affection trait its value minus 1 (so its mean is the
// proportion affected), a computed variable its automatic value, any other
// trait its stored value.  Only members of active pedigrees observed at
// every listed variable are used.  Matrices are packed lower triangles
// (element (i, j), j <= i, at i(i-1)/2 + j), slot 0 unused.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dataset/ped_class.hpp"

namespace covariances {

// Sums of squares and products of m observations into variances (the
// diagonal, divided by m - 1, or kept when m <= 1) and correlations (the
// off-diagonal elements, from the sums before the diagonal changes), in
// place.  Nothing happens for p < 1.
void covcor(std::int32_t p, std::int32_t m, std::vector<double>& a);

// A correlation as its 4-column table field: two decimals without the
// leading zero (" .53", "-.53", "1.00"); one that rounds to -1 shows as
// "-1.0", which still fits.
std::string corr_field(double r);

}  // namespace covariances

// `mea|cor` (mode 1), `cov` (mode 2) and `pca` (mode 3) over the variables
// list[1..p]: a table of the means and standard deviations with the
// correlations (modes 1, 3) or covariances (mode 2), the counts of
// variables and usable observations, and in mode 3 the variances,
// proportions and loadings of the principal components, largest first.
// p < 1: "ERROR: No active traits.".
void docov(int mode, std::int32_t p, const std::vector<std::int32_t>& list, std::int32_t nloci,
           const std::vector<std::string>& loc, const std::vector<std::int32_t>& loctyp,
           const std::vector<std::int32_t>& locpos, const ped_class::Ped_data& work);

// `pca <n>`: reads the lower triangle of a symmetric n x n matrix from unit
// (the input level the command came from), echoes it and prints its
// eigenvalues in ascending order, their proportions of the total and the
// eigenvectors (row i holds the i-th element of every eigenvector).  An
// unreadable value or the end of the input ends the command after an
// "ERROR: " line.
void doeigen(std::int32_t n, int unit);
