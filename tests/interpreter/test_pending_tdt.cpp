// `tdt` reads the trios' genotypes of SNPs whose columns are still .bed
// records: what it prints, the statistics it stores and the dataset it
// leaves are those of the same command run on the written columns, at every
// verbosity and in each form (the forms that need the columns write them
// first).
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "interpreter/program_runner.hpp"

namespace {

// Five nuclear families: affected sons and daughters, an unaffected child,
// a family without an affected child, and an affected child without
// parents.
const char* const fam =
    "F1 P1 0 0 1 1\nF1 P2 0 0 2 1\nF1 C1 P1 P2 1 2\nF1 C2 P1 P2 2 2\nF1 C3 P1 P2 1 1\n"
    "F2 Q1 0 0 1 1\nF2 Q2 0 0 2 1\nF2 D1 Q1 Q2 2 2\nF2 D2 Q1 Q2 1 2\n"
    "F3 R1 0 0 1 1\nF3 R2 0 0 2 2\nF3 E1 R1 R2 1 2\n"
    "F4 S1 0 0 1 1\nF4 S2 0 0 2 1\nF4 G1 S1 S2 2 1\n"
    "F5 T1 0 0 1 2\nF5 T2 0 0 2 1\nF5 U1 T1 T2 1 2\nF5 U2 T1 T2 2 2\n";
constexpr std::size_t samples = 19;

// Each SNP's codes for the samples (0 first allele homozygote, 1 missing, 2
// heterozygote, 3 second allele homozygote): heterozygous parents with
// missing calls, a monomorphic SNP, an X-linked one, one of heterozygotes
// only (every trio the same heterozygote), one without calls, one whose
// second allele only a parent carries, and a pseudo-autosomal one; more
// follow from a fixed recurrence.
const char* const fixed_bim =
    "1\ts1\t0\t1000\tG\tA\n1\ts2\t0\t2000\tT\tC\n23\ts3\t0\t3000\tC\tA\n1\ts4\t0\t4000\tT\tG\n"
    "1\ts5\t0\t5000\tT\tA\n1\ts6\t0\t6000\tG\tC\n25\ts7\t0\t7000\tC\tT\n";
constexpr std::array<std::array<int, samples>, 7> fixed_codes{{
    {2, 2, 0, 2, 3, 2, 2, 2, 0, 1, 2, 2, 2, 0, 2, 2, 2, 3, 2},
    {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 2, 3, 2, 0, 3, 2, 3, 0, 0, 2, 3, 1, 2, 0, 3, 2, 0, 3},
    {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2},
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {0, 2, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {2, 0, 2, 0, 2, 1, 3, 2, 3, 2, 2, 0, 0, 2, 2, 3, 3, 3, 2},
}};
constexpr int generated = 24;

std::vector<std::array<int, samples>> all_codes() {
  std::vector<std::array<int, samples>> out(fixed_codes.begin(), fixed_codes.end());
  unsigned x = 12345;
  for (int s = 0; s < generated; ++s) {
    std::array<int, samples> snp{};
    for (int& c : snp) {
      x = x * 1103515245u + 12345u;
      c = static_cast<int>((x >> 16) & 3u);
    }
    out.push_back(snp);
  }
  return out;
}

std::string bim() {
  std::string b = fixed_bim;
  for (int s = 0; s < generated; ++s)
    b += (s % 5 == 4 ? "23" : "2") + std::string("\tg") + std::to_string(s + 1) + "\t0\t" +
         std::to_string(1000 * (s + 1)) + "\tA\tG\n";
  return b;
}

std::string bed() {
  std::string b{'\x6c', '\x1b', '\x01'};
  for (const auto& snp : all_codes()) {
    std::array<unsigned char, (samples + 3) / 4> bytes{};
    for (std::size_t j = 0; j < snp.size(); ++j)
      bytes[j / 4] |= static_cast<unsigned char>(snp[j] << (2 * (j % 4)));
    for (const unsigned char c : bytes) b.push_back(static_cast<char>(c));
  }
  return b;
}

// What a job printed from the first scan's title on, and the file it wrote.
kvtest::Fileset_run run(const std::string& folder, const char* people, const std::string& settings,
                        const std::string& commands, bool settle_first) {
  // `sho` writes the columns before anything else reads them.
  // The settings come first: most commands write the columns.
  const std::string job = settings + "rea pli study hum\n" + (settle_first ? "sho\n" : "") +
                          commands + "sum\nfre snp\nwri ped out.ped\nqui\n";
  return kvtest::run_on_fileset(folder, people, bim(), bed(), job, "TDT for trait");
}

void compare(const char* people, const std::string& settings, const std::string& commands) {
  const kvtest::Fileset_run pending = run("pending", people, settings, commands, false);
  const kvtest::Fileset_run settled = run("settled", people, settings, commands, true);
  EXPECT_EQ(pending.out.rfind("TDT for trait", 0), 0U) << pending.out;
  EXPECT_FALSE(pending.written.empty());
  EXPECT_EQ(pending.out, settled.out) << settings << commands;
  EXPECT_EQ(pending.written, settled.written) << settings << commands;
}

}  // namespace

TEST(PendingTdt, RecordsAreTestedAsTheWrittenColumns) {
  for (const char* verbosity : {"set out -1\n", "set out 0\n", "set out 1\n", "set out 2\n"}) {
    for (const char* form : {"tdt trait\n", "tdt trait pat\n", "tdt trait mat cut 1\n",
                             "tdt trait < 2\n"}) {
      compare(fam, std::string("set ite 0\n") + verbosity, form);
    }
  }
}

TEST(PendingTdt, FormsThatNeedTheColumnsWriteThemFirst) {
  // One index case per pedigree, gene dropping (both runs draw from the
  // same seeds), weighted frequencies, and a scan after another command.
  compare(fam, "set ite 0\nset tdt fir\n", "tdt trait\n");
  compare(fam, "set ite 20\nset see 11 22 33\n", "tdt trait\n");
  compare(fam, "set ite 0\nset wei fou\n", "tdt trait\n");
  compare(fam, "set ite 0\n", "tdt trait\nfre snp\ntdt trait pat\n");
}

TEST(PendingTdt, ScansAfterTheFiltersReadTheRecords) {
  // Every index case asked for in so many words, and markers dropped by
  // the filters that also read the records.
  compare(fam, "set ite 0\nset tdt one\n", "dro whe mis >= 6\ntdt trait\ndro whe hwe < 0.3\ntdt trait\n");
}
