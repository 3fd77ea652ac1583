// The pedigree and case file readers: columns by format, founder-first
// assembly, parents named only as parents, created parents, the errors that
// drop a pedigree, sex inference, MZ twins, field-count warnings, allele
// tokens and the memory footprint.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "common/kvtest.hpp"
#include "input/allele_tokens.hpp"
#include "input/footprint.hpp"
#include "input/pedreader_fixture.hpp"
#include "pedigree/duplicate_names.hpp"

namespace {

using namespace pedfix;
using kvtest::capture;

int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

TEST(Readpeds, OwnFormatFoundersFirstWithValues) {
  const auto numloc = standard_loci();
  kvtest::write_file("peds.txt",
                     "pedigree id fa mo sex qt aff m1 snp1 twin\n"
                     "! a comment\n"
                     "f1 3 1 2 m 1.5 n 14/12 A A 7\n"
                     "f1 1 0 0 m 6.8 y 12/14 A C x\n"
                     "\n"
                     "f1 2 0 0 f x 1 12 12 C C x\n"
                     "f2 10 x x f -2.25 2 A b x x 0\n"
                     "end\n");
  ped_class::Ped_data ped;
  Result r;
  const std::string out = capture([&] { r = read_peds("peds.txt", numloc, ped); });
  ASSERT_EQ(r.status, 0) << out;
  // "end" is a one-record pedigree to the screening pass only.
  EXPECT_NE(out.find("Screened 3 pedigrees, 5 records ("), std::string::npos) << out;
  EXPECT_NE(out.find("Read in  2 pedigrees, 4 individuals ("), std::string::npos) << out;
  EXPECT_NE(out.find("Dataset occupies "), std::string::npos);
  EXPECT_EQ(r.nwarn, 0);
  EXPECT_EQ(r.longnam, 2);

  ASSERT_EQ(ped.nped, 2);
  ASSERT_EQ(ped.nobs, 4);
  EXPECT_EQ(ped_of(ped, 1), "f1");
  EXPECT_EQ(ped_of(ped, 2), "f2");
  EXPECT_EQ(ped.num[1], 3);
  EXPECT_EQ(ped.nfound[1], 2);
  EXPECT_EQ(ped.nfound[2], 1);
  EXPECT_EQ(ped.nact, 2);
  EXPECT_EQ(ped.maxsiz, 3);
  EXPECT_EQ(id_of(ped, 1), "1");
  EXPECT_EQ(id_of(ped, 2), "2");
  EXPECT_EQ(id_of(ped, 3), "3");
  EXPECT_EQ(ped.fa[3], 1);
  EXPECT_EQ(ped.mo[3], 2);
  EXPECT_EQ(ped.fa[1], M);
  EXPECT_EQ(ped.pedno[4], 2);
  EXPECT_EQ(ped.sex[1], 1);
  EXPECT_EQ(ped.sex[2], 2);
  EXPECT_EQ(ped.imztwin[3], M);

  // qt, aff, twin in phenotype columns 1-3; m1 alleles 1-2; snp1 bytes 1-2.
  EXPECT_DOUBLE_EQ(pheno(ped, 1, 1), 6.8);
  EXPECT_DOUBLE_EQ(pheno(ped, 1, 2), 2.0);  // y
  EXPECT_EQ(pheno(ped, 1, 3), X);
  EXPECT_EQ(pheno(ped, 2, 1), X);
  EXPECT_DOUBLE_EQ(pheno(ped, 2, 2), 1.0);
  EXPECT_DOUBLE_EQ(pheno(ped, 3, 2), 1.0);  // n
  EXPECT_DOUBLE_EQ(pheno(ped, 3, 3), 7.0);
  EXPECT_DOUBLE_EQ(pheno(ped, 4, 1), -2.25);
  EXPECT_DOUBLE_EQ(pheno(ped, 4, 3), 0.0);  // 0 is a value in the own format
  EXPECT_EQ(geno(ped, 1, 1), (std::array<std::int32_t, 2>{12, 14}));
  EXPECT_EQ(geno(ped, 3, 1), (std::array<std::int32_t, 2>{14, 12}));  // "14/12" as two words
  EXPECT_EQ(geno(ped, 4, 1), (std::array<std::int32_t, 2>{10065, 10098}));
  EXPECT_EQ(geno(ped, 1, -1), (std::array<std::int32_t, 2>{10065, 10067}));
  EXPECT_EQ(geno(ped, 4, -1), (std::array<std::int32_t, 2>{0, 0}));  // SNP store: 0 is missing
  // Room for two more markers and two more phenotypes.
  EXPECT_EQ(ped.numloc[2], 2);
  EXPECT_EQ(ped.numcol[2], 6);
  EXPECT_EQ(ped.numloc[3], 3);
  EXPECT_EQ(ped.numcol[3], 5);
  EXPECT_EQ(ped.numcol[1], 2);
}

TEST(Readpeds, ParentsNamedOnlyAsParentsGetRecords) {
  const auto numloc = declare({{"qt", 9, 1}});
  kvtest::write_file("peds.txt",
                     "p 1 0 0 m 1\n"
                     "p 3 1 9 f 2\n"
                     "p 4 1 0 m 3\n"
                     "p 5 4 x f 4\n");
  ped_class::Ped_data ped;
  Result r;
  const std::string out = capture([&] { r = read_peds("peds.txt", numloc, ped); });
  ASSERT_EQ(r.status, 0) << out;
  EXPECT_NE(out.find("\nNOTE:  Creating dummy record for p-9.\n"), std::string::npos) << out;
  // Four records at most in a pedigree: made IDs have 1 + int(log10(12)) = 2 digits.
  EXPECT_NE(out.find("NOTE:  Mother of individual p-4 not specified.  Creating p-ZZ01\n"), std::string::npos);
  EXPECT_NE(out.find("NOTE:  Mother of individual p-5 not specified.  Creating p-ZZ02\n"), std::string::npos);
  ASSERT_EQ(ped.nobs, 7);
  ASSERT_EQ(ped.nfound[1], 4);
  // Founders by ID, then generation 2 (by mother's ID: 9 before ZZ01), then 5.
  const char* order[] = {"1", "9", "ZZ01", "ZZ02", "3", "4", "5"};
  for (int i = 1; i <= 7; ++i) EXPECT_EQ(id_of(ped, i), order[i - 1]) << i;
  EXPECT_EQ(mother_of(ped, 5), "9");
  EXPECT_EQ(mother_of(ped, 6), "ZZ01");
  EXPECT_EQ(father_of(ped, 7), "4");
  EXPECT_EQ(mother_of(ped, 7), "ZZ02");
  // Made records have no data; their partners make them women.
  EXPECT_EQ(pheno(ped, 2, 1), X);
  EXPECT_EQ(ped.sex[2], 2);
  EXPECT_EQ(ped.sex[3], 2);
  EXPECT_EQ(ped.sex[4], 2);
}

TEST(Readpeds, ErrorsDropOnlyTheirPedigree) {
  const auto numloc = declare({{"qt", 9, 1}});
  kvtest::write_file("peds.txt",
                     "a 1 0 0 m 1\n"
                     "a 2 0 0 f 1\n"
                     "a 3 3 2 m 1\n"
                     "b 1 0 0 m 1\n"
                     "c 1 0 0 m 1\n"
                     "c 4 1 1 m 1\n"
                     "d 1 0 0 m 1\n"
                     "d 1 0 0 m 1\n"
                     "e 7 0 0 f 1\n");
  ped_class::Ped_data ped;
  Result r;
  const std::string out = capture([&] { r = read_peds("peds.txt", numloc, ped); });
  ASSERT_EQ(r.status, 0) << out;
  EXPECT_NE(out.find("\nERROR: Individual a-3 is his own parent.\n\n\nToo many errors. Dropping pedigree a.\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("ERROR: Individual c-1 is both father and mother of c-4."), std::string::npos);
  EXPECT_NE(out.find("Too many errors. Dropping pedigree c."), std::string::npos);
  EXPECT_NE(out.find("ERROR: Duplicate record for individual d-1."), std::string::npos);
  EXPECT_NE(out.find("Too many errors. Dropping pedigree d."), std::string::npos);
  EXPECT_NE(out.find("Read in  2 pedigrees, 2 individuals"), std::string::npos);
  ASSERT_EQ(ped.nped, 2);
  EXPECT_EQ(ped_of(ped, 1), "b");
  EXPECT_EQ(ped_of(ped, 2), "e");
  EXPECT_EQ(id_of(ped, 2), "7");
}

TEST(Readpeds, AncestryLoopDropsThePedigree) {
  const auto numloc = declare({{"qt", 9, 1}});
  kvtest::write_file("peds.txt",
                     "L 1 3 4 m 1\n"
                     "L 3 1 5 m 1\n"
                     "L 4 0 0 f 1\n"
                     "L 5 0 0 f 1\n"
                     "L 6 0 0 f 1\n"
                     "k 1 0 0 m 1\n");
  ped_class::Ped_data ped;
  Result r;
  const std::string out = capture([&] { r = read_peds("peds.txt", numloc, ped); });
  ASSERT_EQ(r.status, 0) << out;
  EXPECT_NE(out.find("ERROR: Probable pathological loop (eg own grandfather) in pedigree L.\n"),
            std::string::npos)
      << out;
  // Only the two members on the loop are listed.
  const std::string table =
      "\nERROR: Pathological loop involving: \n\n"
      "Pedigree        ID             Father         Mother\n"
      "--------------- -------------- -------------- --------------\n"
      "              L 1              3              4             \n"
      "              L 3              1              5             \n\n";
  EXPECT_NE(out.find(table), std::string::npos) << out;
  EXPECT_NE(out.find("FAMSORT: Too many errors. Dropping pedigree L.\n\n"), std::string::npos);
  ASSERT_EQ(ped.nped, 1);
  EXPECT_EQ(ped_of(ped, 1), "k");
}

TEST(Readpeds, DuplicatedPedigreeNameIsReportedAndBothKept) {
  const auto numloc = declare({{"qt", 9, 1}});
  kvtest::write_file("peds.txt",
                     "a 1 0 0 m 1\n"
                     "b 1 0 0 m 2\n"
                     "a 1 0 0 m 3\n"
                     "a 2 0 0 f 4\n"
                     "A 1 0 0 f 5\n");
  ped_class::Ped_data ped;
  Result r;
  capture([&] { r = read_peds("peds.txt", numloc, ped); });
  ASSERT_EQ(r.status, 0);
  ASSERT_EQ(ped.nped, 4);
  const std::string out = capture([&] { duplicate_names::duplicates(ped, 0); });
  EXPECT_EQ(out, "NOTE:  Pedigree name \"a\" has been used for 2 separate pedigrees in the dataset.\n");
  const std::string verbose = capture([&] { duplicate_names::duplicates(ped, 1); });
  EXPECT_TRUE(std::regex_search(verbose, std::regex(" a--1 is duplicated in copies Ped # +[13] and Ped # +[13]\n")))
      << verbose;
  // Nothing changes: names, order and members stay.
  EXPECT_EQ(ped_of(ped, 1), "a");
  EXPECT_EQ(ped_of(ped, 3), "a");
  EXPECT_EQ(ped.num[3] - ped.num[2], 2);
  EXPECT_EQ(capture([&] { duplicate_names::duplicates(ped, 1); }), verbose);
}

TEST(Readpeds, UnreadableTraitValueIsReportedAndMissing) {
  const auto numloc = declare({{"qt", 9, 1}, {"q2", 9, 2}});
  kvtest::write_file("peds.txt", "u 1 0 0 m abc 2.5\n");
  ped_class::Ped_data ped;
  Result r;
  const std::string out = capture([&] { r = read_peds("peds.txt", numloc, ped); });
  ASSERT_EQ(r.status, 0);
  EXPECT_NE(out.find("ERROR: Unable to read real number abc"), std::string::npos) << out;
  EXPECT_NE(out.find("\n       at line 1 col 6.\n\n"), std::string::npos) << out;
  EXPECT_EQ(pheno(ped, 1, 1), X);
  EXPECT_DOUBLE_EQ(pheno(ped, 1, 2), 2.5);
}

TEST(Readpeds, FieldCountWarningsAreCountedAndTheFirst25Shown) {
  const auto numloc = declare({{"qt", 9, 1}, {"m1", 1, 1}});
  std::string file = "z 1 0 0 m 1 2 3 4\n";  // one field too many
  for (int k = 1; k <= 27; ++k) file += "w" + std::to_string(k) + " 1 0 0 m 1\n";
  kvtest::write_file("peds.txt", file);
  ped_class::Ped_data ped;
  Result r;
  const std::string out = capture([&] { r = read_peds("peds.txt", numloc, ped); });
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.nwarn, 28);
  EXPECT_NE(out.find("\nNOTE:  Excessive number of data fields (9; expected 8) in:\n       z 1 0 0 m 1 2 3 4\n\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(count_of(out, "ERROR: Insufficient number of data fields (6; expected 8) in:"), 24);
  EXPECT_NE(out.find("       w24 1 0 0 m 1\n"), std::string::npos);
  EXPECT_EQ(out.find("       w25 1 0 0 m 1\n"), std::string::npos);
  // Read anyway: the missing alleles are blank, so missing.
  ASSERT_EQ(ped.nobs, 28);
  EXPECT_EQ(geno(ped, 2, 1), (std::array<std::int32_t, 2>{M, M}));
  EXPECT_DOUBLE_EQ(pheno(ped, 2, 1), 1.0);
}

TEST(Readpeds, LinkageAndColumnVariants) {
  const auto numloc = declare({{"qt", 9, 1}, {"m1", 1, 1}});
  ped_class::Ped_data ped;
  Result r;

  // Linkage before makeped: the own columns, but a trait value 0 is unknown.
  kvtest::write_file("lin.txt", "1 1 0 0 1 0 1 2\n1 2 0 0 2 3.5 2 2\n");
  Options o;
  o.format = 1;
  capture([&] { r = read_peds("lin.txt", numloc, ped, o); });
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(pheno(ped, 1, 1), X);
  EXPECT_DOUBLE_EQ(pheno(ped, 2, 1), 3.5);

  // Linkage after makeped: sex in column 8, loci from column 10.
  kvtest::write_file("ppd.txt",
                     "1 1 0 0 3 0 0 1 1 2.5 1 2\n"
                     "1 2 0 0 3 0 0 2 1 1.5 2 2\n"
                     "1 3 1 2 0 0 0 2 0 0 1 2\n");
  o.format = 2;
  capture([&] { r = read_peds("ppd.txt", numloc, ped, o); });
  ASSERT_EQ(r.status, 0);
  ASSERT_EQ(ped.nobs, 3);
  EXPECT_EQ(ped.sex[3], 2);
  EXPECT_EQ(father_of(ped, 3), "1");
  EXPECT_DOUBLE_EQ(pheno(ped, 1, 1), 2.5);
  EXPECT_EQ(pheno(ped, 3, 1), X);
  EXPECT_EQ(geno(ped, 3, 1), (std::array<std::int32_t, 2>{1, 2}));

  // No pedigree column: one pedigree "ped"; no pedigree change is seen.
  kvtest::write_file("nop.txt", "1 0 0 m 1 1 2\n2 0 0 f 2 1 1\n3 1 2 f 3 2 2\n");
  o.format = 4;
  const std::string out = capture([&] { r = read_peds("nop.txt", numloc, ped, o); });
  ASSERT_EQ(r.status, 0);
  EXPECT_NE(out.find("Screened 0 pedigrees, 3 records ("), std::string::npos) << out;
  ASSERT_EQ(ped.nped, 1);
  EXPECT_EQ(ped_of(ped, 1), "ped");
  EXPECT_EQ(ped.nobs, 3);

  // No sex column: a six-column line for one marker and no trait.
  const auto one = declare({{"m1", 1, 1}});
  kvtest::write_file("nos.txt", "p 1 0 0 12 14\n");
  o = Options{};
  o.hassex = 0;
  o.sexchek = 0;
  capture([&] { r = read_peds("nos.txt", one, ped, o); });
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(geno(ped, 1, 1), (std::array<std::int32_t, 2>{12, 14}));
  EXPECT_EQ(ped.sex[1], M);
}

TEST(Readpeds, SexesAreInferredAndParentsChecked) {
  const auto numloc = declare({{"qt", 9, 1}});
  kvtest::write_file("peds.txt",
                     "s 1 0 0 m 1\n"
                     "s 2 0 0 f 1\n"
                     "s 3 2 1 m 1\n"   // woman given as father: swapped
                     "q 1 0 0 m 1\n"
                     "q 2 0 0 m 1\n"
                     "q 3 1 2 m 1\n"   // two men as parents
                     "r 1 0 0 x 1\n"); // nobody's partner: a random sex
  ped_class::Ped_data ped;
  Result r;
  Options o;
  o.plevel = 1;
  const std::string out = capture([&] { r = read_peds("peds.txt", numloc, ped, o); });
  ASSERT_EQ(r.status, 0);
  EXPECT_NE(out.find("\nERROR: Parents of q-3 appear to be the same sex:\n       1 x 2.\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("Too many errors. Dropping pedigree q."), std::string::npos);
  ASSERT_EQ(ped.nped, 2);
  EXPECT_EQ(father_of(ped, 3), "1");
  EXPECT_EQ(mother_of(ped, 3), "2");
  EXPECT_TRUE(ped.sex[4] == 1 || ped.sex[4] == 2);
  EXPECT_NE(out.find("Pedigree          ID          New sex\n--------------- ------------  -------\n"),
            std::string::npos);
  EXPECT_NE(out.find("[i]"), std::string::npos);

  // With sex checking off unknown sexes stay unknown.
  o = Options{};
  o.sexchek = 0;
  capture([&] { r = read_peds("peds.txt", numloc, ped, o); });
  EXPECT_EQ(ped.sex[ped.nobs], M);
}

TEST(Readpeds, MzTwinTakesTheParentsOfItsCotwin) {
  const auto numloc = standard_loci();
  kvtest::write_file("peds.txt",
                     "t 1 0 0 m 1 y 1 1 A A x\n"
                     "t 2 0 0 f 1 y 1 1 A A x\n"
                     "t 3 1 2 m 1 y 1 1 A A MZ\n"
                     "t 4 0 0 x 1 y 1 1 A A MZ\n");
  ped_class::Ped_data ped;
  Result r;
  Options o;
  o.twincol = 3;
  const std::string out = capture([&] { r = read_peds("peds.txt", numloc, ped, o); });
  ASSERT_EQ(r.status, 0);
  EXPECT_NE(out.find("NOTE:  Father of MZ twin t-4 unspecified.  Set to 1\n        to match putative cotwin t-3.\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("NOTE:  Mother of MZ twin t-4 unspecified.  Set to 2\n"), std::string::npos);
  ASSERT_EQ(ped.nobs, 4);
  EXPECT_EQ(ped.nfound[1], 2);
  EXPECT_EQ(father_of(ped, 4), "1");
  EXPECT_EQ(ped.sex[4], 1);  // from the co-twin
  EXPECT_DOUBLE_EQ(pheno(ped, 4, 3), 1.0);
}

TEST(Readpeds, EmptyFileBuildsNothing) {
  const auto numloc = declare({{"qt", 9, 1}});
  kvtest::write_file("old.txt", "o 1 0 0 m 5\n");
  ped_class::Ped_data ped;
  Result r;
  capture([&] { r = read_peds("old.txt", numloc, ped); });
  ASSERT_EQ(r.status, 0);
  kvtest::write_file("empty.txt", "# nothing\n\n");
  const std::string out = capture([&] { r = read_peds("empty.txt", numloc, ped); });
  EXPECT_NE(r.status, 0);
  EXPECT_NE(out.find("ERROR: "), std::string::npos);
  EXPECT_EQ(ped.nobs, 1);  // the data read before stay
}

TEST(Readcases, RunsOfOneIdFormOnePedigree) {
  const auto numloc = declare({{"qt", 9, 1}, {"m1", 1, 1}});
  kvtest::write_file("cases.txt",
                     "# header comment\n"
                     "A17 1.5 1/2\n"
                     "A17 2.5 2 2\n"
                     "A17 x 1 1\n"
                     "B2 abc 3/4\n"
                     "A17 3\n");
  ped_class::Ped_data ped;
  Result r;
  Options o;
  o.hassex = 0;
  const std::string out = capture([&] { r = read_cases("cases.txt", numloc, ped, o); });
  ASSERT_EQ(r.status, 0) << out;
  EXPECT_EQ(count_of(out, "NOTE:  Contiguous duplicate records for ID \"A17\"\n"), 1) << out;
  EXPECT_NE(out.find("Screened 3 IDs, 5 records ("), std::string::npos);
  EXPECT_NE(out.find("Read in  3 pedigrees, 5 individuals ("), std::string::npos);
  // The unreadable value is reported and stored as missing.
  EXPECT_NE(out.find("ERROR: Unable to read double precision number abc"), std::string::npos);
  // The short line's note gives its line number in the file.
  EXPECT_NE(out.find("\nNOTE:  Insufficient number of data fields (2; expected 4) in:\n       Line 6 \"A17 3\"\n\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(r.nwarn, 1);
  ASSERT_EQ(ped.nped, 3);
  EXPECT_EQ(ped.num[1], 3);
  EXPECT_EQ(ped.nfound[1], 3);
  EXPECT_EQ(ped.maxsiz, 3);
  EXPECT_EQ(id_of(ped, 1), "A17");
  EXPECT_EQ(id_of(ped, 2), "A17.2");
  EXPECT_EQ(id_of(ped, 3), "A17.3");
  EXPECT_EQ(ped_of(ped, 3), "A17");
  EXPECT_EQ(ped.fa[2], M);
  EXPECT_EQ(pheno(ped, 4, 1), X);
  EXPECT_EQ(geno(ped, 4, 1), (std::array<std::int32_t, 2>{3, 4}));
  EXPECT_EQ(geno(ped, 5, 1), (std::array<std::int32_t, 2>{M, M}));
  EXPECT_EQ(r.longnam, 3);
}

TEST(Readcases, WithoutIdsRecordsAreNumbered) {
  const auto numloc = declare({{"qt", 9, 1}, {"m1", 1, 1}});
  kvtest::write_file("cases.txt", "f 1.5 1 2\n! skipped\nm 2.5 2/2\nx 3 1 1\n");
  ped_class::Ped_data ped;
  Result r;
  Options o;
  o.hasid = 0;
  o.hassex = 1;
  capture([&] { r = read_cases("cases.txt", numloc, ped, o); });
  ASSERT_EQ(r.status, 0);
  ASSERT_EQ(ped.nped, 3);
  EXPECT_EQ(id_of(ped, 1), "1");
  EXPECT_EQ(id_of(ped, 3), "3");
  EXPECT_EQ(ped_of(ped, 2), "2");
  EXPECT_EQ(ped.sex[1], 2);
  EXPECT_EQ(ped.sex[2], 1);
  EXPECT_EQ(ped.sex[3], M);
  EXPECT_EQ(geno(ped, 2, 1), (std::array<std::int32_t, 2>{2, 2}));
}

TEST(Aval, TokensByMode) {
  struct Case {
    const char* token;
    std::int32_t mode;
    std::int32_t code;
    bool error;
  };
  const Case cases[] = {
      {"0", 1, 0, false},       {"x", 1, M, false},      {"x", 2, 0, false},
      {"", 1, M, false},        {"-", 2, 0, false},      {".", 1, M, false},
      {"a", 1, 10097, false},   {"A", 1, 10065, false},  {"A", 2, 65, false},
      {"b", 3, 2, false},       {"C", 3, 0, false},      {"a", 3, 1, false},
      {"-9999", 1, M, false},   {"-9999", 2, 0, false},  {"+12", 1, 12, false},
      {"10", 1, 10, false},     {"+", 1, M, false},      {"+", 2, 0, false},
      {"1.5", 1, M, true},      {"AC", 1, M, true},      {"AC", 2, 0, true},
      // Codes the stores cannot hold as numbers.
      {"20000", 1, M, true},    {"100", 2, 0, true},     {"99999999999", 1, M, true},
      {"10000", 1, 10000, false}, {"64", 2, 64, false},  {"-12", 1, -12, false},
  };
  for (const Case& c : cases) {
    std::int32_t code = 0;
    const std::string out = capture([&] { code = allele_tokens::aval(c.token, c.mode); });
    EXPECT_EQ(code, c.code) << c.token << " mode " << c.mode;
    EXPECT_EQ(out.find("ERROR: Unable to interpret allele \"") == 0, c.error) << c.token << ": " << out;
  }
  EXPECT_EQ(capture([] { allele_tokens::aval("1.5", 1); }), "ERROR: Unable to interpret allele \"1.5\".\n      len=3\n");
}

TEST(NoteAlleles, PlinkPairThenReferenceGroup) {
  struct Case {
    const char* note;
    const char* first;
    const char* second;
  } cases[] = {
      {"400 (chr 1) AT/A", "AT", "A"}, {"100 (chr 1) ./C", ".", "C"},
      {"[A/G] exon 3", "A", "G"},      {"[A/G]", "A", "G"},
      {"[A/G] 100 (chr 1) G/A", "G", "A"},  // the store's own pair wins
      {"exon 3", "", ""},              {"", "", ""},
      {"[A/] x", "", ""},              {"1/", "", ""},
  };
  for (const Case& c : cases) {
    const allele_tokens::Note_alleles n = allele_tokens::note_alleles(c.note);
    EXPECT_EQ(n.first, c.first) << c.note;
    EXPECT_EQ(n.second, c.second) << c.note;
  }
}

TEST(MarkerAllele, LettersAsTheReadersCodeThem) {
  struct Case {
    const char* token;
    std::int32_t store;  // 0 allele store, 1 one-byte, 2 packed
    const char* note;
    std::int32_t code;
  } cases[] = {
      // A letter is 10000 + its code in every store but the packed one,
      // never the bare character code the one-byte store would refuse.
      {"G", 1, "[A/G]", 10071},  {"A", 1, "", 10065},    {"g", 0, "[A/G]", 10103},
      {"G", 2, "[A/G]", 2},      {"A", 2, "[A/G]", 1},   {"C", 2, "[A/G]", 10067},
      {"C", 2, "100 (chr 1) ./C", 2},
      {"2", 2, "[A/G]", 2},      {"12", 1, "", 12},      {"x", 1, "[A/G]", M},
      // Indel alleles have the PLINK reader's codes, also the one-letter one.
      {"AT", 1, "400 (chr 1) AT/A", 10065}, {"A", 1, "400 (chr 1) AT/A", 10066},
      {"AT", 2, "400 (chr 1) AT/A", 1},     {" A ", 0, "400 (chr 1) AT/A", 10066},
  };
  for (const Case& c : cases)
    EXPECT_EQ(allele_tokens::marker_allele(c.token, c.store, c.note), c.code)
        << c.token << " in store " << c.store << " with " << c.note;
  std::int32_t code = 0;
  EXPECT_EQ(capture([&] { code = allele_tokens::marker_allele("AC", 1, "[A/G]"); }),
            "ERROR: Unable to interpret allele \"AC\".\n      len=2\n");
  EXPECT_EQ(code, M);
}

TEST(AlleleWordPair, SingleAllelesAndIndelsOfTheNote) {
  struct Case {
    const char* wa;
    const char* wb;
    const char* note;
    bool coded;
    std::int32_t a, b;
  } cases[] = {
      {"G", "A", "", true, 10071, 10065},
      {".", "C", "", true, M, 10067},       // a monomorphic SNP
      {"0", "C", "", true, 0, 10067},
      {"1", "2", "[A/G]", true, 1, 2},
      {"AT", "A", "400 (chr 1) AT/A", true, 10065, 10066},
      {"A", "AT", "400 (chr 1) AT/A", true, 10066, 10065},
      {".", "AT", "400 (chr 1) A/AT", true, M, 10066},
      {"AT", "A", "[A/G] exon", false, M, M},  // the note names no indel
      {"AT", "G", "400 (chr 1) AT/A", false, M, M},
      {"ATT", "A", "400 (chr 1) AT/A", false, M, M},
  };
  for (const Case& c : cases) {
    std::int32_t a = 0, b = 0;
    bool coded = false;
    const std::string out =
        capture([&] { coded = allele_tokens::allele_word_pair(c.wa, c.wb, c.note, a, b); });
    EXPECT_EQ(coded, c.coded) << c.wa << " " << c.wb;
    EXPECT_EQ(a, c.a) << c.wa << " " << c.wb;
    EXPECT_EQ(b, c.b) << c.wa << " " << c.wb;
    EXPECT_EQ(out, "") << c.wa << " " << c.wb;
  }
}

TEST(Footprint, ExampleDataset) {
  ped_class::Ped_data ped;
  int status = 0;
  ped_class::setup_peds(100, 1000, {0, 0, 10, 3}, {0, 0, 10, 3}, ped, status, 0);
  ASSERT_EQ(status, 0);
  EXPECT_NEAR(footprint::dataset_uses(ped), 0.088712, 1e-12);
  EXPECT_EQ(footprint::dataset_occupies(ped), "Dataset occupies 0.089 MB.");
  // Spare columns count.
  ped_class::setup_peds(100, 1000, {0, 0, 10, 3}, {0, 0, 14, 3}, ped, status, 0);
  EXPECT_NEAR(footprint::dataset_uses(ped), 0.088712 + 0.008, 1e-12);
}

}  // namespace
