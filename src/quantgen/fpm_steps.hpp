// One step of the finite polygenic model's Markov chain: a global
// parameter updated by a slice sampler (stepping out and shrinkage) or a
// random-walk Metropolis step, or a genotype step that sweeps the QTL
// genotypes and random effects of every family in every chain.  Draws come
// from the one shared generator in a fixed order, so one seed fixes a run.
#pragma once
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"
#include "quantgen/fpm_likelihood.hpp"
#include "quantgen/mcmc_model.hpp"

namespace fpm_steps {

// Sampler codes: slice for the global parameters, ordinary Metropolis, slice
// for every continuous parameter.
enum Sampler : std::int32_t { slice = 1, metropolis = 2, slice_all = 3 };

// Everything a step works on: the model, the settings and the families.
struct Chain_run {
  fpm_likelihood::Model m;
  std::int32_t sampler = slice;
  std::int32_t nobs = 0;
  std::int32_t nsweeps = 0;
  double tuner = 0.30000001192092896;
  double vscale = 1.0;                       // unit of the VT proposal
  alleles_class::Allele_data qtl;            // QTL allele record (pA)
  alleles_class::Allele_data drop;           // gene-dropping record (0.5)
  std::vector<mcmc_model::Mixed_data> fams;  // [1..nfam]
  const ped_class::Ped_data* work = nullptr;
  std::int32_t plevel = 0;
  // Room to put the families' likelihoods back after a rejected step.
  std::vector<double> saved;
};

// Left and right stepping-out budgets for J = trunc(10 U).
std::pair<std::int32_t, std::int32_t> slice_budgets(std::int32_t j);

// Triangular step of width s on the unit circle.
void triprop(double s, double& x);
// Bound check of slot k (and of the proportions).
void parbounds(std::int32_t k, std::int32_t& flag);
// Draws a proposal for slot k into mcmc_model::par.
void parprop(std::int32_t k, double tuner, double vscale, std::int32_t& flag);
// Slice and Metropolis updates of slot k.
void slprop(std::int32_t k, Chain_run& r, double oldlik, double& newlik);
void mhprop(std::int32_t k, Chain_run& r, double oldlik, double& newlik);
// One step: k in, the updated slot (0 after a genotype step) out.
void oneprop(std::int32_t iteration, std::int32_t& k, Chain_run& r, std::array<double, 7>& means,
             std::array<double, 7>& emp, double oldlik, double& newlik);

// Genotype and random-effect updates of one family in chain c.
void oneseg(std::int32_t iteration, Chain_run& r, std::int32_t c, mcmc_model::Mixed_data& fam);
void oneslice(std::int32_t k, Chain_run& r, double shape, std::int32_t c, mcmc_model::Mixed_data& fam);
void sliceprop(std::int32_t k, std::int32_t u, const std::vector<std::int32_t>& twins, std::int32_t c, double x,
               mcmc_model::Mixed_data& fam);
void simpol(double s, std::int32_t c, const mcmc_model::Mixed_data& fam);
void simmat(double s, std::int32_t c, const mcmc_model::Mixed_data& fam);
void isimped(const mcmc_model::Mixed_data& fam, const alleles_class::Allele_data& drop);
// Mode 1 set -> chain, 2 chain -> set, 3 swap (QTL q, chain c).
void set2hap(std::int32_t c, std::int32_t q, mcmc_model::Mixed_data& fam, std::int32_t mode);

}  // namespace fpm_steps
