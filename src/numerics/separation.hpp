// Whether the outcomes of a logistic-type likelihood are separated, so
// that its maximum lies at infinity and no finite estimate exists.
//
// The rows a_i (i = 1..n) of p values are the design rows signed by their
// outcomes: s_i x_i with s_i = +1 for a case and -1 for a control (for a
// conditional fit, the difference of a case's row and a control's row of
// the same stratum).  The likelihood grows without bound along a direction
// d exactly when a_i'd >= 0 for every row and > 0 for some (complete or
// quasi-complete separation).  By Stiemke's alternative that happens
// exactly when no strictly positive weights lambda give sum lambda_i a_i =
// 0; with lambda = 1 + mu, mu >= 0, that is a linear feasibility problem of
// p equations, solved here by the first phase of the simplex method
// (Bland's rule, so that it ends on degenerate data).
//
// Example: one covariate and an intercept, x = 1, 2, 3, 4, cases at 3 and
// 4: the rows (1, x) of the cases and -(1, x) of the controls are separated
// (d = (-2.5, 1)); with a case at 2 as well and a control at 3 they are
// not.
//
//   std::vector<double> a(n * p + 1);  // row i, column j at (i - 1) p + j
//   if (separation::separated(n, p, a)) ... no finite estimate
#pragma once
#include <cstdint>
#include <vector>

namespace separation {

// True when the rows of a (1-based, row i column j at (i - 1) p + j)
// admit a direction d with every a_i'd >= 0 and some > 0.  False for no
// row or no column.
bool separated(std::int32_t n, std::int32_t p, const std::vector<double>& a);

// The note of a fit found separated, which then gives no estimate:
//   "NOTE:  The outcomes are separated (a combination of the variables predicts them"
//   "       perfectly): the likelihood has no maximum, and no estimate is given."
void note();

}  // namespace separation
