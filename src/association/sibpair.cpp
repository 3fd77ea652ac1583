#include "association/sibpair.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "association/rctdt.hpp"
#include "dataset/allele_frequencies.hpp"
#include "dataset/valuetext.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/rngs.hpp"
#include "foundations/text.hpp"
#include "numerics/ctables.hpp"
#include "numerics/markerscan.hpp"
#include "numerics/statfuns.hpp"

namespace sibpair {

namespace {

using basics::ix;
using basics::missing;
using basics::missing_real;
using formatter::iw;

// The affection status of member i: 1 or 2, else 0 (not usable).
std::int32_t status_of(const ped_class::Ped_data& ped, std::int32_t i, std::int32_t traitcol) {
  const double v = ped_class::plocus_el(ped, i, traitcol);
  if (v == missing_real) return 0;
  const auto s = static_cast<std::int32_t>(v);
  return s == 1 || s == 2 ? s : 0;
}

// Whether j (after i) is i's MZ co-twin: a later member of an MZ set points
// to its first member.
bool cotwins(const ped_class::Ped_data& ped, std::int32_t i, std::int32_t j) {
  const std::int32_t ti = ped.imztwin[ix(i)], tj = ped.imztwin[ix(j)];
  return tj != missing && (tj == i || tj == ti);
}

// The table of one kind of pair from its pairs' rows and classes.
void tabulate(const std::vector<std::int32_t>& rows, const std::vector<std::int32_t>& classes,
              std::int32_t nrow, std::vector<std::int32_t>& table) {
  table.assign(ix(3 * nrow + 1), 0);
  for (std::size_t k = 1; k < rows.size(); ++k) ++table[ix(3 * (rows[k] - 1) + classes[k])];
}

// The likelihood-ratio chi-square of a table with pairs; 0 on 0 df without.
void table_chisq(std::int32_t npairs, std::int32_t nrow, const std::vector<std::int32_t>& table,
                 std::vector<double>& expected, double& chisq, std::int32_t& df) {
  chisq = 0.0;
  df = 0;
  if (npairs >= 1) rctdt::rclrts(nrow, 3, table, expected, chisq, df);
}

std::string ptext(double p) {
  return p >= 0.0001 ? formatter::fw(p, 6, 4) : formatter::gw_readback(p, 9, 4);
}

// The genotype text of genotype index g.
std::string genotype_text(std::int32_t g, const alleles_class::Allele_data& alleles) {
  std::int32_t b = 1;
  while (b * (b + 1) / 2 < g) ++b;
  const std::int32_t a = g - b * (b - 1) / 2;
  return wrgtp(alleles.alleles[ix(a)], alleles.alleles[ix(b)], '/', "", 1, 7);
}

// The three counts of a table row, both affected first.
std::string counts_text(const std::vector<std::int32_t>& table, std::int32_t r) {
  return iw(table[ix(3 * (r - 1) + 3)], 5) + iw(table[ix(3 * (r - 1) + 2)], 5) +
         iw(table[ix(3 * (r - 1) + 1)], 5);
}

markerscan::Columns columns(std::int32_t iter) {
  markerscan::Columns c{"Allels", "Chi-square", 8, outstream::tabsep};
  if (iter <= 0) {
    c.iters = 0;
    c.emp = {};
  }
  return c;
}

}  // namespace

void count_pairs(const Sib_options& o, std::int32_t q, const alleles_class::Allele_data& alleles,
                 const ped_class::Ped_data& ped, Sib_tables& t) {
  const std::int32_t g = alleles.ngtp;
  t.g = g;
  t.member_genotype.assign(1, 0);
  t.member_status.assign(1, 0);
  t.member_twin.assign(1, 0);
  t.sibships.clear();
  allele_frequencies::Named_column column;
  allele_frequencies::named_column(q, ped, alleles, column);
  // Member i's genotype index, 0 when it takes part in no pair.
  auto genotype = [&](std::int32_t i) {
    if (status_of(ped, i, o.traitcol) == 0 || !allele_frequencies::observed(column, i, ped)) return 0;
    std::int32_t a = 0, b = 0;
    allele_frequencies::get_namedgeno(column, i, ped, alleles, a, b);
    if (a > b) std::swap(a, b);
    if (a < 1 || b > alleles.nall) return 0;
    return b * (b - 1) / 2 + a;
  };
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    if (ped.actset[ix(k)] < 1) continue;
    const std::int32_t last = ped.num[ix(k)];
    // Sibships: runs of consecutive non-founders with the same parents;
    // of each, the members that take part in pairs, in dataset order.
    for (std::int32_t first = ped.num[ix(k - 1)] + ped.nfound[ix(k)] + 1; first <= last;) {
      std::int32_t end = first;
      while (end + 1 <= last && ped.fa[ix(end + 1)] == ped.fa[ix(first)] &&
             ped.mo[ix(end + 1)] == ped.mo[ix(first)])
        ++end;
      Sibship sib{static_cast<std::int32_t>(t.member_genotype.size()), 0, false};
      for (std::int32_t i = first; i <= end; ++i) {
        const std::int32_t gi = genotype(i);
        if (gi == 0) continue;
        // Its co-twin among the members taken before it (its place), 0 none.
        std::int32_t twin = 0;
        for (std::int32_t j = first, place = sib.first; j < i && ped.imztwin[ix(i)] != missing; ++j) {
          if (genotype(j) == 0) continue;
          if (cotwins(ped, j, i) && twin == 0) twin = place;
          ++place;
        }
        t.member_genotype.push_back(gi);
        t.member_status.push_back(status_of(ped, i, o.traitcol));
        t.member_twin.push_back(twin);
        if (twin != 0) {
          sib.twins = true;
          t.member_twin[ix(twin)] = twin;  // the first of a set points to itself
        }
        ++sib.count;
      }
      if (sib.count >= 2) {
        t.sibships.push_back(sib);
      } else {
        t.member_genotype.resize(ix(sib.first));
        t.member_status.resize(ix(sib.first));
        t.member_twin.resize(ix(sib.first));
      }
      first = end + 1;
    }
  }
  make_pairs(o.mode, t);
  sibling_table(t, t.member_status, t.sib);
  tabulate(t.mz_rows, t.mz_classes, g, t.mz);
}

void make_pairs(std::int32_t mode, Sib_tables& t) {
  t.pairs = t.twins = 0;
  t.pair_first.assign(1, 0);
  t.pair_second.assign(1, 0);
  t.mz_rows.assign(1, 0);
  t.mz_classes.assign(1, 0);
  for (const Sibship& sib : t.sibships) {
    bool counted = false;
    const std::int32_t end = sib.first + sib.count;
    for (std::int32_t i = sib.first; i < end && !counted; ++i) {
      for (std::int32_t j = i + 1; j < end && !counted; ++j) {
        const std::int32_t ti = t.member_twin[ix(i)], tj = t.member_twin[ix(j)];
        if (tj != 0 && tj == ti) {
          ++t.twins;
          t.mz_rows.push_back(t.member_genotype[ix(i)]);
          t.mz_classes.push_back(t.member_status[ix(i)] + t.member_status[ix(j)] - 1);
        } else {
          ++t.pairs;
          t.pair_first.push_back(i);
          t.pair_second.push_back(j);
        }
        counted = mode == 2;
      }
    }
  }
}

namespace {

// The table cell of sibling pair (i, j) with statuses si, sj: the genotype
// of the member of higher status first (of equal status, the one that
// comes first).
inline std::size_t pair_cell(std::int32_t g, std::int32_t gi, std::int32_t gj, std::int32_t si, std::int32_t sj) {
  const bool j_higher = sj > si;
  const std::int32_t hi = j_higher ? gj : gi, lo = j_higher ? gi : gj;
  return ix(3 * (hi + g * (lo - 1) - 1) + si + sj - 1);
}

// The plan of a marker's replicates (see Sib_shuffle).
void plan_replicates(const Sib_tables& t, Sib_shuffle& w) {
  const std::int32_t g = t.g;
  std::int32_t most = 0;
  for (const Sibship& sib : t.sibships) most = std::max(most, sib.count);
  if (w.by_size.size() < ix(most + 1)) w.by_size.resize(ix(most + 1));
  for (auto& same : w.by_size) same.clear();
  w.singles.clear();
  w.two_class.assign(1, 0);
  w.two_cells.clear();
  w.in_two.assign(t.member_status.size(), 0);
  w.draws = 0;
  for (const Sibship& sib : t.sibships) {
    const std::int32_t i = sib.first;
    if (!sib.twins && sib.count == 2) {
      // Its class, and its cells with the first or the second member the
      // higher (only a discordant pair can have the second).
      const std::int32_t gi = t.member_genotype[ix(i)], gj = t.member_genotype[ix(i + 1)];
      const std::int32_t c = t.member_status[ix(i)] + t.member_status[ix(i + 1)] - 1;
      w.two_class.push_back(c);
      w.two_cells.push_back({3 * (gi + g * (gj - 1) - 1), 3 * (gj + g * (gi - 1) - 1)});
      w.in_two[ix(i)] = w.in_two[ix(i + 1)] = 1;
      w.draws += 1;
      continue;
    }
    if (!sib.twins) {
      w.by_size[ix(sib.count)].push_back(i);
      w.draws += sib.count - 1;
      continue;
    }
    // A sibship with co-twins: its other members' places, ended by 0.
    std::int32_t n = 0;
    for (std::int32_t m = i; m < i + sib.count; ++m)
      if (t.member_twin[ix(m)] == 0) {
        w.singles.push_back(m);
        ++n;
      }
    w.singles.push_back(0);
    w.draws += std::max(n - 1, 0);
  }
  const auto two = static_cast<std::int32_t>(w.two_class.size()) - 1;
  w.draws += std::max(two - 1, 0);
  for (const auto& same : w.by_size) w.draws += std::max(static_cast<std::int32_t>(same.size()) - 1, 0);
  if (w.u.size() < ix(w.draws)) w.u.resize(ix(w.draws));
  w.other_pairs.clear();
  for (std::int32_t k = 1; k <= t.pairs; ++k)
    if (w.in_two[ix(t.pair_first[ix(k)])] == 0) w.other_pairs.push_back(k);
  if (w.status.size() < t.member_status.size()) w.status.resize(t.member_status.size());
}

}  // namespace

void sibling_table(const Sib_tables& t, const std::vector<std::int32_t>& status, std::vector<std::int32_t>& table) {
  table.assign(ix(3 * t.g * t.g + 1), 0);
  const std::int32_t* const gen = t.member_genotype.data();
  const std::int32_t* const st = status.data();
  for (std::int32_t k = 1; k <= t.pairs; ++k) {
    const std::int32_t i = t.pair_first[ix(k)], j = t.pair_second[ix(k)];
    ++table[pair_cell(t.g, gen[i], gen[j], st[i], st[j])];
  }
}

void replicate_table(const Sib_tables& t, Sib_shuffle& w, std::vector<std::int32_t>& table) {
  if (!w.planned) {
    w.planned = true;
    plan_replicates(t, w);
  }
  table.assign(ix(3 * t.g * t.g + 1), 0);
  rngs::deviates(w.draws, w.u.data());
  const float* u = w.u.data();
  // Fisher-Yates on a[1..n] with the next n - 1 deviates.
  auto shuffle = [&u](std::int32_t n, std::int32_t* a) {
    for (std::int32_t i = 1; i < n; ++i) {
      const std::int32_t j = i - 1 + rngs::position(*u++, n - i + 1);
      std::swap(a[i], a[j]);
    }
  };
  std::int32_t* const cells = table.data();
  // Sibships of two: their classes dealt out among them, a discordant pair's
  // affected member either of the two.  Counted in four tables taken in
  // turn, then added: adding to one cell pair after pair would make each
  // addition wait for the one before.
  const auto two = static_cast<std::int32_t>(w.two_class.size()) - 1;
  shuffle(two, w.two_class.data());
  const std::size_t ncell = table.size();
  w.lanes.assign(4 * ncell, 0);
  std::int32_t* const lanes = w.lanes.data();
  const std::int32_t* const cls = w.two_class.data();
  const std::array<std::int32_t, 2>* const two_cells = w.two_cells.data();
  for (std::int32_t j = 1; j <= two; ++j) {
    const std::int32_t c = cls[j];
    const auto second = static_cast<std::size_t>((*u++ >= 0.5f) & (c == 2));
    ++lanes[ix(j & 3) * ncell + ix(two_cells[j - 1][second] + c)];
  }
  for (std::size_t k = 0; k < ncell; ++k)
    cells[k] += lanes[k] + lanes[ncell + k] + lanes[2 * ncell + k] + lanes[3 * ncell + k];
  // Larger sibships: the status vectors of the sibships of one size dealt
  // out among them, each then permuted among its members (members of one
  // status are the same in every order).
  const std::int32_t* const observed = t.member_status.data();
  std::int32_t* const st = w.status.data();
  for (std::int32_t k = 3; k < static_cast<std::int32_t>(w.by_size.size()); ++k) {
    const std::vector<std::int32_t>& same = w.by_size[ix(k)];
    if (same.empty()) continue;
    const auto m = static_cast<std::int32_t>(same.size());
    w.order.resize(ix(m + 1));
    for (std::int32_t j = 1; j <= m; ++j) w.order[ix(j)] = j;
    shuffle(m, w.order.data());
    const std::int32_t* const firsts = same.data();
    const std::int32_t* const order = w.order.data();
    for (std::int32_t j = 1; j <= m; ++j) {
      const std::int32_t* const from = observed + firsts[order[j] - 1];
      std::int32_t* const dest = st + firsts[j - 1];
      std::int32_t affected = 0;
      for (std::int32_t c = 0; c < k; ++c) {
        dest[c] = from[c];
        affected += from[c] == 2 ? 1 : 0;
      }
      if (affected != 0 && affected != k) shuffle(k, dest - 1);
      else u += k - 1;
    }
  }
  // A sibship with co-twins keeps its own statuses, the co-twins theirs,
  // the others permuted among them.
  std::size_t next = 0;
  for (const Sibship& sib : t.sibships) {
    if (!sib.twins) continue;
    for (std::int32_t i = sib.first; i < sib.first + sib.count; ++i) st[i] = observed[i];
    w.values.assign(1, 0);
    const std::size_t from = next;
    for (; w.singles[next] != 0; ++next) w.values.push_back(st[w.singles[next]]);
    ++next;
    const auto n = static_cast<std::int32_t>(w.values.size()) - 1;
    shuffle(n, w.values.data());
    for (std::int32_t c = 1; c <= n; ++c) st[w.singles[from + ix(c - 1)]] = w.values[ix(c)];
  }
  const std::int32_t* const gen = t.member_genotype.data();
  for (const std::int32_t k : w.other_pairs) {
    const std::int32_t i = t.pair_first[ix(k)], j = t.pair_second[ix(k)];
    ++cells[pair_cell(t.g, gen[i], gen[j], st[i], st[j])];
  }
}

void sibass(const Sib_options& o, std::string_view name, std::int32_t column,
            const alleles_class::Allele_data& alleles, const ped_class::Ped_data& ped, Sib_work& work,
            double& pval, std::int32_t plevel) {
  Sib_tables& t = work.tables;
  count_pairs(o, column, alleles, ped, t);
  const std::int32_t g = t.g;
  double xs = 0.0, xt = 0.0;
  std::int32_t ds = 0, dt = 0;
  table_chisq(t.pairs, g * g, t.sib, work.expected, xs, ds);
  table_chisq(t.twins, g, t.mz, work.expected, xt, dt);

  if (plevel >= 1) {
    if (t.pairs >= 1) {
      outstream::line();
      outstream::line("Number of sibling pairs: " + iw(t.pairs, 0));
      outstream::line();
      outstream::line(text::rtrim(name));
      outstream::line("Geno1   Geno2      ++   +-   --");
      for (std::int32_t r = 1; r <= g * g; ++r)
        outstream::line(genotype_text((r - 1) / g + 1, alleles) + " " + genotype_text((r - 1) % g + 1, alleles) +
                        counts_text(t.sib, r));
      work.table = t.sib;
      ctables::rctest(g * g, 3, work.table, work.expected, o.iter);
    } else {
      outstream::line("No useful sibships");
    }
    if (t.twins >= 1) {
      outstream::line();
      outstream::line("Number of MZ pairs: " + iw(t.twins, 0));
      outstream::line();
      outstream::line("Genotype    ++   +-   --");
      for (std::int32_t r = 1; r <= g; ++r) outstream::line(genotype_text(r, alleles) + " " + counts_text(t.mz, r));
      work.table = t.mz;
      ctables::rctest(g, 3, work.table, work.expected, o.iter);
    }
  }

  const double x = xs + xt;
  const std::int32_t d = ds + dt;
  const double asy = statfuns::chip(x, d);
  pval = asy;

  // The Monte Carlo test.  The pairs of a sibship of three or more share
  // members, so the sibling pairs are made again from statuses dealt out
  // anew: the status vectors of sibships of one size exchanged among them,
  // then the statuses permuted within each sibship (co-twins keep theirs).
  // The MZ pairs, one a twinship, have their classes shuffled among them.
  montecarlo::Mc_state& mc = work.mc;
  montecarlo::mcstart(o.ordstat, x, mc);
  const bool simulate = o.iter > 0 && d > 0;
  if (simulate) {
    Sib_tables& r = t;  // the members stay; the statuses move
    work.shuffle.planned = false;
    while (montecarlo::mcmore(mc, o.iter, o.mincnt)) {
      replicate_table(r, work.shuffle, work.table);
      rngs::permut(r.twins, r.mz_classes);
      double s = 0.0, sx = 0.0;
      std::int32_t df = 0;
      table_chisq(r.pairs, g * g, work.table, work.expected, s, df);
      tabulate(r.mz_rows, r.mz_classes, g, work.shuffled);
      table_chisq(r.twins, g, work.shuffled, work.expected, sx, df);
      s += sx;
      // Tables of the same counts in other cells may differ from the
      // observed value in the last bits only: they tie.
      if (std::fabs(s - x) <= 1e-9 * (1.0 + x)) s = x;
      montecarlo::mcadd(mc, s);
      if (plevel >= 3) montecarlo::mcsample(mc, s);
    }
    pval = montecarlo::mcpval(mc);
  }

  if (plevel >= 1) {
    outstream::line();
    outstream::line("    LR contingency chi-square =" + formatter::gw(x, 7, 2));
    outstream::line("           Degrees of freedom =" + iw(d, 7));
    outstream::line("  Combined asymptotic P-value =" + ptext(asy));
    if (simulate) {
      montecarlo::mcreport(mc, pval);
      if (plevel >= 3) montecarlo::mctop(mc);
    }
  } else if (markerscan::summary_level(plevel)) {
    markerscan::line(columns(o.iter), {name, t.pairs + t.twins, d, x, asy, simulate ? pval : 1.0,
                                       simulate ? mc.n : 0, "SibX2"});
  }
}

void sibhead(std::string_view trait, std::int32_t iter, std::int32_t plevel) {
  const std::string dashes(48, '-');
  outstream::line();
  outstream::line(dashes);
  outstream::line("Measured genotype analysis for trait " + text::quoted(trait));
  outstream::line(dashes);
  // The column header begins with its own empty line.
  if (markerscan::summary_level(plevel)) markerscan::head(columns(iter));
  else outstream::line();
}

}  // namespace sibpair
