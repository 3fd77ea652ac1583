// The one source of random numbers: the three-seed generator of Wichmann and
// Hill (AS 183) in single precision, and the deviates drawn from it.  Every
// routine draws in a fixed order, so a run started from the same seeds
// repeats draw for draw.  The seeds are those of module rndseed.
#pragma once
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "foundations/rndseed.hpp"

namespace rngs {

namespace detail {
// Remainder in 0 .. m-1 whatever the sign, in 64 bits so that no seed can
// overflow the products.
inline std::int32_t modpos(std::int64_t v, std::int64_t m) {
  std::int64_t r = v % m;
  if (r < 0) r += m;
  return static_cast<std::int32_t>(r);
}
}  // namespace detail

// Uniform deviate, 0 <= u < 1.  Inline: the samplers draw it in their
// innermost loops.
inline float random() {
  rndseed::ix = detail::modpos(171 * static_cast<std::int64_t>(rndseed::ix), 30269);
  rndseed::iy = detail::modpos(172 * static_cast<std::int64_t>(rndseed::iy), 30307);
  rndseed::iz = detail::modpos(170 * static_cast<std::int64_t>(rndseed::iz), 30323);
  double s = rndseed::ix / 30269.0 + rndseed::iy / 30307.0 + rndseed::iz / 30323.0;
  auto f = static_cast<float>(s);
  return f - std::floor(f);
}
// Standard normal deviate (Leva's ratio of uniforms).
float randn();
// Triangular deviate on -1 .. 1: two uniform draws added, minus 1.
float rantri();
// An integer from lo to hi (one draw).
std::int32_t irandom(std::int32_t lo, std::int32_t hi);

// Shuffles a(1..n) in place: every order equally likely (Fisher-Yates, one
// draw for each of the positions 1..n-1).  `a` points at the array so that
// a[1] is its first position.
void permut(std::int32_t n, std::int32_t* a);
void permut(std::int32_t n, std::vector<std::int32_t>& a);

// k distinct indices from 1 to n in out(1..k), in the order drawn; k >= n
// gives a shuffle of 1..n (out(n+1..k) = 0 when k > n); k < 1 does nothing.
void sampleindices(std::int32_t n, std::int32_t k, std::int32_t* out);
void sampleindices(std::int32_t n, std::int32_t k, std::vector<std::int32_t>& out);

// Blanks the whole text, then sets its first `count` characters (at most its
// length) to random lower-case letters, one draw each, left to right.
void uniqnam(std::int32_t count, std::string& text);

void get_rng_seeds(std::int32_t& s1, std::int32_t& s2, std::int32_t& s3);
// Sets the seeds and their initial copies.  Seeds outside 0 .. modulus-1
// are accepted; the first draw reduces them into range.
void set_rng_seeds(std::int32_t s1, std::int32_t s2, std::int32_t s3);
// Sets the three seeds from one number (the clock count at start).
void init_rng(std::int32_t seed);

}  // namespace rngs
