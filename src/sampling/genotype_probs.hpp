// Genotype probabilities of pedigree members at one marker by averaging
// over the sampler's chain (mcgpe), and the short chains that refresh the
// filled-in genotypes of untyped members before an analysis reads them as
// if observed (newstart).  Filled-in genotypes are stored as negated
// allele codes; genotypes are indexed in the order of alleles_class::genot.
#pragma once
#include <cstdint>

#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"

namespace genotype_probs {

// The steps of a refreshing chain for a pedigree of nuntyped untyped
// members: that many, at most 10.
inline std::int32_t restart_steps(std::int32_t nuntyped) { return nuntyped < 10 ? nuntyped : 10; }

// For every active pedigree with an untyped founder, restart_steps sampler
// steps from the stored genotypes; then every untyped member's genotype is
// stored back as filled in (in a pedigree without untyped founders the
// loaded ones, read through the allele list).  The untyped flags of the
// active pedigrees' members are left set.  status::incomplete, after the
// error message, when an untyped member of a pedigree to sample has no
// stored genotype: that pedigree and the later ones stay as they were.  A
// pedigree whose genotypes the sampler cannot follow is left out with a
// note.
[[nodiscard]] int newstart(std::int32_t marker, const alleles_class::Allele_data& alleles, ped_class::Ped_data& work,
                           std::int32_t plevel);

// Expected number of copies of allele 1 from the genotype probabilities
// prob[1..ngtp] of a marker of nall alleles: 2 P(1/1) + sum P(1/j).
double dose(const double* prob, std::int32_t nall);

// The probabilities of every genotype for every member of the active
// pedigrees from iter samples after burnin discarded steps (observed
// genotypes 0/1 in a pedigree without untyped members, the genotype
// frequencies where nobody is typed), listed per member or, with a dose
// trait (its storage column, missing for none), stored as allele-1 doses.
// Sampled pedigrees keep their last genotypes as filled in.  A typed allele
// not in the list stops everything with "ERROR: Unknown allele.  Aborting!".
void mcgpe(std::int32_t marker, std::int32_t dosecol, std::int32_t iter, std::int32_t burnin,
           const alleles_class::Allele_data& alleles, ped_class::Ped_data& work, std::int32_t plevel);

}  // namespace genotype_probs
