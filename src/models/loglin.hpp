// The Poisson log-linear fit: cell counts on a design matrix with an
// offset, log link, by iteratively reweighted least squares whose every
// step is a weighted least-squares fit by Givens rotations (numerics/
// as164.hpp).  Other subsystems call it with these nine arguments, in this
// order (the trio tests of association/nucseg among them).
//
// Arrays are 1-based (slot 0 unused):
//   y[1..n]          the counts (reals: they may be expected counts);
//   x[1..ldx*n]      the design, row after row: column k of cell i at
//                    (i-1)*ldx + k; only the first nterms columns of a row
//                    are read, so a caller keeps a full design and fits
//                    nested models on its leading columns;
//   offset[1..n]     each cell's offset on the log scale;
//   beta[1..nterms]  out, the coefficients (grown when shorter);
//   cov              out, their covariance packed (i, j), j <= i, at
//                    i(i-1)/2 + j, nterms(nterms+1)/2 places (grown when
//                    shorter); the Poisson dispersion is taken as 1;
//   deviance         out, 2 sum y ln(y/mu) over the cells with y and mu
//                    above 1e-6 (the sum of mu - y is left out: it is 0 at
//                    the fit of a design with an intercept or its
//                    equivalent).
//
// The fit starts from ln(y + 0.5) with weights y + 0.5, floors the fitted
// means at 1e-6 and stops when the half-deviance changes by less than 1e-5
// or after 51 steps.  The linear predictor and the fitted means are worked
// in single precision, the working response and the deviance sum in double.
// A column that is a combination of earlier ones (its weighted sum of
// squares after them below 1e-15) is aliased: its coefficient, variance
// and covariances are 0 and the rest of the fit is the fit without it.
// When the covariance cannot be formed (the whole-number parts of the
// counts sum to no more than the estimable coefficients) it prints
//   NOTE : Identifiability problem in variance-covariance matrix for betas.
// and leaves the covariance 0; the coefficients and the deviance are valid.
// With an interrupt pending on entry nothing is fitted: beta and cov are 0
// and the deviance -1.  An interrupt during the fit ends it after the step
// under way.
#pragma once
#include <cstdint>
#include <vector>

namespace loglin {

void loglin(std::int32_t n, std::int32_t ldx, std::int32_t nterms, const std::vector<double>& y,
            const std::vector<double>& x, const std::vector<double>& offset,
            std::vector<double>& beta, std::vector<double>& cov, double& deviance);

}  // namespace loglin
