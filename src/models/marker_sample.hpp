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
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"
#include "foundations/basics.hpp"
#include "numerics/genedrop.hpp"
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

}  // namespace marker_sample
