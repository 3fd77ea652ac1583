// Helpers shared by the unit tests.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "foundations/units.hpp"

namespace kvtest {

// Everything the call prints on standard output.
template <typename F>
std::string capture(F f) {
  testing::internal::CaptureStdout();
  f();
  units::flush_all();
  return testing::internal::GetCapturedStdout();
}

inline void write_file(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace kvtest
