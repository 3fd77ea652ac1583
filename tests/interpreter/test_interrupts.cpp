// ctrl-C stops every long loop: each case runs the program as a child
// process on a script whose first command would run for ever (or very
// long), sends it SIGINT and expects the rest of the script to run.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The program, built next to the test executables.
std::string program() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : (self.parent_path() / "kindrova").string();
}

// Runs the script on standard input, interrupts once after `delay`, and
// waits at most `limit` for the program to end.  Returns its output, or
// "TIMEOUT" when it had to be killed.  A signal that came before the
// program had set up its handler (on a loaded machine the start can take
// longer than the delay) ends it without output: the run is tried again
// with twice the delay, up to four times.
std::string interrupted_run(const std::string& dir, const std::string& script,
                            std::chrono::milliseconds delay, std::chrono::seconds limit);

std::string interrupted_once(const std::string& dir, const std::string& script,
                             std::chrono::milliseconds delay, std::chrono::seconds limit, bool& too_early) {
  too_early = false;
  kvtest::write_file(dir + "/case.in", script);
  const std::string out = dir + "/case.out";
  const std::string prog = program();
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(3);
    const int in = ::open("case.in", O_RDONLY);
    const int o = ::open("case.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || o < 0) ::_exit(3);
    ::dup2(in, 0);
    ::dup2(o, 1);
    ::dup2(o, 2);
    ::execl(prog.c_str(), prog.c_str(), static_cast<char*>(nullptr));
    ::_exit(4);
  }
  if (pid < 0) return "FORK FAILED";
  std::this_thread::sleep_for(delay);
  ::kill(pid, SIGINT);
  const auto until = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return "TIMEOUT";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  too_early = WIFSIGNALED(status) && WTERMSIG(status) == SIGINT;
  return kvtest::read_file(out);
}

std::string interrupted_run(const std::string& dir, const std::string& script,
                            std::chrono::milliseconds delay, std::chrono::seconds limit) {
  std::string out;
  for (int attempt = 1; attempt <= 4; ++attempt, delay *= 2) {
    bool too_early = false;
    out = interrupted_once(dir, script, delay, limit, too_early);
    if (!too_early) break;
  }
  return out;
}

TEST(Interrupts, EveryLongLoopStopsAndTheScriptGoesOn) {
  const std::string prog = program();
  if (prog.empty() || ::access(prog.c_str(), X_OK) != 0)
    GTEST_SKIP() << "the program is not built next to the tests";
  const fs::path dir = fs::temp_directory_path() / ("kv_irupt_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string trios = "pedigree id father mother sex aff m1\n";
  for (int k = 1; k <= 10; ++k) {
    const std::string p = "T" + std::to_string(k) + " ";
    trios += p + "1 x x m n 1/2\n" + p + "2 x x f n 1/1\n" + p + "3 1 2 f y " +
             (k <= 6 ? "1/2" : "1/1") + "\n";
  }
  kvtest::write_file((dir / "trios.txt").string(), trios);
  const std::string data = "set loc aff a\nset loc m1 m\nrea ped trios.txt\nrun\n";
  // The same families with a mitochondrial marker typed in the mothers.
  std::string mothers = "pedigree id father mother sex aff mt1\n";
  for (int k = 1; k <= 10; ++k) {
    const std::string p = "T" + std::to_string(k) + " ";
    mothers += p + "1 x x m n x/x\n" + p + "2 x x f " + (k <= 5 ? "y 1/1" : "n 2/2") + "\n" + p + "3 1 2 f y x/x\n";
  }
  kvtest::write_file((dir / "mothers.txt").string(), mothers);
  const std::string mito = "set loc aff a\nset loc mt1 mit\nrea ped mothers.txt\nset che off\nrun\n";
  kvtest::write_file((dir / "z.fa").string(), ">1\nACGT\n");
  std::error_code ec;
  fs::remove(dir / "z.fa.fai", ec);
  fs::create_symlink("/dev/zero", dir / "z.fa.fai", ec);
  struct Case {
    const char* what;
    std::string script;
    int delay_ms = 800;
  };
  const std::string circular = "eva (define x (list 1 2))\neva (begin (set-cdr! (cdr x) x) 1)\n";
  const Case cases[] = {
      {"self-referencing macro variable", "mac a = %a\nech %a\n"},
      {"recursive macro function", "mac f\nech x;f\n\nf\n"},
      {"permutations of tdt", data + "set min 2000000000\nset ite 200000000\ntdt aff\n"},
      {"gene dropping of mitochondrial haplotypes", mito + "set min 2000000000\nset ite 200000000\nmit aff\n"},
      {"pedigree file without line ends", "set loc m1 m\nrea ped /dev/zero\nrun\n"},
      {"include file without line ends", "inc /dev/zero\n"},
      {"FASTA index without line ends", "fil fas z.fa 1:1\n"},
      // Lists the heap could hold, but long to build (on a machine with
      // too little memory they are refused at once, and the script goes on
      // as well).
      {"huge Scheme list", "eva (define y (make-list 200000000 1))\n"},
      {"many normal draws", "eva (define y (rnorm 100000000))\n"},
      {"long sequence", "eva (define y (seq 100000000))\n"},
      {"long sample", "eva (define y (sample-seq 100000000 50000000))\n"},
      {"long sample with replacement", "eva (define y (sample-seq 10 100000000 #t))\n"},
      {"circular Scheme list printed",
       "eva (define x (list 1 2))\neva (begin (set-cdr! (cdr x) x) 1)\neva x\n"},
      // A circular list prints as a finite text, so the print may end before
      // the interrupt comes; whenever it comes, a resumed evaluation goes on
      // rather than printing the list again (only one ctrl-C is sent).
      {"circular Scheme list printed, then resumed", circular + "eva x\neva resume\n"},
      {"circular Scheme list written, then resumed", circular + "eva (begin (write x) 1)\neva resume\n"},
      // Circular in the car: every level of the print holds a frame, up to
      // the printer's depth bound.
      {"list circular in its car printed, then resumed",
       circular + "eva (begin (set-car! x x) 1)\neva x\neva resume\n", 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = interrupted_run(dir.string(), c.script + "ech after\nquit\n",
                                            std::chrono::milliseconds(c.delay_ms),
                                            std::chrono::seconds(20));
    ASSERT_NE(out, "TIMEOUT") << "ctrl-C did not stop it";
    EXPECT_NE(out.find("after\n"), std::string::npos) << out.substr(0, 2000);
  }
  fs::remove_all(dir);
}

// `sim ped` writes its scratch file for many seconds when asked for
// millions of pedigrees: a ctrl-C ends it at once and removes the file,
// and the next command runs.  (On a machine too small for the count it is
// refused at once, and nothing is written either.)
TEST(Interrupts, SimulatedPedigreesStopAndLeaveNoScratchFile) {
  const std::string prog = program();
  if (prog.empty() || ::access(prog.c_str(), X_OK) != 0)
    GTEST_SKIP() << "the program is not built next to the tests";
  const fs::path dir = fs::temp_directory_path() / ("kv_simped_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const auto start = std::chrono::steady_clock::now();
  const std::string out = interrupted_run(dir.string(), "set loc m1 m\nsim ped 8000000 2 1 3\nech after\nquit\n",
                                          std::chrono::milliseconds(800), std::chrono::seconds(20));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_NE(out, "TIMEOUT") << "ctrl-C did not stop it";
  EXPECT_NE(out.find("after\n"), std::string::npos) << out.substr(0, 2000);
  const bool refused = out.find("can be held.") != std::string::npos;
  if (!refused) {
    EXPECT_NE(out.find("ERROR: Simulation of pedigrees interrupted; no pedigree file kept."), std::string::npos)
        << out.substr(0, 2000);
  }
  // Written uninterrupted, the file would take several seconds.
  EXPECT_LT(seconds, 3.0 + 0.8) << out.substr(0, 2000);
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_NE(e.path().filename().string().rfind("kv-", 0), 0u) << e.path();
  fs::remove_all(dir);
}

}  // namespace
