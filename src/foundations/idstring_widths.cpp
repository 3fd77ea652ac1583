/*
 * Gives both mutable width globals their single definition, shared program-wide through the
 * header.
 */
#include "foundations/idstring_widths.hpp"

namespace idstring_widths {

std::int32_t ped_width_adj = 25;
std::int32_t id_width_adj = 25;

}  // namespace idstring_widths
