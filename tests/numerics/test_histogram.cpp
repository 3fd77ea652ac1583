// Text histograms, Filliben's normality correlation, the dispersion
// statistic and the quantile symmetry test on small frequency tables.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "common/kvtest.hpp"
#include "dataset/ped_class.hpp"
#include "numerics/histogram.hpp"
#include "foundations/contingency_table.hpp"
#include "numerics/statresults.hpp"

namespace {

using contingency_table::Table_data;
using kvtest::capture;

// A sorted one-dimensional table of (value, count) pairs.
Table_data table_of(const std::vector<std::pair<double, int>>& cells) {
  Table_data t;
  contingency_table::setup_table(1, 10, t);
  // Element 0 is filler: the single dimension is numbered from 1, so the value goes into v[1].
  std::vector<double> v(2, 0.0);
  for (const auto& [x, n] : cells) {
    v[1] = x;
    // The count goes in as a weight, so {1, 2} adds two observations but one distinct value. That
    // is how Nobs=4 and Nvals=3 arise from three cells.
    contingency_table::insert_table(1, v, t, n);
  }
  contingency_table::sort_table(1, t);
  return t;
}

// One blank and 57 dashes, the line expected under the histogram heading whether or not there are
// bins below it.
const std::string rule = " " + std::string(57, '-') + "\n";

}  // namespace

TEST(Histogram, TwoBinsMarkTheMedianAndTheQuartileRange) {
  // 0, 1, 1, 2 in two bins of width 1.
  Table_data t = table_of({{0, 1}, {1, 2}, {2, 1}});
  // The midpoint printed is the middle of the values present, not of the bin's bounds: 0 and 1
  // give 0.5, while 2 alone gives 2.0 and not 1.5. The first bin holds 3 of 4 observations and so
  // passes the half (+); the second begins at three quarters (|).
  const std::string out = capture([&] { dohist("x", 2, 1, t, 9, 4, ""); });
  EXPECT_EQ(out, "\n Intvl Midpt    Count   Histogram (Nobs=4, Nvals=3)\n" + rule +
                     "       0.5000       3 + ***\n"
                     "       2.0000       1 | *\n");
}

TEST(Histogram, EmptyTableShowsNone) {
  Table_data t = table_of({});
  // With no observations the heading and rule still appear, and None takes the place of the bins.
  EXPECT_EQ(capture([&] { dohist("x", 5, 1, t, 9, 4, ""); }),
            "\n Intvl Midpt    Count   Histogram (Nobs=0, Nvals=0)\n" + rule + "None\n");
  // Level 0 makes filliben print its results for a filled table, so the empty string here is due
  // to the empty table and not to a quiet level.
  EXPECT_EQ(capture([&] {
              histogram::filliben(t, 0);
              histogram::symtest(t, 0);
            }),
            "");
}

TEST(Histogram, StarsStandForSeveralObservationsFromTwoHundredOn) {
  // 250 observations: one star per 2; the bin of 140 is capped at 50 stars.
  Table_data t = table_of({{1, 140}, {2, 10}, {3, 100}});
  // Values 1 and 2 share the first bin: 140 + 10 = 150, or 75 stars before the cap. The second
  // bin's 100 / 2 = 50 stars just reach the cap, so neither line alone proves the scale.
  const std::string out = capture([&] { dohist("x", 2, 1, t, 6, 3, ""); });
  EXPECT_NE(out.find("      1.500     150 + " + std::string(50, '*') + "\n"), std::string::npos);
  EXPECT_NE(out.find("      3.000     100 | " + std::string(50, '*') + "\n"), std::string::npos);
  // A first bin of 20 + 10 = 30 stays below the cap, so its 15 stars do show one star per 2. It
  // holds 30 / 250 = 0.12 of the sample, less than a quarter, and its mark is therefore blank.
  Table_data u = table_of({{1, 20}, {2, 10}, {3, 220}});
  const std::string out2 = capture([&] { dohist("x", 2, 1, u, 6, 3, ""); });
  EXPECT_NE(out2.find("      1.500      30   " + std::string(15, '*') + "\n"), std::string::npos);
}

TEST(Histogram, EqualValuesGiveOneBinAndNoCorrelation) {
  Table_data t = table_of({{7, 5}});
  // The range of the values is zero here, so a bin width taken from it would be zero as well.
  const std::string out = capture([&] { dohist("x", 1, 1, t, 9, 4, ""); });
  EXPECT_EQ(out, "\n Intvl Midpt    Count   Histogram (Nobs=5, Nvals=1)\n" + rule +
                     "       7.0000       5 + *****\n");
  // The printed text is dropped; the call is made for the results left in statresults.
  capture([&] {
    histogram::filliben(t, 0);
    histogram::symtest(t, 0);
  });
  // Constant values have no variance, so the correlation is 0 / 0 and is kept as NaN.
  EXPECT_TRUE(std::isnan(statresults::statval[1]));
  // The quartile range that J is divided by is zero too, yet J must come out as 0 and not as NaN;
  // P is then Q(0) = 0.5.
  EXPECT_EQ(statresults::statval[3], 0.0);
  const std::string sym = capture([&] { histogram::symtest(t, -1); });
  EXPECT_EQ(sym,
            "Median (IQR)         =        7.0000 (       7.0000 --        7.0000)\n"
            "Symmetry test J(.02) =        0.0000 (P=0.500)\n");
}

TEST(Histogram, FillibenOfThreeEvenlySpacedValuesIsOne) {
  // Normal scores -a, 0, a against 1, 2, 3; the dispersion ratio is
  // variance 1 over mean 2, so Z = sqrt(1) (0.5 - 1) = -0.5.
  Table_data t = table_of({{1, 1}, {2, 1}, {3, 1}});
  const std::string out = capture([&] { histogram::filliben(t, 0); });
  EXPECT_EQ(out,
            "\nFilliben correlation =        1.0000 (P=1.000)\n"
            "\nPoissonness test Z   =   -0.5000     (P=0.691)\n");
  // Slot 1 of statval holds the correlation and slot 2 the dispersion Z; symtest uses slot 3.
  EXPECT_NEAR(statresults::statval[1], 1.0, 1e-12);
  EXPECT_DOUBLE_EQ(statresults::statval[2], -0.5);
  // pval belongs to the correlation (1.000), not to the Z printed after it (0.691).
  EXPECT_EQ(statresults::pval, 1.0);
}

TEST(Histogram, SymmetryOfASkewedSample) {
  // 1, 2, 3, 4, 10: q(.02) = 1.08, q(.25) = 2, median 3, q(.75) = 4,
  // q(.98) = 4 + 0.92 x 6 = 9.52; J = (5.3 - 3) / 2 = 1.15;
  // P = Q(0.735 x 2 x 1.15) = Q(1.6905) = 0.0455.
  Table_data t = table_of({{1, 1}, {2, 1}, {3, 1}, {4, 1}, {10, 1}});
  // Q(1.6905) is slightly under 0.0455, which is why three decimals show 0.045 and not 0.046.
  const std::string out = capture([&] { histogram::symtest(t, -1); });
  EXPECT_EQ(out,
            "Median (IQR)         =        3.0000 (       2.0000 --        4.0000)\n"
            "Symmetry test J(.02) =        1.1500 (P=0.045)\n");
  EXPECT_NEAR(statresults::statval[3], 1.15, 1e-12);
  // At level 2 a row gives the fraction, its position 1 + 4p among the five values, and the two
  // values it lies between: p = 0.98 gives position 4.92, between 4 and 10.
  const std::string detail = capture([&] { histogram::symtest(t, 2); });
  EXPECT_NE(detail.find("\n0.020     1.080         1.000         2.000    \n"), std::string::npos);
  EXPECT_NE(detail.find("0.980     4.920         4.000         10.00    \n"), std::string::npos);
}

TEST(Histogram, TraitHistogramUsesAtMostOneBinPerDistinctValue) {
  // 1, 2, 2, 3 with 21 bins requested: three bins (bounds 1 2/3, 2 1/3 and
  // 3, the last one holding the largest value whatever the rounding).
  ped_class::Ped_data ped;
  const std::array<std::int32_t, 4> cols{0, 0, 0, 1};
  int status = 1;
  ped_class::setup_peds(2, 5, cols, cols, ped, status, 0);
  ASSERT_EQ(status, 0);
  // num holds the last person of a pedigree: persons 1 to 4 form the first, person 5 alone the
  // second.
  ped.num[1] = 4;
  ped.num[2] = 5;
  ped.actset[1] = 1;
  ped.actset[2] = 0;  // its member's value is left out
  const double v[5] = {1, 2, 2, 3, 100};
  for (std::int32_t i = 1; i <= 5; ++i) {
    ped.pedno[static_cast<std::size_t>(i)] = i <= 4 ? 1 : 2;
    ped_class::plocus_el(ped, i, 1) = v[i - 1];
  }
  std::vector<std::string> loc(18, std::string(20, ' '));
  loc[17] = "bmi                 ";
  // Only locus 17 is described, and the call's range 17 to 17 reads no other. Its locpos of 1 is
  // the column filled above.
  std::vector<std::int32_t> locpos(18, 0), loctyp(18, 12);
  locpos[17] = 1;
  loctyp[17] = 9;
  const std::string out =
      capture([&] { histogram::histogram(17, 17, loc, locpos, loctyp, 21, ped, 9, 4, "", 0); });
  EXPECT_NE(out.find("(Nobs=4, Nvals=3)\n" + rule +
                     "       1.0000       1 | *\n"
                     "       2.0000       2 + **\n"
                     "       3.0000       1 | *\n"
                     "\nFilliben correlation ="),
            std::string::npos);
  // The median would be 2 even with the 100 counted; it is Nobs=4 above that shows person 5 was
  // left out.
  EXPECT_NE(out.find("Median (IQR)         =        2.0000"), std::string::npos);
}
