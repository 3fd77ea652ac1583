// Category labels in expressions: in "<trait> = <label>", "<trait> == <label>"
// and "<trait> ^= <label>", where the trait is an active categorical trait
// whose labels (code=label pairs) include the label, the label word is
// replaced by its code before the expression is parsed.
#pragma once
#include <string>
#include <vector>

namespace preparser {

// Scans words[start+1..narg] (slot 0 unused; 40-character words, operator
// characters as words of their own, or "==" and "^=" whole on a line split
// at blanks) and rewrites label words in place.  A
// label that could also be read as a locus, keyword, automatic variable or
// number is left and reported as ambiguous.
void preparser(int start, int narg, std::vector<std::string>& words);

}  // namespace preparser
