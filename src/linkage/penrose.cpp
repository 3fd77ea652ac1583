/*
 * Classes sibling pairs as alike or unlike at two loci and tests whether the two classings go
 * together. For the active pedigrees, sibibd::each_sibship hands over ranges of siblings; a first
 * pass over a range flags who is observed at both loci, and a second pass counts the pairs among
 * them. The flags live in work.untyped, so the first pass must finish before the second reads
 * them. The counts are printed as a 2 x 2 table and go to ctables::rctest if there is at least one
 * pair.
 */
#include "linkage/penrose.hpp"

#include <string>
#include <vector>

#include "dataset/locus_types.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "linkage/sibibd.hpp"
#include "numerics/ctables.hpp"

namespace penrose {

namespace {

using basics::ix;

bool is_trait(std::int32_t type) {
  return type == locus_types::quantitative || type == locus_types::affection || type == locus_types::categorical;
}

// Whether members i and j agree at the locus: the same genotype allele by
// allele as stored, or exactly the same trait value.
bool concordant(const Locus& l, std::int32_t i, std::int32_t j, const ped_class::Ped_data& work) {
  // The comparison has no tolerance: trait values 1.50 and 1.51 are discordant.
  if (is_trait(l.type)) return ped_class::plocus_el(work, i, l.column) == ped_class::plocus_el(work, j, l.column);
  std::int32_t a1 = 0, a2 = 0, b1 = 0, b2 = 0;
  ped_class::get_geno(i, l.column, l.column + 1, work, a1, a2);
  ped_class::get_geno(j, l.column, l.column + 1, work, b1, b2);
  // The order of the alleles matters, so 1/2 against 2/1 counts as discordant.
  return a1 == b1 && a2 == b2;
}

}  // namespace

bool observed(const Locus& l, std::int32_t i, const ped_class::Ped_data& work) {
  if (locus_types::isactdip(l.type)) return ped_class::observed(i, l.column, work);
  if (is_trait(l.type)) return ped_class::plocus_el(work, i, l.column) != basics::missing_real;
  return false;
}

Result dopenrose(const Options& o, ped_class::Ped_data& work) {
  Result res;
  if (o.plevel >= 1) {
    outstream::line("ID1        ID2        Con (Loc1, Loc2)");
    outstream::line("---------- ---------- ----------------");
  }
  // The flags are indexed by member number from 1, hence one more than nobs. Added entries start
  // as 1, meaning not usable.
  if (work.untyped.size() < ix(work.nobs + 1)) work.untyped.resize(ix(work.nobs + 1), 1);
  for (std::int32_t k = 1; k <= work.nped; ++k) {
    if (work.actset[ix(k)] < 1) continue;
    sibibd::each_sibship(work, k, [&](std::int32_t first, std::int32_t last) {
      std::int32_t usable = 0;
      for (std::int32_t i = first; i <= last; ++i) {
        const bool both = observed(o.locus1, i, work) && observed(o.locus2, i, work);
        // This replaces the flag the member had before, so code that reads work.untyped afterwards
        // sees the joint state of both loci.
        work.untyped[ix(i)] = both ? 0 : 1;
        usable += both ? 1 : 0;
      }
      // Leaves only this sibship, whose flags are already set; the scan goes on with the next one.
      if (usable < 2) return;
      ++res.sibships;
      for (std::int32_t i = first; i <= last; ++i) {
        if (work.untyped[ix(i)] != 0) continue;
        // Stopping below i counts a pair once and never pairs a member with itself: four usable
        // siblings give 6 pairs.
        for (std::int32_t j = first; j < i; ++j) {
          if (work.untyped[ix(j)] != 0) continue;
          const int c1 = concordant(o.locus1, i, j, work) ? 1 : 0;
          const int c2 = concordant(o.locus2, i, j, work) ? 1 : 0;
          // One cell goes up for each pair, so the four cells add up to res.pairs.
          ++res.cells[ix(c1)][ix(c2)];
          ++res.pairs;
          if (o.plevel >= 1)
            outstream::line(text::pad(work.id[ix(i)], 25) + " " + text::pad(work.id[ix(j)], 25) + formatter::nx(6) +
                            formatter::iw(c1, 1) + " " + formatter::iw(c2, 1));
        }
      }
    });
  }
  if (o.plevel >= 1) outstream::line();

  const auto& c = res.cells;
  outstream::line(formatter::nx(21) + text::pad(o.locus2.name, 20));
  outstream::line(text::pad(o.locus1.name, 20) + " Concordant  Discordant");
  // The printed table puts concordant first, the reverse of the order in which the test's table is
  // filled below.
  outstream::line("Concordant " + formatter::iw(c[1][1], 10) + "  " + formatter::iw(c[1][0], 10));
  outstream::line("Discordant " + formatter::iw(c[0][1], 10) + "  " + formatter::iw(c[0][0], 10));
  outstream::line();
  outstream::line("No. of sib pairs   = " + formatter::iw(res.pairs, 5));
  outstream::line("No. of sibships    = " + formatter::iw(res.sibships, 5));
  if (res.pairs >= 1) {
    // The test's table: discordant before concordant, the cells in the
    // order (0,0), (1,0), (0,1), (1,1) of (locus 1, locus 2).
    std::vector<std::int32_t> table = {0, c[0][0], c[1][0], c[0][1], c[1][1]};
    std::vector<double> expected(5, 0.0);
    ctables::rctest(2, 2, table, expected, o.iter);
  }
  return res;
}

}  // namespace penrose
