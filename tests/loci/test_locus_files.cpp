/*
 * Checks the readers that fill the global locus table from .bim and .map files, files with named
 * columns, Merlin data files and Linkage locus files, and the reordering of that table by ordvar.
 * Each test first resets the table, which leaves the automatic variables in slots 1 to 16, so the
 * first locus declared lands in slot 17. It then has a reader take a small file written on the
 * spot, and looks at the parallel arrays (name, type, position, storage column, note) and at the
 * printed text. The map units and the table outlive a test, so a test that depends on the units
 * sets them before it reads.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"
#include "dataset/genetic_maps.hpp"
#include "dataset/locus_data.hpp"
#include "foundations/fileio.hpp"
#include "foundations/text.hpp"
#include "input/ordvar.hpp"
#include "loci/locus_files.hpp"
#include "foundations/basics.hpp"

namespace {

namespace ld = locus_data;

// The stored strings are trimmed of trailing blanks so that they compare equal to plain literals;
// k counts from 1, as the table's slots do.
std::string name(int k) { return std::string(text::rtrim(ld::loc[static_cast<std::size_t>(k)])); }
std::string note(int k) { return std::string(text::rtrim(ld::locnotes[static_cast<std::size_t>(k)])); }
std::string chr(int k) { return std::string(text::rtrim(ld::group[static_cast<std::size_t>(k)])); }

// Writes the content to a file and holds it open for reading as long as the object lives. The
// constructor uses EXPECT because googletest's ASSERT macros return from the function, which a
// constructor does not allow.
struct Opened {
  fileio::Ioport port;
  explicit Opened(const std::string& file, const std::string& content) {
    kvtest::write_file(file, content);
    int ios = 0;
    fileio::open_port(file, port, "r", ios);
    EXPECT_EQ(ios, 0);
  }
  ~Opened() {
    int ios = 0;
    // A port that is already closed when the test ends is left alone, so a reader may close it or
    // not.
    if (port.type != fileio::closed_port) fileio::close_port(port, ios);
  }
};

TEST(Rdloci, BimLineDeclaresASnp) {
  genetic_maps::set_units(3);  // as at start-up
  llfix::reset_loci(40);
  llfix::build_hash();
  Opened f("one.bim", "1 rs1 0 12345 G A\n\n1 rs2 0 22 0 T\n");
  locus_files::Rdloci_options o;
  // The counts start at 5 so that a leftover would show: in the default mode the trait still gets
  // column 1 and the first SNP -1, and the counts end at values of their own.
  locus_files::Storage_counts numloc{0, 5, 5, 5, 5};
  std::int32_t count = 0;
  std::string out = kvtest::capture([&] { ASSERT_EQ(locus_files::rdloci(f.port, o, numloc, count), 0); });
  EXPECT_EQ(out, "");
  EXPECT_EQ(count, 2);  // the two SNPs: the blank line, the automatic variables and "trait" not
  EXPECT_EQ(name(17), "trait");
  EXPECT_EQ(ld::loctyp[17], 10);
  EXPECT_EQ(ld::locpos[17], 1);
  EXPECT_EQ(name(18), "rs1");
  EXPECT_EQ(ld::loctyp[18], 33);
  EXPECT_EQ(chr(18), "1");
  // The genetic column is 0, so the base pairs are used: 12345 / 1,000,000 = 0.012345 in Mbp, the
  // unit of code 3.
  EXPECT_DOUBLE_EQ(ld::map[18], 0.012345);
  // SNP columns are stored as negative numbers and advance by two: -1 here, -3 for the next SNP.
  EXPECT_EQ(ld::locpos[18], -1);
  EXPECT_EQ(ld::outpos[18], 3);
  EXPECT_EQ(note(18), "12345 (chr 1) [G/A]");
  EXPECT_EQ(ld::locpos[19], -3);
  // The file gives the alleles as "0 T"; the missing allele 0 is put last in the note, while two
  // known alleles keep the file's order.
  EXPECT_EQ(note(19), "22 (chr 1) [T/0]");
  EXPECT_EQ((locus_files::Storage_counts{0, 4, 0, 1, 5}), numloc);
}

// .bim files as a locus file: CRLF line ends and long runs of blanks read
// as their SNPs; a NUL byte or a line too long to hold is refused at its
// line, and the locus table and storage counts stay as they were.
TEST(Rdloci, OddBimFilesAreReadOrRefused) {
  struct Case {
    const char* what;
    std::string bim;
    std::string message;            // "" when read
    std::vector<std::string> notes;  // of the SNPs read, in order
  } cases[] = {
      {"CRLF line ends", "1 rs1 0 12345 G A\r\n\r\n1 rs2 0 22 C T\r\n", "",
       {"12345 (chr 1) [G/A]", "22 (chr 1) [C/T]"}},
      {"a 100,000-character line of trailing blanks",
       "1 rs1 0 12345 G A" + std::string(100000, ' ') + "\n1 rs2 0 22 C T\n", "",
       {"12345 (chr 1) [G/A]", "22 (chr 1) [C/T]"}},
      {"a 100,000-character name",
       "1 rs1 0 12345 G A\n1 " + std::string(100000, 'n') + " 0 22 C T\n",
       "ERROR: Line 2 of the locus file is longer than 20000 characters: it is not read.\n", {}},
      {"a NUL byte", "1 rs1 0 12345 G A\n\n1 rs2" + std::string(1, '\0') + " 0 22 C T\n",
       "ERROR: Line 3 of the locus file holds a NUL byte: it is no text file and is not read.\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    genetic_maps::set_units(3);
    llfix::reset_loci(40);
    llfix::build_hash();
    // Taken after the reset and before the read: the SNPs read must follow this slot, and a
    // refused file must leave the number unchanged.
    const std::int32_t nloci = ld::nloci;
    Opened f("odd.bim", c.bim);
    locus_files::Rdloci_options o;
    o.mode = locus_files::rdloci_append;
    locus_files::Storage_counts numloc{0, 5, 5, 5, 5};
    const locus_files::Storage_counts before = numloc;
    // Starts at -1 so that the 0 expected after a refusal must have been set by the reader.
    std::int32_t count = -1;
    int rc = -1;
    const std::string out = kvtest::capture([&] { rc = locus_files::rdloci(f.port, o, numloc, count); });
    if (c.message.empty()) {
      EXPECT_EQ(rc, 0) << out;
      EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
      // Fatal, because the loop below looks up one slot for each expected note.
      ASSERT_EQ(count, static_cast<std::int32_t>(c.notes.size()));
      for (std::size_t i = 0; i < c.notes.size(); ++i)
        EXPECT_EQ(note(nloci + 1 + static_cast<int>(i)), c.notes[i]);
      EXPECT_EQ(chr(nloci + 1), "1");
    } else {
      EXPECT_NE(rc, 0);
      EXPECT_EQ(out, c.message);
      EXPECT_EQ(count, 0);
      EXPECT_EQ(ld::nloci, nloci);
      EXPECT_EQ(numloc, before);
    }
  }
}

TEST(Rdloci, ChromosomeCodesAndTypes) {
  // The option human decides whether a numeric code is translated: "23" becomes X with type 34
  // under 2, but stays "23" with type 33 under 1. XY is filed under X yet keeps the type 33 of an
  // ordinary chromosome, and a lower-case x gets the X type without a change of case.
  struct Row { const char* chr; int human; const char* code; int type; };
  for (const Row& r : {Row{"X", 1, "X", 34}, Row{"Y", 1, "Y", 38}, Row{"MT", 1, "MT", 37},
                       Row{"XY", 1, "X", 33}, Row{"23", 2, "X", 34}, Row{"23", 1, "23", 33},
                       Row{"x", 1, "x", 34},
                       // A leading "chr" is dropped before the code and type are chosen.
                       Row{"chr1", 1, "1", 33}, Row{"chrX", 1, "X", 34}, Row{"chrY", 1, "Y", 38},
                       Row{"chrMT", 1, "MT", 37}, Row{"chrXY", 1, "X", 33}, Row{"chr23", 2, "X", 34},
                       Row{"chr22", 1, "22", 33}}) {
    llfix::reset_loci(40);
    llfix::build_hash();
    Opened f("chr.bim", std::string(r.chr) + " rs1 0 100 A G\n");
    locus_files::Rdloci_options o;
    o.mode = locus_files::rdloci_append;
    o.human = r.human;
    locus_files::Storage_counts numloc{};
    std::int32_t count = 0;
    ASSERT_EQ(locus_files::rdloci(f.port, o, numloc, count), 0);
    EXPECT_EQ(count, 1);
    // In append mode no "trait" is declared ahead of the SNPs, so the first one is in slot 17 and
    // not 18 as in the default mode.
    EXPECT_EQ(chr(17), r.code) << r.chr;
    EXPECT_EQ(ld::loctyp[17], r.type) << r.chr;
  }
}

TEST(Rdloci, SkipsNamesInUseAndFallsBackToCentimorgans) {
  genetic_maps::set_units(1);
  llfix::reset_loci(40);
  // "old" takes slot 17 before the hash is built, so the loci accepted from the file start at 18.
  // "sex" is refused without being added here, since it is an automatic variable.
  llfix::add_locus("old", 1);
  llfix::build_hash();
  // The base-pair column is 0 throughout, so the positions come from the third column: 3.5 and 4.5
  // cM.
  Opened f("cm.map", "1 old 1.5 0\n1 sex 2.5 0\n1 new 3.5 0\n1 new 4.5 0\n");
  locus_files::Rdloci_options o;
  o.mode = locus_files::rdloci_append;
  locus_files::Storage_counts numloc{};
  std::int32_t count = 0;
  const std::string out = kvtest::capture([&] { ASSERT_EQ(locus_files::rdloci(f.port, o, numloc, count), 0); });
  EXPECT_EQ(out,
            "Skipping illegal or duplicate locus name \"old\".\n"
            "Skipping illegal or duplicate locus name \"sex\".\n"
            "NOTE:  Skipped reading 2 loci.\n");
  // The same name twice in one file is declared twice.
  ASSERT_EQ(count, 2);
  EXPECT_EQ(name(18), "new");
  EXPECT_EQ(name(19), "new");
  EXPECT_DOUBLE_EQ(ld::map[18], 3.5);
  EXPECT_DOUBLE_EQ(ld::map[19], 4.5);
}

TEST(Rdloci, ColumnsByHeaderName) {
  llfix::reset_loci(40);
  llfix::build_hash();
  Opened f("cols.txt", "snp pos chrom ref alt\nrs9 777 5 C T\n");
  locus_files::Rdloci_options o;
  o.mode = locus_files::rdloci_columns;
  // Entry 0 is a filler; entries 1 to 5 name the headers of the locus name, chromosome, position
  // and two alleles. The file has pos before chrom, so the test fails if columns are taken by
  // place and not by header.
  o.columns = {"", "snp", "chrom", "pos", "ref", "alt"};
  locus_files::Storage_counts numloc{};
  std::int32_t count = 0;
  ASSERT_EQ(locus_files::rdloci(f.port, o, numloc, count), 0);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(name(17), "rs9");
  EXPECT_EQ(chr(17), "5");
  EXPECT_EQ(note(17), "777 (chr 5) [C/T]");

  // The header has no "chrom", which is an error; the allele names are left empty, and the message
  // does not complain of them.
  Opened g("cols2.txt", "snp pos\nrs9 777\n");
  o.columns = {"", "snp", "chrom", "pos", "", ""};
  std::string out;
  out = kvtest::capture([&] { EXPECT_NE(locus_files::rdloci(g.port, o, numloc, count), 0); });
  EXPECT_EQ(out, "ERROR: chromosome column not specified!\n");
}

TEST(Rdmerloc, CodesStorageAndTwins) {
  llfix::reset_loci(20);
  // The E line declares nothing and does not end the reading: m2 and the lines after it are still
  // taken. From COUNT(A,rs5:123) just the name rs5 is kept.
  Opened f("dat.txt", "A aff\nM m1\nT q1\nE end\n\nM m2\nZ zyg\nS2 skipme\nC COUNT(A,rs5:123)\n");
  locus_files::Storage_counts numloc{};
  std::int32_t count = 0;
  const std::string out =
      kvtest::capture([&] { locus_files::rdmerloc(f.port, 0, numloc, count, 0); });
  EXPECT_EQ(out, "\nNOTE:  The phenotype \"zyg\" now indicates monozygotic (twin) sibships.\n\n");
  ASSERT_EQ(count, 7);
  // Type, storage column and output column of each locus. Storage is counted apart by kind: m1, m2
  // and skipme take two columns each (1, 3, 5), aff, q1 and zyg one each (1, 2, 3), and the SNP
  // starts at -1. The output column runs through them all, one for a trait and two for a marker:
  // 1, 2, 4, 5, 7, 8, 10.
  const int want[][4] = {{10, 1, 1}, {1, 1, 2}, {9, 2, 4}, {1, 3, 5}, {9, 3, 7}, {17, 5, 8}, {33, -1, 10}};
  for (int i = 0; i < 7; ++i) {
    const int k = 17 + i;
    EXPECT_EQ(ld::loctyp[k], want[i][0]) << name(k);
    EXPECT_EQ(ld::locpos[k], want[i][1]) << name(k);
    EXPECT_EQ(ld::outpos[k], want[i][2]) << name(k);
  }
  EXPECT_EQ(name(17), "aff");
  EXPECT_EQ(name(21), "zyg");
  EXPECT_EQ(ld::twinning, 21);
  EXPECT_EQ(name(22), "skipme");
  EXPECT_EQ(name(23), "rs5");
  // A second file continues the storage counters.
  Opened g("dat2.txt", "M m3\n");
  // With merlin_snp an M line gives type 33 instead of 1. The same numloc is passed on, so m3 gets
  // -3, following rs5 at -1.
  locus_files::rdmerloc(g.port, locus_files::merlin_snp, numloc, count, 0);
  EXPECT_EQ(ld::loctyp[24], 33);
  EXPECT_EQ(ld::locpos[24], -3);
}

// An affection locus with one liability class and two markers, the second without a name comment.
// The text stops before the line of distances between neighbours, which each test appends as
// fractions or as cM.
const char* linkage_file =
    "3 0 0 5\n0 0.0 0.0 0\n1 2 3\n1 2 # aff\n0.99 0.01\n1\n0.0 0.0 1.0\n"
    "3 2 # m1\n0.5 0.5\n3 2\n0.5 0.5\n0 0\n";

// rdlinloc on a file holding text: what it printed, its result in status
// and the count of its locus order in nord.
std::string read_linkage(const std::string& file, const std::string& text, std::int32_t& nord, int& status) {
  // The line and word buffers are handed over at full size, filled with blanks, and the storage
  // counts start from zero on every call.
  Opened f(file, text);
  std::string line(20000, ' ');
  std::vector<std::string> words(1001, std::string(40, ' '));
  locus_files::Storage_counts numloc{};
  return kvtest::capture([&] { status = locus_files::rdlinloc(f.port, line, words, nord, numloc); });
}

TEST(Rdlinloc, DeclaresAfterTheAutomaticVariablesWithAHaldaneMap) {
  for (bool cm : {false, true}) {
    genetic_maps::set_units(1);
    llfix::reset_loci(20);
    std::int32_t nord = 0;
    int status = -1;
    const std::string out =
        read_linkage("link.dat", std::string(linkage_file) + (cm ? "10 20\n" : "0.1 0.2\n"), nord, status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(out, cm ? "NOTE:  Linkage locus file map distances inferred to be cM.\n" : "");
    ASSERT_EQ(ld::nloci, 19);
    EXPECT_EQ(ld::loctyp[16], 12);
    EXPECT_EQ(name(17), "aff");
    EXPECT_EQ(ld::loctyp[17], 10);
    EXPECT_EQ(name(18), "m1");
    EXPECT_EQ(ld::loctyp[18], 1);
    EXPECT_EQ(name(19), "mar00002");
    // m1 holds the first two marker columns, so the second marker starts at column 3.
    EXPECT_EQ(ld::locpos[19], 3);
    EXPECT_EQ(nord, 3);
    // The order list counts from 1 and holds table slots, not the file's locus numbers: locus 1 of
    // the file is slot 17.
    EXPECT_EQ(ld::locord[1], 17);
    EXPECT_EQ(ld::locord[3], 19);
    EXPECT_DOUBLE_EQ(ld::map[17], 0.0);
    if (cm) {
      // Values of 10 and 20 cannot be recombination fractions, so they are added up as distances:
      // 10, then 10 + 20 = 30.
      EXPECT_DOUBLE_EQ(ld::map[18], 10.0);
      EXPECT_DOUBLE_EQ(ld::map[19], 30.0);
    } else {
      // Haldane's map gives -50 ln(1 - 2 theta) cM: 11.157 for 0.1 and 25.541 for 0.2, which add
      // up to 36.698.
      EXPECT_NEAR(ld::map[18], 11.157, 0.0005);
      EXPECT_NEAR(ld::map[19], 36.698, 0.0005);
    }
  }
}

TEST(Rdlinloc, LiabilityClassesAddAVariableAfterTheTrait) {
  genetic_maps::set_units(1);
  llfix::reset_loci(20);
  std::int32_t nord = 0;
  int status = -1;
  const std::string out = read_linkage(
      "liab.dat",
      "2 0 1 5\n0 0.0 0.0 0\n2 1\n1 2 # affection\n0.99 0.01\n3\n0 0 1\n0 0 1\n0 1 1\n"
      "3 2 # m1\n0.5 0.5\n0 0\n0.5\n",
      nord, status);
  ASSERT_EQ(status, 0);
  EXPECT_NE(out.find("NOTE:  Liability class for \"affection\" added as quantitative variable."),
            std::string::npos);
  // theta 0.5: no infinite position, a note instead.
  EXPECT_NE(out.find("NOTE:  A recombination fraction of 0.5"), std::string::npos) << out;
  ASSERT_EQ(ld::nloci, 19);
  // The name is cut to eight characters before "_l" is added: "affection" gives "affectio_l".
  EXPECT_EQ(name(18), "affectio_l");
  EXPECT_EQ(ld::loctyp[18], 9);
  EXPECT_EQ(ld::loctyp[19], 2);  // sex-linked
  // The file lists two loci in the order 2 1, but the list has three entries: the marker in slot
  // 19, the trait in 17, and the liability variable in 18 right behind its trait.
  ASSERT_EQ(nord, 3);
  EXPECT_EQ(ld::locord[1], 19);
  EXPECT_EQ(ld::locord[2], 17);
  EXPECT_EQ(ld::locord[3], 18);
  EXPECT_DOUBLE_EQ(ld::map[19], 0.0);
  // Haldane's formula takes the logarithm of 0 at theta 0.5, so the trait's position is marked
  // missing.
  EXPECT_EQ(ld::map[17], basics::missing_real);
  // Applying the order moves slots 19, 17 and 18 to 17, 18 and 19, names included.
  ordvar::ordvar(nord, ld::locord);
  EXPECT_EQ(name(17), "m1");
  EXPECT_EQ(name(18), "affection");
  EXPECT_EQ(name(19), "affectio_l");
}

// Quantitative loci in their full block: one trait as this program writes
// it (the count "1.000000"), and two traits with comments, their means on a
// line each and the variance-covariance triangle over two lines.
TEST(Rdlinloc, QuantitativeBlocksOfOneAndTwoTraits) {
  genetic_maps::set_units(1);
  llfix::reset_loci(20);
  std::int32_t nord = 0;
  int status = -1;
  const std::string out = read_linkage(
      "quant.dat",
      "3 0 0 5\n0 0.0 0.0 0\n1 2 3\n"
      "0 2 # q\n0.100000 0.900000 \n1.000000\n1.000000 1.000000 1.000000 \n1.000000\n1.000000\n"
      "0 2 # q2\n0.5 0.5\n2 << NUMBER OF TRAITS\n10 11 12\n20 21 22\n1.0 0.5\n2.0 << VARIANCE\n"
      "1.0 << MULTIPLIER\n"
      "3 2 # m1\n0.5 0.5\n0 0\n0.1 0.2\n",
      nord, status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
  // The block of two traits still declares one locus. A wrong count of its lines would shift what
  // follows, so m1 in slot 19 and the map positions below also check that each block was consumed
  // exactly.
  ASSERT_EQ(ld::nloci, 19);
  EXPECT_EQ(name(17), "q");
  EXPECT_EQ(ld::loctyp[17], 9);
  EXPECT_EQ(name(18), "q2");
  EXPECT_EQ(ld::loctyp[18], 9);
  EXPECT_EQ(name(19), "m1");
  EXPECT_EQ(ld::loctyp[19], 1);
  EXPECT_EQ(nord, 3);
  EXPECT_NEAR(ld::map[18], 11.157, 0.0005);
  EXPECT_NEAR(ld::map[19], 36.698, 0.0005);
}

TEST(Rdlinloc, ShortFileIsAnIoError) {
  llfix::reset_loci(20);
  std::int32_t nord = 0;
  // Starts at 0, so the non-zero value expected must come from the reader. The file ends where the
  // marker's allele frequencies should follow.
  int status = 0;
  const std::string out = read_linkage("short.dat", "1 0 0 5\n0 0.0 0.0 0\n1\n3 2 # m1\n", nord, status);
  EXPECT_NE(status, 0);
  EXPECT_EQ(out, "ERROR: io error in Linkage locus file.\n");
  EXPECT_EQ(name(17), "m1");  // declared so far stays
}

// The units in force follow the positions a reader gives the loci: genetic
// ones (a map without base pairs, a Linkage file) put cM in force unless M
// is, physical ones put Mbp in force unless kbp or bp is.
TEST(LocusFileUnits, FollowThePositionsRead) {
  enum Reader { physical_bim, genetic_bim, linkage };
  struct Case {
    Reader reader;
    std::int32_t before, after;
    const char* note;  // "" none
  };
  const std::string cm_note = "NOTE:  Map positions are in centiMorgans.\n";
  const std::string mbp_note = "NOTE:  Map positions are in megabase pairs.\n";
  const std::vector<Case> cases = {
      {physical_bim, 3, 3, ""},  {physical_bim, 5, 5, ""},  {physical_bim, 4, 4, ""},
      {physical_bim, 1, 3, "mbp"}, {physical_bim, 2, 3, "mbp"},
      {genetic_bim, 3, 1, "cm"}, {genetic_bim, 5, 1, "cm"}, {genetic_bim, 1, 1, ""},
      {genetic_bim, 2, 2, ""},
      {linkage, 3, 1, "cm"},     {linkage, 2, 2, ""},
  };
  for (const Case& c : cases) {
    genetic_maps::set_units(c.before);
    llfix::reset_loci(40);
    llfix::build_hash();
    std::string out;
    if (c.reader == linkage) {
      std::int32_t nord = 0;
      int status = -1;
      out = read_linkage("units.dat", std::string(linkage_file) + "0.1 0.2\n", nord, status);
      ASSERT_EQ(status, 0);
    } else {
      // The physical line also has a genetic position of 2.5, so these cases show that base pairs
      // win when both are given.
      Opened f("units.bim", c.reader == physical_bim ? "1 a1 2.5 12345 G A\n" : "1 a1 2.5 0 G A\n");
      locus_files::Rdloci_options o;
      locus_files::Storage_counts numloc{0, 5, 5, 5, 5};
      std::int32_t count = 0;
      out = kvtest::capture([&] { ASSERT_EQ(locus_files::rdloci(f.port, o, numloc, count), 0); });
    }
    const std::string label = std::to_string(c.reader) + " from " + std::to_string(c.before);
    EXPECT_EQ(genetic_maps::mapunits, c.after) << label;
    // Indexed by unit code: 1 cM, 2 M (100 cM), 3 Mbp, 4 kbp (0.001 Mbp), 5 bp (0.000001 Mbp).
    // Entry 0 is a filler.
    const double scale[] = {0.0, 1.0, 100.0, 1.0, 0.001, 1e-6};
    EXPECT_EQ(genetic_maps::mapconstant, scale[c.after]) << label;
    const std::string want = std::string(c.note) == "cm" ? cm_note : std::string(c.note) == "mbp" ? mbp_note : "";
    if (want.empty()) {
      EXPECT_EQ(out.find("NOTE:  Map positions"), std::string::npos) << label << out;
    } else {
      EXPECT_NE(out.find(want), std::string::npos) << label << out;
    }
  }
  // The units are global, so cM is put back for whatever runs next in the same process.
  genetic_maps::set_units(1);
}

TEST(Ordvar, ListedFirstOthersDropped) {
  llfix::reset_loci(30);
  for (const char* n : {"m1", "m2", "m3", "m4", "m5"}) llfix::add_locus(n, 1);
  ld::loctyp[20] = 33;
  // Entry 0 is a filler and the count 2 covers the other two: slot 21 (m5) and slot 18 (m2) move
  // to the front, and m1, m3 and m4 follow in their old order.
  ordvar::ordvar(2, {0, 21, 18});
  const char* want[] = {"m5", "m2", "m1", "m3", "m4"};
  // Dropping adds 16 to the type of m1 and m3 (1 becomes 17), while m4 keeps the 33 it was given
  // above.
  const int types[] = {1, 1, 17, 17, 33};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(name(17 + i), want[i]);
    EXPECT_EQ(ld::loctyp[17 + i], types[i]) << want[i];
  }
  // The automatic variables below slot 17 are not moved by the reordering.
  EXPECT_EQ(name(1), "sex");
}

}  // namespace
