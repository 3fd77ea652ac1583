// Regressions of a trait on an intercept and a list of loci: the linear
// model by least squares (regress) and the generalised models by IRLS
// (binreg: logistic, Poisson, Weibull, exponential, extreme value), with
// the gene-dropping test of the list's first marker and the combination
// of fits over imputations of that marker (mibinreg).
//
// A model is a locus list list[1..n]: list[1..n-1] the covariates, list[n]
// the trait.  Design columns (p in all): the intercept; the chosen marker
// (the list's first active marker) as counts of its alleles 2..nall
// (allelic coding 1) or indicators of its genotypes after 1/1 in the
// order 1/2, 2/2, 1/3, 2/3, 3/3, ... (any other coding); another marker
// as the mean of its allele codes; an affection trait as value - 1; a
// categorical trait as indicators of its levels after the first; anything
// else by value.  A member takes part when every position of the list is
// observed (covariate_data::complete).
//
// Coefficient P-values are two-tailed, 2 zp(|b| / SE).
//
// Example: x = 1..5, y = 2, 4, 5, 4, 5: `reg y on x` gives x's beta 0.6000
// (SE 0.2828), the intercept 2.2000 (t 2.3452, flag "+  "), mean square
// error 0.8000 on 3 df, R**2 0.6000 and the likelihood measure
// 5 ln(6 / 2.4) = 4.5815 with 3 residual degrees of freedom.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/alleles_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/ped_class.hpp"
#include "foundations/basics.hpp"
#include "models/glm_fit.hpp"

namespace regression {

// Where a fit leaves its results: a likelihood and parameter-count slot of
// the last-results store, and the P-value.
struct Fit_slots {
  double& lik;
  std::int32_t& npar;
  double& pval;
};

// Modes of regress.
inline constexpr int print_mode = 0;      // the table and the summary
inline constexpr int residual_mode = 1;   // the trait's values become residuals
inline constexpr int impute_mode = 2;     // missing trait values become predictions
inline constexpr int predict_mode = 3;    // every value becomes the prediction
inline constexpr int complete_only = 10;  // added: predictions only from complete covariates
inline constexpr int silent_mode = -1;    // nothing printed (starting values)
inline constexpr int scan_mode = -2;      // one summary line per marker column

struct Regress_options {
  int mode = print_mode;
  std::int32_t marker = basics::missing;  // the chosen marker, or missing
  int coding = 1;                         // 1 allelic, other genotypic
  std::int32_t plevel = 0;
};

// What a fit found, for its callers.
struct Regress_result {
  std::int32_t nobs = 0;     // members used
  std::int32_t total = 0;    // members of active pedigrees
  std::int32_t p = 0;        // design columns
  std::int32_t written = 0;  // values written by the prediction pass
  double b = 0.0, se = 0.0;  // the chosen marker's last column
};

// The linear regression of list[n] on list[1..n-1] over the members of
// active pedigrees.  pval is set to 1 and, in scan_mode, to the P of the
// marker's last column; lik := nobs (ln SST - ln SSE), npar := the
// residual degrees of freedom.  The coefficients, their covariance and the
// triangle stay in as164_class.  Modes 1 to 3 (and 11 to 13) rewrite the
// trait's values.  status::no_observations (after "No usable
// observations." when printing) when no member is complete: lik and npar 0.
// status::no_variation ("ERROR: The trait takes one value only among the
// members in the fit." but in silent_mode) when every member used has the
// same trait value: nothing fitted, lik and npar 0, pval missing.
[[nodiscard]] int regress(const Regress_options& o, std::int32_t n, const std::vector<std::int32_t>& list,
                          const locus_data::Locus_view& loci, const alleles_class::Allele_data& alleles,
                          ped_class::Ped_data& ped, Fit_slots out, Regress_result* result = nullptr);

// regress in scan_mode for marker o.marker, one marker of a scan after
// another: the same lines and results, with the members and covariate
// values that do not depend on the marker kept for the scan under way
// (markerscan::current_scan), so that each marker costs one pass over its
// genotypes.  The list holds the covariates, the marker (last of them) and
// the trait; other lists, genotypic coding, and marker or categorical
// covariates are fitted by regress itself.  A trait of one value among the
// members complete for the covariates gives status::no_variation and pval
// missing at every marker, its error printed once a scan.
[[nodiscard]] int regress_scan(const Regress_options& o, std::int32_t n, const std::vector<std::int32_t>& list,
                               const locus_data::Locus_view& loci, const alleles_class::Allele_data& alleles,
                               ped_class::Ped_data& ped, Fit_slots out);

// What binreg is asked to fit.
struct Glm_options {
  int model = 2;                          // glm_types code 2..6
  std::int32_t offset = basics::missing;  // offset variable (quantitative)
  std::int32_t censor = basics::missing;  // censoring variable (affection: 2 event, 1 censored)
  std::int32_t marker = basics::missing;  // the chosen marker
  int coding = 1;
  bool sim = false;       // the gene-dropping test of the chosen marker
  bool useimp = false;    // markers need not be observed: unobserved ones by expectation
  bool fixshape = false;  // the Weibull shape kept
  // A logistic response made of a comparison (comp_ops code 15..22 and
  // its threshold): a case where the comparison holds, a control where it
  // does not.  Any other code: the trait's own affection coding.
  int code = 0;
  double threshold = basics::missing_real;
  std::int32_t iter = 0, mincnt = 0;
  std::int32_t plevel = 0;
};

// Where binreg leaves its results.
struct Glm_slots {
  double& lik;                      // the deviance
  std::int32_t& npar;               // p
  std::array<double, 4>& statval;   // (1) the marker's coefficient, (2) its variance, (3) simulated variance
  double& pval;
};

struct Glm_result {
  std::int32_t n = 0, total = 0, events = 0, passes = 0, p = 0;
  double deviance = 0.0;
};

// The generalised linear regression of list[n] on list[1..n-1] (model,
// offset and censoring of o).  shape: in, the shape (offset multiplier);
// -9999 on entry receives the final shape.  The untyped flags of the
// members of active pedigrees are set, and cleared for the members used.
// Statuses: ok; status::no_observations, status::one_outcome (nothing to
// fit, reported, results 0 and pval 1); status::no_events (a Weibull or
// extreme-value fit without an event, refused with an error); and the
// fits that give no estimate, each told by a note at plevel >= 0 with the
// counts of the data but no coefficient table, the results 0 and pval
// missing: status::separated (a logistic fit whose outcomes are
// separated, numerics/separation.hpp), status::singular (a column aliased
// by the others), status::not_a_number and status::no_convergence (a fit
// that ran away or did not settle in 201 passes).
[[nodiscard]] int binreg(const Glm_options& o, std::int32_t n, const std::vector<std::int32_t>& list,
                         const locus_data::Locus_view& loci, const alleles_class::Allele_data& alleles,
                         ped_class::Ped_data& ped, double& shape, Glm_slots out, Glm_result* result = nullptr);

// binreg for marker o.marker of a scan (`ass <aff> snp`): the same
// results.  A quiet (plevel < 0) logistic fit of the trait on the SNP alone
// (list: the marker, the trait), without offset or imputed genotypes, is
// fitted on the counts of cases and members of each allele count, which
// give the same likelihood, passes and estimates as the members one by
// one, and so are the pseudosamples of its gene-dropping test (from the
// same draws); any other fit is binreg's.  The members used
// keep their untyped flags clear, the others set.  The grouped fit's
// statuses are binreg's: status::separated when the cases and controls of
// the allele counts are separated, status::singular when the members
// have one allele count, status::not_a_number when the fit runs away
// (each with pval missing).
[[nodiscard]] int binreg_scan(const Glm_options& o, std::int32_t n, const std::vector<std::int32_t>& list,
                              const locus_data::Locus_view& loci, const alleles_class::Allele_data& alleles,
                              ped_class::Ped_data& ped, double& shape, Glm_slots out);

// ---- the scans' markers worked out ahead ----------------------------------
// The markers of a scan of regress_scan's or binreg_scan's fast forms can be
// fitted on several threads (markerscan's ahead loop), each exactly as
// regress_scan or binreg_scan fits it: snp_plan once on the calling thread
// before the loop reads the members and their values; then for each marker
// snp_work_out on any thread, which reads the plan and the dataset and
// writes only its room, its result and its text (the lines regress_scan or
// binreg_scan would print); then, in marker order on the calling thread,
// the text printed and the result stored.  A marker that snp_work_out does
// not take (result.done false: a SNP still held as a .bed record, a marker
// of other than two alleles in a logistic fit, a fit regress must make) is
// fitted by regress_scan or binreg_scan there.  A plan whose fits run a
// gene-dropping test, or print more than the scan's lines, takes no marker
// (ahead false): the draws come from the one generator, marker after marker.
//   regression::Snp_plan plan;
//   regression::snp_plan(true, o, {}, n, list, view(), ped, plan);
//   ... ahead: regression::snp_work_out(plan, m, freqs, ped, room, fit, text);
//   ... after the loop: regression::snp_finish(plan, last, freqs, ped);
// where last is the last marker of the scan when it was worked out ahead.
//   A linear plan of a trait of one value among its members leaves every
// marker's result no_variation; the scan says so once (snp_one_value_error).

// The members of a scan's fits and what it reads of them once.
struct Snp_plan {
  bool linear = false;
  bool ahead = false;  // the markers can be worked out ahead
  bool grouped = false;  // a logistic fit of the SNP alone, from the counts by allele count
  Regress_options regress;
  Glm_options glm;
  std::int32_t n = 0;
  std::vector<std::int32_t> list;
  std::vector<std::int32_t> key;      // the list but the marker
  std::int32_t total = 0;             // members of active pedigrees
  std::int32_t k = 0;                 // covariates
  std::vector<std::int32_t> members;  // members complete for the list but the marker
  std::vector<double> values;         // the linear fit: each one's k covariate values and trait, k + 1 a member
  std::vector<double> base;           // cross products of (1, covariates, trait) over the members
  bool one_value = false;             // the linear trait takes one value among the members
  // The logistic fits: each member's outcome [1..nobs] (0 control, 1 case,
  // 2 no value), and with covariates each member's design row (the
  // intercept and the k covariates, k + 1 a member) and response.
  std::vector<std::uint8_t> outcome;
  std::vector<double> rows, y;
  // The same by columns, 1-based: column j (0 the intercept, k + 1 the
  // response) of member u at j nobs + u.
  std::vector<double> columns;
};

// The room of the fits of one thread's markers, kept for the scan.
struct Snp_room {
  std::vector<double> a, u, row, left;        // the linear fit's cross products
  std::array<std::vector<double>, 3> sums;    // and its sums by allele count
  std::vector<double> r, b, cov, alias_work;  // the last fit's triangle, coefficients and covariance
  glm_fit::Glm_problem glm;                   // the logistic fit with covariates
  // and its rows in place (1-based): the SNP's allele counts, 1 a member
  // with a genotype (0 one left out), the variances and working responses.
  std::vector<double> counts, kept, variances, responses;
  std::vector<double> separation;             // the rows the separation test reads
  std::int32_t np = 0;                        // the triangle's columns (0: no fit made)
};

// One marker's results.
struct Snp_fit {
  bool done = false;  // worked out
  int status = 0;
  double lik = 0.0;
  std::int32_t npar = 0;
  std::array<double, 4> statval{};
  double pval = 1.0;
};

// Plans the scan of the list (list[n] the trait, list[n - 1] the marker):
// linear with o, else logistic with g.  ahead tells whether markers can
// be worked out ahead.  Nothing is printed.
void snp_plan(bool linear, const Regress_options& o, const Glm_options& g, std::int32_t n,
              const std::vector<std::int32_t>& list, const locus_data::Locus_view& loci,
              const ped_class::Ped_data& ped, Snp_plan& plan);
// Marker m's fit, its lines appended to text (alleles: its frequencies).
void snp_work_out(const Snp_plan& plan, std::int32_t m, const locus_data::Locus_view& loci,
                  const alleles_class::Allele_data& alleles, const ped_class::Ped_data& ped, Snp_room& room,
                  Snp_fit& fit, std::string& text);
// The error of a linear trait of one value among its members.
std::string_view snp_one_value_error();
// After a scan whose last marker m was worked out ahead: its fit's
// triangle (as164_class) and the untyped flags of the members as the fit
// of one marker after another leaves them.
void snp_finish(const Snp_plan& plan, std::int32_t m, const locus_data::Locus_view& loci,
                const alleles_class::Allele_data& alleles, ped_class::Ped_data& ped);

// The combination of replicate fits by Rubin's rules: the running sums of
// the imputation loop and what they give.
struct Mi_sums {
  std::int32_t m = 0;     // replicates
  double d1 = 0.0;        // the first replicate's deviance
  double s = 0.0;         // sum of exp((d1 - d_r) / 2)
  double q = 0.0, b = 0.0;  // running mean of the coefficient, sum of squared deviations
  double w = 0.0;         // sum of the within-replicate variances
  double psum = 0.0;      // sum of the replicates' P-values
};
void mi_add(Mi_sums& s, double deviance, double beta, double variance, double pval);
struct Mi_result {
  double deviance = 0.0;   // d1 - 2 ln(s / m)
  double se = 0.0;         // sqrt(w) (m = 1), sqrt(T) (m >= 2)
  double pval = 1.0;       // the Wald P (two-tailed)
  double averaged = 1.0;   // mean of the replicates' P-values
  double between = 0.0, within = 0.0, total = 0.0;  // B', W/m, T
  double df = 0.0;         // Rubin's degrees of freedom (infinite when B' = 0)
};
Mi_result mi_combine(const Mi_sums& s);

// binreg over nrepl imputations of the chosen marker's untyped genotypes
// (newstart from impute), combined by mi_combine; trait the response's
// locus (for the report).  Stops after the replicate during which an
// interrupt arrived.  Statuses of newstart or binreg end the loop.
[[nodiscard]] int mibinreg(const Glm_options& o, std::int32_t nrepl, std::int32_t n,
                           const std::vector<std::int32_t>& list, const locus_data::Locus_view& loci,
                           const alleles_class::Allele_data& alleles, const alleles_class::Allele_data& impute,
                           ped_class::Ped_data& ped, double& shape, Glm_slots out);

}  // namespace regression
