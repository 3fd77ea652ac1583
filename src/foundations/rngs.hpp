// The one source of random numbers: the three-seed generator of Wichmann and
// Hill (AS 183) in single precision, and the deviates drawn from it.  Every
// routine draws in a fixed order, so a run started from the same seeds
// repeats draw for draw.  The seeds are those of module rndseed; random names
// (uniqnam) take the same steps on seeds of their own.
#pragma once
#include <array>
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

// Deviates worked out a run at a time, for loops that draw millions in a
// row and whose next step waits on the draw just taken: random(run) returns
// what random() would and moves the seeds the same way.  The run is used
// only while the seeds are those its next deviate follows, so that draws of
// other routines in between are safe: the run is then worked out anew from
// wherever they left the seeds.
struct Run {
  static constexpr std::int32_t length = 256;
  std::int32_t at = 0;    // the deviate taken last; 0 before the first
  std::int32_t held = 0;  // deviates held, 1..held
  // [i]: the seeds after deviate i; [0]: the seeds the run follows.
  std::array<std::int32_t, length + 1> x{}, y{}, z{};
  std::array<float, length + 1> u{};
};
// Works out the run from the current seeds (they are left as they are).
void fill(Run& run);
inline float random(Run& run) {
  if (run.at >= run.held || run.x[static_cast<std::size_t>(run.at)] != rndseed::ix ||
      run.y[static_cast<std::size_t>(run.at)] != rndseed::iy ||
      run.z[static_cast<std::size_t>(run.at)] != rndseed::iz)
    fill(run);
  const auto i = static_cast<std::size_t>(++run.at);
  rndseed::ix = run.x[i];
  rndseed::iy = run.y[i];
  rndseed::iz = run.z[i];
  return run.u[i];
}
// The next `count` deviates (count <= Run::length) that random(run) would
// return, without taking them: the run is worked out anew first when it holds
// fewer or the seeds have moved.  take(run, d) then takes the first d of
// them, moving the seeds as d calls of random() would.  For a loop that
// decides from several deviates at once how many it draws.
inline const float* peek(Run& run, std::int32_t count) {
  if (run.at + count > run.held || run.x[static_cast<std::size_t>(run.at)] != rndseed::ix ||
      run.y[static_cast<std::size_t>(run.at)] != rndseed::iy ||
      run.z[static_cast<std::size_t>(run.at)] != rndseed::iz)
    fill(run);
  return run.u.data() + run.at + 1;
}
inline void take(Run& run, std::int32_t d) {
  run.at += d;
  const auto i = static_cast<std::size_t>(run.at);
  rndseed::ix = run.x[i];
  rndseed::iy = run.y[i];
  rndseed::iz = run.z[i];
}
// Deviates far ahead of the seeds, for loops that simulate many
// pseudosamples at once and need each one's draws before the ones before it
// are taken.  Each seed moves round one cycle: 171, 172 and 170 are
// primitive roots of their moduli, so every seed from 1 to m - 1 comes back
// after m - 1 draws.  The deviate k draws on is read from tables of the
// three cycles (built on first use, about 0.7 MB) at the seeds' places plus
// k, and is exactly what random() would return there.
struct Place {
  std::int32_t x = 0, y = 0, z = 0;  // the seeds' positions on their cycles
  bool operator==(const Place&) const = default;
};
// The place of the current seeds; false when a seed is off its cycle (0,
// which stays 0, or one set outside 1 .. m-1 and not yet drawn from): the
// deviates are then to come from random().
[[nodiscard]] bool here(Place& p);
// The place k >= 0 draws after p.
Place ahead(const Place& p, std::int64_t k);
// Sets the seeds to those of place p, as the draws up to it would.
void go_to(const Place& p);
// The n deviates after place p: u[j] is what the (j + 1)-th random() from
// p returns.
void deviates_after(const Place& p, std::int32_t n, float* u);
// The same n deviates as positions 1..m: o[j] = trunc(u * float(m)) + 1,
// the product in single precision, m where that is past m.
void positions_after(const Place& p, std::int32_t n, std::int32_t m, std::int32_t* o);
// The same n deviates against thresholds: bit j % 64 of bits[j / 64] set
// when deviate j + 1 after p exceeds above[j]; the last word's bits past n
// are 0.
void exceeding_after(const Place& p, std::int32_t n, const float* above, std::uint64_t* bits);
// The thresholds above[0..n) in the 16-bit form the comparisons below take
// (fixed_size(n) values), for a caller that compares many runs of deviates
// against the same thresholds.
std::size_t fixed_size(std::int32_t n);
void fixed_thresholds(std::int32_t n, const float* above, std::uint16_t* fixed);
// exceeding_after with the thresholds' 16-bit form beside them: the same
// bits, the comparisons made in 16-bit sums of the cycles' values, sixteen
// at a time, and taken exactly wherever such a sum is too near to decide.
void exceeding_after(const Place& p, std::int32_t n, const float* above, const std::uint16_t* fixed,
                     std::uint64_t* bits);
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
// The position 1..m that permut takes from a deviate u: trunc(u m) + 1,
// m where that is past m.
inline std::int32_t position(float u, std::int32_t m) {
  const auto d = static_cast<std::int64_t>(static_cast<double>(u) * m) + 1;
  return d > m ? m : static_cast<std::int32_t>(d);
}
// The next n deviates random() would return, into u[0..n), the seeds moved
// past them: read from the cycles' tables a block at a time (no draw waits
// on the one before) when the seeds are on their cycles, else drawn one by
// one.  For a loop that knows how many deviates each of its rounds takes.
void deviates(std::int32_t n, float* u);

// k distinct indices from 1 to n in out(1..k), in the order drawn; k >= n
// gives a shuffle of 1..n (out(n+1..k) = 0 when k > n); k < 1 does nothing.
void sampleindices(std::int32_t n, std::int32_t k, std::int32_t* out);
void sampleindices(std::int32_t n, std::int32_t k, std::vector<std::int32_t>& out);

// Blanks the whole text, then sets its first `count` characters (at most its
// length) to random lower-case letters, one draw each, left to right.
// Names (scratch files, macro call identifiers, new symbols) are drawn from a
// generator of their own: the same steps on seeds of their own, set from the
// process id and the clock before the first name.  Making a name never moves
// the seeds the analyses draw from, so a retry past a leftover file, or a
// scratch file made at one verbosity and not another, changes no later draw.
void uniqnam(std::int32_t count, std::string& text);
// The seeds of the name generator (set first when no name has been drawn
// yet), and setting them: for knowing the next names in advance.
void get_name_seeds(std::int32_t& s1, std::int32_t& s2, std::int32_t& s3);
void set_name_seeds(std::int32_t s1, std::int32_t s2, std::int32_t s3);

void get_rng_seeds(std::int32_t& s1, std::int32_t& s2, std::int32_t& s3);
// Sets the seeds and their initial copies.  Seeds outside 0 .. modulus-1
// are accepted; the first draw reduces them into range.
void set_rng_seeds(std::int32_t s1, std::int32_t s2, std::int32_t s3);
// Sets the three seeds from one number (the clock count at start).
void init_rng(std::int32_t seed);

}  // namespace rngs
