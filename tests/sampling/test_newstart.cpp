// Imputation restarts: the number of steps, the pedigrees sampled, kept and
// refused, and the flags and filled-in genotypes left behind.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"

#include <string>
#include <vector>

#include "foundations/formatter.hpp"
#include "foundations/rngs.hpp"
#include "foundations/status.hpp"
#include "sampling/genotype_probs.hpp"

namespace {

using pedfix::Family;
using pedfix::female;
using pedfix::male;
using pedfix::Member;
using pedfix::X;

// Returns the two alleles with their signs, so a filled-in genotype such as -1/-2 stays distinct
// from a typed 1/2.
std::pair<int, int> geno(const ped_class::Ped_data& p, int i) {
  std::int32_t a1, a2;
  ped_class::get_geno(i, 1, 2, p, a1, a2);
  return {a1, a2};
}

// Two untyped founders and n - 2 untyped children, all with starting
// genotypes, and one typed child.
Family untyped_sibship(int n) {
  // The family has n + 1 members: 1 and 2 are the founders, 3 to n the untyped children, and n + 1
  // the typed child. Parents started at 1/2 can have both the 1/1 and the 1/2 children, so the
  // starting state is a possible one.
  std::vector<Member> m = {Member(0, 0, male, {{-1, -2}}), Member(0, 0, female, {{-1, -2}})};
  for (int k = 3; k <= n; ++k) m.push_back(Member(1, 2, k % 2 ? male : female, {{-1, -1}}));
  m.push_back(Member(1, 2, male, {{1, 2}}));
  return Family(2, m);
}

TEST(Newstart, StepsAreTheUntypedMembersAtMostTen) {
  EXPECT_EQ(genotype_probs::restart_steps(0), 0);
  EXPECT_EQ(genotype_probs::restart_steps(3), 3);
  EXPECT_EQ(genotype_probs::restart_steps(10), 10);
  EXPECT_EQ(genotype_probs::restart_steps(25), 10);
  struct Case {
    int untyped;
    std::string line;
  };
  // One case lies above the limit of ten steps and one below it: 25 untyped members give 10 steps,
  // 3 give 3.
  for (const Case& c : {Case{25, "Iterations         :   10"}, Case{3, "Iterations         :    3"}}) {
    rngs::set_rng_seeds(4, 5, 6);
    auto ped = pedfix::build({untyped_sibship(c.untyped)});
    const auto alleles = allelefix::record({0.5, 0.5});
    int st = -1;
    const std::string out = kvtest::capture([&] { st = genotype_probs::newstart(1, alleles, ped, 3); });
    EXPECT_EQ(st, status::ok);
    EXPECT_TRUE(psfix::has_line(out, "Metropolis resimulation of pedigree F1                       ")) << out;
    EXPECT_TRUE(psfix::has_line(out, "Untyped Individuals: " + formatter::iw(c.untyped, 4))) << out;
    EXPECT_TRUE(psfix::has_line(out, c.line)) << out;
    // Every untyped member holds a filled-in genotype its parents allow.
    for (int i = 1; i <= c.untyped; ++i) {
      EXPECT_FALSE(ped_class::observed(i, 1, ped)) << i;
      const auto g = geno(ped, i);
      EXPECT_LT(g.first, 0) << i;
      EXPECT_LT(g.second, 0) << i;
      // The untyped flag is refreshed to 1 for a member without a typed genotype and to 0 for a
      // typed one, here the last child.
      EXPECT_EQ(ped.untyped[static_cast<std::size_t>(i)], 1) << i;
    }
    EXPECT_EQ(ped.untyped[static_cast<std::size_t>(c.untyped + 1)], 0);
  }
}

TEST(Newstart, AMissingStartStopsAtThatPedigree) {
  const std::vector<Family> f = {
      untyped_sibship(3),
      Family(2, {Member(0, 0, male), Member(0, 0, female, {{1, 2}}), Member(1, 2, male, {{1, 2}})}),
      Family(2, {Member(0, 0, male, {{-1, -1}}), Member(0, 0, female, {{1, 2}}), Member(1, 2, male, {{1, 2}})})};
  auto ped = pedfix::build(f);
  const auto alleles = allelefix::record({0.5, 0.5});
  // The flags that newstart writes are 0 or 1, so a 9 found afterwards shows a member it did not
  // reach.
  ped.untyped.assign(ped.untyped.size(), 9);
  int st = 0;
  const std::string out = kvtest::capture([&] { st = genotype_probs::newstart(1, alleles, ped, 0); });
  EXPECT_EQ(st, status::incomplete);
  EXPECT_EQ(out, "ERROR: Some starting values for genotype imputation missing.\n");
  // The first pedigree (members 1-4) was refreshed, the third (8-10) not
  // reached.
  EXPECT_EQ(ped.untyped[1], 1);
  // Member 5 is the father without a starting genotype. His flag is already refreshed when the
  // call stops, so an incomplete return still leaves changes in the dataset.
  EXPECT_EQ(ped.untyped[5], 1);
  EXPECT_EQ(ped.untyped[8], 9);
  EXPECT_EQ(geno(ped, 8), std::make_pair(-1, -1));
}

TEST(Newstart, TypedFoundersKeepTheFilledInGenotypesAndInactivePedigreesAreNotTouched) {
  // Allele 3 was filled in earlier but is no longer listed: it becomes the
  // most frequent allele, 2.
  const std::vector<Family> f = {
      Family(2, {Member(0, 0, male, {{1, 2}}), Member(0, 0, female, {{2, 2}}), Member(1, 2, male, {{-2, -3}})}),
      Family(2, {Member(0, 0, male, {{-1, -1}}), Member(0, 0, female), Member(1, 2, male, {{1, 2}})}, 0)};
  auto ped = pedfix::build(f);
  const auto alleles = allelefix::record({0.3, 0.7});
  ped.untyped.assign(ped.untyped.size(), 9);
  rngs::set_rng_seeds(1, 1, 1);
  int st = -1;
  const std::string out = kvtest::capture([&] { st = genotype_probs::newstart(1, alleles, ped, 3); });
  EXPECT_EQ(st, status::ok);
  // Nothing is printed even at plevel 3: with both founders typed the pedigree is not resimulated,
  // and the child's filled-in genotype is merely brought up to date.
  EXPECT_EQ(out, "");
  // Allele 2 has the highest frequency, 0.7, so -3 becomes -2. The resulting 2/2 is still possible
  // for a child of 1/2 and 2/2.
  EXPECT_EQ(geno(ped, 3), std::make_pair(-2, -2));
  EXPECT_EQ(ped.untyped[3], 1);
  EXPECT_EQ(ped.untyped[1], 0);
  // The inactive pedigree keeps its flags, and its mother without a starting genotype does not
  // turn the status into incomplete.
  for (int i = 4; i <= 6; ++i) EXPECT_EQ(ped.untyped[static_cast<std::size_t>(i)], 9) << i;
  EXPECT_EQ(geno(ped, 4), std::make_pair(-1, -1));
}

TEST(Newstart, RepeatedCallsMoveTheChainOnFromTheStoredState) {
  // Seeds and pedigree are set once, outside the loop, so each call goes on from the genotypes and
  // the random numbers the one before it left.
  rngs::set_rng_seeds(21, 22, 23);
  auto ped = pedfix::build({untyped_sibship(6)});
  const auto alleles = allelefix::record({0.5, 0.5});
  int changed = 0;
  for (int rep = 0; rep < 20; ++rep) {
    const auto before = geno(ped, 1);
    ASSERT_EQ(genotype_probs::newstart(1, alleles, ped, 0), status::ok);
    changed += geno(ped, 1) != before;
  }
  // If each call put the starting genotypes back, or no proposal were accepted, the founder would
  // show no change in any of the 20 calls.
  EXPECT_GT(changed, 0);
}

}  // namespace
