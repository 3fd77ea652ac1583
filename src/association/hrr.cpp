/*
 * Compares the alleles that affected non-founders carry with the parental alleles that were not
 * transmitted to them, as an allele by two-column table with a chi-square. One pass over the
 * active pedigrees fills the table and records the probands. The chi-square and its nominal P come
 * from that table, and gene dropping then refills the same table once per replicate to give an
 * empirical P. The observed and simulated genotypes go through one counting rule, so their
 * statistics are comparable. Work storage is shared by successive calls, so calls must not
 * overlap.
 */
#include "association/hrr.hpp"

#include <string>

#include "association/tdt.hpp"
#include "dataset/allele_frequencies.hpp"
#include "dataset/valuetext.hpp"
#include "foundations/basics.hpp"
#include "foundations/comp_ops.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/rngs.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "numerics/genedrop.hpp"
#include "numerics/genedrop_sim.hpp"
#include "numerics/markerscan.hpp"
#include "numerics/montecarlo.hpp"
#include "numerics/statfuns.hpp"
#include "numerics/teststats.hpp"

using allele_frequencies::get_namedgeno;
using comp_ops::isaff;

using formatter::fw;
using formatter::iw;

namespace hrr {

namespace {

using basics::missing;

using basics::ix;

// An affected, genotyped non-founder. The indices are dataset member numbers, and the two flags
// keep whether each parent was observed at the marker, because the replicates must hide the same
// parents.
struct Proband {
  std::int32_t i, fa, mo;
  bool fatyped, motyped;
};

// Work storage of dohrr, kept between markers.
struct Hrr_work {
  // One row per allele index from 1, row 0 unused: [1] control count, [2] affected count, [3]
  // their total, [4] the allele's own code for printing.
  Hrr_table table;
  std::vector<Proband> probands;
  genedrop::genotype_set g;
};
Hrr_work hw;

// A proportion without its leading zero in w characters with d decimals; a
// proportion of 1, too wide for that form, loses one decimal instead.
std::string prop(double x, int w, int d) {
  std::string s = fw(x, w, d);
  // In width 4 with 3 decimals, 1.000 needs five characters and comes back as asterisks, so the
  // second try gives 1.00.
  if (s[0] == '*') s = fw(x, w, d - 1);
  return s;
}

}  // namespace

// Pearson chi-square of rows first to last, p being the overall share of the affected column. Rows
// (control 10, affected 20) and (20, 10) with p = 0.5 expect 15 in each cell, so each row adds
// 25/15 + 25/15 and the sum is 6.67.
double twobyk(std::int32_t first, std::int32_t last, const Hrr_table& table, double p) {
  // With p at 0 or 1 one column is empty, and its expected counts would be zero divisors below.
  if (p <= 0.0 || p >= 1.0 || last < first) return 0.0;
  double s = 0.0;
  for (std::int32_t r = first; r <= last; ++r) {
    const double n = table[ix(r)][3];
    // An allele seen in neither column has zero expectations and adds nothing.
    if (n <= 0.0) continue;
    const double a = table[ix(r)][2], c = table[ix(r)][1];
    const double ea = p * n, ec = (1.0 - p) * n;
    s += (a - ea) * (a - ea) / ea + (c - ec) * (c - ec) / ec;
  }
  return s;
}

}  // namespace hrr

void dohrr(std::int32_t traitcol, std::string_view name, std::int32_t markercol, std::int32_t iter,
           std::int32_t mincnt, std::int32_t code, double threshold, ped_class::Ped_data& ped,
           const alleles_class::Allele_data& alleles, double& pval, std::int32_t plevel) {
  using namespace hrr;
  const std::int32_t nall = alleles.nall;
  const bool xl = alleles.xlinked != 0;
  auto& table = hw.table;
  table.assign(ix(nall + 1), {0, 0, 0, 0, 0});
  for (std::int32_t a = 1; a <= nall; ++a) table[ix(a)][4] = alleles.alleles[ix(a)];
  auto& probands = hw.probands;
  probands.clear();
  auto codeof = [&](std::int32_t k) { return k >= 1 && k <= nall ? alleles.alleles[ix(k)] : missing; };

  // One proband into the control and affected columns.  The trio rule of
  // the transmission test assigns the untransmitted alleles; a son at an
  // X-linked marker has one allele and only a maternal control allele.
  auto count = [&](std::int32_t c1, std::int32_t c2, std::int32_t f1, std::int32_t f2,
                   std::int32_t m1, std::int32_t m2, bool son, std::int32_t& mu, std::int32_t& pu) {
    std::int32_t mt, pt;
    if (son) {
      ++table[ix(c1)][2];
      tdt::xtrans(m1, m2, c1, c2, mt, pt, mu, pu);
      if (mu != missing) ++table[ix(mu)][1];
      return;
    }
    // For a father 1/2, mother 1/1 and child 1/1, row 1 gains two affected alleles, and the
    // untransmitted 1 and 2 add one control each to rows 1 and 2. An allele that cannot be
    // assigned is missing and skipped, so the control total can fall short of the affected one.
    tdt::trans(f1, f2, m1, m2, c1, c2, mt, pt, mu, pu, 0);
    ++table[ix(c1)][2];
    ++table[ix(c2)][2];
    if (mu != missing) ++table[ix(mu)][1];
    // A daughter at an X-linked marker adds both her alleles to the affected column but, like a
    // son, only a maternal control.
    if (!xl && pu != missing) ++table[ix(pu)][1];
  };
  auto observed_geno = [&](std::int32_t i, std::int32_t& k1, std::int32_t& k2) {
    k1 = k2 = missing;
    // The index test comes first, so an absent parent (index below 1) is never looked up.
    if (i < 1 || !ped_class::observed(i, markercol, ped)) return false;
    get_namedgeno(i, markercol, markercol + 1, ped, alleles, k1, k2);
    if (k1 < 1 || k2 < 1) {
      k1 = k2 = missing;
      return false;
    }
    genedrop_sim::order(k1, k2);
    return true;
  };

  if (plevel >= 2) {
    outstream::line("Informative Child      Trans    Not Tr ");
    outstream::line("Pedigree  ID      Sex  Mat Pat  Mat Pat");
  }
  std::int32_t nminus = 0;
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    if (ped.actset[ix(k)] < 1) continue;
    const std::int32_t first = ped.num[ix(k - 1)] + 1, last = ped.num[ix(k)];
    for (std::int32_t i = first; i <= last; ++i) ped.untyped[ix(i)] = 0;
    // Founders lead each pedigree's members, so starting after them leaves only members who can
    // have parents in the data.
    for (std::int32_t i = first + ped.nfound[ix(k)]; i <= last; ++i) {
      const bool affected = isaff(ped_class::plocus_el(ped, i, traitcol), threshold, code) == 2.0;
      std::int32_t c1, c2;
      if (!observed_geno(i, c1, c2)) {
        ped.untyped[ix(i)] = 1;
        if (affected) ++nminus;
        continue;
      }
      if (!affected) continue;
      Proband pr{i, ped.fa[ix(i)], ped.mo[ix(i)], false, false};
      std::int32_t f1, f2, m1, m2;
      pr.fatyped = observed_geno(pr.fa, f1, f2);
      pr.motyped = observed_geno(pr.mo, m1, m2);
      // A proband is kept even when neither parent is observed: the child's own alleles still
      // count as affected.
      probands.push_back(pr);
      const bool son = xl && ped.sex[ix(i)] == 1;
      std::int32_t mu, pu;
      count(c1, c2, f1, f2, m1, m2, son, mu, pu);
      if (plevel >= 2) {
        const std::int32_t s = ped.sex[ix(i)];
        const char sx = s == 1 ? 'm' : (s == 2 ? 'f' : ' ');
        outstream::line(text::pad(ped.pedigree[ix(k)], 10) + text::pad(ped.id[ix(i)], 10) + "  " +
                        sx + " " + " " +
                        wrgtp(codeof(c1), son ? missing : codeof(c2), ' ', "", 0, 7) + " " +
                        wrgtp(codeof(mu), son ? missing : codeof(pu), ' ', "", 0, 7));
      }
    }
  }

  std::int32_t a_tot = 0, c_tot = 0, used = 0;
  for (std::int32_t a = 1; a <= nall; ++a) {
    auto& row = table[ix(a)];
    row[3] = row[1] + row[2];
    a_tot += row[2];
    c_tot += row[1];
    if (row[3] > 0) ++used;
  }
  // Only alleles present in the table count: with four listed and three seen, df is 2.
  const std::int32_t df = used > 0 ? used - 1 : 0;
  // Both columns need an allele, or there is no contrast to test; x2 then stays 0 and both
  // P-values 1.
  const bool tested = a_tot >= 1 && c_tot >= 1;
  const double p = tested ? static_cast<double>(a_tot) / (a_tot + c_tot) : 0.0;
  const double x2 = tested ? twobyk(1, nall, table, p) : 0.0;
  const double asy = tested && df >= 1 ? statfuns::chip(x2, df) : 1.0;

  if (plevel >= 1) {
    outstream::line();
    outstream::line("  ---- HRR Analysis for " + text::quoted(text::pad(name, 15)) + " ---------");
    outstream::line("    Allele   Affected    Control       Total    Dev");
    outstream::line("  ------------------------------------------------");
    const double amax = a_tot > 1 ? a_tot : 1, cmax = c_tot > 1 ? c_tot : 1;
    for (std::int32_t a = 1; a <= nall; ++a) {
      const auto& row = table[ix(a)];
      outstream::line("   " + wrall(row[4], 3) + "  " + "  " + iw(row[2], 5) + " (" +
                      prop(row[2] / amax, 4, 3) + ")  " + iw(row[1], 5) + " (" +
                      prop(row[1] / cmax, 4, 3) + ")" + iw(row[3], 8) + " " +
                      fw(teststats::binz(row[2], row[3], p), 6, 1));
    }
    outstream::line("  -------------------------------------------------");
    outstream::line(formatter::aw("Total", 8) + "  " + iw(a_tot, 5) + std::string(9, ' ') +
                    iw(c_tot, 5) + std::string(7, ' ') + iw(a_tot + c_tot, 8));
    outstream::line();
    outstream::line("       No. trait(+) marker(-) =" + iw(nminus, 6));
    outstream::line("       No. trait(+) marker(+) =" + iw(a_tot / 2, 6));
    outstream::line("   Contingency Pearson chi-sq =" + fw(x2, 6, 1));
    outstream::line("   Nominal degrees of freedom =" + iw(df, 4));
    outstream::line("              Nominal P-value =   " + pstring(asy));
  }

  // Gene dropping through the pedigrees that hold probands.
  montecarlo::Mc_counts mc;
  double mean = 0.0, ss = 0.0, emp = 1.0;
  if (tested && df >= 1 && iter >= 1) {
    if (hw.g.size() < ix(ped.maxsiz + 1)) hw.g.resize(ix(ped.maxsiz + 1));
    auto& g = hw.g;
    while (montecarlo::mcmore(mc, iter, mincnt)) {
      // The observed counts are overwritten from here on, so x2, the totals and the observed table
      // must be finished before this loop. Column [4] is kept for printing.
      for (std::int32_t a = 1; a <= nall; ++a) table[ix(a)][1] = table[ix(a)][2] = table[ix(a)][3] = 0;
      std::int32_t lastped = 0, base = 0;
      for (const Proband& pr : probands) {
        const std::int32_t kp = ped.pedno[ix(pr.i)];
        // Probands were stored in pedigree order, so each pedigree is dropped once per replicate
        // and its probands share that drop. In any other order, relatives could be counted from
        // different drops.
        if (kp != lastped) {
          if (xl) genedrop_sim::xsimped(kp, ped, alleles, g);
          else simped(kp, ped, alleles, g);
          lastped = kp;
          base = ped.num[ix(kp - 1)];
        }
        const auto& c = g[ix(pr.i - base)];
        // A parent unobserved in the data stays missing here although the drop gave it a genotype;
        // otherwise replicates would resolve more control alleles than the real sample could.
        const std::int32_t f1 = pr.fatyped ? g[ix(pr.fa - base)][0] : missing;
        const std::int32_t f2 = pr.fatyped ? g[ix(pr.fa - base)][1] : missing;
        const std::int32_t m1 = pr.motyped ? g[ix(pr.mo - base)][0] : missing;
        const std::int32_t m2 = pr.motyped ? g[ix(pr.mo - base)][1] : missing;
        std::int32_t mu, pu;
        count(c[0], c[1], f1, f2, m1, m2, xl && ped.sex[ix(pr.i)] == 1, mu, pu);
      }
      std::int32_t crep = 0;
      for (std::int32_t a = 1; a <= nall; ++a) {
        auto& row = table[ix(a)];
        row[3] = row[1] + row[2];
        crep += row[1];
      }
      // The affected total is the same in every replicate, since each proband adds a fixed number
      // of alleles. The control total depends on which transmissions can be resolved, so it is
      // counted afresh.
      const double prep = static_cast<double>(a_tot) / (a_tot + crep);
      const double s = twobyk(1, nall, table, prep);
      teststats::moment(static_cast<std::int32_t>(mc.n + 1), s, mean, ss);
      // A tie with the observed statistic counts as an exceedance about half the time. The random
      // number is drawn only on a tie, so changing this test also shifts the stream that later
      // replicates use.
      montecarlo::mccount(mc, s > x2 || (s == x2 && rngs::random() > 0.5f));
      if (plevel >= 2) {
        outstream::line();
        outstream::line("Pseudosample " + iw(mc.n, 4) + ": Chisq=" + fw(s, 6, 1));
        const double ad = a_tot > 0 ? a_tot : 1, cd = crep > 0 ? crep : 1;
        for (std::int32_t a = 1; a <= nall; ++a) {
          const auto& row = table[ix(a)];
          outstream::line(wrall(row[4], 8) + "  " + iw(row[2], 5) + " (" + prop(row[2] / ad, 3, 2) +
                          ")  " + iw(row[1], 5) + " (" + prop(row[1] / cd, 3, 2) + ")" +
                          iw(row[3], 8));
        }
      }
    }
    emp = static_cast<double>(mc.a) / static_cast<double>(mc.n);
  }
  // When replicates were requested but the table could not be tested, emp is still its initial 1.
  pval = iter == 0 ? asy : emp;

  if (plevel >= 1) {
    // The replicates made: iter when the limit stopped them (reps then
    // counts the observed sample too), reps when mincnt did.
    const std::int64_t made = mc.limited ? iter : (mc.n - 1 > 1 ? mc.n - 1 : 1);
    const double var = mc.n > 0 ? ss / static_cast<double>(made) : 0.0;
    outstream::line("      Equalled or exceeded by =" + iw(mc.a, 0) + "/" + iw(mc.n, 0) +
                    " simulated values (" + std::string(text::trim(pstring(emp))) + ")");
    outstream::line(" Mean (Var) simulated chi-sqs =" + fw(mean, 6, 1) + " (" + fw(var, 6, 1) + ")");
  } else if (plevel == -1 || plevel == 0) {
    markerscan::line({}, {name, a_tot / 2, df, x2, asy, emp, mc.n, "HRR      "});
  }
}

namespace hrr {

// The column heading is printed only at levels where dohrr writes at most one line per marker;
// higher levels print a separate table for each marker.
void hrrhead(std::string_view trait, std::int32_t code, double threshold, std::int32_t plevel) {
  const std::string dashes(52, '-');
  outstream::line();
  outstream::line(dashes);
  outstream::line("Haplotype Relative Risk for trait " + text::quoted(trait) + " v. all markers");
  outstream::line(dashes);
  outstream::line();
  if (threshold != basics::missing_real) comp_ops::defpro(code, threshold, true);
  if (plevel <= 0) markerscan::head({});
}

}  // namespace hrr
