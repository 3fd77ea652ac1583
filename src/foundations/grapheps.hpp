// Encapsulated PostScript plots.  Every plot of the program is one EPS
// file: six header lines, a fixed procedure set (the prologue), the body of
// one drawing routine and the closing lines "grestore", "end", "showpage".
// The data go into the file as PostScript arrays; the procedures of the
// prologue scale them, draw the axes, the ticks and the glyphs when the file
// is rendered, so the writer computes only the data ranges.
//
// The module keeps no state.  A caller opens the file (draw_plot does it on
// a unit of the pool), calls one drawing routine and closes the file.
// Arrays count from 1 (slot 0 unused).
//
// Page: W x 500 points with W = 500 x scale truncated: 1.2 gives 599, 1.4
// gives 699, 1.8 gives 900.
//
// Texts (titles, axis labels, names) are written into PostScript strings
// through ps_text, so that no name can break the file or add PostScript of
// its own.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace grapheps {

// The page height of every plot, in points.
inline constexpr int page_height = 500;

// The page width for a scale: 500 x scale truncated toward zero, the
// product formed in extended precision (1.2 -> 599, 1.4 -> 699, 1.8 -> 900).
int page_width(double scale);

// A text as the inside of a PostScript string: every backslash doubled and
// every parenthesis that has no partner within the text escaped; balanced
// pairs stay as they are.
// Example: "-log10(P)" stays "-log10(P)"; "a)b (x" becomes "a\)b \(x".
std::string ps_text(std::string_view s);

// The header lines and the prologue for a page of width x height points.
void pre_grapheps(int unit, int width, int height);

// What the caller of xy_grapheps fixes for its plot.
struct Xy_layout {
  std::string xlabel;  // x-axis label
  std::string ylabel;  // y-axis label (written padded to 20 characters)
  std::string title;
  std::string glyph = "point";  // rendering procedure; blank means point
  double scale = 1.2;
  // 1 plain x-y plot; 2 x a two-valued trait coded 1 and 2 (x jittered);
  // 3 a -log10 P profile (y from 0 to at least 4); 4 a bar graph; 10 a
  // quantile-quantile plot (both axes one range, with the identity line).
  int style = 1;
};

// One series of n points (x[1..n], y[1..n]).  Style 2 moves every x by a
// uniform jitter of less than 0.05 either way (x changes in place).  Points
// whose x or y is not a number, or beyond 1e37 in size (past what the
// single-precision reals of PostScript hold), take no part in the ranges
// and are not written.  With no points both ranges start as [0, 1]; a range of one
// value is widened around it, so that every plot renders.
void xy_grapheps(int unit, std::int32_t n, std::vector<double>& x, const std::vector<double>& y,
                 const Xy_layout& layout);

// What the caller of scatter_grapheps fixes for its plot.
struct Scatter_labels {
  std::string symname;  // the variable behind the symbol codes
  std::string xname;
  std::string yname;
  std::string title;
  double scale = 1.2;
};

// Up to ten series of points told apart by glyph: symbols[1..n] hold codes
// 1..10 (1 circle, 2 disc, 3 square, 4 triup, 5 plus, 6 diamond, 7 cross,
// 8 pentagon, 9 tridown, 10 point; the caller maps other values to 10).
// All ten arrays /Data1 .. /Data10 are written, plot lines only for the
// codes present.
void scatter_grapheps(int unit, std::int32_t n, const std::vector<std::int32_t>& symbols,
                      const std::vector<double>& x, const std::vector<double>& y,
                      const Scatter_labels& labels);

// Draws one plot into file (trailing blanks ignored): opens it on a unit of
// the pool (fileio::newlun), created when absent and otherwise replaced,
// runs draw(unit) and closes the unit.  The file is replaced only when all
// of it was written; a failed write prints
//   ERROR:  Unable to write "<file>".
// and leaves an old file as it was.  A file that cannot be opened prints
//   ERROR:  Unable to open "<file>".
// unless quiet is set.  True when the plot was written.
bool draw_plot(std::string_view file, bool quiet, const std::function<void(int)>& draw);

}  // namespace grapheps
