/*
 * Implements unit-stride vector kernels as plain loops over pointers that are read from index 0.
 * They keep no state, and a count below 1 leaves the vectors untouched.
 */
#include "numerics/blas.hpp"

#include <cmath>

namespace blas {

std::int32_t idamax(std::int32_t n, const double* x) {
  if (n < 1) return 0;
  std::int32_t best = 1;
  double big = std::fabs(x[0]);
  for (std::int32_t i = 2; i <= n; ++i) {
    // The strict comparison keeps the first of equal maxima: {-3, 3} gives 1.
    if (std::fabs(x[i - 1]) > big) {
      best = i;
      big = std::fabs(x[i - 1]);
    }
  }
  return best;
}

void dscal(std::int32_t n, double a, double* x) {
  for (std::int32_t i = 0; i < n; ++i) x[i] *= a;
}

void daxpy(std::int32_t n, double a, const double* x, double* y) {
  if (n < 1 || a == 0.0) return;
  for (std::int32_t i = 0; i < n; ++i) y[i] += a * x[i];
}

void dswap(std::int32_t n, double* x, double* y) {
  for (std::int32_t i = 0; i < n; ++i) {
    const double t = x[i];
    x[i] = y[i];
    y[i] = t;
  }
}

double ddot(std::int32_t n, const double* x, const double* y) {
  double s = 0.0;
  for (std::int32_t i = 0; i < n; ++i) s += x[i] * y[i];
  return s;
}

double dnrm2(std::int32_t n, const double* x) {
  if (n < 1) return 0.0;
  if (n == 1) return std::fabs(x[0]);
  double scale = 0.0, ssq = 1.0;
  for (std::int32_t i = 0; i < n; ++i) {
    if (x[i] == 0.0) continue;
    const double a = std::fabs(x[i]);
    if (scale < a) {
      // A larger element becomes the new scale and ssq is rebased, so scale * scale * ssq stays
      // the sum of squares: {3, 4} ends with scale 4, ssq 1.5625 and length 5.
      ssq = 1.0 + ssq * (scale / a) * (scale / a);
      scale = a;
    } else {
      ssq += (a / scale) * (a / scale);
    }
  }
  return scale * std::sqrt(ssq);
}

void drot(std::int32_t n, double* x, double* y, double c, double s) {
  for (std::int32_t i = 0; i < n; ++i) {
    const double t = c * x[i] + s * y[i];
    y[i] = c * y[i] - s * x[i];
    x[i] = t;
  }
}

void drotg(double& a, double& b, double& c, double& s) {
  const double roe = std::fabs(a) > std::fabs(b) ? a : b;
  const double scale = std::fabs(a) + std::fabs(b);
  if (scale == 0.0) {
    c = 1.0;
    s = 0.0;
    a = 0.0;
    b = 0.0;
    return;
  }
  double r = scale * std::sqrt((a / scale) * (a / scale) + (b / scale) * (b / scale));
  // r takes the sign of whichever of a and b is larger in size: a = 3, b = 4 gives r = 5, c = 0.6,
  // s = 0.8 and z = 1 / 0.6.
  r = std::copysign(1.0, roe) * r;
  c = a / r;
  s = b / r;
  double z = 1.0;
  if (std::fabs(a) > std::fabs(b)) z = s;
  if (std::fabs(b) >= std::fabs(a) && c != 0.0) z = 1.0 / c;
  a = r;
  b = z;
}

}  // namespace blas
