// Phased haplotypes of two diallelic markers stored as the genotype of a
// third, target marker: each member's two haplotypes as codes 11, 12, 21
// and 22 (10 x allele index at marker 1 + allele index at marker 2; index 1
// the marker's first allele, every other allele 2).  The phase of double
// heterozygotes follows from the four-gamete rule: when one haplotype is
// absent (or at most the threshold), they get the only phase that does
// not need it.
#pragma once
#include <cstdint>

#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"

namespace compld {

// q1, q2: storage columns of the two markers (their frequencies in
// alleles1, alleles2); target: storage column of the target marker.
// Prints the haplotype counts, then stores the phased genotypes of every
// member of the active pedigrees (missing for one not observed at both
// markers).  Returns 0, also when all four haplotypes are present (the
// message printed, nothing stored); status::unstorable when the target's
// SNP store cannot hold the codes (reported, nothing stored); status::io
// when a file store's write failed.
[[nodiscard]] int compld(std::int32_t q1, std::int32_t q2, std::int32_t target, std::int32_t threshold,
                         const alleles_class::Allele_data& alleles1, const alleles_class::Allele_data& alleles2,
                         ped_class::Ped_data& work);

}  // namespace compld
