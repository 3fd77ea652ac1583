// `rea sta`: one number per locus from a text file into the per-locus
// statistic store.  A line names its locus by name or by position
// ("7:12345" or "chr7:12345", base pairs); the value is the word in the
// given column, or the last word of the line for column 0.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundations/fileio.hpp"

namespace stats_file {

void readstats(fileio::Ioport& port, std::int32_t column, std::string& line,
               std::vector<std::string>& words, std::int32_t plevel);

}  // namespace stats_file
