// Numbers typed in free format: separated by blanks, tabs, commas or line
// ends, over as many records of an input unit as needed.  The calculators
// that read their values in the middle of a command share it.
//
// Example: the records "4 2" and ",5" give 4, 2 and 5 in turn.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace free_reader {

struct Free_reader {
  int unit;
  std::string rec;
  std::size_t pos = 0;
  // The next number; false at the end of input, on a read error or on a
  // word that is no number of the asked kind (a leading + is allowed).
  bool next(std::int64_t& v);
  bool next(double& v);

 private:
  bool word(std::string_view& w);
};

}  // namespace free_reader
