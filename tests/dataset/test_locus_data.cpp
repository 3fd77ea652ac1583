// The locus table: the data reset with its automatic variables, growth,
// insertion, capacity planning for PLINK and Merlin files, the statistic
// store, the old-numbering conversion and the allocation report.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"

#include <fstream>
#include <string>
#include <vector>

#include "dataset/locus_data.hpp"
#include "foundations/fileio.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "foundations/units.hpp"
#include "foundations/basics.hpp"

namespace {

namespace ld = locus_data;

// The interpreter's start-up and data reset: 1000 slots, then the 16
// automatic variables.
void reset_table(int capacity = 1000) {
  // The order matters. cleanup_loci leaves nloci as it was, and setup_auto adds 16 to nloci and
  // exits when fewer than 16 slots are free above it. Setting nloci to 0 in between lets a small
  // table follow a large one: a count of 1000 left by an earlier test would end the program at
  // setup_auto.
  ld::cleanup_loci();
  ld::setup_loci(capacity);
  ld::nloci = 0;
  ld::setup_auto();
}

using kvtest::capture;

// The stream is a temporary that closes at the end of the statement, so the content is on disk
// before a port is opened on the file. Binary mode keeps each newline as the single byte that was
// given.
void write_file(const std::string& name, const std::string& content) {
  std::ofstream(name, std::ios::binary) << content;
}

// ios starts at -1 so that an open_port that never set it would fail the check. EXPECT is used
// because googletest's ASSERT macros cannot stand in a function that returns a value.
fileio::Ioport open_read(const std::string& name) {
  fileio::Ioport port;
  int ios = -1;
  fileio::open_port(name, port, "r", ios);
  EXPECT_EQ(ios, 0);
  return port;
}

// This consumes a line of the port. It shows that a planning call has rewound the file, but the
// caller must rewind again before reading from the top.
std::string first_line(fileio::Ioport& port) {
  std::string line(100, ' ');
  int ios = 0;
  fileio::readline(port, line, ios);
  EXPECT_EQ(ios, 0);
  return std::string(text::rtrim(line));
}

}  // namespace

TEST(LocusData, ResetHoldsTheSixteenAutomaticVariables) {
  reset_table();
  EXPECT_EQ(ld::nloci, 16);
  EXPECT_EQ(ld::capacity(), 1000);
  EXPECT_EQ(ld::count_specials(), 16);
  EXPECT_EQ(ld::loctyp[17], 0);  // slot 17 is free
  const char* names[] = {"sex",    "female", "male",   "isfou",  "isnon",  "num",
                         "nfoun",  "anymis", "anytyp", "alltyp", "numtyp", "famnum",
                         "index",  "commar", "protyp", "chosen"};
  for (int i = 1; i <= 16; ++i) {
    SCOPED_TRACE(i);
    // Names are held padded with blanks to 20 characters and the comparison includes the padding,
    // so a bare "sex" would not be equal.
    EXPECT_EQ(ld::loc[i], text::pad(names[i - 1], 20));
    EXPECT_EQ(ld::loctyp[i], 12);
    EXPECT_EQ(ld::locpos[i], i);
    EXPECT_EQ(ld::group[i], "  ");
    EXPECT_EQ(ld::map[i], basics::missing_real);
    EXPECT_EQ(ld::locnotes[i].size(), 40u);
  }
  EXPECT_EQ(ld::locnotes[1], text::pad("1=Male 2=Female", 40));
  // This text has 39 characters, so it takes one blank to fill the 40 of a note; two more
  // characters would not fit.
  EXPECT_EQ(ld::locnotes[4], text::pad("Pedigree founder 1=Founder 0=Nonfounder", 40));
  EXPECT_EQ(ld::locnotes[16], text::pad("Chosen for last operation", 40));
}

TEST(LocusData, FreshArraysHoldStartValues) {
  reset_table(20);
  // With capacity 20, slots 17 to 20 are the ones that setup_auto did not fill, so they still show
  // what setup_loci put there.
  for (int i = 17; i <= 20; ++i) {
    EXPECT_EQ(ld::loc[i], std::string(20, ' '));
    EXPECT_EQ(ld::locnotes[i], std::string(40, ' '));
    EXPECT_EQ(ld::group[i], "  ");
    EXPECT_EQ(ld::map[i], basics::missing_real);
    EXPECT_EQ(ld::locstat[i], basics::missing_real);
    EXPECT_EQ(ld::locpos[i] + ld::outpos[i] + ld::locord[i] + ld::wloc[i], 0);
  }
}

TEST(LocusData, SetupAutoNeedsSixteenFreeSlots) {
  reset_table();
  // 984 + 16 = 1000 fills the table exactly, which makes 984 the largest count that setup_auto
  // accepts at this capacity.
  ld::nloci = 984;
  ld::setup_auto();
  EXPECT_EQ(ld::nloci, 1000);
  EXPECT_EQ(ld::loc[1], text::pad("sex", 20));
}

TEST(LocusDataDeathTest, SetupAutoStopsWhenTooFewSlotsAreFree) {
  // 985 + 16 = 1001 is one slot too many. The block runs in a child process, so neither the exit
  // nor the altered nloci reaches the other tests.
  EXPECT_EXIT(
      {
        reset_table();
        ld::nloci = 985;
        ld::setup_auto();
      },
      testing::ExitedWithCode(1), "");
}

TEST(LocusData, CountSpecialsStopsAtFirstOtherType) {
  reset_table(20);
  // The count runs from slot 1 and ends at the first type other than 12. Slots 1 to 4 are counted,
  // and slots 6 to 16 are not, although they still hold 12.
  ld::loctyp[5] = 9;
  EXPECT_EQ(ld::count_specials(), 4);
  ld::loctyp[1] = 1;
  EXPECT_EQ(ld::count_specials(), 0);
  // Looks past nloci: the whole capacity of 12s counts.
  for (int i = 1; i <= 20; ++i) ld::loctyp[i] = 12;
  ld::nloci = 3;
  EXPECT_EQ(ld::count_specials(), 20);
}

TEST(LocusData, GrowthKeepsDescriptionsAndRestartsWorkingColumns) {
  reset_table();
  // Nearly all columns get values that depend on the slot number, so a column copied with a shift,
  // or into another column, would show in the checks after the growth.
  for (int i = 17; i <= 1000; ++i) {
    ld::loc[i] = text::pad("rs" + std::to_string(i), 20);
    ld::loctyp[i] = (i % 2) ? 1 : 33;
    ld::locpos[i] = -i;
    ld::outpos[i] = 2 * i;
    ld::locnotes[i] = text::pad("note " + std::to_string(i), 40);
    ld::group[i] = text::pad(std::to_string(i % 22 + 1), 2);
    ld::map[i] = i * 0.5;
    ld::locstat[i] = 0.01;
    ld::locord[i] = i;
    ld::wloc[i] = 7;
  }
  ld::nloci = 1000;
  // setup_stat sets the whole of locstat to missing, so the 0.01 values from the loop are gone.
  // The 0.5 put in slot 20 afterwards is the value that the growth has to clear.
  ld::setup_stat("tdt aff", 1);
  ld::locstat[20] = 0.5;
  // setup_hash sizes the hash before fill_hash enters the names. The size is asserted to be
  // positive first, since otherwise the later check for size 0 would prove nothing.
  idhash_class::setup_hash(3, 1000, ld::lochash, 90);
  idhash_class::fill_hash(ld::lochash, ld::loc, 1000);
  ASSERT_GT(ld::lochash.size, 0);

  // The first argument is the number of slots to add, not the new total: 1000 + 1000 = 2000. The
  // second is the print level, and 0 keeps the call silent.
  ld::expand_loci(1000, 0);
  EXPECT_EQ(ld::capacity(), 2000);
  EXPECT_EQ(ld::nloci, 1000);
  for (int i = 17; i <= 1000; ++i) {
    // ASSERT ends the test at the first wrong slot; EXPECT could report hundreds of slots for a
    // single cause.
    ASSERT_EQ(ld::loc[i], text::pad("rs" + std::to_string(i), 20));
    ASSERT_EQ(ld::loctyp[i], (i % 2) ? 1 : 33);
    ASSERT_EQ(ld::locpos[i], -i);
    ASSERT_EQ(ld::outpos[i], 2 * i);
    ASSERT_EQ(ld::locnotes[i], text::pad("note " + std::to_string(i), 40));
    ASSERT_EQ(ld::group[i], text::pad(std::to_string(i % 22 + 1), 2));
    ASSERT_EQ(ld::map[i], i * 0.5);
  }
  EXPECT_EQ(ld::loc[1], text::pad("sex", 20));
  // The working columns restart over all 2000 slots, old ones included, so selections and
  // statistics held in them do not outlive a growth.
  for (int i = 1; i <= 2000; ++i) {
    ASSERT_EQ(ld::locstat[i], basics::missing_real);
    ASSERT_EQ(ld::locord[i], 0);
    ASSERT_EQ(ld::wloc[i], 0);
  }
  EXPECT_EQ(ld::loctyp[1500], 0);
  EXPECT_EQ(ld::map[2000], basics::missing_real);
  // The description and type of the statistic survive although its values were cleared. A caller
  // cannot conclude from whichstat that locstat holds anything.
  EXPECT_EQ(ld::whichstat, text::pad("tdt aff", 60));
  EXPECT_EQ(ld::locstat_typ, 1);
  // The hash is emptied by the growth, so it has to be built again before names are looked up
  // through it.
  EXPECT_EQ(ld::lochash.size, 0);
  EXPECT_FALSE(ld::lochash.uptodate);
}

TEST(LocusData, GrowthWithColumnsAtStartDoesNotRewriteThem) {
  // The caller vouches that the work columns hold their start values; the
  // growth then only adds slots.  A mark left in wloc shows that the slots
  // present were not rewritten.
  reset_table();
  ld::loc[17] = text::pad("rs17", 20);
  ld::nloci = 17;
  ld::wloc[5] = 7;
  idhash_class::setup_hash(3, 17, ld::lochash, 90);
  idhash_class::fill_hash(ld::lochash, ld::loc, 17);
  EXPECT_EQ(capture([] { ld::expand_loci(1000, 1, ld::Work_columns::at_start); }),
            "NOTE: expanding maximum number of loci to 2000\n");
  EXPECT_EQ(ld::capacity(), 2000);
  EXPECT_EQ(ld::loc[17], text::pad("rs17", 20));
  EXPECT_EQ(ld::wloc[5], 7);
  for (int i = 1001; i <= 2000; ++i) {
    ASSERT_EQ(ld::locstat[i], basics::missing_real);
    ASSERT_EQ(ld::locord[i], 0);
    ASSERT_EQ(ld::wloc[i], 0);
  }
  // The names have not changed and the work columns were left alone, yet the hash is emptied in
  // this mode too.
  EXPECT_EQ(ld::lochash.size, 0);
  // Without that word the columns restart.
  ld::expand_loci(10, 0, ld::Work_columns::unknown);
  EXPECT_EQ(ld::wloc[5], 0);
}

TEST(LocusData, GrowthNotes) {
  reset_table();
  // Adding 0 slots leaves the table as it is, with a note at print level 1. A negative number is
  // also ignored: after -5 the next call still starts from 1000 and reaches 1010.
  EXPECT_EQ(capture([] { ld::expand_loci(0, 1); }), "NOTE: maximum number of loci already 1000\n");
  EXPECT_EQ(ld::capacity(), 1000);
  EXPECT_EQ(capture([] { ld::expand_loci(-5, 0); }), "");
  EXPECT_EQ(capture([] { ld::expand_loci(10, 1); }),
            "NOTE: expanding maximum number of loci to 1010\n");
  EXPECT_EQ(ld::capacity(), 1010);
  EXPECT_EQ(capture([] { ld::expand_loci(10, 0); }), "");
  EXPECT_EQ(ld::capacity(), 1020);
}

TEST(LocusData, InsertionOpensASlot) {
  reset_table(30);
  const char* names[] = {"A", "B", "C"};
  for (int i = 0; i < 3; ++i) {
    ld::loc[17 + i] = text::pad(names[i], 20);
    ld::loctyp[17 + i] = i + 1;
    ld::map[17 + i] = i + 10.0;
    ld::locstat[17 + i] = i;
  }
  // insloc does not change nloci. The caller raises it first, because it marks the slot into which
  // the last locus moves. Here B goes from 18 to 19 and C from 19 to 20.
  ld::nloci = 20;  // raised by the caller for the new locus
  ld::insloc(18);
  EXPECT_EQ(text::rtrim(ld::loc[17]), "A");
  EXPECT_EQ(text::rtrim(ld::loc[18]), "B");  // old content, for the caller to overwrite
  EXPECT_EQ(text::rtrim(ld::loc[19]), "B");
  EXPECT_EQ(text::rtrim(ld::loc[20]), "C");
  EXPECT_EQ(ld::loctyp[19], 2);
  EXPECT_EQ(ld::loctyp[20], 3);
  EXPECT_EQ(ld::map[20], 12.0);
  // The statistic store does not move.
  EXPECT_EQ(ld::locstat[19], 2.0);
  EXPECT_EQ(ld::locstat[20], basics::missing_real);
  EXPECT_EQ(ld::nloci, 20);

  ld::insloc(20);  // k = nloci: nothing moves
  EXPECT_EQ(text::rtrim(ld::loc[20]), "C");
  EXPECT_EQ(text::rtrim(ld::loc[19]), "B");
}

TEST(LocusData, CleanupFreesArraysAndEmptiesHash) {
  reset_table();
  idhash_class::setup_hash(3, 16, ld::lochash, 90);
  ld::cleanup_loci();
  EXPECT_FALSE(ld::allocated());
  EXPECT_EQ(ld::capacity(), 0);
  EXPECT_TRUE(ld::loc.empty());
  EXPECT_TRUE(ld::wloc.empty());
  EXPECT_EQ(ld::lochash.size, 0);
  EXPECT_EQ(ld::lochash.keytype, 3);  // kept
  // nloci is still 16 while the arrays are empty, so after a cleanup it cannot serve as a loop
  // bound until it is set again.
  EXPECT_EQ(ld::nloci, 16);           // kept
}

TEST(LocusData, PlinkCapacityPlanning) {
  std::string content;
  for (int i = 1; i <= 995; ++i) {
    content += "1 rs" + std::to_string(i) + " 0 " + std::to_string(1000 * i) + "\n";
    if (i == 500) content += "   \n\n";  // blank lines do not count
  }
  write_file("test.map", content);

  reset_table();
  fileio::Ioport port = open_read("test.map");
  int count = 0, needed = 0;
  ld::setup_plink(port, count, needed, 1);
  EXPECT_EQ(count, 995);
  // 16 automatic variables + 995 loci + 1 = 1012, which is more than the 1000 slots present.
  EXPECT_EQ(needed, 1012);
  EXPECT_EQ(ld::capacity(), 1000);  // mode 1 leaves the growing to the caller
  EXPECT_EQ(first_line(port), "1 rs1 0 1000");  // rewound

  // first_line has read a line, so the port is put back to the top and the second count starts
  // where the first did.
  fileio::rewind_port(port, count);
  ld::setup_plink(port, count, needed, 2);
  EXPECT_EQ(count, 995);
  EXPECT_EQ(ld::capacity(), 1015);  // next multiple of 5 above 1012
  // In mode 2 the figure returned is the rounded capacity after growth, where mode 1 gave the bare
  // 1012 for the same file.
  EXPECT_EQ(needed, 1015);
  EXPECT_EQ(ld::loc[16], text::pad("chosen", 20));
  EXPECT_EQ(first_line(port), "1 rs1 0 1000");
  int ios = 0;
  fileio::close_port(port, ios);
}

TEST(LocusData, PlinkCountsLongLinesOnce) {
  // The first line has 2 + 250 + 8 = 260 characters. A count made on pieces of a shorter fixed
  // buffer would take it for several lines.
  write_file("long.bim", "1 " + std::string(250, 'a') + " 0 1 A G\n2 b 0 2 C T\n");
  reset_table(20);
  fileio::Ioport port = open_read("long.bim");
  int count = 0, needed = 0;
  ld::setup_plink(port, count, needed, 2);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(needed, 19);  // 16 + 2 + 1 fits in 20: no growth, no rounding
  EXPECT_EQ(ld::capacity(), 20);
  int ios = 0;
  fileio::close_port(port, ios);
}

TEST(LocusData, MerlinCapacityPlanning) {
  std::string content;
  for (int i = 1; i <= 990; ++i) content += "M rs" + std::to_string(i) + "\n";
  content += "T bmi\nT height\nT weight\nE end\n";
  write_file("test.dat", content);

  reset_table();
  fileio::Ioport port = open_read("test.dat");
  // 990 M lines and 3 T lines make 993. The message calls them all markers, and only the E line is
  // left out.
  EXPECT_EQ(capture([&] { ld::setupmer(port, 1); }), "Merlin locus file contains 993 markers.\n");
  // 16 + 993 = 1009, rounded up to the next multiple of 5.
  EXPECT_EQ(ld::capacity(), 1010);
  EXPECT_EQ(first_line(port), "M rs1");
  int ios = 0;
  fileio::close_port(port, ios);
}

TEST(LocusData, MerlinCountsEveryLineButEndMarkers) {
  // Blank lines and covariates count; lines whose first word begins with E do not.
  write_file("small.dat", "M a\n\nC age\nE\n  END x\nEx\nA aff\n");
  // Capacity 17 leaves a single free slot. The counted lines are "M a", the blank one, "C age" and
  // "A aff"; "  END x" is left out despite its leading blanks.
  reset_table(17);
  fileio::Ioport port = open_read("small.dat");
  // Print level 0 suppresses the message but not the growth.
  EXPECT_EQ(capture([&] { ld::setupmer(port, 0); }), "");
  // 16 + 4 = 20 > 17: grown to the next multiple of 5 above 20.
  EXPECT_EQ(ld::capacity(), 25);
  int ios = 0;
  fileio::close_port(port, ios);
}

TEST(LocusData, StatisticStore) {
  reset_table(30);
  ld::setup_stat("Marker MAF", 1);
  EXPECT_EQ(ld::locstat_typ, 1);
  // nloci is 16 here, so slots 17 to 30 are filled as well to show that the next setup_stat clears
  // up to the capacity.
  for (int i = 1; i <= 30; ++i) ld::locstat[i] = 0.25;
  const std::string desc75(75, 'd');
  // 75 + 4 = 79 characters are cut to the 60 that whichstat holds. Leaving out the second argument
  // sets the type to 0, replacing the 1 of the first call.
  ld::setup_stat(desc75 + "tail");
  EXPECT_EQ(ld::whichstat, std::string(60, 'd'));
  EXPECT_EQ(ld::locstat_typ, 0);
  for (int i = 1; i <= 30; ++i) ASSERT_EQ(ld::locstat[i], basics::missing_real) << i;  // beyond nloci too
  ld::setup_stat("short", 2);
  EXPECT_EQ(ld::whichstat, text::pad("short", 60));
  EXPECT_EQ(ld::locstat_typ, 2);
}

TEST(LocusData, OldNumberingConversion) {
  reset_table(30);
  struct Row {
    int old_code, new_code;
  };
  const Row rows[] = {{1, 1},   {2, 2},   {3, 9},   {4, 10},  {5, 4},   {6, 6},
                      {7, 7},   {8, 8},   {9, 9},   {10, 10}, {11, 17}, {12, 18},
                      {13, 25}, {14, 26}, {15, 20}};
  ld::nloci = 0;
  // The rows overwrite the types of slots 1 to 15, so slot i belongs to rows[i - 1].
  for (const Row& r : rows) ld::loctyp[++ld::nloci] = r.old_code;
  // An old code 3 would turn into 9 if the conversion went one slot too far, so this value reveals
  // an overrun.
  ld::loctyp[ld::nloci + 1] = 3;  // beyond nloci: untouched
  ld::newloctyp();
  for (int i = 1; i <= ld::nloci; ++i) EXPECT_EQ(ld::loctyp[i], rows[i - 1].new_code) << i;
  // The form with an argument converts one code and returns it, leaving the table alone; the form
  // without arguments rewrites slots 1 to nloci in place.
  for (const Row& r : rows) EXPECT_EQ(ld::newloctyp(r.old_code), r.new_code) << r.old_code;
  EXPECT_EQ(ld::loctyp[ld::nloci + 1], 3);
  // A second run changes codes again: it belongs to one image read only.
  ld::newloctyp();
  EXPECT_EQ(ld::loctyp[5], 10);   // 5 -> 4 -> 10
  EXPECT_EQ(ld::loctyp[11], 23);  // 11 -> 17 -> 23
}

TEST(LocusData, AllocationReport) {
  reset_table();
  const std::string nines = " -9999 -9999 -9999 -9999 -9999";
  const std::string expected =
      "Array     Alloc? N : Values\n"
      "--------  --------------------\n"
      "     loc  T        1000 : \"sex\" \"female\" \"male\" \"isfou\" \"isnon\"\n"
      "  loctyp  T        1000 : 12 12 12 12 12\n"
      "  locpos  T        1000 : 1 2 3 4 5\n"
      "  outpos  T        1000 : 0 0 0 0 0\n"
      "locnotes  T        1000 : \"1=Male 2=Female\" \"Female sex 1=Female 0=Male\""
      " \"Male sex 1=Male 0=Female\" \"Pedigree founder 1=Founder 0=Nonfounder\""
      " \"Pedigree nonfounder 1=Nonfound 0=Found\"\n"
      "   group  T        1000 : \"\" \"\" \"\" \"\" \"\"\n"
      "     map  T        1000 :" + nines + "\n"
      " locstat  T        1000 :" + nines + "\n"
      "  locord  T        1000 : 0 0 0 0 0\n"
      "    wloc  T        1000 : 0 0 0 0 0\n"
      "\n";
  // A range of 0, 0 selects the default, slots 1 to 5. Strings appear in quotes without their
  // trailing blanks, so a blank group prints as "", and missing reals print as -9999.
  EXPECT_EQ(capture([] { ld::show_locus_allocation(0, 0); }), expected);
}

TEST(LocusData, AllocationReportRangeIsClampedToCapacity) {
  reset_table();
  ld::loc[1000] = text::pad("last", 20);
  // The end 5000 is cut to 1000, so two values are printed: the blank slot 999 and "last" from
  // slot 1000.
  const std::string out = capture([] { ld::show_locus_allocation(999, 5000); });
  EXPECT_NE(out.find("     loc  T        1000 : \"\" \"last\"\n"), std::string::npos) << out;
  EXPECT_NE(out.find("  loctyp  T        1000 : 0 0\n"), std::string::npos) << out;
  // A first beyond the default end (with no last) gives an empty range.
  const std::string none = capture([] { ld::show_locus_allocation(4000, 0); });
  // The newline straight after the colon shows that no value was printed, while the line still
  // reports the array as allocated.
  EXPECT_NE(none.find("     loc  T        1000 :\n"), std::string::npos) << none;
}

TEST(LocusData, AllocationReportOfFreedTable) {
  reset_table();
  ld::cleanup_loci();
  // For a freed array the line ends after F, with no size and no values, so the report can be
  // called after a cleanup.
  const std::string out = capture([] { ld::show_locus_allocation(0, 0); });
  EXPECT_EQ(out,
            "Array     Alloc? N : Values\n"
            "--------  --------------------\n"
            "     loc  F\n  loctyp  F\n  locpos  F\n  outpos  F\nlocnotes  F\n"
            "   group  F\n     map  F\n locstat  F\n  locord  F\n    wloc  F\n\n");
}
