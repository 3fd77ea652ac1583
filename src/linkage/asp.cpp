/*
 * Tests one marker for excess allele sharing between affected sibs. expected_sharing turns the
 * allele frequencies into the chances that full and half sibs share 0, 1 or 2 alleles by state;
 * doasp then walks the active pedigrees sibship by sibship, counting the sharing of affected pairs
 * and summing their estimated sharing by descent. The by-state counts go to gstat against those
 * chances, while the by-descent excess gives the P-value handed back to the caller. Arrays indexed
 * 0..2 hold the number of shared alleles throughout, and the printed tables run from 2 down to 0.
 */
#include "linkage/asp.hpp"

#include <cmath>
#include <string>

#include "foundations/basics.hpp"
#include "foundations/comp_ops.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "linkage/sibibd.hpp"
#include "numerics/genedrop_sim.hpp"
#include "numerics/statfuns.hpp"
#include "numerics/teststats.hpp"

namespace asp {

namespace {

using basics::ix;
constexpr std::int32_t X = basics::missing;
constexpr double XR = basics::missing_real;

// Trailing blanks go so that the closing parenthesis in the tables follows the number directly.
std::string trimmed_p(double p) { return std::string(text::rtrim(pstring(p))); }

// The likelihood-ratio chi-square of the counts c against n times the
// expected shares e.
double gstat(const std::array<std::int32_t, 3>& c, std::int32_t n, const std::array<double, 3>& e) {
  double g = 0.0;
  for (std::size_t k = 0; k < 3; ++k) {
    const double ex = n * e[k];
    // An empty cell adds nothing, as c log c tends to 0, and would otherwise take log(0). A cell
    // with almost no expected count is left out so that the ratio cannot blow up. With n = 4, all
    // four pairs in a cell of share 0.25 give 2 * 4 * log(4 / 1) = 11.09.
    if (c[k] >= 1 && ex > 0.001) g += 2.0 * c[k] * std::log(c[k] / ex);
  }
  return g;
}

std::string counts_line(std::string_view label, std::int32_t n, const std::array<std::int32_t, 3>& c, double obs,
                        double exp) {
  return std::string(label) + formatter::iw(n, 6) + "  " + formatter::iw(c[2], 6) + formatter::iw(c[1], 6) +
         formatter::iw(c[0], 6) + formatter::nx(6) + formatter::fw(obs, 6, 4) + "   " + formatter::fw(exp, 6, 4);
}

std::string shares_line(std::string_view label, const std::array<double, 3>& e) {
  return std::string(label) + formatter::nx(8) + formatter::fw(e[2], 6, 3) + formatter::fw(e[1], 6, 3) +
         formatter::fw(e[0], 6, 3);
}

}  // namespace

Sharing expected_sharing(const alleles_class::Allele_data& alleles) {
  // q2 and q4 are the sums of squared and fourth powers of the frequencies; u0 is the chance that
  // two unrelated genotypes, drawn in Hardy-Weinberg proportions, have no allele in common.
  double q2 = 0.0, q4 = 0.0, u0 = 0.0;
  for (std::int32_t i = 1; i <= alleles.nall; ++i) {
    const double pi = alleles.freqs[ix(i)];
    q2 += pi * pi;
    q4 += pi * pi * pi * pi;
    u0 += pi * pi * (1.0 - pi) * (1.0 - pi);
    // Starting at i + 1 visits each heterozygote once, hence the factor 2 in its frequency.
    for (std::int32_t j = i + 1; j <= alleles.nall; ++j) {
      const double pj = alleles.freqs[ix(j)];
      u0 += 2.0 * pi * pj * (1.0 - pi - pj) * (1.0 - pi - pj);
    }
  }
  Sharing s;
  // Full sibs share 2, 1 or 0 alleles by descent with chances 1/4, 1/2, 1/4, and then match in
  // both alleles with chances 1, q2 and 2 q2^2 - q4. Two alleles at 0.5 give q2 = 0.5, q4 = 0.125,
  // u0 = 0.125, so the shares are 0.59375 for two, 0.375 for one and 0.03125 for none, with mean
  // 0.78125.
  s.full[2] = (1.0 + 2.0 * q2 * (1.0 + q2) - q4) / 4.0;
  // Sharing nothing by state requires sharing nothing by descent, so u0 counts for the quarter of
  // such pairs.
  s.full[0] = u0 / 4.0;
  s.full[1] = 1.0 - s.full[2] - s.full[0];
  s.mean_full = s.full[2] + s.full[1] / 2.0;
  // Half sibs share 1 or 0 alleles by descent, with chance 1/2 each, so the term for two drops
  // out. The same two alleles at 0.5 give 0.4375, 0.5 and 0.0625, mean 0.6875.
  s.half[2] = (q2 * (1.0 + 2.0 * q2) - q4) / 2.0;
  s.half[0] = u0 / 2.0;
  s.half[1] = 1.0 - s.half[2] - s.half[0];
  s.mean_half = s.half[2] + s.half[1] / 2.0;
  return s;
}

Result doasp(const Options& o, std::string_view marker, std::int32_t q,
             const alleles_class::Allele_data& alleles, ped_class::Ped_data& work, sibreg::Work& room,
             double& p) {
  Result r;
  const Sharing e = expected_sharing(alleles);
  // The work room only grows, so it can serve call after call; positions count from 1, hence the
  // extra entry.
  if (room.g.size() < ix(work.nobs + 1)) room.g.resize(ix(work.nobs + 1));
  if (work.untyped.size() < ix(work.nobs + 1)) work.untyped.resize(ix(work.nobs + 1), 1);
  allele_frequencies::named_column(q, work, alleles, room.column);
  auto value = [&](std::int32_t i) { return ped_class::plocus_el(work, i, o.traitcol); };
  // An untyped member never enters a pair, whatever its trait value.
  auto affected = [&](std::int32_t i) {
    return work.untyped[ix(i)] == 0 && comp_ops::isaff(value(i), o.threshold, o.code) == 2.0;
  };
  auto share = [&](std::int32_t i, std::int32_t j) {
    double s = 0.0;
    teststats::sshare(room.g[ix(i)][0], room.g[ix(i)][1], room.g[ix(j)][0], room.g[ix(j)][1], s);
    // Doubling the shared proportion gives the index into the counts: 0, 0.5, 1 become 0, 1, 2.
    return static_cast<std::size_t>(2.0 * s);
  };
  // The excess of alleles shared IBD over one per pair, 2 (IBD - 1/2),
  // summed by sibship (its pairs are not independent), and the sum of the
  // sibships' squares: the spread that the sharing actually observed shows.
  double sum_ibd = 0.0, excess = 0.0, spread = 0.0;
  for (std::int32_t k = 1; k <= work.nped; ++k) {
    if (work.actset[ix(k)] < 1) continue;
    sibibd::load_pedigree(work, k, room.column, alleles, room.g);
    // The first position after the pedigree's founders, where the search for half sibs begins.
    const std::int32_t lo = work.num[ix(k - 1)] + work.nfound[ix(k)] + 1;
    sibibd::each_sibship(work, k, [&](std::int32_t first, std::int32_t last) {
      std::int32_t l = 0;
      for (std::int32_t i = first; i <= last; ++i) l += (work.untyped[ix(i)] == 0 && value(i) != XR) ? 1 : 0;
      // Leaves this sibship only: without a typed member of known trait value it can hold no
      // affected pair, and the by-descent estimation is spared.
      if (l == 0) return;
      const std::size_t n = ix(last - first + 1);
      if (room.ibd.size() < sibibd::pairpos(static_cast<std::int32_t>(n), static_cast<std::int32_t>(n)) + 1)
        room.ibd.resize(sibibd::pairpos(static_cast<std::int32_t>(n), static_cast<std::int32_t>(n)) + 1);
      // An inconsistent family is reported there and carries 0.5.
      (void)sibibd::nucibd({0, work.fa[ix(first)], work.mo[ix(first)], first, last}, room.g, work.untyped, alleles,
                           room.ibd);
      double sibship_excess = 0.0;
      for (std::int32_t i = first; i <= last; ++i) {
        if (!affected(i)) continue;
        for (std::int32_t j = i + 1; j <= last; ++j) {
          if (!affected(j)) continue;
          ++r.full[share(i, j)];
          ++r.nfull;
          // Positions within the sibship count from 1, the later sib first; j > i keeps that
          // order.
          const double ibd = room.ibd[sibibd::pairpos(j - first + 1, i - first + 1)];
          sum_ibd += ibd;
          // A pair sharing 1, 0.5 or 0 by descent adds 1, 0 or -1.
          sibship_excess += 2.0 * ibd - 1.0;
        }
      }
      excess += sibship_excess;
      spread += sibship_excess * sibship_excess;
      // Looking only at members before this sibship counts a half-sib pair once, from its later
      // sibship.
      for (std::int32_t h = lo; h < first; ++h) {
        // The first sib's parents stand for the whole sibship; one parent in common is enough to
        // go on.
        if (work.fa[ix(h)] != work.fa[ix(first)] && work.mo[ix(h)] != work.mo[ix(first)]) continue;
        if (!affected(h)) continue;
        for (std::int32_t j = first; j <= last; ++j) {
          if (!affected(j)) continue;
          ++r.half[share(h, j)];
          ++r.nhalf;
        }
      }
    });
  }
  if (r.nfull > 0) r.obs_full = (2.0 * r.full[2] + r.full[1]) / (2.0 * r.nfull);
  if (r.nhalf > 0) r.obs_half = (2.0 * r.half[2] + r.half[1]) / (2.0 * r.nhalf);
  // Without an affected full-sibling pair there is no test: missing.
  p = XR;
  if (r.nfull >= 1) {
    r.g_full = gstat(r.full, r.nfull, e.full);
    r.p_full = statfuns::chip(r.g_full, 2);
    r.mean_ibd = sum_ibd / r.nfull;
    // Two-sided, the excess against its spread: a pair whose IBD the marker
    // cannot tell (an estimate of 1/2) counts for nothing, where counting
    // every pair as two alleles shared or not would take the expected
    // sharing for observed and leave the test without power at SNPs.
    r.p_binomial = spread > 0.0 ? std::min(1.0, 2.0 * statfuns::zp(std::fabs(excess) / std::sqrt(spread))) : 1.0;
    // The caller receives the by-descent P-value; the by-state chi-squares are only printed and
    // returned in the result.
    p = r.p_binomial;
  }
  if (r.nhalf >= 1) {
    r.g_half = gstat(r.half, r.nhalf, e.half);
    r.p_half = statfuns::chip(r.g_half, 2);
  }
  const std::string name(text::rtrim(marker));
  if (o.plevel >= 1) {
    outstream::line("----------- ASP analysis for " + text::quoted(marker) + " --------------");
    outstream::line();
    outstream::line(formatter::nx(12) + "No. of  IBS Sharing         Mean IBS sharing");
    outstream::line(formatter::nx(12) + "Pairs   2/2   1/2   0/2         Obs      Exp");
    outstream::line(counts_line("Full-sibs", r.nfull, r.full, r.obs_full, e.mean_full));
    outstream::line(counts_line("Half-sibs", r.nhalf, r.half, r.obs_half, e.mean_half));
    outstream::line();
    outstream::line(formatter::nx(12) + "Expectd IBS Sharing");
    outstream::line(formatter::nx(12) + "        2/2   1/2   0/2  ");
    outstream::line(shares_line("Full-sibs", e.full));
    outstream::line(shares_line("Half-sibs", e.half));
    outstream::line();
    if (r.nfull >= 1) {
      outstream::line("Full-Sib Chi-square (2 df) =" + formatter::fw(r.g_full, 6, 1) + " (P=" + trimmed_p(r.p_full) +
                      ")");
      outstream::line("Mean full-sib IBD sharing  =" + formatter::fw(r.mean_ibd, 6, 4) + " (P=" +
                      trimmed_p(r.p_binomial) + ")");
      if (r.obs_full < e.mean_full) {
        outstream::line();
        outstream::line("NOTE:  Full-sib IBS sharing less than expected.");
        outstream::line();
      }
    }
    if (r.nhalf >= 1) {
      outstream::line("Half-Sib Chi-square (2 df) =" + formatter::fw(r.g_half, 6, 1) + " (P=" + trimmed_p(r.p_half) +
                      ")");
      if (r.obs_half < e.mean_half) {
        outstream::line();
        outstream::line("NOTE:  Half-sib IBS sharing less than expected.");
        outstream::line();
      }
    }
  } else if (r.nfull >= 1) {
    // The summary line keeps its columns by cutting or padding the name to 14 characters; half-sib
    // results appear in the full table only.
    std::string l = name.substr(0, std::min<std::size_t>(name.size(), 14));
    l.resize(14, ' ');
    l += " " + formatter::iw(r.nfull, 6) + " " + formatter::fw(r.obs_full, 6, 4) + " " +
         formatter::fw(e.mean_full, 6, 4) + " " + formatter::fw(r.p_full, 6, 4) + " " + formatter::fw(r.mean_ibd, 6, 4) +
         " " + pstring(r.p_binomial) + " ASP " + teststats::phist(r.p_full, r.p_binomial);
    outstream::line(l);
  }
  return r;
}

}  // namespace asp
