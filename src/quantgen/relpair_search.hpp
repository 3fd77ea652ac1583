// The one search for relative pairs inside the active pedigrees, shared by
// the quantitative and the categorical familial analyses.  Members flagged
// in ped.untyped take no part.  Every entry is handed to
//   visit(class, member1, member2)
// once, and twice (once in each order) for the exchangeable classes; a pair
// of a sex subclass is handed to its general class and its sex class.
//
// run is a work array of nobs + 1 entries (the sibship-run number of each
// non-founder, 0 for founders), reused between searches.  With poll set,
// a pending interrupt ends the direct-pair and the cousin steps of each
// pedigree after the member at hand, the rest of the search going on.
#pragma once
#include <cstdint>
#include <vector>
#include "dataset/ped_class.hpp"
#include "foundations/basics.hpp"
#include "foundations/timelib.hpp"
#include "quantgen/relpair_classes.hpp"

namespace relpair_search {

template <class Visit>
void each_pair(const ped_class::Ped_data& ped, bool poll, std::vector<std::int32_t>& run, Visit&& visit) {
  using basics::ix;
  using namespace relpair_classes;
  run.assign(ix(ped.nobs + 1), 0);
  const auto& fa = ped.fa;
  const auto& mo = ped.mo;
  const auto& sex = ped.sex;
  const auto flagged = [&](std::int32_t i) { return ped.untyped[ix(i)] != 0; };
  const auto twice = [&](std::int32_t c, std::int32_t a, std::int32_t b) {
    visit(c, a, b);
    visit(c, b, a);
  };
  const auto interrupted = [&] { return poll && interrupt::irupt != 0; };
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    if (ped.actset[ix(k)] < 1) continue;
    const std::int32_t first = ped.num[ix(k - 1)] + 1, last = ped.num[ix(k)];
    const std::int32_t firstnf = first + ped.nfound[ix(k)];
    const auto nonfounder = [&](std::int32_t p) { return p >= firstnf && p <= last; };
    const auto parent_of = [&](std::int32_t p, std::int32_t g) { return fa[ix(g)] == p || mo[ix(g)] == p; };
    // p is a parent of a non-founder parent of g.
    const auto grandparent_of = [&](std::int32_t p, std::int32_t g) {
      return (nonfounder(fa[ix(g)]) && parent_of(p, fa[ix(g)])) || (nonfounder(mo[ix(g)]) && parent_of(p, mo[ix(g)]));
    };
    const auto parent_child = [&](std::int32_t p, std::int32_t c) {
      visit(parent_off, p, c);
      const std::int32_t sp = sex[ix(p)], sc = sex[ix(c)];
      if ((sp == 1 || sp == 2) && (sc == 1 || sc == 2)) visit(father_son + 2 * (sp - 1) + (sc - 1), p, c);
    };
    // Direct pairs.
    for (std::int32_t d = first; d <= last; ++d) {
      if (!flagged(d)) {
        const bool dfound = d < firstnf;
        for (std::int32_t g = dfound ? firstnf : d + 1; g <= last; ++g) {
          if (flagged(g)) continue;
          if (parent_of(d, g)) {
            parent_child(d, g);
          } else if (grandparent_of(d, g)) {
            visit(gparent_gchild, d, g);
          } else if (dfound) {
          } else if (parent_of(g, d)) {
            parent_child(g, d);
          } else if (fa[ix(g)] != fa[ix(d)] && mo[ix(g)] != mo[ix(d)]) {
            if (grandparent_of(g, d)) visit(gparent_gchild, g, d);
          } else if (fa[ix(g)] != fa[ix(d)] || mo[ix(g)] != mo[ix(d)]) {
            twice(halfsib, d, g);
          } else if (ismzpair(d, g, ped)) {
            twice(mz_twins, d, g);
            if (sex[ix(d)] == 1) twice(mz_males, d, g);
            if (sex[ix(d)] == 2) twice(mz_females, d, g);
          } else {
            twice(fullsib, d, g);
            const std::int32_t sd = sex[ix(d)], sg = sex[ix(g)];
            if (sd == 1 && sg == 1) twice(brothers, d, g);
            if (sd == 2 && sg == 2) twice(sisters, d, g);
            if (sd + sg == 3 && (sd == 1 || sd == 2)) visit(brother_sister, d, g);
          }
        }
      }
      if (interrupted()) break;
    }
    // Sibship runs; the parents of each run are a spouse pair.
    std::int32_t runs = 0;
    for (std::int32_t i = firstnf; i <= last; ++i) {
      if (i == firstnf || fa[ix(i)] != fa[ix(i - 1)] || mo[ix(i)] != mo[ix(i - 1)]) ++runs;
      run[ix(i)] = runs;
      const bool end = i == last || fa[ix(i + 1)] != fa[ix(i)] || mo[ix(i + 1)] != mo[ix(i)];
      const std::int32_t f = fa[ix(i)], m = mo[ix(i)];
      if (end && f >= first && m >= first && !flagged(f) && !flagged(m)) visit(husband_wife, f, m);
    }
    // Cousins and uncles, through sibling links between the parents.
    const auto r = [&](std::int32_t p) { return p >= first && p <= last ? run[ix(p)] : 0; };
    for (std::int32_t o = firstnf; o < last; ++o) {
      if (!flagged(o)) {
        const std::int32_t fo = fa[ix(o)], mother_o = mo[ix(o)];
        for (std::int32_t dd = o + 1; dd <= last; ++dd) {
          if (flagged(dd) || run[ix(dd)] == run[ix(o)]) continue;
          const std::int32_t fd = fa[ix(dd)], md = mo[ix(dd)];
          const std::int32_t rfd = r(fd), rmd = r(md);
          if (rfd == 0 && rmd == 0) continue;
          std::int32_t links = 0;
          if (rfd != 0) links += (r(fo) == rfd && fo != fd) + (r(mother_o) == rfd);
          if (rmd != 0) links += (r(fo) == rmd) + (r(mother_o) == rmd && mother_o != md);
          const std::int32_t uncle = (run[ix(o)] == rfd && o != fd) + (run[ix(o)] == rmd && o != md);
          if (links == 1) {
            twice(full_cousins, o, dd);
          } else if (links == 2) {
            twice(double_cousins, o, dd);
          } else if (uncle > 0) {
            visit(avuncular, o, dd);
          }
        }
      }
      if (interrupted()) break;
    }
  }
}

}  // namespace relpair_search
