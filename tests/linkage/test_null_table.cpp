// The null table of the linkage tests: every registered row's share of
// P-values below 0.05, printed as one table, each within its row's bounds.
#include <gtest/gtest.h>

#include "common/null_table.hpp"

namespace {

TEST(NullTable, EveryRowHoldsItsShareBelowFivePercent) { nulltable::check_all(); }

}  // namespace
