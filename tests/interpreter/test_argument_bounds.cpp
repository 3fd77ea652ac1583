// Numbers at the edge of what a command can use: `sim` with counts beyond
// what the machine holds, refused with an ERROR before any work (also under
// a memory limit) and the next command run; a heritability of 1 for `blu`,
// taken as 0.99 as every value above 1 is.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/kvtest.hpp"
#include "program_runner.hpp"

namespace {

namespace fs = std::filesystem;

bool scratch_file_left(const fs::path& dir) {
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string n = e.path().filename().string();
    if (n.rfind("kv-", 0) == 0 && e.path().extension() == ".dat") return true;
  }
  return false;
}

TEST(SimCounts, HugeCountsAreRefusedBeforeAnyWork) {
  const kvtest::In_folder here("sim_counts");
  kvtest::write_file("fam.txt", "F1 1 x x m 1/2\nF1 2 x x f 1/1\nF1 3 1 2 f 1/2\n");
  kvtest::write_file("job.in",
                     "set loc m1 m\nrea ped fam.txt\nrun\nsim ped 1000000000 2 1 3\nsim m1 1000000000\n"
                     "sim m1 10001\nech after\n");
  // Under a limit of 300 MB more than the test holds already: a scratch
  // file or an allocation of the counts would not fit.
  std::string out;
  const bool ran = kvtest::within_memory(300, [&out] {
    const kvtest::Run r = kvtest::run_program({"job.in"}, "", ".");
    kvtest::write_file("limited.out", r.out);
    return r.status == 0;
  });
  out = kvtest::read_file("limited.out");
  EXPECT_TRUE(ran) << out;
  // Four members a pedigree on average: one founder, a spouse, two children.
  EXPECT_NE(out.find("ERROR: 1000000000 such pedigrees would hold about 4000000000 members; at most about "),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("Simulating 1000000000 pedigrees"), std::string::npos) << out;
  EXPECT_NE(out.find("ERROR: A marker holds at most 10000 numbered alleles, not 1000000000."), std::string::npos)
      << out;
  EXPECT_NE(out.find("ERROR: A marker holds at most 10000 numbered alleles, not 10001."), std::string::npos) << out;
  EXPECT_NE(out.find("\nafter\n"), std::string::npos) << out;
  EXPECT_FALSE(scratch_file_left(fs::current_path()));
}

TEST(BluHeritability, OneIsTakenAsTheLargestHeritabilityFitted) {
  const kvtest::In_folder here("blu_h2");
  kvtest::write_file("fam.txt",
                     "F1 1 x x m 1.2\nF1 2 x x f 0.7\nF1 3 1 2 f 2.1\nF1 4 1 2 m 1.9\n"
                     "F2 1 x x m 0.3\nF2 2 x x f 1.1\nF2 3 1 2 m 2.4\nF2 4 1 2 f 0.5\n");
  const std::string head = "set loc qt q\nrea ped fam.txt\nrun\n";
  const auto table = [&](const std::string& h2) {
    kvtest::write_file("job.in", head + "blu qt " + h2 + "\n");
    const std::string out = kvtest::run_program({"job.in"}, "", ".").out;
    const std::size_t at = out.find("BLUPs for");
    const std::size_t end = out.find("This job has taken");
    return at == std::string::npos ? out : out.substr(at, end - at);
  };
  const std::string one = table("1"), fitted = table("0.99");
  EXPECT_NE(fitted.find("with H2 = 99.0%"), std::string::npos) << fitted;
  EXPECT_EQ(one, fitted);
  EXPECT_EQ(one.find("ERROR"), std::string::npos) << one;
}

}  // namespace
