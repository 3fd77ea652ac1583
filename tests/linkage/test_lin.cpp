// Linkage between two markers from sibling-pair IBD: the recombination
// fraction of a correlation, the correlation kept within [-1, 1], the
// pairs and sibships counted, the line printed, and estimates on simulated
// linked and unlinked markers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"
#include "dataset/allele_frequencies.hpp"
#include "dataset/locus_types.hpp"
#include "foundations/basics.hpp"
#include "linkage/intermarker.hpp"

namespace {

using pedbuilder::Genotype;
using pedbuilder::Member;

TEST(Lin, RecombinationFractionOfACorrelation) {
  struct C {
    double x, theta;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<C> cases = {{1.0, 0.0}, {0.81, 0.05}, {0.64, 0.1}, {0.25, 0.25},
                                {0.0, 0.5}, {-0.3, 0.5},  {nan, 0.5}};
  for (const C& c : cases) EXPECT_NEAR(intermarker::rtheta(c.x), c.theta, 1e-12) << c.x;
}

// sqrt(3) sqrt(3) is an ulp below 3, so the plain quotient is above 1;
// the correlation stays 1 and its interval is not lost.
TEST(Lin, CorrelationOfIdenticalSumsIsExactlyOne) {
  ASSERT_GT(3.0 / (std::sqrt(3.0) * std::sqrt(3.0)), 1.0);
  EXPECT_EQ(intermarker::correlation(3.0, 3.0, 3.0), 1.0);
  EXPECT_EQ(intermarker::correlation(3.0, -3.0, 3.0), -1.0);
  EXPECT_NEAR(intermarker::correlation(4.0, 1.0, 1.0), 0.5, 1e-15);
  EXPECT_EQ(intermarker::correlation(1.0, 1.0 + 1e-15, 1.0), 1.0);
  EXPECT_EQ(intermarker::correlation(1.0, -1.0 - 1e-15, 1.0), -1.0);
  EXPECT_TRUE(std::isnan(intermarker::correlation(0.0, 0.0, 2.0)));
}

struct Twopoi {
  intermarker::Result r;
  std::string out;
};

// twopoi on markers in allele columns q1 and q2 (frequencies from the data).
Twopoi run(const ped_class::Ped_data& w, std::int32_t q1 = 1, std::int32_t q2 = 3, std::int32_t plevel = 0,
           std::int32_t type = locus_types::marker) {
  alleles_class::Allele_data b1, b2;
  freq(q1, type, 0, w, b1);
  freq(q2, type, 0, w, b2);
  intermarker::Options o;
  o.column1 = q1;
  o.column2 = q2;
  o.name1 = "m1                  ";
  o.name2 = "m2                  ";
  o.alleles1 = &b1;
  o.alleles2 = &b2;
  o.plevel = plevel;
  Twopoi out;
  out.out = kvtest::capture([&] { out.r = intermarker::twopoi(o, w); });
  return out;
}

ped_class::Ped_data two_markers(const std::vector<pedbuilder::Pedigree>& peds) {
  pedbuilder::Layout layout;
  layout.allele_cols = 4;
  ped_class::Ped_data w;
  pedbuilder::build(w, peds, layout);
  return w;
}

// Nuclear families of `kids` children, two markers recombining with
// fraction theta in both parents.  informative: parents 1/2 and 3/4 at
// both markers, phased 1-1, 2-2, 3-3, 4-4; else each parental haplotype's
// alleles drawn from four equally frequent ones.
std::vector<pedbuilder::Pedigree> simulated(std::int32_t nfam, std::int32_t kids, double theta, bool informative,
                                            std::uint32_t seed) {
  std::mt19937 g(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<pedbuilder::Pedigree> peds;
  for (std::int32_t f = 1; f <= nfam; ++f) {
    // hap[parent][copy][marker]
    std::int32_t hap[2][2][2];
    for (int p = 0; p < 2; ++p)
      for (int c = 0; c < 2; ++c)
        for (int m = 0; m < 2; ++m) hap[p][c][m] = informative ? 2 * p + c + 1 : 1 + static_cast<std::int32_t>(g() % 4);
    auto geno = [&](int p, int m) { return Genotype{hap[p][0][m], hap[p][1][m]}; };
    pedbuilder::Pedigree ped{"P" + std::to_string(f),
                             {Member{"F", "", "", 1, {geno(0, 0), geno(0, 1)}},
                              Member{"M", "", "", 2, {geno(1, 0), geno(1, 1)}}}};
    for (std::int32_t k = 1; k <= kids; ++k) {
      std::int32_t a[2][2];  // a[parent][marker]
      for (int p = 0; p < 2; ++p) {
        const int c0 = static_cast<int>(g() % 2);
        const int c1 = u(g) < theta ? 1 - c0 : c0;
        a[p][0] = hap[p][c0][0];
        a[p][1] = hap[p][c1][1];
      }
      ped.members.push_back(Member{"C" + std::to_string(k), "F", "M", 1 + k % 2,
                                   {{a[0][0], a[1][0]}, {a[0][1], a[1][1]}}});
    }
    peds.push_back(std::move(ped));
  }
  return peds;
}

// With fully informative parents the IBD shares are exact, and their
// correlation over full-sibling pairs is (1 - 2 theta)^2.
TEST(Lin, LinkedMarkersGiveTheirRecombinationFraction) {
  const ped_class::Ped_data w = two_markers(simulated(400, 2, 0.1, true, 17u));
  const Twopoi x = run(w);
  EXPECT_EQ(x.r.sibships, 400);
  EXPECT_EQ(x.r.pairs, 400);
  EXPECT_NEAR(x.r.r, 0.64, 0.08);
  EXPECT_NEAR(x.r.theta, 0.1, 0.035);
  EXPECT_LT(x.r.theta_low, 0.1);
  EXPECT_GT(x.r.theta_high, 0.1);
  EXPECT_LT(x.r.lower, x.r.r);
  EXPECT_GT(x.r.upper, x.r.r);
}

TEST(Lin, UnlinkedMarkersGiveRNearZero) {
  const ped_class::Ped_data w = two_markers(simulated(300, 3, 0.5, false, 29u));
  const Twopoi x = run(w);
  EXPECT_EQ(x.r.sibships, 300);
  EXPECT_EQ(x.r.pairs, 900);
  EXPECT_NEAR(x.r.r, 0.0, 0.1);
  EXPECT_GT(x.r.theta, 0.34);  // rtheta(0.1) is 0.342
  EXPECT_LT(x.r.lower, 0.0);
  EXPECT_GT(x.r.upper, 0.0);
  EXPECT_EQ(x.r.theta_high, 0.5);
}

// The same marker named twice: every pair has the same share at both, so
// r is 1, theta 0, and the interval collapses on 0 (not lost to a
// quotient an ulp above 1).
TEST(Lin, IdenticalMarkerTwiceGivesROne) {
  for (std::uint32_t seed : {3u, 5u, 8u, 13u}) {
    const ped_class::Ped_data w = two_markers(simulated(40, 3, 0.5, false, seed));
    const Twopoi x = run(w, 1, 1);
    EXPECT_EQ(x.r.r, 1.0) << seed;
    EXPECT_EQ(x.r.theta, 0.0) << seed;
    EXPECT_EQ(x.r.theta_low, 0.0) << seed;
    EXPECT_EQ(x.r.theta_high, 0.0) << seed;
    EXPECT_NE(x.out.find("   1.000   0.000 0.000--0.000\n"), std::string::npos) << x.out;
  }
}

// One family: founders F 1/2 | 1/2 and M 3/4 | 1/3, children typed at
// both markers except where told.
std::vector<pedbuilder::Pedigree> family(const std::vector<std::vector<Genotype>>& kids, const std::string& name = "A",
                                         std::int32_t actset = 1) {
  pedbuilder::Pedigree p{name,
                         {Member{"F", "", "", 1, {{1, 2}, {1, 2}}}, Member{"M", "", "", 2, {{3, 4}, {1, 3}}}},
                         actset};
  for (std::size_t k = 0; k < kids.size(); ++k)
    p.members.push_back(Member{"C" + std::to_string(k + 1), "F", "M", 1, kids[k]});
  return {p};
}

// No pair typed at both markers, or pairs whose IBD does not vary at a
// marker: nothing to estimate.  The line shows "-" for r and the
// recombination fraction, a note says why, r is missing and every
// recombination fraction 0.5; a sibship with a member typed at both counts.
TEST(Lin, NothingToEstimateIsNotedNotPrintedAsNumbers) {
  const pedbuilder::Genotype none{pedbuilder::X, pedbuilder::X};
  const ped_class::Ped_data w = two_markers(family({{{1, 3}, {1, 1}}, {{1, 4}, none}}));
  const Twopoi x = run(w);
  EXPECT_EQ(x.r.sibships, 1);
  EXPECT_EQ(x.r.pairs, 0);
  EXPECT_EQ(x.r.r, basics::missing_real);
  EXPECT_EQ(x.r.theta, 0.5);
  EXPECT_EQ(x.r.theta_low, 0.5);
  EXPECT_EQ(x.r.theta_high, 0.5);
  EXPECT_EQ(x.out,
            "m1             m2                    1        0       -       -\n"
            "NOTE:  Nothing to estimate: no sibling pair is typed at both markers.\n");
  // One pair: its IBD has no spread.
  const Twopoi y = run(two_markers(family({{{1, 3}, {1, 1}}, {{1, 4}, {1, 2}}})));
  EXPECT_EQ(y.r.pairs, 1);
  EXPECT_EQ(y.r.r, basics::missing_real);
  EXPECT_EQ(y.out,
            "m1             m2                    1        1       -       -\n"
            "NOTE:  Nothing to estimate: the pairs' IBD does not vary at both markers.\n");
  EXPECT_EQ(y.out.find("NaN"), std::string::npos);
}

// A sibship whose members are typed at one marker each has nobody typed
// at both: not counted.  An inactive pedigree is not read.
TEST(Lin, SibshipsWithoutAMemberTypedAtBothNotCounted) {
  const pedbuilder::Genotype none{pedbuilder::X, pedbuilder::X};
  std::vector<pedbuilder::Pedigree> peds = family({{{1, 3}, none}, {none, {1, 1}}}, "A");
  for (auto& p : family({{{1, 3}, {1, 1}}, {{2, 4}, {2, 3}}}, "B", 0)) peds.push_back(p);
  const Twopoi x = run(two_markers(peds));
  EXPECT_EQ(x.r.sibships, 0);
  EXPECT_EQ(x.r.pairs, 0);
}

// Hand-worked pairs, parents typed: at marker 1 (1/2 x 3/4) C1 1/3, C2
// 1/3, C3 2/4 share 1, 0, 0 (C2-C1, C3-C1, C3-C2); at marker 2 (1/2 x 1/3)
// C1 1/1, C2 1/3, C3 2/3 share 0.5, 0, 0.5.  C4 is typed at marker 1
// only and pairs with nobody.  Means 1/3, 1/3; S11 = 2/3, S22 = 1/6,
// S21 = 1/6; r = 0.5.  The pairs are listed at plevel 2, the member of
// the later row first.
TEST(Lin, HandWorkedPairsAndTheirListing) {
  const pedbuilder::Genotype none{pedbuilder::X, pedbuilder::X};
  const ped_class::Ped_data w =
      two_markers(family({{{1, 3}, {1, 1}}, {{1, 3}, {1, 3}}, {{2, 4}, {2, 3}}, {{1, 4}, none}}));
  const Twopoi x = run(w, 1, 3, 2);
  EXPECT_EQ(x.r.sibships, 1);
  EXPECT_EQ(x.r.pairs, 3);
  EXPECT_NEAR(x.r.r, 0.5, 1e-12);
  EXPECT_NEAR(x.r.theta, (1.0 - std::sqrt(0.5)) / 2.0, 1e-12);
  const std::vector<std::string> l = pedbuilder::lines(x.out);
  ASSERT_EQ(l.size(), 4u) << x.out;
  const std::string b(23, ' ');
  EXPECT_EQ(l[0], "    1 A" + std::string(24, ' ') + " C2" + b + " C1" + b + " 1.0000 0.5000");
  EXPECT_EQ(l[1], "    2 A" + std::string(24, ' ') + " C3" + b + " C1" + b + " 0.0000 0.0000");
  EXPECT_EQ(l[2], "    3 A" + std::string(24, ' ') + " C3" + b + " C2" + b + " 0.0000 0.5000");
  // n = 3: se = sqrt(2/4 + 1/2) = 1, z = atanh(0.5); limits tanh(z -+ 1.96).
  const double z = std::atanh(0.5);
  EXPECT_NEAR(x.r.lower, std::tanh(z - 1.96), 1e-12);
  EXPECT_NEAR(x.r.upper, std::tanh(z + 1.96), 1e-12);
  EXPECT_EQ(l[3], "m1             m2                    1        3   0.500   0.146 0.003--0.500");
}

// Parents untyped at marker 1: its shares are posterior expectations; the
// dataset's untyped flags are left as they were.
TEST(Lin, DatasetUntypedFlagsLeftAlone) {
  const pedbuilder::Genotype none{pedbuilder::X, pedbuilder::X};
  std::vector<pedbuilder::Pedigree> peds = {
      {"A",
       {Member{"F", "", "", 1, {none, {1, 2}}}, Member{"M", "", "", 2, {none, {1, 3}}},
        Member{"C1", "F", "M", 1, {{1, 2}, {1, 1}}}, Member{"C2", "F", "M", 2, {{1, 2}, {1, 3}}},
        Member{"C3", "F", "M", 2, {{3, 4}, {2, 3}}}}}};
  ped_class::Ped_data w = two_markers(peds);
  w.untyped.assign(static_cast<std::size_t>(w.nobs + 1), 7);
  const Twopoi x = run(w);
  EXPECT_EQ(x.r.pairs, 3);
  for (std::int32_t i = 1; i <= w.nobs; ++i) EXPECT_EQ(w.untyped[static_cast<std::size_t>(i)], 7) << i;
}

// A family with five alleles among its typed children is inconsistent: the
// error is printed, its pairs carry 0.5 and the scan goes on.
TEST(Lin, InconsistentFamilyCarriesOneHalf) {
  const pedbuilder::Genotype none{pedbuilder::X, pedbuilder::X};
  std::vector<pedbuilder::Pedigree> peds = {
      {"A",
       {Member{"F", "", "", 1, {none, {1, 2}}}, Member{"M", "", "", 2, {none, {1, 3}}},
        Member{"C1", "F", "M", 1, {{1, 2}, {1, 1}}}, Member{"C2", "F", "M", 2, {{3, 4}, {1, 3}}},
        Member{"C3", "F", "M", 2, {{5, 5}, {2, 3}}}}}};
  const Twopoi x = run(two_markers(peds), 1, 3, 2);
  EXPECT_EQ(x.r.pairs, 3);
  EXPECT_NE(x.out.find("ERROR:  Mendelian inconsistency detected."), std::string::npos) << x.out;
  EXPECT_NE(x.out.find(" 0.5000 0.5000\n"), std::string::npos) << x.out;
}

// The same families in a one-byte SNP store (two-allele markers at -1 and
// -3) give the pairs and the correlation of the allele columns.
TEST(Lin, SnpStoreGivesTheSameCorrelation) {
  std::vector<pedbuilder::Pedigree> peds = simulated(60, 3, 0.2, false, 41u);
  for (auto& p : peds)
    for (auto& m : p.members)
      for (auto& g : m.g) {
        g.first = 1 + (g.first - 1) % 2;
        g.second = 1 + (g.second - 1) % 2;
        if (g.first > g.second) std::swap(g.first, g.second);
      }
  pedbuilder::Layout snps;
  snps.allele_cols = 0;
  snps.snpbytes = 4;
  snps.onebyte = true;
  snps.marker_cols = {-1, -3};
  ped_class::Ped_data s;
  pedbuilder::build(s, peds, snps);
  const Twopoi x = run(s, -1, -3, 0, locus_types::marker + locus_types::snpstore_flag);
  const Twopoi y = run(two_markers(peds));
  EXPECT_EQ(x.r.sibships, y.r.sibships);
  EXPECT_EQ(x.r.pairs, 180);
  EXPECT_EQ(x.r.pairs, y.r.pairs);
  EXPECT_DOUBLE_EQ(x.r.r, y.r.r);
  EXPECT_GT(x.r.r, 0.0);
}

}  // namespace
