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
#include "linkage/ld2.hpp"
#include "linkage/twold.hpp"
#include "numerics/statfuns.hpp"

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

// What a replicate gives: the pair's P-value as the scan leaves it, or the
// P-value of the LD model's fit (the EM analysis at the summary verbosity,
// as the report prints it).
enum class Take { pair, model_fit };

std::vector<double> null_pvalues(int reps, int units, bool trios, const std::vector<double>& f1,
                                 const std::vector<double>& f2, std::uint64_t seed, Take take = Take::pair,
                                 std::int32_t mode = 1) {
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
    o.mode = mode;
    double result = 0.0;
    if (take == Take::pair) {
      twold::twold(o, {1, "m1", 1, &a1}, {3, "m2", 1, &a2}, w, room, result);
      p.push_back(result);
      continue;
    }
    if (a1.nall < 2 || a2.nall < 2) continue;
    twold::gather(o, {1, "m1", 1, &a1}, {3, "m2", 1, &a2}, w, room);
    const twold::Gathered& g = room.gathered;
    const ld2::Pair pair{"m1", "m2", &a1, &a2};
    const ld2::Layout layout{g.data_type, a1.ngtp * a2.ngtp, a1.nall * a2.nall * a1.nall * a2.nall, g.nsingle,
                             g.coarse > 0 ? &room.coarse : nullptr};
    ld2::Fit fit;
    ld2::ld2(pair, layout, room.counts, -2, fit);
    p.push_back(statfuns::chip(fit.gd_model, static_cast<std::int32_t>(fit.df_model)));
  }
  return p;
}

const nulltable::Row twold_snps{"dis SNP pair", "200 unrelated", 0.035, 0.065,
                                [] { return null_pvalues(2000, 200, false, {0.3, 0.7}, {0.6, 0.4}, 9100); }};
// Trios give phase-known haplotypes; the closed form's chi-square is the
// likelihood ratio of D = 0 on them and the parents left unphased.
const nulltable::Row twold_trios{"dis SNP pair, trio phases", "100 trios", 0.035, 0.065,
                                 [] { return null_pvalues(2000, 100, true, {0.3, 0.7}, {0.6, 0.4}, 9200); }};
// The fit of the LD model (random union of haplotypes) on trios: which
// parents a trio shows in phase depends on their genotypes, so the model
// takes the trios' parents as one block, phase seen or not.
const nulltable::Row twold_trio_fit{"dis LD model fit (EM)", "200 trios, 2 SNPs", 0.035, 0.065, [] {
  return null_pvalues(1500, 200, true, {0.35, 0.65}, {0.55, 0.45}, 9400, Take::model_fit);
}};
const nulltable::Row twold_trio_fit3{"dis LD model fit (EM)", "800 trios, 3 x 3 alleles", 0.035, 0.065, [] {
  return null_pvalues(500, 800, true, {0.5, 0.3, 0.2}, {0.4, 0.4, 0.2}, 9500, Take::model_fit);
}};
// (Fewer trios leave many of the 81 pair and genotype cells nearly empty,
// where the chi-square of the fit runs liberal.)
// The offspring mode: each couple gives its first child's haplotypes, or
// the child's genotype when no trio of theirs shows phase.
const nulltable::Row twold_trio_fit_children{"dis LD model fit, children", "200 trios, 2 SNPs", 0.035, 0.065, [] {
  return null_pvalues(1500, 200, true, {0.35, 0.65}, {0.55, 0.45}, 9600, Take::model_fit, 2);
}};
const nulltable::Row twold_em{"dis 3 x 3 alleles (EM)", "100 trios", 0.035, 0.065,
                              [] { return null_pvalues(600, 100, true, {0.5, 0.3, 0.2}, {0.4, 0.4, 0.2}, 9300); }};

}  // namespace

