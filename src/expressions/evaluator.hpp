// The evaluator of the expression language.  It reduces a classified token
// list (wtyp, wtag, expr; positions from 1) in place: every reduction writes
// its result into one word, which keeps its tag, and deletes the words it
// consumed, so the list and the end of the range shrink.
//
// Values have two columns: a number stands in both, a genotype holds one
// allele in each, the smaller first.  basics::missing in a word of a missing kind is
// missing; the missing kinds propagate through arithmetic, while "and",
// "or", "eq" and "ne" follow three-valued rules ("x and 0" is 0, "x or 1"
// is 1, "x eq x" is 1).  "or" treats only 1 as true: "2 or 0" is 0.
//
//   simpev   one simple expression between two positions, by binding power
//   parser   a whole line: ":"-separated statements, if/then/else, and
//            assignments whose new values the later statements see
//   loadvar  one individual's values into the locus and automatic words
//   dryrun   marks constants, genotypes and automatic words as placeholders
//            for a syntax trial that does not depend on values
//
// Status res: 0 success, 1 failure.  Nothing is printed; the callers report.
// No routine allocates: the lists are the caller's arrays of maxwords+1
// entries.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "dataset/ped_class.hpp"

namespace evaluator {

using Word_kinds = std::vector<std::int8_t>;
using Word_tags = std::vector<std::int32_t>;
using Word_values = std::vector<std::array<double, 2>>;

// Reduces words start..end; end and n shrink.  On success end == start and
// that word is the value.  A range still unreduced after 5000 visits comes
// back with res 0 and end > start, which callers take as failure.
void simpev(int start, int& end, int& n, Word_kinds& wtyp, Word_tags& wtag, Word_values& expr,
            int& res);

// Evaluates the whole list of n words; on success it holds the result word
// of each statement, in order.  A ")" directly followed by "(" starts a new
// statement; a line that has no room for that is refused.  At most 20 steps
// (statements or if-resolutions) are made; a line with more is refused
// rather than cut short.
void parser(int& n, Word_kinds& wtyp, Word_tags& wtag, Word_values& expr, int& res);

// The steps of the two above, usable on their own.
void compop(int k, int start, int& end, int& n, Word_kinds& wtyp, Word_tags& wtag,
            Word_values& expr, int& res);
void unop(int k, int start, int& end, int& n, Word_kinds& wtyp, Word_tags& wtag,
          Word_values& expr, int& res);
void binop(int k, int start, int& end, int& n, Word_kinds& wtyp, Word_tags& wtag,
           Word_values& expr, int& res);
void zerop(int k, Word_kinds& wtyp, Word_tags& wtag, Word_values& expr, int& res);
// Deletes the m words from position k.
void pull(int k, int m, int& end, int& n, Word_kinds& wtyp, Word_tags& wtag, Word_values& expr);
// Inserts ":" between every ")" directly followed by "("; res 1 (list
// unchanged) when the list would outgrow its arrays.
void addcolon(int& n, Word_kinds& wtyp, Word_tags& wtag, Word_values& expr, int& res);
// The first "if", the first "then" after it, the "else" belonging to the
// first "if" (0 when absent) and the list end.
void findth(int n, const Word_kinds& wtyp, const Word_tags& wtag, int& ifpos, int& thenpos,
            int& elsepos, int& endpos);
// The last word of the statement beginning at start: before the first ":",
// "end" or "else" outside nested ifs, or n.
void findend(int start, int n, const Word_kinds& wtyp, const Word_tags& wtag, int& endpos);

// Individual i's values into words first..last: automatic variables,
// trait values (affection 1/2 read as 0/1) and genotypes (a filled-in
// genotype reads as missing).
void loadvar(std::int32_t i, std::int32_t nloci, const std::vector<std::int32_t>& loctyp,
             const std::vector<std::int32_t>& locpos, const ped_class::Ped_data& work, int first,
             int last, Word_kinds& wtyp, const Word_tags& wtag, Word_values& expr);

// Kinds 1, 2 and 3 in first..last become placeholders (6).
void dryrun(int first, int last, Word_kinds& wtyp);

}  // namespace evaluator
