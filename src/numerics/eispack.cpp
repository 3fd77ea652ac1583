/*
 * Solves the symmetric eigenproblem in two stages: Householder reflections bring the matrix to
 * tridiagonal form, then shifted QL sweeps drive the off-diagonal elements to zero. rs picks the
 * pair of routines: tred1 hands squared subdiagonals to tqlrat, while tred2 hands signed ones and
 * the accumulated transformation to tql2. The diagonal passes between the stages in one vector,
 * which the second stage turns into the eigenvalues. The reductions have no error argument, so rs
 * polls the shared interrupt flag itself between the stages.
 */
#include "numerics/eispack.hpp"
#include "foundations/basics.hpp"
#include "foundations/timelib.hpp"

#include <algorithm>
#include <cmath>

namespace eispack {

namespace {

using basics::ix;

// A view that borrows its array; with V const the elements are read-only. With ld = 3, element (2,
// 3) is a[2 + 2 * 3] = a[8]. The product is formed in 64 bits so that large matrices do not
// overflow it.
template <typename V>
struct Cols {
  V& a;
  std::int64_t ld;
  auto& operator()(std::int64_t i, std::int64_t j) const {
    return a[static_cast<std::size_t>(i + (j - 1) * ld)];
  }
};

// Grows v to n + 1 elements, slot 0 being unused, and never shrinks it. The QL routines do not
// size their vectors and rely on the reductions having done so.
void fit(std::vector<double>& v, std::int32_t n) {
  if (static_cast<std::int32_t>(v.size()) < n + 1) v.resize(ix(n + 1), 0.0);
}

}  // namespace

double pythag(double a, double b) {
  double p = std::max(std::fabs(a), std::fabs(b));
  if (p == 0.0) return p;
  double r = std::min(std::fabs(a), std::fabs(b)) / p;
  // A value that is not a number would keep the iteration from ever
  // settling.
  if (!(r <= 1.0)) return std::hypot(a, b);
  // Each pass keeps p * p * (1 + r) equal to a * a + b * b while r shrinks towards 0. For 3 and 4:
  // p = 4, r = 0.5625, then p = 4.9863, r = 0.0055, then p = 5.0000. It ends once r no longer
  // changes 4.
  r *= r;
  for (;;) {
    const double t = 4.0 + r;
    if (t == 4.0) break;
    const double s = r / t;
    const double u = 1.0 + 2.0 * s;
    p *= u;
    r *= (s / u) * (s / u);
  }
  return p;
}

double epslon(double x) { return std::fabs(x) * 0x1p-52; }

void tred1(std::int32_t nm, std::int32_t n, std::vector<double>& a, std::vector<double>& d,
           std::vector<double>& e, std::vector<double>& e2) {
  const Cols<std::vector<double>> A{a, nm};
  fit(d, n);
  fit(e, n);
  fit(e2, n);
  for (std::int32_t i = 1; i <= n; ++i) {
    // d carries the row being reduced. The original diagonal is parked in the last row, since the
    // updates overwrite it in place.
    d[ix(i)] = A(n, i);
    A(n, i) = A(i, i);
  }
  for (std::int32_t ii = 1; ii <= n; ++ii) {
    if (interrupt::irupt > 0) return;
    const std::int32_t i = n + 1 - ii;
    const std::int32_t l = i - 1;
    double h = 0.0, scale = 0.0;
    if (l >= 1) {
      for (std::int32_t k = 1; k <= l; ++k) scale += std::fabs(d[ix(k)]);
    }
    // Nothing to eliminate: dividing by a zero scale must be avoided, but the next row still has
    // to be loaded into d.
    if (l < 1 || scale == 0.0) {
      for (std::int32_t j = 1; j <= l; ++j) {
        d[ix(j)] = A(l, j);
        A(l, j) = A(i, j);
        A(i, j) = 0.0;
      }
      e[ix(i)] = 0.0;
      e2[ix(i)] = 0.0;
      continue;
    }
    // Scaling by the sum of magnitudes keeps the squares from overflowing or vanishing.
    for (std::int32_t k = 1; k <= l; ++k) {
      d[ix(k)] /= scale;
      h += d[ix(k)] * d[ix(k)];
    }
    e2[ix(i)] = scale * scale * h;
    double f = d[ix(l)];
    // g takes the sign opposite to f, so f - g adds magnitudes and cannot cancel. For the row (3,
    // 4): scale = 7, h = 25/49, g = -5/7, so e = -5 and e2 = 25.
    double g = -std::copysign(std::sqrt(h), f);
    e[ix(i)] = scale * g;
    h -= f * g;
    d[ix(l)] = f - g;
    // A reflection of a 1 x 1 block leaves it unchanged, so the update is skipped.
    if (l != 1) {
      for (std::int32_t j = 1; j <= l; ++j) e[ix(j)] = 0.0;
      // Forms the matrix times the reflection vector in e from the lower triangle alone: each
      // stored A(k, j) serves once for row k and once, by symmetry, for row j.
      for (std::int32_t j = 1; j <= l; ++j) {
        f = d[ix(j)];
        g = e[ix(j)] + A(j, j) * f;
        for (std::int32_t k = j + 1; k <= l; ++k) {
          g += A(k, j) * d[ix(k)];
          e[ix(k)] += A(k, j) * f;
        }
        e[ix(j)] = g;
      }
      f = 0.0;
      for (std::int32_t j = 1; j <= l; ++j) {
        e[ix(j)] /= h;
        f += e[ix(j)] * d[ix(j)];
      }
      h = f / (h + h);
      for (std::int32_t j = 1; j <= l; ++j) e[ix(j)] -= h * d[ix(j)];
      for (std::int32_t j = 1; j <= l; ++j) {
        f = d[ix(j)];
        g = e[ix(j)];
        for (std::int32_t k = j; k <= l; ++k) A(k, j) -= f * e[ix(k)] + g * d[ix(k)];
      }
    }
    // Loads row l for the next step, d(l) being its finished diagonal element, and moves the
    // parked diagonal up one row. After the last step a has its own diagonal back, with the
    // reflection vectors below it.
    for (std::int32_t j = 1; j <= l; ++j) {
      f = d[ix(j)];
      d[ix(j)] = A(l, j);
      A(l, j) = A(i, j);
      A(i, j) = f * scale;
    }
  }
}

void tqlrat(std::int32_t n, std::vector<double>& d, std::vector<double>& e2, std::int32_t& ierr) {
  ierr = 0;
  if (n <= 1) return;
  // After the shift e2(l) couples rows l and l + 1, and the zero at n ends the last block.
  for (std::int32_t i = 2; i <= n; ++i) e2[ix(i - 1)] = e2[ix(i)];
  double f = 0.0, t = 0.0, b = 0.0, c = 0.0;
  e2[ix(n)] = 0.0;
  for (std::int32_t l = 1; l <= n; ++l) {
    if (interrupt::irupt > 0) {
      ierr = -1;
      return;
    }
    std::int32_t j = 0;
    double h = std::fabs(d[ix(l)]) + std::sqrt(e2[ix(l)]);
    // t is the largest magnitude met so far. The negligible level c is squared because e2 holds
    // squares.
    if (t <= h) {
      t = h;
      b = epslon(t);
      c = b * b;
    }
    std::int32_t m = l;
    while (m < n && e2[ix(m)] > c) ++m;
    if (m != l) {
      for (;;) {
        // On failure d(1..l-1) already hold finished values in ascending order.
        if (j == 30) {
          ierr = l;
          return;
        }
        ++j;
        const std::int32_t l1 = l + 1;
        double s = std::sqrt(e2[ix(l)]);
        double g = d[ix(l)];
        double p = (d[ix(l1)] - g) / (2.0 * s);
        double r = pythag(p, 1.0);
        // The shift h is an eigenvalue of the leading 2 x 2 block. Giving r the sign of p avoids
        // cancellation in the divisor. f sums the shifts so that they can be added back at the
        // end.
        d[ix(l)] = s / (p + std::copysign(r, p));
        h = g - d[ix(l)];
        for (std::int32_t i = l1; i <= n; ++i) d[ix(i)] -= h;
        f += h;
        g = d[ix(m)];
        // g is a divisor in the sweep, so a zero is replaced by the tiny b.
        if (g == 0.0) g = b;
        h = g;
        s = 0.0;
        for (std::int32_t i = m - 1; i >= l; --i) {
          p = g * h;
          r = p + e2[ix(i)];
          e2[ix(i + 1)] = s * r;
          s = e2[ix(i)] / r;
          d[ix(i + 1)] = h + s * (h + d[ix(i)]);
          g = d[ix(i)] - e2[ix(i)] / g;
          if (g == 0.0) g = b;
          h = g * p / r;
        }
        e2[ix(l)] = s * g;
        d[ix(l)] = h;
        // The new squared element is e2(l) * h. Comparing e2(l) with c / h tests it before the
        // product can underflow, which is why a zero h must leave first.
        if (h == 0.0) break;
        if (std::fabs(e2[ix(l)]) <= std::fabs(c / h)) break;
        e2[ix(l)] = h * e2[ix(l)];
        if (e2[ix(l)] == 0.0) break;
      }
    }
    const double p = d[ix(l)] + f;
    // Inserts the value among the l - 1 sorted ones, moving larger ones up.
    std::int32_t i = l;
    while (i > 1 && p < d[ix(i - 1)]) {
      d[ix(i)] = d[ix(i - 1)];
      --i;
    }
    d[ix(i)] = p;
  }
}

void tred2(std::int32_t nm, std::int32_t n, const std::vector<double>& a, std::vector<double>& d,
           std::vector<double>& e, std::vector<double>& z) {
  const Cols<const std::vector<double>> A{a, nm};
  const Cols<std::vector<double>> Z{z, nm};
  fit(d, n);
  fit(e, n);
  for (std::int32_t i = 1; i <= n; ++i) {
    // Only the lower triangle is copied; all later work is in z, so a keeps its contents.
    for (std::int32_t j = i; j <= n; ++j) Z(j, i) = A(j, i);
    d[ix(i)] = A(n, i);
  }
  if (n > 1) {
    for (std::int32_t ii = 2; ii <= n; ++ii) {
      if (interrupt::irupt > 0) return;
      const std::int32_t i = n + 2 - ii;
      const std::int32_t l = i - 1;
      double h = 0.0, scale = 0.0;
      if (l >= 2) {
        for (std::int32_t k = 1; k <= l; ++k) scale += std::fabs(d[ix(k)]);
      }
      // With l = 1 the row is already tridiagonal, and its single element becomes e directly, sign
      // included.
      if (l < 2 || scale == 0.0) {
        e[ix(i)] = d[ix(l)];
        for (std::int32_t j = 1; j <= l; ++j) {
          d[ix(j)] = Z(l, j);
          Z(i, j) = 0.0;
          Z(j, i) = 0.0;
        }
      } else {
        for (std::int32_t k = 1; k <= l; ++k) {
          d[ix(k)] /= scale;
          h += d[ix(k)] * d[ix(k)];
        }
        double f = d[ix(l)];
        double g = -std::copysign(std::sqrt(h), f);
        e[ix(i)] = scale * g;
        h -= f * g;
        d[ix(l)] = f - g;
        for (std::int32_t j = 1; j <= l; ++j) e[ix(j)] = 0.0;
        for (std::int32_t j = 1; j <= l; ++j) {
          f = d[ix(j)];
          // The reflection vector is kept in column i above the diagonal for the accumulation
          // below.
          Z(j, i) = f;
          g = e[ix(j)] + Z(j, j) * f;
          for (std::int32_t k = j + 1; k <= l; ++k) {
            g += Z(k, j) * d[ix(k)];
            e[ix(k)] += Z(k, j) * f;
          }
          e[ix(j)] = g;
        }
        f = 0.0;
        for (std::int32_t j = 1; j <= l; ++j) {
          e[ix(j)] /= h;
          f += e[ix(j)] * d[ix(j)];
        }
        const double hh = f / (h + h);
        for (std::int32_t j = 1; j <= l; ++j) e[ix(j)] -= hh * d[ix(j)];
        for (std::int32_t j = 1; j <= l; ++j) {
          f = d[ix(j)];
          g = e[ix(j)];
          for (std::int32_t k = j; k <= l; ++k) Z(k, j) -= f * e[ix(k)] + g * d[ix(k)];
          d[ix(j)] = Z(l, j);
          Z(i, j) = 0.0;
        }
      }
      // Keeps the divisor of reflection i; 0 marks a row that had none. The diagonal itself stays
      // in z meanwhile.
      d[ix(i)] = h;
    }
    // Accumulation of the transformation matrices.
    for (std::int32_t i = 2; i <= n; ++i) {
      if (interrupt::irupt > 0) return;
      const std::int32_t l = i - 1;
      // The diagonal element moves to the last row, free by now, before the identity's 1 takes its
      // place.
      Z(n, l) = Z(l, l);
      Z(l, l) = 1.0;
      const double h = d[ix(i)];
      if (h != 0.0) {
        for (std::int32_t k = 1; k <= l; ++k) d[ix(k)] = Z(k, i) / h;
        for (std::int32_t j = 1; j <= l; ++j) {
          double g = 0.0;
          for (std::int32_t k = 1; k <= l; ++k) g += Z(k, i) * Z(k, j);
          for (std::int32_t k = 1; k <= l; ++k) Z(k, j) -= g * d[ix(k)];
        }
      }
      // Column i can be cleared only now, as the loops above read the reflection vector from it.
      for (std::int32_t k = 1; k <= l; ++k) Z(k, i) = 0.0;
    }
  }
  for (std::int32_t i = 1; i <= n; ++i) {
    d[ix(i)] = Z(n, i);
    Z(n, i) = 0.0;
  }
  // With n = 0 there is no element 1 to set.
  if (n >= 1) {
    Z(n, n) = 1.0;
    e[1] = 0.0;
  }
}

void tql2(std::int32_t nm, std::int32_t n, std::vector<double>& d, std::vector<double>& e,
          std::vector<double>& z, std::int32_t& ierr) {
  const Cols<std::vector<double>> Z{z, nm};
  ierr = 0;
  if (n <= 1) return;
  for (std::int32_t i = 2; i <= n; ++i) e[ix(i - 1)] = e[ix(i)];
  double f = 0.0, tst1 = 0.0;
  e[ix(n)] = 0.0;
  for (std::int32_t l = 1; l <= n; ++l) {
    if (interrupt::irupt > 0) {
      ierr = -1;
      return;
    }
    std::int32_t j = 0;
    double h = std::fabs(d[ix(l)]) + std::fabs(e[ix(l)]);
    if (tst1 < h) tst1 = h;
    // An element is negligible when adding it to tst1 leaves tst1 unchanged in floating point.
    std::int32_t m = l;
    while (m < n && tst1 + std::fabs(e[ix(m)]) != tst1) ++m;
    if (m != l) {
      for (;;) {
        if (j == 30) {
          ierr = l;
          return;
        }
        ++j;
        const std::int32_t l1 = l + 1, l2 = l1 + 1;
        double g = d[ix(l)];
        double p = (d[ix(l1)] - g) / (2.0 * e[ix(l)]);
        double r = pythag(p, 1.0);
        d[ix(l)] = e[ix(l)] / (p + std::copysign(r, p));
        // This equals the old d(l1) less the shift h, so the loop below starts at l + 2.
        d[ix(l1)] = e[ix(l)] * (p + std::copysign(r, p));
        const double dl1 = d[ix(l1)];
        h = g - d[ix(l)];
        for (std::int32_t i = l2; i <= n; ++i) d[ix(i)] -= h;
        f += h;
        p = d[ix(m)];
        double c = 1.0, c2 = c, c3 = c, s = 0.0, s2 = 0.0;
        // Saved with dl1 because the sweep overwrites both, and the closing formula for p needs
        // the old values.
        const double el1 = e[ix(l1)];
        for (std::int32_t i = m - 1; i >= l; --i) {
          c3 = c2;
          c2 = c;
          s2 = s;
          g = c * e[ix(i)];
          h = c * p;
          r = pythag(p, e[ix(i)]);
          e[ix(i + 1)] = s * r;
          s = e[ix(i)] / r;
          c = p / r;
          p = c * d[ix(i)] - s * g;
          d[ix(i + 1)] = h + s * (c * g + s * d[ix(i)]);
          // Applies the same rotation to columns i and i + 1 of z, which keeps the columns
          // orthonormal.
          for (std::int32_t k = 1; k <= n; ++k) {
            h = Z(k, i + 1);
            Z(k, i + 1) = s * Z(k, i) + c * h;
            Z(k, i) = c * Z(k, i) - s * h;
          }
        }
        p = -s * s2 * c3 * el1 * e[ix(l)] / dl1;
        e[ix(l)] = s * p;
        d[ix(l)] = c * p;
        if (tst1 + std::fabs(e[ix(l)]) <= tst1) break;
      }
    }
    d[ix(l)] += f;
  }
  // Eigenvalues and vectors into ascending order.
  for (std::int32_t ii = 2; ii <= n; ++ii) {
    const std::int32_t i = ii - 1;
    std::int32_t k = i;
    double p = d[ix(i)];
    for (std::int32_t jj = ii; jj <= n; ++jj) {
      if (d[ix(jj)] < p) {
        k = jj;
        p = d[ix(jj)];
      }
    }
    if (k != i) {
      d[ix(k)] = d[ix(i)];
      d[ix(i)] = p;
      for (std::int32_t jj = 1; jj <= n; ++jj) std::swap(Z(jj, i), Z(jj, k));
    }
  }
}

void rs(std::int32_t nm, std::int32_t n, std::vector<double>& a, std::vector<double>& w,
        std::int32_t matz, std::vector<double>& z, std::vector<double>& fv1,
        std::vector<double>& fv2, std::int32_t& ierr) {
  // Columns longer than nm would overlap in storage.
  if (n > nm) {
    ierr = 10 * n;
    return;
  }
  ierr = 0;
  if (matz == 0) {
    tred1(nm, n, a, w, fv1, fv2);
    // A reduction stopped part-way returns silently; its half-made tridiagonal form must not reach
    // the QL stage.
    if (interrupt::irupt > 0) {
      ierr = -1;
      return;
    }
    tqlrat(n, w, fv2, ierr);
    return;
  }
  // The size is computed in 64 bits, one extra for the unused slot 0: nm = 100, n = 50 needs 5001.
  const std::int64_t need = static_cast<std::int64_t>(nm) * n + 1;
  if (static_cast<std::int64_t>(z.size()) < need) z.resize(ix(need), 0.0);
  tred2(nm, n, a, w, fv1, z);
  if (interrupt::irupt > 0) {
    ierr = -1;
    return;
  }
  tql2(nm, n, w, fv1, z, ierr);
}

}  // namespace eispack
