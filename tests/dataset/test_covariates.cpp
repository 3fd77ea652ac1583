// Covariates of the regression-type models: complete cases, levels of the
// categorical covariates, column means, and the rows of the design matrix.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "dataset/alleles_class.hpp"
#include "dataset/covariate_data.hpp"
#include "foundations/basics.hpp"

namespace {

namespace ld = locus_data;
namespace cd = covariate_data;
using llfix::add_locus;

// Short name for the missing value, to keep the tables of test data readable.
constexpr double X = basics::missing_real;

// One pedigree of n members; loci 17 mk (marker, allele columns 1-2),
// 18 cat (categorical, value column 1), 19 aff (affection, column 2),
// 20 y (quantitative, column 3), 21 mk3 (marker, allele columns 3-4).
struct Model {
  ped_class::Ped_data ped;
  int mk, cat, aff, y, mk3;
  explicit Model(int n) {
    // The locus tables are global, so a new Model replaces the loci of the one before it; use one
    // Model at a time.
    llfix::reset_loci();
    mk = add_locus("mk", 1, "1", 1.0, "", 1);
    cat = add_locus("cat", 11, "", X, "", 1);
    aff = add_locus("aff", 10, "", X, "", 2);
    y = add_locus("y", 9, "", X, "", 3);
    mk3 = add_locus("mk3", 1, "1", 2.0, "", 3);
    llfix::make_peds(ped, {n}, 4, 3);
  }
  void set(int i, int col, double v) { ped_class::plocus_el(ped, i, col) = v; }
  // Here q is the first of the marker's two allele columns, 1 for mk and 3 for mk3. Alleles may
  // come in either order, and negative ones stand for a genotype that was filled in.
  void geno(int i, int q, int a1, int a2) {
    ped_class::glocus_el(ped, i, q) = static_cast<std::int16_t>(a1);
    ped_class::glocus_el(ped, i, q + 1) = static_cast<std::int16_t>(a2);
  }
};

// Locus lists count from 1, so element 0 is a dummy and the number of loci is the size less one.
// The last locus is the trait and those before it are the covariates.
std::vector<std::int32_t> list_of(std::initializer_list<int> loci) {
  std::vector<std::int32_t> l(1, 0);
  l.insert(l.end(), loci.begin(), loci.end());
  return l;
}

// Builds the allele table by hand, with alleles coded 1 to n and stored from index 1. The genotype
// count is n(n+1)/2, so 3 alleles give 6. Since maxall is fixed at 1, callers list the largest
// frequency first.
alleles_class::Allele_data frequencies(std::vector<double> p) {
  alleles_class::Allele_data a;
  alleles_class::setup_freq(static_cast<int>(p.size()), a);
  a.nall = static_cast<int>(p.size());
  a.ngtp = a.nall * (a.nall + 1) / 2;
  double cum = 0.0;
  for (int k = 1; k <= a.nall; ++k) {
    a.alleles[k] = k;
    a.freqs[k] = p[k - 1];
    cum += p[k - 1];
    a.cumfreqs[k] = cum;
  }
  a.maxall = 1;
  return a;
}

std::vector<double> row(const std::vector<std::vector<double>>& d, int r, int from, int to) {
  std::vector<double> out;
  // Columns beyond the end of a design row read as 0, so rows of different lengths can be compared
  // over the same range.
  for (int c = from; c <= to; ++c) out.push_back(c < static_cast<int>(d[r].size()) ? d[r][c] : 0.0);
  return out;
}

}  // namespace

TEST(Covariates, CategoricalLevelsGiveIndicatorColumns) {
  Model m(4);
  // Three distinct levels give two indicator columns. Level 1, the lowest, is the reference and
  // has no column; level 2 sets the first indicator and level 5 the second.
  const double levels[] = {1, 2, 5, 2};
  for (int i = 1; i <= 4; ++i) {
    m.set(i, 1, levels[i - 1]);
    m.set(i, 3, 10.0 + i);
  }
  const auto list = list_of({m.cat, m.y});
  cd::Variable_data vars;
  cd::varlevels(2, basics::missing, 0, 2, list, ld::loc, ld::loctyp, ld::locpos, m.ped, vars, 0);
  EXPECT_EQ(vars.ncat, 1);
  EXPECT_EQ(vars.catcol[1], 1);
  EXPECT_EQ(vars.levels[1].ncells, 3);
  EXPECT_EQ(vars.ncol, 2);

  std::vector<std::vector<double>> design(5);
  alleles_class::Allele_data none;
  // The first argument of fixeff is the individual and the second the design row to fill. The flag
  // after them asks for an intercept, which takes column 1 and moves the covariates one column to
  // the right.
  for (int i = 1; i <= 4; ++i)
    cd::fixeff(i, i, true, basics::missing, 1, none, 2, list, ld::nloci, ld::loctyp, ld::locpos, vars, m.ped,
               design, 1);
  using R = std::vector<double>;
  EXPECT_EQ(row(design, 1, 1, 3), (R{1, 0, 0}));  // intercept, then the reference level
  EXPECT_EQ(row(design, 2, 1, 3), (R{1, 1, 0}));
  EXPECT_EQ(row(design, 3, 1, 3), (R{1, 0, 1}));
  EXPECT_EQ(row(design, 4, 1, 3), (R{1, 1, 0}));
  cd::clean_variables(vars);
  EXPECT_EQ(vars.ncol, 0);
  EXPECT_TRUE(vars.levels.empty());
}

TEST(Covariates, LevelsModeOneCountsEveryValue) {
  Model m(3);
  m.set(1, 1, 1);
  m.set(1, 3, 5.0);
  m.set(2, 1, 2);
  m.set(2, 3, 6.0);
  // Individual 3 has no y. Mode 2 counts levels among complete cases only and finds 1 and 2, while
  // mode 1 takes every value present and finds 7 as well.
  m.set(3, 1, 7);  // met only where the trait is missing
  const auto list = list_of({m.cat, m.y});
  cd::Variable_data vars;
  cd::varlevels(2, basics::missing, 0, 2, list, ld::loc, ld::loctyp, ld::locpos, m.ped, vars, 0);
  EXPECT_EQ(vars.levels[1].ncells, 2);
  EXPECT_EQ(vars.ncol, 1);
  cd::varlevels(1, basics::missing, 0, 2, list, ld::loc, ld::loctyp, ld::locpos, m.ped, vars, 0);
  EXPECT_EQ(vars.levels[1].ncells, 3);
  EXPECT_EQ(vars.ncol, 2);

  // The level left out in mode 2 is reported when the means meet it.
  cd::varlevels(2, basics::missing, 0, 2, list, ld::loc, ld::loctyp, ld::locpos, m.ped, vars, 0);
  const std::string out = kvtest::capture(
      [&] { cd::xmeans(2, list, ld::nloci, ld::loctyp, ld::locpos, m.ped, vars); });
  EXPECT_EQ(out, "ERROR: Category 7 not found.\n");

  // Inactive pedigrees are not scanned.
  m.ped.actset[1] = 0;
  cd::varlevels(1, basics::missing, 0, 2, list, ld::loc, ld::loctyp, ld::locpos, m.ped, vars, 0);
  EXPECT_EQ(vars.levels[1].ncells, 0);
  // With no levels the column count stays 0; it does not become the -1 that levels less one would
  // give.
  EXPECT_EQ(vars.ncol, 0);
  // Fewer than two loci: no columns at all.
  cd::varlevels(1, basics::missing, 0, 1, list, ld::loc, ld::loctyp, ld::locpos, m.ped, vars, 0);
  EXPECT_EQ(vars.ncol, 0);
  EXPECT_EQ(vars.ncat, 0);
}

TEST(Covariates, LevelsReport) {
  Model m(3);
  for (int i = 1; i <= 3; ++i) {
    m.set(i, 1, i);
    m.set(i, 2, 1 + i % 2);
    m.set(i, 3, i);
    m.geno(i, 1, 1, 2);
  }
  // The trait y is last and so gets no line in the report.
  const auto list = list_of({m.cat, m.aff, m.mk, m.y});
  cd::Variable_data vars;
  const std::string out = kvtest::capture([&] {
    cd::varlevels(1, m.mk, 2, 4, list, ld::loc, ld::loctyp, ld::locpos, m.ped, vars, 1);
  });
  EXPECT_EQ(out,
            "\n"
            "    Variable          Levels\n"
            "  --------------------------\n"
            "  cat                  c    3\n"
            "  aff                  a    2\n"
            "  mk                   m    2\n");
  EXPECT_EQ(vars.ncol, 2 + 2);  // aff and mk one column each, cat two
  // The final argument switches the report on; with 0 the same call prints nothing.
  EXPECT_EQ(kvtest::capture([&] {
              cd::varlevels(1, m.mk, 2, 4, list, ld::loc, ld::loctyp, ld::locpos, m.ped, vars, 0);
            }),
            "");
}

TEST(Covariates, AffectionAndMissingValuesTakeTheColumnMean) {
  Model m(4);
  // Affection 1 and 2 enter the model as 0 and 1, so the three known values are 0, 1, 1 with mean
  // 2/3. The standard deviation divides by n - 1: the squares sum to 2/3, and half of that is 1/3.
  const double affected[] = {1, 2, 2, X};
  const double y[] = {1, 2, 3, 4};
  for (int i = 1; i <= 4; ++i) {
    m.set(i, 2, affected[i - 1]);
    m.set(i, 3, y[i - 1]);
  }
  const auto list = list_of({m.aff, m.y});
  cd::Variable_data vars;
  cd::varlevels(1, basics::missing, 0, 2, list, ld::loc, ld::loctyp, ld::locpos, m.ped, vars, 0);
  cd::xmeans(2, list, ld::nloci, ld::loctyp, ld::locpos, m.ped, vars);
  ASSERT_EQ(vars.ncol, 1);
  EXPECT_NEAR(vars.means[1], 2.0 / 3.0, 1e-12);
  EXPECT_NEAR(vars.sds[1], std::sqrt(1.0 / 3.0), 1e-12);  // 0, 1, 1
  // The trait's own mean and deviation are kept just after the covariate columns, at index ncol +
  // 1.
  EXPECT_NEAR(vars.means[2], 2.5, 1e-12);                 // the trait
  EXPECT_NEAR(vars.sds[2], std::sqrt(5.0 / 3.0), 1e-12);

  std::vector<std::vector<double>> design;
  alleles_class::Allele_data none;
  for (int i = 1; i <= 4; ++i)
    cd::fixeff(i, i, false, basics::missing, 1, none, 2, list, ld::nloci, ld::loctyp, ld::locpos, vars, m.ped,
               design, 1);
  // Without an intercept the covariate starts in column 1.
  EXPECT_DOUBLE_EQ(design[1][1], 0.0);
  EXPECT_DOUBLE_EQ(design[2][1], 1.0);
  // Individual 4 has no affection status and gets the column mean, so xmeans must run before
  // fixeff.
  EXPECT_NEAR(design[4][1], 2.0 / 3.0, 1e-12);
}

TEST(Covariates, PlainValuesAndCentring) {
  Model m(4);
  const double y[] = {1, 2, 3, 4};
  for (int i = 1; i <= 4; ++i) {
    m.set(i, 1, 3.0);  // a one-value covariate
    m.set(i, 3, y[i - 1]);
  }
  m.set(2, 3, X);
  // The covariate y is modelled against nothing in particular: aff.
  ld::loctyp[m.cat] = 9;  // the one-value column as a quantitative trait
  // Standing last, aff is the trait here. It is never set and so missing for everyone, yet the
  // means below still use each covariate value that is present.
  const auto list = list_of({m.cat, m.y, m.aff});
  cd::Variable_data vars;
  cd::varlevels(1, basics::missing, 0, 3, list, ld::loc, ld::loctyp, ld::locpos, m.ped, vars, 0);
  cd::xmeans(3, list, ld::nloci, ld::loctyp, ld::locpos, m.ped, vars);
  ASSERT_EQ(vars.ncol, 2);
  EXPECT_DOUBLE_EQ(vars.sds[1], 0.0);  // one value: no spread
  // Individual 2 has no y, so the mean is (1 + 3 + 4) / 3, and the deviation below divides by 2,
  // one less than the three values present.
  EXPECT_NEAR(vars.means[2], 8.0 / 3.0, 1e-12);
  const double sd = std::sqrt(((1 - 8.0 / 3) * (1 - 8.0 / 3) + (3 - 8.0 / 3) * (3 - 8.0 / 3) +
                               (4 - 8.0 / 3) * (4 - 8.0 / 3)) / 2.0);
  EXPECT_NEAR(vars.sds[2], sd, 1e-12);

  std::vector<std::vector<double>> design;
  alleles_class::Allele_data none;
  for (int i = 1; i <= 4; ++i)
    cd::fixeff(i, i, true, basics::missing, 1, none, 3, list, ld::nloci, ld::loctyp, ld::locpos, vars, m.ped,
               design, 2);
  // The constant 3 less its mean is 0, and the zero deviation must not be divided by, or the
  // column would hold NaN.
  EXPECT_DOUBLE_EQ(design[1][2], 0.0);  // centred, not divided by a zero spread
  EXPECT_NEAR(design[1][3], (1 - 8.0 / 3) / sd, 1e-12);
  // The missing value is replaced by the mean before centring, and the mean less itself is 0.
  EXPECT_DOUBLE_EQ(design[2][3], 0.0);  // missing, centring 2
  // The same rows are filled again, now with centring 1, which leaves the values on their own
  // scale.
  for (int i = 1; i <= 4; ++i)
    cd::fixeff(i, i, true, basics::missing, 1, none, 3, list, ld::nloci, ld::loctyp, ld::locpos, vars, m.ped,
               design, 1);
  EXPECT_DOUBLE_EQ(design[1][3], 1.0);
  EXPECT_NEAR(design[2][3], 8.0 / 3.0, 1e-12);  // missing: the column mean
}

TEST(Covariates, TestedMarkerAllelicCoding) {
  Model m(4);
  m.geno(1, 1, 1, 1);
  m.geno(2, 1, 1, 2);
  m.geno(3, 1, 2, 2);  // individual 4 untyped
  for (int i = 1; i <= 4; ++i) m.set(i, 3, i);
  const auto freqs = frequencies({0.6, 0.4});
  const auto list = list_of({m.mk, m.y});
  cd::Variable_data vars;
  cd::varlevels(2, m.mk, 2, 2, list, ld::loc, ld::loctyp, ld::locpos, m.ped, vars, 0);
  EXPECT_EQ(vars.ncol, 1);
  std::vector<std::vector<double>> design;
  // The column counts copies of allele 2: none, one and two. Untyped individual 4 gets the count
  // expected from the frequencies, 2 * 0.4 = 0.8; xmeans is not called here, so this is not a
  // column mean.
  const double expected[] = {0, 1, 2, 0.8};
  const std::string out = kvtest::capture([&] {
    for (int i = 1; i <= 4; ++i)
      cd::fixeff(i, i, false, m.mk, 1, freqs, 2, list, ld::nloci, ld::loctyp, ld::locpos, vars,
                 m.ped, design, 1);
  });
  EXPECT_EQ(out, "");
  for (int i = 1; i <= 4; ++i) EXPECT_NEAR(design[i][1], expected[i - 1], 1e-12) << i;
}

TEST(Covariates, TestedMarkerGenotypicCoding) {
  Model m(4);
  m.geno(1, 1, 1, 1);
  // The alleles are given larger first on purpose to show that 3/2 and 2/3 fill the same column.
  m.geno(2, 1, 3, 2);
  m.geno(3, 1, 3, 3);  // individual 4 untyped
  const auto freqs = frequencies({0.5, 0.3, 0.2});
  // A plain marker after the tested one keeps its own column.
  m.geno(1, 3, 2, 4);
  const auto list = list_of({m.mk, m.mk3, m.y});
  cd::Variable_data vars;
  std::vector<std::vector<double>> design;
  for (int i = 1; i <= 4; ++i)
    cd::fixeff(i, i, true, m.mk, 2, freqs, 3, list, ld::nloci, ld::loctyp, ld::locpos, vars, m.ped,
               design, 1);
  using R = std::vector<double>;
  EXPECT_EQ(row(design, 1, 1, 7), (R{1, 0, 0, 0, 0, 0, 3}));  // 1/1 is the reference
  // Genotype a/b with a <= b falls in column b(b-1)/2 + a when there is an intercept, so 2/3 is in
  // column 3 + 2 = 5 and 3/3 in column 6. These rows are compared up to column 6 only, since mk3
  // is untyped in them.
  EXPECT_EQ(row(design, 2, 1, 6), (R{1, 0, 0, 0, 1, 0}));     // 2/3
  EXPECT_EQ(row(design, 3, 1, 6), (R{1, 0, 0, 0, 0, 1}));     // 3/3
  const R untyped = row(design, 4, 2, 6);
  // An untyped individual gets Hardy-Weinberg probabilities: 2pq for two different alleles, as 2 *
  // 0.5 * 0.3 = 0.3 for 1/2, and p squared for equal ones, as 0.09 for 2/2. The remaining 0.25
  // belongs to the reference 1/1.
  const R hw = {0.3, 0.09, 0.2, 0.12, 0.04};  // 1/2, 2/2, 1/3, 2/3, 3/3
  for (int c = 0; c < 5; ++c) EXPECT_NEAR(untyped[c], hw[c], 1e-12) << c;
}

TEST(Covariates, CompleteCases) {
  Model m(3);
  // Numbers of two built-in loci, which exist without add_locus and lie below the Model's own,
  // starting at 17.
  const int numtyp = 11, sex = 1;
  // Everyone has the trait, so in each case below the first locus of the list decides the result.
  for (int i = 1; i <= 3; ++i) m.set(i, 3, i);
  m.geno(1, 1, 1, 2);
  m.geno(3, 1, -1, -2);  // filled in, not observed
  m.ped.sex[2] = basics::missing;
  struct Case {
    std::vector<std::int32_t> list;
    bool skip;
    std::vector<bool> expected;
  };
  // With skip set, the marker in first place is passed over: individual 2, untyped, and individual
  // 3, with only a filled-in genotype, then count as complete. An empty list asks for nothing, so
  // everyone is complete.
  const std::vector<Case> cases = {
      {list_of({m.mk, m.y}), false, {true, false, false}},
      {list_of({m.mk, m.y}), true, {true, true, true}},
      {list_of({numtyp, m.y}), false, {true, true, true}},  // automatic: never incomplete
      {list_of({sex, m.y}), false, {true, false, true}},    // sex missing for 2
      {list_of({m.aff, m.y}), false, {false, false, false}},
      {list_of({}), false, {true, true, true}},
  };
  for (std::size_t c = 0; c < cases.size(); ++c)
    for (int i = 1; i <= 3; ++i)
      EXPECT_EQ(cd::complete(cases[c].skip, i, static_cast<int>(cases[c].list.size()) - 1,
                             cases[c].list, ld::locpos, ld::loctyp, m.ped),
                cases[c].expected[i - 1])
          << "case " << c << " individual " << i;
}

TEST(Covariates, MeansAfterATestedMarkerInSeveralColumns) {
  Model m(3);
  ld::loctyp[m.cat] = 9;  // value column 1 as a quantitative covariate
  m.geno(1, 1, 1, 2);
  m.geno(2, 1, 2, 3);
  m.geno(3, 1, 3, 3);
  m.set(1, 1, 10.0);
  m.set(2, 1, 20.0);  // individual 3 misses the covariate
  for (int i = 1; i <= 3; ++i) m.set(i, 3, i);
  const auto freqs = frequencies({0.5, 0.3, 0.2});
  const auto list = list_of({m.mk, m.cat, m.y});
  cd::Variable_data vars;
  cd::varlevels(1, m.mk, 3, 3, list, ld::loc, ld::loctyp, ld::locpos, m.ped, vars, 0);
  cd::xmeans(3, list, ld::nloci, ld::loctyp, ld::locpos, m.ped, vars);
  // Here the tested marker counts as one column whatever its coding, so the covariate's mean is at
  // index 2: (10 + 20) / 2 = 15.
  ASSERT_EQ(vars.ncol, 2);
  EXPECT_DOUBLE_EQ(vars.means[2], 15.0);
  std::vector<std::vector<double>> design;
  // Individual 3 goes into design row 1. Coding 2 spreads the marker over five design columns, so
  // the covariate lands in column 1 + 5 + 1 = 7 while its mean stays at index 2. fixeff has to
  // keep the two counts apart, or the missing value would be filled from the wrong index.
  cd::fixeff(3, 1, true, m.mk, 2, freqs, 3, list, ld::nloci, ld::loctyp, ld::locpos, vars, m.ped,
             design, 1);
  // Intercept, five genotype columns, then the covariate's own mean.
  EXPECT_DOUBLE_EQ(design[1][7], 15.0);
}
