// Tabulation: the Kruskal-Wallis test worked by hand, with ties and with
// weights, against R's kruskal.test, and under the null; the one-line
// summaries and listings; the layouts of small cross tables; the pedigree
// tables and Tarone's test; typing counts by stratum; and the calibration
// of the table chi-square under independence.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"
#include "common/r_peer.hpp"
#include "common/pedbuilder.hpp"
#include "common/pedbuilder.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "dataset/locus_data.hpp"
#include "dataset/pending_snps.hpp"
#include "dataset/valuetext.hpp"
#include "descriptive/pedtables.hpp"
#include "descriptive/strattyp.hpp"
#include "descriptive/tabulation.hpp"
#include "foundations/contingency_table.hpp"
#include "foundations/rngs.hpp"
#include "numerics/ctables.hpp"
#include "numerics/statfuns.hpp"
#include "foundations/basics.hpp"

namespace {

namespace ld = locus_data;
namespace ct = contingency_table;
using llfix::add_locus;
constexpr double X = basics::missing_real;

// Loci g (grouping) and x (analysed), both quantitative.
struct Two_loci {
  int g, x;
  Two_loci() {
    llfix::reset_loci();
    g = add_locus("g", 9, "", X, "", 1);
    x = add_locus("x", 9, "", X, "", 2);
  }
  std::vector<std::int32_t> list() const { return {0, g, x}; }
};

// The Kruskal-Wallis test of groups of values (with counts), its P and
// printout.
struct Kw {
  double p = -1.0;
  std::string out;
};
Kw kruskal(const std::vector<std::vector<double>>& groups, const std::vector<std::vector<int>>& counts = {}) {
  Two_loci l;
  ct::Table_data t, gt, vt;
  ct::setup_table(2, 100, t);
  for (std::size_t k = 0; k < groups.size(); ++k)
    for (std::size_t i = 0; i < groups[k].size(); ++i)
      ct::insert_table(2, {0.0, k + 1.0, groups[k][i]}, t, counts.empty() ? 1 : counts[k][i]);
  ct::setup_table(1, 100, gt);
  ct::marginal_table(1, {0, 1}, t, gt);
  ct::setup_table(1, 100, vt);
  ct::marginal_table(1, {0, 2}, t, vt);
  Kw r;
  r.out = kvtest::capture(
      [&] { tabulation::kwtest(2, l.list(), ld::loc, ld::loctyp, ld::locnotes, gt, vt, t, 9, 4, r.p); });
  ct::clean_table(t);
  ct::clean_table(gt);
  ct::clean_table(vt);
  return r;
}

TEST(Kwtest, WorkedExample) {
  // Ranks 1 2 3 | 4 5: S = 36/3 + 81/2 = 52.5, H = 12 S/30 - 18 = 3.
  const Kw r = kruskal({{1, 2, 3}, {4, 5}});
  EXPECT_NEAR(r.p, statfuns::chip(3.0, 1), 1e-12);
  EXPECT_EQ(r.out,
            "\n"
            "                      x                   \n"
            "    g            Mean              SD       Count\n"
            "---------- ---------------------------------------\n"
            "     1              2.0000         1.0000       3\n"
            "     2              4.5000         0.7071       2\n"
            "\n"
            "No. usable observations = 5\n"
            "Kruskal-Wallis H        =   3.0     df=  1 (P=0.0833)\n");
}

TEST(Kwtest, TiesAndWeights) {
  // One distinct value: no tie correction is possible, H = 0 and P = 1.
  const Kw tied = kruskal({{7, 7}, {7}, {7, 7, 7}});
  EXPECT_EQ(tied.p, 1.0);
  EXPECT_NE(tied.out.find("Kruskal-Wallis H        =   0.0     df=  2 (P=1.0000)"),
            std::string::npos)
      << tied.out;
  // A group of one has SD 0 (divisor 1); a cell of count 3 acts as three
  // tied observations.
  const Kw w = kruskal({{1, 2}, {3}}, {{3, 1}, {1}});
  const Kw u = kruskal({{1, 1, 1, 2}, {3}});
  EXPECT_NEAR(w.p, u.p, 1e-12);
  EXPECT_NE(w.out.find("     2              3.0000         0.0000       1\n"), std::string::npos)
      << w.out;
}

TEST(Kwtest, ManyTiesDoNotOverflow) {
  // 2000 observations in 3 values: N^3 - N exceeds 32 bits.
  std::vector<std::vector<double>> g(2);
  std::vector<std::vector<int>> c(2);
  g[0] = {1, 2, 3};
  c[0] = {500, 300, 200};
  g[1] = {1, 2, 3};
  c[1] = {200, 300, 500};
  const Kw r = kruskal(g, c);
  // Values 1, 2, 3 seen 700, 600, 700 times: mid-ranks 350.5, 1000.5,
  // 1650.5; R1 = 805500, R2 = 1195500; T = 2 (700^3 - 700) + 600^3 - 600,
  // D = 1 - T/(2000^3 - 2000).
  const double s = (805500.0 * 805500.0 + 1195500.0 * 1195500.0) / 1000.0;
  const double t = 2.0 * (700.0 * 700.0 * 700.0 - 700.0) + 600.0 * 600.0 * 600.0 - 600.0;
  const double d = 1.0 - t / (8.0e9 - 2000.0);
  const double h = (12.0 * s / (2000.0 * 2001.0) - 3.0 * 2001.0) / d;
  EXPECT_NEAR(r.p, statfuns::chip(h, 1), 1e-12);
}

TEST(Kwtest, NullCalibration) {
  // Three groups of 10 normal values: P below 0.05 in about 5% of samples.
  rngs::set_rng_seeds(21, 5, 1999);
  int below = 0;
  const int reps = 1000;
  for (int rep = 0; rep < reps; ++rep) {
    std::vector<std::vector<double>> g(3);
    for (auto& v : g)
      for (int i = 0; i < 10; ++i) v.push_back(rngs::randn());
    if (kruskal(g).p < 0.05) ++below;
  }
  const double rate = static_cast<double>(below) / reps;
  EXPECT_GT(rate, 0.03);
  EXPECT_LT(rate, 0.07);
}

TEST(KwtestPeer, AgreesWithKruskalTest) {
  if (!rpeer::have_r()) GTEST_SKIP() << "Rscript not available: skipped";
  const std::vector<std::vector<std::vector<double>>> cases = {
      {{2.1, 3.4, 1.9, 5.0}, {6.2, 7.1, 4.4}, {3.3, 2.0, 8.5, 9.1, 0.5}},
      {{1, 1, 2, 3}, {2, 2, 3, 4, 4}, {1, 4, 4, 5}},  // ties
      {{10, 11, 12}, {1, 2, 3}},
  };
  std::ostringstream s;
  for (const auto& c : cases) {
    s << "cat(sprintf('%.12g', kruskal.test(list(";
    for (std::size_t k = 0; k < c.size(); ++k) {
      s << (k ? "," : "") << "c(";
      for (std::size_t i = 0; i < c[k].size(); ++i) s << (i ? "," : "") << c[k][i];
      s << ")";
    }
    s << "))$p.value), sep = '\\n')\n";
  }
  const std::vector<double> peer = rpeer::run(s.str());
  ASSERT_EQ(peer.size(), cases.size());
  for (std::size_t k = 0; k < cases.size(); ++k)
    EXPECT_NEAR(kruskal(cases[k]).p, peer[k], 1e-9 + 1e-7 * peer[k]) << "case " << k;
}

// A one-dimension table of values with counts.
ct::Table_data one_way(const std::vector<std::pair<double, int>>& cells) {
  ct::Table_data t;
  ct::setup_table(1, 30, t);
  for (const auto& [v, n] : cells) ct::insert_table(1, {0.0, v}, t, n);
  return t;
}

TEST(Onetab, SummaryLineForms) {
  ct::Table_data aff = one_way({{2, 30}, {1, 70}});
  EXPECT_EQ(kvtest::capture([&] { tabulation::onetab("a   ", 10, "", aff, 5, 9, 4); }),
            "a    x:     5       y:    30       n:    70\n");
  ct::Table_data six = one_way({{1, 1}, {2, 2}, {3, 1}, {4, 1}, {5, 1}, {6, 3}});
  EXPECT_EQ(kvtest::capture([&] { tabulation::onetab("q", 9, "", six, 0, 9, 4); }),
            "q x:     0       1:     1       2:     2       3:     1       4:     1       5:     1"
            "       6:     3\n");
  ct::Table_data seven = one_way({{1, 1}, {2, 2}, {3, 1}, {4, 1}, {5, 1}, {6, 3}, {7.5, 1}});
  EXPECT_EQ(kvtest::capture([&] { tabulation::onetab("q", 9, "", seven, 2, 9, 4); }),
            "q x:     2       y:    10 (7 unique values      1 ...7.5)\n");
}

// Quantitative levels show the shortest decimals that read back as the
// value, the point in the column of the fixed form; a value whose shortest
// text needs more decimals than the field holds keeps the rounded form.
TEST(LevelText, ShortestDecimalsThatReadBack) {
  struct Case { double v; int l; const char* want; };
  const Case cases[] = {
      {50.92, 20, "  50.92             "}, {50.93, 20, "  50.93             "},
      {0.1, 10, "   0.1    "},             {1e-5, 10, "   0.00001"},
      {1e-5, 7, "   0.00"},                {-2.25, 10, "  -2.25   "},
      {0.30000000000000004, 20, "   0.300000000000000"},
  };
  for (const Case& c : cases) {
    const std::string t = tabulation::level_text(c.v, 9, "", 9, 4, c.l);
    EXPECT_EQ(t, std::string(c.want).substr(0, static_cast<std::size_t>(c.l))) << c.v;
  }
  // Whole values, markers and labelled types are as wrtrait writes them.
  EXPECT_EQ(tabulation::level_text(51.0, 9, "", 9, 4, 20), wrtrait(51.0, 9, "", 9, 4, 20));
  EXPECT_EQ(tabulation::level_text(2.0, 10, "", 9, 4, 10), wrtrait(2.0, 10, "", 9, 4, 10));
}

TEST(Listab, ColumnWidthsAndTotalLine) {
  Two_loci l;
  ct::Table_data t = one_way({{1, 3}, {2, 1}});
  const std::string out = kvtest::capture(
      [&] { tabulation::listab(1, {0, l.x}, ld::loc, ld::loctyp, ld::locnotes, t, 12, 9, 4); });
  EXPECT_EQ(out,
            "         x              Count  Percent\n"
            "---------------------------------------\n"
            "     1                     3     75.0\n"
            "     2                     1     25.0\n"
            "---------------------------------------\n"
            "               Total       4 (and 12 missing)\n");
  // Three variables: columns of 10.
  const int z = add_locus("z", 9, "", X, "", 3);
  ct::Table_data t3;
  ct::setup_table(3, 10, t3);
  ct::insert_table(3, {0.0, 1, 2, 3}, t3, 2);
  const std::string out3 = kvtest::capture(
      [&] { tabulation::listab(3, {0, l.g, l.x, z}, ld::loc, ld::loctyp, ld::locnotes, t3, 0, 9, 4); });
  EXPECT_EQ(out3,
            "    g          x          z         Count  Percent\n"
            "---------------------------------------------------\n"
            "     1          2          3           2    100.0\n"
            "---------------------------------------------------\n"
            "     Total                             2 (and 0 missing)\n");
}

// One-person families with a genotype at marker 1 and values of traits 1
// and 2 (value columns 1 and 2).
struct Persons {
  ped_class::Ped_data ped;
  int a, q, m;
  Persons(const std::vector<std::tuple<pedfix::Genotype, double, double>>& rows) {
    llfix::reset_loci();
    a = add_locus("a", 10, "", X, "", 1);
    q = add_locus("q", 9, "", X, "", 2);
    m = add_locus("m", 1, "", X, "", 1);
    std::vector<pedfix::Family> fams;
    for (const auto& [g, va, vq] : rows)
      fams.push_back(pedfix::Family(1, {pedfix::Member(0, 0, pedfix::male, {g}, {va, vq})}));
    ped = pedfix::build(fams, 1, 2);
  }
  std::string tab(std::vector<std::int32_t> list, std::int32_t mode = 1, std::int32_t showmiss = 0) {
    double p = -1.0;
    return kvtest::capture([&] {
      tabulation::xtab(mode, showmiss, X, static_cast<std::int32_t>(list.size()) - 1, list, ld::nloci, ld::loc,
           ld::locpos, ld::loctyp, ld::locnotes, ped, 0, 9, 4, p, 0);
    });
  }
};

TEST(Xtab, LayoutChoice) {
  std::vector<std::tuple<pedfix::Genotype, double, double>> rows;
  for (int i = 0; i < 24; ++i)
    rows.push_back({{1, i % 3 == 0 ? 2 : 1}, i % 2 ? 2.0 : 1.0, static_cast<double>(i)});
  Persons d(rows);
  // A quantitative last variable in two groups: Kruskal-Wallis.
  EXPECT_NE(d.tab({0, d.a, d.q}).find("Kruskal-Wallis H"), std::string::npos);
  // 24 groups of a quantitative first variable: the listing.
  const std::string wide = d.tab({0, d.q, d.a});
  EXPECT_NE(wide.find("Count  Percent"), std::string::npos) << wide;
  // The marker against affection: three genotype columns, 2/2 empty.
  const std::string gt = d.tab({0, d.a, d.m});
  EXPECT_NE(gt.find("1/1          1/2          2/2  Allele Freq  Exact HWE-P"), std::string::npos)
      << gt;
  // Two levels as columns: odds ratios against the first row.
  const std::string odds = d.tab({0, d.m, d.a});
  EXPECT_NE(odds.find("Odds Ratio (95%CI)"), std::string::npos) << odds;
  EXPECT_NE(odds.find("      1.00\n"), std::string::npos) << odds;
  // The yes/no table, or with missing values shown the r x c table.
  EXPECT_NE(d.tab({0, d.a, d.a}).find("Odds Ratio ="), std::string::npos);
  EXPECT_NE(d.tab({0, d.a, d.a}, 1, 1).find("LR contingency chi-square"), std::string::npos);
  // Kruskal-Wallis forced, with more than 7 groups.
  EXPECT_NE(d.tab({0, d.q, d.a}, 2).find("Kruskal-Wallis H"), std::string::npos);
  // Five variables are listed.
  EXPECT_NE(d.tab({0, d.a, d.a, d.m, d.a, d.a}).find("(and 0 missing)"), std::string::npos);
}

TEST(Xtab, NoCompleteObservations) {
  Persons d({{{X, X}, X, 1.0}, {{X, X}, X, 2.0}});
  EXPECT_NE(d.tab({0, d.a, d.q}).find("No complete observations."), std::string::npos);
  EXPECT_EQ(d.tab({0, d.a}), "a                    x:     2       y:     0       n:     0\n");
}

TEST(Tarone, WorkedExample) {
  // Affected 6/6, 4/6, 0/5, 1/5: p = 0.5; X2 = 13.467, T = 52^2/200 = 13.52,
  // intraclass correlation 0.6069 (worked by hand).
  const pedtables::Tarone_result r = pedtables::tarone_test({6, 4, 0, 1}, {6, 6, 5, 5});
  EXPECT_NEAR(r.x2, 6.0 + 1.0 / 1.5 + 5.0 + 1.8, 1e-12);
  EXPECT_NEAR(r.px2, statfuns::chip(r.x2, 3), 1e-14);
  EXPECT_NEAR(r.t, 13.52, 1e-12);
  EXPECT_NEAR(r.icc, 0.60693, 5e-5);
}

TEST(Tarone, EdgeCases) {
  using pedfix::Family;
  using pedfix::Member;
  auto fam = [](std::vector<double> v) {
    std::vector<Member> m;
    for (double x : v) m.push_back(Member(0, 0, pedfix::male, {}, {x}));
    return Family(static_cast<std::int32_t>(v.size()), m);
  };
  // All unaffected: counts only.
  auto none = pedfix::build({fam({1, 1}), fam({1, X})}, 0, 1);
  const std::string out0 = kvtest::capture([&] { pedtables::tarone(1, none, 0); });
  EXPECT_NE(out0.find("   Proportion affected = 0.0000\n"), std::string::npos) << out0;
  EXPECT_EQ(out0.find("Chi-square"), std::string::npos);
  // One pedigree with observed members (the other has none): df 0, P 1;
  // the empty one is listed but not counted.
  auto one = pedfix::build({fam({1, 2, 2}), fam({X, X})}, 0, 1);
  const std::string out1 = kvtest::capture([&] { pedtables::tarone(1, one, 0); });
  EXPECT_NE(out1.find("F2              0 (0.0000)         0        2\n"), std::string::npos) << out1;
  EXPECT_NE(out1.find("   Number of pedigrees = 1\n"), std::string::npos);
  EXPECT_NE(out1.find("(df=   0, P=1.0000)"), std::string::npos) << out1;
  // Every pedigree with one observed member: the score test and the
  // intraclass correlation are not numbers.
  auto single = pedfix::build({fam({1}), fam({2}), fam({1})}, 0, 1);
  const std::string out2 = kvtest::capture([&] { pedtables::tarone(1, single, -1); });
  EXPECT_EQ(out2.find("Pedigree    Affected"), std::string::npos);
  EXPECT_NE(out2.find("    Tarone Score Test  =           - (P=-)\n"), std::string::npos) << out2;
  EXPECT_NE(out2.find("Intraclass correlation =             -\n"), std::string::npos) << out2;
}

TEST(Tarone, NullCalibration) {
  // 60 pedigrees of 3 to 6 members, affection independent with risk 0.3:
  // both tests reject at 5% about 5% of the time.
  rngs::set_rng_seeds(77, 88, 99);
  int below_x2 = 0, below_t = 0;
  const int reps = 1000;
  for (int rep = 0; rep < reps; ++rep) {
    std::vector<double> y, n;
    for (int j = 0; j < 60; ++j) {
      const int size = 3 + j % 4;
      int aff = 0;
      for (int i = 0; i < size; ++i) aff += rngs::random() < 0.3f ? 1 : 0;
      y.push_back(aff);
      n.push_back(size);
    }
    const pedtables::Tarone_result r = pedtables::tarone_test(y, n);
    below_x2 += r.px2 < 0.05 ? 1 : 0;
    below_t += r.pt < 0.05 ? 1 : 0;
  }
  EXPECT_GT(below_x2, 25);
  EXPECT_LT(below_x2, 75);
  EXPECT_GT(below_t, 25);
  EXPECT_LT(below_t, 75);
}

TEST(Rctest, TableChiSquareNullCalibration) {
  // 3 x 4 tables of 200 independent pairs: the asymptotic P of G below 0.05
  // about 5% of the time.
  rngs::set_rng_seeds(3, 1, 4);
  int below = 0;
  const int reps = 1000;
  for (int rep = 0; rep < reps; ++rep) {
    std::vector<std::int32_t> t(13, 0);
    for (int k = 0; k < 200; ++k) {
      const int i = static_cast<int>(rngs::random() * 3.0f), j = static_cast<int>(rngs::random() * 4.0f);
      ++t[static_cast<std::size_t>(i * 4 + j + 1)];
    }
    std::vector<double> e;
    const std::string out = kvtest::capture([&] { ctables::rctest(3, 4, t, e, 0); });
    const auto at = out.find("Asymptotic P-value = ");
    ASSERT_NE(at, std::string::npos);
    if (std::strtod(out.c_str() + at + 21, nullptr) < 0.05) ++below;
  }
  EXPECT_GT(below, 30);
  EXPECT_LT(below, 70);
}

TEST(Strattyp, MissedCategoriesAndFlags) {
  // grp in 3 levels; m typed in everybody, n in level 1 only, d dropped.
  llfix::reset_loci();
  const int grp = add_locus("grp", 9, "", X, "", 1);
  const int m = add_locus("m", 1, "", X, "", 1);
  const int n = add_locus("n", 1, "", X, "", 3);
  const int d = add_locus("d", 1 + 16, "", X, "", 5);
  std::vector<pedfix::Family> fams;
  for (int i = 0; i < 6; ++i) {
    const double g = 1 + i % 3;
    fams.push_back(pedfix::Family(
        1, {pedfix::Member(0, 0, pedfix::male,
                           {{1, 2}, g == 1 ? pedfix::Genotype{1, 1} : pedfix::Genotype{X, X}, {1, 1}},
                           {g})}));
  }
  fams.push_back(pedfix::Family(1, {pedfix::Member(0, 0, pedfix::male, {{1, 1}}, {X})}));
  auto ped = pedfix::build(fams, 3, 1);
  ld::setup_stat("typ grp", 1);
  std::vector<std::int32_t> order;
  std::int32_t nord = 0;
  const std::string out = kvtest::capture([&] {
    strattyp::strattyp(grp, ld::nloci, ld::loc, ld::loctyp, ld::locpos, ld::locnotes, order, nord, ped,
             ld::locstat, 0);
  });
  EXPECT_EQ(ld::locstat[grp], 0.0);
  EXPECT_EQ(ld::locstat[m], 0.0);
  EXPECT_EQ(ld::locstat[n], 2.0);
  EXPECT_EQ(ld::locstat[d], X);  // dropped: not examined below plevel 2
  EXPECT_EQ(nord, 2);
  EXPECT_NE(out.find("m                 2 (100.0%)    2 (100.0%)    2 (100.0%) \n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("Mean typed        2.0           1.0           1.0       \n"), std::string::npos)
      << out;
  // The untyped flags read as chosen for the members with the trait.
  EXPECT_EQ(ped.untyped[1], 0);
  EXPECT_EQ(ped.untyped[7], 1);
  // At plevel 2 the dropped marker is listed with nobody typed: all 3 missed.
  kvtest::capture([&] {
    strattyp::strattyp(grp, ld::nloci, ld::loc, ld::loctyp, ld::locpos, ld::locnotes, order, nord, ped,
             ld::locstat, 2);
  });
  EXPECT_EQ(ld::locstat[d], 3.0);
  EXPECT_EQ(nord, 3);
  // Silent below -1.
  EXPECT_EQ(kvtest::capture([&] {
              strattyp::strattyp(grp, ld::nloci, ld::loc, ld::loctyp, ld::locpos, ld::locnotes, order, nord,
                       ped, ld::locstat, -2);
            }),
            "");
}

}  // namespace

// `tab` of loci whose SNPs are still .bed records prints the lines it
// prints once the records are written into the store: the records' lines
// are made blocks at a time on the threads and printed in locus order
// among the other loci's.  Loci of every marker kind, dropped loci and an
// empty slot; more loci than a piece of a block holds; pedigrees of 3, 5
// and 4 members (records ending in part bytes), the second one inactive.
TEST(TabEveryLocus, LinesOfPendingSnpsAreThoseOfTheWrittenColumns) {
  constexpr std::int32_t nsnps = 300;
  ped_class::Ped_data ped;
  pedbuilder::snp_members(ped, {3, 5, 4}, nsnps, {2});
  std::vector<std::int32_t> sample(1, 0);
  for (std::int32_t i = 1; i <= ped.nobs; ++i) sample.push_back(i);
  const std::size_t reclen = (static_cast<std::size_t>(ped.nobs) + 3) / 4;
  ASSERT_EQ(pending_snps::begin(ped, reclen, sample, true, nsnps), 0);
  constexpr std::int32_t M = basics::missing;
  for (std::int32_t k = 1; k <= nsnps; ++k) {
    unsigned char* rec = pending_snps::next_record(ped);
    std::fill(rec, rec + reclen, 0);
    for (std::int32_t j = 0; j < ped.nobs; ++j) {
      const auto code = static_cast<unsigned>((j * (k % 5 + 1) + k) % 4);
      rec[j / 4] = static_cast<unsigned char>(rec[j / 4] | code << (2 * (j % 4)));
    }
    // A G, G A, 1 2, and a SNP of one allele (T T).
    std::int32_t a = 10065, b = 10071;
    if (k % 4 == 1) a = 10071, b = 10065;
    if (k % 4 == 2) a = 1, b = 2;
    if (k % 4 == 3) a = b = 10084;
    pending_snps::keep(ped, -(2 * k - 1), {a, M, std::min(a, b), b}, {a, M, std::max(a, b), b});
  }
  std::vector<std::string> loc(nsnps + 2), locnotes(nsnps + 2);
  std::vector<std::int32_t> loctyp(nsnps + 2, 33), locpos(nsnps + 2, 0);
  for (std::int32_t k = 1; k <= nsnps; ++k) {
    const auto u = static_cast<std::size_t>(k);
    loc[u] = "snp" + std::to_string(k);
    loc[u].resize(20, ' ');
    locpos[u] = -(2 * k - 1);
    if (k % 7 == 3) loctyp[u] = 34;                    // X-linked
    if (k % 13 == 6) loctyp[u] = 36;                   // haploid
    if (k % 11 == 5) loctyp[u] = 33 | 16;              // dropped
  }
  loctyp[nsnps + 1] = locus_types::empty_slot;
  auto tab = [&] {
    double pval = 0.0;
    return kvtest::capture([&] {
      tabulation::tab_every_locus(nsnps + 1, loc, locpos, loctyp, locnotes, ped, 6, 2, pval, 0);
    });
  };
  const std::string from_records = tab();
  ASSERT_EQ(pending_snps::settle(ped), 0);
  const std::string from_store = tab();
  EXPECT_EQ(from_records, from_store);
  // Every active locus has its line, in locus order.
  const std::vector<std::string> lines = kvtest::lines_of(from_records);
  std::int32_t active = 0;
  for (std::int32_t k = 1; k <= nsnps; ++k) active += k % 11 == 5 ? 0 : 1;
  ASSERT_EQ(static_cast<std::int32_t>(lines.size()), active);
  EXPECT_EQ(lines.front().substr(0, 20), "snp1                ");
  EXPECT_EQ(lines.back().substr(0, 20), "snp300              ");
}
