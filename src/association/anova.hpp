// The association of a quantitative trait with one diploid marker: least
// squares on allele doses or genotype indicators, a likelihood-ratio test
// against the overall mean, and an empirical P-value by gene dropping with
// the trait values fixed; then the same allelic regression on the children
// whose parents are both typed, conditioned on the parental genotypes.
#pragma once
#include <cstdint>

#include "association/assoc.hpp"
#include "dataset/ped_class.hpp"

// The analysis of variance of one marker (Settings: traitcol, mode 1 or 2,
// founders_only, iter, mincnt, ordstat, freqweight, fixfreq); stored (out):
// the marker's statistic-store value.
void doanova(const assoc::Settings& s, const assoc::Scan_marker& m, const ped_class::Ped_data& ped,
             double& stored, std::int32_t plevel);
// The allelic regression conditioned on parental genotypes; stores nothing.
void cpganova(const assoc::Settings& s, const assoc::Scan_marker& m, const ped_class::Ped_data& ped,
              std::int32_t plevel);
