#include "foundations/rngs.hpp"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include <vector>

#include "foundations/rndseed.hpp"

namespace rngs {

namespace {
using detail::modpos;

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

namespace {

// One seed's cycle from seed 1: seed[k] is the seed k draws on, value[k]
// that seed divided by the modulus as step divides it, and place[s] the k of
// seed s (s from 1 to m - 1).
struct Cycle {
  std::int32_t length = 0;
  std::vector<std::int32_t> seed, place;
  std::vector<double> value;  // the cycle and then its first `tail` values again
  std::vector<float> single;  // the values rounded to float, the same way
  // The values in 16 bits: round(value * 2^16) mod 2^16, the z cycle's
  // with 2^15 added (mod 2^16), so that the sum of the three is the 16-bit
  // fraction of the deviate with its top bit flipped, ready for signed
  // comparisons.
  std::vector<std::uint16_t> fixed;
};
// Runs of up to tail positions read the values on from any place without
// coming round.
constexpr std::int32_t tail = 1024;
struct Cycles {
  Cycle x, y, z;
  bool avx2 = false;  // the processor has 32-byte vectors
};
Cycles cycles;  // tabulated on first use

void tabulate(Cycle& c, std::int32_t a, std::int32_t m, std::uint16_t bias) {
  c.length = m - 1;
  c.seed.resize(static_cast<std::size_t>(m - 1));
  c.value.resize(static_cast<std::size_t>(m - 1));
  c.place.assign(static_cast<std::size_t>(m), -1);
  std::int32_t s = 1;
  for (std::int32_t k = 0; k < m - 1; ++k) {
    const auto at = static_cast<std::size_t>(k);
    c.seed[at] = s;
    c.value[at] = s / static_cast<double>(m);
    c.place[static_cast<std::size_t>(s)] = k;
    s = detail::next_seed(a, s, m);
  }
  for (std::int32_t k = 0; k < tail; ++k) c.value.push_back(c.value[static_cast<std::size_t>(k)]);
  c.single.assign(c.value.begin(), c.value.end());
  c.fixed.resize(c.value.size());
  for (std::size_t k = 0; k < c.value.size(); ++k)
    c.fixed[k] = static_cast<std::uint16_t>((std::lround(c.value[k] * 65536.0) + bias) & 0xffff);
}

const Cycles& tables() {
  if (cycles.x.length == 0) {
    tabulate(cycles.x, 171, 30269, 0);
    tabulate(cycles.y, 172, 30307, 0);
    tabulate(cycles.z, 170, 30323, 0x8000);
    cycles.avx2 = __builtin_cpu_supports("avx2") != 0;
  }
  return cycles;
}

// (k + d) mod the cycle's length, for 0 <= k < length and d >= 0.
inline std::int32_t on(const Cycle& c, std::int32_t k, std::int64_t d) {
  std::int64_t v = k + d;
  // Mostly less than one length on: a subtraction instead of a division.
  if (v >= c.length) v -= c.length;
  if (v >= c.length) v %= c.length;
  return static_cast<std::int32_t>(v);
}

// The deviates from the sums of the cycles' values, as step forms them;
// the sum is never negative, so truncation is floor.
__attribute__((target_clones("avx2", "default")))
void sum_deviates(const double* __restrict x, const double* __restrict y, const double* __restrict z,
                  std::int32_t n, float* __restrict u) {
  for (std::int32_t i = 0; i < n; ++i) {
    const auto f = static_cast<float>(x[i] + y[i] + z[i]);
    u[i] = f - static_cast<float>(static_cast<std::int32_t>(f));
  }
}

// The deviates as positions 1..m (positions_after).
__attribute__((target_clones("avx2", "default")))
void sum_positions(const double* __restrict x, const double* __restrict y, const double* __restrict z,
                   std::int32_t n, float mf, std::int32_t m, std::int32_t* __restrict o) {
  for (std::int32_t i = 0; i < n; ++i) {
    const auto f = static_cast<float>(x[i] + y[i] + z[i]);
    const float u = f - static_cast<float>(static_cast<std::int32_t>(f));
    const std::int32_t k = static_cast<std::int32_t>(u * mf) + 1;
    o[i] = k > m ? m : k;
  }
}

// The comparisons of n <= tail deviates as bits, eight to a byte of out
// (bit i of byte b: deviate 8b + i), the last byte's bits past n 0.
void sum_exceeding(const double* __restrict x, const double* __restrict y, const double* __restrict z,
                   std::int32_t n, const float* __restrict above, std::uint8_t* __restrict out) {
  std::array<std::uint8_t, tail + 8> flags{};
  for (std::int32_t i = 0; i < n; ++i) {
    const auto f = static_cast<float>(x[i] + y[i] + z[i]);
    const float u = f - static_cast<float>(static_cast<std::int32_t>(f));
    flags[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(u > above[i]);
  }
  // Eight flags gathered into one byte by a multiplication: byte i of the
  // eight lands on bit 56 + i, and no two products overlap.
  for (std::int32_t b = 0; 8 * b < n; ++b) {
    std::uint64_t eight;
    std::memcpy(&eight, flags.data() + 8 * b, 8);
    out[b] = static_cast<std::uint8_t>((eight * 0x0102040810204080ULL) >> 56);
  }
}

// The same with 32-byte vectors: eight deviates at a time, their
// comparisons' signs taken as the byte.
__attribute__((target("avx2")))
void sum_exceeding_avx2(const double* __restrict x, const double* __restrict y, const double* __restrict z,
                        std::int32_t n, const float* __restrict above, std::uint8_t* __restrict out) {
  std::int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256d s0 = _mm256_add_pd(_mm256_add_pd(_mm256_loadu_pd(x + i), _mm256_loadu_pd(y + i)),
                                     _mm256_loadu_pd(z + i));
    const __m256d s1 = _mm256_add_pd(_mm256_add_pd(_mm256_loadu_pd(x + i + 4), _mm256_loadu_pd(y + i + 4)),
                                     _mm256_loadu_pd(z + i + 4));
    const __m256 f = _mm256_set_m128(_mm256_cvtpd_ps(s1), _mm256_cvtpd_ps(s0));
    const __m256 u = _mm256_sub_ps(f, _mm256_cvtepi32_ps(_mm256_cvttps_epi32(f)));
    const __m256 c = _mm256_cmp_ps(u, _mm256_loadu_ps(above + i), _CMP_GT_OQ);
    out[i / 8] = static_cast<std::uint8_t>(_mm256_movemask_ps(c));
  }
  if (i < n) {
    std::uint8_t last = 0;
    for (std::int32_t k = i; k < n; ++k) {
      const auto f = static_cast<float>(x[k] + y[k] + z[k]);
      const float u = f - static_cast<float>(static_cast<std::int32_t>(f));
      last = static_cast<std::uint8_t>(last | (u > above[k] ? 1u : 0u) << (k - i));
    }
    out[i / 8] = last;
  }
}

// Calls work(x, y, z, count, offset) on the runs of the n positions after
// place p over which no cycle comes round to its start: x, y, z point at
// the three values of the run's first position, offset is the run's first
// position counted from 0.
template <class Work>
void runs_after(const Place& p, std::int32_t n, Work&& work) {
  const Cycles& c = tables();
  std::int32_t kx = on(c.x, p.x, 1), ky = on(c.y, p.y, 1), kz = on(c.z, p.z, 1);
  for (std::int32_t done = 0; done < n;) {
    const std::int32_t len =
        std::min({n - done, c.x.length - kx, c.y.length - ky, c.z.length - kz});
    work(c.x.value.data() + kx, c.y.value.data() + ky, c.z.value.data() + kz, len, done);
    done += len;
    kx = on(c.x, kx, len);
    ky = on(c.y, ky, len);
    kz = on(c.z, kz, len);
  }
}

// The comparisons from the values in float, 32-byte vectors: half the
// memory of the double values, and exact wherever they decide.  The float
// sum sa is within 3e-7 of the double sum s (three roundings of the values
// and two of the additions), and s's float within 1.2e-7 of s.  So when
// the fraction fr of sa is at least 1e-6 away from 0, 1 and the threshold,
// floor(float(s)) is floor(sa) and the deviate lies on fr's side of the
// threshold.  Returns false, with out unspecified, when some deviate is
// nearer (about 6 in a million): the caller then takes the exact sums.
// Only whole eights are taken; the count taken is in `taken`.
__attribute__((target("avx2")))
bool single_exceeding_avx2(std::int32_t& taken, const float* __restrict x, const float* __restrict y, const float* __restrict z,
                           std::int32_t n, const float* __restrict above, std::uint8_t* __restrict out) {
  const __m256 near = _mm256_set1_ps(1e-6f), far = _mm256_set1_ps(1.0f - 1e-6f);
  const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
  int doubt = 0;
  std::int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256 sum = _mm256_add_ps(_mm256_add_ps(_mm256_loadu_ps(x + i), _mm256_loadu_ps(y + i)),
                                     _mm256_loadu_ps(z + i));
    const __m256 fr = _mm256_sub_ps(sum, _mm256_floor_ps(sum));
    const __m256 t = _mm256_loadu_ps(above + i);
    const __m256 close = _mm256_or_ps(
        _mm256_or_ps(_mm256_cmp_ps(fr, near, _CMP_LT_OQ), _mm256_cmp_ps(fr, far, _CMP_GT_OQ)),
        _mm256_cmp_ps(_mm256_and_ps(_mm256_sub_ps(fr, t), magnitude), near, _CMP_LT_OQ));
    doubt |= _mm256_movemask_ps(close);
    out[i / 8] = static_cast<std::uint8_t>(_mm256_movemask_ps(_mm256_cmp_ps(fr, t, _CMP_GT_OQ)));
  }
  taken = i;
  return doubt == 0;
}

// The 16-bit comparisons.  The sum S of the three 16-bit values (without
// the z cycle's 2^15) is within 1.5 units of 2^-16 of the fraction of the
// exact sum of the values, going round 1 to 0, and the deviate (that sum
// rounded to float, less its floor) within 2^-23 more: within 1.6 units
// together.  So with F = floor(2^16 t) for a threshold t in [0, 1), S at
// least F + 3 and at most 2^16 - 3 has the deviate above t, S from 2 to
// F - 2 below it, and only S from F - 1 to F + 2 or from 2^16 - 2 to 1
// (going round) leaves it in doubt.  A threshold below 0 counts as 0 (the
// deviates above it are the same outside the doubt), one of 1 or more, or
// none, as 2^16 - 1 (none above it).  The form: fixed[j] = (F + 3 with
// its top bit flipped) - 1 as a signed value, the S that exceed it, and
// fixed[stride + j] = F - 1 + 2^15, which S (top bit flipped) less it puts
// below 4 exactly in the doubt about the threshold; the stride is n
// rounded up to whole words of 64, the thresholds past n never exceeded.
inline std::size_t fixed_stride(std::int32_t n) { return static_cast<std::size_t>((n + 63) / 64 * 64); }

__attribute__((target("avx2"))) inline __m256i load16(const std::uint16_t* a) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a));
}
// The signs of the sixteen lanes of a and then of b as 32 bits: the packs
// interleave the two vectors' halves, the permutation puts them in order.
__attribute__((target("avx2"))) inline std::uint32_t signs16(__m256i a, __m256i b) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_permute4x64_epi64(_mm256_packs_epi16(a, b), 0xD8)));
}

// Words of 64 deviates, sixteen to a vector, a last part of a word as a
// whole one (the thresholds past n, and the cycles' tails, are there) with
// its bits past n cleared; the positions in doubt are taken exactly.  x,
// y, z: the 16-bit values at the run's first position, and xd, yd, zd the
// double ones; n <= tail.
__attribute__((target("avx2")))
void fixed_exceeding_avx2(const std::uint16_t* __restrict x, const std::uint16_t* __restrict y,
                          const std::uint16_t* __restrict z, const double* xd, const double* yd, const double* zd,
                          std::int32_t n, const float* __restrict above, const std::uint16_t* __restrict gt,
                          const std::uint16_t* __restrict near, std::uint64_t* __restrict out) {
  const __m256i wrap = _mm256_set1_epi16(static_cast<short>(0x8002)), three = _mm256_set1_epi16(3);
  for (std::int32_t i = 0; i < n; i += 64) {
    std::uint64_t& word = out[i / 64];
    __m256i bits[4], low = _mm256_set1_epi16(-1);
    for (std::int32_t q = 0; q < 4; ++q) {
      const std::int32_t j = i + 16 * q;
      const __m256i s = _mm256_add_epi16(_mm256_add_epi16(load16(x + j), load16(y + j)), load16(z + j));
      bits[q] = _mm256_cmpgt_epi16(s, load16(gt + j));
      low = _mm256_min_epu16(low,
                             _mm256_min_epu16(_mm256_sub_epi16(s, load16(near + j)), _mm256_add_epi16(s, wrap)));
    }
    const __m256i doubt = _mm256_cmpeq_epi16(_mm256_subs_epu16(low, three), _mm256_setzero_si256());
    std::uint64_t w = signs16(bits[0], bits[1]) | static_cast<std::uint64_t>(signs16(bits[2], bits[3])) << 32;
    const std::int32_t m = std::min(64, n - i);
    if (_mm256_testz_si256(doubt, doubt) == 0) {
      // A lane in doubt is one whose least distance came from one of its
      // four positions: those four are taken exactly, the others stand.
      auto lanes = static_cast<std::uint32_t>(_mm256_movemask_epi8(doubt)) & 0x55555555u;
      while (lanes != 0) {
        const int k = std::countr_zero(lanes) / 2;
        lanes &= lanes - 1;
        for (int q = 0; q < 4; ++q) {
          const std::int32_t j = 16 * q + k;
          if (j >= m) continue;
          const auto f = static_cast<float>(xd[i + j] + yd[i + j] + zd[i + j]);
          const float u = f - static_cast<float>(static_cast<std::int32_t>(f));
          const std::uint64_t bit = std::uint64_t{1} << j;
          w = u > above[i + j] ? (w | bit) : (w & ~bit);
        }
      }
    }
    if (m < 64) w &= (std::uint64_t{1} << m) - 1;
    word = w;
  }
}

}  // namespace

std::size_t fixed_size(std::int32_t n) { return 2 * fixed_stride(n); }

namespace {
// The threshold limited to [0, 1 - 2^-16] (none above: the largest, taken
// first so that a NaN gets it), where its product with 2^16 is exact and
// its truncation the floor.
inline void fixed_threshold(float t, std::uint16_t& above, std::uint16_t& near) {
  constexpr float largest = 65535.0f / 65536.0f;
  const float c = t < largest ? (t > 0.0f ? t : 0.0f) : largest;
  const auto f = static_cast<std::int32_t>(c * 65536.0f);
  const std::int32_t a = std::min(f + 3, 65535);
  above = static_cast<std::uint16_t>(((a ^ 0x8000) - 1) & 0xffff);
  near = static_cast<std::uint16_t>((f - 1 + 0x8000) & 0xffff);
}

// The same eight at a time.
__attribute__((target("avx2")))
void fixed_thresholds_avx2(std::int32_t n, const float* __restrict above, std::uint16_t* __restrict fixed,
                           std::uint16_t* __restrict near) {
  const __m256 largest = _mm256_set1_ps(65535.0f / 65536.0f), scale = _mm256_set1_ps(65536.0f);
  const __m256i three = _mm256_set1_epi32(3), top = _mm256_set1_epi32(65535), flip = _mm256_set1_epi32(0x8000),
                one = _mm256_set1_epi32(1), low16 = _mm256_set1_epi32(0xffff);
  std::int32_t j = 0;
  for (; j + 8 <= n; j += 8) {
    // min takes its second operand where the first is a NaN.
    const __m256 c = _mm256_max_ps(_mm256_min_ps(_mm256_loadu_ps(above + j), largest), _mm256_setzero_ps());
    const __m256i f = _mm256_cvttps_epi32(_mm256_mul_ps(c, scale));
    const __m256i a = _mm256_min_epi32(_mm256_add_epi32(f, three), top);
    const __m256i g = _mm256_and_si256(_mm256_sub_epi32(_mm256_xor_si256(a, flip), one), low16);
    const __m256i e = _mm256_and_si256(_mm256_add_epi32(_mm256_sub_epi32(f, one), flip), low16);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(fixed + j),
                     _mm_packus_epi32(_mm256_castsi256_si128(g), _mm256_extracti128_si256(g, 1)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(near + j),
                     _mm_packus_epi32(_mm256_castsi256_si128(e), _mm256_extracti128_si256(e, 1)));
  }
  for (; j < n; ++j) fixed_threshold(above[j], fixed[j], near[j]);
}
}  // namespace

void fixed_thresholds(std::int32_t n, const float* above, std::uint16_t* fixed) {
  const std::size_t stride = fixed_stride(n);
  std::uint16_t* const near = fixed + stride;
  if (tables().avx2) {
    fixed_thresholds_avx2(n, above, fixed, near);
  } else {
    for (std::int32_t j = 0; j < n; ++j) fixed_threshold(above[j], fixed[j], near[j]);
  }
  for (auto j = static_cast<std::size_t>(n); j < stride; ++j) fixed_threshold(1.0f, fixed[j], near[j]);
}

void exceeding_after(const Place& p, std::int32_t n, const float* above, const std::uint16_t* fixed,
                     std::uint64_t* bits) {
  const Cycles& c = tables();
  if (!c.avx2) {
    exceeding_after(p, n, above, bits);
    return;
  }
  const std::size_t stride = fixed_stride(n);
  for (std::int32_t from = 0; from < n; from += tail) {
    const std::int32_t len = std::min(tail, n - from);
    const auto x = static_cast<std::size_t>(on(c.x, p.x, from + 1));
    const auto y = static_cast<std::size_t>(on(c.y, p.y, from + 1));
    const auto z = static_cast<std::size_t>(on(c.z, p.z, from + 1));
    const auto f = static_cast<std::size_t>(from);
    fixed_exceeding_avx2(c.x.fixed.data() + x, c.y.fixed.data() + y, c.z.fixed.data() + z, c.x.value.data() + x,
                         c.y.value.data() + y, c.z.value.data() + z, len, above + from, fixed + f,
                         fixed + stride + f, bits + from / 64);
  }
}

bool here(Place& p) {
  const Cycles& c = tables();
  auto find = [](const Cycle& cy, std::int32_t s, std::int32_t& k) {
    if (s < 1 || s > cy.length) return false;
    k = cy.place[static_cast<std::size_t>(s)];
    return true;
  };
  return find(c.x, rndseed::ix, p.x) && find(c.y, rndseed::iy, p.y) && find(c.z, rndseed::iz, p.z);
}

Place ahead(const Place& p, std::int64_t k) {
  const Cycles& c = tables();
  return {on(c.x, p.x, k), on(c.y, p.y, k), on(c.z, p.z, k)};
}

void go_to(const Place& p) {
  const Cycles& c = tables();
  rndseed::ix = c.x.seed[static_cast<std::size_t>(p.x)];
  rndseed::iy = c.y.seed[static_cast<std::size_t>(p.y)];
  rndseed::iz = c.z.seed[static_cast<std::size_t>(p.z)];
}

void deviates_after(const Place& p, std::int32_t n, float* u) {
  runs_after(p, n, [&](const double* x, const double* y, const double* z, std::int32_t len,
                       std::int32_t at) { sum_deviates(x, y, z, len, u + at); });
}

void positions_after(const Place& p, std::int32_t n, std::int32_t m, std::int32_t* o) {
  const auto mf = static_cast<float>(m);
  runs_after(p, n, [&](const double* x, const double* y, const double* z, std::int32_t len,
                       std::int32_t at) { sum_positions(x, y, z, len, mf, m, o + at); });
}

void exceeding_after(const Place& p, std::int32_t n, const float* above, std::uint64_t* bits) {
  // In chunks of whole words, each read from the tables without coming
  // round (their tails); the bytes of bits are its words' bytes in order.
  const Cycles& c = tables();
  auto* const bytes = reinterpret_cast<std::uint8_t*>(bits);
  for (std::int32_t from = 0; from < n; from += tail) {
    const std::int32_t len = std::min(tail, n - from);
    const auto x = static_cast<std::size_t>(on(c.x, p.x, from + 1));
    const auto y = static_cast<std::size_t>(on(c.y, p.y, from + 1));
    const auto z = static_cast<std::size_t>(on(c.z, p.z, from + 1));
    std::uint8_t* const out = bytes + from / 8;
    if (c.avx2) {
      // The part of eight at the end, and a chunk in doubt, from the exact
      // sums.
      std::int32_t taken = 0;
      if (!single_exceeding_avx2(taken, c.x.single.data() + x, c.y.single.data() + y, c.z.single.data() + z, len,
                                 above + from, out))
        taken = 0;
      if (taken < len) {
        const auto t = static_cast<std::size_t>(taken);
        sum_exceeding_avx2(c.x.value.data() + x + t, c.y.value.data() + y + t, c.z.value.data() + z + t,
                           len - taken, above + from + taken, out + taken / 8);
      }
    } else {
      sum_exceeding(c.x.value.data() + x, c.y.value.data() + y, c.z.value.data() + z, len, above + from, out);
    }
    // The last word's bytes past the deviates.
    for (std::int32_t b = (len + 7) / 8; b % 8 != 0; ++b) out[b] = 0;
  }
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
  // A long array reads its deviates from the cycles' tables a block at a
  // time, where no draw waits on the one before: the same deviates, so the
  // same order and the same seeds after it.
  Place p;
  if (n > 64 && here(p)) {
    std::array<float, 256> u{};
    std::int32_t i = 1;
    while (i < n) {
      const std::int32_t len = std::min<std::int32_t>(static_cast<std::int32_t>(u.size()), n - i);
      deviates_after(p, len, u.data());
      for (std::int32_t k = 0; k < len; ++k, ++i) {
        const std::int32_t j = i - 1 + position(u[static_cast<std::size_t>(k)], n - i + 1);
        std::swap(a[i], a[j]);
      }
      p = ahead(p, len);
    }
    go_to(p);
    return;
  }
  for (std::int32_t i = 1; i < n; ++i) {
    std::int32_t j = i - 1 + position(random(), n - i + 1);
    std::int32_t t = a[i];
    a[i] = a[j];
    a[j] = t;
  }
}

void permut(std::int32_t n, std::vector<std::int32_t>& a) { permut(n, a.data()); }

void deviates(std::int32_t n, float* u) {
  if (n <= 0) return;
  Place p;
  if (here(p)) {
    deviates_after(p, n, u);
    go_to(ahead(p, n));
    return;
  }
  for (std::int32_t k = 0; k < n; ++k) u[k] = random();
}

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
