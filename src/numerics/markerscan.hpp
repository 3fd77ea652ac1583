// The marker scan: the one skeleton of every command that tests the markers
// one after another (`tdt`, `hrr`, `hwe`, and every scan to come).  A scan
// has three parts, and each lives here once:
//  - the loop: the per-locus statistic store is opened with a description
//    (the command line), then the test runs for every active diploid marker
//    (isactdip), in locus order or in the order of a locus list, with its
//    store slot; a pending interrupt skips the markers still to come; a
//    P-value stored above 1 is stored as 1;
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
// locord, test) instead.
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
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "dataset/locus_data.hpp"
#include "dataset/locus_types.hpp"
#include "foundations/basics.hpp"
#include "foundations/timelib.hpp"

namespace markerscan {

// The columns of a scan's summary table.
struct Columns {
  std::string_view nparam = "NParam";         // third column's head, 6 characters
  std::string_view statistic = "Chi-square";  // fourth column's head, 10 characters
  int iters = 8;                              // dashes under "Iters"
  char sep = ' ';                             // field separator of the lines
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
};

// True at the verbosities that print the summary table (-1 and 0).
inline bool summary_level(std::int32_t plevel) { return plevel == -1 || plevel == 0; }

// The table's head: an empty line, the column names and the dashes.
void head(const Columns& c);
// One test's line: the replicate count in `width` columns (more when its
// digits need them), then the flag
// (empty: phist(asy, emp)).
void line(const Columns& c, const Summary& s, int width = 6, std::string_view flag = {});
// The line of a test that could not be computed: the statistic and both
// P-values shown as "-", the replicates 0 (6 columns) and no flag.
void untested(const Columns& c, std::string_view name, std::int64_t typed, std::int64_t nparam,
              std::string_view tag);

// Whether locus m takes part in a scan now.
inline bool scanned(std::int32_t m) {
  return locus_types::isactdip(locus_data::loctyp[basics::ix(m)]) && interrupt::irupt == 0;
}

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
inline void bound_pvalue(double& stat) {
  if (locus_data::locstat_typ == 0 && stat > 1.0) stat = 1.0;
}

// The loop over loci 1..nloci: the statistic store opened with description,
// then test(m, locstat(m)) for each scanned marker m.
template <class Test>
void each_marker(std::string_view description, Test&& test) {
  locus_data::setup_stat(description);
  const Scan_guard scan;
  for (std::int32_t m = 1; m <= locus_data::nloci; ++m) {
    if (!scanned(m)) continue;
    double& stat = locus_data::locstat[basics::ix(m)];
    test(m, stat);
    bound_pvalue(stat);
  }
}

// The same over the loci order(1..n) of a locus list.
template <class Test>
void each_listed(std::string_view description, std::int32_t n,
                 const std::vector<std::int32_t>& order, Test&& test) {
  locus_data::setup_stat(description);
  const Scan_guard scan;
  for (std::int32_t j = 1; j <= n; ++j) {
    const std::int32_t m = order[basics::ix(j)];
    if (!scanned(m)) continue;
    double& stat = locus_data::locstat[basics::ix(m)];
    test(m, stat);
    bound_pvalue(stat);
  }
}

}  // namespace markerscan
