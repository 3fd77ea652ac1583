// Column headings of the rectangular (pedigree-file) layout that pedout
// writes: the three stacked heading lines of a screen listing (every line
// begins with "!", so the pedigree reader passes over them) or the one
// line of column names of a file written with a header.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pedhead {

// Style 1: three heading lines and a closing "!" line; style 2: one line of
// names, each followed by a blank; other styles nothing.  mask[1..5] shows
// the pedigree, ID, father, mother and sex columns (nonzero shown);
// widths[1..4] the widths of the four ID columns; nwid the width of trait
// columns; names and types the locus table (loci 1..nloci).
void pedhead(int unit, std::int32_t style, const std::array<std::int32_t, 6>& mask,
             const std::array<std::int32_t, 5>& widths, std::int32_t nwid, std::int32_t nloci,
             const std::vector<std::string>& names, const std::vector<std::int32_t>& types);

// One column of heading line `stripe` of `nstripes` (3): a blank, then the
// column's text centred in width w (a single blank when w < 1).  With
// heading set (and w > 1) the name stands on the last line only; otherwise
// it is cut into pieces of w characters ending on the last line, or, a
// name of 2 or 3 characters in a narrower column, one character per line.
void onestripe(int unit, std::int32_t stripe, std::int32_t nstripes, std::int32_t w,
               std::string_view name, bool heading);

}  // namespace pedhead
