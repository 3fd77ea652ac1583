/*
 * Marks in ped.untyped the members a genotype export writes, or counts those with a value, walking
 * pedigree p as members num[p - 1] + 1 to num[p].
 */
#include "export/snp_filter.hpp"

#include <algorithm>
#include <cstdint>

#include "foundations/basics.hpp"

namespace snp_filter {

namespace {

bool present(const ped_class::Ped_data& ped, std::int32_t j, std::int32_t column) {
  return ped_class::plocus_el(ped, j, column) != basics::missing_real;
}

}  // namespace

void filter_snp(std::int32_t column, ped_class::Ped_data& ped) {
  // Set for everyone first, since the loop skips inactive pedigrees and would leave their old
  // flags standing.
  std::fill(ped.untyped.begin(), ped.untyped.end(), std::uint8_t{1});
  for (std::int32_t p = 1; p <= ped.nped; ++p) {
    if (ped.actset[basics::ix(p)] <= 0) continue;
    for (std::int32_t j = ped.num[basics::ix(p - 1)] + 1; j <= ped.num[basics::ix(p)]; ++j)
      ped.untyped[basics::ix(j)] = column != basics::missing && !present(ped, j, column) ? 1 : 0;
  }
}

// Leaves the flags alone and, unlike filter_snp, has no case for basics::missing: column has to
// name a real one.
std::int32_t countp(std::int32_t column, const ped_class::Ped_data& ped) {
  std::int32_t count = 0;
  for (std::int32_t p = 1; p <= ped.nped; ++p) {
    if (ped.actset[basics::ix(p)] <= 0) continue;
    for (std::int32_t j = ped.num[basics::ix(p - 1)] + 1; j <= ped.num[basics::ix(p)]; ++j)
      if (present(ped, j, column)) ++count;
  }
  return count;
}

}  // namespace snp_filter
