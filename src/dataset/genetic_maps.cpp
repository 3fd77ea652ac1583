#include "dataset/genetic_maps.hpp"

#include <cmath>

#include "foundations/text.hpp"

namespace genetic_maps {

std::int32_t mapunits = 1;
double mapconstant = 1.0;

void set_units(std::int32_t u) {
  // Stored positions are in cM (genetic units) or Mbp (physical ones).
  constexpr double scale[] = {0.0, 1.0, 100.0, 1.0, 0.001, 1e-6};
  if (u < 1 || u > 5) return;
  mapunits = u;
  mapconstant = scale[u];
}

bool hold_genetic_positions() {
  if (mapunits == 1 || mapunits == 2) return false;
  set_units(1);
  return true;
}

bool hold_physical_positions() {
  if (mapunits >= 3 && mapunits <= 5) return false;
  set_units(3);
  return true;
}

std::string mapformat(std::int32_t units, std::string_view width) {
  std::string f = "(f";
  f += text::trim(width);
  f += units == 4 ? ".3)" : units == 5 ? ".0)" : ".6)";
  return text::pad(f, 7);
}

double invmap(double d, std::int32_t mapfun) {
  const double ad = std::fabs(d);
  double r;
  if (mapfun == 1) {
    r = 0.5 * (1.0 - std::exp(-0.02 * ad));
  } else if (mapfun == 2) {
    // 0.5 (e - 1) / (e + 1) with e = exp(0.04 |d|), written as tanh so that
    // long distances give 0.5 rather than inf/inf.
    r = 0.5 * std::tanh(0.02 * ad);
  } else {
    r = d;
  }
  return r < 0.001 ? 0.001 : r;
}

}  // namespace genetic_maps
