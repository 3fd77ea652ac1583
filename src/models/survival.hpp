// Survival analysis: the log-rank test between groups of individuals (the
// groups formed by covariate values, or the genotypes of a marker with a
// gene-dropping P-value), and the Kaplan-Meier and Nelson-Aalen estimates.
//
// The survival table of T distinct times (ascending) and G groups holds
// integers, time-major (t varies fastest): entry (t, g) at at(t, g, T) =
// (g - 1) T + t, 1-based (slot 0 unused):
//   d  events at t in g;  c  censored at t in g;  n  at risk just before t;
//   D[t], N[t]  the totals over the groups.
// An individual is an event when its censoring value is 2; any other value
// censors it at its time: it is at risk up to and including that time.
//
// Example (two groups, group 1 failing at 1 and 2, group 2 at 3 and 4):
//   T 4, n(., 1) = 2 1 0 0, n(., 2) = 2 2 2 1; O = {2, 2}, O - E = {1.1667,
//   -1.1667}; chi-square 2.88 on 1 df (P 0.0896).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "dataset/alleles_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/ped_class.hpp"

namespace survival {

// Entry (t, g) of a time-major table of T times.
inline std::size_t at(std::int32_t t, std::int32_t g, std::int32_t T) {
  return static_cast<std::size_t>(g - 1) * static_cast<std::size_t>(T) + static_cast<std::size_t>(t);
}

// The numbers at risk: n(1, g) = size[g], n(t, g) = n(t-1, g) - d(t-1, g) -
// c(t-1, g); N and D the sums over the groups.  n, N, D are grown when
// shorter.
void survtab(std::int32_t T, std::int32_t G, const std::vector<std::int32_t>& size,
             const std::vector<std::int32_t>& d, const std::vector<std::int32_t>& c,
             std::vector<std::int32_t>& n, std::vector<std::int32_t>& N, std::vector<std::int32_t>& D);

// The room of iquadmult, kept by its caller so that a loop of many
// statistics allocates once.
struct Quad_room {
  std::vector<double> cov, row, room, b;
  std::vector<std::int32_t> act, pos;  // calclogrank: groups with members, with variance
  std::vector<double> x, v;            // calclogrank: the form over those groups
};

// The log-rank statistic of the table: O[g] the observed events, ome[g] =
// O - E (times with N > 0), V the packed variance matrix ((g, h), h <= g, at
// g(g-1)/2 + h; times with N > 1, the hypergeometric factor), df one less
// than the groups with positive variance (never below 0), chisq 0 with
// fewer than two such groups, else the quadratic form of O - E through a
// generalised inverse of V (work: iquadmult's room).
void calclogrank(std::int32_t T, std::int32_t G, const std::vector<std::int32_t>& D,
                 const std::vector<std::int32_t>& N, std::vector<std::int32_t>& O,
                 const std::vector<std::int32_t>& c, const std::vector<std::int32_t>& d,
                 const std::vector<std::int32_t>& n, std::vector<double>& ome, std::vector<double>& V,
                 Quad_room& work, double& chisq, std::int32_t& df);

// q = x' V^- x for x[1..k] and V packed k x k: the rows (V(i, .), x_i) are
// rotated into a triangle, columns whose remainder is below 1e-15 are
// aliased and V b = x is solved in least squares; q = sum b_j x_j.  A
// singular V (the log-rank matrix, whose rows sum to 0) thereby loses one
// group.  work's arrays are grown when shorter.
//   k 2, x {1, -1}, V {2, -1, 2}  ->  b {1/3, -1/3}, q 2/3.
void iquadmult(std::int32_t k, const std::vector<double>& x, const std::vector<double>& V, double& q,
               Quad_room& work);

// The log-rank test over the groups formed by the values of the covariates
// list[1..n-2]; list[n-1] is the time, list[n] the censoring indicator.
// Members with a missing value in any of them are left out (their untyped
// flags set, the others cleared).  Prints the group and time counts, at
// plevel >= 2 the survival table, the NOTE with fewer than two usable
// groups, the table of observed and expected events and the chi-square
// line.  chisq and df receive the statistic (the model slot), pval its
// chi-square P-value (1 with 0 df).
struct Logrank_options {
  std::int32_t nwid = 9;  // width and decimals of the covariate values
  std::int32_t ndec = 4;
  std::int32_t plevel = 0;
};
void logrank(const Logrank_options& o, std::int32_t n, const std::vector<std::int32_t>& list,
             const locus_data::Locus_view& loci, ped_class::Ped_data& work, double& chisq,
             std::int32_t& df, double& pval);

// One marker of the log-rank scan: the genotypes (allele positions i <= j,
// group j(j-1)/2 + i) are the groups, the members of the active pedigrees
// with a time, a censoring value and an observed genotype are used (their
// untyped flags cleared, the others' set), and the empirical P-value comes
// from gene dropping the marker with the survival data fixed (the Monte
// Carlo rule of numerics/montecarlo.hpp).  pval: the empirical P, the
// nominal one with iter 0, 1 when there is nothing to test (fewer than two
// genotypes or distinct times).  plevel -1 and 0 print the summary line,
// 1 and more the result table and the simulation report, 2 the survival
// table and each pseudosample, 3 each pseudosample's table.
struct Simlogrank_options {
  std::int32_t markercol = 0, timecol = 0, censcol = 0;  // storage columns
  std::int32_t iter = 0, mincnt = 20, ordstat = 10;
  std::int32_t plevel = 0;
};
void simlogrank(const Simlogrank_options& o, std::string_view name, ped_class::Ped_data& work,
                const alleles_class::Allele_data& alleles, double& pval);

// The Kaplan-Meier survivor function (Greenwood's standard error) and the
// Nelson-Aalen integrated hazard over the members of the active pedigrees
// with a time and an outcome (2 a failure at the time, any other value
// censored).  With residuals, every member with a time gets in rescol its
// deviance residual from the Nelson-Aalen fit: sign(1 - H) sqrt(-2(1 - H +
// ln H)) for a failure, -sqrt(2H) otherwise, H the hazard recorded at its
// time; a member whose time or outcome was not used gets the missing value.
//   events at 1 and 3, censored at 2: H(1) 1/3, S(1) 2/3, ase 0.2722; H(3)
//   4/3, S 0; residuals 0.9295, -0.8165, -0.3022.
struct Prodlim_options {
  std::int32_t timecol = 0, censcol = 0;
  bool residuals = false;
  std::int32_t rescol = 0;  // the column that receives them
  std::int32_t plevel = 0;
};
void prodlim(const Prodlim_options& o, ped_class::Ped_data& work);

}  // namespace survival
