/*
 * Counts how often each distinct tuple of cells occurs, keeping the tuples searchable in sorted
 * order. New tuples are appended as rows of cells; order lists the row numbers by sorted position,
 * and counts runs parallel to order, not to the rows. Insertion finds the place by binary search
 * and shifts only these two arrays. Ranks, levels, margins, the flat grid and the printed table
 * are then read off by walking the sorted positions. Everything is 1-based with element 0 unused,
 * and setup_table must come before the first insertion.
 */
#include "foundations/contingency_table.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <utility>

#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "foundations/units.hpp"

namespace contingency_table {

using table_cell_type::table_cell_gt;
using table_cell_type::table_cell_lt;
using table_cell_type::write_table_cell;

namespace {

using units::out_of_memory;

// -1, 0 or 1 as tuple a is below, the same as, or above tuple b over
// dimensions 1..ndim; the first dimension that decides decides.
int compare_tuples(const std::vector<Table_cell>& a, const std::vector<Table_cell>& b, std::int32_t ndim) {
  // Earlier dimensions weigh more: (1, 5) is below (1, 7) and both are below (2, 0). flat_table
  // relies on this order, in which the last dimension varies fastest.
  for (std::int32_t d = 1; d <= ndim; ++d) {
    if (table_cell_lt(a[static_cast<std::size_t>(d)], b[static_cast<std::size_t>(d)])) return -1;
    if (table_cell_gt(a[static_cast<std::size_t>(d)], b[static_cast<std::size_t>(d)])) return 1;
  }
  return 0;
}

// Equality is taken from the ordering itself, so it agrees with what compare_tuples calls the
// same.
bool same_cell(const Table_cell& a, const Table_cell& b) { return !table_cell_lt(a, b) && !table_cell_gt(a, b); }

// Binary search over the sorted positions: found gives the position, not
// found the position where the tuple belongs.
std::int32_t locate(const std::vector<Table_cell>& tuple, const Table_data& t, bool& found) {
  // When the search fails, lo ends at the first position whose tuple is above the one sought, or
  // at ncells + 1. With 10, 20, 30 stored, 25 moves lo to 3 and then hi to 2, so 3 is returned and
  // 30 will have to move up.
  std::int32_t lo = 1, hi = t.ncells;
  while (lo <= hi) {
    std::int32_t mid = lo + (hi - lo) / 2;
    const auto& stored = t.cells[static_cast<std::size_t>(t.order[static_cast<std::size_t>(mid)])];
    int c = compare_tuples(tuple, stored, t.ndim);
    if (c > 0) {
      lo = mid + 1;
    } else if (c < 0) {
      hi = mid - 1;
    } else {
      found = true;
      return mid;
    }
  }
  found = false;
  return lo;
}

// The tuple may be longer than needed, as the scratch tuple of insert_table can be, but it must
// have elements 1 to ndim. A table emptied by clean_table has ndim 0 and fits nothing.
bool tuple_fits(const std::vector<Table_cell>& tuple, const Table_data& t) {
  return t.ndim >= 1 && tuple.size() >= static_cast<std::size_t>(t.ndim) + 1 &&
         t.cells.size() == t.order.size();
}

// The first-dimension cell at sorted position j. The caller must make sure that j is within 1 to
// ncells and that the table has at least one dimension.
const Table_cell& level_cell(const Table_data& t, std::int32_t j) {
  return t.cells[static_cast<std::size_t>(t.order[static_cast<std::size_t>(j)])][1];
}

void dimension_line(const Table_data& t) {
  if (t.ndim > 1) outstream::screen_line("      Table has " + formatter::free_int(t.ndim) + " dimensions!");
}

void list_levels(const Table_data& t) {
  for (std::int32_t j = 1; j <= t.ncells; ++j) {
    outstream::screen(formatter::iw(j, 0));
    write_table_cell(units::screen, level_cell(t, j));
  }
}

// Zero counts as one digit. The argument is unsigned so that the magnitude of the lowest negative
// integer fits too.
std::int32_t count_digits(std::uint64_t v) {
  std::int32_t n = 1;
  while (v >= 10) {
    v /= 10;
    ++n;
  }
  return n;
}

// Print width of one stored value, 0 when it does not count.
std::int32_t value_width(const Table_cell& c) {
  switch (c.celltype) {
    case table_cell_type::cell_text:
    case table_cell_type::cell_labelled: return c.slen;
    case table_cell_type::cell_integer:
      // A positive 123 takes 3. For negative values the magnitude is formed by unsigned
      // subtraction, which cannot overflow: -12 gives 12, so 1 + 2 = 3.
      if (c.ivalue > 0) return count_digits(static_cast<std::uint64_t>(c.ivalue));
      // A negative number needs its sign and digits (the missing value
      // in a column with a short name would otherwise not fit).
      if (c.ivalue < 0) return 1 + count_digits(0 - static_cast<std::uint64_t>(c.ivalue));
      return 0;
    case table_cell_type::cell_real: {
      double v = c.rvalue;
      // Zero, infinities and NaN are left out before the logarithm, which has no usable integer
      // part for them.
      if (!std::isfinite(v) || v == 0.0) return 0;
      // The width grows with the power of ten: 123.4 has a logarithm of about 2.09, giving 6 + 2 =
      // 8. Values below 1 give less, such as 5 for 0.05.
      if (v > 0) return 6 + static_cast<std::int32_t>(std::trunc(std::log10(v)));
      // A negative whole number needs just its sign and digits, so -4 takes 2. The bound keeps the
      // cast within 64 bits; other negative values go by the logarithm, -2.5 giving 7.
      if (v == std::trunc(v) && v > -9.0e18)
        return 1 + count_digits(static_cast<std::uint64_t>(-static_cast<std::int64_t>(v)));
      return 7 + static_cast<std::int32_t>(std::trunc(std::log10(-v)));
    }
  }
  return 0;
}

}  // namespace

// One less than the length of order, as element 0 is not used; a table without storage has
// capacity 0.
std::int32_t table_capacity(const Table_data& table) {
  return table.order.empty() ? 0 : static_cast<std::int32_t>(table.order.size() - 1);
}

// Any earlier contents are replaced. Negative sizes are taken as 0, and a capacity of 0 is allowed
// because insertion expands the table when needed. The columns are called V1, V2 and so on until
// set_table_colname changes them.
void setup_table(std::int32_t ndim, std::int32_t capacity, Table_data& table) {
  if (ndim < 0) ndim = 0;
  if (capacity < 0) capacity = 0;
  table.ndim = ndim;
  table.ncells = table.total = table.hits = table.misses = 0;
  try {
    table.colname.assign(static_cast<std::size_t>(ndim) + 1, Table_cell{});
    for (std::int32_t d = 1; d <= ndim; ++d)
      table_cell_type::set_table_cell(table.colname[static_cast<std::size_t>(d)], std::nullopt, std::nullopt,
                                      "V" + std::to_string(d));
    table.cells.assign(static_cast<std::size_t>(capacity) + 1,
                       std::vector<Table_cell>(static_cast<std::size_t>(ndim) + 1));
    table.order.assign(static_cast<std::size_t>(capacity) + 1, 0);
    table.counts.assign(static_cast<std::size_t>(capacity) + 1, 0);
  } catch (const std::bad_alloc&) {
    out_of_memory();
  }
}

// Leaves a table of no dimensions that refuses insertions until setup_table is called again.
void clean_table(Table_data& table) {
  table.colname = {};
  table.cells = {};
  table.order = {};
  table.counts = {};
  table.ndim = table.ncells = table.total = table.hits = table.misses = 0;
}

// Empties the table for another round of counting with the same dimensions, column names and
// capacity. The old cells stay in their rows but are out of reach with ncells at 0, and later
// insertions overwrite them.
void zero_table(Table_data& table) {
  for (std::int32_t j = 1; j <= table.ncells; ++j) {
    table.order[static_cast<std::size_t>(j)] = 0;
    table.counts[static_cast<std::size_t>(j)] = 0;
  }
  table.ncells = table.total = table.hits = table.misses = 0;
}

// Adds room for extra tuples; the stored ones keep their rows and positions.
void expand_table(std::int32_t extra, Table_data& table) {
  if (extra < 0) extra = 0;
  std::size_t n = static_cast<std::size_t>(table_capacity(table)) + static_cast<std::size_t>(extra) + 1;
  try {
    table.cells.resize(n, std::vector<Table_cell>(static_cast<std::size_t>(table.ndim) + 1));
    table.order.resize(n, 0);
    table.counts.resize(n, 0);
  } catch (const std::bad_alloc&) {
    out_of_memory();
  }
  // Starting the two counters afresh makes the next growth step depend on the insertions since
  // this one, not on the whole history.
  table.hits = 0;
  table.misses = 0;
}

// The number handed back through index is the row in cells, not the sorted position. It stays the
// same while later tuples are inserted, but sort_table renumbers the rows. A tuple that does not
// fit is reported, counts nowhere and gives index 0.
void insert_table_cells(std::int32_t ndim, const std::vector<Table_cell>& tuple, Table_data& table,
                        std::int32_t count, std::int32_t* index) {
  if (ndim != table.ndim || !tuple_fits(tuple, table)) {
    outstream::screen_line("ERROR: In insert_table_cells, a tuple of " + formatter::iw(ndim, 0) +
                           " cells does not fit a table of " + formatter::iw(table.ndim, 0) + " dimensions!");
    if (index) *index = 0;
    return;
  }
  bool found = false;
  std::int32_t pos = locate(tuple, table, found);
  if (found) {
    ++table.hits;
    table.total += count;
    table.counts[static_cast<std::size_t>(pos)] += count;
    if (index) *index = table.order[static_cast<std::size_t>(pos)];
    return;
  }
  if (table.ncells >= table_capacity(table)) {
    // A tuple that is one of the table's own rows would move with the growth.
    const std::vector<Table_cell>* rows = table.cells.data();
    // std::less gives a defined order even for pointers into different arrays, which the plain <
    // operator does not promise.
    std::less<const void*> below;
    if (!below(&tuple, rows) && below(&tuple, rows + table.cells.size())) {
      std::vector<Table_cell> copy = tuple;
      insert_table_cells(ndim, copy, table, count, index);
      return;
    }
    // Grow in steps sized by the recent share of new tuples.
    std::int64_t seen = static_cast<std::int64_t>(table.misses) + table.hits;
    // With 30 new tuples among the last 100 insertions the step is 500 * 30 / 100 = 150. It is 500
    // when all were new and at least 10 in any case. The 64-bit product cannot overflow.
    std::int64_t step = seen > 0 ? 500 * static_cast<std::int64_t>(table.misses) / seen : 0;
    expand_table(static_cast<std::int32_t>(step > 10 ? step : 10), table);
  }
  table.total += count;
  ++table.misses;
  // Runs from the end downwards so that no entry is overwritten before it has moved: with 3 tuples
  // and pos 2, entry 3 goes to 4 and then 2 to 3. Both arrays must shift together, or counts would
  // belong to other tuples. The earlier growth leaves pos valid, as it only adds entries at the
  // end.
  for (std::int32_t j = table.ncells; j >= pos; --j) {
    table.order[static_cast<std::size_t>(j) + 1] = table.order[static_cast<std::size_t>(j)];
    table.counts[static_cast<std::size_t>(j) + 1] = table.counts[static_cast<std::size_t>(j)];
  }
  ++table.ncells;
  table.order[static_cast<std::size_t>(pos)] = table.ncells;
  table.counts[static_cast<std::size_t>(pos)] = count;
  auto& row = table.cells[static_cast<std::size_t>(table.ncells)];
  for (std::int32_t d = 1; d <= ndim; ++d) row[static_cast<std::size_t>(d)] = tuple[static_cast<std::size_t>(d)];
  if (index) *index = table.ncells;
}

namespace {
// Workspace of insert_table: one scratch tuple for all calls, so that
// tabulating a long file allocates nothing per line.
std::vector<Table_cell> insert_tuple;
}  // namespace

// Wraps the numbers as real cells and passes them to insert_table_cells. Values are 1-based too,
// and those lacking at the end count as 0.0. As the scratch tuple is shared, two calls must not
// run at the same time.
void insert_table(std::int32_t ndim, const std::vector<double>& values, Table_data& table, std::int32_t count) {
  auto& tuple = insert_tuple;
  if (ndim < 0) ndim = 0;
  // The scratch tuple only grows; a table of fewer dimensions uses its first elements.
  if (tuple.size() < static_cast<std::size_t>(ndim) + 1) tuple.resize(static_cast<std::size_t>(ndim) + 1);
  for (std::int32_t d = 1; d <= ndim; ++d) {
    Table_cell& c = tuple[static_cast<std::size_t>(d)];
    c.celltype = table_cell_type::cell_real;
    c.ivalue = 0;
    c.slen = 0;
    c.rvalue = static_cast<std::size_t>(d) < values.size() ? values[static_cast<std::size_t>(d)] : 0.0;
  }
  insert_table_cells(ndim, tuple, table, count);
}

// Gives the sorted position, which is what incr_table expects, and not the row number that
// insert_table_cells hands back. A later insertion may shift it. A tuple not found is printed and
// gives 0, which incr_table ignores.
std::int32_t search_table(const std::vector<Table_cell>& tuple, const Table_data& table) {
  bool found = false;
  std::int32_t pos = 0;
  if (tuple_fits(tuple, table)) pos = locate(tuple, table, found);
  if (found) return pos;
  outstream::screen("Couldn't find ");
  for (std::int32_t d = 1; d <= table.ndim && static_cast<std::size_t>(d) < tuple.size(); ++d)
    write_table_cell(units::screen, tuple[static_cast<std::size_t>(d)], -1, ' ', false);
  outstream::screen_line();
  return 0;
}

// Adds to a tuple already stored, keeping total equal to the sum of the counts. hits is left
// alone, so these additions do not affect the growth step.
void incr_table(std::int32_t j, Table_data& table, std::int32_t n) {
  if (j < 1 || j > table.ncells) return;
  table.counts[static_cast<std::size_t>(j)] += n;
  table.total += n;
}

void set_table_colname(std::int32_t dim, std::string_view name, Table_data& table) {
  if (dim < 1 || dim > table.ndim || table.colname.size() <= static_cast<std::size_t>(dim)) return;
  Table_cell& c = table.colname[static_cast<std::size_t>(dim)];
  table_cell_type::set_table_cell(c);
  c.celltype = table_cell_type::cell_text;
  c.svalue.assign(text::rtrim(name));
  // This length is the least width that table_column_widths gives the column.
  c.slen = static_cast<std::int32_t>(c.svalue.size());
}

// Tied values share the mean of the ranks they cover. With counts 2 and 3, the first value gets 0
// + 3 / 2 = 1.5 and the second 2 + 4 / 2 = 4, the mean of ranks 3, 4 and 5. A value not in the
// table is reported and gets half the total.
double findrank(double value, const Table_data& table) {
  std::int64_t before = 0;
  if (table.ndim >= 1) {
    for (std::int32_t j = 1; j <= table.ncells; ++j) {
      std::int32_t n = table.counts[static_cast<std::size_t>(j)];
      if (level_cell(table, j).rvalue == value) return static_cast<double>(before) + (n + 1) / 2.0;
      before += n;
    }
  }
  outstream::screen_line("ERROR: In findrank, " + formatter::free_real(value) + " not in table!");
  dimension_line(table);
  return table.total / 2.0;
}

// Ranks as findrank does, but compares whole cells, so text levels can be ranked too. A table that
// does not have exactly one dimension goes straight to the error message.
double findrank_cell(const Table_cell& cell, const Table_data& table) {
  if (table.ndim == 1) {
    std::int64_t before = 0;
    for (std::int32_t j = 1; j <= table.ncells; ++j) {
      std::int32_t n = table.counts[static_cast<std::size_t>(j)];
      if (table_cell_type::table_cell_eq(level_cell(table, j), cell))
        return static_cast<double>(before) + (n + 1) / 2.0;
      before += n;
    }
  }
  outstream::screen("ERROR: In findrank_cell, ");
  write_table_cell(units::screen, cell, -1, ' ', false);
  outstream::screen_line(" not in table!");
  dimension_line(table);
  return table.total / 2.0;
}

// The level is the sorted position of the value. A missing value stays missing without a message;
// an unknown one is reported with the list of levels and gets level 1, so the result alone does
// not tell it from the first level.
std::int32_t findlev(double value, const Table_data& table) {
  if (value == basics::missing_real) return basics::missing;
  if (table.ndim >= 1)
    for (std::int32_t j = 1; j <= table.ncells; ++j)
      if (level_cell(table, j).rvalue == value) return j;
  outstream::screen_line("ERROR: In findlev, " + formatter::free_real(value) + " not in table!");
  if (table.ndim >= 1) list_levels(table);
  return 1;
}

std::int32_t findlev_cell(const Table_cell& cell, const Table_data& table) {
  if (cell.celltype == table_cell_type::cell_empty) return basics::missing;
  if (table.ndim == 1)
    for (std::int32_t j = 1; j <= table.ncells; ++j)
      if (table_cell_type::table_cell_eq(level_cell(table, j), cell)) return j;
  outstream::screen("ERROR: In findlev_cell, ");
  write_table_cell(units::screen, cell, -1, ' ', false);
  outstream::screen_line(" not in table!");
  dimension_line(table);
  if (table.ndim >= 1) list_levels(table);
  return 1;
}

// Puts the rows themselves into sorted order, after which row number and sorted position agree.
// The counts already go by position and need no move. Row numbers handed out before are no longer
// valid.
void sort_table(std::int32_t dim, Table_data& table) {
  if (dim < 1 || dim > table.ndim) return;
  // Whole tuples move, so that a table of several dimensions stays whole;
  // for one dimension this is exactly the sorting of that dimension.
  std::vector<std::vector<Table_cell>> sorted(static_cast<std::size_t>(table.ncells) + 1);
  // The rows pass through a second array because writing straight into cells could overwrite a row
  // that is still to be moved.
  for (std::int32_t j = 1; j <= table.ncells; ++j)
    sorted[static_cast<std::size_t>(j)] =
        std::move(table.cells[static_cast<std::size_t>(table.order[static_cast<std::size_t>(j)])]);
  for (std::int32_t j = 1; j <= table.ncells; ++j) {
    table.cells[static_cast<std::size_t>(j)] = std::move(sorted[static_cast<std::size_t>(j)]);
    table.order[static_cast<std::size_t>(j)] = j;
  }
}

// Sums the counts over the dimensions not named in dims, whose entries start at element 1. Tuples
// (1, 1) counted 4 and (1, 2) counted 6 give 10 for level 1 of the first dimension. The margin
// must have been set up with m dimensions; it is not emptied here, so counts add to those it
// holds.
void marginal_table(std::int32_t m, const std::vector<std::int32_t>& dims, const Table_data& table,
                    Table_data& margin) {
  bool ok = m >= 1 && margin.ndim == m && dims.size() >= static_cast<std::size_t>(m) + 1;
  // The loop stops at the first bad dimension, and dims is not read at all if it is too short.
  for (std::int32_t i = 1; ok && i <= m; ++i) {
    std::int32_t d = dims[static_cast<std::size_t>(i)];
    ok = d >= 1 && d <= table.ndim;
  }
  if (!ok) {
    outstream::screen_line("ERROR: In marginal_table, the dimensions do not fit the tables!");
    return;
  }
  for (std::int32_t i = 1; i <= m; ++i)
    margin.colname[static_cast<std::size_t>(i)] = table.colname[static_cast<std::size_t>(dims[static_cast<std::size_t>(i)])];
  std::vector<Table_cell> tuple(static_cast<std::size_t>(m) + 1);
  for (std::int32_t j = 1; j <= table.ncells; ++j) {
    const auto& row = table.cells[static_cast<std::size_t>(table.order[static_cast<std::size_t>(j)])];
    for (std::int32_t i = 1; i <= m; ++i)
      tuple[static_cast<std::size_t>(i)] = row[static_cast<std::size_t>(dims[static_cast<std::size_t>(i)])];
    insert_table_cells(m, tuple, margin, table.counts[static_cast<std::size_t>(j)]);
  }
}

// Counts the distinct values of one dimension as the tuples of its one-way margin. The starting
// capacity of 100 is no limit, as the margin grows.
std::int32_t dim_table(std::int32_t dim, const Table_data& table) {
  if (dim < 1 || dim > table.ndim) return 0;
  Table_data margin;
  setup_table(1, 100, margin);
  marginal_table(1, {0, dim}, table, margin);
  std::int32_t n = margin.ncells;
  clean_table(margin);
  return n;
}

// Lays the counts out row by row: rows are the tuples of the leading dimensions, columns the
// levels of the last. With 3 columns, row 2 column 1 is out[4]. Combinations that do not occur
// stay 0. All three tables must be sorted alike, since the grid and the tuples are walked side by
// side in one pass.
void flat_table(const Table_data& rowtab, const Table_data& coltab, const Table_data& table,
                std::vector<std::int32_t>& out) {
  std::int32_t lead = table.ndim - 1;
  if (lead < 1 || rowtab.ndim != lead || coltab.ndim < 1) {
    outstream::screen_line("ERROR: In flat_table, the row and column tables do not fit the table!");
    return;
  }
  std::int64_t nrow = rowtab.ncells, ncol = coltab.ncells;
  std::size_t need = static_cast<std::size_t>(nrow * ncol) + 1;
  if (out.size() < need) out.resize(need, 0);
  for (std::size_t i = 1; i < need; ++i) out[i] = 0;
  std::int32_t jt = 1;
  for (std::int64_t r = 1; r <= nrow; ++r) {
    const auto& rowcells = rowtab.cells[static_cast<std::size_t>(rowtab.order[static_cast<std::size_t>(r)])];
    for (std::int64_t c = 1; c <= ncol; ++c) {
      // With the tuples used up, the remaining places keep their zeros.
      if (jt > table.ncells) return;
      const auto& tup = table.cells[static_cast<std::size_t>(table.order[static_cast<std::size_t>(jt)])];
      const Table_cell& colcell = coltab.cells[static_cast<std::size_t>(coltab.order[static_cast<std::size_t>(c)])][1];
      // jt moves on only at a match, so a tuple with no row or column in the grid also holds back
      // those sorted after it; the check after the loops finds this.
      if (compare_tuples(tup, rowcells, lead) == 0 && same_cell(tup[static_cast<std::size_t>(table.ndim)], colcell)) {
        out[static_cast<std::size_t>((r - 1) * ncol + c)] = table.counts[static_cast<std::size_t>(jt)];
        ++jt;
      }
    }
  }
  if (jt > table.ncells) return;
  // Some tuples found no place in the grid: show what was filled.
  for (std::int64_t r = 1; r <= nrow; ++r) {
    std::string s = formatter::free_int(r) + formatter::free_text(": ");
    for (std::int64_t c = 1; c <= ncol; ++c) s += formatter::free_int(out[static_cast<std::size_t>((r - 1) * ncol + c)]);
    outstream::screen_line(s);
  }
}

void table_column_widths(const Table_data& table, std::vector<std::int32_t>& widths) {
  if (widths.size() < static_cast<std::size_t>(table.ndim) + 1) widths.resize(static_cast<std::size_t>(table.ndim) + 1, 0);
  for (std::int32_t d = 1; d <= table.ndim; ++d) {
    std::int32_t w = table.colname[static_cast<std::size_t>(d)].slen;
    // Goes through the rows in stored order, as the widest value does not depend on sorting.
    for (std::int32_t k = 1; k <= table.ncells; ++k) {
      std::int32_t v = value_width(table.cells[static_cast<std::size_t>(k)][static_cast<std::size_t>(d)]);
      if (v > w) w = v;
    }
    widths[static_cast<std::size_t>(d)] = w;
  }
}

void print_table(const Table_data& table, int style) {
  std::vector<std::int32_t> w;
  table_column_widths(table, w);
  const std::string sep(1, outstream::tabsep);
  // L is the width before the frequency column: 7 for the index, then each column with its
  // separator.
  std::int64_t L = 7;
  for (std::int32_t d = 1; d <= table.ndim; ++d) L += w[static_cast<std::size_t>(d)] + 1;

  outstream::line();
  std::string s = " index ";
  for (std::int32_t d = 1; d <= table.ndim; ++d) {
    const Table_cell& name = table.colname[static_cast<std::size_t>(d)];
    s += sep;
    s += table_cell_type::table_cell_text(name, w[static_cast<std::size_t>(d)]);
  }
  s += sep + "Frequency";
  if (style == 2) s += sep + "  Presented";
  outstream::line(s);

  s = "-------";
  for (std::int32_t d = 1; d <= table.ndim; ++d) s += sep + std::string(static_cast<std::size_t>(w[static_cast<std::size_t>(d)]), '-');
  s += sep + "----------";
  if (style == 2) s += sep + " ----------";
  outstream::line(s);

  for (std::int32_t j = 1; j <= table.ncells; ++j) {
    std::int32_t k = table.order[static_cast<std::size_t>(j)];
    std::int32_t n = table.counts[static_cast<std::size_t>(j)];
    outstream::put(formatter::iw(j, 6) + ":");
    for (std::int32_t d = 1; d <= table.ndim; ++d)
      write_table_cell(outstream::outstr, table.cells[static_cast<std::size_t>(k)][static_cast<std::size_t>(d)],
                       w[static_cast<std::size_t>(d)], outstream::tabsep, false);
    s = sep + formatter::iw(n, 10);
    // Style 2 shows the row number, which tells when a tuple first came in as long as sort_table
    // has not renumbered the rows. Other styles show the share of the total.
    if (style == 2) {
      s += "   " + formatter::iw(k, 0);
    } else {
      // A total of 0 is kept out of the division; for a total of 1 the count already is the share.
      double share = table.total > 1 ? static_cast<double>(n) / table.total : static_cast<double>(n);
      s += " (" + formatter::fw(share, 5, 3) + ")";
    }
    outstream::line(s);
  }
  outstream::line(std::string(static_cast<std::size_t>(L + 1), ' ') + "----------");
  // "Total" and its L - 4 blanks fill L + 1 places, so the sum stands below the rule and the
  // frequencies.
  outstream::line("Total" + std::string(static_cast<std::size_t>(L - 4), ' ') + formatter::iw(table.total, 10));
}

}  // namespace contingency_table
