// Allele frequencies by Monte Carlo EM: the over-relaxed steps and their
// bounds, the founders' counts when every founder is typed, the cycles'
// factors on a pedigree whose untyped founder the data determine, the
// pedigrees left out, and one seed giving one estimate.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"

#include <sstream>
#include <string>
#include <vector>

#include "foundations/rngs.hpp"
#include "sampling/mcem_freq.hpp"

namespace {

using pedfix::Family;
using pedfix::female;
using pedfix::male;
using pedfix::Member;

std::vector<std::string> split_lines(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// The frequencies listed after each cycle's "DROP" line.
std::vector<std::vector<double>> cycles(const std::string& out) {
  std::vector<std::vector<double>> c;
  const auto lines = split_lines(out);
  for (std::size_t k = 0; k + 1 < lines.size(); ++k) {
    if (lines[k].rfind("DROP ", 0) != 0) continue;
    std::istringstream in(lines[k + 1]);
    int r = 0;
    in >> r;
    EXPECT_EQ(r, static_cast<int>(c.size()) + 1);
    std::vector<double> f;
    for (double x; in >> x;) f.push_back(x);
    c.push_back(f);
  }
  return c;
}

TEST(Mcf, StepFactorsOverRelaxTheFirstHalf) {
  struct Case {
    std::int32_t r, n;
    bool acc;
    double h;
  };
  const std::vector<Case> cases = {{1, 20, true, 2.0},   {2, 20, true, 1.5},  {3, 20, true, 4.0 / 3.0},
                                   {10, 20, true, 1.1},  {11, 20, true, 1.0}, {20, 20, true, 1.0},
                                   {1, 20, false, 1.0},  {1, 1, true, 1.0},   {1, 3, true, 2.0},
                                   {2, 3, true, 1.0}};
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(mcem_freq::step_factor(c.r, c.n, c.acc), c.h) << c.r << " of " << c.n;
}

TEST(Mcf, RelaxedStepIsBounded) {
  EXPECT_DOUBLE_EQ(mcem_freq::relaxed(0.5, 0.3, 1.0), 0.3);
  EXPECT_DOUBLE_EQ(mcem_freq::relaxed(0.5, 0.3, 2.0), 0.1);
  EXPECT_DOUBLE_EQ(mcem_freq::relaxed(0.5, 0.0, 2.0), 0.01);   // would be -0.5
  EXPECT_DOUBLE_EQ(mcem_freq::relaxed(0.5, 1.0, 2.0), 0.99);   // would be 1.5
  EXPECT_DOUBLE_EQ(mcem_freq::relaxed(0.0, 0.0, 1.5), 0.0);
}

// Founders typed 1/2, 1/1 and 2/3, 1/3; their untyped child and a typed one.
std::vector<Family> typed_founders() {
  return {Family(2, {Member(0, 0, male, {{1, 2}}), Member(0, 0, female, {{1, 1}}),
                     Member(1, 2, male, {{-1, -1}})}),
          Family(2, {Member(0, 0, male, {{2, 3}}), Member(0, 0, female, {{1, 3}}),
                     Member(1, 2, female, {{3, 3}})})};
}

TEST(Mcf, TypedFoundersGiveTheirCountsInOneCycle) {
  auto ped = pedfix::build(typed_founders());
  auto a = allelefix::record({0.1, 0.2, 0.7});
  rngs::set_rng_seeds(1, 2, 3);
  const std::string out = kvtest::capture([&] { mcem_freq::mcfreq(1, 50, 20, ped, a, 1); });
  // Eight founder copies: allele 1 four times, 2 twice, 3 twice.
  EXPECT_DOUBLE_EQ(a.freqs[1], 0.5);
  EXPECT_DOUBLE_EQ(a.freqs[2], 0.25);
  EXPECT_DOUBLE_EQ(a.freqs[3], 0.25);
  EXPECT_DOUBLE_EQ(a.cumfreqs[2], 0.75);
  EXPECT_DOUBLE_EQ(a.cumfreqs[3], 1.0);
  EXPECT_EQ(a.maxall, 1);
  EXPECT_EQ(a.minall, 2);
  EXPECT_EQ(a.ncopies, 8);
  EXPECT_EQ(a.ntyped, 4);
  const auto c = cycles(out);
  ASSERT_EQ(c.size(), 1u) << out;
  EXPECT_EQ(split_lines(out)[1], "   1  0.500 0.250 0.250");
  // No sampler step was made.
  EXPECT_EQ(split_lines(out)[0], "DROP    1 ibd      0 0.000 mut      0 0.000 swi      0 0.000 loc      0 0.000");
}

// Untyped father (starting genotype 2/3) of a 1/1 mother's children 1/2 and
// 1/3: he can only be 2/3, so every cycle counts 1/2 for allele 1, 1/4 for
// 2 and 3, and 0 for allele 4.
std::vector<Family> determined_father() {
  return {Family(2, {Member(0, 0, male, {{-2, -3}}), Member(0, 0, female, {{1, 1}}),
                     Member(1, 2, male, {{1, 2}}), Member(1, 2, female, {{1, 3}})})};
}

TEST(Mcf, CyclesFollowTheFactorsFromEqualFrequencies) {
  auto ped = pedfix::build(determined_father());
  auto a = allelefix::record({0.4, 0.3, 0.2, 0.1});
  rngs::set_rng_seeds(11, 12, 13);
  const std::string out = kvtest::capture([&] { mcem_freq::mcfreq(1, 20, 20, ped, a, 1); });
  const auto c = cycles(out);
  ASSERT_EQ(c.size(), 20u) << out;
  std::vector<double> p(4, 0.25);
  const std::vector<double> share = {0.5, 0.25, 0.25, 0.0};
  for (std::int32_t r = 1; r <= 20; ++r) {
    const double h = r <= 10 ? (r + 1.0) / r : 1.0;
    for (std::size_t k = 0; k < 4; ++k) {
      p[k] = mcem_freq::relaxed(p[k], share[k], h);
      ASSERT_EQ(c[static_cast<std::size_t>(r - 1)].size(), 4u);
      EXPECT_NEAR(c[static_cast<std::size_t>(r - 1)][k], p[k], 0.0005) << "cycle " << r << " allele " << k + 1;
    }
  }
  // The allele nobody carries is held at 0.01 through the accelerated
  // cycles and reaches 0 once the steps are plain.
  EXPECT_NEAR(c[9][3], 0.01, 1e-9);
  EXPECT_DOUBLE_EQ(a.freqs[1], 0.5);
  EXPECT_DOUBLE_EQ(a.freqs[4], 0.0);
  EXPECT_EQ(a.minall, 4);
  EXPECT_EQ(a.ncopies, 4);
  EXPECT_EQ(a.ntyped, 1);
  // The dataset keeps the father's starting genotype.
  EXPECT_EQ(checks_fixture::geno(ped, 1), (pedbuilder::Genotype{-2, -3}));
}

TEST(Mcf, SweepLimitBelowOneCountsAsOne) {
  for (const std::int32_t emi : {0, -3}) {
    auto ped = pedfix::build(determined_father());
    auto a = allelefix::record({0.4, 0.3, 0.2, 0.1});
    rngs::set_rng_seeds(11, 12, 13);
    const std::string out = kvtest::capture([&] { mcem_freq::mcfreq(1, 5, emi, ped, a, 1); });
    ASSERT_EQ(cycles(out).size(), 1u) << emi << "\n" << out;
    // One plain cycle: the counted shares.
    EXPECT_DOUBLE_EQ(a.freqs[1], 0.5) << emi;
    EXPECT_DOUBLE_EQ(a.freqs[4], 0.0) << emi;
  }
}

TEST(Mcf, NoUsablePedigreeLeavesTheRecord) {
  // Nobody typed.
  auto ped = pedfix::build({Family(2, {Member(0, 0, male, {{-1, -2}}), Member(0, 0, female, {{-1, -1}}),
                                       Member(1, 2, male, {{-1, -1}})})});
  auto a = allelefix::record({0.3, 0.7});
  const std::string out = kvtest::capture([&] { mcem_freq::mcfreq(1, 10, 5, ped, a, 0); });
  EXPECT_EQ(out, "NOTE:  No pedigrees usable for MCEM!\n");
  EXPECT_DOUBLE_EQ(a.freqs[1], 0.3);
  EXPECT_DOUBLE_EQ(a.freqs[2], 0.7);
  // An inactive pedigree is not looked at.
  auto inactive = pedfix::build({Family(1, {Member(0, 0, male, {{1, 1}})}, 0)});
  EXPECT_EQ(kvtest::capture([&] { mcem_freq::mcfreq(1, 10, 5, inactive, a, 0); }),
            "NOTE:  No pedigrees usable for MCEM!\n");
  EXPECT_DOUBLE_EQ(a.freqs[1], 0.3);
  // A record without alleles: nothing at all.
  alleles_class::Allele_data none;
  EXPECT_EQ(kvtest::capture([&] { mcem_freq::mcfreq(1, 10, 5, ped, none, 0); }), "");
}

TEST(Mcf, PedigreeWithoutStartingGenotypeIsLeftOutWithANote) {
  // Pedigree F1's untyped father has no starting genotype; F2 is typed.
  auto ped = pedfix::build({Family(2, {Member(0, 0, male, {}), Member(0, 0, female, {{1, 1}}),
                                       Member(1, 2, male, {{1, 2}})}),
                            Family(1, {Member(0, 0, male, {{2, 2}})})});
  auto a = allelefix::record({0.5, 0.5});
  const std::string out = kvtest::capture([&] { mcem_freq::mcfreq(1, 10, 5, ped, a, 0); });
  EXPECT_EQ(out, "NOTE:  Pedigree F1 left out of MCEM: an untyped member has no starting genotype.\n");
  EXPECT_DOUBLE_EQ(a.freqs[1], 0.0);
  EXPECT_DOUBLE_EQ(a.freqs[2], 1.0);
  EXPECT_EQ(a.ncopies, 2);
}

TEST(Mcf, InconsistentPedigreeIsLeftOutWithANote) {
  // A 1/1 father and 1/1 mother cannot have a 2/2 child; the untyped sister
  // makes the pedigree a sampled one.  F2 counts alone.
  auto ped = pedfix::build({Family(3, {Member(0, 0, male, {{-1, -1}}), Member(0, 0, male, {{1, 1}}),
                                       Member(0, 0, female, {{1, 1}}), Member(2, 3, male, {{2, 2}}),
                                       Member(1, 3, female, {{-1, -1}})}),
                            Family(1, {Member(0, 0, male, {{1, 2}})})});
  auto a = allelefix::record({0.5, 0.5});
  rngs::set_rng_seeds(5, 6, 7);
  const std::string out = kvtest::capture([&] { mcem_freq::mcfreq(1, 10, 4, ped, a, 0); });
  EXPECT_NE(out.find("NOTE:  Pedigree F1 left out of MCEM: its genotypes are inconsistent.\n"), std::string::npos)
      << out;
  EXPECT_DOUBLE_EQ(a.freqs[1], 0.5);
  EXPECT_DOUBLE_EQ(a.freqs[2], 0.5);
  EXPECT_EQ(a.ncopies, 2);
}

// Trios with an untyped father: the estimate is reproduced by the seed and
// lands near the frequencies the children and mothers carry.
TEST(Mcf, OneSeedGivesOneEstimate) {
  std::vector<Family> fams;
  const std::vector<pedbuilder::Genotype> mums = {{1, 1}, {1, 2}, {2, 2}, {1, 2}, {1, 1}, {1, 2}};
  const std::vector<pedbuilder::Genotype> kids = {{1, 2}, {2, 2}, {1, 2}, {1, 1}, {1, 1}, {1, 2}};
  for (std::size_t k = 0; k < mums.size(); ++k)
    fams.push_back(Family(2, {Member(0, 0, male, {{-1, -2}}), Member(0, 0, female, {mums[k]}),
                              Member(1, 2, male, {kids[k]})}));
  auto run = [&](std::int32_t seed) {
    auto ped = pedfix::build(fams);
    auto a = allelefix::record({0.5, 0.5});
    rngs::set_rng_seeds(seed, seed + 1, seed + 2);
    const std::string out = kvtest::capture([&] { mcem_freq::mcfreq(1, 100, 10, ped, a, 0); });
    EXPECT_EQ(out, "");
    return a;
  };
  const auto a = run(21), b = run(21), c = run(99);
  EXPECT_EQ(a.freqs[1], b.freqs[1]);
  EXPECT_EQ(a.freqs[2], b.freqs[2]);
  EXPECT_NE(a.freqs[1], c.freqs[1]);
  EXPECT_EQ(a.ncopies, 24);
  EXPECT_EQ(a.ntyped, 6);
  for (const auto* r : {&a, &c}) {
    EXPECT_GT(r->freqs[1], 0.35);
    EXPECT_LT(r->freqs[1], 0.75);
    EXPECT_NEAR(r->freqs[1] + r->freqs[2], 1.0, 1e-9);
  }
}

}  // namespace
