/*
 * Checks that members of a pedigree who descend through one unbroken male or female line carry the
 * same allele at haploid markers, and prints the disagreements. The eligible markers are chosen
 * first, then the members who take part are flagged in work.untyped. Each active pedigree is then
 * handled alone: lineage labels pass down from the founders, participants are grouped by label,
 * and pairs within a group are compared. The grouping reads both the flags and the labels, so both
 * must be ready before it. Counts per marker build up over the pedigrees and feed the closing
 * table.
 */
#include "checks/haploid_check.hpp"

#include <algorithm>

#include "dataset/locus_types.hpp"
#include "dataset/valuetext.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"

namespace haploid_check {

namespace {

using basics::missing;

using basics::ix;

}  // namespace

// Mode 1 follows fathers and leaves out mitochondrial loci; mode 2 follows mothers and leaves out
// Y-linked ones. Genotypes are only read, but work.untyped is overwritten for every member of an
// active pedigree, so a caller can't rely on its earlier contents.
void testhap(int mode, std::int32_t nloci, const std::vector<std::string>& loc,
             const std::vector<std::int32_t>& loctyp, const std::vector<std::int32_t>& locpos,
             ped_class::Ped_data& work, std::int32_t& count, int plevel) {
  (void)count;
  // Slot 0 is a filler so that markers count from 1, which is why nm is the size less one.
  std::vector<std::int32_t> markers(1, 0);
  for (std::int32_t l = 1; l <= nloci; ++l) {
    const std::int32_t t = loctyp[ix(l)];
    if (!locus_types::same_loctyp(t, 4)) continue;
    if (mode == 1 && locus_types::ismitochond(t)) continue;
    if (mode == 2 && locus_types::isylinked(t)) continue;
    markers.push_back(l);
  }
  const auto nm = static_cast<std::int32_t>(markers.size()) - 1;
  if (nm == 0) {
    outstream::line();
    outstream::line("No haploid markers.");
    return;
  }
  outstream::line();
  outstream::line("There are" + formatter::iw(nm, 5) + " eligible haploid markers.");
  outstream::line();

  // These are indexed by position in markers, not by locus number. All but pedincon run over the
  // whole dataset.
  std::vector<std::int32_t> compared(ix(nm + 1), 0), inconsistent(ix(nm + 1), 0), npeds(ix(nm + 1), 0);
  std::vector<std::int32_t> pedincon(ix(nm + 1), 0);
  auto col = [&](std::int32_t mi) { return locpos[ix(markers[ix(mi)])]; };

  // Participants.
  if (work.untyped.size() < ix(work.nobs + 1)) work.untyped.resize(ix(work.nobs + 1), 1);
  for (std::int32_t k = 1; k <= work.nped; ++k) {
    if (work.actset[ix(k)] <= 0) continue;
    for (std::int32_t i = work.num[ix(k - 1)] + 1; i <= work.num[ix(k)]; ++i) {
      // Here 0 means the member takes part: typed at one or more eligible markers and, in mode 1,
      // male. Typed females get a note in mode 1, while any other sex code is left out silently.
      work.untyped[ix(i)] = 1;
      std::int32_t n = 0;
      for (std::int32_t mi = 1; mi <= nm; ++mi) n += ped_class::observed(i, col(mi), work) ? 1 : 0;
      if (n == 0) continue;
      const std::int32_t s = work.sex[ix(i)];
      if (mode == 2 || s == 1) {
        work.untyped[ix(i)] = 0;
      } else if (s == 2) {
        outstream::line("NOTE:  " + std::string(text::trim(work.pedigree[ix(k)])) + "--" +
                        std::string(text::trim(work.id[ix(i)])) + " is female and is typed at " +
                        formatter::iw(n, 0) + " Y-chromosome loci.");
      }
    }
  }

  if (plevel >= 0) {
    outstream::line();
    outstream::line("Pedigree     Person1      Person2      Relation  Marker              All1 All2");
    outstream::line("------------ ------------ ------------ --------  -------------       ---- ----");
  } else {
    outstream::line();
  }

  std::vector<std::int32_t> label(ix(std::max<std::int32_t>(work.maxsiz, 1) + 1), 0);
  std::vector<std::int32_t> line_start, by_line, line_fill;
  for (std::int32_t k = 1; k <= work.nped; ++k) {
    if (work.actset[ix(k)] <= 0) continue;
    const std::int32_t base = work.num[ix(k - 1)];
    const std::int32_t size = work.num[ix(k)] - base;
    const std::int32_t nf = work.nfound[ix(k)];
    if (label.size() < ix(size + 1)) label.resize(ix(size + 1), 0);
    // Lineage labels; 0 is no lineage (a female founder in mode 1, or a son
    // of a father recorded as not male), and is never compared.
    auto rel = [&](std::int32_t g) { return g == missing || g <= base || g > base + size ? 0 : g - base; };
    // In mode 1 male founders are numbered in turn: with founders male, female, male the labels
    // are 1, 0, 2. A son of the third then gets 2 and a daughter 0, which ends the line at her.
    std::int32_t next = 0;
    for (std::int32_t d = 1; d <= size; ++d) {
      const std::int32_t g = base + d;
      if (d <= nf) {
        if (mode == 2) label[ix(d)] = d;
        else label[ix(d)] = work.sex[ix(g)] == 1 ? ++next : 0;
      } else {
        const std::int32_t p = rel(mode == 2 ? work.mo[ix(g)] : work.fa[ix(g)]);
        // Reads the parent's label, so parents must come before their children in member order;
        // label is not cleared between pedigrees.
        label[ix(d)] = (mode == 2 || work.sex[ix(g)] == 1) && p > 0 ? label[ix(p)] : 0;
      }
    }
    std::fill(pedincon.begin(), pedincon.end(), 0);
    const std::string& ped = work.pedigree[ix(k)];
    // Participants grouped by lineage, in member order within a lineage, so
    // that only same-line pairs are visited.
    auto takes_part = [&](std::int32_t d) { return work.untyped[ix(base + d)] == 0 && label[ix(d)] > 0; };
    if (line_start.size() < ix(size + 2)) line_start.resize(ix(size + 2), 0);
    if (by_line.size() < ix(size + 1)) by_line.resize(ix(size + 1), 0);
    std::fill(line_start.begin(), line_start.begin() + size + 2, 0);
    // A counting sort: sizes are tallied one slot up, so the running sum turns line_start[l] into
    // the start of lineage l and line_start[l + 1] into its end. Labels 1, 2, 1 for three
    // participants give starts 0 and 2 and by_line 1, 3, 2.
    for (std::int32_t d = 1; d <= size; ++d)
      if (takes_part(d)) ++line_start[ix(label[ix(d)] + 1)];
    for (std::int32_t l = 1; l <= size + 1; ++l) line_start[ix(l)] += line_start[ix(l - 1)];
    {
      std::vector<std::int32_t>& fillpos = line_fill;
      fillpos.assign(line_start.begin(), line_start.begin() + size + 1);
      for (std::int32_t d = 1; d <= size; ++d)
        if (takes_part(d)) by_line[ix(fillpos[ix(label[ix(d)])]++)] = d;
    }
    for (std::int32_t d = 1; d < size; ++d) {
      const std::int32_t gd = base + d;
      if (!takes_part(d)) continue;
      const std::int32_t lab = label[ix(d)];
      const auto lo = by_line.begin() + line_start[ix(lab)];
      const auto hi = by_line.begin() + line_start[ix(lab + 1)];
      // Members ascend within a lineage, so the binary search can skip to those after d, and each
      // pair is visited once.
      for (auto it = std::lower_bound(lo, hi, std::max(nf, d + 1)); it != hi; ++it) {
        const std::int32_t j = *it;
        const std::int32_t gk = base + j;
        std::string relation(9, ' ');
        if (j > nf) {
          if (mode == 1) {
            // The later member can only be the child here, so one direction is tested. More
            // distant pairs on the line keep the blank relation.
            if (work.fa[ix(gk)] == gd) relation = "Paternal ";
            else if (work.fa[ix(gk)] == work.fa[ix(gd)]) relation = "Fraternal";
          } else {
            if (work.mo[ix(gk)] == gd) relation = "Maternal ";
            else if (work.mo[ix(gk)] == work.mo[ix(gd)]) relation = "Sibling  ";
          }
        }
        std::int32_t pair_bad = 0;
        for (std::int32_t mi = 1; mi <= nm; ++mi) {
          const std::int32_t q = col(mi);
          if (!ped_class::observed(gd, q, work) || !ped_class::observed(gk, q, work)) continue;
          ++compared[ix(mi)];
          std::int32_t d1, d2, k1, k2;
          ped_class::get_geno(gd, q, q + 1, work, d1, d2);
          ped_class::get_geno(gk, q, q + 1, work, k1, k2);
          // Only the first allele of each genotype is compared.
          if (d1 == k1) continue;
          ++inconsistent[ix(mi)];
          // Cleared for each pedigree, so that npeds grows by one however many pairs disagree.
          ++pedincon[ix(mi)];
          ++pair_bad;
          if (plevel >= 0)
            outstream::line(text::pad(ped, 12) + " " + text::pad(work.id[ix(gd)], 12) + " " +
                            text::pad(work.id[ix(gk)], 12) + " " + relation + " " +
                            text::pad(loc[ix(markers[ix(mi)])], 20) + " " + wrall(d1, 3) + " " +
                            wrall(k1, 3));
        }
        // The quiet form prints one line per disagreeing pair, with its number of markers, and
        // names only the earlier member.
        if (plevel < 0 && pair_bad > 0)
          outstream::line(std::string(mode == 1 ? "Y-haplotype inconsistencies ("
                                                : "Mitochondrial haplotype inconsistencies (") +
                          formatter::iw(pair_bad, 0) + ") involving " + std::string(text::trim(ped)) +
                          "--" + std::string(text::trim(work.id[ix(gd)])) + ".");
      }
    }
    for (std::int32_t mi = 1; mi <= nm; ++mi)
      if (pedincon[ix(mi)] > 0) ++npeds[ix(mi)];
  }

  outstream::line();
  outstream::line("Locus         Incon   Compared  Prop    N Peds");
  outstream::line("------------  ------  -------- ------  --------");
  for (std::int32_t mi = 1; mi <= nm; ++mi) {
    // Avoids dividing by zero when no pair was typed at the marker. The counts are of pairs, not
    // people: a father and three sons make 6 comparisons, and one son who differs from the rest
    // makes 3 of them inconsistent, a proportion of 0.5.
    const std::int32_t c = std::max<std::int32_t>(compared[ix(mi)], 1);
    outstream::line(text::pad(loc[ix(markers[ix(mi)])], 12) + formatter::iw(inconsistent[ix(mi)], 8) +
                    formatter::iw(compared[ix(mi)], 10) + " " +
                    formatter::fw(static_cast<double>(inconsistent[ix(mi)]) / c, 6, 4) + " " +
                    formatter::iw(npeds[ix(mi)], 9));
  }
}

}  // namespace haploid_check
