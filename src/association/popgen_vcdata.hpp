// Heterozygosities summed over the markers of one scan, and the multilocus
// F-statistics made from them.  `hom` and `fst` zero the sums before their
// loops; the homozygosity test and the case-control test (in every allelic
// mode) add to them marker by marker.
#pragma once
#include <cstdint>

namespace popgen_vcdata {

extern std::int32_t gen_nloci;  // markers added to the sums
extern double gen_h0;           // observed heterozygosity
extern double gen_hs;           // expected within-population heterozygosity
extern double gen_ht;           // total heterozygosity (F-statistics only)

// Zeroes the four sums.
void popgen_init();
// Multilocus Fis after `hom` (printed on output unit `unit`).
void popgen_homoz(int unit, std::int32_t plevel);
// Multilocus Fis, Fit and Fst after `fst`; the three real sums become means.
void popgen_summary(int unit, std::int32_t plevel);

}  // namespace popgen_vcdata
