// The EPS plot writer: the header, the body lines of the x-y and the
// scatter plots read back from the file, the ranges of each style, the
// escaping of texts and, with ghostscript, that each kind of file renders
// inside its declared bounding box.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "foundations/grapheps.hpp"
#include "foundations/rngs.hpp"

namespace {

using grapheps::Scatter_labels;
using grapheps::Xy_layout;

using kvtest::lines_of;

// The plot file that draw writes, as its lines.
std::vector<std::string> plot_lines(const std::string& file, const std::function<void(int)>& draw) {
  // A failed draw is recorded without stopping here, because the ASSERT_ macros need a function
  // that returns void.
  EXPECT_TRUE(grapheps::draw_plot(file, false, draw));
  return lines_of(kvtest::read_file(file));
}

// x is taken by value because xy_grapheps can shift the x values it is given; a test that needs
// the shifted values has to call it directly.
std::vector<std::string> xy_plot(const std::string& file, std::vector<double> x,
                                 const std::vector<double>& y, const Xy_layout& how) {
  // Element 0 is a placeholder and the points run from 1, so {0, 1, 3} holds n = 2 points.
  const auto n = static_cast<std::int32_t>(x.size()) - 1;
  return plot_lines(file, [&](int u) { grapheps::xy_grapheps(u, n, x, y, how); });
}

// The whole line must be equal, blanks included, so "/Data1" is not taken for "/Data".
bool has_line(const std::vector<std::string>& lines, const std::string& l) {
  return std::find(lines.begin(), lines.end(), l) != lines.end();
}

// A line that is absent gives lines.size(), which callers must rule out before they index with it.
std::size_t index_of(const std::vector<std::string>& lines, const std::string& l) {
  return static_cast<std::size_t>(std::find(lines.begin(), lines.end(), l) - lines.begin());
}

// The numbers of a line such as "whole-page [ a b ] [ c d] setup-plot".
std::vector<double> numbers_in(std::string l) {
  // Brackets become blanks first, since one may touch a number: "d]" would otherwise fail the
  // full-word test below.
  for (char& c : l)
    if (c == '[' || c == ']') c = ' ';
  std::vector<double> r;
  std::istringstream in(l);
  for (std::string w; in >> w;) {
    char* end = nullptr;
    const double v = std::strtod(w.c_str(), &end);
    // A word counts only if strtod consumes all of it, which drops "whole-page" and "setup-plot"
    // but keeps every number in order.
    if (end != w.c_str() && *end == '\0') r.push_back(v);
  }
  return r;
}

// The result refers into lines, so lines must outlive it. Without a setup line it is an empty
// text, from which numbers_in gets no numbers.
const std::string& setup_line(const std::vector<std::string>& lines) {
  for (const std::string& l : lines)
    if (l.rfind("whole-page [", 0) == 0) return l;
  // Static, so that the reference returned stays valid after the call.
  static const std::string none;
  return none;
}

// The rows "[ x y ]" between "/Data" and "] def".
std::vector<std::vector<double>> data_rows(const std::vector<std::string>& lines,
                                           const std::string& name = "/Data") {
  std::vector<std::vector<double>> r;
  std::size_t k = index_of(lines, name);
  EXPECT_LT(k + 1, lines.size());
  // The expectation above does not stop the function, so this return keeps the reads below inside
  // the vector when the array is missing.
  if (k + 1 >= lines.size()) return r;
  EXPECT_EQ(lines[k + 1], "[");
  for (k += 2; k < lines.size() && lines[k] != "] def"; ++k) r.push_back(numbers_in(lines[k]));
  return r;
}

void expect_closing(const std::vector<std::string>& lines) {
  // This has to stop the function: with fewer than three lines the unsigned subtractions below
  // would wrap round.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 3], "grestore");
  EXPECT_EQ(lines[lines.size() - 2], "end");
  EXPECT_EQ(lines[lines.size() - 1], "showpage");
}

Xy_layout layout(int style, double scale = 1.2, std::string glyph = "circle") {
  Xy_layout how;
  how.xlabel = "x";
  how.ylabel = "y";
  how.title = "t";
  how.glyph = std::move(glyph);
  how.scale = scale;
  how.style = style;
  return how;
}

}  // namespace

TEST(Grapheps, PageWidthsOfTheScalesInUse) {
  // The width is not simply 500 times the scale: 1.2 gives 599 and 1.4 gives 699, while 1.8 and
  // 1.0 give the full 900 and 500.
  EXPECT_EQ(grapheps::page_width(1.2), 599);
  EXPECT_EQ(grapheps::page_width(1.4), 699);
  EXPECT_EQ(grapheps::page_width(1.8), 900);
  EXPECT_EQ(grapheps::page_width(1.0), 500);
}

TEST(Grapheps, HeaderLinesAndClosingLines) {
  const auto l = xy_plot("head.eps", {0, 1, 2}, {0, 3, 4}, layout(1));
  ASSERT_GT(l.size(), 6u);
  EXPECT_EQ(l[0], "%!PS-Adobe-3.0 EPSF-3.0");
  EXPECT_EQ(l[1], "%%BoundingBox: 0 0   599   500");
  EXPECT_EQ(l[2], "%%Title: Kindrova plot via grapheps");
  EXPECT_EQ(l[3].rfind("%%CreationDate: ", 0), 0u);
  // The date changes from run to run, so only its length is checked: 16 characters of prefix and
  // 17 of date.
  EXPECT_EQ(l[3].size(), 16u + 17u);
  EXPECT_EQ(l[4], "%%EndComments");
  EXPECT_EQ(l[5], " 0 0    599    500");
  EXPECT_EQ(l[6].rfind("%", 0), 0u);
  EXPECT_TRUE(has_line(l, "/plotdict 100 dict def"));
  EXPECT_TRUE(has_line(l, "4 array astore /whole-page exch def"));
  EXPECT_TRUE(has_line(l, "/Helvetica pointsize selectfont"));
  expect_closing(l);
  const auto wide = xy_plot("wide.eps", {0, 1}, {0, 1}, layout(3, 1.8, "mountain"));
  EXPECT_EQ(wide[1], "%%BoundingBox: 0 0   900   500");
  EXPECT_EQ(wide[5], " 0 0    900    500");
  const auto qq = xy_plot("qq.eps", {0, 1}, {0, 1}, layout(10, 1.4, " "));
  EXPECT_EQ(qq[1], "%%BoundingBox: 0 0   699   500");
  expect_closing(qq);
}

TEST(Grapheps, PlainPlotBody) {
  Xy_layout how = layout(1);
  how.xlabel = "bmi";
  how.ylabel = "height";
  how.title = "Data from f.ped (2026-Dec-27 07:45)";
  const auto l = xy_plot("plain.eps", {0, 1, 3}, {0, 10, 20}, how);
  const auto rows = data_rows(l);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (std::vector<double>{1, 10}));
  EXPECT_EQ(rows[1], (std::vector<double>{3, 20}));
  // Both ranges padded by 3 % of their spans.
  const auto r = numbers_in(setup_line(l));
  ASSERT_EQ(r.size(), 4u);
  // x runs from 1 to 3, so the pad is 0.03 * 2 = 0.06; y runs from 10 to 20, so it is 0.3.
  EXPECT_DOUBLE_EQ(r[0], 1 - 0.06);
  EXPECT_DOUBLE_EQ(r[1], 3 + 0.06);
  EXPECT_DOUBLE_EQ(r[2], 10 - 0.3);
  EXPECT_DOUBLE_EQ(r[3], 20 + 0.3);
  // The parentheses round the date are balanced, so they stay unescaped inside the PostScript
  // string.
  EXPECT_TRUE(has_line(l, "(Data from f.ped (2026-Dec-27 07:45)) (height versus bmi) title-top"));
  EXPECT_TRUE(has_line(l, "plotrect outline-rect"));
  // The y label is written with trailing blanks, unlike the x label below, and the comparison
  // includes them.
  EXPECT_TRUE(has_line(l, "leftedge (height              ) 5 rule-vertical"));
  EXPECT_TRUE(has_line(l, "1 setlinewidth"));
  EXPECT_TRUE(has_line(l, "[ Data 0 1 ] circle plot-column"));
  EXPECT_TRUE(has_line(l, "bottomedge (bmi) 5 rule-horizontal"));
  // This grey belongs to the profile style, whose test expects the same line to be present.
  EXPECT_FALSE(has_line(l, ".9 .9 .9 setrgbcolor"));
  // The body numbers at full precision.
  const auto p = xy_plot("prec.eps", {0, 1.0 / 3}, {0, 0.1}, layout(1));
  // A third needs sixteen digits to read back unchanged, yet 0.1 must not grow into
  // 0.10000000000000001.
  EXPECT_TRUE(has_line(p, "[ 0.3333333333333333 0.1 ]"));
}

TEST(Grapheps, BlankGlyphDrawsPoints) {
  const auto l = xy_plot("blank.eps", {0, 1, 2}, {0, 1, 2}, layout(1, 1.2, "          "));
  // A glyph of nothing but blanks must not leave a gap in the command; "point" takes its place.
  EXPECT_TRUE(has_line(l, "[ Data 0 1 ] point plot-column"));
}

TEST(Grapheps, ProfileRunsTheYAxisToAtLeastFour) {
  const auto l = xy_plot("prof.eps", {0, 1, 2, 3}, {0, 0.301, 2, 3.5}, layout(3, 1.8, "mountain"));
  const auto r = numbers_in(setup_line(l));
  ASSERT_EQ(r.size(), 4u);
  EXPECT_DOUBLE_EQ(r[0], 1 - 0.06);
  EXPECT_DOUBLE_EQ(r[1], 3 + 0.06);
  EXPECT_EQ(r[2], 0.0);
  // The padded maximum would be 3.5 + 0.03 * 3.5 = 3.605, below 4, so the axis is raised to
  // exactly 4.
  EXPECT_EQ(r[3], 4.0);
  EXPECT_TRUE(has_line(l, ".9 .9 .9 setrgbcolor"));
  EXPECT_TRUE(has_line(l, "[ Data 0 1 ] mountain plot-column"));
  // Above 4 the padded maximum holds.
  const auto h = xy_plot("prof2.eps", {0, 1, 2}, {0, 0, 10}, layout(3, 1.8, "mountain"));
  EXPECT_DOUBLE_EQ(numbers_in(setup_line(h))[3], 10.3);
}

TEST(Grapheps, BarGraphGlyphSizeAndRanges) {
  struct Case {
    int n;
    const char* line;
  };
  // The three sizes agree with 320 / n cut to an integer: 64 gives 5, 21 gives 15 and 321 gives 0.
  for (const Case c : {Case{64, "/glyphsize 5 def"}, Case{21, "/glyphsize 15 def"},
                       Case{321, "/glyphsize 0 def"}}) {
    std::vector<double> x(1, 0), y(1, 0);
    for (int i = 1; i <= c.n; ++i) {
      x.push_back(i);
      // The counts cycle through 0 to 6, so each case has a largest count of 6.
      y.push_back(i % 7);
    }
    Xy_layout how = layout(4, 1.2, "bargraph");
    how.xlabel = "bmi";
    // With a blank title the heading is built from the x label, and the second title string stays
    // empty.
    how.title = " ";
    const auto l = xy_plot("bars.eps", x, y, how);
    EXPECT_TRUE(has_line(l, c.line)) << c.n;
    EXPECT_TRUE(has_line(l, "(Frequency bargraph for \"bmi\") () title-top"));
    const auto r = numbers_in(setup_line(l));
    const double span = c.n - 1;
    // Bars get a tenth of the span on either side instead of 3 %: for n = 21 the span is 20 and x
    // runs from -1 to 23.
    EXPECT_DOUBLE_EQ(r[0], 1 - 0.1 * span);
    EXPECT_DOUBLE_EQ(r[1], c.n + 0.1 * span);
    EXPECT_EQ(r[2], 0.0);
    EXPECT_DOUBLE_EQ(r[3], 6 + 0.03 * 6);
  }
}

TEST(Grapheps, BarGraphOfEqualCountsRunsFromZeroToTheCount) {
  const auto l = xy_plot("eq.eps", {0, 1, 2, 3}, {0, 4, 4, 4}, layout(4, 1.2, "bargraph"));
  const auto r = numbers_in(setup_line(l));
  EXPECT_EQ(r[2], 0.0);
  // Equal counts have a span of 0, so the 3 % pad adds nothing and the top is the count itself.
  EXPECT_EQ(r[3], 4.0);
}

TEST(Grapheps, QuantilePlotLineWidthAndCommonRange) {
  // The two sizes sit on either side of the limit where the line width drops from 5 to 2.
  for (const int n : {49999, 50000}) {
    std::vector<double> x(1, 0), y(1, 0);
    for (int i = 1; i <= n; ++i) {
      // x falls from log10(n) at i = 1 to 0 at i = n, so the first point is the largest.
      x.push_back(std::log10(n) - std::log10(i));
      y.push_back(x.back() * 1.1);
    }
    const auto l = xy_plot("qqn.eps", x, y, layout(10, 1.4, " "));
    EXPECT_TRUE(has_line(l, n < 50000 ? "5 setlinewidth" : "2 setlinewidth")) << n;
    const auto r = numbers_in(setup_line(l));
    EXPECT_EQ(r[0], r[2]);
    EXPECT_EQ(r[1], r[3]);
    // y is 1.1 times x, so y[1] is the largest value on either axis and sets the common maximum;
    // the common minimum is 0.
    const double hi = y[1];
    EXPECT_DOUBLE_EQ(r[0], -0.03 * hi);
    EXPECT_DOUBLE_EQ(r[1], hi + 0.03 * hi);
    const auto id = data_rows(l, "/identity");
    ASSERT_EQ(id.size(), 2u);
    // The identity line runs from corner to corner, which works only because both axes have the
    // same range.
    EXPECT_EQ(id[0], (std::vector<double>{r[0], r[0]}));
    EXPECT_EQ(id[1], (std::vector<double>{r[1], r[1]}));
    EXPECT_TRUE(has_line(l, "[ identity 0 1 ] line plot-column"));
    EXPECT_TRUE(has_line(l, "[ 5 2 ] 0 setdash"));
  }
}

TEST(Grapheps, AffectionColumnsAreJitteredWithinATwentiethEitherWay) {
  std::vector<double> x{0}, y{0};
  for (int i = 1; i <= 400; ++i) {
    x.push_back(1 + i % 2);
    y.push_back(i);
  }
  // xy_grapheps shifts the x values in place, so x keeps the originals for comparison. The call
  // bypasses xy_plot, whose copy would hide the shifts.
  std::vector<double> moved = x;
  Xy_layout how = layout(2);
  ASSERT_TRUE(grapheps::draw_plot("aff.eps", false,
                                  [&](int u) { grapheps::xy_grapheps(u, 400, moved, y, how); }));
  const auto l = lines_of(kvtest::read_file("aff.eps"));
  const auto rows = data_rows(l);
  ASSERT_EQ(rows.size(), 400u);
  double widest = 0;
  for (int i = 1; i <= 400; ++i) {
    const double d = moved[static_cast<std::size_t>(i)] - x[static_cast<std::size_t>(i)];
    EXPECT_LT(std::fabs(d), 0.05);
    widest = std::max(widest, std::fabs(d));
    // The file must hold the shifted values exactly, so the numbers written have to read back
    // without loss.
    EXPECT_EQ(rows[static_cast<std::size_t>(i - 1)][0], moved[static_cast<std::size_t>(i)]);
  }
  // The upper bound alone would also pass with no jitter at all; this requires that the points
  // really spread.
  EXPECT_GT(widest, 0.04);
  const auto r = numbers_in(setup_line(l));
  // The x range is fixed at 0 to 3 here, not padded from the data, with the two columns at 1 and
  // 2.
  EXPECT_EQ(r[0], 0.0);
  EXPECT_EQ(r[1], 3.0);
  EXPECT_DOUBLE_EQ(r[2], 1 - 0.03 * 399);
  EXPECT_DOUBLE_EQ(r[3], 400 + 0.03 * 399);
  const auto v = data_rows(l, "/vlines");
  ASSERT_EQ(v.size(), 2u);
  // Each row holds the x of both vertical lines and then a shared y, first the bottom and then the
  // top. The plot commands pick columns counted from 0: 0 and 2 for one line, 1 and 2 for the
  // other.
  EXPECT_EQ(v[0], (std::vector<double>{1, 2, r[2]}));
  EXPECT_EQ(v[1], (std::vector<double>{1, 2, r[3]}));
  EXPECT_TRUE(has_line(l, "[ vlines 0 2 ] line plot-column"));
  EXPECT_TRUE(has_line(l, "[ vlines 1 2 ] line plot-column"));
}

TEST(Grapheps, EmptyAndSingleValuePlotsKeepFiniteRanges) {
  const auto e = xy_plot("empty.eps", {0}, {0}, layout(1));
  EXPECT_TRUE(data_rows(e).empty());
  const auto r = numbers_in(setup_line(e));
  // Without points the range falls back to 0 to 1, padded by 3 % as usual.
  EXPECT_DOUBLE_EQ(r[0], -0.03);
  EXPECT_DOUBLE_EQ(r[1], 1.03);
  const auto p = xy_plot("empty3.eps", {0}, {0}, layout(3, 1.8, "mountain"));
  EXPECT_EQ(numbers_in(setup_line(p))[3], 4.0);
  const auto s = xy_plot("single.eps", {0, 2}, {0, 7}, layout(1));
  const auto q = numbers_in(setup_line(s));
  // A single value has no span to pad, so the test asks only that the range lies strictly round it
  // and never has zero width.
  EXPECT_LT(q[0], 2.0);
  EXPECT_GT(q[1], 2.0);
  EXPECT_LT(q[2], 7.0);
  EXPECT_GT(q[3], 7.0);
  // Values that are no numbers are left out of the ranges and the data.
  const auto n = xy_plot("nan.eps", {0, 1, NAN, 2, 3}, {0, 1, 5, INFINITY, 1e300}, layout(1));
  // Only (1, 1) stays: besides the NaN and the infinity, the finite 1e300 is left out as well.
  EXPECT_EQ(data_rows(n).size(), 1u);
}

TEST(Grapheps, ScatterWritesTenArraysAndPlotsThePresentCodes) {
  Scatter_labels how;
  how.symname = "aff";
  how.xname = "bmi";
  how.yname = "height";
  how.title = "Kindrova plot (2026-Dec-27 07:45)";
  std::vector<double> x{0, 1, 2, 3, 4}, y{0, 5, 6, 7, 8};
  // Codes count from 1 like the points, so points 1 and 3 have code 2, point 2 has code 10 and
  // point 4 has code 1.
  const std::vector<std::int32_t> codes{0, 2, 10, 2, 1};
  const auto l = plot_lines("scatter.eps", [&](int u) {
    grapheps::scatter_grapheps(u, 4, codes, x, y, how);
  });
  // An array is written for every code, used or not; Data3 is there but empty.
  for (int s = 1; s <= 10; ++s) EXPECT_TRUE(has_line(l, "/Data" + std::to_string(s))) << s;
  EXPECT_EQ(data_rows(l, "/Data2"), (std::vector<std::vector<double>>{{1, 5}, {3, 7}}));
  EXPECT_EQ(data_rows(l, "/Data1"), (std::vector<std::vector<double>>{{4, 8}}));
  EXPECT_TRUE(data_rows(l, "/Data3").empty());
  int plotted = 0;
  // Requiring a leading bracket counts the plot commands and not other lines that mention
  // plot-column. A line that passes the search is not empty, so s[0] can be read.
  for (const std::string& s : l) plotted += s.find("plot-column") != std::string::npos && s[0] == '[';
  EXPECT_EQ(plotted, 3);
  EXPECT_TRUE(has_line(l, "[ Data1 0 1 ] circle plot-column"));
  EXPECT_TRUE(has_line(l, "[ Data2 0 1 ] disc plot-column"));
  EXPECT_TRUE(has_line(l, "[ Data10 0 1 ] point plot-column"));
  // The order follows the code and not the data, where code 10 comes before code 1.
  EXPECT_LT(index_of(l, "[ Data1 0 1 ] circle plot-column"),
            index_of(l, "[ Data10 0 1 ] point plot-column"));
  // The parentheses round the symbol note are escaped although they balance, while those of the
  // date stay as they are.
  EXPECT_TRUE(has_line(l, "(Kindrova plot (2026-Dec-27 07:45)) (\"height\" versus \"bmi\" "
                          "\\(symbol type represents \"aff\"\\) ) title-top"));
  EXPECT_TRUE(has_line(l, "leftedge (height              ) 5 rule-vertical"));
  EXPECT_TRUE(has_line(l, "bottomedge (bmi) 5 rule-horizontal"));
  const auto r = numbers_in(setup_line(l));
  EXPECT_DOUBLE_EQ(r[0], 1 - 0.09);
  EXPECT_DOUBLE_EQ(r[3], 8 + 0.09);
  expect_closing(l);
}

TEST(Grapheps, TextsCannotBreakTheirStrings) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Matching pairs stay and a backslash is doubled. A parenthesis without a partner is escaped: in
  // "((a)" that is the first one, and in ") show (" both, since the closing one comes first.
  for (const Case c : {Case{"-log10(P)", "-log10(P)"}, Case{"w(x", "w\\(x"}, Case{"a)b", "a\\)b"},
                       Case{"a)b (x)", "a\\)b (x)"}, Case{") show (", "\\) show \\("},
                       Case{"((a)", "\\((a)"}, Case{"c:\\d", "c:\\\\d"}, Case{"(a(b)c)", "(a(b)c)"}}) {
    EXPECT_EQ(grapheps::ps_text(c.in), c.out) << c.in;
  }
  Xy_layout how = layout(1);
  how.xlabel = "w(x";
  how.title = "Data from a)b.ped (2026-Dec-27 07:45)";
  const auto l = xy_plot("esc.eps", {0, 1}, {0, 1}, how);
  // The stray parenthesis of the label is escaped in the title too, so it cannot pair up with the
  // one that closes the string.
  EXPECT_TRUE(has_line(l, "(Data from a\\)b.ped (2026-Dec-27 07:45)) (y versus w\\(x) title-top"));
  EXPECT_TRUE(has_line(l, "bottomedge (w\\(x) 5 rule-horizontal"));
}

TEST(Grapheps, UnopenableFileIsReported) {
  const std::string out = kvtest::capture([] {
    EXPECT_FALSE(grapheps::draw_plot("no/such/dir/p.eps", false, [](int) {}));
    EXPECT_FALSE(grapheps::draw_plot("no/such/dir/p.eps", true, [](int) {}));
  });
  // Both calls fail, yet the message must appear exactly once.
  EXPECT_EQ(out, "ERROR:  Unable to open \"no/such/dir/p.eps\".\n");
}

// Each kind of plot renders without a PostScript error, and what it draws
// lies inside the bounding box it declares.
TEST(Grapheps, GhostscriptRendersInsideTheBoundingBox) {
  KV_NEED_TOOL("gs");
  std::vector<double> x{0}, y{0};
  for (int i = 1; i <= 30; ++i) {
    x.push_back(i * 0.7);
    y.push_back(std::sin(i) * 3 + 4);
  }
  xy_plot("r1.eps", x, y, layout(1));
  xy_plot("r3.eps", x, y, layout(3, 1.8, "mountain"));
  xy_plot("r4.eps", x, y, layout(4, 1.2, "bargraph"));
  xy_plot("r10.eps", x, y, layout(10, 1.4, " "));
  xy_plot("r0.eps", {0}, {0}, layout(3, 1.8, "mountain"));
  // PostScript reals are commonly single precision, so 1e300 written out as it is could stop the
  // rendering with an error.
  xy_plot("rbig.eps", {0, 1, 2, 3}, {0, 1e300, 2, 1e-300}, layout(1));
  std::vector<std::int32_t> codes(31, 0);
  // The codes run through all ten symbols, three points each, so that every glyph is rendered.
  for (int i = 1; i <= 30; ++i) codes[static_cast<std::size_t>(i)] = 1 + i % 10;
  Scatter_labels how;
  how.symname = "sym";
  how.xname = "x";
  how.yname = "y";
  how.title = "t";
  plot_lines("rs.eps", [&](int u) { grapheps::scatter_grapheps(u, 30, codes, x, y, how); });
  for (const char* f : {"r1.eps", "r3.eps", "r4.eps", "r10.eps", "r0.eps", "rs.eps", "rbig.eps"}) {
    // The bbox device paints nothing and reports the extent of the marks on stderr, hence the
    // redirection of both streams.
    const std::string cmd = std::string("gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=bbox ") + f +
                            " > gs.out 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << f << "\n" << kvtest::read_file("gs.out");
    const std::string out = kvtest::read_file("gs.out");
    const auto at = out.find("%%BoundingBox:");
    ASSERT_NE(at, std::string::npos) << f << "\n" << out;
    // 14 is the length of "%%BoundingBox:"; the text after it, up to the line end, holds left,
    // bottom, right and top.
    const auto b = numbers_in(out.substr(at + 14, out.find('\n', at) - at - 14));
    ASSERT_EQ(b.size(), 4u) << out;
    const std::string name(f);
    // These scales must match the layouts drawn above; the plots not named here, the scatter plot
    // among them, use 1.2.
    const int width = grapheps::page_width(
        name == "r3.eps" || name == "r0.eps" ? 1.8 : (name == "r10.eps" ? 1.4 : 1.2));
    EXPECT_GE(b[0], 0) << f;
    EXPECT_GE(b[1], 0) << f;
    EXPECT_LE(b[2], width) << f;
    EXPECT_LE(b[3], 500) << f;
    // An almost empty page would meet the limits above, so the marks must also span more than half
    // the width.
    EXPECT_GT(b[2] - b[0], width / 2) << f;
  }
}
