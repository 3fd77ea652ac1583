/*
 * Walks the members of each active pedigree, groups adjacent full siblings that share an indicator
 * value into twin sets, and reports, links or rewrites them in the shared dataset. The scans rely
 * on the storage order: founders come first in a pedigree, and full siblings stand next to each
 * other. mzgtp runs countmz for the census and then compares every pair within a set, whereas
 * dropt2 makes its own pass and compares each later member only with the one currently kept.
 * Results stay behind in the dataset: countmz leaves its visited flags in untyped, and the other
 * two write imztwin, which dropt2 reads back when it moves offspring.
 */
#include "checks/twins.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "foundations/wrsex.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/valuetext.hpp"
#include "foundations/basics.hpp"
#include "foundations/comp_ops.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"

using comp_ops::isaff;

namespace twins {

namespace {

using ped_class::Ped_data;
using formatter::aw;
using formatter::fw;
using formatter::iw;
using text::pad;
using text::trim;

// Markers of an absent value: none for integer fields such as sex and imztwin, missing for real
// trait values.
constexpr std::int32_t none = basics::missing;
constexpr double missing = basics::missing_real;

using basics::ix;

double zyg(const Ped_data& w, std::int32_t i, std::int32_t col) {
  return ped_class::plocus_el(w, i, col);
}

// The answer depends only on the indicator value, code and threshold, so two members with equal
// values are either both marked or both unmarked; countmz relies on this.
bool marked(const Ped_data& w, std::int32_t i, std::int32_t col, int code, double thr) {
  return isaff(zyg(w, i, col), thr, code) == 2.0;
}

// Compares parent indices only, so two members without recorded parents would also match. The set
// scans therefore start after the founders.
bool same_parents(const Ped_data& w, std::int32_t a, std::int32_t b) {
  return w.fa[ix(a)] == w.fa[ix(b)] && w.mo[ix(a)] == w.mo[ix(b)];
}

// The ID of a parent, blank for none.
std::string parent_id(const Ped_data& w, std::int32_t p) {
  if (p < 1 || p > w.nobs) return std::string(ped_class::name_length, ' ');
  return w.id[ix(p)];
}

std::string gtp(std::int32_t a1, std::int32_t a2) { return wrgtp(a1, a2, '/', "", 1, 7); }

// The first member of i's MZ chain (i itself when it has no link).
std::int32_t chain_head(const Ped_data& w, std::int32_t i) {
  // Follows imztwin until a link is out of range or points to itself. The step limit of nobs ends
  // the walk even if links form a cycle.
  std::int32_t r = i;
  for (std::int32_t steps = 0; steps < w.nobs; ++steps) {
    const std::int32_t nx = w.imztwin[ix(r)];
    if (nx < 1 || nx > w.nobs || nx == r) break;
    r = nx;
  }
  return r;
}

}  // namespace

void append(std::string_view word, std::string& list) {
  const std::string_view wd = trim(word);
  if (wd.empty()) return;
  // The word goes in at index n + 1, so one blank precedes even the first word: "Sex" in a blank
  // list gives " Sex", and "D1" then gives " Sex D1". With a length of 50 and 45 characters used,
  // a word of 4 still fits and one of 5 is left out. A shorter word may still be added after a
  // longer one was refused.
  const std::size_t n = text::len_trim(list);
  if (n + 1 + wd.size() > list.size()) return;
  list.replace(n + 1, wd.size(), wd);
}

void countmz(std::int32_t col, int code, double threshold, Ped_data& work, int plevel) {
  if (plevel >= 2)
    outstream::line(aw("Pedigree", 12) + " " + aw("ID", 12) + " " + aw("Father", 12) + " " +
                    aw("Mother", 12) + " " + " " + " " + aw("Zyg", 6));
  std::int32_t counts[6] = {0, 0, 0, 0, 0, 0};
  std::string lists[6];
  // append never lengthens a list, so each one needs its full width of blanks before use; an empty
  // string would take no words.
  for (auto& l : lists) l.assign(50, ' ');
  std::int32_t largest = 0, nfounders = 0, nsets = 0;
  std::string founders(50, ' ');
  // untyped serves as the visited flag of this scan. It is cleared for the whole dataset, inactive
  // pedigrees included, so that flags from an earlier use cannot hide a set.
  for (std::int32_t i = 1; i <= work.nobs; ++i) work.untyped[ix(i)] = 0;

  auto person = [&](std::int32_t i) {
    outstream::line(pad(work.pedigree[ix(work.pedno[ix(i)])], 12) + " " + pad(work.id[ix(i)], 12) +
                    " " + pad(parent_id(work, work.fa[ix(i)]), 12) + " " +
                    pad(parent_id(work, work.mo[ix(i)]), 12) + " " + wrsex(work.sex[ix(i)]) + " " +
                    fw(std::round(zyg(work, i, col)), 6, 0));
  };

  for (std::int32_t k = 1; k <= work.nped; ++k) {
    if (work.actset[ix(k)] < 1) continue;
    // num holds cumulative member counts. With num[k-1] = 10, nfound[k] = 3 and num[k] = 18, the
    // founders are 11 to 13 and the non-founders 14 to 18.
    const std::int32_t first = work.num[ix(k - 1)] + 1;
    const std::int32_t last = work.num[ix(k)];
    const std::int32_t nf = first + work.nfound[ix(k)];
    for (std::int32_t i = first; i < nf && i <= last; ++i) {
      if (marked(work, i, col, code, threshold)) {
        ++nfounders;
        append(work.pedigree[ix(k)], founders);
      }
    }
    for (std::int32_t u = nf; u <= last; ++u) {
      // A member already counted in an earlier member's set carries the flag and must not open a
      // second set.
      if (work.untyped[ix(u)] != 0 || !marked(work, u, col, code, threshold)) continue;
      work.untyped[ix(u)] = 1;
      if (plevel >= 2) {
        outstream::line();
        person(u);
      }
      std::int32_t size = 1;
      const double v = zyg(work, u, col);
      // The scan stops at the first member with other parents but passes over siblings with
      // another value. Equality with v is enough here, because v is marked and an equal value is
      // marked too.
      for (std::int32_t p = u + 1; p <= last && same_parents(work, u, p); ++p) {
        if (zyg(work, p, col) != v) continue;
        work.untyped[ix(p)] = 1;
        ++size;
        if (plevel >= 2) person(p);
      }
      ++nsets;
      // Slot 0 stays unused; sizes 1 to 4 have their own slot and anything larger shares slot 5. A
      // set of 7 is counted in slot 5, and its true size survives only through largest.
      const int cat = std::min(size, 5);
      ++counts[cat];
      append(work.pedigree[ix(k)], lists[cat]);
      largest = std::max(largest, size);
    }
  }

  if (nsets > 0) {
    static const char* const labels[6] = {"",
                                          "MZ singletons *     ",
                                          "MZ pairs            ",
                                          "MZ triplets **      ",
                                          "MZ quadruplets   ***",
                                          "Higher Multiples ***"};
    outstream::line();
    outstream::line("MZ sibships          Number   Pedigrees");
    outstream::line("-------------------- ------   -----------");
    for (int c = 1; c <= 5; ++c) {
      if (counts[c] < 1) continue;
      outstream::line(std::string(labels[c]) + iw(counts[c], 7) + "   " + lists[c]);
      if (c == 5) outstream::line("(Up to " + iw(largest, 0) + " members)");
    }
    outstream::line();
  }
  if (nfounders > 0) {
    outstream::line("ERROR: There were " + iw(nfounders, 0) + " founder individuals marked as twins!");
    outstream::line("       Affected pedigrees include: " + std::string(trim(founders)));
  }
}

void mzgtp(std::int32_t col, int code, double threshold, std::int32_t nloci,
           const std::vector<std::string>& loc, const std::vector<std::int32_t>& loctyp,
           const std::vector<std::int32_t>& locpos, Ped_data& work, std::int32_t& nproblems,
           int plevel) {
  static const char* const condis =
      "Pedigree    Person1        Person2            Con     Dis   %Dis";
  if (plevel <= -2) {
    countmz(col, code, threshold, work, plevel);
    outstream::line(condis);
  } else {
    const std::string rule(60, '-');
    outstream::line();
    outstream::line(rule);
    outstream::line("Checking for MZ discordance at marker loci");
    outstream::line(rule);
    countmz(col, code, threshold, work, plevel);
    if (plevel >= 1)
      outstream::line("Pedigree    Person1    Person2    Locus       Geno1   Geno2");
    else
      outstream::line(condis);
  }

  // Per locus, lcmp counts the pairs with both members typed and ldis those among them that
  // differ; slot 0 is unused, as in the locus table.
  std::vector<std::int32_t> ldis(ix(nloci) + 1, 0), lcmp(ix(nloci) + 1, 0);
  std::int32_t npairs = 0, nopposite = 0, nskipped = 0;

  for (std::int32_t k = 1; k <= work.nped; ++k) {
    if (interrupt::irupt != 0) break;
    if (work.actset[ix(k)] < 1) continue;
    const std::int32_t f = work.num[ix(k - 1)] + work.nfound[ix(k)] + 1;
    const std::int32_t l = work.num[ix(k)];
    // Fewer than two non-founders cannot form a pair.
    if (l <= f) continue;
    const std::string& pname = work.pedigree[ix(k)];
    // Every pair of a set is visited, not just neighbours: a set of three gives three pairs, and
    // each adds to the locus counts.
    for (std::int32_t s = f; s < l; ++s) {
      if (!marked(work, s, col, code, threshold)) continue;
      const double v = zyg(work, s, col);
      for (std::int32_t m = s + 1; m <= l && same_parents(work, s, m); ++m) {
        if (!marked(work, m, col, code, threshold) || zyg(work, m, col) != v) continue;
        // Going through the head keeps links one step long. In a set 14, 15, 16 the pair 14-15
        // links 15 to 14, and the later pair 15-16 finds head 14 again, so 16 keeps pointing to 14
        // and not to 15. The link is set before any comparison, so pairs skipped later for lack of
        // genotypes are linked as well.
        const std::int32_t head = chain_head(work, s);
        if (head != m) work.imztwin[ix(m)] = head;
        std::int32_t compared = 0, concordant = 0;
        std::string items(40, ' ');
        bool opposite = false;
        const std::int32_t ss = work.sex[ix(s)], ms = work.sex[ix(m)];
        // Only a 1 against a 2 counts as opposite; an unknown sex on either side raises no
        // problem.
        if ((ss == 1 && ms == 2) || (ss == 2 && ms == 1)) {
          opposite = true;
          append("Sex", items);
          ++nopposite;
          ++nproblems;
          // The sex mismatch enters as one discordant comparison, so the pair is never skipped as
          // ungenotyped. With nine concordant loci it shows 9 concordant, 1 discordant and 10.0
          // percent. Matching sexes add nothing to compared.
          compared = 1;
          if (plevel >= 1)
            outstream::line(pad(pname, 11) + " " + pad(work.id[ix(s)], 25) + " " +
                            pad(work.id[ix(m)], 25) + " " + aw("**SEX**", 10) + " " +
                            aw(wrsex(ss), 7) + " " + aw(wrsex(ms), 7));
        }
        for (std::int32_t i = 1; i <= nloci; ++i) {
          if (!locus_types::isactdip(loctyp[ix(i)])) continue;
          const std::int32_t q = locpos[ix(i)];
          std::int32_t a1, a2, b1, b2;
          ped_class::get_geno(s, q, q + 1, work, a1, a2);
          ped_class::get_geno(m, q, q + 1, work, b1, b2);
          // Missing and negated (unobserved) alleles are both below 1, so either one takes the
          // locus out of the comparison for this pair.
          if (a1 < 1 || b1 < 1) continue;
          ++lcmp[ix(i)];
          ++compared;
          // The alleles are compared in either order, so 1/2 and 2/1 agree.
          if ((a1 == b1 && a2 == b2) || (a1 == b2 && a2 == b1)) {
            ++concordant;
            continue;
          }
          ++ldis[ix(i)];
          ++nproblems;
          if (plevel <= 0) {
            // The list holds 40 characters, so names that no longer fit are left out while the
            // counts still include their loci.
            append(loc[ix(i)], items);
          } else {
            outstream::line(" " + pad(pname, 25) + " " + pad(work.id[ix(s)], 25) + " " +
                            pad(work.id[ix(m)], 25) + " " + pad(loc[ix(i)], 10) + " " +
                            gtp(a1, a2) + " " + gtp(b1, b2));
          }
        }
        if (compared == 0) {
          ++nskipped;
          continue;
        }
        ++npairs;
        const std::int32_t discordant = compared - concordant;
        if (plevel <= 0 && (discordant > 0 || opposite)) {
          outstream::line(pad(pname, 11) + " " + pad(work.id[ix(s)], 25) + " " +
                          pad(work.id[ix(m)], 25) + " " + iw(concordant, 7) + " " +
                          iw(discordant, 7) + "  " +
                          fw(100.0 * discordant / compared, 5, 1) + " " +
                          std::string(trim(items)));
        }
      }
    }
  }

  if (npairs > 0) {
    outstream::line();
    outstream::line("Locus            Dis  Pairs    Prop");
    outstream::line("--------------  ----- -----  ------");
    std::vector<std::int32_t> order;
    for (std::int32_t i = 1; i <= nloci; ++i) {
      if (lcmp[ix(i)] < 1) continue;
      if (plevel <= 0 && ldis[ix(i)] < 1) continue;
      order.push_back(i);
    }
    // The most discordant loci come first; the stable sort leaves ties in locus table order.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::int32_t a, std::int32_t b) { return ldis[ix(a)] > ldis[ix(b)]; });
    for (std::int32_t i : order) {
      outstream::line(pad(loc[ix(i)], 15) + " " + iw(ldis[ix(i)], 5) + " " + iw(lcmp[ix(i)], 5) +
                      "  " + fw(static_cast<double>(ldis[ix(i)]) / lcmp[ix(i)], 6, 4));
    }
    // An opposite-sex pair has compared of at least 1 and so is always in npairs, which keeps this
    // proportion at or below 1.
    if (nopposite > 0) {
      outstream::line(aw("SEX", 15) + " " + iw(nopposite, 5) + " " + iw(npairs, 5) + "  " +
                      fw(static_cast<double>(nopposite) / npairs, 6, 4));
    }
    outstream::line();
    outstream::line("Checked " + iw(npairs, 5) + " twin pairs.");
  } else {
    outstream::line();
    outstream::line("No useful monozygotic twin pairs.");
  }
  if (nskipped > 0) outstream::line("Skipped " + iw(nskipped, 5) + " ungenotyped (same-sex) pairs.");
  outstream::line();
}

// Takes one pass per pedigree with kept as the current representative of the set. Each further
// member is first reconciled with kept and then, in modes 2 and 3, one of the two is blanked.
// Dropped members stay in the dataset as records, with their marker genotypes unobserved and their
// trait values missing.
void dropt2(std::int32_t col, int code, double threshold, int mode, std::int32_t nloci,
            const std::vector<std::string>& loc, const std::vector<std::int32_t>& loctyp,
            const std::vector<std::int32_t>& locpos, Ped_data& work, int plevel) {
  outstream::line();
  outstream::line("Pedigree     Twin1          Twin2          Locus       Geno1   Geno2");
  std::int32_t npairs = 0, nmultiple = 0, nfilled = 0, ndeleted = 0, nmoved = 0;

  auto is_value_trait = [](std::int32_t t) { return locus_types::istrait(t); };
  // Counts a member's observed trait values, the measure by which mode 2 chooses whom to keep.
  auto score_of = [&](std::int32_t i) {
    std::int32_t s = 0;
    for (std::int32_t l = 1; l <= nloci; ++l)
      if (is_value_trait(loctyp[ix(l)]) && ped_class::plocus_el(work, i, locpos[ix(l)]) != missing)
        ++s;
    return s;
  };

  for (std::int32_t k = 1; k <= work.nped; ++k) {
    if (work.actset[ix(k)] < 1) continue;
    const std::int32_t f = work.num[ix(k - 1)] + work.nfound[ix(k)] + 1;
    const std::int32_t l = work.num[ix(k)];
    const std::string& pname = work.pedigree[ix(k)];
    std::int32_t kept = none, size = 0, kscore = 0;
    for (std::int32_t v = f; v <= l; ++v) {
      if (!marked(work, v, col, code, threshold)) {
        kept = none;
        continue;
      }
      // A change of parents or of indicator value opens a new set with v as its first member.
      // Siblings with the values 1, 1, 3, 3 thus give two sets, provided the code marks both
      // values.
      if (kept == none || !same_parents(work, kept, v) || zyg(work, kept, col) != zyg(work, v, col)) {
        kept = v;
        size = 1;
        kscore = score_of(v);
        continue;
      }
      ++size;
      ++npairs;
      work.imztwin[ix(v)] = kept;
      // Tested for exactly 3, so that a set of four or more is counted once as a multiple.
      if (size == 3) ++nmultiple;
      std::int32_t& ksex = work.sex[ix(kept)];
      std::int32_t& vsex = work.sex[ix(v)];
      // The sex is copied in whichever direction fills a gap; two known sexes are left as they
      // are, even when they differ.
      if (ksex == none && vsex != none)
        ksex = vsex;
      else if (vsex == none && ksex != none)
        vsex = ksex;

      std::int32_t vscore = 0;
      for (std::int32_t i = 1; i <= nloci; ++i) {
        const std::int32_t t = loctyp[ix(i)];
        if (!locus_types::isactive(t)) continue;
        const std::int32_t q = locpos[ix(i)];
        if (is_value_trait(t)) {
          if (ped_class::plocus_el(work, v, q) != missing) ++vscore;
          continue;
        }
        if (!locus_types::ismarker(t)) continue;
        std::int32_t a1, a2, b1, b2;
        ped_class::get_geno(kept, q, q + 1, work, a1, a2);
        ped_class::get_geno(v, q, q + 1, work, b1, b2);
        // A value below 1 is missing or negated, so a genotype made unobserved earlier is also
        // replaced by the co-twin's observed one.
        if (a1 < 1 && b1 >= 1) {
          ped_class::put_geno(kept, q, q + 1, work, b1, b2);
          ++nfilled;
        } else if (b1 < 1 && a1 >= 1) {
          ped_class::put_geno(v, q, q + 1, work, a1, a2);
          // This test is order-sensitive, unlike the one in mzgtp, and so depends on both
          // genotypes being stored with their alleles in the same order.
          ++nfilled;
        } else if (a1 >= 1 && b1 >= 1 && (a1 != b1 || a2 != b2)) {
          outstream::line(pad(pname, 12) + " " + pad(work.id[ix(kept)], 25) + " " +
                          pad(work.id[ix(v)], 25) + " " + pad(loc[ix(i)], 10) + " " + gtp(a1, a2) +
                          " " + gtp(b1, b2));
          // Negation keeps the alleles on record but makes the genotype unobserved. Both twins
          // lose theirs, since nothing here tells which is right, hence the count of 2.
          ped_class::put_geno(kept, q, q + 1, work, -a1, -a2);
          ped_class::put_geno(v, q, q + 1, work, -b1, -b2);
          ndeleted += 2;
        }
      }

      if (mode == 2 || mode == 3) {
        std::int32_t dropped = v;
        // The comparison is strict, so the earlier member stays on a tie: scores of 3 and 3 drop
        // v, scores of 3 and 4 drop the former kept member.
        if (mode == 2 && vscore > kscore) {
          dropped = kept;
          kept = v;
          kscore = vscore;
        }
        if (plevel >= 2)
          outstream::line(" Dropping MZ twin " + std::string(trim(pname)) + "--" +
                          std::string(trim(work.id[ix(dropped)])));
        for (std::int32_t i = 1; i <= nloci; ++i) {
          const std::int32_t t = loctyp[ix(i)];
          if (!locus_types::isactive(t)) continue;
          const std::int32_t q = locpos[ix(i)];
          if (locus_types::ismarker(t)) {
            // Only an observed genotype may be negated. One already negated as discordant above
            // would turn positive again, -3 becoming 3, and count as observed.
            if (ped_class::observed(dropped, q, work)) {
              std::int32_t a1, a2;
              ped_class::get_geno(dropped, q, q + 1, work, a1, a2);
              ped_class::put_geno(dropped, q, q + 1, work, -a1, -a2);
            }
            continue;
          }
          if (!is_value_trait(t)) continue;
          double& dv = ped_class::plocus_el(work, dropped, q);
          // Quantitative values are merged into the kept twin before the dropped one is blanked:
          // 10 and 14 give 12, and a lone value is carried over. Other traits are not merged.
          if (locus_types::isqtrait(t)) {
            double& kv = ped_class::plocus_el(work, kept, q);
            if (kv != missing && dv != missing)
              kv = (kv + dv) / 2.0;
            else if (dv != missing)
              kv = dv;
          }
          // The indicator column is spared, so a dropped twin still counts as MZ-marked
          // afterwards.
          if (q != col) dv = missing;
        }
      }
    }
    // Parents are moved only after the whole pedigree has been scanned, because same_parents reads
    // fa and mo and must see the recorded parents throughout. In this mode kept never passes to a
    // later member, so the links made above lead straight to it.
    if (mode == 3) {
      for (std::int32_t c = f; c <= l; ++c) {
        std::int32_t& fa = work.fa[ix(c)];
        // The range test comes first, as an absent parent must not be used as an index into
        // imztwin.
        if (fa >= 1 && fa <= work.nobs && work.imztwin[ix(fa)] != none) {
          fa = work.imztwin[ix(fa)];
          ++nmoved;
        }
        std::int32_t& mo = work.mo[ix(c)];
        if (mo >= 1 && mo <= work.nobs && work.imztwin[ix(mo)] != none) {
          mo = work.imztwin[ix(mo)];
          ++nmoved;
        }
      }
    }
  }

  outstream::line();
  if (mode == 2 || mode == 3) {
    outstream::line("Dropped one member of " + iw(npairs, 5) + " sets of MZ twins.");
    if (nmultiple > 0)
      outstream::line("Dropped two or more members of " + iw(nmultiple, 3) +
                      " sets of MZ higher order multiples.");
    if (nmoved > 0) {
      outstream::line();
      outstream::line("Altered parentage of " + iw(nmoved, 5) + " MZ twin offspring.");
    }
  } else {
    // The two counts differ in unit: a fill adds one genotype, while a discordant pair adds two
    // deletions.
    outstream::line("Reconciled " + iw(nfilled, 5) + " MZ twin pair genotypes.");
    outstream::line("Deleted    " + iw(ndeleted, 5) + " inconsistent MZ twin pair genotypes.");
  }
  outstream::line();
}

}  // namespace twins
