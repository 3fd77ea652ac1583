// The affected pedigree member statistics (pair sums, the all-affected
// score, the weights) on hand-worked cases, and the test of one marker on
// small pedigrees and on data without linkage.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "common/null_table.hpp"
#include "common/pedbuilder.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"
#include "foundations/basics.hpp"
#include "foundations/rndseed.hpp"
#include "foundations/rngs.hpp"
#include "linkage/apm.hpp"
#include "numerics/genedrop_sim.hpp"

namespace {

using pedbuilder::Genotype;
using pedbuilder::X;

// A marker of alleles 1..n with the given frequencies.
alleles_class::Allele_data marker(const std::vector<double>& p) {
  alleles_class::Allele_data a;
  a.nall = static_cast<std::int32_t>(p.size());
  a.ngtp = a.nall * (a.nall + 1) / 2;
  a.alleles.assign(p.size() + 1, 0);
  a.freqs.assign(p.size() + 1, 0.0);
  a.cumfreqs.assign(p.size() + 1, 0.0);
  double c = 0.0;
  for (std::size_t k = 1; k <= p.size(); ++k) {
    a.alleles[k] = static_cast<std::int32_t>(k);
    a.freqs[k] = p[k - 1];
    c += p[k - 1];
    a.cumfreqs[k] = c;
  }
  return a;
}

// ---------------------------------------------------------------- clcibs

struct Ibs_case {
  std::string what;
  std::int32_t a, u;
  std::vector<Genotype> geno;      // members 1..n of the list, in list order
  std::vector<double> p;           // allele frequencies
  std::array<double, 6> col1;      // statistics 1..5 (slot 0 unused), f(p) = 1
  std::array<double, 6> col2;      // ... f(p) = 1/sqrt(p)
  std::array<double, 6> col3;      // ... f(p) = 1/p
};

// The list has 6 entries; the affected take the first a, the unaffected
// the last u, and the entries between name member 6, whose genotype 1/1
// would show in every sum if it were read.
void run_ibs(const Ibs_case& c) {
  constexpr std::int32_t n = 6;
  apm::Member_list list(n + 1, 6);
  genedrop::genotype_set g(n + 1, {0, 0});
  g[6] = {1, 1};
  std::int32_t k = 0;
  for (std::int32_t e = 1; e <= c.a; ++e) list[static_cast<std::size_t>(e)] = ++k;
  for (std::int32_t e = n - c.u + 1; e <= n; ++e) list[static_cast<std::size_t>(e)] = ++k;
  ASSERT_EQ(static_cast<std::size_t>(k), c.geno.size()) << c.what;
  for (std::int32_t m = 1; m <= k; ++m)
    g[static_cast<std::size_t>(m)] = {c.geno[static_cast<std::size_t>(m - 1)].first,
                                      c.geno[static_cast<std::size_t>(m - 1)].second};
  const auto al = marker(c.p);
  apm::Ibs_stats r;
  for (auto& row : r) row.fill(99.0);
  apm::clcibs(c.a, c.u, list, al, g, r);
  for (std::size_t s = 1; s <= 5; ++s) {
    EXPECT_NEAR(r[s][1], c.col1[s], 1e-4) << c.what << " statistic " << s << " f(p) = 1";
    EXPECT_NEAR(r[s][2], c.col2[s], 1e-4) << c.what << " statistic " << s << " 1/sqrt(p)";
    EXPECT_NEAR(r[s][3], c.col3[s], 1e-4) << c.what << " statistic " << s << " 1/p";
  }
}

TEST(Apm, ClcibsPairSumsAndContrasts) {
  const double r2 = std::sqrt(2.0);
  const std::vector<Ibs_case> cases = {
      // Three affected 1/2 at p = 0.5: each pair m1 = m2 = 1.
      {"three heterozygous affected", 3, 0, {{1, 2}, {1, 2}, {1, 2}}, {0.5, 0.5},
       {0, 1.5, 0, 0, 0.25, 0}, {0, 3 * r2 * 0.5, 0, 0, 3 * r2 * 0.5 / 6, 0}, {0, 3, 0, 0, 0.5, 0}},
      // One pair: the four kinds of sharing, S_aa and G = S_aa/2.
      {"same homozygote", 2, 0, {{1, 1}, {1, 1}}, {0.5, 0.5},
       {0, 1, 0, 0, 0.5, 0}, {0, r2, 0, 0, r2 / 2, 0}, {0, 2, 0, 0, 1, 0}},
      {"same heterozygote", 2, 0, {{1, 2}, {1, 2}}, {0.5, 0.5},
       {0, 0.5, 0, 0, 0.25, 0}, {0, r2 / 2, 0, 0, r2 / 4, 0}, {0, 1, 0, 0, 0.5, 0}},
      {"homozygote and heterozygote", 2, 0, {{1, 1}, {1, 2}}, {0.2, 0.8},
       {0, 0.5, 0, 0, 0.25, 0}, {0, 0.5 / std::sqrt(0.2), 0, 0, 0.25 / std::sqrt(0.2), 0},
       {0, 2.5, 0, 0, 1.25, 0}},
      {"two heterozygotes, one allele in common", 2, 0, {{1, 2}, {1, 3}}, {0.25, 0.25, 0.5},
       {0, 0.25, 0, 0, 0.125, 0}, {0, 0.5, 0, 0, 0.25, 0}, {0, 1, 0, 0, 0.5, 0}},
      {"nothing in common", 2, 0, {{1, 2}, {3, 3}}, {0.25, 0.25, 0.5},
       {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
      // a = 2, u = 1: S_au is summed but enters neither G nor statistic 5.
      {"two affected, one unaffected", 2, 1, {{1, 2}, {1, 2}, {1, 1}}, {0.5, 0.5},
       {0, 0.5, 1.0, 0, 0.25, 0}, {0, r2 / 2, r2, 0, r2 / 4, 0}, {0, 1, 2, 0, 0.5, 0}},
      // a = 1, u = 3: G = S_uu/6.  Unaffected 1/1, 1/1, 2/2: pairs 1, 0, 0;
  // the affected 1/2 shares one allele state twice with each (2 x 3 x 0.25).
      {"one affected, three unaffected", 1, 3, {{1, 2}, {1, 1}, {1, 1}, {2, 2}}, {0.5, 0.5},
       {0, 0, 1.5, 1.0, 1.0 / 6, 0}, {0, 0, 1.5 * r2, r2, r2 / 6, 0}, {0, 0, 3, 2, 2.0 / 6, 0}},
      // a = 2, u = 2, all heterozygous 1/2: S_aa 0.5, S_au 4 x 0.5, S_uu
      // 0.5; statistic 5 = 2(0.5/2) - 2/4 = 0, G = 0.25 - 0.5 + 0.25 = 0.
      {"two and two, all alike", 2, 2, {{1, 2}, {1, 2}, {1, 2}, {1, 2}}, {0.5, 0.5},
       {0, 0.5, 2, 0.5, 0, 0}, {0, r2 / 2, 2 * r2, r2 / 2, 0, 0}, {0, 1, 4, 1, 0, 0}},
      // Affected 1/1, 1/1 and unaffected 2/2, 2/2: S_aa 1, S_au 0, S_uu 1;
      // statistic 5 = 2(1/2) = 1, G = 1/2 + 1/2 = 1.
      {"two and two, groups apart", 2, 2, {{1, 1}, {1, 1}, {2, 2}, {2, 2}}, {0.5, 0.5},
       {0, 1, 0, 1, 1, 1}, {0, r2, 0, r2, r2, r2}, {0, 2, 0, 2, 2, 2}},
      {"nobody classified", 0, 0, {}, {0.5, 0.5},
       {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
  };
  for (const Ibs_case& c : cases) run_ibs(c);
}

TEST(Apm, DeltaComparesIntegers) {
  EXPECT_EQ(apm::delta(3, 3), 1.0);
  EXPECT_EQ(apm::delta(3, 4), 0.0);
  EXPECT_EQ(apm::delta(0, 0), 1.0);
}

// ----------------------------------------------------------------- simil

struct Simil_case {
  std::string what;
  std::int32_t founders;
  std::vector<Genotype> labels;  // the affected members' labels, list order
  double score;
};

TEST(Apm, SimilScoresSharedFounderLabels) {
  const std::vector<Simil_case> cases = {
      {"one label in common", 2, {{1, 2}, {1, 3}}, 0.25},
      {"both labels in common", 1, {{1, 2}, {1, 2}}, 0.5},
      {"nothing in common", 2, {{1, 2}, {3, 4}}, 0.0},
      {"one member", 1, {{1, 2}}, 0.0},
      {"nobody", 1, {}, 0.0},
      // Three members all carrying 1 and 1: every pattern counts 3 -> 3! - 1.
      {"three alike homozygous by descent", 1, {{1, 1}, {1, 1}, {1, 1}}, 5.0},
      // Members (1,2), (1,2), (1,3): patterns counting label 1 three times
      // (value 5): 1 of 8; twice (value 1): (1,1,3), (1,2,1), (2,1,1) and,
      // counting label 2 twice, (2,2,1), (2,2,3): 5 of 8 more -> (5+5)/8.
      {"three sibs", 2, {{1, 2}, {1, 2}, {1, 3}}, 10.0 / 8},
  };
  for (const Simil_case& c : cases) {
    const auto a = static_cast<std::int32_t>(c.labels.size());
    apm::Member_list list(8, 0);
    genedrop_sim::founder_label_set l(8, {0, 0});
    for (std::int32_t k = 1; k <= a; ++k) {
      list[static_cast<std::size_t>(k)] = k + 1;  // members 2.. in the list
      l[static_cast<std::size_t>(k + 1)] = {c.labels[static_cast<std::size_t>(k - 1)].first,
                                            c.labels[static_cast<std::size_t>(k - 1)].second};
    }
    std::vector<std::int32_t> counts;
    EXPECT_NEAR(apm::simil(c.founders, a, list, l, counts), c.score, 1e-12) << c.what;
  }
}

TEST(Apm, SimilDrawsTenDeviatesPerPatternFromTenMembers) {
  constexpr std::int32_t a = 10;
  apm::Member_list list(a + 1, 0);
  genedrop_sim::founder_label_set l(a + 1, {1, 1});
  for (std::int32_t k = 1; k <= a; ++k) list[static_cast<std::size_t>(k)] = k;
  std::vector<std::int32_t> counts;
  rndseed::ix = 11, rndseed::iy = 22, rndseed::iz = 33;
  // Every member carries label 1 twice: each pattern is worth 10! - 1.
  EXPECT_NEAR(apm::simil(1, a, list, l, counts), 3628799.0, 1e-6);
  const auto after = std::array{rndseed::ix, rndseed::iy, rndseed::iz};
  rndseed::ix = 11, rndseed::iy = 22, rndseed::iz = 33;
  for (int k = 0; k < 1024 * a; ++k) (void)rngs::random();
  EXPECT_EQ(after, (std::array{rndseed::ix, rndseed::iy, rndseed::iz}));
  // Nine members are enumerated, drawing nothing.
  (void)apm::simil(1, 9, list, l, counts);
  EXPECT_EQ(after, (std::array{rndseed::ix, rndseed::iy, rndseed::iz}));
}

// ---------------------------------------------------------------- makewt

TEST(Apm, MakewtWeighsByPairsOverTheNullSpread) {
  struct Case {
    std::int32_t j, a, u;
    double s, w;
  };
  const std::vector<Case> cases = {
      {1, 2, 0, 4.0, 0.5},          {1, 1, 5, 1.0, 0.0},   {5, 3, 0, 1.0, std::sqrt(2.0)},
      {5, 1, 3, 1.0, 0.0},          {2, 1, 1, 1.0, 1.0},   {2, 0, 1, 1.0, 0.0},
      {2, 3, 2, 4.0, 1.0},          {3, 0, 3, 4.0, std::sqrt(2.0) / 2}, {3, 5, 1, 1.0, 0.0},
      {4, 2, 2, 1.0, std::sqrt(3.0)}, {4, 0, 0, 1.0, 0.0}, {4, 2, 0, 1.0, 0.0},
      {4, 3, 2, 9.0, std::sqrt(6.0) / 3}, {0, 3, 3, 1.0, 0.0}, {6, 3, 3, 1.0, 0.0},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(apm::makewt(c.j, c.a, c.u, c.s), c.w, 1e-12)
        << "statistic " << c.j << " a " << c.a << " u " << c.u << " s " << c.s;
}

}  // namespace
