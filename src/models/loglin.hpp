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
// and the deviance -1; so too when an interrupt comes during the fit (it
// is polled at every row of every step and in the covariance).
#pragma once
#include <cstdint>
#include <vector>

namespace loglin {

void loglin(std::int32_t n, std::int32_t ldx, std::int32_t nterms, const std::vector<double>& y,
            const std::vector<double>& x, const std::vector<double>& offset,
            std::vector<double>& beta, std::vector<double>& cov, double& deviance);

// The same model when the counts are only partially classified: obs[1..np]
// are observed categories, each the sum of the complete cells i (1..nc)
// whose scatter[i] names it.  EM: the cells start at 1, each pass shares
// every category's count over its cells in proportion to their current
// fit (E) and refits the cells by `loglin` on the design x (ldx values a
// row, the first nterms fitted) with offset[1..nc] (M).  The passes stop
// when no category's fitted sum moved by more than 1e-8, or after 200.
//   fitcat[1..np]  out, the fitted count of each category;
//   prevcat[1..np] work (the previous pass's sums);
//   expect[1..nc]  out, the fitted count of each cell;
//   beta, cov      out, the last fit's coefficients and covariance;
//   deviance       out, 2 sum obs ln(obs/fitcat) over the categories whose
//                  count and fit both exceed 1e-8.
// With plevel 3 or more the passes are reported and each cell listed.
// When the last fit's covariance could not be formed the note of `loglin`
// is printed once (not below plevel -1, where a caller prints nothing).
// An interrupt pending before a pass ends the fit there: the deviance is
// then that of the fit so far (0 when no pass was made).  Every array is
// grown to its size when shorter.
//   np = nc = 2, scatter {1, 2}, obs {10, 30}, x a column of ones (ldx 1,
//   nterms 1), offset 0  ->  3 passes, fitcat {20, 20}, beta[1] = ln 20,
//   deviance 2(10 ln 0.5 + 30 ln 1.5).
void emllm(std::int32_t np, std::int32_t nc, std::int32_t ldx, std::int32_t nterms,
           const std::vector<double>& obs, const std::vector<std::int32_t>& scatter,
           const std::vector<double>& x, std::vector<double>& fitcat, std::vector<double>& prevcat,
           std::vector<double>& expect, const std::vector<double>& offset, std::vector<double>& beta,
           std::vector<double>& cov, double& deviance, std::int32_t plevel);

// Writes the indicator columns of one factor into a design of nr rows of
// nc values (x[1..nr*nc], zeroed by the caller: 1.0 is added, so that two
// calls may build one count column).  Its levels run 1, 2, .., levels, 1,
// 2, .. in runs of reps rows down the design; level k marks column
// sta + k - 1, or with omit (level 1 the reference, no column) sta + k - 2.
// When the columns from sta on cannot hold them it prints
//   ERROR: too many levels of factor!
// and the five numbers on the next line, and leaves x as it was.
//   nr 6, nc 3, sta 1, levels 3, reps 2  ->  column 1 in rows 1-2, 2 in
//   rows 3-4, 3 in rows 5-6; with omit and sta 2: columns 2 and 3 in rows
//   3-4 and 5-6, rows 1-2 empty.
void gl(std::int32_t nr, std::int32_t nc, std::vector<double>& x, std::int32_t sta, std::int32_t levels,
        std::int32_t reps, bool omit);

}  // namespace loglin
