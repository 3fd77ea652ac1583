/*
 * Copies genotypes from a donor marker into the gaps of a target marker, after checks that the two
 * measure the same thing. The checks run from cheap to costly: locus types, allele lists, then a
 * person-by-person comparison, and each can end the call before a genotype is changed. A strand
 * decision made once from the allele lists is applied by the donor lambda, which both the
 * comparison and the copying use, so both see the donor on the target's strand.
 */
#include "loci/mergeloci.hpp"
#include "foundations/basics.hpp"

#include <algorithm>

#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/frequency_listings.hpp"
#include "dataset/locus_types.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "dataset/valuetext.hpp"
#include "loci/nucleotides.hpp"

namespace {

using basics::ix;

// The one-character texts of a list of at most two alleles ("AG"), blanks
// for longer texts and for absent alleles.
std::string allele_pair(const alleles_class::Allele_data& buf) {
  // Allele 1 goes to the first place and allele 2 to the second, in the buffer's own order, with a
  // blank kept where a text is longer than one character.
  std::string pair = "  ";
  for (std::int32_t a = 1; a <= std::min(buf.nall, 2); ++a) {
    const std::string t(text::trim(wrall(buf.alleles[ix(a)], 3)));
    if (t.size() == 1) pair[ix(a - 1)] = t[0];
  }
  return pair;
}

bool opposite_strands(const std::string& donor, const std::string& target) {
  // The complement of A/G is T/C, which reads "CT" in sorted order, and that of A/C is "GT". A/T
  // and C/G are left out because each is its own complement and the letters cannot show a flip.
  return (donor == "AG" && target == "CT") || (donor == "CT" && target == "AG") ||
         (donor == "GT" && target == "AC") || (donor == "AC" && target == "GT");
}

std::string member_name(const ped_class::Ped_data& w, std::int32_t i) {
  return std::string(text::rtrim(w.pedigree[ix(w.pedno[ix(i)])])) + "--" + std::string(text::rtrim(w.id[ix(i)]));
}

}  // namespace

namespace mergeloci {

void mergeloci(std::int32_t keep, std::int32_t other, double threshold, std::int32_t /*nloci*/,
               std::vector<std::string>& loc, std::vector<std::int32_t>& loctyp,
               std::vector<std::int32_t>& locpos, std::vector<std::string>& locnotes,
               std::vector<std::string>& group, std::vector<double>& map, ped_class::Ped_data& ped,
               int plevel) {
  const std::string tname(text::rtrim(loc[ix(keep)])), dname(text::rtrim(loc[ix(other)]));
  // The target must be a marker and the donor of the same kind, otherwise nothing is read or
  // changed.
  if (!locus_types::ismarker(loctyp[ix(keep)]) ||
      !locus_types::same_loctyp(loctyp[ix(keep)], locus_types::kind(loctyp[ix(other)]))) {
    outstream::line("ERROR: Incompatible locus types!");
    return;
  }
  const std::int32_t qt = locpos[ix(keep)], qd = locpos[ix(other)];
  alleles_class::Allele_data tbuf, dbuf;
  freq(qt, loctyp[ix(keep)], 0, ped, tbuf);
  freq(qd, loctyp[ix(other)], 0, ped, dbuf);
  if (plevel >= 1) {
    frequency_listings::wrfreq(0, loc[ix(keep)], group[ix(keep)], map[ix(keep)], locnotes[ix(keep)], tbuf, frequency_listings::wrfreq_table);
    frequency_listings::wrfreq(0, loc[ix(other)], group[ix(other)], map[ix(other)], locnotes[ix(other)], dbuf, frequency_listings::wrfreq_table);
  }
  if (dbuf.nall < 1) {
    if (plevel >= 1) outstream::line("NOTE:  \"" + dname + "\" has no observed genotypes.");
    return;
  }
  const bool flip = tbuf.nall <= 2 && dbuf.nall <= 2 && opposite_strands(allele_pair(dbuf), allele_pair(tbuf));
  if (!flip) {
    std::int32_t shared = 0;
    for (std::int32_t a = 1; a <= tbuf.nall; ++a)
      for (std::int32_t b = 1; b <= dbuf.nall; ++b)
        if (tbuf.alleles[ix(a)] == dbuf.alleles[ix(b)]) ++shared;
    // Two markers with one allele each, such as A and G, total 2 and go on: that may be one SNP
    // seen in its two homozygotes. With more alleles and none in common the pair is skipped.
    if (shared == 0 && tbuf.nall + dbuf.nall > 2) {
      outstream::line("Skipped merging loci \"" + tname + "\" and \"" + dname + "\" as possible strand mixup.");
      return;
    }
  }
  const auto donor = [&](std::int32_t i, std::int32_t& d1, std::int32_t& d2) {
    ped_class::get_geno(i, qd, qd + 1, ped, d1, d2);
    // Missing codes are not flipped. The swap restores the smaller-first order that the comparison
    // below relies on: A/G flips to T/C and is handed on as C/T.
    if (flip && d1 != basics::missing) {
      d1 = nucleotides::flip_atgc(d1);
      d2 = nucleotides::flip_atgc(d2);
      if (d1 > d2) std::swap(d1, d2);
    }
  };
  std::int32_t both = 0, inconsistent = 0;
  for (std::int32_t i = 1; i <= ped.nobs; ++i) {
    if (!ped_class::observed(i, qt, ped) || !ped_class::observed(i, qd, ped)) continue;
    ++both;
    std::int32_t t1 = 0, t2 = 0, d1 = 0, d2 = 0;
    ped_class::get_geno(i, qt, qt + 1, ped, t1, t2);
    donor(i, d1, d2);
    // The smaller alleles are compared with each other and the larger ones likewise, and one match
    // is enough: A/G against G/G agrees, A/A against G/G does not.
    if (t1 == d1 || t2 == d2) continue;
    ++inconsistent;
    if (plevel >= 1)
      outstream::line("NOTE: " + member_name(ped, i) + " at locus \"" + tname + "\" is " + wrgtp(t1, t2, '/', "", 1, 7) +
                      " and at \"" + dname + "\" is " + wrgtp(d1, d2, '/', "", 1, 7));
  }
  // Without anyone observed at both markers the divisor is 1 and the rate 0, so the merge goes
  // ahead. With 3 mismatches in 50 the rate is 0.06, which a threshold of 0.05 refuses; a rate
  // equal to the threshold passes.
  const double rate = static_cast<double>(inconsistent) / std::max<std::int32_t>(1, both);
  const auto closing = [&] {
    if (inconsistent > 0)
      outstream::line("Encountered " + formatter::iw(inconsistent, 0) + " genotype inconsistencies between \"" +
                      tname + "\" and \"" + dname + "\" (" + formatter::fw(100.0 * rate, 5, 1) + "%).");
  };
  if (rate > threshold) {
    outstream::line("Skipped merging loci \"" + tname + "\" and \"" + dname + "\" as discordance exceeded " +
                    formatter::fw(100.0 * threshold, 5, 1) + "%.");
    closing();
    return;
  }
  std::int32_t filled = 0;
  for (std::int32_t i = 1; i <= ped.nobs; ++i) {
    // Only an observed donor genotype has anything to give: the target keeps
    // what it holds, filled in or not, where the donor is missing or only
    // filled in.
    if (ped_class::observed(i, qt, ped) || !ped_class::observed(i, qd, ped)) continue;
    std::int32_t d1 = 0, d2 = 0;
    donor(i, d1, d2);
    // A store that refuses the pair ends the loop; what was filled before stays, and filled counts
    // just that.
    if (ped_class::set_geno(i, qt, qt + 1, ped, d1, d2) != 0) break;
    ++filled;
    if (plevel >= 1)
      outstream::line("Changing " + member_name(ped, i) + " at locus \"" + tname + "\" from x/x to " +
                      wrgtp(d1, d2, '/', "", 1, 7));
  }
  outstream::line("Merged " + formatter::iw(filled, 0) + " genotypes from \"" + dname + "\" to \"" + tname + "\".");
  // This replaces the donor's old note, while its genotypes stay as they were.
  locnotes[ix(other)] = text::pad("*Merged* " + tname + formatter::iw(filled, 7) + " genos", 40);
  closing();
}

}  // namespace mergeloci
