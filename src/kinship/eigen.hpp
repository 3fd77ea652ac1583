// Eigenvalues and eigenvectors of a symmetric matrix held as a packed lower
// triangle (element (i, j), j <= i, at i(i-1)/2 + j, 1-based).
#pragma once
#include <cstdint>
#include <vector>

namespace eigen {

// On return a(1..n) holds the eigenvalues in ascending order (the rest of a
// is left as it was); when matz is not 0, z (n x n, 1-based, by columns)
// holds the unit eigenvectors as columns in the same order.  A failure of
// the eigen routine to converge is not reported: status::ok.  An interrupt
// (polled once per row and eigenvalue) stops it: status::interrupted, and
// a and z hold nothing of use.
// Example: a = {_, 1, 0.5, 1} gives a(1..2) = 0.5, 1.5 and the columns
// (1, -1)/sqrt 2 and (1, 1)/sqrt 2 (up to sign).
[[nodiscard]] int eigen(std::int32_t matz, std::int32_t n, std::vector<double>& a, std::vector<double>& z);

}  // namespace eigen
