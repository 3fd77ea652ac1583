/*
 * Tests one marker against a quantitative trait by fitting two regressions to the same offspring
 * with their columns in different orders. A first scan over the active pedigrees loads genotypes
 * and collects the mating types, which fixes the number of columns; a second scan turns each
 * chosen offspring into one row per regression. One system gives the F test of the alleles after
 * the mating types, the other the allele means and their standard errors. Gene dropping then
 * overwrites the working genotypes and refits the F test system alone. The work storage is one
 * namespace-wide object shared by all calls, so calls must not overlap.
 */
#include "association/qtdt.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "association/tdt.hpp"
#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/pairlist_class.hpp"
#include "dataset/valuetext.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/rngs.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "numerics/as164.hpp"
#include "numerics/genedrop.hpp"
#include "numerics/genedrop_sim.hpp"
#include "numerics/markerscan.hpp"
#include "numerics/montecarlo.hpp"
#include "numerics/statfuns.hpp"
#include "numerics/teststats.hpp"

using allele_frequencies::get_namedgeno;

using formatter::fw;
using formatter::iw;

namespace qtdt {

namespace {

using basics::missing;
// Handed to the alias step of both regressions, so that they judge linear dependence between
// columns by the same measure.
constexpr double tol = 1e-15;

using basics::ix;

// Work storage of qtdt, kept between markers.
struct Qtdt_work {
  alleles_class::Allele_data rec;
  // Holds observed genotypes after the first scan and simulated ones once gene dropping has run,
  // so whatever needs the observed ones must come before that step.
  genedrop::genotype_set g;                     // working genotypes, dataset layout
  std::vector<std::uint8_t> untyped;  // 1 genotype not observed
  std::vector<std::int32_t> mating;   // mating type of each offspring in the model
  std::vector<std::int32_t> peds;     // pedigrees holding offspring of the model
  std::vector<std::int32_t> counts;   // copies of each allele received, offspring per mating
  pairlist_class::Pairlist_data types;
  std::vector<double> r1, r2, w1, w2, work, beta, vcov;
};
// Each call has to reset what it reads: g only grows, and may still hold rows of the marker tested
// before.
Qtdt_work qw;

// The F test of the allele terms after the mating types (model 1 order:
// mating types 1..nmat, alleles, response).
struct Ftest {
  double f = 0.0, p = 1.0, ams = 0.0, rms = 0.0;
  std::int32_t da = 1, dr = 1;
};
// Column order carries the test: alias treats a column as redundant when the ones before it
// determine it, and the loop then adds up what each allele column explains beyond the mating
// types. With 3 mating types and 2 alleles np is 6 and k runs over 4 and 5; when both alleles of
// an offspring are counted, the copies add up to 2, so the second allele column is redundant and
// adf is 1. The system r is changed in place and must be rebuilt before another fit.
Ftest ftest(std::vector<double>& r, std::int32_t ncov, std::int32_t np, std::int32_t nmat,
            std::int32_t nobs) {
  int fault = 0;
  as164::alias(r, ncov, np, tol, qw.work, fault);
  double rss = 0.0, rdf = 0.0;
  // Component 0 is the residual, the components from 1 on are the columns in their order.
  as164::sscomp(r, ncov, np, nobs, 0, rss, rdf, fault);
  double ass = 0.0, adf = 0.0;
  for (std::int32_t k = nmat + 1; k <= np - 1; ++k) {
    double ss = 0.0, df = 0.0;
    as164::sscomp(r, ncov, np, nobs, k, ss, df, fault);
    ass += ss;
    adf += df;
  }
  Ftest t;
  // Degrees of freedom are held at 1 or more, so that neither mean square divides by zero when no
  // allele column adds anything or no residual freedom is left.
  t.da = adf > 1.0 ? static_cast<std::int32_t>(adf) : 1;
  t.dr = rdf > 1.0 ? static_cast<std::int32_t>(rdf) : 1;
  t.ams = ass / t.da;
  t.rms = rss / t.dr;
  t.f = t.ams / t.rms;
  t.p = statfuns::fp(t.f, t.da, t.dr);
  return t;
}

// Packs an ordered genotype into one integer, 2/3 into 20003. Codes stay distinct while allele
// indices are below 10000.
inline std::int32_t gcode(const std::array<std::int32_t, 2>& g) { return 10000 * g[0] + g[1]; }

}  // namespace

void qtdt(const tdt::Scan_settings& scan, std::int32_t parent_mode, std::string_view name,
          std::int32_t markercol, std::int32_t loctyp, const ped_class::Ped_data& ped, double& stat,
          std::int32_t plevel) {
  const std::int32_t traitcol = scan.traitcol, freqweight = scan.freqweight, iter = scan.iter,
                     mincnt = scan.mincnt, tdtset = scan.tdtset;
  auto& rec = qw.rec;
  // The record is set up on the first call and refilled by freq for each marker.
  if (rec.alleles.empty()) alleles_class::setup_freq(10, rec);
  freq(markercol, loctyp, freqweight, ped, rec);
  const std::int32_t nall = rec.nall;
  const bool xl = rec.xlinked != 0;
  const std::size_t nobs1 = ix(ped.nobs + 1);
  auto& g = qw.g;
  auto& untyped = qw.untyped;
  auto& mating = qw.mating;
  if (g.size() < nobs1) g.resize(nobs1);
  // Everyone starts as untyped and outside the model; load clears the first mark, the second scan
  // the other. Members of inactive pedigrees keep both marks.
  untyped.assign(nobs1, 1);
  mating.assign(nobs1, missing);
  qw.peds.clear();
  if (pairlist_class::capacity(qw.types) < 100) pairlist_class::setup_pairs(100, qw.types);
  else qw.types.npairs = 0;

  auto load = [&](std::int32_t i) {
    // The row is cleared before the early returns, so an unobserved member, or one whose alleles
    // have no index in rec, cannot keep a genotype of the previous marker.
    auto& row = g[ix(i)];
    row[0] = row[1] = missing;
    if (!ped_class::observed(i, markercol, ped)) return;
    std::int32_t k1, k2;
    get_namedgeno(i, markercol, markercol + 1, ped, rec, k1, k2);
    if (k1 < 1 || k2 < 1) return;
    // Ordering the two alleles gives 1/2 and 2/1 the same gcode, hence the same mating type.
    genedrop_sim::order(k1, k2);
    row[0] = k1;
    row[1] = k2;
    untyped[ix(i)] = 0;
  };
  // An offspring qualifies: typed, with a trait value, both parents typed.
  auto qualifies = [&](std::int32_t i) {
    // The parent indices are compared with 1 before they are used as subscripts; a member without
    // recorded parents stops there.
    const std::int32_t fa = ped.fa[ix(i)], mo = ped.mo[ix(i)];
    return untyped[ix(i)] == 0 && ped_class::plocus_el(ped, i, traitcol) != basics::missing_real && fa >= 1 &&
           mo >= 1 && untyped[ix(fa)] == 0 && untyped[ix(mo)] == 0;
  };
  auto mating_pair = [&](std::int32_t i, std::int32_t& a, std::int32_t& b) {
    // With one parental allele under test only that parent's genotype defines the group. With
    // both, the smaller code goes first, so father 1/2 with mother 1/1 and the reverse cross both
    // give the pair (10001, 10002).
    const std::int32_t f = gcode(g[ix(ped.fa[ix(i)])]), m = gcode(g[ix(ped.mo[ix(i)])]);
    if (parent_mode == 2) a = b = f;
    else if (parent_mode == 1) a = b = m;
    else {
      a = f < m ? f : m;
      b = f < m ? m : f;
    }
  };

  // First scan: the mating types.
  std::int32_t nminus = 0;
  // Genotypes are loaded member by member and qualifies looks at the parents' marks, so this scan
  // relies on parents being stored before their children. Founders are loaded but never tested as
  // offspring.
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    if (ped.actset[ix(k)] < 1) continue;
    const std::int32_t first = ped.num[ix(k - 1)] + 1, last = ped.num[ix(k)];
    const std::int32_t nf = first + ped.nfound[ix(k)] - 1;
    for (std::int32_t i = first; i <= last; ++i) {
      load(i);
      if (i <= nf) continue;
      // Non-founders with a trait value but no usable genotype, for the report only.
      if (untyped[ix(i)] != 0 && ped_class::plocus_el(ped, i, traitcol) != basics::missing_real) ++nminus;
      if (!qualifies(i)) continue;
      std::int32_t a, b;
      mating_pair(i, a, b);
      pairlist_class::insert_pair(a, b, qw.types);
    }
  }
  const std::int32_t nmat = qw.types.npairs;
  // Columns are alleles plus mating types, and the response comes last. With 2 alleles and 3
  // mating types c is 5, np is 6 and the packed triangle has 21 entries.
  const std::int32_t c = nall + nmat;
  const std::int32_t np = c + 1;
  const std::int32_t ncov = np * (np + 1) / 2;
  auto& r1 = qw.r1;
  auto& r2 = qw.r2;
  auto& w1 = qw.w1;
  auto& w2 = qw.w2;
  as164::inicov(np, ncov, r1);
  as164::inicov(np, ncov, r2);
  if (w1.size() < ix(np + 1)) w1.resize(ix(np + 1));
  if (w2.size() < ix(np + 1)) w2.resize(ix(np + 1));
  auto& counts = qw.counts;  // [1..nall] alleles received, [nall+1..c] offspring per mating
  counts.assign(ix(c + 1), 0);

  // The alleles an offspring received, by the parental mode.
  auto received = [&](std::int32_t i, std::int32_t& a1, std::int32_t& a2) {
    const auto& ch = g[ix(i)];
    // Modes 1 and 2 leave a2 missing, so an offspring adds one allele copy at most; mode 3 takes
    // both of its own alleles without looking at the parents.
    a1 = a2 = missing;
    if (parent_mode == 3) {
      a1 = ch[0];
      a2 = ch[1];
      return;
    }
    const auto& f = g[ix(ped.fa[ix(i)])];
    const auto& m = g[ix(ped.mo[ix(i)])];
    std::int32_t mt, pt, mu, pu;
    if (xl && ped.sex[ix(i)] == 1) {
      tdt::xtrans(m[0], m[1], ch[0], ch[1], mt, pt, mu, pu);
      a1 = mt;
      return;
    }
    tdt::trans(f[0], f[1], m[0], m[1], ch[0], ch[1], mt, pt, mu, pu, parent_mode);
    a1 = parent_mode == 1 ? mt : pt;
  };
  auto rows = [&](std::int32_t i, std::int32_t v, bool both) {
    // w1 has the mating types first, for the F test. w2 has the alleles first, so that redundancy
    // falls on a mating type and the alleles keep their coefficients as far as possible.
    // Replicates pass both as false, which leaves w2 and the observed allele counts alone.
    for (std::int32_t k = 1; k <= np; ++k) w1[ix(k)] = 0.0;
    const double y = ped_class::plocus_el(ped, i, traitcol);
    w1[ix(np)] = y;
    w1[ix(v)] = 1.0;
    if (both) {
      for (std::int32_t k = 1; k <= np; ++k) w2[ix(k)] = 0.0;
      w2[ix(np)] = y;
      w2[ix(nall + v)] = 1.0;
    }
    std::int32_t a1, a2;
    received(i, a1, a2);
    for (const std::int32_t a : {a1, a2}) {
      if (a == missing) continue;
      // Added, not set: a 2/2 offspring in mode 3 gets 2 in the column of allele 2.
      w1[ix(nmat + a)] += 1.0;
      if (both) {
        w2[ix(a)] += 1.0;
        ++counts[ix(a)];
      }
    }
  };

  if (plevel >= 2) {
    std::string h = "Pedigree      ID            Trait     Genotype  Mating Pat Mat";
    for (std::int32_t j = 1; j <= nall; ++j) h += " a" + iw(j, 0);
    outstream::line(h);
  }
  // Second scan: the observed model.
  std::int32_t n = 0;
  double mean = 0.0, ss = 0.0;
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    if (ped.actset[ix(k)] < 1) continue;
    const std::int32_t first = ped.num[ix(k - 1)] + ped.nfound[ix(k)] + 1, last = ped.num[ix(k)];
    bool any = false;
    for (std::int32_t i = first; i <= last; ++i) {
      // Unless tdtset is 2, the first qualifying offspring closes its pedigree for the model.
      if (!qualifies(i) || (tdtset != 2 && any)) continue;
      any = true;
      ++n;
      // Running mean and sum of squared deviations, from which the report's "Total" line is made.
      teststats::moment(n, ped_class::plocus_el(ped, i, traitcol), mean, ss);
      std::int32_t a, b;
      mating_pair(i, a, b);
      const std::int32_t v = pairlist_class::find_pair(a, b, qw.types);
      if (v < 1) {
        outstream::line("ERROR: mating type not found!!!");
        continue;
      }
      mating[ix(i)] = v;
      ++counts[ix(nall + v)];
      rows(i, v, true);
      if (plevel >= 2) {
        std::string l = text::pad(ped.pedigree[ix(k)], 14) + text::pad(ped.id[ix(i)], 14) +
                        fw(ped_class::plocus_el(ped, i, traitcol), 9, 4) + " " +
                        wrgtp(g[ix(i)][0], g[ix(i)][1], '/', "", 1, 7) + "    " + iw(v, 2) + " " +
                        wrgtp(g[ix(ped.fa[ix(i)])][0], g[ix(ped.fa[ix(i)])][1], '/', "", 1, 7) +
                        " " +
                        wrgtp(g[ix(ped.mo[ix(i)])][0], g[ix(ped.mo[ix(i)])][1], '/', "", 1, 7) +
                        "    ";
        // The copies are read from w1 while it still holds the row as built, before givenc is
        // given it.
        for (std::int32_t j = 1; j <= nall; ++j)
          l += formatter::free_int(static_cast<std::int64_t>(w1[ix(nmat + j)]));
        outstream::line(l);
      }
      int fault = 0;
      as164::givenc(r1, ncov, np, w1, 1.0, fault);
      as164::givenc(r2, ncov, np, w2, 1.0, fault);
    }
    // Only pedigrees that supply a row are simulated later, each listed once.
    if (any) qw.peds.push_back(k);
  }

  const std::string title =
      "  ------------ QTDT for " + text::quoted(text::pad(name, 10)) + "-------------";
  // Leaves before stat is assigned, so the caller's slot keeps its value.
  if (n == 0) {
    if (plevel >= 1) {
      outstream::line();
      outstream::line(title);
      outstream::line();
      outstream::line(" No. trait(+) marker(-)  =" + iw(nminus, 7));
      outstream::line(" No. trait(+) marker(+)  =" + iw(0, 7));
    } else {
      markerscan::line({}, {name, 0, 0, 0.0, 1.0, 1.0, 0, "QTDT"}, 6, ".");
    }
    return;
  }

  // Observed fit.
  int fault = 0;
  // The alleles-first system gives the coefficients and their packed covariance matrix; the F test
  // below uses the other system.
  as164::alias(r2, ncov, np, tol, qw.work, fault);
  as164::bsub(r2, ncov, np, qw.beta, c, fault);
  as164::var(r2, ncov, qw.vcov, c * (c + 1) / 2, np, n, 1, fault);
  // If the variance step reports a fault, the standard errors are printed as 0.
  const bool have_var = fault == 0;
  const Ftest obs = ftest(r1, ncov, np, nmat, n);

  // Conditional gene dropping through the pedigrees of the model.
  montecarlo::Mc_counts mc;
  // Stays 1 when no replicates are asked for; stat then takes the nominal P-value instead.
  double emp = 1.0;
  if (iter >= 1) {
    while (montecarlo::mcmore(mc, iter, mincnt)) {
      // The previous fit altered r1, so each replicate starts from an empty system.
      as164::inicov(np, ncov, r1);
      for (const std::int32_t k : qw.peds) {
        genedrop_sim::csimped(k, ped, untyped, g, xl ? 1 : 0);
        for (std::int32_t i = ped.num[ix(k - 1)] + 1; i <= ped.num[ix(k)]; ++i) {
          // Offspring outside the model are passed over. Those in it keep their observed mating
          // type; only the alleles received change between replicates.
          if (mating[ix(i)] == missing) continue;
          rows(i, mating[ix(i)], false);
          as164::givenc(r1, ncov, np, w1, 1.0, fault);
        }
      }
      const Ftest t = ftest(r1, ncov, np, nmat, n);
      // F values within 0.0001 of the observed one count as ties.
      const bool tie = std::fabs(t.f - obs.f) < 0.0001;
      // A tie is settled by a coin toss, and a random number is drawn only then. With an observed
      // F of 4, a simulated 4.00005 is a tie, while 4.0002 counts as exceeding it.
      montecarlo::mccount(mc, tie ? rngs::random() > 0.5f : t.f - obs.f >= 0.0001);
      if (plevel >= 2) outstream::line("Pseudosample " + iw(mc.n, 8) + ": F=" + fw(t.f, 12, 4));
    }
    emp = static_cast<double>(mc.a) / static_cast<double>(mc.n);
  }
  stat = iter >= 1 ? emp : obs.p;

  if (plevel >= 1) {
    outstream::line();
    outstream::line(title);
    outstream::line("    Allele   Allelic Mean    Stand Error   Count");
    outstream::line("  -----------------------------------------------");
    for (std::int32_t j = 1; j <= nall; ++j) {
      // Position of diagonal element j in the packed triangle: 1, 3, 6 for the first three
      // alleles.
      const std::size_t d = ix(j * (j + 1) / 2);
      const double se = have_var ? std::sqrt(qw.vcov[d]) : 0.0;
      outstream::line("     " + wrall(rec.alleles[ix(j)], 3) + "     " + fw(qw.beta[ix(j)], 12, 4) +
                      "   " + fw(se, 12, 4) + " " + iw(counts[ix(j)], 7));
    }
    outstream::line("  ----------------------------------------------");
    // Sample standard deviation of the trait; the divisor is 1 for a single offspring.
    const double sd = std::sqrt(ss / (n >= 2 ? n - 1 : 1));
    outstream::line("  Total      " + fw(mean, 12, 4) + "   " + fw(sd, 12, 4) + " " + iw(2 * n, 7));
    outstream::line();
    outstream::line(" No. trait(+) marker(-)  =" + iw(nminus, 7));
    outstream::line(" No. trait(+) marker(+)  =" + iw(n, 7));
    outstream::line(" No. marker mating types =" + iw(nmat, 7));
    outstream::line(" Allelic Mean Square     =" + fw(obs.ams, 12, 4) + " (df=" + iw(obs.da, 4) + ")");
    outstream::line(" Residual Standard Error =" + fw(std::sqrt(obs.rms), 12, 4) + " (df=" +
                    iw(obs.dr, 4) + ")");
    outstream::line(" F-Statistic             =" + fw(obs.f, 12, 4));
    outstream::line(" Nominal P-value         =" + fw(obs.p, 12, 4));
    outstream::line(" Equalled or exceeded by =" + iw(mc.a, 0) + "/" + iw(mc.n, 0) +
                    " simulated values (" + std::string(text::trim(pstring(emp))) + ")");
  } else if (markerscan::summary_level(plevel)) {
    markerscan::line({"NParam", "F test    ", 8, outstream::tabsep},
                     {name, n, obs.da, obs.f, obs.p, emp, mc.n, "QTDT"}, 8);
  }
}

}  // namespace qtdt
