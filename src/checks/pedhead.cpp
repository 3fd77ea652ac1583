/*
 * Writes the column headings that stand over pedigree records, as three stacked lines or as one
 * line of names. For the stacked form, pedhead walks the ID columns, the sex column and then the
 * locus table once per heading line, and onestripe supplies the slice of a name that belongs on
 * that line. The unit carries the growing line from call to call, so the order of the calls is the
 * order of the columns.
 */
#include "checks/pedhead.hpp"

#include <algorithm>

#include "dataset/locus_types.hpp"
#include "dataset/valuetext.hpp"
#include "foundations/basics.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"

using valuetext::juststr;

namespace pedhead {

namespace {

using basics::ix;

constexpr std::array<std::string_view, 5> idnames = {"", "pedigree", "id", "father", "mother"};

// The heading width of a locus column, 0 for loci without a column.
std::int32_t locus_width(std::int32_t t, std::int32_t nwid) {
  // An inactive locus and a computed one both give 0, which pedhead takes as no column. The 7 of a
  // marker is three places for each allele and one for the separator.
  if (!locus_types::isactive(t)) return 0;
  const std::int32_t r = locus_types::kind(t);
  if (r == locus_types::computed) return 0;
  if (locus_types::ismarker(r)) return 7;
  if (r == locus_types::affection) return 1;
  return nwid;
}

}  // namespace

void onestripe(int unit, std::int32_t stripe, std::int32_t nstripes, std::int32_t w,
               std::string_view name, bool heading) {
  if (w < 1) {
    outstream::put_unit(unit, " ");
    return;
  }
  const std::string_view nm = text::rtrim(name);
  const auto n = static_cast<std::int32_t>(nm.size());
  std::string piece;
  if (heading && w > 1) {
    if (stripe == nstripes) piece = std::string(nm.substr(0, ix(w)));
  } else if (w >= n || n > 3) {
    // p is the number of pieces and k the piece due on this line, counted so that the last piece
    // falls on the last line. Ten characters in width 7 give p = 2 and k = 0, 1, 2: a blank,
    // characters 1-7, then 8-10. When p exceeds nstripes, k equals stripe and the end of the name
    // is dropped.
    const std::int32_t p = std::max<std::int32_t>(1, (n + w - 1) / w);
    const std::int32_t k = stripe + std::min<std::int32_t>(p, nstripes) - nstripes;
    if (k >= 1 && ix((k - 1) * w) < nm.size()) piece = std::string(nm.substr(ix((k - 1) * w), ix(w)));
  } else if (stripe <= n) {
    piece = std::string(1, nm[ix(stripe - 1)]);
  }
  std::string col = text::pad(piece, ix(w));
  juststr('c', col, w);
  outstream::put_unit(unit, " " + col);
}

void pedhead(int unit, std::int32_t style, const std::array<std::int32_t, 6>& mask,
             const std::array<std::int32_t, 5>& widths, std::int32_t nwid, std::int32_t nloci,
             const std::vector<std::string>& names, const std::vector<std::int32_t>& types) {
  if (style == 1) {
    constexpr std::int32_t nstripes = 3;
    for (std::int32_t s = 1; s <= nstripes; ++s) {
      outstream::put_unit(unit, "!");
      bool firstcol = true;
      for (int c = 1; c <= 4; ++c) {
        if (mask[ix(c)] == 0) continue;
        // The "!" and the blank put by onestripe take two places of the first shown column, so a
        // width of 8 leaves 6 for its name.
        const std::int32_t w = widths[ix(c)] - (firstcol ? 2 : 0);
        firstcol = false;
        onestripe(unit, s, nstripes, w, idnames[ix(c)], true);
      }
      if (mask[5] != 0) outstream::put_unit(unit, std::string(" ") + "sex"[ix(s - 1)]);
      for (std::int32_t k = 1; k <= nloci; ++k) {
        const std::int32_t w = locus_width(types[ix(k)], nwid);
        if (w > 0) onestripe(unit, s, nstripes, w, names[ix(k)], false);
      }
      outstream::line_unit(unit);
    }
    outstream::line_unit(unit, "!");
  } else if (style == 2) {
    std::string s;
    for (int c = 1; c <= 4; ++c)
      if (mask[ix(c)] != 0) s += std::string(idnames[ix(c)]) + " ";
    if (mask[5] != 0) s += "sex ";
    for (std::int32_t k = 17; k <= nloci; ++k) {
      if (!locus_types::isactive(types[ix(k)])) continue;
      s += std::string(text::rtrim(names[ix(k)])) + " ";
    }
    outstream::line_unit(unit, s);
  }
}

}  // namespace pedhead
