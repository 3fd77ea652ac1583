#include "linkage/ldtest.hpp"

namespace ldtest {

void ldtest(const ld2::Pair&, std::vector<std::int32_t>&, std::int32_t, std::int32_t, std::int32_t, double&) {}

void mkchoose(std::int32_t, std::vector<std::int32_t>&, std::int32_t& count) { count = 0; }

}  // namespace ldtest
