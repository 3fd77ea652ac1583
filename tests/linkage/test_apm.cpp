// The affected pedigree member statistics (pair sums, the all-affected
// score, the weights) on hand-worked cases, and the test of one marker on
// small pedigrees and on data without linkage.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "apm_null.hpp"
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

// ----------------------------------------------------------------- doapm

namespace {

using pedbuilder::Member;
using pedbuilder::Pedigree;

constexpr double aff = 2.0, una = 1.0, unk = basics::missing_real;
const Genotype none{X, X};

Member person(const std::string& id, const std::string& fa, const std::string& mo, Genotype g,
              double t) {
  return Member{id, fa, mo, X, {g}, {t}, ""};
}

// A nuclear family: parents 1 and 2, children 3...
Pedigree nuclear(const std::string& name, const std::vector<std::pair<Genotype, double>>& m) {
  Pedigree p{name, {}};
  for (std::size_t k = 0; k < m.size(); ++k)
    p.members.push_back(person(std::to_string(k + 1), k < 2 ? "" : "1", k < 2 ? "" : "2",
                               m[k].first, m[k].second));
  return p;
}

struct Apm_run {
  std::string out;
  double pval;
};

Apm_run run_apm(ped_class::Ped_data& w, const alleles_class::Allele_data& al, std::int32_t iter,
            std::int32_t plevel, double start = -1.0) {
  Apm_run r{"", start};
  rndseed::ix = 5, rndseed::iy = 6, rndseed::iz = 7;
  r.out = kvtest::capture([&] {
    doapm({.traitcol = 1, .iter = iter, .code = 0, .threshold = basics::missing_real}, "m1", 1, w,
          al, r.pval, plevel);
  });
  return r;
}

// The fields of the summary line with the given tag.
std::vector<std::string> summary(const std::string& out, const std::string& tag) {
  for (const std::string& l : pedbuilder::lines(out)) {
    if (l.find(tag) == std::string::npos) continue;
    std::vector<std::string> f;
    std::size_t b = 0;
    while (b < l.size()) {
      const std::size_t s = l.find_first_not_of(' ', b);
      if (s == std::string::npos) break;
      const std::size_t e = l.find(' ', s);
      f.push_back(l.substr(s, e == std::string::npos ? std::string::npos : e - s));
      b = e == std::string::npos ? l.size() : e;
    }
    return f;
  }
  return {};
}

struct Use_case {
  std::string what;
  std::vector<Pedigree> peds;
  std::int32_t nfam1, nfam4, affected, unaffected;
};

TEST(Apm, DoapmUsesThePedigreesWithEnoughClassifiedTypedMembers) {
  const Genotype g12{1, 2}, g13{1, 3}, g11{1, 1};
  const std::vector<Use_case> cases = {
      {"two affected sibs, parents' affection unknown",
       {nuclear("F", {{g12, unk}, {g13, unk}, {g11, aff}, {g13, aff}})}, 1, 1, 2, 0},
      {"one unaffected parent",
       {nuclear("F", {{g12, una}, {g13, unk}, {g11, aff}, {g13, aff}})}, 1, 1, 2, 1},
      {"a trio is too small", {nuclear("T", {{g12, una}, {g13, una}, {g11, aff}})}, 0, 0, 0, 0},
      {"untyped members stay out of the lists",
       {nuclear("F", {{none, una}, {none, una}, {g11, aff}, {g13, aff}, {none, aff}})}, 1, 1, 2, 0},
      {"one classified typed member",
       {nuclear("F", {{g12, unk}, {g13, unk}, {g11, aff}, {g13, unk}})}, 0, 0, 0, 0},
      {"nobody typed", {nuclear("F", {{none, una}, {none, una}, {none, aff}, {none, aff}})}, 0, 0, 0, 0},
      {"an inactive pedigree",
       {Pedigree{"F", nuclear("F", {{g12, una}, {g13, una}, {g11, aff}, {g13, aff}}).members, 0}}, 0, 0, 0, 0},
      {"two pedigrees",
       {nuclear("F", {{g12, una}, {g13, una}, {g11, aff}, {g13, aff}}),
        nuclear("G", {{g12, una}, {g13, aff}, {g11, una}, {g13, una}})}, 1, 2, 3, 5},
      {"one affected member: no affected pair",
       {nuclear("F", {{g12, una}, {g13, una}, {g11, aff}, {g13, una}})}, 0, 1, 1, 3},
  };
  const auto al = marker({0.5, 0.25, 0.25});
  for (const Use_case& c : cases) {
    ped_class::Ped_data w;
    pedbuilder::build(w, c.peds, pedbuilder::Layout{});
    const Apm_run r0 = run_apm(w, al, 20, 0);
    const auto a = summary(r0.out, "APM-IBS"), g = summary(r0.out, "GPM-IBS");
    ASSERT_EQ(a.size(), 9u) << c.what << "\n" << r0.out;
    ASSERT_EQ(g.size(), 9u) << c.what << "\n" << r0.out;
    EXPECT_EQ(a[1], std::to_string(c.nfam1)) << c.what;
    EXPECT_EQ(g[1], std::to_string(c.nfam4)) << c.what;
    EXPECT_EQ(a[2], std::to_string(c.affected)) << c.what;
    EXPECT_EQ(g[6], "20") << c.what;
    const Apm_run r1 = run_apm(w, al, 20, 1);
    char total[80];
    std::snprintf(total, sizeof total, "Total of %5d affecteds and %5d unaffecteds used.", c.affected,
                  c.unaffected);
    EXPECT_TRUE(psfix::has_line(r1.out, total)) << c.what << "\n" << r1.out;
    EXPECT_EQ(r0.pval, r1.pval) << c.what;
    if (c.nfam4 == 0) {
      // No usable pedigree: every T is 0, Asy-P 0.5.
      EXPECT_EQ(r0.pval, 0.5) << c.what;
      EXPECT_EQ(g[3], "0.0") << c.what;
      EXPECT_EQ(g[4], "0.5000") << c.what;
    }
    // A statistic that no pedigree supplies has no inverse-normal P: it
    // shows as missing, and the flag is the asymptotic P's (0.5000 there).
    for (const auto& [f, nfam] : {std::pair{a, c.nfam1}, std::pair{g, c.nfam4}}) {
      if (nfam > 0) continue;
      EXPECT_EQ(f[4], "0.5000") << c.what;
      EXPECT_EQ(f[5], ".") << c.what;
      EXPECT_EQ(f[8], ".") << c.what;
    }
    if (c.nfam1 == 0) {
      const std::vector<std::string> l = pedbuilder::lines(r1.out);
      const auto at = std::find(l.begin(), l.end(), "Aff-Aff");
      ASSERT_NE(at, l.end()) << c.what;
      ASSERT_GE(l.end() - at, 4);
      for (std::size_t k = 1; k <= 3; ++k) EXPECT_EQ(at[k].substr(at[k].size() - 6), " .    ") << at[k];
    }
  }
}

TEST(Apm, DoapmNotesThePedigreesLeftOut) {
  ped_class::Ped_data w;
  pedbuilder::build(w, {nuclear("TRIO", {{{1, 2}, una}, {{1, 3}, una}, {{1, 1}, aff}})},
                    pedbuilder::Layout{});
  const Apm_run r = run_apm(w, marker({0.5, 0.25, 0.25}), 10, 1);
  const auto l = pedbuilder::lines(r.out);
  const auto at = std::find(l.begin(), l.end(), "Pedigree TRIO      ");
  ASSERT_NE(at, l.end()) << r.out;
  ASSERT_GE(l.end() - at, 4);
  EXPECT_EQ(at[1], "");
  EXPECT_EQ(at[2], " Insufficient individuals typed.");
  EXPECT_EQ(at[3], "");
  EXPECT_TRUE(psfix::has_line(r.out, "----------- APM analysis for \"m1\" --------------"));
}

TEST(Apm, DoapmFlagsTheUntypedAndPrunesTheirChildlessBranches) {
  ped_class::Ped_data w;
  // Parents untyped; child 5 untyped and childless; all affected.
  pedbuilder::build(w, {nuclear("F", {{none, aff}, {none, aff}, {{1, 1}, aff}, {{1, 2}, aff}, {none, aff}})},
                    pedbuilder::Layout{});
  const Apm_run r = run_apm(w, marker({0.5, 0.5}), 10, 2);
  EXPECT_EQ(std::vector<std::uint8_t>(w.untyped.begin() + 1, w.untyped.begin() + 6),
            (std::vector<std::uint8_t>{1, 1, 0, 0, 1}));
  EXPECT_TRUE(psfix::has_line(r.out, "Affecteds: 3 4")) << r.out;
  EXPECT_TRUE(psfix::has_line(r.out, "Unaffectd:")) << r.out;
  EXPECT_TRUE(psfix::has_line(r.out, "    2 affecteds and     0 unaffecteds used")) << r.out;
}

TEST(Apm, DoapmContrastWithOneUnaffectedIsTheAffectedPairsAlone) {
  ped_class::Ped_data w;
  // Affected sibs 1/2 and 1/2 (S_aa 0.5 at f(p) = 1), one unaffected parent.
  pedbuilder::build(w, {nuclear("F", {{{1, 2}, una}, {{1, 2}, unk}, {{1, 2}, aff}, {{1, 2}, aff}})},
                    pedbuilder::Layout{});
  const Apm_run r = run_apm(w, marker({0.5, 0.5}), 10, 2);
  const auto l = pedbuilder::lines(r.out);
  const auto gpm = std::find(l.begin(), l.end(), "GPM");
  ASSERT_NE(gpm, l.end()) << r.out;
  ASSERT_GE(l.end() - gpm, 4);
  // The observed value is the fourth field of each weighting line:
  // S_aa/2 = 0.25, 0.5 sqrt(2)/2 and 1/2.
  const std::array<std::string, 3> z{"0.250", "0.354", "0.500"};
  for (std::size_t c = 0; c < 3; ++c) EXPECT_EQ(gpm[1 + c].substr(17 + 22, 10), "     " + z[c]) << gpm[1 + c];
  EXPECT_TRUE(psfix::has_line(r.out, "Unaffectd: 1")) << r.out;
}

TEST(Apm, DoapmWithOneReplicateStoresOneHalf) {
  ped_class::Ped_data w;
  pedbuilder::build(w, {nuclear("F", {{{1, 2}, una}, {{1, 3}, una}, {{1, 1}, aff}, {{1, 3}, aff}})},
                    pedbuilder::Layout{});
  EXPECT_EQ(run_apm(w, marker({0.5, 0.25, 0.25}), 1, 0).pval, 0.5);
}

TEST(Apm, DoapmLeavesTheOutputAloneBelowTwoAlleles) {
  ped_class::Ped_data w;
  pedbuilder::build(w, {nuclear("F", {{{1, 1}, una}, {{1, 1}, una}, {{1, 1}, aff}, {{1, 1}, aff}})},
                    pedbuilder::Layout{});
  const Apm_run r = run_apm(w, marker({1.0}), 10, 1, -9999.0);
  EXPECT_EQ(r.pval, -9999.0);
  EXPECT_EQ(r.out, "");
}

// ------------------------------------------------------- the null table

// Markers unlinked to the trait: 40 nuclear families of two parents and
// three children, each member affected with probability 0.4, genotypes at a
// four-allele marker dropped through the pedigrees.  The asymptotic and
// the inverse-normal P-values of the group contrast (1/sqrt(p)) of each
// replicate marker.
std::vector<double> null_pvalues(bool invz, std::int32_t reps, std::int32_t seed,
                                 const std::vector<double>& freqs = {0.25, 0.25, 0.25, 0.25}, std::int32_t iter = 40) {
  std::vector<Pedigree> peds;
  for (int f = 1; f <= 40; ++f)
    peds.push_back(nuclear("F" + std::to_string(f), {{none, unk}, {none, unk}, {none, unk},
                                                     {none, unk}, {none, unk}}));
  ped_class::Ped_data w;
  pedbuilder::build(w, peds, pedbuilder::Layout{});
  const auto al = marker(freqs);
  rndseed::ix = seed, rndseed::iy = seed + 1, rndseed::iz = seed + 2;
  genedrop::genotype_set g(6, {0, 0});
  std::vector<double> p;
  const std::string out = kvtest::capture([&] {
    for (std::int32_t r = 0; r < reps; ++r) {
      apmnull::replicate(w, al, g);
      double pval = -1.0;
      doapm({.traitcol = 1, .iter = iter, .code = 0, .threshold = basics::missing_real}, "m1", 1, w, al,
            pval, 0);
      if (!invz) p.push_back(pval);
    }
  });
  if (!invz) return p;
  for (const std::string& l : pedbuilder::lines(out))
    if (l.find("GPM-IBS") != std::string::npos) p.push_back(std::stod(l.substr(53, 6)));
  return p;
}

const nulltable::Row apm_asy{"apm GPM-IBS Asy-P", "40 nuclear families of 5", 0.035, 0.065,
                             [] { return null_pvalues(false, 1500, 101); }};
// With few replicates each pedigree's weight and centre come from a small
// sample of a skewed null (a SNP weighted by 1/sqrt(p)); the deviation
// enters against what the replicates themselves give.
const nulltable::Row apm_asy_snp{"apm GPM-IBS Asy-P", "SNP 0.3, set ite 50", 0.035, 0.065,
                                 [] { return null_pvalues(false, 1500, 111, {0.3, 0.7}, 50); }};
// The pedigree P-values behind InvZ are exceedance shares of a discrete
// statistic over a few replicates, kept off 0 and 1 by half a replicate:
// their inverse-normal sum is not exactly normal, and the test is held
// only to its level.
const nulltable::Row apm_invz{"apm GPM-IBS InvZ-P", "40 nuclear families of 5", 0.0, 0.065,
                              [] { return null_pvalues(true, 1500, 202); }};

}  // namespace
