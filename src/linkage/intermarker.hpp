// Linkage between two markers from sibling pairs alone, without parental
// phase: the shares of alleles that full siblings have identical by descent
// at two linked markers are correlated, and their correlation r over the
// pairs estimates (1 - 2 theta)^2.  twopoi does one pair of markers: the
// IBD of every full-sibling pair at both markers (sibibd::nucibd), the
// correlation over the pairs typed at both, its 95% interval by Fisher's z,
// and the recombination fractions they imply, on one line.  Nothing is
// stored, and the dataset's untyped flags are left as they are: the
// genotype tables and flags are the call's own.
#pragma once
#include <cstdint>
#include <string_view>

#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"

namespace intermarker {

// The recombination fraction of a correlation x of IBD shares:
// (1 - sqrt(x))/2 for x > 0, else (also for not a number) 0.5.
double rtheta(double x);

// The correlation S21/sqrt(S11 S22) of two variables from their sums of
// squares and products, kept within [-1, 1] where rounding would take it
// past (two identical variables give exactly 1); not a number when either
// variable does not vary.
double correlation(double s11, double s21, double s22);

struct Options {
  std::int32_t column1 = 0, column2 = 0;  // storage columns of the markers
  std::string_view name1, name2;          // their names (20 characters)
  const alleles_class::Allele_data* alleles1 = nullptr;  // their allele frequencies
  const alleles_class::Allele_data* alleles2 = nullptr;
  std::int32_t plevel = 0;  // 2 and more: every pair listed
};

struct Result {
  std::int32_t sibships = 0;  // sibships with a member typed at both markers
  std::int32_t pairs = 0;     // pairs typed at both markers
  double r = 0.0;             // correlation of the IBD shares (missing when it has none)
  double lower = 0.0, upper = 0.0;  // its 95% limits (missing the same)
  double theta = 0.5, theta_low = 0.5, theta_high = 0.5;  // rtheta of r, upper, lower
};

// One pair of markers over the active pedigrees; prints its line (and at
// plevel >= 2 the pairs before it).  Without two pairs whose IBD varies at
// both markers the line shows "-" for r and the recombination fraction,
// and a note follows that there is nothing to estimate.
Result twopoi(const Options& o, const ped_class::Ped_data& work);

}  // namespace intermarker
