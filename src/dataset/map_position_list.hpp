// Selecting loci by map position: the words after "pos" of `lis where pos`,
// `kee|dro|und whe pos` and `sho map pos` name positions ("1:5000",
// "2000000"), spans between them ("to", "--") and chromosomes ("chr 2",
// "chr12").  They become a table of map ranges, and the loci whose position
// falls in a range are selected in table order, giving the same selection
// numbers, count and list as the locus lists.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundations/idhash_class.hpp"

namespace map_position_list {

// Positions beyond the last one named: the open end of a span runs to this
// value, in the map units in force.
inline constexpr double open_end_position = 100000.0;

// Reads words first..last (1-based word array) into map ranges and selects
// loci 17..nloci that the mode admits (1: active loci; any other value:
// dropped loci) and whose chromosome and position lie in a range.  numbers
// (1..nloci), count and list(1..count) receive the selection; numbers and
// list grow to nloci+1 entries when smaller.
void loadpos(int first, int last, const std::vector<std::string>& words, std::int32_t nloci,
             const std::vector<std::string>& loc, idhash_class::Hash_table& lochash,
             const std::vector<std::int32_t>& loctyp, const std::vector<std::string>& group,
             const std::vector<double>& map, const std::vector<double>& locstat,
             std::vector<std::int32_t>& numbers, std::int32_t& count,
             std::vector<std::int32_t>& list, std::int32_t mode);

// The chromosome of a locus declared without one: the code written after a
// word "chr" or "chromosome" in its notes (case ignored; "chr12:1234",
// "(chr 5)", "Chromosome: X"), the last such code winning; failing that, the
// code after the "D" of a name such as D6S1234; failing that, code keeps its
// value.  code is a fixed-length buffer (2 characters when empty).
void getchr(std::string_view name, std::string_view notes, std::string& code);

}  // namespace map_position_list
