// Integer chromosome numbers and chromosomes named inside texts.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace chromosomes {

// The number of a chromosome code for ordering: 1..99 as written (the first
// two characters), X 123, Y 124, XY 125, M or MT 126; 0 for blank, ".",
// "NA" and anything unreadable.
std::int32_t chrnum(std::string_view text);

// The chromosome written at 1-based position pos of text (such as the 12 of
// chr12:500, looking no further than position last): "X"/"x" gives "X",
// "Y"/"y" "Y", a run of one or two digits that run; otherwise chr keeps its
// previous value.  chr is a fixed-length buffer (2 characters when empty).
void thischr(std::string_view text, std::int32_t last, std::int32_t pos, std::string& chr);

}  // namespace chromosomes
