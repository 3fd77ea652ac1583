// Sparse N-way frequency tables.  A table holds distinct tuples of typed
// cells, each with a count, and keeps them in sorted order (dimension 1 first,
// then 2, ...) so that a tuple is found or placed by binary search.  Every
// tabulation of the program goes through it.
//
// Layout: cells[k][d] is dimension d of the k-th distinct tuple ever inserted
// (storage index k = 1..ncells, d = 1..ndim); order[j] is the storage index of
// the j-th smallest tuple, and counts[j] its count: counts follow the sorted
// position j, not the storage index.  All arrays are 1-based (slot 0 unused);
// the capacity is the number of usable slots of order.
//
// Values or cells absent from a table print a message on standard output and
// give fallback results (rank total/2, level 1, search position 0).
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "foundations/table_cell_type.hpp"

namespace contingency_table {

using table_cell_type::Table_cell;

struct Table_data {
  std::int32_t ndim = 0;    // number of dimensions
  std::int32_t ncells = 0;  // distinct tuples stored
  std::int32_t total = 0;   // sum of all counts
  std::int32_t hits = 0;    // insertions that found their tuple, since the last growth
  std::int32_t misses = 0;  // insertions that added a tuple, since the last growth
  std::vector<Table_cell> colname;             // [d]: dimension names, "V1", "V2", ... after setup
  std::vector<std::vector<Table_cell>> cells;  // [k][d]: the stored tuples in order of first insertion
  std::vector<std::int32_t> order;             // [j]: storage index of the j-th smallest tuple
  std::vector<std::int32_t> counts;            // [j]: count of the j-th smallest tuple
};

// Number of tuples the table can hold before it grows.
std::int32_t table_capacity(const Table_data& table);

// An empty table of ndim dimensions named "V1" ... "Vndim" with room for
// capacity tuples.
void setup_table(std::int32_t ndim, std::int32_t capacity, Table_data& table);
// Frees everything; the scalar fields become 0.
void clean_table(Table_data& table);
// Empties the contents for reuse, keeping the arrays and the names.
void zero_table(Table_data& table);
// Grows the capacity by extra, keeping everything; hits and misses restart.
void expand_table(std::int32_t extra, Table_data& table);

// Adds count to the tuple tuple[1..ndim], placing it when it is new; index
// (when given) receives the tuple's storage index.  A full table grows by
// max(10, 500 x misses / (misses + hits)) entries first.
void insert_table_cells(std::int32_t ndim, const std::vector<Table_cell>& tuple, Table_data& table,
                        std::int32_t count, std::int32_t* index = nullptr);
// The same with each real values[1..ndim] made a real cell (the missing
// value is tabulated as an ordinary number).
void insert_table(std::int32_t ndim, const std::vector<double>& values, Table_data& table,
                  std::int32_t count);
// Sorted position of tuple[1..ndim], or 0 after "Couldn't find " and the cells.
std::int32_t search_table(const std::vector<Table_cell>& tuple, const Table_data& table);
// counts[j] and total grow by n.
void incr_table(std::int32_t j, Table_data& table, std::int32_t n);
// Names dimension dim (trailing blanks dropped).
void set_table_colname(std::int32_t dim, std::string_view name, Table_data& table);

// Mid-rank of a value in dimension 1 (ties share their average rank); absent:
// a message and total / 2.
double findrank(double value, const Table_data& table);
// The same for a cell, in a table of one dimension.
double findrank_cell(const Table_cell& cell, const Table_data& table);
// Level number (sorted position) of a value in dimension 1; missing for the missing value;
// absent: a message, the list of levels and 1.
std::int32_t findlev(double value, const Table_data& table);
// The same for a cell, in a table of one dimension; missing for an empty cell.
std::int32_t findlev_cell(const Table_cell& cell, const Table_data& table);

// Rewrites the stored tuples in sorted order, so that storage index j holds
// the j-th smallest tuple and order[j] = j; counts stay as they are.  Meant
// for tables of one dimension, which can then be walked in value order by
// storage index.  dim must be a dimension of the table.
void sort_table(std::int32_t dim, Table_data& table);
// Adds the table's counts into margin (set up by the caller with m
// dimensions) over dimensions dims[1..m]; the margin takes their names.
void marginal_table(std::int32_t m, const std::vector<std::int32_t>& dims, const Table_data& table,
                    Table_data& margin);
// Number of distinct values in dimension dim; 0 when dim is not one of them.
std::int32_t dim_table(std::int32_t dim, const Table_data& table);
// Dense counts: rows are the tuples of rowtab (a margin over the leading
// dimensions), columns the cells of coltab (a margin over the last one); the
// count of row r and column c goes to out[(r - 1) x C + c] (out grows to
// R x C + 1 entries when shorter).
void flat_table(const Table_data& rowtab, const Table_data& coltab, const Table_data& table,
                std::vector<std::int32_t>& out);
// One print width per dimension, widths[1..ndim].
void table_column_widths(const Table_data& table, std::vector<std::int32_t>& widths);
// Prints the table on the output stream.  Style 1 shows each count's share of
// the total, style 2 each tuple's storage index.
void print_table(const Table_data& table, int style = 1);

}  // namespace contingency_table
