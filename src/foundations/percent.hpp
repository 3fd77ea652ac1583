// Percentages beside the counts of summaries and reports, and Chase's
// minimal-change generator of combinations.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// "(" + 100 x count / total with one decimal + "%)", left-adjusted in 8
// characters; "(0%)" when the count or the total is 0.
std::string wrpercent(std::int32_t count, std::int32_t total);
std::string wrpercentl(std::int64_t count, std::int64_t total);
std::string wrpercentd(double count, double total);

namespace percent {
// One step through the combinations of m out of n items, changing one item
// per step.  The caller owns the state p(0..n+1) (0-based, n+2 elements),
// set up as p(0) = n+1, p(1..n-m) = 0, p(n-m+1..n) = 1..m, p(n+1) = -2,
// processes the first combination (items n-m+1..n) itself and then calls
// twidl until done is 1.  Each step makes item x (1..n) enter and item y
// leave; z is the ordinal of the entering item among the chosen ones.
void twidl(int& x, int& y, int& z, int& done, std::vector<int>& p);
}  // namespace percent
