#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"
#include "common/r_peer.hpp"
#include "trait_member.hpp"
#include "foundations/formatter.hpp"
#include "quantgen/familial_correlations.hpp"
#include "quantgen/relpair_classes.hpp"

namespace {

using pedbuilder::female;
using pedbuilder::male;
using pedbuilder::Pedigree;
namespace rc = relpair_classes;
namespace fc = familial_correlations;

using trait_member::m;

rc::Class_sums classes_of(const std::vector<Pedigree>& peds) {
  ped_class::Ped_data w;
  pedbuilder::build(w, peds, pedbuilder::Layout{});
  std::vector<std::int32_t> list, run;
  kvtest::capture([&] { fc::fammeans(1, w, list, 0); });
  rc::Class_sums s;
  fc::famcovar(1, w, run, s);
  return s;
}

TEST(FamilialPairs, ClassesOfAThreeGenerationPedigree) {
  // Brothers A and B marry unrelated SA and SB; their children are full
  // cousins, and each brother is the uncle of the other's child.
  const auto s = classes_of({{"P",
                              {m("G1", "", "", male, 1), m("G2", "", "", female, 2), m("SA", "", "", female, 3),
                               m("SB", "", "", female, 4), m("A", "G1", "G2", male, 5), m("B", "G1", "G2", male, 6),
                               m("C1", "A", "SA", female, 7), m("C2", "B", "SB", male, 9)}}});
  EXPECT_EQ(s.count[rc::husband_wife], 3);
  EXPECT_EQ(s.count[rc::parent_off], 8);
  EXPECT_EQ(s.count[rc::gparent_gchild], 4);
  EXPECT_EQ(s.count[rc::fullsib], 2);
  EXPECT_EQ(s.count[rc::brothers], 2);
  EXPECT_EQ(s.count[rc::full_cousins], 2);
  EXPECT_EQ(s.count[rc::double_cousins], 0);
  EXPECT_EQ(s.count[rc::avuncular], 2);
  EXPECT_EQ(s.count[rc::halfsib], 0);
}

TEST(FamilialPairs, DoubleCousinsHalfSibsAndTwins) {
  // Brothers A, B marry sisters SA, SB: their children are double cousins.
  const auto d = classes_of({{"D",
                              {m("G1", "", "", male, 1), m("G2", "", "", female, 2), m("H1", "", "", male, 3),
                               m("H2", "", "", female, 4), m("A", "G1", "G2", male, 5), m("B", "G1", "G2", male, 6),
                               m("SA", "H1", "H2", female, 7), m("SB", "H1", "H2", female, 8),
                               m("C1", "A", "SA", female, 9), m("C2", "B", "SB", male, 11)}}});
  EXPECT_EQ(d.count[rc::double_cousins], 2);
  EXPECT_EQ(d.count[rc::full_cousins], 0);
  EXPECT_EQ(d.count[rc::avuncular], 4);  // A, B, SA, SB each an uncle or aunt of one child
  // Paternal half sibs X, Y; their children are not cousins.  T1 and T2 are
  // MZ twins, counted as such and not as full sibs.
  const auto h = classes_of({{"H",
                              {m("F", "", "", male, 1), m("M1", "", "", female, 2), m("M2", "", "", female, 3),
                               m("W1", "", "", female, 4), m("W2", "", "", female, 5), m("X", "F", "M1", male, 6),
                               m("Y", "F", "M2", male, 7), m("K1", "X", "W1", male, 8), m("K2", "Y", "W2", male, 9),
                               m("T1", "X", "W1", female, 10), m("T2", "X", "W1", female, 12, "T1")}}});
  EXPECT_EQ(h.count[rc::halfsib], 2);
  EXPECT_EQ(h.count[rc::full_cousins], 0);
  EXPECT_EQ(h.count[rc::double_cousins], 0);
  EXPECT_EQ(h.count[rc::mz_twins], 2);
  EXPECT_EQ(h.count[rc::mz_females], 2);
  EXPECT_EQ(h.count[rc::fullsib], 4);  // K1 with T1 and with T2
}

// Sibships of three whose values are drawn by gen; returns the dataset.
template <class Gen>
ped_class::Ped_data sibships(std::int32_t n, Gen&& gen) {
  std::vector<Pedigree> peds;
  for (std::int32_t k = 1; k <= n; ++k) {
    Pedigree p{"S" + std::to_string(k), {m("F", "", "", male, 0), m("M", "", "", female, 0)}};
    for (int c = 1; c <= 3; ++c) p.members.push_back(m("C" + std::to_string(c), "F", "M", male, gen(k, c)));
    peds.push_back(std::move(p));
  }
  ped_class::Ped_data w;
  pedbuilder::build(w, peds, pedbuilder::Layout{});
  return w;
}

TEST(FainTest, AgreesWithOrdinaryLeastSquaresInR) {
  if (!rpeer::have_r()) GTEST_SKIP() << "Rscript not found";
  std::mt19937 g(7);
  std::normal_distribution<double> z(0.0, 1.0);
  std::ostringstream vals;
  vals.precision(17);
  const auto w = sibships(12, [&](std::int32_t k, int) {
    const double v = 10.0 + k + z(g) * (0.5 + 0.2 * k);
    vals << v << ",";
    return v;
  });
  const fc::Fain_result r = fc::fain_test(1, w, 0);
  ASSERT_EQ(r.nsib, 12);
  EXPECT_EQ(r.df, 10);
  std::string v = vals.str();
  v.pop_back();
  const auto out = rpeer::run("x <- matrix(c(" + v +
                              "), nrow = 3)\nm <- colMeans(x); s <- apply(x, 2, var)\n"
                              "f <- summary(lm(log(s) ~ m))$coefficients\n"
                              "cat(sprintf('%.17g', c(f[1,1], f[1,2], f[2,1], f[2,2], abs(f[2,3]), f[2,4])), sep = '\\n')\n");
  ASSERT_EQ(out.size(), 6u);
  EXPECT_NEAR(r.intercept, out[0], 1e-8 * (1 + std::fabs(out[0])));
  EXPECT_NEAR(r.intercept_se, out[1], 1e-8);
  EXPECT_NEAR(r.slope, out[2], 1e-8);
  EXPECT_NEAR(r.slope_se, out[3], 1e-8);
  EXPECT_NEAR(r.t, out[4], 1e-7);
  EXPECT_NEAR(r.p, out[5], 1e-7 * out[5] + 1e-12);
}

TEST(FainTest, NullCalibrationAndSmallCounts) {
  std::mt19937 g(2024);
  std::normal_distribution<double> z(0.0, 1.0);
  int below = 0;
  const int reps = 2000;
  for (int rep = 0; rep < reps; ++rep) {
    const auto w = sibships(20, [&](std::int32_t, int) { return 5.0 + z(g); });
    const fc::Fain_result r = fc::fain_test(1, w, 0);
    ASSERT_LE(r.p, 1.0);
    if (r.p < 0.05) ++below;
  }
  const double frac = static_cast<double>(below) / reps;
  EXPECT_GE(frac, 0.035);
  EXPECT_LE(frac, 0.065);
  // Two sibships are too few; three give one degree of freedom.
  std::int32_t i = 0;
  const auto two = sibships(2, [&](std::int32_t, int) { return ++i * 1.5; });
  EXPECT_EQ(fc::fain_test(1, two, 0).nsib, 2);
  const std::string note = kvtest::capture([&] { fc::sibvar(1, two, 0); });
  EXPECT_NE(note.find("NOTE:  Insufficient number of sibships for Fain test."), std::string::npos);
  const auto three = sibships(3, [&](std::int32_t k, int c) { return k * c * 1.0 + (c == 2 ? k * k : 0); });
  const std::string out = kvtest::capture([&] { fc::sibvar(1, three, 0); });
  EXPECT_NE(out.find("(df=1, P="), std::string::npos) << out;
}

TEST(FainTest, SibshipsThatCount) {
  const double X = basics::missing_real;
  // Runs of the same parents are the sibships: members with a value and no
  // co-twin, at least two of them and not all equal.
  const auto nsib = [](const std::vector<Pedigree>& peds) {
    ped_class::Ped_data w;
    pedbuilder::build(w, peds, pedbuilder::Layout{});
    return fc::fain_test(1, w, 0).nsib;
  };
  struct Case { const char* what; std::vector<Pedigree> peds; std::int32_t nsib; };
  const Case cases[] = {
      {"three sibs, one missing", {{"A", {m("F", "", "", male, X), m("M", "", "", female, X), m("C1", "F", "M", male, 1),
                                          m("C2", "F", "M", male, X), m("C3", "F", "M", male, 3)}}}, 1},
      {"two equal sibs", {{"A", {m("F", "", "", male, X), m("M", "", "", female, X), m("C1", "F", "M", male, 2),
                                 m("C2", "F", "M", male, 2)}}}, 0},
      {"an MZ pair and one sib", {{"A", {m("F", "", "", male, X), m("M", "", "", female, X), m("C1", "F", "M", male, 1),
                                         m("C2", "F", "M", male, 4, "C1"), m("C3", "F", "M", male, 7)}}}, 0},
      // Two couples in one pedigree: two runs, each a sibship.
      {"two sibships of one pedigree",
       {{"A", {m("F", "", "", male, X), m("M", "", "", female, X), m("G", "", "", male, X), m("H", "", "", female, X),
               m("C1", "F", "M", male, 1), m("C2", "F", "M", male, 2), m("D1", "G", "H", male, 5),
               m("D2", "G", "H", male, 9)}}}, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(nsib(c.peds), c.nsib) << c.what;
}

TEST(WlsHeritability, SecondComponentFollowsTheTwinAndSibCorrelations) {
  std::vector<double> r(19, 0.0), jse(19, 0.0);
  std::vector<std::int32_t> count(19, 0);
  count[5] = 200;
  count[6] = 100;
  r[6] = 0.8;
  r[5] = 0.5;
  // Two classes, two coefficients: h2 = 2 rMZ - 2 rFS... solved exactly.
  std::string out = kvtest::capture([&] { fc::wlscor(r, count, jse); });
  EXPECT_NE(out.find("Comm Env  (c2)=     0.2000"), std::string::npos) << out;
  EXPECT_NE(out.find("Heritability  =     0.6000"), std::string::npos) << out;
  r[5] = 0.3;
  out = kvtest::capture([&] { fc::wlscor(r, count, jse); });
  // rFS = h/2 + d/4, rMZ = h + d: h = 4 rFS - rMZ = 0.4, d = 0.4.
  EXPECT_NE(out.find("Dominance (d2)=     0.4000"), std::string::npos) << out;
  EXPECT_NE(out.find("Heritability  =     0.4000"), std::string::npos) << out;
  // No residual degrees of freedom (two pairs in all): the standard errors are 0.
  count[5] = 2;
  count[6] = 2;
  out = kvtest::capture([&] { fc::wlscor(r, count, jse); });
  EXPECT_NE(out.find("(0.0000)"), std::string::npos) << out;
  EXPECT_EQ(out.find("NaN"), std::string::npos) << out;
}

}  // namespace

namespace {

// n nuclear families of two founders and three children; the children of
// family k all have the value k (so full-sib correlations are 1 whatever
// is deleted), the parents values from gen.
ped_class::Ped_data families(std::int32_t n) {
  std::vector<Pedigree> peds;
  for (std::int32_t k = 1; k <= n; ++k) {
    peds.push_back({"N" + std::to_string(k),
                    {m("F", "", "", male, k % 3), m("M", "", "", female, k % 5), m("A", "F", "M", male, k),
                     m("B", "F", "M", female, k), m("C", "F", "M", male, k)}});
  }
  ped_class::Ped_data w;
  pedbuilder::build(w, peds, pedbuilder::Layout{});
  return w;
}

std::string row_of(const std::string& out, const std::string& label) {
  for (const std::string& l : pedbuilder::lines(out))
    if (l.rfind(label, 0) == 0) return l;
  return {};
}

TEST(FamilialJackknife, DeletionSizesAndStableClasses) {
  struct Case { std::int32_t families, jdraw; const char* line; };
  const Case cases[] = {{10, basics::missing, "Jackknife random subsample = delete-5"},
                        {25, basics::missing, "Jackknife random subsample = delete-10"},
                        {25, 250, "Jackknife random subsample = delete-100"},
                        {2, basics::missing, "Jackknife random subsample = delete-1"}};
  for (const Case& c : cases) {
    auto w = families(c.families);
    const std::string out = kvtest::capture([&] { fc::famcor("q", 1, w, c.jdraw, 4, 0); });
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
    EXPECT_NE(out.find("Number of samples          = 4"), std::string::npos);
    // Every replicate keeps full-sib correlation 1 (sibs share one value).
    const double n = c.families;
    const double sd = std::sqrt(n * (n * n - 1) / (2 * (6 * n - 1)));
    EXPECT_EQ(row_of(out, "Fullsib Fsib"), "Fullsib Fsib      " + formatter::fw(sd, 9, 4) + std::string(17, ' ') +
                                               "   1.0000  " + formatter::iw(3 * c.families, 7) + "  1.0000  0.0000")
        << out;
    EXPECT_EQ(out.find("NaN"), std::string::npos);
  }
  auto w = families(3);
  const std::string out = kvtest::capture([&] { fc::famcor("q", 1, w, basics::missing, 0, 0); });
  EXPECT_NE(out.find("NOTE: Jackknife SEs not calculated since total pairs > 10000."), std::string::npos);
  // A trio (three entries) with `set jac 5`: the deletion keeps one member,
  // and the standard errors are numbers.
  ped_class::Ped_data trio;
  pedbuilder::build(trio, {{"T", {m("F", "", "", male, 1), m("M", "", "", female, 4), m("C", "F", "M", male, 2)}}},
                    pedbuilder::Layout{});
  const std::string small = kvtest::capture([&] { fc::famcor("q", 1, trio, 5, 3, 0); });
  EXPECT_NE(small.find("Jackknife random subsample = delete-2"), std::string::npos) << small;
  EXPECT_EQ(small.find("NaN"), std::string::npos) << small;
}

}  // namespace

namespace {

TEST(WlsHeritability, StandardErrorsAreThoseOfWeightedLeastSquaresInR) {
  if (!rpeer::have_r()) GTEST_SKIP() << "Rscript not found";
  // Grandparent, parent-offspring and full-sib classes, dominance model,
  // asymptotic variances (no jackknife) and one class with a jackknife SE.
  std::vector<double> r(19, 0.0), jse(19, 0.0);
  std::vector<std::int32_t> count(19, 0);
  r[2] = 0.05, count[2] = 100;
  r[4] = 0.2, count[4] = 300;
  r[5] = 0.3, count[5] = 200, jse[5] = 0.06;
  r[3] = 0.15, count[3] = 80;
  const std::string out = kvtest::capture([&] { familial_correlations::wlscor(r, count, jse); });
  const auto v = rpeer::run(
      "r <- c(0.05, 0.15, 0.2, 0.3); a <- c(0.25, 0.25, 0.5, 0.5); d <- c(0, 0, 0, 0.25)\n"
      "v <- c((1 - 0.05^2)^2 / 100, 2 * (1 - 0.15^2)^2 / 80, (1 - 0.2^2)^2 / 300, 0.06^2)\n"
      "f <- summary(lm(r ~ 0 + a + d, weights = 1 / v))$coefficients\n"
      "cat(sprintf('%.10f', c(f[1, 1], f[1, 2], f[2, 1], f[2, 2])), sep = '\\n')\n");
  ASSERT_EQ(v.size(), 4u);
  EXPECT_NE(out.find("Heritability  = " + formatter::fw(v[0], 10, 4) + " (" + formatter::fw(v[1], 6, 4) + ")"),
            std::string::npos)
      << out << v[0] << " " << v[1];
  EXPECT_NE(out.find("Dominance (d2)= " + formatter::fw(v[2], 10, 4) + " (" + formatter::fw(v[3], 6, 4) + ")"),
            std::string::npos)
      << out << v[2] << " " << v[3];
}

}  // namespace
