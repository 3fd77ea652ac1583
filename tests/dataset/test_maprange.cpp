// Map positions and ranges: the position words, the range record and the
// chromosome of a locus from its notes or name.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"

#include <string>
#include <vector>

#include "dataset/genetic_maps.hpp"
#include "dataset/map_position_list.hpp"
#include "dataset/maprange_class.hpp"
#include "foundations/contingency_table.hpp"
#include "foundations/basics.hpp"

namespace {

namespace ld = locus_data;
using llfix::add_locus;

// 17 a chr1 999999      18 b chr1 1000000     19 c chr1 1500000
// 20 d chr1 2000000     21 e chr1 2000001     22 f chr2 5
// 23 g chr2 6           24 h chr2 7           25 i chr3 40
// 26 j chr3 100000      27 k chr3 100001      28 l (no chr) 5
// 29 m chr2 3000        30 n chr1 5000        31 o chr1 99999
// 32 p chr1 1500000 dropped                   33 q chr2 2999
// 34 r chr12 8          35 s (no chr, no position)
void position_table() {
  llfix::reset_loci();
  genetic_maps::mapunits = 1;
  genetic_maps::mapconstant = 1.0;
  add_locus("a", 1, "1", 999999);
  add_locus("b", 1, "1", 1000000);
  add_locus("c", 9, "1", 1500000);  // a trait: positions select any kind
  add_locus("d", 1, "1", 2000000);
  add_locus("e", 1, "1", 2000001);
  add_locus("f", 1, "2", 5);
  add_locus("g", 1, "2", 6);
  add_locus("h", 1, "2", 7);
  add_locus("i", 1, "3", 40);
  add_locus("j", 1, "3", 100000);
  add_locus("k", 1, "3", 100001);
  add_locus("l", 1, "", 5);
  add_locus("m", 1, "2", 3000);
  add_locus("n", 1, "1", 5000);
  add_locus("o", 1, "1", 99999);
  add_locus("p", 17, "1", 1500000);
  add_locus("q", 1, "2", 2999);
  add_locus("r", 1, "12", 8);
  add_locus("s", 1, "", basics::missing);
  llfix::build_hash();
}

std::vector<int> positions(std::initializer_list<std::string> w, int mode = 1) {
  auto words = llfix::words(w);
  std::int32_t count = -1;
  std::string printed = kvtest::capture([&] {
    map_position_list::loadpos(1, static_cast<int>(words.size()) - 1, words, ld::nloci, ld::loc,
                               ld::lochash, ld::loctyp, ld::group, ld::map, ld::locstat, ld::wloc,
                               count, ld::locord, mode);
  });
  EXPECT_EQ(printed, "");
  for (int j = 1; j <= count; ++j) EXPECT_EQ(ld::wloc[ld::locord[j]], j);
  return llfix::selected(count, ld::locord);
}

}  // namespace

TEST(MapPositions, Loadpos) {
  position_table();
  struct Case {
    std::vector<std::string> words;
    int mode;
    std::vector<int> expected;
  };
  const std::vector<Case> cases = {
      {{"1:1000000", "--", "2000000"}, 1, {18, 19, 20}},
      {{"1:2000000", "to", "1000000"}, 1, {18, 19, 20}},  // ends in either order
      {{"chr", "2", "5", "7"}, 1, {22, 24}},
      {{"chr2", "5", "7"}, 1, {22, 24}},
      {{"chr12", "8"}, 1, {34}},
      {{"3:40", "--"}, 1, {25, 26}},
      {{"5"}, 1, {28}},                      // no chromosome: blank codes only
      {{"2:5", "2:5"}, 1, {22}},             // a range given twice
      {{"1:5000", "--", "2:3000"}, 1, {29, 30, 31}},
      {{"1:1500000"}, 2, {32}},              // mode 2: dropped loci only
      {{"1:1500000"}, 1, {19}},
      {{"chr", "2"}, 1, {}},                 // no positions: nothing
      {{}, 1, {}},
      // A chr word inside a span: the range is recorded under the chromosome
      // in force when it closes, and a span does not cross chromosomes.
      {{"2:5", "--", "chr", "3", "7"}, 1, {25, 26}},
  };
  for (const auto& c : cases) {
    auto words = llfix::words({});
    for (const auto& s : c.words) words.push_back(text::pad(s, 40));
    std::int32_t count = 0;
    map_position_list::loadpos(1, static_cast<int>(words.size()) - 1, words, ld::nloci, ld::loc,
                               ld::lochash, ld::loctyp, ld::group, ld::map, ld::locstat, ld::wloc,
                               count, ld::locord, c.mode);
    EXPECT_EQ(llfix::selected(count, ld::locord), c.expected)
        << (c.words.empty() ? std::string("(none)") : c.words.front()) << " " << c.words.size();
  }
}

TEST(MapPositions, ComparedAsScaledIntegers) {
  llfix::reset_loci();
  genetic_maps::mapunits = 5;  // typed in bp, held in Mbp
  genetic_maps::mapconstant = 1e-6;
  add_locus("in", 1, "1", 2.0000004);   // 2000000.4 bp rounds to the end point
  add_locus("out", 1, "1", 2.0000006);  // 2000000.6 rounds past it
  add_locus("start", 1, "1", 1.0);
  EXPECT_EQ(positions({"1:1000000", "--", "2000000"}), (std::vector<int>{17, 19}));
  genetic_maps::mapunits = 1;
  genetic_maps::mapconstant = 1.0;
}

TEST(MapRanges, RecordFromTable) {
  contingency_table::Table_data table;
  contingency_table::setup_table(3, 10, table);
  auto enter = [&](double chr, double a, double b) {
    std::vector<double> cell = {0.0, chr, a, b};
    contingency_table::insert_table(3, cell, table, 1);
  };
  enter(2, 5, 7);
  enter(1, 3, 4);
  enter(1, 1, 2);
  enter(1, 1, 2);
  enter(basics::missing, 0.5, 0.5);  // the unplaced chromosome
  maprange_class::Maprange_table r;
  maprange_class::make_mapranges(table, r);
  EXPECT_EQ(r.nchrom, 3);
  EXPECT_EQ(r.nranges, 4);
  EXPECT_EQ(r.chrom_codes[1], "  ");
  EXPECT_EQ(r.chrom_codes[2], "1 ");
  EXPECT_EQ(r.chrom_codes[3], "2 ");
  EXPECT_EQ(r.chrom_ranges[2][0], 2);
  EXPECT_EQ(r.chrom_ranges[2][1], 3);
  EXPECT_EQ(r.ranges[2][0], 1000000);
  EXPECT_EQ(r.ranges[2][1], 2000000);
  EXPECT_EQ(r.ranges[3][0], 3000000);

  struct Case {
    const char* chr;
    double pos;
    bool found;
  };
  for (const Case& c : std::vector<Case>{{"1", 1.5, true},
                                         {"1 ", 2.0, true},
                                         {"1", 2.5, false},
                                         {"2", 5.0, true},
                                         {"3", 5.0, false},
                                         {"", 0.5, true},
                                         {"", basics::missing_real, false}})
    EXPECT_EQ(maprange_class::in_mapranges(c.chr, c.pos, r), c.found) << c.chr << " " << c.pos;

  const std::string shown = kvtest::capture([&] { maprange_class::show_mapranges(r); });
  EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 4);
  EXPECT_NE(shown.find("1000000 2000000\n"), std::string::npos) << shown;

  maprange_class::clean_mapranges(r);
  EXPECT_EQ(r.nchrom, 0);
  EXPECT_EQ(r.nranges, 0);
  EXPECT_EQ(r.code_hash.size, 0);
  EXPECT_FALSE(maprange_class::in_mapranges("1", 1.5, r));
  contingency_table::clean_table(table);
}

TEST(MapPositions, GetchrFromNotesOrName) {
  struct Case {
    const char* name;
    const char* notes;
    const char* entry;
    const char* code;
  };
  const std::vector<Case> cases = {
      {"rs1", "intronic (chr12:1234)", "  ", "12"},
      {"rs1", "Chromosome: X", "  ", "X "},
      {"rs1", "CHRy region", "  ", "Y "},
      {"D21S11", "achr5", "  ", "21"},
      {"d6s1234", "", "  ", "6 "},
      {"DXS101", "", "  ", "X "},
      {"rs1", "achr5", "7 ", "7 "},              // nothing found: the code stays
      {"rs1", "chr 5 then chr 7", "  ", "7 "},   // a later code replaces an earlier
      {"rs1", "chr123", "  ", "  "},             // three digits give nothing
      {"Dog", "christmas", "  ", "  "},
  };
  for (const auto& c : cases) {
    std::string code = c.entry;
    map_position_list::getchr(text::pad(c.name, 20), c.notes, code);
    EXPECT_EQ(code, c.code) << c.name << " / " << c.notes;
  }
}
