#include "linkage/cubicld.hpp"

namespace cubicld {

void cubicld(std::string_view, std::string_view, std::int32_t, const std::vector<double>&, std::int32_t,
             std::int32_t, double&) {}

}  // namespace cubicld
