// Case-parent trios at one marker (Schaid and Sommer 1993): every affected
// child typed with both parents is a trio, classified by the parents'
// mating type and the child's genotype in copies of one test allele (the
// other alleles pooled).  Two log-linear likelihood-ratio tests of the
// child's genotypic relative risks RR1 (one copy) and RR2 (two copies):
//  - HWE: the parents' alleles in Hardy-Weinberg proportions and random
//    mating (16 cells: the orderings of the four parental alleles);
//  - CPG: conditional on the parents' genotypes (8 cells: the children of
//    the three informative mating types).
// Each gives RR1 and RR2 with 95% limits and the attributable risk; the
// CPG test's P-value is the routine's result.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "dataset/ped_class.hpp"
#include "foundations/basics.hpp"

namespace nucseg {

// The trio counts c1..c10 (slot 0 unused), by mating type (copies of the
// test allele in the two parents) and the child's copies:
//   c1 2x2:2  c2 2x1:2  c3 2x1:1  c4 2x0:1  c5 1x1:2  c6 1x1:1  c7 1x1:0
//   c8 1x0:1  c9 1x0:0  c10 0x0:0
using Cells = std::array<std::int32_t, 11>;

// The cell of a trio from the copies in father, mother and child; the
// child's copies must be possible for the mating (the callers check it).
std::int32_t cell(std::int32_t father, std::int32_t mother, std::int32_t child);

// The two designs, row after row (1-based, slot 0 unused): hwemod 16 rows
// of intercept, test alleles among the four parental alleles, child
// heterozygous, child homozygous for the test allele; cpgmod 8 rows of the
// mating types 2x1, 1x1 and 1x0, child heterozygous, child homozygous.
inline constexpr std::int32_t hwe_rows = 16, hwe_cols = 4;
inline constexpr std::int32_t cpg_rows = 8, cpg_cols = 5;
extern const std::vector<double> hwemod;  // 1 + 16 x 4 values
extern const std::vector<double> cpgmod;  // 1 + 8 x 5 values

// The observed vector of each design, y[1..16] and y[1..8]: a cell shared
// by two orderings enters each as one half.
void hwe_counts(const Cells& c, std::vector<double>& y);
void cpg_counts(const Cells& c, std::vector<double>& y);

// One test: the deviances of the null fit (the leading columns without the
// child's genotype) and the full fit, their coefficients (1-based), the
// chi-square on 2 df (null less full deviance) and its P, the relative risks
// with their 95% limits and the attributable risk.
struct Model {
  double null_deviance = 0.0, full_deviance = 0.0;
  std::vector<double> null_beta, full_beta, null_cov, full_cov;
  double chisq = 0.0, p = 1.0;
  double rr1 = 1.0, rr1_low = 1.0, rr1_high = 1.0;
  double rr2 = 1.0, rr2_low = 1.0, rr2_high = 1.0;
  double attributable = 0.0;
};

// Both tests of a set of cells: n the trios, p0 the test allele's
// frequency from the null HWE fit (behind the expected mating types), p
// from the full one (behind the attributable risks).
struct Fit {
  std::int32_t n = 0;
  double p0 = 0.0, p = 0.0;
  Model hwe, cpg;
};
void fit(const Cells& c, Fit& f);

// The settings of one run: the trait's value column, a comparison operator
// and threshold that make it binary (code 0 and missing: the value 2 is
// affected), `set wei` (freqweight), and the test allele's code (below 1:
// the most frequent allele, the first of equals).
struct Options {
  std::int32_t traitcol = 0;
  int code = 0;
  double threshold = basics::missing_real;
  std::int32_t freqweight = 0;
  std::int32_t allele = basics::missing;
};

// What a run found: the cells, the test allele's code, the code shown for
// the other alleles (the second allele of a two-allele marker, else 0 for
// them pooled), and the fits.
struct Result {
  Cells cells{};
  std::int32_t test = basics::missing;
  std::int32_t other = 0;
  Fit fit;
};

// Tests one marker.  name: its 20-character name; markercol, markertype:
// its storage column and type code; ped: the dataset; pval (out): the CPG
// P-value.  A trio whose child cannot have come from the parents'
// genotypes is left out.  plevel: >= 1 the table of the mating types and
// both tests (2 lists the trios first), -1 and 0 one summary line, below
// that nothing.  No trios: chi-squares 0 and P 1.
void nucseg(const Options& o, std::string_view name, std::int32_t markercol, std::int32_t markertype,
            ped_class::Ped_data& ped, double& pval, std::int32_t plevel, Result& result);
void nucseg(const Options& o, std::string_view name, std::int32_t markercol, std::int32_t markertype,
            ped_class::Ped_data& ped, double& pval, std::int32_t plevel);

// The summary table's columns: "Marker", "Typed", "Allele", "Chi-square",
// "Asy P " separated as the lines are (outstream::tabsep).
void head();

}  // namespace nucseg
