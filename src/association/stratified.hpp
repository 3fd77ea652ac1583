// Stratified association between a case-control trait and an ordered
// exposure: the genotype of a diallelic marker (three levels: two copies of
// the first allele, the heterozygote, two copies of the second) or the
// distinct values of any other variable (level 1 the largest).  Within each
// stratum of a stratifying variable a rank score Z for the log odds ratio
// of the proportional-odds model and its information V are worked out from
// the level-by-status counts; the strata are pooled by fixed effect (score
// chi-square (sum Z)^2 / sum V) and by random effects (DerSimonian-Laird),
// with the homogeneity chi-square Q.  `str` reports the common association,
// `int` the heterogeneity between strata.
//
// Counts of one stratum: controls[l] and cases[l] for levels l = 1..e.
// With c, d the controls and cases at level l, R, A the cases below and
// above it, C, B the controls below and above it, n_case the stratum's
// cases and N its members:
//   num = sum c (R - A);
//   X   = sum c (n_case - d) + (N - c - d) c d + 2 c R A + 2 d C B;
//   Z = num / (N + 1), V = X / ((N + 1)(N + 2)) + Z^2 / (N + 2),
//   theta = Z / V (0 when V is 0): positive when cases lie at lower levels.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"
#include "foundations/basics.hpp"

namespace stratified {

// One stratum's score, information and share of the pooled statistics.
struct Stratum {
  double value = 0.0;       // the stratifying variable's value
  std::int32_t n = 0;       // members used
  std::int32_t ncase = 0;
  std::int32_t nctrl = 0;
  double z = 0.0;
  double v = 0.0;
  double theta = 0.0;
  double het = 0.0;         // (theta - theta_FE)^2 V, once pooled
  double case_freq = 0.0;   // first allele among cases (marker exposure)
  double ctrl_freq = 0.0;   // ... and among controls
};

// The pooled results over the strata.
struct Pooled {
  std::int32_t strata = 0;  // E, strata with members
  std::int32_t informative = 0;  // K, strata with V > 0
  double sum_z = 0.0, sum_v = 0.0, sum_v2 = 0.0;
  double theta_fe = 0.0, chi_fe = 0.0;
  double q = 0.0;           // homogeneity chi-square
  double tau2 = 0.0;        // between-strata variance
  double chi_re = 0.0, theta_re = 0.0, var_re = 0.0;
  double p_fe = 1.0, p_re = 1.0, p_het = 1.0;
  std::int32_t df_het = 0;  // max(K - 1, 0)
};

// Z, V and theta of one stratum from its counts controls[1..e] and
// cases[1..e] (slot 0 unused); n, ncase, nctrl too.
void score(std::span<const std::int32_t> controls, std::span<const std::int32_t> cases,
           std::int32_t e, Stratum& s);

// Pools strata[1..E] (slot 0 unused): fills each stratum's het and the
// pooled record.  The random-effects variance is (Q - max(E - 1, 1)) /
// (sum V - sum V^2 / sum V), 0 when negative or when sum V is 0.
Pooled pool(std::span<Stratum> strata);

// The command's choices.  The exposure is a marker when exposure_type is a
// marker type code; its frequencies (freq) are then in the allele record
// given to whitehead.
struct Whitehead_options {
  std::int32_t traitcol = 0;       // value column of the trait
  std::int32_t code = 0;           // comparison operator that dichotomises it, 0 none
  double threshold = basics::missing_real;
  std::string_view name;           // the exposure's name
  std::int32_t exposure_col = 0;   // its storage column (first allele column of a marker)
  std::int32_t exposure_type = 0;  // its type code
  std::string_view stratum_name;
  std::int32_t stratum_col = 0;    // value column of the stratifying variable
  std::int32_t stratum_type = 0;
  std::string_view stratum_labels; // its category labels (get_notes)
  std::int32_t mode = 1;           // 1 `str` (pval P_FE), 2 `int` (pval P_het)
};

// The per-stratum counts of one call, kept by the caller between markers
// so that a scan allocates nothing per marker.
struct Whitehead_work {
  std::vector<double> stratum_values;  // the distinct stratum values, sorted
  std::vector<double> exposure_values; // a variable exposure's distinct values, sorted
  std::vector<std::int32_t> counts;    // (stratum, level, status) counts
  std::vector<Stratum> strata;         // [1..E]
};

// Tests one exposure.  ped: the dataset, whose untyped flags of the members
// of active pedigrees end as 0 for the members used (trait status 1 or 2,
// stratum value and exposure known; a marker exposure observed) and 1 for
// the others; alleles: the marker exposure's frequencies; pval (out): P_FE
// (mode 1) or P_het (mode 2), 1 for a marker without exactly two alleles, no
// member used or a single exposure level; plevel: >= 1 the table, -1 and 0
// the summary line.
void whitehead(const Whitehead_options& o, const alleles_class::Allele_data& alleles,
               ped_class::Ped_data& ped, Whitehead_work& work, double& pval, std::int32_t plevel);

// The head of the command: the title for the trait and the stratifying
// variable between lines of 62 dashes, the case definition when a
// threshold was given, and at plevel -1 and 0 the column header.
void strhead(std::string_view trait, std::string_view stratum, std::int32_t code, double threshold,
             std::int32_t plevel);

// The summary line of one exposure (fields separated by outstream::tabsep).
void summary(std::string_view name, std::int32_t n, const Pooled& p, std::int32_t mode);

}  // namespace stratified
