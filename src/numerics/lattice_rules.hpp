// The published parameters of the randomized Korobov lattice rules that
// mftfuns::dkbvrc integrates with (Genz 1992; Genz and Bretz 2002): for
// each of 28 prime lattice sizes prime(i), the coefficients coef(i, 1..99).
// A rule over d dimensions with size prime(i) takes the one coefficient
// c = coef(i, min(d - 1, 99)) as its Korobov generator.  Both tables are
// 1-based (slot 0 unused).
#pragma once
#include <array>
#include <cstdint>

namespace lattice_rules {

inline constexpr int nsizes = 28;
inline constexpr int ncoef = 99;

extern const std::array<std::int32_t, nsizes + 1> prime;
extern const std::array<std::array<std::int32_t, ncoef + 1>, nsizes + 1> coef;

}  // namespace lattice_rules
