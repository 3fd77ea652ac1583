/*
 * Turns one pedigree of the dataset into the pedigree-relative tables the samplers work on.
 * setup_chain makes the tables large enough once, after which workpointers and loadset refill them
 * for each pedigree in turn. Both take a member's dataset number as base + k, where base is the
 * cumulative count num[ped - 1]. loadset also rewrites the untyped flags in the dataset record,
 * and tabmat reads those flags, so its list reflects the marker loaded last.
 */
#include "sampling/sampler_state.hpp"

#include "dataset/allele_frequencies.hpp"
#include "foundations/basics.hpp"

namespace {

using basics::ix;
using basics::missing;

// A link outside the pedigree (which the reader never makes) counts as absent.
inline std::int32_t relative(std::int32_t g, std::int32_t base, std::int32_t size) {
  // With base 10 and size 5, g = 13 gives 3, while 10 and 16 fall outside the pedigree and give
  // missing.
  return g == missing || g <= base || g > base + size ? missing : g - base;
}

}  // namespace

namespace sampler_state {

void setup_chain(std::int32_t maxsiz, genotype_set& current, founder_label_set& labels, chain_scratch& scratch) {
  // A maxsiz of zero or less still leaves one row, the unused slot 0.
  const std::size_t rows = ix((maxsiz > 0 ? maxsiz : 0) + 1);
  current.assign(rows, {missing, missing});
  labels.assign(rows, {missing, missing});
  scratch.proposal.assign(rows, {missing, missing});
  scratch.workvec.assign(2 * rows, 0);
  scratch.fa.assign(rows, missing);
  scratch.mo.assign(rows, missing);
  scratch.twin.assign(rows, missing);
}

void workpointers(std::int32_t ped, const ped_class::Ped_data& work, std::vector<std::int32_t>& fa,
                  std::vector<std::int32_t>& mo, std::vector<std::int32_t>& twin) {
  const auto p = static_cast<std::size_t>(ped);
  const std::int32_t base = work.num[p - 1];
  const std::int32_t size = work.num[p] - base;
  const std::int32_t nf = work.nfound[p];
  // The vectors grow but do not shrink, so entries beyond size may still hold links of an earlier,
  // larger pedigree.
  const auto need = static_cast<std::size_t>(size > 0 ? size + 1 : 1);
  if (fa.size() < need) fa.resize(need);
  if (mo.size() < need) mo.resize(need);
  if (twin.size() < need) twin.resize(need);
  for (std::int32_t k = 1; k <= size; ++k) {
    const auto kk = static_cast<std::size_t>(k);
    if (k <= nf) {
      fa[kk] = mo[kk] = twin[kk] = missing;
      continue;
    }
    const auto g = static_cast<std::size_t>(base + k);
    fa[kk] = relative(work.fa[g], base, size);
    mo[kk] = relative(work.mo[g], base, size);
    twin[kk] = relative(work.imztwin[g], base, size);
  }
}

void loadset(std::int32_t marker, std::int32_t ped, const alleles_class::Allele_data& alleles,
             ped_class::Ped_data& work, genotype_set& set, std::int32_t& nuntyped) {
  using allele_frequencies::getnam;
  const std::int32_t base = work.num[ix(ped - 1)];
  const std::int32_t size = work.num[ix(ped)] - base;
  nuntyped = 0;
  for (std::int32_t k = 1; k <= size; ++k) {
    const std::int32_t g = base + k;
    std::int32_t a1, a2;
    // Read before the observed test because both branches below use the alleles.
    ped_class::get_geno(g, marker, marker + 1, work, a1, a2);
    if (ped_class::observed(g, marker, work)) {
      work.untyped[ix(g)] = 0;
      update(k, getnam(a1, alleles), getnam(a2, alleles), set);
      continue;
    }
    ++nuntyped;
    work.untyped[ix(g)] = 1;
    if (a1 != 0 && a1 != missing) update(k, getnam(a1, alleles), getnam(a2, alleles), set);
    else set[ix(k)][0] = set[ix(k)][1] = missing;
  }
}

void tabmat(std::int32_t ped, const ped_class::Ped_data& work, untyped_matings& matings) {
  pairlist_class::setup_pairs(100, matings);
  const std::int32_t base = work.num[ix(ped - 1)];
  const std::int32_t last = work.num[ix(ped)];
  const std::int32_t lastfounder = base + work.nfound[ix(ped)];
  for (std::int32_t g = lastfounder + 1; g <= last; ++g) {
    const std::int32_t f = work.fa[ix(g)], m = work.mo[ix(g)];
    // Founders occupy base + 1 to lastfounder, so this test and the next keep a parent only inside
    // that range.
    if (f == missing || m == missing || f <= base || m <= base) continue;
    if (f > lastfounder || m > lastfounder) continue;
    if (work.untyped[ix(f)] == 0 || work.untyped[ix(m)] == 0) continue;
    pairlist_class::append_pair(f, m, matings);
  }
}

}  // namespace sampler_state
