// The marker-scan skeleton: the summary table's head and lines as its
// header shows them, and the loop's choice of markers.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "dataset/locus_data.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "numerics/markerscan.hpp"
#include "numerics/montecarlo.hpp"
#include "numerics/statistic_store.hpp"

namespace {

const markerscan::Columns hwe_like{"Genos ", "Chi-square", 6, ' '};

TEST(MarkerScan, HeadNamesTheColumns) {
  EXPECT_EQ(kvtest::capture([] { markerscan::head(hwe_like); }),
            "\n"
            "Marker               Typed  Genos  Chi-square Asy P  Emp P  Iters\n"
            "-------------------- ------ ------ ---------- ------ ------ ------\n");
  EXPECT_EQ(kvtest::capture([] { markerscan::head({"NParam", "F test    ", 8}); }),
            "\n"
            "Marker               Typed  NParam F test     Asy P  Emp P  Iters\n"
            "-------------------- ------ ------ ---------- ------ ------ --------\n");
}

TEST(MarkerScan, LineAsTheHeaderShowsIt) {
  const std::string out = kvtest::capture([] {
    markerscan::line(hwe_like, {"rs1", 1999, 3, 0.42, 0.8101, 1.0, 0, "HWE"});
  });
  EXPECT_EQ(out, "rs1                    1999      3        0.4 0.8101 1.0000      0 HWE .  \n");
}

TEST(MarkerScan, LineWidthFlagSeparatorAndLongNames) {
  struct Case {
    markerscan::Columns c;
    markerscan::Summary s;
    int width;
    std::string_view flag;
    std::string expected;
  };
  const std::vector<Case> cases = {
      // The replicate count in 8 columns, tab-separated, P below 0.0001 flags "***".
      {{"NParam", "Chi-square", 8, '\t'},
       {"m2", 10, 1, 23.46, 0.00002, 0.00002, 201, "TDT-Gtp  "},
       8,
       {},
       "m2                  \t    10\t     1\t      23.5\t2e-5  \t2e-5  \t     201\tTDT-Gtp  \t***\n"},
      // The flag given instead of phist's; names beyond 20 characters are cut.
      {{}, {"a_marker_name_of_24_ch", 0, 0, 0.0, 1.0, 1.0, 0, "QTDT"}, 6, ".",
       "a_marker_name_of_24_      0      0        0.0 1.0000 1.0000      0 QTDT .\n"},
      // A million replicates and more widen the field instead of asterisks.
      {{}, {"m4", 5, 2, 4.0, 0.2, 0.2, 999999, "TDT"}, 6, ".",
       "m4                        5      2        4.0 0.2000 0.2000 999999 TDT .\n"},
      {{}, {"m4", 5, 2, 4.0, 0.2, 0.2, 1000000, "TDT"}, 6, ".",
       "m4                        5      2        4.0 0.2000 0.2000 1000000 TDT .\n"},
      {{}, {"m4", 5, 2, 4.0, 0.2, 0.2, 2000000000, "TDT"}, 8, ".",
       "m4                        5      2        4.0 0.2000 0.2000 2000000000 TDT .\n"},
      // The flag of the smaller P-value, the empirical one here.
      {{}, {"m3", 5, 2, 4.0, 0.2, 0.005, 30, "HRR      "}, 6, {},
       "m3                        5      2        4.0 0.2000 0.0050     30 HRR       *  \n"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(kvtest::capture([&] { markerscan::line(k.c, k.s, k.width, k.flag); }), k.expected)
        << k.s.name;
  }
}

TEST(MarkerScan, UntestedLineHasNoFlag) {
  EXPECT_EQ(kvtest::capture([] { markerscan::untested({}, "m1", 0, 2, "TDT-All  "); }),
            "m1                        0      2          -      -      -      0 TDT-All   \n");
}

TEST(MarkerScan, StopRuleCountsForPlainRatios) {
  struct Case {
    std::int64_t iter;
    std::int32_t mincnt;
    bool exceed;  // every pseudosample an exceedance, or none
    std::int64_t n, a;
    bool limited, adjusted;
  };
  const std::vector<Case> cases = {
      {100, 5, true, 5, 5, false, false},  // the mincnt-th exceedance ends it
      {7, 5, false, 8, 1, true, true},     // the limit: the observed sample counted in
      {3, 3, true, 3, 3, true, false},     // both at once: limited, not adjusted
  };
  for (const Case& k : cases) {
    montecarlo::Mc_counts c;
    while (montecarlo::mcmore(c, k.iter, k.mincnt)) montecarlo::mccount(c, k.exceed);
    EXPECT_EQ(c.n, k.n) << k.iter;
    EXPECT_EQ(c.a, k.a) << k.iter;
    EXPECT_EQ(c.limited, k.limited) << k.iter;
    EXPECT_EQ(c.adjusted, k.adjusted) << k.iter;
    EXPECT_FALSE(montecarlo::mcmore(c, k.iter, k.mincnt));
  }
}

TEST(MarkerScan, StoredPValuesNeverExceedOne) {
  llfix::reset_loci(40);
  const int a = llfix::add_locus("a", 1), b = llfix::add_locus("b", 1), c = llfix::add_locus("c", 1);
  // What each test leaves in its slot, and what the store then holds.
  const std::vector<double> left = {1.0 + 1.1e-9, 0.25, 1.0};
  const std::vector<double> kept = {1.0, 0.25, 1.0};
  markerscan::each_marker("scan", [&](std::int32_t m, double& stat) { stat = left[m - a]; });
  for (int m : {a, b, c}) EXPECT_EQ(locus_data::locstat[m], kept[m - a]) << m;
  const std::vector<std::int32_t> order = {0, c, a};
  markerscan::each_listed("listed", 2, order, [&](std::int32_t m, double& stat) { stat = left[m - a] + 1.0; });
  EXPECT_EQ(locus_data::locstat[a], 1.0);
  EXPECT_EQ(locus_data::locstat[c], 1.0);
  EXPECT_EQ(locus_data::locstat[b], basics::missing_real);
  llfix::reset_loci();
}

// One locus of every marker kind, in both stores, active and dropped, with
// traits among them: the loci each class of scan visits, in locus order.
TEST(MarkerScan, EachClassVisitsItsMarkers) {
  using markerscan::Marker_class;
  llfix::reset_loci(60);
  const std::vector<int> codes = {1, 2, 3, 4, 5, 6, 7, 9, 10, 17, 18, 21, 22, 33, 34, 37, 38, 49, 50, 53, 54};
  std::vector<int> at(65, 0);  // at[code] = its locus
  for (int c : codes) at[c] = llfix::add_locus("c" + std::to_string(c), c);
  struct Case {
    Marker_class cls;
    std::vector<int> codes;  // the codes of the loci visited, worked out by hand
  };
  const std::vector<Case> cases = {
      {Marker_class::active_diploid, {1, 2, 33, 34}},
      {Marker_class::autosomal, {1, 33}},
      {Marker_class::xlinked, {2, 34}},
      {Marker_class::mitochondrial, {5, 37}},
      {Marker_class::ylinked, {6, 38}},
  };
  for (const Case& k : cases) {
    std::vector<int> expected;
    for (int c : k.codes) expected.push_back(at[c]);
    std::vector<int> seen;
    markerscan::each_marker("scan", {.markers = k.cls}, [&](std::int32_t m, double&) { seen.push_back(m); });
    EXPECT_EQ(seen, expected) << static_cast<int>(k.cls);
    // The same class over a locus list in reverse order: the list's order kept.
    std::vector<std::int32_t> order = {0};
    for (int m = locus_data::nloci; m >= 1; --m) order.push_back(m);
    seen.clear();
    markerscan::each_listed("listed", {.markers = k.cls}, locus_data::nloci, order,
                            [&](std::int32_t m, double&) { seen.push_back(m); });
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected) << static_cast<int>(k.cls);
  }
  // The default is the active diploid class.
  std::vector<int> seen;
  markerscan::each_marker("scan", [&](std::int32_t m, double&) { seen.push_back(m); });
  EXPECT_EQ(seen, (std::vector<int>{at[1], at[2], at[33], at[34]}));
  // A pending interrupt skips every marker of any class.
  interrupt::irupt = 1;
  seen.clear();
  markerscan::each_marker("scan", {.markers = Marker_class::ylinked}, [&](std::int32_t m, double&) { seen.push_back(m); });
  interrupt::irupt = 0;
  EXPECT_TRUE(seen.empty());
  llfix::reset_loci();
}

// The kept store: description, kind and the slots the scan does not visit
// stay as an earlier command left them.
TEST(MarkerScan, KeptStoreIsLeftAsItIs) {
  llfix::reset_loci(40);
  const int a = llfix::add_locus("a", 1), t = llfix::add_locus("t", 10), b = llfix::add_locus("b", 2),
            h = llfix::add_locus("h", 5), d = llfix::add_locus("d", 17);
  auto& st = locus_data::locstat;
  const auto earlier = [&] {
    locus_data::setup_stat("earlier scan", 2);
    for (int m : {a, t, b, h, d}) st[m] = 10.0 + m;
    st[1] = 3.0;  // an automatic variable's slot
  };
  earlier();
  markerscan::each_marker("never used", {.keep_store = true}, [&](std::int32_t m, double& stat) {
    stat = m == a ? 0.25 : 1.5;  // a P-value summed above 1 at b
  });
  EXPECT_EQ(text::rtrim(locus_data::whichstat), "earlier scan");
  EXPECT_EQ(locus_data::locstat_typ, 2);
  EXPECT_EQ(st[a], 0.25);
  EXPECT_EQ(st[b], 1.0);  // the test stores P-values: bounded, whatever the store's kind
  for (int m : {t, h, d}) EXPECT_EQ(st[m], 10.0 + m) << m;
  EXPECT_EQ(st[1], 3.0);
  // Values of another kind written into a kept store are not bounded.
  earlier();
  markerscan::each_marker({}, {.markers = markerscan::Marker_class::mitochondrial, .keep_store = true, .kind = 1},
                          [&](std::int32_t, double& stat) { stat = 7.5; });
  EXPECT_EQ(st[h], 7.5);
  for (int m : {a, t, b, d}) EXPECT_EQ(st[m], 10.0 + m) << m;
  EXPECT_EQ(locus_data::locstat_typ, 2);
  // A kept store over a locus list: only the listed markers change.
  earlier();
  const std::vector<std::int32_t> order = {0, b, t};
  markerscan::each_listed("never used", {.keep_store = true}, 2, order,
                          [&](std::int32_t, double& stat) { stat = 0.5; });
  EXPECT_EQ(st[b], 0.5);
  for (int m : {a, t, h, d}) EXPECT_EQ(st[m], 10.0 + m) << m;
  EXPECT_EQ(text::rtrim(locus_data::whichstat), "earlier scan");
  llfix::reset_loci();
}

// A statistic that is not a P-value (F-statistics, lod scores, counts) is
// stored as the test leaves it, and the store takes its kind.
TEST(MarkerScan, OtherKindsAreNotBounded) {
  llfix::reset_loci(40);
  const int a = llfix::add_locus("a", 1), b = llfix::add_locus("b", 33), t = llfix::add_locus("t", 9);
  locus_data::setup_stat("before", 0);
  locus_data::locstat[t] = 0.5;
  const std::vector<double> left = {3.25, 1.0 + 1e-9};
  markerscan::each_marker("fst pop fst", {.kind = 1}, [&](std::int32_t m, double& stat) { stat = left[m == a ? 0 : 1]; });
  EXPECT_EQ(text::rtrim(locus_data::whichstat), "fst pop fst");
  EXPECT_EQ(locus_data::locstat_typ, 1);
  EXPECT_EQ(locus_data::locstat[a], 3.25);
  EXPECT_EQ(locus_data::locstat[b], 1.0 + 1e-9);
  EXPECT_EQ(locus_data::locstat[t], basics::missing_real);  // the store was opened
  const std::vector<std::int32_t> order = {0, b};
  markerscan::each_listed("counts", {.markers = markerscan::Marker_class::autosomal, .kind = 2}, 1, order,
                          [&](std::int32_t, double& stat) { stat = 12.0; });
  EXPECT_EQ(locus_data::locstat_typ, 2);
  EXPECT_EQ(locus_data::locstat[b], 12.0);
  EXPECT_EQ(locus_data::locstat[a], basics::missing_real);
  // Kind 0 is still bounded, by the kind the scan stores.
  markerscan::each_marker("p", {.kind = 0}, [&](std::int32_t, double& stat) { stat = 2.0; });
  EXPECT_EQ(locus_data::locstat[a], 1.0);
  EXPECT_EQ(locus_data::locstat_typ, 0);
  double p = 1.5;
  markerscan::bound_pvalue(p, 1);
  EXPECT_EQ(p, 1.5);
  markerscan::bound_pvalue(p, 0);
  EXPECT_EQ(p, 1.0);
  llfix::reset_loci();
}

TEST(MarkerScan, HeadsOfOtherColumns) {
  struct Case {
    markerscan::Columns c;
    std::string expected;
  };
  const std::vector<Case> cases = {
      // survival: other count heads, 6 dashes under Iters
      {{.nparam = "NAff  ", .iters = 6, .typed = "Nobs  "},
       "\n"
       "Marker               Nobs   NAff   Chi-square Asy P  Emp P  Iters\n"
       "-------------------- ------ ------ ---------- ------ ------ ------\n"},
      // a fit's observations and a Wald test's P, the shared heads
      {{.nparam = "NAff  ", .iters = 6, .typed = markerscan::nobs_head, .asy = markerscan::wald_head},
       "\n"
       "Marker               Nobs   NAff   Chi-square Wald P Emp P  Iters\n"
       "-------------------- ------ ------ ---------- ------ ------ ------\n"},
      // sib-pair linkage
      {{.nparam = "HSibs ", .statistic = "lod score ", .iters = 6, .typed = "FSibs "},
       "\n"
       "Marker               FSibs  HSibs  lod score  Asy P  Emp P  Iters\n"
       "-------------------- ------ ------ ---------- ------ ------ ------\n"},
      // trend test: another asymptotic P head
      {{.nparam = "Allels", .statistic = "J-T stat  ", .asy = "Wald P"},
       "\n"
       "Marker               Typed  Allels J-T stat   Wald P Emp P  Iters\n"
       "-------------------- ------ ------ ---------- ------ ------ --------\n"},
      // no Iters column, a short empirical head
      {{.nparam = "Allels", .iters = 0, .asy = "Asy-P ", .emp = "ST-P"},
       "\n"
       "Marker               Typed  Allels Chi-square Asy-P  ST-P\n"
       "-------------------- ------ ------ ---------- ------ ------\n"},
      // neither the empirical P nor Iters
      {{.nparam = "Strata", .iters = 0, .emp = {}},
       "\n"
       "Marker               Typed  Strata Chi-square Asy P \n"
       "-------------------- ------ ------ ---------- ------\n"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(kvtest::capture([&] { markerscan::head(k.c); }), k.expected) << k.expected;
  }
}

TEST(MarkerScan, LinesWithFewerColumns) {
  const markerscan::Columns sch{.nparam = "Allele", .iters = 0, .sep = ' ', .emp = {}};
  // The flag is the asymptotic P's, even when an empirical P is given.
  EXPECT_EQ(kvtest::capture([&] { markerscan::line(sch, {"m1", 40, 2, 5.12, 0.005, 1.0, 0, "Sch"}); }),
            "m1                       40      2        5.1 0.0050 Sch *  \n");
  EXPECT_EQ(kvtest::capture([&] { markerscan::line(sch, {"m1", 40, 2, 5.12, 0.5, 0.00001, 9, "Sch"}); }),
            "m1                       40      2        5.1 0.5000 Sch .  \n");
  const markerscan::Columns tabbed{.nparam = "Allels", .iters = 0, .sep = '\t', .emp = "ST-P"};
  EXPECT_EQ(kvtest::capture([&] { markerscan::line(tabbed, {"m2", 7, 3, 12.0, 0.04, 0.002, 0, "SDT"}); }),
            "m2                  \t     7\t     3\t      12.0\t0.0400\t0.0020\tSDT\t*  \n");
  EXPECT_EQ(kvtest::capture([&] { markerscan::untested(sch, "m3", 0, 2, "Sch"); }),
            "m3                        0      2          -      - Sch \n");
  EXPECT_EQ(kvtest::capture([&] { markerscan::untested(tabbed, "m3", 0, 2, "SDT"); }),
            "m3                  \t     0\t     2\t         -\t     -\t     -\tSDT\t\n");
  // A test with nothing to test keeps its statistic and shows its P-values
  // as " -    ".
  const markerscan::Columns surv{.nparam = "NAff  ", .iters = 6, .sep = '\t', .typed = "Nobs  "};
  EXPECT_EQ(kvtest::capture([&] { markerscan::untested(surv, "m4", 0, 0, 0.0, "Surv"); }),
            "m4                  \t     0\t     0\t       0.0\t -    \t -    \t     0\tSurv\t\n");
  // The first columns unchanged from the full table.
  const markerscan::Columns sur{.nparam = "NAff  ", .iters = 6, .typed = "Nobs  "};
  EXPECT_EQ(kvtest::capture([&] { markerscan::line(sur, {"m4", 120, 30, 7.46, 0.0241, 0.03, 200, "Surv"}); }),
            "m4                      120     30        7.5 0.0241 0.0300    200 Surv +  \n");
}

TEST(MarkerScan, HeadOfAnotherLayout) {
  // The regression scan of a quantitative trait: headings over the columns
  // as the heading line shows them, the last shorter than its dashes.
  const markerscan::Heading regression[] = {{"Allele", 6},     {"AF  ", 4},       {"Typed ", 6},
                                            {" Beta     ", 10}, {"  ASE     ", 10}, {"  Z       ", 10},
                                            {"P-value ", 9}};
  EXPECT_EQ(kvtest::capture([&] { markerscan::head_of(regression); }),
            "\n"
            "Marker               Allele AF   Typed   Beta        ASE        Z        P-value \n"
            "-------------------- ------ ---- ------ ---------- ---------- ---------- ---------\n");
  const markerscan::Heading homozygosity[] = {{"     N", 6}, {"   Obs", 6}, {"   Exp", 6}, {"   Fis", 6},
                                              {"    Z ", 6}, {"Asy P ", 6}, {"Emp P ", 6}, {"Iters", 8}};
  EXPECT_EQ(kvtest::capture([&] { markerscan::head_of(homozygosity); }),
            "\n"
            "Marker                    N    Obs    Exp    Fis     Z  Asy P  Emp P  Iters\n"
            "-------------------- ------ ------ ------ ------ ------ ------ ------ --------\n");
  // No columns: the marker's head alone.
  EXPECT_EQ(kvtest::capture([] { markerscan::head_of({}); }),
            "\nMarker              \n--------------------\n");
}

// The best results after the last marker: only below verbosity -1, only when
// asked for, only with loci, and as `sum` lists them.
TEST(MarkerScan, BestResultsListedBelowVerbosityMinusOne) {
  llfix::reset_loci(40);
  const int a = llfix::add_locus("a", 1), b = llfix::add_locus("b", 1);
  const auto scan = [&](markerscan::Scan_options o) {
    return kvtest::capture([&] {
      markerscan::each_marker("ass q", o, [&](std::int32_t m, double& stat) { stat = m == a ? 0.01 : 0.5; });
    });
  };
  // Worked out by hand: ranks 1 and 2 of 2 tests; FDR of 0.01 at rank 1 is
  // 0.01 * 0.5 / (0.5 * 0.99).
  const std::string listing =
      "\n"
      "Test: \"ass q\".\n"
      "\n"
      "Total number of tests = 2\n"
      "\n"
      "Locus              Chr  Position  P-value   -log10(P)   FDR\n"
      "------------------ --- ---------- -------  ---------- -------\n"
      // name in 18, blank, chromosome "  ", blank, "(17)" in 10, then each
      // field after a blank and the separator.
      "a" + std::string(17 + 1 + 2 + 1 + 6, ' ') + "(17)" + "  0.0100" + "  " + "     2.000" + "  0.0101" + "  \n";
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(scan({.best = 1, .plevel = -2}), listing);
  EXPECT_EQ(scan({.best = 1, .plevel = -5}), listing);
  EXPECT_EQ(scan({.best = 1, .plevel = -1}), "");
  EXPECT_EQ(scan({.best = 1, .plevel = 0}), "");
  EXPECT_EQ(scan({.best = 1, .plevel = 1}), "");
  EXPECT_EQ(scan({.plevel = -2}), "");  // not asked for
  EXPECT_EQ(scan({}), "");
  // Five asked, two stored: both listed, as `sum 5` lists them.
  const std::string five = scan({.best = 5, .plevel = -2});
  const std::string sum5 = kvtest::capture([] { statistic_store::sumstat(5, -2); });
  EXPECT_EQ(five, sum5);
  EXPECT_NE(five.find("Total number of tests = 2\n"), std::string::npos);
  EXPECT_NE(five.find("\nb "), std::string::npos);
  // After a kept-store scan the listing describes the store as kept.
  locus_data::setup_stat("earlier", 0);
  const std::string kept = kvtest::capture([&] {
    markerscan::each_marker({}, {.keep_store = true, .best = 5, .plevel = -2},
                            [&](std::int32_t, double& stat) { stat = 0.2; });
  });
  EXPECT_NE(kept.find("Test: \"earlier\"."), std::string::npos);
  // No loci declared: nothing listed.
  locus_data::cleanup_loci();
  locus_data::setup_loci(20);
  locus_data::nloci = 0;
  EXPECT_EQ(scan({.best = 5, .plevel = -2}), "");
  llfix::reset_loci();
}

}  // namespace

// The ahead form of the list loop: every marker of the scan's class worked
// out once, in a slot of its block, before the test of that block runs on
// the calling thread in the list's order with the same slot; over more than
// two blocks, so that the slots start again at each block.
TEST(MarkerScan, AheadWorkFillsEachBlockBeforeItsTests) {
  llfix::reset_loci(2 * markerscan::ahead_block + 200);
  const std::int32_t n = 2 * markerscan::ahead_block + 100;
  for (std::int32_t k = 1; k <= n; ++k) llfix::add_locus("m" + std::to_string(k), k % 7 == 0 ? 10 : 1);
  // The list in reverse order, every locus once.
  std::vector<std::int32_t> order = {0};
  for (std::int32_t m = locus_data::nloci; m >= 1; --m) order.push_back(m);
  const auto list = static_cast<std::int32_t>(order.size()) - 1;
  std::vector<std::int32_t> worked(markerscan::ahead_block, -1);  // marker worked out in each slot
  std::vector<int> times(static_cast<std::size_t>(locus_data::nloci) + 1, 0);
  std::vector<std::int32_t> tested, expected;
  bool slots_right = true;
  markerscan::each_listed(
      "ahead", {}, list, order,
      [&](std::size_t from, std::size_t to, const std::int32_t* loci) {
        // Each slot belongs to one piece: written by it alone.
        for (std::size_t s = from; s < to; ++s) worked[s] = loci[s];
      },
      [&](std::size_t slot, std::int32_t m, double& stat) {
        slots_right = slots_right && worked[slot] == m;
        ++times[static_cast<std::size_t>(m)];
        tested.push_back(m);
        stat = 2.0;  // bounded as a P-value
      });
  EXPECT_TRUE(slots_right);
  for (std::int32_t j = 1; j <= list; ++j) {
    const std::int32_t m = order[static_cast<std::size_t>(j)];
    if (locus_data::loctyp[static_cast<std::size_t>(m)] == 1) expected.push_back(m);
  }
  EXPECT_EQ(tested, expected);
  EXPECT_EQ(locus_data::locstat[static_cast<std::size_t>(expected.front())], 1.0);
  // A trait's slot holds 0: not worked out, not tested.
  EXPECT_EQ(times[7], 0);
  EXPECT_EQ(locus_data::locstat[7], basics::missing_real);
  llfix::reset_loci();
}

// The ahead form of the locus loop: the markers of the scan's class, in
// locus order over more than one block, each worked out in its slot before
// its test; the statistic store opened and the values bounded as in the
// plain loop; an interrupt during the tests skips the markers still to come
// (and every later block).
TEST(MarkerScan, AheadLocusLoopTestsInLocusOrderAndStopsOnAnInterrupt) {
  const std::int32_t n = markerscan::ahead_block + 300;
  llfix::reset_loci(n + 200);
  // The loci after those reset_loci declares: every fifth a trait.
  const std::int32_t base = locus_data::nloci;
  for (std::int32_t k = 1; k <= n; ++k) llfix::add_locus("m" + std::to_string(k), k % 5 == 0 ? 10 : 1);
  const std::int32_t last = locus_data::nloci;
  for (const std::int32_t stop : {0, base + 401, base + markerscan::ahead_block + 7}) {
    std::vector<std::int32_t> worked(markerscan::ahead_block, -1);
    std::vector<std::int32_t> tested, expected;
    bool slots_right = true;
    markerscan::each_marker(
        "ahead loci", {},
        [&](std::size_t from, std::size_t to, const std::int32_t* loci) {
          for (std::size_t s = from; s < to; ++s) worked[s] = loci[s];
        },
        [&](std::size_t slot, std::int32_t m, double& stat) {
          slots_right = slots_right && worked[slot] == m;
          tested.push_back(m);
          stat = m == base + 1 ? 3.0 : 0.5;
          if (m == stop) interrupt::irupt = 1;
        });
    interrupt::irupt = 0;
    EXPECT_TRUE(slots_right);
    for (std::int32_t m = 1; m <= last && (stop == 0 || m <= stop); ++m)
      if (locus_data::loctyp[static_cast<std::size_t>(m)] == 1) expected.push_back(m);
    EXPECT_EQ(tested, expected) << stop;
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(expected.front(), base + 1);
    EXPECT_EQ(locus_data::locstat[static_cast<std::size_t>(base) + 1], 1.0);  // bounded
    EXPECT_EQ(locus_data::locstat[static_cast<std::size_t>(base) + 5], basics::missing_real);
    // Stopped in the first block, the second is never worked out: the
    // slot of the first marker still holds it.
    EXPECT_EQ(worked[static_cast<std::size_t>(base)] == base + 1, stop == base + 401) << stop;
    if (stop != 0) {
      EXPECT_EQ(locus_data::locstat[static_cast<std::size_t>(stop) + 1], basics::missing_real);
    }
  }
  llfix::reset_loci();
}

// The ahead form of the locus loop: loci 1..nloci in order, each marker of
// the scan's class worked out in its slot before its test; an interrupt
// raised in a test skips every marker after it, and no later block is
// worked out.
TEST(MarkerScan, AheadLocusLoopTestsInOrderAndStopsOnInterrupt) {
  const std::int32_t n = 2 * markerscan::ahead_block + 50;
  llfix::reset_loci(n + 100);
  std::int32_t trait = 0;
  for (std::int32_t k = 1; k <= n; ++k) {
    const std::int32_t m = llfix::add_locus("m" + std::to_string(k), k % 5 == 0 ? 10 : 1);
    if (k % 5 == 0) trait = m;
  }
  std::vector<std::int32_t> worked(markerscan::ahead_block, -1);
  std::vector<std::int32_t> tested, expected;
  std::int32_t blocks = 0;
  bool slots_right = true;
  const auto scan = [&](std::int32_t stop_at) {
    worked.assign(worked.size(), -1);
    tested.clear();
    blocks = 0;
    markerscan::each_marker(
        "ahead", {.markers = markerscan::Marker_class::autosomal},
        [&](std::size_t from, std::size_t to, const std::int32_t* loci) {
          if (from == 0) ++blocks;
          for (std::size_t s = from; s < to; ++s) worked[s] = loci[s];
        },
        [&](std::size_t slot, std::int32_t m, double& stat) {
          slots_right = slots_right && worked[slot] == m;
          tested.push_back(m);
          stat = 0.5;
          if (m == stop_at) interrupt::irupt = 1;
        });
    interrupt::irupt = 0;
  };
  scan(0);
  EXPECT_TRUE(slots_right);
  for (std::int32_t m = 1; m <= locus_data::nloci; ++m)
    if (locus_data::loctyp[static_cast<std::size_t>(m)] == 1) expected.push_back(m);
  EXPECT_EQ(tested, expected);
  ASSERT_GT(locus_data::nloci, 2 * markerscan::ahead_block);
  EXPECT_EQ(blocks, 3);
  EXPECT_EQ(locus_data::locstat[static_cast<std::size_t>(expected.front())], 0.5);
  EXPECT_EQ(locus_data::locstat[static_cast<std::size_t>(trait)], basics::missing_real);
  // Interrupted at the first marker of the second block's eleventh grain:
  // the tests stop there and the third block is never worked out.
  std::int32_t stop = markerscan::ahead_block + 10 * static_cast<std::int32_t>(markerscan::ahead_grain) + 1;
  while (locus_data::loctyp[static_cast<std::size_t>(stop)] != 1 || locus_data::loctyp[static_cast<std::size_t>(stop + 1)] != 1) ++stop;
  scan(stop);
  EXPECT_TRUE(slots_right);
  EXPECT_EQ(tested.back(), stop);
  EXPECT_EQ(blocks, 2);
  EXPECT_EQ(locus_data::locstat[static_cast<std::size_t>(stop + 1)], basics::missing_real);
  llfix::reset_loci();
}

// The ahead form of the loop over all loci: the markers of the scan's
// class in locus order, each worked out in its slot before its test, the
// options honoured (kind 1 is not bounded at 1); an interrupt in a block's
// tests skips the markers still to come and no further block is worked
// out.
TEST(MarkerScan, AheadFormOfTheLoopOverAllLoci) {
  const std::int32_t n = markerscan::ahead_block + 300;
  llfix::reset_loci(n + 200);
  std::vector<std::int32_t> expected;
  for (std::int32_t k = 1; k <= n; ++k) {
    const std::int32_t m = llfix::add_locus("m" + std::to_string(k), k % 5 == 0 ? 10 : 1);
    if (k % 5 != 0) expected.push_back(m);
  }
  const std::size_t first = static_cast<std::size_t>(expected.front());
  std::vector<std::int32_t> worked(markerscan::ahead_block, -1);
  std::vector<std::int32_t> tested;
  bool slots_right = true;
  std::int32_t blocks = 0;
  const auto ahead = [&](std::size_t from, std::size_t to, const std::int32_t* loci) {
    if (from == 0) ++blocks;
    for (std::size_t s = from; s < to; ++s) worked[s] = loci[s];
  };
  markerscan::each_marker("fst pop", {.kind = 1}, ahead, [&](std::size_t slot, std::int32_t m, double& stat) {
    slots_right = slots_right && worked[slot] == m;
    tested.push_back(m);
    stat = 3.5;
  });
  EXPECT_TRUE(slots_right);
  EXPECT_EQ(tested, expected);
  EXPECT_EQ(blocks, 2);
  EXPECT_EQ(locus_data::locstat_typ, 1);
  EXPECT_EQ(text::rtrim(locus_data::whichstat), "fst pop");
  EXPECT_EQ(locus_data::locstat[first], 3.5);
  EXPECT_EQ(locus_data::locstat[first + 4], basics::missing_real);  // a trait: neither worked out nor tested
  // Interrupted at the 10th marker of the first block.
  tested.clear();
  blocks = 0;
  markerscan::each_marker("p", {}, ahead, [&](std::size_t, std::int32_t m, double& stat) {
    tested.push_back(m);
    stat = 2.0;
    if (tested.size() == 10) interrupt::irupt = 1;
  });
  interrupt::irupt = 0;
  EXPECT_EQ(blocks, 1);
  ASSERT_EQ(tested.size(), 10u);
  EXPECT_EQ(tested.back(), expected[9]);
  EXPECT_EQ(locus_data::locstat[static_cast<std::size_t>(expected[9])], 1.0);  // bounded as a P-value
  EXPECT_EQ(locus_data::locstat[static_cast<std::size_t>(expected[10])], basics::missing_real);
  llfix::reset_loci();
}

// An interrupt during a block's tests skips the markers still to come and
// works out no further block.
TEST(MarkerScan, InterruptStopsTheAheadWork) {
  const std::int32_t n = 3 * markerscan::ahead_block;
  std::vector<std::int32_t> ahead_first, serial;
  markerscan::in_blocks(
      n, markerscan::ahead_block,
      [&](std::int32_t first, std::int32_t from, std::int32_t) {
        // (first is the same for every piece of a block.)
        if (from == first) ahead_first.push_back(first);
      },
      [&](std::int32_t first, std::int32_t end) {
        for (std::int32_t k = first; k < end && interrupt::irupt == 0; ++k) {
          serial.push_back(k);
          if (k == markerscan::ahead_block + 10) interrupt::irupt = 1;
        }
      });
  interrupt::irupt = 0;
  EXPECT_EQ(ahead_first, (std::vector<std::int32_t>{1, markerscan::ahead_block + 1}));
  ASSERT_EQ(serial.size(), static_cast<std::size_t>(markerscan::ahead_block + 10));
  EXPECT_EQ(serial.back(), markerscan::ahead_block + 10);
}

// The pieces of a block: every place once, and no two pieces in the same
// grain (what a piece's own work room is found by).
TEST(MarkerScan, PiecesCoverTheirBlockOnce) {
  const std::int32_t n = markerscan::ahead_block + 777;
  std::vector<std::atomic<int>> seen(static_cast<std::size_t>(n) + 1);
  std::vector<std::atomic<int>> grains(static_cast<std::size_t>(markerscan::ahead_block) / markerscan::ahead_grain + 1);
  std::vector<std::int32_t> blocks;
  markerscan::in_blocks(
      n, markerscan::ahead_block,
      [&](std::int32_t first, std::int32_t from, std::int32_t to) {
        for (std::int32_t k = from; k < to; ++k) ++seen[static_cast<std::size_t>(k)];
        if (first == 1) ++grains[static_cast<std::size_t>(from - first) / markerscan::ahead_grain];
      },
      [&](std::int32_t first, std::int32_t end) {
        blocks.push_back(first);
        blocks.push_back(end);
      });
  for (std::int32_t k = 1; k <= n; ++k) EXPECT_EQ(seen[static_cast<std::size_t>(k)].load(), 1) << k;
  for (const auto& g : grains) EXPECT_LE(g.load(), 1);
  EXPECT_EQ(blocks, (std::vector<std::int32_t>{1, markerscan::ahead_block + 1, markerscan::ahead_block + 1, n + 1}));
}

// A line built into a text is the line printed.
TEST(MarkerScan, FormattedLineIsThePrintedOne) {
  const markerscan::Summary s{"a_marker_name_of_24_ch", 1999, 3, 0.42, 0.00002, 1.0, 12, "HWE"};
  std::string text = "before\n";
  markerscan::format_line(hwe_like, s, text);
  EXPECT_EQ(text, "before\n" + kvtest::capture([&] { markerscan::line(hwe_like, s); }));
  EXPECT_EQ(text, "before\na_marker_name_of_24_   1999      3        0.4 2e-5   1.0000     12 HWE ***\n");
}

// Lines kept for printing in order: nothing printed until flushed (or
// until the kept text passes 64 KiB), then every line once, in order.
TEST(MarkerScan, AheadLinesArePrintedInOrderOnce) {
  markerscan::Ahead_lines out;
  EXPECT_EQ(kvtest::capture([&] {
              out.add("first\n");
              out.add("second\n");
            }),
            "");
  EXPECT_EQ(kvtest::capture([&] { out.flush(); }), "first\nsecond\n");
  EXPECT_EQ(kvtest::capture([&] { out.flush(); }), "");
  const std::string line = std::string(999, 'x') + "\n";
  std::string printed = kvtest::capture([&] {
    for (int k = 0; k < 70; ++k) out.add(line);
  });
  EXPECT_EQ(printed.size(), 66 * line.size());  // printed as it passed 64 KiB
  printed += kvtest::capture([&] { out.flush(); });
  std::string all;
  for (int k = 0; k < 70; ++k) all += line;
  EXPECT_EQ(printed, all);
}

// The pair loop: each pair mode visits its pairs of active diploid markers
// (traits, dropped and haploid markers passed over), stores each result in
// the pair's second marker's slot, bounds P-values at 1 and stops at an
// interrupt.
TEST(MarkerScan, PairLoopVisitsThePairsOfEachMode) {
  llfix::reset_loci(40);
  const int a = llfix::add_locus("a", 1), t = llfix::add_locus("t", 10), b = llfix::add_locus("b", 2),
            d = llfix::add_locus("d", 17), c = llfix::add_locus("c", 1), h = llfix::add_locus("h", 5),
            e = llfix::add_locus("e", 33);
  using P = std::vector<std::pair<int, int>>;
  struct Case {
    int mode, m1, m2;
    P pairs;
  };
  const std::vector<Case> cases = {
      {1, c, a, {{c, a}}},
      {2, b, basics::missing, {{b, a}, {b, c}, {b, e}}},
      {3, 0, 0, {{a, b}, {b, c}, {c, e}}},
      {4, 0, 0, {{a, b}, {a, c}, {a, e}, {b, c}, {b, e}, {c, e}}},
  };
  for (const Case& k : cases) {
    P seen;
    markerscan::each_pair("pairs", {}, k.mode, k.m1, k.m2, [&](std::int32_t x, std::int32_t y, double& stat) {
      seen.emplace_back(x, y);
      stat = 0.1 * y;
    });
    EXPECT_EQ(seen, k.pairs) << k.mode;
    // The store: each pair's second marker holds the last result given to it.
    for (const auto& [x, y] : k.pairs) EXPECT_EQ(locus_data::locstat[y], std::min(1.0, 0.1 * y)) << k.mode;
    for (int m : {t, d, h}) EXPECT_EQ(locus_data::locstat[m], basics::missing_real) << k.mode;
    EXPECT_EQ(text::rtrim(locus_data::whichstat), "pairs");
  }
  // One pair stores one value; the store's kind is the one given, and a
  // value of kind 1 is not bounded.
  markerscan::each_pair("one", {.kind = 1}, 1, a, c, [&](std::int32_t, std::int32_t, double& stat) { stat = 2.5; });
  EXPECT_EQ(locus_data::locstat_typ, 1);
  EXPECT_EQ(locus_data::locstat[c], 2.5);
  for (int m : {a, t, b, d, h, e}) EXPECT_EQ(locus_data::locstat[m], basics::missing_real) << m;
  // An interrupt after the second pair stops the loop.
  P seen;
  markerscan::each_pair("all", {}, 4, 0, 0, [&](std::int32_t x, std::int32_t y, double&) {
    seen.emplace_back(x, y);
    if (seen.size() == 2) interrupt::irupt = 1;
  });
  interrupt::irupt = 0;
  EXPECT_EQ(seen, (P{{a, b}, {a, c}}));
  // The scan is under way while a pair is tested.
  std::uint64_t during = 0;
  markerscan::each_pair("x", {}, 1, a, b, [&](std::int32_t, std::int32_t, double&) { during = markerscan::current_scan; });
  EXPECT_NE(during, 0u);
  EXPECT_EQ(markerscan::current_scan, 0u);
  llfix::reset_loci();
}

// A marker that gave no P shows the given text in the P column (and the
// flag given, a blank), in the table without empirical P and Iters.
TEST(MarkerScan, LineWithoutAPShowsItsText) {
  const markerscan::Columns c{.nparam = "Allels", .iters = 0, .emp = {}};
  markerscan::Summary s{.name = "m1", .typed = 12, .nparam = 2, .statistic = 0.0, .tag = "MQLS"};
  s.asy_text = "-     ";
  EXPECT_EQ(kvtest::capture([&] { markerscan::line(c, s, 6, " "); }),
            "m1                       12      2        0.0 -      MQLS  \n");
  EXPECT_EQ(kvtest::capture([&] { markerscan::head(c); }),
            "\nMarker               Typed  Allels Chi-square Asy P \n"
            "-------------------- ------ ------ ---------- ------\n");
  // A count the test does not have shows its text in the third column.
  const markerscan::Columns v{.nparam = "HSibs ", .statistic = "lod score ", .iters = 6, .typed = "FSibs "};
  markerscan::Summary t{.name = "m2", .typed = 3, .statistic = 1.25, .asy = 0.5, .emp = 1.0, .tag = "VC "};
  t.nparam_text = "   -  ";
  EXPECT_EQ(kvtest::capture([&] { markerscan::line(v, t); }),
            "m2                        3    -          1.2 0.5000 1.0000      0 VC  .  \n");
  EXPECT_EQ(kvtest::capture([&] { markerscan::head(v); }),
            "\nMarker               FSibs  HSibs  lod score  Asy P  Emp P  Iters\n"
            "-------------------- ------ ------ ---------- ------ ------ ------\n");
}

// A scan that a ctrl-C cut short says so; one that ran to its end says
// nothing.
TEST(MarkerScan, ACutScanIsNoted) {
  EXPECT_EQ(kvtest::capture([] { markerscan::note_interrupted(); }), "");
  interrupt::irupt = 1;
  const std::string out = kvtest::capture([] { markerscan::note_interrupted(); });
  interrupt::irupt = 0;
  EXPECT_EQ(out, "\nNOTE:  Scan interrupted: the markers after the last one listed were not tested.\n");
}
