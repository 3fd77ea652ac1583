// Identity-by-state counts of pairs of individuals over many markers, made
// fast by holding the genotypes of a list of individuals as bit planes: a
// marker at which the listed individuals carry at most two alleles is one
// bit in each of two words per individual (carries the second allele,
// homozygous for it; a genotype not observed is the pair 0, 1, which no
// genotype makes), so that a pair is compared over 64 such markers with a
// few word operations and popcounts.  Markers with more
// alleles among the listed keep their allele codes, per individual, and are
// compared one by one.  Only observed genotypes count (present and not
// filled in), as everywhere in relatedness.
//
// The IBS count of two genotypes is the number of alleles they share: 2 for
// the same unordered genotype, 1 when exactly one allele is shared
// (a/a against a/b), 0 otherwise.
//   members {7, 9}, one marker: 7 is 1/1, 9 is 1/2 -> compare(p, 1, 2) gives
//   nloci 1, shared 1, ibs2 0.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dataset/ped_class.hpp"

namespace ibs_panel {

struct Panel {
  std::int32_t n = 0;           // listed individuals, positions 1..n
  std::size_t words = 0;        // words of two-allele markers per plane
  // Individual g's word w of the two planes at ((g-1) words + w) * 2 + 0
  // (carries the second allele) and 1 (two copies of it, or not observed:
  // observed = plane 0 | ~plane 1).  Bits past the last marker read as not
  // observed.
  std::vector<std::uint64_t> planes;
  std::int32_t nother = 0;      // markers with more than two alleles
  // Individual g's alleles at the k-th of them at (g-1) nother + k - 1;
  // a first allele of 0 marks a genotype not observed.
  std::vector<std::int32_t> other1, other2;
  std::vector<std::int32_t> nobserved;  // [1..n] markers observed per individual
};

struct Pair_counts {
  std::int32_t nloci = 0;   // markers observed in both
  std::int32_t shared = 0;  // summed IBS counts over them
  std::int32_t ibs2 = 0;    // markers with the same genotype
};

// The panel of the individuals members[1..n] (dataset numbers) over the
// markers whose storage columns are cols[1..k] (plain or SNP store).
void build(const std::vector<std::int32_t>& members, std::int32_t n, const std::vector<std::int32_t>& cols,
           std::int32_t k, const ped_class::Ped_data& work, Panel& p);

// Counts of list positions g and h.
Pair_counts compare(const Panel& p, std::int32_t g, std::int32_t h);

// Individual i in a pair list: pedigree name and ID without their trailing
// blanks, each followed by one blank ("P1 A ").
std::string pair_label(const ped_class::Ped_data& work, std::int32_t i);

// The rows g0, g0+1, ... of the pairs (g, h > g) of n listed individuals
// that make up to `most` pairs together (one row at least), for work done a
// block at a time: returns the row after the block; start[r] is the offset
// of row g0 + r's first pair in the block and start.back() the block's
// pair count.
std::int32_t row_block(std::int32_t g0, std::int32_t n, std::int64_t most, std::vector<std::int64_t>& start);

// The IBS count of two observed genotypes.
inline std::int32_t ibs_count(std::int32_t a1, std::int32_t a2, std::int32_t b1, std::int32_t b2) {
  if (a1 == b1) return a2 == b2 ? 2 : 1;
  if (a1 == b2) return a2 == b1 ? 2 : 1;
  return (a2 == b1 || a2 == b2) ? 1 : 0;
}

}  // namespace ibs_panel
