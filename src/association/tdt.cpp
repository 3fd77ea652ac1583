#include "association/tdt.hpp"

#include <algorithm>
#include <cmath>

#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/pending_snps.hpp"
#include "dataset/valuetext.hpp"
#include "foundations/basics.hpp"
#include "foundations/comp_ops.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/rngs.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "numerics/bonf.hpp"
#include "numerics/genedrop.hpp"
#include "numerics/genedrop_bits.hpp"
#include "numerics/genedrop_sim.hpp"
#include "numerics/markerscan.hpp"
#include "numerics/montecarlo.hpp"
#include "numerics/statfuns.hpp"
#include "numerics/teststats.hpp"

using allele_frequencies::Named_column;
using allele_frequencies::Named_walk;
using comp_ops::isaff;
using allele_frequencies::named_column;
using allele_frequencies::named_codes;
using allele_frequencies::named_genotype;

using formatter::fw;
using formatter::iw;

namespace tdt {

namespace {

using basics::missing;

using basics::ix;
inline bool carries(std::int32_t p1, std::int32_t p2, std::int32_t x) { return p1 == x || p2 == x; }
inline std::int32_t other(std::int32_t p1, std::int32_t p2, std::int32_t x) {
  return p1 == x ? p2 : p1;
}

// The one allele of child d/e that parent p1/p2 carries, or missing when it
// carries none or both of the child's distinct alleles.
std::int32_t single_shared(std::int32_t p1, std::int32_t p2, std::int32_t d, std::int32_t e) {
  if (d == missing) return missing;
  const bool cd = carries(p1, p2, d);
  if (d == e) return cd ? d : missing;
  const bool ce = carries(p1, p2, e);
  if (cd == ce) return missing;
  return cd ? d : e;
}

// An affected child of an active pedigree with both parents: the trios a
// marker's test may use, in pedigree and member order.
struct Trio {
  std::int32_t child = 0, fa = 0, mo = 0;
  bool male = false;
};

// Work storage of dotdt, kept between markers so that a scan allocates only
// when a marker needs more room than any before it.
struct Tdt_work {
  alleles_class::Allele_data rec;
  genedrop::genotype_set g;                     // working genotypes, dataset layout
  std::vector<std::uint8_t> untyped;  // 1 genotype not observed
  std::vector<std::int32_t> probands, pedcount;
  std::vector<std::int32_t> tr, nt, seen;
  Tdt_table pairs, genos;
  Named_column column;
  std::vector<std::uint8_t> codes;        // genotype codes of the column (named_codes)
  // The scan's trios and what they were chosen by (see scan_trios).
  std::vector<Trio> trios;
  std::vector<std::int32_t> trio_peds;  // the pedigrees that hold them, in order
  // Where each trio member's code is in a .bed record (see record_places),
  // father, mother and child in turn; built with the trios.
  std::vector<std::uint32_t> places;
  std::uint64_t trios_scan = 0;
  std::int32_t trios_traitcol = 0, trios_code = 0;
  double trios_threshold = 0.0;
  // The transmissions a permutation flips (chosen), and the gene drop of
  // the genotypic test 64 pseudosamples at once (genedrop_bits).
  std::vector<float> above;
  std::vector<std::int32_t> chosen;
  genedrop_bits::Plan plan;
  genedrop_bits::Batch batch;
  std::vector<genedrop_bits::Pair> bits;
  std::vector<std::int32_t> plan_peds;
  // Each pedigree's drop with all its members typed (typed_planned[k] 1
  // once written), kept with the scan's trios: most markers find a
  // pedigree so.
  std::vector<genedrop_bits::Plan> typed_plans;
  std::vector<std::uint8_t> typed_planned;
};
Tdt_work tw;

// Work of the genotypic test's bitwise drop: the trios by kind (the
// father's, mother's and child's genotype classes, 9 f + 3 m + c, class 0
// the genotype 1/1, 1 1/2, 2 2/2) counted in each pseudosample of a batch,
// and what a trio of each kind adds to the genotype table's counts O and T
// of the three genotypes.
struct Gtp_kinds {
  std::array<std::array<std::int32_t, 3>, 27> o{}, t{};
  std::array<genedrop_bits::Counter, 27> count;
  std::array<bool, 27> used{};
  std::array<std::array<std::int32_t, 64>, 27> n{};
  std::int32_t parent_mode = -1;  // the mode o and t were worked out for (-1 none yet)
};
Gtp_kinds gk;

// The trios of the scan under way (markerscan::current_scan) for the trait
// in value column traitcol (with the comparison code and threshold): built
// on the scan's first marker, and on every call outside a scan.
const std::vector<Trio>& scan_trios(std::int32_t traitcol, double threshold, std::int32_t code,
                                    const ped_class::Ped_data& ped) {
  if (markerscan::current_scan != 0 && tw.trios_scan == markerscan::current_scan &&
      tw.trios_traitcol == traitcol && tw.trios_code == code &&
      tw.trios_threshold == threshold)
    return tw.trios;
  tw.trios_scan = markerscan::current_scan;
  tw.trios_traitcol = traitcol;
  tw.trios_code = code;
  tw.trios_threshold = threshold;
  tw.trios.clear();
  tw.trio_peds.clear();
  tw.places.clear();
  tw.typed_planned.assign(ix(ped.nped + 1), 0);
  if (tw.typed_plans.size() < ix(ped.nped + 1)) tw.typed_plans.resize(ix(ped.nped + 1));
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    if (ped.actset[ix(k)] < 1) continue;
    const std::int32_t first = ped.num[ix(k - 1)] + 1, last = ped.num[ix(k)];
    for (std::int32_t i = first + ped.nfound[ix(k)]; i <= last; ++i) {
      if (isaff(ped_class::plocus_el(ped, i, traitcol), threshold, code) != 2.0) continue;
      const std::int32_t fa = ped.fa[ix(i)], mo = ped.mo[ix(i)];
      if (fa < 1 || mo < 1) continue;
      tw.trios.push_back({i, fa, mo, ped.sex[ix(i)] == 1});
      if (tw.trio_peds.empty() || tw.trio_peds.back() != k) tw.trio_peds.push_back(k);
    }
  }
  return tw.trios;
}

// The place of each trio member's code in a .bed record of the pending
// form: the byte << 4 | 8 when no sample names the member (the byte then 0)
// | the shift of the code in its byte.
void record_places(const ped_class::Ped_data& ped) {
  tw.places.clear();
  for (const Trio& t : tw.trios) {
    for (const std::int32_t i : {t.fa, t.mo, t.child}) tw.places.push_back(pending_snps::code_place(ped, i));
  }
}

// The transmissions dotdt counts for a trio.  A trio whose parents and child
// are the same heterozygote a/b has no assignment of its own, yet its counts
// are determined: one parent transmitted a and the other b, and the parents
// could have given a/a, a/b, b/a or b/b.  Leaving it out inflates every
// allelic statistic and starves the genotypic test of heterozygous children,
// so with both parents in use it counts as the mother giving a, the father b.
void tdt_trio(std::int32_t fa1, std::int32_t fa2, std::int32_t mo1, std::int32_t mo2,
              std::int32_t ch1, std::int32_t ch2, std::int32_t& mt, std::int32_t& pt,
              std::int32_t& mu, std::int32_t& pu, std::int32_t mode) {
  trans(fa1, fa2, mo1, mo2, ch1, ch2, mt, pt, mu, pu, mode);
  if (mode == 3 && mt == missing && pt == missing && ch1 != missing && ch1 != ch2 &&
      fa1 == ch1 && fa2 == ch2 && mo1 == ch1 && mo2 == ch2) {
    mt = pu = ch1;
    pt = mu = ch2;
  }
}

// The kind of a trio of a marker with at most two alleles: bits 0-1, 2-3
// and 4-5 the father's, mother's and child's genotype (0 none, 1 the
// genotype 1/1, 2 1/2, 3 2/2), bit 6 a son at an X-linked marker.
inline std::int32_t trio_kind(std::int32_t f, std::int32_t m, std::int32_t c, bool son) {
  return f | m << 2 | c << 4 | static_cast<std::int32_t>(son) << 6;
}

// The allele positions of a genotype kind (0..3, see trio_kind).
inline void genotype_of_kind(std::int32_t kind, std::int32_t (&row)[2]) {
  row[0] = kind == 0 ? missing : (kind == 3 ? 2 : 1);
  row[1] = kind == 0 ? missing : (kind == 1 ? 1 : 2);
}

// The genotypic test's pseudosamples of one marker dropped 64 at once: a
// batch of `count` from place `start` and the next to be taken.
struct Gtp_drop {
  bool on = false;
  rngs::Place start;
  std::int32_t count = 0, next = 0;
};

// The class of genotype a <= b of two alleles (0 for 1/1, 1 for 1/2, 2 for
// 2/2).
inline std::size_t genotype_class(std::int32_t a, std::int32_t b) { return ix(a + b - 2); }

// Writes down the marker's drop for the genotypic test: csimped through
// the pedigrees of tw.probands in their order (each once), the fixed rows
// of their members from the working genotypes g (the untyped rows 0), the
// draw thresholds, and each trio kind's additions to the genotype table.
// False when the bitwise drop cannot stand for csimped (probands not in
// pedigree order, a member the drop cannot reach).
bool gtp_plan(const ped_class::Ped_data& ped, const genedrop::genotype_set& g, std::int32_t parent_mode) {
  genedrop_bits::Plan& plan = tw.plan;
  genedrop_bits::clear(plan);
  tw.plan_peds.clear();
  if (tw.bits.size() < ix(ped.nobs + 1)) tw.bits.resize(ix(ped.nobs + 1));
  for (const std::int32_t c : tw.probands) {
    const std::int32_t kp = ped.pedno[ix(c)];
    if (!tw.plan_peds.empty() && tw.plan_peds.back() == kp) continue;
    // The probands come in pedigree order; any other order is left to the
    // sequential drop.
    if (!tw.plan_peds.empty() && kp < tw.plan_peds.back()) return false;
    tw.plan_peds.push_back(kp);
    bool typed = true;
    for (std::int32_t i = ped.num[ix(kp - 1)] + 1; i <= ped.num[ix(kp)]; ++i) {
      const auto& row = g[ix(i)];
      typed = typed && tw.untyped[ix(i)] == 0;
      tw.bits[ix(i)] = tw.untyped[ix(i)] == 0 ? genedrop_bits::fixed(row[0], row[1]) : genedrop_bits::Pair{};
    }
    if (!typed) {
      genedrop_bits::csimped_plan(kp, ped, tw.untyped, plan);
      continue;
    }
    genedrop_bits::Plan& whole = tw.typed_plans[ix(kp)];
    if (tw.typed_planned[ix(kp)] == 0) {
      genedrop_bits::clear(whole);
      genedrop_bits::csimped_plan(kp, ped, tw.untyped, whole);
      tw.typed_planned[ix(kp)] = 1;
    }
    genedrop_bits::append(whole, plan);
  }
  if (!plan.complete) return false;
  genedrop_bits::thresholds(plan, 0.5f, 0, tw.above);
  // Each kind's trio through tdt_trio and incr, as the sequential drop
  // counts it (once for each parent mode).
  if (gk.parent_mode == parent_mode) return true;
  gk.parent_mode = parent_mode;
  for (std::int32_t kind = 0; kind < 27; ++kind) {
    std::int32_t f[2], m[2], c[2];
    genotype_of_kind(kind / 9 + 1, f);
    genotype_of_kind(kind / 3 % 3 + 1, m);
    genotype_of_kind(kind % 3 + 1, c);
    std::int32_t mt, pt, mu, pu;
    tdt_trio(f[0], f[1], m[0], m[1], c[0], c[1], mt, pt, mu, pu, parent_mode);
    auto& o = gk.o[ix(kind)];
    auto& t = gk.t[ix(kind)];
    o = {0, 0, 0};
    t = {0, 0, 0};
    if (mu == missing || pu == missing) continue;
    auto cls = [](std::int32_t a, std::int32_t b) { return genotype_class(std::min(a, b), std::max(a, b)); };
    ++o[cls(mt, pt)];
    ++t[cls(mt, pt)];
    ++t[cls(mt, pu)];
    ++t[cls(mu, pt)];
    ++t[cls(mu, pu)];
  }
  return true;
}

// Drops the batch and counts the probands' trios by kind.
void gtp_batch(const ped_class::Ped_data& ped, Gtp_drop& b) {
  genedrop_bits::draw_batch(b.start, b.count, tw.plan.draws, tw.above, tw.batch);
  genedrop_bits::run(tw.plan, tw.batch.columns.data(), 0, tw.bits);
  for (auto& c : gk.count) c = {};
  gk.used = {};
  using genedrop_bits::Word;
  auto classes = [](const genedrop_bits::Pair& p, std::array<Word, 3>& k) {
    k = {~p.high, p.high & ~p.low, p.low};
  };
  // The class of a genotype fixed in every pseudosample (3: not fixed).
  auto fixed_class = [](const genedrop_bits::Pair& p) -> std::size_t {
    const bool fixed = (p.low == 0 || p.low == genedrop_bits::all) && (p.high == 0 || p.high == genedrop_bits::all);
    return fixed ? (p.low & 1) + (p.high & 1) : 3;
  };
  for (const std::int32_t c : tw.probands) {
    const genedrop_bits::Pair& pf = tw.bits[ix(ped.fa[ix(c)])];
    const genedrop_bits::Pair& pm = tw.bits[ix(ped.mo[ix(c)])];
    std::array<Word, 3> f, m, ch;
    classes(tw.bits[ix(c)], ch);
    const std::size_t cf = fixed_class(pf), cm = fixed_class(pm);
    if (cf < 3 && cm < 3) {
      // Parents kept as they are (founders, or not redrawn): the child's
      // class alone varies.
      const std::size_t base = 9 * cf + 3 * cm;
      for (std::size_t k = 0; k < 3; ++k) {
        genedrop_bits::add(gk.count[base + k], ch[k]);
        gk.used[base + k] = gk.used[base + k] || ch[k] != 0;
      }
      continue;
    }
    classes(pf, f);
    classes(pm, m);
    for (std::size_t i = 0; i < 3; ++i) {
      if (f[i] == 0) continue;
      for (std::size_t j = 0; j < 3; ++j) {
        const Word fm = f[i] & m[j];
        if (fm == 0) continue;
        for (std::size_t k = 0; k < 3; ++k) {
          const Word w = fm & ch[k];
          if (w == 0) continue;
          const std::size_t kind = 9 * i + 3 * j + k;
          genedrop_bits::add(gk.count[kind], w);
          gk.used[kind] = true;
        }
      }
    }
  }
  for (std::size_t kind = 0; kind < 27; ++kind)
    if (gk.used[kind]) genedrop_bits::counts(gk.count[kind], gk.n[kind]);
}

// The genotype table of pseudosample r of the batch, as incr builds it:
// the genotypes among the four parental ones, in their order, with their
// counts O and T.
void gtp_table(std::int32_t r, std::int32_t& ngeno, Tdt_table& genos) {
  std::array<std::int32_t, 3> o{}, t{};
  for (std::size_t kind = 0; kind < 27; ++kind) {
    if (!gk.used[kind]) continue;
    const std::int32_t w = gk.n[kind][ix(r)];
    for (std::size_t c = 0; c < 3; ++c) {
      o[c] += w * gk.o[kind][c];
      t[c] += w * gk.t[kind][c];
    }
  }
  constexpr std::int32_t first[3] = {1, 1, 2}, second[3] = {1, 2, 2};
  ngeno = 0;
  for (std::size_t c = 0; c < 3; ++c) {
    if (t[c] == 0) continue;
    ++ngeno;
    genos[ix(ngeno)] = {0, first[c], second[c], o[c], t[c]};
  }
}

std::string gtext(std::int32_t a, std::int32_t b, char sep, int style) {
  return wrgtp(a, b, sep, "", style, 7);
}

}  // namespace

void trans(std::int32_t fa1, std::int32_t fa2, std::int32_t mo1, std::int32_t mo2,
           std::int32_t ch1, std::int32_t ch2, std::int32_t& mt, std::int32_t& pt,
           std::int32_t& mu, std::int32_t& pu, std::int32_t mode) {
  mt = pt = mu = pu = missing;
  const std::int32_t d = ch1, e = ch2;
  if (fa1 != missing && mo1 != missing) {
    if (d != missing) {
      const bool a = carries(mo1, mo2, d) && carries(fa1, fa2, e);
      const bool b = carries(mo1, mo2, e) && carries(fa1, fa2, d);
      if (a && b && d != e) {
        // The fully ambiguous trio: the same heterozygote three times.
        if (mode == 0) {
          if (rngs::random() > 0.5f) {
            mt = d;
            pt = e;
          } else {
            mt = e;
            pt = d;
          }
          mu = other(mo1, mo2, mt);
          pu = other(fa1, fa2, pt);
        }
      } else if (a) {
        mt = d;
        pt = e;
        mu = other(mo1, mo2, d);
        pu = other(fa1, fa2, e);
      } else if (b) {
        mt = e;
        pt = d;
        mu = other(mo1, mo2, e);
        pu = other(fa1, fa2, d);
      }
    }
  } else if (mo1 != missing) {
    const std::int32_t x = single_shared(mo1, mo2, d, e);
    if (x != missing) {
      mt = x;
      mu = other(mo1, mo2, x);
    }
  } else if (fa1 != missing) {
    const std::int32_t x = single_shared(fa1, fa2, d, e);
    if (x != missing) {
      pt = x;
      pu = other(fa1, fa2, x);
    }
  }
  if (mode == 1) pt = pu = missing;
  else if (mode == 2) mt = mu = missing;
}

void xtrans(std::int32_t mo1, std::int32_t mo2, std::int32_t ch1, std::int32_t ch2,
            std::int32_t& mt, std::int32_t& pt, std::int32_t& mu, std::int32_t& pu) {
  mt = pt = mu = pu = missing;
  if (mo1 != missing && (mo1 == ch1 || mo1 == ch2)) {
    mt = mo1;
    mu = mo2;
  } else if (mo2 != missing && (mo2 == ch1 || mo2 == ch2)) {
    mt = mo2;
    mu = mo1;
  }
}

bool tdtuse(std::int32_t fa1, std::int32_t fa2, std::int32_t mo1, std::int32_t mo2,
            std::int32_t count, std::int32_t tdtset, std::int32_t xflag) {
  return fa1 >= 0 && mo1 >= 0 && (count <= 0 || tdtset <= 2) && (xflag == 0 || mo1 != mo2) &&
         (fa1 != fa2 || mo1 != mo2);
}

void insgen(std::int32_t a, std::int32_t b, std::int32_t& n, Tdt_table& table,
            std::int32_t column, std::int32_t mode, std::int32_t weight) {
  if (mode != 2 && a > b) {
    const std::int32_t t = a;
    a = b;
    b = t;
  }
  std::int32_t lo = 1, hi = n;
  while (lo <= hi) {
    const std::int32_t mid = (lo + hi) / 2;
    const auto& r = table[ix(mid)];
    if (r[1] == a && r[2] == b) {
      table[ix(mid)][ix(column)] += weight;
      return;
    }
    if (r[1] < a || (r[1] == a && r[2] < b)) lo = mid + 1;
    else hi = mid - 1;
  }
  for (std::int32_t k = n; k >= lo; --k) table[ix(k + 1)] = table[ix(k)];
  table[ix(lo)] = {0, a, b, 0, 0};
  table[ix(lo)][ix(column)] = weight;
  ++n;
}

void incpo(std::int32_t t, std::int32_t u, std::int32_t& n, Tdt_table& pairs,
           std::int32_t weight) {
  if (t == missing || u == missing || t == u) return;
  insgen(t, u, n, pairs, t < u ? 3 : 4, 1, weight);
}

void incr(std::int32_t mt, std::int32_t pt, std::int32_t mu, std::int32_t pu, std::int32_t& n,
          Tdt_table& genos, std::int32_t weight) {
  if (mu == missing || pu == missing) return;
  insgen(mt, pt, n, genos, 3, 1, weight);
  insgen(mt, pt, n, genos, 4, 1, weight);
  insgen(mt, pu, n, genos, 4, 1, weight);
  insgen(mu, pt, n, genos, 4, 1, weight);
  insgen(mu, pu, n, genos, 4, 1, weight);
}

double clcmcn(double b, double c) { return b + c < 1.0 ? 0.0 : (b - c) * (b - c) / (b + c); }

double clctdt(std::int32_t n, const Tdt_table& pairs, std::int32_t cut) {
  double s = 0.0;
  for (std::int32_t k = 1; k <= n; ++k) {
    const double t1 = pairs[ix(k)][3], t2 = pairs[ix(k)][4];
    if (t1 + t2 > cut) s += (t1 - t2) * (t1 - t2) / (t1 + t2);
  }
  return s;
}

double clcchi(std::int32_t n, const Tdt_table& genos, std::int32_t cut) {
  double s = 0.0;
  for (std::int32_t k = 1; k <= n; ++k) {
    const double o = genos[ix(k)][3], t = genos[ix(k)][4];
    if (o > cut && t > cut) s += o * std::log(4.0 * o / t);
  }
  return 2.0 * s;
}

namespace {
// Flips the transmission o of 1..m, walking the count cells as consecutive
// ranges of 1..m.
void flip(std::int32_t n, Tdt_table& pairs, std::int32_t o) {
  for (std::int32_t k = 1; k <= n; ++k) {
    auto& row = pairs[ix(k)];
    if (row[3] > 0) {
      if (o <= row[3]) {
        --row[3];
        ++row[4];
        return;
      }
      o -= row[3];
    }
    if (row[4] > 0) {
      if (o <= row[4]) {
        --row[4];
        ++row[3];
        return;
      }
      o -= row[4];
    }
  }
}
}  // namespace

void shuffle(std::int32_t n, Tdt_table& pairs, std::int32_t m, std::int32_t cut, double observed,
             std::int64_t& reps, std::int32_t mincnt, double& p) {
  montecarlo::Mc_counts c;
  // A replicate's m deviates are read ahead from the generator's cycles
  // (the same deviates, and the seeds left where they would be); with one
  // pair row the flips are a walk of its first count alone.
  rngs::Place at;
  bool ahead = rngs::here(at);
  if (ahead && tw.chosen.size() < ix(m)) tw.chosen.resize(ix(m));
  while (montecarlo::mcmore(c, reps, mincnt)) {
    if (ahead) {
      // The seeds are set to the place reached only before a coin is drawn
      // and when the loop ends.
      std::int32_t* const o = tw.chosen.data();
      rngs::positions_after(at, m, m, o);
      at = rngs::ahead(at, m);
      if (n == 1) {
        // The transmissions chosen first, then the walk three flips at a
        // time as a tree of selections: flip o takes t down (o <= t) or up,
        // so after three flips t is t - 3, t - 1, t + 1 or t + 3, and every
        // comparison that can decide is made against t at once; only the
        // selections wait on each other.
        std::int32_t t = pairs[1][3], f = 0;
        for (; f + 2 < m; f += 3) {
          const std::int32_t o1 = o[f], o2 = o[f + 1], o3 = o[f + 2];
          // The third flip from t - 2, t and t + 2; then the second from
          // t - 1 and t + 1; then the first from t.
          const std::int32_t from_low = o3 <= t - 2 ? t - 3 : t - 1;
          const std::int32_t from_mid = o3 <= t ? t - 1 : t + 1;
          const std::int32_t from_high = o3 <= t + 2 ? t + 1 : t + 3;
          const std::int32_t after_down = o2 <= t - 1 ? from_low : from_mid;
          const std::int32_t after_up = o2 <= t + 1 ? from_mid : from_high;
          t = o1 <= t ? after_down : after_up;
        }
        for (; f < m; ++f) t += o[f] <= t ? -1 : 1;
        pairs[1][3] = t;
        pairs[1][4] = m - t;
      } else {
        for (std::int32_t f = 0; f < m; ++f) flip(n, pairs, o[f]);
      }
      const double s = clctdt(n, pairs, cut);
      bool exceeded = s > observed;
      if (!exceeded && s == observed) {
        rngs::go_to(at);
        exceeded = rngs::random() > 0.5f;
        at = rngs::ahead(at, 1);
      }
      montecarlo::mccount(c, exceeded);
      continue;
    }
    for (std::int32_t f = 1; f <= m; ++f) {
      std::int32_t o = static_cast<std::int32_t>(rngs::random() * static_cast<float>(m)) + 1;
      if (o > m) o = m;
      flip(n, pairs, o);
    }
    const double s = clctdt(n, pairs, cut);
    montecarlo::mccount(c, s > observed || (s == observed && rngs::random() > 0.5f));
  }
  if (ahead) rngs::go_to(at);
  reps = c.n;
  p = static_cast<double>(c.a) / static_cast<double>(c.n);
}


}  // namespace tdt

void dotdt(const tdt::Scan_settings& scan, const tdt::Tdt_options& opts, std::string_view name,
           std::int32_t markercol, std::int32_t loctyp, const ped_class::Ped_data& ped, double& stat,
           std::int32_t plevel) {
  using namespace tdt;
  const std::int32_t traitcol = scan.traitcol, freqweight = scan.freqweight, mincnt = scan.mincnt,
                     tdtset = scan.tdtset, parent_mode = opts.parent_mode, cut = opts.cut;
  const std::int32_t code = opts.code;
  const double threshold = opts.threshold;
  std::int32_t iter = scan.iter;
  if (iter < 0) iter = 0;
  auto& rec = tw.rec;
  if (rec.alleles.empty()) alleles_class::setup_freq(10, rec);
  freq(markercol, loctyp, freqweight, ped, rec);
  const std::int32_t nall = rec.nall;
  const std::int32_t ngtp = nall * (nall + 1) / 2;
  const std::int32_t xflag = rec.xlinked;
  const std::size_t nobs1 = ix(ped.nobs + 1);
  auto& g = tw.g;
  auto& untyped = tw.untyped;
  if (g.size() < nobs1) g.resize(nobs1);
  auto& pairs = tw.pairs;
  auto& genos = tw.genos;
  pairs.assign(ix(ngtp + 2), {0, 0, 0, 0, 0});
  genos.assign(ix(ngtp + 2), {0, 0, 0, 0, 0});
  std::int32_t npair = 0, ngeno = 0;
  const std::string name10 = text::pad(name, 10);

  // Up to two alleles, without the proband listing and without gene
  // dropping, the trios are counted by kind (the three genotypes and the son
  // flag, see trio_kind) from the column's genotype codes, and the kinds
  // enter the tables at the end: each kind's transmissions are the same for
  // all its trios, and the walk has no branch that depends on the
  // genotypes.  With one index case per pedigree the order of the trios
  // decides, and a column that named_codes leaves to the lookup is read
  // member by member, so those are taken one by one.
  // Trios by kind (trio_kind), in four sets taken in turn: adding to one
  // count trio after trio would make each addition wait for the one before
  // (local, so that the counts written cannot alias the trios read).
  std::array<std::array<std::int32_t, 128>, 4> kinds{};
  if (plevel >= 2) {
    outstream::line("Informative Child   Trans    Not Tr ");
    outstream::line("Pedigree  ID        Mat Pat  Mat Pat");
  }

  const std::vector<Trio>& trios = scan_trios(traitcol, threshold, code, ped);
  Named_column& column = tw.column;
  named_column(markercol, ped, rec, column);
  // A SNP whose column is still a .bed record is counted by kind from the
  // record's codes (only these forms read the records, see reads_records).
  const std::int32_t pending = pending_snps::record_at(markercol, ped);
  const bool simple = nall <= 2 && plevel < 2 && iter == 0 && tdtset <= 2;
  const bool by_kind = simple && (pending > 0 || named_codes(column, ped, rec, tw.codes));
  // Gene dropping at two alleles, one index case per pedigree or more,
  // without the proband listing: the working genotypes, probands and tables
  // from the codes too.
  const bool coded = !by_kind && nall <= 2 && plevel < 2 && tdtset <= 2 && named_codes(column, ped, rec, tw.codes);
  std::int32_t total = 0;
  if (by_kind && pending > 0) {
    std::array<std::uint8_t, 5> five{};
    allele_frequencies::record_codes(column, ped, pending, five);
    const std::array<std::uint8_t, 8> code{five[0], five[1], five[2], five[3],
                                           five[4], five[4], five[4], five[4]};
    if (tw.places.size() != 3 * trios.size()) record_places(ped);
    const unsigned char* const record =
        ped.pending.records.get() + ix(pending - 1) * ped.pending.reclen;
    const std::uint32_t* const places = tw.places.data();
    const bool xl = xflag != 0;
    for (std::size_t r = 0; r < trios.size(); ++r) {
      const std::uint8_t f = code[pending_snps::code_at(record, places[3 * r])];
      const std::uint8_t m = code[pending_snps::code_at(record, places[3 * r + 1])];
      const std::uint8_t c = code[pending_snps::code_at(record, places[3 * r + 2])];
      ++kinds[r & 3u][ix(trio_kind(f, m, c, xl && trios[r].male))];
    }
  } else if (by_kind) {
    const std::uint8_t* const codes = tw.codes.data();
    const bool xl = xflag != 0;
    for (std::size_t r = 0; r < trios.size(); ++r) {
      const Trio& t = trios[r];
      ++kinds[r & 3u][ix(trio_kind(codes[t.fa], codes[t.mo], codes[t.child], xl && t.male))];
    }
  } else if (coded) {
    // The same from the column's genotype codes: the working genotypes and
    // untyped flags of the pedigrees that hold trios, then the trios by
    // kind (their tables are those of the walk below: the counts add up
    // the same in any order), the usable ones listed as probands in order.
    untyped.assign(nobs1, 1);
    const std::uint8_t* const codes = tw.codes.data();
    constexpr std::array<std::array<std::int32_t, 2>, 4> rows = {
        {{missing, missing}, {1, 1}, {1, 2}, {2, 2}}};
    for (const std::int32_t k : tw.trio_peds) {
      for (std::int32_t i = ped.num[ix(k - 1)] + 1; i <= ped.num[ix(k)]; ++i) {
        const std::uint8_t c = codes[i];
        g[ix(i)] = rows[c];
        untyped[ix(i)] = static_cast<std::uint8_t>(c == 0);
      }
    }
    std::array<bool, 128> usable{};
    for (std::int32_t kind = 0; kind < 128; ++kind) {
      const auto& f = rows[ix(kind & 3)];
      const auto& m = rows[ix((kind >> 2) & 3)];
      usable[ix(kind)] = ((kind >> 4) & 3) != 0 && tdtuse(f[0], f[1], m[0], m[1], 0, tdtset, xflag);
    }
    tw.probands.clear();
    const bool xl = xflag != 0;
    for (std::size_t r = 0; r < trios.size(); ++r) {
      const Trio& t = trios[r];
      const std::int32_t kind = trio_kind(codes[t.fa], codes[t.mo], codes[t.child], xl && t.male);
      if (!usable[ix(kind)]) continue;
      tw.probands.push_back(t.child);
      ++kinds[r & 3u][ix(kind)];
    }
  } else {
    // Member by member through the pedigrees that hold trios: the working
    // genotypes (the starting genotypes of gene dropping, which only these
    // pedigrees need), and each trio when its child is reached; parents
    // precede their children.
    // The walk writes the untyped flags through a local pointer and reads
    // the column through a Named_walk (bytes written could alias the arrays).
    untyped.assign(nobs1, 1);
    std::uint8_t* const untyped_at = untyped.data();
    const Named_walk walk = named_walk(column);
    auto load = [&](std::int32_t i) {
      auto& row = g[ix(i)];
      row[0] = row[1] = missing;
      std::int32_t k1, k2;
      if (!named_genotype(walk, column, i, ped, rec, k1, k2)) return;
      if (k1 < 1 || k2 < 1) return;
      genedrop_sim::order(k1, k2);
      row[0] = k1;
      row[1] = k2;
      untyped_at[ix(i)] = 0;
    };
    tw.probands.clear();
    tw.pedcount.assign(ix(ped.nped + 1), 0);
    std::size_t next = 0;  // the next trio, in member order
    for (const std::int32_t k : tw.trio_peds) {
      for (std::int32_t i = ped.num[ix(k - 1)] + 1; i <= ped.num[ix(k)]; ++i) {
        load(i);
        if (next >= trios.size() || trios[next].child != i) continue;
        const Trio& t = trios[next++];
        if (untyped[ix(i)] != 0) continue;
        const auto& f = g[ix(t.fa)];
        const auto& m = g[ix(t.mo)];
        const auto& c = g[ix(i)];
        if (!tdtuse(f[0], f[1], m[0], m[1], tw.pedcount[ix(k)], tdtset, xflag)) continue;
        ++tw.pedcount[ix(k)];
        tw.probands.push_back(i);
        std::int32_t mt, pt, mu, pu;
        if (xflag != 0 && t.male) xtrans(m[0], m[1], c[0], c[1], mt, pt, mu, pu);
        else tdt_trio(f[0], f[1], m[0], m[1], c[0], c[1], mt, pt, mu, pu, parent_mode);
        if (plevel >= 2)
          outstream::line(text::pad(ped.pedigree[ix(k)], 10) + text::pad(ped.id[ix(i)], 10) +
                          "  " + gtext(mt, pt, ' ', 0) + "  " + gtext(mu, pu, ' ', 0));
        incpo(mt, mu, npair, pairs);
        incpo(pt, pu, npair, pairs);
        incr(mt, pt, mu, pu, ngeno, genos);
      }
    }
    total = static_cast<std::int32_t>(tw.probands.size());
  }
  for (std::int32_t kind = 0; (by_kind || coded) && kind < 128; ++kind) {
    const std::int32_t w = kinds[0][ix(kind)] + kinds[1][ix(kind)] + kinds[2][ix(kind)] +
                           kinds[3][ix(kind)];
    if (w == 0) continue;
    // The genotypes back from the kind's bits (see trio_kind).
    std::int32_t f[2], m[2], c[2];
    genotype_of_kind(kind & 3, f);
    genotype_of_kind((kind >> 2) & 3, m);
    genotype_of_kind((kind >> 4) & 3, c);
    if (c[0] == missing || !tdtuse(f[0], f[1], m[0], m[1], 0, tdtset, xflag)) continue;
    total += w;
    std::int32_t mt, pt, mu, pu;
    if ((kind & 64) != 0) xtrans(m[0], m[1], c[0], c[1], mt, pt, mu, pu);
    else tdt_trio(f[0], f[1], m[0], m[1], c[0], c[1], mt, pt, mu, pu, parent_mode);
    incpo(mt, mu, npair, pairs, w);
    incpo(pt, pu, npair, pairs, w);
    incr(mt, pt, mu, pu, ngeno, genos, w);
  }
  if (plevel >= 2) outstream::line();

  // Allele by allele.
  auto& tr = tw.tr;
  auto& nt = tw.nt;
  auto& seen = tw.seen;
  tr.assign(ix(nall + 1), 0);
  nt.assign(ix(nall + 1), 0);
  seen.assign(ix(nall + 1), 0);
  for (std::int32_t r = 1; r <= npair; ++r) {
    const auto& row = pairs[ix(r)];
    tr[ix(row[1])] += row[3];
    nt[ix(row[1])] += row[4];
    tr[ix(row[2])] += row[4];
    nt[ix(row[2])] += row[3];
    seen[ix(row[1])] = seen[ix(row[2])] = 1;
  }
  if (plevel >= 1) {
    outstream::line();
    outstream::line("Number of informative probands: " + iw(total, 3));
    outstream::line();
    outstream::line("  - Allele by Allele TDT:" + text::quoted(name10) + " -");
    outstream::line("  Allele   Trans  Not Tr   TDT   P-value");
    outstream::line("  --------------------------------------");
  }
  std::int32_t k = 0;
  double sum = 0.0, pmin = 1.0, best = 0.0;
  for (std::int32_t a = 1; a <= nall; ++a) {
    const std::int32_t t = tr[ix(a)], u = nt[ix(a)];
    if (seen[ix(a)] != 0 ? t + u <= cut : cut >= 0) continue;
    ++k;
    const double s = clcmcn(t, u);
    const double p = statfuns::binp(t, u);
    sum += s;
    stat = p;
    if (p < pmin) {
      pmin = p;
      best = s;
    }
    if (plevel >= 1)
      outstream::line("   " + wrall(rec.alleles[ix(a)], 3) + "  " + iw(t, 8) + iw(u, 8) + fw(s, 6, 1) +
                      "    " + pstring(p));
  }
  const double ewens = k >= 2 ? sum * (k - 1) / k : sum;
  const double pbest = k >= 2 ? std::min(1.0, (k - 1) * pmin) : (k == 1 ? pmin : 1.0);
  if (plevel >= 1) {
    if (cut >= 1) {
      outstream::line();
      outstream::line("Not using rows with totals   =<" + iw(cut, 4));
    }
    if (k == 0) {
      outstream::line("No alleles meet inclusion criteria");
    } else {
      outstream::line();
      outstream::line("No. of alleles used  = " + iw(k, 4));
      outstream::line("Bonferroni corr. 5%  =    " + fw(bonf::bonf(k - 1, 0.05), 8, 6));
      outstream::line("Bonferroni corr. 1%  =    " + fw(bonf::bonf(k - 1, 0.01), 8, 6));
      outstream::line("Bonferroni corr. 0.1%=    " + fw(bonf::bonf(k - 1, 0.001), 8, 6));
      outstream::line();
    }
  }
  constexpr std::string_view tags[4] = {"TDT-Best ", "TDT-All  ", "TDT-Ewens", "TDT-Gtp  "};
  const markerscan::Columns columns{"NParam", "Chi-square", 8, outstream::tabsep};
  if (total == 0) {
    if (markerscan::summary_level(plevel)) {
      for (const auto tag : tags) markerscan::untested(columns, name, 0, k, tag);
    }
    return;
  }

  // Global allelic test (its rows are printed before the permutations
  // change the table).
  std::int32_t df = 0, m = 0;
  double x2 = 0.0;
  if (plevel >= 1) {
    outstream::line();
    outstream::line("  -------- Global Allelic TDT --------");
    outstream::line("   All 1   All 2    Tr=1    Tr=2   TDT");
    outstream::line("  ------------------------------------");
  }
  for (std::int32_t r = 1; r <= npair; ++r) {
    const auto& row = pairs[ix(r)];
    const std::int32_t mm = row[3] + row[4];
    m += mm;
    double term = 0.0;
    if (mm > cut) {
      ++df;
      term = static_cast<double>(row[3] - row[4]) * (row[3] - row[4]) / mm;
      x2 += term;
    }
    if (plevel >= 1)
      outstream::line("   " + wrall(rec.alleles[ix(row[1])], 3) + "     " +
                      wrall(rec.alleles[ix(row[2])], 3) + "  " + iw(row[3], 8) + iw(row[4], 8) +
                      fw(term, 6, 1));
  }
  const double pall = df >= 1 ? statfuns::chip(x2, df) : 1.0;
  double pperm = 1.0;
  std::int64_t preps = 0;
  if (iter >= 1 && m >= 1) {
    preps = 10 * static_cast<std::int64_t>(iter);
    shuffle(npair, pairs, m, cut, x2, preps, mincnt, pperm);
  }
  stat = pperm;
  const double pewens = k >= 2 ? statfuns::chip(ewens, k - 1) : 1.0;
  const std::int32_t ewdf = k >= 2 ? k - 1 : 0;
  if (plevel >= 1) {
    outstream::line();
    outstream::line("Allelic TDT Pearson chi-square=" + fw(x2, 6, 1));
    if (cut >= 1) outstream::line("Not using rows with totals   =<" + iw(cut, 4));
    outstream::line("            Degrees of freedom=" + iw(df, 4));
    outstream::line("                       P-value=   " + pstring(pall));
    outstream::line("Empiric P-value (" + iw(preps, 7) + " iter)=   " + pstring(pperm));
    outstream::line();
    outstream::line("  Ewens allelic TDT chi-square=" + fw(ewens, 6, 1));
    outstream::line("            Degrees of freedom=" + iw(ewdf, 4));
    outstream::line("                       P-value=   " + pstring(pewens));
  }

  // Genotypic transmission test.
  std::int32_t counted = 0;
  for (std::int32_t r = 1; r <= ngeno; ++r)
    if (genos[ix(r)][3] > cut) ++counted;
  const std::int32_t gdf = counted < 2 ? 1 : counted - 1;
  const double gx2 = clcchi(ngeno, genos, cut);
  const double gasy = statfuns::chip(gx2, gdf);
  if (plevel >= 1) {
    outstream::line();
    outstream::line("  ----- Genotypic Transmission Test ------");
    outstream::line("       Genotype     Trans  Expected   Dev");
    outstream::line("  ----------------------------------------");
    for (std::int32_t r = 1; r <= ngeno; ++r) {
      const auto& row = genos[ix(r)];
      const double e = row[4] / 4.0;
      outstream::line("        " + gtext(row[1], row[2], '/', 1) + " " + iw(row[3], 8) + " " +
                      fw(e, 9, 1) + " " + fw(teststats::ftdev(row[3], e), 6, 1));
    }
  }
  double gemp = 1.0, gmean = 0.0;
  montecarlo::Mc_counts gc;
  if (iter != 0 && m != 0) {
    double gsum = 0.0;
    // At an autosomal marker of two alleles the pseudosamples are
    // dropped 64 at once (gtp_plan), each with the draws csimped would take.
    rngs::Place at;
    Gtp_drop bits;
    bits.on = nall == 2 && xflag == 0 && parent_mode != 0 && rngs::here(at) &&
              gtp_plan(ped, g, parent_mode);
    while (montecarlo::mcmore(gc, iter, mincnt)) {
      for (std::int32_t r = 1; r <= ngeno; ++r) genos[ix(r)] = {0, 0, 0, 0, 0};
      ngeno = 0;
      if (bits.on) {
        if (bits.next == bits.count) {
          bits.start = at;
          bits.next = 0;
          bits.count = montecarlo::mcahead(gc, iter, mincnt, 64);
          gtp_batch(ped, bits);
        }
        gtp_table(bits.next, ngeno, genos);
        ++bits.next;
        // The seeds are moved to the place reached only before a coin is
        // drawn and when the loop ends.
        at = rngs::ahead(bits.start, static_cast<std::int64_t>(bits.next) * tw.plan.draws);
      } else {
        std::int32_t lastped = 0;
        for (const std::int32_t c : tw.probands) {
          const std::int32_t kp = ped.pedno[ix(c)];
          if (kp != lastped) {
            genedrop_sim::csimped(kp, ped, untyped, g, xflag);
            lastped = kp;
          }
          const auto& f = g[ix(ped.fa[ix(c)])];
          const auto& mo = g[ix(ped.mo[ix(c)])];
          const auto& ch = g[ix(c)];
          std::int32_t mt, pt, mu, pu;
          tdt_trio(f[0], f[1], mo[0], mo[1], ch[0], ch[1], mt, pt, mu, pu, parent_mode);
          incr(mt, pt, mu, pu, ngeno, genos);
        }
      }
      const double s = clcchi(ngeno, genos, cut);
      gsum += s;
      bool exceeded = s > gx2;
      if (!exceeded && s == gx2) {
        if (bits.on) rngs::go_to(at);
        exceeded = rngs::random() > 0.5f;
        // The coin moved the seeds off the batch's next start: the batch's
        // later pseudosamples are dropped again from after it.
        if (bits.on) {
          at = rngs::ahead(at, 1);
          bits.next = bits.count;
        }
      }
      montecarlo::mccount(gc, exceeded);
      if (plevel >= 2) {
        outstream::line();
        outstream::line("Pseudosample " + iw(gc.n, 4) + ": gX2 =" + fw(s, 6, 1));
        for (std::int32_t r = 1; r <= ngeno; ++r) {
          const auto& row = genos[ix(r)];
          outstream::line("        " + gtext(row[1], row[2], '/', 1) + " " + iw(row[3], 8) +
                          iw(row[4], 8));
        }
      }
    }
    if (bits.on) rngs::go_to(at);
    gemp = static_cast<double>(gc.a) / static_cast<double>(gc.n);
    gmean = gsum / static_cast<double>(gc.n);
  }
  stat = iter >= 1 ? gemp : pall;
  if (plevel >= 1) {
    outstream::line();
    outstream::line("Genotypic Transmission Chi-sq =" + fw(gx2, 6, 1));
    outstream::line("   Nominal degrees of freedom =" + iw(gdf, 4));
    if (cut >= 1) outstream::line("Not using rows with totals   =<" + iw(cut, 4));
    outstream::line("              Nominal P-value =   " + pstring(gasy));
    outstream::line("      Equalled or exceeded by =" + iw(gc.a, 0) + "/" + iw(gc.n, 0) +
                    " simulated values (" + std::string(text::trim(pstring(gemp))) + ")");
    outstream::line("Mean of simulated chi-squares =" + fw(gmean, 6, 1));
  } else if (markerscan::summary_level(plevel)) {
    markerscan::line(columns, {name, total, k, best, pbest, pbest, 0, tags[0]});
    markerscan::line(columns, {name, total, df, x2, pall, pperm, preps, tags[1]});
    markerscan::line(columns, {name, total, ewdf, ewens, pewens, pewens, 0, tags[2]});
    markerscan::line(columns, {name, total, gdf, gx2, gasy, gemp, gc.n, tags[3]}, 8);
  }
}

namespace tdt {

bool reads_records(const Scan_settings& scan, std::int32_t plevel) {
  return scan.iter < 1 && plevel < 2 && scan.tdtset <= 2 &&
         scan.freqweight == allele_frequencies::freq_unweighted;
}

bool tdtopts(const std::vector<std::string>& words, int first, int narg, Tdt_options& opts) {
  opts = Tdt_options{};
  int pos = first;
  while (pos <= narg) {
    const std::string_view w = words[ix(pos)];
    if (comp_ops::iscomp(w)) {
      if (!comp_ops::docomp(pos, words, opts.code, opts.threshold)) return false;
      continue;
    }
    const std::string_view w3 = w.substr(0, 3);
    if (w3 == "cut") {
      opts.cut = pos + 1 <= narg ? ival(words[ix(pos + 1)]) : 0;
      pos += 2;
    } else if (w3 == "mat") {
      opts.parent_mode = 1;
      ++pos;
    } else if (w3 == "pat") {
      opts.parent_mode = 2;
      ++pos;
    } else {
      outstream::line("Skipping unknown keyword " + text::quoted(w) + ".");
      ++pos;
    }
  }
  return true;
}

void tdthead(std::string_view trait, bool chisq, const Tdt_options& opts, std::int32_t plevel) {
  const std::string dashes(48, '-');
  outstream::line();
  outstream::line(dashes);
  outstream::line("TDT for trait " + text::quoted(trait) + " v. all markers");
  outstream::line(dashes);
  outstream::line();
  if (opts.parent_mode == 1 || opts.parent_mode == 2) {
    outstream::line(opts.parent_mode == 1 ? "NOTE:  Maternal contributions only."
                                          : "NOTE:  Paternal contributions only.");
    outstream::line();
  }
  if (opts.threshold != basics::missing_real) comp_ops::defpro(opts.code, opts.threshold, true);
  if (markerscan::summary_level(plevel))
    markerscan::head({"NParam", chisq ? "Chi-square" : "F test    ", 8});
}

}  // namespace tdt
