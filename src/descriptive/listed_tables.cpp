// One-line summaries and cell listings of frequency tables.
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include "dataset/categorical_data.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/read_data.hpp"
#include "dataset/valuetext.hpp"
#include "descriptive/tabulation.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"

using valuetext::juststr;

namespace {

using basics::ix;
using formatter::iw;

// The most distinct values a summary line lists one by one.
constexpr std::int32_t listed_levels = 6;

std::string centred(std::string_view name, int w) {
  std::string s = text::pad(name, static_cast<std::size_t>(w));
  juststr('c', s, w);
  return s;
}

}  // namespace

namespace tabulation {

std::string level_text(double value, std::int32_t loctyp, std::string_view labels,
                       std::int32_t nwid, std::int32_t ndec, int l) {
  std::string t = wrtrait(value, loctyp, labels, nwid, ndec, l);
  // A quantitative level in the fixed form has all the decimals its text
  // holds (15 in a listing: 50.920000000000002); it is cut to the shortest
  // decimals that read back as the value when they are fewer, its point
  // staying in its column.
  const int dec = l - nwid + ndec;
  if (dec <= 0 || !std::isfinite(value) || t != formatter::fw(value, l, dec)) return t;
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (r.ec != std::errc()) return t;
  const std::string_view shortest(buf, static_cast<std::size_t>(r.ptr - buf));
  const std::size_t point = shortest.find('.');
  const std::size_t tpoint = t.find('.');
  if (point == std::string_view::npos || tpoint == std::string::npos || tpoint < point) return t;
  if (static_cast<int>(shortest.size() - point - 1) >= dec) return t;
  std::string s(tpoint - point, ' ');
  s += shortest;
  s.resize(static_cast<std::size_t>(l), ' ');
  return s;
}

std::string locus_labels(const std::vector<std::string>& loc,
                         const std::vector<std::string>& locnotes, std::int32_t k) {
  return get_notes(loc[ix(k)], locnotes[ix(k)], categorical_data::labels_length);
}

double cell_value(const contingency_table::Table_data& table, std::int32_t j, std::int32_t d) {
  return table.cells[ix(table.order[ix(j)])][ix(d)].rvalue;
}

void onetab(std::string_view name, std::int32_t loctyp, std::string_view labels,
            const contingency_table::Table_data& table, std::int32_t nmiss, std::int32_t nwid,
            std::int32_t ndec) {
  std::string l = std::string(name) + " x:" + iw(nmiss, 6);
  if (loctyp == locus_types::affection) {
    std::int32_t yes = 0, no = 0;
    for (std::int32_t j = 1; j <= table.ncells; ++j) {
      const double v = cell_value(table, j, 1);
      if (v == 2.0) yes += table.counts[ix(j)];
      if (v == 1.0) no += table.counts[ix(j)];
    }
    l += formatter::nx(7) + "y:" + iw(yes, 6) + formatter::nx(7) + "n:" + iw(no, 6);
  } else if (table.ncells <= listed_levels) {
    for (std::int32_t j = 1; j <= table.ncells; ++j) {
      std::string t = level_text(cell_value(table, j, 1), loctyp, labels, nwid, ndec, 7);
      juststr('r', t, 7);
      l += " " + t + ":" + iw(table.counts[ix(j)], 6);
    }
  } else {
    const std::string low = level_text(cell_value(table, 1, 1), loctyp, labels, nwid, ndec, 7);
    const std::string high =
        level_text(cell_value(table, table.ncells, 1), loctyp, labels, nwid, ndec, 7);
    l += formatter::nx(7) + "y:" + iw(table.total, 6) + " (" + iw(table.ncells, 0) +
         " unique values " + low + "..." + std::string(text::trim(high)) + ")";
  }
  outstream::line(l);
}

void listab(std::int32_t nvar, const std::vector<std::int32_t>& varlist,
            const std::vector<std::string>& loc, const std::vector<std::int32_t>& loctyp,
            const std::vector<std::string>& locnotes, const contingency_table::Table_data& table,
            std::int32_t nmiss, std::int32_t nwid, std::int32_t ndec) {
  const int w = nvar <= 2 ? 20 : 10;
  std::vector<std::string> labels(ix(nvar) + 1);
  std::string head;
  for (std::int32_t d = 1; d <= nvar; ++d) {
    const std::int32_t k = varlist[ix(d)];
    labels[ix(d)] = locus_labels(loc, locnotes, k);
    head += centred(std::string_view(loc[ix(k)]).substr(0, static_cast<std::size_t>(w)), w) + " ";
  }
  outstream::line(head + "   Count  Percent");
  const std::string rule(static_cast<std::size_t>(18 + (w + 1) * nvar), '-');
  outstream::line(rule);
  const double total = table.total < 1 ? 1.0 : table.total;
  for (std::int32_t j = 1; j <= table.ncells; ++j) {
    std::string l;
    for (std::int32_t d = 1; d <= nvar; ++d)
      l += level_text(cell_value(table, j, d), loctyp[ix(varlist[ix(d)])], labels[ix(d)], nwid,
                      ndec, w) +
           " ";
    const std::int32_t n = table.counts[ix(j)];
    l += " " + iw(n, 6) + formatter::nx(4) + formatter::fw(100.0 * n / total, 5, 1);
    outstream::line(l);
  }
  outstream::line(rule);
  outstream::line("  " + formatter::aw("Total", w - 2) +
                  formatter::nx((w + 1) * (nvar - 1)) + iw(table.total, 8) + " (and " +
                  iw(nmiss, 0) + " missing)");
}

}  // namespace tabulation
