#include "association/assoc.hpp"

void doassoc(const assoc::Settings&, const assoc::Scan_marker&, const ped_class::Ped_data&,
             double& stored, std::int32_t) {
  stored = 1.0;
}
