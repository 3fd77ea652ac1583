// A 64 x 64 matrix of bits held as 64 words, row r in word r and column c
// in bit c: its transposition, by which 64 records of a bit each become 64
// words of a record each (replicates dropped in the bits of words, .bed
// codes counted by sample).
//   a[0] = 0b10 (row 0, column 1 set)  ->  transpose(a): a[1] = 0b1
#pragma once
#include <array>
#include <cstdint>

namespace bit_matrix {

// Transposes in place: bit c of a[r] becomes bit r of a[c].
void transpose(std::array<std::uint64_t, 64>& a);
// The same in the form for processors without 32-byte vectors, which
// transpose takes there.
void transpose_portable(std::array<std::uint64_t, 64>& a);

}  // namespace bit_matrix
