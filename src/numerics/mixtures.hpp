// Finite mixtures fitted by maximum likelihood with the EM algorithm to the
// distinct values of one variable (each value once, with its count), as a
// test of admixture: a variable better described by two or more components
// than by one.
//
// Families: 1 normal (mean and standard deviation per component), 2 normal
// with one standard deviation shared by all components, 3 exponential (the
// standard deviation shown equals the mean), 4 Poisson (the standard
// deviation shown is the square root of the mean).  The normal densities
// leave out the constant 1/sqrt(2 pi), and so do the likelihoods.
//
// Arrays are 1-based (slot 0 unused): x[1..k] the distinct values in
// ascending order, n[1..k] their counts; props, means, sds [1..g];
// dens[i][j] the density of component j at value i (k+1 rows of g+1),
// mixdens[i] = sum_j props[j] dens[i][j].
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "dataset/ped_class.hpp"
#include "foundations/contingency_table.hpp"

namespace mixtures {

// Fault codes of mixture.
inline constexpr int mix_converged = 0;
inline constexpr int mix_too_many_iterations = 1;  // more than 2000
inline constexpr int mix_bad_proportion = 2;       // outside (0, 1]
inline constexpr int mix_bad_mean = 3;             // outside the range of the values
inline constexpr int mix_bad_sd = 4;               // 0 or less (normal families)
inline constexpr int mix_equal_means = 8;          // two equal means (families 3, 4)
inline constexpr int mix_equal_components = 9;     // equal means and sds (families 1, 2)

// The EM iteration from the starting values in props, means and sds, which
// return the estimates.  N is the total count; loglik returns the
// log-likelihood of the last E step, dens and mixdens the densities of that
// step.  A fit whose starting means are out of range or equal is stopped
// before its first step and returns the likelihood and densities of its
// starting values; other faults before the first step return 0.
// Iterations are listed at plevel >= 3.
void mixture(int family, int g, std::int32_t k, const std::vector<double>& x,
             const std::vector<std::int32_t>& n, std::vector<double>& props,
             std::vector<double>& means, std::vector<double>& sds,
             std::vector<std::vector<double>>& dens, std::vector<double>& mixdens, double nobs,
             double& loglik, int& fault, int plevel);

// Fits g components of the family to the sorted one-dimensional table:
// starting values, the EM iteration, and the printout (posterior
// probabilities per value at plevel >= 2, a fault line at every level, the
// summary at plevel >= 0 of a fit that converged).  Returns the fitted
// parameters, dens and mixdens
// (sized here), -2 log L and the parameter count (2g for family 1, g + 1
// for family 2, g otherwise).  An empty table fits nothing: -2 log L is 0,
// the proportions 1/g, means and sds 0, and nothing is printed.  Fewer
// distinct values than components + 1 start the lowest means at the
// smallest value.  Returns the fault of the EM iteration (mix_converged,
// or the code its fault line shows): the fit of a failed iteration is no
// estimate.
[[nodiscard]] int fitmix(int g, int family, const contingency_table::Table_data& table,
            std::vector<std::vector<double>>& dens, std::vector<double>& mixdens,
            std::vector<double>& props, std::vector<double>& means, std::vector<double>& sds,
            double& m2ll, std::int32_t& npar, int plevel);

}  // namespace mixtures

// `mix <qua tra> [[<num>] [nor|poo|exp|poi]]`: the title, the histogram of
// the trait's values (value column col) over the members of the active
// pedigrees in min(nbins, k) bins, at plevel >= 0 the normality and symmetry
// statistics, then the fit of g components of the family.  -2 log L and the
// parameter count are returned and also stored in slot statresults::whlik
// of the last-results store (the caller switches the slot before).  width
// and decimals are the histogram's midpoint field (`set nde`).  A fit that
// fails shows its fault line and no estimates, stores nothing and returns
// status::no_convergence; status::ok otherwise.
[[nodiscard]] int domix(std::string_view name, std::int32_t col, int g, int family, int nbins,
          std::string_view epsfile, const ped_class::Ped_data& work, double& m2ll,
          std::int32_t& npar, int width, int decimals, int plevel);
