// Homozygosity by descent at one marker: for every member of every active
// pedigree, the share of founder-allele label drops in which its two genes
// carry the same label.  The drops are conditioned on the marker genotypes,
// through the pedigree genotype sampler where any member is untyped; beside
// the estimate each member's inbreeding coefficient F is listed.
#pragma once
#include <cstdint>
#include <array>
#include <span>
#include <vector>

#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"

namespace hbd {

// Fills the packed relationship matrix of pedigree k (twice the kinship, 1 +
// F on the diagonal, element (i, j) at i(i-1)/2 + j): the caller's kinship
// routine.
using Relationship = void (*)(std::int32_t k, const ped_class::Ped_data& work, std::span<double> a);

// The number of members of a label set (rows 1..size) whose two labels are
// equal, added into counts[1..size].
void count_equal(std::int32_t size, const std::vector<std::array<std::int32_t, 2>>& labels,
                 std::vector<std::int32_t>& counts);

// Estimates and, when trait is missing (-9999) or plevel > 1, lists each
// member's HBD with its F and genotype; a trait column given receives the
// estimates (missing for the members of inactive pedigrees and of pedigrees
// left out).  iter label drops per pedigree, after burnin sampler steps
// where a member is untyped.  An interrupt ends the drops: the pedigree
// then has the shares among the drops made, and the later pedigrees are
// not estimated.  A pedigree with typed members whose untyped
// member has no starting genotype, or whose genotypes no inheritance
// explains, is left out with a note.  Sampled pedigrees keep their untyped
// members' last genotypes as filled-in genotypes.
void wrhbd(std::int32_t marker, std::int32_t trait, std::int32_t iter, std::int32_t burnin,
           const alleles_class::Allele_data& alleles, ped_class::Ped_data& work, Relationship relationship,
           std::int32_t plevel);

}  // namespace hbd
