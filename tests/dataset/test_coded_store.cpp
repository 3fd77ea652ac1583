// The coded byte-matrix store: every operation reads and writes the bytes
// of the store in memory it stands for, whatever its tables hold; it stays
// coded while each pair of columns holds few enough different rows,
// widening its codes and then becoming a store in memory as they grow.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "dataset/matrix_class.hpp"
#include "foundations/fileio.hpp"
#include "foundations/units.hpp"

namespace {

using matrix_class::Matrix_i1;

std::vector<std::int8_t> bytes_of(const Matrix_i1& m) {
  std::vector<std::int8_t> all(static_cast<std::size_t>(m.nrows) * static_cast<std::size_t>(m.ncols));
  for (std::int32_t j = 1; j <= m.ncols; ++j) {
    int ios = 0;
    matrix_class::matrix_get_col(
        m, j, std::span(all.data() + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(m.nrows),
                        static_cast<std::size_t>(m.nrows)),
        ios);
    EXPECT_EQ(ios, 0);
  }
  return all;
}

// A store in memory whose pairs of columns hold genotypes: a pair's rows
// are 0/0 or two of its `alleles` bytes (1..127), the smaller first.
Matrix_i1 genotypes(std::int32_t nrows, std::int32_t ncols, int alleles, std::mt19937& rng) {
  Matrix_i1 m;
  int ios = 0;
  matrix_class::matrix_create(nrows, ncols, m, ios);
  EXPECT_EQ(ios, 0);
  for (std::int32_t j = 1; j <= ncols; j += 2) {
    for (std::int32_t i = 1; i <= nrows; ++i) {
      if (rng() % 10 == 0) continue;
      auto a = static_cast<std::int8_t>(60 + j % 5 + static_cast<int>(rng() % static_cast<unsigned>(alleles)));
      auto b = static_cast<std::int8_t>(60 + j % 5 + static_cast<int>(rng() % static_cast<unsigned>(alleles)));
      if (b < a) std::swap(a, b);
      matrix_class::matrix_set_el(a, i, j, m, ios);
      if (j + 1 <= ncols) matrix_class::matrix_set_el(b, i, j + 1, m, ios);
    }
  }
  return m;
}

// The same store in memory and coded.
struct Twins {
  Matrix_i1 memory, coded;
};
Twins twins(std::int32_t nrows, std::int32_t ncols, int alleles, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Twins t;
  t.memory = genotypes(nrows, ncols, alleles, rng);
  std::mt19937 again(seed);
  t.coded = genotypes(nrows, ncols, alleles, again);
  EXPECT_TRUE(matrix_class::matrix_code(t.coded));
  EXPECT_EQ(t.coded.storage_type, matrix_class::storage_coded);
  return t;
}

}  // namespace

TEST(CodedStore, ReadsTheBytesOfTheStoreItStandsFor) {
  struct Case {
    std::int32_t nrows, ncols;
    int alleles;
    std::int32_t bits;
  };
  // Two alleles give at most four rows a pair (2-bit codes), three up to
  // seven (4-bit); odd row and column counts leave part bytes and a lone
  // column.
  const Case cases[] = {{1, 2, 2, 2}, {9, 6, 2, 2}, {130, 10, 2, 2}, {7, 5, 3, 4}, {333, 7, 3, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.nrows) + " x " + std::to_string(c.ncols));
    Twins t = twins(c.nrows, c.ncols, c.alleles, 17);
    EXPECT_EQ(t.coded.code_bits, c.bits);
    EXPECT_EQ(bytes_of(t.coded), bytes_of(t.memory));
    for (std::int32_t i = 1; i <= c.nrows; ++i)
      for (std::int32_t j = 1; j <= c.ncols; ++j)
        ASSERT_EQ(matrix_class::matrix_el(t.coded, i, j), matrix_class::matrix_el(t.memory, i, j)) << i << "," << j;
    std::vector<std::int8_t> row(static_cast<std::size_t>(c.ncols) + 2), want(row.size());
    int ios = 0;
    for (std::int32_t i = 1; i <= c.nrows; ++i) {
      matrix_class::matrix_get_row(t.coded, i, row, ios);
      matrix_class::matrix_get_row(t.memory, i, want, ios);
      ASSERT_EQ(row, want) << "row " << i;
    }
    EXPECT_EQ(matrix_class::matrix_type(t.coded), "coded ");
    EXPECT_EQ(matrix_class::matrix_size(t.coded), matrix_class::matrix_size(t.memory));
  }
  // A pair of more than 16 different rows is not coded.
  std::mt19937 rng(5);
  Matrix_i1 many = genotypes(200, 4, 12, rng);
  const std::vector<std::int8_t> before = bytes_of(many);
  EXPECT_FALSE(matrix_class::matrix_code(many));
  EXPECT_EQ(many.storage_type, matrix_class::storage_memory);
  EXPECT_EQ(bytes_of(many), before);
}

// Random writes of every kind land in both stores alike.  Bytes of a
// pair's own two alleles (and missing, or filled in) keep the coded store
// coded: its tables drop the entries that rewritten rows leave behind and
// its codes widen, a pair then holding up to 16 rows of bytes.  Many
// different bytes make it a store in memory on the way, with the same
// bytes.
TEST(CodedStore, EveryWriteGivesTheBytesOfTheSameWriteInMemory) {
  struct Case {
    // Of the writes to column j: 0 missing, k > 0 the pair's k-th allele,
    // -k that allele filled in; with `raw` the bytes themselves.
    std::vector<int> values;
    bool raw;
    int final_type;
    const char* what;
  };
  std::vector<int> many;
  for (int v = 40; v < 80; ++v) many.push_back(v);
  const Case cases[] = {
      {{0, 1, 2}, false, matrix_class::storage_coded, "missing and two alleles"},
      {{1, 2, -2}, false, matrix_class::storage_coded, "two alleles, one filled in"},
      {many, true, matrix_class::storage_memory, "many alleles"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Twins t = twins(150, 9, 2, 23);
    std::mt19937 rng(99);
    // The alleles of column j's pair are those genotypes() gives it.
    const auto value_at = [&](std::int32_t j) -> std::int8_t {
      const int v = c.values[rng() % c.values.size()];
      if (c.raw || v == 0) return static_cast<std::int8_t>(v);
      const std::int32_t odd = j % 2 == 1 ? j : j - 1;
      const int allele = 60 + odd % 5 + (v > 0 ? v : -v) - 1;
      return static_cast<std::int8_t>(v > 0 ? allele : -allele);
    };
    for (int step = 0; step < 3000; ++step) {
      const auto i = static_cast<std::int32_t>(1 + rng() % 150);
      const auto j = static_cast<std::int32_t>(1 + rng() % 9);
      int ios = 0, ios2 = 0;
      switch (rng() % 7) {
        case 0: {
          const std::int8_t v = value_at(j);
          matrix_class::matrix_set_el(v, i, j, t.coded, ios);
          matrix_class::matrix_set_el(v, i, j, t.memory, ios2);
          break;
        }
        case 1: {
          const std::int32_t p = j % 2 == 1 && j < 9 ? j : 1;
          const std::int8_t x = value_at(p), y = value_at(p + 1);
          ios = matrix_class::matrix_put_pair(t.coded, i, p, x, y);
          ios2 = matrix_class::matrix_put_pair(t.memory, i, p, x, y);
          break;
        }
        case 2: {
          const std::int8_t v = value_at(j);
          ios = matrix_class::matrix_put(t.coded, i, j, v);
          ios2 = matrix_class::matrix_put(t.memory, i, j, v);
          break;
        }
        case 3: {
          std::vector<std::int8_t> col(150);
          for (auto& v : col) v = value_at(j);
          if (rng() % 3 == 0) col.resize(1);
          matrix_class::matrix_set_col(col, j, t.coded, ios);
          matrix_class::matrix_set_col(col, j, t.memory, ios2);
          break;
        }
        case 4: {
          std::vector<std::int8_t> row(9);
          for (std::size_t k = 0; k < row.size(); ++k) row[k] = value_at(static_cast<std::int32_t>(k) + 1);
          if (rng() % 2 == 0) {
            matrix_class::matrix_set_row(row, i, t.coded, ios);
            matrix_class::matrix_set_row(row, i, t.memory, ios2);
          } else {
            row.resize(static_cast<std::size_t>(j));
            matrix_class::matrix_set_row_head(row, i, t.coded, ios);
            matrix_class::matrix_set_row_head(row, i, t.memory, ios2);
          }
          break;
        }
        case 5: {
          const auto from = static_cast<std::int32_t>(1 + rng() % 150);
          matrix_class::matrix_copy_row(from, t.memory, i, t.coded, ios);
          matrix_class::matrix_copy_row(from, t.memory, i, t.memory, ios2);
          break;
        }
        default: {
          const std::int32_t count = std::min<std::int32_t>(3, 151 - i);
          std::vector<std::int8_t> rows(static_cast<std::size_t>(count) * 9);
          for (std::size_t k = 0; k < rows.size(); ++k) rows[k] = value_at(static_cast<std::int32_t>(k % 9) + 1);
          matrix_class::matrix_set_rows(rows, i, count, t.coded, ios);
          matrix_class::matrix_set_rows(rows, i, count, t.memory, ios2);
        }
      }
      ASSERT_EQ(ios, ios2) << "step " << step;
      if (step % 97 == 0) {
        ASSERT_EQ(bytes_of(t.coded), bytes_of(t.memory)) << "step " << step;
      }
    }
    EXPECT_EQ(bytes_of(t.coded), bytes_of(t.memory));
    EXPECT_EQ(t.coded.storage_type, c.final_type);
  }
}

// Filling in every missing genotype of a two-allele SNP with a filled-in
// (negated) one keeps the store coded, its codes widened to 4 bits.
TEST(CodedStore, FilledInGenotypesWidenTheCodes) {
  Twins t = twins(400, 6, 2, 3);
  ASSERT_EQ(t.coded.code_bits, 2);
  for (Matrix_i1* m : {&t.coded, &t.memory})
    for (std::int32_t i = 1; i <= 400; ++i)
      if (matrix_class::matrix_el(*m, i, 3) == 0) {
        ASSERT_EQ(matrix_class::matrix_put_pair(*m, i, 3, -61, -62), 0);
      }
  EXPECT_EQ(t.coded.storage_type, matrix_class::storage_coded);
  EXPECT_EQ(t.coded.code_bits, 4);
  EXPECT_EQ(bytes_of(t.coded), bytes_of(t.memory));
  ASSERT_EQ(matrix_class::matrix_uncode(t.coded), 0);
  EXPECT_EQ(t.coded.storage_type, matrix_class::storage_memory);
  EXPECT_EQ(bytes_of(t.coded), bytes_of(t.memory));
}

TEST(CodedStore, CopiesZeroingAndMovingKeepTheBytes) {
  Twins t = twins(37, 8, 2, 41);
  const std::vector<std::int8_t> want = bytes_of(t.memory);
  int ios = 0;
  // A wider copy stays coded, its new columns zero; one of other rows, or
  // cut within a pair, reads the same as the memory store's copy.
  for (const std::int32_t ncols : {8, 11, 5}) {
    Matrix_i1 a, b;
    matrix_class::matrix_copy(t.coded, a, ios, nullptr, ncols);
    ASSERT_EQ(ios, 0);
    matrix_class::matrix_copy(t.memory, b, ios, nullptr, ncols);
    EXPECT_EQ(a.storage_type, matrix_class::storage_coded) << ncols;
    EXPECT_EQ(bytes_of(a), bytes_of(b)) << ncols;
  }
  Matrix_i1 rows_model;
  matrix_class::matrix_create(20, 3, rows_model, ios);
  Matrix_i1 a, b;
  matrix_class::matrix_copy(t.coded, a, ios, &rows_model, 8);
  matrix_class::matrix_copy(t.memory, b, ios, &rows_model, 8);
  EXPECT_EQ(bytes_of(a), bytes_of(b));
  {
    // Into a file store too.
    const std::int64_t saved = matrix_class::mthresh;
    matrix_class::mthresh = 1;
    Matrix_i1 f, g;
    matrix_class::matrix_copy(t.coded, f, ios, nullptr, 9);
    matrix_class::matrix_copy(t.memory, g, ios, nullptr, 9);
    matrix_class::mthresh = saved;
    EXPECT_EQ(f.storage_type, matrix_class::storage_file);
    EXPECT_EQ(bytes_of(f), bytes_of(g));
  }
  // Pairs moved as packing moves them: new pair 1 the old 3, 2 the old 1,
  // then zeros; a cycle through the buffer swaps two pairs.
  Twins m = twins(37, 8, 2, 41);
  const std::vector<std::array<std::int32_t, 2>> steps{{0, 1}, {1, 3}, {2, 0}};
  ASSERT_TRUE(matrix_class::matrix_move_pairs(m.coded, steps, 2));
  std::vector<std::int8_t> moved(want.size(), 0);
  const std::size_t col = 37;
  for (std::size_t r = 0; r < 2 * col; ++r) {
    moved[r] = want[4 * col + r];
    moved[2 * col + r] = want[r];
  }
  EXPECT_EQ(bytes_of(m.coded), moved);
  EXPECT_FALSE(matrix_class::matrix_move_pairs(m.memory, steps, 2)) << "only a coded store moves pairs";
  ASSERT_EQ(matrix_class::matrix_zero(t.coded), 0);
  EXPECT_EQ(bytes_of(t.coded), std::vector<std::int8_t>(want.size(), 0));
  EXPECT_EQ(t.coded.storage_type, matrix_class::storage_coded);
}

// The dataset image holds a coded store as the bytes it stands for: the
// record is that of the store in memory, and reads back into memory.
TEST(CodedStore, ImageRecordIsThatOfTheStoreInMemory) {
  Twins t = twins(60, 6, 3, 8);
  std::string written[2];
  int k = 0;
  for (const Matrix_i1* m : {&t.coded, &t.memory}) {
    const std::string name = "m" + std::to_string(k) + ".bin";
    const int u = fileio::newlun();
    ASSERT_EQ(units::open(u, name, units::Status::replace, true, true), 0);
    int ios = 0;
    matrix_class::matrix_write(*m, u, ios, 2);
    EXPECT_EQ(ios, 0);
    units::close(u);
    written[k++] = kvtest::read_file(name);
  }
  EXPECT_EQ(written[0], written[1]);
  const int u = fileio::newlun();
  ASSERT_EQ(units::open(u, "m0.bin", units::Status::old_file, true), 0);
  Matrix_i1 back;
  int ios = 0;
  matrix_class::matrix_read(u, back, ios);
  units::close(u);
  EXPECT_EQ(ios, 0);
  EXPECT_EQ(back.storage_type, matrix_class::storage_memory);
  EXPECT_EQ(bytes_of(back), bytes_of(t.memory));
}

// Reads change nothing in a coded store (so that several threads may read
// it at once, as a store in memory).
TEST(CodedStore, ReadsLeaveTheStoreAsItWas) {
  Twins t = twins(50, 5, 3, 12);
  EXPECT_TRUE(matrix_class::shared_reads(t.coded));
  const std::vector<std::int8_t> codes(t.coded.b.begin(), t.coded.b.end());
  std::vector<std::uint8_t> used;
  for (const auto& table : t.coded.tables) used.push_back(table.used);
  (void)bytes_of(t.coded);
  std::vector<std::int8_t> row(5);
  int ios = 0;
  for (std::int32_t i = 1; i <= 50; ++i) matrix_class::matrix_get_row(t.coded, i, row, ios);
  EXPECT_EQ(std::vector<std::int8_t>(t.coded.b.begin(), t.coded.b.end()), codes);
  std::vector<std::uint8_t> after;
  for (const auto& table : t.coded.tables) after.push_back(table.used);
  EXPECT_EQ(after, used);
}
