/*
 * Writes one text line for each member of the active pedigrees: identifiers, parents and sex, then
 * the values of the listed loci. The layout code picks between members numbered within their
 * pedigree, with links to first child and next siblings, and members named by their own IDs.
 * Allele tables and column widths are worked out before the first line, since the later steps read
 * them for each person. Array positions count from 1, and the members of a pedigree are stored
 * next to each other.
 */
#include "export/linkage_pedigrees.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/valuetext.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "loci/nucleotides.hpp"

namespace linkage_pedigrees {

namespace {

using basics::ix;
using formatter::iw;
using formatter::fitted_int;
using formatter::fitted_real;

constexpr double missing = basics::missing_real;

// Listed loci of other types are left out without a placeholder, so the columns written can be
// fewer than the loci listed.
bool written_locus(std::int32_t t) {
  return locus_types::isactdip(t) || t == locus_types::affection || t == locus_types::quantitative ||
         t == locus_types::categorical;
}

// Width needed to print n: 100 gives 2 + 1 = 3. Values below 1 are answered first, as their
// logarithm is of no use here.
int digits(std::int32_t n) { return n < 1 ? 1 : static_cast<int>(std::floor(std::log10(static_cast<double>(n)))) + 1; }

// Pads on the right but does not cut: the width is raised to the text's own length, so a long ID
// is written whole.
std::string left(std::string_view s, int w) { return text::pad(s, static_cast<std::size_t>(std::max<std::size_t>(w, s.size()))); }

}  // namespace

// A number too wide for its field is written in full, never as asterisks:
// the fields are blank-separated, so the reader still finds it.

std::string missing_token(int code, int nwid, int ndec) {
  std::string t(static_cast<std::size_t>(std::max(nwid, 1)), ' ');
  // Puts the mark in the column where a number of this width and these decimals has its point, no
  // further right than column 19. With nwid 9 and ndec 4 that is column 5: four blanks, the mark,
  // four blanks.
  const int at = std::clamp(nwid - ndec, 1, std::min(19, nwid));
  t[static_cast<std::size_t>(at - 1)] = code == 3 || code == 7 ? '-' : '0';
  return t;
}

// o.list must point to a list whose entries 1 to o.n are locus numbers; entry 0 is not read.
void wrlink(const Link_options& o, ped_class::Ped_data& ped) {
  const std::vector<std::int32_t>& list = *o.list;
  // The frequency records of the markers written, for allele positions.
  std::vector<alleles_class::Allele_data> records(ix(std::max(locus_data::nloci, 0)) + 1);
  if (o.numbering == positions) {
    for (std::int32_t n = 1; n <= o.n; ++n) {
      const std::int32_t k = list[ix(n)];
      const std::int32_t t = locus_data::loctyp[ix(k)];
      if (!locus_types::isactdip(t)) continue;
      freq(locus_data::locpos[ix(k)], t, allele_frequencies::freq_unweighted, ped, records[ix(k)]);
    }
  }
  std::array<std::int32_t, 5> widths{};
  std::array<std::string, 5> formats;
  valuetext::idwidths(ped, widths, formats);
  const int dp = digits(ped.nped), dm = digits(ped.maxsiz);
  const std::string token = missing_token(o.code, o.nwid, o.ndec);
  std::string line;
  std::int32_t number = 0;  // the pedigree's running number among the active ones
  for (std::int32_t p = 1; p <= ped.nped; ++p) {
    if (ped.actset[ix(p)] <= 0) continue;
    // Counted after the test for active, so the numbers written have no gaps: if pedigree 2 of 3
    // is inactive, pedigree 3 is written as 2.
    ++number;
    // num holds running totals of members: with num 0, 4, 9 the second pedigree is persons 5 to 9.
    const std::int32_t first = ped.num[ix(p - 1)] + 1, last = ped.num[ix(p)];
    for (std::int32_t j = first; j <= last; ++j) {
      line.clear();
      const std::int32_t fa = ped.fa[ix(j)], mo = ped.mo[ix(j)];
      // The father alone is tested, and the mother is then used as an index without a test, so a
      // person must have both parents recorded or neither.
      const bool founder = fa == basics::missing || fa <= 0;
      const char sex = ped.sex[ix(j)] == 2 ? '2' : '1';
      if (o.code == 2) {
        line += iw(number, dp);
        // Persons are numbered within the pedigree: when it starts at person 5, person 6 is
        // written as 2. A founder's parents are written as 0.
        line += ' ' + iw(j - first + 1, dm);
        line += ' ' + iw(founder ? 0 : fa - first + 1, dm);
        line += ' ' + iw(founder ? 0 : mo - first + 1, dm);
        // First offspring, next paternal and maternal sibs.
        std::int32_t child = 0, next_pat = 0, next_mat = 0;
        // The search relies on storage order: founders come first in a pedigree, and children come
        // after their parents. In any other order a child could be missed. 0 means that none was
        // found.
        const std::int32_t from = founder ? first + ped.nfound[ix(p)] : j + 1;
        for (std::int32_t c = from; c <= last && child == 0; ++c)
          if (ped.fa[ix(c)] == j || ped.mo[ix(c)] == j) child = c - first + 1;
        if (!founder) {
          // Looks for the next later member with the same father and, independently, the same
          // mother. Full siblings give the same number twice, and the loop ends early once both
          // are found.
          for (std::int32_t c = j + 1; c <= last && (next_pat == 0 || next_mat == 0); ++c) {
            if (next_pat == 0 && ped.fa[ix(c)] == fa) next_pat = c - first + 1;
            if (next_mat == 0 && ped.mo[ix(c)] == mo) next_mat = c - first + 1;
          }
        }
        line += ' ' + iw(child, dm) + ' ' + iw(next_pat, dm) + ' ' + iw(next_mat, dm);
        line += ' ';
        line += sex;
        line += j == first ? " 1" : " 0";
      } else {
        line += left(text::rtrim(ped.pedigree[ix(p)]), widths[1]);
        line += ' ' + left(text::rtrim(ped.id[ix(j)]), widths[2]);
        if (founder) {
          line += ' ' + formatter::aw("0", widths[3]) + ' ' + formatter::aw("0", widths[4]);
        } else {
          line += ' ' + left(text::rtrim(ped.id[ix(fa)]), widths[3]);
          line += ' ' + left(text::rtrim(ped.id[ix(mo)]), widths[4]);
        }
        line += ' ';
        line += sex;
        if (o.code == 7 && o.twin_column != -9999) {
          const double v = ped_class::plocus_el(ped, j, o.twin_column);
          // The second test catches NaN, which is unequal to itself and must not reach the integer
          // conversion. Both cases are written as 0.
          std::int64_t z = v == missing || v != v ? 0 : static_cast<std::int64_t>(v);
          // Maps 1, 2, 3 to 1, 3, 5, so the positive codes written are odd; 0 stays 0.
          if (o.twin_coding == 1 && z > 0) z = 2 * z - 1;
          line += ' ' + std::to_string(z);
        }
      }
      if (o.dummy) line += " 2";
      for (std::int32_t n = 1; n <= o.n; ++n) {
        const std::int32_t k = list[ix(n)];
        const std::int32_t t = locus_data::loctyp[ix(k)];
        if (!written_locus(t)) continue;
        const std::int32_t q = locus_data::locpos[ix(k)];
        if (locus_types::isactdip(t)) {
          std::int32_t a1 = 0, a2 = 0;
          // The two alleles of a genotype lie in neighbouring data columns, q and q + 1.
          ped_class::get_geno(j, q, q + 1, ped, a1, a2);
          // A genotype that was not observed is written just when o.imp is 2 and alleles are
          // present. Otherwise both numbers stay 0.
          const bool shown = (ped_class::observed(j, q, ped) || (o.imp == 2 && a1 != basics::missing)) &&
                             a1 != basics::missing && a2 != basics::missing;
          std::int32_t n1 = 0, n2 = 0;
          if (shown) {
            if (o.numbering == positions) {
              // Alleles can be stored with a minus sign, which is dropped before the lookup; the
              // other numberings drop it as well.
              n1 = allele_frequencies::getnam(a1 < 0 ? -a1 : a1, records[ix(k)]);
              n2 = allele_frequencies::getnam(a2 < 0 ? -a2 : a2, records[ix(k)]);
            } else if (o.numbering == nucleotides) {
              n1 = std::abs(nucleotides::nttonum(a1));
              n2 = std::abs(nucleotides::nttonum(a2));
            } else {
              n1 = std::abs(a1);
              n2 = std::abs(a2);
            }
            // One allele without a number blanks the pair, so a marker is not written half known.
            if (n1 == basics::missing || n2 == basics::missing) n1 = n2 = 0;
          }
          line += ' ' + fitted_int(n1, 3) + ' ' + fitted_int(n2, 3);
          continue;
        }
        const double v = ped_class::plocus_el(ped, j, q);
        // The liability locus goes to the next branch even if it is of the affection type, because
        // its value is a class number and not a status.
        if (t == locus_types::affection && k != o.liability) {
          line += v == 1.0 ? " 1" : v == 2.0 ? " 2" : " 0";
        } else if (k == o.liability) {
          // A missing or zero class is written as class 1.
          line += ' ' + fitted_int(v == missing || v == 0.0 ? 1 : static_cast<std::int64_t>(v), o.nwid);
        } else if (v == missing) {
          line += ' ' + token;
        } else if (v == 0.0) {
          // A true zero gets a tiny value, which keeps it apart from the 0 that missing_token
          // writes for codes other than 3 and 7.
          line += "   0.000001";
        } else {
          line += ' ' + fitted_real(v, o.nwid, o.ndec);
        }
      }
      // This layout has just numbers at the front of the line, so the IDs are added at the end to
      // let a reader trace a person back.
      if (o.code == 2) {
        line += " Ped: " + left(text::rtrim(ped.pedigree[ix(p)]), widths[1]);
        line += " Per: " + std::string(text::rtrim(ped.id[ix(j)]));
      }
      line += '\n';
      outstream::put_unit(o.unit, line);
    }
  }
}

}  // namespace linkage_pedigrees
