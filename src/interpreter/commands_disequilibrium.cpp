// The disequilibrium commands.  `dis` (or `ld`) measures the allelic
// association of marker pairs: adjacent pairs, all pairs, one marker with
// every other, or one pair, storing each pair's P-value (or r-squared,
// Hedrick's D') for the pair's second marker; `dis r2` and `dis dpr` print
// the lower triangle of r-squared or D' over the active autosomal markers;
// `ld` with one or two numbers of alleles fits typed-in two-locus counts;
// three loci or more go to the multilocus haplotype analysis.  `nef` gives
// the effective number of independent tests of the markers.

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/genetic_maps.hpp"
#include "dataset/lochash_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_list.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/pedigree_data.hpp"
#include "dataset/pending_snps.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/free_reader.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/parallel.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "numerics/statresults.hpp"
#include "linkage/hapassoc.hpp"
#include "linkage/ld2.hpp"
#include "linkage/moskvina.hpp"
#include "linkage/twold.hpp"
#include "numerics/markerscan.hpp"
#include "scripting/iobuff.hpp"

namespace commands_disequilibrium {

namespace {

using basics::ix;
using basics::missing;
using interpreter::word;

// The pair's settings from the interpreter's.
twold::Options options(std::int32_t selector, std::int32_t plevel) {
  twold::Options o;
  o.mode = interpreter::ldmodel;
  o.maxhap = interpreter::maxhap;
  o.iter = interpreter::iter;
  o.selector = selector;
  o.plevel = plevel;
  return o;
}

twold::Marker marker(std::int32_t k, const alleles_class::Allele_data& a) {
  using namespace locus_data;
  return {locpos[ix(k)], loc[ix(k)], loctyp[ix(k)], &a};
}

void count_alleles(std::int32_t k, alleles_class::Allele_data& a) {
  using namespace locus_data;
  freq(locpos[ix(k)], loctyp[ix(k)], interpreter::freqmode, pedigree_data::work, a);
}

// Marker k's frequencies and column into c.
void code(std::int32_t k, twold::Coded& c, twold::Work& room) {
  count_alleles(k, c.freqs);
  twold::code_column(marker(k, c.freqs), pedigree_data::work, room, c.column);
  c.locus = k;
}

// `dis r2` and `dis dpr`: one row per active autosomal marker, its value
// with every earlier one and 1 on the diagonal.
void matrix(std::int32_t selector, twold::Work& room) {
  using namespace locus_data;
  outstream::line();
  outstream::line(selector == ld2::select_r2 ? "Intermarker r2" : "Intermarker Hedrick D'");
  outstream::line();
  // Each marker's frequencies and genotypes are read once.
  std::vector<std::int32_t> markers;
  for (std::int32_t k = 1; k <= nloci; ++k)
    if (locus_types::isautosomal(loctyp[ix(k)])) markers.push_back(k);
  std::vector<twold::Coded> coded(markers.size());
  const twold::Options o = options(selector, -2);
  const markerscan::Scan_guard scan;
  std::string row;
  if (room.from_records && twold::quiet_pairs(o)) {
    // From the records: every marker coded on the threads, then the rows a
    // few at a time, their values worked out on the threads and printed in
    // turn.
    twold::code_records(markers, locpos, loctyp, interpreter::freqmode, pedigree_data::work, room, coded);
    // (A piece's rows are taken against each earlier column in turn, so
    // that a column is read from memory once for the piece, not once a row:
    // the rows' planes stay in the processor's cache.)
    constexpr std::size_t most_values = std::size_t{1} << 20, grain = 16;
    std::vector<double> values;
    twold::Rooms rooms(room);
    for (std::size_t first = 0; first < markers.size() && interrupt::irupt == 0;) {
      // Rows first..end-1: row i holds i values, from offset (i - first) * first + ...
      std::size_t end = first + 1, n = first;
      while (end < markers.size() && n + end <= most_values) n += end++;
      values.assign(n, 0.0);
      const auto at = [&](std::size_t i) { return (i - first) * first + (i - first) * (i - first - 1) / 2; };
      parallel::for_ranges(end - first, grain, [&](std::size_t from, std::size_t to) {
        const twold::Rooms::Held held(rooms);
        twold::Work& own = held.room();
        for (std::size_t top = first + from; top < first + to; top += grain) {
          const std::size_t bottom = std::min(first + to, top + grain);
          for (std::size_t j = 0; j + 1 < bottom; ++j) {
            const twold::Coded& cj = coded[j];
            for (std::size_t i = std::max(top, j + 1); i < bottom; ++i) {
              const twold::Coded& ci = coded[i];
              twold::twold(o, marker(ci.locus, ci.freqs), ci.column, marker(cj.locus, cj.freqs), cj.column,
                           pedigree_data::work, own, values[at(i) + j]);
            }
          }
        }
      });
      for (std::size_t i = first; i < end && interrupt::irupt == 0; ++i) {
        row.assign(text::pad(loc[ix(markers[i])], 10));
        for (std::size_t j = 0; j < i; ++j) {
          row += ' ';
          formatter::put_fw(row, values[at(i) + j], 5, 3);
        }
        row += " 1";
        outstream::line(row);
      }
      first = end;
    }
    return;
  }
  for (std::size_t i = 0; i < markers.size() && interrupt::irupt == 0; ++i) {
    twold::Coded& ci = coded[i];
    code(markers[i], ci, room);
    row.assign(text::pad(loc[ix(markers[i])], 10));
    for (std::size_t j = 0; j < i && interrupt::irupt == 0; ++j) {
      const twold::Coded& cj = coded[j];
      double v = 0.0;
      twold::twold(o, marker(ci.locus, ci.freqs), ci.column, marker(cj.locus, cj.freqs), cj.column,
                   pedigree_data::work, room, v);
      row += ' ';
      formatter::put_fw(row, v, 5, 3);
    }
    row += " 1";
    outstream::line(row);
  }
}

// Pairs of a block worked out ahead on the threads, each thread with a
// room of its own (a copy of the scan's), then taken in order: each pair's
// value and the summary lines it prints.
class Ahead_pairs {
 public:
  // work(i, own, value, lines) for the pairs i of [0, n), own the room
  // the thread holds; with order, in pieces of `grain` of order[0..n-1]
  // (a permutation of [0, n)), else of [0, n) itself.
  template <class Work>
  void compute(std::size_t n, twold::Rooms& rooms, Work&& work, std::span<const std::uint32_t> order = {},
               std::size_t grain = 64) {
    value_.assign(n, 0.0);
    piece_.assign(n, 0);
    begin_.assign(n, 0);
    end_.assign(n, 0);
    const std::size_t pieces = n / grain + 1;
    if (text_.size() < pieces) text_.resize(pieces);
    parallel::for_ranges(n, grain, [&](std::size_t from, std::size_t to) {
      const twold::Rooms::Held own(rooms);
      const std::size_t k = from / grain;
      std::string& text = text_[k];
      text.clear();
      for (std::size_t at = from; at < to; ++at) {
        const std::size_t i = order.empty() ? at : order[at];
        begin_[i] = text.size();
        work(i, own, value_[i], text);
        piece_[i] = static_cast<std::uint32_t>(k);
        end_[i] = text.size();
      }
    });
  }
  double value(std::size_t i) const { return value_[i]; }
  // The lines of pair i.
  std::string_view lines(std::size_t i) const {
    return std::string_view(text_[piece_[i]]).substr(begin_[i], end_[i] - begin_[i]);
  }

 private:
  std::vector<double> value_;
  std::vector<std::uint32_t> piece_;
  std::vector<std::size_t> begin_, end_;
  std::vector<std::string> text_;
};

// The adjacent pairs (mode 3) or every pair (mode 4) of the SNPs from the
// records at the summary verbosities (twold::summary_pairs): the pairs
// worked out ahead a block at a time on the threads, then stored and
// printed in order, as the scan that takes them one by one gives them.
// That scan reads a pair's markers as it meets them, keeping the two last
// read: the adjacent pairs read each marker once, every pair reads the
// second marker of each pair again (but for the last pair), and each
// reading takes its draws from the generator (twold::draw_trios).  Here
// each marker is read once, and the generator is left where those
// readings leave it.
void pairs_ahead(int mode, const twold::Options& o, std::int32_t selector, twold::Work& room) {
  using namespace locus_data;
  const ped_class::Ped_data& work = pedigree_data::work;
  markerscan::Ahead_lines out;
  Ahead_pairs ahead;
  // (Made once the scan has found its families.)
  std::unique_ptr<twold::Rooms> rooms;
  const twold::Coded* last1 = nullptr;
  const twold::Coded* last2 = nullptr;
  std::vector<std::int32_t> place(ix(nloci) + 1, -1);  // [k] marker k's place in the order
  if (mode == 3) {
    twold::Ahead coded;
    for (std::int32_t k = 1; k <= nloci; ++k) {
      if (!locus_types::isactdip(loctyp[ix(k)])) continue;
      place[ix(k)] = static_cast<std::int32_t>(coded.order.size());
      coded.order.push_back(k);
    }
    // Pair i: the markers at places i - 1 and i, worked out for the places
    // of the block coded last.
    markerscan::each_pair(text::rtrim(iobuff::lin), {.kind = selector}, mode, missing, missing,
                          [&](std::int32_t first, std::int32_t second, double& stat) {
                            // (The first marker's place first, as the scan
                            // that reads them one by one codes them.)
                            const auto i = ix(place[ix(second)]);
                            const bool fresh =
                                twold::advance(coded, ix(place[ix(first)]), locpos, loctyp, interpreter::freqmode,
                                               work, room);
                            if (twold::advance(coded, i, locpos, loctyp, interpreter::freqmode, work, room) || fresh) {
                              out.flush();
                              if (!rooms) rooms = std::make_unique<twold::Rooms>(room);
                              ahead.compute(coded.end - coded.first, *rooms,
                                            [&](std::size_t j, const twold::Rooms::Held& own, double& v,
                                                std::string& lines) {
                                              const std::size_t at = coded.first + j;
                                              if (at == 0) return;
                                              const twold::Coded& a = twold::coded_at(coded, at - 1);
                                              const twold::Coded& b = twold::coded_at(coded, at);
                                              twold::twold(o, marker(a.locus, a.freqs), a.column,
                                                           marker(b.locus, b.freqs), b.column, work, own.room(), v,
                                                           lines);
                                            });
                            }
                            const std::size_t j = i - coded.first;
                            out.add(ahead.lines(j));
                            statresults::pval = ahead.value(j);
                            stat = statresults::pval;
                            last1 = &twold::coded_at(coded, i - 1);
                            last2 = &twold::coded_at(coded, i);
                          });
    out.flush();
    if (last1 != nullptr) alleles_class::allele_buffer = last1->freqs;
    if (last2 != nullptr) alleles_class::allele_buffer2 = last2->freqs;
    return;
  }
  // Every pair: each marker read once (as the scan starts, its families
  // then found for it), with the draws a reading of it takes.
  std::vector<std::int32_t> markers;
  for (std::int32_t k = 1; k <= nloci; ++k) {
    if (!locus_types::isactdip(loctyp[ix(k)])) continue;
    place[ix(k)] = static_cast<std::int32_t>(markers.size());
    markers.push_back(k);
  }
  std::vector<twold::Coded> coded;
  std::vector<std::int64_t> draws;
  // The pairs of a block, as the scan meets them: the places of the two
  // markers, and the draws taken up to the pair's end.
  struct Pair {
    std::uint32_t a = 0, b = 0;
    std::int64_t drawn = 0;
  };
  // (Blocks of some 2^20 words of a column's planes each, so that an
  // interrupt waits for a few milliseconds' work at most.)
  std::size_t block = 1024;
  std::vector<Pair> pending;
  // The pairs' order of working out: tiles of the second markers' places.
  constexpr std::size_t tile = 16;
  std::vector<std::uint32_t> order, tile_start;
  // The scan's own walk, run ahead of it: the pair modes' state and the
  // two markers held (their places, -1 none).
  int walk_mode = mode;
  std::int32_t walk_first = missing, walk_second = missing;
  bool walk_done = false;
  const std::int32_t walk_last = markerscan::last_pair_marker();
  std::array<std::int32_t, 2> held{-1, -1};
  std::int64_t drawn = 0;
  const auto fetch = [&](std::int32_t m, std::int32_t keep) {
    if (held[0] == m || held[1] == m) return;
    held[held[0] == keep ? 1 : 0] = m;
    drawn += draws[ix(m)];
  };
  const auto next_block = [&]() {
    if (coded.empty()) {
      twold::code_records(markers, locpos, loctyp, interpreter::freqmode, work, room, coded, false);
      draws.resize(markers.size());
      std::int32_t words = 1;
      for (std::size_t i = 0; i < markers.size(); ++i) {
        draws[i] = twold::trio_draws(room, coded[i].column);
        words = std::max(words, coded[i].column.words);
      }
      rooms = std::make_unique<twold::Rooms>(room);
      block = std::clamp((std::size_t{1} << 20) / static_cast<std::size_t>(words), std::size_t{1024},
                         std::size_t{1} << 16);
    }
    pending.clear();
    while (pending.size() < block && !walk_done) {
      locus_list::ldlist(walk_mode, walk_first, walk_second, walk_last, loctyp, walk_done);
      if (walk_done) break;
      const std::int32_t a = place[ix(walk_first)], b = place[ix(walk_second)];
      fetch(a, b);
      fetch(b, a);
      pending.push_back({static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b), drawn});
    }
    // Worked out by the tile of their second marker, in the walk's order
    // within it: a piece's pairs then share a few columns at each end, read
    // from memory once for the piece and kept in the processor's cache.
    tile_start.assign(markers.size() / tile + 2, 0);
    for (const Pair& p : pending) ++tile_start[p.b / tile + 1];
    for (std::size_t t = 1; t < tile_start.size(); ++t) tile_start[t] += tile_start[t - 1];
    order.resize(pending.size());
    for (std::size_t j = 0; j < pending.size(); ++j)
      order[tile_start[pending[j].b / tile]++] = static_cast<std::uint32_t>(j);
    ahead.compute(
        pending.size(), *rooms,
        [&](std::size_t j, const twold::Rooms::Held& own, double& v, std::string& lines) {
          const twold::Coded& c1 = coded[pending[j].a];
          const twold::Coded& c2 = coded[pending[j].b];
          twold::twold(o, marker(c1.locus, c1.freqs), c1.column, marker(c2.locus, c2.freqs), c2.column, work,
                       own.room(), v, lines);
        },
        order, tile * tile);
  };
  std::size_t next = 0;
  std::int64_t taken = 0;
  markerscan::each_pair(text::rtrim(iobuff::lin), {.kind = selector}, mode, missing, missing,
                        [&](std::int32_t, std::int32_t, double& stat) {
                          if (next == pending.size()) {
                            out.flush();
                            next_block();
                            next = 0;
                          }
                          const Pair& p = pending[next];
                          out.add(ahead.lines(next));
                          statresults::pval = ahead.value(next);
                          stat = statresults::pval;
                          taken = p.drawn;
                          last1 = &coded[p.a];
                          last2 = &coded[p.b];
                          ++next;
                        });
  out.flush();
  twold::take_draws(taken);
  if (last1 != nullptr) alleles_class::allele_buffer = last1->freqs;
  if (last2 != nullptr) alleles_class::allele_buffer2 = last2->freqs;
}

// The pair scan of pair mode `mode` (locus_list::ldlist) from m1, m2.
void pairs(int mode, std::int32_t m1, std::int32_t m2, std::int32_t selector, twold::Work& room) {
  using namespace locus_data;
  const std::int32_t plevel = interpreter::plevel;
  if (plevel <= 0) twold::head();
  const twold::Options o = options(selector, plevel);
  if (room.from_records && (mode == 3 || mode == 4) && twold::summary_pairs(o)) {
    pairs_ahead(mode, o, selector, room);
    return;
  }
  // The two markers last read: a marker met in consecutive pairs (the
  // adjacent pairs, the fixed marker of the other modes) is read once.
  std::array<twold::Coded, 2> held;
  // From the records, the adjacent pairs take their markers in order:
  // coded ahead a block at a time.
  twold::Ahead ahead;
  std::vector<std::int32_t> place;  // [k] marker k's place in ahead.order
  if (room.from_records && mode == 3) {
    place.assign(ix(nloci) + 1, -1);
    for (std::int32_t k = 1; k <= nloci; ++k) {
      if (!locus_types::isactdip(loctyp[ix(k)])) continue;
      place[ix(k)] = static_cast<std::int32_t>(ahead.order.size());
      ahead.order.push_back(k);
    }
  }
  const auto fetch = [&](std::int32_t k, std::int32_t keep) -> const twold::Coded& {
    if (!place.empty() && place[ix(k)] >= 0) {
      const auto i = ix(place[ix(k)]);
      (void)twold::advance(ahead, i, locpos, loctyp, interpreter::freqmode, pedigree_data::work, room);
      return twold::coded_at(ahead, i);
    }
    for (twold::Coded& c : held)
      if (c.locus == k) return c;
    twold::Coded& c = held[0].locus == keep ? held[1] : held[0];
    code(k, c, room);
    return c;
  };
  const twold::Coded* last1 = nullptr;
  const twold::Coded* last2 = nullptr;
  markerscan::each_pair(text::rtrim(iobuff::lin), {.kind = selector}, mode, m1, m2,
                        [&](std::int32_t first, std::int32_t second, double& stat) {
                          const twold::Coded& c1 = fetch(first, second);
                          const twold::Coded& c2 = fetch(second, first);
                          twold::twold(o, marker(first, c1.freqs), c1.column, marker(second, c2.freqs), c2.column,
                                       pedigree_data::work, room, statresults::pval);
                          stat = statresults::pval;
                          last1 = &c1;
                          last2 = &c2;
                        });
  // The working frequencies are the last pair's, as after a scan that
  // counts them pair by pair.
  if (last1 != nullptr) alleles_class::allele_buffer = last1->freqs;
  if (last2 != nullptr) alleles_class::allele_buffer2 = last2->freqs;
}

int do_dis() {
  using namespace interpreter;
  using namespace locus_data;
  // Typed-in counts: one or two numbers of alleles.
  if ((narg == 2 || narg == 3) && numwords::is_strict_int(word(2))) {
    const std::int32_t k1 = ival(word(2));
    const std::int32_t k2 = narg == 3 ? ival(word(3)) : k1;
    if (k1 < 2 || k2 < 2) {
      outstream::line("ERROR: Need both loci polymorphic.");
      return dispatch::ended;
    }
    free_reader::Free_reader input{5, {}, 0};
    (void)(ld2::ldp(k1, k2, plevel, input) != status::ok);  // a failed read is reported by ldp
    return dispatch::ended;
  }
  if (red == 0) {
    outstream::line("ERROR: Need numbers or dataset read in.");
    return dispatch::ended;
  }
  // The pair scans of SNPs still held as .bed records read the records;
  // anything else reads the store's columns.
  twold::Work room;
  const bool records = narg < 4 && twold::records_serve(pedigree_data::work, room, plevel,
                                                        freqmode == allele_frequencies::freq_unweighted, loctyp,
                                                        locpos, nloci);
  if (pedigree_data::work.pending.count > 0 && !records &&
      pending_snps::settle(pedigree_data::work) != status::ok) {
    outstream::line("ERROR: Could not store the genotypes of the SNPs read.");
    return dispatch::ended;
  }
  const std::string dashes(51, '-');
  outstream::line();
  outstream::line(dashes);
  outstream::line("Inter-marker allelic association analysis");
  outstream::line(dashes);
  outstream::line();
  if (narg >= 4) {
    locus_list::loadnam(2, narg, words, nloci, loc, lochash, loctyp, group, map, locstat, wloc, nord, locord, 0, 1);
    hapassoc::hapassoc(nord, locord, locus_data::view(), pedigree_data::work, statresults::pval, plevel);
    return dispatch::ended;
  }
  const std::string w2(word(2));
  if (narg == 2) {
    if (w2.starts_with("all")) {
      pairs(4, missing, missing, ld2::select_p, room);
      return dispatch::ended;
    }
    if (w2 == "r2") {
      matrix(ld2::select_r2, room);
      return dispatch::ended;
    }
    if (w2.starts_with("dpr")) {
      matrix(ld2::select_dprime, room);
      return dispatch::ended;
    }
  }
  int mode = 3;
  std::int32_t selector = ld2::select_p;
  std::int32_t m1 = missing, m2 = missing;
  if (narg >= 2) {
    int first = 2;
    if (w2 == "r2") {
      selector = ld2::select_r2;
      first = 3;
    } else if (w2.starts_with("dpr")) {
      selector = ld2::select_dprime;
      first = 3;
    }
    if (!lochash.uptodate) lochash_class::make_lochash(nloci, loc, lochash);
    if (first <= narg) locus_list::gettrait(word(first), 1, 2, nloci, loc, lochash, loctyp, m1, plevel);
    if (first + 1 <= narg) locus_list::gettrait(word(first + 1), 1, 2, nloci, loc, lochash, loctyp, m2, plevel);
    if (m1 != missing) mode = m2 != missing ? 1 : 2;
    if (mode != 1) m2 = missing;
  }
  pairs(mode, m1, m2, selector, room);
  return dispatch::ended;
}

int do_nef() {
  using namespace interpreter;
  using namespace locus_data;
  double alpha = 0.05, window = 1.0;
  if (narg >= 2) {
    alpha = fval(word(2));
    if (!(alpha > 0.0)) alpha = 0.05;
    if (!(alpha < 1.0)) {
      outstream::line("ERROR: The experiment-wide critical P must lie between 0 and 1.");
      return dispatch::ended;
    }
  }
  if (narg >= 3) {
    window = fval(word(3)) * genetic_maps::mapconstant;
    if (!(window > 0.0)) window = 1.0;
  }
  if (pedigree_data::work.pending.count > 0 && pending_snps::settle(pedigree_data::work) != status::ok) {
    outstream::line("ERROR: Could not store the genotypes of the SNPs read.");
    return dispatch::ended;
  }
  moskvina::moskvina(window, alpha, maxhap, locus_data::view(), locord, map, pedigree_data::work, statresults::statval,
                     plevel);
  return dispatch::ended;
}

}  // namespace

void register_commands() {
  dispatch::add("dis", do_dis);
  dispatch::add("ld", do_dis);
  dispatch::add("nef", do_nef);
  // SNPs are compared from their records where every SNP is one
  // (twold::records_serve); otherwise the columns are written first.
  dispatch::leave_records("dis", "", dispatch::always);
  dispatch::leave_records("ld", "", dispatch::always);
}

}  // namespace commands_disequilibrium
