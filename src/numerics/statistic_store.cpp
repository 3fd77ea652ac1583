/*
 * Ranks, tabulates, lists and selects the per-locus statistics held in the shared arrays of
 * locus_data, and fills them from the locus notes. The values stay in locus order in locstat,
 * while rankstat puts locus numbers in wloc by ascending value, so the value of rank r is
 * locstat[wloc[r]]. The listing and the binned tables rank afresh each time they run. selstat
 * reuses wloc for 0/1 flags, which therefore last only until the next ranking. The ranked listing
 * and the binned tables poll the interrupt flag and stop early when it is set.
 */
#include "numerics/statistic_store.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "dataset/genetic_maps.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/read_data.hpp"
#include "dataset/valuetext.hpp"
#include "numerics/histogram.hpp"
#include "foundations/basics.hpp"
#include "foundations/comp_ops.hpp"
#include "foundations/contingency_table.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/scanner.hpp"
#include "foundations/status.hpp"
#include "foundations/sorts.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "numerics/statfuns.hpp"

using comp_ops::isaff;
using valuetext::juststr;

using basics::ix;
using formatter::fw;
using formatter::iw;

namespace {

constexpr double missing = basics::missing_real;

// Genomic control: the median chi-square on 1 df over its expectation
// under the null, 0.4549 (the factor is 1/0.4549 to 7 digits).
constexpr double lambda_factor = 2.198285;

std::string sep() { return std::string(1, outstream::tabsep); }

// Padding lengthens a short name and the cut shortens a long one, so the columns after it stay
// under their headings.
std::string name18(std::int32_t k) { return text::pad(locus_data::loc[ix(k)], 18).substr(0, 18); }

std::string notes_of(std::int32_t k) { return std::string(text::rtrim(locus_data::locnotes[ix(k)])); }

bool interrupted() { return interrupt::irupt != 0; }

void test_line() {
  outstream::line("Test: " + text::quoted(text::rtrim(locus_data::whichstat)) + ".");
}

// The table of decades of stored P-values (and its integer variant).
struct Bins {
  std::int32_t n = 0;    // tests with a statistic
  // Set to 100/n, so a count times s is a percentage: with 200 tests s is 0.5 and a count of 30
  // prints as 15.0.
  double s = 0.0;        // percent per test
  std::int32_t cum = 0;  // cumulative count
};

// The caller must add count to b.cum before the call, because the cumulative percentage printed
// here includes this row.
void integer_row(std::int32_t label, std::int32_t count, const Bins& b) {
  outstream::line(iw(label, 7) + sep() + iw(count, 7) + sep() + "  " + fw(count * b.s, 5, 1) + "  " +
                  fw(b.cum * b.s, 5, 1));
}

void decade_row(std::int32_t d, std::int32_t count, const std::vector<std::int32_t>& names, const Bins& b) {
  std::string row = text::pad("10^" + iw(d, 0), 7) + sep() + iw(count, 7) + sep() + " " + fw(count * b.s, 5, 1) +
                    sep() + " " + fw(b.cum * b.s, 5, 1) + sep();
  // Names arrive in rank order, so the loci shown are those with the smallest P-values of the
  // decade.
  const std::size_t shown = std::min<std::size_t>(names.size(), 4);
  for (std::size_t j = 0; j < shown; ++j) row += " " + std::string(text::rtrim(locus_data::loc[ix(names[j])]));
  outstream::line(row);
}

// z is the number of leading values at or below 0 and w = z + 1 the first positive rank. The
// logarithms below rely on starting at w.
void decade_table(std::int32_t z, std::int32_t w, Bins& b) {
  using namespace locus_data;
  if (z > 0) {
    b.cum = z;
    integer_row(0, z, b);
  }
  // Integer division takes the lower middle rank when n is even: rank 2 of 4, rank 3 of 5. A
  // median P of 0.5 becomes a chi-square of 0.4549 and so a lambda of 1.00.
  const double median = locstat[ix(wloc[ix((b.n + 1) / 2)])];
  const double lambda = statfuns::chisqd(median, 1) * lambda_factor;
  // Row d counts P-values above 10^(d-1) and up to 10^d. Rounding the logarithm can start one
  // decade low: 0.003 has log10 -2.52, giving d = -3, so an empty 10^-3 row closes first and the
  // value is counted under 10^-2. 0.004 rounds to -2 and starts in its own row.
  std::int32_t d = static_cast<std::int32_t>(std::lround(std::log10(locstat[ix(wloc[ix(w)])])));
  double e = std::pow(10.0, d);
  std::int32_t c = 0;
  b.cum = z;
  double s = 0.0;
  std::vector<std::int32_t> names;
  names.reserve(5);
  for (std::int32_t r = w; r <= b.n; ++r) {
    const std::int32_t k = wloc[ix(r)];
    const double p = locstat[ix(k)];
    s += std::log(p);
    bool stop = false;
    while (p > e) {
      // The bin closes; the empty bins below 10^-8 are not shown.
      if (c > 0 || e > static_cast<double>(1e-8f)) {
        b.cum += c;
        decade_row(d, c, names, b);
      }
      ++d;
      e = std::pow(10.0, d);
      c = 0;
      names.clear();
      if (interrupted()) {
        stop = true;
        break;
      }
    }
    if (stop) break;
    ++c;
    if (c <= 5) names.push_back(k);
  }
  // A bin is printed only when a larger value arrives, so the last one is still open here and has
  // to be written separately.
  b.cum += c;
  decade_row(d, c, names, b);
  outstream::line();
  outstream::line("Lambda   = " + fw(lambda, 6, 2));
  // Fisher's method refers -2 times the sum of ln P to chi-square on two degrees of freedom per
  // test. Two P-values of 0.05 give 11.98 on 4 df, a combined P of about 0.017.
  outstream::line("Fisher P = " + pstring(statfuns::chip(-2.0 * s, 2 * b.n)));
}

// Row h counts values above h - 1 and up to h, so 3.5 falls in row 4. Empty rows are printed too,
// so one value of 5000 after small ones produces thousands of rows, which is why the interrupt is
// tested inside the inner loop.
void integer_table(std::int32_t z, std::int32_t w, Bins& b) {
  using namespace locus_data;
  b.cum = z;
  integer_row(0, z, b);
  std::int32_t h = 1;
  std::int32_t c = 0;
  bool stop = false;
  for (std::int32_t r = w; r <= b.n && !stop; ++r) {
    const double p = locstat[ix(wloc[ix(r)])];
    while (p > h) {
      b.cum += c;
      integer_row(h, c, b);
      ++h;
      c = 0;
      if (interrupted()) {
        stop = true;
        break;
      }
    }
    if (!stop) ++c;
  }
  outstream::line(iw(h, 7) + sep() + iw(c, 7) + sep() + "  " + fw(c * b.s, 5, 1));
}

}  // namespace

namespace statistic_store {

void rankstat(std::int32_t& n) {
  using namespace locus_data;
  n = nloci;
  if (nloci < 1) {
    n = 0;
    return;
  }
  // The sort permutes these locus numbers, so they must be reset to 1..nloci each time; wloc may
  // still hold an older ranking or selection flags.
  for (std::int32_t i = 1; i <= nloci; ++i) wloc[ix(i)] = i;
  sorts::srank(n, locstat, wloc);
}

std::string position_text(std::int32_t k) {
  using namespace genetic_maps;
  const double x = locus_data::map[ix(k)];
  if (x != missing) {
    const int decimals = mapunits == 4 ? 3 : mapunits == 5 ? 0 : 6;
    return fw(x / mapconstant, 10, decimals);
  }
  // Without a map position the locus number stands in, in parentheses so that it cannot be read as
  // a coordinate: locus 12 gives (12), right-justified in the same 10 columns.
  std::string t = "(" + iw(k, 0) + ")";
  t = text::pad(t, 10);
  juststr('r', t, 10);
  return t;
}

std::string statistic_row(std::int32_t k) {
  using namespace locus_data;
  return name18(k) + sep() + formatter::aw(text::rtrim(group[ix(k)]), 3) + sep() + position_text(k) + sep() +
         formatter::gw_readback(locstat[ix(k)], 12, 4) + sep() + notes_of(k);
}

// With locstat_typ 0 the smallest values come first, as P-values; otherwise the largest do. plevel
// of 1 or more lists all ranks and ignores nshow.
void sumstat(std::int32_t nshow, std::int32_t plevel) {
  using namespace locus_data;
  if (nloci == 0) return;
  outstream::line();
  test_line();
  std::int32_t n = 0;
  rankstat(n);
  outstream::line();
  outstream::line("Total number of tests = " + iw(n, 0));
  outstream::line();
  if (locstat_typ == 0) {
    const std::int32_t m = plevel >= 1 ? n : std::min(nshow, n);
    outstream::line("Locus              Chr  Position  P-value   -log10(P)   FDR");
    outstream::line("------------------ --- ---------- -------  ---------- -------");
    for (std::int32_t r = 1; r <= m && !interrupted(); ++r) {
      const std::int32_t k = wloc[ix(r)];
      const double p = locstat[ix(k)];
      const double q = static_cast<double>(r) / n;
      // Odds of P over odds of the rank fraction: P = 0.001 at rank 1 of 100 gives q = 0.01 and a
      // value of about 0.099.
      double fdr = p * (1.0 - q) / (q * (1.0 - p));
      if (fdr > 1.0) fdr = 1.0;
      const double lg = std::log10(p);
      // A P of 0 has a logarithm of minus infinity and is shown as 1000. No positive double comes
      // near that limit, since their logarithms stay above -324.
      const double minus_log = (std::isnan(lg) || !(lg > -1000.0)) ? 1000.0 : -lg;
      outstream::line(name18(k) + sep() + group[ix(k)] + sep() + position_text(k) + sep() + " " + pstring(p) +
                      sep() + " " + fw(minus_log, 10, 3) + sep() + " " + pstring(fdr) + sep() + " " + notes_of(k));
    }
    return;
  }
  // With 50 tests and nshow 10 this is rank 41, so ranks 50 down to 41 are printed; the lower
  // limit of 1 covers nshow larger than n.
  const std::int32_t e = plevel >= 1 ? 1 : std::max(1, n - nshow + 1);
  outstream::line("Locus              Chr Position   Statistic");
  outstream::line("------------------ --- ---------- -----------");
  for (std::int32_t r = n; r >= e && !interrupted(); --r) {
    outstream::line(statistic_row(wloc[ix(r)]));
  }
}

void tabstat() {
  using namespace locus_data;
  if (nloci == 0) return;
  outstream::line();
  test_line();
  outstream::line();
  outstream::line("Bin       Count Percent CumPct ");
  outstream::line("------- ------- ------- -------");
  Bins b;
  rankstat(b.n);
  // Leaving here also keeps the division by b.n below from meeting zero.
  if (b.n == 0) return;
  b.s = 100.0 / b.n;
  std::int32_t z = 0;
  while (z < b.n && locstat[ix(wloc[ix(z + 1)])] <= 0.0) ++z;
  const std::int32_t w = z + 1;
  if (w > b.n) {
    // Every stored P is 0 (or below): nothing to put in decades, and the
    // combined P of tests that all reject is 0.
    b.cum = z;
    integer_row(0, z, b);
    outstream::line();
    outstream::line("Fisher P = " + pstring(0.0));
    return;
  }
  // The smallest positive value picks the layout, not locstat_typ: anything below 1 gives decades,
  // otherwise integer bins are used.
  if (locstat[ix(wloc[ix(w)])] < 1.0) {
    decade_table(z, w, b);
  } else {
    integer_table(z, w, b);
  }
}

void histstat() {
  using namespace locus_data;
  outstream::line();
  test_line();
  outstream::line();
  contingency_table::Table_data table;
  contingency_table::setup_table(1, 30, table);
  // Slot 0 is unused; the single variable of the table sits in slot 1.
  std::vector<double> value(2, 0.0);
  for (std::int32_t i = 1; i <= nloci; ++i) {
    if (locstat[ix(i)] == missing) continue;
    value[1] = locstat[ix(i)];
    contingency_table::insert_table(1, value, table, 1);
  }
  contingency_table::sort_table(1, table);
  const std::string description(text::rtrim(whichstat));
  if (locstat_typ == 1) {
    dohist(description, std::min<std::int32_t>(10, table.ncells), 1, table, 9, 4, "");
    histogram::symtest(table, 0);
    return;
  }
  outstream::line("Category     Count Percent");
  outstream::line("---------- ------- -------");
  const std::string labels = get_notes(description, "", notes_length);
  // An empty table divides by 1 instead of 0. The percentage is formed in single precision, so
  // changing the type could alter a last printed digit.
  const float factor = 100.0f / static_cast<float>(table.total == 0 ? 1 : table.total);
  for (std::int32_t j = 1; j <= table.ncells; ++j) {
    double v = 0.0;
    table_cell_type::get_table_cell(table.cells[ix(table.order[ix(j)])][1], nullptr, &v);
    const std::int32_t count = table.counts[ix(j)];
    outstream::line(wrtrait(v, locus_types::categorical, labels, 10, 0, 10) + iw(count, 8) + "   " +
                    fw(static_cast<double>(static_cast<float>(count) * factor), 5, 1));
  }
}

// A v of 1, 2 or 3 takes that word of each locus's notes and names the statistic Val1 to Val3. Any
// other v is a key whose paired value is looked up, with =, : or ; as separators.
void get_stats(std::string_view v) {
  using namespace locus_data;
  const bool column = v == "1" || v == "2" || v == "3";
  setup_stat(column ? "Val" + std::string(v) : std::string(v), 1);
  std::string value(notes_length, ' ');
  std::int32_t found = 0;
  for (std::int32_t i = 1; i <= nloci; ++i) {
    // The automatic variables' notes describe them; they hold no values.
    if (!locus_types::isactive(loctyp[ix(i)]) || locus_types::isspecial(loctyp[ix(i)])) continue;
    // A value cut to the buffer would be another number: none is taken.
    const int st = column ? scanner::getword(locnotes[ix(i)], v[0] - '0', value)
                          : scanner::getpairval(v, locnotes[ix(i)], "=:;", value);
    // Text that converts to the missing value is stored as such and is not counted as found.
    locstat[ix(i)] = st == status::ok ? fval(value) : missing;
    if (locstat[ix(i)] != missing) ++found;
  }
  outstream::line("Extracted " + iw(found, 0) + " values from " + text::quoted(v) + " in locus annotations.");
}

// Leaves 1 in wloc for each locus whose statistic meets the comparison and 0 for the others,
// indexed by locus and not by rank. plevel affects only the printing.
void selstat(std::string_view name, double threshold, int c_op, std::int32_t plevel) {
  using namespace locus_data;
  const std::string what(text::rtrim(name));
  for (std::int32_t i = 1; i <= nloci; ++i) {
    const bool hit = isaff(locstat[ix(i)], threshold, c_op) == 2.0;
    wloc[ix(i)] = hit ? 1 : 0;
    if (hit && plevel > 0) {
      outstream::line("Selected " + text::quoted(text::rtrim(loc[ix(i)])) + ". " + what + " = " +
                      formatter::gw_readback(locstat[ix(i)], 12, 4));
    }
  }
}

}  // namespace statistic_store
