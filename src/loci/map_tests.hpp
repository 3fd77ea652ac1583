// The map test (`tes map`): whether the markers of the locus table are in
// map order and which of them share a map position, and at the user's
// request the merging of the markers that do.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dataset/ped_class.hpp"

namespace map_tests {

// Placed and unplaced markers, whether the table is in map order, and the
// markers sharing a position (each gets its rank within its group in
// locstat, every other placed marker 0).  Mode 2 also merges the later
// members of each group into its first.
void testmap(int mode, double threshold, std::int32_t nloci, std::vector<std::string>& loc,
             std::vector<std::int32_t>& loctyp, std::vector<std::int32_t>& locpos,
             std::vector<std::string>& locnotes, std::vector<std::string>& group,
             std::vector<double>& map, std::vector<double>& locstat, ped_class::Ped_data& ped,
             int plevel);

}  // namespace map_tests
