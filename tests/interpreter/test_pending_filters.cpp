// `dro|kee|und whe mis`, `dro|kee|und whe hwe`, `hwe`, `typ <trait>` and `tab` judge
// the SNPs of a fileset just read while their columns are still .bed
// records: what they print, and the dataset they leave, are those of the
// same commands run on the written columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "interpreter/program_runner.hpp"

namespace {

// Eight unrelated people in two families, sexes alternating.
const char* const fam =
    "F1 A1 0 0 1 1\nF1 A2 0 0 2 2\nF1 A3 0 0 1 1\nF1 A4 0 0 2 2\nF1 A5 0 0 1 2\n"
    "F2 B1 0 0 2 1\nF2 B2 0 0 1 2\nF2 B3 0 0 2 1\n";

// Each SNP's codes for the eight samples (0 first allele homozygote, 1
// missing, 2 heterozygote, 3 second allele homozygote): missing calls, a
// monomorphic SNP with two missing (exactly at `mis >= 2`), an X-linked
// SNP, one without heterozygotes, one without calls, one of heterozygotes
// only, and a pseudo-autosomal one.
const char* const bim =
    "1\ts1\t0\t1000\tG\tA\n1\ts2\t0\t2000\tT\tC\n23\ts3\t0\t3000\tC\tA\n1\ts4\t0\t4000\tT\tG\n"
    "1\ts5\t0\t5000\tT\tA\n1\ts6\t0\t6000\tG\tC\n25\ts7\t0\t7000\tC\tT\n";
using Codes = std::array<std::array<int, 8>, 7>;
constexpr Codes codes{{
    {0, 2, 3, 1, 0, 2, 2, 0},
    {0, 0, 1, 0, 0, 1, 0, 0},
    {0, 3, 2, 0, 3, 1, 0, 2},
    {0, 0, 0, 0, 3, 3, 3, 3},
    {1, 1, 1, 1, 1, 1, 1, 1},
    {2, 2, 2, 2, 2, 2, 2, 2},
    {0, 2, 3, 0, 2, 3, 0, 1},
}};

// The same SNPs in two families where two founders of the first have two
// children (A3 and A4), the calls following the parents'.
const char* const nuclear_fam =
    "F1 A1 0 0 1 1\nF1 A2 0 0 2 2\nF1 A3 A1 A2 1 1\nF1 A4 A1 A2 2 2\nF1 A5 0 0 1 2\n"
    "F2 B1 0 0 2 1\nF2 B2 0 0 1 2\nF2 B3 0 0 2 1\n";
constexpr Codes nuclear_codes{{
    {0, 2, 2, 0, 3, 2, 1, 0},
    {0, 0, 1, 0, 0, 1, 0, 0},
    {0, 2, 3, 2, 3, 1, 0, 2},
    {0, 0, 0, 0, 3, 3, 3, 3},
    {1, 1, 1, 1, 1, 1, 1, 1},
    {2, 2, 2, 2, 2, 2, 2, 2},
    {0, 2, 2, 0, 2, 3, 0, 1},
}};

// The .bed of n samples, the samples past the eighth taking the codes of
// the sample eight before them.
std::string bed(const Codes& snps, std::size_t n = 8) {
  std::string b{'\x6c', '\x1b', '\x01'};
  for (const auto& snp : snps) {
    std::string bytes((n + 3) / 4, '\0');
    for (std::size_t j = 0; j < n; ++j)
      bytes[j / 4] = static_cast<char>(static_cast<unsigned char>(bytes[j / 4]) | snp[j % 8] << (2 * (j % 4)));
    b += bytes;
  }
  return b;
}

// The filters, each form once, then what shows the dataset they leave.
const char* const filters =
    "! compare\n"
    "dro whe mis >= 2\nfre snp\nund whe mis < 3\nkee whe hwe >= 1\nfre snp\nund whe mis >= 0\n"
    "dro whe hwe < 0.05\ndro whe hwe\nkee whe mis <= 1\nund whe hwe > 0.5\nkee whe missing > 0\n"
    "und whe hwe <= 1\ndro whe hwe 0.3\nfre snp\n"
    "sho\nsho loc\nfre snp\nwri ped out.ped\nqui\n";

// What a job printed from the "! compare" line on, and the file it wrote.
using Result = kvtest::Fileset_run;

// The tests of `hwe`, of the founders only and of a list, each with the
// statistics it leaves, then after a filter.
const char* const tests =
    "hwe fou\nsum\nhwe\nsum\nhwe s6 s3 s1 s2\nsum\nhwe fou s7 s5\nsum\n"
    "dro whe hwe < 0.3\nhwe\nsum\nsho loc\nfre snp\nwri ped out.ped\nqui\n";

// The commands run on a fileset of these families and SNPs.
struct Job {
  const char* fam;
  const Codes& snps;
  std::string commands;
};

Result run(const std::string& folder, const std::string& settings, bool settle_first,
           const Job& job = {fam, codes, filters}) {
  const std::size_t n = static_cast<std::size_t>(std::count(job.fam, job.fam + std::strlen(job.fam), '\n'));
  // `sho` writes the columns before anything else reads them.
  const std::string input = settings + "rea pli study hum\n" + (settle_first ? "sho\n" : "") + job.commands;
  return kvtest::run_on_fileset(folder, job.fam, bim, bed(job.snps, n), input, "! compare");
}

}  // namespace

TEST(PendingFilters, RecordsAreJudgedAsTheWrittenColumns) {
  // Without a simulation at three verbosities, and with one (the columns
  // are then written first; both runs draw from the same seeds).
  for (const char* settings : {"set ite 0\n", "set ite 0\nset out on\n", "set ite 0\nset out 2\n",
                               "set ite 50\nset see 11 22 33\n"}) {
    const Result pending = run("pending", settings, false);
    const Result settled = run("settled", settings, true);
    EXPECT_NE(pending.out.find("Selecting markers where HWE P-value"), std::string::npos) << pending.out;
    EXPECT_NE(pending.out.find("missing values"), std::string::npos) << pending.out;
    EXPECT_FALSE(pending.written.empty());
    EXPECT_EQ(pending.out, settled.out) << settings;
    EXPECT_EQ(pending.written, settled.written) << settings;
  }
}

TEST(PendingFilters, HweTestsRecordsAsTheWrittenColumns) {
  // The summary lines, nothing, and the tables at two verbosities (the
  // columns are then written first); with a simulation the founders' test,
  // which never simulates, reads the records.
  // The verbosity is set after the line from which the outputs are
  // compared (a comment line is not echoed below verbosity 0).
  for (const auto& [settings, level] :
       std::vector<std::array<const char*, 2>>{{"set ite 0\n", ""},
                                               {"set ite 0\n", "set out -1\n"},
                                               {"set ite 0\n", "set out -2\n"},
                                               {"set ite 0\n", "set out on\n"},
                                               {"set ite 0\n", "set out 2\n"},
                                               {"set ite 50\nset see 11 22 33\n", ""}}) {
    const Job job{nuclear_fam, nuclear_codes, std::string("! compare\n") + level + tests};
    const Result pending = run("pending", settings, false, job);
    const Result settled = run("settled", settings, true, job);
    EXPECT_NE(pending.out.find("Hardy-Weinberg equilibrium for marker loci"), std::string::npos) << pending.out;
    EXPECT_NE(pending.out.find("Analysis restricted to founders only"), std::string::npos) << pending.out;
    EXPECT_FALSE(pending.written.empty());
    EXPECT_EQ(pending.out, settled.out) << settings << level;
    EXPECT_EQ(pending.written, settled.written) << settings << level;
  }
}

// The affection trait with missing values: in families listed in turn,
// with the families interleaved (the samples are then not the individuals
// in turn), and in more families than fit one counting sweep by `index`.
const char* const fam_missing =
    "F1 A1 0 0 1 1\nF1 A2 0 0 2 2\nF1 A3 0 0 1 0\nF1 A4 0 0 2 2\nF1 A5 0 0 1 -9\n"
    "F2 B1 0 0 2 1\nF2 B2 0 0 1 2\nF2 B3 0 0 2 1\n";
const char* const fam_interleaved =
    "F1 A1 0 0 1 1\nF2 B1 0 0 2 2\nF1 A2 0 0 2 2\nF1 A3 0 0 1 0\nF2 B2 0 0 1 2\n"
    "F1 A4 0 0 2 1\nF2 B3 0 0 2 1\nF1 A5 0 0 1 2\n";
const char* const fam_many =
    "F1 A1 0 0 1 1\nF1 A2 0 0 2 2\nF1 A3 0 0 1 0\nF2 B1 0 0 2 2\nF2 B2 0 0 1 1\n"
    "F3 C1 0 0 2 2\nF3 C2 0 0 1 1\nF3 C3 0 0 2 2\nF4 D1 0 0 1 1\nF4 D2 0 0 2 -9\n"
    "F5 E1 0 0 1 2\n";

// The typing counts by the levels of the trait, of automatic variables
// with two to eleven levels and of ones whose values read the genotypes,
// then after a dropped SNP, a filter and a family out of the analysis.
const char* const typings =
    "! compare\n"
    "typ trait\ntyp sex\ntyp famnum\ntyp index\ntyp nosuch\ntyp anytyp\ndro s2\ntyp trait\n"
    "dro whe mis >= 3\ntyp index\nund s2\nsel ped F2\ntyp trait\ntyp numtyp\nsho loc\nwri ped out.ped\nqui\n";

// The commands on each set of people at three verbosities, pending and
// settled: the same text (which holds shown) and the same dataset.
void expect_as_written(const char* commands, const char* shown) {
  for (const char* people : {fam_missing, fam_interleaved, fam_many}) {
    for (const char* settings : {"set ite 0\n", "set ite 0\nset out on\n", "set ite 0\nset out 2\n"}) {
      const Job job{people, codes, commands};
      const Result pending = run("pending", settings, false, job);
      const Result settled = run("settled", settings, true, job);
      EXPECT_NE(pending.out.find(shown), std::string::npos) << pending.out;
      EXPECT_FALSE(pending.written.empty());
      EXPECT_EQ(pending.out, settled.out) << settings << people;
      EXPECT_EQ(pending.written, settled.written) << settings << people;
    }
  }
}

TEST(PendingFilters, TypedCountsByLevelAreThoseOfTheWrittenColumns) {
  expect_as_written(typings, "--- Number typed v. \"index");
}

// The tables of every locus (each followed by the members `chosen` then
// names: those counted at the last locus, a SNP with a missing call),
// twice, after a dropped SNP, with a family out of the analysis and with
// the last SNP dropped; then what the automatic variables read.
const char* const tables =
    "! compare\n"
    "tab\ntyp chosen\ntab\ndro s2\ntab\ntyp chosen\nsel ped F2\ntab\ntyp chosen\nsel all\ndro s7\ntab\n"
    "typ chosen\ntyp commar\nsho loc\nwri ped out.ped\nqui\n";

TEST(PendingFilters, TablesOfEveryLocusAreThoseOfTheWrittenColumns) {
  expect_as_written(tables, "commar ");
}
