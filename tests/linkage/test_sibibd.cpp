// IBD of siblings in nuclear families: the fixed table for typed parents,
// the enumeration over untyped parents, half siblings and the sibship scan.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"
#include "linkage/sibibd.hpp"

namespace {

constexpr std::int32_t X = pedbuilder::X;
using G = std::array<std::int32_t, 2>;

alleles_class::Allele_data five_alleles() {
  alleles_class::Allele_data a;
  a.nall = 5;
  a.alleles = {0, 1, 2, 3, 4, 5};
  a.freqs = {0, 0.2, 0.2, 0.2, 0.2, 0.2};
  return a;
}

// One family: father, mother, then the children; rows 1.. (base 0).
struct Case {
  std::string what;
  G father, mother;
  std::vector<G> children;
  std::vector<double> pairs;  // the packed off-diagonal entries (2,1), (3,1), (3,2), ...
  bool consistent = true;
};

TEST(Nucibd, TableOfFamilies) {
  const std::vector<Case> cases = {
      {"both homozygous", {1, 1}, {2, 2}, {{1, 2}, {1, 2}}, {0.5}},
      {"1/2 x 1/1, both 1/2", {1, 2}, {1, 1}, {{1, 2}, {1, 2}}, {0.75}},
      {"1/2 x 1/1, 1/1 and 1/2", {1, 2}, {1, 1}, {{1, 1}, {1, 2}}, {0.25}},
      {"1/2 x 1/3 share the parents' allele", {1, 2}, {1, 3}, {{1, 2}, {1, 3}}, {0.0}},
      {"1/2 x 1/3, 1/2 and 2/3", {1, 2}, {1, 3}, {{1, 2}, {2, 3}}, {0.5}},
      {"1/2 x 3/4, 1/3 and 2/4", {1, 2}, {3, 4}, {{1, 3}, {2, 4}}, {0.0}},
      {"1/2 x 3/4, identical", {1, 2}, {3, 4}, {{1, 3}, {1, 3}}, {1.0}},
      {"both heterozygous, same alleles, homozygous sibs", {1, 2}, {1, 2}, {{1, 1}, {1, 1}}, {1.0}},
      {"untyped parents, four alleles", {X, X}, {X, X}, {{1, 2}, {1, 2}, {3, 4}, {3, 4}},
       {1.0, 0.0, 0.0, 0.0, 0.0, 1.0}},
      {"untyped parents, a fifth allele", {X, X}, {X, X}, {{1, 2}, {1, 2}, {3, 4}, {3, 5}},
       {0.5, 0.5, 0.5, 0.5, 0.5, 0.5}, false},
      {"typed father, children impossible", {1, 1}, {X, X}, {{2, 3}, {2, 2}}, {0.5}, false},
  };
  const auto alleles = five_alleles();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    genedrop::genotype_set g(3 + c.children.size());
    std::vector<std::uint8_t> untyped(g.size(), 0);
    g[1] = c.father;
    g[2] = c.mother;
    untyped[1] = c.father[0] == X;
    untyped[2] = c.mother[0] == X;
    for (std::size_t i = 0; i < c.children.size(); ++i) g[3 + i] = c.children[i];
    const auto n = static_cast<std::int32_t>(c.children.size());
    std::vector<double> ibd(sibibd::pairpos(n, n) + 1, -1.0);
    const sibibd::Family f{0, 1, 2, 3, 2 + n};
    bool ok = true;
    const std::string out = kvtest::capture([&] { ok = sibibd::nucibd(f, g, untyped, alleles, ibd); });
    EXPECT_EQ(ok, c.consistent);
    EXPECT_EQ(out.find("ERROR:  Mendelian inconsistency detected.") != std::string::npos, !c.consistent);
    std::size_t k = 0;
    for (std::int32_t i = 1; i <= n; ++i) {
      EXPECT_EQ(ibd[sibibd::pairpos(i, i)], 1.0);
      for (std::int32_t j = 1; j < i; ++j) EXPECT_NEAR(ibd[sibibd::pairpos(i, j)], c.pairs[k++], 1e-12) << i << "," << j;
    }
  }
}

// One parent untyped: the posterior expectation, checked by hand.  Father
// 1/2 typed, mother untyped, children 1/2 and 1/2, every allele 0.2: mother
// 1/1 (w .04), 2/2 (.04), 1/2 (.08), 1/x and 2/x (.24 each, the three
// other alleles pooled as x of .6; x/x cannot give 1/2) times the
// children's Mendelian weights (.5 each, .25 each for 1/x and 2/x), each
// with its table value (.75, .75, .5, and 1 for 1/x and 2/x, where both
// children got the same allele from each parent):
//   (.04*.25*.75*2 + .08*.25*.5 + .24*.0625*2) / (.04*.25*2 + .08*.25 + .24*.0625*2) = 11/14.
TEST(Nucibd, OneParentUntypedIsThePosteriorMean) {
  genedrop::genotype_set g{{0, 0}, {1, 2}, {X, X}, {1, 2}, {1, 2}};
  std::vector<std::uint8_t> untyped{0, 0, 1, 0, 0};
  std::vector<double> ibd(4, 0.0);
  ASSERT_TRUE(sibibd::nucibd({0, 1, 2, 3, 4}, g, untyped, five_alleles(), ibd));
  EXPECT_NEAR(ibd[2], 11.0 / 14.0, 1e-12);
}

// A parent missing from the dataset is taken as untyped, not looked up.
TEST(Nucibd, AbsentParentCountsAsUntyped) {
  genedrop::genotype_set g{{0, 0}, {X, X}, {1, 2}, {1, 3}, {2, 3}};
  std::vector<std::uint8_t> untyped{0, 1, 0, 0, 0};
  std::vector<double> absent(4, -1.0), untyped_father(4, -1.0);
  ASSERT_TRUE(sibibd::nucibd({0, X, 2, 3, 4}, g, untyped, five_alleles(), absent));
  ASSERT_TRUE(sibibd::nucibd({0, 1, 2, 3, 4}, g, untyped, five_alleles(), untyped_father));
  EXPECT_EQ(absent, untyped_father);
  EXPECT_GT(absent[2], 0.0);
}

TEST(Nucibd, OneChildIsTheDiagonalOnly) {
  genedrop::genotype_set g{{0, 0}, {X, X}, {X, X}, {1, 2}};
  std::vector<std::uint8_t> untyped{0, 1, 1, 0};
  std::vector<double> ibd(2, -1.0);
  ASSERT_TRUE(sibibd::nucibd({0, 1, 2, 3, 3}, g, untyped, five_alleles(), ibd));
  EXPECT_EQ(ibd[1], 1.0);
}

TEST(Hibd, TableOfPairs) {
  struct H {
    std::string what;
    G s1, s2, o1, p, o2;
    double want;
  };
  const std::vector<H> cases = {
      {"shared parent untyped, sharing by state", {1, 2}, {1, 3}, {X, X}, {X, X}, {X, X}, 0.25},
      {"shared parent untyped, nothing shared", {1, 2}, {3, 4}, {X, X}, {X, X}, {X, X}, 0.0},
      {"shared parent homozygous", {1, 2}, {1, 3}, {2, 2}, {1, 1}, {3, 3}, 0.25},
      {"same copy from the shared parent", {1, 3}, {1, 4}, {3, 3}, {1, 2}, {4, 4}, 0.5},
      {"different copies", {1, 3}, {2, 3}, {3, 3}, {1, 2}, {3, 3}, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_DOUBLE_EQ(sibibd::hibd(c.s1[0], c.s1[1], c.s2[0], c.s2[1], c.o1[0], c.o1[1], c.p[0], c.p[1],
                                  c.o2[0], c.o2[1]),
                     c.want);
  }
}

TEST(Countall, CountsDistinctAndMissing) {
  std::int32_t n = 0, m = 0;
  sibibd::countall(1, 1, X, 2, n, m);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(m, 1);
  sibibd::countall(X, X, X, X, n, m);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(m, 4);
}

// Sibships are runs of consecutive non-founders with the same parents,
// found from the last member down; separated siblings are two sibships.
TEST(Sibships, RunsFromTheLastMemberDown) {
  using pedbuilder::Member;
  std::vector<pedbuilder::Pedigree> peds = {
      {"A",
       {Member{"F", "", "", 1}, Member{"M", "", "", 2}, Member{"N", "", "", 2}, Member{"c1", "F", "M", 1},
        Member{"c2", "F", "M", 2}, Member{"h1", "F", "N", 1}, Member{"c3", "F", "M", 1}}},
      {"B", {Member{"P", "", "", 1}}},
      {"C", {Member{"Q", "", "", 1}, Member{"R", "", "", 2}, Member{"d1", "Q", "R", 1}}, 0}};
  ped_class::Ped_data w;
  pedbuilder::build(w, peds, pedbuilder::Layout{});
  std::vector<std::pair<std::int32_t, std::int32_t>> runs;
  sibibd::each_sibship(w, 1, [&](std::int32_t a, std::int32_t b) { runs.emplace_back(a, b); });
  const std::vector<std::pair<std::int32_t, std::int32_t>> want = {{7, 7}, {6, 6}, {4, 5}};
  EXPECT_EQ(runs, want);
  EXPECT_EQ(sibibd::shipsiz(w), 2);  // pedigree C, inactive, is not looked at
  runs.clear();
  sibibd::each_sibship(w, 2, [&](std::int32_t a, std::int32_t b) { runs.emplace_back(a, b); });
  EXPECT_TRUE(runs.empty());
}

}  // namespace
