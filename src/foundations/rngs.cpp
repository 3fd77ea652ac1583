#include "foundations/rngs.hpp"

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
}  // namespace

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
  for (std::int64_t i = 0; i < m; ++i) {
    float u = random();
    auto c = static_cast<std::int32_t>(26.0f * u) + 1;
    if (c > 26) c = 26;
    text[static_cast<std::size_t>(i)] = static_cast<char>(96 + c);
  }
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
