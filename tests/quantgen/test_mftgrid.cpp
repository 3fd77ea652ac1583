// The threshold-model likelihood grid: the grid points, hand-derived values
// where the members are independent, the AE and CE forms at 0, Genz
// probabilities of sib pairs against R's mvtnorm, the refusal of data
// without both outcomes, and grid points whose integration failed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"
#include "common/r_peer.hpp"
#include "foundations/basics.hpp"
#include "foundations/status.hpp"
#include "foundations/timelib.hpp"
#include "numerics/mftcontrol.hpp"
#include "numerics/statfuns.hpp"
#include "quantgen/mftgrid.hpp"

namespace {

using pedfix::Family;
using pedfix::female;
using pedfix::male;
using pedfix::Member;

constexpr double miss = basics::missing_real;

struct Grid_run {
  int status = 0;
  double lik = -1.0, best = -1.0;
  std::int32_t npar = -1;
  std::string out;
};

Grid_run run(ped_class::Ped_data& ped, double lo, double hi, double n, std::int32_t model, std::int32_t plevel = 0) {
  mftgrid::Grid_options o;
  o.traitcol = 1;
  o.lo = lo;
  o.hi = hi;
  o.n = n;
  o.model = model;
  o.plevel = plevel;
  Grid_run r;
  r.out = kvtest::capture([&] { r.status = mftgrid::domft(o, ped, {r.lik, r.npar, r.best}); });
  return r;
}

// Sib pairs of unobserved parents with the outcomes (1 or 2) given.
std::vector<Family> sib_pairs(const std::vector<std::pair<double, double>>& pairs) {
  std::vector<Family> f;
  for (const auto& [a, b] : pairs)
    f.push_back(Family(2, {Member(0, 0, male, {}, {miss}), Member(0, 0, female, {}, {miss}),
                           Member(1, 2, male, {}, {a}), Member(1, 2, female, {}, {b})}));
  return f;
}

// a ln f + (n - a) ln(1 - f) at f = a / n: independent members.
double independent(double a, double n) { return a * std::log(a / n) + (n - a) * std::log(1.0 - a / n); }

TEST(Grid, PointsOfCountsAndSteps) {
  struct Case {
    double lo, hi, n;
    std::vector<double> want;
  };
  const std::vector<Case> cases{
      {0.0, 1.0, 10.0, {0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 0.99999}},
      {0.2, 0.8, 0.25, {0.2, 0.45, 0.8}},
      {0.0, 1.0, 5.0, {0, 0.2, 0.4, 0.6, 0.8, 0.99999}},
      // A range of a whole number of steps keeps its last point.
      {0.0, 0.3, 0.1, {0, 0.1, 0.2, 0.3}},
      // Refused: no count or step, and an upper bound below the lower.
      {0.0, 1.0, 0.0, {}},
      {0.0, 1.0, -2.0, {}},
      {0.6, 0.2, 10.0, {}},
  };
  for (const Case& c : cases) {
    const std::vector<double> x = mftgrid::grid(c.lo, c.hi, c.n);
    ASSERT_EQ(x.size(), c.want.size() + 1) << c.lo << " " << c.hi << " " << c.n;
    for (std::size_t k = 0; k < c.want.size(); ++k) EXPECT_NEAR(x[k + 1], c.want[k], 1e-12);
  }
  ped_class::Ped_data ped = pedfix::build(sib_pairs({{2, 1}, {1, 1}}), 0, 1);
  const Grid_run bad = run(ped, 0.0, 1.0, 0.0, 1);
  EXPECT_EQ(bad.status, status::grid_bad_step);
  EXPECT_NE(bad.out.find("ERROR: "), std::string::npos);
}

TEST(Grid, IndependentMembersAndTheFormsAtZero) {
  // Singletons: every grid point is the binomial log-likelihood at the
  // sample prevalence (2 of 5 affected).
  std::vector<Family> single;
  for (double v : {2.0, 1.0, 2.0, 1.0, 1.0}) single.push_back(Family(1, {Member(0, 0, male, {}, {v})}));
  ped_class::Ped_data ped = pedfix::build(single, 0, 1);
  const Grid_run s = run(ped, 0.0, 1.0, 10.0, 1);
  EXPECT_EQ(s.status, status::ok);
  EXPECT_NEAR(s.lik, independent(2, 5), 1e-8);
  EXPECT_EQ(s.npar, 1);
  EXPECT_NE(s.out.find("Prevalence = 0.4000"), std::string::npos);
  // Sib pairs: at 0 the AE and CE rows are the same line.
  ped_class::Ped_data sibs = pedfix::build(sib_pairs({{2, 2}, {2, 1}, {1, 1}, {1, 1}}), 0, 1);
  const Grid_run ae = run(sibs, 0.0, 1.0, 10.0, 1), ce = run(sibs, 0.0, 1.0, 10.0, 2);
  auto row0 = [](const std::string& out) {
    const auto p = out.find("\n0.000");
    return p == std::string::npos ? std::string() : out.substr(p + 1, out.find('\n', p + 1) - p - 1);
  };
  ASSERT_FALSE(row0(ae.out).empty());
  EXPECT_EQ(row0(ae.out), row0(ce.out));
  EXPECT_NE(ae.out.find("   h2     logLik"), std::string::npos);
  EXPECT_NE(ce.out.find("   c2     logLik"), std::string::npos);
  // Positive correlation within pairs of like outcomes: the best share is
  // above 0.
  EXPECT_GT(ae.best, 0.0);
  EXPECT_GT(ae.lik, independent(3, 8));
}

TEST(Grid, NoEligibleCases) {
  ped_class::Ped_data one = pedfix::build({Family(1, {Member(0, 0, male, {}, {2.0})})}, 0, 1);
  ped_class::Ped_data all = pedfix::build(sib_pairs({{2, 2}, {2, 2}}), 0, 1);
  for (ped_class::Ped_data* p : {&one, &all}) {
    const Grid_run r = run(*p, 0.0, 1.0, 10.0, 1);
    EXPECT_EQ(r.status, status::grid_no_cases);
    EXPECT_NE(r.out.find("No eligible cases!"), std::string::npos);
    EXPECT_EQ(r.lik, 0.0);
    EXPECT_EQ(r.best, 0.0);
    EXPECT_EQ(r.npar, 1);
  }
}

TEST(Grid, GenzProbabilitiesOfSibPairsAgreeWithR) {
  if (!rpeer::have_r("mvtnorm")) GTEST_SKIP() << "R with mvtnorm not available";
  mftcontrol::mftalgo = 2;
  ped_class::Ped_data ped = pedfix::build(sib_pairs({{2, 2}, {2, 1}, {1, 1}, {1, 1}, {1, 2}}), 0, 1);
  // Every point at 0.6: the sibs' liability correlation is 0.3.
  const Grid_run r = run(ped, 0.6, 0.6, 4.0, 1);
  mftcontrol::mftalgo = 1;
  const std::vector<double> want = rpeer::run(
      "library(mvtnorm); t <- qnorm(1 - 4/10); S <- matrix(c(1, .3, .3, 1), 2)\n"
      "p <- function(lo, up) as.numeric(pmvnorm(lower = lo, upper = up, corr = S))\n"
      "a <- c(t, Inf); u <- c(-Inf, t)\n"
      "ll <- log(p(c(t, t), c(Inf, Inf))) + 2 * log(p(c(t, -Inf), c(Inf, t))) + 2 * log(p(c(-Inf, -Inf), c(t, t)))\n"
      "cat(sprintf('%.15g', ll), '\\n')\n");
  ASSERT_EQ(want.size(), 1u);
  EXPECT_NEAR(r.lik, want[0], 1e-6);
  EXPECT_NEAR(r.best, 0.6, 1e-12);
}

TEST(Grid, PointsWhoseIntegrationFailedAreLeftOut) {
  // One pedigree of 501 observed founders is beyond the Genz integrator:
  // every point above 0 fails and only the exact point 0 remains.
  std::vector<Member> m;
  for (int i = 0; i < 501; ++i) m.push_back(Member(0, 0, i % 2 ? female : male, {}, {i % 3 == 0 ? 2.0 : 1.0}));
  ped_class::Ped_data ped = pedfix::build({Family(501, m)}, 0, 1);
  mftcontrol::mftalgo = 2;
  const Grid_run r = run(ped, 0.0, 1.0, 10.0, 2);
  mftcontrol::mftalgo = 1;
  EXPECT_EQ(r.status, status::ok);
  EXPECT_NEAR(r.lik, independent(167, 501), 1e-6);
  EXPECT_EQ(r.best, 0.0);
  EXPECT_NE(r.out.find("too large to integrate"), std::string::npos);
  EXPECT_EQ(r.out.find("\n0.100"), std::string::npos);
}

// 45 sib pairs: 8 both affected, 12 discordant, 25 neither.  The
// saturated model's maximum is 8 ln(8/45) + 12 ln(6/45) + 25 ln(25/45) =
// -52.6913 (at c2 = 0.5772); the quartic through the default grid is
// dragged by the steep last point (0.99999) and promises far more than any
// proportion gives, so the grid's best point stands; a grid about the
// maximum refines it.  Whatever is stored is the likelihood at the stored
// proportion.
TEST(Grid, TheRefinedMaximumIsALikelihoodTheModelAttains) {
  std::vector<std::pair<double, double>> pairs;
  for (int i = 0; i < 8; ++i) pairs.push_back({2, 2});
  for (int i = 0; i < 6; ++i) pairs.push_back({2, 1});
  for (int i = 0; i < 6; ++i) pairs.push_back({1, 2});
  for (int i = 0; i < 25; ++i) pairs.push_back({1, 1});
  ped_class::Ped_data ped = pedfix::build(sib_pairs(pairs), 0, 1);
  const double exact = 8 * std::log(8.0 / 45) + 12 * std::log(6.0 / 45) + 25 * std::log(25.0 / 45);
  auto grid_best = [](const std::string& out) {
    double best = -1e300;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
      double x = 0.0, ll = 0.0, lo = 0.0, hi = 0.0;
      if (line.size() > 5 && line[1] == '.' && std::istringstream(line) >> x >> ll >> lo >> hi) best = std::max(best, ll);
    }
    return best;
  };
  const Grid_run coarse = run(ped, 0.0, 1.0, 10.0, 2);
  ASSERT_EQ(coarse.status, status::ok);
  // (Mendel-Elston's approximation of the pairs' probabilities is within
  // 0.003 of the exact log-likelihood here.)
  EXPECT_NEAR(coarse.best, 0.6, 1e-12) << coarse.out;
  EXPECT_NEAR(coarse.lik, grid_best(coarse.out), 1e-4) << coarse.out;
  EXPECT_LE(coarse.lik, exact + 1e-3) << coarse.out;
  EXPECT_NE(coarse.out.find("\n\n0.600  -52.70"), std::string::npos) << coarse.out;
  const Grid_run fine = run(ped, 0.3, 0.8, 10.0, 2);
  ASSERT_EQ(fine.status, status::ok);
  EXPECT_GT(fine.lik, grid_best(fine.out) + 1e-4) << fine.out;
  EXPECT_LE(fine.lik, exact + 1e-3) << fine.out;
  EXPECT_NEAR(fine.lik, exact, 1e-3) << fine.out;
  EXPECT_NEAR(fine.best, 0.5772, 0.01) << fine.out;
  for (const Grid_run* g : {&coarse, &fine}) {
    // A grid of one proportion, the stored one: the same likelihood.
    const Grid_run at = run(ped, g->best, g->best, 1.0, 2);
    EXPECT_NEAR(at.lik, g->lik, 1e-9);
  }
}

// A grid is worked out point by point: a count beyond what can be counted
// is refused before any work, and an interrupt stops a long grid, which
// then stores nothing.
TEST(Grid, CountsAreBoundedAndAnInterruptStopsTheGrid) {
  ped_class::Ped_data ped = pedfix::build(sib_pairs({{2, 2}, {2, 1}, {1, 1}, {1, 1}}), 0, 1);
  for (const double n : {1e10, 1e300}) {
    const Grid_run r = run(ped, 0.0, 1.0, n, 1);
    EXPECT_EQ(r.status, status::too_large);
    EXPECT_NE(r.out.find("ERROR: A grid of more than 2147483647 points is refused."), std::string::npos) << r.out;
  }
  EXPECT_EQ(mftgrid::plan(0.0, 1.0, 1e9).npts, 1000000001);
  EXPECT_EQ(mftgrid::plan(0.0, 1.0, 1e-12).npts, 0);
  interrupt::irupt = 1;
  const Grid_run r = run(ped, 0.0, 1.0, 1e9, 1);
  interrupt::irupt = 0;
  EXPECT_EQ(r.status, status::interrupted);
  EXPECT_NE(r.out.find("NOTE:  Grid abandoned at an interrupt."), std::string::npos) << r.out;
  EXPECT_EQ(r.lik, 0.0);
  EXPECT_EQ(r.best, 0.0);
}

}  // namespace
