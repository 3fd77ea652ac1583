// Hardy-Weinberg tests at markers of small datasets, the exact two-allele
// test, the typed-in counts calculator, and the mating-type checks.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "descriptive/hwe.hpp"
#include "descriptive/mating.hpp"
#include "dataset/pending_snps.hpp"
#include "foundations/parallel.hpp"
#include "foundations/rngs.hpp"
#include "foundations/units.hpp"
#include "foundations/basics.hpp"

namespace {

using kvtest::capture;
using pedfix::Family;
using pedfix::female;
using pedfix::male;
using pedfix::Member;
using pedfix::X;

constexpr std::int32_t autosomal = 1;
constexpr std::int32_t xlinked = 2;
const std::string name = "m1                  ";

std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> v;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}
bool contains(const std::string& out, const std::string& line) {
  for (const auto& l : lines(out))
    if (l == line) return true;
  return false;
}

TEST(Hwe, BalancedSampleSummaryShowsTheExactP) {
  auto ped = pedfix::build(pedfix::unrelated({{{1, 1}, 25}, {{1, 2}, 50}, {{2, 2}, 25}}));
  double p = -1.0;
  const std::string out =
      capture([&] { dohwe(name, 1, autosomal, 0, 20, 0, 10, ped, p, 1, 0); });
  EXPECT_EQ(out,
            "m1                      100      3        0.0 1.0000 1.0000      0 HWE .  \n");
  EXPECT_NEAR(p, 1.0, 1e-12);
}

TEST(Hwe, SeparatedHomozygotesGiveALargeGAndTinyExactP) {
  auto ped = pedfix::build(pedfix::unrelated({{{1, 1}, 10}, {{2, 2}, 10}}));
  double p1 = 0.0, pexact = 0.0;
  hwe::hwe2(10, 0, 10, p1, pexact);
  EXPECT_DOUBLE_EQ(p1, 0.5);
  EXPECT_NEAR(pexact, 1.3403021576354e-6, 1e-12);
  double p = 0.0;
  const std::string table = capture([&] { dohwe(name, 1, autosomal, 0, 20, 0, 10, ped, p, 1, 1); });
  EXPECT_TRUE(contains(table, "  Hardy-Weinberg LR chi-sq =  27.7")) << table;
  EXPECT_TRUE(contains(table, "Nominal degrees of freedom =1"));
  EXPECT_TRUE(contains(table, "             Exact P-value =   1e-6  "));
  EXPECT_TRUE(contains(table, "          1/1           10 (0.500)        5.0      1.9"));
  EXPECT_TRUE(contains(table, "          1/2            0 (0.000)       10.0     -5.4"));
  EXPECT_TRUE(contains(table, "          Total         20 (1.000)"));
  EXPECT_TRUE(contains(table, "      Equalled or exceeded by =   0/    0 simulated values (1.0000)"));
  // The table returns the asymptotic P, the summary line the exact one.
  EXPECT_NEAR(p, std::erfc(std::sqrt(40.0 * std::log(2.0) / 2.0)), 1e-9);
  const std::string line = capture([&] { dohwe(name, 1, autosomal, 0, 20, 0, 10, ped, p, 1, 0); });
  EXPECT_EQ(line, "m1                       20      3       27.7 1e-6   1.0000      0 HWE ***\n");
  EXPECT_DOUBLE_EQ(p, pexact);
}

TEST(Hwe, XLinkedMarkerCountsMalesAsSingleAlleles) {
  std::vector<Family> fams = pedfix::unrelated({{{1, 1}, 5}, {{2, 2}, 5}}, male);
  for (auto& f : pedfix::unrelated({{{1, 1}, 3}, {{1, 2}, 4}, {{2, 2}, 3}}, female)) fams.push_back(f);
  auto ped = pedfix::build(fams);
  double p = 0.0;
  const std::string out = capture([&] { dohwe(name, 1, xlinked, 0, 20, 0, 10, ped, p, 1, 1); });
  EXPECT_TRUE(contains(out, "       Number of genotypes =20 (10 male)")) << out;
  EXPECT_TRUE(contains(out, "     Male Haplotype      Observed    Expected  Deviate"));
  EXPECT_TRUE(contains(out, "          1/-            5 (0.500)        5.0      0.1"));
  // G = 2 (2 x 3 ln(3/2.5) + 4 ln(4/5)) = 0.4027, on ngtp - 1 = 2 df; no exact test.
  EXPECT_TRUE(contains(out, "  Hardy-Weinberg LR chi-sq =   0.4"));
  EXPECT_TRUE(contains(out, "Nominal degrees of freedom =2"));
  EXPECT_EQ(out.find("Exact P-value"), std::string::npos);
  EXPECT_NEAR(p, std::exp(-0.40272 / 2.0), 1e-4);
}

TEST(Hwe, UnlinkedHeterozygotePairsFormTwoGroups) {
  auto ped = pedfix::build(pedfix::unrelated(
      {{{1, 1}, 3}, {{1, 2}, 3}, {{2, 2}, 3}, {{3, 3}, 3}, {{3, 4}, 3}, {{4, 4}, 3}}));
  double p = 0.0;
  const std::string out = capture([&] { dohwe(name, 1, autosomal, 0, 20, 0, 10, ped, p, 1, 1); });
  EXPECT_NE(out.find("\nSome heterozygotes were not observed,\n"
                     "so alleles divide into segregating groups:\n\n"
                     "Group 0:\nGroup 1: 1 2\nGroup 2: 3 4\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(hwe::hwe_groups.ngroups, 2);
}

// Five nuclear families, some members untyped.
std::vector<Family> families() {
  std::vector<Family> fams;
  const pedfix::Genotype gts[5][4] = {{{1, 2}, {1, 1}, {1, 2}, {X, X}},
                                      {{1, 2}, {1, 2}, {2, 2}, {1, 1}},
                                      {{X, X}, {2, 2}, {1, 2}, {1, 2}},
                                      {{1, 1}, {1, 2}, {1, 1}, {X, X}},
                                      {{2, 2}, {1, 2}, {1, 2}, {2, 2}}};
  for (const auto& f : gts)
    fams.push_back(Family(2, {Member(0, 0, male, {f[0]}), Member(0, 0, female, {f[1]}),
                              Member(1, 2, male, {f[2]}), Member(1, 2, female, {f[3]})}));
  return fams;
}

TEST(Hwe, PseudosamplesKeepTheTypingPatternOfTheData) {
  auto ped = pedfix::build(families());
  double p = 0.0;
  rngs::set_rng_seeds(1, 2, 3);
  const std::string out = capture([&] { dohwe(name, 1, autosomal, 30, 20, 0, 10, ped, p, 1, 3); });
  int samples = 0;
  for (const auto& l : lines(out)) {
    if (l.rfind("Genos: ", 0) != 0) continue;
    ++samples;
    std::istringstream in(l.substr(7));
    int sum = 0;
    for (int c; in >> c;) sum += c;
    EXPECT_EQ(sum, 17) << l;
  }
  EXPECT_GT(samples, 0);
  EXPECT_EQ(ped.untyped[4], 1);   // family 1, second child
  EXPECT_EQ(ped.untyped[9], 1);   // family 3, father
  EXPECT_EQ(ped.untyped[10], 0);
}

TEST(Hwe, FixedSeedReproducesTheEmpiricalP) {
  auto ped = pedfix::build(families());
  double p1 = 0.0, p2 = 0.0;
  rngs::set_rng_seeds(7, 8, 9);
  const std::string a = capture([&] { dohwe(name, 1, autosomal, 200, 20, 0, 10, ped, p1, 1, 0); });
  rngs::set_rng_seeds(7, 8, 9);
  const std::string b = capture([&] { dohwe(name, 1, autosomal, 200, 20, 0, 10, ped, p2, 1, 0); });
  EXPECT_EQ(a, b);
  EXPECT_EQ(p1, p2);
  EXPECT_GT(p1, 0.0);
}

// A seed set one modulus above its range draws as the seed in range does,
// but has no place on the generator's cycle until its first draw: the
// marker's pseudosamples are then dropped one at a time, and from the seed
// in range 64 at once.  Both give every pseudosample, the P-value and the
// seeds after alike.
TEST(Hwe, PseudosamplesDroppedAtOnceAreThoseDroppedOneByOne) {
  auto fams = families();
  // A three-generation pedigree with MZ twins and a child listed before
  // its mother.
  fams.push_back(Family(3, {Member(0, 0, male, {{1, 2}}), Member(0, 0, female, {{2, 2}}),
                            Member(0, 0, male, {{1, 1}}), Member(1, 8, female, {{1, 2}}),
                            Member(1, 2, male, {{1, 2}}), Member(1, 2, male, {{1, 2}}, {}, 5),
                            Member(3, 2, female, {{X, X}}), Member(3, 2, female, {{1, 2}})}));
  auto ped = pedfix::build(fams);
  for (const std::array<std::int32_t, 3> s : {std::array<std::int32_t, 3>{7, 8, 9}, {1234, 5, 30000}, {2, 3, 4}}) {
    for (const std::int32_t iter : {30, 200}) {
      double one = 0.0, many = 0.0;
      rngs::set_rng_seeds(s[0] + 30269, s[1], s[2]);
      rngs::Place place;
      ASSERT_FALSE(rngs::here(place));
      const std::string a = capture([&] { dohwe(name, 1, autosomal, iter, 20, 0, 10, ped, one, 1, 3); });
      std::array<std::int32_t, 3> after_one{}, after_many{};
      rngs::get_rng_seeds(after_one[0], after_one[1], after_one[2]);
      rngs::set_rng_seeds(s[0], s[1], s[2]);
      const std::string b = capture([&] { dohwe(name, 1, autosomal, iter, 20, 0, 10, ped, many, 1, 3); });
      rngs::get_rng_seeds(after_many[0], after_many[1], after_many[2]);
      EXPECT_EQ(a, b) << s[0] << " " << iter;
      EXPECT_EQ(one, many);
      EXPECT_EQ(after_one, after_many);
      EXPECT_NE(a.find("Pseudosample "), std::string::npos);
    }
  }
}

// The gene-drop P-value when the markers are in Hardy-Weinberg
// proportions: nuclear families of two founders and one to three children,
// markers of two alleles (allele 1 frequency 0.1 to 0.5), one genotype in
// fifty missing.  About 5% of the P-values fall below 0.05 (sampling error
// about 0.01 on 500 markers).
TEST(Hwe, SimulatedPValuesUnderTheNull) {
  constexpr int nfam = 120, nmark = 500;
  std::mt19937 gen(2718u);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<double> q(nmark);
  for (auto& x : q) x = 0.1 + 0.4 * u(gen);
  auto founder = [&](double p) {
    std::int32_t a = u(gen) < p ? 1 : 2, b = u(gen) < p ? 1 : 2;
    return pedfix::Genotype{std::min(a, b), std::max(a, b)};
  };
  auto pick = [&](const pedfix::Genotype& g) { return u(gen) < 0.5 ? g.first : g.second; };
  auto typed = [&](const pedfix::Genotype& g) { return u(gen) < 0.02 ? pedfix::Genotype{X, X} : g; };
  std::vector<Family> fams;
  for (int f = 0; f < nfam; ++f) {
    std::vector<pedfix::Genotype> fa, mo;
    for (int m = 0; m < nmark; ++m) {
      fa.push_back(founder(q[static_cast<std::size_t>(m)]));
      mo.push_back(founder(q[static_cast<std::size_t>(m)]));
    }
    std::vector<Member> mem;
    const int nkid = 1 + static_cast<int>(u(gen) * 3.0);
    std::vector<std::vector<pedfix::Genotype>> kids(static_cast<std::size_t>(nkid));
    for (auto& k : kids)
      for (int m = 0; m < nmark; ++m) {
        const std::int32_t a = pick(fa[static_cast<std::size_t>(m)]), b = pick(mo[static_cast<std::size_t>(m)]);
        k.push_back({std::min(a, b), std::max(a, b)});
      }
    for (auto& g : fa) g = typed(g);
    for (auto& g : mo) g = typed(g);
    mem.push_back(Member(0, 0, male, fa));
    mem.push_back(Member(0, 0, female, mo));
    for (auto& k : kids) {
      for (auto& g : k) g = typed(g);
      mem.push_back(Member(1, 2, u(gen) < 0.5 ? male : female, k));
    }
    fams.push_back(Family(2, mem));
  }
  auto ped = pedfix::build(fams, nmark);
  rngs::set_rng_seeds(31, 37, 41);
  std::vector<double> emp;
  for (int k = 1; k <= nmark; ++k) {
    double p = 0.0;
    dohwe(name, 2 * k - 1, autosomal, 200, 20, 0, 10, ped, p, 1, -2);
    ASSERT_TRUE(hwe::hwe_pvalues.simulated);
    emp.push_back(hwe::hwe_pvalues.emp);
  }
  const double below = static_cast<double>(std::count_if(emp.begin(), emp.end(), [](double p) { return p < 0.05; })) /
                       static_cast<double>(emp.size());
  EXPECT_GE(below, 0.025);
  EXPECT_LE(below, 0.075);
}

TEST(Hwe, FoundersOnlyRunsNoSimulation) {
  auto ped = pedfix::build(families());
  double p = 0.0;
  const std::string out = capture([&] { dohwe(name, 1, autosomal, 200, 20, 1, 10, ped, p, 1, 0); });
  // Founders: 1/2 1/1 1/2 1/2 2/2 1/2 1/1 1/2 2/2 (one untyped father).
  EXPECT_EQ(out.substr(0, 34), "m1                        9      3");
  EXPECT_NE(out.find(" 1.0000      0 HWE "), std::string::npos) << out;
  EXPECT_EQ(ped.untyped[3], 1);  // a non-founder is not counted
}

TEST(Hwe, MonomorphicMarker) {
  auto ped = pedfix::build(pedfix::unrelated({{{1, 1}, 4}}));
  double p = 0.0;
  const std::string out = capture([&] { dohwe(name, 1, autosomal, 200, 20, 0, 10, ped, p, 1, 0); });
  EXPECT_EQ(out, "m1                        4      1        0.0 1.0000 1.0000      0 HWE .  \n");
  EXPECT_EQ(p, 1.0);
}

// The exact two-allele test against P-values worked in exact rational
// arithmetic (every term n! 2^h na! nb! / (nAA! h! nBB! (2n)!) as a
// fraction, those not above the observed one summed, then rounded once).
TEST(HweExact, AgreesWithExactArithmeticFromTheModeToTheFarTail) {
  struct Case {
    std::int32_t aa, ab, bb;
    double p;
  };
  const std::vector<Case> cases = {
      {25, 50, 25, 1.0},                     // at the mode
      {1280, 640, 80, 1.0},                  // at the mode, 2,000 genotypes
      {3, 2, 1, 1.0},                        // 2 and 4 heterozygotes equally probable
      {2, 4, 0, 1.0},                        // the other of the two
      {1, 0, 0, 1.0},                        // one genotype
      {0, 1, 0, 1.0},
      {4, 0, 2, 0.030303030303030304},       // 1/33
      {1, 1, 18, 0.07692307692307693},
      {10, 0, 10, 1.3403021576354265e-06},
      {600, 1000, 400, 0.6843253088106704},  // heterozygote excess
      {100, 20, 380, 2.886128931497392e-81},
      {440, 0, 440, 1.7541112099303491e-265},
      {450, 0, 450, 1.6728560894967775e-271},
      {500, 0, 500, 1.3196690976572097e-301},  // beyond e^-600 of the mode
      {1000, 0, 1000, 0.0},                    // below the smallest double
  };
  for (const Case& c : cases) {
    double p1 = 0.0, p = -1.0;
    hwe::hwe2(c.aa, c.ab, c.bb, p1, p);
    if (c.p == 1.0) {
      EXPECT_EQ(p, 1.0) << c.aa << " " << c.ab << " " << c.bb;
    } else {
      EXPECT_NEAR(p, c.p, c.p * 1e-10) << c.aa << " " << c.ab << " " << c.bb;
    }
  }
}

TEST(HweExact, NoPAboveOneAndTheModeGivesOne) {
  // Every table of 60 genotypes, and the tables around the mode of 2,000
  // genotypes at allele frequencies 0.05 to 0.5.
  for (std::int32_t aa = 0; aa <= 60; ++aa) {
    for (std::int32_t ab = 0; aa + ab <= 60; ++ab) {
      double p1 = 0.0, p = -1.0;
      hwe::hwe2(aa, ab, 60 - aa - ab, p1, p);
      ASSERT_LE(p, 1.0) << aa << " " << ab;
      ASSERT_GT(p, 0.0) << aa << " " << ab;
    }
  }
  for (std::int32_t na = 200; na <= 2000; na += 150) {
    const std::int32_t n = 2000, nb = 2 * n - na;
    // The most probable heterozygote count of the allele counts, by the
    // ratio of neighbouring probabilities.
    std::int32_t mode = na % 2;
    while (mode + 2 <= na &&
           4.0 * ((na - mode) / 2) * ((nb - mode) / 2) > (mode + 1.0) * (mode + 2.0))
      mode += 2;
    for (std::int32_t h = std::max(na % 2, mode - 20); h <= mode + 20; h += 2) {
      double p1 = 0.0, p = -1.0;
      hwe::hwe2((na - h) / 2, h, (nb - h) / 2, p1, p);
      if (h == mode) {
        EXPECT_EQ(p, 1.0) << na;
      } else {
        EXPECT_LT(p, 1.0) << na << " " << h;
      }
    }
  }
}

TEST(HweExact, NullSamplesRejectAtMostTheirShare) {
  // Seeded samples of 200 genotypes in Hardy-Weinberg proportions at allele
  // frequencies from 0.1 to 0.5: the exact test is conservative, so the
  // share of P below 0.05 is at most about 0.05.
  rngs::set_rng_seeds(11, 222, 3333);
  std::int32_t below = 0, total = 0;
  for (int rep = 0; rep < 4000; ++rep) {
    const double q = 0.1 + 0.4 * (rep % 5) / 4.0;
    std::int32_t g[3] = {0, 0, 0};
    for (int i = 0; i < 200; ++i) g[(rngs::random() < q) + (rngs::random() < q)]++;
    if (g[1] + 2 * g[2] == 0 || g[1] + 2 * g[0] == 0) continue;
    double p1 = 0.0, p = -1.0;
    hwe::hwe2(g[0], g[1], g[2], p1, p);
    ++total;
    below += p < 0.05;
  }
  const double share = static_cast<double>(below) / total;
  EXPECT_GT(total, 3900);
  EXPECT_LE(share, 0.055);
  EXPECT_GE(share, 0.03) << share;
}

// A table of n genotypes drawn at allele frequency q with inbreeding f (a
// negative f an excess of heterozygotes).
std::array<std::int32_t, 3> drawn_table(std::mt19937_64& g, std::int32_t n, double q, double f) {
  const double paa = std::clamp((1 - q) * (1 - q) + f * q * (1 - q), 0.0, 1.0);
  const double pab = std::clamp(2 * q * (1 - q) * (1 - f), 0.0, 1.0 - paa);
  const std::int32_t aa = std::binomial_distribution<std::int32_t>(n, paa)(g);
  const std::int32_t ab =
      paa < 1.0 ? std::binomial_distribution<std::int32_t>(n - aa, std::min(1.0, pab / (1.0 - paa)))(g) : 0;
  return {aa, ab, n - aa - ab};
}

TEST(HweExact, BoundsHoldTheExactP) {
  // Every table of up to 40 genotypes of each kind, and seeded tables of up
  // to 200,000 genotypes from Hardy-Weinberg proportions to far out of them
  // (rare alleles, excess and lack of heterozygotes, both orientations).
  auto check = [](std::int32_t aa, std::int32_t ab, std::int32_t bb) {
    double p1 = 0.0, p = -1.0, lo = -1.0, hi = -1.0;
    hwe::hwe2(aa, ab, bb, p1, p);
    hwe::hwe2_bounds(aa, ab, bb, lo, hi);
    ASSERT_LE(lo, p) << aa << " " << ab << " " << bb;
    ASSERT_GE(hi, p) << aa << " " << ab << " " << bb;
    ASSERT_GE(lo, 0.0);
    ASSERT_LE(hi, 1.0);
  };
  for (std::int32_t aa = 0; aa <= 40; ++aa)
    for (std::int32_t ab = 0; ab <= 40; ++ab)
      for (std::int32_t bb = 0; bb <= 40; ++bb)
        if (aa + ab + bb > 0) check(aa, ab, bb);
  std::mt19937_64 g(7);
  for (int rep = 0; rep < 20000; ++rep) {
    const std::int32_t n = std::uniform_int_distribution<std::int32_t>(1, rep % 4 == 0 ? 200000 : 6000)(g);
    const double q = std::pow(10.0, std::uniform_real_distribution<double>(-4.0, std::log10(0.5))(g));
    const double f = rep % 3 == 0 ? 0.0 : std::uniform_real_distribution<double>(-0.9, 0.9)(g);
    const auto [aa, ab, bb] = drawn_table(g, n, q, f);
    check(aa, ab, bb);
    check(bb, ab, aa);
  }
  // Near the mode the bounds are close (a threshold of 0.001 is decided);
  // a table with no other count gives P = 1 within its rounding room.
  double lo = 0.0, hi = 0.0;
  hwe::hwe2_bounds(490, 1000, 510, lo, hi);
  EXPECT_GT(lo, 0.5);
  EXPECT_LT(hi / lo, 1.01);
  hwe::hwe2_bounds(0, 0, 7, lo, hi);
  EXPECT_NEAR(lo, 1.0, 1e-8);
  EXPECT_EQ(hi, 1.0);
  // Far out the walk is left to the test: no bounds.
  hwe::hwe2_bounds(100000, 0, 100000, lo, hi);
  EXPECT_EQ(lo, 0.0);
  EXPECT_EQ(hi, 1.0);
}

TEST(HweExact, TheScanAndItsFiltersTakeOneP) {
  // Asymptotic 0.0417, exact 0.0769: a filter at 0.05 that took the
  // asymptotic P would drop a marker that the hwe summary shows above it.
  auto ped = pedfix::build(pedfix::unrelated({{{1, 1}, 1}, {{1, 2}, 1}, {{2, 2}, 18}}));
  struct Case {
    std::int32_t plevel, mode;
    bool exact;
  };
  const std::vector<Case> cases = {{0, 1, true}, {-1, 1, true}, {1, 1, false}, {-2, 1, false},
                                   {0, 2, false}};
  for (const Case& c : cases) {
    double p = -1.0;
    capture([&] { dohwe(name, 1, autosomal, 0, 20, 0, 10, ped, p, c.mode, c.plevel); });
    const hwe::Hwe_pvalues v = hwe::hwe_pvalues;
    EXPECT_NEAR(v.exact, 1.0 / 13.0, 1e-12);
    EXPECT_NEAR(v.asy, 0.04167006857075055, 1e-9);
    EXPECT_FALSE(v.simulated);
    EXPECT_EQ(p, c.exact ? v.exact : v.asy) << c.plevel << " " << c.mode;
    // The silent run of a filter (verbosity plevel - 3) judged at plevel.
    double quiet = -1.0;
    capture([&] { dohwe(name, 1, autosomal, 0, 20, 0, 10, ped, quiet, 1, c.plevel - 3); });
    if (c.mode == 1) {
      EXPECT_EQ(hwe::scan_pvalue(hwe::hwe_pvalues, 1, c.plevel), p) << c.plevel;
    }
  }
  // A simulation's P wins at every verbosity, and none is above 1.
  EXPECT_EQ(hwe::scan_pvalue({0.2, 0.3, 0.4, true}, 1, 0), 0.4);
  EXPECT_EQ(hwe::scan_pvalue({1.0 + 1e-9, -1.0, 1.0, false}, 1, 1), 1.0);
}

// hwep reads its counts from a unit given a file as standard input.
std::string typed_in(std::int32_t n, const std::string& input) {
  kvtest::write_file("counts.txt", input);
  FILE* fp = std::fopen("counts.txt", "r");
  units::attach(9, fp, "counts.txt", true);
  std::string out = capture([&] { hwe::hwep(n, 9); });
  units::close(9);
  return out;
}

TEST(HweTypedIn, BalancedCounts) {
  EXPECT_EQ(typed_in(2, "25 50 25\n"),
            "  3 genotype counts> 0.5000   25\n"
            "0.5000   50   25\n"
            "\n"
            "Total N = 100\n"
            "HWE X2  =       0.0 (df=1; P=1.0000)\n"
            "Exact P =    1.0000\n");
}

TEST(HweTypedIn, SeparatedCountsOverTwoLines) {
  const std::string out = typed_in(2, "10,0\n10\n");
  EXPECT_TRUE(contains(out, "HWE X2  =      27.7 (df=1; P=1e-7)")) << out;
  EXPECT_TRUE(contains(out, "Exact P =    1e-6  "));
}

TEST(HweTypedIn, ThreeAllelesNeedSixCounts) {
  const std::string out = typed_in(3, "10 20 10 5 5 2\n");
  EXPECT_EQ(out.substr(0, 21), "  6 genotype counts> ");
  EXPECT_NE(out.find("(df=3; "), std::string::npos) << out;
  EXPECT_NE(out.find("Total N = 52"), std::string::npos);
  EXPECT_EQ(out.find("Exact P"), std::string::npos);
}

TEST(HweTypedIn, BadOrMissingCounts) {
  EXPECT_EQ(typed_in(2, "25 x 25\n"), "  3 genotype counts> ERROR: Expected   3 genotype counts!\n");
  EXPECT_EQ(typed_in(2, "25 50\n"), "  3 genotype counts> ERROR: Expected   3 genotype counts!\n");
  EXPECT_EQ(typed_in(2, "25 -5 25\n"), "  3 genotype counts> ERROR: Expected   3 genotype counts!\n");
}

alleles_class::Allele_data freq_of(const ped_class::Ped_data& ped, std::int32_t type = autosomal) {
  alleles_class::Allele_data a;
  freq(1, type, 0, ped, a);
  return a;
}

TEST(Mating, EqualFrequenciesExpectSharingOf0625) {
  // Three children of one couple count once; the sharing of 1/2 x 1/2 is 1.
  auto ped = pedfix::build({Family(2, {Member(0, 0, male, {{1, 2}}), Member(0, 0, female, {{1, 2}}),
                                       Member(1, 2, male, {{1, 1}}), Member(1, 2, male, {{2, 2}}),
                                       Member(1, 2, male, {{1, 2}})})});
  const auto a = freq_of(ped);
  const std::string out = capture([&] { domar(1, ped, a, 2); });
  EXPECT_EQ(out,
            "\n"
            "   Number of typed matings =   1\n"
            " Parental mean IBS sharing =   1.0000 (Expected=0.6250)\n"
            " Sharing Chi-square (2 df) =   2.0 (P=0.3750)\n"
            "\n"
            "                     IBS Sharing\n"
            "                     2/2     1/2     0/2\n"
            "Observed sharing     1.0     0.0     0.0\n"
            "Expected sharing     0.4     0.5     0.1\n");
}

TEST(Mating, CoupleCountsAgainAfterAnotherCouplesChild) {
  // Children of couples A (1, 2), B (1, 3), A in that order.
  auto ped = pedfix::build({Family(3, {Member(0, 0, male, {{1, 2}}), Member(0, 0, female, {{1, 1}}),
                                       Member(0, 0, female, {{2, 2}}), Member(1, 2, male, {{1, 1}}),
                                       Member(1, 3, male, {{2, 2}}), Member(1, 2, male, {{1, 2}})})});
  const auto a = freq_of(ped);
  const std::string out = capture([&] { domar(1, ped, a, 0); });
  EXPECT_NE(out.find("   Number of typed matings =   3\n"), std::string::npos) << out;
}

TEST(Mating, XLinkedTableHasOneRowPerPaternalAllele) {
  auto ped = pedfix::build({Family(2, {Member(0, 0, male, {{1, 1}}), Member(0, 0, female, {{2, 3}}),
                                       Member(1, 2, female, {{1, 2}})}),
                            Family(2, {Member(0, 0, male, {{3, 3}}), Member(0, 0, female, {{1, 1}}),
                                       Member(1, 2, male, {{1, 1}})})});
  const auto a = freq_of(ped, xlinked);
  ASSERT_EQ(a.nall, 3);
  const std::string out = capture([&] { mating::margen(1, ped, a, 0); });
  const auto l = lines(out);
  ASSERT_GE(l.size(), 6u);
  EXPECT_EQ(l[1], "            Maternal Genotype");
  EXPECT_EQ(l[2], "Pat Gtp     1/1     1/2     2/2     1/3     2/3     3/3  ");
  EXPECT_EQ(l[3], "      1       0       0       0       0       1       0");
  EXPECT_EQ(l[4], "      2       0       0       0       0       0       0");
  EXPECT_EQ(l[5], "      3       1       0       0       0       0       0");
}

TEST(Mating, NoMatingsAndOutOfRangeAlleleCounts) {
  auto ped = pedfix::build(pedfix::unrelated({{{1, 2}, 3}}));
  const auto a = freq_of(ped);
  EXPECT_EQ(capture([&] { mating::margen(1, ped, a, 0); }), "No useful matings\n");
  auto mono = pedfix::build(pedfix::unrelated({{{1, 1}, 3}}));
  const auto m = freq_of(mono);
  EXPECT_EQ(capture([&] { mating::margen(1, mono, m, 0); domar(1, mono, m, 2); }), "");
}

TEST(Mating, Homozygosity) {
  double p = 0.0;
  auto none = pedfix::build(pedfix::unrelated({{{X, X}, 3}}));
  mating::counthom(1, none, p);
  EXPECT_EQ(p, basics::missing_real);
  auto hom = pedfix::build(pedfix::unrelated({{{1, 1}, 3}, {{X, X}, 2}}));
  mating::counthom(1, hom, p);
  EXPECT_EQ(p, 1.0);
  auto mixed = pedfix::build(pedfix::unrelated({{{1, 1}, 1}, {{1, 2}, 3}}));
  mating::counthom(1, mixed, p);
  EXPECT_EQ(p, 0.25);
}

}  // namespace

namespace {

// The exact tests of a list of tables, each in the room of its thread.
std::vector<std::array<double, 2>> exact_on_threads(const std::vector<std::array<std::int32_t, 3>>& tables,
                                                    const std::vector<double>& lf) {
  std::vector<std::array<double, 2>> out(tables.size());
  parallel::for_ranges(tables.size(), 16, [&](std::size_t from, std::size_t to) {
    hwe::Exact_room room;
    room.lf = &lf;
    for (std::size_t i = from; i < to; ++i)
      hwe::hwe2(tables[i][0], tables[i][1], tables[i][2], out[i][0], out[i][1], room);
  });
  return out;
}

}  // namespace

TEST(HweExact, TheRoomOfAThreadGivesTheSameBits) {
  // The cases of the tests above, every table of 30 genotypes, and seeded
  // tables of up to 20,000 genotypes from Hardy-Weinberg proportions to far
  // out of them, tested on several threads at once.
  std::vector<std::array<std::int32_t, 3>> tables = {
      {25, 50, 25}, {1280, 640, 80}, {3, 2, 1},     {1, 0, 0},      {0, 1, 0},     {4, 0, 2},
      {10, 0, 10},  {600, 1000, 400}, {100, 20, 380}, {440, 0, 440}, {500, 0, 500}, {1000, 0, 1000},
  };
  for (std::int32_t aa = 0; aa <= 30; ++aa)
    for (std::int32_t ab = 0; aa + ab <= 30; ++ab) tables.push_back({aa, ab, 30 - aa - ab});
  std::mt19937_64 g(3);
  for (int rep = 0; rep < 3000; ++rep) {
    const std::int32_t n = std::uniform_int_distribution<std::int32_t>(1, 20000)(g);
    const double q = std::uniform_real_distribution<double>(0.001, 0.5)(g);
    const double f = rep % 2 == 0 ? 0.0 : std::uniform_real_distribution<double>(-0.5, 0.5)(g);
    tables.push_back(drawn_table(g, n, q, f));
  }
  std::vector<double> lf;
  hwe::exact_table(20000, lf);
  EXPECT_EQ(lf.size(), 40001u);
  const std::vector<std::array<double, 2>> threaded = exact_on_threads(tables, lf);
  for (std::size_t i = 0; i < tables.size(); ++i) {
    double p1 = -1.0, p = -1.0;
    hwe::hwe2(tables[i][0], tables[i][1], tables[i][2], p1, p);
    ASSERT_EQ(threaded[i][0], p1) << tables[i][0] << " " << tables[i][1] << " " << tables[i][2];
    ASSERT_EQ(threaded[i][1], p) << tables[i][0] << " " << tables[i][1] << " " << tables[i][2];
  }
}

namespace {

// 3 pedigrees of 2 founders and 6 children each (in-order samples), with
// SNPs held as .bed records: codes cycling differently at each SNP, one
// SNP with no heterozygote and one monomorphic.
ped_class::Ped_data pending_dataset(std::int32_t nsnps) {
  std::vector<pedbuilder::Pedigree> peds;
  for (int k = 1; k <= 3; ++k) {
    pedbuilder::Pedigree p;
    p.name = "P" + std::to_string(k);
    p.members.push_back({"F", "", "", 1});
    p.members.push_back({"M", "", "", 2});
    for (int c = 1; c <= 6; ++c) p.members.push_back({"C" + std::to_string(c), "F", "M", 1 + c % 2});
    peds.push_back(std::move(p));
  }
  ped_class::Ped_data ped = pedbuilder::build_snps(peds, nsnps);
  std::vector<std::int32_t> sample = {0};
  for (std::int32_t i = 1; i <= ped.nobs; ++i) sample.push_back(i);
  const std::size_t reclen = (static_cast<std::size_t>(ped.nobs) + 3) / 4;
  EXPECT_EQ(pending_snps::begin(ped, reclen, sample, true, nsnps), 0);
  for (std::int32_t k = 1; k <= nsnps; ++k) {
    unsigned char* rec = pending_snps::next_record(ped);
    std::fill(rec, rec + reclen, 0);
    for (std::int32_t j = 0; j < ped.nobs; ++j) {
      unsigned code = static_cast<unsigned>((j * (k + 2) + j / 5 + k) % 4);
      if (k == 2 && code == 2) code = 3;  // no heterozygote
      if (k == 3) code = code == 1 ? 1 : 0;  // one allele
      rec[j / 4] = static_cast<unsigned char>(rec[j / 4] | code << (2 * (j % 4)));
    }
    pending_snps::keep(ped, -(2 * k - 1), {10065, X, 10065, 10071}, {10065, X, 10071, 10071});
  }
  return ped;
}

}  // namespace

TEST(Hwe, PendingTablesOnThreadsAreThoseOfTheTest) {
  const std::int32_t nsnps = 6;
  for (const std::int32_t founders : {0, 1})
    for (const std::int32_t plevel : {0, -1, -2}) {
      ped_class::Ped_data ped = pending_dataset(nsnps);
      hwe::Pending_plan plan;
      ASSERT_TRUE(hwe::pending_plan(0, founders, ped, plevel, plan));
      std::vector<hwe::Pending_result> r(nsnps + 1);
      std::vector<std::string> text(nsnps + 1);
      parallel::for_ranges(nsnps, 1, [&](std::size_t from, std::size_t to) {
        hwe::Pending_room room;
        for (std::size_t s = from; s < to; ++s) {
          const auto k = static_cast<std::int32_t>(s) + 1;
          // SNP 6 X-linked: left to dohwe.
          hwe::pending_table(plan, "snp" + std::to_string(k), -(2 * k - 1), k == 6 ? xlinked : autosomal, ped,
                             room, r[s + 1], text[s + 1]);
        }
      });
      for (std::int32_t k = 1; k <= nsnps; ++k) {
        const std::string what = std::to_string(founders) + " " + std::to_string(plevel) + " " + std::to_string(k);
        const std::int32_t t = k == 6 ? xlinked : autosomal;
        double p = -1.0, q = -2.0;
        bool tested = false;
        const std::string once = capture([&] {
          tested = hwe::pending_test("snp" + std::to_string(k), -(2 * k - 1), t, 0, founders, ped, p, plevel);
        });
        ASSERT_EQ(r[k].tested, tested) << what;
        EXPECT_EQ(tested, k != 6) << what;
        if (!tested) continue;
        // The line built on the thread is the one the test prints.
        EXPECT_EQ(text[k].substr(r[k].line, r[k].length), once) << what;
        EXPECT_EQ(hwe::pending_p(r[k], plevel), p) << what;
        EXPECT_EQ(once.empty(), plevel == -2) << what;
        // The report prints the same line and gives the same P.
        EXPECT_EQ(capture([&] { hwe::pending_report("snp" + std::to_string(k), r[k], q, plevel); }), once) << what;
        EXPECT_EQ(q, p) << what;
      }
    }
  // With a simulation to run, or a table to print, no plan.
  ped_class::Ped_data ped = pending_dataset(1);
  hwe::Pending_plan plan;
  EXPECT_FALSE(hwe::pending_plan(10, 0, ped, 0, plan));
  EXPECT_TRUE(hwe::pending_plan(10, 1, ped, 0, plan));
  EXPECT_FALSE(hwe::pending_plan(0, 0, ped, 1, plan));
}
