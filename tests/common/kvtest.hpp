// Helpers shared by the unit tests.
#pragma once
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

// A fresh folder (made anew under the current one), current while the
// object lives: a test that runs the program or writes files works there,
// apart from the tests running beside it.
class In_folder {
 public:
  explicit In_folder(const std::string& name) : home_(std::filesystem::current_path()) {
    std::filesystem::remove_all(name);
    std::filesystem::create_directories(name);
    std::filesystem::current_path(name);
  }
  ~In_folder() { std::filesystem::current_path(home_); }
  In_folder(const In_folder&) = delete;
  In_folder& operator=(const In_folder&) = delete;

 private:
  std::filesystem::path home_;
};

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

// The lines of a text, without their line ends.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> r;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) r.push_back(l);
  return r;
}

// True when an outside program is on the PATH.
inline bool have_tool(const char* tool) {
  std::string cmd = std::string("command -v ") + tool + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// What a shell command prints on standard output ("" when it cannot start).
inline std::string command_output(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  std::size_t n = 0;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// Runs f in a child process with the limit on one resource lowered to
// `limit` (and SIGXFSZ ignored, so that writes past a file-size limit fail
// as on a full disk); true when f returned true there.  Nothing f changes
// reaches the calling test.
template <typename F>
bool in_limited_child(int resource, rlim_t limit, F f) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit lim{};
    lim.rlim_cur = lim.rlim_max = limit;
    ::setrlimit(resource, &lim);
    bool ok = false;
    try {
      ok = f();
    } catch (...) {
      ok = false;
    }
    std::fflush(nullptr);
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// f in a child whose address space may grow by at most mb megabytes beyond
// what it has now (an allocation beyond that fails, which ends a careless
// reader).
template <typename F>
bool within_memory(std::size_t mb, F f) {
  std::size_t now_kb = 0;
  {
    std::ifstream st("/proc/self/status");
    for (std::string l; std::getline(st, l);)
      if (l.rfind("VmSize:", 0) == 0) now_kb = std::strtoull(l.c_str() + 7, nullptr, 10);
  }
  return in_limited_child(RLIMIT_AS, static_cast<rlim_t>((now_kb + mb * 1024) * 1024), f);
}

// f in a child that cannot write files beyond `bytes` bytes.
template <typename F>
bool within_file_size(std::size_t bytes, F f) {
  return in_limited_child(RLIMIT_FSIZE, static_cast<rlim_t>(bytes), f);
}

}  // namespace kvtest

// A test that needs an outside program skips, saying so, when it is missing.
#define KV_NEED_TOOL(t)                                                  \
  do {                                                                   \
    if (!kvtest::have_tool(t)) GTEST_SKIP() << t " missing: skipped"; \
  } while (0)
