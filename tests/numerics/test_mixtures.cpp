// Mixture fits by EM on small frequency tables.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"
#include "dataset/ped_class.hpp"
#include "numerics/mixtures.hpp"
#include "foundations/contingency_table.hpp"
#include "numerics/statresults.hpp"
#include "foundations/status.hpp"

namespace {

using contingency_table::Table_data;
using kvtest::capture;

Table_data table_of(const std::vector<std::pair<double, int>>& cells) {
  Table_data t;
  contingency_table::setup_table(1, 10, t);
  std::vector<double> v(2, 0.0);
  for (const auto& [x, n] : cells) {
    v[1] = x;
    contingency_table::insert_table(1, v, t, n);
  }
  contingency_table::sort_table(1, t);
  return t;
}

struct Fit {
  std::vector<std::vector<double>> dens;
  std::vector<double> mixdens, props, means, sds;
  double m2ll = 0.0;
  std::int32_t npar = 0;
  int fault = 0;
  std::string out;
};

Fit fit(int g, int family, const Table_data& t, int plevel) {
  Fit f;
  f.out = capture([&] { f.fault = mixtures::fitmix(g, family, t, f.dens, f.mixdens, f.props, f.means, f.sds, f.m2ll, f.npar, plevel); });
  return f;
}

}  // namespace

TEST(Mixtures, OneNormalComponentIsTheSampleMeanAndMaximumLikelihoodSD) {
  // 1, 2, 3, 4: mean 2.5, variance 1.25; -2 ln L without the 2 pi constant
  // is sum z^2 + 2 N ln sd = 4 + 8 ln sqrt(1.25) = 4.892574.
  const Table_data t = table_of({{1, 1}, {2, 1}, {3, 1}, {4, 1}});
  const Fit f = fit(1, 1, t, 0);
  EXPECT_NEAR(f.means[1], 2.5, 1e-9);
  EXPECT_NEAR(f.sds[1], std::sqrt(1.25), 1e-9);
  EXPECT_DOUBLE_EQ(f.props[1], 1.0);
  EXPECT_NEAR(f.m2ll, 4.0 + 8.0 * std::log(std::sqrt(1.25)), 1e-6);
  EXPECT_EQ(f.npar, 2);
  EXPECT_EQ(f.out,
            "\nDistribution type    =   Normal  \n"
            "No. of distributions =        1\n"
            "No. of observations  =        4\n"
            "No. of unique values =        4\n"
            "-2*Loglikelihood     =        4.8926\n"
            "\n Dist       Mean      Standard Dev  Proportion\n"
            " ---------------------------------------------\n"
            "    1         2.5000        1.1180  1.0000\n");
}

TEST(Mixtures, TwoSeparatedClustersAreFoundAndPosteriorsListed) {
  const Table_data t = table_of({{1, 1}, {2, 1}, {3, 1}, {11, 1}, {12, 1}, {13, 1}});
  const Fit f = fit(2, 1, t, 2);
  EXPECT_NEAR(f.means[1], 2.0, 1e-4);
  EXPECT_NEAR(f.means[2], 12.0, 1e-4);
  EXPECT_NEAR(f.sds[1], std::sqrt(2.0 / 3.0), 1e-4);
  EXPECT_NEAR(f.props[1], 0.5, 1e-4);
  EXPECT_EQ(f.npar, 4);
  EXPECT_NE(f.out.find(" Rank  Trait value    Obs    Posterior probabilities \n"
                       " -------------------------------------------------------\n"
                       "   1      1.0000       1  1.000  0.000\n"),
            std::string::npos);
  EXPECT_NE(f.out.find("   6     13.0000       1  0.000  1.000\n"), std::string::npos);
}

TEST(Mixtures, ParameterCountsByFamily) {
  const Table_data t = table_of({{1, 3}, {2, 5}, {3, 4}, {5, 2}, {8, 1}});
  EXPECT_EQ(fit(3, 1, t, -1).npar, 6);
  EXPECT_EQ(fit(3, 2, t, -1).npar, 4);
  EXPECT_EQ(fit(3, 3, t, -1).npar, 3);
  EXPECT_EQ(fit(2, 4, t, -1).npar, 2);
}

TEST(Mixtures, AStartingMeanAtTheSmallestValueStopsANormalFit) {
  // Five distinct values, two components: the first mean starts at
  // position 5/3 = 1, the smallest value.
  const Table_data t = table_of({{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}});
  const Fit f = fit(2, 1, t, -1);
  EXPECT_EQ(f.out, "\nERROR: Problem encountered in estimating 2 mixtures model IFAIL=3.\n\n");
  EXPECT_EQ(f.fault, mixtures::mix_bad_mean);
  // -2 ln L of the starting values: means x(1) = 1 and x(10/3) = 3, both
  // sds sqrt(x(3) - x(1)) = sqrt(2), proportions 1/2.
  double ll = 0.0;
  for (int x = 1; x <= 5; ++x)
    ll += std::log(0.5 * std::exp(-(x - 1) * (x - 1) / 4.0) / std::sqrt(2.0) +
                   0.5 * std::exp(-(x - 3) * (x - 3) / 4.0) / std::sqrt(2.0));
  EXPECT_NEAR(f.m2ll, -2.0 * ll, 1e-12);
  EXPECT_EQ(f.means[1], 1.0);
}

TEST(Mixtures, ASingleValueGivesTheSameLikelihoodForOneAndTwoComponents) {
  // Everybody typed at 3 Y markers: the two-component Poisson fit starts
  // with equal means and stops, at the likelihood of the one-component fit.
  const Table_data t = table_of({{3, 6}});
  const Fit one = fit(1, 4, t, -1), two = fit(2, 4, t, -1);
  EXPECT_EQ(two.out, "\nERROR: Problem encountered in estimating 2 mixtures model IFAIL=8.\n\n");
  EXPECT_NEAR(one.m2ll, -2.0 * 6 * (3 * std::log(3.0) - 3 - std::log(6.0)), 1e-6);
  EXPECT_NEAR(two.m2ll, one.m2ll, 1e-9);
}

TEST(Mixtures, PoissonStandardDeviationsAreRootsOfTheMeans) {
  const Table_data t = table_of({{0, 1}, {1, 1}, {2, 1}, {3, 1}});
  const Fit f = fit(1, 4, t, 0);
  EXPECT_NEAR(f.means[1], 1.5, 1e-9);
  EXPECT_NEAR(f.sds[1], std::sqrt(1.5), 1e-9);
  EXPECT_NE(f.out.find("Distribution type    = Poisson   \n"), std::string::npos);
  // The mixture density at each value is the Poisson probability.
  EXPECT_NEAR(f.mixdens[1], std::exp(-1.5), 1e-6);
  EXPECT_NEAR(f.dens[3][1], 1.5 * 1.5 / 2.0 * std::exp(-1.5), 1e-6);
}

TEST(Mixtures, AnEmptyTableFitsNothing) {
  const Table_data t = table_of({});
  const Fit f = fit(2, 1, t, 0);
  EXPECT_EQ(f.out, "");
  EXPECT_EQ(f.m2ll, 0.0);
  EXPECT_EQ(f.npar, 4);
}

TEST(Mixtures, IterationsAreListedAtPrintLevelThree) {
  const Table_data t = table_of({{1, 1}, {2, 1}, {3, 1}, {4, 1}});
  const Fit f = fit(1, 1, t, 3);
  EXPECT_EQ(f.out.rfind("\nIter:    1 LL:       0.0000 Ifail: 0\n\n"
                        "    1       2.0000        1.4142  1.0000\n",
                        0),
            0u);
}

TEST(Mixtures, TheTraitCommandPrintsTitleHistogramAndStoresTheFit) {
  ped_class::Ped_data ped;
  const std::array<std::int32_t, 4> cols{0, 0, 0, 1};
  int status = 1;
  ped_class::setup_peds(1, 4, cols, cols, ped, status, 0);
  ASSERT_EQ(status, 0);
  ped.num[1] = 4;
  ped.actset[1] = 1;
  for (std::int32_t i = 1; i <= 4; ++i) {
    ped.pedno[static_cast<std::size_t>(i)] = 1;
    ped_class::plocus_el(ped, i, 1) = i;
  }
  statresults::whlik = 2;
  double m2ll = 0.0;
  std::int32_t npar = 0;
  const std::string out =
      capture([&] { EXPECT_EQ(domix("bmi", 1, 1, 1, 21, "", ped, m2ll, npar, 9, 4, -1), status::ok); });
  EXPECT_EQ(out.rfind("\n" + std::string(48, '-') + "\nMixture distributions for trait \"bmi\"\n" +
                          std::string(48, '-') + "\n\n Intvl Midpt    Count   Histogram (Nobs=4, Nvals=4)\n",
                      0),
            0u);
  EXPECT_EQ(out.find("Filliben"), std::string::npos);
  EXPECT_EQ(npar, 2);
  EXPECT_NEAR(m2ll, 4.892574, 1e-6);
  EXPECT_EQ(statresults::mlik[2], m2ll);
  EXPECT_EQ(statresults::mpar[2], 2);
}

// A fit that stops with a fault is no fit: its fault line is all that is
// shown, at every verbosity, and the last-results store keeps what it held.
TEST(Mixtures, AFailedFitShowsNoEstimatesAndStoresNothing) {
  // One component of three distinct values starts its mean at position
  // 3/2 = 1, the smallest value: fault 3 before the first step.
  const Table_data t = table_of({{1, 2}, {2, 1}, {4, 3}});
  for (const int plevel : {0, 2}) {
    const Fit f = fit(1, 1, t, plevel);
    EXPECT_EQ(f.fault, mixtures::mix_bad_mean);
    EXPECT_EQ(f.out, "\nERROR: Problem encountered in estimating 1 mixtures model IFAIL=3.\n\n") << plevel;
  }
  // Three unrelated members with the values 1, 2 and 4 in the first
  // value column.
  ped_class::Ped_data ped;
  pedbuilder::build(ped,
                    {{"P1",
                      {{"a", "", "", pedbuilder::male, {}, {1.0}},
                       {"b", "", "", pedbuilder::female, {}, {2.0}},
                       {"c", "", "", pedbuilder::male, {}, {4.0}}}}},
                    pedbuilder::Layout{});
  statresults::whlik = 1;
  statresults::mlik[1] = 12.5;
  statresults::mpar[1] = 3;
  double m2ll = 0.0;
  std::int32_t npar = 0;
  int rc = status::ok;
  const std::string out = capture([&] { rc = domix("v", 1, 1, 1, 21, "", ped, m2ll, npar, 9, 4, 0); });
  EXPECT_EQ(rc, status::no_convergence);
  EXPECT_NE(out.find("IFAIL=3."), std::string::npos) << out;
  EXPECT_EQ(out.find("Distribution type"), std::string::npos) << out;
  EXPECT_EQ(out.find("-2*Loglikelihood"), std::string::npos) << out;
  EXPECT_EQ(statresults::mlik[1], 12.5);
  EXPECT_EQ(statresults::mpar[1], 3);
}
