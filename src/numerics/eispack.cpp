#include "numerics/eispack.hpp"

#include <algorithm>
#include <cmath>

namespace eispack {

namespace {

inline std::size_t ux(std::int64_t k) { return static_cast<std::size_t>(k); }

template <typename V>
struct Cols {
  V& a;
  std::int64_t ld;
  auto& operator()(std::int64_t i, std::int64_t j) const {
    return a[static_cast<std::size_t>(i + (j - 1) * ld)];
  }
};

void fit(std::vector<double>& v, std::int32_t n) {
  if (static_cast<std::int32_t>(v.size()) < n + 1) v.resize(ux(n + 1), 0.0);
}

}  // namespace

double pythag(double a, double b) {
  double p = std::max(std::fabs(a), std::fabs(b));
  if (p == 0.0) return p;
  double r = std::min(std::fabs(a), std::fabs(b)) / p;
  // A value that is not a number would keep the iteration from ever
  // settling.
  if (!(r <= 1.0)) return std::hypot(a, b);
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
    d[ux(i)] = A(n, i);
    A(n, i) = A(i, i);
  }
  for (std::int32_t ii = 1; ii <= n; ++ii) {
    const std::int32_t i = n + 1 - ii;
    const std::int32_t l = i - 1;
    double h = 0.0, scale = 0.0;
    if (l >= 1) {
      for (std::int32_t k = 1; k <= l; ++k) scale += std::fabs(d[ux(k)]);
    }
    if (l < 1 || scale == 0.0) {
      for (std::int32_t j = 1; j <= l; ++j) {
        d[ux(j)] = A(l, j);
        A(l, j) = A(i, j);
        A(i, j) = 0.0;
      }
      e[ux(i)] = 0.0;
      e2[ux(i)] = 0.0;
      continue;
    }
    for (std::int32_t k = 1; k <= l; ++k) {
      d[ux(k)] /= scale;
      h += d[ux(k)] * d[ux(k)];
    }
    e2[ux(i)] = scale * scale * h;
    double f = d[ux(l)];
    double g = -std::copysign(std::sqrt(h), f);
    e[ux(i)] = scale * g;
    h -= f * g;
    d[ux(l)] = f - g;
    if (l != 1) {
      for (std::int32_t j = 1; j <= l; ++j) e[ux(j)] = 0.0;
      for (std::int32_t j = 1; j <= l; ++j) {
        f = d[ux(j)];
        g = e[ux(j)] + A(j, j) * f;
        for (std::int32_t k = j + 1; k <= l; ++k) {
          g += A(k, j) * d[ux(k)];
          e[ux(k)] += A(k, j) * f;
        }
        e[ux(j)] = g;
      }
      f = 0.0;
      for (std::int32_t j = 1; j <= l; ++j) {
        e[ux(j)] /= h;
        f += e[ux(j)] * d[ux(j)];
      }
      h = f / (h + h);
      for (std::int32_t j = 1; j <= l; ++j) e[ux(j)] -= h * d[ux(j)];
      for (std::int32_t j = 1; j <= l; ++j) {
        f = d[ux(j)];
        g = e[ux(j)];
        for (std::int32_t k = j; k <= l; ++k) A(k, j) -= f * e[ux(k)] + g * d[ux(k)];
      }
    }
    for (std::int32_t j = 1; j <= l; ++j) {
      f = d[ux(j)];
      d[ux(j)] = A(l, j);
      A(l, j) = A(i, j);
      A(i, j) = f * scale;
    }
  }
}

void tqlrat(std::int32_t n, std::vector<double>& d, std::vector<double>& e2, std::int32_t& ierr) {
  ierr = 0;
  if (n <= 1) return;
  for (std::int32_t i = 2; i <= n; ++i) e2[ux(i - 1)] = e2[ux(i)];
  double f = 0.0, t = 0.0, b = 0.0, c = 0.0;
  e2[ux(n)] = 0.0;
  for (std::int32_t l = 1; l <= n; ++l) {
    std::int32_t j = 0;
    double h = std::fabs(d[ux(l)]) + std::sqrt(e2[ux(l)]);
    if (t <= h) {
      t = h;
      b = epslon(t);
      c = b * b;
    }
    std::int32_t m = l;
    while (m < n && e2[ux(m)] > c) ++m;
    if (m != l) {
      for (;;) {
        if (j == 30) {
          ierr = l;
          return;
        }
        ++j;
        const std::int32_t l1 = l + 1;
        double s = std::sqrt(e2[ux(l)]);
        double g = d[ux(l)];
        double p = (d[ux(l1)] - g) / (2.0 * s);
        double r = pythag(p, 1.0);
        d[ux(l)] = s / (p + std::copysign(r, p));
        h = g - d[ux(l)];
        for (std::int32_t i = l1; i <= n; ++i) d[ux(i)] -= h;
        f += h;
        g = d[ux(m)];
        if (g == 0.0) g = b;
        h = g;
        s = 0.0;
        for (std::int32_t i = m - 1; i >= l; --i) {
          p = g * h;
          r = p + e2[ux(i)];
          e2[ux(i + 1)] = s * r;
          s = e2[ux(i)] / r;
          d[ux(i + 1)] = h + s * (h + d[ux(i)]);
          g = d[ux(i)] - e2[ux(i)] / g;
          if (g == 0.0) g = b;
          h = g * p / r;
        }
        e2[ux(l)] = s * g;
        d[ux(l)] = h;
        if (h == 0.0) break;
        if (std::fabs(e2[ux(l)]) <= std::fabs(c / h)) break;
        e2[ux(l)] = h * e2[ux(l)];
        if (e2[ux(l)] == 0.0) break;
      }
    }
    const double p = d[ux(l)] + f;
    std::int32_t i = l;
    while (i > 1 && p < d[ux(i - 1)]) {
      d[ux(i)] = d[ux(i - 1)];
      --i;
    }
    d[ux(i)] = p;
  }
}

void tred2(std::int32_t nm, std::int32_t n, const std::vector<double>& a, std::vector<double>& d,
           std::vector<double>& e, std::vector<double>& z) {
  const Cols<const std::vector<double>> A{a, nm};
  const Cols<std::vector<double>> Z{z, nm};
  fit(d, n);
  fit(e, n);
  for (std::int32_t i = 1; i <= n; ++i) {
    for (std::int32_t j = i; j <= n; ++j) Z(j, i) = A(j, i);
    d[ux(i)] = A(n, i);
  }
  if (n > 1) {
    for (std::int32_t ii = 2; ii <= n; ++ii) {
      const std::int32_t i = n + 2 - ii;
      const std::int32_t l = i - 1;
      double h = 0.0, scale = 0.0;
      if (l >= 2) {
        for (std::int32_t k = 1; k <= l; ++k) scale += std::fabs(d[ux(k)]);
      }
      if (l < 2 || scale == 0.0) {
        e[ux(i)] = d[ux(l)];
        for (std::int32_t j = 1; j <= l; ++j) {
          d[ux(j)] = Z(l, j);
          Z(i, j) = 0.0;
          Z(j, i) = 0.0;
        }
      } else {
        for (std::int32_t k = 1; k <= l; ++k) {
          d[ux(k)] /= scale;
          h += d[ux(k)] * d[ux(k)];
        }
        double f = d[ux(l)];
        double g = -std::copysign(std::sqrt(h), f);
        e[ux(i)] = scale * g;
        h -= f * g;
        d[ux(l)] = f - g;
        for (std::int32_t j = 1; j <= l; ++j) e[ux(j)] = 0.0;
        for (std::int32_t j = 1; j <= l; ++j) {
          f = d[ux(j)];
          Z(j, i) = f;
          g = e[ux(j)] + Z(j, j) * f;
          for (std::int32_t k = j + 1; k <= l; ++k) {
            g += Z(k, j) * d[ux(k)];
            e[ux(k)] += Z(k, j) * f;
          }
          e[ux(j)] = g;
        }
        f = 0.0;
        for (std::int32_t j = 1; j <= l; ++j) {
          e[ux(j)] /= h;
          f += e[ux(j)] * d[ux(j)];
        }
        const double hh = f / (h + h);
        for (std::int32_t j = 1; j <= l; ++j) e[ux(j)] -= hh * d[ux(j)];
        for (std::int32_t j = 1; j <= l; ++j) {
          f = d[ux(j)];
          g = e[ux(j)];
          for (std::int32_t k = j; k <= l; ++k) Z(k, j) -= f * e[ux(k)] + g * d[ux(k)];
          d[ux(j)] = Z(l, j);
          Z(i, j) = 0.0;
        }
      }
      d[ux(i)] = h;
    }
    // Accumulation of the transformation matrices.
    for (std::int32_t i = 2; i <= n; ++i) {
      const std::int32_t l = i - 1;
      Z(n, l) = Z(l, l);
      Z(l, l) = 1.0;
      const double h = d[ux(i)];
      if (h != 0.0) {
        for (std::int32_t k = 1; k <= l; ++k) d[ux(k)] = Z(k, i) / h;
        for (std::int32_t j = 1; j <= l; ++j) {
          double g = 0.0;
          for (std::int32_t k = 1; k <= l; ++k) g += Z(k, i) * Z(k, j);
          for (std::int32_t k = 1; k <= l; ++k) Z(k, j) -= g * d[ux(k)];
        }
      }
      for (std::int32_t k = 1; k <= l; ++k) Z(k, i) = 0.0;
    }
  }
  for (std::int32_t i = 1; i <= n; ++i) {
    d[ux(i)] = Z(n, i);
    Z(n, i) = 0.0;
  }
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
  for (std::int32_t i = 2; i <= n; ++i) e[ux(i - 1)] = e[ux(i)];
  double f = 0.0, tst1 = 0.0;
  e[ux(n)] = 0.0;
  for (std::int32_t l = 1; l <= n; ++l) {
    std::int32_t j = 0;
    double h = std::fabs(d[ux(l)]) + std::fabs(e[ux(l)]);
    if (tst1 < h) tst1 = h;
    std::int32_t m = l;
    while (m < n && tst1 + std::fabs(e[ux(m)]) != tst1) ++m;
    if (m != l) {
      for (;;) {
        if (j == 30) {
          ierr = l;
          return;
        }
        ++j;
        const std::int32_t l1 = l + 1, l2 = l1 + 1;
        double g = d[ux(l)];
        double p = (d[ux(l1)] - g) / (2.0 * e[ux(l)]);
        double r = pythag(p, 1.0);
        d[ux(l)] = e[ux(l)] / (p + std::copysign(r, p));
        d[ux(l1)] = e[ux(l)] * (p + std::copysign(r, p));
        const double dl1 = d[ux(l1)];
        h = g - d[ux(l)];
        for (std::int32_t i = l2; i <= n; ++i) d[ux(i)] -= h;
        f += h;
        p = d[ux(m)];
        double c = 1.0, c2 = c, c3 = c, s = 0.0, s2 = 0.0;
        const double el1 = e[ux(l1)];
        for (std::int32_t i = m - 1; i >= l; --i) {
          c3 = c2;
          c2 = c;
          s2 = s;
          g = c * e[ux(i)];
          h = c * p;
          r = pythag(p, e[ux(i)]);
          e[ux(i + 1)] = s * r;
          s = e[ux(i)] / r;
          c = p / r;
          p = c * d[ux(i)] - s * g;
          d[ux(i + 1)] = h + s * (c * g + s * d[ux(i)]);
          for (std::int32_t k = 1; k <= n; ++k) {
            h = Z(k, i + 1);
            Z(k, i + 1) = s * Z(k, i) + c * h;
            Z(k, i) = c * Z(k, i) - s * h;
          }
        }
        p = -s * s2 * c3 * el1 * e[ux(l)] / dl1;
        e[ux(l)] = s * p;
        d[ux(l)] = c * p;
        if (tst1 + std::fabs(e[ux(l)]) <= tst1) break;
      }
    }
    d[ux(l)] += f;
  }
  // Eigenvalues and vectors into ascending order.
  for (std::int32_t ii = 2; ii <= n; ++ii) {
    const std::int32_t i = ii - 1;
    std::int32_t k = i;
    double p = d[ux(i)];
    for (std::int32_t jj = ii; jj <= n; ++jj) {
      if (d[ux(jj)] < p) {
        k = jj;
        p = d[ux(jj)];
      }
    }
    if (k != i) {
      d[ux(k)] = d[ux(i)];
      d[ux(i)] = p;
      for (std::int32_t jj = 1; jj <= n; ++jj) std::swap(Z(jj, i), Z(jj, k));
    }
  }
}

void rs(std::int32_t nm, std::int32_t n, std::vector<double>& a, std::vector<double>& w,
        std::int32_t matz, std::vector<double>& z, std::vector<double>& fv1,
        std::vector<double>& fv2, std::int32_t& ierr) {
  if (n > nm) {
    ierr = 10 * n;
    return;
  }
  if (matz == 0) {
    tred1(nm, n, a, w, fv1, fv2);
    tqlrat(n, w, fv2, ierr);
    return;
  }
  const std::int64_t need = static_cast<std::int64_t>(nm) * n + 1;
  if (static_cast<std::int64_t>(z.size()) < need) z.resize(ux(need), 0.0);
  tred2(nm, n, a, w, fv1, z);
  tql2(nm, n, w, fv1, z, ierr);
}

}  // namespace eispack
