// The analysis of variance on simulated data: its fits against R's linear
// models on the same members, and the share of small asymptotic P-values
// when the trait has nothing to do with the marker.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"
#include "common/r_peer.hpp"

#include <unistd.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "association/anova.hpp"
#include "association/assoc.hpp"
#include "foundations/basics.hpp"
#include "foundations/rngs.hpp"

namespace {

using pedfix::Family;
using pedfix::female;
using pedfix::Genotype;
using pedfix::male;
using pedfix::Member;

const std::string name = "m                   ";

assoc::Settings settings(std::int32_t mode) {
  assoc::Settings s;
  s.traitcol = 1;
  s.mode = mode;
  s.iter = 0;
  s.mincnt = 20;
  s.ordstat = 10;
  return s;
}

// An allele drawn from cumulative frequencies.
template <typename Rng>
std::int32_t draw(Rng& gen, const std::vector<double>& p) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const double x = u(gen);
  double c = 0.0;
  for (std::size_t a = 0; a < p.size(); ++a) {
    c += p[a];
    if (x < c) return static_cast<std::int32_t>(a + 1);
  }
  return static_cast<std::int32_t>(p.size());
}

template <typename Rng>
Genotype founder(Rng& gen, const std::vector<double>& p) {
  std::int32_t a = draw(gen, p), b = draw(gen, p);
  if (a > b) std::swap(a, b);
  return {a, b};
}

// The value of the field after the "=" of the report line that starts with
// head.
double report_value(const std::string& out, const std::string& head) {
  for (const auto& l : kvtest::lines_of(out))
    if (l.rfind(head, 0) == 0) return std::stod(l.substr(head.size()));
  ADD_FAILURE() << "no line " << head;
  return 0.0;
}

// The asymptotic P of a summary line (its fifth field).
double summary_asy(const std::string& line) {
  std::istringstream w(line.substr(20));
  std::string n, q, lr, asy;
  w >> n >> q >> lr >> asy;
  return std::stod(asy);
}

TEST(AnovaPeer, FitsAgreeWithRLinearModels) {
  if (!rpeer::have_r()) GTEST_SKIP() << "Rscript is not installed: the comparison with R is skipped";
  // 80 unrelated members at a marker of three alleles; the trait has a
  // small dominant effect of allele 3.
  std::mt19937 gen(20261228u);
  std::normal_distribution<double> z(0.0, 1.0);
  const std::vector<double> p = {0.5, 0.3, 0.2};
  std::vector<Family> fams;
  std::ostringstream table;
  for (int k = 0; k < 80; ++k) {
    const Genotype g = founder(gen, p);
    const double y = 10.0 + z(gen) + (g.second == 3 ? 0.5 : 0.0);
    fams.push_back(Family(1, {Member(0, 0, male, {g}, {y})}));
    table.precision(17);
    table << g.first << ' ' << g.second << ' ' << y << '\n';
  }
  // Trios: the children's genotypes by Mendelian transmission, their trait
  // following allele 1's dose a little.
  std::ostringstream children;
  for (int k = 0; k < 60; ++k) {
    const Genotype f = founder(gen, p), m = founder(gen, p);
    std::int32_t a = gen() % 2 ? f.first : f.second, b = gen() % 2 ? m.first : m.second;
    if (a > b) std::swap(a, b);
    const double y = z(gen) + 0.3 * ((a == 1) + (b == 1));
    fams.push_back(Family(2, {Member(0, 0, male, {f}), Member(0, 0, female, {m}), Member(1, 2, male, {{a, b}}, {y})}));
    children.precision(17);
    children << a << ' ' << b << ' ' << y << '\n';
  }
  const auto unrelated = pedfix::build(std::vector<Family>(fams.begin(), fams.begin() + 80));
  const auto trios = pedfix::build(std::vector<Family>(fams.begin() + 80, fams.end()));
  const std::string dir = "anova_peer_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  kvtest::write_file(dir + "/u.txt", table.str());
  kvtest::write_file(dir + "/c.txt", children.str());
  // LR = N ln(RSS0/RSS1) of the model against the mean, its chi-square P
  // on rank - 1 df, and the residual mean square; allelic model (allele
  // doses, no intercept), genotypic model (genotype means), and the
  // allelic model of the trios' children.
  const std::string script =
      "fit <- function(f, gen) {\n"
      "  d <- read.table(f); n <- nrow(d)\n"
      "  if (gen) { m <- lm(d$V3 ~ 0 + factor(paste(d$V1, d$V2))) } else {\n"
      "    X <- sapply(1:3, function(a) (d$V1 == a) + (d$V2 == a)); m <- lm(d$V3 ~ 0 + X) }\n"
      "  rss1 <- sum(residuals(m)^2); rss0 <- sum((d$V3 - mean(d$V3))^2)\n"
      "  lr <- n * log(rss0 / rss1); df <- m$rank - 1\n"
      "  cat(sprintf('%.10g', c(lr, pchisq(lr, df, lower.tail = FALSE), rss1 / m$df.residual)), sep = '\\n')\n"
      "}\n"
      "fit('" + dir + "/u.txt', FALSE); fit('" + dir + "/u.txt', TRUE); fit('" + dir + "/c.txt', FALSE)\n";
  const auto r = rpeer::run(script);
  std::filesystem::remove_all(dir);
  ASSERT_EQ(r.size(), 9u) << "R printed no fits";
  const assoc::Scan_marker marker{name, 1, 1, false};
  for (int k = 0; k < 3; ++k) {
    double stored = basics::missing_real;
    const std::string out = kvtest::capture([&] {
      if (k < 2) doanova(settings(k + 1), marker, unrelated, stored, 1);
      else cpganova(settings(1), marker, trios, 1);
    });
    const double lr = report_value(out, " Likelihood ratio test   =");
    const double pv = report_value(out, " Nominal P-value         =");
    const double mse = report_value(out, " Mean Square Error       =");
    const double rlr = r[static_cast<std::size_t>(3 * k)], rp = r[static_cast<std::size_t>(3 * k + 1)],
                 rmse = r[static_cast<std::size_t>(3 * k + 2)];
    EXPECT_NEAR(lr, rlr, 5e-5 + 1e-9) << "fit " << k;
    EXPECT_NEAR(mse, rmse, 5e-5 + 1e-9) << "fit " << k;
    // Four significant digits (the detailed line; the trios' line has four
    // decimals).
    EXPECT_NEAR(pv, rp, k < 2 ? 5e-4 * rp + 1e-12 : 5e-5 + 1e-9) << "fit " << k;
    if (k < 2) {
      EXPECT_NEAR(stored, rp, 1e-6 * rp) << "fit " << k;
    }
  }
}

// The share of asymptotic P below 0.05 at nmark null markers.
struct Share {
  int below = 0, tested = 0;
  double share() const { return tested > 0 ? static_cast<double>(below) / tested : 0.0; }
};

// Null data: nmark diallelic markers (allele 1 frequency 0.15-0.5) in 300
// unrelated people and in 300 trios (all typed), the trait normal and
// independent of every marker.
struct Null_data {
  ped_class::Ped_data people, trios;
};

Null_data null_data(int nmark, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::normal_distribution<double> z(0.0, 1.0);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<std::vector<double>> freqs;
  for (int m = 0; m < nmark; ++m) {
    const double q = 0.15 + 0.35 * u(gen);
    freqs.push_back({q, 1.0 - q});
  }
  std::vector<Family> people;
  for (int k = 0; k < 300; ++k) {
    std::vector<Genotype> g;
    for (int m = 0; m < nmark; ++m) g.push_back(founder(gen, freqs[static_cast<std::size_t>(m)]));
    people.push_back(Family(1, {Member(0, 0, male, g, {z(gen)})}));
  }
  std::vector<Family> trios;
  for (int k = 0; k < 300; ++k) {
    std::vector<Genotype> f, mo, c;
    for (int m = 0; m < nmark; ++m) {
      f.push_back(founder(gen, freqs[static_cast<std::size_t>(m)]));
      mo.push_back(founder(gen, freqs[static_cast<std::size_t>(m)]));
      std::int32_t a = u(gen) < 0.5 ? f.back().first : f.back().second;
      std::int32_t b = u(gen) < 0.5 ? mo.back().first : mo.back().second;
      if (a > b) std::swap(a, b);
      c.push_back({a, b});
    }
    trios.push_back(Family(2, {Member(0, 0, male, f, {z(gen)}), Member(0, 0, female, mo, {z(gen)}),
                               Member(1, 2, u(gen) < 0.5 ? male : female, c, {z(gen)})}));
  }
  return {pedfix::build(people, nmark, 1), pedfix::build(trios, nmark, 1)};
}

TEST(AnovaCalibration, NullSharesOfSmallPValues) {
  constexpr int nmark = 1000;
  const Null_data d = null_data(nmark, 7351u);
  const auto& ped = d.people;
  const auto& fam = d.trios;
  Share hwe, gtp, cpg;
  for (int m = 1; m <= nmark; ++m) {
    const assoc::Scan_marker marker{name, 2 * m - 1, 1, false};
    double stored = basics::missing_real;
    doanova(settings(1), marker, ped, stored, -2);
    ++hwe.tested;
    if (stored < 0.05) ++hwe.below;
    doanova(settings(2), marker, ped, stored, -2);
    ++gtp.tested;
    if (stored < 0.05) ++gtp.below;
    const std::string line = kvtest::capture([&] { cpganova(settings(1), marker, fam, 0); });
    ++cpg.tested;
    if (summary_asy(line) < 0.05) ++cpg.below;
  }
  const struct {
    const char* tag;
    const Share& s;
  } table[] = {{"ANOVA-HWE", hwe}, {"ANOVA-Gtp", gtp}, {"ANOVA-CPG", cpg}};
  for (const auto& t : table) {
    EXPECT_EQ(t.s.tested, nmark) << t.tag;
    EXPECT_GE(t.s.share(), 0.035) << t.tag;
    EXPECT_LE(t.s.share(), 0.065) << t.tag;
  }
}

// The empirical P-values of the gene drops (200 pseudosamples, stopping at
// 20 exceedances): doanova's through unrelated people, cpganova's through
// the trios' children given their parents.
TEST(AnovaCalibration, NullSharesOfSmallEmpiricalPValues) {
  constexpr int nmark = 1000;
  const Null_data d = null_data(nmark, 91237u);
  rngs::set_rng_seeds(101, 202, 303);
  assoc::Settings s = settings(1);
  s.iter = 200;
  Share hwe, cpg;
  auto emp = [](const std::string& line) {
    std::istringstream w(line.substr(20));
    std::string n, q, lr, asy, e;
    w >> n >> q >> lr >> asy >> e;
    return std::stod(e);
  };
  for (int m = 1; m <= nmark; ++m) {
    const assoc::Scan_marker marker{name, 2 * m - 1, 1, false};
    double stored = basics::missing_real;
    doanova(s, marker, d.people, stored, -2);  // stores the empirical P
    ++hwe.tested;
    if (stored < 0.05) ++hwe.below;
    EXPECT_GE(stored, 0.0);
    EXPECT_LE(stored, 1.0);
    const std::string c = kvtest::capture([&] { cpganova(s, marker, d.trios, 0); });
    ++cpg.tested;
    if (emp(c) < 0.05) ++cpg.below;
  }
  EXPECT_GE(hwe.share(), 0.035);
  EXPECT_LE(hwe.share(), 0.065);
  EXPECT_GE(cpg.share(), 0.035);
  EXPECT_LE(cpg.share(), 0.065);
}

// Far in the tail: 5000 null markers, 200 pseudosamples each.  About 1 in
// 201 lies beyond every pseudosample (P at most 1/201), and the P-values
// the tail rule extrapolates for them keep their level: about 5 below
// 0.001.  (Extrapolated on 1/MSE, a narrow spread far from 0, the same data
// gave 13 below 0.001 and 11 below 0.0005.)
TEST(AnovaCalibration, TailBeyondEveryPseudosampleHoldsItsLevel) {
  int below_005 = 0, below_001 = 0;
  rngs::set_rng_seeds(17, 18, 19);
  for (const std::uint32_t seed : {11u, 12u, 13u, 14u, 15u}) {
    const Null_data d = null_data(1000, seed);
    assoc::Settings s = settings(1);
    s.iter = 200;
    for (int m = 1; m <= 1000; ++m) {
      const assoc::Scan_marker marker{name, 2 * m - 1, 1, false};
      double stored = basics::missing_real;
      doanova(s, marker, d.people, stored, -2);
      if (stored < 0.005) ++below_005;
      if (stored < 0.001) ++below_001;
    }
  }
  EXPECT_GE(below_005, 15);
  EXPECT_LE(below_005, 35);
  EXPECT_LE(below_001, 9);
}

}  // namespace
