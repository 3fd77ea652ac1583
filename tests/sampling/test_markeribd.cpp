// Marker IBD by the sampler: exact sharing in a fully typed family, the
// relationship matrix where the marker says too little, the posterior mean
// of two sibs with untyped parents worked out by hand, the dispersion, the
// flags and filled-in genotypes it leaves, the pedigrees it refuses, and the
// combination of several markers.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"

#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "foundations/rngs.hpp"
#include "foundations/status.hpp"
#include "pedigree/kinship.hpp"
#include "sampling/marker_ibd.hpp"

namespace {

using pedfix::Family;
using pedfix::female;
using pedfix::male;
using pedfix::Member;
using pedfix::X;

void relationship(std::int32_t ped, const ped_class::Ped_data& work, std::span<double> a) {
  kinship::kinship(ped, work, a);
}

inline std::size_t pos(int k, int j) { return static_cast<std::size_t>(k * (k - 1) / 2 + j); }

struct IbdRun {
  ped_class::Ped_data ped;
  alleles_class::Allele_data alleles;
  std::vector<double> mean, ssd;
  int status = 0;
  IbdRun(const std::vector<Family>& fams, const std::vector<double>& p)
      : ped(pedfix::build(fams)), alleles(allelefix::record(p)) {
    const std::size_t n = pos(ped.maxsiz, ped.maxsiz) + 1;
    mean.assign(n, -1.0);
    ssd.assign(n, -1.0);
  }
  int go(std::int32_t iter, std::int32_t burnin, std::int32_t p = 1) {
    status = marker_ibd::markeribd(1, iter, burnin, alleles, p, ped, mean, ssd, relationship, 0);
    return status;
  }
  double m(int k, int j) const { return mean[pos(k, j)]; }
  double s(int k, int j) const { return ssd[pos(k, j)]; }
};

// Father 1/2, mother 3/4 and three children: every allele's origin is known.
std::vector<Family> nuclear() {
  return {Family(2, {Member(0, 0, male, {{1, 2}}), Member(0, 0, female, {{3, 4}}), Member(1, 2, male, {{1, 3}}),
                     Member(1, 2, female, {{1, 4}}), Member(1, 2, female, {{2, 4}})})};
}

TEST(MarkerIbd, FullyTypedNuclearFamilyGivesTheHandWorkedSharing) {
  rngs::set_rng_seeds(3, 4, 5);
  IbdRun r(nuclear(), {0.25, 0.25, 0.25, 0.25});
  ASSERT_EQ(r.go(50, 10), status::ok);
  struct Pair {
    int k, j;
    double ibd;
  };
  // c1 1/3, c2 1/4 share the father's 1; c1, c3 2/4 share nothing; c2, c3
  // share the mother's 4; each parent gives each child one copy.
  const Pair table[] = {{1, 1, 1.0}, {2, 1, 0.0}, {2, 2, 1.0}, {3, 1, 0.5}, {3, 2, 0.5}, {3, 3, 1.0},
                        {4, 1, 0.5}, {4, 2, 0.5}, {4, 3, 0.5}, {4, 4, 1.0}, {5, 1, 0.5}, {5, 2, 0.5},
                        {5, 3, 0.0}, {5, 4, 0.5}, {5, 5, 1.0}};
  for (const Pair& p : table) {
    EXPECT_DOUBLE_EQ(r.m(p.k, p.j), p.ibd) << p.k << "," << p.j;
    EXPECT_DOUBLE_EQ(r.s(p.k, p.j), 0.0) << p.k << "," << p.j;
  }
}

// Fully informative parents and an untyped child among typed sibs: the
// marker tells nothing of the untyped child, so its sharing with a sib is
// the prior 0.5, whatever genotype it starts from (it is sampled, not
// taken as observed).
TEST(MarkerIbd, UntypedChildOfTypedFoundersIsSampled) {
  using G = pedbuilder::Genotype;
  for (const G& start : {G{-1, -3}, G{-2, -4}, G{-1, -4}}) {
    SCOPED_TRACE(std::to_string(start.first) + "/" + std::to_string(start.second));
    rngs::set_rng_seeds(4, 5, 6);
    IbdRun r({Family(2, {Member(0, 0, male, {{1, 2}}), Member(0, 0, female, {{3, 4}}), Member(1, 2, male, {{1, 3}}),
                         Member(1, 2, female, {start}), Member(1, 2, female, {{2, 4}})})},
             {0.25, 0.25, 0.25, 0.25});
    ASSERT_EQ(r.go(20000, 200), status::ok);
    EXPECT_NEAR(r.m(4, 3), 0.5, 0.015);
    EXPECT_NEAR(r.m(5, 4), 0.5, 0.015);
    EXPECT_NEAR(r.m(4, 1), 0.5, 1e-12);  // one copy from each parent, always
    EXPECT_DOUBLE_EQ(r.m(5, 3), 0.0);    // both typed: known exactly
    EXPECT_GT(r.s(4, 3), 0.0);
  }
}

// A brother and sister who both carry their father's allele 1 have an
// untyped child: the child's sharing is the prior (its relationships), and
// the child stays flagged untyped with a filled-in genotype.
TEST(MarkerIbd, UntypedChildOfTypedSibsGetsThePriorSharing) {
  rngs::set_rng_seeds(7, 8, 9);
  IbdRun r({Family(2, {Member(0, 0, male, {{1, 2}}), Member(0, 0, female, {{3, 4}}), Member(1, 2, male, {{1, 3}}),
                       Member(1, 2, female, {{1, 4}}), Member(3, 4, male, {{-1, -1}})})},
           {0.25, 0.25, 0.25, 0.25});
  ASSERT_EQ(r.go(20000, 200), status::ok);
  const struct {
    int k, j;
    double ibd;
  } expected[] = {{5, 1, 0.5}, {5, 2, 0.5}, {5, 3, 0.75}, {5, 4, 0.75}, {5, 5, 1.25}};
  for (const auto& e : expected) EXPECT_NEAR(r.m(e.k, e.j), e.ibd, 0.015) << e.k << "," << e.j;
  EXPECT_FALSE(ped_class::observed(5, 1, r.ped));
  std::int32_t a1 = 0, a2 = 0;
  ped_class::get_geno(5, 1, 2, r.ped, a1, a2);
  EXPECT_TRUE(a1 < 0 && a2 < 0) << a1 << " " << a2;
}

TEST(MarkerIbd, FewerThanTwoTypedMembersGiveTheRelationshipMatrix) {
  // An inbred child of full sibs, the only one typed: F = 1/4.
  const std::vector<Family> f = {Family(2, {Member(0, 0, male), Member(0, 0, female), Member(1, 2, male),
                                            Member(1, 2, female), Member(3, 4, male, {{1, 2}})})};
  IbdRun r(f, {0.5, 0.5});
  ASSERT_EQ(r.go(20, 5), status::ok);
  std::vector<double> a(r.mean.size(), 0.0);
  kinship::kinship(1, r.ped, a);
  for (std::size_t p = 1; p < r.mean.size(); ++p) {
    EXPECT_DOUBLE_EQ(r.mean[p], a[p]) << p;
    EXPECT_DOUBLE_EQ(r.ssd[p], 0.0) << p;
  }
  EXPECT_DOUBLE_EQ(r.m(5, 5), 1.25);
  // Nobody typed: the same.
  IbdRun u({Family(2, {Member(0, 0, male), Member(0, 0, female), Member(1, 2, male)})}, {0.5, 0.5});
  ASSERT_EQ(u.go(20, 5), status::ok);
  EXPECT_DOUBLE_EQ(u.m(3, 1), 0.5);
  EXPECT_DOUBLE_EQ(u.m(2, 1), 0.0);
}

// Two sibs with untyped parents (filled-in starting genotypes), both 1/1 at
// frequency p of allele 1: IBD 0, 1, 2 have likelihoods p^4, p^3, p^2 and
// prior 1/4, 1/2, 1/4, so the posterior is (p^2, 2p, 1) / (1 + p)^2 and the
// mean sharing 1 / (1 + p).  Both 1/2 at p = q = 1/2: likelihoods 1/4, 1/4,
// 1/2 give posterior 0.2, 0.4, 0.4, mean 0.6 and variance 0.5 - 0.36.
TEST(MarkerIbd, SibsWithUntypedParentsAverageToTheExactPosterior) {
  struct Case {
    std::pair<int, int> g;
    double p, mean, var;
  };
  const Case cases[] = {{{1, 1}, 0.2, 1.0 / 1.2, (1.0 + 0.1) / 1.44 - 1.0 / 1.44},
                        {{1, 2}, 0.5, 0.6, 0.5 - 0.36}};
  for (const Case& c : cases) {
    rngs::set_rng_seeds(17, 29, 31);
    const std::vector<Family> f = {Family(2, {Member(0, 0, male, {{-1, -c.g.second}}),
                                              Member(0, 0, female, {{-c.g.first, -c.g.second}}),
                                              Member(1, 2, male, {c.g}), Member(1, 2, female, {c.g})})};
    IbdRun r(f, {c.p, 1.0 - c.p});
    const std::int32_t iter = 4000;
    ASSERT_EQ(r.go(iter, 200), status::ok);
    // Within 4 standard errors of the mean of iter draws, the variance
    // inflated by 4 for the chain's dependence.
    const double tol = 4.0 * std::sqrt(4.0 * c.var / iter);
    EXPECT_NEAR(r.m(4, 3), c.mean, tol) << c.p;
    EXPECT_NEAR(r.ssd[pos(4, 3)] / (iter - 1), c.var, 0.35 * c.var) << c.p;
    // Parents with children and each other: always one copy, never shared.
    EXPECT_DOUBLE_EQ(r.m(3, 1), 0.5);
    EXPECT_DOUBLE_EQ(r.m(2, 1), 0.0);
    EXPECT_DOUBLE_EQ(r.m(4, 4), 1.0);
    // The flags are as on entry and the parents hold filled-in genotypes.
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(r.ped.untyped[static_cast<std::size_t>(i)], 0) << i;
    for (int i = 1; i <= 2; ++i) {
      EXPECT_FALSE(ped_class::observed(i, 1, r.ped));
      std::int32_t a1, a2;
      ped_class::get_geno(i, 1, 2, r.ped, a1, a2);
      EXPECT_LT(a1, 0);
      EXPECT_LT(a2, 0);
    }
  }
}

TEST(MarkerIbd, OneSampleLeavesNoDispersion) {
  rngs::set_rng_seeds(1, 2, 3);
  const std::vector<Family> f = {Family(2, {Member(0, 0, male, {{-1, -2}}), Member(0, 0, female, {{-1, -2}}),
                                            Member(1, 2, male, {{1, 2}}), Member(1, 2, female, {{1, 2}})})};
  IbdRun r(f, {0.5, 0.5});
  ASSERT_EQ(r.go(1, 5), status::ok);
  for (std::size_t p = 1; p < r.ssd.size(); ++p) EXPECT_DOUBLE_EQ(r.ssd[p], 0.0) << p;
  const double x = r.m(4, 3);
  EXPECT_TRUE(x == 0.0 || x == 0.5 || x == 1.0) << x;
}

TEST(MarkerIbd, SameSeedsSameEstimates) {
  const std::vector<Family> f = {Family(2, {Member(0, 0, male, {{-1, -2}}), Member(0, 0, female, {{-1, -2}}),
                                            Member(1, 2, male, {{1, 2}}), Member(1, 2, female, {{1, 2}}),
                                            Member(1, 2, female, {{1, 1}})})};
  std::vector<double> first;
  for (int run = 0; run < 2; ++run) {
    rngs::set_rng_seeds(8, 9, 10);
    IbdRun r(f, {0.5, 0.5});
    ASSERT_EQ(r.go(100, 20), status::ok);
    if (run == 0) first = r.mean;
    else EXPECT_EQ(r.mean, first);
  }
}

TEST(MarkerIbd, RefusedPedigreesAreLeftAsTheyWere) {
  // An untyped founder without a starting genotype.
  {
    const std::vector<Family> f = {Family(2, {Member(0, 0, male), Member(0, 0, female, {{1, 2}}),
                                              Member(1, 2, male, {{1, 2}})})};
    IbdRun r(f, {0.5, 0.5});
    r.ped.untyped.assign(r.ped.untyped.size(), 7);
    EXPECT_EQ(r.go(10, 5), status::incomplete);
    for (std::size_t p = 1; p < r.mean.size(); ++p) EXPECT_DOUBLE_EQ(r.mean[p], 0.0);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(r.ped.untyped[static_cast<std::size_t>(i)], 7);
    EXPECT_EQ(r.ped.glocus[0], X);
  }
  // An untyped child of typed founders without one.
  {
    const std::vector<Family> f = {Family(2, {Member(0, 0, male, {{1, 1}}), Member(0, 0, female, {{1, 2}}),
                                              Member(1, 2, male)})};
    IbdRun r(f, {0.5, 0.5});
    EXPECT_EQ(r.go(10, 5), status::incomplete);
  }
  // Typed founders whose child they cannot have had.
  {
    const std::vector<Family> f = {Family(2, {Member(0, 0, male, {{1, 1}}), Member(0, 0, female, {{1, 1}}),
                                              Member(1, 2, male, {{2, 2}})})};
    IbdRun r(f, {0.5, 0.5});
    std::string out = kvtest::capture([&] { EXPECT_EQ(r.go(10, 5), status::inconsistent); });
    for (std::size_t p = 1; p < r.mean.size(); ++p) EXPECT_DOUBLE_EQ(r.mean[p], 0.0);
  }
}

TEST(MarkerIbd, LeftOutNotesNameThePedigreeAndTheReason) {
  EXPECT_EQ(kvtest::capture([] { marker_ibd::left_out(status::incomplete, "F7   "); }),
            "NOTE:  Pedigree F7 left out: an untyped member has no usable starting genotype.\n");
  EXPECT_EQ(kvtest::capture([] { marker_ibd::left_out(status::inconsistent, "F8"); }),
            "NOTE:  Pedigree F8 left out: its genotypes are inconsistent.\n");
}

TEST(MarkerIbd, CombiningMarkersTakesTheFirstExactOneOrWeighsByInverseDispersion) {
  // Two markers, three pair positions (slot 0 unused).
  std::vector<double> c(4), csd(4), a(4), mibd(12), mibdsd(12);
  marker_ibd::ibd_matrices m{a, c, csd, mibd, mibdsd, 4};
  auto set = [&](int t, int p, double e, double d) {
    mibd[static_cast<std::size_t>(4 * t + p)] = e;
    mibdsd[static_cast<std::size_t>(4 * t + p)] = d;
  };
  set(1, 1, 0.25, 0.0);  // marker 1 exact
  set(2, 1, 0.75, 0.0);
  set(1, 2, 0.2, 2.0);   // marker 2 exact
  set(2, 2, 0.9, 0.0);
  set(1, 3, 0.2, 1.0);   // weights 1 and 1/3
  set(2, 3, 0.6, 3.0);
  marker_ibd::combine(2, 4, m);
  EXPECT_DOUBLE_EQ(c[1], 0.25);
  EXPECT_DOUBLE_EQ(csd[1], 0.0);
  EXPECT_DOUBLE_EQ(c[2], 0.9);
  EXPECT_DOUBLE_EQ(csd[2], 0.0);
  EXPECT_NEAR(c[3], (0.2 + 0.6 / 3.0) / (1.0 + 1.0 / 3.0), 1e-15);
  EXPECT_DOUBLE_EQ(csd[3], -1.0);
}

}  // namespace
