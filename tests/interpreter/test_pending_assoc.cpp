// The case-control scans (`ass` of an affection status, a dichotomised or
// categorical trait, `fst`) on SNPs whose columns are still .bed records,
// and a merge of trait values that leaves the records as they are: what
// the job prints, the statistics it stores and the dataset it leaves are
// those of the same job run on the written columns, at every verbosity,
// with and without gene dropping (the same seeds), the scans worked out
// ahead on threads or marker by marker.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/kvtest.hpp"
#include "interpreter/program_runner.hpp"

namespace {

// Twelve families of two parents and three children, the affection status
// (cases among parents and children) in the sixth column; the last family
// without one.
std::string people() {
  std::string f;
  for (int k = 1; k <= 12; ++k) {
    const std::string p = "K" + std::to_string(k);
    const auto status = [&](int j) { return k == 12 ? std::string("-9") : std::to_string(1 + (j * 7 + k) % 3 / 2); };
    f += p + " A 0 0 1 " + status(1) + "\n" + p + " B 0 0 2 " + status(2) + "\n";
    for (int c = 1; c <= 3; ++c)
      f += p + " c" + std::to_string(c) + " A B " + std::to_string(1 + (c + k) % 2) + " " + status(c + 2) + "\n";
  }
  return f;
}
constexpr int samples = 60;
constexpr int snps = 40;

// Autosomal SNPs, every seventh X-linked; the codes from a fixed
// recurrence, SNP 3 without calls and SNP 5 monomorphic.
std::string bim() {
  std::string b;
  for (int s = 1; s <= snps; ++s)
    b += (s % 7 == 0 ? "23" : "3") + std::string("\tr") + std::to_string(s) + "\t0\t" + std::to_string(500 * s) +
         "\tC\tT\n";
  return b;
}

std::string bed() {
  std::string b{'\x6c', '\x1b', '\x01'};
  unsigned x = 2024;
  for (int s = 1; s <= snps; ++s) {
    unsigned char bytes[(samples + 3) / 4] = {};
    for (int j = 0; j < samples; ++j) {
      x = x * 69069u + 1u;
      unsigned c = (x >> 20) & 3u;
      if (s == 3) c = 1;
      if (s == 5) c = c == 1 ? 1 : 3;
      bytes[j / 4] = static_cast<unsigned char>(bytes[j / 4] | c << (2 * (j % 4)));
    }
    for (const unsigned char c : bytes) b.push_back(static_cast<char>(c));
  }
  return b;
}

// A table keyed by individual that gives the affection status anew.
const char* const merged =
    "ped id trait\nK1 A 2\nK1 B 1\nK2 c1 2\nK3 c2 1\nK12 A 2\nK12 c3 1\n";

kvtest::Fileset_run run(const std::string& folder, const std::string& settings, const std::string& commands,
                        bool settle_first) {
  // `sho` writes the columns before anything else reads them.
  const std::string job = settings + "rea pli study\n" + (settle_first ? "sho\n" : "") + commands +
                          "sum\nfre snp\nwri ped out.ped\nqui\n";
  // The table beside the folders (the job runs in its folder).
  kvtest::write_file("pending_assoc_new.txt", merged);
  return kvtest::run_on_fileset(folder, people(), bim(), bed(), job, "Allelic association");
}

void compare(const std::string& settings, const std::string& commands) {
  const kvtest::Fileset_run pending = run("pending", settings, commands, false);
  const kvtest::Fileset_run settled = run("settled", settings, commands, true);
  EXPECT_EQ(pending.out.rfind("Allelic association", 0), 0U) << pending.out;
  // Every marker's line or table, save at the lowest verbosity.
  if (settings.find("-2") == std::string::npos) {
    EXPECT_NE(pending.out.find("r40 "), std::string::npos) << pending.out;
  }
  // With gene dropping the RC-TDT follows the case-control test.
  if (settings.find("ite 20") != std::string::npos && settings.find("-2") == std::string::npos) {
    EXPECT_TRUE(pending.out.find("RC-TDT") != std::string::npos ||
                pending.out.find("Combined transmission test") != std::string::npos)
        << pending.out;
  }
  EXPECT_FALSE(pending.written.empty());
  EXPECT_EQ(pending.out, settled.out) << settings << commands;
  EXPECT_EQ(pending.written, settled.written) << settings << commands;
}

}  // namespace

TEST(PendingAssoc, RecordsAreTestedAsTheWrittenColumns) {
  for (const char* verbosity : {"set out -2\n", "set out -1\n", "set out 0\n", "set out 1\n", "set out 2\n"}) {
    for (const char* iter : {"set ite 0\n", "set ite 20\nset see 11 22 33\n"}) {
      compare(std::string(iter) + verbosity,
              "ass trait\nass trait gen\nass trait maf\nass trait fou\nass trait cat\nfst trait\nfst trait fst\n");
    }
  }
}

TEST(PendingAssoc, WeightedFrequenciesAndMergedTraits) {
  // Weighted frequencies need the columns; the merge writes the trait
  // only.
  compare("set ite 0\nset wei fou\n", "ass trait\nass trait gen\n");
  // The RC-TDT after each marker's test reads the marker as that test does.
  compare("set ite 20\nset see 11 22 33\nset wei fou\n", "ass trait\n");
  compare("set ite 0\n", "mer trait ../pending_assoc_new.txt\nass trait\nfst trait\n");
  compare("set ite 0\n", "ass trait\nmer trait ../pending_assoc_new.txt\nass trait gen\n");
}
