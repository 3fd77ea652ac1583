// Weighted linear least squares with exact linear constraints by Givens
// rotations (Algorithm AS 164, Stirling 1981, in its variance form).  Rows
// are included one at a time into a packed triangle, so that a fit never
// needs the design matrix.
//
// The triangle cov (1-based, slot 0 unused) of np columns, np - 1
// coefficients and the response in column np: element (i, k), i <= k, at
// k(k-1)/2 + i.  Off the diagonal in columns < np: the unit upper triangle
// R; column np above the diagonal: theta (R beta = theta); diagonal (i, i),
// i < np: the variance factor s_i of row i (-1 empty, 0 a constraint, > 0 an
// ordinary row); (np, np): the reciprocal of the weighted residual sum of
// squares (-1 before any observation reached it, 0 after an inconsistent
// constraint).
//
// Calling order: inicov, givenc once per row, alias with tol 1e-15, bsub,
// var, sscomp.  ifault: 0 success, positive an error, negative a count.
#pragma once
#include <cstdint>
#include <vector>

namespace as164 {

// cov(1..ncov) = 0, then the diagonal of rows 1..np = -1.
void inicov(std::int32_t np, std::int32_t ncov, std::vector<double>& cov);
// Includes row w(1..np) with variance factor weight (1 for an observation of
// unit weight, 0 for an exact constraint); w is destroyed.  ifault 1 ncov
// too small, 2 weight < 0 (nothing changed), 3 the residual diagonal is 0
// after the row, -1 the row was absorbed without remainder.
void givenc(std::vector<double>& cov, std::int32_t ncov, std::int32_t np, std::vector<double>& w,
            double weight, int& ifault);
// Empties every row whose variance factor exceeds 1/tol and includes its
// information again without that coefficient; work holds np reals.  ifault
// 1 ncov too small, otherwise minus the number of rows emptied.
void alias(std::vector<double>& cov, std::int32_t ncov, std::int32_t np, double tol,
           std::vector<double>& work, int& ifault);
// beta(1..np-1) by back substitution (an emptied row gives 0).  ifault 1
// nbeta < np - 1 or ncov too small, otherwise minus the number of empty rows.
void bsub(const std::vector<double>& cov, std::int32_t ncov, std::int32_t np,
          std::vector<double>& beta, std::int32_t nbeta, int& ifault);
// k = 0: the residual sum of squares and its degrees of freedom (nobs
// observation rows, each aliased or constrained coefficient giving its
// degree back); 1 <= k < np: the sequential sum of squares of coefficient k
// (df 1, or 0 for an empty or constrained row).  ifault 1 ncov too small, 2 k
// out of range, 3 both.
void sscomp(const std::vector<double>& cov, std::int32_t ncov, std::int32_t np,
            std::int32_t nobs, std::int32_t k, double& ss, double& df, int& ifault);
// The covariance matrix of beta(1..np-1), packed in the triangle's layout,
// into vcov: mode 1 scaled by the residual mean square, other modes with a
// fixed scale of 1; an empty row's coefficient has variance 0.  ifault 1 a
// size too small, 2 no residual degrees of freedom (only the inverse of R
// is then left off the diagonal), 4 abandoned at a pending interrupt
// (interrupt::irupt; vcov incomplete).
void var(const std::vector<double>& cov, std::int32_t ncov, std::vector<double>& vcov,
         std::int32_t nvcov, std::int32_t np, std::int32_t nobs, std::int32_t mode, int& ifault);

}  // namespace as164
