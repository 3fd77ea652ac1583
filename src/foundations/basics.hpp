// The basics every subsystem shares, declared here once.
#pragma once
#include <cstddef>
#include <cstdint>

namespace basics {

// The missing value: an unknown ID, parent, allele, trait value, date or
// position, in integer and in real fields alike.
inline constexpr std::int32_t missing = -9999;
inline constexpr double missing_real = missing;

// The vector slot of a number counted from 1 (slot 0 unused).
inline constexpr std::size_t ix(std::int32_t i) { return static_cast<std::size_t>(i); }
inline constexpr std::size_t ix(std::int64_t i) { return static_cast<std::size_t>(i); }

}  // namespace basics
