// Latent bivariate-normal correlations of ordered categories.
//
// tetcor: the tetrachoric correlation of a pair of relatives from the
// population prevalence K of a disease and the relatives' risk ratio lambda
// (the correlation r in [0, 1] of two standard normal liabilities that
// exceed the threshold -ppnd(K) jointly with probability K^2 lambda).
// Example: tetcor(0.1, 1.0) is 0 (no familial risk), and lambda below 1
// also gives 0: the search is bounded below by 0.
//
// polycor: the polychoric correlation of an r x c table of counts, the
// thresholds fixed from the margins, rho fitted by maximum likelihood, with
// the likelihood-ratio chi-squares of rho = 0 against the fitted rho (assoc)
// and of the fitted bivariate normal against the table (fit).
//
// poltest: polycor's results with a leave-one-out jackknife standard error,
// printed.
//
// All three run the Brent minimiser over bivariate normal orthant
// probabilities; their objectives read the module brent_mft.
#pragma once
#include <cstdint>
#include <vector>

namespace polychoric {

double tetcor(double k, double lambda);
// (obsp - P(X > dev, Y > dev; r))^2.
double brent_tet(double r);

// counts: r x c, column by column, cell (i, j) at (i - 1) + (j - 1) r + 1
// (slot 0 unused).
void polycor(std::int32_t r, std::int32_t c, const std::vector<std::int32_t>& counts, double& rho,
             double& assoc, double& fit);
// Half the G statistic of the table held in brent_mft under rho.
double brent_polyr(double rho);

// counts: r x c, row by row, cell (i, j) at (i - 1) c + j (slot 0 unused),
// the layout of the tabulation count matrix; left as it was given.
// Prints, after a blank line, "Polychoric r = ", the jackknife estimate and
// SE, the association chi-square with its P on 1 df, and for tables with
// (r - 1)(c - 1) - 1 >= 1 degrees of freedom the model-fit chi-square.
void poltest(std::int32_t r, std::int32_t c, std::vector<std::int32_t>& counts);

}  // namespace polychoric
