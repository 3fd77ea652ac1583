// Gene dropping 64 pseudosamples at once: the bitwise drop gives, draw for
// draw, the genotypes of the sequential drops (simped, csimped) run one
// pseudosample after another, and leaves the seeds where they would be;
// the counts by bit position against plain loops.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"

#include <array>
#include <random>
#include <vector>

#include "dataset/alleles_class.hpp"
#include "foundations/rngs.hpp"
#include "numerics/genedrop.hpp"
#include "numerics/genedrop_bits.hpp"
#include "numerics/genedrop_sim.hpp"

namespace {

using alleles_class::Allele_data;
using genedrop_bits::Word;
using pedfix::Family;
using pedfix::female;
using pedfix::male;

// Entries count from 1. The last cumulative frequency is set to exactly 1 rather than summed, so
// rounding cannot leave it short.
Allele_data two_alleles(double p1) {
  Allele_data a;
  alleles_class::setup_freq(2, a);
  a.nall = 2;
  a.ngtp = 3;
  a.alleles[1] = 1;
  a.alleles[2] = 2;
  a.freqs[1] = p1;
  a.freqs[2] = 1.0 - p1;
  a.cumfreqs[1] = p1;
  a.cumfreqs[2] = 1.0;
  return a;
}

// The genotype of pseudosample r in a bitwise row, as allele positions.
std::array<std::int32_t, 2> genotype(const genedrop_bits::Pair& p, std::size_t r) {
  // The shift binds tighter than the mask, so this reads bit r alone: a set bit is allele 2, a
  // clear one allele 1. A clear bit in low and a set bit in high give 1/2.
  return {(p.low >> r & 1) != 0 ? 2 : 1, (p.high >> r & 1) != 0 ? 2 : 1};
}

// The generator's present position in a form that can be compared, used to check that two ways of
// drawing end at the same point of the stream.
std::array<std::int32_t, 3> seeds() {
  std::array<std::int32_t, 3> s{};
  rngs::get_rng_seeds(s[0], s[1], s[2]);
  return s;
}

TEST(GeneDropBits, CountsByBitPositionAreThePlainCounts) {
  std::mt19937_64 gen(11);
  for (const std::size_t n : {0u, 1u, 15u, 16u, 17u, 33u, 100u, 1000u, 40000u}) {
    // A bit is set with chance 1/4, or 1 - 3/4 x 1/2 = 5/8 at positions 4-7 and 12-15, so 40000
    // words give counts near 10000 and 25000. The lengths 15, 16, 17 and 33 leave uneven
    // remainders, and 0 must give zeros.
    std::vector<Word> w(n);
    // Some sparse, some dense bit positions.
    for (auto& x : w) x = (gen() & gen()) | (gen() & 0xF0F0ULL);
    std::array<std::int32_t, 64> got{}, want{};
    genedrop_bits::column_counts(w.data(), n, got);
    genedrop_bits::Counter c;
    for (const Word x : w) {
      genedrop_bits::add(c, x);
      for (std::size_t r = 0; r < 64; ++r) want[r] += static_cast<std::int32_t>(x >> r & 1);
    }
    EXPECT_EQ(got, want) << n;
    // got still holds the result of column_counts here, so counts has to overwrite the array;
    // adding to it would double every non-zero count.
    genedrop_bits::counts(c, got);
    EXPECT_EQ(got, want) << n;
  }
}

// For any float u, u > f holds exactly when u > t, so a comparison in single precision decides as
// the double would. Plain rounding would not do: 0.999999999 rounds up to 1.0f, while the
// threshold must be the float just below it.
TEST(GeneDropBits, FounderThresholdIsTheLargestFloatNotAbove) {
  for (const double f : {0.0, 0.1, 1.0 / 3.0, 0.5, 0.7, 0.999999999, 1.0}) {
    const float t = genedrop_bits::founder_threshold(f);
    EXPECT_LE(static_cast<double>(t), f);
    EXPECT_GT(static_cast<double>(std::nextafter(t, 2.0f)), f);
  }
}

// A pedigree of three generations with a child listed before its mother,
// MZ twins and an unrelated founder; a nuclear family of four.
std::vector<Family> pedigrees() {
  // The first pedigree has members 1 to 8: 4 has mother 7, who comes later, and 8 has mother 4, so
  // 7, 4 and 8 must be filled in that order. Member 6 is the twin of 5. The second pedigree holds
  // members 9 to 12 when counted through the dataset.
  return {{3,
           {{0, 0, male},
            {0, 0, female},
            {0, 0, male},
            {1, 7, female},
            {1, 2, male},
            {1, 2, male, {}, {}, 5},
            {3, 2, female},
            {5, 4, female}}},
          {2, {{0, 0, male}, {0, 0, female}, {1, 2, male}, {1, 2, female}}}};
}

TEST(GeneDropBits, SimpedPlansDropWhatSimpedDropsOneAfterAnother) {
  const auto ped = pedfix::build(pedigrees());
  for (const double p1 : {0.05, 0.3, 0.5, 0.9}) {
    const Allele_data a = two_alleles(p1);
    for (int s = 1; s <= 5; ++s) {
      rngs::set_rng_seeds(17 * s, 29 * s + 1, 31 * s + 2);
      rngs::Place start;
      ASSERT_TRUE(rngs::here(start));
      // Both pedigrees, one plan after the other, as hwe drops them.
      std::vector<genedrop_bits::Plan> plans(2);
      std::vector<float> above;
      std::int32_t draws = 0;
      for (std::int32_t k = 1; k <= 2; ++k) {
        genedrop_bits::simped_plan(k, ped, plans[static_cast<std::size_t>(k - 1)]);
        ASSERT_TRUE(plans[static_cast<std::size_t>(k - 1)].complete);
        // The thresholds of a plan go in from position draws, the number of draws of the plans
        // before it. The sum is raised only afterwards; raising it first would put this plan's
        // thresholds past its own columns.
        genedrop_bits::thresholds(plans[static_cast<std::size_t>(k - 1)],
                                  genedrop_bits::founder_threshold(a.cumfreqs[1]), draws, above);
        draws += plans[static_cast<std::size_t>(k - 1)].draws;
      }
      // Gives 39, 48, 57, 64 and 64 pseudosamples for s = 1 to 5.
      const std::int32_t count = std::min(64, 30 + 9 * s);  // batches full and not
      genedrop_bits::Batch batch;
      genedrop_bits::draw_batch(start, count, draws, above, batch);
      std::vector<std::vector<genedrop_bits::Pair>> rows(2, std::vector<genedrop_bits::Pair>(9));
      std::int32_t at = 0;
      for (std::size_t k = 0; k < 2; ++k) {
        // Each plan numbers its draws from 0, so at shifts it to its own columns; it must advance
        // in the same order as the thresholds were laid out.
        genedrop_bits::run(plans[k], batch.columns.data(), at, rows[k]);
        at += plans[k].draws;
      }
      genedrop::genotype_set g(9);
      // The seeds have not been set again since start was taken, so the sequential drops read the
      // same stream as the batch. Both pedigrees are dropped within one r, because one
      // pseudosample's draws for both lie together in the stream.
      for (std::int32_t r = 0; r < count; ++r) {
        for (std::int32_t k = 1; k <= 2; ++k) {
          simped(k, ped, a, g);
          // num holds running totals, here 0, 8 and 12, so the differences are the sizes 8 and 4.
          // Both g and the rows count members from 1 within the pedigree.
          const std::int32_t size = ped.num[static_cast<std::size_t>(k)] - ped.num[static_cast<std::size_t>(k - 1)];
          for (std::int32_t j = 1; j <= size; ++j)
            ASSERT_EQ(genotype(rows[static_cast<std::size_t>(k - 1)][static_cast<std::size_t>(j)],
                               static_cast<std::size_t>(r)),
                      g[static_cast<std::size_t>(j)])
                << p1 << " " << s << " " << r << " " << k << " " << j;
        }
      }
      const auto after = seeds();
      // One pseudosample takes draws numbers, so count of them must end count x draws places past
      // start, also for a batch that is not full.
      rngs::go_to(rngs::ahead(start, static_cast<std::int64_t>(count) * draws));
      EXPECT_EQ(seeds(), after);
    }
  }
}

TEST(GeneDropBits, CsimpedPlansRedrawWhatCsimpedRedraws) {
  const auto ped = pedfix::build(pedigrees());
  // Marks: none; the mother of the third generation's child; a founder.
  const std::vector<std::vector<std::int32_t>> marked = {{}, {4}, {2}, {3, 12}};
  for (const auto& m : marked) {
    std::vector<std::uint8_t> mask(13, 0);
    for (const std::int32_t i : m) mask[static_cast<std::size_t>(i)] = 1;
    // Starting genotypes: every unmarked member typed, the marked missing.
    genedrop::genotype_set start(13);
    std::vector<genedrop_bits::Pair> rows(13);
    for (std::size_t i = 1; i <= 12; ++i) {
      if (mask[i] != 0) {
        start[i] = {pedfix::X, pedfix::X};
        continue;
      }
      // Member 6 gets 2/2, member 3 gets 1/2 and member 5 gets 1/1; the smaller allele goes first,
      // as in the drawn genotypes.
      const std::int32_t a = i % 3 == 0 ? 2 : 1, b = i % 2 == 0 ? 2 : 1;
      start[i] = {std::min(a, b), std::max(a, b)};
      rows[i] = genedrop_bits::fixed(start[i][0], start[i][1]);
    }
    rngs::set_rng_seeds(5, 6, 7);
    rngs::Place p;
    ASSERT_TRUE(rngs::here(p));
    genedrop_bits::Plan plan;
    genedrop_bits::csimped_plan(1, ped, mask, plan);
    // The second call adds to the same plan and continues its draw numbers, so one set of
    // thresholds and one run from column 0 cover both pedigrees.
    genedrop_bits::csimped_plan(2, ped, mask, plan);
    ASSERT_TRUE(plan.complete);
    std::vector<float> above;
    genedrop_bits::thresholds(plan, 0.5f, 0, above);
    genedrop_bits::Batch batch;
    genedrop_bits::draw_batch(p, 64, plan.draws, above, batch);
    genedrop_bits::run(plan, batch.columns.data(), 0, rows);
    // Set once, not per pseudosample: members that are redrawn are replaced each time, and the
    // others keep their starting genotype, which the rows hold at every bit.
    genedrop::genotype_set g = start;
    for (std::size_t r = 0; r < 64; ++r) {
      genedrop_sim::csimped(1, ped, mask, g, 0);
      genedrop_sim::csimped(2, ped, mask, g, 0);
      for (std::size_t i = 1; i <= 12; ++i) {
        if (g[i][0] == pedfix::X) continue;  // never drawn, never typed
        ASSERT_EQ(genotype(rows[i], r), g[i]) << m.size() << " " << r << " " << i;
      }
    }
    const auto after = seeds();
    rngs::go_to(rngs::ahead(p, 64 * static_cast<std::int64_t>(plan.draws)));
    EXPECT_EQ(seeds(), after);
  }
}

TEST(GeneDropBits, BatchesAgainstThresholdsSetOnceAreThoseDrawnWithThem) {
  // Thresholds of every kind (0, 1, a half, values between), kept once
  // and drawn against batch after batch from places far apart, then set
  // again to others: the bits of draw_batch, which sets them each time.
  std::uint32_t state = 99;
  // The unsigned state wraps, and the shift leaves 24 bits, which a float holds exactly. Dividing
  // by 2^24 gives values from 0 up to but never reaching 1.
  auto uniform = [&] { return static_cast<float>((state = state * 1664525u + 1013904223u) >> 8) / 16777216.0f; };
  for (const std::int32_t draws : {1, 63, 64, 65, 578, 1500}) {
    genedrop_bits::Batch kept, each;
    for (int set = 0; set < 2; ++set) {
      std::vector<float> above(static_cast<std::size_t>(draws));
      for (std::size_t j = 0; j < above.size(); ++j) {
        const std::size_t kind = j % 5;
        above[j] = kind == 0 ? 0.0f : kind == 1 ? 1.0f : kind == 2 ? 0.5f : uniform();
      }
      // The second round sets new thresholds in a Batch that has already been used, so nothing of
      // the first set may remain. Only the values at j % 5 = 3 and 4 differ between the rounds.
      genedrop_bits::set_thresholds(draws, above, kept);
      for (int batch = 0; batch < 4; ++batch) {
        rngs::set_rng_seeds(101 + 7 * batch + set, 202 + batch, 303);
        rngs::Place p;
        ASSERT_TRUE(rngs::here(p));
        // Stays within 1 to 64. The first round takes 1, 30, 59 and 24, so a smaller batch also
        // follows a larger one in the same storage.
        const std::int32_t count = 1 + (batch * 29 + set * 17) % 64;
        genedrop_bits::draw_set_batch(p, count, draws, above, kept);
        genedrop_bits::draw_batch(p, count, draws, above, each);
        // Columns come in blocks of 64, so 65 draws give 2 blocks and 128 columns are compared,
        // the padding after the last draw included.
        const std::size_t words = static_cast<std::size_t>((draws + 63) / 64);
        for (std::size_t w = 0; w < 64 * words; ++w)
          ASSERT_EQ(kept.columns[w], each.columns[w]) << draws << ' ' << set << ' ' << batch << ' ' << w;
      }
    }
  }
}

TEST(GeneDropBits, AppendedPlansAreThoseWrittenInOne) {
  const auto ped = pedfix::build(pedigrees());
  for (const std::vector<std::int32_t>& m : {std::vector<std::int32_t>{}, {4}, {3, 12}}) {
    std::vector<std::uint8_t> mask(13, 0);
    for (const std::int32_t i : m) mask[static_cast<std::size_t>(i)] = 1;
    genedrop_bits::Plan one, first, second;
    genedrop_bits::csimped_plan(1, ped, mask, one);
    genedrop_bits::csimped_plan(2, ped, mask, one);
    genedrop_bits::csimped_plan(1, ped, mask, first);
    genedrop_bits::csimped_plan(2, ped, mask, second);
    // Without draws in the first part the second part's draw numbers would need no shift, and the
    // comparison below could not show that append renumbers them.
    ASSERT_GT(first.draws, 0);
    genedrop_bits::append(second, first);
    EXPECT_EQ(first.draws, one.draws);
    EXPECT_EQ(first.complete, one.complete);
    ASSERT_EQ(first.steps.size(), one.steps.size());
    for (std::size_t k = 0; k < one.steps.size(); ++k) {
      const genedrop_bits::Step &a = first.steps[k], &b = one.steps[k];
      EXPECT_EQ(a.kind, b.kind) << k;
      EXPECT_EQ(a.row, b.row) << k;
      EXPECT_EQ(a.father, b.father) << k;
      EXPECT_EQ(a.mother, b.mother) << k;
      EXPECT_EQ(a.draw, b.draw) << k;
    }
  }
  // An incomplete part leaves the whole incomplete.
  genedrop_bits::Plan whole, part;
  part.complete = false;
  genedrop_bits::append(part, whole);
  EXPECT_FALSE(whole.complete);
}

TEST(GeneDropBits, ParentOutsideThePedigreeLeavesThePlanIncomplete) {
  auto ped = pedfix::build({{2, {{0, 0, male}, {0, 0, female}, {1, 2}}}, {1, {{0, 0, female}}}});
  ped.mo[3] = 4;
  genedrop_bits::Plan plan;
  genedrop_bits::simped_plan(1, ped, plan);
  EXPECT_FALSE(plan.complete);
  // The founders take two draws each. The child waits for a mother no step of this plan fills, so
  // it adds none.
  EXPECT_EQ(plan.draws, 4);
  genedrop_bits::clear(plan);
  EXPECT_TRUE(plan.complete);
  EXPECT_EQ(plan.draws, 0);
  EXPECT_TRUE(plan.steps.empty());
}

}  // namespace
