// Sibling-pair regression: the correlation weights, the trait moments, the
// fit against R's lm, the Monte Carlo stop rule, the cases with nothing to
// average, and the calibration of each mode's test on null data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "common/null_table.hpp"
#include "common/pedbuilder.hpp"
#include "common/r_peer.hpp"
#include "dataset/allele_frequencies.hpp"
#include "foundations/rndseed.hpp"
#include "linkage/sibreg.hpp"

namespace {

constexpr std::int32_t X = pedbuilder::X;
using pedbuilder::Member;

TEST(Sibreg, WeightsOfTheSiblingCorrelation) {
  struct W {
    double r, a, b, c, g;
  };
  const std::vector<W> cases = {
      {0.4, 1 / 1.96, 1 / 0.36, 1.6 / 0.84, 4.64 / 0.7056},
      {0.2, 1 / 1.44, 1 / 0.64, 0.8 / 0.96, 4.16 / 0.9216},
      {0.0, 1, 1, 0, 4},
      {-0.3, 1, 1, 0, 4},
      {-9999.0, 1, 1, 0, 4},
  };
  for (const auto& w : cases) {
    SCOPED_TRACE(w.r);
    const sibreg::Weights got = sibreg::weights(w.r);
    EXPECT_NEAR(got.a, w.a, 1e-12);
    EXPECT_NEAR(got.b, w.b, 1e-12);
    EXPECT_NEAR(got.c, w.c, 1e-12);
    EXPECT_NEAR(got.g, w.g, 1e-12);
  }
}

// nfam nuclear families: two typed parents and `kids` children; marker in
// allele columns 1-2, trait in value column 1.
ped_class::Ped_data families(std::int32_t nfam, std::int32_t kids) {
  std::vector<pedbuilder::Pedigree> peds;
  for (std::int32_t f = 1; f <= nfam; ++f) {
    pedbuilder::Pedigree p{"N" + std::to_string(f), {Member{"F", "", "", 1}, Member{"M", "", "", 2}}};
    for (std::int32_t c = 1; c <= kids; ++c) p.members.push_back(Member{"c" + std::to_string(c), "F", "M", 1 + c % 2});
    peds.push_back(p);
  }
  ped_class::Ped_data w;
  pedbuilder::build(w, peds, pedbuilder::Layout{});
  return w;
}

double uniform(std::mt19937& g) { return (static_cast<double>(g()) + 0.5) / 4294967296.0; }
double normal(std::mt19937& g) {
  return std::sqrt(-2.0 * std::log(uniform(g))) * std::cos(6.283185307179586 * uniform(g));
}

// A null replicate: founders' genotypes from four equally frequent alleles,
// children by Mendel, a trait with a family effect (sibling correlation
// about 0.3) that has nothing to do with the marker.
void fill(ped_class::Ped_data& w, std::uint32_t seed) {
  std::mt19937 g(seed);
  for (std::int32_t k = 1; k <= w.nped; ++k) {
    const std::int32_t base = w.num[static_cast<std::size_t>(k - 1)];
    std::int32_t a[3][2];
    for (std::int32_t i = 1; i <= 2; ++i) {
      a[i][0] = 1 + static_cast<std::int32_t>(g() % 4);
      a[i][1] = 1 + static_cast<std::int32_t>(g() % 4);
      ped_class::put_geno(base + i, 1, 2, w, std::min(a[i][0], a[i][1]), std::max(a[i][0], a[i][1]));
    }
    const double family = normal(g) * std::sqrt(0.3);
    for (std::int32_t i = base + 3; i <= w.num[static_cast<std::size_t>(k)]; ++i) {
      const std::int32_t x = a[1][g() % 2], y = a[2][g() % 2];
      ped_class::put_geno(i, 1, 2, w, std::min(x, y), std::max(x, y));
      ped_class::plocus_el(w, i, 1) = family + normal(g) * std::sqrt(0.7);
    }
  }
}

sibreg::Result run(ped_class::Ped_data& w, const sibreg::Options& o, sibreg::Work& room, double& p,
                   std::string* out = nullptr) {
  alleles_class::Allele_data buf;
  freq(1, 1, 0, w, buf);
  sibreg::Result r;
  const std::string text = kvtest::capture([&] { r = sibreg::sibpair(o, "t", "m", 1, -9999.0, w, buf, room, p); });
  if (out != nullptr) *out = text;
  return r;
}

std::vector<double> null_pvalues(std::int32_t mode, std::int32_t reps) {
  ped_class::Ped_data w = families(150, 2);
  sibreg::Work room;
  sibreg::Options o;
  o.traitcol = 1;
  o.mode = mode;
  std::vector<double> p;
  for (std::int32_t rep = 1; rep <= reps; ++rep) {
    fill(w, 7919u * static_cast<std::uint32_t>(rep) + static_cast<std::uint32_t>(mode));
    double pv = 1.0;
    (void)run(w, o, room, pv);
    p.push_back(pv);
  }
  return p;
}

const nulltable::Row he1_row{"he1 slope, lower tail", "sibships of two, parents typed", 0.035, 0.065,
                             [] { return null_pvalues(1, 2000); }};
const nulltable::Row he2_row{"he2 slope, upper tail", "sibships of two, parents typed", 0.035, 0.065,
                             [] { return null_pvalues(2, 2000); }};
const nulltable::Row sib_row{"sib slope, upper tail", "sibships of two, parents typed", 0.035, 0.065,
                             [] { return null_pvalues(3, 2000); }};
const nulltable::Row vis_row{"vis slope, upper tail", "sibships of two, parents typed", 0.035, 0.065,
                             [] { return null_pvalues(4, 2000); }};

// The slope, its standard error and t of `he1` are those of the ordinary
// least-squares fit of D^2 on the IBD estimates of the pairs it lists.
TEST(Sibreg, He1AgreesWithLeastSquaresInR) {
  if (!rpeer::have_r()) GTEST_SKIP() << "Rscript not installed";
  ped_class::Ped_data w = families(40, 2);
  fill(w, 12345u);
  sibreg::Work room;
  sibreg::Options o;
  o.traitcol = 1;
  o.plevel = 2;
  double p = 1.0;
  std::string out;
  const sibreg::Result r = run(w, o, room, p, &out);
  std::istringstream lines(out);
  std::string line, d2 = "c(", pi = "c(";
  std::int32_t n = 0;
  while (std::getline(lines, line)) {
    std::istringstream f(line);
    std::string ped, id1, id2;
    double y1, y2, z, x2;
    if (!(f >> ped >> id1 >> id2 >> y1 >> y2 >> z >> x2) || ped[0] != 'N') continue;
    d2 += (n ? "," : "") + std::to_string((y1 - y2) * (y1 - y2));
    pi += (n ? "," : "") + std::to_string(z);
    ++n;
  }
  ASSERT_EQ(n, 40);
  ASSERT_EQ(r.nfull, 40);
  // Recomputed from the printed values, at their printed precision.
  const std::vector<double> want = rpeer::run("options(digits=15)\nd2 <- " + d2 + ")\npi <- " + pi +
                                              ")\ns <- summary(lm(d2 ~ pi))$coefficients\n"
                                              "cat(s[2,1], s[2,2], s[2,3], sep='\\n')\n");
  ASSERT_EQ(want.size(), 3u);
  EXPECT_NEAR(r.slope, want[0], 1e-4 * std::abs(want[0]) + 1e-6);
  EXPECT_NEAR(r.se_slope, want[1], 1e-4 * want[1]);
  EXPECT_NEAR(r.t, want[2], 1e-4 * std::abs(want[2]) + 1e-6);
  EXPECT_EQ(r.df, 38);
}

// Without `sim` the empirical P is 1 from no replicates and the P kept is
// the asymptotic one; with `sim` a null marker stops at mincnt exceedances
// and keeps e/n.
TEST(Sibreg, ReplicatesStopAtMincnt) {
  ped_class::Ped_data w = families(30, 2);
  fill(w, 99u);
  sibreg::Work room;
  sibreg::Options o;
  o.traitcol = 1;
  o.plevel = 1;
  double p = -1.0;
  std::string out;
  sibreg::Result r = run(w, o, room, p, &out);
  EXPECT_NE(out.find("Equalled or exceeded by =0/0 simulated values (1.0000)"), std::string::npos) << out;
  EXPECT_EQ(r.replicates, 0);
  EXPECT_EQ(p, r.asy);
  EXPECT_EQ(r.emp, 1.0);

  o.sim = true;
  o.iter = 2000;
  o.mincnt = 20;
  // Far from significant: most replicates exceed the observed slope.
  rndseed::ix = 11;
  rndseed::iy = 12;
  rndseed::iz = 13;
  r = run(w, o, room, p, &out);
  if (r.asy < 0.2) GTEST_SKIP() << "the fixture's marker is not clearly null";
  EXPECT_EQ(r.exceeded, 20);
  EXPECT_LT(r.replicates, 200);
  EXPECT_DOUBLE_EQ(p, 20.0 / static_cast<double>(r.replicates));
  EXPECT_NE(out.find("Equalled or exceeded by =20/" + std::to_string(r.replicates) + " simulated values"),
            std::string::npos)
      << out;
}

// Every mode's replicates refit the recorded pairs: the empirical P is a
// share of replicates, and the same seeds give the same replicates.
TEST(Sibreg, EveryModeReplicates) {
  ped_class::Ped_data w = families(25, 3);
  fill(w, 4242u);
  sibreg::Work room;
  for (std::int32_t mode = 1; mode <= 4; ++mode) {
    SCOPED_TRACE(mode);
    sibreg::Options o;
    o.traitcol = 1;
    o.mode = mode;
    o.sim = true;
    o.iter = 50;
    o.mincnt = 1000;
    double p1 = -1.0, p2 = -1.0;
    rndseed::ix = 3;
    rndseed::iy = 4;
    rndseed::iz = 5;
    const sibreg::Result a = run(w, o, room, p1);
    rndseed::ix = 3;
    rndseed::iy = 4;
    rndseed::iz = 5;
    const sibreg::Result b = run(w, o, room, p2);
    // 50 replicates and the observed sample counted in.
    EXPECT_EQ(a.replicates, 51);
    EXPECT_GE(a.exceeded, 1);
    EXPECT_DOUBLE_EQ(p1, static_cast<double>(a.exceeded) / 51.0);
    EXPECT_EQ(p1, p2);
    EXPECT_EQ(a.sim_mean, b.sim_mean);
    EXPECT_GT(a.sim_sd, 0.0);
    EXPECT_EQ(a.nfull, 75);
  }
}

// Half siblings only: nothing to average for the mean full-sibling IBD,
// which prints as missing; the score statistics stay 0 (P 0.5).
TEST(Sibreg, HalfSiblingsOnlyHaveNoMeanFullSibIbd) {
  std::vector<pedbuilder::Pedigree> peds = {
      {"H",
       {Member{"F", "", "", 1, {{1, 2}}}, Member{"M1", "", "", 2, {{1, 1}}}, Member{"M2", "", "", 2, {{2, 2}}},
        Member{"a", "F", "M1", 1, {{1, 1}}, {1.0}}, Member{"b", "F", "M2", 1, {{1, 2}}, {3.0}}}},
      {"K",
       {Member{"F", "", "", 1, {{1, 2}}}, Member{"M1", "", "", 2, {{1, 1}}}, Member{"M2", "", "", 2, {{1, 2}}},
        Member{"a", "F", "M1", 1, {{1, 2}}, {2.0}}, Member{"b", "F", "M2", 1, {{2, 2}}, {2.5}}}},
      {"L",
       {Member{"F", "", "", 1, {{1, 2}}}, Member{"M1", "", "", 2, {{2, 2}}}, Member{"M2", "", "", 2, {{1, 1}}},
        Member{"a", "F", "M1", 1, {{2, 2}}, {0.5}}, Member{"b", "F", "M2", 1, {{1, 1}}, {4.0}}}}};
  ped_class::Ped_data w;
  pedbuilder::build(w, peds, pedbuilder::Layout{});
  sibreg::Work room;
  sibreg::Options o;
  o.traitcol = 1;
  o.plevel = 1;
  double p = 1.0;
  std::string out;
  const sibreg::Result r = run(w, o, room, p, &out);
  EXPECT_EQ(r.nfull, 0);
  EXPECT_EQ(r.nhalf, 3);
  EXPECT_EQ(r.mean_ibd, -9999.0);
  EXPECT_NE(out.find("Mean full-sib ibd  =     x"), std::string::npos) << out;
  EXPECT_NE(out.find("Score test (f-s)   =  0.000     (P=0.5000)"), std::string::npos) << out;
  EXPECT_EQ(out.find("NaN"), std::string::npos) << out;
}

// The trait moments: founders stay out; a trait of one value has no
// correlation (missing, not a division by zero); without half siblings the
// half-sibling correlation is half the full-sibling one.
TEST(Sibcor, MomentsAndCorrelations) {
  std::vector<pedbuilder::Pedigree> peds = {
      {"A",
       {Member{"F", "", "", 1, {}, {100.0}}, Member{"M", "", "", 2, {}, {100.0}}, Member{"a", "F", "M", 1, {}, {1.0}},
        Member{"b", "F", "M", 2, {}, {3.0}}}},
      {"B",
       {Member{"F", "", "", 1}, Member{"M", "", "", 2}, Member{"a", "F", "M", 1, {}, {2.0}},
        Member{"b", "F", "M", 2, {}, {4.0}}}}};
  ped_class::Ped_data w;
  pedbuilder::build(w, peds, pedbuilder::Layout{});
  std::string out;
  sibreg::Moments m;
  out = kvtest::capture([&] { m = sibreg::sibcor(1, 2, w, 1); });
  EXPECT_DOUBLE_EQ(m.mean, 2.5);
  EXPECT_NEAR(m.variance, 5.0 / 3.0, 1e-12);
  // Covariance ((-1.5)(0.5) + (-0.5)(1.5)) / 1 = -1.5.
  EXPECT_NEAR(m.r_full, -1.5 / (5.0 / 3.0), 1e-12);
  EXPECT_NEAR(m.r_half, m.r_full / 2, 1e-12);
  EXPECT_EQ(m.pairs, 2);
  EXPECT_EQ(m.largest, 2);
  EXPECT_NE(out.find("Working half-sib r = -.450"), std::string::npos) << out;

  // One value only.
  for (std::int32_t i = 1; i <= w.nobs; ++i) ped_class::plocus_el(w, i, 1) = X;
  ped_class::plocus_el(w, 3, 1) = 1.0;
  ped_class::plocus_el(w, 4, 1) = 1.0;
  out = kvtest::capture([&] { m = sibreg::sibcor(1, 2, w, 1); });
  EXPECT_EQ(m.variance, 0.0);
  EXPECT_EQ(m.r_full, -9999.0);
  EXPECT_EQ(m.r_half, -9999.0);
  EXPECT_NE(out.find("Sibling r          =     x"), std::string::npos) << out;
  EXPECT_EQ(out.find("NaN"), std::string::npos) << out;
}

// No pair with both values: the uninformative summary line, P 1.
TEST(Sibreg, NoUsablePairs) {
  ped_class::Ped_data w = families(3, 2);
  fill(w, 5u);
  for (std::int32_t i = 1; i <= w.nobs; ++i) ped_class::plocus_el(w, i, 1) = X;
  sibreg::Work room;
  sibreg::Options o;
  o.traitcol = 1;
  double p = 0.0;
  std::string out;
  (void)run(w, o, room, p, &out);
  EXPECT_EQ(p, 1.0);
  EXPECT_EQ(out, "m                   0      0          -      -      -      - H-E .             \n");
}

}  // namespace
