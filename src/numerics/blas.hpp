// The reference BLAS level-1 routines that the linear-algebra kernels use,
// always with unit increments: each vector argument points at its first
// element, and the next n - 1 elements follow it in memory (a column of a
// matrix stored by columns, or a stretch of a vector).  None allocates or
// prints.
#pragma once
#include <cstdint>

namespace blas {

// Position (1 to n) of the first element of largest absolute value; 0 for
// n < 1.
std::int32_t idamax(std::int32_t n, const double* x);
// x = a x.
void dscal(std::int32_t n, double a, double* x);
// y = a x + y.
void daxpy(std::int32_t n, double a, const double* x, double* y);
// Exchanges x and y.
void dswap(std::int32_t n, double* x, double* y);
// x'y.
double ddot(std::int32_t n, const double* x, const double* y);
// Euclidean length of x, scaled so that it neither overflows nor underflows.
double dnrm2(std::int32_t n, const double* x);
// The plane rotation (x, y) = (c x + s y, c y - s x).
void drot(std::int32_t n, double* x, double* y, double c, double s);
// Constructs the Givens rotation that zeroes b: on return a holds r, b the
// reconstruction value z, c and s the rotation.
void drotg(double& a, double& b, double& c, double& s);

}  // namespace blas
