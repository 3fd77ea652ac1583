// Per-pedigree records and helpers of the pedigree genotype sampler.
// Indices here are pedigree-relative: member k of pedigree ped is dataset
// individual num(ped-1) + k, the first nfound(ped) members being its
// founders.  The records are plain tables owned by the caller and sized
// once per command by the largest pedigree (maxsiz), so that nothing is
// allocated per pedigree or per sampling step.
#pragma once
#include <cstdint>
#include <vector>

#include "dataset/alleles_class.hpp"
#include "dataset/pairlist_class.hpp"
#include "dataset/ped_class.hpp"
#include "numerics/genedrop.hpp"
#include "numerics/genedrop_sim.hpp"

namespace sampler_state {

// Row k: member k's genotype as two allele positions of the marker's
// Allele_data (1..nall), the smaller first; missing in both for none.
using genotype_set = genedrop::genotype_set;
// Row k: the two founder-allele labels member k carries (founder k has
// 2k-1 and 2k); missing while not assigned.
using founder_label_set = genedrop_sim::founder_label_set;
// (father, mother) pairs, as dataset individual numbers, of the matings of
// two founders both flagged untyped, in member order ("UnT x UnT matings").
using untyped_matings = pairlist_class::Pairlist_data;
// [1..ngtp] Hardy-Weinberg genotype frequencies, genotype i <= j at
// j(j-1)/2 + i (alleles_class::genot fills it).
using genotype_freqs = std::vector<double>;

// What one sampling chain needs besides its current genotype set, sized once
// per command (setup_chain): the proposal set, the integer work vector of
// 2 x maxsiz entries (founder-allele states of the whole-pedigree proposal,
// and the visiting list of the redraws), and the parent and co-twin pointers
// of the pedigree at hand.
struct chain_scratch {
  genotype_set proposal;
  std::vector<std::int32_t> workvec;
  std::vector<std::int32_t> fa, mo, twin;
};

// Sizes the genotype and label tables (maxsiz + 1 rows, slot 0 unused) and
// the scratch for pedigrees of up to maxsiz members.
void setup_chain(std::int32_t maxsiz, genotype_set& current, founder_label_set& labels, chain_scratch& scratch);

// Fills fa, mo and twin (each grown to at least size+1 entries, slot 0
// unused) with the pedigree-relative father, mother and MZ co-twin of every
// member of pedigree ped.  Founders get missing in all three, co-twin
// included; an absent link is missing.
void workpointers(std::int32_t ped, const ped_class::Ped_data& work, std::vector<std::int32_t>& fa,
                  std::vector<std::int32_t>& mo, std::vector<std::int32_t>& twin);

// Loads the genotypes at storage column marker (and marker + 1) of pedigree
// ped into set and rewrites the members' untyped flags: an observed member
// gets flag 0 and its alleles' positions; any other member flag 1 and, when
// it holds a filled-in genotype, that genotype's positions (an allele no
// longer listed becomes the most frequent allele), else missing in both
// columns.  nuntyped counts the members flagged 1.
void loadset(std::int32_t marker, std::int32_t ped, const alleles_class::Allele_data& alleles,
             ped_class::Ped_data& work, genotype_set& set, std::int32_t& nuntyped);

// Row k of a two-column table gets a and b, the smaller first.
inline void update(std::int32_t k, std::int32_t a, std::int32_t b, genotype_set& set) {
  auto& row = set[static_cast<std::size_t>(k)];
  row[0] = a < b ? a : b;
  row[1] = a < b ? b : a;
}

// Empties matings and lists the matings of pedigree ped whose two parents are
// founders flagged untyped, one entry per nonfounder in member order except
// that a couple equal to the one listed just before is not listed again.
void tabmat(std::int32_t ped, const ped_class::Ped_data& work, untyped_matings& matings);

// Allele-sharing score of the pairs (a1, a2) and (b1, b2): half the number
// of equal values among the four cross pairs.  On two members' founder
// labels it is twice their kinship coefficient at the locus: 1 for a member
// with itself (2 when it carries one label twice), 0.5 for one gene shared.
inline double share(std::int32_t a1, std::int32_t a2, std::int32_t b1, std::int32_t b2) {
  const int n = (a1 == b1) + (a1 == b2) + (a2 == b1) + (a2 == b2);
  return 0.5 * n;
}

}  // namespace sampler_state
