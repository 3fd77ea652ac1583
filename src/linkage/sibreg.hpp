// Sibling-pair regression for linkage of a quantitative trait to a marker:
// a statistic of each sibling pair's two trait values is regressed on the
// pair's estimated share of marker alleles identical by descent, full and
// half siblings in one weighted least-squares fit.  The slope is tested
// one-sided by a t test and, on request, by Monte Carlo: the marker is
// dropped unconditionally through the real pedigrees, the real pattern of
// missing genotypes imposed, and the pairs of the observed fit refitted on
// the replicate genotypes.
//
// Modes (dependent variable Y and regressor x of a pair):
//   1 "Standard"  D^2 on IBD (lower tail: linkage makes the slope negative)
//   2 "CP-based"  (y1 - m)(y2 - m) on IBD
//   3 "Sham S+D"  (S^2 A - D^2 B)/V + C on (IBD - c0) G, the full-sib
//                 intercept held at 0
//   4 "V&H S+D "  D^2 and, in a second fit, S^2 on IBD, the slopes combined
//                 by their precisions
// with D = y1 - y2, S = y1 + y2 - 2m, c0 0.5 (full) or 0.25 (half) and the
// weights A, B, C, G of the sibling correlation r (r <= 0: 1, 1, 0, 4).
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"
#include "numerics/genedrop.hpp"
#include "foundations/basics.hpp"

namespace sibreg {

// The label of a mode in the title, 8 characters.
std::string_view mode_label(std::int32_t mode);

// The trait moments of the sibships: mean and variance over the
// non-founders of the active pedigrees, the full- and half-sibling
// correlations (missing when the variance is 0 or not a number), the pairs
// with both values and the largest sibship.
struct Moments {
  double mean = 0.0;
  double variance = 0.0;
  double r_full = 0.0;
  double r_half = 0.0;
  std::int32_t nfull = 0;    // full-sibling pairs with both values
  std::int32_t nhalf = 0;    // half-sibling pairs with both values
  std::int32_t pairs = 0;    // nfull + nhalf
  std::int32_t largest = 0;  // members of the largest sibship
};
// Prints the mean line at plevel >= 1, and with mode >= 2 the correlations.
Moments sibcor(std::int32_t traitcol, std::int32_t mode, const ped_class::Ped_data& work,
               std::int32_t plevel);

// Weights of a sibling correlation r.
struct Weights {
  double a = 1.0, b = 1.0, c = 0.0, g = 4.0;
};
Weights weights(double r);

// The variance factor of the pair (i, j): the mean of their values of the
// weight column when both are present, else 1 (1 without a weight column,
// weightcol missing).
double regwt(std::int32_t weightcol, std::int32_t i, std::int32_t j, const ped_class::Ped_data& work);

struct Options {
  std::int32_t traitcol = 0;
  std::int32_t mode = 1;
  double mean = basics::missing_real;      // given by the command, or missing
  double r = basics::missing_real;
  double variance = basics::missing_real;
  bool sim = false;
  std::int32_t iter = 200;
  std::int32_t mincnt = 20;
  std::int32_t weightcol = basics::missing;
  std::int32_t plevel = 0;
};

// One pair fitted: its place, its variance factor and its trait statistics
// (only the IBD estimate changes in a replicate).
struct Row {
  std::int32_t i = 0, j = 0;  // full: places within the sibship; half: individuals
  bool half = false;
  double w = 1.0;             // variance factor
  double y = 0.0;             // the dependent variable
  double s2 = 0.0;            // S^2 (the second fit of mode 4)
};
// A run of rows: a full sibship (first..last) or one half-sibling pair.
struct Record {
  bool half = false;
  std::int32_t first = 0, last = 0;  // sibship, or (l, m) of a half-sibling pair
  std::size_t row = 0, rows = 0;     // its rows
};

// Work kept by a scan between markers (sized once per command).
struct Work {
  genedrop::genotype_set g;     // dataset layout, rows 1..nobs
  genedrop::genotype_set drop;  // one pedigree's replicate, pedigree layout
  std::vector<double> ibd;
  std::vector<Record> records;
  std::vector<Row> rows;
  allele_frequencies::Named_column column;
  std::vector<double> cov, cov2, beta, vcov, scratch, w;
};

// The results of one marker.
struct Result {
  std::int32_t nfull = 0, nhalf = 0, sibships = 0, nind = 0, df = 0;
  double mean_ibd = basics::missing_real;
  double intercept = 0.0, se_intercept = 0.0, slope = 0.0, se_slope = 0.0, t = 0.0;
  double asy = 1.0, emp = 1.0;
  double score = 0.0, robust = 0.0;
  std::int64_t exceeded = 0, replicates = 0;
  double sim_mean = 0.0, sim_sd = 0.0;
  bool usable = false;
  // The pairs' trait values are all one value: nothing to regress, no test.
  bool constant = false;
};

// One marker: fits, prints (block at plevel >= 1, one summary line below)
// and sets p.  The untyped flags of the active pedigrees' members are left
// at the marker's status (0 observed, 1 not).  Pairs whose trait values
// are all equal test nothing: at plevel >= 1 their counts and the note
// "NOTE:  The trait does not vary among the pairs: there is no test.",
// below the summary line with "-" for t and the P-values; p is then
// missing and the Result constant.
Result sibpair(const Options& o, std::string_view trait, std::string_view marker, std::int32_t q,
               double mappos, ped_class::Ped_data& work, const alleles_class::Allele_data& alleles,
               Work& room, double& p);

}  // namespace sibreg
