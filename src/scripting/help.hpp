// The built-in command reference: 414 lines "<command form> {<description>}"
// in four sections (Globals, Operators/functions, Data, Analysis).
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace help {

// mode: 1 all four sections; 2 Globals; 3 Operators; 4 Data; 5 Analysis
// (listings on the screen, whatever the output unit); 6 the introduction;
// 7 search: every reference line matching the word (a pattern of
// string_utilities::strfind, letters in any case) on the output unit, by way
// of the scratch file "kindrova.hlp" written on `unit` and deleted after;
// 10 the example session.  word (the search word, 40 characters) may be
// rewritten; line is the caller's line buffer used to read the scratch
// file back.
void help(int mode, std::string& word, std::string& line, int unit);

// The reference text: section k (1 Globals, 2 Operators/functions, 3 Data,
// 4 Analysis), its header line first.
const std::vector<std::string_view>& help_section(int k);

}  // namespace help
