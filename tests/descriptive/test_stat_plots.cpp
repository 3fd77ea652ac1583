// Plots of the statistic store: the points of the profile and of the
// quantile-quantile plot read back from the file, and a store left as it
// was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "dataset/locus_data.hpp"
#include "descriptive/stat_plots.hpp"
#include "foundations/basics.hpp"
#include "foundations/text.hpp"

namespace {

namespace ld = locus_data;

// n loci after the 16 automatic variables, no map, the store emptied.
void table_of(int n) {
  ld::cleanup_loci();
  ld::setup_loci(n + 20);
  ld::nloci = 0;
  ld::setup_auto();
  ld::nloci += n;
  ld::setup_stat("test", 0);
}

std::vector<std::vector<double>> points(const std::string& file) {
  std::istringstream in(kvtest::read_file(file));
  std::vector<std::vector<double>> r;
  bool on = false;
  for (std::string l; std::getline(in, l);) {
    if (l == "/Data") {
      on = true;
      std::getline(in, l);
      continue;
    }
    if (!on) continue;
    if (l == "] def") break;
    std::istringstream row(l.substr(1));
    double x = 0, y = 0;
    row >> x >> y;
    r.push_back({x, y});
  }
  return r;
}

}  // namespace

TEST(StatPlots, ProfileOfUnmappedLoci) {
  table_of(3);
  ld::locstat[17] = 0.5;
  ld::locstat[18] = 0.01;
  ld::locstat[19] = 1e-30;
  stat_plots::sumplot("p.eps");
  const auto p = points("p.eps");
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0][0], 1);
  EXPECT_NEAR(p[0][1], 0.301, 0.0005);
  EXPECT_EQ(p[1], (std::vector<double>{2, 2}));
  EXPECT_EQ(p[2], (std::vector<double>{3, 20}));
  EXPECT_NE(kvtest::read_file("p.eps").find("bottomedge (Locus position) 5 rule-horizontal"),
            std::string::npos);
}

TEST(StatPlots, ProfileAlongTheMapStepsAtUnmappedLoci) {
  table_of(4);
  for (int k = 17; k <= 20; ++k) ld::locstat[static_cast<std::size_t>(k)] = 0.1;
  ld::locstat[19] = basics::missing;  // no result: no point
  ld::map[17] = 5;
  ld::map[20] = 2;  // a new chromosome turns back to the left
  stat_plots::sumplot("m.eps");
  EXPECT_EQ(points("m.eps"),
            (std::vector<std::vector<double>>{{5, 1}, {5, 1}, {2, 1}}));
  EXPECT_NE(kvtest::read_file("m.eps").find("bottomedge (Map Position) 5 rule-horizontal"),
            std::string::npos);
  // The first point without a position sits at 0.
  table_of(2);
  ld::locstat[17] = ld::locstat[18] = 0.1;
  ld::map[18] = 7;
  stat_plots::sumplot("m0.eps");
  EXPECT_EQ(points("m0.eps"), (std::vector<std::vector<double>>{{0, 1}, {7, 1}}));
}

TEST(StatPlots, ChromosomesLieEndToEndInChromosomeOrder) {
  // Loci of chromosomes 2, 1 and X in locus order; chromosome 1 ends at 30,
  // chromosome 2 at 50 (its locus without a result does not count), so 2
  // starts at 30 and X at 80.  A locus without a position coming first on
  // its chromosome sits at the chromosome's start.
  struct L {
    const char* chr;
    double pos, p;
  };
  const std::vector<L> loci = {{"2", 10, 0.1},  {"2", 50, 0.01}, {"1", 5, 0.1},
                               {"X", basics::missing_real, 0.01},   {"1", 30, 0.001},
                               {"X", 4, 0.1},   {"2", 70, basics::missing_real}};
  table_of(static_cast<int>(loci.size()));
  for (std::size_t k = 0; k < loci.size(); ++k) {
    ld::group[17 + k] = text::pad(loci[k].chr, 2);
    ld::map[17 + k] = loci[k].pos;
    ld::locstat[17 + k] = loci[k].p;
  }
  stat_plots::sumplot("c.eps");
  const auto p = points("c.eps");
  const std::vector<std::vector<double>> expected = {{5, 1}, {30, 3}, {40, 1}, {80, 2}, {80, 2}, {84, 1}};
  ASSERT_EQ(p.size(), expected.size());
  for (std::size_t k = 0; k < p.size(); ++k) {
    EXPECT_NEAR(p[k][0], expected[k][0], 1e-9) << k;
    EXPECT_NEAR(p[k][1], expected[k][1], 1e-9) << k;
  }
  // Ghostscript draws the page.
  if (std::system("command -v gs >/dev/null 2>&1") != 0) GTEST_SKIP() << "ghostscript is not installed";
  EXPECT_EQ(std::system("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage c.eps >gs.log 2>&1"), 0)
      << kvtest::read_file("gs.log");
}

TEST(StatPlots, OneChromosomeKeepsItsPositionsAsStored) {
  // The same loci all on chromosome 7: drawn in locus order at their
  // positions, and the file the same as with no chromosome at all.
  const std::vector<double> pos = {10, 50, 5, basics::missing_real, 30};
  table_of(static_cast<int>(pos.size()));
  for (std::size_t k = 0; k < pos.size(); ++k) {
    ld::map[17 + k] = pos[k];
    ld::locstat[17 + k] = 0.1;
  }
  stat_plots::sumplot("nochr.eps");
  for (std::size_t k = 0; k < pos.size(); ++k) ld::group[17 + k] = text::pad("7", 2);
  stat_plots::sumplot("seven.eps");
  EXPECT_EQ(points("seven.eps"),
            (std::vector<std::vector<double>>{{10, 1}, {50, 1}, {5, 1}, {5, 1}, {30, 1}}));
  // The title's date and time aside.
  const auto undated = [](std::string f) {
    const std::size_t at = f.find("Summary of test results (");
    if (at != std::string::npos) f.erase(at, f.find('\n', at) - at);
    return f;
  };
  EXPECT_EQ(undated(kvtest::read_file("seven.eps")), undated(kvtest::read_file("nochr.eps")));
}

TEST(StatPlots, ZeroTinyAndNegativePValuesPlotAtTwenty) {
  EXPECT_EQ(stat_plots::plotted_log10p(0.0), 20.0);
  EXPECT_EQ(stat_plots::plotted_log10p(1e-20), 20.0);
  EXPECT_EQ(stat_plots::plotted_log10p(-0.5), 20.0);
  EXPECT_NEAR(stat_plots::plotted_log10p(1e-19), 19.0, 1e-12);
  EXPECT_EQ(stat_plots::plotted_log10p(1.0), 0.0);
}

TEST(StatPlots, QuantilePlotOfAThousandTests) {
  table_of(1000);
  // Stored in an order unlike their ranks.
  for (int k = 1; k <= 1000; ++k)
    ld::locstat[static_cast<std::size_t>(16 + k)] = ((k * 389) % 1000 + 1) / 1000.0;
  const std::vector<double> before = ld::locstat;
  stat_plots::qqplot("q.eps");
  const auto p = points("q.eps");
  ASSERT_EQ(p.size(), 1000u);
  EXPECT_NEAR(p.front()[0], 3.0, 1e-12);
  EXPECT_NEAR(p.front()[1], 3.0, 1e-12);  // the smallest P, 0.001
  EXPECT_EQ(p.back()[0], 0.0);
  EXPECT_EQ(p.back()[1], 0.0);  // the largest P, 1
  for (std::size_t i = 1; i < p.size(); ++i) {
    EXPECT_LT(p[i][0], p[i - 1][0]);
    EXPECT_LE(p[i][1], p[i - 1][1]);
  }
  EXPECT_EQ(ld::locstat, before);
  const std::string f = kvtest::read_file("q.eps");
  EXPECT_NE(f.find("%%BoundingBox: 0 0   699   500"), std::string::npos);
  EXPECT_NE(f.find("5 setlinewidth"), std::string::npos);
  EXPECT_NE(f.find("[ Data 0 1 ] point plot-column"), std::string::npos);
}

TEST(StatPlots, EmptyStoreGivesAnEmptyPlotAndNoLociNoPlot) {
  table_of(2);
  stat_plots::sumplot("e.eps");
  EXPECT_TRUE(points("e.eps").empty());
  stat_plots::qqplot("eq.eps");
  EXPECT_TRUE(points("eq.eps").empty());
  ld::nloci = 0;
  stat_plots::sumplot("none.eps");
  stat_plots::qqplot("none.eps");
  EXPECT_FALSE(std::filesystem::exists("none.eps"));
}
