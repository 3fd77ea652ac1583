/*
 * Formats alleles, genotypes, trait values and IDs into blank-padded fields. The writers blank the
 * field, build a token and place it through put_at, which clips to the field, so a column out of
 * range loses characters instead of writing outside. wrtrait picks the form by locus type,
 * decoding genotype numbers with recast_data::decgtp and handing the alleles to wrgtp or wrall;
 * wrid finishes with juststr. The overloads that return a string make the field and call the
 * filling version. idwidths stands apart and measures names to size columns.
 */
#include "dataset/valuetext.hpp"

#include <cmath>
#include <cstdlib>

#include "dataset/locus_types.hpp"
#include "dataset/recast_data.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/scanner.hpp"
#include "foundations/text.hpp"

using valuetext::juststr;

namespace {

using basics::missing;

// Writes s into text from 1-based column col, nothing at or beyond column
// limit + 1 and nothing before column 1.
void put_at(std::string& text, int col, std::string_view s, int limit) {
  // Cutting limit to the real size keeps the index below in range. Columns before 1 are skipped,
  // so a right-justified token that is too long loses its first characters: "ABC" from column 0
  // leaves "BC" at column 1.
  if (limit > static_cast<int>(text.size())) limit = static_cast<int>(text.size());
  for (std::size_t k = 0; k < s.size(); ++k) {
    const int c = col + static_cast<int>(k);
    if (c < 1) continue;
    if (c > limit) break;
    text[static_cast<std::size_t>(c - 1)] = s[k];
  }
}

// Blanks the text after growing it to at least n characters.
void blank_field(std::string& text, int n) {
  // The text only grows here: a longer one keeps its length and is blanked to its end.
  if (n > static_cast<int>(text.size())) text.resize(static_cast<std::size_t>(n));
  text.assign(text.size(), ' ');
}

// The result is a view into s, so the string behind it must outlive it.
std::string_view left_adjusted(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size() && s[b] == ' ') ++b;
  return s.substr(b);
}

// The allele token of a genotype field: at most 3 characters, no blanks.
std::string allele_token(std::int32_t a, std::string_view labels) {
  // Tested before the sign is dropped, so that the missing code is not shown as an allele number.
  if (a == missing) return "x";
  const std::int32_t m = a < 0 ? -a : a;
  if (m == 0) return "-";
  // Both 10065 and the filled-in -10065 give "A".
  if (m > 10000) return std::string(1, static_cast<char>(m - 10000));
  // A label that comes back blank falls through to the digits.
  if (text::len_trim(labels) > 0) {
    std::string lab(3, ' ');
    scanner::getlabel(static_cast<double>(m), labels, lab, false);
    std::string_view t = text::trim(lab);
    if (!t.empty()) return std::string(t);
  }
  return std::string(text::trim(formatter::iw(m, 3)));
}

// General notation in w columns with d significant digits: the fixed form
// followed by four blanks, or the exponent form 0.ddddE+xx, which always
// keeps its leading zero (d + 6 columns, one more with a minus sign); a form
// that does not fit is all asterisks.
std::string general_text(double v, int w, int d) {
  std::string s = formatter::gw(v, w, d);
  const bool fixed = s.size() >= 4 && s.compare(s.size() - 4, 4, "    ") == 0;
  // A fixed form, or a result of nothing but asterisks, goes back as it is; what remains is an
  // exponent form, which ew writes anew.
  if (fixed || s.find_first_not_of('*') == std::string::npos) return s;
  // With d = 4, 1.5e10 takes 10 columns as 0.1500E+11 and its negative takes 11, so at w = 10 the
  // negative becomes ten asterisks.
  const int need = d + 6 + (v < 0.0 ? 1 : 0);
  if (need > w) return formatter::stars(w);
  return formatter::ew(v, w, d, 2);
}

// A whole number right-justified in w columns, asterisks when it needs more.
std::string whole_text(double v, int w) {
  // 9.0e18 lies below the int64 limit of about 9.22e18, so the cast is defined; larger values go
  // through the real formatter.
  if (std::fabs(v) < 9.0e18) return formatter::iw(static_cast<std::int64_t>(v), w);
  std::string s = formatter::fw(v, 0, 0);  // digits and a final point
  if (!s.empty() && s.back() == '.') s.pop_back();
  if (static_cast<int>(s.size()) > w) return formatter::stars(w);
  return formatter::aw(s, w);
}

}  // namespace

namespace valuetext {
void juststr(char how, std::string& text, int width) {
  if (width > static_cast<int>(text.size())) width = static_cast<int>(text.size());
  if (width <= 0) return;
  const auto w = static_cast<std::size_t>(width);
  std::size_t b = 0;
  while (b < w && text[b] == ' ') ++b;
  if (b == w) return;
  std::size_t e = w;
  while (e > b && text[e - 1] == ' ') --e;
  // The content is copied out before the blanking below erases it.
  const std::string content = text.substr(b, e - b);
  const int d = static_cast<int>(content.size());
  int col;
  if (how == 'l') {
    col = 1;
  } else if (how == 'c') {
    // Width 7 with 2 characters gives column (7 - 2) / 2 + 1 = 3, with two blanks on the left and
    // three on the right.
    col = (width - d) / 2 + 1;
  } else {
    col = width - d + 1;
  }
  for (std::size_t k = 0; k < w; ++k) text[k] = ' ';
  put_at(text, col, content, width);
}
}  // namespace valuetext

void wrall(std::int32_t allele, std::string& text) {
  const int n = static_cast<int>(text.size());
  text.assign(text.size(), ' ');
  // An empty text must stop here, since the cut below resizes to n - 1.
  if (n == 0) return;
  std::string tok;
  if (allele == missing) {
    tok = "x";
  } else {
    // Taken in 64 bits because the lowest int32 has no positive counterpart in 32 bits.
    const std::int64_t m = std::llabs(static_cast<long long>(allele));
    if (m == 0) {
      tok = "-";
    } else if (m > 10000) {
      tok.assign(1, static_cast<char>(m - 10000));
    } else {
      tok = formatter::iw(m, 0);
    }
  }
  // Allele 1234 in 3 columns becomes "12*", and in 1 column just "*".
  if (static_cast<int>(tok.size()) > n) {
    // Too long for the field: its first characters and a final "*".
    tok.resize(static_cast<std::size_t>(n - 1));
    tok += '*';
  }
  put_at(text, n - static_cast<int>(tok.size()) + 1, tok, n);
}

std::string wrall(std::int32_t allele, int length) {
  std::string text(static_cast<std::size_t>(length > 0 ? length : 0), ' ');
  wrall(allele, text);
  return text;
}

void wrgtp(std::int32_t a1, std::int32_t a2, std::string& text, char sep,
           std::string_view labels, std::int32_t style, int n) {
  if (n < 0) n = 0;
  blank_field(text, n);
  // With n = 7, h is 3: alleles 12 and 4 put "12" in columns 2 and 3, the separator in column 4
  // and "4" in column 5.
  const int h = n / 2;
  const std::string t1 = allele_token(a1, labels);
  const std::string t2 = allele_token(a2, labels);
  put_at(text, h - static_cast<int>(t1.size()) + 1, t1, n);
  put_at(text, h + 2, t2, n);
  char mid = ' ';
  // Styles 0 and 2 leave the middle blank, 1 and 3 show sep. The test for ":" comes second so that
  // it overrides either; it looks at the sign of a1 alone and excludes the missing code.
  if (style % 2 != 0) mid = sep;
  if (style >= 2 && a1 < 0 && a1 != missing) mid = ':';
  put_at(text, h + 1, std::string_view(&mid, 1), n);
}

std::string wrgtp(std::int32_t a1, std::int32_t a2, char sep, std::string_view labels,
                  std::int32_t style, int n) {
  std::string text;
  wrgtp(a1, a2, text, sep, labels, style, n);
  return text;
}

void wrtrait(double value, std::string& text, std::int32_t loctype, std::string_view labels,
             int w, int d, int l) {
  if (l < 0) l = 0;
  blank_field(text, l);
  // A lone token goes to column w - d + 1, where a whole number has its units digit: column 7 for
  // w = 10 and d = 4.
  const int lead = w - d > 0 ? w - d : 0;  // blanks before a lone token

  // Missing is caught first, before a locus type can decode or label the code as a value.
  if (value == missing) {
    put_at(text, lead + 1, "x", l);
    return;
  }

  if (locus_types::isactdip(loctype)) {
    std::int32_t a1, a2;
    recast_data::decgtp(value, a1, a2);
    wrgtp(a1, a2, text, '/', "", 1, l);
    return;
  }

  // For this type two equal alleles are written once, near the middle: with l = 7 and a
  // one-character token, in column (7 - 1) / 2 + 2 = 5.
  if (locus_types::same_loctyp(loctype, 4)) {
    std::int32_t a1, a2;
    recast_data::decgtp(value, a1, a2);
    if (a1 != a2) {
      wrgtp(a1, a2, text, '/', "", 1, l);
      return;
    }
    std::string one(static_cast<std::size_t>(l), ' ');
    wrall(a1, one);
    // wrall pads on the left, so the blanks are stripped to get the token's true length for
    // centring.
    const std::string_view tok = text::rtrim(left_adjusted(one));
    const int k = static_cast<int>(tok.size());
    put_at(text, (l - k) / 2 + 2, tok, l);
    return;
  }

  if (loctype == locus_types::affection) {
    std::string lab(static_cast<std::size_t>(l), ' ');
    scanner::getlabel(value, labels, lab, true);
    const std::string_view t = text::rtrim(lab);
    // A bare "1" or "2" becomes a lone "n" or "y"; a text such as "1=well" keeps its label and
    // only swaps the digit, giving "n=well".
    if (t == "1" || t == "2") {
      put_at(text, lead + 1, t == "1" ? "n" : "y", l);
      return;
    }
    if (t.size() >= 2 && (t[0] == '1' || t[0] == '2') && t[1] == '=') {
      lab[0] = t[0] == '1' ? 'n' : 'y';
    }
    put_at(text, 1, lab, l);
    return;
  }

  if (loctype == locus_types::categorical || loctype == locus_types::computed) {
    std::string lab(static_cast<std::size_t>(l), ' ');
    scanner::getlabel(value, labels, lab, true);
    put_at(text, 1, left_adjusted(lab), l);
    return;
  }

  // A plain number.
  const double limit = std::pow(10.0, w - d - 1);
  // The fixed form has w - d - 1 columns before the point, and a minus sign takes one of them.
  // With w = 10 and d = 4, values above 100000 or below -10000 count as large.
  const bool large = value > limit || (value < 0.0 && -10.0 * value > limit);
  // Infinity equals its own floor, so finiteness is tested as well; whole_text needs a finite
  // value.
  const bool whole = std::isfinite(value) && value == std::floor(value);
  if (!large) {
    if (whole) {
      const int cols = w - d + 1 < l ? w - d + 1 : l;
      put_at(text, 1, whole_text(value, cols > 0 ? cols : 1), l);
    } else {
      // Decimals shrink with the field so that the point stays in column w - d: l = 8, w = 10 and
      // d = 4 leave 2 decimals and the point in column 6.
      const int dec = l - w + d > 0 ? l - w + d : 0;
      put_at(text, 1, formatter::fw(value, l, dec), l);
    }
    return;
  }
  const std::string form = whole ? whole_text(value, w > 0 ? w : 1)
                                 : general_text(value, w > 0 ? w : 1, d > 0 ? d : 1);
  std::string s(text::rtrim(left_adjusted(form)));
  // With w = 10, d = 4 and l = 6, the value 1234567 is large and 7 characters long, so it is cut
  // to "12345*" and cannot pass for a smaller number.
  if (static_cast<int>(s.size()) > l) {
    s.resize(static_cast<std::size_t>(l > 0 ? l - 1 : 0));
    if (l > 0) s += '*';
  }
  put_at(text, 1, s, l);
}

std::string wrtrait(double value, std::int32_t loctype, std::string_view labels, int w, int d,
                    int l) {
  std::string text;
  wrtrait(value, text, loctype, labels, w, d, l);
  return text;
}

void wrid(char how, std::string_view id, std::string& text, std::int32_t code) {
  const int n = static_cast<int>(text.size());
  text.assign(text.size(), ' ');
  std::string_view body = text::rtrim(id);
  // Two columns are held back even without brackets, so an ID is cut at the same place under each
  // code. In 6 columns "ABCDEFG" with code 1 becomes "[DEFG]".
  const int room = n - 2 > 0 ? n - 2 : 0;
  if (static_cast<int>(body.size()) > room) body = body.substr(body.size() - static_cast<std::size_t>(room));
  std::string s;
  s.reserve(body.size() + 2);
  if (code == 1) {
    s += '[';
    s += body;
    s += ']';
  } else if (code == 2) {
    s += '(';
    s += body;
    s += ')';
  } else {
    s += body;
  }
  put_at(text, 1, s, n);
  // The brackets are already in place, so they move with the ID and count in the justification.
  juststr(how, text, n);
}

namespace valuetext {
void idwidths(const ped_class::Ped_data& ped, std::array<std::int32_t, 5>& widths,
              std::array<std::string, 5>& formats) {
  // Starting at 1 keeps the formats from asking for zero columns when no pedigree is active.
  widths = {0, 1, 1, 1, 1};
  auto longer = [](std::int32_t& w, const std::string& s) {
    const auto k = static_cast<std::int32_t>(text::len_trim(s));
    if (k > w) w = k;
  };
  const auto nid = static_cast<std::int32_t>(ped.id.size());
  for (std::int32_t p = 1; p <= ped.nped; ++p) {
    if (ped.actset[static_cast<std::size_t>(p)] < 1) continue;
    longer(widths[1], ped.pedigree[static_cast<std::size_t>(p)]);
    // num[p] is the last individual of pedigree p, so its members start at num[p - 1] + 1.
    for (std::int32_t i = ped.num[static_cast<std::size_t>(p - 1)] + 1;
         i <= ped.num[static_cast<std::size_t>(p)]; ++i) {
      longer(widths[2], ped.id[static_cast<std::size_t>(i)]);
      const std::int32_t f = ped.fa[static_cast<std::size_t>(i)];
      const std::int32_t m = ped.mo[static_cast<std::size_t>(i)];
      // A parent index outside 1..nid - 1 names nobody in the id array and is passed over.
      if (f >= 1 && f < nid) longer(widths[3], ped.id[static_cast<std::size_t>(f)]);
      if (m >= 1 && m < nid) longer(widths[4], ped.id[static_cast<std::size_t>(m)]);
    }
  }
  formats[0].clear();
  for (int k = 1; k <= 4; ++k) formats[static_cast<std::size_t>(k)] = "a" + formatter::iw(widths[static_cast<std::size_t>(k)], 0);
}
}  // namespace valuetext
