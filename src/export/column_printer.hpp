// `fil pri`: prints a text file (plain, gzip or BGZF), keeping only the
// lines that match a pattern, the blocks from a start pattern to an end
// pattern or a number of lines from each match; only some columns, in any
// order and with repeats; numbered lines; blank-separated input turned
// into tab- or comma-separated output; or each line through a record
// format of the user's.
//
// The words of the command: `fil pri [options] [columns] <file>`, options
// "/pat/", "(fmt)"|"(csv)"|"(tab)"|"(tsv)", "csv", "tab", "NR", "S", "+",
// "<N>p", "," (ignored); the first other word starts the column list ("-"
// opens a range: "2 - 4 7" is 2, 3, 4, 7; "- 3" is 1, 2, 3).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace column_printer {

struct Printer_call {
  const std::vector<std::string>* words = nullptr;  // words(1..narg) of the command
  std::int32_t narg = 0;
  std::string_view line;        // the raw command line (words re-read at up to 256 characters)
  std::int32_t plevel = 0;      // verbosity
  std::int32_t maxwords = 1000; // word slots: the largest column number and list length
};

void fprinter(const Printer_call& call);

// Search modes and print states of the search step.
enum Search : int { no_search = 0, single = 1, block = 2, counted = 3 };
enum Print_state : int { idle = 0, print_line = 1, in_block = 2, last_line = 3, in_count = 4 };

// A record format: "(i0,2(1x,a))".  Descriptors: Iw (I0 minimal width), A
// and Aw, nX, 'text' and "text", "/" (a new line), repeat counts before a
// descriptor or a parenthesised group; blanks are ignored outside texts.
// Items are integers (the line number) or texts (fields); an I given a
// text, an A given an integer, or a malformed format cannot be written.
struct Format_item {
  bool is_number = false;
  std::int64_t number = 0;
  std::string_view text;
};
// Writes the items through the format into out (lines joined by "\n").
// False when the format cannot be applied.
[[nodiscard]] bool apply_format(std::string_view format, const std::vector<Format_item>& items,
                                std::string& out);

// One delimited line: the fields joined by sep, each without trailing
// blanks, after the line number and sep when number >= 0.
//   {"a","b","c"}, ',' -> "a,b,c";  number 7 -> "7,a,b,c"
void csvline(const std::vector<std::string>& fields, std::int32_t n, char sep, std::int64_t number,
             std::string& out);

}  // namespace column_printer
