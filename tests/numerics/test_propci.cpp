// Confidence interval of a binomial proportion (Wilson score interval with
// one-sided limits next to the extremes).
#include <gtest/gtest.h>

#include <cmath>

#include "common/kvtest.hpp"
#include "numerics/propci.hpp"

namespace {

TEST(Propci, WilsonAndOneSidedLimits) {
  double p, lo, hi;
  propci::propci(0, 10, 95.0, p, lo, hi);
  EXPECT_DOUBLE_EQ(p, 0.0);
  EXPECT_NEAR(lo, 0.0, 1e-12);
  // Wilson upper limit for 0/10: z^2/n / (1 + z^2/n) with z = 1.959964.
  EXPECT_NEAR(hi, 0.3841459 / 1.3841459, 1e-5);
  propci::propci(1, 10, 95.0, p, lo, hi);
  EXPECT_NEAR(lo, -std::log(0.95) / 10, 1e-12);  // 0.005129...
  propci::propci(9, 10, 95.0, p, lo, hi);
  EXPECT_NEAR(hi, 1 + std::log(0.95) / 10, 1e-12);  // 0.99487...
  propci::propci(3, 10, 0.0, p, lo, hi);  // a level outside (0, 100) means 95%
  double p2, lo2, hi2;
  propci::propci(3, 10, 95.0, p2, lo2, hi2);
  EXPECT_DOUBLE_EQ(lo, lo2);
  EXPECT_DOUBLE_EQ(hi, hi2);
  propci::propci(0, 0, 95.0, p, lo, hi);
  EXPECT_EQ(p + lo + hi, 0.0);
}

}  // namespace

namespace {

TEST(Propci, ExtremesHaveExactLimits) {
  double p, lo, hi;
  propci::propci(0, 10, 95.0, p, lo, hi);
  EXPECT_EQ(lo, 0.0);
  propci::propci(10, 10, 95.0, p, lo, hi);
  EXPECT_EQ(hi, 1.0);
  EXPECT_NEAR(lo, 1.0 / 1.3841459, 1e-6);
}

TEST(Wrpropci, OneLineInGeneralFormat) {
  EXPECT_EQ(kvtest::capture([] { propci::wrpropci(3, 10, 95.0); }),
            "Prop=0.300000     Agresti-Coull 95%CI=0.107791     -- 0.603222    \n");
  // x = 1: the one-sided lower limit -ln(0.95)/10, shown in exponent form.
  EXPECT_EQ(kvtest::capture([] { propci::wrpropci(1, 10, 95.0); }),
            "Prop=0.100000     Agresti-Coull 95%CI=0.512933E-02 -- 0.404150    \n");
  // A level outside (0, 100) computes at 95% and shows what was given.
  EXPECT_EQ(kvtest::capture([] { propci::wrpropci(3, 10, 0.0); }).substr(0, 38),
            "Prop=0.300000     Agresti-Coull  0%CI=");
}

}  // namespace
