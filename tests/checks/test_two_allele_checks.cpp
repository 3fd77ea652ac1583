// The column-wise consistency tests of the checks: the two-allele codes of
// a one-byte SNP store, the trios and their misfits, and the promise they
// keep, that the Mendelian check and genotype elimination print and change
// exactly what they do when every marker is walked member by member.  The
// same random families are stored twice in a one-byte SNP store, once held
// in memory (walked by columns) and once in a file (member by member).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"

#include "checks/genotype_elimination.hpp"
#include "checks/mendel_check.hpp"
#include "dataset/matrix_class.hpp"
#include "dataset/ped_class.hpp"
#include "foundations/basics.hpp"

namespace {

using namespace checks_fixture;
using kvtest::capture;

constexpr std::int32_t A = 10065, C = 10067, G = 10071;

// One individual per genotype, at one SNP of a one-byte store.
ped_class::Ped_data onebyte(const std::vector<Genotype>& gs) {
  std::vector<Pedigree> peds;
  for (std::size_t j = 0; j < gs.size(); ++j)
    peds.push_back({"P" + std::to_string(j + 1), {{"1", "", "", male, {gs[j]}}}});
  pedbuilder::Layout layout;
  layout.snpbytes = 2;
  layout.onebyte = true;
  layout.marker_cols = {-1};
  ped_class::Ped_data w;
  pedbuilder::build(w, peds, layout);
  return w;
}

TEST(TwoAlleleCodes, CodeEachGenotypeOrRefuseTheMarker) {
  struct Case {
    std::vector<Genotype> gs;
    std::int32_t alleles;             // the return
    std::vector<std::uint8_t> codes;  // when not refused
  };
  const Case cases[] = {
      {{{A, A}, {A, G}, {X, X}, {G, G}}, 2, {1, 3, 0, 2}},
      {{{G, G}, {A, A}}, 2, {2, 1}},
      {{{A, A}, {X, X}, {A, A}}, 1, {3, 0, 3}},  // one allele: every typed member 3
      {{{X, X}, {X, X}}, 0, {0, 0}},
      {{{A, A}, {A, C}, {G, G}}, -1, {}},         // three alleles
      {{{A, A}, {-G, -G}}, -1, {}},               // a filled-in genotype
      {{{A, A}, {A, X}}, -1, {}},                 // half of a genotype
      {{{1, 2}, {2, 2}}, 2, {3, 2}},              // numbered alleles
  };
  for (const Case& c : cases) {
    ped_class::Ped_data w = onebyte(c.gs);
    const auto n = static_cast<std::int32_t>(c.gs.size());
    std::vector<std::uint8_t> code(basics::ix(n) + 1, 9);
    EXPECT_EQ(ped_class::two_allele_codes(-1, w, 1, n, code.data()), c.alleles);
    if (c.alleles < 0) continue;
    EXPECT_EQ(std::vector<std::uint8_t>(code.begin() + 1, code.end()), c.codes);
  }
  // Members 2..3 alone hold only G; the allele store is refused.
  ped_class::Ped_data w = onebyte({{A, A}, {G, G}, {G, G}});
  std::vector<std::uint8_t> code(4, 9);
  EXPECT_EQ(ped_class::two_allele_codes(-1, w, 2, 2, code.data()), 1);
  EXPECT_EQ(code[1], 9);
  EXPECT_EQ(ped_class::two_allele_codes(1, w, 1, 3, code.data()), -1);
}

TEST(Trios, ChildrenOfEachPedigreeAndWhetherItHasTwoGenerations) {
  std::vector<Pedigree> peds = {
      {"N", {{"1", "", "", male}, {"2", "", "", female}, {"3", "1", "2", male}, {"4", "1", "2", female}}},
      {"T", {{"1", "", "", male}, {"2", "", "", female}, {"5", "", "", female}, {"3", "1", "2", male},
             {"4", "3", "5", female}}},
      {"Z", {{"1", "", "", male}, {"2", "", "", female}, {"3", "1", "2", male}, {"4", "1", "2", male, {}, {}, "3"}}},
      {"S", {{"1", "", "", male}}}};
  ped_class::Ped_data w;
  pedbuilder::build(w, peds, pedbuilder::Layout{});
  mendel_check::Trios t;
  mendel_check::make_trios(w, t);
  EXPECT_EQ(t.child, (std::vector<std::int32_t>{3, 4, 8, 9, 12, 13}));
  EXPECT_EQ(t.father, (std::vector<std::int32_t>{1, 1, 5, 8, 10, 10}));
  EXPECT_EQ(t.first, (std::vector<std::int32_t>{0, 0, 2, 4, 6, 6}));
  EXPECT_EQ(t.two_generations, (std::vector<std::uint8_t>{0, 1, 0, 0, 1}));

  // Codes 1 lo/lo, 2 hi/hi, 3 lo/hi, 0 untyped: child, father, mother.
  struct Case {
    std::uint8_t c, f, m;
    bool misfit;
  };
  const Case cases[] = {{1, 1, 1, false}, {2, 1, 1, true},  {3, 1, 2, false}, {3, 1, 1, true},
                        {2, 3, 3, false}, {1, 2, 0, true},  {1, 3, 0, false}, {2, 0, 1, true},
                        {0, 1, 1, false}, {2, 0, 0, false}, {3, 2, 2, true},  {1, 1, 3, false}};
  for (const Case& c : cases) {
    std::vector<std::uint8_t> code(14, 0), flag(5, 7);
    code[3] = c.c;
    code[1] = c.f;
    code[2] = c.m;
    mendel_check::misfit_pedigrees(t, code.data(), 1, 1, flag.data());
    EXPECT_EQ(flag[1], c.misfit ? 1 : 0) << int(c.c) << " " << int(c.f) << " " << int(c.m);
    EXPECT_EQ(flag[2], 7);
  }
}

// Random families: nuclear ones, half sibships, three generations, MZ
// twins; Mendelian genotypes at two-allele markers, a few with a third
// allele or one allele only, then errors and missing genotypes.
std::vector<Pedigree> random_families(std::mt19937& rng, std::int32_t nm, double error_rate = 0.04) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<std::vector<std::int32_t>> alleles(static_cast<std::size_t>(nm));
  for (std::int32_t m = 0; m < nm; ++m) {
    if (m % 10 == 8) alleles[basics::ix(m)] = {A, C, G};
    else if (m % 10 == 9) alleles[basics::ix(m)] = {G};
    else alleles[basics::ix(m)] = {A, G};
  }
  auto pick = [&](std::int32_t m) {
    const auto& a = alleles[basics::ix(m)];
    return a[static_cast<std::size_t>(rng() % a.size())];
  };
  auto founder = [&](const std::string& id, std::int32_t sex) {
    Member f{id, "", "", sex};
    for (std::int32_t m = 0; m < nm; ++m) f.g.push_back({pick(m), pick(m)});
    return f;
  };
  auto child = [&](const std::string& id, const Member& fa, const Member& mo, std::int32_t sex) {
    return mendelian_child(rng, id, fa, mo, sex, [](std::int32_t) { return false; });
  };
  std::vector<Pedigree> peds;
  for (int k = 1; k <= 60; ++k) {
    Pedigree p{"F" + std::to_string(k), {}};
    auto& ms = p.members;
    const int shape = k % 4;
    ms.push_back(founder("1", male));
    ms.push_back(founder("2", female));
    if (shape == 1) ms.push_back(founder("5", female));
    if (shape == 2) ms.push_back(founder("6", female));
    const int kids = 1 + static_cast<int>(rng() % 4);
    for (int j = 0; j < kids; ++j)
      ms.push_back(child(std::to_string(10 + j), ms[0], ms[1], rng() % 2 ? male : female));
    if (shape == 1) ms.push_back(child("20", ms[0], ms[2], female));  // a half sib
    if (shape == 2) {
      Member son = ms[3];
      son.sex = male;
      ms[3].sex = male;
      ms.push_back(child("30", son, ms[2], male));  // a grandchild
      ms.push_back(child("31", son, ms[2], female));
    }
    if (shape == 3) {
      Member twin = ms.back();
      twin.id = "40";
      twin.twin = ms.back().id;
      ms.push_back(twin);
    }
    for (Member& m : ms)
      for (Genotype& g : m.g) {
        const double r = u(rng);
        if (r < error_rate) g = {pick(static_cast<std::int32_t>(&g - m.g.data())), G};
        else if (r < error_rate + 0.10) g = {X, X};
        if (g.first != X && g.second < g.first) std::swap(g.first, g.second);
      }
    peds.push_back(std::move(p));
  }
  return peds;
}

// The same dataset in a one-byte SNP store in memory (walked by columns)
// and in one kept in a file (walked member by member through get_geno).
struct Stores {
  ped_class::Ped_data file, memory;
  Loci by_member, by_column;
};

Stores store_twice(const std::vector<Pedigree>& peds, std::int32_t nm) {
  Stores s;
  std::vector<Marker> markers;
  for (std::int32_t m = 1; m <= nm; ++m) markers.push_back(Marker("rs" + std::to_string(m), 33));
  s.by_member = loci(markers);
  onebyte_stores(peds, nm, s.by_member, s.memory, s.file);
  s.by_column = s.by_member;
  return s;
}

void expect_same_genotypes(const Stores& s, std::int32_t nm) {
  for (std::int32_t m = 1; m <= nm; ++m)
    for (std::int32_t i = 1; i <= s.file.nobs; ++i) {
      std::int32_t a1, a2, b1, b2;
      ped_class::get_geno(i, -(2 * m - 1), 2 - 2 * m, s.file, a1, a2);
      ped_class::get_geno(i, -(2 * m - 1), 2 - 2 * m, s.memory, b1, b2);
      ASSERT_EQ(a1, b1) << "marker " << m << " member " << i;
      ASSERT_EQ(a2, b2) << "marker " << m << " member " << i;
    }
}

TEST(ColumnWalks, CheckAndEliminationAsWhenWalkedMemberByMember) {
  constexpr std::int32_t nm = 40;
  for (std::uint32_t seed = 1; seed <= 3; ++seed) {
    std::mt19937 rng(seed);
    const std::vector<Pedigree> peds = random_families(rng, nm);
    for (std::int32_t errdrop : {0, 1}) {
      for (int plevel : {0, -1}) {
        Stores s = store_twice(peds, nm);
        std::int32_t nd[2] = {0, 0}, np[2] = {0, 0}, ni[2] = {0, 0};
        std::string out[2];
        Loci* l[2] = {&s.by_member, &s.by_column};
        ped_class::Ped_data* w[2] = {&s.file, &s.memory};
        for (int v = 0; v < 2; ++v) {
          out[v] = capture([&] {
            mendel_check::check(1, l[v]->nloci, l[v]->loc, l[v]->loctyp, l[v]->locpos, l[v]->locnotes,
                                l[v]->locstat, *w[v], errdrop, nd[v], np[v], plevel);
            genotype_elimination::Inconsistency_policy policy;
            policy.keep = errdrop < 1;
            policy.discarded = &nd[v];
            genotype_elimination::exclude(0, l[v]->nloci, l[v]->loc, l[v]->loctyp, l[v]->locpos, *w[v],
                                          np[v], ni[v], plevel, policy);
          });
        }
        EXPECT_EQ(out[0], out[1]) << "seed " << seed << " errdrop " << errdrop << " plevel " << plevel;
        EXPECT_NE(out[0].find("Mendel errors"), std::string::npos);
        EXPECT_EQ(nd[0], nd[1]);
        EXPECT_EQ(np[0], np[1]);
        EXPECT_EQ(s.by_member.locstat, s.by_column.locstat);
        expect_same_genotypes(s, nm);
      }
    }
  }
}

// The markers that the check finds plain, handed to elimination, change
// nothing that either prints or stores.
TEST(ColumnWalks, PlainMarkersOfTheCheckTakenAsReadByElimination) {
  constexpr std::int32_t nm = 40;
  for (std::uint32_t seed = 1; seed <= 3; ++seed) {
    std::mt19937 rng(seed);
    const std::vector<Pedigree> peds = random_families(rng, nm, 0.002);
    for (std::int32_t errdrop : {0, 1}) {
      for (int plevel : {0, -1}) {
        Stores s[2] = {store_twice(peds, nm), store_twice(peds, nm)};
        std::int32_t nd[2] = {0, 0}, np[2] = {0, 0}, ni[2] = {0, 0};
        std::string out[2];
        std::vector<std::uint8_t> plain;
        for (int v = 0; v < 2; ++v) {
          Loci& l = s[v].by_column;
          out[v] = capture([&] {
            mendel_check::check(1, l.nloci, l.loc, l.loctyp, l.locpos, l.locnotes, l.locstat, s[v].memory,
                                errdrop, nd[v], np[v], plevel, v == 1 ? &plain : nullptr);
            genotype_elimination::Inconsistency_policy policy;
            policy.keep = errdrop < 1;
            policy.discarded = &nd[v];
            genotype_elimination::exclude(0, l.nloci, l.loc, l.loctyp, l.locpos, s[v].memory, np[v], ni[v],
                                          plevel, policy, v == 1 ? &plain : nullptr);
          });
        }
        EXPECT_EQ(out[0], out[1]) << "seed " << seed << " errdrop " << errdrop << " plevel " << plevel;
        EXPECT_EQ(nd[0], nd[1]);
        EXPECT_EQ(np[0], np[1]);
        EXPECT_EQ(s[0].by_column.locstat, s[1].by_column.locstat);
        for (std::int32_t m = 1; m <= nm; ++m)
          for (std::int32_t i = 1; i <= s[0].memory.nobs; ++i) {
            std::int32_t a1, a2, b1, b2;
            ped_class::get_geno(i, -(2 * m - 1), 2 - 2 * m, s[0].memory, a1, a2);
            ped_class::get_geno(i, -(2 * m - 1), 2 - 2 * m, s[1].memory, b1, b2);
            ASSERT_TRUE(a1 == b1 && a2 == b2) << "marker " << m << " member " << i;
          }
        // Plain: two alleles and no errors; the markers of three alleles
        // or one are never plain, nor those with errors.
        ASSERT_EQ(plain.size(), basics::ix(s[1].by_column.nloci) + 1);
        std::int32_t nplain = 0;
        for (std::int32_t m = 1; m <= nm; ++m) {
          if (plain[basics::ix(m)] == 0) continue;
          ++nplain;
          EXPECT_LT((m - 1) % 10, 8) << "marker " << m;
          EXPECT_EQ(s[0].by_column.locstat[basics::ix(m)], 0.0) << "marker " << m;
        }
        EXPECT_GT(nplain, 0);
        EXPECT_LT(nplain, nm);
      }
    }
  }
}

}  // namespace
