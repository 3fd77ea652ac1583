/*
 * Inverts symmetric matrices by two decompositions and by sampling. syminv and geninv expand the
 * packed triangle into a full working copy, because the linpack routines overwrite their input,
 * and pack the result only after success, so a failure leaves ainv as it was. gibinv stays on the
 * packed form and calls oneinv repeatedly, averaging products of the states it draws. dochol
 * stands apart: it reads a triangle, factorises it and prints.
 */
#include "numerics/inverses.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/rngs.hpp"
#include "foundations/timelib.hpp"
#include "foundations/units.hpp"
#include "numerics/linpack.hpp"
#include "numerics/symmetric_matrix.hpp"

using basics::ix;
using symmetric_matrix::pos;

namespace inverses {

namespace {

// The full n x n matrix (1-based, by columns) of a packed triangle.
std::vector<double> expand(const std::vector<double>& a, std::int32_t n) {
  const std::int64_t nn = n;
  std::vector<double> full(ix(nn * nn + 1), 0.0);
  for (std::int64_t i = 1; i <= nn; ++i) {
    for (std::int64_t j = 1; j <= i; ++j) {
      const double v = a[ix(pos(i, j))];
      full[ix(i + (j - 1) * nn)] = v;
      full[ix(j + (i - 1) * nn)] = v;
    }
  }
  return full;
}

void pack(const std::vector<double>& full, std::int32_t n, std::vector<double>& ainv) {
  const std::int64_t nn = n;
  if (static_cast<std::int64_t>(ainv.size()) < pos(nn, nn) + 1) ainv.resize(ix(pos(nn, nn) + 1), 0.0);
  for (std::int64_t i = 1; i <= nn; ++i)
    for (std::int64_t j = 1; j <= i; ++j) ainv[ix(pos(i, j))] = full[ix(i + (j - 1) * nn)];
}

// Minus the sum of the logarithms of the positive diagonal elements.
double diagonal_logdet(const std::vector<double>& ainv, std::int32_t n) {
  double s = 0.0;
  for (std::int32_t i = 1; i <= n; ++i) {
    const double d = ainv[ix(pos(i, i))];
    // Zeros, which a rank-deficient inverse can have on its diagonal, are skipped because their
    // logarithm is not finite: (0.5, 0) gives -ln 0.5 = ln 2.
    if (d > 0.0) s -= std::log(d);
  }
  return s;
}

}  // namespace

void syminv(const std::vector<double>& a, std::int32_t n, std::vector<double>& ainv,
            double& logdet, int& ifault) {
  ifault = 0;
  logdet = 0.0;
  if (n < 1) return;
  std::vector<double> full = expand(a, n);
  std::vector<std::int32_t> ipvt;
  std::int32_t info = 0;
  linpack::dgefa(full, n, n, ipvt, info);
  // info is -1 after an interrupt, otherwise the index of a zero pivot. dgedi divides by the
  // pivots, so it must not run on such factors.
  if (info != 0) {
    ifault = info;
    return;
  }
  std::array<double, 3> det{};
  std::vector<double> work;
  linpack::dgedi(full, n, n, ipvt, det, work, 11);
  // dgedi's status is not used here: the global flag tells that full may hold a half-built
  // inverse, which must not reach ainv.
  if (interrupt::irupt != 0) {
    ifault = -1;
    return;
  }
  pack(full, n, ainv);
  if (det[1] > 0.0) logdet = std::log(det[1]) + det[2] * std::log(10.0);
}

void matmpi(std::vector<double>& x, std::vector<double>& work, std::vector<double>& s,
            std::vector<double>& e, std::vector<double>& v, std::int32_t m, std::int32_t ncol,
            std::int32_t ldx, std::int32_t ldv, std::int32_t& krank, int& ifail) {
  ifail = 0;
  if (ldx < m || ldv < ncol) {
    ifail = 1;
    return;
  }
  if (m < ncol) {
    ifail = 2;
    return;
  }
  if (krank < 0) {
    ifail = 4;
    return;
  }
  const std::int64_t lx = ldx, lv = ldv;
  auto X = [&](std::int64_t i, std::int64_t j) -> double& { return x[ix(i + (j - 1) * lx)]; };
  auto V = [&](std::int64_t i, std::int64_t j) -> double& { return v[ix(i + (j - 1) * lv)]; };
  const bool find_rank = krank == 0;
  double tol = 0.0;
  // The tolerance has to be taken before dsvdc overwrites x. An all-zero matrix gives tol 0 and,
  // the comparison below being strict, rank 0 and an inverse of zeros.
  if (find_rank) {
    double big = 0.0;
    for (std::int32_t j = 1; j <= ncol; ++j)
      for (std::int32_t i = 1; i <= m; ++i) big = std::max(big, std::fabs(X(i, j)));
    tol = 1e-13 * big;
  }
  if (static_cast<std::int64_t>(v.size()) < lv * ncol + 1) v.resize(ix(lv * ncol + 1), 0.0);
  std::int32_t info = 0;
  // x is passed as u too, so the left singular vectors replace the matrix. An interrupt, like a
  // failure to converge, ends in ifail 3, and x may by then be partly overwritten.
  linpack::dsvdc(x, ldx, m, ncol, s, e, x, ldx, v, ldv, work, 21, info);
  if (info != 0) {
    ifail = 3;
    return;
  }
  // The values descend, so counting can stop at the first one not above tol: (2, 0) with tol 2e-13
  // gives rank 1.
  if (find_rank) {
    while (krank < ncol && s[ix(krank + 1)] > tol) ++krank;
  }
  krank = std::min(krank, ncol);
  for (std::int32_t l = 1; l <= krank; ++l)
    for (std::int32_t k = 1; k <= ncol; ++k) V(k, l) /= s[ix(l)];
  if (static_cast<std::int32_t>(e.size()) < ncol + 1) e.resize(ix(ncol + 1), 0.0);
  for (std::int32_t r = 1; r <= m; ++r) {
    // e(k) = sum over l of v(k, l) x(r, l), column by column of v.
    for (std::int32_t k = 1; k <= ncol; ++k) e[ix(k)] = 0.0;
    for (std::int32_t l = 1; l <= krank; ++l) {
      const double xrl = X(r, l);
      const double* vl = &V(1, l);
      for (std::int32_t k = 1; k <= ncol; ++k) e[ix(k)] += vl[k - 1] * xrl;
    }
    // Copied back only now, because the sums above read the old x(r, 1..krank).
    for (std::int32_t k = 1; k <= ncol; ++k) X(r, k) = e[ix(k)];
  }
}

void geninv(const std::vector<double>& a, std::int32_t n, std::vector<double>& ainv,
            double& logdet, std::int32_t& rank, int& ifail) {
  ifail = 0;
  rank = 0;
  logdet = 0.0;
  if (n < 1) return;
  std::vector<double> full = expand(a, n);
  std::vector<double> work, s, e, v;
  std::int32_t krank = 0;
  // matmpi leaves the transpose of the inverse, which for a symmetric matrix is the inverse
  // itself. krank 0 asks it to find the rank.
  matmpi(full, work, s, e, v, n, n, n, n, krank, ifail);
  rank = krank;
  if (ifail != 0) return;
  pack(full, n, ainv);
  logdet = diagonal_logdet(ainv, n);
}

// Redraws x in place: x(i) comes from its normal distribution given the other elements, with mean
// -t / a(i, i) and variance 1 / a(i, i). Element i sees the new values before it and the old ones
// after it. The diagonal of a must be positive.
void oneinv(std::int32_t n, const std::vector<double>& a, std::vector<double>& x) {
  for (std::int64_t i = 1; i <= n; ++i) {
    double t = 0.0;
    for (std::int64_t j = 1; j < i; ++j) t += a[ix(pos(i, j))] * x[ix(j)];
    for (std::int64_t j = i + 1; j <= n; ++j) t += a[ix(pos(j, i))] * x[ix(j)];
    const double aii = a[ix(pos(i, i))];
    x[ix(i)] = rngs::randn() / std::sqrt(aii) - t / aii;
  }
}

void gibinv(const std::vector<double>& a, std::int32_t n, std::vector<double>& ainv,
            double& logdet, std::int32_t nits, std::int32_t plevel) {
  logdet = 0.0;
  if (n < 1) return;
  const std::int64_t nn = pos(n, n);
  if (static_cast<std::int64_t>(ainv.size()) < nn + 1) ainv.resize(ix(nn + 1), 0.0);
  for (std::int64_t k = 1; k <= nn; ++k) ainv[ix(k)] = 0.0;
  std::vector<double> x1(ix(n + 1), 0.0), x2(ix(n + 1), 0.0);
  for (std::int32_t i = 1; i <= n; ++i) x2[ix(i)] = i;
  // The two chains have forgotten their starts once their states are nearly
  // orthogonal; for a large matrix that may never be seen, so the burn-in
  // also ends after a fixed number of sweeps.
  for (std::int32_t s = 1; s <= gibinv_burnin_limit && interrupt::irupt == 0; ++s) {
    if (plevel >= 2) outstream::screen_line("Burnin " + formatter::iw(s, 0));
    oneinv(n, a, x1);
    oneinv(n, a, x2);
    double dot = 0.0;
    for (std::int32_t i = 1; i <= n; ++i) dot += x1[ix(i)] * x2[ix(i)];
    if (std::fabs(dot) <= 0.0001) break;
  }
  const std::int64_t rounds = 10LL * std::max(nits, 0);
  for (std::int64_t it = 1; it <= rounds && interrupt::irupt == 0; ++it) {
    oneinv(n, a, x1);
    std::int64_t k = 0;
    for (std::int32_t j = 1; j <= n; ++j)
      for (std::int32_t l = 1; l <= j; ++l) {
        double& c = ainv[ix(++k)];
        // A running mean needs no separate sum: products 4 then 2 give 4, then 4 + (2 - 4) / 2 =
        // 3. k follows the packed order by rows.
        c += (x1[ix(j)] * x1[ix(l)] - c) / static_cast<double>(it);
      }
    if (plevel >= 2) outstream::screen_line("It " + formatter::iw(it, 0));
  }
  logdet = diagonal_logdet(ainv, n);
}

}  // namespace inverses

void dochol(std::int32_t n, int unit) {
  std::vector<double> a, u;
  if (!symmetric_matrix::read_triangle(n, unit, a)) return;
  // Computed after read_triangle has accepted the order: the largest, 1000, gives 500500, well
  // inside 32 bits.
  const std::int32_t nn = n * (n + 1) / 2;
  const symmetric_matrix::Row_format layout{0, 10, 6, 3};
  symmetric_matrix::printmat(n, a, layout);
  std::int32_t nullty = 0;
  int ifault = 0;
  symmetric_matrix::chol(a, n, nn, u, nullty, ifault);
  if (ifault != 0) outstream::line("ifault = " + formatter::iw(ifault, 0));
  outstream::line();
  symmetric_matrix::printmat(n, u, layout);
  if ((ifault == 0 || ifault == 2) && nullty > 0) {
    outstream::line();
    outstream::line("nullty = " + formatter::iw(nullty, 0));
  }
}

