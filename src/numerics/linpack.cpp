/*
 * Factorises dense matrices in place. dgefa leaves L, U and the pivot rows in the form dgedi
 * expects, and dgedi turns them into a determinant and an inverse, so the two must run in that
 * order on the same array. dsvdc works alone in three stages: it reduces x to bidiagonal form,
 * builds u and v from the stored reflections, then iterates until the superdiagonal vanishes. The
 * long loops poll interrupt::irupt and return early, leaving the arrays half transformed.
 */
#include "numerics/linpack.hpp"

#include <algorithm>
#include <cmath>

#include "foundations/basics.hpp"
#include "foundations/status.hpp"
#include "foundations/timelib.hpp"
#include "numerics/blas.hpp"

using blas::daxpy;
using blas::ddot;
using blas::dnrm2;
using blas::drot;
using blas::drotg;
using blas::dscal;
using blas::dswap;

namespace linpack {

namespace {

// Element (i, j) of a column-major 1-based matrix with leading dimension ld.
struct Cols {
  // A reference, so two views of one vector see each other's writes; dsvdc relies on this when u
  // is the same array as x.
  std::vector<double>& a;
  std::int64_t ld;
  double& operator()(std::int64_t i, std::int64_t j) const {
    return a[static_cast<std::size_t>(i + (j - 1) * ld)];
  }
  double* at(std::int64_t i, std::int64_t j) const { return &(*this)(i, j); }
};

using basics::ix;

}  // namespace

// Gaussian elimination by columns. U ends on and above the diagonal, and below it lie the
// multipliers with their sign reversed, so that updates here and in dgedi are additions. Row swaps
// are applied to the columns still to be reduced, not to earlier multipliers; dgedi allows for
// that through ipvt.
void dgefa(std::vector<double>& a, std::int32_t lda, std::int32_t n,
           std::vector<std::int32_t>& ipvt, std::int32_t& info) {
  const Cols A{a, lda};
  if (static_cast<std::int32_t>(ipvt.size()) < n + 1) ipvt.resize(ix(n + 1), 0);
  info = 0;
  for (std::int32_t k = 1; k <= n - 1; ++k) {
    // A step costs (n - k)^2: on a large matrix the whole takes seconds.
    if (interrupt::irupt > 0) {
      info = -1;
      return;
    }
    // idamax counts from 1 within the subcolumn that starts at row k, so k - 1 makes it a row of
    // the matrix.
    const std::int32_t l = blas::idamax(n - k + 1, A.at(k, k)) + k - 1;
    ipvt[ix(k)] = l;
    // The largest element is 0, so there is nothing to eliminate and no pivot to divide by. The
    // loop goes on, and a later zero pivot overwrites info.
    if (A(l, k) == 0.0) {
      info = k;
      continue;
    }
    if (l != k) std::swap(A(l, k), A(k, k));
    dscal(n - k, -1.0 / A(k, k), A.at(k + 1, k));
    for (std::int32_t j = k + 1; j <= n; ++j) {
      const double t = A(l, j);
      if (l != k) {
        A(l, j) = A(k, j);
        A(k, j) = t;
      }
      daxpy(n - k, t, A.at(k + 1, k), A.at(k + 1, j));
    }
  }
  if (n >= 1) {
    ipvt[ix(n)] = n;
    if (A(n, n) == 0.0) info = n;
  }
}

int dgedi(std::vector<double>& a, std::int32_t lda, std::int32_t n,
          const std::vector<std::int32_t>& ipvt, std::array<double, 3>& det,
          std::vector<double>& work, std::int32_t job) {
  const Cols A{a, lda};
  if (job / 10 != 0) {
    constexpr double ten = 10.0;
    det[1] = 1.0;
    det[2] = 0.0;
    for (std::int32_t i = 1; i <= n; ++i) {
      // A recorded swap of two different rows reverses the sign of the determinant.
      if (ipvt[ix(i)] != i) det[1] = -det[1];
      // A factor near the largest number would overflow the product
      // (below 10 so far): its power of ten goes to the exponent first.
      double f = A(i, i);
      if (std::fabs(f) >= 1e300 && std::isfinite(f)) {
        f *= 1e-300;
        det[2] += 300.0;
      }
      det[1] *= f;
      // Zero, or a factor that is no finite number (the scaling below
      // would never end on an infinity).
      if (det[1] == 0.0 || !std::isfinite(det[1])) break;
      while (std::fabs(det[1]) < 1.0) {
        det[1] *= ten;
        det[2] -= 1.0;
      }
      // Rescaling after each factor keeps the product in range: pivots 2 and 8 give 2, then 16,
      // stored as 1.6 with exponent 1.
      while (std::fabs(det[1]) >= ten) {
        det[1] /= ten;
        det[2] += 1.0;
      }
    }
  }
  if (job % 10 == 0) return status::ok;
  if (static_cast<std::int32_t>(work.size()) < n + 1) work.resize(ix(n + 1), 0.0);
  // inverse(U); an interrupt leaves the inverse unfinished (the caller
  // tells by interrupt::irupt).
  for (std::int32_t k = 1; k <= n; ++k) {
    if (interrupt::irupt > 0) return status::interrupted;
    // Inverts U column by column in its own storage, so the pivots must not be 0. For rows (2, 4)
    // and (0, 8): a(1, 1) becomes 0.5 and a(1, 2) becomes 4 x 0.5 = 2; then a(2, 2) becomes 0.125
    // and a(1, 2) becomes -0.125 x 2 = -0.25.
    A(k, k) = 1.0 / A(k, k);
    dscal(k - 1, -A(k, k), A.at(1, k));
    for (std::int32_t j = k + 1; j <= n; ++j) {
      const double t = A(k, j);
      A(k, j) = 0.0;
      daxpy(k, t, A.at(1, k), A.at(1, j));
    }
  }
  // inverse(U) * inverse(L)
  for (std::int32_t kb = 1; kb <= n - 1; ++kb) {
    if (interrupt::irupt > 0) return status::interrupted;
    const std::int32_t k = n - kb;
    for (std::int32_t i = k + 1; i <= n; ++i) {
      // The multipliers move to work because their places now receive elements of the inverse, and
      // must start from 0 for the additions below.
      work[ix(i)] = A(i, k);
      A(i, k) = 0.0;
    }
    for (std::int32_t j = k + 1; j <= n; ++j) daxpy(n, work[ix(j)], A.at(1, j), A.at(1, k));
    const std::int32_t l = ipvt[ix(k)];
    // Row interchanges of the matrix become column interchanges of its inverse, undone here from
    // the last to the first.
    if (l != k) dswap(n, A.at(1, k), A.at(1, l));
  }
  return status::ok;
}

void dsvdc(std::vector<double>& x, std::int32_t ldx, std::int32_t n, std::int32_t p,
           std::vector<double>& s, std::vector<double>& e, std::vector<double>& u,
           std::int32_t ldu, std::vector<double>& v, std::int32_t ldv, std::vector<double>& work,
           std::int32_t job, std::int32_t& info) {
  constexpr std::int32_t maxit = 30;
  const Cols X{x, ldx}, U{u, ldu}, V{v, ldv};
  auto sz = [](std::vector<double>& w, std::int64_t k) {
    if (static_cast<std::int64_t>(w.size()) < k + 1) w.resize(ix(k + 1), 0.0);
  };
  sz(s, std::max(std::min(n + 1, p), 1));
  sz(e, std::max(p, 1));
  sz(work, std::max(n, 1));

  // The tens digit of job selects u and the units digit v; job 21 asks for min(n, p) columns of u
  // and for v.
  const std::int32_t jobu = (job % 100) / 10;
  const std::int32_t ncu = jobu > 1 ? std::min(n, p) : n;
  const bool wantu = jobu != 0;
  const bool wantv = job % 10 != 0;
  info = 0;

  // Householder reduction to bidiagonal form.
  const std::int32_t nct = std::min(n - 1, p);
  const std::int32_t nrt = std::max(0, std::min(p - 2, n));
  const std::int32_t lu = std::max(nct, nrt);
  for (std::int32_t l = 1; l <= lu; ++l) {
    if (interrupt::irupt > 0) {
      info = -1;
      return;
    }
    const std::int32_t lp1 = l + 1;
    if (l <= nct) {
      s[ix(l)] = dnrm2(n - l + 1, X.at(l, l));
      // Builds a reflection that clears the column below the diagonal. Giving the norm the sign of
      // x(l, l) makes the 1 + x(l, l) below a sum without cancellation. Column (3, 4) has norm 5,
      // is stored as (1.6, 0.8), and leaves the diagonal value -5.
      if (s[ix(l)] != 0.0) {
        if (X(l, l) != 0.0) s[ix(l)] = std::copysign(std::fabs(s[ix(l)]), X(l, l));
        dscal(n - l + 1, 1.0 / s[ix(l)], X.at(l, l));
        X(l, l) = 1.0 + X(l, l);
      }
      s[ix(l)] = -s[ix(l)];
    }
    for (std::int32_t j = lp1; j <= p; ++j) {
      if (l <= nct && s[ix(l)] != 0.0) {
        const double t = -ddot(n - l + 1, X.at(l, l), X.at(l, j)) / X(l, l);
        daxpy(n - l + 1, t, X.at(l, l), X.at(l, j));
      }
      // Row l is gathered in e, where the row reflection is built next.
      e[ix(j)] = X(l, j);
    }
    if (wantu && l <= nct) {
      for (std::int32_t i = l; i <= n; ++i) U(i, l) = X(i, l);
    }
    if (l <= nrt) {
      e[ix(l)] = dnrm2(p - l, &e[ix(lp1)]);
      if (e[ix(l)] != 0.0) {
        if (e[ix(lp1)] != 0.0) e[ix(l)] = std::copysign(std::fabs(e[ix(l)]), e[ix(lp1)]);
        dscal(p - l, 1.0 / e[ix(l)], &e[ix(lp1)]);
        e[ix(lp1)] = 1.0 + e[ix(lp1)];
      }
      e[ix(l)] = -e[ix(l)];
      if (lp1 <= n && e[ix(l)] != 0.0) {
        for (std::int32_t i = lp1; i <= n; ++i) work[ix(i)] = 0.0;
        for (std::int32_t j = lp1; j <= p; ++j) daxpy(n - l, e[ix(j)], X.at(lp1, j), &work[ix(lp1)]);
        for (std::int32_t j = lp1; j <= p; ++j)
          daxpy(n - l, -e[ix(j)] / e[ix(lp1)], &work[ix(lp1)], X.at(lp1, j));
      }
      if (wantv) {
        for (std::int32_t i = lp1; i <= p; ++i) V(i, l) = e[ix(i)];
      }
    }
  }

  // The final bidiagonal matrix of order m.
  std::int32_t m = std::min(p, n + 1);
  const std::int32_t nctp1 = nct + 1, nrtp1 = nrt + 1;
  // These reads of x must come before u is generated: when u is x, the columns from nctp1 on are
  // cleared there.
  if (nct < p) s[ix(nctp1)] = X(nctp1, nctp1);
  if (n < m) s[ix(m)] = 0.0;
  if (nrtp1 < m) e[ix(nrtp1)] = X(nrtp1, m);
  e[ix(m)] = 0.0;

  if (wantu) {
    for (std::int32_t j = nctp1; j <= ncu; ++j) {
      for (std::int32_t i = 1; i <= n; ++i) U(i, j) = 0.0;
      U(j, j) = 1.0;
    }
    for (std::int32_t ll = 1; ll <= nct; ++ll) {
      // Going backwards, column l still holds its reflection when it is applied to the columns
      // after it, and only then becomes a column of u.
      const std::int32_t l = nct - ll + 1;
      if (s[ix(l)] != 0.0) {
        for (std::int32_t j = l + 1; j <= ncu; ++j) {
          const double t = -ddot(n - l + 1, U.at(l, l), U.at(l, j)) / U(l, l);
          daxpy(n - l + 1, t, U.at(l, l), U.at(l, j));
        }
        dscal(n - l + 1, -1.0, U.at(l, l));
        U(l, l) = 1.0 + U(l, l);
        for (std::int32_t i = 1; i <= l - 1; ++i) U(i, l) = 0.0;
      } else {
        for (std::int32_t i = 1; i <= n; ++i) U(i, l) = 0.0;
        U(l, l) = 1.0;
      }
    }
  }
  if (wantv) {
    for (std::int32_t ll = 1; ll <= p; ++ll) {
      const std::int32_t l = p - ll + 1;
      const std::int32_t lp1 = l + 1;
      if (l <= nrt && e[ix(l)] != 0.0) {
        for (std::int32_t j = lp1; j <= p; ++j) {
          const double t = -ddot(p - l, V.at(lp1, l), V.at(lp1, j)) / V(lp1, l);
          daxpy(p - l, t, V.at(lp1, l), V.at(lp1, j));
        }
      }
      for (std::int32_t i = 1; i <= p; ++i) V(i, l) = 0.0;
      V(l, l) = 1.0;
    }
  }

  // Main iteration: the singular values one by one from the bottom.
  const std::int32_t mm = m;
  std::int32_t iter = 0;
  while (m > 0) {
    if (iter >= maxit) {
      info = m;
      return;
    }
    if (interrupt::irupt > 0) {
      info = -1;
      return;
    }
    // kase 1: s(m) and e(l-1) negligible, l < m; 2: s(l) negligible, l < m;
    // 3: e(l-1) negligible, l < m, s(l..m) not (a QR step); 4: e(m-1)
    // negligible (convergence).
    std::int32_t l = 0;
    for (std::int32_t ll = 1; ll <= m; ++ll) {
      l = m - ll;
      if (l == 0) break;
      const double test = std::fabs(s[ix(l)]) + std::fabs(s[ix(l + 1)]);
      const double ztest = test + std::fabs(e[ix(l)]);
      // Negligible means that adding e(l) does not change the sum in double precision, as with 1 +
      // 1e-17 = 1.
      if (ztest == test) {
        e[ix(l)] = 0.0;
        break;
      }
    }
    int kase = 0;
    if (l == m - 1) {
      kase = 4;
    } else {
      std::int32_t ls = l;
      for (std::int32_t lls = l + 1; lls <= m + 1; ++lls) {
        ls = m - lls + l + 1;
        if (ls == l) break;
        double test = 0.0;
        if (ls != m) test += std::fabs(e[ix(ls)]);
        if (ls != l + 1) test += std::fabs(e[ix(ls - 1)]);
        const double ztest = test + std::fabs(s[ix(ls)]);
        if (ztest == test) {
          s[ix(ls)] = 0.0;
          break;
        }
      }
      if (ls == l) {
        kase = 3;
      } else if (ls == m) {
        kase = 1;
      } else {
        kase = 2;
        l = ls;
      }
    }
    // l now points to the first row of the block to work on, or to m itself on convergence.
    ++l;
    double cs = 0.0, sn = 0.0;
    switch (kase) {
      case 1: {
        const std::int32_t mm1 = m - 1;
        // With s(m) zero, e(m-1) is rotated upwards out of the matrix, touching only columns of v;
        // the next pass then finds m converged.
        double f = e[ix(m - 1)];
        e[ix(m - 1)] = 0.0;
        for (std::int32_t kk = l; kk <= mm1; ++kk) {
          const std::int32_t k = mm1 - kk + l;
          double t1 = s[ix(k)];
          drotg(t1, f, cs, sn);
          s[ix(k)] = t1;
          if (k != l) {
            f = -sn * e[ix(k - 1)];
            e[ix(k - 1)] = cs * e[ix(k - 1)];
          }
          if (wantv) drot(p, V.at(1, k), V.at(1, m), cs, sn);
        }
        break;
      }
      case 2: {
        // Here s(l-1) is zero, and e(l-1) is rotated along its row until it vanishes, which splits
        // the matrix at l.
        double f = e[ix(l - 1)];
        e[ix(l - 1)] = 0.0;
        for (std::int32_t k = l; k <= m; ++k) {
          double t1 = s[ix(k)];
          drotg(t1, f, cs, sn);
          s[ix(k)] = t1;
          f = -sn * e[ix(k)];
          e[ix(k)] = cs * e[ix(k)];
          if (wantu) drot(n, U.at(1, k), U.at(1, l - 1), cs, sn);
        }
        break;
      }
      case 3: {
        // Dividing by the largest element involved keeps the squares and products below from
        // overflowing.
        const double scale =
            std::max({std::fabs(s[ix(m)]), std::fabs(s[ix(m - 1)]), std::fabs(e[ix(m - 1)]),
                      std::fabs(s[ix(l)]), std::fabs(e[ix(l)])});
        const double sm = s[ix(m)] / scale, smm1 = s[ix(m - 1)] / scale;
        const double emm1 = e[ix(m - 1)] / scale, sl = s[ix(l)] / scale, el = e[ix(l)] / scale;
        const double b = ((smm1 + sm) * (smm1 - sm) + emm1 * emm1) / 2.0;
        const double c = (sm * emm1) * (sm * emm1);
        double shift = 0.0;
        // Finds how far the eigenvalue nearest sm^2 of the trailing 2 x 2 block lies below it. The
        // root takes the sign of b so that b + shift cannot cancel, and the test avoids 0 / 0.
        // With smm1 = 1, sm = emm1 = 0.5: b = 0.5, c = 0.0625, shift about 0.059.
        if (b != 0.0 || c != 0.0) {
          shift = std::sqrt(b * b + c);
          if (b < 0.0) shift = -shift;
          shift = c / (b + shift);
        }
        double f = (sl + sm) * (sl - sm) + shift;
        double g = sl * el;
        // Each turn makes two rotations: the first, on columns of v, puts an unwanted element g
        // below the diagonal, and the second, on columns of u, moves it to the right of the
        // superdiagonal. At k = m - 1 it disappears, since e(m) is 0.
        for (std::int32_t k = l; k <= m - 1; ++k) {
          drotg(f, g, cs, sn);
          if (k != l) e[ix(k - 1)] = f;
          f = cs * s[ix(k)] + sn * e[ix(k)];
          e[ix(k)] = cs * e[ix(k)] - sn * s[ix(k)];
          g = sn * s[ix(k + 1)];
          s[ix(k + 1)] = cs * s[ix(k + 1)];
          if (wantv) drot(p, V.at(1, k), V.at(1, k + 1), cs, sn);
          drotg(f, g, cs, sn);
          s[ix(k)] = f;
          f = cs * e[ix(k)] + sn * s[ix(k + 1)];
          s[ix(k + 1)] = -sn * e[ix(k)] + cs * s[ix(k + 1)];
          g = sn * e[ix(k + 1)];
          e[ix(k + 1)] = cs * e[ix(k + 1)];
          if (wantu && k < n) drot(n, U.at(1, k), U.at(1, k + 1), cs, sn);
        }
        e[ix(m - 1)] = f;
        // Only QR steps count towards maxit, and the count restarts with each converged value.
        ++iter;
        break;
      }
      default: {
        // Convergence: make the value positive and move it into order.
        if (s[ix(l)] < 0.0) {
          s[ix(l)] = -s[ix(l)];
          if (wantv) dscal(p, -1.0, V.at(1, l));
        }
        // The values after l are already sorted, so the new one sinks to its place with its
        // vectors: 3 before (5, 2) gives (5, 3, 2).
        while (l != mm && s[ix(l)] < s[ix(l + 1)]) {
          std::swap(s[ix(l)], s[ix(l + 1)]);
          if (wantv && l < p) dswap(p, V.at(1, l), V.at(1, l + 1));
          if (wantu && l < n) dswap(n, U.at(1, l), U.at(1, l + 1));
          ++l;
        }
        iter = 0;
        --m;
        break;
      }
    }
  }
}

}  // namespace linpack
