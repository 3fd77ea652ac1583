// What the processor offers beyond the build's baseline, asked once at
// start-up: routines with a faster form for it choose the form by these.
#pragma once

namespace cpu_features {

// Whether the processor counts the bits of a word itself (popcnt).
inline const bool popcount = (__builtin_cpu_init(), __builtin_cpu_supports("popcnt") != 0);
// Whether it has 32-byte integer vectors (avx2).
inline const bool avx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2") != 0);

}  // namespace cpu_features
