// ctrl-C stops every long loop: each case runs the program as a child
// process on a script whose first command would run for ever (or very
// long), sends it SIGINT and expects the rest of the script to run.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>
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
    // Unrelated people at SNPs, each missing in a fraction of them: their
    // file and a script that reads it.
    const auto write_snps = [&](const std::string& name, int people, int nsnp, double missing) {
      std::string snps, decl = "set loc aff a\n";
      for (int j = 1; j <= nsnp; ++j) decl += "set loc s" + std::to_string(j) + " mar 1:" + std::to_string(j) + "\n";
      for (int i = 1; i <= people; ++i) {
        snps += "S" + std::to_string(i) + " 1 x x m " + (u(gen) < 0.5 ? "1" : "2");
        for (int j = 1; j <= nsnp; ++j) snps += " " + gtp(missing);
        snps += "\n";
      }
      kvtest::write_file((dir() / (name + ".txt")).string(), snps);
      kvtest::write_file((dir() / (name + ".in")).string(), decl + "rea ped " + name + ".txt\nrun\n");
    };
    // Typed in three of four: every marker's typed set differs, and each
    // inverse of order about 3,000 takes seconds.
    write_snps("snps", 3000, 40, 0.25);
    // A covariate of the same people.
    std::string covariate = "ped id c\n";
    for (int i = 1; i <= 3000; ++i) covariate += "S" + std::to_string(i) + " 1 " + std::to_string(10.0 * u(gen)) + "\n";
    kvtest::write_file((dir() / "snps_c.txt").string(), covariate);
    // Typed in 97 of 100: each SNP's inverse is updated from the one
    // before by the few members it leaves out, many SNPs a second.
    write_snps("typed", 1500, 300, 0.03);
    // Eight pedigrees of 1,500 members (founders all, named in one
    // pedigree) at 40 SNPs: some 9 million pairs within pedigrees,
    // estimated on every thread before any is printed, take many seconds.
    {
      std::string within, decl;
      for (int j = 1; j <= 40; ++j) decl += "set loc s" + std::to_string(j) + " mar 1:" + std::to_string(j) + "\n";
      for (int p = 1; p <= 8; ++p)
        for (int i = 1; i <= 1500; ++i) {
          within += "W" + std::to_string(p) + " " + std::to_string(i) + " x x m";
          for (int j = 1; j <= 40; ++j) within += " " + gtp(0.25);
          within += "\n";
        }
      kvtest::write_file((dir() / "within.txt").string(), within);
      kvtest::write_file((dir() / "within.in").string(), decl + "rea ped within.txt\nrun\n");
    }
    // Untyped parents of a typed child and two untyped ones at two markers
    // of 40 alleles (the singletons bring the alleles): each parent keeps
    // some 24,000 phased genotypes, and one sweep of the two-locus peeling
    // runs for minutes.
    std::string wide = "BIG F x x m x/x x/x\nBIG M x x f x/x x/x\nBIG K1 F M m 1/2 1/2\n"
                       "BIG K2 F M f x/x x/x\nBIG K3 F M m x/x x/x\n";
    for (int i = 1; i <= 20; ++i) {
      const std::string g = std::to_string(2 * i - 1) + "/" + std::to_string(2 * i);
      wide += "S" + std::to_string(i) + " U x x m " + g + " " + g + "\n";
    }
    kvtest::write_file((dir() / "wide.txt").string(), wide);
    // A binary fileset of 100 nuclear families of four at 8,000 SNPs: its
    // 32 million pairs take many seconds.
    std::string fam, bim, bed("\x6c\x1b\x01", 3);
    for (int f = 1; f <= 100; ++f) {
      const std::string p = "F" + std::to_string(f) + " ";
      fam += p + "1 0 0 1 1\n" + p + "2 0 0 2 1\n" + p + "3 1 2 1 2\n" + p + "4 1 2 2 1\n";
    }
    for (int j = 1; j <= 8000; ++j) {
      bim += "1 rs" + std::to_string(j) + " 0 " + std::to_string(100 * j) + " A G\n";
      for (int b = 0; b < 100; ++b) {
        unsigned byte = 0;
        for (int k = 0; k < 4; ++k) byte |= (u(gen) < 0.5 ? 0u : u(gen) < 0.5 ? 2u : 3u) << (2 * k);
        bed += static_cast<char>(byte);
      }
    }
    kvtest::write_file((dir() / "pairs.fam").string(), fam);
    kvtest::write_file((dir() / "pairs.bim").string(), bim);
    kvtest::write_file((dir() / "pairs.bed").string(), bed);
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
    {"a sweep of lod", "set loc m1 m\nset loc m2 m\nrea ped wide.txt\nrun\nset out 1\nlod m1 m2 0.1\n",
     "NOTE:  ** denotes a user interrupted calculation.", 800},
    // The scan's list is cut short, and says so after its last line.
    {"kinship inverse of mql", "inc snps.in\nset kin G\nset kin rid 0.1\nset out 0\nmql aff kin G\n",
     "\nNOTE:  Scan interrupted: the markers after the last one listed were not tested.\n>> after", 2500},
    {"every pair of SNPs from the records", "rea pli pairs\nset out -2\ndis all\n",
     "Inter-marker allelic association analysis", 800},
    {"kinship inverses of mql updated SNP by SNP",
     "inc typed.in\nset kin G\nset kin rid 0.1\nset out 0\nmql aff kin G\n",
     "\nNOTE:  Scan interrupted: the markers after the last one listed were not tested.\n>> after", 2500},
    // Some 4.5 million pairs of founders, each pair's EM over its SNPs.
    {"pair estimates of ibs kin fou", "inc snps.in\nset out 0\nibs kin fou\n",
     "ped1 id1 ped2 id2 nloci k0 k1 k2 kin", 2500},
    {"pair estimates within pedigrees of kin ibs", "inc within.in\nset out 0\nkin ibs\n",
     "Pedigree   Person-1       Person-2        emp-R      R    Markers", 1500},
    // The pseudosamples of the first SNP's gene-dropping test, 64 at a
    // time, stop, and so does the scan.
    {"gene-dropping test of the logistic scan", "inc snps.in\nset ite 2000000000\nset min 2000000000\nass aff snp\n",
     "Marker               Allele   OR       95% CI              P-value", 1500},
    // With a covariate each pseudosample is fitted in full.
    {"gene-dropping test of the logistic scan with a covariate",
     "inc snps.in\nset loc c q\nmer c snps_c.txt\nset ite 2000000000\nset min 2000000000\nass aff cov c snp\n",
     "Marker               Allele   OR       95% CI              P-value", 1500},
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
    // 1,000 pedigrees of three generations (four grandparents, two
    // parents, three children): families alike in shape and outcomes share
    // one integral, and nuclear families of five would have only a dozen
    // kinds between them; these have a hundred or more.
    std::string fams = "# pedigree id father mother sex aff\n";
    const char* parents[] = {"x x", "x x", "x x", "x x", "1 2", "3 4", "5 6", "5 6", "5 6"};
    for (int k = 1; k <= 1000; ++k) {
      const std::string p = "F" + std::to_string(k) + " ";
      for (int i = 1; i <= 9; ++i)
        fams += p + std::to_string(i) + " " + parents[i - 1] + (i % 2 ? " m " : " f ") +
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
    // 3,000 members followed from 1 to 3,000 days: strata a day and a half
    // wide make a Poisson model of some 2,000 terms, minutes to fit.
    std::string lif = "# pedigree id father mother sex beg age cen\n";
    for (int i = 1; i <= 3000; ++i)
      lif += "L" + std::to_string(i) + " 1 x x m 0 " + std::to_string(i) + " " + std::to_string(1 + coin(g)) + "\n";
    kvtest::write_file((dir / "lif.txt").string(), lif);
    // One pedigree of 300, twelve SNPs typed in its 60 founders: every
    // marker's fit takes about half a second.
    std::string mgt = "# pedigree id father mother sex qt\n";
    std::vector<int> fathers, mothers;
    for (int i = 1; i <= 300; ++i) {
      const bool male = i % 2 == 1;
      std::string fa = "x", mo = "x", geno;
      for (int m = 0; m < 12; ++m) geno += " x/x";
      if (i > 60) {
        fa = std::to_string(fathers[std::uniform_int_distribution<std::size_t>(0, fathers.size() - 1)(g)]);
        mo = std::to_string(mothers[std::uniform_int_distribution<std::size_t>(0, mothers.size() - 1)(g)]);
      } else {
        geno.clear();
        for (int m = 0; m < 12; ++m) geno += " " + std::to_string(1 + coin(g)) + "/" + std::to_string(1 + coin(g));
      }
      (male ? fathers : mothers).push_back(i);
      mgt += "M1 " + std::to_string(i) + " " + fa + " " + mo + (male ? " m " : " f ") + std::to_string(normal(g)) + geno + "\n";
    }
    kvtest::write_file((dir / "mgt.txt").string(), mgt);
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
// A marker whose fit an interrupt abandoned has no result: the statistic
// store lists only the markers whose result line was printed (each such
// marker's name begins two lines, none begins just one).
TEST_F(ModelInterrupts, MeasuredGenotypeStoresNoResultOfTheMarkerInterrupted) {
  const std::string prog = program();
  if (prog.empty() || ::access(prog.c_str(), X_OK) != 0) GTEST_SKIP() << "the program is not built next to the tests";
  std::string script = "set loc qt q\n";
  for (int m = 1; m <= 12; ++m) script += "set loc s" + std::to_string(m) + " m\n";
  script += "rea ped mgt.txt\nrun\nmgt qt\nsum 12\nech after\nquit\n";
  // A loaded machine is slower: the signal comes later until it lands in
  // a marker's fit.
  std::string out;
  bool landed = false;
  for (int delay = 1500; delay <= 12000 && !landed; delay *= 2) {
    out = interrupted_run(dir.string(), script, std::chrono::milliseconds(delay), std::chrono::seconds(30));
    ASSERT_NE(out, "TIMEOUT");
    EXPECT_NE(out.find("after\n"), std::string::npos) << out;
    const bool scanned = out.find("Test: \"mgt qt\"") != std::string::npos;
    const bool abandoned = out.find("abandoned at an interrupt") != std::string::npos;
    if (scanned && !abandoned) break;  // every marker done before the signal
    landed = scanned && abandoned;
  }
  if (!landed) GTEST_SKIP() << "the signal came before or after the markers' fits";
  for (int m = 1; m <= 12; ++m) {
    const std::string name = "\ns" + std::to_string(m) + " ";
    int lines = 0;
    for (std::size_t at = out.find(name); at != std::string::npos; at = out.find(name, at + 1)) ++lines;
    EXPECT_TRUE(lines == 0 || lines == 2) << name.substr(1) << "begins " << lines << " lines:\n"
                                          << out.substr(out.find("Measured"));
  }
}
TEST_F(ModelInterrupts, MultipointLinkage) { expect_prompt_stop(big_data, "qtl qt ful"); }
TEST_F(ModelInterrupts, ThresholdGrid) { expect_prompt_stop(big_data, "gri aff"); }
TEST_F(ModelInterrupts, HugeThresholdGrid) { expect_prompt_stop(big_data, "gri aff 0 1 1000000000"); }
TEST_F(ModelInterrupts, ThresholdModelByGenz) {
  expect_prompt_stop("set loc aff a\nrea ped fams.txt\nrun\nset mft genz\n", "mft aff ae", 3000);
}
TEST_F(ModelInterrupts, LifeTableModel) {
  expect_prompt_stop("set loc beg q\nset loc age q\nset loc cen a\nrea ped lif.txt\nrun\n", "lif 0 age cen 0.004");
}
TEST_F(ModelInterrupts, LogLinearModel) {
  expect_prompt_stop("set loc aff a\nset loc pop q\nset loc cen a\nset loc m1 m\nset loc m2 m\nset loc m3 m\n"
                     "set loc m4 m\nrea ped llm.txt\nrun\n",
                     "llm (m1+m2+m3+m4+aff+pop+cen)^7", 3000);
}

}  // namespace
