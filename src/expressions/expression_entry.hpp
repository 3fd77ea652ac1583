// The entry points of the expression language that the command line uses:
// classifying the words of a line into tokens, parsing and evaluating them,
// printing a value and applying an assignment to the dataset.
//
// This is the interim version of these routines, used until the expression
// language is built: `typwords` classifies the words it can (automatic
// variables, locus names, missing-value words and numbers) and reports every
// other word as not recognised; `parser` evaluates nothing and reports
// failure, so every line that is no command ends with the interpreter's
// "problematic input" message.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Token classes of a classified word.
namespace expression_kinds {
inline constexpr std::int8_t op = 0;         // operator (tag: its code)
inline constexpr std::int8_t automatic = 1;  // automatic variable (tag: its number)
inline constexpr std::int8_t number = 2;     // number
inline constexpr std::int8_t missing = 4;    // missing value
inline constexpr std::int8_t trait = 10;     // value of a trait locus (tag: locus index)
inline constexpr std::int8_t marker = 11;    // genotype of a marker locus (tag: locus index)
}  // namespace expression_kinds

// Classifies words first..last (words, wtyp, wtag and expr count from 1).
// ok: 1 no word names a locus, 2 some word does, 0 a word could not be
// classified (after "ERROR: token "<word>" not recognised." on the screen).
void typwords(int first, int last, const std::vector<std::string>& words,
              std::vector<std::int8_t>& wtyp, std::vector<std::int32_t>& wtag,
              std::vector<std::array<double, 2>>& expr, int& ok);

// Parses the nterm classified words and, when no locus is named, evaluates
// them; ier >= 1 on an error.
void parser(int& nterm, std::vector<std::int8_t>& wtyp, std::vector<std::int32_t>& wtag,
            std::vector<std::array<double, 2>>& expr, int& ier);

// Prints the value of an evaluated expression after the prefix and returns
// it in value.
void wrans(std::string_view prefix, int nterm, const std::vector<std::array<double, 2>>& expr,
           const std::vector<std::int8_t>& wtyp, double& value);

// Evaluates an assignment to a locus for every active individual.
void evalped(int narg, const std::vector<std::string>& words, int chek, int imp, int maxtry,
             int errdrop, int plevel);
