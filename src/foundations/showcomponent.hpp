// Entries of the memory report (`sho mem`): one line (or a few) per array of
// the locus table and the pedigree record, saying whether the array is
// allocated, how many elements it has and what its first elements hold.
// Entries go to the screen whatever the output stream is.
//
// Layout: the name right-aligned in 8 columns, two blanks and T or F for the
// allocated flag.  An allocated array follows with its element count in 12
// columns, a blank, the label and the elements first..last, five to a line;
// continuation lines are indented so that their elements stand under the
// first line's.  Integers and texts are each preceded by one blank (texts in
// double quotes without trailing blanks); reals are written in free format.
//
// Arrays are indexed as the program stores them: element i in slot i, the
// slots below lbound unused (lbound 1 for the usual 1-based arrays, 0 for
// an array that starts at 0).  The count is size - lbound, at least 0;
// elements outside lbound..size-1 are not shown.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace showcomponent {

void show_one_iarray(std::string_view name, std::string_view label, int first, int last,
                     bool allocated, const std::vector<int>& array, int lbound = 1);
void show_one_carray(std::string_view name, std::string_view label, int first, int last,
                     bool allocated, const std::vector<std::string>& array, int lbound = 1);
void show_one_farray(std::string_view name, std::string_view label, int first, int last,
                     bool allocated, const std::vector<double>& array, int lbound = 1);

}  // namespace showcomponent
