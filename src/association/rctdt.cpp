#include "association/rctdt.hpp"

namespace rctdt {

void rctdt(const assoc::Settings&, const assoc::Scan_marker&, const ped_class::Ped_data&,
           std::int32_t) {}

}  // namespace rctdt
