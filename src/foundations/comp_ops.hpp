// Comparison operators.  Commands turn a quantitative trait into a dichotomy
// on the fly ("tdt bmi > 30", "kee whe hwe < 0.001") and define probands the
// same way.  An operator travels through the program as an integer code:
//   15 "<" "lt" "und"   16 ">" "gt" "ove"   17 ">=" "ge"   18 "<=" "le"
//   19 "^=" "ne"        20 "==" "eq"        21 "odd"       22 "eve"
// Any code below 15 means no operator: the value is used unchanged.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace comp_ops {

// The printed two-character signs, right-adjusted, indexed by code (15 to
// 22); two blanks for odd, even and codes without an operator.
extern const std::string_view ctok[23];

// Reads an operator (and, for codes 15 to 20, its threshold) starting at word
// number pos of the 1-based word array; pos moves past what was read.  No
// operator leaves code 0, threshold 0.0 and moves pos past the word.  False
// when the threshold word is unreadable (its error printed): the comparison
// cannot be used.
[[nodiscard]] bool docomp(int& pos, const std::vector<std::string>& words, int& code, double& threshold);
// True when the word is an operator word.
bool iscomp(std::string_view word);
// The two-character sign of codes 15 to 20; two blanks otherwise.
std::string compsign(int code);
// Prints how probands or cases are defined, on the output stream.
void defpro(int code, double threshold, bool note);


// The dichotomised value: 2.0 when the comparison holds, 1.0 when not (the
// affection coding); a missing value or a code below 15 is returned
// unchanged.
double isaff(double value, double threshold, int code);

}  // namespace comp_ops
