// The closed-form haplotype estimate of two diallelic markers: direct
// counting without double heterozygotes, the cubic's roots and their
// scores, rejected roots, phase-known pairs, the summary line and result
// selectors, and calibration on independent markers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "foundations/outstream.hpp"
#include "linkage/cubicld.hpp"
#include "linkage/ld2.hpp"

namespace {

std::vector<double> vec(std::size_t n, const std::vector<std::pair<std::size_t, double>>& cells) {
  std::vector<double> c(n + 1, 0.0);
  for (const auto& [k, v] : cells) c[k] = v;
  return c;
}

std::string line_of(std::int32_t type, const std::vector<double>& c, std::int32_t plevel, double& r,
                    std::int32_t selector = ld2::select_p) {
  return kvtest::capture([&] { cubicld::cubicld("m1", "m2", type, c, selector, plevel, r); });
}

TEST(Cubicld, TwentyCoupledHomozygotes) {
  // 10 AABB and 10 aabb: AB 20, ab 20 of T = 40, D = 0.25 = the largest
  // it can be, r-squared 1, chi-square n r-squared = 1 x 40 / 2 = 20.
  const std::vector<double> c = vec(9, {{1, 10}, {9, 10}});
  const cubicld::Estimate e = cubicld::estimate(1, c);
  EXPECT_EQ(e.n, 20);
  EXPECT_EQ(e.t, 40.0);
  EXPECT_EQ(e.roots, 0);
  EXPECT_DOUBLE_EQ(e.r2, 1.0);
  EXPECT_DOUBLE_EQ(e.dprime, 1.0);
  EXPECT_DOUBLE_EQ(e.chisq, 20.0);
  EXPECT_NEAR(e.p, 7.744216e-6, 1e-11);
  double r = 1.0;
  EXPECT_EQ(line_of(1, c, 0, r), "m1             m2                 20   1.000 1.000   20.0   1 8e-6   LD  ***\n");
  EXPECT_EQ(r, e.p);
  const char saved = outstream::tabsep;
  outstream::tabsep = '\t';
  EXPECT_EQ(line_of(1, c, -1, r), "m1            \tm2            \t    20\t  1.000\t1.000\t  20.0\t  1\t8e-6  \tLD \t***\n");
  outstream::tabsep = saved;
  EXPECT_EQ(line_of(1, c, -2, r), "");
  EXPECT_EQ(line_of(1, c, -2, r, ld2::select_r2), "");
  EXPECT_DOUBLE_EQ(r, 1.0);
  line_of(1, c, -2, r, ld2::select_dprime);
  EXPECT_DOUBLE_EQ(r, 1.0);
}

TEST(Cubicld, NoDoubleHeterozygoteIsDirectCounting) {
  // AABB 5, AABb 3, AAbb 1, Aabb 2, aabb 4: AB 13, Ab 7, aB 0, ab 10 of 30.
  const std::vector<double> c = vec(9, {{1, 5}, {2, 3}, {3, 1}, {6, 2}, {9, 4}});
  const cubicld::Estimate e = cubicld::estimate(1, c);
  EXPECT_EQ(e.roots, 0);
  EXPECT_DOUBLE_EQ(e.hap[1], 13.0);
  EXPECT_DOUBLE_EQ(e.hap[2], 7.0);
  EXPECT_DOUBLE_EQ(e.hap[3], 0.0);
  EXPECT_DOUBLE_EQ(e.hap[4], 10.0);
  // pA = 2/3, pB = 13/30, D = 13/30 - 26/90 = 13/90 > 0:
  // D' = D / (min(pA, pB) - pA pB) = (13/90) / (13/30 - 26/90) = 1.
  const double pa = 20.0 / 30, pb = 13.0 / 30, d = 13.0 / 30 - pa * pb;
  EXPECT_NEAR(e.dprime, 1.0, 1e-12);
  EXPECT_NEAR(e.r2, d * d / (pa * pb * (1 - pa) * (1 - pb)), 1e-12);
  EXPECT_NEAR(e.chisq, e.r2 * 15.0, 1e-12);

  // Only one haplotype: nothing to estimate, P 1.
  const std::vector<double> one = vec(9, {{1, 7}});
  const cubicld::Estimate o = cubicld::estimate(1, one);
  EXPECT_EQ(o.r2, 0.0);
  EXPECT_EQ(o.dprime, 0.0);
  EXPECT_EQ(o.chisq, 0.0);
  EXPECT_EQ(o.p, 1.0);
  double r = 0.0;
  EXPECT_EQ(line_of(1, one, 0, r), "m1             m2                  7   0.000 0.000    0.0   1 1.0000 LD  .  \n");
  EXPECT_EQ(r, 1.0);
}

TEST(Cubicld, OnlyDoubleHeterozygotesTheBestRootDecides) {
  // 10 AaBb: the cubic 200 e^3 - 300 e^2 + 100 e has roots 0, 1 and 1/2.
  // 0 and 1 score alike (all in one phase) and beat 1/2; the first root
  // tried, 0, stays chosen: repulsion, Ab and aB 10 each.
  const std::vector<double> c = vec(9, {{5, 10}});
  const cubicld::Estimate e = cubicld::estimate(1, c);
  EXPECT_EQ(e.roots, 3);
  EXPECT_NEAR(e.e, 0.0, 1e-9);
  EXPECT_NEAR(e.hap[2], 10.0, 1e-9);
  EXPECT_NEAR(e.hap[3], 10.0, 1e-9);
  EXPECT_NEAR(e.r2, 1.0, 1e-9);
  EXPECT_NEAR(e.dprime, 1.0, 1e-9);
  EXPECT_NEAR(e.chisq, 10.0, 1e-8);
  cubicld::Score s0, half;
  const cubicld::Haplotypes none{};
  cubicld::cubiclik(1, 10, 0, 0.0, c, none, s0);
  cubicld::cubiclik(1, 10, 0, 0.5, c, none, half);
  // Expected double heterozygotes 2 10 (pAB pab + pAb paB): 5 in one
  // phase, 2.5 at e = 1/2.
  EXPECT_NEAR(s0.expected[5], 5.0, 1e-12);
  EXPECT_NEAR(s0.loglik, -10 * std::log(2.0), 1e-12);
  EXPECT_NEAR(half.expected[5], 2.5, 1e-12);
  EXPECT_NEAR(half.loglik, -10 * std::log(4.0), 1e-12);

  // With 5 AABB more, coupling wins: e = 1, AB 20 and ab 10.
  const std::vector<double> c2 = vec(9, {{1, 5}, {5, 10}});
  const cubicld::Estimate f = cubicld::estimate(1, c2);
  EXPECT_NEAR(f.e, 1.0, 1e-6);
  EXPECT_NEAR(f.hap[1], 20.0, 1e-5);
  EXPECT_NEAR(f.hap[4], 10.0, 1e-5);
  EXPECT_NEAR(f.hap[2] + f.hap[3], 0.0, 1e-5);
  EXPECT_NEAR(f.r2, 1.0, 1e-6);
}

TEST(Cubicld, RootsOutsideTheRangeAreRejected) {
  const std::vector<double> c = vec(9, {{1, 3}, {5, 4}, {9, 2}});
  const cubicld::Haplotypes none{};
  cubicld::Score s;
  for (const double e : {-1e-6, -0.5, 1.00001, 2.0}) {
    cubicld::cubiclik(1, 9, 0, e, c, none, s);
    EXPECT_EQ(s.loglik, -1e308) << e;
    EXPECT_EQ(s.hap[1] + s.hap[2] + s.hap[3] + s.hap[4], 0.0) << e;
  }
  cubicld::Score z, one;
  cubicld::cubiclik(1, 9, 0, -9e-7, c, none, s);
  cubicld::cubiclik(1, 9, 0, 0.0, c, none, z);
  EXPECT_EQ(s.hap, z.hap);
  EXPECT_EQ(s.loglik, z.loglik);
  cubicld::cubiclik(1, 9, 0, 1.000009, c, none, s);
  cubicld::cubiclik(1, 9, 0, 1.0, c, none, one);
  EXPECT_EQ(s.hap, one.hap);
  // e = 1: AB 6 + 4, ab 4 + 4.
  EXPECT_EQ(one.hap[1], 10.0);
  EXPECT_EQ(one.hap[4], 8.0);
}

TEST(Cubicld, TheChosenRootIsTheLikelihoodMaximum) {
  // A mixed sample: the chosen e scores at least as well as every e of a
  // fine grid, and the estimate solves e (nAB nab + nAb naB) = nAB nab.
  const std::vector<std::vector<double>> samples = {
      vec(9, {{1, 12}, {2, 7}, {3, 1}, {4, 5}, {5, 9}, {6, 3}, {7, 2}, {8, 4}, {9, 6}}),
      vec(9, {{1, 1}, {2, 2}, {3, 9}, {4, 3}, {5, 20}, {6, 2}, {7, 8}, {8, 1}, {9, 1}}),
      vec(9, {{2, 1}, {4, 1}, {5, 1}, {9, 30}}),
      // Large counts around one double heterozygote: the cubic's scaled
      // coefficients are large, and the root must still be the maximum.
      vec(9, {{1, 40000}, {2, 21000}, {3, 3000}, {4, 17000}, {5, 1}, {6, 900}, {7, 2500}, {8, 800}, {9, 120}}),
      vec(9, {{1, 9000}, {2, 4000}, {3, 2500}, {4, 3000}, {5, 7}, {6, 6000}, {7, 500}, {8, 1500}, {9, 8000}})};
  const cubicld::Haplotypes none{};
  for (const auto& c : samples) {
    const cubicld::Estimate e = cubicld::estimate(1, c);
    cubicld::Score best;
    cubicld::cubiclik(1, e.nu, 0, e.e, c, none, best);
    for (int k = 0; k <= 1000; ++k) {
      cubicld::Score s;
      cubicld::cubiclik(1, e.nu, 0, k / 1000.0, c, none, s);
      EXPECT_LE(s.loglik, best.loglik + 1e-12 * std::fabs(best.loglik)) << k;
    }
    const auto& n = e.hap;
    EXPECT_NEAR(e.e * (n[1] * n[4] + n[2] * n[3]), n[1] * n[4], 1e-6 * (1 + n[1] * n[4]));
  }
}

TEST(Cubicld, AgreesWithTheEmFit) {
  // Both are maximum-likelihood estimates of the same haplotypes: on
  // random samples away from the edges they agree to the EM's precision.
  alleles_class::Allele_data a;
  a.nall = 2;
  a.ngtp = 3;
  a.alleles = {0, 1, 2};
  const ld2::Pair pair{"m1", "m2", &a, &a};
  std::mt19937 rng(777);
  for (int rep = 0; rep < 20; ++rep) {
    std::vector<double> c(10, 0.0);
    for (std::size_t k = 1; k <= 9; ++k) c[k] = static_cast<double>(3 + rng() % 30);
    const cubicld::Estimate e = cubicld::estimate(1, c);
    ld2::Fit fit;
    kvtest::capture([&] { ld2::ld2(pair, {1, 9, 16, 0}, c, -2, fit); });
    EXPECT_NEAR(e.r2, fit.r2, 1e-5) << rep;
    EXPECT_NEAR(e.dprime, fit.weighted, 1e-4) << rep;
    for (std::size_t h = 1; h <= 4; ++h) EXPECT_NEAR(e.hap[h] / e.t, fit.freq[h], 1e-5) << rep << " " << h;
  }
}

TEST(Cubicld, PhaseKnownPairsOnly) {
  // AB/AB 3, AB/ab 2, Ab/aB 1, ab/ab 4: AB 8, Ab 1, aB 1, ab 10 of 20;
  // r-squared 0.63677; the chi-square is the G statistic of the 2 x 2
  // haplotype table (expected 4.05, 4.95, 4.95, 6.05): 14.5446.
  const std::vector<double> c = vec(10, {{1, 3}, {7, 2}, {5, 1}, {10, 4}});
  const cubicld::Estimate e = cubicld::estimate(2, c);
  EXPECT_EQ(e.nu, 0);
  EXPECT_EQ(e.np, 10);
  EXPECT_EQ(e.t, 20.0);
  EXPECT_EQ(e.hap, (cubicld::Haplotypes{0, 8, 1, 1, 10}));
  EXPECT_NEAR(e.r2, 0.636772, 1e-6);
  EXPECT_NEAR(e.dprime, 0.797980, 1e-6);
  EXPECT_NEAR(e.chisq, 14.544581, 1e-6);
  double r = 0.0;
  EXPECT_EQ(line_of(2, c, 0, r), "m1             m2                 10   0.798 0.637   14.5   1 0.0001 LD  ** \n");

  // The same pairs behind nine unphased genotypes (data type 3): the
  // homozygotes add AB 20 and ab 20.
  std::vector<double> c3 = vec(9, {{1, 10}, {9, 10}});
  c3.insert(c3.end(), c.begin() + 1, c.end());
  const cubicld::Estimate m = cubicld::estimate(3, c3);
  EXPECT_EQ(m.n, 30);
  EXPECT_EQ(m.t, 60.0);
  EXPECT_EQ(m.hap, (cubicld::Haplotypes{0, 28, 1, 1, 30}));
  // The pair classes enter the likelihood: AB/AB expected Np pAB^2.
  cubicld::Score s;
  cubicld::cubiclik(3, 20, 10, 0.5, c3, cubicld::Haplotypes{0, 8, 1, 1, 10}, s);
  EXPECT_NEAR(s.expected[10], 10 * (28.0 / 60) * (28.0 / 60), 1e-12);
  EXPECT_NEAR(s.expected[16], 2 * 10 * (28.0 / 60) * (30.0 / 60), 1e-12);
}

TEST(Cubicld, DoubleRootOfTheCubicIsScored) {
  // Haplotype ab comes only through the double heterozygotes and
  // (nAb + x5)(naB + x5) = x5 nAB, so the cubic is e^2 times a line: a
  // double root at 0 and a simple root below it.  With the discriminant 0
  // the one-root formula gives the simple root alone, out of range.
  //   7 AABB, 2 AABb, 1 AAbb, 2 AaBB, 2 AaBb, 1 aaBB: nAB 18, nAb 4,
  //   naB 4, ab 0 without the AaBb; 8 e^3 + 8 e^2, roots 0, 0, -1.
  const std::vector<double> c = vec(9, {{1, 7}, {2, 2}, {3, 1}, {4, 2}, {5, 2}, {7, 1}});
  const cubicld::Estimate e = cubicld::estimate(1, c);
  EXPECT_EQ(e.roots, 2);
  EXPECT_NEAR(e.e, 0.0, 1e-12);
  EXPECT_NEAR(e.hap[1], 18.0, 1e-9);
  EXPECT_NEAR(e.hap[2], 6.0, 1e-9);
  EXPECT_NEAR(e.hap[3], 6.0, 1e-9);
  EXPECT_NEAR(e.hap[4], 0.0, 1e-9);
  // pA = pB = 0.8, D = 0.6 - 0.64 = -0.04: r-squared 0.0016 / 0.0256 and
  // D' = 0.04 / min(0.64, 0.04) = 1; chi-square n r-squared = 15 / 16
  // (P 0.3329).
  EXPECT_NEAR(e.r2, 0.0625, 1e-12);
  EXPECT_NEAR(e.dprime, 1.0, 1e-12);
  EXPECT_NEAR(e.chisq, 15.0 / 16.0, 1e-12);
  double r = 1.0;
  EXPECT_EQ(line_of(1, c, 0, r), "m1             m2                 15   1.000 0.063    0.9   1 0.3329 LD  .  \n");
  line_of(1, c, -2, r, ld2::select_r2);
  EXPECT_NEAR(r, 0.0625, 1e-12);
  // e = 0 is the likelihood maximum over the whole range.
  cubicld::Score best, s;
  const cubicld::Haplotypes none{};
  cubicld::cubiclik(1, e.nu, 0, 0.0, c, none, best);
  for (int k = 1; k <= 100; ++k) {
    cubicld::cubiclik(1, e.nu, 0, k / 100.0, c, none, s);
    EXPECT_LT(s.loglik, best.loglik) << k;
  }

  // A larger sample of the same kind (nAB 261, nAb 36, naB 87 around 12
  // double heterozygotes): 288 e^3 + 1512 e^2; plink gives r2 0.0303.
  const std::vector<double> w = vec(9, {{1, 90}, {2, 22}, {3, 1}, {4, 59}, {5, 12}, {7, 8}});
  const cubicld::Estimate f = cubicld::estimate(1, w);
  EXPECT_NEAR(f.e, 0.0, 1e-12);
  EXPECT_NEAR(f.r2, 1.0 / 33.0, 1e-9);
  EXPECT_NEAR(f.dprime, 1.0, 1e-9);
  EXPECT_NEAR(f.chisq, 192.0 / 33.0, 1e-9);
}


// The log-likelihood of haplotype frequencies p[1..4] over the classes
// of a count vector, class by class: -sum O ln(O / E) where both exceed
// 1e-6 (the nine unphased classes of nu members, then the ten pair
// classes of np members).
double loglik_of(std::int32_t type, double nu, double np, const cubicld::Haplotypes& p,
                 const std::vector<double>& c) {
  const std::array<std::array<int, 2>, 10> genotypes = {
      {{0, 0}, {1, 1}, {1, 2}, {2, 2}, {1, 3}, {0, 0}, {2, 4}, {3, 3}, {3, 4}, {4, 4}}};
  const std::array<std::array<int, 2>, 11> pairs = {
      {{0, 0}, {1, 1}, {1, 2}, {2, 2}, {1, 3}, {2, 3}, {3, 3}, {1, 4}, {2, 4}, {3, 4}, {4, 4}}};
  const auto term = [](double o, double e) { return o > 1e-6 && e > 1e-6 ? -o * std::log(o / e) : 0.0; };
  const auto expected = [&](double m, int i, int j) { return (i == j ? 1.0 : 2.0) * m * p[i] * p[j]; };
  double ll = 0.0;
  std::size_t at = 1;
  if (type != 2) {
    for (std::size_t g = 1; g <= 9; ++g, ++at)
      ll += term(c[at], g == 5 ? 2 * nu * (p[1] * p[4] + p[2] * p[3])
                               : expected(nu, genotypes[g][0], genotypes[g][1]));
  }
  if (type != 1)
    for (std::size_t k = 1; k <= 10; ++k, ++at) ll += term(c[at], expected(np, pairs[k][0], pairs[k][1]));
  return ll;
}

TEST(Cubicld, TheTestOfPhaseKnownPairsIsTheLikelihoodRatio) {
  // Twice the log-likelihood of the estimate less that of the allele
  // frequencies' haplotypes, class by class, on tables of pairs alone and
  // of pairs beside unphased genotypes: small and large, with empty
  // classes, and two of a million pairs or more where a class seen a few
  // times expects less than 1e-6 under independence alone: left out of
  // that sum, it leaves the test 0.
  std::mt19937_64 gen(20261229);
  std::vector<std::pair<std::int32_t, std::vector<double>>> tables;
  tables.push_back({2, vec(10, {{1, 2e6}, {7, 1}, {10, 3}})});
  tables.push_back({3, vec(19, {{1, 5}, {5, 2}, {9, 1}, {10, 1e6}, {16, 1}})});
  tables.push_back({3, vec(19, {{1, 4}, {2, 3}, {5, 6}, {10, 2}, {13, 1}, {19, 5}})});
  for (int k = 0; k < 40; ++k) {
    const std::int32_t type = k % 2 == 0 ? 2 : 3;
    std::vector<double> c(type == 2 ? 11 : 20, 0.0);
    std::uniform_int_distribution<int> cell(0, k < 20 ? 6 : 400);
    for (std::size_t i = 1; i < c.size(); ++i) c[i] = (gen() % 3 == 0) ? 0.0 : cell(gen);
    tables.push_back({type, c});
  }
  for (std::size_t t = 0; t < tables.size(); ++t) {
    const auto& [type, c] = tables[t];
    const cubicld::Estimate e = cubicld::estimate(type, c);
    if (!(e.t > 0.0)) continue;
    const double pa = (e.hap[1] + e.hap[2]) / e.t, pb = (e.hap[1] + e.hap[3]) / e.t;
    const double v = pa * pb * (1 - pa) * (1 - pb);
    cubicld::Haplotypes fitted{}, independent{0.0, pa * pb, pa * (1 - pb), (1 - pa) * pb, (1 - pa) * (1 - pb)};
    for (std::size_t h = 1; h <= 4; ++h) fitted[h] = e.hap[h] / e.t;
    const double nu = static_cast<double>(e.nu), np = static_cast<double>(e.np);
    const double want =
        v > 0.0 ? std::max(0.0, 2 * (loglik_of(type, nu, np, fitted, c) - loglik_of(type, nu, np, independent, c)))
                : 0.0;
    EXPECT_NEAR(e.chisq, want, 1e-9 * std::max(1.0, want)) << "table " << t;
    if (t < 2) EXPECT_EQ(e.chisq, 0.0) << "table " << t;
  }
}

}  // namespace
