#include "association/rare.hpp"

namespace rare {

void rarecascon(std::int32_t, double, const ped_class::Ped_data&, std::int32_t) {}
void rarecarrier(std::int32_t, double, ped_class::Ped_data&, std::int32_t) {}

}  // namespace rare
