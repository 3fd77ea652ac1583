// Gene dropping: simulated genotypes through the real pedigrees.  Founder
// alleles are drawn from a marker's cumulative allele frequencies; children
// receive one allele of each parent at random.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "dataset/alleles_class.hpp"
#include "foundations/rngs.hpp"

namespace genedrop {

// Draws one allele: k is the first position whose cumulative frequency is at
// least a uniform deviate u of rngs::random (k = 1 when u <= F(1)).  One
// draw.  A record whose cumulative frequencies never reach u (rounding, or a
// record not normalised) gives its last allele; an empty record gives 0.
void found(const alleles_class::Allele_data& alleles, std::int32_t& k);
// The same draw taken from a run of deviates (see rngs::Run).
void found(const alleles_class::Allele_data& alleles, std::int32_t& k, rngs::Run& draws);

// Pedigree genotype table: row k (pedigree-relative member number, row 0
// unused) holds two allele indices, the smaller in [0]; missing when not drawn.
using genotype_set = std::vector<std::array<std::int32_t, 2>>;

// The child's row gets one allele of each parent: the father's first allele
// when a uniform deviate exceeds 0.5, else his second; then the mother's in
// the same way (two draws, father first).  Stored smaller first.
void genoff(std::int32_t child, std::int32_t father, std::int32_t mother, genotype_set& g);
// Row i becomes a copy of row j (an MZ co-twin's genotype).
void gencopy(std::int32_t i, std::int32_t j, genotype_set& g);

}  // namespace genedrop
