// One table of the family tests on data without any effect.  Each test's
// own file registers its rows; the one test in test_null_table.cpp runs
// every row and prints the table, so the calibration of all the tests of a
// kind reads in one place:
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

}  // namespace nulltable
