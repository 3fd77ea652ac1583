// Typed table cells and sparse contingency tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "foundations/contingency_table.hpp"
#include "foundations/outstream.hpp"
#include "foundations/table_cell_type.hpp"
#include "foundations/units.hpp"
#include "foundations/basics.hpp"

namespace {

using contingency_table::Table_data;
using table_cell_type::Table_cell;
namespace tc = table_cell_type;
namespace ct = contingency_table;

// Tuples and cells are built through these four helpers. The kind of a cell follows from which
// optional values are handed over: an integer alone gives kind 1.
Table_cell int_cell(std::int32_t v) {
  Table_cell c;
  tc::set_table_cell(c, v);
  return c;
}
// The integer slot has to be passed as nullopt. If a number stood there, the cell would not be a
// plain real of kind 2.
Table_cell real_cell(double v) {
  Table_cell c;
  tc::set_table_cell(c, std::nullopt, v);
  return c;
}
// Text alone gives kind 3. This holds for blank text too, so text_cell("") is not the same as a
// default Table_cell, which has kind 0.
Table_cell text_cell(std::string_view s) {
  Table_cell c;
  tc::set_table_cell(c, std::nullopt, std::nullopt, s);
  return c;
}
// An integer together with a text gives kind 4, a number that carries a label. It is ordered by
// its number and printed by its label, as the order and writing cases show.
Table_cell label_cell(std::int32_t v, std::string_view s) {
  Table_cell c;
  tc::set_table_cell(c, v, std::nullopt, s);
  return c;
}

std::string captured(const std::function<void()>& f) {
  // Flushing first keeps text still buffered from earlier output out of the capture.
  units::flush_all();
  testing::internal::CaptureStdout();
  f();
  // The second flush must come before the capture is read, since text still held in a buffer would
  // be absent from the returned string.
  units::flush_all();
  return testing::internal::GetCapturedStdout();
}

// A one-dimension table of reals filled with the values given, count 1 each.
Table_data reals_table(std::initializer_list<double> values) {
  Table_data t;
  ct::setup_table(1, 10, t);
  // Tuples count from 1, so element 0 is a filler and the value sits in element 1. Repeated values
  // raise a count instead of adding a tuple.
  for (double v : values) ct::insert_table(1, {0.0, v}, t, 1);
  return t;
}

// ---------------------------------------------------------------- cells

TEST(TableCell, SettingPicksTheKind) {
  // Blanks at both ends are dropped before the text is stored: the seven characters of "  male "
  // become "male", and slen is 4.
  Table_cell c = label_cell(7, "  male ");
  EXPECT_EQ(c.celltype, 4);
  EXPECT_EQ(c.ivalue, 7);
  EXPECT_EQ(c.svalue, "male");
  EXPECT_EQ(c.slen, 4);

  // Setting again drops the old text.
  tc::set_table_cell(c, 3);
  EXPECT_EQ(c.celltype, 1);
  EXPECT_EQ(c.ivalue, 3);
  EXPECT_EQ(c.slen, 0);
  EXPECT_TRUE(c.svalue.empty());

  // Setting a cell replaces the whole cell. The integer 3 from the step before must be back at 0,
  // or a later reader could take a stale value from a real cell.
  tc::set_table_cell(c, std::nullopt, 2.5);
  EXPECT_EQ(c.celltype, 2);
  EXPECT_EQ(c.rvalue, 2.5);
  EXPECT_EQ(c.ivalue, 0);

  // Three blanks trim down to nothing, but a text was given, so the kind is 3 with length 0.
  tc::set_table_cell(c, std::nullopt, std::nullopt, "   ");
  EXPECT_EQ(c.celltype, 3);
  EXPECT_EQ(c.slen, 0);

  // With no value given at all the cell returns to kind 0, the state of a default Table_cell.
  tc::set_table_cell(c);
  EXPECT_EQ(c.celltype, 0);
  EXPECT_EQ(tc::get_table_cell_type(c), 0);
}

// Cells have value semantics: b is taken before a is overwritten, so it must keep "abc". If the
// two shared their text, changing one tuple would alter another. copystring also trims and keeps
// slen in step with the text.
TEST(TableCell, CopyingACellCopiesItsText) {
  Table_cell a = text_cell("abc");
  Table_cell b = a;
  tc::copystring(" xy ", a);
  EXPECT_EQ(b.svalue, "abc");
  EXPECT_EQ(a.svalue, "xy");
  EXPECT_EQ(a.slen, 2);
}

// The order is partial. Plain integers and reals compare by value but are never equal across
// kinds, so 3 and 3.0 are neither below, above nor equal. A labelled integer compares by value
// with another labelled one and has no order against a plain integer or a real. Code must
// therefore not conclude equality from "not less and not greater".
TEST(TableCell, Order) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct {
    const char* what;
    Table_cell a, b;
    bool lt, gt, eq;
  } cases[] = {
      {"empty, empty", Table_cell{}, Table_cell{}, false, false, true},
      {"empty below an integer", Table_cell{}, int_cell(-5), true, false, false},
      {"empty below an empty text", Table_cell{}, text_cell(""), true, false, false},
      {"integers", int_cell(2), int_cell(3), true, false, false},
      {"real 2.5 below integer 3", int_cell(3), real_cell(2.5), false, true, false},
      {"integer 3 and real 3.0 differ in kind", int_cell(3), real_cell(3.0), false, false, false},
      {"reals", real_cell(-1.5), real_cell(-1.25), true, false, false},
      {"equal reals", real_cell(0.5), real_cell(0.5), false, false, true},
      {"NaN equals nothing", real_cell(nan), real_cell(nan), false, false, false},
      {"labelled integers by value", label_cell(2, "zz"), label_cell(3, "aa"), true, false, false},
      {"labelled and plain integer", label_cell(2, "m"), int_cell(5), false, false, false},
      {"labelled and real", label_cell(2, "m"), real_cell(0.5), false, false, false},
      {"numbers below texts", real_cell(1e300), text_cell("0"), true, false, false},
      {"labelled below texts", label_cell(9, "z"), text_cell("a"), true, false, false},
      {"empty text above a number", text_cell("   "), int_cell(100), false, true, false},
      {"empty text below a text", text_cell(""), text_cell("a"), true, false, false},
      {"prefix below", text_cell("ab"), text_cell("abc"), true, false, false},
      {"byte order: B below a", text_cell("B"), text_cell("a"), true, false, false},
      {"bytes unsigned", text_cell("\xe9"), text_cell("z"), false, true, false},
      {"equal texts", text_cell(" ab"), text_cell("ab "), false, false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tc::table_cell_lt(c.a, c.b), c.lt) << c.what;
    EXPECT_EQ(tc::table_cell_gt(c.a, c.b), c.gt) << c.what;
    EXPECT_EQ(tc::table_cell_eq(c.a, c.b), c.eq) << c.what;
    // Inequality is the plain negation of equality, so unordered pairs count as different. NaN
    // against itself gives true here, as does integer 3 against real 3.0.
    EXPECT_EQ(tc::table_cell_ne(c.a, c.b), !c.eq) << c.what;
    // The order is a mirror image from the other side.
    EXPECT_EQ(tc::table_cell_lt(c.b, c.a), c.gt) << c.what;
  }
}

// A width of -1 means no width was asked for. Reals then take 12 columns: four significant digits
// followed by four blanks, the place an exponent would fill, so 2.25 becomes three blanks, "2.250"
// and four blanks. Whole reals skip this form and print as integers. Numbers are right-aligned and
// texts left-aligned.
TEST(TableCell, Writing) {
  struct {
    const char* what;
    Table_cell c;
    int width;
    const char* want;  // after the separator
  } cases[] = {
      {"integer, no width", int_cell(-42), -1, "-42"},
      {"integer in 5", int_cell(42), 5, "   42"},
      {"whole real in 6", real_cell(2.0), 6, "     2"},
      {"whole real, no width", real_cell(basics::missing_real), -1, "-9999"},
      {"real, no width", real_cell(2.25), -1, "   2.250    "},
      {"4 digits: 0.125", real_cell(0.125), -1, "  0.1250    "},
      {"4 digits: 12.25", real_cell(12.25), -1, "   12.25    "},
      {"4 digits: 123.45", real_cell(123.45), -1, "   123.5    "},
      {"4 digits: 1234.4", real_cell(1234.4), -1, "   1234.    "},
      {"exponent form above 10000", real_cell(12345.6), -1, "  0.1235E+05"},
      {"exponent form below 0.1", real_cell(0.05), -1, "  0.5000E-01"},
      {"real in a field of 14", real_cell(2.25), 14, "     2.250    "},
      // Too wide for max(6, width): the digits stay, right-aligned.
      {"real too wide for 6", real_cell(2.25), 6, " 2.250"},
      {"real in max(6, 3)", real_cell(-12.5), 3, "-12.50"},
      {"text padded", text_cell("ab"), 4, "ab  "},
      {"text, no width", text_cell("ab"), -1, "ab"},
      {"text longer than the width", text_cell("abcdef"), 3, "abcdef"},
      {"labelled integer shows its label", label_cell(2, "male"), 6, "male  "},
      {"empty, no width", Table_cell{}, -1, " . "},
      {"empty in 4", Table_cell{}, 4, "  . "},
  };
  for (const auto& c : cases) {
    // The bar is a separator that cannot be mistaken for padding, and false suppresses the line
    // end, so leading and trailing blanks of the field are compared exactly.
    std::string out = captured([&] { tc::write_table_cell(c.c, c.width, '|', false); });
    EXPECT_EQ(out, std::string("|") + c.want) << c.what;
  }
  // The default separator is a blank and the default ends the line.
  EXPECT_EQ(captured([] { tc::write_table_cell(real_cell(2.0), 6); }), "      2\n");
  // The two leading blanks have different sources: one is the default separator, the other belongs
  // to the " . " that stands for an empty cell.
  EXPECT_EQ(captured([] { tc::write_table_cell(Table_cell{}); }), "  . \n");
  EXPECT_EQ(captured([] { tc::write_table_cell(units::screen, int_cell(5), -1, ' ', true); }), " 5\n");
}

// A text gives an integer if it is a whole number that fits 32 bits, otherwise 0. The real reading
// is wider: "1.5" gives 0 and 1.5, and "99999999999" gives 0 but keeps its value as a real. A D
// exponent works like E. Text that is no number, or the one of 81 digits, gives 0 both ways.
TEST(TableCell, Reading) {
  std::int32_t i = -1;
  double r = -1;
  struct {
    Table_cell c;
    std::int32_t want_i;
    double want_r;
  } cases[] = {
      {Table_cell{}, 0, 0.0},
      {int_cell(-7), -7, -7.0},
      {label_cell(12, "x"), 12, 12.0},
      {real_cell(3.75), 3, 3.75},
      {text_cell("42"), 42, 42.0},
      {text_cell("-42"), -42, -42.0},
      {text_cell("1.5"), 0, 1.5},
      {text_cell("2.5e1"), 0, 25.0},
      {text_cell("2.5D-1"), 0, 0.25},
      {text_cell(".5"), 0, 0.5},
      {text_cell("abc"), 0, 0.0},
      {text_cell("12a"), 0, 0.0},
      {text_cell("99999999999"), 0, 99999999999.0},
      {text_cell(""), 0, 0.0},
      {text_cell(std::string(81, '7')), 0, 0.0},
  };
  for (const auto& c : cases) {
    // i and r carry over from one case to the next and start at -1, so an expected 0 shows that
    // the call wrote the 0 and did not leave the output alone.
    tc::get_table_cell(c.c, &i);
    EXPECT_EQ(i, c.want_i) << c.c.svalue;
    tc::get_table_cell(c.c, nullptr, &r);
    EXPECT_EQ(r, c.want_r) << c.c.svalue;
  }
  // Only the first output given is filled.
  i = 5;
  r = 5;
  tc::get_table_cell(int_cell(9), &i, &r);
  EXPECT_EQ(i, 9);
  EXPECT_EQ(r, 5.0);

  // The length of the string passed in acts as the field width and is kept. "male" is padded to 6,
  // "female" is cut to "fe" in a string of 2, and an integer cell, having no text, fills the field
  // with blanks.
  std::string buf(6, 'x');
  tc::get_table_cell(label_cell(1, "male"), nullptr, nullptr, &buf);
  EXPECT_EQ(buf, "male  ");
  std::string small(2, 'x');
  tc::get_table_cell(text_cell("female"), nullptr, nullptr, &small);
  EXPECT_EQ(small, "fe");
  tc::get_table_cell(int_cell(3), nullptr, nullptr, &buf);
  EXPECT_EQ(buf, "      ");
}

// The integer test accepts digits alone. An empty text passes because it holds no character that
// is not a digit, while "-1" fails even though get_table_cell reads "-42" as an integer. A cell of
// another kind fails whatever its value.
TEST(TableCell, TextTests) {
  EXPECT_TRUE(tc::table_cell_string_int(text_cell("0123")));
  EXPECT_TRUE(tc::table_cell_string_int(text_cell("")));
  EXPECT_FALSE(tc::table_cell_string_int(text_cell("-1")));
  EXPECT_FALSE(tc::table_cell_string_int(text_cell("12a")));
  EXPECT_FALSE(tc::table_cell_string_int(int_cell(12)));

  // The accepted forms include a bare leading or trailing point, a D exponent and a blank between
  // digits, as in "1 5".
  for (const char* s : {"1.5", "-3", "+.5", "1e5", "2.5D-3", "7.", "1 5"})
    EXPECT_TRUE(tc::table_cell_string_numeric(text_cell(s))) << s;
  for (const char* s : {"abc", "1.2.3", "e5", "1x", "--1", "1e5x"})
    EXPECT_FALSE(tc::table_cell_string_numeric(text_cell(s))) << s;
  EXPECT_FALSE(tc::table_cell_string_numeric(real_cell(1.5)));

  EXPECT_TRUE(tc::table_cell_numeric(int_cell(1)));
  // An empty cell counts as numeric. Of the four kinds tried, plain text is the one refused, even
  // when it spells a number.
  EXPECT_TRUE(tc::table_cell_numeric(Table_cell{}));
  EXPECT_TRUE(tc::table_cell_numeric(label_cell(1, "a")));
  EXPECT_FALSE(tc::table_cell_numeric(text_cell("1")));
}

// Kind 4 to kind 2 and the unknown kind 9 both leave the cell as it was. Changing to kind 0 does
// take effect and clears the number and the text with it, so no old value remains behind an empty
// kind.
TEST(TableCell, KindChangesAndRealArrays) {
  Table_cell c = label_cell(4, "four");
  tc::set_table_cell_type(2, c);  // not a conversion the program makes: unchanged
  EXPECT_EQ(c.celltype, 4);
  tc::set_table_cell_type(9, c);
  EXPECT_EQ(c.celltype, 4);
  tc::set_table_cell_type(0, c);
  EXPECT_EQ(c.celltype, 0);
  EXPECT_EQ(c.ivalue, 0);
  EXPECT_EQ(c.slen, 0);

  std::vector<Table_cell> cells = {Table_cell{}, real_cell(1.5), int_cell(7), real_cell(-2.0)};
  std::vector<double> r;
  // The count of 3 refers to elements 1 to 3. The result is resized to 4, because its index 0 is a
  // filler just as in the input.
  tc::tc_r_array(3, cells, r);
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[1], 1.5);
  EXPECT_EQ(r[2], 0.0);  // an integer cell has no real value
  EXPECT_EQ(r[3], -2.0);
}

// ---------------------------------------------------------------- tables

TEST(ContingencyTable, SetupNamesTheDimensions) {
  Table_data t;
  ct::setup_table(3, 5, t);
  EXPECT_EQ(t.ndim, 3);
  EXPECT_EQ(ct::table_capacity(t), 5);
  EXPECT_EQ(t.colname[1].svalue, "V1");
  EXPECT_EQ(t.colname[3].svalue, "V3");
  EXPECT_EQ(t.colname[3].celltype, 3);
  // Column names lose trailing blanks but keep leading ones, unlike the text of a cell, which is
  // trimmed at both ends.
  ct::set_table_colname(2, "  age   ", t);
  EXPECT_EQ(t.colname[2].svalue, "  age");
  // Cleaning also gives up the storage and the names, so setup_table comes first if the table is
  // to be used again. zero_table is the call that keeps them.
  ct::clean_table(t);
  EXPECT_EQ(t.ndim, 0);
  EXPECT_EQ(ct::table_capacity(t), 0);
  EXPECT_TRUE(t.colname.empty());
}

// Two numberings are in play. cells is indexed by storage position, the order of first insertion;
// order[j] gives the storage index of the j-th tuple in sorted order; counts runs by sorted
// position. After inserting 2, 1, 2 the tuple (1) is stored second but sorted first, hence
// order[1] = 2 and counts[1] = 1. The index handed back is the storage one.
TEST(ContingencyTable, InsertKeepsSortedPositionsAndStorageOrder) {
  Table_data t;
  ct::setup_table(1, 10, t);
  std::int32_t idx = -1;
  ct::insert_table_cells(1, {Table_cell{}, real_cell(2)}, t, 1, &idx);
  EXPECT_EQ(idx, 1);
  ct::insert_table_cells(1, {Table_cell{}, real_cell(1)}, t, 1, &idx);
  EXPECT_EQ(idx, 2);  // the tuple (1) has storage index 2
  ct::insert_table_cells(1, {Table_cell{}, real_cell(2)}, t, 1, &idx);
  EXPECT_EQ(idx, 1);
  EXPECT_EQ(t.ncells, 2);
  EXPECT_EQ(t.order[1], 2);
  EXPECT_EQ(t.order[2], 1);
  EXPECT_EQ(t.counts[1], 1);
  EXPECT_EQ(t.counts[2], 2);
  EXPECT_EQ(t.total, 3);
  // An insertion that finds its tuple is a hit and one that adds a tuple is a miss. Here the
  // second 2 is the hit. The two tallies later decide how far the table grows.
  EXPECT_EQ(t.hits, 1);
  EXPECT_EQ(t.misses, 2);
  EXPECT_EQ(t.cells[2][1].rvalue, 1.0);
}

TEST(ContingencyTable, TuplesSortByDimensionsInTurn) {
  Table_data t;
  ct::setup_table(2, 2, t);
  const std::vector<std::pair<const char*, std::int32_t>> rows = {
      {"b", 1}, {"a", 2}, {"b", 0}, {"a", 1}, {"", 9}, {"a", 2}};
  // The capacity is 2 and five different tuples arrive, so the sorted order also has to survive
  // growth.
  for (const auto& [s, v] : rows) ct::insert_table_cells(2, {Table_cell{}, text_cell(s), int_cell(v)}, t, 1);
  ASSERT_EQ(t.ncells, 5);
  const std::vector<std::pair<std::string, std::int64_t>> want = {{"", 9}, {"a", 1}, {"a", 2}, {"b", 0}, {"b", 1}};
  for (std::size_t j = 1; j <= want.size(); ++j) {
    const auto& tup = t.cells[static_cast<std::size_t>(t.order[j])];
    EXPECT_EQ(tup[1].svalue, want[j - 1].first) << j;
    EXPECT_EQ(tup[2].ivalue, want[j - 1].second) << j;
  }
  EXPECT_EQ(t.counts[3], 2);  // (a, 2) twice
  EXPECT_EQ(t.total, 6);
  // Invariant: order is a permutation of the storage indices.
  std::vector<bool> seen(6, false);
  // Five marks in slots 1 to 5 that leave none of them unset mean no storage index occurs twice.
  // Slot 0 is a filler.
  for (std::int32_t j = 1; j <= t.ncells; ++j) seen[static_cast<std::size_t>(t.order[static_cast<std::size_t>(j)])] = true;
  for (std::size_t k = 1; k <= 5; ++k) EXPECT_TRUE(seen[k]);
}

TEST(ContingencyTable, Growth) {
  // Capacity 0: the first insertion grows the table by 10.
  Table_data t;
  ct::setup_table(1, 0, t);
  ct::insert_table(1, {0, 1.0}, t, 1);
  EXPECT_EQ(ct::table_capacity(t), 10);
  // The tallies restart when the table grows, and the insertion that caused the growth is then
  // counted, which leaves one miss.
  EXPECT_EQ(t.misses, 1);
  EXPECT_EQ(t.hits, 0);

  // Every insertion new: the next step is 500.
  for (int v = 2; v <= 10; ++v) ct::insert_table(1, {0, double(v)}, t, 1);
  // A table that is exactly full does not grow yet. Growth waits for the next new tuple, 11.0,
  // which makes 10 + 500 = 510.
  EXPECT_EQ(ct::table_capacity(t), 10);
  ct::insert_table(1, {0, 11.0}, t, 1);
  EXPECT_EQ(ct::table_capacity(t), 510);

  // Mostly repeats: 500 x 10 / 1000 = 5, raised to the minimum of 10.
  Table_data u;
  ct::setup_table(1, 10, u);
  for (int v = 1; v <= 10; ++v) ct::insert_table(1, {0, double(v)}, u, 1);
  // These 990 repeats need no room, so the full table stays at capacity 10. They shift the tallies
  // to 990 hits and 10 misses, which is what makes the next step small.
  for (int i = 0; i < 990; ++i) ct::insert_table(1, {0, 1.0}, u, 1);
  ct::insert_table(1, {0, 99.0}, u, 1);
  EXPECT_EQ(ct::table_capacity(u), 20);
  EXPECT_EQ(u.hits, 0);
  EXPECT_EQ(u.misses, 1);
  // The value 1.0 went in once in the first loop and 990 times in the second. The total adds the
  // nine other values and 99.0: 991 + 9 + 1 = 1001.
  EXPECT_EQ(u.counts[1], 991);
  EXPECT_EQ(u.total, 1001);

  // Growing by hand keeps the contents.
  ct::expand_table(5, u);
  EXPECT_EQ(ct::table_capacity(u), 25);
  EXPECT_EQ(u.ncells, 11);
  // Growing by hand restarts the tallies as well, and with no insertion following, misses stays at
  // 0.
  EXPECT_EQ(u.misses, 0);
  EXPECT_EQ(ct::search_table({Table_cell{}, real_cell(99.0)}, u), 11);
}

TEST(ContingencyTable, InsertingARowOfTheTableItselfWhileItGrows) {
  Table_data t;
  // With capacity 1 the first tuple fills the table, so adding "abd" forces the storage to grow
  // before its own row is passed back in.
  ct::setup_table(1, 1, t);
  ct::insert_table_cells(1, {Table_cell{}, text_cell("abc")}, t, 1);
  // A tuple taken from the table's own storage stays valid across growth.
  std::vector<Table_cell> other = {Table_cell{}, text_cell("abd")};
  ct::insert_table_cells(1, other, t, 1);
  ct::insert_table_cells(1, t.cells[1], t, 1);
  // The row equals a stored tuple, so the count of "abc" rises to 2 and no third tuple appears.
  EXPECT_EQ(t.ncells, 2);
  EXPECT_EQ(t.counts[1], 2);
}

// Emptying clears tuples, order, counts and tallies but keeps the column name and the capacity of
// 10, so the table can be refilled without another setup.
TEST(ContingencyTable, ZeroTableEmptiesForReuse) {
  Table_data t = reals_table({3, 1, 2});
  ct::set_table_colname(1, "x", t);
  ct::zero_table(t);
  EXPECT_EQ(t.ncells, 0);
  EXPECT_EQ(t.total, 0);
  EXPECT_EQ(t.hits, 0);
  EXPECT_EQ(t.misses, 0);
  EXPECT_EQ(t.order[1], 0);
  EXPECT_EQ(t.counts[3], 0);
  EXPECT_EQ(t.colname[1].svalue, "x");
  EXPECT_EQ(ct::table_capacity(t), 10);
  // The last argument is a weight: one insertion with 4 adds a single tuple and raises the total
  // by 4.
  ct::insert_table(1, {0, 5.0}, t, 4);
  EXPECT_EQ(t.ncells, 1);
  EXPECT_EQ(t.total, 4);
}

TEST(ContingencyTable, SearchAndIncrement) {
  Table_data t;
  ct::setup_table(2, 4, t);
  ct::insert_table_cells(2, {Table_cell{}, text_cell("b"), text_cell("y")}, t, 3);
  ct::insert_table_cells(2, {Table_cell{}, text_cell("a"), text_cell("x")}, t, 2);
  // The search returns the sorted position, not the storage index: (b, y) was stored first but
  // sorts after (a, x), so the answer is 2.
  EXPECT_EQ(ct::search_table({Table_cell{}, text_cell("b"), text_cell("y")}, t), 2);
  // incr_table takes that same sorted position, so a search result can be passed straight to it.
  // The count goes from 3 to 8 and the total from 5 to 10.
  ct::incr_table(2, t, 5);
  EXPECT_EQ(t.counts[2], 8);
  EXPECT_EQ(t.total, 10);

  std::int32_t pos = -1;
  // A failed search reports the tuple and returns 0, which cannot be a real position because
  // positions start at 1.
  std::string out = captured([&] { pos = ct::search_table({Table_cell{}, text_cell("a"), text_cell("z")}, t); });
  EXPECT_EQ(pos, 0);
  EXPECT_EQ(out, "Couldn't find  a z\n");
}

// Tied values share the mean of the ranks they cover: the total count below them plus (n + 1) / 2.
// In 3, 5, 5, 5, 8 the value 5 has one below it and n = 3, giving 1 + 2 = 3.
TEST(ContingencyTable, MidRanks) {
  Table_data t = reals_table({5, 3, 8, 5, 5});
  EXPECT_EQ(ct::findrank(3.0, t), 1.0);
  EXPECT_EQ(ct::findrank(5.0, t), 3.0);
  EXPECT_EQ(ct::findrank(8.0, t), 5.0);
  double r = 0;
  std::string out = captured([&] { r = ct::findrank(4.0, t); });
  // A value that is not in the table gets half the total as a neutral rank, here 5 / 2, along with
  // the message.
  EXPECT_EQ(r, 2.5);
  EXPECT_EQ(out, "ERROR: In findrank,  4 not in table!\n");

  // Three equal values after four smaller ones share rank 6.
  Table_data u = reals_table({1, 1, 2, 2, 7, 7, 7});
  EXPECT_EQ(ct::findrank(7.0, u), 6.0);

  // Cells, and a table of two dimensions.
  Table_data c;
  ct::setup_table(1, 4, c);
  for (const char* s : {"b", "a", "b"}) ct::insert_table_cells(1, {Table_cell{}, text_cell(s)}, c, 1);
  EXPECT_EQ(ct::findrank_cell(text_cell("a"), c), 1.0);
  EXPECT_EQ(ct::findrank_cell(text_cell("b"), c), 2.5);
  out = captured([&] { r = ct::findrank_cell(text_cell("q"), c); });
  EXPECT_EQ(r, 1.5);
  EXPECT_EQ(out, "ERROR: In findrank_cell,  q not in table!\n");

  Table_data two;
  ct::setup_table(2, 4, two);
  ct::insert_table(2, {0, 1.0, 2.0}, two, 3);
  // The value 1.0 does occur in the first dimension, yet ranks are defined for one dimension, so
  // the lookup is refused and the message names the dimensions. The fallback is 3 / 2, as one
  // tuple was inserted with count 3.
  out = captured([&] { r = ct::findrank_cell(real_cell(1.0), two); });
  EXPECT_EQ(r, 1.5);
  EXPECT_EQ(out, "ERROR: In findrank_cell,  1 not in table!\n      Table has  2 dimensions!\n");
  out = captured([&] { r = ct::findrank(9.5, two); });
  EXPECT_EQ(out, "ERROR: In findrank,  9.5 not in table!\n      Table has  2 dimensions!\n");
}

// A level is the position among the different values, so repeats do not shift it: 8 is level 3
// here, although its rank would be 4.
TEST(ContingencyTable, LevelNumbers) {
  Table_data t = reals_table({5, 3, 8, 5});
  EXPECT_EQ(ct::findlev(3.0, t), 1);
  EXPECT_EQ(ct::findlev(5.0, t), 2);
  EXPECT_EQ(ct::findlev(8.0, t), 3);
  std::int32_t lev = 0;
  // The missing value is an expected input. It maps to the integer missing code without a message,
  // before any complaint about absent values.
  EXPECT_EQ(captured([&] { lev = ct::findlev(basics::missing_real, t); }), "");
  EXPECT_EQ(lev, basics::missing);
  std::string out = captured([&] { lev = ct::findlev(4.0, t); });
  // An absent value yields level 1, which is also the level of 3.0. The message and the list of
  // levels are what tell the two apart.
  EXPECT_EQ(lev, 1);
  EXPECT_EQ(out, "ERROR: In findlev,  4 not in table!\n1 3\n2 5\n3 8\n");

  Table_data c;
  ct::setup_table(1, 4, c);
  for (const char* s : {"male", "female"}) ct::insert_table_cells(1, {Table_cell{}, text_cell(s)}, c, 1);
  EXPECT_EQ(ct::findlev_cell(text_cell("male"), c), 2);
  // For cells, the empty cell plays the part that the missing value plays for reals.
  EXPECT_EQ(captured([&] { lev = ct::findlev_cell(Table_cell{}, c); }), "");
  EXPECT_EQ(lev, basics::missing);
  out = captured([&] { lev = ct::findlev_cell(text_cell("x"), c); });
  EXPECT_EQ(lev, 1);
  EXPECT_EQ(out, "ERROR: In findlev_cell,  x not in table!\n1 female\n2 male\n");
}

TEST(ContingencyTable, SortTable) {
  Table_data t = reals_table({5, 3, 8, 3});
  // Sorting moves the tuples themselves, so storage and sorted positions coincide and order
  // becomes 1, 2, 3. The values were stored as 5, 3, 8 before.
  ct::sort_table(1, t);
  for (std::int32_t j = 1; j <= 3; ++j) EXPECT_EQ(t.order[static_cast<std::size_t>(j)], j);
  EXPECT_EQ(t.cells[1][1].rvalue, 3.0);
  EXPECT_EQ(t.cells[2][1].rvalue, 5.0);
  EXPECT_EQ(t.cells[3][1].rvalue, 8.0);
  EXPECT_EQ(t.counts[1], 2);  // counts are by sorted position already
  EXPECT_EQ(ct::findrank(8.0, t), 4.0);

  // In two dimensions whole tuples move, so the table stays searchable.
  Table_data u;
  ct::setup_table(2, 4, u);
  ct::insert_table(2, {0, 2.0, 10.0}, u, 1);
  ct::insert_table(2, {0, 1.0, 20.0}, u, 2);
  // The tuples were stored as (2, 10) and (1, 20). Both columns must change places together;
  // moving the first alone would produce (1, 10), a tuple that was never inserted.
  ct::sort_table(1, u);
  EXPECT_EQ(u.cells[1][1].rvalue, 1.0);
  EXPECT_EQ(u.cells[1][2].rvalue, 20.0);
  EXPECT_EQ(ct::search_table({Table_cell{}, real_cell(2.0), real_cell(10.0)}, u), 2);
}

TEST(ContingencyTable, MarginsAndDimensionCounts) {
  Table_data t;
  ct::setup_table(3, 4, t);
  ct::set_table_colname(2, "sex", t);
  ct::insert_table_cells(3, {Table_cell{}, text_cell("a"), int_cell(1), real_cell(0.5)}, t, 2);
  ct::insert_table_cells(3, {Table_cell{}, text_cell("b"), int_cell(2), real_cell(0.5)}, t, 3);
  ct::insert_table_cells(3, {Table_cell{}, text_cell("a"), int_cell(2), real_cell(1.5)}, t, 1);

  Table_data m;
  ct::setup_table(2, 2, m);
  // The list names the dimensions to keep, counted from element 1, and their order sets the order
  // in the result: dimension 3 of t becomes the first of m, dimension 2 the second. Names travel
  // along. m was set up for two tuples and receives three, so it grows.
  ct::marginal_table(2, {0, 3, 2}, t, m);
  EXPECT_EQ(m.colname[1].svalue, "V3");
  EXPECT_EQ(m.colname[2].svalue, "sex");
  ASSERT_EQ(m.ncells, 3);
  EXPECT_EQ(m.total, 6);
  EXPECT_EQ(ct::search_table({Table_cell{}, real_cell(0.5), int_cell(1)}, m), 1);
  EXPECT_EQ(m.counts[1], 2);
  EXPECT_EQ(m.counts[2], 3);
  EXPECT_EQ(m.counts[3], 1);

  EXPECT_EQ(ct::dim_table(1, t), 2);
  EXPECT_EQ(ct::dim_table(2, t), 2);
  EXPECT_EQ(ct::dim_table(3, t), 2);
  // dim_table counts the different values in one dimension. Dimensions run from 1 to 3 here, and a
  // number outside that range gives 0.
  EXPECT_EQ(ct::dim_table(0, t), 0);
  EXPECT_EQ(ct::dim_table(4, t), 0);
}

TEST(ContingencyTable, DenseCounts) {
  Table_data t;
  ct::setup_table(2, 4, t);
  ct::insert_table_cells(2, {Table_cell{}, text_cell("a"), text_cell("x")}, t, 2);
  ct::insert_table_cells(2, {Table_cell{}, text_cell("b"), text_cell("y")}, t, 3);
  Table_data rows, cols;
  ct::setup_table(1, 2, rows);
  ct::setup_table(1, 2, cols);
  ct::marginal_table(1, {0, 1}, t, rows);
  ct::marginal_table(1, {0, 2}, t, cols);
  // The fill value 77 shows which slots are written. Slots 1 to 4 hold the 2 by 2 grid, including
  // zeros for the pairs that never occur, and slot 0 is left alone.
  std::vector<std::int32_t> out(5, 77);
  EXPECT_EQ(captured([&] { ct::flat_table(rows, cols, t, out); }), "");
  EXPECT_EQ(out, (std::vector<std::int32_t>{77, 2, 0, 0, 3}));

  // A row table that misses a row of the table: the grid is shown.
  Table_data fewer;
  ct::setup_table(1, 2, fewer);
  ct::insert_table_cells(1, {Table_cell{}, text_cell("a")}, fewer, 1);
  // An empty vector is sized by the call: one row by two columns plus the unused slot 0 makes 3.
  std::vector<std::int32_t> small;
  std::string shown = captured([&] { ct::flat_table(fewer, cols, t, small); });
  EXPECT_EQ(small, (std::vector<std::int32_t>{0, 2, 0}));
  EXPECT_EQ(shown, " 1 :  2 0\n");
}

TEST(ContingencyTable, ColumnWidths) {
  Table_data t;
  ct::setup_table(4, 8, t);
  ct::set_table_colname(4, "trait", t);
  ct::insert_table_cells(4, {Table_cell{}, int_cell(7), real_cell(2.25), text_cell("bb"), real_cell(0.5)}, t, 1);
  ct::insert_table_cells(4, {Table_cell{}, int_cell(123), real_cell(150.5), label_cell(1, "female"), real_cell(0.01)}, t, 1);
  ct::insert_table_cells(4, {Table_cell{}, int_cell(0), real_cell(-0.5), Table_cell{}, real_cell(0.0)}, t, 1);
  std::vector<std::int32_t> w;
  ct::table_column_widths(t, w);
  ASSERT_EQ(w.size(), 5u);
  EXPECT_EQ(w[1], 3);  // 123
  EXPECT_EQ(w[2], 8);  // 6 + 2 for 150.5
  EXPECT_EQ(w[3], 6);  // "female"
  EXPECT_EQ(w[4], 6);  // 0.5: 6 + 0, over the name's 5

  // Negative numbers count their sign and digits: the missing value stays
  // readable in a column with a short name.
  Table_data m;
  ct::setup_table(2, 2, m);
  ct::insert_table_cells(2, {Table_cell{}, int_cell(basics::missing), real_cell(basics::missing_real)}, m, 1);
  ct::insert_table_cells(2, {Table_cell{}, int_cell(1), real_cell(-2.5)}, m, 1);
  ct::table_column_widths(m, w);
  // The sign counts: -9999 takes five columns. In the second column the whole real -9999 also
  // takes five, so -2.5 with its 7 sets the width.
  EXPECT_EQ(w[1], 5);
  EXPECT_EQ(w[2], 7);  // -2.5 in the general form: 7 + 0
}

// The printing tests change the global column separator. The fixture saves it before each test and
// puts it back afterwards, even when an expectation fails, so one test's separator cannot leak
// into the next.
class PrintTable : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = outstream::tabsep; }
  void TearDown() override { outstream::tabsep = saved_; }
  char saved_ = ' ';
};

TEST_F(PrintTable, TextsWithProportions) {
  outstream::tabsep = ' ';
  Table_data t;
  ct::setup_table(1, 4, t);
  ct::insert_table_cells(1, {Table_cell{}, text_cell("bb")}, t, 3);
  ct::insert_table_cells(1, {Table_cell{}, text_cell("a")}, t, 1);
  // Rows come out in sorted order although "bb" went in first. The bracketed figure is the count
  // over the total: 1 / 4 and 3 / 4.
  std::string out = captured([&] { ct::print_table(t); });
  EXPECT_EQ(out,
            "\n"
            " index  V1 Frequency\n"
            "------- -- ----------\n"
            "     1: a           1 (0.250)\n"
            "     2: bb          3 (0.750)\n"
            "           ----------\n"
            "Total               4\n");
}

TEST_F(PrintTable, RealsAndTheSecondStyle) {
  outstream::tabsep = '\t';
  Table_data t = reals_table({10, 2.5, 1, 2.5});
  // Style 2 replaces the proportions by the order of first insertion. The values arrived as 10,
  // 2.5, 1, so the sorted rows 1, 2.5, 10 show 3, 2, 1. The tab appears between columns, while the
  // total line is set with blanks.
  std::string out = captured([&] { ct::print_table(t, 2); });
  // Width 7 (6 + 1 for 10); whole values as integers, 2.5 with 4 digits.
  EXPECT_EQ(out,
            "\n"
            " index \tV1     \tFrequency\t  Presented\n"
            "-------\t-------\t----------\t ----------\n"
            "     1:\t      1\t         1   3\n"
            "     2:\t  2.500\t         2   2\n"
            "     3:\t     10\t         1   1\n"
            "                ----------\n"
            "Total                    4\n");
}

TEST_F(PrintTable, TotalOfOneShowsTheCount) {
  outstream::tabsep = ' ';
  Table_data t;
  ct::setup_table(2, 2, t);
  // The missing integer widens its column to 5, while the empty cell prints as a point in a column
  // that is 2 wide because of its name.
  ct::insert_table_cells(2, {Table_cell{}, int_cell(basics::missing), Table_cell{}}, t, 1);
  std::string out = captured([&] { ct::print_table(t); });
  EXPECT_EQ(out,
            "\n"
            " index  V1    V2 Frequency\n"
            "------- ----- -- ----------\n"
            "     1: -9999 .           1 (1.000)\n"
            "                 ----------\n"
            "Total                     1\n");
}

}  // namespace
