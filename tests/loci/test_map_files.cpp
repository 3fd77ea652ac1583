/*
 * Drives the map reader, the statistics reader, the renamer and the map comparison with small
 * files written on the spot, then checks the printed report and the locus tables. The loci live in
 * global tables in locus_data, so a test first rebuilds them with three_markers or positioned,
 * which put m1, m2, m3 at 17 to 19 and the trait q at 20. Readers are handed an open port and
 * print through a captured stream. Positions are held in millions of base pairs when the file
 * gives base pairs, so 12345 in a file is compared with 0.012345 in ld::map.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"
#include "dataset/locus_data.hpp"
#include "foundations/fileio.hpp"
#include "foundations/text.hpp"
#include "loci/map_files.hpp"
#include "loci/stats_file.hpp"
#include "foundations/basics.hpp"

namespace {

namespace ld = locus_data;

// The table entries are blank-padded, so the three accessors trim the right side only; leading
// blanks survive, which is why the renamer tests expect notes that begin with a space. Each
// returns its own string, so a value taken before a later reading doesn't change with the table.
std::string name(int k) { return std::string(text::rtrim(ld::loc[static_cast<std::size_t>(k)])); }
std::string note(int k) { return std::string(text::rtrim(ld::locnotes[static_cast<std::size_t>(k)])); }
std::string chr(int k) { return std::string(text::rtrim(ld::group[static_cast<std::size_t>(k)])); }

// Owns one input file for the length of a scope: the constructor writes the content and opens it
// for reading, the destructor closes it. A failed open is reported by EXPECT_EQ but does not stop
// the test.
struct Opened {
  fileio::Ioport port;
  Opened(const std::string& file, const std::string& content) {
    kvtest::write_file(file, content);
    int ios = 0;
    fileio::open_port(file, port, "r", ios);
    EXPECT_EQ(ios, 0);
  }
  ~Opened() {
    int ios = 0;
    // The port is checked first because the code under test may already have closed it; the close
    // status is dropped, as a destructor has nobody to return it to.
    if (port.type != fileio::closed_port) fileio::close_port(port, ios);
  }
};

// Markers m1 m2 m3 (17..19) and a trait q (20).
void three_markers() {
  // Every index in the tests (17 for m1 up to 20 for q) depends on this order of adding, so a new
  // locus belongs after q. The hash is built last, when all names are in place.
  llfix::reset_loci(40);
  llfix::add_locus("m1", 1);
  llfix::add_locus("m2", 1);
  llfix::add_locus("m3", 1);
  llfix::add_locus("q", 9);
  llfix::build_hash();
}

// Runs readmap on a fresh file with fresh buffers and returns what it printed. It does not reset
// the loci, so a second call in one test works on the tables the first one left behind. The
// defaults ask for units 3, no format hint and verbosity 0; tests that look for a NOTE or the
// summary text pass a higher plevel.
std::string read(const std::string& file, const std::string& content, int units = 3,
                 int hint = 0, int plevel = 0) {
  Opened f(file, content);
  std::string line(20000, ' ');
  std::vector<std::string> words(1001, std::string(40, ' '));
  return kvtest::capture([&] { map_files::readmap(f.port, units, hint, line, words, plevel); });
}

TEST(Readmap, NamesWithBasePairsAtTheDefaultUnits) {
  three_markers();
  // Statistics read before (as `rea sta` leaves them) outlast the reading.
  ld::setup_stat("P-values", 1);
  ld::locstat[17] = 0.25;
  ld::locstat[18] = 0.5;
  // The name zz belongs to no locus and is passed over, so two lines match and the range covers
  // only m1 and m3. With units 3 the numbers are base pairs: 12345 / 1000000 = 0.012345, while the
  // original word is kept as the note. m2 is not in the file and must come out missing.
  const std::string out = read("bp.map", "m1 12345\nm3 2000000\nzz 5\n", 3, 0, 1);
  EXPECT_NE(out.find("Matched up 2 loci with their map positions \n"), std::string::npos) << out;
  EXPECT_NE(out.find("Map range 12345 to 2000000\n"), std::string::npos) << out;
  EXPECT_DOUBLE_EQ(ld::map[17], 0.012345);
  EXPECT_DOUBLE_EQ(ld::map[19], 2.0);
  EXPECT_EQ(note(17), "12345");
  EXPECT_EQ(ld::locstat[17], 0.25);
  EXPECT_EQ(ld::locstat[18], 0.5);
  EXPECT_EQ(ld::locstat[19], basics::missing_real);
  EXPECT_EQ(ld::locstat[20], basics::missing_real);
  EXPECT_EQ(ld::whichstat.substr(0, 8), "P-values");
  EXPECT_EQ(ld::map[18], basics::missing_real);
}

TEST(Readmap, CentimorgansStayUnlessBeyondAMillion) {
  three_markers();
  // Units 1 keeps 12.5 as it stands and writes no note. In the second file 3000000 is too large
  // for centimorgans, so it is taken as base pairs and stored as 3.0.
  read("cm.map", "m1 12.5\nm2 30\n", 1);
  EXPECT_DOUBLE_EQ(ld::map[17], 12.5);
  EXPECT_EQ(note(17), "");
  const std::string out = read("cm2.map", "m1 12.5\nm2 3000000\n", 1, 0, 1);
  EXPECT_NE(out.find("NOTE:  Guessed map units to be bp."), std::string::npos);
  EXPECT_DOUBLE_EQ(ld::map[18], 3.0);
}

TEST(Readmap, ChromosomeColumnDropsChrAndNotes) {
  three_markers();
  // Renaming a locus directly in the table leaves the hash with the old name, so it is built again
  // before rs100 is looked up.
  text::assign(ld::loc[17], "rs100");
  llfix::build_hash();
  // Only a lower-case "chr" is dropped: chr7 becomes 7, whereas Chr5 is stored as given and cut to
  // the two characters "Ch". The note holds the base pair word followed by the chromosome as the
  // file spelled it.
  read("chr.map", "chr7 rs100 12345\nChr5 m2 500\n", 5);
  EXPECT_EQ(chr(17), "7");
  EXPECT_EQ(chr(18), "Ch");
  EXPECT_EQ(note(17), "12345  (chr7)");
  EXPECT_DOUBLE_EQ(ld::map[17], 0.012345);
}

TEST(Readmap, StopsOnlyWhenEveryMarkerHasAPosition) {
  three_markers();
  // m1 twice and the trait: three accepted lines, yet m2 and m3 still read.
  const std::string out = read("rep.map", "m1 10\nm1 11\nq 12\nm2 13\nm3 14\nm3 15\n", 1);
  // The count is of accepted lines, not of distinct loci: m1, m1, q, m2 and m3 make 5. The later
  // m1 line wins with 11, and m3 keeps 14 because the line giving 15 comes after the last marker
  // has been placed and is not read.
  EXPECT_NE(out.find("Matched up 5 loci"), std::string::npos) << out;
  EXPECT_DOUBLE_EQ(ld::map[17], 11.0);
  EXPECT_DOUBLE_EQ(ld::map[19], 14.0);
}

TEST(Readmap, MendelPairsBimAndVcf) {
  three_markers();
  // In this layout the name and its position stand on alternate lines. Two positions are averaged,
  // (12 + 14) / 2 = 13, and a word that is no number gives 0.
  read("men.map", "m1\n12.0 14.0\nm2\nabc\n", 1);
  EXPECT_DOUBLE_EQ(ld::map[17], 13.0);
  EXPECT_DOUBLE_EQ(ld::map[18], 0.0);
  // The position comes from the base pair column, 1000 / 1000000 = 0.001, not from the 2.5 beside
  // it. The alleles become the note, and the values of the previous reading are overwritten.
  read("b.bim", "1\tm1\t2.5\t1000\tA\tG\n2\tm2\t0\t2000\tC\tT\n", 3);
  EXPECT_DOUBLE_EQ(ld::map[17], 0.001);
  EXPECT_EQ(chr(18), "2");
  EXPECT_EQ(note(18), "[C/T]");
  // The VCF header lines are consumed before the data; the INFO declaration is counted, and the
  // INFO text of the record follows the alleles in the note.
  const std::string out = read("v.vcf",
                               "##fileformat=VCFv4.2\n##INFO=<ID=AF,Number=1>\n"
                               "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\n"
                               "chr3\t300\tm3\tA\tT\t.\tPASS\tAF=0.1\n",
                               3);
  EXPECT_NE(out.find("No. INFO vars  = 1 (...AF)"), std::string::npos) << out;
  EXPECT_DOUBLE_EQ(ld::map[19], 0.0003);
  EXPECT_EQ(chr(19), "3");
  EXPECT_EQ(note(19), "[A/T] AF=0.1");
}

// A GTF line whose attributes or marker name do not fit what is held of
// them is skipped and counted, never matched through the cut text.
TEST(Readmap, GtfLinesTooLongToReadAreSkippedAndCounted) {
  three_markers();
  const std::string head = "1\tsrc\tSNV\t";
  // The m1 line is the control that reads normally. The m2 line has a short, valid name but an
  // attribute column made too long by its Note, and the m3 line has a name that is too long; both
  // go into the same count of 2, and both markers stay without a position.
  const std::string out =
      read("v.gtf",
           "##gff-version 2\n" + head + "1000\t1000\t.\t+\t.\tDbxref=dbSNP:m1;Reference_seq=A;Variant_seq=G\n" +
               head + "2000\t2000\t.\t+\t.\tDbxref=dbSNP:m2;Note=" + std::string(3000, 'x') + "\n" +
               head + "3000\t3000\t.\t+\t.\tmarker_id=m3" + std::string(300, 'z') + "\n",
           3);
  EXPECT_NE(out.find("NOTE:  Skipped 2 lines whose attributes are too long to read.\n"), std::string::npos)
      << out;
  EXPECT_DOUBLE_EQ(ld::map[17], 0.001);
  EXPECT_EQ(note(17), "1:1000 [A/G]");
  EXPECT_EQ(ld::map[18], basics::missing_real);
  EXPECT_EQ(ld::map[19], basics::missing_real);
}

// Position words beyond what a whole number of 64 bits holds are no
// positions: taken as words that are not numbers (generic lines skipped,
// MENDEL words as 0), so no note is written from them, whatever the units.
TEST(Readmap, PositionsBeyondAWholeNumberAreNotNumbers) {
  struct Row {
    const char* what;
    const char* content;
    int units;
    const char* matched;
    double m1;  // the position of m1 after the reading
  };
  // A signed 64-bit number ends near 9.22e18, so every odd word here lies past it, on either side
  // of zero. In the pair row the bad second word is left out of the average: 12 / 1000000 =
  // 12.0e-6, where averaging it in as 0 would give 6.0e-6. In the units 1 row, 2e20 must not set
  // off the guess that the map is in base pairs.
  const Row rows[] = {
      {"bp beyond 64 bits", "m1 200000000000000000000\nm2 5000\n", 3, "Matched up 1 loci", basics::missing_real},
      {"negative beyond 64 bits", "m1 -1e19\nm2 5000\n", 3, "Matched up 1 loci", basics::missing_real},
      {"beyond a double", "m1 1e400\nm2 5000\n", 3, "Matched up 1 loci", basics::missing_real},
      {"cM guessed bp", "m1 2e20\nm2 5000\n", 1, "Matched up 1 loci", basics::missing_real},
      {"MENDEL pair with one beyond", "m1\n12.0 2e20\nm2\n5000\n", 3, "Matched up 2 loci", 12.0e-6},
      {"MENDEL word beyond", "m1\n3e19\nm2\n5000\n", 3, "Matched up 2 loci", 0.0},
  };
  for (const Row& row : rows) {
    // Rebuilt for every row, since a position left by the row before would hide a line that was
    // skipped.
    three_markers();
    const std::string out = read("big.map", row.content, row.units, 0, 1);
    EXPECT_NE(out.find(row.matched), std::string::npos) << row.what << "\n" << out;
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << row.what << "\n" << out;
    EXPECT_DOUBLE_EQ(ld::map[17], row.m1) << row.what;
    // The expected note follows from the position: empty when the line was skipped, "0" when the
    // word was replaced by zero, and "12" for the pair, whose first word alone counted.
    EXPECT_EQ(note(17), row.m1 == basics::missing_real ? "" : row.m1 == 0.0 ? "0" : "12") << row.what;
    // The good line is read as ever.
    EXPECT_DOUBLE_EQ(ld::map[18], row.units == 1 ? 5000.0 : 0.005) << row.what;
  }
}

TEST(Readstats, NamesPositionsDuplicatesAndKinds) {
  three_markers();
  // Gives m2 a chromosome and position so that it can be found as chr7:12345 as well as by name.
  text::assign(ld::group[18], "7");
  ld::map[18] = 0.012345;
  Opened f("p.txt", "m1 x 0.5\nchr7:12345 0.2\nm1 0.25\nzz 0.1\nm3 NA\nm3 y0\n");
  std::string line(20000, ' ');
  std::vector<std::string> words(1001, std::string(40, ' '));
  std::string out = kvtest::capture([&] { stats_file::readstats(f.port, 0, line, words, 0); });
  // Matches are counted per locus: m1, m2 and m1 again make 2 loci and 1 duplicate. The word x is
  // passed over to reach 0.5, and neither NA nor y0 is a number, so m3 stays missing.
  EXPECT_EQ(out, "\nMatched up 2 loci with their statistics.\nNOTE:  1 duplicate statistics.\n");
  EXPECT_EQ(ld::locstat_typ, 0);
  EXPECT_DOUBLE_EQ(ld::locstat[17], 0.25);
  EXPECT_DOUBLE_EQ(ld::locstat[18], 0.2);
  EXPECT_EQ(ld::locstat[19], basics::missing_real);
  // The value 2.5 is above 1 and so cannot be a probability; that prints the note and moves
  // locstat_typ from 0 to 1.
  Opened g("q.txt", "m1 2.5 1\n");
  out = kvtest::capture([&] { stats_file::readstats(g.port, 2, line, words, 0); });
  EXPECT_EQ(out, "\nMatched up 1 loci with their statistics.\nNOTE:  Do not look like P-values.\n");
  EXPECT_EQ(ld::locstat_typ, 1);
}

TEST(PositionKey, DropsLowerCaseChrOnly) {
  EXPECT_EQ(map_files::position_key("chr7", "12345"), "7:12345");
  EXPECT_EQ(map_files::position_key("Chr7", "12345"), "Chr7:12345");
  // Long input is cut rather than refused: the last two of the thirteen digits are lost, so on
  // this chromosome two positions that agree in their first eleven digits share a key.
  EXPECT_EQ(map_files::position_key("1", "1234567890123"), "1:12345678901");
}

// Loci with positions for renaming and comparison: m1 7:12345, m2 7:20000,
// m3 8:5, q (a trait).  Reading stops once every marker has been met.
void positioned() {
  three_markers();
  const double pos[] = {0.012345, 0.02, 0.000005};
  const char* c[] = {"7", "7", "8"};
  for (int i = 0; i < 3; ++i) {
    text::assign(ld::group[static_cast<std::size_t>(17 + i)], c[i]);
    ld::map[static_cast<std::size_t>(17 + i)] = pos[i];
  }
}

TEST(Renamer, ByPositionOnly) {
  positioned();
  // The columns {1, 3, 2} are chromosome, position and name. Only the first line renames: Chr7
  // keeps its prefix and matches nothing, 20000.0 differs as text from the key 20000, and the name
  // "." is no new name for m3.
  Opened f("r.map", "chr7\trs1\t12345\nChr7\trs9\t20000\n7\trs8\t20000.0\n8\t.\t5\n");
  const std::string out = kvtest::capture([&] { map_files::renamer(f.port, {1, 3, 2}, 0); });
  EXPECT_EQ(out, "Renamed 1 of 2 mappable loci.\n");
  EXPECT_EQ(name(17), "rs1");
  EXPECT_EQ(note(17), " (ORIG m1)");
  EXPECT_EQ(name(18), "m2");
  EXPECT_EQ(name(19), "m3");
}

TEST(Renamer, TwoNamesAtOnePositionAndRefusedColumns) {
  positioned();
  // Both lines hit the locus at 7:12345, so it goes from m1 to a to b and each old name is
  // appended to the note. The report counts renamings, which is why one locus yields 2.
  Opened f("r2.map", "7\ta\t0\t12345\n7\tb\t0\t12345\n");
  const std::string out = kvtest::capture([&] { map_files::renamer(f.port, {}, 0); });
  EXPECT_EQ(out, "Renamed 2 of 2 mappable loci.\n");
  EXPECT_EQ(name(17), "b");
  EXPECT_EQ(note(17), " (ORIG m1) (ORIG a)");
  Opened g("r3.map", "7 12345 a\n");
  EXPECT_EQ(kvtest::capture([&] { map_files::renamer(g.port, {1, 2, 11}, 0); }),
            "ERROR: Column numbers above 10 are not supported.\n");
  Opened h("r4.map", "a\nb\n");
  EXPECT_EQ(kvtest::capture([&] { map_files::renamer(h.port, {}, 0); }),
            "Only supports files that specify chromosome and base pair position.\n");
}

TEST(Comparemap, CodesAndSummary) {
  positioned();
  ld::setup_stat("map comparison 1=name 2=pos 3=perfect 4=dups", 2);
  // m1 agrees in name and position (3). m2 is first met at its position under another name, then a
  // second time, which raises it to 4. m3 agrees in name but lies at 6 instead of 5 (1). By then
  // every marker has been met, so the zz line is not read and the external map counts 4 markers,
  // giving the fraction 3 / 4 = 0.750.
  Opened f("c.map", "7\tm1\t0\t12345\n7\tnew\t0\t20000\n7\tother\t0\t20000\n8\tm3\t0\t6\n9\tzz\t0\t1\n");
  const std::string out = kvtest::capture([&] { map_files::comparemap(f.port, 1); });
  EXPECT_EQ(ld::locstat[17], 3.0);
  EXPECT_EQ(ld::locstat[18], 4.0);
  EXPECT_EQ(ld::locstat[19], 1.0);
  EXPECT_EQ(ld::locstat[20], basics::missing_real);
  EXPECT_NE(out.find("Discordant_name      m2 7:20000 new 7:20000\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Duplicate_match      m2 7:20000 other 7:20000\n"), std::string::npos);
  EXPECT_NE(out.find("Discordant_position  m3 8:5 m3 8:6\n"), std::string::npos);
  EXPECT_NE(out.find("\nNumber of markers Kindrova map  = 3\n"
                     "Number of markers external map  = 4\n"
                     "Total number intersecting       = 3 (1.000, 0.750)\n"
                     "Intersecting on marker name     = 2 (discordant position=1)\n"
                     "Intersecting on map position    = 2 (discordant name=1)\n"
                     "Number where multiple matches   = 1\n"
                     "Number unique to Kindrova map   = 0\n"),
            std::string::npos)
      << out;
}

TEST(Comparemap, AnIdenticalMapMatchesEveryMarkerPerfectly) {
  positioned();
  ld::setup_stat("map comparison 1=name 2=pos 3=perfect 4=dups", 2);
  // The line after the last marker is never read.
  Opened f("same.map", "7\tm1\t0\t12345\n7\tm2\t0\t20000\n8\tm3\t0\t5\nbad line\n");
  const std::string out = kvtest::capture([&] { map_files::comparemap(f.port, 0); });
  for (int k = 17; k <= 19; ++k) EXPECT_EQ(ld::locstat[k], 3.0) << k;
  EXPECT_NE(out.find("Number of markers external map  = 3\n"), std::string::npos) << out;
}

}  // namespace
