// Conditional logistic regression: the exact conditional fit on small
// designs worked by hand, against a brute-force fit that enumerates every
// subset, and against R's clogit; the strata of sibships, pedigrees and a
// variable; the reports of `clr` and the lines of `sdt`; and the share of
// small P-values on data without any effect.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"
#include "common/r_peer.hpp"
#include "common/null_table.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "association/condlogit.hpp"
#include "dataset/allele_frequencies.hpp"
#include "dataset/locus_types.hpp"
#include "foundations/basics.hpp"
#include "foundations/status.hpp"
#include "numerics/as164_class.hpp"
#include "numerics/markerscan.hpp"
#include "numerics/statfuns.hpp"

namespace {

using kvtest::capture;
using pedfix::Family;
using pedfix::female;
using pedfix::Genotype;
using pedfix::male;
using pedfix::Member;
using pedfix::X;

constexpr double miss = basics::missing_real;

// One stratum: its case rows and its control rows.
struct Stratum {
  std::vector<std::vector<double>> cases, controls;
};

condlogit::Design design(const std::vector<Stratum>& strata, std::int32_t k) {
  condlogit::Design d;
  d.k = k;
  d.ncase.assign(1, 0);
  d.ncontrol.assign(1, 0);
  d.x.assign(1, 0.0);
  for (const Stratum& s : strata) {
    ++d.nstrata;
    d.ncase.push_back(static_cast<std::int32_t>(s.cases.size()));
    d.ncontrol.push_back(static_cast<std::int32_t>(s.controls.size()));
    for (const auto* rows : {&s.cases, &s.controls})
      for (const auto& r : *rows) {
        ++d.nrows;
        d.x.insert(d.x.end(), r.begin(), r.end());
      }
  }
  // Element (r, c) at (r - 1) k + c: the rows follow slot 0.
  return d;
}

struct Fitted {
  condlogit::Fit fit;
  int status = 0;
};
Fitted fit(const condlogit::Design& d, std::int32_t plevel = 0) {
  Fitted f;
  condlogit::Fit_work w;
  f.status = condlogit::logccs(d, f.fit, w, plevel);
  return f;
}

// Strata of a case with x = 1 and a control with x = 0 (n_up of them) and
// the other way round (n_down), one column.
std::vector<Stratum> pairs(int n_up, int n_down) {
  std::vector<Stratum> s;
  for (int i = 0; i < n_up; ++i) s.push_back({{{1.0}}, {{0.0}}});
  for (int i = 0; i < n_down; ++i) s.push_back({{{0.0}}, {{1.0}}});
  return s;
}

// The fit of matched pairs worked by hand: the likelihood is
// e^(a b) / (1 + e^b)^(a + c) with a pairs one way and c the other, so b =
// ln(a/c), var = 1/((a + c) p (1 - p)) with p = a/(a + c), 2(l - l0) =
// 2(a ln a + c ln c - (a + c) ln(a + c) + (a + c) ln 2), score
// (a - (a + c)/2)^2 / ((a + c)/4).
TEST(Logccs, MatchedPairsAsWorkedByHand) {
  struct Case {
    int a, c;
  };
  for (const Case t : {Case{2, 1}, Case{5, 1}, Case{3, 4}}) {
    const Fitted f = fit(design(pairs(t.a, t.c), 1));
    ASSERT_EQ(f.status, status::ok);
    const double n = t.a + t.c, p = t.a / n;
    EXPECT_NEAR(f.fit.beta[1], std::log(static_cast<double>(t.a) / t.c), 1e-8) << t.a << ":" << t.c;
    EXPECT_NEAR(f.fit.cov[1], 1.0 / (n * p * (1.0 - p)), 1e-7);
    EXPECT_NEAR(f.fit.lrts,
                2.0 * (t.a * std::log(t.a) + t.c * std::log(t.c) - n * std::log(n) + n * std::log(2.0)),
                1e-9);
    EXPECT_NEAR(f.fit.score, (t.a - n / 2) * (t.a - n / 2) / (n / 4), 1e-12);
  }
  // The two designs of the command's examples, in their printed digits.
  const Fitted f = fit(design(pairs(2, 1), 1));
  EXPECT_NEAR(f.fit.lrts, 0.3398, 5e-5);
  EXPECT_NEAR(std::sqrt(f.fit.cov[1]), 1.2247, 5e-5);
  const Fitted g = fit(design(pairs(5, 1), 1));
  const double z = g.fit.beta[1] / std::sqrt(g.fit.cov[1]);
  EXPECT_NEAR(z, 1.4692, 5e-5);
  EXPECT_NEAR(2.0 * statfuns::zp(z), 0.1416, 5e-4);
}

// Two cases and one control: three subsets per stratum.  Stratum A has
// cases x = 1, 0 and control 0 (subset sums 1, 1, 0: L = e^b/(2e^b + 1)),
// stratum B cases 0, 0 and control 1 (sums 0, 1, 1: L = 1/(1 + 2e^b)).  The
// product e^b/(1 + 2e^b)^2 is largest at e^b = 1/2: b = -ln 2, and there
// each stratum's sum has variance 1/4, so var b = 2; 2(l - l0) = 2(2 ln 3 -
// 3 ln 2); at b = 0 the score is -1/3 and the information 4/9: score 1/4.
TEST(Logccs, TwoCasesAndAControlVisitThreeSubsets) {
  const Fitted f = fit(design({{{{1.0}, {0.0}}, {{0.0}}}, {{{0.0}, {0.0}}, {{1.0}}}}, 1));
  ASSERT_EQ(f.status, status::ok);
  EXPECT_NEAR(f.fit.beta[1], -std::log(2.0), 1e-8);
  EXPECT_NEAR(f.fit.cov[1], 2.0, 1e-7);
  EXPECT_NEAR(f.fit.lrts, 2.0 * (2.0 * std::log(3.0) - 3.0 * std::log(2.0)), 1e-9);
  EXPECT_NEAR(f.fit.score, 0.25, 1e-12);
}

// Two covariates, each constant within the strata where the other varies:
// the likelihood falls apart into the two pair designs, each with its own
// coefficient, no covariance between them, and the statistics add.  The
// constant 7 in the other column also shows that a shift of a stratum's
// rows changes nothing.
TEST(Logccs, SeparateCovariatesFitAsTheirOwnDesigns) {
  std::vector<Stratum> s;
  for (const Stratum& p : pairs(2, 1)) s.push_back({{{p.cases[0][0], 7.0}}, {{p.controls[0][0], 7.0}}});
  for (const Stratum& p : pairs(5, 1)) s.push_back({{{-3.0, p.cases[0][0]}}, {{-3.0, p.controls[0][0]}}});
  const Fitted f = fit(design(s, 2));
  ASSERT_EQ(f.status, status::ok);
  const Fitted a = fit(design(pairs(2, 1), 1)), b = fit(design(pairs(5, 1), 1));
  EXPECT_NEAR(f.fit.beta[1], std::log(2.0), 1e-8);
  EXPECT_NEAR(f.fit.beta[2], std::log(5.0), 1e-8);
  EXPECT_NEAR(f.fit.cov[1], a.fit.cov[1], 1e-7);
  EXPECT_NEAR(f.fit.cov[2], 0.0, 1e-9);
  EXPECT_NEAR(f.fit.cov[3], b.fit.cov[1], 1e-7);
  EXPECT_NEAR(f.fit.lrts, a.fit.lrts + b.fit.lrts, 1e-8);
  EXPECT_NEAR(f.fit.score, a.fit.score + b.fit.score, 1e-10);
}

// The same fit by brute force: every m-subset of a stratum by bit mask,
// Newton steps by Gaussian elimination until the steps vanish.
struct Reference {
  std::vector<double> beta, cov;  // 0-based, cov k x k
  double lrts = 0.0, score = 0.0;
};

void loglik(const std::vector<Stratum>& strata, std::int32_t k, const std::vector<double>& b,
            double& l, std::vector<double>& g, std::vector<double>& info) {
  l = 0.0;
  g.assign(static_cast<std::size_t>(k), 0.0);
  info.assign(static_cast<std::size_t>(k * k), 0.0);
  for (const Stratum& s : strata) {
    std::vector<std::vector<double>> rows = s.cases;
    rows.insert(rows.end(), s.controls.begin(), s.controls.end());
    const int n = static_cast<int>(rows.size()), m = static_cast<int>(s.cases.size());
    double d = 0.0, lc = 0.0;
    std::vector<double> v(static_cast<std::size_t>(k), 0.0), w(static_cast<std::size_t>(k * k), 0.0);
    for (unsigned mask = 0; mask < (1u << n); ++mask) {
      if (__builtin_popcount(mask) != m) continue;
      std::vector<double> x(static_cast<std::size_t>(k), 0.0);
      for (int r = 0; r < n; ++r)
        if (mask & (1u << r))
          for (int c = 0; c < k; ++c) x[c] += rows[r][c];
      double eta = 0.0;
      for (int c = 0; c < k; ++c) eta += x[c] * b[c];
      const double e = std::exp(eta);
      d += e;
      for (int i = 0; i < k; ++i) {
        v[i] += e * x[i];
        for (int j = 0; j < k; ++j) w[i * k + j] += e * x[i] * x[j];
      }
      if (mask == (1u << m) - 1) {
        lc = eta;
        for (int c = 0; c < k; ++c) g[c] += x[c];
      }
    }
    l += lc - std::log(d);
    for (int i = 0; i < k; ++i) {
      g[i] -= v[i] / d;
      for (int j = 0; j < k; ++j) info[i * k + j] += w[i * k + j] / d - v[i] * v[j] / (d * d);
    }
  }
}

// Solves a x = y (k x k) in place, the inverse of a into inv.
void solve(std::vector<double> a, std::int32_t k, std::vector<double>& inv) {
  inv.assign(static_cast<std::size_t>(k * k), 0.0);
  for (int i = 0; i < k; ++i) inv[i * k + i] = 1.0;
  for (int c = 0; c < k; ++c) {
    int piv = c;
    for (int r = c + 1; r < k; ++r)
      if (std::fabs(a[r * k + c]) > std::fabs(a[piv * k + c])) piv = r;
    for (int j = 0; j < k; ++j) {
      std::swap(a[c * k + j], a[piv * k + j]);
      std::swap(inv[c * k + j], inv[piv * k + j]);
    }
    const double p = a[c * k + c];
    for (int j = 0; j < k; ++j) {
      a[c * k + j] /= p;
      inv[c * k + j] /= p;
    }
    for (int r = 0; r < k; ++r) {
      if (r == c) continue;
      const double f = a[r * k + c];
      for (int j = 0; j < k; ++j) {
        a[r * k + j] -= f * a[c * k + j];
        inv[r * k + j] -= f * inv[c * k + j];
      }
    }
  }
}

Reference reference(const std::vector<Stratum>& strata, std::int32_t k) {
  Reference r;
  r.beta.assign(static_cast<std::size_t>(k), 0.0);
  double l = 0.0, l0 = 0.0;
  std::vector<double> g, info, inv;
  for (int t = 0; t < 200; ++t) {
    loglik(strata, k, r.beta, l, g, info);
    solve(info, k, inv);
    double size = 0.0, gs = 0.0;
    for (int i = 0; i < k; ++i) {
      double s = 0.0;
      for (int j = 0; j < k; ++j) s += inv[i * k + j] * g[j];
      r.beta[i] += s;
      gs += g[i] * s;
      size += std::fabs(s);
    }
    if (t == 0) {
      l0 = l;
      r.score = gs;
    }
    if (size < 1e-13) break;
  }
  loglik(strata, k, r.beta, l, g, info);
  solve(info, k, r.cov);
  r.lrts = 2.0 * (l - l0);
  return r;
}

// Random designs: strata of 2 to 7 rows with 1 to n - 1 cases, k columns
// of normal values (one of them a count 0..2).
std::vector<Stratum> random_strata(std::mt19937& gen, int nstrata, std::int32_t k) {
  std::normal_distribution<double> z(0.0, 1.0);
  std::uniform_int_distribution<int> size(2, 7), count(0, 2);
  std::vector<Stratum> s;
  for (int t = 0; t < nstrata; ++t) {
    const int n = size(gen);
    const int m = std::uniform_int_distribution<int>(1, n - 1)(gen);
    Stratum st;
    for (int r = 0; r < n; ++r) {
      std::vector<double> row;
      for (int c = 0; c < k; ++c) row.push_back(c == 0 ? count(gen) : z(gen));
      (r < m ? st.cases : st.controls).push_back(row);
    }
    s.push_back(st);
  }
  return s;
}

TEST(Logccs, AgreesWithEveryMaskEnumerated) {
  std::mt19937 gen(20261228);
  for (std::int32_t k = 1; k <= 3; ++k) {
    for (int rep = 0; rep < 4; ++rep) {
      const auto s = random_strata(gen, 25, k);
      const Fitted f = fit(design(s, k));
      ASSERT_EQ(f.status, status::ok) << "k " << k << " rep " << rep;
      const Reference r = reference(s, k);
      for (int i = 1; i <= k; ++i) {
        EXPECT_NEAR(f.fit.beta[i], r.beta[i - 1], 1e-6) << "k " << k << " rep " << rep;
        for (int j = 1; j <= i; ++j)
          EXPECT_NEAR(f.fit.cov[i * (i - 1) / 2 + j], r.cov[(i - 1) * k + (j - 1)], 1e-6);
      }
      EXPECT_NEAR(f.fit.lrts, r.lrts, 1e-7);
      EXPECT_NEAR(f.fit.score, r.score, 1e-9);
    }
  }
}

TEST(Logccs, PooledStrataFitAsTheStrataThemselves) {
  // Repeated strata (pairs, and a two-case stratum three times) pool into
  // one each, weighted by their number; a stratum of the same rows in
  // another order stays apart.
  std::mt19937 gen(3);
  auto s = pairs(4, 3);
  const Stratum two{{{1.0, 0.5}, {0.0, -1.0}}, {{2.0, 0.25}}};
  const Stratum swapped{{{0.0, -1.0}, {1.0, 0.5}}, {{2.0, 0.25}}};
  for (Stratum& p : s) {
    p.cases[0].push_back(0.5);
    p.controls[0].push_back(0.5);
  }
  for (const Stratum& t : {two, two, swapped, two}) s.push_back(t);
  const auto extra = random_strata(gen, 5, 2);
  s.insert(s.end(), extra.begin(), extra.end());
  const condlogit::Design d = design(s, 2);
  condlogit::Design pooled;
  condlogit::Pool_work w;
  condlogit::pool_strata(d, pooled, w);
  EXPECT_EQ(pooled.nstrata, 2 + 2 + 5);
  EXPECT_EQ(pooled.weight, (std::vector<std::int32_t>{0, 4, 3, 3, 1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(pooled.ncase[3], 2);
  EXPECT_EQ(pooled.ncontrol[3], 1);
  const Fitted a = fit(d), b = fit(pooled);
  ASSERT_EQ(a.status, status::ok);
  ASSERT_EQ(b.status, status::ok);
  for (int i = 1; i <= 2; ++i) EXPECT_NEAR(a.fit.beta[i], b.fit.beta[i], 1e-10);
  for (int e = 1; e <= 3; ++e) EXPECT_NEAR(a.fit.cov[e], b.fit.cov[e], 1e-10);
  EXPECT_NEAR(a.fit.lrts, b.fit.lrts, 1e-10);
  EXPECT_NEAR(a.fit.score, b.fit.score, 1e-10);
  // Pooling a pooled design adds the weights.
  condlogit::Design twice;
  condlogit::pool_strata(pooled, twice, w);
  EXPECT_EQ(twice.weight, pooled.weight);
}

TEST(Logccs, CountsSubsetsExactly) {
  struct Case {
    int n, m;
    double c;
  };
  for (const Case t : {Case{4, 2, 6}, Case{3, 1, 3}, Case{5, 0, 1}, Case{5, 5, 1}, Case{5, 6, 0},
                       Case{27, 13, 20058300}, Case{26, 13, 10400600}, Case{60, 30, 118264581564861424.0}})
    EXPECT_EQ(condlogit::subsets(t.n, t.m), t.c) << t.n << " " << t.m;
}

TEST(Logccs, RefusesAStratumOfTooManySubsets) {
  Stratum big;
  for (int r = 0; r < 27; ++r) (r < 13 ? big.cases : big.controls).push_back({r % 2 == 0 ? 1.0 : 0.0});
  auto s = pairs(2, 1);
  s.push_back(big);
  s.push_back(pairs(1, 0)[0]);
  const Fitted f = fit(design(s, 1));
  EXPECT_EQ(f.status, status::too_large);
  EXPECT_EQ(f.fit.refused, 4);
  EXPECT_EQ(f.fit.subsets, 20058300.0);
  EXPECT_EQ(f.fit.beta[1], 0.0);
  EXPECT_EQ(f.fit.lrts, 0.0);
  EXPECT_EQ(f.fit.score, 0.0);
}

TEST(Logccs, ReportsTroubleAndKeepsWhatCanBeFitted) {
  // A second column constant within every stratum carries no information:
  // the generalised inverse still fits the first.
  std::vector<Stratum> s;
  for (const Stratum& p : pairs(2, 1)) s.push_back({{{p.cases[0][0], 1.0}}, {{p.controls[0][0], 1.0}}});
  const Fitted f = fit(design(s, 2));
  EXPECT_EQ(f.status, status::singular);
  EXPECT_NEAR(f.fit.beta[1], std::log(2.0), 1e-8);
  EXPECT_NEAR(f.fit.beta[2], 0.0, 1e-12);
  EXPECT_NEAR(f.fit.cov[1], 1.5, 1e-7);
  // A value that is not a number: nothing is fitted, score 0.
  auto d = design(pairs(2, 1), 1);
  d.x[1] = std::nan("");
  const Fitted g = fit(d);
  EXPECT_EQ(g.status, status::not_a_number);
  EXPECT_EQ(g.fit.beta[1], 0.0);
  EXPECT_EQ(g.fit.cov[1], 0.0);
  EXPECT_EQ(g.fit.lrts, 0.0);
  EXPECT_EQ(g.fit.score, 0.0);
  const std::string out = capture([&] { (void)fit(d, 2); });
  EXPECT_EQ(out, "NOTE:  Error evaluating likelihood at iteration 1.\n");
}

TEST(Logccs, PrintsItsIterationsAtPlevelTwo) {
  const std::string out = capture([&] { (void)fit(design(pairs(2, 1), 1), 2); });
  EXPECT_EQ(out,
            "  Iteration   1 LLik=     -2.079442\n"
            "  Iteration   2 LLik=     -1.909777\n"
            "  Iteration   3 LLik=     -1.909543\n"
            "  Iteration   4 LLik=     -1.909543\n");
}

// R's exact conditional likelihood (survival::clogit, method "exact") on
// unequal sibships with three covariates.
TEST(Logccs, AgreesWithR) {
  if (!rpeer::have_r("survival")) GTEST_SKIP() << "R with the survival package is not installed";
  std::mt19937 gen(77);
  const std::int32_t k = 3;
  const auto s = random_strata(gen, 40, k);
  std::ostringstream csv;
  csv.precision(17);
  csv << "s,y,x1,x2,x3\n";
  for (std::size_t t = 0; t < s.size(); ++t)
    for (const auto* rows : {&s[t].cases, &s[t].controls})
      for (const auto& r : *rows)
        csv << t + 1 << "," << (rows == &s[t].cases ? 1 : 0) << "," << r[0] << "," << r[1] << "," << r[2] << "\n";
  const std::string path = "clogit_" + std::to_string(getpid()) + ".csv";
  kvtest::write_file(path, csv.str());
  const std::vector<double> r = rpeer::run(
      "suppressMessages(library(survival))\n"
      "d <- read.csv('" + path + "')\n"
      "f <- clogit(y ~ x1 + x2 + x3 + strata(s), data = d, method = 'exact')\n"
      "cat(coef(f), sqrt(diag(vcov(f))), 2 * diff(f$loglik), f$score, sep = '\\n')\n");
  std::remove(path.c_str());
  ASSERT_EQ(r.size(), 8u);
  const Fitted f = fit(design(s, k));
  ASSERT_EQ(f.status, status::ok);
  for (int i = 1; i <= k; ++i) {
    EXPECT_NEAR(f.fit.beta[i], r[i - 1], 1e-6) << i;
    EXPECT_NEAR(std::sqrt(f.fit.cov[i * (i + 1) / 2]), r[k + i - 1], 1e-6) << i;
  }
  EXPECT_NEAR(f.fit.lrts, r[6], 1e-6);
  EXPECT_NEAR(f.fit.score, r[7], 1e-6);
}

// ---------------------------------------------------------------------------
// Strata.
// ---------------------------------------------------------------------------

struct Strata_case {
  std::string what;
  std::int32_t code;
  std::vector<std::vector<std::int32_t>> strata;  // dataset indices
};

// Pedigree 1: founders 1-3, children 4 (1x2), 5 (1x3), 6 (1x2), 7 (1x2);
// pedigree 2 (members 8-11): founders 8, 9, children 10, 11 with every
// member left out; pedigree 3 (12-15) inactive; pedigree 4 (16-19):
// founders 16, 17 and children 18, 19.  Member 7 and the founder 16 are
// left out.  Values (column 1): 4 -> 3, 5 -> 1, 6 -> missing, 2 -> 3, 18
// -> 2, 19 -> 1, 1 -> 1, everybody else missing.
ped_class::Ped_data strata_pedigrees() {
  auto member = [](std::int32_t fa, std::int32_t mo, double v) {
    return Member(fa, mo, male, {}, {v});
  };
  std::vector<Family> fams = {
      Family(3, {member(0, 0, 1), member(0, 0, 3), member(0, 0, miss), member(1, 2, 3), member(1, 3, 1),
                 member(1, 2, miss), member(1, 2, miss)}),
      Family(2, {member(0, 0, miss), member(0, 0, miss), member(1, 2, miss), member(1, 2, miss)}),
      Family(2, {member(0, 0, 5), member(0, 0, 5), member(1, 2, 5), member(1, 2, 5)}, 0),
      Family(2, {member(0, 0, miss), member(0, 0, miss), member(1, 2, 2), member(1, 2, 1)})};
  ped_class::Ped_data ped = pedfix::build(fams, 0, 1);
  for (std::int32_t i = 1; i <= ped.nobs; ++i) ped.untyped[static_cast<std::size_t>(i)] = 0;
  for (const std::int32_t i : {7, 8, 9, 10, 11, 16}) ped.untyped[static_cast<std::size_t>(i)] = 1;
  return ped;
}

TEST(Getstrata, SibshipsPedigreesAndValues) {
  ped_class::Ped_data ped = strata_pedigrees();
  const std::vector<Strata_case> cases = {
      // Half-sibs in turn: each run of one pair of parents is a sibship.
      {"sibships", condlogit::by_sibship, {{4}, {5}, {6}, {18, 19}}},
      // A pedigree of nobody selected gives an empty stratum.
      {"pedigrees", condlogit::by_pedigree, {{1, 2, 3, 4, 5, 6}, {}, {17, 18, 19}}},
      // Ascending values; missing values and the inactive pedigree left out.
      {"values", 1, {{1, 5, 19}, {18}, {2, 4}}},
  };
  condlogit::Strata s;
  for (const Strata_case& c : cases) {
    condlogit::getstrata(c.code, ped, s);
    ASSERT_EQ(s.nstrata, static_cast<std::int32_t>(c.strata.size())) << c.what;
    ASSERT_EQ(s.start[0], 0) << c.what;
    for (std::size_t t = 1; t <= c.strata.size(); ++t) {
      std::vector<std::int32_t> got(s.members.begin() + s.start[t - 1] + 1, s.members.begin() + s.start[t] + 1);
      EXPECT_EQ(got, c.strata[t - 1]) << c.what << " stratum " << t;
    }
  }
  // A second call refills the arrays.
  condlogit::getstrata(condlogit::by_sibship, ped, s);
  condlogit::getstrata(condlogit::by_sibship, ped, s);
  EXPECT_EQ(s.nstrata, 4);
  EXPECT_EQ(s.start[4], 5);
}

// ---------------------------------------------------------------------------
// clreg: the dataset, the report and the summary line.
// ---------------------------------------------------------------------------

// A locus table of its own: marker "m" (allele columns 1-2), affection
// trait "aff" (value column 1), quantitative "z" (column 2), categorical
// "grp" (column 3).
struct Table {
  std::vector<std::string> loc{"", "m", "aff", "z", "grp"};
  std::vector<std::int32_t> loctyp{0, locus_types::marker, locus_types::affection,
                                   locus_types::quantitative, locus_types::categorical};
  std::vector<std::int32_t> locpos{0, 1, 1, 2, 3};
  std::vector<std::string> locnotes{"", "", "", "", ""};
  locus_data::Locus_view view() const { return {4, loc, loctyp, locpos, locnotes}; }
};
constexpr std::int32_t m_ = 1, aff_ = 2, z_ = 3, grp_ = 4;

// A sibship of two: untyped parents, a case and a control child, both
// children with the value grp.
Family sibpair(Genotype g_case, Genotype g_control, double grp = 1.0) {
  return Family(2, {Member(0, 0, male, {{X, X}}, {miss, miss, miss}),
                    Member(0, 0, female, {{X, X}}, {miss, miss, miss}),
                    Member(1, 2, female, {g_case}, {2.0, 0.5, grp}),
                    Member(1, 2, male, {g_control}, {1.0, -0.5, grp})});
}

std::vector<Family> sibpairs(int up, int down) {
  std::vector<Family> f;
  for (int i = 0; i < up; ++i) f.push_back(sibpair({1, 2}, {1, 1}));
  for (int i = 0; i < down; ++i) f.push_back(sibpair({1, 1}, {1, 2}));
  return f;
}

struct Clr_run {
  std::string out;
  condlogit::Clr_result res;
  double lik = -1.0, pval = -1.0;
  std::int32_t npar = -1;
  std::array<double, 4> statval{};
};

Clr_run clreg(ped_class::Ped_data& ped, int mode, std::vector<std::int32_t> list, std::int32_t strat,
          std::int32_t plevel) {
  const Table t;
  alleles_class::Allele_data a;
  freq(1, locus_types::marker, 0, ped, a);
  Clr_run r;
  const std::int32_t n = static_cast<std::int32_t>(list.size());
  list.insert(list.begin(), 0);
  const condlogit::Clr_options o{.mode = mode, .strat = strat, .marker = list[1] == m_ ? m_ : basics::missing,
                                 .plevel = plevel};
  r.out = capture([&] {
    r.res = condlogit::clreg(o, n, list, t.view(), a, ped, {r.lik, r.npar, r.statval, r.pval});
  });
  return r;
}

const std::string title =
    "\n"
    "----------------------------------------------------------------\n"
    " Conditional logistic regression analysis of trait \"aff\"\n"
    "----------------------------------------------------------------\n"
    "\n";

TEST(Clreg, ReportOfThreeSibships) {
  auto ped = pedfix::build(sibpairs(2, 1), 1, 3);
  const Clr_run r = clreg(ped, 1, {m_, aff_}, condlogit::by_sibship, 0);
  EXPECT_EQ(r.out, title +
                       "Stratum variable: Sibship\n"
                       "\n"
                       "    Variable         Beta    Stand Error        t-Value\n"
                       "  -----------------------------------------------------\n"
                       "  m*2              0.6931         1.2247         0.5660 .  \n"
                       "\n"
                       "No. usable observations =      6 (100.0%)\n"
                       "    Number of affecteds =      3\n"
                       "  Number of unaffecteds =      3 (1 : 1.0)\n"
                       "       Number of strata =      3\n"
                       "       Conditional LRTS =    0.3398    \n"
                       "     Degrees of freedom =      1\n"
                       "     Asymptotic P-value =    0.5599    \n"
                       "             Score test =    0.3333     (P=0.5637)\n");
  EXPECT_EQ(r.npar, 1);
  EXPECT_EQ(r.lik, 0.0);
  EXPECT_NEAR(r.statval[1], std::log(2.0), 1e-8);
  EXPECT_NEAR(r.statval[2], 1.5, 1e-7);
  EXPECT_NEAR(r.pval, statfuns::chip(1.0 / 3.0, 1), 1e-12);
  EXPECT_NEAR(as164_class::b[1], std::log(2.0), 1e-8);
  EXPECT_NEAR(as164_class::cov[1], 1.5, 1e-7);
  // The selection: the children, not their untyped parents.
  EXPECT_EQ(ped.untyped[1], 1);
  EXPECT_EQ(ped.untyped[3], 0);
}

TEST(Clreg, FlagsTheTwoTailedPOfACoefficient) {
  auto ped = pedfix::build(sibpairs(5, 1), 1, 3);
  const Clr_run r = clreg(ped, 1, {m_, aff_}, condlogit::by_sibship, 0);
  // |b|/SE = ln 5 / sqrt(1.2) = 1.4692: one tail 0.071 would flag "+",
  // both tails 0.142 flag ".".
  EXPECT_TRUE(pedbuilder::lines(r.out).size() > 9);
  EXPECT_EQ(pedbuilder::lines(r.out)[9], "  m*2              1.6094         1.0954         1.4692 .  ");
  EXPECT_NEAR(r.statval[1], std::log(5.0), 1e-8);
  EXPECT_NEAR(r.res.p_score, statfuns::chip(8.0 / 3.0, 1), 1e-12);
}

TEST(Clreg, StrataByPedigreeAndByVariable) {
  // The sibships again, plus a pedigree of untyped members only and a
  // third child valued 0 (neither case nor control): by pedigree the empty
  // stratum changes nothing but the share of the members used.
  auto fams = sibpairs(2, 1);
  fams[0].m.push_back(Member(1, 2, male, {{1, 2}}, {0.0, 0.0, 1.0}));
  fams[2].m[2].t[2] = fams[2].m[3].t[2] = 2.0;
  fams.push_back(Family(2, {Member(0, 0, male, {{X, X}}, {miss}), Member(0, 0, female, {{X, X}}, {miss}),
                            Member(1, 2, male, {{X, X}}, {2.0})}));
  auto ped = pedfix::build(fams, 1, 3);
  const Clr_run p = clreg(ped, 1, {m_, aff_}, condlogit::by_pedigree, 0);
  EXPECT_NE(p.out.find("Stratum variable: Pedigree\n"), std::string::npos);
  EXPECT_NE(p.out.find("No. usable observations =      6 ( 85.7%)\n"), std::string::npos);
  EXPECT_NE(p.out.find("       Number of strata =      3\n"), std::string::npos);
  EXPECT_NEAR(p.res.lrts, 2.0 * (5.0 * std::log(2.0) - 3.0 * std::log(3.0)), 1e-8);
  // By the values of grp: stratum 1 (grp 1) the two sibships with case
  // 1/2, control 1/1 (cases x = 1, 1, controls 0, 0: subset sums 2, 1 four
  // times, 0), stratum 2 (grp 2) the other.  At b = 0 the gradient is
  // (2 - 1) + (0 - 1/2) and the information 1/3 + 1/4: score 3/7.
  const Clr_run g = clreg(ped, 1, {m_, aff_}, grp_, 0);
  EXPECT_NE(g.out.find("Stratum variable: \"grp\"\n"), std::string::npos);
  EXPECT_EQ(g.res.strata, 2);
  EXPECT_EQ(g.res.rows, 6);
  EXPECT_EQ(g.res.members, 7);
  EXPECT_NEAR(g.res.score, 3.0 / 7.0, 1e-12);
  EXPECT_NE(g.out.find("             Score test =    0.4286     (P=0.5127)\n"), std::string::npos);
}

TEST(Clreg, LabelsOfEveryKindOfVariable) {
  // A three-allele marker, a quantitative covariate and a categorical one
  // of three levels: columns m*2, m*3, z, grp*2, grp*3.
  std::vector<Family> fams;
  std::mt19937 gen(5);
  for (int f = 0; f < 30; ++f) {
    auto draw = [&] { return Genotype{1 + static_cast<int>(gen() % 2), 2 + static_cast<int>(gen() % 2)}; };
    Family fam = sibpair(draw(), draw(), 1.0 + static_cast<double>(f % 3));
    fam.m[2].t[1] = static_cast<double>(gen() % 100) / 50.0;
    fam.m[3].t[1] = static_cast<double>(gen() % 100) / 50.0;
    fam.m[3].t[2] = 1.0 + static_cast<double>((f + 1) % 3);
    fams.push_back(fam);
  }
  auto ped = pedfix::build(fams, 1, 3);
  const Clr_run r = clreg(ped, 1, {m_, z_, grp_, aff_}, condlogit::by_sibship, 0);
  const auto l = pedbuilder::lines(r.out);
  ASSERT_GT(l.size(), 14u);
  const std::string labels[] = {"  m*2       ", "  m*3       ", "  z         ", "  grp*2     ", "  grp*3     "};
  for (std::size_t c = 0; c < 5; ++c) EXPECT_EQ(l[9 + c].substr(0, 12), labels[c]) << l[9 + c];
  EXPECT_EQ(r.npar, 5);
  EXPECT_EQ(r.res.k, 5);
  EXPECT_EQ(r.res.rows, 60);
}

TEST(Clreg, ScanLinesAndTheirExceptions) {
  auto ped = pedfix::build(sibpairs(2, 1), 1, 3);
  const std::string name = "m";
  Clr_run r = clreg(ped, 2, {m_, aff_}, condlogit::by_sibship, 0);
  EXPECT_EQ(r.out, "m                         6      2        0.3 0.5599 0.5637 SDT   .  \n");
  r = clreg(ped, 2, {m_, aff_}, condlogit::by_sibship, -2);
  EXPECT_EQ(r.out, "m                         6      2        0.3 0.5599 0.5637 SDT   .  \n");
  // At plevel 1 the report, under its own head.
  r = clreg(ped, 2, {m_, aff_}, condlogit::by_sibship, 1);
  EXPECT_EQ(r.out.substr(0, 45), "\nSDT: \"m\"\n---------------------------\n\n    Va");
  // Without an informative sibship.
  auto trios = pedfix::build({sibpair({1, 2}, {1, 1})}, 1, 3);
  ped_class::plocus_el(trios, 4, 1) = 2.0;
  r = clreg(trios, 2, {m_, aff_}, condlogit::by_sibship, 0);
  EXPECT_EQ(r.out, "m                         0      2          -      -      - SDT \n");
  EXPECT_EQ(r.pval, 1.0);
  r = clreg(trios, 1, {m_, aff_}, condlogit::by_sibship, 0);
  EXPECT_EQ(r.out, title + "Stratum variable: Sibship\n\nNo usable observations.\n");
  EXPECT_EQ(r.pval, 1.0);
  EXPECT_EQ(r.npar, 0);
  // A sibship of 27, 13 of them affected: refused.
  std::vector<Member> big = {Member(0, 0, male, {{X, X}}, {miss}), Member(0, 0, female, {{X, X}}, {miss})};
  for (int c = 0; c < 27; ++c) big.push_back(Member(1, 2, male, {{1, 1 + c % 2}}, {c < 13 ? 2.0 : 1.0}));
  auto many = pedfix::build({Family(2, big)}, 1, 3);
  r = clreg(many, 2, {m_, aff_}, condlogit::by_sibship, 0);
  EXPECT_EQ(r.out,
            "ERROR: Stratum 1 has 20058300 subsets of its cases (more than 10000000); not fitted.\n"
            "m                        27      2          -      -      - SDT \n");
  EXPECT_EQ(r.res.status, status::too_large);
  EXPECT_EQ(r.pval, 1.0);
}

// Six sibships whose case carries allele 2 and whose control does not:
// the cases are separated and the conditional likelihood has no maximum,
// but the score test is taken at beta = 0, where the score and its
// information are finite whatever the alternative: each pair adds 1/2 to
// the score and 1/4 to the information, so the statistic is 6 on 1 df.
// `clr` says the fit has no estimate; the scan keeps the score P, and its
// report the note in place of the coefficients.
TEST(Clreg, ASeparatedMarkerKeepsItsScoreTestInTheScan) {
  auto ped = pedfix::build(sibpairs(6, 0), 1, 3);
  const Clr_run scan = clreg(ped, 2, {m_, aff_}, condlogit::by_sibship, -2);
  EXPECT_NEAR(scan.res.score, 6.0, 1e-9);
  EXPECT_NEAR(scan.pval, statfuns::chip(6.0, 1), 1e-12);
  EXPECT_NEAR(scan.res.p_score, scan.pval, 0.0);
  // Its report names the separation and shows no running-away estimate.
  const Clr_run shown = clreg(ped, 2, {m_, aff_}, condlogit::by_sibship, 1);
  EXPECT_NE(shown.out.find("NOTE:  The outcomes are separated"), std::string::npos) << shown.out;
  EXPECT_EQ(shown.out.find("Beta"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("             Score test =     6.000"), std::string::npos) << shown.out;
  const Clr_run fit = clreg(ped, 1, {m_, aff_}, condlogit::by_sibship, 0);
  EXPECT_EQ(fit.res.status, status::separated) << fit.out;
}

TEST(Clreg, AScanRecomputesWhatItKeepsWhenTheModelChanges) {
  // Within one scan the selection's trait part is kept; another list or
  // another dataset must not reuse it.
  auto ped = pedfix::build(sibpairs(5, 1), 1, 3);
  ped_class::plocus_el(ped, 3, 2) = miss;  // z missing for the first case
  auto other = pedfix::build(sibpairs(2, 1), 1, 3);
  const Clr_run alone = clreg(ped, 2, {m_, aff_}, condlogit::by_sibship, 0);
  const Clr_run with_z = clreg(ped, 2, {m_, z_, aff_}, condlogit::by_sibship, 0);
  const Clr_run small = clreg(other, 2, {m_, aff_}, condlogit::by_sibship, 0);
  EXPECT_EQ(with_z.res.rows, 10);  // the first sibship lost its case
  const markerscan::Scan_guard scan;
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(clreg(ped, 2, {m_, aff_}, condlogit::by_sibship, 0).out, alone.out);
    EXPECT_EQ(clreg(ped, 2, {m_, z_, aff_}, condlogit::by_sibship, 0).out, with_z.out);
    EXPECT_EQ(clreg(other, 2, {m_, aff_}, condlogit::by_sibship, 0).out, small.out);
  }
}

// ---------------------------------------------------------------------------
// No effect: the share of P-values below 0.05.
// ---------------------------------------------------------------------------

// Families of untyped parents and 2 to 4 children, a diallelic marker
// dropped from parents in Hardy-Weinberg proportions (allele 1 frequency
// 0.3), a normal covariate z and an affection status at random (half the
// children affected), none of them related to another.
ped_class::Ped_data null_sibships(int nfam, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::normal_distribution<double> z(0.0, 1.0);
  auto allele = [&] { return u(gen) < 0.3 ? 1 : 2; };
  std::vector<Family> fams;
  for (int f = 0; f < nfam; ++f) {
    const std::array<int, 4> par{allele(), allele(), allele(), allele()};
    std::vector<Member> m = {Member(0, 0, male, {{X, X}}, {miss, miss, miss}),
                             Member(0, 0, female, {{X, X}}, {miss, miss, miss})};
    const int kids = 2 + static_cast<int>(u(gen) * 3.0);
    for (int c = 0; c < kids; ++c) {
      int a = par[u(gen) < 0.5 ? 0 : 1], b = par[u(gen) < 0.5 ? 2 : 3];
      if (a > b) std::swap(a, b);
      m.push_back(Member(1, 2, u(gen) < 0.5 ? male : female, {{a, b}}, {u(gen) < 0.5 ? 2.0 : 1.0, z(gen), 1.0}));
    }
    fams.push_back(Family(2, m));
  }
  return pedfix::build(fams, 1, 3);
}

// P-values of replicates: what(run) of each.
template <class What>
std::vector<double> null_pvalues(int reps, int nfam, std::uint32_t seed, int mode, std::vector<std::int32_t> list,
                                 What what) {
  std::vector<double> p;
  for (int r = 0; r < reps; ++r) {
    auto ped = null_sibships(nfam, seed + static_cast<std::uint32_t>(r));
    const Clr_run run = clreg(ped, mode, list, condlogit::by_sibship, 0);
    p.push_back(what(run));
  }
  return p;
}

const nulltable::Row clr_lrts{"clr LRTS", "60 sibships of 2-4, 2 df", 0.035, 0.065, [] {
  return null_pvalues(3000, 60, 1000, 1, {m_, z_, aff_}, [](const Clr_run& r) { return r.res.p_lrt; });
}};
const nulltable::Row clr_score{"clr score", "60 sibships of 2-4, 2 df", 0.035, 0.065, [] {
  return null_pvalues(3000, 60, 1000, 1, {m_, z_, aff_}, [](const Clr_run& r) { return r.res.p_score; });
}};
// The marker's coefficient, both tails of |b|/SE (what statval holds).  The
// Wald test is conservative while sibships tell little about the marker
// (about 0.036 below 0.05 with 60 families): 200 of them.
const nulltable::Row clr_coef{"clr coefficient", "200 sibships of 2-4", 0.035, 0.065, [] {
  return null_pvalues(3000, 200, 5000, 1, {m_, z_, aff_}, [](const Clr_run& r) {
    return std::min(1.0, 2.0 * statfuns::zp(std::fabs(r.statval[1]) / std::sqrt(r.statval[2])));
  });
}};
const nulltable::Row sdt_p{"sdt", "60 sibships of 2-4", 0.035, 0.065, [] {
  return null_pvalues(3000, 60, 9000, 2, {m_, aff_}, [](const Clr_run& r) { return r.pval; });
}};

}  // namespace
