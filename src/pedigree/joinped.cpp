#include "pedigree/joinped.hpp"

#include <algorithm>

#include "checks/mendel_check.hpp"
#include "checks/wrsex.hpp"
#include "dataset/locus_types.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/sorts.hpp"
#include "foundations/string_utilities.hpp"
#include "foundations/text.hpp"
#include "pedigree/generations.hpp"
#include "pedigree/restructure.hpp"

namespace {

using basics::missing;

inline std::size_t uz(std::int64_t v) { return static_cast<std::size_t>(v); }

std::string trimmed(std::string_view s) { return std::string(text::rtrim(s)); }

// The genotype loci of a rebuild: markers of every kind, dropped or not.
inline bool genotype_locus(std::int32_t type) { return locus_types::ismarker(type) && locus_types::basekind(type) != locus_types::empty_slot; }
// Loci with a value column: traits and computed variables.
inline bool value_locus(std::int32_t type) { return !locus_types::ismarker(type); }

}  // namespace

void pedsort(std::int32_t k, ped_class::Ped_data& ped, std::int32_t& err, std::int32_t plevel) {
  err = 0;
  const auto kk = uz(k);
  const std::int32_t base = ped.num[kk - 1];
  const std::int32_t n = ped.num[kk] - base;
  if (n < 2) return;
  ped_class::Ped_data tmp;
  if (!restructure::make_like(tmp, 1, n, ped)) {
    err = 1;
    return;
  }
  auto rel = [&](std::int32_t link) { return link == missing || link <= base || link > base + n ? missing : link - base; };
  std::vector<std::string> ids(uz(n + 1), std::string(ped_class::name_length, ' '));
  std::vector<std::int32_t> key1(uz(n + 1), 0), fa(uz(n + 1), missing), mo(uz(n + 1), missing);
  std::vector<std::int32_t> key2(uz(n + 1), 0), ord(uz(n + 1), 0);
  for (std::int32_t j = 1; j <= n; ++j) {
    const std::int32_t g = base + j;
    restructure::copy_member(ped, g, tmp, j);
    tmp.imztwin[uz(j)] = rel(ped.imztwin[uz(g)]);
    tmp.fa[uz(j)] = fa[uz(j)] = rel(ped.fa[uz(g)]);
    tmp.mo[uz(j)] = mo[uz(j)] = rel(ped.mo[uz(g)]);
    ids[uz(j)] = ped.id[uz(g)];
    key1[uz(j)] = j;
  }
  std::int32_t depth = 0;
  famsort(ped.pedigree[kk], n, ped.nfound[kk], n, ids, key1, fa, mo, key2, ord, depth, err, plevel);
  if (err != 0) {
    ped_class::cleanup_peds(tmp);
    return;
  }
  std::vector<std::int32_t> newpos(uz(n + 1), 0);
  for (std::int32_t u = 1; u <= n; ++u) newpos[uz(ord[uz(u)])] = u;
  auto moved = [&](std::int32_t link) { return link == missing ? missing : base + newpos[uz(link)]; };
  for (std::int32_t u = 1; u <= n; ++u) {
    const std::int32_t old = ord[uz(u)];
    const std::int32_t g = base + u;
    restructure::copy_member(tmp, old, ped, g);
    ped.imztwin[uz(g)] = moved(tmp.imztwin[uz(old)]);
    ped.fa[uz(g)] = moved(tmp.fa[uz(old)]);
    ped.mo[uz(g)] = moved(tmp.mo[uz(old)]);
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
  std::vector<std::uint8_t> taken(uz(work.nped + 1), 0);
  std::int32_t total = 0;
  for (std::int32_t p = 1; p <= work.nped; ++p) {
    if (work.actset[uz(p)] < 1) continue;
    bool match = false;
    for (int w = first; w <= nwords && !match; ++w)
      if (uz(w) < words.size() && string_utilities::strfind(words[uz(w)], work.pedigree[uz(p)], 1)) match = true;
    if (match == (mode != join_nonmatching)) {
      chosen.push_back(p);
      taken[uz(p)] = 1;
      total += work.num[uz(p)] - work.num[uz(p - 1)];
    }
  }
  const auto nchosen = static_cast<std::int32_t>(chosen.size());
  if (nchosen < 2) {
    outstream::line("There were " + formatter::iw(nchosen, 1) + " active pedigrees matching the merge list.");
    return unchanged;
  }
  std::string msg = "Merging pedigrees: ";
  for (std::int32_t p : chosen) msg += " " + trimmed(work.pedigree[uz(p)]);
  outstream::line(msg);

  // 4. All their members in one pedigree.
  ped_class::Ped_data tmp;
  if (!restructure::make_like(tmp, 1, total, work)) return unchanged;
  std::int32_t t = 0;
  for (std::int32_t p : chosen) {
    const std::int32_t base = work.num[uz(p - 1)];
    const std::int32_t size = work.num[uz(p)] - base;
    const std::int32_t off = t;
    auto rel = [&](std::int32_t link) {
      return link == missing || link <= base || link > base + size ? missing : off + link - base;
    };
    for (std::int32_t j = 1; j <= size; ++j) {
      const std::int32_t g = base + j;
      ++t;
      restructure::copy_member(work, g, tmp, t);
      tmp.pedno[uz(t)] = p;
      tmp.imztwin[uz(t)] = rel(work.imztwin[uz(g)]);
      tmp.fa[uz(t)] = rel(work.fa[uz(g)]);
      tmp.mo[uz(t)] = rel(work.mo[uz(g)]);
      tmp.untyped[uz(t)] = 0;
    }
  }

  // 5. Filled-in genotypes would otherwise pass for data in the merge.
  for (std::int32_t l = 1; l <= nloci; ++l) {
    if (!genotype_locus(loctyp[uz(l)])) continue;
    const std::int32_t q = locpos[uz(l)];
    for (std::int32_t i = 1; i <= total; ++i)
      if (!ped_class::observed(i, q, tmp)) ped_class::put_geno(i, q, q + 1, tmp, missing, missing);
  }

  // 6. Groups of equal IDs.
  std::vector<std::string> ids(uz(total + 1));
  std::vector<std::int32_t> pos(uz(total + 1), 0);
  for (std::int32_t i = 1; i <= total; ++i) {
    ids[uz(i)] = tmp.id[uz(i)];
    pos[uz(i)] = i;
  }
  sorts::csort(total, ids, pos);
  auto origin = [&](std::int32_t i) { return trimmed(work.pedigree[uz(tmp.pedno[uz(i)])]); };
  auto idof = [&](std::int32_t i) { return trimmed(tmp.id[uz(i)]); };

  if (plevel >= 1) {
    outstream::line("Common IDs on which to merge:");
    for (std::int32_t r = 1; r <= total;) {
      std::int32_t e = r + 1;
      while (e <= total && ids[uz(e)] == ids[uz(r)]) ++e;
      if (e - r >= 2)
        for (std::int32_t x = r; x < e; ++x) {
          const std::int32_t i = pos[uz(x)];
          std::string s = "   " + origin(i) + " " + idof(i);
          if (tmp.fa[uz(i)] != missing)
            s += " " + idof(tmp.fa[uz(i)]) + " " + idof(tmp.mo[uz(i)]);
          else
            s += " x x";
          s += formatter::free_text(wrsex(tmp.sex[uz(i)]));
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
  std::vector<std::int32_t> redirect(uz(total + 1));
  for (std::int32_t i = 0; i <= total; ++i) redirect[uz(i)] = i;
  auto resolve = [&](std::int32_t link) { return link == missing ? missing : redirect[uz(link)]; };
  bool bad = false;
  for (std::int32_t r = 1; r <= total;) {
    std::int32_t e = r + 1;
    while (e <= total && ids[uz(e)] == ids[uz(r)]) ++e;
    const std::int32_t keep = pos[uz(r)];
    const std::string shared = trimmed(ids[uz(r)]);
    for (std::int32_t x = r + 1; x < e; ++x) {
      const std::int32_t dup = pos[uz(x)];
      tmp.untyped[uz(dup)] = 1;
      text::assign(tmp.id[uz(dup)], shared + "[D]");
      redirect[uz(dup)] = keep;
      if (tmp.fa[uz(keep)] == missing) {
        if (tmp.fa[uz(dup)] != missing) {
          tmp.fa[uz(keep)] = tmp.fa[uz(dup)];
          tmp.mo[uz(keep)] = tmp.mo[uz(dup)];
        }
      } else if (tmp.fa[uz(dup)] != missing) {
        // Compared through the merge, so that parents merged earlier count as one.
        const std::int32_t fk = resolve(tmp.fa[uz(keep)]), fd = resolve(tmp.fa[uz(dup)]);
        const std::int32_t mk = resolve(tmp.mo[uz(keep)]), md = resolve(tmp.mo[uz(dup)]);
        if (tmp.id[uz(fk)] != tmp.id[uz(fd)] || tmp.id[uz(mk)] != tmp.id[uz(md)]) {
          bad = true;
          outstream::line("ERROR:  Unable to merge pedigrees because parents of " + shared + " are inconsistent.");
          for (std::int32_t who : {keep, dup})
            outstream::line("       " + origin(who) + " " + idof(who) + " " + idof(resolve(tmp.fa[uz(who)])) + " " +
                            idof(resolve(tmp.mo[uz(who)])));
        }
      }
      if (tmp.sex[uz(keep)] == missing) {
        tmp.sex[uz(keep)] = tmp.sex[uz(dup)];
      } else if (tmp.sex[uz(dup)] != missing && tmp.sex[uz(dup)] != tmp.sex[uz(keep)]) {
        bad = true;
        outstream::line("ERROR:  Unable to merge pedigrees because sexes for " + shared + " are inconsistent.");
      }
      for (std::int32_t l = 17; l <= nloci; ++l) {
        const std::int32_t type = loctyp[uz(l)];
        const std::int32_t q = locpos[uz(l)];
        const std::string conflict = "ERROR:  Unable to merge pedigrees because data for " + shared + " at " +
                                     text::quoted(loc[uz(l)]) + " are inconsistent.";
        if (value_locus(type)) {
          if (q < 1 || q > tmp.plocus_cols) continue;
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
  std::vector<std::int32_t> newpos(uz(total + 1), 0);
  std::int32_t kept = 0;
  for (std::int32_t i = 1; i <= total; ++i)
    if (!tmp.untyped[uz(i)]) newpos[uz(i)] = ++kept;
  ped_class::Ped_data joined;
  if (!restructure::make_like(joined, 1, kept, work)) {
    ped_class::cleanup_peds(tmp);
    return unchanged;
  }
  auto moved = [&](std::int32_t link) { return link == missing ? missing : newpos[uz(redirect[uz(link)])]; };
  std::int32_t nf = 0;
  for (std::int32_t i = 1; i <= total; ++i) {
    const std::int32_t u = newpos[uz(i)];
    if (u == 0) continue;
    restructure::copy_member(tmp, i, joined, u);
    joined.pedno[uz(u)] = 1;  // the check names members by their pedigree
    joined.fa[uz(u)] = moved(tmp.fa[uz(i)]);
    joined.mo[uz(u)] = moved(tmp.mo[uz(i)]);
    const std::int32_t tw = moved(tmp.imztwin[uz(i)]);
    joined.imztwin[uz(u)] = tw == u ? missing : tw;
    if (joined.fa[uz(u)] == missing) ++nf;
  }
  ped_class::cleanup_peds(tmp);
  joined.pedigree[1] = work.pedigree[uz(chosen.front())];
  joined.num[0] = 0;
  joined.num[1] = kept;
  joined.nfound[1] = nf;
  joined.actset[1] = 1;
  joined.nped = joined.nact = 1;
  joined.maxsiz = joined.maxact = kept;

  std::int32_t err = 0;
  pedsort(1, joined, err, plevel);
  if (err != 0) {
    outstream::line("Pedigree file not changed.");
    ped_class::cleanup_peds(joined);
    return unchanged;
  }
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
  restructure::copy(store, 1, joined);
  for (std::int32_t p = 1; p <= work.nped; ++p)
    if (!taken[uz(p)]) restructure::copy(store, p, work);
  ped_class::cleanup_peds(joined);
  const int status = restructure::reload(store, work);
  if (status == restructure::rebuilt)
    outstream::line("Merged " + formatter::iw(nchosen, 6) + " pedigrees into one.");
  return status;
}
