// ctrl-C stops every long loop: each case runs the program as a child
// process on a script whose first command would run for ever (or very
// long), sends it SIGINT and expects the rest of the script to run.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"

#include <chrono>
#include <random>
#include <vector>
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
// The time from the signal to the program's end of the last run is left
// in `after`.
std::string interrupted_run(const std::string& dir, const std::string& script,
                            std::chrono::milliseconds delay, std::chrono::seconds limit,
                            std::chrono::milliseconds* after = nullptr);

std::string interrupted_once(const std::string& dir, const std::string& script,
                             std::chrono::milliseconds delay, std::chrono::seconds limit, bool& too_early,
                             std::chrono::milliseconds* after) {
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
  const auto sent = std::chrono::steady_clock::now();
  const auto until = sent + limit;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return "TIMEOUT";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (after != nullptr)
    *after = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
  too_early = WIFSIGNALED(status) && WTERMSIG(status) == SIGINT;
  return kvtest::read_file(out);
}

std::string interrupted_run(const std::string& dir, const std::string& script,
                            std::chrono::milliseconds delay, std::chrono::seconds limit,
                            std::chrono::milliseconds* after) {
  std::string out;
  for (int attempt = 1; attempt <= 4; ++attempt, delay *= 2) {
    bool too_early = false;
    out = interrupted_once(dir, script, delay, limit, too_early, after);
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

// The model fits stop soon after ctrl-C, however long one evaluation of
// their likelihood is: each case would run for minutes on its data (one
// pedigree of 2,000 members; 1,000 families under Genz integration; a
// log-linear model of thousands of terms), is interrupted once it is well
// into its fit, must end within two and a half seconds of the signal with
// the fit abandoned, and the next command must run.
class ModelInterrupts : public testing::Test {
 protected:
  static fs::path dir;
  static void SetUpTestSuite() {
    dir = fs::temp_directory_path() / ("kv_model_irupt_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::mt19937 g(7);
    std::normal_distribution<double> normal;
    std::uniform_int_distribution<int> coin(0, 1);
    // One pedigree of 2,000: 400 founders, every later member a child of
    // an earlier man and an earlier woman; m1 typed in the founders.
    std::string big = "# pedigree id father mother sex qt aff m1\n";
    std::vector<int> men, women;
    for (int i = 1; i <= 2000; ++i) {
      const bool male = i % 2 == 1;
      std::string fa = "x", mo = "x", geno = "x/x";
      if (i > 400) {
        fa = std::to_string(men[std::uniform_int_distribution<std::size_t>(0, men.size() - 1)(g)]);
        mo = std::to_string(women[std::uniform_int_distribution<std::size_t>(0, women.size() - 1)(g)]);
      } else {
        geno = std::to_string(1 + coin(g)) + "/" + std::to_string(1 + coin(g));
      }
      (male ? men : women).push_back(i);
      const double q = normal(g);
      big += "H1 " + std::to_string(i) + " " + fa + " " + mo + (male ? " m " : " f ") + std::to_string(q) +
             (q > 0.8 ? " 2 " : " 1 ") + geno + "\n";
    }
    kvtest::write_file((dir / "big.txt").string(), big);
    // 1,000 nuclear families of five.
    std::string fams = "# pedigree id father mother sex aff\n";
    for (int k = 1; k <= 1000; ++k) {
      const std::string p = "F" + std::to_string(k) + " ";
      for (int i = 1; i <= 5; ++i)
        fams += p + std::to_string(i) + (i <= 2 ? " x x " : " 1 2 ") + (i % 2 ? "m " : "f ") +
                (normal(g) > 0.6 ? "2" : "1") + "\n";
    }
    kvtest::write_file((dir / "fams.txt").string(), fams);
    // 2,000 unrelated members with seven variables of several levels.
    std::string llm = "# pedigree id father mother sex aff pop cen m1 m2 m3 m4\n";
    std::uniform_int_distribution<int> three(1, 3);
    for (int i = 1; i <= 2000; ++i) {
      llm += "U" + std::to_string(i) + " 1 x x " + (coin(g) ? "m " : "f ") + std::to_string(1 + coin(g)) + " " +
             std::to_string(1 + i % 3) + " " + std::to_string(1 + coin(g));
      for (int m = 0; m < 4; ++m)
        llm += m == 2 ? " " + std::to_string(three(g)) + "/" + std::to_string(three(g))
                      : " " + std::to_string(1 + coin(g)) + "/" + std::to_string(1 + coin(g));
      llm += "\n";
    }
    kvtest::write_file((dir / "llm.txt").string(), llm);
  }
  static void TearDownTestSuite() { fs::remove_all(dir); }

  // Runs the data lines and the command, interrupted after `delay`.
  static void expect_prompt_stop(const std::string& data, const std::string& command, int delay_ms = 1500) {
    const std::string prog = program();
    if (prog.empty() || ::access(prog.c_str(), X_OK) != 0)
      GTEST_SKIP() << "the program is not built next to the tests";
    std::chrono::milliseconds after{0};
    const std::string out = interrupted_run(dir.string(), data + command + "\nech after\nquit\n",
                                            std::chrono::milliseconds(delay_ms), std::chrono::seconds(30), &after);
    ASSERT_NE(out, "TIMEOUT") << "ctrl-C did not stop " << command;
    EXPECT_NE(out.find("after\n"), std::string::npos) << out.substr(0, 3000);
    EXPECT_LT(after.count(), 2500) << command << " ran on " << after.count() << " ms after the signal";
    EXPECT_TRUE(out.find("abandoned at an interrupt") != std::string::npos ||
                out.find("Terminated by user") != std::string::npos)
        << out.substr(out.size() > 3000 ? out.size() - 3000 : 0);
  }
};
fs::path ModelInterrupts::dir;

const std::string big_data = "set loc qt q\nset loc aff a\nset loc m1 m\nrea ped big.txt\nrun\n";

TEST_F(ModelInterrupts, VarianceComponents) { expect_prompt_stop(big_data, "var qt"); }
TEST_F(ModelInterrupts, VarianceComponentsByBobyqa) { expect_prompt_stop(big_data, "set opt bobyqa\nvar qt ae"); }
TEST_F(ModelInterrupts, ThresholdModel) { expect_prompt_stop(big_data, "mft aff ae"); }
TEST_F(ModelInterrupts, MeasuredGenotype) { expect_prompt_stop(big_data, "mgt qt"); }
TEST_F(ModelInterrupts, MultipointLinkage) { expect_prompt_stop(big_data, "qtl qt ful"); }
TEST_F(ModelInterrupts, ThresholdGrid) { expect_prompt_stop(big_data, "gri aff"); }
TEST_F(ModelInterrupts, HugeThresholdGrid) { expect_prompt_stop(big_data, "gri aff 0 1 1000000000"); }
TEST_F(ModelInterrupts, ThresholdModelByGenz) {
  expect_prompt_stop("set loc aff a\nrea ped fams.txt\nrun\nset mft genz\n", "mft aff ae", 3000);
}
TEST_F(ModelInterrupts, LogLinearModel) {
  expect_prompt_stop("set loc aff a\nset loc pop q\nset loc cen a\nset loc m1 m\nset loc m2 m\nset loc m3 m\n"
                     "set loc m4 m\nrea ped llm.txt\nrun\n",
                     "llm (m1+m2+m3+m4+aff+pop+cen)^7", 3000);
}

}  // namespace
