// Inverses of symmetric matrices held as packed lower triangles (element
// (i, j), j <= i, at i(i-1)/2 + j, 1-based): an exact inverse through an LU
// factorisation (syminv), the Moore-Penrose inverse through the singular
// value decomposition (geninv, matmpi) and a Monte Carlo estimate by Gibbs
// sampling (gibinv, oneinv).  Each returns the inverse in the same packed
// form with a natural log-determinant; the input is not changed.  The
// routines print nothing (gibinv's progress lines at plevel >= 2 aside) and
// report through their fault argument.  dochol is the `cho` calculator.
//
// Example: syminv of diag(2, 8) = {_, 2, 0, 8} gives {_, 0.5, 0, 0.125},
// logdet ln 16, ifault 0.
#pragma once
#include <cstdint>
#include <vector>

namespace inverses {

// Exact inverse.  ifault 0, or the index of the last zero pivot of the LU
// factorisation (then logdet 0 and ainv untouched), or -1 when a pending
// interrupt abandoned it (ainv untouched).  logdet is 0 when the
// determinant is negative.
void syminv(const std::vector<double>& a, std::int32_t n, std::vector<double>& ainv,
            double& logdet, int& ifault);
// Moore-Penrose inverse with the rank found (singular values above 1e-13
// times the largest absolute element); ifail from matmpi.  logdet is minus
// the sum of ln ainv(i, i) over the positive diagonal elements of the
// inverse (exact for a diagonal matrix).
void geninv(const std::vector<double>& a, std::int32_t n, std::vector<double>& ainv,
            double& logdet, std::int32_t& rank, int& ifail);
// Overwrites the m x ncol matrix x (1-based, by columns, leading dimension
// ldx) by the transpose of its Moore-Penrose inverse.  v is ncol x ncol
// (leading dimension ldv); s and e hold ncol values, work m.  krank 0 on
// entry: the rank is found and returned; positive: used as given.  ifail 1
// ldx < m or ldv < ncol, 2 m < ncol, 4 krank < 0 (all three with x
// untouched), 3 the decomposition failed.
void matmpi(std::vector<double>& x, std::vector<double>& work, std::vector<double>& s,
            std::vector<double>& e, std::vector<double>& v, std::int32_t m, std::int32_t ncol,
            std::int32_t ldx, std::int32_t ldv, std::int32_t& krank, int& ifail);
// Monte Carlo estimate of the inverse: two chains of oneinv sweeps burn in
// until their states are nearly orthogonal (at most gibinv_burnin_limit
// sweeps), then 10 nits sweeps of one chain average x x'.  nits <= 0 does
// no sampling sweep and leaves ainv 0.  A pending interrupt ends either
// loop.  logdet is minus the sum of ln ainv(i, i) over the positive
// diagonal elements.  plevel >= 2 prints "Burnin <s>" and "It <i>" lines
// on the screen.
inline constexpr std::int32_t gibinv_burnin_limit = 1000;
void gibinv(const std::vector<double>& a, std::int32_t n, std::vector<double>& ainv,
            double& logdet, std::int32_t nits, std::int32_t plevel);
// One Gibbs sweep of x(1..n) from the normal distribution with mean 0 and
// precision matrix a.
void oneinv(std::int32_t n, const std::vector<double>& a, std::vector<double>& x);

}  // namespace inverses

// The `cho` calculator: asks for the n(n+1)/2 values of a symmetric matrix
// (lower triangle by rows), reads them in free format from the input unit,
// echoes them, prints the Cholesky factor and its fault and rank
// deficiency.  An order outside 1 to 1000, or values that cannot be read,
// give an "ERROR: " line and nothing more.
void dochol(std::int32_t n, int unit);
