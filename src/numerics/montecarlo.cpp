/*
 * Keeps the books of a sequential simulation test in one Mc_state: mcstart resets it, mcadd folds
 * in one statistic at a time, and mcpval turns the counts and the kept largest values into a
 * P-value through evdtailp. The top array is 1-based and its slot 1 is scratch space, so the tail
 * fit and mctop read from slot 2 up. The report functions only read the state.
 */
#include "numerics/montecarlo.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/rngs.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"

namespace montecarlo {

namespace {
using basics::ix;
}  // namespace

double evdtailp(std::int64_t a, std::int64_t n, std::int32_t m, const std::vector<double>& v,
                double obs) {
  const std::int32_t ordstat = m - 2;
  if (ordstat >= 1 && n >= ordstat + 1 && obs > v[ix(m)] && v[2] > 0.0) {
    const double u = v[2];
    double xi = 0.0;
    // With ordstat 2, v(2..4) = 2, 4, 4, n 100 and obs 8, xi is ln 4 - ln 2 = 0.693 and the result
    // 0.02 * 4^(-1/0.693) = 0.0027.
    for (std::int32_t k = 3; k <= m; ++k) xi += std::log(v[ix(k)]);
    xi = xi / ordstat - std::log(u);
    // All kept values equal: xi = 0 and the fitted tail beyond them is empty.
    if (xi <= 0.0) return 0.0;
    return (static_cast<double>(ordstat) / n) * std::pow(obs / u, -1.0 / xi);
  }
  return static_cast<double>(a) / n;
}

void mcstart(std::int32_t ordstat, double obs, Mc_state& st) {
  st.ordstat = ordstat < 1 ? 1 : ordstat;
  // Also clears adjusted and limited; left set from the previous marker, they would make mcmore
  // refuse the first pseudosample.
  static_cast<Mc_counts&>(st) = Mc_counts{};
  st.obs = obs;
  st.mean = st.ss = 0.0;
  st.top.assign(ix(st.ordstat + 3), 0.0);
}

std::int32_t mcahead(const Mc_counts& c, std::int64_t iter, std::int32_t mincnt, std::int32_t most) {
  const std::int64_t left = std::max<std::int64_t>(iter - c.n, 1);
  std::int64_t want = 40;
  // The + 1 in the divisor allows for no exceedance yet: n 20, a 0, mincnt 20 asks for 20 * 21 / 1
  // + 8 = 428, before the limits below.
  if (c.n >= 20) want = std::max<std::int64_t>(mincnt - c.a, 0) * (c.n + 1) / (c.a + 1) + 8;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::min(want, left), 1, std::max(most, 1)));
}

void mcadd(Mc_state& st, double s) {
  // Counted first because the moments below divide by the new n; the coin is drawn only on a tie,
  // so other values leave the random stream untouched.
  mccount(st, s > st.obs || (mcdraws(st, s) && rngs::random() > 0.5f));
  // s displaces the smallest kept value and moves up to its sorted place.
  const std::int32_t m = st.ordstat + 2;
  std::int32_t k = 1;
  while (k < m && st.top[ix(k + 1)] < s) {
    st.top[ix(k)] = st.top[ix(k + 1)];
    ++k;
  }
  st.top[ix(k)] = s;
  const double d = s - st.mean;
  st.mean += d / st.n;
  st.ss += (st.n - 1) * d * d / st.n;
}

double mcpval(const Mc_state& st) {
  return evdtailp(st.a, st.n, st.ordstat + 2, st.top, st.obs);
}

double mcvar(const Mc_state& st) { return st.ss / (st.n - 1 > 1 ? st.n - 1 : 1); }

void mcreport(const Mc_state& st, double p) {
  outstream::line("      Equalled or exceeded by =" + formatter::iw(st.a, 4) + "/" +
                  formatter::iw(st.n, 5) + " simulated values (" +
                  std::string(text::trim(pstring(p))) + ")");
  outstream::line(" Mean (Var) simulated chi-sqs =" + formatter::fw(st.mean, 6, 1) + " (" +
                  formatter::fw(mcvar(st), 6, 1) + ")");
}

void mcsample(const Mc_state& st, double s) {
  outstream::line("Pseudosample " + formatter::iw(st.n, 8) + ": Chisq=" + formatter::fw(s, 6, 1));
}

void mctop(const Mc_state& st, std::string_view heading, int width) {
  outstream::line();
  outstream::line(heading);
  std::string l;
  std::int32_t on_line = 0;
  for (std::int32_t k = 2; k <= st.ordstat + 2; ++k) {
    l += " " + formatter::fw(st.top[ix(k)], width, 1);
    if (++on_line == 11) {
      outstream::line(l);
      l.clear();
      on_line = 0;
    }
  }
  if (on_line > 0) outstream::line(l);
}

}  // namespace montecarlo
