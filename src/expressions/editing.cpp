/*
 * Changes stored values in place, either by setting or wiping data for members picked by pattern,
 * or by copying one member's values to another. Both commands choose the store by locus type:
 * marker genotypes go through get_geno and set_geno, and other values through a reference from
 * plocus_el. Old values are read before they are overwritten, because the messages and the count
 * of destructive changes need them. Nothing is rolled back when a genotype is refused midway, so
 * changes already made remain.
 */
#include "expressions/editing.hpp"
#include "foundations/basics.hpp"

#include <algorithm>

#include "dataset/idhash_funs.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/matrix_class.hpp"
#include "dataset/matchid.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/string_utilities.hpp"
#include "foundations/text.hpp"
#include "dataset/valuetext.hpp"

namespace editing {

namespace {

using basics::ix;

std::string member_name(const ped_class::Ped_data& w, std::int32_t i) {
  return std::string(text::rtrim(w.pedigree[ix(w.pedno[ix(i)])])) + "--" + std::string(text::rtrim(w.id[ix(i)]));
}

std::string gtp(std::int32_t a1, std::int32_t a2) { return wrgtp(a1, a2, '/', "", 1, 7); }

// Text wider than 8 characters is replaced by 8 asterisks, so a long number is never shown cut off
// as a different one.
std::string value8(double v) {
  std::string s = formatter::fw(v, 8, 4);
  if (s.size() > 8) s.assign(8, '*');
  return s;
}

// Affection status 1 shows as n, 2 as y, and anything else, including missing, as x. Seven blanks
// in front give the same width as value8.
std::string aff8(double v) {
  const char* c = v == 1.0 ? "n" : v == 2.0 ? "y" : "x";
  return text::pad("", 7) + c;
}

// Clears all three stores of member i: trait columns, genotype columns and, if present, SNPs.
// Genotypes become missing here rather than negated as in seldel, so their allele numbers are
// lost.
void delete_all(ped_class::Ped_data& w, std::int32_t i) {
  for (std::int32_t c = 1; c <= w.numloc[3]; ++c) ped_class::plocus_el(w, i, c) = basics::missing_real;
  for (std::int32_t c = 1; c <= w.numloc[2]; ++c) ped_class::glocus_el(w, i, c) = basics::missing;
  if (w.hassnps != 0) {
    for (std::int32_t c = 1; c <= w.numloc[1]; ++c) {
      if (matrix_class::matrix_put(w.slocus, i, c, 0) != 0) return;
    }
  }
}

}  // namespace

// Returns the number of records changed. A locpos equal to basics::missing asks for deletion of
// all the member's data, in which case the locus name, type and values are not used.
std::int32_t edit(std::string_view pedpat, std::string_view perpat, std::int32_t locpos,
                  std::string_view locname, std::int32_t loctyp, double val1, double val2,
                  ped_class::Ped_data& work, int plevel) {
  // The word "all" switches off the test of the ID, but the pedigree pattern still applies.
  const bool all = text::rtrim(perpat) == "all";
  const bool deleting = locpos == basics::missing;
  const std::string name(text::rtrim(locname));
  // Deletion concerns no single locus, so the check of the locus type is passed over for it.
  if (!deleting && (!locus_types::isactive(loctyp) || locus_types::isspecial(loctyp))) {
    outstream::line("ERROR: Cannot edit \"" + name + "\": " +
                    (locus_types::isactive(loctyp) ? "it is a computed variable." : "it is dropped."));
    return 0;
  }
  const std::string pp(text::rtrim(pedpat)), ip(text::rtrim(perpat));
  std::int32_t changes = 0;
  for (std::int32_t p = 1; p <= work.nped; ++p) {
    if (work.actset[ix(p)] <= 0) continue;
    if (!string_utilities::strfind(pp, text::rtrim(work.pedigree[ix(p)]), 1)) continue;
    for (std::int32_t i = work.num[ix(p - 1)] + 1; i <= work.num[ix(p)]; ++i) {
      if (!all && !string_utilities::strfind(ip, text::rtrim(work.id[ix(i)]), 1)) continue;
      // At plevel 2 and above each edit is shown, at 0 and 1 only the first five (changes 0 to 4),
      // and below 0 none.
      const bool show = plevel >= 2 || (plevel >= 0 && changes < 5);
      std::string line;
      if (deleting) {
        if (show) line = "Deleting all data for " + member_name(work, i);
        delete_all(work, i);
      } else if (locus_types::ishaploid(loctyp)) {
        std::int32_t o1 = 0, o2 = 0;
        ped_class::get_geno(i, locpos, locpos + 1, work, o1, o2);
        // The haploid allele is stored in both columns of the pair, and val2 is ignored. The cast
        // drops any fraction, so 12.7 would be stored as 12.
        const auto a = static_cast<std::int32_t>(val1);
        // A genotype the store refuses is reported there and is no change.
        if (ped_class::set_geno(i, locpos, locpos + 1, work, a, a) != 0) return changes;
        if (show) line = "Changing " + member_name(work, i) + " at locus \"" + name + "\" from " + wrall(o1, 7) +
                         " to " + wrall(a, 7);
      } else if (locus_types::ismarker(loctyp)) {
        std::int32_t o1 = 0, o2 = 0;
        ped_class::get_geno(i, locpos, locpos + 1, work, o1, o2);
        auto a1 = static_cast<std::int32_t>(val1), a2 = static_cast<std::int32_t>(val2);
        // Ordering comes before both the store and the message, so the line printed shows the pair
        // as it was handed to set_geno, not as it was typed.
        ped_class::order_alleles(a1, a2);
        // A refusal ends the whole command, not just this member: earlier edits stay, and the
        // closing summary is not printed.
        if (ped_class::set_geno(i, locpos, locpos + 1, work, a1, a2) != 0) return changes;
        if (show) line = "Changing " + member_name(work, i) + " at locus \"" + name + "\" from " + gtp(o1, o2) +
                         " to " + gtp(a1, a2);
      } else {
        // v refers to the stored value itself. The message has to be built before the assignment
        // below, or it would show the new value on both sides.
        double& v = ped_class::plocus_el(work, i, locpos);
        if (show) {
          const bool aff = locus_types::kind(loctyp) == locus_types::affection;
          line = "Changing " + member_name(work, i) + " at locus \"" + name + "\" from " +
                 (aff ? aff8(v) : value8(v)) + " to " + (aff ? aff8(val1) : value8(val1));
        }
        v = val1;
      }
      if (show) outstream::line(line);
      ++changes;
    }
  }
  // The failure to match is reported at every plevel. A single change gets no summary, and two or
  // more get one from plevel -1 upwards.
  if (changes == 0) {
    outstream::line("ERROR: Did not find any record matching \"" + pp + "--" + ip + "\".");
  } else if (changes >= 2 && plevel >= -1) {
    if (changes >= 5 && plevel < 2) outstream::line("Further edits not shown...");
    outstream::line(std::string(deleting ? "Deleted " : "Altered ") + formatter::iw(changes, 0) + " records.");
    outstream::line();
  }
  return changes;
}

// Mode 1 overwrites the second member's values with those of the first; mode 2 fills only gaps. In
// both modes a value missing in the source is skipped, so copying never erases data.
void copydata(int mode, std::string_view ped1, std::string_view id1, std::string_view ped2,
              std::string_view id2, std::int32_t nloci, const std::vector<std::string>& loc,
              const std::vector<std::int32_t>& loctyp, const std::vector<std::int32_t>& locpos,
              ped_class::Ped_data& work, idhash_class::Hash_table& hashtab, int plevel) {
  // The lookups below need a current index of key type 1. An outdated one, or one built for
  // another key type, is rebuilt first, and if that fails nothing is copied.
  if (!hashtab.uptodate || hashtab.keytype != 1) {
    if (hashids(1, work, hashtab, 80, plevel - 1) != 0) return;
  }
  const std::int32_t s = matchid::matchid(1, ped1, id1, work, hashtab, plevel);
  const std::int32_t t = matchid::matchid(1, ped2, id2, work, hashtab, plevel);
  const auto name = [](std::string_view p, std::string_view i) {
    return std::string(text::rtrim(p)) + "--" + std::string(text::rtrim(i));
  };
  // Both IDs are looked up before either is judged, so two wrong names are reported in one run.
  if (s == 0) outstream::line("ERROR: Could not find ID \"" + name(ped1, id1) + "\".");
  if (t == 0) outstream::line("ERROR: Could not find ID \"" + name(ped2, id2) + "\".");
  if (s == 0 || t == 0) return;
  outstream::line(std::string(mode == 1 ? "Replacing data for " : "Updating missing data for ") + name(ped2, id2) +
                  " with nonmissing data from " + name(ped1, id1) + ".");
  if (plevel >= 1) outstream::line();
  const auto text9 = [](std::string v) { return std::string(text::trim(v)); };
  std::int32_t changes = 0, destructive = 0;
  for (std::int32_t k = 1; k <= nloci; ++k) {
    const std::int32_t type = loctyp[ix(k)];
    // Dropped loci and computed variables are left out, as edit also refuses them.
    if (!locus_types::isactive(type) || locus_types::kind(type) == locus_types::computed) continue;
    const std::int32_t q = locpos[ix(k)];
    const std::string lname(text::rtrim(loc[ix(k)]));
    if (locus_types::ismarker(type)) {
      if (!ped_class::observed(s, q, work)) continue;
      const bool target_seen = ped_class::observed(t, q, work);
      if (mode == 2 && target_seen) continue;
      std::int32_t s1 = 0, s2 = 0, t1 = 0, t2 = 0;
      ped_class::get_geno(s, q, q + 1, work, s1, s2);
      ped_class::get_geno(t, q, q + 1, work, t1, t2);
      ++changes;
      // Only an observed genotype replaced by a different one is destructive. Writing 12/14 over
      // 12/16 counts as a change and as destructive; over 12/14 it counts as a change only.
      if (target_seen && (t1 != s1 || t2 != s2)) ++destructive;
      if (plevel >= 1)
        outstream::line("Changing " + lname + " from \"" + (target_seen ? text9(wrgtp(t1, t2, '/', "", 1, 9)) : "x/x") +
                        "\" to \"" + text9(wrgtp(s1, s2, '/', "", 1, 9)) + "\".");
      if (ped_class::set_geno(t, q, q + 1, work, s1, s2) != 0) break;
    } else {
      const double sv = ped_class::plocus_el(work, s, q);
      // tv is a reference into the dataset, so the old value must be compared and printed before
      // the assignment at the end of this branch.
      double& tv = ped_class::plocus_el(work, t, q);
      if (sv == basics::missing_real || (mode == 2 && tv != basics::missing_real)) continue;
      ++changes;
      // In mode 2 the destructive count stays 0, for markers as well as traits, since targets that
      // hold a value have already been skipped.
      if (mode == 1 && tv != basics::missing_real && tv != sv) ++destructive;
      if (plevel >= 1)
        outstream::line("Changing " + lname + " from \"" + text9(wrtrait(tv, type, "", 9, 4, 9)) + "\" to \"" +
                        text9(wrtrait(sv, type, "", 9, 4, 9)) + "\".");
      tv = sv;
    }
  }
  if (plevel >= 1) outstream::line();
  outstream::line("Made " + formatter::iw(changes, 0) + " changes (" + formatter::iw(destructive, 0) +
                  " destructive).");
}

}  // namespace editing
