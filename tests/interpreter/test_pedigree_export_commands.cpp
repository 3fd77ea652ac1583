// `wri cri|fis|men|phe|pap|csv|sas|sol|mor|dot|arl|bea`: the pedigree,
// data and drawing files of other programs, their layouts checked by hand on
// small pedigrees, the drawings parsed by graphviz.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "program_runner.hpp"

namespace {

std::string cwd() { return std::filesystem::current_path().string(); }
std::string bytes_of(const std::string& file) { return kvtest::read_file(file); }
std::string blanks(std::size_t n) { return std::string(n, ' '); }
bool has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

// fam.1: founders 1 (male) and 2 (female), their daughters 3 and 4 marked
// as twins by tw; F2: three unrelated founders, the last without a sex,
// 11 and 12 marked by tw 3.  m and ms are markers, a an affection trait
// (4 has the value 0, read as missing), q and tw quantitative; 123456.5 is wider than the
// fixed fields.
const char* const pedigrees =
    "fam.1 1 x x m 1/1 12/14 1 3.0 x\n"
    "fam.1 2 x x f 1/2 14/16 2 2.5 x\n"
    "fam.1 3 1 2 f 1/2 12/16 x 123456.5 1\n"
    "fam.1 4 1 2 f 1/2 12/16 0 x 1\n"
    "F2 11 x x m 1/1 12/12 1 1 3\n"
    "F2 12 x x f 1/2 16/16 2 x 3\n"
    "F2 13 x x x x/x 12/14 1 x x\n";

std::string run_script(const std::string& commands) {
  kvtest::write_file("p.txt", pedigrees);
  kvtest::write_file("job.in",
                     "set che sex off\nset loc m m\nset loc ms m\nset loc a a\nset loc q q\nset loc tw q\n"
                     "rea ped p.txt\nrun\n" + commands);
  return kvtest::run_program({"job.in"}, "", cwd()).out;
}

TEST(WriCri, PlacesInTheWholeDatasetAndActivePedigreesOnly) {
  const std::string out = run_script("wri cri c.gen\nsel ped F2\nwri cri f2.gen\n");
  EXPECT_TRUE(has(out, "\n\nWriting CRI-MAP .gen file: c.gen\n")) << out;
  // Alleles as positions among those seen: 12 14 16 are 1 2 3.  Female sex
  // 0, no sex 3, a missing genotype two one-character zeros.
  EXPECT_EQ(bytes_of("c.gen"),
            "2 2\nm\nms\n\nfam.1\n4\n"
            "1 0 0 1   1   1   1   2\n"
            "2 0 0 0   1   2   2   3\n"
            "3 1 2 0   1   2   1   3\n"
            "4 1 2 0   1   2   1   3\n"
            "F2\n3\n"
            "5 0 0 1   1   1   1   1\n"
            "6 0 0 0   1   2   3   3\n"
            "7 0 0 3 0 0   1   2\n");
  // With fam.1 inactive the count is 1 and F2's members keep places 5 to 7.
  EXPECT_EQ(bytes_of("f2.gen"),
            "1 2\nm\nms\n\nF2\n3\n"
            "5 0 0 1   1   1   1   1\n"
            "6 0 0 0   1   2   3   3\n"
            "7 0 0 3 0 0   1   2\n");
}

TEST(WriFisMen, FixedWidthRecordsLabelsAndTwinMarks) {
  const std::string out = run_script("set twi tw\nwri fis f.txt\nwri men m.txt tra\nwri men c.txt new\n");
  EXPECT_TRUE(has(out, "\n\nWriting FISHER type pedigree file: f.txt\n")) << out;
  EXPECT_TRUE(has(out, "\nMarked     4 individuals as MZ twins.\n")) << out;
  const auto f = kvtest::lines_of(bytes_of("f.txt"));
  ASSERT_EQ(f.size(), 11u);
  EXPECT_EQ(f[0], " (2(i4,1x),a8)");
  EXPECT_EQ(f[1], " (a8,2(1x,a8),2(1x,a1),   5(1x,a8))");
  EXPECT_EQ(f[2], "   0    4 fam.1   ");
  const std::string founder_parents = " " + blanks(8) + " " + blanks(8);
  // Loci: m, ms, then a, then q and tw; FISHER's affection labels 0 and 1.
  EXPECT_EQ(f[3], "1       " + founder_parents + " M  " + "   1/1   " + "  12/14  " + " 0       " + "   3.0000" +
                      blanks(9));
  // The twins carry their indicator's digit; the wide value gives up its
  // decimals to keep its place.
  EXPECT_EQ(f[5], "3        1        2        F 1" + std::string("   1/2   ") + "  12/16  " + blanks(9) +
                      " 123456.5" + "   1.0000");
  // An affection value 0 is no label.
  EXPECT_EQ(f[6], "4        1        2        F 1" + std::string("   1/2   ") + "  12/16  " + blanks(9) +
                      blanks(9) + "   1.0000");
  EXPECT_EQ(f[7], "   0    3 F2      ");
  EXPECT_EQ(f[8].substr(0, 30), "11      " + founder_parents + " M 3");
  EXPECT_EQ(f[10], "13      " + founder_parents + " M  " + blanks(9) + "  12/14  " + " 0       " + blanks(18));
  // MENDEL with tra: the affection trait first, as 1 and 2.
  const auto m = kvtest::lines_of(bytes_of("m.txt"));
  ASSERT_EQ(m.size(), 11u);
  EXPECT_EQ(m[0], " (i4,1x,a8)");
  EXPECT_EQ(m[2], "   4 fam.1   ");
  EXPECT_EQ(m[3], "1       " + founder_parents + " M  " + " 1       " + "   1/1   " + "  12/14  " + "   3.0000" +
                      blanks(9));
  // The comma-separated MENDEL file: no sex is "f", twins share a group,
  // affection as NORMAL and AFFECTED, missing values empty.
  EXPECT_EQ(bytes_of("c.txt"),
            "fam.1,1,,,m,,1/1,12/14,NORMAL,3,\n"
            "fam.1,2,,,f,,1/2,14/16,AFFECTED,2.5000,\n"
            "fam.1,3,1,2,f,1,1/2,12/16,,123456.500000,1\n"
            "fam.1,4,1,2,f,1,1/2,12/16,,,1\n"
            "F2,11,,,m,2,1/1,12/12,NORMAL,1,3\n"
            "F2,12,,,f,2,1/2,16/16,AFFECTED,,3\n"
            "F2,13,,,f,,,12/14,NORMAL,,\n");
}

// Twins by odd integer parts (`set twi <tra> mer`): 1, 3 and 5 qualify, 2
// and 4 do not; U's single qualifying member is no twin.  The reader
// stores T's sibship of 1 and 2 together, 7 (a child of 1 and 6) after it.
TEST(WriFisMen, OddIndicatorsGroupsAndMatings) {
  kvtest::write_file("t.txt", "T 1 x x m 1/1 x\nT 2 x x f 1/1 x\nT 6 x x f 1/1 x\nT 3 1 2 m 1/1 1\nT 4 1 2 m 1/1 3\n"
                              "T 5 1 2 m 1/1 2\nT 7 1 6 f 1/1 x\nT 8 1 2 f 1/1 4\nU 1 x x m 1/1 5\n");
  kvtest::write_file("t.in", "set che sex off\nset loc m m\nset loc tw q\nrea ped t.txt\nrun\nset twi tw mer\n"
                             "wri fis f.txt\nwri men c.txt tra new\nwri dot d.dot\n");
  const std::string out = kvtest::run_program({"t.in"}, "", cwd()).out;
  EXPECT_TRUE(has(out, "\nMarked     2 individuals as MZ twins.\n")) << out;
  const auto f = kvtest::lines_of(bytes_of("f.txt"));
  ASSERT_EQ(f.size(), 13u);
  std::string marks;
  for (std::size_t k = 3; k < f.size(); ++k) marks += f[k].size() > 29 ? f[k][29] : '?';
  // T 1, 2, 6, 3, 4, 5, 7, 8, the pedigree line of U, U 1.
  EXPECT_EQ(marks, "   13   ? ");
  // A new group where the indicator changes within a sibship; none for U.
  EXPECT_EQ(bytes_of("c.txt"),
            "T,1,,,m,,1/1,\nT,2,,,f,,1/1,\nT,6,,,f,,1/1,\nT,3,1,2,m,1,1/1,1\nT,4,1,2,m,2,1/1,3\n"
            "T,5,1,2,m,,1/1,2\nT,8,1,2,f,,1/1,4\nT,7,1,6,f,,1/1,\nU,1,,,m,,1/1,5\n");
  // Two matings: 1 x 2, then 1 x 6.
  const std::string d = bytes_of("d.dot");
  EXPECT_TRUE(has(d, "\"marr0001\" -> \"5\" [dir=none, weight=2] ;\n\"marr0001\" -> \"8\" [dir=none, weight=2] ;\n"
                     "\"marr0002\" [shape=diamond,\n")) << d;
  EXPECT_TRUE(has(d, "\"1\" -> \"marr0002\" [dir=none,weight=1,color=black] ;\n"
                     "\"6\" -> \"marr0002\" [dir=none,weight=1,color=black] ;\n"
                     "\"marr0002\" -> \"7\" [dir=none, weight=2] ;\n}\n")) << d;
  EXPECT_FALSE(has(d, "marr0003"));
}

// An allele and a value too wide for their fields: the fixed layout keeps
// its columns and the whole number, the blank-separated one writes it out.
TEST(WriFisMen, WideAllelesAndValues) {
  kvtest::write_file("w.txt", "P 1 x x m 1000/2 12345.5\n");
  kvtest::write_file("w.in", "set che sex off\nset loc m m\nset loc q q\nrea ped w.txt\nrun\n"
                             "wri fis w.fis\nwri bea w.bea\n");
  (void)kvtest::run_program({"w.in"}, "", cwd());
  const auto f = kvtest::lines_of(bytes_of("w.fis"));
  ASSERT_EQ(f.size(), 4u);
  EXPECT_EQ(f[3], "1       " + blanks(18) + " M  " + "   2/1000" + " 12345.50");
  EXPECT_EQ(kvtest::lines_of(bytes_of("w.bea"))[1], "M m" + blanks(19) + "   2 1000");
}

TEST(WriCsvSasSol, TokensSeparatorsAndTheSasProgram) {
  const std::string out =
      run_script("set twi tw\nwri csv out.csv\nwri csv out.txt : - 0\nwri sol s.csv\nwri sas s.sas\nwri sas t.sas , - 0\n"
                 "wri csv b.txt bla\n");
  EXPECT_TRUE(has(out, "\n\nWriting csv data file: out.csv\n")) << out;
  EXPECT_EQ(bytes_of("out.csv"),
            "ped,id,fa,mo,sex,m,ms,a,q,tw\n"
            "fam.1,1,NA,NA,m,1/1,12/14,n,3,NA\n"
            "fam.1,2,NA,NA,f,1/2,14/16,y,2.5000,NA\n"
            "fam.1,3,1,2,f,1/2,12/16,NA,123456.500000,1\n"
            "fam.1,4,1,2,f,1/2,12/16,NA,NA,1\n"
            "F2,11,NA,NA,m,1/1,12/12,n,1,3\n"
            "F2,12,NA,NA,f,1/2,16/16,y,NA,3\n"
            "F2,13,NA,NA,NA,NA,12/14,n,NA,NA\n");
  const auto t = kvtest::lines_of(bytes_of("out.txt"));
  ASSERT_EQ(t.size(), 8u);
  EXPECT_EQ(t[3], "fam.1:3:1:2:f:1/2:12/16:-:123456.500000:1");
  EXPECT_EQ(t[7], "F2:13:-:-:-:0:12/14:n:-:-");
  EXPECT_EQ(bytes_of("s.csv"),
            "famid,id,fa,mo,sex,mztwin,hhid\n"
            "fam.1,1,,,m,,1\nfam.1,2,,,f,,1\nfam.1,3,1,2,f,1,1\nfam.1,4,1,2,f,1,1\n"
            "F2,11,,,m,2,2\nF2,12,,,f,2,2\nF2,13,,,f,,2\n");
  EXPECT_EQ(bytes_of("s.sas"),
            "data peddata;\n"
            "  infile cards missover delimiter=\"|\" ;\n"
            "  length pedigree $25. id $25. fa $25. mo $25. sex $1.  ;\n"
            "  input pedigree $ id $ fa $ mo $ sex $ mztwin \n"
            "         m $ ms $ a $ q tw\n"
            " ;\n"
            "  cards4 ;\n"
            "fam.1|1|.|.|m|.|1/1|12/14|1|3|.\n"
            "fam.1|2|.|.|f|.|1/2|14/16|2|2.5000|.\n"
            "fam.1|3|1|2|f|1|1/2|12/16|.|123456.500000|1\n"
            "fam.1|4|1|2|f|1|1/2|12/16|.|.|1\n"
            "F2|11|.|.|m|2|1/1|12/12|1|1|3\n"
            "F2|12|.|.|f|2|1/2|16/16|2|.|3\n"
            "F2|13|.|.|.|.|.|12/14|1|.|.\n"
            ";;;;\n");
  // The separator word is taken; the missing words are not.
  const auto s = kvtest::lines_of(bytes_of("t.sas"));
  ASSERT_EQ(s.size(), 15u);
  EXPECT_EQ(s[1], "  infile cards missover delimiter=\",\" ;");
  EXPECT_EQ(s[13], "F2,13,.,.,.,.,.,12/14,1,.,.");
  // A blank cannot be a command word: "bla" (or "spa") names it.
  EXPECT_EQ(kvtest::lines_of(bytes_of("b.txt"))[7], "F2 13 NA NA NA NA 12/14 n NA NA");
}

TEST(WriCsvSasSol, TheSasInputListWrapsPastColumn74) {
  // Names of 16 characters: the fourth would end past column 74.  A marker
  // begins its line with 7 blanks (its " $" then ends in the same column as
  // a trait's name), a trait with 8.
  const std::string a = "aaaaaaaaaaaaaaa", m = "mmmmmmmmmmmmmmm";
  kvtest::write_file("l.txt", "P 1 x x m 1 2 3 1/2 5\n");
  kvtest::write_file("l.in", "set loc " + a + "1 q\nset loc " + a + "2 q\nset loc " + a + "3 q\nset loc " + m +
                                 "4 m\nset loc " + a + "5 q\nrea ped l.txt\nrun\nwri sas l.sas\n");
  (void)kvtest::run_program({"l.in"}, "", cwd());
  const auto l = kvtest::lines_of(bytes_of("l.sas"));
  ASSERT_GE(l.size(), 7u);
  EXPECT_EQ(l[4], blanks(8) + " " + a + "1 " + a + "2 " + a + "3");
  EXPECT_EQ(l[5], blanks(7) + " " + m + "4 $ " + a + "5");
  EXPECT_EQ(l[6], " ;");
}

TEST(WriPhePapMor, NumbersOfTheOtherLayouts) {
  const std::string out =
      run_script("wri phe ph.txt\nwri phe pr.txt roa\nwri pap\nset sml 0.2 0.9 0.5 0.1\nwri mor mo.txt\n");
  EXPECT_TRUE(has(out, "\n\nWriting PAP type pedigree files: phen.dat and trip.dat\n")) << out;
  const auto ph = kvtest::lines_of(bytes_of("ph.txt"));
  ASSERT_EQ(ph.size(), 8u);
  EXPECT_EQ(ph[0], "a q tw ");
  EXPECT_EQ(ph[3], "fam.1 3 - 123456.5000 1.0000");
  EXPECT_EQ(ph[4], "fam.1 4 - - 1.0000");
  const auto pr = kvtest::lines_of(bytes_of("pr.txt"));
  ASSERT_EQ(pr.size(), 7u);
  EXPECT_EQ(pr[4], "2 5 1 1.0000 3.0000");
  EXPECT_EQ(pr[6], "2 7 1 0 0");
  EXPECT_EQ(bytes_of("trip.dat"),
            "       1    1001    1002    1003 # fam.1-3 (1 x 2)\n"
            "       1    1001    1002    1004 # fam.1-4 (1 x 2)\n"
            "       2    2001    2004       0 # F2-11\n"
            "       2    2005    2002       0 # F2-12\n"
            "       2    2003    2006       0 # F2-13\n");
  // Genotype numbers k1 + k2(k2-1)/2 of the allele positions: 12/14 is 2,
  // 12/16 is 4, 16/16 is 6.
  const auto phen = kvtest::lines_of(bytes_of("phen.dat"));
  ASSERT_EQ(phen.size(), 7u);
  EXPECT_EQ(phen[0], "    1001       1       1       2       1  3.0000   -9999");
  EXPECT_EQ(phen[2], "    1003       2       2       4   -9999123456.5  1.0000");
  // An affection value 0 is read as missing.
  EXPECT_EQ(phen[3], "    1004       2       2       4   -9999   -9999  1.0000");
  EXPECT_EQ(phen[5], "    2002       2       2       6       2   -9999  3.0000");
  EXPECT_EQ(phen[6], "    2003       1   -9999       2       1   -9999   -9999");
  const auto mo = kvtest::lines_of(bytes_of("mo.txt"));
  ASSERT_EQ(mo.size(), 19u);
  EXPECT_EQ(mo[2], "input pedigree size      7");
  EXPECT_EQ(mo[3], "input pedigree record names 3 integers      4");
  EXPECT_EQ(mo[7], "# set trait   1 freq 0.800 0.200");
  EXPECT_EQ(mo[9], "# set incomplete penetrances 0.100 0.500 0.900");
  EXPECT_EQ(mo[10], "");
  EXPECT_EQ(mo[11], "************");
  EXPECT_EQ(mo[12], "1 0 0 1 1 3.0000 0");
  EXPECT_EQ(mo[14], "3 1 2 2 0 123456.5000 1.0000");
  EXPECT_EQ(mo[18], "13 0 0 0 1 0 0");
}

TEST(WriPap, FoundersOnlyFirstPedigreeWrappingAndXLinkedNumbers) {
  // The first active pedigree of unrelated founders m, f, m: each with a
  // dummy spouse numbered after the pedigree's members.
  run_script("sel ped F2\nwri pap\n");
  EXPECT_EQ(bytes_of("trip.dat"),
            "       1    1001    1004       0 # F2-11\n"
            "       1    1005    1002       0 # F2-12\n"
            "       1    1003    1006       0 # F2-13\n");
  // Fifteen locus fields, an X-linked marker and fourteen traits: fourteen
  // on the first line, the fifteenth on a continuation line that begins
  // with a blank.  The marker has three alleles: a male of allele position
  // 2 is 3*4/2 + 2.
  std::string decl = "set che sex off\nset loc x x X:1.0\n";
  std::string values = " 1 2 3 4 5 6 7 8 9 10 11 12 13 14";
  for (int k = 1; k <= 14; ++k) decl += "set loc t" + std::to_string(k) + " q\n";
  kvtest::write_file("w.txt", "P 1 x x m 2/2" + values + "\nP 2 x x f 1/3" + values + "\n");
  kvtest::write_file("w.in", decl + "rea ped w.txt\nrun\nwri pap\n");
  (void)kvtest::run_program({"w.in"}, "", cwd());
  const auto phen = kvtest::lines_of(bytes_of("phen.dat"));
  ASSERT_EQ(phen.size(), 4u);
  std::string first = "    1001       1       8";
  for (int k = 1; k <= 13; ++k) first += (k < 10 ? "  " : " ") + std::to_string(k) + ".0000";
  EXPECT_EQ(phen[0], first);
  EXPECT_EQ(phen[1], "  14.0000");
  EXPECT_EQ(phen[2].substr(0, 24), "    1002       2       4");
}

TEST(WriDot, GraphNamesTheDatasetKeepsAndGraphvizReads) {
  const std::string out = run_script("wri dot d.dot a q grey white white yellow\nwri\nset dot auto\nwri dot e.dot\n");
  // The legend's colons in one column.
  EXPECT_TRUE(has(out, "Writing pedigree drawing for dot: d.dot\n"
                       "        Filled symbols represent: a\n"
                       "                        Affected: grey\n"
                       "                      Unaffected: white\n"
                       "                         Missing: white\n"
                       "        Values within symbols:    q\n"))
      << out;
  // The dataset keeps its name.
  EXPECT_TRUE(has(out, "\nfam.1 1 ")) << out;
  const std::string d = bytes_of("d.dot");
  EXPECT_TRUE(has(d, "digraph Ped_fam_1" + blanks(20) + " {\n")) << d;
  EXPECT_TRUE(has(d, "label = \"Pedigree fam_1\" ;\n"));
  EXPECT_TRUE(has(d, "nodesep=0.1 ;\nranksep=0.5 ;\n"));
  // 2 is affected (grey); 4's value 0 and missing q: white, an empty cell
  // without a background; 3's wide value in full.
  EXPECT_TRUE(has(d, "PORT=\"pheno\" BGCOLOR=\"yellow\">2.5000</TD>")) << d;
  EXPECT_TRUE(has(d, "height=0.8, width=0.8, fillcolor=grey    ] ;\n"));
  EXPECT_TRUE(has(d, "PORT=\"pheno\" BGCOLOR=\"yellow\">123456.5000</TD>")) << d;
  EXPECT_TRUE(has(d, "<TD PORT=\"pheno\"></TD>"));
  EXPECT_TRUE(has(d, "\"marr0001\" [shape=diamond,\nstyle=filled,label=\"\",height=.1,width=.1] ;\n"
                     "\"1\" -> \"marr0001\" [dir=none,weight=1,color=black] ;\n"
                     "\"2\" -> \"marr0001\" [dir=none,weight=1,color=black] ;\n"
                     "\"marr0001\" -> \"3\" [dir=none, weight=2] ;\n"
                     "\"marr0001\" -> \"4\" [dir=none, weight=2] ;\n}\n"));
  const std::string e = bytes_of("e.dot");
  EXPECT_FALSE(has(e, "nodesep")) << e;
  EXPECT_FALSE(has(e, "fixedsize"));
  EXPECT_TRUE(has(e, "\"13\" [shape=diamond , regular=1, style=filled, fillcolor=white   ] ;\n")) << e;
  if (!kvtest::have_tool("dot")) GTEST_SKIP() << "graphviz dot missing: skipped";
  for (const char* file : {"d.dot", "e.dot"})
    EXPECT_EQ(std::system((std::string("dot -Tsvg ") + file + " >/dev/null 2>dot.err").c_str()), 0)
        << file << ": " << bytes_of("dot.err");
}

TEST(WriDot, RelatedParentsAreJoinedByADoubleLine) {
  // 3 and 4 are sibs; their child 5 is inbred.
  kvtest::write_file("i.txt", "I 1 x x m 1/1\nI 2 x x f 1/2\nI 3 1 2 m 1/2\nI 4 1 2 f 1/1\nI 5 3 4 f 1/1\n");
  kvtest::write_file("i.in", "set che sex off\nset loc m m\nrea ped i.txt\nrun\nwri dot i.dot\n");
  (void)kvtest::run_program({"i.in"}, "", cwd());
  const std::string d = bytes_of("i.dot");
  EXPECT_TRUE(has(d, "\"1\" -> \"marr0001\" [dir=none,weight=1,color=black] ;\n")) << d;
  EXPECT_TRUE(has(d, "\"3\" -> \"marr0002\" [dir=none,weight=1,color=\"black:black\"] ;\n"
                     "\"4\" -> \"marr0002\" [dir=none,weight=1,color=\"black:black\"] ;\n")) << d;
  if (!kvtest::have_tool("dot")) GTEST_SKIP() << "graphviz dot missing: skipped";
  EXPECT_EQ(std::system("dot -Tsvg i.dot >/dev/null 2>dot.err"), 0) << bytes_of("dot.err");
}

TEST(WriDot, NamesThatAreNotIdentifiersStayInsideTheirQuotes) {
  kvtest::write_file("q.txt", "my-ped.2 1<2 x x m 1/2\nmy-ped.2 c&d x x f 1/1\nmy-ped.2 k 1<2 c&d m 1/1\n");
  kvtest::write_file("q.in", "set che sex off\nset loc m m\nrea ped q.txt\nrun\nwri dot q.dot x m red blue white x]y\n");
  (void)kvtest::run_program({"q.in"}, "", cwd());
  const std::string d = bytes_of("q.dot");
  EXPECT_TRUE(has(d, "digraph Ped_my_ped_2")) << d;
  EXPECT_TRUE(has(d, "\"1<2\" [shape=box     label=<<TABLE BORDER=\"0\" CELLBORDER=\"0\" CELLSPACING=\"0\">"
                     "<TR><TD COLSPAN=\"3\" PORT=\"id\">1&lt;2</TD></TR>")) << d;
  EXPECT_TRUE(has(d, "BGCOLOR=\"x]y\">1/2</TD>")) << d;
  if (!kvtest::have_tool("dot")) GTEST_SKIP() << "graphviz dot missing: skipped";
  EXPECT_EQ(std::system("dot -Tsvg q.dot >/dev/null 2>dot.err"), 0) << d << bytes_of("dot.err");
}

TEST(WriArl, SamplesByIntegerPartAndTheSecondLine) {
  kvtest::write_file("a.txt", "fam1 12 x x m 1/2 1.2\nfam1 13 x x f 2/2 1.7\nfam1 14 x x f x/x 2\n"
                              "fam2 1 x x m 1/1 2.5\nfam2 2 x x m 1/1 x\n");
  kvtest::write_file("a.in", "set che sex off\nset loc m m\nset loc pop q\nrea ped a.txt\nrun\n"
                             "wri arl p.arp pop\nwri arl all.arp\n");
  const std::string out = kvtest::run_program({"a.in"}, "", cwd()).out;
  EXPECT_TRUE(has(out, "\nWriting Arlequin file: p.arp\nWriting 2 populations, 3 records.\n")) << out;
  EXPECT_TRUE(has(out, "\nWriting Arlequin file: all.arp\nWriting 1 populations, 4 records.\n")) << out;
  // 1.2 and 1.7 are one sample; the untyped 14 and fam2 2 without a value
  // are not written.
  const auto p = kvtest::lines_of(bytes_of("p.arp"));
  ASSERT_EQ(p.size(), 28u);
  EXPECT_EQ(p[5], "   NbSamples=2");
  const std::vector<std::string> samples = {
      "      SampleName=\"Population 1\"", "      SampleSize=    2", "      SampleData= {",
      "fam1-12 1 1", blanks(9) + " 2", "fam1-13 1 2", blanks(9) + " 2", "      }",
      "      SampleName=\"Population 2\"", "      SampleSize=    1", "      SampleData= {",
      "fam2-1 1 1", blanks(8) + " 1", "      }"};
  for (std::size_t k = 0; k < samples.size(); ++k) EXPECT_EQ(p[14 + k], samples[k]) << k;
  const auto all = kvtest::lines_of(bytes_of("all.arp"));
  ASSERT_EQ(all.size(), 26u);
  EXPECT_EQ(all[5], "   NbSamples=1");
  EXPECT_EQ(all[15], "      SampleSize=    4");
  EXPECT_EQ(all[24], blanks(8) + " 1");
}

TEST(WriBea, AllFoundersAndTrios) {
  run_script("wri bea b.txt\nwri bea t.txt tri\nwri bea f.txt fou\n");
  const auto b = kvtest::lines_of(bytes_of("b.txt"));
  ASSERT_EQ(b.size(), 6u);
  EXPECT_EQ(b[1], "M m" + blanks(19) + "   1   1   1   2   1   2   1   2   1   1   1   2   ?   ?");
  // A missing trait " ?   ?  "; a value too wide for its digit in full.
  const std::string none = " ?   ?  ";
  EXPECT_EQ(b[3], "A a" + blanks(19) + "    1   1" + "    2   2" + none + none + "    1   1" + "    2   2" +
                      "    1   1");
  EXPECT_EQ(b[4], "T q" + blanks(19) + "    3   3" + "    2   2" + "    123456   123456" + none + "    1   1" + none +
                      none);
  const auto t = kvtest::lines_of(bytes_of("t.txt"));
  EXPECT_EQ(t[0], "I id fam.1-1 fam.1-1 fam.1-2 fam.1-2 fam.1-3 fam.1-3 fam.1-1 fam.1-1 fam.1-2 fam.1-2 fam.1-4 fam.1-4");
  const auto f = kvtest::lines_of(bytes_of("f.txt"));
  EXPECT_EQ(f[0], "I id fam.1-1 fam.1-1 fam.1-2 fam.1-2 F2-11 F2-11 F2-12 F2-12 F2-13 F2-13");
}

TEST(WriBea, SnpsReadFromAFilesetKeepTheirLetters) {
  kvtest::write_file("s.txt", "P 1 x x m A/A C/T 1/2\nP 2 x x f A/G T/T 2/2\nP 3 1 2 f A/G C/T 1/2\n");
  kvtest::write_file("s.in", "set che sex off\nset loc s1 m [A/G]\nset loc s2 m [C/T]\nset loc s3 m\n"
                             "rea ped s.txt\nrun\nwri pli s\n");
  (void)kvtest::run_program({"s.in"}, "", cwd());
  // Read back, the SNPs are held as allele codes 1 and 2 with the letters
  // in their notes.
  kvtest::write_file("b.in", "rea pli s\nwri bea b.txt\n");
  (void)kvtest::run_program({"b.in"}, "", cwd());
  const auto b = kvtest::lines_of(bytes_of("b.txt"));
  ASSERT_EQ(b.size(), 5u);
  EXPECT_EQ(b[0], "I id P-1 P-1 P-2 P-2 P-3 P-3");
  EXPECT_EQ(b[2], "M s1" + blanks(18) + "   A   A   A   G   A   G");
  EXPECT_EQ(b[3], "M s2" + blanks(18) + "   C   T   T   T   C   T");
  EXPECT_EQ(b[4], "M s3" + blanks(18) + "   1   2   2   2   1   2");
}

// Each form into a full device says the file could not be written, into a
// missing folder that it cannot be opened.
TEST(WriOtherPrograms, FailedWritesAndOpensAreReported) {
  const std::vector<std::string> forms = {"cri", "fis", "men", "phe", "csv", "sas", "sol", "mor", "dot", "arl", "bea"};
  std::string commands;
  for (const auto& f : forms) commands += "wri " + f + " /dev/full\nwri " + f + " nodir/x.txt\n";
  commands += "wri men /dev/full new\n";
  const std::string out = run_script(commands);
  std::size_t full = 0, open = 0;
  for (std::size_t at = 0; (at = out.find("ERROR: Could not write file \"/dev/full\".\n", at)) != std::string::npos; ++at)
    ++full;
  for (std::size_t at = 0; (at = out.find("ERROR:  Cannot open \"nodir/x.txt\"\n", at)) != std::string::npos; ++at)
    ++open;
  EXPECT_EQ(full, forms.size() + 1) << out;
  EXPECT_EQ(open, forms.size()) << out;
}

TEST(WriPap, AFileThatCannotBeOpenedLeavesTheOtherAsItWas) {
  kvtest::write_file("trip.dat", "old\n");
  std::filesystem::create_directory("phen.dat");
  std::string out = run_script("wri pap\n");
  EXPECT_TRUE(has(out, "ERROR:  Cannot open \"phen.dat\"\n")) << out;
  EXPECT_EQ(bytes_of("trip.dat"), "old\n");
  std::filesystem::remove("phen.dat");
  std::filesystem::remove("trip.dat");
  std::filesystem::create_directory("trip.dat");
  out = run_script("wri pap\n");
  EXPECT_TRUE(has(out, "ERROR:  Cannot open \"trip.dat\"\n")) << out;
  EXPECT_FALSE(std::filesystem::exists("phen.dat"));
}

}  // namespace
