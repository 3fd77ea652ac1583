// Memory-report entries: the fixed columns of the header, five elements to a
// line, and entries that never read outside the array.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"

#include <string>
#include <vector>

#include "foundations/showcomponent.hpp"
#include "foundations/units.hpp"
#include "foundations/outstream.hpp"

namespace {

using kvtest::capture;

const std::string indent25(25, ' ');  // 8 + 2 + 1 + 12 + 1 + ":"

}  // namespace

TEST(ShowComponent, UnallocatedArrayShowsOnlyNameAndFlag) {
  std::vector<std::string> none;
  EXPECT_EQ(capture([&] { showcomponent::show_one_carray("loc", ":", 1, 5, false, none); }),
            "     loc  F\n");
  std::vector<int> inone;
  EXPECT_EQ(capture([&] { showcomponent::show_one_iarray("wloc", ":", 1, 5, false, inone); }),
            "    wloc  F\n");
}

TEST(ShowComponent, SevenIntegersWrapAfterFive) {
  std::vector<int> a = {0, 1, 2, 3, 44, 5, -6, 12345};
  EXPECT_EQ(capture([&] { showcomponent::show_one_iarray("loctyp", ":", 1, 7, true, a); }),
            "  loctyp  T           7 : 1 2 3 44 5\n" + indent25 + " -6 12345\n");
}

TEST(ShowComponent, ExactlyFiveElementsGiveOneLine) {
  std::vector<int> a = {0, 1, 2, 3, 4, 5, 6};
  EXPECT_EQ(capture([&] { showcomponent::show_one_iarray("locpos", ":", 1, 5, true, a); }),
            "  locpos  T           6 : 1 2 3 4 5\n");
}

TEST(ShowComponent, TextsAreQuotedWithoutTrailingBlanks) {
  std::vector<std::string> loc = {"", "rs1     ", "  lead", "        ", "x"};
  EXPECT_EQ(capture([&] { showcomponent::show_one_carray("loc", ":", 1, 4, true, loc); }),
            "     loc  T           4 : \"rs1\" \"  lead\" \"\" \"x\"\n");
}

TEST(ShowComponent, RealsInFreeFormat) {
  std::vector<double> map = {0.0, 1.5, -0.25, 100.0};
  EXPECT_EQ(capture([&] { showcomponent::show_one_farray("map", ":", 1, 3, true, map); }),
            "     map  T           3 : 1.5 -0.25 100\n");
}

TEST(ShowComponent, ArrayStartingAtZeroCountsSlotZero) {
  // num(0..nped) of a record with two pedigrees: three elements.
  std::vector<int> num = {0, 4, 9};
  EXPECT_EQ(capture([&] { showcomponent::show_one_iarray("num", ": (0)", 0, 2, true, num, 0); }),
            "     num  T           3 : (0) 0 4 9\n");
}

TEST(ShowComponent, RangeIsKeptInsideTheArray) {
  std::vector<int> a = {0, 7, 8};
  // A range past either end shows only the elements that exist.
  EXPECT_EQ(capture([&] { showcomponent::show_one_iarray("fa", ":", -3, 10, true, a); }),
            "      fa  T           2 : 7 8\n");
  // An empty range, and an allocated array of no elements, show the header.
  EXPECT_EQ(capture([&] { showcomponent::show_one_iarray("fa", ":", 2, 1, true, a); }),
            "      fa  T           2 :\n");
  std::vector<int> empty;
  EXPECT_EQ(capture([&] { showcomponent::show_one_iarray("mo", ":", 1, 5, true, empty); }),
            "      mo  T           0 :\n");
}

TEST(ShowComponent, GoesToTheScreenWhateverTheOutputStream) {
  int saved = outstream::outstr;
  outstream::outstr = 11;  // no file open there: anything sent to it is lost
  std::vector<int> a = {0, 1};
  std::string out = capture([&] { showcomponent::show_one_iarray("sex", ":", 1, 1, true, a); });
  outstream::outstr = saved;
  EXPECT_EQ(out, "     sex  T           1 : 1\n");
}
