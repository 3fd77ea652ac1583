// Latent bivariate-normal correlations: the tetrachoric correlation of a
// pair of relatives from the prevalence of a disease and the relatives'
// risk ratio.
#pragma once

// The correlation r in [0, 1] of two standard normal liabilities, each
// thresholded at -ppnd(k), for which both exceed the threshold with
// probability k^2 lambda: relatives of an affected person then have the
// risk lambda k.  Found by a Brent search over [0, 1] to 1e-12, so a
// lambda of 1 or less gives 0 and a lambda of 1/k or more about 1.
// Example: k 0.1, lambda 1 gives 0.
double tetcor(double k, double lambda);
