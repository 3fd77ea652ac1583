// Two-locus observations gathered from pedigrees: which member gives which
// kind of observation (trios in both phase modes, independent members,
// hemizygous males), the cells they land in, the trio rule, and the
// driver's messages for pairs that cannot be analysed.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"
#include "dataset/allele_frequencies.hpp"
#include "linkage/twold.hpp"

namespace {

using pedbuilder::Member;
using pedbuilder::Pedigree;
constexpr std::int32_t X = pedbuilder::X;

struct Pair {
  ped_class::Ped_data w;
  alleles_class::Allele_data a1, a2;
  twold::Work room;
  std::int32_t t1 = 1, t2 = 1;

  Pair(const std::vector<Pedigree>& peds, std::int32_t type1 = 1, std::int32_t type2 = 1) : t1(type1), t2(type2) {
    pedbuilder::Layout l;
    l.allele_cols = 4;
    pedbuilder::build(w, peds, l);
    freq(1, t1, 0, w, a1);
    freq(3, t2, 0, w, a2);
  }
  twold::Marker m1() const { return {1, "snp1", t1, &a1}; }
  twold::Marker m2() const { return {3, "snp2", t2, &a2}; }
  const twold::Gathered& gather(std::int32_t mode = 1) {
    twold::Options o;
    o.mode = mode;
    twold::gather(o, m1(), m2(), w, room);
    return room.gathered;
  }
  std::string run(const twold::Options& o, double& result) {
    return kvtest::capture([&] { twold::twold(o, m1(), m2(), w, room, result); });
  }
  // The cells of the count vector that hold counts, as (cell, count).
  std::vector<std::pair<int, double>> cells() const {
    std::vector<std::pair<int, double>> r;
    for (std::size_t c = 1; c < room.counts.size(); ++c)
      if (room.counts[c] != 0.0) r.emplace_back(static_cast<int>(c), room.counts[c]);
    return r;
  }
};

using Cells = std::vector<std::pair<int, double>>;

// Father 1/1 at marker 1 and 1/2 at marker 2, mother 1/2 and 2/2, their
// children 1/2 and 1/2: the father transmitted haplotype (1,1) and kept
// (1,2); the mother transmitted (2,2) and kept (1,2).
std::vector<Pedigree> trio_family(int children) {
  std::vector<Member> m = {{"F", "", "", 1, {{1, 1}, {1, 2}}}, {"M", "", "", 2, {{1, 2}, {2, 2}}}};
  for (int c = 1; c <= children; ++c) m.push_back({"C" + std::to_string(c), "F", "M", 1, {{1, 2}, {1, 2}}});
  return {{"T1", m}};
}

TEST(Twold, NoParentTypedGivesUnphasedGenotypesOnly) {
  Pair p({{"P1",
           {{"F", "", "", 1}, {"M", "", "", 2}, {"A", "F", "M", 1, {{1, 1}, {1, 2}}},
            {"B", "F", "M", 2, {{1, 2}, {2, 2}}}}},
          {"P2", {{"U", "", "", 2, {{2, 2}, {1, 1}}}}}});
  const twold::Gathered& g = p.gather();
  EXPECT_EQ(g.unphased, 3);
  EXPECT_EQ(g.paired, 0);
  EXPECT_EQ(g.single, 0);
  EXPECT_EQ(g.data_type, 1);
  // Two-locus genotype (g1 - 1) x 3 + g2: 1/1,1/2 -> 2; 1/2,2/2 -> 6; 2/2,1/1 -> 7.
  EXPECT_EQ(p.cells(), (Cells{{2, 1.0}, {6, 1.0}, {7, 1.0}}));
  EXPECT_EQ(p.room.counts.size(), 9u + 10u + 4u + 4u + 1u);
}

TEST(Twold, CompleteTriosGiveEachParentsPairOnce) {
  Pair p(trio_family(2));
  const twold::Gathered& g = p.gather(1);
  EXPECT_EQ(g.unphased, 0);
  EXPECT_EQ(g.paired, 4);
  EXPECT_EQ(g.data_type, 2);
  // Pairs at the start: (1,1)+(1,2) is haplotype pair (1,2) = 2; (2,2)+(1,2)
  // is (2,4) = 8.
  EXPECT_EQ(p.cells(), (Cells{{2, 1.0}, {8, 1.0}}));
  EXPECT_EQ(p.room.table, (std::vector<std::int32_t>{0, 1, 2, 0, 1}));
}

TEST(Twold, OffspringModeCountsTheFirstChildsHaplotypes) {
  Pair p(trio_family(2));
  const twold::Gathered& g = p.gather(2);
  EXPECT_EQ(g.unphased, 0);
  EXPECT_EQ(g.paired, 2);
  EXPECT_EQ(g.data_type, 2);
  // The child's (2,2) from the mother and (1,1) from the father: pair (1,4) = 7.
  EXPECT_EQ(p.cells(), (Cells{{7, 1.0}}));
  EXPECT_EQ(p.room.table, (std::vector<std::int32_t>{0, 1, 0, 0, 1}));
}

TEST(Twold, OffspringModeNeedsTheMotherStillFlagged) {
  // The mother is untyped: the father alone is flagged, and a trio needs
  // a typed mother (useld), so the father is counted as an independent
  // member and the child, with a flagged parent, not at all.
  Pair p({{"T", {{"F", "", "", 1, {{1, 1}, {1, 2}}}, {"M", "", "", 2}, {"C", "F", "M", 1, {{1, 2}, {1, 2}}}}}});
  const twold::Gathered& g = p.gather(2);
  EXPECT_EQ(g.paired, 0);
  EXPECT_EQ(g.unphased, 1);  // the father; the child has a flagged parent
}

TEST(Twold, TrioRule) {
  struct Case {
    const char* what;
    std::array<std::int32_t, 12> g;  // child, father, mother at marker 1 and 2
    bool usable;
  };
  const std::vector<Case> cases = {
      {"all informative", {1, 2, 1, 2, 1, 1, 1, 2, 1, 2, 2, 2}, true},
      {"marker 1 ambiguous, marker 2 informative", {1, 2, 1, 2, 1, 2, 1, 1, 1, 2, 1, 2}, false},
      {"marker 1 ambiguous, parents both 1/1 at marker 2", {1, 2, 1, 1, 1, 2, 1, 1, 1, 2, 1, 1}, true},
      {"marker 2 ambiguous, marker 1 informative", {1, 2, 1, 2, 1, 1, 1, 2, 2, 2, 1, 2}, false},
      {"marker 2 ambiguous, parents both 2/2 at marker 1", {2, 2, 1, 2, 2, 2, 1, 2, 2, 2, 1, 2}, true},
      {"both ambiguous", {1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2}, false},
      {"father untyped at marker 2", {1, 2, 1, 2, 1, 1, X, X, 1, 2, 2, 2}, false},
      {"child filled in at marker 1", {-1, -2, 1, 2, 1, 1, 1, 2, 1, 2, 2, 2}, false},
      {"mother untyped", {1, 2, 1, 2, 1, 1, 1, 2, X, X, X, X}, false},
  };
  for (const Case& c : cases) {
    const auto& g = c.g;
    EXPECT_EQ(twold::useld(g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7], g[8], g[9], g[10], g[11]), c.usable)
        << c.what;
  }
}

TEST(Twold, AmbiguousTrioIsUsedWhenTheOtherMarkerIsUninformative) {
  // Everyone 1/2 at marker 1; both parents 1/1 at marker 2: the trio is
  // used.  With the mother and the child 1/2 at marker 2 it is not, and
  // the parents are counted unphased, as members of the trios' block (the
  // child, with flagged parents, is not).
  Pair used({{"T", {{"F", "", "", 1, {{1, 2}, {1, 1}}}, {"M", "", "", 2, {{1, 2}, {1, 1}}},
                    {"C", "F", "M", 1, {{1, 2}, {1, 1}}}}}});
  EXPECT_EQ(used.gather().paired, 4);
  EXPECT_EQ(used.room.gathered.unphased, 0);
  Pair skipped({{"T", {{"F", "", "", 1, {{1, 2}, {1, 1}}}, {"M", "", "", 2, {{1, 2}, {1, 2}}},
                       {"C", "F", "M", 1, {{1, 2}, {1, 2}}}}}});
  EXPECT_EQ(skipped.gather().paired, 0);
  EXPECT_EQ(skipped.room.gathered.unphased, 2);
  EXPECT_EQ(skipped.room.gathered.coarse, 2);
}

// Parents of a trio observed at both markers that shows no phase are kept
// apart from independent members, whichever road the pedigree takes (a
// nuclear family, or one with a further founder); in the offspring mode
// the couple gives its child's genotype instead.
TEST(Twold, TriosThatShowNoPhaseStayInTheTrioBlock) {
  // Marker 1 ambiguous (all 1/2), marker 2 informative: no phase.
  const Member f{"F", "", "", 1, {{1, 2}, {1, 2}}}, m{"M", "", "", 2, {{1, 2}, {2, 2}}};
  const Member unshown{"C", "F", "M", 1, {{1, 2}, {1, 2}}}, shown{"D", "F", "M", 2, {{1, 1}, {1, 2}}};
  const Member untyped{"E", "F", "M", 2, {{1, 2}, {X, X}}};
  const Member z{"Z", "", "", 1, {{2, 2}, {2, 2}}};
  struct Case {
    const char* what;
    std::vector<Member> members;
    std::int32_t mode, unphased, coarse, paired;
    Cells coarse_cells;  // two-locus genotype (g1 - 1) x 3 + g2
  };
  const std::vector<Case> cases = {
      {"no phase: both parents", {f, m, unshown}, 1, 2, 2, 0, {{5, 1.0}, {6, 1.0}}},
      {"a later child shows phase", {f, m, unshown, shown}, 1, 0, 0, 4, {}},
      {"no trio observed: independent", {f, m, untyped}, 1, 2, 0, 0, {}},
      {"offspring mode: the child", {f, m, unshown}, 2, 1, 1, 0, {{5, 1.0}}},
      {"offspring mode, a later child shows phase", {f, m, unshown, shown}, 2, 0, 0, 2, {}},
      {"offspring mode, no trio observed", {f, m, untyped}, 2, 2, 0, 0, {}},
  };
  for (const Case& c : cases) {
    for (const bool wider : {false, true}) {
      std::vector<Member> members = c.members;
      if (wider) members.insert(members.begin() + 2, z);
      Pair p({{"T", members}});
      const twold::Gathered& g = p.gather(c.mode);
      const std::string what = std::string(c.what) + (wider ? ", with a further founder" : "");
      const std::int32_t extra = wider ? 1 : 0;  // the founder Z, independent
      EXPECT_EQ(g.unphased, c.unphased + extra) << what;
      EXPECT_EQ(g.coarse, c.coarse) << what;
      EXPECT_EQ(g.paired, c.paired) << what;
      Cells got;
      for (std::size_t k = 1; k < p.room.coarse.size(); ++k)
        if (p.room.coarse[k] != 0.0) got.emplace_back(static_cast<int>(k), p.room.coarse[k]);
      EXPECT_EQ(got, c.coarse_cells) << what;
    }
  }
}

TEST(Twold, HemizygousMalesAloneHaveNoUsableObservations) {
  Pair p({{"X1", {{"A", "", "", 1, {{1, 1}, {1, 1}}}, {"B", "", "", 1, {{2, 2}, {1, 1}}},
                  {"C", "", "", 1, {{2, 2}, {2, 2}}}}}},
         2, 2);
  const twold::Gathered& g = p.gather();
  EXPECT_EQ(g.single, 3);
  EXPECT_EQ(g.unphased + g.paired, 0);
  EXPECT_EQ(g.data_type, 0);
  twold::Options o;
  o.plevel = 1;
  double r = 0.0;
  const std::string out = p.run(o, r);
  EXPECT_NE(out.find("No usable observations.\n"), std::string::npos) << out;
  EXPECT_EQ(r, 1.0);
  o.plevel = 0;
  EXPECT_EQ(p.run(o, r),
            "snp1           snp2                0    -        -     -  -     LD\n");
}

TEST(Twold, XLinkedSonsGiveTheMothersHaplotype) {
  // A female adds an unphased genotype; her son's trio gives her
  // transmitted and untransmitted haplotypes in mode 1 and her transmitted
  // one as a single haplotype in mode 2.  The father is not used: he stays
  // an independent hemizygous male (a single haplotype).
  const std::vector<Pedigree> peds = {{"X2", {{"F", "", "", 1, {{1, 1}, {2, 2}}}, {"M", "", "", 2, {{1, 2}, {1, 2}}},
                                              {"S", "F", "M", 1, {{2, 2}, {1, 1}}}}},
                                      {"X3", {{"W", "", "", 2, {{1, 2}, {2, 2}}}}}};
  Pair p(peds, 2, 2);
  const twold::Gathered& g = p.gather(1);
  EXPECT_EQ(g.paired, 2);
  EXPECT_EQ(g.single, 1);
  EXPECT_EQ(g.unphased, 1);
  EXPECT_EQ(g.data_type, 3);
  // Genotype 1/2,2/2 -> (2-1) x 3 + 3 = 6.  Pair (2,1) = h3 with (1,2) = h2:
  // 9 + gindex(2, 3) = 9 + 5.  The father's single haplotype (1,2) = h2:
  // 9 + 10 + 2.
  EXPECT_EQ(p.cells(), (Cells{{6, 1.0}, {14, 1.0}, {21, 1.0}}));
  Pair q(peds, 2, 2);
  const twold::Gathered& g2 = q.gather(2);
  EXPECT_EQ(g2.paired, 0);
  EXPECT_EQ(g2.single, 2);
  EXPECT_EQ(g2.data_type, 1);
  // Singles moved behind the genotypes: (2,1) = h3 -> 9 + 3, h2 -> 9 + 2.
  EXPECT_EQ(q.cells(), (Cells{{6, 1.0}, {11, 1.0}, {12, 1.0}}));
  EXPECT_EQ(q.room.table, (std::vector<std::int32_t>{0, 0, 0, 1, 0}));
}

TEST(Twold, ParentWhoIsANonFounderUnflagsHisSibs) {
  // A, B and C are children of untyped grandparents; A and his wife W are
  // the typed parents of K.  Using A as a parent unflags B and C (same
  // father), so neither is counted as an independent member.
  Pair p({{"G",
           {{"GF", "", "", 1},
            {"GM", "", "", 2},
            {"W", "", "", 2, {{1, 2}, {2, 2}}},
            {"A", "GF", "GM", 1, {{1, 1}, {1, 2}}},
            {"B", "GF", "GM", 2, {{1, 2}, {1, 2}}},
            {"C", "", "GM", 2, {{2, 2}, {1, 1}}},
            {"K", "A", "W", 1, {{1, 2}, {1, 2}}}},
           1,
           3}});
  const twold::Gathered& g = p.gather(1);
  EXPECT_EQ(g.paired, 4);
  EXPECT_EQ(g.unphased, 0);
}

TEST(Twold, ListingAtVerbosityThree) {
  Pair p({{"T1", {{"F", "", "", 1, {{1, 1}, {1, 2}}}, {"M", "", "", 2, {{1, 2}, {2, 2}}},
                  {"C", "F", "M", 1, {{1, 2}, {1, 2}}}}},
          {"T2", {{"U", "", "", 0, {{2, 2}, {1, 1}}}}}});
  twold::Options o;
  o.plevel = 3;
  const std::string out = kvtest::capture([&] { twold::gather(o, p.m1(), p.m2(), p.w, p.room); });
  EXPECT_EQ(out,
            "  Informative Parent     Trans  Not Tr\n"
            "Pedigree  ID      Sex    1   2   1   2\n"
            "T1        F          m     1   1   1   2\n"
            "T1        M          f     2   2   1   2\n"
            "T2        U                2/  2   1/  1\n");
}

TEST(Twold, MixedTypes) {
  Pair p(trio_family(1), 1, 2);
  twold::Options o;
  o.plevel = 1;
  double r = 0.0;
  std::string out = p.run(o, r);
  EXPECT_NE(out.find("NOTE:  Mixed sex-linked and autosomal markers!\n"
                     "          Pooled D' (HEDRICK) =   0.0\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(r, 1.0);
  o.plevel = 0;
  o.selector = 1;
  out = p.run(o, r);
  EXPECT_EQ(out, "snp1           snp2                0   0.000    0.0    0.0    0 1.0000 LD \n");
  EXPECT_EQ(r, 0.0);
}

TEST(Twold, HeadingAndMonomorphicMarker) {
  Pair p(trio_family(1));
  twold::Options o;
  o.plevel = 1;
  o.maxhap = 3;  // 2 x 2 haplotypes go to the table test
  double r = 0.0;
  const std::string out = p.run(o, r);
  EXPECT_EQ(out.substr(0, out.find("---")),
            "\nAssoc for locus \"          snp1\" c. locus \"          snp2\"\n");
  EXPECT_NE(out.find("NOTE:  Skipped full log-linear model (max haplotypes set at 3).\n"
                     "       Number of possible haplotypes was 4.\n"),
            std::string::npos)
      << out;
  Pair mono({{"M", {{"A", "", "", 1, {{1, 1}, {1, 2}}}, {"B", "", "", 1, {{1, 1}, {2, 2}}}}}});
  o.selector = 2;
  r = 5.0;
  EXPECT_EQ(mono.run(o, r), "");
  EXPECT_EQ(r, 0.0);
}

TEST(Twold, InchapSkipsMissingAlleles) {
  alleles_class::Allele_data a;
  a.nall = 3;
  a.ngtp = 6;
  a.alleles = {0, 1, 2, 3};
  std::vector<double> counts(36 + 45 + 9 + 1, 0.0);
  twold::inchap(3, 2, 1, 3, 36, 45, a, a, counts, 1);  // genotypes 5 and 4: (5-1) x 6 + 4
  twold::inchap(X, 2, 1, 3, 36, 45, a, a, counts, 1);
  twold::inchap(3, 2, 1, 3, 36, 45, a, a, counts, 2);  // haplotypes 7 and 6: pair 21 + 6
  twold::inchap(2, 3, 0, 0, 36, 45, a, a, counts, 3);  // haplotype 6
  twold::inchap(2, X, 0, 0, 36, 45, a, a, counts, 3);
  std::vector<double> want(counts.size(), 0.0);
  want[28] = 1.0;
  want[36 + 27] = 1.0;
  want[36 + 45 + 6] = 1.0;
  EXPECT_EQ(counts, want);
  std::vector<std::int32_t> table(10, 0);
  twold::tabhap(3, 1, a, a, table);
  twold::tabhap(3, X, a, a, table);
  EXPECT_EQ(table, (std::vector<std::int32_t>{0, 0, 0, 0, 0, 0, 0, 1, 0, 0}));
}

TEST(Twold, WorkIsReusedAcrossPairs) {
  Pair p(trio_family(3));
  p.gather();
  const double* before = p.room.counts.data();
  p.gather();
  EXPECT_EQ(p.room.counts.data(), before);
}

}  // namespace

namespace {

// A marker's column: allele positions (missing outside active pedigrees and
// for genotypes not observed), and for each child of two parents the trio's
// kind and the transmissions.
TEST(Twold, ColumnHoldsPositionsTrioKindsAndTransmissions) {
  const std::vector<Pedigree> peds = {
      {"T", {{"F", "", "", 1, {{3, 3}}}, {"M", "", "", 2, {{1, 3}}}, {"S", "F", "M", 1, {{1, 3}}},
             {"D", "F", "M", 2, {{3, 3}}}, {"U", "F", "M", 2, {{-1, -3}}}}},
      {"Q", {{"A", "", "", 1, {{1, 3}}}}, 0}};
  for (const std::int32_t type : {1, 2}) {
    ped_class::Ped_data w;
    pedbuilder::build(w, peds, pedbuilder::Layout{});
    alleles_class::Allele_data a;
    freq(1, type, 0, w, a);
    twold::Column c;
    twold::Work room;
    twold::code_column({1, "m", type, &a}, w, room, c);
    EXPECT_EQ(c.a, (std::vector<std::int32_t>{X, 2, 1, 1, 2, X, X})) << type;
    EXPECT_EQ(c.b, (std::vector<std::int32_t>{X, 2, 2, 2, 2, X, X})) << type;
    EXPECT_EQ(c.trio, (std::vector<std::uint8_t>{0, 0, 0, twold::trio_informative, twold::trio_informative, 0, 0}));
    // The son got 1 from his mother; at an X-linked marker the father has
    // no part.
    EXPECT_EQ(c.mt[3], 1) << type;
    EXPECT_EQ(c.mu[3], 2) << type;
    EXPECT_EQ(c.pt[3], type == 1 ? 2 : X);
    EXPECT_EQ(c.pu[3], type == 1 ? 2 : X);
    // The daughter: 2 from each parent.
    EXPECT_EQ(c.mt[4], 2);
    EXPECT_EQ(c.pt[4], 2);
    EXPECT_EQ(c.mu[4], 1);
  }
}

TEST(Twold, TrioKindsCombine) {
  using twold::usable;
  const std::uint8_t none = twold::trio_unobserved, amb = twold::trio_ambiguous, uni = twold::trio_uninformative,
                     inf = twold::trio_informative;
  EXPECT_TRUE(usable(inf, inf));
  EXPECT_TRUE(usable(amb, uni));
  EXPECT_TRUE(usable(uni, amb));
  EXPECT_TRUE(usable(uni, uni));
  EXPECT_FALSE(usable(amb, inf));
  EXPECT_FALSE(usable(inf, amb));
  EXPECT_FALSE(usable(amb, amb));
  EXPECT_FALSE(usable(none, inf));
  EXPECT_FALSE(usable(uni, none));
}

// Nuclear families take a short road: on random families (typed or not at
// random, 2 or 3 alleles) it must count what the general walk counts.  The
// same families with a third, untyped founder go the general way.
// nfam families a repetition, the last with five children (beyond) or
// every one at most four; snps: two alleles every time, and the pair's
// summary line and r-squared as well.  Each road the bit planes are
// counted on, in turn.
void nuclear_as_general(int nfam, int reps, std::uint64_t seed, bool snps, bool beyond = true) {
  std::mt19937_64 rng(seed);
  std::int32_t paired = 0, unphased = 0;
  for (int rep = 0; rep < reps; ++rep) {
    const std::int32_t k = rep % 2 == 0 || snps ? 2 : 3;
    std::uniform_int_distribution<std::int32_t> allele(1, k);
    std::bernoulli_distribution typed(0.8), coin(0.5);
    std::vector<Pedigree> nuclear, general;
    for (int f = 1; f <= nfam; ++f) {
      const auto person = [&](const std::string& id, const std::string& fa, const std::string& mo, std::int32_t sex) {
        Member m{id, fa, mo, sex, {}};
        for (int q = 0; q < 2; ++q) {
          if (!typed(rng)) {
            m.g.push_back({X, X});
            continue;
          }
          std::int32_t a = allele(rng), b = allele(rng);
          if (a > b) std::swap(a, b);
          m.g.push_back({a, b});
        }
        return m;
      };
      Pedigree ped{"F" + std::to_string(f), {person("A", "", "", 1), person("B", "", "", 2)}};
      // Five: beyond the bit planes (the families of the planes then go
      // their own road beside it); without beyond, up to four.
      const int kids = beyond ? (f == nfam ? 5 : 1 + f % 3) : 1 + f % 4;
      for (int c = 1; c <= kids; ++c) {
        Member kid = person("K" + std::to_string(c), "A", "B", coin(rng) ? 1 : 2);
        // Most children carry their parents' alleles, so that trios are used.
        for (int q = 0; q < 2 && coin(rng); ++q) {
          const auto& fg = ped.members[0].g[static_cast<std::size_t>(q)];
          const auto& mg = ped.members[1].g[static_cast<std::size_t>(q)];
          if (fg.first == X || mg.first == X) continue;
          std::int32_t a = coin(rng) ? fg.first : fg.second, b = coin(rng) ? mg.first : mg.second;
          if (a > b) std::swap(a, b);
          kid.g[static_cast<std::size_t>(q)] = {a, b};
        }
        ped.members.push_back(kid);
      }
      nuclear.push_back(ped);
      Pedigree wider = ped;
      wider.members.insert(wider.members.begin() + 2, Member{"Z", "", "", 1, {}});
      general.push_back(wider);
    }
    for (const std::int32_t mode : {1, 2}) {
      Pair b(general);
      if (b.a1.nall < 2 || b.a2.nall < 2) continue;
      const twold::Gathered gb = b.gather(mode);
      const std::vector<double> counts = b.room.counts, coarse = b.room.coarse;
      const std::vector<std::int32_t> table = b.room.table;
      // The summary line and r-squared of the pair: SNPs whose families are
      // all nuclear take the closed form straight from the bit planes.
      twold::Options summary, r2;
      summary.mode = r2.mode = mode;
      r2.plevel = -2;
      r2.selector = 1;
      double pb = 0.0, rb = 0.0;
      std::string lb;
      if (snps) {
        lb = b.run(summary, pb);
        (void)b.run(r2, rb);
      }
      // Every road the bit planes are counted on gives the same.
      for (const twold::Road road : {twold::Road::words, twold::Road::popcount, twold::Road::vectors4,
                                     twold::Road::vectors8, twold::Road::best}) {
        if (!twold::offers(road)) continue;
        twold::road = road;
        Pair a(nuclear);
        const twold::Gathered ga = a.gather(mode);
        const auto r = static_cast<int>(road);
        EXPECT_EQ(ga.unphased, gb.unphased) << rep << " " << mode << " " << r;
        EXPECT_EQ(ga.paired, gb.paired) << rep << " " << mode << " " << r;
        EXPECT_EQ(ga.data_type, gb.data_type) << rep << " " << mode << " " << r;
        EXPECT_EQ(a.room.counts, counts) << rep << " " << mode << " " << r;
        EXPECT_EQ(ga.coarse, gb.coarse) << rep << " " << mode << " " << r;
        EXPECT_EQ(a.room.coarse, coarse) << rep << " " << mode << " " << r;
        EXPECT_EQ(a.room.table, table) << rep << " " << mode << " " << r;
        if (snps) {
          double pa = 0.0, ra = 0.0;
          EXPECT_EQ(a.run(summary, pa), lb) << rep << " " << mode << " " << r;
          EXPECT_EQ(pa, pb) << rep << " " << mode << " " << r;
          (void)a.run(r2, ra);
          EXPECT_EQ(ra, rb) << rep << " " << mode << " " << r;
        }
        if (road == twold::Road::best) {
          paired += ga.paired;
          unphased += ga.unphased;
        }
      }
      twold::road = twold::Road::best;
    }
  }
  // Both roads of the families were taken.
  EXPECT_GT(paired, 200);
  EXPECT_GT(unphased, 200);
}

TEST(Twold, NuclearFamiliesCountAsTheGeneralWalk) { nuclear_as_general(6, 200, 77, false); }

// Families enough for several vectors of eight words of 64 families, the
// last one partly filled; and fewer than one vector of four words.
TEST(Twold, ManyNuclearFamiliesCountAsTheGeneralWalk) {
  nuclear_as_general(1100, 6, 78, true);
  nuclear_as_general(1100, 6, 80, true, false);
  nuclear_as_general(150, 10, 79, true, false);
}

// SNPs of a one-byte SNP store are read as codes in one walk; they must
// give what the same genotypes give from allele columns.
TEST(Twold, SnpStoreGivesWhatAlleleColumnsGive) {
  std::vector<Pedigree> peds = trio_family(2);
  peds.push_back({"U", {{"A", "", "", 1, {{1, 2}, {2, 2}}}, {"B", "", "", 2, {{2, 2}, {X, X}}}}});
  peds.push_back({"V", {{"C", "", "", 1, {{1, 1}, {1, 2}}}}, 0});
  for (const std::int32_t mode : {1, 2}) {
    Pair columns(peds);
    ped_class::Ped_data w = pedbuilder::build_snps(peds, 2);
    std::int32_t i = 0;
    for (const Pedigree& p : peds)
      for (const Member& m : p.members) {
        ++i;
        for (std::int32_t k = 0; k < 2; ++k) {
          const pedbuilder::Genotype g = m.g[static_cast<std::size_t>(k)];
          const std::int32_t q = -(2 * k + 1);
          EXPECT_EQ(ped_class::set_geno(i, q, 1 - q, w, g.first, g.second), 0);
        }
      }
    alleles_class::Allele_data s1, s2;
    freq(-1, 33, 0, w, s1);
    freq(-3, 33, 0, w, s2);
    twold::Work room;
    twold::Options o;
    o.mode = mode;
    twold::gather(o, {-1, "snp1", 33, &s1}, {-3, "snp2", 33, &s2}, w, room);
    const twold::Gathered& g = columns.gather(mode);
    EXPECT_EQ(room.gathered.unphased, g.unphased) << mode;
    EXPECT_EQ(room.gathered.paired, g.paired) << mode;
    EXPECT_EQ(room.counts, columns.room.counts) << mode;
    EXPECT_EQ(room.coarse, columns.room.coarse) << mode;
    EXPECT_EQ(room.table, columns.room.table) << mode;
    EXPECT_EQ(room.c1.a, columns.room.c1.a) << mode;
    EXPECT_EQ(room.c2.b, columns.room.c2.b) << mode;
    EXPECT_GT(g.unphased, 0);
    EXPECT_GT(g.paired, 0);
  }
}

// A SNP's trios are looked up among its 27 genotype trios: every one of
// them (but the three heterozygotes, drawn at random) must give what the
// trio gives worked out on its own, as a marker of three alleles has it.
TEST(Twold, SnpTriosLookedUpAsWorkedOut) {
  const std::vector<pedbuilder::Genotype> g = {{1, 1}, {1, 2}, {2, 2}};
  for (const std::int32_t type : {1, 2}) {
    std::vector<Pedigree> snp, three;
    for (std::size_t e = 0; e < 27; ++e) {
      const auto gc = g[e / 9], gf = g[(e / 3) % 3], gm = g[e % 3];
      if (e == 13) continue;
      const Pedigree p{"T" + std::to_string(e),
                       {{"F", "", "", 1, {gf}}, {"M", "", "", 2, {gm}}, {"C", "F", "M", 1, {gc}}}};
      snp.push_back(p);
      three.push_back(p);
    }
    three.push_back({"Z", {{"Z", "", "", 2, {{1, 3}}}}});
    ped_class::Ped_data ws, wt;
    pedbuilder::build(ws, snp, pedbuilder::Layout{});
    pedbuilder::build(wt, three, pedbuilder::Layout{});
    alleles_class::Allele_data as, at;
    freq(1, type, 0, ws, as);
    freq(1, type, 0, wt, at);
    ASSERT_EQ(as.nall, 2);
    ASSERT_EQ(at.nall, 3);
    twold::Work rs, rt;
    twold::Column cs, ct;
    twold::code_column({1, "m", type, &as}, ws, rs, cs);
    twold::code_column({1, "m", type, &at}, wt, rt, ct);
    const std::size_t n = cs.trio.size();
    const auto cut = [n](const auto& v) { return std::vector<std::int64_t>(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(n)); };
    EXPECT_EQ(cut(cs.trio), cut(ct.trio)) << type;
    EXPECT_EQ(cut(cs.mt), cut(ct.mt)) << type;
    EXPECT_EQ(cut(cs.pt), cut(ct.pt)) << type;
    EXPECT_EQ(cut(cs.mu), cut(ct.mu)) << type;
    EXPECT_EQ(cut(cs.pu), cut(ct.pu)) << type;
  }
}

}  // namespace
