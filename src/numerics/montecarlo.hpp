// Monte Carlo P-values by sequential gene dropping.  A test recomputes its
// statistic on pseudosamples simulated under the null hypothesis; the
// empirical P-value is the share of pseudosamples at least as extreme as the
// observed statistic (ties count one half on average, by a coin).  The
// simulation stops early once `mincnt` pseudosamples have reached the
// observed value, and otherwise runs `iter` pseudosamples; when it ran to the
// end (or was interrupted) the observed sample counts as one more sample
// and one more exceedance.  When the observed statistic lies beyond every
// simulated one, the tail is extrapolated from the `ordstat` largest
// simulated values (evdtailp) instead of reporting 1/n.
//
// A caller runs the loop itself:
//   mcstart(ordstat, obs, st);
//   while (mcmore(st, iter, mincnt)) { simulate; mcadd(st, s); }
//   p = mcpval(st);
// The state keeps only ordstat + 2 values, so nothing grows with iter, and
// one state can be reused for every marker without reallocating.
//
// mcmore is the one stop rule of every Monte Carlo loop.  A test whose
// P-value is the plain ratio a/n, or whose statistic needs its own tie rule,
// keeps the rule but books its pseudosamples with mccount:
//   Mc_counts c;
//   while (mcmore(c, reps, mincnt)) { simulate; mccount(c, s > obs || (s == obs && coin)); }
//   p = static_cast<double>(c.a) / c.n;
// Example: iter 200, mincnt 20, the 57th pseudosample the 20th exceedance:
// n 57, a 20, limited false; only 3 exceedances: n 201, a 4, limited true.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "foundations/timelib.hpp"

namespace montecarlo {

// Empirical P-value from a exceedances in n samples, m = ordstat + 2 and the
// top array v(1..m) (ascending; v(2..m) the ordstat+1 largest simulated
// values): the Pareto tail fitted by the Hill estimator above v(2) when
// n >= ordstat + 1, obs > v(m) and v(2) > 0; a/n otherwise.
double evdtailp(std::int64_t a, std::int64_t n, std::int32_t m, const std::vector<double>& v,
                double obs);

// The counts of one test's loop.
struct Mc_counts {
  std::int64_t n = 0;        // pseudosamples (after the final adjustment: samples)
  std::int64_t a = 0;        // exceedances
  bool adjusted = false;     // the observed sample was counted in
  bool limited = false;      // stopped at the replicate limit or by an interrupt
};

// True when another pseudosample is to be made.  Stops, tested in this
// order: n >= iter, or an interrupt pending (interrupt::irupt): a and n
// each grow by one (the observed sample) unless a >= mincnt; a >= mincnt
// (mincnt exceedances seen: no adjustment).  The counts start at zero
// (Mc_counts{} or mcstart).
// Inline: the loops ask it once for every pseudosample.
inline bool mcmore(Mc_counts& c, std::int64_t iter, std::int32_t mincnt) {
  if (c.adjusted || c.limited) return false;
  if (c.n >= iter || interrupt::irupt >= 1) {
    c.limited = true;
    if (c.a < mincnt) {
      ++c.a;
      ++c.n;
      c.adjusted = true;
    }
    return false;
  }
  return c.a < mincnt;
}
// The same rule for a two-sided test, whose P-value counts the rarer side
// (2 min(a, n - a) / n): the loop stops once both the exceedances and the
// non-exceedances have reached mincnt (n >= iter and an interrupt as in
// mcmore).  Stopped at the limit with the rarer side below mincnt, the
// observed sample counts as one more sample on that side (n + 1, and a + 1
// when the exceedances are the rarer, ties going to them), so that the
// P-value never falls below 2/(n + 1).
// Example: iter 200, mincnt 20, 5 exceedances in 200: n 201, a 6; 195:
// n 201, a 195 (non-exceedances 6).
inline bool mcmore_both(Mc_counts& c, std::int64_t iter, std::int32_t mincnt) {
  if (c.adjusted || c.limited) return false;
  const std::int64_t rarer = c.a < c.n - c.a ? c.a : c.n - c.a;
  if (c.n >= iter || interrupt::irupt >= 1) {
    c.limited = true;
    if (rarer < mincnt) {
      if (c.a <= c.n - c.a) ++c.a;
      ++c.n;
      c.adjusted = true;
    }
    return false;
  }
  return rarer < mincnt;
}
// How many pseudosamples a loop that makes them in batches (up to `most`
// at once, their draws read ahead) should make next: at most the iter - n
// that mcmore still allows (at least 1), and once 20 have been booked about
// as many as the mincnt - a exceedances still wanted take at the share a/n
// seen so far, plus 8; 40 before that.  Pseudosamples made beyond the stop
// are lost work, not results: the loop books only those mcmore asks for.
// Example: n 40, a 10, mincnt 20, iter 200: 10 * 41 / 11 + 8 = 45.
std::int32_t mcahead(const Mc_counts& c, std::int64_t iter, std::int32_t mincnt, std::int32_t most);
// Books one pseudosample: n + 1, and a + 1 when it exceeded the observed
// statistic.
inline void mccount(Mc_counts& c, bool exceeded) {
  ++c.n;
  if (exceeded) ++c.a;
}

// The state of one test at one marker.
struct Mc_state : Mc_counts {
  std::int32_t ordstat = 10;
  double obs = 0.0;          // observed statistic
  double mean = 0.0;         // running mean of the simulated statistics
  double ss = 0.0;           // running sum of squared deviations
  std::vector<double> top;   // [1..ordstat+2], ascending
};

// Starts a marker's test: counts and moments 0, the top array all 0.
// ordstat below 1 is taken as 1 (the tail rule needs three positions).
void mcstart(std::int32_t ordstat, double obs, Mc_state& st);
// Books the statistic s of the pseudosample just made: n + 1, s into the
// top array, the running moments, and an exceedance when s > obs, or when
// s == obs and a fresh uniform exceeds 0.5.
void mcadd(Mc_state& st, double s);
// Whether mcadd(st, s) draws that uniform (s ties the observed statistic):
// for a loop whose draws are read ahead, which moves the seeds to its
// place only before such a draw.
inline bool mcdraws(const Mc_state& st, double s) { return !(s > st.obs) && s == st.obs; }
// The empirical P-value of the finished loop (evdtailp).
double mcpval(const Mc_state& st);
// Variance of the simulated statistics: ss / max(n - 1, 1).
double mcvar(const Mc_state& st);

// The report lines of a finished simulation (printed at verbosity >= 1):
// "      Equalled or exceeded by =" a (4 columns) "/" n (5 columns)
// " simulated values (" P ")" and " Mean (Var) simulated chi-sqs =" with the
// mean and the variance (6 columns, 1 decimal).
void mcreport(const Mc_state& st, double p);
// The line of one pseudosample at verbosity >= 2: "Pseudosample " n
// (8 columns) ": Chisq=" s (6 columns, 1 decimal).
void mcsample(const Mc_state& st, double s);
// After the loop at verbosity >= 2: an empty line, " Top simulated
// chi-sqs:" and the ordstat + 1 largest values, 11 to a line, each a blank
// and F6.1.  A statistic of another name and width gives its heading and
// width: mctop(st, " Top simulated S:", 9).
void mctop(const Mc_state& st, std::string_view heading = " Top simulated chi-sqs:", int width = 6);

}  // namespace montecarlo
