// The pedigree and case file readers: columns by format, founder-first
// assembly, parents named only as parents, created parents, the errors that
// drop a pedigree, sex inference, MZ twins, field-count warnings, allele
// tokens and the memory footprint.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>

#include "common/kvtest.hpp"
#include "dataset/allele_tokens.hpp"
#include "input/famassembly.hpp"
#include "dataset/footprint.hpp"
#include "dataset/matrix_class.hpp"
#include "foundations/fileio.hpp"
#include "input/pedreader_fixture.hpp"
#include "input/scratch_records.hpp"
#include "pedigree/duplicate_names.hpp"

namespace {

using namespace pedfix;
using kvtest::capture;

// Counts occurrences by restarting the search one character after each hit, so overlapping matches
// count too: "aa" is found twice in "aaa". The messages counted here do not overlap themselves.
int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

TEST(Readpeds, OwnFormatFoundersFirstWithValues) {
  // The standard loci take 7 fields after pedigree, ID, parents and sex: qt, aff, two for m1, two
  // for snp1, and twin. That is the 12 fields a full line has below.
  const auto numloc = standard_loci();
  // The header line, the comment and the blank line yield no records. "14/12" is one word in the
  // file but fills two fields, so that line counts as complete.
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
  // No field-count warning: the slash pair and the two-word pair both come to 12 fields.
  EXPECT_EQ(r.nwarn, 0);
  // The pedigree names and the longest ID, "10", are both two characters.
  EXPECT_EQ(r.longnam, 2);

  ASSERT_EQ(ped.nped, 2);
  ASSERT_EQ(ped.nobs, 4);
  EXPECT_EQ(ped_of(ped, 1), "f1");
  EXPECT_EQ(ped_of(ped, 2), "f2");
  // num is a running total, so for the first pedigree it equals the size.
  EXPECT_EQ(ped.num[1], 3);
  EXPECT_EQ(ped.nfound[1], 2);
  EXPECT_EQ(ped.nfound[2], 1);
  EXPECT_EQ(ped_class::active_pedigrees(ped), 2);
  EXPECT_EQ(ped.maxsiz, 3);
  // The file gives 3, 1, 2. The founders 1 and 2 are moved ahead of their child, so that parents
  // have lower indices than their offspring.
  EXPECT_EQ(id_of(ped, 1), "1");
  EXPECT_EQ(id_of(ped, 2), "2");
  EXPECT_EQ(id_of(ped, 3), "3");
  EXPECT_EQ(ped.fa[3], 1);
  EXPECT_EQ(ped.mo[3], 2);
  EXPECT_EQ(ped.fa[1], M);
  EXPECT_EQ(ped.pedno[4], 2);
  EXPECT_EQ(ped.sex[1], 1);
  EXPECT_EQ(ped.sex[2], 2);
  // The twin column holds 7 for this record, but no twincol option was given, so it is read as a
  // plain trait and makes no twin link.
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
  // A letter is stored as 10000 plus its character code with its case kept: A gives 10065 and b
  // gives 10098.
  EXPECT_EQ(geno(ped, 4, 1), (std::array<std::int32_t, 2>{10065, 10098}));
  EXPECT_EQ(geno(ped, 1, -1), (std::array<std::int32_t, 2>{10065, 10067}));
  EXPECT_EQ(geno(ped, 4, -1), (std::array<std::int32_t, 2>{0, 0}));  // SNP store: 0 is missing
  // Room for two more markers and two more phenotypes.
  EXPECT_EQ(ped.numloc[2], 2);
  // Two columns used by m1 plus 2 x 2 spare ones; for the traits below it is 3 + 2 = 5. The SNP
  // store gets no spare columns at reading.
  EXPECT_EQ(ped.numcol[2], 6);
  EXPECT_EQ(ped.numloc[3], 3);
  EXPECT_EQ(ped.numcol[3], 5);
  EXPECT_EQ(ped.numcol[1], 2);
}

TEST(Readpeds, ParentsNamedOnlyAsParentsGetRecords) {
  const auto numloc = declare({{"qt", 9, 1}});
  // Three ways for a parent to lack a record: 9 is named but has no line, and the mothers of 4 and
  // 5 are given as 0 and x while their fathers are known.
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
  // Four lines, the dummy 9 and the two made mothers come to 7 records. Founders are 1 and those
  // three additions.
  ASSERT_EQ(ped.nobs, 7);
  ASSERT_EQ(ped.nfound[1], 4);
  // Founders by ID, then generation 2 (by mother's ID: 9 before ZZ01), then 5.
  const char* order[] = {"1", "9", "ZZ01", "ZZ02", "3", "4", "5"};
  for (int i = 1; i <= 7; ++i) EXPECT_EQ(id_of(ped, i), order[i - 1]) << i;
  // Parents are checked by ID rather than index, since adding records and sorting both move the
  // indices.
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
  // Each bad pedigree has one fault: a-3 names itself as father, c-4 has 1 as both parents, and
  // d-1 appears twice. b and e are sound single-member pedigrees placed between and after them.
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
  // Dropping pedigrees is not a failed read: the status stays 0 and the faults show in the report.
  ASSERT_EQ(r.status, 0) << out;
  EXPECT_NE(out.find("\nERROR: Individual a-3 is his own parent.\n\n\nToo many errors. Dropping pedigree a.\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("ERROR: Individual c-1 is both father and mother of c-4."), std::string::npos);
  EXPECT_NE(out.find("Too many errors. Dropping pedigree c."), std::string::npos);
  EXPECT_NE(out.find("ERROR: Duplicate record for individual d-1."), std::string::npos);
  EXPECT_NE(out.find("Too many errors. Dropping pedigree d."), std::string::npos);
  // The two valid members a-1 and a-2 go with their pedigree, which leaves just b-1 and e-7.
  EXPECT_NE(out.find("Read in  2 pedigrees, 2 individuals"), std::string::npos);
  ASSERT_EQ(ped.nped, 2);
  // The survivors close up without gaps: e, fifth in the file, becomes pedigree 2 and its member
  // individual 2.
  EXPECT_EQ(ped_of(ped, 1), "b");
  EXPECT_EQ(ped_of(ped, 2), "e");
  EXPECT_EQ(id_of(ped, 2), "7");
}

TEST(Readpeds, AncestryLoopDropsThePedigree) {
  const auto numloc = declare({{"qt", 9, 1}});
  // 1 has father 3 and 3 has father 1, so neither can be placed after its parents. 4 and 5 are
  // mothers outside the loop and 6 is related to nobody; they must not be listed.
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
  // The loop costs pedigree L alone. k, which follows it in the file, is read and becomes pedigree
  // 1.
  ASSERT_EQ(ped.nped, 1);
  EXPECT_EQ(ped_of(ped, 1), "k");
}

TEST(Readpeds, DuplicatedPedigreeNameIsReportedAndBothKept) {
  const auto numloc = declare({{"qt", 9, 1}});
  // The lines of "a" are split by "b", so they form two pedigrees of one name. "A" differs in case
  // and counts as another name.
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
  // Four runs of names give four pedigrees: a, b, a, A.
  ASSERT_EQ(ped.nped, 4);
  const std::string out = capture([&] { duplicate_names::duplicates(ped, 0); });
  EXPECT_EQ(out, "NOTE:  Pedigree name \"a\" has been used for 2 separate pedigrees in the dataset.\n");
  const std::string verbose = capture([&] { duplicate_names::duplicates(ped, 1); });
  // The copies are pedigrees 1 and 3. The pattern takes either order, and a run of blanks before
  // the number.
  EXPECT_TRUE(std::regex_search(verbose, std::regex(" a--1 is duplicated in copies Ped # +[13] and Ped # +[13]\n")))
      << verbose;
  // Nothing changes: names, order and members stay.
  EXPECT_EQ(ped_of(ped, 1), "a");
  EXPECT_EQ(ped_of(ped, 3), "a");
  // Subtracting running totals gives a pedigree's size: num is 1, 2, 4, 5, so the second "a" has 4
  // - 2 = 2 members.
  EXPECT_EQ(ped.num[3] - ped.num[2], 2);
  // The same report from a second call shows that the check leaves the dataset as it was.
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
  // The column in the message is a field number, not a character position: abc is the sixth word
  // of its line.
  EXPECT_NE(out.find("\n       at line 1 col 6.\n\n"), std::string::npos) << out;
  EXPECT_EQ(pheno(ped, 1, 1), X);
  // A bad value costs its own field alone: the pedigree is kept and the next trait is still read
  // from its place.
  EXPECT_DOUBLE_EQ(pheno(ped, 1, 2), 2.5);
}

TEST(Readpeds, FieldCountWarningsAreCountedAndTheFirst25Shown) {
  const auto numloc = declare({{"qt", 9, 1}, {"m1", 1, 1}});
  // Eight fields are expected: five for pedigree, ID, parents and sex, one for qt, two for m1.
  // This line has 9, the 27 lines made next have 6.
  std::string file = "z 1 0 0 m 1 2 3 4\n";  // one field too many
  for (int k = 1; k <= 27; ++k) file += "w" + std::to_string(k) + " 1 0 0 m 1\n";
  kvtest::write_file("peds.txt", file);
  ped_class::Ped_data ped;
  Result r;
  const std::string out = capture([&] { r = read_peds("peds.txt", numloc, ped); });
  ASSERT_EQ(r.status, 0);
  // Each faulty line is counted, 1 + 27 = 28, also those past the limit on what is shown.
  EXPECT_EQ(r.nwarn, 28);
  EXPECT_NE(out.find("\nNOTE:  Excessive number of data fields (9; expected 8) in:\n       z 1 0 0 m 1 2 3 4\n\n"),
            std::string::npos)
      << out;
  // The limit of 25 is shared by both kinds of message: the excess note takes one place and leaves
  // 24 for the short lines, so w24 is the last shown and w25 is not.
  EXPECT_EQ(count_of(out, "ERROR: Insufficient number of data fields (6; expected 8) in:"), 24);
  EXPECT_NE(out.find("       w24 1 0 0 m 1\n"), std::string::npos);
  EXPECT_EQ(out.find("       w25 1 0 0 m 1\n"), std::string::npos);
  // Read anyway: the missing alleles are blank, so missing.
  ASSERT_EQ(ped.nobs, 28);
  // Individual 2 is w1, the first short line; its trait was there and is kept.
  EXPECT_EQ(geno(ped, 2, 1), (std::array<std::int32_t, 2>{M, M}));
  EXPECT_DOUBLE_EQ(pheno(ped, 2, 1), 1.0);
}

TEST(Readpeds, LinkageAndColumnVariants) {
  const auto numloc = declare({{"qt", 9, 1}, {"m1", 1, 1}});
  // One dataset and one result serve all the reads of this test, so each successful read also has
  // to replace what the one before left.
  ped_class::Ped_data ped;
  Result r;

  // Linkage before makeped: the own columns, but a trait value 0 is unknown.
  kvtest::write_file("lin.txt", "1 1 0 0 1 0 1 2\n1 2 0 0 2 3.5 2 2\n");
  Options o;
  o.format = 1;
  capture([&] { r = read_peds("lin.txt", numloc, ped, o); });
  ASSERT_EQ(r.status, 0);
  // The own format reads a trait of 0 as the value 0; with format 1 the same text means missing.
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
  // The third line has 2 in column 8 and 0 in column 5, so a reader that took the sex from the own
  // format's column would not give 2 here.
  EXPECT_EQ(ped.sex[3], 2);
  EXPECT_EQ(father_of(ped, 3), "1");
  EXPECT_DOUBLE_EQ(pheno(ped, 1, 1), 2.5);
  // The rule that a trait of 0 is unknown holds for format 2 as well.
  EXPECT_EQ(pheno(ped, 3, 1), X);
  EXPECT_EQ(geno(ped, 3, 1), (std::array<std::int32_t, 2>{1, 2}));

  // No pedigree column: one pedigree "ped"; no pedigree change is seen.
  kvtest::write_file("nop.txt", "1 0 0 m 1 1 2\n2 0 0 f 2 1 1\n3 1 2 f 3 2 2\n");
  o.format = 4;
  const std::string out = capture([&] { r = read_peds("nop.txt", numloc, ped, o); });
  ASSERT_EQ(r.status, 0);
  // Pedigrees are counted at a change of name. Without a name column there is no change to see,
  // hence 0 screened although one pedigree is built.
  EXPECT_NE(out.find("Screened 0 pedigrees, 3 records ("), std::string::npos) << out;
  ASSERT_EQ(ped.nped, 1);
  EXPECT_EQ(ped_of(ped, 1), "ped");
  EXPECT_EQ(ped.nobs, 3);

  // No sex column: a six-column line for one marker and no trait.
  const auto one = declare({{"m1", 1, 1}});
  kvtest::write_file("nos.txt", "p 1 0 0 12 14\n");
  // Options are made anew, so that format 4 from the read before does not carry over.
  o = Options{};
  // Without this the word 12 would be taken as the sex and the marker would be one allele short.
  o.hassex = 0;
  o.sexchek = 0;
  capture([&] { r = read_peds("nos.txt", one, ped, o); });
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(geno(ped, 1, 1), (std::array<std::int32_t, 2>{12, 14}));
  // With no sex column and the check off, nothing supplies a sex, so it stays missing.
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
  // q is dropped, so s holds individuals 1 to 3 and r-1 becomes individual 4.
  ASSERT_EQ(ped.nped, 2);
  // The line gives 2 as father and 1 as mother. The recorded sexes decide, so the parents trade
  // places and the pedigree is kept.
  EXPECT_EQ(father_of(ped, 3), "1");
  EXPECT_EQ(mother_of(ped, 3), "2");
  // Either sex is accepted because the choice is random; a test of one value would fail now and
  // then.
  EXPECT_TRUE(ped.sex[4] == 1 || ped.sex[4] == 2);
  EXPECT_NE(out.find("Pedigree          ID          New sex\n--------------- ------------  -------\n"),
            std::string::npos);
  EXPECT_NE(out.find("[i]"), std::string::npos);

  // With sex checking off unknown sexes stay unknown.
  o = Options{};
  o.sexchek = 0;
  capture([&] { r = read_peds("peds.txt", numloc, ped, o); });
  // r-1 is on the last line of the file, so the last index finds it whatever becomes of pedigree q
  // in this read.
  EXPECT_EQ(ped.sex[ped.nobs], M);
}

TEST(Readpeds, MzTwinTakesTheParentsOfItsCotwin) {
  const auto numloc = standard_loci();
  // t-3 and t-4 share the mark MZ in the twin column. t-4 has no parents and no sex of its own, so
  // both must come from t-3.
  kvtest::write_file("peds.txt",
                     "t 1 0 0 m 1 y 1 1 A A x\n"
                     "t 2 0 0 f 1 y 1 1 A A x\n"
                     "t 3 1 2 m 1 y 1 1 A A MZ\n"
                     "t 4 0 0 x 1 y 1 1 A A MZ\n");
  ped_class::Ped_data ped;
  Result r;
  Options o;
  // Counts phenotype columns, not fields of the line: qt is 1, aff is 2 and twin is 3.
  o.twincol = 3;
  const std::string out = capture([&] { r = read_peds("peds.txt", numloc, ped, o); });
  ASSERT_EQ(r.status, 0);
  EXPECT_NE(out.find("NOTE:  Father of MZ twin t-4 unspecified.  Set to 1\n        to match putative cotwin t-3.\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("NOTE:  Mother of MZ twin t-4 unspecified.  Set to 2\n"), std::string::npos);
  ASSERT_EQ(ped.nobs, 4);
  // t-4 is no founder once it has been given parents; without that step there would be three
  // founders.
  EXPECT_EQ(ped.nfound[1], 2);
  EXPECT_EQ(father_of(ped, 4), "1");
  EXPECT_EQ(ped.sex[4], 1);  // from the co-twin
  // The twin column is still stored as a trait, with the mark MZ held as 1.
  EXPECT_DOUBLE_EQ(pheno(ped, 4, 3), 1.0);
}

TEST(Readpeds, EmptyFileBuildsNothing) {
  const auto numloc = declare({{"qt", 9, 1}});
  // A good dataset is loaded first, so the refused read has something it could destroy.
  kvtest::write_file("old.txt", "o 1 0 0 m 5\n");
  ped_class::Ped_data ped;
  Result r;
  capture([&] { r = read_peds("old.txt", numloc, ped); });
  ASSERT_EQ(r.status, 0);
  // The file has bytes but no records, so a test for zero length would not catch it.
  kvtest::write_file("empty.txt", "# nothing\n\n");
  const std::string out = capture([&] { r = read_peds("empty.txt", numloc, ped); });
  EXPECT_NE(r.status, 0);
  EXPECT_NE(out.find("ERROR: "), std::string::npos);
  EXPECT_EQ(ped.nobs, 1);  // the data read before stay
}

TEST(Readcases, RunsOfOneIdFormOnePedigree) {
  const auto numloc = declare({{"qt", 9, 1}, {"m1", 1, 1}});
  // The three A17 lines in a row form one pedigree. The A17 after B2 starts a new one, so names
  // can repeat across pedigrees here as well.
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
  // Case lines have no sex field here, which makes 4 the expected count: ID, qt and two alleles.
  // "1/2" again fills two of them.
  o.hassex = 0;
  const std::string out = capture([&] { r = read_cases("cases.txt", numloc, ped, o); });
  ASSERT_EQ(r.status, 0) << out;
  // The run has two repeated records but is announced once.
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
  // Members of a case pedigree have no parents, so all three count as founders.
  EXPECT_EQ(ped.nfound[1], 3);
  EXPECT_EQ(ped.maxsiz, 3);
  EXPECT_EQ(id_of(ped, 1), "A17");
  // Later records of a run get .2 and .3 after the ID to keep IDs unique within the pedigree; the
  // pedigree name stays A17.
  EXPECT_EQ(id_of(ped, 2), "A17.2");
  EXPECT_EQ(id_of(ped, 3), "A17.3");
  EXPECT_EQ(ped_of(ped, 3), "A17");
  EXPECT_EQ(ped.fa[2], M);
  EXPECT_EQ(pheno(ped, 4, 1), X);
  EXPECT_EQ(geno(ped, 4, 1), (std::array<std::int32_t, 2>{3, 4}));
  EXPECT_EQ(geno(ped, 5, 1), (std::array<std::int32_t, 2>{M, M}));
  // This is the length of "A17" as read; the made ID "A17.2" would give 5.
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

// Bad input, one row each: the reader refuses the file with an error and
// keeps the dataset it held, or reads it so that what `wri ped` writes of
// the data reads back to the same text.  Either way the next read works and
// no scratch file is left.  Lines have the standard loci's 12 fields (8 in
// a case file).
struct Bad_input {
  const char* name;
  std::int32_t format;  // 0, 1, 2, 4; 3 a case file
  std::string text;
  // True means an error status and the old dataset untouched; false means a status of 0, even
  // where the report holds errors about single lines.
  bool refused;
  std::vector<std::string> says;    // in the report
  // Guards against side effects, such as a parent recorded under an empty ID, that the expected
  // messages alone would not show.
  std::vector<std::string> never;   // not in the report
  std::int32_t nobs = -1;           // individuals read (-1 not checked)
  // The named row must come earlier in the table and be read successfully, because its text is
  // looked up with at(), which throws when there is none.
  const char* like = nullptr;       // the row whose written records these equal
};

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int k = 0; k < n; ++k) out += s;
  return out;
}

// Counts files in the working directory whose names begin with "kv-". Datasets with SNP rows in
// files own such files while they live, so the counts depend on where they are taken.
int scratch_files_left() {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator("."))
    if (e.path().filename().string().rfind("kv-", 0) == 0) ++n;
  return n;
}

TEST(Readpeds, BadInputIsRefusedOrReadCorrectly) {
  const std::string f1 = "F1 1 x x m 1 y 1 2 A C x\n";
  const std::string f2 = "F1 2 x x f 2 n 1 1 A A x\n";
  const std::string f3 = "F1 3 1 2 m 3 y 1 2 A C x\n";
  const std::string good = f1 + f2 + f3;
  // One word of 100,000 digits, used as a trait value, an allele and an ID.
  const std::string wide(100000, '7');
  // Exactly as long as an ID may be. With "1" or "2" added, two IDs differ in their 26th character
  // alone, are cut to the same 25 and become duplicates, which drops pedigree F2.
  const std::string id30 = "abcdefghijklmnopqrstuvwxy";  // 25 characters
  // Lines of a case file have 8 fields: the 12 of a pedigree line without pedigree, parents and
  // sex.
  const std::string cases = "A 1 y 1 2 A C x\nB 2 n 1 1 A A x\n";
  // Built by length, because a string made from a plain literal would end at the NUL and lose it.
  const std::string nul(1, '\0');
  const std::string png = std::string("\x89PNG\r\n\x1a\n") + nul + nul + nul + "\rIHDR";
  // Rows that share a `like` must follow the row they name: "lf" comes first for the pedigree
  // files and "case file" before its variants. The number of digits in a made ID follows the
  // records screened: three give ZZ1, four give ZZ01.
  const std::vector<Bad_input> rows = {
      {"lf", 0, good, false, {"Read in  1 pedigrees, 3 individuals"}, {"ERROR"}, 3},
      {"crlf", 0, "F1 1 x x m 1 y 1 2 A C x\r\nF1 2 x x f 2 n 1 1 A A x\r\nF1 3 1 2 m 3 y 1 2 A C x\r\n", false,
       {}, {"ERROR", "NOTE"}, 3, "lf"},
      {"cr", 0, "F1 1 x x m 1 y 1 2 A C x\rF1 2 x x f 2 n 1 1 A A x\rF1 3 1 2 m 3 y 1 2 A C x\r", false,
       {}, {"ERROR", "NOTE"}, 3, "lf"},
      // Parents of a short line are missing, never the ID "".
      {"short lines", 0, good + "F1 4 1\nF1 5\n", false,
       {"ERROR: Insufficient number of data fields (3; expected 12) in:\n       F1 4 1\n",
        "ERROR: Insufficient number of data fields (2; expected 12) in:\n       F1 5\n",
        "NOTE:  Mother of individual F1-4 not specified.  Creating F1-ZZ01\n"},
       {"F1-.", "F1- ", "dummy record"}, 6},
      {"no individual ID", 0, good + "F1\nF2\n", false,
       {"\nERROR: No individual ID in line 4; the line is skipped:\n       F1\n\n",
        "\nERROR: No individual ID in line 5; the line is skipped:\n       F2\n\n",
        "Read in  1 pedigrees, 3 individuals"},
       {"Insufficient", "own parent"}, 3},
      {"empty quoted words", 0, f1 + "F1 \"\" x x f 2 n 1 1 A A x\n\"\" 7 x x f 2 n 1 1 A A x\n" + f2 +
                                    "F1 3 1 \"\" m 3 y 1 2 A C x\n",
       false,
       {"ERROR: No individual ID in line 2; the line is skipped:\n",
        "ERROR: No pedigree name in line 3; the line is skipped:\n",
        "NOTE:  Mother of individual F1-3 not specified.  Creating F1-ZZ"},
       {"F1-."}, 4},
      {"100,000-character line", 0, f1 + "F1 2 x x f 2 n 1 1 A A x" + repeat(" 1/2", 25000) + "\n" + f3, false,
       {"NOTE:  Excessive number of data fields (50012; expected 12) in:\n       F1 2 x x f 2 n 1 1 A A x 1"},
       {}, 3, "lf"},
      {"100,000 leading blanks", 0, std::string(100000, ' ') + f1 + f2 + f3, false, {}, {"ERROR"}, 3, "lf"},
      {"100,000-character fields", 0, "F1 1 x x m " + wide + " y 1 2 A C x\nF1 2 x x f 2 n " + wide + " 1 A A x\n",
       false, {"ERROR: Unable to read real number 7777", "ERROR: Unable to interpret allele \"7777"}, {}, 2},
      {"long IDs and names", 0,
       "F1 " + wide + " x x m 1 y 1 2 A C x\n" + std::string(30000, 'P') + " 1 x x m 1 y 1 2 A C x\n" +
           "F2 " + id30 + "1 x x m 1 y 1 2 A C x\nF2 " + id30 + "2 x x f 1 y 1 2 A C x\n" + "F3 " + id30 +
           "z x x m 1 y 1 2 A C x\n",
       false,
       {"NOTE:  ID \"7777", "cut to \"7777777777777777777777777\".",
        "NOTE:  Pedigree name \"PPPP", "ERROR: Duplicate record for individual F2-" + id30 + ".",
        "Read in  3 pedigrees, 3 individuals"},
       {}, 3},
      {"NUL byte", 0, f1 + "F1 2" + nul + " x x f 2 n 1 1 A A x\n" + f3, true,
       {"ERROR: Line 2 of the pedigree file holds a NUL byte: it is no text file and is not read.\n"}, {}},
      {"NUL byte far into a line", 0, f1 + "F1 2 x x f 2 n 1 1 A A x" + std::string(1000, ' ') + "x" + nul + "\n", true,
       {"ERROR: Line 2 of the pedigree file holds a NUL byte"}, {}},
      {"binary file", 0, repeat(png, 50), true, {"holds a NUL byte"}, {}},
      {"empty file", 0, "", true, {"ERROR: No pedigree records in the pedigree file.\n"}, {}},
      {"blank lines only", 0, "\n  \n\t\n\r\n", true, {"ERROR: No pedigree records in the pedigree file.\n"}, {}},
      {"truncated last line", 0, f1 + f2 + "F1 3 1 2 m 3 y 1 2 A", false,
       {"ERROR: Insufficient number of data fields (10; expected 12) in:\n       F1 3 1 2 m 3 y 1 2 A\n"}, {}, 3},
      {"line cut in an allele pair", 0, f1 + f2 + "F1 3 1 2 m 3 y 1/", false, {"Insufficient"}, {}, 3},
      {"Linkage, short lines", 1, "1 1 0 0 1 0 y 1 2 A C x\n1 2 0 0 2 4 n 1 1 A A x\n1 3 1\n1\n", false,
       {"NOTE:  Mother of individual 1-3 not specified.  Creating 1-ZZ01\n",
        "ERROR: No individual ID in line 4; the line is skipped:\n"},
       {"1-."}, 4},
      {"after makeped, short lines", 2, "1 1 0 0 0 0 0 1 0 5 y 1 2 A C x\n1 2 0 0 0 0 0 2 0 6 n 1 1 A A x\n1 3 1\n",
       false,
       {"ERROR: Insufficient number of data fields (3; expected 16) in:\n       1 3 1\n",
        "NOTE:  Mother of individual 1-3 not specified.  Creating 1-ZZ1\n"},
       {"1-."}, 4},
      {"no pedigree column, short lines", 4, "1 x x m 1 y 1 2 A C x\n2 x x f 2 n 1 1 A A x\n3 1\n\"\" 1 2 m\n", false,
       {"NOTE:  Mother of individual ped-3 not specified.  Creating ped-ZZ",
        "ERROR: No individual ID in line 4; the line is skipped:\n"},
       {"ped-."}, 4},
      {"case file", 3, cases, false, {"Read in  2 pedigrees, 2 individuals"}, {"ERROR"}, 2},
      {"case file, 100,000 leading blanks", 3, std::string(100000, ' ') + cases, false, {}, {"ERROR"}, 2, "case file"},
      {"case file, CRLF", 3, "A 1 y 1 2 A C x\r\nB 2 n 1 1 A A x\r\n", false, {}, {"ERROR", "NOTE"}, 2, "case file"},
      {"case file, empty IDs", 3, cases + "\"\" 3 y 1 2 A C x\n/C 1 n 1 1 A A x\n", false,
       {"ERROR: No ID in line 3; the line is skipped:\n", "ERROR: No ID in line 4; the line is skipped:\n"}, {}, 2},
      {"case file, short and long lines", 3, "A 1\nB" + repeat(" 1", 60000) + "\nC", false,
       {"NOTE:  Insufficient number of data fields (2; expected 8) in:\n       Line 1 \"A 1\"\n",
        "NOTE:  Excessive number of data fields (60001; expected 8) in:\n"},
       {}, 3},
      {"case file, NUL byte", 3, cases + "C 3" + nul + " 1 2 A C x\n", true,
       {"ERROR: Line 3 of the case file holds a NUL byte: it is no text file and is not read.\n"}, {}},
      {"case file, empty", 3, "", true, {"ERROR: No records in the case file.\n"}, {}},
  };
  const auto numloc = standard_loci();
  // The threshold is a global that other tests use too, so it is kept here and put back at the
  // end.
  const std::int64_t keep = matrix_class::mthresh;
  // SNP rows held in memory, and in scratch files (`set vir 1`).
  for (const std::int64_t threshold : {std::int64_t{0}, std::int64_t{1}}) {
  // 0 keeps every store in memory rather than sending all of them to files; 1 sends any store of
  // at least one byte to a file.
  matrix_class::mthresh = threshold;
  // Made anew for each threshold, so a row is compared with the row it names under the same kind
  // of storage.
  std::map<std::string, std::string> written_by;
  for (const Bad_input& row : rows) {
    SCOPED_TRACE(std::string(row.name) + (threshold > 0 ? ", rows in files" : ""));
    // The dataset held before.
    ped_class::Ped_data ped;
    // Each row starts from its own one-person dataset. Its names appear in none of the bad files,
    // so finding OLD and o1 afterwards shows the old data survived.
    kvtest::write_file("old.txt", "OLD o1 x x m 1 y 1 2 A C x\n");
    Result r;
    capture([&] { r = read_peds("old.txt", numloc, ped); });
    ASSERT_EQ(r.status, 0);
    kvtest::write_file("bad.txt", row.text);
    Options o;
    // 3 is this table's own mark for a case file and no format of the reader; it selects
    // read_cases below and is passed on as 0.
    o.format = row.format == 3 ? 0 : row.format;
    o.hassex = row.format == 3 ? 0 : 1;
    const std::string out = capture([&] {
      r = row.format == 3 ? read_cases("bad.txt", numloc, ped, o) : read_peds("bad.txt", numloc, ped, o);
    });
    for (const std::string& s : row.says) EXPECT_NE(out.find(s), std::string::npos) << s << "\n" << out;
    for (const std::string& s : row.never) EXPECT_EQ(out.find(s), std::string::npos) << s << "\n" << out;
    if (row.refused) {
      EXPECT_NE(r.status, 0);
      EXPECT_EQ(ped.nobs, 1);
      // The names are looked at only when there is one individual, since the count check above
      // does not stop the test.
      if (ped.nobs == 1) {
        EXPECT_EQ(ped_of(ped, 1), "OLD");
        EXPECT_EQ(id_of(ped, 1), "o1");
      }
    } else {
      EXPECT_EQ(r.status, 0) << out;
      // A read that failed leaves nothing worth writing, so the round trip is passed over for this
      // row.
      if (r.status != 0) continue;
      if (row.nobs >= 0) {
        EXPECT_EQ(ped.nobs, row.nobs) << out;
      }
      for (std::int32_t i = 1; i <= ped.nobs; ++i) {
        // No individual and no pedigree may end up with an empty name, whatever the row held.
        EXPECT_NE(id_of(ped, i), "") << i;
        EXPECT_NE(ped_of(ped, ped.pedno[static_cast<std::size_t>(i)]), "") << i;
      }
      // What is written reads back to the same records.
      const std::string once = written(ped);
      Options back;
      // The check would fill in unknown sexes, partly at random, and the second text would then
      // differ from the first.
      back.sexchek = 0;
      ped_class::Ped_data again;
      Result r2;
      const std::string out2 = capture([&] { r2 = read_peds("written.txt", numloc, again, back); });
      EXPECT_EQ(r2.status, 0) << out2;
      // No warning means that each written line has its full number of fields, also where the line
      // first read was short or too long.
      EXPECT_EQ(r2.nwarn, 0) << out2;
      // Goes to a second file name. Equal text shows that writing and reading lose nothing the
      // writer shows.
      EXPECT_EQ(written(again, "again.txt"), once);
      if (row.like != nullptr) {
        EXPECT_EQ(once, written_by.at(row.like));
      }
      written_by[row.name] = once;
    }
    // The next read.
    kvtest::write_file("next.txt", good);
    ped_class::Ped_data next;
    capture([&] { r = read_peds("next.txt", numloc, next); });
    EXPECT_EQ(r.status, 0);
    // Always read from the three good lines, so a reader that kept state from the bad file would
    // show it here.
    EXPECT_EQ(next.nobs, 3);
    // Nothing but the datasets' own stores (files with rows in files).
    ped_class::cleanup_peds(ped);
    ped_class::cleanup_peds(next);
    EXPECT_EQ(scratch_files_left(), 0);
  }
  }
  matrix_class::mthresh = keep;
}

// The SNP rows of the pedigree being read stay in memory below the byte
// matrix threshold and go to a scratch file from it; the dataset read is
// the same either way.
// What reading a pedigree file gives with the byte-matrix threshold at 0
// (stores in memory) or 1 (in files), the sex check off: the status, what
// is said, the dataset as written, its genotype store and the scratch files
// there are while the dataset is held.  The threshold is put back.
struct Read_at_threshold {
  int status = 0;
  // The dataset text stays empty when the read fails, so callers check the status first.
  std::string said, dataset;
  std::int32_t storage = 0;
  int files_held = 0;
};

Read_at_threshold read_at_threshold(const std::string& path, const std::array<std::int32_t, 5>& numloc,
                                    bool in_files) {
  // The threshold is changed just for this call and restored before the return, so the calling
  // test can go on with its own value.
  const std::int64_t keep = matrix_class::mthresh;
  matrix_class::mthresh = in_files ? 1 : 0;
  Read_at_threshold a;
  ped_class::Ped_data ped;
  Result r;
  Options o;
  // Random sexes would make two reads of one file differ, and the callers compare the two datasets
  // as text.
  o.sexchek = 0;
  a.said = capture([&] { r = read_peds(path, numloc, ped, o); });
  a.status = r.status;
  if (r.status == 0) a.dataset = written(ped);
  a.storage = ped.slocus.storage_type;
  // Must be counted while the local dataset is alive: its genotype store may own a file, which is
  // gone once this function returns.
  a.files_held = scratch_files_left();
  matrix_class::mthresh = keep;
  return a;
}

TEST(Readpeds, SnpRowsOfAPedigreeGoToAFileFromTheThreshold) {
  const std::int64_t keep = matrix_class::mthresh;
  famassembly::Snp_bytes mem, file;
  // The store below needs 3 x 10 = 30 bytes. One under the threshold of 31 stays in memory; at a
  // threshold of 30 the same size goes to a file, so the limit itself counts as too large.
  matrix_class::mthresh = 31;
  ASSERT_EQ(famassembly::snp_bytes_open(mem, 3, 10), 0);  // 30 bytes
  EXPECT_FALSE(famassembly::snp_bytes_in_file(mem));
  matrix_class::mthresh = 30;
  ASSERT_EQ(famassembly::snp_bytes_open(file, 3, 10), 0);
  EXPECT_TRUE(famassembly::snp_bytes_in_file(file));
  for (famassembly::Snp_bytes* s : {&mem, &file}) {
    for (std::int32_t r = 1; r <= 3; ++r) {
      // A row is filled through the span given here and then stored with snp_bytes_put; the reads
      // below look at what was put.
      const std::span<std::int8_t> row = famassembly::snp_bytes_fill(*s, r);
      ASSERT_EQ(row.size(), 10u);
      // Row r holds 10r to 10r + 9, so a row or column mixed up shows at once. The largest value,
      // 39, fits a signed byte.
      for (std::size_t k = 0; k < 10; ++k) row[k] = static_cast<std::int8_t>(10 * r + static_cast<int>(k));
      EXPECT_TRUE(famassembly::snp_bytes_put(*s, r));
    }
    // The stores have three rows; asking for a fourth gives an empty span and not memory outside
    // the store.
    EXPECT_TRUE(famassembly::snp_bytes_fill(*s, 4).empty());
    // Rows are read out of the order they were written in, as a file store has to find each by its
    // number.
    for (std::int32_t r : {3, 1, 2}) {
      const std::span<const std::int8_t> row = famassembly::snp_bytes_get(*s, r);
      ASSERT_EQ(row.size(), 10u);
      EXPECT_EQ(row[0], 10 * r);
      EXPECT_EQ(row[9], 10 * r + 9);
    }
  }
  // Two stores are open but one file exists, so the store in memory makes none.
  EXPECT_EQ(scratch_files_left(), 1);
  famassembly::snp_bytes_close(file);
  EXPECT_EQ(scratch_files_left(), 0);

  // One pedigree of 40 with created parents and dummy records, read both ways.
  const auto numloc = standard_loci();
  std::string text;
  // Records 1 and 2 are founders. Later fathers are 1 or one of d0 to d3, which have no line and
  // become dummy records; each fifth record names its mother as 0 and gets a made one. All sexes
  // are unknown.
  for (int k = 1; k <= 40; ++k) {
    const std::string fa = k <= 2 ? "x" : k % 3 == 0 ? "1" : "d" + std::to_string(k % 4);
    const std::string mo = k <= 2 ? "x" : k % 5 == 0 ? "0" : "2";
    text += "P " + std::to_string(k) + " " + fa + " " + mo + " x " + std::to_string(k) + " y 1 2 " +
            std::string(1, "ACGT"[k % 4]) + " " + std::string(1, "ACGT"[(k / 4) % 4]) + " x\n";
  }
  kvtest::write_file("one.txt", text);
  std::string by[2];
  for (int t = 0; t < 2; ++t) {
    const Read_at_threshold a = read_at_threshold("one.txt", numloc, t == 1);
    ASSERT_EQ(a.status, 0) << a.said;
    // Confirms that the two reads really used different storage; without it equal texts would
    // prove little.
    EXPECT_EQ(a.storage, t == 0 ? matrix_class::storage_memory : matrix_class::storage_file);
    EXPECT_NE(a.said.find("Creating dummy record for P-d1."), std::string::npos) << a.said;
    EXPECT_NE(a.said.find("Creating P-ZZ"), std::string::npos) << a.said;
    by[t] = a.dataset;
    EXPECT_EQ(a.files_held, t == 0 ? 0 : 1);  // the dataset's own store
  }
  matrix_class::mthresh = keep;
  // Storage is the one thing the threshold may change: both datasets must be written as the same
  // text.
  EXPECT_EQ(by[0], by[1]);
  // Record 7: father d3, mother 2, SNP alleles "ACGT"[7 % 4] and "ACGT"[(7 / 4) % 4].
  EXPECT_TRUE(std::regex_search(by[0], std::regex("\nP 7 +d3 +2 +x +7 y +1/2 +T/C +x +\n"))) << by[0];
}

// The pedigrees kept by family assembly come back the same, in the order
// written, from memory and from the two scratch units; a read past the end
// fails.
TEST(Famassembly, KeptRecordsComeBackFromMemoryAndFromUnits) {
  for (const bool memory : {true, false}) {
    SCOPED_TRACE(memory ? "memory" : "units");
    famassembly::Kept kept;
    // Set by hand, so that both ways of keeping records are tested whatever the threshold is; the
    // units are needed only for the second.
    kept.in_memory = memory;
    if (!memory) {
      kept.wrk = fileio::newlun();
      ASSERT_EQ(scratch_records::open_scratch(kept.wrk), 0);
      kept.wrk2 = fileio::newlun();
      ASSERT_EQ(scratch_records::open_scratch(kept.wrk2), 0);
    }
    scratch_records::Recbuf rec;
    for (std::int32_t k = 1; k <= 3; ++k) {
      // The record buffer is reused, so it is emptied before each record is built.
      scratch_records::rec_clear(rec);
      // Four characters of name and a 4-byte number make the 8 bytes asked for when this record is
      // read back.
      scratch_records::rec_text(rec, "P" + std::to_string(k), 4);
      scratch_records::rec_i32(rec, k);
      // The flag tells the two kinds of record apart: false for the one record of a pedigree, true
      // for each of its members.
      ASSERT_TRUE(famassembly::kept_write(kept, false, rec));
      for (std::int32_t j = 1; j <= k; ++j) {
        scratch_records::rec_clear(rec);
        // Each member has a value of its own: 11, then 21 and 22, then 31 to 33. A record skipped
        // or read twice would show.
        scratch_records::rec_i32(rec, 10 * k + j);
        ASSERT_TRUE(famassembly::kept_write(kept, true, rec));
      }
    }
    if (memory) {
      EXPECT_EQ(scratch_files_left(), 0);
    }
    // A second pass after rewinding must give the same records, including after reads that ran
    // past the end in the first.
    for (int pass = 0; pass < 2; ++pass) {
      ASSERT_TRUE(famassembly::kept_rewind(kept));
      for (std::int32_t k = 1; k <= 3; ++k) {
        ASSERT_TRUE(famassembly::kept_read(kept, false, rec, 8));
        // The name comes back at its full width of four, "P1" followed by two blanks.
        EXPECT_EQ(scratch_records::rec_get_text(rec, 4), "P" + std::to_string(k) + "  ");
        EXPECT_EQ(scratch_records::rec_get_i32(rec), k);
        for (std::int32_t j = 1; j <= k; ++j) {
          ASSERT_TRUE(famassembly::kept_read(kept, true, rec, 4));
          EXPECT_EQ(scratch_records::rec_get_i32(rec), 10 * k + j);
        }
      }
      // Three pedigree records and six member records have been used up, so both kinds of read
      // report the end by returning false.
      EXPECT_FALSE(famassembly::kept_read(kept, false, rec, 8));
      EXPECT_FALSE(famassembly::kept_read(kept, true, rec, 4));
    }
    if (!memory) {
      scratch_records::close_scratch(kept.wrk);
      scratch_records::close_scratch(kept.wrk2);
    }
    // Closing the two units also removes their files, so neither way leaves one behind.
    EXPECT_EQ(scratch_files_left(), 0);
  }
}

// A pedigree file without SNP columns is held in memory between the passes
// below the byte matrix threshold and in the scratch files from it: the
// dataset read and what is said are the same either way.
TEST(Readpeds, PedigreesWithoutSnpsReadTheSameInMemoryAndInFiles) {
  const std::int64_t keep = matrix_class::mthresh;
  // No SNP column is declared, so no genotype store has rows to put in a file; what moves with the
  // threshold is the records held between the passes.
  const auto numloc = declare({{"qt", 9, 1}, {"aff", 10, 2}, {"m1", 1, 1}});
  std::string text;
  // Twelve records of P and eighteen of Q. Those with k % 12 up to 2 have no parents given. Record
  // 5 has father d1 and mother 0, so it needs both a dummy and a made parent.
  for (int k = 1; k <= 30; ++k) {
    const std::string ped = k <= 12 ? "P" : "Q";
    const std::string fa = k % 12 <= 2 ? "x" : k % 3 == 0 ? "1" : "d" + std::to_string(k % 4);
    const std::string mo = k % 12 <= 2 ? "x" : k % 5 == 0 ? "0" : "2";
    text += ped + " " + std::to_string(k) + " " + fa + " " + mo + " x " + std::to_string(k) +
            " y " + std::to_string(k % 4 + 1) + " 2\n";
  }
  kvtest::write_file("nosnp.txt", text);
  std::string by[2], said[2];
  for (int t = 0; t < 2; ++t) {
    const Read_at_threshold a = read_at_threshold("nosnp.txt", numloc, t == 1);
    said[t] = a.said;
    ASSERT_EQ(a.status, 0) << said[t];
    by[t] = a.dataset;
    // The dataset is gone by now, and the files used between the passes must be gone as well.
    EXPECT_EQ(scratch_files_left(), 0);
  }
  matrix_class::mthresh = keep;
  // The reports give running times, which differ from read to read; each is replaced by a fixed
  // text before the comparison.
  const std::regex secs("\\([0-9.]+ s\\)");
  EXPECT_EQ(std::regex_replace(said[0], secs, "(s)"), std::regex_replace(said[1], secs, "(s)"));
  // Looking at the first report is enough, since both were just found equal.
  EXPECT_NE(said[0].find("Creating dummy record for P-d1."), std::string::npos) << said[0];
  EXPECT_NE(said[0].find("Read in  2 pedigrees, "), std::string::npos) << said[0];
  EXPECT_EQ(by[0], by[1]);
}

// A file of short lines is held in memory and split ahead; one line wider
// than the held lines may be (a comment, which neither pass reads) makes
// the reader take the file a line at a time.  Both read odd lines alike.
TEST(Readpeds, HeldAndLineAtATimeReadsAgree) {
  const auto numloc = standard_loci();
  // Gathers what a fast split could get wrong: a byte order mark, a tab, quoted empty words, a
  // carriage return, short and long lines, a slash in a name, 700 trailing blanks and a last line
  // without a line feed.
  const std::string body =
      std::string("\xEF\xBB\xBF"
                  "F1 1 x x m 1.5 y 1 2 A C x\n"
                  "\n"
                  "   \n"
                  "! a comment\n"
                  "F1 2 x x f 2 n 1/1 A A x\n"
                  "F1\t3 1 2 m 3 y 1 2 A C x\n"
                  "F1 4 1 2 \"\" 3 y 1 2 A C\n"
                  "F1 5 1 9 1 2 n 1 1 A A x\r\n"
                  "F1 5 1 2 M 2 n 1 1 A A x\n"
                  "F2 \"\" 1 2 m 1 y 1 2 A C x\n"
                  "\"\" 1 x x m 1 y 1 2 A C x\n"
                  "F2 1 - . 2 1 y 1 2 A C x 9 9\n"
                  "F2 2 0 X F 1 y 1 2 A C x\n"
                  "F2 3 1 2 f 1 y 1 2 A C x") +
      std::string(700, ' ') +  // trailing blanks beyond the longest line
      "\n"
      "F2 4 1 3 1 1 y 1 2 A C x\n"
      "F3 1\n"
      "F3 2 x\n"
      "F3 3 x 1 m qq y 1 2 A C x\n"
      "F3 abcdefghijklmnopqrstuvwxyz012 x x m 1 y 1 2 A C x\n"
      "F3 abcdefghijklmnopqrstuvwxyz345 x x m 1 y 1 2 A C x\n"
      "F4/5 1 x x m 1 y 1 2 A C x\n"
      "end\n"
      "F6 1 x x m 1 y 1 2 A C x";
  // 11 + 600 = 611 characters on one line.
  const std::string wide = "! a comment" + std::string(600, 'w');
  std::string said[2], by[2];
  for (int t = 0; t < 2; ++t) {
    std::string file = body;
    // Replaces the 11 characters of the comment by the wide one. Comments carry no data, so the
    // two files must give the same dataset.
    if (t == 1) file.replace(file.find("! a comment"), 11, wide);
    kvtest::write_file("heldornot.txt", file);
    ped_class::Ped_data ped;
    Result r;
    Options o;
    said[t] = capture([&] { r = read_peds("heldornot.txt", numloc, ped, o); });
    ASSERT_EQ(r.status, 0) << said[t];
    by[t] = written(ped);
  }
  const std::regex secs("\\([0-9.]+ s\\)");
  EXPECT_EQ(std::regex_replace(said[0], secs, "(s)"), std::regex_replace(said[1], secs, "(s)"));
  EXPECT_EQ(by[0], by[1]);
  // The six are F1, F2, F3, F4, end and F6. "F4/5" splits at the slash into pedigree F4 and ID 5,
  // and the line with an empty pedigree name is not counted.
  EXPECT_NE(said[0].find("Screened 6 pedigrees"), std::string::npos) << said[0];
  // The two F1-5 lines differ in their ending, one with a carriage return; the ID must still be
  // seen as the same.
  EXPECT_NE(said[0].find("ERROR: Duplicate record for individual F1-5."), std::string::npos) << said[0];
}

TEST(Aval, TokensByMode) {
  struct Case {
    const char* token;
    // Mode 1 gives M for missing and 10000 plus the character code for letters. Mode 2 gives 0 for
    // missing and the bare code. Mode 3 gives 1 and 2 for a and b in either case and 0 for the C
    // tried here.
    std::int32_t mode;
    std::int32_t code;
    bool error;
  };
  // Numbers have limits that keep them apart from letter codes: mode 1 takes 10000 but not 20000,
  // mode 2 takes 64 but not 100. A lone sign is quietly missing, while "1.5" and "AC" are errors.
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
    // The message must be there exactly when the row expects an error, so a word that means
    // missing has to pass without one.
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
  // The bracketed pair counts only when the note has no pair of the other kind: "[A/G] 100 (chr 1)
  // G/A" gives G and A. A pair with one side empty, as in "[A/]", gives neither allele.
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
  // The note decides what a letter means. A alone is 10065, but with the note AT/A it is the
  // second allele and becomes 10066. In the packed store a letter named by the note becomes its
  // place, 1 or 2, and C, which [A/G] lacks, keeps its letter code.
  for (const Case& c : cases)
    EXPECT_EQ(allele_tokens::marker_allele(c.token, c.store, c.note), c.code)
        << c.token << " in store " << c.store << " with " << c.note;
  std::int32_t code = 0;
  // A word of several letters is accepted when the note names it; AC is not in [A/G], so it is
  // reported and read as missing.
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
    // Both start at 0, which is not the missing code, so a refused pair passes only if the call
    // itself sets them to missing.
    std::int32_t a = 0, b = 0;
    bool coded = false;
    const std::string out =
        capture([&] { coded = allele_tokens::allele_word_pair(c.wa, c.wb, c.note, a, b); });
    // A pair is coded as a whole: with the note AT/A, the pair AT and G is refused and both come
    // back missing, although AT alone has a place.
    EXPECT_EQ(coded, c.coded) << c.wa << " " << c.wb;
    EXPECT_EQ(a, c.a) << c.wa << " " << c.wb;
    EXPECT_EQ(b, c.b) << c.wa << " " << c.wb;
    // A refusal is told by the return value alone and nothing is printed, unlike the single-allele
    // call above.
    EXPECT_EQ(out, "") << c.wa << " " << c.wb;
  }
}

TEST(Footprint, ExampleDataset) {
  ped_class::Ped_data ped;
  int status = 0;
  ped_class::setup_peds(100, 1000, {0, 0, 10, 3}, {0, 0, 10, 3}, ped, status, 0);
  ASSERT_EQ(status, 0);
  EXPECT_NEAR(footprint::dataset_uses(ped), 0.088712, 1e-12);
  // The text is rounded to three decimals: 0.088712 becomes 0.089.
  EXPECT_EQ(footprint::dataset_occupies(ped), "Dataset occupies 0.089 MB.");
  // Spare columns count.
  ped_class::setup_peds(100, 1000, {0, 0, 10, 3}, {0, 0, 14, 3}, ped, status, 0);
  // Four more allele columns for 1000 individuals are 4000 cells. The added 0.008 MB is 8000
  // bytes, which makes 2 bytes a cell with a million bytes to the MB.
  EXPECT_NEAR(footprint::dataset_uses(ped), 0.088712 + 0.008, 1e-12);
}

}  // namespace
