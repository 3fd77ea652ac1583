// The haplotype relative risk: marker by marker, the alleles of affected
// offspring against the alleles their parents did not transmit to them (the
// parental control alleles), as a 2 x k table of allele counts with a
// Pearson chi-square, its asymptotic P-value and a P-value by unconditional
// gene dropping through the real pedigrees.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"

namespace hrr {

// Allele table: rows 1..nall of four columns [1..4]: control alleles,
// affected alleles, their total, the allele code.
using Hrr_table = std::vector<std::array<std::int32_t, 5>>;

// Pearson chi-square of the 2 x k table held in rows first..last: for each
// row with total n > 0, expected affected p n and control (1 - p) n; 0 when
// p is 0 or 1 or last < first.
double twobyk(std::int32_t first, std::int32_t last, const Hrr_table& table, double p);

}  // namespace hrr

// Tests one marker.  traitcol: the trait's value column; name: the marker's
// 20-character name; markercol: its storage column; iter, mincnt: `set ite`,
// `set min`; code, threshold: a comparison operator and threshold that
// dichotomise the trait (0 and missing without one: the value 2 is affected);
// ped: the dataset, whose untyped flags end as 1 for the non-founders of the
// active pedigrees without an observed genotype, 0 for everybody else
// there; alleles: the marker's frequencies (freq, `set wei`); pval (out):
// the gene-drop P-value (with iter 0 the asymptotic one); plevel: >= 1 the
// table (2 adds the probands and the replicates), -1 and 0 one summary line.
void dohrr(std::int32_t traitcol, std::string_view name, std::int32_t markercol, std::int32_t iter,
           std::int32_t mincnt, std::int32_t code, double threshold, ped_class::Ped_data& ped,
           const alleles_class::Allele_data& alleles, double& pval, std::int32_t plevel);

namespace hrr {

// The head of the `hrr` scan: the title for the trait between lines of 52
// dashes, the proband definition when a threshold was given, and at plevel
// 0 and below the column header.
void hrrhead(std::string_view trait, std::int32_t code, double threshold, std::int32_t plevel);

}  // namespace hrr
