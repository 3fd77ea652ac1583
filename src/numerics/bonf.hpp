// The per-test significance level of the Sidak correction: with n
// independent tests at an overall level p, each test is judged at
// 1 - (1 - p)^(1/n).  Listings print it under their marker counts.
#pragma once
#include <cstdint>

namespace bonf {

// p itself for fewer than two tests.
double bonf(std::int32_t n, double p);

}  // namespace bonf
