// Typed table cells: one value of a frequency table.  A cell is empty, an
// integer, a real, a text, or an integer carrying a text label (a level of a
// categorical trait).  The contingency tables keep every dimension of every
// stored tuple as a cell, order tuples by the comparisons below and print
// cells with write_table_cell.
//
// Order of cells: empty below everything; numbers (integers, reals, labelled
// integers) below texts; integers and reals compare numerically, labelled
// integers only with labelled integers (a labelled and a plain number are
// neither below nor above one another); texts byte by byte, unsigned, a
// prefix below the longer text.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace table_cell_type {

// Kinds of cell.
constexpr std::int32_t cell_empty = 0;
constexpr std::int32_t cell_integer = 1;
constexpr std::int32_t cell_real = 2;
constexpr std::int32_t cell_text = 3;
constexpr std::int32_t cell_labelled = 4;

struct Table_cell {
  std::int32_t celltype = 0;  // 0 empty, 1 integer, 2 real, 3 text, 4 labelled integer
  std::int64_t ivalue = 0;    // the integer of kinds 1 and 4
  double rvalue = 0.0;        // the value of kind 2
  std::int32_t slen = 0;      // length of the text, 0 when there is none
  std::string svalue;         // the text of kinds 3 and 4, no leading or trailing blanks
};

// Empties the cell, then: an integer with a text gives a labelled integer,
// an integer alone an integer, else a real a real, else a text a text;
// nothing given leaves it empty.  Texts lose their leading and trailing
// blanks.
void set_table_cell(Table_cell& cell, std::optional<std::int32_t> ival = std::nullopt,
                    std::optional<double> rval = std::nullopt,
                    std::optional<std::string_view> sval = std::nullopt);

// Reads the cell into the first output given (the others are left alone):
//  - integer: 0 for an empty cell, the integer of kinds 1 and 4, a real cut
//    toward zero (0 when it is out of range), a text of 1 to 80 characters
//    read as an integer field (blanks ignored; 0 when it is no integer);
//  - real: 0 for an empty cell, the integer of kinds 1 and 4, the real, a
//    text of 1 to 80 characters read as a real field (0 when it is no
//    number);
//  - text: a fixed-length buffer (its size() is its length) filled with
//    blanks, then the text of kinds 3 and 4 copied to its start, cut to fit.
void get_table_cell(const Table_cell& cell, std::int32_t* iout = nullptr, double* rout = nullptr,
                    std::string* sout = nullptr);

// Writes the separator, then the cell, on a unit (standard output when not
// given).  width < 0 means no width.  Integers (and whole reals) are
// right-aligned in the width, or as long as they need; other reals are in
// general form with 4 significant digits in a field of 12, or of
// max(6, width) when a width is given; texts are left-aligned and padded to
// the width; an empty cell is ". ".  A value longer than its field is
// written in full.  advance ends the line after the value.
void write_table_cell(int unit, const Table_cell& cell, int width = -1, char sep = ' ',
                      bool advance = true);
void write_table_cell(const Table_cell& cell, int width = -1, char sep = ' ', bool advance = true);
// The text write_table_cell writes after the separator.
std::string table_cell_text(const Table_cell& cell, int width = -1);

bool table_cell_lt(const Table_cell& a, const Table_cell& b);
bool table_cell_gt(const Table_cell& a, const Table_cell& b);
// Same kind and same value (texts: same bytes; a real NaN equals nothing).
bool table_cell_eq(const Table_cell& a, const Table_cell& b);
bool table_cell_ne(const Table_cell& a, const Table_cell& b);

// Stores the text, leading and trailing blanks removed, and its length; the
// kind is left to the caller.
void copystring(std::string_view text, Table_cell& cell);
// Kind 0 empties the cell; any other kind (or a kind outside 0 to 4, or the
// cell's own kind) leaves the cell as it is.
void set_table_cell_type(std::int32_t kind, Table_cell& cell);
std::int32_t get_table_cell_type(const Table_cell& cell);
// reals[i] = rvalue of cells[i] for i = 1..n (slot 0 unused; reals grows to
// n + 1 entries when shorter).
void tc_r_array(int n, const std::vector<Table_cell>& cells, std::vector<double>& reals);
// Not a text.
bool table_cell_numeric(const Table_cell& cell);
// A text of the digits 0 to 9 only (the empty text counts).
bool table_cell_string_int(const Table_cell& cell);
// A text that reads as a real number from a field of 40 characters in which
// blanks count as zeros (a longer text is read as a field of its own length).
bool table_cell_string_numeric(const Table_cell& cell);

}  // namespace table_cell_type
