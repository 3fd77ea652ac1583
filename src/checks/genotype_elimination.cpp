/*
 * Narrows the genotypes each pedigree member can have at a marker to those that fit the relatives,
 * and can then fill in untyped members. The frequency record supplies the allele list,
 * exclude_oneped turns it into starting sets, and exc sweeps the nuclear families with landg until
 * a sweep removes nothing. Sets, counts and sibship chain live in work tables reused from pedigree
 * to pedigree, so they must be rebuilt before exc runs. Results are written back as positive
 * alleles when they are to count as observed, and negated when only filled in. Pedigrees that
 * cannot lose a genotype are mostly recognised beforehand and passed over.
 */
#include "checks/genotype_elimination.hpp"

#include <algorithm>

#include "checks/mendel_check.hpp"
#include "dataset/allele_frequencies.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/valuetext.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"

using allele_frequencies::freq_unweighted;
using allele_frequencies::parcon;
using allele_frequencies::parcon_any;

namespace genotype_elimination {

namespace {

using alleles_class::Allele_data;
using ped_class::Ped_data;

using basics::missing;

using basics::ix;

using ped_class::who;

void framed(std::string_view msg) {
  outstream::line();
  outstream::line(msg);
  outstream::line();
}

// Position of an allele code in the record (binary search); 0 when absent.
std::int32_t position_of(std::int32_t code, const Allele_data& buf) {
  // The search needs alleles[1..nall] in ascending order. With codes 1, 3, 7, a search for 7 finds
  // 3 in slot 2, moves lo to 3 and matches there; a search for 5 ends with lo = 3 and hi = 2 and
  // gives 0, as does an empty record.
  std::int32_t lo = 1, hi = buf.nall;
  while (lo <= hi) {
    const std::int32_t mid = (lo + hi) / 2;
    const std::int32_t a = buf.alleles[ix(mid)];
    if (a == code) return mid;
    if (a < code) lo = mid + 1;
    else hi = mid - 1;
  }
  return 0;
}

// The allele code behind a set value.
inline std::int32_t code_of(std::int32_t v, const Genotype_sets& sets) {
  // Only sets of positions need translating. A value outside the table, such as a missing allele,
  // passes through unchanged.
  if (sets.kind == 0 && v >= 1 && ix(v) < sets.poscode.size()) return sets.poscode[ix(v)];
  return v;
}

// The trimmed genotype text of entry e of member m.
std::string entry_text(const Genotype_sets& sets, std::int32_t m, std::int32_t e) {
  const std::string t = wrgtp(code_of(sets.a1(m, e), sets), code_of(sets.a2(m, e), sets), '/', "", 1, 7);
  return std::string(text::trim(t));
}

// The work tables never shrink, and the fill value reaches new slots only. Slots left from an
// earlier pedigree keep their old contents, so callers must set the ones they use.
template <typename T>
void grow(std::vector<T>& v, std::size_t n, T fill = T{}) {
  if (v.size() < n) v.resize(n, fill);
}

// Hardy-Weinberg frequency of the genotype of record positions p1, p2 (0
// for an allele the record does not list).
double hw_frequency(std::int32_t p1, std::int32_t p2, const Allele_data& buf) {
  if (p1 < 1 || p2 < 1) return 0.0;
  // The genotypes lie in a triangle in the order 1/1, 1/2, 2/2, 1/3, so the smaller position must
  // come first. Positions 3 and 2 become 2 and 3 and give slot 3 * 2 / 2 + 2 = 5.
  if (p1 > p2) std::swap(p1, p2);
  const std::size_t at = ix(p2 * (p2 - 1) / 2 + p1);
  return at < buf.gtpfreqs.size() ? buf.gtpfreqs[at] : 0.0;
}

// The set value of an allele code: the code itself, or its position for
// sets of positions (the code when the record does not list it).
std::int32_t value_of_code(std::int32_t code, const Genotype_sets& sets) {
  // famset uses this to compare a child's allele code with a parent's set, whichever kind of value
  // the set holds.
  if (sets.kind != 0) return code;
  for (std::size_t p = 1; p < sets.poscode.size(); ++p)
    if (sets.poscode[p] == code) return static_cast<std::int32_t>(p);
  return code;
}

// Record position behind a set value (the pooled allele counts as its
// representative).
std::int32_t record_position(std::int32_t v, const Genotype_sets& sets) {
  if (sets.kind == 0) return v;
  // cand and candpos run in parallel. The pooled allele is found by its value and gives the
  // position of its representative; an allele outside the record gives 0, which hw_frequency turns
  // into a frequency of 0.
  for (std::size_t j = 1; j < sets.cand.size() && j < sets.candpos.size(); ++j)
    if (sets.cand[j] == v) return sets.candpos[j];
  return 0;
}

// True when members base+1..base+size of a pedigree (the first nf
// founders) are all observed at the marker at q and every child's genotype
// can come from his parents' (a son at an X marker from his mother's).
bool all_observed_consistent(const Ped_data& work, std::int32_t base, std::int32_t size,
                             std::int32_t nf, std::int32_t q, bool xlinked) {
  return ped_class::with_column_reader(q, work, [&](auto geno) {
    std::int32_t c1, c2, f1, f2, m1, m2;
    // Everybody is read once first, so the second loop can ignore the reader's result: by then
    // neither a child nor a parent can be unobserved.
    for (std::int32_t g = base + 1; g <= base + size; ++g)
      if (!geno(g, c1, c2)) return false;
    for (std::int32_t g = base + nf + 1; g <= base + size; ++g) {
      geno(g, c1, c2);
      geno(work.fa[ix(g)], f1, f2);
      geno(work.mo[ix(g)], m1, m2);
      // At an X-linked marker anyone whose sex is not coded 2 is checked as hemizygous. landg
      // applies the same rule, so this shortcut and the full elimination must be changed together.
      const std::int32_t h = xlinked && work.sex[ix(g)] != 2 ? 1 : 0;
      if (!parcon_any(c1, c2, f1, f2, m1, m2, h)) return false;
    }
    return true;
  });
}

}  // namespace

void swapg(std::int32_t m, std::int32_t e1, std::int32_t e2, Genotype_sets& sets) {
  std::swap(sets.a1(m, e1), sets.a1(m, e2));
  std::swap(sets.a2(m, e1), sets.a2(m, e2));
}

// Moves the marked entries to the front by swapping, which keeps their order and leaves the
// dropped ones behind them. Entries A B C D with B and D marked become B D C A, and the result is
// 2.
std::int32_t prune(std::int32_t m, std::int32_t count, Genotype_sets& sets,
                   const std::vector<std::uint8_t>& keep) {
  std::int32_t j = 0;
  for (std::int32_t e = 1; e <= count; ++e) {
    if (keep[ix(e)] == 0) continue;
    ++j;
    if (j != e) swapg(m, j, e, sets);
  }
  // The zero marks where the set ended before this call. Emptying a set swaps nothing, so its last
  // genotypes still stand in front of the mark and cntbad can recover them for the report.
  if (count + 1 <= sets.width) sets.a1(m, count + 1) = 0;
  return j;
}

// Finds the size a set had before its last prune from the zero left behind there. A later prune of
// a smaller set puts its zero earlier, so the first zero belongs to the latest call: 5 entries cut
// to 3 and then to 0 leave zeros at 6 and 4, and the count is 3. Without a zero the count is 0.
void cntbad(std::int32_t m, std::int32_t& count, const Genotype_sets& sets) {
  count = 0;
  for (std::int32_t e = 1; e <= sets.width; ++e) {
    if (sets.a1(m, e) == 0) {
      count = e - 1;
      return;
    }
  }
}

// The caller passes the count because famset asks about emptied sets, whose count in the member
// table is already 0.
bool allinset(std::int32_t m, std::int32_t allele, std::int32_t count, const Genotype_sets& sets) {
  for (std::int32_t e = 1; e <= count; ++e)
    if (sets.a1(m, e) == allele || sets.a2(m, e) == allele) return true;
  return false;
}

// An observed parent "does not" carry the allele, which is a matter of record; for an unobserved
// one it was ruled out by elimination, hence "cannot".
void wroddall(std::string_view ped, std::string_view parent_id, std::string_view child_id,
              std::int32_t allele, bool parent_observed) {
  std::string s = "Parent ";
  s += text::trim(ped);
  s += '-';
  s += text::trim(parent_id);
  s += parent_observed ? " does not carry the " : " cannot carry the ";
  s += text::quoted(text::trim(wrall(allele, 8)));
  s += " allele found in child ";
  s += text::trim(ped);
  s += '-';
  s += text::trim(child_id);
  s += '.';
  outstream::line(s);
}

// Prints the full count of each member but at most ten genotypes, so a row may list fewer than its
// count. An emptied member shows 0 and no genotypes; indset is the one that recovers those.
void wrset(std::string_view locus, std::int32_t k, const ped_class::Ped_data& work,
           const Member_table& members, const Genotype_sets& sets) {
  const std::int32_t base = work.num[ix(k - 1)];
  const std::int32_t size = work.num[ix(k)] - base;
  outstream::line();
  outstream::line("Phenosets for locus " + text::quoted(text::trim(locus)) + " in pedigree " +
                  text::pad(work.pedigree[ix(k)], ped_class::name_length));
  outstream::line("ID             Count    Legal Genotypes");
  outstream::line("-------------- -------- ---------------");
  for (std::int32_t m = 1; m <= size; ++m) {
    const std::int32_t n = members.count[ix(m)];
    std::string s = text::pad(work.id[ix(base + m)], 14) + formatter::iw(n, 9);
    for (std::int32_t e = 1; e <= std::min<std::int32_t>(n, 10); ++e) {
      s += ' ';
      s += entry_text(sets, m, e);
    }
    outstream::line(s);
  }
  outstream::line();
}

void indset(std::int32_t m, std::int32_t q, std::int32_t base, const ped_class::Ped_data& work,
            const Member_table& members, const Genotype_sets& sets) {
  const std::int32_t g = base + m;
  std::string s = text::pad(work.id[ix(g)], 10) + " ";
  // A filled-in genotype is no observation: such a member is shown by his
  // legal genotypes like every other untyped member.
  if (ped_class::observed(g, q, work)) {
    std::int32_t a1, a2;
    ped_class::get_geno(g, q, q + 1, work, a1, a2);
    s += formatter::aw("Typed", 8);
    s += ' ';
    s += text::trim(wrgtp(a1, a2, '/', "", 1, 7));
  } else {
    // An emptied member is labelled as the problem and shown with the genotypes he had before the
    // last prune, since his current set has nothing to show. Only the local n changes; the member
    // table keeps its 0. At most seven genotypes are printed.
    std::int32_t n = members.count[ix(m)];
    if (n == 0) {
      cntbad(m, n, sets);
      s += formatter::aw("Problem", 8);
    } else {
      s += formatter::iw(n, 8);
    }
    for (std::int32_t e = 1; e <= std::min<std::int32_t>(n, 7); ++e) {
      s += ' ';
      s += entry_text(sets, m, e);
    }
  }
  outstream::line(s);
}

// Shows a family with an emptied member, together with the relatives whose genotypes may have
// narrowed its sets, and then names the child alleles an emptied parent could not supply. It reads
// genotypes left behind in emptied sets, so it must run before these are pruned again or rebuilt.
void famset(std::int32_t q, std::int32_t k, const ped_class::Ped_data& work, std::int32_t father,
            std::int32_t mother, std::int32_t first, std::int32_t last, std::string_view locus,
            const Member_table& members, const Genotype_sets& sets, bool xlinked) {
  (void)locus;
  const std::int32_t base = work.num[ix(k - 1)];
  const std::int32_t lastg = work.num[ix(k)];
  const std::int32_t firstnf = base + work.nfound[ix(k)] + 1;
  outstream::line("ID         Count    Problem phenosets");
  outstream::line("---------- -------- -----------------");
  auto show = [&](std::int32_t g) { indset(g - base, q, base, work, members, sets); };
  auto title = [&](std::string_view t) {
    outstream::line();
    outstream::line(t);
  };
  // A section whose title appears only when it has a member.
  auto optional_section = [&](std::string_view t, auto&& pick) {
    bool shown = false;
    for (std::int32_t j = firstnf; j <= lastg; ++j) {
      if (!pick(j)) continue;
      if (!shown) title(t);
      shown = true;
      show(j);
    }
  };
  const std::int32_t pf = work.fa[ix(father)], pm = work.mo[ix(father)];
  const std::int32_t mf = work.fa[ix(mother)], mm = work.mo[ix(mother)];
  title("Paternal Gparents");
  // Testing one parent link is enough as long as a member has both parents recorded or neither;
  // the second parent is used as an index without a test of its own.
  if (pf != missing) {
    show(pf);
    show(pm);
  }
  title("Maternal Gparents");
  if (mf != missing) {
    show(mf);
    show(mm);
  }
  if (pf != missing)
    optional_section("Paternal Uncles/Aunts", [&](std::int32_t j) {
      return j != father && work.fa[ix(j)] == pf && work.mo[ix(j)] == pm;
    });
  if (mf != missing)
    optional_section("Maternal Uncles/Aunts", [&](std::int32_t j) {
      return j != mother && work.fa[ix(j)] == mf && work.mo[ix(j)] == mm;
    });
  title("Father");
  show(father);
  title("Mother");
  show(mother);
  title("Children");
  for (std::int32_t g = first; g <= last; ++g) show(g);
  optional_section("Paternal Half-sibs", [&](std::int32_t j) {
    return work.fa[ix(j)] == father && work.mo[ix(j)] != mother;
  });
  optional_section("Maternal Half-sibs", [&](std::int32_t j) {
    return work.mo[ix(j)] == mother && work.fa[ix(j)] != father;
  });
  outstream::line();

  // Alleles of the typed children that an emptied parent cannot account for.
  const std::string& ped = work.pedigree[ix(k)];
  auto report_parent = [&](std::int32_t parent, std::int32_t child, std::int32_t c1, std::int32_t c2) {
    const std::int32_t pm_rel = parent - base;
    // A parent who still has genotypes is not to blame here, so only emptied ones go on to the
    // allele comparison.
    if (members.count[ix(pm_rel)] != 0) return;
    std::int32_t n = 0;
    cntbad(pm_rel, n, sets);
    const bool parent_observed = ped_class::observed(parent, q, work);
    // A homozygous child's allele is reported once.
    const std::int32_t nall = c1 == c2 ? 1 : 2;
    const std::int32_t child_alleles[2] = {c1, c2};
    for (std::int32_t j = 0; j < nall; ++j) {
      // In sets of codes an allele observed in the pedigree is never pooled, so the child's allele
      // appears as itself in the parent's former set if the parent could have had it.
      const std::int32_t a = child_alleles[j];
      if (!allinset(pm_rel, value_of_code(a, sets), n, sets))
        wroddall(ped, work.id[ix(parent)], work.id[ix(child)], a, parent_observed);
    }
  };
  for (std::int32_t g = first; g <= last; ++g) {
    if (!ped_class::observed(g, q, work)) continue;
    std::int32_t c1, c2;
    ped_class::get_geno(g, q, q + 1, work, c1, c2);
    // A son gets no allele from his father at an X-linked marker, so the father is not held to
    // account for him.
    if (!(xlinked && work.sex[ix(g)] != 2)) report_parent(father, g, c1, c2);
    report_parent(mother, g, c1, c2);
  }
  outstream::line();
}

// One elimination step for a nuclear family; members are numbered within the pedigree. A parental
// genotype survives if, with some genotype of the other parent, it can produce at least one
// genotype of each child. A child's genotype survives if the remaining parental genotypes can
// produce it. With father 1/1, 1/2 or 2/2, mother 1/1 and a child typed 1/2, the father keeps 1/2
// and 2/2.
void landg(bool xlinked, std::int32_t father, std::int32_t mother, std::int32_t first,
           std::int32_t last, std::int32_t k, const ped_class::Ped_data& work,
           Member_table& members, Genotype_sets& sets, bool& changed, std::int32_t& nempty) {
  const std::int32_t base = work.num[ix(k - 1)];
  const std::int32_t nF = members.count[ix(father)];
  const std::int32_t nM = members.count[ix(mother)];
  const auto w = ix(sets.width + 1);
  grow(sets.keepf, w);
  grow(sets.keepm, w);
  grow(sets.keepc, w);
  std::fill(sets.keepf.begin(), sets.keepf.begin() + nF + 1, 0);
  std::fill(sets.keepm.begin(), sets.keepm.begin() + nM + 1, 0);
  auto hemi = [&](std::int32_t c) {
    return xlinked && work.sex[ix(base + c)] != 2 ? 1 : 0;
  };
  auto child_fits = [&](std::int32_t c, std::int32_t f1, std::int32_t f2, std::int32_t m1,
                        std::int32_t m2) {
    // One fitting genotype is enough, because the child's true genotype need only be among his
    // entries. A child with an empty set fits no parental pair.
    const std::int32_t h = hemi(c);
    const std::int32_t n = members.count[ix(c)];
    for (std::int32_t e = 1; e <= n; ++e)
      if (parcon(sets.a1(c, e), sets.a2(c, e), f1, f2, m1, m2, h) > 0) return true;
    return false;
  };

  for (std::int32_t i = 1; i <= nF; ++i) {
    const std::int32_t f1 = sets.a1(father, i), f2 = sets.a2(father, i);
    for (std::int32_t j = 1; j <= nM; ++j) {
      if (sets.keepf[ix(i)] != 0 && sets.keepm[ix(j)] != 0) continue;  // nothing to learn
      const std::int32_t m1 = sets.a1(mother, j), m2 = sets.a2(mother, j);
      bool ok = true;
      for (std::int32_t c = first; c <= last && ok; ++c) ok = child_fits(c, f1, f2, m1, m2);
      if (ok) {
        sets.keepf[ix(i)] = 1;
        sets.keepm[ix(j)] = 1;
      }
    }
  }
  // Pruning waits until all pairs have been tried, because it reorders the entries that the loops
  // above address by number.
  const std::int32_t newF = prune(father, nF, sets, sets.keepf);
  const std::int32_t newM = prune(mother, nM, sets, sets.keepm);
  members.count[ix(father)] = newF;
  members.count[ix(mother)] = newM;
  if (newF + newM != nF + nM) {
    changed = true;
    // Marks are set for both parents at once, so when no pair fits, two non-empty parental sets
    // become empty together and nempty rises by 2.
    if (newF == 0) ++nempty;
    if (newM == 0) ++nempty;
  }

  for (std::int32_t c = first; c <= last; ++c) {
    const std::int32_t n = members.count[ix(c)];
    // A child with a single genotype was already judged in the parental step: had no pair fitted
    // it, the parents would now be empty. Leaving it in place also keeps it available for the
    // report.
    if (n < 2) continue;
    const std::int32_t h = hemi(c);
    bool removed = false;
    for (std::int32_t e = 1; e <= n; ++e) {
      const std::int32_t g1 = sets.a1(c, e), g2 = sets.a2(c, e);
      bool keep = false;
      // Each remaining father genotype is combined with each remaining mother genotype, not just
      // with the partners that fitted all children. That can keep a genotype longer, but it
      // removes none that a fitting pair could produce.
      for (std::int32_t i = 1; i <= newF && !keep; ++i)
        for (std::int32_t j = 1; j <= newM && !keep; ++j)
          keep = parcon(g1, g2, sets.a1(father, i), sets.a2(father, i), sets.a1(mother, j),
                        sets.a2(mother, j), h) > 0;
      sets.keepc[ix(e)] = keep ? 1 : 0;
      if (!keep) removed = true;
    }
    if (!removed) continue;
    changed = true;
    const std::int32_t nc = prune(c, n, sets, sets.keepc);
    members.count[ix(c)] = nc;
    if (nc == 0) ++nempty;
  }
}

// Sweeps the families repeatedly, because a genotype lost in one family can rule out others in a
// family that shares a member. A sweep that reports a change has removed at least one genotype, so
// the loop must end. At the first family with an emptied member it adds the number of emptied
// members to nproblems and returns, leaving the tables as they stand.
void exc(std::string_view locus, bool xlinked, std::int32_t q, std::int32_t k,
         ped_class::Ped_data& work, Member_table& members, Genotype_sets& sets,
         std::int32_t& nproblems, int plevel) {
  const std::int32_t base = work.num[ix(k - 1)];
  const std::int32_t size = work.num[ix(k)] - base;
  const std::int32_t nf = work.nfound[ix(k)];
  const std::string ped(text::trim(work.pedigree[ix(k)]));
  bool changed = true;
  std::int32_t pass = 0;
  for (;;) {
    // Printing comes before the test of changed, so the starting sets appear as iteration 0 and
    // the final sets are shown as well.
    if (plevel > 2) {
      framed("Pedigree " + ped + " Locus " + text::quoted(text::trim(locus)) + " Iteration " +
             formatter::iw(pass, 2));
      wrset(locus, k, work, members, sets);
    }
    if (!changed) return;
    changed = false;
    ++pass;
    for (std::int32_t s = nf + 1; s <= size;) {
      const std::int32_t link = members.chain[ix(s)];
      // The link of a sibship's first member gives the number at which the next sibship starts, or
      // size + 1 after the last. Its sign only tells whether the family still needs work, so the
      // walk goes by the absolute value.
      const std::int32_t next = link < 0 ? -link : link;
      if (link > 0) {
        const std::int32_t gfirst = base + s;
        const std::int32_t gfather = work.fa[ix(gfirst)], gmother = work.mo[ix(gfirst)];
        const std::int32_t father = gfather - base, mother = gmother - base;
        const std::int32_t last = next - 1;
        if (plevel > 2)
          outstream::line("Nuclear family: " + std::string(text::trim(work.id[ix(gfather)])) + " x " +
                          std::string(text::trim(work.id[ix(gmother)])) + "  Off: " +
                          std::string(text::trim(work.id[ix(gfirst)])) + " to " +
                          std::string(text::trim(work.id[ix(base + last)])));
        std::int32_t nempty = 0;
        landg(xlinked, father, mother, s, last, k, work, members, sets, changed, nempty);
        bool settled = members.count[ix(father)] <= 1 && members.count[ix(mother)] <= 1;
        for (std::int32_t c = s; c <= last && settled; ++c) settled = members.count[ix(c)] <= 1;
        // With at most one genotype per member nothing is left to remove. The negative link stays
        // in force for the later calls during imputation, which then skip this family too.
        if (settled) members.chain[ix(s)] = -next;
        if (nempty > 0) {
          nproblems += nempty;
          // Below print level -1 the failure is counted without a report. exclude_oneped relies on
          // this when it tests an imputed genotype, and prints a message of its own.
          if (plevel < -1) return;
          framed("NOTE:  Mendelian inconsistency in pedigree " + ped +
                 (xlinked ? " at X-linked locus " : " at locus ") + text::quoted(text::trim(locus)) + ".");
          mendel_check::describe(locus, q, xlinked, k, work, gfather, gmother, gfirst, base + last,
                                 mendel_check::mendel_multigeneration);
          famset(q, k, work, gfather, gmother, gfirst, base + last, locus, members, sets, xlinked);
          return;
        }
      }
      s = next;
    }
  }
}

// Treats pedigree k at one marker, with founders stored before the other members. kind 0 builds
// sets of allele positions, other kinds sets of allele codes. mode 0 only eliminates; modes 1 and
// 2 also store uniquely determined genotypes as observed ones; from mode 3 on they are stored as
// filled in, and the other untyped members are then filled in one after another.
void exclude_oneped(int mode, int kind, std::string_view locus, std::int32_t q, bool xlinked,
                    std::int32_t k, ped_class::Ped_data& work, const alleles_class::Allele_data& buf,
                    Member_table& members, Genotype_sets& sets, std::int32_t& nproblems,
                    std::int32_t& nimputed, int plevel, const Inconsistency_policy& policy) {
  const std::int32_t base = work.num[ix(k - 1)];
  const std::int32_t size = work.num[ix(k)] - base;
  const std::int32_t nf = work.nfound[ix(k)];
  const std::int32_t n = buf.nall;
  const std::int32_t r = q + 1;
  if (size < 1) return;
  // The usual pedigree of a dense panel: every member observed and every
  // child fitting his parents.  Each set is then its member's own genotype,
  // no step can shrink one, nothing is imputed, and nothing is printed
  // below print level 2: the pedigree is done without building the sets.
  if (kind != 0 && plevel <= 1 && all_observed_consistent(work, base, size, nf, q, xlinked)) return;
  // Sets of positions do not take the early exit above, because legal_positions reads the finished
  // sets afterwards.
  sets.kind = kind == 0 ? 0 : 1;
  grow(members.count, ix(size + 2), 0);
  grow(members.chain, ix(size + 2), 0);
  grow(sets.typed1, ix(size + 1), missing);
  grow(sets.typed2, ix(size + 1), missing);
  grow(sets.twinsrc, ix(size + 1), 0);
  sets.seen.assign(ix(n + 1), 0);

  // Typed members: observed, or the MZ co-twin of an observed member (the
  // first observed member of the MZ set lends his genotype to the others).
  std::vector<std::int32_t> extra;  // observed alleles the record does not list
  // Members of an MZ set share one root, through which they find a common genotype. A member
  // without a twin link into this pedigree is his own root.
  auto root = [&](std::int32_t m) {
    const std::int32_t t = work.imztwin[ix(base + m)];
    return t != missing && t > base && t <= base + size ? t - base : m;
  };
  for (std::int32_t m = 1; m <= size; ++m) sets.twinsrc[ix(m)] = 0;
  for (std::int32_t m = 1; m <= size; ++m) {
    const std::int32_t g = base + m;
    sets.typed1[ix(m)] = sets.typed2[ix(m)] = missing;
    if (!ped_class::observed(g, q, work)) continue;
    std::int32_t a1, a2;
    ped_class::get_geno(g, q, r, work, a1, a2);
    if (a2 < a1) std::swap(a1, a2);
    sets.typed1[ix(m)] = a1;
    sets.typed2[ix(m)] = a2;
    if (sets.twinsrc[ix(root(m))] == 0) sets.twinsrc[ix(root(m))] = m;
    for (std::int32_t a : {a1, a2}) {
      const std::int32_t p = position_of(a, buf);
      if (p > 0) sets.seen[ix(p)] = 1;
      else if (std::find(extra.begin(), extra.end(), a) == extra.end()) extra.push_back(a);
    }
  }
  // This needs a pass of its own, since the observed twin may be stored after the untyped one. The
  // borrowed genotype narrows the sets but does not make the member observed.
  for (std::int32_t m = 1; m <= size; ++m) {
    if (sets.typed1[ix(m)] != missing) continue;
    const std::int32_t src = sets.twinsrc[ix(root(m))];
    if (src > 0) {
      sets.typed1[ix(m)] = sets.typed1[ix(src)];
      sets.typed2[ix(m)] = sets.typed2[ix(src)];
    }
  }

  // Candidate alleles.
  sets.cand.assign(1, 0);
  sets.candpos.assign(1, 0);
  sets.poscode.assign(ix(n + 1), 0);
  for (std::int32_t p = 1; p <= n; ++p) sets.poscode[ix(p)] = buf.alleles[ix(p)];
  std::int32_t representative = 0;
  if (kind == 0) {
    for (std::int32_t p = 1; p <= n; ++p) {
      sets.cand.push_back(p);
      sets.candpos.push_back(p);
    }
  } else {
    std::int32_t nseen = 0;
    for (std::int32_t p = 1; p <= n; ++p) nseen += sets.seen[ix(p)];
    if (plevel > 1)
      outstream::line("Locus " + std::string(text::trim(locus)) + " Pedigree " +
                      std::string(text::trim(work.pedigree[ix(k)])) + " No. Alleles=" +
                      formatter::iw(nseen + static_cast<std::int32_t>(extra.size()), 3) +
                      " of a maximum " + formatter::iw(n, 3));
    // Alleles not seen in this pedigree are interchangeable for the elimination, so two or more of
    // them share one candidate. With 10 listed alleles and 3 seen, 4 candidates remain, and an
    // untyped member starts with 10 genotypes instead of 55. A single unseen allele stays as it
    // is, as pooling it would save nothing.
    const bool pooled = n - nseen >= 2;
    for (std::int32_t p = 1; p <= n; ++p) {
      if (pooled && sets.seen[ix(p)] == 0) {
        // The most frequent unseen allele stands for the pool where a frequency or a storable code
        // is needed; on a tie the lower position is kept.
        if (representative == 0 || buf.freqs[ix(p)] > buf.freqs[ix(representative)]) representative = p;
        continue;
      }
      sets.cand.push_back(buf.alleles[ix(p)]);
      sets.candpos.push_back(p);
    }
    if (pooled) {
      sets.cand.push_back(pooled_allele);
      sets.candpos.push_back(representative);
    }
    // Alleles of observed members that the frequencies do not list (the
    // frequencies come from the active pedigrees only) still are alleles of
    // this pedigree; without them its members would look inconsistent.
    std::sort(extra.begin(), extra.end());
    for (std::int32_t a : extra) {
      sets.cand.push_back(a);
      sets.candpos.push_back(0);
    }
  }
  const auto kc = static_cast<std::int32_t>(sets.cand.size()) - 1;

  // Initial sets.
  sets.width = kc * (kc + 1) / 2 + 1;
  if (sets.width < 2) sets.width = 2;
  sets.members = size;
  grow(sets.g, ix(size) * ix(sets.width) * 2, 0);
  for (std::int32_t m = 1; m <= size; ++m) {
    // Overwriting the whole row matters: a zero left by an earlier pedigree could be taken by
    // cntbad for the end of this set.
    for (std::int32_t e = 1; e <= sets.width; ++e) sets.a1(m, e) = sets.a2(m, e) = -1;
    std::int32_t c = 0;
    if (sets.typed1[ix(m)] != missing) {
      std::int32_t a1 = sets.typed1[ix(m)], a2 = sets.typed2[ix(m)];
      if (kind == 0) {
        a1 = position_of(a1, buf);
        a2 = position_of(a2, buf);
        // An allele the record does not list has no position, and 0 is already the end mark, so it
        // is stored as missing instead.
        if (a1 == 0) a1 = missing;
        if (a2 == 0) a2 = missing;
      }
      sets.a1(m, 1) = a1;
      sets.a2(m, 1) = a2;
      c = 1;
    } else {
      // A male at an X-linked marker has one allele, written as a homozygote, so 4 candidates give
      // him 4 entries instead of 10.
      const bool hemizygous = xlinked && work.sex[ix(base + m)] == 1;
      for (std::int32_t i = 1; i <= kc; ++i) {
        for (std::int32_t j = i; j <= kc; ++j) {
          if (hemizygous && j != i) continue;
          ++c;
          sets.a1(m, c) = sets.cand[ix(i)];
          sets.a2(m, c) = sets.cand[ix(j)];
        }
      }
    }
    members.count[ix(m)] = c;
    members.chain[ix(m)] = 0;
  }

  // Sibship chain.
  std::int32_t start = 0;
  // A sibship is a run of neighbours with the same two parents, and only its first member carries
  // a link. With founders 1 and 2, children 3 and 4 of one couple and 5 of another, chain[3] = 5
  // and chain[5] = 6.
  for (std::int32_t m = nf + 1; m <= size; ++m) {
    const std::int32_t g = base + m;
    if (start == 0 || work.fa[ix(g)] != work.fa[ix(base + start)] || work.mo[ix(g)] != work.mo[ix(base + start)]) {
      if (start != 0) members.chain[ix(start)] = m;
      start = m;
    }
  }
  if (start != 0) members.chain[ix(start)] = size + 1;

  // nproblems adds up over pedigrees and loci, so failure here shows only as a rise above the
  // earlier value.
  const std::int32_t before = nproblems;
  exc(locus, xlinked, q, k, work, members, sets, nproblems, plevel);
  if (nproblems > before) {
    // The pedigree is given one consistent filled-in state at this locus so
    // that later stages can run; its genotypes here are not to be trusted.
    if (kind != 0 && n >= 1 && !policy.keep) {
      const std::int32_t c = buf.alleles[1];
      for (std::int32_t m = 1; m <= size; ++m) {
        // This must be counted before put_geno, which replaces the genotype by a negated one that
        // no longer counts as observed.
        if (policy.discarded != nullptr && ped_class::observed(base + m, q, work))
          ++*policy.discarded;
        ped_class::put_geno(base + m, q, r, work, -c, -c);
      }
    }
    return;
  }

  // A stored filled-in allele: the pooled allele where the store can hold
  // it, else its representative.
  auto stored_code = [&](std::int32_t v) {
    std::int32_t c = code_of(v, sets);
    if (c == pooled_allele && q <= 0 && representative > 0) c = buf.alleles[ix(representative)];
    return c;
  };

  if (mode > 0) {
    for (std::int32_t m = 1; m <= size; ++m) {
      const std::int32_t g = base + m;
      // Observed genotypes are left alone. The untyped co-twin of an observed member has had a
      // single genotype from the start, so he is filled in here as well.
      if (ped_class::observed(g, q, work) || members.count[ix(m)] != 1) continue;
      std::int32_t c1 = code_of(sets.a1(m, 1), sets), c2 = code_of(sets.a2(m, 1), sets);
      // The pooled allele stands for several alleles, so a genotype that contains it is not
      // determined even when it is the only entry left.
      if (c1 == pooled_allele || c2 == pooled_allele) continue;
      if (c2 < c1) std::swap(c1, c2);
      ++nimputed;
      if (plevel > 0)
        framed("NOTE:  Imputed individual " + who(work, g) + " at locus " +
               text::quoted(text::trim(locus)) + " to be " + wrgtp(c1, c2, '/', "", 1, 7));
      // Positive alleles make the genotype count as observed from now on; negated ones keep it
      // recognisable as filled in.
      if (mode <= 2) ped_class::put_geno(g, q, r, work, c1, c2);
      else ped_class::put_geno(g, q, r, work, -c1, -c2);
    }
  }

  if (plevel >= 2) wrset(locus, k, work, members, sets);

  // The members still open are settled one at a time. After each choice exc runs again, so the
  // next member chooses only among genotypes that outlasted the earlier choices.
  if (mode < 3) return;
  for (std::int32_t m = 1; m <= size; ++m) {
    const std::int32_t g = base + m;
    const std::int32_t n_m = members.count[ix(m)];
    if (n_m <= 1) {
      // This catches members whose only genotype contains the pooled allele, passed over above,
      // and those brought down to one genotype by an earlier choice in this loop.
      if (n_m == 1 && ped_class::missing(g, q, work)) {
        const std::int32_t c1 = code_of(sets.a1(m, 1), sets), c2 = code_of(sets.a2(m, 1), sets);
        ped_class::put_geno(g, q, r, work, -stored_code(sets.a1(m, 1)), -stored_code(sets.a2(m, 1)));
        if (plevel > 0)
          outstream::line("Already starting " + who(work, g) + " as " + formatter::iw(c1, 0) + "/" +
                          formatter::iw(c2, 0));
      }
      continue;
    }
    std::int32_t best = 1;
    double bestf = hw_frequency(record_position(sets.a1(m, 1), sets), record_position(sets.a2(m, 1), sets), buf);
    for (std::int32_t e = 2; e <= n_m; ++e) {
      const double f = hw_frequency(record_position(sets.a1(m, e), sets), record_position(sets.a2(m, e), sets), buf);
      // The strict comparison keeps the first entry on a tie. An entry with an allele outside the
      // record has frequency 0, so it never displaces an earlier one.
      if (f > bestf) {
        best = e;
        bestf = f;
      }
    }
    // The chosen entry must be read before prune moves it to the front, after which best would
    // point to another genotype.
    const std::int32_t c1 = code_of(sets.a1(m, best), sets), c2 = code_of(sets.a2(m, best), sets);
    ped_class::put_geno(g, q, r, work, -stored_code(sets.a1(m, best)), -stored_code(sets.a2(m, best)));
    grow(sets.keepc, ix(sets.width + 1));
    std::fill(sets.keepc.begin(), sets.keepc.begin() + n_m + 1, 0);
    sets.keepc[ix(best)] = 1;
    members.count[ix(m)] = prune(m, n_m, sets, sets.keepc);
    if (plevel > 0)
      outstream::line("Starting " + who(work, g) + " as " + formatter::iw(c1, 0) + "/" + formatter::iw(c2, 0));
    const std::int32_t before2 = nproblems;
    exc(locus, xlinked, q, k, work, members, sets, nproblems, -2);
    // In a pedigree with loops, elimination family by family can leave genotypes that do not all
    // fit together, so a choice may still empty a member. The walk then stops, and genotypes
    // stored up to that point remain.
    if (nproblems > before2) {
      outstream::line("ERROR: Encountered an inconsistency during sequential imputation");
      outstream::line("       of locus " + text::quoted(text::trim(locus)) + " after imputed " +
                      who(work, g, "--") + ".");
      return;
    }
  }
}

namespace {

// The work space of one locus, kept from locus to locus by a caller that
// runs many: the frequency record, the pedigree's sets, and, made when
// first needed, what does not change from locus to locus (the trios,
// whether every pedigree is active) with the scratch of the walk down one
// marker.
struct Locus_work {
  Allele_data buf;
  Member_table members;
  Genotype_sets sets;
  bool prepared = false;
  mendel_check::Trios trios;
  bool all_active = true;
  std::vector<std::uint8_t> code, misfit;
  // The pedigrees with children that are not two-generation ones: those a
  // marker without misfits still has to visit.
  std::vector<std::int32_t> deeper;
  Locus_work() { alleles_class::setup_freq(10, buf); }
  // Runs once per work space, so the pedigree structure and the active flags must not change while
  // that work space is in use.
  void prepare(const Ped_data& work) {
    if (prepared) return;
    prepared = true;
    mendel_check::make_trios(work, trios);
    for (std::int32_t k = 1; k <= work.nped; ++k) {
      if (work.actset[ix(k)] < 1) all_active = false;
      if (work.num[ix(k)] - work.num[ix(k - 1)] > work.nfound[ix(k)] && trios.two_generations[ix(k)] == 0)
        deeper.push_back(k);
    }
    code.resize(ix(work.nobs) + 1);
    misfit.resize(ix(work.nped) + 1);
  }
};

// known_plain: the caller knows the marker to be held as two alleles over
// every member, none of them misfitting (mendel_check::check's plain).
void eliminate(int mode, std::int32_t q, std::string_view locus, std::int32_t loctype,
               ped_class::Ped_data& work, std::int32_t& nproblems, std::int32_t& nimputed, int plevel,
               const Inconsistency_policy& policy, Locus_work& w, bool known_plain = false) {
  Allele_data& buf = w.buf;
  const std::int32_t r = q + 1;
  const bool xlinked = locus_types::same_loctyp(loctype, 2);
  // Eliminating only, without tables: at an autosomal marker of two alleles
  // (both seen, every pedigree active, so that the frequencies list both)
  // a two-generation pedigree whose children all fit their parents is
  // consistent and has nothing removed, so only the misfits need the sets,
  // and the frequencies only when there is one.
  bool two_alleles = mode == 0 && plevel <= 1 && !xlinked && q <= 0;
  bool misfits = true;
  if (two_alleles) {
    w.prepare(work);
    // On this path the misfit table is not filled for the marker. It is not read either: only the
    // pedigrees in deeper are visited, and visit consults the table for two-generation pedigrees
    // alone.
    if (w.all_active && known_plain) {
      misfits = false;
    } else {
      // A marker that does not show exactly two alleles, or a dataset with an inactive pedigree,
      // switches the shortcut off and takes the general path below.
      two_alleles = w.all_active && ped_class::two_allele_codes(q, work, 1, work.nobs, w.code.data()) == 2;
      if (two_alleles)
        misfits = mendel_check::misfit_pedigrees(w.trios, w.code.data(), 1, work.nped, w.misfit.data());
    }
  }
  // The frequencies are counted at most once per marker: at once on the general path, and on the
  // two-allele path only when a pedigree really needs its sets.
  bool counted = false;
  if (!two_alleles) {
    freq(q, loctype, freq_unweighted, work, buf);
    if (buf.nall <= 1) {
      // Nothing to eliminate: a single filled-in state for everybody who is
      // not observed (observed genotypes of inactive pedigrees are kept).
      const std::int32_t a = buf.nall == 0 ? 1 : buf.alleles[1];
      for (std::int32_t i = 1; i <= work.nobs; ++i)
        if (!ped_class::observed(i, q, work)) ped_class::put_geno(i, q, r, work, -a, -a);
      return;
    }
    alleles_class::calc_gtp_freqs(buf);
    counted = true;
  }
  auto visit = [&](std::int32_t k) {
    const std::int32_t base = work.num[ix(k - 1)];
    const std::int32_t size = work.num[ix(k)] - base;
    const std::int32_t nf = work.nfound[ix(k)];
    // A pedigree of founders only has no parent and child to compare, so there is nothing to
    // eliminate or to fill in.
    if (size <= nf) return;
    // The pedigree that exclude_oneped would pass over at once is passed
    // over here, without the call.
    if (two_alleles && w.trios.two_generations[ix(k)] != 0) {
      if (w.misfit[ix(k)] == 0) return;
    } else if (plevel <= 1 && all_observed_consistent(work, base, size, nf, q, xlinked)) {
      return;
    }
    // exclude_oneped may overwrite the genotypes of an inconsistent pedigree, so a count made
    // after it could differ. The flag keeps the first record in use for all later pedigrees of
    // this marker.
    if (!counted) {
      // Nothing at this marker has been changed yet.
      freq(q, loctype, freq_unweighted, work, buf);
      alleles_class::calc_gtp_freqs(buf);
      counted = true;
    }
    exclude_oneped(mode, 1, locus, q, xlinked, k, work, buf, w.members, w.sets, nproblems, nimputed,
                   plevel, policy);
  };
  if (two_alleles && !misfits) {
    // The two-generation pedigrees have nothing to do.
    for (const std::int32_t k : w.deeper) visit(k);
    return;
  }
  for (std::int32_t k = 1; k <= work.nped; ++k) visit(k);
}

}  // namespace

// Gives the legal genotypes of members 1..size as pairs of allele positions, smaller first,
// treating the marker as autosomal. Mode 0 with the keep policy means the stored genotypes are not
// altered, even on failure. When it returns false the lists have been resized but not refilled, so
// their contents must not be used.
bool legal_positions(std::string_view locus, std::int32_t q, std::int32_t k, ped_class::Ped_data& work,
                     const alleles_class::Allele_data& buf, Member_table& members, Genotype_sets& sets, int plevel,
                     Position_sets& legal) {
  std::int32_t nproblems = 0, nimputed = 0;
  Inconsistency_policy keep;
  keep.keep = true;
  exclude_oneped(0, 0, locus, q, false, k, work, buf, members, sets, nproblems, nimputed, plevel, keep);
  const std::int32_t size = work.num[ix(k)] - work.num[ix(k - 1)];
  legal.resize(ix(std::max(size, 0)) + 1);
  if (nproblems > 0) return false;
  for (std::int32_t m = 1; m <= size; ++m) {
    auto& l = legal[ix(m)];
    l.clear();
    for (std::int32_t e = 1; e <= members.count[ix(m)]; ++e) {
      const std::int32_t x = sets.a1(m, e), y = sets.a2(m, e);
      // Pairs with an allele that has no position are left out, so a member observed with an
      // unlisted allele can end up with an empty list although the result is true.
      if (x >= 1 && y >= 1) l.push_back({std::min(x, y), std::max(x, y)});
    }
  }
  return true;
}

// Builds a work space for this one call. For many loci exclude is the cheaper way, because it
// prepares the trios at most once.
void exclude_onelocus(int mode, std::int32_t q, std::string_view locus, std::int32_t loctype,
                      ped_class::Ped_data& work, std::int32_t& nproblems, std::int32_t& nimputed,
                      int plevel, const Inconsistency_policy& policy) {
  Locus_work w;
  eliminate(mode, q, locus, loctype, work, nproblems, nimputed, plevel, policy, w);
}

// Runs the active loci in order with one shared work space. nproblems and nimputed are added to
// and never reset here, so the caller sets their starting values.
void exclude(int mode, std::int32_t nloci, const std::vector<std::string>& loc,
             const std::vector<std::int32_t>& loctyp, const std::vector<std::int32_t>& locpos,
             ped_class::Ped_data& work, std::int32_t& nproblems, std::int32_t& nimputed, int plevel,
             const Inconsistency_policy& policy, const std::vector<std::uint8_t>* plain) {
  Locus_work w;
  for (std::int32_t l = 1; l <= nloci; ++l) {
    if (!locus_types::isactdip(loctyp[ix(l)])) continue;
    // plain is indexed by locus number. A null pointer, a vector too short for the locus or a zero
    // entry means that nothing is known, and the marker is then examined in full.
    const bool known = plain != nullptr && ix(l) < plain->size() && (*plain)[ix(l)] != 0;
    eliminate(mode, locpos[ix(l)], loc[ix(l)], loctyp[ix(l)], work, nproblems, nimputed, plevel, policy, w,
              known);
  }
}

}  // namespace genotype_elimination
