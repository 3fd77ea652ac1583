// The marker-scan skeleton: the summary table's head and lines as its
// header shows them, and the loop's choice of markers.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"

#include <string>
#include <vector>

#include "dataset/locus_data.hpp"
#include "numerics/markerscan.hpp"
#include "numerics/montecarlo.hpp"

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

}  // namespace
