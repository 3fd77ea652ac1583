// The scans of a declared quantitative trait and of populations (`ass` of a
// quantitative trait, `fst` of a categorical one) on SNPs whose columns are
// still .bed records, the traits declared and merged from a table after
// the fileset: what the job prints, the statistics it stores and the
// dataset it leaves are those of the same job run on the written columns,
// at every verbosity, with and without gene dropping (the same seeds) and
// with weighted frequencies.
#include <gtest/gtest.h>

#include <string>

#include "common/kvtest.hpp"
#include "interpreter/program_runner.hpp"

namespace {

// Fourteen families of two parents and two children, then three unrelated
// members; the .fam phenotype missing throughout.
constexpr int families = 14;
constexpr int samples = 4 * families + 3;
constexpr int snps = 36;

std::string fam() {
  std::string f;
  for (int k = 1; k <= families; ++k) {
    const std::string p = "N" + std::to_string(k);
    f += p + " F 0 0 1 -9\n" + p + " M 0 0 2 -9\n" + p + " k1 F M 1 -9\n" + p + " k2 F M 2 -9\n";
  }
  for (int u = 1; u <= 3; ++u) f += "U" + std::to_string(u) + " u 0 0 " + std::to_string(u % 2 + 1) + " -9\n";
  return f;
}

// Autosomal SNPs, every sixth X-linked; the codes from a fixed recurrence,
// SNP 2 without calls, SNP 4 monomorphic and SNP 8 of heterozygotes only.
std::string bim() {
  std::string b;
  for (int s = 1; s <= snps; ++s)
    b += (s % 6 == 0 ? "23" : "5") + std::string("\tq") + std::to_string(s) + "\t0\t" + std::to_string(700 * s) +
         "\tA\tG\n";
  return b;
}

std::string bed() {
  std::string b{'\x6c', '\x1b', '\x01'};
  unsigned x = 777;
  for (int s = 1; s <= snps; ++s) {
    unsigned char bytes[(samples + 3) / 4] = {};
    for (int j = 0; j < samples; ++j) {
      x = x * 1664525u + 1013904223u;
      unsigned c = (x >> 22) & 3u;
      if (s == 2) c = 1;
      if (s == 4) c = c == 1 ? 1 : 0;
      if (s == 8) c = c == 1 ? 1 : 2;
      bytes[j / 4] = static_cast<unsigned char>(bytes[j / 4] | c << (2 * (j % 4)));
    }
    for (const unsigned char c : bytes) b.push_back(static_cast<char>(c));
  }
  return b;
}

// The trait values q (some missing) and the population pop (1 or 2) by
// family, keyed by individual.
std::string traits() {
  std::string t = "ped id q pop\n";
  int n = 0;
  for (int k = 1; k <= families; ++k) {
    for (const char* id : {"F", "M", "k1", "k2"}) {
      ++n;
      const std::string q = n % 9 == 4 ? "-9" : std::to_string(((n * 37) % 23) / 4.0 - 2.0);
      t += "N" + std::to_string(k) + " " + id + " " + q + " " + std::to_string(1 + k % 2) + "\n";
    }
  }
  t += "U1 u 1.25 1\nU2 u -0.5 2\nU3 u 3.0 1\n";
  return t;
}

kvtest::Fileset_run run(const std::string& folder, const std::string& settings, const std::string& commands,
                        const std::string& from, bool settle_first) {
  // `sho` writes the columns before anything else reads them.
  // (The settings come first: most commands write the columns.)
  const std::string job = settings + "rea pli study\n" + std::string(settle_first ? "sho\n" : "") +
                          "set loc q q\nset loc pop c\nmer q pop ../pending_qassoc_traits.txt\n" + commands +
                          "sum\nfre snp\nwri ped out.ped\nqui\n";
  kvtest::write_file("pending_qassoc_traits.txt", traits());
  return kvtest::run_on_fileset(folder, fam(), bim(), bed(), job, from);
}

void compare(const std::string& settings, const std::string& commands, const std::string& from) {
  const kvtest::Fileset_run pending = run("pending", settings, commands, from, false);
  const kvtest::Fileset_run settled = run("settled", settings, commands, from, true);
  EXPECT_EQ(pending.out.rfind(from, 0), 0U) << pending.out;
  EXPECT_EQ(pending.out.find("ERROR"), std::string::npos) << pending.out;
  // Every marker's line or table, save at the lowest verbosity.
  if (settings.find("-2") == std::string::npos) {
    EXPECT_NE(pending.out.find("q36 "), std::string::npos) << pending.out;
  }
  EXPECT_FALSE(pending.written.empty());
  EXPECT_EQ(pending.out, settled.out) << settings << commands;
  EXPECT_EQ(pending.written, settled.written) << settings << commands;
}

}  // namespace

TEST(PendingQassoc, RecordsAreTestedAsTheWrittenColumns) {
  for (const char* verbosity : {"set out -2\n", "set out -1\n", "set out 0\n", "set out 1\n", "set out 2\n"}) {
    for (const char* iter : {"set ite 0\n", "set ite 20\nset see 11 22 33\n"}) {
      compare(std::string(iter) + verbosity, "ass q\nass q gen\nass q fou\nfst pop\nfst pop fst\nass q\n",
              "Allelic association");
    }
  }
}

TEST(PendingQassoc, EachScanAloneAndWeightedFrequencies) {
  compare("set ite 0\n", "fst pop\n", "F-statistics");
  compare("set ite 0\n", "ass q gen\n", "Allelic association");
  compare("set ite 0\nset wei fou\n", "ass q\nass q fou\n", "Allelic association");
  compare("set ite 0\nset out 1\nset wei fou\n", "ass q\n", "Allelic association");
}
