// Runs the whole program in a child process, as a user would start it: with
// command-line arguments, a keyboard input and the environment variables
// HOME and PATH chosen by the test.  The child works in the test's scratch
// folder; what it prints on standard output comes back as text.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "foundations/units.hpp"
#include "interpreter/main_program.hpp"

namespace kvtest {

struct Run {
  std::string out;  // standard output
  int status = -1;  // exit status
};

inline Run run_program(const std::vector<std::string>& args, const std::string& keyboard,
                       const std::string& home, const std::string& path = "/nonexistent") {
  write_file("keyboard.txt", keyboard);
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("HOME", home.c_str(), 1);
    setenv("PATH", path.c_str(), 1);
    if (std::freopen("keyboard.txt", "r", stdin) == nullptr) _exit(90);
    if (std::freopen("program.out", "w", stdout) == nullptr) _exit(91);
    std::vector<std::string> store{"kindrova"};
    store.insert(store.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : store) argv.push_back(s.data());
    argv.push_back(nullptr);
    const int rc = main_program(static_cast<int>(store.size()), argv.data());
    units::flush_all();
    std::fflush(stdout);
    _exit(rc);
  }
  Run r;
  int wstatus = 0;
  if (pid > 0 && waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus)) {
    r.status = WEXITSTATUS(wstatus);
  }
  r.out = read_file("program.out");
  return r;
}

}  // namespace kvtest
