// Familial imputation of a quantitative trait (meant especially for ages).
// Over every member with an observed value three regressions are fitted:
// the value on sex (0 male, 1 female, 0.5 unknown) and on the mean of the
// member's offspring, of its siblings (half siblings included, the member
// itself left out) and of its spouses.  A missing value is replaced by the
// prediction of the first regression for which the member has observed
// relatives: offspring, then spouses, then siblings.  The relative means
// are those before any imputation.  Members more than 3 SDs (of all
// observed values) from a prediction are listed as outliers.
#pragma once
#include <cstdint>
#include <string_view>

#include "dataset/ped_class.hpp"

namespace famimp {

// Imputes the trait in column `trait` of the active pedigrees in place;
// returns the count of values imputed.
std::int32_t famimp(std::string_view name, std::int32_t trait, ped_class::Ped_data& ped, std::int32_t plevel);

}  // namespace famimp
