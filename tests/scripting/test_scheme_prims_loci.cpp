// The locus table, the statistic stores and command passing from Scheme, on
// a table of three markers a, b, c after the 16 automatic variables.
#include <gtest/gtest.h>

#include <string>

#include "dataset/lochash_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/pedigree_data.hpp"
#include "foundations/text.hpp"
#include "numerics/statresults.hpp"
#include "scheme_prims_eval.hpp"
#include "scripting/iobuff.hpp"
#include "foundations/basics.hpp"

using prims_test::Case;
using prims_test::error_of;
using prims_test::value_of;

namespace {

// The locus table is global, so it is rebuilt before each test and nothing a test does to it
// carries over through the fixture. The added loci take slots 17 to 20, right after the automatic
// variables. There is no teardown: a test that changes other global state has to put it back
// itself.
class SchemeLoci : public testing::Test {
 protected:
  void SetUp() override {
    prims_test::ensure_scheme();
    // Space for the table is taken once per process and then reused; later set-ups only refill it.
    if (!locus_data::allocated()) locus_data::setup_loci(40);
    // The count must be zero before the automatic variables are entered, because the slots of a to
    // d follow from it.
    locus_data::nloci = 0;
    locus_data::setup_auto();
    add("a", 1, 1);
    add("b", 1, 3);
    add("c", 9, 1);
    add("d", 17, 5);
    // Look-up by name goes through this hash, so it can be built only after the last name is in
    // the table.
    lochash_class::make_lochash(locus_data::nloci, locus_data::loc, locus_data::lochash);
    locus_data::setup_stat(" ");
    // wloc holds the ranking that locrank reads, and all zeros mean that no locus is ranked.
    for (auto& w : locus_data::wloc) w = 0;
  }
  // Slots count from 1, so the counter is raised before it is used. Text fields are blank-padded
  // to fixed widths. The table must be allocated and have a free slot.
  static void add(const char* name, int type, int pos) {
    const auto k = static_cast<std::size_t>(++locus_data::nloci);
    locus_data::loc[k] = text::pad(name, 20);
    locus_data::loctyp[k] = type;
    locus_data::locpos[k] = pos;
    locus_data::locnotes[k] = text::pad("", 40);
    locus_data::group[k] = text::pad("", 2);
    locus_data::map[k] = basics::missing_real;
  }
};

}  // namespace

TEST_F(SchemeLoci, References) {
  // Numbers count from the first locus after the automatic ones, so (loc 1) is a, while locord
  // returns the table slot, 17. One argument gives a bare value and several give a list, even if
  // only one survives: (loc 2 99) is (b). References that match nothing are dropped without an
  // error.
  const Case cases[] = {
      {"(loc 1)", "a"},
      {"(loc 1 3)", "(a c)"},
      {"(loc 2 99)", "(b)"},
      {"(loc 99)", "()"},
      {"(loc \"c\" 'x 2)", "(c b)"},
      {"(locord \"a\")", "17"},
      {"(locord 1 2)", "(17 18)"},
      {"(locpos 1)", "1"},
      {"(locpos \"b\")", "3"},
      {"(loctyp 1 3 4)", "(m q dm)"},
      {"(nloci)", "20"},
      {"(nloci 'm)", "2"},
      {"(nloci \"dm\")", "1"},
      {"(ls 'q)", "(c)"},
      {"(ls \"dm\")", "(d)"},
      {"(length (ls \"A\"))", "19"},
      {"(length (loc))", "20"},
      {"(list-tail (ls) 16)", "(a b c d)"},
      {"(locstat \"a\")", "#f"},
      {"(locrank \"a\")", "#f"},
      {"(locstat-set! \"nosuch\" 3)", "()"},
      {"(loc-set!)", "()"},
  };
  // display prints strings without their quotes, so the expected text can be plain names.
  for (const Case& c : cases) EXPECT_EQ(value_of(std::string("(display ") + c.expr + ")"), c.expected) << c.expr;
  // The list of every locus starts with the automatic variables.
  EXPECT_EQ(value_of("(equal? (list-tail (ls) 16) (list-tail (loc) 16))"), "#t");
  // 16 automatic variables and the four added loci make 20.
  EXPECT_EQ(value_of("(length (ls))"), "20");
}

TEST_F(SchemeLoci, Setters) {
  // A marker cannot be turned into a trait, nor a trait into a marker. Such a request returns #f
  // and leaves the code as it was, while a change within the same kind returns the new letter.
  EXPECT_EQ(value_of("(loctyp-set! \"a\" \"q\")"), "#f");
  EXPECT_EQ(locus_data::loctyp[17], 1);
  EXPECT_EQ(value_of("(loctyp-set! \"a\" \"x\")"), "\"x\"");
  EXPECT_EQ(locus_data::loctyp[17], 2);
  EXPECT_EQ(value_of("(loctyp-set! \"c\" \"a\")"), "\"a\"");
  EXPECT_EQ(locus_data::loctyp[19], 10);
  EXPECT_EQ(value_of("(loctyp-set! \"c\" \"m\")"), "#f");
  EXPECT_EQ(value_of("(loctyp-set! \"a\" \"s\")"), "\"s\"");
  EXPECT_EQ(locus_data::loctyp[17], 12);
  // A marker held in the SNP store keeps its storage bit.
  locus_data::loctyp[18] = 33;
  // 33 is 32 + 1. Only the low part is replaced by the code 2 for x, which gives 34, and the type
  // still reads back as x.
  EXPECT_EQ(value_of("(loctyp-set! \"b\" \"x\")"), "\"x\"");
  EXPECT_EQ(locus_data::loctyp[18], 34);
  EXPECT_EQ(value_of("(loctyp 2)"), "\"x\"");

  EXPECT_EQ(value_of("(locstat-set! 1 0.25)"), "#t");
  EXPECT_EQ(value_of("(locstat-set! 2 3)"), "#t");
  EXPECT_DOUBLE_EQ(locus_data::locstat[18], 3.0);
  EXPECT_EQ(value_of("(locnotes-set! 1 \"hello\")"), "#t");
  EXPECT_EQ(value_of("(locnotes 1)"), "\"hello\"");
  EXPECT_EQ(value_of("(chromosome-set! 1 \"12X\")"), "#t");
  // The chromosome field is two characters wide, so the third character of 12X is lost.
  EXPECT_EQ(value_of("(chromosome 1)"), "\"12\"");
  EXPECT_EQ(value_of("(map-position-set! 1 7)"), "#t");
  EXPECT_DOUBLE_EQ(locus_data::map[17], 7.0);
  // Starting a new statistic clears the stored values, so the 0.25 set for a above reads as #f
  // afterwards.
  EXPECT_EQ(value_of("(locstat-init! \"title\" 1)"), "#t");
  EXPECT_EQ(value_of("(locstat \"a\")"), "#f");
  EXPECT_EQ(locus_data::locstat_typ, 1);
  EXPECT_EQ(std::string(text::rtrim(locus_data::whichstat)), "title");

  // The ranking lists table slots, best first, and 0 ends it. Slot 19 is c and slot 17 is a, so c
  // has rank 1, a has rank 2 and b has none.
  locus_data::wloc[1] = 19;
  locus_data::wloc[2] = 17;
  locus_data::wloc[3] = 0;
  EXPECT_EQ(value_of("(display (locrank 1 2 3))"), "(2 #f 1)");
}

TEST_F(SchemeLoci, RenamingAndTheHash) {
  // Renaming changes the table but not the hash. The new name is shown by number at once, yet
  // cannot be looked up until the hash is updated.
  EXPECT_EQ(value_of("(loc-set! 1 \"z\")"), "#t");
  EXPECT_EQ(value_of("(loc 1)"), "\"z\"");
  EXPECT_EQ(value_of("(loc \"z\")"), "()");
  EXPECT_EQ(value_of("(lochash-update!)"), "#t");
  EXPECT_EQ(value_of("(loc \"z\")"), "\"z\"");
  // A second update finds nothing changed since the last one and says so with #f.
  EXPECT_EQ(value_of("(lochash-update!)"), "#f");
}

TEST_F(SchemeLoci, Errors) {
  // Unlike loc, which drops an index that matches nothing, locpos raises an error for 99.
  const Case cases[] = {
      {"(loc-set! 1 2)", "Expected a locus name!"},
      {"(loctyp-set! 1 \"w\")", "Expected locus type: character in [mqcaxyih]!"},
      {"(loctyp-set! 1 5)", "Expected locus type: character in [mqcaxyih]!"},
      {"(locstat-set! 1 \"x\")", "Expected a number!"},
      {"(map-position-set! 1 'x)", "Expected a number!"},
      {"(locnotes-set! 1 3)", "Expected a string annotation !"},
      {"(chromosome-set! 1 3)", "Expected a string!"},
      {"(locpos 99)", "Expected a locus index 1..nloci!"},
      {"(locpos 'a)", "Expected a locus index 1..nloci!"},
      {"(locpos-set! 1 'x)", "Expected a number!"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.expr), c.expected) << c.expr;
}

// A position outside the columns of a locus's store is refused: the value
// would be read from beyond the store.
TEST_F(SchemeLoci, PositionsStayInTheStore) {
  ped_class::Ped_data& w = pedigree_data::work;
  // A marker fills two neighbouring columns, so with four columns the last valid start is 3. A
  // trait fills one, so with two columns position 2 is accepted and 3 is refused.
  w.glocus_cols = 4;
  w.plocus_cols = 2;
  EXPECT_EQ(value_of("(locpos-set! \"a\" 3)"), "3");
  EXPECT_EQ(locus_data::locpos[17], 3);
  // A fractional position is cut to its whole part, 3.7 to 3, before it is stored.
  EXPECT_EQ(value_of("(locpos-set! \"a\" 3.7)"), "3");
  EXPECT_NE(error_of("(locpos-set! \"a\" 4)"), "<no error>");
  EXPECT_NE(error_of("(locpos-set! \"c\" 3)"), "<no error>");
  EXPECT_EQ(value_of("(locpos-set! \"c\" 2)"), "2");
  EXPECT_NE(error_of("(locpos-set! \"a\" -1)"), "<no error>");
  EXPECT_NE(error_of("(locpos-set! 1 1)"), "<no error>");  // an automatic variable
  // The refused calls must leave the last accepted position in place.
  EXPECT_EQ(locus_data::locpos[17], 3);
  // The work pedigree is shared between tests, so the column counts set for this one are cleared
  // again.
  w.glocus_cols = 0;
  w.plocus_cols = 0;
}

TEST_F(SchemeLoci, LastResults) {
  // Fits of 3 and then 5 parameters, and the other order.
  for (int order = 0; order < 2; ++order) {
    // whlik is switched together with the slots so that both orders of fitting are covered. The
    // answers must not depend on the order: 5 - 3 = 2 degrees of freedom and 110.5 - 100 = 10.5.
    statresults::whlik = order == 0 ? 2 : 1;
    const std::size_t three = order == 0 ? 1 : 2;
    statresults::mlik[three] = 110.5;
    statresults::mpar[three] = 3;
    // The two slots are 1 and 2, so 3 minus one of them is the other.
    statresults::mlik[3 - three] = 100.0;
    statresults::mpar[3 - three] = 5;
    EXPECT_EQ(value_of("(stat-result \"df\")"), "2");
    EXPECT_NEAR(std::stod(value_of("(stat-result \"lrt\")")), 10.5, 1e-9);
  }
  statresults::pval = 0.125;
  statresults::statval[2] = 4.0;
  // Without an argument the p-value is returned, the same as for pval. The index 2 and the name
  // var both read statval[2]. An unknown index, name or list gives #f, not an error.
  EXPECT_NEAR(std::stod(value_of("(stat-result)")), 0.125, 1e-12);
  EXPECT_NEAR(std::stod(value_of("(stat-result 'pval)")), 0.125, 1e-12);
  EXPECT_NEAR(std::stod(value_of("(stat-result 2)")), 4.0, 1e-12);
  EXPECT_NEAR(std::stod(value_of("(stat-result \"var\")")), 4.0, 1e-12);
  EXPECT_EQ(value_of("(stat-result 4)"), "#f");
  EXPECT_EQ(value_of("(stat-result \"what\")"), "#f");
  EXPECT_EQ(value_of("(stat-result '(1))"), "#f");
}

TEST_F(SchemeLoci, PassCommand) {
  // The command buffer keeps a fixed length filled with blanks, and a command is left waiting in
  // it to show where new text goes.
  iobuff::commands.assign(iobuff::line_length, ' ');
  text::assign(iobuff::commands, "later");
  const int level = iobuff::ilevel;
  iobuff::ilevel = 1;
  value_of("(pass-command \"sum\" \"tdt aff\" 3 0.5)");
  // The arguments are joined by semicolons, with numbers written out as text, and go in front of
  // what was waiting. The input level drops to 0 and the former level, 1, is kept in ilevold.
  EXPECT_EQ(std::string(text::rtrim(iobuff::commands)), "sum;tdt aff;3;0.500000000000;later");
  EXPECT_EQ(iobuff::ilevel, 0);
  EXPECT_EQ(iobuff::ilevold, 1);
  // Text that cannot fit the buffer queues nothing.
  const std::string before = iobuff::commands;
  EXPECT_NE(error_of("(pass-command (make-string 19990 #\\a))"), "<no error>");
  EXPECT_EQ(iobuff::commands, before);
  // The buffer and the input level are global, so both are put back for the tests that follow.
  iobuff::commands.assign(iobuff::line_length, ' ');
  iobuff::ilevel = level;
}
