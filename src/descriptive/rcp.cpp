/*
 * A table of counts is taken from the command words or typed in row by row, echoed with row
 * proportions, and then tested. Input problems end the call with a message before any test is run.
 * Mode 2 goes to the polychoric correlation, other modes to the r x c test, and both receive the
 * counts row by row from slot 1.
 */
#include "descriptive/rcp.hpp"

#include <cmath>
#include <string>

#include "descriptive/polychoric.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/free_reader.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "numerics/ctables.hpp"

namespace {

using basics::ix;
using formatter::fw;
using formatter::iw;

// Larger tables would be typed-in by the million.
constexpr std::int64_t max_cells = 1000000;
// A count must fit the 32-bit tables of the tests.
constexpr double max_count = 2147483647.0;

}  // namespace

namespace rcp {

void rcp(std::int32_t mode, std::int32_t r, std::int32_t c, std::int32_t narg,
         const std::vector<std::string>& words, std::int32_t iter, int unit) {
  // Multiplying in 64 bits keeps a large r times c from overflowing before the size check.
  const std::int64_t ncell = static_cast<std::int64_t>(r) * c;
  if (ncell > max_cells) {
    outstream::line("ERROR: A table of " + iw(r, 0) + " x " + iw(c, 0) + " counts is too large.");
    return;
  }
  std::vector<std::int32_t> counts(ix(static_cast<std::int32_t>(ncell)) + 1, 0);
  bool too_large = false;
  // The counts start at word 4, so a complete table has exactly ncell + 3 words.
  if (narg == ncell + 3) {
    for (std::int32_t k = 4; k <= narg; ++k) {
      // Fractions are cut towards zero, so 3.7 is read as 3. The range test precedes the cast
      // because converting an out-of-range double to an integer is undefined.
      const double v = std::trunc(fval(words[ix(k)]));
      if (std::fabs(v) > max_count) too_large = true;
      else counts[ix(k - 3)] = static_cast<std::int32_t>(v);
    }
  } else {
    // With no counts given, prompting is the normal route and no error is shown.
    if (narg >= 4) {
      outstream::line("ERROR: expected " + iw(ncell, 0) + " counts rather than " + iw(narg - 3, 0) +
                      "!");
      outstream::line("       Enter manually:");
    }
    for (std::int32_t i = 1; i <= r; ++i) {
      outstream::screen("row " + iw(i, 3) + ": ");
      // Flushed so that the prompt is visible while the read waits.
      units::flush(units::screen);
      // One read per row: numbers left on its last line are not used.
      free_reader::Free_reader in{unit, std::string(), 0};
      for (std::int32_t j = 1; j <= c; ++j) {
        std::int64_t v = 0;
        if (!in.next(v) || std::fabs(static_cast<double>(v)) > max_count) {
          outstream::line("ERROR: expected " + iw(ncell, 0) + " counts!");
          return;
        }
        counts[ix((i - 1) * c + j)] = static_cast<std::int32_t>(v);
      }
    }
  }
  if (too_large) {
    outstream::line("ERROR: A count is too large.");
    return;
  }

  std::string head = "   ";
  // Each heading takes 1 + 6 + 8 characters, matching the count and bracketed proportion printed
  // below it.
  for (std::int32_t j = 1; j <= c; ++j) head += " " + iw(j, 6) + formatter::nx(8);
  outstream::line(head);
  outstream::line();
  bool negative = false;
  for (std::int32_t i = 1; i <= r; ++i) {
    // A row of 32-bit counts can add up to more than 32 bits hold.
    std::int64_t tot = 0;
    for (std::int32_t j = 1; j <= c; ++j) tot += counts[ix((i - 1) * c + j)];
    // A row total below 1 would make the proportions undefined or reverse their sign, so 1 is used
    // instead.
    const double div = tot < 1 ? 1.0 : static_cast<double>(tot);
    std::string l = iw(i, 3);
    for (std::int32_t j = 1; j <= c; ++j) {
      const std::int32_t n = counts[ix((i - 1) * c + j)];
      if (n < 0) negative = true;
      l += " " + iw(n, 6) + " (" + fw(n / div, 5, 3) + ")";
    }
    outstream::line(l);
  }
  outstream::line();
  // Negative counts are refused after the echo, so the offending row can be seen, and before
  // either test.
  if (negative) {
    outstream::line("ERROR: Negative count!");
    return;
  }
  if (mode == 2) {
    polychoric::poltest(r, c, counts);
  } else {
    std::vector<double> expected;
    ctables::rctest(r, c, counts, expected, iter);
  }
}

}  // namespace rcp
