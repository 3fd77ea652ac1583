// The threshold-model likelihood of an affection trait over a grid of one
// liability-variance proportion at a fixed threshold, without an
// optimizer: the correlation of two members is p A(i, j) (AE form, "h2",
// A the relationship matrix) or p within a pedigree (CE form, "c2").  The
// maximum is located on the grid and refined by a weighted quartic through
// the grid points.
//
// The grid: n >= 1 and above hi - lo is a number of steps (n + 1 points),
// otherwise n is the step; the last point is min(hi, 0.99999):
//   lo 0, hi 1, n 10       0, 0.1, ..., 0.9, 0.99999
//   lo 0.2, hi 0.8, n 0.25 0.2, 0.45, 0.8
#pragma once
#include <cstdint>
#include <vector>

#include "dataset/ped_class.hpp"

namespace mftgrid {

struct Grid_options {
  std::int32_t traitcol = 0;    // value column of the affection trait
  double prevalence = -9999.0;  // population prevalence, -9999 the sample's
  double lo = 0.0, hi = 1.0, n = 10.0;
  std::int32_t model = 1;       // 1 AE, 2 CE
  std::int32_t plevel = 0;
};

struct Grid_results {
  double& lik;           // the largest log-likelihood found
  std::int32_t& npar;    // 1
  double& best;          // the proportion where it lies
};

// x(1..npts) of the grid, or an empty vector (slot 0 only) when n or the
// step it gives is 0 or less, or hi < lo.
std::vector<double> grid(double lo, double hi, double n);

// Evaluates and prints the grid.  status::ok; status::grid_bad_step (an
// "ERROR: " line) for an empty grid; status::grid_no_cases ("No eligible
// cases!") with fewer than two observed members or all of one outcome.
// The results are 0, 1 and 0 when nothing is found.  A grid point where
// a pedigree's integration failed is left out of the maximum and the
// polynomial.  Every member's `untyped` flag is 0 when it has a value.
[[nodiscard]] int domft(const Grid_options& o, ped_class::Ped_data& ped, Grid_results r);

// Weighted least squares of y on 1, x, ..., x^degree over the npts points
// (weights w, all 1-based), then the maximum of the polynomial on [0, 1]:
// xmax and ymax.  With one point or degree below 2, x(1) and y(1).  The
// coefficients are left in as164_class::b[1..degree + 1].
void polyinter(std::int32_t degree, std::int32_t npts, const std::vector<double>& y, const std::vector<double>& x,
               const std::vector<double>& w, double& xmax, double& ymax, std::int32_t plevel);

// Minus the polynomial of as164_class::b (as164_nterms - 1 coefficients) at x.
double brent_inter(double x);

}  // namespace mftgrid
