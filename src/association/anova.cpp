#include "association/anova.hpp"

void doanova(const assoc::Settings&, const assoc::Scan_marker&, const ped_class::Ped_data&,
             double& stored, std::int32_t) {
  stored = 1.0;
}

void cpganova(const assoc::Settings&, const assoc::Scan_marker&, const ped_class::Ped_data&,
              std::int32_t) {}
