// The marker scan: the one skeleton of every command that tests the markers
// one after another (`tdt`, `hrr`, `hwe`, and every scan to come).  A scan
// has three parts, and each lives here once:
//  - the loop: the per-locus statistic store is opened with a description
//    (the command line), then the test runs for every marker of the scan's
//    class (active diploid, isactdip, unless told), in locus order or in the
//    order of a locus list, with its store slot; a pending interrupt skips
//    the markers still to come; a P-value stored above 1 is stored as 1;
//  - the summary table printed at verbosity -1 and 0: a header of fixed
//    columns and one line per test (head, line, untested);
//  - the Monte Carlo stop rule, in numerics/montecarlo.hpp
//    (montecarlo::mcmore, with mccount or mcadd), which every test's
//    simulation uses.
//
// A scan command does:
//   tdt::tdthead(...);                             // its own title lines,
//                                                  // markerscan::head among them
//   markerscan::each_marker(description, [&](std::int32_t m, double& stat) {
//     dotdt(..., stat, plevel);                    // one marker, its slot
//   });
// and the test, at verbosity -1 and 0, ends with
//   if (markerscan::summary_level(plevel))
//     markerscan::line(columns, {name, typed, nparam, chisq, asy, emp, iters, "HWE"});
// A scan over a locus list (hwe) uses each_listed(description, nord,
// locord, test) instead.  A scan over pairs of markers (the disequilibrium
// commands) uses
//   markerscan::each_pair(description, {.kind = selector}, mode, m1, m2,
//                         [&](std::int32_t first, std::int32_t second, double& stat) {...});
// with the pair modes of locus_list::ldlist (1 the pair m1, m2; 2 m1 with
// every other marker; 3 adjacent markers; 4 every pair), each pair's
// result stored in its second marker's slot.
//
// Scan_options, given between the description and the test (of either
// loop), change the loop:
//  - another class of markers:
//      each_marker(description, {.markers = Marker_class::autosomal}, test);
//    visits the active autosomal markers only (either store); xlinked,
//    mitochondrial and ylinked likewise (a Y-haplotype scan takes ylinked);
//  - the store kept: each_marker({}, {.keep_store = true}, test) neither
//    empties the store nor changes its description or kind; the test writes
//    the slots of the markers it visits, every other slot keeps its value;
//  - a statistic that is not a P-value:
//      each_marker(description, {.kind = 1}, test);
//    opens the store with kind 1, and a value stored above 1 stays as it is
//    (only kind 0 is bounded at 1);
//  - the best results after the last marker:
//      each_marker(description, {.best = 5, .plevel = plevel}, test);
//    lists the 5 best results, as `sum 5` does (statistic_store::sumstat(5,
//    plevel)), when plevel is below -1 and loci are declared, also after an
//    interrupt.
// The options combine: {.markers = Marker_class::autosomal, .kind = 2}.
//
// A test whose work for a marker reads the dataset and writes nothing but
// its own result may have it done ahead, on several threads
// (parallel::for_ranges), block by block: ahead(from, to, loci) works out
// the slots from..to-1 of a block (loci[slot] the marker there, 0 one the
// scan does not visit), then test(slot, m, stat) runs for each marker of
// the block on the calling thread, in order, as the plain loop runs it
// (printing and storing; a pending interrupt skips the markers still to
// come, and no further block is worked out).  A piece has at least
// ahead_grain slots, so from / ahead_grain tells it from every other piece
// of the block (the index of a work room of its own, say):
//   std::vector<Result> r(std::min(nord, markerscan::ahead_block));
//   std::vector<Room> rooms(r.size() / markerscan::ahead_grain + 1);
//   markerscan::each_listed(description, {}, nord, locord,
//       [&](std::size_t from, std::size_t to, const std::int32_t* loci) {
//         Room& room = rooms[from / markerscan::ahead_grain];
//         for (std::size_t s = from; s < to; ++s)
//           if (loci[s] != 0) r[s] = work_out(loci[s], room);
//       },
//       [&](std::size_t slot, std::int32_t m, double& stat) { stat = print(r[slot]); });
// each_marker(description, o, ahead, test) is the same over loci 1..nloci.
// in_blocks(n, block, ahead, serial) is the same walk over places 1..n
// without the store, for a loop of another kind (a filter).
//
// Summary table, with the columns {"Genos ", "Chi-square", 6, ' '} of hwe:
//   ""
//   "Marker               Typed  Genos  Chi-square Asy P  Emp P  Iters"
//   "-------------------- ------ ------ ---------- ------ ------ ------"
//   "rs1                    1999      3        0.4 0.8101 1.0000      0 HWE .  "
// Fields of a line, each followed by the separator: the name in 20
// characters (longer names keep 20), typed and nparam in 6 columns, the
// statistic F10.1, the asymptotic and empirical P-values as pstring gives
// them, the replicates in `width` columns (6 unless told), the tag; then the
// significance flag teststats::phist(asy, emp), or the given flag.  The separator is
// the interpreter's `set tab` character (outstream::tabsep) for most scans.
//
// Other heads of the same columns, and fewer columns:
//  - {.nparam = "NAff  ", .iters = 6, .typed = "Nobs  "} heads
//      "Marker               Nobs   NAff   Chi-square Asy P  Emp P  Iters"
//    (a survival scan); .statistic = "lod score ", .asy = "Wald P" and
//    .emp = "ST-P" likewise (heads of at most their columns' widths);
//  - {.nparam = "Allele", .iters = 0, .emp = {}} has neither an empirical P
//    nor an Iters column:
//      "Marker               Typed  Allele Chi-square Asy P "
//      "-------------------- ------ ------ ---------- ------"
//      "m1                       40      2        5.1 0.0050 Sch *  "
//    the flag then being phist(asy, asy).
// A table of another layout (regression, homozygosity, F-statistics) gets
// its head from head_of: "Marker" in 20 characters, then for each column a
// blank and its heading; under them 20 dashes and, for each column, a blank
// and its dashes.  {{"Allele", 6}, {"AF  ", 4}, {"Typed ", 6}} heads
//   "Marker               Allele AF   Typed "
//   "-------------------- ------ ---- ------"
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/locus_data.hpp"
#include "dataset/locus_list.hpp"
#include "dataset/locus_types.hpp"
#include "foundations/basics.hpp"
#include "foundations/parallel.hpp"
#include "foundations/timelib.hpp"

namespace markerscan {

// The columns of a scan's summary table.  typed, asy and emp default to the
// heads of the usual table, so a record that gives only the first four
// members heads that table.
struct Columns {
  std::string_view nparam = "NParam";         // third column's head, 6 characters
  std::string_view statistic = "Chi-square";  // fourth column's head, 10 characters
  int iters = 8;                              // dashes under "Iters"; 0: no Iters column
  char sep = ' ';                             // field separator of the lines
  std::string_view typed = "Typed ";          // second column's head, 6 characters
  std::string_view asy = "Asy P ";            // the asymptotic P's head, 6 characters
  std::string_view emp = "Emp P ";            // the empirical P's head, at most 6
                                              // characters; empty: no such column
};

// Heads that several scans share: the count of observations a fit used,
// in the typed column, and the P-value of a Wald test, in the asymptotic
// column:
//   {.nparam = "NAff  ", .iters = 6, .typed = nobs_head, .asy = wald_head}
// heads "Marker               Nobs   NAff   Chi-square Wald P Emp P  Iters".
inline constexpr std::string_view nobs_head = "Nobs  ";
inline constexpr std::string_view wald_head = "Wald P";

// One column of a table of another layout: its heading as the heading line
// shows it over the column (it may be shorter than the dashes), and the
// dashes under it.
struct Heading {
  std::string_view text;
  int dashes = 6;
};

// One line of the table.
struct Summary {
  std::string_view name;  // the marker's name
  std::int64_t typed = 0;
  std::int64_t nparam = 0;
  double statistic = 0.0;
  double asy = 1.0;
  double emp = 1.0;
  std::int64_t iters = 0;
  std::string_view tag;   // "HWE", "TDT-All  ", ...
  // Printed in place of the asymptotic P when not empty (a marker that gave
  // no P: "-     ").
  std::string_view asy_text{};
  // Printed in place of nparam when not empty (a count the test does not
  // have: "   -  ").
  std::string_view nparam_text{};
};

// True at the verbosities that print the summary table (-1 and 0).
inline bool summary_level(std::int32_t plevel) { return plevel == -1 || plevel == 0; }

// The table's head: an empty line, the column names and the dashes.
void head(const Columns& c);
// The head of a table of another layout: an empty line, "Marker" in 20
// characters followed by a blank and the heading of each column, then 20
// dashes followed by a blank and the dashes of each column.
void head_of(std::span<const Heading> columns);
// One test's line: the replicate count in `width` columns (more when its
// digits need them), then the flag
// (empty: phist(asy, emp)).
void line(const Columns& c, const Summary& s, int width = 6, std::string_view flag = {});
// The same line and its end ('\n') added to out, printing nothing: a scan
// may build its lines on several threads (it reads only its arguments).
void format_line(const Columns& c, const Summary& s, std::string& out, int width = 6,
                 std::string_view flag = {});
// The line of a test that could not be computed: the statistic and both
// P-values shown as "-", the replicates 0 (6 columns) and no flag; a
// column the table does not have is left out.
void untested(const Columns& c, std::string_view name, std::int64_t typed, std::int64_t nparam,
              std::string_view tag);
// The line of a test that had nothing to test (a survival scan's marker
// with one genotype): the statistic as given (F10.1), both P-values as
// " -    ", the replicates 0 (6 columns), the tag and no flag.
//   "m1                        0      0        0.0  -      -          0 Surv "
void untested(const Columns& c, std::string_view name, std::int64_t typed, std::int64_t nparam,
              double statistic, std::string_view tag);

// The classes of markers a scan visits, all of them active and in either
// genotype store.
enum class Marker_class {
  active_diploid,  // autosomal and X-linked (isactdip)
  autosomal,       // autosomal only (stratified, sib-pair and linkage scans)
  xlinked,         // X-linked only
  mitochondrial,   // mitochondrial haploid markers
  ylinked,         // Y-linked haploid markers
};

// Whether a locus of type code `code` belongs to class c.
inline bool in_class(std::int32_t code, Marker_class c) {
  switch (c) {
    case Marker_class::active_diploid: return locus_types::isactdip(code);
    case Marker_class::autosomal: return locus_types::isautosomal(code);
    case Marker_class::xlinked: return locus_types::isxlinked(code);
    case Marker_class::mitochondrial: return locus_types::ismitochond(code);
    case Marker_class::ylinked: return locus_types::isylinked(code);
  }
  return false;
}

// Whether locus m takes part in a scan (of class c) now.
inline bool scanned(std::int32_t m, Marker_class c) {
  return in_class(locus_data::loctyp[basics::ix(m)], c) && interrupt::irupt == 0;
}
inline bool scanned(std::int32_t m) { return scanned(m, Marker_class::active_diploid); }

// How a scan runs beyond its defaults (see the examples at the top).
struct Scan_options {
  Marker_class markers = Marker_class::active_diploid;  // the markers visited
  // The store left as it is (description, kind and every slot the scan
  // does not visit); the description given to the loop is then not used.
  bool keep_store = false;
  // The kind of the values the test stores (locus_data::locstat_typ): 0
  // P-values, never stored above 1; 1 continuous values; 2 and more counts
  // or codes.  An opened store takes this kind.
  std::int32_t kind = 0;
  // After the last marker, at plevel below -1 and with loci declared, the
  // listing of this many best results (statistic_store::sumstat); 0 none.
  std::int32_t best = 0;
  std::int32_t plevel = 0;  // the verbosity the listing is given
};

// The scan under way: its number while each_marker or each_listed runs
// (scans are numbered from 1 as they start), 0 outside a scan.  A test keeps
// the work that depends on the dataset and the command's settings but not on
// the marker (the trios of tdt, the members hwe counts) under this number and
// builds it again when the number (or a setting) changes; outside a scan, on
// every call.  The dataset does not change while a scan runs.
extern std::uint64_t current_scan;

// Marks the scan under way for as long as it lives.
class Scan_guard {
 public:
  Scan_guard();
  ~Scan_guard();
  Scan_guard(const Scan_guard&) = delete;
  Scan_guard& operator=(const Scan_guard&) = delete;
};

// A P-value (store of kind 0) is never stored above 1: a test whose sum of
// probabilities rounds above 1 stores 1.
inline void bound_pvalue(double& stat, std::int32_t kind) {
  if (kind == 0 && stat > 1.0) stat = 1.0;
}
inline void bound_pvalue(double& stat) { bound_pvalue(stat, locus_data::locstat_typ); }

// The start and the end of a loop: the store opened (unless kept), and the
// listing of the best results.
void open_scan(std::string_view description, const Scan_options& o);
void close_scan(const Scan_options& o);
// At a pending interrupt, the note that the scan was cut short (its list
// of markers is incomplete), after its last line and before the listing
// of its best results:
//   ""
//   "NOTE:  Scan interrupted: the markers after the last one listed were not tested."
// Nothing otherwise.  A scan whose lines are worked out ahead on several
// threads calls it once its lines are printed.
void note_interrupted();

// The loop both forms share: the i-th locus looked at is at(i), i = 1..n.
template <class At, class Test>
void scan_loci(std::string_view description, const Scan_options& o, std::int32_t n, At at,
               Test& test) {
  open_scan(description, o);
  {
    const Scan_guard scan;
    for (std::int32_t i = 1; i <= n; ++i) {
      const std::int32_t m = at(i);
      if (!scanned(m, o.markers)) continue;
      double& stat = locus_data::locstat[basics::ix(m)];
      test(m, stat);
      bound_pvalue(stat, o.kind);
    }
  }
  close_scan(o);
}

// The loop over loci 1..nloci: the statistic store opened with description,
// then test(m, locstat(m)) for each scanned marker m.
template <class Test>
void each_marker(std::string_view description, const Scan_options& o, Test&& test) {
  scan_loci(description, o, locus_data::nloci, [](std::int32_t i) { return i; }, test);
}
template <class Test>
void each_marker(std::string_view description, Test&& test) {
  each_marker(description, Scan_options{}, test);
}

// The same over the loci order(1..n) of a locus list.
template <class Test>
void each_listed(std::string_view description, const Scan_options& o, std::int32_t n,
                 const std::vector<std::int32_t>& order, Test&& test) {
  scan_loci(description, o, n, [&order](std::int32_t j) { return order[basics::ix(j)]; }, test);
}
template <class Test>
void each_listed(std::string_view description, std::int32_t n,
                 const std::vector<std::int32_t>& order, Test&& test) {
  each_listed(description, Scan_options{}, n, order, test);
}

// The last active diploid marker (0 none): the last that a pair of
// locus_list::ldlist can take.
inline std::int32_t last_pair_marker() {
  const std::vector<std::int32_t>& t = locus_data::loctyp;
  std::int32_t k = locus_data::nloci;
  while (k >= 1 && (basics::ix(k) >= t.size() || !locus_types::isactdip(t[basics::ix(k)]))) --k;
  return k;
}

// The loop over pairs of active diploid markers (locus_list::ldlist, pair
// mode 1 to 4; m1 and m2 the given pair, m2 missing for mode 2): the store
// opened as each_marker opens it, then test(first, second, locstat(second))
// for each pair until the last pair or a pending interrupt.
template <class Test>
void each_pair(std::string_view description, const Scan_options& o, int mode, std::int32_t m1, std::int32_t m2,
               Test&& test) {
  open_scan(description, o);
  {
    const Scan_guard scan;
    bool finished = false;
    std::int32_t first = m1, second = m2;
    // (No pair reaches past the last active diploid marker: the walk need
    // not look beyond it for the next one.)
    const std::int32_t last = last_pair_marker();
    while (interrupt::irupt == 0) {
      locus_list::ldlist(mode, first, second, last, locus_data::loctyp, finished);
      if (finished) break;
      double& stat = locus_data::locstat[basics::ix(second)];
      test(first, second, stat);
      bound_pvalue(stat, o.kind);
    }
  }
  close_scan(o);
}

// The markers of a block worked out ahead, and of a piece of it (one
// thread's share at a time): a block is a few milliseconds of work, so
// that an interrupt stops the work soon, while handing a block to the
// threads costs a fraction of it; pieces enough to share a block among the
// threads.
inline constexpr std::int32_t ahead_block = 16384;
inline constexpr std::size_t ahead_grain = 256;

// Places 1..n in blocks of `block`: for each block [first, end),
// ahead(first, from, to) for pieces [from, to) of its places on up to
// parallel::workers() threads (pieces of at least ahead_grain places, so
// that (from - first) / ahead_grain tells a piece from every other of the
// block), then serial(first, end) on the calling thread.  A pending
// interrupt stops the walk between blocks (serial polls within one).
//   markerscan::in_blocks(nloci, markerscan::ahead_block,
//       [&](std::int32_t first, std::int32_t from, std::int32_t to) {
//         for (std::int32_t k = from; k < to; ++k) r[k - first] = judge(k);
//       },
//       [&](std::int32_t first, std::int32_t end) {
//         for (std::int32_t k = first; k < end && interrupt::irupt == 0; ++k) use(k, r[k - first]);
//       });
template <class Ahead, class Serial>
void in_blocks(std::int32_t n, std::int32_t block, Ahead&& ahead, Serial&& serial) {
  for (std::int32_t first = 1; first <= n && interrupt::irupt == 0; first += block) {
    const std::int32_t end = std::min(n, first + block - 1) + 1;
    parallel::for_ranges(basics::ix(end - first), ahead_grain, [&](std::size_t s, std::size_t e) {
      ahead(first, first + static_cast<std::int32_t>(s), first + static_cast<std::int32_t>(e));
    });
    serial(first, end);
  }
}

// The loop of scan_loci with its markers worked out ahead, block by block
// (see the example at the top).
template <class At, class Ahead, class Test>
void scan_loci_ahead(std::string_view description, const Scan_options& o, std::int32_t n, At at,
                     Ahead& ahead, Test& test) {
  open_scan(description, o);
  {
    const Scan_guard scan;
    std::vector<std::int32_t> loci(basics::ix(std::min(n, ahead_block)));
    in_blocks(
        n, ahead_block,
        [&](std::int32_t first, std::int32_t from, std::int32_t to) {
          for (std::int32_t i = from; i < to; ++i) {
            const std::int32_t m = at(i);
            loci[basics::ix(i - first)] = in_class(locus_data::loctyp[basics::ix(m)], o.markers) ? m : 0;
          }
          ahead(basics::ix(from - first), basics::ix(to - first), loci.data());
        },
        [&](std::int32_t first, std::int32_t end) {
          for (std::int32_t i = first; i < end; ++i) {
            const std::int32_t m = at(i);
            if (!scanned(m, o.markers)) continue;
            double& stat = locus_data::locstat[basics::ix(m)];
            test(basics::ix(i - first), m, stat);
            bound_pvalue(stat, o.kind);
          }
        });
  }
  close_scan(o);
}

// The summary lines of markers worked out ahead, taken in marker order on
// the calling thread and printed a few hundred at a time: add(line) keeps
// a line (with its end), flush() prints what is kept, as a scan does
// before it prints anything else and at its end.
//   markerscan::Ahead_lines out;
//   out.add(line_built_ahead);  // ...
//   out.flush();
class Ahead_lines {
 public:
  void add(std::string_view text);
  void flush();

 private:
  std::string lines_;
};

// each_marker with its markers worked out ahead: ahead(from, to, loci) on
// several threads, then test(slot, m, stat) in locus order (see the top).
template <class Ahead, class Test>
void each_marker(std::string_view description, const Scan_options& o, Ahead&& ahead, Test&& test) {
  scan_loci_ahead(description, o, locus_data::nloci, [](std::int32_t i) { return i; }, ahead, test);
}

// each_listed with its markers worked out ahead: ahead(from, to, loci) on
// several threads, then test(slot, m, stat) in order (see the top).
template <class Ahead, class Test>
void each_listed(std::string_view description, const Scan_options& o, std::int32_t n,
                 const std::vector<std::int32_t>& order, Ahead&& ahead, Test&& test) {
  scan_loci_ahead(description, o, n, [&order](std::int32_t j) { return order[basics::ix(j)]; }, ahead,
                  test);
}

}  // namespace markerscan
