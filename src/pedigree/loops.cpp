/*
 * Turns each active pedigree into a graph of individuals and matings and runs a depth-first search
 * over it from the last member. `build` refills one `Graph` for each pedigree, and `findloop`
 * moves through it without recursion, because the predecessor links in `ptr` serve as its stack.
 * The sign of a link tells whether a node is still on the path, so the search and the printing
 * share that one array. Printing has to follow the search directly, since it reads the links and
 * edge kinds left behind.
 */
#include "pedigree/loops.hpp"

#include <string>
#include <vector>

#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"

namespace loops {

namespace {

using basics::ix;

// Edge kinds: how a node was reached.
constexpr int edge_parent = 1;  // between a mating and one of its parents
constexpr int edge_up = 2;      // from a child up to its parents' mating
constexpr int edge_down = 3;    // from a mating down to a child

// The graph of one pedigree: individuals 1..m, matings m+1..m+nmat.
struct Graph {
  std::int32_t m = 0, nf = 0, nmat = 0;
  std::vector<std::int32_t> up;      // individual: its parents' mating (0 founder); mating: father
  std::vector<std::int32_t> second;  // mating: mother
  std::vector<std::int32_t> first_child, last_child;  // mating: its run of children
  std::vector<std::vector<std::int32_t>> matings;     // individual: matings as a parent, in order
  // Search state by sign: 0 is not visited, p > 0 is reached from node p and still on the path, -p
  // is reached from p and since retreated from. The start node holds minus its own number.
  std::vector<std::int32_t> ptr;
  std::vector<int> kind;
};

// With m = 5 and founders 1 and 2, members 3 and 4 with parents (1, 2) and member 5 with parents
// (3, 4) give two matings: node 6 with children 3..4 and node 7 with child 5.
void build(std::int32_t k, const ped_class::Ped_data& work, Graph& g) {
  const auto kk = ix(k);
  const std::int32_t base = work.num[kk - 1];
  g.m = work.num[kk] - base;
  g.nf = work.nfound[kk] < g.m ? work.nfound[kk] : g.m;
  // A mating is opened by a non-founder, so nmat cannot exceed m and node numbers end at 2m at the
  // latest; index 0 stays unused.
  const std::size_t cap = ix(2 * g.m + 1);
  g.up.assign(cap, 0);
  g.second.assign(cap, 0);
  g.first_child.assign(cap, 0);
  g.last_child.assign(cap, 0);
  g.matings.assign(ix(g.m + 1), {});
  g.ptr.assign(cap, 0);
  g.kind.assign(cap, 0);
  g.nmat = 0;
  std::int32_t pf = 0, pm = 0, node = 0;
  for (std::int32_t i = g.nf + 1; i <= g.m; ++i) {
    const auto gi = ix(base + i);
    const std::int32_t f = work.fa[gi] - base, mo = work.mo[gi] - base;
    // node is 0 only before the first non-founder, who must open a mating whatever its parent
    // numbers are.
    if (node == 0 || f != pf || mo != pm) {
      node = g.m + ++g.nmat;
      g.up[ix(node)] = f;
      g.second[ix(node)] = mo;
      g.first_child[ix(node)] = i;
      if (f >= 1 && f <= g.m) g.matings[ix(f)].push_back(node);
      if (mo >= 1 && mo <= g.m) g.matings[ix(mo)].push_back(node);
      pf = f, pm = mo;
    }
    // Runs are consecutive, so first_child..last_child holds this mating's children and nobody
    // else; the search loops over that range.
    g.last_child[ix(node)] = i;
    g.up[ix(i)] = node;
  }
}

}  // namespace

// Trace for the five members described at `build`: the search goes 5, 7, 3, 6, tries 1 and 2 and
// retreats from both, then goes down to 4. Mating 7 of member 4 is already visited and not linked
// to 4 on the tree, so it closes the path, and the line reads 4<-{1 x 2}->3-{3 x 4}-4.
void findloop(std::int32_t traitcol, ped_class::Ped_data& work, std::int32_t plevel) {
  if (traitcol != basics::missing && (traitcol < 1 || traitcol > work.plocus_cols)) {
    outstream::line("ERROR: Need to specify trait.");
    return;
  }
  outstream::line("Pedigree              Cycles");
  outstream::line("-------------------- ----------------------------------------");
  Graph g;
  for (std::int32_t k = 1; k <= work.nped; ++k) {
    const auto kk = ix(k);
    if (work.actset[kk] < 1) continue;
    const std::int32_t base = work.num[kk - 1];
    build(k, work, g);
    const std::int32_t m = g.m;
    const std::string& ped = work.pedigree[kk];
    if (m < 1) continue;

    auto visited = [&](std::int32_t y) { return g.ptr[ix(y)] != 0; };
    // y is linked to c on the search tree: c's own predecessor, or a node
    // reached from c (on the path or retreated from).
    auto tree_link = [&](std::int32_t y, std::int32_t c) {
      // The start has no predecessor; 0 stands in for it and matches no node number.
      const std::int32_t from = g.ptr[ix(c)] > 0 ? g.ptr[ix(c)] : 0;
      return y == from || g.ptr[ix(y)] == c || g.ptr[ix(y)] == -c;
    };
    const std::int32_t start = m;
    // Any non-zero value makes the start count as visited, and a negative one ends the search when
    // it retreats to here, through the test back <= 0.
    g.ptr[ix(start)] = -start;  // on the path, but reached from nowhere
    std::int32_t c = start, steps = 0, closing = 0;
    // After a retreat the same node is scanned again from the beginning. Neighbours already tried
    // are visited by then, so the scan moves on to the next one.
    for (;;) {
      std::int32_t next = 0, kindnext = 0;
      bool step = false;
      auto consider = [&](std::int32_t y, int kd, bool counts) {
        if (next != 0 || closing != 0 || y < 1) return;
        if (!visited(y)) {
          next = y, kindnext = kd, step = counts;
        } else if (!tree_link(y, c)) {
          closing = y, kindnext = kd;
        }
      };
      if (c > m) {
        const std::int32_t f = g.up[ix(c)], mo = g.second[ix(c)];
        if (f >= 1 && !visited(f)) {
          next = f, kindnext = edge_parent, step = true;
        } else if (mo >= 1 && !visited(mo)) {
          next = mo, kindnext = edge_parent, step = true;
        } else {
          for (std::int32_t ch = g.first_child[ix(c)]; ch <= g.last_child[ix(c)] && next == 0 && closing == 0; ++ch)
            consider(ch, edge_down, true);
        }
      } else {
        bool as_founder = true;
        if (c > g.nf) {
          const std::int32_t u = g.up[ix(c)];
          if (!visited(u)) {
            // The move up to the parents' mating is not counted in steps, unlike the moves to a
            // parent, to a child or from a parent to a mating.
            next = u, kindnext = edge_up, step = false;
            as_founder = false;
          } else if (!tree_link(u, c)) {
            closing = u, kindnext = edge_up;
            as_founder = false;
          }
        }
        if (as_founder)
          for (std::int32_t mt : g.matings[ix(c)]) {
            if (next != 0 || closing != 0) break;
            consider(mt, edge_parent, true);
          }
      }
      if (closing != 0) {
        // The closing node's old predecessor is replaced by c. In the trace ptr[7] changes from 5
        // to 4, which drops the lead-in from member 5 and lets the walk from 4 come back to 4.
        g.ptr[ix(closing)] = c;
        g.kind[ix(closing)] = kindnext;
        break;
      }
      if (next != 0) {
        g.ptr[ix(next)] = c;
        g.kind[ix(next)] = kindnext;
        if (step) ++steps;
        c = next;
        continue;
      }
      const std::int32_t back = g.ptr[ix(c)];
      if (back <= 0) break;
      // Negating keeps the record of who reached c, which tree_link still needs, while marking c
      // as off the path.
      g.ptr[ix(c)] = -back;
      c = back;
    }

    if (closing == 0) {
      if (plevel >= 1) outstream::line(text::pad(ped, 20) + " Nil");
      continue;
    }
    if (traitcol != basics::missing)
      for (std::int32_t i = 1; i <= m; ++i) ped_class::plocus_el(work, base + i, traitcol) = basics::missing_real;
    auto idof = [&](std::int32_t i) { return std::string(text::rtrim(work.id[ix(base + i)])); };
    std::string out = text::pad(ped, 20) + " ";
    std::int32_t column = 22;
    std::int32_t y = c, prev = 0;
    // At most every node once, and c again at the end.
    for (std::int32_t guard = 0; guard <= m + g.nmat + 1; ++guard) {
      std::string body;
      std::int32_t size;
      if (y > m) {
        const std::string fa = idof(g.up[ix(y)]), mo = idof(g.second[ix(y)]);
        body = "{" + fa + " x " + mo + "}";
        size = static_cast<std::int32_t>(fa.size() + mo.size()) + 5;
      } else {
        body = idof(y);
        size = static_cast<std::int32_t>(body.size()) + (prev != 0 ? 1 : 0);
        if (traitcol != basics::missing) ped_class::plocus_el(work, base + y, traitcol) = 2.0;
      }
      column += size;
      // The break comes before the edge mark is added, so a continuation line starts with the mark
      // that joins it to the line above.
      if (column > 78) {
        outstream::line(out);
        out.assign(21, ' ');
        column = 21 + size;
      }
      if (prev != 0) {
        // The edge joining the two nodes is the one by which prev was reached.
        const int kd = g.kind[ix(prev)];
        out += kd == edge_parent ? "-" : kd == edge_up ? "->" : "<-";
      }
      out += body;
      if (prev != 0 && y == c) break;
      prev = y;
      y = g.ptr[ix(y)];
      if (y <= 0) break;
    }
    outstream::line(out);
    if (plevel >= 2) outstream::line("Visited " + formatter::iw(steps, 0) + "/" + formatter::iw(m, 0));
  }
}

}  // namespace loops
