#include "linkage/ld2.hpp"

#include "foundations/status.hpp"

namespace ld2 {

void ld2(const Pair&, const Layout&, std::vector<double>&, std::int32_t, std::int32_t, double&) {}

int ldp(std::int32_t, std::int32_t, std::int32_t, free_reader::Free_reader&) { return status::io; }

}  // namespace ld2
