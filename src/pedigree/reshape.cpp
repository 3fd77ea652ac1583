/*
 * Rebuilds a dataset as simpler pedigrees or renames it in place. nuclear and wricas read work and
 * write every output pedigree into a restructure::Store, begin first and then member for its
 * records in order; reload is called on work only after the last pedigree, so indices taken from
 * work hold throughout the loop. nuclear finds family boundaries with the same comparison of
 * neighbouring parents as countships and hands each run to onefam. uniqid uses no store and
 * overwrites names and IDs directly.
 */
#include "pedigree/reshape.hpp"

#include <string>
#include <vector>

#include "dataset/pedigree_data.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"

using numwords::makeind;

namespace reshape {

namespace {
using basics::missing;
using basics::ix;
}  // namespace

// Compares each non-founder only with the one before it, so a couple whose children are not stored
// side by side counts once per run: parents (1,2), (1,2), (3,4), (1,2) give 3.
std::int32_t countships(std::int32_t ped, const ped_class::Ped_data& work) {
  const auto pp = ix(ped);
  const std::int32_t base = work.num[pp - 1];
  const std::int32_t n = work.num[pp] - base;
  std::int32_t ships = 0, pf = 0, pm = 0;
  for (std::int32_t j = work.nfound[pp] + 1; j <= n; ++j) {
    const auto g = ix(base + j);
    // The test on ships opens the first run whatever its parents are, since pf and pm hold no
    // couple yet.
    if (ships == 0 || work.fa[g] != pf || work.mo[g] != pm) {
      ++ships;
      pf = work.fa[g];
      pm = work.mo[g];
    }
  }
  return ships;
}

void onefam(restructure::Store& store, int mode, std::int32_t maxsib1, std::int32_t ped,
            const ped_class::Ped_data& work, std::int32_t fam, std::int32_t f, std::int32_t m, std::int32_t first,
            std::int32_t last) {
  const auto pp = ix(ped);
  const std::int32_t base = work.num[pp - 1];
  const std::int32_t nf = work.nfound[pp];
  std::string name = work.pedigree[pp];
  makeind(1, fam, static_cast<int>(text::len_trim(name)), 25, name);
  // maxsib1 is one less than the number of children wanted: with first = 10 and maxsib1 = 1,
  // children 10 and 11 are kept. maxsib1 = -1 puts lastkid at 9 and nkids at 0, which leaves the
  // parents without children.
  const std::int32_t lastkid = last < first + maxsib1 ? last : first + maxsib1;
  const std::int32_t nkids = lastkid >= first ? lastkid - first + 1 : 0;
  // Founders are stored first, so a position above nf means that this parent has parents of its
  // own to write.
  const bool fgp = mode == nuclear_grandparents && f - base > nf;
  const bool mgp = mode == nuclear_grandparents && m - base > nf;
  // A parent whose parents are written is no longer a founder and two grandparents replace it: 2 -
  // 1 + 2 = 3 founders for one side, 4 for both.
  const std::int32_t nfound = 2 + (fgp ? 1 : 0) + (mgp ? 1 : 0);
  const std::int32_t ngp = (fgp ? 2 : 0) + (mgp ? 2 : 0);
  const std::int32_t size = ngp + 2 + nkids;
  const std::int32_t o = restructure::begin(store, name, work.pedigree[pp], true, work.actset[pp], size, nfound);
  // Positions within the family, by the order of the records.
  std::int32_t pos = 0, pf1 = 0, pf2 = 0, pm1 = 0, pm2 = 0;
  if (fgp) {
    pf1 = ++pos;
    pf2 = ++pos;
    restructure::member(store, work, work.fa[ix(f)], missing, missing, missing, 1);
    restructure::member(store, work, work.mo[ix(f)], missing, missing, missing, 2);
  }
  if (mgp) {
    pm1 = ++pos;
    pm2 = ++pos;
    restructure::member(store, work, work.fa[ix(m)], missing, missing, missing, 1);
    restructure::member(store, work, work.mo[ix(m)], missing, missing, missing, 2);
  }
  // Position 0 marks a grandparent that was not written and becomes missing; other positions are
  // shifted by the family's offset o.
  auto at = [&](std::int32_t p) { return p == 0 ? missing : o + p; };
  std::int32_t posf = 0, posm = 0;
  // Founders must precede non-founders to agree with nfound. When only the father has written
  // parents, the mother is a founder and goes before him; in the other cases father then mother
  // already fits.
  if (fgp && !mgp) {
    posm = ++pos;
    restructure::member(store, work, m, missing, missing, missing, 2);
    posf = ++pos;
    restructure::member(store, work, f, missing, at(pf1), at(pf2), 1);
  } else {
    posf = ++pos;
    restructure::member(store, work, f, missing, at(pf1), at(pf2), 1);
    posm = ++pos;
    restructure::member(store, work, m, missing, at(pm1), at(pm2), 2);
  }
  for (std::int32_t c = first; c <= lastkid; ++c) {
    const std::int32_t t = work.imztwin[ix(c)];
    // pos is still the last position written, so child c takes pos + 1 and its twin lies t - c
    // further on: pos = 2, c = 12 and t = 13 give o + 4. A twin cut off by the sibship limit is
    // dropped, as its record is not written.
    const std::int32_t twin = t != missing && t >= first && t <= lastkid ? o + pos + 1 + (t - c) : missing;
    ++pos;
    restructure::member(store, work, c, twin, at(posf), at(posm), work.sex[ix(c)]);
  }
}

int nuclear(int unit_a, int unit_b, int mode, std::int32_t maxsib, ped_class::Ped_data& work) {
  // Two members of a pedigree are the parents, so maxsiz - 2 children is a limit that no sibship
  // exceeds.
  if (maxsib < 0 || maxsib >= work.maxsiz - 1) maxsib = work.maxsiz - 2;
  restructure::Store store;
  if (!restructure::open(store, unit_a, unit_b)) return restructure::unchanged;
  std::int32_t total = 0;
  for (std::int32_t p = 1; p <= work.nped; ++p) {
    const auto pp = ix(p);
    const std::int32_t ships = work.actset[pp] >= 1 ? countships(p, work) : 0;
    // A pedigree with one sibship adds 1 to the total although it is copied whole; an inactive one
    // adds 0.
    if (ships < 2) {
      total += ships;
      restructure::copy(store, p, work);
      continue;
    }
    const std::int32_t base = work.num[pp - 1];
    const std::int32_t n = work.num[pp] - base;
    std::int32_t fam = 0;
    // j is relative to the pedigree while g and e are dataset indices. The bound on e is tested
    // before the parents are compared, so a run never reaches into the next pedigree. A run from g
    // = 14 to e = 16 moves j on by 3.
    for (std::int32_t j = work.nfound[pp] + 1; j <= n;) {
      const std::int32_t g = base + j;
      std::int32_t e = g;
      while (e + 1 <= base + n && work.fa[ix(e + 1)] == work.fa[ix(g)] && work.mo[ix(e + 1)] == work.mo[ix(g)]) ++e;
      onefam(store, mode, maxsib - 1, p, work, ++fam, work.fa[ix(g)], work.mo[ix(g)], g, e);
      j += e - g + 1;
    }
    total += fam;
  }
  const int status = restructure::reload(store, work);
  if (status != restructure::rebuilt) return status;
  restructure::report_collisions(store);
  outstream::line("Extracted " + formatter::iw(total, 6) + " nuclear families.");
  return status;
}

int wricas(int mode, int naming, int unit_a, int unit_b, std::int32_t traitcol, ped_class::Ped_data& work) {
  if (traitcol < 1 || traitcol > work.numloc[3] || traitcol > work.plocus_cols) {
    outstream::line("ERROR: Need to specify caseness trait.");
    return restructure::unchanged;
  }
  restructure::Store store;
  if (!restructure::open(store, unit_a, unit_b)) return restructure::unchanged;
  constexpr std::int32_t is_free = 1, is_case = 2, is_blocked = 3;
  std::vector<std::int32_t> state;
  std::int32_t ncases = 0;
  for (std::int32_t p = 1; p <= work.nped; ++p) {
    const auto pp = ix(p);
    if (work.actset[pp] < 1) {
      restructure::copy(store, p, work);
      continue;
    }
    const std::int32_t base = work.num[pp - 1];
    const std::int32_t n = work.num[pp] - base;
    const std::int32_t nf = work.nfound[pp] < n ? work.nfound[pp] : n;
    auto typed = [&](std::int32_t j) { return ped_class::plocus_el(work, base + j, traitcol) != basics::missing_real; };
    state.assign(ix(n + 1), is_free);
    for (std::int32_t j = 1; j <= n; ++j) {
      if (mode == cases_all || j <= nf) {
        state[ix(j)] = typed(j) ? is_case : is_free;
        continue;
      }
      // The parents' states are read here, so this choice relies on parents being stored before
      // their children.
      const std::int32_t f = work.fa[ix(base + j)] - base, m = work.mo[ix(base + j)] - base;
      if (state[ix(f)] == is_free && state[ix(m)] == is_free) {
        // Taking a child blocks both parents, which shuts out its later full and half siblings,
        // and a blocked member blocks its own children in turn. A child without a value whose
        // parents are free stays free, so its children can still be taken.
        if (typed(j)) {
          state[ix(j)] = is_case;
          state[ix(f)] = state[ix(m)] = is_blocked;
        }
      } else {
        state[ix(j)] = is_blocked;
      }
    }
    std::int32_t within = 0;
    for (std::int32_t j = 1; j <= n; ++j) {
      if (state[ix(j)] != is_case) continue;
      ++ncases;
      std::string name = work.pedigree[pp];
      if (naming == cases_new_name) makeind(1, ++within, static_cast<int>(text::len_trim(name)), 10, name);
      restructure::begin(store, name, work.pedigree[pp], naming == cases_new_name, work.actset[pp], 1, 1);
      restructure::member(store, work, base + j, missing, missing, missing, work.sex[ix(base + j)]);
    }
  }
  const int status = restructure::reload(store, work);
  if (status != restructure::rebuilt) return status;
  restructure::report_collisions(store);
  outstream::line("Extracted " + formatter::iw(ncases, 6) + " cases.");
  return status;
}

void uniqid(int mode, ped_class::Ped_data& work, std::int32_t plevel) {
  if (plevel >= 1) {
    outstream::line();
    outstream::line("Original_ID   New_ID");
  }
  std::int32_t digits = 0;
  // Counts the decimal digits of maxsiz: 999 has three and keeps step at 1000, 1000 has four and
  // gives 10000. Positions therefore stay below step and the ID ranges of two pedigrees cannot
  // overlap; member 3 of pedigree 2 becomes 2003 at step 1000.
  for (std::int64_t v = work.maxsiz; v > 0; v /= 10) ++digits;
  std::int64_t step = 1000;
  if (digits > 3) {
    step = 1;
    for (std::int32_t d = 0; d < digits; ++d) step *= 10;
  }
  std::int32_t k = 0;
  std::int64_t before = 0;
  for (std::int32_t p = 1; p <= work.nped; ++p) {
    const auto pp = ix(p);
    if (work.actset[pp] < 1) continue;
    ++k;
    const std::int32_t base = work.num[pp - 1];
    const std::int32_t n = work.num[pp] - base;
    const std::int64_t start = mode == uniq_sequential ? before : k * step;
    for (std::int32_t q = 1; q <= n; ++q) {
      const auto g = ix(base + q);
      if (plevel >= 1)
        outstream::line(std::string(text::trim(work.pedigree[pp])) + " " + std::string(text::trim(work.id[g])) + " " +
                        formatter::iw(k, 10) + formatter::iw(start + q, 10));
      work.id[g] = text::pad(std::to_string(start + q), ped_class::name_length);
    }
    // The pedigree is renamed after its members because the listing prints its old name on each
    // line.
    work.pedigree[pp] = text::pad(std::to_string(k), ped_class::name_length);
    before += n;
  }
  // Names and IDs have changed, so a lookup table built from the old ones no longer matches.
  pedigree_data::hashtab.uptodate = false;
  outstream::line();
  outstream::line("Renamed " + formatter::iw(k, 5) + " pedigrees.");
}

}  // namespace reshape
