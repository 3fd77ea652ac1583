#include "dataset/generations.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/sorts.hpp"
#include "foundations/text.hpp"
#include "foundations/union_find.hpp"

namespace generations {

namespace {

using basics::missing;
constexpr std::int32_t nogen = std::numeric_limits<std::int32_t>::min();  // no generation yet

// Workspace of famsort: the connected-component table, kept between calls
// so that sorting each pedigree of a dataset does not allocate it anew.
Comptable famsort_components;

using basics::ix;

inline bool member(std::int32_t p, std::int32_t n) { return p >= 1 && p <= n; }

std::string_view member_id(const std::vector<std::string>& ids,
                           const std::vector<std::int32_t>* key1, std::int32_t i) {
  const std::int32_t e = key1 ? (*key1)[ix(i)] : i;
  if (e < 1 || ix(e) >= ids.size()) return {};
  return ids[ix(e)];
}

std::string id_name(std::string_view pedname, std::string_view id) {
  std::string s(text::rtrim(pedname));
  s += '-';
  s += text::trim(id);
  return s;
}

void loop_error(std::string_view pedname) {
  outstream::line();
  outstream::line("ERROR: Probable pathological loop (eg own grandfather) in pedigree " +
                  std::string(text::trim(pedname)) + ".");
}

void wrsubped_impl(std::string_view pedname, std::int32_t n, const std::vector<std::string>& ids,
                   const std::vector<std::int32_t>* key1, const Comptable& comp, std::int32_t ncomp,
                   std::int32_t maxsize, std::int32_t plevel) {
  const std::string name(text::trim(pedname));
  outstream::line();
  outstream::line("NOTE:  Pedigree " + name + " contains " + formatter::iw(ncomp, 6) +
                  " disjoint pedigrees.");
  outstream::line("       The largest subpedigree contains " + formatter::iw(maxsize, 7) +
                  " members.");
  outstream::line();
  if (n - maxsize <= 19 && maxsize > n / 3) {
    for (std::int32_t i = 1; i <= n; ++i) {
      if (comp[ix(i)][1] == 1) continue;
      outstream::line();
      outstream::line("NOTE:  " + id_name(name, member_id(ids, key1, i)) +
                      " is not a member of the main pedigree.");
    }
    outstream::line();
  }
  if (plevel >= 2) {
    outstream::line();
    outstream::line("Members of largest subpedigree (N=" + formatter::iw(maxsize, 3) + ")");
    outstream::line();
    for (std::int32_t i = 1; i <= n; ++i)
      if (comp[ix(i)][1] == 1) outstream::line(id_name(name, member_id(ids, key1, i)));
    outstream::line();
  }
}

// Members that are their own ancestors: those on a cycle of the parent ->
// child graph (a strongly connected part of two or more members, or a
// member who is his own parent).  Tarjan's algorithm, without recursion, so
// that large pedigrees need no n x n table.
void own_ancestors(std::int32_t n, const std::vector<std::int32_t>& fa,
                   const std::vector<std::int32_t>& mo, std::vector<std::uint8_t>& onloop) {
  onloop.assign(ix(n) + 1, 0);
  // Children lists, compressed.
  std::vector<std::int32_t> start, child, fill;
  const auto father = [&](std::int32_t c) {
    return fa[ix(c)] != missing && member(fa[ix(c)], n) ? fa[ix(c)] : 0;
  };
  const auto mother = [&](std::int32_t c) {
    return fa[ix(c)] != missing && member(mo[ix(c)], n) && mo[ix(c)] != fa[ix(c)] ? mo[ix(c)] : 0;
  };
  sorts::group_by(n, father, mother, start, child, fill);
  for (std::int32_t c = 1; c <= n; ++c)
    if (fa[ix(c)] == c || mo[ix(c)] == c) onloop[ix(c)] = 1;

  std::vector<std::int32_t> index(ix(n) + 1, 0), low(ix(n) + 1, 0), next(ix(n) + 1, 0);
  std::vector<std::uint8_t> onstack(ix(n) + 1, 0);
  std::vector<std::int32_t> stack, call;
  std::int32_t counter = 0;
  for (std::int32_t root = 1; root <= n; ++root) {
    if (index[ix(root)] != 0) continue;
    call.push_back(root);
    index[ix(root)] = low[ix(root)] = ++counter;
    next[ix(root)] = start[ix(root)];
    stack.push_back(root);
    onstack[ix(root)] = 1;
    while (!call.empty()) {
      const std::int32_t v = call.back();
      if (next[ix(v)] < start[ix(v) + 1]) {
        const std::int32_t w = child[ix(next[ix(v)]++)];
        if (index[ix(w)] == 0) {
          index[ix(w)] = low[ix(w)] = ++counter;
          next[ix(w)] = start[ix(w)];
          stack.push_back(w);
          onstack[ix(w)] = 1;
          call.push_back(w);
        } else if (onstack[ix(w)]) {
          low[ix(v)] = std::min(low[ix(v)], index[ix(w)]);
        }
        continue;
      }
      call.pop_back();
      if (!call.empty()) low[ix(call.back())] = std::min(low[ix(call.back())], low[ix(v)]);
      if (low[ix(v)] == index[ix(v)]) {
        std::size_t size = 0, top = stack.size();
        while (true) {
          const std::int32_t w = stack[--top];
          ++size;
          if (w == v) break;
        }
        for (std::size_t k = top; k < stack.size(); ++k) {
          onstack[ix(stack[k])] = 0;
          if (size > 1) onloop[ix(stack[k])] = 1;
        }
        stack.resize(top);
      }
    }
  }
}

void badloop_impl(std::string_view pedname, std::int32_t n, const std::vector<std::string>& ids,
                  const std::vector<std::int32_t>* key1, const std::vector<std::int32_t>& fa,
                  const std::vector<std::int32_t>& mo, std::int32_t& nerr) {
  if (n < 1) return;
  std::vector<std::uint8_t> onloop;
  own_ancestors(n, fa, mo, onloop);
  bool any = false;
  for (std::int32_t i = 1; i <= n && !any; ++i) any = onloop[ix(i)] != 0;
  if (!any) return;
  ++nerr;
  outstream::line();
  outstream::line("ERROR: Pathological loop involving: ");
  outstream::line();
  outstream::line("Pedigree        ID             Father         Mother");
  outstream::line("--------------- -------------- -------------- --------------");
  const std::string name = formatter::aw(text::trim(pedname), 15);
  for (std::int32_t i = 1; i <= n; ++i) {
    if (!onloop[ix(i)]) continue;
    const auto parent = [&](std::int32_t p) {
      return text::pad(member(p, n) ? member_id(ids, key1, p) : std::string_view{}, 14);
    };
    outstream::line(name + " " + text::pad(member_id(ids, key1, i), 14) + " " + parent(fa[ix(i)]) +
                    " " + parent(mo[ix(i)]));
  }
  outstream::line();
}

// Work arrays kept from one pedigree to the next, so that a scan over many
// pedigrees allocates nothing once they have grown to the largest: the
// connected parts and their members (with the fill counters of the
// buckets), the lowest generation of each member and the generations.
union_find::Sets parts;
std::vector<std::int32_t> first, members, fill, lowest, gen;

// Whether the pedigree is one part of founders and their children: every
// member with a father has two distinct parents among the members, both
// founders, and the links join every member.  Its generations are then
// known without the sweeps: 1 for a founder, 2 for a child (the sweeps give
// every founder of such a part one number and every child the next).
bool founders_and_children(std::int32_t n, const std::vector<std::int32_t>& fa,
                           const std::vector<std::int32_t>& mo) {
  const auto founder = [&](std::int32_t p) { return fa[ix(p)] == missing; };
  for (std::int32_t i = 1; i <= n; ++i) {
    if (founder(i)) continue;
    const std::int32_t f = fa[ix(i)], m = mo[ix(i)];
    if (!member(f, n) || !member(m, n) || f == m || !founder(f) || !founder(m)) return false;
  }
  if (n == 1) return true;
  parts.reset(n);
  for (std::int32_t i = 1; i <= n; ++i) {
    if (founder(i)) continue;
    parts.unite(i, fa[ix(i)]);
    parts.unite(i, mo[ix(i)]);
  }
  for (std::int32_t i = 2; i <= n; ++i)
    if (parts.find(i) != 1) return false;
  return true;
}

}  // namespace

void addlist(std::int32_t added, std::int32_t head, Comptable& comp) {
  comp[ix(added)][2] = comp[ix(head)][2];
  comp[ix(added)][1] = comp[ix(head)][1];
  comp[ix(head)][2] = added;
}

void connect(std::int32_t n, const std::vector<std::int32_t>& fa, const std::vector<std::int32_t>& mo,
             Comptable& comp, std::int32_t& ncomp, std::int32_t& maxsize) {
  ncomp = 0;
  maxsize = 0;
  if (n < 1) return;
  if (comp.size() < ix(n) + 1) comp.resize(ix(n) + 1);
  for (std::int32_t i = 1; i <= n; ++i) comp[ix(i)] = {0, missing, missing};

  // A part grows only along the links its sweeps follow (a member with a
  // known father, to its father and mother), so each sweep needs to visit
  // only the members joined to the part by those links, in member order.
  // The sweeps then add members in the same order as sweeps over the whole
  // pedigree would, at a cost proportional to the part's size.
  parts.reset(n);
  std::vector<std::int32_t>& root = parts.root;
  const auto find = [&](std::int32_t i) { return parts.find(i); };
  const auto unite = [&](std::int32_t a, std::int32_t b) { parts.unite(a, b); };
  for (std::int32_t i = 1; i <= n; ++i) {
    if (fa[ix(i)] == missing) continue;
    if (member(fa[ix(i)], n)) unite(i, fa[ix(i)]);
    if (member(mo[ix(i)], n)) unite(i, mo[ix(i)]);
  }
  sorts::group_by(n, find, first, members, fill);

  std::int32_t c = 0, largest = 1;
  const auto unplaced = [&](std::int32_t p) { return member(p, n) && comp[ix(p)][1] == missing; };
  const auto inside = [&](std::int32_t p) { return member(p, n) && comp[ix(p)][1] == c; };
  for (std::int32_t lowest = 1; lowest <= n; ++lowest) {
    if (comp[ix(lowest)][1] != missing) continue;
    const std::int32_t head = lowest;
    ++c;
    comp[ix(head)][1] = c;
    comp[ix(head)][2] = head;
    std::int32_t size = 1;
    const std::int32_t r = root[ix(head)];
    bool changed = true;
    while (changed) {
      changed = false;
      for (std::int32_t k = first[ix(r)]; k < first[ix(r) + 1]; ++k) {
        const std::int32_t i = members[ix(k)];
        const std::int32_t f = fa[ix(i)], m = mo[ix(i)];
        if (comp[ix(i)][1] == c) {
          if (f == missing) continue;
          if (unplaced(f)) {
            addlist(f, head, comp);
            ++size;
            changed = true;
          }
          if (unplaced(m)) {
            addlist(m, head, comp);
            ++size;
            changed = true;
          }
        } else if (comp[ix(i)][1] == missing && f != missing && (inside(f) || inside(m))) {
          addlist(i, head, comp);
          ++size;
          changed = true;
        }
      }
    }
    if (size > maxsize) {
      maxsize = size;
      largest = c;
    }
  }
  ncomp = c;
  if (largest != 1) {
    for (std::int32_t i = 1; i <= n; ++i) {
      if (comp[ix(i)][1] == largest) {
        comp[ix(i)][1] = 1;
      } else if (comp[ix(i)][1] == 1) {
        comp[ix(i)][1] = largest;
      }
    }
  }
}

void gener(std::string_view pedname, std::int32_t n, const std::vector<std::int32_t>& fa,
           const std::vector<std::int32_t>& mo, std::int32_t ncomp, const Comptable& comp,
           std::vector<std::int32_t>& gen, std::int32_t& depth, std::int32_t& err,
           std::int32_t plevel) {
  err = 0;
  depth = 1;
  if (n < 1) return;
  if (gen.size() < ix(n) + 1) gen.resize(ix(n) + 1);
  for (std::int32_t i = 1; i <= n; ++i) gen[ix(i)] = nogen;
  const std::int32_t limit = 2 * n;
  const auto founder = [&](std::int32_t i) { return fa[ix(i)] == missing; };
  const auto genof = [&](std::int32_t p) { return member(p, n) ? gen[ix(p)] : nogen; };

  // The lowest-numbered member of each part.
  lowest.assign(ix(std::max(ncomp, 0)) + 1, 0);
  for (std::int32_t i = n; i >= 1; --i) {
    const std::int32_t c = comp[ix(i)][1];
    if (c >= 1 && c <= ncomp) lowest[ix(c)] = i;
  }
  for (std::int32_t c = 1; c <= ncomp; ++c) {
    const std::int32_t index = lowest[ix(c)];
    if (index == 0) continue;
    gen[ix(index)] = 0;
    if (plevel >= 2)
      outstream::line("Evaluating sub-pedigree " + formatter::iw(c, 5) + " via index individual " +
                      formatter::iw(index, 5));

    std::int32_t rounds = 0;
    while (true) {
      // Downward: every child one below the later of its parents.
      std::int32_t sweeps = 0;
      bool changed = true;
      while (changed) {
        changed = false;
        if (++sweeps > limit) {
          loop_error(pedname);
          err = 1;
          return;
        }
        std::int32_t i = index;
        do {
          if (!founder(i)) {
            const std::int32_t g = std::max(genof(fa[ix(i)]), genof(mo[ix(i)]));
            if (g != nogen && g + 1 != gen[ix(i)]) {
              gen[ix(i)] = g + 1;
              changed = true;
            }
          }
          i = comp[ix(i)][2];
        } while (i != index && i >= 1);
      }
      // Upward: parents one above their child where they have no
      // generation yet, or are founders not above it.
      bool upchanged = false;
      std::int32_t i = index;
      do {
        const std::int32_t g = gen[ix(i)];
        if (!founder(i) && g != nogen) {
          for (const std::int32_t p : {fa[ix(i)], mo[ix(i)]}) {
            if (!member(p, n)) continue;
            if (gen[ix(p)] == nogen || (founder(p) && gen[ix(p)] >= g)) {
              gen[ix(p)] = g - 1;
              upchanged = true;
            }
          }
        }
        i = comp[ix(i)][2];
      } while (i != index && i >= 1);
      if (!upchanged) break;
      if (++rounds >= limit) {
        outstream::line();
        outstream::line("NOTE:  Exceeded " + formatter::iw(limit, 3) + " iterations while calculating");
        outstream::line("       generation number for pedigree " + std::string(text::trim(pedname)) +
                        ", subpedigree " + formatter::iw(c, 0));
        outstream::line();
        break;
      }
    }

    std::int32_t largest = 0, smallest = 0;
    std::int32_t i = index;
    do {
      if (gen[ix(i)] != nogen) {
        largest = std::max(largest, gen[ix(i)]);
        smallest = std::min(smallest, gen[ix(i)]);
      }
      i = comp[ix(i)][2];
    } while (i != index && i >= 1);
    const std::int32_t span = largest - smallest + 1;

    // Founders shifted so that the earliest is generation 1; everyone else
    // follows from them.
    i = index;
    do {
      if (founder(i)) {
        gen[ix(i)] = gen[ix(i)] == nogen ? 1 : gen[ix(i)] + 1 - smallest;
      } else {
        gen[ix(i)] = nogen;
      }
      i = comp[ix(i)][2];
    } while (i != index && i >= 1);
    bool left = true;
    for (std::int32_t sweeps = 0; left; ++sweeps) {
      if (sweeps > limit) {
        loop_error(pedname);
        err = 1;
        return;
      }
      left = false;
      i = index;
      do {
        if (gen[ix(i)] == nogen) {
          const std::int32_t gf = genof(fa[ix(i)]), gm = genof(mo[ix(i)]);
          if (gf != nogen && (gm != nogen || !member(mo[ix(i)], n))) {
            gen[ix(i)] = std::max(gf, gm) + 1;
          } else {
            left = true;
          }
        }
        i = comp[ix(i)][2];
      } while (i != index && i >= 1);
    }
    depth = std::max(depth, span);
  }
}

void wrsubped(std::string_view pedname, std::int32_t n, const std::vector<std::string>& ids,
              const std::vector<std::int32_t>& key1, const Comptable& comp, std::int32_t ncomp,
              std::int32_t maxsize, std::int32_t plevel) {
  wrsubped_impl(pedname, n, ids, &key1, comp, ncomp, maxsize, plevel);
}

void wrsubped(std::string_view pedname, std::int32_t n, const std::vector<std::string>& ids,
              const Comptable& comp, std::int32_t ncomp, std::int32_t maxsize, std::int32_t plevel) {
  wrsubped_impl(pedname, n, ids, nullptr, comp, ncomp, maxsize, plevel);
}

void badloop(std::string_view pedname, std::int32_t n, const std::vector<std::string>& ids,
             const std::vector<std::int32_t>& key1, const std::vector<std::int32_t>& fa,
             const std::vector<std::int32_t>& mo, std::int32_t& nerr) {
  badloop_impl(pedname, n, ids, &key1, fa, mo, nerr);
}

void badloop(std::string_view pedname, std::int32_t n, const std::vector<std::string>& ids,
             const std::vector<std::int32_t>& fa, const std::vector<std::int32_t>& mo,
             std::int32_t& nerr) {
  badloop_impl(pedname, n, ids, nullptr, fa, mo, nerr);
}

void famsort(std::string_view pedname, std::int32_t n, std::int32_t nfound, std::int32_t m,
             std::vector<std::string>& ids, std::vector<std::int32_t>& key1,
             const std::vector<std::int32_t>& fa, const std::vector<std::int32_t>& mo,
             std::vector<std::int32_t>& key2, std::vector<std::int32_t>& ord, std::int32_t& depth,
             std::int32_t& err, std::int32_t plevel) {
  (void)nfound;  // founders are told by their parents, which is what nfound counts
  err = 0;
  depth = 1;
  if (n < 1) return;

  // The ID table in ascending order, key1 following it.
  for (std::int32_t e = 1; e <= m; ++e) key2[ix(e)] = e;
  // IDs entered in ascending order (the usual case) are left as they are
  // by the sort: an ID table of one width, strictly ascending, is not sorted
  // again.
  bool ascending = true;
  for (std::int32_t e = 2; e <= m && ascending; ++e) {
    const std::string& a = ids[ix(e - 1)];
    const std::string& b = ids[ix(e)];
    ascending = a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) < 0;
  }
  if (!ascending) sorts::csort(m, ids, key2);
  for (std::int32_t e = 1; e <= m; ++e) ord[ix(e)] = e;
  // Left ascending, key2 is in order and ord, key1 stay as they are.
  if (!ascending) {
    sorts::isort(1, m, key2, ord, 2);
    for (std::int32_t r = 1; r <= n; ++r) key1[ix(r)] = ord[ix(key1[ix(r)])];
  }

  if (plevel < 2 && founders_and_children(n, fa, mo)) {
    // One part of two generations at most (nothing to report).
    if (gen.size() < ix(n) + 1) gen.resize(ix(n) + 1);
    for (std::int32_t i = 1; i <= n; ++i) {
      gen[ix(i)] = fa[ix(i)] == missing ? 1 : 2;
      depth = std::max(depth, gen[ix(i)]);
    }
  } else {
    Comptable& comp = famsort_components;
    std::int32_t ncomp = 0, maxsize = 0;
    connect(n, fa, mo, comp, ncomp, maxsize);
    if (ncomp > 1 && plevel >= 0) wrsubped(pedname, n, ids, key1, comp, ncomp, maxsize, plevel);
    gener(pedname, n, fa, mo, ncomp, comp, gen, depth, err, plevel);
    if (err != 0) {
      std::int32_t nerr = 0;
      badloop(pedname, n, ids, key1, fa, mo, nerr);
      err = 1;
      return;
    }
  }

  // Founders first, by ID; then by generation, father's ID, mother's ID and
  // own ID (IDs are unique within a pedigree, so the order is total).
  const auto founder = [&](std::int32_t r) { return fa[ix(r)] == missing; };
  const auto rank = [&](std::int32_t r) { return member(r, n) ? key1[ix(r)] : 0; };
  for (std::int32_t k = 1; k <= n; ++k) ord[ix(k)] = k;
  std::sort(ord.begin() + 1, ord.begin() + 1 + n, [&](std::int32_t a, std::int32_t b) {
    const bool fa_ = founder(a), fb = founder(b);
    if (fa_ != fb) return fa_;
    if (fa_) return key1[ix(a)] < key1[ix(b)];
    if (gen[ix(a)] != gen[ix(b)]) return gen[ix(a)] < gen[ix(b)];
    if (rank(fa[ix(a)]) != rank(fa[ix(b)])) return rank(fa[ix(a)]) < rank(fa[ix(b)]);
    if (rank(mo[ix(a)]) != rank(mo[ix(b)])) return rank(mo[ix(a)]) < rank(mo[ix(b)]);
    return key1[ix(a)] < key1[ix(b)];
  });
}

}  // namespace generations
