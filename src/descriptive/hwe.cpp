#include "descriptive/hwe.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/pending_snps.hpp"
#include "dataset/valuetext.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/free_reader.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/parallel.hpp"
#include "foundations/rngs.hpp"
#include "foundations/text.hpp"
#include "foundations/units.hpp"
#include "loci/nucleotides.hpp"
#include "numerics/genedrop.hpp"
#include "numerics/genedrop_bits.hpp"
#include "numerics/genedrop_sim.hpp"
#include "numerics/markerscan.hpp"
#include "numerics/montecarlo.hpp"
#include "numerics/statfuns.hpp"
#include "numerics/teststats.hpp"

using allele_frequencies::Named_column;
using allele_frequencies::Named_walk;
using allele_frequencies::named_column;
using allele_frequencies::named_codes;
using allele_frequencies::named_genotype;

using formatter::fw;
using formatter::iw;

namespace hwe {

Hwe_groups hwe_groups;
Hwe_pvalues hwe_pvalues;

double scan_pvalue(const Hwe_pvalues& v, std::int32_t mode, std::int32_t plevel) {
  double p = v.asy;
  if (v.simulated) p = v.emp;
  else if (mode == 1 && markerscan::summary_level(plevel) && v.exact >= 0.0) p = v.exact;
  return std::min(p, 1.0);
}

}  // namespace hwe

namespace {

using basics::missing;

using basics::ix;
inline std::int32_t cls(std::int32_t i, std::int32_t j) { return j * (j - 1) / 2 + i; }

// Work storage of dohwe, kept between markers so that a scan allocates only
// when a marker needs more room than any before it.
struct Hwe_work {
  alleles_class::Allele_data rec;
  std::vector<std::int32_t> counts, sim;
  std::vector<std::int32_t> peds;  // active pedigrees with a counted member
  genedrop::genotype_set g;
  montecarlo::Mc_state mc;
  Named_column column;
  // The scan's member ranges (see scan_members): [from, to] pairs of the
  // members of the active pedigrees, and of those counted.
  std::vector<std::int32_t> active, counted;
  std::vector<std::uint8_t> codes;  // genotype codes of the column (named_codes)
  std::uint64_t members_scan = 0;
  std::int32_t members_founders = 0;
  // The drop through each pedigree (plans[k], k = 1..nped) written down for
  // the scan (plans_scan) when a marker is first simulated, and the work
  // storage of the pseudosamples dropped 64 at once.
  std::vector<genedrop_bits::Plan> plans;
  std::uint64_t plans_scan = 0;
  std::vector<float> above;
  genedrop_bits::Batch batch;
  std::vector<genedrop_bits::Pair> bits;
  std::vector<genedrop_bits::Word> highs, lows;  // the typed members' genotypes
};
Hwe_work hw;

// The members of the active pedigrees (active) and those of them counted
// (counted: the founders only when founders is 1) as [from, to] runs,
// adjacent members joined.
void member_runs(const ped_class::Ped_data& ped, std::int32_t founders, std::vector<std::int32_t>& active,
                 std::vector<std::int32_t>& counted) {
  auto add = [](std::vector<std::int32_t>& runs, std::int32_t from, std::int32_t to) {
    if (to < from) return;
    if (!runs.empty() && runs.back() + 1 == from) runs.back() = to;
    else runs.insert(runs.end(), {from, to});
  };
  active.clear();
  counted.clear();
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    if (ped.actset[ix(k)] < 1) continue;
    const std::int32_t first = ped.num[ix(k - 1)] + 1, last = ped.num[ix(k)];
    add(active, first, last);
    add(counted, first, founders == 1 ? first + ped.nfound[ix(k)] - 1 : last);
  }
}

// The tests of a SNP held as a record that pending_test works out: the
// summary shows the exact P where there is one and takes it for the scan's
// P, and the chi-square's own P is then not needed; below the summary's
// verbosity P is the chi-square's, and the exact test is not needed.
hwe::Snp_tests pending_tests(std::int32_t plevel) {
  return markerscan::summary_level(plevel) ? hwe::Snp_tests::exact_chi_square : hwe::Snp_tests::chi_square;
}

// The summary line of a SNP tested from its record without a simulation.
markerscan::Summary pending_summary(std::string_view name, const hwe::Snp_table& tab) {
  const double shown = tab.exact >= 0.0 ? tab.exact : tab.asy;
  return {name, tab.ntyped, tab.ngtp, tab.g, shown, 1.0, 0, "HWE"};
}

// The ranges of members of the scan under way (markerscan::current_scan):
// hw.active the members of the active pedigrees, hw.counted those counted
// (the founders only when founders is 1), runs of adjacent members joined.
// Built on the scan's first marker, and on every call outside a scan.
void scan_members(const ped_class::Ped_data& ped, std::int32_t founders) {
  if (markerscan::current_scan != 0 && hw.members_scan == markerscan::current_scan &&
      hw.members_founders == founders)
    return;
  hw.members_scan = markerscan::current_scan;
  hw.members_founders = founders;
  member_runs(ped, founders, hw.active, hw.counted);
}

// The drops of the scan under way through the active pedigrees
// (hw.plans), built on the first marker simulated in the scan, and on
// every call outside a scan.
void scan_plans(const ped_class::Ped_data& ped) {
  if (markerscan::current_scan != 0 && hw.plans_scan == markerscan::current_scan) return;
  hw.plans_scan = markerscan::current_scan;
  hw.plans.assign(ix(ped.nped + 1), {});
  for (std::int32_t k = 1; k <= ped.nped; ++k)
    if (ped.actset[ix(k)] >= 1) genedrop_bits::simped_plan(k, ped, hw.plans[ix(k)]);
}

// The genotype codes (named_codes) of members from..to counted into
// n[1..3], and their untyped flags set (1 for code 0).  Built for
// processors with and without 32-byte vectors, the one that fits chosen
// when the program starts.
__attribute__((target_clones("avx2", "default")))
void count_codes(const std::uint8_t* __restrict code, std::uint8_t* __restrict untyped,
                 std::int32_t from, std::int32_t to, std::array<std::int32_t, 4>& n) {
  // In blocks of byte counters (240, a whole number of vectors that they
  // hold), so that the walk runs on whole vectors.
  for (std::int32_t s = from; s <= to; s += 240) {
    const std::int32_t e = std::min(to + 1, s + 240);
    std::uint8_t n1 = 0, n2 = 0, n3 = 0;
    for (std::int32_t i = s; i < e; ++i) {
      const std::uint8_t k = code[i];
      untyped[i] = static_cast<std::uint8_t>(k == 0);
      n1 = static_cast<std::uint8_t>(n1 + (k == 1));
      n2 = static_cast<std::uint8_t>(n2 + (k == 2));
      n3 = static_cast<std::uint8_t>(n3 + (k == 3));
    }
    n[1] += n1;
    n[2] += n2;
    n[3] += n3;
  }
}

// ln k! for k = 0, 1, ..., as far as the markers so far have needed: the
// exact test takes seven of them for every heterozygote count it weighs.
std::vector<double> log_factorials;

// Makes log_factorials hold ln k! up to k: the new values of a large
// growth (the tables of tens of thousands of genotypes) on several threads.
void log_factorials_upto(std::int32_t k) {
  if (ix(k) < log_factorials.size()) return;
  const std::size_t from = log_factorials.size();
  log_factorials.resize(std::max(ix(k) + 1, 2 * from));
  double* const lf = log_factorials.data();
  parallel::for_ranges(log_factorials.size() - from, 8192, [lf, from](std::size_t first, std::size_t last) {
    int fault = 0;
    for (std::size_t j = from + first; j < from + last; ++j)
      lf[j] = statfuns::alngam(static_cast<double>(j) + 1.0, fault);
  });
}

double log_factorial(std::int32_t k) {
  int fault = 0;
  if (k < 0) return statfuns::alngam(k + 1.0, fault);
  log_factorials_upto(k);
  return log_factorials[ix(k)];
}

// ln of dhwe2's probability from the table lf of ln k! (k up to twice the
// count of genotypes; no count negative).
inline double log_dhwe2_at(const double* lf, std::int32_t nAA, std::int32_t nAB, std::int32_t nBB) {
  const std::int32_t n = nAA + nAB + nBB;
  const std::int32_t na = 2 * nAA + nAB, nb = 2 * nBB + nAB;
  return lf[n] + nAB * std::log(2.0) - lf[nAA] - lf[nAB] - lf[nBB] - lf[2 * n] + lf[na] + lf[nb];
}

// ln of dhwe2's probability.
double log_dhwe2(std::int32_t nAA, std::int32_t nAB, std::int32_t nBB) {
  const std::int32_t n = nAA + nAB + nBB;
  const std::int32_t na = 2 * nAA + nAB, nb = 2 * nBB + nAB;
  if (nAA < 0 || nAB < 0 || nBB < 0) {
    auto lf = [](std::int32_t k) { return log_factorial(k); };
    return lf(n) + nAB * std::log(2.0) - lf(nAA) - lf(nAB) - lf(nBB) - lf(2 * n) + lf(na) + lf(nb);
  }
  // Every count is at most 2n.
  log_factorials_upto(2 * n);
  return log_dhwe2_at(log_factorials.data(), nAA, nAB, nBB);
}

// The weights (or ln dhwe2) of the heterozygote counts of the run that the
// exact test weighs, kept between markers.
std::vector<double> run_logs;

// The weights of the heterozygote counts of the exact test (na, nb the
// allele counts, counts of the parity of h) walked from count h away from
// the mode, down (Dir -1, to at least first) or up (Dir 1, to at most
// `end`), while they reach wlow: each that of the count before it times
// P(h - 2) / P(h) = (h - 1) h / (4 nAA nBB) or P(h + 2) / P(h) = 4 nAA nBB /
// ((h + 1)(h + 2)), the homozygote counts at h; each kept at at[h / 2], h
// ending at the last count kept.  The quotients are taken eight at a time,
// on vectors, before the products that need them in turn; each is the
// quotient of two whole numbers exact in doubles, so the weights are those
// of a walk one count at a time to the last bit.
// The eight quotients of weights_walk from count h on.
template <int Dir>
inline void walk_ratios(std::int32_t na, std::int32_t nb, std::int32_t h, double* r) {
  for (int k = 0; k < 8; ++k) {
    const std::int32_t c = h + 2 * Dir * k;
    const double a = 4.0 * static_cast<double>((na - c + (Dir < 0 ? 2 : 0)) >> 1) *
                     static_cast<double>((nb - c + (Dir < 0 ? 2 : 0)) >> 1);
    r[k] = Dir < 0 ? (c - 1.0) * static_cast<double>(c) / a : a / ((c + 1.0) * (c + 2.0));
  }
}

template <int Dir>
void weights_walk(std::int32_t na, std::int32_t nb, std::int32_t end, double wlow, std::int32_t& h,
                  double* at) {
  double w = at[ix(h) / 2];
  while (Dir < 0 ? h - 2 >= end : h + 2 <= end) {
    double r[8];
    walk_ratios<Dir>(na, nb, h, r);
    const std::int32_t m = std::min(8, Dir * (end - h) / 2);
    for (std::int32_t k = 0; k < m; ++k) {
      w *= r[k];
      if (w < wlow) return;
      h += 2 * Dir;
      at[ix(h) / 2] = w;
    }
  }
}

// Both walks of weights_walk from the mode at once, down to at least first
// (lo) and up to at most top (hi): the weights, lo and hi as the two walks
// one after the other give them, the two chains of products taken side by
// side while both go on.
void weights_walks(std::int32_t na, std::int32_t nb, std::int32_t first, std::int32_t top, double wlow,
                   std::int32_t& lo, std::int32_t& hi, double* at) {
  double wd = at[ix(lo) / 2], wu = at[ix(hi) / 2];
  while (lo - 16 >= first && hi + 16 <= top) {
    double rd[8], ru[8];
    walk_ratios<-1>(na, nb, lo, rd);
    walk_ratios<1>(na, nb, hi, ru);
    int k = 0;
    for (; k < 8; ++k) {
      const double d = wd * rd[k], u = wu * ru[k];
      if (d < wlow || u < wlow) break;
      wd = d;
      wu = u;
      at[ix(lo) / 2 - 1 - ix(k)] = d;
      at[ix(hi) / 2 + 1 + ix(k)] = u;
    }
    lo -= 2 * k;
    hi += 2 * k;
    if (k < 8) break;
  }
  // The rest of each, one after the other.
  weights_walk<-1>(na, nb, first, wlow, lo, at);
  weights_walk<1>(na, nb, top, wlow, hi, at);
}

// The expected count of class (i, j), or of the male allele j (i = 0), as
// hwechi forms it.
double expected(std::int32_t i, std::int32_t j, std::int32_t ngtp,
                const std::vector<std::int32_t>& counts, std::int32_t ntyped,
                std::int32_t nmales) {
  const double nj = counts[ix(ngtp + j)];
  const double copies = 2.0 * ntyped - nmales;
  if (i == 0) return nj * nmales / copies;
  const double f = nmales > 0 ? (ntyped - nmales) / (copies * copies) : 0.25 / ntyped;
  const double e = f * counts[ix(ngtp + i)] * nj;
  return i != j ? 2.0 * e : e;
}

std::string list_counts(std::string_view head, std::int32_t from, std::int32_t to,
                        const std::vector<std::int32_t>& c) {
  std::string l(head);
  for (std::int32_t k = from; k <= to; ++k) l += formatter::free_int(c[ix(k)]);
  return l;
}

using Count_reader = free_reader::Free_reader;

// The pseudosamples of one marker dropped 64 at once: a batch of `count`
// from place `start`, the next to be taken, and for each its counts of
// typed counted members carrying allele 2 (high) and homozygous for it
// (low).
struct Bit_drop {
  bool on = false;
  rngs::Place start;
  std::int32_t count = 0, next = 0, typed = 0;
  std::array<std::int32_t, 64> high{}, low{};
};

// Drops the batch of b.count pseudosamples from b.start through the
// pedigrees hw.peds (the draw thresholds in hw.above) and counts the
// typed members' genotypes.
void bit_batch(const ped_class::Ped_data& ped, Bit_drop& b, std::int32_t draws) {
  genedrop_bits::draw_batch(b.start, b.count, draws, hw.above, hw.batch);
  std::int32_t at = 0;
  std::size_t typed = 0;
  for (const std::int32_t k : hw.peds) {
    const genedrop_bits::Plan& plan = hw.plans[ix(k)];
    genedrop_bits::run(plan, hw.batch.columns.data(), at, hw.bits);
    at += plan.draws;
    const std::int32_t base = ped.num[ix(k - 1)];
    const std::int32_t size = ped.num[ix(k)] - base;
    if (hw.highs.size() < typed + ix(size)) {
      hw.highs.resize(2 * (typed + ix(size)));
      hw.lows.resize(2 * (typed + ix(size)));
    }
    for (std::int32_t j = 1; j <= size; ++j) {
      if (ped.untyped[ix(base + j)] != 0) continue;
      hw.highs[typed] = hw.bits[ix(j)].high;
      hw.lows[typed] = hw.bits[ix(j)].low;
      ++typed;
    }
  }
  b.typed = static_cast<std::int32_t>(typed);
  genedrop_bits::column_counts(hw.highs.data(), typed, b.high);
  genedrop_bits::column_counts(hw.lows.data(), typed, b.low);
}

// The genotypes of members from..to-1 of a one-byte SNP column by the
// allele bytes x and y: n[0] the observed members, n[1] x/x, n[2] x/y, n[3]
// y/y (with x == y all three count x/x).  Counted in blocks of byte
// counters (240, a whole number of vectors that they hold), so that the
// walk runs on whole vectors; built for processors with and without 32-byte
// vectors, the one that fits chosen when the program starts.
__attribute__((target_clones("avx2", "default")))
void count_genotype_bytes(const std::int8_t* first, const std::int8_t* second, std::int32_t from,
                          std::int32_t to, std::int8_t x, std::int8_t y, std::array<std::int32_t, 4>& n) {
  for (std::int32_t s = from; s < to; s += 240) {
    const std::int32_t e = std::min(to, s + 240);
    std::uint8_t typed = 0, xx = 0, xy = 0, yy = 0;
    for (std::int32_t j = s; j < e; ++j) {
      const std::int8_t f = first[j], g = second[j];
      typed = static_cast<std::uint8_t>(typed + (f > 0));
      xx = static_cast<std::uint8_t>(xx + ((f == x) & (g == x)));
      xy = static_cast<std::uint8_t>(xy + ((f == x) & (g == y)));
      yy = static_cast<std::uint8_t>(yy + ((f == y) & (g == y)));
    }
    n[0] += typed;
    n[1] += xx;
    n[2] += xy;
    n[3] += yy;
  }
}

// The byte of a positive allele in the one-byte SNP store, 0 when it has none.
std::int8_t store_byte(std::int32_t a) { return static_cast<std::int8_t>(ped_class::onebyte_byte(a)); }

markerscan::Columns hwe_columns() { return {"Genos ", "Chi-square", 6, outstream::tabsep}; }

// hwe2's test with the table lf of ln k! (up to twice the count of
// genotypes where none is negative), ld ln dhwe2 and the run's work room.
template <class Ld>
void exact_test(std::int32_t nAA, std::int32_t nAB, std::int32_t nBB, double& p, double& P,
                const double* const lf, Ld ld, std::vector<double>& logs) {
  const std::int32_t n = nAA + nAB + nBB;
  const std::int32_t na = 2 * nAA + nAB, nb = 2 * nBB + nAB;
  p = static_cast<double>(na) / (2.0 * n);
  const double lobs = ld(nAA, nAB, nBB);
  const std::int32_t top = nBB < nAA ? nb : na;
  const std::int32_t first = na % 2;
  P = 0.0;
  const bool counts = nAA >= 0 && nAB >= 0 && nBB >= 0;
  // The heterozygote counts are unimodal in probability, so those within a
  // factor e^40 of the observed probability form one run around the mode;
  // the rest add less than 1e-15 of P together and are not weighed.
  if (counts && n > 0) {
    // ln dhwe2 of heterozygote count h in the run, where every count is from
    // 0 to 2n: log_dhwe2_at's terms in its order, the marker's own taken
    // once, the homozygote counts (na - h)/2 and (nb - h)/2, never negative,
    // halved by a shift.
    const double lfn = lf[n], lf2n = lf[2 * n], lfna = lf[na], lfnb = lf[nb];
    auto lrun = [&](std::int32_t h) {
      return lfn + h * std::log(2.0) - lf[(na - h) >> 1] - lf[h] - lf[(nb - h) >> 1] - lf2n +
             lfna + lfnb;
    };
    const double low = lobs - 40.0;
    std::int32_t mode = static_cast<std::int32_t>(static_cast<double>(na) * nb / (2.0 * n));
    mode -= (mode - first) % 2;
    if (mode < first) mode = first;
    if (mode > top) mode = top - (top - first) % 2;
    const double lmode = lrun(mode);
    // The factorials' rounding leaves the probabilities of all counts
    // summing to 1 only within about 1e-9, so P is the weight of the counts
    // not more probable than the observed one over the weight of them all,
    // both summed in one walk over the same terms: a table at the mode
    // weighs every count and gets exactly 1, and no P exceeds 1.
    const std::size_t width = ix(top / 2 + 1);
    if (logs.size() < width) logs.resize(width);
    double* const at = logs.data();
    if (lmode >= low && lobs - lmode > -600.0) {
      // The weights relative to the mode's, at h / 2 (h = first + 2k, first
      // 0 or 1), from the ratio of the probabilities of neighbouring counts,
      // P(h + 2) / P(h) = 4 nAA nBB / ((h + 1)(h + 2)) with the homozygote
      // counts at h: products of whole numbers, so that two counts equally
      // probable get the same weight.
      const double wlow = std::exp(low - lmode);
      std::int32_t lo = mode, hi = mode;
      at[ix(mode) / 2] = 1.0;
      weights_walks(na, nb, first, top, wlow, lo, hi, at);
      if (nAB >= lo && nAB <= hi && (nAB - first) % 2 == 0) {
        // The sums are kept in locals (P, a reference, would be stored and
        // read back around every addition).
        // Adding 0 leaves a sum as it is: the test takes no branch.
        const double wobs = at[ix(nAB) / 2];
        double whole = 0.0, sum = 0.0;
        for (std::size_t k = ix(lo) / 2, e = ix(hi) / 2; k <= e; ++k) {
          const double w = at[k];
          whole += w;
          sum += w <= wobs ? w : 0.0;
        }
        P = sum / whole;
        return;
      }
    }
    if (lmode >= low) {
      // A table so far out that its weight relative to the mode's would fall
      // below the smallest normal double: the weights from ln dhwe2, those
      // that P sums relative to the observed table's.  The run's logs below
      // the mode are kept from the walk down so that the counts are weighed
      // upwards, each once.
      std::int32_t lo = mode;
      at[ix(mode) / 2] = lmode;
      for (; lo - 2 >= first; lo -= 2) {
        const double lh = lrun(lo - 2);
        if (lh < low) break;
        at[ix(lo - 2) / 2] = lh;
      }
      // A count clearly more probable than the observed one adds to the
      // whole weight only.
      const double above = lobs + 1.0e-9;
      double whole = 0.0, sum = 0.0;
      auto weigh = [&](double lh) {
        whole += statfuns::quiet_exp(lh - lmode);
        if (lh > above) return;
        const double v = statfuns::quiet_exp(lh - lobs);
        if (v <= 1.0) sum += v;
      };
      for (std::int32_t h = lo; h <= mode; h += 2) weigh(at[ix(h) / 2]);
      for (std::int32_t h = mode + 2; h <= top; h += 2) {
        const double lh = lrun(h);
        if (lh < low) break;
        weigh(lh);
      }
      P = std::min(1.0, sum * statfuns::quiet_exp(lobs - lmode - std::log(whole)));
      return;
    }
  }
  // Counts that are no table (none, or one negative): the terms as they
  // come, those far in the tails below the smallest double adding nothing.
  const double pobs = std::exp(lobs);
  for (std::int32_t h = first; h <= top; h += 2) {
    const double l = ld((na - h) / 2, h, (nb - h) / 2);
    const double ph = l < -750.0 ? 0.0 : std::exp(l);
    if (ph <= pobs) P += ph;
  }
  P = std::min(P, 1.0);
}

}  // namespace

namespace hwe {

void tabgen(std::int32_t a1, std::int32_t a2, std::int32_t male, std::int32_t ngtp,
            std::vector<std::int32_t>& counts) {
  ++counts[ix(ngtp + a1)];
  if (male == 1) {
    ++counts[ix(2 * ngtp + a1)];
    return;
  }
  ++counts[ix(ngtp + a2)];
  const std::int32_t i = a1 < a2 ? a1 : a2, j = a1 < a2 ? a2 : a1;
  ++counts[ix(cls(i, j))];
}

double hwechi(std::int32_t nall, std::int32_t ngtp, const std::vector<std::int32_t>& counts,
              std::int32_t ntyped, std::int32_t nmales) {
  if (nall <= 0) return 0.0;
  double s = 0.0;
  for (std::int32_t j = 1; j <= nall; ++j) {
    for (std::int32_t i = 1; i <= j; ++i) {
      const double o = counts[ix(cls(i, j))];
      if (o <= 0.0) continue;
      const double e = expected(i, j, ngtp, counts, ntyped, nmales);
      if (e > 0.00001) s += o * std::log(o / e);
    }
  }
  if (nmales > 0) {
    for (std::int32_t j = 1; j <= nall; ++j) {
      const double o = counts[ix(2 * ngtp + j)];
      if (o <= 0.0) continue;
      const double e = expected(0, j, ngtp, counts, ntyped, nmales);
      if (e > 0.00001) s += o * std::log(o / e);
    }
  }
  return 2.0 * s;
}

void hwe2_bounds(std::int32_t nAA, std::int32_t nAB, std::int32_t nBB, double& lo, double& hi) {
  lo = 0.0;
  hi = 1.0;
  if (nAA < 0 || nAB < 0 || nBB < 0) return;
  const std::int32_t na = 2 * nAA + nAB, nb = 2 * nBB + nAB;
  const std::int32_t first = na % 2, top = std::min(na, nb);
  // P(h + 2) / P(h) and P(h - 2) / P(h), as hwe2 forms them.
  auto up = [&](std::int32_t h) {
    return 4.0 * static_cast<double>((na - h) >> 1) * static_cast<double>((nb - h) >> 1) /
           ((h + 1.0) * (h + 2.0));
  };
  auto down = [&](std::int32_t h) {
    return (h - 1.0) * static_cast<double>(h) /
           (4.0 * static_cast<double>((na - h + 2) >> 1) * static_cast<double>((nb - h + 2) >> 1));
  };
  // The weights relative to the observed count's: above 1 + band they are
  // more probable (not in P), below 1 - band less (in P), in between either
  // (hwe2's own rounding decides).  Each tail gets `more` counts past its
  // first, then the bound of its rest.
  constexpr double band = 1e-7;
  constexpr int longest = 400, more = 3;
  double centre = 0.0, either = 0.0, tails = 1.0, rest = 0.0;
  for (const int dir : {-1, 1}) {
    std::int32_t h = nAB;
    double v = 1.0;
    int steps = 0, past = -1;  // counts walked, and those past the first of the tail
    for (;;) {
      if (dir < 0 ? h - 2 < first : h + 2 > top) break;  // no count beyond
      const double r = dir < 0 ? down(h) : up(h);
      if (past >= more) {
        // The ratios only fall further out: the rest is below a geometric
        // series of this ratio.
        rest += r < 1.0 ? v * r / (1.0 - r) : 1.0e300;
        break;
      }
      v *= r;
      h += 2 * dir;
      if (++steps > longest) return;
      if (past >= 0 || v < 1.0 - band) {
        tails += v;
        ++past;
      } else if (v > 1.0 + band) {
        centre += v;
      } else {
        either += v;
      }
    }
  }
  // A table so far out that the weights near the mode run past what a
  // double holds (P below 1e-250) is left to the test itself.
  if (!(centre + either < 1e250)) return;
  const double slack = 1e-9;
  lo = tails / (tails + centre + either) * (1.0 - slack);
  hi = std::min(1.0, (tails + rest + either) / (tails + rest + either + centre) * (1.0 + slack));
}

double dhwe2(std::int32_t nAA, std::int32_t nAB, std::int32_t nBB) {
  return std::exp(log_dhwe2(nAA, nAB, nBB));
}

void hwe2(std::int32_t nAA, std::int32_t nAB, std::int32_t nBB, double& p, double& P) {
  if (nAA >= 0 && nAB >= 0 && nBB >= 0) log_factorials_upto(2 * (nAA + nAB + nBB));
  exact_test(nAA, nAB, nBB, p, P, log_factorials.data(),
             [](std::int32_t a, std::int32_t b, std::int32_t c) { return log_dhwe2(a, b, c); }, run_logs);
}

void exact_table(std::int32_t n, std::vector<double>& lf) {
  log_factorials_upto(2 * n);
  lf.assign(log_factorials.begin(), log_factorials.begin() + 2 * n + 1);
}

void hwe2(std::int32_t nAA, std::int32_t nAB, std::int32_t nBB, double& p, double& P, Exact_room& room) {
  const double* const lf = room.lf->data();
  exact_test(nAA, nAB, nBB, p, P, lf,
             [lf](std::int32_t a, std::int32_t b, std::int32_t c) { return log_dhwe2_at(lf, a, b, c); },
             room.run);
}

}  // namespace hwe

void dohwe(std::string_view name, std::int32_t col, std::int32_t loctyp, std::int32_t iter,
           std::int32_t mincnt, std::int32_t founders, std::int32_t ordstat,
           ped_class::Ped_data& ped, double& P, std::int32_t mode, std::int32_t plevel) {
  auto& rec = hw.rec;
  if (rec.alleles.empty()) alleles_class::setup_freq(10, rec);
  freq(col, loctyp, 0, ped, rec);
  const std::int32_t nall = rec.nall;
  const std::int32_t ngtp = nall * (nall + 1) / 2;
  const bool xl = rec.xlinked != 0;
  auto& counts = hw.counts;
  counts.assign(ix(3 * ngtp + 1), 0);

  // The observed table; the untyped flags mark who is counted, so that the
  // pseudosamples have the typing pattern of the data.
  std::int32_t ntyped = 0, nmales = 0;
  Named_column& column = hw.column;
  named_column(col, ped, rec, column);
  // Up to three alleles the genotypes are counted by kind (the smaller
  // allele position times 4 plus the larger, males at an X-linked marker 16
  // on; 0 not counted), and the kinds enter the table at the end.
  const bool by_kind = nall <= 3;
  // Four sets of kind counts, taken in turn: adding to one count member
  // after member would make each addition wait for the one before.
  std::array<std::array<std::int32_t, 32>, 4> kinds{};
  // The walk writes the untyped flags through a local pointer and reads the
  // column through a Named_walk (bytes written could alias the arrays).
  std::uint8_t* const untyped = ped.untyped.data();
  const Named_walk walk = named_walk(column);
  scan_members(ped, founders);
  for (std::size_t r = 0; r < hw.active.size(); r += 2)
    std::fill(untyped + hw.active[r], untyped + hw.active[r + 1] + 1, std::uint8_t{1});
  // A diallelic autosomal marker of a SNP store: the genotype codes of the
  // whole column, counted in vector walks.
  const bool by_code = by_kind && !xl && named_codes(column, ped, rec, hw.codes);
  for (std::size_t r = 0; by_code && r < hw.counted.size(); r += 2) {
    std::array<std::int32_t, 4> n{};
    count_codes(hw.codes.data(), untyped, hw.counted[r], hw.counted[r + 1], n);
    kinds[0][4 * 1 + 1] += n[1];
    kinds[0][4 * 1 + 2] += n[2];
    kinds[0][4 * 2 + 2] += n[3];
  }
  for (std::size_t r = 0; !by_code && r < hw.counted.size(); r += 2) {
    const std::int32_t from = hw.counted[r], to = hw.counted[r + 1];
    for (std::int32_t i = from; i <= to; ++i) {
      // The positions are taken before the flag is written (a byte written
      // could alias them).
      std::int32_t k1 = 0, k2 = 0;
      const bool typed = named_genotype(walk, column, i, ped, rec, k1, k2) && k1 >= 1 && k2 >= 1;
      const std::int32_t a1 = std::min(k1, k2), a2 = std::max(k1, k2);
      untyped[ix(i)] = typed ? 0 : 1;  // half-typed: not a genotype
      const std::int32_t male = typed && xl && ped.sex[ix(i)] == 1 ? 1 : 0;
      if (by_kind) {
        ++kinds[ix(i & 3)][ix(typed ? 16 * male + 4 * a1 + a2 : 0)];
      } else if (typed) {
        ++ntyped;
        nmales += male;
        hwe::tabgen(a1, a2, male, ngtp, counts);
      }
    }
  }
  for (std::int32_t kind = 1; by_kind && kind < 32; ++kind) {
    const std::int32_t n = kinds[0][ix(kind)] + kinds[1][ix(kind)] + kinds[2][ix(kind)] +
                           kinds[3][ix(kind)];
    if (n == 0) continue;
    const std::int32_t male = kind / 16, k1 = kind % 16 / 4, k2 = kind % 4;
    ntyped += n;
    nmales += male * n;
    counts[ix(ngtp + k1)] += n;
    if (male == 1) {
      counts[ix(2 * ngtp + k1)] += n;
    } else {
      counts[ix(ngtp + k2)] += n;
      counts[ix(cls(k1, k2))] += n;
    }
  }

  // Alleles joined by observed heterozygotes.
  hwe::hwe_groups.nall = nall;
  hwe::hwe_groups.group.assign(ix(nall + 1), 0);
  auto& group = hwe::hwe_groups.group;
  std::int32_t ngroups = 0;
  for (std::int32_t j = 2; j <= nall; ++j) {
    for (std::int32_t i = 1; i < j; ++i) {
      if (counts[ix(cls(i, j))] < 1) continue;
      if (group[ix(j)] == 0) {
        if (group[ix(i)] == 0) group[ix(i)] = group[ix(j)] = ++ngroups;
        else group[ix(j)] = group[ix(i)];
      } else {
        group[ix(i)] = group[ix(j)];
      }
    }
  }
  std::int32_t ungrouped = 0;
  for (std::int32_t j = 1; j <= nall; ++j)
    if (group[ix(j)] == 0) ++ungrouped;
  hwe::hwe_groups.ngroups = ngroups;

  const double g = hwe::hwechi(nall, ngtp, counts, ntyped, nmales);
  const std::int32_t df = xl ? ngtp - 1 : ngtp - nall;
  const double asy = statfuns::chip(g, df);
  double exact = -1.0;
  if (!xl && nall == 2) {
    double p1;
    hwe::hwe2(counts[1], counts[2], counts[3], p1, exact);
  }

  // Gene dropping through the pedigrees that hold counted members.
  montecarlo::Mc_state& mc = hw.mc;
  montecarlo::mcstart(ordstat, g, mc);
  const bool run = iter >= 1 && founders != 1 && ngtp >= 2;
  double emp = 1.0;
  if (run) {
    scan_plans(ped);
    // The active pedigrees that hold a counted member.
    hw.peds.clear();
    for (std::int32_t k = 1; k <= ped.nped; ++k) {
      if (ped.actset[ix(k)] < 1) continue;
      for (std::int32_t i = ped.num[ix(k - 1)] + 1; i <= ped.num[ix(k)]; ++i) {
        if (untyped[ix(i)] == 0) {
          hw.peds.push_back(k);
          break;
        }
      }
    }
    if (hw.g.size() < ix(ped.maxsiz + 1)) hw.g.resize(ix(ped.maxsiz + 1));
    auto& sim = hw.sim;
    // An autosomal marker of two alleles drops 64 pseudosamples at once
    // (genedrop_bits), each with the draws the drop below would take; the
    // others, and seeds off the generator's cycles, one at a time.
    rngs::Place at;
    Bit_drop bits;
    bits.on = nall == 2 && !xl && rngs::here(at);
    std::int32_t draws = 0;
    const float founder = bits.on ? genedrop_bits::founder_threshold(rec.cumfreqs[1]) : 0.0f;
    for (const std::int32_t k : hw.peds) {
      const genedrop_bits::Plan& plan = hw.plans[ix(k)];
      bits.on = bits.on && plan.complete;
      if (bits.on) genedrop_bits::thresholds(plan, founder, draws, hw.above);
      draws += plan.draws;
    }
    if (hw.bits.size() < ix(ped.maxsiz + 1)) hw.bits.resize(ix(ped.maxsiz + 1));
    while (montecarlo::mcmore(mc, iter, mincnt)) {
      sim.assign(ix(3 * ngtp + 1), 0);
      if (bits.on) {
        if (bits.next == bits.count) {
          bits.start = at;
          bits.next = 0;
          bits.count = montecarlo::mcahead(mc, iter, mincnt, 64);
          bit_batch(ped, bits, draws);
        }
        // The typed counted members with an allele 2 (high) and those
        // homozygous for it (low).
        const std::int32_t h = bits.high[ix(bits.next)], l = bits.low[ix(bits.next)];
        sim[1] = bits.typed - h;
        sim[2] = h - l;
        sim[3] = l;
        sim[4] = 2 * sim[1] + sim[2];
        sim[5] = 2 * sim[3] + sim[2];
        ++bits.next;
        // The seeds are moved to the place reached only before a coin is
        // drawn and when the loop ends.
        at = rngs::ahead(bits.start, static_cast<std::int64_t>(bits.next) * draws);
      } else {
        for (const std::int32_t k : hw.peds) {
          if (xl) genedrop_sim::xsimped(k, ped, rec, hw.g);
          else simped(k, ped, rec, hw.g);
          const std::int32_t base = ped.num[ix(k - 1)];
          for (std::int32_t i = base + 1; i <= ped.num[ix(k)]; ++i) {
            if (ped.untyped[ix(i)] != 0) continue;
            const auto& row = hw.g[ix(i - base)];
            hwe::tabgen(row[0], row[1], xl && ped.sex[ix(i)] == 1 ? 1 : 0, ngtp, sim);
          }
        }
      }
      const double s = hwe::hwechi(nall, ngtp, sim, ntyped, nmales);
      // mcadd draws the coin of a tie: the seeds are moved there first, and
      // as the coin moves them off the batch's next start, the batch's later
      // pseudosamples are dropped again from after it.
      const bool coin = bits.on && montecarlo::mcdraws(mc, s);
      if (coin) rngs::go_to(at);
      montecarlo::mcadd(mc, s);
      if (coin) {
        at = rngs::ahead(at, 1);
        bits.next = bits.count;
      }
      if (plevel >= 2) montecarlo::mcsample(mc, s);
      if (plevel >= 3) {
        outstream::line(list_counts("Genos: ", 1, ngtp, sim));
        outstream::line(list_counts("Allel: ", ngtp + 1, ngtp + nall, sim));
        if (xl) outstream::line(list_counts("Males: ", 2 * ngtp + 1, 2 * ngtp + nall, sim));
      }
    }
    if (bits.on) rngs::go_to(at);
    emp = montecarlo::mcpval(mc);
  }

  const bool summary = markerscan::summary_level(plevel) && mode == 1;
  const double shown = summary && exact >= 0.0 ? exact : asy;
  hwe::hwe_pvalues = {asy, exact, emp, run};
  P = hwe::scan_pvalue(hwe::hwe_pvalues, mode, plevel);

  if (plevel >= 1) {
    const std::int32_t nfem = ntyped - nmales;
    outstream::line();
    outstream::line("  -------- Observed Genotypes at " + text::quoted(name) + " ----");
    outstream::line("       Genotype          Observed    Expected  Deviate");
    outstream::line("  ----------------------------------------------------");
    for (std::int32_t j = 1; j <= nall; ++j) {
      for (std::int32_t i = 1; i <= j; ++i) {
        const std::int32_t o = counts[ix(cls(i, j))];
        const double e = expected(i, j, ngtp, counts, ntyped, nmales);
        outstream::line("        " + wrgtp(rec.alleles[ix(i)], rec.alleles[ix(j)], '/', "", 1, 7) +
                        "   " + iw(o, 8) + " (" + fw(static_cast<double>(o) / nfem, 5, 3) + ") " +
                        fw(e, 10, 1) + " " + fw(teststats::ftdev(o, e), 8, 1));
      }
    }
    if (nmales >= 1) {
      outstream::line("     Male Haplotype      Observed    Expected  Deviate");
      for (std::int32_t j = 1; j <= nall; ++j) {
        const std::int32_t o = counts[ix(2 * ngtp + j)];
        const double e = expected(0, j, ngtp, counts, ntyped, nmales);
        outstream::line("        " + wrgtp(rec.alleles[ix(j)], 0, '/', "", 1, 7) + "   " + iw(o, 8) +
                        " (" + fw(static_cast<double>(o) / nmales, 5, 3) + ") " + fw(e, 10, 1) +
                        " " + fw(teststats::ftdev(o, e), 8, 1));
      }
    }
    outstream::line("  ----------------------------------------------------");
    outstream::line("          Total   " + iw(ntyped, 8) + " (1.000)");
    outstream::line();
    std::string l = "       Number of genotypes =" + iw(ntyped, 0);
    if (xl) l += " (" + iw(nmales, 0) + " male)";
    outstream::line(l);
    outstream::line("  Hardy-Weinberg LR chi-sq =" + fw(g, 6, 1));
    outstream::line("Nominal degrees of freedom =" + iw(df, 0));
    outstream::line("           Nominal P-value =   " + pstring(asy));
    if (exact >= 0.0) outstream::line("             Exact P-value =   " + pstring(exact));
    montecarlo::mcreport(mc, emp);
    if (run && plevel >= 2) montecarlo::mctop(mc);
    if ((ungrouped > 0 && ngroups >= 1) || ngroups >= 2) {
      outstream::line();
      outstream::line("Some heterozygotes were not observed,");
      outstream::line("so alleles divide into segregating groups:");
      outstream::line();
      for (std::int32_t gr = 0; gr <= ngroups; ++gr) {
        std::string t = "Group " + iw(gr, 0) + ":";
        for (std::int32_t j = 1; j <= nall; ++j)
          if (group[ix(j)] == gr) t += " " + std::string(text::trim(wrall(rec.alleles[ix(j)], 3)));
        outstream::line(t);
      }
    }
  } else if (summary) {
    markerscan::line(hwe_columns(), {name, ntyped, ngtp, g, shown, emp, mc.n, "HWE"});
  }
  // The strand check repairs a marker typed on both strands; a store that
  // refuses the recoding has said so, and the test above stands.
  if (mode == 2 && nucleotides::strandhet(name, col, ped, rec, ngroups, group, P, plevel + 2) != 0) return;
}

namespace hwe {

void hwep(std::int32_t n, int unit) {
  // Larger allele counts would ask for millions of typed-in numbers.
  if (n < 1 || n > 1000) {
    outstream::line("ERROR: Number of alleles must be from 1 to 1000.");
    return;
  }
  const std::int32_t ngtp = n * (n + 1) / 2;
  std::vector<std::int32_t> counts(ix(3 * ngtp + 1), 0);
  outstream::screen(iw(ngtp, 3) + " genotype counts> ");
  units::flush(units::screen);
  Count_reader in{unit, std::string(), 0};
  for (std::int32_t k = 1; k <= ngtp; ++k) {
    std::int64_t v = 0;
    if (!in.next(v) || v < 0 || v > 2000000000) {
      outstream::line("ERROR: Expected " + iw(ngtp, 3) + " genotype counts!");
      return;
    }
    counts[ix(k)] = static_cast<std::int32_t>(v);
  }
  std::int64_t total = 0;
  for (std::int32_t i = 1; i <= n; ++i) {
    for (std::int32_t j = 1; j <= i; ++j) {
      const std::int32_t c = counts[ix(cls(j, i))];
      counts[ix(ngtp + i)] += c;
      counts[ix(ngtp + j)] += c;
      total += c;
    }
  }
  const auto tn = static_cast<std::int32_t>(total);
  for (std::int32_t i = 1; i <= n; ++i) {
    std::string l = fw(counts[ix(ngtp + i)] / (2.0 * tn), 6, 4);
    for (std::int32_t j = 1; j <= i; ++j) l += iw(counts[ix(cls(j, i))], 5);
    outstream::line(l);
  }
  const double g = hwechi(n, ngtp, counts, tn, 0);
  const std::int32_t df = ngtp - n;
  const double p = statfuns::chip(g, df);
  outstream::line();
  outstream::line("Total N = " + iw(tn, 0));
  outstream::line("HWE X2  =" + fw(g, 10, 1) + " (df=" + iw(df, 0) + "; P=" +
                  std::string(text::trim(pstring(p))) + ")");
  if (n == 2) {
    double p1, exact;
    hwe2(counts[1], counts[2], counts[3], p1, exact);
    outstream::line("Exact P =    " + pstring(exact));
  }
}

bool snp_table(std::int32_t q, std::int32_t t, const ped_class::Ped_data& ped,
               const std::vector<std::int32_t>& runs, bool runs_active, alleles_class::Allele_data& rec,
               std::vector<std::int32_t>& counts, Snp_table& out, Snp_tests tests, Exact_room* room) {
  const std::int32_t pending = pending_snps::record_at(q, ped);
  const ped_class::Onebyte_columns bytes = ped_class::onebyte_columns(q, ped);
  if (pending == 0 && bytes.first == nullptr) return false;
  // A SNP still held as a .bed record: the counts of its codes over the
  // runs, each code standing for the bytes it writes into the store.  When
  // the runs are the active pedigrees' members, an autosomal SNP's
  // frequencies come from the same counts.
  std::array<std::int64_t, 5> codes{};
  const bool autosomal = !locus_types::same_loctyp(t, 2) && !locus_types::same_loctyp(t, 4);
  if (pending > 0) {
    for (std::size_t r = 0; r < runs.size(); r += 2)
      pending_snps::add_code_counts(ped, pending, runs[r] - 1, runs[r + 1] - runs[r] + 1, codes);
  }
  if (pending > 0 && runs_active && autosomal) allele_frequencies::freq_from_codes(ped, pending, t, codes, rec);
  else freq(q, t, 0, ped, rec);
  const std::int32_t nall = rec.nall;
  if (rec.xlinked != 0 || nall < 1 || nall > 2) return false;
  const std::int8_t x = store_byte(rec.alleles[1]), y = nall == 2 ? store_byte(rec.alleles[2]) : x;
  if (x == 0 || y == 0) return false;
  std::array<std::int32_t, 4> n{};
  if (pending > 0) {
    std::array<std::int8_t, 5> f{}, g{};
    pending_snps::code_bytes(ped, pending, f, g);
    for (std::size_t c = 0; c < 5; ++c) {
      const auto m = static_cast<std::int32_t>(codes[c]);
      n[0] += f[c] > 0 ? m : 0;
      n[1] += f[c] == x && g[c] == x ? m : 0;
      n[2] += f[c] == x && g[c] == y ? m : 0;
      n[3] += f[c] == y && g[c] == y ? m : 0;
    }
  } else {
    for (std::size_t r = 0; r < runs.size(); r += 2)
      count_genotype_bytes(bytes.first, bytes.second, runs[r] - 1, runs[r + 1], x, y, n);
  }
  const std::int32_t ngtp = nall * (nall + 1) / 2;
  counts.assign(ix(3 * ngtp + 1), 0);
  double exact = -1.0;
  if (nall == 1) {
    if (n[1] != n[0]) return false;
    counts[1] = n[1];
    counts[2] = 2 * n[1];
  } else {
    if (n[1] + n[2] + n[3] != n[0]) return false;
    counts[1] = n[1];
    counts[2] = n[2];
    counts[3] = n[3];
    counts[4] = 2 * n[1] + n[2];
    counts[5] = 2 * n[3] + n[2];
    double p1 = 0.0;
    if (tests == Snp_tests::all || tests == Snp_tests::exact_chi_square) {
      if (room != nullptr) hwe2(n[1], n[2], n[3], p1, exact, *room);
      else hwe2(n[1], n[2], n[3], p1, exact);
    }
  }
  out = {nall, ngtp, n[0], 0.0, 1.0, exact, n[1], n[2], n[3]};
  if (nall == 1 || tests != Snp_tests::chi_square_for_one) out.g = hwechi(nall, ngtp, counts, n[0], 0);
  if (nall == 1 || (tests != Snp_tests::chi_square_for_one && tests != Snp_tests::exact_chi_square))
    out.asy = statfuns::chip(out.g, ngtp - nall);
  return true;
}

bool pending_test(std::string_view name, std::int32_t col, std::int32_t loctyp, std::int32_t iter,
                  std::int32_t founders, ped_class::Ped_data& ped, double& P, std::int32_t plevel) {
  if (plevel >= 1 || (iter >= 1 && founders != 1) || pending_snps::record_at(col, ped) == 0) return false;
  auto& rec = hw.rec;
  if (rec.alleles.empty()) alleles_class::setup_freq(10, rec);
  scan_members(ped, founders);
  Pending_result r;
  r.tested = snp_table(col, loctyp, ped, hw.counted, founders != 1, rec, hw.counts, r.tab, pending_tests(plevel));
  if (!r.tested) return false;
  pending_report(name, r, P, plevel);
  return true;
}

double pending_p(const Pending_result& r, std::int32_t plevel) {
  // No simulation: the empirical P-value stays 1 after no replicates.
  const Hwe_pvalues v{r.tab.asy, r.tab.exact, 1.0, false};
  return scan_pvalue(v, 1, plevel);
}

void pending_report(std::string_view name, const Pending_result& r, double& P, std::int32_t plevel) {
  P = pending_p(r, plevel);
  if (markerscan::summary_level(plevel)) markerscan::line(hwe_columns(), pending_summary(name, r.tab));
}

bool pending_plan(std::int32_t iter, std::int32_t founders, const ped_class::Ped_data& ped,
                  std::int32_t plevel, Pending_plan& plan) {
  if (plevel >= 1 || (iter >= 1 && founders != 1) || ped.pending.count == 0) return false;
  std::vector<std::int32_t> active;
  member_runs(ped, founders, active, plan.counted);
  plan.active = founders != 1;
  plan.plevel = plevel;
  plan.columns = hwe_columns();
  std::int32_t counted = 0;
  for (std::size_t r = 0; r < plan.counted.size(); r += 2) counted += plan.counted[r + 1] - plan.counted[r] + 1;
  exact_table(counted, plan.lf);
  return true;
}

void pending_table(const Pending_plan& plan, std::string_view name, std::int32_t col, std::int32_t loctyp,
                   const ped_class::Ped_data& ped, Pending_room& room, Pending_result& out, std::string& text) {
  out.tested = false;
  out.length = 0;
  if (pending_snps::record_at(col, ped) == 0) return;
  if (room.rec.alleles.empty()) alleles_class::setup_freq(10, room.rec);
  room.exact.lf = &plan.lf;
  out.tested = snp_table(col, loctyp, ped, plan.counted, plan.active, room.rec, room.counts, out.tab,
                         pending_tests(plan.plevel), &room.exact);
  if (!out.tested || !markerscan::summary_level(plan.plevel)) return;
  out.line = text.size();
  markerscan::format_line(plan.columns, pending_summary(name, out.tab), text);
  out.length = text.size() - out.line;
}

void hwehead(std::int32_t founders, std::int32_t plevel) {
  const std::string dashes(50, '-');
  outstream::line();
  outstream::line(dashes);
  outstream::line("Hardy-Weinberg equilibrium for marker loci");
  outstream::line(dashes);
  if (founders == 1) {
    outstream::line("NOTE:  Analysis restricted to founders only.");
    outstream::line();
  }
  if (markerscan::summary_level(plevel)) markerscan::head(hwe_columns());
}

}  // namespace hwe
