// The log-rank statistic, its per-marker scan by gene dropping and the
// Kaplan-Meier estimates: hand-solved tables, R's survdiff and survfit on
// random data, and the share of small P-values when survival has nothing to
// do with the groups.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"
#include "common/r_peer.hpp"
#include "dataset/allele_frequencies.hpp"
#include "dataset/locus_types.hpp"
#include "foundations/basics.hpp"
#include "foundations/rngs.hpp"
#include "models/survival.hpp"
#include "numerics/statfuns.hpp"

namespace {

using kvtest::capture;
using pedfix::Family;
using pedfix::Member;

// Survival data of one group each: times, events (true) and groups 1..G.
struct Data {
  std::vector<double> time;
  std::vector<bool> event;
  std::vector<std::int32_t> group;
};

struct Result {
  double chisq = 0.0;
  std::int32_t df = 0;
  std::vector<std::int32_t> O;
  std::vector<double> ome, V;
};

// The table of the data and its statistic, through survtab and calclogrank.
Result logrank_of(const Data& x, std::int32_t G) {
  std::vector<double> times = x.time;
  std::sort(times.begin(), times.end());
  times.erase(std::unique(times.begin(), times.end()), times.end());
  const auto T = static_cast<std::int32_t>(times.size());
  std::vector<std::int32_t> d(survival::at(T, G, T) + 1, 0), c(d.size(), 0), size(G + 1, 0), n, N, D;
  for (std::size_t i = 0; i < x.time.size(); ++i) {
    const auto t = static_cast<std::int32_t>(std::lower_bound(times.begin(), times.end(), x.time[i]) - times.begin()) + 1;
    (x.event[i] ? d : c)[survival::at(t, x.group[i], T)]++;
    ++size[x.group[i]];
  }
  survival::survtab(T, G, size, d, c, n, N, D);
  Result r;
  survival::Quad_room room;
  survival::calclogrank(T, G, D, N, r.O, c, d, n, r.ome, r.V, room, r.chisq, r.df);
  return r;
}

TEST(Logrank, TwoGroupsHandSolved) {
  // Group 1 failing at 1 and 2, group 2 at 3 and 4: E1 = 1/2 + 1/3, V11 =
  // 1/4 + 2/9.
  const Result r = logrank_of({{1, 2, 3, 4}, {true, true, true, true}, {1, 1, 2, 2}}, 2);
  EXPECT_EQ(r.df, 1);
  EXPECT_EQ(r.O[1], 2);
  EXPECT_NEAR(r.ome[1], 2.0 - 5.0 / 6.0, 1e-12);
  EXPECT_NEAR(r.ome[2], -(2.0 - 5.0 / 6.0), 1e-12);
  EXPECT_NEAR(r.V[1], 0.25 + 2.0 / 9.0, 1e-12);
  EXPECT_NEAR(r.chisq, (7.0 / 6.0) * (7.0 / 6.0) / (0.25 + 2.0 / 9.0), 1e-12);
  EXPECT_NEAR(statfuns::chip(r.chisq, r.df), 0.0896, 5e-5);
}

TEST(Logrank, EdgeCasesOfTheTable) {
  struct Case {
    const char* what;
    Data x;
    std::int32_t G;
    double chisq;
    std::int32_t df;
  };
  const std::vector<Case> cases = {
      // Identical experience: nothing to see.
      {"identical groups", {{1, 1, 2, 2}, {true, true, true, true}, {1, 2, 1, 2}}, 2, 0.0, 1},
      // One group only.
      {"single group", {{1, 2, 3}, {true, false, true}, {1, 1, 1}}, 1, 0.0, 0},
      // A time with one member at risk adds to O - E, not to V: group 1
      // fails at 1 (2 at risk), group 2 at 2 alone: V = 1/4, O - E = 1/2.
      {"last at risk alone", {{1, 2}, {true, true}, {1, 2}}, 2, 1.0, 1},
      // Censored members stay at risk at their own time: at time 1 both
      // are at risk (N 2), the event in group 2.
      {"censoring at an event time", {{1, 1}, {false, true}, {1, 2}}, 2, 1.0, 1},
      // A group with members but no variance (all censored before the
      // first event) does not count towards df.
      {"group without variance", {{1, 2, 3, 5, 6}, {false, true, true, true, true}, {3, 1, 2, 1, 2}}, 3, -1.0, 1},
      // A genotype nobody carries: the two others' test, 1 df (as above:
      // the hand-solved two-group table).
      {"empty middle group", {{1, 2, 3, 4}, {true, true, true, true}, {1, 1, 3, 3}}, 3,
       (7.0 / 6.0) * (7.0 / 6.0) / (0.25 + 2.0 / 9.0), 1},
  };
  for (const Case& k : cases) {
    const Result r = logrank_of(k.x, k.G);
    EXPECT_EQ(r.df, k.df) << k.what;
    if (k.chisq >= 0.0) {
      EXPECT_NEAR(r.chisq, k.chisq, 1e-12) << k.what;
    }
  }
}

TEST(Logrank, ThreeGroupsEqualTheFormOnAnyTwo) {
  std::mt19937 gen(7);
  std::exponential_distribution<double> e(1.0);
  Data x;
  for (int i = 0; i < 60; ++i) {
    x.time.push_back(std::round(e(gen) * (1 + i % 3) * 4.0));  // ties
    x.event.push_back(i % 4 != 0);
    x.group.push_back(1 + i % 3);
  }
  const Result r = logrank_of(x, 3);
  ASSERT_EQ(r.df, 2);
  // V restricted to groups (a, b), inverted by hand.
  auto on_two = [&](int a, int b) {
    auto v = [&](int i, int j) { return r.V[std::max(i, j) * (std::max(i, j) - 1) / 2 + std::min(i, j)]; };
    const double det = v(a, a) * v(b, b) - v(a, b) * v(a, b);
    const double xa = r.ome[a], xb = r.ome[b];
    return (v(b, b) * xa * xa - 2 * v(a, b) * xa * xb + v(a, a) * xb * xb) / det;
  };
  EXPECT_NEAR(r.chisq, on_two(1, 2), 1e-9 * r.chisq);
  EXPECT_NEAR(r.chisq, on_two(2, 3), 1e-9 * r.chisq);
  EXPECT_NEAR(r.chisq, on_two(1, 3), 1e-9 * r.chisq);
}

TEST(Logrank, QuadraticFormThroughTheGeneralisedInverse) {
  survival::Quad_room room;
  double q = 0.0;
  survival::iquadmult(2, {0.0, 1.0, -1.0}, {0.0, 2.0, -1.0, 2.0}, q, room);
  EXPECT_NEAR(q, 2.0 / 3.0, 1e-14);
  // A singular matrix (rows summing to 0) loses one dimension: x on the
  // rest of the space, V = [[1, -1], [-1, 1]], x = (1, -1) -> q = 1.
  survival::iquadmult(2, {0.0, 1.0, -1.0}, {0.0, 1.0, -1.0, 1.0}, q, room);
  EXPECT_NEAR(q, 1.0, 1e-12);
}

TEST(Logrank, AgreesWithSurvdiff) {
  if (!rpeer::have_r("survival")) GTEST_SKIP() << "R with survival not installed";
  std::mt19937 gen(11);
  std::exponential_distribution<double> e(0.2);
  std::bernoulli_distribution cens(0.3);
  for (int G : {2, 3, 4}) {
    Data x;
    std::ostringstream t, s, g;
    for (int i = 0; i < 80; ++i) {
      x.time.push_back(std::ceil(e(gen) * (1.0 + 0.3 * (i % G))));
      x.event.push_back(!cens(gen));
      x.group.push_back(1 + i % G);
      t << (i ? "," : "") << x.time.back();
      s << (i ? "," : "") << (x.event.back() ? 1 : 0);
      g << (i ? "," : "") << x.group.back();
    }
    const Result r = logrank_of(x, G);
    const std::vector<double> out = rpeer::run("library(survival)\nt <- c(" + t.str() + ")\ns <- c(" + s.str() +
                                               ")\ng <- c(" + g.str() + ")\nf <- survdiff(Surv(t, s) ~ g)\n" +
                                               "cat(sprintf('%.12g', f$chisq), sep='\\n')\n" +
                                               "cat(sprintf('%.12g', f$obs - f$exp), sep='\\n')\n");
    ASSERT_EQ(out.size(), static_cast<std::size_t>(G + 1));
    EXPECT_NEAR(r.chisq, out[0], 1e-8 * out[0]) << G << " groups";
    for (int k = 1; k <= G; ++k) EXPECT_NEAR(r.ome[k], out[k], 1e-8) << G << " groups, group " << k;
    EXPECT_EQ(r.df, G - 1);
  }
}

TEST(Logrank, NullCalibrationOfTheGroupTest) {
  // Survival unrelated to the groups: about 5% of P-values below 0.05.
  std::mt19937 gen(2024);
  std::exponential_distribution<double> e(1.0);
  std::bernoulli_distribution cens(0.25);
  const int sims = 2000;
  int small = 0;
  for (int s = 0; s < sims; ++s) {
    Data x;
    for (int i = 0; i < 60; ++i) {
      x.time.push_back(std::round(e(gen) * 20.0) / 2.0);
      x.event.push_back(!cens(gen));
      x.group.push_back(1 + i % 3);
    }
    const Result r = logrank_of(x, 3);
    if (statfuns::chip(r.chisq, r.df) < 0.05) ++small;
  }
  const double share = static_cast<double>(small) / sims;
  EXPECT_GE(share, 0.035);
  EXPECT_LE(share, 0.065);
}

// Nuclear families (two founders, two children) at one marker, the time
// and the censoring value as traits 1 and 2.
ped_class::Ped_data families(std::mt19937& gen, int nfam, double p, bool missing_some = false) {
  std::bernoulli_distribution allele(p);
  std::exponential_distribution<double> e(0.1);
  std::bernoulli_distribution cens(0.3);
  auto a = [&] { return allele(gen) ? 2 : 1; };
  std::vector<Family> fams;
  for (int f = 0; f < nfam; ++f) {
    const pedbuilder::Genotype g1{a(), a()}, g2{a(), a()};
    std::uniform_int_distribution<int> pick(0, 1);
    auto child = [&] {
      const int x = pick(gen) ? g1.first : g1.second, y = pick(gen) ? g2.first : g2.second;
      return pedbuilder::Genotype{std::min(x, y), std::max(x, y)};
    };
    auto sorted = [](pedbuilder::Genotype g) {
      return pedbuilder::Genotype{std::min(g.first, g.second), std::max(g.first, g.second)};
    };
    auto traits = [&] { return std::vector<double>{std::ceil(e(gen)), cens(gen) ? 1.0 : 2.0}; };
    std::vector<Member> m = {{0, 0, pedfix::male, {sorted(g1)}, traits()},
                             {0, 0, pedfix::female, {sorted(g2)}, traits()},
                             {1, 2, pedfix::male, {child()}, traits()},
                             {1, 2, pedfix::female, {child()}, traits()}};
    if (missing_some && f % 5 == 0) m[2].t[0] = basics::missing_real;
    fams.emplace_back(2, m);
  }
  return pedfix::build(fams, 1, 2);
}

struct Scan {
  double p = 1.0;
  std::string out;
};

Scan scan_marker(ped_class::Ped_data& ped, std::int32_t iter, std::int32_t plevel) {
  alleles_class::Allele_data a;
  freq(1, locus_types::marker, 0, ped, a);
  Scan s;
  const survival::Simlogrank_options o{
      .markercol = 1, .timecol = 1, .censcol = 2, .iter = iter, .mincnt = 20, .ordstat = 10, .plevel = plevel};
  s.out = capture([&] { survival::simlogrank(o, "m1", ped, a, s.p); });
  return s;
}

TEST(Simlogrank, MonomorphicMarkerIsNotTested) {
  std::vector<Family> fams;
  for (int f = 0; f < 3; ++f)
    fams.emplace_back(1, std::vector<Member>{{0, 0, pedfix::male, {{1, 1}}, {1.0 + f, 2.0}}});
  ped_class::Ped_data ped = pedfix::build(fams, 1, 2);
  const Scan s = scan_marker(ped, 100, 0);
  EXPECT_EQ(s.p, 1.0);
  EXPECT_EQ(s.out, "m1                        0      0        0.0  -      -          0 Surv \n");
}

TEST(Simlogrank, WithoutReplicatesTheEmpiricalPIsTheNominal) {
  std::mt19937 gen(3);
  ped_class::Ped_data ped = families(gen, 40, 0.4, true);
  const Scan s = scan_marker(ped, 0, 0);
  // The used members: four per family but the ones without a time.
  EXPECT_EQ(s.out.substr(0, 27), std::string("m1") + std::string(19, ' ') + "   152");
  std::istringstream in(s.out.substr(20));
  double nobs, naff, chisq, asy, emp, iters;
  in >> nobs >> naff >> chisq >> asy >> emp >> iters;
  EXPECT_EQ(asy, emp);
  EXPECT_EQ(iters, 0);
  EXPECT_NEAR(s.p, asy, 5e-5);
  // The untyped flags mark the members left out.
  std::int32_t left = 0;
  for (std::int32_t i = 1; i <= ped.nobs; ++i) left += ped.untyped[i];
  EXPECT_EQ(left, 8);
}

TEST(Simlogrank, NullCalibrationOfTheScan) {
  // Survival drawn apart from the genotypes: the asymptotic P near 5% below
  // 0.05, and the empirical P, which counts the data as a replicate, not
  // above 6.5%.
  rngs::set_rng_seeds(101, 202, 303);
  std::mt19937 gen(99);
  const int sims = 400;
  int asy_small = 0, emp_small = 0;
  for (int s = 0; s < sims; ++s) {
    ped_class::Ped_data ped = families(gen, 60, 0.35);
    const Scan r = scan_marker(ped, 0, 0);
    if (r.p < 0.05) ++asy_small;
    const Scan m = scan_marker(ped, 99, -2);
    if (m.p < 0.05) ++emp_small;
  }
  EXPECT_GE(asy_small / static_cast<double>(sims), 0.035);
  EXPECT_LE(asy_small / static_cast<double>(sims), 0.065);
  EXPECT_LE(emp_small / static_cast<double>(sims), 0.065);
  EXPECT_GE(emp_small / static_cast<double>(sims), 0.02);
}

// One record per pedigree of size one: time (trait 1) and outcome (trait 2).
ped_class::Ped_data records(const std::vector<std::pair<double, double>>& r) {
  std::vector<Family> fams;
  for (const auto& [t, c] : r) fams.emplace_back(1, std::vector<Member>{{0, 0, pedfix::male, {}, {t, c, 0.0}}});
  return pedfix::build(fams, 1, 3);
}

TEST(Prodlim, HandSolvedEstimatesAndResiduals) {
  ped_class::Ped_data ped = records({{1, 2}, {2, 1}, {3, 2}});
  const std::string out = capture([&] {
    survival::prodlim({.timecol = 1, .censcol = 2, .residuals = true, .rescol = 3, .plevel = 0}, ped);
  });
  EXPECT_EQ(out,
            "\n"
            " Age-at-onset   Failed  Riskset   H(t)   S(t)    ase\n"
            " ---------------------------------------------------\n"
            "       1.0000        1        3 0.3333 0.6667 0.2722\n"
            "       3.0000        1        1 1.3333 0.0000 0.0000\n"
            "\n"
            " H(t) = Nelson-Aalen estimator of integrated hazard\n"
            " S(t) = Kaplan-Meier estimator of survivor function\n"
            "\n"
            "    2 affecteds and     1 unaffecteds used\n");
  EXPECT_NEAR(ped_class::plocus_el(ped, 1, 3), 0.9295, 5e-5);
  EXPECT_NEAR(ped_class::plocus_el(ped, 2, 3), -0.8165, 5e-5);
  EXPECT_NEAR(ped_class::plocus_el(ped, 3, 3), -0.3022, 5e-5);
}

TEST(Prodlim, ResidualEdgesAndMembersLeftOut) {
  // H = 1 at a failure gives 0; a censoring before any failure 0; a time
  // without an outcome gets the missing value, not a residual.
  ped_class::Ped_data ped = records({{0.5, 1}, {1, 2}, {2, basics::missing_real}, {4, 2}});
  const std::string out = capture([&] {
    survival::prodlim({.timecol = 1, .censcol = 2, .residuals = true, .rescol = 3, .plevel = -1}, ped);
  });
  // plevel -1: the last row with failures only.
  EXPECT_NE(out.find("       4.0000        1        1 1.5000 0.0000 0.0000\n"), std::string::npos);
  EXPECT_EQ(out.find("1.0000        1"), std::string::npos);
  EXPECT_EQ(ped_class::plocus_el(ped, 1, 3), 0.0);  // -sqrt(2 * 0)
  EXPECT_NEAR(ped_class::plocus_el(ped, 2, 3), std::sqrt(-2.0 * (0.5 + std::log(0.5))), 1e-12);
  EXPECT_EQ(ped_class::plocus_el(ped, 3, 3), basics::missing_real);
  // At 4: H = 1/2 + 1 = 3/2, M = -1/2.
  EXPECT_NEAR(ped_class::plocus_el(ped, 4, 3), -std::sqrt(-2.0 * (-0.5 + std::log(1.5))), 1e-12);
}

TEST(Prodlim, AgreesWithSurvfit) {
  if (!rpeer::have_r("survival")) GTEST_SKIP() << "R with survival not installed";
  std::mt19937 gen(5);
  std::exponential_distribution<double> e(0.3);
  std::bernoulli_distribution cens(0.3);
  std::vector<std::pair<double, double>> r;
  std::ostringstream t, s;
  for (int i = 0; i < 50; ++i) {
    r.push_back({std::ceil(e(gen) * 3.0), cens(gen) ? 1.0 : 2.0});
    t << (i ? "," : "") << r.back().first;
    s << (i ? "," : "") << (r.back().second == 2.0 ? 1 : 0);
  }
  ped_class::Ped_data ped = records(r);
  const std::string out = capture([&] { survival::prodlim({.timecol = 1, .censcol = 2, .plevel = 0}, ped); });
  // Rows: time, d, n, H, S, ase; compare S and ase with survfit (its
  // std.err is that of log S).
  std::istringstream in(out);
  std::string line;
  std::vector<std::vector<double>> rows;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    std::vector<double> v;
    double x;
    while (l >> x) v.push_back(x);
    if (v.size() == 6) rows.push_back(v);
  }
  const std::string rs = kvtest::command_output(
      "Rscript -e 'library(survival); f <- survfit(Surv(c(" + t.str() + "), c(" + s.str() +
      ")) ~ 1); k <- f$n.event > 0; cat(sprintf(\"%.4f %.4f %.4f %.4f\", f$time[k], cumsum(f$n.event / f$n.risk)[k], f$surv[k], (f$surv * f$std.err)[k]), sep=\"\\n\")' 2>/dev/null");
  std::istringstream rin(rs);
  std::size_t j = 0;
  while (std::getline(rin, line) && j < rows.size()) {
    std::istringstream l(line);
    double tt, h, sv, se;
    l >> tt >> h >> sv >> se;
    EXPECT_NEAR(rows[j][0], tt, 1e-9);
    EXPECT_NEAR(rows[j][3], h, 1.01e-4);
    EXPECT_NEAR(rows[j][4], sv, 1.01e-4);
    EXPECT_NEAR(rows[j][5], se, 1.01e-4);
    ++j;
  }
  EXPECT_EQ(j, rows.size());
  EXPECT_GT(rows.size(), 5u);
}

}  // namespace
