// Map units, the format of map positions and the map functions.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace genetic_maps {

// Units of map positions: 1 cM, 2 M, 3 Mbp, 4 kbp, 5 bp.
extern std::int32_t mapunits;
// Factor from the units in force to the stored scale (cM or Mbp).
extern double mapconstant;
// Unit names 1..5 (3 characters) and map-function names 1..2 (7 characters).
inline constexpr std::array<std::string_view, 6> mapunitname = {"   ", "cM ", "M  ",
                                                                "Mbp", "kbp", "bp "};
inline constexpr std::array<std::string_view, 3> mapfunname = {"       ", "Haldane",
                                                               "Kosambi"};

// A 7-character edit format for map positions: "(f" width ".3)" for kbp,
// ".0)" for bp, ".6)" otherwise.
std::string mapformat(std::int32_t units, std::string_view width);
// Recombination fraction of a distance d in cM: Haldane (1), Kosambi (2),
// d itself for any other function; never below 0.001.
double invmap(double d, std::int32_t mapfun);

}  // namespace genetic_maps
