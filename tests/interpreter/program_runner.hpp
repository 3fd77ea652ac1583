// Runs the whole program in a child process, as a user would start it: with
// command-line arguments, a keyboard input and the environment variables
// HOME and PATH chosen by the test.  The child works in the test's scratch
// folder; what it prints on standard output comes back as text.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "foundations/outstream.hpp"
#include "foundations/units.hpp"
#include "interpreter/main_program.hpp"

namespace kvtest {

struct Run {
  std::string out;  // standard output
  int status = -1;  // exit status
};

// meanwhile, when given, is called with the child's process id while it
// runs (to signal it, say).
inline Run run_program(const std::vector<std::string>& args, const std::string& keyboard,
                       const std::string& home, const std::string& path = "/nonexistent",
                       const std::function<void(pid_t)>& meanwhile = nullptr) {
  write_file("keyboard.txt", keyboard);
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("HOME", home.c_str(), 1);
    setenv("PATH", path.c_str(), 1);
    if (std::freopen("keyboard.txt", "r", stdin) == nullptr) _exit(90);
    if (std::freopen("program.out", "w", stdout) == nullptr) _exit(91);
    // A run starts without a command log, whatever earlier tests of this
    // process left open.
    if (outstream::logstr != 0) {
      (void)units::close(outstream::logstr);
      outstream::logstr = 0;
    }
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
  if (pid > 0 && meanwhile) meanwhile(pid);
  if (pid > 0 && waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus)) {
    r.status = WEXITSTATUS(wstatus);
  }
  r.out = read_file("program.out");
  return r;
}

// A job run on a PLINK fileset study.fam/.bim/.bed written in a fresh
// folder (made anew under the current one, which is current again after):
// what it printed from the first line holding `from` on (all of it when
// none does), elapsed times masked, and the file out.ped it wrote.
struct Fileset_run {
  std::string out;
  std::string written;
};

inline Fileset_run run_on_fileset(const std::string& folder, const std::string& fam, const std::string& bim,
                                  const std::string& bed, const std::string& job, const std::string& from) {
  namespace fs = std::filesystem;
  const fs::path home = fs::current_path();
  fs::remove_all(folder);
  fs::create_directories(folder);
  fs::current_path(folder);
  write_file("study.fam", fam);
  write_file("study.bim", bim);
  write_file("study.bed", bed);
  const Run r = run_program({}, job, ".");
  Fileset_run res;
  const std::size_t at = r.out.find(from);
  res.out = at == std::string::npos ? r.out : r.out.substr(at);
  res.out = std::regex_replace(res.out, std::regex("\\( *[0-9.]+ s\\)"), "(s)");
  res.out = std::regex_replace(res.out, std::regex("This job has taken [^\n]*"), "taken");
  res.written = read_file("out.ped");
  fs::current_path(home);
  return res;
}

}  // namespace kvtest
