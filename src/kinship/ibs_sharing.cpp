/*
 * Prints two reports on identity by state. wribs lists the mean sharing of every pair among the
 * selected individuals, counting on several threads through an ibs_panel and printing in a fixed
 * order. ckibs looks only at full and half sibs and sets the observed share of identical genotypes
 * against the share expected from the allele frequencies. Both take their markers from
 * diploid_columns, whose order also fixes the marker index used in ckibs.
 */
#include "kinship/ibs_sharing.hpp"

#include <algorithm>
#include <cmath>

#include "dataset/allele_frequencies.hpp"
#include "dataset/locus_types.hpp"
#include "foundations/basics.hpp"
#include "foundations/comp_ops.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/parallel.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "kinship/ibs_panel.hpp"

namespace ibs_sharing {

namespace {

using basics::ix;
using formatter::fw;
using formatter::iw;

// Storage columns of the active diploid markers, in locus-table order.
std::vector<std::int32_t> diploid_columns(std::int32_t nloci, const std::vector<std::int32_t>& loctyp,
                                          const std::vector<std::int32_t>& locpos, std::int32_t& n) {
  // The leading 0 makes the list 1-based, hence the size less one for n.
  std::vector<std::int32_t> cols(1, 0);
  for (std::int32_t l = 1; l <= nloci; ++l)
    if (locus_types::isactdip(loctyp[ix(l)])) cols.push_back(locpos[ix(l)]);
  n = static_cast<std::int32_t>(cols.size()) - 1;
  return cols;
}

}  // namespace

void wribs(std::int32_t trait, int op, double thr, std::int32_t nloci, const std::vector<std::string>& loc,
           const std::vector<std::int32_t>& loctyp, const std::vector<std::int32_t>& locpos,
           const ped_class::Ped_data& work, int plevel) {
  std::int32_t nmark = 0;
  const std::vector<std::int32_t> cols = diploid_columns(nloci, loctyp, locpos, nmark);
  if (plevel > 0) {
    outstream::line();
    outstream::line("Pairwise mean identity-by-state sharing based on " + iw(nmark, 0) + " markers.");
  }
  const std::int32_t tcol = trait == basics::missing ? 0 : locpos[ix(trait)];
  // A column outside 1..plocus_cols switches the subsetting off, so all members of active
  // pedigrees become candidates.
  const bool subset = tcol >= 1 && tcol <= work.plocus_cols;
  std::vector<std::int32_t> candidates(1, 0);
  for (std::int32_t p = 1; p <= work.nped; ++p) {
    if (work.actset[ix(p)] < 1) continue;
    for (std::int32_t i = work.num[ix(p - 1)] + 1; i <= work.num[ix(p)]; ++i) {
      if (subset && comp_ops::isaff(ped_class::plocus_el(work, i, tcol), thr, op) != 2.0) continue;
      candidates.push_back(i);
    }
  }
  ibs_panel::Panel panel;
  ibs_panel::build(candidates, static_cast<std::int32_t>(candidates.size()) - 1, cols, nmark, work, panel);
  // Positions in the panel of the useful individuals.
  std::vector<std::int32_t> useful(1, 0);
  // Drops those without a single observed marker. Three numberings are now in play: useful maps a
  // print position to a panel position, and candidates maps that to a dataset number. If the
  // second candidate has no genotypes, useful[2] is 3 and the label comes from candidates[3].
  for (std::int32_t g = 1; g <= panel.n; ++g)
    if (panel.nobserved[ix(g)] >= 1) useful.push_back(g);
  const auto n = static_cast<std::int32_t>(useful.size()) - 1;
  if (n == 0) {
    outstream::line("No useful active individuals!");
    return;
  }
  if (plevel > 0) {
    if (subset) {
      outstream::line("Subsetting on " + text::quoted(text::rtrim(loc[ix(trait)])));
      comp_ops::defpro(op, thr, true);
    }
    outstream::line("There are " + iw(n, 0) + " potentially useful individuals.");
    outstream::line();
  }
  outstream::line("ped1 id1 ped2 id2 shared nloci kin");
  std::vector<std::string> labels(ix(n + 1));
  for (std::int32_t g = 1; g <= n; ++g) labels[ix(g)] = ibs_panel::pair_label(work, candidates[ix(useful[ix(g)])]);
  // Rows are counted a block at a time on every thread and printed in order;
  // the interrupt is looked at after each row as it is printed.  A block
  // of a quarter of a million pairs keeps the threads busy while its
  // counts stay small beside the panel.
  constexpr std::int64_t block_pairs = 1 << 18;
  std::vector<ibs_panel::Pair_counts> counts;
  std::vector<std::int64_t> start;
  std::string text;
  // A single useful individual makes no pairs, so the loop is not entered and the header stands
  // alone.
  for (std::int32_t g0 = 1; g0 < n;) {
    const std::int32_t g1 = ibs_panel::row_block(g0, n, block_pairs, start);
    const std::int64_t pairs = start.back();
    counts.resize(static_cast<std::size_t>(pairs));
    // Each row r writes only its own stretch of counts, from start[r] up to start[r + 1], and
    // compare only reads the panel, so the threads need no lock. counts must have its full size
    // before this point.
    parallel::for_ranges(ix(g1 - g0), 1, [&](std::size_t first, std::size_t last) {
      for (std::size_t r = first; r < last; ++r) {
        const auto g = g0 + static_cast<std::int32_t>(r);
        std::size_t at = static_cast<std::size_t>(start[r]);
        for (std::int32_t h = g + 1; h <= n; ++h)
          counts[at++] = ibs_panel::compare(panel, useful[ix(g)], useful[ix(h)]);
      }
    });
    for (std::int32_t g = g0; g < g1; ++g) {
      // The same offsets and the same order of h as in the counting loop, so each count meets the
      // labels of its own pair.
      std::size_t at = static_cast<std::size_t>(start[ix(g - g0)]);
      for (std::int32_t h = g + 1; h <= n; ++h) {
        const ibs_panel::Pair_counts& c = counts[at++];
        text = labels[ix(g)];
        text += labels[ix(h)];
        formatter::put_iw(text, c.shared, 0);
        text += ' ';
        formatter::put_iw(text, c.nloci, 0);
        text += ' ';
        // The mean is per allele: 3 shared alleles over 2 markers give 3 / 4 = 0.7500. A pair with
        // no marker in common prints x, which avoids 0/0.
        if (c.nloci > 0)
          formatter::put_fw(text, static_cast<double>(c.shared) / (2.0 * c.nloci), 6, 4);
        else
          text += 'x';
        outstream::line(text);
      }
      // Leaves the report after a complete row; the rest of the block, though already counted, is
      // not printed.
      if (interrupt::irupt > 0) return;
    }
    g0 = g1;
  }
}

void ckibs(std::int32_t nloci, const std::vector<std::int32_t>& loctyp, const std::vector<std::int32_t>& locpos,
           alleles_class::Allele_data& buffer, const ped_class::Ped_data& work) {
  std::int32_t nmark = 0;
  const std::vector<std::int32_t> cols = diploid_columns(nloci, loctyp, locpos, nmark);
  // Chance of identical genotypes at each marker, for full and for half sibs. m advances on the
  // same isactdip test as diploid_columns, so entry m belongs to the column cols[m].
  std::vector<double> efull(ix(nmark + 1)), ehalf(ix(nmark + 1));
  std::int32_t m = 0;
  for (std::int32_t l = 1; l <= nloci; ++l) {
    const std::int32_t t = loctyp[ix(l)];
    if (!locus_types::isactdip(t)) continue;
    ++m;
    // Frequencies counted as for an autosomal marker, X-linked or not.
    freq(locpos[ix(l)], locus_types::isxlinked(t) ? t - 1 : t, allele_frequencies::freq_unweighted, work,
         buffer);
    // No allele was counted, so there are no frequencies to work from. 0.25 is the chance that
    // full sibs inherit the same two alleles from their parents.
    if (buffer.nall == 0) {
      efull[ix(m)] = 0.25;
      ehalf[ix(m)] = 0.0;
      continue;
    }
    double s = 0.0, q = 0.0;
    for (std::int32_t a = 1; a <= buffer.nall; ++a) {
      const double p = buffer.freqs[ix(a)];
      // Sums of the second and fourth powers of the frequencies: two alleles at 0.5 each give s =
      // 0.5 and q = 0.125.
      s += p * p;
      q += p * p * p * p;
    }
    efull[ix(m)] = full_sib_ibs2(s, q);
    ehalf[ix(m)] = half_sib_ibs2(s, q);
  }
  const std::string dashes(52, '-');
  outstream::line();
  outstream::line(dashes);
  outstream::line("Estimated Prob(IBS=2) over all markers for sib-pairs");
  outstream::line(dashes);
  outstream::line("Pedigree   Pers-1     Pers-2      ibs=2   Exp       Dev  Mrkrs");
  double mean = 0.0, ss = 0.0;
  std::int64_t printed = 0;
  auto cut = [](const std::string& s) { return text::pad(s, 10).substr(0, 10); };
  for (std::int32_t p = 1; p <= work.nped; ++p) {
    if (work.actset[ix(p)] < 1) continue;
    // Starts behind the first nfound members, so founders are not paired. With num[p - 1] = 10,
    // nfound = 2 and num[p] = 16, the pairs are taken from 13 to 16.
    const std::int32_t first = work.num[ix(p - 1)] + work.nfound[ix(p)] + 1, last = work.num[ix(p)];
    for (std::int32_t k = first; k < last; ++k) {
      for (std::int32_t l = k + 1; l <= last; ++l) {
        const bool fa = work.fa[ix(k)] == work.fa[ix(l)], mo = work.mo[ix(k)] == work.mo[ix(l)];
        if (!fa && !mo) continue;
        // Sharing both parents selects the full-sib expectations, sharing just one the half-sib
        // ones.
        const std::vector<double>& e = fa && mo ? efull : ehalf;
        std::int32_t o = 0, v = 0;
        double ex = 0.0;
        for (std::int32_t j = 1; j <= nmark; ++j) {
          const std::int32_t q = cols[ix(j)];
          std::int32_t a1, a2, b1, b2;
          ped_class::get_geno(k, q, q + 1, work, a1, a2);
          ped_class::get_geno(l, q, q + 1, work, b1, b2);
          // The expectation is summed over the same markers as the observation, those where both
          // sibs have a genotype, so that v and ex stay comparable.
          if (a1 < 1 || b1 < 1) continue;
          ++o;
          ex += e[ix(j)];
          // Allele order does not matter: 1/2 matches 2/1.
          if ((a1 == b1 && a2 == b2) || (a1 == b2 && a2 == b1)) ++v;
        }
        // A pair without a common marker is neither printed nor counted in the grand mean.
        if (o == 0) continue;
        const std::int32_t tw = work.imztwin[ix(l)];
        // Members of one MZ set should agree at every marker, so the expected count becomes o and
        // the printed expectation 1. The set is recognised when l points to k, or when both point
        // to the same individual.
        if (tw != basics::missing && (tw == k || tw == work.imztwin[ix(k)])) ex = o;
        const double obs = static_cast<double>(v) / o, expd = ex / o;
        // The Freeman-Tukey deviate of a count v with expectation ex. For v = 3 and ex = 2 it is
        // 1.73 + 2 - 3 = 0.73; v = 0 gives 0 + 1 - 3 = -2, so a zero count needs no special case.
        const double dev = std::sqrt(static_cast<double>(v)) + std::sqrt(v + 1.0) - std::sqrt(4.0 * ex + 1.0);
        ++printed;
        // The running update of mean and ss needs the mean from before this pair. Values 0.5 and
        // 0.7 give a mean of 0.6 and ss = 0.2 * 0.2 * 1 / 2 = 0.02, so the SD is 0.1414.
        const double before = mean;
        mean += (obs - mean) / static_cast<double>(printed);
        ss += (obs - before) * (obs - before) * static_cast<double>(printed - 1) / static_cast<double>(printed);
        outstream::line(cut(work.pedigree[ix(p)]) + " " + cut(work.id[ix(k)]) + " " + cut(work.id[ix(l)]) +
                        "  " + fw(obs, 6, 4) + "  " + fw(expd, 6, 4) + " " + fw(dev, 7, 2) + "  " + iw(o, 3));
      }
    }
  }
  // With fewer than two pairs ss is still 0, so the SD prints as 0 and the division by printed - 1
  // is avoided.
  const double sd = printed >= 2 ? std::sqrt(ss / static_cast<double>(printed - 1)) : std::sqrt(ss);
  outstream::line();
  outstream::line("Grand mean P(ibs=2)=" + fw(mean, 6, 4) + " (SD=" + fw(sd, 6, 4) + ")");
  outstream::line();
}

}  // namespace ibs_sharing
