// `wri pli|bed`: the binary fileset of the dataset, its bytes checked by
// hand, read back by the program and by plink1.9.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "export/plink_writer.hpp"
#include "dataset/locus_types.hpp"
#include "program_runner.hpp"

namespace {

std::string cwd() { return std::filesystem::current_path().string(); }

// Five members in two pedigrees, F1 3 the child of F1 1 and F1 2.  m:
// 1/1 1/2 1/2 2/2 missing; mono: one allele only (3/3); none: typed in
// nobody; many: three alleles; nuc: A and G letters; q: a quantitative
// trait.
const char* const pedigrees =
    "F1 1 x x m 1/1 3/3 x/x 1/2 A/A 1.7\n"
    "F1 2 x x f 1/2 3/3 x/x 3/3 A/G x\n"
    "F1 3 1 2 f 1/2 x/x x/x 1/3 A/G -2.5\n"
    "F2 1 x x x 2/2 3/3 x/x 1/1 A/G 2\n"
    "F2 2 x x m x/x 3/3 x/x 2/2 x/x 0\n";
const char* const declarations =
    "set che sex off\nset loc m m\nset loc mono m\nset loc none m\nset loc many m\nset loc nuc m\n"
    "set loc q q\nrea ped p.txt\nrun\n";

std::string run_script(const std::string& commands) {
  kvtest::write_file("p.txt", pedigrees);
  kvtest::write_file("job.in", std::string(declarations) + commands);
  return kvtest::run_program({"job.in"}, "", cwd()).out;
}

std::string bytes_of(const std::string& file) { return kvtest::read_file(file); }

TEST(WriPli, BytesBimAndFam) {
  const std::string out = run_script("wri pli s q\n");
  EXPECT_NE(out.find("\nWriting PLINK files: s.bed s.bim s.fam Trait is: \"q\".\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Wrote 5 individuals\n      12 nonmissing SNP genotypes ("), std::string::npos) << out;
  const std::string bed = bytes_of("s.bed");
  // Header, then 2 bytes for each of m, mono, none, nuc (many is left out).
  ASSERT_EQ(bed.size(), 3u + 4 * 2);
  EXPECT_EQ(bed.substr(0, 3), std::string("\x6C\x1B\x01", 3));
  // m: 1/1 1/2 1/2 2/2 | missing  -> 00 10 10 11, then 01.
  EXPECT_EQ(static_cast<unsigned char>(bed[3]), 0b11'10'10'00);
  EXPECT_EQ(static_cast<unsigned char>(bed[4]), 0b00000001);
  // mono: its one allele is allele 2: homozygotes 11, the missing third 01.
  EXPECT_EQ(static_cast<unsigned char>(bed[5]), 0b11'01'11'11);
  EXPECT_EQ(static_cast<unsigned char>(bed[6]), 0b00000011);
  // none: everybody missing; the top six bits of the last byte stay 0.
  EXPECT_EQ(static_cast<unsigned char>(bed[7]), 0b01010101);
  EXPECT_EQ(static_cast<unsigned char>(bed[8]), 0b00000001);
  // nuc: A/A A/G A/G A/G | missing.
  EXPECT_EQ(static_cast<unsigned char>(bed[9]), 0b10'10'10'00);
  EXPECT_EQ(static_cast<unsigned char>(bed[10]), 0b00000001);
  const auto bim = kvtest::lines_of(bytes_of("s.bim"));
  ASSERT_EQ(bim.size(), 4u);
  EXPECT_EQ(bim[0], "1  m                    -9999.000000 -999900000   1   2");
  EXPECT_EQ(bim[1], "1  mono                 -9999.000000 -999900000 0     3");
  EXPECT_EQ(bim[2], "1  none                 -9999.000000 -999900000   0   0");
  EXPECT_EQ(bim[3], "1  nuc                  -9999.000000 -999900000   A   G");
  EXPECT_EQ(bytes_of("s.fam"), "F1 1 0 0 1 1\nF1 2 0 0 2 0\nF1 3 1 2 2 -2\nF2 1 0 0 0 2\nF2 2 0 0 1 0\n");
}

TEST(WriPli, DefaultsFiltersAndTheExtension) {
  // Two words: the default prefix, not a pedigree file named "pli".
  std::string out = run_script("wri pli\nwri bed study.bed x q\nwri pli f q none\n");
  EXPECT_TRUE(std::filesystem::exists("kv-plink.bed"));
  EXPECT_FALSE(std::filesystem::exists("pli"));
  EXPECT_TRUE(std::filesystem::exists("study.bim"));
  EXPECT_FALSE(std::filesystem::exists("study.bed.bed"));
  EXPECT_EQ(bytes_of("kv-plink.fam"), "F1 1 0 0 1 2\nF1 2 0 0 2 2\nF1 3 1 2 2 2\nF2 1 0 0 0 2\nF2 2 0 0 1 2\n");
  // The filter q drops F1 2 (missing q) from both files.
  EXPECT_NE(out.find("Filtering on trait \"q\".\n"), std::string::npos) << out;
  EXPECT_EQ(bytes_of("study.fam"), "F1 1 0 0 1 2\nF1 3 1 2 2 2\nF2 1 0 0 0 2\nF2 2 0 0 1 2\n");
  EXPECT_EQ(static_cast<unsigned char>(bytes_of("study.bed")[3]), 0b01'11'10'00);
  // A marker named as the filter is no filter.
  EXPECT_NE(out.find("NOTE:  \"none\" is not a trait: every member is written.\n"), std::string::npos) << out;
  EXPECT_EQ(kvtest::lines_of(bytes_of("f.fam")).size(), 5u);
  // Writing again over the fileset says so and replaces it whole.
  out = run_script("wri pli f\n");
  EXPECT_NE(out.find("NOTE:  Overwriting existing .bed file \"f.bed\".\n"), std::string::npos) << out;
}

TEST(WriPli, ReadsBackAndPlinkAgrees) {
  run_script("wri pli s\n");
  // Positions for the fileset (a peer refuses unmapped variants): SNP k at
  // k kilobases, in both columns as the writer puts them.
  auto bim = kvtest::lines_of(bytes_of("s.bim"));
  std::string mapped;
  for (std::size_t k = 0; k < bim.size(); ++k) {
    const std::string kb = std::to_string(k + 1);
    mapped += bim[k].substr(0, 24) + "    0.00" + kb + "000 " + kb + "000      " + bim[k].substr(47) + "\n";
  }
  kvtest::write_file("s.bim", mapped);
  kvtest::write_file("back.in", "rea pli s\nwri pli t\n");
  (void)kvtest::run_program({"back.in"}, "", cwd());
  EXPECT_EQ(bytes_of("t.bed"), bytes_of("s.bed"));
  EXPECT_EQ(bytes_of("t.bim"), mapped);
  if (!kvtest::have_tool("plink1.9")) GTEST_SKIP() << "plink1.9 missing: skipped";
  ASSERT_EQ(std::system("plink1.9 --bfile s --keep-allele-order --allow-no-sex --recode A --out r >/dev/null 2>&1"), 0);
  const auto raw = kvtest::lines_of(bytes_of("r.raw"));
  ASSERT_EQ(raw.size(), 6u);
  // Columns after the six of the .fam: m_1, mono_0, none_0, nuc_A, the
  // count of allele 1 (the .bim's first allele).
  const std::vector<std::string> want = {"2 0 NA 2", "1 0 NA 1", "1 NA NA 1", "0 0 NA 1", "NA 0 NA NA"};
  for (std::size_t k = 0; k < 5; ++k) {
    std::vector<std::string> w;
    std::string f;
    for (char c : raw[k + 1] + " ") {
      if (c == ' ' || c == '\t') {
        if (!f.empty()) w.push_back(f);
        f.clear();
      } else {
        f += c;
      }
    }
    ASSERT_EQ(w.size(), 10u) << raw[k + 1];
    EXPECT_EQ(w[6] + " " + w[7] + " " + w[8] + " " + w[9], want[k]) << k;
  }
}

// Three unrelated members of F12: a microsatellite on chromosome 5, a SNP
// without position whose note names G as the reference although A is
// commoner here, a monomorphic SNP whose note names the other allele.
std::string vcf_run(const std::string& commands) {
  kvtest::write_file("v.txt", "F12 7 x x m 12/16 A/A A/A\nF12 8 x x f 14/14 G/A A/A\nF12 9 x x m 14/12 A/A x/x\n");
  kvtest::write_file("v.in", "set che sex off\nset loc ms m 5:1.5\nset loc s m [G/A]\nset loc mono m 2:0.5 [A/C]\n"
                             "set loc t q\nrea ped v.txt\nrun\n" + commands);
  return kvtest::run_program({"v.in"}, "", cwd()).out;
}

TEST(WriVcf, HeaderRecordsAndReferenceAlleles) {
  kvtest::write_file("v.txt", "");
  const std::string out = vcf_run("wri vcf v.vcf ped_id\n");
  EXPECT_NE(out.find("\nWriting VCF file with ID string of form \"ped_id\":v.vcf\nWrote 3 individuals\n"
                     "      8 nonmissing SNP genotypes ("),
            std::string::npos)
      << out;
  const auto lines = kvtest::lines_of(bytes_of("v.vcf"));
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[0], "##fileformat=VCFv4.1");
  EXPECT_EQ(lines[1].substr(0, 11), "##filedate=");
  EXPECT_EQ(lines[1].size(), 19u);
  EXPECT_EQ(lines[2], "##source=Kindrova");
  EXPECT_EQ(lines[3], "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">");
  EXPECT_EQ(lines[4], "##INFO=<ID=AC,Number=A,Type=Integer,Description=\"Alternate allele count in called genotypes\">");
  EXPECT_EQ(lines[5], "##INFO=<ID=AN,Number=1,Type=Integer,Description=\"Total number of alleles in called genotypes\">");
  EXPECT_EQ(lines[6], "##INFO=<ID=AF,Number=A,Type=Float,Description=\"Alternate allele frequency from called genotypes\">");
  EXPECT_EQ(lines[7], "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tF12_7\tF12_8\tF12_9");
  // 14 the commonest: REF AA; 12 and 16 are 1 and 2, 12/16 written 1/2.
  EXPECT_EQ(lines[8], "5\t1500000\tms\tAA\tA,AAA\t.\t.\tAC=2,1;AN=6;AF=0.33333,0.16667\tGT\t1/2\t0/0\t1/0");
  // The note's G/A: REF G, and AC, AF count A; no chromosome after 5 is 5.
  EXPECT_EQ(lines[9], "5\t-9999000000\ts\tG\tA\t.\t.\tAC=5;AN=6;AF=0.83333\tGT\t1/1\t1/0\t1/1");
  EXPECT_EQ(lines[10], "2\t500000\tmono\tA\tC\t.\t.\tAC=0;AN=4;AF=0.0000\tGT\t0/0\t0/0\t./.");
}

TEST(WriVcf, AMarkerWithoutAChromosomeIsOnThatOfTheLineBeforeIt) {
  // a on chromosome 2 has no observed allele and no line: b, without a
  // chromosome, is on z's 3.
  kvtest::write_file("c.txt", "F1 1 x x m A/G x/x A/A\nF1 2 x x f G/G x/x A/G\nF1 3 1 2 m A/G x/x A/G\n");
  kvtest::write_file("c.in", "set che sex off\nset loc z m 3:0.1\nset loc a m 2:0.5\nset loc b m\n"
                             "rea ped c.txt\nrun\nwri vcf c.vcf\n");
  (void)kvtest::run_program({"c.in"}, "", cwd());
  const auto lines = kvtest::lines_of(bytes_of("c.vcf"));
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[8], "3\t100000\tz\tG\tA\t.\t.\tAC=2;AN=6;AF=0.33333\tGT\t1/0\t0/0\t1/0");
  EXPECT_EQ(lines[9], "3\t-9999000000\tb\tA\tG\t.\t.\tAC=2;AN=6;AF=0.33333\tGT\t0/0\t0/1\t0/1");
}

TEST(WriVcf, DefaultNameFilterAndPeers) {
  const std::string out = vcf_run("wri vcf\nwri vcf f.vcf t\nwri vcf m.vcf ms\n");
  EXPECT_TRUE(std::filesystem::exists("v.txt.vcf"));
  EXPECT_FALSE(std::filesystem::exists("vcf"));
  // t is missing for everybody: nobody is written.
  EXPECT_NE(out.find("Filtering on trait \"t\".\nWrote 0 individuals\n"), std::string::npos) << out;
  EXPECT_NE(kvtest::lines_of(bytes_of("f.vcf"))[7].find("FORMAT"), std::string::npos);
  if (!kvtest::have_tool("bcftools") || !kvtest::have_tool("bgzip") || !kvtest::have_tool("tabix"))
    GTEST_SKIP() << "bcftools, bgzip or tabix missing: skipped";
  // Mapped, ordered autosomal SNPs of unique samples: the peer reads the
  // file and counts the alleles as the file does.  Equal counts: the first
  // allele is the reference.
  kvtest::write_file("w.txt",
                     "A 1 x x m 1/2 A/G x/x\nA 2 x x f 2/2 G/G C/C\nA 3 1 2 m 1/2 A/G C/T\nB 1 x x f 1/1 A/A T/T\n");
  kvtest::write_file("w.in", "set che sex off\nset loc a m 1:0.1\nset loc b m 1:0.2\nset loc c m 1:0.3\n"
                             "rea ped w.txt\nrun\nwri vcf w.vcf ped_id\n");
  (void)kvtest::run_program({"w.in"}, "", cwd());
  ASSERT_EQ(std::system("bcftools view w.vcf -Oz -o w.vcf.gz 2>err.txt && tabix w.vcf.gz"), 0)
      << kvtest::read_file("err.txt");
  EXPECT_EQ(kvtest::command_output("bcftools query -f '%CHROM %POS %REF %ALT [%GT ]\\n' w.vcf.gz"),
            "1 100000 A AA 0/1 1/1 0/1 0/0 \n1 200000 A G 0/1 1/1 0/1 0/0 \n1 300000 C T ./. 0/0 0/1 1/1 \n");
  EXPECT_EQ(kvtest::command_output("bcftools +fill-tags w.vcf.gz -- -t AC,AN | bcftools query -f '%AC %AN\\n'"),
            kvtest::command_output("bcftools query -f '%AC %AN\\n' w.vcf.gz"));
  // X-linked: a male's frequency counts his allele once, but his GT field
  // is diploid, and the INFO field counts what the GT fields show.  At xm,
  // males 0/0 and 1/1, females 0/1 and 0/0: AC 3 of AN 8, AF 0.375 (the
  // frequency of the haploid males' alleles would be 2/6).
  kvtest::write_file("x.txt", "A 1 x x m 1/1\nA 2 x x f 1/2\nA 3 1 2 m 2/2\nB 1 x x f 1/1\n");
  kvtest::write_file("x.in", "set che sex off\nset loc xm x 1:0.1\nrea ped x.txt\nrun\nwri vcf x.vcf ped_id\n");
  (void)kvtest::run_program({"x.in"}, "", cwd());
  EXPECT_EQ(kvtest::lines_of(bytes_of("x.vcf"))[8], "1\t100000\txm\tA\tAA\t.\t.\tAC=3;AN=8;AF=0.37500\tGT\t0/0\t0/1\t1/1\t0/0");
  ASSERT_EQ(std::system("bcftools view x.vcf -Oz -o x.vcf.gz 2>err.txt && tabix x.vcf.gz"), 0)
      << kvtest::read_file("err.txt");
  EXPECT_EQ(kvtest::command_output("bcftools +fill-tags x.vcf.gz -- -t AC,AN,AF | bcftools query -f '%AC %AN %AF\\n'"),
            kvtest::command_output("bcftools query -f '%AC %AN %AF\\n' x.vcf.gz"));
}

TEST(WriSnpText, TheLayoutsOfTheSevenForms) {
  const std::string out =
      run_script("wri snp\nwri row r.txt\nwri roa ro.txt\nwri dos d.txt\nwri dos dn.txt noh\nwri pro p.out q\n");
  EXPECT_NE(out.find("\nWriting SNP-major .tped genotype file: snpmajor.dat\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nWriting ID-major genotypic probability file: d.txt\nWriting 4 loci (<= 2 alleles).\n"),
            std::string::npos);
  EXPECT_NE(out.find("Data for 4 individuals phenotyped at \"q\".\n"), std::string::npos);
  // The three-allele marker is in none of them; the untyped one only in `wri dos`.
  EXPECT_EQ(bytes_of("snpmajor.dat"),
            "   m        0.00000 0 1 1 1 2 1 2 2 2 0 0\n"
            "   mono        0.00000 0 1 1 1 1 0 0 1 1 1 1\n"
            "   nuc        0.00000 0 1 1 1 2 1 2 1 2 0 0\n");
  // Blank separator and missing text "x": a missing genotype " x ".
  EXPECT_EQ(bytes_of("r.txt"), "snp 1 2 3 1 2\nm  0  1  1  2 x \nmono  0  0 x   0  0\nnuc  0  1  1  1 x \n");
  EXPECT_EQ(bytes_of("ro.txt"), "  0  1  1  2 -9\n  0  0 -9  0  0\n  0  1  1  1 -9\n");
  EXPECT_EQ(bytes_of("d.txt"), "id m mono none nuc\n1 0 0 x   0\n2 1 0 x   1\n3 1 x   x   1\n1 2 0 x   1\n2 x   0 x   x  \n");
  EXPECT_EQ(bytes_of("dn.txt"), " 0 0 x   0\n 1 0 x   1\n 1 x   x   1\n 2 0 x   1\n x   0 x   x  \n");
  // The filtered member (F1 2, no q) keeps his column as 0 0 0.
  EXPECT_EQ(bytes_of("p.out"),
            "   m 0   1   2 1 0 0 0 0 0 0 1 0 0 0 1 0 0 0\n"
            "   mono 0   3 0   1 0 0 0 0 0 0 0 0 1 0 0 1 0 0\n"
            "   nuc 0   A   G 1 0 0 0 0 0 0 1 0 0 1 0 0 0 0\n");
}

TEST(WriSnpText, FimputeChipsAndTheNotesReferenceAllele) {
  kvtest::write_file("f.txt", "P ID x x m 1/1 x/x 1/2 G/G 2\nP J x x f 1/1 x/x 1/1 A/G 1\n");
  kvtest::write_file("f.in", "set che sex off\nset loc s1 m 1:1\nset loc s2 m 1:2\nset loc s3 m 1:3\n"
                             "set loc g m 1:4 [A/G]\nset loc c q\nrea ped f.txt\nrun\nwri fim f.out chip c\n"
                             "wri dos g.out\n");
  const std::string out = kvtest::run_program({"f.in"}, "", cwd()).out;
  EXPECT_NE(out.find("\nWriting FImpute genotype file: f.out\n"), std::string::npos) << out;
  EXPECT_NE(out.find("First record is value at trait \"c\".\n"), std::string::npos) << out;
  // G is commoner, but the note's A is the counted allele; the digits
  // start in column 37.
  EXPECT_EQ(bytes_of("f.out"), "id pheno s1s2s3g\nID 2" + std::string(32, ' ') + "0512\nJ 1" + std::string(33, ' ') +
                                   "0501\n");
  EXPECT_EQ(kvtest::lines_of(bytes_of("g.out"))[1], "ID 0 x   1 2");
}

TEST(WriSnpText, DosagesOfManyMembersKeepTheirOrder) {
  // More members than are read together: member n is 1/1, 1/2 or 2/2 at m
  // by n % 3, untyped every seventh; allele 2 is the commoner, 1 counted.
  std::string ped, expected = "id m\n";
  for (int n = 1; n <= 600; ++n) {
    // IDs that sort as they are numbered: the pedigree is stored in ID order.
    const std::string id = std::string(n < 10 ? "00" : n < 100 ? "0" : "") + std::to_string(n);
    const char* g = n % 7 == 0 ? "x/x" : n % 3 == 0 ? "1/1" : n % 3 == 1 ? "1/2" : "2/2";
    ped += "P " + id + " x x m " + g + "\n";
    expected += id + " " + (n % 7 == 0 ? "x  " : n % 3 == 0 ? "0" : n % 3 == 1 ? "1" : "2") + "\n";
  }
  kvtest::write_file("many.txt", ped);
  kvtest::write_file("many.in", "set che sex off\nset loc m m\nrea ped many.txt\nrun\nwri dos many.out\n");
  (void)kvtest::run_program({"many.in"}, "", cwd());
  EXPECT_EQ(bytes_of("many.out"), expected);
}

TEST(WriCsv, ManyMembersKeepTheirGenotypes) {
  // More members than are read together: member n is 1/1, 1/2 or 2/2 by
  // n % 3, untyped every seventh (the missing token "NA").
  std::string ped, expected = "ped,id,fa,mo,sex,m\n";
  for (int n = 1; n <= 150; ++n) {
    const std::string id = std::string(n < 10 ? "00" : n < 100 ? "0" : "") + std::to_string(n);
    const std::string g = n % 7 == 0 ? "x/x" : n % 3 == 0 ? "1/1" : n % 3 == 1 ? "1/2" : "2/2";
    ped += "P " + id + " x x m " + g + "\n";
    expected += "P," + id + ",NA,NA,m," + (n % 7 == 0 ? std::string("NA") : g) + "\n";
  }
  kvtest::write_file("many.txt", ped);
  kvtest::write_file("manyc.in", "set che sex off\nset loc m m\nrea ped many.txt\nrun\nwri csv many.csv\n");
  (void)kvtest::run_program({"manyc.in"}, "", cwd());
  EXPECT_EQ(bytes_of("many.csv"), expected);
}

TEST(WriLinkage, BeforeAndAfterNumberingMerlinAndFbat) {
  kvtest::write_file("l.txt", "F1 11 x x m 1/2 0 2\nF1 13 x x f 2/2 1.5 1\nF1 12 11 13 x 1/2 x 2\nF2 1 x x m 1/1 x 1\n");
  kvtest::write_file("l.in", "set che sex off\nset loc m m\nset loc q q\nset loc a a\nrea ped l.txt\nrun\n"
                             "wri lin l.out\nwri ppd p.out\nwri mer m.out\nsel ped F2\nwri ppd p2.out\nwri fba f.out dum\n");
  const std::string out = kvtest::run_program({"l.in"}, "", cwd()).out;
  EXPECT_NE(out.find("Writing pre-Makeped Linkage style pedigree file: l.out\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Writing FBAT type pedigree file: f.out\nPosition 6 is a dummy binary trait.\n"), std::string::npos);
  // Founders' parents "0" in the parents' widths, no sex written 1, a
  // quantitative 0 as 0.000001, a missing one as the token.
  EXPECT_EQ(bytes_of("l.out"), "F1 11  0  0 1   1   2   0.000001 2\n"
                               "F1 13  0  0 2   2   2    1.5000 1\n"
                               "F1 12 11 13 1   1   2     0     2\n"
                               "F2 1   0  0 1   1   1     0     1\n");
  // Numbers, first offspring, next sibs, proband flag; affection first.
  EXPECT_EQ(bytes_of("p.out"), "1 1 0 0 3 0 0 1 1 2   1   2   0.000001 Ped: F1 Per: 11\n"
                               "1 2 0 0 3 0 0 2 0 1   2   2    1.5000 Ped: F1 Per: 13\n"
                               "1 3 1 2 0 0 0 1 0 2   1   2     0     Ped: F1 Per: 12\n"
                               "2 1 0 0 0 0 0 1 1 1   1   1     0     Ped: F2 Per: 1\n");
  EXPECT_EQ(kvtest::lines_of(bytes_of("m.out"))[3], "F2 1   0  0 1   1   1     -     1");
  // Only F2 active: pedigree 1.
  EXPECT_EQ(bytes_of("p2.out"), "1 1 0 0 0 0 0 1 1 1   1   1     0     Ped: F2 Per: 1\n");
  // The header of marker names; the dummy trait in place of the affection.
  EXPECT_EQ(bytes_of("f.out"), "m \nF2 1 0 0 1 2   1   1\n");
}

TEST(WriPli, ChromosomeField) {
  EXPECT_EQ(plink_writer::bim_chromosome("  ", locus_types::marker), "1 ");
  EXPECT_EQ(plink_writer::bim_chromosome("X ", locus_types::marker), "XY");
  EXPECT_EQ(plink_writer::bim_chromosome("X ", locus_types::marker + locus_types::snpstore_flag), "XY");
  EXPECT_EQ(plink_writer::bim_chromosome("X ", locus_types::xmarker), "X ");
  EXPECT_EQ(plink_writer::bim_chromosome("12", locus_types::marker), "12");
}

}  // namespace
