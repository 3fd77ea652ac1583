// The map pieces of other programs' locus files, one layout a row, over one
// small locus table; the FImpute SNP map's chip columns; the identifier
// letter of names that begin with a digit.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_types.hpp"
#include "export/map_files.hpp"
#include "foundations/basics.hpp"
#include "foundations/contingency_table.hpp"
#include "foundations/fileio.hpp"
#include "foundations/units.hpp"

namespace {

using pedbuilder::X;

constexpr double none = basics::missing_real;

// m1 and m2 on chromosome 2 at 10 and 20 (m2's notes give it base pair
// 20500), 3abc with neither chromosome nor position, a quantitative trait.
void four_loci() {
  llfix::reset_loci();
  llfix::add_locus("m1", locus_types::marker, "2", 10.0);
  llfix::add_locus("m2", locus_types::marker, "2", 20.0, "20500 near the gene");
  llfix::add_locus("3abc", locus_types::marker);
  llfix::add_locus("q1", locus_types::quantitative);
}

std::string written(int code, int mapfun = 1) {
  std::vector<std::int32_t> list{0, 17, 18, 19, 20};
  map_files::Map_options o;
  o.unit = fileio::newlun();
  o.code = code;
  o.mapfun = mapfun;
  o.list = &list;
  o.n = 4;
  EXPECT_EQ(units::open(o.unit, "map.txt", units::Status::replace), 0);
  map_files::wrmap(o);
  EXPECT_EQ(units::close(o.unit), 0);
  return kvtest::read_file("map.txt");
}

struct Layout_case {
  int code;
  int mapfun;
  const char* text;
};

TEST(Wrmap, EachLayoutOverTheSameLoci) {
  four_loci();
  // Haldane r(10) = (1 - exp(-0.2)) / 2 = 0.0906; Kosambi tanh(0.2) / 2 =
  // 0.0987.  An unplaced locus, and any interval after it, is unlinked.
  const Layout_case cases[] = {
      {0, 1, " 0.0906 .4999 .4999"},
      {0, 2, " 0.0987 .4999 .4999"},
      {1, 1, "  .000 0.0906 .4999 .4999"},
      {2, 1, "  .000 10.000 0.0 0.0"},
      {3, 1, " 10.000 0.0 0.0"},
      {4, 1,
       "m1      \n          0.0906  0.0906\nm2      \n          0.5000  0.5000\n3abc    \n"
       "          0.5000  0.5000\nq1      \n"},
      {14, 1,
       "m1                  \n          0.0906   0.0906\nm2                  \n          0.5000   0.5000\n"
       "3abc                \n          0.5000   0.5000\nq1                  \n"},
      {20, 1, "q1      \n"},
      {21, 1,
       "    3.00  = FILE FORMAT VERSION NUMBER.\nm1                  ,2 ,10000000\n"
       "m2                  ,2 ,20000000\n3abc                ,  ,20000001\n"},
      {6, 1,
       "2  m1                      10.000000\n2  m2                      20.000000\n"
       "2  3abc                  1020.000000\n"},
      {9, 1, "1\nm1                     10.000\nm2                     20.000\n3abc                 1020.000\n"},
      {7, 1,
       "iterations 1000\nstart output 50,1\n\ntotal map 3600.0\nposition m1                     10.000\n"
       "position m2                     20.000\n"},
      {8, 1, " m1                   m2                   3abc                 \n -1   10.00 -1\n"},
      {11, 1, "map markers position    10.000    20.000\n"},
      {12, 1, "m1                    10000000\nm2                       20500\n3abc                     20500\n\n"},
      {13, 1,
       "2  m1                        10.000000   10000000        \n"
       "2  m2                        20.000000      20500        \n"
       "2  3abc                      20.000000      20501        \n\n"},
  };
  for (const Layout_case& c : cases)
    EXPECT_EQ(written(c.code, c.mapfun), c.text) << "code " << c.code << ", map function " << c.mapfun;
}

TEST(Wrmap, DroppedLociAndTraitsStayOutOfMarkerMaps) {
  four_loci();
  locus_data::loctyp[18] = locus_types::marker + locus_types::dropped_flag;
  // The unplaced marker now follows m1: 1000 beyond it.
  EXPECT_EQ(written(6), "2  m1                      10.000000\n2  3abc                  1010.000000\n");
  // A dropped locus is not described, so the interval runs m1 to 3abc.
  EXPECT_EQ(written(0), " .4999 .4999");
}

TEST(Wrmap, ThePlinkMapNamesTheXOfAnAutosomalMarkerXY) {
  llfix::reset_loci();
  llfix::add_locus("rs1", locus_types::marker, "X", 1.5, "[A/G]");
  llfix::add_locus("rs2", locus_types::xmarker, "X", 2.5);
  EXPECT_EQ(written(13),
            "XY rs1                        1.500000    1500000   A   G\n"
            "X  rs2                        2.500000    2500000        \n\n");
  // The Structure rows hold the autosomal markers alone; so does the header.
  EXPECT_EQ(written(8), " rs1                  \n -1\n");
}

TEST(Wrmap, ANumberTooWideForItsFieldIsWrittenInFull) {
  llfix::reset_loci();
  llfix::add_locus("a", locus_types::marker, "1", 0.0);
  llfix::add_locus("b", locus_types::marker, "1", 123456.5);
  // Blank-separated layouts: a reader splitting at blanks still finds it.
  EXPECT_EQ(written(8), " a                    b                    \n -1 123456.50\n");
  EXPECT_EQ(written(11), "map markers position     0.000 123456.500\n");
  EXPECT_EQ(written(9), "1\na                       0.000\nb                   123456.500\n");
}

TEST(Addlet, ADigitFirstGetsALetter) {
  EXPECT_EQ(map_files::addlet("3abc", 8), "x3abc   ");
  EXPECT_EQ(map_files::addlet("abc", 4), "abc ");
  EXPECT_EQ(map_files::addlet("12345", 4), "x123");
}

// The FImpute SNP map written, after checking the number of SNP lines.
std::string fim_file(std::int32_t chip, bool labels, const ped_class::Ped_data& ped, std::int32_t lines) {
  const int u = fileio::newlun();
  EXPECT_EQ(units::open(u, "fim.txt", units::Status::replace), 0);
  EXPECT_EQ(map_files::fimpmap(u, chip, labels, ped), lines);
  EXPECT_EQ(units::close(u), 0);
  return kvtest::read_file("fim.txt");
}

// Chips 1 and 2 (the value column): member 1 on chip 1 typed at A and C,
// member 2 on chip 2 at B and C, member 3 with no chip typed at B; a second,
// inactive pedigree on chip 3 typed everywhere.  T has three alleles and U
// no position.
TEST(Fimpmap, ChipColumnsCountTheSnpsEachChipCarries) {
  llfix::reset_loci();
  const int chip = llfix::add_locus("chip", locus_types::quantitative, "", none, "", 1);
  llfix::add_locus("A", locus_types::marker, "1", 1.0, "", 1);
  llfix::add_locus("B", locus_types::marker, "1", 2.0, "", 3);
  llfix::add_locus("C", locus_types::marker, "1", 3.0, "", 5);
  llfix::add_locus("T", locus_types::marker, "1", 4.0, "", 7);
  llfix::add_locus("U", locus_types::marker, "", none, "", 9);
  llfix::add_locus("N", locus_types::marker, "2", 5.0, "", 11);
  const std::vector<pedbuilder::Pedigree> peds = {
      {"F1",
       {{"1", "", "", 1, {{1, 2}, {X, X}, {1, 1}, {1, 2}, {1, 1}}, {1.0}},
        {"2", "", "", 2, {{X, X}, {1, 2}, {1, 2}, {3, 3}, {1, 1}}, {2.0}},
        {"3", "", "", 2, {{X, X}, {1, 1}, {X, X}, {1, 3}, {1, 1}}, {X}}}},
      {"F2", {{"1", "", "", 1, {{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}, {3.0}}}, 0}};
  pedbuilder::Layout layout;
  layout.allele_cols = 12;
  ped_class::Ped_data ped;
  pedbuilder::build(ped, peds, layout);
  EXPECT_EQ(fim_file(chip, false, ped, 4),
            "SNP Chr Pos 1 2\n"
            "A                              1       1000000 1 0\n"
            "B                              1       2000000 0 1\n"
            "C                              1       3000000 2 2\n"
            "N                              2       5000000 0 0\n");
}

}  // namespace

namespace {

// A categorical chip variable: its level numbers, or with labels its labels.
TEST(Fimpmap, ACategoricalChipIsNamedByLevelOrLabel) {
  llfix::reset_loci();
  const int chip = llfix::add_locus("chip", locus_types::categorical, "", none, "1=\"HD\" 2=\"LD\"", 1);
  llfix::add_locus("A", locus_types::marker, "1", 1.0, "", 1);
  const std::vector<pedbuilder::Pedigree> peds = {
      {"F1", {{"1", "", "", 1, {{1, 2}}, {2.0}}, {"2", "", "", 2, {{1, 1}}, {1.0}}}}};
  ped_class::Ped_data ped;
  pedbuilder::build(ped, peds, pedbuilder::Layout{});
  for (const bool labels : {false, true})
    EXPECT_EQ(kvtest::lines_of(fim_file(chip, labels, ped, 1))[0], labels ? "SNP Chr Pos HD LD" : "SNP Chr Pos 1 2");
}

}  // namespace
