// The Jonckheere-Terpstra statistic on hand-counted groups, and its Wald
// and empirical P-values by gene dropping and by permutation when the
// trait has nothing to do with the marker.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"
#include "dataset/allele_frequencies.hpp"
#include "dataset/locus_types.hpp"
#include "foundations/basics.hpp"
#include "foundations/rngs.hpp"
#include "models/trend.hpp"

namespace {

using kvtest::capture;
using pedfix::Family;
using pedfix::Member;

double jt_of(const std::vector<std::vector<double>>& groups) {
  std::vector<std::int32_t> start(1, 0), sorted(1, 0);
  std::vector<double> values(1, 0.0);
  for (std::size_t g = 0; g < groups.size(); ++g)
    for (const double v : groups[g]) {
      sorted.push_back(static_cast<std::int32_t>(g + 1));
      values.push_back(v);
    }
  std::int32_t ngroups = 0;
  trend::groupgenos(static_cast<std::int32_t>(values.size() - 1), sorted, ngroups, start);
  double jt = -1.0;
  trend::terpstra(ngroups, start, values, jt);
  return jt;
}

TEST(Terpstra, HandCountedStatistics) {
  struct Case {
    const char* what;
    std::vector<std::vector<double>> groups;
    double jt;
  };
  const std::vector<Case> cases = {
      {"all of the higher group above", {{1, 2}, {3, 4, 5}}, 6.0},
      {"all of the higher group below", {{3, 4, 5}, {1, 2}}, 0.0},
      {"all values equal: half the pairs", {{7, 7}, {7, 7, 7}, {7}}, 0.5 * (6 + 2 + 3)},
      {"one group", {{1, 2, 3}}, 0.0},
      // Pairs (g < h): (1,2): 3>1, 3>2, 2>1, 2=2 -> 3.5; (1,3): 0.5>1? no,
      // 0.5>2? no, 4>1, 4>2 -> 2; (2,3): 4>3, 4>2, 0.5 none -> 2.
      {"ties across groups", {{1, 2}, {3, 2}, {0.5, 4}}, 3.5 + 2.0 + 2.0},
  };
  for (const Case& k : cases) EXPECT_DOUBLE_EQ(jt_of(k.groups), k.jt) << k.what;
}

TEST(Terpstra, GroupsOfSortedIndices) {
  std::vector<std::int32_t> start;
  std::int32_t n = 0;
  trend::groupgenos(5, {0, 1, 1, 3, 3, 3}, n, start);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(start[1], 1);
  EXPECT_EQ(start[2], 3);
  EXPECT_EQ(start[3], 6);
}

// Unrelated members (or nuclear families) with a genotype (allele 2 of
// frequency p) and a trait (in quarters, or with every value its own).
ped_class::Ped_data sample(std::mt19937& gen, int nfam, bool families, double shift = 0.0, double p = 0.4,
                           bool quarters = true) {
  std::bernoulli_distribution allele(p);
  std::normal_distribution<double> z(0.0, 1.0);
  auto a = [&] { return allele(gen) ? 2 : 1; };
  auto sorted = [](int x, int y) { return pedbuilder::Genotype{std::min(x, y), std::max(x, y)}; };
  std::vector<Family> fams;
  std::uniform_int_distribution<int> pick(0, 1);
  for (int f = 0; f < nfam; ++f) {
    const int f1 = a(), f2 = a(), m1 = a(), m2 = a();
    auto trait = [&](pedbuilder::Genotype g) {
      const double y = z(gen) + shift * (g.first + g.second - 2);
      return std::vector<double>{quarters ? std::round(4.0 * y) / 4.0 : y};
    };
    const auto gf = sorted(f1, f2), gm = sorted(m1, m2);
    std::vector<Member> m = {{0, 0, pedfix::male, {gf}, trait(gf)}};
    if (families) {
      m.push_back({0, 0, pedfix::female, {gm}, trait(gm)});
      const auto c1 = sorted(pick(gen) ? f1 : f2, pick(gen) ? m1 : m2);
      const auto c2 = sorted(pick(gen) ? f1 : f2, pick(gen) ? m1 : m2);
      m.push_back({1, 2, pedfix::male, {c1}, trait(c1)});
      m.push_back({1, 2, pedfix::female, {c2}, trait(c2)});
    }
    fams.emplace_back(families ? 2 : 1, m);
  }
  return pedfix::build(fams, 1, 1);
}

struct Outcome {
  double emp = 1.0, wald = 1.0, jt = 0.0;
  std::int64_t n = 0;
  std::string out;
};

Outcome run(ped_class::Ped_data& ped, std::int32_t mode, std::int32_t iter, std::int32_t plevel = 0) {
  alleles_class::Allele_data a;
  freq(1, locus_types::marker, 0, ped, a);
  Outcome r;
  const trend::Trend_options o{
      .mode = mode, .markercol = 1, .traitcol = 1, .iter = iter, .mincnt = 20, .ordstat = 10, .plevel = plevel};
  r.out = capture([&] { trend::simtrend(o, "m1", ped, a, r.emp); });
  if (plevel <= 0 && r.out.size() > 21) {
    std::istringstream in(r.out.substr(21));
    double typed, nall;
    in >> typed >> nall >> r.jt >> r.wald;
    double emp;
    in >> emp >> r.n;
  }
  return r;
}

TEST(Simtrend, SummaryAndDetailedForms) {
  // 1/1 with 1 and 2, 1/2 with 3, 4 and 5: JT = 6.
  std::vector<Family> fams;
  const std::vector<std::pair<pedbuilder::Genotype, double>> who = {
      {{1, 1}, 1}, {{1, 1}, 2}, {{1, 2}, 3}, {{1, 2}, 4}, {{1, 2}, 5}};
  for (const auto& [g, y] : who) fams.emplace_back(1, std::vector<Member>{{0, 0, pedfix::male, {g}, {y}}});
  ped_class::Ped_data ped = pedfix::build(fams, 1, 1);
  rngs::set_rng_seeds(1, 2, 3);
  const Outcome r = run(ped, 2, 30, 0);
  EXPECT_EQ(r.out.substr(0, 46), "m1                        5      2        6.0 ");
  EXPECT_DOUBLE_EQ(r.jt, 6.0);
  // Permutation makes every replicate; the data count as one more.
  EXPECT_EQ(r.n, 31);
  const Outcome d = run(ped, 2, 30, 1);
  EXPECT_NE(d.out.find("Number of genotypes           = 2\n"
                       "Number of unique trait values = 5\n"
                       "Number of observations        = 5\n"
                       "Jonckheere-Terpstra Statistic =       6.0\n"),
            std::string::npos);
  EXPECT_NE(d.out.find("Asymptotic (Wald) P value     = "), std::string::npos);
}

TEST(Simtrend, OneGenotypeHasNoVarianceAndWaldPOne) {
  std::vector<Family> fams;
  for (int i = 0; i < 6; ++i) fams.emplace_back(1, std::vector<Member>{{0, 0, pedfix::male, {{1, 2}}, {1.0 * i}}});
  // A second allele is needed for the test to run: one member typed 2/2
  // without a trait value.
  fams.emplace_back(1, std::vector<Member>{{0, 0, pedfix::male, {{2, 2}}, {basics::missing_real}}});
  ped_class::Ped_data ped = pedfix::build(fams, 1, 1);
  const Outcome r = run(ped, 2, 20, 0);
  EXPECT_DOUBLE_EQ(r.jt, 0.0);
  EXPECT_EQ(r.wald, 1.0);
  EXPECT_LE(r.emp, 1.0);
}

TEST(Simtrend, MonomorphicMarker) {
  std::vector<Family> fams;
  for (int i = 0; i < 3; ++i) fams.emplace_back(1, std::vector<Member>{{0, 0, pedfix::male, {{1, 1}}, {1.0 * i}}});
  ped_class::Ped_data ped = pedfix::build(fams, 1, 1);
  const Outcome r = run(ped, 1, 20, 0);
  EXPECT_EQ(r.emp, 1.0);
  EXPECT_EQ(r.out, "m1                        0      1        0.0 1.0000 1.0000        0 Ass-JT .  \n");
  EXPECT_EQ(run(ped, 1, 20, 1).out, "m1 is a monomorphic marker.\n");
}

TEST(Simtrend, GeneDroppingStopsWhenBothSidesAreSeen) {
  rngs::set_rng_seeds(7, 8, 9);
  std::mt19937 gen(4);
  ped_class::Ped_data ped = sample(gen, 40, true);
  const Outcome r = run(ped, 1, 1000, 0);
  // A null marker reaches 20 exceedances and 20 non-exceedances long
  // before 1000 replicates.
  EXPECT_LT(r.n, 200);
  EXPECT_GE(r.n, 40);
}

TEST(Simtrend, NullCalibration) {
  // The trait apart from the genotypes: the Wald P near 5% below 0.05 for
  // gene dropping through families, the empirical P not above 6.5% in
  // either mode.
  rngs::set_rng_seeds(11, 12, 13);
  std::mt19937 gen(77);
  const int sims = 300;
  int wald_drop = 0, emp_drop = 0, emp_perm = 0, wald_perm = 0;
  for (int s = 0; s < sims; ++s) {
    ped_class::Ped_data fam = sample(gen, 30, true);
    const Outcome d = run(fam, 1, 200, 0);
    wald_drop += d.wald < 0.05;
    emp_drop += d.emp < 0.05;
    ped_class::Ped_data un = sample(gen, 120, false);
    const Outcome p = run(un, 2, 200, 0);
    emp_perm += p.emp < 0.05;
    wald_perm += p.wald < 0.05;
  }
  const double n = sims;
  EXPECT_GE(wald_drop / n, 0.035);
  EXPECT_LE(wald_drop / n, 0.065);
  EXPECT_GE(wald_perm / n, 0.035);
  EXPECT_LE(wald_perm / n, 0.065);
  EXPECT_LE(emp_drop / n, 0.065);
  EXPECT_LE(emp_perm / n, 0.065);
}

TEST(Simtrend, GeneDropWaldPHoldsItsLevel) {
  // A gene drop redraws how many members have each genotype; the observed
  // statistic has its counts fixed.  Taken about their own means, the
  // dropped statistics measure the observed one as permutations do: the
  // Wald P holds its level in families and in unrelated members alike
  // (uncentred it fell below 0.05 about 0.03 of the time).
  rngs::set_rng_seeds(21, 22, 23);
  std::mt19937 gen(2027);
  std::uniform_real_distribution<double> maf(0.1, 0.5);
  const int sims = 2000;
  for (const bool families : {true, false}) {
    int below = 0;
    for (int s = 0; s < sims; ++s) {
      ped_class::Ped_data ped = sample(gen, families ? 25 : 100, families, 0.0, maf(gen), false);
      below += run(ped, 1, 200, 0).wald < 0.05;
    }
    // About 0.005 of sampling error on 2000 datasets.
    EXPECT_GE(below / static_cast<double>(sims), 0.035) << (families ? "families" : "unrelated");
    EXPECT_LE(below / static_cast<double>(sims), 0.065) << (families ? "families" : "unrelated");
  }
}

TEST(Simtrend, ATrendIsFound) {
  rngs::set_rng_seeds(5, 6, 7);
  std::mt19937 gen(8);
  ped_class::Ped_data ped = sample(gen, 60, true, 0.8);
  const Outcome r = run(ped, 1, 200, 0);
  EXPECT_LT(r.wald, 1e-4);
  EXPECT_LT(r.emp, 0.01);
}

}  // namespace
