// Shared set-up of the scripting tests: fixed-length buffers, captured
// output, and a Scheme heap holding a few macro variables and functions.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "foundations/text.hpp"
#include "foundations/units.hpp"
#include "scripting/iobuff.hpp"
#include "scripting/scheme/scheme_lang.hpp"

namespace kvtest {

// A blank-padded 20000-character buffer holding s.
inline std::string buf(std::string_view s) { return text::pad(s, iobuff::line_length); }
inline std::string trimmed(const std::string& s) { return std::string(text::rtrim(s)); }

inline void start_capture() { testing::internal::CaptureStdout(); }
inline std::string end_capture() {
  units::flush_all();
  return testing::internal::GetCapturedStdout();
}

// Runs Scheme text quietly, as `mac` does.
inline void scheme(std::string_view code) {
  iobuff::scheme_lin.assign(iobuff::line_length, ' ');
  text::assign(iobuff::scheme_lin, code);
  scheme_lang::repl_scheme(3, 0);
}

// The heap with the Scheme globals, set up once per process.
inline void scheme_ready() {
  static bool done = false;
  if (done) return;
  done = true;
  scheme_lang::setup_mem(100);
  scheme_lang::init_globals();
}

}  // namespace kvtest
