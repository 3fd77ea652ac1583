// The current directory: `pwd` shows it and, given a directory, changes it.

#include <unistd.h>

#include <string>
#include <vector>

#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "scripting/iobuff.hpp"

namespace commands_directory {

namespace {

int do_pwd() {
  using namespace interpreter;
  if (narg >= 2) {
    const std::string& lin = iobuff::lin;
    // The directory is the line from its fourth character on.
    const std::string dir(text::trim(std::string_view(lin).substr(3)));
    if (!dir.empty() && ::chdir(dir.c_str()) != 0) {
      outstream::line("ERROR: Could not change to directory " + text::quoted(dir) + ".");
    }
  }
  std::vector<char> buf(4096);
  const char* cwd = ::getcwd(buf.data(), buf.size());
  outstream::line("Current directory: " + text::quoted(cwd != nullptr ? cwd : ""));
  return dispatch::ended;
}

}  // namespace

void register_commands() { dispatch::add("pwd", do_pwd); }

}  // namespace commands_directory
