// Founder-allele labels: the founders' own labels, the drop conditional on a
// complete genotype set, and the whole-pedigree proposal that drops labels
// while fixing only the alleles typed members demand and rebuilds the
// untyped members' genotypes from them.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"

#include <span>
#include <string>
#include <vector>

#include "foundations/rngs.hpp"
#include "foundations/status.hpp"
#include "numerics/genedrop_sim.hpp"
#include "sampling/label_drop.hpp"
#include "sampling/sampler_state.hpp"

namespace {

using pedfix::Family;
using pedfix::female;
using pedfix::male;
using pedfix::Member;
using pedfix::X;
using samplerfix::has;
using samplerfix::mendelian;
using samplerfix::Row;

// Pedigree k of ped with its pointers, and member k's ID and flag at [k].
struct Fixture {
  ped_class::Ped_data ped;
  std::int32_t size = 0, nfound = 0, base = 0;
  std::vector<std::int32_t> fa, mo, tw;
  std::span<const std::string> ids() const { return {ped.id.data() + base, static_cast<std::size_t>(size + 1)}; }
  std::span<const std::uint8_t> untyped() const {
    return {ped.untyped.data() + base, static_cast<std::size_t>(size + 1)};
  }
  Fixture(const std::vector<Family>& fams, std::int32_t k = 1) : ped(pedfix::build(fams)) {
    base = ped.num[basics::ix(k - 1)];
    size = ped.num[basics::ix(k)] - base;
    nfound = ped.nfound[basics::ix(k)];
    sampler_state::workpointers(k, ped, fa, mo, tw);
  }
};

TEST(Labels, FoundersCarryTwoLabelsOfTheirOwnInEveryMode) {
  Fixture f({Family(3, {Member(), Member(0, 0, female), Member()})});
  sampler_state::genotype_set set(4, {1, 2});
  for (const int mode : {0, 1, 2}) {
    sampler_state::founder_label_set lab(4, {X, X});
    ASSERT_EQ(simibd(mode, f.ped.pedigree[1], f.size, f.nfound, f.fa, f.mo, f.tw, set, lab), status::ok);
    for (std::int32_t k = 1; k <= 3; ++k) EXPECT_EQ(lab[basics::ix(k)], (Row{2 * k - 1, 2 * k})) << mode;
  }
}

// Founders 1 x 2 with child 4 and twin 5 (copying 4); founder 3 x child 4
// with child 6.  Genotypes as allele positions.
std::vector<Family> twins_and_grandchild() {
  return {Family(3, {Member(0, 0, male), Member(0, 0, female), Member(0, 0, male), Member(1, 2, female),
                     Member(1, 2, female, {}, {}, 4), Member(3, 4, male)})};
}

TEST(Labels, ConditionalLabelsCarryEachColumnsAllele) {
  Fixture f(twins_and_grandchild());
  sampler_state::genotype_set set(7);
  set[1] = {3, 3};
  set[2] = {3, 4};
  set[3] = {2, 2};
  set[4] = {3, 3};  // either of the father's copies of 3 fits
  set[5] = {3, 3};
  set[6] = {2, 3};
  const std::int32_t state[7] = {0, 3, 3, 3, 4, 2, 2};  // allele behind each label
  sampler_state::founder_label_set lab(7);
  bool copy1 = false, copy2 = false;
  for (int s = 1; s <= 60; ++s) {
    rngs::set_rng_seeds(7 * s, s + 1, 2 * s + 5);
    ASSERT_EQ(simibd(2, f.ped.pedigree[1], f.size, f.nfound, f.fa, f.mo, f.tw, set, lab), status::ok);
    for (std::size_t k = 4; k <= 6; ++k) {
      ASSERT_NE(lab[k][0], X) << k;
      EXPECT_EQ(state[lab[k][0]], set[k][0]) << k;
      EXPECT_EQ(state[lab[k][1]], set[k][1]) << k;
    }
    EXPECT_EQ(lab[5], lab[4]);  // the co-twin copies
    // The homozygote: the code picks the father's copy; his fits column 1.
    EXPECT_EQ(lab[4][1], 3);
    (lab[4][0] == 1 ? copy1 : copy2) = true;
    // Child 6: column 1 (allele 2) from founder 3, column 2 from its mother.
    EXPECT_TRUE(lab[6][0] == 5 || lab[6][0] == 6);
    EXPECT_TRUE(has(lab[4], lab[6][1]));
  }
  EXPECT_TRUE(copy1 && copy2);  // both of the father's copies are passed on
}

TEST(Labels, ConditionalDropTellsTheCallerWhenAMemberStaysUnlabelled) {
  // The last child's 2/2 cannot come from 1/1 x 1/1; the others can.
  Fixture f({Family(2, {Member(0, 0, male), Member(0, 0, female), Member(1, 2), Member(1, 2)})});
  sampler_state::genotype_set set(5);
  set[1] = {1, 1};
  set[2] = {1, 1};
  set[3] = {1, 1};
  set[4] = {2, 2};
  sampler_state::founder_label_set lab(5);
  int st = status::ok;
  const std::string out = kvtest::capture(
      [&] { st = simibd(2, f.ped.pedigree[1], f.size, f.nfound, f.fa, f.mo, f.tw, set, lab); });
  EXPECT_EQ(st, status::inconsistent);
  EXPECT_NE(out.find("Failed in simibd after 10 restarts!"), std::string::npos);
  EXPECT_NE(lab[3][0], X);
  EXPECT_EQ(lab[4][0], X);
  // Through the dataset's own links.
  genedrop_sim::founder_label_set lab2(5);
  kvtest::capture([&] { st = genedrop_sim::pedibd(2, 1, f.ped, set, lab2); });
  EXPECT_EQ(st, status::inconsistent);
}

TEST(Labels, ProposalChildFitsOnlyWithTheStatesItNeeds) {
  // Father labels (1, 3), mother (1, 4): label 1 reached both (inbreeding).
  sampler_state::founder_label_set lab(4, {X, X});
  lab[1] = {1, 3};
  lab[2] = {1, 4};
  sampler_state::genotype_set set(4, {X, X});
  const std::vector<std::uint8_t> typed(4, 0);
  struct Case {
    Row child;
    std::vector<std::int32_t> states;  // labels 1..4
    bool fits;
  };
  const std::vector<Case> cases = {
      // A heterozygote cannot carry one label twice; 3 and 4 hold 9.
      {{5, 6}, {0, -5, 0, 9, 9}, false},
      // ... but a homozygote can, fixing label 1's state.
      {{5, 5}, {0, -5, 0, 9, 9}, true},
      // Fixed 3 (allele 5) with unfixed 1 gives 1 the other allele.
      {{5, 6}, {0, -2, 0, 5, 9}, true},
      // Everything fixed and nothing matching.
      {{5, 6}, {0, 7, 0, 7, 7}, false},
  };
  for (const auto& cs : cases) {
    for (int s = 1; s <= 20; ++s) {
      rngs::set_rng_seeds(s, 11 * s, 3 + s);
      set[3] = cs.child;
      lab[3] = {X, X};
      std::vector<std::int32_t> st = cs.states;
      ASSERT_EQ(label_drop::genof4(3, 1, 2, X, set, lab, typed, st), cs.fits) << cs.child[0] << cs.child[1];
      if (!cs.fits) continue;
      EXPECT_EQ(st[basics::ix(lab[3][0])], cs.child[0]);
      EXPECT_EQ(st[basics::ix(lab[3][1])], cs.child[1]);
      EXPECT_TRUE(has(lab[1], lab[3][0]) || has(lab[1], lab[3][1]));
    }
  }
}

TEST(Labels, ProposalUntypedChildTakesOneLabelOfEachParent) {
  sampler_state::founder_label_set lab(4, {X, X});
  lab[1] = {1, 2};
  lab[2] = {3, 4};
  sampler_state::genotype_set set(4, {X, X});
  const std::vector<std::uint8_t> flags = {0, 0, 0, 1};
  std::vector<std::int32_t> st = {0, 1, 2, 3, 4};
  int seen[5][5] = {};
  for (int s = 1; s <= 200; ++s) {
    rngs::set_rng_seeds(s, 5 * s, 9 + s);
    ASSERT_TRUE(label_drop::genof4(3, 1, 2, X, set, lab, flags, st));
    ASSERT_TRUE(has(lab[1], lab[3][0]) && has(lab[2], lab[3][1]));  // father's first
    ++seen[lab[3][0]][lab[3][1]];
  }
  EXPECT_EQ(st, (std::vector<std::int32_t>{0, 1, 2, 3, 4}));  // no state is fixed
  for (int a = 1; a <= 2; ++a)
    for (int b = 3; b <= 4; ++b) EXPECT_GT(seen[a][b], 25) << a << b;  // every code drawn
}

// Founders 1 (typed 1/2) x 2 (untyped), founder 3 (untyped) x child 4;
// children 4 (untyped), 5 (typed 2/3), 6 (typed 1/4) and grandchild 7
// (untyped) of 3 x 4.
std::vector<Family> proposal_pedigree() {
  return {Family(3, {Member(0, 0, male, {{1, 2}}), Member(0, 0, female), Member(0, 0, male),
                     Member(1, 2, female), Member(1, 2, male, {{2, 3}}), Member(1, 2, female, {{1, 4}}),
                     Member(3, 4, male)})};
}

TEST(Labels, ProposalKeepsTypedGenotypesAndRebuildsTheRestFromLabels) {
  Fixture f(proposal_pedigree());
  const auto a = allelefix::record({0.25, 0.25, 0.25, 0.25});
  sampler_state::genotype_set current(8);
  std::int32_t nu = 0;
  sampler_state::loadset(1, 1, a, f.ped, current, nu);
  ASSERT_EQ(nu, 4);
  current[2] = {3, 4};
  current[3] = {1, 1};
  current[4] = {1, 3};
  current[7] = {1, 3};
  std::vector<std::int32_t> states(2 * 8 + 2, 0);
  sampler_state::founder_label_set lab(8);
  int changed = 0;
  for (int s = 1; s <= 200; ++s) {
    rngs::set_rng_seeds(3 * s + 1, s + 17, 5 * s);
    sampler_state::genotype_set set = current;
    ASSERT_EQ(label_drop::fsimped(s, f.ped.pedigree[1], f.size, f.nfound, f.ids(), f.fa, f.mo, f.tw, set, lab,
                                  f.untyped(), states, 1),
              status::ok);
    for (std::size_t k = 1; k <= 7; ++k) {
      if (f.ped.untyped[k] == 0) {
        EXPECT_EQ(set[k], current[k]) << k;
      }
      EXPECT_LE(set[k][0], set[k][1]) << k;
      // Every member's labels carry its alleles, column by column.
      for (std::size_t c = 0; c < 2; ++c) EXPECT_EQ(std::abs(states[basics::ix(lab[k][c])]), set[k][c]) << k;
    }
    for (std::size_t k = 4; k <= 7; ++k)
      EXPECT_TRUE(mendelian(set[k], set[basics::ix(f.fa[k])], set[basics::ix(f.mo[k])])) << k;
    // The typed founder's labels are fixed from the start.
    EXPECT_EQ(states[1], 1);
    EXPECT_EQ(states[2], 2);
    if (set != current) ++changed;
  }
  EXPECT_GT(changed, 50);  // the proposal moves the untyped members
}

TEST(Labels, ProposalInABrotherSisterMatingKeepsOneAlleleBehindEachLabel) {
  // Untyped founders 1 x 2, their untyped children 3 x 4, whose children 5
  // (typed 1/2) and 6 (typed 1/1) may carry one founder copy twice.
  Fixture f({Family(2, {Member(0, 0, male), Member(0, 0, female), Member(1, 2, male), Member(1, 2, female),
                        Member(3, 4, male, {{1, 2}}), Member(3, 4, female, {{1, 1}})})});
  const auto a = allelefix::record({0.5, 0.5});
  sampler_state::genotype_set current(7);
  std::int32_t nu = 0;
  sampler_state::loadset(1, 1, a, f.ped, current, nu);
  current[1] = {1, 2};
  current[2] = {1, 2};
  current[3] = {1, 2};
  current[4] = {1, 1};
  std::vector<std::int32_t> states(16, 0);
  sampler_state::founder_label_set lab(7);
  int twice = 0;
  for (int s = 1; s <= 300; ++s) {
    rngs::set_rng_seeds(s + 3, 7 * s, 11 * s + 1);
    sampler_state::genotype_set set = current;
    ASSERT_EQ(label_drop::fsimped(s, f.ped.pedigree[1], f.size, f.nfound, f.ids(), f.fa, f.mo, f.tw, set, lab,
                                  f.untyped(), states, 0),
              status::ok);
    EXPECT_EQ(set[5], current[5]);
    EXPECT_EQ(set[6], current[6]);
    for (std::size_t k = 1; k <= 6; ++k)
      for (std::size_t c = 0; c < 2; ++c)
        ASSERT_EQ(std::abs(states[basics::ix(lab[k][c])]), set[k][c]) << k << " " << s;
    for (std::size_t k = 3; k <= 6; ++k)
      EXPECT_TRUE(mendelian(set[k], set[basics::ix(f.fa[k])], set[basics::ix(f.mo[k])])) << k;
    EXPECT_NE(lab[5][0], lab[5][1]);  // a heterozygote carries two copies
    if (lab[6][0] == lab[6][1]) ++twice;
  }
  EXPECT_GT(twice, 0);  // the homozygote sometimes carries one copy twice
}

TEST(Labels, ProposalThatCannotBeBuiltEqualsTheCurrentState) {
  // Two untyped founders cannot pass 1/2, 3/4 and 5/6 to three typed
  // children: every attempt fails, and the current (inconsistent) state stays.
  Fixture f({Family(2, {Member(0, 0, male), Member(0, 0, female), Member(1, 2, male, {{1, 2}}),
                        Member(1, 2, male, {{3, 4}}), Member(1, 2, male, {{5, 6}})})});
  const auto a = allelefix::record({0.2, 0.2, 0.2, 0.2, 0.1, 0.1});
  sampler_state::genotype_set set(6);
  std::int32_t nu = 0;
  sampler_state::loadset(1, 1, a, f.ped, set, nu);
  set[1] = {1, 3};
  set[2] = {2, 4};
  const sampler_state::genotype_set current = set;
  std::vector<std::int32_t> states(14, 0);
  sampler_state::founder_label_set lab(6);
  rngs::set_rng_seeds(1, 2, 3);
  int st = status::ok;
  const std::string out = kvtest::capture([&] {
    st = label_drop::fsimped(12, f.ped.pedigree[1], f.size, f.nfound, f.ids(), f.fa, f.mo, f.tw, set, lab,
                             f.untyped(), states, 2);
  });
  EXPECT_EQ(set, current);
  EXPECT_EQ(st, status::inconsistent);  // the drop on the current state fails too
  const auto lines = pedbuilder::lines(out);
  ASSERT_GE(lines.size(), 10u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "NOTE:  In iteration   12 of the Metropolis algorithm,");
  EXPECT_EQ(lines[2].substr(0, 58), "       simulation of ibd had to restart due to individual ");
  const std::string who = lines[2].substr(58, 8);
  EXPECT_TRUE(who == "       3" || who == "       4" || who == "       5") << who;
  EXPECT_EQ(lines[2].substr(66), " in pedigree F1                       ");
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4], "1                x       x   1   3 {   1   2} T");
  EXPECT_EQ(lines[6].substr(0, 30), "3         1         2         ");
  EXPECT_EQ(lines[6].substr(30, 10), "   1   2 {");
  EXPECT_EQ(lines[6].substr(lines[6].size() - 3), "} F");
  EXPECT_EQ(lines[5], "2                x       x   2   4 {   3   4} T");
  EXPECT_NE(out.find("Failed in simibd after 10 restarts!"), std::string::npos);
}

}  // namespace
