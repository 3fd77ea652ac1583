// A genotype-file handle: an open VCF port with room for per-file arrays.
// Nothing in the program opens one yet; the record and its three routines
// are the whole of it.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "foundations/fileio.hpp"

namespace genofile_class {

struct Genofile_data {
  std::int32_t open = 0;             // 1 while the port is open
  fileio::Ioport port;
  std::vector<std::int32_t> values;  // one-dimensional, not allocated by these routines
  std::vector<std::int16_t> table;   // two-dimensional, not allocated by these routines
  std::int32_t table_rows = 0;
};

// Opens file as a VCF (its first line checked); the record is unchanged
// when that fails.
void genofile_create(std::string_view file, Genofile_data& genofile);
bool genofile_active(const Genofile_data& genofile);
// Closes the port and releases the one-dimensional array of an open record.
void genofile_destroy(Genofile_data& genofile);

}  // namespace genofile_class
