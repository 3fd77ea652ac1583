// Familial aggregation of a categorical trait: cross-tabulations of the
// levels of relatives in the relative-pair classes, measured by Cohen's
// kappa (mode 1) or the polychoric correlation (mode 2), with the delete-d
// jackknife; mode 2 closes with the weighted least-squares heritability.
#pragma once
#include <cstdint>
#include <vector>
#include "dataset/locus_data.hpp"
#include "dataset/ped_class.hpp"

namespace categorical_aggregation {

inline constexpr std::int32_t kappa_mode = 1, polychoric_mode = 2;

// Class tables of nlev x nlev counts, class c's cell (a, b) (member 1 at
// level a, member 2 at level b) at table[(c - 1) nlev^2 + (a - 1) nlev + b - 1].
struct Class_tables {
  std::int32_t nlev = 0;
  std::vector<std::int32_t> table;
  std::vector<std::int32_t> count;  // [1..18] table totals (entries)
  std::vector<double> stat;         // [1..18] kappa or polychoric r
  std::int32_t& cell(std::int32_t c, std::int32_t a, std::int32_t b) {
    return table[static_cast<std::size_t>(((c - 1) * nlev + (a - 1)) * nlev + b - 1)];
  }
  std::int32_t cell(std::int32_t c, std::int32_t a, std::int32_t b) const {
    return table[static_cast<std::size_t>(((c - 1) * nlev + (a - 1)) * nlev + b - 1)];
  }
};

// One pair search over the unflagged members of active pedigrees with the
// trait's level of each member in level[1..nobs] (0 missing); fills t.
void famcatass(std::int32_t mode, const std::vector<std::int32_t>& level, const ped_class::Ped_data& ped,
               std::vector<std::int32_t>& run, Class_tables& t);

// Cohen's kappa of an nlev x nlev table at cells (row-major); 0 when the
// table is empty or the chance agreement is 1 (a single level observed).
double kappa(std::int32_t nlev, const std::int32_t* cells);

void catseg(std::int32_t mode, const locus_data::Locus_view& loci, std::int32_t locus, ped_class::Ped_data& ped,
            std::int32_t jdraw, std::int32_t iter, int plevel);

}  // namespace categorical_aggregation
