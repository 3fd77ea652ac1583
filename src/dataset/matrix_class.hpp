// Byte-matrix store: a rectangular matrix of signed bytes, nrows x ncols,
// held wholly in memory or in a scratch file with a window of whole columns
// in memory.  It is the SNP genotype store of the dataset (one row per
// individual, one column per SNP byte column); the pedigree record decides
// what the bytes mean.
//
// Elements are column-major: a column (one SNP byte column for every
// individual) is contiguous in memory and in the scratch file, because the
// analyses walk the markers one at a time over all individuals.
//
// Representation: b holds the elements 0-based, element (i, j) of a memory
// store at b[(j-1)*nrows + (i-1)], element (i, j) of a file store's window at
// b[(j-thiscol)*nrows + (i-1)].  Sizes are 64-bit throughout, so a memory
// store may exceed 2^31 bytes.  Vectors handed to the column and row
// operations are spans whose element 0 is row (or column) 1.
//
// A file store also keeps a block of whole rows (all columns; blocks are
// aligned, as many rows as fit in 16 MB) in memory for the row operations of
// dataset rebuilds: a block is gathered with one transfer per column, and
// rows written into it reach the file in one transfer per column once every
// row of the block is written, or before any other access to the file.  The window is updated together with
// the block, so reads never see stale bytes.
//
// Status values (ios), from the one list in foundations/status.hpp:
// status::ok done; status::inactive the store is inactive (matrix_read: wrong
// record marker); status::range a row or column outside the matrix;
// status::io a vector of the wrong length, an I/O failure, or an allocation
// failure while reading; status::nomem allocation failure in matrix_create.
//
// A store may also be held coded (storage_coded): its columns two by two,
// columns 2k-1 and 2k (pair k) as one code per row that stands for the
// row's two bytes, an entry of the pair's table of at most 16.  The code
// is 2 bits wide while no pair has more than four entries, else 4 bits; a
// write that no table can take turns the store into a store in memory
// first.  The one-byte SNP store of a PLINK fileset is held so: a pair is
// a SNP, whose genotypes take a few entries (missing, the two homozygotes,
// the heterozygote, and their filled-in forms), and a 2-bit code per
// genotype is what the fileset's .bed holds.  Every operation reads and
// writes a coded store's bytes as those of the store in memory it stands
// for, so only the routines that reach into b (those that test for
// storage_memory) see a difference.  Reads never change a coded store:
// several threads may read it at once, as a store in memory.
//   pair 1 of a 3 x 2 store with rows {65,65}, {65,71}, {0,0}: table
//   {65,65}, {65,71}, {0,0}, codes 0, 1, 2 (2 bits each, b[0] = 0b100100)
//
// The record owns its scratch file, so it can be moved but not copied.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "foundations/status.hpp"
#include "foundations/units.hpp"

namespace matrix_class {


inline constexpr int storage_none = 0;
inline constexpr int storage_memory = 1;
inline constexpr int storage_file = 2;
inline constexpr int storage_coded = 3;

inline constexpr std::size_t filename_length = 256;
// Pieces of the record's data once a store exceeds this many elements.
inline constexpr std::int64_t piece_elements = std::int64_t{1} << 28;

// The bytes of a store.  A block of zeros is had from calloc, which takes
// a large one straight from the system, zero already: a new store is not
// written over before its first use, and each page is touched first by
// the write that fills it.  (Huge pages were tried and left out: on
// virtual machines that hand memory back to the host they are often
// cold, and then cost several times more than small pages.)  Moves, never
// copies, like the record that holds it.
class Byte_block {
 public:
  Byte_block() = default;
  Byte_block(const Byte_block&) = delete;
  Byte_block& operator=(const Byte_block&) = delete;
  Byte_block(Byte_block&& o) noexcept { swap(o); }
  Byte_block& operator=(Byte_block&& o) noexcept {
    Byte_block gone;
    o.swap(gone);
    swap(gone);
    return *this;
  }
  ~Byte_block();
  // n bytes of value, in a new block (the old one freed once it is made);
  // std::bad_alloc when it cannot be had, the old block then kept.
  void assign(std::size_t n, std::int8_t value);
  void swap(Byte_block& o) noexcept;
  std::int8_t* data() { return p_; }
  const std::int8_t* data() const { return p_; }
  std::size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  std::int8_t& operator[](std::size_t k) { return p_[k]; }
  const std::int8_t& operator[](std::size_t k) const { return p_[k]; }
  std::int8_t* begin() { return p_; }
  std::int8_t* end() { return p_ + n_; }
  // Takes over n bytes at p, room of the C allocator (freed with
  // std::free), the old block freed.
  void adopt(void* p, std::size_t n) noexcept;

 private:
  std::int8_t* p_ = nullptr;
  std::size_t n_ = 0;
};

// The entries of a coded pair: entry e stands for the bytes first[e],
// second[e]; entries 0..used-1 are in use.
struct Code_table {
  std::array<std::int8_t, 16> first{};
  std::array<std::int8_t, 16> second{};
  std::uint8_t used = 0;
};

struct Matrix_i1 {
  std::int32_t nrows = 0;
  std::int32_t ncols = 0;
  std::int64_t nelements = 0;  // nrows * ncols
  std::int32_t kind = 1;       // bytes per element
  std::int32_t storage_type = storage_none;
  mutable std::int32_t thiscol = 0;  // first column of the window, 0 none loaded
  std::int32_t bufwidth = 0;         // columns in the window
  mutable Byte_block b;
  std::int32_t unit = 0;  // scratch file unit, 0 none
  std::string filename = std::string(filename_length, ' ');

  // Row block of a file store: rows rowfirst .. rowfirst+rowcount-1, all
  // columns, row-major; rowvalid marks the rows holding current contents
  // (rowfilled of them), rowdirty that some are not in the file yet.
  mutable std::vector<std::int8_t> rows;
  mutable std::vector<std::uint8_t> rowvalid;
  mutable std::int32_t rowfirst = 0;
  mutable std::int32_t rowcount = 0;
  mutable std::int32_t rowfilled = 0;
  mutable bool rowdirty = false;

  // A coded store: b holds pair k's codes from (k-1)*code_stride, row i's
  // code at bit (i-1)*code_bits of them (the first row in the low bits of
  // a byte); tables[k-1] is pair k's table.
  std::int32_t code_bits = 0;
  std::size_t code_stride = 0;
  std::vector<Code_table> tables;

  Matrix_i1() = default;
  Matrix_i1(const Matrix_i1&) = delete;
  Matrix_i1& operator=(const Matrix_i1&) = delete;
  Matrix_i1(Matrix_i1&& o) noexcept;
  Matrix_i1& operator=(Matrix_i1&& o) noexcept;
  ~Matrix_i1();
};

// Element count from which new stores go to a scratch file; 0 or below:
// always memory.
extern std::int64_t mthresh;
// Running count of stores created, copied or read (scratch-file names).
extern std::int32_t matrix_number;

// True when a store of n elements is held in a scratch file.
inline bool file_storage(std::int64_t n) { return mthresh > 0 && n >= mthresh; }

void matrix_create(std::int32_t nrows, std::int32_t ncols, Matrix_i1& m, int& ios);
// dst becomes a new store with the rows of model (default src), ncols
// columns (default, or ncols < 0: the source's), the source's kind, holding
// the source's contents at its start; extra columns are zero.  bufwidth < 1
// gives the default window of 2 columns.
void matrix_copy(const Matrix_i1& src, Matrix_i1& dst, int& ios, const Matrix_i1* model = nullptr,
                 std::int32_t ncols = -1, std::int32_t bufwidth = -1);
void matrix_destroy(Matrix_i1& m);
// Every element 0.  Returns 0 or -3 (scratch file write failure).
[[nodiscard]] int matrix_zero(Matrix_i1& m);

void matrix_set_el(std::int8_t value, std::int32_t i, std::int32_t j, Matrix_i1& m, int& ios);
// The inner-loop accessor: i and j are not checked.  An inactive store
// leaves value unchanged.  A failed window read of a file store is fatal.
void matrix_get_el(std::int32_t i, std::int32_t j, const Matrix_i1& m, std::int8_t& value, int& ios);

// Out-of-line parts of the inline accessors below.
std::int8_t matrix_el_slow(const Matrix_i1& m, std::int32_t i, std::int32_t j);
[[nodiscard]] int matrix_put_slow(Matrix_i1& m, std::int32_t i, std::int32_t j, std::int8_t value);

// Whether new stores made from the SNP records of a PLINK fileset are
// held coded (true, the default); false keeps them in memory (for
// comparisons of the two forms).
extern bool coded_stores;

// The code of row i in pair k of a coded store.  Unchecked.
[[gnu::always_inline]] inline unsigned coded_code(const Matrix_i1& m, std::int32_t i, std::int32_t k) {
  const std::size_t bit = static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(m.code_bits);
  const auto byte = static_cast<std::uint8_t>(
      m.b[static_cast<std::size_t>(k - 1) * m.code_stride + (bit >> 3)]);
  return (byte >> (bit & 7u)) & ((1u << m.code_bits) - 1u);
}
// The two bytes of row i in pair k (columns 2k-1 and 2k) of a coded store.
[[gnu::always_inline]] inline void coded_bytes(const Matrix_i1& m, std::int32_t i, std::int32_t k,
                                               std::int8_t& first, std::int8_t& second) {
  const Code_table& t = m.tables[static_cast<std::size_t>(k - 1)];
  const unsigned e = coded_code(m, i, k);
  first = t.first[e];
  second = t.second[e];
}
// Whether several threads may read the store at once (in memory or
// coded; a file store reads through its one window).
inline bool shared_reads(const Matrix_i1& m) {
  return m.storage_type == storage_memory || m.storage_type == storage_coded;
}

// Element (i, j); 0 from an inactive store.  Unchecked.
inline std::int8_t matrix_el(const Matrix_i1& m, std::int32_t i, std::int32_t j) {
  if (m.storage_type == storage_memory)
    return m.b[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(m.nrows) +
               static_cast<std::size_t>(i - 1)];
  return matrix_el_slow(m, i, j);
}
// Stores element (i, j).  Unchecked; nothing on an inactive store.  0, or
// status::io when a file store's write failed (reported).
[[nodiscard]] inline int matrix_put(Matrix_i1& m, std::int32_t i, std::int32_t j, std::int8_t value) {
  if (m.storage_type == storage_memory) {
    m.b[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(m.nrows) +
        static_cast<std::size_t>(i - 1)] = value;
    return status::ok;
  }
  return matrix_put_slow(m, i, j, value);
}
// matrix_put for a value that must reach the store: a file store whose
// write fails ends the program after the report (as a failed window read
// does), since the dataset it holds is then lost.
inline void matrix_store(Matrix_i1& m, std::int32_t i, std::int32_t j, std::int8_t value) {
  if (matrix_put(m, i, j, value) != status::ok) units::fatal({});
}

// Stores elements (i, j) and (i, j+1) at once (j odd), as two matrix_put
// calls would: a coded store takes the row's new pair as one entry.  0, or
// the status of the failed write (reported).
[[nodiscard]] int matrix_put_pair(Matrix_i1& m, std::int32_t i, std::int32_t j, std::int8_t first,
                                  std::int8_t second);

// Rows 1..codes.size() of columns j and j+1 (j odd) of a coded store: a
// row whose code c is below 4 gets the bytes first[c], second[c], any
// other keeps its bytes (the store may become one in memory on the way,
// the rows then written there).  False, nothing done, for any other store.
bool matrix_code_pair_rows(Matrix_i1& m, std::int32_t j, std::span<const std::uint8_t> codes,
                           const std::array<std::int8_t, 4>& first, const std::array<std::int8_t, 4>& second);

// Makes m, a store in memory of an even or odd number of columns, a coded
// store of code_bits bits (2 or 4): codes holds pair k's codes from
// (k-1)*stride (stride at least (nrows*code_bits+7)/8), tables the pairs'
// tables (one per pair, every code used within its table's entries).  The
// store's old bytes are dropped unread.
void matrix_adopt_codes(Matrix_i1& m, Byte_block codes, std::size_t stride, std::int32_t code_bits,
                        std::vector<Code_table> tables);
// The table of pair k (columns 2k-1 and 2k) of a store in memory: entry 0
// 0/0, then each other pair of bytes in the order of the rows.  False when
// they take more than 16 entries (or for any other store).
bool matrix_pair_table(const Matrix_i1& m, std::int32_t k, Code_table& t);
// Makes a store in memory a coded store of the same bytes when every pair
// of its columns holds at most 16 different rows (2-bit codes when no pair
// holds more than four); false, the store unchanged, otherwise or for any
// other store.
bool matrix_code(Matrix_i1& m);
// Makes a coded store a store in memory of the same bytes (other stores
// are left as they are).  0, or status::nomem (the store unchanged).
[[nodiscard]] int matrix_uncode(Matrix_i1& m);
// Moves whole pairs of a coded store, step by step: step {to, from} gives
// pair `to` the codes and table of pair `from`, where 0 stands for a
// buffer of one pair; then every pair after the first `kept` becomes
// zero.  False, nothing done, for any other store.
bool matrix_move_pairs(Matrix_i1& m, std::span<const std::array<std::int32_t, 2>> moves, std::int32_t kept);

// Column j into v (its first min(nrows, size) elements).
void matrix_get_col(const Matrix_i1& m, std::int32_t j, std::span<std::int8_t> v, int& ios);
// Column j from v: size 1 fills the column, size nrows copies it.
void matrix_set_col(std::span<const std::int8_t> v, std::int32_t j, Matrix_i1& m, int& ios);
// v is zeroed, then gets the first min(size, ncols) elements of row i.
void matrix_get_row(const Matrix_i1& m, std::int32_t i, std::span<std::int8_t> v, int& ios);
// Row i from v: size 1 fills the row, size ncols copies it.
void matrix_set_row(std::span<const std::int8_t> v, std::int32_t i, Matrix_i1& m, int& ios);
// Columns 1..v.size() of row i from v (no longer than a row); the other
// columns keep their bytes.
void matrix_set_row_head(std::span<const std::int8_t> v, std::int32_t i, Matrix_i1& m, int& ios);
// Rows first..first+count-1 from v, which holds count rows of ncols
// elements one after another.  A store in memory is written column by
// column in runs of count elements (one row at a time would touch a cache
// line per element).
void matrix_set_rows(std::span<const std::int8_t> v, std::int32_t first, std::int32_t count,
                     Matrix_i1& m, int& ios);
// Row i of src into row k of dst over the first min(ncols) columns.
void matrix_copy_row(std::int32_t i, const Matrix_i1& src, std::int32_t k, Matrix_i1& dst, int& ios);

// Row transfers of the scratch pedigree store: ncols bytes as one transfer
// from / to an open binary unit (nothing when ncols is 0).  Return 0, -1
// inactive, -2 row out of range, -3 failed transfer (reported).
[[nodiscard]] int matrix_read_row(int unit, std::int32_t i, Matrix_i1& m);
[[nodiscard]] int matrix_write_row(std::int32_t i, const Matrix_i1& m, int unit);
// The n bytes (i, columns[1]) .. (i, columns[n]) as one transfer; columns is
// 1-based (slot 0 unused).  Returns as matrix_write_row; -2 also for a
// column outside the matrix.
[[nodiscard]] int matrix_write_filtered_row(std::int32_t i, const Matrix_i1& m, std::int32_t n,
                              const std::vector<std::int32_t>& columns, int unit);

// The "Matrix" record of the binary dataset image: "Matrix", nrows, ncols,
// kind, bufwidth (4-byte little-endian), then the elements column-major.
// The bufwidth written is the record's own, or header_bufwidth when that is
// 0 or more (the dataset image always gives the window width 2).
void matrix_write(const Matrix_i1& m, int unit, int& ios, std::int32_t header_bufwidth = -1);
void matrix_read(int unit, Matrix_i1& m, int& ios);
// Only the data part, into a store whose nrows, ncols and nelements are set.
void matrix_read_contents(int unit, Matrix_i1& m, int& ios);
void matrix_read_unformatted(int unit, std::int32_t nrows, std::int32_t ncols, Matrix_i1& m,
                             int& ios);

// Diagnostic dump on the screen.
void matrix_print(const Matrix_i1& m);
// "memory", "file  " or "coded " (six characters); six blanks for an
// inactive store.
std::string matrix_type(const Matrix_i1& m);
std::int32_t matrix_nrows(const Matrix_i1& m);
std::int32_t matrix_ncols(const Matrix_i1& m);
std::int64_t matrix_size(const Matrix_i1& m);
bool matrix_active(const Matrix_i1& m);
void matrix_set_bufwidth(std::int32_t& width);

}  // namespace matrix_class
