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

#include "association/tdt.hpp"
#include "dataset/ped_class.hpp"

namespace qtdt {

// Tests one marker against a quantitative trait.  scan: the trait's value
// column and the settings (tdtset other than 2: only the first qualifying
// offspring of each pedigree); parent_mode: 1 the maternal allele, 2 the
// paternal allele, 3 both alleles; name: the marker's 20-character name;
// markercol, loctyp: its storage column and type code; ped: the dataset; stat
// (in-out): the marker's statistic-store slot, set to the gene-drop P-value
// (with iter 0 the F test's), untouched when no offspring qualifies;
// plevel: >= 1 the report (2 adds the offspring and the replicates), -1 and
// 0 one summary line.
void qtdt(const tdt::Scan_settings& scan, std::int32_t parent_mode, std::string_view name,
          std::int32_t markercol, std::int32_t loctyp, const ped_class::Ped_data& ped, double& stat,
          std::int32_t plevel);

}  // namespace qtdt
