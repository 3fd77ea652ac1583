#include "numerics/bonf.hpp"

#include <cmath>

namespace bonf {

double bonf(std::int32_t n, double p) {
  if (n < 2) return p;
  // 1 - (1 - p)^(1/n) through log1p/expm1, so that tiny levels over many
  // tests do not vanish in the subtraction.
  return -std::expm1(std::log1p(-p) / static_cast<double>(n));
}

}  // namespace bonf
