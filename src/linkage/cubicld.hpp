// The closed-form haplotype estimate of two diallelic markers: the share e
// of double heterozygotes in coupling phase solves one cubic, whose roots
// are found in closed form and scored by their likelihood; from the
// haplotype counts follow r-squared, D' and the 1-df chi-square r2 T / 2
// (T gametes).
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

namespace cubicld {

// counts[1..]: the nine unphased genotype counts (data types 1 and 3, in
// two-locus genotype order) and/or the ten phase-known pair counts (types
// 2 and 3); single haplotypes are not used.  result: the chi-square's P,
// or r-squared / D' by selector (ld2::select_*).  Prints the summary line
// at plevel -1 or 0, nothing below -1.
void cubicld(std::string_view name1, std::string_view name2, std::int32_t data_type,
             const std::vector<double>& counts, std::int32_t selector, std::int32_t plevel, double& result);

}  // namespace cubicld
