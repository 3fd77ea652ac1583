// Rare-allele burden: carriers of rare alleles among cases and controls
// over all rare markers, or a marker rewritten as a carrier indicator.
//
// A marker is rare when the frequency of its most frequent allele (freq,
// unweighted, over the active pedigrees) is greater than 1 - threshold; its
// carriers are the observed members not homozygous for that allele.  Both
// routines visit the active diploid markers in locus order while no
// interrupt is pending (markerscan::scanned).
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"
#include "foundations/contingency_table.hpp"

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

// The counts of rarecascon.
struct Burden {
  std::int32_t eligible = 0;  // rare markers
  // Carrier and non-carrier events by status (0 unknown, 1 control, 2
  // case), summed over the rare markers.
  std::array<std::int32_t, 3> carriers{}, others{};
  // Members observed at a rare marker at least, by status and by the rare
  // markers they carry (0, 1, 2, 3 or more).
  std::array<std::array<std::int32_t, 4>, 3> people{};
  // A row per rare marker, in locus order: (locus index, control carriers,
  // control non-carriers, case carriers, case non-carriers), count 1.
  contingency_table::Table_data rows;
};
// The counts of rarecascon (its first part: the carriers' listing at plevel
// >= 0 is printed here).
void burden(std::int32_t trait, double threshold, const ped_class::Ped_data& ped, std::int32_t plevel,
            Burden& b);
// The table of the test: row 1 the controls, row 2 the cases, columns 0, 1,
// 2 and 3+ rare markers carried, cell (r, c) at (r - 1) 4 + c (9 entries).
void burden_table(const Burden& b, std::vector<std::int32_t>& table);

// Whether a marker with these frequencies is rare at the threshold (strictly
// greater than 1 - threshold; a marker without alleles is not).
bool rare_marker(const alleles_class::Allele_data& rec, double threshold);
// A member's status from its affection value: 1 control, 2 case, 0 unknown
// (missing, and any value whose integer part is not 1 or 2 — 0 included).
std::int32_t case_status(double value);

}  // namespace rare
