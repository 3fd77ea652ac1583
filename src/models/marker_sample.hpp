// The members a gene-dropping test of one marker uses, and their genotypes
// dropped afresh: the members of the active pedigrees that have an
// observed genotype and whatever else the test asks of them (a time, a
// trait value), in pedigree and member order.  Their untyped flags are
// cleared and those of every other member of the active pedigrees set.
//
//   marker_sample::collect(s, ped, alleles, markercol,
//       [&](std::int32_t i) { return has_value(i); },
//       [&](std::int32_t i, std::int32_t lo, std::int32_t hi) { keep(i, lo, hi); });
//   marker_sample::drop(s, ped, alleles,
//       [&](std::size_t u, std::int32_t lo, std::int32_t hi) { regroup(u, lo, hi); });
// Genotypes are allele positions of the marker's record, lo <= hi.
//
// At an autosomal marker of two alleles the pseudosamples can be dropped 64
// at a time (genedrop_bits), each from its own run of the generator's
// deviates: start_batches once per marker, then next_drop for each
// pseudosample.  A batch is drawn from the generator's place when the first
// of its pseudosamples is asked for, and the generator then stands after
// the whole batch (the draws a test takes between pseudosamples, such as
// the coin of a tie, come from there); pseudosamples of a batch not asked
// for are not used.  Elsewhere next_drop drops one pseudosample by simped.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"
#include "foundations/basics.hpp"
#include "foundations/rngs.hpp"
#include "numerics/genedrop.hpp"
#include "numerics/genedrop_bits.hpp"
#include "numerics/genedrop_sim.hpp"

namespace marker_sample {

// Kept by a test between markers, so that a scan allocates only when a
// marker needs more room than any before it.
struct Sample {
  std::vector<std::int32_t> member, pedigree;  // [u], u = 0..size-1
  allele_frequencies::Named_column column;
  genedrop::genotype_set g;
  std::size_t size() const { return member.size(); }
};

// take(i): whether member i has what the test needs besides its genotype;
// add(i, lo, hi): member i is in the sample with genotype lo/hi.
template <class Take, class Add>
void collect(Sample& s, ped_class::Ped_data& ped, const alleles_class::Allele_data& alleles,
             std::int32_t markercol, Take take, Add add) {
  using basics::ix;
  s.member.clear();
  s.pedigree.clear();
  if (ped.untyped.size() < ix(ped.nobs) + 1) ped.untyped.resize(ix(ped.nobs) + 1, 0);
  allele_frequencies::named_column(markercol, ped, alleles, s.column);
  const auto walk = allele_frequencies::named_walk(s.column);
  const std::int32_t nall = alleles.nall;
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    if (ped.actset[ix(k)] < 1) continue;
    for (std::int32_t i = ped.num[ix(k - 1)] + 1; i <= ped.num[ix(k)]; ++i) {
      ped.untyped[ix(i)] = 1;
      if (!take(i)) continue;
      std::int32_t a = 0, b = 0;
      if (!allele_frequencies::named_genotype(walk, s.column, i, ped, alleles, a, b) || a < 1 || b < 1 ||
          a > nall || b > nall)
        continue;
      genedrop_sim::order(a, b);
      ped.untyped[ix(i)] = 0;
      s.member.push_back(i);
      s.pedigree.push_back(k);
      add(i, a, b);
    }
  }
}

// One pseudosample: the marker dropped through each pedigree of the sample
// (xsimped at an X-linked marker, else simped), then set(u, lo, hi) for each
// place u in order.
template <class Set>
void drop(Sample& s, const ped_class::Ped_data& ped, const alleles_class::Allele_data& alleles, Set set) {
  using basics::ix;
  if (s.g.size() < ix(ped.maxsiz) + 1) s.g.resize(ix(ped.maxsiz) + 1);
  const bool xl = alleles.xlinked != 0;
  std::int32_t lastped = 0, base = 0;
  for (std::size_t u = 0; u < s.member.size(); ++u) {
    const std::int32_t k = s.pedigree[u];
    if (k != lastped) {
      if (xl) genedrop_sim::xsimped(k, ped, alleles, s.g);
      else simped(k, ped, alleles, s.g);
      lastped = k;
      base = ped.num[ix(k - 1)];
    }
    std::int32_t a = s.g[ix(s.member[u] - base)][0], b = s.g[ix(s.member[u] - base)][1];
    genedrop_sim::order(a, b);
    set(u, a, b);
  }
}

// The batches of one marker, kept by the test between markers.
struct Batches {
  bool on = false;                          // dropping 64 at a time
  std::vector<genedrop_bits::Plan> plans;   // [p] the drop of the sample's p-th pedigree
  std::vector<std::size_t> first;           // [p] its first place in the sample, [P] the size
  std::vector<std::int32_t> offset;         // [p] its first draw
  std::int32_t draws = 0;                   // draws of one pseudosample
  std::vector<float> above;
  genedrop_bits::Batch batch;
  std::vector<genedrop_bits::Pair> g, pairs;  // pedigree rows; [u] each place's genotypes
  std::int32_t count = 0, next = 0;           // pseudosamples in the batch, the next one
};

// Plans the batches of the marker for the sample just collected: on for an
// autosomal marker of two alleles whose every pedigree drop can be planned.
void start_batches(const Sample& s, const ped_class::Ped_data& ped, const alleles_class::Allele_data& alleles,
                   Batches& b);

// The next pseudosample: set(u, lo, hi) for each place u in order.  most:
// the pseudosamples a new batch is to hold (1 to 64; those the test may
// still ask for).
template <class Set>
void next_drop(Sample& s, Batches& b, const ped_class::Ped_data& ped, const alleles_class::Allele_data& alleles,
               std::int32_t most, Set set) {
  rngs::Place at;
  if (b.on && b.next == b.count && !rngs::here(at)) b.on = false;
  if (!b.on) {
    drop(s, ped, alleles, set);
    return;
  }
  if (b.next == b.count) {
    b.count = most < 1 ? 1 : (most > 64 ? 64 : most);
    b.next = 0;
    genedrop_bits::draw_batch(at, b.count, b.draws, b.above, b.batch);
    for (std::size_t p = 0; p < b.plans.size(); ++p) {
      genedrop_bits::run(b.plans[p], b.batch.columns.data(), b.offset[p], b.g);
      const std::int32_t base = ped.num[basics::ix(s.pedigree[b.first[p]] - 1)];
      for (std::size_t u = b.first[p]; u < b.first[p + 1]; ++u) b.pairs[u] = b.g[basics::ix(s.member[u] - base)];
    }
    rngs::go_to(rngs::ahead(at, static_cast<std::int64_t>(b.count) * b.draws));
  }
  const int r = b.next++;
  for (std::size_t u = 0; u < s.member.size(); ++u) {
    const genedrop_bits::Pair& q = b.pairs[u];
    set(u, 1 + static_cast<std::int32_t>((q.low >> r) & 1u), 1 + static_cast<std::int32_t>((q.high >> r) & 1u));
  }
}

}  // namespace marker_sample
