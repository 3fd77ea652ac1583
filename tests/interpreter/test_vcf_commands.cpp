// The roads of `ass <tra> ... vcf <fil>` through the interpreter: the file
// named whole and with "~" expanded, a file that cannot be opened, the
// heads printed before the test's own, a quantitative trait that goes to
// the analysis of variance without opening the file, and the other `ass`
// forms met on the way.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "interpreter/program_runner.hpp"

namespace {

namespace fs = std::filesystem;

const char* const people =
    "# pedigree id father mother sex rs1 aff q\n"
    "P1 1 x x m A/G y 1.5\n"
    "P2 1 x x f G/G y 2.5\n"
    "P3 1 x x m A/G y 7.0\n"
    "P4 1 x x f A/A n 6.0\n"
    "P5 1 x x m A/A n 3.0\n"
    "P6 1 x x f A/G n 8.0\n";

const char* const reference =
    "##fileformat=VCFv4.2\n"
    "##INFO=<ID=AC,Number=A,Type=Integer,Description=\"count\">\n"
    "##INFO=<ID=AN,Number=1,Type=Integer,Description=\"number\">\n"
    "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\n"
    "1\t100\trs1\tA\tG\t.\tPASS\tAC=905;AN=5000\n";

// A name longer than a command word's 40 characters.
const std::string long_name = "a_reference_population_of_many_samples_counted.vcf";

const std::string summary_head = "Marker               Typed  Allele   Case   Contrl Pop    Chi-square Asy P\n";
const std::string beta_head =
    "Marker               Allele AF   Typed   Beta        ASE        Z        P-value \n"
    "-------------------- ------ ---- ------ ---------- ---------- ---------- ---------\n";
const std::string allels_head = "Marker               Typed  Allels Chi-square Asy P  Emp P  Iters\n";
// Cases G 4 of 6, controls 1 of 6, the population 905 of 5000.
const std::string rs1_line = "rs1                    2506    G (A) 0.6667 0.1667 0.1810";

TEST(VcfCommands, TheFileAndTheHeadsOfEachRoad) {
  const fs::path start = fs::current_path();
  const fs::path dir = start / "vcf_commands";
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::current_path(dir);
  kvtest::write_file("people.txt", people);
  kvtest::write_file("ref.vcf", reference);
  kvtest::write_file(long_name, reference);
  struct Row {
    std::string command;
    std::vector<std::string> present, absent;
  };
  const std::vector<Row> rows = {
      // "~" is the home folder.
      {"ass aff vcf ~/ref.vcf",
       {"VCF file name                   = \"" + dir.string() + "/", summary_head, rs1_line},
       {allels_head}},
      {"ass aff vcf " + long_name, {"VCF file name                   = \"" + long_name + "\"\n", rs1_line}, {}},
      {"ass aff vcf missing.vcf", {"\nERROR:  Problem opening VCF file \"missing.vcf\".\n\n"}, {"VCF file name"}},
      // Without a comparison a quantitative trait is tested by the analysis
      // of variance, under the head of its type; the file is not opened.
      {"ass q vcf missing.vcf", {beta_head, "ANOVA-HWE"}, {"Problem opening", "VCF file name"}},
      // With one, the trait's type still chooses the first head.
      {"ass q > 5 vcf ref.vcf", {beta_head + "VCF file name", summary_head}, {}},
      // By category: the head of the categorical scan, then the test's own.
      {"ass aff cat vcf ref.vcf", {allels_head, "VCF file name", summary_head}, {}},
      // Of the analysis words the last is taken.
      {"ass aff vcf ref.vcf gen", {"Marker               Typed  Gtps   Chi-square"}, {"VCF file name"}},
      {"ass aff gen snp vcf ref.vcf", {"VCF file name", rs1_line}, {"Genotypic", "not available"}},
      // The per-marker logistic regression: its note and head.
      {"ass aff snp",
       {"NOTE:  Showing allelic odds ratios for diallelic markers.",
        "Marker               Allele   OR       95% CI              P-value \n"},
       {"not available", "VCF file name"}},
      // The test against a VCF file drops no genotypes: conditioning on IBD
      // at a marker does not touch it.
      {"ass aff ibd rs1 vcf ref.vcf", {"VCF file name", rs1_line}, {"Gene dropping is conditional", "not available"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.command);
    const std::string job = "set loc rs1 m 1:0.0001\nset loc aff a\nset loc q q\nrea ped people.txt\nrun\n"
                            "set ite 0\nset out 0\n" + r.command + "\nqui\n";
    const kvtest::Run run = kvtest::run_program({}, job, dir.string());
    EXPECT_EQ(run.status, 0);
    const std::size_t at = run.out.find("Allelic association testing");
    const std::string out = at == std::string::npos ? run.out : run.out.substr(at);
    for (const std::string& p : r.present) EXPECT_NE(out.find(p), std::string::npos) << p << "\n" << out;
    for (const std::string& a : r.absent) EXPECT_EQ(out.find(a), std::string::npos) << a << "\n" << out;
  }
  fs::current_path(start);
  fs::remove_all(dir);
}

}  // namespace
