// The null table: every registered row's share of P-values below 0.05,
// printed as one table, each within its row's bounds.
#include <gtest/gtest.h>

#include <cstdio>

#include "null_table.hpp"

namespace {

TEST(NullTable, EveryRowHoldsItsShareBelowFivePercent) {
  std::printf("%-28s %-28s %7s %7s %13s\n", "test", "null data", "P-vals", "< 0.05", "bounds");
  for (const nulltable::Row_data& row : nulltable::rows()) {
    const std::vector<double> p = row.pvalues();
    ASSERT_FALSE(p.empty()) << row.test;
    std::size_t below = 0;
    for (const double v : p) {
      EXPECT_GE(v, 0.0) << row.test;
      EXPECT_LE(v, 1.0) << row.test;
      if (v < 0.05) ++below;
    }
    const double share = static_cast<double>(below) / static_cast<double>(p.size());
    std::printf("%-28s %-28s %7zu %7.4f %6.3f-%6.3f\n", row.test.c_str(), row.design.c_str(),
                p.size(), share, row.low, row.high);
    EXPECT_GE(share, row.low) << row.test << " on " << row.design;
    EXPECT_LE(share, row.high) << row.test << " on " << row.design;
  }
}

}  // namespace
