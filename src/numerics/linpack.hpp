// LINPACK routines (Dongarra, Bunch, Moler and Stewart, 1979) in their
// double-precision forms, under their published names and argument lists.
// Matrices are 1-based arrays stored by columns with a leading dimension:
// element (i, j) of a at i + (j - 1) lda.  Vectors are 1-based.  The BLAS
// level-1 routines are called with unit increments.  Nothing prints; faults
// come back through info.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace linpack {

// LU factorisation of the n x n matrix a with partial pivoting; ipvt(1..n)
// the pivot rows.  info 0, or the last k whose pivot U(k, k) is exactly 0,
// or -1 when a pending interrupt (interrupt::irupt) abandoned it.
void dgefa(std::vector<double>& a, std::int32_t lda, std::int32_t n,
           std::vector<std::int32_t>& ipvt, std::int32_t& info);
// From the factors of dgefa: job 11 (the only job used) gives the
// determinant det(1) x 10^det(2), 1 <= |det(1)| < 10 or det(1) = 0, and the
// inverse in a; work holds n reals.  job 10 determinant only, 01 inverse
// only.  det is 1-based (det[1], det[2]); a pivot that is infinite or no
// number ends the scaling of det.  A pending interrupt abandons the
// inverse unfinished (the caller sees interrupt::irupt).
void dgedi(std::vector<double>& a, std::int32_t lda, std::int32_t n,
           const std::vector<std::int32_t>& ipvt, std::array<double, 3>& det,
           std::vector<double>& work, std::int32_t job);
// Singular value decomposition of the n x p matrix x.  job 21 (the one
// used): the singular values in s in descending order, the first min(n, p)
// left singular vectors in u, the right singular vectors in v.  u may be
// the same array as x (its columns are then written over x).  s holds
// min(n + 1, p) reals, e p reals, work n reals.  At most 30 iterations per
// singular value; info 0, or the index beyond which the values are correct,
// or -1 when a pending interrupt abandoned it.
void dsvdc(std::vector<double>& x, std::int32_t ldx, std::int32_t n, std::int32_t p,
           std::vector<double>& s, std::vector<double>& e, std::vector<double>& u,
           std::int32_t ldu, std::vector<double>& v, std::int32_t ldv, std::vector<double>& work,
           std::int32_t job, std::int32_t& info);

}  // namespace linpack
