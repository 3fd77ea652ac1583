/*
 * Evaluates one condition member by member and acts on those for whom it holds, either flagging
 * and counting them or deleting their values. classify_condition must succeed first, as it fills
 * the template that condition_holds copies back for each member. The arrays wtyp, wtag and expr
 * are scratch space shared by these calls, so nothing in them survives from one member to the
 * next. docount leaves its choice in work.untyped, where 0 means chosen, while seldel changes the
 * genotypes and trait values themselves. Both skip pedigrees whose actset entry is 0 or less.
 */
#include "expressions/conditions.hpp"

#include <algorithm>

#include "dataset/locus_data.hpp"
#include "dataset/locus_types.hpp"
#include "expressions/expression_entry.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/percent.hpp"
#include "foundations/text.hpp"

namespace {

using basics::ix;

inline bool true_value(double v) { return v != 0.0 && v != basics::missing_real; }

std::string name_of(std::int32_t i, const ped_class::Ped_data& w) {
  return std::string(text::rtrim(w.pedigree[ix(w.pedno[ix(i)])])) + "-" +
         std::string(text::rtrim(w.id[ix(i)]));
}

// Counts of one pedigree, or of all, in the table of `cou`.
struct Count_row {
  // asps, trios and larger count sibling groups with exactly 2, exactly 3 and at least 4 matches.
  // They count groups, not persons.
  std::int64_t matches = 0, size = 0, asps = 0, trios = 0, larger = 0;
};

// The widths 20, 6, 7, 6, 6 and 6 repeat the dashes of the heading in docount, so change both
// together. A name longer than 20 characters is cut to keep the columns aligned.
void write_row(std::string_view name, const Count_row& r) {
  const char sep = outstream::tabsep;
  std::string s = text::pad(name.substr(0, std::min<std::size_t>(name.size(), 20)), 20);
  s += sep;
  s += formatter::iw(r.matches, 6);
  s += sep;
  s += formatter::iw(r.size, 7);
  s += sep;
  s += formatter::iw(r.asps, 6);
  s += sep;
  s += formatter::iw(r.trios, 6);
  s += sep;
  s += formatter::iw(r.larger, 6);
  outstream::line(s);
}

std::string match_percent(std::int64_t count, std::int64_t total) {
  return std::string(text::rtrim(wrpercentl(count, total)));
}

}  // namespace

namespace conditions {

// An empty range of words is refused before the classifier runs. On success cond can be evaluated
// for any number of members; on failure it must not be used, since it may be unfilled or hold a
// template that does not reduce.
bool classify_condition(int first, int last, const std::vector<std::string>& words,
                        evaluator::Word_kinds& wtyp, evaluator::Word_tags& wtag, evaluator::Word_values& expr, Condition& cond) {
  int ok = 0;
  if (first > last) return false;
  expression_entry::typwords(first, last, words, wtyp, wtag, expr, ok);
  if (ok == 0) return false;
  // The template is taken before the trial run, because dryrun and simpev overwrite the same
  // arrays. It starts at slot 0, so word numbers serve as indices: words 3..7 give a template of 8
  // entries, of which 3..7 are restored later.
  cond.first = first;
  cond.last = last;
  cond.ttyp.assign(wtyp.begin(), wtyp.begin() + last + 1);
  cond.ttag.assign(wtag.begin(), wtag.begin() + last + 1);
  cond.texpr.assign(expr.begin(), expr.begin() + last + 1);
  // A trial run on placeholders: a condition that cannot reduce to one
  // value (unbalanced brackets, an operator without its operand, more terms
  // than the evaluator's visits reach) would otherwise hold for nobody, and
  // `sel` would deselect every pedigree without a word.
  evaluator::dryrun(first, last, wtyp);
  // The reduction works on copies of the bound, so cond.last keeps the full length. Success needs
  // both a zero res and an end that has shrunk to the first word.
  int end = last, n = last, res = 0;
  evaluator::simpev(first, end, n, wtyp, wtag, expr, res);
  return res == 0 && end == first;
}

// Works in three steps whose order matters: restore the template, put in the values of member i
// with loadvar, then reduce with simpev. The copies do not enlarge the working arrays, which must
// already reach index cond.last.
bool condition_holds(const Condition& cond, std::int32_t i, const ped_class::Ped_data& work,
                     evaluator::Word_kinds& wtyp, evaluator::Word_tags& wtag, evaluator::Word_values& expr) {
  const int first = cond.first;
  int last = cond.last;
  std::copy(cond.ttyp.begin() + first, cond.ttyp.end(), wtyp.begin() + first);
  std::copy(cond.ttag.begin() + first, cond.ttag.end(), wtag.begin() + first);
  std::copy(cond.texpr.begin() + first, cond.texpr.end(), expr.begin() + first);
  evaluator::loadvar(i, locus_data::nloci, locus_data::loctyp, locus_data::locpos, work, first, last, wtyp,
          wtag, expr);
  int n = last, res = 0;
  evaluator::simpev(first, last, n, wtyp, wtag, expr, res);
  // A member whose condition fails to evaluate counts as not matching, so seldel leaves that
  // record untouched.
  if (res != 0 || last != first) return false;
  const auto& v = expr[ix(first)];
  // One true column is enough: the pair 0 and 2 holds, while 0 and missing does not.
  return true_value(v[0]) || true_value(v[1]);
}

// The number n appears only in modes 4 to 6; docount passes 0 because its modes do not print it.
void prexpr(int mode, std::int32_t n, int first, int last, const std::vector<std::string>& words) {
  std::string s;
  const std::string q = "\"";
  switch (mode) {
    case 1: s = "Count where " + q; break;
    case 2: s = "Print where " + q; break;
    case 3: s = "Selecting pedigrees where " + q; break;
    case 4:
      s = "Selecting pedigrees to contain " + formatter::iw(n, 0) + " or more individuals where " + q;
      break;
    case 5:
      s = "Selecting pedigrees to contain exactly " + formatter::iw(n, 0) + " individuals where " + q;
      break;
    case 6: s = "Zeroing " + formatter::iw(n, 0) + " variables in each record where " + q; break;
    default: break;
  }
  if (mode >= 1 && mode <= 6) outstream::line();
  for (int k = first; k <= last; ++k) {
    if (k > first) s += ' ';
    s += text::rtrim(words[ix(k)]);
  }
  outstream::line(s + q + ":");
}

}  // namespace conditions

void docount(int mode, const conditions::Condition& cond, const std::vector<std::string>& words,
             ped_class::Ped_data& work, evaluator::Word_kinds& wtyp, evaluator::Word_tags& wtag, evaluator::Word_values& expr,
             const record_listings::Print_settings& print, int plevel) {
  if (plevel >= 0) conditions::prexpr(mode, 0, cond.first, cond.last, words);
  if (mode == 1) {
    outstream::line("Pedigree             Con=T    Num   ASPs   Trios    4+");
    outstream::line("-------------------- ------ ------- ------ ------ ------");
  }
  // Each member's flag is replaced only once its condition has been
  // evaluated, so that `chosen` reads the choice of the previous command.
  if (work.untyped.size() != ix(work.nobs) + 1) work.untyped.assign(ix(work.nobs) + 1, 1);
  // The main loop passes over inactive pedigrees, so their members are unflagged here. Otherwise a
  // choice left by an earlier command would stay in force for them.
  for (std::int32_t i = 1; i <= work.nobs; ++i)
    if (work.actset[ix(work.pedno[ix(i)])] <= 0) work.untyped[ix(i)] = 1;
  // Evaluates first and stores the flag afterwards. Call it once per member, since a second call
  // could read the flag just written.
  auto match = [&](std::int32_t i) {
    const bool holds = conditions::condition_holds(cond, i, work, wtyp, wtag, expr);
    work.untyped[ix(i)] = holds ? 0 : 1;
    return holds;
  };

  Count_row total;
  std::int64_t active = 0, matched = 0;
  for (std::int32_t p = 1; p <= work.nped; ++p) {
    if (work.actset[ix(p)] <= 0) continue;
    ++active;
    // Members of pedigree p occupy base + 1 to lastm, founders first. With num 10 and 17 and 3
    // founders, the founders are 11..13, the others 14..17, and the size is 7.
    const std::int32_t base = work.num[ix(p - 1)];
    const std::int32_t lastm = work.num[ix(p)];
    const std::int32_t firstnon = base + work.nfound[ix(p)] + 1;
    Count_row row;
    row.size = lastm - base;
    // Founders add to the matches but never to the sibling groups.
    for (std::int32_t i = base + 1; i < firstnon && i <= lastm; ++i) row.matches += match(i);
    // Sibling groups: runs of consecutive members with the same parents,
    // found from the last member back.
    for (std::int32_t j = lastm; j >= firstnon;) {
      std::int32_t g = j;
      // Both parents must agree, and only adjacent members are joined. If 14..16 share parents and
      // 17 does not, the groups are 17 alone and then 14..16; half siblings fall into separate
      // groups.
      while (g - 1 >= firstnon && work.fa[ix(g - 1)] == work.fa[ix(j)] &&
             work.mo[ix(g - 1)] == work.mo[ix(j)])
        --g;
      std::int64_t hits = 0;
      for (std::int32_t i = g; i <= j; ++i) hits += match(i);
      row.matches += hits;
      // A group with 0 or 1 match enters none of the three columns, and one with 5 matches adds a
      // single count to larger.
      if (hits == 2) ++row.asps;
      else if (hits == 3) ++row.trios;
      else if (hits >= 4) ++row.larger;
      j = g - 1;
    }
    // Pedigrees without a match get no row but still enter the totals, so the total size can
    // exceed the sum of the sizes printed.
    if (mode == 1 && plevel >= 0 && row.matches > 0) write_row(text::rtrim(work.pedigree[ix(p)]), row);
    total.matches += row.matches;
    total.size += row.size;
    total.asps += row.asps;
    total.trios += row.trios;
    total.larger += row.larger;
    if (row.matches > 0) ++matched;
  }
  if (mode == 1) write_row("Total", total);
  // The listing comes after the loop, when the flags of all pedigrees have been set.
  if (mode == 2) record_listings::list_chosen(work, print);
  if (plevel >= 0) {
    outstream::line();
    outstream::line();
    outstream::line("Number of matched persons   = " + formatter::iw(total.matches, 0) + " out of " +
                    formatter::iw(total.size, 0) + " " + match_percent(total.matches, total.size));
    outstream::line("Number of matched pedigrees = " + formatter::iw(matched, 0) + " out of " +
                    formatter::iw(active, 0) + " " + match_percent(matched, active));
  }
}

namespace conditions {

void seldel(std::int32_t nord, const std::vector<std::int32_t>& locord, const Condition& cond,
            const std::vector<std::string>& words, ped_class::Ped_data& work, evaluator::Word_kinds& wtyp,
            evaluator::Word_tags& wtag, evaluator::Word_values& expr, int plevel) {
  using namespace locus_data;
  if (plevel >= -1) prexpr(6, nord, cond.first, cond.last, words);
  std::int64_t examined = 0, deleted = 0;
  for (std::int32_t i = 1; i <= work.nobs; ++i) {
    if (work.actset[ix(work.pedno[ix(i)])] <= 0) continue;
    ++examined;
    // The condition is evaluated before any value of this member is deleted, so it may name a
    // locus that is itself being deleted.
    if (!condition_holds(cond, i, work, wtyp, wtag, expr)) continue;
    // Counts matching records, including those in which no value was left to delete.
    ++deleted;
    if (plevel >= 2) outstream::line("Deleting " + name_of(i, work));
    for (std::int32_t m = 1; m <= nord; ++m) {
      const std::int32_t k = locord[ix(m)];
      if (k < 1 || k > nloci) continue;
      const std::int32_t t = loctyp[ix(k)];
      const std::int32_t c = locpos[ix(k)];
      if (locus_types::isactdip(t)) {
        // A positive c is the first of two adjacent genotype columns, so c + 1 must fit as well:
        // with 6 columns, 5 passes and 6 does not. A negative c refers to the SNP store and needs
        // hassnps; 0 means no stored genotype.
        const bool stored = c > 0 ? c + 1 <= work.glocus_cols : (c < 0 && work.hassnps != 0);
        if (stored && ped_class::observed(i, c, work)) {
          std::int32_t a1 = 0, a2 = 0;
          // Negation keeps the allele numbers, so 12/14 becomes -12/-14. The observed test above
          // matters because negating such a pair again would turn it back into 12/14.
          ped_class::get_geno(i, c, c + 1, work, a1, a2);
          (void)ped_class::set_geno(i, c, c + 1, work, -a1, -a2);
        }
      } else if (locus_types::istrait(t) && c >= 1 && c <= work.plocus_cols) {
        // Unlike a genotype, a trait value is overwritten and cannot be recovered from the
        // dataset.
        ped_class::plocus_el(work, i, c) = basics::missing_real;
      }
    }
  }
  outstream::line();
  outstream::line();
  // The test avoids a division by zero when no active pedigree has members. For example, 5 deleted
  // of 40 examined gives 12.5.
  const std::string pct =
      examined > 0 ? formatter::fw(100.0 * static_cast<double>(deleted) / static_cast<double>(examined), 5, 1)
                   : formatter::fw(0.0, 5, 1);
  outstream::line("Number of deleted records   =" + formatter::iw(deleted, 5) + " out of " +
                  formatter::iw(examined, 5) + " (" + pct + "%)");
}

}  // namespace conditions
