// Model formulas of the log-linear models: the words of a formula name the
// variables (loci) of the model and its terms.  Main effects stand alone,
// interactions join names with "*", a bracket followed by "^ k" expands
// into all products of up to k of its terms, a bracket times a name (either
// side) multiplies every term by it, and "- 1" drops the intercept.  "+"
// only separates; terms are told apart by position.
//
//   ( a b c ) ^ 2   ->  a b c c * b c * a b * a   (6 terms, 3 effects)
//   ( a b ) * c     ->  a * c b * c
//   a + b - 1       ->  two main effects, no intercept
//
// Words are those of the interpreter's word list (slot 0 unused), each a
// word of its own: operators, brackets and names.  expand_form rewrites the
// range first..last of the list in place; create_form parses a range into
// a Formula_data; the caller fills Nlev and calls sumcols_form for the
// column counts of the design.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundations/idhash_class.hpp"

namespace formula_class {

// A parsed formula.  Arrays are 1-based (slot 0 unused) and empty until
// create_form fills them.
struct Formula_data {
  bool Intercept = false;        // false when the formula holds "- 1"
  std::int32_t Nterms = 0;       // number of terms
  std::int32_t Maxlev = 0;       // most variables in one term (at least 1)
  std::int32_t Neff = 0;         // distinct variables (effects)
  std::int32_t Mainlen = 0;      // sum of Nlev: length of the main-effect indicator vector
  std::int32_t Maxrows = 0;      // product of Nlev (the cells of the full table; capped at int32)
  std::int32_t DesignCols = 0;   // design columns: the intercept and the sum of Termlev
  std::vector<std::int32_t> Effects;    // [e] locus index, in order of first appearance
  std::vector<std::int32_t> Nlev;       // [e] levels of the effect (filled by the caller)
  std::vector<std::int32_t> InFormula;  // [e] 1 when the effect is a term of its own
  std::vector<std::int32_t> Sta, Fin;   // [e] first and last place in the indicator vector
  std::vector<std::int32_t> Termlist;   // term t, variable m at (t - 1) * Maxlev + m: effect numbers, ascending
  std::vector<std::int32_t> Termdim;    // [t] variables of the term
  std::vector<std::int32_t> Termlev;    // [t] design columns of the term
};

// Effect number of variable m (1..Maxlev) of term t; 0 beyond its Termdim.
inline std::int32_t term_var(const Formula_data& form, std::int32_t t, std::int32_t m) {
  return form.Termlist[static_cast<std::size_t>((t - 1) * form.Maxlev + m)];
}

// Scans words start..last for the first ")": open is the last "(" before
// it, close its place, count the "(" met before it.  With no "(" before
// the first ")" it prints "ERROR: Unmatched R bracket!" and count is -1;
// with no ")" close is 0 and count the "(" met (0: no brackets).
void find_brackets(std::int32_t start, std::int32_t last, const std::vector<std::string>& words,
                   std::int32_t& open, std::int32_t& close, std::int32_t& count);

// Removes the "+" words of words[first..last], prints the rest on one line
// and expands the brackets; last follows.  The word list may grow up to
// its size (words.size() - 1).  Returns status::ok or
//   status::formula_unmatched   a ")" without its "(" (or the reverse)
//   status::formula_operand     an empty bracket before "*" or "^", or "^"
//                               with nothing after it
//   status::formula_too_long    the expansion would not fit the word list
//                               ("ERROR: Expanded formula exceeds <n>!")
// The number a failed expansion reports in "Badly formed formula ifail="
// is ifail(status).
[[nodiscard]] int expand_form(std::int32_t first, std::int32_t& last, std::vector<std::string>& words);
std::int32_t ifail(int status);

// Parses words[first..last] into form (whose arrays are empty), reporting
// every word that is not an operator, "1" after "-", or a locus name of
// the hash over loc.  On any error, or with no term, form.Nterms is 0 and
// nothing is allocated.
void create_form(std::int32_t first, std::int32_t last, const std::vector<std::string>& words,
                 const std::vector<std::string>& loc, const idhash_class::Hash_table& lochash,
                 Formula_data& form);

// Sta, Fin, Mainlen, Maxrows, Termlev and DesignCols from Nlev, InFormula,
// Termlist, Termdim and Intercept.  Main-effect variables of a term count
// Nlev - 1 columns (the first of them Nlev without an intercept); a term
// without main-effect variables has every combination but the first (with
// an intercept).  With an intercept, a of 3 levels and b of 2: a b a*b
// gives Termlev 2 1 2 and DesignCols 6; a*b alone 5 and 6.
void sumcols_form(Formula_data& form);

// Prints the record, one field a line.
void show_form(const Formula_data& form);

// Frees the arrays; the counts become 0 and Intercept false.
void cleanup_form(Formula_data& form);

// The test command: expands, parses and shows the formula in
// words[first..last].
void test_form(std::int32_t first, std::int32_t last, std::vector<std::string>& words,
               const std::vector<std::string>& loc, const idhash_class::Hash_table& lochash);

}  // namespace formula_class
