// Byte-matrix store: the storage rule, element/column/row operations in
// memory and in a scratch file (with its window and row block), copies,
// row transfers through a unit, and the "Matrix" record of the image.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dataset/matrix_class.hpp"
#include "foundations/fileio.hpp"
#include "foundations/rngs.hpp"
#include "foundations/text.hpp"
#include "foundations/units.hpp"

namespace {

using kvtest::capture;
using matrix_class::Matrix_i1;

// Sets the file-storage threshold for one test.
struct Threshold {
  // The threshold is a global shared by all stores, so the old value is kept here and put back by
  // the destructor, even when a failed ASSERT leaves the test early. Nested objects unwind in
  // reverse order, and a direct assignment to mthresh inside a test is undone as well.
  std::int64_t saved;
  explicit Threshold(std::int64_t t) : saved(matrix_class::mthresh) { matrix_class::mthresh = t; }
  ~Threshold() { matrix_class::mthresh = saved; }
};

// For positive indices the remainder lies in 0..250, so the result lies in -125..125 and fits a
// signed byte. Element (1, 1) gives 20 - 125 = -105. Row and column have different weights, so
// swapped indices usually show up as a wrong value.
std::int8_t pattern(std::int64_t i, std::int64_t j) {
  return static_cast<std::int8_t>((i * 7 + j * 13) % 251 - 125);
}

// The store must already be created. A failed ASSERT in here leaves only this helper, and the
// calling test goes on.
void fill_pattern(Matrix_i1& m) {
  int ios = 0;
  for (std::int32_t j = 1; j <= m.ncols; ++j)
    for (std::int32_t i = 1; i <= m.nrows; ++i) {
      matrix_class::matrix_set_el(pattern(i, j), i, j, m, ios);
      ASSERT_EQ(ios, 0);
    }
}

// The status is dropped, and 99 comes back if the read leaves v untouched. Although the store is
// passed as const, reading a file store can move its column window, so a call may change thiscol.
std::int8_t el(const Matrix_i1& m, std::int32_t i, std::int32_t j) {
  std::int8_t v = 99;
  int ios = 0;
  matrix_class::matrix_get_el(i, j, m, v, ios);
  return v;
}

std::string scratch_name(const Matrix_i1& m) { return std::string(text::trim(m.filename)); }

// Opens a binary unit for writing (replacing) or reading.
int open_unit(const std::string& name, bool write) {
  // Writing replaces a file of the same name, while reading requires that it exists. The caller
  // must close the returned unit, and the tests do so before they inspect the file by name.
  const int u = fileio::newlun();
  EXPECT_EQ(units::open(u, name, write ? units::Status::replace : units::Status::old_file, true, write), 0);
  return u;
}

// Runs each test once per kind of storage. The threshold member is set when the fixture is built,
// before the test body, and restored after the body's own stores are gone.
class BothStores : public ::testing::TestWithParam<bool> {
 protected:
  // mthresh 1 puts every store with an element in a file.
  Threshold t{GetParam() ? 1 : 0};
  int expected_type() const { return GetParam() ? matrix_class::storage_file : matrix_class::storage_memory; }
};

INSTANTIATE_TEST_SUITE_P(Storage, BothStores, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "file" : "memory"; });

}  // namespace

TEST(MatrixStorageRule, ThresholdDecidesStorage) {
  struct Case {
    std::int64_t thresh;
    std::int32_t nrows, ncols;
    int type;
  };
  const Case cases[] = {
      {0, 1000, 1000, matrix_class::storage_memory},  // 0: always memory
      {-5, 10, 10, matrix_class::storage_memory},     // negative: always memory
      {1, 1, 1, matrix_class::storage_file},          // 1: any element goes to a file
      {12, 3, 4, matrix_class::storage_file},         // exactly the threshold
      {12, 1, 11, matrix_class::storage_memory},      // one element fewer
  };
  for (const auto& c : cases) {
    Threshold t(c.thresh);
    Matrix_i1 m;
    // The status starts at a nonzero value so that the 0 expected below must have been written by
    // matrix_create.
    int ios = 7;
    matrix_class::matrix_create(c.nrows, c.ncols, m, ios);
    EXPECT_EQ(ios, 0);
    EXPECT_EQ(m.storage_type, c.type) << c.thresh << " " << c.nrows << "x" << c.ncols;
    // One factor is widened before multiplying, so the product is formed in 64 bits.
    EXPECT_EQ(m.nelements, std::int64_t{c.nrows} * c.ncols);
    matrix_class::matrix_destroy(m);
  }
}

TEST(MatrixStorageRule, ScratchFileNamedAndRemovedOnDestroy) {
  Threshold t(1);
  Matrix_i1 m;
  int ios = 0;
  const std::int32_t before = matrix_class::matrix_number;
  matrix_class::matrix_create(3, 5, m, ios);
  ASSERT_EQ(ios, 0);
  EXPECT_EQ(matrix_class::matrix_number, before + 1);
  const std::string name = scratch_name(m);
  // A name is "kv-", five lowercase letters, an underscore and the running store number. The
  // letters therefore occupy positions 3 to 7 and the underscore position 8.
  ASSERT_EQ(name.size(), 3u + 5u + 1u + std::to_string(before + 1).size());
  EXPECT_EQ(name.substr(0, 3), "kv-");
  for (char c : name.substr(3, 5)) EXPECT_TRUE(c >= 'a' && c <= 'z');
  EXPECT_EQ(name.substr(8), "_" + std::to_string(before + 1));
  ASSERT_TRUE(std::filesystem::exists(name));
  // The scratch file has its full size from the start, one byte per element and no header: 3 x 5 =
  // 15.
  EXPECT_EQ(std::filesystem::file_size(name), 15u);
  EXPECT_EQ(m.bufwidth, 2);
  // Column numbers start at 1, so 0 means that no window has been read yet.
  EXPECT_EQ(m.thiscol, 0);
  // The type name is padded to six characters, the length of "memory".
  EXPECT_EQ(matrix_class::matrix_type(m), "file  ");
  matrix_class::matrix_destroy(m);
  EXPECT_FALSE(std::filesystem::exists(name));
  EXPECT_FALSE(matrix_class::matrix_active(m));
  EXPECT_EQ(m.kind, 0);
  EXPECT_EQ(m.unit, 0);
  EXPECT_EQ(text::len_trim(m.filename), 0u);
}

// The names the next attempts would draw, from the name generator's seeds.
static std::vector<std::string> next_names(int count, std::int32_t number) {
  std::int32_t s1, s2, s3;
  // The seeds are saved, used for a trial run and put back at the end, so the next matrix_create
  // draws exactly these names. All of them carry the same number because a retry changes the
  // letters but not the store number.
  rngs::get_name_seeds(s1, s2, s3);
  std::vector<std::string> names;
  std::string letters(5, ' ');
  for (int k = 0; k < count; ++k) {
    rngs::uniqnam(5, letters);
    names.push_back("kv-" + letters + "_" + std::to_string(number));
  }
  rngs::set_name_seeds(s1, s2, s3);
  return names;
}

TEST(MatrixStorageRule, ScratchFileNeverTakesAnExistingFile) {
  Threshold t(1);
  rngs::set_name_seeds(101, 202, 303);
  // The names must be predicted after the seeds are fixed and before the store is created. The
  // store number is one more than the counter, which creation advances.
  const auto names = next_names(2, matrix_class::matrix_number + 1);
  kvtest::write_file(names[0], "keep me");
  // The retry past the taken name draws from the name generator only.
  rngs::set_rng_seeds(1, 2, 3);
  Matrix_i1 m;
  int ios = 0;
  matrix_class::matrix_create(2, 2, m, ios);
  ASSERT_EQ(ios, 0);
  EXPECT_EQ(scratch_name(m), names[1]);
  std::int32_t s1, s2, s3;
  rngs::get_rng_seeds(s1, s2, s3);
  // The general generator must still hold the seeds 1, 2, 3. A retry that drew from it would shift
  // every random sequence that follows, depending on which files happen to exist.
  EXPECT_EQ((std::array<std::int32_t, 3>{s1, s2, s3}), (std::array<std::int32_t, 3>{1, 2, 3}));
  EXPECT_EQ(kvtest::read_file(names[0]), "keep me");
  // Writing to the new store and destroying it must also leave the taken file alone, so its
  // contents are checked again after both.
  matrix_class::matrix_set_el(5, 2, 2, m, ios);
  EXPECT_EQ(el(m, 2, 2), 5);
  matrix_class::matrix_destroy(m);
  EXPECT_EQ(kvtest::read_file(names[0]), "keep me");
}

TEST(MatrixStorageRule, CreationGivesUpAfterBoundedAttempts) {
  Threshold t(1);
  rngs::set_name_seeds(7, 8, 9);
  // Every name the store would try is taken.
  for (const auto& n : next_names(50, matrix_class::matrix_number + 1)) kvtest::write_file(n, "x");
  Matrix_i1 m;
  int ios = 0;
  // Fifty names are taken, so creation fails here only if it stops within fifty attempts. Raising
  // the store's limit beyond that would require more names above.
  matrix_class::matrix_create(2, 2, m, ios);
  EXPECT_NE(ios, 0);
  EXPECT_FALSE(matrix_class::matrix_active(m));
}

TEST_P(BothStores, ElementsRoundTripAndStatus) {
  Matrix_i1 m;
  int ios = 0;
  matrix_class::matrix_create(4, 5, m, ios);
  ASSERT_EQ(ios, 0);
  EXPECT_EQ(m.storage_type, expected_type());
  EXPECT_EQ(el(m, 4, 5), 0);  // starts zero-filled
  fill_pattern(m);
  for (std::int32_t j = 1; j <= 5; ++j)
    for (std::int32_t i = 1; i <= 4; ++i) EXPECT_EQ(el(m, i, j), pattern(i, j));
  // Each pair lies one step outside the 4 x 5 store on one side: row 0, row 5, column 0 and column
  // 6. Status -2 stands for an index out of range.
  const std::pair<int, int> outside[] = {{0, 1}, {5, 1}, {1, 0}, {1, 6}};
  for (auto [i, j] : outside) {
    matrix_class::matrix_set_el(1, i, j, m, ios);
    EXPECT_EQ(ios, -2) << i << "," << j;
  }
  EXPECT_EQ(matrix_class::matrix_nrows(m), 4);
  EXPECT_EQ(matrix_class::matrix_ncols(m), 5);
  EXPECT_EQ(matrix_class::matrix_size(m), 20);
  matrix_class::matrix_destroy(m);
}

TEST(MatrixInactive, QueriesAndOperationsReportInactive) {
  Matrix_i1 m;
  int ios = 0;
  std::int8_t v = 42;
  // Reading an element of an inactive store leaves the value alone and still reports status 0,
  // whereas the writes and the row and column operations below report -1. The status of
  // matrix_get_el therefore does not reveal an inactive store.
  matrix_class::matrix_get_el(1, 1, m, v, ios);
  EXPECT_EQ(v, 42);
  EXPECT_EQ(ios, 0);
  matrix_class::matrix_set_el(1, 1, 1, m, ios);
  EXPECT_EQ(ios, -1);
  std::vector<std::int8_t> vec(3, 9);
  matrix_class::matrix_get_col(m, 1, vec, ios);
  EXPECT_EQ(ios, -1);
  matrix_class::matrix_set_row(vec, 1, m, ios);
  EXPECT_EQ(ios, -1);
  EXPECT_EQ(matrix_class::matrix_read_row(5, 1, m), -1);
  EXPECT_EQ(matrix_class::matrix_write_row(1, m, 6), -1);
  EXPECT_EQ(matrix_class::matrix_nrows(m), 0);
  EXPECT_EQ(matrix_class::matrix_ncols(m), 0);
  EXPECT_EQ(matrix_class::matrix_size(m), 0);
  EXPECT_EQ(capture([&] { matrix_class::matrix_print(m); }), "\nEmpty matrix!\n");
}

TEST_P(BothStores, OneElementVectorsFillColumnAndRow) {
  Matrix_i1 m;
  int ios = 0;
  matrix_class::matrix_create(3, 4, m, ios);
  const std::vector<std::int8_t> seven{7};
  matrix_class::matrix_set_col(seven, 2, m, ios);
  EXPECT_EQ(ios, 0);
  const std::vector<std::int8_t> minus{-3};
  matrix_class::matrix_set_row(minus, 3, m, ios);
  EXPECT_EQ(ios, 0);
  // The row is set after the column, so the shared element (3, 2) ends as -3 and not 7. The other
  // elements keep their initial zeros.
  const std::int8_t want[3][4] = {{0, 7, 0, 0}, {0, 7, 0, 0}, {-3, -3, -3, -3}};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 4; ++j) EXPECT_EQ(el(m, i, j), want[i - 1][j - 1]) << i << "," << j;
}

TEST_P(BothStores, WrongVectorLengthsChangeNothing) {
  Matrix_i1 m;
  int ios = 0;
  matrix_class::matrix_create(3, 4, m, ios);
  const std::vector<std::int8_t> two{1, 2};
  const std::string out = capture([&] { matrix_class::matrix_set_col(two, 1, m, ios); });
  EXPECT_EQ(ios, -3);
  EXPECT_EQ(out, " Setting column icol of matrix, but nrows= 3  and length of new data vector nelements= 2\n");
  // Both setters return -3 for a wrong length, but only the column setter prints a message.
  EXPECT_EQ(capture([&] { matrix_class::matrix_set_row(two, 1, m, ios); }), "");
  EXPECT_EQ(ios, -3);
  // The vector has the wrong length here too, yet the status is -2: the index is checked before
  // the length.
  matrix_class::matrix_set_col(two, 5, m, ios);
  EXPECT_EQ(ios, -2);
  matrix_class::matrix_set_row(two, 0, m, ios);
  EXPECT_EQ(ios, -2);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 4; ++j) EXPECT_EQ(el(m, i, j), 0);
}

TEST_P(BothStores, GetRowPadsWithZerosAndGetColTruncates) {
  Matrix_i1 m;
  int ios = 0;
  matrix_class::matrix_create(3, 4, m, ios);
  fill_pattern(m);
  // The target is longer than the row's four elements and filled with 55, so the zeros expected in
  // its last three places must have been written by the call.
  std::vector<std::int8_t> row(7, 55);
  matrix_class::matrix_get_row(m, 2, row, ios);
  EXPECT_EQ(ios, 0);
  EXPECT_EQ(row, (std::vector<std::int8_t>{pattern(2, 1), pattern(2, 2), pattern(2, 3), pattern(2, 4), 0, 0, 0}));
  std::vector<std::int8_t> shortrow(2, 55);
  matrix_class::matrix_get_row(m, 3, shortrow, ios);
  EXPECT_EQ(shortrow, (std::vector<std::int8_t>{pattern(3, 1), pattern(3, 2)}));
  // The column has three elements and the target two. The size of the target limits the copy, and
  // this is no error.
  std::vector<std::int8_t> col(2, 55);
  matrix_class::matrix_get_col(m, 4, col, ios);
  EXPECT_EQ(ios, 0);
  EXPECT_EQ(col, (std::vector<std::int8_t>{pattern(1, 4), pattern(2, 4)}));
  matrix_class::matrix_get_col(m, 5, col, ios);
  EXPECT_EQ(ios, -2);
  matrix_class::matrix_get_row(m, 4, row, ios);
  EXPECT_EQ(ios, -2);
}

TEST(MatrixFileWindow, WindowPlacementAndFirstRead) {
  Threshold t(1);
  Matrix_i1 m;
  int ios = 0;
  matrix_class::matrix_create(3, 6, m, ios);
  ASSERT_EQ(m.storage_type, matrix_class::storage_file);
  matrix_class::matrix_set_el(9, 2, 1, m, ios);  // goes to the file only
  EXPECT_EQ(m.thiscol, 0);
  EXPECT_EQ(el(m, 2, 1), 9);  // read from the file, not the empty window
  EXPECT_EQ(m.thiscol, 1);
  matrix_class::matrix_set_el(4, 3, 6, m, ios);
  // Column 6 cannot start a window two columns wide in a store of six, so the start is pulled back
  // to 6 - 2 + 1 = 5.
  EXPECT_EQ(el(m, 3, 6), 4);
  EXPECT_EQ(m.thiscol, 5);  // a window near the end ends at ncols
  // Column 5 lies in the held window 5..6, so nothing moves. Column 3 below lies outside, and the
  // window then starts at the requested column.
  EXPECT_EQ(el(m, 1, 5), 0);
  EXPECT_EQ(m.thiscol, 5);  // still held
  EXPECT_EQ(el(m, 1, 3), 0);
  EXPECT_EQ(m.thiscol, 3);
}

TEST(MatrixFileWindow, RowOperationsKeepTheWindowCurrent) {
  Threshold t(1);
  Matrix_i1 m, other;
  int ios = 0;
  matrix_class::matrix_create(4, 5, m, ios);
  matrix_class::matrix_create(4, 5, other, ios);
  fill_pattern(other);
  ASSERT_EQ(el(m, 1, 2), 0);  // window 2..3 loaded
  ASSERT_EQ(m.thiscol, 2);

  const std::vector<std::int8_t> row{11, 12, 13, 14, 15};
  // Columns 2 and 3 of this row are held in the window, which was loaded with zeros. If the row
  // went to the file alone, the next two reads would return the old zeros.
  matrix_class::matrix_set_row(row, 2, m, ios);
  EXPECT_EQ(ios, 0);
  EXPECT_EQ(el(m, 2, 2), 12);
  EXPECT_EQ(el(m, 2, 3), 13);

  const std::string img = "rows.bin";
  int u = open_unit(img, true);
  const std::int8_t bytes[5] = {-1, -2, -3, -4, -5};
  units::write(u, std::string_view(reinterpret_cast<const char*>(bytes), 5));
  units::close(u);
  u = open_unit(img, false);
  EXPECT_EQ(matrix_class::matrix_read_row(u, 3, m), 0);
  units::close(u);
  EXPECT_EQ(el(m, 3, 2), -2);
  EXPECT_EQ(el(m, 3, 3), -3);

  // The arguments run source row, source store, target row, target store. The copy must refresh
  // the window contents without moving the window, as thiscol shows.
  matrix_class::matrix_copy_row(4, other, 4, m, ios);
  EXPECT_EQ(ios, 0);
  EXPECT_EQ(m.thiscol, 2);
  EXPECT_EQ(el(m, 4, 2), pattern(4, 2));
  EXPECT_EQ(el(m, 4, 3), pattern(4, 3));
  // And the file agrees once other columns are read.
  EXPECT_EQ(el(m, 2, 5), 15);
  // Reading column 5 moved the window to 4..5 and dropped 2..3, so from here on the values come
  // from the file. Row 1 was never written and must still be zero.
  EXPECT_EQ(el(m, 3, 5), -5);
  EXPECT_EQ(el(m, 4, 5), pattern(4, 5));
  EXPECT_EQ(el(m, 2, 1), 11);
  EXPECT_EQ(el(m, 1, 1), 0);
}

TEST_P(BothStores, CopyIntoWiderStoreAddsZeroColumns) {
  // Hides the fixture's threshold so that the source is a memory store in both runs. The setting
  // is changed again below for each target, since storage is chosen when a store is created.
  Threshold memory_source(0);
  Matrix_i1 src;
  int ios = 0;
  matrix_class::matrix_create(3, 10, src, ios);
  fill_pattern(src);
  matrix_class::mthresh = GetParam() ? 1 : 0;
  Matrix_i1 dst;
  // The last argument asks for 12 columns, two more than the source has. The copy's storage
  // follows the current threshold and not the kind of the source.
  matrix_class::matrix_copy(src, dst, ios, nullptr, 12);
  ASSERT_EQ(ios, 0);
  EXPECT_EQ(dst.storage_type, expected_type());
  EXPECT_EQ(dst.nrows, 3);
  EXPECT_EQ(dst.ncols, 12);
  for (int j = 1; j <= 12; ++j)
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(el(dst, i, j), j <= 10 ? pattern(i, j) : 0) << i << "," << j;
  // And from a file store into the other kind.
  Matrix_i1 back;
  // Flipping the threshold makes the second copy cross over, from file to memory or from memory to
  // file.
  matrix_class::mthresh = GetParam() ? 0 : 1;
  matrix_class::matrix_copy(dst, back, ios);
  ASSERT_EQ(ios, 0);
  EXPECT_NE(back.storage_type, dst.storage_type);
  for (int j = 1; j <= 12; ++j)
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(el(back, i, j), el(dst, i, j));
}

// A new store is not filled with zeros by the program, so it must still
// read as zeros when it takes memory a store just freed: small stores come
// from the heap, large ones straight from the system.
TEST(MatrixMemory, NewStoresOverFreedMemoryReadZero) {
  Threshold memory(0);
  for (const std::int32_t ncols : {7, 3001}) {  // 14 kB and 6 MB
    for (int round = 0; round < 2; ++round) {
      Matrix_i1 used;
      int ios = 0;
      matrix_class::matrix_create(2000, ncols, used, ios);
      ASSERT_EQ(ios, 0);
      // Every byte is set to a nonzero value before the memory is released, so a new store that
      // received the same memory uncleared would show it.
      std::memset(used.b.data(), 0x5a, used.b.size());
      matrix_class::matrix_destroy(used);
      Matrix_i1 fresh;
      matrix_class::matrix_create(2000, ncols, fresh, ios);
      ASSERT_EQ(ios, 0);
      ASSERT_EQ(fresh.b.size(), std::size_t{2000} * static_cast<std::size_t>(ncols));
      std::size_t nonzero = 0;
      // Nonzero bytes are counted and checked once, so a failure gives one message instead of up
      // to six million.
      for (std::size_t k = 0; k < fresh.b.size(); ++k) nonzero += fresh.b[k] != 0 ? 1 : 0;
      EXPECT_EQ(nonzero, 0u) << ncols << " columns, round " << round;
      // A wider copy's added columns likewise.
      std::memset(fresh.b.data(), 0x33, fresh.b.size());
      Matrix_i1 wider;
      matrix_class::matrix_copy(fresh, wider, ios, nullptr, ncols + 2);
      ASSERT_EQ(ios, 0);
      // A step of 333 samples seven rows, from 1 to 1999. Column ncols proves that the source data
      // arrived, and the two columns after it must be zero.
      for (std::int32_t i = 1; i <= 2000; i += 333) {
        EXPECT_EQ(el(wider, i, ncols), 0x33);
        EXPECT_EQ(el(wider, i, ncols + 1), 0);
        EXPECT_EQ(el(wider, i, ncols + 2), 0);
      }
    }
  }
}

TEST(MatrixCopy, CopyOntoAFileStoreReplacesItsScratchFile) {
  Threshold t(1);
  Matrix_i1 a, b;
  int ios = 0;
  matrix_class::matrix_create(2, 2, a, ios);
  matrix_class::matrix_create(2, 3, b, ios);
  // The name must be taken before the copy, which gives the target a new scratch file and name.
  // Unless the old file is removed at that point, nothing would refer to it any more.
  const std::string old = scratch_name(b);
  matrix_class::matrix_copy(a, b, ios);
  ASSERT_EQ(ios, 0);
  EXPECT_FALSE(std::filesystem::exists(old));
  EXPECT_TRUE(std::filesystem::exists(scratch_name(b)));
}

// The record of a 2 x 3 store: marker, four little-endian integers, then
// the elements column by column.
TEST_P(BothStores, MatrixRecordLayout) {
  Matrix_i1 m;
  int ios = 0;
  matrix_class::matrix_create(2, 3, m, ios);
  const std::int8_t v[2][3] = {{1, 2, 3}, {-1, -2, 127}};
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 3; ++j) matrix_class::matrix_set_el(v[i - 1][j - 1], i, j, m, ios);
  const int u = open_unit("m.bin", true);
  matrix_class::matrix_write(m, u, ios);
  units::close(u);
  EXPECT_EQ(ios, 0);
  // The fourth integer is the window width, 2 for a file store and 0 for a memory store. The
  // lengths are given explicitly because a plain string literal would end at its first zero byte.
  const std::string bw = GetParam() ? std::string("\x02\0\0\0", 4) : std::string(4, '\0');
  // The data run down each column: 01 ff is column 1 with 1 and -1, 02 fe is column 2 with 2 and
  // -2, and 03 7f is column 3 with 3 and 127.
  const std::string want = std::string("Matrix") + std::string("\x02\0\0\0", 4) + std::string("\x03\0\0\0", 4) +
                           std::string("\x01\0\0\0", 4) + bw + std::string("\x01\xff\x02\xfe\x03\x7f", 6);
  EXPECT_EQ(kvtest::read_file("m.bin"), want);
  // A header width given by the caller takes the place of the record's.
  const int wu = open_unit("w.bin", true);
  matrix_class::matrix_write(m, wu, ios, 2);
  units::close(wu);
  // The width starts at byte 18, after the six-character marker and three integers of four bytes.
  EXPECT_EQ(kvtest::read_file("w.bin").substr(18, 4), std::string("\x02\0\0\0", 4));

  // An image can be read only into a memory store, so the fixture's file threshold must be
  // overridden before matrix_read.
  Threshold memory(0);
  Matrix_i1 r;
  const int ru = open_unit("m.bin", false);
  matrix_class::matrix_read(ru, r, ios);
  units::close(ru);
  EXPECT_EQ(ios, 0);
  EXPECT_EQ(r.storage_type, matrix_class::storage_memory);
  EXPECT_EQ(r.nrows, 2);
  EXPECT_EQ(r.ncols, 3);
  // The width is taken from the record, so a memory store read from a file store's image still
  // reports 2.
  EXPECT_EQ(r.bufwidth, GetParam() ? 2 : 0);
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(el(r, i, j), v[i - 1][j - 1]);
}

TEST(MatrixRecord, InactiveStoreWritesHeaderOnly) {
  Matrix_i1 m;
  int ios = 0;
  const int u = open_unit("empty.bin", true);
  matrix_class::matrix_write(m, u, ios);
  units::close(u);
  EXPECT_EQ(ios, 0);
  // With no rows and columns the record is 22 bytes long: the marker and four integers, of which
  // the third is 1 even here.
  EXPECT_EQ(kvtest::read_file("empty.bin"),
            std::string("Matrix") + std::string("\0\0\0\0\0\0\0\0\x01\0\0\0\0\0\0\0", 16));
}

TEST(MatrixRecord, WrongMarkerAndShortRecord) {
  // The marker differs only in its sixth letter, so the whole word has to be compared. A wrong
  // marker gives -1, while the damaged records further down give -3.
  kvtest::write_file("bad.bin", std::string("Matrik") + std::string(16, '\0'));
  Matrix_i1 m;
  int ios = 0;
  int u = open_unit("bad.bin", false);
  EXPECT_EQ(capture([&] { matrix_class::matrix_read(u, m, ios); }), "ERROR: Wrong file type for matrix_read!\n");
  units::close(u);
  EXPECT_EQ(ios, -1);

  // Header of a 2 x 2 store followed by three of its four bytes.
  kvtest::write_file("cut.bin", std::string("Matrix") + std::string("\x02\0\0\0\x02\0\0\0\x01\0\0\0\x02\0\0\0", 16) +
                                    std::string("\x01\x02\x03", 3));
  u = open_unit("cut.bin", false);
  EXPECT_EQ(capture([&] { matrix_class::matrix_read(u, m, ios); }), "ERROR: error reading matrix data.\n");
  units::close(u);
  EXPECT_EQ(ios, -3);

  // A header that cannot describe a byte matrix.
  kvtest::write_file("neg.bin", std::string("Matrix") + std::string("\xff\xff\xff\xff\x02\0\0\0\x01\0\0\0\x02\0\0\0", 16));
  // The first integer, four ff bytes, is -1 as a signed row count. The printed text is captured
  // only to keep it out of the test output, and the status alone is checked.
  u = open_unit("neg.bin", false);
  capture([&] { matrix_class::matrix_read(u, m, ios); });
  units::close(u);
  EXPECT_EQ(ios, -3);
}

TEST(MatrixRecord, ImageIsNotReadIntoFileStorage) {
  {
    Matrix_i1 m;
    int ios = 0;
    matrix_class::matrix_create(2, 2, m, ios);
    const int u = open_unit("two.bin", true);
    matrix_class::matrix_write(m, u, ios);
    units::close(u);
  }
  // The threshold applies to reading as well: the 2 x 2 image would need file storage, so the read
  // is refused with -3 and the store stays inactive.
  Threshold t(1);
  Matrix_i1 r;
  int ios = 0;
  const int u = open_unit("two.bin", false);
  matrix_class::matrix_read(u, r, ios);
  units::close(u);
  EXPECT_EQ(ios, -3);
  EXPECT_FALSE(matrix_class::matrix_active(r));
}

TEST(MatrixRecord, OldLayoutContentsOnly) {
  kvtest::write_file("old.bin", std::string("\x01\x02\x03\x04\x05\x06", 6));
  Matrix_i1 m;
  int ios = 0;
  const int u = open_unit("old.bin", false);
  // This layout has no header, so the caller must supply the dimensions. By columns, element (1,
  // 3) of a 2 x 3 store is byte (3 - 1) * 2 + 1 = 5, and the width falls back to the default 2.
  matrix_class::matrix_read_unformatted(u, 2, 3, m, ios);
  units::close(u);
  EXPECT_EQ(ios, 0);
  EXPECT_EQ(m.bufwidth, 2);
  EXPECT_EQ(el(m, 2, 1), 2);
  EXPECT_EQ(el(m, 1, 3), 5);
}

// A store above 2^28 elements is written in pieces of whole columns; the
// bytes are those of one piece and read back identically.
TEST(MatrixRecord, StoreAbove2To28ElementsWritesTheSameBytesAsOnePiece) {
  Threshold t(0);
  // 3 rows: pieces of floor(2^28 / 3) = 89478485 columns, so the last
  // piece holds a single column.
  const std::int32_t nr = 3, nc = 89478486;
  const std::int64_t n = std::int64_t{nr} * nc;
  // The full piece has 89478485 * 3 = 268435455 elements and the store 268435458, so a second
  // piece is needed. If piece_elements grows, this check fails and the dimensions must be chosen
  // anew.
  ASSERT_GT(n, matrix_class::piece_elements);
  // The file is a quarter of a gigabyte: on a nearly full disk the write
  // fails for want of room, which says nothing about the pieces.
  std::error_code room_error;
  const auto room = std::filesystem::space(".", room_error);
  // The margin beyond the data is 64 MiB. If the free space cannot be determined, the test runs
  // anyway.
  if (!room_error && room.available < static_cast<std::uintmax_t>(n) + (std::uintmax_t{64} << 20))
    GTEST_SKIP() << "not enough free disk for the " << n << "-byte file (" << room.available << " bytes free)";
  // A local object removes the file, so it also disappears when a failed ASSERT returns from the
  // test early.
  struct Remove_big {
    ~Remove_big() {
      std::error_code ignored;
      std::filesystem::remove("big.bin", ignored);
    }
  } remove_big;
  // The values repeat every 253 elements. The first piece has 268435455 elements, which leaves
  // remainder 178, so a last piece written from the wrong offset would not match by chance.
  auto value = [](std::int64_t k) { return static_cast<std::int8_t>((k * 31 + 7) % 253); };
  {
    // The inner scope frees this store before the file is read back, so the two quarter-gigabyte
    // stores are not in memory together.
    Matrix_i1 m;
    int ios = 0;
    matrix_class::matrix_create(nr, nc, m, ios);
    ASSERT_EQ(ios, 0);
    for (std::int64_t k = 0; k < n; ++k) m.b[static_cast<std::size_t>(k)] = value(k);
    const int u = open_unit("big.bin", true);
    matrix_class::matrix_write(m, u, ios);
    units::close(u);
    ASSERT_EQ(ios, 0);
  }
  ASSERT_EQ(std::filesystem::file_size("big.bin"), static_cast<std::uintmax_t>(22 + n));
  {
    // The data part, byte by byte, as one piece would have written it.
    FILE* f = std::fopen("big.bin", "rb");
    ASSERT_NE(f, nullptr);
    std::fseek(f, 22, SEEK_SET);
    std::vector<char> buf(1 << 20);
    // bad keeps the position of the first wrong byte, or -1 if there is none, and k runs on across
    // the buffers. Reporting one position avoids a check macro for each of the 268 million bytes.
    std::int64_t k = 0, bad = -1;
    std::size_t got;
    while ((got = std::fread(buf.data(), 1, buf.size(), f)) > 0 && bad < 0)
      for (std::size_t x = 0; x < got; ++x, ++k)
        if (static_cast<std::int8_t>(buf[x]) != value(k)) {
          bad = k;
          break;
        }
    std::fclose(f);
    EXPECT_EQ(bad, -1);
  }
  Matrix_i1 r;
  int ios = 0;
  const int u = open_unit("big.bin", false);
  matrix_class::matrix_read(u, r, ios);
  units::close(u);
  ASSERT_EQ(ios, 0);
  ASSERT_EQ(r.nelements, n);
  std::int64_t bad = -1;
  for (std::int64_t k = 0; k < n; ++k)
    if (r.b[static_cast<std::size_t>(k)] != value(k)) {
      bad = k;
      break;
    }
  EXPECT_EQ(bad, -1);
  // Element (3, nc) is the last one in column order: (nc - 1) * 3 + 2 equals n - 1 counted from 0.
  EXPECT_EQ(el(r, 3, nc), value(n - 1));
}

TEST_P(BothStores, RowTransfersThroughAUnit) {
  Threshold memory(0);
  Matrix_i1 src;
  int ios = 0;
  matrix_class::matrix_create(6, 5, src, ios);
  fill_pattern(src);
  int u = open_unit("rows.bin", true);
  for (int i = 1; i <= 6; ++i) ASSERT_EQ(matrix_class::matrix_write_row(i, src, u), 0);
  // Entry 0 is unused, and the count 3 passed below covers the entries 5, 1, 5. Columns are
  // written in list order and may repeat, so the file ends with three bytes after the 6 * 5 = 30
  // of the full rows.
  const std::vector<std::int32_t> cols{0, 5, 1, 5};
  ASSERT_EQ(matrix_class::matrix_write_filtered_row(2, src, 3, cols, u), 0);
  units::close(u);
  const std::string bytes = kvtest::read_file("rows.bin");
  ASSERT_EQ(bytes.size(), 33u);
  EXPECT_EQ(static_cast<std::int8_t>(bytes[5]), pattern(2, 1));
  EXPECT_EQ(static_cast<std::int8_t>(bytes[30]), pattern(2, 5));
  EXPECT_EQ(static_cast<std::int8_t>(bytes[31]), pattern(2, 1));

  matrix_class::mthresh = GetParam() ? 1 : 0;
  Matrix_i1 dst;
  matrix_class::matrix_create(6, 5, dst, ios);
  ASSERT_EQ(dst.storage_type, expected_type());
  u = open_unit("rows.bin", false);
  for (int i = 1; i <= 6; ++i) ASSERT_EQ(matrix_class::matrix_read_row(u, i, dst), 0);
  EXPECT_EQ(matrix_class::matrix_read_row(u, 7, dst), -2);
  // Only the filtered row's 3 bytes are left: a failed transfer.
  EXPECT_EQ(matrix_class::matrix_read_row(u, 1, dst), -3);
  units::close(u);
  // Row 1 is compared as well, although its last transfer failed, so a short read must leave the
  // target row as it was.
  for (int j = 1; j <= 5; ++j)
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(el(dst, i, j), pattern(i, j)) << i << "," << j;
  EXPECT_EQ(matrix_class::matrix_write_filtered_row(1, src, 1, std::vector<std::int32_t>{0, 6}, 6), -2);
}

// Rows of a wide file store pass through its row block: in order, in
// reverse order, and mixed with element writes, over several blocks.
TEST(MatrixFileRows, WideStoreOverSeveralRowBlocks) {
  const std::int32_t nr = 300, nc = 70000;  // a block holds 239 rows
  Threshold t(1);
  Matrix_i1 fwd, rev;
  int ios = 0;
  matrix_class::matrix_create(nr, nc, fwd, ios);
  ASSERT_EQ(ios, 0);
  matrix_class::matrix_create(nr, nc, rev, ios);
  ASSERT_EQ(ios, 0);
  std::vector<std::int8_t> row(static_cast<std::size_t>(nc));
  auto make = [&](std::int32_t i) {
    for (std::int32_t j = 1; j <= nc; ++j) row[static_cast<std::size_t>(j - 1)] = pattern(i, j);
  };
  for (std::int32_t i = 1; i <= nr; ++i) {
    make(i);
    matrix_class::matrix_set_row(row, i, fwd, ios);
    ASSERT_EQ(ios, 0);
  }
  // Descending order has to work as well, although each new row then lies before the ones already
  // held in the block.
  for (std::int32_t i = nr; i >= 1; --i) {
    make(i);
    matrix_class::matrix_set_row(row, i, rev, ios);
    ASSERT_EQ(ios, 0);
  }
  // The rows around this element may still be waiting in the block. The new value must survive
  // when they are written out, which the column and row reads below check.
  matrix_class::matrix_set_el(-7, 150, 3, rev, ios);  // inside a pending block
  std::vector<std::int8_t> col(static_cast<std::size_t>(nr));
  for (std::int32_t j : {1, 2, 3, 4000, nc}) {
    matrix_class::matrix_get_col(fwd, j, col, ios);
    ASSERT_EQ(ios, 0);
    for (std::int32_t i = 1; i <= nr; ++i) ASSERT_EQ(col[static_cast<std::size_t>(i - 1)], pattern(i, j)) << i << "," << j;
    matrix_class::matrix_get_col(rev, j, col, ios);
    ASSERT_EQ(ios, 0);
    for (std::int32_t i = 1; i <= nr; ++i)
      ASSERT_EQ(col[static_cast<std::size_t>(i - 1)], i == 150 && j == 3 ? -7 : pattern(i, j)) << i << "," << j;
  }
  // Rows read back through the block agree with the columns.
  for (std::int32_t i : {1, 239, 240, 300}) {
    matrix_class::matrix_get_row(rev, i, row, ios);
    ASSERT_EQ(ios, 0);
    EXPECT_EQ(row[2], i == 150 ? -7 : pattern(i, 3));
    EXPECT_EQ(row[static_cast<std::size_t>(nc - 1)], pattern(i, nc));
  }
  // Copying part of a row into a narrower target keeps the target's rest.
  Matrix_i1 narrow;
  matrix_class::matrix_create(nr, 3, narrow, ios);
  const std::vector<std::int8_t> fill{5};
  matrix_class::matrix_set_col(fill, 3, narrow, ios);
  // The source has 70000 columns and the target three, so three elements are copied. They replace
  // the 5 in column 3 of row 20, while row 21 keeps its own.
  matrix_class::matrix_copy_row(10, fwd, 20, narrow, ios);
  EXPECT_EQ(ios, 0);
  EXPECT_EQ(el(narrow, 20, 1), pattern(10, 1));
  EXPECT_EQ(el(narrow, 20, 3), pattern(10, 3));
  EXPECT_EQ(el(narrow, 21, 3), 5);
  Matrix_i1 wide;
  matrix_class::matrix_create(nr, 5, wide, ios);
  matrix_class::matrix_set_col(fill, 5, wide, ios);
  // Here the source is the narrower one: columns 1 to 3 of row 2 are replaced, column 4 stays zero
  // and column 5 keeps its 5.
  matrix_class::matrix_copy_row(1, narrow, 2, wide, ios);
  EXPECT_EQ(el(wide, 2, 4), 0);
  EXPECT_EQ(el(wide, 2, 5), 5);
}

TEST(MatrixPrint, DumpOfAMemoryStore) {
  Threshold t(0);
  Matrix_i1 m;
  int ios = 0;
  matrix_class::matrix_create(2, 3, m, ios);
  fill_pattern(m);
  // The values follow from pattern: element (2, 3) is 14 + 39 - 125 = -72. Each line starts with
  // its row number and lists that row across the columns.
  EXPECT_EQ(capture([&] { matrix_class::matrix_print(m); }),
            "\nnrows=2 ncols=3 kind=1 storage_type=memory\n\n"
            "   1:  -105 -92 -79\n"
            "   2:  -98 -85 -72\n");
}

TEST(MatrixPrint, DumpOfAFileStoreNamesItsFile) {
  Threshold t(1);
  Matrix_i1 m;
  int ios = 0;
  matrix_class::matrix_create(1, 2, m, ios);
  // A file store adds two lines to the dump, its file name without trailing blanks and the size of
  // the window, here one row by two columns.
  EXPECT_EQ(capture([&] { matrix_class::matrix_print(m); }),
            "\nnrows=1 ncols=2 kind=1 storage_type=file  \n\nFilename=\"" + scratch_name(m) +
                "\"\nread buffer is 1 x 2\n   1:  0 0\n");
}

TEST(MatrixMisc, DefaultWindowWidth) {
  std::int32_t w = 0;
  // A width of 0 is replaced by 2, the window width that the file stores above start with.
  matrix_class::matrix_set_bufwidth(w);
  EXPECT_EQ(w, 2);
}
