/*
 * Runs small commands over a text file: copying it, showing its start, counting its words,
 * transposing it and showing how it splits at a separator. Each command opens the file through a
 * reader object that yields whole lines and closes the port when it goes out of scope, so early
 * returns need no cleanup. Most commands make one pass; the transposition makes a counting pass
 * and then rewinds for each block of output rows. The word counter and the transposition share one
 * definition of a gap, and the block sizes depend on the two agreeing.
 */
#include "export/file_utilities.hpp"

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "foundations/fileio.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/scanner.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "genomic/vcftools.hpp"
#include "numerics/statresults.hpp"

namespace file_utilities {

namespace {

using formatter::iw;

constexpr std::size_t piece_length = 32768;
// Limit on the cells held in memory for one pass of the transposition; at 40 bytes a cell this is
// 80 MiB of text plus one length byte per cell.
constexpr std::int64_t block_cells = 2097152;
constexpr std::size_t cell_length = 40;

// count_words and the word scan in ftranspose both rest on this test. If they differed, the row
// count of the first pass would not fit the words taken later.
bool is_gap(char c) { return c == ' ' || c == '\t'; }

// Words of a line: maximal runs of characters other than blank and TAB.
std::int64_t count_words(std::string_view l) {
  std::int64_t n = 0;
  bool in = false;
  for (char c : l) {
    const bool gap = is_gap(c);
    if (!gap && !in) ++n;
    in = !gap;
  }
  return n;
}

}  // namespace

Text_reader::Text_reader(std::string_view file) : piece(piece_length, ' ') {
  fileio::open_port(file, port, "r", ios);
  if (ios != 0) port.type = fileio::closed_port;  // nothing to close
}

// The closed mark covers two cases: a file that failed to open, and a port that readcsv has
// already closed itself.
Text_reader::~Text_reader() {
  if (port.type != fileio::closed_port) {
    int c = 0;
    fileio::close_port(port, c);
  }
}

bool Text_reader::next() { return vcftools::read_record(port, piece, whole); }

std::string open_failure(std::string_view file, int ios) {
  return "Cannot open " + text::quoted(file) + " ioerr=" + iw(ios, 0) + ".";
}

void cat(std::string_view file) {
  Text_reader r(file);
  if (!r.open()) {
    outstream::screen_line("Cannot open " + text::quoted(file) + ".");
    return;
  }
  while (r.next()) outstream::line(text::rtrim(r.whole));
}

void head(std::string_view file, std::int32_t n) {
  Text_reader r(file);
  if (!r.open()) {
    outstream::screen_line(open_failure(file, r.ios));
    return;
  }
  // n is tested before the read, so n <= 0 reads nothing and no line is read beyond the n-th.
  for (std::int32_t k = 1; k <= n && r.next(); ++k) {
    const std::string_view l(r.whole);
    outstream::line(text::rtrim(l.substr(0, std::min<std::size_t>(80, l.size()))));
  }
}

// Works in one pass, comparing each line's word count with that of the line before. If the file
// cannot be opened, statval keeps its earlier values.
void countfields(std::string_view file, bool skip, std::int32_t plevel) {
  Text_reader r(file);
  if (!r.open()) {
    outstream::line(open_failure(file, r.ios));
    return;
  }
  if (plevel >= 0) {
    outstream::line();
    outstream::line("Field counts for " + text::quoted(file) + ":");
    outstream::line();
  }
  // last_count starts at -1, a count no line can have, so the first line opens a run even when it
  // is blank.
  std::int64_t lines = 0, comments = 0, longest_line = 0, total_words = 0, most_words = 0,
               longest_word = 0, runs = 0, last_count = -1;
  std::vector<std::int64_t> run_starts;
  while (r.next()) {
    const std::string_view l(r.whole);
    const bool comment = !l.empty() && (l[0] == '!' || l[0] == '#');
    if (comment) ++comments;
    // Skipped comments do not advance lines, so the line numbers reported below count the
    // remaining lines and not positions in the file.
    if (comment && skip) continue;
    ++lines;
    const auto len = static_cast<std::int64_t>(l.size());
    const std::int64_t words = count_words(l);
    longest_line = std::max(longest_line, len);
    total_words += words;
    most_words = std::max(most_words, words);
    std::int64_t w = 0;
    // w is the length of the word so far and falls to 0 at a gap, so the maximum is found without
    // cutting the line into words.
    for (char c : l) {
      w = is_gap(c) ? 0 : w + 1;
      longest_word = std::max(longest_word, w);
    }
    if (words != last_count) {
      ++runs;
      // Ten starts are enough for the report: the first line and up to nine changes.
      if (run_starts.size() < 10) run_starts.push_back(lines);
      // At verbosity 0 just the first nine runs are shown, so an irregular file does not flood the
      // output.
      if (plevel >= 1 || (plevel == 0 && runs <= 9)) {
        const std::string_view first = l.substr(0, std::min<std::size_t>(50, l.size()));
        outstream::line("L " + iw(lines, 0) + " Len " + iw(len, 0) + " NFields " + iw(words, 0) +
                        ": " + text::quoted(text::trim(first)));
      }
      last_count = words;
    }
  }
  // With no lines there are no runs, and the answer is F.
  const bool constant = runs == 1;
  if (plevel >= 0) {
    outstream::line();
    std::string head = "Number of lines               = " + iw(lines, 0);
    if (!skip && comments > 0) head += " (including " + iw(comments, 0) + " comment lines)";
    outstream::line(head);
    outstream::line("Length of longest line        = " + iw(longest_line, 0) + " chars");
    outstream::line("Total number of words         = " + iw(total_words, 0));
    outstream::line("Maximum words per line        = " + iw(most_words, 0));
    outstream::line(std::string("Constant word count per line? = ") + (constant ? "T" : "F"));
    outstream::line("Length of longest word        = " + iw(longest_word, 0) + " chars");
    if (runs >= 2) {
      outstream::line("Changes in word count/line    = " + iw(runs - 1, 0));
      std::string at = "Counts changed at lines       = ";
      for (std::size_t k = 1; k < run_starts.size(); ++k) at += " " + iw(run_starts[k], 0);
      if (runs > 10) at += "...";
      outstream::line(at);
    }
  } else {
    outstream::line(std::string(text::rtrim(file)) + ":  " + iw(lines, 0) + " " + iw(longest_line, 0) +
                    " " + iw(total_words, 0) + " " + iw(most_words, 0) + " " + (constant ? "T" : "F"));
  }
  statresults::statval[1] = static_cast<double>(most_words);
  statresults::statval[2] = static_cast<double>(lines);
  statresults::statval[3] = static_cast<double>(runs);
}

// Each input line becomes an output column. Rows are built a block at a time in a grid of fixed
// cells, with one pass through the file for each block, so memory stays bounded however many rows
// there are.
void ftranspose(std::string_view file, std::string_view missing, std::int32_t plevel) {
  Text_reader r(file);
  if (!r.open()) {
    outstream::line(open_failure(file, r.ios));
    return;
  }
  // First pass: the lines are the output columns, the most words on a line
  // the output rows.  Words are split the same way when they are taken.
  std::int64_t columns = 0, rows = 0;
  while (r.next()) {
    ++columns;
    rows = std::max(rows, count_words(r.whole));
  }
  if (plevel >= 1) {
    outstream::line();
    outstream::line("# transposed " + std::string(text::rtrim(file)) + " (" + iw(columns, 0) + " cols," +
                    iw(rows, 0) + " rows)");
  }
  // This also protects the division by columns below and gives the clamp a valid upper bound.
  if (columns == 0 || rows == 0) return;
  // Rows per pass: 3000 columns give 2097152 / 3000 = 699 rows. A table with more columns than
  // block_cells would give 0 and is raised to one row.
  std::int64_t block = std::clamp<std::int64_t>(block_cells / columns, 1, rows);
  // One block: cells of 40 characters, each with its length.
  std::vector<char> cells;
  std::vector<std::uint8_t> lengths;
  for (;;) {
    try {
      cells.resize(static_cast<std::size_t>(columns * block) * cell_length);
      lengths.resize(static_cast<std::size_t>(columns * block));
      break;
    } catch (const std::bad_alloc&) {
      cells = {};
      lengths = {};
      // Each failed allocation lowers the block by one row and tries again, so short memory costs
      // more passes before it becomes an error.
      if (--block == 0) {
        outstream::line("ERROR: Unable to allocate buffer for file transposition!");
        if (plevel >= 1)
          outstream::line("       Requested " + iw(columns * static_cast<std::int64_t>(cell_length), 0) +
                          " bytes.");
        return;
      }
    }
  }
  const std::string_view fill = text::trim(missing);
  // The missing text obeys the same 40-character limit as a word, so its length also fits the
  // one-byte entries of lengths.
  const std::size_t fill_length = std::min(fill.size(), cell_length);
  // Each pass takes up a line just after the last word the previous pass took, so earlier words
  // are not scanned again. This needs the lines to come in the same order on each pass.
  std::vector<std::size_t> resume(static_cast<std::size_t>(columns), 0);  // where each line goes on
  std::string out;
  for (std::int64_t first = 0; first < rows; first += block) {
    const std::int64_t n = std::min(block, rows - first);
    // The cells are filled with the missing text first, so a short line needs no handling of its
    // own: the cells it does not reach keep the fill.
    for (std::size_t c = 0; c < static_cast<std::size_t>(columns * n); ++c) {
      std::copy_n(fill.data(), fill_length, cells.data() + c * cell_length);
      lengths[c] = static_cast<std::uint8_t>(fill_length);
    }
    int ios = 0;
    // Needed before the first block too, since the counting pass left the port at the end of the
    // file.
    fileio::rewind_port(r.port, ios);
    if (ios != 0) return;
    for (std::int64_t col = 0; col < columns && r.next(); ++col) {
      const std::string_view l(r.whole);
      std::size_t at = resume[static_cast<std::size_t>(col)];
      for (std::int64_t k = 0; k < n; ++k) {
        while (at < l.size() && is_gap(l[at])) ++at;
        if (at >= l.size()) break;
        std::size_t e = at;
        while (e < l.size() && !is_gap(l[e])) ++e;
        // Cells lie row by row: with 3 columns, row 1 and column 2 are cell 5, which starts at
        // byte 200.
        const std::size_t c = static_cast<std::size_t>(k * columns + col);
        const std::size_t len = std::min(e - at, cell_length);
        std::copy_n(l.data() + at, len, cells.data() + c * cell_length);
        lengths[c] = static_cast<std::uint8_t>(len);
        // Moves past the whole word even when the cell kept 40 characters of it; otherwise the
        // rest would be taken as the next word and shift the column.
        at = e;
      }
      resume[static_cast<std::size_t>(col)] = at;
    }
    for (std::int64_t k = 0; k < n; ++k) {
      out.clear();
      for (std::int64_t col = 0; col < columns; ++col) {
        const std::size_t c = static_cast<std::size_t>(k * columns + col);
        out += text::trim(std::string_view(cells.data() + c * cell_length, lengths[c]));
        out += ' ';
      }
      outstream::line(out);
    }
  }
}

void readcsv(std::string_view file, char separator) {
  Text_reader r(file);
  if (!r.open()) {
    outstream::line("ERROR: Could not open file " + text::quoted(file) + ".");
    return;
  }
  outstream::line("Successfully opened file " + text::quoted(file) + ".");
  std::vector<std::string> fields(101, std::string(20, ' '));
  std::string line(1024, ' ');
  int n = 0;
  std::int64_t lineno = 0;
  // The interrupt is tested before the read, so a pending one stops the listing without taking
  // another line.
  while (interrupt::irupt < 1 && r.next()) {
    const std::string_view whole(r.whole);
    text::assign(line, whole);
    // The fields are counted first so that the vector can grow before the split; the extra slot is
    // there because fields are numbered from 1. It does not shrink again for later lines.
    const int count = scanner::countargs(line, separator, 6);
    if (static_cast<std::size_t>(count) + 1 > fields.size())
      fields.resize(static_cast<std::size_t>(count) + 1, std::string(20, ' '));
    scanner::args(line, n, fields, separator, 6);
    ++lineno;
    outstream::line();
    outstream::line("L" + iw(lineno, 0) + " " + std::string(text::trim(line)));
    outstream::line("Args " + iw(n, 0));
    for (int k = 1; k <= n; ++k)
      outstream::line(iw(k, 0) + ": " + text::quoted(text::trim(fields[static_cast<std::size_t>(k)])));
  }
  // Closed here rather than left to the destructor, because the last message reports the status of
  // the close. The mark then keeps the destructor from closing the port a second time.
  int ios = 0;
  fileio::close_port(r.port, ios);
  r.port.type = fileio::closed_port;
  outstream::line("Closed file " + text::quoted(file) + " with ioerr=" + iw(ios, 0));
}

}  // namespace file_utilities
