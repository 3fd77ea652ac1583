// `fil inv`: the inverse of a symmetric matrix read from a text file of
// element lines "row column value" (either triangle; a later line for an
// element replaces the earlier value; elements not given are 0), with an
// optional header line holding the order.  Prints one triangle of the
// inverse as element lines and the natural log-determinant.
//   "1 1 2" / "2 1 1" / "2 2 2"  ->  "# rank=2", "# logDet= 1.0986122886681098",
//   " 1 1 0.66666666666666663", " 2 1 -0.33333333333333331", " 2 2 0.66666666666666663"
#pragma once
#include <cstdint>
#include <string_view>

namespace matrix_file {

// Order limit: n(n+1)/2 stays below this many stored values.
inline constexpr std::int64_t max_elements = 536870912;

struct Inverse_options {
  bool upper = false;        // print the upper triangle, column by column
  bool generalised = false;  // Moore-Penrose inverse (the rank found is printed)
  double ridge = 0.0;        // added to the diagonal when above 0
  std::int32_t invalg = 0;   // above 0: approximate inverse by that many Gibbs sweeps
  std::int32_t plevel = 0;
};

// The mode word of the command: 1 lower, 2 upper, 3 lower generalised,
// 4 upper generalised.
inline std::int32_t mode_of(const Inverse_options& o) {
  return 1 + (o.upper ? 1 : 0) + (o.generalised ? 2 : 0);
}

void wrinverse(std::string_view file, const Inverse_options& options);

}  // namespace matrix_file
