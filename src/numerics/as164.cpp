#include "numerics/as164.hpp"
#include "foundations/basics.hpp"
#include "foundations/timelib.hpp"

#include <cmath>

namespace as164 {

namespace {

using basics::ix;
// Position of element (i, k), i <= k.
inline std::int64_t pos(std::int64_t i, std::int64_t k) { return k * (k - 1) / 2 + i; }
inline std::int64_t need(std::int32_t np) { return static_cast<std::int64_t>(np) * (np + 1) / 2; }

// Residual degrees of freedom: nobs - (np - 1) + rows i < np with s_i <= 0.
double resdf(const std::vector<double>& cov, std::int32_t np, std::int32_t nobs) {
  double df = nobs - (np - 1);
  for (std::int32_t i = 1; i < np; ++i)
    if (cov[ix(pos(i, i))] <= 0.0) df += 1.0;
  return df;
}

}  // namespace

void inicov(std::int32_t np, std::int32_t ncov, std::vector<double>& cov) {
  if (cov.size() < ix(ncov + 1)) cov.resize(ix(ncov + 1));
  for (std::int32_t k = 1; k <= ncov; ++k) cov[ix(k)] = 0.0;
  for (std::int32_t i = 1; i <= np && pos(i, i) <= ncov; ++i) cov[ix(pos(i, i))] = -1.0;
}

void givenc(std::vector<double>& cov, std::int32_t ncov, std::int32_t np, std::vector<double>& w,
            double weight, int& ifault) {
  ifault = 0;
  if (ncov < need(np)) {
    ifault = 1;
    return;
  }
  if (weight < 0.0) {
    ifault = 2;
    return;
  }
  double delta = weight;
  // Row i's elements (i, k) walked by their places: (i, i) at i(i+1)/2,
  // (i, k + 1) k places after (i, k).  Every fit rotates each of its rows
  // in, pass after pass: no place is computed by a product.
  double* const c = cov.data();
  double* const x = w.data();
  std::size_t diag = 0;
  for (std::int32_t i = 1; i <= np; ++i) {
    diag += ix(i);
    const double wi = x[ix(i)];
    if (wi * wi <= 0.0 * std::fabs(delta)) continue;
    double& s = c[diag];
    if (s < 0.0) {
      s = delta / (wi * wi);
      for (std::size_t k = ix(i) + 1, at = diag + ix(i); k <= ix(np); at += k, ++k) c[at] = x[k] / wi;
      if (i < np) return;
      break;
    }
    if (s == 0.0) {
      for (std::size_t k = ix(i) + 1, at = diag + ix(i); k <= ix(np); at += k, ++k) x[k] -= wi * c[at];
      continue;
    }
    const double dnew = delta + wi * wi * s;
    if (i == np) {
      // The last row has no elements right of its diagonal to rotate.
      s = s * delta / dnew;
      delta = dnew;
      break;
    }
    const double cbar = delta / dnew, sbar = wi * s / dnew;
    s = s * delta / dnew;
    for (std::size_t k = ix(i) + 1, at = diag + ix(i); k <= ix(np); at += k, ++k) {
      double& r = c[at];
      const double wk = x[k];
      x[k] = wk - wi * r;
      r = cbar * r + sbar * wk;
    }
    delta = dnew;
  }
  if (std::fabs(cov[ix(pos(np, np))]) <= 0.0) ifault = 3;
  else if (delta <= 0.0) ifault = -1;
}

void alias(std::vector<double>& cov, std::int32_t ncov, std::int32_t np, double tol,
           std::vector<double>& work, int& ifault) {
  ifault = 0;
  if (ncov < need(np)) {
    ifault = 1;
    return;
  }
  if (np < 2) return;
  if (work.size() < ix(np + 1)) work.resize(ix(np + 1));
  for (std::int32_t i = 1; i < np; ++i) {
    work[ix(i)] = 0.0;
    double& s = cov[ix(pos(i, i))];
    if (tol * std::fabs(s) <= 1.0) continue;
    --ifault;
    for (std::int32_t k = i + 1; k <= np; ++k) {
      work[ix(k)] = cov[ix(pos(i, k))];
      cov[ix(pos(i, k))] = 0.0;
    }
    const double old = s;
    s = -1.0;
    int f = 0;
    givenc(cov, ncov, np, work, old, f);
  }
}

void bsub(const std::vector<double>& cov, std::int32_t ncov, std::int32_t np,
          std::vector<double>& beta, std::int32_t nbeta, int& ifault) {
  ifault = 0;
  if (nbeta < np - 1 || ncov < need(np)) {
    ifault = 1;
    return;
  }
  if (beta.size() < ix(np)) beta.resize(ix(np));
  for (std::int32_t i = 1; i < np; ++i)
    if (cov[ix(pos(i, i))] < 0.0) --ifault;
  for (std::int32_t i = np - 1; i >= 1; --i) {
    double b = cov[ix(pos(i, np))];
    for (std::int32_t k = i + 1; k <= np - 1; ++k) b -= cov[ix(pos(i, k))] * beta[ix(k)];
    beta[ix(i)] = b;
  }
}

void sscomp(const std::vector<double>& cov, std::int32_t ncov, std::int32_t np,
            std::int32_t nobs, std::int32_t k, double& ss, double& df, int& ifault) {
  ifault = 0;
  if (ncov < need(np)) ifault = 1;
  if (k < 0 || k >= np) ifault += 2;
  if (ifault != 0) return;
  if (k == 0) {
    df = resdf(cov, np, nobs);
    const double s = cov[ix(pos(np, np))];
    ss = s > 0.0 ? 1.0 / s : 0.0;
    return;
  }
  const double s = cov[ix(pos(k, k))];
  if (s > 0.0) {
    const double t = cov[ix(pos(k, np))];
    ss = t * t / s;
    df = 1.0;
  } else {
    ss = 0.0;
    df = 0.0;
  }
}

namespace {

// V = T S T': V(i, j) = sum over k >= j of T(i, k) S_k T(j, k), i <= j,
// computed row by row from the bottom so that T is read before it is
// overwritten (row i of V needs rows i.. of T only in columns >= i).
// Scratch kept between calls (the fits run once per marker), a pair for
// each thread: the scans fit their markers on several at once.
thread_local std::vector<double> sk, row;

}  // namespace

void var(const std::vector<double>& cov, std::int32_t ncov, std::vector<double>& vcov,
         std::int32_t nvcov, std::int32_t np, std::int32_t nobs, std::int32_t mode, int& ifault) {
  ifault = 0;
  const std::int32_t p = np - 1;
  if (ncov < need(np) || nvcov < static_cast<std::int64_t>(np) * (np - 1) / 2) {
    ifault = 1;
    return;
  }
  if (vcov.size() < ix(nvcov + 1)) vcov.resize(ix(nvcov + 1));
  // T = R^-1, unit upper triangular, into the off-diagonal places.  Both
  // passes take seconds for thousands of coefficients: an interrupt
  // abandons them.
  for (std::int32_t j = 1; j <= p; ++j) {
    if (interrupt::irupt != 0) {
      ifault = 4;
      return;
    }
    for (std::int32_t i = j - 1; i >= 1; --i) {
      double t = -cov[ix(pos(i, j))];
      for (std::int32_t k = i + 1; k < j; ++k) t -= cov[ix(pos(i, k))] * vcov[ix(pos(k, j))];
      vcov[ix(pos(i, j))] = t;
    }
  }
  const double df = resdf(cov, np, nobs);
  if (df <= 0.0) {
    ifault = 2;
    return;
  }
  const double snp = cov[ix(pos(np, np))];
  const double c = snp > 0.0 ? (mode == 1 ? 1.0 / (snp * df) : 1.0) : 0.0;
  sk.assign(ix(p + 1), 0.0);
  row.assign(ix(p + 1), 0.0);
  for (std::int32_t k = 1; k <= p; ++k) {
    const double s = cov[ix(pos(k, k))];
    sk[ix(k)] = s > 0.0 ? c * s : 0.0;
  }
  auto tt = [&](std::int32_t i, std::int32_t k) { return i == k ? 1.0 : vcov[ix(pos(i, k))]; };
  for (std::int32_t i = 1; i <= p; ++i) {
    if (interrupt::irupt != 0) {
      ifault = 4;
      return;
    }
    for (std::int32_t j = i; j <= p; ++j) {
      double v = 0.0;
      for (std::int32_t k = j; k <= p; ++k) v += tt(i, k) * sk[ix(k)] * tt(j, k);
      row[ix(j)] = v;
    }
    // Row i of V replaces row i of T, which later rows no longer read.
    for (std::int32_t j = i; j <= p; ++j) vcov[ix(pos(i, j))] = row[ix(j)];
  }
}

}  // namespace as164
