#include "foundations/bit_matrix.hpp"

#include <cstring>

namespace bit_matrix {

namespace {
using V4 = std::uint64_t __attribute__((vector_size(32)));
}  // namespace

// Blocks of 32, 16, ... 1 swapped across the diagonal: the upper right
// block's bits of rows k move to the lower left block's rows k | j.  Four
// rows to a vector: the blocks of 32 to 4 rows swap whole vectors, those of
// 2 and 1 the lanes within each.
__attribute__((target_clones("avx2", "default")))
void transpose(std::array<std::uint64_t, 64>& a) {
  V4 v[16];
  std::memcpy(v, a.data(), sizeof v);
  constexpr std::uint64_t masks[4] = {0x00000000FFFFFFFFULL, 0x0000FFFF0000FFFFULL, 0x00FF00FF00FF00FFULL,
                             0x0F0F0F0F0F0F0F0FULL};
  for (std::size_t level = 0; level < 4; ++level) {
    const std::size_t j = 32 >> level, d = j / 4;
    const std::uint64_t m = masks[level];
    for (std::size_t i = 0; i < 16; ++i) {
      if ((i & d) != 0) continue;
      const V4 t = ((v[i] >> j) ^ v[i + d]) & m;
      v[i] ^= t << j;
      v[i + d] ^= t;
    }
  }
  // Lanes 2 3 0 1 and 1 0 3 2 of a vector, written out where they are used
  // (a vector passed to a function would change the call's form).
  constexpr std::uint64_t all = ~std::uint64_t{0};
  const V4 first2 = {all, all, 0, 0}, first1 = {all, 0, all, 0};
  for (std::size_t i = 0; i < 16; ++i) {
    V4 t = ((v[i] >> 2) ^ __builtin_shufflevector(v[i], v[i], 2, 3, 0, 1)) & 0x3333333333333333ULL;
    v[i] ^= ((t << 2) & first2) | (__builtin_shufflevector(t, t, 2, 3, 0, 1) & ~first2);
    t = ((v[i] >> 1) ^ __builtin_shufflevector(v[i], v[i], 1, 0, 3, 2)) & 0x5555555555555555ULL;
    v[i] ^= ((t << 1) & first1) | (__builtin_shufflevector(t, t, 1, 0, 3, 2) & ~first1);
  }
  std::memcpy(a.data(), v, sizeof v);
}

}  // namespace bit_matrix
