/*
 * Advances the Markov chain by one step, either on a model parameter or on the hidden states of
 * the families. oneprop is the entry: a term index within range goes to slprop or mhprop, which
 * move one entry of mm::par and re-evaluate the families, while an index past the last term sweeps
 * the families through oneseg. Family proposals are built in shared mm:: buffers (set, newbval,
 * newmval, newfmu, with changes listing the affected members), so a step must finish with one
 * family and chain before the next begins. Each family carries its own famlik and gtplik, which
 * have to match its stored state whenever a step returns.
 */
#include "quantgen/fpm_steps.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/rngs.hpp"
#include "foundations/timelib.hpp"
#include "numerics/genedrop.hpp"
#include "numerics/genedrop_sim.hpp"
#include "numerics/statfuns.hpp"

namespace fpm_steps {

using basics::ix;
using basics::missing;
namespace mm = mcmc_model;
namespace fl = fpm_likelihood;
using formatter::aw;
using formatter::fw;
using formatter::gw;

namespace {

double& P(std::int32_t k) { return mm::par[ix(k)]; }
double U() { return static_cast<double>(rngs::random()); }
// Uniform on 1..n for n of at least 1: with n = 5, U() = 0.99 gives 4.95, cut to 4, plus 1 = 5.
// The min keeps the result at n should the product round up to n.
std::int32_t pick(std::int32_t n) { return std::min(static_cast<std::int32_t>(U() * n) + 1, n); }

void step_line(std::int32_t k, double x0, double x1, double newlik, double oldlik, bool accepted) {
  outstream::line("Propose  " + aw(mm::parnam[ix(k)], 14) + " " + fw(x0, 9, 4) + "-> " + fw(x1, 9, 4) +
                  " lik=" + gw(newlik, 12, 5) + " (old=" + gw(oldlik, 12, 5) +
                  (accepted ? ")  accepted " : ")  rejected "));
}

// The families' likelihoods before a step, so that a rejected step leaves
// them as they were.
void save_families(Chain_run& r) {
  // Slot 0 of fams is unused. r.saved must already hold two values per family and chain, so 3
  // families with 2 chains need 12, and restore_families has to walk in this same order.
  std::size_t at = 0;
  for (std::size_t f = 1; f < r.fams.size(); ++f)
    for (std::int32_t c = 1; c <= r.m.nchains; ++c) {
      r.saved[at++] = r.fams[f].famlik[ix(c)];
      r.saved[at++] = r.fams[f].gtplik[ix(c)];
    }
}
void restore_families(Chain_run& r) {
  std::size_t at = 0;
  for (std::size_t f = 1; f < r.fams.size(); ++f)
    for (std::int32_t c = 1; c <= r.m.nchains; ++c) {
      r.fams[f].famlik[ix(c)] = r.saved[at++];
      r.fams[f].gtplik[ix(c)] = r.saved[at++];
    }
}

// Stepping out and shrinkage shared by the global and the random-effect
// slice updates.  f(x) evaluates at x; lo and hi bound the interval ends;
// count is called once per further evaluation; limit caps the shrinkage.
template <class F, class Count>
double slice_update(double x0, double w, double y, double lo, double hi, std::int32_t limit, F&& f,
                    Count&& count, double& fx1) {
  // The ten units of stepping out are split at random between the two ends, and the interval of
  // width w is laid at random around x0. With x0 = 5, w = 2 and U() = 0.25 it starts as 4.5 to
  // 6.5.
  const auto [left, right] = slice_budgets(static_cast<std::int32_t>(10.0 * U()));
  double L = x0 - U() * w;
  double R = L + w;
  const auto step_out = [&](double& end, double dir, double bound, std::int32_t budget) {
    const bool outside = dir < 0 ? end < bound : end > bound;
    // An end beyond its bound is cut back to it and never stepped further. It is still evaluated,
    // so each end costs one evaluation at the start, which the callers count in advance.
    if (outside) {
      end = bound;
      (void)f(end);
      return;
    }
    double fe = f(end);
    // An end moves outwards by w until f there is no longer above the level y, its budget is spent
    // or the bound is reached.
    while (budget > 0 && fe > y) {
      end += dir * w;
      if (dir < 0 ? end < bound : end > bound) {
        end = bound;
        (void)f(end);
        count();
        return;
      }
      fe = f(end);
      count();
      --budget;
    }
  };
  step_out(L, -1.0, lo, left);
  step_out(R, 1.0, hi, right);
  double x1 = x0;
  for (std::int32_t e = 0; e < limit; ++e) {
    // Each evaluation may visit every family: a pending interrupt keeps x0.
    if (interrupt::irupt != 0) {
      // Evaluating x0 again matters beyond its value: f writes its argument into the model, so
      // this puts the state back at x0.
      fx1 = f(x0);
      return x0;
    }
    count();
    x1 = L + U() * (R - L);
    fx1 = f(x1);
    if (fx1 > y) return x1;
    // A rejected point becomes the new end on its own side of x0, so the interval keeps x0 inside:
    // from 4 to 8 with x0 = 5, a rejected 7 leaves 4 to 7.
    if (x1 < x0) L = x1;
    else R = x1;
  }
  return x1;
}

}  // namespace

// Splits ten steps between the left and right ends: j = 0 gives 1 and 9, j = 3 gives 4 and 6, j =
// 9 gives 10 and 0.
std::pair<std::int32_t, std::int32_t> slice_budgets(std::int32_t j) {
  const std::int32_t left = std::min(j + 1, 10);
  return {left, 10 - left};
}

// Adds a triangular step on (-s, s) and wraps the result round the unit interval, which keeps the
// proposal symmetric: 0.95 with a step of 0.1 becomes 1.05 and then 0.05. One wrap is enough only
// while s is at most 1 and x starts within [0, 1].
void triprop(double s, double& x) {
  x += s * (U() + U() - 1.0);
  if (x > 1.0) x -= 1.0;
  else if (x < 0.0) x += 1.0;
}

// Reports the first rule broken by the current value of parameter k, its own bounds before the
// joint one. The joint rule, that the five proportions sum to at most 1, is tested whichever k
// moved.
void parbounds(std::int32_t k, std::int32_t& flag) {
  flag = fl::valid;
  if (P(k) < mm::blpar[ix(k)]) flag = fl::below;
  else if (P(k) > mm::bupar[ix(k)]) flag = fl::above;
  else if (P(mm::a2) + P(mm::d2) + P(mm::h2) + P(mm::c2) + P(mm::s2) > 1.0) flag = fl::proportions;
}

// Draws a random-walk step whose form depends on the parameter, writes it straight into mm::par
// and then sets flag. The old value is not kept here, so the caller must save it first. Every form
// is symmetric, which is why mhprop needs only the likelihood ratio. The step of mu does not use
// the tuner.
void parprop(std::int32_t k, double tuner, double vscale, std::int32_t& flag) {
  double& v = P(k);
  if (k == mm::mu) {
    v += 1.5 * mm::parscal[ix(k)] * rngs::randn();
  } else if (k == mm::VT) {
    const double u1 = U();
    v += tuner * vscale * (u1 + U() - 1.0);
  } else if (k == mm::pA || (k >= mm::a2 && k <= mm::s2)) {
    triprop(tuner, v);
  } else if (k >= mm::first_cov) {
    v += 7.0 * tuner * mm::parscal[ix(k)] * rngs::randn();
  } else {
    v += tuner * mm::parscal[ix(k)] * rngs::randn();
  }
  parbounds(k, flag);
}

void slprop(std::int32_t k, Chain_run& r, double oldlik, double& newlik) {
  std::int32_t flag = fl::valid;
  const double x0 = P(k);
  // A slice step always counts as one success; the 2 stands for the first evaluation at each
  // interval end, and count adds the later ones.
  mm::proprate[ix(k)] += 1;
  mm::proptyp[ix(k)] += 2;
  // The slice level on the log scale: a uniform height under the likelihood at x0, so y lies below
  // oldlik by -log U(); U() = 0.5 puts it 0.693 lower.
  const double y = std::log(U()) + oldlik;
  const auto f = [&](double x) {
    P(k) = x;
    parbounds(k, flag);
    double t = 0.0;
    fl::pedlik(r.m, r.qtl, r.fams, t, flag);
    return t;
  };
  const auto count = [&] { mm::proptyp[ix(k)] += 1; };
  double fx1 = oldlik;
  const double x1 = slice_update(x0, mm::parscal[ix(k)], y, mm::blpar[ix(k)], mm::bupar[ix(k)], 101, f, count, fx1);
  // The families and derived values belong to the point kept.
  if (P(k) != x1) fx1 = f(x1);
  newlik = fx1;
  if (r.plevel >= 2) step_line(k, x0, x1, newlik, oldlik, true);
}

// One Metropolis step on parameter k. The likelihoods are saved before parprop because pedlik
// overwrites them, and on rejection newlik returns as oldlik.
void mhprop(std::int32_t k, Chain_run& r, double oldlik, double& newlik) {
  std::int32_t flag = fl::valid;
  const double x0 = P(k);
  mm::proptyp[ix(k)] += 1;
  save_families(r);
  parprop(k, r.tuner, r.vscale, flag);
  fl::pedlik(r.m, r.qtl, r.fams, newlik, flag);
  // A flagged value gets probability 0, which U() < a can never meet. Otherwise a log-likelihood
  // drop of 0.7 is accepted with probability exp(-0.7), about 0.50.
  const double a = flag != fl::valid ? 0.0 : std::min(1.0, std::exp(newlik - oldlik));
  if (U() < a) {
    mm::proprate[ix(k)] += 1;
    if (r.plevel >= 2) step_line(k, x0, P(k), newlik, oldlik, true);
    return;
  }
  if (r.plevel >= 2) step_line(k, x0, P(k), newlik, oldlik, false);
  // The parameter goes back before qtlmod runs, so that the derived values are rebuilt from the
  // old value and agree with the restored families.
  P(k) = x0;
  fl::qtlmod(r.m, r.qtl);
  restore_families(r);
  newlik = oldlik;
}

// On entry k is a position among the terms, with a position past nterms asking for the family
// sweep. On return it is the parameter number that was updated, or 0 after a sweep.
void oneprop(std::int32_t iteration, std::int32_t& k, Chain_run& r, std::array<double, 7>& means,
             std::array<double, 7>& emp, double oldlik, double& newlik) {
  newlik = 0.0;
  if (k > mm::nterms) {
    k = 0;
    // With many QTLs one sweep over the families takes long: a pending
    // interrupt ends it after a family, every family keeping a state and
    // likelihood of its own.
    for (std::size_t f = 1; f < r.fams.size(); ++f) {
      for (std::int32_t s = 1; s <= std::max(1, r.nsweeps) && interrupt::irupt == 0; ++s)
        for (std::int32_t c = 1; c <= r.m.nchains; ++c) oneseg(iteration, r, c, r.fams[f]);
      // This sum stands outside the sweep loop, so families passed over after an interrupt still
      // count and newlik stays the total over all families and chains.
      for (std::int32_t c = 1; c <= r.m.nchains; ++c) newlik += r.fams[f].famlik[ix(c)];
    }
    fl::empval(r.m, r.fams, r.nobs, means, emp);
    if (r.plevel >= 2)
      outstream::line("Shuffle genotypes lik=" + gw(newlik, 12, 5) + " (old=" + gw(oldlik, 12, 5) + ") p(A)=" +
                      fw(emp[1], 5, 3) + " VG=" + fw(emp[2], 9, 4) + " VC=" + fw(emp[3], 9, 4) +
                      " VS=" + fw(emp[4], 9, 4) + " VE=" + fw(emp[5], 9, 4));
    return;
  }
  k = mm::terms[ix(k)];
  if (r.sampler == slice || r.sampler == slice_all) slprop(k, r, oldlik, newlik);
  else mhprop(k, r, oldlik, newlik);
  fl::empval(r.m, r.fams, r.nobs, means, emp);
}

// Moves the genotypes of locus q between the family and mm::set: mode 1 writes set into the
// family, mode 2 reads the family into set, any other mode swaps them. oneseg relies on the swap
// to keep the old genotypes at hand for a rejection.
void set2hap(std::int32_t c, std::int32_t q, mm::Mixed_data& fam, std::int32_t mode) {
  for (std::int32_t i = 1; i <= fam.nmemb; ++i) {
    auto& s = mm::set[ix(i)];
    for (std::int32_t k = 1; k <= 2; ++k) {
      std::int32_t& a = fam.qtlall(i, c, q, k);
      if (mode == 1) a = s[ix(k - 1)];
      else if (mode == 2) s[ix(k - 1)] = a;
      else std::swap(a, s[ix(k - 1)]);
    }
  }
}

// Proposes new polygenic values in newbval for a random group of members and lists in changes each
// member whose likelihood terms may differ. Members not moved keep their current value in newbval,
// since the terms of their relatives read it.
void simpol(double s, std::int32_t c, const mm::Mixed_data& fam) {
  const std::int32_t n = fam.nmemb;
  auto& sim = mm::sim;
  std::fill(sim.begin(), sim.begin() + n + 1, 0);
  const auto twin_or_self = [&](std::int32_t i) { return fam.twin[ix(i)] != missing ? fam.twin[ix(i)] : i; };
  // With chance 1/n every member moves, co-twins through their twin. Otherwise one to four picks,
  // possibly repeated, each mark either the member itself or, for a non-founder half the time,
  // both parents.
  if (pick(n) == 1) {
    for (std::int32_t i = 1; i <= n; ++i)
      if (fam.twin[ix(i)] == missing) sim[ix(i)] = 1;
  } else {
    const std::int32_t picks = std::min(static_cast<std::int32_t>(4.0 * U()) + 1, 4);
    for (std::int32_t p = 1; p <= picks; ++p) {
      const std::int32_t u = twin_or_self(pick(n));
      const bool self = static_cast<std::int32_t>(2.0 * U()) != 0;
      if (self || u <= fam.nfound) {
        sim[ix(u)] = 1;
      } else {
        sim[ix(twin_or_self(fam.fa[ix(u)]))] = 1;
        sim[ix(twin_or_self(fam.mo[ix(u)]))] = 1;
      }
    }
    // One time in four the move spreads to offspring. Marks set earlier in this same pass count,
    // so it carries on to grandchildren numbered after their parents.
    if (static_cast<std::int32_t>(4.0 * U()) == 0)
      for (std::int32_t i = fam.nfound + 1; i <= n; ++i)
        if (sim[ix(fam.fa[ix(i)])] != 0 || sim[ix(fam.mo[ix(i)])] != 0) sim[ix(i)] = 1;
  }
  mm::nchanges = 0;
  for (std::int32_t i = 1; i <= n; ++i) {
    if (sim[ix(i)] != 0) {
      mm::changes[ix(++mm::nchanges)] = i;
      mm::newbval[ix(i)] = fam.bval(i, c) + s * rngs::randn();
    } else {
      mm::newbval[ix(i)] = fam.bval(i, c);
    }
  }
  // MZ co-twins share one polygenic value; a member listed already is not
  // listed twice.
  for (std::int32_t i = fam.nfound + 1; i <= n; ++i) {
    const std::int32_t t = fam.twin[ix(i)];
    if (t == missing || sim[ix(t)] == 0) continue;
    mm::newbval[ix(i)] = mm::newbval[ix(t)];
    if (sim[ix(i)] == 0) {
      sim[ix(i)] = 1;
      mm::changes[ix(++mm::nchanges)] = i;
    }
  }
  // Unmoved children of a moved parent are listed as well, because their terms depend on the
  // parent's value. This has to follow the twin loop, which marks co-twins whose children would
  // otherwise be left out.
  for (std::int32_t i = fam.nfound + 1; i <= n; ++i)
    if (sim[ix(i)] == 0 && (sim[ix(fam.fa[ix(i)])] != 0 || sim[ix(fam.mo[ix(i)])] != 0))
      mm::changes[ix(++mm::nchanges)] = i;
}

// Proposes a new maternal value for a randomly chosen observed member. For a non-founder, all
// non-founders with the same mother receive it, as they share one value. With nobody observed
// changes stays empty, and oneseg then accepts an unchanged state.
void simmat(double s, std::int32_t c, const mm::Mixed_data& fam) {
  mm::nchanges = 0;
  std::int32_t count = 0;
  for (std::int32_t i = 1; i <= fam.nmemb; ++i)
    if (fam.trait[ix(i)] != missing) ++count;
  // No observed member: nothing to propose.
  if (count == 0) return;
  const std::int32_t want = pick(count);
  std::int32_t u = 0;
  for (std::int32_t i = 1, seen = 0; i <= fam.nmemb; ++i)
    if (fam.trait[ix(i)] != missing && ++seen == want) {
      u = i;
      break;
    }
  mm::newmval[ix(u)] = fam.mval(u, c) + s * rngs::randn();
  if (u <= fam.nfound) {
    mm::changes[ix(++mm::nchanges)] = u;
    return;
  }
  for (std::int32_t j = fam.nfound + 1; j <= fam.nmemb; ++j)
    if (fam.mo[ix(j)] == fam.mo[ix(u)]) {
      mm::newmval[ix(j)] = mm::newmval[ix(u)];
      mm::changes[ix(++mm::nchanges)] = j;
    }
}

// Redraws part of the genotypes in mm::set, which must hold the family's current ones on entry. A
// founder, a non-founder or both parents of a non-founder are cleared along with their
// descendants, then founders are drawn from drop and the others from their parents.
void isimped(const mm::Mixed_data& fam, const alleles_class::Allele_data& drop) {
  auto& g = mm::set;
  const std::int32_t n = fam.nmemb;
  const std::int32_t r = pick(n);
  const auto clear = [&](std::int32_t i) { g[ix(i)] = {missing, missing}; };
  if (r <= fam.nfound) {
    clear(r);
  } else if (static_cast<std::int32_t>(2.0 * U()) != 0) {
    clear(fam.fa[ix(r)]);
    clear(fam.mo[ix(r)]);
  } else {
    clear(r);
  }
  // Clearing passes down the pedigree, and to an MZ co-twin, so that twins
  // keep one genotype.
  for (std::int32_t i = fam.nfound + 1; i <= n; ++i) {
    const std::int32_t t = fam.twin[ix(i)];
    if (g[ix(fam.fa[ix(i)])][0] == missing || g[ix(fam.mo[ix(i)])][0] == missing ||
        (t != missing && g[ix(t)][0] == missing))
      clear(i);
  }
  for (std::int32_t i = 1; i <= fam.nfound; ++i) {
    if (g[ix(i)][0] != missing) continue;
    std::int32_t a1 = 0, a2 = 0;
    genedrop::found(drop, a1);
    genedrop::found(drop, a2);
    g[ix(i)] = {std::min(a1, a2), std::max(a1, a2)};
  }
  bool done = false;
  // Passes repeat until nobody waits for a parent or co-twin who is still cleared; a member filled
  // in one pass can serve those that follow.
  while (!done) {
    done = true;
    for (std::int32_t i = fam.nfound + 1; i <= n; ++i) {
      if (g[ix(i)][0] != missing) continue;
      const std::int32_t f = fam.fa[ix(i)], m = fam.mo[ix(i)], t = fam.twin[ix(i)];
      if (g[ix(f)][0] == missing || g[ix(m)][0] == missing || (t != missing && g[ix(t)][0] == missing)) {
        done = false;
        continue;
      }
      if (t != missing) genedrop::gencopy(i, t, g);
      else genedrop::genoff(i, f, m, g);
    }
  }
}

// Writes a trial value into the family itself, not into the new-value buffers, so oneslice must
// write x0 back if it keeps the old state. For VS it relies on changes already listing the
// sibship.
void sliceprop(std::int32_t k, std::int32_t u, const std::vector<std::int32_t>& twins, std::int32_t c, double x,
               mm::Mixed_data& fam) {
  if (k == mm::VG) {
    fam.bval(u, c) = x;
    for (const std::int32_t j : twins) fam.bval(j, c) = x;
  } else if (k == mm::VC) {
    fam.fammu[ix(c)] = x;
  } else if (k == mm::VS) {
    for (std::int32_t j = 1; j <= mm::nchanges; ++j) fam.mval(mm::changes[ix(j)], c) = x;
  }
}

// Slice update of one random effect of a family, using only the members listed in changes, whose
// terms depend on the value moved. The rest of the family cancels out of the difference.
void oneslice(std::int32_t k, Chain_run& r, double shape, std::int32_t c, mm::Mixed_data& fam) {
  const std::int32_t n = fam.nmemb;
  mm::nchanges = 0;
  std::vector<std::int32_t>& twins = mm::twins;
  twins.clear();
  std::int32_t u = 0;
  double x0 = 0.0;
  const auto add = [&](std::int32_t i) { mm::changes[ix(++mm::nchanges)] = i; };
  if (k == mm::VG) {
    u = pick(n);
    // A co-twin is replaced by the twin it points to, so the shared value is moved once and
    // written to all of them.
    if (fam.twin[ix(u)] != missing) u = fam.twin[ix(u)];
    x0 = fam.bval(u, c);
    add(u);
    for (std::int32_t i = fam.nfound + 1; i <= n; ++i) {
      if (fam.twin[ix(i)] == u) {
        twins.push_back(i);
        add(i);
      } else if (fam.fa[ix(i)] == u || fam.mo[ix(i)] == u) {
        add(i);
      }
    }
    // The children of a co-twin depend on the shared value too.
    for (const std::int32_t t : twins)
      for (std::int32_t i = fam.nfound + 1; i <= n; ++i)
        if ((fam.fa[ix(i)] == t || fam.mo[ix(i)] == t) && fam.fa[ix(i)] != u && fam.mo[ix(i)] != u) add(i);
    if (!twins.empty()) outstream::line(" MZ twin proposal ");
  } else if (k == mm::VC) {
    x0 = fam.fammu[ix(c)];
    for (std::int32_t i = 1; i <= n; ++i) add(i);
  } else {
    bool any = false;
    for (std::int32_t i = 1; i <= n && !any; ++i) any = fam.mval(i, c) != missing;
    // A family without an observed member has no maternal value to move.
    if (!any) return;
    do u = pick(n);
    while (fam.mval(u, c) == missing);
    x0 = fam.mval(u, c);
    if (u <= fam.nfound) {
      add(u);
    } else {
      for (std::int32_t i = fam.nfound + 1; i <= n; ++i)
        if (fam.mo[ix(i)] == fam.mo[ix(u)]) add(i);
    }
  }
  double slik = 0.0, sgtp = 0.0;
  const auto f = [&](double x) {
    sliceprop(k, u, twins, c, x, fam);
    fl::idxlik(r.m, shape, c, r.qtl, fam, slik, sgtp);
    return slik;
  };
  const double f0 = f(x0);
  const double g0 = sgtp;
  const double y = std::log(U()) + f0;
  // Three evaluations are certain: the one at x0 and the first at each interval end.
  mm::gprop += 3;
  const auto count = [&] { mm::gprop += 1; };
  double fx1 = f0;
  // The shrinkage always ends near x0 for a finite f; the cap only guards
  // against a value that is not a number.
  (void)slice_update(x0, mm::parscal[ix(k + 4)], y, -mm::unbounded, mm::unbounded, 100000, f, count, fx1);
  if (!(fx1 > y)) {
    (void)f(x0);
    return;
  }
  mm::grate += 1;
  // slik and sgtp come from the last evaluation, which was at the point kept, so adding their
  // change over the start brings the family totals up to date.
  fam.famlik[ix(c)] += slik - f0;
  fam.gtplik[ix(c)] += sgtp - g0;
}

// Updates one randomly chosen part of a family's hidden state: the genotypes of one locus or one
// random effect whose variance is above zero. Loci come first in the numbering: with 2 loci and VG
// and VS active, choices 1 and 2 are loci, 3 is VG and 4 is VS.
void oneseg(std::int32_t iteration, Chain_run& r, std::int32_t c, mm::Mixed_data& fam) {
  (void)iteration;
  const double shape = fl::shape_of(r.m);
  std::array<std::int32_t, 4> active{};
  std::int32_t nact = 0;
  for (std::int32_t v = mm::VG; v <= mm::VS; ++v)
    if (P(v) > 0.0) active[ix(++nact)] = v;
  const std::int32_t total = r.m.nqtl + nact;
  if (total == 0) return;
  const std::int32_t choice = pick(total);
  const std::int32_t n = fam.nmemb;
  // The buffers start as copies of the current state, so a proposal need only overwrite what it
  // moves. nchanges = n stands for locus and VC steps and leads them to the full evaluation below.
  for (std::int32_t i = 1; i <= n; ++i) {
    mm::newbval[ix(i)] = fam.bval(i, c);
    mm::newmval[ix(i)] = fam.mval(i, c);
  }
  mm::nchanges = n;
  for (std::int32_t i = 1; i <= n; ++i) mm::changes[ix(i)] = i;
  mm::newfmu = fam.fammu[ix(c)];
  const bool qtl_step = choice <= r.m.nqtl;
  std::int32_t k = 0;
  if (qtl_step) {
    if (pick(n) == 1) {
      ::simped(fam.ped, *r.work, r.drop, mm::set);
    } else {
      set2hap(c, choice, fam, 2);
      isimped(fam, r.drop);
    }
    // From here the family holds the proposed genotypes and mm::set the old ones, so mm::set must
    // stay untouched until the step is decided.
    set2hap(c, choice, fam, 3);
  } else {
    k = active[ix(choice - r.m.nqtl)];
    if (r.sampler == slice_all) {
      oneslice(k, r, shape, c, fam);
      return;
    }
    if (k == mm::VG) simpol(mm::parscal[ix(mm::sdG)], c, fam);
    else if (k == mm::VC) mm::newfmu = fam.fammu[ix(c)] + 0.5 * mm::parscal[ix(mm::sdC)] * rngs::randn();
    else simmat(mm::parscal[ix(mm::sdS)], c, fam);
  }
  double newtot = 0.0, newgtp = 0.0, prob = 0.0;
  // When fewer than half the members are affected, only their differences are summed: with n = 10,
  // four changes take this path and five do not. The family value's own term can be left out
  // because VG and VS steps do not move it.
  if (!qtl_step && 2 * mm::nchanges < n) {
    double delta = 0.0, dg = 0.0;
    std::int32_t last_new = missing, last_old = missing;
    for (std::int32_t j = 1; j <= mm::nchanges; ++j) {
      const std::int32_t i = mm::changes[ix(j)];
      const fl::Member_terms t2 = fl::member(fl::proposed, i, c, last_new, r.m, shape, r.qtl, fam);
      const fl::Member_terms t1 = fl::member(fl::current, i, c, last_old, r.m, shape, r.qtl, fam);
      delta += (t2.mlik + t2.mgtp) - (t1.mlik + t1.mgtp);
      dg += t2.mgtp - t1.mgtp;
    }
    newtot = fam.famlik[ix(c)] + delta;
    newgtp = fam.gtplik[ix(c)] + dg;
    prob = std::min(1.0, std::exp(delta));
  } else {
    std::int32_t lastmother = missing;
    bool possible = true;
    for (std::int32_t i = 1; i <= n && possible; ++i) {
      const fl::Member_terms t = fl::member(fl::proposed, i, c, lastmother, r.m, shape, r.qtl, fam);
      // One impossible member ends the loop and leaves prob at 0, so the proposal is rejected.
      if (t.mlik == mm::impossible) possible = false;
      newtot += t.mlik;
      newgtp += t.mgtp;
    }
    if (possible) {
      if (P(mm::VC) > 0.0) newgtp += statfuns::dnorm(mm::newfmu, 0.0, P(mm::sdC));
      newtot += newgtp;
      prob = std::min(1.0, std::exp(newtot - fam.famlik[ix(c)]));
    }
  }
  mm::gprop += 1;
  if (U() < prob) {
    mm::grate += 1;
    fam.famlik[ix(c)] = newtot;
    fam.gtplik[ix(c)] = newgtp;
    // Accepted genotypes are already in the family through the swap; only the random effects need
    // copying from the buffers.
    if (!qtl_step) {
      for (std::int32_t i = 1; i <= n; ++i) {
        fam.bval(i, c) = mm::newbval[ix(i)];
        fam.mval(i, c) = mm::newmval[ix(i)];
      }
    }
    fam.fammu[ix(c)] = mm::newfmu;
  } else if (qtl_step) {
    set2hap(c, choice, fam, 1);
  }
}

}  // namespace fpm_steps
