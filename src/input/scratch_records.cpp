/*
 * Moves fixed-layout binary records between memory and scratch files. Nothing in a file marks
 * fields or lengths, so a reader must take the same fields in the same order and widths as they
 * were written. Ordinary records pass through the caller's Recbuf, while SNP rows go out one at a
 * time and come back through a block that is stored many rows at once. Write errors are found from
 * the stream's error flag, with a last check in rewind_scratch.
 */
#include "input/scratch_records.hpp"

#include <algorithm>
#include <cstdio>

#include "foundations/filesys.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "foundations/units.hpp"

namespace scratch_records {

int open_scratch(int unit) {
  std::string name(filesys::name_length, ' ');
  int ios = 0;
  mktmpfil(unit, name, "", ios);
  if (ios == 0) {
    // Made exclusively for writing; reopened so that it can be read back.
    const std::string path(text::trim(name));
    units::close(unit);
    ios = units::open(unit, path, units::Status::old_file, true, true);
    if (ios != 0) std::remove(path.c_str());
  }
  if (ios != 0) outstream::line("ERROR: Unable to open a scratch file for the pedigree data.");
  return ios;
}

void close_scratch(int unit) { units::close(unit, true); }

int rewind_scratch(int unit) {
  FILE* f = units::handle(unit);
  if (!f) return -1;
  // Writes are buffered, so a full disk may show only at this flush; a true result from rec_write
  // does not yet mean that the bytes reached the file.
  if (std::fflush(f) != 0 || std::ferror(f) != 0) return -1;
  return units::rewind(unit);
}

bool rec_write(int unit, const Recbuf& r) {
  FILE* f = units::handle(unit);
  if (!f) return false;
  if (r.used > 0) units::write(unit, std::string_view(r.b.data(), r.used));
  return std::ferror(f) == 0;
}

bool rec_read(int unit, Recbuf& r, std::size_t n) {
  if (r.b.size() < n) r.b.resize(n + 256);
  r.used = 0;
  return n == 0 || units::read_bytes(unit, r.b.data(), n) == 0;
}

// Takes 2 bytes per allele column and 8 per phenotype column: 4 and 3 columns give 8 + 24 = 32
// bytes. read_store computes its record length from these sizes, so a change of type here must be
// made there and in rec_get_rows.
void rec_rows(Recbuf& r, const ped_class::Ped_data& ped, std::int32_t i, std::int32_t ng,
              std::int32_t np) {
  for (std::int32_t q = 1; q <= ng; ++q) {
    const std::int16_t a = ped_class::glocus_el(ped, i, q);
    rec_bytes(r, &a, sizeof a);
  }
  for (std::int32_t q = 1; q <= np; ++q) {
    const double v = ped_class::plocus_el(ped, i, q);
    rec_bytes(r, &v, sizeof v);
  }
}

void rec_get_rows(Recbuf& r, ped_class::Ped_data& ped, std::int32_t i, std::int32_t ng,
                  std::int32_t np) {
  for (std::int32_t q = 1; q <= ng; ++q) {
    std::int16_t a = 0;
    rec_get(r, &a, sizeof a);
    ped_class::glocus_el(ped, i, q) = a;
  }
  for (std::int32_t q = 1; q <= np; ++q) {
    double v = 0.0;
    rec_get(r, &v, sizeof v);
    ped_class::plocus_el(ped, i, q) = v;
  }
}

}  // namespace scratch_records

namespace {
std::vector<std::int8_t> snp_buffer;
}

namespace scratch_records {

bool snp_row_write(int unit, const ped_class::Ped_data& ped, std::int32_t i, std::int32_t ns) {
  // snp_row_read skips on the same test, so a row that was not written is not looked for either.
  if (ns <= 0 || !matrix_class::matrix_active(ped.slocus)) return true;
  const auto n = static_cast<std::size_t>(ns);
  if (snp_buffer.size() < n) snp_buffer.resize(n);
  int ios = 0;
  matrix_class::matrix_get_row(ped.slocus, i, std::span<std::int8_t>(snp_buffer.data(), n), ios);
  if (ios != 0) return false;
  return snp_bytes_write(unit, std::span<const std::int8_t>(snp_buffer.data(), n));
}

bool snp_bytes_write(int unit, std::span<const std::int8_t> bytes) {
  FILE* f = units::handle(unit);
  if (!f) return false;
  if (!bytes.empty())
    units::write(unit, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  return std::ferror(f) == 0;
}

}  // namespace scratch_records

namespace {
// Rows per block: 64 rows make a cache line of a column.
constexpr std::int32_t block_rows = 64;
}  // namespace

namespace scratch_records {

bool snp_rows_end(ped_class::Ped_data& ped, Snp_rows& rows) {
  if (rows.count == 0) return true;
  const auto nc = static_cast<std::size_t>(ped.slocus.ncols);
  int ios = 0;
  matrix_class::matrix_set_rows(
      std::span<const std::int8_t>(rows.block.data(), static_cast<std::size_t>(rows.count) * nc),
      rows.first, rows.count, ped.slocus, ios);
  // The block counts as empty even after a failed store, so the same rows are not stored twice.
  rows.count = 0;
  return ios == 0;
}

// A full block is stored when the next row arrives: for individuals 1 to 130, rows 1-64 go at 65,
// rows 65-128 at 129, and the last two wait for snp_rows_end. A gap in i also ends a block, since
// its rows must be consecutive.
bool snp_row_read(int unit, ped_class::Ped_data& ped, std::int32_t i, std::int32_t ns, Snp_rows& rows) {
  if (ns <= 0 || !matrix_class::matrix_active(ped.slocus)) return true;
  const auto n = static_cast<std::size_t>(ns);
  const auto nc = static_cast<std::size_t>(ped.slocus.ncols);
  // A wider record would run past its row's slot in the block.
  if (n > nc) return false;
  if (rows.count > 0 && (rows.count == block_rows || i != rows.first + rows.count))
    if (!snp_rows_end(ped, rows)) return false;
  if (rows.count == 0) rows.first = i;
  const std::size_t need = static_cast<std::size_t>(block_rows) * nc;
  if (rows.block.size() < need) rows.block.resize(need);
  std::int8_t* row = rows.block.data() + static_cast<std::size_t>(rows.count) * nc;
  if (units::read_bytes(unit, row, n) != 0) return false;
  std::fill(row + n, row + nc, std::int8_t{0});
  ++rows.count;
  return true;
}

}  // namespace scratch_records
