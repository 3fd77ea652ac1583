// The writers' traits and what reads their files back: an affection trait
// as the .fam phenotype and as the filter of the genotype writers,
// categorical labels and numbers in the delimited files, the Linkage locus
// file of a quantitative trait read back by the program and by fastlink, the
// FImpute pair read back by `tes fim`, and the VCF samples of repeated IDs
// and the allele counts of a filtered file.  Each test works in a folder of
// its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "program_runner.hpp"

namespace {

using kvtest::In_folder;

std::string run_job(const std::string& job) {
  kvtest::write_file("job.in", job);
  return kvtest::run_program({"job.in"}, "", ".").out;
}

std::string file(const std::string& name) { return kvtest::read_file(name); }

// Two pedigrees numbered afresh: aff n/y/missing, one SNP, a quantitative
// trait q and a categorical trait c (values 2 and 9: levels labelled "2"
// and "9").
const char* const families =
    "P1 1 x x m n 1/2 1.7 2\n"
    "P1 2 x x f y 2/2 x 9\n"
    "P1 3 1 2 f x 1/2 0.4 2\n"
    "P2 1 x x m y 1/1 2 x\n";
const char* const declared = "set che sex off\nset loc aff a\nset loc m m 1:0.1\nset loc q q\nset loc c cat\n"
                             "rea ped fam.txt\nrun\n";

TEST(WriPliTrait, AffectionPassesThroughAndComputedVariablesAreRefused) {
  In_folder here("pli_trait");
  kvtest::write_file("fam.txt", families);
  const std::string out = run_job(std::string(declared) + "wri pli a aff\nwri pli q q\nwri pli s sex\n");
  // 1 unaffected, 2 affected, 0 missing; no note for the affection trait.
  EXPECT_EQ(file("a.fam"), "P1 1 0 0 1 1\nP1 2 0 0 2 2\nP1 3 1 2 2 0\nP2 1 0 0 1 2\n");
  EXPECT_NE(out.find("Trait is: \"aff\"."), std::string::npos) << out;
  EXPECT_EQ(out.find("\"aff\" is inappropriate"), std::string::npos) << out;
  // A quantitative trait truncated toward zero, missing 0.
  EXPECT_EQ(file("q.fam"), "P1 1 0 0 1 1\nP1 2 0 0 2 0\nP1 3 1 2 2 0\nP2 1 0 0 1 2\n");
  // A computed variable has no values of its own: everybody 2.
  EXPECT_NE(out.find("NOTE:  \"sex\" is inappropriate locus type for requested procedure."), std::string::npos)
      << out;
  EXPECT_EQ(file("s.fam"), "P1 1 0 0 1 2\nP1 2 0 0 2 2\nP1 3 1 2 2 2\nP2 1 0 0 1 2\n");
}

TEST(WriSnpTextTrait, AnAffectionTraitFiltersTheMembersWritten) {
  In_folder here("snp_filter_aff");
  kvtest::write_file("fam.txt", families);
  const std::string out = run_job(std::string(declared) + "wri row r.txt aff\n");
  // P1 3 has no affection status: three members, their dosages of allele 2.
  EXPECT_NE(out.find("Data for 3 individuals phenotyped at \"aff\"."), std::string::npos) << out;
  EXPECT_EQ(file("r.txt"), "snp 1 2 1\nm  1  2  0\n");
}

TEST(WriCsvValues, CategoricalLabelsLeadingZerosAndWideAlleles) {
  In_folder here("csv_values");
  kvtest::write_file("fam.txt",
                     "P 1 x x m n 1/1234 0.5 2\n"
                     "P 2 x x f y 12/12 -0.25 9\n"
                     "P 3 1 2 f x x/x 3 x\n");
  const std::string out = run_job("set che sex off\nset loc aff a\nset loc m m\nset loc q q\nset loc c cat\n"
                                  "rea ped fam.txt\nrun\nwri csv o.csv\nwri men n.csv new\nwri sol s.csv phe\n"
                                  "wri sas o.sas\n");
  EXPECT_EQ(file("o.csv"),
            "ped,id,fa,mo,sex,aff,m,q,c\n"
            "P,1,NA,NA,m,n,1/1234,0.5000,2\n"
            "P,2,NA,NA,f,y,12/12,-0.2500,9\n"
            "P,3,1,2,f,NA,NA,3,NA\n");
  EXPECT_EQ(file("s.csv"), "famid,id,aff,q,c\nP,1,1,0.5000,2\nP,2,2,-0.2500,9\nP,3,,3,\n");
  const auto sas = kvtest::lines_of(file("o.sas"));
  ASSERT_GE(sas.size(), 10u);
  EXPECT_EQ(sas[7], "P|1|.|.|m|.|1|1/1234|0.5000|2");
  // Markers, then the affection, categorical and quantitative traits;
  // missing values empty.
  EXPECT_EQ(file("n.csv"), "P,1,,,m,,1/1234,NORMAL,2,0.5000\nP,2,,,f,,12/12,AFFECTED,9,-0.2500\nP,3,1,2,f,,,,,3\n")
      << out;
}

TEST(WriLocLinkage, AQuantitativeTraitReadsBack) {
  In_folder here("linkage_quantitative");
  kvtest::write_file("fam.txt",
                     "P1 1 x x m n 1/2 1/3 0.5\n"
                     "P1 2 x x f n 1/1 2/3 x\n"
                     "P1 3 1 2 f y 1/2 1/2 1.25\n"
                     "P1 4 1 2 m y 1/1 3/3 0\n"
                     "P2 1 x x m y 1/2 x/x 2\n"
                     "P2 2 x x f n 2/2 1/1 3\n"
                     "P2 3 1 2 m y 2/2 1/2 2\n");
  const std::string wrote = run_job("set che sex off\nset loc aff a\nset loc m m 1:10\nset loc m2 m 1:20\n"
                                    "set loc q q\nrea ped fam.txt\nrun\nwri loc lin datafile.dat\n"
                                    "wri ppd pedfile.dat\n");
  // The quantitative block: type line, frequencies, one trait, three
  // genotype means, the variance, the multiplier.
  EXPECT_NE(file("datafile.dat").find("0     2 # q                    #\n0.100000 0.900000 \n1.000000\n"
                                      "1.000000 1.000000 1.000000 \n1.000000\n1.000000\n0 0\n"),
            std::string::npos)
      << file("datafile.dat");
  const std::string read = run_job("rea loc lin datafile.dat\nwri loc kvs k.in\n");
  EXPECT_EQ(read.find("ERROR"), std::string::npos) << read;
  const auto k = kvtest::lines_of(file("k.in"));
  ASSERT_EQ(k.size(), 4u) << read;
  EXPECT_EQ(k[0].substr(0, 46), "set locus aff                  affection      ");
  EXPECT_EQ(k[1].substr(0, 46), "set locus m                    marker         ");
  EXPECT_EQ(k[2].substr(0, 46), "set locus m2                   marker         ");
  EXPECT_EQ(k[3].substr(0, 46), "set locus q                    quantitative   ");
  // Positions from the recombination line: unlinked (.4999) after aff, then
  // the 10 cM from m to m2 as a Haldane fraction and back.
  EXPECT_NEAR(std::atof(k[2].substr(46, 16).c_str()) - std::atof(k[1].substr(46, 16).c_str()), 10.0, 0.01);
  if (!kvtest::have_tool("unknown") || !kvtest::have_tool("mlink"))
    GTEST_SKIP() << "fastlink (unknown, mlink) missing: skipped";
  ASSERT_EQ(std::system("unknown >unknown.log 2>&1"), 0) << file("unknown.log");
  ASSERT_EQ(std::system("mlink >mlink.log 2>&1"), 0) << file("mlink.log");
  EXPECT_NE(file("mlink.log").find("LOD="), std::string::npos) << file("mlink.log");
}

TEST(WriFimpute, TheMapAndGenotypesLineUpAndReadBack) {
  In_folder here("fimpute_pair");
  // s1 has its two alleles equally often; u has no position; s2 and s3 one
  // allele each.
  kvtest::write_file("fam.txt",
                     "F1 1 x x m 1/2 1/1 1/2 2/2\n"
                     "F1 2 x x f 2/2 1/1 1/1 2/2\n"
                     "F1 3 1 2 m 1/2 1/1 1/2 x/x\n"
                     "F2 7 x x m 1/1 x/x 2/2 2/2\n");
  const std::string decl = "set che sex off\nset loc s1 m 5:1.5\nset loc s2 m 5:2.0\nset loc u m\n"
                           "set loc s3 m 6:1.0\nset loc arr q\nrea ped fam.txt\nrun\narr = 1\n";
  const std::string out = run_job(decl + "wri loc fim map.txt arr\nwri fim gen.txt chip arr\nwri csv before.csv\n"
                                         "tes fim map.txt gen.txt\nmer fim map.txt gen.txt\nwri csv merged.csv\n"
                                         "upd fim map.txt gen.txt\nwri csv updated.csv\n");
  EXPECT_EQ(file("map.txt"),
            "SNP Chr Pos 1\n"
            "s1                             5       1500000 1\n"
            "s2                             5       2000000 2\n"
            "s3                             6       1000000 3\n");
  EXPECT_NE(out.find("Writing 3 loci (<= 2 alleles).\nNOTE:  Loci without a map position left out, as the "
                     "FImpute map leaves them: 1.\n"),
            std::string::npos)
      << out;
  // The digits from column 37: s1 counted on allele 1, s2 and s3 on their
  // one allele.
  const std::string pad(32, ' ');
  EXPECT_EQ(file("gen.txt"), "id pheno s1s2s3\n1 1 " + pad + "100\n2 1 " + pad + "200\n3 1 " + pad + "105\n7 1 " +
                                 pad + "050\n");
  // The ten typed genotypes agree; the two missing digits compare with
  // missing genotypes.
  EXPECT_NE(out.find("Number of concordant genotypes = 10 (83.3%)"), std::string::npos) << out;
  EXPECT_NE(out.find("Number of discordant genotypes = 0 (0%)"), std::string::npos) << out;
  EXPECT_EQ(file("merged.csv"), file("before.csv"));
  EXPECT_EQ(file("updated.csv"), file("before.csv"));
}

TEST(WriFimpute, ARowTooWideForColumn37IsCounted) {
  In_folder here("fimpute_wide");
  const std::string id(25, 'w');
  kvtest::write_file("fam.txt", "F " + id + " x x m 1/2 12345678901\nF 2 x x f 1/1 1\n");
  const std::string out = run_job("set che sex off\nset loc s1 m 1:1\nset loc arr q\nrea ped fam.txt\nrun\n"
                                  "wri fim gen.txt chip arr\n");
  EXPECT_NE(out.find("NOTE:  Rows whose ID and chip leave their genotypes no room to start in column 37: 1.\n"),
            std::string::npos)
      << out;
  // Members in stored order, by ID.
  EXPECT_EQ(file("gen.txt"), "id pheno s1\n2 1" + std::string(33, ' ') + "0\n" + id + " 12345678901 1\n");
}

TEST(WriVcfSamples, RepeatedIdsAreNamedAndFilteredCountsAreTheSamplesWritten) {
  In_folder here("vcf_samples");
  kvtest::write_file("fam.txt",
                     "A 1 x x m n 1/2 1\n"
                     "A 2 x x f y 2/2 x\n"
                     "A 3 1 2 m x 1/2 2\n"
                     "B 1 x x f y 1/1 3\n");
  const std::string out = run_job("set che sex off\nset loc aff a\nset loc a m 1:0.1\nset loc t q\n"
                                  "rea ped fam.txt\nrun\nwri vcf n.vcf\nwri vcf all.vcf ped_id\n"
                                  "wri vcf t.vcf ped_id t\nwri vcf f.vcf ped_id aff\n");
  EXPECT_NE(out.find("Writing VCF file: n.vcf\nNOTE:  Sample name \"1\" is shared by individuals of different "
                     "pedigrees,\n       which VCF readers refuse: \"ped_id\" names each sample "
                     "<pedigree>_<id>.\nWrote 4 individuals\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("NOTE:  Sample name", out.find("all.vcf")), std::string::npos) << out;
  // Allele 1 and 2 four copies each: REF the first.  Every member: AC 4 of 8.
  EXPECT_EQ(kvtest::lines_of(file("all.vcf")).back(),
            "1\t100000\ta\tA\tAA\t.\t.\tAC=4;AN=8;AF=0.50000\tGT\t0/1\t1/1\t0/1\t0/0");
  // Without A 2 (no t): 0/1 0/1 0/0, AC 2 of 6.
  EXPECT_EQ(kvtest::lines_of(file("t.vcf")).back(),
            "1\t100000\ta\tA\tAA\t.\t.\tAC=2;AN=6;AF=0.33333\tGT\t0/1\t0/1\t0/0");
  // The affection trait filters as well: without A 3, 0/1 1/1 0/0.
  EXPECT_NE(out.find("Writing VCF file with ID string of form \"ped_id\":f.vcf\nFiltering on trait \"aff\".\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(kvtest::lines_of(file("f.vcf")).back(),
            "1\t100000\ta\tA\tAA\t.\t.\tAC=3;AN=6;AF=0.50000\tGT\t0/1\t1/1\t0/0");
  if (!kvtest::have_tool("bcftools") || !kvtest::have_tool("tabix"))
    GTEST_SKIP() << "bcftools or tabix missing: skipped";
  // The peer counts the written genotypes as the file does, and refuses
  // the file of repeated names.
  for (const char* f : {"t", "f"}) {
    const std::string v = std::string(f) + ".vcf";
    ASSERT_EQ(std::system(("bcftools view " + v + " -Oz -o " + v + ".gz 2>err.txt && tabix -f " + v + ".gz").c_str()),
              0)
        << file("err.txt");
    EXPECT_EQ(kvtest::command_output("bcftools +fill-tags " + v + ".gz -- -t AC,AN 2>/dev/null | "
                                     "bcftools query -f '%AC %AN\\n'"),
              kvtest::command_output("bcftools query -f '%AC %AN\\n' " + v + ".gz 2>/dev/null"))
        << f;
  }
  EXPECT_NE(std::system("bcftools view -H n.vcf >/dev/null 2>&1"), 0);
}

}  // namespace
