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

// The most points a grid may have.  The points are worked out one at a
// time and not kept, so that only the count itself is bounded.
inline constexpr std::int64_t most_points = 2147483647;

// A grid as its count and rule: point k (1..npts) is lo + (k - 1) step,
// the last one `last`.  npts is 0 when n or the step it gives is 0 or
// less, or hi < lo; `count` is the number of points asked for, which may
// exceed most_points (then npts is 0 too).
struct Grid_plan {
  std::int64_t npts = 0;
  double count = 0.0;
  double lo = 0.0, step = 0.0, last = 0.0;
  double at(std::int64_t k) const { return k == npts ? last : lo + static_cast<double>(k - 1) * step; }
};
Grid_plan plan(double lo, double hi, double n);
// The refusal of a grid that cannot be searched: an "ERROR: " line and
// status::grid_bad_step (no point) or status::too_large (more than
// most_points); status::ok for a grid that can.
[[nodiscard]] int check_plan(const Grid_plan& g);

// x(1..npts) of a grid of at most most_points points, or an empty vector
// (slot 0 only) when the plan has no point.
std::vector<double> grid(double lo, double hi, double n);

// Evaluates and prints the grid, one point after another.  status::ok;
// the refusals of check_plan; status::grid_no_cases ("No eligible
// cases!") with fewer than two observed members or all of one outcome;
// status::interrupted (a note) when an interrupt stops the grid.  The
// results are 0, 1 and 0 when nothing is found.  A grid point where a
// pedigree's integration failed is left out of the maximum and the
// polynomial.  The polynomial's maximum replaces the best grid point only
// when the likelihood evaluated there is at least the grid's best, and
// the result is that evaluated value: always a likelihood the model
// attains.  Every member's `untyped` flag is 0 when it has a value.
[[nodiscard]] int domft(const Grid_options& o, ped_class::Ped_data& ped, Grid_results r);

// Weighted least squares of y on 1, x, ..., x^degree over the npts points
// (weights w, all 1-based), then the maximum of the polynomial on [0, 1]:
// xmax and ymax.  With one point or degree below 2, x(1) and y(1).  The
// coefficients are left in as164_class::b[1..degree + 1].
void polyinter(std::int32_t degree, std::int32_t npts, const std::vector<double>& y, const std::vector<double>& x,
               const std::vector<double>& w, double& xmax, double& ymax, std::int32_t plevel);

// The same fit point by point: poly_begin clears the shared least-squares
// workspace for a polynomial of the degree, poly_add rotates one weighted
// point into it, and poly_max solves it and finds the maximum on [0, 1].
void poly_begin(std::int32_t degree);
void poly_add(double x, double y, double w);
void poly_max(double& xmax, double& ymax);

// Minus the polynomial of as164_class::b (as164_nterms - 1 coefficients) at x.
double brent_inter(double x);

}  // namespace mftgrid
