#include "linkage/compld.hpp"

#include <array>
#include <string>
#include <utility>

#include "dataset/valuetext.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/status.hpp"

namespace compld {

namespace {

using basics::ix;
using formatter::iw;
using formatter::nx;

// Allele index 1 for the marker's first allele code, 2 for any other.
std::int32_t index_of(std::int32_t allele, const alleles_class::Allele_data& a) {
  return a.nall >= 1 && allele == a.alleles[1] ? 1 : 2;
}

// The allele code of index k (1 or 2), missing when the marker has no such
// allele.
std::int32_t code_of(std::int32_t k, const alleles_class::Allele_data& a) {
  return k <= a.nall ? a.alleles[ix(k)] : basics::missing;
}

}  // namespace

int compld(std::int32_t q1, std::int32_t q2, std::int32_t target, std::int32_t threshold,
           const alleles_class::Allele_data& alleles1, const alleles_class::Allele_data& alleles2,
           ped_class::Ped_data& work) {
  const auto each_member = [&](auto&& f) {
    for (std::int32_t p = 1; p <= work.nped; ++p) {
      if (work.actset[ix(p)] < 1) continue;
      for (std::int32_t i = work.num[ix(p - 1)] + 1; i <= work.num[ix(p)]; ++i) f(i);
    }
  };
  // Member i's allele indices at both markers, when observed at both.
  const auto indices = [&](std::int32_t i, std::array<std::int32_t, 4>& k) {
    if (!ped_class::observed(i, q1, work) || !ped_class::observed(i, q2, work)) return false;
    std::int32_t a1, a2, b1, b2;
    ped_class::get_geno(i, q1, q1 + 1, work, a1, a2);
    ped_class::get_geno(i, q2, q2 + 1, work, b1, b2);
    k = {index_of(a1, alleles1), index_of(a2, alleles1), index_of(b1, alleles2), index_of(b2, alleles2)};
    return true;
  };

  // Haplotypes of the members whose phase is known: first allele with
  // first, second with second.
  std::array<std::int32_t, 5> count{};  // [1..4]: 11, 12, 21, 22
  each_member([&](std::int32_t i) {
    std::array<std::int32_t, 4> k{};
    if (!indices(i, k)) return;
    if (k[0] != k[1] && k[2] != k[3]) return;
    ++count[ix(2 * (k[0] - 1) + k[2])];
    ++count[ix(2 * (k[1] - 1) + k[3])];
  });

  // The counts.
  outstream::line();
  outstream::line("Haplotype  Code   Count");
  outstream::line("--------- -----  ------");
  for (std::int32_t h = 1; h <= 4; ++h) {
    const std::int32_t i1 = (h - 1) / 2 + 1, i2 = (h - 1) % 2 + 1;
    outstream::line(" " + wrgtp(code_of(i1, alleles1), code_of(i2, alleles2), '/', "", 1, 7) + nx(4) +
                    iw(10 * i1 + i2, 2) + " " + iw(count[ix(h)], 8));
  }

  // The rare haplotype and the phase of double heterozygotes.
  std::int32_t rare = 0;
  for (std::int32_t h = 1; h <= 4; ++h) {
    if (count[ix(h)] <= threshold) rare = h;
  }
  if (rare == 0) {
    outstream::line();
    outstream::line("ERROR: more than 3 gametes present.");
    if (threshold >= 1) outstream::line(nx(7) + "Count of rare haplotype exceeds chosen threshold.");
    return status::ok;
  }
  // Without 12 or 21 the double heterozygotes carry 11 and 22; without 11
  // or 22 they carry 12 and 21.
  const bool coupling = rare == 2 || rare == 3;
  if (target <= 0 && !ped_class::snp_storable(work.hassnps, 11, 22)) {
    outstream::line("ERROR: The target marker is held in the packed SNP store, which cannot hold haplotype codes.");
    return status::unstorable;
  }

  // Store.
  std::int32_t stored = 0;
  int rc = status::ok;
  each_member([&](std::int32_t i) {
    if (rc != status::ok) return;
    std::array<std::int32_t, 4> k{};
    std::int32_t c1 = basics::missing, c2 = basics::missing;
    if (indices(i, k)) {
      if (k[0] != k[1] && k[2] != k[3]) {
        c1 = coupling ? 11 : 12;
        c2 = coupling ? 22 : 21;
      } else {
        c1 = 10 * k[0] + k[2];
        c2 = 10 * k[1] + k[3];
        if (c2 < c1) std::swap(c1, c2);
      }
      ++stored;
    }
    rc = ped_class::set_geno(i, target, target + 1, work, c1, c2);
  });
  if (rc != status::ok) return rc;

  outstream::line();
  outstream::line("Created phased genotypes for " + iw(stored, 5) + " individuals.");
  return status::ok;
}

}  // namespace compld
