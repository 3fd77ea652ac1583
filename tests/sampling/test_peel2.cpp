// Two-locus peeling: the phase table, transmission, pedigree likelihoods
// against sums over every phased genotype, and the lod tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "checks/genotype_elimination.hpp"
#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"
#include "foundations/basics.hpp"
#include "foundations/timelib.hpp"
#include "sampling/peeling2.hpp"
#include "sampling/sampler_state.hpp"

namespace {

using pedbuilder::Member;
using pedbuilder::Pedigree;
using pedbuilder::X;

constexpr std::int32_t q1 = 1, q2 = 3;

ped_class::Ped_data dataset(const std::vector<Pedigree>& peds) {
  ped_class::Ped_data w;
  pedbuilder::Layout l;
  l.allele_cols = 4;
  pedbuilder::build(w, peds, l);
  return w;
}

// Without pruning: a typed member's own genotype, every pair for the others
// (allele codes equal positions in these fixtures).  Elimination only
// removes genotypes of probability 0, so the likelihoods are the same.
peeling2::Eliminator all_pairs(const alleles_class::Allele_data& b1, const alleles_class::Allele_data& b2,
                               const ped_class::Ped_data& w, bool fail = false) {
  return [&b1, &b2, &w, fail](int marker, std::int32_t ped, std::int32_t q, peeling2::Legal_sets& sets) {
    if (fail) return false;
    const std::int32_t base = w.num[basics::ix(ped - 1)], size = w.num[basics::ix(ped)] - base;
    const std::int32_t n = marker == 1 ? b1.nall : b2.nall;
    for (std::int32_t v = 1; v <= size; ++v) {
      auto& s = sets[basics::ix(v)];
      s.clear();
      std::int32_t a1 = X, a2 = X;
      if (ped_class::observed(base + v, q, w)) ped_class::get_geno(base + v, q, q + 1, w, a1, a2);
      if (a1 != X && a2 != X) {
        s.push_back({std::min(a1, a2), std::max(a1, a2)});
        continue;
      }
      for (std::int32_t j = 1; j <= n; ++j)
        for (std::int32_t i = 1; i <= j; ++i) s.push_back({i, j});
    }
    return true;
  };
}

// Pruned as `lod` prunes: each member keeps the genotypes that genotype
// elimination leaves at each marker.
struct Eliminated {
  genotype_elimination::Member_table members;
  genotype_elimination::Genotype_sets sets;
  peeling2::Eliminator by(const alleles_class::Allele_data& b1, const alleles_class::Allele_data& b2,
                          ped_class::Ped_data& w) {
    return [this, &b1, &b2, &w](int marker, std::int32_t ped, std::int32_t q, peeling2::Legal_sets& legal) {
      return genotype_elimination::legal_positions("m", q, ped, w, marker == 1 ? b1 : b2, members, sets, -2, legal);
    };
  }
};

struct Peeled2 {
  peeling2::Pedigree_lods r;
  std::string out;
};

Peeled2 peel(std::int32_t mode, ped_class::Ped_data& w, const std::vector<double>& p1, const std::vector<double>& p2,
         const std::vector<double>& thetas, int verbosity = 0, std::int32_t maxit = 20, bool fail = false) {
  const auto b1 = pedbuilder::alleles(p1), b2 = pedbuilder::alleles(p2);
  peeling2::Phase_table t;
  peeling2::fillphase(b1, b2, t);
  Peeled2 run;
  const auto el = all_pairs(b1, b2, w, fail);
  run.out = kvtest::capture(
      [&] { peeling2::itpeel2(mode, 1, w, q1, q2, b1, b2, t, thetas, maxit, el, verbosity, run.r); });
  return run;
}

std::string lods(std::int32_t mode, ped_class::Ped_data& w, const std::vector<double>& p1,
                 const std::vector<double>& p2, double theta, int verbosity, std::int32_t maxit = 20) {
  const auto b1 = pedbuilder::alleles(p1), b2 = pedbuilder::alleles(p2);
  const auto el = all_pairs(b1, b2, w);
  return kvtest::capture([&] { peeling2::dopeel2(mode, q1, q2, theta, maxit, b1, b2, w, el, verbosity); });
}

// The likelihood summed over every phased genotype of every member.
double brute(const ped_class::Ped_data& w, const std::vector<double>& p1, const std::vector<double>& p2,
             double theta) {
  const auto b1 = pedbuilder::alleles(p1), b2 = pedbuilder::alleles(p2);
  peeling2::Phase_table t;
  peeling2::fillphase(b1, b2, t);
  const std::int32_t size = w.num[1] - w.num[0];
  std::vector<std::int32_t> fa, mo, twin;
  sampler_state::workpointers(1, w, fa, mo, twin);
  std::vector<std::int32_t> g(basics::ix(size) + 1, 1);
  const auto fits = [&](std::int32_t v) {
    const auto& a = t.g[basics::ix(g[basics::ix(v)])];
    for (const auto& [q, x, y] : {std::tuple{q1, a[0], a[1]}, std::tuple{q2, a[2], a[3]}}) {
      std::int32_t o1 = X, o2 = X;
      if (!ped_class::observed(w.num[0] + v, q, w)) continue;
      ped_class::get_geno(w.num[0] + v, q, q + 1, w, o1, o2);
      if (o1 == X) continue;
      if (!((o1 == x && o2 == y) || (o1 == y && o2 == x))) return false;
    }
    return true;
  };
  double total = 0.0;
  const std::function<void(std::int32_t, double)> walk = [&](std::int32_t v, double x) {
    if (v > size) {
      total += x;
      return;
    }
    for (std::int32_t k = 1; k <= t.ngen; ++k) {
      g[basics::ix(v)] = k;
      if (!fits(v)) continue;
      const double f = fa[basics::ix(v)] == X
                           ? t.freqs[basics::ix(k)]
                           : peeling2::transprob(k, g[basics::ix(fa[basics::ix(v)])], g[basics::ix(mo[basics::ix(v)])],
                                                 t, theta / 2, (1 - theta) / 2);
      if (f > 0.0) walk(v + 1, x * f);
    }
  };
  walk(1, 1.0);
  return std::log(total);
}

// Father 12/12, mother 11/11, children given by (marker 1, marker 2).
std::vector<Pedigree> backcross(const std::vector<std::pair<pedbuilder::Genotype, pedbuilder::Genotype>>& kids) {
  Pedigree p{"FAM1", {{"F", "", "", 1, {{1, 2}, {1, 2}}}, {"M", "", "", 2, {{1, 1}, {1, 1}}}}};
  int k = 0;
  for (const auto& [a, b] : kids) p.members.push_back({"C" + std::to_string(++k), "F", "M", 1, {a, b}});
  return {p};
}

TEST(Peel2, FillphaseNumbersGenotypesAndMultipliesFrequencies) {
  const auto b1 = pedbuilder::alleles({0.2, 0.3, 0.5}), b2 = pedbuilder::alleles({0.6, 0.4});
  peeling2::Phase_table t;
  peeling2::fillphase(b1, b2, t);
  ASSERT_EQ(t.ngen, 36);
  double sum = 0.0;
  for (std::int32_t g = 1; g <= t.ngen; ++g) {
    const auto& a = t.g[basics::ix(g)];
    EXPECT_EQ(g, ((a[0] - 1) * 3 + (a[1] - 1)) * 4 + (a[2] - 1) * 2 + a[3]);
    EXPECT_DOUBLE_EQ(t.freqs[basics::ix(g)], b1.freqs[basics::ix(a[0])] * b1.freqs[basics::ix(a[1])] *
                                                 b2.freqs[basics::ix(a[2])] * b2.freqs[basics::ix(a[3])]);
    sum += t.freqs[basics::ix(g)];
  }
  EXPECT_NEAR(sum, 1.0, 1e-12);
  EXPECT_EQ(t.g[basics::ix(36)], (std::array<std::int32_t, 4>{3, 3, 2, 2}));
}

TEST(Peel2, TransmissionSumsToOneAndIgnoresParentalOrder) {
  const auto b1 = pedbuilder::alleles({0.5, 0.5}), b2 = pedbuilder::alleles({0.3, 0.3, 0.4});
  peeling2::Phase_table t;
  peeling2::fillphase(b1, b2, t);
  const double th = 0.15;
  // The father's haplotypes (1,1) and (2,3): (1,3) and (2,1) are recombinant.
  const std::array<std::int32_t, 4> f{1, 2, 1, 3};
  EXPECT_DOUBLE_EQ(peeling2::transmit(f, 1, 1, th / 2, (1 - th) / 2), (1 - th) / 2);
  EXPECT_DOUBLE_EQ(peeling2::transmit(f, 2, 3, th / 2, (1 - th) / 2), (1 - th) / 2);
  EXPECT_DOUBLE_EQ(peeling2::transmit(f, 1, 3, th / 2, (1 - th) / 2), th / 2);
  EXPECT_DOUBLE_EQ(peeling2::transmit(f, 2, 1, th / 2, (1 - th) / 2), th / 2);
  EXPECT_DOUBLE_EQ(peeling2::transmit(f, 1, 2, th / 2, (1 - th) / 2), 0.0);
  // A homozygote at marker 1 gives each marker-2 allele half the time.
  EXPECT_DOUBLE_EQ(peeling2::transmit({1, 1, 2, 3}, 1, 2, th / 2, (1 - th) / 2), 0.5);
  const auto swapped = [&](std::int32_t g) {
    const auto& a = t.g[basics::ix(g)];
    for (std::int32_t k = 1; k <= t.ngen; ++k)
      if (t.g[basics::ix(k)] == std::array<std::int32_t, 4>{a[1], a[0], a[3], a[2]}) return k;
    return 0;
  };
  for (std::int32_t f1 = 1; f1 <= t.ngen; f1 += 5)
    for (std::int32_t m = 1; m <= t.ngen; m += 7) {
      double sum = 0.0;
      for (std::int32_t c = 1; c <= t.ngen; ++c) {
        const double x = peeling2::transprob(c, f1, m, t, th / 2, (1 - th) / 2);
        sum += x;
        EXPECT_DOUBLE_EQ(x, peeling2::transprob(c, swapped(f1), swapped(m), t, th / 2, (1 - th) / 2));
      }
      EXPECT_NEAR(sum, 1.0, 1e-12);
    }
}

TEST(Peel2, BackcrossFamiliesFollowTheRecombinantCount) {
  struct Case {
    std::vector<std::pair<pedbuilder::Genotype, pedbuilder::Genotype>> kids;
    int n, k;
  };
  const std::vector<Case> cases = {
      {{{{1, 2}, {1, 2}}, {{1, 2}, {1, 2}}, {{1, 1}, {1, 1}}, {{1, 1}, {1, 1}}}, 4, 0},
      {{{{1, 2}, {1, 2}}, {{1, 2}, {1, 1}}, {{1, 1}, {1, 1}}}, 3, 1},
      {{{{1, 2}, {1, 1}}, {{2, 1}, {1, 1}}, {{1, 1}, {2, 1}}, {{1, 2}, {2, 1}}, {{1, 1}, {1, 1}}}, 5, 2},
  };
  const std::vector<double> thetas = {0.5, 0.0001, 0.1, 0.3};
  for (const Case& c : cases) {
    ped_class::Ped_data w = dataset(backcross(c.kids));
    const Peeled2 run = peel(peeling2::grid, w, {0.4, 0.6}, {0.7, 0.3}, thetas);
    ASSERT_EQ(run.r.code, 0);
    for (std::size_t j = 1; j < thetas.size(); ++j) {
      const double th = thetas[j];
      const double expect = std::log10(std::pow(2.0, c.n - 1) * (std::pow(th, c.k) * std::pow(1 - th, c.n - c.k) +
                                                                  std::pow(th, c.n - c.k) * std::pow(1 - th, c.k)));
      EXPECT_NEAR((run.r.lnl[j + 1] - run.r.lnl[1]) * peeling2::lod_constant, expect, 1e-9) << c.n << " " << th;
      EXPECT_EQ(run.r.status[j + 1], 0);
    }
  }
}

TEST(Peel2, PedigreesAgreeWithSumsOverEveryPhasedGenotype) {
  // Three generations with untyped members, and a half-sib pair.
  const std::vector<std::vector<Pedigree>> peds = {
      {{"P", {{"GF", "", "", 1, {{1, 2}, {2, 3}}},
              {"GM", "", "", 2},
              {"S", "", "", 2, {{2, 2}, {}}},
              {"F", "GF", "GM", 1},
              {"C1", "F", "S", 1, {{1, 2}, {3, 1}}},
              {"C2", "F", "S", 2, {{2, 2}, {2, 2}}}}}},
      {{"H", {{"A", "", "", 1, {{1, 2}, {1, 2}}},
              {"B", "", "", 2, {{}, {2, 3}}},
              {"D", "", "", 2, {{1, 1}, {}}},
              {"K1", "A", "B", 1, {{1, 1}, {1, 3}}},
              {"K2", "A", "D", 2, {{1, 2}, {2, 2}}}}}},
  };
  for (const auto& p : peds)
    for (const double th : {0.5, 0.05, 0.2}) {
      ped_class::Ped_data w = dataset(p);
      const Peeled2 run = peel(peeling2::one_theta, w, {0.3, 0.7}, {0.2, 0.5, 0.3}, {0.5, th});
      EXPECT_EQ(run.r.code, 0);
      EXPECT_NEAR(run.r.lnl[2], brute(w, {0.3, 0.7}, {0.2, 0.5, 0.3}, th), 1e-7) << p[0].name << " " << th;
    }
}

TEST(Peel2, SingleDoublyHeterozygousFounderHasFourPhasesAndNoThetaEffect) {
  ped_class::Ped_data w = dataset({{"ONE", {{"A", "", "", 1, {{1, 2}, {1, 3}}}}}});
  const Peeled2 run = peel(peeling2::grid, w, {0.3, 0.7}, {0.2, 0.5, 0.3}, {0.5, 0.1});
  EXPECT_EQ(run.r.code, 0);
  const double expect = std::log(2 * 0.3 * 0.7 * 2 * 0.2 * 0.3);
  EXPECT_NEAR(run.r.lnl[1], expect, 1e-12);
  EXPECT_NEAR(run.r.lnl[2], expect, 1e-12);
  // Its phased genotypes, each a quarter, the paternal haplotype first.
  const Peeled2 ph = peel(peeling2::phased, w, {0.3, 0.7}, {0.2, 0.5, 0.3}, {0.0});
  const auto l = pedbuilder::lines(ph.out);
  ASSERT_EQ(l.size(), 4u);
  EXPECT_EQ(l[1], " Individual     Phased genotype (proportion)");
  EXPECT_EQ(l[3], "        ONE--A  11|23 0.2500 13|21 0.2500 21|13 0.2500 23|11 0.2500");
}

TEST(Peel2, DosesCountAlleleOneAtTheFirstMarker) {
  ped_class::Ped_data w = dataset(backcross({{{1, 2}, {1, 2}}}));
  const Peeled2 run = peel(peeling2::dose, w, {0.4, 0.6}, {0.5, 0.5}, {0.0});
  const auto l = pedbuilder::lines(run.out);
  ASSERT_EQ(l.size(), 6u);
  EXPECT_EQ(l[1], " Individual     Allelic dose");
  EXPECT_EQ(l[3], "       FAM1--F  0.5000");
  EXPECT_EQ(l[4], "       FAM1--M  1.0000");
  EXPECT_EQ(l[5], "      FAM1--C1  0.5000");
}

TEST(Peel2, NobodyTypedAtOneMarkerIsUninformative) {
  ped_class::Ped_data w = dataset({{"U", {{"F", "", "", 1, {{1, 2}}}, {"M", "", "", 2, {{1, 1}}},
                                          {"C", "F", "M", 1, {{1, 2}}}}}});
  const Peeled2 run = peel(peeling2::grid, w, {0.5, 0.5}, {0.5, 0.5}, {0.5, 0.1, 0.2});
  EXPECT_EQ(run.r.code, peeling2::uninformative);
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(run.r.lnl[basics::ix(k)], 0.0);
  const auto l = pedbuilder::lines(lods(peeling2::one_theta, w, {0.5, 0.5}, {0.5, 0.5}, 0.1, 1));
  ASSERT_GE(l.size(), 5u);
  EXPECT_EQ(l[3], "U" + std::string(18, ' ') + "0.00000      -99.900   0.5000 (U)");
  EXPECT_EQ(l[4], "U" + std::string(18, ' ') + "0.00000      -99.900   0.1000 (U)");
}

TEST(Peel2, EliminationErrorGivesCodeFourAndNoSweeps) {
  ped_class::Ped_data w = dataset(backcross({{{1, 2}, {1, 2}}}));
  const Peeled2 run = peel(peeling2::grid, w, {0.5, 0.5}, {0.5, 0.5}, {0.5, 0.1}, 2, 20, true);
  EXPECT_EQ(run.r.code, peeling2::elimination_error);
  EXPECT_EQ(run.r.lnl[1], 0.0);
  EXPECT_EQ(run.out.find(" It "), std::string::npos);
}

TEST(Peel2, ThetaLists) {
  EXPECT_EQ(peeling2::theta_list(peeling2::grid, 0.3).size(), 11u);
  EXPECT_EQ(peeling2::theta_list(peeling2::grid, 0.3)[6], 0.1);
  EXPECT_EQ(peeling2::theta_list(peeling2::one_theta, 0.2), (std::vector<double>{0.5, 0.2}));
  EXPECT_EQ(peeling2::theta_list(peeling2::phased, 0.0), (std::vector<double>{0.0}));
}

TEST(Peel2, SummaryTablesAtEachVerbosity) {
  ped_class::Ped_data w = dataset(backcross({{{1, 2}, {1, 2}}, {{1, 2}, {1, 2}}, {{1, 1}, {1, 1}}, {{1, 1}, {1, 1}}}));
  const auto quiet = pedbuilder::lines(lods(peeling2::grid, w, {0.5, 0.5}, {0.5, 0.5}, 0.0, 0));
  ASSERT_EQ(quiet.size(), 14u);
  EXPECT_EQ(quiet[1], " LogLikelihood   LOD       Theta");
  EXPECT_EQ(quiet[2], "--------------  ---------  -------");
  EXPECT_EQ(quiet[3].substr(16), "    0.000   0.5000    ");
  EXPECT_EQ(quiet[9].substr(16), "    0.720   0.1000    ");
  const auto one = pedbuilder::lines(lods(peeling2::one_theta, w, {0.5, 0.5}, {0.5, 0.5}, 0.1, 1));
  ASSERT_EQ(one.size(), 10u);
  EXPECT_EQ(one[1], " Pedigree       LogLikelihood  LOD       Theta");
  EXPECT_EQ(one[4].substr(0, 14), "FAM1          ");
  EXPECT_EQ(one[4].substr(30), "    0.720   0.1000    ");
  EXPECT_EQ(one[8].substr(16), "    0.000   0.5000    ");
  EXPECT_EQ(one[9].substr(16), "    0.720   0.1000    ");
}

// A fraction that one pedigree rules out (FAM2 has a recombinant child,
// impossible at theta 0) has a total likelihood of 0: its total is
// undefined, shown as 0 with the lod -99.000, however likely the other
// pedigrees find it.  (FAM2 alone at 0.5 has ln L = ln(1/4 * 1/16 * 1/64),
// so leaving it out of the sum would claim a lod of 0.903 + 3.612 there.)
TEST(Peel2, AFractionOnePedigreeRulesOutHasNoTotal) {
  Pedigree one = backcross({{{1, 2}, {1, 2}}, {{1, 2}, {1, 1}}, {{1, 1}, {1, 1}}})[0];
  one.name = "FAM2";
  ped_class::Ped_data w = dataset(
      {backcross({{{1, 2}, {1, 2}}, {{1, 2}, {1, 2}}, {{1, 1}, {1, 1}}, {{1, 1}, {1, 1}}})[0], one});
  const auto l = pedbuilder::lines(lods(peeling2::one_theta, w, {0.5, 0.5}, {0.5, 0.5}, 0.0, 1));
  ASSERT_EQ(l.size(), 12u);
  EXPECT_EQ(l[4].substr(0, 4), "FAM1");
  EXPECT_EQ(l[4].substr(30), "    0.903   0.0000    ");
  EXPECT_EQ(l[5].substr(0, 30), "FAM2              -8.31777    ");
  EXPECT_EQ(l[6], "FAM2" + std::string(15, ' ') + "0.00000      -99.900   0.0000    ");
  EXPECT_EQ(l[10].substr(16), "    0.000   0.5000    ");
  EXPECT_EQ(l[11], "     0.00000      -99.000   0.0000    ");
  // At 0.1, which both pedigrees allow, the total is their sum.
  const auto first = pedbuilder::lines(lods(peeling2::one_theta, w, {0.5, 0.5}, {0.5, 0.5}, 0.1, 1));
  ASSERT_EQ(first.size(), 12u);
  EXPECT_NE(first[11].find("0.1000"), std::string::npos);
  EXPECT_NEAR(std::stod(first[11]), std::stod(first[4].substr(14)) + std::stod(first[6].substr(14)), 0.0002);
}

TEST(Peel2, UnsettledPedigreesKeepTheFirstSweepAndAreMarked) {
  ped_class::Ped_data w = dataset(backcross({{{1, 2}, {1, 2}}, {{1, 1}, {1, 1}}}));
  // Two sweeps can never settle (three are needed).
  const Peeled2 run = peel(peeling2::one_theta, w, {0.5, 0.5}, {0.5, 0.5}, {0.5, 0.1}, 0, 2);
  EXPECT_EQ(run.r.status[1], 1);
  EXPECT_EQ(run.r.code, 1);
  const std::string out = lods(peeling2::one_theta, w, {0.5, 0.5}, {0.5, 0.5}, 0.1, 1, 2);
  EXPECT_NE(out.find("NOTE:  * denotes a likelihood that did not converge in    2 iterations."), std::string::npos);
  EXPECT_NE(out.find("0.1000 *  "), std::string::npos);
  // At verbosity 0 no note.
  const std::string quiet = lods(peeling2::one_theta, w, {0.5, 0.5}, {0.5, 0.5}, 0.1, 0, 2);
  EXPECT_EQ(quiet.find("NOTE"), std::string::npos);
  EXPECT_NE(quiet.find("0.1000 *  "), std::string::npos);
}

// First cousins 7 and 8 (their fathers 3 and 4 are brothers) and their
// child 9: a loop.  The pedigree is cut at a member of the loop and summed
// over his genotypes, so every fraction has the exact likelihood (a sum
// over every phased genotype), settled, and the same value at 0.1 whatever
// fractions come before it.  Uncut, the sweeps would count the data above
// the loop again at every pass.
TEST(Peel2, LoopedPedigreeIsCutToItsExactLikelihoods) {
  // 7 typed, then untyped: the loop is cut at an untyped member too.
  const auto cousins = [](pedbuilder::Genotype g7a, pedbuilder::Genotype g7b) {
    return std::vector<Pedigree>{{"LOOP",
                                  {{"1", "", "", 1, {{X, X}, {X, X}}},
                                   {"2", "", "", 2, {{X, X}, {X, X}}},
                                   {"5", "", "", 2, {{1, 2}, {1, 2}}},
                                   {"6", "", "", 2, {{2, 2}, {1, 1}}},
                                   {"3", "1", "2", 1, {{X, X}, {X, X}}},
                                   {"4", "1", "2", 1, {{1, 1}, {2, 2}}},
                                   {"7", "3", "5", 1, {g7a, g7b}},
                                   {"8", "4", "6", 2, {{1, 2}, {1, 2}}},
                                   {"9", "7", "8", 1, {{1, 1}, {2, 2}}}}}};
  };
  const std::vector<std::vector<Pedigree>> peds = {cousins({1, 2}, {1, 2}), cousins({X, X}, {X, X})};
  const std::vector<double> p1 = {0.6, 0.4}, p2 = {0.3, 0.7};
  const std::vector<double> grid = peeling2::theta_list(peeling2::grid, 0.0);
  for (const auto& ped : peds) {
    ped_class::Ped_data w = dataset(ped);
    const Peeled2 all = peel(peeling2::grid, w, p1, p2, grid);
    EXPECT_EQ(all.r.code, 0);
    for (std::size_t k = 1; k <= grid.size(); ++k) {
      const double theta = grid[k - 1];
      SCOPED_TRACE(theta);
      EXPECT_EQ(all.r.status[k], 0);
      EXPECT_NEAR(all.r.lnl[k], brute(w, p1, p2, theta), 1e-9);
      const Peeled2 alone = peel(peeling2::one_theta, w, p1, p2, {theta}, 0, 3);
      EXPECT_NEAR(all.r.lnl[k], alone.r.lnl[1], 1e-12);
    }
    const Peeled2 two = peel(peeling2::one_theta, w, p1, p2, {0.5, 0.1});
    EXPECT_NEAR(two.r.lnl[2], all.r.lnl[7], 1e-12);
  }
}

TEST(Peel2, AnInterruptEndsEveryPedigreeWithStatusTwo) {
  ped_class::Ped_data w = dataset(backcross({{{1, 2}, {1, 2}}}));
  interrupt::irupt = 1;
  const std::string out = lods(peeling2::one_theta, w, {0.5, 0.5}, {0.5, 0.5}, 0.1, 1);
  interrupt::irupt = 0;
  EXPECT_NE(out.find("NOTE:  ** denotes a user interrupted calculation."), std::string::npos);
}


// Runs fastlink's `unknown` and `mlink` in a scratch folder on a LINKAGE
// data file and processed pedigree file (their texts): theta -> (total
// ln L, lod) of each fraction of mlink's output.  name: the folder's.
std::map<double, std::pair<double, double>> mlink_lods(const std::string& name, const std::string& datafile,
                                                       const std::string& pedfile) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kindrova_" + name + "_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "datafile.dat") << datafile;
  std::ofstream(dir / "pedfile.dat") << pedfile;
  std::map<double, std::pair<double, double>> peer;
  const std::string run =
      "cd '" + dir.string() + "' && rm -f outfile.dat && unknown >/dev/null 2>&1 && mlink >/dev/null 2>&1";
  if (std::system(run.c_str()) == 0) {
    std::ifstream in(dir / "outfile.dat");
    std::string line;
    double theta = -1.0, lnl = 0.0;
    while (std::getline(in, line)) {
      std::istringstream ls(line);
      std::string w;
      ls >> w;
      if (w == "THETAS") ls >> theta;
      if (w == "TOTALS") ls >> lnl;
      const auto at = line.find("LOD SCORE =");
      if (at != std::string::npos) peer[std::round(theta * 1000) / 1000] = {lnl, std::stod(line.substr(at + 11))};
    }
  }
  std::filesystem::remove_all(dir);
  return peer;
}

// The pedigrees of peds peeled at fastlink's fractions 0.5, 0, 0.1 .. 0.4,
// each with its full lists or pruned as `lod` prunes them: the total
// log-likelihood at each (from 1), and the number of pedigrees whose
// likelihood there settled at 0 (undefined).
struct Totals {
  std::vector<double> thetas = {0.5, 0.0, 0.1, 0.2, 0.3, 0.4};
  std::vector<double> lnl = std::vector<double>(7, 0.0);
  std::vector<int> impossible = std::vector<int>(7, 0);
  std::vector<std::int32_t> codes;
};
Totals peeled_totals(const std::vector<Pedigree>& peds, const std::vector<double>& p1, const std::vector<double>& p2,
                     bool pruned) {
  Totals out;
  ped_class::Ped_data w = dataset(peds);
  const auto b1 = pedbuilder::alleles(p1), b2 = pedbuilder::alleles(p2);
  peeling2::Phase_table t;
  peeling2::fillphase(b1, b2, t);
  Eliminated el;
  const peeling2::Eliminator by = pruned ? el.by(b1, b2, w) : all_pairs(b1, b2, w);
  for (std::int32_t p = 1; p <= static_cast<std::int32_t>(peds.size()); ++p) {
    peeling2::Pedigree_lods r;
    (void)kvtest::capture([&] { peeling2::itpeel2(peeling2::grid, p, w, q1, q2, b1, b2, t, out.thetas, 20, by, 0, r); });
    out.codes.push_back(r.code);
    for (std::size_t k = 1; k <= out.thetas.size(); ++k) {
      out.lnl[k] += r.lnl[k];
      if (r.lnl[k] == 0.0 && r.status[k] == 0) ++out.impossible[k];
    }
  }
  return out;
}

// The same two pedigrees, written as LINKAGE files and run through fastlink's
// `unknown` and `mlink`: each theta's total lod and log-likelihood agree,
// with the full lists and with those elimination leaves.
TEST(Peel2, AgreesWithFastlinkOnTwoPedigrees) {
  if (std::system("command -v mlink >/dev/null 2>&1 && command -v unknown >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "fastlink (unknown, mlink) is not installed";
  const std::vector<double> p1 = {0.3, 0.7}, p2 = {0.2, 0.5, 0.3};
  const std::vector<Pedigree> peds = {
      {"1", {{"1", "", "", 1, {{1, 2}, {2, 3}}},
             {"2", "", "", 2},
             {"4", "", "", 2, {{2, 2}, {}}},
             {"3", "1", "2", 1},
             {"5", "3", "4", 1, {{1, 2}, {3, 1}}},
             {"6", "3", "4", 2, {{2, 2}, {2, 2}}}}},
      backcross({{{1, 2}, {1, 2}}, {{1, 2}, {1, 2}}, {{1, 1}, {1, 1}}, {{1, 1}, {1, 1}}})[0]};
  // Processed LINKAGE pedigrees: person, father, mother, first child,
  // next paternal and maternal sibs, sex, proband, then the alleles.
  const auto peer = mlink_lods(
      "peel2", "2 0 0 5\n0 0.0 0.0 0\n1 2\n3 2\n0.3 0.7\n3 3\n0.2 0.5 0.3\n0 0\n0.0\n1 0.1 0.5\n",
      "1 1 0 0 3 0 0 1 1 1 2 2 3\n1 2 0 0 3 0 0 2 0 0 0 0 0\n1 3 1 2 5 0 0 1 0 0 0 0 0\n"
      "1 4 0 0 5 0 0 2 0 2 2 0 0\n1 5 3 4 0 6 6 1 0 1 2 3 1\n1 6 3 4 0 0 0 2 0 2 2 2 2\n"
      "2 1 0 0 3 0 0 1 1 1 2 1 2\n2 2 0 0 3 0 0 2 0 1 1 1 1\n2 3 1 2 0 4 4 1 0 1 2 1 2\n"
      "2 4 1 2 0 5 5 2 0 1 2 1 2\n2 5 1 2 0 6 6 1 0 1 1 1 1\n2 6 1 2 0 0 0 2 0 1 1 1 1\n");
  ASSERT_EQ(peer.size(), 6u);
  for (const bool pruned : {false, true}) {
    SCOPED_TRACE(pruned ? "pruned" : "full lists");
    const Totals ours = peeled_totals(peds, p1, p2, pruned);
    EXPECT_EQ(ours.codes, (std::vector<std::int32_t>{0, 0}));
    for (std::size_t k = 1; k <= ours.thetas.size(); ++k) {
      const auto& [plnl, plod] = peer.at(ours.thetas[k - 1]);
      EXPECT_NEAR(ours.lnl[k], plnl, 0.0005) << ours.thetas[k - 1];
      EXPECT_NEAR((ours.lnl[k] - ours.lnl[1]) * peeling2::lod_constant, plod, 0.0005) << ours.thetas[k - 1];
    }
  }
}

TEST(Peel2, VerbosityThreeShowsTheListedGenotypesOfEachTable) {
  ped_class::Ped_data w = dataset(backcross({{{1, 2}, {1, 2}}}));
  const Peeled2 run = peel(peeling2::one_theta, w, {0.5, 0.5}, {0.5, 0.5}, {0.5, 0.1}, 3);
  const auto l = pedbuilder::lines(run.out);
  std::vector<std::string> rows;
  for (const auto& x : l)
    if (x.find(" scale=") != std::string::npos) rows.push_back(x);
  // Each sweep: three anteriors and two posteriors; the list of M holds one
  // genotype (1/1 at both markers: number 1), the others four of sixteen.
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.size() % 5, 0u);
  // A founder's anterior is its genotype frequency, 0.5^4.
  EXPECT_EQ(rows[1].substr(0, 19), "         M   0.0625");
  std::size_t dashes = 0;
  for (std::size_t at = rows[1].find("  -    "); at != std::string::npos; at = rows[1].find("  -    ", at + 7)) ++dashes;
  EXPECT_EQ(dashes, 15u);
  EXPECT_NE(run.out.find("Scaled posterior values"), std::string::npos);
}

}  // namespace

namespace {

// Three generations as in the benchmark, at markers of 4 and 5 alleles:
// untyped grandparents, an untyped father, members typed at one marker
// only.  And an untyped man of untyped parents with two wives, a sister
// and children by both.
std::vector<Pedigree> multiallelic_pedigrees() {
  return {{"THREE",
           {{"GF1", "", "", 1, {{1, 3}, {}}},
            {"GM1", "", "", 2},
            {"GF2", "", "", 1},
            {"GM2", "", "", 2, {{2, 4}, {1, 5}}},
            {"F", "GF1", "GM1", 1},
            {"M", "GF2", "GM2", 2, {{}, {2, 5}}},
            {"C1", "F", "M", 1, {{1, 2}, {2, 3}}},
            {"C2", "F", "M", 2, {{3, 4}, {}}},
            {"C3", "F", "M", 1}}},
          {"WIDE",
           {{"P1", "", "", 1},
            {"P2", "", "", 2},
            {"S1", "", "", 2, {{1, 1}, {4, 5}}},
            {"S2", "", "", 2},
            {"F", "P1", "P2", 1},
            {"B", "P1", "P2", 2, {{2, 3}, {}}},
            {"K1", "F", "S1", 1, {{1, 4}, {3, 4}}},
            {"K2", "F", "S1", 2, {{1, 2}, {}}},
            {"K3", "F", "S2", 1, {{3, 4}, {2, 5}}},
            {"K4", "F", "S2", 2, {{}, {3, 3}}}}}};
}

const std::vector<double> four = {0.1, 0.2, 0.3, 0.4}, five = {0.3, 0.1, 0.25, 0.15, 0.2};

// Elimination only removes genotypes of probability 0, so in a pedigree
// without loops (where the peeling is exact) the pruned lists give the
// likelihoods of the full ones at every fraction, to rounding far below
// the printed digits.
TEST(Peel2, PrunedListsGiveTheLikelihoodsOfTheFullOnes) {
  const auto b1 = pedbuilder::alleles(four), b2 = pedbuilder::alleles(five);
  peeling2::Phase_table t;
  peeling2::fillphase(b1, b2, t);
  const std::vector<double> grid = peeling2::theta_list(peeling2::grid, 0.0);
  for (const Pedigree& p : multiallelic_pedigrees()) {
    SCOPED_TRACE(p.name);
    ped_class::Ped_data w = dataset({p});
    Eliminated el;
    const peeling2::Eliminator pruned = el.by(b1, b2, w);
    // The pruning is real: some untyped member keeps few of the 10 and 15
    // genotypes, and nobody keeps a genotype he is not typed with.
    peeling2::Legal_sets at1(p.members.size() + 1), at2(p.members.size() + 1);
    ASSERT_TRUE(pruned(1, 1, q1, at1));
    ASSERT_TRUE(pruned(2, 1, q2, at2));
    std::size_t fewest = 99;
    for (std::size_t v = 1; v <= p.members.size(); ++v) {
      const auto& g = p.members[v - 1].g;
      if (g.size() >= 1 && g[0].first > 0) {
        EXPECT_EQ(at1[v].size(), 1u);
      }
      if (g.size() >= 2 && g[1].first > 0) {
        EXPECT_EQ(at2[v].size(), 1u);
      }
      if (g.empty()) fewest = std::min(fewest, at1[v].size() * at2[v].size());
    }
    EXPECT_LT(fewest, 10u * 15u / 2u);
    peeling2::Pedigree_lods full, less;
    const auto all = all_pairs(b1, b2, w);
    (void)kvtest::capture([&] { peeling2::itpeel2(peeling2::grid, 1, w, q1, q2, b1, b2, t, grid, 20, all, 0, full); });
    (void)kvtest::capture(
        [&] { peeling2::itpeel2(peeling2::grid, 1, w, q1, q2, b1, b2, t, grid, 20, pruned, 0, less); });
    ASSERT_EQ(full.code, 0);
    ASSERT_EQ(less.code, 0);
    for (std::size_t k = 1; k <= grid.size(); ++k) {
      EXPECT_NEAR(less.lnl[k], full.lnl[k], 1e-10 * std::fabs(full.lnl[k])) << grid[k - 1];
      EXPECT_NEAR((less.lnl[k] - less.lnl[1]) * peeling2::lod_constant,
                  (full.lnl[k] - full.lnl[1]) * peeling2::lod_constant, 1e-9)
          << grid[k - 1];
      EXPECT_EQ(less.status[k], 0);
    }
  }
}

// Processed LINKAGE lines of pedigree p numbered n: person, father,
// mother, first child, next paternal and maternal sibs, sex, proband, then
// two genotypes (0 0 untyped).
std::string linkage_lines(const Pedigree& p, int n) {
  const auto& m = p.members;
  std::map<std::string, std::size_t> number;
  for (std::size_t i = 0; i < m.size(); ++i) number[m[i].id] = i + 1;
  const auto parent = [&](const std::string& id) { return id.empty() ? std::size_t{0} : number.at(id); };
  std::string out;
  for (std::size_t i = 0; i < m.size(); ++i) {
    std::size_t child = 0, next_fa = 0, next_mo = 0;
    for (std::size_t j = 0; j < m.size(); ++j) {
      if (child == 0 && (m[j].fa == m[i].id || m[j].mo == m[i].id)) child = j + 1;
      if (j > i && next_fa == 0 && !m[i].fa.empty() && m[j].fa == m[i].fa) next_fa = j + 1;
      if (j > i && next_mo == 0 && !m[i].mo.empty() && m[j].mo == m[i].mo) next_mo = j + 1;
    }
    out += std::to_string(n) + " " + std::to_string(i + 1);
    for (const std::size_t x : {parent(m[i].fa), parent(m[i].mo), child, next_fa, next_mo})
      out += " " + std::to_string(x);
    out += " " + std::to_string(m[i].sex) + (i == 0 ? " 1" : " 0");
    for (std::size_t k = 0; k < 2; ++k) {
      const pedbuilder::Genotype g = k < m[i].g.size() ? m[i].g[k] : pedbuilder::Genotype{0, 0};
      out += g.first > 0 ? " " + std::to_string(g.first) + " " + std::to_string(g.second) : " 0 0";
    }
    out += "\n";
  }
  return out;
}

std::string frequency_line(const std::vector<double>& p) {
  std::ostringstream s;
  for (std::size_t k = 0; k < p.size(); ++k) s << (k > 0 ? " " : "") << p[k];
  return s.str();
}

// The multi-allelic pedigrees, pruned, against fastlink's `unknown` and
// `mlink`: each theta's total log-likelihood and lod agree.
TEST(Peel2, PrunedMultiallelicPedigreesAgreeWithFastlink) {
  if (std::system("command -v mlink >/dev/null 2>&1 && command -v unknown >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "fastlink (unknown, mlink) is not installed";
  const std::vector<Pedigree> peds = multiallelic_pedigrees();
  std::ostringstream data, pedfile;
  data << "2 0 0 5\n0 0.0 0.0 0\n1 2\n3 4\n" << frequency_line(four) << "\n3 5\n" << frequency_line(five)
       << "\n0 0\n0.0\n1 0.1 0.5\n";
  for (std::size_t k = 0; k < peds.size(); ++k) pedfile << linkage_lines(peds[k], static_cast<int>(k + 1));
  const auto peer = mlink_lods("peel2_multi", data.str(), pedfile.str());
  ASSERT_EQ(peer.size(), 6u);
  const Totals ours = peeled_totals(peds, four, five, true);
  EXPECT_EQ(ours.codes, (std::vector<std::int32_t>{0, 0}));
  for (std::size_t k = 1; k <= ours.thetas.size(); ++k) {
    const double theta = ours.thetas[k - 1];
    const auto& [plnl, plod] = peer.at(theta);
    // WIDE needs a recombinant (K1 and K3 have allele 4 of F at marker 1
    // with different marker-2 alleles of his): at theta 0 its likelihood
    // is 0, a log of -1e20 to the peer.
    if (theta == 0.0) {
      EXPECT_LT(plnl, -1e19);
      EXPECT_EQ(ours.impossible[k], 1);
      continue;
    }
    EXPECT_EQ(ours.impossible[k], 0) << theta;
    EXPECT_NEAR(ours.lnl[k], plnl, 0.0005) << theta;
    EXPECT_NEAR((ours.lnl[k] - ours.lnl[1]) * peeling2::lod_constant, plod, 0.0005) << theta;
  }
}

}  // namespace
