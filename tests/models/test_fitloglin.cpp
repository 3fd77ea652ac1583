// Log-linear models of the dataset's contingency tables: fits known in
// closed form, the allelic (Hardy-Weinberg) coding, weights, R's Poisson
// glm on the same table, and the calibration of the model's P-value.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"
#include "common/r_peer.hpp"
#include "dataset/locus_types.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "models/fitloglin.hpp"

namespace {

using pedbuilder::Genotype;
// A trait given as M is missing, and a person missing a trait that the formula names drops out of
// the table.
constexpr double M = basics::missing_real;
constexpr std::int32_t X = pedbuilder::X;

// One unrelated individual: a, b, w (quantitative) and the marker mk.
struct Person {
  double a, b, w;
  Genotype g;
};

// Makes each person a family of their own, P1, P2 and so on, with one parentless member, so the
// observations are unrelated. The values go in as a, b, w and must keep the order of the
// quantitative loci listed below, or a formula would read the wrong trait.
scfix::Data dataset(const std::vector<Person>& people) {
  std::vector<scfix::Family> fams;
  int k = 0;
  for (const Person& p : people) {
    ++k;
    fams.push_back({"P" + std::to_string(k), {{"1", "", "", pedbuilder::male, {p.g}, {p.a, p.b, p.w}}}});
  }
  return scfix::build({{"a", locus_types::quantitative},
                       {"b", locus_types::quantitative},
                       {"w", locus_types::quantitative},
                       {"mk", locus_types::marker}},
                      fams);
}

struct Fitted {
  fitloglin::Loglin_results r;
  std::string out;
};

// Splits the formula at white space, so every operator and bracket needs spaces round it: "a+b"
// would be a single word. The list has room for 1000 words. In the tests below, level -2 leaves
// just the echoed formula, 2 adds the rows of the fitted table and 3 shows the design with its
// offsets.
Fitted llm(scfix::Data& d, const std::string& formula, std::int32_t plevel = 0) {
  std::vector<std::string> w(1001, std::string(40, ' '));
  std::istringstream in(formula);
  std::string t;
  // Raised before each store, so slot 0 stays blank and last ends as the index of the final word.
  std::int32_t last = 0;
  while (in >> t) text::assign(w[static_cast<std::size_t>(++last)], t);
  const locus_data::Locus_view view{d.nloci, d.loc, d.loctyp, d.locpos, d.locnotes};
  Fitted run;
  run.out = kvtest::capture([&] {
    run.r = fitloglin::fitloglin(1, last, w, view, d.hash, d.ped, {10, 4, plevel});
  });
  return run;
}

bool has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

// The 2 x 2 table a x b counted 10, 20, 30, 40 by weights.
std::vector<Person> two_by_two() {
  // One person stands for each cell and the count sits in w, so a formula without "wei w" sees
  // every cell once.
  return {{1, 1, 10, {X, X}}, {1, 2, 20, {X, X}}, {2, 1, 30, {X, X}}, {2, 2, 40, {X, X}}};
}

// G is twice the sum of O ln(O / E) with E = row total x column total / n. For the first cell E =
// 30 x 40 / 100 = 12.
double g_independence(double n11, double n12, double n21, double n22) {
  const double n = n11 + n12 + n21 + n22;
  const double r1 = n11 + n12, r2 = n21 + n22, c1 = n11 + n21, c2 = n12 + n22;
  // An empty cell adds 0, the limit of o ln o; evaluating it directly would give 0 times minus
  // infinity, a NaN that spoils the sum.
  auto term = [&](double o, double r, double c) { return o > 0 ? o * std::log(o * n / (r * c)) : 0.0; };
  return 2.0 * (term(n11, r1, c1) + term(n12, r1, c2) + term(n21, r2, c1) + term(n22, r2, c2));
}

}  // namespace

TEST(Fitloglin, IndependenceIsTheGStatisticOfTheTable) {
  scfix::Data d = dataset(two_by_two());
  const Fitted run = llm(d, "a + b wei w");
  // Expected 12, 18, 28, 42: G = 0.8043 on 1 df.
  EXPECT_NEAR(run.r.deviance, g_independence(10, 20, 30, 40), 1e-4);
  // The literal checks the fit apart from the helper above, which could share a mistake with it.
  EXPECT_NEAR(run.r.deviance, 0.8043, 1e-4);
  // Intercept, a(2) and b(2) make 3 columns; 4 cells less 3 leave the 1 degree of freedom.
  EXPECT_EQ(run.r.columns, 3);
  EXPECT_NEAR(run.r.pval, 0.3698, 1e-4);
  EXPECT_TRUE(has(run.out, "Model: Intercept  a(2)  b(2)\n"));
  // Intercept ln 12, a(2) ln(70/30), b(2) ln(60/40).
  EXPECT_TRUE(has(run.out, "    Intercept                 2.4849       0.2198        12.000      11.303 ***\n"));
  // The columns are estimate, standard error, exp(estimate) and the ratio of the first two. The
  // error is sqrt(1/60 + 1/40) = 0.2041, from the two column totals of b.
  EXPECT_TRUE(has(run.out, "    b(2)                      0.4055       0.2041         1.500       1.986 +  \n"));
  EXPECT_TRUE(has(run.out, " No. of complete observations =   100 (100.0%)\n"));
  EXPECT_TRUE(has(run.out, "                   Model LRTS =     0.80\n"
                           "           Degrees of freedom =     1\n"
                           "              Nominal P-value =     0.3698\n"));
}

TEST(Fitloglin, TheSaturatedModelHasNoDegreesOfFreedom) {
  scfix::Data d = dataset(two_by_two());
  const Fitted run = llm(d, "a + b + a * b wei w");
  EXPECT_NEAR(run.r.deviance, 0.0, 1e-4);
  // Four columns for four cells reproduce the counts exactly. The interaction's standard error is
  // sqrt(1/10 + 1/20 + 1/30 + 1/40) = 0.4564, and its ratio is printed without the sign of the
  // estimate.
  EXPECT_EQ(run.r.columns, 4);
  EXPECT_EQ(run.r.pval, 1.0);
  // The interaction is the log odds ratio ln(10 x 40 / (20 x 30)).
  EXPECT_TRUE(has(run.out, "    a(2)*b(2)                -0.4055       0.4564         0.667       0.888 .  \n"));
  EXPECT_TRUE(has(run.out, "           Degrees of freedom =     0\n"));
}

TEST(Fitloglin, AnAbsentCombinationIsAnEmptyCellOfTheFit) {
  // No individual has a = 2, b = 2.
  scfix::Data d = dataset({{1, 1, 5, {X, X}}, {1, 2, 7, {X, X}}, {2, 1, 9, {X, X}}});
  const Fitted run = llm(d, "a b wei w", 2);
  // The last column is sqrt(O) + sqrt(O + 1) - sqrt(4E + 1), here 0 + 1 - sqrt(13) = -2.61.
  EXPECT_TRUE(has(run.out, "      2          2              0         3.0      -2.61\n"));
  // The unseen cell counts: 4 cells less 3 columns. Over the three seen cells alone the model
  // would be saturated and the deviance 0.
  EXPECT_TRUE(has(run.out, "           Degrees of freedom =     1\n"));
  // Fitted 2,2 cell: 9 x 7 / 21 = 3; G = 2 (5 ln(5 x 21 / 12 / 9) + ...).
  EXPECT_NEAR(run.r.deviance, 2.0 * (5 * std::log(5.0 * 21 / (12 * 14)) + 7 * std::log(7.0 * 21 / (12 * 7)) +
                                     9 * std::log(9.0 * 21 / (9 * 14))),
              1e-3);
}

// The word "all" asks for the allelic model. Traits a and b are missing throughout, which drops
// nobody because the formula does not name them.
TEST(Fitloglin, AllelicModelIsTheHardyWeinbergTest) {
  scfix::Data d = dataset({{M, M, 30, {1, 1}}, {M, M, 40, {1, 2}}, {M, M, 30, {2, 2}}});
  const Fitted run = llm(d, "mk all wei w", 3);
  // p = 0.5: expected 25, 50, 25.
  const double g = 2.0 * (60 * std::log(30.0 / 25) + 40 * std::log(40.0 / 50));
  EXPECT_NEAR(run.r.deviance, g, 1e-4);
  EXPECT_NEAR(run.r.deviance, 4.03, 0.005);
  EXPECT_EQ(run.r.columns, 2);
  EXPECT_NEAR(run.r.pval, 0.0448, 1e-4);
  EXPECT_TRUE(has(run.out, "Allelic model (including HWE) fitted for \"mk\".\n"));
  EXPECT_TRUE(has(run.out, "    mk(2) "));
  // The heterozygote's offset is ln 2.
  EXPECT_TRUE(has(run.out, "   2   0.693 1 1\n"));
  // Genotype 2/2 has no offset, a 1 for the intercept and 2 for its two copies of allele 2; the
  // heterozygote above has one copy.
  EXPECT_TRUE(has(run.out, "   3   0.000 1 2\n"));
}

TEST(Fitloglin, AllelicCompletionCoversEveryGenotypeOfTheAlleles) {
  // 2/2 is never seen, yet it is a cell of the Hardy-Weinberg model.
  scfix::Data d = dataset({{M, M, 36, {1, 1}}, {M, M, 48, {1, 2}}});
  const Fitted run = llm(d, "mk all wei w", 2);
  // p(2) = 48 / 168: fitted 84 p^2 for 2/2.
  const double p = 48.0 / 168.0, q = 1.0 - p;
  // The unseen 2/2 cell adds no term since its count is 0, yet it takes a fitted 84 x (48 / 168)^2
  // = 6.86 and gives the third cell, hence 3 - 2 = 1 degree of freedom.
  const double g = 2.0 * (36 * std::log(36 / (84 * q * q)) + 48 * std::log(48 / (84 * 2 * p * q)));
  EXPECT_NEAR(run.r.deviance, g, 1e-3);
  EXPECT_TRUE(has(run.out, "           Degrees of freedom =     1\n"));
  EXPECT_TRUE(has(run.out, "   2/2   "));
}

TEST(Fitloglin, AllelicWithoutAMarkerFitsTheOrdinaryModel) {
  scfix::Data d = dataset(two_by_two());
  const Fitted run = llm(d, "a b wei w all", -1);
  EXPECT_TRUE(has(run.out, "NOTE: Allelic model requested, but no eligible marker locus.\n"));
  EXPECT_NEAR(run.r.deviance, 0.8043, 1e-4);
}

TEST(Fitloglin, WeightsCountTruncatedAndAMissingWeightLeavesTheIndividualOut) {
  scfix::Data d = dataset({{1, 1, 10.9, {X, X}}, {1, 2, 20, {X, X}}, {2, 1, 30, {X, X}}, {2, 2, 40, {X, X}},
                           {2, 2, M, {X, X}}, {1, 1, 0, {X, X}}});
  // Rounding 10.9 up to 11 would move the deviance. The percentage is 100 / (100 + 1) = 99.0, the
  // missing weight adding one to the base.
  const Fitted run = llm(d, "a b wei w");
  EXPECT_NEAR(run.r.deviance, 0.8043, 1e-4);
  // 100 counted, one individual left out (the weight 0 counts nothing but
  // is not left out).
  EXPECT_TRUE(has(run.out, " No. of complete observations =   100 ( 99.0%)\n"));
}

TEST(Fitloglin, NothingToFitLeavesTheResultsEmpty) {
  // Each person lacks one of the two traits, so no observation is complete.
  scfix::Data d = dataset({{1, M, 1, {X, X}}, {M, 2, 1, {X, X}}});
  const Fitted none = llm(d, "a b");
  EXPECT_TRUE(has(none.out, "ERROR: No eligible data for specified loglinear model.\n"));
  EXPECT_EQ(none.r.deviance, 0.0);
  EXPECT_EQ(none.r.columns, 0);
  EXPECT_EQ(none.r.pval, 1.0);
  const Fitted bad = llm(d, "a - b");
  // Comparing the whole output pins the order: the echoed formula, the error naming the bad word,
  // then the general refusal.
  EXPECT_EQ(bad.out, "a - b\nERROR: In model formula \"-b\" not allowed.\nERROR: No usable terms in formula.\n");
  const Fitted open = llm(d, "( a b");
  EXPECT_TRUE(has(open.out, "ERROR: Badly formed formula ifail=-1\n"));
  EXPECT_EQ(open.r.pval, 1.0);
  scfix::Data e = dataset({{1, 1, -3, {X, X}}, {2, 1, 5, {X, X}}});
  const Fitted negative = llm(e, "a wei w");
  EXPECT_TRUE(has(negative.out, "ERROR: Negative sample weights in loglinear model.\n"));
}

TEST(Fitloglin, AgreesWithRPoissonGlmOnAThreeByThreeTable) {
  if (!rpeer::have_r()) GTEST_SKIP() << "Rscript is not installed: the comparison with R is skipped";
  // Rows are levels of a and columns levels of b. The R script lists y row by row, with a changing
  // slowest, to match.
  const double n[3][3] = {{12, 5, 9}, {7, 14, 3}, {4, 8, 15}};
  std::vector<Person> people;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) people.push_back({i + 1.0, j + 1.0, n[i][j], {X, X}});
  scfix::Data d = dataset(people);
  const Fitted run = llm(d, "a b wei w");
  const std::vector<double> r = rpeer::run(
      "y <- c(12, 5, 9, 7, 14, 3, 4, 8, 15)\n"
      "a <- factor(rep(1:3, each = 3)); b <- factor(rep(1:3, 3))\n"
      "f <- glm(y ~ a + b, family = poisson)\n"
      "cat(deviance(f), coef(f), sqrt(diag(vcov(f))), sep = '\\n')\n");
  // One deviance, five coefficients and five standard errors; stopping here on a short reply keeps
  // the indexing below in range.
  ASSERT_EQ(r.size(), 11u);
  EXPECT_NEAR(run.r.deviance, r[0], 1e-3);
  EXPECT_EQ(run.r.columns, 5);
  // The printed coefficient rows: Beta and SE to 4 decimals.
  const char* labels[] = {"Intercept", "a(2)", "a(3)", "b(2)", "b(3)"};
  for (int k = 0; k < 5; ++k) {
    std::ostringstream want;
    want << "    " << text::pad(labels[k], 22);
    const std::string row_start = want.str();
    const std::size_t at = run.out.find(row_start);
    ASSERT_NE(at, std::string::npos) << labels[k];
    // Four blanks and a 22-character label put the estimate at offset 26; the standard error's
    // field starts at 39. Any change to the printed layout must be followed here.
    const double beta = std::stod(run.out.substr(at + 26, 10));
    const double se = std::stod(run.out.substr(at + 39, 10));
    EXPECT_NEAR(beta, r[static_cast<std::size_t>(1 + k)], 2e-4) << labels[k];
    EXPECT_NEAR(se, r[static_cast<std::size_t>(6 + k)], 2e-4) << labels[k];
  }
}

TEST(Fitloglin, NullPValueIsCalibrated) {
  // Independent a (3 levels) and b (2 levels), 150 individuals a table.
  std::mt19937 gen(20261229);
  // The engine's sequence is fixed by its seed, but the standard leaves the distributions'
  // algorithm open, so another library may draw other tables.
  std::uniform_int_distribution<int> la(1, 3), lb(1, 2);
  const int reps = 1000;
  int below = 0;
  for (int r = 0; r < reps; ++r) {
    std::vector<Person> people;
    for (int k = 0; k < 150; ++k) people.push_back({double(la(gen)), double(lb(gen)), 1, {X, X}});
    scfix::Data d = dataset(people);
    const Fitted run = llm(d, "a b", -2);
    ASSERT_EQ(run.out, "a b\n");
    ASSERT_LE(run.r.pval, 1.0);
    if (run.r.pval < 0.05) ++below;
  }
  const double fraction = static_cast<double>(below) / reps;
  // With 1000 tables the fraction has a standard error of sqrt(0.05 x 0.95 / 1000) = 0.0069, so
  // the band is about 2.2 of them either side of 0.05.
  EXPECT_GE(fraction, 0.035);
  EXPECT_LE(fraction, 0.065);
}

TEST(Fitloglin, APendingInterruptFitsNothing) {
  scfix::Data d = dataset(two_by_two());
  interrupt::irupt = 1;
  const Fitted run = llm(d, "a b wei w");
  // The flag is global: left at 1, it would make later tests in the same process fit nothing.
  interrupt::irupt = 0;
  EXPECT_EQ(run.r.deviance, 0.0);
  EXPECT_EQ(run.r.columns, 0);
  EXPECT_EQ(run.r.pval, 1.0);
  EXPECT_FALSE(has(run.out, "Beta"));
}

TEST(Fitloglin, TheModelLineContinuesAfterEveryFifthTerm) {
  scfix::Data d = dataset(two_by_two());
  // Without "wei", w is an ordinary factor with the four levels 10, 20, 30 and 40.
  const Fitted run = llm(d, "( a b w ) ^ 2");
  EXPECT_TRUE(has(run.out, "\nModel: Intercept  a(2)  b(2)  w(4)  b(2)*w(4)  a(2)*w(4)\n       a(2)*b(2)\n"));
  // 16 cells, 1 + 1 + 1 + 3 + 3 + 3 + 1 columns.
  EXPECT_EQ(run.r.columns, 13);
  // The 3 left over, 16 - 13, are the 1 x 1 x 3 columns of the three-way interaction, which the
  // power 2 leaves out.
  EXPECT_TRUE(has(run.out, "           Degrees of freedom =     3\n"));
}
