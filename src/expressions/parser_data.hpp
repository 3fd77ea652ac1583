// The vocabulary of the expression language: the 59 operator words with
// their binding powers and classes.  A word is an operator only when it is
// exactly one of these words (case counts); its code is its position in
// the table.  The evaluator reduces by the powers: the left power of a word
// is how strongly it holds the operand before it, the right power the
// operand after it.  "^" (139 against 138) is right-associative and binds
// before the signs, so "- 2 ^ 2" is -4; the functions (140) take their
// operand before anything else, so "sqrt 4 ^ 2" is 4.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace parser_data {

inline constexpr int ntokens = 59;
inline constexpr int table_size = 64;

// Operator classes.
inline constexpr std::int32_t class_none = 0;      // brackets and statement words
inline constexpr std::int32_t class_prefix = 1;    // one operand after it
inline constexpr std::int32_t class_infix = 2;     // operands on both sides
inline constexpr std::int32_t class_if = 3;        // "if"
inline constexpr std::int32_t class_constant = 10; // no operand

// Codes the evaluator refers to by name.
enum Code : std::int32_t {
  lparen = 1, rparen = 2, if_ = 3, then_ = 4, else_ = 5, times = 6, divide = 7, plus = 8,
  minus = 9, power = 10, assign = 11, not_ = 12, and_ = 13, or_ = 14, lt = 15, gt = 16,
  ge = 17, le = 18, ne = 19, eq = 20, neg = 21, pos = 22, abs_ = 23, sqrt_ = 24, log_ = 25,
  exp_ = 26, sin_ = 27, cos_ = 28, tan_ = 29, asin_ = 30, acos_ = 31, atan_ = 32, inht = 33,
  int_ = 34, round_ = 35, istyp = 36, untyp = 37, ishet = 38, ishom = 39, alla = 40,
  allb = 41, rand_ = 42, rnorm = 43, pi = 44, yes = 45, no = 46, miss = 47, num = 48,
  julian = 49, greg = 50, log10_ = 51, begin_ = 52, end_ = 53, colon = 54, eps = 55,
  pnorm = 56, qnorm = 57, fact = 58, mod = 59
};

// Words 1..59 (0 and 60..63 empty).
extern const std::array<std::string_view, table_size> token;
// Left and right binding powers and classes by code (0 for 0 and 60..63).
extern const std::array<std::int32_t, table_size> lbp;
extern const std::array<std::int32_t, table_size> rbp;
extern const std::array<std::int32_t, table_size> op;

}  // namespace parser_data
