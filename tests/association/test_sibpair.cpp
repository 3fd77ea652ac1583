// The sibling-pair genotype test: which pairs a sibship gives, where each
// pair goes in the tables, the combined chi-square of small tables worked
// out by hand, the Monte Carlo P-value, and the share of small P-values
// on sibships of two where nothing is associated.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"
#include "common/null_table.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "association/sibpair.hpp"
#include "dataset/allele_frequencies.hpp"
#include "dataset/locus_types.hpp"
#include "foundations/basics.hpp"
#include "foundations/rngs.hpp"
#include "numerics/statfuns.hpp"

namespace {

using kvtest::capture;
using pedfix::Family;
using pedfix::female;
using pedfix::Genotype;
using pedfix::male;
using pedfix::Member;
using pedfix::X;

constexpr double M = basics::missing_real;
const std::string name = "m1                  ";

// A child of members 1 and 2 with a genotype and a status.
Member kid(Genotype g, double status, std::int32_t twin = 0, std::int32_t fa = 1, std::int32_t mo = 2) {
  return Member(fa, mo, male, {g}, {status}, twin);
}

// Untyped parents without status, then the children.
Family sibship(std::vector<Member> kids) {
  std::vector<Member> m = {Member(0, 0, male, {{X, X}}, {M}), Member(0, 0, female, {{X, X}}, {M})};
  m.insert(m.end(), kids.begin(), kids.end());
  return Family(2, m);
}

sibpair::Sib_tables tables(const std::vector<Family>& fams, std::int32_t mode = 1) {
  auto ped = pedfix::build(fams);
  alleles_class::Allele_data a;
  freq(1, locus_types::marker, 0, ped, a);
  sibpair::Sib_tables t;
  sibpair::count_pairs({1, 0, 20, 10, mode}, 1, a, ped, t);
  return t;
}

struct Pair_case {
  const char* what;
  std::vector<Family> fams;
  std::int32_t mode;
  std::int32_t pairs, twins;
};

TEST(SibPairs, WhichPairsASibshipGives) {
  const Genotype g11{1, 1}, g12{1, 2}, g22{2, 2};
  const std::vector<Pair_case> cases = {
      {"three typed sibs", {sibship({kid(g11, 1), kid(g12, 2), kid(g22, 2)})}, 1, 3, 0},
      {"three typed sibs, first pair only", {sibship({kid(g11, 1), kid(g12, 2), kid(g22, 2)})}, 2, 1, 0},
      {"an untyped sib and one without status",
       {sibship({kid(g11, 1), kid({X, X}, 2), kid(g22, M), kid(g12, 2)})}, 1, 1, 0},
      {"a status that is neither 1 nor 2", {sibship({kid(g11, 1), kid(g12, 3), kid(g22, 2)})}, 1, 1, 0},
      {"MZ twins in a sibship of three",
       {sibship({kid(g12, 2), kid(g12, 1, 3), kid(g22, 2)})}, 1, 2, 1},
      {"MZ twins first, first pair only", {sibship({kid(g12, 2), kid(g12, 1, 3), kid(g22, 2)})}, 2, 0, 1},
      // Half sibs: a father with two mothers.
      {"half sibs",
       {Family(3, {Member(0, 0, male, {{X, X}}, {M}), Member(0, 0, female, {{X, X}}, {M}),
                   Member(0, 0, female, {{X, X}}, {M}), kid(g11, 1, 0, 1, 2), kid(g12, 2, 0, 1, 3)})},
       1, 0, 0},
      // Full sibs apart in dataset order, a half sib between them.
      {"full sibs apart",
       {Family(3, {Member(0, 0, male, {{X, X}}, {M}), Member(0, 0, female, {{X, X}}, {M}),
                   Member(0, 0, female, {{X, X}}, {M}), kid(g11, 1, 0, 1, 2), kid(g12, 2, 0, 1, 3),
                   kid(g22, 2, 0, 1, 2)})},
       1, 0, 0},
      {"two sibships of two", {sibship({kid(g11, 1), kid(g12, 2)}), sibship({kid(g22, 2), kid(g11, 2)})}, 2, 2, 0},
  };
  for (const Pair_case& c : cases) {
    const sibpair::Sib_tables t = tables(c.fams, c.mode);
    EXPECT_EQ(t.pairs, c.pairs) << c.what;
    EXPECT_EQ(t.twins, c.twins) << c.what;
  }
}

TEST(SibPairs, RowsAndClassesOfThePairs) {
  // G = 3 (1/1, 1/2, 2/2): a table of 9 rows and one of 3, three classes.
  //  - 1/1 unaffected, 1/2 affected: the affected sib is g_hi: row 2 + 3*0
  //    = 2, discordant (class 2);
  //  - 1/2 affected, 1/1 unaffected: the same row;
  //  - 2/2 and 1/1 both affected: the first is g_hi: row 3, class 3;
  //  - 1/1 and 2/2 both unaffected: row 1 + 3*2 = 7, class 1;
  //  - MZ twins 2/2, one affected: MZ row 3, class 2.
  const std::vector<Family> fams = {sibship({kid({1, 1}, 1), kid({1, 2}, 2)}),
                                    sibship({kid({1, 2}, 2), kid({1, 1}, 1)}),
                                    sibship({kid({2, 2}, 2), kid({1, 1}, 2)}),
                                    sibship({kid({1, 1}, 1), kid({2, 2}, 1)}),
                                    sibship({kid({2, 2}, 2), kid({2, 2}, 1, 3)})};
  const sibpair::Sib_tables t = tables(fams);
  ASSERT_EQ(t.g, 3);
  ASSERT_EQ(t.sib.size(), 28u);
  ASSERT_EQ(t.mz.size(), 10u);
  std::vector<std::int32_t> sib(28, 0), mz(10, 0);
  sib[3 * (2 - 1) + 2] = 2;
  sib[3 * (3 - 1) + 3] = 1;
  sib[3 * (7 - 1) + 1] = 1;
  mz[3 * (3 - 1) + 2] = 1;
  EXPECT_EQ(t.sib, sib);
  EXPECT_EQ(t.mz, mz);
}

struct Result {
  std::string out;
  double p = -1.0;
};

Result test(const std::vector<Family>& fams, std::int32_t plevel, std::int32_t iter = 0) {
  auto ped = pedfix::build(fams);
  alleles_class::Allele_data a;
  freq(1, locus_types::marker, 0, ped, a);
  sibpair::Sib_work w;
  Result r;
  r.out = capture([&] { sibpair::sibass({1, iter, 20, 10, 1}, name, 1, a, ped, w, r.p, plevel); });
  return r;
}

TEST(Sibass, CombinedChiSquareOfSmallTables) {
  // Pairs in rows 2 (class 2) and 1 (class 1): four cells expected 1/2,
  // G = 2 (ln 2 + ln 2) on 16 df; MZ twins 1/2 both affected and 1/1 both
  // unaffected: MZ rows 2 (class 3) and 1 (class 1), G = 4 ln 2 on 4 df.
  // P = P(chi-square on 20 df > 8 ln 2) = 0.99939 (R's pchisq).
  const std::vector<Family> fams = {sibship({kid({1, 1}, 1), kid({1, 2}, 2)}),
                                    sibship({kid({1, 1}, 1), kid({1, 1}, 1)}),
                                    sibship({kid({1, 2}, 2), kid({1, 2}, 2, 3)}),
                                    sibship({kid({1, 1}, 1), kid({1, 1}, 1, 3)})};
  const double g = 8.0 * std::log(2.0);
  const Result s = test(fams, 0);
  EXPECT_NEAR(s.p, statfuns::chip(g, 20), 1e-12);
  char line[120];
  std::snprintf(line, sizeof line, "m1                        4     20 %10.1f %s SibX2 .  \n", g, "0.9994");
  EXPECT_EQ(s.out, line) << "P " << s.p;
  const Result d = test(fams, 1);
  EXPECT_NE(d.out.find("Number of sibling pairs: 2\n\nm1\nGeno1   Geno2      ++   +-   --\n"
                       "  1/1     1/1      0    0    1\n"
                       "  1/1     1/2      0    1    0\n"
                       "  1/1     2/2      0    0    0\n"),
            std::string::npos)
      << d.out;
  EXPECT_NE(d.out.find("Number of MZ pairs: 2\n\nGenotype    ++   +-   --\n"
                       "  1/1       0    0    1\n"
                       "  1/2       1    0    0\n"
                       "  2/2       0    0    0\n"),
            std::string::npos)
      << d.out;
  // The chi-square in general form, 7 characters with 2 significant digits.
  EXPECT_NE(d.out.find("    LR contingency chi-square =5.5    \n"
                       "           Degrees of freedom =     20\n"
                       "  Combined asymptotic P-value =0.9994\n"),
            std::string::npos)
      << d.out;
}

TEST(Sibass, NoPairs) {
  const std::vector<Family> fams = {sibship({kid({1, 1}, 1), kid({X, X}, 2)})};
  const Result s = test(fams, 0, 200);
  EXPECT_EQ(s.p, 1.0);
  EXPECT_EQ(s.out, "m1                        0      0        0.0 1.0000 1.0000      0 SibX2 .  \n");
  const Result d = test(fams, 1);
  EXPECT_EQ(d.out,
            "No useful sibships\n"
            "\n"
            "    LR contingency chi-square =0.0    \n"
            "           Degrees of freedom =      0\n"
            "  Combined asymptotic P-value =1.0000\n");
}

TEST(Sibass, MonteCarloPValueIsTheOneKept) {
  // Affected sibs carry allele 1 more often: the tables lean, and the
  // simulated P (margins fixed) is what the scan keeps.
  std::vector<Family> fams;
  for (int k = 0; k < 12; ++k) fams.push_back(sibship({kid({1, 1}, 2), kid({2, 2}, 1)}));
  for (int k = 0; k < 12; ++k) fams.push_back(sibship({kid({2, 2}, 1), kid({1, 2}, 1)}));
  for (int k = 0; k < 6; ++k) fams.push_back(sibship({kid({1, 1}, 2), kid({1, 1}, 2)}));
  rngs::set_rng_seeds(11, 22, 33);
  const Result s = test(fams, 0, 1000);
  const Result a = test(fams, 0, 0);
  EXPECT_LT(s.p, 0.01);
  EXPECT_GT(s.p, 0.0);
  EXPECT_NE(s.p, a.p);
  // The line shows both P-values and the replicates made.
  EXPECT_EQ(s.out.substr(0, 47), a.out.substr(0, 47));
  EXPECT_NE(s.out.find(" 1001 SibX2 "), std::string::npos) << s.out;
  // The same seeds, the same P.
  rngs::set_rng_seeds(11, 22, 33);
  EXPECT_EQ(test(fams, 0, 1000).p, s.p);
  // With no association the simulated P is far from small.
  std::vector<Family> flat;
  for (int k = 0; k < 10; ++k) flat.push_back(sibship({kid({1, 2}, 2), kid({1, 1}, 1)}));
  for (int k = 0; k < 10; ++k) flat.push_back(sibship({kid({1, 2}, 1), kid({1, 1}, 2)}));
  EXPECT_GT(test(flat, 0, 200).p, 0.2);
}

// ---- null calibration -------------------------------------------------------

// Sibships of two with untyped parents, about 480 pairs; nmark diallelic
// markers dropped from parents in Hardy-Weinberg proportions, the children's
// statuses independent of everything.  The P-value kept at `set ite` iter,
// `set min` 20; the asymptotic ones go to asy.
std::vector<double> null_pvalues(std::int32_t nmark, std::uint32_t seed, std::int32_t iter,
                                 std::vector<double>* asy) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<double> q(static_cast<std::size_t>(nmark));
  for (auto& v : q) v = 0.1 + 0.4 * u(gen);
  std::vector<Family> fams;
  for (int f = 0; f < 480; ++f) {
    std::vector<Genotype> fa, mo, c1, c2;
    for (std::int32_t m = 0; m < nmark; ++m) {
      const double p = q[static_cast<std::size_t>(m)];
      auto allele = [&] { return u(gen) < p ? 1 : 2; };
      const Genotype gf{allele(), allele()}, gm{allele(), allele()};
      auto child = [&] {
        std::int32_t a = u(gen) < 0.5 ? gf.first : gf.second, b = u(gen) < 0.5 ? gm.first : gm.second;
        if (a > b) std::swap(a, b);
        return Genotype{a, b};
      };
      fa.push_back({X, X});
      mo.push_back({X, X});
      c1.push_back(child());
      c2.push_back(child());
    }
    const double s1 = u(gen) < 0.4 ? 2.0 : 1.0, s2 = u(gen) < 0.4 ? 2.0 : 1.0;
    fams.push_back(Family(2, {Member(0, 0, male, fa), Member(0, 0, female, mo), Member(1, 2, male, c1, {s1}),
                              Member(1, 2, female, c2, {s2})}));
  }
  auto ped = pedfix::build(fams, nmark, 1);
  rngs::set_rng_seeds(static_cast<std::int32_t>(seed % 30000) + 1, 7, 19);
  std::vector<double> p;
  alleles_class::Allele_data a;
  sibpair::Sib_work w;
  for (std::int32_t m = 1; m <= nmark; ++m) {
    freq(2 * m - 1, locus_types::marker, 0, ped, a);
    double pv = 1.0;
    sibpair::sibass({1, iter, 20, 10, 1}, name, 2 * m - 1, a, ped, w, pv, -2);
    p.push_back(pv);
    if (asy != nullptr) asy->push_back(statfuns::chip(w.mc.obs, 16));
  }
  return p;
}

const nulltable::Row sib_mc{"mgt sib (Monte Carlo)", "sibships of two", 0.035, 0.065, [] {
  std::vector<double> all, asy;
  for (std::uint32_t seed : {31u, 32u, 33u, 34u}) {
    const auto p = null_pvalues(500, seed, 200, &asy);
    all.insert(all.end(), p.begin(), p.end());
  }
  std::size_t below = 0;
  for (const double v : asy) below += v < 0.05 ? 1 : 0;
  std::printf("(mgt sib: the asymptotic P of the same markers is below 0.05 for %.4f of them)\n",
              static_cast<double>(below) / static_cast<double>(asy.size()));
  return all;
}};

// Sibships of two to five children with untyped parents, nfam of them; in
// one family of ten the first two children are MZ twins (one genotype, the
// second twin's status that of the first seven times in ten); nmark
// diallelic markers dropped from the parents, the statuses apart from
// them.  In mode 1 the pairs of a sibship of three or more share members.
std::vector<double> null_sibship_pvalues(std::int32_t nfam, std::int32_t nmark, std::uint32_t seed,
                                         std::int32_t mode) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<double> q(static_cast<std::size_t>(nmark));
  for (auto& v : q) v = 0.1 + 0.4 * u(gen);
  std::vector<Family> fams;
  for (std::int32_t f = 0; f < nfam; ++f) {
    const int nkid = 2 + static_cast<int>(u(gen) * 4.0);
    const bool twins = u(gen) < 0.1;
    std::vector<std::vector<Genotype>> kids(static_cast<std::size_t>(nkid));
    std::vector<Genotype> untyped;
    for (std::int32_t m = 0; m < nmark; ++m) {
      const double p = q[static_cast<std::size_t>(m)];
      auto allele = [&] { return u(gen) < p ? 1 : 2; };
      const Genotype gf{allele(), allele()}, gm{allele(), allele()};
      for (auto& k : kids) {
        std::int32_t a = u(gen) < 0.5 ? gf.first : gf.second, b = u(gen) < 0.5 ? gm.first : gm.second;
        if (a > b) std::swap(a, b);
        k.push_back({a, b});
      }
      if (twins) kids[1].back() = kids[0].back();
      untyped.push_back({X, X});
    }
    std::vector<Member> m = {Member(0, 0, male, untyped), Member(0, 0, female, untyped)};
    double first = 1.0;
    for (int k = 0; k < nkid; ++k) {
      double st = u(gen) < 0.4 ? 2.0 : 1.0;
      if (k == 0) first = st;
      if (k == 1 && twins && u(gen) < 0.7) st = first;
      m.push_back(Member(1, 2, k % 2 == 0 ? male : female, kids[static_cast<std::size_t>(k)], {st},
                         k == 1 && twins ? 3 : 0));
    }
    fams.push_back(Family(2, m));
  }
  auto ped = pedfix::build(fams, nmark, 1);
  rngs::set_rng_seeds(static_cast<std::int32_t>(seed % 30000) + 1, 11, 23);
  std::vector<double> p;
  alleles_class::Allele_data a;
  sibpair::Sib_work w;
  for (std::int32_t m = 1; m <= nmark; ++m) {
    freq(2 * m - 1, locus_types::marker, 0, ped, a);
    double pv = 1.0;
    sibpair::sibass({1, 200, 20, 10, mode}, name, 2 * m - 1, a, ped, w, pv, -2);
    p.push_back(pv);
  }
  return p;
}

// The pairs of a sibship share members: the replicates deal the statuses
// out again and make the pairs anew (the classes shuffled among all pairs
// as if independent fell below 0.05 about 0.23 of the time on sibships of
// three and four).
const nulltable::Row sib_mc_sibships{"mgt sib (Monte Carlo)", "sibships of 2 to 5, MZ twins", 0.035, 0.065, [] {
  std::vector<double> all;
  for (std::uint32_t seed : {41u, 42u, 43u, 44u, 45u}) {
    const auto p = null_sibship_pvalues(120, 400, seed, 1);
    all.insert(all.end(), p.begin(), p.end());
  }
  return all;
}};

const nulltable::Row sib_mc_first{"mgt sib first pair (MC)", "sibships of 2 to 5, MZ twins", 0.035, 0.065, [] {
  std::vector<double> all;
  for (std::uint32_t seed : {46u, 47u, 48u, 49u, 50u}) {
    const auto p = null_sibship_pvalues(150, 400, seed, 2);
    all.insert(all.end(), p.begin(), p.end());
  }
  return all;
}};

TEST(Sibass, ReplicatesKeepEachSibshipsStatusesAndItsPairs) {
  // Sibships of three: 1/1 affected, 1/2 and 2/2 unaffected, and one of
  // 1/2 affected with two 1/1 unaffected; sibships of two: two concordant
  // affected, one discordant.  Whatever the replicate, a sibship of three
  // keeps one affected member (two discordant pairs and one unaffected pair)
  // and the sibships of two share out their classes.
  std::vector<Family> fams = {sibship({kid({1, 1}, 2), kid({1, 2}, 1), kid({2, 2}, 1)}),
                              sibship({kid({1, 2}, 2), kid({1, 1}, 1), kid({1, 1}, 1)}),
                              sibship({kid({1, 1}, 2), kid({2, 2}, 2)}), sibship({kid({1, 2}, 2), kid({1, 2}, 2)}),
                              sibship({kid({2, 2}, 1), kid({1, 1}, 2)})};
  auto ped = pedfix::build(fams);
  alleles_class::Allele_data a;
  freq(1, locus_types::marker, 0, ped, a);
  sibpair::Sib_tables t;
  sibpair::count_pairs({1, 0, 20, 10, 1}, 1, a, ped, t);
  ASSERT_EQ(t.sibships.size(), 5u);
  ASSERT_EQ(t.pairs, 9);
  sibpair::Sib_shuffle w;
  std::vector<std::int32_t> table;
  rngs::set_rng_seeds(3, 4, 5);
  // How often the discordant pair of two has 2/2 and 1/1 as its affected
  // member, in whichever sibship it lands (rows 3 + 3 (1 - 1) = 3: 2/2
  // higher, and 1 + 3 (3 - 1) = 7: 1/1 higher; or 1/1 with 1/2 of the
  // sibship 1/2, 1/2 never discordant).
  std::array<int, 10> discordant_rows{};
  for (int r = 0; r < 400; ++r) {
    sibpair::replicate_table(t, w, table);
    std::array<int, 4> classes{};
    for (std::size_t k = 1; k < table.size(); ++k) classes[(k - 1) % 3 + 1] += table[k];
    EXPECT_EQ(classes, (std::array<int, 4>{0, 2, 4 + 1, 2})) << r;
    // The discordant pair of two: its cells in rows of sibships of two.
    for (std::size_t row = 1; row <= 9; ++row) discordant_rows[row] += table[3 * (row - 1) + 2];
  }
  // Sibship rows of the pairs of two: (1/1, 2/2) rows 7 and 3, (1/2, 1/2)
  // row 5, (2/2, 1/1) rows 3 and 7; the discordant class visits each pair
  // and either member.
  EXPECT_GT(discordant_rows[5], 0);
  EXPECT_GT(discordant_rows[3], 0);
  EXPECT_GT(discordant_rows[7], 0);
}

}  // namespace
