// Running Scheme text the way `eva <text>` does, and reading back what it
// printed: the value of the last expression, or the message of an error.
// The primitives' tests share the interpreter tests' driver.
#pragma once
#include <string>
#include <string_view>

#include "scheme_core_util.hpp"

namespace prims_test {

using core_test::Case;
using core_test::ensure_scheme;
using core_test::error_of;
using core_test::value_of;

// Everything printed while the text is evaluated in mode 2.
inline std::string run_eva(std::string_view expr, int verbosity = 0) { return core_test::eva(expr, verbosity); }

}  // namespace prims_test
