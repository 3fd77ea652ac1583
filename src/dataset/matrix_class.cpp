/*
 * Keeps a matrix of bytes, column after column, in one of three stores: plain memory, a scratch
 * file, or a coded form in which each pair of columns has a small table and each row a 2-bit or
 * 4-bit entry number. The public operations check their arguments where they report a status and
 * then branch on storage_type. A file store has two caches, a window of columns and a block of
 * rows; changed rows reach the file through flush_rows, which must run before anything reads the
 * file. A coded store turns itself into a memory store when a pair needs too many entries, so code
 * that writes to one must look at storage_type again afterwards. The transfer buffers are shared
 * by all matrices, so their contents last only until the next operation.
 */
#include "dataset/matrix_class.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <utility>
#include <string_view>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundations/fileio.hpp"
#include "foundations/pages.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/rngs.hpp"
#include "foundations/text.hpp"
#include "foundations/units.hpp"

namespace matrix_class {

std::int64_t mthresh = 0;
// Raised by matrix_create, matrix_copy, matrix_read and matrix_read_unformatted, even if they go
// on to fail. open_scratch puts it at the end of the scratch file's name.
std::int32_t matrix_number = 0;
bool coded_stores = true;

namespace {

// Attempts at creating a scratch file, each under a new name.
constexpr int max_open_attempts = 8;
// Memory budget of a file store's row block.
constexpr std::int64_t row_block_bytes = std::int64_t{16} << 20;
// Largest transfer of zero bytes into a scratch file.
constexpr std::size_t zero_chunk = std::size_t{4} << 20;

// Buffers reused across calls so that the row and column transfers of a
// rebuild allocate nothing per row.
std::vector<std::int8_t> row_buffer;
// Used by flush_rows and rows_readable as well as by the column operations. Data placed here is
// lost when either of those runs, so callers flush or gather first and fill this buffer
// afterwards.
std::vector<std::int8_t> segment_buffer;
// Filled with zeros once, on first use, and only read after that; writing anything else into it
// would corrupt every later zero fill.
std::vector<std::int8_t> zero_buffer;

using units::out_of_memory;

// Only grows, so a buffer may be longer than the current request and its size says nothing about
// the data in it. Growing can move the storage: take data() after this call, not before.
template <typename T>
void ensure_size(std::vector<T>& v, std::size_t n) {
  if (v.size() >= n) return;
  try {
    v.resize(n);
  } catch (const std::exception&) {
    out_of_memory();
  }
}

std::string num(std::int64_t v) { return formatter::iw(v, 0); }

// Element numbers count from 1 and columns lie one after another: with 100 rows, row 3 of column 2
// is at 1*100 + 2 = 102. Elements are single bytes, so the result is also the byte position in the
// scratch file. The product is formed in size_t so that large matrices do not overflow 32 bits.
std::size_t offset(const Matrix_i1& m, std::int32_t i, std::int32_t j) {
  return static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(m.nrows) +
         static_cast<std::size_t>(i - 1);
}

// Gives -1 if the store has no open unit; the positioned transfers then fail and report it through
// their normal false result.
int fd_of(const Matrix_i1& m) {
  FILE* f = m.unit > 0 ? units::handle(m.unit) : nullptr;
  return f ? fileno(f) : -1;
}

// Positioned transfers on the scratch file (byte offsets from 0).
bool pread_all(int fd, void* dst, std::size_t n, std::int64_t off) {
  auto* p = static_cast<char*>(dst);
  while (n > 0) {
    const ssize_t got = ::pread(fd, p, n, static_cast<off_t>(off));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    n -= static_cast<std::size_t>(got);
    off += got;
  }
  return true;
}

bool pwrite_all(int fd, const void* src, std::size_t n, std::int64_t off) {
  const auto* p = static_cast<const char*>(src);
  while (n > 0) {
    const ssize_t put = ::pwrite(fd, p, n, static_cast<off_t>(off));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    p += put;
    n -= static_cast<std::size_t>(put);
    off += put;
  }
  return true;
}

// Works in pieces of at most 4 MiB, so that clearing a very large file needs no buffer of its
// size.
bool pwrite_zeros(int fd, std::int64_t off, std::int64_t n) {
  if (n <= 0) return true;
  if (zero_buffer.empty()) zero_buffer.assign(zero_chunk, 0);
  while (n > 0) {
    const std::size_t take = static_cast<std::size_t>(std::min<std::int64_t>(n, zero_chunk));
    if (!pwrite_all(fd, zero_buffer.data(), take, off)) return false;
    off += static_cast<std::int64_t>(take);
    n -= static_cast<std::int64_t>(take);
  }
  return true;
}

// Writes to a caller's unit; false when the stream reports an error.
bool unit_write(int unit, const void* data, std::size_t n) {
  // The write itself returns nothing that is used here, so the stream's error flag is read
  // afterwards. That flag stays set, and an earlier error on the same unit also makes this false.
  FILE* f = units::handle(unit);
  if (!f) return false;
  if (n > 0) units::write(unit, std::string_view(static_cast<const char*>(data), n));
  return std::ferror(f) == 0;
}

bool unit_read(int unit, void* data, std::size_t n) {
  return n == 0 || units::read_bytes(unit, data, n) == 0;
}

// Lowest byte first whatever the machine's own order, so that files can be exchanged: 300 is
// stored as 44, 1, 0, 0. The unsigned copy keeps the shifts well defined for negative values.
void put_int(char* p, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  p[0] = static_cast<char>(u & 0xFF);
  p[1] = static_cast<char>((u >> 8) & 0xFF);
  p[2] = static_cast<char>((u >> 16) & 0xFF);
  p[3] = static_cast<char>((u >> 24) & 0xFF);
}

std::int32_t get_int(const unsigned char* p) {
  const std::uint32_t u = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                          (static_cast<std::uint32_t>(p[2]) << 16) |
                          (static_cast<std::uint32_t>(p[3]) << 24);
  return static_cast<std::int32_t>(u);
}

// Closes and deletes the scratch file of a store, if any.
void release_file(Matrix_i1& m) {
  if (m.unit != 0) units::close(m.unit, true);
  m.unit = 0;
  m.filename.assign(filename_length, ' ');
}

// Forgets the block without writing it, so unsaved rows are lost. That is intended after a failed
// transfer or when the whole content is being replaced; anywhere else flush_rows has to come
// first. A rowfirst of 0 means that there is no block.
void drop_rows(const Matrix_i1& m) {
  m.rowfirst = 0;
  m.rowcount = 0;
  m.rowfilled = 0;
  m.rowdirty = false;
}

// Leaves the shape, kind and storage_type as they were. The caller must set them to match, or the
// store would claim data that it no longer has.
void free_buffers(Matrix_i1& m) {
  Byte_block().swap(m.b);
  std::vector<std::int8_t>().swap(m.rows);
  std::vector<std::uint8_t>().swap(m.rowvalid);
  std::vector<Code_table>().swap(m.tables);
  m.code_bits = 0;
  m.code_stride = 0;
  drop_rows(m);
  m.thiscol = 0;
}

// ---- Coded stores ----

std::int32_t pairs_of(const Matrix_i1& m) { return (m.ncols + 1) / 2; }

// Each pair starts on a whole byte, so the bits are rounded up: 10 rows of 2 bits are 20 bits and
// take 3 bytes.
std::size_t stride_for(std::int32_t nrows, std::int32_t bits) {
  return (static_cast<std::size_t>(std::max(nrows, 0)) * static_cast<std::size_t>(bits) + 7) / 8;
}

// Widths of 2 and 4 divide a byte evenly, so a code never straddles two bytes. Row 6 at 2 bits
// starts at bit 10, which is byte 1, shift 2. The old bits are masked out first because the byte
// also holds the neighbouring rows; e must fit in code_bits.
void set_code(Matrix_i1& m, std::int32_t i, std::int32_t k, unsigned e) {
  const std::size_t bit = static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(m.code_bits);
  auto& byte = reinterpret_cast<std::uint8_t&>(m.b[static_cast<std::size_t>(k - 1) * m.code_stride + (bit >> 3)]);
  const unsigned shift = bit & 7u;
  const unsigned mask = ((1u << m.code_bits) - 1u) << shift;
  byte = static_cast<std::uint8_t>((byte & ~mask) | (e << shift));
}

int find_entry(const Code_table& t, std::int8_t first, std::int8_t second) {
  for (unsigned e = 0; e < t.used; ++e)
    if (t.first[e] == first && t.second[e] == second) return static_cast<int>(e);
  return -1;
}

// Drops the entries of pair k that no row's code takes, the others keeping
// their order; returns the entries freed.
unsigned compact_pair(Matrix_i1& m, std::int32_t k) {
  Code_table& t = m.tables[static_cast<std::size_t>(k - 1)];
  std::uint32_t taken = 0;
  for (std::int32_t i = 1; i <= m.nrows; ++i) taken |= 1u << coded_code(m, i, k);
  std::array<std::uint8_t, 16> to{};
  Code_table kept;
  for (unsigned e = 0; e < t.used; ++e) {
    if (((taken >> e) & 1u) == 0) continue;
    to[e] = kept.used;
    kept.first[kept.used] = t.first[e];
    kept.second[kept.used] = t.second[e];
    ++kept.used;
  }
  const unsigned freed = t.used - kept.used;
  if (freed == 0) return 0;
  for (std::int32_t i = 1; i <= m.nrows; ++i) set_code(m, i, k, to[coded_code(m, i, k)]);
  t = kept;
  return freed;
}

// The 2-bit codes of a byte as the 4-bit codes of two bytes (the first
// code in the low bits of the low byte).
constexpr std::array<std::uint16_t, 256> spread_codes = [] {
  std::array<std::uint16_t, 256> t{};
  for (unsigned b = 0; b < 256; ++b) {
    unsigned v = 0;
    for (unsigned s = 0; s < 4; ++s) v |= ((b >> (2 * s)) & 3u) << (4 * s);
    t[b] = static_cast<std::uint16_t>(v);
  }
  return t;
}();

// Bytes of a large block handed back behind a walk at a time.
constexpr std::size_t release_step = std::size_t{1} << 22;

// Widens the codes of a coded store from 2 bits to 4, the old block's
// pages handed back as the new one fills.  False (the store unchanged)
// when the new block cannot be had.
bool widen_codes(Matrix_i1& m) {
  const std::size_t stride = stride_for(m.nrows, 4);
  const auto npairs = static_cast<std::size_t>(pairs_of(m));
  Byte_block wide;
  try {
    wide.assign(npairs * stride, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  const std::size_t narrow = m.code_stride;
  std::size_t released = 0;
  for (std::size_t k = 0; k < npairs; ++k) {
    const auto* in = reinterpret_cast<const std::uint8_t*>(m.b.data()) + k * narrow;
    auto* out = reinterpret_cast<std::uint8_t*>(wide.data()) + k * stride;
    for (std::size_t c = 0; c < narrow; ++c) {
      const std::uint16_t v = spread_codes[in[c]];
      out[2 * c] = static_cast<std::uint8_t>(v & 0xFFu);
      // The second half can lie outside the run. Five rows take 2 bytes at 2 bits but only 3 at 4
      // bits, so the last input byte fills one output byte and the write of the other would land
      // in the next pair or past the block.
      if (2 * c + 1 < stride) out[2 * c + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    const std::size_t done = (k + 1) * narrow;
    if (done - released >= release_step) {
      pages::release(m.b.data() + released, done - released);
      // Rounded down to a multiple of 4096 so that a last stretch only partly used up is covered
      // again by the next release.
      released = done - done % 4096;
    }
  }
  m.b.swap(wide);
  m.code_bits = 4;
  m.code_stride = stride;
  return true;
}

// Makes room for `needed` new entries in pair k's table: a full table
// drops the entries no row takes any longer (a column rewritten row by row
// leaves its old ones behind), else the codes are widened, else the store
// becomes a store in memory (false).  A table of 4-bit codes that frees
// less than a quarter of its room goes on to the store in memory rather
// than being walked again for every few new entries.
bool make_room(Matrix_i1& m, std::int32_t k, unsigned needed) {
  const auto room = [&] { return (1u << m.code_bits) - m.tables[static_cast<std::size_t>(k - 1)].used; };
  if (room() >= needed) return true;
  const unsigned freed = compact_pair(m, k);
  // At 2 bits any sufficient gain is accepted, since the rows will not be walked often before
  // widening is due. At 4 bits at least 4 of the 16 entries must have come free.
  if (room() >= needed && (m.code_bits == 2 || freed >= 4)) return true;
  if (m.code_bits == 2 && widen_codes(m) && room() >= needed) return true;
  if (matrix_uncode(m) != status::ok) out_of_memory();
  return false;
}

// Adds an entry to a table that has room.
unsigned add_entry_to(Code_table& t, std::int8_t first, std::int8_t second) {
  const unsigned n = t.used;
  t.first[n] = first;
  t.second[n] = second;
  ++t.used;
  return n;
}
unsigned add_entry(Matrix_i1& m, std::int32_t k, std::int8_t first, std::int8_t second) {
  return add_entry_to(m.tables[static_cast<std::size_t>(k - 1)], first, second);
}

// The entry of pair k for the bytes first, second, made when it is new;
// -1 when the store had to become a store in memory first.
int entry_for(Matrix_i1& m, std::int32_t k, std::int8_t first, std::int8_t second) {
  const int e = find_entry(m.tables[static_cast<std::size_t>(k - 1)], first, second);
  if (e >= 0) return e;
  if (!make_room(m, k, 1)) return -1;
  return static_cast<int>(add_entry(m, k, first, second));
}

// The bytes of column j of a coded store, rows 1..n, into out.
void coded_column(const Matrix_i1& m, std::int32_t j, std::int8_t* out, std::size_t n) {
  const std::int32_t k = (j + 1) / 2;
  const Code_table& t = m.tables[static_cast<std::size_t>(k - 1)];
  const std::array<std::int8_t, 16>& v = (j & 1) ? t.first : t.second;
  for (std::size_t r = 0; r < n; ++r) out[r] = v[coded_code(m, static_cast<std::int32_t>(r + 1), k)];
}

// One element of a coded store: the row's pair with the element replaced.
int coded_put(Matrix_i1& m, std::int32_t i, std::int32_t j, std::int8_t value) {
  const std::int32_t k = (j + 1) / 2;
  std::int8_t first = 0, second = 0;
  coded_bytes(m, i, k, first, second);
  ((j & 1) ? first : second) = value;
  const int e = entry_for(m, k, first, second);
  // The store is in memory by now, so matrix_put writes the byte directly and does not come back
  // here.
  if (e < 0) return matrix_put(m, i, j, value);
  set_code(m, i, k, static_cast<unsigned>(e));
  return status::ok;
}

// The shape of a store in memory of tr x tc elements of `kind` bytes.
void take_shape(Matrix_i1& m, std::int32_t tr, std::int32_t tc, std::int64_t n, std::int32_t kind) {
  m.storage_type = storage_memory;
  m.nrows = tr;
  m.ncols = tc;
  m.nelements = n;
  m.kind = kind;
  m.bufwidth = 0;
  m.thiscol = 0;
}

// Creates the scratch file exclusively under a fresh name and reopens it
// for reading and writing.  0, or -3 when no attempt succeeded.
int open_scratch(Matrix_i1& m) {
  std::string letters(5, ' ');
  for (int attempt = 0; attempt < max_open_attempts; ++attempt) {
    rngs::uniqnam(5, letters);
    const std::string name = "kv-" + letters + "_" + std::to_string(matrix_number);
    const int u = fileio::newlun();
    if (units::open(u, name, units::Status::new_file, true) != 0) continue;
    units::close(u);
    if (units::open(u, name, units::Status::old_file, true, true) != 0) {
      std::remove(name.c_str());
      continue;
    }
    m.unit = u;
    m.filename = text::pad(name, filename_length);
    return status::ok;
  }
  return status::io;
}

// Rows a file store's row block holds at most.
std::int32_t block_rows(const Matrix_i1& m) {
  if (m.ncols <= 0) return std::max(1, m.nrows);
  std::int64_t r = row_block_bytes / m.ncols;
  r = std::clamp<std::int64_t>(r, 1, std::max(1, m.nrows));
  return static_cast<std::int32_t>(r);
}

// Writes the rows of the block that are not in the file yet: one transfer
// per column.  Rows of the block never written are taken from the file
// first.  Prints the failure; 0 or -3.
int flush_rows(const Matrix_i1& m) {
  if (!m.rowdirty) return status::ok;
  const int fd = fd_of(m);
  const std::int32_t rc = m.rowcount;
  const std::size_t nc = static_cast<std::size_t>(m.ncols);
  ensure_size(segment_buffer, static_cast<std::size_t>(rc));
  std::int8_t* seg = segment_buffer.data();
  const bool complete = m.rowfilled == rc;
  for (std::int32_t j = 1; j <= m.ncols; ++j) {
    const auto off = static_cast<std::int64_t>(offset(m, m.rowfirst, j));
    const std::size_t jc = static_cast<std::size_t>(j - 1);
    if (!complete) {
      if (!pread_all(fd, seg, static_cast<std::size_t>(rc), off)) {
        outstream::screen_line("ERROR: error writing matrix row " + num(m.rowfirst) + " at col=" +
                               num(j) + ".");
        drop_rows(m);
        return status::io;
      }
      // Both directions at once: rows that were set replace the bytes just read, and rows that
      // were not set take theirs from the file. The run is then correct for all rows, and so is
      // the block.
      for (std::int32_t r = 0; r < rc; ++r) {
        std::int8_t& cell = m.rows[static_cast<std::size_t>(r) * nc + jc];
        if (m.rowvalid[static_cast<std::size_t>(r)])
          seg[r] = cell;
        else
          cell = seg[r];
      }
    } else {
      for (std::int32_t r = 0; r < rc; ++r) seg[r] = m.rows[static_cast<std::size_t>(r) * nc + jc];
    }
    if (!pwrite_all(fd, seg, static_cast<std::size_t>(rc), off)) {
      outstream::screen_line("ERROR: error writing matrix row " + num(m.rowfirst) + " at col=" +
                             num(j) + ".");
      drop_rows(m);
      return status::io;
    }
  }
  std::fill(m.rowvalid.begin(), m.rowvalid.begin() + rc, std::uint8_t{1});
  m.rowfilled = rc;
  m.rowdirty = false;
  return status::ok;
}

// Places the row block on the aligned block that holds row i.
void size_block(const Matrix_i1& m, std::int32_t i) {
  const std::int32_t br = block_rows(m);
  const std::int32_t first = (i - 1) / br * br + 1;
  ensure_size(m.rows, static_cast<std::size_t>(br) * static_cast<std::size_t>(m.ncols));
  ensure_size(m.rowvalid, static_cast<std::size_t>(br));
  m.rowfirst = first;
  m.rowcount = std::min(br, m.nrows - first + 1);
  m.rowfilled = 0;
  m.rowdirty = false;
}

// Makes row i readable from the block, loading the block that starts at i
// when needed.  Prints the failure; 0 or -3.
int rows_readable(const Matrix_i1& m, std::int32_t i) {
  const bool inside = m.rowfirst > 0 && i >= m.rowfirst && i < m.rowfirst + m.rowcount;
  if (inside && m.rowvalid[static_cast<std::size_t>(i - m.rowfirst)]) return status::ok;
  if (flush_rows(m) != status::ok) return status::io;
  // The flush fills in the rows of a partly written block.
  if (inside && m.rowfirst > 0 && m.rowvalid[static_cast<std::size_t>(i - m.rowfirst)]) return status::ok;
  size_block(m, i);
  const int fd = fd_of(m);
  const std::int32_t rc = m.rowcount;
  const std::size_t nc = static_cast<std::size_t>(m.ncols);
  ensure_size(segment_buffer, static_cast<std::size_t>(rc));
  std::int8_t* seg = segment_buffer.data();
  for (std::int32_t j = 1; j <= m.ncols; ++j) {
    if (!pread_all(fd, seg, static_cast<std::size_t>(rc), static_cast<std::int64_t>(offset(m, m.rowfirst, j)))) {
      outstream::screen_line("ERROR: error reading matrix row " + num(i) + " at col=" + num(j) + ".");
      drop_rows(m);
      return status::io;
    }
    const std::size_t jc = static_cast<std::size_t>(j - 1);
    for (std::int32_t r = 0; r < rc; ++r) m.rows[static_cast<std::size_t>(r) * nc + jc] = seg[r];
  }
  std::fill(m.rowvalid.begin(), m.rowvalid.begin() + rc, std::uint8_t{1});
  m.rowfilled = rc;
  return status::ok;
}

// Makes row i writable in the block; a row outside the block starts its
// block without reading the file.  0 or -3.
int rows_writable(const Matrix_i1& m, std::int32_t i) {
  if (m.rowfirst > 0 && i >= m.rowfirst && i < m.rowfirst + m.rowcount) return status::ok;
  if (flush_rows(m) != status::ok) return status::io;
  size_block(m, i);
  std::fill(m.rowvalid.begin(), m.rowvalid.begin() + m.rowcount, std::uint8_t{0});
  return status::ok;
}

// After row i of the block got new bytes in columns 1..n: mark it, keep
// the window equal, and write the block out once all its rows are current.
int row_written(const Matrix_i1& m, std::int32_t i, std::int32_t n) {
  const std::size_t r = static_cast<std::size_t>(i - m.rowfirst);
  if (!m.rowvalid[r]) {
    m.rowvalid[r] = 1;
    ++m.rowfilled;
  }
  m.rowdirty = true;
  if (m.thiscol > 0) {
    // Only columns that were both written and lie in the window are copied, which keeps matrix_el
    // correct without reloading the window.
    const std::int32_t last = std::min({m.thiscol + m.bufwidth - 1, m.ncols, n});
    for (std::int32_t j = m.thiscol; j <= last; ++j)
      m.b[static_cast<std::size_t>(j - m.thiscol) * static_cast<std::size_t>(m.nrows) +
          static_cast<std::size_t>(i - 1)] = m.rows[r * static_cast<std::size_t>(m.ncols) +
                                                     static_cast<std::size_t>(j - 1)];
  }
  // Filling a block row by row thus costs one transfer per column in total. A block that is
  // already complete is written out after each further row.
  if (m.rowfilled == m.rowcount) return flush_rows(m);
  return status::ok;
}

// Loads the window for column j.  false on a failed read.
bool load_window(const Matrix_i1& m, std::int32_t j) {
  if (m.thiscol >= 1 && j >= m.thiscol && j < m.thiscol + m.bufwidth) return true;
  if (flush_rows(m) != status::ok) return false;
  const std::int32_t w = std::max(1, m.bufwidth);
  std::int32_t d = std::min(j, m.ncols - w + 1);
  if (d < 1) d = 1;
  const std::int32_t cols = std::min(w, m.ncols - d + 1);
  const std::size_t n = static_cast<std::size_t>(cols) * static_cast<std::size_t>(m.nrows);
  if (m.b.size() < n) return false;
  if (!pread_all(fd_of(m), m.b.data(), n, static_cast<std::int64_t>(offset(m, 1, d)))) {
    m.thiscol = 0;
    return false;
  }
  m.thiscol = d;
  return true;
}

// Column j must lie in the loaded window; nothing is checked here.
std::int8_t& window_el(const Matrix_i1& m, std::int32_t i, std::int32_t j) {
  return m.b[static_cast<std::size_t>(j - m.thiscol) * static_cast<std::size_t>(m.nrows) +
             static_cast<std::size_t>(i - 1)];
}

bool in_window(const Matrix_i1& m, std::int32_t j) {
  return m.thiscol >= 1 && j >= m.thiscol && j < m.thiscol + m.bufwidth;
}

// Reading an element returns the bare byte with no status, so a failed read has no way to be
// reported and ends the program after showing the state of the matrix.
[[noreturn]] void element_failure(const Matrix_i1& m, std::int32_t i, std::int32_t j) {
  outstream::screen_line("ERROR: error reading matrix element " + num(i) + " " + num(j));
  outstream::screen_line("       from matrix size " + num(m.nrows) + " " + num(m.ncols));
  outstream::screen_line("thiscol=" + num(m.thiscol) + " bufwidth=" + num(m.bufwidth));
  matrix_print(m);
  units::fatal({});
}

// One element of a file store straight into the file, the block and the
// window.  A block row not yet filled in takes its bytes from the file when
// the block is written out, so the file's byte is the one that counts there.
// false on a failed write.
bool file_put(Matrix_i1& m, std::int32_t i, std::int32_t j, std::int8_t value) {
  if (!pwrite_all(fd_of(m), &value, 1, static_cast<std::int64_t>(offset(m, i, j)))) return false;
  // Without this a later flush would put the old byte of a valid row back into the file.
  if (m.rowfirst > 0 && i >= m.rowfirst && i < m.rowfirst + m.rowcount)
    m.rows[static_cast<std::size_t>(i - m.rowfirst) * static_cast<std::size_t>(m.ncols) +
           static_cast<std::size_t>(j - 1)] = value;
  if (in_window(m, j)) window_el(m, i, j) = value;
  return true;
}

// Makes m a file store of the given shape with an empty window and a new
// scratch file (contents not written yet).  0, 5014 or -3; on failure the
// store is inactive.
int make_file_store(Matrix_i1& m, std::int32_t nrows, std::int32_t ncols, std::int32_t kind,
                    std::int32_t width) {
  release_file(m);
  free_buffers(m);
  m.storage_type = storage_none;
  m.nrows = nrows;
  m.ncols = ncols;
  m.nelements = static_cast<std::int64_t>(nrows) * ncols;
  m.kind = kind;
  try {
    m.b.assign(static_cast<std::size_t>(nrows) * static_cast<std::size_t>(width), 0);
  } catch (const std::exception&) {
    matrix_destroy(m);
    return status::nomem;
  }
  m.bufwidth = width;
  m.thiscol = 0;
  if (open_scratch(m) != status::ok) {
    matrix_destroy(m);
    return status::io;
  }
  m.storage_type = storage_file;
  return status::ok;
}

// The n rows of nc bytes at in (one after another) into the columns at out,
// column j at out + j*stride.  Tiles of 16 x 16 bytes are turned in
// registers where the machine has the vector unit for it; the tiles of a
// group of 16 columns are done together, so that each column's bytes are
// written in one run.
void transpose_rows(const std::int8_t* in, std::size_t n, std::size_t nc, std::int8_t* out,
                    std::size_t stride) {
  std::size_t j0 = 0;
#if defined(__SSE2__)
  // Whole groups of 16 rows go through the registers; the remaining rows are copied singly below,
  // and so are the columns left over after the last group of 16.
  const std::size_t n16 = n / 16 * 16;
  if (n16 > 0) {
    for (; j0 + 16 <= nc; j0 += 16) {
      for (std::size_t r0 = 0; r0 < n16; r0 += 16) {
        __m128i x[16], y[16];
        for (std::size_t k = 0; k < 16; ++k)
          x[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + (r0 + k) * nc + j0));
        // Four perfect shuffles of the rows turn the tile.
        for (int round = 0; round < 4; ++round) {
          // Interleaving register k with register k+8 rotates the combined row and byte number by
          // one bit, and four rotations exchange the two. The byte from row 1, column 0 passes
          // through registers 2, 4 and 8 and ends in register 0 at byte 1. The results go to y
          // first because x is still being read.
          for (std::size_t k = 0; k < 8; ++k) {
            y[2 * k] = _mm_unpacklo_epi8(x[k], x[k + 8]);
            y[2 * k + 1] = _mm_unpackhi_epi8(x[k], x[k + 8]);
          }
          for (std::size_t k = 0; k < 16; ++k) x[k] = y[k];
        }
        for (std::size_t k = 0; k < 16; ++k)
          _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (j0 + k) * stride + r0), x[k]);
      }
      for (std::size_t j = j0; j < j0 + 16; ++j) {
        std::int8_t* col = out + j * stride;
        for (std::size_t r = n16; r < n; ++r) col[r] = in[r * nc + j];
      }
    }
  }
#endif
  // Takes the columns the tiles did not cover, which is all of them where the vector unit is
  // absent or there are fewer than 16 rows.
  for (std::size_t j = j0; j < nc; ++j) {
    std::int8_t* col = out + j * stride;
    for (std::size_t r = 0; r < n; ++r) col[r] = in[r * nc + j];
  }
}

// The checks of the row operations: false with ios set for an inactive
// store or a row outside it.
bool row_usable(const Matrix_i1& m, std::int32_t i, int& ios) {
  if (m.storage_type == storage_none) {
    ios = status::inactive;
    return false;
  }
  if (i < 1 || i > m.nrows) {
    ios = status::range;
    return false;
  }
  return true;
}

// Gathers row i (columns 1..n) into row_buffer.  0 or -3 (reported).
int gather_row(const Matrix_i1& m, std::int32_t i, std::int32_t n) {
  ensure_size(row_buffer, static_cast<std::size_t>(std::max(n, 1)));
  std::int8_t* out = row_buffer.data();
  if (m.storage_type == storage_memory) {
    const std::int8_t* p = m.b.data() + (i - 1);
    const std::size_t stride = static_cast<std::size_t>(m.nrows);
    for (std::int32_t j = 0; j < n; ++j) out[j] = p[static_cast<std::size_t>(j) * stride];
    return status::ok;
  }
  if (m.storage_type == storage_coded) {
    for (std::int32_t j = 0; j < n; j += 2) {
      std::int8_t first = 0, second = 0;
      coded_bytes(m, i, j / 2 + 1, first, second);
      out[j] = first;
      // With an odd n the pair's second byte is outside the request and is left out.
      if (j + 1 < n) out[j + 1] = second;
    }
    return status::ok;
  }
  if (rows_readable(m, i) != status::ok) return status::io;
  std::memcpy(out, m.rows.data() + static_cast<std::size_t>(i - m.rowfirst) * static_cast<std::size_t>(m.ncols),
              static_cast<std::size_t>(n));
  return status::ok;
}

// Stores data[0..n-1] as columns 1..n of row i.  0 or -3 (reported).
int scatter_row(Matrix_i1& m, std::int32_t i, const std::int8_t* data, std::int32_t n) {
  if (m.storage_type == storage_memory) {
    std::int8_t* p = m.b.data() + (i - 1);
    const std::size_t stride = static_cast<std::size_t>(m.nrows);
    for (std::int32_t j = 0; j < n; ++j) p[static_cast<std::size_t>(j) * stride] = data[j];
    return status::ok;
  }
  if (m.storage_type == storage_coded) {
    // Pair by pair; the store may become one in memory on the way.
    for (std::int32_t j = 0; j < n; j += 2) {
      // j counts from 0, so j + 1 is the odd column that starts a pair. Writing both bytes
      // together avoids making a table entry for the passing mix of a new first and an old second
      // byte.
      const int rc = j + 1 < n ? matrix_put_pair(m, i, j + 1, data[j], data[j + 1]) : matrix_put(m, i, j + 1, data[j]);
      if (rc != status::ok) return rc;
    }
    return status::ok;
  }
  // A partial row needs its other columns in the block, because the row is afterwards treated as
  // current over its full width. A full row can do without reading.
  const int rc = n < m.ncols ? rows_readable(m, i) : rows_writable(m, i);
  if (rc != status::ok) return status::io;
  std::memcpy(m.rows.data() + static_cast<std::size_t>(i - m.rowfirst) * static_cast<std::size_t>(m.ncols),
              data, static_cast<std::size_t>(n));
  return row_written(m, i, n);
}

// Small matrices go in one piece. Larger ones are cut into whole columns, at least one at a time
// even if a single column exceeds the piece size.
std::int64_t columns_per_piece(const Matrix_i1& m) {
  if (m.nelements <= piece_elements || m.nrows <= 0) return std::max(m.ncols, 1);
  return std::max<std::int64_t>(1, piece_elements / m.nrows);
}

}  // namespace

Byte_block::~Byte_block() { std::free(p_); }

void Byte_block::swap(Byte_block& o) noexcept {
  std::swap(p_, o.p_);
  std::swap(n_, o.n_);
}

// Takes ownership: the destructor passes the pointer to std::free, so it must come from malloc,
// calloc or the like. The previous block is freed when the temporary goes out of scope.
void Byte_block::adopt(void* p, std::size_t n) noexcept {
  Byte_block gone;
  gone.p_ = static_cast<std::int8_t*>(p);
  gone.n_ = n;
  swap(gone);
}

// The new block is obtained before the old one is given up, so after std::bad_alloc the contents
// are unchanged; in return both exist for a moment. Callers wanting the lower peak empty the block
// first. A size of 0 holds no memory.
void Byte_block::assign(std::size_t n, std::int8_t value) {
  Byte_block fresh;
  if (n > 0) {
    fresh.p_ = static_cast<std::int8_t*>(value == 0 ? std::calloc(n, 1) : std::malloc(n));
    if (fresh.p_ == nullptr) throw std::bad_alloc();
    if (value != 0) std::memset(fresh.p_, value, n);
  }
  fresh.n_ = n;
  swap(fresh);
}

Matrix_i1::Matrix_i1(Matrix_i1&& o) noexcept
    : nrows(o.nrows), ncols(o.ncols), nelements(o.nelements), kind(o.kind),
      storage_type(o.storage_type), thiscol(o.thiscol), bufwidth(o.bufwidth), b(std::move(o.b)),
      unit(o.unit), filename(std::move(o.filename)), rows(std::move(o.rows)),
      rowvalid(std::move(o.rowvalid)), rowfirst(o.rowfirst), rowcount(o.rowcount),
      rowfilled(o.rowfilled), rowdirty(o.rowdirty), code_bits(o.code_bits), code_stride(o.code_stride),
      tables(std::move(o.tables)) {
  // The source must lose its unit, or its destructor would close and delete the scratch file that
  // now belongs to the new object. The remaining fields make it an inactive, empty matrix that can
  // be filled again.
  o.code_bits = 0;
  o.code_stride = 0;
  o.unit = 0;
  o.filename.assign(filename_length, ' ');
  o.storage_type = storage_none;
  o.nrows = o.ncols = 0;
  o.nelements = 0;
  o.thiscol = 0;
  o.rowfirst = o.rowcount = o.rowfilled = 0;
  o.rowdirty = false;
}

Matrix_i1& Matrix_i1::operator=(Matrix_i1&& o) noexcept {
  if (this == &o) return *this;
  // The target's own scratch file has to go before unit is overwritten, as nothing else refers to
  // it. The self-assignment test above keeps this from deleting the very file being moved.
  if (unit != 0) units::close(unit, true);
  nrows = o.nrows;
  ncols = o.ncols;
  nelements = o.nelements;
  kind = o.kind;
  storage_type = o.storage_type;
  thiscol = o.thiscol;
  bufwidth = o.bufwidth;
  b = std::move(o.b);
  unit = o.unit;
  filename = std::move(o.filename);
  rows = std::move(o.rows);
  rowvalid = std::move(o.rowvalid);
  rowfirst = o.rowfirst;
  rowcount = o.rowcount;
  rowfilled = o.rowfilled;
  rowdirty = o.rowdirty;
  code_bits = o.code_bits;
  code_stride = o.code_stride;
  tables = std::move(o.tables);
  o.code_bits = 0;
  o.code_stride = 0;
  o.unit = 0;
  o.filename.assign(filename_length, ' ');
  o.storage_type = storage_none;
  o.nrows = o.ncols = 0;
  o.nelements = 0;
  o.thiscol = 0;
  o.rowfirst = o.rowcount = o.rowfilled = 0;
  o.rowdirty = false;
  return *this;
}

Matrix_i1::~Matrix_i1() {
  // A store going out of scope takes its scratch file with it.
  if (unit != 0) units::close(unit, true);
}

// Negative dimensions are refused before m is touched; on later failures m ends up inactive. The
// element count is formed in 64 bits, since 100000 by 100000 does not fit in 32. A new matrix
// reads as zeros in either store, and a coded one comes only from matrix_code, matrix_copy or
// matrix_adopt_codes.
void matrix_create(std::int32_t nrows, std::int32_t ncols, Matrix_i1& m, int& ios) {
  ++matrix_number;
  ios = status::ok;
  if (nrows < 0 || ncols < 0) {
    ios = status::range;
    return;
  }
  const std::int64_t n = static_cast<std::int64_t>(nrows) * ncols;
  if (!file_storage(n)) {
    release_file(m);
    free_buffers(m);
    m.kind = 1;
    m.nrows = nrows;
    m.ncols = ncols;
    m.nelements = n;
    m.bufwidth = 0;
    try {
      m.b.assign(static_cast<std::size_t>(n), 0);
    } catch (const std::exception&) {
      matrix_destroy(m);
      ios = status::nomem;
      return;
    }
    m.storage_type = storage_memory;
    return;
  }
  ios = make_file_store(m, nrows, ncols, 1, 2);
  if (ios != status::ok) return;
  // The file is still empty at this point; writing the zeros gives it its full length.
  if (matrix_zero(m) != status::ok) {
    matrix_destroy(m);
    ios = status::io;
  }
}

// The rows come from model if given, the columns from ncols unless it is negative. The overlap
// with src is copied and the rest is zero: 10 x 4 copied into a shape of 12 x 6 fills 10 rows of 4
// columns. An inactive src gives a matrix of zeros. src and dst must be different objects.
void matrix_copy(const Matrix_i1& src, Matrix_i1& dst, int& ios, const Matrix_i1* model,
                 std::int32_t ncols, std::int32_t bufwidth) {
  ++matrix_number;
  ios = status::ok;
  if (&src == &dst) {
    ios = status::io;
    return;
  }
  const std::int32_t width = bufwidth >= 1 ? bufwidth : 2;
  const std::int32_t tr = model ? model->nrows : src.nrows;
  const std::int32_t tc = ncols >= 0 ? ncols : src.ncols;
  const std::int32_t kind = src.kind > 0 ? src.kind : 1;
  const std::int64_t n = static_cast<std::int64_t>(tr) * tc;
  const bool has_data = matrix_active(src) && src.nelements > 0;
  const std::int32_t cr = has_data ? std::min(tr, src.nrows) : 0;  // rows copied
  const std::int32_t cc = has_data ? std::min(tc, src.ncols) : 0;  // columns copied
  // The copy reads the source's file directly, so rows waiting in its block have to be there
  // first. This also has to precede the use of segment_buffer below, which the flush overwrites.
  if (has_data && src.storage_type == storage_file && flush_rows(src) != status::ok) {
    ios = status::io;
    return;
  }
  // A coded store is copied coded, whole pairs at a time, when the copy
  // has its rows and stays in memory.
  if (src.storage_type == storage_coded && tr == src.nrows && !file_storage(n)) {
    const auto npairs = static_cast<std::size_t>((tc + 1) / 2);
    const auto copied = static_cast<std::size_t>((cc + 1) / 2);
    Byte_block codes;
    std::vector<Code_table> tables;
    try {
      codes.assign(npairs * src.code_stride, 0);
      tables.assign(npairs, Code_table{});
    } catch (const std::exception&) {
      ios = status::nomem;
      return;
    }
    if (copied > 0) std::memcpy(codes.data(), src.b.data(), copied * src.code_stride);
    for (std::size_t k = 0; k < npairs; ++k) {
      if (k < copied) {
        tables[k] = src.tables[k];
        // A pair cut in two keeps its first column.
        if (2 * k + 2 > static_cast<std::size_t>(cc)) tables[k].second.fill(0);
      } else {
        // The codes of an added pair are all 0, and the single entry 0 stands for the bytes 0 and
        // 0.
        tables[k].used = 1;
      }
    }
    // dst is given up only now that the new blocks exist, so running out of memory above leaves it
    // as it was.
    release_file(dst);
    free_buffers(dst);
    take_shape(dst, tr, tc, n, kind);
    matrix_adopt_codes(dst, std::move(codes), src.code_stride, src.code_bits, std::move(tables));
    return;
  }

  bool memory = !file_storage(n);
  if (memory) {
    release_file(dst);
    free_buffers(dst);
    try {
      dst.b.assign(static_cast<std::size_t>(n), 0);
    } catch (const std::exception&) {
      memory = false;  // too large for memory: the copy goes to a file
    }
  }
  if (memory) {
    take_shape(dst, tr, tc, n, kind);
    if (src.storage_type == storage_memory) {
      for (std::int32_t j = 1; j <= cc && cr > 0; ++j)
        std::memcpy(dst.b.data() + offset(dst, 1, j), src.b.data() + offset(src, 1, j),
                    static_cast<std::size_t>(cr));
    } else if (src.storage_type == storage_coded) {
      for (std::int32_t j = 1; j <= cc && cr > 0; ++j)
        coded_column(src, j, dst.b.data() + offset(dst, 1, j), static_cast<std::size_t>(cr));
    } else if (src.storage_type == storage_file) {
      const int fd = fd_of(src);
      bool ok = true;
      // If the rows agree, the columns lie in the file exactly as they do in memory and one
      // transfer takes them all. Otherwise each column is read to its own place.
      if (cr == src.nrows && cr == tr && cc > 0) {
        ok = pread_all(fd, dst.b.data(), static_cast<std::size_t>(cr) * static_cast<std::size_t>(cc), 0);
      } else {
        for (std::int32_t j = 1; j <= cc && ok; ++j)
          ok = pread_all(fd, dst.b.data() + offset(dst, 1, j), static_cast<std::size_t>(cr),
                         static_cast<std::int64_t>(offset(src, 1, j)));
      }
      if (!ok) {
        matrix_destroy(dst);
        ios = status::io;
      }
    }
    return;
  }

  ios = make_file_store(dst, tr, tc, kind, width);
  if (ios != status::ok) return;
  const int fd = fd_of(dst);
  bool ok = true;
  if (cc > 0) {
    const std::size_t col = static_cast<std::size_t>(tr);
    ensure_size(segment_buffer, std::max<std::size_t>(col, 1));
    std::int8_t* buf = segment_buffer.data();
    // Each column overwrites only the first cr bytes of the buffer, so the zeros set here serve as
    // the added rows of all columns.
    std::fill(buf, buf + col, std::int8_t{0});
    const int sfd = src.storage_type == storage_file ? fd_of(src) : -1;
    for (std::int32_t j = 1; j <= cc && ok; ++j) {
      if (src.storage_type == storage_memory) {
        if (cr > 0) std::memcpy(buf, src.b.data() + offset(src, 1, j), static_cast<std::size_t>(cr));
      } else if (src.storage_type == storage_coded) {
        coded_column(src, j, buf, static_cast<std::size_t>(cr));
      } else {
        ok = pread_all(sfd, buf, static_cast<std::size_t>(cr), static_cast<std::int64_t>(offset(src, 1, j)));
      }
      if (ok) ok = pwrite_all(fd, buf, col, static_cast<std::int64_t>(offset(dst, 1, j)));
    }
  }
  if (ok) {
    // Columns past the copied ones are written as zeros, which also gives the file its full
    // length.
    const std::int64_t start = static_cast<std::int64_t>(cc) * tr;
    ok = pwrite_zeros(fd, start, n - start);
  }
  if (!ok) {
    matrix_destroy(dst);
    ios = status::io;
  }
}

// Can be called on a store in any state, including one already inactive, since releasing an absent
// file or an empty buffer does nothing.
void matrix_destroy(Matrix_i1& m) {
  release_file(m);
  free_buffers(m);
  m.nrows = 0;
  m.ncols = 0;
  m.nelements = 0;
  m.kind = 0;
  m.storage_type = storage_none;
}

// The shape and the kind of store stay the same. For a coded store the codes and the tables must
// be reset together: code 0 means zero bytes only if entry 0 is the pair 0/0.
int matrix_zero(Matrix_i1& m) {
  if (m.storage_type == storage_memory) {
    std::fill(m.b.begin(), m.b.end(), std::int8_t{0});
    return status::ok;
  }
  if (m.storage_type == storage_coded) {
    pages::clear(m.b.data(), m.b.size());
    for (Code_table& t : m.tables) t = Code_table{{}, {}, 1};
    return status::ok;
  }
  if (m.storage_type != storage_file) return status::ok;
  // Rows waiting in the block are out of date once everything is zero; keeping them would let a
  // later flush write them over the zeros.
  drop_rows(m);
  std::fill(m.b.begin(), m.b.end(), std::int8_t{0});
  return pwrite_zeros(fd_of(m), 0, m.nelements * m.kind) ? status::ok : status::io;
}

// A failed write is reported through ios only, whereas matrix_put_slow also prints a message.
// Without an active store or with indices outside it nothing is written.
void matrix_set_el(std::int8_t value, std::int32_t i, std::int32_t j, Matrix_i1& m, int& ios) {
  if (m.storage_type == storage_none) {
    ios = status::inactive;
    return;
  }
  if (i < 1 || i > m.nrows || j < 1 || j > m.ncols) {
    ios = status::range;
    return;
  }
  ios = status::ok;
  if (m.storage_type == storage_memory) {
    m.b[offset(m, i, j)] = value;
    return;
  }
  if (m.storage_type == storage_coded) {
    ios = coded_put(m, i, j, value);
    return;
  }
  if (!file_put(m, i, j, value)) ios = status::io;
}

// Serves the coded and file stores; for any other it gives 0. The indices are not checked, so they
// must lie within the matrix. Reading along a column is cheap in a file store, as the window holds
// whole columns, while jumping between distant columns reloads it each time.
std::int8_t matrix_el_slow(const Matrix_i1& m, std::int32_t i, std::int32_t j) {
  if (m.storage_type == storage_coded) {
    std::int8_t first = 0, second = 0;
    coded_bytes(m, i, (j + 1) / 2, first, second);
    return (j & 1) ? first : second;
  }
  if (m.storage_type != storage_file) return 0;
  if (!load_window(m, j)) element_failure(m, i, j);
  return window_el(m, i, j);
}

int matrix_put_slow(Matrix_i1& m, std::int32_t i, std::int32_t j, std::int8_t value) {
  if (m.storage_type == storage_coded) return coded_put(m, i, j, value);
  if (m.storage_type != storage_file) return status::ok;
  if (file_put(m, i, j, value)) return status::ok;
  outstream::screen_line("ERROR: error writing matrix element " + num(i) + " " + num(j));
  return status::io;
}

// An inactive matrix leaves value untouched and still reports ok, so the caller should set value
// beforehand. The indices are not checked.
void matrix_get_el(std::int32_t i, std::int32_t j, const Matrix_i1& m, std::int8_t& value, int& ios) {
  ios = status::ok;
  if (m.storage_type == storage_none) return;
  value = matrix_el(m, i, j);
}

// In a coded store j must be odd, the first column of a pair: 3 addresses pair 2, columns 3 and 4.
// If making the entry turned the store into a memory one, control falls through and the two bytes
// are written separately.
int matrix_put_pair(Matrix_i1& m, std::int32_t i, std::int32_t j, std::int8_t first, std::int8_t second) {
  if (m.storage_type == storage_coded) {
    const std::int32_t k = (j + 1) / 2;
    const int e = entry_for(m, k, first, second);
    if (e >= 0) {
      set_code(m, i, k, static_cast<unsigned>(e));
      return status::ok;
    }
  }
  const int rc = matrix_put(m, i, j, first);
  return rc != status::ok ? rc : matrix_put(m, i, j + 1, second);
}

// Sets two columns for many rows at once: the row's value c from 0 to 3 selects first[c] and
// second[c], and a row with a larger value keeps its bytes. Resolving the four combinations once
// saves a table search per row. The result is false only if the store was not coded on entry, and
// then nothing is changed.
bool matrix_code_pair_rows(Matrix_i1& m, std::int32_t j, std::span<const std::uint8_t> codes,
                           const std::array<std::int8_t, 4>& first, const std::array<std::int8_t, 4>& second) {
  if (m.storage_type != storage_coded) return false;
  const std::int32_t k = (j + 1) / 2;
  const std::size_t n = std::min(codes.size(), static_cast<std::size_t>(std::max(m.nrows, 0)));
  unsigned seen = 0;
  for (std::size_t r = 0; r < n; ++r) seen |= codes[r] < 4 ? 1u << codes[r] : 0u;
  // Room for every new entry first, so that no entry made is dropped as
  // unused before its rows take it.
  std::array<int, 4> entry{-1, -1, -1, -1};
  unsigned fresh = 0;
  for (unsigned c = 0; c < 4; ++c) {
    if (((seen >> c) & 1u) == 0) continue;
    bool repeat = false;
    // Two values may stand for the same bytes; they share one entry and are counted once.
    for (unsigned d = 0; d < c; ++d) repeat = repeat || (((seen >> d) & 1u) && first[d] == first[c] && second[d] == second[c]);
    if (!repeat && find_entry(m.tables[static_cast<std::size_t>(k - 1)], first[c], second[c]) < 0) ++fresh;
  }
  if (make_room(m, k, fresh)) {
    for (unsigned c = 0; c < 4; ++c) {
      if (((seen >> c) & 1u) == 0) continue;
      // Searched again because making room may have renumbered the entries, and because an equal
      // combination may have been added a step earlier.
      const int e = find_entry(m.tables[static_cast<std::size_t>(k - 1)], first[c], second[c]);
      entry[c] = e >= 0 ? e : static_cast<int>(add_entry(m, k, first[c], second[c]));
    }
  }
  // The test is repeated as make_room may have left a memory store, and the bytes are then written
  // directly. There the second column follows the first after nrows bytes, if it exists at all.
  if (m.storage_type == storage_coded) {
    for (std::size_t r = 0; r < n; ++r)
      if (codes[r] < 4) set_code(m, static_cast<std::int32_t>(r + 1), k, static_cast<unsigned>(entry[codes[r]]));
    return true;
  }
  std::int8_t* const col = m.b.data() + offset(m, 1, j);
  const bool both = j + 1 <= m.ncols;
  for (std::size_t r = 0; r < n; ++r) {
    if (codes[r] >= 4) continue;
    col[r] = first[codes[r]];
    if (both) col[r + static_cast<std::size_t>(m.nrows)] = second[codes[r]];
  }
  return true;
}

// Takes over finished codes without checking them. The caller must have set the shape to match:
// one table and stride bytes for each pair of columns, and codes that stay below the used count of
// their table.
void matrix_adopt_codes(Matrix_i1& m, Byte_block codes, std::size_t stride, std::int32_t code_bits,
                        std::vector<Code_table> tables) {
  release_file(m);
  free_buffers(m);
  m.b = std::move(codes);
  m.tables = std::move(tables);
  m.code_bits = code_bits;
  m.code_stride = stride;
  m.bufwidth = 0;
  m.thiscol = 0;
  m.storage_type = storage_coded;
}

// Entry 0 is reserved for 0/0 even if no row has it, so that cleared codes decode to zeros. Rows
// with 1/1, 1/2 and 2/2 therefore give 4 entries, which just fits 2 bits. A seventeenth entry
// makes the result false. A missing second column counts as 0.
bool matrix_pair_table(const Matrix_i1& m, std::int32_t k, Code_table& t) {
  t = Code_table{};
  if (m.storage_type != storage_memory) return false;
  const auto rows = static_cast<std::size_t>(std::max(m.nrows, 0));
  const std::int8_t* first = m.b.data() + static_cast<std::size_t>(2 * k - 2) * rows;
  const std::int8_t* second = 2 * k <= m.ncols ? first + rows : nullptr;
  t.used = 1;  // entry 0: 0/0
  for (std::size_t r = 0; r < rows; ++r) {
    const std::int8_t x = first[r], y = second != nullptr ? second[r] : std::int8_t{0};
    if (find_entry(t, x, y) >= 0) continue;
    if (t.used == 16) return false;
    add_entry_to(t, x, y);
  }
  return true;
}

// All tables are built before anything is changed, so any failure leaves the memory store intact.
// One width serves the whole matrix: a single pair with more than 4 entries puts every pair at 4
// bits.
bool matrix_code(Matrix_i1& m) {
  if (m.storage_type != storage_memory || m.nrows <= 0) return false;
  const std::int32_t npairs = pairs_of(m);
  std::vector<Code_table> tables(static_cast<std::size_t>(npairs));
  bool wide = false;
  for (std::int32_t k = 1; k <= npairs; ++k) {
    if (!matrix_pair_table(m, k, tables[static_cast<std::size_t>(k - 1)])) return false;
    wide = wide || tables[static_cast<std::size_t>(k - 1)].used > 4;
  }
  const std::int32_t bits = wide ? 4 : 2;
  const std::size_t stride = stride_for(m.nrows, bits);
  Byte_block codes;
  try {
    codes.assign(static_cast<std::size_t>(npairs) * stride, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  const auto rows = static_cast<std::size_t>(m.nrows);
  auto* const out = reinterpret_cast<std::uint8_t*>(codes.data());
  for (std::int32_t k = 1; k <= npairs; ++k) {
    const Code_table& t = tables[static_cast<std::size_t>(k - 1)];
    const std::int8_t* first = m.b.data() + static_cast<std::size_t>(2 * k - 2) * rows;
    const std::int8_t* second = 2 * k <= m.ncols ? first + rows : nullptr;
    std::uint8_t* run = out + static_cast<std::size_t>(k - 1) * stride;
    for (std::size_t r = 0; r < rows; ++r) {
      // The search cannot fail, as the table was made from these same bytes. The code can be or-ed
      // in because the block starts out as zeros.
      const auto e = static_cast<unsigned>(find_entry(t, first[r], second != nullptr ? second[r] : std::int8_t{0}));
      const std::size_t bit = r * static_cast<std::size_t>(bits);
      run[bit >> 3] = static_cast<std::uint8_t>(run[bit >> 3] | (e << (bit & 7u)));
    }
  }
  matrix_adopt_codes(m, std::move(codes), stride, bits, std::move(tables));
  return true;
}

// The reverse of matrix_code, also used by make_room when a pair outgrows its table. If the memory
// cannot be had the store stays coded and unchanged.
int matrix_uncode(Matrix_i1& m) {
  if (m.storage_type != storage_coded) return status::ok;
  const auto rows = static_cast<std::size_t>(m.nrows);
  Byte_block bytes;
  try {
    bytes.assign(rows * static_cast<std::size_t>(m.ncols), 0);
  } catch (const std::bad_alloc&) {
    return status::nomem;
  }
  // Pair by pair, the codes' pages handed back behind the walk.
  std::size_t released = 0;
  for (std::int32_t j = 1; j <= m.ncols; ++j) {
    coded_column(m, j, bytes.data() + static_cast<std::size_t>(j - 1) * rows, rows);
    // Both columns of a pair are decoded from the same codes, so their memory may be handed back
    // only after the second, or after the first if it is the last column.
    if ((j & 1) != 0 && j < m.ncols) continue;
    const std::size_t done = static_cast<std::size_t>((j + 1) / 2) * m.code_stride;
    if (done - released >= release_step) {
      pages::release(m.b.data() + released, done - released);
      released = done - done % 4096;
    }
  }
  m.b.swap(bytes);
  Byte_block().swap(bytes);
  std::vector<Code_table>().swap(m.tables);
  m.code_bits = 0;
  m.code_stride = 0;
  m.storage_type = storage_memory;
  return status::ok;
}

// Each move is {to, from}, carried out in the order given, with 0 naming a spare place. Pairs 1
// and 2 are exchanged by {0,1}, {1,2}, {2,0}. The table travels with its codes, which mean nothing
// without it. Pairs after kept are reset to zeros; the number of columns stays the same.
bool matrix_move_pairs(Matrix_i1& m, std::span<const std::array<std::int32_t, 2>> moves, std::int32_t kept) {
  if (m.storage_type != storage_coded) return false;
  const std::size_t stride = m.code_stride;
  std::vector<std::int8_t> saved(stride);
  Code_table saved_table;
  const auto run = [&](std::int32_t k) { return k == 0 ? saved.data() : m.b.data() + static_cast<std::size_t>(k - 1) * stride; };
  const auto table = [&](std::int32_t k) -> Code_table& {
    return k == 0 ? saved_table : m.tables[static_cast<std::size_t>(k - 1)];
  };
  for (const std::array<std::int32_t, 2>& step : moves) {
    std::memmove(run(step[0]), run(step[1]), stride);
    table(step[0]) = table(step[1]);
  }
  const std::int32_t npairs = pairs_of(m);
  if (kept < npairs) {
    pages::clear(run(kept + 1), static_cast<std::size_t>(npairs - kept) * stride);
    for (std::int32_t k = kept + 1; k <= npairs; ++k) table(k) = Code_table{{}, {}, 1};
  }
  return true;
}

// A shorter v receives the first rows only, and any part of v beyond the number of rows is left as
// it was.
void matrix_get_col(const Matrix_i1& m, std::int32_t j, std::span<std::int8_t> v, int& ios) {
  if (m.storage_type == storage_none) {
    ios = status::inactive;
    return;
  }
  if (j < 1 || j > m.ncols) {
    ios = status::range;
    return;
  }
  ios = status::ok;
  const std::size_t n = std::min(v.size(), static_cast<std::size_t>(m.nrows));
  if (m.storage_type == storage_memory) {
    if (n > 0) std::memcpy(v.data(), m.b.data() + offset(m, 1, j), n);
    return;
  }
  if (m.storage_type == storage_coded) {
    coded_column(m, j, v.data(), n);
    return;
  }
  if (!load_window(m, j)) {
    outstream::screen_line("ERROR: error reading matrix column " + num(j));
    outstream::screen_line("       from matrix size " + num(m.nrows) + " " + num(m.ncols));
    ios = status::io;
    return;
  }
  if (n > 0) std::memcpy(v.data(), &window_el(m, 1, j), n);
}

// One value fills the whole column; otherwise v must have exactly one byte per row. A file store
// is written straight away, and the copies of the column in the window and in the row block are
// brought into line.
void matrix_set_col(std::span<const std::int8_t> v, std::int32_t j, Matrix_i1& m, int& ios) {
  if (m.storage_type == storage_none) {
    ios = status::inactive;
    return;
  }
  if (j < 1 || j > m.ncols) {
    ios = status::range;
    return;
  }
  const std::size_t nr = static_cast<std::size_t>(m.nrows);
  if (v.size() != 1 && v.size() != nr) {
    outstream::screen_line(formatter::free_text("Setting column icol of matrix, but nrows=") +
                           formatter::free_int(m.nrows) +
                           formatter::free_text(" and length of new data vector nelements=") +
                           formatter::free_int(static_cast<std::int64_t>(v.size())));
    ios = status::io;
    return;
  }
  ios = status::ok;
  if (nr == 0) return;
  auto fill = [&](std::int8_t* dst) {
    if (v.size() == nr)
      std::memcpy(dst, v.data(), nr);
    else
      std::fill(dst, dst + nr, v[0]);
  };
  if (m.storage_type == storage_memory) {
    fill(m.b.data() + offset(m, 1, j));
    return;
  }
  if (m.storage_type == storage_coded) {
    // Row by row (the store may become one in memory on the way).
    for (std::size_t r = 0; r < nr && ios == status::ok; ++r)
      ios = matrix_put(m, static_cast<std::int32_t>(r + 1), j, v.size() == nr ? v[r] : v[0]);
    return;
  }
  ensure_size(segment_buffer, std::max<std::size_t>(nr, 1));
  fill(segment_buffer.data());
  if (!pwrite_all(fd_of(m), segment_buffer.data(), nr, static_cast<std::int64_t>(offset(m, 1, j)))) {
    ios = status::io;
    return;
  }
  if (in_window(m, j)) std::memcpy(&window_el(m, 1, j), segment_buffer.data(), nr);
  // A later flush would otherwise restore the old bytes of this column. Row r of the block is
  // matrix row rowfirst + r, hence the index rowfirst - 1 + r. Rows not yet valid may be set too,
  // since the flush takes them from the file, which has the new bytes.
  if (m.rowfirst > 0)
    for (std::int32_t r = 0; r < m.rowcount; ++r)
      m.rows[static_cast<std::size_t>(r) * static_cast<std::size_t>(m.ncols) + static_cast<std::size_t>(j - 1)] =
          segment_buffer[static_cast<std::size_t>(m.rowfirst - 1 + r)];
}

// v is cleared before any check, so after a failure, and in places beyond the last column, it
// holds zeros.
void matrix_get_row(const Matrix_i1& m, std::int32_t i, std::span<std::int8_t> v, int& ios) {
  std::fill(v.begin(), v.end(), std::int8_t{0});
  if (!row_usable(m, i, ios)) return;
  ios = status::ok;
  const auto n = static_cast<std::int32_t>(std::min(v.size(), static_cast<std::size_t>(m.ncols)));
  if (n == 0) return;
  if (gather_row(m, i, n) != status::ok) {
    ios = status::io;
    return;
  }
  std::memcpy(v.data(), row_buffer.data(), static_cast<std::size_t>(n));
}

// One value is spread over the whole row, for which row_buffer is filled first; any other length
// must equal the number of columns.
void matrix_set_row(std::span<const std::int8_t> v, std::int32_t i, Matrix_i1& m, int& ios) {
  if (!row_usable(m, i, ios)) return;
  const std::size_t nc = static_cast<std::size_t>(m.ncols);
  if (v.size() != 1 && v.size() != nc) {
    ios = status::io;
    return;
  }
  ios = status::ok;
  if (nc == 0) return;
  const std::int8_t* data = v.data();
  if (v.size() != nc) {
    ensure_size(row_buffer, nc);
    std::fill(row_buffer.begin(), row_buffer.begin() + static_cast<std::ptrdiff_t>(nc), v[0]);
    data = row_buffer.data();
  }
  if (scatter_row(m, i, data, m.ncols) != status::ok) ios = status::io;
}

// Sets the first v.size() columns and leaves the others alone. In a file store this may need the
// row's block to be read first, which matrix_set_row avoids.
void matrix_set_row_head(std::span<const std::int8_t> v, std::int32_t i, Matrix_i1& m, int& ios) {
  if (!row_usable(m, i, ios)) return;
  if (v.size() > static_cast<std::size_t>(m.ncols)) {
    ios = status::io;
    return;
  }
  ios = status::ok;
  if (v.empty()) return;
  if (scatter_row(m, i, v.data(), static_cast<std::int32_t>(v.size())) != status::ok) ios = status::io;
}

// v holds the rows one after another, count times ncols bytes in all. In memory they are turned
// into columns in one go. The other stores take them row by row, and a failure leaves the rows
// before it written.
void matrix_set_rows(std::span<const std::int8_t> v, std::int32_t first, std::int32_t count,
                     Matrix_i1& m, int& ios) {
  if (m.storage_type == storage_none) {
    ios = status::inactive;
    return;
  }
  if (count < 0 || first < 1 || first + count - 1 > m.nrows) {
    ios = status::range;
    return;
  }
  const std::size_t nc = static_cast<std::size_t>(m.ncols);
  const std::size_t n = static_cast<std::size_t>(count);
  if (v.size() != n * nc) {
    ios = status::io;
    return;
  }
  ios = status::ok;
  if (nc == 0 || n == 0) return;
  if (m.storage_type == storage_memory) {
    transpose_rows(v.data(), n, nc, m.b.data() + (first - 1), static_cast<std::size_t>(m.nrows));
    return;
  }
  for (std::size_t r = 0; r < n; ++r)
    if (scatter_row(m, first + static_cast<std::int32_t>(r), v.data() + r * nc, m.ncols) != status::ok) {
      ios = status::io;
      return;
    }
}

// Copies as many columns as both matrices have; further columns of dst keep their values. The row
// passes through row_buffer, so src and dst may be the same matrix.
void matrix_copy_row(std::int32_t i, const Matrix_i1& src, std::int32_t k, Matrix_i1& dst, int& ios) {
  if (src.storage_type == storage_none || dst.storage_type == storage_none) {
    ios = status::inactive;
    return;
  }
  if (i < 1 || i > src.nrows || k < 1 || k > dst.nrows) {
    ios = status::range;
    return;
  }
  ios = status::ok;
  const std::int32_t n = std::min(src.ncols, dst.ncols);
  if (n == 0) return;
  if (gather_row(src, i, n) != status::ok) {
    ios = status::io;
    return;
  }
  if (scatter_row(dst, k, row_buffer.data(), n) != status::ok) ios = status::io;
}

// The bytes are taken from the unit before they are stored, so after a failed store the unit has
// still moved on by one row.
int matrix_read_row(int unit, std::int32_t i, Matrix_i1& m) {
  if (m.storage_type == storage_none) return status::inactive;
  if (i < 1 || i > m.nrows) return status::range;
  if (m.ncols == 0) return status::ok;
  const std::size_t nc = static_cast<std::size_t>(m.ncols);
  ensure_size(row_buffer, nc);
  if (!unit_read(unit, row_buffer.data(), nc)) return status::io;
  return scatter_row(m, i, row_buffer.data(), m.ncols) == status::ok ? status::ok : status::io;
}

int matrix_write_row(std::int32_t i, const Matrix_i1& m, int unit) {
  if (m.storage_type == storage_none) return status::inactive;
  if (i < 1 || i > m.nrows) return status::range;
  if (m.ncols == 0) return status::ok;
  if (gather_row(m, i, m.ncols) != status::ok) return status::io;
  return unit_write(unit, row_buffer.data(), static_cast<std::size_t>(m.ncols)) ? status::ok : status::io;
}

// columns counts from 1 and needs n + 1 elements. It may name columns in any order and more than
// once. All of them are checked before anything is written, so a bad list leaves no partial row on
// the unit.
int matrix_write_filtered_row(std::int32_t i, const Matrix_i1& m, std::int32_t n,
                              const std::vector<std::int32_t>& columns, int unit) {
  if (m.storage_type == storage_none) return status::inactive;
  if (i < 1 || i > m.nrows) return status::range;
  if (n <= 0) return status::ok;
  if (columns.size() < static_cast<std::size_t>(n) + 1) return status::range;
  for (std::int32_t c = 1; c <= n; ++c)
    if (columns[static_cast<std::size_t>(c)] < 1 || columns[static_cast<std::size_t>(c)] > m.ncols)
      return status::range;
  // Must precede the filling of segment_buffer: loading the row from a file store uses that buffer
  // itself.
  if (gather_row(m, i, m.ncols) != status::ok) return status::io;
  ensure_size(segment_buffer, static_cast<std::size_t>(n));
  for (std::int32_t c = 1; c <= n; ++c)
    segment_buffer[static_cast<std::size_t>(c - 1)] =
        row_buffer[static_cast<std::size_t>(columns[static_cast<std::size_t>(c)] - 1)];
  return unit_write(unit, segment_buffer.data(), static_cast<std::size_t>(n)) ? status::ok : status::io;
}

// Writes a 22-byte header, the word and four integers at offsets 6, 10, 14 and 18, followed by the
// plain bytes column by column. The three stores give the same data part, so the reader need not
// know which one wrote it. Memory and coded stores are normally given a bufwidth of 0;
// header_bufwidth lets the caller put another value in the header.
void matrix_write(const Matrix_i1& m, int unit, int& ios, std::int32_t header_bufwidth) {
  ios = status::ok;
  char head[22];
  std::memcpy(head, "Matrix", 6);
  put_int(head + 6, m.nrows);
  put_int(head + 10, m.ncols);
  put_int(head + 14, m.kind);
  put_int(head + 18, header_bufwidth >= 0 ? header_bufwidth : m.bufwidth);
  bool ok = unit_write(unit, head, sizeof head);
  if (m.storage_type == storage_memory && ok) {
    const std::int64_t per = columns_per_piece(m);
    for (std::int64_t j = 1; j <= m.ncols && ok; j += per) {
      const std::int64_t cols = std::min<std::int64_t>(per, m.ncols - j + 1);
      ok = unit_write(unit, m.b.data() + offset(m, 1, static_cast<std::int32_t>(j)),
                      static_cast<std::size_t>(cols) * static_cast<std::size_t>(m.nrows) *
                          static_cast<std::size_t>(m.kind));
    }
    if (!ok) {
      outstream::screen_line("ERROR: error writing matrix data typ=" + num(m.storage_type));
      outstream::screen_line();
      ios = status::io;
    }
    return;
  }
  if (m.storage_type == storage_coded && ok) {
    // The bytes the codes stand for, column by column.
    const std::size_t col = static_cast<std::size_t>(m.nrows);
    ensure_size(segment_buffer, std::max<std::size_t>(col, 1));
    for (std::int32_t j = 1; j <= m.ncols && ok; ++j) {
      coded_column(m, j, segment_buffer.data(), col);
      ok = unit_write(unit, segment_buffer.data(), col);
    }
    if (!ok) {
      outstream::screen_line("ERROR: error writing matrix data typ=" + num(m.storage_type));
      outstream::screen_line();
      ios = status::io;
    }
    return;
  }
  if (m.storage_type == storage_file) {
    std::int32_t j = 1;
    // The columns are read from the file below, so changed rows must be there first.
    if (ok && flush_rows(m) != status::ok) ok = false;
    const std::size_t col = static_cast<std::size_t>(m.nrows) * static_cast<std::size_t>(m.kind);
    ensure_size(segment_buffer, std::max<std::size_t>(col, 1));
    const int fd = fd_of(m);
    for (; j <= m.ncols && ok; ++j) {
      ok = pread_all(fd, segment_buffer.data(), col, static_cast<std::int64_t>(offset(m, 1, j)));
      if (ok) ok = unit_write(unit, segment_buffer.data(), col);
      if (!ok) break;
    }
    if (!ok) {
      outstream::screen_line("ERROR: error writing matrix data typ=" + num(m.storage_type));
      outstream::screen_line("       col=" + num(std::min(j, m.ncols)) + " of " + num(m.ncols));
      ios = status::io;
    }
    return;
  }
  // Reached by an inactive matrix, of which only the header is written, and by the other stores
  // when the header itself failed.
  if (!ok) ios = status::io;
}

// m is left alone until the header has been accepted. A wrong marker gives status::inactive, which
// lets a caller tell another kind of file from a damaged or short one.
void matrix_read(int unit, Matrix_i1& m, int& ios) {
  ++matrix_number;
  ios = status::ok;
  char marker[6];
  if (!unit_read(unit, marker, 6)) {
    outstream::screen_line("ERROR: error reading matrix data.");
    ios = status::io;
    return;
  }
  if (std::memcmp(marker, "Matrix", 6) != 0) {
    outstream::screen_line("ERROR: Wrong file type for matrix_read!");
    ios = status::inactive;
    return;
  }
  unsigned char head[16];
  if (!unit_read(unit, head, sizeof head)) {
    outstream::screen_line("ERROR: error reading matrix data.");
    ios = status::io;
    return;
  }
  const std::int32_t nr = get_int(head), nc = get_int(head + 4), kd = get_int(head + 8);
  // A header that cannot describe a byte matrix is a damaged record.
  if (nr < 0 || nc < 0 || kd != 1) {
    outstream::screen_line("ERROR: error reading matrix data.");
    ios = status::io;
    return;
  }
  // Must come before the new shape is set, because matrix_destroy zeroes it. A memory store keeps
  // its buffer, which is used again if the size fits.
  if (m.storage_type == storage_file || m.storage_type == storage_coded) matrix_destroy(m);
  m.nrows = nr;
  m.ncols = nc;
  m.kind = kd;
  m.bufwidth = get_int(head + 12);
  m.nelements = static_cast<std::int64_t>(nr) * nc;
  matrix_read_contents(unit, m, ios);
}

// The caller must have set nrows, ncols, nelements and kind. That is why only the buffers are
// freed here: matrix_destroy would wipe the shape just prepared.
void matrix_read_contents(int unit, Matrix_i1& m, int& ios) {
  ios = status::ok;
  if (m.storage_type == storage_file || m.storage_type == storage_coded) {
    release_file(m);
    free_buffers(m);
    m.storage_type = storage_none;
  }
  drop_rows(m);
  m.thiscol = 0;
  // The image is read into memory only; its reader reports the refusal.  The
  // store is left inactive rather than with a buffer of another shape.
  if (file_storage(m.nelements)) {
    free_buffers(m);
    m.storage_type = storage_none;
    ios = status::io;
    return;
  }
  if (m.kind < 1) m.kind = 1;
  const std::size_t n = static_cast<std::size_t>(m.nelements) * static_cast<std::size_t>(m.kind);
  if (m.b.size() != n) {
    Byte_block().swap(m.b);
    try {
      m.b.assign(n, 0);
    } catch (const std::exception&) {
      matrix_destroy(m);
      ios = status::io;
      return;
    }
  }
  // The store counts as active from here on, even if a read below fails part of the way, so ios
  // has to be looked at before the contents are used.
  m.storage_type = storage_memory;
  const std::int64_t per = columns_per_piece(m);
  for (std::int64_t j = 1; j <= m.ncols; j += per) {
    const std::int64_t cols = std::min<std::int64_t>(per, m.ncols - j + 1);
    const std::size_t bytes =
        static_cast<std::size_t>(cols) * static_cast<std::size_t>(m.nrows) * static_cast<std::size_t>(m.kind);
    if (!unit_read(unit, m.b.data() + offset(m, 1, static_cast<std::int32_t>(j)), bytes)) {
      outstream::screen_line("ERROR: error reading matrix data.");
      ios = status::io;
      return;
    }
  }
}

// For data without a header: the shape comes from the caller, and exactly nrows times ncols bytes
// are taken from the unit.
void matrix_read_unformatted(int unit, std::int32_t nrows, std::int32_t ncols, Matrix_i1& m, int& ios) {
  ++matrix_number;
  if (nrows < 0 || ncols < 0) {
    ios = status::range;
    return;
  }
  if (m.storage_type == storage_file || m.storage_type == storage_coded) matrix_destroy(m);
  m.nrows = nrows;
  m.ncols = ncols;
  m.nelements = static_cast<std::int64_t>(nrows) * ncols;
  m.storage_type = storage_memory;
  m.kind = 1;
  m.bufwidth = 2;
  ios = status::ok;
  matrix_read_contents(unit, m, ios);
}

// Shows at most the first 10 rows and 15 columns. The status of each row is ignored, and a row
// that cannot be read appears as zeros because matrix_get_row clears its target first.
void matrix_print(const Matrix_i1& m) {
  if (m.storage_type == storage_none) {
    outstream::screen_line();
    outstream::screen_line("Empty matrix!");
    return;
  }
  outstream::screen_line();
  outstream::screen_line("nrows=" + num(m.nrows) + " ncols=" + num(m.ncols) + " kind=" + num(m.kind) +
                         " storage_type=" + matrix_type(m));
  outstream::screen_line();
  if (m.storage_type == storage_file) {
    outstream::screen_line("Filename=" + text::quoted(text::trim(m.filename)));
    outstream::screen_line("read buffer is " + num(m.nrows) + " x " + num(m.bufwidth));
  }
  const std::int32_t shown = std::min(m.ncols, 15);
  std::vector<std::int8_t> row(static_cast<std::size_t>(shown));
  for (std::int32_t i = 1; i <= std::min(m.nrows, 10); ++i) {
    int ios = 0;
    if (shown > 0) matrix_get_row(m, i, row, ios);
    std::string line = formatter::iw(i, 4) + ": ";
    for (std::int32_t j = 0; j < shown; ++j) line += formatter::free_int(row[static_cast<std::size_t>(j)]);
    outstream::screen_line(line);
  }
}

// The names are padded to six characters, so they keep their width in a line of output.
std::string matrix_type(const Matrix_i1& m) {
  if (m.storage_type == storage_memory) return "memory";
  if (m.storage_type == storage_file) return "file  ";
  if (m.storage_type == storage_coded) return "coded ";
  return "      ";
}

std::int32_t matrix_nrows(const Matrix_i1& m) { return matrix_active(m) ? m.nrows : 0; }
std::int32_t matrix_ncols(const Matrix_i1& m) { return matrix_active(m) ? m.ncols : 0; }
// The size of the plain bytes, also for a coded store, which takes less room than this.
std::int64_t matrix_size(const Matrix_i1& m) {
  return matrix_active(m) ? static_cast<std::int64_t>(m.kind) * m.nelements : 0;
}
bool matrix_active(const Matrix_i1& m) { return m.storage_type != storage_none; }
void matrix_set_bufwidth(std::int32_t& width) { width = 2; }

}  // namespace matrix_class
