/*
 * Turns heterozygosities summed over markers into multilocus F statistics, prints them and leaves
 * them in statval[1..3]. The four gen_ variables are the shared state: popgen_init clears them,
 * the sums must be complete before a report, and popgen_homoz or popgen_summary then reads them.
 * The first gives Fis alone, the second Fis, Fit and Fst.
 */
#include "association/popgen_vcdata.hpp"

#include <algorithm>
#include <string>

#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "numerics/statresults.hpp"

namespace popgen_vcdata {

std::int32_t gen_nloci = 0;
double gen_h0 = 0.0;
double gen_hs = 0.0;
double gen_ht = 0.0;

void popgen_init() {
  gen_nloci = 0;
  gen_h0 = gen_hs = gen_ht = 0.0;
}

namespace {

using formatter::fitted_real;
using formatter::iw;

// "Multilocus" in 20 characters, the gap, the values and the count.
std::string multilocus(int gap, std::string_view values) {
  return text::pad("Multilocus", 20) + std::string(static_cast<std::size_t>(gap), ' ') +
         std::string(values) + " (N=" + iw(gen_nloci, 0) + ")";
}

// The note that stands for the multilocus statistics when no marker gave any.
void nothing_to_estimate(int unit) {
  outstream::line_unit(unit);
  outstream::line_unit(unit, "NOTE:  Nothing to estimate: no polymorphic marker entered the multilocus");
  outstream::line_unit(unit, "       F-statistics.");
}

}  // namespace

void popgen_homoz(int unit, std::int32_t plevel) {
  // The ratio of the summed numerators and denominators of the markers'
  // Fis.  Without a polymorphic marker in the sums there is no ratio.
  if (gen_hs == 0.0) {
    // All three slots are overwritten, so no result of an earlier run can be taken for this one.
    statresults::statval[1] = statresults::statval[2] = statresults::statval[3] = basics::missing_real;
    nothing_to_estimate(unit);
    return;
  }
  // A ratio of sums, not a mean of ratios: markers with Hs 0.5 and 0.1 and Ho 0.4 and 0.1 give
  // (0.6 - 0.5) / 0.6 = 0.1667, where their own Fis would average 0.1.
  const double fis = (gen_hs - gen_h0) / gen_hs;
  statresults::statval[1] = fis;
  statresults::statval[2] = statresults::statval[3] = 0.0;
  if (plevel < 1) {
    // The gap of 22 matches the one passed to multilocus, which keeps the rule above its value.
    outstream::line_unit(unit, std::string(20, '-') + std::string(22, ' ') + std::string(6, '-'));
    outstream::line_unit(unit, multilocus(22, fitted_real(fis, 6, 4)));
    return;
  }
  outstream::line_unit(unit);
  outstream::line_unit(unit, "Results from combination of locus F statistics");
  outstream::line_unit(unit, "   No. markers used =" + iw(gen_nloci, 0));
  outstream::line_unit(unit, "     Multilocus Fis =   " + fitted_real(fis, 6, 4));
}

// Results reach statval at every plevel; below -2 nothing is printed, not even the note.
void popgen_summary(int unit, std::int32_t plevel) {
  if (gen_nloci == 0) {
    statresults::statval[1] = statresults::statval[2] = statresults::statval[3] = basics::missing_real;
    if (plevel >= -2) nothing_to_estimate(unit);
    return;
  }
  // Each ratio 0 when its divisor is, as for one marker.
  const double fis = gen_hs != 0.0 ? (gen_hs - gen_h0) / gen_hs : 0.0;
  const double fit = gen_ht != 0.0 ? (gen_ht - gen_h0) / gen_ht : 0.0;
  const double fst = gen_ht != 0.0 ? (gen_ht - gen_hs) / gen_ht : 0.0;
  const double n = gen_nloci;
  // The sums become means in place, for the printed line only. The ratios are already taken and
  // would not change, since the count cancels, but popgen_init has to run before another set of
  // markers is summed.
  gen_h0 /= n;
  gen_hs /= n;
  gen_ht /= n;
  statresults::statval[1] = fis;
  statresults::statval[2] = fit;
  statresults::statval[3] = fst;
  auto three = [](const char* lead, double a, double b, double c) {
    return lead + fitted_real(a, 6, 4) + lead + fitted_real(b, 6, 4) + lead + fitted_real(c, 6, 4);
  };
  if (plevel < -2) return;
  if (plevel <= 0) {
    outstream::line_unit(unit, std::string(20, '-') + std::string(20, ' ') + " ------ ------ ------");
    outstream::line_unit(unit, multilocus(20, three(" ", fis, fit, fst)));
    return;
  }
  outstream::line_unit(unit);
  outstream::line_unit(unit, "Results from combination of locus F statistics");
  outstream::line_unit(unit, "       Number of markers used = " + iw(gen_nloci, 0));
  outstream::line_unit(unit, "              Mean Ho, Hs, Ht =" + three("   ", gen_h0, gen_hs, gen_ht));
  outstream::line_unit(unit, "     Multilocus Fis, Fit, Fst =" + three("   ", fis, fit, fst));
}

}  // namespace popgen_vcdata
