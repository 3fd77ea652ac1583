// Merging the genotypes of two markers into one: `tes map mer` calls it for
// every later member of a group of markers at the same map position, with
// the group's first member as keep.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dataset/ped_class.hpp"

// Merges marker other into marker keep when their discordance stays below
// threshold (a fraction).  This build cannot merge yet: it says so and
// leaves the dataset unchanged.
void mergeloci(std::int32_t keep, std::int32_t other, double threshold, std::int32_t nloci,
               std::vector<std::string>& loc, std::vector<std::int32_t>& loctyp,
               std::vector<std::int32_t>& locpos, std::vector<std::string>& locnotes,
               std::vector<std::string>& group, std::vector<double>& map,
               ped_class::Ped_data& ped, int plevel);
