#include "foundations/rngs.hpp"

#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>

#include "foundations/rndseed.hpp"

namespace rngs {

namespace {
using detail::modpos;

// trunc(u * m) + 1 limited to m: a position 1..m from one uniform deviate.
std::int32_t position(float u, std::int32_t m) {
  auto d = static_cast<std::int64_t>(static_cast<double>(u) * m) + 1;
  return d > m ? m : static_cast<std::int32_t>(d);
}

// The name generator's seeds; 0 in all three until they are first set.
std::int32_t name_x = 0, name_y = 0, name_z = 0;
bool names_seeded = false;

// Seeds from the process id and the clock: processes working in one folder
// draw different names, and so does a later process given the same id.
void seed_names() {
  const auto pid = static_cast<std::uint64_t>(::getpid());
  const auto now = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
  std::uint64_t h = (pid << 40) ^ now;
  h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9ULL;
  h = (h ^ (h >> 27)) * 0x94d049bb133111ebULL;
  h ^= h >> 31;
  // 1 .. modulus-1: a seed of 0 would stay 0.
  name_x = 1 + static_cast<std::int32_t>(h % 30268);
  name_y = 1 + static_cast<std::int32_t>((h >> 21) % 30306);
  name_z = 1 + static_cast<std::int32_t>((h >> 42) % 30322);
  names_seeded = true;
}
}  // namespace

// Built for processors with and without 32-byte vectors, the one that fits
// chosen when the program starts.
__attribute__((target_clones("avx2", "default")))
void fill(Run& run) {
  using detail::step;
  constexpr std::size_t lag = 8;
  constexpr auto n = static_cast<std::size_t>(Run::length);
  // The seeds as doubles, where the arithmetic below is exact.
  std::array<double, n + 1> xs, ys, zs;
  run.x[0] = rndseed::ix;
  run.y[0] = rndseed::iy;
  run.z[0] = rndseed::iz;
  // The first steps one by one: they bring seeds out of range into range.
  for (std::size_t i = 1; i <= lag; ++i) {
    run.x[i] = run.x[i - 1];
    run.y[i] = run.y[i - 1];
    run.z[i] = run.z[i - 1];
    run.u[i] = step(run.x[i], run.y[i], run.z[i]);
    xs[i] = run.x[i];
    ys[i] = run.y[i];
    zs[i] = run.z[i];
  }
  // Then `lag` steps at once: s(i) = a^lag s(i - lag) mod m, independent
  // chains the processor can overlap.  Seeds and multipliers are below 2^15,
  // so the products are exact; the quotient of a product p by m is never
  // within 2^-15 of an integer unless p = 0, and the product with the
  // reciprocal is within 2^-37 of it, so its truncation is the exact quotient.
  constexpr auto power = [](std::int64_t a, std::int64_t m) {
    std::int64_t r = 1;
    for (std::size_t k = 0; k < lag; ++k) r = r * a % m;
    return static_cast<double>(r);
  };
  constexpr double ax = power(171, 30269), ay = power(172, 30307), az = power(170, 30323);
  const auto remainder = [](double p, double m) {
    return p - static_cast<double>(static_cast<std::int32_t>(p * (1.0 / m))) * m;
  };
  for (std::size_t i = lag + 1; i <= n; ++i) {
    xs[i] = remainder(ax * xs[i - lag], 30269.0);
    ys[i] = remainder(ay * ys[i - lag], 30307.0);
    zs[i] = remainder(az * zs[i - lag], 30323.0);
  }
  // The deviate is the single-precision rounding of a sum of three
  // quotients; products with the reciprocals come within 1e-14 of that sum.
  // Rounding is monotonic, so when both ends of an interval of 2^-40 around
  // the approximate sum round to the same float, so does the exact sum.
  // Otherwise (about once in 10^5 deviates) the quotients are taken as step
  // takes them.
  constexpr double margin = 0x1p-40;
  // Loops of one kind of conversion each, so that they vectorise.
  for (std::size_t i = lag + 1; i <= n; ++i) {
    run.x[i] = static_cast<std::int32_t>(xs[i]);
    run.y[i] = static_cast<std::int32_t>(ys[i]);
    run.z[i] = static_cast<std::int32_t>(zs[i]);
  }
  std::int32_t near = 0;
  for (std::size_t i = lag + 1; i <= n; ++i) {
    const double s = xs[i] * (1.0 / 30269.0) + ys[i] * (1.0 / 30307.0) + zs[i] * (1.0 / 30323.0);
    const auto lo = static_cast<float>(s - margin), hi = static_cast<float>(s + margin);
    near |= static_cast<std::int32_t>(lo != hi);
    // s is never negative, so truncation is floor.
    run.u[i] = lo - static_cast<float>(static_cast<std::int32_t>(lo));
  }
  if (near != 0) {
    for (std::size_t i = lag + 1; i <= n; ++i) {
      const double s = xs[i] * (1.0 / 30269.0) + ys[i] * (1.0 / 30307.0) + zs[i] * (1.0 / 30323.0);
      if (static_cast<float>(s - margin) == static_cast<float>(s + margin)) continue;
      const auto f = static_cast<float>(run.x[i] / 30269.0 + run.y[i] / 30307.0 + run.z[i] / 30323.0);
      run.u[i] = f - std::floor(f);
    }
  }
  run.at = 0;
  run.held = Run::length;
}

float randn() {
  for (;;) {
    float u = random();
    float v = random();
    v = 1.7156f * (v - 0.5f);
    // u = 0 would give an infinite ratio; such a pair is drawn again.
    if (u == 0.0f) continue;
    float x = u - 0.449871f;
    float y = std::fabs(v) + 0.386595f;
    float q = x * x + y * (0.196f * y - 0.25472f * x);
    if (q < 0.27597f) return v / u;
    if (q > 0.27846f) continue;
    if (v * v > -4.0f * std::log(u) * (u * u)) continue;
    return v / u;
  }
}

float rantri() {
  float a = random();
  float b = random();
  return a + b - 1.0f;
}

std::int32_t irandom(std::int32_t lo, std::int32_t hi) {
  std::int64_t width = static_cast<std::int64_t>(hi) - lo + 1;
  float u = random();
  float p = u * static_cast<float>(width);
  std::int64_t r = lo + static_cast<std::int64_t>(p);
  return r > hi ? hi : static_cast<std::int32_t>(r);
}

void permut(std::int32_t n, std::int32_t* a) {
  for (std::int32_t i = 1; i < n; ++i) {
    std::int32_t j = i - 1 + position(random(), n - i + 1);
    std::int32_t t = a[i];
    a[i] = a[j];
    a[j] = t;
  }
}

void permut(std::int32_t n, std::vector<std::int32_t>& a) { permut(n, a.data()); }

void sampleindices(std::int32_t n, std::int32_t k, std::int32_t* out) {
  if (k >= n) {
    std::int32_t m = n < 0 ? 0 : n;
    for (std::int32_t i = 1; i <= m; ++i) out[i] = i;
    for (std::int32_t i = m + 1; i <= k; ++i) out[i] = 0;
    permut(m, out);
    return;
  }
  if (k < 1) return;
  for (std::int32_t i = 1; i <= k;) {
    float u = random();
    auto d = static_cast<std::int64_t>(u * static_cast<float>(n)) + 1;
    if (d > n) d = n;
    bool seen = false;
    for (std::int32_t j = 1; j < i && !seen; ++j) seen = out[j] == d;
    if (!seen) out[i++] = static_cast<std::int32_t>(d);
  }
}

void sampleindices(std::int32_t n, std::int32_t k, std::vector<std::int32_t>& out) {
  sampleindices(n, k, out.data());
}

void uniqnam(std::int32_t count, std::string& text) {
  text.assign(text.size(), ' ');
  std::int64_t m = count < 0 ? 0 : count;
  if (m > static_cast<std::int64_t>(text.size())) m = static_cast<std::int64_t>(text.size());
  if (m > 0 && !names_seeded) seed_names();
  for (std::int64_t i = 0; i < m; ++i) {
    const float u = detail::step(name_x, name_y, name_z);
    auto c = static_cast<std::int32_t>(26.0f * u) + 1;
    if (c > 26) c = 26;
    text[static_cast<std::size_t>(i)] = static_cast<char>(96 + c);
  }
}

void get_name_seeds(std::int32_t& s1, std::int32_t& s2, std::int32_t& s3) {
  if (!names_seeded) seed_names();
  s1 = name_x;
  s2 = name_y;
  s3 = name_z;
}

void set_name_seeds(std::int32_t s1, std::int32_t s2, std::int32_t s3) {
  name_x = s1;
  name_y = s2;
  name_z = s3;
  names_seeded = true;
}

void get_rng_seeds(std::int32_t& s1, std::int32_t& s2, std::int32_t& s3) {
  s1 = rndseed::ix;
  s2 = rndseed::iy;
  s3 = rndseed::iz;
}

void set_rng_seeds(std::int32_t s1, std::int32_t s2, std::int32_t s3) {
  rndseed::ix = rndseed::initix = s1;
  rndseed::iy = rndseed::initiy = s2;
  rndseed::iz = rndseed::initiz = s3;
}

void init_rng(std::int32_t seed) {
  std::int32_t oldx = rndseed::ix, oldy = rndseed::iy;
  std::int32_t x = modpos(seed, 29282);
  std::int32_t y = seed > 29282 ? modpos(seed / 29282, 29282)
                                : modpos(419 * static_cast<std::int64_t>(oldx) + 6173, 29282);
  std::int32_t z = modpos(419 * static_cast<std::int64_t>(oldy) + 6173, 29282);
  set_rng_seeds(x, y, z);
}

}  // namespace rngs
