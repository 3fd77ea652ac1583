// The homozygosity test of one marker: observed against Hardy-Weinberg
// expected homozygosity in all typed individuals or the cases of a trait,
// Fis, a binomial z with its asymptotic P-value and a gene-drop P-value.
#pragma once
#include <cstdint>

#include "association/assoc.hpp"
#include "dataset/ped_class.hpp"

namespace homoz {

// Settings: traitcol (basics::missing for all typed individuals), code,
// threshold, freqweight, iter, mincnt, ordstat.  The members' untyped flags
// end marking who is not observed at the marker; pval (out): the marker's
// statistic-store value.
void dohomoz(const assoc::Settings& s, const assoc::Scan_marker& m, ped_class::Ped_data& ped,
             double& pval, std::int32_t plevel);

}  // namespace homoz
