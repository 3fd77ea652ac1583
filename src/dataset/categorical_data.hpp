// Categorical traits (type code 11): read from pedigree files as words
// (smoker, A+, 3) and held as real level numbers.  While a pedigree file is
// read, each trait has a level table of the distinct words met, and each
// individual's value is the word's storage position in it (1 for the first
// word met, 2 for the next, ...).  After the read the values are recoded
// (numeric words keep their numbers, other words become their rank in
// sorted order) and the labels text -- pairs code="word" separated by
// blanks -- is written where every printer finds it: in the 40-character
// locus notes when it is at most 39 characters long, otherwise in the
// Scheme global labels_<locus name>.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/ped_class.hpp"
#include "foundations/contingency_table.hpp"

namespace categorical_data {

// Room for a labels text: a longer text is refused, never cut.
inline constexpr std::size_t labels_length = 16384;

struct Cat_data {
  std::int32_t ncat = 0;                              // categorical traits
  std::vector<std::int32_t> catloc;                   // [1..ncat] their loci, in locus order
  std::vector<contingency_table::Table_data> levels;  // [1..ncat] words met (string cells)
};

// Finds the categorical traits among loci 1..nloci of the locus table and
// gives each an empty level table (one dimension named after the locus).
void setup_cats(Cat_data& cats);
// The trait number (1..ncat) of locus k, 0 when it is not one.
std::int32_t find_cat(const Cat_data& cats, std::int32_t k);
// The value to store for the word of trait c met while reading: its
// storage position in the level table (entered with count 1), or missing for
// a blank word or a missing-value token.
double enter_cat(Cat_data& cats, std::int32_t c, std::string_view word);
// After the read: recodes every categorical trait and writes its labels.
void relevel_cats(Cat_data& cats, ped_class::Ped_data& ped);
// Frees the tables and the index array; ncat = 0.
void clean_cats(Cat_data& cats);

// Recodes the values of column col (numeric words: their number; other
// words: their rank) and stores the table's cells in sorted order.
void reorder_cat(contingency_table::Table_data& table, std::int32_t col, ped_class::Ped_data& ped,
                 bool& numeric);
// The labels text of the table (sorted) into text, a labels_length buffer:
// with keep_codes `1="1" 2="2"`, otherwise ` 1="a" 2="b"`.  Returns 0, or 1
// (text left blank) when the labels do not fit.
int annotate_cat(const contingency_table::Table_data& table, std::string& text, bool keep_codes);
// Appends the cell's text after the last non-blank character of text, after
// gap blanks when text is not blank.  Returns false, leaving text as it
// was, when it does not fit in text's length.
bool append_annotation(const table_cell_type::Table_cell& cell, std::string& text, int gap = 0);
// Makes the labels text the Scheme global labels_<name> (a string; the
// text is never evaluated).
void add_scheme_annotation(std::string_view name, std::string_view text);
// Parses a labels text ("1=\"a\" 2=\"b\"", "Status: 1=never 2=former") into
// a table of (code, label) string pairs.
void extract_cat(std::string_view text, contingency_table::Table_data& table);

}  // namespace categorical_data
