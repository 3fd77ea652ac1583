/*
 * Prepares, once per marker, the pedigree drop plans and the layout of their draws from which
 * next_drop makes its batches.
 */
#include "models/marker_sample.hpp"

namespace marker_sample {

void start_batches(const Sample& s, const ped_class::Ped_data& ped, const alleles_class::Allele_data& alleles,
                   Batches& b) {
  using basics::ix;
  b.on = alleles.nall == 2 && alleles.xlinked == 0 && !s.member.empty();
  // Equal counters make the first next_drop draw a new batch.
  b.count = b.next = 0;
  if (!b.on) return;
  // One plan per pedigree of the sample, in the order of its places.
  std::size_t p = 0;
  b.first.clear();
  b.offset.clear();
  b.draws = 0;
  for (std::size_t u = 0; u < s.member.size(); ++u) {
    // collect adds members pedigree by pedigree, so comparing with the previous place finds each
    // new pedigree.
    if (u > 0 && s.pedigree[u] == s.pedigree[u - 1]) continue;
    if (b.plans.size() <= p) b.plans.resize(p + 1);
    genedrop_bits::clear(b.plans[p]);
    genedrop_bits::simped_plan(s.pedigree[u], ped, b.plans[p]);
    b.on = b.on && b.plans[p].complete;
    b.first.push_back(u);
    // Plans of 10 and 6 draws get offsets 0 and 10, 16 in all.
    b.offset.push_back(b.draws);
    b.draws += b.plans[p].draws;
    ++p;
  }
  b.plans.resize(p);
  // This end mark lets next_drop read first[p + 1] for the last pedigree too.
  b.first.push_back(s.member.size());
  if (!b.on) return;
  const float founder = genedrop_bits::founder_threshold(alleles.cumfreqs[1]);
  b.above.resize(ix(b.draws));
  for (std::size_t k = 0; k < p; ++k) genedrop_bits::thresholds(b.plans[k], founder, b.offset[k], b.above);
  if (b.g.size() < ix(ped.maxsiz) + 1) b.g.resize(ix(ped.maxsiz) + 1);
  b.pairs.resize(s.member.size());
}

}  // namespace marker_sample
