// Marker relatedness over many pairs: the bit-plane IBS counts, the sharing
// list, the sibling-pair check, the kinship estimates in their forms, the
// empirical pedigree matrix and the components of the sharing matrix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/pending_snps.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/text.hpp"
#include "kinship/ibs_panel.hpp"
#include "kinship/ibs_sharing.hpp"
#include "kinship/ibskin.hpp"
#include "kinship/ibspca.hpp"
#include "pedigree/kinship.hpp"

namespace {

using pedbuilder::X;
using basics::ix;

// The locus table: the given marker types at allele columns 1, 3, 5, ...
// (or SNP store positions -1, -2, ... when snp), then the traits t1, t2, ...
// of the given types at value columns 1, 2, ...
void loci(const std::vector<int>& markers, const std::vector<int>& traits = {}, bool snp = false) {
  locus_data::cleanup_loci();
  locus_data::setup_loci(100 + static_cast<std::int32_t>(markers.size() + traits.size()));
  locus_data::nloci = 0;
  locus_data::setup_auto();
  for (std::size_t m = 0; m < markers.size(); ++m) {
    const auto k = ix(++locus_data::nloci);
    text::assign(locus_data::loc[k], "m" + std::to_string(m + 1));
    locus_data::loctyp[k] = markers[m] + (snp ? 32 : 0);
    locus_data::locpos[k] = snp ? -static_cast<int>(m + 1) : static_cast<int>(2 * m + 1);
  }
  for (std::size_t t = 0; t < traits.size(); ++t) {
    const auto k = ix(++locus_data::nloci);
    text::assign(locus_data::loc[k], "t" + std::to_string(t + 1));
    locus_data::loctyp[k] = traits[t];
    locus_data::locpos[k] = static_cast<int>(t + 1);
  }
}

pedbuilder::Layout layout(int markers, int traits) {
  pedbuilder::Layout l;
  l.allele_cols = 2 * markers;
  l.value_cols = traits;
  return l;
}

// The layout of `markers` markers and no trait: allele columns, or with snp
// the packed SNP store (marker k at -k).
pedbuilder::Layout marker_layout(int markers, bool snp) {
  pedbuilder::Layout l = layout(snp ? 0 : markers, 0);
  if (snp) {
    l.snpbytes = (markers + 1) / 2;
    for (int k = 1; k <= markers; ++k) l.marker_cols.push_back(-k);
  }
  return l;
}

std::string run_wribs(const ped_class::Ped_data& w, std::int32_t trait, int plevel) {
  using namespace locus_data;
  return kvtest::capture([&] { ibs_sharing::wribs(trait, 0, X, nloci, loc, loctyp, locpos, w, plevel); });
}

std::string run_ibskin(int mode, std::int32_t selector, const ped_class::Ped_data& w, int plevel) {
  using namespace locus_data;
  return kvtest::capture([&] { ibskin::ibskin(mode, selector, 0, X, nloci, loc, loctyp, locpos, w, plevel); });
}

// Random genotypes: markers of two alleles and, every fifth, of four; about
// one genotype in ten missing.
std::vector<pedbuilder::Pedigree> random_unrelated(int people, int markers, unsigned seed, int maxall = 4) {
  std::mt19937 rng(seed);
  std::vector<pedbuilder::Pedigree> peds(1);
  peds[0].name = "P";
  for (int i = 1; i <= people; ++i) {
    pedbuilder::Member m{"I" + std::to_string(i), "", "", 1};
    for (int k = 0; k < markers; ++k) {
      const int nall = k % 5 == 4 ? maxall : 2;
      if (rng() % 10 == 0) {
        m.g.push_back({X, X});
        continue;
      }
      int a = 1 + static_cast<int>(rng() % static_cast<unsigned>(nall));
      int b = 1 + static_cast<int>(rng() % static_cast<unsigned>(nall));
      if (a > b) std::swap(a, b);
      m.g.push_back({a, b});
    }
    peds[0].members.push_back(m);
  }
  return peds;
}

TEST(IbsPanel, CountsAgreeWithGenotypeByGenotypeComparison) {
  // Across a word boundary, with markers of four alleles and missing and
  // filled-in genotypes, in the allele store and in the packed SNP store.
  for (const bool snp : {false, true}) {
    const int markers = 150, people = 9;
    auto peds = random_unrelated(people, markers, snp ? 7u : 3u, snp ? 2 : 4);
    peds[0].members[2].g[5] = {-1, -2};  // filled in: not observed
    ped_class::Ped_data w;
    pedbuilder::build(w, peds, marker_layout(markers, snp));
    std::vector<std::int32_t> cols(1, 0), members(1, 0);
    for (int k = 0; k < markers; ++k) cols.push_back(snp ? -(k + 1) : 2 * k + 1);
    for (int i = 1; i <= people; ++i) members.push_back(i);
    ibs_panel::Panel p;
    ibs_panel::build(members, people, cols, markers, w, p);
    for (int g = 1; g <= people; ++g) {
      for (int h = 1; h <= people; ++h) {
        ibs_panel::Pair_counts want;
        for (int k = 1; k <= markers; ++k) {
          std::int32_t a1, a2, b1, b2;
          ped_class::get_geno(g, cols[ix(k)], cols[ix(k)] + 1, w, a1, a2);
          ped_class::get_geno(h, cols[ix(k)], cols[ix(k)] + 1, w, b1, b2);
          if (a1 < 1 || b1 < 1) continue;
          ++want.nloci;
          const int t = ibs_panel::ibs_count(a1, a2, b1, b2);
          want.shared += t;
          want.ibs2 += t == 2;
        }
        const ibs_panel::Pair_counts got = ibs_panel::compare(p, g, h);
        EXPECT_EQ(got.nloci, want.nloci) << snp << " " << g << " " << h;
        EXPECT_EQ(got.shared, want.shared) << snp << " " << g << " " << h;
        EXPECT_EQ(got.ibs2, want.ibs2) << snp << " " << g << " " << h;
      }
    }
  }
}

TEST(IbsPanel, IbsCountOfGenotypes) {
  struct Case {
    int a1, a2, b1, b2, want;
  };
  const Case cases[] = {{1, 1, 1, 1, 2}, {1, 2, 2, 1, 2}, {1, 1, 1, 2, 1}, {1, 2, 2, 2, 1},
                        {1, 2, 2, 3, 1}, {1, 1, 2, 2, 0}, {1, 2, 3, 4, 0}, {3, 4, 1, 3, 1}};
  for (const Case& c : cases) EXPECT_EQ(ibs_panel::ibs_count(c.a1, c.a2, c.b1, c.b2), c.want);
}

// Four typed founders and one untyped: A and B identical, C a/b against
// A's a/a at the one marker it shares, D sharing nothing typed with C.
std::vector<pedbuilder::Pedigree> sharing_family() {
  return {{"P1",
           {{"A", "", "", 1, {{1, 1}, {1, 2}, {3, 4}}, {2}},
            {"B", "", "", 2, {{1, 1}, {1, 2}, {3, 4}}, {1}},
            {"C", "", "", 1, {{1, 2}, {X, X}, {X, X}}, {2}},
            {"D", "", "", 2, {{X, X}, {2, 2}, {X, X}}, {1}},
            {"E", "", "", 1, {}, {2}}}}};
}

TEST(Wribs, PairLinesOfMeanSharing) {
  ped_class::Ped_data w;
  pedbuilder::build(w, sharing_family(), layout(3, 1));
  loci({1, 1, 2}, {10});
  EXPECT_EQ(run_wribs(w, X, 1),
            "\nPairwise mean identity-by-state sharing based on 3 markers.\n"
            "There are 4 potentially useful individuals.\n\n"
            "ped1 id1 ped2 id2 shared nloci kin\n"
            "P1 A P1 B 6 3 1.0000\n"
            "P1 A P1 C 1 1 0.5000\n"
            "P1 A P1 D 1 1 0.5000\n"
            "P1 B P1 C 1 1 0.5000\n"
            "P1 B P1 D 1 1 0.5000\n"
            "P1 C P1 D 0 0 x\n");
  // The affected (value 2) only; at verbosity 0 the header and the lines.
  EXPECT_EQ(run_wribs(w, 20, 0), "ped1 id1 ped2 id2 shared nloci kin\nP1 A P1 C 1 1 0.5000\n");
  loci({1 + 16, 10});
  EXPECT_EQ(run_wribs(w, X, 0), "No useful active individuals!\n");
}

TEST(Ckibs, ExpectationsOfFullAndHalfSiblings) {
  // One marker at p = 0.5: full sibs S1, S2 (of F and M), half sib H (of F
  // and M2).
  std::vector<pedbuilder::Pedigree> peds = {{"P1",
                                             {{"F", "", "", 1, {{1, 2}}},
                                              {"M", "", "", 2, {{1, 2}}},
                                              {"M2", "", "", 2, {{1, 2}}},
                                              {"S1", "F", "M", 1, {{1, 1}}},
                                              {"S2", "F", "M", 2, {{2, 2}}},
                                              {"H", "F", "M2", 1, {{1, 2}}}}}};
  ped_class::Ped_data w;
  pedbuilder::build(w, peds, layout(1, 0));
  loci({1});
  alleles_class::Allele_data buf;
  const std::string out = kvtest::capture(
      [&] { ibs_sharing::ckibs(locus_data::nloci, locus_data::loctyp, locus_data::locpos, buf, w); });
  // 0.59375 and 0.4375; deviates 1 - sqrt(4E + 1).
  EXPECT_EQ(out,
            "\n" + std::string(52, '-') + "\nEstimated Prob(IBS=2) over all markers for sib-pairs\n" +
                std::string(52, '-') +
                "\nPedigree   Pers-1     Pers-2      ibs=2   Exp       Dev  Mrkrs\n"
                "P1         S1         S2          0.0000  0.5938   -0.84    1\n"
                "P1         S1         H           0.0000  0.4375   -0.66    1\n"
                "P1         S2         H           0.0000  0.4375   -0.66    1\n"
                "\nGrand mean P(ibs=2)=0.0000 (SD=0.0000)\n\n");
  EXPECT_DOUBLE_EQ(ibs_sharing::full_sib_ibs2(0.5, 0.125), 0.59375);
  EXPECT_DOUBLE_EQ(ibs_sharing::half_sib_ibs2(0.5, 0.125), 0.4375);
}

TEST(Ckibs, RecordedTwinsExpectIdentity) {
  // Identical at two markers, one of them stored in the other allele order.
  std::vector<pedbuilder::Pedigree> peds = {{"P1",
                                             {{"F", "", "", 1, {{1, 2}, {1, 1}}},
                                              {"M", "", "", 2, {{1, 1}, {1, 2}}},
                                              {"T1", "F", "M", 1, {{1, 2}, {1, 2}}},
                                              {"T2", "F", "M", 1, {{2, 1}, {1, 2}}, {}, "T1"}}}};
  ped_class::Ped_data w;
  pedbuilder::build(w, peds, layout(2, 0));
  loci({1, 1});
  alleles_class::Allele_data buf;
  const auto lines = kvtest::lines_of(kvtest::capture(
      [&] { ibs_sharing::ckibs(locus_data::nloci, locus_data::loctyp, locus_data::locpos, buf, w); }));
  ASSERT_GE(lines.size(), 8u);
  // sqrt(2) + sqrt(3) - sqrt(9) = 0.146
  EXPECT_EQ(lines[5], "P1         T1         T2          1.0000  1.0000    0.15    2");
  EXPECT_EQ(lines[7], "Grand mean P(ibs=2)=1.0000 (SD=0.0000)");
}

TEST(Ibskin, OneIndividualStopsAfterTheCounts) {
  std::vector<pedbuilder::Pedigree> peds = {{"P1", {{"A", "", "", 1, {{1, 2}}}}}};
  ped_class::Ped_data w;
  pedbuilder::build(w, peds, layout(1, 0));
  loci({1});
  const std::string want = "\n" + std::string(52, '-') + "\nIBS based kinship estimates\n" +
                           std::string(52, '-') + "\n\nNumber of individuals = 1\nNumber of markers     = 1\n\n";
  EXPECT_EQ(run_ibskin(ibskin::everyone, X, w, -1), want);  // printed whatever the verbosity
}

// The pair list of `ibs kin` over people 1..n of one pedigree "P" as the
// single-pair routines give it: the table of ibskin_one and the EM of
// emibskin, pair by pair in order.
std::vector<std::string> pair_routine_lines(const ped_class::Ped_data& w, int people) {
  std::vector<std::string> want = {"ped1 id1 ped2 id2 nloci k0 k1 k2 kin"};
  std::int32_t n = 0;
  alleles_class::Allele_array set;
  ibskin::load_allele_array(locus_data::nloci, locus_data::loctyp, locus_data::locpos, w, n, set);
  ibskin::Ibs_table t;
  for (int g = 1; g < people; ++g)
    for (int h = g + 1; h <= people; ++h) {
      std::int32_t shared = 0;
      ibskin::ibskin_one(g, h, locus_data::locpos, set, w, shared, t);
      if (shared == 0) continue;
      double k0, k1, k2;
      ibskin::emibskin(n, shared, t, k0, k1, k2, 0);
      std::string l = "P I" + std::to_string(g) + " P I" + std::to_string(h) + " " + std::to_string(shared);
      for (const double v : {k0, k1, k2, 0.5 * k1 + k2}) l += " " + formatter::fw(v, 7, 5);
      want.push_back(l);
    }
  return want;
}

TEST(Ibskin, AllPairsAgreeWithThePairRoutines) {
  const int people = 7, markers = 60;
  auto peds = random_unrelated(people, markers, 11u);
  peds[0].members[3].g.assign(markers, {X, X});  // no marker in common with anyone
  ped_class::Ped_data w;
  pedbuilder::build(w, peds, layout(markers, 0));
  loci(std::vector<int>(markers, 1));
  const auto lines = kvtest::lines_of(run_ibskin(ibskin::everyone, X, w, -1));
  const auto want = pair_routine_lines(w, people);
  EXPECT_EQ(want.size(), 1u + 15u);
  EXPECT_EQ(lines, want);
}

TEST(Ibskin, PairsSpreadOverThreadsAndMergedRowsAgreeWithThePairRoutines) {
  // Enough pairs for several threads; many markers of the same
  // frequencies, whose rows the all-pairs EM weighs instead of repeating;
  // close relatives (copies, a half copy), whose EM ends near k2 = 1 or
  // k1 = 1; markers of four alleles beside; one allele made rare; the
  // packed SNP store.
  struct Shape {
    int people, markers, maxall;
    unsigned seed;
    bool relatives, rare, snp;
  };
  const Shape shapes[] = {
      {24, 300, 2, 21u, false, false, false},
      {20, 200, 4, 22u, true, false, false},
      {18, 240, 2, 23u, true, true, false},
      {19, 150, 2, 24u, true, false, true},
  };
  for (const Shape& c : shapes) {
    SCOPED_TRACE(c.seed);
    auto peds = random_unrelated(c.people, c.markers, c.seed, c.maxall);
    auto& m = peds[0].members;
    if (c.relatives) {
      m[1].g = m[0].g;  // I2 a copy of I1
      for (int k = 0; k < c.markers; k += 2) m[4].g[ix(k)] = m[3].g[ix(k)];  // I5 half a copy of I4
      m[6].g.assign(ix(c.markers), {X, X});  // I7 untyped
    }
    if (c.rare)
      for (auto& member : m)
        for (auto& g : member.g)
          if (g.first == 1 && g.second == 1 && member.id != "I3") g = {2, 2};  // allele 1 rare
    ped_class::Ped_data w;
    pedbuilder::build(w, peds, marker_layout(c.markers, c.snp));
    loci(std::vector<int>(ix(c.markers), 1), {}, c.snp);
    EXPECT_EQ(kvtest::lines_of(run_ibskin(ibskin::everyone, X, w, -1)), pair_routine_lines(w, c.people));
  }
}

TEST(Ibskin, RankedAgainstOneIndividual) {
  const int people = 6, markers = 80;
  auto peds = random_unrelated(people, markers, 5u);
  peds[0].members[1].g = peds[0].members[0].g;  // I2 a copy of I1
  peds[0].members[4].g.assign(markers, {X, X});  // I5 untyped
  ped_class::Ped_data w;
  pedbuilder::build(w, peds, layout(markers, 0));
  loci(std::vector<int>(markers, 1));
  const auto lines = kvtest::lines_of(run_ibskin(ibskin::ranked, 1, w, -1));
  ASSERT_EQ(lines.size(), 1u + 5u);  // I5 shares no marker
  EXPECT_EQ(lines[0], "ped1 id1 ped2 id2 nloci k0 k1 k2 kin");
  EXPECT_EQ(lines[1].substr(0, 8), "P I1 P I");
  double last = 2.0;
  for (std::size_t r = 1; r < lines.size(); ++r) {
    EXPECT_EQ(lines[r].find("P I5"), std::string::npos);
    const double kin = std::stod(lines[r].substr(lines[r].rfind(' ')));
    EXPECT_LE(kin, last);
    last = kin;
    if (r <= 2) {
      EXPECT_GT(kin, 0.9);  // itself and its copy first
    }
  }
}

// Markers each of its own allele frequency: every rare.every-th (at
// rare.at) of frequency rare.value, the others low + span u (u uniform);
// from every wide-th marker (when wide > 0) an allele of three drawn evenly.
struct Rare {
  int every, at;
  double value, low, span;
};
class Distinct_markers {
 public:
  Distinct_markers(unsigned seed, int markers, Rare rare, int wide) : rng_(seed), p_(ix(markers)), wide_(wide) {
    for (int k = 0; k < markers; ++k)
      p_[ix(k)] = k % rare.every == rare.at ? rare.value : rare.low + rare.span * unit_(rng_);
  }
  // An allele of marker k (0-based).
  int allele(int k) {
    if (wide_ > 0 && k % wide_ == wide_ - 1) return 1 + static_cast<int>(rng_() % 3u);
    return unit_(rng_) < p_[ix(k)] ? 1 : 2;
  }
  // One pedigree "P" of people I1, I2, ..., a genotype in missing_one_in
  // missing.
  std::vector<pedbuilder::Pedigree> people(int n, unsigned missing_one_in) {
    std::vector<pedbuilder::Pedigree> peds(1);
    peds[0].name = "P";
    for (int i = 1; i <= n; ++i) {
      pedbuilder::Member m{"I" + std::to_string(i), "", "", 1};
      for (int k = 0; k < static_cast<int>(p_.size()); ++k) {
        int a = allele(k), b = allele(k);
        if (a > b) std::swap(a, b);
        m.g.push_back(rng_() % missing_one_in == 0 ? std::pair<int, int>{X, X} : std::pair<int, int>{a, b});
      }
      peds[0].members.push_back(m);
    }
    return peds;
  }

 private:
  std::mt19937 rng_;
  std::uniform_real_distribution<double> unit_{0.0, 1.0};
  std::vector<double> p_;
  int wide_;
};

TEST(Ibskin, PairsOfManyDistinctFrequenciesAgreeWithThePairRoutines) {
  // Each marker its own frequency, so that a pair meets hundreds of
  // distinct rows, which the EM sums octave by octave of their frequencies:
  // unrelated pairs, a copy (k2 near 1), a child (k1 near 1), a half copy,
  // rare alleles, markers of three alleles beside, missing genotypes.
  const int people = 360, markers = 900;
  Distinct_markers d(31u, markers, {97, 5, 0.003, 0.01, 0.98}, 30);
  auto peds = d.people(people, 20u);
  const auto allele = [&](int k) { return d.allele(k); };
  auto& mem = peds[0].members;
  mem[1].g = mem[0].g;  // I2 a copy of I1
  for (int k = 0; k < markers; ++k) {
    auto& child = mem[2].g[ix(k)];
    const auto& parent = mem[0].g[ix(k)];
    if (parent.first != X && child.first != X) {
      child = {parent.first, allele(k)};  // I3 a child of I1
      if (child.first > child.second) std::swap(child.first, child.second);
    }
    if (k % 2 == 0) mem[3].g[ix(k)] = parent;  // I4 half a copy
  }
  mem[4].g.assign(markers, {X, X});  // I5 untyped
  ped_class::Ped_data w;
  pedbuilder::build(w, peds, layout(markers, 0));
  loci(std::vector<int>(markers, 1));

  std::int32_t n = 0;
  alleles_class::Allele_array set;
  ibskin::load_allele_array(locus_data::nloci, locus_data::loctyp, locus_data::locpos, w, n, set);
  ibskin::Ibs_table t;
  std::map<std::string, std::string> want;
  for (int g = 1; g <= people; ++g) {
    std::int32_t shared = 0;
    ibskin::ibskin_one(1, g, locus_data::locpos, set, w, shared, t);
    if (shared == 0) continue;
    double k0, k1, k2;
    ibskin::emibskin(n, shared, t, k0, k1, k2, 0);
    std::string l = "P I1 P I" + std::to_string(g) + " " + std::to_string(shared);
    for (const double v : {k0, k1, k2, 0.5 * k1 + k2}) l += " " + formatter::fw(v, 7, 5);
    want["I" + std::to_string(g)] = l;
  }
  const auto lines = kvtest::lines_of(run_ibskin(ibskin::ranked, 1, w, -1));
  ASSERT_EQ(lines.size(), 1u + want.size());
  std::map<std::string, std::string> got;
  for (std::size_t r = 1; r < lines.size(); ++r) {
    std::istringstream words(lines[r]);
    std::string ped, first, ped2, second;
    words >> ped >> first >> ped2 >> second;
    got[second] = lines[r];
  }
  EXPECT_EQ(got, want);
  // The relatives came out as such.
  const auto kin = [&](const char* id) { return std::stod(got[id].substr(got[id].rfind(' '))); };
  EXPECT_GT(kin("I2"), 0.95);
  EXPECT_NEAR(kin("I3"), 0.5, 0.08);
  EXPECT_GT(kin("I4"), 0.5);
}

TEST(Ibskin, PairsSideBySideInLanesGiveThePairByPairEstimates) {
  // Markers of their own frequencies, so that the pairs' EMs run on the
  // octaves, and pairs whose EMs stop at very different passes: unrelated
  // pairs creeping for hundreds, copies (k2 near 1, k0 falling to 0, when
  // the octaves give way to the rows), parents and children (k1 near 1),
  // half copies, a pair sharing few markers (the rows from the start),
  // untyped people (no estimate); both stores, markers of three alleles
  // beside.
  const int people = 30, markers = 700;
  for (const bool snp : {false, true}) {
    SCOPED_TRACE(snp);
    Distinct_markers d(61u, markers, {89, 3, 0.004, 0.02, 0.96}, snp ? 0 : 40);
    auto peds = d.people(people, 25u);
    const auto allele = [&](int k) { return d.allele(k); };
    auto& mem = peds[0].members;
    mem[1].g = mem[0].g;  // I2 a copy of I1
    mem[5].g = mem[4].g;  // I6 a copy of I5
    for (int k = 0; k < markers; ++k) {
      for (const auto& [child, parent] : {std::pair{2, 0}, std::pair{7, 6}}) {
        auto& c = mem[ix(child)].g[ix(k)];
        const auto& par = mem[ix(parent)].g[ix(k)];
        if (par.first != X && c.first != X) {
          c = {par.first, allele(k)};
          if (c.first > c.second) std::swap(c.first, c.second);
        }
      }
      if (k % 2 == 0) mem[3].g[ix(k)] = mem[0].g[ix(k)];  // I4 half a copy of I1
      if (k >= 150) mem[8].g[ix(k)] = {X, X};              // I9 typed at few markers
    }
    mem[9].g.assign(markers, {X, X});  // I10 untyped
    ped_class::Ped_data w;
    pedbuilder::build(w, peds, marker_layout(markers, snp));
    loci(std::vector<int>(ix(markers), 1), {}, snp);
    std::int32_t n = 0;
    alleles_class::Allele_array set;
    ibskin::load_allele_array(locus_data::nloci, locus_data::loctyp, locus_data::locpos, w, n, set);
    std::vector<std::int32_t> list(1, 0);
    for (int i = 1; i <= people; ++i) list.push_back(i);
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
    for (int g = 1; g < people; ++g)
      for (int h = g + 1; h <= people; ++h) pairs.emplace_back(g, h);
    const auto lanes = ibskin::pair_estimates(list, people, pairs, locus_data::locpos, set, w, true);
    const auto one_by_one = ibskin::pair_estimates(list, people, pairs, locus_data::locpos, set, w, false);
    ASSERT_EQ(lanes.size(), pairs.size());
    for (std::size_t r = 0; r < pairs.size(); ++r) {
      SCOPED_TRACE("I" + std::to_string(pairs[r].first) + " I" + std::to_string(pairs[r].second));
      EXPECT_EQ(lanes[r].nshared, one_by_one[r].nshared);
      EXPECT_EQ(lanes[r].k0, one_by_one[r].k0);
      EXPECT_EQ(lanes[r].k1, one_by_one[r].k1);
      EXPECT_EQ(lanes[r].k2, one_by_one[r].k2);
    }
    // The relatives came out as such: the fixture holds the EMs it means to.
    const auto kin = [&](int g, int h) {
      const auto at = std::find(pairs.begin(), pairs.end(), std::pair<std::int32_t, std::int32_t>{g, h}) - pairs.begin();
      return 0.5 * lanes[ix(at)].k1 + lanes[ix(at)].k2;
    };
    EXPECT_GT(kin(1, 2), 0.95);
    EXPECT_GT(kin(5, 6), 0.95);
    EXPECT_NEAR(kin(1, 3), 0.5, 0.1);
    EXPECT_GT(kin(1, 4), 0.3);
    EXPECT_LT(kin(11, 12), 0.1);
  }
}

TEST(Ibskin, SnpsTakenFromTheirRecordsAgreeWithTheWrittenStore) {
  // A fileset just read: the SNPs still .bed records, whose palettes put
  // either allele first; two pedigrees, missing codes; founders and
  // everyone, before and after the records are written into the store.
  const std::int32_t nsnps = 120;
  std::vector<pedbuilder::Pedigree> peds(2);
  for (int k = 0; k < 2; ++k) {
    peds[ix(k)].name = "F" + std::to_string(k + 1);
    for (int i = 1; i <= 9; ++i) peds[ix(k)].members.push_back({"I" + std::to_string(i), "", "", 1 + i % 2});
    peds[ix(k)].nfound = 6;
  }
  ped_class::Ped_data w = pedbuilder::build_snps(peds, nsnps);
  std::mt19937 rng(41u);
  std::vector<std::vector<int>> codes(ix(nsnps) + 1, std::vector<int>(ix(w.nobs) + 1));
  for (auto& snp : codes)
    for (int& c : snp) c = static_cast<int>(rng() % 4u);
  pedbuilder::keep_records(
      w, nsnps, [&](int k, int j) { return codes[ix(k)][ix(j)]; },
      [](int k) {
        if (k % 2 == 0) return std::pair{std::array{10065, X, 10065, 10071}, std::array{10065, X, 10071, 10071}};
        return std::pair{std::array{10071, X, 10065, 10065}, std::array{10071, X, 10071, 10065}};
      });
  loci(std::vector<int>(ix(nsnps), 1), {}, true);
  // A one-byte store: SNP k at columns 2k-1, 2k.
  for (std::int32_t l = 1; l <= locus_data::nloci; ++l)
    if (locus_data::locpos[ix(l)] < 0) locus_data::locpos[ix(l)] = 2 * locus_data::locpos[ix(l)] + 1;
  ASSERT_GT(w.pending.count, 0);
  {  // the store itself not yet written
    std::int32_t a = 1, b = 1;
    ped_class::get_geno(1, -1, 0, w, a, b);
    ASSERT_LT(a, 1);
  }
  const std::string founders = run_ibskin(ibskin::founders, X, w, 0);
  const std::string everyone = run_ibskin(ibskin::everyone, X, w, -1);
  const std::string ranked = run_ibskin(ibskin::ranked, 3, w, -1);
  ASSERT_EQ(pending_snps::settle(w), 0);
  ASSERT_EQ(w.pending.count, 0);
  EXPECT_EQ(run_ibskin(ibskin::founders, X, w, 0), founders);
  EXPECT_EQ(run_ibskin(ibskin::everyone, X, w, -1), everyone);
  EXPECT_EQ(run_ibskin(ibskin::ranked, 3, w, -1), ranked);
  // And they are the pair routines' estimates.
  std::vector<std::string> want = {"ped1 id1 ped2 id2 nloci k0 k1 k2 kin"};
  std::int32_t n = 0;
  alleles_class::Allele_array set;
  ibskin::load_allele_array(locus_data::nloci, locus_data::loctyp, locus_data::locpos, w, n, set);
  ibskin::Ibs_table t;
  const auto label = [](int i) { return "F" + std::to_string((i - 1) / 9 + 1) + " I" + std::to_string((i - 1) % 9 + 1); };
  for (int g = 1; g < w.nobs; ++g)
    for (int h = g + 1; h <= w.nobs; ++h) {
      std::int32_t shared = 0;
      ibskin::ibskin_one(g, h, locus_data::locpos, set, w, shared, t);
      if (shared == 0) continue;
      double k0, k1, k2;
      ibskin::emibskin(n, shared, t, k0, k1, k2, 0);
      std::string l = label(g) + " " + label(h) + " " + std::to_string(shared);
      for (const double v : {k0, k1, k2, 0.5 * k1 + k2}) l += " " + formatter::fw(v, 7, 5);
      want.push_back(l);
    }
  EXPECT_EQ(kvtest::lines_of(everyone), want);
}

// Every pair within a pedigree, beside its relationship.  A pair with no
// marker typed in both has no estimate ("x", not 0: a parent and child of
// an untyped pedigree would otherwise read as unrelated).
TEST(Ibskin, WithinPedigreesBesideThePedigreeRelationship) {
  std::vector<pedbuilder::Pedigree> peds = {
      {"FAM1", {{"A", "", "", 1, {{1, 2}, {1, 1}}}, {"B", "", "", 2, {{1, 2}, {1, 2}}}, {"C", "", "", 1, {}}}},
      {"UNTYPED", {{"P", "", "", 1, {}}, {"Q", "", "", 2, {}}, {"K", "P", "Q", 1, {}}}}};
  ped_class::Ped_data w;
  pedbuilder::build(w, peds, layout(2, 0));
  loci({1, 1});
  const auto lines = kvtest::lines_of(run_ibskin(ibskin::within, X, w, -1));
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "Pedigree   Person-1       Person-2        emp-R      R    Markers");
  EXPECT_EQ(lines[1].substr(0, 34), "FAM1       B              A       ");
  EXPECT_NE(lines[1].substr(41, 6), "     x");
  EXPECT_EQ(lines[1].substr(47), " 0.0000          2");
  EXPECT_EQ(lines[2], "FAM1       C" + std::string(14, ' ') + "A" + std::string(14, ' ') + "     x 0.0000          0");
  EXPECT_EQ(lines[4], "UNTYPED    Q              P                   x 0.0000          0");
  EXPECT_EQ(lines[5], "UNTYPED    K              P                   x 0.5000          0");
  EXPECT_EQ(lines[6], "UNTYPED    K              Q                   x 0.5000          0");
}

TEST(Ibskin, FoundersAndTraitSubsets) {
  // Founders A, B and their child C; A and C affected (value 2).
  std::vector<pedbuilder::Pedigree> peds = {{"P1",
                                             {{"A", "", "", 1, {{1, 2}, {1, 1}}, {2}},
                                              {"B", "", "", 2, {{1, 1}, {1, 2}}, {1}},
                                              {"C", "A", "B", 1, {{1, 1}, {1, 1}}, {2}}}}};
  ped_class::Ped_data w;
  pedbuilder::build(w, peds, layout(2, 1));
  loci({1, 1}, {10});
  auto pairs = [](const std::string& out) {
    std::vector<std::string> r;
    for (const std::string& l : kvtest::lines_of(out))
      if (l.rfind("P1 ", 0) == 0) r.push_back(l.substr(0, 9));
    return r;
  };
  EXPECT_EQ(pairs(run_ibskin(ibskin::founders, X, w, -1)), std::vector<std::string>{"P1 A P1 B"});
  const std::string out = run_ibskin(ibskin::trait_subset, 19, w, 0);
  EXPECT_EQ(pairs(out), std::vector<std::string>{"P1 A P1 C"});
  EXPECT_NE(out.find("Subsetting on \"t1\"\nNOTE:  Proband defined as trait value being present.\n"
                     "Number of individuals = 2\n"),
            std::string::npos);
}

TEST(Empkin, MarkerEstimatesReplaceThePedigreeValuesOffTheDiagonal) {
  const int markers = 40;
  auto peds = random_unrelated(4, markers, 9u);
  peds[0].members[3].g.assign(markers, {X, X});
  ped_class::Ped_data w;
  pedbuilder::build(w, peds, layout(markers, 0));
  loci(std::vector<int>(markers, 1));
  std::vector<double> a(kinship::kinsize(4) + 1, 0.0);
  const std::string out = kvtest::capture([&] { ibskin::empkin(1, w, a, 2); });
  std::int32_t n = 0, shared = 0;
  alleles_class::Allele_array set;
  ibskin::load_allele_array(locus_data::nloci, locus_data::loctyp, locus_data::locpos, w, n, set);
  ibskin::Ibs_table t;
  ibskin::ibskin_one(2, 1, locus_data::locpos, set, w, shared, t);
  double k0, k1, k2;
  ibskin::emibskin(n, shared, t, k0, k1, k2, 0);
  EXPECT_NEAR(a[ix(kinship::kinpos(2, 1))], 0.5 * k1 + k2, 1e-9);
  for (int r = 1; r <= 4; ++r) EXPECT_EQ(a[ix(kinship::kinpos(r, r))], 1.0);
  for (int c = 1; c <= 3; ++c) EXPECT_EQ(a[ix(kinship::kinpos(4, c))], 0.0);  // untyped: pedigree value
  EXPECT_EQ(out.substr(0, 30), "Mean number of markers used = ");
  EXPECT_EQ(kvtest::lines_of(out).size(), 5u);
}

TEST(Ibspca, DoubleCentring) {
  std::vector<double> a = {0, 1, 0, 1};
  ibspca::dcentre(2, 2, a);
  EXPECT_DOUBLE_EQ(a[1], 0.5);
  EXPECT_DOUBLE_EQ(a[2], -0.5);
  EXPECT_DOUBLE_EQ(a[3], 0.5);
  // Rows of a double-centred matrix sum to zero.
  std::vector<double> b = {0, 1, 0.2, 3, 0.5, -1, 2};
  ibspca::dcentre(3, 3, b);
  for (int i = 1; i <= 3; ++i) {
    double sum = 0.0;
    for (int j = 1; j <= 3; ++j) sum += b[ix(kinship::kinpos(i, j))];
    EXPECT_NEAR(sum, 0.0, 1e-12);
  }
}

TEST(Ibspca, ScalingCoordinatesAndComponentsThatDoNotExist) {
  // A and B share 3 of 4 alleles over 2 markers: S = 0.75, so the scaling
  // axis puts them at +-sqrt(1 - 0.75)/2; C is untyped, P2 inactive.
  std::vector<pedbuilder::Pedigree> peds = {
      {"P1", {{"A", "", "", 1, {{1, 1}, {1, 2}}, {5, 5, 5}}, {"B", "", "", 2, {{1, 1}, {2, 2}}, {5, 5, 5}},
              {"C", "", "", 1, {}, {5, 5, 5}}}},
      {"P2", {{"D", "", "", 1, {{1, 2}, {1, 2}}, {7, 7, 7}}}, 0}};
  ped_class::Ped_data w;
  pedbuilder::build(w, peds, layout(2, 3));
  loci({1, 1}, {9, 9, 9});
  const std::vector<std::int32_t> order = {0, 19, 20, 21};
  using namespace locus_data;
  const std::string out =
      kvtest::capture([&] { ibspca::ibspca(ibspca::scaling, nloci, loc, loctyp, locpos, 3, order, w, 0); });
  EXPECT_NE(out.find("There are 2 potentially useful individuals."), std::string::npos);
  EXPECT_NE(out.find("Writing loadings on first 3 components to: \"t1\" \"t2\" \"t3\"."), std::string::npos);
  EXPECT_EQ(out.find("th pair completed"), std::string::npos);  // interval 0: no progress lines
  EXPECT_NEAR(std::fabs(ped_class::plocus_el(w, 1, 1)), 0.25, 1e-12);
  EXPECT_NEAR(ped_class::plocus_el(w, 1, 1), -ped_class::plocus_el(w, 2, 1), 1e-12);
  for (int i = 1; i <= 2; ++i) EXPECT_EQ(ped_class::plocus_el(w, i, 3), basics::missing_real);  // no third
  for (int q = 1; q <= 3; ++q) {
    EXPECT_EQ(ped_class::plocus_el(w, 3, q), basics::missing_real);  // not useful
    EXPECT_EQ(ped_class::plocus_el(w, 4, q), 7.0);                    // inactive: kept
  }
  // Components: the eigenvector entries themselves, +-1/sqrt(2) on the
  // larger eigenvalue 1 + S.
  const std::string pca =
      kvtest::capture([&] { ibspca::ibspca(ibspca::components, nloci, loc, loctyp, locpos, 1, order, w, 1); });
  EXPECT_NEAR(std::fabs(ped_class::plocus_el(w, 1, 1)), std::sqrt(0.5), 1e-12);
  EXPECT_NE(pca.find("Variances for the principal components\n           1.750    \n"), std::string::npos) << pca;
  EXPECT_NE(pca.find("A                         1.000\nB                         0.750 1.000\n"), std::string::npos);
}

TEST(Ibspca, NoActiveMarker) {
  std::vector<pedbuilder::Pedigree> peds = {{"P1", {{"A", "", "", 1, {{1, 1}}, {5}}}}};
  ped_class::Ped_data w;
  pedbuilder::build(w, peds, layout(1, 1));
  loci({1 + 16}, {9});
  using namespace locus_data;
  const std::vector<std::int32_t> order = {0, 18};
  const std::string out =
      kvtest::capture([&] { ibspca::ibspca(ibspca::components, nloci, loc, loctyp, locpos, 1, order, w, 0); });
  EXPECT_EQ(out.substr(out.size() - 19), "No active markers!\n");
  EXPECT_EQ(ped_class::plocus_el(w, 1, 1), 5.0);
}

}  // namespace
