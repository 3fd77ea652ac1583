// Calibration of the pair's P-value on null data: two independent markers
// in unrelated members and in trios, through each analysis the driver
// chooses.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "common/null_table.hpp"
#include "common/pedbuilder.hpp"
#include "dataset/allele_frequencies.hpp"
#include "linkage/twold.hpp"

namespace {

using pedbuilder::Member;
using pedbuilder::Pedigree;

// Null data: two independent markers.  Allele codes 1..k drawn with the
// given frequencies; unrelated founders, or trios of typed parents and a
// child with random transmissions.  Each replicate is its own seed; the
// pair's P-value as the scan leaves it (summary verbosity, nothing printed).
std::int32_t draw(std::mt19937_64& rng, const std::vector<double>& f) {
  double u = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
  for (std::size_t a = 0; a + 1 < f.size(); ++a) {
    if (u < f[a]) return static_cast<std::int32_t>(a + 1);
    u -= f[a];
  }
  return static_cast<std::int32_t>(f.size());
}

pedbuilder::Genotype ordered(std::int32_t a, std::int32_t b) { return a <= b ? pedbuilder::Genotype{a, b} : pedbuilder::Genotype{b, a}; }

std::vector<double> null_pvalues(int reps, int units, bool trios, const std::vector<double>& f1,
                                 const std::vector<double>& f2, std::uint64_t seed) {
  std::vector<double> p;
  for (int r = 0; r < reps; ++r) {
    std::mt19937_64 rng(seed + static_cast<std::uint64_t>(r));
    std::vector<Pedigree> peds;
    for (int u = 1; u <= units; ++u) {
      const auto founder = [&](const std::string& id, std::int32_t sex) {
        return Member{id, "", "", sex, {ordered(draw(rng, f1), draw(rng, f1)), ordered(draw(rng, f2), draw(rng, f2))}};
      };
      Pedigree ped{"F" + std::to_string(u), {founder("A", 1)}};
      if (trios) {
        ped.members.push_back(founder("B", 2));
        const Member& fa = ped.members[0];
        const Member& mo = ped.members[1];
        std::bernoulli_distribution coin(0.5);
        // Free recombination: each marker's transmissions drawn on their own.
        const auto pick = [&](const pedbuilder::Genotype& g) { return coin(rng) ? g.first : g.second; };
        Member child{"C", "A", "B", 1, {ordered(pick(fa.g[0]), pick(mo.g[0])), ordered(pick(fa.g[1]), pick(mo.g[1]))}};
        ped.members.push_back(child);
      }
      peds.push_back(ped);
    }
    ped_class::Ped_data w;
    pedbuilder::Layout l;
    l.allele_cols = 4;
    pedbuilder::build(w, peds, l);
    alleles_class::Allele_data a1, a2;
    freq(1, 1, 0, w, a1);
    freq(3, 1, 0, w, a2);
    twold::Work room;
    twold::Options o;
    o.plevel = -2;
    double result = 0.0;
    twold::twold(o, {1, "m1", 1, &a1}, {3, "m2", 1, &a2}, w, room, result);
    p.push_back(result);
  }
  return p;
}

const nulltable::Row twold_snps{"dis SNP pair", "200 unrelated", 0.035, 0.065,
                                [] { return null_pvalues(2000, 200, false, {0.3, 0.7}, {0.6, 0.4}, 9100); }};
// Trios give phase-known haplotypes, and the closed form's chi-square is
// r-squared times half the gametes: on phase-known pairs that is half the
// haplotype-count statistic, so the pair is conservative by construction.
const nulltable::Row twold_trios{"dis SNP pair, trio phases", "100 trios", 0.0, 0.065,
                                 [] { return null_pvalues(2000, 100, true, {0.3, 0.7}, {0.6, 0.4}, 9200); }};
const nulltable::Row twold_em{"dis 3 x 3 alleles (EM)", "100 trios", 0.035, 0.065,
                              [] { return null_pvalues(600, 100, true, {0.5, 0.3, 0.2}, {0.4, 0.4, 0.2}, 9300); }};

}  // namespace

