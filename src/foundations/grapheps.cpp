/*
 * Writes plots as PostScript text: a header, the constant prologue, the data as arrays, then lines
 * that call the prologue's procedures. Both drawing routines take the ranges from the drawable
 * points, settle and pad them, and only then write, since setup-plot needs the final ranges. The
 * title, frame, axis and glyph lines must come after setup-plot, which sets the scales and the
 * plot rectangle they read. The operands on each written line have to match, in number and order,
 * what the called procedure pops. draw_plot supplies the open unit and turns the result of the
 * close into success or failure.
 */
#include "foundations/grapheps.hpp"

#include <algorithm>
#include <cmath>

#include "foundations/basics.hpp"
#include "foundations/fileio.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/rngs.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "foundations/units.hpp"

namespace grapheps {

namespace {

using basics::ix;
using formatter::free_int;
using formatter::free_real;

// The procedure set every plot file carries after its header.  The four
// numbers of the last header line (the page rectangle) are on the operand
// stack when it starts.  A rectangle is [left bottom right top] in points;
// a range is [lo hi] in data units.
constexpr std::string_view prologue = R"PS(%
% Procedures of the plot: data scaling, axes, ticks, titles and glyphs.
%
/plotdict 100 dict def
plotdict begin
4 array astore /whole-page exch def
% Working names.
/DATA 0 def
/DEN 0 def
/DIAG 0 def
/DIAG2 0 def
/DLTA 0 def
/EXPSN 0 def
/GPROCS 0 def
/GD 6 def
/GR 3 def
/IDX 0 def
/ISIZ 0 def
/MAX 0 def
/MIN 0 def
/NUM 0 def
/PLOT-bmargin 0 def
/PLOT-lmargin 0 def
/PLOT-rmargin 0 def
/PLOT-tmargin 0 def
/PROC 0 def
/ROW 0 def
/TXT 0 def
/WPAGE 0 def
/X-COORD 0 def
/XDX 0 def
/XOFF 0 def
/XPARTS 0 def
/XRNG 0 def
/XSCL 0 def
/XSTEP 0 def
/XSTEPH 0 def
/XTSCL 0 def
/XWID 0 def
/Y-COORD 0 def
/YDX 0 def
/YHIT 0 def
/YOFF 0 def
/YPARTS 0 def
/YRNG 0 def
/YSCL 0 def
/YSTEP 0 def
/YSTEPH 0 def
/YTSCL 0 def
/graphrect 0 def
/plotrect 0 def
/CX 0 def
/LABEL 0 def
/TTL 0 def
/GSTACK [] def
%
% Rendering arrays [preamble render postamble]: plot-column runs the
% preamble after moving to the first point, render with the page
% coordinates of every point, then the postamble, and strokes the path.
%
/line [ { } { lineto } { } ] def
/mountain [
  { currentpoint pop bottomedge moveto }
  { lineto }
  { currentpoint pop bottomedge lineto closepath fill } ] def
/cloud [
  { currentpoint pop topedge moveto }
  { lineto }
  { currentpoint pop topedge lineto closepath fill } ] def
/impulse [ { }
  { /Y-COORD exch def /X-COORD exch def
    X-COORD 0 0 gtrans exch pop moveto X-COORD Y-COORD lineto } { } ] def
/bargraph [ { }
  { /Y-COORD exch def /X-COORD exch def
    /YHIT 0 0 gtrans exch pop def
    X-COORD GR sub YHIT moveto GD 0 rlineto
    0 Y-COORD YHIT sub rlineto GD neg 0 rlineto closepath } { } ] def
/disc [ { GD setlinewidth 1 setlinecap } { moveto 0 0 rlineto } { } ] def
/point [ { 1 setlinecap } { moveto 0 0 rlineto } { } ] def
/square [ { }
  { /Y-COORD exch def /X-COORD exch def
    X-COORD GR sub Y-COORD GR sub moveto
    GD 0 rlineto 0 GD rlineto GD neg 0 rlineto closepath } { } ] def
/diamond [ { }
  { /Y-COORD exch def /X-COORD exch def
    X-COORD Y-COORD GR add moveto
    GR GR neg rlineto GR neg GR neg rlineto GR neg GR rlineto closepath } { } ] def
/plus [ { }
  { /Y-COORD exch def /X-COORD exch def
    X-COORD GR sub Y-COORD moveto GD 0 rlineto
    X-COORD Y-COORD GR sub moveto 0 GD rlineto } { } ] def
/cross [ { /DIAG GR .707 mul def /DIAG2 DIAG 2 mul def }
  { /Y-COORD exch def /X-COORD exch def
    X-COORD DIAG sub Y-COORD DIAG sub moveto DIAG2 DIAG2 rlineto
    X-COORD DIAG sub Y-COORD DIAG add moveto DIAG2 DIAG2 neg rlineto } { } ] def
/triup [ { }
  { /Y-COORD exch def /X-COORD exch def
    X-COORD Y-COORD GR 1.12 mul add moveto
    GR GR 1.62 mul neg rlineto GR -2 mul 0 rlineto closepath } { } ] def
/tridown [ { }
  { /Y-COORD exch def /X-COORD exch def
    X-COORD Y-COORD GR 1.12 mul sub moveto
    GR GR 1.62 mul rlineto GR -2 mul 0 rlineto closepath } { } ] def
/pentagon [ { }
  { /Y-COORD exch def /X-COORD exch def
    X-COORD Y-COORD GR add moveto
    1 1 4 { 72 mul 90 add dup cos GR mul X-COORD add
            exch sin GR mul Y-COORD add lineto } for
    closepath } { } ] def
/circle [ { stroke }
  { /Y-COORD exch def /X-COORD exch def
    X-COORD GR add Y-COORD moveto X-COORD Y-COORD GR 0 360 arc closepath } { } ] def
%
% Small helpers.
%
/min { 2 copy gt { exch } if pop } def
/max { 2 copy lt { exch } if pop } def
% [lo hi] -> hi - lo, or 1 for an empty range
/range-span { aload pop exch sub dup 0 le { pop 1 } if } def
% [a b] [c d] -> [min(a, c) max(b, d)]
/combine-ranges { aload pop 3 -1 roll aload pop 3 -1 roll max 3 1 roll min exch
  2 array astore } def
% [lo hi] percent -> [lo - e, hi + e], e = percent / 100 x (hi - lo)
/pad-range { 100 div exch aload pop 2 copy exch sub 4 -1 roll mul
  dup 3 1 roll add 3 1 roll sub exch 2 array astore } def
% [lo hi] -> true when lo <= 0 <= hi
/zero-in-range? { aload pop 0 ge exch 0 le and } def
% array k -> [min max] of column k of the rows
/column-range { /IDX exch def /DATA exch def /MIN 1e30 def /MAX -1e30 def
  DATA { IDX get dup MIN lt { dup /MIN exch def } if
         dup MAX gt { /MAX exch def } { pop } ifelse } forall
  [ MIN MAX ] } def
% The edges of the plot rectangle.
/leftedge { plotrect 0 get } def
/bottomedge { plotrect 1 get } def
/rightedge { plotrect 2 get } def
/topedge { plotrect 3 get } def
% x y -> page coordinates of a data point
/gtrans { YSCL mul YOFF add exch XSCL mul XOFF add exch } def
% length in points -> data units by the tick scales [num den]
/xuntrans { XTSCL 1 get mul XTSCL 0 get div } def
/yuntrans { YTSCL 1 get mul YTSCL 0 get div } def
% size span -> [num den]: the largest 8, 6, 5, 4, 3, 2 or 1 times a power
% of ten (num / den) that maps the span into the size
/find-tick-scale { /DLTA exch def /NUM exch def
  DLTA 0 le { /DLTA 1 def } if
  /DLTA NUM DLTA div def
  DLTA 0 le { /DLTA 1 def } if
  /EXPSN DLTA log floor def
  /DEN DLTA 10 EXPSN exp div 1.0001 mul def
  /NUM 1 [ 1 2 3 4 5 6 8 ] { dup DEN le { exch pop } { pop } ifelse } forall def
  EXPSN 0 ge { [ NUM 10 EXPSN exp mul 1 ] } { [ NUM 10 EXPSN neg exp ] } ifelse } def
% [num den] -> the leading digit of num / den
/tick-digit { aload pop div dup log floor 10 exch exp div round cvi } def
% lo hi step proc: runs proc on every whole multiple of step from lo to hi
/for-marks { /PROC exch def /DLTA exch def /MAX exch def /MIN exch def
  DLTA 0 gt {
    /IDX MIN DLTA div ceiling def /NUM MAX DLTA div floor def
    NUM IDX sub 1000 le { IDX 1 NUM { DLTA mul PROC } for } if
  } if } def
% a tick value as it is labelled: integers without a decimal point
/nice-number { dup 0 eq { pop 0 }
  { dup dup round eq { dup abs 1e9 lt { cvi } if } if } ifelse } def
% value n -> the value's text, at most n characters
/tick-text { exch nice-number 32 string cvs exch 2 copy exch length lt
  { 0 exch getinterval } { pop } ifelse } def
% (text) x y: the text centred on x with its baseline at y; a text wider
% than the page is narrowed to fit
/show-centred { /Y-COORD exch def /X-COORD exch def /LABEL exch def
  /XWID LABEL stringwidth pop def
  /WPAGE whole-page 2 get whole-page 0 get sub pointsize sub def
  gsave X-COORD Y-COORD translate
  XWID WPAGE gt { WPAGE XWID div 1 scale } if
  XWID 2 div neg 0 moveto LABEL show grestore } def
%
% Titles: (title) (subtitle)
%
/title-top { /TXT exch def /TTL exch def
  /CX leftedge rightedge add 2 div def
  TXT CX topedge pointsize .4 mul add show-centred
  TTL CX topedge pointsize 1.4 mul add show-centred } def
/title-bottom { /TXT exch def /TTL exch def
  /CX leftedge rightedge add 2 div def
  TXT CX bottomedge pointsize 2 mul sub show-centred
  TTL CX bottomedge pointsize 3 mul sub show-centred } def
%
% rectangle xparts yparts -> xparts x yparts equal sub-rectangles, row by
% row from the top left
%
/partition-page { /YPARTS exch def /XPARTS exch def /ROW exch def
  /XWID ROW 2 get ROW 0 get sub XPARTS div def
  /YHIT ROW 3 get ROW 1 get sub YPARTS div def
  YPARTS 1 sub -1 0 { /IDX exch def
    0 1 XPARTS 1 sub { /NUM exch def
      [ ROW 0 get NUM XWID mul add ROW 1 get IDX YHIT mul add
        ROW 0 get NUM 1 add XWID mul add ROW 1 get IDX 1 add YHIT mul add ] } for } for } def
%
% graphrect [xmin xmax] [ymin ymax]: margins, the plot rectangle, the
% scales of the data and the tick steps
%
/setup-plot { /YRNG exch def /XRNG exch def /graphrect exch def
  /PLOT-bmargin pointsize 2.4 mul def
  /PLOT-tmargin pointsize 2.4 mul def
  /PLOT-lmargin lmargin-template stringwidth pop pointsize 1.2 mul add def
  /PLOT-rmargin rmargin-template stringwidth pop pointsize 1.2 mul add def
  /plotrect [ graphrect 0 get PLOT-lmargin add graphrect 1 get PLOT-bmargin add
              graphrect 2 get PLOT-rmargin sub graphrect 3 get PLOT-tmargin sub ] def
  /XSCL rightedge leftedge sub XRNG range-span div def
  /YSCL topedge bottomedge sub YRNG range-span div def
  /XOFF leftedge XRNG 0 get XSCL mul sub def
  /YOFF bottomedge YRNG 0 get YSCL mul sub def
  /XTSCL rightedge leftedge sub XRNG range-span find-tick-scale def
  /YTSCL topedge bottomedge sub YRNG range-span find-tick-scale def
  /YSTEP YTSCL tick-digit 3 mod 0 eq { 6 5 mul } { 8 5 mul } ifelse yuntrans def
  /XSTEP XTSCL tick-digit 3 mod 0 eq { 12 5 mul } { 10 5 mul } ifelse xuntrans def
  /YSTEPH YSTEP 2 div def
  /XSTEPH XSTEP 2 div def } def
% [lo hi] -> the range widened symmetrically to a whole x tick step
/snap-range { aload pop /MAX exch def /MIN exch def /DLTA MAX MIN sub def
  XSTEP 0 gt { /EXPSN DLTA XSTEP div ceiling XSTEP mul DLTA sub 2 div def }
             { /EXPSN 0 def } ifelse
  [ MIN EXPSN sub MAX EXPSN add ] } def
%
% Axes: x (label) width and y (label) height.  Tick marks point away from
% the plot for a positive length, with the label on that side; the tick
% values are set a little smaller than the labels.
%
/rule-vertical { /ISIZ exch def /TXT exch def /X-COORD exch def
  gsave newpath
  X-COORD bottomedge moveto X-COORD topedge lineto stroke
  YRNG 0 get YRNG 1 get YSTEPH
    { 0 exch gtrans exch pop X-COORD exch moveto ISIZ 2 div neg 0 rlineto stroke } for-marks
  gsave currentfont .85 scalefont setfont
  YRNG 0 get YRNG 1 get YSTEP
    { dup 0 exch gtrans exch pop /Y-COORD exch def
      X-COORD Y-COORD moveto ISIZ neg 0 rlineto stroke
      20 tick-text /LABEL exch def
      ISIZ 0 gt { X-COORD ISIZ sub pointsize .25 mul sub LABEL stringwidth pop sub }
                { X-COORD ISIZ sub pointsize .25 mul add } ifelse
      Y-COORD pointsize .3 mul sub moveto LABEL show } for-marks
  grestore
  plotrect 1 get plotrect 3 get add 2 div /Y-COORD exch def
  ISIZ 0 gt { X-COORD PLOT-lmargin sub pointsize add Y-COORD translate 90 rotate }
            { X-COORD PLOT-rmargin add pointsize sub Y-COORD translate -90 rotate } ifelse
  TXT stringwidth pop 2 div neg 0 moveto TXT show
  grestore } def
/rule-horizontal { /ISIZ exch def /TXT exch def /Y-COORD exch def
  gsave newpath
  leftedge Y-COORD moveto rightedge Y-COORD lineto stroke
  XRNG 0 get XRNG 1 get XSTEPH
    { 0 gtrans pop Y-COORD moveto 0 ISIZ 2 div neg rlineto stroke } for-marks
  gsave currentfont .85 scalefont setfont
  XRNG 0 get XRNG 1 get XSTEP
    { dup 0 gtrans pop /X-COORD exch def
      X-COORD Y-COORD moveto 0 ISIZ neg rlineto stroke
      10 tick-text /LABEL exch def
      X-COORD LABEL stringwidth pop 2 div sub
      ISIZ 0 gt { Y-COORD ISIZ sub pointsize .75 mul sub }
                { Y-COORD ISIZ sub pointsize .2 mul add } ifelse
      moveto LABEL show } for-marks
  grestore
  leftedge rightedge add 2 div TXT stringwidth pop 2 div sub
  ISIZ 0 gt { Y-COORD pointsize 2 mul sub } { Y-COORD ISIZ sub pointsize 1.6 mul add } ifelse
  moveto TXT show
  grestore } def
% The lines x = 0 and y = 0 across the plot, when 0 lies in the range.
/y-axis { XRNG zero-in-range?
  { gsave newpath 0 0 gtrans pop dup bottomedge moveto topedge lineto stroke grestore } if } def
/x-axis { YRNG zero-in-range?
  { gsave newpath 0 0 gtrans exch pop dup leftedge exch moveto rightedge exch lineto stroke
    grestore } if } def
% Grid lines at every half step.
/grid-verticals { gsave newpath XRNG 0 get XRNG 1 get XSTEPH
  { 0 gtrans pop dup bottomedge moveto topedge lineto stroke } for-marks grestore } def
/grid-horizontals { gsave newpath YRNG 0 get YRNG 1 get YSTEPH
  { 0 exch gtrans exch pop dup leftedge exch moveto rightedge exch lineto stroke } for-marks
  grestore } def
%
% Rectangles [left bottom right top].
%
/rect-path { aload pop 4 2 roll 2 copy moveto 3 index 1 index lineto
  3 index 3 index lineto 1 index 3 index lineto closepath pop pop pop pop } def
/outline-rect { newpath rect-path stroke } def
/fill-rect { newpath rect-path fill } def
/clip-to-rect { newpath rect-path clip newpath } def
%
% [array j k] [preamble render postamble]: column k against column j
%
/plot-column { /PROC exch def aload pop /YDX exch def /XDX exch def /DATA exch def
  /GD glyphsize def /GR GD 2 div def
  DATA length 0 gt {
    gsave newpath
    DATA 0 get dup XDX get exch YDX get gtrans moveto
    PROC 0 get exec
    DATA { /ROW exch def ROW XDX get ROW YDX get gtrans PROC 1 get exec } forall
    PROC 2 get exec
    stroke grestore } if } def
% The graphics state with the point and glyph sizes.
/gpush { gsave /GSTACK [ pointsize glyphsize GSTACK ] def } def
/gpop { GSTACK aload pop /GSTACK exch def /glyphsize exch def /pointsize exch def
  grestore } def
%
% Defaults.
%
/lmargin-template (-.0123456789) def
/rmargin-template (-.0123456789) def
/glyphsize 6 def
/pointsize 12 def
/Helvetica pointsize selectfont
gsave
)PS";

// A value a PostScript interpreter can read and scale: its reals are
// single precision, and a number beyond their range stops the rendering.
bool drawable(double v) { return std::isfinite(v) && std::fabs(v) <= 1e37; }

// The running range of a series; empty until a drawable value is seen.
struct Range {
  // Until seen is set, lo and hi are placeholders and not a range; settle, or a test of seen, has
  // to come before their use.
  double lo = 0.0;
  double hi = 0.0;
  bool seen = false;
  void add(double v) {
    if (!drawable(v)) return;
    // The first value sets both ends, so the initial zeros never enter the range: 5 and 7 give [5,
    // 7], not [0, 7].
    if (!seen) {
      lo = hi = v;
      seen = true;
      return;
    }
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  // No value at all: [0, 1]; one value only: a range around it, so that
  // the scales of the plot stay finite.
  void settle() {
    if (!seen) {
      lo = 0.0;
      hi = 1.0;
      seen = true;
    } else if (hi <= lo) {
      // The half width is a tenth of the value's size but at least 0.5: a single 20 becomes [18,
      // 22], a single 3 becomes [2.5, 3.5], and a single 0 becomes [-0.5, 0.5].
      const double half = std::max(0.5, 0.1 * std::fabs(lo));
      lo -= half;
      hi += half;
    }
  }
  void pad(double fraction) {
    // Both ends move by the same share of the span, computed before either changes: [0, 10] with
    // 0.03 becomes [-0.3, 10.3]. A range of zero width would stay as it is, so settle is called
    // first.
    const double e = fraction * (hi - lo);
    lo -= e;
    hi += e;
  }
};

// One bad coordinate rules out the whole point. The range loops and data_rows share this test, so
// a point that is written has also been counted in the ranges.
bool finite_point(double x, double y) { return drawable(x) && drawable(y); }

void line(int unit, std::string_view s) { outstream::line_unit(unit, s); }

// "[ x y ]" rows of the points with a finite x and y.
void data_rows(int unit, std::int32_t n, const std::vector<double>& x, const std::vector<double>& y,
               const std::function<bool(std::int32_t)>& take) {
  // The loop runs from 1 to n inclusive, so x and y need at least n + 1 elements. With n of 0 or
  // less no row is written and the array in the file is empty, which plot-column accepts.
  for (std::int32_t i = 1; i <= n; ++i) {
    if (!take(i) || !finite_point(x[ix(i)], y[ix(i)])) continue;
    line(unit, "[" + free_real(x[ix(i)]) + free_real(y[ix(i)]) + " ]");
  }
}

// Puts three operands before setup-plot in the order it pops them from below: the page rectangle,
// the x range, the y range. Swapping the two ranges would still render, but with the axes scaled
// wrongly.
void setup_line(int unit, const Range& rx, const Range& ry) {
  line(unit, "whole-page [ " + free_real(rx.lo) + free_real(rx.hi) + " ] [" + free_real(ry.lo) +
                 free_real(ry.hi) + "] setup-plot");
}

std::string trimmed(std::string_view s) { return std::string(text::rtrim(s)); }

// The y label as the vertical axis shows it: all of its 20 characters.
std::string axis_label(std::string_view s) {
  // The padding comes before the escaping, so the backslashes that ps_text adds do not count
  // towards the 20 characters. A longer label is passed on uncut.
  return ps_text(s.size() < 20 ? text::pad(s, 20) : std::string(s));
}

// Undoes what the prologue leaves open: grestore pairs with the gsave on its last line, end with
// its "plotdict begin". Each gpush in a plot body must have met its gpop before this point, or
// grestore would restore the wrong state.
void closing(int unit) {
  line(unit, "grestore");
  line(unit, "end");
  line(unit, "showpage");
}

// Indexed by symbol code; slot 0 is blank because codes start at 1. Each name is written into the
// file as a PostScript word, so it must be one of the rendering arrays defined in the prologue.
constexpr std::string_view glyphs[11] = {"",        "circle", "disc",  "square",   "triup",  "plus",
                                         "diamond", "cross",  "pentagon", "tridown", "point"};

}  // namespace

// The double nearest to 1.2 lies slightly below it, so the exact product with 500 is just under
// 600 and truncates to 599, whereas a product rounded to double would be 600. The fixed results
// keep the width independent of how wide long double is.
int page_width(double scale) {
  // The three scales in use, whatever the precision of the machine.
  if (scale == 1.2) return 599;
  if (scale == 1.4) return 699;
  if (scale == 1.8) return 900;
  // Other scales are computed: 1.5 gives 750 and 1.25 gives 625.
  return static_cast<int>(static_cast<long double>(scale) * 500.0L);
}

// Works in two passes, because whether an opening parenthesis needs a backslash is known only
// after the rest of the text has been searched for its partner.
std::string ps_text(std::string_view s) {
  std::vector<bool> paired(s.size(), false);
  std::vector<std::size_t> open;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '(') {
      open.push_back(i);
    } else if (s[i] == ')' && !open.empty()) {
      // A closing parenthesis pairs with the latest one still open, and both are marked. In "((a)"
      // the second and the last are paired and the first is left over, so the result is "\((a)".
      paired[open.back()] = true;
      paired[i] = true;
      open.pop_back();
    }
  }
  std::string r;
  r.reserve(s.size() + 8);
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    // A backslash is doubled even before a parenthesis; otherwise it would act as an escape in the
    // PostScript string and upset the balance worked out above.
    if (c == '\\' || ((c == '(' || c == ')') && !paired[i])) r += '\\';
    r += c;
  }
  return r;
}

// Must be the first output on the unit, since the "%!PS" line identifies the file by standing at
// its start. The drawing routines call it once their ranges are final and before any array is
// written.
void pre_grapheps(int unit, int width, int height) {
  using formatter::iw;
  line(unit, "%!PS-Adobe-3.0 EPSF-3.0");
  line(unit, "%%BoundingBox: 0 0 " + iw(width, 5) + " " + iw(height, 5));
  line(unit, "%%Title: Kindrova plot via grapheps");
  line(unit, "%%CreationDate: " + timelib::current_time());
  line(unit, "%%EndComments");
  // These four numbers are not a comment to the interpreter: they stay on the operand stack, and
  // "4 array astore" in the prologue collects them as whole-page. Nothing that changes the stack
  // may be written between this line and the prologue.
  line(unit, iw(0, 2) + iw(0, 2) + " " + iw(width, 6) + " " + iw(height, 6));
  outstream::put_unit(unit, prologue);
}

// The style decides the ranges, the extra arrays, the title wording and the guide lines; the
// frame, axes and data are written the same way for every style. An unlisted style is drawn like
// style 1.
void xy_grapheps(int unit, std::int32_t n, std::vector<double>& x, const std::vector<double>& y,
                 const Xy_layout& layout) {
  const int style = layout.style;
  const int width = page_width(layout.scale);
  std::string glyph = trimmed(layout.glyph);
  // The name becomes the last operand of plot-column, so a blank one would leave that procedure an
  // operand short.
  if (glyph.empty()) glyph = "point";

  Range rx, ry;
  for (std::int32_t i = 1; i <= n; ++i) {
    if (!finite_point(x[ix(i)], y[ix(i)])) continue;
    rx.add(x[ix(i)]);
    ry.add(y[ix(i)]);
  }
  // Taken before settle, which would replace an empty range by [0, 1] and widen a single height;
  // style 4 needs the true extremes and the seen flag.
  const Range counts = ry;  // the bar heights as they are
  rx.settle();
  ry.settle();
  switch (style) {
    case 2:
      // The two columns of an affection trait, spread a little so that
      // equal values do not hide each other; the range is that of the
      // values before the move.
      for (std::int32_t i = 1; i <= n; ++i)
        x[ix(i)] += (static_cast<double>(rngs::random()) - 0.5) * static_cast<double>(0.1f);
      // With codes 1 and 2 the axis runs from 0 to 3, which leaves a full unit beside each column
      // and ample room for the jitter.
      rx.lo -= 1.0;
      rx.hi += 1.0;
      ry.pad(0.03);
      break;
    case 3:
      rx.pad(0.03);
      ry.pad(0.03);
      // The floor is set after the padding, which would otherwise have moved it off zero. Values
      // from 0 to 10 give an axis from 0 to 10.3; values up to 2 still give one up to 4.
      ry.lo = 0.0;
      ry.hi = std::max(ry.hi, 4.0);
      break;
    case 4:
      rx.pad(0.10);
      ry.lo = 0.0;
      // Bars stand on zero, so only the top gets a margin, 3 percent of the spread of the heights:
      // heights from 2 to 10 give 10.24, and equal heights of 7 give exactly 7.
      ry.hi = counts.seen ? counts.hi + 0.03 * (counts.hi - counts.lo) : 1.0;
      // When all heights are zero the top would equal the floor; 1 keeps the axis from collapsing.
      if (ry.hi <= 0.0) ry.hi = 1.0;
      break;
    case 10: {
      // Both axes take the union of the two ranges, so the identity line runs corner to corner. An
      // x range of [0, 3] and a y range of [0, 5] both become [0, 5], and after padding [-0.15,
      // 5.15].
      const double lo = std::min(rx.lo, ry.lo), hi = std::max(rx.hi, ry.hi);
      rx.lo = ry.lo = lo;
      rx.hi = ry.hi = hi;
      rx.pad(0.03);
      ry.pad(0.03);
      break;
    }
    default:
      rx.pad(0.03);
      ry.pad(0.03);
      break;
  }
  // The point glyph strokes zero-length lines with round caps, so the line width is the diameter
  // of its dots: 5 for a quantile plot, 2 once it has 50000 points or more, and 1 in the other
  // styles.
  const int lw = style == 10 ? (n < 50000 ? 5 : 2) : 1;

  pre_grapheps(unit, width, page_height);
  // Bar width from the number of bars, in whole points: 40 bars give 8. The max avoids a division
  // by zero, and the line has to follow the prologue, whose default glyph size of 6 it overrides.
  if (style == 4) line(unit, "/glyphsize" + free_int(320 / std::max(n, 1)) + " def");
  if (style == 2) {
    line(unit, "/vlines");
    line(unit, "[");
    // Each row holds both column positions and one end of the y range. Plotting column 0 against
    // column 2 gives the vertical line at x = 1, and column 1 against column 2 the one at x = 2.
    line(unit, "[" + free_int(1) + free_int(2) + free_real(ry.lo) + " ]");
    line(unit, "[" + free_int(1) + free_int(2) + free_real(ry.hi) + " ]");
    line(unit, "] def");
  } else if (style == 10) {
    line(unit, "/identity");
    line(unit, "[");
    // The x range alone is enough for both coordinates, because style 10 has already made the two
    // ranges equal.
    line(unit, "[" + free_real(rx.lo) + free_real(rx.lo) + " ]");
    line(unit, "[" + free_real(rx.hi) + free_real(rx.hi) + " ]");
    line(unit, "] def");
  }
  line(unit, "/Data");
  line(unit, "[");
  // Style 2 writes the jittered x values here, as the vector was changed in place above.
  data_rows(unit, n, x, y, [](std::int32_t) { return true; });
  line(unit, "] def");
  setup_line(unit, rx, ry);
  const std::string xl = ps_text(trimmed(layout.xlabel));
  if (style == 4) {
    // title-top sets its first string on the upper line and its second just above the frame, so in
    // a bar graph the caller's title is the lower one.
    line(unit, "(Frequency bargraph for \"" + xl + "\") (" + ps_text(trimmed(layout.title)) +
                   ") title-top");
  } else {
    // Here the caller's title is the upper line, and the "y versus x" text stands beneath it.
    line(unit, "(" + ps_text(trimmed(layout.title)) + ") (" + ps_text(trimmed(layout.ylabel)) +
                   " versus " + xl + ") title-top");
  }
  line(unit, "plotrect outline-rect");
  // The positive length makes the ticks, their values and the label extend to the left of the
  // edge, into the margin that setup-plot reserved.
  line(unit, "leftedge (" + axis_label(layout.ylabel) + ") 5 rule-vertical");
  // The clipping, colour and line width set for the data end at the matching gpop. Without the
  // pair, the horizontal axis would be clipped to the plot rectangle, and its labels lie outside
  // it.
  line(unit, "gpush");
  line(unit, "plotrect clip-to-rect");
  // The mountain glyph fills the area under its curve, so it gets a light grey; the other glyphs
  // keep the current colour.
  if (glyph == "mountain") line(unit, ".9 .9 .9 setrgbcolor");
  line(unit, formatter::iw(lw, 0) + " setlinewidth");
  line(unit, "[ Data 0 1 ] " + glyph + " plot-column");
  line(unit, "1 setlinewidth");
  line(unit, "gpop");
  line(unit, "bottomedge (" + xl + ") 5 rule-horizontal");
  // The guide lines come after the data and so lie on top of them. They get a gpush of their own,
  // so that the dashes and the grey do not carry over.
  if (style == 2 || style == 10) {
    line(unit, "gpush");
    line(unit, "[ 5 2 ] 0 setdash");
    line(unit, ".9 .9 .9 setrgbcolor");
    if (style == 2) {
      line(unit, "[ vlines 0 2 ] line plot-column");
      line(unit, "[ vlines 1 2 ] line plot-column");
    } else {
      line(unit, "[ identity 0 1 ] line plot-column");
    }
    line(unit, "gpop");
  }
  closing(unit);
}

// Each symbol code has its own array and its own plot-column call, because that procedure draws
// all rows of an array with one glyph.
void scatter_grapheps(int unit, std::int32_t n, const std::vector<std::int32_t>& symbols,
                      const std::vector<double>& x, const std::vector<double>& y,
                      const Scatter_labels& labels) {
  const int width = page_width(labels.scale);
  Range rx, ry;
  // Set only for points that pass finite_point, so a flag is true exactly when the array of that
  // code has at least one row. Slot 0 stays unused.
  bool present[11] = {};
  for (std::int32_t i = 1; i <= n; ++i) {
    if (!finite_point(x[ix(i)], y[ix(i)])) continue;
    rx.add(x[ix(i)]);
    ry.add(y[ix(i)]);
    const std::int32_t s = symbols[ix(i)];
    // Codes outside 1 to 10 count as 10, so 0 and 14 are both drawn as points. The filter that
    // writes the arrays must use the same mapping, or flags and arrays would disagree.
    present[s >= 1 && s <= 10 ? s : 10] = true;
  }
  rx.settle();
  ry.settle();
  rx.pad(0.03);
  ry.pad(0.03);

  pre_grapheps(unit, width, page_height);
  // Every array scans all n points again, ten passes in all, and the order of the points within a
  // code is kept.
  for (std::int32_t s = 1; s <= 10; ++s) {
    line(unit, "/Data" + formatter::iw(s, 0));
    line(unit, "[");
    data_rows(unit, n, x, y, [&](std::int32_t i) {
      const std::int32_t c = symbols[ix(i)];
      return (c >= 1 && c <= 10 ? c : 10) == s;
    });
    line(unit, "] def");
  }
  setup_line(unit, rx, ry);
  const std::string xn = ps_text(trimmed(labels.xname));
  // The parentheses of the symbol note stand inside a PostScript string and are written with
  // backslashes. The names go through ps_text one by one, so a stray parenthesis in one cannot
  // pair with one in another.
  line(unit, "(" + ps_text(trimmed(labels.title)) + ") (\"" + ps_text(trimmed(labels.yname)) +
                 "\" versus \"" + xn + "\" \\(symbol type represents \"" +
                 ps_text(trimmed(labels.symname)) + "\"\\) ) title-top");
  line(unit, "plotrect outline-rect");
  line(unit, "leftedge (" + axis_label(labels.yname) + ") 5 rule-vertical");
  line(unit, "gpush");
  line(unit, "plotrect clip-to-rect");
  for (std::int32_t s = 1; s <= 10; ++s) {
    if (!present[s]) continue;
    // Columns 0 and 1 of the rows are x and y. Series are drawn in code order, so a higher code
    // covers a lower one where glyphs overlap.
    line(unit, "[ Data" + formatter::iw(s, 0) + " 0 1 ] " + std::string(glyphs[s]) + " plot-column");
  }
  line(unit, "gpop");
  line(unit, "bottomedge (" + xn + ") 5 rule-horizontal");
  closing(unit);
}

// The callback gets an open unit and must leave it open, since the close below is what reports
// whether the writing succeeded.
bool draw_plot(std::string_view file, bool quiet, const std::function<void(int)>& draw) {
  const std::string name(text::trim(file));
  const int unit = fileio::newlun();
  // Written whole or not at all: a failed write leaves an old plot as it was.
  if (name.empty() || units::open(unit, name, units::Status::whole) != 0) {
    if (!quiet) outstream::line("ERROR:  Unable to open " + text::quoted(name) + ".");
    return false;
  }
  draw(unit);
  // This message appears even when quiet is set, since quiet covers only a file that could not be
  // opened.
  if (units::close(unit) != 0) {
    outstream::line("ERROR:  Unable to write " + text::quoted(name) + ".");
    return false;
  }
  return true;
}

}  // namespace grapheps
