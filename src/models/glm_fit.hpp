// Generalised linear models fitted by iteratively reweighted least squares,
// each weighted step solved by Givens rotations (numerics/as164.hpp).  Two
// links: the logit of the logistic model (glm_types::binomial) and the log
// of every other model, the survival models in their Poisson form (the
// event indicator the response, shape times the log time, or the time of
// the extreme-value model, entering the linear predictor as an offset).
//
// A problem (1-based arrays, slot 0 unused):
//   x[(j-1) n + i]  column j of observation i, j = 1..m; columns 1..m-1 the
//                   design, column m the working response, which every pass
//                   rewrites;
//   y[i]            the response (0/1, a count or an event indicator);
//   w[i]            the working variance of observation i (the reciprocal
//                   of its IRLS weight): the caller sets the start, every
//                   pass renews it;
//   offset[i]       eta_i = sum_{j<m} beta_j x_ij + shape offset_i.
// The triangle r holds m(m+1)/2 reals and beta m (the first m-1 are the
// coefficients).
//
// Example (logistic, an intercept only, y = 0, 1, 1, 1): the fit gives
// beta_1 = ln 3 and the deviance -2 (ln 1/4 + 3 ln 3/4) = 4.4987.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace glm_fit {

struct Glm_problem {
  int model = 2;       // glm_types code, 2..6
  std::int32_t n = 0;  // observations
  std::int32_t m = 0;  // columns, the working response last
  std::vector<double> x, y, w, offset;
  // Work rooms of the passes (sized by the routines, kept between calls).
  std::vector<double> row, alias_work;
};

// Sizes x, y, w and offset for n observations of m columns (their room
// kept when large enough) and sets n and m.
void size_problem(Glm_problem& g, std::int32_t n, std::int32_t m);

// One IRLS pass: the weighted fit of the working response, then every
// observation's weight and working response renewed from the new linear
// predictor.  deviance: -2 ln L of the 0/1 responses (logistic) or 2 sum
// y ln(y/mu) (log link), over the observations whose fitted value lies
// inside (1e-6, 1 - 1e-6) (logistic) or above 1e-6 with y above 1e-6.
// fault: the back substitution's (0 sound, minus the number of aliased
// columns).  plevel >= 2 notes aliasing and faults.
void binirls(Glm_problem& g, std::vector<double>& r, std::vector<double>& beta, double shape,
             double& deviance, int& fault, std::int32_t plevel);

// Passes of binirls until the deviance changes by less than 1e-5 (5e-5 for
// the Poisson model), a pass faults or gives a value that is not a
// number, or after 201 passes.  status::ok when the deviance settled;
// status::singular after a faulted pass (a column aliased by the others);
// status::not_a_number after a runaway pass; status::no_convergence at the
// iteration limit.  Nothing is printed but the trace of each pass at
// plevel >= 2; the callers tell the user.  The last pass's results stand
// either way.
[[nodiscard]] int fitbin(Glm_problem& g, std::vector<double>& r, std::vector<double>& beta, double shape,
                         std::int32_t& passes, double& deviance, std::int32_t plevel);

// Whether a logistic fit at beta has an observation fitted within 1e-4 of
// its outcome (or a linear predictor that is no number): the mark a
// separated fit leaves, and so the cue to test for separation.
bool at_edge(const Glm_problem& g, const std::vector<double>& beta, double shape);

// Whether the outcomes of a logistic problem are separated by its design
// columns 1..m-1 (completely or quasi-completely), so that its likelihood
// has no finite maximum (numerics/separation.hpp).  False for other models.
bool separated(const Glm_problem& g);

// The logistic fit of a problem of few columns (m - 1 design columns,
// small_columns at most, without offset: every offset 0), by the very
// passes of fitbin: the same start (the working responses in column m and
// the variances in w), weights, working responses and stopping rule, each
// pass's weighted step solved from the cross products of its rows (one
// walk over the observations a pass, which also gathers the next pass's
// products) instead of rotating the rows in.  False, with nothing decided,
// whenever the fit is not plainly sound, so that the caller fits the
// problem by fitbin and gives the verdict its rules give: a column nearly
// aliased by the others (a pivot below 1e-6 of its diagonal, or 1e-12),
// a pass that is not finite, no settling within 201 passes, an
// observation fitted within 1e-4 of its outcome or outside (1e-6, 1 -
// 1e-6) at the end (at_edge), no more observations than design columns,
// or an interrupt.  Else the
// deviance and passes, the coefficients beta[1..m-1] and the variance of
// the last one, from the information at the fitted weights; the weights
// and working responses of g renewed as fitbin leaves them (when true).
inline constexpr std::int32_t small_columns = 6;
struct Small_fit {
  double deviance = 0.0;
  std::int32_t passes = 0;
  std::array<double, small_columns + 1> beta{};
  double variance = 0.0;  // of beta[m - 1]
};
[[nodiscard]] bool small_logistic(Glm_problem& g, Small_fit& out);
// The same fit of a problem read where it lies: rows 1..n of the p design
// columns x[0..p-1], the outcomes y, and keep (1 a row in the fit, 0 one
// left out, which adds nothing; null: every row), used of them kept; the
// working responses z and variances w hold the start and are renewed
// (the rows left out: anything).  Each array 1-based, slot 0 unused.
struct Small_problem {
  std::int32_t n = 0, p = 0, used = 0;
  std::array<const double*, small_columns> x{};
  const double* y = nullptr;
  const double* keep = nullptr;
  double* w = nullptr;
  double* z = nullptr;
};
[[nodiscard]] bool small_logistic(const Small_problem& rows, Small_fit& out);

// The damped update of the shape of the Weibull and extreme-value models:
// s = sum offset_i (mu_i - y_i) / events; (old + 1/s) / 2 when s > 0, else
// old + 1, within [old - 2, old + 2].  The working response is reset to
// ln(y + offset) (0 when y + offset <= 0) for the next fit.
double weishape(Glm_problem& g, std::int32_t events, const std::vector<double>& beta, double old);

// The Pearson dispersion sum (y - mu)^2 / V(mu) over observations with mu
// above 1e-6, divided by n - m + 1.
double glmscale(const Glm_problem& g, const std::vector<double>& beta, double shape);

}  // namespace glm_fit
