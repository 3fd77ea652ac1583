// EISPACK routines for the real symmetric eigenproblem (Smith et al. 1976,
// Garbow et al. 1977) in the double-precision forms of the 1983 revision
// that uses pythag and epslon, under their published names and argument
// lists.  Matrices are 1-based arrays stored by columns with leading
// dimension nm: element (i, j) at i + (j - 1) nm.  Vectors are 1-based.
// Nothing prints; faults come back through ierr.
#pragma once
#include <cstdint>
#include <vector>

namespace eispack {

// Eigenvalues of the real symmetric n x n matrix a (lower triangle used)
// in ascending order in w; when matz is not 0 also the orthonormal
// eigenvectors in the columns of z (tred2 + tql2), otherwise values only
// (tred1 + tqlrat).  fv1, fv2 are work vectors of n.  ierr 10 n when
// n > nm (nothing computed), -1 when an interrupt stopped it (the routines
// poll interrupt::irupt once per row or eigenvalue; the results are then
// incomplete), else 0 or the index of the eigenvalue that did not converge
// within 30 iterations.
void rs(std::int32_t nm, std::int32_t n, std::vector<double>& a, std::vector<double>& w,
        std::int32_t matz, std::vector<double>& z, std::vector<double>& fv1,
        std::vector<double>& fv2, std::int32_t& ierr);
// Householder reduction to tridiagonal form without vectors: diagonal d,
// subdiagonal e (e(1) = 0), its squares e2.  Each reduction below returns
// part-way at a pending interrupt.
void tred1(std::int32_t nm, std::int32_t n, std::vector<double>& a, std::vector<double>& d,
           std::vector<double>& e, std::vector<double>& e2);
// Eigenvalues of the tridiagonal matrix (d, e2) by the rational QL method,
// ascending in d; e2 is destroyed.  ierr as rs.
void tqlrat(std::int32_t n, std::vector<double>& d, std::vector<double>& e2, std::int32_t& ierr);
// Householder reduction keeping the orthogonal transformation in z.
void tred2(std::int32_t nm, std::int32_t n, const std::vector<double>& a, std::vector<double>& d,
           std::vector<double>& e, std::vector<double>& z);
// Eigenvalues and eigenvectors of the tridiagonal matrix by the QL method;
// z enters holding the transformation of tred2.
void tql2(std::int32_t nm, std::int32_t n, std::vector<double>& d, std::vector<double>& e,
          std::vector<double>& z, std::int32_t& ierr);
// sqrt(a^2 + b^2) without overflow or destructive underflow.
double pythag(double a, double b);
// The spacing of real64 numbers at x: |x| 2^-52.
double epslon(double x);

}  // namespace eispack
