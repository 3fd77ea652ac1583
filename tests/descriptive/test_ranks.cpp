// Mid-ranks and Blom scores of a trait over the sample or within pedigrees.
#include <gtest/gtest.h>

#include <vector>

#include "descriptive/ranks.hpp"
#include "common/pedbuilder.hpp"
#include "numerics/statfuns.hpp"

namespace {

using pedfix::Family;
using pedfix::Member;
using pedfix::X;

// Unrelated members with the values of trait 1 (trait 2 starts at 99).
Family family(const std::vector<double>& values, std::int32_t actset = 1) {
  std::vector<Member> m;
  for (double v : values) m.push_back(Member(0, 0, pedfix::male, {}, {v, 99.0}));
  // With the default actset of 1 the pedigree takes part in the ranking; one test below passes -1
  // to make it inactive.
  return Family(static_cast<std::int32_t>(values.size()), m, actset);
}

// Element 0 holds person 1, since people are numbered from 1; families follow each other in build
// order, inactive ones included.
std::vector<double> column(const ped_class::Ped_data& ped, std::int32_t col) {
  std::vector<double> v;
  for (std::int32_t i = 1; i <= ped.nobs; ++i) v.push_back(ped_class::plocus_el(ped, i, col));
  return v;
}

TEST(Dorank, TiesShareTheirAverageRank) {
  ped_class::Ped_data ped = pedfix::build({family({3, 1, 3, 2})}, 0, 2);
  dorank(2, 1, rank_mode::ranks, ped);
  // The two 3s fill ranks 3 and 4, so each gets (3 + 4) / 2 = 3.5.
  EXPECT_EQ(column(ped, 2), (std::vector<double>{3.5, 1, 3.5, 2}));
  EXPECT_EQ(column(ped, 1), (std::vector<double>{3, 1, 3, 2}));
}

TEST(Dorank, BlomScoresAreNormalQuantilesOfTheRanks) {
  ped_class::Ped_data ped = pedfix::build({family({3, 1, 3, 2})}, 0, 2);
  dorank(2, 1, rank_mode::blom, ped);
  // (r - 0.375) / (N + 0.25) for N = 4: 0.7353, 0.1471, 0.7353, 0.3824.
  const std::vector<double> p = {3.125 / 4.25, 0.625 / 4.25, 3.125 / 4.25, 1.625 / 4.25};
  const std::vector<double> got = column(ped, 2);
  for (std::size_t k = 0; k < p.size(); ++k) EXPECT_DOUBLE_EQ(got[k], statfuns::ppnd(p[k]));
}

TEST(Dorank, WithinPedigreesEachSmallestGetsRankOne) {
  ped_class::Ped_data ped = pedfix::build({family({5, 7}), family({10, 2, X})}, 0, 2);
  // Ranks restart in each pedigree: 5, 7 give 1, 2 and 10, 2 give 2, 1.
  dorank(2, 1, rank_mode::ranks_in_pedigrees, ped);
  // A missing source value leaves a missing result, whatever was there.
  EXPECT_EQ(column(ped, 2), (std::vector<double>{1, 2, 2, 1, X}));
  dorank(2, 1, rank_mode::blom_in_pedigrees, ped);
  const std::vector<double> got = column(ped, 2);
  // N is the pedigree's two observed values, not the sample's four: rank 1 gives 0.625 / 2.25 =
  // 0.2778.
  EXPECT_DOUBLE_EQ(got[0], statfuns::ppnd(0.625 / 2.25));
  // The value 10 has rank 2, and 1.625 / 2.25 = 0.7222 is 1 - 0.2778, so its score is the mirror
  // image.
  EXPECT_DOUBLE_EQ(got[2], -got[0]);
}

TEST(Dorank, InactivePedigreesAreLeftAloneAndNotCounted) {
  ped_class::Ped_data ped = pedfix::build({family({5, 7}), family({1, 2}, -1), family({6})}, 0, 2);
  dorank(2, 1, rank_mode::ranks, ped);
  // Counting the inactive 1 and 2 would push 5, 7, 6 to ranks 3, 5, 4; their own target cells keep
  // the initial 99.
  EXPECT_EQ(column(ped, 2), (std::vector<double>{1, 3, 99, 99, 2}));
}

TEST(Dorank, InPlaceAndUnknownModes) {
  ped_class::Ped_data ped = pedfix::build({family({0.5, -2, 0.5})}, 0, 2);
  dorank(1, 1, 5, ped);
  EXPECT_EQ(column(ped, 1), (std::vector<double>{0.5, -2, 0.5}));
  dorank(1, 1, rank_mode::ranks, ped);
  // Source and target are one column here, so ranks must come from the values before any is
  // overwritten.
  EXPECT_EQ(column(ped, 1), (std::vector<double>{2.5, 1, 2.5}));
}

}  // namespace
