// The commands that read no genotype (settings, locus listings and map and
// locus files, choosing loci) leave the SNPs of a fileset just read as .bed
// records; whatever runs after them prints, and leaves, exactly what it
// does on the written columns.  Each job runs on the records as read and
// again after `sho` has written the columns, the random numbers from the
// same seeds.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "common/kvtest.hpp"
#include "interpreter/program_runner.hpp"

namespace {

// Two families of five and four, the first two of each the parents of the
// others; sexes alternating, the affection trait in the sixth column.
const char* const fam =
    "F1 A1 0 0 1 2\nF1 A2 0 0 2 1\nF1 A3 A1 A2 1 2\nF1 A4 A1 A2 2 1\nF1 A5 A1 A2 1 2\n"
    "F2 B1 0 0 1 1\nF2 B2 0 0 2 2\nF2 B3 B1 B2 1 2\nF2 B4 B1 B2 2 1\n";
constexpr std::size_t people = 9;

// Five SNPs, one X-linked; each SNP's codes for the nine samples (0 first
// allele homozygote, 1 missing, 2 heterozygote, 3 second allele
// homozygote).
const char* const bim =
    "1\ts1\t0\t1000\tG\tA\n1\ts2\t0\t2000\tT\tC\n1\ts3\t0\t3000\tC\tA\n23\ts4\t0\t4000\tT\tG\n"
    "2\ts5\t0\t5000\tA\tG\n";
using Codes = std::array<std::array<int, people>, 5>;
constexpr Codes codes{{
    {2, 2, 0, 2, 3, 0, 2, 0, 2},
    {0, 2, 2, 1, 0, 2, 2, 3, 2},
    {3, 3, 3, 3, 3, 2, 0, 2, 0},
    {0, 2, 0, 3, 0, 3, 2, 3, 2},
    {2, 0, 1, 0, 2, 2, 2, 1, 3},
}};

std::string bed() {
  std::string b{'\x6c', '\x1b', '\x01'};
  for (const auto& snp : codes) {
    std::string bytes((people + 3) / 4, '\0');
    for (std::size_t j = 0; j < people; ++j)
      bytes[j / 4] = static_cast<char>(static_cast<unsigned char>(bytes[j / 4]) | snp[j] << (2 * (j % 4)));
    b += bytes;
  }
  return b;
}

struct Job {
  const char* commands;  // after `! compare`; each job writes out.ped
  const char* shown;     // what the job prints
};

// Each command that leaves the records, followed by commands that read
// the genotypes (from the records or from the columns they write).
const Job jobs[] = {
    {"set chi pea\nass trait\nwri ped out.ped\n", "Allelic association"},
    {"set chi pea\nset see 11 22 33\nset ite 20\nass trait\nwri ped out.ped\n", "Allelic association"},
    {"wri loc bim out.ped\n", "PLINK type map"},
    {"dro whe hwe < 0.05\nwri loc bim out.ped\n", "HWE"},
    {"dro whe mis 1\nwri loc bim out.ped\n", "missing"},
    {"dro s2\nkee s1 s3 s4 s5\nund s2\nlis\nwhi\nls\nfre snp\nwri ped out.ped\n", "s2"},
    {"ren s1 z1\nwri map pli m.map\nwri map men m2.map\nsho map\ntab\nwri ped out.ped\n", "z1"},
    {"dro whe chr 23\nset out 2\ntyp trait\nhwe\nwri ped out.ped\n", "Hardy-Weinberg"},
    {"set ite 0\nset out -2\nlis whe chr 1\nhwe\ntdt trait\nwri ped out.ped\n", "s1"},
    {"set out on\nset tdt fir\nsho chr\ntdt trait\nwri ped out.ped\n", "TDT"},
    {"sel ped F2\nfre snp\nsho\nwri ped out.ped\n", "s5"},
    {"set ite 0\nwri var v.var\ndis\nwri ped out.ped\n", "s4"},
    {"set fre s1 obs\nset min 1\nfre snp\nhwe\nwri ped out.ped\n", "s1"},
    {"set wei fou\nfre snp\nset wei\nfre snp\nwri ped out.ped\n", "s1"},
    {"dro s3\npac loc\nset mis 0\nwri ped out.ped\n", "Permanently deleted"},
    {"set ite 0\nwri pli copy\nrea pli copy\nfre snp\nwri ped out.ped\n", "copy"},
    {"set loc q q\nmul\nwri ped out.ped\n", "homozygosity"},
    {"dro whe hwe < 0.5\nund whe chr 1\nkee whe eve 2\nhom\nwri ped out.ped\n", "s1"},
};

kvtest::Fileset_run run(const std::string& folder, const Job& job, bool settle_first) {
  // `sho` writes the columns before anything else reads them.
  const std::string input =
      std::string("rea pli study hum\n") + (settle_first ? "sho\n" : "") + "! compare\nset see 11 22 33\n" + job.commands + "qui\n";
  return kvtest::run_on_fileset(folder, fam, bim, bed(), input, "! compare");
}

TEST(PendingCommands, CommandsAfterTheRecordsAsReadPrintWhatTheyPrintOnTheWrittenColumns) {
  for (const Job& job : jobs) {
    const kvtest::Fileset_run pending = run("pending", job, false);
    const kvtest::Fileset_run settled = run("settled", job, true);
    EXPECT_NE(pending.out.find(job.shown), std::string::npos) << job.commands << pending.out;
    EXPECT_EQ(pending.out.find("ERROR"), std::string::npos) << job.commands << pending.out;
    EXPECT_FALSE(pending.written.empty()) << job.commands;
    EXPECT_EQ(pending.out, settled.out) << job.commands;
    EXPECT_EQ(pending.written, settled.written) << job.commands;
  }
}

}  // namespace
