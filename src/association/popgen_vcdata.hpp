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
// Multilocus Fis after `hom`, on output unit `unit`: (gen_hs - gen_h0) /
// gen_hs into statresults::statval(1), statval(2) and (3) 0.  Below verbosity
// 1 two lines (a rule, then "Multilocus", 22 blanks, Fis (6.4) and " (N=" the
// count ")"); at 1 and more the block "Results from combination of locus F
// statistics".  An F of -1 or below keeps its digits ("-1.0000").  No
// polymorphic marker in the sums (gen_hs 0): statval(1..3) missing and, at
// every verbosity, an empty line and the two-line note
//   "NOTE:  Nothing to estimate: no polymorphic marker entered the multilocus"
//   "       F-statistics."
void popgen_homoz(int unit, std::int32_t plevel);
// Multilocus Fis, Fit and Fst after `fst`, on unit `unit`, into
// statresults::statval(1..3), each 0 when its divisor (gen_hs, gen_ht) is 0;
// the three real sums become means.  Verbosity -2 to 0: a rule and the
// "Multilocus" line; 1 and more: the block with the means and the three
// statistics; below -2 nothing.  No marker in the sums: statval(1..3)
// missing, the sums kept, and from verbosity -2 on the note of popgen_homoz.
void popgen_summary(int unit, std::int32_t plevel);

}  // namespace popgen_vcdata
