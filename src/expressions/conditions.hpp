// Commands that evaluate a condition for every member of the active
// pedigrees: counting and printing the members for whom it holds
// (`docount`), deleting their values (`seldel`), and the heading that
// echoes the condition (`prexpr`).  The pedigree selections built on the
// same evaluation are in selection.hpp.
//
// A condition holds for a member when it reduces to one word with, in
// either column, a value that is neither 0 nor missing; a member whose
// condition cannot be evaluated simply does not match.  The condition is
// classified once into a template that every member restores, because
// evaluation consumes the token list.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "checks/record_listings.hpp"
#include "dataset/ped_class.hpp"
#include "expressions/evaluator.hpp"

namespace conditions {

// A classified condition (words first..last) and its template.
struct Condition {
  int first = 0;
  int last = 0;
  evaluator::Word_kinds ttyp;
  evaluator::Word_tags ttag;
  evaluator::Word_values texpr;
};

// Classifies words first..last into cond; false when a word is not
// recognised (after the classifier's message) or when the words do not
// form one expression (a trial run on placeholders fails; nothing printed).
[[nodiscard]] bool classify_condition(int first, int last, const std::vector<std::string>& words,
                                      evaluator::Word_kinds& wtyp, evaluator::Word_tags& wtag, evaluator::Word_values& expr,
                                      Condition& cond);
// Whether the condition holds for individual i of the dataset.
bool condition_holds(const Condition& cond, std::int32_t i, const ped_class::Ped_data& work,
                     evaluator::Word_kinds& wtyp, evaluator::Word_tags& wtag, evaluator::Word_values& expr);

// The heading of a conditional command: an empty line, the text of the mode
// and the condition's words between double quotes, then ":":
//   1 Count where "sex = = 1":
//   2 Print where "..."     3 Selecting pedigrees where "..."
//   4 Selecting pedigrees to contain <n> or more individuals where "..."
//   5 Selecting pedigrees to contain exactly <n> individuals where "..."
//   6 Zeroing <n> variables in each record where "..."
// Other modes write only the words.
void prexpr(int mode, std::int32_t n, int first, int last, const std::vector<std::string>& words);

// Deletes the values of loci locord(1..nord) for every member of the active
// pedigrees for whom the condition holds: trait values become missing,
// observed genotypes of active diploid markers become filled in (alleles
// negated); other loci are left alone.
void seldel(std::int32_t nord, const std::vector<std::int32_t>& locord, const Condition& cond,
            const std::vector<std::string>& words, ped_class::Ped_data& work, evaluator::Word_kinds& wtyp,
            evaluator::Word_tags& wtag, evaluator::Word_values& expr, int plevel);

}  // namespace conditions

// mode 1 counts (`cou`), 2 prints (`pri`) the members of the active
// pedigrees for whom the condition holds; leaves `untyped` false exactly for
// them.  Counting prints a row per pedigree with matches, its size and its
// sibling groups of 2, 3 and 4 or more matched members, then the totals.
void docount(int mode, const conditions::Condition& cond, const std::vector<std::string>& words,
             ped_class::Ped_data& work, evaluator::Word_kinds& wtyp, evaluator::Word_tags& wtag, evaluator::Word_values& expr,
             const record_listings::Print_settings& print, int plevel);
