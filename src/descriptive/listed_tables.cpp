// One-line summaries and cell listings of frequency tables.
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <map>
#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dataset/categorical_data.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/pending_snps.hpp"
#include "dataset/read_data.hpp"
#include "dataset/recast_data.hpp"
#include "dataset/value_tables.hpp"
#include "dataset/valuetext.hpp"
#include "descriptive/tabulation.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/parallel.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "numerics/markerscan.hpp"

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

// The members of the active pedigrees, as runs [from, to) of member
// offsets (i - 1 for member i), and how many they are.
struct Member_runs {
  struct Run {
    std::size_t from, to;
  };
  std::vector<Run> runs;
  std::int32_t members = 0;
};

Member_runs active_members(const ped_class::Ped_data& work) {
  Member_runs m;
  for (std::int32_t i = 1; i <= work.nobs; ++i) {
    if (work.actset[ix(work.pedno[ix(i)])] < 1) continue;
    ++m.members;
    const auto j = static_cast<std::size_t>(i - 1);
    if (!m.runs.empty() && m.runs.back().to == j)
      ++m.runs.back().to;
    else
      m.runs.push_back({j, j + 1});
  }
  return m;
}

// A marker's table: its distinct genotypes with their counts, and the
// members of the active pedigrees it does not count (not typed).
struct Genotype_count {
  std::int32_t a1, a2, count;
};

// Counts of a one-byte column pair over members: the typed members, those
// whose first byte is a or b, whose second byte is c or d, and whose bytes
// are a and c.
struct Byte_counts {
  std::int32_t typed = 0, a = 0, b = 0, c = 0, d = 0, ac = 0;
};

// One walk without branches in blocks of byte counters, so that it runs on
// whole vectors of members, the columns next (the marker read next)
// fetched on the way; built for processors with and without 32-byte
// vectors, the one that fits chosen when the program starts.
__attribute__((target_clones("avx2", "default")))
void count_bytes(const std::int8_t* first, const std::int8_t* second,
                 const ped_class::Onebyte_columns& next, std::size_t from, std::size_t to,
                 std::int8_t a, std::int8_t b, std::int8_t c, std::int8_t d, Byte_counts& n) {
  for (std::size_t s = from; s < to; s += 240) {
    const std::size_t e = std::min(to, s + 240);
    for (std::size_t j = s; j < e; j += 64) ped_class::fetch_ahead(next, j);
    std::uint8_t t = 0, na = 0, nb = 0, nc = 0, nd = 0, nac = 0;
    for (std::size_t j = s; j < e; ++j) {
      const std::int8_t x = first[j], y = second[j];
      const auto ty = static_cast<std::uint8_t>(x > 0);
      const auto xa = static_cast<std::uint8_t>(ty & static_cast<std::uint8_t>(x == a));
      const auto yc = static_cast<std::uint8_t>(ty & static_cast<std::uint8_t>(y == c));
      t = static_cast<std::uint8_t>(t + ty);
      na = static_cast<std::uint8_t>(na + xa);
      nb = static_cast<std::uint8_t>(nb + (ty & static_cast<std::uint8_t>(x == b)));
      nc = static_cast<std::uint8_t>(nc + yc);
      nd = static_cast<std::uint8_t>(nd + (ty & static_cast<std::uint8_t>(y == d)));
      nac = static_cast<std::uint8_t>(nac + (xa & yc));
    }
    n.typed += t;
    n.a += na;
    n.b += nb;
    n.c += nc;
    n.d += nd;
    n.ac += nac;
  }
}

// The text of each genotype value met so far (of a locus type), made once
// by level_text, and those looked up lately, by a hash of the value, so
// that most lines find theirs without a search.
struct Shown_texts {
  std::map<std::pair<std::int32_t, double>, std::string> shown;
  struct Recent {
    std::int32_t loctyp = 0;
    double value = 0.0;
    const std::string* text = nullptr;
  };
  std::array<Recent, 64> recent{};
};

// A marker's genotype values merged as (value, count) in value order.
using Value_cells = std::vector<std::pair<double, std::int32_t>>;

// The distinct values of a locus's members counted, and the room of the
// hash they may be counted by (count 0: a free slot).
struct Value_counts {
  Value_cells cells;
  std::vector<std::uint64_t> keys;
  std::vector<std::int32_t> key_counts;
};

// The work of the scan, kept from marker to marker so that none allocates.
struct Tab_work {
  Member_runs members;
  std::vector<Genotype_count> genotypes;
  std::vector<std::int32_t> byte_pairs;  // [65536]: counts by the two bytes, made when first needed
  std::vector<std::uint16_t> touched;    // the byte pairs met
  std::vector<double> value = std::vector<double>(2, 0.0);
  std::vector<double> column;  // an automatic variable of every member
  read_data::Typing_counts typing;
  // A marker's summary line: its genotypes as (value, count) in value order,
  // the line itself, and the texts of the genotype values.
  Value_cells cells;
  std::vector<double> counted;  // the values of the members counted at a locus
  std::string line;
  Shown_texts texts;
  Value_counts values;  // those of a locus that is not a marker
};

// The distinct values among values with their counts into w.cells (in no
// order), counted by a hash of their bits; false when they are more than
// an eighth of the values, which are then better put in order.
bool hashed_counts(const std::vector<double>& values, Value_counts& w) {
  const std::size_t most = values.size() / 8;
  std::size_t size = 64, distinct = 0;
  w.keys.assign(size, 0);
  w.key_counts.assign(size, 0);
  auto slot_of = [&](std::uint64_t key) {
    std::size_t at = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & (size - 1);
    while (w.key_counts[at] != 0 && w.keys[at] != key) at = (at + 1) & (size - 1);
    return at;
  };
  for (const double v : values) {
    const auto key = std::bit_cast<std::uint64_t>(v);
    const std::size_t at = slot_of(key);
    if (w.key_counts[at]++ != 0) continue;
    w.keys[at] = key;
    if (++distinct > most) return false;
    if (2 * distinct <= size) continue;
    // Twice the room, every value placed again.
    std::vector<std::uint64_t> keys = std::move(w.keys);
    std::vector<std::int32_t> counts = std::move(w.key_counts);
    size *= 2;
    w.keys.assign(size, 0);
    w.key_counts.assign(size, 0);
    for (std::size_t k = 0; k < keys.size(); ++k) {
      if (counts[k] == 0) continue;
      const std::size_t to = slot_of(keys[k]);
      w.keys[to] = keys[k];
      w.key_counts[to] = counts[k];
    }
  }
  w.cells.clear();
  for (std::size_t k = 0; k < size; ++k)
    if (w.key_counts[k] != 0) w.cells.push_back({std::bit_cast<double>(w.keys[k]), w.key_counts[k]});
  return true;
}

// The text of the genotype value v of a locus of type loctyp in a summary
// line (level_text right-justified in 7), made the first time it is met.
const std::string& genotype_text(double v, std::int32_t loctyp, std::int32_t nwid, std::int32_t ndec, Shown_texts& w) {
  const auto slot = static_cast<std::size_t>((std::bit_cast<std::uint64_t>(v) * 0x9E3779B97F4A7C15ull) >> 58);
  Shown_texts::Recent& r = w.recent[slot];
  if (r.text != nullptr && r.loctyp == loctyp && r.value == v) return *r.text;
  auto [at, added] = w.shown.try_emplace({loctyp, v});
  if (added) {
    at->second = tabulation::level_text(v, loctyp, {}, nwid, ndec, 7);
    juststr('r', at->second, 7);
  }
  r = {loctyp, v, &at->second};
  return at->second;
}

// The genotypes of a marker in a one-byte store in memory.  Most markers
// hold at most two values in each byte column: the four pairs are then
// counted in one walk; any other marker pair by pair.  Returns the typed.
std::int32_t onebyte_genotypes(const ped_class::Onebyte_columns& cols,
                               const ped_class::Onebyte_columns& next, Tab_work& w) {
  w.genotypes.clear();
  // The first two values of each column among the typed members.
  std::int8_t a = 0, b = 0, c = 0, d = 0;
  bool any = false, hasb = false, hasd = false;
  for (const auto& r : w.members.runs) {
    for (std::size_t j = r.from; j < r.to && !(hasb && hasd); ++j) {
      const std::int8_t x = cols.first[j], y = cols.second[j];
      if (x <= 0) continue;
      if (!any) {
        any = true;
        a = x;
        c = y;
        continue;
      }
      if (!hasb && x != a) {
        hasb = true;
        b = x;
      }
      if (!hasd && y != c) {
        hasd = true;
        d = y;
      }
    }
    if (hasb && hasd) break;
  }
  if (!any) return 0;
  if (!hasb) b = a;
  if (!hasd) d = c;
  Byte_counts n;
  for (const auto& r : w.members.runs) count_bytes(cols.first, cols.second, next, r.from, r.to, a, b, c, d, n);
  if (n.a + (hasb ? n.b : 0) == n.typed && n.c + (hasd ? n.d : 0) == n.typed) {
    const Genotype_count four[4] = {{a, c, n.ac},
                                    {a, d, hasd ? n.a - n.ac : 0},
                                    {b, c, hasb ? n.c - n.ac : 0},
                                    {b, d, hasb && hasd ? n.typed - n.a - n.c + n.ac : 0}};
    for (const Genotype_count& g : four)
      if (g.count > 0)
        w.genotypes.push_back({ped_class::detail::onebyte_allele(static_cast<std::int8_t>(g.a1)),
                               ped_class::detail::onebyte_allele(static_cast<std::int8_t>(g.a2)),
                               g.count});
    return n.typed;
  }
  if (w.byte_pairs.empty()) w.byte_pairs.assign(65536, 0);
  w.touched.clear();
  for (const auto& r : w.members.runs)
    for (std::size_t j = r.from; j < r.to; ++j) {
      const std::int8_t x = cols.first[j];
      if (x <= 0) continue;
      const auto key = static_cast<std::uint16_t>(static_cast<std::uint8_t>(x) << 8 |
                                                  static_cast<std::uint8_t>(cols.second[j]));
      if (w.byte_pairs[key]++ == 0) w.touched.push_back(key);
    }
  std::int32_t typed = 0;
  for (const std::uint16_t key : w.touched) {
    const auto x = static_cast<std::int8_t>(key >> 8), y = static_cast<std::int8_t>(key & 0xFF);
    w.genotypes.push_back({ped_class::detail::onebyte_allele(x), ped_class::detail::onebyte_allele(y),
                           w.byte_pairs[key]});
    typed += w.byte_pairs[key];
    w.byte_pairs[key] = 0;
  }
  return typed;
}

// The same for a marker in a packed store in memory.
std::int32_t packed_genotypes(const ped_class::Packed_column& col, Tab_work& w) {
  w.genotypes.clear();
  std::int32_t by_group[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  for (const auto& r : w.members.runs)
    for (std::size_t j = r.from; j < r.to; ++j) ++by_group[(col.bytes[j] >> col.shift) & 7u];
  std::int32_t typed = 0;
  for (unsigned g = 1; g < 8; g += 2) {
    if (by_group[g] == 0) continue;
    w.genotypes.push_back({ped_class::detail::packed_a1[g], ped_class::detail::packed_a2[g], by_group[g]});
    typed += by_group[g];
  }
  return typed;
}

// The same for a SNP held as the .bed record r (1 + index): the members
// by code, each code standing for the genotype of the bytes it writes.
std::int32_t record_genotypes(const ped_class::Ped_data& work, std::int32_t r, std::span<const Member_runs::Run> runs,
                              std::vector<Genotype_count>& genotypes) {
  genotypes.clear();
  std::array<std::int64_t, 5> counts{};
  for (const auto& run : runs)
    pending_snps::add_code_counts(work, r, static_cast<std::int32_t>(run.from),
                                  static_cast<std::int32_t>(run.to - run.from), counts);
  std::array<std::int8_t, 5> first{}, second{};
  pending_snps::code_bytes(work, r, first, second);
  std::int32_t typed = 0;
  for (std::size_t c = 0; c < 4; ++c) {
    if (first[c] <= 0 || counts[c] == 0) continue;
    const auto n = static_cast<std::int32_t>(counts[c]);
    genotypes.push_back(
        {ped_class::detail::onebyte_allele(first[c]), ped_class::detail::onebyte_allele(second[c]), n});
    typed += n;
  }
  return typed;
}

// The genotypes of the marker at q with their counts (w.genotypes), from
// a .bed record or a store in memory; typed gets the members counted.
// False for any other store, which is read member by member.
bool stored_genotypes(std::int32_t q, const ped_class::Ped_data& work, Tab_work& w, std::int32_t& typed) {
  if (const std::int32_t r = pending_snps::record_at(q, work); r > 0) {
    typed = record_genotypes(work, r, w.members.runs, w.genotypes);
    return true;
  }
  if (const ped_class::Onebyte_columns cols = ped_class::onebyte_columns(q, work); cols.first != nullptr) {
    typed = onebyte_genotypes(cols, ped_class::following_onebyte_columns(q, work), w);
    return true;
  }
  if (const ped_class::Packed_column packed = ped_class::packed_column(q, work); packed.bytes != nullptr) {
    typed = packed_genotypes(packed, w);
    return true;
  }
  return false;
}

// The genotypes of w.genotypes in the table.
void insert_genotypes(const Tab_work& w, contingency_table::Table_data& table, std::vector<double>& value) {
  for (const Genotype_count& g : w.genotypes) {
    value[1] = recast_data::encgtp(g.a1, g.a2);
    contingency_table::insert_table(1, value, table, g.count);
  }
}

// The table of the marker k, as maketab counts it; returns the members
// left out.
std::int32_t marker_table(std::int32_t k, std::int32_t nloci, const std::vector<std::int32_t>& locpos,
                          const std::vector<std::int32_t>& loctyp, const ped_class::Ped_data& work,
                          Tab_work& w, contingency_table::Table_data& table) {
  const std::int32_t q = locpos[ix(k)];
  std::int32_t typed = 0;
  if (!stored_genotypes(q, work, w, typed)) {
    // Any other store, member by member.
    for (const auto& r : w.members.runs)
      for (std::size_t j = r.from; j < r.to; ++j) {
        int status = 0;
        read_data::readoneval(static_cast<std::int32_t>(j) + 1, q, loctyp[ix(k)], nloci, loctyp, locpos,
                              work, false, w.value[1], status);
        if (status != 0) continue;
        ++typed;
        contingency_table::insert_table(1, w.value, table, 1);
      }
    return work.nobs - typed;
  }
  insert_genotypes(w, table, w.value);
  return work.nobs - typed;
}

// The summary line of a marker (onetab's, for a table of at most
// listed_levels cells) appended to out, with its end, from its genotypes
// without a table: the genotype values merged and put in order (in cells)
// as the table holds them, each value's text made once (in texts).  False,
// out as it was, for more values than the line lists.  Only its arguments
// are used, so that lines can be made apart and printed in order.
bool marker_text(std::string& out, std::string_view name, std::int32_t loctyp, std::int32_t nmiss,
                 std::int32_t nwid, std::int32_t ndec, std::span<const Genotype_count> genotypes, Value_cells& cells,
                 Shown_texts& texts) {
  cells.clear();
  for (const Genotype_count& g : genotypes) {
    const double v = recast_data::encgtp(g.a1, g.a2);
    auto at = cells.begin();
    while (at != cells.end() && at->first < v) ++at;
    if (at != cells.end() && at->first == v) {
      at->second += g.count;
      continue;
    }
    if (cells.size() == static_cast<std::size_t>(listed_levels)) return false;
    cells.insert(at, {v, g.count});
  }
  out.append(name);
  out += " x:";
  formatter::put_iw(out, nmiss, 6);
  for (const auto& [v, count] : cells) {
    out += ' ';
    out += genotype_text(v, loctyp, nwid, ndec, texts);
    out += ':';
    formatter::put_iw(out, count, 6);
  }
  out += '\n';
  return true;
}

// The same line printed from w.genotypes; false, nothing printed, where
// marker_text gives none.
bool marker_line(std::string_view name, std::int32_t loctyp, std::int32_t nmiss, std::int32_t nwid,
                 std::int32_t ndec, Tab_work& w) {
  w.line.clear();
  if (!marker_text(w.line, name, loctyp, nmiss, nwid, ndec, w.genotypes, w.cells, w.texts)) return false;
  outstream::put(w.line);  // the line and its end in one write
  return true;
}

// A marker held as a .bed record among a block's loci: done when its line
// is made, at [from, to) of its piece's text.
struct Record_line {
  bool done = false;
  std::size_t from = 0, to = 0;
  std::string_view line;
};
// A piece's room, kept from block to block.
struct Record_piece {
  std::string text;
  std::vector<Genotype_count> genotypes;
  Value_cells cells;
  Shown_texts texts;
};

// The summary lines of the active markers among loci from..to-1 still held
// as .bed records, into lines[k - from]; a marker whose line lists too many
// values is left undone.  The lines are views of room.text, valid until the
// next call with the same room.  Only the arguments are read, so that the
// pieces of a scan's block may be made on several threads, each with a room
// of its own.
void record_lines(std::int32_t from, std::int32_t to, const std::vector<std::string>& loc,
                  const std::vector<std::int32_t>& locpos, const std::vector<std::int32_t>& loctyp,
                  const ped_class::Ped_data& work, std::span<const Member_runs::Run> runs, std::int32_t nwid,
                  std::int32_t ndec, Record_piece& room, std::span<Record_line> lines) {
  const auto n = std::min(static_cast<std::size_t>(std::max(to - from, 0)), lines.size());
  // The room on this thread's stack while it works: in the caller's array
  // it would share cache lines with its neighbours'.
  Record_piece piece = std::move(room);
  piece.text.clear();
  piece.text.reserve(64 * n);
  piece.genotypes.reserve(4);
  piece.cells.reserve(listed_levels);
  for (std::size_t m = 0; m < n; ++m) {
    Record_line& l = lines[m];
    l = Record_line{};
    l.from = l.to = piece.text.size();
    const auto k = from + static_cast<std::int32_t>(m);
    const std::int32_t type = loctyp[ix(k)];
    if (type == locus_types::empty_slot || !locus_types::isactive(type) || !locus_types::ismarker(type)) continue;
    const std::int32_t r = pending_snps::record_at(locpos[ix(k)], work);
    if (r <= 0) continue;
    const std::int32_t typed = record_genotypes(work, r, runs, piece.genotypes);
    l.done = marker_text(piece.text, loc[ix(k)], type, work.nobs - typed, nwid, ndec, piece.genotypes, piece.cells,
                         piece.texts);
    l.to = piece.text.size();
  }
  room = std::move(piece);
  const std::string_view kept = room.text;
  for (std::size_t m = 0; m < n; ++m) lines[m].line = kept.substr(lines[m].from, lines[m].to - lines[m].from);
}

// The table of an automatic variable from its whole column; returns the
// members left out.
std::int32_t column_table(std::int32_t nobs, const Tab_work& w, contingency_table::Table_data& table,
                          std::vector<double>& value) {
  std::int32_t counted = 0;
  for (const auto& r : w.members.runs)
    for (std::size_t j = r.from; j < r.to; ++j) {
      if (w.column[j + 1] == basics::missing_real) continue;
      value[1] = w.column[j + 1];
      contingency_table::insert_table(1, value, table, 1);
      ++counted;
    }
  return nobs - counted;
}

// onetab's line from the levels 1..ncells of a table of one variable in
// value order, value(j) and count(j) of the j-th, total their counts.
template <typename Value, typename Count>
void summary_line(std::string_view name, std::int32_t loctyp, std::string_view labels, std::int32_t ncells,
                  std::int32_t total, Value value, Count count, std::int32_t nmiss, std::int32_t nwid,
                  std::int32_t ndec) {
  using tabulation::level_text;
  std::string l = std::string(name) + " x:" + iw(nmiss, 6);
  if (loctyp == locus_types::affection) {
    std::int32_t yes = 0, no = 0;
    for (std::int32_t j = 1; j <= ncells; ++j) {
      const double v = value(j);
      if (v == 2.0) yes += count(j);
      if (v == 1.0) no += count(j);
    }
    l += formatter::nx(7) + "y:" + iw(yes, 6) + formatter::nx(7) + "n:" + iw(no, 6);
  } else if (ncells <= listed_levels) {
    for (std::int32_t j = 1; j <= ncells; ++j) {
      std::string t = level_text(value(j), loctyp, labels, nwid, ndec, 7);
      juststr('r', t, 7);
      l += " " + t + ":" + iw(count(j), 6);
    }
  } else {
    const std::string low = level_text(value(1), loctyp, labels, nwid, ndec, 7);
    const std::string high = level_text(value(ncells), loctyp, labels, nwid, ndec, 7);
    l += formatter::nx(7) + "y:" + iw(total, 6) + " (" + iw(ncells, 0) + " unique values " + low + "..." +
         std::string(text::trim(high)) + ")";
  }
  outstream::line(l);
}

// The cells of the table maketab would build of the values of the members
// counted (values, put in order here) into c.cells, in value order: the runs
// of equal values.  False, cells undone, for values whose order is not that
// of the table's cells (one not a number, a negative zero).  Only its
// arguments are used, so that the values of loci can be counted apart.
bool count_values(std::vector<double>& values, Value_counts& c) {
  for (const double v : values)
    if (std::isnan(v) || (v == 0.0 && std::signbit(v))) return false;
  // A few distinct values are counted as they come; more by a hash of them
  // when they are few against the values, otherwise the values are put in
  // order first (most often they are already, as `index` is).
  constexpr std::size_t few = 8;
  c.cells.clear();
  for (const double v : values) {
    auto at = std::find_if(c.cells.begin(), c.cells.end(), [v](const auto& e) { return e.first == v; });
    if (at != c.cells.end()) {
      ++at->second;
      continue;
    }
    if (c.cells.size() == few) break;
    c.cells.push_back({v, 1});
  }
  if (c.cells.size() < few || std::accumulate(c.cells.begin(), c.cells.end(), std::size_t{0},
                                              [](std::size_t n, const auto& e) { return n + ix(e.second); }) ==
                                  values.size()) {
    std::sort(c.cells.begin(), c.cells.end());
  } else if (!std::is_sorted(values.begin(), values.end()) && hashed_counts(values, c)) {
    std::sort(c.cells.begin(), c.cells.end());
  } else {
    if (!std::is_sorted(values.begin(), values.end())) std::sort(values.begin(), values.end());
    c.cells.clear();
    for (const double v : values) {
      if (c.cells.empty() || c.cells.back().first != v)
        c.cells.push_back({v, 1});
      else
        ++c.cells.back().second;
    }
  }
  return true;
}

// onetab's line of a locus that is neither a marker nor counted from whole
// columns, from the cells of its values counted (count_values), total
// values.
void cells_line(std::string_view name, std::int32_t loctyp, std::string_view labels, const Value_cells& cells,
                std::int32_t total, std::int32_t nmiss, std::int32_t nwid, std::int32_t ndec) {
  summary_line(
      name, loctyp, labels, static_cast<std::int32_t>(cells.size()), total,
      [&](std::int32_t j) { return cells[ix(j) - 1].first; }, [&](std::int32_t j) { return cells[ix(j) - 1].second; },
      nmiss, nwid, ndec);
}

// onetab's line of a locus that is neither a marker nor counted from whole
// columns, from the values of the members counted (values, put in order
// here), as the table maketab builds of them would give it.  False, nothing
// printed, where count_values is.
bool values_line(std::string_view name, std::int32_t loctyp, std::string_view labels, std::vector<double>& values,
                 std::int32_t nmiss, std::int32_t nwid, std::int32_t ndec, Tab_work& w) {
  if (!count_values(values, w.values)) return false;
  cells_line(name, loctyp, labels, w.values.cells, static_cast<std::int32_t>(values.size()), nmiss, nwid, ndec);
  return true;
}

// The summary line of an automatic variable counted ahead (all but
// `chosen`, which reads the members' flags as the scan leaves them): its
// cells when counted (counted), the members it leaves out.
struct Variable_count {
  std::int32_t k = 0;
  bool counted = false;
  std::int32_t nmiss = 0, total = 0;
  Value_counts counts;
};

// The counts of the automatic variables vars, on threads: each one's whole
// column, the values of the members of the runs taken from it, their cells
// counted.  Only reads the dataset and typing (ready for the variables that
// count typed markers, which it then only reads).
void count_variables(std::span<Variable_count> vars, std::int32_t nloci, const std::vector<std::int32_t>& loctyp,
                     const std::vector<std::int32_t>& locpos, const ped_class::Ped_data& work,
                     std::span<const Member_runs::Run> runs, read_data::Typing_counts& typing) {
  parallel::for_ranges(vars.size(), 1, [&](std::size_t first, std::size_t last) {
    std::vector<double> column, counted;
    for (std::size_t v = first; v < last; ++v) {
      Variable_count& c = vars[v];
      read_data::autovar_column(locpos[ix(c.k)], nloci, loctyp, locpos, work, typing, column);
      counted.clear();
      for (const auto& r : runs)
        for (std::size_t j = r.from; j < r.to; ++j)
          if (column[j + 1] != basics::missing_real) counted.push_back(column[j + 1]);
      c.nmiss = work.nobs - static_cast<std::int32_t>(counted.size());
      c.total = static_cast<std::int32_t>(counted.size());
      c.counted = count_values(counted, c.counts);
    }
  });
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

std::string shown_labels(const std::vector<std::string>& loc, const std::vector<std::string>& locnotes,
                         std::int32_t loctyp, std::int32_t k) {
  // Only these types print their values by labels (wrtrait); the labels of
  // any other locus, a long padded text, would be looked up for nothing.
  if (loctyp != locus_types::affection && loctyp != locus_types::categorical &&
      loctyp != locus_types::computed)
    return {};
  return locus_labels(loc, locnotes, k);
}

double cell_value(const contingency_table::Table_data& table, std::int32_t j, std::int32_t d) {
  return table.cells[ix(table.order[ix(j)])][ix(d)].rvalue;
}

void onetab(std::string_view name, std::int32_t loctyp, std::string_view labels,
            const contingency_table::Table_data& table, std::int32_t nmiss, std::int32_t nwid,
            std::int32_t ndec) {
  summary_line(
      name, loctyp, labels, table.ncells, table.total, [&](std::int32_t j) { return cell_value(table, j, 1); },
      [&](std::int32_t j) { return table.counts[ix(j)]; }, nmiss, nwid, ndec);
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

void tab_every_locus(std::int32_t nloci, const std::vector<std::string>& loc,
                     const std::vector<std::int32_t>& locpos,
                     const std::vector<std::int32_t>& loctyp,
                     const std::vector<std::string>& locnotes, ped_class::Ped_data& work,
                     std::int32_t nwid, std::int32_t ndec, double& pval, std::int32_t plevel) {
  Tab_work w;
  w.members = active_members(work);
  // The typing counts of the automatic variables that count typed markers
  // take the longest of the variables: they are counted beside from the
  // start, while the loci before them are tabulated (nothing else here
  // reads or writes w.typing before it is waited for).
  std::optional<parallel::Beside> typing;
  for (std::int32_t k = 1; k <= nloci && !typing; ++k)
    if (locus_types::isactive(loctyp[ix(k)]) && locus_types::isspecial(loctyp[ix(k)]) &&
        read_data::column_autovar(locpos[ix(k)]))
      typing.emplace([&] { read_data::count_typing(nloci, loctyp, locpos, work, w.typing); });
  // The summary lines of the automatic variables but `chosen` are counted
  // ahead on threads: those computed member by member at once, those that
  // count typed markers once their counts are ready.  The scan prints them
  // in turn; a variable counted ahead sets the members' flags only where it
  // is the last to set them (replay), from its column at the end.
  std::vector<Variable_count> by_member, by_typing;
  std::vector<const Variable_count*> ahead(ix(std::max(nloci, 0)) + 1, nullptr);
  if (plevel <= 0) {
    for (std::int32_t k = 1; k <= nloci; ++k) {
      const std::int32_t t = loctyp[ix(k)];
      if (!locus_types::isactive(t) || !locus_types::isspecial(t) || locpos[ix(k)] == read_data::auto_chosen) continue;
      Variable_count& c = (read_data::column_autovar(locpos[ix(k)]) ? by_typing : by_member).emplace_back();
      c.k = k;
    }
    for (const auto* v : {&by_member, &by_typing})
      for (const Variable_count& c : *v) ahead[ix(c.k)] = &c;
    count_variables(by_member, nloci, loctyp, locpos, work, w.members.runs, w.typing);
  }
  bool typing_counted = by_typing.empty();
  std::int32_t replay = 0;  // the variable counted ahead whose flags are still to be set
  std::int32_t column_of = 0;  // the variable whose column w.column holds
  contingency_table::Table_data table;
  contingency_table::setup_table(1, 100, table);
  // The locus whose untyped flags are still to be set (maketab sets them
  // for every table; a table counted here sets them only for the last).
  std::int32_t unflagged = 0;
  const std::vector<std::int32_t> one_list = {0, 0};
  // The lines of the SNPs still held as .bed records are made a block at a
  // time beforehand (record_lines); the scan prints them in turn, as many
  // as follow each other in one write.
  const bool blocks = plevel <= 0 && work.pending.count > 0;
  const std::int32_t block = std::min(std::max(nloci, 1), markerscan::ahead_block);
  std::vector<Record_line> lines(blocks ? ix(block) : 0);
  std::vector<Record_piece> rooms(blocks ? ix(block) / markerscan::ahead_grain + 1 : 0);
  markerscan::in_blocks(
      nloci, markerscan::ahead_block,
      [&](std::int32_t first, std::int32_t from, std::int32_t to) {
        if (!blocks) return;
        record_lines(from, to, loc, locpos, loctyp, work, w.members.runs, nwid, ndec,
                     rooms[ix(from - first) / markerscan::ahead_grain],
                     std::span(lines).subspan(ix(from - first), ix(to - from)));
      },
      [&](std::int32_t first, std::int32_t end) {
        std::string_view made;  // lines made, still to be printed
        for (std::int32_t k = first; k < end; ++k) {
          const std::int32_t type = loctyp[ix(k)];
          if (type == locus_types::empty_slot || !locus_types::isactive(type)) continue;
          if (interrupt::irupt > 0) break;
          pval = 1.0;
          std::int32_t nmiss = 0;
          if (blocks && lines[ix(k - first)].done) {
            // A marker's table is zeroed before it is used: this one needs none.
            unflagged = k;
            const std::string_view line = lines[ix(k - first)].line;
            if (made.data() + made.size() == line.data()) {
              made = std::string_view(made.data(), made.size() + line.size());
            } else {
              outstream::put(made);
              made = line;
            }
            continue;
          }
          outstream::put(made);
          made = {};
          if (locus_types::ismarker(type)) {
            unflagged = k;
            contingency_table::zero_table(table);
            std::int32_t typed = 0;
            if (plevel <= 0 && stored_genotypes(locpos[ix(k)], work, w, typed)) {
              // The summary line straight from the counts.
              nmiss = work.nobs - typed;
              if (marker_line(loc[ix(k)], type, nmiss, nwid, ndec, w)) continue;
              insert_genotypes(w, table, w.value);
            } else {
              nmiss = marker_table(k, nloci, locpos, loctyp, work, w, table);
            }
          } else if (locus_types::isspecial(type) && read_data::column_autovar(locpos[ix(k)])) {
            if (typing) typing->wait();
            if (!typing_counted) {
              count_variables(by_typing, nloci, loctyp, locpos, work, w.members.runs, w.typing);
              typing_counted = true;
            }
            unflagged = k;
            if (const Variable_count* c = ahead[ix(k)]; c != nullptr && c->counted) {
              cells_line(loc[ix(k)], type, shown_labels(loc, locnotes, type, k), c->counts.cells, c->total, c->nmiss,
                         nwid, ndec);
              continue;
            }
            contingency_table::zero_table(table);
            read_data::autovar_column(locpos[ix(k)], nloci, loctyp, locpos, work, w.typing, w.column);
            column_of = k;
            if (plevel <= 0) {
              w.counted.clear();
              for (const auto& r : w.members.runs)
                for (std::size_t j = r.from; j < r.to; ++j)
                  if (w.column[j + 1] != basics::missing_real) w.counted.push_back(w.column[j + 1]);
              nmiss = work.nobs - static_cast<std::int32_t>(w.counted.size());
              if (values_line(loc[ix(k)], type, shown_labels(loc, locnotes, type, k), w.counted, nmiss, nwid, ndec, w))
                continue;
            }
            nmiss = column_table(work.nobs, w, table, w.value);
          } else if (plevel <= 0) {
            // maketab's walk without its table: every member flagged untyped,
            // then those counted not.
            unflagged = 0;
            replay = 0;
            if (const Variable_count* c = ahead[ix(k)]; c != nullptr && c->counted) {
              replay = k;
              cells_line(loc[ix(k)], type, shown_labels(loc, locnotes, type, k), c->counts.cells, c->total, c->nmiss,
                         nwid, ndec);
              continue;
            }
            if (work.untyped.size() < ix(work.nobs) + 1) work.untyped.resize(ix(work.nobs) + 1, 0);
            for (std::int32_t i = 1; i <= work.nobs; ++i) work.untyped[ix(i)] = 1;
            w.counted.clear();
            nmiss = work.nobs;
            // A member's flag is cleared once his value is read, as in maketab's
            // walk (`chosen` reads his own).
            if (locus_types::isspecial(type)) {
              // An automatic variable's whole column first, in one tight walk:
              // each member's own flag is still set when it is computed.
              read_data::autovar_column(locpos[ix(k)], nloci, loctyp, locpos, work, w.typing, w.column);
              column_of = k;
              for (const auto& r : w.members.runs)
                for (std::size_t j = r.from; j < r.to; ++j) {
                  if (w.column[j + 1] == basics::missing_real) continue;
                  work.untyped[j + 1] = 0;
                  w.counted.push_back(w.column[j + 1]);
                  --nmiss;
                }
            } else {
              for (const auto& r : w.members.runs)
                for (std::size_t j = r.from; j < r.to; ++j) {
                  const auto i = static_cast<std::int32_t>(j) + 1;
                  int status = 0;
                  double v = basics::missing_real;
                  read_data::readoneval(i, locpos[ix(k)], type, nloci, loctyp, locpos, work, false, v, status);
                  if (status != 0) continue;
                  work.untyped[ix(i)] = 0;
                  w.counted.push_back(v);
                  --nmiss;
                }
            }
            if (values_line(loc[ix(k)], type, shown_labels(loc, locnotes, type, k), w.counted, nmiss, nwid, ndec, w)) {
              continue;
            }
            contingency_table::zero_table(table);
            for (const double v : w.counted) {
              w.value[1] = v;
              contingency_table::insert_table(1, w.value, table, 1);
            }
          } else {
            std::vector<std::int32_t> list = one_list;
            list[1] = k;
            contingency_table::clean_table(table);
            read_data::maketab(false, basics::missing, 1, list, nloci, loc, locpos, loctyp, work, nmiss,
                               table);
            unflagged = 0;
            replay = 0;
          }
          contingency_table::set_table_colname(1, loc[ix(k)], table);
          one_variable_head(loc[ix(k)], plevel);
          one_variable_body(k, loc, loctyp, locnotes, table, nmiss, nwid, ndec, plevel);
        }
        outstream::put(made);
      });
  contingency_table::clean_table(table);
  // A variable counted ahead that was the last to set the flags sets them
  // as the last of the tables counted here does: from its column.
  if (unflagged == 0) unflagged = replay;
  if (unflagged == 0) return;
  // The flags of the last table: chosen are the members it counted.
  if (work.untyped.size() < ix(work.nobs) + 1) work.untyped.resize(ix(work.nobs) + 1, 0);
  for (std::int32_t i = 1; i <= work.nobs; ++i) work.untyped[ix(i)] = 1;
  const bool marker = locus_types::ismarker(loctyp[ix(unflagged)]);
  if (!marker && column_of != unflagged)
    read_data::autovar_column(locpos[ix(unflagged)], nloci, loctyp, locpos, work, w.typing, w.column);
  // A SNP still held as a record: typed where the member's code writes an
  // observed genotype.
  const std::int32_t record = marker ? pending_snps::record_at(locpos[ix(unflagged)], work) : 0;
  std::array<std::int8_t, 5> first{}, second{};
  if (record > 0) pending_snps::code_bytes(work, record, first, second);
  for (const auto& r : w.members.runs)
    for (std::size_t j = r.from; j < r.to; ++j) {
      const auto i = static_cast<std::int32_t>(j) + 1;
      int status = 0;
      if (record > 0)
        status = first[pending_snps::member_code(work, record, i)] > 0 ? 0 : 1;
      else if (marker)
        read_data::readoneval(i, locpos[ix(unflagged)], loctyp[ix(unflagged)], nloci, loctyp, locpos,
                              work, false, w.value[1], status);
      else if (w.column[ix(i)] == basics::missing_real)
        status = 1;
      if (status == 0) work.untyped[ix(i)] = 0;
    }
}

}  // namespace tabulation
