// Map files read against the declared loci: positions read by name
// (`rea map`), names taken by position (`ren map`), and the current map
// compared with an outside one (`tes map <file>`).  None of them adds loci:
// a file line whose name or position is no declared locus is passed over.
//
// Position keys: the chromosome word without a leading lower-case "chr",
// ":" and the base-pair coordinate as written, cut to 13 characters; a
// locus's own key is its chromosome code, ":" and its Mbp position times
// 1e6 as a whole number (lochash_class::mapkey).  So "chr7 12345" finds the
// locus of chromosome 7 at 0.012345 Mbp, while "Chr7" and "12345.0" do not.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/recast_data.hpp"
#include "foundations/fileio.hpp"

namespace map_files {

// The key of a file line's chromosome and coordinate words, trimmed.
std::string position_key(std::string_view chromosome, std::string_view coordinate);
// The chromosome word without a leading lower-case "chr", as every reader
// of chromosome words takes it.
using recast_data::strip_chr;

// `rea map`: gives the declared loci their positions (and chromosomes,
// notes) from the file on port, whose layout maphead guesses.  The
// statistic store is left as it was.  line and words are the caller's
// scratch buffers.
void readmap(fileio::Ioport& port, std::int32_t default_units, std::int32_t hint,
             std::string& line, std::vector<std::string>& words, std::int32_t plevel);

// The column numbers of `ren map` (0: not given, guess them).
struct Renamer_columns {
  std::int32_t chromosome = 0;
  std::int32_t coordinate = 0;
  std::int32_t name = 0;
};

// `ren map`: renames the loci found at a file line's position to the
// line's name; the old name goes into the note as " (ORIG <old>)".
void renamer(fileio::Ioport& port, Renamer_columns columns, std::int32_t plevel);

// `tes map <file>`: compares the current map with the file on port (TAB-
// separated columns), leaving a match code per locus in the statistic store
// (which the caller has opened): 1 name, 2 position, 3 both, 4 duplicate.
void comparemap(fileio::Ioport& port, std::int32_t plevel);

}  // namespace map_files
