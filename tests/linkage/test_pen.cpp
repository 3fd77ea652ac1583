// The Penrose sibling-pair test: pairs classed by concordance at two loci,
// the loci where nobody counts as observed, the sibships counted, the
// printed table and pairs, the same table from a SNP store, and the table
// test's P-value on null data.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "common/null_table.hpp"
#include "common/pedbuilder.hpp"
#include "dataset/locus_types.hpp"
#include "linkage/penrose.hpp"

namespace {

using pedbuilder::Genotype;
using pedbuilder::Member;
constexpr Genotype none{pedbuilder::X, pedbuilder::X};
constexpr double M = basics::missing_real;

const penrose::Locus m1{"m1                  ", 1, locus_types::marker};
const penrose::Locus m2{"m2                  ", 3, locus_types::marker};
const penrose::Locus t1{"t                   ", 1, locus_types::quantitative};

struct Pen {
  penrose::Result r;
  std::string out;
};

Pen run(ped_class::Ped_data& w, const penrose::Locus& a, const penrose::Locus& b, std::int32_t plevel = 0,
        std::int32_t iter = 0) {
  penrose::Options o{a, b, iter, plevel};
  Pen p;
  p.out = kvtest::capture([&] { p.r = penrose::dopenrose(o, w); });
  return p;
}

ped_class::Ped_data dataset(const std::vector<pedbuilder::Pedigree>& peds) {
  pedbuilder::Layout layout;
  layout.allele_cols = 4;
  ped_class::Ped_data w;
  pedbuilder::build(w, peds, layout);
  return w;
}

// Family A: parents and children C1..C4 with two markers and a trait;
// family B: a sibship of two, C2 untyped at marker 2.
std::vector<pedbuilder::Pedigree> two_families() {
  return {{"A",
           {Member{"F", "", "", 1, {{1, 2}, {1, 1}}, {1.0}}, Member{"M", "", "", 2, {{1, 3}, {1, 2}}, {2.0}},
            Member{"C1", "F", "M", 1, {{1, 1}, {1, 2}}, {1.5}}, Member{"C2", "F", "M", 2, {{1, 1}, {1, 2}}, {1.5}},
            Member{"C3", "F", "M", 2, {{2, 3}, {1, 1}}, {2.0}}, Member{"C4", "F", "M", 1, {{1, 2}, {1, 2}}, {M}}}},
          {"B",
           {Member{"F", "", "", 1}, Member{"M", "", "", 2}, Member{"C1", "F", "M", 1, {{1, 2}, {1, 1}}, {3.0}},
            Member{"C2", "F", "M", 1, {{1, 2}, none}, {3.0}}}}};
}

// Pairs of A (C2-C1, C3-C1, C3-C2, C4-C1, C4-C2, C4-C3) at m1: 1 0 0 0 0
// 0; at m2: 1 0 0 1 1 0.  B's C2 is untyped at m2, so B has one usable
// member and is not counted.
TEST(Pen, MarkersTableAndPairs) {
  ped_class::Ped_data w = dataset(two_families());
  const Pen p = run(w, m1, m2, 1);
  EXPECT_EQ(p.r.pairs, 6);
  EXPECT_EQ(p.r.sibships, 1);
  EXPECT_EQ(p.r.cells[1][1], 1);
  EXPECT_EQ(p.r.cells[1][0], 0);
  EXPECT_EQ(p.r.cells[0][1], 2);
  EXPECT_EQ(p.r.cells[0][0], 3);
  const std::vector<std::string> l = pedbuilder::lines(p.out);
  ASSERT_GE(l.size(), 19u) << p.out;
  const std::string b(23, ' ');
  EXPECT_EQ(l[0], "ID1        ID2        Con (Loc1, Loc2)");
  EXPECT_EQ(l[1], "---------- ---------- ----------------");
  EXPECT_EQ(l[2], "C2" + b + " C1" + b + "      1 1");
  EXPECT_EQ(l[3], "C3" + b + " C1" + b + "      0 0");
  EXPECT_EQ(l[4], "C3" + b + " C2" + b + "      0 0");
  EXPECT_EQ(l[5], "C4" + b + " C1" + b + "      0 1");
  EXPECT_EQ(l[6], "C4" + b + " C2" + b + "      0 1");
  EXPECT_EQ(l[7], "C4" + b + " C3" + b + "      0 0");
  EXPECT_EQ(l[8], "");
  EXPECT_EQ(l[9], std::string(21, ' ') + "m2                  ");
  EXPECT_EQ(l[10], "m1                   Concordant  Discordant");
  EXPECT_EQ(l[11], "Concordant          1           0");
  EXPECT_EQ(l[12], "Discordant          2           3");
  EXPECT_EQ(l[13], "");
  EXPECT_EQ(l[14], "No. of sib pairs   =     6");
  EXPECT_EQ(l[15], "No. of sibships    =     1");
  EXPECT_EQ(l[16], "");
  EXPECT_EQ(l[17], "    No. complete observations = 6");
  // Counts 3 2 / 0 1 against expectations 2.5 2.5 / 0.5 0.5:
  // G = 2 (3 ln 1.2 + 2 ln 0.8 + ln 2) = 1.6 with 1 df.
  EXPECT_EQ(l[18], "    LR contingency chi-square =     1.6");
  // Every member of a scanned sibship flagged: B's C2 not usable.
  EXPECT_EQ(w.untyped[10], 1);
  EXPECT_EQ(w.untyped[9], 0);
  for (std::int32_t i = 3; i <= 6; ++i) EXPECT_EQ(w.untyped[static_cast<std::size_t>(i)], 0) << i;
}

// At a trait, concordance is exact equality of the values; C4 has none and
// is not usable; B's pair is concordant at the trait and at m1.
TEST(Pen, TraitLocus) {
  ped_class::Ped_data w = dataset(two_families());
  const Pen p = run(w, t1, m1);
  EXPECT_EQ(p.r.sibships, 2);
  EXPECT_EQ(p.r.pairs, 4);
  // A: C2-C1 (1, 1), C3-C1 (0, 0), C3-C2 (0, 0); B: C2-C1 (1, 1).
  EXPECT_EQ(p.r.cells[1][1], 2);
  EXPECT_EQ(p.r.cells[0][0], 2);
  EXPECT_EQ(p.r.cells[1][0] + p.r.cells[0][1], 0);
  EXPECT_EQ(w.untyped[6], 1);
}

// The same locus twice puts every pair on the diagonal.
TEST(Pen, IdenticalLociOnTheDiagonal) {
  for (const penrose::Locus& l : {m1, m2, t1}) {
    ped_class::Ped_data w = dataset(two_families());
    const Pen p = run(w, l, l);
    EXPECT_GT(p.r.pairs, 0);
    EXPECT_EQ(p.r.cells[1][0], 0) << l.name;
    EXPECT_EQ(p.r.cells[0][1], 0) << l.name;
    EXPECT_EQ(p.r.cells[1][1] + p.r.cells[0][0], p.r.pairs) << l.name;
    EXPECT_NE(p.out.find("Agreement =   1.000  ("), std::string::npos) << p.out;
  }
}

// A locus that is neither an active diploid marker nor a trait of type
// 9-11 leaves everybody unusable: all cells 0 and no test.
TEST(Pen, LociWhereNobodyIsObserved) {
  const std::vector<std::int32_t> types = {locus_types::haploid, locus_types::mitochond, locus_types::ymarker,
                                           locus_types::marker + locus_types::dropped_flag,
                                           locus_types::quantitative + locus_types::dropped_flag,
                                           locus_types::computed};
  for (const std::int32_t type : types) {
    ped_class::Ped_data w = dataset(two_families());
    const penrose::Locus other{"o                   ", 1, type};
    for (const bool first : {true, false}) {
      const Pen p = first ? run(w, other, m1) : run(w, m1, other);
      EXPECT_EQ(p.r.pairs, 0) << type;
      EXPECT_EQ(p.r.sibships, 0) << type;
      for (const auto& row : p.r.cells)
        for (const std::int32_t c : row) EXPECT_EQ(c, 0) << type;
      EXPECT_EQ(p.out.find("No. complete observations"), std::string::npos) << p.out;
      EXPECT_NE(p.out.find("No. of sib pairs   =     0\nNo. of sibships    =     0\n"), std::string::npos) << p.out;
      for (const std::size_t i : {3u, 4u, 5u, 6u, 9u, 10u}) EXPECT_EQ(w.untyped[i], 1) << i;
    }
  }
}

// Sibships with fewer than two usable members are not counted; an
// inactive pedigree is not read; a founder belongs to no sibship.
TEST(Pen, SibshipsWithFewerThanTwoUsableNotCounted) {
  std::vector<pedbuilder::Pedigree> peds = {
      {"A",
       {Member{"F", "", "", 1, {{1, 2}, {1, 1}}}, Member{"M", "", "", 2, {{1, 2}, {1, 1}}},
        Member{"C1", "F", "M", 1, {{1, 2}, {1, 1}}}, Member{"C2", "F", "M", 1, {none, {1, 1}}},
        Member{"C3", "F", "M", 1, {{1, 2}, none}}}},
      {"B", {Member{"C1", "", "", 1, {{1, 2}, {1, 1}}}, Member{"C2", "", "", 1, {{1, 2}, {1, 1}}}}},
      {"C",
       {Member{"F", "", "", 1}, Member{"M", "", "", 2}, Member{"C1", "F", "M", 1, {{1, 2}, {1, 1}}},
        Member{"C2", "F", "M", 1, {{1, 2}, {1, 1}}}},
       0}};
  ped_class::Ped_data w = dataset(peds);
  const Pen p = run(w, m1, m2);
  EXPECT_EQ(p.r.sibships, 0);
  EXPECT_EQ(p.r.pairs, 0);
  EXPECT_EQ(p.out.find("No. complete observations"), std::string::npos) << p.out;
}

// The families of two_families in a one-byte SNP store (markers at -1 and
// -3, alleles 1 and 2 only): the table of the allele columns.
TEST(Pen, SnpStoreGivesTheSameTable) {
  std::vector<pedbuilder::Pedigree> peds = two_families();
  for (auto& p : peds)
    for (auto& m : p.members)
      for (auto& g : m.g) {
        if (g.first == 3) g.first = 2;
        if (g.second == 3) g.second = 2;
      }
  pedbuilder::Layout snps;
  snps.allele_cols = 0;
  snps.snpbytes = 4;
  snps.onebyte = true;
  snps.marker_cols = {-1, -3};
  ped_class::Ped_data s, a = dataset(peds);
  pedbuilder::build(s, peds, snps);
  const penrose::Locus s1{"s1                  ", -1, locus_types::marker + locus_types::snpstore_flag};
  const penrose::Locus s2{"s2                  ", -3, locus_types::marker + locus_types::snpstore_flag};
  const Pen x = run(s, s1, s2), y = run(a, m1, m2);
  EXPECT_EQ(x.r.pairs, y.r.pairs);
  EXPECT_EQ(x.r.cells, y.r.cells);
  EXPECT_EQ(x.r.pairs, 6);
}

// The asymptotic P-value the table test prints.
double printed_p(const std::string& out) {
  const std::string key = "Asymptotic P-value = ";
  const std::size_t at = out.find(key);
  EXPECT_NE(at, std::string::npos) << out;
  return at == std::string::npos ? -1.0 : std::strtod(out.c_str() + at + key.size(), nullptr);
}

// Null data: sibships of two with their parents, two unlinked markers
// (three alleles 0.5/0.3/0.2 and two alleles 0.6/0.4); parents typed in
// odd replicates, untyped in even ones.
std::vector<double> null_pvalues(std::int32_t reps) {
  std::vector<pedbuilder::Pedigree> peds;
  for (std::int32_t f = 1; f <= 250; ++f)
    peds.push_back({"N" + std::to_string(f),
                    {Member{"F", "", "", 1}, Member{"M", "", "", 2}, Member{"a", "F", "M", 1},
                     Member{"b", "F", "M", 2}}});
  ped_class::Ped_data w = dataset(peds);
  std::vector<double> out;
  for (std::int32_t rep = 1; rep <= reps; ++rep) {
    std::mt19937 g(7919u * static_cast<std::uint32_t>(rep) + 3u);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    auto allele = [&](std::int32_t marker) {
      const double x = u(g);
      if (marker == 1) return x < 0.5 ? 1 : (x < 0.8 ? 2 : 3);
      return x < 0.6 ? 1 : 2;
    };
    for (std::int32_t k = 1; k <= w.nped; ++k) {
      const std::int32_t base = w.num[static_cast<std::size_t>(k - 1)];
      for (std::int32_t m = 1; m <= 2; ++m) {
        const std::int32_t q = 2 * m - 1;
        std::int32_t par[2][2];
        for (auto& p : par) {
          p[0] = allele(m);
          p[1] = allele(m);
        }
        for (std::int32_t i = 1; i <= 2; ++i) {
          if (rep % 2 == 1)
            ped_class::put_geno(base + i, q, q + 1, w, std::min(par[i - 1][0], par[i - 1][1]),
                                std::max(par[i - 1][0], par[i - 1][1]));
          else
            ped_class::put_geno(base + i, q, q + 1, w, pedbuilder::X, pedbuilder::X);
        }
        for (std::int32_t i = 3; i <= 4; ++i) {
          const std::int32_t x = par[0][g() % 2], y = par[1][g() % 2];
          ped_class::put_geno(base + i, q, q + 1, w, std::min(x, y), std::max(x, y));
        }
      }
    }
    const Pen p = run(w, m1, m2);
    EXPECT_EQ(p.r.pairs, 250);
    out.push_back(printed_p(p.out));
  }
  return out;
}

const nulltable::Row pen_rctest{"pen table LR chi-square", "sibships of two, unlinked", 0.035, 0.065,
                                [] { return null_pvalues(2000); }};

}  // namespace
