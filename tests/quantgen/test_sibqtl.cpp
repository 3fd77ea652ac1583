// Sibship variance-component linkage and the marker window: the window's
// rules on a small locus table, the report and table line of one marker
// (no pairs, half sibs, lod and P from the chi-square), and the share of
// small P-values at an unlinked marker.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"
#include "dataset/allele_frequencies.hpp"
#include "dataset/locus_types.hpp"
#include "foundations/basics.hpp"
#include "numerics/statfuns.hpp"
#include "quantgen/sibqtl.hpp"

namespace {

using pedfix::Family;
using pedfix::female;
using pedfix::male;
using pedfix::Member;

constexpr double miss = basics::missing_real;
constexpr std::int32_t M = locus_types::marker, Q = locus_types::quantitative;

struct Window {
  std::int32_t core_before, nmark, core_after;
  std::vector<std::int32_t> marks;
};

TEST(NearLoc, WindowsEndAtChromosomeSamePositionDistanceAndSize) {
  // 1 m1 chr1 0.00; 2 a trait; 3 m3 chr1 0.05; 4 m4 chr1 0.08; 5 m5 chr2
  // 0.06; 6 m6 chr2 0.06; 7 m7 chr2 0.30; 8 m8 without a position; 9 m9
  // chr2 0.31.
  const std::vector<std::string> loc{"", "m1", "t", "m3", "m4", "m5", "m6", "m7", "m8", "m9"};
  const std::vector<std::int32_t> typ{0, M, Q, M, M, M, M, M, M, M};
  const std::vector<std::string> grp{"", "1 ", "  ", "1 ", "1 ", "2 ", "2 ", "2 ", "2 ", "2 "};
  const std::vector<double> map{0, 0.0, miss, 0.05, 0.08, 0.06, 0.06, 0.30, miss, 0.31};
  const sibqtl::Map_view v{9, loc, typ, grp, map};
  std::vector<std::int32_t> marks;
  auto run = [&](std::int32_t core, double dist, std::int32_t most) {
    Window w{core, 0, core, {}};
    sibqtl::nearloc(w.core_after, dist, most, v, w.nmark, marks, 0);
    for (std::int32_t t = 1; t <= w.nmark; ++t) w.marks.push_back(marks[static_cast<std::size_t>(t)]);
    return w;
  };
  struct Case {
    std::int32_t core;
    double dist;
    std::int32_t most;
    std::vector<std::int32_t> want;
    std::int32_t next;
  };
  const std::vector<Case> cases{
      // The trait between m1 and m3 is passed over; m5 on chromosome 2
      // ends the window although it is within the distance.
      {1, 0.1, 10, {1, 3, 4}, 5},
      // At most two markers.
      {1, 0.1, 2, {1, 3}, 4},
      // m4 at 0.08 is 0.08 beyond m1: not within 0.08.
      {1, 0.08, 10, {1, 3}, 4},
      // m6 at m5's own position ends m5's window.
      {5, 0.5, 10, {5}, 6},
      // m8 without a position ends m6's window after m7.
      {6, 0.5, 10, {6, 7}, 8},
      // A marker without a position is a window of one.
      {8, 0.5, 10, {8}, 9},
      // A trait starts no window.
      {2, 0.5, 10, {}, 3},
      // Beyond the last locus.
      {10, 0.5, 10, {}, 11},
  };
  for (const Case& c : cases) {
    const Window w = run(c.core, c.dist, c.most);
    EXPECT_EQ(w.marks, c.want) << "core " << c.core;
    EXPECT_EQ(w.core_after, c.next) << "core " << c.core;
  }
}

struct Sib_run {
  double pval = -1.0;
  std::string out;
};

Sib_run run_sibqtl(ped_class::Ped_data& ped, std::int32_t plevel) {
  alleles_class::Allele_data buf;
  freq(1, locus_types::marker, 0, ped, buf);
  sibqtl::Sib_options o{.trait = "qt", .traitcol = 1, .marker = "m", .markercol = 1, .plevel = plevel};
  sibqtl::Sib_room room;
  Sib_run r;
  r.out = kvtest::capture([&] { sibqtl::sibqtl(o, buf, ped, room, r.pval); });
  return r;
}

double after(const std::string& out, const std::string& label) {
  const auto p = out.find(label);
  return p == std::string::npos ? std::nan("") : std::strtod(out.c_str() + p + label.size(), nullptr);
}

TEST(SibQtl, NoPairsHalfSibsAndTheLodScore) {
  // One typed child per sibship: no pair, the no-pair line and P 1.
  ped_class::Ped_data lone = pedfix::build(
      {Family(2, {Member(0, 0, male, {{1, 2}}), Member(0, 0, female, {{1, 1}}), Member(1, 2, male, {{1, 1}}, {2.0}),
                  Member(1, 2, male, {}, {3.0})})},
      1, 1);
  const Sib_run none = run_sibqtl(lone, 0);
  EXPECT_EQ(none.pval, 1.0);
  EXPECT_EQ(none.out, "m                         0    -          0.0 1.0000 1.0000      0 VC     \n");
  // Half sibs stored side by side (same mother, two fathers) are two
  // sibships; with full sibships beside them the fit runs.
  std::mt19937 g(5);
  std::normal_distribution<double> d;
  std::vector<Family> fams;
  fams.push_back(Family(3, {Member(0, 0, male, {{1, 2}}), Member(0, 0, female, {{1, 2}}),
                            Member(0, 0, male, {{2, 2}}), Member(1, 2, male, {{1, 2}}, {d(g)}),
                            Member(1, 2, female, {{1, 1}}, {d(g)}), Member(3, 2, male, {{2, 2}}, {d(g)}),
                            Member(3, 2, male, {{1, 2}}, {d(g)})}));
  for (int k = 0; k < 12; ++k) {
    std::vector<Member> m{Member(0, 0, male, {{1, 2}}), Member(0, 0, female, {{1, 2}})};
    const double shared = d(g);
    for (int i = 0; i < 3; ++i) {
      const int a = 1 + (g() & 1), b = 1 + (g() & 1);
      m.push_back(Member(1, 2, i % 2 ? female : male, {{std::min(a, b), std::max(a, b)}}, {shared + d(g)}));
    }
    fams.push_back(Family(2, m));
  }
  ped_class::Ped_data ped = pedfix::build(fams, 1, 1);
  const Sib_run r = run_sibqtl(ped, 1);
  EXPECT_EQ(after(r.out, "Number of sibships         = "), 14.0);
  EXPECT_EQ(after(r.out, "Number of observations     = "), 40.0);
  EXPECT_NE(r.out.find("VC linkage analysis for \"qt\" v \"m\""), std::string::npos);
  const double chi2 = after(r.out, "Linkage chi-square (lod)   = ");
  const auto open = r.out.find('(', r.out.find("Linkage chi-square (lod)   = ") + 30);
  const double lod = std::strtod(r.out.c_str() + open + 1, nullptr);
  EXPECT_NEAR(lod, chi2 * 0.217142, 0.006);
  EXPECT_NEAR(r.pval, statfuns::chip(std::max(chi2, 0.0), 1), 1e-2 * (r.pval + 1e-3));
  // The table line carries the pairs: one in each half sibship of two, 36
  // in the 12 sibships of three.
  const Sib_run line = run_sibqtl(ped, 0);
  EXPECT_EQ(line.out.substr(0, 27), "m                        38");
}

TEST(SibQtl, UnlinkedMarkerCalibration) {
  // Sibships of four with a shared family effect, the marker unlinked:
  // the one-sided boundary test is referred to the full chi-square, so at
  // most the nominal share is below 0.05.
  std::mt19937 g(321);
  std::normal_distribution<double> d;
  const int reps = 300;
  int below = 0;
  for (int rep = 0; rep < reps; ++rep) {
    std::vector<Family> fams;
    for (int k = 0; k < 40; ++k) {
      std::vector<Member> m{Member(0, 0, male, {{1, 2}}), Member(0, 0, female, {{1, 2}})};
      const double shared = 0.8 * d(g);
      for (int i = 0; i < 4; ++i) {
        const int a = 1 + (g() & 1), b = 1 + (g() & 1);
        m.push_back(Member(1, 2, i % 2 ? female : male, {{std::min(a, b), std::max(a, b)}}, {shared + d(g)}));
      }
      fams.push_back(Family(2, m));
    }
    ped_class::Ped_data ped = pedfix::build(fams, 1, 1);
    if (run_sibqtl(ped, -2).pval < 0.05) ++below;
  }
  EXPECT_LE(static_cast<double>(below) / reps, 0.065);
}

}  // namespace
