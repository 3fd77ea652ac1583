// One run of the finite polygenic model: the model read from the command
// words, the set-up of slots, bounds, start values and families, the
// burn-in and evaluated iterations, and the printed posterior summaries.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"
#include "foundations/status.hpp"
#include "quantgen/mcmc_model.hpp"
#include "foundations/basics.hpp"

namespace fpm_run {

// What the model words settle.
struct Run_record {
  std::int32_t trait = basics::missing;
  int comp = 0;               // comparison code (0 none) and threshold
  double threshold = basics::missing_real;
  std::int32_t offset = basics::missing, censor = basics::missing;
  std::vector<std::int32_t> covariates;  // loci in the order given
  std::int32_t marker = basics::missing;           // the marker covariate (first active marker of them)
  std::int32_t prisav = 0;    // 1 print, -locus save target
  std::int32_t nqtl = 1;
  std::int32_t link = 0;
  std::int32_t lik = 1;
  double shape = basics::missing_real;
};

// The interpreter's MCMC settings.
struct Settings {
  std::int32_t burnin = 100, iter = 200, batches = 44, nsa = 256;
  double tuning = 0.30000001192092896;
  std::int32_t chains = 1, sampler = 1;
  std::int32_t plevel = 0;
  int coding = 1;  // marker covariate: 1 allelic, other genotypic
};

// Start values of the covariate coefficients from a preliminary
// fixed-effects fit: b and se [1..p], the intercept first.
struct Fit_start {
  bool made = false;
  std::vector<double> b, se;
};

// The preliminary fit of the trait on the covariates: linear regression
// for a Gaussian trait (its measure into lik and npar), logistic for a
// binomial trait with a link other than identity, Poisson with the log
// link and Weibull regression (both printed, their measures kept apart);
// any other model gets a silent linear fit of its own.  alleles holds the
// marker covariate's frequencies.
Fit_start preliminary_fit(const Run_record& run, int coding, std::int32_t iter, std::int32_t mincnt,
                          std::int32_t plevel, const alleles_class::Allele_data& alleles,
                          ped_class::Ped_data& work, double& lik, std::int32_t& npar);

// Reads the words from word 3 on (words[1..n]) into the store and the run record;
// the notes of unusable words are printed and the words skipped.
void mksegmod(const std::vector<std::string>& words, std::int32_t n, Run_record& run);

// The run; mlik and mpar receive -2 x the mean log-likelihood and the
// number of estimated parameters (both 0 when nothing was fitted).
[[nodiscard]] int segsim(const Run_record& run, const Settings& set, const Fit_start& start,
                         const alleles_class::Allele_data& alleles, ped_class::Ped_data& work, double& mlik,
                         std::int32_t& mpar);

// The Monte Carlo standard error of the mean of a chain's batch means x:
// consecutive batch means are averaged in groups (one batch a group up to
// 20 batches, else n / 20 batches, the batches left over left out), and
// while 8 or more groups remain and neighbouring group means are still
// correlated (lag-1 autocorrelation r of at least 1 / sqrt(groups)) the
// groups are made twice as long.  The error is that of the mean of the
// last g groups, sqrt(sum of squared deviations / (g (g - 1))), times
// sqrt((1 + c) / (1 - c)) for the correlation c = r held to [0, 0.8] that
// is left among them.
//   x = 1, 2, ..., 40 (a drift): groups of 2 (20 groups) and 4 (10 groups)
//   are correlated; groups of 8 (5 groups: means 4.5, 12.5, ..., 36.5,
//   r = 256 / 640 = 0.4) give sqrt(640 / 20) sqrt(1.4 / 0.6) = 8.641
double batch_means_se(std::span<const double> x);
// How far apart the means of the first and the last half of the batch
// means x lie, in units of their standard errors: batch_means_se of each
// half's batch means less their least-squares line (the mean kept), so
// that a steady drift counts against the halves rather than widening
// their errors.  0 with fewer than 8 batch means; halves that are
// constant about their lines but differ give 1e99.
//   x = 0 0 0 0 1 1 1 1: halves 0 and 1, lines flat and errors 0 -> 1e99
double halves_z(std::span<const double> x);
// Batch-means standard errors of slots 1..slots from nb batch means.
void dobatch(std::int32_t nb, std::int32_t slots);
// Mode of values[1..n] (sorted in place) by the penalized unimodal density;
// fewer than two values give their mean.
double unidens(std::int32_t n, std::vector<double>& values, std::int32_t verbosity);
// Mendelian sampling factors of one family.
void segerr(std::int32_t ped, const ped_class::Ped_data& work, mcmc_model::Mixed_data& fam,
            std::vector<double>& kin);

}  // namespace fpm_run
