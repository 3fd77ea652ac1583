/*
 * Compares the marker genotypes of pairs of individuals and reports pairs that agree closely
 * enough to be duplicates or MZ twins. mzfind selects markers and sufficiently typed individuals,
 * then tests pairs across the dataset or within pedigrees; duptest tests records sharing an ID, as
 * chained by make_idlist, and can copy genotypes between them. Both rely on mztest, which gives up
 * once a pair reaches the discordance limit, and mzfind passes accepted pairs to mzdiscord for
 * counts per locus. prdiscord lists the differences of one given pair. Marker lists are 1-based
 * with slot 0 unused.
 */
#include "checks/duplicate_samples.hpp"

#include <algorithm>
#include <cmath>

#include "checks/dataset_summaries.hpp"
#include "dataset/locus_list.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/valuetext.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/percent.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"

namespace duplicate_samples {

namespace {

using ped_class::Ped_data;
using formatter::fw;
using formatter::iw;
using text::pad;
using text::trim;

constexpr double missing = basics::missing_real;
// The marker scans of mzfind and duptest begin at locus nauto + 1 = 17, whereas prdiscord starts
// at 1 and relies on the type test.
constexpr std::int32_t nauto = 16;

using basics::ix;

std::string gtp(std::int32_t a1, std::int32_t a2) { return wrgtp(a1, a2, '/', "", 1, 7); }

// The share of n is truncated, then raised to at least 10, or to n when there are fewer markers.
// At rate 0.05, 1000 markers give 50, 100 give 10 rather than 5, and 6 give 6.
std::int32_t discordance_limit(std::int32_t n, double rate) {
  return std::max(std::min(n, 10), static_cast<std::int32_t>(rate * n));
}

// " c/n (0.9876)": the concordance of a compared pair.
std::string concordance(std::int32_t discordant, std::int32_t compared) {
  // With 2 discordant among 50 compared the result reads "48/50 (0.9600)".
  const std::int32_t conc = compared - discordant;
  // No marker typed in both: the proportion is undefined and shown as ".".
  const std::string prop =
      compared > 0 ? fw(static_cast<double>(conc) / compared, 6, 4) : formatter::aw(".", 6);
  return iw(conc, 0) + "/" + iw(compared, 0) + " (" + prop + ")";
}

}  // namespace

// Walks the markers once and keeps running counts. When accepted comes back false the walk ended
// early, so both counts cover just the markers seen up to then. accepted is also true when nothing
// could be compared, so callers have to look at compared as well.
void mztest(std::int32_t i, std::int32_t j, std::int32_t n, const std::vector<std::int32_t>& positions,
            const Ped_data& work, std::int32_t limit, std::int32_t& discordant,
            std::int32_t& compared, bool& accepted) {
  discordant = 0;
  compared = 0;
  accepted = true;
  for (std::int32_t m = 1; m <= n; ++m) {
    const std::int32_t q = positions[ix(m)];
    std::int32_t a1, a2, b1, b2;
    ped_class::get_geno(i, q, q + 1, work, a1, a2);
    // A first allele below 1 means there is no genotype to compare; the marker then counts neither
    // as compared nor as discordant.
    if (a1 < 1) continue;
    ped_class::get_geno(j, q, q + 1, work, b1, b2);
    if (b1 < 1) continue;
    ++compared;
    // Alleles are matched slot by slot, so 1/2 against 2/1 counts as a difference.
    if (a1 != b1 || a2 != b2) {
      // The count is raised before the test, so a limit of 10 rejects the pair at its tenth
      // difference; 9 still pass.
      if (++discordant >= limit) {
        accepted = false;
        return;
      }
    }
  }
}

// Repeats the comparison of mztest without its early stop and adds 1 to locstat for each
// discordant locus. It is kept apart so that rejected pairs leave no trace in locstat. positions
// and loci must run in parallel: entry m of both describes the same marker.
void mzdiscord(std::int32_t i, std::int32_t j, std::int32_t n, const std::vector<std::int32_t>& loci,
               const std::vector<std::int32_t>& positions, const Ped_data& work,
               std::vector<double>& locstat) {
  for (std::int32_t m = 1; m <= n; ++m) {
    const std::int32_t q = positions[ix(m)];
    std::int32_t a1, a2, b1, b2;
    ped_class::get_geno(i, q, q + 1, work, a1, a2);
    ped_class::get_geno(j, q, q + 1, work, b1, b2);
    if (a1 >= 1 && b1 >= 1 && (a1 != b1 || a2 != b2)) locstat[ix(loci[ix(m)])] += 1.0;
  }
}

void mzfind(int mode, std::int32_t outtrait, double errrate, std::int32_t minmarkers,
            std::int32_t nloci, const std::vector<std::string>& loc,
            const std::vector<std::int32_t>& loctyp, const std::vector<std::int32_t>& locpos,
            std::vector<double>& locstat, Ped_data& work, int plevel) {
  // 0 stands for no output trait, and the writes further down depend on it.
  const std::int32_t outcol = outtrait >= 1 ? locpos[ix(outtrait)] : 0;
  const std::int32_t n = locus_list::cntmark(nloci, loctyp, 1);
  // Leaves before locstat, untyped or the output trait has been changed.
  if (minmarkers > n) {
    outstream::line("Insufficient markers (" + iw(n, 0) + ") for diagnosis of MZ twins/duplicates!");
    return;
  }
  const std::int32_t limit = discordance_limit(n, errrate);
  // Slot 0 holds a placeholder so that the entries count from 1, as mztest and mzdiscord expect.
  std::vector<std::int32_t> positions(1, 0), loci(1, 0);
  positions.reserve(ix(n) + 1);
  loci.reserve(ix(n) + 1);
  for (std::int32_t l = nauto + 1; l <= nloci; ++l) {
    if (!locus_types::isactdip(loctyp[ix(l)])) continue;
    positions.push_back(locpos[ix(l)]);
    loci.push_back(l);
    // Just the markers under test are reset; other slots of locstat keep what they held.
    locstat[ix(l)] = 0.0;
  }
  const std::int32_t npos = static_cast<std::int32_t>(positions.size()) - 1;

  std::int32_t ntested = 0, nskipped = 0;
  // untyped serves as the eligibility flag: 1 excludes, 0 admits. Setting 1 for everybody first
  // keeps members of inactive pedigrees out, since the next loop skips them. The vector must
  // already cover nobs + 1 slots.
  for (std::int32_t i = 1; i <= work.nobs; ++i) work.untyped[ix(i)] = 1;
  for (std::int32_t k = 1; k <= work.nped; ++k) {
    if (work.actset[ix(k)] < 1) continue;
    for (std::int32_t i = work.num[ix(k - 1)] + 1; i <= work.num[ix(k)]; ++i) {
      std::int32_t typed = 0;
      // Counting stops at minmarkers, as the exact number does not matter beyond it.
      for (std::int32_t m = 1; m <= npos && typed < minmarkers; ++m)
        if (ped_class::observed(i, positions[ix(m)], work)) ++typed;
      if (typed >= minmarkers) {
        work.untyped[ix(i)] = 0;
        // With minmarkers 100, someone typed at 100 or more is tested, someone typed at 40 is
        // skipped, and someone typed at none appears in neither total.
        ++ntested;
      } else if (typed >= 1) {
        ++nskipped;
      }
    }
  }

  if (plevel >= -1) {
    const std::string rule(48, '-');
    outstream::line();
    outstream::line(rule);
    outstream::line("Searching for likely MZ twin pairs or duplicates");
    outstream::line(rule);
    outstream::line("Maximum number of marker loci = " + iw(n, 0));
    outstream::line("Number of individuals tested  = " + iw(ntested, 0));
    outstream::line("Number of individuals skipped = " + iw(nskipped, 0) + " (<" + iw(minmarkers, 0) +
                    " markers)");
    outstream::line("Threshold for nonidentity     = " + iw(limit, 0) + " markers (" +
                    fw(n > 0 ? static_cast<double>(limit) / n : 0.0, 5, 3) + ")");
    if (outtrait >= 1)
      outstream::line(std::string(mode == 2 ? "Writing duplicate indicator to "
                                            : "Writing MZ twin indicator to ") +
                      text::quoted(trim(loc[ix(outtrait)])) + ".");
    if (mode == 2 && plevel >= 0) {
      outstream::line();
      outstream::line("Ped1" + formatter::nx(11) + "ID1" + formatter::nx(12) + "Ped2" +
                      formatter::nx(11) + "ID2" + formatter::nx(13) + "Concordance");
    } else if (mode != 2 && plevel >= 1) {
      outstream::line();
      outstream::line("Pedigree" + formatter::nx(7) + "ID1" + formatter::nx(12) + "ID2" +
                      formatter::nx(12) + "Concordance");
    }
  }

  auto eligible = [&](std::int32_t i) { return work.untyped[ix(i)] == 0; };
  // The rate is checked again because the limit was derived from all markers, not from those
  // compared. With 1000 markers and errrate 0.01 the limit is 10; 9 differences in 300 compared
  // get past mztest, but 0.03 is too high here. The first condition also keeps the divisor above
  // zero for a minmarkers of 0 or more.
  auto accept = [&](std::int32_t disc, std::int32_t comp) {
    return comp > minmarkers && static_cast<double>(disc) / comp <= errrate;
  };
  // Pairs grow with the square of the individuals: 100,000 tested make 4,999,950,000 pairs, too
  // many for 32 bits.
  std::int64_t npairs = 0;
  std::int32_t nfound = 0;

  if (mode == 2) {
    // The trait is cleared for all active pedigrees before the first comparison, because a match
    // writes to the later individual, who may belong to a pedigree further on.
    if (outcol != 0) {
      for (std::int32_t k = 1; k <= work.nped; ++k) {
        if (work.actset[ix(k)] < 1) continue;
        for (std::int32_t i = work.num[ix(k - 1)] + 1; i <= work.num[ix(k)]; ++i)
          ped_class::plocus_el(work, i, outcol) = missing;
      }
    }
    auto pairline = [&](std::int32_t i, std::int32_t j, std::int32_t disc, std::int32_t comp) {
      outstream::line(pad(work.pedigree[ix(work.pedno[ix(i)])], 14) + " " + pad(work.id[ix(i)], 14) +
                      pad(work.pedigree[ix(work.pedno[ix(j)])], 14) + " " + pad(work.id[ix(j)], 14) +
                      " " + concordance(disc, comp));
    };
    for (std::int32_t i = 1; i <= work.nobs; ++i) {
      // Tested once per first individual, so the comparisons of the current i are completed, and
      // the totals are still printed.
      if (interrupt::irupt != 0) break;
      if (!eligible(i)) continue;
      for (std::int32_t j = i + 1; j <= work.nobs; ++j) {
        if (!eligible(j)) continue;
        ++npairs;
        std::int32_t disc, comp;
        bool ok;
        mztest(i, j, npos, positions, work, limit, disc, comp, ok);
        if (!ok) {
          // The counts shown for a rejected pair go up to the marker at which mztest stopped.
          if (plevel >= 2) pairline(i, j, disc, comp);
          continue;
        }
        if (!accept(disc, comp)) continue;
        ++nfound;
        if (outcol != 0) {
          double& vi = ped_class::plocus_el(work, i, outcol);
          double& vj = ped_class::plocus_el(work, j, outcol);
          // Gives a group the index of its first member, who keeps 0. If 3 matches 8 and 12, both
          // receive 3; when 8 then matches 12, its own 3 is passed on instead of 8. A missing
          // value has to be 0 or less for an unmatched individual to take the first branch.
          if (vi <= 0.0) {
            vi = 0.0;
            vj = static_cast<double>(i);
          } else {
            vj = vi;
          }
        }
        if (plevel >= 0) pairline(i, j, disc, comp);
        mzdiscord(i, j, npos, loci, positions, work, locstat);
      }
    }
    if (plevel >= 0) {
      // Widened before multiplying so that m * (m - 1) does not overflow. 5 tested individuals
      // have 10 possible pairs; after an interrupt npairs falls short of that number.
      const std::int64_t m = ntested;
      outstream::line();
      outstream::line("Total putative duplicates     = " + iw(nfound, 0) + " of " + iw(npairs, 0) + " " +
                      wrpercentl(npairs, m * (m - 1) / 2) + " pairwise comparisons.");
    }
    return;
  }

  // Here both members of a pair come from the same pedigree, so the trait can be cleared one
  // pedigree at a time. After an interrupt the remaining pedigrees keep their former trait values.
  for (std::int32_t k = 1; k <= work.nped; ++k) {
    if (interrupt::irupt != 0) break;
    if (work.actset[ix(k)] < 1) continue;
    const std::int32_t first = work.num[ix(k - 1)] + 1, last = work.num[ix(k)];
    if (outcol != 0)
      for (std::int32_t i = first; i <= last; ++i) ped_class::plocus_el(work, i, outcol) = missing;
    for (std::int32_t i = first; i <= last; ++i) {
      if (!eligible(i)) continue;
      for (std::int32_t j = i + 1; j <= last; ++j) {
        if (!eligible(j)) continue;
        ++npairs;
        std::int32_t disc, comp;
        bool ok;
        mztest(i, j, npos, positions, work, limit, disc, comp, ok);
        if (!ok || !accept(disc, comp)) continue;
        ++nfound;
        if (outcol != 0) {
          // A plain indicator: both twins get 1 and unmatched members stay missing, without a link
          // to the partner as in mode 2.
          ped_class::plocus_el(work, i, outcol) = 1.0;
          ped_class::plocus_el(work, j, outcol) = 1.0;
        }
        if (plevel >= 0)
          outstream::line(pad(work.pedigree[ix(k)], 14) + " " + pad(work.id[ix(i)], 14) + " " +
                          pad(work.id[ix(j)], 14) + " " + concordance(disc, comp));
        mzdiscord(i, j, npos, loci, positions, work, locstat);
      }
    }
  }
  if (plevel >= 0) {
    outstream::line();
    outstream::line("Total putative MZ pairs   = " + iw(nfound, 0) + " of " + iw(npairs, 0) +
                    " relative pairs tested.");
  }
}

void duptest(int mode, std::int32_t nloci, const std::vector<std::string>& /*loc*/,
             const std::vector<std::int32_t>& loctyp, const std::vector<std::int32_t>& locpos,
             Ped_data& work, double errrate, std::int32_t minmarkers, int /*plevel*/) {
  std::vector<std::int32_t> reps, counts, chain;
  const std::int32_t ndistinct = dataset_summaries::make_idlist(work, reps, counts, chain);
  std::int32_t ndup = 0, nrecords = 0;
  for (std::int32_t d = 1; d <= ndistinct; ++d) {
    // IDs carried by a single record have nothing to be compared with; nrecords adds up the
    // records of the others.
    if (counts[ix(d)] < 2) continue;
    ++ndup;
    nrecords += counts[ix(d)];
  }
  if (ndup == 0) {
    outstream::line("No duplicated IDs.");
    return;
  }
  const std::int32_t n = locus_list::cntmark(nloci, loctyp, 3);
  if (n == 0) {
    outstream::line("No usable markers for diagnosis of duplicates.");
    return;
  }
  const std::int32_t limit = discordance_limit(n, errrate);
  std::vector<std::int32_t> positions(1, 0);
  for (std::int32_t l = nauto + 1; l <= nloci; ++l) {
    const std::int32_t t = loctyp[ix(l)];
    // Takes any active marker, where mzfind restricts itself to active diploid ones.
    if (locus_types::ismarker(t) && locus_types::isactive(t)) positions.push_back(locpos[ix(l)]);
  }
  const std::int32_t npos = static_cast<std::int32_t>(positions.size()) - 1;

  const std::string rule(45, '-');
  outstream::line();
  outstream::line(rule);
  outstream::line("Testing genetic similarity for duplicated IDs");
  outstream::line(rule);
  outstream::line("Maximum number of marker loci = " + iw(npos, 0));
  outstream::line("Number of individuals tested  = " + iw(nrecords, 0) + " (" + iw(ndup, 0) + " IDs)");
  outstream::line("Threshold for nonidentity     = " + iw(limit, 0) + " markers (" +
                  fw(static_cast<double>(limit) / npos, 5, 3) + ")");
  if (mode == 2) {
    outstream::line();
    outstream::line("Filling in missing genotype data with values from duplicates.");
  }
  outstream::line();
  outstream::line("Ped1" + formatter::nx(11) + "Ped2" + formatter::nx(11) + "ID" + formatter::nx(11) +
                  "Concordance");
  outstream::line(std::string(14, '-') + " " + std::string(14, '-') + " " + std::string(12, '-') + " " +
                  std::string(13, '-') + " ");

  std::int32_t nfilled = 0;
  std::vector<std::int32_t> records;
  for (std::int32_t d = 1; d <= ndistinct; ++d) {
    if (counts[ix(d)] < 2) continue;
    records.clear();
    for (std::int32_t r = reps[ix(d)];; r = chain[ix(r)]) {
      records.push_back(r);
      // The last record points to itself, so without this exit the loop would repeat it endlessly.
      // It is tested after the push, which keeps the last record in the list.
      if (chain[ix(r)] == r) break;
    }
    for (std::size_t a = 0; a < records.size(); ++a) {
      // Takes each unordered pair once: three records give 1-2, 1-3 and 2-3.
      for (std::size_t b = a + 1; b < records.size(); ++b) {
        const std::int32_t i = records[a], j = records[b];
        std::int32_t disc, comp;
        bool ok;
        mztest(i, j, npos, positions, work, limit, disc, comp, ok);
        // Printed for every pair, including those over the limit, whose counts then end where
        // mztest stopped.
        outstream::line(pad(work.pedigree[ix(work.pedno[ix(i)])], 14) + " " +
                        pad(work.pedigree[ix(work.pedno[ix(j)])], 14) + " " + pad(work.id[ix(i)], 12) +
                        " " + concordance(disc, comp));
        // Filling needs a pair under the limit with at least minmarkers compared; equality is
        // enough here, unlike in mzfind, and the discordance rate is not checked again.
        if (mode != 2 || !ok || comp < minmarkers) continue;
        for (std::int32_t m = 1; m <= npos; ++m) {
          const std::int32_t q = positions[ix(m)];
          const bool oi = ped_class::observed(i, q, work), oj = ped_class::observed(j, q, work);
          // A genotype is copied only where exactly one of the two has it, so differing observed
          // genotypes are never overwritten.
          if (oi == oj) continue;
          const std::int32_t from = oi ? i : j, to = oi ? j : i;
          std::int32_t a1, a2;
          ped_class::get_geno(from, q, q + 1, work, a1, a2);
          // Written straight into work, so later pairs of the same ID already see it: a genotype
          // copied from the first record to the second can be compared with, or passed on to, the
          // third.
          const int rc = ped_class::set_geno(to, q, q + 1, work, a1, a2);
          // A failed write to the store ends the program; any other result but ok leaves the
          // genotype uncounted and the loop goes on.
          if (rc == status::io) units::fatal({});  // the store's report is printed
          if (rc == status::ok) ++nfilled;
        }
      }
    }
  }
  if (mode == 2) {
    outstream::line();
    outstream::line("Filled in " + iw(nfilled, 0) + " genotypes.");
  }
}

// Reads both individuals locus by locus and prints the differing genotypes side by side. Unlike
// mztest it has no limit, so its totals cover every marker typed in both unless an interrupt ends
// the loop.
void prdiscord(std::int32_t i, std::int32_t j, std::int32_t nloci, const std::vector<std::string>& loc,
               const std::vector<std::int32_t>& loctyp, const std::vector<std::int32_t>& locpos,
               const std::vector<std::string>& locnotes, const Ped_data& work, int plevel) {
  auto name = [&](std::int32_t p) {
    return std::string(trim(work.pedigree[ix(work.pedno[ix(p)])])) + "--" +
           std::string(trim(work.id[ix(p)]));
  };
  outstream::line();
  outstream::line("Comparing " + name(i) + " to " + name(j) + ".");
  outstream::line("Locus              Person1 Person2  Annotations");
  std::int32_t compared = 0, discordant = 0;
  for (std::int32_t l = 1; l <= nloci; ++l) {
    if (interrupt::irupt != 0) break;
    if (!locus_types::same_loctyp(loctyp[ix(l)], 1)) continue;
    const std::int32_t q = locpos[ix(l)];
    std::int32_t a1, a2, b1, b2;
    ped_class::get_geno(i, q, q + 1, work, a1, a2);
    ped_class::get_geno(j, q, q + 1, work, b1, b2);
    if (a1 < 1 || b1 < 1) continue;
    ++compared;
    if (a1 == b1 && a2 == b2) continue;
    ++discordant;
    // Below plevel 1 the rows stop after 39, but counting continues: 40 differences give 39 rows,
    // then "...", and a total of 40.
    if (plevel >= 1 || discordant <= 39)
      outstream::line(pad(loc[ix(l)], 20) + " " + gtp(a1, a2) + " " + gtp(b1, b2) + " " +
                      pad(locnotes[ix(l)], 40));
  }
  if (plevel <= 0 && discordant > 39) outstream::line("...");
  outstream::line();
  // With no marker typed in both the proportion is undefined: shown as ".".
  const std::string prop = compared > 0
                               ? formatter::gw(static_cast<double>(discordant) / compared, 9, 4)
                               : formatter::aw(".", 9);
  // The proportion here is that of differing genotypes, the complement of what concordance()
  // prints.
  outstream::line("Total discordant genotypes = " + iw(discordant, 0) + " of " + iw(compared, 0) + " (" +
                  prop + ")");
}

}  // namespace duplicate_samples
