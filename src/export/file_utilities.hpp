// Small commands on any text file, data or not (plain, gzip or BGZF alike):
// copy it to the output, show its first lines, count its lines and words
// with a report on how regular its layout is, transpose a blank-separated
// table, and show how a delimited file splits into fields.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>


#include "foundations/fileio.hpp"

namespace file_utilities {

// A text file opened for reading (plain, gzip or BGZF), closed when it goes
// out of scope.  next() gives the next line whole, however long, in whole.
struct Text_reader {
  fileio::Ioport port;
  std::string piece;
  std::string whole;
  int ios = 0;
  explicit Text_reader(std::string_view file);
  ~Text_reader();
  Text_reader(const Text_reader&) = delete;
  Text_reader& operator=(const Text_reader&) = delete;
  bool open() const { return ios == 0; }
  bool next();
};

// "Cannot open "<file>" ioerr=<ios>.": how the utilities report a file they
// cannot open.
std::string open_failure(std::string_view file, int ios);

// Copies every line of the file, however long, to the output stream
// without its trailing blanks.  A file that cannot be opened: "Cannot open
// "<file>"." on the screen.
void cat(std::string_view file);

// The first n lines of the file, each cut to 80 characters and its
// trailing blanks; nothing for n <= 0.  "Cannot open "<file>" ioerr=<n>."
// on the screen when it cannot be opened.
void head(std::string_view file, std::int32_t n);

// Counts lines, words and runs of lines of equal word count, and reports
// them at the verbosity plevel (a one-line summary below 0).  With skip,
// lines beginning "!" or "#" are counted as comment lines only.  Leaves in
// statresults::statval 1..3 the largest word count of a line, the number of
// lines and the number of runs (1 for a constant count, 0 for no line).
//   lines of 3, 3, 4, 3 words  ->  statval 4, 4, 3; "Counts changed at lines       =  3 4"
void countfields(std::string_view file, bool skip, std::int32_t plevel);

// Writes the table transposed: row k of the output holds the k-th word of
// every line in file order, each followed by a blank; a line with fewer
// words gives the missing-value text.  Words keep their first 40
// characters.  The output rows are built in blocks of at most 2,097,152
// cells, each block one more pass through the file.
//   "a b c" / "d e" with missing text "x"  ->  "a d ", "b e ", "c x "
void ftranspose(std::string_view file, std::string_view missing, std::int32_t plevel);

// Shows each line of the file split at the separator alone: "L<n> <line>",
// "Args <count>", then each field "<k>: "<field>"" (fields of 20
// characters).
void readcsv(std::string_view file, char separator);

}  // namespace file_utilities
