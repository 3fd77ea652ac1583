#include "association/homoz.hpp"

namespace homoz {

void dohomoz(const assoc::Settings&, const assoc::Scan_marker&, ped_class::Ped_data&, double& pval,
             std::int32_t) {
  pval = 1.0;
}

}  // namespace homoz
