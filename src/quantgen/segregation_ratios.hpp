// Crude segregation ratios by parental mating type and recurrence risks to
// relatives of affected members, of an affection trait (1 unaffected,
// 2 affected).  Reads the dataset only.
#pragma once
#include <cstdint>
#include <string_view>
#include "dataset/ped_class.hpp"

namespace segregation_ratios {

void segrat(std::string_view name, std::int32_t column, const ped_class::Ped_data& ped);

}  // namespace segregation_ratios
