// The arithmetic of the finite polygenic model: derived parameters from the
// free ones, link and density functions, the contribution of one member, of
// the members of the change list, of one family and of all families, and
// the empirical summaries of the sampled state.  Everything reads and
// writes the store of mcmc_model.
//
// Link codes: 1 identity, 2 logit, 3 probit, 4 threshold (MFT), 5 log.
// Likelihood codes: 1 Gaussian, 2 binomial, 3 Poisson, 4 Weibull.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "dataset/alleles_class.hpp"
#include "quantgen/mcmc_model.hpp"

namespace fpm_likelihood {

enum Link : std::int32_t { identity = 1, logit = 2, probit = 3, mft = 4, log = 5 };
enum Lik : std::int32_t { gaussian = 1, binomial = 2, poisson = 3, weibull = 4 };

// What every routine of one run needs to know of the model.
struct Model {
  std::int32_t link = identity;
  std::int32_t lik = gaussian;
  std::int32_t nchains = 1;
  std::int32_t nqtl = 1;
  std::int32_t ncov = 0;
};

// Evaluation mode of a member: the chain's values, or the proposal buffers.
enum Mode : std::int32_t { current = 1, proposed = 2 };

// The bound or proportion check failed (see fpm_steps::parbounds), or an
// identity-link binomial genotype mean left [0, 1].
enum Flag : std::int32_t { valid = 0, below = 1, above = 2, proportions = 4 };

struct Member_terms {
  double pred = 0.0;  // mean after the link
  double mlik = 0.0;  // trait log-density
  double mgtp = 0.0;  // genotype and random-effect prior terms
};

// Running mean and sum of squared deviations (Welford's method).
struct Running {
  double n = 0.0, mean = 0.0, ss = 0.0;
  void add(double x) {
    n += 1.0;
    const double dx = x - mean;
    mean += dx / n;
    ss += dx * dx * (n - 1.0) / n;
  }
  double var() const { return ss / (n > 1.0 ? n - 1.0 : 1.0); }
};

// Genotype index of an allele pair: 1 AA, 2 AB (either order), 3 BB.
inline std::int32_t genotype_index(std::int32_t a1, std::int32_t a2) { return a2 * (a2 - 1) / 2 + a1; }

// ln x, 0 when x <= 0.
double ln(double x);
// e^x / (1 + e^x).
double alogit(double x);
// Identity-link binomial range check of the genotype means.
void chkbin(std::int32_t nqtl, std::int32_t& flag);

// The QTL allele record from the frequency p of allele A.
void genfreq(double p, alleles_class::Allele_data& alleles);
// Recomputes the derived parameters (and with QTLs the allele record).
void qtlmod(const Model& m, alleles_class::Allele_data& alleles);
// The mean of the linear predictor x under the link; thr the intercept.
// Under the threshold link x is a liability (without mu) and the mean the
// probability that it plus a normal residual of sd sdE reaches thr = mu;
// a binomial member's density under that link is the log of that
// probability (or of its complement), taken in the log.
double linfun(std::int32_t link, double x, double thr);
// Log-density of y.  A result that is not a number prints a diagnostic,
// sets mcmc_model::bad_density and scores as impossible.
double dens(double y, double p, double sd, double shape, double cens, std::int32_t lik);
// Weibull shape of the current parameters (1 for other likelihoods).
double shape_of(const Model& m);

// Linear predictor and its fixed part of member i in chain c.
void fpmpred(std::int32_t mode, std::int32_t i, std::int32_t c, const Model& m,
             const mcmc_model::Mixed_data& fam, double& pred, double& fixed);
// Contribution of founder i.
Member_terms seglf(std::int32_t mode, std::int32_t i, std::int32_t c, const Model& m, double shape,
                   const alleles_class::Allele_data& alleles, const mcmc_model::Mixed_data& fam);
// Contribution of non-founder i; lastmother tracks the sibship prior.
Member_terms seglnf(std::int32_t mode, std::int32_t i, std::int32_t c, std::int32_t& lastmother, const Model& m,
                    double shape, const alleles_class::Allele_data& alleles, const mcmc_model::Mixed_data& fam);
// Either of the two by position.
Member_terms member(std::int32_t mode, std::int32_t i, std::int32_t c, std::int32_t& lastmother, const Model& m,
                    double shape, const alleles_class::Allele_data& alleles, const mcmc_model::Mixed_data& fam);
// Recomputes famlik(c) and gtplik(c) of one family.
void seglik(const Model& m, std::int32_t c, const alleles_class::Allele_data& alleles, mcmc_model::Mixed_data& fam);
// Total log-likelihood of all families and chains; flag in/out (not 0:
// impossible, nothing evaluated).
void pedlik(const Model& m, alleles_class::Allele_data& alleles, std::vector<mcmc_model::Mixed_data>& fams,
            double& totlik, std::int32_t& flag);
// Contribution of the members of the change list at the chain's values.
void idxlik(const Model& m, double shape, std::int32_t c, const alleles_class::Allele_data& alleles,
            const mcmc_model::Mixed_data& fam, double& slik, double& sgtp);
// Empirical summaries of the current state (slots 1..6 of each; slot 0 unused).
void empval(const Model& m, const std::vector<mcmc_model::Mixed_data>& fams, std::int32_t nobs,
            std::array<double, 7>& means, std::array<double, 7>& emp);

}  // namespace fpm_likelihood
