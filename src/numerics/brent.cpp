/*
 * Keeps a bracket [a, b] and shrinks it around x, the lowest point so far, with one call of f per
 * pass. The points w and v, with their stored values, join x in a parabola that proposes the next
 * step. A golden section step replaces it when the parabola is refused.
 */
#include "numerics/brent.hpp"

#include <cmath>

namespace brent {

double brent(double ax, double bx, const std::function<double(double&)>& f, double tol) {
  double eps = 1.0;
  for (int k = 0; k < 53; ++k) eps *= 0.5;
  eps = std::sqrt(eps);
  constexpr double c = 0.3819660112501051;
  double a = ax, b = bx;
  double x = a + c * (b - a);
  double v = x, w = x;
  double fx = f(x);
  double fv = fx, fw = fx;
  double d = 0.0, e = 0.0;
  const double tol3 = tol / 3.0;
  for (;;) {
    const double xm = (a + b) / 2.0;
    const double tol1 = eps * std::fabs(x) + tol3;
    const double t2 = 2.0 * tol1;
    // The farther end lies |x - xm| + (b - a)/2 from x, so this stops once both ends are within
    // t2.
    if (std::fabs(x - xm) <= t2 - (b - a) / 2.0) return x;
    bool golden = true;
    if (std::fabs(e) > tol1) {
      double r = (x - w) * (fx - fv);
      double q = (x - v) * (fx - fw);
      double p = (x - v) * q - (x - w) * r;
      q = 2.0 * (q - r);
      if (q > 0.0) p = -p;
      q = std::fabs(q);
      r = e;
      e = d;
      // A flat parabola (q = 0) is refused here too, which keeps p / q from dividing by zero.
      if (!(std::fabs(p) >= std::fabs(q * r / 2.0) || p <= q * (a - x) || p >= q * (b - x))) {
        d = p / q;
        const double u = x + d;
        if (u - a < t2 || b - u < t2) d = std::copysign(tol1, xm - x);
        golden = false;
      }
    }
    if (golden) {
      e = x >= xm ? a - x : b - x;
      d = c * e;
    }
    double u = std::fabs(d) >= tol1 ? x + d : x + std::copysign(tol1, d);
    const double fu = f(u);
    if (fu <= fx) {
      if (u >= x) {
        a = x;
      } else {
        b = x;
      }
      v = w;
      fv = fw;
      w = x;
      fw = fx;
      x = u;
      fx = fu;
    } else {
      if (u < x) {
        a = u;
      } else {
        b = u;
      }
      if (fu <= fw || w == x) {
        v = w;
        fv = fw;
        w = u;
        fw = fu;
      } else if (fu <= fv || v == x || v == w) {
        v = u;
        fv = fu;
      }
    }
  }
}

}  // namespace brent
