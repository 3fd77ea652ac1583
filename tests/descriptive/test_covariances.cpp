// Means, correlations and covariances of complete cases, the principal
// components of the correlation matrix and the eigen-decomposition of a
// typed-in matrix, the last against R's eigen().
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "descriptive/covariances.hpp"
#include "foundations/units.hpp"
#include "common/pedbuilder.hpp"

namespace {

using pedfix::Family;
using pedfix::Member;
using pedfix::X;

using kvtest::lines_of;

std::vector<double> numbers_of(const std::string& l) {
  std::vector<double> r;
  std::istringstream in(l);
  for (std::string w; in >> w;) {
    // Fortran-style exponents have no letter when they need three digits;
    // the fields here always carry the E.
    r.push_back(std::strtod(w.c_str(), nullptr));
  }
  return r;
}

// Locus table of five loci after 16 automatic slots: q1, q2 (quantitative,
// value columns 1, 2), aff (affection, column 3), m1 (marker, allele
// columns 1, 2).
struct Table {
  std::vector<std::string> loc = std::vector<std::string>(21, std::string(20, ' '));
  std::vector<std::int32_t> loctyp = std::vector<std::int32_t>(21, 12);
  std::vector<std::int32_t> locpos = std::vector<std::int32_t>(21, 0);
  Table() {
    const char* names[] = {"q1", "q2", "aff", "m1"};
    const std::int32_t types[] = {9, 9, 10, 1};
    const std::int32_t cols[] = {1, 2, 3, 1};
    for (int k = 0; k < 4; ++k) {
      loc[static_cast<std::size_t>(17 + k)] = std::string(names[k]) + std::string(20 - std::strlen(names[k]), ' ');
      loctyp[static_cast<std::size_t>(17 + k)] = types[k];
      locpos[static_cast<std::size_t>(17 + k)] = cols[k];
    }
  }
};

ped_class::Ped_data dataset() {
  // q1, q2, aff (1 unaffected, 2 affected); the last member of the first
  // family misses q2, the second family is inactive.
  return pedfix::build(
      {Family(2, {Member(0, 0, pedfix::male, {{1, 2}}, {1, 2, 1}),
                  Member(0, 0, pedfix::female, {{2, 2}}, {2, 4, 2}),
                  Member(1, 2, pedfix::male, {{1, 2}}, {3, 5, 2}),
                  Member(1, 2, pedfix::female, {{2, 2}}, {4, X, 1})}),
       Family(1, {Member(0, 0, pedfix::male, {{1, 1}}, {100, 100, 2})}, -1),
       Family(1, {Member(0, 0, pedfix::male, {{1, 2}}, {5, 8, 1})})},
      1, 3);
}

}  // namespace

TEST(Covariances, CorrelationFields) {
  struct Case {
    double r;
    const char* text;
  };
  for (const Case c : {Case{0.53, " .53"}, Case{-0.53, "-.53"}, Case{1.0, "1.00"}, Case{-1.0, "-1.0"},
                       Case{-0.996, "-1.0"}, Case{-0.994, "-.99"}, Case{0.004, " .00"},
                       Case{0.0, " .00"}}) {
    EXPECT_EQ(covariances::corr_field(c.r), c.text) << c.r;
  }
  EXPECT_EQ(covariances::corr_field(NAN).size(), 4u);
}

TEST(Covariances, CovcorTurnsSumsIntoVariancesAndCorrelations) {
  // Sums of squares 4 and 9, product -3, over 5 observations.
  std::vector<double> a{0, 4, -3, 9};
  covariances::covcor(2, 5, a);
  EXPECT_DOUBLE_EQ(a[1], 1.0);
  EXPECT_DOUBLE_EQ(a[2], -0.5);
  EXPECT_DOUBLE_EQ(a[3], 2.25);
  std::vector<double> b{0, 4, -3, 9};
  covariances::covcor(2, 1, b);
  EXPECT_DOUBLE_EQ(b[1], 4.0);
  EXPECT_DOUBLE_EQ(b[3], 9.0);
  std::vector<double> c{0, 4};
  covariances::covcor(0, 5, c);
  EXPECT_EQ(c[1], 4.0);
}

TEST(Covariances, CompleteCasesOfActivePedigrees) {
  const Table t;
  const ped_class::Ped_data ped = dataset();
  const std::vector<std::int32_t> list{0, 17, 19, 20};
  const auto l = lines_of(kvtest::capture([&] { docov(1, 3, list, 20, t.loc, t.loctyp, t.locpos, ped); }));
  ASSERT_GE(l.size(), 9u);
  EXPECT_EQ(l[1], "Variable        Mean      Stand Dev  Correlation");
  // q1 1..5 over the five active members; aff coded 0/1 gives the
  // proportion affected (2 of 5); m1 the mean of its allele codes.
  EXPECT_EQ(l[3], "q1               3.0000       1.5811 1.00");
  EXPECT_EQ(l[4].substr(0, 36), "aff              0.4000       0.5477");
  EXPECT_EQ(l[5].substr(0, 36), "m1               1.7000       0.2739");
  EXPECT_EQ(l[7], "Number of variables     =      3");
  EXPECT_EQ(l[8], "No. usable observations =      5      ( 100.0%)");
  // With q2 the member without it is left out of every statistic.
  const std::vector<std::int32_t> list2{0, 17, 18};
  const auto c = lines_of(kvtest::capture([&] { docov(2, 2, list2, 20, t.loc, t.loctyp, t.locpos, ped); }));
  EXPECT_EQ(c[1], "Variable        Mean      Stand Dev  Covariances");
  EXPECT_EQ(c[3], "q1               2.7500       1.7078    2.917    ");
  EXPECT_EQ(c[7], "No. usable observations =      4      (  80.0%)");
}

TEST(Covariances, NoVariables) {
  const Table t;
  const ped_class::Ped_data ped = dataset();
  EXPECT_EQ(kvtest::capture([&] { docov(3, 0, {0}, 20, t.loc, t.loctyp, t.locpos, ped); }),
            "ERROR: No active traits.\n");
}

TEST(Covariances, ComponentsLargestFirst) {
  const Table t;
  const ped_class::Ped_data ped = dataset();
  const std::vector<std::int32_t> list{0, 17, 19};
  const auto l = lines_of(kvtest::capture([&] { docov(3, 2, list, 20, t.loc, t.loctyp, t.locpos, ped); }));
  std::size_t k = 0;
  while (k < l.size() && l[k] != "Variances for the principal components") ++k;
  ASSERT_LT(k + 5, l.size());
  const auto ev = numbers_of(l[k + 1]);
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_GT(ev[0], ev[1]);
  EXPECT_NEAR(ev[0] + ev[1], 2.0, 1e-3);
  // r(q1, aff) = -1 / sqrt(12): eigenvalues 1 +- |r|.
  EXPECT_NEAR(ev[0], 1 + 1 / std::sqrt(12.0), 1e-3);
  EXPECT_EQ(l[k + 2], "Proportion of total variance due to each component");
  EXPECT_EQ(l[k + 4], "Loadings of each variable on components");
  EXPECT_EQ(l[k + 5].substr(0, 10), "q1        ");
}

namespace {

// Runs doeigen on the typed-in values and returns its output.
std::string eigen_run(int n, const std::string& values) {
  kvtest::write_file("matrix.txt", values);
  const int u = 40;
  EXPECT_EQ(units::open(u, "matrix.txt", units::Status::old_file), 0);
  const std::string out = kvtest::capture([&] { doeigen(n, u); });
  units::close(u);
  return out;
}

}  // namespace

TEST(Covariances, TypedInMatrix) {
  const auto l = lines_of(eigen_run(2, "1 0.5 1\n"));
  ASSERT_EQ(l.size(), 10u);
  EXPECT_EQ(l[0], "Enter 3 values (lower triangular by rows):");
  EXPECT_EQ(l[1], "  1.000");
  EXPECT_EQ(l[2], "  0.500  1.000");
  EXPECT_EQ(l[3], "Eigenvalues: ");
  EXPECT_EQ(l[4], " 0.5000      1.500    ");
  EXPECT_EQ(l[5], "Proportion variance: ");
  EXPECT_EQ(l[6], "  0.250      0.750    ");
  EXPECT_EQ(l[7], "Eigenvectors: ");
  const auto r1 = numbers_of(l[8]), r2 = numbers_of(l[9]);
  EXPECT_NEAR(std::fabs(r1[0]), std::sqrt(0.5), 1e-4);
  EXPECT_NEAR(r1[0] * r2[0] + r1[1] * r2[1], 0.0, 1e-3);
}

TEST(Covariances, TypedInMatrixThatCannotBeRead) {
  EXPECT_EQ(eigen_run(2, "1 x 3\n"),
            "Enter 3 values (lower triangular by rows):\nERROR: Expected 3 numbers for the matrix.\n");
  EXPECT_EQ(eigen_run(3, "1 2\n"),
            "Enter 6 values (lower triangular by rows):\nERROR: Expected 6 numbers for the matrix.\n");
  EXPECT_EQ(eigen_run(0, ""), "ERROR: Order of the matrix must be from 1 to 1000.\n");
}

TEST(Covariances, TypedInMatrixAgreesWithR) {
  KV_NEED_TOOL("Rscript");
  // A 7 x 7 symmetric matrix, 6 values to a line of output.
  const int n = 7;
  std::vector<double> full(n * n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) full[i * n + j] = full[j * n + i] = std::sin(1.0 + i * 7 + j * 3) + (i == j ? 3 : 0);
  std::ostringstream typed, rvals;
  rvals.precision(17);
  typed.precision(17);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j <= i; ++j) typed << full[i * n + j] << ' ';
    typed << '\n';
  }
  for (int k = 0; k < n * n; ++k) rvals << (k ? "," : "") << full[k];
  const std::string cmd = "Rscript -e 'e <- eigen(matrix(c(" + rvals.str() + "), 7), symmetric = TRUE); "
                          "o <- order(e$values); write(format(e$values[o], digits = 15), \"r_values.txt\"); "
                          "write(format(e$vectors[, o], digits = 15), \"r_vectors.txt\", ncolumns = 7)' "
                          ">/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const auto rv = numbers_of(kvtest::read_file("r_values.txt"));
  const auto rz = numbers_of(kvtest::read_file("r_vectors.txt"));  // vector k in row k
  ASSERT_EQ(rv.size(), 7u);
  ASSERT_EQ(rz.size(), 49u);

  const auto l = lines_of(eigen_run(n, typed.str()));
  std::size_t k = 0;
  while (k < l.size() && l[k] != "Eigenvalues: ") ++k;
  ASSERT_LT(k + 2, l.size());
  // Seven values at six to a line.
  auto ev = numbers_of(l[k + 1]);
  const auto more = numbers_of(l[k + 2]);
  ev.insert(ev.end(), more.begin(), more.end());
  ASSERT_EQ(ev.size(), 7u);
  for (int c = 0; c < n; ++c) EXPECT_NEAR(ev[c], rv[c], 5e-4 * std::fabs(rv[c]) + 1e-4) << c;
  while (k < l.size() && l[k] != "Eigenvectors: ") ++k;
  ASSERT_LT(k + 2 * n, l.size());
  std::vector<std::vector<double>> z;  // z[row][component]
  for (int i = 0; i < n; ++i) {
    auto row = numbers_of(l[k + 1 + 2 * i]);
    const auto rest = numbers_of(l[k + 2 + 2 * i]);
    row.insert(row.end(), rest.begin(), rest.end());
    ASSERT_EQ(row.size(), 7u) << i;
    z.push_back(row);
  }
  for (int c = 0; c < n; ++c) {
    // Up to sign: match the sign of the largest element.
    int big = 0;
    for (int i = 1; i < n; ++i)
      if (std::fabs(rz[c * n + i]) > std::fabs(rz[c * n + big])) big = i;
    const double s = (z[big][c] < 0) == (rz[c * n + big] < 0) ? 1.0 : -1.0;
    for (int i = 0; i < n; ++i) EXPECT_NEAR(s * z[i][c], rz[c * n + i], 6e-4) << c << " " << i;
  }
}

TEST(Covariances, ComponentsOfAConstantVariableEnd) {
  // A constant variable has no correlations (they are not numbers); the
  // component analysis still ends, printing what it has.
  Table t;
  const ped_class::Ped_data ped = pedfix::build(
      {Family(1, {Member(0, 0, pedfix::male, {}, {1, 2})}), Family(1, {Member(0, 0, pedfix::male, {}, {1, 3})}),
       Family(1, {Member(0, 0, pedfix::male, {}, {1, 5})})},
      0, 2);
  const std::vector<std::int32_t> list{0, 17, 18};
  const std::string out = kvtest::capture([&] { docov(3, 2, list, 20, t.loc, t.loctyp, t.locpos, ped); });
  EXPECT_NE(out.find("Loadings of each variable on components"), std::string::npos);
  // A typed-in value must be a number.
  EXPECT_NE(eigen_run(2, "nan 0 1\n").find("ERROR: Expected 3 numbers for the matrix."),
            std::string::npos);
}
