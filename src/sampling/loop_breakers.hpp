// The members at which a pedigree with marriage or inbreeding loops is cut
// so that peeling it is exact.
//
// A pedigree is a graph of members and matings: each mating is joined to
// its two parents and to its children.  Iterative peeling is exact when
// this graph has no cycle; round a cycle the sweeps pass each member's data
// back to it and count it again at every sweep.  A loop is broken at a
// parent of a mating on it: the parent keeps his own parents and his other
// matings, and a copy of him, a founder, takes that mating and its children.
// Holding the member and his copy at one genotype g, the cut pedigree's
// likelihood (the copy weighing 1, not the genotype's frequency) is that of
// the data and g, and the sum over g (over the joint genotypes of every
// member cut) is the pedigree's likelihood.
//
//   std::vector<loop_breakers::Split> s;
//   loop_breakers::find(size, fa, mo, cost, s);     // empty: no loop
//   loop_breakers::apply(size, s, fa, mo);          // copies size+1 ..
#pragma once
#include <cstdint>
#include <vector>

namespace loop_breakers {

// Member `member` cut at his mating with `spouse`: copy number size + j
// (for the split j from 1 in the list) takes that mating.
struct Split {
  std::int32_t member = 0;
  std::int32_t spouse = 0;
};

// The splits that leave the graph of the pedigree of `size` members without
// a cycle, fa and mo [1..size] the parents (pedigree-relative, missing for
// a founder).  Among the parent-to-mating joins whose removal keeps the
// graph connected, each step takes the one of the member of least cost
// (cost [1..size], the number of his genotypes), the first on ties.  Empty
// when the pedigree has no loop.
void find(std::int32_t size, const std::vector<std::int32_t>& fa, const std::vector<std::int32_t>& mo,
          const std::vector<std::int64_t>& cost, std::vector<Split>& splits);

// Writes the splits into fa and mo (grown to size + splits members): the
// copies are founders, and the children of each split mating name the copy
// as their parent instead of the member.
void apply(std::int32_t size, const std::vector<Split>& splits, std::vector<std::int32_t>& fa,
           std::vector<std::int32_t>& mo);

// The members cut (each once, in the order first met), and for every copy
// the place of its member in that list: copy_of[j] for split j from 1.
void members(const std::vector<Split>& splits, std::vector<std::int32_t>& cut,
             std::vector<std::int32_t>& copy_of);

}  // namespace loop_breakers
