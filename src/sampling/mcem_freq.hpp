// Allele frequencies of one marker from the founders of the pedigrees by a
// Monte Carlo EM: the untyped founders' genotypes are sampled with the
// pedigree genotype sampler under the current frequencies, the founder
// allele counts averaged over the samples give the next frequencies, and
// the first half of the cycles take over-relaxed steps.
#pragma once
#include <cstdint>

#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"

namespace mcem_freq {

// The step factor of cycle r (1-based) of ncycles: (r + 1) / r in the first
// ncycles / 2 cycles when accelerated, else 1.
double step_factor(std::int32_t r, std::int32_t ncycles, bool accelerated);

// One over-relaxed update of a frequency p towards the counted share:
// p - h (p - share); a result below 0 becomes 0.01, above 1 becomes 0.99.
double relaxed(double p, double share, double h);

// Estimates the frequencies of the marker at storage column marker into
// alleles (in: its allele list; out: frequencies, cumulative frequencies,
// most and least frequent allele, ncopies = twice the founders counted,
// ntyped = the typed founders among them).  iter sampler steps per pedigree
// and cycle; emiter cycles when some founder is untyped (fewer than 1 count
// as 1), else one.  A pedigree is used when it has a typed member and
// every untyped member carries a starting genotype; a pedigree with an
// untyped member lacking one, or whose sampler reports genotypes that no
// inheritance explains, is left out with a note.  With no usable pedigree
// the record is left unchanged.  An interrupt abandons the cycle under
// way: the record holds the frequencies of the last cycle completed, and
// is left unchanged when none was ("NOTE:  Interrupted before the first
// MCEM cycle ended: frequencies not estimated.").  The untyped members' genotypes in the
// dataset are not changed.  plevel 1 lists each cycle, 2 each pedigree's
// sampled genotypes.
void mcfreq(std::int32_t marker, std::int32_t iter, std::int32_t emiter, ped_class::Ped_data& work,
            alleles_class::Allele_data& alleles, std::int32_t plevel);

}  // namespace mcem_freq
