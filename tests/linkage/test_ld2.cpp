// The two-locus EM disequilibrium fit: the scatter of complete cells, the
// allele frequencies, the equilibrium design, the sizes of each layout,
// hand-worked frequencies, D, D', r-squared and chi-squares, the report,
// table and summary line at each verbosity, the typed-in counts, and
// calibration of the D = 0 test on independent markers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/kvtest.hpp"
#include "common/null_table.hpp"
#include "foundations/outstream.hpp"
#include "foundations/status.hpp"
#include "foundations/units.hpp"
#include "linkage/ld2.hpp"
#include "numerics/as164_class.hpp"

namespace {

using Lines = std::vector<std::string>;

alleles_class::Allele_data alleles(std::int32_t k, std::int32_t first = 1) {
  alleles_class::Allele_data a;
  a.nall = k;
  a.ngtp = k * (k + 1) / 2;
  a.alleles.assign(static_cast<std::size_t>(k) + 1, 0);
  for (std::int32_t i = 1; i <= k; ++i) a.alleles[static_cast<std::size_t>(i)] = first + i - 1;
  return a;
}

const alleles_class::Allele_data two = alleles(2);
const alleles_class::Allele_data three = alleles(3);
const ld2::Pair pair22{"m1", "m2", &two, &two};

ld2::Layout layout(std::int32_t k1, std::int32_t k2, std::int32_t type, bool singles = false) {
  const std::int32_t h = k1 * k2;
  return {type, k1 * (k1 + 1) / 2 * k2 * (k2 + 1) / 2, h * h, singles ? h : 0};
}

// The vector of counts from cells {category, count}, 1-based.
std::vector<double> vec(std::size_t n, const std::vector<std::pair<std::size_t, double>>& cells) {
  std::vector<double> c(n + 1, 0.0);
  for (const auto& [k, v] : cells) c[k] = v;
  return c;
}

std::string run(const ld2::Pair& pair, const ld2::Layout& l, std::vector<double> c, std::int32_t plevel,
                ld2::Fit& fit) {
  return kvtest::capture([&] { ld2::ld2(pair, l, c, plevel, fit); });
}

TEST(Ld2, ScatterOfTwoDiallelicMarkers) {
  std::vector<std::int32_t> s;
  ld2::haptogen(2, 2, layout(2, 2, 1), s);
  // Gametes (i,j),(k,l) to genotype {i,k} at marker 1 and {j,l} at marker 2.
  const std::vector<std::int32_t> unphased = {1, 2, 4, 5, 2, 3, 5, 6, 4, 5, 7, 8, 5, 6, 8, 9};
  ASSERT_GE(s.size(), 17u);
  for (std::size_t c = 1; c <= 16; ++c) EXPECT_EQ(s[c], unphased[c - 1]) << c;

  // Both kinds and single haplotypes: the pair block {h1, h2} after the
  // nine genotypes, then the four singles.
  ld2::haptogen(2, 2, layout(2, 2, 3, true), s);
  ASSERT_GE(s.size(), 37u);
  for (std::size_t c = 1; c <= 16; ++c) EXPECT_EQ(s[c], unphased[c - 1]) << c;
  const std::vector<std::int32_t> pairs = {1, 2, 4, 7, 2, 3, 5, 8, 4, 5, 6, 9, 7, 8, 9, 10};
  for (std::size_t c = 1; c <= 16; ++c) EXPECT_EQ(s[16 + c], 9 + pairs[c - 1]) << c;
  for (std::size_t h = 1; h <= 4; ++h) EXPECT_EQ(s[32 + h], static_cast<std::int32_t>(19 + h)) << h;

  // Pairs only: the pair block starts the vector.
  ld2::haptogen(2, 2, layout(2, 2, 2), s);
  for (std::size_t c = 1; c <= 16; ++c) EXPECT_EQ(s[c], pairs[c - 1]) << c;

  // 2 x 3: gametes (1,3) and (2,1) give marker-1 1/2 (2) and marker-2 1/3
  // (4): category (2-1) 6 + 4 = 10; haplotype (1,3) is 3, (2,1) is 4.
  ld2::haptogen(2, 3, layout(2, 3, 1), s);
  EXPECT_EQ(s[(3 - 1) * 6 + 4], 10);
  EXPECT_EQ(s[(4 - 1) * 6 + 3], 10);
}

TEST(Ld2, SizesOfEachLayout) {
  struct C {
    std::int32_t k1, k2, type;
    bool singles;
    std::int64_t nobs, ncells, ncol;
  };
  const std::vector<C> cases = {
      {2, 2, 1, false, 9, 16, 4},   {2, 2, 2, false, 10, 16, 4},  {2, 2, 3, false, 19, 32, 5},
      {2, 2, 3, true, 23, 36, 6},   {2, 2, 1, true, 13, 20, 5},   {2, 3, 1, false, 18, 36, 6},
      {3, 3, 3, false, 81, 162, 10}};
  for (const C& c : cases) {
    const ld2::Sizes s = ld2::sizes(c.k1, c.k2, layout(c.k1, c.k2, c.type, c.singles));
    EXPECT_EQ(s.nobs, c.nobs) << c.k1 << c.k2 << c.type;
    EXPECT_EQ(s.ncells, c.ncells) << c.k1 << c.k2 << c.type;
    EXPECT_EQ(s.ncol, c.ncol) << c.k1 << c.k2 << c.type;
  }
}

TEST(Ld2, AlleleFrequenciesBehindTheCounts) {
  // AA Bb 4 and Aa bb 2: A 10 of 12, B 4 of 12.
  std::vector<double> c = vec(9, {{2, 4}, {6, 2}});
  ld2::twofrq(2, 2, layout(2, 2, 1), c);
  ASSERT_GE(c.size(), 14u);
  EXPECT_DOUBLE_EQ(c[10], 10.0 / 12);
  EXPECT_DOUBLE_EQ(c[11], 2.0 / 12);
  EXPECT_DOUBLE_EQ(c[12], 4.0 / 12);
  EXPECT_DOUBLE_EQ(c[13], 8.0 / 12);
  // The same with three single haplotypes aB (category 9 + 3): one
  // allele each, 15 in all.
  c = vec(13, {{2, 4}, {6, 2}, {12, 3}});
  ld2::twofrq(2, 2, layout(2, 2, 1, true), c);
  EXPECT_DOUBLE_EQ(c[14], 10.0 / 15);
  EXPECT_DOUBLE_EQ(c[15], 5.0 / 15);
  EXPECT_DOUBLE_EQ(c[16], 7.0 / 15);
  EXPECT_DOUBLE_EQ(c[17], 8.0 / 15);
  // Pairs: (1,3)/(2,1) of 2 x 3 alleles twice (pair {3, 4} = 6 + 3 = 9).
  c = vec(21, {{9, 2}});
  ld2::twofrq(2, 3, layout(2, 3, 2), c);
  EXPECT_DOUBLE_EQ(c[22], 0.5);
  EXPECT_DOUBLE_EQ(c[23], 0.5);
  EXPECT_DOUBLE_EQ(c[24], 0.5);
  EXPECT_DOUBLE_EQ(c[25], 0.0);
  EXPECT_DOUBLE_EQ(c[26], 0.5);
}

TEST(Ld2, EquilibriumDesign) {
  std::vector<double> x;
  EXPECT_EQ(ld2::twohwe(2, 2, layout(2, 2, 1), x), 4);
  const auto row = [&](std::size_t r, std::size_t ldx) {
    return std::vector<double>(x.begin() + static_cast<std::ptrdiff_t>((r - 1) * ldx + 1),
                               x.begin() + static_cast<std::ptrdiff_t>(r * ldx + 1));
  };
  EXPECT_EQ(row(1, 4), (std::vector<double>{2, 0, 2, 0}));   // (1,1),(1,1)
  EXPECT_EQ(row(4, 4), (std::vector<double>{1, 1, 1, 1}));   // (1,1),(2,2)
  EXPECT_EQ(row(7, 4), (std::vector<double>{1, 1, 1, 1}));   // (1,2),(2,1)
  EXPECT_EQ(row(16, 4), (std::vector<double>{0, 2, 0, 2}));  // (2,2),(2,2)
  // Both kinds with singles: a block column for the pairs, one for the
  // singles; a single (2,1) marks allele 2 and allele 1.
  EXPECT_EQ(ld2::twohwe(2, 2, layout(2, 2, 3, true), x), 6);
  EXPECT_EQ(row(16, 6), (std::vector<double>{0, 2, 0, 2, 0, 0}));
  EXPECT_EQ(row(17, 6), (std::vector<double>{2, 0, 2, 0, 1, 0}));
  EXPECT_EQ(row(35, 6), (std::vector<double>{0, 1, 1, 0, 0, 1}));
}

// Ten phase-known pairs: AB/AB 3, AB/ab 2, Ab/aB 1, ab/ab 4.  Haplotypes
// AB 8, Ab 1, aB 1, ab 10 of T = 20: pA = pB = 0.45, D = 0.4 - 0.2025 =
// 0.1975, D' = 0.1975 / (0.45 - 0.2025) = 0.79798, r2 = 0.1975^2 /
// (0.45^2 0.55^2) = 0.63677, and the D = 0 statistic is the haplotype
// table's G = 2 (8 ln(160/81) + 10 ln(200/121) + 2 ln(20/99)) = 14.5446.
std::vector<double> phased_ten() { return vec(10, {{1, 3}, {7, 2}, {5, 1}, {10, 4}}); }

TEST(Ld2, PhaseKnownPairsHandWorked) {
  ld2::Fit fit;
  const std::string out = run(pair22, layout(2, 2, 2), phased_ten(), 1, fit);
  ASSERT_TRUE(fit.fitted);
  EXPECT_EQ(fit.np, 10);
  EXPECT_EQ(fit.n, 10);
  EXPECT_NEAR(fit.freq[1], 0.40, 1e-5);
  EXPECT_NEAR(fit.freq[2], 0.05, 1e-5);
  EXPECT_NEAR(fit.freq[3], 0.05, 1e-5);
  EXPECT_NEAR(fit.freq[4], 0.50, 1e-5);
  EXPECT_NEAR(fit.d[1], 0.1975, 1e-5);
  EXPECT_NEAR(fit.d[2], -0.1975, 1e-5);
  EXPECT_NEAR(fit.dprime[1], 0.797980, 1e-4);
  EXPECT_NEAR(fit.dprime[2], -0.797980, 1e-4);
  EXPECT_NEAR(fit.weighted, 0.797980, 1e-4);
  EXPECT_NEAR(fit.r2, 0.636772, 1e-4);
  EXPECT_NEAR(fit.ge - fit.gd, 14.544581, 1e-3);
  // The LD model against the pair classes: E(AB/AB) = 10 0.16, E(AB/ab) =
  // 2 10 0.4 0.5, E(Ab/aB) = 2 10 0.05^2, E(ab/ab) = 10 0.25.
  const double gd = 2 * (3 * std::log(3 / 1.6) + 2 * std::log(2 / 4.0) + std::log(1 / 0.05) + 4 * std::log(4 / 2.5));
  EXPECT_NEAR(fit.gd, gd, 1e-3);
  EXPECT_EQ(fit.df_model, 6);
  EXPECT_EQ(fit.df, 1);
  EXPECT_NEAR(fit.pvalue, 1.36882e-4, 1e-7);

  const Lines l = kvtest::lines_of(out);
  ASSERT_GE(l.size(), 13u);
  EXPECT_EQ(l[0], "Modelling 10 phased genotypes (N=10).");
  EXPECT_EQ(l[1], "");
  EXPECT_EQ(l[2], "  Haplotype  Prop      95% CL           D        D'");
  EXPECT_EQ(l[3], "  ----------------------------------------------------");
  EXPECT_EQ(l[4].substr(0, 20), "   1   1   0.4000   ");
  EXPECT_EQ(l[4].substr(l[4].size() - 20), "    0.1975    0.7980");
  EXPECT_EQ(l[5].substr(0, 20), "   1   2   0.0500   ");
  EXPECT_EQ(l[5].substr(l[5].size() - 20), "   -0.1975   -0.7980");
  EXPECT_EQ(l[8], "");
  EXPECT_EQ(l[9], "  Number of genotypes used =        10");
  EXPECT_EQ(l[10], "    LD Model LR Chi-square =       10.75 (df=   6, P=0.0964)");
  EXPECT_EQ(l[11], "       LR Chi-square (D=0) =       14.54 (df=   1, P=0.0001)");
  EXPECT_EQ(l[12], "  Hedrick weighted mean D' =        0.7980");
  EXPECT_EQ(l[13], "                 r-squared =        0.6368");
  EXPECT_EQ(l.size(), 14u);
}


// Parents of trios that showed no phase (Layout::coarse, counted among the
// unphased genotypes too) are one block with the phase-known pairs: each
// two-locus genotype seen unphased in a share of its own.  The LD model's
// deviance and degrees of freedom against a separate implementation of
// that model (EM over the pooled likelihood, then G over the independent
// members, the pairs and the unphased trio parents).
TEST(Ld2, TrioParentsWithoutPhaseAreOneBlockWithThePairs) {
  // Independent: AABB 3, AaBb 2, aabb 1; trio parents unphased: AABb 1,
  // AaBb 2; pairs: AB/AB 5, AB/Ab 2, Ab/aB 1, AB/ab 3.
  const std::vector<std::pair<std::size_t, double>> pairs = {{9 + 1, 5}, {9 + 2, 2}, {9 + 5, 1}, {9 + 7, 3}};
  std::vector<std::pair<std::size_t, double>> cells = {{1, 3}, {2, 1}, {5, 4}, {9, 1}};
  cells.insert(cells.end(), pairs.begin(), pairs.end());
  const std::vector<double> coarse = vec(9, {{2, 1}, {5, 2}});
  ld2::Layout l = layout(2, 2, 3);
  ld2::Fit plain, trio;
  run(pair22, l, vec(19, cells), -2, plain);
  l.coarse = &coarse;
  run(pair22, l, vec(19, cells), -2, trio);
  EXPECT_NEAR(trio.gd_model, 13.315278, 1e-3);
  EXPECT_EQ(trio.df_model, 14);
  // The haplotype frequencies and the test of D = 0 are those of every
  // unphased genotype alike.
  EXPECT_NEAR(trio.ge - trio.gd, 14.981630, 1e-3);
  EXPECT_EQ(trio.pvalue, plain.pvalue);
  EXPECT_EQ(trio.freq, plain.freq);
  EXPECT_EQ(plain.gd_model, plain.gd);

  // No independent member: the unphased section holds the trio parents alone.
  std::vector<std::pair<std::size_t, double>> only = {{2, 1}, {5, 2}};
  only.insert(only.end(), pairs.begin(), pairs.end());
  run(pair22, l, vec(19, only), -2, trio);
  EXPECT_NEAR(trio.gd_model, 8.497417, 1e-3);
  EXPECT_EQ(trio.df_model, 6);
  EXPECT_NEAR(trio.ge - trio.gd, 6.309425, 1e-3);
  // The report prints that fit.
  const Lines r = kvtest::lines_of(run(pair22, l, vec(19, only), 1, trio));
  ASSERT_GE(r.size(), 11u);
  EXPECT_EQ(r[10], "    LD Model LR Chi-square =        8.50 (df=   6, P=0.2039)");
}

// 10 AABB and 10 aabb: every gamete AB or ab, so D' and r-squared are 1.
// The LD model misses the 10 double heterozygotes it expects (Gd = 2 (2 x
// 10 ln(10/5)) = 40 ln 2); equilibrium expects 20/16 of each homozygote
// (Ge = 40 ln 8), so Ge - Gd = 40 ln 4.
std::vector<double> coupled() { return vec(9, {{1, 10}, {9, 10}}); }

TEST(Ld2, TwentyCoupledHomozygotesAtEachVerbosity) {
  ld2::Fit fit;
  Lines l = kvtest::lines_of(run(pair22, layout(2, 2, 1), coupled(), 1, fit));
  ASSERT_GE(l.size(), 14u);
  EXPECT_EQ(l[0], "Modelling 9 unphased genotypes (N=20).");
  EXPECT_EQ(l[4], "   1   1   0.5000   0.3421--0.7308    0.2500    1.0000");
  // Ab is nearly 0 and its upper limit beyond 1: shown as 1.
  EXPECT_EQ(l[5].substr(20, 14), "0.0000--1.0000");
  EXPECT_EQ(fit.upper[2], 1.0);
  EXPECT_LT(fit.lower[2], 1e-6);
  EXPECT_EQ(l[10], "    LD Model LR Chi-square =       27.73 (df=   5, P=4e-5)");
  EXPECT_EQ(l[11], "       LR Chi-square (D=0) =       55.45 (df=   1, P=1e-13)");
  EXPECT_NEAR(fit.gd, 40 * std::log(2.0), 1e-3);
  EXPECT_NEAR(fit.ge, 40 * std::log(8.0), 1e-3);
  EXPECT_NEAR(fit.r2, 1.0, 1e-3);
  EXPECT_EQ(l[13], "                 r-squared =        1.0000");

  // Verbosity 2 adds the table of the nine categories: the double
  // heterozygote 0 against 10 expected, FT deviate 1 - sqrt(41).
  l = kvtest::lines_of(run(pair22, layout(2, 2, 1), coupled(), 2, fit));
  ASSERT_GE(l.size(), 12u);
  EXPECT_EQ(l[1], "");
  EXPECT_EQ(l[2], "Unphased Genotypes  Observed  Expected  Deviance");
  EXPECT_EQ(l[3], "  1/1     1/1            10.      5.0      1.9");
  EXPECT_EQ(l[7], "  1/2     1/2             0.     10.0     -5.4");
  EXPECT_EQ(l[11], "  2/2     2/2            10.      5.0      1.9");
  EXPECT_EQ(l[12], "");

  // The summary line: each field but the last followed by the separator.
  const char saved = outstream::tabsep;
  outstream::tabsep = '|';
  const std::string line = run(pair22, layout(2, 2, 1), coupled(), 0, fit);
  outstream::tabsep = saved;
  EXPECT_EQ(line, "m1            |m2            |    20|  1.000|1.000|  55.5|  1|1e-13 |LD |***\n");
  EXPECT_EQ(run(pair22, layout(2, 2, 1), coupled(), -1, fit), run(pair22, layout(2, 2, 1), coupled(), 0, fit));
  EXPECT_EQ(run(pair22, layout(2, 2, 1), coupled(), -2, fit), "");
  EXPECT_TRUE(fit.fitted);
}

TEST(Ld2, VerbosityThreeAddsTheTraceOfBothFits) {
  ld2::Fit fit;
  const std::string out = run(pair22, layout(2, 2, 2), phased_ten(), 3, fit);
  std::size_t traces = 0;
  for (const std::string& l : kvtest::lines_of(out))
    if (l.rfind("After ", 0) == 0 && l.find(" EM iterations") != std::string::npos) ++traces;
  EXPECT_EQ(traces, 2u);
  EXPECT_NE(out.find("Phased Genotypes    Observed  Expected  Deviance"), std::string::npos);
  EXPECT_NE(out.find("  Hedrick weighted mean D' =        0.7980"), std::string::npos);
}

TEST(Ld2, ResultBySelectorAndWorkspaceFreed) {
  for (const std::int32_t sel : {ld2::select_p, ld2::select_r2, ld2::select_dprime}) {
    std::vector<double> c = phased_ten();
    double r = -5.0;
    kvtest::capture([&] { ld2::ld2(pair22, layout(2, 2, 2), c, sel, -2, r); });
    const double want = sel == ld2::select_p ? 1.36882e-4 : sel == ld2::select_r2 ? 0.636772 : 0.797980;
    EXPECT_NEAR(r, want, 1e-4) << sel;
    // The frequencies were stored behind the ten categories.
    ASSERT_GE(c.size(), 15u);
    EXPECT_DOUBLE_EQ(c[11], 0.45);
    EXPECT_DOUBLE_EQ(c[13], 0.45);
    EXPECT_TRUE(as164_class::b.empty());
    EXPECT_TRUE(as164_class::cov.empty());
  }
  // No observation: the result is left, and the pair is reported.
  std::vector<double> none(10, 0.0);
  double r = 1.0;
  EXPECT_EQ(kvtest::capture([&] { ld2::ld2(pair22, layout(2, 2, 1), none, ld2::select_r2, 1, r); }),
            "No usable observations.\n");
  EXPECT_EQ(r, 1.0);
  EXPECT_EQ(kvtest::capture([&] { ld2::ld2(pair22, layout(2, 2, 1), none, 0, 0, r); }),
            "m1             m2                  0    -        -     -  -     LD\n");
}

TEST(Ld2, BothKindsAndSingleHaplotypes) {
  // The ten pairs with the twenty homozygotes: H + 1 = 5 columns and
  // 9 + 10 - 5 = 14 degrees of freedom of the LD model.
  std::vector<double> c = coupled();
  const std::vector<double> p = phased_ten();
  c.insert(c.end(), p.begin() + 1, p.end());
  ld2::Fit fit;
  Lines l = kvtest::lines_of(run(pair22, layout(2, 2, 3), c, 2, fit));
  ASSERT_TRUE(fit.fitted);
  EXPECT_EQ(l[0], "Modelling 10 phased genotypes (N=10) and 9 unphased genotypes (N=20).");
  EXPECT_EQ(fit.df_model, 14);
  EXPECT_EQ(fit.n, 30);
  // Gametes AB 20 + 8, ab 20 + 10, Ab 1, aB 1 of 60: the frequencies sum
  // to 1 and are these shares.
  EXPECT_NEAR(fit.freq[1], 28.0 / 60, 1e-4);
  EXPECT_NEAR(fit.freq[4], 30.0 / 60, 1e-4);
  EXPECT_NEAR(fit.freq[1] + fit.freq[2] + fit.freq[3] + fit.freq[4], 1.0, 1e-6);
  EXPECT_NEAR(fit.d[1] + fit.d[2], 0.0, 1e-6);
  EXPECT_EQ(l[12], "Phased Genotypes    Observed  Expected  Deviance");
  EXPECT_EQ(l[13].substr(0, 28), "  1  1;  1  1             3.");
  EXPECT_EQ(l[14].substr(0, 28), "  1  1;  1  2             0.");

  // Four single haplotypes AB and two ab besides: H more categories and
  // one more column.
  c.resize(20);
  c.insert(c.end(), {4.0, 0.0, 0.0, 2.0});
  l = kvtest::lines_of(run(pair22, layout(2, 2, 3, true), c, 2, fit));
  EXPECT_EQ(l[1], "And 4 male haplotypes (N=6).");
  EXPECT_EQ(fit.df_model, 23 - 6);
  EXPECT_EQ(fit.n, 36);
  EXPECT_NEAR(fit.freq[1], 32.0 / 66, 1e-4);
  EXPECT_NEAR(fit.freq[1] + fit.freq[2] + fit.freq[3] + fit.freq[4], 1.0, 1e-6);
  bool found = false;
  for (std::size_t k = 0; k + 1 < l.size(); ++k) {
    if (l[k] != "Male Haplotypes     Observed  Expected  Deviance") continue;
    found = true;
    EXPECT_EQ(l[k + 1].substr(0, 28), "     1/1                  4.");
    EXPECT_EQ(l[k + 4].substr(0, 28), "     2/2                  2.");
  }
  EXPECT_TRUE(found);
}

TEST(Ld2, ExactEquilibriumHasNoDisequilibrium) {
  // Genotypes 1:2:1 at each marker, crossed: every D is 0.
  std::vector<double> c = vec(9, {{1, 4}, {2, 8}, {3, 4}, {4, 8}, {5, 16}, {6, 8}, {7, 4}, {8, 8}, {9, 4}});
  ld2::Fit fit;
  const Lines l = kvtest::lines_of(run(pair22, layout(2, 2, 1), c, 1, fit));
  EXPECT_NEAR(fit.weighted, 0.0, 1e-5);
  EXPECT_NEAR(fit.ge - fit.gd, 0.0, 1e-4);
  EXPECT_NEAR(fit.pvalue, 1.0, 1e-2);
  EXPECT_EQ(l[12], "  Hedrick weighted mean D' =        0.0000");
}

TEST(Ld2, PairNotBothDiallelic) {
  // 2 x 3 alleles: 18 categories; one summary line with no r-squared.
  const ld2::Pair pair{"first_marker_long_name", "m3", &two, &three};
  std::vector<double> c = vec(18, {{1, 5}, {2, 3}, {8, 4}, {11, 2}, {15, 6}, {18, 1}});
  ld2::Fit fit;
  const std::string out = run(pair, layout(2, 3, 1), c, 0, fit);
  const Lines l = kvtest::lines_of(out);
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0].substr(0, 37), "first_marker_l m3                 21 ");
  EXPECT_EQ(l[0].substr(44, 6), "  -   ");
  EXPECT_EQ(l[0].substr(57, 5), "   2 ");
  EXPECT_EQ(fit.df, 2);
  EXPECT_NEAR(fit.r2, (fit.ge - fit.gd) / 21.0, 1e-12);
  EXPECT_NEAR(fit.freq[1] + fit.freq[2] + fit.freq[3] + fit.freq[4] + fit.freq[5] + fit.freq[6], 1.0, 1e-6);
  // The rows are labelled by allele codes, not positions.
  const alleles_class::Allele_data codes = alleles(3, 7);
  const ld2::Pair coded{"a", "b", &two, &codes};
  const Lines r = kvtest::lines_of(run(coded, layout(2, 3, 1), c, 1, fit));
  EXPECT_EQ(r[4].substr(0, 8), "   1   7");
  EXPECT_EQ(r[9].substr(0, 8), "   2   9");
}

std::string counts_file(const std::string& text) {
  const std::string path = "ldp_counts_" + std::to_string(::getpid()) + ".txt";
  kvtest::write_file(path, text);
  return path;
}

int typed_in(std::int32_t k1, std::int32_t k2, const std::string& text, std::string& out) {
  const std::string path = counts_file(text);
  const int unit = 58;
  EXPECT_EQ(units::open(unit, path, units::Status::old_file), 0);
  free_reader::Free_reader in{unit, std::string(), 0};
  int rc = 0;
  out = kvtest::capture([&] { rc = ld2::ldp(k1, k2, 0, in); });
  units::close(unit, true);
  return rc;
}

TEST(Ld2, TypedInCounts) {
  std::string out;
  EXPECT_EQ(typed_in(2, 2, "10 0 0\n0 0 0\n0 0 10\n", out), status::ok);
  Lines l = kvtest::lines_of(out);
  ASSERT_GE(l.size(), 14u);
  EXPECT_EQ(l[0], "  9 genotype counts> Modelling 9 unphased genotypes (N=20).");
  EXPECT_EQ(l[11], "       LR Chi-square (D=0) =       55.45 (df=   1, P=1e-13)");

  EXPECT_EQ(typed_in(2, 3, "1 2 3 4 5 6 7 8 9 1 2 3 4 5 6 7 8 9", out), status::ok);
  l = kvtest::lines_of(out);
  EXPECT_EQ(l[0], " 18 genotype counts> Modelling 18 unphased genotypes (N=90).");
  EXPECT_EQ(l[4].substr(0, 8), "   1   1");
  EXPECT_EQ(l[9].substr(0, 8), "   2   3");

  EXPECT_EQ(typed_in(2, 2, "1 2 3 4 5 6 7 8\n", out), status::io);
  EXPECT_EQ(out, "  9 genotype counts> ERROR: Expected   9 genotype counts!\n");
  EXPECT_EQ(typed_in(2, 2, "1 2 3 4 x 6 7 8 9\n", out), status::io);
  EXPECT_EQ(out, "  9 genotype counts> ERROR: Expected   9 genotype counts!\n");
  EXPECT_EQ(typed_in(2, 2, "1 2 3 4 -5 6 7 8 9\n", out), status::io);
  EXPECT_EQ(out, "  9 genotype counts> ERROR: Negative count!\n");
  EXPECT_EQ(typed_in(2, 3, "1 2 3 4 5 6 7 8 9\n", out), status::io);
  EXPECT_EQ(out, " 18 genotype counts> ERROR: Expected  18 genotype counts!\n");
  EXPECT_EQ(typed_in(1, 2, "1 2 3\n", out), status::range);
  EXPECT_EQ(out, "ERROR: Need both loci polymorphic.\n");
  EXPECT_EQ(typed_in(3, 0, "1 2 3\n", out), status::range);
}

// Typed-in counts of more alleles than the fit can hold are refused before
// the prompt, and the session goes on: sizes whose products would pass 32
// bits, and allele counts whose haplotype count would overflow the sizes
// themselves.
TEST(Ld2, TooManyAllelesToFit) {
  std::string out;
  EXPECT_EQ(typed_in(300, 400, "1 2 3\n", out), status::too_large);
  EXPECT_EQ(out, "ERROR: Too many alleles to fit: 300 and 400.\n");
  EXPECT_EQ(typed_in(228916199, 228916199, "1 2 3\n", out), status::too_large);
  EXPECT_EQ(out, "ERROR: Too many alleles to fit: 228916199 and 228916199.\n");
  EXPECT_EQ(typed_in(2147483647, 2, "1 2 3\n", out), status::too_large);
}

}  // namespace
