// Confidence interval of a binomial proportion.
#pragma once
#include <cstdint>

namespace propci {

// x successes of n trials at the confidence level `level` (percent; 95 when
// not strictly between 0 and 100): p = x/n and the Wilson score interval,
// with the one-sided limit -ln(1-alpha)/n for the lower bound when x = 1 and
// 1 + ln(1-alpha)/n for the upper bound when x = n - 1; x = 0 has the lower
// limit 0 and x = n the upper limit 1 exactly.  n = 0 gives zeros.
void propci(std::int32_t x, std::int32_t n, double level, double& p, double& lower, double& upper);

// Prints the proportion and its interval on one line:
//   "Prop=" p, " Agresti-Coull ", the level's integer part in 2 columns,
//   "%CI=", the lower limit, " -- ", the upper limit,
// each number in 12 columns, general format with 6 significant digits.
// Example: 3 of 10 at 95 prints
//   "Prop=0.300000     Agresti-Coull 95%CI=0.107791     -- 0.603222    ".
void wrpropci(std::int32_t x, std::int32_t n, double level);

}  // namespace propci
