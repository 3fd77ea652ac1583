#include "association/condlogit.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/locus_types.hpp"
#include "dataset/valuetext.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/percent.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "numerics/as164_class.hpp"
#include "numerics/inverses.hpp"
#include "numerics/markerscan.hpp"
#include "numerics/separation.hpp"
#include "numerics/statfuns.hpp"
#include "numerics/teststats.hpp"

using formatter::fw;
using formatter::iw;

namespace condlogit {

namespace {

using basics::ix;
using basics::missing;

// Subsets visited between two looks at the interrupt flag.
constexpr std::int64_t poll_every = 1 << 16;

// Work storage of clreg, kept between calls so that a scan of many markers
// allocates only while its rooms grow.
struct Clr_work {
  covariate_data::Variable_data vars;
  Strata strata;
  Design design, pooled;
  Pool_work pool;
  // The members with every value of the model but its markers, kept for
  // the scan under way (a marker scan changes only the markers' typing).
  std::vector<std::uint8_t> base;
  std::uint64_t base_scan = 0;
  const ped_class::Ped_data* base_dataset = nullptr;
  std::vector<std::int32_t> base_list;   // the list's loci that are not markers
  Fit fit;
  Fit_work fitwork;
  std::vector<std::vector<double>> row;  // the design row fixeff writes (row 1)
  std::vector<std::string> labels;       // [1..k]
  std::vector<std::uint8_t> is_marker;   // [1..k] a column of the first marker
  std::vector<std::int32_t> informative;  // the informative strata, in order
};
Clr_work cw;

bool active(const ped_class::Ped_data& ped, std::int32_t k) { return ped.actset[ix(k)] >= 1; }

std::string trimmed(std::string_view s) { return std::string(text::rtrim(s)); }

// Packed position of (i, j), either order.
std::size_t at(std::int32_t i, std::int32_t j) {
  if (i < j) std::swap(i, j);
  return ix(static_cast<std::int64_t>(i) * (i - 1) / 2 + j);
}

// The columns of the `sdt` summary table.
constexpr markerscan::Columns sdt_columns{.nparam = "Allels", .iters = 0, .sep = ' ',
                                          .asy = "Asy-P ", .emp = "ST-P"};

// One stratum's sums over its subsets, added into l, g and info.  rows:
// the stratum's n rows (cases first), row r column c at rows[(r-1) k + c].
// The running sum is kept as u = x_S - x_C, so that the case set has the
// linear predictor 0: exp(u . b) is the subset's weight relative to the
// cases, and the moments of u are those of x_S less x_C.
[[nodiscard]] int stratum_sums(const double* rows, std::int32_t n, std::int32_t m, std::int32_t k,
                               double weight, const std::vector<double>& beta, double& l, Fit_work& w,
                               std::int64_t& visited) {
  auto& u = w.u;
  auto& v = w.v;
  auto& ww = w.w;
  std::fill(u.begin(), u.end(), 0.0);
  std::fill(v.begin(), v.end(), 0.0);
  std::fill(ww.begin(), ww.end(), 0.0);
  double d = 1.0;  // the case set itself
  auto& p = w.p;
  p.resize(ix(n + 2));
  p[0] = n + 1;
  for (std::int32_t j = 1; j <= n - m; ++j) p[ix(j)] = 0;
  for (std::int32_t j = n - m + 1; j <= n; ++j) p[ix(j)] = j - (n - m);
  p[ix(n + 1)] = -2;
  // Position j of the walk stands for row n - j + 1, so that the first
  // subset, positions n - m + 1 .. n, is the cases.
  int x = 0, y = 0, z = 0, done = 0;
  for (;;) {
    percent::twidl(x, y, z, done, p);
    if (done == 1) break;
    const double* in = rows + static_cast<std::ptrdiff_t>(n - x) * k;
    const double* out = rows + static_cast<std::ptrdiff_t>(n - y) * k;
    double eta = 0.0;
    for (std::int32_t c = 1; c <= k; ++c) {
      u[ix(c)] += in[c] - out[c];
      eta += u[ix(c)] * beta[ix(c)];
    }
    const double e = std::exp(eta);
    d += e;
    for (std::int32_t i = 1; i <= k; ++i) {
      const double eu = e * u[ix(i)];
      v[ix(i)] += eu;
      for (std::int32_t j = 1; j <= i; ++j) ww[at(i, j)] += eu * u[ix(j)];
    }
    if (++visited % poll_every == 0 && interrupt::irupt != 0) return status::interrupted;
  }
  l -= weight * std::log(d);
  for (std::int32_t i = 1; i <= k; ++i) {
    const double mi = v[ix(i)] / d;
    w.g[ix(i)] -= weight * mi;
    for (std::int32_t j = 1; j <= i; ++j)
      w.info[at(i, j)] += weight * (ww[at(i, j)] / d - mi * v[ix(j)] / d);
  }
  return status::ok;
}

// The title of `clr`, or of one marker of `sdt` at verbosity 1 and more.
void title(const Clr_options& o, const locus_data::Locus_view& loci, std::int32_t trait,
           std::string_view marker_name) {
  if (o.mode == 1) {
    const std::string dashes(64, '-');
    outstream::line();
    outstream::line(dashes);
    outstream::line(" Conditional logistic regression analysis of trait " +
                    text::quoted(loci.loc[ix(trait)]));
    outstream::line(dashes);
    outstream::line();
    if (o.strat == by_pedigree) outstream::line("Stratum variable: Pedigree");
    else if (o.strat == by_sibship) outstream::line("Stratum variable: Sibship");
    else outstream::line("Stratum variable: " + text::quoted(loci.loc[ix(o.strat)]));
  } else if (o.plevel >= 1) {
    outstream::line();
    outstream::line("SDT: " + text::quoted(marker_name));
    outstream::line("---------------------------");
  }
}

// The selection (the dataset's untyped flags 0): members of active
// pedigrees with every value of the model.  What does not depend on the
// markers' typing is kept for the scan under way.
void select_members(std::int32_t n, const std::vector<std::int32_t>& list,
                    const locus_data::Locus_view& loci, ped_class::Ped_data& ped) {
  auto& base_list = cw.base_list;
  const std::size_t listed = base_list.size();
  std::size_t same = 0;
  bool in_order = true;
  for (std::int32_t w = 1; w <= n; ++w) {
    const std::int32_t v = list[ix(w)];
    if (locus_types::ismarker(loci.loctyp[ix(v)])) continue;
    in_order = in_order && same < listed && base_list[same] == v;
    ++same;
  }
  if (markerscan::current_scan == 0 || cw.base_scan != markerscan::current_scan ||
      cw.base_dataset != &ped || !in_order || same != listed) {
    base_list.clear();
    for (std::int32_t w = 1; w <= n; ++w)
      if (!locus_types::ismarker(loci.loctyp[ix(list[ix(w)])])) base_list.push_back(list[ix(w)]);
    cw.base.assign(ix(ped.nobs + 1), 0);
    for (std::int32_t i = 1; i <= ped.nobs; ++i)
      cw.base[ix(i)] = covariate_data::complete(true, i, n, list, loci.locpos, loci.loctyp, ped) ? 1 : 0;
    cw.base_scan = markerscan::current_scan;
    cw.base_dataset = &ped;
  }
  for (std::int32_t i = 1; i <= ped.nobs; ++i) ped.untyped[ix(i)] = 1;
  for (std::int32_t p = 1; p <= ped.nped; ++p) {
    if (!active(ped, p)) continue;
    for (std::int32_t i = ped.num[ix(p - 1)] + 1; i <= ped.num[ix(p)]; ++i) {
      bool complete = cw.base[ix(i)] != 0;
      for (std::int32_t w = 1; w <= n && complete; ++w) {
        const std::int32_t v = list[ix(w)];
        if (locus_types::ismarker(loci.loctyp[ix(v)]))
          complete = ped_class::observed(i, loci.locpos[ix(v)], ped);
      }
      if (complete) ped.untyped[ix(i)] = 0;
    }
  }
}

// The rows of the design, stratum by stratum (cases first, then controls),
// printed at verbosity 2 and more.
void design_rows(const Clr_options& o, std::int32_t n, const std::vector<std::int32_t>& list,
                 const locus_data::Locus_view& loci, const alleles_class::Allele_data& alleles,
                 std::int32_t traitcol, ped_class::Ped_data& ped) {
  const Strata& st = cw.strata;
  Design& d = cw.design;
  const std::int32_t k = d.k;
  auto value = [&](std::int32_t i) { return ped_class::plocus_el(ped, i, traitcol); };
  std::int32_t r = 0, informative = 0;
  for (const std::int32_t s : cw.informative) {
    const std::int32_t first = st.start[ix(s - 1)] + 1, last = st.start[ix(s)];
    ++informative;
    for (const double want : {2.0, 1.0}) {
      for (std::int32_t j = first; j <= last; ++j) {
        const std::int32_t i = st.members[ix(j)];
        if (value(i) != want) continue;
        ++r;
        covariate_data::fixeff(i, 1, false, o.marker, 1, alleles, n, list, loci.nloci, loci.loctyp,
                               loci.locpos, cw.vars, ped, cw.row, 0);
        const auto& row = cw.row[1];
        double* x = d.x.data() + static_cast<std::ptrdiff_t>(r - 1) * k;
        for (std::int32_t c = 1; c <= k; ++c) x[c] = ix(c) < row.size() ? row[ix(c)] : 0.0;
        if (o.plevel >= 2) {
          std::string text = "Stratum " + iw(informative, 5) + (want == 2.0 ? " Case    " : " Control ") +
                             formatter::aw(trimmed(ped.pedigree[ix(ped.pedno[ix(i)])]) + "--" +
                                               trimmed(ped.id[ix(i)]), 35) + " ";
          for (std::int32_t c = 1; c <= k; ++c) text += formatter::free_real(x[c]);
          outstream::line(text);
        }
      }
    }
  }
  if (o.plevel >= 2) {
    outstream::line();
    outstream::line();
    outstream::line("Iterating ...");
    outstream::line();
  }

}

// The coefficients' labels, and which columns are the first marker's.
void column_labels(const Clr_options& o, std::int32_t n, const std::vector<std::int32_t>& list,
                   const locus_data::Locus_view& loci, const alleles_class::Allele_data& alleles,
                   std::int32_t k) {
  cw.labels.assign(ix(k + 1), std::string());
  cw.is_marker.assign(ix(k + 1), 0);
  {
    std::int32_t c = 0, cat = 0;
    auto label = [&](std::string text, bool of_marker) {
      if (++c > k) return;
      if (text.size() > 10) text.resize(10);
      cw.labels[ix(c)] = std::move(text);
      cw.is_marker[ix(c)] = of_marker ? 1 : 0;
    };
    for (std::int32_t w = 1; w < n; ++w) {
      const std::int32_t v = list[ix(w)];
      const std::string name = trimmed(loci.loc[ix(v)]);
      const std::string stem = name.substr(0, std::min<std::size_t>(name.size(), 8)) + "*";
      if (v == o.marker) {
        for (std::int32_t a = 2; a <= alleles.nall; ++a)
          label(stem + std::string(text::trim(wrall(alleles.alleles[ix(a)], 10))), true);
      } else if (locus_types::iscattrait(loci.loctyp[ix(v)])) {
        const std::int32_t levels = cw.vars.levels[ix(++cat)].ncells;
        for (std::int32_t l = 2; l <= levels; ++l) label(stem + std::to_string(l), false);
      } else {
        label(name, false);
      }
    }
  }
}

// The full report of a fit: the coefficients, then the counts and tests.
// Whether some direction b gives every case of a stratum a linear
// predictor at least that of every control of it, and some case more: the
// conditional likelihood then rises to 1 along b without a maximum.  The
// rows are the case-minus-control differences of every such pair.
bool separated_strata(const Design& d) {
  const std::int32_t k = d.k;
  if (k < 1) return false;
  std::vector<double> a(1, 0.0);
  std::int32_t rows = 0, r0 = 0;
  for (std::int32_t s = 1; s <= d.nstrata; ++s) {
    const std::int32_t nc = d.ncase[ix(s)], nu = d.ncontrol[ix(s)];
    for (std::int32_t c = 1; c <= nc; ++c)
      for (std::int32_t u = 1; u <= nu; ++u) {
        const double* xc = d.x.data() + static_cast<std::ptrdiff_t>(r0 + c - 1) * k;
        const double* xu = d.x.data() + static_cast<std::ptrdiff_t>(r0 + nc + u - 1) * k;
        for (std::int32_t j = 1; j <= k; ++j) a.push_back(xc[j] - xu[j]);
        ++rows;
      }
    r0 += nc + nu;
  }
  return separation::separated(rows, k, a);
}

// separated: the fit has no estimate, and its coefficients are not shown.
void full_report(const Fit& fit, const Clr_result& res, bool separated) {
  const std::int32_t k = res.k;
  auto variance = [&](std::int32_t c) { return fit.cov[at(c, c)]; };
  auto zstat = [&](std::int32_t c) {
    const double var = variance(c);
    return var > 0.0 ? std::fabs(fit.beta[ix(c)]) / std::sqrt(var) : 0.0;
  };
  auto twotail = [&](std::int32_t c) { return std::min(1.0, 2.0 * statfuns::zp(zstat(c))); };
  outstream::line();
  if (separated) separation::note();
  if (!separated) {
    outstream::line("    Variable         Beta    Stand Error        t-Value");
    outstream::line("  -----------------------------------------------------");
  }
  for (std::int32_t c = 1; c <= k && !separated; ++c) {
    const double p = twotail(c);
    outstream::line("  " + text::pad(cw.labels[ix(c)], 10) + " " + fw(fit.beta[ix(c)], 12, 4) + "   " +
                    fw(std::sqrt(std::max(variance(c), 0.0)), 12, 4) + "   " + fw(zstat(c), 12, 4) + " " +
                    teststats::phist(p, p));
  }
  outstream::line();
  outstream::line("No. usable observations =" + iw(res.rows, 7) + " (" +
                  fw(100.0 * res.rows / std::max(res.members, 1), 5, 1) + "%)");
  outstream::line("    Number of affecteds =" + iw(res.cases, 7));
  outstream::line("  Number of unaffecteds =" + iw(res.controls, 7) + " (1 :" +
                  fw(static_cast<double>(res.controls) / res.cases, 4, 1) + ")");
  outstream::line("       Number of strata =" + iw(res.strata, 7));
  outstream::line("       Conditional LRTS =" + formatter::gw_readback(res.lrts, 14, 4));
  outstream::line("     Degrees of freedom =" + iw(k, 7));
  outstream::line("     Asymptotic P-value =" + formatter::gw_readback(res.p_lrt, 14, 4));
  outstream::line("             Score test =" + formatter::gw_readback(res.score, 14, 4) + " (P=" +
                  std::string(text::trim(formatter::gw_readback(res.p_score, 14, 4))) + ")");
}

}  // namespace

double subsets(std::int32_t n, std::int32_t m) {
  if (m < 0 || m > n) return 0.0;
  m = std::min(m, n - m);
  double c = 1.0;
  for (std::int32_t i = 1; i <= m; ++i) c = c * (n - m + i) / i;
  return std::round(c);
}

void getstrata(std::int32_t code, const ped_class::Ped_data& ped, Strata& s) {
  s.nstrata = 0;
  s.start.assign(1, 0);
  s.members.assign(1, 0);
  auto selected = [&](std::int32_t i) { return ped.untyped[ix(i)] == 0; };
  auto open = [&] {
    ++s.nstrata;
    s.start.push_back(s.start.back());
  };
  auto add = [&](std::int32_t i) {
    s.members.push_back(i);
    ++s.start.back();
  };
  if (code == by_pedigree) {
    for (std::int32_t k = 1; k <= ped.nped; ++k) {
      if (!active(ped, k)) continue;
      open();
      for (std::int32_t i = ped.num[ix(k - 1)] + 1; i <= ped.num[ix(k)]; ++i)
        if (selected(i)) add(i);
    }
  } else if (code == by_sibship) {
    for (std::int32_t k = 1; k <= ped.nped; ++k) {
      if (!active(ped, k) || ped.nfound[ix(k)] < 1) continue;
      std::int32_t prev = 0;
      for (std::int32_t i = ped.num[ix(k - 1)] + ped.nfound[ix(k)] + 1; i <= ped.num[ix(k)]; ++i) {
        if (!selected(i)) continue;
        if (prev == 0 || ped.fa[ix(i)] != ped.fa[ix(prev)] || ped.mo[ix(i)] != ped.mo[ix(prev)]) open();
        add(i);
        prev = i;
      }
    }
  } else if (code >= 1) {
    auto value = [&](std::int32_t i) { return ped_class::plocus_el(ped, i, code); };
    auto usable = [&](std::int32_t i) {
      const std::int32_t k = ped.pedno[ix(i)];
      return k >= 1 && active(ped, k) && selected(i) && value(i) != basics::missing_real;
    };
    auto& values = s.values;
    values.clear();
    for (std::int32_t i = 1; i <= ped.nobs; ++i)
      if (usable(i)) values.push_back(value(i));
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    auto level = [&](std::int32_t i) {
      return static_cast<std::int32_t>(std::lower_bound(values.begin(), values.end(), value(i)) -
                                       values.begin()) + 1;
    };
    s.nstrata = static_cast<std::int32_t>(values.size());
    s.start.assign(ix(s.nstrata + 1), 0);
    for (std::int32_t i = 1; i <= ped.nobs; ++i)
      if (usable(i)) ++s.start[ix(level(i))];
    for (std::int32_t t = 1; t <= s.nstrata; ++t) s.start[ix(t)] += s.start[ix(t - 1)];
    // Each stratum filled in dataset order from its first place.
    auto& next = s.next;
    next.assign(s.start.begin(), s.start.end());
    s.members.assign(ix(s.start[ix(s.nstrata)] + 1), 0);
    for (std::int32_t i = 1; i <= ped.nobs; ++i)
      if (usable(i)) s.members[ix(++next[ix(level(i) - 1)])] = i;
  }
}

void pool_strata(const Design& d, Design& pooled, Pool_work& w) {
  const std::int32_t k = std::max(d.k, 0);
  auto& first = w.first;
  first.assign(ix(d.nstrata + 1), 0);
  for (std::int32_t s = 2; s <= d.nstrata; ++s)
    first[ix(s)] = first[ix(s - 1)] + d.ncase[ix(s - 1)] + d.ncontrol[ix(s - 1)];
  auto rows_of = [&](std::int32_t s) { return d.x.data() + 1 + first[ix(s)] * k; };
  // Strata compared by their counts, then by the bits of their values (a
  // total order, whatever the values): identical strata compare equal.
  auto compare = [&](std::int32_t a, std::int32_t b) {
    if (d.ncase[ix(a)] != d.ncase[ix(b)]) return d.ncase[ix(a)] < d.ncase[ix(b)] ? -1 : 1;
    if (d.ncontrol[ix(a)] != d.ncontrol[ix(b)]) return d.ncontrol[ix(a)] < d.ncontrol[ix(b)] ? -1 : 1;
    const std::int64_t cells = static_cast<std::int64_t>(d.ncase[ix(a)] + d.ncontrol[ix(a)]) * k;
    const double *x = rows_of(a), *y = rows_of(b);
    for (std::int64_t c = 0; c < cells; ++c) {
      const auto u = std::bit_cast<std::uint64_t>(x[c]), v = std::bit_cast<std::uint64_t>(y[c]);
      if (u != v) return u < v ? -1 : 1;
    }
    return 0;
  };
  // A hash table of the pooled strata (their first member in the design),
  // twice as large as the strata can fill, by open addressing.
  auto hash = [&](std::int32_t s) {
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](std::uint64_t v) {
      h ^= v;
      h *= 1099511628211ull;
      h ^= h >> 29;
    };
    mix(static_cast<std::uint64_t>(d.ncase[ix(s)]));
    mix(static_cast<std::uint64_t>(d.ncontrol[ix(s)]));
    const std::int64_t cells = static_cast<std::int64_t>(d.ncase[ix(s)] + d.ncontrol[ix(s)]) * k;
    const double* x = rows_of(s);
    for (std::int64_t c = 0; c < cells; ++c) mix(std::bit_cast<std::uint64_t>(x[c]));
    return h;
  };
  std::size_t size = 16;
  while (size < 2 * ix(d.nstrata)) size *= 2;
  auto& slots = w.order;  // slot -> pooled stratum number, 0 empty
  slots.assign(size, 0);
  auto& rep = w.rep;      // pooled stratum -> its first stratum in the design
  rep.assign(1, 0);
  pooled.k = d.k;
  pooled.nstrata = pooled.nrows = 0;
  pooled.ncase.assign(1, 0);
  pooled.ncontrol.assign(1, 0);
  pooled.weight.assign(1, 0);
  pooled.x.assign(1, 0.0);
  for (std::int32_t s = 1; s <= d.nstrata; ++s) {
    const std::int32_t weight = d.weight.empty() ? 1 : d.weight[ix(s)];
    std::size_t slot = hash(s) & (size - 1);
    while (slots[slot] != 0 && compare(rep[ix(slots[slot])], s) != 0) slot = (slot + 1) & (size - 1);
    if (slots[slot] != 0) {
      pooled.weight[ix(slots[slot])] += weight;
      continue;
    }
    slots[slot] = ++pooled.nstrata;
    rep.push_back(s);
    pooled.ncase.push_back(d.ncase[ix(s)]);
    pooled.ncontrol.push_back(d.ncontrol[ix(s)]);
    pooled.weight.push_back(weight);
    const std::int32_t n = d.ncase[ix(s)] + d.ncontrol[ix(s)];
    pooled.nrows += n;
    const double* x = rows_of(s);
    pooled.x.insert(pooled.x.end(), x, x + static_cast<std::ptrdiff_t>(n) * k);
  }
}

int logccs(const Design& d, Fit& fit, Fit_work& w, std::int32_t plevel) {
  const std::int32_t k = std::max(d.k, 0);
  const std::size_t np = ix(static_cast<std::int64_t>(k) * (k + 1) / 2);
  fit.beta.assign(ix(k + 1), 0.0);
  fit.cov.assign(np + 1, 0.0);
  fit.lrts = fit.score = 0.0;
  fit.iterations = 0;
  fit.refused = 0;
  fit.subsets = 0.0;
  for (std::int32_t s = 1; s <= d.nstrata; ++s) {
    const double c = subsets(d.ncase[ix(s)] + d.ncontrol[ix(s)], d.ncase[ix(s)]);
    if (c > subset_limit) {
      fit.refused = s;
      fit.subsets = c;
      return status::too_large;
    }
  }
  if (k == 0 || d.nstrata == 0) return status::ok;
  w.g.assign(ix(k + 1), 0.0);
  w.info.assign(np + 1, 0.0);
  w.v.assign(ix(k + 1), 0.0);
  w.w.assign(np + 1, 0.0);
  w.u.assign(ix(k + 1), 0.0);
  w.step.assign(ix(k + 1), 0.0);
  auto clear_fit = [&] {
    std::fill(fit.beta.begin(), fit.beta.end(), 0.0);
    std::fill(fit.cov.begin(), fit.cov.end(), 0.0);
    fit.lrts = 0.0;
  };
  int st = status::ok;
  double l0 = 0.0, dprev = 1.0, dcur = 0.0;
  std::int64_t visited = 0;
  for (std::int32_t t = 1;; ++t) {
    fit.iterations = t;
    std::fill(w.g.begin(), w.g.end(), 0.0);
    std::fill(w.info.begin(), w.info.end(), 0.0);
    double l = 0.0;
    std::int64_t row0 = 0;
    for (std::int32_t s = 1; s <= d.nstrata; ++s) {
      const std::int32_t m = d.ncase[ix(s)], n = m + d.ncontrol[ix(s)];
      // rows[(r - 1) k + c] is element c of the stratum's row r.
      const double* rows = d.x.data() + row0 * k;
      const double weight = d.weight.empty() ? 1.0 : d.weight[ix(s)];
      if (stratum_sums(rows, n, m, k, weight, fit.beta, l, w, visited) != status::ok) {
        clear_fit();
        fit.score = 0.0;
        return status::interrupted;
      }
      row0 += n;
    }
    bool finite = std::isfinite(l);
    for (std::size_t e = 1; e <= np; ++e) finite = finite && std::isfinite(w.info[e]);
    if (!finite) {
      clear_fit();
      if (plevel >= 2)
        outstream::line("NOTE:  Error evaluating likelihood at iteration " + iw(t, 0) + ".");
      return status::not_a_number;
    }
    if (t == 1) l0 = l;
    int ifault = 0;
    double logdet = 0.0;
    if (k == 1) {
      // The reciprocal, as the LU inverse of a 1 x 1 matrix gives it.
      ifault = w.info[1] == 0.0 ? 1 : 0;
      if (ifault == 0) w.inv.assign(2, 1.0 / w.info[1]);
    } else {
      inverses::syminv(w.info, k, w.inv, logdet, ifault);
    }
    if (ifault != 0) {
      if (plevel >= 2)
        outstream::line("NOTE:  Problem inverting covariance matrix.  DGEFA info=" + iw(ifault, 0) +
                        " at iteration " + iw(t, 0) + ".");
      std::int32_t rank = 0;
      int ifail = 0;
      inverses::geninv(w.info, k, w.inv, logdet, rank, ifail);
      st = status::singular;
    } else {
      st = status::ok;
    }
    for (std::size_t e = 1; e <= np; ++e) fit.cov[e] = e < w.inv.size() ? w.inv[e] : 0.0;
    double gs = 0.0;
    for (std::int32_t i = 1; i <= k; ++i) {
      double s = 0.0;
      for (std::int32_t j = 1; j <= k; ++j) s += fit.cov[at(i, j)] * w.g[ix(j)];
      w.step[ix(i)] = s;
      gs += w.g[ix(i)] * s;
    }
    for (std::int32_t i = 1; i <= k; ++i) fit.beta[ix(i)] += w.step[ix(i)];
    if (t == 1) fit.score = gs;
    dcur = l - l0;
    if (std::fabs(dcur - dprev) <= 1e-9) break;
    if (plevel >= 2) outstream::line("  Iteration " + iw(t, 3) + " LLik=" + fw(l, 14, 6));
    if (t >= iteration_limit) {
      st = status::no_convergence;
      break;
    }
    dprev = dcur;
  }
  fit.lrts = 2.0 * dcur;
  return st;
}

void sdthead() { markerscan::head(sdt_columns); }

Clr_result clreg(const Clr_options& o, std::int32_t n, const std::vector<std::int32_t>& list,
           const locus_data::Locus_view& loci, const alleles_class::Allele_data& alleles,
           ped_class::Ped_data& ped, Clr_slots out) {
  out.npar = 0;
  out.lik = 0.0;
  out.pval = 1.0;
  out.statval[1] = out.statval[2] = out.statval[3] = 0.0;
  Clr_result res;
  if (n < 1) return res;
  const std::int32_t trait = list[ix(n)];
  const std::int32_t traitcol = loci.locpos[ix(trait)];
  const bool report = o.mode == 1 || o.plevel >= 1;
  const std::string_view marker_name =
      o.marker != missing ? std::string_view(loci.loc[ix(o.marker)]) : std::string_view();
  if (report) title(o, loci, trait, marker_name);

  // Columns: the first marker takes nall - 1 where varlevels counts one.
  covariate_data::varlevels(2, o.marker, alleles.nall, n, list, loci.loc, loci.loctyp, loci.locpos,
                            ped, cw.vars, o.plevel);
  bool has_marker = false;
  for (std::int32_t w = 1; w < n; ++w) has_marker = has_marker || list[ix(w)] == o.marker;
  const std::int32_t kraw = cw.vars.ncol + (has_marker ? alleles.nall - 2 : 0);
  const std::int32_t k = std::max(kraw, 0);

  select_members(n, list, loci, ped);
  Strata& st = cw.strata;
  getstrata(o.strat >= 1 ? loci.locpos[ix(o.strat)] : o.strat, ped, st);

  // Informative strata.
  Design& d = cw.design;
  d.k = k;
  d.nstrata = d.nrows = 0;
  d.ncase.assign(1, 0);
  d.ncontrol.assign(1, 0);
  std::int32_t cases = 0, controls = 0;
  cw.informative.clear();
  auto value = [&](std::int32_t i) { return ped_class::plocus_el(ped, i, traitcol); };
  for (std::int32_t s = 1; s <= st.nstrata; ++s) {
    std::int32_t a = 0, u = 0;
    for (std::int32_t j = st.start[ix(s - 1)] + 1; j <= st.start[ix(s)]; ++j) {
      const double v = value(st.members[ix(j)]);
      if (v == 2.0) ++a;
      else if (v == 1.0) ++u;
    }
    if (a < 1 || u < 1) continue;
    cw.informative.push_back(s);
    ++d.nstrata;
    d.ncase.push_back(a);
    d.ncontrol.push_back(u);
    cases += a;
    controls += u;
  }
  d.nrows = cases + controls;
  const std::int32_t members = st.start[ix(st.nstrata)];
  res.rows = d.nrows;
  res.cases = cases;
  res.controls = controls;
  res.strata = d.nstrata;
  res.members = members;
  res.k = k;
  if (d.nstrata == 0) {
    if (report) {
      outstream::line();
      outstream::line("No usable observations.");
    } else {
      markerscan::untested(sdt_columns, marker_name, 0, kraw + 1, "SDT");
    }
    return res;
  }

  // The design, and the workspace that keeps the fit.
  const std::size_t np = ix(static_cast<std::int64_t>(k) * (k + 1) / 2);
  as164_class::as164_nterms = 0;
  as164_class::b.assign(ix(k + 1), 0.0);
  as164_class::r.assign(np + 1, 0.0);
  as164_class::cov.assign(np + 1, 0.0);
  d.x.resize(ix(static_cast<std::int64_t>(d.nrows) * k + 1));
  design_rows(o, n, list, loci, alleles, traitcol, ped);
  Fit& fit = cw.fit;
  // Strata that repeat (sibships at a marker of few alleles) are fitted once
  // with their number as weight.
  pool_strata(d, cw.pooled, cw.pool);
  const bool pooled = cw.pooled.nstrata < d.nstrata;
  const int fs = logccs(pooled ? cw.pooled : d, fit, cw.fitwork, o.plevel);
  if (fs == status::too_large && pooled) {
    // The stratum refused by its number in the design.
    for (std::int32_t s = d.nstrata; s >= 1; --s)
      if (subsets(d.ncase[ix(s)] + d.ncontrol[ix(s)], d.ncase[ix(s)]) > subset_limit) fit.refused = s;
  }
  res.status = fs;
  if (fs == status::too_large || fs == status::interrupted) {
    if (fs == status::too_large) {
      const std::string size = fit.subsets < 9e18 ? iw(static_cast<std::int64_t>(fit.subsets), 0)
                                                  : std::string(text::trim(formatter::ew(fit.subsets, 12, 4)));
      outstream::line("ERROR: Stratum " + iw(fit.refused, 0) + " has " + size +
                      " subsets of its cases (more than " +
                      iw(static_cast<std::int64_t>(subset_limit), 0) + "); not fitted.");
    } else {
      outstream::line("NOTE:  Fit abandoned at an interrupt.");
    }
    if (!report) markerscan::untested(sdt_columns, marker_name, d.nrows, kraw + 1, "SDT");
    return res;
  }
  // A model whose cases outrank their strata's controls along some
  // combination of its variables has no finite estimate: `clr` says so
  // and gives none (the scan of `sdt` tests the score at 0, which stands).
  if (o.mode == 1 && separated_strata(d)) {
    res.status = status::separated;
    out.pval = basics::missing_real;
    outstream::line();
    separation::note();
    outstream::line();
    outstream::line("No. usable observations =" + iw(res.rows, 7) + " (" +
                    fw(100.0 * res.rows / std::max(res.members, 1), 5, 1) + "%)");
    outstream::line("    Number of affecteds =" + iw(res.cases, 7));
    outstream::line("  Number of unaffecteds =" + iw(res.controls, 7));
    outstream::line("       Number of strata =" + iw(res.strata, 7));
    return res;
  }
  auto status_line = [](std::string_view text) {
    outstream::line();
    outstream::line(text);
    outstream::line();
  };
  if (fs == status::no_convergence) status_line("NOTE:  Exceeded maximum number of iterations.");
  else if (fs == status::singular) status_line("ERROR: Problem inverting covariance matrix.");
  else if (fs == status::not_a_number) status_line("ERROR: Underflow evaluating likelihood.");
  out.npar = k;
  for (std::int32_t c = 1; c <= k; ++c) as164_class::b[ix(c)] = fit.beta[ix(c)];
  for (std::size_t e = 1; e <= np; ++e) as164_class::cov[e] = fit.cov[e];

  column_labels(o, n, list, loci, alleles, k);
  auto variance = [&](std::int32_t c) { return fit.cov[at(c, c)]; };
  auto zstat = [&](std::int32_t c) {
    const double var = variance(c);
    return var > 0.0 ? std::fabs(fit.beta[ix(c)]) / std::sqrt(var) : 0.0;
  };
  // A coefficient's P-value: both tails of its normal deviate.
  auto twotail = [&](std::int32_t c) { return std::min(1.0, 2.0 * statfuns::zp(zstat(c))); };
  for (std::int32_t c = 1; c <= k; ++c) {
    if (cw.is_marker[ix(c)] == 0 || variance(c) <= 0.0) continue;
    out.statval[1] = fit.beta[ix(c)];
    out.statval[2] = variance(c);
    out.pval = twotail(c);
  }
  const double p_lrt = statfuns::chip(fit.lrts, k);
  const double p_score = statfuns::chip(fit.score, k);
  out.pval = p_score;
  res.lrts = fit.lrts;
  res.p_lrt = p_lrt;
  res.score = fit.score;
  res.p_score = p_score;

  if (!report) {
    markerscan::line(sdt_columns, {marker_name, d.nrows, kraw + 1, fit.lrts, p_lrt, p_score, 0, "SDT  "});
    return res;
  }
  // The scan of `sdt` tests the score at 0, which separation leaves
  // standing; the estimates it would print run away.
  full_report(fit, res, o.mode == 2 && separated_strata(d));
  return res;
}

}  // namespace condlogit
