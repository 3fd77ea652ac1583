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
// a * s mod m for one seed: in 32 bits while the seed is in range (every
// seed is after its first draw), where the product cannot overflow and the
// remainder is the same.
inline std::int32_t next_seed(std::int32_t a, std::int32_t s, std::int32_t m) {
  if (static_cast<std::uint32_t>(s) < static_cast<std::uint32_t>(m))
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(s) %
                                     static_cast<std::uint32_t>(m));
  return modpos(a * static_cast<std::int64_t>(s), m);
}
// One step of the generator on the seeds x, y, z: moves them on and returns
// the deviate.
inline float step(std::int32_t& x, std::int32_t& y, std::int32_t& z) {
  x = next_seed(171, x, 30269);
  y = next_seed(172, y, 30307);
  z = next_seed(170, z, 30323);
  double s = x / 30269.0 + y / 30307.0 + z / 30323.0;
  auto f = static_cast<float>(s);
  return f - std::floor(f);
}
}  // namespace detail

// Uniform deviate, 0 <= u < 1.  Inline: the samplers draw it in their
// innermost loops.
inline float random() { return detail::step(rndseed::ix, rndseed::iy, rndseed::iz); }

// Draws taken one ahead, for loops whose next step waits on the draw just
// taken (a choice among a few): random(ahead) returns what random() would
// and moves the seeds the same way, but the deviate after it is worked out
// before the caller looks at this one.  The deviate held is used only while
// the seeds are still those it follows, so other draws in between are safe.
struct Ahead {
  bool held = false;
  std::int32_t from_x = 0, from_y = 0, from_z = 0;  // the seeds the held deviate follows
  std::int32_t x = 0, y = 0, z = 0;                 // the seeds after it
  float u = 0.0f;
};
inline float random(Ahead& a) {
  if (!a.held || a.from_x != rndseed::ix || a.from_y != rndseed::iy || a.from_z != rndseed::iz) {
    a.x = rndseed::ix;
    a.y = rndseed::iy;
    a.z = rndseed::iz;
    a.u = detail::step(a.x, a.y, a.z);
    a.held = true;
  }
  const float u = a.u;
  rndseed::ix = a.from_x = a.x;
  rndseed::iy = a.from_y = a.y;
  rndseed::iz = a.from_z = a.z;
  a.u = detail::step(a.x, a.y, a.z);
  return u;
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
