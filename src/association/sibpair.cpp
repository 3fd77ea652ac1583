#include "association/sibpair.hpp"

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
  t.pairs = t.twins = 0;
  t.sib_rows.assign(1, 0);
  t.sib_classes.assign(1, 0);
  t.mz_rows.assign(1, 0);
  t.mz_classes.assign(1, 0);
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
    // Sibships: runs of consecutive non-founders with the same parents.
    for (std::int32_t first = ped.num[ix(k - 1)] + ped.nfound[ix(k)] + 1; first <= last;) {
      std::int32_t end = first;
      while (end + 1 <= last && ped.fa[ix(end + 1)] == ped.fa[ix(first)] &&
             ped.mo[ix(end + 1)] == ped.mo[ix(first)])
        ++end;
      bool counted = false;
      for (std::int32_t i = first; i <= end && !counted; ++i) {
        const std::int32_t gi = genotype(i);
        if (gi == 0) continue;
        const std::int32_t si = status_of(ped, i, o.traitcol);
        for (std::int32_t j = i + 1; j <= end && !counted; ++j) {
          const std::int32_t gj = genotype(j);
          if (gj == 0) continue;
          const std::int32_t sj = status_of(ped, j, o.traitcol);
          const std::int32_t cls = si + sj - 1;
          if (cotwins(ped, i, j)) {
            ++t.twins;
            t.mz_rows.push_back(gi);
            t.mz_classes.push_back(cls);
          } else {
            ++t.pairs;
            const bool j_higher = sj > si;
            const std::int32_t hi = j_higher ? gj : gi, lo = j_higher ? gi : gj;
            t.sib_rows.push_back(hi + g * (lo - 1));
            t.sib_classes.push_back(cls);
          }
          counted = o.mode == 2;
        }
      }
      first = end + 1;
    }
  }
  tabulate(t.sib_rows, t.sib_classes, g * g, t.sib);
  tabulate(t.mz_rows, t.mz_classes, g, t.mz);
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

  // The Monte Carlo test: both tables redrawn with their margins, the
  // classes of the pairs shuffled among the pairs of each kind.
  montecarlo::Mc_state& mc = work.mc;
  montecarlo::mcstart(o.ordstat, x, mc);
  const bool simulate = o.iter > 0 && d > 0;
  if (simulate) {
    Sib_tables& r = t;  // the rows stay; the classes are shuffled in place
    while (montecarlo::mcmore(mc, o.iter, o.mincnt)) {
      rngs::permut(r.pairs, r.sib_classes);
      rngs::permut(r.twins, r.mz_classes);
      tabulate(r.sib_rows, r.sib_classes, g * g, work.table);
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
