#include "foundations/bit_matrix.hpp"

#include <cstring>
#include <immintrin.h>

#include "foundations/cpu_features.hpp"

namespace bit_matrix {

namespace {
using V4 = std::uint64_t __attribute__((vector_size(32)));

// One swap of blocks across the diagonal at distance J: the bits of lo
// under the mask shifted up by J trade places with those of hi under it.
template <int J>
__attribute__((target("avx2"), always_inline)) inline void swap_blocks(__m256i& lo, __m256i& hi, __m256i m) {
  const __m256i t = _mm256_and_si256(_mm256_xor_si256(_mm256_srli_epi64(lo, J), hi), m);
  lo = _mm256_xor_si256(lo, _mm256_slli_epi64(t, J));
  hi = _mm256_xor_si256(hi, t);
}

// The blocks of 32 rows, then each half of 32 rows in registers: blocks
// of 16 to 4 rows swap whole vectors, those of 2 and 1 the lanes within
// each, every shift by a constant.
__attribute__((target("avx2"))) void transpose_avx2(std::array<std::uint64_t, 64>& a) {
  auto* const p = reinterpret_cast<__m256i*>(a.data());
  const __m256i m32 = _mm256_set1_epi64x(0x00000000FFFFFFFFLL), m16 = _mm256_set1_epi64x(0x0000FFFF0000FFFFLL),
                m8 = _mm256_set1_epi64x(0x00FF00FF00FF00FFLL), m4 = _mm256_set1_epi64x(0x0F0F0F0F0F0F0F0FLL),
                m2 = _mm256_set1_epi64x(0x3333333333333333LL), m1 = _mm256_set1_epi64x(0x5555555555555555LL);
  const __m256i first2 = _mm256_setr_epi64x(-1, -1, 0, 0), first1 = _mm256_setr_epi64x(-1, 0, -1, 0);
#pragma GCC unroll 8
  for (int i = 0; i < 8; ++i) {
    __m256i lo = _mm256_loadu_si256(p + i), hi = _mm256_loadu_si256(p + i + 8);
    swap_blocks<32>(lo, hi, m32);
    _mm256_storeu_si256(p + i, lo);
    _mm256_storeu_si256(p + i + 8, hi);
  }
  for (int h = 0; h < 16; h += 8) {
    __m256i v[8];
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) v[i] = _mm256_loadu_si256(p + h + i);
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) swap_blocks<16>(v[i], v[i + 4], m16);
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i)
      if ((i & 2) == 0) swap_blocks<8>(v[i], v[i + 2], m8);
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i)
      if ((i & 1) == 0) swap_blocks<4>(v[i], v[i + 1], m4);
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
      // Lanes 2 3 0 1, then 1 0 3 2.
      __m256i x = v[i];
      __m256i t = _mm256_and_si256(_mm256_xor_si256(_mm256_srli_epi64(x, 2), _mm256_permute4x64_epi64(x, 0x4E)), m2);
      x = _mm256_xor_si256(x, _mm256_blendv_epi8(_mm256_permute4x64_epi64(t, 0x4E), _mm256_slli_epi64(t, 2), first2));
      t = _mm256_and_si256(_mm256_xor_si256(_mm256_srli_epi64(x, 1), _mm256_shuffle_epi32(x, 0x4E)), m1);
      x = _mm256_xor_si256(x, _mm256_blendv_epi8(_mm256_shuffle_epi32(t, 0x4E), _mm256_slli_epi64(t, 1), first1));
      _mm256_storeu_si256(p + h + i, x);
    }
  }
}
}  // namespace

void transpose(std::array<std::uint64_t, 64>& a) {
  if (cpu_features::avx2) transpose_avx2(a);
  else transpose_portable(a);
}

// Blocks of 32, 16, ... 1 swapped across the diagonal: the upper right
// block's bits of rows k move to the lower left block's rows k | j.  Four
// rows to a vector: the blocks of 32 to 4 rows swap whole vectors, those of
// 2 and 1 the lanes within each.
void transpose_portable(std::array<std::uint64_t, 64>& a) {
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
