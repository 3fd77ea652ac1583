/*
 * Sets the starting values; whlik = 2 makes the first fit land in slot 1.
 */
#include "numerics/statresults.hpp"

namespace statresults {

double pval = 1.0;
std::array<double, 4> statval = {0.0, 0.0, 0.0, 0.0};
std::array<double, 3> mlik = {0.0, 0.0, 0.0};
std::array<std::int32_t, 3> mpar = {0, 0, 0};
std::int32_t whlik = 2;

}  // namespace statresults
