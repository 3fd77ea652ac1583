// Commands carried out in the test process as the command loop carries them
// out, after the program has been started once per process.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "common/kvtest.hpp"
#include "foundations/scanner.hpp"
#include "foundations/text.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "interpreter/session.hpp"
#include "scripting/iobuff.hpp"

namespace kvtest {

// Starts the program the first time it is called in a process, with its
// dataset reset; later calls do nothing.
inline void start_program_once() {
  static bool started = false;
  if (started) return;
  static char name[] = "kindrova";
  static char* argv[] = {name, nullptr};
  capture([] {
    session::startup(1, argv);
    session::data_reset();
  });
  started = true;
}

// Carries out one command line; what it printed.
inline std::string command(const std::string& line) {
  iobuff::lin = text::pad(line, iobuff::line_length);
  scanner::args(iobuff::lin, interpreter::narg, interpreter::words);
  interpreter::key1 = text::pad(interpreter::words[1], 3);
  interpreter::key2 = text::pad(interpreter::words[2], 3);
  return capture([] { dispatch::run_command(); });
}

// A test of commands: the program started once per process, then a clean
// data reset (`cle`) and print level 0 for every test.
class CommandTest : public testing::Test {
 protected:
  void SetUp() override {
    start_program_once();
    run("cle");
    interpreter::plevel = 0;
  }
  static std::string run(const std::string& line) { return command(line); }
};

}  // namespace kvtest
