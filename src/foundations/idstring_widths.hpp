// The longest pedigree name and individual ID that the readers keep
// (`set idw`, while no data are read); both 25 at start, the width of the
// dataset's name fields.
#pragma once
#include <cstdint>

namespace idstring_widths {

extern std::int32_t ped_width_adj;
extern std::int32_t id_width_adj;

}  // namespace idstring_widths
