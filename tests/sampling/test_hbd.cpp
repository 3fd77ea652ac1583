// Homozygosity by descent at a marker: the three ways a pedigree's labels
// are dropped (no marker data, typed founders, sampled founders) checked on
// a first-cousin mating whose answer is known, the listing and the trait.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"

#include <sstream>
#include <string>
#include <vector>

#include "foundations/rngs.hpp"
#include "foundations/timelib.hpp"
#include "pedigree/kinship.hpp"
#include "sampling/hbd.hpp"

namespace {

using pedfix::Family;
using pedfix::female;
using pedfix::male;
using pedfix::Member;
using pedbuilder::Genotype;

constexpr double M = basics::missing_real;

// Grandparents 1 x 2; their sons 5 and 6 married to 3 and 4; the cousins
// 7 and 8 have the child 9 (F = 1/16).  g[k] is member k+1's genotype.
Family cousins(const std::vector<Genotype>& g = {}, std::int32_t actset = 1) {
  auto at = [&](std::size_t k) { return k < g.size() ? std::vector<Genotype>{g[k]} : std::vector<Genotype>{}; };
  return Family(4,
                {Member(0, 0, male, at(0)), Member(0, 0, female, at(1)), Member(0, 0, female, at(2)),
                 Member(0, 0, female, at(3)), Member(1, 2, male, at(4)), Member(1, 2, male, at(5)),
                 Member(5, 3, male, at(6)), Member(6, 4, female, at(7)), Member(7, 8, male, at(8))},
                actset);
}

std::vector<std::string> split_lines(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

TEST(Hbd, CountsMembersCarryingOneLabelTwice) {
  const std::vector<std::array<std::int32_t, 2>> labels = {{0, 0}, {1, 2}, {3, 3}, {pedfix::X, pedfix::X}, {2, 2}};
  std::vector<std::int32_t> counts(5, 0);
  hbd::count_equal(4, labels, counts);
  hbd::count_equal(4, labels, counts);
  EXPECT_EQ(counts, (std::vector<std::int32_t>{0, 0, 2, 0, 2}));
}

TEST(Hbd, CousinChildWithoutDataIsNearItsF) {
  auto ped = pedfix::build({cousins()});
  auto a = allelefix::record({0.5, 0.5});
  rngs::set_rng_seeds(31, 32, 33);
  const std::string out = kvtest::capture([&] { hbd::wrhbd(1, pedfix::X, 4000, 100, a, ped, kinship::kinship, 0); });
  const auto lines = split_lines(out);
  ASSERT_EQ(lines.size(), 10u) << out;
  EXPECT_EQ(lines[0], "Pedigree   ID          HBD    F       Gtp");
  // Nobody but the child can carry one label twice, and nobody is typed.
  for (std::size_t k = 1; k <= 8; ++k)
    EXPECT_EQ(lines[k], "F1         " + text::pad(std::to_string(k), 10) + " 0.0000 0.0000   x/x  ") << k;
  std::istringstream in(lines[9]);
  std::string pedname, id;
  double h = 0.0, f = 0.0;
  in >> pedname >> id >> h >> f;
  EXPECT_EQ(id, "9");
  EXPECT_DOUBLE_EQ(f, 0.0625);
  EXPECT_NEAR(h, 0.0625, 4.0 * std::sqrt(0.0625 * 0.9375 / 4000));
}

TEST(Hbd, TypedFoundersConditionTheDrops) {
  // Only grandfather 1 carries allele 1, so the child's 1/1 is his one
  // gene twice: HBD 1.  The untyped nonfounders are sampled from their
  // starting genotypes (plevel 2 lists each sample: those lines are left
  // out here).
  auto ped = pedfix::build({cousins({{1, 2}, {3, 4}, {5, 6}, {7, 8}, {-1, -3}, {-1, -4}, {-1, -5}, {-1, -7}, {1, 1}})});
  auto a = allelefix::record({0.3, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1});
  rngs::set_rng_seeds(1, 2, 3);
  const std::string out = kvtest::capture([&] { hbd::wrhbd(1, 1, 200, 10, a, ped, kinship::kinship, 2); });
  std::vector<std::string> lines;
  for (const std::string& l : split_lines(out))
    if (l.rfind("Pedigree", 0) == 0 || l.rfind("F1 ", 0) == 0) lines.push_back(l);
  ASSERT_EQ(lines.size(), 10u) << out;
  EXPECT_EQ(lines[1], "F1         1          0.0000 0.0000   1/2  ");
  EXPECT_EQ(lines[5], "F1         5          0.0000 0.0000   x/x  ");
  EXPECT_EQ(lines[9], "F1         9          1.0000 0.0625   1/1  ");
  EXPECT_DOUBLE_EQ(ped_class::plocus_el(ped, 9, 1), 1.0);
  EXPECT_DOUBLE_EQ(ped_class::plocus_el(ped, 1, 1), 0.0);
}

TEST(Hbd, SampledFounderGivesThePosteriorShare) {
  // As above with grandfather 1 untyped (frequency of allele 1: p = 0.3).
  // He is 1/1 with weight p^2 (the child then HBD with probability 1/2) or
  // 1/x with weight 2p(1-p)/4 (HBD for sure): expected HBD
  // (0.045 + 0.105) / (0.09 + 0.105) = 0.769.
  auto ped = pedfix::build({cousins({{-1, -2}, {3, 4}, {5, 6}, {7, 8}, {-1, -3}, {-1, -4}, {-1, -5}, {-1, -7}, {1, 1}})});
  auto a = allelefix::record({0.3, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1});
  rngs::set_rng_seeds(7, 8, 9);
  const std::string out = kvtest::capture([&] { hbd::wrhbd(1, 1, 4000, 200, a, ped, kinship::kinship, 0); });
  EXPECT_EQ(out, "") << "a trait and plevel 0 list nothing";
  EXPECT_NEAR(ped_class::plocus_el(ped, 9, 1), 0.15 / 0.195, 0.07);
  for (std::int32_t k = 1; k <= 8; ++k) EXPECT_DOUBLE_EQ(ped_class::plocus_el(ped, k, 1), 0.0) << k;
  // The untyped members keep their last sampled genotypes, filled in.
  std::int32_t a1 = 0, a2 = 0;
  ped_class::get_geno(1, 1, 2, ped, a1, a2);
  EXPECT_TRUE(a1 == -1 || a2 == -1) << a1 << " " << a2;
  EXPECT_FALSE(ped_class::observed(1, 1, ped));
  for (std::int32_t k = 5; k <= 8; ++k) {
    ped_class::get_geno(k, 1, 2, ped, a1, a2);
    EXPECT_TRUE(a1 < 0 && a2 < 0) << k;
  }
}

// Founders 1/2 and 3/4 typed, their children 1/3 and 1/4 (both carry the
// father's 1), and the sibs' untyped child: it is homozygous by descent when
// both pass on that 1, probability 1/4, whatever genotype it starts from.
TEST(Hbd, UntypedChildOfTypedSibsIsSampled) {
  for (const pedbuilder::Genotype& start : {pedbuilder::Genotype{-1, -1}, pedbuilder::Genotype{-3, -4}}) {
    auto ped = pedfix::build({Family(2, {Member(0, 0, male, {{1, 2}}), Member(0, 0, female, {{3, 4}}),
                                         Member(1, 2, male, {{1, 3}}), Member(1, 2, female, {{1, 4}}),
                                         Member(3, 4, male, {start})})});
    auto a = allelefix::record({0.25, 0.25, 0.25, 0.25});
    rngs::set_rng_seeds(4, 5, 6);
    const std::string out = kvtest::capture([&] { hbd::wrhbd(1, 1, 20000, 200, a, ped, kinship::kinship, 0); });
    EXPECT_EQ(out, "");
    EXPECT_NEAR(ped_class::plocus_el(ped, 5, 1), 0.25, 0.015) << start.first;
    for (std::int32_t k = 1; k <= 4; ++k) EXPECT_DOUBLE_EQ(ped_class::plocus_el(ped, k, 1), 0.0) << k;
  }
}

// An interrupt pending before the drops leaves the pedigrees unestimated.
TEST(Hbd, InterruptStopsTheDrops) {
  auto ped = pedfix::build({cousins(), cousins()});
  for (std::int32_t i = 1; i <= ped.nobs; ++i) ped_class::plocus_el(ped, i, 1) = 7.0;
  auto a = allelefix::record({0.5, 0.5});
  interrupt::irupt = 1;
  const std::string out = kvtest::capture([&] { hbd::wrhbd(1, 1, 1000000, 100, a, ped, kinship::kinship, 0); });
  interrupt::irupt = 0;
  EXPECT_EQ(out, "");
  for (std::int32_t i = 1; i <= ped.nobs; ++i) EXPECT_EQ(ped_class::plocus_el(ped, i, 1), 7.0) << i;
}

TEST(Hbd, InactivePedigreeGetsMissingOthersKeepTheirs) {
  auto ped = pedfix::build({cousins({}, 0), cousins()});
  for (std::int32_t i = 1; i <= 18; ++i) ped_class::plocus_el(ped, i, 1) = 5.0;
  auto a = allelefix::record({0.5, 0.5});
  rngs::set_rng_seeds(4, 5, 6);
  const std::string out = kvtest::capture([&] { hbd::wrhbd(1, 1, 500, 10, a, ped, kinship::kinship, 1); });
  EXPECT_EQ(out, "");
  for (std::int32_t i = 1; i <= 9; ++i) EXPECT_DOUBLE_EQ(ped_class::plocus_el(ped, i, 1), M) << i;
  for (std::int32_t i = 10; i <= 17; ++i) EXPECT_DOUBLE_EQ(ped_class::plocus_el(ped, i, 1), 0.0) << i;
  EXPECT_GT(ped_class::plocus_el(ped, 18, 1), 0.0);
  EXPECT_LT(ped_class::plocus_el(ped, 18, 1), 0.2);
  // A verbose run with a trait lists as well.
  const std::string loud = kvtest::capture([&] { hbd::wrhbd(1, 1, 10, 10, a, ped, kinship::kinship, 2); });
  EXPECT_EQ(split_lines(loud).size(), 10u) << loud;
}

TEST(Hbd, PedigreesThatCannotBeSampledAreLeftOutWithANote) {
  // F1: typed child, an untyped nonfounder without a starting genotype.
  // F2: 1/1 x 1/1 parents of a 2/2 child.
  auto ped = pedfix::build({cousins({{1, 2}, {3, 4}, {5, 6}, {7, 8}, {}, {-1, -4}, {-1, -5}, {-1, -7}, {1, 1}}),
                            Family(2, {Member(0, 0, male, {{1, 1}}), Member(0, 0, female, {{1, 1}}),
                                       Member(1, 2, male, {{2, 2}}), Member(1, 2, male, {{1, 1}})})});
  for (std::int32_t i = 1; i <= 13; ++i) ped_class::plocus_el(ped, i, 1) = 5.0;
  auto a = allelefix::record({0.3, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1});
  rngs::set_rng_seeds(4, 5, 6);
  const std::string out = kvtest::capture([&] { hbd::wrhbd(1, 1, 20, 10, a, ped, kinship::kinship, 0); });
  EXPECT_NE(out.find("NOTE:  Pedigree F1 left out: an untyped member has no starting genotype.\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("NOTE:  Pedigree F2 left out: its genotypes are inconsistent.\n"), std::string::npos) << out;
  for (std::int32_t i = 1; i <= 13; ++i) EXPECT_DOUBLE_EQ(ped_class::plocus_el(ped, i, 1), M) << i;
}

}  // namespace
