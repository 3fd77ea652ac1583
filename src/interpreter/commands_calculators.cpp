// The calculator commands: numbers typed on the command line in, a genetic
// model or distribution value out, with no dataset needed and no setting
// changed.  Risks to relatives under one disease locus (`sml`, `grr`), the
// quantitative single-locus model and the age of an allele (`sml`),
// relatives' genotype distributions (`ito`), a binomial proportion with its
// interval (`pro`), the power of a chi-square test (`pow`), and chi-square
// and F quantiles and tails (`qch`, `pch`).  A value printed alone is
// written in free format.

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "descriptive/genetic_calculators.hpp"
#include "numerics/propci.hpp"
#include "descriptive/recrisk.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "numerics/statfuns.hpp"

using numwords::is_strict_real;

namespace commands_calculators {

namespace {

using basics::ix;
using interpreter::key;
using interpreter::narg;
using interpreter::word;

// Model parameters read from the command line: slots 1..7 (slot 0 unused).
constexpr int model_slots = 7;
using Model = std::array<double, model_slots + 1>;

void framed_title(const std::string& title) {
  const std::string dashes(48, '-');
  outstream::line();
  outstream::line(dashes);
  outstream::line(title);
  outstream::line(dashes);
}

// The value of word w as a real (a word not given is 0) or as a whole
// number (a word not given keeps v); false after the reader's message when
// the word is no number, so that nothing is computed from a made-up 0.
[[nodiscard]] bool given(int w, double& v) {
  v = 0.0;
  return w > narg || numwords::read_fval(word(w), v);
}
[[nodiscard]] bool given_int(int w, std::int32_t& v) {
  return w > narg || numwords::read_ival(word(w), v);
}

// A degrees-of-freedom value rounded (or cut) to a whole number that the
// distribution functions take; values beyond their range stand at 0.
std::int32_t whole_df(double df, bool round) {
  const double v = round ? std::round(df) : std::trunc(df);
  return std::fabs(v) < 2.0e9 ? static_cast<std::int32_t>(v) : 0;
}

void free_value(double v) { outstream::line(formatter::free_real(v)); }

void report_chi2nc_fault(int fault) {
  outstream::line("ERROR: chi2nc() IFAULT=" + formatter::iw(fault, 0) + ".");
}

// sml age <pA> <N> [<r>]
int sml_age() {
  if (narg < 4) {
    outstream::line("ERROR: Need to specify p, N [,r]!");
    return dispatch::ended;
  }
  double p = 0.0, n = 0.0, r = 0.0;
  if (!given(3, p) || !given(4, n) || !given(5, r)) return dispatch::ended;
  genetic_calculators::mutage(p, n, r);
  return dispatch::ended;
}

// sml <pA> <penAA> <penAB> <penBB> | sml <pA> <mAA> <mAB> <mBB> [<sAA> [<sAB> [<sBB>]]]
int do_sml() {
  if (key(2) == "age") return sml_age();
  Model m{};
  const int count = std::min(narg - 1, model_slots);
  if (count < 1) return dispatch::ended;
  bool quantitative = count >= 5;
  for (int s = 1; s <= count; ++s) {
    if (!given(s + 1, m[ix(s)])) return dispatch::ended;
    if (m[ix(s)] < 0.0 || m[ix(s)] > 1.0) quantitative = true;
  }
  if (!quantitative) {
    framed_title("Single Major Locus Recurrence Risk Calculation");
    recrisk::recrisk(m[1], m[2], m[3], m[4]);
    return dispatch::ended;
  }
  // A genotypic SD not given repeats the last one given.
  if (count == 5) m[6] = m[7] = m[5];
  if (count == 6) m[7] = m[6];
  framed_title("Quantitative Trait SML Expectations");
  genetic_calculators::qtlpars(m[1], m[2], m[3], m[4], m[5], m[6], m[7]);
  return dispatch::ended;
}

// grr <prev> <pA> <GRR> [add|dom|rec] | grr <prev> <pCa> <pCo> cas [pop]
int do_grr() {
  if (narg < 4) {
    outstream::line("ERROR: Need to specify prevalence etc for risk calculation!");
    return dispatch::ended;
  }
  double prevalence = 0.0, a = 0.0, b = 0.0;
  if (!given(2, prevalence) || !given(3, a) || !given(4, b)) return dispatch::ended;
  framed_title("Single Major Locus Recurrence Risk Calculation");
  if (key(5) == "cas") {
    recrisk::ccpen(prevalence, a, b, key(6) == "pop" ? 2 : 1);
  } else {
    recrisk::grrpen(key(5), prevalence, a, b);
  }
  return dispatch::ended;
}

// ito <pA> [<penAA> [<penAB> [<penBB>]]]
int do_ito() {
  std::array<double, 5> par{};
  for (int s = 1; s <= 4; ++s)
    if (!given(s + 1, par[ix(s)])) return dispatch::ended;
  doito(narg >= 3 ? 2 : 1, par);
  return dispatch::ended;
}

// pro <x> <n> [<level>]
int do_pro() {
  std::int32_t x = basics::missing, n = basics::missing;
  double level = 95.0;
  if (!given_int(2, x) || !given_int(3, n)) return dispatch::ended;
  if (narg >= 4 && !given(4, level)) return dispatch::ended;
  if (x != basics::missing && n != basics::missing && (n < 0 || x < 0 || x > n)) {
    outstream::line("ERROR: Need a count of successes between 0 and the number of trials.");
    return dispatch::ended;
  }
  propci::wrpropci(x, n, level);
  return dispatch::ended;
}

// pow [ncp <l>] [df <df>] [p|pva <alpha>] [N|n|num <N>]... [<l>]
int do_pow() {
  double critical = 3.84, df = 1.0, ncp = 0.0;
  std::vector<double> sizes;
  int w = 2;
  while (w <= narg) {
    const std::string t = word(w), k = key(w);
    if (k == "ncp") {
      ncp = fval(word(w + 1));
      w += 2;
    } else if (t == "N" || t == "n" || k == "num") {
      if (static_cast<std::int32_t>(sizes.size()) < interpreter::maxwords) sizes.push_back(fval(word(w + 1)));
      w += 2;
    } else if (t == "df") {
      df = fval(word(w + 1));
      critical = statfuns::chisqd(0.05, whole_df(df, true));
      w += 2;
    } else if (t == "p" || k == "pva") {
      critical = statfuns::chisqd(fval(word(w + 1)), whole_df(df, true));
      w += 2;
    } else if (is_strict_real(t)) {
      ncp = fval(t);
      ++w;
    } else {
      outstream::line("Skipping unknown keyword \"" + t + "\"");
      ++w;
    }
  }
  const bool table = sizes.size() >= 2 || interpreter::plevel >= 1;
  if (sizes.empty()) sizes.push_back(1.0);
  if (!table) {
    int fault = 0;
    const double power = 1.0 - statfuns::chi2nc(critical, df, sizes[0] * ncp, fault);
    if (fault != 0) {
      report_chi2nc_fault(fault);
      outstream::line("       crit x2=" + formatter::free_real(critical) + " df=" + formatter::free_real(df) +
                      " ncp=" + formatter::free_real(sizes[0] * ncp));
    }
    free_value(power);
    return dispatch::ended;
  }
  using formatter::fw;
  using formatter::iw;
  outstream::line(" Crit Chi-sq     df   Alpha       NCP          N   Power");
  outstream::line("------------ ------ ---------- ------------ ------ ------");
  const std::int32_t idf = whole_df(df, false);
  for (const double n : sizes) {
    int fault = 0;
    const double power = 1.0 - statfuns::chi2nc(critical, df, n * ncp, fault);
    const std::int64_t shown_n = std::fabs(n) < 1.0e15 ? static_cast<std::int64_t>(n) : 0;
    outstream::line(fw(critical, 12, 2) + " " + iw(idf, 6) + " " + formatter::gw_readback(statfuns::chip(critical, idf), 10, 3) +
                    " " + fw(ncp, 12, 4) + " " + iw(shown_n, 6) + " " + fw(power, 6, 4) + (fault != 0 ? "?" : " "));
  }
  return dispatch::ended;
}

// qch <p> <df>
int do_qch() {
  double p = 0.0;
  std::int32_t df = 0;
  if (!given(2, p) || !given_int(3, df)) return dispatch::ended;
  free_value(statfuns::chisqd(p, df));
  return dispatch::ended;
}

// pch <x> <df> | pch <x> <df1> <df2> | pch <x> <df> ncp <l>
int do_pch() {
  double x = 0.0, ncp = 0.0;
  std::int32_t df1 = 0, df2 = 0;
  if (narg == 3) {
    if (!given(2, x) || !given_int(3, df1)) return dispatch::ended;
    free_value(statfuns::chip(x, df1));
  } else if (narg == 4) {
    if (!given(2, x) || !given_int(3, df1) || !given_int(4, df2)) return dispatch::ended;
    free_value(statfuns::fp(x, df1, df2));
  } else if (narg == 5 && word(4) == "ncp") {
    if (!given(2, x) || !given_int(3, df1) || !given(5, ncp)) return dispatch::ended;
    int fault = 0;
    const double lower = statfuns::chi2nc(x, df1, ncp, fault);
    if (fault != 0) report_chi2nc_fault(fault);
    free_value(1.0 - lower);
  } else {
    outstream::line("ERROR: Expected 2 (Chi-sq) or 3 (F-dist) numerical arguments.");
  }
  return dispatch::ended;
}

}  // namespace

void register_commands() {
  dispatch::add("sml", do_sml);
  dispatch::add("grr", do_grr);
  dispatch::add("ito", do_ito);
  dispatch::add("pro", do_pro);
  dispatch::add("pow", do_pow);
  dispatch::add("qch", do_qch);
  dispatch::add("pch", do_pch);
}

}  // namespace commands_calculators
