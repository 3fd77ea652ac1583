/*
 * Marks the members of each active pedigree that are to stay, renumbers them and passes them to
 * the `restructure` store, from which the dataset is reloaded at the end. The marking counts index
 * cases from the youngest member up, then spreads the stay flags down and up again, so the passes
 * must run in this order. All of them lean on children being stored after their parents. Inactive
 * pedigrees are copied through without being examined.
 */
#include "pedigree/prunep.hpp"

#include <string>
#include <vector>

#include "foundations/basics.hpp"
#include "foundations/comp_ops.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "input/restructure.hpp"

using comp_ops::isaff;

namespace prunep {

namespace {
using basics::missing;
using basics::ix;
}  // namespace

int prunep(int unit_a, int unit_b, std::string_view traitname, std::int32_t traitcol, int code, double thr,
           ped_class::Ped_data& work, std::int32_t plevel) {
  if (traitcol < 1 || traitcol > work.plocus_cols) {
    outstream::line("ERROR: Need to specify trait to prune on.");
    return restructure::unchanged;
  }
  const std::string rule(50, '-');
  outstream::line();
  outstream::line(rule);
  outstream::line(" Pruning pedigrees of probands with trait " + text::quoted(text::trim(traitname)));
  outstream::line(rule);
  if (code > 0) comp_ops::defpro(code, thr, true);
  if (plevel >= 2) {
    outstream::line("           Number of        Pedigree Size");
    outstream::line("Pedigree   Index Cases  Original       New");
    outstream::line();
  }
  restructure::Store store;
  if (!restructure::open(store, unit_a, unit_b)) return restructure::unchanged;
  std::vector<std::int32_t> cases, stay, newpos, order;
  for (std::int32_t p = 1; p <= work.nped; ++p) {
    const auto pp = ix(p);
    if (work.actset[pp] < 1) {
      restructure::copy(store, p, work);
      continue;
    }
    const std::int32_t base = work.num[pp - 1];
    const std::int32_t n = work.num[pp] - base;
    const std::int32_t nf = work.nfound[pp] < n ? work.nfound[pp] : n;
    cases.assign(ix(n + 1), 0);
    stay.assign(ix(n + 1), 0);
    newpos.assign(ix(n + 1), 0);
    std::int32_t nindex = 0;
    for (std::int32_t j = 1; j <= n; ++j) {
      const double v = ped_class::plocus_el(work, base + j, traitcol);
      if (v != basics::missing_real && static_cast<std::int64_t>(isaff(v, thr, code)) == 2) {
        cases[ix(j)] = stay[ix(j)] = 1;
        ++nindex;
      }
    }
    if (nindex == 0) continue;
    auto fa = [&](std::int32_t j) { return work.fa[ix(base + j)] - base; };
    auto mo = [&](std::int32_t j) { return work.mo[ix(base + j)] - base; };
    // Going from the last member up, a member's count is complete before it is added to both
    // parents. The count includes the member itself and follows lines of descent, so a case that
    // descends from an ancestor by two lines counts twice there.
    for (std::int32_t j = n; j > nf; --j) {
      cases[ix(fa(j))] += cases[ix(j)];
      cases[ix(mo(j))] += cases[ix(j)];
    }
    // Parents with index cases below them along another line link them.
    for (std::int32_t j = nf + 1; j <= n; ++j) {
      if (cases[ix(j)] == 0) continue;
      // A larger count means that the parent is a case itself or has cases along another line.
      // With two affected sibs each parent has 2 against 1 and stays; with one affected child and
      // unaffected parents it is 1 against 1, and this test keeps neither parent.
      if (cases[ix(fa(j))] > cases[ix(j)]) stay[ix(fa(j))] = 1;
      if (cases[ix(mo(j))] > cases[ix(j)]) stay[ix(mo(j))] = 1;
    }
    // Parents are settled before their children here, so a staying ancestor pulls in the whole
    // line down to the case, with the mate at each generation. An unaffected sib without cases
    // below is neither counted nor marked and is left out.
    for (std::int32_t j = nf + 1; j <= n; ++j) {
      const bool parent_stays = stay[ix(fa(j))] != 0 || stay[ix(mo(j))] != 0;
      if ((cases[ix(j)] != 0 && parent_stays) || (stay[ix(j)] != 0 && parent_stays))
        stay[ix(j)] = stay[ix(fa(j))] = stay[ix(mo(j))] = 1;
    }
    // A child never keeps one parent only: the other one stays as the mate.
    for (std::int32_t j = n; j > nf; --j)
      if (stay[ix(j)] && (stay[ix(fa(j))] || stay[ix(mo(j))])) stay[ix(fa(j))] = stay[ix(mo(j))] = 1;
    // Entry 0 is a filler that makes positions start at 1. Kept founders come first, then members
    // who lose both parents, then the rest in storage order, which keeps founders in front and
    // parents before children.
    order.assign(1, 0);
    for (std::int32_t j = 1; j <= nf; ++j)
      if (stay[ix(j)]) order.push_back(j);
    for (std::int32_t j = nf + 1; j <= n; ++j)
      if (stay[ix(j)] && !stay[ix(fa(j))] && !stay[ix(mo(j))]) order.push_back(j);
    // Taken before the non-founders are appended, so it counts old and new founders together. A
    // lone case whose parents both go gives nfnew = 1 and size = 1.
    const auto nfnew = static_cast<std::int32_t>(order.size()) - 1;
    for (std::int32_t j = nf + 1; j <= n; ++j)
      if (stay[ix(j)] && (stay[ix(fa(j))] || stay[ix(mo(j))])) order.push_back(j);
    const auto size = static_cast<std::int32_t>(order.size()) - 1;
    for (std::int32_t u = 1; u <= size; ++u) newpos[ix(order[ix(u)])] = u;
    if (plevel >= 2)
      outstream::line(text::pad(work.pedigree[pp], 10) + " " + formatter::iw(nindex, 5) + std::string(8, ' ') +
                      formatter::iw(n, 5) + std::string(8, ' ') + formatter::iw(size, 5));
    const std::int32_t o = restructure::begin(store, work.pedigree[pp], work.pedigree[pp], false, work.actset[pp], size, nfnew);
    // Translates a dataset-wide link into the rebuilt numbering. With base 100, o = 40 and
    // newpos[7] = 3, link 107 becomes 43; a link to somebody who was dropped becomes missing.
    auto moved = [&](std::int32_t link) {
      const std::int32_t j = link == missing ? 0 : link - base;
      return j < 1 || j > n || newpos[ix(j)] == 0 ? missing : o + newpos[ix(j)];
    };
    for (std::int32_t u = 1; u <= size; ++u) {
      const std::int32_t j = order[ix(u)];
      const std::int32_t g = base + j;
      const std::int32_t twin = moved(work.imztwin[ix(g)]);
      // Positions up to nfnew are founders in the new pedigree, so their parent links are written
      // as missing even if they had parents before.
      if (u <= nfnew)
        restructure::member(store, work, g, twin, missing, missing, work.sex[ix(g)]);
      else
        restructure::member(store, work, g, twin, moved(work.fa[ix(g)]), moved(work.mo[ix(g)]), work.sex[ix(g)]);
    }
  }
  return restructure::reload(store, work);
}

}  // namespace prunep
