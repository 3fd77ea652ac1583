/*
 * Tabulates segregation within families in two separate analyses. davie cuts the nonfounders of
 * each active pedigree into sibships, adds each to an overall count and, when both parents have a
 * trait value, to the count for their mating type, then has davrisk turn the counts into a risk
 * corrected for probands. marseg takes each typed child with two typed parents, works out which
 * allele came from which parent and counts the pair under the parents' genotypes. marseg
 * overwrites ped.untyped with the marker's missingness and leaves it so, while davie only reads
 * the pedigree data.
 */
#include "quantgen/family_segregation.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "association/tdt.hpp"
#include "dataset/allele_frequencies.hpp"
#include "dataset/valuetext.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"

namespace family_segregation {

namespace {

using basics::missing;
using basics::missing_real;
using formatter::fw;
using formatter::iw;
using formatter::nx;

double val(const ped_class::Ped_data& ped, std::int32_t i, std::int32_t col) { return ped_class::plocus_el(ped, i, col); }

// A trait is coded 2 for affected and 1 for unaffected; anything else, a missing value included,
// prints as x.
const char* yn(double v) { return v == 2.0 ? "y" : v == 1.0 ? "n" : "x"; }

std::string first_chars(std::string_view s, std::size_t n) { return std::string(s.substr(0, std::min(n, s.size()))); }

}  // namespace

void davrisk(const Sibship_counts& c, double& p, double& se) {
  p = se = 0.0;
  // Sibships with a single proband have that proband removed from both the affected and the total.
  // With t = 20, r = 8, j1 = 4 and j2 = 1, n is 16 and p = 4 / 16 = 0.25; the variance is 48 /
  // 4096 + 288 / 65536, so se is about 0.127. If nothing remains, both results are 0.
  const double n = static_cast<double>(c.t) - c.j1;
  if (n <= 0.0) return;
  const double tr = static_cast<double>(c.t) - c.r, rj = static_cast<double>(c.r) - c.j1;
  p = rj / n;
  se = std::sqrt(tr * rj / (n * n * n) + 2.0 * c.j2 * tr * tr / (n * n * n * n));
}

void davstat(std::int32_t end, std::int32_t start, std::int32_t nprob, std::int32_t trait,
             const ped_class::Ped_data& ped, Sibship_counts& c) {
  // Counted even if no sib has a trait value. Sibships with three or more probands enter neither
  // j1 nor j2. end is one past the last sib, here and in davwri.
  ++c.s;
  if (nprob == 1) ++c.j1;
  if (nprob == 2) ++c.j2;
  for (std::int32_t i = start; i < end; ++i) {
    const double y = val(ped, i, trait);
    if (y == missing_real) continue;
    ++c.t;
    if (y == 2.0) ++c.r;
  }
}

// Recounts one sibship for the listing only and changes no totals. Both parents serve as indices,
// so the caller must have ruled out missing ones.
void davwri(std::int32_t pedigree, std::int32_t father, std::int32_t mother, std::int32_t end, std::int32_t start,
            std::int32_t nprob, std::int32_t trait, const ped_class::Ped_data& ped) {
  std::int32_t aff = 0, tot = 0;
  for (std::int32_t i = start; i < end; ++i) {
    const double y = val(ped, i, trait);
    if (y == missing_real) continue;
    ++tot;
    if (y == 2.0) ++aff;
  }
  outstream::line(text::pad(ped.pedigree[static_cast<std::size_t>(pedigree)], 25) + " " +
                  text::pad(ped.id[static_cast<std::size_t>(father)], 25) + " " +
                  text::pad(ped.id[static_cast<std::size_t>(mother)], 25) + " " + nx(3) + yn(val(ped, father, trait)) +
                  " " + nx(3) + yn(val(ped, mother, trait)) + " " + iw(nprob, 5) + iw(aff, 5) + iw(tot, 5));
}

std::array<Sibship_counts, 5> davie(std::string_view name, std::int32_t trait, std::string_view proband_name,
                                    std::int32_t proband, const ped_class::Ped_data& ped, std::int32_t plevel) {
  // Slots 1 to 3 hold the mating types and slot 4 all sibships, in the order of the printed
  // columns; slot 0 stays empty.
  std::array<Sibship_counts, 5> c{};
  outstream::line();
  outstream::line(std::string(51, '-'));
  outstream::line("Corrected segregation ratios for trait " + text::quoted(name));
  outstream::line(std::string(51, '-'));
  // When the trait is its own proband indicator, each affected sib counts as a proband.
  if (proband == trait) {
    outstream::line("NOTE:  Assuming complete ascertainment.");
  } else {
    outstream::line("NOTE:  Proband defined by " + text::quoted(proband_name) + ".");
  }
  if (plevel >= 2) {
    outstream::line();
    outstream::line("Pedigree   Parents" + nx(15) + "Faff Maff  Npro Naff  Tot");
  }
  for (std::int32_t p = 1; p <= ped.nped; ++p) {
    if (ped.actset[static_cast<std::size_t>(p)] <= 0) continue;
    const std::int32_t last = ped.num[static_cast<std::size_t>(p)];
    // Founders come first in a pedigree, so sibships are sought only after them, as runs of
    // adjacent members with the same parents.
    std::int32_t i = ped.num[static_cast<std::size_t>(p - 1)] + ped.nfound[static_cast<std::size_t>(p)] + 1;
    while (i <= last) {
      const auto fa = ped.fa[static_cast<std::size_t>(i)], mo = ped.mo[static_cast<std::size_t>(i)];
      std::int32_t end = i + 1;
      while (end <= last && ped.fa[static_cast<std::size_t>(end)] == fa && ped.mo[static_cast<std::size_t>(end)] == mo) ++end;
      std::int32_t nprob = 0;
      for (std::int32_t k = i; k < end; ++k) {
        // A proband must also be affected for the trait; a proband mark on an unaffected or
        // unmeasured sib is ignored.
        if (val(ped, k, trait) == 2.0 && val(ped, k, proband) == 2.0) ++nprob;
      }
      // Done before the parents are looked at, so the All column can exceed the sum of the three
      // mating types.
      davstat(end, i, nprob, trait, ped, c[4]);
      if (fa != missing && mo != missing) {
        const double yf = val(ped, fa, trait), ym = val(ped, mo, trait);
        if (yf != missing_real && ym != missing_real) {
          // Adds up to 1 for neither parent affected, 2 for exactly one and 3 for both: an
          // affected father gives 2 + 0, an affected mother 1 + 1. Which parent is affected makes
          // no difference.
          const int k = (yf == 2.0 ? 2 : 1) + (ym == 2.0 ? 1 : 0);
          davstat(end, i, nprob, trait, ped, c[static_cast<std::size_t>(k)]);
        }
        if (plevel >= 2) davwri(p, fa, mo, end, i, nprob, trait, ped);
      }
      i = end;
    }
  }
  outstream::line();
  outstream::line("Mating Type     UxU        UxA        AxA       All");
  outstream::line(std::string(55, '-'));
  std::string matings = nx(3) + "Matings ", afftot = nx(3) + "Aff/Tot ", risk = nx(3) + "Risk    ",
              stderr_row = nx(3) + "Std Err ";
  for (std::size_t k = 1; k <= 4; ++k) {
    double p = 0.0, se = 0.0;
    davrisk(c[k], p, se);
    matings += iw(c[k].s, 11);
    afftot += " " + iw(c[k].r, 4) + "/" + iw(c[k].t, 5);
    risk += nx(6) + fw(p, 5, 3);
    stderr_row += nx(6) + fw(se, 5, 3);
  }
  outstream::line(matings);
  outstream::line(afftot);
  outstream::line(risk);
  outstream::line(stderr_row);
  return c;
}

std::int32_t marseg(std::int32_t q, std::string_view name, std::int32_t mode, ped_class::Ped_data& ped,
                    const alleles_class::Allele_data& buf, std::int32_t plevel) {
  const std::int32_t nall = buf.nall, ngtp = nall * (nall + 1) / 2;
  // Turns an allele's position 1..nall into its label for printing; a value outside that range is
  // passed through unchanged, so it cannot index past the allele list.
  auto code = [&](std::int32_t pos) { return pos >= 1 && pos <= nall ? buf.alleles[static_cast<std::size_t>(pos)] : pos; };
  auto gtext = [&](std::int32_t a, std::int32_t b) { return wrgtp(code(a), code(b), '/', "", 1, 7); };
  // Numbers unordered genotypes from 1 by triangle: 1/1 is 1, 1/2 is 2, 2/2 is 3, and 1/3 is 3 * 2
  // / 2 + 1 = 4. Swapping makes the order of the two alleles irrelevant.
  auto gindex = [](std::int32_t a, std::int32_t b) {
    if (a < b) std::swap(a, b);
    return a * (a - 1) / 2 + b;
  };
  outstream::line();
  outstream::line(std::string(48, '-'));
  outstream::line("Segregation data for marker " + text::quoted(name));
  outstream::line(std::string(48, '-'));
  outstream::line();
  if (mode == 1) {
    outstream::line("NOTE:  Phased genotypes inferred for offspring");
    outstream::line();
  }
  if (plevel >= 2) outstream::line("Pedigree  ID       Offspring  Paternal Maternal");
  const auto cols = static_cast<std::size_t>(nall) * static_cast<std::size_t>(nall);
  // One row for each father and mother genotype pair, one column for each transmitted allele pair.
  // Three alleles need 36 * 9 = 324 cells and ten need 3025 * 100 = 302500, so the size climbs
  // steeply with the number of alleles.
  std::vector<std::int32_t> table(static_cast<std::size_t>(ngtp) * static_cast<std::size_t>(ngtp) * cols, 0);
  // Counted only in mode 1; in other modes the function returns 0.
  std::int32_t bad = 0;
  allele_frequencies::Named_column col;
  allele_frequencies::named_column(q, ped, buf, col);
  for (std::int32_t p = 1; p <= ped.nped; ++p) {
    if (ped.actset[static_cast<std::size_t>(p)] <= 0) continue;
    const std::int32_t first = ped.num[static_cast<std::size_t>(p - 1)] + 1, last = ped.num[static_cast<std::size_t>(p)];
    for (std::int32_t i = first; i <= last; ++i) {
      // Set for the whole pedigree before the next loop, which tests the flags of both parents as
      // well as the child's.
      ped.untyped[static_cast<std::size_t>(i)] = allele_frequencies::observed(col, i, ped) ? 0 : 1;
    }
    for (std::int32_t i = first + ped.nfound[static_cast<std::size_t>(p)]; i <= last; ++i) {
      const auto fa = ped.fa[static_cast<std::size_t>(i)], mo = ped.mo[static_cast<std::size_t>(i)];
      if (ped.untyped[static_cast<std::size_t>(i)] != 0 || fa == missing || mo == missing) continue;
      if (ped.untyped[static_cast<std::size_t>(fa)] != 0 || ped.untyped[static_cast<std::size_t>(mo)] != 0) continue;
      std::int32_t c1, c2, f1, f2, m1, m2;
      allele_frequencies::get_namedgeno(col, i, ped, buf, c1, c2);
      allele_frequencies::get_namedgeno(col, fa, ped, buf, f1, f2);
      allele_frequencies::get_namedgeno(col, mo, ped, buf, m1, m2);
      // Each genotype is put in ascending order, so 2/1 and 1/2 are handled and printed alike.
      if (c1 > c2) std::swap(c1, c2);
      if (f1 > f2) std::swap(f1, f2);
      if (m1 > m2) std::swap(m1, m2);
      bool err = false;
      std::int32_t mt = missing, pt = missing, mu = missing, pu = missing;
      // At an X-linked marker males are hemizygous, their one allele written
      // twice: a daughter has her father's allele and one of her mother's, a
      // son only one of his mother's, written as his genotype is (m/m).  A
      // male typed heterozygous is inconsistent.
      const bool xlinked = buf.xlinked == 1, son = xlinked && ped.sex[static_cast<std::size_t>(i)] == 1;
      if (mode == 1) {
        if (son) {
          tdt::xtrans(m1, m2, c1, c2, mt, pt, mu, pu);
          // A son gets no X allele from his father, so his maternal allele is repeated to place
          // him in the m/m column. A heterozygous son is set to missing, which the test below
          // turns into an error.
          pt = c1 == c2 ? mt : missing;
        } else {
          tdt::trans(f1, f2, m1, m2, c1, c2, mt, pt, mu, pu, 0);
        }
        // A trio with either transmission undetermined has no cell.
        err = mt == missing || pt == missing || mt < 1 || mt > nall || pt < 1 || pt > nall || (xlinked && f1 != f2);
        if (err) {
          ++bad;
        } else {
          // The father's genotype is the slow row index and the maternal allele the slow column
          // index. With two alleles, father 1/2 and mother 2/2 give row 3 * 1 + 3 - 1 = 5;
          // maternal 2 with paternal 1 gives column 2, so the cell is 5 * 4 + 2 = 22.
          const auto row = static_cast<std::size_t>(ngtp * (gindex(f1, f2) - 1) + gindex(m1, m2) - 1);
          const auto column = static_cast<std::size_t>(nall * (mt - 1) + pt - 1);
          ++table[row * cols + column];
        }
      }
      if (plevel >= 2) {
        // A resolved child is shown phased, maternal allele first; otherwise the sorted genotype
        // is shown.
        const std::string off = mode == 1 && !err ? gtext(mt, pt) : gtext(c1, c2);
        outstream::line(text::pad(first_chars(ped.pedigree[static_cast<std::size_t>(p)], 10), 10) +
                        text::pad(first_chars(ped.id[static_cast<std::size_t>(i)], 10), 10) + " " +
                        formatter::aw(off, 8) + " " + formatter::aw(gtext(f1, f2), 8) + " " +
                        formatter::aw(gtext(m1, m2), 8) + " " + (err ? "ERR" : "   "));
      }
    }
  }
  if (plevel >= 2) outstream::line();
  if (mode == 1) {
    std::string head = "  Pat     Mat     ", dash = "------- -------   ";
    // Maternal outside, paternal inside, to match the column formula used when counting; changing
    // one order without the other would mislabel the counts.
    for (std::int32_t m = 1; m <= nall; ++m) {
      for (std::int32_t pa = 1; pa <= nall; ++pa) {
        head += " " + wrgtp(code(m), code(pa), '/', "", 1, 7);
        dash += " -------";
      }
    }
    outstream::line(head);
    outstream::line(dash);
    std::vector<std::pair<std::int32_t, std::int32_t>> order;
    for (std::int32_t a = 1; a <= nall; ++a) {
      // Lists genotypes in the order gindex numbers them, so order[g - 1] gives back the alleles
      // of genotype g.
      for (std::int32_t b = 1; b <= a; ++b) order.emplace_back(b, a);
    }
    for (std::int32_t gf = 1; gf <= ngtp; ++gf) {
      for (std::int32_t gm = 1; gm <= ngtp; ++gm) {
        // Leaves only the inner loop, but the flag stops each later father genotype at its first
        // step, so no more rows are printed.
        if (interrupt::irupt > 0) break;
        const auto& f = order[static_cast<std::size_t>(gf - 1)];
        const auto& m = order[static_cast<std::size_t>(gm - 1)];
        std::string l = gtext(f.first, f.second) + " " + gtext(m.first, m.second);
        const std::size_t row = static_cast<std::size_t>(ngtp * (gf - 1) + gm - 1) * cols;
        for (std::size_t k = 0; k < cols; ++k) {
          // Long rows break after every 50 counts, and the continuation lines carry no genotype
          // label: eight alleles give 64 columns, printed as 50 and then 14.
          if (k > 0 && k % 50 == 0) {
            outstream::line(l);
            l.clear();
          }
          formatter::put_iw(l, table[row + k], 8);
        }
        outstream::line(l);
      }
    }
  }
  if (bad > 0) {
    outstream::line();
    outstream::line("NOTE:  Encountered " + iw(bad, 0) + " Mendelian inconsistencies.");
  }
  return bad;
}

}  // namespace family_segregation
