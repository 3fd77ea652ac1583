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
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dataset/allele_frequencies.hpp"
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

// The members a marker exposure can use, whatever their genotype: in an
// active pedigree, trait status 1 or 2, stratum value known.  A scan makes
// them once (markerscan::current_scan).
struct Members {
  std::uint64_t scan = 0;             // the scan they were made for, 0 none
  std::vector<std::int32_t> who;      // dataset index of each
  std::vector<std::int32_t> cell;     // 2 (stratum - 1) + status - 1 of each
  std::vector<double> strata;         // the distinct stratum values, sorted
  // For SNPs still held as .bed records (ped_class::Pending_snps): the
  // runs of members of active pedigrees (first member - 1, count); for
  // each cell the low bit of its members' two-bit codes in words of the
  // record (words of them a cell), and its members no sample names.
  std::vector<std::pair<std::int32_t, std::int32_t>> active;
  std::size_t words = 0;
  std::vector<std::uint64_t> masks;
  std::vector<std::int32_t> unsampled;
};
void prepare(const Whitehead_options& o, const ped_class::Ped_data& ped, Members& m);

// The work of one marker, kept between markers (one for each thread of a
// scan that works markers out ahead).
struct Marker_room {
  alleles_class::Allele_data rec;           // frequencies of a marker worked out ahead
  allele_frequencies::Named_column column;
  std::vector<std::uint8_t> codes;          // level of each member (0 not observed)
  std::vector<std::int32_t> counts;         // (cell, level) counts
  std::vector<std::int64_t> tally;          // (cell, record code) counts
  std::vector<Stratum> strata;              // [1..E], the strata with members typed
};

// One exposure's results.
struct Exposure_result {
  bool tested = false;    // false: a marker without exactly two alleles
  std::int32_t used = 0;  // N
  std::int32_t levels = 0;  // e
  Pooled pooled;
};

// Counts and pools a diallelic marker exposure (column q, its two alleles
// in `alleles`) over the members m: room.strata and r.  Reads nothing but
// its arguments, so markers may be worked out on several threads.
void count_marker(const Members& m, std::int32_t q, const alleles_class::Allele_data& alleles,
                  const ped_class::Ped_data& ped, Marker_room& room, Exposure_result& r);

// count_marker for a SNP still held as the .bed record `record`
// (pending_snps::record_at) of type loctyp: its frequencies (into room.rec)
// and counts from the record's codes.  Reads nothing but its arguments.
void count_record(const Members& m, std::int32_t q, std::int32_t loctyp, std::int32_t record,
                  const ped_class::Ped_data& ped, Marker_room& room, Exposure_result& r);

// The summary line of one exposure added to out (with its end): the line
// of no test (chi-square 0, P 1, a blank flag) when r has no member or a
// single level.
void summary_text(std::string_view name, const Exposure_result& r, std::int32_t mode, std::string& out);

// The P-value an exposure's test keeps: P_FE (mode 1) or P_het (mode 2),
// 1 without a test.
inline double kept(const Exposure_result& r, std::int32_t mode) {
  if (!r.tested || r.used == 0 || r.levels < 2) return 1.0;
  return mode == 2 ? r.pooled.p_het : r.pooled.p_fe;
}

// Everything one call keeps between markers.
struct Whitehead_work {
  Members members;
  Marker_room room;
  std::vector<double> exposure_values;  // a variable exposure's distinct values, sorted
  std::string line;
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

}  // namespace stratified
