/*
 * Merges chosen pedigrees into one, treating records with equal IDs as the same person. joinped
 * gathers the members in a scratch dataset, folds duplicates into one record per ID, copies the
 * survivors to a second dataset, and has pedsort order it before the optional Mendelian check.
 * Only then does it write the result and the remaining pedigrees to a store and reload work from
 * it. Up to that reload the pedigree data in work are only read, so an earlier failure can return
 * unchanged. Links are renumbered at each move between datasets.
 */
#include "pedigree/joinped.hpp"

#include <algorithm>

#include "checks/mendel_check.hpp"
#include "foundations/wrsex.hpp"
#include "dataset/locus_types.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/sorts.hpp"
#include "foundations/string_utilities.hpp"
#include "foundations/text.hpp"
#include "dataset/generations.hpp"
#include "input/restructure.hpp"

namespace joinped {

namespace {

using basics::missing;

using basics::ix;

std::string trimmed(std::string_view s) { return std::string(text::rtrim(s)); }

// The genotype loci of a rebuild: markers of every kind, dropped or not.
inline bool genotype_locus(std::int32_t type) { return locus_types::ismarker(type) && locus_types::basekind(type) != locus_types::empty_slot; }
// Loci with a value column: traits and computed variables.
inline bool value_locus(std::int32_t type) { return !locus_types::ismarker(type); }

}  // namespace

// Reorders the members of pedigree k in place in the order found by famsort. That order is worked
// out on copies with pedigree-relative links, and ped is written only after famsort succeeds, so
// on an error its members are as before. num and nfound of the pedigree must be set beforehand.
// Fewer than two members need no sorting and give err 0.
void pedsort(std::int32_t k, ped_class::Ped_data& ped, std::int32_t& err, std::int32_t plevel) {
  err = 0;
  const auto kk = ix(k);
  const std::int32_t base = ped.num[kk - 1];
  const std::int32_t n = ped.num[kk] - base;
  if (n < 2) return;
  // Holds the old records during the rewrite; without it, writing position 1 could destroy a
  // record that is still to be moved.
  ped_class::Ped_data tmp;
  if (!restructure::make_like(tmp, 1, n, ped)) {
    err = 1;
    return;
  }
  // Turns a dataset-wide link into a position from 1 to n; a link that leaves the pedigree becomes
  // missing.
  auto rel = [&](std::int32_t link) { return link == missing || link <= base || link > base + n ? missing : link - base; };
  std::vector<std::string> ids(ix(n + 1), std::string(ped_class::name_length, ' '));
  std::vector<std::int32_t> key1(ix(n + 1), 0), fa(ix(n + 1), missing), mo(ix(n + 1), missing);
  std::vector<std::int32_t> key2(ix(n + 1), 0), ord(ix(n + 1), 0);
  for (std::int32_t j = 1; j <= n; ++j) {
    const std::int32_t g = base + j;
    restructure::copy_member(ped, g, tmp, j);
    tmp.imztwin[ix(j)] = rel(ped.imztwin[ix(g)]);
    tmp.fa[ix(j)] = fa[ix(j)] = rel(ped.fa[ix(g)]);
    tmp.mo[ix(j)] = mo[ix(j)] = rel(ped.mo[ix(g)]);
    ids[ix(j)] = ped.id[ix(g)];
    key1[ix(j)] = j;
  }
  std::int32_t depth = 0;
  generations::famsort(ped.pedigree[kk], n, ped.nfound[kk], n, ids, key1, fa, mo, key2, ord, depth, err, plevel);
  if (err != 0) {
    ped_class::cleanup_peds(tmp);
    return;
  }
  std::vector<std::int32_t> newpos(ix(n + 1), 0);
  // ord gives the old position for a new one, while links need the inverse. With ord = 2 3 1,
  // newpos is 3 1 2, so a link to old member 3 becomes base + 2.
  for (std::int32_t u = 1; u <= n; ++u) newpos[ix(ord[ix(u)])] = u;
  auto moved = [&](std::int32_t link) { return link == missing ? missing : base + newpos[ix(link)]; };
  for (std::int32_t u = 1; u <= n; ++u) {
    const std::int32_t old = ord[ix(u)];
    const std::int32_t g = base + u;
    restructure::copy_member(tmp, old, ped, g);
    ped.imztwin[ix(g)] = moved(tmp.imztwin[ix(old)]);
    ped.fa[ix(g)] = moved(tmp.fa[ix(old)]);
    ped.mo[ix(g)] = moved(tmp.mo[ix(old)]);
  }
  ped_class::cleanup_peds(tmp);
}

int joinped(int unit_a, int unit_b, int mode, int first, int nwords, const std::vector<std::string>& words,
            std::int32_t nloci, const std::vector<std::string>& loc, const std::vector<std::int32_t>& locpos,
            const std::vector<std::int32_t>& loctyp, const std::vector<std::string>& locnotes,
            std::vector<double>& locstat, ped_class::Ped_data& work, bool chek, std::int32_t errdrop,
            std::int32_t plevel) {
  using restructure::unchanged;
  // 1. The chosen pedigrees.
  std::vector<std::int32_t> chosen;
  // Marks the merged pedigrees so that the final copy leaves them out; the merged one replaces
  // them.
  std::vector<std::uint8_t> taken(ix(work.nped + 1), 0);
  std::int32_t total = 0;
  for (std::int32_t p = 1; p <= work.nped; ++p) {
    if (work.actset[ix(p)] < 1) continue;
    bool match = false;
    // One matching word is enough. With no words nothing matches, so join_nonmatching then picks
    // all the active pedigrees.
    for (int w = first; w <= nwords && !match; ++w)
      if (ix(w) < words.size() && string_utilities::strfind(words[ix(w)], work.pedigree[ix(p)], 1)) match = true;
    // In join_nonmatching mode the right side is false and pedigrees without a match are taken; in
    // other modes those with a match are.
    if (match == (mode != join_nonmatching)) {
      chosen.push_back(p);
      taken[ix(p)] = 1;
      total += work.num[ix(p)] - work.num[ix(p - 1)];
    }
  }
  const auto nchosen = static_cast<std::int32_t>(chosen.size());
  // A merge needs at least two pedigrees.
  if (nchosen < 2) {
    outstream::line("There were " + formatter::iw(nchosen, 1) + " active pedigrees matching the merge list.");
    return unchanged;
  }
  std::string msg = "Merging pedigrees: ";
  for (std::int32_t p : chosen) msg += " " + trimmed(work.pedigree[ix(p)]);
  outstream::line(msg);

  // 4. All their members in one pedigree.
  ped_class::Ped_data tmp;
  // From here on tmp has to go through cleanup_peds before a return.
  if (!restructure::make_like(tmp, 1, total, work)) return unchanged;
  std::int32_t t = 0;
  for (std::int32_t p : chosen) {
    const std::int32_t base = work.num[ix(p - 1)];
    const std::int32_t size = work.num[ix(p)] - base;
    // Fixed before the member loop because t moves on with each member, while links need the
    // offset at which this pedigree starts. With base 10 and off 4, a link to member 12 becomes 6.
    const std::int32_t off = t;
    auto rel = [&](std::int32_t link) {
      return link == missing || link <= base || link > base + size ? missing : off + link - base;
    };
    for (std::int32_t j = 1; j <= size; ++j) {
      const std::int32_t g = base + j;
      ++t;
      restructure::copy_member(work, g, tmp, t);
      // Remembers the source pedigree, which origin needs to name a record in the messages.
      tmp.pedno[ix(t)] = p;
      tmp.imztwin[ix(t)] = rel(work.imztwin[ix(g)]);
      tmp.fa[ix(t)] = rel(work.fa[ix(g)]);
      tmp.mo[ix(t)] = rel(work.mo[ix(g)]);
      // Serves as the duplicate flag of the merge: 0 for a record to keep, 1 once it has been
      // folded into another.
      tmp.untyped[ix(t)] = 0;
    }
  }

  // 5. Filled-in genotypes would otherwise pass for data in the merge.
  for (std::int32_t l = 1; l <= nloci; ++l) {
    if (!genotype_locus(loctyp[ix(l)])) continue;
    const std::int32_t q = locpos[ix(l)];
    for (std::int32_t i = 1; i <= total; ++i)
      if (!ped_class::observed(i, q, tmp)) ped_class::put_geno(i, q, q + 1, tmp, missing, missing);
  }

  // 6. Groups of equal IDs.
  std::vector<std::string> ids(ix(total + 1));
  std::vector<std::int32_t> pos(ix(total + 1), 0);
  for (std::int32_t i = 1; i <= total; ++i) {
    ids[ix(i)] = tmp.id[ix(i)];
    pos[ix(i)] = i;
  }
  // Sorting brings equal IDs together, and pos carries along the record number in tmp. The listing
  // and the merge below both walk these runs from r to e - 1.
  sorts::csort(total, ids, pos);
  auto origin = [&](std::int32_t i) { return trimmed(work.pedigree[ix(tmp.pedno[ix(i)])]); };
  auto idof = [&](std::int32_t i) { return trimmed(tmp.id[ix(i)]); };

  if (plevel >= 1) {
    outstream::line("Common IDs on which to merge:");
    for (std::int32_t r = 1; r <= total;) {
      std::int32_t e = r + 1;
      while (e <= total && ids[ix(e)] == ids[ix(r)]) ++e;
      if (e - r >= 2)
        for (std::int32_t x = r; x < e; ++x) {
          const std::int32_t i = pos[ix(x)];
          std::string s = "   " + origin(i) + " " + idof(i);
          if (tmp.fa[ix(i)] != missing)
            s += " " + idof(tmp.fa[ix(i)]) + " " + idof(tmp.mo[ix(i)]);
          else
            s += " x x";
          s += formatter::free_text(wrsex(tmp.sex[ix(i)]));
          // At most the first four value columns are shown, fewer if the dataset has fewer.
          const std::int32_t nv = std::min<std::int32_t>(4, work.numloc[3]);
          for (std::int32_t q = 1; q <= nv; ++q) s += formatter::free_real(ped_class::plocus_el(tmp, i, q));
          s += formatter::free_text("...");
          outstream::line(s);
        }
      r = e;
    }
    outstream::line();
  }

  // 8. Every duplicate into the first record of its group.
  std::vector<std::int32_t> redirect(ix(total + 1));
  // Maps a record to the one that stands for it, at first itself. One lookup is enough, since a
  // record belongs to one ID group and the kept record of a group is never redirected.
  for (std::int32_t i = 0; i <= total; ++i) redirect[ix(i)] = i;
  auto resolve = [&](std::int32_t link) { return link == missing ? missing : redirect[ix(link)]; };
  // Conflicts are collected instead of ending the loop at the first, so the user sees them
  // together; the values being merged lie in tmp, not in work.
  bool bad = false;
  for (std::int32_t r = 1; r <= total;) {
    std::int32_t e = r + 1;
    while (e <= total && ids[ix(e)] == ids[ix(r)]) ++e;
    // The record that survives for this ID; gaps in it are filled from the duplicates in sorted
    // order, so the first known value is the one later duplicates are compared with.
    const std::int32_t keep = pos[ix(r)];
    const std::string shared = trimmed(ids[ix(r)]);
    for (std::int32_t x = r + 1; x < e; ++x) {
      const std::int32_t dup = pos[ix(x)];
      tmp.untyped[ix(dup)] = 1;
      // The changed ID sets the folded record apart from the kept one. The group is still
      // recognised because ids holds separate copies of the names.
      text::assign(tmp.id[ix(dup)], shared + "[D]");
      redirect[ix(dup)] = keep;
      // Parents are taken over as a pair, and only if the kept record has no father. The numbers
      // copied may point to duplicates; moved sorts that out later.
      if (tmp.fa[ix(keep)] == missing) {
        if (tmp.fa[ix(dup)] != missing) {
          tmp.fa[ix(keep)] = tmp.fa[ix(dup)];
          tmp.mo[ix(keep)] = tmp.mo[ix(dup)];
        }
      } else if (tmp.fa[ix(dup)] != missing) {
        // Compared through the merge, so that parents merged earlier count as one.
        const std::int32_t fk = resolve(tmp.fa[ix(keep)]), fd = resolve(tmp.fa[ix(dup)]);
        const std::int32_t mk = resolve(tmp.mo[ix(keep)]), md = resolve(tmp.mo[ix(dup)]);
        // IDs are compared, not record numbers, because the parents' own group may come later in
        // the loop, when their records are still separate but carry the same ID. For groups
        // already merged, resolve has replaced a renamed duplicate by its kept record.
        if (tmp.id[ix(fk)] != tmp.id[ix(fd)] || tmp.id[ix(mk)] != tmp.id[ix(md)]) {
          bad = true;
          outstream::line("ERROR:  Unable to merge pedigrees because parents of " + shared + " are inconsistent.");
          for (std::int32_t who : {keep, dup})
            outstream::line("       " + origin(who) + " " + idof(who) + " " + idof(resolve(tmp.fa[ix(who)])) + " " +
                            idof(resolve(tmp.mo[ix(who)])));
        }
      }
      // An unknown sex is filled from the duplicate; two known sexes must agree.
      if (tmp.sex[ix(keep)] == missing) {
        tmp.sex[ix(keep)] = tmp.sex[ix(dup)];
      } else if (tmp.sex[ix(dup)] != missing && tmp.sex[ix(dup)] != tmp.sex[ix(keep)]) {
        bad = true;
        outstream::line("ERROR:  Unable to merge pedigrees because sexes for " + shared + " are inconsistent.");
      }
      for (std::int32_t l = 17; l <= nloci; ++l) {
        const std::int32_t type = loctyp[ix(l)];
        const std::int32_t q = locpos[ix(l)];
        const std::string conflict = "ERROR:  Unable to merge pedigrees because data for " + shared + " at " +
                                     text::quoted(loc[ix(l)]) + " are inconsistent.";
        if (value_locus(type)) {
          if (q < 1 || q > tmp.plocus_cols) continue;
          // A reference into tmp, so the assignment below fills the kept record itself. Two known
          // values must be exactly equal; there is no tolerance.
          double& vk = ped_class::plocus_el(tmp, keep, q);
          const double vd = ped_class::plocus_el(tmp, dup, q);
          if (vk == basics::missing_real) {
            vk = vd;
          } else if (vd != basics::missing_real && vd != vk) {
            bad = true;
            outstream::line(conflict);
            if (plevel >= 0)
              outstream::line("       " + formatter::fw(vk, 12, 6) + " versus " + formatter::fw(vd, 12, 6));
          }
        } else if (genotype_locus(type)) {
          std::int32_t d1, d2, k1, k2;
          ped_class::get_geno(dup, q, q + 1, tmp, d1, d2);
          // A duplicate without a genotype has nothing to add and cannot conflict.
          if (d1 == missing) continue;
          ped_class::get_geno(keep, q, q + 1, tmp, k1, k2);
          if (k1 == missing) {
            ped_class::put_geno(keep, q, q + 1, tmp, d1, d2);
          } else if (k1 != d1 || k2 != d2) {
            bad = true;
            outstream::line(conflict);
          }
        }
      }
    }
    r = e;
  }
  if (bad) {
    outstream::line("Pedigree file not changed.");
    ped_class::cleanup_peds(tmp);
    return unchanged;
  }

  // 10. The joined pedigree without the merged duplicates.
  std::vector<std::int32_t> newpos(ix(total + 1), 0);
  std::int32_t kept = 0;
  for (std::int32_t i = 1; i <= total; ++i)
    if (!tmp.untyped[ix(i)]) newpos[ix(i)] = ++kept;
  ped_class::Ped_data joined;
  if (!restructure::make_like(joined, 1, kept, work)) {
    ped_class::cleanup_peds(tmp);
    return unchanged;
  }
  // Goes through redirect first, because a folded record has no new position: in the example a
  // link to 4 leads to 2 and a link to 5 becomes 4.
  auto moved = [&](std::int32_t link) { return link == missing ? missing : newpos[ix(redirect[ix(link)])]; };
  std::int32_t nf = 0;
  for (std::int32_t i = 1; i <= total; ++i) {
    const std::int32_t u = newpos[ix(i)];
    if (u == 0) continue;
    restructure::copy_member(tmp, i, joined, u);
    joined.pedno[ix(u)] = 1;  // the check names members by their pedigree
    joined.fa[ix(u)] = moved(tmp.fa[ix(i)]);
    joined.mo[ix(u)] = moved(tmp.mo[ix(i)]);
    const std::int32_t tw = moved(tmp.imztwin[ix(i)]);
    // A twin link can end at its own record once the two records it joined have been merged; it is
    // then dropped.
    joined.imztwin[ix(u)] = tw == u ? missing : tw;
    // Counted afresh, since a founder in one pedigree may have received parents from its duplicate
    // in another.
    if (joined.fa[ix(u)] == missing) ++nf;
  }
  ped_class::cleanup_peds(tmp);
  joined.pedigree[1] = work.pedigree[ix(chosen.front())];
  // The bounds and the founder count have to be in place before pedsort, which reads them.
  joined.num[0] = 0;
  joined.num[1] = kept;
  joined.nfound[1] = nf;
  joined.actset[1] = 1;
  joined.nped = 1;
  joined.maxsiz = joined.maxact = kept;

  std::int32_t err = 0;
  // The records still follow the source pedigrees, so founders of a later pedigree stand behind
  // non-founders of an earlier one.
  pedsort(1, joined, err, plevel);
  if (err != 0) {
    outstream::line("Pedigree file not changed.");
    ped_class::cleanup_peds(joined);
    return unchanged;
  }
  // The check runs on the joined pedigree alone, as pedigree 1. A single problem abandons the
  // merge before the store is opened.
  if (chek) {
    std::int32_t ndiscard = 0, nproblems = 0;
    mendel_check::check(1, nloci, loc, loctyp, locpos, locnotes, locstat, joined, errdrop, ndiscard, nproblems, -1);
    if (nproblems >= 1) {
      outstream::line("Pedigree file not changed.");
      ped_class::cleanup_peds(joined);
      return unchanged;
    }
  }

  restructure::Store store;
  if (!restructure::open(store, unit_a, unit_b)) {
    ped_class::cleanup_peds(joined);
    return unchanged;
  }
  // The joined pedigree is written first and so leads the new order; the others follow in their
  // old order, inactive ones included.
  restructure::copy(store, 1, joined);
  for (std::int32_t p = 1; p <= work.nped; ++p)
    if (!taken[ix(p)]) restructure::copy(store, p, work);
  ped_class::cleanup_peds(joined);
  // The merge is reported only if the rebuild succeeded; other outcomes go to the caller as the
  // status.
  const int status = restructure::reload(store, work);
  if (status == restructure::rebuilt)
    outstream::line("Merged " + formatter::iw(nchosen, 6) + " pedigrees into one.");
  return status;
}

}  // namespace joinped
