// A growable list of pairs of integers.  Built by insertion it stays sorted
// by (first, second) without repeats, so that a pair is found by binary
// search (the matings of a pedigree, the parental mating types met); built
// by appending it keeps the order of arrival and refuses only a repeat of
// the last pair.
//
// Representation: pairs has capacity+1 rows; row 0 is (0, 0) and never a
// pair, rows 1..npairs hold the pairs.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace pairlist_class {

struct Pairlist_data {
  std::int32_t npairs = 0;
  std::vector<std::array<std::int32_t, 2>> pairs;  // [0..capacity], [k][0] first, [k][1] second
};

// Highest row allocated (0 when nothing is).
inline std::int32_t capacity(const Pairlist_data& list) {
  return list.pairs.empty() ? 0 : static_cast<std::int32_t>(list.pairs.size()) - 1;
}

// Frees what the list holds and allocates rows 0..max(n, 10), empty.
void setup_pairs(std::int32_t n, Pairlist_data& list);
// (a, b) at its sorted place, unless it is there already.
void insert_pair(std::int32_t a, std::int32_t b, Pairlist_data& list);
// (a, b) after the last pair, unless it equals the last pair.
void append_pair(std::int32_t a, std::int32_t b, Pairlist_data& list);
// The row holding (a, b) in a sorted list, or 0.
std::int32_t find_pair(std::int32_t a, std::int32_t b, const Pairlist_data& list);
// Grows the capacity to capacity + 2 + increment, keeping the pairs.
void expand_pairs(std::int32_t increment, Pairlist_data& list);
// Frees the rows; npairs = 0.
void clean_pairs(Pairlist_data& list);

}  // namespace pairlist_class
