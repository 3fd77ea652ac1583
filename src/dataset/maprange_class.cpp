/*
 * Builds a per-chromosome index of position ranges and answers whether a position lies in one of
 * them. make_mapranges reads sorted table cells into blocks, one block per chromosome, and hashes
 * the chromosome codes. in_mapranges finds the block through that hash and scans it. Both sides
 * convert positions with range_point, so the ends are compared as integers and not as rounded
 * fractions.
 */
#include "dataset/maprange_class.hpp"

#include <cmath>

#include "dataset/recast_data.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"

namespace maprange_class {

namespace {

constexpr std::int32_t code_keytype = 5;
constexpr std::int32_t code_load = 50;
constexpr std::size_t code_length = 2;

// Goes through the table's order array, so j counts cells in sorted order and not in the order
// they were inserted.
double cell_value(const contingency_table::Table_data& t, std::int32_t j, std::int32_t d) {
  const auto& c = t.cells[static_cast<std::size_t>(t.order[static_cast<std::size_t>(j)])]
                         [static_cast<std::size_t>(d)];
  if (c.celltype == table_cell_type::cell_real) return c.rvalue;
  return static_cast<double>(c.ivalue);
}

}  // namespace

// 1.5 becomes 1500000. Values near or beyond the 64-bit limits are clamped before llround, whose
// result is unspecified when it does not fit; a NaN ends up at the lowest value.
std::int64_t range_point(double position) {
  const double x = position * 1e6;
  if (!std::isfinite(x)) return x > 0 ? INT64_MAX : INT64_MIN;
  if (x >= 9.2e18) return INT64_MAX;
  if (x <= -9.2e18) return INT64_MIN;
  return std::llround(x);
}

// Any earlier content of r is freed first, so a record can be rebuilt in place. Index 0 of each
// array is a filler that keeps the numbering from 1. Cells on chromosomes 1, 1, 2 give the blocks
// {1,2} and {3,3}.
void make_mapranges(const contingency_table::Table_data& table, Maprange_table& r) {
  clean_mapranges(r);
  const std::int32_t n = table.ndim >= 3 ? table.ncells : 0;
  r.nranges = n;
  r.ranges.assign(static_cast<std::size_t>(n) + 1, {0, 0});
  r.chrom_ranges.assign(1, {0, 0});
  r.chrom_codes.assign(1, std::string(code_length, ' '));
  // The cells come sorted by chromosome first, so each chromosome's ranges
  // are one consecutive block.
  double current = 0.0;
  for (std::int32_t j = 1; j <= n; ++j) {
    const double chr = cell_value(table, j, 1);
    // The count is tested as well because the first cell must open a block even if its code equals
    // the starting value 0.
    if (r.nchrom == 0 || chr != current) {
      current = chr;
      ++r.nchrom;
      std::string code = recast_data::decchr(chr);
      if (text::rtrim(code) == "Un") code.assign(code_length, ' ');
      r.chrom_codes.push_back(text::pad(code, code_length));
      r.chrom_ranges.push_back({j, j});
    }
    r.chrom_ranges.back()[1] = j;
    r.ranges[static_cast<std::size_t>(j)] = {range_point(cell_value(table, j, 2)),
                                              range_point(cell_value(table, j, 3))};
  }
  if (r.nchrom > 0 &&
      idhash_class::setup_hash(code_keytype, r.nchrom, r.code_hash, code_load) == 0)
    idhash_class::fill_hash(r.code_hash, r.chrom_codes, r.nchrom);
}

void in_mapranges(std::string_view code, double position, const Maprange_table& r,
                  std::int32_t& found) {
  found = 0;
  if (r.nchrom <= 0) return;
  // The hash returns the index of the code in chrom_codes, which is also the index of its block in
  // chrom_ranges; the two arrays must therefore grow together.
  const std::int32_t c = idhash_class::find_hashtab(text::rtrim(code), r.chrom_codes, r.code_hash);
  if (c <= 0 || c > r.nchrom) return;
  const std::int64_t p = range_point(position);
  const auto& block = r.chrom_ranges[static_cast<std::size_t>(c)];
  for (std::int32_t k = block[0]; k <= block[1]; ++k) {
    const auto& range = r.ranges[static_cast<std::size_t>(k)];
    if (range[0] <= p && p <= range[1]) {
      found = 1;
      return;
    }
  }
}

bool in_mapranges(std::string_view code, double position, const Maprange_table& r) {
  std::int32_t found = 0;
  in_mapranges(code, position, r, found);
  return found != 0;
}

void clean_mapranges(Maprange_table& r) {
  // Swapping with an empty temporary releases the memory, which clear() would not be bound to do.
  std::vector<std::array<std::int32_t, 2>>().swap(r.chrom_ranges);
  std::vector<std::string>().swap(r.chrom_codes);
  std::vector<std::array<std::int64_t, 2>>().swap(r.ranges);
  idhash_class::cleanup_hash(r.code_hash);
  r.code_hash.keytype = 0;
  r.nranges = 0;
  r.nchrom = 0;
}

void show_mapranges(const Maprange_table& r) {
  for (std::int32_t c = 1; c <= r.nchrom; ++c) {
    const auto& block = r.chrom_ranges[static_cast<std::size_t>(c)];
    for (std::int32_t k = block[0]; k <= block[1]; ++k) {
      const auto& range = r.ranges[static_cast<std::size_t>(k)];
      outstream::line(formatter::free_text(r.chrom_codes[static_cast<std::size_t>(c)]) +
                      formatter::free_int(range[0]) + formatter::free_int(range[1]));
    }
  }
}

}  // namespace maprange_class
