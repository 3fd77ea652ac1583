// The Jonckheere-Terpstra test of a monotone trend of a quantitative trait
// over the genotypes of a marker, taken in the order of their genotype
// index (allele positions a <= b: a + b(b-1)/2).  Relatives are not
// independent, so the statistic is referred to its distribution under the
// null by gene dropping the marker through the pedigrees (mode 1) or by
// permuting the trait values over the fixed genotypes (mode 2): a Wald P
// from the simulated mean and variance and a two-sided empirical P.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"

namespace trend {

// The groups of n genotype indices sorted ascending (sorted[1..n]): their
// number, and start[1..ngroups + 1] the first position of each run of equal
// indices, start[ngroups + 1] = n + 1.  start is grown when shorter.
//   {1, 1, 3, 3, 3}  ->  2 groups, start {1, 3, 6}.
void groupgenos(std::int32_t n, const std::vector<std::int32_t>& sorted, std::int32_t& ngroups,
                std::vector<std::int32_t>& start);

// JT = sum over groups g < h, x in h, y in g of 1 (x > y), 1/2 (x = y), 0
// (x < y); values[1..n] laid out group after group as start says.  0 with
// fewer than two groups.
//   groups {1, 2} and {3, 4, 5}  ->  6.
void terpstra(std::int32_t ngroups, const std::vector<std::int32_t>& start,
              const std::vector<double>& values, double& jt);

struct Trend_options {
  std::int32_t mode = 1;  // 1 gene dropping, 2 permutation
  std::int32_t markercol = 0, traitcol = 0;
  std::int32_t iter = 0, mincnt = 20, ordstat = 10;
  std::int32_t plevel = 0;
};

// One marker: the members of the active pedigrees with a trait value and
// an observed genotype (their untyped flags cleared, the others' set), the
// observed JT, the replicates (gene dropping stops once both the
// exceedances and the non-exceedances reach mincnt; permutation makes iter;
// the observed sample counts as one more replicate on the rarer side when
// the limit stops them), the Wald P (1 when the simulated variance is 0)
// and the empirical P, which goes to pval (1 for a monomorphic marker).
// plevel 0 and below print the summary line, 1 and more the detailed
// block, 2 each replicate's statistic, 3 its genotypes and values.
void simtrend(const Trend_options& o, std::string_view name, ped_class::Ped_data& work,
              const alleles_class::Allele_data& alleles, double& pval);

}  // namespace trend
