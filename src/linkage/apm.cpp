#include "linkage/apm.hpp"

#include <cmath>
#include <string>

#include "dataset/allele_frequencies.hpp"
#include "foundations/comp_ops.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/rngs.hpp"
#include "foundations/text.hpp"
#include "numerics/markerscan.hpp"
#include "numerics/montecarlo.hpp"
#include "numerics/statfuns.hpp"
#include "numerics/teststats.hpp"
#include "sampling/metropolis.hpp"
#include "sampling/sampler_state.hpp"
#include "foundations/status.hpp"
#include "foundations/timelib.hpp"

using formatter::fw;
using formatter::iw;

namespace apm {

namespace {

using basics::ix;
using basics::missing;

// One statistic under one weighting, in one pedigree: the observed value,
// the running null moments and the exceedances.
struct Cell {
  double obs = 0.0, mean = 0.0, ss = 0.0;
  montecarlo::Mc_counts mc;
};
using Cells = std::array<std::array<Cell, 4>, 6>;

// One statistic under one weighting, over the pedigrees.
struct Total {
  double num = 0.0, den = 0.0, invz = 0.0, logp = 0.0;
};
using Totals = std::array<std::array<Total, 4>, 6>;

// Work storage of doapm, sized once for the largest pedigree and kept
// between markers.
struct Apm_work {
  Member_list list;
  genedrop::genotype_set g, sim;
  std::vector<std::array<std::int32_t, 2>> kids;  // retained children, affection
  std::vector<std::uint8_t> seen;                 // observed at the marker
  // The identity-by-descent form: labels, the sampler's chain and tables,
  // the label counts of simil.
  genedrop_sim::founder_label_set labels;
  sampler_state::chain_scratch chain;
  sampler_state::genotype_freqs gfreqs;
  sampler_state::untyped_matings matings;
  std::vector<std::int32_t> counts;
  // The replicate values of each statistic and weighting of a pedigree:
  // row 4 j + c, replicate k at [row (iter + 1) + k].
  std::vector<double> draws;
};
Apm_work aw;

constexpr std::array<std::string_view, 4> weighting = {"", "f(p) = 1        ", "f(p) = 1/sqrt(p)",
                                                       "f(p) = 1/p      "};

// The statistics in the order the tables show them, with their labels.
struct Shown {
  std::int32_t j;
  std::string_view label;
};
constexpr std::array<Shown, 4> shown = {
    {{1, "Aff-Aff"}, {2, "Aff-UnA"}, {5, "Aff-Aff v. Aff-UnA"}, {4, "GPM"}}};
constexpr std::array<Shown, 4> shown_ibd = {
    {{1, "ibd-based Af-Af "}, {2, "ibd-based Af-Un "}, {4, "ibd-based GPM   "}, {5, "Whit-Halp Score "}}};

// The group contrast G and, in s5, the affected contrast from the pair sums
// s1..s3 of a affected and u unaffected members; the affected-unaffected
// term enters only with two or more of each.
void contrasts(std::int32_t a, std::int32_t u, double s1, double s2, double s3, double& g, double& s5) {
  g = s5 = 0.0;
  if (a >= 2) {
    const double aa = s1 / (a * (a - 1.0));
    g = aa;
    if (u >= 2) {
      const double au = s2 / (static_cast<double>(a) * u);
      s5 = 2.0 * aa - au;
      g = aa - au + s3 / (u * (u - 1.0));
    }
  } else if (u >= 2) {
    g = s3 / (u * (u - 1.0));
  }
}

void label_pair(const genedrop_sim::founder_label_set& l, std::int32_t i, std::int32_t j, double& s) {
  s += sampler_state::share(l[ix(i)][0], l[ix(i)][1], l[ix(j)][0], l[ix(j)][1]);
}

// Adds the pair sums of members i and j to row s of r.
void add_pair(const genedrop::genotype_set& g, const alleles_class::Allele_data& alleles,
              std::int32_t i, std::int32_t j, std::array<double, 4>& s) {
  const std::int32_t x1 = g[ix(i)][0], x2 = g[ix(i)][1];
  const std::int32_t y1 = g[ix(j)][0], y2 = g[ix(j)][1];
  const double m1 = delta(x1, y1) + delta(x1, y2);
  const double m2 = delta(x2, y1) + delta(x2, y2);
  if (m1 == 0.0 && m2 == 0.0) return;
  const double p1 = m1 > 0.0 ? alleles.freqs[ix(x1)] : 1.0;
  const double p2 = m2 > 0.0 ? alleles.freqs[ix(x2)] : 1.0;
  s[1] += m1 + m2;
  s[2] += m1 / std::sqrt(p1) + m2 / std::sqrt(p2);
  s[3] += m1 / p1 + m2 / p2;
}

// The pedigree P-value of a cell after iter replicates: its exceedance
// share, kept away from 0 and 1 by half a replicate.
double cell_p(const Cell& c, std::int32_t iter) {
  if (c.mc.a <= 0) return 0.5 / iter;
  if (c.mc.a >= iter) return 1.0 - 0.5 / iter;
  return static_cast<double>(c.mc.a) / iter;
}

// IDs of the members of list entries from..to, ten to a line after the
// label, further lines indented by ten blanks.
void list_ids(std::string_view label, const ped_class::Ped_data& ped, std::int32_t base,
              const Member_list& list, std::int32_t from, std::int32_t to) {
  std::string s(label);
  std::int32_t on_line = 0;
  for (std::int32_t k = from; k <= to; ++k) {
    if (on_line == 10) {
      outstream::line(s);
      s = std::string(10, ' ');
      on_line = 0;
    }
    s += ' ';
    s += text::rtrim(ped.id[ix(base + list[ix(k)])]);
    ++on_line;
  }
  outstream::line(s);
}

}  // namespace

void clcibs(std::int32_t a, std::int32_t u, const Member_list& list,
            const alleles_class::Allele_data& alleles, const genedrop::genotype_set& g,
            Ibs_stats& r) {
  for (auto& row : r) row.fill(0.0);
  const auto n = static_cast<std::int32_t>(list.size()) - 1;
  for (std::int32_t i = 1; i <= a; ++i) {
    for (std::int32_t j = i + 1; j <= a; ++j) add_pair(g, alleles, list[ix(i)], list[ix(j)], r[1]);
    for (std::int32_t j = n - u + 1; j <= n; ++j) add_pair(g, alleles, list[ix(i)], list[ix(j)], r[2]);
  }
  for (std::int32_t i = n - u + 1; i <= n; ++i)
    for (std::int32_t j = i + 1; j <= n; ++j) add_pair(g, alleles, list[ix(i)], list[ix(j)], r[3]);
  for (std::int32_t s = 1; s <= 3; ++s)
    for (std::int32_t c = 1; c <= 3; ++c) r[ix(s)][ix(c)] *= 0.25;
  for (std::int32_t c = 1; c <= 3; ++c)
    contrasts(a, u, r[1][ix(c)], r[2][ix(c)], r[3][ix(c)], r[4][ix(c)], r[5][ix(c)]);
}

void clcibd(std::int32_t a, std::int32_t u, const Member_list& list,
            const genedrop_sim::founder_label_set& l, Ibd_stats& r) {
  r.fill(0.0);
  const auto n = static_cast<std::int32_t>(list.size()) - 1;
  for (std::int32_t i = 1; i <= a; ++i) {
    for (std::int32_t j = i + 1; j <= a; ++j) label_pair(l, list[ix(i)], list[ix(j)], r[1]);
    for (std::int32_t j = n - u + 1; j <= n; ++j) label_pair(l, list[ix(i)], list[ix(j)], r[2]);
  }
  for (std::int32_t i = n - u + 1; i <= n; ++i)
    for (std::int32_t j = i + 1; j <= n; ++j) label_pair(l, list[ix(i)], list[ix(j)], r[3]);
  double unused = 0.0;
  contrasts(a, u, r[1], r[2], r[3], r[4], unused);
}

double simil(std::int32_t f, std::int32_t a, const Member_list& list,
             const genedrop_sim::founder_label_set& labels, std::vector<std::int32_t>& counts) {
  const std::int32_t nlab = 2 * f;
  if (counts.size() < ix(nlab + 1)) counts.resize(ix(nlab + 1));
  // The value of one pattern: column(k) gives member k's label column.
  auto value = [&](auto column) {
    std::fill(counts.begin(), counts.end(), 0);
    for (std::int32_t k = 1; k <= a; ++k) {
      const std::int32_t l = labels[ix(list[ix(k)])][ix(column(k) - 1)];
      if (l >= 1 && l <= nlab) ++counts[ix(l)];
    }
    double v = 1.0;
    for (std::int32_t l = 1; l <= nlab; ++l)
      if (counts[ix(l)] >= 2) v *= statfuns::fact(counts[ix(l)]);
    v -= 1.0;
    return std::isnan(v) || v < 0.0 ? 0.0 : v;
  };
  if (a <= 0) return 0.0;
  double sum = 0.0;
  if (a <= 9) {
    const std::int32_t patterns = 1 << a;
    for (std::int32_t h = 1; h <= patterns; ++h)
      sum += value([h](std::int32_t k) { return ((h >> (k - 1)) & 1) != 0 ? 2 : 1; });
    return sum / patterns;
  }
  constexpr std::int32_t drawn = 1024;
  for (std::int32_t h = 1; h <= drawn; ++h)
    sum += value([](std::int32_t) {
      const auto c = static_cast<std::int32_t>(2.0 * rngs::random()) + 1;
      return c > 2 ? 2 : c;
    });
  return sum / drawn;
}

double makewt(std::int32_t j, std::int32_t a, std::int32_t u, double s) {
  double pairs = 0.0;
  switch (j) {
    case 1:
    case 5:
      if (a >= 2) pairs = a - 1.0;
      break;
    case 2:
      if (a + u >= 2) pairs = a + u - 1.0;
      break;
    case 3:
      if (u >= 2) pairs = u - 1.0;
      break;
    case 4:
      if (a + u >= 2) pairs = (a + u - 1.0) * (a + u - 2.0) / 2.0;
      break;
    default:
      break;
  }
  if (pairs <= 0.0 || !(s > 0.0)) return 0.0;
  return std::sqrt(pairs) / std::sqrt(s);
}

Calibration weighted_null(std::int32_t j, std::int32_t a, std::int32_t u, const double* x, std::int32_t n,
                          double mean, double ss) {
  Calibration r;
  if (n < 3) return r;
  double sum = 0.0, sq = 0.0;
  for (std::int32_t k = 1; k <= n; ++k) {
    const double d = x[k] - mean;
    // Against the other replicates: their sum of squares, their variance
    // and centre (x[k] - their mean = d n / (n - 1)).
    const double rest = ss - d * d * n / (n - 1.0);
    const double c = makewt(j, a, u, std::max(rest, 0.0) / (n - 2.0)) * d * n / (n - 1.0);
    sum += c;
    sq += c * c;
  }
  r.mean = sum / n;
  r.var = std::max(sq - sum * sum / n, 0.0) / (n - 1.0);
  return r;
}

void apmhead(std::string_view trait, std::int32_t code, double threshold, std::int32_t plevel,
             std::int32_t mode) {
  const std::string dashes(48, '-');
  outstream::line();
  outstream::line(dashes);
  outstream::line("APM for trait " + text::quoted(trait) + " v. all markers");
  outstream::line(dashes);
  outstream::line();
  if (mode == 2) {
    outstream::line("NOTE:  Identity-by-descent based statistic used.");
    outstream::line();
  }
  if (threshold != basics::missing_real) comp_ops::defpro(code, threshold, true);
  if (plevel < 1)
    markerscan::head({.nparam = "NAff  ", .statistic = "Z-value   ", .iters = 6, .typed = "NFams "});
}

}  // namespace apm

void doapm(const apm::Apm_options& o, std::string_view name, std::int32_t markercol,
           ped_class::Ped_data& ped, const alleles_class::Allele_data& alleles, double& pval,
           std::int32_t plevel) {
  using namespace apm;
  using basics::ix;
  using basics::missing;
  using basics::missing_real;
  if (alleles.nall < 2) return;
  const std::int32_t iter = o.iter;
  const bool ibd = o.mode == 2;
  const std::int32_t ncol = ibd ? 1 : 3;
  if (plevel >= 1) {
    outstream::line();
    outstream::line("----------- APM analysis for " + text::quoted(text::rtrim(name)) +
                    " --------------");
    outstream::line();
  }
  const auto rows = ix(ped.maxsiz + 1);
  auto& list = aw.list;
  list.assign(rows, 0);
  const auto n_list = static_cast<std::int32_t>(rows) - 1;
  aw.g.resize(rows);
  aw.sim.resize(rows);
  aw.kids.resize(rows);
  aw.seen.resize(rows);
  if (ibd) {
    sampler_state::genotype_set unused;
    sampler_state::setup_chain(ped.maxsiz, unused, aw.labels, aw.chain);
    aw.gfreqs.assign(ix(alleles.ngtp + 1), 0.0);
    alleles_class::genot(alleles, aw.gfreqs);
    aw.counts.assign(2 * rows + 1, 0);
  }

  std::array<std::int32_t, 6> nfam{};
  std::int32_t tot_a = 0, tot_u = 0;
  Totals tot{};
  Cells cells{};
  Ibs_stats obs{}, x{};
  Ibd_stats lab{};

  // An interrupt ends the marker: its pedigrees' P-values would rest on
  // unequal numbers of replicates.
  bool interrupted = false;
  for (std::int32_t p = 1; p <= ped.nped && !interrupted; ++p) {
    if (ped.actset[ix(p)] < 1) continue;
    const std::int32_t base = ped.num[ix(p - 1)];
    const std::int32_t n = ped.num[ix(p)] - base;
    const std::int32_t nf = ped.nfound[ix(p)];
    // Load: genotypes as allele positions, observed flags, affection.
    std::int32_t typed = 0;
    bool started = true;
    for (std::int32_t k = 1; k <= n; ++k) {
      const std::int32_t i = base + k;
      std::int32_t k1 = 0, k2 = 0;
      const bool seen = ped_class::observed(i, markercol, ped);
      aw.seen[ix(k)] = seen ? 1 : 0;
      ped.untyped[ix(i)] = seen ? 0 : 1;
      if (seen) ++typed;
      std::int32_t a1, a2;
      ped_class::get_geno(i, markercol, markercol + 1, ped, a1, a2);
      if (seen || !(a1 == 0 || a1 == missing)) {
        k1 = allele_frequencies::getnam(a1, alleles);
        k2 = allele_frequencies::getnam(a2, alleles);
      } else {
        started = false;
      }
      genedrop_sim::order(k1, k2);
      aw.g[ix(k)] = {k1, k2};
      const double v = comp_ops::isaff(ped_class::plocus_el(ped, i, o.traitcol), o.threshold, o.code);
      aw.kids[ix(k)] = {0, v == basics::missing_real ? missing : static_cast<std::int32_t>(std::trunc(v))};
    }
    // Prune the unobserved members who lead to no retained child.
    auto rel = [base](std::int32_t i) { return i == missing ? 0 : i - base; };
    for (std::int32_t k = nf + 1; k <= n; ++k) {
      const std::int32_t f = rel(ped.fa[ix(base + k)]), m = rel(ped.mo[ix(base + k)]);
      if (f >= 1) ++aw.kids[ix(f)][0];
      if (m >= 1) ++aw.kids[ix(m)][0];
    }
    auto prune = [&](std::int32_t k) {
      aw.kids[ix(k)] = {missing, missing};
      const std::int32_t f = rel(ped.fa[ix(base + k)]), m = rel(ped.mo[ix(base + k)]);
      if (f >= 1 && aw.kids[ix(f)][0] > 0) --aw.kids[ix(f)][0];
      if (m >= 1 && aw.kids[ix(m)][0] > 0) --aw.kids[ix(m)][0];
    };
    for (bool changed = true; changed;) {
      changed = false;
      for (std::int32_t k = nf + 1; k <= n; ++k)
        if (aw.kids[ix(k)][0] == 0 && aw.seen[ix(k)] == 0) {
          prune(k);
          changed = true;
        }
    }
    for (std::int32_t k = 1; k <= nf; ++k)
      if (aw.kids[ix(k)][0] == 0 && aw.seen[ix(k)] == 0) aw.kids[ix(k)] = {missing, missing};
    // Lists: the affected from the front, unaffected from the back; the
    // identity-by-state form takes only the observed members.
    std::int32_t a = 0, u = 0;
    for (std::int32_t k = 1; k <= n; ++k) {
      if (aw.seen[ix(k)] == 0 && !ibd) continue;
      if (aw.kids[ix(k)][1] == 2) list[ix(++a)] = k;
      else if (aw.kids[ix(k)][1] == 1) list[ix(n_list - u++)] = k;
    }
    if (typed == 0 || a + u < 2 || n < 4) {
      if (plevel >= 1) {
        outstream::line("Pedigree " + text::pad(ped.pedigree[ix(p)], 10));
        outstream::line();
        outstream::line(" Insufficient individuals typed.");
        outstream::line();
      }
      continue;
    }
    std::array<bool, 6> has{};
    has[1] = a >= 2;
    has[2] = a >= 1 && u >= 1;
    has[3] = u >= 2;
    has[4] = true;
    has[5] = ibd ? has[1] : has[1] || has[2];

    if (ibd) {
      // The observed statistics: means over label drops consistent with
      // the genotypes, sampled with them where members are untyped.
      auto note = [&](std::string_view why) {
        outstream::line("NOTE:  Pedigree " + std::string(text::rtrim(ped.pedigree[ix(p)])) + " left out: " +
                        std::string(why));
      };
      if (!started) {
        note("an untyped member has no starting genotype.");
        continue;
      }
      const std::string& pedname = ped.pedigree[ix(p)];
      auto& ch = aw.chain;
      Ibd_stats mean{};
      auto score = [&](Ibd_stats& r) {
        clcibd(a, u, list, aw.labels, r);
        r[5] = simil(nf, a, list, aw.labels, aw.counts);
      };
      int st = status::ok;
      if (typed == n) {
        sampler_state::workpointers(p, ped, ch.fa, ch.mo, ch.twin);
        for (std::int32_t k = 1; k <= iter && st == status::ok && interrupt::irupt == 0; ++k) {
          st = simibd(2, pedname, n, nf, ch.fa, ch.mo, ch.twin, aw.g, aw.labels);
          if (st != status::ok) break;
          score(lab);
          for (std::int32_t j = 1; j <= 5; ++j) mean[ix(j)] += lab[ix(j)];
        }
      } else {
        sampler_state::tabmat(p, ped, aw.matings);
        if (plevel >= 3) {
          outstream::line();
          outstream::line("Metropolis simulation of pedigree " + text::pad(pedname, 25));
          outstream::line("Untyped Individuals: " + iw(n - typed, 4));
          outstream::line("Possible genotypes : " + iw(alleles.ngtp, 4));
          outstream::line("UnT x UnT matings  : " + iw(aw.matings.npairs, 4));
          outstream::line("Burn-in (iters)    : " + iw(o.burnin, 4));
        }
        std::int32_t outcome = 0;
        for (std::int32_t k = 1; k <= o.burnin && st == status::ok && interrupt::irupt == 0; ++k)
          st = metropolis::drop(k, p, ped, aw.matings, alleles, aw.gfreqs, aw.g, aw.labels, ch, outcome, 0);
        // Every step ends with labels dropped on its new genotypes.
        for (std::int32_t k = 1; k <= iter && st == status::ok && interrupt::irupt == 0; ++k) {
          st = metropolis::drop(k, p, ped, aw.matings, alleles, aw.gfreqs, aw.g, aw.labels, ch, outcome,
                                plevel - 1);
          if (st != status::ok) break;
          score(lab);
          for (std::int32_t j = 1; j <= 5; ++j) mean[ix(j)] += lab[ix(j)];
        }
        if (st == status::ok)
          for (std::int32_t k = 1; k <= n; ++k) {
            if (aw.seen[ix(k)] != 0) continue;
            ped_class::put_geno(base + k, markercol, markercol + 1, ped, -alleles.alleles[ix(aw.g[ix(k)][0])],
                                -alleles.alleles[ix(aw.g[ix(k)][1])]);
          }
      }
      if (st == status::interrupted || interrupt::irupt != 0) {
        interrupted = true;
        break;
      }
      if (st != status::ok) {
        note("its genotypes are inconsistent.");
        continue;
      }
      // Sums of halves and the simil scores are exact, so a pedigree whose
      // drops all agree has an observed value equal to the replicates that
      // agree with it (a tie, not an exceedance); the contrast is made from
      // the mean sums as in every replicate.
      for (const std::int32_t j : {1, 2, 3, 5}) mean[ix(j)] /= iter;
      double unused = 0.0;
      contrasts(a, u, mean[1], mean[2], mean[3], mean[4], unused);
      for (std::int32_t j = 1; j <= 5; ++j) cells[ix(j)][1] = Cell{.obs = mean[ix(j)], .mean = 0.0, .ss = 0.0, .mc = {}};
    } else {
      clcibs(a, u, list, alleles, aw.g, obs);
      for (std::int32_t j = 1; j <= 5; ++j)
        for (std::int32_t c = 1; c <= 3; ++c) cells[ix(j)][ix(c)] = Cell{.obs = obs[ix(j)][ix(c)], .mean = 0.0, .ss = 0.0, .mc = {}};
    }
    for (std::int32_t j = 1; j <= 4; ++j)
      if (has[ix(j)]) ++nfam[ix(j)];
    tot_a += a;
    tot_u += u;

    // Exactly iter null drops for every pedigree: a pedigree's P-value is
    // its exceedance share, so no pedigree stops early.
    if (ibd) sampler_state::workpointers(p, ped, aw.chain.fa, aw.chain.mo, aw.chain.twin);
    // The replicates are kept for weighted_null up to a few thousand; with
    // more the weight and the centre are as good as exact.
    constexpr std::int32_t kept = 4096;
    const bool calibrate = !ibd && iter <= kept;
    const std::size_t stride = ix(iter + 1);
    if (calibrate && aw.draws.size() < 24 * stride) aw.draws.assign(24 * stride, 0.0);
    for (std::int32_t k = 1; k <= iter; ++k) {
      if (interrupt::irupt != 0) {
        interrupted = true;
        break;
      }
      simped(p, ped, alleles, aw.sim);
      if (ibd) {
        auto& ch = aw.chain;
        const int st = simibd(2, ped.pedigree[ix(p)], n, nf, ch.fa, ch.mo, ch.twin, aw.sim, aw.labels);
        static_cast<void>(st);  // a dropped pedigree is always consistent
        clcibd(a, u, list, aw.labels, lab);
        lab[5] = simil(nf, a, list, aw.labels, aw.counts);
        for (std::int32_t j = 1; j <= 5; ++j) x[ix(j)][1] = lab[ix(j)];
      } else {
        clcibs(a, u, list, alleles, aw.sim, x);
      }
      for (std::int32_t j = 1; j <= 5; ++j) {
        if (!has[ix(j)]) continue;
        for (std::int32_t c = 1; c <= ncol; ++c) {
          Cell& cell = cells[ix(j)][ix(c)];
          const double v = x[ix(j)][ix(c)];
          // Affected members sharing less with the unaffected is the
          // direction of linkage for S_au.
          const bool beyond = j == 2 ? v < cell.obs : v > cell.obs;
          montecarlo::mccount(cell.mc, beyond || (v == cell.obs && rngs::random() > 0.5));
          teststats::moment(k, v, cell.mean, cell.ss);
          if (calibrate) aw.draws[ix(4 * j + c) * stride + ix(k)] = v;
        }
      }
    }
    if (interrupted) break;
    std::array<std::array<double, 4>, 6> t{}, pp{}, var{};
    for (std::int32_t j = 1; j <= 5; ++j) {
      if (!has[ix(j)]) continue;
      for (std::int32_t c = 1; c <= ncol; ++c) {
        const Cell& cell = cells[ix(j)][ix(c)];
        Total& sum = tot[ix(j)][ix(c)];
        const double pj = cell_p(cell, iter);
        pp[ix(j)][ix(c)] = pj;
        sum.logp += std::log(pj);
        // By state a pedigree adds the normal deviate of its exceedance
        // share.  By descent its observed value is the mean over label
        // drops consistent with its genotypes, while each null replicate
        // is one drop: the mean sits at the centre of a right-skewed null,
        // its share falls below 1/2 more often than not and the deviates
        // add up to a liberal test (0.16 below 0.05 on null data).  There
        // it adds its standardised deviation, centred under the null with
        // a variance of at most 1.
        if (!ibd) sum.invz += statfuns::ppnd_upper(pj);
        const double v = cell.ss / std::max(iter - 1, 1);
        var[ix(j)][ix(c)] = v;
        if (!(v > 0.0)) continue;
        const double dev = cell.obs - cell.mean;
        t[ix(j)][ix(c)] = dev / std::sqrt(v);
        if (ibd) sum.invz += j == 2 ? -t[ix(j)][ix(c)] : t[ix(j)][ix(c)];
        const double w = makewt(j, a, u, v);
        if (!calibrate) {
          sum.num += w * dev;
          sum.den += w * w * v;
        } else {
          // By state the observed value is one draw of the null, as each
          // replicate is: the deviation enters against what the replicates,
          // each taken as the observation, give (weighted_null).
          const Calibration null = weighted_null(j, a, u, aw.draws.data() + ix(4 * j + c) * stride, iter,
                                                 cell.mean, cell.ss);
          sum.num += w * dev - null.mean;
          sum.den += null.var;
        }
      }
    }
    if (plevel >= 2) {
      outstream::line("Pedigree " + text::pad(ped.pedigree[ix(p)], 10) +
                      "  E(Z)     Var(Z)         Z          T      MC-P");
      auto row = [&](std::string_view label, std::int32_t j, std::int32_t c) {
        const bool on = has[ix(j)];
        const Cell& cell = cells[ix(j)][ix(c)];
        outstream::line(std::string(label) + " " + fw(on ? cell.mean : 0.0, 10, 3) + " " +
                        fw(var[ix(j)][ix(c)], 10, 3) + " " + fw(on ? cell.obs : 0.0, 10, 3) + " " +
                        fw(t[ix(j)][ix(c)], 10, 3) + " " + pstring(pp[ix(j)][ix(c)]));
      };
      if (ibd) {
        for (const Shown& s : shown_ibd) row(s.label, s.j, 1);
      } else {
        for (const Shown& s : shown) {
          outstream::line(s.label);
          for (std::int32_t c = 1; c <= 3; ++c) row(weighting[ix(c)], s.j, c);
        }
      }
      outstream::line();
      list_ids("Affecteds:", ped, base, list, 1, a);
      list_ids("Unaffectd:", ped, base, list, n_list - u + 1, n_list);
      outstream::line();
      outstream::line(iw(a, 5) + " affecteds and " + iw(u, 5) + " unaffecteds used");
      outstream::line();
    }
  }

  if (interrupted) {
    outstream::line("NOTE:  Interrupted: no result for marker " + text::quoted(text::rtrim(name)) + ".");
    return;
  }

  // Over the pedigrees.  By state the affected contrast is counted wherever
  // the group contrast is; by descent wherever the affected pairs are.
  nfam[5] = ibd ? nfam[1] : nfam[4];
  std::array<std::array<double, 4>, 6> t{}, asy{}, invp{}, fish{};
  for (std::int32_t j = 1; j <= 5; ++j)
    for (std::int32_t c = 1; c <= ncol; ++c) {
      const Total& sum = tot[ix(j)][ix(c)];
      // A statistic no pedigree supplies has no inverse-normal P.
      invp[ix(j)][ix(c)] =
          nfam[ix(j)] > 0 ? statfuns::zp(sum.invz / std::sqrt(static_cast<double>(nfam[ix(j)]))) : missing_real;
      fish[ix(j)][ix(c)] = nfam[ix(j)] > 0 ? statfuns::chip(-2.0 * sum.logp, 2 * nfam[ix(j)]) : 1.0;
      t[ix(j)][ix(c)] = sum.den > 0.0 ? sum.num / std::sqrt(sum.den) : 0.0;
      asy[ix(j)][ix(c)] = statfuns::zp(j == 2 ? -t[ix(j)][ix(c)] : t[ix(j)][ix(c)]);
    }
  const std::int32_t shown_col = ibd ? 1 : 2;
  pval = asy[4][ix(shown_col)];

  if (plevel <= 0) {
    const markerscan::Columns cols{.nparam = "NAff  ", .statistic = "Z-value   ", .iters = 6,
                                   .typed = "NFams "};
    const auto& second = ibd ? fish : invp;
    for (const std::int32_t j : {1, 4}) {
      const double a = asy[ix(j)][ix(shown_col)], b = second[ix(j)][ix(shown_col)];
      // A missing second P shows as missing and leaves the flag to the first.
      const std::string flag = b == missing_real ? teststats::phist(a, a) : std::string{};
      markerscan::line(cols, {name, nfam[ix(j)], tot_a, t[ix(j)][ix(shown_col)], a, b, iter,
                              j == 1 ? (ibd ? "APM-IBD" : "APM-IBS") : (ibd ? "GPM-IBD" : "GPM-IBS")},
                       6, flag);
    }
  }
  if (plevel >= 1) {
    outstream::line();
    if (ibd) {
      outstream::line("Overall statistics        T  NFam  Asy-P Fish-P InvZ-P");
      outstream::line();
      for (const Shown& s : shown_ibd)
        outstream::line(std::string(s.label) + " " + fw(t[ix(s.j)][1], 10, 3) + " " + iw(nfam[ix(s.j)], 5) + " " +
                        pstring(asy[ix(s.j)][1]) + " " + pstring(fish[ix(s.j)][1]) + " " +
                        pstring(invp[ix(s.j)][1]));
    } else {
      outstream::line("Overall statistics        T  NFam  Asy-P InvZ-P");
      for (const Shown& s : shown) {
        outstream::line(s.label);
        const std::int32_t nf = s.j == 5 ? nfam[4] : nfam[ix(s.j)];
        for (std::int32_t c = 1; c <= 3; ++c)
          outstream::line(std::string(weighting[ix(c)]) + " " + fw(t[ix(s.j)][ix(c)], 10, 3) + " " +
                          iw(nf, 5) + " " + fw(asy[ix(s.j)][ix(c)], 6, 4) + " " +
                          (invp[ix(s.j)][ix(c)] == missing_real ? pstring(missing_real)
                                                                : fw(invp[ix(s.j)][ix(c)], 6, 4)));
      }
    }
    outstream::line();
    outstream::line("Total of " + iw(tot_a, 5) + " affecteds and " + iw(tot_u, 5) +
                    " unaffecteds used.");
  }
}
