// The effective number of independent tests of a scan over the active
// autosomal markers: each marker adds between 0 and 1, from its largest
// correlation r (the square root of the pair's r-squared) with the earlier
// markers within a window of map distance, at most 50 back; and the
// per-test significance level that keeps an experiment-wide level.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "dataset/alleles_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/ped_class.hpp"
#include "linkage/twold.hpp"

namespace moskvina {

// The share of a marker whose largest r with earlier markers is maxr, at
// the critical level alpha: 0 from r 0.999 on, else
// sqrt(1 - maxr^(-1.31 log10 alpha)).
double share(double maxr, double alpha);

// r between the current marker k and the earlier marker j (locus numbers;
// their frequencies and allele positions in current and earlier, counted
// over all observed members without weights): the square root of
// the pair's r-squared with parental phases, no Monte Carlo test and no
// output; 0 when the pair cannot be analysed.
void moskld(std::int32_t maxhap, std::int32_t k, std::int32_t j, const locus_data::Locus_view& loci,
            const twold::Coded& current, const twold::Coded& earlier, const ped_class::Ped_data& work,
            twold::Work& room, double& r);

// The whole scan.  window: map units (already scaled); alpha: the
// experiment-wide level; locord[1..n] receives the markers scanned (every
// active autosomal marker in locus order); statval[1] the effective number.
void moskvina(double window, double alpha, std::int32_t maxhap, const locus_data::Locus_view& loci,
              std::vector<std::int32_t>& locord, const std::vector<double>& map, const ped_class::Ped_data& work,
              std::array<double, 4>& statval, std::int32_t plevel);

}  // namespace moskvina
