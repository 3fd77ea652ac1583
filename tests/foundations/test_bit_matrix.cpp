#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>

#include "foundations/bit_matrix.hpp"

namespace {

TEST(BitMatrix, TransposeMovesBitCOfRowRToBitROfRowC) {
  // The form this processor takes, and the one for processors without
  // 32-byte vectors.
  for (const auto transpose : {bit_matrix::transpose, bit_matrix::transpose_portable}) {
    std::mt19937_64 gen(7);
    for (int trial = 0; trial < 20; ++trial) {
      std::array<std::uint64_t, 64> a, t;
      for (auto& w : a) w = gen();
      t = a;
      transpose(t);
      for (std::size_t r = 0; r < 64; ++r)
        for (std::size_t c = 0; c < 64; ++c) ASSERT_EQ(t[c] >> r & 1, a[r] >> c & 1) << r << " " << c;
    }
  }
}

}  // namespace
