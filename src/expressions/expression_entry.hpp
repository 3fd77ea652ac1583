// The entry points of the expression language that the command line uses:
// classifying the words of a line into tokens, printing the results of an
// evaluated line and applying an assignment to the dataset.
//
// A token list is three arrays over the word positions (from 1): the kind
// of each word (wtyp), its tag (wtag: the operator code, the automatic
// variable's number or the locus index) and its two values (expr).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Word kinds.  Kinds above 8 are values of a locus (tag: its index); a
// kind modulo 8 of 3 or 5 is genotype-shaped, of 4 or 5 missing.
namespace expression_kinds {
inline constexpr std::int8_t op = 0;                // operator (tag: its code)
inline constexpr std::int8_t automatic = 1;         // automatic variable not loaded yet
inline constexpr std::int8_t number = 2;            // number
inline constexpr std::int8_t genotype = 3;          // genotype
inline constexpr std::int8_t missing = 4;           // missing number
inline constexpr std::int8_t missing_genotype = 5;  // missing genotype
inline constexpr std::int8_t placeholder = 6;       // number without a value (NUM, trial, domain error)
inline constexpr std::int8_t trait = 10;            // value of a trait locus
inline constexpr std::int8_t marker = 11;           // genotype of a marker locus
inline constexpr std::int8_t missing_trait = 12;    // missing trait value
inline constexpr std::int8_t missing_marker = 13;   // missing genotype of a marker

inline bool isop(std::int8_t k) { return k == 0; }
inline bool isenv(std::int8_t k) { return k == 1; }
inline bool isdata(std::int8_t k) { return k > 1; }
inline bool isvar(std::int8_t k) { return k > 8; }
// The remainder keeps the sign of the kind: a negative kind is neither.
inline bool isvec(std::int8_t k) { return k % 8 == 3 || k % 8 == 5; }
inline bool ismis(std::int8_t k) { return k % 8 == 4 || k % 8 == 5; }
}  // namespace expression_kinds

namespace expression_entry {

// Classifies words first..last (words, wtyp, wtag and expr count from 1):
// operator words, automatic variables, locus names (their first 20
// characters, through the locus-name hash), missing words ("X", ".",
// "NA"), quoted genotype literals ("1/2", "A/B", the allele literal "/B/")
// and numbers ("Y" 2, "N" 1).  ok: 1 no word names a locus, 2 some word
// does, 0 a word could not be classified (after
// `ERROR: token "<word>" not recognised.` on standard output; the later
// words are left as they were).
void typwords(int first, int last, const std::vector<std::string>& words,
              std::vector<std::int8_t>& wtyp, std::vector<std::int32_t>& wtag,
              std::vector<std::array<double, 2>>& expr, int& ok);

// A genotype literal: two allele codes (the smaller first) and kind 3, the
// allele literal "/a/" as the number of its code (kind 2), or the missing
// genotype (kind 5: "x/x", "X/X", "./." and anything unreadable).
void getgeno(std::string_view word, double& a1, double& a2, std::int8_t& kind);
// True for the literals getgeno reads with both alleles present, the
// allele literal with its allele present, and the missing literals.
bool isgeno(std::string_view word);
// Position 1..n of the first entry of table (1-based) equal to word with
// blanks padded, 0 when none.
int isinenv(std::string_view word, int n, const std::vector<std::string_view>& table);
// Position of the first of list(1..n) equal to key, missing when none.
void findlist(std::int32_t key, int n, const std::vector<std::int32_t>& list, int& position);

// Prints one line per result word 1..n after the prefix: a number, a
// genotype ("Allele out of range " when an allele is no allele code), "   x/x"
// for the missing genotype, "MISS" for any other value (":" words are
// skipped).  last: column 1 of the last number or genotype written, missing
// when none.
void wrans(std::string_view prefix, int n, const std::vector<std::array<double, 2>>& expr,
           const std::vector<std::int8_t>& wtyp, const std::vector<std::int32_t>& wtag,
           double& last);

// Evaluates the assignment in words 1..n for every member of the active
// pedigrees, stores the values that land in locus words and re-checks the
// markers that received genotypes.
// The token arrays are the caller's work arrays (maxwords+1 entries).
struct Evalped_settings {
  int chek = 1;     // re-check the markers assigned
  int imp = 0;      // imputation level: 3 eliminate, 0..2 new starting genotypes
  int maxtry = 0;   // trials for starting genotypes
  int errdrop = 0;  // error-dropping level of the Mendelian check
  int plevel = 0;
};
void evalped(int n, const std::vector<std::string>& words, std::vector<std::int8_t>& wtyp,
             std::vector<std::int32_t>& wtag, std::vector<std::array<double, 2>>& expr,
             const Evalped_settings& settings);

}  // namespace expression_entry
