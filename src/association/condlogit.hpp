// Conditional logistic regression of an affection status within matched
// sets (strata): sibships, pedigrees or the levels of a stratum variable.
// The exact conditional likelihood of a stratum with m cases among n
// members is exp(x_C . b) / sum over every m-subset S of exp(x_S . b),
// x_C the sum of the cases' design rows; it is maximised by Newton-Raphson,
// every subset visited once per iteration by a minimal-change walk
// (percent::twidl), so that one running subset sum stands for the subset.
// `clr` fits a model of a list of variables, `sdt` (the sibship
// disequilibrium test) one marker's allele counts, marker by marker.
//
// Design matrix: one row per case or control of the informative strata
// (those with at least one of each), a stratum's rows consecutive, its
// cases first; no intercept.  Columns: the first marker of the list as
// counts of its alleles 2..nall, further markers as the mean of their two
// allele codes, a categorical trait by indicators of its levels 2..L,
// affection traits 0/1, anything else by value.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "dataset/alleles_class.hpp"
#include "dataset/covariate_data.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/ped_class.hpp"
#include "foundations/basics.hpp"

namespace condlogit {

// Stratum codes of getstrata and clreg (a positive code names a stratum
// variable: its value column for getstrata, its locus for clreg).
inline constexpr std::int32_t by_pedigree = -1;
inline constexpr std::int32_t by_sibship = -2;

// Strata of the selected members: stratum s holds members[start[s-1]+1 ..
// start[s]] (dataset indices), start[0] = 0.
struct Strata {
  std::int32_t nstrata = 0;
  std::vector<std::int32_t> start;    // [0..nstrata]
  std::vector<std::int32_t> members;  // [1..start[nstrata]]
  std::vector<double> values;         // work rooms of the stratum-variable form
  std::vector<std::int32_t> next;
};

// The strata of the members whose `untyped` flag is clear (the selection).
// code by_pedigree: one stratum per active pedigree, its selected members
// in member order (a pedigree without one gives an empty stratum).
// by_sibship: in each active pedigree with a founder, its selected
// non-founders; a member whose father or mother differs from those of the
// previous one opens a new stratum.  code >= 1: the value column of a
// stratum variable; each distinct observed value among the selected
// members of active pedigrees is a stratum, in ascending order of the
// values, its members in dataset order; members without a value are in no
// stratum.  The arrays are refilled (their room kept).
void getstrata(std::int32_t code, const ped_class::Ped_data& ped, Strata& s);

// The design of a fit.
struct Design {
  std::int32_t nstrata = 0;             // informative strata
  std::int32_t nrows = 0;               // rows (cases and controls)
  std::int32_t k = 0;                   // columns
  std::vector<std::int32_t> ncase;      // [1..nstrata]
  std::vector<std::int32_t> ncontrol;   // [1..nstrata]
  // [1..nstrata] how many alike strata each stands for (empty: one each)
  std::vector<std::int32_t> weight;
  std::vector<double> x;                // row r, column c at (r - 1) k + c
};

// Work rooms of pool_strata.
struct Pool_work {
  std::vector<std::int32_t> order, rep;
  std::vector<std::int64_t> first;
};

// The design with each set of identical strata (the same counts and the
// same rows in the same order) replaced by one stratum weighted by their
// number (the sum of their weights): the same likelihood in fewer subset
// walks.  The pooled strata keep the order of their first members.  A
// design is pooled before its fit when its strata repeat, as the sibships
// of a scan do at a marker of few alleles.
void pool_strata(const Design& d, Design& pooled, Pool_work& w);

// A stratum is refused when it has more subsets of its cases than this.
inline constexpr double subset_limit = 1e7;
// Newton-Raphson stops after this many iterations.
inline constexpr std::int32_t iteration_limit = 100;

// The outcome of logccs.
struct Fit {
  std::vector<double> beta;  // [1..k]
  std::vector<double> cov;   // packed lower triangle [1..k(k+1)/2], i(i-1)/2 + j
  double lrts = 0.0;         // conditional likelihood-ratio statistic against b = 0
  double score = 0.0;        // score statistic of b = 0
  std::int32_t iterations = 0;
  std::int32_t refused = 0;  // the stratum refused (status::too_large)
  double subsets = 0.0;      // its count of subsets
};

// Work rooms of logccs, kept by the caller so that repeated fits (one per
// marker) allocate nothing once the rooms have grown.
struct Fit_work {
  std::vector<double> g, info, inv, v, w, u, step;
  std::vector<int> p;
};

// C(n, m), exact while below 2^53, never below the true count's double.
double subsets(std::int32_t n, std::int32_t m);

// Fits the model of design d: beta, its covariance (the inverse of the
// information at the last beta evaluated), lrts = 2 (l - l0) of the last
// log-likelihood evaluated, and the score statistic g' I^-1 g at b = 0.
// Statuses: ok; status::no_convergence after iteration_limit iterations
// (the fit as it stands); status::singular when the last information
// matrix could not be inverted (a generalised inverse stood in);
// status::not_a_number when the likelihood could not be evaluated (beta,
// cov and lrts 0; the score too at the first iteration); status::too_large
// when a stratum has more than subset_limit subsets (refused, subsets:
// nothing fitted, all 0); status::interrupted at a pending interrupt (all
// 0).  plevel >= 2 prints the iterations and the notes of trouble.
[[nodiscard]] int logccs(const Design& d, Fit& fit, Fit_work& work, std::int32_t plevel);

// What clreg is asked to fit.
struct Clr_options {
  int mode = 1;                        // 1 `clr` (full report), 2 `sdt` (a scan line)
  std::int32_t strat = by_sibship;     // by_sibship, by_pedigree or a stratum locus
  std::int32_t marker = basics::missing;  // the list's first marker (allele counts), or missing
  std::int32_t plevel = 0;
};

// Where clreg leaves its results: the likelihood and parameter-count slots
// of the last-results store, its three statistics and its P-value.
struct Clr_slots {
  double& lik;
  std::int32_t& npar;
  std::array<double, 4>& statval;
  double& pval;
};

// What a clreg call found and fitted: the rows (cases and controls of the
// informative strata), the members of all strata, the columns k, the
// likelihood-ratio and score statistics with their P-values (1 without a
// fit) and logccs's status (ok when nothing was fitted for want of data).
struct Clr_result {
  std::int32_t rows = 0, cases = 0, controls = 0, strata = 0, members = 0, k = 0;
  double lrts = 0.0, p_lrt = 1.0, score = 0.0, p_score = 1.0;
  int status = 0;
};

// Fits the affection status (list[n], values 2 cases, 1 controls) on
// list[1..n-1] within the strata of o.strat over the members of active
// pedigrees with every value of the list (whose `untyped` flags are left
// clear, everybody else's set).  alleles: the frequencies of o.marker.
// Prints the title (mode 1), the report (mode 1, mode 2 at plevel >= 1)
// or the marker's summary line (mode 2 at plevel <= 0).  Results: npar the
// column count, lik 0, statval(1..2) the coefficient and variance of the
// marker's last column with a positive variance, pval the score test's
// P-value (1 without a fit); the coefficients and their covariance stay in
// as164_class::b and cov.  A `clr` fit (mode 1) whose outcomes are
// separated within the strata (numerics/separation.hpp) has no finite
// estimate: a note and the counts are printed, no table, the status is
// status::separated and pval is missing.
Clr_result clreg(const Clr_options& o, std::int32_t n, const std::vector<std::int32_t>& list,
           const locus_data::Locus_view& loci, const alleles_class::Allele_data& alleles,
           ped_class::Ped_data& ped, Clr_slots out);

// The head of the `sdt` scan at plevel <= 0: an empty line, the columns
// "Marker Typed Allels Chi-square Asy-P ST-P" and their dashes.
void sdthead();

}  // namespace condlogit
