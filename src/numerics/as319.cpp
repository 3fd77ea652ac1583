/*
 * Defines the minimiser's three shared counters, each zero at program start.
 */
#include "numerics/as319.hpp"

namespace as319 {

std::int32_t ifn = 0;
std::int32_t ig = 0;
std::int32_t ler = 0;

}  // namespace as319
