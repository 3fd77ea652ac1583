// The haplotype-table test of disequilibrium: D, D', Hedrick's weighted D',
// G and r-squared on hand-worked tables, what the result holds for each
// selector, the empty table, the quiet form, and calibration of the
// nominal and Monte Carlo P-values on independent haplotypes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "common/null_table.hpp"
#include "common/pedbuilder.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/rngs.hpp"
#include "linkage/ld2.hpp"
#include "linkage/ldtest.hpp"
#include "numerics/ctables.hpp"
#include "numerics/statfuns.hpp"

namespace {

using I = std::vector<std::int32_t>;

alleles_class::Allele_data codes(const std::vector<std::int32_t>& a) {
  alleles_class::Allele_data d;
  d.nall = static_cast<std::int32_t>(a.size());
  d.alleles = {0};
  d.freqs = {0.0};
  for (const std::int32_t x : a) {
    d.alleles.push_back(x);
    d.freqs.push_back(1.0 / static_cast<double>(a.size()));
  }
  return d;
}

struct Fixture {
  alleles_class::Allele_data a1, a2;
  ld2::Pair pair;
  Fixture(const std::vector<std::int32_t>& c1, const std::vector<std::int32_t>& c2)
      : a1(codes(c1)), a2(codes(c2)) {
    pair.name1 = "snp_one";
    pair.name2 = "snp_two";
    pair.alleles1 = &a1;
    pair.alleles2 = &a2;
  }
  std::string run(I table, std::int32_t iter, std::int32_t selector, std::int32_t plevel, double& result) {
    return kvtest::capture([&] { ldtest::ldtest(pair, table, iter, selector, plevel, result); });
  }
};

// 30 10 / 10 50: p = q = 0.4, E = 16 24 / 24 36, D = +-0.14, every
// |D'| = 0.14 / 0.24, so the weighted D' is 0.5833; r-squared =
// 0.14^2 / 0.24^2 = 0.3403; G = 2 (30 ln(30/16) + 20 ln(10/24) +
// 50 ln(50/36)) = 35.548 on 1 df.
TEST(Ldtest, HandWorkedTwoByTwo) {
  Fixture f({1, 2}, {1, 2});
  double result = 1.0;
  const std::string out = f.run({0, 30, 10, 10, 50}, 0, ld2::select_p, 1, result);
  const std::vector<std::string> l = pedbuilder::lines(out);
  ASSERT_GE(l.size(), 13u) << out;
  EXPECT_EQ(l[0], "       Haplotype       Observed   Expected     D        D'      DEV");
  EXPECT_EQ(l[1], "  " + std::string(65, '-'));
  // ftdev(30, 16) = sqrt 30 + sqrt 31 - sqrt 65 = 2.983, ftdev(10, 24) =
  // -3.370, ftdev(50, 36) = 2.171.
  EXPECT_EQ(l[2], "   1   1      30 (0.300)      16.0   0.1400   0.5833    3.0");
  EXPECT_EQ(l[3], "   1   2      10 (0.100)      24.0  -0.1400  -0.5833   -3.4");
  EXPECT_EQ(l[4], "   2   1      10 (0.100)      24.0  -0.1400  -0.5833   -3.4");
  EXPECT_EQ(l[5], "   2   2      50 (0.500)      36.0   0.1400   0.5833    2.2");
  EXPECT_EQ(l[6], "");
  EXPECT_EQ(l[7], "   Number of individuals used = 100");
  EXPECT_EQ(l[8], "          Pooled D' (HEDRICK) =   0.5833");
  EXPECT_EQ(l[9], "                    r-squared =   0.3403");
  EXPECT_EQ(l[10], "Linkage disequilibrium Chi-sq =  35.5");
  EXPECT_EQ(l[11], "   Nominal degrees of freedom =   1");
  EXPECT_EQ(l[12].substr(0, 34), "              Nominal P-value =   ");
  // Without iterations no empiric line, and the result keeps its value.
  EXPECT_EQ(out.find("Empiric"), std::string::npos);
  EXPECT_EQ(result, 1.0);

  // The selectors: r-squared and the weighted D' whatever the walk gives.
  double r2 = 0.0, dp = 0.0;
  (void)f.run({0, 30, 10, 10, 50}, 5, ld2::select_r2, -2, r2);
  (void)f.run({0, 30, 10, 10, 50}, 5, ld2::select_dprime, -2, dp);
  EXPECT_NEAR(r2, 0.0196 / 0.0576, 1e-12);
  EXPECT_NEAR(dp, 0.14 / 0.24, 1e-12);
}

// The summary line, and the Monte Carlo P with the count of samples in
// 64 bits: 10 x iter x N exceeds 2^31 here.
TEST(Ldtest, SummaryLineAndMonteCarloCount) {
  Fixture f({1, 2}, {1, 2});
  const char keep = outstream::tabsep;
  outstream::tabsep = ' ';
  double result = 1.0;
  std::string out = f.run({0, 30, 10, 10, 50}, 0, ld2::select_p, 0, result);
  // The flag is a column of its own, as on the other two summary lines.
  EXPECT_EQ(out, "snp_one        snp_two           100   0.583 0.340   35.5    1 1.0000 LD  .  \n");
  outstream::tabsep = '\t';
  out = f.run({0, 30, 10, 10, 50}, 0, ld2::select_p, -1, result);
  outstream::tabsep = keep;
  EXPECT_EQ(out, "snp_one       \tsnp_two       \t   100\t  0.583\t0.340\t  35.5\t   1\t1.0000\tLD \t.  \n");

  // A table of 2 x 2 against tables of the same margins: with a strong
  // association no sample reaches the observed G.
  rngs::set_rng_seeds(11, 22, 33);
  result = 1.0;
  out = f.run({0, 30, 10, 10, 50}, 3, ld2::select_p, 1, result);
  EXPECT_LT(result, 0.05);
  EXPECT_NE(out.find("Empiric P-value =   " + pstring(result) + " (3000 MCMC iterations)"), std::string::npos)
      << out;

  // 10 x 300000 x 1000 = 3e9: printed whole.  (A table of one non-empty
  // column takes no walk steps, so this is quick.)
  Fixture g({1, 2}, {1, 2});
  result = 1.0;
  out = g.run({0, 500, 0, 500, 0}, 300000, ld2::select_p, 1, result);
  EXPECT_NE(out.find(" (3000000000 MCMC iterations)"), std::string::npos) << out;
  EXPECT_EQ(result, 1.0);  // fewer than two non-empty columns
}

// A zero cell whose smaller bound is pq shows D' -1; a 2 x 3 table has no
// r-squared, so selector 1 leaves 0 and the summary shows " -   ".
TEST(Ldtest, ZeroCellAndLargerTable) {
  Fixture f({1, 2}, {1, 2});
  double result = 0.5;
  std::string out = f.run({0, 0, 10, 10, 10}, 0, ld2::select_p, 1, result);
  // p = q = 1/3, E = 10/3, D = -1/9 = -pq.
  EXPECT_NE(out.find("   1   1       0 (0.000)       3.3  -0.1111  -1.0000"), std::string::npos) << out;
  EXPECT_EQ(result, 0.5);

  Fixture h({1, 2}, {3, 5, 17});
  double r2 = 0.7;
  out = h.run({0, 5, 6, 7, 8, 9, 10}, 0, ld2::select_r2, 1, r2);
  EXPECT_EQ(r2, 0.0);
  EXPECT_EQ(out.find("r-squared"), std::string::npos);
  EXPECT_NE(out.find("   Nominal degrees of freedom =   2"), std::string::npos);
  EXPECT_NE(out.find("   2  17      10"), std::string::npos) << out;
  const char keep = outstream::tabsep;
  outstream::tabsep = ' ';
  double p = 1.0;
  out = h.run({0, 5, 6, 7, 8, 9, 10}, 0, ld2::select_p, 0, p);
  outstream::tabsep = keep;
  EXPECT_NE(out.find("  -   "), std::string::npos) << out;
}

// An empty table is reported, not tested; at -2 nothing is printed.
TEST(Ldtest, EmptyTableAndQuiet) {
  Fixture f({1, 2}, {1, 2});
  double result = 0.25;
  EXPECT_EQ(f.run({0, 0, 0, 0, 0}, 10, ld2::select_p, 1, result), "No usable observations.\n");
  EXPECT_EQ(result, 0.25);
  EXPECT_EQ(f.run({0, 0, 0, 0, 0}, 10, ld2::select_p, 0, result),
            "snp_one        snp_two             0    -        -     -  -     -     LD\n");
  EXPECT_EQ(f.run({0, 0, 0, 0, 0}, 10, ld2::select_p, -2, result), "");
  EXPECT_EQ(f.run({0, 30, 10, 10, 50}, 10, ld2::select_r2, -2, result), "");
}

// The lists of non-empty rows and columns: only the first n entries are
// looked at.
TEST(Ldtest, Mkchoose) {
  I v = {0, 4, 1, 2, 9};
  std::int32_t n = -1;
  ldtest::mkchoose(3, v, n);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(v, (I{0, 1, 2, 3, 9}));
}

// Independent haplotypes: 2 x 3 alleles, n haplotypes per table.
std::vector<double> null_pvalues(bool montecarlo, std::int32_t reps) {
  Fixture f({1, 2}, {1, 2, 3});
  std::vector<double> out;
  const std::int32_t n = montecarlo ? 60 : 200;
  for (std::int32_t rep = 1; rep <= reps; ++rep) {
    std::mt19937 g(7919u * static_cast<std::uint32_t>(rep) + (montecarlo ? 3u : 0u));
    std::uniform_real_distribution<double> u(0.0, 1.0);
    I t(7, 0);
    for (std::int32_t k = 0; k < n; ++k) {
      const std::int32_t a = u(g) < 0.4 ? 1 : 2;
      const double x = u(g);
      const std::int32_t b = x < 0.3 ? 1 : x < 0.7 ? 2 : 3;
      ++t[static_cast<std::size_t>((a - 1) * 3 + b)];
    }
    if (montecarlo) {
      rngs::set_rng_seeds(1 + rep % 30000, 2 + (7 * rep) % 30000, 3 + (13 * rep) % 30000);
      double p = 1.0;
      ldtest::ldtest(f.pair, t, 50, ld2::select_p, -2, p);
      out.push_back(p);
    } else {
      // The nominal P as the summary shows it beside a statistic asked
      // for (selector 1), against chip of G recomputed here.
      std::vector<double> e(7, 0.0);
      std::int32_t r[3] = {0, 0, 0}, c[4] = {0, 0, 0, 0};
      for (std::int32_t i = 1; i <= 2; ++i)
        for (std::int32_t j = 1; j <= 3; ++j) {
          r[i] += t[static_cast<std::size_t>((i - 1) * 3 + j)];
          c[j] += t[static_cast<std::size_t>((i - 1) * 3 + j)];
        }
      for (std::int32_t i = 1; i <= 2; ++i)
        for (std::int32_t j = 1; j <= 3; ++j)
          e[static_cast<std::size_t>((i - 1) * 3 + j)] = r[i] * c[j] / static_cast<double>(n);
      double gstat = 0.0;
      ctables::upchi(6, t, e, gstat);
      const char keep = outstream::tabsep;
      outstream::tabsep = ' ';
      double r2 = 0.0;
      const std::string line = f.run(t, 0, ld2::select_r2, 0, r2);
      outstream::tabsep = keep;
      const std::string ptext = line.substr(line.size() - 15, 6);
      EXPECT_EQ(ptext, pstring(statfuns::chip(gstat, 2))) << line;
      const double shown = statfuns::chip(gstat, 2);
      out.push_back(shown);
    }
  }
  return out;
}

const nulltable::Row ldtest_nominal{"ldtest nominal P", "independent 2x3 haplotypes", 0.035, 0.065,
                                    [] { return null_pvalues(false, 2000); }};
const nulltable::Row ldtest_mc{"ldtest Monte Carlo P", "independent 2x3 haplotypes", 0.035, 0.065,
                               [] { return null_pvalues(true, 1500); }};

}  // namespace
