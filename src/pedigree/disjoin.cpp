/*
 * Rewrites the dataset through a store so that unconnected families in one pedigree become
 * separate pedigrees. For an active pedigree the parent links are turned into component numbers,
 * and the members of one component after another are written with their links renumbered.
 * Pedigrees that need no split are copied at their turn, which keeps the dataset order. work is
 * read throughout the loop and handed to reload only at the end, so the store must be complete by
 * then.
 */
#include "pedigree/disjoin.hpp"

#include <string>
#include <vector>

#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "dataset/generations.hpp"
#include "input/restructure.hpp"
#include "sampling/sampler_state.hpp"

using numwords::makeind;

namespace disjoin {

namespace {
using basics::missing;
using basics::ix;
}  // namespace

int disjoin(int unit_a, int unit_b, ped_class::Ped_data& work, std::int32_t plevel) {
  restructure::Store store;
  if (!restructure::open(store, unit_a, unit_b)) return restructure::unchanged;
  std::vector<std::int32_t> fa, mo, tw, newpos, order;
  generations::Comptable comp;
  std::int32_t extracted = 0, seen = 0;
  for (std::int32_t p = 1; p <= work.nped; ++p) {
    const auto pp = ix(p);
    if (work.actset[pp] < 1) {
      restructure::copy(store, p, work);
      continue;
    }
    ++seen;
    const std::int32_t base = work.num[pp - 1];
    const std::int32_t n = work.num[pp] - base;
    const std::int32_t nf = work.nfound[pp];
    // These defaults stand for a pedigree of fewer than two members, which cannot be split and
    // skips the component search.
    std::int32_t ncomp = 1, maxsize = n;
    if (n >= 2) {
      sampler_state::workpointers(p, work, fa, mo, tw);
      generations::connect(n, fa, mo, comp, ncomp, maxsize);
    }
    if (plevel >= 1)
      outstream::line("Pedigree " + text::pad(work.pedigree[pp], 25) + " written out as " + formatter::iw(ncomp, 4) +
                      " pedigrees.");
    // Undivided active pedigrees count as one part: three pedigrees with 1, 1 and 4 parts are
    // reported as 6 extracted from 3.
    extracted += ncomp;
    if (ncomp <= 1) {
      restructure::copy(store, p, work);
      continue;
    }
    newpos.assign(ix(n + 1), 0);
    // Twin links of founders too: workpointers leaves them out.
    auto twin_of = [&](std::int32_t j) {
      const std::int32_t t = work.imztwin[ix(base + j)];
      return t == missing || t <= base || t > base + n ? 0 : t - base;
    };
    for (std::int32_t c = 1; c <= ncomp; ++c) {
      // Founders go in first, then non-founders, both in their old order. A parent that preceded
      // its child therefore still does, and cf is the founder count of the part.
      order.assign(1, 0);
      std::int32_t cf = 0;
      for (std::int32_t j = 1; j <= nf && j <= n; ++j)
        if (comp[ix(j)][1] == c) {
          order.push_back(j);
          ++cf;
        }
      for (std::int32_t j = nf + 1; j <= n; ++j)
        if (comp[ix(j)][1] == c) order.push_back(j);
      const auto size = static_cast<std::int32_t>(order.size()) - 1;
      // newpos is shared by the parts and filled only for the current one, so it may be read only
      // for members of part c; moved checks that first.
      for (std::int32_t u = 1; u <= size; ++u) newpos[ix(order[ix(u)])] = u;
      std::string name = work.pedigree[pp];
      makeind(1, c, static_cast<int>(text::len_trim(name)), 10, name);
      if (plevel >= 2) outstream::line("Created pedigree " + text::pad(name, 25));
      const std::int32_t o = restructure::begin(store, name, work.pedigree[pp], true, work.actset[pp], size, cf);
      // Links in the store are numbered across pedigrees. If part c holds members 3 and 7 and o is
      // 40, a link to 7 becomes 42, while a link to a member of another part becomes missing.
      auto moved = [&](std::int32_t j) { return j == 0 || j == missing || comp[ix(j)][1] != c ? missing : o + newpos[ix(j)]; };
      for (std::int32_t u = 1; u <= size; ++u) {
        const std::int32_t j = order[ix(u)];
        const std::int32_t g = base + j;
        const std::int32_t twin = moved(twin_of(j));
        if (j <= nf)
          restructure::member(store, work, g, twin, missing, missing, work.sex[ix(g)]);
        else
          restructure::member(store, work, g, twin, moved(fa[ix(j)]), moved(mo[ix(j)]), work.sex[ix(g)]);
      }
    }
  }
  const int status = restructure::reload(store, work);
  if (status != restructure::rebuilt) return status;
  restructure::report_collisions(store);
  outstream::line("Extracted " + formatter::iw(extracted, 6) + " component pedigrees from " + formatter::iw(seen, 6) +
                  " pedigrees.");
  return status;
}

}  // namespace disjoin
