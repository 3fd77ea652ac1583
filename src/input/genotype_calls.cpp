/*
 * Both callers apply the range tests defined here before they classify, so a value the tests
 * reject always comes out as 0, and no state is kept between calls.
 */
#include "input/genotype_calls.hpp"

#include <initializer_list>

#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"

namespace genotype_calls {

namespace {

using basics::missing;
using formatter::fw;
using outstream::line;

}  // namespace

bool dose_outside(double d) { return d != missing && (d < 0.0 || d > 2.0); }

bool probs_outside(double paa, double pab, double pbb) {
  for (const double p : {paa, pab, pbb})
    if (p != missing && (p < 0.0 || p > 1.0)) return true;
  return false;
}

int dose_call(double d, double t) {
  // Missing needs its own test because dose_outside returns false for it.
  if (d == missing || dose_outside(d)) return 0;
  // Bounds are strict: at t = 0.5 a dose of 1.5 passes none of the three tests and stays 0. Above
  // 0.5 the intervals overlap and the earlier test wins, so 1.45 at t = 0.6 gives 1, not 2.
  if (d > 2.0 - t) return 1;
  if (d > 1.0 - t && d < 1.0 + t) return 2;
  if (d < t) return 3;
  return 0;
}

void report_calls(double t, std::int64_t called, std::int64_t uncalled) {
  line();
  line("Genotype call threshold  = " + fw(t, 6, 4));
  line("Interval called as 1/1   = " + fw(2.0 - t, 6, 4) + " -- " + fw(2.0, 6, 4));
  line("Interval called as 1/2   = " + fw(1.0 - t, 6, 4) + " -- " + fw(1.0 + t, 6, 4));
  line("Interval called as 2/2   = " + fw(0.0, 6, 4) + " -- " + fw(t, 6, 4));
  // With no genotypes at all the rate prints as 0, avoiding a division by zero.
  const std::int64_t all = called + uncalled;
  line("Resulting call rate      = " +
       fw(all > 0 ? static_cast<double>(called) / static_cast<double>(all) : 0.0, 6, 4));
  line();
}

int prob_call(double paa, double pab, double pbb) {
  if (paa == missing || pab == missing || pbb == missing) return 0;
  if (probs_outside(paa, pab, pbb)) return 0;
  // No minimum probability applies: 0.34, 0.33, 0.33 gives 1, while 0.4, 0.4, 0.2 ties and gives
  // 0.
  if (paa > pab && paa > pbb) return 1;
  if (pab > paa && pab > pbb) return 2;
  if (pbb > paa && pbb > pab) return 3;
  return 0;
}

}  // namespace genotype_calls
