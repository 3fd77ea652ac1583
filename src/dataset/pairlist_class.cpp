/*
 * Keeps a list of integer pairs in rows 1..npairs, with row 0 as a (0, 0) filler. Insertion and
 * lookup share one binary search, which relies on rows ascending by first, then second number.
 * Insertion keeps that order itself, while appending compares only with the last row, so callers
 * who append must supply ascending pairs if they later search or insert.
 */
#include "dataset/pairlist_class.hpp"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <stdexcept>

#include "foundations/outstream.hpp"
#include "foundations/units.hpp"

namespace pairlist_class {

namespace {

constexpr std::int32_t min_rows = 10;
constexpr std::int32_t growth = 10;

using units::out_of_memory;

// Binary search over rows 1..npairs: the row of (a, b), or 0 with lo the
// row where it belongs.
std::int32_t search(std::int32_t a, std::int32_t b, const Pairlist_data& list, std::int32_t& lo) {
  // Rows before lo are smaller than (a, b) and rows after hi larger, so a miss leaves lo at the
  // insertion row: with (1,2), (3,4), searching (2,9) ends at lo = 2.
  lo = 1;
  std::int32_t hi = list.npairs;
  while (lo <= hi) {
    const std::int32_t mid = (lo + hi) / 2;
    const auto& p = list.pairs[static_cast<std::size_t>(mid)];
    if (p[0] < a || (p[0] == a && p[1] < b)) {
      lo = mid + 1;
    } else if (p[0] > a || (p[0] == a && p[1] > b)) {
      hi = mid - 1;
    } else {
      return mid;
    }
  }
  return 0;
}

}  // namespace

void setup_pairs(std::int32_t n, Pairlist_data& list) {
  const std::int32_t rows = std::max(n, min_rows);
  // Frees the old rows before allocating, so existing contents are lost.
  std::vector<std::array<std::int32_t, 2>>().swap(list.pairs);
  list.npairs = 0;
  try {
    list.pairs.assign(static_cast<std::size_t>(rows) + 1, {0, 0});
  } catch (const std::bad_alloc&) {
    out_of_memory();
  } catch (const std::length_error&) {
    out_of_memory();
  }
}

void expand_pairs(std::int32_t increment, Pairlist_data& list) {
  const std::int32_t n = list.npairs;
  std::vector<std::array<std::int32_t, 2>> saved;
  try {
    // Copies row 0 too, keeping indexes equal; setup_pairs discards the rows and resets npairs.
    saved.assign(list.pairs.begin(), list.pairs.begin() + (list.pairs.empty() ? 0 : n + 1));
  } catch (const std::bad_alloc&) {
    out_of_memory();
  }
  setup_pairs(capacity(list) + 2 + increment, list);
  for (std::int32_t k = 1; k <= n; ++k)
    list.pairs[static_cast<std::size_t>(k)] = saved[static_cast<std::size_t>(k)];
  list.npairs = n;
}

void insert_pair(std::int32_t a, std::int32_t b, Pairlist_data& list) {
  std::int32_t lo = 1;
  if (search(a, b, list, lo) != 0) return;
  if (list.npairs >= capacity(list)) expand_pairs(growth, list);
  // Runs from the last row down, so no row is overwritten before it has moved.
  for (std::int32_t k = list.npairs; k >= lo; --k)
    list.pairs[static_cast<std::size_t>(k) + 1] = list.pairs[static_cast<std::size_t>(k)];
  list.pairs[static_cast<std::size_t>(lo)] = {a, b};
  ++list.npairs;
}

void append_pair(std::int32_t a, std::int32_t b, Pairlist_data& list) {
  if (!list.pairs.empty()) {
    // With npairs 0 this is the filler row, so a leading (0, 0) is dropped.
    const auto& last = list.pairs[static_cast<std::size_t>(list.npairs)];
    if (last[0] == a && last[1] == b) return;
  } else if (a == 0 && b == 0) {
    return;  // equal to the (0, 0) row of an empty list
  }
  if (list.npairs >= capacity(list)) expand_pairs(growth, list);
  ++list.npairs;
  list.pairs[static_cast<std::size_t>(list.npairs)] = {a, b};
}

std::int32_t find_pair(std::int32_t a, std::int32_t b, const Pairlist_data& list) {
  if (list.npairs <= 0) return 0;
  std::int32_t lo = 1;
  return search(a, b, list, lo);
}

void clean_pairs(Pairlist_data& list) {
  std::vector<std::array<std::int32_t, 2>>().swap(list.pairs);
  list.npairs = 0;
}

}  // namespace pairlist_class
