// The map ranges of a position selection ("1:5000 -- 2:3000", "chr 2 5 7"):
// distinct closed ranges of integer positions grouped by chromosome, with a
// hash over the chromosome codes so that a locus is tested against the
// ranges of its own chromosome only.
//
// Positions are compared as 64-bit integers: a position x in internal map
// units becomes llround(x * 10^6), so that base-pair positions held in Mbp
// compare as base pairs.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundations/contingency_table.hpp"
#include "foundations/idhash_class.hpp"

namespace maprange_class {

struct Maprange_table {
  std::int32_t nranges = 0;  // distinct ranges
  std::int32_t nchrom = 0;   // distinct chromosome codes
  // [1..nchrom]: first and last index of chromosome c's ranges in `ranges`.
  std::vector<std::array<std::int32_t, 2>> chrom_ranges;
  // [1..nchrom]: the codes (2 characters) in ascending numeric code; an
  // unplaced chromosome is two blanks.
  std::vector<std::string> chrom_codes;
  // [1..nranges]: start and end, both belonging to the range; grouped by
  // chromosome, ascending by start and then end within one.
  std::vector<std::array<std::int64_t, 2>> ranges;
  idhash_class::Hash_table code_hash;  // over chrom_codes
};

// The integer form of a position in internal units.
std::int64_t range_point(double position);

// Builds the record from a 3-way table of (numeric chromosome code, lower
// end, upper end) cells, ends in internal units.
void make_mapranges(const contingency_table::Table_data& table, Maprange_table& ranges);
// found = 1 when the position lies in a range of the chromosome code
// (trailing blanks ignored), else 0.
void in_mapranges(std::string_view code, double position, const Maprange_table& ranges,
                  std::int32_t& found);
bool in_mapranges(std::string_view code, double position, const Maprange_table& ranges);
// Frees the arrays; the counts and the hash's scalar fields become 0.
void clean_mapranges(Maprange_table& ranges);
// One line per range on the output stream: code, start and end.
void show_mapranges(const Maprange_table& ranges);

}  // namespace maprange_class
