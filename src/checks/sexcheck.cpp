/*
 * Weighs genotypes at sex-linked markers against recorded sex codes, and derives absent codes from
 * who mated with whom. In testsex, a pass over the X loci builds each person's log-odds of being
 * male, and a pass over the Y loci counts typings and settles a cut-off. The closing listing pass
 * needs both finished, since it turns these per-person arrays into calls, tables and, in mode 2,
 * new codes. imputesex works one pedigree at a time: it spreads signed labels between mates, turns
 * the signs into sexes, then checks every couple. The two routines communicate only through the
 * dataset, whose arrays are indexed from 1.
 */
#include "checks/sexcheck.hpp"

#include <algorithm>
#include <cmath>

#include "dataset/allele_frequencies.hpp"
#include "dataset/locus_list.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/valuetext.hpp"
#include "numerics/histogram.hpp"
#include "numerics/mixtures.hpp"
#include "foundations/basics.hpp"
#include "foundations/contingency_table.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/rngs.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "numerics/statfuns.hpp"

using allele_frequencies::freq_unweighted;

namespace sexcheck {

namespace {

using contingency_table::Table_data;
using formatter::fw;
using formatter::gw;
using formatter::iw;
using ped_class::Ped_data;
using text::pad;
using text::trim;

constexpr std::int32_t none = basics::missing;

using basics::ix;

// Activity belongs to the pedigree, not the person: pedno leads from the individual to the
// pedigree's entry in actset.
bool active_member(const Ped_data& w, std::int32_t i) {
  return w.actset[ix(w.pedno[ix(i)])] >= 1;
}

// One of the 3 x 3 count tables: rows male, unknown, female.
using Count_table = std::int32_t[4][4];

// Row and column 0 of the table are never printed, because the codes that index it start at 1. The
// Y table is printed with ncols 2, as Y data never yields a likely female call.
void print_counts(const char* title, const char* header, const char* rule, const Count_table& t,
                  int ncols) {
  static const char* const rows[4] = {"", " Male      ", " Unknown   ", " Female    "};
  outstream::line(title);
  outstream::line(header);
  outstream::line(rule);
  for (int r = 1; r <= 3; ++r) {
    std::string s = rows[r];
    for (int c = 1; c <= ncols; ++c) s += (c > 1 ? "    " : "") + iw(t[r][c], 10);
    outstream::line(s);
  }
  outstream::line();
}

// The fits of 1 .. gmax components of the family to the table; the last
// fit's parameters and densities are kept in the arguments.
struct Mixfit {
  // Indexed by table cell, then by component, both from 1; the cut-off search for Y counts relies
  // on this order.
  std::vector<std::vector<double>> dens;
  std::vector<double> mixdens, props, means, sds;
  // Minus twice the log-likelihood, so the fall from one fit to the next is itself the
  // likelihood-ratio statistic.
  double m2ll = 0.0;
  std::int32_t npar = 0;
};

}  // namespace

void testsex(int mode, double sexcrit, std::string_view sexmarker, double heterror,
             std::int32_t nloci, const std::vector<std::string>& loc,
             const idhash_class::Hash_table& lochash, const std::vector<std::int32_t>& loctyp,
             const std::vector<std::int32_t>& locpos, Ped_data& work,
             alleles_class::Allele_data& buf, std::int32_t& nproblems, int plevel) {
  std::int32_t nx = 0, ny = 0;
  for (std::int32_t l = 1; l <= nloci; ++l) {
    if (locus_types::same_loctyp(loctyp[ix(l)], 2)) ++nx;
    if (locus_types::same_loctyp(loctyp[ix(l)], 6)) ++ny;
  }
  // smk stays none for a blank name or when gettrait finds no usable locus, and every later use of
  // sq is guarded by that.
  std::int32_t smk = none, sq = 0;
  if (!trim(sexmarker).empty()) {
    locus_list::gettrait(sexmarker, 1, 2, nloci, loc, lochash, loctyp, smk, -1);
    if (smk != none) sq = locpos[ix(smk)];
  }
  if (nx == 0 && ny == 0 && smk == none) {
    outstream::line("No sex-informative markers.");
    return;
  }
  const double e = heterror == basics::missing_real ? 0.001 : heterror;
  // One typed Y marker is enough to call a male unless the mixture test below gives strong
  // evidence for another cut-off.
  std::int32_t ycut = 1;
  const std::int32_t nobs = work.nobs;
  // A log-odds of 0 means even odds, so a person without X typings ends with a posterior of 0.5,
  // which is uncertain at any sexcrit above 0.5.
  std::vector<double> lod(ix(nobs) + 1, 0.0);
  std::vector<std::int32_t> xhet(ix(nobs) + 1, 0), xtyp(ix(nobs) + 1, 0), ytyp(ix(nobs) + 1, 0);

  if (nx > 0) {
    for (std::int32_t l = 1; l <= nloci; ++l) {
      const std::int32_t t = loctyp[ix(l)];
      if (!locus_types::same_loctyp(t, 2)) continue;
      const std::int32_t q = locpos[ix(l)];
      freq(q, t, freq_unweighted, work, buf);
      // With a single allele both sexes must show the same homozygote, so the locus says nothing;
      // skipping it also keeps it out of the typed counts and the heterozygote rates.
      if (buf.nall < 2) continue;
      for (std::int32_t i = 1; i <= nobs; ++i) {
        if (!active_member(work, i) || !ped_class::observed(i, q, work)) continue;
        ++xtyp[ix(i)];
        std::int32_t a1, a2;
        ped_class::get_geno(i, q, q + 1, work, a1, a2);
        const double p1 = getfreq(a1, buf);
        // The likelihood ratio for a homozygote is p1 / p1^2 = 1 / p1, so rarer alleles speak more
        // strongly for a male: p1 = 0.5 adds 0.693, p1 = 0.25 adds 1.386.
        if (a1 == a2) {
          // A male shows p1, a female p1 squared.
          lod[ix(i)] -= std::log(p1);
        } else {
          // In a male a heterozygote is an error; in a female it is expected
          // with probability h, or an error.
          ++xhet[ix(i)];
          // With both frequencies 0.5 and e = 0.001, h is 0.5 and the step is log(0.001 / 0.5005)
          // = -6.216. Alone that gives a posterior of 0.00199, still uncertain at sexcrit 0.999; a
          // second such heterozygote brings it well below 0.001.
          const double h = 2.0 * p1 * getfreq(a2, buf);
          lod[ix(i)] += std::log(e) - std::log(h + (1.0 - h) * e);
        }
      }
    }
    Table_data xt;
    contingency_table::setup_table(1, 50, xt);
    std::vector<double> v(2, 0.0);
    for (std::int32_t i = 1; i <= nobs; ++i) {
      // Prevents a division of 0 by 0, and also drops inactive members, whose counts were never
      // raised.
      if (xtyp[ix(i)] < 1) continue;
      v[1] = static_cast<double>(xhet[ix(i)]) / xtyp[ix(i)];
      contingency_table::insert_table(1, v, xt, 1);
    }
    contingency_table::sort_table(1, xt);
    dohist("X-het rate", std::min(xt.ncells, 20), 1, xt, 6, 3, "");
    Mixfit f1, f2, f3;
    const int fault1 =
        mixtures::fitmix(1, 1, xt, f1.dens, f1.mixdens, f1.props, f1.means, f1.sds, f1.m2ll, f1.npar, plevel - 1);
    const int fault2 =
        mixtures::fitmix(2, 1, xt, f2.dens, f2.mixdens, f2.props, f2.means, f2.sds, f2.m2ll, f2.npar, plevel - 1);
    (void)mixtures::fitmix(3, 1, xt, f3.dens, f3.mixdens, f3.props, f3.means, f3.sds, f3.m2ll, f3.npar,
                           plevel - 1);  // shown from print level 1 on; no test reads it
    outstream::line();
    if (fault1 != mixtures::mix_converged || fault2 != mixtures::mix_converged) {
      // Rates of few values (a single X marker gives only 0 and 1) leave
      // the normal mixtures unfitted: their likelihoods test nothing.
      outstream::line("NOTE:  The X-het proportions could not be fitted as mixtures: no test of a mixture.");
    } else {
      // The drop in minus twice the log-likelihood is referred to a chi-square whose degrees of
      // freedom are the parameters added by the second component.
      const double x2 = f1.m2ll - f2.m2ll;
      const std::int32_t df = f2.npar - f1.npar;
      const double p = statfuns::chip(x2, df);
      outstream::line("Test for mixture of X-het proportions = " + gw(x2, 12, 1) + " (df=" + iw(df, 0) +
                      ", P=" + pstring(p) + ")");
    }
    outstream::line();
    contingency_table::clean_table(xt);
  }

  if (ny > 0) {
    std::fill(ytyp.begin(), ytyp.end(), 0);
    std::int32_t nyhet = 0;
    for (std::int32_t l = 1; l <= nloci; ++l) {
      const std::int32_t t = loctyp[ix(l)];
      if (!locus_types::same_loctyp(t, 6)) continue;
      const std::int32_t q = locpos[ix(l)];
      freq(q, t, freq_unweighted, work, buf);
      // Unlike at X loci, one allele is enough here: what matters is whether a person could be
      // typed at all, not which allele was seen.
      if (buf.nall < 1) continue;
      for (std::int32_t i = 1; i <= nobs; ++i) {
        if (!active_member(work, i) || !ped_class::observed(i, q, work)) continue;
        // Counted before the heterozygote check, so an impossible Y genotype still adds to the
        // person's evidence of being male.
        ++ytyp[ix(i)];
        std::int32_t a1, a2;
        ped_class::get_geno(i, q, q + 1, work, a1, a2);
        if (a1 == a2) continue;
        ++nproblems;
        ++nyhet;
        // Below print level 2 only the first four are spelled out; all of them are counted, and
        // the total is printed once there are more than four.
        if (nyhet <= 4 || plevel >= 2) {
          outstream::line("ERROR: Putative Y-marker heterozygote at locus " +
                          text::quoted(trim(loc[ix(l)])) + ": " + wrgtp(a1, a2, '/', "", 1, 7));
          outstream::line("       for individual " + std::string(trim(work.pedigree[ix(work.pedno[ix(i)])])) +
                          "--" + std::string(trim(work.id[ix(i)])) + ".");
        }
      }
    }
    if (nyhet > 4) {
      outstream::line();
      outstream::line("ERROR: A total of " + iw(nyhet, 0) +
                      " putative Y-marker heterozygote genotypes present.");
    }
    Table_data yt;
    contingency_table::setup_table(1, 50, yt);
    std::vector<double> v(2, 0.0);
    for (std::int32_t i = 1; i <= nobs; ++i) {
      // Active members with a count of 0 are kept, in contrast to the X table: they form the low
      // group that the two-component fit has to separate.
      if (!active_member(work, i)) continue;
      v[1] = static_cast<double>(ytyp[ix(i)]);
      contingency_table::insert_table(1, v, yt, 1);
    }
    // The cut-off search walks the cells through yt.order, so the table has to be sorted before
    // that loop.
    contingency_table::sort_table(1, yt);
    Mixfit f1, f2;
    // Two equal starting means (every member typed at as many Y markers)
    // stop the two-component fit at the likelihood of one: the test then
    // finds no mixture, as it should.
    (void)mixtures::fitmix(1, 4, yt, f1.dens, f1.mixdens, f1.props, f1.means, f1.sds, f1.m2ll, f1.npar,
                           plevel - 1);
    (void)mixtures::fitmix(2, 4, yt, f2.dens, f2.mixdens, f2.props, f2.means, f2.sds, f2.m2ll, f2.npar,
                           plevel - 1);
    const double x2 = f1.m2ll - f2.m2ll;
    const std::int32_t df = f2.npar - f1.npar;
    const double p = statfuns::chip(x2, df);
    outstream::line("Test for mixture of Y-marker counts = " + gw(x2, 12, 1) + " (df=" + iw(df, 0) +
                    ", P=" + pstring(p) + ")");
    if (p < 0.0001 && yt.ncells >= 1) {
      // The cut-off is the first count that the high-count component claims.
      const int w = f2.means[2] >= f2.means[1] ? 2 : 1;
      for (std::int32_t c = 1; c <= yt.ncells; ++c) {
        const double s = f2.mixdens[ix(c)];
        // Written as a negated test so that a NaN density is skipped as well as a zero one, before
        // the division.
        if (!(s > 0.0)) continue;
        // This is the posterior probability that the cell belongs to component w. A weighted
        // density of 0.199 out of a total of 0.200 gives 0.995 and is accepted. If no cell passes
        // 0.99, ycut keeps its value of 1.
        if (f2.props[ix(w)] * f2.dens[ix(c)][ix(w)] / s > 0.99) {
          double x = 0.0;
          table_cell_type::get_table_cell(yt.cells[ix(yt.order[ix(c)])][1], nullptr, &x);
          ycut = static_cast<std::int32_t>(x);
          break;
        }
      }
    }
    outstream::line("Males defined as genotyped at      >= " + iw(ycut, 0) + " Y-markers.");
    contingency_table::clean_table(yt);
  }

  // Listing pass.
  outstream::line();
  std::string header = "Pedigree     Individual  Sex  Post.Pr(M)   X-marker hets  Y-haplos";
  std::string rule = std::string(12, '-') + " " + std::string(10, '-') + "  " + std::string(3, '-') + "  " +
                     std::string(10, '-') + "   " + std::string(14, '-') + " " + std::string(8, '-');
  if (smk != none) {
    outstream::line(header + "     " + pad(loc[ix(smk)], 20));
    outstream::line();
    rule += "  " + std::string(11, '-');
  } else {
    outstream::line(header);
  }
  outstream::line(rule);

  Count_table xtab{}, ytab{}, mtab{};
  double sumhet = 0.0, sumtyp = 0.0;
  std::int32_t nchanged = 0;
  for (std::int32_t k = 1; k <= nobs; ++k) {
    if (!active_member(work, k)) continue;
    const double lk = lod[ix(k)];
    // Beyond about 709 the exponential overflows and the quotient would become infinity over
    // infinity, a NaN; at 100 the posterior is already 1 in double precision. Large negative
    // values need no guard, as they go to 0.
    const double post = lk > 100.0 ? 1.0 : std::exp(lk) / (1.0 + std::exp(lk));
    lod[ix(k)] = post;
    const std::int32_t sex = work.sex[ix(k)];
    // ds, xc, mc and yc share one coding, 1 male, 2 uncertain, 3 female, which is also the row and
    // column order of the count tables.
    const int ds = sex == 1 ? 1 : sex == 2 ? 3 : 2;
    const int xc = post >= sexcrit ? 1 : post <= 1.0 - sexcrit ? 3 : 2;
    // 0 means no marker evidence and keeps the person out of mtab; an observed genotype gives 1 or
    // 3, never 2.
    int mc = 0;
    std::string field(7, ' ');
    if (smk != none && ped_class::observed(k, sq, work)) {
      std::int32_t a1, a2;
      ped_class::get_geno(k, sq, sq + 1, work, a1, a2);
      mc = a1 != a2 ? 1 : 3;
      field = wrgtp(a1, a2, '/', "", 1, 7);
    }
    // Too few Y typings count as uncertain rather than female, since a male may simply not have
    // been typed.
    const int yc = ny > 0 ? (ytyp[ix(k)] >= ycut ? 1 : 2) : 0;
    ++xtab[ds][xc];
    if (mc != 0) ++mtab[ds][mc];
    if (yc != 0) ++ytab[ds][yc];
    // Anyone with at least one sign of being male, recorded or inferred, enters the pooled rate,
    // which divides total heterozygotes by total typings and so weights people by their number of
    // typed loci.
    if (ds == 1 || xc == 1 || mc == 1 || yc == 1) {
      sumhet += xhet[ix(k)];
      sumtyp += xtyp[ix(k)];
    }
    // An unspecified sex (ds 2) passes both halves, so any decisive evidence makes such a person
    // discordant, although no recorded code is contradicted.
    const bool discordant =
        (ds != 3 && (xc == 3 || mc == 3)) || (ds != 1 && (xc == 1 || mc == 1 || yc == 1));
    if (discordant || plevel >= 2) {
      // At this level everyone is listed, so the star in the last of the seven characters is what
      // sets the discordant apart.
      if (discordant && plevel >= 2) field[6] = '*';
      outstream::line(pad(work.pedigree[ix(work.pedno[ix(k)])], 12) + " " + pad(work.id[ix(k)], 11) + "  " +
                      wrsex(sex) + "    " + fw(post, 8, 6) + "    " + iw(xhet[ix(k)], 6) + "/" +
                      iw(xtyp[ix(k)], 7) + " " + iw(ytyp[ix(k)], 8) + "     " + field);
    }
    if (!discordant) continue;
    ++nproblems;
    // X evidence takes precedence, and the marker decides only where X is uncertain. A recorded
    // male with xc 2 and mc 3 becomes female; with xc 3 and mc 1 he keeps his code. The tables
    // were filled above, so they show the codes as they stood before any change.
    if (mode != 2) continue;
    // Y data alone never changes a code; conflicting X and marker evidence
    // leaves it as it is.
    if (ds != 3 && mc != 1 && (xc == 3 || (xc == 2 && mc == 3))) {
      work.sex[ix(k)] = 2;
      ++nchanged;
    } else if (ds != 1 && mc != 3 && (xc == 1 || (xc == 2 && mc == 1))) {
      work.sex[ix(k)] = 1;
      ++nchanged;
    }
  }

  static const char* const header3 = "Sex          Likely Male    Uncertain   Likely Female";
  static const char* const rule3 = "----------   -----------    ---------   -------------";
  outstream::line();
  print_counts("Designated     Sex inferred via sex-linked markers", header3, rule3, xtab, 3);
  if (ny > 0)
    print_counts("Designated     Sex inferred via presence of Y data", "Sex          Likely Male    Uncertain   ",
                 "----------   -----------    ---------   ", ytab, 2);
  if (smk != none) {
    const std::string title = "Designated     Sex inferred via marker " + text::quoted(trim(loc[ix(smk)]));
    print_counts(title.c_str(), header3, rule3, mtab, 3);
  }
  // The floor of 1 makes the rate 0 instead of a NaN when no putative male has an X typing.
  outstream::line("Putative male per-locus X-heterozygote rate = " +
                  fw(sumhet / std::max(1.0, sumtyp), 6, 4));
  outstream::line();
  if (mode == 2) {
    outstream::line("Changed  " + iw(nchanged, 0) + " sex codes.");
    outstream::line();
  }
}

// Each round takes a person c without a sex and labels the group reached through mates: +c for the
// same sex as c, -c for the opposite. A recorded sex in the group, else the parental roles of c,
// else chance, then decides which sign is male.
void imputesex(int /*mode*/, Ped_data& work, int plevel) {
  std::vector<std::int32_t> label, status;
  for (std::int32_t ip = 1; ip <= work.nped; ++ip) {
    if (work.actset[ix(ip)] < 1) continue;
    if (interrupt::irupt != 0) return;
    // Members of pedigree ip occupy off + 1 to off + n in the dataset; label and status use the
    // local numbers 1 to n.
    const std::int32_t off = work.num[ix(ip - 1)];
    const std::int32_t n = work.num[ix(ip)] - off;
    const std::string pname(trim(work.pedigree[ix(ip)]));
    label.assign(ix(n) + 1, 0);
    status.assign(ix(n) + 1, 0);
    // Starts as the recorded code; 3 later marks a sex derived from a recorded one and 4 a sex
    // from roles or chance, so values above 2 mean assigned here.
    for (std::int32_t j = 1; j <= n; ++j) status[ix(j)] = work.sex[ix(off + j)];
    // Turns a dataset index into a local number, with 0 for a parent or twin outside this
    // pedigree.
    auto pos = [&](std::int32_t d) { return d > off && d <= off + n ? d - off : 0; };
    auto sexof = [&](std::int32_t j) -> std::int32_t& { return work.sex[ix(off + j)]; };
    auto idof = [&](std::int32_t j) { return std::string(trim(work.id[ix(off + j)])); };

    std::int32_t root = 0;
    for (;;) {
      std::int32_t c = 0;
      for (std::int32_t j = root + 1; j <= n; ++j)
        if (sexof(j) == none) {
          c = j;
          break;
        }
      if (c == 0) break;
      root = c;
      label[ix(c)] = c;
      std::int32_t side = 0;  // sex of the + side, 0 while open
      std::int32_t value = 4;
      // These tallies grow in every pass of the loop below, so they are multiples of the true
      // numbers of children; both are inflated equally, and only their comparison is used.
      std::int64_t asfather = 0, asmother = 0;

      // A mate who just got a label: a recorded sex fixes the sides or must
      // agree with them.
      auto settle = [&](std::int32_t x, bool father) {
        const std::int32_t code = sexof(x);
        if (code == none) return;
        const bool plus = label[ix(x)] > 0;
        if (side == 0) {
          // For example, a mate labelled -c and recorded male gives side = 3 - 1 = 2, so c is
          // female.
          side = plus ? code : 3 - code;
          value = 3;
          return;
        }
        // A disagreement is only reported: the first recorded sex met keeps deciding the sides.
        if (code != (plus ? side : 3 - side)) {
          if (father) outstream::line("ERROR: Inconsistent sexes!");
          outstream::line("ERROR: Sex inconsistency due to " + pname + "-" + idof(x) + " !");
        }
      };
      // A label can reach a couple whose child stands earlier in the list, so passes repeat until
      // one adds nothing. Each addition brings a new member into the group, which bounds the
      // passes.
      for (bool grew = true; grew;) {
        grew = false;
        for (std::int32_t j = 1; j <= n; ++j) {
          const std::int32_t f = pos(work.fa[ix(off + j)]), m = pos(work.mo[ix(off + j)]);
          if (f == 0 || m == 0) continue;
          if (f == c) ++asfather;
          if (m == c) ++asmother;
          // Couples with both partners already labelled are left alone, even with equal signs. If
          // A mates with B, B with C and C with A, then A and C both get +, and the couple check
          // further down reports them.
          const bool fl = std::abs(label[ix(f)]) == c, ml = std::abs(label[ix(m)]) == c;
          if (fl && !ml) {
            label[ix(m)] = -label[ix(f)];
            grew = true;
            settle(m, false);
          } else if (ml && !fl) {
            label[ix(f)] = -label[ix(m)];
            grew = true;
            settle(f, true);
          }
        }
      }
      // MZ co-twins take the label of the first labelled member of their chain.
      for (std::int32_t j = 1; j <= n; ++j) {
        if (label[ix(j)] != 0) continue;
        std::int32_t r = work.imztwin[ix(off + j)];
        // The step limit ends the walk on a chain of twin pointers that loops without returning to
        // j.
        for (std::int32_t steps = 0; r != none && steps <= n; ++steps) {
          const std::int32_t p = pos(r);
          if (p == 0 || p == j) break;
          if (label[ix(p)] != 0) {
            label[ix(j)] = label[ix(p)];
            break;
          }
          r = work.imztwin[ix(off + p)];
        }
      }
      if (side == 0) {
        // Roles count only when no recorded sex settled the group; a tie, including a person who
        // is no parent, is drawn at random.
        if (asmother > asfather)
          side = 2;
        else if (asfather > asmother)
          side = 1;
        else
          side = rngs::random() < 0.5f ? 1 : 2;
        value = 4;
      }
      // Every member carrying the label is written, including those who had a recorded code, so
      // these also appear in the listing of new sexes.
      for (std::int32_t j = 1; j <= n; ++j) {
        if (label[ix(j)] == c) {
          sexof(j) = side;
          status[ix(j)] = value;
        } else if (label[ix(j)] == -c) {
          sexof(j) = 3 - side;
          status[ix(j)] = value;
        }
      }
    }

    for (std::int32_t j = 1; j <= n; ++j) {
      std::int32_t& fa = work.fa[ix(off + j)];
      std::int32_t& mo = work.mo[ix(off + j)];
      // Both indices must be in range before they are used to look up the parents' sexes.
      if (fa == none || mo == none || fa < 1 || mo < 1 || fa > work.nobs || mo > work.nobs) continue;
      const std::int32_t sf = work.sex[ix(fa)], sm = work.sex[ix(mo)];
      if (sf == 2 && sm == 1) {
        // fa and mo are references, so this exchanges the pointers stored in the dataset.
        std::swap(fa, mo);
        continue;
      }
      if (sf != sm) continue;
      const std::int32_t f = pos(fa), m = pos(mo);
      const std::string who = pname + "-" + idof(j);
      const std::string couple = "       " + std::string(trim(work.id[ix(fa)])) + " x " +
                                 std::string(trim(work.id[ix(mo)])) + ".";
      outstream::line();
      // Only when both sexes were assigned above are they withdrawn; if either parent kept the
      // code read in, the clash is reported and nothing changes.
      if (f != 0 && m != 0 && status[ix(f)] > 2 && status[ix(m)] > 2) {
        outstream::line("ERROR: Parents of " + who + " are obliged to be the same sex:");
        outstream::line(couple);
        const std::int32_t r = std::abs(label[ix(f)]);
        outstream::line("       Sexes inferred from relationships to " + pname + "-" +
                        (r >= 1 ? idof(r) : idof(f)) + ".");
        // Status keeps its value, so a further child of this couple finds two equal missing codes
        // and is reported as well.
        work.sex[ix(fa)] = none;
        work.sex[ix(mo)] = none;
      } else {
        outstream::line("ERROR: Parents of " + who + " appear to be the same sex:");
        outstream::line(couple);
      }
    }

    if (plevel >= 1) {
      outstream::line();
      outstream::line("Pedigree          ID          New sex");
      outstream::line("--------------- ------------  -------");
      for (std::int32_t j = 1; j <= n; ++j) {
        // The sex printed is the current one, so a parent whose code was just withdrawn is still
        // listed, but as missing.
        if (status[ix(j)] <= 2) continue;
        outstream::line(formatter::aw(pname, 15) + " " + pad(work.id[ix(off + j)], 12) + "  " +
                        wrsex(sexof(j)) + " " + (status[ix(j)] == 4 ? "[i]" : "   "));
      }
      outstream::line();
    }
  }
}

}  // namespace sexcheck
