// The sampler's per-pedigree records: loading a marker's genotypes with the
// untyped flags, the list of untyped founder matings, the parent pointers
// and the allele-sharing score.
#include <gtest/gtest.h>

#include "common/pedbuilder.hpp"

#include <tuple>
#include <vector>

#include "dataset/pairlist_class.hpp"
#include "sampling/sampler_state.hpp"

namespace {

using pedfix::Family;
using pedfix::female;
using pedfix::male;
using pedfix::Member;
using pedfix::X;

TEST(SamplerState, ShareCountsEqualCrossPairs) {
  // a1, a2, b1, b2, score
  const std::vector<std::tuple<int, int, int, int, double>> cases = {
      {1, 1, 1, 2, 1.0}, {1, 1, 1, 1, 2.0}, {1, 2, 2, 1, 1.0}, {1, 2, 3, 2, 0.5}, {1, 2, 3, 4, 0.0},
      {1, 2, 1, 2, 1.0}, {2, 1, 1, 1, 1.0}, {1, 1, 2, 2, 0.0}, {3, 1, 1, 2, 0.5}, {4, 4, 4, 1, 1.0}};
  for (const auto& [a1, a2, b1, b2, s] : cases) {
    EXPECT_DOUBLE_EQ(sampler_state::share(a1, a2, b1, b2), s) << a1 << a2 << b1 << b2;
    EXPECT_DOUBLE_EQ(sampler_state::share(b1, b2, a1, a2), s) << "symmetric";
  }
}

TEST(SamplerState, UpdateStoresTheSmallerFirst) {
  sampler_state::genotype_set set(3, {0, 0});
  sampler_state::update(2, 7, 3, set);
  EXPECT_EQ(set[2][0], 3);
  EXPECT_EQ(set[2][1], 7);
  sampler_state::update(1, 2, 5, set);
  EXPECT_EQ(set[1][0], 2);
  EXPECT_EQ(set[1][1], 5);
  EXPECT_EQ(set[0][0], 0);  // other rows untouched
}

// Couples A (1 x 2), B (3 x 4) and A again, all founders untyped; the second
// pedigree has an untyped and a typed founder; the third has two untyped
// founders with three children one after another.
std::vector<Family> mating_pedigrees() {
  return {Family(4, {Member(0, 0, male), Member(0, 0, female), Member(0, 0, male), Member(0, 0, female),
                     Member(1, 2), Member(3, 4), Member(1, 2)}),
          Family(2, {Member(0, 0, male), Member(0, 0, female, {{1, 2}}), Member(1, 2), Member(1, 2)}),
          Family(2, {Member(0, 0, male), Member(0, 0, female), Member(1, 2), Member(1, 2), Member(1, 2)})};
}

TEST(SamplerState, MatingsOfUntypedFoundersInMemberOrder) {
  auto ped = pedfix::build(mating_pedigrees());
  const auto a = allelefix::record({0.5, 0.5});
  sampler_state::genotype_set set(ped.maxsiz + 1);
  sampler_state::untyped_matings mat;
  std::int32_t nu = 0;
  sampler_state::loadset(1, 1, a, ped, set, nu);
  sampler_state::tabmat(1, ped, mat);
  ASSERT_EQ(mat.npairs, 3);
  EXPECT_EQ(mat.pairs[1], (std::array<std::int32_t, 2>{1, 2}));
  EXPECT_EQ(mat.pairs[2], (std::array<std::int32_t, 2>{3, 4}));
  EXPECT_EQ(mat.pairs[3], (std::array<std::int32_t, 2>{1, 2}));
  // Pedigree 2: the mother is typed, so no mating (dataset numbers 8, 9).
  sampler_state::loadset(1, 2, a, ped, set, nu);
  EXPECT_EQ(nu, 3);
  sampler_state::tabmat(2, ped, mat);
  EXPECT_EQ(mat.npairs, 0);
  // Pedigree 3: one entry for the three children, as dataset numbers.
  sampler_state::loadset(1, 3, a, ped, set, nu);
  sampler_state::tabmat(3, ped, mat);
  ASSERT_EQ(mat.npairs, 1);
  EXPECT_EQ(mat.pairs[1], (std::array<std::int32_t, 2>{12, 13}));
}

TEST(SamplerState, MatingsFollowTheCurrentFlags) {
  auto ped = pedfix::build(mating_pedigrees());
  sampler_state::untyped_matings mat;
  for (std::int32_t i = 1; i <= ped.nobs; ++i) ped.untyped[basics::ix(i)] = 1;
  ped.untyped[3] = 0;  // founder 3 of pedigree 1 now counts as typed
  sampler_state::tabmat(1, ped, mat);
  ASSERT_EQ(mat.npairs, 1);  // A, then A again right after the dropped B
  EXPECT_EQ(mat.pairs[1], (std::array<std::int32_t, 2>{1, 2}));
}

TEST(SamplerState, FoundersOnlyGiveNoMatingsAndMissingPointers) {
  auto ped = pedfix::build({Family(3, {Member(), Member(0, 0, female), Member()})});
  sampler_state::untyped_matings mat;
  for (std::int32_t i = 1; i <= 3; ++i) ped.untyped[basics::ix(i)] = 1;
  sampler_state::tabmat(1, ped, mat);
  EXPECT_EQ(mat.npairs, 0);
  std::vector<std::int32_t> fa, mo, tw;
  sampler_state::workpointers(1, ped, fa, mo, tw);
  for (std::size_t k = 1; k <= 3; ++k) {
    EXPECT_EQ(fa[k], X);
    EXPECT_EQ(mo[k], X);
    EXPECT_EQ(tw[k], X);
  }
}

TEST(SamplerState, PointersAreRelativeToThePedigree) {
  // The second pedigree: parents 1, 2; children 3, 4 (MZ twins, 4 copies 3).
  auto ped = pedfix::build({Family(1, {Member()}),
                            Family(2, {Member(), Member(0, 0, female), Member(1, 2), Member(1, 2, male, {}, {}, 3)})});
  std::vector<std::int32_t> fa, mo, tw;
  sampler_state::workpointers(2, ped, fa, mo, tw);
  EXPECT_EQ(fa[3], 1);
  EXPECT_EQ(mo[3], 2);
  EXPECT_EQ(tw[3], X);
  EXPECT_EQ(fa[4], 1);
  EXPECT_EQ(tw[4], 3);
}

TEST(SamplerState, LoadsObservedFilledInAndMissingGenotypes) {
  // Allele codes 2, 5, 9; 5 the most frequent.
  const auto a = allelefix::record({0.2, 0.5, 0.3}, {2, 5, 9});
  auto ped = pedfix::build({Family(2, {Member(0, 0, male, {{9, 2}}), Member(0, 0, female, {{-5, -9}}),
                                       Member(1, 2, male, {{-7, -7}}), Member(1, 2, female),
                                       Member(1, 2, male, {{5, 5}})})});
  ped.untyped.assign(ped.untyped.size(), 7);  // stale flags are rewritten
  sampler_state::genotype_set set(6, {0, 0});
  std::int32_t nu = -1;
  sampler_state::loadset(1, 1, a, ped, set, nu);
  EXPECT_EQ(nu, 3);
  const std::vector<std::array<std::int32_t, 2>> want = {{0, 0}, {1, 3}, {2, 3}, {2, 2}, {X, X}, {2, 2}};
  const std::vector<int> flags = {0, 0, 1, 1, 1, 0};
  for (std::size_t k = 1; k <= 5; ++k) {
    EXPECT_EQ(set[k], want[k]) << k;
    EXPECT_EQ(ped.untyped[k], flags[k]) << k;
  }
}

TEST(SamplerState, SetupSizesEveryRecordByTheLargestPedigree) {
  sampler_state::genotype_set cur;
  sampler_state::founder_label_set lab;
  sampler_state::chain_scratch s;
  sampler_state::setup_chain(5, cur, lab, s);
  EXPECT_EQ(cur.size(), 6u);
  EXPECT_EQ(lab.size(), 6u);
  EXPECT_EQ(s.proposal.size(), 6u);
  EXPECT_GE(s.workvec.size(), 11u);
  EXPECT_EQ(s.fa.size(), 6u);
  EXPECT_EQ(cur[5][0], X);
}

}  // namespace
