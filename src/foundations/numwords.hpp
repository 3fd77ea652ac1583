// Number words, value texts and name helpers.  Numbers reach the program as
// words (command lines, data files, notes); these routines decide how a word
// becomes a number, which words mean missing, yes or no, and how the few
// values with a fixed display form are written back as text.  The rules are
// the same for every caller.
//
// Words are fixed-length texts: trailing blanks do not count.  The missing
// value is basics::missing (integer) or basics::missing_real (real).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace numwords {
// True when the token, trailing blanks ignored, is exactly "x", "X", "." or
// "NA"; the blank token is not missing.
bool ismiss(std::string_view token);
}  // namespace numwords

// The real value of a word: blank, "-" and missing-value words give missing,
// "y"/"Y" 2.0 and "n"/"N" 1.0 (the affection coding).  An unreadable word
// prints an error on the output stream and gives 0.0.
double fval(std::string_view word);
namespace numwords {
// The same conversion without a message: ios 0 on success (missing words
// leave missing); an unreadable word gives value 0.0 and ios 1.
void fval2(std::string_view word, double& value, int& ios);
}  // namespace numwords
// The integer value of a word, with a final "K", "M" or "G" multiplying by
// 1000, 10^6 or 10^9 and an exponent allowed when the value is whole.  Blank
// gives 0, a missing-value word missing; an unreadable, fractional or
// out-of-range word prints an error and gives 0.
std::int32_t ival(std::string_view word);
namespace numwords {
// The checked forms of fval and ival for values that must not silently
// become 0: an unreadable or out-of-range word prints the same error and
// gives false, and value keeps what it held.
[[nodiscard]] bool read_fval(std::string_view word, double& value);
[[nodiscard]] bool read_ival(std::string_view word, std::int32_t& value);

// Word tests.
bool isreal(std::string_view word);          // a real, a yes/no or missing word, or blank
bool isint(std::string_view word);           // sign and digits, optional K/M/G, or a token
bool is_strict_int(std::string_view word);   // [+-]digits, nothing else
bool is_strict_real(std::string_view word);  // a real number and nothing but one

// The locus-count words of `dec loc` and `set mem`: leading digits are the
// count (1 when there are none); the letter after them gives the type code.
// False, after an error, for a count with a sign or beyond 32 bits.
[[nodiscard]] bool locfmt(std::string_view word, int& count, int& type);
}  // namespace numwords

// A P-value in 6 characters.
std::string pstring(double p);
// pstring(p) appended to out, for the writers of long tables.
void put_pstring(std::string& out, double p);
namespace numwords {
// A correlation in 6 characters.
std::string corstring(double r);
// The base-pair position of a position x in megabases, as an integer text,
// left-adjusted in 20 characters.
std::string frommega(double x);
// The field descriptor of a table column: "(a12)", "(i5)", "(f8.3)".
std::string wrform(char type, int width, int decimals);

// A version of names[k] (names[1..n]) that fits width characters and differs
// from the other names; prints the "Shortened" line when the name was cut.
std::string shorten(int k, int n, const std::vector<std::string>& names, int width);
// Attaches the two-character code of num to the name of pos characters in a
// field of width characters (form 1 with an underscore, form 2 without).
void makeind(int form, int num, int pos, int width, std::string& name);

// Tiny array helpers over 1-based arrays (slot 0 unused).
void ascend(int n, std::vector<int>& a);
void swap(int& a, int& b);
void match(int key, int n, const std::vector<int>& a, int& pos);
void dmatch(double key, int n, const std::vector<double>& a, int& pos);
void copy(int n, const std::vector<int>& a, std::vector<int>& b);
}  // namespace numwords
