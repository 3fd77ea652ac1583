#include "models/trend.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "dataset/allele_frequencies.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/rngs.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "models/marker_sample.hpp"
#include "numerics/markerscan.hpp"
#include "numerics/montecarlo.hpp"
#include "numerics/statfuns.hpp"

namespace trend {

namespace {

using basics::ix;
using formatter::fw;
using formatter::iw;

constexpr double missing_real = basics::missing_real;

std::string trimmed_p(double p) { return std::string(text::trim(pstring(p))); }

// The statistic over n members taken in ascending order of their values
// (order[1..n] their places, value[] and index[] by place): each member
// scores the members of lower genotype index with smaller values, and each
// tie between two indices scores 1/2.  less[h] counts the members already
// passed whose index is below h; count[] holds a block of ties.  One pass,
// O(n G) for G genotype indices.
struct Jt_room {
  std::vector<std::int64_t> less, count;
};

double jt_sorted(std::int32_t n, const std::vector<std::int32_t>& order, const std::vector<double>& value,
                 const std::vector<std::int32_t>& index, std::int32_t G, Jt_room& room) {
  room.less.assign(ix(G) + 2, 0);
  if (room.count.size() < ix(G) + 2) room.count.resize(ix(G) + 2);
  std::fill(room.count.begin(), room.count.end(), 0);
  double jt = 0.0;
  std::int32_t j = 1;
  while (j <= n) {
    std::int32_t k = j;
    const double v = value[ix(order[ix(j)])];
    while (k < n && value[ix(order[ix(k + 1)])] == v) ++k;
    std::int64_t below = 0;
    for (std::int32_t p = j; p <= k; ++p) {
      const std::int32_t h = index[ix(order[ix(p)])];
      below += room.less[ix(h)];
    }
    jt += static_cast<double>(below);
    if (k > j) {
      const std::int64_t m = k - j + 1;
      std::int64_t same = 0;
      for (std::int32_t p = j; p <= k; ++p) ++room.count[ix(index[ix(order[ix(p)])])];
      for (std::int32_t p = j; p <= k; ++p) {
        std::int64_t& c = room.count[ix(index[ix(order[ix(p)])])];
        same += c * (c - 1) / 2;
        c = 0;
      }
      jt += 0.5 * static_cast<double>(m * (m - 1) / 2 - same);
    }
    for (std::int32_t p = j; p <= k; ++p)
      for (std::int32_t h = index[ix(order[ix(p)])] + 1; h <= G; ++h) ++room.less[ix(h)];
    j = k + 1;
  }
  return jt;
}

// The mean of the statistic over the orders of the values, given how many
// members have each genotype index (index[1..n], indices 1..G): every pair
// of members of two indices scores 1/2 on average, so
// E[JT] = (n^2 - sum_g n_g^2) / 4.  count is work room of G + 1.
double jt_mean(std::int32_t n, const std::vector<std::int32_t>& index, std::int32_t G,
               std::vector<std::int64_t>& count) {
  count.assign(ix(G) + 1, 0);
  for (std::int32_t p = 1; p <= n; ++p) ++count[ix(index[ix(p)])];
  double same = 0.0;
  for (std::int32_t g = 1; g <= G; ++g) same += static_cast<double>(count[ix(g)]) * static_cast<double>(count[ix(g)]);
  return (static_cast<double>(n) * n - same) / 4.0;
}

// The places 1..n in ascending order of value (ties in place order).
void order_by_value(std::int32_t n, const std::vector<double>& value, std::vector<std::int32_t>& order) {
  order.resize(ix(n) + 1);
  order[0] = 0;
  std::iota(order.begin() + 1, order.end(), 1);
  std::stable_sort(order.begin() + 1, order.end(),
                   [&](std::int32_t a, std::int32_t b) { return value[ix(a)] < value[ix(b)]; });
}

// Room of the scan, kept between markers.
struct Trend_room {
  marker_sample::Sample sample;
  marker_sample::Batches batches;
  std::vector<std::int32_t> index, order, where, layout, start, sorted_index;
  std::vector<double> value, laid;
  std::vector<std::int64_t> sizes;
  montecarlo::Mc_state mc;
  Jt_room jt;
};
Trend_room room;

}  // namespace

void groupgenos(std::int32_t n, const std::vector<std::int32_t>& sorted, std::int32_t& ngroups,
                std::vector<std::int32_t>& start) {
  ngroups = 0;
  if (start.size() < ix(n) + 2) start.resize(ix(n) + 2);
  for (std::int32_t i = 1; i <= n; ++i)
    if (i == 1 || sorted[ix(i)] != sorted[ix(i - 1)]) start[ix(++ngroups)] = i;
  start[ix(ngroups + 1)] = n + 1;
}

void terpstra(std::int32_t ngroups, const std::vector<std::int32_t>& start, const std::vector<double>& values,
              double& jt) {
  jt = 0.0;
  if (ngroups < 2) return;
  const std::int32_t n = start[ix(ngroups + 1)] - 1;
  std::vector<std::int32_t> index(ix(n) + 1, 0), order;
  for (std::int32_t g = 1; g <= ngroups; ++g)
    for (std::int32_t p = start[ix(g)]; p < start[ix(g + 1)]; ++p) index[ix(p)] = g;
  order_by_value(n, values, order);
  Jt_room r;
  jt = jt_sorted(n, order, values, index, ngroups, r);
}

void simtrend(const Trend_options& o, std::string_view name, ped_class::Ped_data& work,
              const alleles_class::Allele_data& alleles, double& pval) {
  Trend_room& r = room;
  pval = 1.0;
  const std::int32_t nall = alleles.nall;
  const markerscan::Columns cols{.nparam = "Allels",
                                 .statistic = "J-T stat  ",
                                 .iters = 8,
                                 .sep = outstream::tabsep,
                                 .typed = "Typed ",
                                 .asy = "Wald P",
                                 .emp = "Emp P "};
  if (nall < 2) {
    if (o.plevel >= 1) outstream::line(std::string(text::trim(name)) + " is a monomorphic marker.");
    else markerscan::line(cols, {name, 0, nall, 0.0, 1.0, 1.0, 0, "Ass-JT"}, 8);
    return;
  }
  const std::int32_t G = nall * (nall + 1) / 2;

  // The sample, in pedigree and member order.
  r.index.assign(1, 0);
  r.value.assign(1, 0.0);
  marker_sample::collect(
      r.sample, work, alleles, o.markercol,
      [&](std::int32_t i) { return ped_class::plocus_el(work, i, o.traitcol) != missing_real; },
      [&](std::int32_t i, std::int32_t lo, std::int32_t hi) {
        r.index.push_back(lo + hi * (hi - 1) / 2);
        r.value.push_back(ped_class::plocus_el(work, i, o.traitcol));
      });
  const auto n = static_cast<std::int32_t>(r.sample.size());

  // The layout: places sorted by genotype index, the values in that order.
  r.layout.resize(ix(n) + 1);
  std::iota(r.layout.begin(), r.layout.end(), 0);
  std::stable_sort(r.layout.begin() + 1, r.layout.end(),
                   [&](std::int32_t a, std::int32_t b) { return r.index[ix(a)] < r.index[ix(b)]; });
  r.sorted_index.resize(ix(n) + 1);
  r.laid.resize(ix(n) + 1);
  for (std::int32_t p = 1; p <= n; ++p) {
    r.sorted_index[ix(p)] = r.index[ix(r.layout[ix(p)])];
    r.laid[ix(p)] = r.value[ix(r.layout[ix(p)])];
  }
  std::int32_t ngroups = 0;
  groupgenos(n, r.sorted_index, ngroups, r.start);
  // The statistic is worked over the members in order of value: in the
  // layout for permutation (the values move), by member for gene dropping
  // (the genotypes move).
  const bool permute = o.mode == 2;
  const std::vector<double>& vals = permute ? r.laid : r.value;
  std::vector<std::int32_t>& idx = permute ? r.sorted_index : r.index;
  order_by_value(n, vals, r.order);
  const double jt = jt_sorted(n, r.order, vals, idx, G, r.jt);

  if (o.plevel >= 1) {
    std::vector<double> distinct(r.value.begin() + 1, r.value.end());
    std::sort(distinct.begin(), distinct.end());
    const auto unique = std::unique(distinct.begin(), distinct.end()) - distinct.begin();
    outstream::line();
    outstream::line("Number of genotypes           = " + iw(ngroups, 0));
    outstream::line("Number of unique trait values = " + iw(unique, 0));
    outstream::line("Number of observations        = " + iw(n, 0));
    outstream::line("Jonckheere-Terpstra Statistic = " + fw(jt, 9, 1));
  }

  auto& mc = r.mc;
  montecarlo::mcstart(o.ordstat, jt, mc);
  if (permute) {
    r.where.resize(ix(n) + 1);
    for (std::int32_t j = 1; j <= n; ++j) r.where[ix(r.order[ix(j)])] = j;
  }
  const std::int32_t mincnt = permute ? std::numeric_limits<std::int32_t>::max() : o.mincnt;
  if (!permute) marker_sample::start_batches(r.sample, work, alleles, r.batches);
  // A gene drop redraws how many members have each genotype, and the
  // statistic's mean moves with those counts (permuting the values keeps
  // them): each dropped statistic is taken about its own mean and set on
  // the observed one's, so that the replicates vary as the observed
  // statistic does given its counts.
  const double observed_mean = permute ? 0.0 : jt_mean(n, r.index, G, r.sizes);
  while (n >= 1 && o.iter >= 1 && montecarlo::mcmore_both(mc, o.iter, mincnt)) {
    if (permute) {
      // Swaps of the values at two random places; the order by value
      // follows each swap.
      for (std::int32_t s = 1; s <= n; ++s) {
        std::int32_t i = static_cast<std::int32_t>(static_cast<double>(n) * rngs::random()) + 1;
        std::int32_t j = static_cast<std::int32_t>(static_cast<double>(n) * rngs::random()) + 1;
        i = std::min(i, n);
        j = std::min(j, n);
        if (i == j) continue;
        std::swap(r.laid[ix(i)], r.laid[ix(j)]);
        std::swap(r.order[ix(r.where[ix(i)])], r.order[ix(r.where[ix(j)])]);
        std::swap(r.where[ix(i)], r.where[ix(j)]);
      }
    } else {
      const auto most = static_cast<std::int32_t>(std::min<std::int64_t>(64, o.iter - mc.n));
      marker_sample::next_drop(r.sample, r.batches, work, alleles, most,
                               [&](std::size_t u, std::int32_t lo, std::int32_t hi) {
                                 r.index[u + 1] = lo + hi * (hi - 1) / 2;
                               });
    }
    double s = jt_sorted(n, r.order, vals, idx, G, r.jt);
    if (!permute) s += observed_mean - jt_mean(n, r.index, G, r.sizes);
    montecarlo::mcadd(mc, s);
    if (o.plevel >= 2) outstream::line("Pseudosample " + iw(mc.n, 8) + ": JT statistic=" + fw(s, 6, 1));
    if (o.plevel >= 3) {
      std::string l;
      for (std::int32_t p = 1; p <= n; ++p) {
        if ((p - 1) % 15 == 0) {
          if (!l.empty()) outstream::line(l);
          l = iw(mc.n, 5) + "Geno:  ";
        }
        l += iw(permute ? idx[ix(p)] : idx[ix(r.layout[ix(p)])], 4);
      }
      if (!l.empty()) outstream::line(l);
      l.clear();
      for (std::int32_t p = 1; p <= n; ++p) {
        if ((p - 1) % 15 == 0) {
          if (!l.empty()) outstream::line(l);
          l = iw(mc.n, 5) + "Pheno: ";
        }
        l += fw(permute ? vals[ix(p)] : vals[ix(r.layout[ix(p)])], 3, 0);
      }
      if (!l.empty()) outstream::line(l);
      outstream::line("Stat:  " + formatter::free_real(s));
    }
  }
  // The replicates made (the observed sample, counted in by the stop rule,
  // is not one of them).
  const std::int64_t made = std::max<std::int64_t>(mc.n - (mc.adjusted ? 1 : 0), 1);
  const double var = mc.ss / static_cast<double>(made);
  // No spread among the replicates leaves nothing to measure JT against.
  const double wald = var > 0.0 ? std::min(1.0, 2.0 * statfuns::zp(std::fabs(jt - mc.mean) / std::sqrt(var))) : 1.0;
  const std::int64_t rarer = std::min(mc.a, mc.n - mc.a);
  const double emp = mc.n > 0 ? std::min(1.0, montecarlo::evdtailp(2 * rarer, mc.n, mc.ordstat + 2, mc.top, jt)) : 1.0;
  pval = emp;
  if (o.plevel >= 1) {
    outstream::line("      Equalled or exceeded by = " + iw(mc.a, 0) + "/" + iw(mc.n, 0) + " simulated values (" +
                    trimmed_p(emp) + ")");
    montecarlo::mctop(mc, " Top simulated S:", 9);
    outstream::line("Simulated mean (variance)     = " + fw(mc.mean, 9, 1) + " (" + formatter::gw(var, 9, 2) + ")");
    outstream::line("Asymptotic (Wald) P value     = " + trimmed_p(wald));
  } else {
    markerscan::line(cols, {name, n, nall, jt, wald, emp, mc.n, "Ass-JT"}, 8);
  }
}

}  // namespace trend
