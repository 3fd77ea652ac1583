// One-dimensional minimisation by Brent's method: golden section with
// parabolic interpolation, as in the function FMIN of Forsythe, Malcolm and
// Moler (1977).  The data an objective needs travel in module variables
// that its caller sets before the call.
#pragma once
#include <functional>

namespace brent {

// The abscissa of the minimum of f on [ax, bx], to within about
// 2 (sqrt(2^-53) |x| + tol/3).  There is no limit on the number of passes:
// the interval shrinks every pass.
// Example: f(x) = (x - 0.3)^2 on [0, 1], tol 1e-12, gives 0.3.
double brent(double ax, double bx, const std::function<double(double&)>& f, double tol);

}  // namespace brent
