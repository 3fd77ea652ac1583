// What kind of map-like text file an open port holds, told from its first
// one or two lines: which columns carry the locus name, the chromosome, the
// base-pair coordinate and the position to store, and in what units.  The
// port is rewound afterwards, so the caller's reader starts at line 1.
//
// Examples (first line, then the guess):
//   "1<TAB>rs1<TAB>0<TAB>12345<TAB>A<TAB>G"  PLINK .bim (format 5): chr 1,
//                                          name 2, coordinate 4, position 4, bp
//   "rs1 1 12345"                          name 1, chr 2, position 3
//   "rs1 12345 1"                          name 1, position 2, chr 3
//   "chr7 rs1 12.5"                        chr 1, name 2, position 3 (no note)
//   "X rs1 12.5"                           a MERLIN map (X counts as numeric)
//   "rs1" then "12.5"                      a MENDEL map (format 2)
//   "##fileformat=VCFv4.2"                 VCF (format 4)
// Binary files commonly mistaken for maps (Affymetrix XDA CDF, PLINK .bed)
// are refused with format 0.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundations/fileio.hpp"

namespace maphead {

inline constexpr std::int32_t map_refused = 0;
inline constexpr std::int32_t map_columns = 1;
inline constexpr std::int32_t map_mendel = 2;
inline constexpr std::int32_t map_gtf = 3;
inline constexpr std::int32_t map_vcf = 4;
inline constexpr std::int32_t map_bim = 5;

// Map units as genetic_maps::mapunits codes them.
inline constexpr std::int32_t units_cm = 1;
inline constexpr std::int32_t units_kbp = 4;
inline constexpr std::int32_t units_bp = 5;

struct Map_layout {
  std::int32_t format = map_columns;
  std::int32_t name = 1;        // word number of the locus name
  std::int32_t chromosome = 0;  // 0: none
  std::int32_t coordinate = 0;  // base-pair coordinate, 0: none
  std::int32_t position = 2;    // the map position to store
  std::int32_t units = 0;       // units of the position column
  bool read_error = false;      // a first or second line could not be read (port not rewound)
};

// Guesses the layout of the file open on port.  default_units are the
// caller's units; hint 0 derives the hint from the port's file name.  line
// and words are the caller's scratch buffers (a fixed-length line and a
// word list whose size()-1 words are kept).
[[nodiscard]] Map_layout maphead(fileio::Ioport& port, std::int32_t default_units,
                                 std::int32_t hint, std::string& line,
                                 std::vector<std::string>& words, std::int32_t plevel);

}  // namespace maphead
