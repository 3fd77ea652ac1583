#include "descriptive/polychoric.hpp"

#include "numerics/brent.hpp"
#include "numerics/statfuns.hpp"

double tetcor(double k, double lambda) {
  const double both = k * k * lambda;
  const double threshold = -statfuns::ppnd(k);
  const auto misfit = [both, threshold](double& r) {
    const double d = both - statfuns::mvbvu(threshold, threshold, r);
    return d * d;
  };
  return brent(0.0, 1.0, misfit, 1e-12);
}
