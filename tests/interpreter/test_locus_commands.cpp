// Locus declarations as the interpreter carries them out: repeated names
// with skipping or name checking switched off, the storage a declaration
// takes, and map positions set afterwards.
#include <gtest/gtest.h>

#include <string>

#include "common/kvtest.hpp"
#include "dataset/genetic_maps.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_list.hpp"
#include "foundations/idhash_class.hpp"
#include "foundations/scanner.hpp"
#include "foundations/text.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "scripting/iobuff.hpp"
#include "foundations/basics.hpp"

namespace {

// Runs locus declarations and map commands through the real command dispatcher and checks the
// printed text and the global locus tables they leave behind. Those tables, the interpreter flags
// and the command table are shared by the whole process, so the fixture resets them before each
// test. The dataset then holds only its 16 automatic variables, which is why the first locus a
// test declares has index 17.
class LocusCommands : public testing::Test {
 protected:
  void SetUp() override {
    using namespace interpreter;
    // One entry more than maxwords, because words are counted from 1: run() takes the command from
    // words[1].
    words.assign(static_cast<std::size_t>(maxwords) + 1, std::string(word_length, ' '));
    if (!locus_data::allocated()) locus_data::setup_loci(1000);
    // The name hash is emptied along with the locus count; names left from an earlier test would
    // otherwise clash with the ones declared here.
    idhash_class::cleanup_hash(locus_data::lochash);
    locus_data::nloci = 0;
    locus_data::setup_auto();
    // Zeroed after setup_auto(), so the storage counts begin at 0 whatever the automatic variables
    // did to them.
    numloc = {0, 0, 0, 0, 0};
    ndec_m = ndec_t = 0;
    red = 0;
    plevel = 0;
    skipduploc = 0;
    namechek = 1;
    genetic_maps::mapconstant = 1.0;
    dispatch::clear_commands();
    dispatch::install_commands();
  }
  // The flags outlive the fixture, so those that change how names are treated go back to their
  // defaults. The command table is left empty: a later test that runs commands has to install it
  // first.
  void TearDown() override {
    interpreter::skipduploc = 0;
    interpreter::namechek = 1;
    dispatch::clear_commands();
  }

  std::string run(const std::string& line, int* outcome = nullptr) {
    using namespace interpreter;
    // The line buffer has a fixed width and is blanked first, so nothing of a longer earlier
    // command remains behind a shorter one.
    iobuff::lin.assign(iobuff::line_length, ' ');
    text::assign(iobuff::lin, line);
    scanner::args(iobuff::lin, narg, words);
    key1 = text::pad(words[1], 3);
    key2 = text::pad(words[2], 3);
    // Stays -1 unless the dispatcher returns, so an outcome of -1 is not mistaken for a result.
    int o = -1;
    const std::string out = kvtest::capture([&] { o = dispatch::run_command(); });
    if (outcome != nullptr) *outcome = o;
    return out;
  }

  static std::string name(std::int32_t k) {
    return std::string(text::rtrim(locus_data::loc[static_cast<std::size_t>(k)]));
  }
};

TEST_F(LocusCommands, StorageOfEachKindFromTheRunningCounts) {
  run("set loc a q");
  run("set loc m1 m");
  run("set loc s1 snp");
  run("set loc s2 xsn");
  run("set loc b aff");
  using locus_data::locpos;
  using locus_data::outpos;
  // Traits take one field of a record, markers two; SNP k stands at -(2k-1).
  EXPECT_EQ(locpos[17], 1);
  // Output fields run on across all kinds: a takes 1, m1 takes 2-3, s1 4-5, s2 6-7 and b 8. locpos
  // counts within a kind instead, so b, the fifth locus, is only trait position 2.
  EXPECT_EQ(outpos[17], 1);
  EXPECT_EQ(locpos[18], 1);
  EXPECT_EQ(outpos[18], 2);
  EXPECT_EQ(locpos[19], -1);
  EXPECT_EQ(outpos[19], 4);
  EXPECT_EQ(locpos[20], -3);
  EXPECT_EQ(locus_data::loctyp[20], 34);
  EXPECT_EQ(locpos[21], 2);
  EXPECT_EQ(outpos[21], 8);
  // The last count is the total of the others: 4 fields for two SNPs, 2 for one marker and 2 for
  // two traits make 8.
  const std::array<std::int32_t, 5> counts = {0, 4, 2, 2, 8};
  EXPECT_EQ(interpreter::numloc, counts);
  EXPECT_EQ(interpreter::ndec_m, 3);
  EXPECT_EQ(interpreter::ndec_t, 2);
}

TEST_F(LocusCommands, ARepeatedNameIsSkippedSilentlyWhenAsked) {
  run("set loc bmi q");
  interpreter::skipduploc = 1;
  int outcome = -1;
  EXPECT_EQ(run("set loc bmi m", &outcome), "");
  EXPECT_EQ(outcome, dispatch::next);
  EXPECT_EQ(locus_data::nloci, 17);
  // The type from the first declaration, as q, survives; the skipped one asked for m.
  EXPECT_EQ(locus_data::loctyp[17], 9);
  interpreter::plevel = 1;
  EXPECT_EQ(run("set loc bmi m"), "NOTE: Skipping duplicate declaration of locus \"bmi\"\n");
  EXPECT_EQ(locus_data::nloci, 17);
}

TEST_F(LocusCommands, WithoutNameCheckingARepeatedNameIsKeptAndNotHashed) {
  interpreter::namechek = 0;
  run("set loc bmi q");
  EXPECT_EQ(run("set loc bmi m"), "");
  EXPECT_EQ(name(17), "bmi");
  EXPECT_EQ(name(18), "bmi");
  // Neither is in the name hash until it is rebuilt.
  EXPECT_EQ(idhash_class::find_hashtab("bmi", locus_data::loc, locus_data::lochash), 0);
}

TEST_F(LocusCommands, ClashingNamesAreChanged) {
  run("set loc D1 m");
  const std::string out = run("set loc D1 m");
  EXPECT_EQ(out,
            "WARNING: Locus is already declared or a reserved word.\n"
            "       Changed name to \"D1_2\"\n\n");
  // D1 and D1_2 are both taken by now, so the suffix moves on to 3.
  run("set loc D1 m");
  EXPECT_EQ(name(19), "D1_3");
  // A name that reads as a number gets an x in front. The result is then an ordinary taken name,
  // so declaring x3.5 itself gives x3.5_2.
  run("set loc 3.5 q");
  EXPECT_EQ(name(20), "x3.5");
  run("set loc x3.5 q");
  EXPECT_EQ(name(21), "x3.5_2");
}

TEST_F(LocusCommands, PositionsChromosomesAndNotes) {
  // Positions are multiplied by this constant: 12500 becomes 12.5 and 2000 becomes 2.0.
  genetic_maps::mapconstant = 0.001;
  run("set loc D15S124 m 12500 near gene X");
  run("set loc rs1 snp 7:2000");
  run("set loc D2S9 m 3:40 chr 5");
  run("set loc other m x:y notes");
  using locus_data::group;
  using locus_data::map;
  // No chromosome was given with the position, so 15 comes from the name D15S124.
  EXPECT_EQ(group[17], "15");
  EXPECT_DOUBLE_EQ(map[17], 12.5);
  EXPECT_EQ(locus_data::locnotes[17], text::pad("near gene X", 40));
  EXPECT_EQ(group[18], "7 ");
  EXPECT_DOUBLE_EQ(map[18], 2.0);
  // A chromosome given with the position stands, whatever the name says.
  EXPECT_EQ(group[19], "3 ");
  // x:y does not parse as a position, so the map value stays missing and the word is kept as the
  // start of the notes.
  EXPECT_EQ(map[20], basics::missing_real);
  EXPECT_EQ(locus_data::locnotes[20], text::pad("x:y notes", 40));
}

TEST_F(LocusCommands, MapPositionOfOneLocus) {
  run("set loc D1 m");
  run("set map pos D1 2:15.5");
  EXPECT_EQ(locus_data::group[17], "2 ");
  EXPECT_DOUBLE_EQ(locus_data::map[17], 15.5);
  // Here a bad position is an error, unlike in a declaration, where it falls through to the notes.
  EXPECT_EQ(run("set map pos D1 2:abc"),
            "\nERROR: Could not parse map position \"2:abc\"\n\n");
  EXPECT_EQ(run("set map pos nowhere 3"),
            "\nNOTE:  Unable to find requested variable \"nowhere\".\n"
            "\nERROR: Locus \"nowhere\" not on map.\n\n");
}

}  // namespace
