// Fixed layouts: the edit descriptors Iw, I0, Fw.d, Ew.d, Dw.d, Gw.d, Aw, nX
// and free-format items.  Every table and listing builds its fields here so
// that widths, rounding and overflow behave the same everywhere:
//  - a value that does not fit its field fills the field with asterisks;
//  - reals round to nearest from their exact binary value;
//  - a leading zero before the decimal point is dropped only when the field
//    has no room for it;
//  - free-format items carry one leading blank.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace formatter {

// Iw (w >= 1) and Iw.m (at least m digits); w == 0 is I0, the minimal width.
std::string iw(std::int64_t v, int w, int m = -1);
// Fw.d; w == 0 is F0.d, the minimal width.
std::string fw(double v, int w, int d);
// Ew.d with an exponent of e digits (default 2): [-]0.dddE+xx.  A three-digit
// exponent with e == 2 drops the letter ("0.100+101").
std::string ew(double v, int w, int d, int e = 2);
// Dw.d: as Ew.d with the letter D.
std::string dw(double v, int w, int d);
// Gw.d: fixed form followed by four blanks when the decimal exponent allows d
// significant digits to show, exponent form otherwise.
std::string gw(double v, int w, int d);
// Aw: a text in a field of w; longer texts keep their first w characters,
// shorter ones are right-aligned.  w == 0 gives the text as it is.
std::string aw(std::string_view s, int w);
// nX: n blanks.
std::string nx(int n);

// Free format: a leading blank, then the value in its plain text form
// (integers in full, reals in the shortest form that reads back exactly,
// general notation).
std::string free_int(std::int64_t v);
std::string free_real(double v);
std::string free_text(std::string_view s);

// A field of w asterisks.
std::string stars(int w);

}  // namespace formatter
