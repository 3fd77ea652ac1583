// Rewriting the values of a trait in place, over the members of active
// pedigrees only; missing values stay missing unless said.
//
//   quantnorm  quantile normalisation of quantitative traits to their mean
//              quantiles (a trait with fewer values interpolated onto the
//              common quantiles and back; tied values share one value)
//   stand      mean 0, variance 1 (mode 1 pooled, 2 within each pedigree);
//              values 1, 2, 3 become -1, 0, 1
//   dateconv   mode 1 yyyymmdd to day numbers from the epoch (19700102 -> 1),
//              2 day numbers back to yyyymmdd, 3 yyyymmdd to decimal years
//   permdata   random permutation of the values within each pedigree
//   snpenc     dummy coding of a marker's genotypes into a trait (mode 1
//              additive, 2 dominant, 3 recessive)
//   recast     two observed values to the low and high codes of a new type
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/ped_class.hpp"

namespace transforms {

void quantnorm(std::int32_t n, const std::vector<std::int32_t>& list, const std::vector<std::string>& loc,
               const std::vector<std::int32_t>& locpos, const std::vector<std::int32_t>& loctyp,
               ped_class::Ped_data& work, int plevel);
// A group with fewer than two values or without spread gets missing for its
// values and a note, never a quotient by zero.
void stand(std::int32_t col, ped_class::Ped_data& work, int mode);
void dateconv(std::string_view name, std::int32_t col, ped_class::Ped_data& work, int mode);
void permdata(std::int32_t col, ped_class::Ped_data& work);
void snpenc(std::int32_t markercol, std::int32_t col, int mode, ped_class::Ped_data& work);
void recast(std::int32_t newtype, std::int32_t col, ped_class::Ped_data& work, int plevel);

}  // namespace transforms
