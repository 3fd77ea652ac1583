/*
 * Computes a binomial proportion with its score interval, replaces the limits at and next to the
 * extremes by closed forms, and prints the result on one line.
 */
#include "numerics/propci.hpp"

#include <cmath>
#include <string>

#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "numerics/statfuns.hpp"

namespace propci {

void propci(std::int32_t x, std::int32_t n, double level, double& p, double& lower, double& upper) {
  p = lower = upper = 0.0;
  if (n == 0) return;
  const double alpha = level > 0.0 && level < 100.0 ? 1.0 - level / 100.0 : 0.05;
  // The lower-tail quantile is negative, hence the fabs in the half-width.
  const double z = statfuns::ppnd(alpha / 2.0);
  const double dn = static_cast<double>(n);
  p = static_cast<double>(x) / dn;
  const double c = p + z * z / (2.0 * dn);
  const double h = std::fabs(z) * std::sqrt((p * (1.0 - p) + z * z / (4.0 * dn)) / dn);
  // For 3 of 10 at 95, c = 0.4921, h = 0.3429 and d = 1.3841 give 0.1078 to 0.6032.
  const double d = 1.0 + z * z / dn;
  lower = (c - h) / d;
  upper = (c + h) / d;
  // At the extremes the score limit is exactly 0 or 1: no rounding residue.
  if (x == 0) lower = 0.0;
  if (x == n) upper = 1.0;
  // Overrides the score limit, so it must come after it: 1 of 20 at 95 gives 0.0513 / 20 = 0.0026.
  if (x == 1) lower = -std::log(1.0 - alpha) / dn;
  if (x == n - 1) upper = 1.0 + std::log(1.0 - alpha) / dn;
}

void wrpropci(std::int32_t x, std::int32_t n, double level) {
  double p = 0.0, lower = 0.0, upper = 0.0;
  propci(x, n, level, p, lower, upper);
  using formatter::gw;
  // A level too large for its two columns shows as asterisks.
  const std::string shown = std::fabs(level) < 100.0 ? formatter::iw(static_cast<std::int64_t>(level), 2)
                                                     : formatter::stars(2);
  outstream::line("Prop=" + gw(p, 12, 6) + " Agresti-Coull " + shown +
                  "%CI=" + gw(lower, 12, 6) + " -- " + gw(upper, 12, 6));
}

}  // namespace propci
