// The individuals every genotype exporter writes: the members of the active
// pedigrees, optionally narrowed to those with a value of one filter
// variable.  filter_snp leaves the set as the dataset's untyped flags
// (false: written), which the writers then follow in stored order.
#pragma once
#include <cstdint>

#include "dataset/ped_class.hpp"
#include "foundations/basics.hpp"

namespace snp_filter {

// Every untyped flag set, then cleared for each member of an active
// pedigree (actset > 0) whose value in the plocus column is not the missing
// value.  A column of basics::missing names no filter variable: every member
// of an active pedigree is written.  A value that is not a number counts as
// present.
void filter_snp(std::int32_t column, ped_class::Ped_data& ped);

// Members of active pedigrees with a value in the plocus column.
std::int32_t countp(std::int32_t column, const ped_class::Ped_data& ped);

}  // namespace snp_filter
