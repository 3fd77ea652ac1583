// The state of the finite polygenic (mixed) model sampled by Markov chain
// Monte Carlo: a fixed vector of 50 parameter slots with names, status
// codes, proposal scales, bounds and tallies; the work area of the one
// proposal being built; and one `Mixed_data` record per family of a run.
// One model is fitted at a time; every `fpm` command starts the store
// afresh.  All arrays count from 1 (slot 0 unused).
//
// Slots 1..24 have fixed meanings (pA, a, d, AA, AB, BB, mu, VT, VA, VD, VG,
// VC, VS, VE, sdG, sdC, sdS, sdE, a2, d2, h2, c2, s2, e2); a run lays out
// the covariate coefficients from slot 25, then "log Shape" for a Weibull
// likelihood, then six realized statistics.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dataset/ped_class.hpp"

namespace mcmc_model {

inline constexpr std::int32_t nslots = 50;

// Fixed slots.
enum Slot : std::int32_t {
  pA = 1, a = 2, d = 3, AA = 4, AB = 5, BB = 6, mu = 7, VT = 8, VA = 9, VD = 10,
  VG = 11, VC = 12, VS = 13, VE = 14, sdG = 15, sdC = 16, sdS = 17, sdE = 18,
  a2 = 19, d2 = 20, h2 = 21, c2 = 22, s2 = 23, e2 = 24, first_cov = 25
};

// Status codes of paract.
enum Status : std::int32_t { absent = 0, estimated = 1, fixed = 2, derived = 3, realized = 4 };

// Log-likelihood of an impossible state, and the unbounded limits.
inline constexpr double impossible = -1e99;
inline constexpr double unbounded = 1e99;

extern std::array<double, nslots + 1> par;          // current values; -9999 "not given" while specifying
extern std::array<std::string, nslots + 1> parnam;  // names (slots 1..24 fixed)
extern std::array<std::int32_t, nslots + 1> paract; // status codes
extern std::array<double, nslots + 1> parscal;      // proposal scale or slice width
extern std::array<double, nslots + 1> blpar, bupar; // bounds
extern std::array<std::int32_t, nslots + 1> proptyp;  // proposals made / evaluations used
extern std::array<std::int32_t, nslots + 1> proprate; // proposals accepted / updates done
extern std::array<std::int32_t, nslots + 1> terms;    // estimated slots in slot order
extern std::int32_t nterms;
extern std::array<double, nslots + 1> epar, sdpar;  // running mean and sum of squared deviations
extern std::array<double, nslots + 1> batchse;      // Monte Carlo standard errors
extern std::vector<double> batch;                   // (slot, column) at slot*(ncolumns+1)+column
extern std::int32_t batch_columns;
extern const std::array<std::string, 3> algid;      // [1] "S" slice, [2] "M" Metropolis
extern std::int32_t gprop, grate;                   // genotype / random-effect proposals and acceptances
// Set when a density was not a number: the run ends with an error.
extern bool bad_density;

// Proposal work area for families of up to `capacity` members.
extern std::vector<std::int32_t> changes;  // [1..nchanges] member positions
extern std::int32_t nchanges;
extern std::vector<std::int32_t> sim;      // [1..n] marks of a polygenic proposal
extern std::vector<std::array<std::int32_t, 2>> set;  // [1..n] one QTL's alleles of one family
extern std::vector<double> newbval, newmval;          // [1..n] proposed values
extern double newfmu;
extern std::vector<std::int32_t> twins;  // co-twins of a slice update (room for n)

inline double& batch_el(std::int32_t slot, std::int32_t column) {
  return batch[static_cast<std::size_t>(slot) * static_cast<std::size_t>(batch_columns + 1) +
               static_cast<std::size_t>(column)];
}

// One family of a run: members 1..nmemb in dataset order, founders first.
struct Mixed_data {
  std::int32_t ped = 0;
  std::int32_t nmemb = 0;
  std::int32_t nfound = 0;
  std::int32_t nchains = 0;
  std::int32_t nqtl = 0;
  std::int32_t ncols = 0;             // ncov + 2: design columns, offset, event indicator
  std::vector<double> famlik;         // [1..nchains]
  std::vector<double> gtplik;         // [1..nchains]
  std::vector<std::int32_t> indiv;    // [1..nmemb] dataset index
  std::vector<std::int32_t> fa, mo;   // member positions, -9999 for founders
  std::vector<std::int32_t> twin;     // MZ co-twin position, -9999 none (always for founders)
  std::vector<double> trait;          // analysed value, -9999 missing
  std::vector<double> covs;           // (nmemb, ncols), see cov()
  std::vector<double> msf;            // Mendelian sampling factor
  std::vector<double> bvals;          // (nmemb, nchains), see bval()
  std::vector<double> blup;           // running prediction
  std::vector<double> mvals;          // (nmemb, nchains), see mval()
  std::vector<std::int32_t> alleles;  // (nmemb, nchains, nqtl, 2), see qtlall()
  std::vector<double> fammu;          // [1..nchains]

  double& cov(std::int32_t m, std::int32_t j) { return covs[at2(m, j, ncols)]; }
  double cov(std::int32_t m, std::int32_t j) const { return covs[at2(m, j, ncols)]; }
  double& bval(std::int32_t m, std::int32_t c) { return bvals[at2(m, c, nchains)]; }
  double bval(std::int32_t m, std::int32_t c) const { return bvals[at2(m, c, nchains)]; }
  double& mval(std::int32_t m, std::int32_t c) { return mvals[at2(m, c, nchains)]; }
  double mval(std::int32_t m, std::int32_t c) const { return mvals[at2(m, c, nchains)]; }
  std::int32_t& qtlall(std::int32_t m, std::int32_t c, std::int32_t q, std::int32_t k) {
    return alleles[at4(m, c, q, k)];
  }
  std::int32_t qtlall(std::int32_t m, std::int32_t c, std::int32_t q, std::int32_t k) const {
    return alleles[at4(m, c, q, k)];
  }

 private:
  static std::size_t at2(std::int32_t i, std::int32_t j, std::int32_t cols) {
    return static_cast<std::size_t>(i) * static_cast<std::size_t>(cols + 1) + static_cast<std::size_t>(j);
  }
  std::size_t at4(std::int32_t m, std::int32_t c, std::int32_t q, std::int32_t k) const {
    return ((static_cast<std::size_t>(m) * static_cast<std::size_t>(nchains + 1) + static_cast<std::size_t>(c)) *
                static_cast<std::size_t>(nqtl + 1) +
            static_cast<std::size_t>(q)) *
               3 +
           static_cast<std::size_t>(k);
  }
};

// Every slot absent, -9999, scale 0; slots 1..24 keep their names.
void clear_slots();
// Fills a fresh record for pedigree ped of the dataset: structure, sizes,
// -1e99 likelihoods, zero random effects and predictions.  Trait, design
// rows, sampling factors and QTL alleles are the caller's.
void setup_mix(std::int32_t ped, const ped_class::Ped_data& work, std::int32_t nchains, std::int32_t nqtl, std::int32_t ncols,
               Mixed_data& family);
// The proposal work area for families of up to n members.
void setup_props(std::int32_t n);
// Frees the work area.
void clean_props();

}  // namespace mcmc_model
