/*
 * Compares how closely the ages at onset agree within sibling pairs, class by class, and tests
 * whether MZ pairs agree more than DZ pairs. twinken gathers complete pairs into 1-based arrays,
 * sorts their numbers into class blocks of one list, and hands blocks of that list to twinkencon,
 * which scores couples of pairs. The bootstrap and the permutation test rerun the same scoring on
 * resampled or shuffled pair numbers, so the ages and event flags themselves are never moved.
 * Block bounds, pair list and pair arrays must therefore agree in numbering, with slot 0 unused in
 * the list and the arrays. An empty class is skipped in the tables, and the permutation test needs
 * both an MZ and a DZ class.
 */
#include "quantgen/twin_survival.hpp"

#include <cmath>
#include <string>

#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/rngs.hpp"
#include "foundations/sorts.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "numerics/montecarlo.hpp"

namespace twin_survival {

namespace {

using basics::missing_real;
using formatter::fw;
using formatter::iw;
using formatter::nx;

constexpr std::string_view zygcode = "MZ DZ Sib";

// Cuts three characters at offset 3(c - 1), so class 2 starts at 3 and gives "DZ ". The class must
// be 1 to 3, since 0 would turn into a huge unsigned offset and make substr throw.
std::string label(int c) { return std::string(zygcode.substr(static_cast<std::size_t>(3 * (c - 1)), 3)); }

// Welford running mean and centred sum of squares.
struct Moments {
  std::int64_t n = 0;
  double mean = 0.0, ss = 0.0;
  // The deviation is taken from the old mean and multiplied by the deviation from the new one,
  // which keeps ss exact without storing the values. Adding 1 and then 3 gives d = 2, mean 2 and
  // ss = 2 * 1 = 2.
  void add(double x) {
    ++n;
    const double d = x - mean;
    mean += d / static_cast<double>(n);
    ss += d * (x - mean);
  }
};

std::string replicate_line(std::int64_t b, int cls, const Concordance& k) {
  return iw(b, 0) + " " + iw(cls, 0) + " " + iw(k.c, 0) + " " + iw(k.d, 0) + " " + fw(k.tau, 7, 4) + " " +
         fw(k.taun, 7, 4);
}

// The ratio of two odds ratios; a denominator of 0 has no finite ratio.
double ratio(double num, double den) { return den > 0.0 ? num / den : HUGE_VAL; }

}  // namespace

// A tau of 0.5 gives 1.5/0.5 = 3, and a tau of 1 gives 2/0.001 = 2000 instead of a division by 0.
// A tau of -1 gives 0, which callers must not divide by.
double odds_ratio(double tau) { return (1.0 + tau) / (tau >= 0.999 ? 0.001 : 1.0 - tau); }

// Visits each couple of pairs in the block once, so the work grows with the square of the block
// size. Only the numbers in list decide which pairs are compared, which lets the callers pass
// observed, resampled or shuffled lists over the same data.
Concordance twinkencon(std::int32_t start, std::int32_t end, const std::vector<std::int32_t>& list,
                       const Twin_pairs& pr) {
  Concordance k;
  const std::int64_t n = end - start;
  for (std::int32_t x = start + 1; x <= end; ++x) {
    const auto i = static_cast<std::size_t>(list[static_cast<std::size_t>(x)]);
    const double ai1 = pr.a1[i], ai2 = pr.a2[i];
    const bool di1 = pr.e1[i] != 0, di2 = pr.e2[i] != 0;
    for (std::int32_t y = x + 1; y <= end; ++y) {
      const auto j = static_cast<std::size_t>(list[static_cast<std::size_t>(y)]);
      const double aj1 = pr.a1[j], aj2 = pr.a2[j];
      // The score is 1 when pair i's first twin had the event no later than j's age, -1 in the
      // reverse case, and 0 when the order is unknown or both events fall at the same age. With i
      // at 50 censored and j at 60 with the event, both terms are 0, because i might still have
      // had the event after 60.
      const int s1 = static_cast<int>(di1 && aj1 >= ai1) - static_cast<int>(pr.e1[j] != 0 && aj1 <= ai1);
      const int s2 = static_cast<int>(di2 && aj2 >= ai2) - static_cast<int>(pr.e2[j] != 0 && aj2 <= ai2);
      // The couple is concordant when both twins order the same way and discordant when they order
      // oppositely. If either score is 0 the couple enters neither count, yet it stays in the
      // denominator of tau.
      const int s = s1 * s2;
      k.c += s == 1;
      k.d += s == -1;
    }
  }
  // One pair has no couple to compare: both taus stay 0.
  if (n >= 2) k.tau = static_cast<double>(k.c - k.d) / (static_cast<double>(n) * static_cast<double>(n - 1) / 2.0);
  // Divides by the ordered couples only, so ties and censoring do not pull taun towards 0 as they
  // do tau. Without an ordered couple it stays 0.
  if (k.c + k.d > 0) k.taun = static_cast<double>(k.c - k.d) / static_cast<double>(k.c + k.d);
  return k;
}

Ken_result twinken(std::string_view age_name, std::int32_t age, std::string_view outcome_name, std::int32_t outcome,
                   const twin_analysis::Twin_options& zyg, const ped_class::Ped_data& ped, const Ken_options& o,
                   std::int32_t plevel) {
  Ken_result res;
  outstream::line();
  outstream::line(std::string(62, '-'));
  outstream::line("Twin survival analysis of " + text::quoted(age_name) + " for outcome " + text::quoted(outcome_name));
  outstream::line(std::string(62, '-'));
  if (plevel >= 2) outstream::line("Pedigree    Person1    Person2     Zyg  Trait1    Trait2");

  // The pair cap counts the active pedigrees itself.
  const std::int64_t cap = std::max<std::int64_t>(10000, 4 * static_cast<std::int64_t>(ped_class::active_pedigrees(ped)));
  Twin_pairs pr;
  // The filler entry in each vector makes the pair number its index. All these vectors must grow
  // together, or the class, the members and the ages of a pair would no longer match.
  std::vector<int> cls(1, 0);
  std::vector<std::int32_t> first(1, 0), second(1, 0), pedof(1, 0);
  pr.a1.push_back(0); pr.a2.push_back(0); pr.e1.push_back(0); pr.e2.push_back(0);
  bool full = false;
  twin_analysis::each_sibpair(ped, [&](std::int32_t p, std::int32_t i, std::int32_t w) {
    // The pair walk cannot be stopped from inside the callback, so once the cap is met the
    // remaining calls return at once and the note prints only once.
    if (full) return;
    const double ai = ped_class::plocus_el(ped, i, age), aw = ped_class::plocus_el(ped, w, age);
    const double di = ped_class::plocus_el(ped, i, outcome), dw = ped_class::plocus_el(ped, w, outcome);
    if (ai == missing_real || aw == missing_real || di == missing_real || dw == missing_real) return;
    // The size less the filler is the number stored, and the added 1 is the pair now offered. With
    // a cap of 10000, the 10001st complete pair sets full; pairs with a missing value were turned
    // away earlier and do not count.
    if (static_cast<std::int64_t>(cls.size()) - 1 + 1 > cap) {
      outstream::line("NOTE:  Only analysing first " + iw(cap, 0) + " pairs.");
      full = true;
      return;
    }
    cls.push_back(twin_analysis::pair_class(ped, zyg, i, w));
    first.push_back(i); second.push_back(w); pedof.push_back(p);
    pr.a1.push_back(ai); pr.a2.push_back(aw);
    // Only an outcome of exactly 2 is an event; other non-missing values make the age a censoring
    // age.
    pr.e1.push_back(di == 2.0); pr.e2.push_back(dw == 2.0);
  });
  const auto npairs = static_cast<std::int32_t>(cls.size()) - 1;
  if (plevel >= 2) {
    for (std::int32_t k = 1; k <= npairs; ++k) {
      const auto u = static_cast<std::size_t>(k);
      outstream::line(text::pad(ped.pedigree[static_cast<std::size_t>(pedof[u])], 11) + " " +
                      text::pad(ped.id[static_cast<std::size_t>(first[u])], 25) + " " +
                      text::pad(ped.id[static_cast<std::size_t>(second[u])], 25) + nx(3) + label(cls[u]) + nx(2) +
                      " " + fw(pr.a1[u], 9, 4) + " " + fw(pr.a2[u], 9, 4) + " " + (pr.e1[u] ? "y" : "n") + " " +
                      (pr.e2[u] ? "y" : "n"));
    }
  }

  // Class blocks b[0] = 0 <= b[1] <= b[2] <= b[3] of the pair numbers.
  std::vector<std::int32_t> list(static_cast<std::size_t>(npairs) + 1, 0);
  std::int32_t b[4] = {0, 0, 0, 0};
  {
    // Collects the pair numbers class by class, in stored order within a class. Classes 2, 1, 2
    // for pairs 1 to 3 give the list 2, 1, 3 and bounds 0, 1, 3, 3, so class c occupies slots b[c
    // - 1] + 1 to b[c].
    std::int32_t at = 0;
    for (int c = 1; c <= 3; ++c) {
      for (std::int32_t k = 1; k <= npairs; ++k) {
        if (cls[static_cast<std::size_t>(k)] == c) list[static_cast<std::size_t>(++at)] = k;
      }
      b[c] = at;
    }
  }
  double or_[4] = {0, 0, 0, 0}, orn[4] = {0, 0, 0, 0};
  for (int c = 1; c <= 3; ++c) {
    res.pairs[c] = b[c] - b[c - 1];
    res.obs[c] = twinkencon(b[c - 1], b[c], list, pr);
    or_[c] = odds_ratio(res.obs[c].tau);
    orn[c] = odds_ratio(res.obs[c].taun);
  }

  // Bootstrap: each class resampled from its own pairs.
  Moments mt[4], mn[4];
  std::vector<std::int32_t> boot(static_cast<std::size_t>(npairs) + 1, 0);
  std::int64_t done = 0;
  for (std::int64_t r = 1; r <= o.iter; ++r) {
    if (interrupt::irupt >= 1) break;
    for (int c = 1; c <= 3; ++c) {
      const std::int32_t n = res.pairs[c];
      // An empty class has nothing to draw from: the pick would be 0 and point outside its block.
      if (n == 0) continue;
      const auto nf = static_cast<float>(n);
      for (std::int32_t k = 1; k <= n; ++k) {
        // Draws a slot of the block with replacement. The min holds the pick at n should the float
        // product reach n.
        const auto pick = std::min<std::int32_t>(n, 1 + static_cast<std::int32_t>(rngs::random() * nf));
        boot[static_cast<std::size_t>(k)] = list[static_cast<std::size_t>(b[c - 1] + pick)];
      }
      // A pair drawn twice and compared with itself scores 0, so such couples lower the
      // replicate's tau but leave its taun alone.
      const Concordance k = twinkencon(0, n, boot, pr);
      if (plevel >= 2) outstream::line(replicate_line(r, c, k));
      mt[c].add(k.tau);
      mn[c].add(k.taun);
    }
    // Advances only after every class has been drawn, so after an interrupt the divisor below
    // matches the replicates held in the moments.
    done = r;
  }
  res.boots = done;
  // With no replicate made the divisor becomes 1 and the standard errors come out as 0 rather than
  // as 0/0.
  const double bdiv = done == 0 ? 1.0 : static_cast<double>(done);
  for (int c = 1; c <= 3; ++c) {
    res.bse_tau[c] = std::sqrt(mt[c].ss / bdiv);
    res.bse_taun[c] = std::sqrt(mn[c].ss / bdiv);
  }

  outstream::line();
  outstream::line("Zyg    Pairs   Conc   Disc  Tau    (BSE)        OR     Tau(n) (BSE)        OR(n)");
  outstream::line("----  ------   ----  -----  ---------------- --------  ----------------- --------");
  for (int c = 1; c <= 3; ++c) {
    if (res.pairs[c] == 0) continue;
    const Concordance& k = res.obs[c];
    outstream::line(label(c) + " " + iw(res.pairs[c], 8) + " " + iw(k.c, 6) + " " + iw(k.d, 6) + " " +
                    fw(k.tau, 7, 4) + " (" + fw(res.bse_tau[c], 7, 4) + ") " + fw(or_[c], 8, 2) + " " +
                    fw(k.taun, 7, 4) + " (" + fw(res.bse_taun[c], 7, 4) + ") " + fw(orn[c], 8, 2));
  }
  if (plevel >= 1) {
    for (int c = 1; c <= 3; ++c) {
      if (res.pairs[c] == 0) continue;
      outstream::line(label(c) + "  Bootstrap means      " + " " + fw(mt[c].mean, 7, 4) + nx(11) +
                      fw(odds_ratio(mt[c].mean), 8, 2) + " " + fw(mn[c].mean, 7, 4) + nx(11) +
                      fw(odds_ratio(mn[c].mean), 8, 2));
    }
  }
  if (plevel >= 1 || done < o.iter) {
    outstream::line();
    outstream::line("         Bootstrap iterations = " + iw(done, 0));
  }

  // Permutation of the zygosity labels; a DZ class without pairs or with an
  // odds ratio of 0 leaves no MZ:DZ ratio to test.
  if (res.pairs[1] == 0 || res.pairs[2] == 0 || orn[2] <= 0.0 || or_[2] <= 0.0) return res;
  res.tested = true;
  const double big_r = or_[1] / or_[2];
  res.rn = orn[1] / orn[2];
  // The sorted buffer has two slots more than the requested order statistics; a request of 10
  // gives m = 12. Slot 1 is the entry point for new values.
  const std::int32_t m = std::max(o.ordstat, 1) + 2;
  std::vector<double> top(static_cast<std::size_t>(m) + 1, 0.0);
  std::vector<std::int32_t> shuffled(list);
  Moments sim;
  std::int64_t exceed_r = 0;
  montecarlo::Mc_counts mc;
  while (montecarlo::mcmore(mc, o.iter, o.mincnt)) {
    // Shuffles all pair numbers, siblings included, while the bounds b stay fixed. Each replicate
    // thus keeps the observed numbers of MZ and DZ pairs and changes only which pairs carry the
    // labels.
    rngs::permut(npairs, shuffled);
    const Concordance k1 = twinkencon(0, b[1], shuffled, pr);
    const Concordance k2 = twinkencon(b[1], b[2], shuffled, pr);
    if (plevel >= 2) {
      outstream::line(replicate_line(mc.n + 1, 1, k1));
      outstream::line(replicate_line(mc.n + 1, 2, k2));
    }
    const double rs = ratio(odds_ratio(k1.tau), odds_ratio(k2.tau));
    const double rns = ratio(odds_ratio(k1.taun), odds_ratio(k2.taun));
    // The new ratio overwrites slot 1 before the sort. This relies on dsort leaving the smallest
    // value there, so that each replicate displaces the least of those kept.
    top[1] = rns;
    sorts::dsort(m, top);
    // A shuffled DZ block with an odds ratio of 0 gives no finite ratio: it
    // exceeds the observed one but stays out of the mean and variance.
    if (std::isfinite(rns)) sim.add(rns);
    // A tie with the observed ratio counts as an exceedance about half the time. The random number
    // is drawn only on a tie, so the random stream depends on the data.
    if (rs > big_r || (rs == big_r && rngs::random() > 0.5)) ++exceed_r;
    montecarlo::mccount(mc, rns > res.rn || (rns == res.rn && rngs::random() > 0.5));
  }
  // Replicates actually made: the count less the observed sample when it
  // was counted in.
  const std::int64_t made = mc.adjusted ? mc.n - 1 : mc.n;
  res.exceed = mc.a;
  res.reps = mc.n;
  res.p = std::fmin(1.0, montecarlo::evdtailp(mc.a, mc.n, m, top, res.rn));
  const std::int64_t finite = sim.n;
  // The divisor is at least 1, so a run with no finite ratio, or just one, prints a variance
  // without dividing by 0.
  const double vdiv = static_cast<double>(std::max<std::int64_t>(mc.limited ? finite : finite - 1, 1));
  outstream::line();
  outstream::line("         MZ:DZ Ratio of OR(n) = " + fw(res.rn, 8, 2));
  outstream::line("      Equalled or exceeded by = " + iw(mc.a, 0) + "/" + iw(mc.n, 0) + " simulated values (" +
                  std::string(text::trim(pstring(res.p))) + ")");
  outstream::line(" Mean (Var) simulated OR ratio= " + fw(sim.mean, 8, 2) + " (" + fw(sim.ss / vdiv, 8, 2) + ")");
  if (plevel >= 2) {
    outstream::line();
    outstream::line(" Top simulated OR ratio:");
    std::string l;
    int on_line = 0;
    // Starts at 2 because slot 1 is the entry slot. With m = 12 the eleven values fill one line
    // exactly, leaving nothing for the flush after the loop.
    for (std::int32_t k = 2; k <= m; ++k) {
      l += " " + fw(top[static_cast<std::size_t>(k)], 8, 2);
      if (++on_line == 11) {
        outstream::line(l);
        l.clear();
        on_line = 0;
      }
    }
    if (!l.empty()) outstream::line(l);
    outstream::line("Unnormalized MZ:DZ R  = " + fw(big_r, 8, 2) + " P=" +
                    fw(static_cast<double>(exceed_r) / static_cast<double>(std::max<std::int64_t>(made, 1)), 6, 4));
  }
  return res;
}

}  // namespace twin_survival
