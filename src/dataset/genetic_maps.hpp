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

// Puts units u (1 cM, 2 M, 3 Mbp, 4 kbp, 5 bp) in force with their scale;
// any other u changes nothing.
void set_units(std::int32_t u);
// A reader has given loci genetic positions (held in cM) where physical
// ones are usual.  Unless a genetic unit (cM or M) is in force, cM becomes
// the units in force, so that the positions are shown, labelled and typed
// in the unit they are held in.  True when the units changed.
bool hold_genetic_positions();
// The same for physical positions (held in Mbp): unless a physical unit
// (Mbp, kbp or bp) is in force, Mbp becomes the units in force.
bool hold_physical_positions();

// A 7-character edit format for map positions: "(f" width ".3)" for kbp,
// ".0)" for bp, ".6)" otherwise.
std::string mapformat(std::int32_t units, std::string_view width);
// Recombination fraction of a distance d in cM: Haldane (1), Kosambi (2),
// d itself for any other function; never below 0.001.
double invmap(double d, std::int32_t mapfun);

}  // namespace genetic_maps
