// The level of a categorical trait named by a word: a level number, or a
// label of the trait's labels text (pairs code="label" separated by
// blanks, as the categorical readers write them).
//
// Example: with labels ` 1="never" 2="past" 3="current"`, "past" and "2"
// both give 2; "sometimes" gives missing.
#pragma once
#include <string_view>

namespace whichcat {

// The level of word, or missing when it is neither a number nor a label.
double get_whichcat(std::string_view word, std::string_view labels);

}  // namespace whichcat
