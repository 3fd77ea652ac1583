// The one quicksort of the system, for int32, int64, real and fixed-length
// string keys, with an int32 companion array permuted alongside the keys.
// The sort is not stable: callers that carry an index array see ties in the
// order this algorithm leaves, so the pivot rule and the partition steps are
// fixed and must not be "improved".
//
// Arrays are 1-based: position i is element [i] (slot 0 unused).  The
// pointer forms take the array's data() so that a[1] is its first position.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sorts {

// Sorts keys(lo..hi); the companion is permuted alongside when flag = 2 and
// not touched (it may be empty or null) otherwise.
void isort(std::int32_t lo, std::int32_t hi, std::int32_t* keys, std::int32_t* companion,
           int flag);
void isort(std::int32_t lo, std::int32_t hi, std::vector<std::int32_t>& keys,
           std::vector<std::int32_t>& companion, int flag);
void long_isort(std::int32_t lo, std::int32_t hi, std::int64_t* keys,
                std::int32_t* companion, int flag);
void long_isort(std::int32_t lo, std::int32_t hi, std::vector<std::int64_t>& keys,
                std::vector<std::int32_t>& companion, int flag);

// Sorts keys(1..n); the missing value is an ordinary number here.
void dsort(std::int32_t n, double* keys);
void dsort(std::int32_t n, std::vector<double>& keys);

// Sorts keys(1..n) byte by byte (unsigned), the shorter padded with blanks,
// permuting the companion alongside.
void csort(std::int32_t n, std::string* keys, std::int32_t* companion);
void csort(std::int32_t n, std::vector<std::string>& keys,
           std::vector<std::int32_t>& companion);

// Order of the non-missing values(1..n): order(1..n), filled by the caller
// (normally 1..n), is permuted as a sorted copy of the values would be; the
// entries of missing values are then removed, n becomes the number
// left and order(n+1..old n) = 0.  The values are not changed.
void srank(std::int32_t& n, const double* values, std::int32_t* order);
void srank(std::int32_t& n, const std::vector<double>& values, std::vector<std::int32_t>& order);

// Sorts minor(lo..hi) within each run of equal consecutive major values,
// permuting the companion alongside; major is not changed.
void msdsort(std::int32_t lo, std::int32_t hi, const std::int32_t* major,
             std::int32_t* minor, std::int32_t* companion);
void msdsort(std::int32_t lo, std::int32_t hi, const std::vector<std::int32_t>& major,
             std::vector<std::int32_t>& minor, std::vector<std::int32_t>& companion);

// The numbers r = 1..n grouped by key(r) in 1..n (key 0 leaves r out), each
// group in number order (a counting sort): group k is
// list[start[k] .. start[k+1]-1].  With a second key r is listed under
// key2(r) too (0: not).  start gets n + 2 slots; fill is scratch of the same
// size.  The vectors are the caller's, so that repeated use allocates
// nothing once they are large enough.
//   n = 3, keys 2, 0, 2: start = {0, 0, 0, 2, 2}, list = {1, 3}
template <class Key, class Key2>
void group_by(std::int32_t n, Key&& key, Key2&& key2, std::vector<std::int32_t>& start,
              std::vector<std::int32_t>& list, std::vector<std::int32_t>& fill) {
  const auto at = [](std::int32_t i) { return static_cast<std::size_t>(i); };
  start.assign(at(n) + 2, 0);
  for (std::int32_t r = 1; r <= n; ++r) {
    if (const std::int32_t k = key(r); k != 0) ++start[at(k)];
    if (const std::int32_t k = key2(r); k != 0) ++start[at(k)];
  }
  std::int32_t total = 0;
  for (std::int32_t k = 1; k <= n + 1; ++k) {
    const std::int32_t c = k <= n ? start[at(k)] : 0;
    start[at(k)] = total;
    total += c;
  }
  list.assign(at(total), 0);
  fill.assign(start.begin(), start.end());
  for (std::int32_t r = 1; r <= n; ++r) {
    if (const std::int32_t k = key(r); k != 0) list[at(fill[at(k)]++)] = r;
    if (const std::int32_t k = key2(r); k != 0) list[at(fill[at(k)]++)] = r;
  }
}
template <class Key>
void group_by(std::int32_t n, Key&& key, std::vector<std::int32_t>& start,
              std::vector<std::int32_t>& list, std::vector<std::int32_t>& fill) {
  group_by(n, key, [](std::int32_t) { return 0; }, start, list, fill);
}

}  // namespace sorts
