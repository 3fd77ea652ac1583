/*
 * Cuts the loops of a pedigree by giving chosen parents a copy that takes their place in one
 * mating. find draws the pedigree as a graph of members and matings, splits the cheapest parent
 * whose link to a mating lies on a cycle, and rebuilds the graph until no cycle is left. Each
 * split adds one member, numbered after those already there, so the list of splits only has
 * meaning in its order. apply repeats the same splits on a caller's parent links, and members
 * relates the copies to the distinct members that were cut.
 */
#include "sampling/loop_breakers.hpp"

#include <algorithm>
#include <array>
#include <numeric>

#include "foundations/basics.hpp"

namespace loop_breakers {

namespace {

using basics::ix;
using basics::missing;

// The graph of n members (nodes 1..n) and their matings (nodes n+1 ..),
// with its joins numbered from 0.
struct Graph {
  std::int32_t n = 0;
  std::vector<std::array<std::int32_t, 2>> matings;  // [0..] the parents, the smaller first
  std::vector<std::array<std::int32_t, 2>> joins;    // [0..] the two nodes
  std::vector<std::vector<std::int32_t>> at;         // [node] the joins of the node

  std::int32_t nodes() const { return n + static_cast<std::int32_t>(matings.size()); }
  void join(std::int32_t a, std::int32_t b) {
    const auto e = static_cast<std::int32_t>(joins.size());
    joins.push_back({a, b});
    at[ix(a)].push_back(e);
    at[ix(b)].push_back(e);
  }
};

void build(std::int32_t n, const std::vector<std::int32_t>& fa, const std::vector<std::int32_t>& mo, Graph& g) {
  g.n = n;
  g.matings.clear();
  g.joins.clear();
  for (std::int32_t v = 1; v <= n; ++v) {
    // A child needs both parents known to belong to a mating; otherwise it is not linked upwards
    // at all.
    if (fa[ix(v)] == missing || mo[ix(v)] == missing) continue;
    g.matings.push_back({std::min(fa[ix(v)], mo[ix(v)]), std::max(fa[ix(v)], mo[ix(v)])});
  }
  // Full sibs share one mating node, so duplicates are removed; the sorted order also lets node_of
  // find a mating by binary search.
  std::sort(g.matings.begin(), g.matings.end());
  g.matings.erase(std::unique(g.matings.begin(), g.matings.end()), g.matings.end());
  g.at.assign(ix(g.nodes()) + 1, {});
  const auto node_of = [&](std::int32_t a, std::int32_t b) {
    const std::array<std::int32_t, 2> key{std::min(a, b), std::max(a, b)};
    return n + 1 + static_cast<std::int32_t>(std::lower_bound(g.matings.begin(), g.matings.end(), key) - g.matings.begin());
  };
  // The parents' joins are made before the children's, so that joins 2k and 2k + 1 belong to
  // mating k. find relies on this numbering.
  for (std::size_t m = 0; m < g.matings.size(); ++m) {
    const std::int32_t node = n + 1 + static_cast<std::int32_t>(m);
    g.join(g.matings[m][0], node);
    g.join(g.matings[m][1], node);
  }
  for (std::int32_t v = 1; v <= n; ++v)
    if (fa[ix(v)] != missing && mo[ix(v)] != missing) g.join(v, node_of(fa[ix(v)], mo[ix(v)]));
}

// Joins minus nodes plus parts: the number of independent cycles.
std::int64_t cycles(const Graph& g) {
  const std::int32_t nn = g.nodes();
  std::vector<std::int32_t> root(ix(nn) + 1);
  std::iota(root.begin(), root.end(), 0);
  // Each step also points a node at its grandparent, which shortens the path for later searches.
  const auto find_root = [&](std::int32_t v) {
    while (root[ix(v)] != v) v = root[ix(v)] = root[ix(root[ix(v)])];
    return v;
  };
  std::int64_t parts = nn;
  for (const auto& j : g.joins) {
    const std::int32_t a = find_root(j[0]), b = find_root(j[1]);
    if (a != b) {
      root[ix(a)] = b;
      --parts;
    }
  }
  // Take parents 1 and 2, their children 3 and 4, and 5, a child of 3 and 4: 7 joins, 5 + 2 nodes
  // and 1 part give 7 - 7 + 1 = 1 cycle.
  return static_cast<std::int64_t>(g.joins.size()) - nn + parts;
}

// Whether the two ends of join e stay linked without it.
bool on_cycle(const Graph& g, std::int32_t e, std::vector<std::int32_t>& seen, std::vector<std::int32_t>& queue) {
  const std::int32_t from = g.joins[ix(e)][0], to = g.joins[ix(e)][1];
  seen.assign(ix(g.nodes()) + 1, 0);
  queue.assign(1, from);
  seen[ix(from)] = 1;
  // The queue grows while it is read, so it is walked by index and the node is copied out first.
  for (std::size_t q = 0; q < queue.size(); ++q) {
    const std::int32_t v = queue[q];
    for (const std::int32_t k : g.at[ix(v)]) {
      if (k == e) continue;
      const std::int32_t w = g.joins[ix(k)][0] == v ? g.joins[ix(k)][1] : g.joins[ix(k)][0];
      if (w == to) return true;
      if (seen[ix(w)] == 0) {
        seen[ix(w)] = 1;
        queue.push_back(w);
      }
    }
  }
  return false;
}

void split_at(std::int32_t n, const Split& s, std::vector<std::int32_t>& fa, std::vector<std::int32_t>& mo) {
  const std::int32_t copy = n + 1;
  if (fa.size() < ix(copy) + 1) fa.resize(ix(copy) + 1, missing);
  if (mo.size() < ix(copy) + 1) mo.resize(ix(copy) + 1, missing);
  // The copy becomes a founder. The vectors may already be longer than needed, so old links at
  // this place are overwritten.
  fa[ix(copy)] = mo[ix(copy)] = missing;
  for (std::int32_t v = 1; v <= n; ++v) {
    // The member may be father or mother. All children of this one mating move to the copy, while
    // those with other spouses stay with the member.
    const bool child = (fa[ix(v)] == s.member && mo[ix(v)] == s.spouse) ||
                       (mo[ix(v)] == s.member && fa[ix(v)] == s.spouse);
    if (!child) continue;
    if (fa[ix(v)] == s.member) fa[ix(v)] = copy;
    else mo[ix(v)] = copy;
  }
}

}  // namespace

void find(std::int32_t size, const std::vector<std::int32_t>& fa, const std::vector<std::int32_t>& mo,
          const std::vector<std::int64_t>& cost, std::vector<Split>& splits) {
  splits.clear();
  // The splits are tried on local copies, so the caller's links are unchanged; both vectors must
  // have at least size + 1 entries.
  std::vector<std::int32_t> f(fa.begin(), fa.begin() + static_cast<std::ptrdiff_t>(ix(size) + 1));
  std::vector<std::int32_t> m(mo.begin(), mo.begin() + static_cast<std::ptrdiff_t>(ix(size) + 1));
  Graph g;
  std::vector<std::int32_t> seen, queue;
  std::int32_t n = size;
  // A split takes one join off a cycle and adds one join and one node for the copy, so the count
  // falls by one each time round and the loop ends.
  for (build(n, f, m, g); cycles(g) > 0; build(n, f, m, g)) {
    // The parent-to-mating joins (the first two of every mating's joins),
    // cheapest member first.
    std::int32_t best = -1;
    std::int64_t best_cost = 0;
    for (std::size_t k = 0; k < g.matings.size(); ++k)
      for (std::int32_t side = 0; side < 2; ++side) {
        const auto e = static_cast<std::int32_t>(2 * k) + side;
        const std::int32_t v = g.joins[ix(e)][0];
        if (v > size) continue;  // a copy hangs from its one mating
        // A member beyond the end of cost counts as 1, so an empty cost vector makes all members
        // equal.
        const std::int64_t c = ix(v) < cost.size() ? cost[ix(v)] : 1;
        // On equal cost the first join found stays. The comparison comes before on_cycle because
        // that one searches the graph.
        if (best >= 0 && c >= best_cost) continue;
        if (!on_cycle(g, e, seen, queue)) continue;
        best = e;
        best_cost = c;
      }
    if (best < 0) break;  // cannot happen: every cycle passes a parent's join
    const auto k = ix(best / 2);
    const std::int32_t v = g.joins[ix(best)][0];
    // In the example of 5 born to 3 and 4, equal costs give the split {3, 4}: copy 6 replaces 3 as
    // parent of 5, leaving 7 joins, 8 nodes and no cycle.
    const Split s{v, g.matings[k][0] == v ? g.matings[k][1] : g.matings[k][0]};
    split_at(n, s, f, m);
    splits.push_back(s);
    ++n;
  }
}

void apply(std::int32_t size, const std::vector<Split>& splits, std::vector<std::int32_t>& fa,
           std::vector<std::int32_t>& mo) {
  std::int32_t n = size;
  // The order must be that of find, as a later split can name an earlier copy as its spouse.
  for (const Split& s : splits) split_at(n++, s, fa, mo);
}

void members(const std::vector<Split>& splits, std::vector<std::int32_t>& cut, std::vector<std::int32_t>& copy_of) {
  cut.clear();
  // Copy size + j belongs to cut[copy_of[j]], and entry 0 is unused. Splits of members 7, 3 and 7
  // give cut = {7, 3} and copy_of[1..3] = 0, 1, 0.
  copy_of.assign(splits.size() + 1, 0);
  for (std::size_t j = 0; j < splits.size(); ++j) {
    const auto it = std::find(cut.begin(), cut.end(), splits[j].member);
    if (it == cut.end()) cut.push_back(splits[j].member);
    // Searched again because push_back may have made the iterator invalid.
    copy_of[j + 1] = static_cast<std::int32_t>(std::find(cut.begin(), cut.end(), splits[j].member) - cut.begin());
  }
}

}  // namespace loop_breakers
