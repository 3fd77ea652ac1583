// Small pieces shared by the pedigree and case readers and the scratch store.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"

namespace reader_common {

// Seconds since a clock_ms() count, with two decimals and no padding, for
// the "(0.02 s)" of the reading notes.
inline std::string seconds(std::int64_t start) {
  return std::string(
      text::trim(formatter::fw(static_cast<double>(clock_ms() - start) / 1000.0, 12, 2)));
}

// The sex field of a record: "m", "M", "1" male (1); "f", "F", "2" female
// (2); anything else missing.
inline std::int32_t sex_code(std::string_view w) {
  const std::string_view t = text::trim(w);
  if (t == "f" || t == "F" || t == "2") return 2;
  if (t == "m" || t == "M" || t == "1") return 1;
  return basics::missing;
}

}  // namespace reader_common
