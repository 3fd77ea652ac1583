// The quantitative transmission disequilibrium test: whether the alleles
// offspring received from their parents explain their trait values within
// groups of offspring whose parents have the same marker genotypes (mating
// types).  A linear model without intercept, one indicator per mating type
// and per allele the copies received, is fitted by Givens least squares; the
// allele terms are tested after the mating types with an F test, and a
// P-value by conditional gene dropping refits the model on simulated
// offspring genotypes.
#pragma once
#include <cstdint>
#include <string_view>

#include "dataset/ped_class.hpp"

// Tests one marker against a quantitative trait.  traitcol: the trait's
// value column; name: the marker's 20-character name; markercol, loctyp: its
// storage column and type code; freqweight: the `set wei` weighting; iter,
// mincnt: `set ite`, `set min`; tdtset: `set tdt` (other than 2: only the
// first qualifying offspring of each pedigree); parent_mode: 1 the maternal
// allele, 2 the paternal allele, 3 both alleles; ped: the dataset; stat
// (in-out): the marker's statistic-store slot, set to the gene-drop P-value
// (with iter 0 the F test's), untouched when no offspring qualifies;
// plevel: >= 1 the report (2 adds the offspring and the replicates), -1 and
// 0 one summary line.
void qtdt(std::int32_t traitcol, std::string_view name, std::int32_t markercol,
          std::int32_t loctyp, std::int32_t freqweight, std::int32_t iter, std::int32_t mincnt,
          std::int32_t tdtset, std::int32_t parent_mode, const ped_class::Ped_data& ped,
          double& stat, std::int32_t plevel);
