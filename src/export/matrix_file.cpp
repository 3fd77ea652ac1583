/*
 * Reads a symmetric matrix from text, inverts it and prints one triangle with the log-determinant.
 * wrinverse first learns the order, from a header or a full pass over the lines, then rewinds and
 * fills packed storage, which cannot be sized earlier. element_of parses a line, and at maps row
 * and column to the same slot for input and output. A failure to open, allocate or invert prints a
 * message and returns without elements.
 */
#include "export/matrix_file.hpp"

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "export/file_utilities.hpp"
#include "foundations/fileio.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/scanner.hpp"
#include "foundations/text.hpp"
#include "numerics/inverses.hpp"

namespace matrix_file {

namespace {

using formatter::free_int;
using formatter::iw;

constexpr std::size_t line_length = 1024;

struct Element {
  bool usable = false;  // three or more words
  std::int64_t row = 0, col = 0;
  double value = 0.0;
};

// Words of an element line: at most four kept, the last kept one the value.
Element element_of(std::string_view line, std::vector<std::string>& words, int& n) {
  scanner::args(line, n, words);
  Element e;
  if (n < 3) return e;
  e.usable = true;
  e.row = ival(words[1]);
  e.col = ival(words[2]);
  // With four words, as in "2 1 x 0.5", the third is passed over and 0.5 is the value.
  e.value = fval(words[static_cast<std::size_t>(n)]);
  return e;
}

std::string value_text(double v) { return " " + formatter::gw_readback(v, 0, 17); }

// Packed lower triangle counted from 1: the larger index goes first, so (2,3) and (3,2) share slot
// 3*2/2+2 = 5. Slot 0 is unused, hence arrays of size + 1.
std::size_t at(std::int64_t r, std::int64_t c) {
  if (r < c) std::swap(r, c);
  return static_cast<std::size_t>(r * (r - 1) / 2 + c);
}

}  // namespace

void wrinverse(std::string_view file, const Inverse_options& o) {
  file_utilities::Text_reader reader(file);
  if (!reader.open()) {
    outstream::line(file_utilities::open_failure(file, reader.ios));
    return;
  }
  fileio::Ioport& port = reader.port;
  int ios = 0;
  std::string line(line_length, ' ');
  std::vector<std::string> words(5, std::string(40, ' '));  // at most four words kept
  int n = 0;
  fileio::readline(port, line, ios);
  if (ios != 0) {
    outstream::line("Cannot read " + text::quoted(file) + " ioerr=" + iw(ios, 0) + ".");
    return;
  }
  // The order: from a header of one or two words, else the largest index.
  const int first_words = scanner::countargs(line);
  // Element lines need three words, so one or two mark a header; "3 4" gives order 4.
  const bool header = first_words == 1 || first_words == 2;
  std::int64_t order = 0;
  if (header) {
    scanner::args(line, n, words);
    order = ival(words[1]);
    if (n == 2) order = std::max<std::int64_t>(order, ival(words[2]));
  } else {
    do {
      const Element e = element_of(line, words, n);
      if (e.usable) order = std::max({order, e.row, e.col});
      fileio::readline(port, line, ios);
    } while (ios == 0);
  }
  fileio::rewind_port(port, ios);
  if (order < 1) {
    outstream::line("ERROR: No matrix elements in " + text::quoted(file) + ".");
    return;
  }
  const std::int64_t size = order * (order + 1) / 2;
  std::vector<double> a, ainv;
  try {
    // Throwing here shares the message of a failed allocation. Order 32767 passes with 536854528
    // elements; 32768 is refused.
    if (size >= max_elements) throw std::bad_alloc();
    a.assign(static_cast<std::size_t>(size) + 1, 0.0);
    ainv.assign(static_cast<std::size_t>(size) + 1, 0.0);
  } catch (const std::bad_alloc&) {
    outstream::line("ERROR: could not allocate matrix to invert!");
    return;
  }
  outstream::line();
  outstream::line("# Inverse of symmetric matrix with " + iw(order, 0) + " rows:");
  // The rewind brought the header back, and it would otherwise be counted as a skipped line.
  if (header) fileio::readline(port, line, ios);
  std::int64_t skipped = 0;
  for (;;) {
    fileio::readline(port, line, ios);
    if (ios != 0) break;
    if (text::len_trim(line) == 0) continue;
    const Element e = element_of(line, words, n);
    // A header may give an order below some indices; the range test keeps those elements from
    // being stored outside the arrays.
    if (!e.usable || e.row < 1 || e.row > order || e.col < 1 || e.col > order) {
      ++skipped;
      continue;
    }
    a[at(e.row, e.col)] = e.value;
  }
  if (skipped > 0)
    outstream::line("NOTE:  Skipped " + iw(skipped, 0) +
                    " lines without a row, a column within the matrix and a value.");
  if (o.ridge > 0.0)
    for (std::int64_t i = 1; i <= order; ++i) a[at(i, i)] += o.ridge;
  const auto n32 = static_cast<std::int32_t>(order);
  double logdet = 0.0;
  // Of the three routines below just geninv receives rank, so the others report the full order. A
  // generalised inverse takes precedence over invalg.
  std::int32_t rank = n32;
  int fault = 0;
  if (o.generalised) {
    inverses::geninv(a, n32, ainv, logdet, rank, fault);
  } else if (o.invalg != 0) {
    inverses::gibinv(a, n32, ainv, logdet, o.invalg, o.plevel);
  } else {
    inverses::syminv(a, n32, ainv, logdet, fault);
  }
  if (fault != 0) {
    std::string l = "Problem inverting matrix:";
    for (std::int64_t k = 1; k <= std::min<std::int64_t>(5, size); ++k) l += value_text(a[static_cast<std::size_t>(k)]);
    l += " ...  IFAULT=" + free_int(fault);
    outstream::line(l);
    return;
  }
  std::string out;
  if (!o.upper) {
    outstream::line("# rank=" + iw(rank, 0));
    outstream::line("# logDet=" + value_text(logdet));
  } else {
    outstream::line(value_text(logdet));
  }
  for (std::int64_t i = 1; i <= order; ++i) {
    for (std::int64_t j = 1; j <= i; ++j) {
      // Swapping the printed indices turns the row-wise walk into the upper triangle by columns: 1
      // 1, 1 2, 2 2.
      out = o.upper ? free_int(j) + free_int(i) : free_int(i) + free_int(j);
      out += value_text(ainv[at(i, j)]);
      outstream::line(out);
    }
  }
}

}  // namespace matrix_file
