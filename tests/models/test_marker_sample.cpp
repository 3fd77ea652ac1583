// The sample of a gene-dropping test and its pseudosamples, one at a time
// and 64 at a time: every child's dropped genotype comes from its parents',
// founders carry the allele frequencies, and the members left out are
// marked.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "common/pedbuilder.hpp"
#include "dataset/allele_frequencies.hpp"
#include "dataset/locus_types.hpp"
#include "foundations/basics.hpp"
#include "foundations/rngs.hpp"
#include "models/marker_sample.hpp"

namespace {

using pedfix::Family;
using pedfix::Member;

// Nuclear families: two founders 1/2 and 1/1 or 2/2 by turns, two
// children typed; the second child of every third family without a trait.
ped_class::Ped_data families(int n) {
  std::vector<Family> fams;
  for (int f = 0; f < n; ++f) {
    const pedbuilder::Genotype mum = f % 2 ? pedbuilder::Genotype{1, 1} : pedbuilder::Genotype{2, 2};
    std::vector<Member> m = {{0, 0, pedfix::male, {{1, 2}}, {1.0}},
                             {0, 0, pedfix::female, {mum}, {1.0}},
                             {1, 2, pedfix::male, {{1, 2}}, {1.0}},
                             {1, 2, pedfix::female, {f % 2 ? pedbuilder::Genotype{1, 1} : pedbuilder::Genotype{2, 2}},
                              {f % 3 == 0 ? basics::missing_real : 1.0}}};
    fams.emplace_back(2, m);
  }
  return pedfix::build(fams, 1, 1);
}

TEST(MarkerSample, PseudosamplesKeepMendelAndTheFrequencies) {
  ped_class::Ped_data ped = families(90);
  alleles_class::Allele_data a;
  freq(1, locus_types::marker, 0, ped, a);
  for (const bool batches : {false, true}) {
    rngs::set_rng_seeds(3, 4, 5);
    marker_sample::Sample s;
    std::vector<std::int32_t> places;
    marker_sample::collect(
        s, ped, a, 1, [&](std::int32_t i) { return ped_class::plocus_el(ped, i, 1) != basics::missing_real; },
        [&](std::int32_t i, std::int32_t, std::int32_t) { places.push_back(i); });
    ASSERT_EQ(s.size(), 90u * 4 - 30);
    EXPECT_EQ(ped.untyped[4], 1);  // family 1's second child has no trait
    EXPECT_EQ(ped.untyped[3], 0);
    marker_sample::Batches b;
    marker_sample::start_batches(s, ped, a, b);
    // Two alleles, autosomal, every pedigree planned: batches are possible.
    EXPECT_TRUE(b.on);
    if (!batches) b.on = false;
    // Genotypes by dataset member for each pseudosample.
    double twos = 0.0, founders = 0.0;
    for (int rep = 0; rep < 150; ++rep) {
      std::vector<std::array<std::int32_t, 2>> g(ped.nobs + 1, {0, 0});
      marker_sample::next_drop(s, b, ped, a, 64, [&](std::size_t u, std::int32_t lo, std::int32_t hi) {
        ASSERT_LE(lo, hi);
        g[s.member[u]] = {lo, hi};
      });
      for (std::size_t u = 0; u < s.size(); ++u) {
        const std::int32_t i = s.member[u];
        const std::int32_t fa = ped.fa[i], mo = ped.mo[i];
        if (fa < 1) {
          twos += (g[i][0] == 2) + (g[i][1] == 2);
          founders += 2;
          continue;
        }
        // Both parents are in the sample (they have traits).
        auto has = [&](std::int32_t p, std::int32_t x) { return g[p][0] == x || g[p][1] == x; };
        const bool ok = (has(fa, g[i][0]) && has(mo, g[i][1])) || (has(fa, g[i][1]) && has(mo, g[i][0]));
        ASSERT_TRUE(ok) << "member " << i << " pseudosample " << rep << (batches ? " (batches)" : "");
      }
    }
    // Allele 2: frequency 0.5 among the typed members (1/2, 1/1 or 2/2).
    EXPECT_NEAR(twos / founders, a.freqs[2], 0.02) << (batches ? "batches" : "one at a time");
  }
}

}  // namespace
