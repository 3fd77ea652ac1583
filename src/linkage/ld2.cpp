#include "linkage/ld2.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "dataset/valuetext.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "foundations/units.hpp"
#include "models/loglin.hpp"
#include "numerics/as164_class.hpp"
#include "numerics/statfuns.hpp"
#include "numerics/teststats.hpp"

namespace ld2 {

namespace {

using basics::ix;
using formatter::fw;
using formatter::iw;
using formatter::nx;

std::size_t at(std::int64_t i) { return static_cast<std::size_t>(i); }

// The genotype index of the unordered pair {a, b}.
std::int64_t gindex(std::int64_t a, std::int64_t b) {
  if (a > b) std::swap(a, b);
  return b * (b - 1) / 2 + a;
}

// The two alleles (a <= b) of genotype index g.
void galleles(std::int64_t g, std::int64_t& a, std::int64_t& b) {
  b = 1;
  while (b * (b + 1) / 2 < g) ++b;
  a = g - b * (b - 1) / 2;
}

// The alleles (i at marker 1, j at marker 2) of haplotype h.
void halleles(std::int64_t h, std::int32_t k2, std::int64_t& i, std::int64_t& j) {
  i = (h - 1) / k2 + 1;
  j = (h - 1) % k2 + 1;
}

// The alleles of a two-allele observation: a1, a2 at marker 1 and b1, b2
// at marker 2 (for a pair of haplotypes (a1, b1) and (a2, b2)).
struct Four {
  std::int64_t a1 = 0, a2 = 0, b1 = 0, b2 = 0;
};
// Unphased category c: marker-1 genotype outer.
Four of_genotype(std::int64_t c, std::int64_t g2) {
  Four f;
  galleles((c - 1) / g2 + 1, f.a1, f.a2);
  galleles((c - 1) % g2 + 1, f.b1, f.b2);
  return f;
}
// Pair category c: haplotype pair {h1, h2}.
Four of_pair(std::int64_t c, std::int32_t k2) {
  Four f;
  std::int64_t h1 = 0, h2 = 0;
  galleles(c, h1, h2);
  halleles(h1, k2, f.a1, f.b1);
  halleles(h2, k2, f.a2, f.b2);
  return f;
}

// Calls f(i, j, k, l) for every ordered pair of gametes (i, j), (k, l),
// the first gamete's haplotype index outer: the row order of a block.
template <typename F>
void each_gamete_pair(std::int64_t h, std::int32_t k2, F f) {
  for (std::int64_t h1 = 1; h1 <= h; ++h1) {
    std::int64_t i = 0, j = 0;
    halleles(h1, k2, i, j);
    for (std::int64_t h2 = 1; h2 <= h; ++h2) {
      std::int64_t k = 0, l = 0;
      halleles(h2, k2, k, l);
      f(i, j, k, l);
    }
  }
}

std::string trimmed_p(double p) { return std::string(text::trim(pstring(p))); }

std::string name14(std::string_view name) { return text::pad(name, 14); }

// Where each kind of observed category starts (the first one is at base + 1).
struct Bases {
  std::int64_t pair = 0, single = 0;
};
Bases bases(const Sizes& s) { return {s.ngeno, s.ngeno + s.npair}; }

// The D' of one haplotype: signed, by the smaller bound of its sign; 0
// where the bound is empty.
double dprime(double d, double p, double q) {
  if (d < 0.0) {
    const double bound = std::min(p * q, (1.0 - p) * (1.0 - q));
    return bound > 0.0 ? d / bound : 0.0;
  }
  if (d == 0.0 || p <= 0.0 || p >= 1.0 || q <= 0.0 || q >= 1.0) return 0.0;
  const double bound = std::min(p, q) - p * q;
  return bound > 0.0 ? d / bound : 0.0;
}

// The fitting routines count cells in 32 bits: a design beyond that (or
// beyond 2^31 values) cannot be held, and ends the run as any allocation
// that fails.
constexpr std::int64_t room_limit = std::numeric_limits<std::int32_t>::max();
bool room_fits(const Sizes& s, std::int32_t k1, std::int32_t k2) {
  return s.ncells < room_limit && s.nobs + k1 + k2 < room_limit && s.ncells * (k1 + k2 + 2) < room_limit &&
         s.ncells * s.ncol < room_limit;
}
void check_room(const Sizes& s, std::int32_t k1, std::int32_t k2) {
  if (!room_fits(s, k1, k2)) units::out_of_memory();
}

void free_workspace() {
  std::vector<double>().swap(as164_class::b);
  std::vector<double>().swap(as164_class::cov);
}

// The summary line of a pair without any observation.
void empty_line(const Pair& pair) {
  outstream::line(name14(pair.name1) + " " + name14(pair.name2) + " " + nx(5) + "0    -        -     -  -     LD");
}

}  // namespace

Sizes sizes(std::int32_t k1, std::int32_t k2, const Layout& layout) {
  Sizes s;
  s.h = static_cast<std::int64_t>(k1) * k2;
  s.g1 = static_cast<std::int64_t>(k1) * (k1 + 1) / 2;
  s.g2 = static_cast<std::int64_t>(k2) * (k2 + 1) / 2;
  const bool unphased = layout.data_type != 2;
  const bool phased = layout.data_type != 1;
  s.ngeno = unphased ? s.g1 * s.g2 : 0;
  s.npair = phased ? s.h * (s.h + 1) / 2 : 0;
  s.nsingle = layout.nsingle > 0 ? s.h : 0;
  s.nobs = s.ngeno + s.npair + s.nsingle;
  s.ncells = (unphased ? s.h * s.h : 0) + (phased ? s.h * s.h : 0) + s.nsingle;
  s.ncol = s.h + (unphased && phased ? 1 : 0) + (s.nsingle > 0 ? 1 : 0);
  return s;
}

void haptogen(std::int32_t k1, std::int32_t k2, const Layout& layout, std::vector<std::int32_t>& scatter) {
  const Sizes s = sizes(k1, k2, layout);
  const Bases b = bases(s);
  if (scatter.size() < at(s.ncells + 1)) scatter.resize(at(s.ncells + 1));
  std::int64_t cell = 0;
  if (s.ngeno > 0) {
    each_gamete_pair(s.h, k2, [&](std::int64_t i, std::int64_t j, std::int64_t k, std::int64_t l) {
      scatter[at(++cell)] = static_cast<std::int32_t>((gindex(i, k) - 1) * s.g2 + gindex(j, l));
    });
  }
  if (s.npair > 0) {
    for (std::int64_t h1 = 1; h1 <= s.h; ++h1)
      for (std::int64_t h2 = 1; h2 <= s.h; ++h2)
        scatter[at(++cell)] = static_cast<std::int32_t>(b.pair + gindex(h1, h2));
  }
  for (std::int64_t h = 1; h <= s.nsingle; ++h) scatter[at(++cell)] = static_cast<std::int32_t>(b.single + h);
}

void twofrq(std::int32_t k1, std::int32_t k2, const Layout& layout, std::vector<double>& counts) {
  const Sizes s = sizes(k1, k2, layout);
  const Bases b = bases(s);
  const std::int64_t top = s.nobs + k1 + k2;
  if (counts.size() < at(top + 1)) counts.resize(at(top + 1), 0.0);
  double* const f1 = counts.data() + s.nobs;       // f1[i], i = 1..k1
  double* const f2 = counts.data() + s.nobs + k1;  // f2[j], j = 1..k2
  for (std::int64_t k = s.nobs + 1; k <= top; ++k) counts[at(k)] = 0.0;
  std::int64_t alleles = 0;
  const auto add = [&](const Four& x, double n) {
    f1[x.a1] += n;
    f1[x.a2] += n;
    f2[x.b1] += n;
    f2[x.b2] += n;
    alleles += 2 * static_cast<std::int64_t>(n);
  };
  for (std::int64_t c = 1; c <= s.ngeno; ++c)
    if (counts[at(c)] != 0.0) add(of_genotype(c, s.g2), counts[at(c)]);
  for (std::int64_t c = 1; c <= s.npair; ++c)
    if (counts[at(b.pair + c)] != 0.0) add(of_pair(c, k2), counts[at(b.pair + c)]);
  for (std::int64_t h = 1; h <= s.nsingle; ++h) {
    const double n = counts[at(b.single + h)];
    if (n == 0.0) continue;
    std::int64_t i = 0, j = 0;
    halleles(h, k2, i, j);
    f1[i] += n;
    f2[j] += n;
    alleles += static_cast<std::int64_t>(n);
  }
  const double div = static_cast<double>(alleles);
  for (std::int64_t k = s.nobs + 1; k <= top; ++k) counts[at(k)] = div > 0.0 ? counts[at(k)] / div : 0.0;
}

namespace {

// The block columns shared by both designs: the phase-known block's column
// (data type 3) and the single-haplotype column, from column first on.
void block_columns(const Sizes& s, std::int64_t ldx, std::int64_t first, std::vector<double>& x) {
  std::int64_t col = first;
  if (s.ngeno > 0 && s.npair > 0) {
    for (std::int64_t r = s.h * s.h + 1; r <= 2 * s.h * s.h; ++r) x[at((r - 1) * ldx + col)] = 1.0;
    ++col;
  }
  if (s.nsingle > 0)
    for (std::int64_t r = s.ncells - s.nsingle + 1; r <= s.ncells; ++r) x[at((r - 1) * ldx + col)] = 1.0;
}

// The disequilibrium design: the haplotype columns of every pair cell by
// `gl` (first gamete in runs of H rows, second cycling), a single cell's
// haplotype column, then the block columns.
void diseq_design(const Sizes& s, std::vector<double>& x) {
  const std::int64_t ldx = s.ncol;
  x.assign(at(s.ncells * ldx + 1), 0.0);
  const std::int64_t pair_rows = s.ncells - s.nsingle;
  const auto nr = static_cast<std::int32_t>(pair_rows), nc = static_cast<std::int32_t>(ldx);
  const auto h = static_cast<std::int32_t>(s.h);
  loglin::gl(nr, nc, x, 1, h, h, false);
  loglin::gl(nr, nc, x, 1, h, 1, false);
  for (std::int64_t k = 1; k <= s.nsingle; ++k) x[at((pair_rows + k - 1) * ldx + k)] = 1.0;
  block_columns(s, ldx, s.h + 1, x);
}

// The LD model's deviance and degrees of freedom when some unphased
// genotypes are members of the pairs' block (layout.coarse): the block's
// members of two-locus genotype g are seen unphased in the share rho_g =
// unphased / (unphased + pairs of genotype g), a parameter of its own
// where it lies strictly between 0 and 1 and structural zeros where it is
// 0 or 1.  fitted: the disequilibrium fit's categories, whose shares
// within each section are the model's genotype and pair probabilities.
void trio_block_fit(std::int32_t k2, const Sizes& s, const std::vector<double>& counts,
                    const std::vector<double>& fitted, const std::vector<double>& coarse, double& gd,
                    std::int64_t& df) {
  const Bases b = bases(s);
  const auto unshown = [&](std::int64_t g) { return at(g) < coarse.size() ? coarse[at(g)] : 0.0; };
  std::vector<double> shown(at(s.ngeno + 1), 0.0);
  double nind = 0.0, ntrio = 0.0, fu = 0.0, fp = 0.0;
  for (std::int64_t g = 1; g <= s.ngeno; ++g) {
    nind += counts[at(g)] - unshown(g);
    ntrio += unshown(g);
    fu += fitted[at(g)];
  }
  std::vector<std::int64_t> genotype(at(s.npair + 1), 0);
  for (std::int64_t c = 1; c <= s.npair; ++c) {
    const Four x = of_pair(c, k2);
    genotype[at(c)] = (gindex(x.a1, x.a2) - 1) * s.g2 + gindex(x.b1, x.b2);
    shown[at(genotype[at(c)])] += counts[at(b.pair + c)];
    ntrio += counts[at(b.pair + c)];
    fp += fitted[at(b.pair + c)];
  }
  const auto rho = [&](std::int64_t g) { return unshown(g) > 0.0 ? unshown(g) / (unshown(g) + shown[at(g)]) : 0.0; };
  double half = 0.0;
  const auto add = [&](double o, double e) {
    if (o > 1e-8 && e > 1e-8) half += o * std::log(o / e);
  };
  std::int64_t cats = nind > 0.0 ? s.ngeno : 0, shares = 0;
  for (std::int64_t g = 1; g <= s.ngeno; ++g) {
    const double pg = fu > 0.0 ? fitted[at(g)] / fu : 0.0, r = rho(g);
    add(counts[at(g)] - unshown(g), nind * pg);
    add(unshown(g), ntrio * pg * r);
    if (r > 0.0) ++cats;
    if (r > 0.0 && r < 1.0) ++shares;
  }
  for (std::int64_t c = 1; c <= s.npair; ++c) {
    const double pc = fp > 0.0 ? fitted[at(b.pair + c)] / fp : 0.0, r = rho(genotype[at(c)]);
    add(counts[at(b.pair + c)], ntrio * pc * (1.0 - r));
    if (r < 1.0) ++cats;
  }
  for (std::int64_t h = 1; h <= s.nsingle; ++h) add(counts[at(b.single + h)], fitted[at(b.single + h)]);
  cats += s.nsingle;
  const std::int64_t blocks = (nind > 0.0 ? 1 : 0) + 1 + (s.nsingle > 0 ? 1 : 0);
  gd = 2.0 * half;
  df = cats - (s.h + blocks - 1) - shares;
}

}  // namespace

std::int32_t twohwe(std::int32_t k1, std::int32_t k2, const Layout& layout, std::vector<double>& x) {
  const Sizes s = sizes(k1, k2, layout);
  const std::int64_t ldx = k1 + k2 + (s.ncol - s.h);
  x.assign(at(s.ncells * ldx + 1), 0.0);
  std::int64_t row = 0;
  const std::int64_t blocks = (s.ngeno > 0 ? 1 : 0) + (s.npair > 0 ? 1 : 0);
  for (std::int64_t blk = 1; blk <= blocks; ++blk) {
    each_gamete_pair(s.h, k2, [&](std::int64_t i, std::int64_t j, std::int64_t k, std::int64_t l) {
      const std::int64_t base = row * ldx;
      x[at(base + i)] += 1.0;
      x[at(base + k)] += 1.0;
      x[at(base + k1 + j)] += 1.0;
      x[at(base + k1 + l)] += 1.0;
      ++row;
    });
  }
  for (std::int64_t h = 1; h <= s.nsingle; ++h) {
    std::int64_t i = 0, j = 0;
    halleles(h, k2, i, j);
    const std::int64_t base = row * ldx;
    x[at(base + i)] += 1.0;
    x[at(base + k1 + j)] += 1.0;
    ++row;
  }
  block_columns(s, ldx, k1 + k2 + 1, x);
  return static_cast<std::int32_t>(ldx);
}

void ldtab(std::int32_t k1, std::int32_t k2, const Layout& layout, const std::vector<double>& counts,
           const std::vector<double>& fitted) {
  const Sizes s = sizes(k1, k2, layout);
  const Bases b = bases(s);
  const auto values = [&](std::int64_t c) {
    const double o = counts[at(c)], e = fitted[at(c)];
    return fw(o, 6, 0) + nx(3) + fw(e, 6, 1) + nx(3) + fw(teststats::ftdev(o, e), 6, 1);
  };
  const auto pair_text = [](std::int64_t a, std::int64_t c) {
    return wrgtp(static_cast<std::int32_t>(a), static_cast<std::int32_t>(c), '/', "", 1, 7);
  };
  if (s.ngeno > 0) {
    outstream::line();
    outstream::line("Unphased Genotypes  Observed  Expected  Deviance");
    for (std::int64_t c = 1; c <= s.ngeno; ++c) {
      const Four x = of_genotype(c, s.g2);
      outstream::line(pair_text(x.a1, x.a2) + " " + pair_text(x.b1, x.b2) + nx(7) + values(c));
    }
  }
  if (s.npair > 0) {
    outstream::line("Phased Genotypes    Observed  Expected  Deviance");
    for (std::int64_t c = 1; c <= s.npair; ++c) {
      const Four x = of_pair(c, k2);
      outstream::line(iw(x.a1, 3) + iw(x.b1, 3) + ";" + iw(x.a2, 3) + iw(x.b2, 3) + nx(9) + values(b.pair + c));
    }
  }
  if (s.nsingle > 0) {
    outstream::line("Male Haplotypes     Observed  Expected  Deviance");
    for (std::int64_t h = 1; h <= s.nsingle; ++h) {
      std::int64_t i = 0, j = 0;
      halleles(h, k2, i, j);
      outstream::line(nx(3) + pair_text(i, j) + nx(12) + values(b.single + h));
    }
  }
}

void ld2(const Pair& pair, const Layout& layout, std::vector<double>& counts, std::int32_t plevel, Fit& fit) {
  fit = Fit{};
  const std::int32_t k1 = pair.alleles1->nall, k2 = pair.alleles2->nall;
  const Sizes s = sizes(k1, k2, layout);
  const Bases b = bases(s);
  check_room(s, k1, k2);
  if (counts.size() < at(s.nobs + 1)) counts.resize(at(s.nobs + 1), 0.0);

  // The members of each kind, every count taken whole.
  for (std::int64_t c = 1; c <= s.ngeno; ++c) fit.nu += static_cast<std::int64_t>(counts[at(c)]);
  for (std::int64_t c = 1; c <= s.npair; ++c) fit.np += static_cast<std::int64_t>(counts[at(b.pair + c)]);
  for (std::int64_t c = 1; c <= s.nsingle; ++c) fit.ns += static_cast<std::int64_t>(counts[at(b.single + c)]);
  fit.n = fit.nu + fit.np + fit.ns;
  // The first block carries no factor of its own: its members scale the
  // haplotype terms, so that these are log frequencies.
  const std::int64_t nfirst = s.ngeno > 0 ? fit.nu : fit.np;
  if (nfirst <= 0) {
    if (plevel >= 1) outstream::line("No usable observations.");
    else if (plevel >= -1) empty_line(pair);
    return;
  }

  // Allele frequencies behind the observed categories.
  twofrq(k1, k2, layout, counts);
  fit.p.assign(ix(k1) + 1, 0.0);
  fit.q.assign(ix(k2) + 1, 0.0);
  for (std::int32_t i = 1; i <= k1; ++i) fit.p[ix(i)] = counts[at(s.nobs + i)];
  for (std::int32_t j = 1; j <= k2; ++j) fit.q[ix(j)] = counts[at(s.nobs + k1 + j)];

  // Work arrays, the disequilibrium design, the scatter and the offset.
  std::vector<std::int32_t> scatter;
  haptogen(k1, k2, layout, scatter);
  std::vector<double> x;
  diseq_design(s, x);
  const double lnn = static_cast<double>(std::log(static_cast<float>(nfirst)));
  std::vector<double> offset(at(s.ncells + 1), lnn);
  std::vector<double> fitd(at(s.nobs + 1), 0.0), fite(at(s.nobs + 1), 0.0), prevcat(at(s.nobs + 1), 0.0);
  std::vector<double> expd(at(s.ncells + 1), 0.0), expe(at(s.ncells + 1), 0.0);
  free_workspace();
  as164_class::as164_nterms = 0;
  as164_class::b.assign(at(s.ncol + 1), 0.0);
  as164_class::cov.assign(at(s.ncol * (s.ncol + 1) / 2 + 1), 0.0);

  // The data.
  const auto L = s.h * (s.h + 1) / 2;
  if (plevel >= 1) {
    if (layout.data_type == 1)
      outstream::line("Modelling " + iw(s.ngeno, 0) + " unphased genotypes (N=" + iw(fit.nu, 0) + ").");
    else if (layout.data_type == 2)
      outstream::line("Modelling " + iw(L, 0) + " phased genotypes (N=" + iw(fit.np, 0) + ").");
    else
      outstream::line("Modelling " + iw(L, 0) + " phased genotypes (N=" + iw(fit.np, 0) + ") and " + iw(s.ngeno, 0) +
                      " unphased genotypes (N=" + iw(fit.nu, 0) + ").");
    if (s.nsingle > 0)
      outstream::line("And " + iw(s.h, 0) + " male haplotypes (N=" + iw(fit.ns, 0) + ").");
  }

  // Free haplotype frequencies.
  const auto np = static_cast<std::int32_t>(s.nobs), nc = static_cast<std::int32_t>(s.ncells);
  const auto ncol = static_cast<std::int32_t>(s.ncol);
  loglin::emllm(np, nc, ncol, ncol, counts, scatter, x, fitd, prevcat, expd, offset, as164_class::b,
                as164_class::cov, fit.gd, plevel);
  fit.gd_model = fit.gd;
  fit.df_model = s.nobs - s.ncol;
  if (layout.coarse != nullptr && s.ngeno > 0 && s.npair > 0) {
    double unshown = 0.0;
    for (std::int64_t g = 1; g <= s.ngeno && at(g) < layout.coarse->size(); ++g) unshown += (*layout.coarse)[at(g)];
    if (unshown > 0.0) trio_block_fit(k2, s, counts, fitd, *layout.coarse, fit.gd_model, fit.df_model);
  }

  // The table.
  if (plevel >= 2) ldtab(k1, k2, layout, counts, fitd);

  // Haplotypes.
  const bool diallelic = k1 == 2 && k2 == 2;
  const std::size_t hh = at(s.h + 1);
  fit.freq.assign(hh, 0.0);
  fit.lower.assign(hh, 0.0);
  fit.upper.assign(hh, 0.0);
  fit.d.assign(hh, 0.0);
  fit.dprime.assign(hh, 0.0);
  if (plevel >= 1) {
    outstream::line();
    outstream::line("  Haplotype  Prop      95% CL           D        D'");
    outstream::line("  ----------------------------------------------------");
  }
  for (std::int64_t h = 1; h <= s.h; ++h) {
    std::int64_t i = 0, j = 0;
    halleles(h, k2, i, j);
    const double bh = as164_class::b[at(h)];
    const double var = as164_class::cov[at(h * (h + 1) / 2)];
    const double se = var > 0.0 ? std::sqrt(var) : 0.0;
    const double f = std::exp(bh);
    const double lo = std::max(0.0, std::exp(bh - 1.96 * se));
    const double hi = std::min(1.0, std::exp(bh + 1.96 * se));
    const double p = fit.p[at(i)], q = fit.q[at(j)];
    const double d = f - p * q;
    const double dp = dprime(d, p, q);
    fit.freq[at(h)] = f;
    fit.lower[at(h)] = lo;
    fit.upper[at(h)] = hi;
    fit.d[at(h)] = d;
    fit.dprime[at(h)] = dp;
    fit.weighted += p * q * std::fabs(dp);
    if (plevel >= 1)
      outstream::line(" " + wrall(pair.alleles1->alleles[at(i)], 3) + " " + wrall(pair.alleles2->alleles[at(j)], 3) +
                      nx(3) + fw(f, 6, 4) + nx(3) + fw(lo, 6, 4) + "--" + fw(hi, 6, 4) + nx(3) + fw(d, 7, 4) +
                      nx(3) + fw(dp, 7, 4));
  }
  // r-squared of two diallelic markers.
  if (diallelic) {
    const double p1 = fit.p[1], q1 = fit.q[1];
    const double den = p1 * q1 * (1.0 - p1) * (1.0 - q1);
    const double d = fit.freq[1] - p1 * q1;
    fit.r2 = den > 0.0 ? d * d / den : 0.0;
  }

  // Equilibrium: every haplotype the product of its alleles.
  std::vector<double> xe;
  const std::int32_t ncole = twohwe(k1, k2, layout, xe);
  loglin::emllm(np, nc, ncole, ncole, counts, scatter, xe, fite, prevcat, expe, offset, as164_class::b,
                as164_class::cov, fit.ge, plevel);
  fit.df = (k1 - 1) * (k2 - 1);
  const double lr = fit.ge - fit.gd;
  fit.pvalue = statfuns::chip(lr, fit.df);
  if (!diallelic) fit.r2 = lr / static_cast<double>(fit.n);
  fit.fitted = true;

  // The report or the summary line.
  if (plevel >= 1) {
    outstream::line();
    outstream::line("  Number of genotypes used =" + iw(fit.n, 10));
    outstream::line("    LD Model LR Chi-square =" + fw(fit.gd_model, 12, 2) + " (df=" + iw(fit.df_model, 4) +
                    ", P=" + trimmed_p(statfuns::chip(fit.gd_model, static_cast<std::int32_t>(fit.df_model))) + ")");
    outstream::line("       LR Chi-square (D=0) =" + fw(lr, 12, 2) + " (df=" + iw(fit.df, 4) + ", P=" +
                    trimmed_p(fit.pvalue) + ")");
    outstream::line("  Hedrick weighted mean D' =" + nx(7) + fw(fit.weighted, 7, 4));
    if (diallelic) outstream::line(nx(17) + "r-squared =" + nx(7) + fw(fit.r2, 7, 4));
  } else if (plevel >= -1) {
    const char t = outstream::tabsep;
    std::string l = name14(pair.name1) + t + name14(pair.name2) + t + iw(fit.n, 6) + t + " " + fw(fit.weighted, 6, 3) +
                    t + (diallelic ? fw(fit.r2, 5, 3) : std::string(" -   ")) + t + fw(lr, 6, 1) + t + iw(fit.df, 3) +
                    t + pstring(fit.pvalue) + t + "LD " + t + teststats::phist(fit.pvalue, 1.0);
    outstream::line(l);
  }
  free_workspace();
}

void ld2(const Pair& pair, const Layout& layout, std::vector<double>& counts, std::int32_t selector,
         std::int32_t plevel, double& result) {
  Fit fit;
  ld2(pair, layout, counts, plevel, fit);
  if (!fit.fitted) return;
  result = fit.pvalue;
  if (selector == select_r2) result = fit.r2;
  else if (selector == select_dprime) result = fit.weighted;
}

int ldp(std::int32_t k1, std::int32_t k2, std::int32_t plevel, free_reader::Free_reader& input) {
  if (k1 < 2 || k2 < 2) {
    outstream::line("ERROR: Need both loci polymorphic.");
    return status::range;
  }
  // The sizes first: past them nothing overflows 32 bits.  Typed-in counts
  // of more alleles than the fit can hold are refused, the session going
  // on (the sizes are only worked out for haplotype counts whose squares
  // stay in range).
  const bool fits = static_cast<std::int64_t>(k1) * k2 < room_limit;
  const Sizes s = fits ? sizes(k1, k2, Layout{}) : Sizes{};
  if (!fits || !room_fits(s, k1, k2)) {
    outstream::line("ERROR: Too many alleles to fit: " + iw(k1, 0) + " and " + iw(k2, 0) + ".");
    return status::too_large;
  }
  alleles_class::Allele_data a1, a2;
  for (auto [rec, k] : {std::pair{&a1, k1}, std::pair{&a2, k2}}) {
    rec->nall = k;
    rec->ngtp = k * (k + 1) / 2;
    rec->alleles.assign(ix(k) + 1, 0);
    for (std::int32_t i = 1; i <= k; ++i) rec->alleles[ix(i)] = i;
  }
  const Layout layout{1, static_cast<std::int32_t>(s.ngeno), static_cast<std::int32_t>(s.h * s.h), 0};
  const std::int64_t e = s.ngeno;
  outstream::screen(iw(e, 3) + " genotype counts> ");
  units::flush(units::screen);
  std::vector<double> counts(at(e + k1 + k2 + 1), 0.0);
  for (std::int64_t c = 1; c <= e; ++c) {
    if (!input.next(counts[at(c)])) {
      outstream::line("ERROR: Expected " + iw(e, 3) + " genotype counts!");
      return status::io;
    }
  }
  for (std::int64_t c = 1; c <= e; ++c) {
    if (counts[at(c)] < 0.0) {
      outstream::line("ERROR: Negative count!");
      return status::io;
    }
  }
  const Pair pair{"Locus 1", "Locus 2", &a1, &a2};
  double result = 1.0;
  ld2(pair, layout, counts, select_p, std::max(plevel, 1), result);
  return status::ok;
}

}  // namespace ld2
