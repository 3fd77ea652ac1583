// One table of the family tests on data without any effect.  Each test's
// own file registers its rows; one test of the binary (its
// test_null_table.cpp: TEST(NullTable, ...) { nulltable::check_all(); })
// runs every row and prints the table, so the calibration of all the tests
// of a kind reads in one place:
//
//   namespace {
//   const nulltable::Row clr_lrts{"clr LRTS", "sibships of two", 0.035, 0.065,
//                                 [] { return clr_null_pvalues(2000, 11); }};
//   }
//
// A row's function returns the asymptotic P-values of its replicates (one
// per simulated marker or dataset, each drawn from its own seed); the row
// holds when the share below 0.05 lies within [low, high].  A test known
// to be conservative gives low 0.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace nulltable {

struct Row_data {
  std::string test;    // "clr LRTS", "sdt", "str P_FE", ...
  std::string design;  // the null data: "sibships of two", "a trio a family"
  double low = 0.035;
  double high = 0.065;
  std::function<std::vector<double>()> pvalues;
};

// The registry of the test binary, filled before main runs (an inline
// variable of this header is made before any row of a file including it).
inline std::vector<Row_data> all_rows;
inline std::vector<Row_data>& rows() { return all_rows; }

// Registers a row at start-up; define one per row at namespace scope.
struct Row {
  Row(std::string test, std::string design, double low, double high,
      std::function<std::vector<double>()> pvalues) {
    rows().push_back({std::move(test), std::move(design), low, high, std::move(pvalues)});
  }
};

// Runs every row: prints the table and checks each row's share below 0.05
// against its bounds (and that every P-value lies in 0..1).
inline void check_all() {
  std::printf("%-28s %-28s %7s %7s %13s\n", "test", "null data", "P-vals", "< 0.05", "bounds");
  for (const Row_data& row : rows()) {
    const std::vector<double> p = row.pvalues();
    ASSERT_FALSE(p.empty()) << row.test;
    std::size_t below = 0;
    for (const double v : p) {
      EXPECT_GE(v, 0.0) << row.test;
      EXPECT_LE(v, 1.0) << row.test;
      if (v < 0.05) ++below;
    }
    const double share = static_cast<double>(below) / static_cast<double>(p.size());
    std::printf("%-28s %-28s %7zu %7.4f %6.3f-%6.3f\n", row.test.c_str(), row.design.c_str(), p.size(),
                share, row.low, row.high);
    EXPECT_GE(share, row.low) << row.test << " on " << row.design;
    EXPECT_LE(share, row.high) << row.test << " on " << row.design;
  }
}

}  // namespace nulltable
