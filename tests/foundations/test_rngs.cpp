#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "foundations/outstream.hpp"
#include "foundations/rndseed.hpp"
#include "foundations/rngs.hpp"
#include "foundations/units.hpp"

namespace {

class Rngs : public ::testing::Test {
 protected:
  void SetUp() override { rngs::set_rng_seeds(1, 2, 3); }
  void TearDown() override { rngs::set_rng_seeds(1, 2, 3); }
};

void expect_seeds(std::int32_t a, std::int32_t b, std::int32_t c) {
  std::int32_t x, y, z;
  rngs::get_rng_seeds(x, y, z);
  EXPECT_EQ(x, a);
  EXPECT_EQ(y, b);
  EXPECT_EQ(z, c);
}

TEST_F(Rngs, FirstFiveDeviatesFromSeeds123) {
  float first = rngs::random();
  expect_seeds(171, 344, 510);
  EXPECT_EQ(first, static_cast<float>(171.0 / 30269 + 344.0 / 30307 + 510.0 / 30323));
  const double want[5] = {0.0338188, 0.7775419, 0.0527352, 0.7446240, 0.4903622};
  EXPECT_NEAR(first, want[0], 6e-8);
  for (int i = 1; i < 5; ++i) EXPECT_NEAR(rngs::random(), want[i], 6e-8) << i;
  expect_seeds(4134, 7345, 3379);
  // Setting the seeds only moves the initial copies; draws do not.
  EXPECT_EQ(rndseed::initix, 1);
  EXPECT_EQ(rndseed::initiy, 2);
  EXPECT_EQ(rndseed::initiz, 3);
}

TEST_F(Rngs, DeviatesStayInUnitInterval) {
  rngs::set_rng_seeds(30268, 30306, 30322);
  for (int i = 0; i < 100000; ++i) {
    float u = rngs::random();
    ASSERT_GE(u, 0.0f);
    ASSERT_LT(u, 1.0f);
  }
}

TEST_F(Rngs, ZeroSeedStaysZero) {
  rngs::set_rng_seeds(0, 2, 3);
  float u = rngs::random();
  EXPECT_EQ(u, static_cast<float>(344.0 / 30307 + 510.0 / 30323));
  for (int i = 0; i < 10; ++i) rngs::random();
  EXPECT_EQ(rndseed::ix, 0);
}

TEST_F(Rngs, SeedsOutOfRangeAreReducedNotOverflowed) {
  // 171 * ix would leave 32 bits; the draw is that of the reduced seeds.
  rngs::set_rng_seeds(2147483647, -5, 30323 + 2);
  EXPECT_EQ(rndseed::initix, 2147483647);
  float u = rngs::random();
  rngs::set_rng_seeds(2147483647 % 30269, 30307 - 5, 2);
  float v = rngs::random();
  EXPECT_EQ(u, v);
  EXPECT_GE(rndseed::iy, 0);
}

TEST_F(Rngs, InitRngFromOneNumber) {
  struct Case { std::int32_t seed; std::int32_t x, y, z; };
  // From the initial seeds 1, 2, 3 the third seed is always 7011.
  const Case cases[] = {
      {100000, 12154, 3, 7011}, {5000, 5000, 6592, 7011},
      {29282, 0, 6592, 7011},   {29283, 1, 1, 7011},
  };
  for (const Case& c : cases) {
    rngs::set_rng_seeds(1, 2, 3);
    rngs::init_rng(c.seed);
    expect_seeds(c.x, c.y, c.z);
    EXPECT_EQ(rndseed::initix, c.x) << c.seed;
    EXPECT_EQ(rndseed::initiy, c.y) << c.seed;
    EXPECT_EQ(rndseed::initiz, c.z) << c.seed;
  }
  // The derived seeds come from the seeds held before the call.
  rngs::set_rng_seeds(10, 20, 30);
  rngs::init_rng(7);
  expect_seeds(7, (419 * 10 + 6173) % 29282, (419 * 20 + 6173) % 29282);
}

TEST_F(Rngs, NormalDeviates) {
  // Hand-worked from the uniforms: the first two pairs fall outside the outer
  // bound (q = 0.410, 0.367), the fourth pair is accepted; 8 draws in all.
  EXPECT_NEAR(rngs::randn(), 0.4524213, 1e-6);
  expect_seeds(20829, 27853, 3221);
  EXPECT_NEAR(rngs::randn(), -0.0624100, 1e-6);
  double s = 0, ss = 0;
  const int n = 40000;
  for (int i = 0; i < n; ++i) {
    float z = rngs::randn();
    ASSERT_TRUE(std::isfinite(z));
    s += z;
    ss += static_cast<double>(z) * z;
  }
  EXPECT_NEAR(s / n, 0.0, 0.02);
  EXPECT_NEAR(ss / n, 1.0, 0.03);
}

TEST_F(Rngs, TriangularDeviate) {
  EXPECT_NEAR(rngs::rantri(), 0.0338188 + 0.7775419 - 1.0, 1e-6);
  expect_seeds(171 * 171 % 30269, 172 * 344 % 30307, 170 * 510 % 30323);
  for (int i = 0; i < 10000; ++i) {
    float t = rngs::rantri();
    ASSERT_GE(t, -1.0f);
    ASSERT_LT(t, 1.0f);
  }
}

TEST_F(Rngs, IrandomRange) {
  for (int i = 0; i < 100; ++i) EXPECT_EQ(rngs::irandom(5, 5), 5);
  rngs::set_rng_seeds(1, 2, 3);
  // 1 + trunc(6u) of the first uniforms 0.0338, 0.7775, 0.0527, 0.7446, 0.4904.
  const int want[5] = {1, 5, 1, 5, 3};
  for (int w : want) EXPECT_EQ(rngs::irandom(1, 6), w);
  std::set<int> seen;
  for (int i = 0; i < 500; ++i) {
    int v = rngs::irandom(1, 6);
    ASSERT_GE(v, 1);
    ASSERT_LE(v, 6);
    seen.insert(v);
  }
  EXPECT_EQ(seen.size(), 6u);
  // The full int32 range neither overflows nor leaves it.
  for (int i = 0; i < 100; ++i) rngs::irandom(INT32_MIN, INT32_MAX);
}

TEST_F(Rngs, PermutHandWorked) {
  // u = 0.0338: position 1 swaps with 1 + trunc(3u) = 1; u = 0.7775:
  // position 2 swaps with 2 + trunc(2u) = 3.  Two draws for three entries.
  std::vector<std::int32_t> a = {0, 1, 2, 3};
  rngs::permut(3, a);
  EXPECT_EQ(a, (std::vector<std::int32_t>{0, 1, 3, 2}));
  expect_seeds(171 * 171 % 30269, 172 * 344 % 30307, 170 * 510 % 30323);
}

TEST_F(Rngs, PermutSmallCasesDrawNothing) {
  std::vector<std::int32_t> a = {0, 42};
  rngs::permut(1, a);
  rngs::permut(0, a);
  rngs::permut(-3, a);
  EXPECT_EQ(a[1], 42);
  expect_seeds(1, 2, 3);
}

TEST_F(Rngs, PermutIsUnbiased) {
  // Each of the 6 orders of three entries must come up 1/6 of the time.  The
  // n-random-swaps form gives 729 equally likely swap paths for 6 orders,
  // which cannot be uniform (the identity comes up about 0.21 of the time).
  std::map<std::array<int, 3>, int> count;
  const int reps = 60000;
  std::vector<std::int32_t> a(4);
  for (int r = 0; r < reps; ++r) {
    a = {0, 1, 2, 3};
    rngs::permut(3, a);
    count[{a[1], a[2], a[3]}]++;
  }
  ASSERT_EQ(count.size(), 6u);
  double chi2 = 0, e = reps / 6.0;
  for (const auto& [perm, c] : count) chi2 += (c - e) * (c - e) / e;
  EXPECT_LT(chi2, 20.5);  // 5 degrees of freedom, P = 0.001
  // The first entry ends up in each of 10 positions equally often.
  std::vector<int> where(11, 0);
  std::vector<std::int32_t> b(11);
  for (int r = 0; r < 50000; ++r) {
    for (int i = 1; i <= 10; ++i) b[i] = i;
    rngs::permut(10, b);
    for (int i = 1; i <= 10; ++i)
      if (b[i] == 1) where[i]++;
  }
  for (int i = 1; i <= 10; ++i) EXPECT_NEAR(where[i] / 50000.0, 0.1, 0.008) << i;
}

TEST_F(Rngs, LongPermutationsAreTheDrawByDrawShuffle) {
  // Long arrays read their deviates from the cycles' tables: the order and
  // the seeds after it are those of one random() per position, also for
  // lengths past a block of deviates and from seeds the run moved on.
  for (const std::int32_t n : {65, 257, 480, 1000, 5000}) {
    for (const std::array<std::int32_t, 3> seeds :
         {std::array<std::int32_t, 3>{1, 2, 3}, {30268, 17, 30322}, {12345, 23456, 3456}}) {
      std::vector<std::int32_t> fast(static_cast<std::size_t>(n) + 1), slow(fast.size());
      for (std::int32_t i = 1; i <= n; ++i) fast[static_cast<std::size_t>(i)] = slow[static_cast<std::size_t>(i)] = i;
      rndseed::ix = seeds[0];
      rndseed::iy = seeds[1];
      rndseed::iz = seeds[2];
      for (std::int32_t i = 1; i < n; ++i) {
        const std::int32_t m = n - i + 1;
        auto d = static_cast<std::int64_t>(static_cast<double>(rngs::random()) * m) + 1;
        const std::int32_t j = i - 1 + (d > m ? m : static_cast<std::int32_t>(d));
        std::swap(slow[static_cast<std::size_t>(i)], slow[static_cast<std::size_t>(j)]);
      }
      const std::array<std::int32_t, 3> after = {rndseed::ix, rndseed::iy, rndseed::iz};
      rndseed::ix = seeds[0];
      rndseed::iy = seeds[1];
      rndseed::iz = seeds[2];
      rngs::permut(n, fast);
      EXPECT_EQ(fast, slow) << n;
      EXPECT_EQ((std::array<std::int32_t, 3>{rndseed::ix, rndseed::iy, rndseed::iz}), after) << n;
    }
  }
}

TEST_F(Rngs, DeviatesInOneBlockAreThoseOfTheGenerator) {
  // Blocks short and long, from seeds on their cycles and from one that is
  // not (0 stays 0): the deviates random() gives, and the seeds after them.
  for (const std::array<std::int32_t, 3> seeds :
       {std::array<std::int32_t, 3>{1, 2, 3}, {30268, 17, 30322}, {12345, 23456, 3456}, {0, 5, 7}}) {
    for (const std::int32_t n : {1, 7, 64, 300, 1500}) {
      rndseed::ix = seeds[0];
      rndseed::iy = seeds[1];
      rndseed::iz = seeds[2];
      std::vector<float> one(static_cast<std::size_t>(n));
      for (auto& v : one) v = rngs::random();
      const std::array<std::int32_t, 3> after = {rndseed::ix, rndseed::iy, rndseed::iz};
      rndseed::ix = seeds[0];
      rndseed::iy = seeds[1];
      rndseed::iz = seeds[2];
      std::vector<float> block(static_cast<std::size_t>(n));
      rngs::deviates(n, block.data());
      EXPECT_EQ(block, one) << n;
      EXPECT_EQ((std::array<std::int32_t, 3>{rndseed::ix, rndseed::iy, rndseed::iz}), after) << n;
    }
  }
  // Positions as permut takes them.
  EXPECT_EQ(rngs::position(0.0f, 5), 1);
  EXPECT_EQ(rngs::position(0.99999f, 5), 5);
  EXPECT_EQ(rngs::position(0.5f, 4), 3);
}

TEST_F(Rngs, SampleIndices) {
  // 1 + trunc(10u): 1, 8, then 1 and 8 again (drawn anew), then 5.
  std::vector<std::int32_t> out(4, -1);
  rngs::sampleindices(10, 3, out);
  EXPECT_EQ(out, (std::vector<std::int32_t>{-1, 1, 8, 5}));
  expect_seeds(4134, 7345, 3379);

  std::vector<std::int32_t> same(4, -1);
  rngs::sampleindices(10, 0, same);
  EXPECT_EQ(same, (std::vector<std::int32_t>{-1, -1, -1, -1}));

  std::vector<std::int32_t> all(8, -1);
  rngs::sampleindices(7, 7, all);
  std::set<int> s(all.begin() + 1, all.end());
  EXPECT_EQ(s, (std::set<int>{1, 2, 3, 4, 5, 6, 7}));

  // More wanted than there are: every index once, the rest 0.
  std::vector<std::int32_t> more(6, -1);
  rngs::sampleindices(3, 5, more);
  std::multiset<int> m(more.begin() + 1, more.end());
  EXPECT_EQ(m, (std::multiset<int>{0, 0, 1, 2, 3}));
  EXPECT_EQ(more[4], 0);
  EXPECT_EQ(more[5], 0);
}

TEST_F(Rngs, Uniqnam) {
  std::string t(12, 'x');
  rngs::uniqnam(8, t);
  ASSERT_EQ(t.size(), 12u);
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(t[i] >= 'a' && t[i] <= 'z') << t;
  EXPECT_EQ(t.substr(8), "    ");
  // Letters 96 + trunc(26u) + 1 of the uniforms of the name generator from
  // 1, 2, 3.
  rngs::set_name_seeds(1, 2, 3);
  std::string five(5, ' ');
  rngs::uniqnam(5, five);
  EXPECT_EQ(five, "aubtm");
  // A count beyond the text fills it and draws no more than its length.
  rngs::set_name_seeds(1, 2, 3);
  std::string two(2, ' ');
  rngs::uniqnam(5, two);
  EXPECT_EQ(two, "au");
  std::int32_t x, y, z;
  rngs::get_name_seeds(x, y, z);
  EXPECT_EQ(x, 171 * 171 % 30269);
  EXPECT_EQ(y, 172 * 344 % 30307);
  EXPECT_EQ(z, 170 * 510 % 30323);
  std::string none(3, 'q');
  rngs::uniqnam(0, none);
  EXPECT_EQ(none, "   ");
  rngs::get_name_seeds(x, y, z);
  EXPECT_EQ(x, 171 * 171 % 30269);
}

// Names never move the seeds the analyses draw from: the deviates after a
// name are those that follow the seeds without it.
TEST_F(Rngs, NamesLeaveTheAnalysisSeedsAlone) {
  const float first = rngs::random();
  rngs::set_rng_seeds(1, 2, 3);
  rngs::set_name_seeds(1, 2, 3);
  std::string name(10, ' ');
  for (int k = 0; k < 20; ++k) rngs::uniqnam(10, name);
  expect_seeds(1, 2, 3);
  EXPECT_EQ(rngs::random(), first);
  EXPECT_EQ(rndseed::initial_seeds_text(), "Initial RNG seeds    =     1     2     3");
  // Nor do analysis draws or new analysis seeds move the names.
  rngs::set_name_seeds(4, 5, 6);
  std::string a(5, ' '), b(5, ' ');
  rngs::uniqnam(5, a);
  rngs::set_name_seeds(4, 5, 6);
  rngs::set_rng_seeds(7, 8, 9);
  for (int k = 0; k < 7; ++k) (void)rngs::random();
  rngs::uniqnam(5, b);
  EXPECT_EQ(a, b);
}

// Before any name is drawn the name generator's seeds are set from the
// process and the clock: three seeds inside their moduli, none of them 0
// (a 0 seed would stay 0), and names that are lower-case letters.
TEST(NameSeeds, FirstSeedsAreInRange) {
  std::int32_t x = 0, y = 0, z = 0;
  rngs::get_name_seeds(x, y, z);
  EXPECT_TRUE(x >= 1 && x < 30269) << x;
  EXPECT_TRUE(y >= 1 && y < 30307) << y;
  EXPECT_TRUE(z >= 1 && z < 30323) << z;
  std::string t(5, ' ');
  rngs::uniqnam(5, t);
  for (char c : t) EXPECT_TRUE(c >= 'a' && c <= 'z') << t;
}

TEST_F(Rngs, SeedReportLines) {
  rngs::set_rng_seeds(12154, 3, 7011);
  rngs::random();
  EXPECT_EQ(rndseed::initial_seeds_text(), "Initial RNG seeds    = 12154     3  7011");
  EXPECT_EQ(rndseed::seeds_text(), "Seeds for RNG (AS183)= 20042   516  9273");
  testing::internal::CaptureStdout();
  rndseed::print_seeds(-1);
  rndseed::print_seeds(0);
  units::flush_all();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Seeds for RNG (AS183)= 20042   516  9273\n\n");
}

}  // namespace

// A run of deviates gives what random() gives, draw for draw, and leaves the
// seeds where random() leaves them: from seeds in and out of range, with
// other draws in between, and through peek and take.
TEST_F(Rngs, RunDrawsAsRandomDoes) {
  const std::array<std::array<std::int32_t, 3>, 6> seeds = {{{1, 2, 3},
                                                             {30268, 30306, 30322},
                                                             {12345, 23456, 34567},
                                                             {-5, 70000, 2147483647},
                                                             {0, 0, 1},
                                                             {-2147483647 - 1, 30307, -30323}}};
  for (const auto& s : seeds) {
    rngs::set_rng_seeds(s[0], s[1], s[2]);
    std::vector<float> plain(1000000);
    for (auto& u : plain) u = rngs::random();
    std::int32_t x, y, z;
    rngs::get_rng_seeds(x, y, z);
    rngs::set_rng_seeds(s[0], s[1], s[2]);
    rngs::Run run;
    std::size_t bad = 0;
    for (const float u : plain) bad += rngs::random(run) != u;
    EXPECT_EQ(bad, 0u) << s[0];
    expect_seeds(x, y, z);
  }
  // Mixed: plain draws, run draws and runs of peeked deviates taken in part.
  rngs::set_rng_seeds(17, 29, 31);
  std::vector<float> plain(20000);
  for (auto& u : plain) u = rngs::random();
  std::int32_t x, y, z;
  rngs::get_rng_seeds(x, y, z);
  rngs::set_rng_seeds(17, 29, 31);
  rngs::Run run;
  std::size_t i = 0;
  for (std::int32_t step = 0; i < plain.size(); ++step) {
    const std::int32_t kind = step % 5;
    if (kind == 0) {
      ASSERT_EQ(rngs::random(), plain[i]) << i;
      ++i;
    } else if (kind <= 2) {
      ASSERT_EQ(rngs::random(run), plain[i]) << i;
      ++i;
    } else {
      const std::int32_t want = 8, d = 1 + step % 8;
      if (i + static_cast<std::size_t>(want) > plain.size()) break;
      const float* u = rngs::peek(run, want);
      for (std::int32_t k = 0; k < want; ++k) ASSERT_EQ(u[k], plain[i + static_cast<std::size_t>(k)]) << i;
      rngs::take(run, d);
      i += static_cast<std::size_t>(d);
    }
  }
  while (i < plain.size()) ASSERT_EQ(rngs::random(run), plain[i++]);
  expect_seeds(x, y, z);
}

// The deviates read ahead from the tabulated cycles are those random() draws
// one after another, across the ends of the three cycles; the places move
// the seeds as the draws would; seeds off their cycles have no place.
TEST_F(Rngs, DeviatesAheadAreThoseRandomDraws) {
  const std::array<std::array<std::int32_t, 3>, 4> seeds = {
      {{1, 2, 3}, {30268, 30306, 30322}, {12345, 23456, 30000}, {171, 30306, 2}}};
  for (const auto& s : seeds) {
    rngs::set_rng_seeds(s[0], s[1], s[2]);
    rngs::Place p;
    ASSERT_TRUE(rngs::here(p)) << s[0];
    // Past every cycle's length, so that each comes round at least once.
    const std::int32_t n = 70000;
    std::vector<float> ahead(static_cast<std::size_t>(n));
    rngs::deviates_after(p, n, ahead.data());
    // The same deviates as positions 1..m, the product in single precision.
    for (const std::int32_t m : {1, 7, 140, 1000, 4096, 4097, 30000}) {
      std::vector<std::int32_t> o(static_cast<std::size_t>(n));
      rngs::positions_after(p, n, m, o.data());
      std::size_t badpos = 0;
      for (std::size_t j = 0; j < o.size(); ++j) {
        const std::int32_t k = static_cast<std::int32_t>(ahead[j] * static_cast<float>(m)) + 1;
        badpos += o[j] != (k > m ? m : k);
      }
      EXPECT_EQ(badpos, 0u) << s[0] << " " << m;
    }
    // Thresholds of every kind: first those of the drops, then also the
    // deviates themselves and their neighbours (the comparisons nearest to a
    // tie) and the ends 0 and 1.
    std::vector<float> above(static_cast<std::size_t>(n));
    for (std::int32_t j = 0; j < n; ++j) {
      const float u = ahead[static_cast<std::size_t>(j)];
      const std::int32_t kind = j < 30000 ? 6 + j % 2 : j % 8;
      above[static_cast<std::size_t>(j)] =
          kind == 0 ? u
          : kind == 1 ? std::nextafter(u, 0.0f)
          : kind == 2 ? std::nextafter(u, 1.0f)
          : kind == 3 ? 0.0f
          : kind == 4 ? 1.0f
          : kind == 6 ? static_cast<float>((j % 1000) / 1000.0) : 0.5f;
    }
    std::vector<std::uint64_t> bits(static_cast<std::size_t>(n / 64 + 1), ~std::uint64_t{0});
    rngs::exceeding_after(p, n, above.data(), bits.data());
    // The same through the thresholds' 16-bit form, with thresholds below 0,
    // above 1 and a NaN among them.
    std::vector<float> odd = above;
    odd[5] = -0.25f;
    odd[6] = 1.5f;
    odd[7] = std::nanf("");
    odd[8] = 1.0f - 0x1p-24f;
    odd[9] = 0x1p-20f;
    std::vector<std::uint16_t> fixed(rngs::fixed_size(n));
    rngs::fixed_thresholds(n, odd.data(), fixed.data());
    std::vector<std::uint64_t> fixed_bits(static_cast<std::size_t>(n / 64 + 1), ~std::uint64_t{0});
    rngs::exceeding_after(p, n, odd.data(), fixed.data(), fixed_bits.data());
    std::size_t bad = 0, badbits = 0, badfixed = 0;
    for (std::int32_t j = 0; j < n; ++j) {
      const float u = rngs::random();
      bad += ahead[static_cast<std::size_t>(j)] != u;
      const bool bit = (bits[static_cast<std::size_t>(j / 64)] >> (j % 64) & 1) != 0;
      badbits += bit != (u > above[static_cast<std::size_t>(j)]);
      const bool fixed_bit = (fixed_bits[static_cast<std::size_t>(j / 64)] >> (j % 64) & 1) != 0;
      badfixed += fixed_bit != (u > odd[static_cast<std::size_t>(j)]);
      if (j == 999 || j == n - 1) {
        std::int32_t x, y, z;
        rngs::get_rng_seeds(x, y, z);
        const rngs::Place q = rngs::ahead(p, j + 1);
        rngs::Place now;
        ASSERT_TRUE(rngs::here(now));
        EXPECT_TRUE(now == q) << j;
        rngs::set_rng_seeds(1, 1, 1);
        rngs::go_to(q);
        expect_seeds(x, y, z);
      }
    }
    EXPECT_EQ(bad, 0u) << s[0];
    EXPECT_EQ(badbits, 0u) << s[0];
    EXPECT_EQ(badfixed, 0u) << s[0];
    // The last word's bits past n are clear.
    EXPECT_EQ(bits[static_cast<std::size_t>(n / 64)] >> (n % 64), 0u);
    EXPECT_EQ(fixed_bits[static_cast<std::size_t>(n / 64)] >> (n % 64), 0u);
  }
  // Runs of every length up to past one chunk's end, ends in parts of eight.
  rngs::set_rng_seeds(3, 4, 5);
  for (const std::int32_t n : {1, 2, 7, 8, 9, 15, 63, 64, 65, 380, 1023, 1025, 2050}) {
    rngs::Place at;
    ASSERT_TRUE(rngs::here(at));
    std::vector<float> above(static_cast<std::size_t>(n), 0.5f);
    for (std::int32_t j = 0; j < n; j += 3) above[static_cast<std::size_t>(j)] = 0.25f;
    std::vector<std::uint64_t> bits(static_cast<std::size_t>(n / 64 + 1), ~std::uint64_t{0});
    rngs::exceeding_after(at, n, above.data(), bits.data());
    std::vector<std::uint16_t> fixed(rngs::fixed_size(n));
    rngs::fixed_thresholds(n, above.data(), fixed.data());
    std::vector<std::uint64_t> fixed_bits(static_cast<std::size_t>(n / 64 + 1), ~std::uint64_t{0});
    rngs::exceeding_after(at, n, above.data(), fixed.data(), fixed_bits.data());
    for (std::int32_t j = 0; j < n; ++j) {
      const bool bit = (bits[static_cast<std::size_t>(j / 64)] >> (j % 64) & 1) != 0;
      const bool fixed_bit = (fixed_bits[static_cast<std::size_t>(j / 64)] >> (j % 64) & 1) != 0;
      const bool exceeds = rngs::random() > above[static_cast<std::size_t>(j)];
      ASSERT_EQ(bit, exceeds) << n << " " << j;
      ASSERT_EQ(fixed_bit, exceeds) << n << " " << j;
    }
    if (n % 64 != 0) {
      EXPECT_EQ(bits[static_cast<std::size_t>(n / 64)] >> (n % 64), 0u) << n;
      EXPECT_EQ(fixed_bits[static_cast<std::size_t>(n / 64)] >> (n % 64), 0u) << n;
    }
  }
  rngs::set_rng_seeds(0, 5, 7);
  rngs::Place p;
  EXPECT_FALSE(rngs::here(p));
  rngs::set_rng_seeds(30269, 5, 7);
  EXPECT_FALSE(rngs::here(p));
  rngs::set_rng_seeds(-5, 5, 7);
  EXPECT_FALSE(rngs::here(p));
  rngs::random();
  EXPECT_TRUE(rngs::here(p));
}
