// Running Scheme text the way `eva <text>` does, and reading back what it
// printed: the value of the last expression, or the message of an error.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "foundations/text.hpp"
#include "foundations/units.hpp"
#include "scripting/iobuff.hpp"
#include "scripting/scheme/scheme_lang.hpp"

namespace prims_test {

inline void ensure_scheme() {
  if (scheme_lang::memsiz == 0) scheme_lang::init_scheme();
}

// Everything printed while the text is evaluated in mode 2.
inline std::string run_eva(std::string_view expr) {
  ensure_scheme();
  iobuff::lin = text::pad("eva " + std::string(expr), iobuff::line_length);
  testing::internal::CaptureStdout();
  scheme_lang::repl_scheme(2, 0);
  units::flush_all();
  return testing::internal::GetCapturedStdout();
}

// The printed output without the line ends that frame it.
inline std::string value_of(std::string_view expr) {
  std::string s = run_eva(expr);
  std::size_t b = s.find_first_not_of('\n');
  if (b == std::string::npos) return {};
  std::size_t e = s.find_last_not_of('\n');
  return s.substr(b, e - b + 1);
}

// The "Error: " line of an evaluation that fails, without "Error: " and
// without the blank that ends the report; "<no error>" when there is none.
inline std::string error_of(std::string_view expr) {
  std::string s = run_eva(expr);
  std::size_t k = s.find("Error: ");
  if (k == std::string::npos) return "<no error>";
  std::size_t e = s.find('\n', k);
  std::string line = s.substr(k + 7, e == std::string::npos ? std::string::npos : e - k - 7);
  if (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

struct Case {
  const char* expr;
  const char* expected;
};

}  // namespace prims_test
