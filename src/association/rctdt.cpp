#include "association/rctdt.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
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

// What the walk over the sibships gathers for one marker.
struct Tally {
  std::array<std::int32_t, 5> fams{}, useable{}, affoff{};  // by parental-typing category 1..4
  std::int32_t unknown_trait = 0;                           // typed members without a trait code
  std::vector<std::int32_t> affected, unaffected;           // allele copies [1..nall]
  std::vector<Sibship> sibs;                                // room for nobs records
  std::vector<std::uint8_t> rebuilt;  // [1..nobs] 1: the row a reconstruction wrote (fba)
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
      t.rebuilt[ix(fa)] = 1;
    }
    if (!motyped && known(p.mo1) && known(p.mo2)) {
      g[ix(mo)] = ascending(std::abs(p.mo1), std::abs(p.mo2));
      t.rebuilt[ix(mo)] = 1;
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
  if (use == 1 && !(category == 4 && t.rebuilt[ix(fa)] == 0 && t.rebuilt[ix(mo)] == 0)) use = 2;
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
  t.sibs.push_back({first, last, p, use});
  for (std::int32_t i = first; i <= last; ++i) {
    const auto& row = g[ix(i)];
    if (!typed(row)) continue;
    if (codes[ix(i)] == 2) {
      ++t.affected[ix(row[0])];
      ++t.affected[ix(row[1])];
    } else if (codes[ix(i)] == 1) {
      ++t.unaffected[ix(row[0])];
      ++t.unaffected[ix(row[1])];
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

// The uniform deviates of a marker's replicates, read ahead from the
// generator's cycles a block at a time: the same deviates random() would
// return, in the same order, and finish() leaves the seeds where those
// draws would.  With a seed off its cycle each draw comes from random().
// The blocks grow from 64 deviates, so that a few draws cost few more.
// Nothing else may draw between the first draw and finish().
struct Draw_ahead {
  static constexpr std::int32_t block = 2048;
  bool on = false;
  rngs::Place start{};  // the place buf follows
  std::int32_t at = 0, held = 0, next = 64;
  std::array<float, block> buf;
  Draw_ahead() { on = rngs::here(start); }
  float operator()() {
    if (!on) return rngs::random();
    if (at == held) {
      start = rngs::ahead(start, held);
      held = next;
      rngs::deviates_after(start, held, buf.data());
      next = std::min(2 * next, block);
      at = 0;
    }
    return buf[static_cast<std::size_t>(at++)];
  }
  void finish() const {
    if (on) rngs::go_to(rngs::ahead(start, at));
  }
};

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
  Draw_ahead d;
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
  const std::int32_t iter = s.iter;
  if (iter <= 0) return;
  alleles_class::Allele_data rec;
  alleles_class::setup_freq(10, rec);
  freq(m.col, m.type, s.freqweight, ped, rec);
  const std::int32_t nall = rec.nall;
  const std::int32_t ngtp = nall * (nall + 1) / 2;
  const std::size_t nobs1 = ix(ped.nobs + 1);

  // The working genotypes and trait codes of the members of active
  // pedigrees (every other row untyped, its code missing).
  Genotypes g(nobs1, {missing, missing});
  std::vector<std::int32_t> codes(nobs1, missing);
  allele_frequencies::Named_column column;
  allele_frequencies::named_column(m.col, ped, rec, column);
  const allele_frequencies::Named_walk walk = allele_frequencies::named_walk(column);
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    if (ped.actset[ix(k)] < 1) continue;
    for (std::int32_t i = ped.num[ix(k - 1)] + 1; i <= ped.num[ix(k)]; ++i) {
      std::int32_t k1, k2;
      if (allele_frequencies::named_genotype(walk, column, i, ped, rec, k1, k2) && k1 >= 1 && k2 >= 1)
        g[ix(i)] = ascending(k1, k2);
      const double v = comp_ops::isaff(ped_class::plocus_el(ped, i, s.traitcol), s.threshold, s.code);
      const std::int32_t c = v == basics::missing_real ? missing : static_cast<std::int32_t>(v);
      // The count table has columns for unaffected (1) and affected (2) only.
      codes[ix(i)] = c == 1 || c == 2 ? c : missing;
    }
  }

  if (plevel >= 2) {
    outstream::line();
    outstream::line("--------- Sibships used for RC-TDT --------------------");
    outstream::line("Pedigree       Father           Mother        Aff Tot");
  }
  Tally t;
  t.affected.assign(ix(nall + 1), 0);
  t.unaffected.assign(ix(nall + 1), 0);
  t.sibs.reserve(nobs1);
  t.rebuilt.assign(nobs1, 0);
  const bool fba = s.fbatimp != 0;
  for (std::int32_t k = 1; k <= ped.nped; ++k)
    if (ped.actset[ix(k)] >= 1) pedigree_sibships(ped, k, codes, fba, g, t, plevel);
  const std::int32_t nsib = static_cast<std::int32_t>(t.sibs.size());

  std::int32_t u = 0, v = 0, df = -1;
  for (std::int32_t i = 1; i <= nall; ++i) {
    u += t.affected[ix(i)];
    v += t.unaffected[ix(i)];
    if (t.affected[ix(i)] + t.unaffected[ix(i)] >= 1) ++df;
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
  std::vector<double> sim(ix(nall + 1), 0.0), e(ix(nall + 1), 0.0), c(ix(ngtp + 1), 0.0);
  const std::span<const Sibship> sibs(t.sibs);
  std::vector<std::int32_t> rows;
  std::vector<std::uint8_t> dense;
  replicate_plan(sibs, codes, g, rows, dense);
  Draw_ahead draw;
  // A ctrl-C stops these replicates too; expectations of the replicates
  // made so far would be no test, so the marker then reports nothing.
  for (std::int32_t r = 1; r <= iter; ++r) {
    if (interrupt::irupt != 0) {
      draw.finish();
      return;
    }
    replicate(sibs, rows, dense, g, nall, sim, draw);
    teststats::dssp(nall, r, 1, sim, e, c);
  }
  for (std::int32_t j = 1; j <= ngtp; ++j) c[ix(j)] /= iter;
  std::vector<double> a(ix(nall + 1), 0.0);
  for (std::int32_t i = 1; i <= nall; ++i) a[ix(i)] = t.affected[ix(i)];
  const double tobs = statistic(nall, a, e, 0.5);

  // The empirical P-value, the replicates continuing from where those left
  // the genotypes.
  montecarlo::Mc_counts mc;
  double mean = 0.0, ss = 0.0;
  std::string line;
  while (montecarlo::mcmore(mc, iter, s.mincnt)) {
    replicate(sibs, rows, dense, g, nall, sim, draw);
    const double ts = statistic(nall, sim, e, 1e-6);
    teststats::moment(static_cast<std::int32_t>(mc.n + 1), ts, mean, ss);
    montecarlo::mccount(mc, ts > tobs || (ts == tobs && draw() > 0.5f));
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
  draw.finish();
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
    const std::int32_t na = t.affected[ix(i)], nu = t.unaffected[ix(i)];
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
    std::string l = "   " + wrall(rec.alleles[ix(i)], 3) + "  " + iw(t.affected[ix(i)], 7);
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
