// Disjoint sets of the numbers 1..n (slot 0 unused), for grouping the
// members of a pedigree by the links between them.  Each set is named by
// its smallest number, so that groups come out in member order.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "foundations/basics.hpp"

namespace union_find {

struct Sets {
  // root[i]: a number of i's set nearer its name (the name itself after
  // flatten()).
  std::vector<std::int32_t> root;

  // Every number 1..n its own set; the storage is kept between uses.
  void reset(std::int32_t n) {
    root.assign(basics::ix(n) + 1, 0);
    for (std::int32_t i = 1; i <= n; ++i) root[basics::ix(i)] = i;
  }
  // The name of i's set (halving the path on the way).
  std::int32_t find(std::int32_t i) {
    while (root[basics::ix(i)] != i) {
      root[basics::ix(i)] = root[basics::ix(root[basics::ix(i)])];
      i = root[basics::ix(i)];
    }
    return i;
  }
  // Joins the sets of a and b under the smaller name.
  void unite(std::int32_t a, std::int32_t b) {
    a = find(a);
    b = find(b);
    if (a != b) root[basics::ix(std::max(a, b))] = std::min(a, b);
  }
};

}  // namespace union_find
