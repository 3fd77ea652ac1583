/*
 * Fills, reads, prints and compares tagged cells that hold nothing, an integer, a real, a text or
 * an integer with a label. Filling starts from an emptied cell, so fields the new kind does not
 * use stay zero or empty, and the other functions then branch on celltype. A text lives in svalue
 * with its length in slen; readers take the first slen bytes, so the two must change together.
 * Number fields are parsed by two local readers, which serve both the conversion of text cells and
 * the test for numeric text.
 */
#include "foundations/table_cell_type.hpp"

#include <cmath>
#include <cstdlib>

#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "foundations/units.hpp"

namespace table_cell_type {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A numeric input field.  blanks_zero: every blank is a zero digit (the
// field reading of the numeric-text test); otherwise blanks are ignored.  A
// field of blanks only reads as 0.  Accepted: [sign] digits [. digits] or
// [sign] . digits, then optionally an exponent E, e, D or d with an optional
// sign and digits, or a sign and digits alone ("1.5+3" is 1500).
bool read_real_field(std::string_view f, bool blanks_zero, double& v) {
  std::string s;
  s.reserve(f.size());
  for (char c : f) {
    // The text "1 2" becomes 102 with blanks_zero and 12 without.
    if (c == ' ') {
      if (blanks_zero) s.push_back('0');
    } else {
      s.push_back(c);
    }
  }
  // Set before any check, so a rejected field leaves 0 in v.
  v = 0.0;
  if (s.empty()) return true;
  std::size_t p = 0, n = s.size();
  // The field is respelled in the form strtod accepts while it is checked, so strtod never sees an
  // unchecked character.
  std::string norm;
  if (s[p] == '+' || s[p] == '-') norm.push_back(s[p++]);
  int mant_digits = 0;
  while (p < n && is_digit(s[p])) {
    norm.push_back(s[p++]);
    ++mant_digits;
  }
  if (p < n && s[p] == '.') {
    norm.push_back(s[p++]);
    while (p < n && is_digit(s[p])) {
      norm.push_back(s[p++]);
      ++mant_digits;
    }
  }
  // One digit on either side of the point is enough: "5." and ".5" pass, "." and "-" do not.
  if (mant_digits == 0) return false;
  if (p < n) {
    char c = s[p];
    if (c == 'e' || c == 'E' || c == 'd' || c == 'D') ++p;
    else if (c != '+' && c != '-') return false;
    // D, d and a bare sign all turn into "e" here: "2D4" is passed on as "2e4", "1.5+3" as
    // "1.5e+3".
    norm.push_back('e');
    if (p < n && (s[p] == '+' || s[p] == '-')) norm.push_back(s[p++]);
    int exp_digits = 0;
    while (p < n && is_digit(s[p])) {
      norm.push_back(s[p++]);
      ++exp_digits;
    }
    if (exp_digits == 0 || p != n) return false;
  }
  v = std::strtod(norm.c_str(), nullptr);
  return true;
}

// An integer input field, blanks ignored: [sign] digits, within 32 bits.
bool read_int_field(std::string_view f, std::int32_t& v) {
  v = 0;
  std::int64_t acc = 0;
  bool neg = false, sign_seen = false, digit_seen = false;
  for (char c : f) {
    if (c == ' ') continue;
    if ((c == '+' || c == '-') && !sign_seen && !digit_seen) {
      sign_seen = true;
      neg = c == '-';
    } else if (is_digit(c)) {
      digit_seen = true;
      acc = acc * 10 + (c - '0');
      // Checked after each digit, so acc cannot overflow however long the field is. The bound is
      // one above the largest positive value because the sign is applied later: -2147483648 must
      // get through, and the range test below then turns away +2147483648.
      if (acc > 2147483648LL) return false;
    } else {
      return false;
    }
  }
  // A sign alone fails, while a field of blanks only reads as 0.
  if (sign_seen && !digit_seen) return false;
  if (neg) acc = -acc;
  if (acc > 2147483647LL || acc < -2147483648LL) return false;
  v = static_cast<std::int32_t>(acc);
  return true;
}

// Blanks on the left up to w; a longer text stays whole.
std::string right_in(std::string s, int w) {
  if (w > 0 && static_cast<int>(s.size()) < w) s.insert(0, static_cast<std::size_t>(w) - s.size(), ' ');
  return s;
}

// The digits of a whole real, with its sign.
std::string whole_text(double v) {
  // Below 9.0e18 the value fits 64 bits, so the cast is defined; larger ones are formatted as
  // reals and lose their trailing point.
  if (std::fabs(v) < 9.0e18) return formatter::iw(static_cast<std::int64_t>(v), 0);
  std::string s = formatter::fw(v, 0, 0);
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

bool both_numbers(const Table_cell& a, const Table_cell& b) {
  return (a.celltype == cell_integer || a.celltype == cell_real) &&
         (b.celltype == cell_integer || b.celltype == cell_real);
}

double as_real(const Table_cell& c) {
  return c.celltype == cell_real ? c.rvalue : static_cast<double>(c.ivalue);
}

// Byte order, bytes unsigned; a prefix is below the longer text.
int compare_texts(const Table_cell& a, const Table_cell& b) {
  std::size_t na = static_cast<std::size_t>(a.slen), nb = static_cast<std::size_t>(b.slen);
  std::size_t n = na < nb ? na : nb;
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a.svalue[i]);
    unsigned char y = static_cast<unsigned char>(b.svalue[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (na == nb) return 0;
  return na < nb ? -1 : 1;
}

void empty_cell(Table_cell& c) {
  c.celltype = cell_empty;
  c.ivalue = 0;
  c.rvalue = 0.0;
  c.slen = 0;
  c.svalue.clear();
}

}  // namespace

// Sets the text and its length only; the caller sets celltype.
void copystring(std::string_view text, Table_cell& cell) {
  std::string_view t = text::trim(text);
  cell.svalue.assign(t);
  cell.slen = static_cast<std::int32_t>(t.size());
}

// An integer takes precedence over a real: integer and text make a labelled cell, real and text
// keep the real alone, and no value at all leaves the cell empty. The text must not be a view of
// this cell's own svalue, which is cleared before the copy.
void set_table_cell(Table_cell& cell, std::optional<std::int32_t> ival, std::optional<double> rval,
                    std::optional<std::string_view> sval) {
  empty_cell(cell);
  if (ival) {
    cell.ivalue = *ival;
    if (sval) {
      cell.celltype = cell_labelled;
      copystring(*sval, cell);
    } else {
      cell.celltype = cell_integer;
    }
  } else if (rval) {
    cell.celltype = cell_real;
    cell.rvalue = *rval;
  } else if (sval) {
    cell.celltype = cell_text;
    copystring(*sval, cell);
  }
}

// Serves one output per call, the first non-null of iout, rout and sout; the others are left as
// they were.
void get_table_cell(const Table_cell& cell, std::int32_t* iout, double* rout, std::string* sout) {
  bool is_text = cell.celltype == cell_text;
  std::string_view txt(cell.svalue.data(), static_cast<std::size_t>(cell.slen));
  if (iout) {
    std::int32_t v = 0;
    switch (cell.celltype) {
      case cell_integer:
      case cell_labelled: v = static_cast<std::int32_t>(cell.ivalue); break;
      case cell_real:
        // The cast is defined only for values that fit, so the rest, NaN and infinities included,
        // give 0. Fractions are cut towards zero: -2.7 gives -2.
        if (std::isfinite(cell.rvalue) && std::fabs(cell.rvalue) < 2147483648.0)
          v = static_cast<std::int32_t>(cell.rvalue);
        break;
      default:
        // Empty cells also come here and give 0, as do texts longer than 80 or not readable as an
        // integer.
        if (is_text && cell.slen >= 1 && cell.slen <= 80 && !read_int_field(txt, v)) v = 0;
        break;
    }
    *iout = v;
    return;
  }
  if (rout) {
    double v = 0.0;
    switch (cell.celltype) {
      case cell_integer:
      case cell_labelled: v = static_cast<double>(cell.ivalue); break;
      case cell_real: v = cell.rvalue; break;
      default:
        if (is_text && cell.slen >= 1 && cell.slen <= 80 && !read_real_field(txt, false, v)) v = 0.0;
        break;
    }
    *rout = v;
    return;
  }
  if (sout) {
    // The string's size on entry is the field width: the text is cut or blank-padded to it, and an
    // empty string receives nothing. Numbers and empty cells leave blanks.
    std::size_t n = sout->size();
    sout->assign(n, ' ');
    if (cell.celltype == cell_text || cell.celltype == cell_labelled)
      sout->replace(0, txt.size() < n ? txt.size() : n, txt.substr(0, n));
  }
}

std::string table_cell_text(const Table_cell& cell, int width) {
  switch (cell.celltype) {
    case cell_integer:
      return right_in(formatter::iw(cell.ivalue, 0), width);
    case cell_real: {
      double v = cell.rvalue;
      // A whole real prints without a point, 3.0 as "3". The isfinite test is needed because an
      // infinity equals its own trunc.
      if (std::isfinite(v) && v == std::trunc(v)) return right_in(whole_text(v), width);
      // Width 10 gives a field of 10, width 3 or 0 gives 6, and a negative width gives 12.
      int field = width < 0 ? 12 : (width > 6 ? width : 6);
      std::string s = formatter::gw_readback(v, field, 4);
      // A value too wide for its field keeps all its digits rather than
      // turning into asterisks.
      if (!s.empty() && s[0] == '*') s = right_in(formatter::gw_readback(v, 0, 4), field);
      return s;
    }
    case cell_text:
    case cell_labelled: {
      std::string s = cell.svalue.substr(0, static_cast<std::size_t>(cell.slen));
      // Texts are padded on the right, numbers on the left.
      if (width > 0 && static_cast<int>(s.size()) < width) s.append(static_cast<std::size_t>(width) - s.size(), ' ');
      return s;
    }
    default:
      if (width < 0) return " . ";
      return right_in(". ", width);
  }
}

void write_table_cell(int unit, const Table_cell& cell, int width, char sep, bool advance) {
  std::string s(1, sep);
  s += table_cell_text(cell, width);
  if (advance)
    outstream::line_unit(unit, s);
  else
    outstream::put_unit(unit, s);
}

void write_table_cell(const Table_cell& cell, int width, char sep, bool advance) {
  write_table_cell(units::screen, cell, width, sep, advance);
}

bool table_cell_lt(const Table_cell& a, const Table_cell& b) {
  // Empty cells come first and texts last. Between them, labelled cells are ordered by integer
  // among themselves only, and integers and reals compare by value, so integer 2 is below real
  // 2.5.
  if (a.celltype == cell_empty) return b.celltype != cell_empty;
  if (b.celltype == cell_empty) return false;
  if (a.celltype == cell_text) return b.celltype == cell_text && compare_texts(a, b) < 0;
  if (b.celltype == cell_text) return true;
  if (a.celltype == cell_labelled || b.celltype == cell_labelled)
    return a.celltype == b.celltype && a.ivalue < b.ivalue;
  if (a.celltype == cell_integer && b.celltype == cell_integer) return a.ivalue < b.ivalue;
  if (both_numbers(a, b)) return as_real(a) < as_real(b);
  return false;
}

bool table_cell_gt(const Table_cell& a, const Table_cell& b) { return table_cell_lt(b, a); }

bool table_cell_eq(const Table_cell& a, const Table_cell& b) {
  // Kinds must agree, so integer 2 and real 2.0 are not equal.
  if (a.celltype != b.celltype) return false;
  switch (a.celltype) {
    case cell_empty: return true;
    case cell_integer:
    case cell_labelled: return a.ivalue == b.ivalue;
    case cell_real: return a.rvalue == b.rvalue;
    case cell_text: return compare_texts(a, b) == 0;
  }
  return false;
}

bool table_cell_ne(const Table_cell& a, const Table_cell& b) { return !table_cell_eq(a, b); }

void set_table_cell_type(std::int32_t kind, Table_cell& cell) {
  if (kind == cell.celltype || kind < cell_empty || kind > cell_labelled) return;
  if (kind == cell_empty) empty_cell(cell);
}

std::int32_t get_table_cell_type(const Table_cell& cell) { return cell.celltype; }

// Slots 1..n are filled and slot 0 is left alone; reals grows when needed but never shrinks. The
// rvalue is taken whatever the kind, so an integer cell made by set_table_cell gives 0, as does a
// slot beyond cells.
void tc_r_array(int n, const std::vector<Table_cell>& cells, std::vector<double>& reals) {
  if (n < 1) return;
  std::size_t need = static_cast<std::size_t>(n) + 1;
  if (reals.size() < need) reals.resize(need, 0.0);
  std::size_t have = cells.size();
  for (std::size_t i = 1; i < need; ++i) reals[i] = i < have ? cells[i].rvalue : 0.0;
}

// Empty and labelled cells count as numeric too.
bool table_cell_numeric(const Table_cell& cell) { return cell.celltype != cell_text; }

// Digits only, so "-5" fails and an empty text passes. Size is not checked: "99999999999" passes,
// yet get_table_cell gives 0 for it as an integer.
bool table_cell_string_int(const Table_cell& cell) {
  if (cell.celltype != cell_text) return false;
  for (std::int32_t i = 0; i < cell.slen; ++i)
    if (!is_digit(cell.svalue[static_cast<std::size_t>(i)])) return false;
  return true;
}

bool table_cell_string_numeric(const Table_cell& cell) {
  if (cell.celltype != cell_text) return false;
  std::string field = cell.svalue.substr(0, static_cast<std::size_t>(cell.slen));
  // The padding blanks are read as zeros, so an empty text counts as numeric. They also change the
  // value, "12" gaining 38 zeros, which is why v is dropped and only the verdict returned.
  if (field.size() < 40) field.resize(40, ' ');
  double v = 0.0;
  return read_real_field(field, true, v);
}

}  // namespace table_cell_type
