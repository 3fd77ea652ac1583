#include "kinship/ibskin.hpp"

#include <algorithm>
#include <bit>
#include <map>
#include <cmath>
#include <memory>
#include <utility>

#include "foundations/basics.hpp"
#include "dataset/allele_frequencies.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/pending_snps.hpp"
#include "foundations/comp_ops.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/parallel.hpp"
#include "foundations/sorts.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "kinship/ibs_panel.hpp"
#include "pedigree/kinreport.hpp"
#include "pedigree/kinship.hpp"

using allele_frequencies::freq_unweighted;

namespace {
using basics::ix;
using formatter::fw;
using formatter::iw;
}  // namespace

namespace ibskin {

void load_allele_array(std::int32_t nloci, const std::vector<std::int32_t>& loctyp,
                       const std::vector<std::int32_t>& locpos, const ped_class::Ped_data& work,
                       std::int32_t& n, alleles_class::Allele_array& set) {
  std::int32_t count = 0;
  for (std::int32_t l = 1; l <= nloci; ++l)
    if (locus_types::same_loctyp(loctyp[ix(l)], 1)) ++count;
  alleles_class::setup_allele_array(count, set);
  n = 0;
  alleles_class::Allele_data scratch;
  for (std::int32_t l = 1; l <= nloci && n < count; ++l) {
    if (!locus_types::same_loctyp(loctyp[ix(l)], 1)) continue;
    freq(locpos[ix(l)], loctyp[ix(l)], freq_unweighted, work, scratch);
    if (scratch.nall <= 1 || scratch.ntyped < 1) continue;
    ++n;
    set.loci[ix(n)] = l;
    set.records[ix(n)] = scratch;
  }
  set.n = n;
}

void likelihood_row(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d,
                    const alleles_class::Allele_data& fr, std::array<double, 3>& row) {
  // Put a homozygote first, so that the mixed cases need one form each.
  if (a != b && c == d) {
    std::swap(a, c);
    std::swap(b, d);
  }
  const double pa = getfreq(a, fr);
  if (a == b && c == d) {
    if (a == c) {
      row = {pa * pa * pa * pa, pa * pa * pa, pa * pa};
    } else {
      const double pc = getfreq(c, fr);
      row = {pa * pa * pc * pc, 0.0, 0.0};
    }
    return;
  }
  if (a == b) {  // a/a with a heterozygote c/d
    const double pc = getfreq(c, fr), pd = getfreq(d, fr);
    if (c == a || d == a) {
      const double px = c == a ? pd : pc;
      row = {2.0 * pa * pa * pa * px, pa * pa * px, 0.0};
    } else {
      row = {2.0 * pa * pa * pc * pd, 0.0, 0.0};
    }
    return;
  }
  const double pb = getfreq(b, fr), pc = getfreq(c, fr), pd = getfreq(d, fr);
  if ((a == c && b == d) || (a == d && b == c)) {
    row = {4.0 * pa * pa * pb * pb, pa * pb * (pa + pb), 2.0 * pa * pb};
    return;
  }
  // One allele s shared at most (the genotypes differ).
  double ps = 0.0, px = 0.0, py = 0.0;
  bool shared = true;
  if (a == c) {
    ps = pa, px = pb, py = pd;
  } else if (a == d) {
    ps = pa, px = pb, py = pc;
  } else if (b == c) {
    ps = pb, px = pa, py = pd;
  } else if (b == d) {
    ps = pb, px = pa, py = pc;
  } else {
    shared = false;
  }
  if (shared)
    row = {4.0 * ps * ps * px * py, ps * px * py, 0.0};
  else
    row = {4.0 * pa * pb * pc * pd, 0.0, 0.0};
}

void ibskin_one(std::int32_t i, std::int32_t j, const std::vector<std::int32_t>& locpos,
                const alleles_class::Allele_array& set, const ped_class::Ped_data& work,
                std::int32_t& nshared, Ibs_table& table) {
  if (table.size() < ix(set.n + 1)) table.resize(ix(set.n + 1));
  nshared = 0;
  for (std::int32_t s = 1; s <= set.n; ++s) {
    auto& row = table[ix(s)];
    row = {0.0, 0.0, 0.0};
    const std::int32_t q = locpos[ix(set.loci[ix(s)])];
    std::int32_t a, b, c, d;
    ped_class::get_geno(i, q, q + 1, work, a, b);
    ped_class::get_geno(j, q, q + 1, work, c, d);
    if (a < 1 || c < 1) continue;
    ++nshared;
    likelihood_row(a, b, c, d, set.records[ix(s)], row);
  }
}

void emibskin(std::int32_t n, std::int32_t nshared, const Ibs_table& table, double& k0, double& k1,
              double& k2, std::int32_t plevel) {
  using formatter::fw;
  k0 = 0.4, k1 = 0.3, k2 = 0.3;
  // The log-likelihood is only shown in the trace.
  const bool trace = plevel >= 3;
  if (trace) outstream::line("! Iter k0 k1 k2 loglik");
  const double div = static_cast<double>(nshared);
  for (std::int32_t it = 1;; ++it) {
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, loglik = 0.0;
    for (std::int32_t r = 1; r <= n && ix(r) < table.size(); ++r) {
      const auto& row = table[ix(r)];
      const double t0 = k0 * row[0], t1 = k1 * row[1], t2 = k2 * row[2];
      const double t = t0 + t1 + t2;
      if (t == 0.0) continue;
      if (trace) loglik += std::log(t);
      s0 += t0 / t, s1 += t1 / t, s2 += t2 / t;
    }
    const double n0 = s0 / div, n1 = s1 / div, n2 = s2 / div;
    const double change = std::fabs(k0 - n0) + std::fabs(k1 - n1) + std::fabs(k2 - n2);
    k0 = n0, k1 = n1, k2 = n2;
    if (plevel >= 3)
      outstream::line("! " + formatter::iw(it, 4) + " " + fw(k0, 12, 5) + " " + fw(k1, 12, 5) + " " +
                      fw(k2, 12, 5) + " " + fw(loglik, 12, 5));
    if (!(change > 0.0001)) break;
  }
}

namespace {

// One pair's estimates.
struct Estimate {
  std::int32_t nshared = 0;
  double k0 = 0.0, k1 = 0.0, k2 = 0.0;
};

// The EM of emibskin without its trace, for the many pairs of one command:
// the rows held by column, four at a time, each with a weight (the number
// of the pair's markers whose row it is), and the rows of a pair sharing
// no allele (likelihood under IBD 0 only, each adding exactly 1 to the
// IBD-0 sum while k0 > 0) counted instead of summed.  A weight w adds w
// times what one such row adds, so that the sums are emibskin's up to the
// order of their terms.  Rows of zeros add nothing but still count in the
// divisor, as there.
class Em_rows {
 public:
  void clear() {
    l0_.clear(), l1_.clear(), l2_.clear(), w_.clear();
    ibs0_ = 0;
  }
  void add(const std::array<double, 3>& row, std::int32_t weight = 1) {
    if (row[1] == 0.0 && row[2] == 0.0) {
      if (row[0] > 0.0) ibs0_ += weight;
      return;
    }
    l0_.push_back(row[0]);
    l1_.push_back(row[1]);
    l2_.push_back(row[2]);
    w_.push_back(static_cast<double>(weight));
  }
  void fit(std::int32_t nshared, double& k0, double& k1, double& k2);
  // The sums of one pass over the first n rows and the rows of IBD 0 alone.
  void sums(std::size_t n, double k0, double k1, double k2, double& s0, double& s1, double& s2) const;
  std::size_t size() const { return l0_.size(); }

 private:
  std::vector<double> l0_, l1_, l2_, w_;
  std::int64_t ibs0_ = 0;
};

typedef double v4d __attribute__((vector_size(32)));

__attribute__((target_clones("avx2", "default")))
void em_sums(const double* l0, const double* l1, const double* l2, const double* w, std::size_t n, double k0,
             double k1, double k2, double& s0, double& s1, double& s2) {
  const v4d zero = {0.0, 0.0, 0.0, 0.0};
  v4d a0 = zero, a1 = zero, a2 = zero;
  std::size_t r = 0;
  for (; r + 4 <= n; r += 4) {
    v4d x0, x1, x2, wr;
    __builtin_memcpy(&x0, l0 + r, sizeof x0);
    __builtin_memcpy(&x1, l1 + r, sizeof x1);
    __builtin_memcpy(&x2, l2 + r, sizeof x2);
    __builtin_memcpy(&wr, w + r, sizeof wr);
    const v4d t0 = k0 * x0, t1 = k1 * x1, t2 = k2 * x2;
    const v4d t = t0 + t1 + t2;
    const v4d inv = t != 0.0 ? wr / t : zero;
    a0 += t0 * inv;
    a1 += t1 * inv;
    a2 += t2 * inv;
  }
  s0 = a0[0] + a0[1] + a0[2] + a0[3];
  s1 = a1[0] + a1[1] + a1[2] + a1[3];
  s2 = a2[0] + a2[1] + a2[2] + a2[3];
  for (; r < n; ++r) {
    const double t0 = k0 * l0[r], t1 = k1 * l1[r], t2 = k2 * l2[r];
    const double t = t0 + t1 + t2;
    if (t == 0.0) continue;
    const double inv = w[r] / t;
    s0 += t0 * inv, s1 += t1 * inv, s2 += t2 * inv;
  }
}

void Em_rows::sums(std::size_t n, double k0, double k1, double k2, double& s0, double& s1, double& s2) const {
  em_sums(l0_.data(), l1_.data(), l2_.data(), w_.data(), n, k0, k1, k2, s0, s1, s2);
  if (k0 > 0.0) s0 += static_cast<double>(ibs0_);
}

// The EM loop of the all-pairs forms: from 0.4, 0.3, 0.3, each pass's
// posterior sums (pass(k0, k1, k2, s0, s1, s2), false when it cannot give
// them) divided by nshared, until the summed change is at most 0.0001 or
// not a number.  False when a pass failed, or, with strict, when the change
// was not a number (the caller then fits the rows themselves).
template <class Pass>
bool em_loop(std::int32_t nshared, double& k0, double& k1, double& k2, bool strict, Pass&& pass) {
  k0 = 0.4, k1 = 0.3, k2 = 0.3;
  const double div = static_cast<double>(nshared);
  for (;;) {
    double s0 = 0.0, s1 = 0.0, s2 = 0.0;
    if (!pass(k0, k1, k2, s0, s1, s2)) return false;
    const double n0 = s0 / div, n1 = s1 / div, n2 = s2 / div;
    const double change = std::fabs(k0 - n0) + std::fabs(k1 - n1) + std::fabs(k2 - n2);
    if (strict && !std::isfinite(change)) return false;
    k0 = n0, k1 = n1, k2 = n2;
    if (!(change > 0.0001)) return true;
  }
}

void Em_rows::fit(std::int32_t nshared, double& k0, double& k1, double& k2) {
  (void)em_loop(nshared, k0, k1, k2, false, [&](double a, double b, double c, double& s0, double& s1, double& s2) {
    sums(l0_.size(), a, b, c, s0, s1, s2);
    return true;
  });
}

// The rows of two-allele markers come in three families of one parameter
// each, up to a factor that the EM's posteriors do not see:
//   both homozygous for an allele of frequency x          x^2 : x : 1
//   a homozygote for an allele of frequency x beside a
//   heterozygote sharing it                               2x  : 1 : 0
//   both heterozygous alike, y the product of the
//   two frequencies                                       4y  : 1 : 2
// A pass sums n / T(x) over a family's rows (n the markers of the row,
// T = k0 L0 + k1 L1 + k2 L2 of degree 2 or 1 in x), and from those sums
// (and that of n x / T for the first family) every posterior sum follows:
// the three posteriors of a row add to 1.  With k0 > 0 the coefficients of
// T are positive, so its roots lie at or left of 0 while every parameter is
// positive: over an octave [c - h, c + h) of parameters, h = c / 3,
// 1 / T(c + h t) is a power series in t (|t| < 1) whose terms shrink at
// least threefold, and 37 of them hold it to about 1e-16 of the octave's
// sum.  A pair's rows are therefore gathered once into the moments
// (sums of n t^m) of each octave, and a pass costs the octaves times the
// terms instead of the rows: the same pass to rounding.
namespace em_octaves {

constexpr int terms = 37;          // of the series, beta_0 .. beta_36
constexpr std::size_t powers = 40;  // moments 0 .. 37 (n x / T needs one more), padded
constexpr int octaves = 60;        // parameters from 2^-59 up to 2
enum Family : std::int8_t { none = 0, hom_same = 1, hom_het = 2, het_het = 3 };

// The octave of parameter x (0 for [1, 2), 1 for [0.5, 1), ...) and its t,
// exact: x = f 2^e with f in [0.5, 1) gives t = 4f - 3.  -1 when x is
// outside the octaves held.
inline int octave(double x, double& t) {
  if (!(x > 0.0) || !std::isfinite(x)) return -1;
  int e = 0;
  const double f = std::frexp(x, &e);
  const int o = 1 - e;
  if (o < 0 || o >= octaves) return -1;
  t = 4.0 * f - 3.0;
  return o;
}

// The family of a two-allele row, given what the genotypes make it and its
// parameter, when the row is that family's shape within rounding; none
// otherwise (a frequency the look-up could not find, a parameter out of
// range), the row then summed as it is.
inline Family check(Family f, double x, const std::array<double, 3>& row) {
  double t = 0.0;
  if (f == none || octave(x, t) < 0 || !(row[1] > 0.0)) return none;
  const std::array<double, 3> shape = f == hom_same ? std::array<double, 3>{x * x, x, 1.0}
                                      : f == hom_het ? std::array<double, 3>{2.0 * x, 1.0, 0.0}
                                                     : std::array<double, 3>{4.0 * x, 1.0, 2.0};
  for (int j = 0; j < 3; ++j) {
    const double a = row[ix(j)] * shape[1], b = shape[ix(j)] * row[1];
    if ((a == 0.0) != (b == 0.0) || std::fabs(a - b) > 1e-12 * std::max(std::fabs(a), std::fabs(b)))
      return none;
  }
  return f;
}

// The octaves of one command, family after family, as lanes: lane
// base[f] + o is octave o of family f; their count padded to a multiple
// of 4 (the padding lanes hold no rows).
// Each lane's T(x) = k0 L0(x) + k1 L1(x) + k2 L2(x) about its centre c,
// x = c + u, is given by constants (series_coefficients):
//   x^2 : x : 1   c0 = c^2 k0 + c k1 + k2, c1 = 2c k0 + k1, c2 = k0
//   2x : 1 : 0    c0 = 2c k0 + k1,         c1 = 2 k0
//   4x : 1 : 2    c0 = 4c k0 + k1 + 2 k2,  c1 = 4 k0
// and a padding lane T = 1.
struct Lanes {
  static constexpr std::size_t most = 3 * octaves + 3;  // lanes at most, padding included
  std::size_t count = 0;
  std::array<std::size_t, 4> base{}, used{};  // [family] its first lane, its octaves
  std::vector<double> centre, half;           // 1.5 2^-o, 0.5 2^-o
  std::vector<double> a, b, c, d, e, f, g;    // the constants of series_coefficients
  // Lays out the lanes for families of octaves 0 .. used[f] - 1.
  void lay_out(const std::array<std::size_t, 4>& octaves_used) {
    used = octaves_used;
    count = 0;
    for (auto* v : {&centre, &half, &a, &b, &c, &d, &e, &f, &g}) v->clear();
    const auto lane = [&](double x, double h, std::array<double, 7> k) {
      centre.push_back(x), half.push_back(h);
      a.push_back(k[0]), b.push_back(k[1]), c.push_back(k[2]), d.push_back(k[3]);
      e.push_back(k[4] * h), f.push_back(k[5] * h), g.push_back(k[6] * h * h);
      ++count;
    };
    for (int fam = 1; fam <= 3; ++fam) {
      base[ix(fam)] = count;
      double x = 1.5, h = 0.5;  // halved exactly
      for (std::size_t o = 0; o < used[ix(fam)]; ++o, x *= 0.5, h *= 0.5) {
        if (fam == hom_same) lane(x, h, {x * x, x, 1.0, 0.0, 2.0 * x, 1.0, 1.0});
        if (fam == hom_het) lane(x, h, {2.0 * x, 1.0, 0.0, 0.0, 2.0, 0.0, 0.0});
        if (fam == het_het) lane(x, h, {4.0 * x, 1.0, 2.0, 0.0, 4.0, 0.0, 0.0});
      }
    }
    while (count % 4 != 0) lane(1.0, 0.0, {0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0});
  }
};

// Four doubles at any place of an array of doubles, read and written in place.
typedef double v4 __attribute__((vector_size(32), aligned(8), may_alias));
inline v4& at4(double* p) { return *reinterpret_cast<v4*>(p); }
inline const v4& at4(const double* p) { return *reinterpret_cast<const v4*>(p); }

// Adds w[r] [1, t, t^2, ...] at t = t[r] to the powers moments of lane
// lane[r] (acc[lane * powers ..]), for the n rows r; two chains of powers
// a row, eight apart.
// Rows of one lane in a run are summed in registers, the lane's moments
// written once a run.
__attribute__((target_clones("fma", "default")))
void add_powers(double* __restrict acc, const std::int32_t* __restrict lane, const double* __restrict t,
                const double* __restrict w, std::size_t n) {
  constexpr std::size_t vectors = powers / 4;
  for (std::size_t r = 0; r < n;) {
    const std::int32_t here = lane[r];
    v4 sum[vectors] = {};
    for (; r < n && lane[r] == here; ++r) {
      const double x = t[r], x2 = x * x, x4 = x2 * x2, x8 = x4 * x4;
      v4 p = {w[r], w[r] * x, w[r] * x2, w[r] * x2 * x};
      v4 q = p * x4;
#pragma GCC unroll 16
      for (std::size_t j = 0; j < vectors; j += 2, p *= x8, q *= x8) sum[j] += p, sum[j + 1] += q;
    }
    double* a = acc + ix(here) * powers;
#pragma GCC unroll 16
    for (std::size_t j = 0; j < vectors; ++j) at4(a + 4 * j) += sum[j];
  }
}

// The coefficients of every lane's series at k0, k1, k2: T = c0 + c1 u +
// c2 u^2 about the lane's centre, u = h t, with c0 = a k0 + b k1 + c k2 +
// d, c1 h = e k0 + f k1, c2 h^2 = g k0 (the lane's constants); inv =
// 1 / c0, r1 = -c1 h / c0, r2 = -c2 h^2 / c0.  False when some c0 is not
// positive.
__attribute__((target_clones("fma", "default")))
bool series_coefficients(const double* __restrict k, std::size_t lanes, const double* __restrict a,
                         const double* __restrict b, const double* __restrict c, const double* __restrict d,
                         const double* __restrict e, const double* __restrict f, const double* __restrict g,
                         double* __restrict inv, double* __restrict r1, double* __restrict r2) {
  const double k0 = k[0], k1 = k[1], k2 = k[2];
  double least = 1.0;
  for (std::size_t l = 0; l < lanes; ++l) {
    const double c0 = a[l] * k0 + b[l] * k1 + c[l] * k2 + d[l];
    least = std::min(least, c0);
    inv[l] = 1.0 / c0;
    r1[l] = -(e[l] * k0 + f[l] * k1) * inv[l];
    r2[l] = -(g[l] * k0) * inv[l];
  }
  return least > 0.0;
}

// One lane's series, four numbers side by side: beta_0 = inv, beta_m = p1
// beta_(m-1) + p2 beta_(m-2); s = sum beta_m mu_m, t = sum beta_m mu_(m+1),
// mu_m at mu + m * step.
struct Chain {
  v4 p1, p2, beta, before, s, t;
  const double* mu;
};
[[gnu::always_inline]] inline Chain chain_start(v4 inv, v4 p1, v4 p2, const double* mu, std::size_t step) {
  return {p1, p2, inv, v4{}, inv * at4(mu), inv * at4(mu + step), mu};
}
// The terms of chains a and b, interleaved so that each hides the other's
// latency.
[[gnu::always_inline]] inline void run_chains(Chain& a, Chain& b, std::size_t step) {
  for (int m = 1; m < terms; ++m) {
    const double* ra = a.mu + ix(m) * step;
    const double* rb = b.mu + ix(m) * step;
    const v4 na = a.p1 * a.beta + a.p2 * a.before, nb = b.p1 * b.beta + b.p2 * b.before;
    a.before = a.beta, a.beta = na, b.before = b.beta, b.beta = nb;
    a.s += na * at4(ra), b.s += nb * at4(rb);
    a.t += na * at4(ra + step), b.t += nb * at4(rb + step);
  }
}
[[gnu::always_inline]] inline void run_chain(Chain& a, std::size_t step) {
  for (int m = 1; m < terms; ++m) {
    const double* ra = a.mu + ix(m) * step;
    const v4 na = a.p1 * a.beta + a.p2 * a.before;
    a.before = a.beta, a.beta = na;
    a.s += na * at4(ra);
    a.t += na * at4(ra + step);
  }
}

// The series sums of every lane: s = sum beta_m mu_m, s1 = sum beta_m
// mu_(m+1), beta_0 = inv, beta_m = r1 beta_(m-1) + r2 beta_(m-2); mu at
// [m * lanes + l].  Eight lanes at a time, their two chains interleaved.
__attribute__((target_clones("fma", "default")))
void series_sums(const double* __restrict mu, std::size_t lanes, const double* __restrict inv,
                 const double* __restrict r1, const double* __restrict r2, double* __restrict s,
                 double* __restrict s1) {
  std::size_t l = 0;
  for (; l + 8 <= lanes; l += 8) {
    Chain a = chain_start(at4(inv + l), at4(r1 + l), at4(r2 + l), mu + l, lanes);
    Chain b = chain_start(at4(inv + l + 4), at4(r1 + l + 4), at4(r2 + l + 4), mu + l + 4, lanes);
    run_chains(a, b, lanes);
    at4(s + l) = a.s, at4(s + l + 4) = b.s, at4(s1 + l) = a.t, at4(s1 + l + 4) = b.t;
  }
  for (; l < lanes; l += 4) {
    Chain a = chain_start(at4(inv + l), at4(r1 + l), at4(r2 + l), mu + l, lanes);
    run_chain(a, lanes);
    at4(s + l) = a.s, at4(s1 + l) = a.t;
  }
}

// The posterior sums of a pass from the lanes' series sums (lane l's at
// s[l * stride], s1[l * stride]) and the rows of each family, added to s0,
// s1, s2; false when they are not finite numbers.
inline bool add_family_sums(const Lanes& ln, const std::array<double, 4>& total, const double* s, const double* s1,
                            std::size_t stride, double k1, double k2, double& s0, double& t1, double& t2) {
  std::array<double, 4> a{}, b{};
  for (int f = 1; f <= 3; ++f)
    for (std::size_t o = 0, l = ln.base[ix(f)]; o < ln.used[ix(f)]; ++o, ++l)
      a[ix(f)] += s[l * stride], b[ix(f)] += ln.centre[l] * s[l * stride] + ln.half[l] * s1[l * stride];
  if (!std::isfinite(a[1] + a[2] + a[3] + b[1])) return false;
  s0 += total[1] - k1 * b[1] - k2 * a[1], t1 += k1 * b[1], t2 += k2 * a[1];
  s0 += total[2] - k1 * a[2], t1 += k1 * a[2];
  s0 += total[3] - (k1 + 2.0 * k2) * a[3], t1 += k1 * a[3], t2 += 2.0 * k2 * a[3];
  return true;
}

// A lane whose T is of degree 1 in its parameter (c2 = 0, so that r2 = 0):
// beta_m = r1 beta_(m-1), the term in beta_(m-2) adding exactly nothing,
// and only the sum s, the one add_family_sums reads of such a lane.
struct Line {
  v4 p1, beta, s;
  const double* mu;
};
// The terms of `count` such lanes, interleaved.
template <std::size_t count>
[[gnu::always_inline]] inline void run_lines(Line* ln, std::size_t step) {
  for (int m = 1; m < terms; ++m) {
#pragma GCC unroll 4
    for (std::size_t j = 0; j < count; ++j) {
      ln[j].beta = ln[j].p1 * ln[j].beta;
      ln[j].s += ln[j].beta * at4(ln[j].mu + ix(m) * step);
    }
  }
}

// The series of four pairs side by side, each pair its own k0, k1, k2
// (k[pair], k[4 + pair], k[8 + pair]): series_coefficients and series_sums lane by lane,
// the same operations on each pair's numbers.  inv, r1, r2, s, t at
// [l * 4 + pair], the moments at [(m * lanes + l) * 4 + pair]; least holds
// each pair's smallest c0 (from 1).  The lanes past the first `quadratic`
// (those of the families whose T is of degree 1) have no sum t: it is left 0.
__attribute__((target_clones("fma", "default")))
void series_four(const double* __restrict k, std::size_t lanes, std::size_t quadratic, const double* __restrict a,
                 const double* __restrict b, const double* __restrict c, const double* __restrict d,
                 const double* __restrict e, const double* __restrict f, const double* __restrict g,
                 const double* __restrict mu, double* __restrict s, double* __restrict t,
                 double* __restrict least_out) {
  const v4 k0 = at4(k), k1 = at4(k + 4), k2 = at4(k + 8);
  v4 least = {1.0, 1.0, 1.0, 1.0};
  // Every lane's coefficients first, in one loop as series_coefficients
  // makes them, so that each is rounded alike wherever its chain runs.
  v4 inv[Lanes::most], p1[Lanes::most], p2[Lanes::most];
  for (std::size_t l = 0; l < lanes; ++l) {
    const v4 c0 = a[l] * k0 + b[l] * k1 + c[l] * k2 + d[l];
    least = c0 < least ? c0 : least;
    inv[l] = 1.0 / c0;
    p1[l] = -(e[l] * k0 + f[l] * k1) * inv[l];
    p2[l] = -(g[l] * k0) * inv[l];
  }
  std::size_t l = 0;
  // Two lanes at a time, their chains interleaved (as series_sums does);
  // a last quadratic lane of an odd count is paired with the next lane, as
  // every lane once was.
  const std::size_t step = lanes * 4;
  for (; l + 2 <= lanes && l < quadratic; l += 2) {
    Chain ca = chain_start(inv[l], p1[l], p2[l], mu + l * 4, step);
    Chain cb = chain_start(inv[l + 1], p1[l + 1], p2[l + 1], mu + l * 4 + 4, step);
    run_chains(ca, cb, step);
    at4(s + l * 4) = ca.s, at4(s + l * 4 + 4) = cb.s, at4(t + l * 4) = ca.t, at4(t + l * 4 + 4) = cb.t;
  }
  for (; l < quadratic; ++l) {
    Chain ca = chain_start(inv[l], p1[l], p2[l], mu + l * 4, step);
    run_chain(ca, step);
    at4(s + l * 4) = ca.s, at4(t + l * 4) = ca.t;
  }
  // The lanes of degree 1, four at a time: their chains are short of work
  // each, so that more of them run side by side.
  for (; l + 4 <= lanes; l += 4) {
    Line x[4];
    for (std::size_t j = 0; j < 4; ++j) x[j] = {p1[l + j], inv[l + j], inv[l + j] * at4(mu + (l + j) * 4), mu + (l + j) * 4};
    run_lines<4>(x, step);
    for (std::size_t j = 0; j < 4; ++j) at4(s + (l + j) * 4) = x[j].s, at4(t + (l + j) * 4) = v4{};
  }
  for (; l < lanes; ++l) {
    Line x[1] = {{p1[l], inv[l], inv[l] * at4(mu + l * 4), mu + l * 4}};
    run_lines<1>(x, step);
    at4(s + l * 4) = x[0].s, at4(t + l * 4) = v4{};
  }
  at4(least_out) = least;
}

// A pair's moments, lane by lane.
class Moments {
 public:
  // Starts a pair of `rows` rows on the command's lanes.
  void clear(const Lanes& lanes, std::size_t rows) {
    lanes_ = &lanes;
    acc_.assign(lanes.count * powers, 0.0);
    total_ = {};
    if (lane_.size() < rows) lane_.resize(rows), t_.resize(rows), w_.resize(rows);
    rows_ = 0;
  }
  // Adds weight w of a row of family f in octave o whose parameter has t.
  void add(Family f, int o, double t, double w) {
    lane_[rows_] = static_cast<std::int32_t>(lanes_->base[ix(f)]) + o, t_[rows_] = t, w_[rows_] = w;
    ++rows_;
    total_[ix(f)] += w;
  }
  // The moments' room itself, for rows of weight 1 summed straight into
  // it (stream_powers); done with the rows of each family.
  double* moments_room() { return acc_.data(); }
  void moments_written(const std::array<double, 4>& totals) {
    rows_ = 0;
    total_ = totals;
    finish();
  }
  // Sums the rows added into the moments, in the layout of the passes.
  void finish() {
    add_powers(acc_.data(), lane_.data(), t_.data(), w_.data(), rows_);
    const std::size_t n = lanes_->count;
    mu_.resize(n * powers);
    for (std::size_t l = 0; l < n; ++l)
      for (std::size_t m = 0; m < powers; ++m) mu_[m * n + l] = acc_[l * powers + m];
    inv_.resize(n), r1_.resize(n), r2_.resize(n), s_.resize(n), s1_.resize(n);
  }
  // Adds the posterior sums of one pass at k0, k1, k2 to s0, s1, s2.
  // False (the sums then unusable) when k0 is not positive or a sum fails.
  bool pass(double k0, double k1, double k2, double& s0, double& s1, double& s2) {
    if (!(k0 > 0.0)) return false;
    const Lanes& ln = *lanes_;
    const double k[3] = {k0, k1, k2};
    if (!series_coefficients(k, ln.count, ln.a.data(), ln.b.data(), ln.c.data(), ln.d.data(), ln.e.data(),
                             ln.f.data(), ln.g.data(), inv_.data(), r1_.data(), r2_.data()))
      return false;
    series_sums(mu_.data(), ln.count, inv_.data(), r1_.data(), r2_.data(), s_.data(), s1_.data());
    return add_family_sums(ln, total_, s_.data(), s1_.data(), 1, k1, k2, s0, s1, s2);
  }
  // The moments, [m * lanes + l], and the rows of each family.
  const std::vector<double>& mu() const { return mu_; }
  const std::array<double, 4>& totals() const { return total_; }

 private:
  const Lanes* lanes_ = nullptr;
  std::vector<double> acc_, mu_, inv_, r1_, r2_, s_, s1_;
  std::vector<std::int32_t> lane_;  // the rows added: lane, t, weight
  std::vector<double> t_, w_;
  std::size_t rows_ = 0;
  std::array<double, 4> total_{};
};

}  // namespace em_octaves

// The EM of Em_rows::fit with the rows past the first `plain` summed from
// their octaves' moments; false (estimates unusable) when a pass cannot be
// summed so, the caller then fitting the rows themselves.
bool fit_octaves(const Em_rows& rows, std::size_t plain, em_octaves::Moments& moments,
                 std::int32_t nshared, double& k0, double& k1, double& k2) {
  return em_loop(nshared, k0, k1, k2, true, [&](double a, double b, double c, double& s0, double& s1, double& s2) {
    rows.sums(plain, a, b, c, s0, s1, s2);
    return moments.pass(a, b, c, s0, s1, s2);
  });
}

// A thread's room for the pairs it estimates: the EM rows and the count of
// each distinct row among the pair's two-allele markers.
struct Pair_room {
  Em_rows rows;
  em_octaves::Moments moments;
  std::vector<std::int32_t> count;    // by row class, zero between pairs
  std::vector<std::int32_t> touched;  // the classes met, in the order met
  // The classes met that belong to a family, in the order met, with their counts.
  std::vector<std::pair<std::int32_t, std::int32_t>> family_counts;
};

// Adds n to the count of class c, listing c in met when it is met first.
inline void tally(std::int32_t c, std::int32_t n, std::int32_t* __restrict count, std::int32_t* __restrict met,
                  std::size_t& nmet) {
  const std::int32_t before = count[ix(c)];
  count[ix(c)] = before + n;
  met[nmet] = c;
  nmet += static_cast<std::size_t>((before == 0) & (n != 0));
}

// A pair's counts of the nine genotype pairs (x, y: copies of the second
// allele) at the slots of one word, whose bits of each genotype are a[x]
// and b[y]: each count that is not zero is added to its class in cls (the
// word's group's 16 classes), a class met for the first time listed in met.
// With paired, each group's pairs (x, y) and (y, x) are of one class (the
// rows of likelihood_row are symmetric): six counts a word instead of
// nine, the classes met in the same order.  Returns the slots the words
// hold typed in both.
__attribute__((target_clones("popcnt", "default")))
std::int32_t count_words(const std::uint64_t* __restrict a, const std::uint64_t* __restrict b,
                         const std::int32_t* __restrict group, const std::int32_t* __restrict classes,
                         std::size_t words, bool paired, std::int32_t* __restrict count,
                         std::int32_t* __restrict met, std::size_t& nmet) {
  std::int32_t shared = 0;
  for (std::size_t w = 0; w < words; ++w, a += 3, b += 3) {
    const std::int32_t* cls = classes + ix(group[w]) * 16;
    const auto n = [&](int x, int y) { return static_cast<std::int32_t>(std::popcount(a[x] & b[y])); };
    if (paired) {
      // In the order of the nine: (0,0), (0,1)|(1,0), (0,2)|(2,0), (1,1),
      // (1,2)|(2,1), (2,2).
      const std::int32_t c[6] = {n(0, 0), n(0, 1) + n(1, 0), n(0, 2) + n(2, 0), n(1, 1), n(1, 2) + n(2, 1), n(2, 2)};
      tally(cls[0], c[0], count, met, nmet);
      tally(cls[1], c[1], count, met, nmet);
      tally(cls[2], c[2], count, met, nmet);
      tally(cls[5], c[3], count, met, nmet);
      tally(cls[6], c[4], count, met, nmet);
      tally(cls[10], c[5], count, met, nmet);
      shared += c[0] + c[1] + c[2] + c[3] + c[4] + c[5];
      continue;
    }
    for (int x = 0; x < 3; ++x)
      for (int y = 0; y < 3; ++y) {
        const std::int32_t k = n(x, y);
        tally(cls[x * 4 + y], k, count, met, nmet);
        shared += k;
      }
  }
  return shared;
}

// A pair's rows at the markers of words held one marker a bit (in order),
// the genotypes' bits a[x], b[y] (copies of the second allele), counted: a
// marker typed in both gives one row, of IBD 0 alone (x + y = 2 with x !=
// 1, counted in ibs0) or of a family, at one of five places (lanes [5 i ..]
// of marker i: hom_same at the first allele, at the second, hom_het at the
// first, at the second, het_het; ts [3 i ..]: of the first allele, the
// second, their product); per[j] counts the rows of each.  Returns the rows
// of the families.
__attribute__((target_clones("popcnt", "default")))
std::size_t count_markers(const std::uint64_t* __restrict a, const std::uint64_t* __restrict b, std::size_t words,
                          std::int64_t& ibs0, std::array<std::int64_t, 5>& per) {
  static constexpr int combos[6][3] = {{0, 0, 0}, {2, 2, 1}, {0, 1, 2}, {1, 0, 2}, {2, 1, 3}, {1, 2, 3}};
  std::size_t n = 0;
  for (std::size_t w = 0; w < words; ++w, a += 3, b += 3) {
    ibs0 += std::popcount(a[0] & b[2]) + std::popcount(a[2] & b[0]);
    for (const auto& c : combos) {
      const auto k = static_cast<std::int64_t>(std::popcount(a[c[0]] & b[c[1]]));
      per[ix(c[2])] += k;
      n += static_cast<std::size_t>(k);
    }
    const auto k = static_cast<std::int64_t>(std::popcount(a[1] & b[1]));
    per[4] += k;
    n += static_cast<std::size_t>(k);
  }
  return n;
}

// Those rows of the families, word by word and place by place in marker
// order, summed as add_powers sums rows (weight 1, a lane's run of rows in
// registers) straight into the moments acc.
__attribute__((target_clones("fma", "default")))
void stream_powers(const std::uint64_t* __restrict a, const std::uint64_t* __restrict b, std::size_t words,
                   const std::int32_t* __restrict lanes, const double* __restrict ts, double* __restrict acc) {
  using em_octaves::at4, em_octaves::powers, em_octaves::v4;
  static constexpr int combos[7][4] = {{0, 0, 0, 0}, {2, 2, 1, 1}, {0, 1, 2, 0}, {1, 0, 2, 0},
                                       {2, 1, 3, 1}, {1, 2, 3, 1}, {1, 1, 4, 2}};
  constexpr std::size_t vectors = powers / 4;
  std::int32_t here = -1;
  v4 sum[vectors] = {};
  const auto flush = [&] {
    if (here < 0) return;
    double* at = acc + ix(here) * powers;
#pragma GCC unroll 16
    for (std::size_t j = 0; j < vectors; ++j) at4(at + 4 * j) += sum[j];
  };
  for (std::size_t w = 0; w < words; ++w, a += 3, b += 3) {
    for (const auto& c : combos) {
      for (std::uint64_t mask = a[c[0]] & b[c[1]]; mask != 0; mask &= mask - 1) {
        const std::size_t i = w * 64 + static_cast<std::size_t>(std::countr_zero(mask));
        const std::int32_t lane = lanes[i * 5 + ix(c[2])];
        if (lane != here) {
          flush();
          here = lane;
#pragma GCC unroll 16
          for (std::size_t j = 0; j < vectors; ++j) sum[j] = v4{};
        }
        const double x = ts[i * 3 + ix(c[3])], x2 = x * x, x4 = x2 * x2, x8 = x4 * x4;
        const double one = 1.0;
        v4 p = {one, one * x, one * x2, one * x2 * x};
        v4 q = p * x4;
#pragma GCC unroll 16
        for (std::size_t j = 0; j < vectors; j += 2, p *= x8, q *= x8) sum[j] += p, sum[j + 1] += q;
      }
    }
  }
  flush();
}

// The genotypes of a list of individuals over the marker set, held for the
// all-pairs forms.  A two-allele row depends only on the genotypes and the
// two frequencies, so that many slots share each row: slots of the same two
// frequencies form a group, whose nine rows are made once, and the distinct
// rows are numbered once (classes).  The slots of a group are held in words
// of up to 64, each individual's genotypes at a word as three bit sets (no
// copy of the second allele, one, two), so that a pair's counts of each
// class come from a few popcounts a word, and its EM runs over the classes
// its markers meet, each weighted by how many of them meet it.  The rows of
// slots of more alleles are made per pair from their alleles.  The rows come
// from likelihood_row either way, so that a pair's table is the one
// ibskin_one fills, without its rows of zeros.  The classes are followed by
// two that are not rows: a row of IBD 0 alone and a row of zeros.
class Pair_tables {
  using Form = std::pair<em_octaves::Family, double>;

 public:
  // Marks of the classes that are not rows while the rows are numbered; a
  // group's 16 classes are those of the genotypes 0 to 3, the last unseen
  // (never counted: unseen genotypes have no bit).
  static constexpr std::int32_t ibs0_class = -1, zero_class = -2, unseen_class = -3;
  static constexpr int unseen = 3;

  Pair_tables(const std::vector<std::int32_t>& list, std::int32_t n, const std::vector<std::int32_t>& locpos,
              const alleles_class::Allele_array& set, const ped_class::Ped_data& work)
      : set_(set), m_(ix(set.n)) {
    // The groups first, then the words of each group's slots.
    Row_classes classes(classes_, class_, forms_);
    std::vector<std::int32_t> group(m_ + 1, -1);
    many_.assign(m_ + 1, 0);
    for (std::size_t s = 1; s <= m_; ++s) {
      if (set.records[s].nall == 2)
        group[s] = classes.slot(set.records[s]);
      else
        many_[s] = ++nmany_, many_slots_.push_back(s);
    }
    const std::size_t groups = class_.size() / 16;
    // The octave and t of each row that belongs to a family, and the lanes
    // of the octaves met.
    octave_.assign(classes_.size(), -1);
    t_.assign(classes_.size(), 0.0);
    std::array<std::size_t, 4> used{};
    for (std::size_t c = 0; c < classes_.size(); ++c) {
      if (forms_[c].first == em_octaves::none) continue;
      const int o = em_octaves::octave(forms_[c].second, t_[c]);
      octave_[c] = o;
      std::size_t& u = used[ix(forms_[c].first)];
      u = std::max(u, ix(o) + 1);
    }
    lanes_.lay_out(used);
    // Where few slots share their frequencies (a sample of many members
    // with a few genotypes missing here and there), counting classes costs
    // more than it saves: the slots are then held in order, one a bit, each
    // with its lanes, and a pair's rows are streamed straight into their
    // lanes.  A slot whose rows are not all of a family is summed as the
    // slots of more alleles are.
    std::size_t two = 0;
    for (std::size_t s = 1; s <= m_; ++s) two += group[s] >= 0;
    by_marker_ = two >= 64 && groups * 4 > two;
    if (by_marker_) {
      // The classes keep their marks: only the grouped road counts them.
      lay_out_markers(list, n, locpos, work, group);
      return;
    }
    std::vector<std::int32_t> members(groups + 1, 0);
    for (std::size_t s = 1; s <= m_; ++s)
      if (group[s] >= 0) ++members[ix(group[s])];
    std::vector<std::size_t> first_word(groups + 1, 0);
    for (std::size_t gr = 0; gr < groups; ++gr) {
      first_word[gr + 1] = first_word[gr] + (ix(members[gr]) + 63) / 64;
      word_group_.insert(word_group_.end(), first_word[gr + 1] - first_word[gr], static_cast<std::int32_t>(gr));
    }
    words_ = first_word[groups];
    std::vector<std::size_t> filled(groups, 0), word(m_ + 1, 0);
    std::vector<unsigned> bit(m_ + 1, 0);
    for (std::size_t s = 1; s <= m_; ++s) {
      if (group[s] < 0) continue;
      const std::size_t gr = ix(group[s]), at = filled[gr]++;
      word[s] = first_word[gr] + at / 64, bit[s] = static_cast<unsigned>(at % 64);
    }
    read_genotypes(list, n, locpos, work, word, bit);
    const auto k = static_cast<std::int32_t>(classes_.size());
    for (std::int32_t& c : class_)
      if (c < 0) c = k - 1 - c;
    paired_ = true;
    for (std::size_t gr = 0; gr < groups; ++gr) {
      const std::int32_t* cls = class_.data() + gr * 16;
      paired_ = paired_ && cls[1] == cls[4] && cls[2] == cls[8] && cls[6] == cls[9];
    }
  }

  // Reads every genotype of the list: those of the slots held as bits
  // into word[s], bit[s], the others' alleles.
  void read_genotypes(const std::vector<std::int32_t>& list, std::int32_t n, const std::vector<std::int32_t>& locpos,
                      const ped_class::Ped_data& work, const std::vector<std::size_t>& word,
                      const std::vector<unsigned>& bit) {
    planes_.assign(ix(n) * words_ * 3, 0);
    // The genotypes of the other slots are read here too, so that the
    // threads never read the store (a store on file is not theirs to read);
    // an allele 0 marks a genotype not seen.
    alleles_.assign(ix(n) * ix(nmany_) * 2, 0);
    // A SNP of a fileset just read is taken from its .bed record, the
    // genotype of each code from the record's palette, as the store would
    // hold it once written.
    const ped_class::Pending_snps& pend = work.pending;
    std::vector<std::uint32_t> place(ix(n) + 1, 8u);
    if (pend.count > 0)
      for (std::int32_t g = 1; g <= n; ++g) place[ix(g)] = pending_snps::code_place(work, list[ix(g)]);
    // Individuals spread over the threads: each writes only his own bits.
    // A store on file is read by the caller alone.
    const bool on_file = work.slocus.storage_type == matrix_class::storage_file;
    // Blocks of 32 individuals, so that a block's bits stay in cache while
    // its codes of each record are read.
    const auto read_block = [&](std::size_t first, std::size_t last) {
    for (std::size_t s = 1; s <= m_; ++s) {
      const alleles_class::Allele_data& fr = set_.records[s];
      const std::int32_t q = locpos[ix(set_.loci[s])];
      const std::int32_t r = pending_snps::record_at(q, work);
      const unsigned char* record = r > 0 ? pend.records.get() + ix(r - 1) * pend.reclen : nullptr;
      for (auto g = static_cast<std::int32_t>(first) + 1; g <= static_cast<std::int32_t>(last); ++g) {
        std::int32_t a, b;
        if (record != nullptr) {
          const unsigned code = pending_snps::code_at(record, place[ix(g)]);
          if (code > 3) continue;
          a = pend.allele1[ix(r - 1)][code], b = pend.allele2[ix(r - 1)][code];
        } else {
          ped_class::get_geno(list[ix(g)], q, q + 1, work, a, b);
        }
        if (a < 1) continue;
        if (many_[s] == 0) {
          const auto copies = static_cast<std::size_t>((a == fr.alleles[2]) + (b == fr.alleles[2]));
          planes_[(ix(g - 1) * words_ + word[s]) * 3 + copies] |= std::uint64_t{1} << bit[s];
          continue;
        }
        std::int32_t* ab = alleles_.data() + (ix(g - 1) * ix(nmany_) + ix(many_[s] - 1)) * 2;
        ab[0] = a, ab[1] = b;
      }
    }
    };
    const auto read = [&](std::size_t first, std::size_t last) {
      for (std::size_t block = first; block < last; block += 32) read_block(block, std::min(last, block + 32));
    };
    if (on_file)
      read(0, ix(n));
    else
      parallel::for_ranges(ix(n), 8, read);
  }

  // The layout of slots held in order, one a bit (by_marker_); group[s] is
  // the group of a two-allele slot, -1 for others.
  void lay_out_markers(const std::vector<std::int32_t>& list, std::int32_t n, const std::vector<std::int32_t>& locpos,
                       const ped_class::Ped_data& work, const std::vector<std::int32_t>& group) {
    // The classes of a group's genotype pairs (x, y) at 4x + y, by the
    // lane places of count_markers, and the t of each.
    static constexpr int family_cells[5] = {0, 10, 1, 9, 5};
    static constexpr em_octaves::Family family_of[5] = {em_octaves::hom_same, em_octaves::hom_same,
                                                        em_octaves::hom_het, em_octaves::hom_het,
                                                        em_octaves::het_het};
    std::vector<std::size_t> word(m_ + 1, 0);
    std::vector<unsigned> bit(m_ + 1, 0);
    std::size_t markers = 0;
    group_of_ = group;
    // In order of the first allele's frequency, so that the rows a pair
    // streams into one lane come in runs.
    std::vector<std::size_t> order;
    for (std::size_t s = 1; s <= m_; ++s)
      if (group[s] >= 0) order.push_back(s);
    const auto first_freq = [&](std::size_t s) { return set_.records[s].freqs[1]; };
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t x, std::size_t y) { return first_freq(x) < first_freq(y); });
    for (const std::size_t s : order) {
      const std::int32_t* cls = class_.data() + ix(group[s]) * 16;
      // Every row of a family, the other allele of each homozygote seen
      // from it the same class, and no row of zeros.
      bool streamed = cls[2] == ibs0_class && cls[8] == ibs0_class && cls[4] == cls[1] && cls[6] == cls[9];
      for (int j = 0; j < 5 && streamed; ++j) {
        const std::int32_t c = cls[family_cells[j]];
        streamed = c >= 0 && forms_[ix(c)].first == family_of[j] && octave_[ix(c)] >= 0;
      }
      if (!streamed) {
        many_[s] = ++nmany_, many_slots_.push_back(s);
        continue;
      }
      word[s] = markers / 64, bit[s] = static_cast<unsigned>(markers % 64);
      for (int j = 0; j < 5; ++j) {
        const auto c = ix(cls[family_cells[j]]);
        marker_lanes_.push_back(static_cast<std::int32_t>(lanes_.base[ix(family_of[j])]) + octave_[c]);
      }
      for (const int cell : {0, 10, 5}) marker_t_.push_back(t_[ix(cls[cell])]);
      marker_slot_.push_back(static_cast<std::int32_t>(s));
      ++markers;
    }
    words_ = (markers + 63) / 64;
    read_genotypes(list, n, locpos, work, word, bit);
  }

  // The estimate of list positions g and h.
  Estimate estimate(std::int32_t g, std::int32_t h, Pair_room& room) const {
    Estimate e;
    if (prepare(g, h, room, e) && !fit_octaves(room.rows, room.rows.size(), room.moments, e.nshared, e.k0, e.k1, e.k2))
      fit_rows(g, h, room, e);
    return e;
  }

  // The first part of estimate: the pair's rows (those of the families
  // left out) and, when the families' rows are many, their moments.  True
  // when the EM is to run on those (e.nshared set); false when e is done.
  bool prepare(std::int32_t g, std::int32_t h, Pair_room& room, Estimate& e) const {
    Em_rows& rows = room.rows;
    rows.clear();
    room.family_counts.clear();
    e = Estimate{};
    if (by_marker_) return prepare_by_marker(g, h, room, e);
    const std::size_t k = classes_.size();
    std::vector<std::int32_t>& count = room.count;
    count.resize(k + 3, 0);
    // Each class met is listed once: clearing the counts costs what the
    // pair met, not the number of classes.
    room.touched.resize(k + 3);
    std::int32_t* met = room.touched.data();
    std::size_t nmet = 0;
    std::int32_t shared = count_words(planes_.data() + ix(g - 1) * words_ * 3, planes_.data() + ix(h - 1) * words_ * 3,
                                      word_group_.data(), class_.data(), words_, paired_, count.data(), met, nmet);
    shared += other_rows(g, h, rows);
    if (count[k] > 0) rows.add({1.0, 0.0, 0.0}, count[k]);
    // Rows of the families go last, so that the octaves can stand for them
    // while the rows before are summed as they are.
    std::vector<std::pair<std::int32_t, std::int32_t>>& family = room.family_counts;
    for (std::size_t t = 0; t < nmet; ++t) {
      const auto c = ix(met[t]);
      if (c < k && octave_[c] >= 0)
        family.emplace_back(met[t], count[c]);
      else if (c < k)
        rows.add(classes_[c], count[c]);
    }
    for (std::size_t t = 0; t < nmet; ++t) count[ix(met[t])] = 0;
    e.nshared = shared;
    if (family.size() >= octave_rows && shared > 0) {
      room.moments.clear(lanes_, family.size());
      for (const auto& [c, n] : family)
        room.moments.add(forms_[ix(c)].first, octave_[ix(c)], t_[ix(c)], static_cast<double>(n));
      room.moments.finish();
      return true;
    }
    fit_rows(g, h, room, e);
    return false;
  }

  // The rest of estimate where the octaves do not serve: the families' rows
  // themselves (few, or a pass the octaves could not sum) join the others.
  void fit_rows(std::int32_t g, std::int32_t h, Pair_room& room, Estimate& e) const {
    Em_rows& rows = room.rows;
    if (by_marker_) {
      const std::uint64_t* a = planes_.data() + ix(g - 1) * words_ * 3;
      const std::uint64_t* b = planes_.data() + ix(h - 1) * words_ * 3;
      for (std::size_t w = 0; w < words_; ++w)
        for (int x = 0; x < 3; ++x)
          for (int y = 0; y < 3; ++y) {
            if (x + y == 2 && x != 1) continue;  // IBD 0 alone, counted already
            for (std::uint64_t mask = a[w * 3 + ix(x)] & b[w * 3 + ix(y)]; mask != 0; mask &= mask - 1) {
              const std::size_t i = w * 64 + static_cast<std::size_t>(std::countr_zero(mask));
              const std::size_t s = ix(marker_slot_[i]);
              rows.add(classes_[ix(class_[ix(group_of_[s]) * 16 + ix(x * 4 + y)])]);
            }
          }
    } else {
      for (const auto& [c, n] : room.family_counts) rows.add(classes_[ix(c)], n);
    }
    if (e.nshared > 0) rows.fit(e.nshared, e.k0, e.k1, e.k2);
  }

  // The rows of the slots of more alleles (and of the two-allele slots held
  // with them) for list positions g and h; returns how many are typed in
  // both.
  std::int32_t other_rows(std::int32_t g, std::int32_t h, Em_rows& rows) const {
    std::int32_t shared = 0;
    std::array<double, 3> row{};
    const std::size_t nm = ix(nmany_);
    for (const std::size_t s : many_slots_) {
      const std::size_t j = ix(many_[s] - 1);
      const std::int32_t* ab = alleles_.data() + (ix(g - 1) * nm + j) * 2;
      const std::int32_t* cd = alleles_.data() + (ix(h - 1) * nm + j) * 2;
      if (ab[0] < 1 || cd[0] < 1) continue;
      ++shared;
      likelihood_row(ab[0], ab[1], cd[0], cd[1], set_.records[s], row);
      rows.add(row);
    }
    return shared;
  }

  // prepare where the slots are held one a bit: every row of a family
  // streamed into its lane.
  bool prepare_by_marker(std::int32_t g, std::int32_t h, Pair_room& room, Estimate& e) const {
    Em_rows& rows = room.rows;
    const std::uint64_t* a = planes_.data() + ix(g - 1) * words_ * 3;
    const std::uint64_t* b = planes_.data() + ix(h - 1) * words_ * 3;
    std::int32_t shared = other_rows(g, h, rows);
    em_octaves::Moments& moments = room.moments;
    std::int64_t ibs0 = 0;
    std::array<std::int64_t, 5> per{};
    const std::size_t n = count_markers(a, b, words_, ibs0, per);
    shared += static_cast<std::int32_t>(n + ix(ibs0));
    if (ibs0 > 0) rows.add({1.0, 0.0, 0.0}, static_cast<std::int32_t>(ibs0));
    e.nshared = shared;
    if (shared < 1) return false;
    if (n >= octave_rows) {
      moments.clear(lanes_, 0);
      stream_powers(a, b, words_, marker_lanes_.data(), marker_t_.data(), moments.moments_room());
      const auto d = [&](int j) { return static_cast<double>(per[ix(j)]); };
      moments.moments_written({0.0, d(0) + d(1), d(2) + d(3), d(4)});
      return true;
    }
    fit_rows(g, h, room, e);
    return false;
  }

  const em_octaves::Lanes& lanes() const { return lanes_; }

  // Pairs meeting fewer rows of the families than this sum the rows: the
  // octaves cost about as much as this many rows a pass.
  static constexpr std::size_t octave_rows = 256;

 private:
  // Numbers the distinct rows of the two-allele slots: slots of the same
  // two frequencies (a group) share all nine rows, which are made and
  // numbered once, into the 16 classes of the group in class_ (genotypes
  // 0 to 3, the last unseen).
  class Row_classes {
   public:
    Row_classes(std::vector<std::array<double, 3>>& rows, std::vector<std::int32_t>& groups,
                std::vector<Form>& forms)
        : rows_(rows), groups_(groups), forms_(forms) {}
    // The group of a two-allele slot of frequencies fr.
    std::int32_t slot(const alleles_class::Allele_data& fr) {
      const std::int32_t al[2] = {fr.alleles[1], fr.alleles[2]};
      const double fa = getfreq(al[0], fr), fb = getfreq(al[1], fr);
      const auto key = std::make_pair(std::bit_cast<std::uint64_t>(fa), std::bit_cast<std::uint64_t>(fb));
      const auto [at, added] = by_freqs_.try_emplace(key, static_cast<std::int32_t>(groups_.size() / 16));
      if (added) {
        for (int x = 0; x <= unseen; ++x)
          for (int y = 0; y <= unseen; ++y) {
            if (x == unseen || y == unseen) {
              groups_.push_back(unseen_class);
              continue;
            }
            std::array<double, 3> row{};
            likelihood_row(al[x == 2], al[x >= 1], al[y == 2], al[y >= 1], fr, row);
            groups_.push_back(number(row, form(x, y, fa, fb)));
          }
      }
      return at->second;
    }

   private:
    // The family of genotypes x, y (copies of the second allele) and its
    // parameter, from the frequencies fa, fb of the two alleles.
    static Form form(int x, int y, double fa, double fb) {
      if (x == 1 && y == 1) return {em_octaves::het_het, fa * fb};
      if (x == y) return {em_octaves::hom_same, x == 0 ? fa : fb};
      if (x == 1 || y == 1) return {em_octaves::hom_het, x + y == 1 ? fa : fb};
      return {em_octaves::none, 0.0};
    }
    std::int32_t number(const std::array<double, 3>& row, Form form) {
      if (row[1] == 0.0 && row[2] == 0.0) return row[0] > 0.0 ? ibs0_class : zero_class;
      const std::array<std::uint64_t, 3> key = {std::bit_cast<std::uint64_t>(row[0]),
                                                std::bit_cast<std::uint64_t>(row[1]),
                                                std::bit_cast<std::uint64_t>(row[2])};
      const auto [at, added] = by_row_.try_emplace(key, static_cast<std::int32_t>(rows_.size()));
      if (added) {
        rows_.push_back(row);
        forms_.push_back({em_octaves::check(form.first, form.second, row), form.second});
      }
      return at->second;
    }
    std::vector<std::array<double, 3>>& rows_;
    std::vector<std::int32_t>& groups_;
    std::vector<Form>& forms_;
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::int32_t> by_freqs_;
    std::map<std::array<std::uint64_t, 3>, std::int32_t> by_row_;
  };

  const alleles_class::Allele_array& set_;
  std::size_t m_;
  std::vector<Form> forms_;          // [class] the family of a row and its parameter
  std::vector<int> octave_;          // [class] its octave, -1 outside the families
  std::vector<double> t_;            // [class] the t of its parameter in its octave
  bool by_marker_ = false;           // slots held in order, one a bit
  bool paired_ = false;              // (x, y) and (y, x) of each group one class (count_words)
  std::vector<std::int32_t> marker_lanes_;  // [5 i + j] lanes of marker i (stream_powers)
  std::vector<double> marker_t_;            // [3 i + j] its ts
  std::vector<std::int32_t> marker_slot_;   // [i] its slot
  std::vector<std::int32_t> group_of_;      // [slot] its group, -1 for none
  em_octaves::Lanes lanes_;
  std::vector<std::int32_t> class_;            // [group * 16 + 4 x + y] the class of genotypes x, y
  std::vector<std::size_t> many_slots_;        // the slots of more than two alleles
  std::vector<std::array<double, 3>> classes_;  // the distinct rows
  std::size_t words_ = 0;
  std::vector<std::int32_t> word_group_;  // [word] its group
  std::vector<std::uint64_t> planes_;     // [(g - 1) words + w) * 3 + copies] bits of the word's slots
  std::vector<std::int32_t> many_;     // [slot] 1 + its place among the other slots, 0 for two alleles
  std::int32_t nmany_ = 0;
  std::vector<std::int32_t> alleles_;  // the two alleles of individual g at the other slots, by g
};

// A pair of the all-pairs forms: list positions g, h, and its place among
// the estimates.
struct Who {
  std::int32_t g = 0, h = 0;
  std::size_t at = 0;
};

// The EMs of many pairs, four at a time side by side in vector lanes: each
// pass sums the four pairs' series in one sweep of the octaves, each pair
// with its own k0, k1, k2, by the operations its own EM would take alone
// (series_four, add_family_sums), and keeps its own stopping rule; a pair
// that stops leaves its lane to the next.  The estimates are those of
// Pair_tables::estimate to the last bit.
class Lane_fits {
 public:
  explicit Lane_fits(const Pair_tables& tables)
      : tables_(tables), lanes_(tables.lanes()), real_(lanes_.base[3] + lanes_.used[3]) {
    mu_.assign(em_octaves::powers * real_ * 4, 0.0);
    s_.assign(real_ * 4, 0.0);
    t_.assign(real_ * 4, 0.0);
  }

  // The estimates of who[first..last), into est[who[r].at].
  void run(const std::vector<Who>& who, std::size_t first, std::size_t last, std::vector<Estimate>& est) {
    next_ = first;
    for (std::size_t p = 0; p < 4; ++p) refill(p, who, last, est);
    double least[4];
    for (;;) {
      bool any = false;
      double k[12];
      for (std::size_t p = 0; p < 4; ++p) {
        const Lane& l = lane_[p];
        any = any || l.busy;
        k[p] = l.busy ? l.k0 : 0.4, k[4 + p] = l.busy ? l.k1 : 0.3, k[8 + p] = l.busy ? l.k2 : 0.3;
      }
      if (!any) return;
      const em_octaves::Lanes& ln = lanes_;
      em_octaves::series_four(k, real_, ln.used[1], ln.a.data(), ln.b.data(), ln.c.data(), ln.d.data(), ln.e.data(),
                              ln.f.data(), ln.g.data(), mu_.data(), s_.data(), t_.data(), least);
      for (std::size_t p = 0; p < 4; ++p) {
        Lane& l = lane_[p];
        if (!l.busy) continue;
        // One pass of em_loop (strict) over fit_octaves' sums.
        double s0 = 0.0, s1 = 0.0, s2 = 0.0;
        l.room.rows.sums(l.room.rows.size(), l.k0, l.k1, l.k2, s0, s1, s2);
        bool ok = l.k0 > 0.0 && least[p] > 0.0 &&
                  em_octaves::add_family_sums(ln, l.room.moments.totals(), s_.data() + p, t_.data() + p, 4, l.k1,
                                              l.k2, s0, s1, s2);
        bool stop = false;
        if (ok) {
          const double n0 = s0 / l.div, n1 = s1 / l.div, n2 = s2 / l.div;
          const double change = std::fabs(l.k0 - n0) + std::fabs(l.k1 - n1) + std::fabs(l.k2 - n2);
          ok = std::isfinite(change);
          if (ok) {
            l.k0 = n0, l.k1 = n1, l.k2 = n2;
            stop = !(change > 0.0001);
          }
        }
        if (!ok) {
          // A pass the octaves could not sum: the rows themselves.
          tables_.fit_rows(l.w.g, l.w.h, l.room, l.e);
        } else if (stop) {
          l.e.k0 = l.k0, l.e.k1 = l.k1, l.e.k2 = l.k2;
        } else {
          continue;
        }
        est[l.w.at] = l.e;
        refill(p, who, last, est);
      }
    }
  }

 private:
  struct Lane {
    bool busy = false;
    Who w;
    Estimate e;
    double k0 = 0.0, k1 = 0.0, k2 = 0.0, div = 1.0;
    Pair_room room;
  };

  // Gives lane p the next pair whose EM runs on the octaves, the pairs
  // before it (done by prepare) estimated on the way; none once ctrl-C is
  // pressed, so that a run ends within the pairs already in its lanes.
  void refill(std::size_t p, const std::vector<Who>& who, std::size_t last, std::vector<Estimate>& est) {
    Lane& l = lane_[p];
    l.busy = false;
    while (next_ < last && interrupt::irupt == 0) {
      l.w = who[next_++];
      if (!tables_.prepare(l.w.g, l.w.h, l.room, l.e)) {
        est[l.w.at] = l.e;
        continue;
      }
      l.busy = true;
      l.k0 = 0.4, l.k1 = 0.3, l.k2 = 0.3;
      l.div = static_cast<double>(l.e.nshared);
      const std::vector<double>& mu = l.room.moments.mu();
      const std::size_t lanes = lanes_.count;
      for (std::size_t m = 0; m < em_octaves::powers; ++m)
        for (std::size_t j = 0; j < real_; ++j) mu_[(m * real_ + j) * 4 + p] = mu[m * lanes + j];
      return;
    }
  }

  const Pair_tables& tables_;
  const em_octaves::Lanes& lanes_;
  std::size_t real_;            // the lanes that hold octaves (the padding left out)
  std::array<Lane, 4> lane_;
  std::size_t next_ = 0;
  std::vector<double> mu_, s_, t_;  // the four pairs' moments and series sums, side by side
};

void pair_line(std::string& text, const std::string& first, const std::string& second, const Estimate& e) {
  text = first;
  text += second;
  formatter::put_iw(text, e.nshared, 0);
  for (const double v : {e.k0, e.k1, e.k2, 0.5 * e.k1 + e.k2}) {
    text += ' ';
    formatter::put_fw(text, v, 7, 5);
  }
}

// Modes 1, 2 and 4: every pair of the list, rows of pairs estimated a block
// at a time on every thread and printed in order.
void all_pairs(const std::vector<std::int32_t>& list, std::int32_t n, const std::vector<std::int32_t>& locpos,
               const alleles_class::Allele_array& set, const ped_class::Ped_data& work) {
  const Pair_tables tables(list, n, locpos, set, work);
  std::vector<std::string> labels(ix(n + 1));
  for (std::int32_t g = 1; g <= n; ++g) labels[ix(g)] = ibs_panel::pair_label(work, list[ix(g)]);
  constexpr std::int64_t block_pairs = 1 << 14;
  std::vector<Estimate> est;
  std::vector<std::int64_t> start;
  std::string text;
  for (std::int32_t g0 = 1; g0 < n;) {
    const std::int32_t g1 = ibs_panel::row_block(g0, n, block_pairs, start);
    const std::int64_t pairs = start.back();
    est.resize(ix(pairs));
    // Pairs handed out in runs, whatever their rows, so that the threads
    // share the work evenly; by partner, so that a run meets the block's
    // individuals (few, and at hand) with one partner after another.
    std::vector<Who> who;
    who.reserve(ix(pairs));
    for (std::int32_t h = g0 + 1; h <= n; ++h)
      for (std::int32_t g = g0; g < std::min(g1, h); ++g)
        who.push_back({g, h, ix(start[ix(g - g0)] + (h - g - 1))});
    parallel::for_ranges(ix(pairs), 64, [&](std::size_t first, std::size_t last) {
      Lane_fits fits(tables);
      fits.run(who, first, last, est);
    });
    // A block cut short by ctrl-C is not printed: its pairs are not all estimated.
    if (interrupt::irupt > 0) return;
    for (std::int32_t g = g0; g < g1; ++g) {
      std::size_t at = ix(start[ix(g - g0)]);
      for (std::int32_t h = g + 1; h <= n; ++h, ++at) {
        if (est[at].nshared < 1) continue;
        pair_line(text, labels[ix(g)], labels[ix(h)], est[at]);
        outstream::line(text);
      }
      if (interrupt::irupt > 0) return;
    }
    g0 = g1;
  }
}

// One pair from the store; the EM traced at plevel 3 or more.
Estimate one_pair(std::int32_t i, std::int32_t j, const std::vector<std::int32_t>& locpos,
                  const alleles_class::Allele_array& set, const ped_class::Ped_data& work, Ibs_table& table,
                  Em_rows& rows, int plevel) {
  Estimate e;
  ibskin_one(i, j, locpos, set, work, e.nshared, table);
  if (e.nshared < 1) return e;
  if (plevel >= 3) {
    emibskin(set.n, e.nshared, table, e.k0, e.k1, e.k2, plevel);
    return e;
  }
  rows.clear();
  for (std::int32_t s = 1; s <= set.n; ++s) rows.add(table[ix(s)]);
  rows.fit(e.nshared, e.k0, e.k1, e.k2);
  return e;
}

}  // namespace

void ibskin(int mode, std::int32_t selector, int op, double thr, std::int32_t nloci,
            const std::vector<std::string>& loc, const std::vector<std::int32_t>& loctyp,
            const std::vector<std::int32_t>& locpos, const ped_class::Ped_data& work, int plevel) {
  std::int32_t m = 0;
  alleles_class::Allele_array set;
  load_allele_array(nloci, loctyp, locpos, work, m, set);
  const std::int32_t tcol = mode == trait_subset && selector != basics::missing ? locpos[ix(selector)] : 0;
  const bool subset = tcol >= 1 && tcol <= work.plocus_cols;
  std::vector<std::int32_t> list(1, 0);
  for (std::int32_t p = 1; p <= work.nped; ++p) {
    if (work.actset[ix(p)] < 1) continue;
    const std::int32_t first = work.num[ix(p - 1)] + 1;
    const std::int32_t last = mode == founders ? work.num[ix(p - 1)] + work.nfound[ix(p)] : work.num[ix(p)];
    for (std::int32_t i = first; i <= last; ++i) {
      if (mode == trait_subset && (!subset || comp_ops::isaff(ped_class::plocus_el(work, i, tcol), thr, op) != 2.0))
        continue;
      list.push_back(i);
    }
  }
  auto n = static_cast<std::int32_t>(list.size()) - 1;
  const bool nothing = n < 2 || m == 0;
  if (plevel >= 0 || nothing) {
    const std::string dashes(52, '-');
    outstream::line();
    outstream::line(dashes);
    outstream::line("IBS based kinship estimates");
    outstream::line(dashes);
    outstream::line();
    if (mode == trait_subset && subset) {
      outstream::line("Subsetting on " + text::quoted(text::rtrim(loc[ix(selector)])));
      comp_ops::defpro(op, thr, true);
    }
    outstream::line("Number of individuals = " + iw(n, 0));
    outstream::line("Number of markers     = " + iw(m, 0));
    outstream::line();
  }
  if (nothing) return;
  const std::string header = "ped1 id1 ped2 id2 nloci k0 k1 k2 kin";
  Ibs_table table;
  Em_rows rows;
  std::string text;
  if (mode == founders || mode == everyone || mode == trait_subset) {
    outstream::line(header);
    all_pairs(list, n, locpos, set, work);
    return;
  }
  if (mode == ranked) {
    const std::int32_t who = selector;
    std::vector<Estimate> found(ix(n + 1));
    std::vector<double> est(ix(n + 1), basics::missing_real);
    // A member of an active pedigree has every allele in the frequency
    // lists, so that no look-up has a message to print: his pairs are
    // estimated on every thread.  Anyone else is compared pair by pair.
    const auto at = std::find(list.begin() + 1, list.end(), who);
    if (at != list.end() && interrupt::irupt == 0) {
      const Pair_tables tables(list, n, locpos, set, work);
      const auto gp = static_cast<std::int32_t>(at - list.begin());
      // At a ctrl-C every thread stops taking pairs: the positions left
      // keep no estimate, as in the loop below.
      parallel::for_ranges(ix(n), 4, [&](std::size_t first, std::size_t last) {
        Pair_room mine;
        for (std::size_t r = first; r < last && interrupt::irupt == 0; ++r)
          found[r + 1] = tables.estimate(gp, static_cast<std::int32_t>(r + 1), mine);
      });
    } else {
      for (std::int32_t g = 1; g <= n; ++g) {
        if (interrupt::irupt > 0) break;
        found[ix(g)] = one_pair(who, list[ix(g)], locpos, set, work, table, rows, -1);
      }
    }
    for (std::int32_t g = 1; g <= n; ++g)
      if (found[ix(g)].nshared >= 1) est[ix(g)] = 0.5 * found[ix(g)].k1 + found[ix(g)].k2;
    std::vector<std::int32_t> order(ix(n + 1));
    for (std::int32_t g = 0; g <= n; ++g) order[ix(g)] = g;
    sorts::srank(n, est, order);
    outstream::line(header);
    const std::string first = ibs_panel::pair_label(work, who);
    for (std::int32_t r = n; r >= 1; --r) {
      const std::int32_t g = order[ix(r)];
      pair_line(text, first, ibs_panel::pair_label(work, list[ix(g)]), found[ix(g)]);
      outstream::line(text);
    }
    return;
  }
  // Within each pedigree, beside the pedigree relationship.
  // A matrix too large to hold is refused with the pedigree reports' note.
  std::size_t size = 0;
  const std::unique_ptr<double[]> room = kinreport::kinship_workspace(work.maxact, size);
  if (!room) return;
  const std::span<double> a(room.get(), size);
  outstream::line("Pedigree   Person-1       Person-2        emp-R      R    Markers");
  // Every within-pedigree pair estimated first on every thread (the list
  // holds every member of the active pedigrees, in order), then printed
  // pedigree by pedigree.
  std::vector<std::int32_t> place(ix(work.nobs + 1), 0);
  for (std::int32_t g = 1; g <= n; ++g) place[ix(list[ix(g)])] = g;
  std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
  for (std::int32_t p = 1; p <= work.nped; ++p) {
    if (work.actset[ix(p)] < 1) continue;
    const std::int32_t t = work.num[ix(p - 1)], members = work.num[ix(p)] - t;
    for (std::int32_t r = 2; r <= members; ++r)
      for (std::int32_t c = 1; c < r; ++c) pairs.emplace_back(place[ix(t + r)], place[ix(t + c)]);
  }
  std::vector<Estimate> found(pairs.size());
  {
    const Pair_tables tables(list, n, locpos, set, work);
    parallel::for_ranges(pairs.size(), 4, [&](std::size_t first, std::size_t last) {
      Pair_room mine;
      for (std::size_t r = first; r < last && interrupt::irupt == 0; ++r)
        found[r] = tables.estimate(pairs[r].first, pairs[r].second, mine);
    });
  }
  // Pairs cut short by ctrl-C are not all estimated: none is printed.
  if (interrupt::irupt > 0) return;
  std::size_t at = 0;
  for (std::int32_t p = 1; p <= work.nped; ++p) {
    if (work.actset[ix(p)] < 1) continue;
    kinship::kinship(p, work, a);
    const std::int32_t t = work.num[ix(p - 1)], members = work.num[ix(p)] - t;
    const std::string ped = text::pad(work.pedigree[ix(p)], 10);
    const std::size_t next = at + ix(kinship::kinsize(members - 1));
    for (std::int32_t r = 2; r <= members; ++r) {
      for (std::int32_t c = 1; c < r; ++c) {
        const Estimate& e = found[at++];
        // Without a marker typed in both there is no estimate: an estimate
        // of 0 would read as "unrelated".
        const std::string emp = e.nshared >= 1 ? fw(0.5 * e.k1 + e.k2, 6, 4) : formatter::aw("x", 6);
        outstream::line(ped + " " + text::pad(work.id[ix(t + r)], 14) + " " + text::pad(work.id[ix(t + c)], 14) +
                        " " + emp + " " + fw(a[ix(kinship::kinpos(r, c))], 6, 4) + " " + iw(e.nshared, 10));
      }
      if (interrupt::irupt > 0) break;
    }
    at = next;
  }
}

std::vector<Pair_estimate> pair_estimates(const std::vector<std::int32_t>& list, std::int32_t n,
                                          const std::vector<std::pair<std::int32_t, std::int32_t>>& pairs,
                                          const std::vector<std::int32_t>& locpos,
                                          const alleles_class::Allele_array& set, const ped_class::Ped_data& work,
                                          bool lanes) {
  const Pair_tables tables(list, n, locpos, set, work);
  std::vector<Estimate> est(pairs.size());
  if (lanes) {
    std::vector<Who> who;
    for (std::size_t r = 0; r < pairs.size(); ++r) who.push_back({pairs[r].first, pairs[r].second, r});
    Lane_fits fits(tables);
    fits.run(who, 0, who.size(), est);
  } else {
    Pair_room room;
    for (std::size_t r = 0; r < pairs.size(); ++r) est[r] = tables.estimate(pairs[r].first, pairs[r].second, room);
  }
  std::vector<Pair_estimate> out;
  for (const Estimate& e : est) out.push_back({e.nshared, e.k0, e.k1, e.k2});
  return out;
}

void empkin(std::int32_t k, const ped_class::Ped_data& work, std::span<double> a, int plevel) {
  using namespace locus_data;
  std::int32_t n = 0;
  alleles_class::Allele_array set;
  load_allele_array(nloci, loctyp, locpos, work, n, set);
  Ibs_table table(ix(n + 1));
  Em_rows rows;
  kinship::kinship(k, work, a);
  const std::int32_t t = work.num[ix(k - 1)], s = work.num[ix(k)] - t;
  std::int32_t lo = n, hi = 0;
  std::int64_t sum = 0, pairs = 0;
  for (std::int32_t r = 2; r <= s; ++r) {
    for (std::int32_t c = 1; c < r; ++c) {
      const Estimate e = one_pair(t + r, t + c, locpos, set, work, table, rows, plevel - 2);
      const std::int32_t shared = e.nshared;
      if (shared >= 1) a[ix(kinship::kinpos(r, c))] = 0.5 * e.k1 + e.k2;
      lo = std::min(lo, shared);
      hi = std::max(hi, shared);
      sum += shared;
      ++pairs;
    }
    if (interrupt::irupt > 0) break;
  }
  if (plevel < 2) return;
  // A pedigree of one member has no pair: its line shows zeros.
  if (pairs == 0) lo = 0;
  outstream::line("Mean number of markers used = " + iw(pairs > 0 ? sum / pairs : 0, 0) + " (" + iw(lo, 0) +
                  " to " + iw(hi, 0) + ")");
  for (std::int32_t r = 1; r <= std::min(s, 4); ++r) {
    std::string text = text::pad(work.id[ix(t + r)], 25);
    for (std::int32_t c = 1; c <= r; ++c) {
      text += ' ';
      formatter::put_fw(text, a[ix(kinship::kinpos(r, c))], 5, 3);
    }
    outstream::line(text);
  }
}

}  // namespace ibskin
