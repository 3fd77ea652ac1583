// Fixed layouts: the edit descriptors Iw, I0, Iw.m, Fw.d, F0.d, Ew.d, Ew.dEe,
// Dw.d, Gw.d, Aw, nX, Zw and free-format items.  Every table and listing
// builds its fields here so that widths, rounding and overflow behave the
// same everywhere:
//  - a value that does not fit its field fills the field with asterisks;
//  - reals round to nearest from their exact binary value, an exact half to
//    the even digit (2.5 in F3.0 is " 2.", 0.125 in F4.2 is "0.12");
//  - no field shows a negative zero: a negative value that rounds to zero,
//    and -0 itself, print as zero without a sign ("0.00", " 0.000E+00");
//  - a leading zero before the decimal point is dropped only when the field
//    has no room for it (F4.2 of 0.5 is "0.50", F3.2 is ".50"), and always in
//    F0.d; with no decimals it is never dropped (F2.0 of 0.4 is "0.");
//  - infinities show as "Infinity" or "Inf" (whichever fits), NaN as "NaN";
//  - free-format items carry one leading blank.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace formatter {

// Iw (w >= 1) and Iw.m (at least m digits); w == 0 is I0, the minimal width.
// An Iw.m field asking for more digits than w holds is all asterisks; Iw.0
// of 0 is w blanks (I0.0 of 0 is one blank).
std::string iw(std::int64_t v, int w, int m = -1);
// Fw.d; w == 0 is F0.d, the minimal width.  Fw.0 ends in the point ("3.").
std::string fw(double v, int w, int d);
// Iw and Fw.d appended to out, for the writers of long tables (a line kept
// between rows makes no text of its own).
void put_iw(std::string& out, std::int64_t v, int w);
void put_fw(std::string& out, double v, int w, int d);
// Ew.d (e == 0): [-]0.dddE+xx, a three-digit exponent dropping the letter
// ("0.100+101").  Ew.dEe (e >= 1): exactly e exponent digits, asterisks when
// the exponent needs more.  w == 0 is E0.d: as few exponent digits as needed,
// none at all for an exponent of 0 ("0.500"), even with Ee.  d must be at least 1; Ew.0
// gives asterisks.
std::string ew(double v, int w, int d, int e = 0);
// Dw.d: as Ew.d with the letter D.
std::string dw(double v, int w, int d);
// 1PDw.d: Dw.d under the scale factor 1P, one digit before the point
// (1PD11.4 of 123.45 is " 1.2345D+02").
std::string dw1p(double v, int w, int d);
// Gw.d: when the value rounded to d significant digits is 0 or lies in
// [0.1, 10^d), the fixed form F(w-4).(d-k) (k digits before the point, zero
// shown as F(w-4).(d-1)) followed by four blanks, the whole field asterisks
// when that does not fit; Ew.d otherwise.  w == 0 is G0.d: the fixed form
// without the blanks (leading zero kept) or E0.d.
std::string gw(double v, int w, int d);
// Gw.d for a value that is to read back as a number (P-values, stored
// statistics, values saved in macros): as gw, except that a three-digit
// exponent keeps its letter ("0.3516E-209" where Gw.d has "0.3516-209" or
// ".3516-209"), the field growing to hold it.
std::string gw_readback(double v, int w, int d);
// Aw: a text in a field of w; longer texts keep their first w characters,
// shorter ones are right-aligned.  w == 0 gives the text as it is.
std::string aw(std::string_view s, int w);
// nX: n blanks.
std::string nx(int n);
// Zw and Zw.m: upper-case hexadecimal digits of the bit pattern, right-aligned;
// w == 0 is Z0.  A negative integer passed in shows its two's complement
// (-1 as an int64 is sixteen Fs).
std::string zw(std::uint64_t v, int w, int m = -1);

// Free format: a leading blank, then the value in its plain text form
// (integers in full, reals in the shortest form that reads back exactly,
// general notation).
std::string free_int(std::int64_t v);
std::string free_real(double v);
std::string free_text(std::string_view s);

// A field of w asterisks.
std::string stars(int w);

// Iw and Fw.d, or the value in full (I0, F0.d) when it is too wide for the
// field: in blank-separated layouts a reader still finds the number, where
// asterisks would lose it.
std::string fitted_int(std::int64_t v, int w);
std::string fitted_real(double v, int w, int d);

}  // namespace formatter
