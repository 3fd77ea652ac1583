// Frequency tables of variable values and stratified allele counts.
#include <gtest/gtest.h>

#include "common/pedbuilder.hpp"

#include <array>
#include <map>
#include <string>
#include <vector>

#include "dataset/alleles_class.hpp"
#include "dataset/value_tables.hpp"
#include "foundations/timelib.hpp"
#include "foundations/basics.hpp"

namespace {

namespace ld = locus_data;
using llfix::add_locus;
// Serves as a missing value in the records and also as an expected cell value wherever missing is
// tabulated as a category of its own.
constexpr double X = basics::missing_real;

// Counts by tuple, read back from a table of real cells.
std::map<std::vector<double>, int> cells_of(const contingency_table::Table_data& t) {
  // Keyed by value, so expectations needn't follow the table's own sequence of cells. A tuple
  // occurring twice would keep just the later count.
  std::map<std::vector<double>, int> out;
  for (int j = 1; j <= t.ncells; ++j) {
    std::vector<double> key;
    // Cell rows are reached through t.order, while t.counts is read with j itself; mixing the two
    // indexings would pair tuples with the wrong counts. Both subscripts start at 1.
    for (int d = 1; d <= t.ndim; ++d) key.push_back(t.cells[t.order[j]][d].rvalue);
    out[key] = t.counts[j];
  }
  return out;
}

// Puts a filler in slot 0 so that the loci start at index 1, as the table routines are given them.
std::vector<std::int32_t> list_of(std::initializer_list<int> loci) {
  std::vector<std::int32_t> l(1, 0);
  l.insert(l.end(), loci.begin(), loci.end());
  return l;
}

// Two pedigrees of 3 and 1 members, the second inactive; y, z and a weight
// w in value columns 1 to 3.
struct Values {
  ped_class::Ped_data ped;
  int y, z, w;
  Values() {
    // The locus table is global state in ld, so each fixture empties it before adding its own
    // loci.
    llfix::reset_loci();
    y = add_locus("y", 9, "", X, "", 1);
    z = add_locus("z", 9, "", X, "", 2);
    w = add_locus("w", 9, "", X, "", 3);
    llfix::make_peds(ped, {3, 1}, 0, 3);
    ped.actset[2] = 0;
    // Rows are records, columns y, z, w. Record 2 lacks z, record 3 lacks the weight, and record 4
    // is complete but belongs to the inactive pedigree.
    const double yz[4][3] = {{1, 5, 2.7}, {1, X, 1}, {2, 5, X}, {1, 5, 1}};
    for (int i = 1; i <= 4; ++i)
      for (int q = 1; q <= 3; ++q) ped_class::plocus_el(ped, i, q) = yz[i - 1][q - 1];
  }
};

}  // namespace

TEST(ValueTables, MaketabLeavesOutIncompleteAndInactiveRecords) {
  Values v;
  const auto list = list_of({v.y, v.z});
  contingency_table::Table_data t;
  // Starts at a value no count can have, so the 2 expected below must come from the call.
  std::int32_t left = -1;
  read_data::maketab(false, 0, 2, list, ld::nloci, ld::loc, ld::locpos, ld::loctyp, v.ped, left, t);
  using M = std::map<std::vector<double>, int>;
  // Records 1 and 3 are tabulated; record 2 drops out for its missing z and record 4 for its
  // pedigree.
  EXPECT_EQ(cells_of(t), (M{{{1, 5}, 1}, {{2, 5}, 1}}));
  EXPECT_EQ(left, 2);
  EXPECT_EQ(t.colname[1].svalue, "y");
  EXPECT_EQ(t.colname[2].svalue, "z");
  // Tabulated records read as chosen afterwards, the others not.
  EXPECT_EQ(v.ped.untyped, (std::vector<std::uint8_t>{0, 0, 1, 0, 1}));
  contingency_table::clean_table(t);

  // With true, a missing z counts as a value. Record 2 enters although the first call left it
  // flagged in untyped, so old flags don't restrict a new table.
  read_data::maketab(true, 0, 2, list, ld::nloci, ld::loc, ld::locpos, ld::loctyp, v.ped, left, t);
  EXPECT_EQ(cells_of(t), (M{{{1, X}, 1}, {{1, 5}, 1}, {{2, 5}, 1}}));
  EXPECT_EQ(left, 1);  // the inactive pedigree only
  contingency_table::clean_table(t);
}

TEST(ValueTables, MaketabWeights) {
  Values v;
  const auto list = list_of({v.y});
  contingency_table::Table_data t;
  std::int32_t left = 0;
  // The second argument names the weight locus; the other calls pass 0 to count each record once.
  read_data::maketab(true, v.w, 1, list, ld::nloci, ld::loc, ld::locpos, ld::loctyp, v.ped, left, t);
  using M = std::map<std::vector<double>, int>;
  // 2.7 adds 2; a record without a weight is left out.
  EXPECT_EQ(cells_of(t), (M{{{1}, 3}}));
  // Record 1 gives 2 and record 2 gives 1, making 3 for y = 1. Record 3 has no weight and record 4
  // is inactive, hence 2 left out.
  EXPECT_EQ(left, 2);
  contingency_table::clean_table(t);
}

TEST(ValueTables, MaketabStopsAtAnInterrupt) {
  Values v;
  const auto list = list_of({v.y});
  contingency_table::Table_data t;
  std::int32_t left = 0;
  // The flag is already up when the call begins, yet one record is still counted before the loop
  // stops.
  interrupt::irupt = 1;
  read_data::maketab(true, 0, 1, list, ld::nloci, ld::loc, ld::locpos, ld::loctyp, v.ped, left, t);
  // The flag is global, so it must be lowered again or later tests would stop early too.
  interrupt::irupt = 0;
  EXPECT_EQ(t.total, 1);
  contingency_table::clean_table(t);
}

namespace {

// A marker (allele columns 1-2) stratified by sex over one pedigree.
struct Alleles {
  ped_class::Ped_data ped;
  int mk;
  alleles_class::Allele_data freqs;
  // Each member is {sex, first allele, second allele}; code is the locus type given to the marker.
  Alleles(int code, const std::vector<std::array<int, 3>>& members) {
    llfix::reset_loci();
    mk = add_locus("mk", code, "1", 1.0, "", 1);
    llfix::make_peds(ped, {static_cast<int>(members.size())}, 2, 0);
    for (std::size_t i = 0; i < members.size(); ++i) {
      const int id = static_cast<int>(i) + 1;
      ped.sex[id] = members[i][0];
      ped_class::glocus_el(ped, id, 1) = static_cast<std::int16_t>(members[i][1]);
      ped_class::glocus_el(ped, id, 2) = static_cast<std::int16_t>(members[i][2]);
    }
    // The allele list is set by hand, not gathered from the members, so it can hold alleles that
    // nobody carries.
    alleles_class::setup_freq(3, freqs);
    freqs.nall = 3;
    freqs.alleles[1] = 1;
    freqs.alleles[2] = 2;
    freqs.alleles[3] = 3;
  }
};

}  // namespace

TEST(ValueTables, StratifiedAlleleCountsFillEveryStratum) {
  // Males (1) only 1/1; females (2) 1/2 and 2/3; one untyped female.
  Alleles a(1, {{1, 1, 1}, {1, 1, 1}, {2, 1, 2}, {2, 2, 3}, {2, basics::missing, basics::missing}});
  const auto list = list_of({1, a.mk});  // sex, then the marker
  contingency_table::Table_data t;
  std::int32_t left = 0;
  read_data::strat_freq(2, list, ld::nloci, ld::loc, ld::locpos, ld::loctyp, a.freqs, a.ped, left, t);
  using M = std::map<std::vector<double>, int>;
  // An allele a appears as the homozygous genotype a * 10000 + a, so 20002 is allele 2. The two
  // 1/1 males give 4 copies of allele 1; females 1/2 and 2/3 give 1, 2 and 1.
  EXPECT_EQ(cells_of(t), (M{{{1, 10001}, 4},
                            {{1, 20002}, 0},
                            {{1, 30003}, 0},
                            {{2, 10001}, 1},
                            {{2, 20002}, 2},
                            {{2, 30003}, 1}}));
  // Counts people, not alleles: the untyped female adds 1.
  EXPECT_EQ(left, 1);
  contingency_table::clean_table(t);
}

TEST(ValueTables, StratifiedAlleleCountsAtAnXLinkedMarker) {
  // The male is stored as 2/2, so counting both columns would wrongly give him 2.
  Alleles a(2, {{1, 2, 2}, {2, 1, 2}});
  const auto list = list_of({1, a.mk});
  contingency_table::Table_data t;
  std::int32_t left = 0;
  read_data::strat_freq(2, list, ld::nloci, ld::loc, ld::locpos, ld::loctyp, a.freqs, a.ped, left, t);
  const auto cells = cells_of(t);
  EXPECT_EQ(cells.at({1, 20002}), 1);  // a male counts his one allele
  EXPECT_EQ(cells.at({2, 10001}), 1);
  EXPECT_EQ(cells.at({2, 20002}), 1);
  EXPECT_EQ(cells.at({1, 10001}), 0);
  // Two sexes by three listed alleles, including allele 3, which neither person has.
  EXPECT_EQ(cells.size(), 6u);
  contingency_table::clean_table(t);

  // An interrupt after the first record still leaves every allele in the
  // stratum seen.
  interrupt::irupt = 1;
  read_data::strat_freq(2, list, ld::nloci, ld::loc, ld::locpos, ld::loctyp, a.freqs, a.ped, left, t);
  interrupt::irupt = 0;
  using M = std::map<std::vector<double>, int>;
  // Only the male was read, so the female stratum has no rows at all, not even zeros.
  EXPECT_EQ(cells_of(t), (M{{{1, 10001}, 0}, {{1, 20002}, 1}, {{1, 30003}, 0}}));
  contingency_table::clean_table(t);
}
