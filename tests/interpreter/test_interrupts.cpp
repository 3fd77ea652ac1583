// ctrl-C stops every long loop: each case runs the program as a child
// process on a script whose first command would run for ever (or very
// long), sends it SIGINT and expects the rest of the script to run.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <random>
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
// ended_after, when given, receives the time from the signal to the end.
std::string interrupted_run(const std::string& dir, const std::string& script,
                            std::chrono::milliseconds delay, std::chrono::seconds limit,
                            std::chrono::milliseconds* ended_after = nullptr);

std::string interrupted_once(const std::string& dir, const std::string& script,
                             std::chrono::milliseconds delay, std::chrono::seconds limit, bool& too_early,
                             std::chrono::milliseconds* ended_after) {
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
  const auto signalled = std::chrono::steady_clock::now();
  const auto until = signalled + limit;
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
  if (ended_after != nullptr)
    *ended_after =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - signalled);
  return kvtest::read_file(out);
}

std::string interrupted_run(const std::string& dir, const std::string& script,
                            std::chrono::milliseconds delay, std::chrono::seconds limit,
                            std::chrono::milliseconds* ended_after) {
  std::string out;
  for (int attempt = 1; attempt <= 4; ++attempt, delay *= 2) {
    bool too_early = false;
    out = interrupted_once(dir, script, delay, limit, too_early, ended_after);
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
  // Sixty families of five with a quantitative trait.
  std::string quant = "pedigree id father mother sex qt\n";
  for (int k = 1; k <= 60; ++k)
    for (int i = 1; i <= 5; ++i)
      quant += "Q" + std::to_string(k) + " " + std::to_string(i) + (i <= 2 ? " x x " : " 1 2 ") +
               (i % 2 == 0 ? "f " : "m ") + std::to_string(0.1 * ((k * 7 + i * 3) % 17)) + "\n";
  kvtest::write_file((dir / "quant.txt").string(), quant);
  const std::string qt = "set loc qt q\nrea ped quant.txt\nrun\n";
  // Sibships of untyped parents, cases and controls among the children:
  // each marker's case-control test is followed by the RC-TDT replicates.
  std::string sibs = "pedigree id father mother sex aff m1\n";
  for (int k = 1; k <= 4; ++k) {
    const std::string p = "S" + std::to_string(k) + " ";
    sibs += p + "1 x x m x x/x\n" + p + "2 x x f x x/x\n" + p + "3 1 2 m y 1/2\n" + p + "4 1 2 f n 1/1\n" +
            p + "5 1 2 m y 2/2\n";
  }
  kvtest::write_file((dir / "sibs.txt").string(), sibs);
  const std::string sibships = "set loc aff a\nset loc m1 m\nrea ped sibs.txt\nrun\n";
  // Sibships of typed parents, the offspring drawn again 64 replicates at
  // a time; the case-control test finds nothing, and soon stops.
  std::string typed = "pedigree id father mother sex aff m1\n";
  for (int k = 1; k <= 4; ++k) {
    const std::string p = "T" + std::to_string(k) + " ";
    const char* const aff = k % 2 == 1 ? "y" : "n";
    const char* const unaff = k % 2 == 1 ? "n" : "y";
    typed += p + "1 x x m x 1/2\n" + p + "2 x x f x 1/2\n" + p + "3 1 2 m " + aff + " 1/2\n" + p + "4 1 2 f " +
             unaff + " 1/1\n";
  }
  kvtest::write_file((dir / "typed.txt").string(), typed);
  const std::string typed_sibships = "set loc aff a\nset loc m1 m\nrea ped typed.txt\nrun\n";
  kvtest::write_file((dir / "z.fa").string(), ">1\nACGT\n");
  std::error_code ec;
  fs::remove(dir / "z.fa.fai", ec);
  fs::create_symlink("/dev/zero", dir / "z.fa.fai", ec);
  struct Case {
    const char* what;
    std::string script;
    int delay_ms = 800;
    int limit_s = 20;  // the longest wait after the ctrl-C
  };
  const std::string circular = "eva (define x (list 1 2))\neva (begin (set-cdr! (cdr x) x) 1)\n";
  const Case cases[] = {
      {"self-referencing macro variable", "mac a = %a\nech %a\n"},
      {"recursive macro function", "mac f\nech x;f\n\nf\n"},
      {"permutations of tdt", data + "set min 2000000000\nset ite 200000000\ntdt aff\n"},
      {"gene dropping of mitochondrial haplotypes", mito + "set min 2000000000\nset ite 200000000\nmit aff\n"},
      // A ctrl-C in the burn-in ends the run, not only the burn-in.
      {"fpm in its burn-in", qt + "set bur 100000\nset ite 100000\nfpm qt\n"},
      // One sweep over the families' thousand QTLs takes seconds.
      {"fpm with a thousand QTLs", qt + "set bur 10\nset ite 30\nfpm qt nqtl 1000\n"},
      // Without the ctrl-C these replicates would run for minutes.
      {"RC-TDT replicates after the case-control test", sibships + "set ite 2000000000\nass aff\n", 800, 3},
      {"RC-TDT replicates of typed parents' sibships", typed_sibships + "set ite 2000000000\nass aff\n", 800, 3},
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
                                            std::chrono::seconds(c.limit_s));
    ASSERT_NE(out, "TIMEOUT") << "ctrl-C did not stop it";
    EXPECT_NE(out.find("after\n"), std::string::npos) << out.substr(0, 2000);
  }
  fs::remove_all(dir);
}

// The replicate loops of the linkage tests and the haplotype-trait fit end
// at ctrl-C within a second or two, and the next command runs.
TEST(Interrupts, LinkageReplicatesAndHaplotypeFitsStop) {
  const std::string prog = program();
  if (prog.empty() || ::access(prog.c_str(), X_OK) != 0)
    GTEST_SKIP() << "the program is not built next to the tests";
  const fs::path dir = fs::temp_directory_path() / ("kv_irupt_link_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // Nuclear families of five, two markers, affected children.
  std::string fams = "pedigree id father mother sex aff m1 m2\n";
  for (int k = 1; k <= 12; ++k) {
    const std::string p = "F" + std::to_string(k) + " ";
    fams += p + "1 x x m 1 1/2 1/2\n" + p + "2 x x f 1 2/3 1/1\n" + p + "3 1 2 f 2 1/3 1/2\n" + p +
            "4 1 2 m 2 2/2 1/2\n" + p + "5 1 2 f 2 1/2 1/1\n";
  }
  kvtest::write_file((dir / "fams.txt").string(), fams);
  const std::string data = "set loc aff a\nset loc m1 m\nset loc m2 m\nrea ped fams.txt\nrun\n";
  // Unrelated members at two markers of ten alleles: the haplotype fit of
  // two strata has 20,000 cells of 200 columns.
  std::string people = "pedigree id father mother sex aff m1 m2\n";
  std::uint32_t r = 12345;
  const auto allele = [&] {
    r = r * 1103515245u + 12345u;
    return 1 + static_cast<int>((r >> 16) % 10);
  };
  for (int i = 1; i <= 300; ++i) {
    const int a = allele(), b = allele(), c = allele(), d = allele();
    people += "U" + std::to_string(i) + " 1 x x " + (i % 2 != 0 ? "m " : "f ") + (i % 3 != 0 ? "1 " : "2 ") +
              std::to_string(std::min(a, b)) + "/" + std::to_string(std::max(a, b)) + " " +
              std::to_string(std::min(c, d)) + "/" + std::to_string(std::max(c, d)) + "\n";
  }
  kvtest::write_file((dir / "people.txt").string(), people);
  const std::string unrelated = "set loc aff a\nset loc m1 m\nset loc m2 m\nrea ped people.txt\nrun\n";
  const std::string many = "set ite 100000000\nset min 100000000\n";
  struct Case {
    const char* what;
    std::string script;
  };
  const Case cases[] = {
      {"apm replicates", data + many + "apm aff\n"},
      {"apm replicates by descent", data + many + "apm aff ibd\n"},
      {"mul pseudosamples", data + many + "mul aff\n"},
      {"haplotype-trait fit", unrelated + "dis m1 m2 aff\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto start = std::chrono::steady_clock::now();
    const std::string out = interrupted_run(dir.string(), c.script + "ech after\nquit\n",
                                            std::chrono::milliseconds(800), std::chrono::seconds(20));
    ASSERT_NE(out, "TIMEOUT") << "ctrl-C did not stop it";
    EXPECT_NE(out.find("after\n"), std::string::npos) << out.substr(0, 2000);
    // The signal comes after 0.8 s (later when the start was slow and it
    // came too early); the command then ends at once.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
  }
  fs::remove_all(dir);
}

}  // namespace

namespace {

// Long kinship, sampling and decomposition loops: each case starts one
// command that would run for many seconds (or for ever), sends ctrl-C while
// it runs, and expects it to end within a few seconds, leaving the program
// ready for the next command.
struct Long_loop {
  const char* what;
  std::string script;     // the data read, then the command interrupted
  const char* evidence;   // printed only when the command itself was stopped
  int delay_ms;
};

class LongLoopInterrupt : public testing::TestWithParam<int> {
 protected:
  static fs::path dir() { return fs::temp_directory_path() / ("kv_loops_" + std::to_string(::getpid())); }
  static void SetUpTestSuite() {
    fs::create_directories(dir());
    std::mt19937 gen(20261229u);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    auto gtp = [&](double missing) -> std::string {
      if (u(gen) < missing) return "x/x";
      const int a = u(gen) < 0.4 ? 1 : 2, b = u(gen) < 0.4 ? 1 : 2;
      return std::to_string(std::min(a, b)) + "/" + std::to_string(std::max(a, b));
    };
    // Trios with affected and unaffected children.
    std::string trios;
    for (int k = 1; k <= 40; ++k) {
      const std::string p = "T" + std::to_string(k) + " ";
      trios += p + "1 x x m 1\n" + p + "2 x x f 1\n" + p + "3 1 2 f " + (k % 3 == 0 ? "1" : "2") + "\n" +
               p + "4 1 2 m " + (k % 2 == 0 ? "1" : "2") + "\n";
    }
    kvtest::write_file((dir() / "trios.txt").string(), trios);
    // Nuclear families whose father is untyped (he must be 3/4).
    std::string fams;
    for (int k = 1; k <= 30; ++k) {
      const std::string p = "N" + std::to_string(k) + " ";
      fams += p + "F x x m x/x\n" + p + "M x x f 1/2\n" + p + "K1 F M m 1/3\n" + p + "K2 F M f 2/4\n";
    }
    kvtest::write_file((dir() / "fams.txt").string(), fams);
    // Unrelated people for the scaling: its decomposition takes the time.
    std::string many;
    for (int i = 1; i <= 2500; ++i) many += "M" + std::to_string(i) + " 1 x x m " + gtp(0.0) + " " + gtp(0.0) + " x\n";
    kvtest::write_file((dir() / "many.txt").string(), many);
    // Unrelated people at SNPs typed in three of four: every marker's
    // typed set differs, and each inverse of order about 3,000 takes
    // seconds.
    std::string snps, decl = "set loc aff a\n";
    constexpr int nsnp = 40;
    for (int j = 1; j <= nsnp; ++j) decl += "set loc s" + std::to_string(j) + " mar 1:" + std::to_string(j) + "\n";
    for (int i = 1; i <= 3000; ++i) {
      snps += "S" + std::to_string(i) + " 1 x x m " + (u(gen) < 0.5 ? "1" : "2");
      for (int j = 1; j <= nsnp; ++j) snps += " " + gtp(0.25);
      snps += "\n";
    }
    kvtest::write_file((dir() / "snps.txt").string(), snps);
    kvtest::write_file((dir() / "snps.in").string(), decl + "rea ped snps.txt\nrun\n");
  }
  static void TearDownTestSuite() { fs::remove_all(dir()); }
};

const Long_loop long_loops[] = {
    {"permutations of kin <aff>",
     "set loc aff a\nrea ped trios.txt\nrun\nset ite 100000000\nset min 100000000\nkin aff\n",
     "permuted datasets:", 800},
    {"MCEM cycles of mcf",
     "set loc m1 m\nrea ped fams.txt\nrun\nset ite 100000000\nmcf m1\n",
     "NOTE:  Interrupted before the first MCEM cycle ended", 800},
    {"label drops of hbd", "set loc m1 m\nrea ped fams.txt\nrun\nset ite 100000000\nhbd m1\n",
     "Estimated homozygosity-by-descent", 800},
    {"eigen-decomposition of mds",
     "set loc m1 m\nset loc m2 m\nset loc v1 q\nrea ped many.txt\nrun\nmds v1\n",
     "NOTE:  Interrupted: no components written.", 1500},
    {"kinship inverse of mql", "inc snps.in\nset kin G\nset kin rid 0.1\nset out 0\nmql aff kin G\n",
     "Marker               Typed  Allels Chi-square Asy P", 2500},
};

TEST_P(LongLoopInterrupt, StopsWithinSecondsAndTheScriptGoesOn) {
  const std::string prog = program();
  if (prog.empty() || ::access(prog.c_str(), X_OK) != 0)
    GTEST_SKIP() << "the program is not built next to the tests";
  const Long_loop& c = long_loops[GetParam()];
  SCOPED_TRACE(c.what);
  std::chrono::milliseconds ended{0};
  const std::string out = interrupted_run(dir().string(), c.script + "ech after\nquit\n",
                                          std::chrono::milliseconds(c.delay_ms), std::chrono::seconds(30), &ended);
  ASSERT_NE(out, "TIMEOUT") << "ctrl-C did not stop it";
  EXPECT_NE(out.find(c.evidence), std::string::npos) << out.substr(0, 3000);
  EXPECT_NE(out.find("after\n"), std::string::npos) << out.substr(0, 3000);
  EXPECT_LE(ended.count(), 4000) << "the command went on for " << ended.count() << " ms after ctrl-C";
}

INSTANTIATE_TEST_SUITE_P(Loops, LongLoopInterrupt,
                         testing::Range(0, static_cast<int>(std::size(long_loops))));

}  // namespace
