// Rare-allele burden: carriers of rare alleles among cases and controls
// over all rare markers, or a marker rewritten as a carrier indicator.
//
// A marker is rare when the frequency of its most frequent allele (freq,
// unweighted, over the active pedigrees) is greater than 1 - threshold; its
// carriers are the observed members not homozygous for that allele.  Both
// routines visit the active diploid markers in locus order while no
// interrupt is pending (markerscan::scanned).
#pragma once
#include <cstdint>

#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"

namespace rare {

// trait: the affection trait's locus index; threshold: the MAF below which
// a marker is rare.  Prints at plevel >= 0 every carrier (marker, member,
// status, genotype, notes); at every verbosity the carriers among cases and
// controls marker by marker, the number of rare markers, the members
// observed at a rare marker by status and by rare markers carried (0, 1, 2,
// 3+), ctables::rctest on the 2 x 4 table of controls and cases with 100
// Monte Carlo iterations, and the carriers summed over the rare markers.  A
// carrier counts once at a marker, a rare homozygote too.
void rarecascon(std::int32_t trait, double threshold, const ped_class::Ped_data& ped,
                std::int32_t plevel);
// marker: the locus index of the marker rewritten.  Every member of the
// active pedigrees gets at it 1/1 (no allele other than the major one over
// the rare markers, the target left out), 1/2 (one), 2/2 (two or more: a
// rare homozygote counts two), or missing when observed at no rare marker;
// the counts of the three classes are printed.
void rarecarrier(std::int32_t marker, double threshold, ped_class::Ped_data& ped,
                 std::int32_t plevel);

// Whether a marker with these frequencies is rare at the threshold (strictly
// greater than 1 - threshold; a marker without alleles is not).
bool rare_marker(const alleles_class::Allele_data& rec, double threshold);
// A member's status from its affection value: 1 control, 2 case, 0 unknown
// (missing, and any value whose integer part is not 1 or 2 — 0 included).
std::int32_t case_status(double value);

}  // namespace rare
