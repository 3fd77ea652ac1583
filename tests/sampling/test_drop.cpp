// The Metropolis step: its kinds, the exact redraws behind the Gibbs
// sweeps, the proposals, the tallies and, over long seeded chains, the
// posterior frequencies of untyped members' genotypes worked out by hand.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "foundations/rngs.hpp"
#include "foundations/status.hpp"
#include "sampling/metropolis.hpp"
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

// One pedigree ready for sampling: genotypes loaded with their flags, the
// untyped founder matings, the genotype frequencies, and starting genotypes
// for the untyped members (start[k], pedigree-relative).
struct Chain {
  ped_class::Ped_data ped;
  alleles_class::Allele_data alleles;
  sampler_state::genotype_freqs freqs;
  sampler_state::genotype_set current;
  sampler_state::founder_label_set labels;
  sampler_state::chain_scratch scratch;
  sampler_state::untyped_matings matings;
  std::int32_t size = 0, nfound = 0, nuntyped = 0;
  Chain(const std::vector<Family>& fams, const std::vector<double>& p, const std::map<int, Row>& start)
      : ped(pedfix::build(fams)), alleles(allelefix::record(p)) {
    sampler_state::setup_chain(ped.maxsiz, current, labels, scratch);
    sampler_state::loadset(1, 1, alleles, ped, current, nuntyped);
    for (const auto& [k, g] : start) current[basics::ix(k)] = g;
    sampler_state::tabmat(1, ped, matings);
    freqs.assign(basics::ix(alleles.ngtp + 1), 0.0);
    alleles_class::genot(alleles, freqs);
    size = ped.num[1];
    nfound = ped.nfound[1];
    sampler_state::workpointers(1, ped, scratch.fa, scratch.mo, scratch.twin);
  }
  std::int32_t step(std::int32_t it, std::int32_t plevel = 0) {
    std::int32_t outcome = 0;
    EXPECT_EQ(metropolis::drop(it, 1, ped, matings, alleles, freqs, current, labels, scratch, outcome, plevel),
              status::ok);
    return outcome;
  }
  bool untyped(std::int32_t k) const { return ped.untyped[basics::ix(k)] != 0; }
};

// Within z standard errors of a proportion over n correlated draws (the
// variance inflated by four for the chain's dependence).
void expect_near(double observed, double p, std::int32_t n, const std::string& what) {
  const double tol = 4.0 * 2.0 * std::sqrt(p * (1.0 - p) / n);
  EXPECT_NEAR(observed, p, tol) << what;
}

TEST(Drop, KindFollowsTheDeviate) {
  EXPECT_EQ(metropolis::kind_of(0.0f), 1);
  EXPECT_EQ(metropolis::kind_of(std::nextafter(1.0f / 60.0f, 0.0f)), 1);
  EXPECT_EQ(metropolis::kind_of(1.5f / 60.0f), 2);
  EXPECT_EQ(metropolis::kind_of(2.5f / 60.0f), 3);
  EXPECT_EQ(metropolis::kind_of(4.0f / 60.0f), 4);
  EXPECT_EQ(metropolis::kind_of(0.5f), 4);
  EXPECT_EQ(metropolis::kind_of(std::nextafter(1.0f, 0.0f)), 4);
}

TEST(Drop, AcceptanceWeighsFoundersByFrequencyAndChildrenByTransmission) {
  // Frequencies 0.2, 0.8: 1/1 0.04, 1/2 0.32, 2/2 0.64.  Founders 1
  // (untyped), 2 (typed 1/2); children 3 and 4.
  const std::vector<double> f = {0.0, 0.04, 0.32, 0.64};
  const std::vector<std::int32_t> fa = {X, X, X, 1, 1}, mo = {X, X, X, 2, 2};
  const std::vector<std::uint8_t> untyped = {0, 1, 0, 1, 0};
  const sampler_state::genotype_set cur = {{X, X}, {1, 2}, {1, 2}, {1, 2}, {2, 2}};
  struct Case {
    sampler_state::genotype_set prop;
    double r;
  };
  const std::vector<Case> cases = {
      // The same state.
      {cur, 1.0},
      // Founder 1/2 -> 1/1 (0.04 / 0.32); child 3 1/2 two ways either way;
      // child 4's 2/2 from 1/1 x 1/2 cannot be (0 / 1).
      {{{X, X}, {1, 1}, {1, 2}, {1, 2}, {2, 2}}, 0.0},
      // Founder to 2/2 (0.64 / 0.32 = 2); child 3's 1/2 two ways either
      // way; child 4's 2/2 two ways instead of one (2): 4, capped at 1.
      {{{X, X}, {2, 2}, {1, 2}, {1, 2}, {2, 2}}, 1.0},
      // Founder to 2/2 with child 3 moved to 2/2: 2 x (2 / 2) x (2 / 1).
      {{{X, X}, {2, 2}, {1, 2}, {2, 2}, {2, 2}}, 1.0},
      // Founder to 1/1, child 3 to 1/1, child 4 to 1/2: 0.125 x (2/2) x (2/1).
      {{{X, X}, {1, 1}, {1, 2}, {1, 1}, {1, 2}}, 0.25},
      // Child 3 alone to 1/1 (1 way instead of 2).
      {{{X, X}, {1, 2}, {1, 2}, {1, 1}, {2, 2}}, 0.5},
  };
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_DOUBLE_EQ(metropolis::acceptance(4, 2, fa, mo, untyped, f, cur, cases[i].prop), cases[i].r) << i;
  // A current child that its parents cannot explain, explained by the
  // proposal: accepted whatever the rest.
  const sampler_state::genotype_set bad = {{X, X}, {1, 1}, {1, 2}, {1, 2}, {2, 2}};
  const sampler_state::genotype_set fix = {{X, X}, {1, 1}, {1, 2}, {1, 1}, {1, 2}};
  EXPECT_DOUBLE_EQ(metropolis::acceptance(4, 2, fa, mo, untyped, f, bad, fix), 1.0);
}

TEST(Drop, TalliesCountMadeAndAccepted) {
  metropolis::proposal_tally acc{}, made{};
  for (const std::int32_t o : {1, -1, -2, 3, 4, 4, -3}) metropolis::cntprop(o, acc, made);
  EXPECT_EQ(made, (metropolis::proposal_tally{0, 2, 1, 2, 2}));
  EXPECT_EQ(acc, (metropolis::proposal_tally{0, 1, 0, 1, 2}));
  EXPECT_EQ(kvtest::capture([&] { metropolis::wrprop(3, acc, made); }),
            "DROP    3 ibd      2 0.500 mut      1 0.000 swi      2 0.500 loc      2 1.000\n");
  const metropolis::proposal_tally none{};
  EXPECT_EQ(kvtest::capture([&] { metropolis::wrprop(0, none, none); }),
            "\nMCMC proposals: ibd      0 0.000 mut      0 0.000 swi      0 0.000 loc      0 0.000\n");
}

// One untyped father (member 1), typed mother 1/2, children 1/2 and 1/1,
// allele frequencies 0.2, 0.3, 0.5.  The father must carry allele 1:
//   1/1: 0.2^2       x (0.5)(0.5)   = 0.01
//   1/2: 2(0.2)(0.3) x (0.5)(0.25)  = 0.015
//   1/3: 2(0.2)(0.5) x (0.25)(0.25) = 0.0125
// so the posterior is 4/15, 6/15, 5/15.
TEST(Drop, UntypedParentFollowsItsPosterior) {
  Chain c({Family(2, {Member(0, 0, male), Member(0, 0, female, {{1, 2}}), Member(1, 2, male, {{1, 2}}),
                      Member(1, 2, female, {{1, 1}})})},
          {0.2, 0.3, 0.5}, {{1, {1, 3}}});
  ASSERT_EQ(c.nuntyped, 1);
  ASSERT_EQ(c.matings.npairs, 0);
  rngs::set_rng_seeds(101, 202, 303);
  for (std::int32_t it = 1; it <= 100; ++it) c.step(it);
  const std::int32_t n = 20000;
  std::map<Row, std::int32_t> seen;
  for (std::int32_t it = 1; it <= n; ++it) {
    c.step(it);
    ++seen[c.current[1]];
  }
  EXPECT_EQ(seen.size(), 3u);
  expect_near(seen[{1, 1}] / double(n), 4.0 / 15, n, "1/1");
  expect_near(seen[{1, 2}] / double(n), 6.0 / 15, n, "1/2");
  expect_near(seen[{1, 3}] / double(n), 5.0 / 15, n, "1/3");
}

// Untyped founders 1 x 2, typed children 1/2 and 1/1 and an untyped child
// 5; frequencies 0.3, 0.7.  Both parents carry a 1, one of them a 2:
//   (1/1, 1/2): 0.09 x 0.42 x (0.5)(0.5)  = 0.00945, and (1/2, 1/1) alike,
//   (1/2, 1/2): 0.42 x 0.42 x (0.5)(0.25) = 0.02205,
// posteriors 3/13, 3/13, 7/13; the untyped child is then 1/1 with
// probability (3/13)(1/2)2 + (7/13)(1/4) = 4.75/13 and 2/2 with 1.75/13.
TEST(Drop, UntypedCoupleAndChildFollowTheirPosterior) {
  Chain c({Family(2, {Member(0, 0, male), Member(0, 0, female), Member(1, 2, male, {{1, 2}}),
                      Member(1, 2, female, {{1, 1}}), Member(1, 2, female)})},
          {0.3, 0.7}, {{1, {1, 2}}, {2, {1, 2}}, {5, {2, 2}}});
  ASSERT_EQ(c.nuntyped, 3);
  ASSERT_EQ(c.matings.npairs, 1);
  rngs::set_rng_seeds(7, 77, 777);
  for (std::int32_t it = 1; it <= 100; ++it) c.step(it);
  const std::int32_t n = 20000;
  std::map<std::pair<Row, Row>, std::int32_t> couple;
  std::map<Row, std::int32_t> child;
  for (std::int32_t it = 1; it <= n; ++it) {
    c.step(it);
    ++couple[{c.current[1], c.current[2]}];
    ++child[c.current[5]];
  }
  EXPECT_EQ(couple.size(), 3u);
  expect_near(couple[{{1, 1}, {1, 2}}] / double(n), 3.0 / 13, n, "1/1 x 1/2");
  expect_near(couple[{{1, 2}, {1, 1}}] / double(n), 3.0 / 13, n, "1/2 x 1/1");
  expect_near(couple[{{1, 2}, {1, 2}}] / double(n), 7.0 / 13, n, "1/2 x 1/2");
  expect_near(child[{1, 1}] / double(n), 4.75 / 13, n, "child 1/1");
  expect_near(child[{2, 2}] / double(n), 1.75 / 13, n, "child 2/2");
}

TEST(Drop, LoneUntypedFounderIsDrawnFromTheGenotypeFrequencies) {
  Chain c({Family(1, {Member(0, 0, female)})}, {0.2, 0.8}, {{1, {1, 1}}});
  rngs::set_rng_seeds(5, 6, 7);
  const std::int32_t n = 10000;
  std::map<Row, std::int32_t> seen;
  for (std::int32_t it = 1; it <= n; ++it) {
    c.step(it);
    ++seen[c.current[1]];
  }
  expect_near(seen[{1, 1}] / double(n), 0.04, n, "1/1");
  expect_near(seen[{1, 2}] / double(n), 0.32, n, "1/2");
  expect_near(seen[{2, 2}] / double(n), 0.64, n, "2/2");
}

// Three generations: untyped founders 1 x 2 and untyped founder 3; children
// 4 (untyped) and 5 (typed) of 1 x 2; grandchildren 6, 7 (typed), 8
// (untyped) of 3 x 4; four alleles.
std::vector<Family> three_generations() {
  return {Family(3, {Member(0, 0, male), Member(0, 0, female), Member(0, 0, female), Member(1, 2, male),
                     Member(1, 2, female, {{2, 3}}), Member(4, 3, male, {{1, 3}}), Member(4, 3, female, {{3, 4}}),
                     Member(4, 3, male)})};
}
const std::map<int, Row> three_generations_start = {{1, {1, 2}}, {2, {3, 4}}, {3, {3, 3}}, {4, {1, 4}}, {8, {3, 4}}};

TEST(Drop, TypedMembersNeverChangeAndEveryStateIsMendelian) {
  Chain c(three_generations(), {0.1, 0.2, 0.3, 0.4}, three_generations_start);
  ASSERT_EQ(c.nuntyped, 5);
  const sampler_state::genotype_set start = c.current;
  metropolis::proposal_tally acc{}, made{};
  std::map<Row, std::int32_t> founder1;
  rngs::set_rng_seeds(31, 41, 59);
  for (std::int32_t it = 1; it <= 3000; ++it) {
    metropolis::cntprop(c.step(it), acc, made);
    ++founder1[c.current[1]];
    for (std::int32_t k = 1; k <= c.size; ++k) {
      const auto kk = basics::ix(k);
      if (!c.untyped(k)) {
        ASSERT_EQ(c.current[kk], start[kk]) << "member " << k << " step " << it;
      }
      ASSERT_LE(c.current[kk][0], c.current[kk][1]);
      if (k > c.nfound) {
        ASSERT_TRUE(mendelian(c.current[kk], c.current[basics::ix(c.scratch.fa[kk])],
                              c.current[basics::ix(c.scratch.mo[kk])]))
            << "member " << k << " step " << it;
      }
      // The labels carry the alleles: label l is founder (l+1)/2's copy.
      for (std::size_t col = 0; col < 2; ++col) {
        const std::int32_t l = c.labels[kk][col];
        ASSERT_GE(l, 1);
        ASSERT_EQ(c.current[basics::ix((l + 1) / 2)][basics::ix((l + 1) % 2)], c.current[kk][col]);
      }
    }
  }
  for (std::size_t k = 1; k <= 4; ++k) EXPECT_GT(made[k], 0) << metropolis::proplab[k];
  EXPECT_GT(acc[1] + acc[2] + acc[3], 0);
  EXPECT_EQ(acc[4], made[4]);  // a local step is never rejected
  EXPECT_GT(founder1.size(), 3u);  // the chain moves
}

TEST(Drop, OneSeedGivesOneChain) {
  auto run = [](std::uint32_t seed) {
    Chain c(three_generations(), {0.1, 0.2, 0.3, 0.4}, three_generations_start);
    rngs::set_rng_seeds(static_cast<std::int32_t>(seed), 17, 29);
    std::vector<std::int32_t> trace;
    for (std::int32_t it = 1; it <= 400; ++it) {
      trace.push_back(c.step(it));
      for (std::size_t k = 1; k <= 8; ++k) {
        trace.push_back(c.current[k][0]);
        trace.push_back(c.current[k][1]);
        trace.push_back(c.labels[k][0]);
        trace.push_back(c.labels[k][1]);
      }
    }
    return trace;
  };
  EXPECT_EQ(run(1234), run(1234));
  EXPECT_NE(run(1234), run(4321));
}

TEST(Drop, NothingUntypedLeavesTheStateAlone) {
  Chain c({Family(2, {Member(0, 0, male, {{1, 2}}), Member(0, 0, female, {{2, 3}}), Member(1, 2, male, {{1, 3}})})},
          {0.3, 0.3, 0.4}, {});
  ASSERT_EQ(c.nuntyped, 0);
  const sampler_state::genotype_set start = c.current;
  rngs::set_rng_seeds(2, 3, 4);
  for (std::int32_t it = 1; it <= 600; ++it) {
    c.step(it);
    ASSERT_EQ(c.current, start);
  }
}

TEST(Drop, NoStepWithoutStartingGenotypesOrRoomForThePedigree) {
  Chain c({Family(2, {Member(0, 0, male), Member(0, 0, female, {{1, 2}}), Member(1, 2, male, {{1, 2}})})}, {0.5, 0.5},
          {});
  ASSERT_EQ(c.current[1][0], X);  // the untyped father has no genotype yet
  const sampler_state::genotype_set start = c.current;
  std::int32_t outcome = 9;
  rngs::set_rng_seeds(1, 1, 1);
  EXPECT_EQ(metropolis::drop(1, 1, c.ped, c.matings, c.alleles, c.freqs, c.current, c.labels, c.scratch, outcome, 0),
            status::incomplete);
  EXPECT_EQ(outcome, 0);
  EXPECT_EQ(c.current, start);
  c.current[1] = {1, 2};
  sampler_state::chain_scratch small;
  sampler_state::genotype_set cur2;
  sampler_state::founder_label_set lab2;
  sampler_state::setup_chain(2, cur2, lab2, small);
  EXPECT_EQ(metropolis::drop(1, 1, c.ped, c.matings, c.alleles, c.freqs, c.current, c.labels, small, outcome, 0),
            status::too_small);
  EXPECT_EQ(metropolis::drop(1, 1, c.ped, c.matings, c.alleles, c.freqs, c.current, c.labels, c.scratch, outcome, 0),
            status::ok);
  EXPECT_GE(outcome, -4);
  EXPECT_NE(outcome, 0);
}

TEST(Drop, ListsSampledGenotypesAndProposals) {
  Chain c({Family(2, {Member(0, 0, male), Member(0, 0, female, {{1, 2}}), Member(1, 2, male, {{1, 2}})})}, {0.5, 0.5},
          {{1, {1, 1}}});
  rngs::set_rng_seeds(9, 9, 9);
  const std::string out = kvtest::capture([&] { c.step(37, 2); });
  const auto lines = pedbuilder::lines(out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Simulated missing genotypes for iteration     37");
  EXPECT_EQ(lines[1].substr(0, 11), "   37 F1--1");
  EXPECT_EQ(lines[1].size(), 19u);  // two alleles, each a blank and 3 columns
  // At plevel 3 a proposal lists every member and its verdict.
  bool listed = false;
  for (std::int32_t it = 1; it <= 300 && !listed; ++it) {
    const std::string o = kvtest::capture([&] { c.step(it, 3); });
    if (o.find("Proposal type ") == std::string::npos) continue;
    listed = true;
    const auto l = pedbuilder::lines(o);
    ASSERT_GE(l.size(), 4u);
    EXPECT_NE(l[0].find(" -> "), std::string::npos);
    EXPECT_EQ(l[3].substr(0, 14), "Proposal type ");
    EXPECT_TRUE(l[3].substr(15, 10) == " accepted " || l[3].substr(15, 10) == " rejected ") << l[3];
    EXPECT_EQ(l[3].size(), 37u);
  }
  EXPECT_TRUE(listed);
}

// The redraws on their own.  Founder 1 (untyped) x 2 (typed 1/1) has
// children 4 and 6; member 5, a child of 2 x 3, lies between them.
TEST(Drop, RedrawWithoutWeightKeepsTheFirstCandidateItsChildrenAllow) {
  const auto a = allelefix::record({0.5, 0.5});
  const std::vector<double> f = {0.0, 0.25, 0.5, 0.25};
  const std::vector<std::int32_t> fa = {X, X, X, X, 1, 2, 1}, mo = {X, X, X, X, 2, 3, 2};
  sampler_state::genotype_set set = {{X, X}, {1, 1}, {1, 1}, {1, 1}, {1, 2}, {2, 2}, {1, 1}};
  // Member 5's 2/2 cannot come from 1/1 x 1/1: every weight is zero, and of
  // 1's candidates only 1/2 fits both its children.
  rngs::set_rng_seeds(1, 2, 3);
  metropolis::simnuc(1, 1, 6, 3, fa, mo, a, f, set);
  EXPECT_EQ(set[1], (Row{1, 2}));
  // No candidate fits child 4's 2/2 beside its mother's 1/1: the last one
  // tried stays.
  set[4] = {2, 2};
  metropolis::simnuc(1, 1, 6, 3, fa, mo, a, f, set);
  EXPECT_EQ(set[1], (Row{2, 2}));
}

TEST(Drop, CoupleRedrawIsUniformOverWhatTheirChildrenAllow) {
  const auto a = allelefix::record({0.5, 0.5});
  const std::vector<std::int32_t> fa = {X, X, X, 1, 1}, mo = {X, X, X, 2, 2};
  sampler_state::genotype_set set = {{X, X}, {1, 1}, {1, 2}, {1, 2}, {1, 1}};
  std::map<std::pair<Row, Row>, std::int32_t> seen;
  rngs::set_rng_seeds(8, 9, 10);
  for (int s = 0; s < 3000; ++s) {
    metropolis::simpar(1, 2, a, 4, 2, fa, mo, set);
    ++seen[{set[1], set[2]}];
  }
  ASSERT_EQ(seen.size(), 3u);
  for (const auto& [g, n] : seen) expect_near(n / 3000.0, 1.0 / 3, 3000, "joint genotype");
  // Father 1 also has child 4 with typed mother 3 (1/1) whose 2/2 nothing
  // explains: the couple keeps its genotypes.
  const std::vector<std::int32_t> fa2 = {X, X, X, X, 1, 1}, mo2 = {X, X, X, X, 2, 3};
  sampler_state::genotype_set s2 = {{X, X}, {1, 2}, {2, 2}, {1, 1}, {1, 2}, {2, 2}};
  metropolis::simpar(1, 2, a, 5, 3, fa2, mo2, s2);
  EXPECT_EQ(s2[1], (Row{1, 2}));
  EXPECT_EQ(s2[2], (Row{2, 2}));
}

TEST(Drop, MutationNeverChangesATypedMember) {
  // Founders 1 (typed 1/2) x 2 (untyped 3/4), child 3 typed 1/3, child 4
  // untyped 2/4.
  const auto a = allelefix::record({0.25, 0.25, 0.25, 0.25});
  const sampler_state::genotype_set cur = {{X, X}, {1, 2}, {3, 4}, {1, 3}, {2, 4}};
  const sampler_state::founder_label_set lab = {{X, X}, {1, 2}, {3, 4}, {1, 3}, {2, 4}};
  const std::vector<std::uint8_t> untyped = {0, 0, 1, 0, 1};
  sampler_state::genotype_set prop(5, {X, X});
  bool moved = false;
  for (int s = 1; s <= 200; ++s) {
    rngs::set_rng_seeds(s, 2 * s + 1, 3 * s + 7);
    metropolis::mutate(a, 4, 2, cur, lab, prop, untyped);
    EXPECT_EQ(prop[1], cur[1]);
    EXPECT_EQ(prop[3], cur[3]);
    // Label 4 (2's second copy) is shared by 2 and 4; label 3 by 2 and 3.
    EXPECT_TRUE(has(prop[2], 3));
    EXPECT_TRUE(has(prop[4], 2));
    EXPECT_TRUE(has(prop[2], prop[4][0] == 2 ? prop[4][1] : prop[4][0]));
    moved = moved || prop[2] != cur[2];
  }
  EXPECT_TRUE(moved);
}

TEST(Drop, SwitchNeedsAHeterozygoteWithUntypedParents) {
  // Founders 1 (typed 1/2) x 2 (untyped 3/4); the heterozygous child's
  // father is typed, so every attempt is skipped.
  const sampler_state::genotype_set cur = {{X, X}, {1, 2}, {3, 4}, {1, 3}, {2, 2}};
  const sampler_state::founder_label_set lab = {{X, X}, {1, 2}, {3, 4}, {1, 3}, {2, 2}};
  const std::vector<std::int32_t> fa = {X, X, X, 1, 1}, mo = {X, X, X, 2, 2};
  const std::vector<std::uint8_t> untyped = {0, 0, 1, 0, 0};
  sampler_state::genotype_set prop(5, {7, 7});
  rngs::set_rng_seeds(3, 4, 5);
  metropolis::switch_lineages(4, 2, cur, fa, mo, lab, prop, untyped);
  for (std::size_t k = 1; k <= 4; ++k) EXPECT_EQ(prop[k], cur[k]);
}

TEST(Drop, SwitchExchangesTheLineagesInUntypedAncestors) {
  // Untyped founders 1 (1/2) x 2 (3/4); typed child 3 (1/3) with labels 1
  // and 3.  Switching its lineages gives the father its 3 and the mother its
  // 1: father 2/3, mother 1/4.
  const sampler_state::genotype_set cur = {{X, X}, {1, 2}, {3, 4}, {1, 3}};
  const sampler_state::founder_label_set lab = {{X, X}, {1, 2}, {3, 4}, {1, 3}};
  const std::vector<std::int32_t> fa = {X, X, X, 1}, mo = {X, X, X, 2};
  const std::vector<std::uint8_t> untyped = {0, 1, 1, 0};
  sampler_state::genotype_set prop(4, {X, X});
  rngs::set_rng_seeds(3, 4, 5);
  metropolis::switch_lineages(3, 2, cur, fa, mo, lab, prop, untyped);
  EXPECT_EQ(prop[1], (Row{2, 3}));
  EXPECT_EQ(prop[2], (Row{1, 4}));
  EXPECT_EQ(prop[3], (Row{1, 3}));
}

}  // namespace
