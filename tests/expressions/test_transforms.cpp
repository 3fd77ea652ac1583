// The trait transforms: the permutation within pedigrees, and against R
// standardising against scale(), dates against as.Date's day numbers, and
// quantile normalisation against preprocessCore's normalize.quantiles, with
// equal counts and with missing values and ties (each R comparison is
// skipped when R or the package is not installed).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "dataset/ped_class.hpp"
#include "expressions/transforms.hpp"
#include "foundations/basics.hpp"
#include "foundations/rngs.hpp"
#include "foundations/text.hpp"

namespace {

using basics::ix;

// The shell's exit status answers both questions: first whether Rscript is on the path, then, if a
// package is named, whether R can load its namespace. An empty name stops after the first.
bool have_r(const std::string& package = "") {
  if (std::system("command -v Rscript >/dev/null 2>&1") != 0) return false;
  if (package.empty()) return true;
  // R's TRUE must become exit status 0, hence the negation inside quit(). The name is pasted
  // between quotes for R inside quotes for the shell, so it must contain neither kind.
  const std::string cmd = "Rscript -e 'quit(status = !requireNamespace(\"" + package +
                          "\", quietly = TRUE))' >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// The numbers R prints for a script, one per line.
std::vector<double> r_numbers(const std::string& script) {
  // If the pipe cannot be opened the result is empty, and if R stops early it is short, with R's
  // message discarded. Callers therefore assert the size before they index the result.
  std::vector<double> out;
  // The script stands between single quotes for the shell, so it may contain double quotes but no
  // single ones.
  FILE* p = popen(("Rscript -e '" + script + "' 2>/dev/null").c_str(), "r");
  if (p == nullptr) return out;
  // One number printed with 17 digits fits easily. A line that is not a number, such as "NA", is
  // read by strtod as 0, so missing results have to be recognised from the input instead.
  char line[128];
  while (std::fgets(line, sizeof line, p) != nullptr) out.push_back(std::strtod(line, nullptr));
  pclose(p);
  return out;
}

// Writes the values as an R vector: {1, missing, 2.5} becomes "c(1,NA,2.5)". Seventeen significant
// digits let R read back exactly the same double.
std::string r_vector(const std::vector<double>& v) {
  std::ostringstream s;
  s << "c(";
  for (std::size_t k = 0; k < v.size(); ++k) {
    char buf[64];
    if (v[k] == basics::missing_real) std::snprintf(buf, sizeof buf, "NA");
    else std::snprintf(buf, sizeof buf, "%.17g", v[k]);
    s << (k ? "," : "") << buf;
  }
  s << ")";
  return s.str();
}

// One active pedigree of n founders with the given trait columns.
ped_class::Ped_data members(std::int32_t n, const std::vector<std::vector<double>>& traits) {
  // The structure is 1-based while the trait vectors are 0-based, so value [c - 1][i - 1] goes to
  // member i, column c. Each trait must hold at least n values.
  ped_class::Ped_data w;
  const auto ncol = static_cast<std::int32_t>(traits.size());
  const std::array<std::int32_t, 4> cols{0, 0, 0, ncol};
  // Starts nonzero so that the check below passes only if setup_peds itself reports 0.
  int status = 1;
  ped_class::setup_peds(1, n, cols, cols, w, status, 0);
  EXPECT_EQ(status, 0);
  w.pedigree[1] = text::pad("F", 25);
  // num holds the index of a pedigree's last member, which for a single pedigree equals its size.
  w.num[1] = n;
  w.nfound[1] = n;
  w.actset[1] = 1;
  for (std::int32_t i = 1; i <= n; ++i) {
    w.pedno[ix(i)] = 1;
    w.id[ix(i)] = text::pad(std::to_string(i), 25);
    for (std::int32_t c = 1; c <= ncol; ++c) ped_class::plocus_el(w, i, c) = traits[ix(c - 1)][ix(i - 1)];
  }
  return w;
}

// Reads the column back in member order; element k of the result belongs to member k + 1.
std::vector<double> column(const ped_class::Ped_data& w, std::int32_t c) {
  std::vector<double> v;
  for (std::int32_t i = 1; i <= w.nobs; ++i) v.push_back(ped_class::plocus_el(w, i, c));
  return v;
}

// The number of draws is found by comparing generator states: permute from known seeds, note the
// state, then set the same seeds, draw by hand and compare. The data are not rebuilt between
// seeds, so the permutations pile up and the checks look at sorted sets rather than positions.
TEST(Permdata, ValuesMoveOnlyWithinActivePedigreesOneDrawPerMember) {
  // Pedigree 1: members 1-4, pedigree 2 (inactive): 5-6, pedigree 3: 7-9.
  const std::vector<double> x{1.0, 2.0, basics::missing_real, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0};
  // Built as one pedigree of nine, then divided into three by replacing the pedigree arrays.
  auto w = members(9, {x});
  w.nped = 3;
  // Running ends, with entry 0 unused: pedigree 2 covers members num[1] + 1 = 5 to num[2] = 6.
  w.num = {0, 4, 6, 9};
  w.actset = {0, 1, 0, 1};
  for (std::int32_t i = 1; i <= 9; ++i) w.pedno[ix(i)] = i <= 4 ? 1 : i <= 6 ? 2 : 3;
  // Captures w by reference, so each call sees the values as they are after the latest
  // permutation. The missing code is lower than the data and sorts to the front.
  const auto sorted = [&](std::int32_t from, std::int32_t to) {
    std::vector<double> v;
    for (std::int32_t i = from; i <= to; ++i) v.push_back(ped_class::plocus_el(w, i, 1));
    std::sort(v.begin(), v.end());
    return v;
  };
  // A permutation that did nothing would pass the set comparisons. The missing value starts at
  // member 3, so finding it elsewhere after some seed proves that values do move.
  bool moved = false;
  for (std::int32_t seed = 1; seed <= 20; ++seed) {
    rngs::set_rng_seeds(seed, seed + 7, seed + 11);
    transforms::permdata(1, w);
    std::int32_t s1 = 0, s2 = 0, s3 = 0;
    rngs::get_rng_seeds(s1, s2, s3);
    // Seven members of active pedigrees: seven draws.
    rngs::set_rng_seeds(seed, seed + 7, seed + 11);
    // Four members of pedigree 1 and three of pedigree 3; the two inactive members must use no
    // draw.
    for (int k = 0; k < 7; ++k) (void)rngs::random();
    std::int32_t t1 = 0, t2 = 0, t3 = 0;
    rngs::get_rng_seeds(t1, t2, t3);
    EXPECT_TRUE(s1 == t1 && s2 == t2 && s3 == t3) << seed;
    // The missing value is swapped like any other.
    EXPECT_EQ(sorted(1, 4), (std::vector<double>{basics::missing_real, 1.0, 2.0, 4.0}));
    EXPECT_EQ(ped_class::plocus_el(w, 5, 1), 5.0);
    EXPECT_EQ(ped_class::plocus_el(w, 6, 1), 6.0);
    EXPECT_EQ(sorted(7, 9), (std::vector<double>{7.0, 8.0, 9.0}));
    if (ped_class::plocus_el(w, 3, 1) != basics::missing_real) moved = true;
  }
  EXPECT_TRUE(moved);
}

// scale() subtracts the mean and divides by the standard deviation with n - 1 in the denominator,
// so stand must use the same divisor to agree.
TEST(TransformsAgainstR, StandardisingEqualsScale) {
  if (!have_r()) GTEST_SKIP() << "Rscript is not installed";
  const std::vector<double> x{3.2, 5.1, 7.0, 1.25, 9.5, 4.4, 6.75, 2.0};
  auto w = members(8, {x});
  // The capture keeps what the transform prints out of the test log; its text is not examined.
  kvtest::capture([&] { transforms::stand(1, w, 1); });
  const std::vector<double> r = r_numbers("cat(sprintf(\"%.17g\", as.vector(scale(" + r_vector(x) + "))), sep=\"\\n\")");
  // Has to be an assertion that ends the test, because the loop below indexes r.
  ASSERT_EQ(r.size(), x.size());
  const std::vector<double> ours = column(w, 1);
  for (std::size_t k = 0; k < x.size(); ++k) EXPECT_NEAR(ours[k], r[k], 1e-12) << k;
}

TEST(TransformsAgainstR, DayNumbersEqualAsDate) {
  if (!have_r()) GTEST_SKIP() << "Rscript is not installed";
  // Dates are written as yyyymmdd and become days from 1970-01-01, so the first two give 1 and -1.
  // 20000229 and 20000301 must be consecutive, 11016 and 11017, since 2000 is a leap year.
  const std::vector<double> x{19700102, 19691231, 20000229, 20000301, 19000301, 21001231, 18500101, 20260704};
  auto w = members(8, {x});
  kvtest::capture([&] { transforms::dateconv("d", 1, w, 1); });
  const std::vector<double> r = r_numbers("v <- " + r_vector(x) +
                                          "; cat(as.numeric(as.Date(sprintf(\"%08d\", as.integer(v)), "
                                          "\"%Y%m%d\")), sep=\"\\n\")");
  ASSERT_EQ(r.size(), x.size());
  const std::vector<double> ours = column(w, 1);
  // Day numbers are whole, so they are compared exactly.
  for (std::size_t k = 0; k < x.size(); ++k) EXPECT_EQ(ours[k], r[k]) << x[k];
}

// Without ties or gaps each value becomes the mean of the values of its rank across the traits.
// The smallest ones are 1.5, 1 and 0.5, so all three become 1.
TEST(TransformsAgainstR, QuantileNormalisationEqualsNormalizeQuantiles) {
  if (!have_r("preprocessCore")) GTEST_SKIP() << "R package preprocessCore is not installed";
  const std::vector<std::vector<double>> x{{5.0, 2.0, 3.0, 4.0, 1.5, 8.0},
                                           {4.0, 1.0, 4.5, 2.0, 3.0, 6.5},
                                           {3.0, 4.2, 6.0, 8.0, 0.5, 1.0}};
  auto w = members(6, x);
  // Entry 0 of these arrays is filler because loci count from 1. locpos gives the trait column of
  // each locus, and type 9 marks it as quantitative.
  const std::vector<std::string> loc{"", text::pad("q1", 20), text::pad("q2", 20), text::pad("q3", 20)};
  const std::vector<std::int32_t> locpos{0, 1, 2, 3}, loctyp{0, 9, 9, 9}, list{0, 1, 2, 3};
  kvtest::capture([&] { transforms::quantnorm(3, list, loc, locpos, loctyp, w, 0); });
  const std::vector<double> r = r_numbers(
      "suppressMessages(library(preprocessCore)); m <- cbind(" + r_vector(x[0]) + "," + r_vector(x[1]) + "," +
      r_vector(x[2]) + "); cat(sprintf(\"%.17g\", as.vector(normalize.quantiles(m))), sep=\"\\n\")");
  ASSERT_EQ(r.size(), 18u);
  for (std::int32_t c = 1; c <= 3; ++c) {
    const std::vector<double> ours = column(w, c);
    // R stores a matrix by columns, so trait c occupies the six numbers from (c - 1) * 6.
    for (std::size_t k = 0; k < 6; ++k) EXPECT_NEAR(ours[k], r[ix(c - 1) * 6 + k], 1e-12) << c << " " << k;
  }
}

constexpr double na = basics::missing_real;

// quantnorm on the given traits of one pedigree; the traits' new values.
std::vector<std::vector<double>> normalised(const std::vector<std::vector<double>>& x) {
  // The first trait sets the number of members, so x must not be empty and its traits must be
  // equally long. The data are built afresh, which leaves x unchanged for comparison.
  auto w = members(static_cast<std::int32_t>(x[0].size()), x);
  std::vector<std::string> loc{""};
  std::vector<std::int32_t> locpos{0}, loctyp{0}, list{0};
  for (std::size_t c = 1; c <= x.size(); ++c) {
    loc.push_back(text::pad("q" + std::to_string(c), 20));
    locpos.push_back(static_cast<std::int32_t>(c));
    loctyp.push_back(9);
    list.push_back(static_cast<std::int32_t>(c));
  }
  kvtest::capture([&] {
    transforms::quantnorm(static_cast<std::int32_t>(x.size()), list, loc, locpos, loctyp, w, 0);
  });
  std::vector<std::vector<double>> out;
  for (std::size_t c = 1; c <= x.size(); ++c) out.push_back(column(w, static_cast<std::int32_t>(c)));
  return out;
}

// Traits with missing values and ties, each with one trait complete.
const std::vector<std::vector<std::vector<double>>> uneven_cases = {
    // One value missing in the second trait.
    {{1, 2, 3, 4, 5, 6}, {3, na, 1, 7, 2, 5}},
    // Ties in both, and a third trait with two missing.
    {{1, 2, 2, 4, 5, 6}, {3, na, 1, 3, 2, 5}, {na, 1, na, 4, 4, 9}},
    // Several missing, a tie of three, negative values.
    {{0.5, -1.25, 3.0, 8.0, 2.5, 2.5, 7.0, 1.0},
     {na, 4.0, 4.0, 4.0, na, -2.0, 10.0, na},
     {6.0, na, 1.5, -3.0, 2.0, 9.0, na, 0.25}},
};

// Checks one case against hand-worked numbers, then all the cases for properties that hold
// whatever the numbers are.
TEST(QuantileNormalisation, MissingValuesKeepEveryTraitsOrder) {
  // The values worked by hand: the second trait's five sorted values read
  // at the six quantiles give 1, 1.8, 2.6, 3.8, 5.4, 7; the mean quantiles
  // are 1, 1.9, 2.8, 3.9, 5.2, 6.5, and rank r of 5 reads them at position
  // 1 + 5 (r - 1) / 4.
  const auto out = normalised(uneven_cases[0]);
  // In the second trait 3 has rank 3 of 5, so it reads position 1 + 5 * 2 / 4 = 3.5, halfway
  // between 2.8 and 3.9: 3.35.
  const std::vector<double> a{1.0, 1.9, 2.8, 3.9, 5.2, 6.5}, b{3.35, na, 1.0, 6.5, 2.125, 4.875};
  for (std::size_t k = 0; k < 6; ++k) {
    EXPECT_NEAR(out[0][k], a[k], 1e-12) << k;
    EXPECT_NEAR(out[1][k], b[k], 1e-12) << k;
  }
  // Every case: each trait's order kept, tied values still tied, missing
  // values still missing.
  for (const auto& x : uneven_cases) {
    const auto y = normalised(x);
    for (std::size_t c = 0; c < x.size(); ++c) {
      for (std::size_t i = 0; i < x[c].size(); ++i) {
        // Works in both directions: no missing value is filled in and no observed one is lost.
        EXPECT_EQ(y[c][i] == na, x[c][i] == na) << c << " " << i;
        // Both orders of a pair come up, so testing "less" alone also covers "greater".
        for (std::size_t j = 0; j < x[c].size(); ++j) {
          if (x[c][i] == na || x[c][j] == na) continue;
          if (x[c][i] < x[c][j]) {
            EXPECT_LT(y[c][i], y[c][j]) << c << " " << i << " " << j;
          } else if (x[c][i] == x[c][j]) {
            // Exact equality, since tied values must receive the very same number and not merely
            // close ones.
            EXPECT_EQ(y[c][i], y[c][j]) << c << " " << i << " " << j;
          }
        }
      }
    }
  }
}

TEST(QuantileNormalisation, OneTraitOrOneValue) {
  // One trait without ties keeps its values; a trait's only value takes the
  // median of the mean quantiles (4, 4.5, 5, 5.5 here).
  const std::vector<double> x{2.5, -1.0, 7.0, 3.0};
  EXPECT_EQ(normalised({x})[0], x);
  // The lone 7 stands for all four quantiles of its trait, so the means are (1 + 7) / 2 = 4 up to
  // (4 + 7) / 2 = 5.5. Their median is 4.75, and the first trait's largest value takes 5.5.
  const auto y = normalised({{1, 2, 3, 4}, {na, na, 7, na}});
  EXPECT_NEAR(y[1][2], 4.75, 1e-12);
  EXPECT_NEAR(y[0][3], 5.5, 1e-12);
}

TEST(Recast, ValuesToTheNewTypesCodesAndTheMappingShown) {
  struct Case {
    std::int32_t newtype;  // 9 quantitative, 10 affection, 11 categorical
    std::vector<double> in, out;
    std::string shown;  // at verbosity 2
  };
  // The lowest value seen becomes the low code and the highest the high code: 1 and 2 for types 10
  // and 11, 0 and 1 for type 9. In the third case 5 lies between 3 and 7, so it turns missing and
  // is counted in the note.
  const std::vector<Case> cases = {
      {10, {0.0, 1.0, na, 1.0}, {1.0, 2.0, na, 2.0},
       "Mapping [No]     0.000     -> 1\n        [Yes]    1.000     -> 2\n"},
      {9, {2.0, 1.0, 1.0}, {1.0, 0.0, 0.0},
       "Mapping [No]     1.000     -> 0\n        [Yes]    2.000     -> 1\n"},
      {11, {7.0, 3.0, 5.0, 3.0}, {2.0, 1.0, na, 1.0},
       "NOTE: There were 1 equivocal phenotype values for transformation.\n"
       "Mapping [No]     3.000     -> 1\n        [Yes]    7.000     -> 2\n"},
      // One value seen: the high value never was.
      {10, {4.0, 4.0}, {1.0, 1.0},
       "Mapping [No]     4.000     -> 1\n        [Yes]   -9999.     -> 2\n"},
  };
  for (const Case& c : cases) {
    auto w = members(static_cast<std::int32_t>(c.in.size()), {c.in});
    const std::string out = kvtest::capture([&] { transforms::recast(c.newtype, 1, w, 2); });
    EXPECT_EQ(column(w, 1), c.out) << c.newtype;
    EXPECT_EQ(out, c.shown) << c.newtype;
    // Below verbosity 2 only the note.
    auto quiet = members(static_cast<std::int32_t>(c.in.size()), {c.in});
    // Needs its own copy of the data, as the first call has already overwritten the column in w.
    const std::string q = kvtest::capture([&] { transforms::recast(c.newtype, 1, quiet, 1); });
    EXPECT_EQ(q.find("Mapping"), std::string::npos);
  }
}

TEST(TransformsAgainstR, QuantileNormalisationWithMissingValuesAndTies) {
  if (!have_r("preprocessCore")) GTEST_SKIP() << "R package preprocessCore is not installed";
  for (const auto& x : uneven_cases) {
    std::string m = "cbind(";
    // Builds "cbind(c(...),c(...))", one R column for each trait.
    for (std::size_t c = 0; c < x.size(); ++c) m += (c ? "," : "") + r_vector(x[c]);
    m += ")";
    const std::vector<double> r = r_numbers("suppressMessages(library(preprocessCore)); m <- " + m +
                                            "; cat(sprintf(\"%.17g\", as.vector(normalize.quantiles(m))), "
                                            "sep=\"\\n\")");
    const auto ours = normalised(x);
    const std::size_t n = x[0].size();
    ASSERT_EQ(r.size(), x.size() * n);
    for (std::size_t c = 0; c < x.size(); ++c) {
      for (std::size_t i = 0; i < n; ++i) {
        // Decided from the input, because an "NA" printed by R arrives in r as 0.
        if (x[c][i] == na) {
          EXPECT_EQ(ours[c][i], na);
        } else {
          EXPECT_NEAR(ours[c][i], r[c * n + i], 1e-12) << "trait " << c + 1 << " member " << i + 1;
        }
      }
    }
  }
}

}  // namespace
