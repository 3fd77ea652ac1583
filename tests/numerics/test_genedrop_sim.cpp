// Gene dropping through small pedigrees: founders-only pedigrees, children
// listed before a parent, MZ twins, X-linked males, the conditional re-drop
// of the transmission tests, the founder-allele label drop and the drop
// conditional on a marker's inheritance pattern.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"

#include <string>
#include <vector>

#include "dataset/alleles_class.hpp"
#include "foundations/rngs.hpp"
#include "foundations/status.hpp"
#include "numerics/genedrop.hpp"
#include "numerics/genedrop_sim.hpp"
#include "sampling/sampler_state.hpp"

namespace {

using alleles_class::Allele_data;
using pedfix::Family;
using pedfix::female;
using pedfix::male;
using pedfix::X;

// Allele k has frequency f[k - 1] and is named k; n alleles give n(n + 1)/2 genotypes, so 10 for
// four. The last cumulative frequency is written as 1, since a running sum of doubles may end just
// beside it.
Allele_data freqs(const std::vector<double>& f) {
  Allele_data a;
  alleles_class::setup_freq(static_cast<std::int32_t>(f.size()), a);
  a.nall = static_cast<std::int32_t>(f.size());
  a.ngtp = a.nall * (a.nall + 1) / 2;
  double c = 0.0;
  for (std::size_t k = 1; k <= f.size(); ++k) {
    a.alleles[k] = static_cast<std::int32_t>(k);
    a.freqs[k] = f[k - 1];
    c += f[k - 1];
    a.cumfreqs[k] = k == f.size() ? 1.0 : c;
  }
  return a;
}

bool has(const std::array<std::int32_t, 2>& p, std::int32_t x) { return p[0] == x || p[1] == x; }
// The child's genotype is one allele of each parent's.
bool mendelian(const std::array<std::int32_t, 2>& c, const std::array<std::int32_t, 2>& f,
               const std::array<std::int32_t, 2>& m) {
  // Both assignments are tried, because a genotype stored smaller first does not tell which parent
  // gave which allele. Child 2/3 of father 3/4 and mother 1/2 fails the first, as the father has
  // no 2, and passes the second.
  return (has(f, c[0]) && has(m, c[1])) || (has(f, c[1]) && has(m, c[0]));
}

TEST(GeneDrop, FoundersOnlyTakeTwoDrawsEachAndNothingElse) {
  const auto ped = pedfix::build({{3, {{}, {}, {}}}});
  const Allele_data a = freqs({0.2, 0.3, 0.5});
  genedrop::genotype_set g(5, {77, 77});
  rngs::set_rng_seeds(11, 22, 33);
  simped(1, ped, a, g);
  // Replaying the same seeds through found shows the order of the draws: two for founder 1, then
  // two for founder 2 and so on. An extra draw in between would shift the values of the founders
  // after it.
  rngs::set_rng_seeds(11, 22, 33);
  for (std::size_t k = 1; k <= 3; ++k) {
    std::int32_t x, y;
    genedrop::found(a, x);
    genedrop::found(a, y);
    EXPECT_EQ(g[k][0], std::min(x, y));
    EXPECT_EQ(g[k][1], std::max(x, y));
  }
  EXPECT_EQ(g[4][0], 77);  // beyond the pedigree: untouched
}

TEST(GeneDrop, ChildListedBeforeItsParentIsStillDrawnFromIt) {
  // Member 3 is a child of 1 and of member 4, who is listed after it.
  const auto ped = pedfix::build(
      {{2, {{0, 0, male}, {0, 0, female}, {1, 4, male}, {1, 2, female}}}});
  const Allele_data a = freqs({0.25, 0.25, 0.25, 0.25});
  // The set is not cleared between seeds, so from the second drop on member 4 still has an old
  // genotype when the drop begins. Member 3 must not be drawn from it, or the check against the
  // new g[4] would fail for some seeds.
  genedrop::genotype_set g(5);
  for (int s = 1; s <= 200; ++s) {
    rngs::set_rng_seeds(s, 2 * s + 1, 3 * s + 7);
    simped(1, ped, a, g);
    ASSERT_NE(g[3][0], X);
    ASSERT_NE(g[4][0], X);
    EXPECT_TRUE(mendelian(g[4], g[1], g[2]));
    EXPECT_TRUE(mendelian(g[3], g[1], g[4]));
    EXPECT_LE(g[3][0], g[3][1]);
  }
}

TEST(GeneDrop, MZTwinsAlwaysIdentical) {
  // The last field of member 4 names member 3 as the twin, so 4 has to end with a copy of 3 and
  // not with a draw of its own.
  const auto ped = pedfix::build(
      {{2, {{0, 0, male}, {0, 0, female}, {1, 2, male}, {1, 2, male, {}, {}, 3}}}});
  const Allele_data a = freqs({0.1, 0.2, 0.3, 0.4});
  genedrop::genotype_set g(5);
  int differ = 0;
  for (int s = 1; s <= 100; ++s) {
    rngs::set_rng_seeds(s, s + 5, s + 9);
    simped(1, ped, a, g);
    EXPECT_EQ(g[4], g[3]);
    EXPECT_TRUE(mendelian(g[3], g[1], g[2]));
    // Counts the drops in which the twins match neither parent, so that the test would not pass if
    // they merely repeated a parent's genotype.
    if (g[3] != g[1] && g[3] != g[2]) ++differ;
  }
  EXPECT_GT(differ, 0);
}

TEST(GeneDrop, SingleAlleleGivesEverybodyOneOne) {
  const auto ped = pedfix::build({{2, {{0, 0, male}, {0, 0, female}, {1, 2}, {1, 2, female}}}});
  const Allele_data a = freqs({1.0});
  genedrop::genotype_set g(5);
  // No seeds are set, since with one allele the outcome is the same whatever is drawn.
  simped(1, ped, a, g);
  for (std::size_t k = 1; k <= 4; ++k) EXPECT_EQ(g[k], (std::array<std::int32_t, 2>{1, 1}));
  genedrop_sim::xsimped(1, ped, a, g);
  for (std::size_t k = 1; k <= 4; ++k) EXPECT_EQ(g[k], (std::array<std::int32_t, 2>{1, 1}));
}

TEST(GeneDrop, XLinkedMalesCarryOneMaternalAllele) {
  // A male's single X allele is stored twice, so males look homozygous. Member 5 has unknown sex
  // and receives an allele from each parent, as the daughter does.
  const auto ped = pedfix::build(
      {{2, {{0, 0, male}, {0, 0, female}, {1, 2, male}, {1, 2, female}, {1, 2, X}}}});
  const Allele_data a = freqs({0.3, 0.3, 0.4});
  genedrop::genotype_set g(6);
  for (int s = 1; s <= 200; ++s) {
    rngs::set_rng_seeds(s, 7 * s, 13 * s + 1);
    genedrop_sim::xsimped(1, ped, a, g);
    EXPECT_EQ(g[1][0], g[1][1]);  // male founder
    EXPECT_EQ(g[3][0], g[3][1]);  // son
    EXPECT_TRUE(has(g[2], g[3][0]));
    EXPECT_TRUE(mendelian(g[4], g[1], g[2]));  // daughter: her father's allele
    EXPECT_TRUE(has(g[4], g[1][0]));
    EXPECT_TRUE(mendelian(g[5], g[1], g[2]));  // unknown sex drawn as a daughter
  }
  // A male founder takes one draw, a female founder two.
  rngs::set_rng_seeds(5, 6, 7);
  genedrop_sim::xsimped(1, ped, a, g);
  rngs::set_rng_seeds(5, 6, 7);
  std::int32_t f1, m1, m2;
  // The calls follow the order of the drop, father first. Had the father taken two draws, the
  // mother's genotype would begin one number later and the comparisons with m1 and m2 would be
  // off.
  genedrop::found(a, f1);
  genedrop::found(a, m1);
  genedrop::found(a, m2);
  EXPECT_EQ(g[1][0], f1);
  EXPECT_EQ(g[2][0], std::min(m1, m2));
  EXPECT_EQ(g[2][1], std::max(m1, m2));
}

TEST(GeneDrop, FixedSeedsRepeatThePseudosamples) {
  const auto ped = pedfix::build(
      {{3, {{0, 0, male}, {0, 0, female}, {1, 2}, {0, 0, female}, {3, 4}, {3, 4, female}}}});
  const Allele_data a = freqs({0.5, 0.3, 0.2});
  genedrop::genotype_set g1(7), g2(7);
  rngs::set_rng_seeds(101, 202, 303);
  std::vector<genedrop::genotype_set> first;
  for (int r = 0; r < 20; ++r) {
    simped(1, ped, a, g1);
    first.push_back(g1);
  }
  rngs::set_rng_seeds(101, 202, 303);
  for (int r = 0; r < 20; ++r) {
    // Seeds are set only before the first of the 20 drops, so each later one matches only if the
    // earlier ones took the same number of draws.
    simped(1, ped, a, g2);
    EXPECT_EQ(g2, first[static_cast<std::size_t>(r)]);
  }
}

TEST(GeneDrop, ParentOutsideThePedigreeEndsTheDropInsteadOfLooping) {
  auto ped = pedfix::build({{2, {{0, 0, male}, {0, 0, female}, {1, 2}}}, {1, {{0, 0, female}}}});
  ped.mo[3] = 4;  // a mother in another pedigree: never filled here
  const Allele_data a = freqs({0.5, 0.5});
  genedrop::genotype_set g(4);
  // The founders are filled, but the child waits for a mother this drop never fills. The call must
  // return once no further member can be drawn, leaving the child missing.
  simped(1, ped, a, g);
  EXPECT_EQ(g[3][0], X);
  EXPECT_NE(g[1][0], X);
}

// Dataset layout: founders 1, 2 with children 3, 4; founder 5 married to 3
// with child 6.
std::vector<Family> three_generations() {
  // As numbered here, members 1 to 3 are the founders, 4 and 5 are the son and daughter of 1 and
  // 2, and 6 is the son of 4 and 3. The tests below rely on these positions.
  return {{3,
           {{0, 0, male},
            {0, 0, female},
            {0, 0, female},
            {1, 2, male},
            {1, 2, female},
            {4, 3, male}}}};
}

TEST(GeneDrop, ConditionalDropRedrawsChildrenOfUnmarkedParents) {
  const auto ped = pedfix::build(three_generations());
  genedrop::genotype_set g(7);
  g[1] = {1, 2};
  g[2] = {3, 4};
  g[3] = {5, 6};
  const std::vector<std::uint8_t> none(7, 0);
  for (int s = 1; s <= 50; ++s) {
    // No founder carries a 9, so a 9 left after the drop shows a member that was not redrawn. The
    // founders' alleles 1 to 6 are distinct, which makes the origin of each inherited allele
    // plain.
    g[4] = g[5] = g[6] = {9, 9};
    rngs::set_rng_seeds(s, s + 1, s + 2);
    genedrop_sim::csimped(1, ped, none, g, 0);
    EXPECT_TRUE(mendelian(g[4], g[1], g[2]));
    EXPECT_TRUE(mendelian(g[5], g[1], g[2]));
    EXPECT_TRUE(mendelian(g[6], g[4], g[3]));
  }
  // Founder 1 marked: its children keep what they had; the grandchild is
  // drawn from the kept genotype of its father.
  std::vector<std::uint8_t> mask(7, 0);
  mask[1] = 1;
  g[4] = g[5] = g[6] = {9, 9};
  // Member 6 is still redrawn, as neither of its own parents is marked. Its father kept 9/9, so it
  // must have a 9 beside a 5 or 6 from member 3.
  genedrop_sim::csimped(1, ped, mask, g, 0);
  EXPECT_EQ(g[4], (std::array<std::int32_t, 2>{9, 9}));
  EXPECT_EQ(g[5], (std::array<std::int32_t, 2>{9, 9}));
  EXPECT_TRUE(has(g[6], 9));
  EXPECT_TRUE(has(g[6], 5) || has(g[6], 6));
}

TEST(GeneDrop, ConditionalDropGivesXLinkedSonsTheirMothersAllele) {
  const auto ped = pedfix::build({{2, {{0, 0, male}, {0, 0, female}, {1, 2, male}, {1, 2, female}}}});
  genedrop::genotype_set g(5);
  g[1] = {7, 7};
  g[2] = {3, 4};
  const std::vector<std::uint8_t> none(5, 0);
  for (int s = 1; s <= 50; ++s) {
    rngs::set_rng_seeds(3 * s, s, s + 4);
    // The last argument is 1 for an X-linked locus and 0 in the autosomal calls above. The son
    // then takes 3 or 4 from his mother, stored twice, and the daughter always has her father's 7.
    genedrop_sim::csimped(1, ped, none, g, 1);
    EXPECT_EQ(g[3][0], g[3][1]);
    EXPECT_TRUE(has(g[2], g[3][0]));
    EXPECT_TRUE(has(g[4], 7));
  }
}

TEST(LabelDrop, FoundersCarryTheirOwnLabelsAndChildrenInheritThem) {
  const auto ped = pedfix::build(three_generations());
  std::vector<std::int32_t> fa, mo, tw;
  sampler_state::workpointers(1, ped, fa, mo, tw);
  genedrop::genotype_set set(7);
  genedrop_sim::founder_label_set lab(7);
  rngs::set_rng_seeds(4, 5, 6);
  // Mode 1 draws labels without looking at genotypes, so set can stay unfilled. Founder k gets 2k
  // - 1 and 2k, so founder 3 has 5 and 6; 6 and 3 in the call are the numbers of members and of
  // founders.
  EXPECT_EQ(simibd(1, ped.pedigree[1], 6, 3, fa, mo, tw, set, lab), status::ok);
  for (std::int32_t k = 1; k <= 3; ++k) {
    EXPECT_EQ(lab[static_cast<std::size_t>(k)][0], 2 * k - 1);
    EXPECT_EQ(lab[static_cast<std::size_t>(k)][1], 2 * k);
  }
  EXPECT_TRUE(mendelian(lab[4], lab[1], lab[2]));
  // Strictly less, because the two labels come from different founders and so can never be equal.
  EXPECT_LT(lab[4][0], lab[4][1]);  // unconditional labels: smaller first
  EXPECT_TRUE(mendelian(lab[6], lab[4], lab[3]));
  // Any other mode only labels the founders.
  EXPECT_EQ(simibd(0, ped.pedigree[1], 6, 3, fa, mo, tw, set, lab), status::ok);
  // The labels of the earlier call must be gone: mode 0 resets the children to missing even when
  // lab was already filled.
  EXPECT_EQ(lab[4][0], X);
  EXPECT_EQ(lab[6][1], X);
}

TEST(LabelDrop, ConditionalLabelsCarryTheGenotypeColumnsAlleles) {
  const auto ped = pedfix::build(three_generations());
  std::vector<std::int32_t> fa, mo, tw;
  sampler_state::workpointers(1, ped, fa, mo, tw);
  genedrop::genotype_set set(7);
  set[1] = {1, 2};
  set[2] = {2, 3};
  set[3] = {1, 1};
  set[4] = {2, 2};  // one 2 from each parent: which copy is the coin's choice
  set[5] = {1, 3};
  set[6] = {1, 2};
  // The allele behind each founder label.
  const std::int32_t state[7] = {0, 1, 2, 2, 3, 1, 1};
  genedrop_sim::founder_label_set lab(7);
  for (int s = 1; s <= 40; ++s) {
    rngs::set_rng_seeds(s, 3 * s, 5 * s);
    ASSERT_EQ(simibd(2, ped.pedigree[1], 6, 3, fa, mo, tw, set, lab), status::ok);
    for (std::size_t k = 4; k <= 6; ++k) {
      ASSERT_GE(lab[k][0], 1);
      // Labels follow the order of the genotype's alleles, not their own size. Member 6 has 1/2:
      // the 1 can come only from its mother, label 5 or 6, and the 2 from its father, label 2 or
      // 3, so the larger label stands first.
      EXPECT_EQ(state[lab[k][0]], set[k][0]) << k;
      EXPECT_EQ(state[lab[k][1]], set[k][1]) << k;
    }
  }
}

TEST(LabelDrop, InconsistencyIsReportedAfterTenAttempts) {
  const auto ped = pedfix::build({{2, {{0, 0, male}, {0, 0, female}, {1, 2}}}});
  std::vector<std::int32_t> fa, mo, tw;
  sampler_state::workpointers(1, ped, fa, mo, tw);
  genedrop::genotype_set set(4);
  set[1] = {1, 1};
  set[2] = {1, 1};
  // Neither parent has a 2, so no choice of copies can label this child and each attempt must
  // fail.
  set[3] = {2, 2};
  genedrop_sim::founder_label_set lab(4);
  int st = status::ok;
  const std::string out =
      kvtest::capture([&] { st = simibd(2, ped.pedigree[1], 3, 2, fa, mo, tw, set, lab); });
  EXPECT_EQ(st, status::inconsistent);  // the caller is told nobody could be labelled
  EXPECT_NE(out.find("Failed in simibd after 10 restarts!"), std::string::npos);
  EXPECT_NE(out.find("ERROR: Probable mendelian inconsistency encountered\n"
                     "       performing ibd simulation.  Stopping prematurely.\n\n"
                     "In pedigree F1, index individual #3 has genotype: 2/2 Parental genotypes: "
                     "1/1 & 1/1\n"),
            std::string::npos);
  EXPECT_EQ(lab[3][0], X);
}

TEST(LabelDrop, DropOnInheritancePatternKeepsMendelianGenotypes) {
  // Conditioning marker 1 fully typed, tested marker 2's frequencies.
  auto ped = pedfix::build(
      {{2, {{0, 0, male, {{1, 2}}}, {0, 0, female, {{3, 4}}}, {1, 2, male, {{1, 3}}},
            {1, 2, female, {{2, 4}}}}}},
      2);
  // The parents are 1/2 and 3/4 at this marker, so the pattern can be read off without doubt:
  // child 3 received 1 and 3, and child 4 received the other copies, 2 and 4.
  Allele_data cond = freqs({0.25, 0.25, 0.25, 0.25});
  const Allele_data tested = freqs({0.2, 0.3, 0.5});
  genedrop::genotype_set g(5);
  for (int s = 1; s <= 30; ++s) {
    rngs::set_rng_seeds(s, s + 10, s + 20);
    ASSERT_EQ(genedrop_sim::cisimped(1, 1, tested, cond, ped, g), status::ok);
    for (std::size_t k = 1; k <= 4; ++k) {
      EXPECT_GE(g[k][0], 1);
      EXPECT_LE(g[k][0], g[k][1]);
      // The tested marker has three alleles and the conditioning one four, so a 4 here would mean
      // that the drop had used the wrong marker's alleles.
      EXPECT_LE(g[k][1], 3);
    }
    EXPECT_TRUE(mendelian(g[3], g[1], g[2]));
    EXPECT_TRUE(mendelian(g[4], g[1], g[2]));
  }
  for (std::size_t i = 1; i <= 4; ++i) EXPECT_EQ(ped.untyped[i], 0);
}

TEST(GeneDrop, MumsonAndOrder) {
  genedrop::genotype_set g(3);
  g[1] = {4, 6};
  rngs::set_rng_seeds(1, 2, 3);
  // Writes the son in slot 2 from the mother in slot 1: one of her alleles, 4 or 6, stored in both
  // places.
  genedrop_sim::mumson(2, 1, g);
  EXPECT_EQ(g[2][0], g[2][1]);
  EXPECT_TRUE(has(g[1], g[2][0]));
  std::int32_t a = 5, b = 2;
  genedrop_sim::order(a, b);
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 5);
}

}  // namespace
