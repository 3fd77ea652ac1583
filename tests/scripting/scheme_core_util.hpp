// Running Scheme text through the driver and reading back what it printed.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "foundations/text.hpp"
#include "foundations/units.hpp"
#include "scripting/iobuff.hpp"
#include "scripting/scheme/scheme_lang.hpp"

namespace core_test {

inline void ensure_scheme() {
  if (scheme_lang::memsiz == 0) scheme_lang::init_scheme();
}

// Everything printed while `eva <text>` runs (mode 2).
inline std::string eva(std::string_view expr, int verbosity = 0) {
  ensure_scheme();
  iobuff::lin = text::pad("eva " + std::string(expr), iobuff::line_length);
  testing::internal::CaptureStdout();
  scheme_lang::repl_scheme(2, verbosity);
  units::flush_all();
  return testing::internal::GetCapturedStdout();
}

// The printed output without the line ends that frame it.
inline std::string value_of(std::string_view expr) {
  std::string s = eva(expr);
  std::size_t b = s.find_first_not_of('\n');
  if (b == std::string::npos) return {};
  std::size_t e = s.find_last_not_of('\n');
  return s.substr(b, e - b + 1);
}

// The "Error: " line without "Error: " and its final blank; "<no error>".
inline std::string error_of(std::string_view expr) {
  std::string s = eva(expr);
  std::size_t k = s.find("Error: ");
  if (k == std::string::npos) return "<no error>";
  std::size_t e = s.find('\n', k);
  std::string line = s.substr(k + 7, e == std::string::npos ? std::string::npos : e - k - 7);
  if (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// Mode 3: the text placed in the Scheme line buffer, run quietly.
inline std::string quiet_run(std::string_view textv) {
  ensure_scheme();
  text::assign(iobuff::scheme_lin, textv);
  testing::internal::CaptureStdout();
  scheme_lang::repl_scheme(3, 0);
  units::flush_all();
  return testing::internal::GetCapturedStdout();
}

inline void write_file(const std::string& name, std::string_view content) {
  std::ofstream o(name, std::ios::binary);
  o << content;
}

// Standard input replaced by a file for the lifetime of the guard.
struct KeyboardFrom {
  explicit KeyboardFrom(std::string_view content) {
    write_file("kv-keyboard.txt", content);
    units::attach(5, std::fopen("kv-keyboard.txt", "rb"), "kv-keyboard.txt", true);
  }
  ~KeyboardFrom() { units::attach(5, stdin, "", false); }
};

struct Case {
  const char* expr;
  const char* expected;
};

}  // namespace core_test
