// Confidence interval of a binomial proportion.
#pragma once
#include <cstdint>

// x successes of n trials at the confidence level `level` (percent; 95 when
// not strictly between 0 and 100): p = x/n and the Wilson score interval,
// with the one-sided limit -ln(1-alpha)/n for the lower bound when x = 1 and
// 1 + ln(1-alpha)/n for the upper bound when x = n - 1.  n = 0 gives zeros.
void propci(std::int32_t x, std::int32_t n, double level, double& p, double& lower, double& upper);
