#include "association/rctdt.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/pending_snps.hpp"
#include "dataset/valuetext.hpp"
#include "foundations/basics.hpp"
#include "foundations/comp_ops.hpp"
#include "foundations/formatter.hpp"
#include "foundations/timelib.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/rngs.hpp"
#include "foundations/text.hpp"
#include "numerics/ctables.hpp"
#include "numerics/markerscan.hpp"
#include "numerics/montecarlo.hpp"
#include "numerics/statfuns.hpp"
#include "numerics/teststats.hpp"

namespace rctdt {

namespace {

Rctdt_work own;  // the work room of the plain form

using basics::ix;
using basics::missing;
using formatter::fw;
using formatter::iw;

inline bool typed(const std::array<std::int32_t, 2>& row) { return row[0] >= 1; }
inline bool carries(std::int32_t a1, std::int32_t a2, std::int32_t x) { return a1 == x || a2 == x; }
inline bool known(std::int32_t a) { return a != missing; }
// A reconstructed allele: stored negated (the missing value is not one).
inline bool reconstructed(std::int32_t a) { return a < 0 && a != missing; }

// A candidate genotype in ascending order, an unknown allele first.
inline std::array<std::int32_t, 2> ascending(std::int32_t a, std::int32_t b) {
  return a <= b ? std::array<std::int32_t, 2>{a, b} : std::array<std::int32_t, 2>{b, a};
}

// A parent receives a candidate: each known allele stored negated, a slot
// whose candidate allele is unknown kept as it is.
inline void receive(std::int32_t& s1, std::int32_t& s2, const std::array<std::int32_t, 2>& c) {
  if (known(c[0])) s1 = -c[0];
  if (known(c[1])) s2 = -c[1];
}

// A share of its column total in a 3-character field without the leading
// zero (.45); a share that rounds to 1 shows as 1.0.
std::string share(std::int32_t count, std::int32_t total) {
  const float s = static_cast<float>(count) / static_cast<float>(std::max(total, 1));
  std::string t = fw(s, 3, 2);
  if (t.find('*') != std::string::npos) t = fw(s, 3, 1);
  return t;
}

// A parent as the sibship listing shows it: "ID (a/b)" in 14 columns.
std::string parent_text(const ped_class::Ped_data& ped, std::int32_t i, std::int32_t a1,
                        std::int32_t a2) {
  std::string t(text::rtrim(ped.id[ix(i)]));
  t += " (";
  t += text::trim(wrgtp(a1, a2, '/', "", 1, 7));
  t += ')';
  return formatter::aw(t, 14);
}

// The statistic of affected allele counts x against their expectation e:
// the sum of x ln(x/e) over the alleles with x > floor and e > 1e-6.
double statistic(std::int32_t nall, const std::vector<double>& x, const std::vector<double>& e,
                 double floor) {
  double t = 0.0;
  for (std::int32_t i = 1; i <= nall; ++i)
    if (x[ix(i)] > floor && e[ix(i)] > 1e-6) t += x[ix(i)] * std::log(x[ix(i)] / e[ix(i)]);
  return t;
}

// What the walk over the sibships gathers for one marker: the counts here,
// the sibship records, the rows a reconstruction wrote (fba) and the
// allele copies [1..nall] by trait code in the work room.
struct Tally {
  std::array<std::int32_t, 5> fams{}, useable{}, affoff{};  // by parental-typing category 1..4
  std::int32_t unknown_trait = 0;                           // typed members without a trait code
  Rctdt_work& w;
};

// Examines the run of full siblings lo..hi (one father, one mother): the
// typed members, the parents' category and reconstruction (written into g
// with fba), and when the sibship is usable its record and allele counts.
void examine(std::int32_t lo, std::int32_t hi, const ped_class::Ped_data& ped, std::int32_t k,
             const std::vector<std::int32_t>& codes, bool fba, Genotypes& g, Tally& t,
             std::int32_t plevel) {
  const std::int32_t fa = ped.fa[ix(lo)], mo = ped.mo[ix(lo)];
  // A run without both parents in the dataset has no sibship to examine.
  if (fa < 1 || mo < 1) return;
  std::int32_t ntyped = 0, naff = 0, first = 0, last = 0;
  for (std::int32_t i = lo; i <= hi; ++i) {
    if (!typed(g[ix(i)])) continue;
    ++ntyped;
    if (first == 0) first = i;
    last = i;
    if (codes[ix(i)] == missing) ++t.unknown_trait;
    else naff += codes[ix(i)] - 1;
  }
  if (ntyped == 0) return;
  const bool fatyped = typed(g[ix(fa)]), motyped = typed(g[ix(mo)]);
  const std::int32_t category = 1 + (fatyped ? 1 : 0) + (motyped ? 2 : 0);
  ++t.fams[ix(category)];
  Parents p{g[ix(fa)][0], g[ix(fa)][1], g[ix(mo)][0], g[ix(mo)][1]};
  const std::int32_t npar = parimp(p, first, last, g);
  // A reconstructed parent is typed for the sibships examined after this
  // one: those of its own parents, and its other matings.
  if (fba) {
    if (!fatyped && known(p.fa1) && known(p.fa2)) {
      g[ix(fa)] = ascending(std::abs(p.fa1), std::abs(p.fa2));
      t.w.rebuilt[ix(fa)] = 1;
    }
    if (!motyped && known(p.mo1) && known(p.mo2)) {
      g[ix(mo)] = ascending(std::abs(p.mo1), std::abs(p.mo2));
      t.w.rebuilt[ix(mo)] = 1;
    }
  }
  std::int32_t use = rctuse(p, category, npar, ntyped, naff);
  if (use == 0) return;
  // Offspring are drawn again only from parents observed at the marker.  A
  // parent rebuilt from its children is one the children allow, not always
  // the one they had (a mother 1/2 with children 1/2 and 2/3 makes the
  // father 1/3 where 2/3 fits as well), and drawing from it moves the
  // expected counts of each such sibship off the truth: the statistic's
  // spread under no association grows with the number of them.  Exchanging
  // the genotypes among the typed sibs is exact whatever the parents.
  if (use == 1 && !(category == 4 && t.w.rebuilt[ix(fa)] == 0 && t.w.rebuilt[ix(mo)] == 0)) use = 2;
  ++t.useable[ix(category)];
  t.affoff[ix(category)] += naff;
  if (plevel >= 2) {
    std::string l = text::pad(std::string_view(ped.pedigree[ix(k)]).substr(0, 14), 14);
    l += ' ';
    l += parent_text(ped, fa, p.fa1, p.fa2);
    l += ' ';
    l += parent_text(ped, mo, p.mo1, p.mo2);
    l += ' ' + iw(naff, 3) + ' ' + iw(ntyped, 3) + ' ';
    for (std::int32_t i = first; i <= last; ++i)
      if (typed(g[ix(i)]) && codes[ix(i)] == 2) l += ' ' + wrgtp(g[ix(i)][0], g[ix(i)][1], '/', "", 1, 7);
    l += " [" + iw(npar, 0) + "]";
    outstream::line(l);
  }
  t.w.sibs.push_back({first, last, p, use});
  for (std::int32_t i = first; i <= last; ++i) {
    const auto& row = g[ix(i)];
    if (!typed(row)) continue;
    if (codes[ix(i)] == 2) {
      ++t.w.affected[ix(row[0])];
      ++t.w.affected[ix(row[1])];
    } else if (codes[ix(i)] == 1) {
      ++t.w.unaffected[ix(row[0])];
      ++t.w.unaffected[ix(row[1])];
    }
  }
}

// The sibships of pedigree k, from its last member back to its last founder:
// each run of consecutive members with one father and one mother.
void pedigree_sibships(const ped_class::Ped_data& ped, std::int32_t k,
                       const std::vector<std::int32_t>& codes, bool fba, Genotypes& g, Tally& t,
                       std::int32_t plevel) {
  const std::int32_t first = ped.num[ix(k - 1)] + 1, last = ped.num[ix(k)];
  const std::int32_t last_founder = first + ped.nfound[ix(k)] - 1;
  if (last <= last_founder) return;
  std::int32_t end = last;  // the run under way is i + 1..end
  for (std::int32_t i = last - 1; i >= last_founder; --i) {
    if (i == last_founder || ped.fa[ix(i)] != ped.fa[ix(end)] || ped.mo[ix(i)] != ped.mo[ix(end)]) {
      examine(i + 1, end, ped, k, codes, fba, g, t, plevel);
      end = i;
    }
  }
}

// Each draw straight from the generator.
struct Draw_random {
  float operator()() const { return rngs::random(); }
};

// The draws of Deviates_ahead: the blocks grow from 64 deviates, so that
// a few draws cost few more; finish() leaves the seeds where those draws
// would.
struct Draw_ahead {
  Deviates_ahead& d;
  explicit Draw_ahead(Deviates_ahead& state) : d(state) {}
  float operator()() {
    if (!d.on) return rngs::random();
    if (d.at == d.held) {
      d.start = rngs::ahead(d.start, d.held);
      d.held = d.next;
      rngs::deviates_after(d.start, d.held, d.buf.data());
      d.next = std::min(2 * d.next, Deviates_ahead::block);
      d.at = 0;
    }
    return d.buf[static_cast<std::size_t>(d.at++)];
  }
  void finish() const {
    if (d.on) rngs::go_to(rngs::ahead(d.start, d.at));
  }
};

// Starts reading deviates after the current seeds.
void restart(Deviates_ahead& d) {
  d.on = rngs::here(d.start);
  d.at = d.held = 0;
  d.next = 64;
}

template <class Draw>
std::int32_t ranall_with(std::int32_t a1, std::int32_t a2, Draw& draw) {
  if (!known(a1) && known(a2)) return 2;
  if (!known(a1) || !known(a2)) return 1;
  const std::int32_t k = 1 + static_cast<std::int32_t>(2.0f * draw());
  return k > 2 ? 2 : k;
}

// The exchange of a sibship's typed rows and their ordering (rctperm);
// dense: every member of the span is typed, and stays so (a replicate
// exchanges typed rows only and draws typed ones again), so that no row
// needs looking at before it is taken.
template <class Draw>
void exchange(const Sibship& s, Genotypes& g, Draw& draw, bool dense) {
  const std::int32_t n = s.last - s.first + 1;
  const auto nf = static_cast<float>(n);
  if (dense) {
    for (std::int32_t i = s.first; i <= s.last; ++i) {
      const std::int32_t r = std::min(s.first + static_cast<std::int32_t>(nf * draw()), s.last);
      std::swap(g[ix(i)], g[ix(r)]);
    }
  } else {
    for (std::int32_t i = s.first; i <= s.last; ++i) {
      if (!typed(g[ix(i)])) continue;
      std::int32_t r;
      do {
        r = s.first + static_cast<std::int32_t>(nf * draw());
        if (r > s.last) r = s.last;
      } while (!typed(g[ix(r)]));
      std::swap(g[ix(i)], g[ix(r)]);
    }
  }
  for (std::int32_t i = s.first; i <= s.last; ++i) {
    auto& row = g[ix(i)];
    const std::int32_t lo = std::min(row[0], row[1]), hi = std::max(row[0], row[1]);
    row = {lo, hi};
  }
}

template <class Draw>
void rctperm_with(const Sibship& s, Genotypes& g, Draw& draw, bool dense = false) {
  if (s.use == 1) {
    const Parents& p = s.par;
    const std::array<std::int32_t, 2> fa{p.fa1, p.fa2}, mo{p.mo1, p.mo2};
    // Drawn from a partly unknown parent a row may become untyped.
    if (!(p.fa1 > 0 && p.fa2 > 0 && p.mo1 > 0 && p.mo2 > 0)) dense = false;
    if (p.fa1 > 0 && p.fa2 > 0 && p.mo1 > 0 && p.mo2 > 0) {
      // Both parents observed: one pass, two draws per typed member.
      for (std::int32_t i = s.first; i <= s.last; ++i) {
        auto& row = g[ix(i)];
        if (!typed(row)) continue;
        const std::int32_t kf = 1 + static_cast<std::int32_t>(2.0f * draw());
        const std::int32_t km = 1 + static_cast<std::int32_t>(2.0f * draw());
        row = {fa[kf > 1 ? 1 : 0], mo[km > 1 ? 1 : 0]};
      }
    } else {
      // The pairs that must be received together: a reconstructed allele
      // of the father equal to one of the mother's.
      std::array<std::array<bool, 2>, 2> pair{};
      std::int32_t need = 0;
      for (std::size_t i = 0; i < 2; ++i) {
        if (reconstructed(fa[i])) ++need;
        if (reconstructed(mo[i])) ++need;
        for (std::size_t j = 0; j < 2; ++j) {
          pair[i][j] = reconstructed(fa[i]) && reconstructed(mo[j]) && fa[i] == mo[j];
          if (pair[i][j]) ++need;
        }
      }
      for (;;) {
        std::array<std::int32_t, 2> f = fa, m = mo;
        std::array<std::array<bool, 2>, 2> shown{};
        std::int32_t remaining = need;
        for (std::int32_t i = s.first; i <= s.last; ++i) {
          auto& row = g[ix(i)];
          if (!typed(row)) continue;
          const std::int32_t kf = ranall_with(f[0], f[1], draw);
          const std::int32_t a = conoff(kf, f, remaining);
          const std::int32_t km = ranall_with(m[0], m[1], draw);
          const std::int32_t b = conoff(km, m, remaining);
          row = {a, b};
          auto& seen = shown[ix(kf - 1)][ix(km - 1)];
          if (pair[ix(kf - 1)][ix(km - 1)] && !seen) {
            seen = true;
            --remaining;
          }
        }
        if (remaining <= 0) break;
      }
    }
  }
  exchange(s, g, draw, dense);
}

// The typed members whose trait code is 2, over all the sibships: the rows
// a replicate counts; dense[j]: every member of sibship j's span typed.
void replicate_plan(std::span<const Sibship> sibs, const std::vector<std::int32_t>& codes,
                    const Genotypes& g, std::vector<std::int32_t>& rows,
                    std::vector<std::uint8_t>& dense) {
  rows.clear();
  dense.assign(sibs.size(), 1);
  for (std::size_t j = 0; j < sibs.size(); ++j)
    for (std::int32_t i = sibs[j].first; i <= sibs[j].last; ++i) {
      if (!typed(g[ix(i)])) dense[j] = 0;
      else if (codes[ix(i)] == 2) rows.push_back(i);
    }
}

// One replicate (rctsim) with the deviates of draw and the plan above.
void replicate(std::span<const Sibship> sibs, const std::vector<std::int32_t>& rows,
               const std::vector<std::uint8_t>& dense, Genotypes& g, std::int32_t nall,
               std::vector<double>& counts, Draw_ahead& draw) {
  for (std::size_t j = 0; j < sibs.size(); ++j) rctperm_with(sibs[j], g, draw, dense[j] != 0);
  std::fill(counts.begin() + 1, counts.begin() + 1 + nall, 0.0);
  for (const std::int32_t i : rows) {
    const auto& row = g[ix(i)];
    counts[ix(row[0])] += 1.0;
    counts[ix(row[1])] += 1.0;
  }
}

// ---- Replicates 64 at a time ----------------------------------------------

using genedrop_bits::Word;

// The largest deviate u whose exchange partner among n is still below place
// k (1 <= k < n): int(n u), the product in single precision, reaches k
// exactly for the deviates above it.  With n = 2 and k = 1 it is the
// threshold of a parent's allele as well: 1 + int(2u) is 2 exactly when
// 2u reaches 1.
float partner_threshold(std::int32_t n, std::int32_t k) {
  const auto nf = static_cast<float>(n), kf = static_cast<float>(k);
  float u = kf / nf;
  while (u > 0.0f && nf * u >= kf) u = std::nextafter(u, 0.0f);
  while (nf * std::nextafter(u, 1.0f) < kf) u = std::nextafter(u, 1.0f);
  return u;
}
constexpr float never = 1.0f;  // no deviate exceeds it

// Whether replicate l's exchange partner of draw d is at place k or beyond
// (0 <= k <= n): all replicates for k = 0, none for k = n.
inline Word at_least(const Replicates& r, std::int32_t d, std::int32_t k, std::int32_t n) {
  if (k == 0) return genedrop_bits::all;
  if (k >= n) return 0;
  return r.passes[ix(k - 1)].columns[ix(d)];
}

// Replicate l's exchange partner of draw d among n, 0..n-1.
inline std::int32_t partner(const Replicates& r, std::int32_t d, std::int32_t n, std::int32_t l) {
  std::int32_t k = 0;
  while (k + 1 < n && (r.passes[ix(k)].columns[ix(d)] >> l & 1) != 0) ++k;
  return k;
}

// The exchange partner among n of deviate u: int(n u) in single precision,
// n - 1 where that is past it (exchange).
inline std::int32_t partner_of(float u, std::int32_t n) {
  return std::min(static_cast<std::int32_t>(static_cast<float>(n) * u), n - 1);
}

// The plan of the bit road, false when the marker cannot take it.
bool bit_plan(const std::vector<std::int32_t>& codes, Replicates& r) {
  // Spans wider than this have their partners listed: each more place takes
  // one more comparison of every deviate.
  constexpr std::int32_t widest_compared = 16;
  if (r.nall != 2 || !rngs::here(r.place)) return false;
  const Genotypes& g = *r.g;
  r.parts.clear();
  r.typed_at.clear();
  r.affected_at.clear();
  // Listing, the exchange-only sibships are listed too: their partners are
  // read straight from the deviates.
  r.listing = false;
  for (std::size_t j = 0; j < r.sibs.size(); ++j)
    r.listing = r.listing || r.dense[j] == 0 || r.sibs[j].last - r.sibs[j].first + 1 > widest_compared;
  std::int32_t draws = 0, at = 0, listed = 0, widest = 1;
  for (std::size_t j = 0; j < r.sibs.size(); ++j) {
    const Sibship& s = r.sibs[j];
    const std::int32_t n = s.last - s.first + 1;
    const Parents& q = s.par;
    const bool regenerate = s.use == 1;
    if (regenerate && !(q.fa1 > 0 && q.fa2 > 0 && q.mo1 > 0 && q.mo2 > 0)) return false;
    auto two = [](std::int32_t a) { return a == 2 ? genedrop_bits::all : Word{0}; };
    Replicates::Part p;
    p.first = s.first;
    p.size = n;
    p.draw = draws;
    p.at = at;
    p.regenerate = regenerate;
    p.fa1 = two(q.fa1);
    p.fa2 = two(q.fa2);
    p.mo1 = two(q.mo1);
    p.mo2 = two(q.mo2);
    p.typed_from = static_cast<std::int32_t>(r.typed_at.size());
    p.aff_from = static_cast<std::int32_t>(r.affected_at.size());
    for (std::int32_t i = 0; i < n; ++i) {
      if (!typed(g[ix(s.first + i)])) continue;
      r.typed_at.push_back(i);
      if (codes[ix(s.first + i)] == 2) r.affected_at.push_back(i);
    }
    p.typed_to = static_cast<std::int32_t>(r.typed_at.size());
    p.aff_to = static_cast<std::int32_t>(r.affected_at.size());
    const std::int32_t ntyped = p.typed_to - p.typed_from;
    if (regenerate) draws += 2 * ntyped;
    if (r.dense[j] == 0 || n > widest_compared || (r.listing && !regenerate)) {
      p.list = listed;
      listed += ntyped;
    } else {
      draws += n;
      widest = std::max(widest, n);
    }
    at += ntyped;
    r.parts.push_back(p);
  }
  r.draws = draws;
  r.listed = listed;
  r.affected = static_cast<std::int32_t>(r.affected_at.size());
  const std::size_t npass = ix(std::max(widest - 1, 1));
  r.above.resize(npass);
  r.passes.resize(npass);
  // The thresholds of each span size, worked out once.
  std::array<std::array<float, widest_compared>, widest_compared + 1> cut{};
  for (std::int32_t n = 2; n <= std::max(widest, 2); ++n)
    for (std::int32_t k = 1; k < n; ++k) cut[ix(n)][ix(k)] = partner_threshold(n, k);
  const float coin = cut[2][1];
  for (std::size_t k = 0; k < npass; ++k) {
    std::vector<float>& a = r.above[k];
    a.assign(ix(draws), never);
    const auto place = static_cast<std::int32_t>(k + 1);
    for (const Replicates::Part& p : r.parts) {
      std::int32_t d = p.draw;
      if (p.regenerate) {
        const std::int32_t coins = 2 * (p.typed_to - p.typed_from);
        if (k == 0) std::fill(a.begin() + d, a.begin() + d + coins, coin);
        d += coins;
      }
      if (p.list < 0 && place < p.size) {
        const float t = cut[ix(p.size)][ix(place)];
        std::fill(a.begin() + d, a.begin() + d + p.size, t);
      }
    }
    // The same thresholds for every batch of the marker.
    if (!r.listing) genedrop_bits::set_thresholds(draws, a, r.passes[k]);
  }
  r.drawn.clear();
  r.exchanged.clear();
  for (std::size_t j = 0; j < r.parts.size(); ++j) {
    const Replicates::Part& p = r.parts[j];
    (p.regenerate && p.list < 0 ? r.drawn : r.exchanged).push_back(static_cast<std::int32_t>(j));
  }
  for (std::size_t b = 0; b < 2; ++b) {
    r.fathers[b].assign(ix(at), 0);
    r.mothers[b].assign(ix(at), 0);
  }
  r.buffer = r.pending_buffer = 0;
  r.pending_lane = -1;
  r.partners.resize(ix(64 * listed));
  r.words.resize(ix(2 * r.affected));
  return true;
}

// The seeds' place after the replicates taken, and the last of them the
// one whose rows the drawn sibships get at the end.
void commit(Replicates& r) {
  if (r.taken > 0) {
    r.pending_buffer = r.buffer;
    r.pending_lane = r.taken - 1;
    r.place = r.listing ? r.starts[ix(r.taken)]
                        : rngs::ahead(r.starts[0], static_cast<std::int64_t>(r.taken) * r.draws);
  }
  r.made = r.taken = 0;
}

// The rows of the drawn sibships in the last replicate taken.
void flush(Replicates& r) {
  if (r.pending_lane < 0) return;
  Genotypes& g = *r.g;
  const std::vector<Word>& fa = r.fathers[ix(r.pending_buffer)];
  const std::vector<Word>& mo = r.mothers[ix(r.pending_buffer)];
  const std::int32_t l = r.pending_lane;
  for (const std::int32_t j : r.drawn) {
    const Replicates::Part& p = r.parts[ix(j)];
    for (std::int32_t i = 0; i < p.size; ++i) {
      const auto a = static_cast<std::int32_t>(1 + (fa[ix(p.at + i)] >> l & 1));
      const auto b = static_cast<std::int32_t>(1 + (mo[ix(p.at + i)] >> l & 1));
      g[ix(p.first + i)] = ascending(a, b);
    }
  }
  r.pending_lane = -1;
}

// The deviates of count replicates one after another: the compared ones
// against the thresholds into the passes' rows, the listed exchanges'
// partners into r.partners, and where each replicate ends.
void list_replicates(Replicates& r, std::int32_t count) {
  const Genotypes& g = *r.g;
  const std::size_t words = ix((r.draws + 63) / 64);
  const std::size_t npass = r.passes.size();
  for (genedrop_bits::Batch& b : r.passes) b.rows.assign(64 * words, 0);
  // About twice the deviates a replicate takes: a partner among n with m
  // typed takes n / m of them on average.
  std::int32_t expected = r.draws + 64;
  for (const Replicates::Part& p : r.parts)
    if (p.list >= 0) expected += 2 * p.size;
  if (r.deviates.size() < ix(expected)) r.deviates.resize(ix(expected));
  const auto held = static_cast<std::int32_t>(r.deviates.size());
  float* const dev = r.deviates.data();
  std::array<const float*, 16> above{};
  for (std::size_t q = 0; q < npass; ++q) above[q] = r.above[q].data();
  for (std::int32_t l = 0; l < count; ++l) {
    // The replicate's deviates, read a buffer at a time.
    rngs::Place start = r.starts[ix(l)];
    std::int32_t at = 0, used = 0;
    rngs::deviates_after(start, held, dev);
    auto next = [&]() {
      if (at == held) {
        start = rngs::ahead(start, held);
        rngs::deviates_after(start, held, dev);
        used += held;
        at = 0;
      }
      return dev[at++];
    };
    std::array<Word*, 16> rows{};
    for (std::size_t q = 0; q < npass; ++q) rows[q] = r.passes[q].rows.data() + ix(l) * words;
    std::int32_t* const list = r.partners.data() + ix(l) * ix(r.listed);
    // Bit d (the compared deviate) of comparison q's row set where the
    // deviate exceeds its threshold (a coin takes the first comparison
    // only, a partner among n the first n - 1), a word gathered at a time.
    std::int32_t d = 0;
    std::array<Word, 16> acc{};
    auto compare = [&](float u, std::size_t q) { acc[q] |= static_cast<Word>(u > above[q][d]) << (d & 63); };
    auto step = [&]() {
      if ((++d & 63) != 0) return;
      for (std::size_t q = 0; q < npass; ++q) {
        rows[q][ix((d - 1) >> 6)] = acc[q];
        acc[q] = 0;
      }
    };
    for (const Replicates::Part& p : r.parts) {
      if (p.regenerate)
        for (std::int32_t k = p.typed_from; k < p.typed_to; ++k) {
          compare(next(), 0);
          step();
          compare(next(), 0);
          step();
        }
      if (p.list < 0) {
        const auto n = ix(p.size - 1);
        for (std::int32_t k = 0; k < p.size; ++k) {
          const float u = next();
          for (std::size_t q = 0; q < n; ++q) compare(u, q);
          step();
        }
        continue;
      }
      const auto* const span = g.data() + p.first;
      for (std::int32_t t = p.typed_from; t < p.typed_to; ++t) {
        std::int32_t k;
        do k = partner_of(next(), p.size);
        while (!typed(span[k]));
        list[p.list + t - p.typed_from] = k;
      }
    }
    if ((d & 63) != 0)
      for (std::size_t q = 0; q < npass; ++q) rows[q][ix(d >> 6)] = acc[q];
    r.starts[ix(l + 1)] = rngs::ahead(r.starts[ix(l)], used + at);
  }
  for (genedrop_bits::Batch& b : r.passes) genedrop_bits::columns_of_rows(r.draws, b);
}

// Makes the drawn sibships of count replicates, their affected members'
// copies of allele 2 in r.lanes, and the regenerated alleles of the listed.
void bit_make(Replicates& r, std::int32_t count) {
  commit(r);
  r.starts[0] = r.place;
  if (r.listing) {
    list_replicates(r, count);
  } else {
    for (std::size_t k = 0; k < r.passes.size(); ++k)
      genedrop_bits::draw_set_batch(r.place, count, r.draws, r.above[k], r.passes[k]);
  }
  r.buffer = r.pending_lane >= 0 ? 1 - r.pending_buffer : 0;
  // The affected members' words, two each at most.
  Word* const out = r.words.data();
  std::size_t filled = 0;
  const Word* const coins = r.passes[0].columns.data();
  for (const Replicates::Part& p : r.parts) {
    if (!p.regenerate) continue;
    const std::int32_t n = p.typed_to - p.typed_from;
    Word* const fa = r.fathers[ix(r.buffer)].data() + p.at;
    Word* const mo = r.mothers[ix(r.buffer)].data() + p.at;
    if (n == 2 && p.list < 0) {
      // Two members, the commonest sibship, worked out in registers: the
      // words stored and read back at once would wait on the stores.  The
      // rows change places where both partners are the first or both the
      // second (one exchange, not two).
      const Word* const c = coins + p.draw;
      const Word f0 = (c[0] & p.fa2) | (~c[0] & p.fa1), m0 = (c[1] & p.mo2) | (~c[1] & p.mo1);
      const Word f1 = (c[2] & p.fa2) | (~c[2] & p.fa1), m1 = (c[3] & p.mo2) | (~c[3] & p.mo1);
      const Word x = ~(c[4] ^ c[5]);
      const Word tf = (f0 ^ f1) & x, tm = (m0 ^ m1) & x;
      fa[0] = f0 ^ tf;
      fa[1] = f1 ^ tf;
      mo[0] = m0 ^ tm;
      mo[1] = m1 ^ tm;
      for (std::int32_t a = p.aff_from; a < p.aff_to; ++a) {
        const std::int32_t i = r.affected_at[ix(a)];
        out[filled++] = fa[i];
        out[filled++] = mo[i];
      }
      continue;
    }
    for (std::int32_t i = 0; i < n; ++i) {
      const Word cf = coins[ix(p.draw + 2 * i)], cm = coins[ix(p.draw + 2 * i + 1)];
      fa[i] = (cf & p.fa2) | (~cf & p.fa1);
      mo[i] = (cm & p.mo2) | (~cm & p.mo1);
    }
    if (p.list >= 0) continue;
    // Member i exchanges rows with the partner at place k in the
    // replicates whose partner reaches k and not k + 1.
    const std::int32_t e = p.draw + 2 * n;
    for (std::int32_t i = 0; i < n; ++i) {
      Word reach = genedrop_bits::all;
      for (std::int32_t k = 0; k < n; ++k) {
        const Word beyond = at_least(r, e + i, k + 1, n);
        const Word here = reach & ~beyond;
        reach = beyond;
        if (k == i || here == 0) continue;
        const Word tf = (fa[i] ^ fa[k]) & here, tm = (mo[i] ^ mo[k]) & here;
        fa[i] ^= tf;
        fa[k] ^= tf;
        mo[i] ^= tm;
        mo[k] ^= tm;
      }
    }
    for (std::int32_t a = p.aff_from; a < p.aff_to; ++a) {
      const std::int32_t i = r.affected_at[ix(a)];
      out[filled++] = fa[i];
      out[filled++] = mo[i];
    }
  }
  if (filled == 0) r.lanes.fill(0);
  else genedrop_bits::column_counts(out, filled, r.lanes);
  r.made = count;
  r.taken = 0;
}

}  // namespace

std::int32_t parimp(Parents& p, std::int32_t first, std::int32_t last, const Genotypes& g) {
  if (p.fa1 > 0 && p.mo1 > 0) return 4;
  auto count = [&p] {
    return (known(p.fa1) ? 1 : 0) + (known(p.fa2) ? 1 : 0) + (known(p.mo1) ? 1 : 0) +
           (known(p.mo2) ? 1 : 0);
  };
  // The reference genotype (A, B): the first heterozygous typed member, else
  // the first typed member.
  std::int32_t ref = 0;
  for (std::int32_t i = first; i <= last; ++i) {
    if (!typed(g[ix(i)])) continue;
    if (ref == 0) ref = i;
    if (g[ix(i)][0] != g[ix(i)][1]) {
      ref = i;
      break;
    }
  }
  if (ref == 0) return count();
  const std::int32_t a = g[ix(ref)][0], b = g[ix(ref)][1];
  // The members of other genotypes: carrying A (other allele X), else
  // carrying B (other allele Y), else neither (P, Q); the last of a class
  // sets its values.
  bool c1 = false, c2 = false, c3 = false;
  std::int32_t x = missing, y = missing, pp = missing, qq = missing;
  for (std::int32_t i = first; i <= last; ++i) {
    const auto& r = g[ix(i)];
    if (!typed(r) || (r[0] == a && r[1] == b)) continue;
    if (carries(r[0], r[1], a)) {
      c1 = true;
      x = r[0] == a ? r[1] : r[0];
    } else if (carries(r[0], r[1], b)) {
      c2 = true;
      y = r[0] == b ? r[1] : r[0];
    } else {
      c3 = true;
      pp = r[0];
      qq = r[1];
    }
  }
  const bool fatyped = p.fa1 > 0, motyped = p.mo1 > 0;
  if (!c1 && !c2 && !c3 &&
      ((motyped && p.mo1 == a && p.mo2 == b) || (fatyped && p.fa1 == a && p.fa2 == b)))
    return 2;
  // The third class's alleles go with the parents that the others show:
  // Q with B's parent when a class-1 member shows X there, P with A's parent
  // when a class-2 member shows Y there.
  if (c3) {
    if (c1 && x != qq) std::swap(pp, qq);
    else if (c2 && pp != y) std::swap(pp, qq);
  }
  const std::int32_t z1 = c3 ? pp : (c2 ? y : missing);
  const std::int32_t z2 = c3 ? qq : (c1 ? x : missing);
  const std::array<std::int32_t, 2> alpha = ascending(a, z1), beta = ascending(b, z2);
  const bool alpha_partial = !known(alpha[0]) || !known(alpha[1]);
  const bool beta_partial = !known(beta[0]) || !known(beta[1]);
  if (!fatyped && !motyped) {
    receive(p.fa1, p.fa2, alpha);
    receive(p.mo1, p.mo2, beta);
  } else if (motyped) {
    if (p.mo1 == alpha[0] && p.mo2 == alpha[1]) receive(p.fa1, p.fa2, beta);
    else if ((p.mo1 == beta[0] && p.mo2 == beta[1]) || (beta_partial && carries(p.mo1, p.mo2, b)))
      receive(p.fa1, p.fa2, alpha);
    else receive(p.fa1, p.fa2, beta);
  } else {
    if (p.fa1 == beta[0] && p.fa2 == beta[1]) receive(p.mo1, p.mo2, alpha);
    else if ((p.fa1 == alpha[0] && p.fa2 == alpha[1]) || (alpha_partial && carries(p.fa1, p.fa2, a)))
      receive(p.mo1, p.mo2, beta);
    else receive(p.mo1, p.mo2, alpha);
  }
  return count();
}

std::int32_t rctuse(const Parents& p, std::int32_t category, std::int32_t npar,
                    std::int32_t ntyped, std::int32_t naff) {
  if (naff == 0) return 0;
  const bool fa_full = known(p.fa1), mo_full = known(p.mo1);
  const bool fa_het = fa_full && std::abs(p.fa1) != std::abs(p.fa2);
  const bool mo_het = mo_full && std::abs(p.mo1) != std::abs(p.mo2);
  if (!fa_het && !mo_het) return 0;
  if (npar < 3) return 0;
  if (category == 4) return 1;
  if (naff < ntyped) return npar == 3 ? 2 : 1;
  if (ntyped <= 2) return 0;
  if (npar >= 4) return 1;
  // Three known alleles: one parent lacks one; the other is fully known.
  const bool fa_partial = !known(p.fa1) || !known(p.fa2);
  const std::int32_t part = fa_partial ? (known(p.fa1) ? p.fa1 : p.fa2) : (known(p.mo1) ? p.mo1 : p.mo2);
  const std::int32_t f1 = fa_partial ? p.mo1 : p.fa1, f2 = fa_partial ? p.mo2 : p.fa2;
  const std::int32_t s = std::abs(part);
  return s != std::abs(f1) && s != std::abs(f2) ? 1 : 0;
}

std::int32_t ranall(std::int32_t a1, std::int32_t a2) {
  Draw_random d;
  return ranall_with(a1, a2, d);
}

std::int32_t conoff(std::int32_t k, std::array<std::int32_t, 2>& pair, std::int32_t& remaining) {
  std::int32_t& a = pair[ix(k - 1)];
  if (reconstructed(a)) {
    a = -a;
    --remaining;
  }
  return a == missing ? missing : std::abs(a);
}

void rctperm(const Sibship& s, Genotypes& g) {
  Draw_random d;
  rctperm_with(s, g, d);
}

void rctsim(std::span<const Sibship> sibs, const std::vector<std::int32_t>& codes, Genotypes& g,
            std::int32_t nall, std::vector<double>& counts) {
  Deviates_ahead ahead;
  restart(ahead);
  Draw_ahead d(ahead);
  for (const Sibship& s : sibs) {
    bool dense = true;
    for (std::int32_t i = s.first; i <= s.last; ++i) dense = dense && typed(g[ix(i)]);
    rctperm_with(s, g, d, dense);
  }
  d.finish();
  std::fill(counts.begin() + 1, counts.begin() + 1 + nall, 0.0);
  for (const Sibship& s : sibs) {
    for (std::int32_t i = s.first; i <= s.last; ++i) {
      const auto& row = g[ix(i)];
      if (!typed(row) || codes[ix(i)] != 2) continue;
      counts[ix(row[0])] += 1.0;
      counts[ix(row[1])] += 1.0;
    }
  }
}

void rcstart(std::span<const Sibship> sibs, const std::vector<std::int32_t>& codes, Genotypes& g,
             std::int32_t nall, Replicates& r) {
  r.sibs = sibs;
  r.g = &g;
  r.nall = nall;
  r.made = r.taken = 0;
  r.counts.assign(ix(nall + 1), 0.0);
  replicate_plan(sibs, codes, g, r.rows, r.dense);
  r.bits = bit_plan(codes, r);
  r.most = r.bits ? 64 : 1;
  if (!r.bits) restart(r.ahead);
}

void rcmake(Replicates& r, std::int32_t count) {
  if (r.bits) {
    bit_make(r, std::clamp(count, 1, 64));
    return;
  }
  Draw_ahead draw(r.ahead);
  replicate(r.sibs, r.rows, r.dense, *r.g, r.nall, r.counts, draw);
  r.made = 1;
  r.taken = 0;
}

const std::vector<double>& rcnext(Replicates& r) {
  if (r.bits) {
    // The exchanged sibships go on from their rows in g.
    const std::int32_t l = r.taken;
    Genotypes& g = *r.g;
    const std::int32_t* const list = r.partners.data() + ix(l) * ix(r.listed);
    std::int32_t c = r.lanes[ix(l)];
    for (const std::int32_t j : r.exchanged) {
      const Replicates::Part& p = r.parts[ix(j)];
      auto* const rows = g.data() + p.first;
      if (p.regenerate) {
        const Word* const fa = r.fathers[ix(r.buffer)].data() + p.at;
        const Word* const mo = r.mothers[ix(r.buffer)].data() + p.at;
        for (std::int32_t t = 0; t < p.typed_to - p.typed_from; ++t)
          rows[r.typed_at[ix(p.typed_from + t)]] =
              ascending(static_cast<std::int32_t>(1 + (fa[t] >> l & 1)), static_cast<std::int32_t>(1 + (mo[t] >> l & 1)));
      }
      if (p.list >= 0) {
        for (std::int32_t t = p.typed_from; t < p.typed_to; ++t)
          std::swap(rows[r.typed_at[ix(t)]], rows[list[p.list + t - p.typed_from]]);
      } else {
        for (std::int32_t i = 0; i < p.size; ++i) std::swap(rows[i], rows[partner(r, p.draw + i, p.size, l)]);
      }
      for (std::int32_t a = p.aff_from; a < p.aff_to; ++a) {
        const auto& row = rows[r.affected_at[ix(a)]];
        c += (row[0] == 2 ? 1 : 0) + (row[1] == 2 ? 1 : 0);
      }
    }
    r.counts[1] = 2.0 * r.affected - c;
    r.counts[2] = c;
  }
  ++r.taken;
  return r.counts;
}

float rccoin(Replicates& r) {
  if (!r.bits) {
    Draw_ahead draw(r.ahead);
    return draw();
  }
  commit(r);
  rngs::go_to(r.place);
  const float u = rngs::random();
  r.place = rngs::ahead(r.place, 1);
  return u;
}

void rcend(Replicates& r) {
  if (!r.bits) {
    Draw_ahead(r.ahead).finish();
    return;
  }
  commit(r);
  flush(r);
  rngs::go_to(r.place);
}

double rcasym(double maxz2, std::int32_t scored) {
  // Two scores are one: their deviations are equal and opposite.
  const std::int32_t tests = scored == 2 ? 1 : std::max(scored, 1);
  return std::min(1.0, tests * statfuns::chip(maxz2, 1));
}

void rclrts(std::int32_t nr, std::int32_t nc, const std::vector<std::int32_t>& counts,
            std::vector<double>& expected, double& statistic, std::int32_t& df) {
  statistic = 0.0;
  if (nr < 1 || nc < 1) {
    df = 0;
    return;
  }
  df = (nr - 1) * (nc - 1);
  const std::int32_t ncell = nr * nc;
  if (expected.size() < ix(ncell + 1)) expected.resize(ix(ncell + 1));
  // The column totals are kept in the last row's cells of expected, each
  // read just before that cell gets its own expectation.
  double total = 0.0;
  for (std::int32_t c = 1; c <= nc; ++c) {
    double t = 0.0;
    for (std::int32_t r = 1; r <= nr; ++r) t += counts[ix((r - 1) * nc + c)];
    expected[ix((nr - 1) * nc + c)] = t;
    total += t;
  }
  for (std::int32_t r = 1; r <= nr; ++r) {
    double rowtot = 0.0;
    for (std::int32_t c = 1; c <= nc; ++c) rowtot += counts[ix((r - 1) * nc + c)];
    for (std::int32_t c = 1; c <= nc; ++c) {
      const double coltot = expected[ix((nr - 1) * nc + c)];
      expected[ix((r - 1) * nc + c)] = total > 0.0 ? rowtot * coltot / total : 0.0;
    }
  }
  if (df <= 0) return;
  ctables::upchi(ncell, counts, expected, statistic);
}

void rctdt(const assoc::Settings& s, const assoc::Scan_marker& m, const ped_class::Ped_data& ped,
           std::int32_t plevel) {
  rctdt(s, m, ped, plevel, own);
}

void rctdt(const assoc::Settings& s, const assoc::Scan_marker& m, const ped_class::Ped_data& ped,
           std::int32_t plevel, Rctdt_work& w) {
  const std::int32_t iter = s.iter;
  if (iter <= 0) return;
  alleles_class::Allele_data& rec = w.rec;
  if (rec.alleles.empty()) alleles_class::setup_freq(10, rec);
  freq(m.col, m.type, s.freqweight, ped, rec);
  const std::int32_t nall = rec.nall;
  const std::int32_t ngtp = nall * (nall + 1) / 2;
  const std::size_t nobs1 = ix(ped.nobs + 1);

  // The trait codes of the members of active pedigrees (every other one
  // missing), kept for the scan under way.
  const std::vector<std::int32_t>& codes = w.codes;
  if (markerscan::current_scan == 0 || w.scan != markerscan::current_scan || w.dataset != &ped ||
      w.traitcol != s.traitcol || w.code != s.code || !(w.threshold == s.threshold) ||
      w.codes.size() != nobs1) {
    w.scan = markerscan::current_scan;
    w.dataset = &ped;
    w.traitcol = s.traitcol;
    w.code = s.code;
    w.threshold = s.threshold;
    w.codes.assign(nobs1, missing);
    for (std::int32_t k = 1; k <= ped.nped; ++k) {
      if (ped.actset[ix(k)] < 1) continue;
      for (std::int32_t i = ped.num[ix(k - 1)] + 1; i <= ped.num[ix(k)]; ++i) {
        const double v = comp_ops::isaff(ped_class::plocus_el(ped, i, s.traitcol), s.threshold, s.code);
        const std::int32_t c = v == basics::missing_real ? missing : static_cast<std::int32_t>(v);
        // The count table has columns for unaffected (1) and affected (2) only.
        w.codes[ix(i)] = c == 1 || c == 2 ? c : missing;
      }
    }
  }

  // The working genotypes of the same members (every other row untyped):
  // a marker of at most two alleles from its codes, in one walk down the
  // column where it can, a SNP still held as a .bed record from the record
  // as the case-control test reads it.
  Genotypes& g = w.g;
  g.assign(nobs1, {missing, missing});
  allele_frequencies::Named_column& column = w.column;
  allele_frequencies::named_column(m.col, ped, rec, column);
  const std::int32_t record = assoc::reads_record(s, m, ped) ? pending_snps::record_at(m.col, ped) : 0;
  if (record > 0) allele_frequencies::record_named_codes(column, ped, record, w.gcodes);
  if (nall <= 2 && (record > 0 || allele_frequencies::named_codes(column, ped, rec, w.gcodes))) {
    constexpr std::array<std::array<std::int32_t, 2>, 4> of = {{{missing, missing}, {1, 1}, {1, 2}, {2, 2}}};
    const std::uint8_t* const gc = w.gcodes.data();
    for (std::int32_t k = 1; k <= ped.nped; ++k) {
      if (ped.actset[ix(k)] < 1) continue;
      for (std::int32_t i = ped.num[ix(k - 1)] + 1; i <= ped.num[ix(k)]; ++i) g[ix(i)] = of[gc[i] & 3];
    }
  } else {
    const allele_frequencies::Named_walk walk = allele_frequencies::named_walk(column);
    for (std::int32_t k = 1; k <= ped.nped; ++k) {
      if (ped.actset[ix(k)] < 1) continue;
      for (std::int32_t i = ped.num[ix(k - 1)] + 1; i <= ped.num[ix(k)]; ++i) {
        std::int32_t k1, k2;
        if (allele_frequencies::named_genotype(walk, column, i, ped, rec, k1, k2) && k1 >= 1 && k2 >= 1)
          g[ix(i)] = ascending(k1, k2);
      }
    }
  }

  if (plevel >= 2) {
    outstream::line();
    outstream::line("--------- Sibships used for RC-TDT --------------------");
    outstream::line("Pedigree       Father           Mother        Aff Tot");
  }
  Tally t{.w = w};
  w.affected.assign(ix(nall + 1), 0);
  w.unaffected.assign(ix(nall + 1), 0);
  w.sibs.clear();
  w.rebuilt.assign(nobs1, 0);
  const bool fba = s.fbatimp != 0;
  for (std::int32_t k = 1; k <= ped.nped; ++k)
    if (ped.actset[ix(k)] >= 1) pedigree_sibships(ped, k, codes, fba, g, t, plevel);
  const std::int32_t nsib = static_cast<std::int32_t>(w.sibs.size());

  std::int32_t u = 0, v = 0, df = -1;
  for (std::int32_t i = 1; i <= nall; ++i) {
    u += w.affected[ix(i)];
    v += w.unaffected[ix(i)];
    if (w.affected[ix(i)] + w.unaffected[ix(i)] >= 1) ++df;
  }
  df = std::max(df, 0);
  const std::string name10 = formatter::aw(text::rtrim(m.name), 10);
  auto counts_lines = [&](std::int32_t trait_marker) {
    outstream::line("                    marker(-) =" + iw(t.unknown_trait, 6));
    outstream::line("       No. trait(+) marker(+) =" + iw(trait_marker, 6));
    outstream::line("          No. useful sibships =" + iw(nsib, 6));
  };
  if (u < 1) {
    if (plevel >= 1) {
      outstream::line();
      outstream::line(" -------- Combined transmission test for " + text::quoted(name10) + " --------");
      counts_lines(v / 2);
    }
    return;
  }

  // Expected affected counts and their covariances over iter replicates.
  std::vector<double>&sim = w.sim, &e = w.e, &c = w.c, &a = w.a;
  sim.assign(ix(nall + 1), 0.0);
  e.assign(ix(nall + 1), 0.0);
  c.assign(ix(ngtp + 1), 0.0);
  Replicates& reps = w.reps;
  rcstart(w.sibs, codes, g, nall, reps);
  // A ctrl-C stops these replicates too; expectations of the replicates
  // made so far would be no test, so the marker then reports nothing.
  for (std::int32_t r = 1; r <= iter; ++r) {
    if (interrupt::irupt != 0) {
      rcend(reps);
      return;
    }
    if (reps.taken == reps.made) {
      // The last batch of these runs on into the first of the P-value's
      // replicates, which follow them in the same stream: one batch fewer.
      std::int32_t count = iter - r + 1;
      if (count < reps.most && s.mincnt > 0)
        count += montecarlo::mcahead(montecarlo::Mc_counts{}, iter, s.mincnt, reps.most);
      rcmake(reps, std::min(reps.most, count));
    }
    const std::vector<double>& x = rcnext(reps);
    std::copy(x.begin() + 1, x.begin() + 1 + nall, sim.begin() + 1);
    teststats::dssp(nall, r, 1, sim, e, c);
  }
  for (std::int32_t j = 1; j <= ngtp; ++j) c[ix(j)] /= iter;
  a.assign(ix(nall + 1), 0.0);
  for (std::int32_t i = 1; i <= nall; ++i) a[ix(i)] = w.affected[ix(i)];
  const double tobs = statistic(nall, a, e, 0.5);

  // The empirical P-value, the replicates continuing from where those left
  // the genotypes.
  montecarlo::Mc_counts mc;
  double mean = 0.0, ss = 0.0;
  std::string line;
  while (montecarlo::mcmore(mc, iter, s.mincnt)) {
    if (reps.taken == reps.made) rcmake(reps, montecarlo::mcahead(mc, iter, s.mincnt, reps.most));
    const std::vector<double>& x = rcnext(reps);
    std::copy(x.begin() + 1, x.begin() + 1 + nall, sim.begin() + 1);
    const double ts = statistic(nall, sim, e, 1e-6);
    teststats::moment(static_cast<std::int32_t>(mc.n + 1), ts, mean, ss);
    montecarlo::mccount(mc, ts > tobs || (ts == tobs && rccoin(reps) > 0.5f));
    if (plevel >= 3) {
      outstream::line();
      line = "Pseudosample ";
      formatter::put_iw(line, mc.n, 8);
      line += ": RC-TDT=";
      formatter::put_fw(line, ts, 6, 1);
      for (std::int32_t i = 1; i <= nall; ++i) {
        formatter::put_iw(line, std::llround(sim[ix(i)]), 4);
        if (i % 100 == 0 && i < nall) {
          outstream::line(line);
          line.clear();
        }
      }
      outstream::line(line);
    }
  }
  rcend(reps);
  // No replicate at all (a minimum of exceedances of 0) is no evidence.
  const double pemp = mc.n > 0 ? static_cast<double>(mc.a) / static_cast<double>(mc.n) : 1.0;
  const double var = ss / static_cast<double>(std::max<std::int64_t>(mc.n - 1, 1));

  // Allele scores; sim now holds them.
  double maxz2 = 0.0;
  std::int32_t scored = 0;
  for (std::int32_t i = 1; i <= nall; ++i) {
    const double cii = c[ix(i * (i + 1) / 2)];
    sim[ix(i)] = cii > 1e-6 ? (a[ix(i)] - e[ix(i)]) / std::sqrt(cii) : 0.0;
    if (cii > 1e-6) {
      ++scored;
      maxz2 = std::max(maxz2, sim[ix(i)] * sim[ix(i)]);
    }
  }
  const double pasy = rcasym(maxz2, scored);

  if (markerscan::summary_level(plevel) && nall >= 2) {
    const markerscan::Columns cols{"Allels", "Chi-square", 8, outstream::tabsep};
    markerscan::line(cols, {m.name, u / 2, nall, maxz2, pasy, pemp, mc.n, "RC-TDT   "}, 8);
  }
  if (plevel < 1) return;
  const std::string rule = " " + std::string(71, '-');
  outstream::line();
  outstream::line(" ------------ Combined transmission test for " + text::quoted(name10) +
                  " --------------");
  outstream::line("   Allele   Affected   Unaffected   Total   E(Aff)    V(Aff)     Z    P");
  outstream::line(rule);
  for (std::int32_t i = 1; i <= nall; ++i) {
    const std::int32_t na = w.affected[ix(i)], nu = w.unaffected[ix(i)];
    const double z = sim[ix(i)];
    outstream::line("   " + wrall(rec.alleles[ix(i)], 3) + "    " + iw(na, 5) + " (" + share(na, u) +
                    ")  " + iw(nu, 5) + " (" + share(nu, v) + ")" + iw(na + nu, 7) + " " +
                    fw(e[ix(i)], 7, 2) + " " + fw(c[ix(i * (i + 1) / 2)], 7, 2) + " " + fw(z, 7, 2) +
                    " " + pstring(statfuns::chip(z * z, 1)));
  }
  outstream::line(rule);
  outstream::line(formatter::aw("Total", 8) + "  " + iw(u, 5) + std::string(8, ' ') + iw(v, 5) +
                  std::string(6, ' ') + iw(u + v, 7));
  outstream::line();
  counts_lines((u + v) / 2);
  outstream::line(" Global association statistic =" + fw(tobs, 6, 1));
  outstream::line("           Degrees of freedom =" + iw(df, 4));
  outstream::line("      Equalled or exceeded by = " + iw(mc.a, 0) + "/" + iw(mc.n, 0) +
                  " simulated values (" + std::string(text::trim(pstring(pemp))) + ")");
  outstream::line(" Mean (Var) simulated chi-sqs =" + fw(mean, 6, 1) + " (" + fw(var, 6, 1) + ")");
  if (plevel < 2) return;

  outstream::line();
  outstream::line("  Allele     Tr   E(Tr)  Cov(Tr)");
  outstream::line(" ------- ------ ------- --------------------------------------");
  for (std::int32_t i = 1; i <= nall; ++i) {
    // E and row i of C, ten numbers to a line.
    std::string l = "   " + wrall(rec.alleles[ix(i)], 3) + "  " + iw(w.affected[ix(i)], 7);
    std::int32_t on_line = 0;
    auto put = [&](double x) {
      if (on_line == 10) {
        outstream::line(l);
        l.clear();
        on_line = 0;
      }
      l += ' ' + fw(x, 7, 2);
      ++on_line;
    };
    put(e[ix(i)]);
    for (std::int32_t j = 1; j <= i; ++j) put(c[ix(i * (i - 1) / 2 + j)]);
    outstream::line(l);
  }
  outstream::line();
  outstream::line("  Parents genotyped   No. Fams  Useable  Aff Off");
  outstream::line(" ------------------   --------  -------  -------");
  constexpr std::string_view labels[5] = {"", "  None               ", "  Father only        ",
                                          "  Mother only        ", "  Both parents       "};
  for (std::size_t k = 1; k <= 4; ++k)
    outstream::line(std::string(labels[k]) + "  " + iw(t.fams[k], 7) + "  " + iw(t.useable[k], 7) +
                    "  " + iw(t.affoff[k], 7));
}

}  // namespace rctdt
