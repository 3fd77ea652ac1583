// The map test: the ranks of markers sharing a map position, the order
// verdicts, and the merge request for the markers that share one.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "dataset/genetic_maps.hpp"
#include "dataset/locus_data.hpp"
#include "foundations/basics.hpp"
#include "loci/map_tests.hpp"

namespace {

namespace ld = locus_data;
using kvtest::capture;
using llfix::add_locus;

// Hands the global locus tables to testmap and returns what it prints. The statistic is set up
// before the call because testmap writes its ranks into locstat, and the pedigree data is empty,
// so no run here has genotypes to work with. The loci must have been added beforehand.
std::string run_testmap(int mode, int plevel = 0) {
  ped_class::Ped_data ped;
  ld::setup_stat("map position duplicates", 2);
  return capture([&] {
    map_tests::testmap(mode, 0.955, ld::nloci, ld::loc, ld::loctyp, ld::locpos, ld::locnotes, ld::group,
                       ld::map, ld::locstat, ped, plevel);
  });
}

}  // namespace

TEST(MapTest, DuplicatePositionsGetTheirRanks) {
  llfix::reset_loci();
  // These two are globals shared with other tests, so each test sets them itself; with a constant
  // of 1.0 the position 2.0 is printed as 2.000000.
  genetic_maps::mapunits = 1;
  genetic_maps::mapconstant = 1.0;
  const int m1 = add_locus("m1", 1, "3", 1.5);
  const int m2 = add_locus("m2", 1, "3", 2.0, "n2");
  // Type 33 counts as a marker like type 1, which makes four placed markers; the trait of type 9
  // is counted neither as placed nor as unplaced and gets no rank.
  const int m3 = add_locus("m3", 33, "3", 2.0, "n3");
  const int t = add_locus("t", 9);
  const int m4 = add_locus("m4", 1, "4", 1.0);
  const std::string out = run_testmap(1);
  EXPECT_DOUBLE_EQ(ld::locstat[m1], 0.0);
  EXPECT_DOUBLE_EQ(ld::locstat[m4], 0.0);
  EXPECT_DOUBLE_EQ(ld::locstat[t], basics::missing_real);
  // The order within a tied pair is left open: a sum of 3 with a minimum of 1 accepts 1 and 2
  // either way round, while markers alone at their position get 0.
  EXPECT_DOUBLE_EQ(ld::locstat[m2] + ld::locstat[m3], 3.0);  // ranks 1 and 2
  EXPECT_DOUBLE_EQ(std::min(ld::locstat[m2], ld::locstat[m3]), 1.0);
  const bool m2_first = ld::locstat[m2] == 1.0;
  // The member with rank 1 is listed first and its note alone closes the row, so the expected text
  // follows whichever marker took that rank.
  const std::string row = std::string(" 3      2.000000      2") + (m2_first ? " m2 m3 : n2" : " m3 m2 : n3");
  EXPECT_EQ(out,
            "\n"
            "Number of markers placed on map = 4\n"
            "Number of unplaced markers      = 0\n"
            "Marker order                    = Map Order\n"
            "Duplicated map positions        = 1\n"
            "\n"
            "Chr     Position  Count\n"
            "--- ------------ ------\n" +
                row + "\n\n");
}

TEST(MapTest, OrderVerdicts) {
  genetic_maps::mapunits = 1;
  genetic_maps::mapconstant = 1.0;
  struct Marker {
    const char* chr;
    double pos;
  };
  struct Case {
    std::vector<Marker> markers;
    std::string placed, unplaced, verdict;
  };
  // A missing position between placed markers does not disturb the order, but one at the very
  // start does. Falling positions without any chromosome are ambiguous, yet a fall inside a named
  // chromosome (5 then 4 on 2) is unordered. A fall from 5 to 1 across a change of chromosome is
  // fine, as order is judged within each one.
  const std::vector<Case> cases = {
      {{{"1", 1.0}, {"1", basics::missing_real}, {"1", 2.0}}, "2", "1", "Map Order"},
      {{{"1", basics::missing_real}, {"1", 1.0}, {"1", 2.0}}, "2", "1", "Unordered"},
      {{{"", 2.0}, {"", 1.0}}, "2", "0", "Ambiguous (not all chromosomes specified)"},
      {{{"", 2.0}, {"", 1.0}, {"2", 5.0}, {"2", 4.0}}, "4", "0", "Unordered"},
      {{{"1", 5.0}, {"2", 1.0}}, "2", "0", "Map Order"},
      {{{"1", basics::missing_real}}, "0", "1", "Unordered"},
  };
  for (const auto& c : cases) {
    llfix::reset_loci();
    for (std::size_t i = 0; i < c.markers.size(); ++i)
      add_locus("m" + std::to_string(i), 1, c.markers[i].chr, c.markers[i].pos);
    const std::string out = run_testmap(1);
    EXPECT_NE(out.find("Number of markers placed on map = " + c.placed + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Number of unplaced markers      = " + c.unplaced + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Marker order                    = " + c.verdict + "\n"), std::string::npos) << out;
  }
}

TEST(MapTest, ZeroPositionsAndMergeRequest) {
  llfix::reset_loci();
  genetic_maps::mapunits = 1;
  genetic_maps::mapconstant = 1.0;
  add_locus("a", 1, "1", 0.0);
  add_locus("b", 1, "1", 0.0);
  add_locus("c", 1, "1", 0.0);
  const std::string quiet = run_testmap(1, -1);
  // Duplicates are the members beyond the first, so three markers at zero give 2, while the row of
  // the group shows the full count of 3.
  EXPECT_NE(quiet.find("Duplicated map positions        = 2\n"
                       "Duplicates where position zero  = 2\n"),
            std::string::npos)
      << quiet;
  EXPECT_NE(quiet.find("      3 "), std::string::npos);  // the group line, count 3
  // The merge is asked for each later member of the group.
  const std::string merged = run_testmap(2, -2);
  // Verbosity -2 drops the table of positions that -1 still prints.
  EXPECT_EQ(merged.find("Chr     Position"), std::string::npos);
  // Without genotypes the donors have nothing to give: nothing is merged
  // and their notes stay.
  EXPECT_EQ(merged.find("Merged"), std::string::npos) << merged;
  // 18 and 19 are b and c, the later members of the group whose first member a sits at 17.
  EXPECT_EQ(locus_data::locnotes[18].find("*Merged*"), std::string::npos);
  EXPECT_EQ(locus_data::locnotes[19].find("*Merged*"), std::string::npos);
}
