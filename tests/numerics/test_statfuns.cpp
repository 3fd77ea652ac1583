// Distribution functions against independent values: exact closed forms
// worked by hand where they exist (chi-square with 2 df, Cauchy, binomial
// sums, the bivariate orthant at 0), otherwise 30-digit values of the exact
// functions (incomplete gamma and beta, noncentral Poisson mixtures,
// quadrature of the bivariate normal).  Tolerances are those of the
// published algorithms: AS 245's log-gamma carries about 1e-9, so every
// routine built on it is checked to 1e-7 relative.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "common/kvtest.hpp"
#include "foundations/basics.hpp"
#include "foundations/rndseed.hpp"
#include "foundations/rngs.hpp"
#include "numerics/statfuns.hpp"

namespace {

using namespace statfuns;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

void expect_rel(double got, double want, double rel) {
  EXPECT_NEAR(got, want, rel * std::fabs(want)) << "want " << want;
}

// The program's own stream, seeded, for the null simulations.
void seed(std::int32_t x, std::int32_t y, std::int32_t z) {
  rndseed::ix = x;
  rndseed::iy = y;
  rndseed::iz = z;
}
double normal() { return static_cast<double>(rngs::randn()); }

// quiet_exp must give std::exp's value to the last bit (the exact HWE test
// sums its terms, and a changed bit could change a printed P-value): a
// sweep over the range the tests use, and the edges where the library
// overflows, underflows to subnormals and zero, and meets infinities.
TEST(StatfunsQuietExp, SameBitsAsStdExp) {
  auto same = [](double x) {
    const double a = std::exp(x), b = quiet_exp(x);
    return std::memcmp(&a, &b, sizeof a) == 0;
  };
  int differ = 0;
  for (int k = 0; k <= 400000; ++k) differ += same(-760.0 + k * 0.0019003) ? 0 : 1;
  EXPECT_EQ(differ, 0);
  const double inf = std::numeric_limits<double>::infinity();
  for (const double x : {0.0, -0.0, 1.0, -1.0, 709.78, 709.79, -708.4, -745.1, -745.2, 1e-300,
                         -1e-17, inf, -inf})
    EXPECT_TRUE(same(x)) << x;
  EXPECT_TRUE(std::isnan(quiet_exp(std::numeric_limits<double>::quiet_NaN())));
}

TEST(StatfunsNormal, UpperTailTable) {
  struct Case { double x, q; };
  const Case cases[] = {
      {0.0, 0.5},
      {1.0, 0.15865525393145705},
      {1.959964, 0.024999999096442402},
      {-1.644854, 0.95000003847458695},
      {3.0, 0.0013498980316300945},
      {-3.0, 0.99865010196836991},
      {8.0, 6.2209605742717841e-16},
      {20.0, 2.7536241186062337e-89},
  };
  for (const Case& c : cases) expect_rel(zp(c.x), c.q, 1e-13);
  EXPECT_EQ(zp(200.0), 0.0);
  EXPECT_EQ(zp(-200.0), 1.0);
}

TEST(StatfunsNormal, LogUpperTailKeepsItsDigitsWhereTheTailUnderflows) {
  struct Case { double x, lq; };
  // ln(erfc(x / sqrt 2) / 2) to 17 digits.
  const Case cases[] = {
      {0.0, -0.69314718055994531},   {0.5, -1.1759117615936186},   {1.5, -2.7059444008238898},
      {5.0, -15.064998393988726},    {29.9, -451.32291245852863},  {30.0, -454.3212439563432},
      {30.1, -457.32956441638226},   {40.0, -804.60844201375379},  {100.0, -5005.5242086942051},
      {-3.0, -0.0013508099647481938},
  };
  for (const Case& c : cases) expect_rel(statfuns::log_zp(c.x), c.lq, 1e-13);
  // Q(-40) is 1 less 4e-350: its logarithm is 0, not a rounding of 1.
  EXPECT_EQ(statfuns::log_zp(-40.0), 0.0);
  EXPECT_TRUE(std::isfinite(statfuns::log_zp(1e5)));
}

TEST(StatfunsNormal, QuantileTable) {
  struct Case { double p, z; };
  const Case cases[] = {
      {0.975, 1.9599639845400539},  {0.95, 1.6448536269514723},
      {0.01, -2.3263478740408411},  {1e-10, -6.3613409024040562},
      {0.999999, 4.7534243088170878}, {0.3, -0.52440051270804082},
  };
  for (const Case& c : cases) expect_rel(ppnd(c.p), c.z, 1e-14);
  EXPECT_EQ(ppnd(0.5), 0.0);
  EXPECT_EQ(ppnd(0.0), -9.0);
  EXPECT_EQ(ppnd(-0.5), -9.0);
  EXPECT_EQ(ppnd(1.0), 9.0);
  EXPECT_EQ(ppnd(kNaN), 9.0);
  // The quantile inverts the tail far out.
  EXPECT_NEAR(zp(-ppnd(1e-200)) / 1e-200, 1.0, 1e-12);
}

TEST(StatfunsNormal, DensityForms) {
  // 1/sqrt(2 pi); the same halved by c = ln 2; nothing below e^-87.
  EXPECT_NEAR(phi(0.0, 0.0), 0.3989422804014327, 1e-16);
  EXPECT_NEAR(phi(1.0, std::log(2.0)), 0.24197072451914337 / 2.0, 1e-16);
  EXPECT_EQ(phi(13.2, 0.0), 0.0);
  // -(ln sd + z^2/2 + ln sqrt(2 pi)).
  EXPECT_NEAR(dnorm(1.0, 0.0, 1.0), -1.4189385332046728, 1e-15);
  EXPECT_NEAR(dnorm(3.0, 1.0, 2.0), -(std::log(2.0) + 0.5 + lnsqrt2pi), 1e-15);
}

TEST(StatfunsChisq, UpperTailTable) {
  struct Case { double x; int df; double p; };
  const Case cases[] = {
      {3.841459, 1, 0.049999994653195766}, {5.991465, 2, 0.049999988677700836},
      {7.814728, 3, 0.049999997831966144}, {1.0, 1, 0.3173105078629141},
      {10.0, 5, 0.075235246146512179},     {20.0, 10, 0.029252688076961073},
      {0.5, 4, 0.97350097883925609},       {100.0, 50, 3.4549313829848639e-5},
      {2.0, 2, 0.36787944117144232},  // e^-1
  };
  for (const Case& c : cases) expect_rel(chip(c.x, c.df), c.p, 1e-12);
}

// Far tails keep their relative digits down to the smallest doubles: every
// path (the normal tail at 1 df, the closed forms, the series and the
// continued fraction of large df) against 40-digit values of the
// regularised incomplete gamma function.  The relative error allowed is
// what the rounding of x itself carries (the tail changes by x/2 times
// its relative step), plus a margin.
TEST(StatfunsChisq, FarTailsKeepRelativeDigits) {
  struct Case { double x; int df; double p; };
  const Case cases[] = {
      {300.0, 3, 9.9487583463277089e-65},   {50.0, 3, 7.9891792449514711e-11},
      {200.0, 1, 2.0884875837625448e-45},   {1400.0, 1, 2.1010145162642175e-306},
      {700.0, 10, 6.2801466992359499e-144}, {1000.0, 100, 2.306076738035398e-148},
      {3000.0, 1000, 1.6436845843569543e-198}, {1200.0, 1000, 1.2255942330622904e-5},
      {1300.0, 2, 5.1119519486511562e-283}, {600.0, 151, 8.3980387425394472e-55},
      {40.0, 30, 0.10486428110798467},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.df);
    expect_rel(chip(c.x, c.df), c.p, 1e-16 * c.x + 1e-13);
  }
  // Subnormal results keep the digits a subnormal has.
  expect_rel(chip(1450.0, 3), 4.1631675230445452e-314, 1e-8);
  expect_rel(chip(2000.0, 150), 1.6569876006241205e-320, 1e-3);
  EXPECT_GT(chip(1500.0, 4), 0.0);
  EXPECT_EQ(chip(1e6, 3), 0.0);
  EXPECT_EQ(chip(std::numeric_limits<double>::infinity(), 5), 0.0);
  EXPECT_EQ(chip(std::numeric_limits<double>::infinity(), 500), 0.0);
}

// Under the null hypothesis the tail of a chi-square draw is uniform: about
// one draw in twenty falls below 0.05, whichever path computes it.
TEST(StatfunsChisq, NullDrawsAreCalibrated) {
  seed(1201, 5678, 9012);
  for (int df : {2, 3, 7, 40, 151, 400}) {
    const int n = 4000;
    int below = 0;
    for (int i = 0; i < n; ++i) {
      double x = 0.0;
      for (int k = 0; k < df; ++k) {
        const double z = normal();
        x += z * z;
      }
      if (chip(x, df) < 0.05) ++below;
    }
    EXPECT_NEAR(below / static_cast<double>(n), 0.05, 0.012) << df;
  }
}

TEST(StatfunsChisq, NonStatisticsGiveOne) {
  EXPECT_EQ(chip(0.0, 3), 1.0);
  EXPECT_EQ(chip(-2.0, 1), 1.0);
  EXPECT_EQ(chip(5.0, 0), 1.0);
  EXPECT_EQ(chip(5.0, -1), 1.0);
  EXPECT_EQ(chip(kNaN, 3), 1.0);
}

TEST(StatfunsChisq, QuantileTable) {
  // Newton steps on the tail make Goldstein's approximation (four digits or
  // so, 37.39 for 1e-8 on 3 df) exact to rounding in either tail.
  struct Case { double p; int df; double x; };
  const Case cases[] = {
      {0.05, 3, 7.8147279032511798},    {0.01, 10, 23.209251158954359},
      {0.5, 20, 19.33742922942827},     {0.001, 5, 20.515005652432878},
      {0.05, 100, 124.34211340400407},  {1e-8, 3, 40.129999017688228},
      {0.999, 3, 0.024297585815692729}, {1e-6, 5, 35.888186879672872},
      {1e-300, 4, 1394.648422758705},   {1e-100, 1000, 2273.1360538541576},
      {1.0 - 1e-10, 7, 0.0056056686250824201},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.p);
    expect_rel(chisqd(c.p, c.df), c.x, 1e-12);
    // and the tail of the quantile gives p back
    if (c.p < 0.5) expect_rel(chip(chisqd(c.p, c.df), c.df), c.p, 1e-12);
  }
  EXPECT_NEAR(chisqd(0.05, 1), 3.841459, 1e-6);
  EXPECT_DOUBLE_EQ(chisqd(0.05, 2), -2.0 * std::log(0.05));
  EXPECT_EQ(chisqd(1.0, 3), 0.0);
  EXPECT_EQ(chisqd(1.5, 3), 0.0);
  EXPECT_EQ(chisqd(-0.1, 3), 0.0);
  EXPECT_EQ(chisqd(0.5, 0), 0.0);
  EXPECT_EQ(chisqd(kNaN, 3), 0.0);
}

TEST(StatfunsChisq, NoncentralTable) {
  struct Case { double x, f, theta, p; };
  const Case cases[] = {
      {3.841459, 1.0, 0.0, 0.95000000534680423}, {10.0, 2.0, 3.0, 0.88747672169682687},
      {5.0, 3.0, 1.5, 0.64928520620535567},      {20.0, 4.0, 10.0, 0.81831191951710101},
      {1.0, 1.0, 0.5, 0.57129701038674589},
  };
  for (const Case& c : cases) {
    int fault = -1;
    EXPECT_NEAR(chi2nc(c.x, c.f, c.theta, fault), c.p, 1e-6) << c.x << " " << c.theta;
    EXPECT_EQ(fault, 0);
  }
}

TEST(StatfunsChisq, NoncentralFaults) {
  int fault = -1;
  EXPECT_EQ(chi2nc(3.5, 0.0, 1.0, fault), 3.5);
  EXPECT_EQ(fault, 2);
  EXPECT_EQ(chi2nc(3.5, 2.0, -1.0, fault), 3.5);
  EXPECT_EQ(fault, 2);
  EXPECT_EQ(chi2nc(-1.0, 2.0, 1.0, fault), -1.0);
  EXPECT_EQ(fault, 3);
  EXPECT_EQ(chi2nc(0.0, 2.0, 1.0, fault), 0.0);
  EXPECT_EQ(fault, 0);
  // x = 101.5 with 1 df: the bound is first tested at the 51st term, too
  // late; the partial sum comes back flagged (the true value is 0.5298).
  double p = chi2nc(101.5, 1.0, 100.0, fault);
  EXPECT_EQ(fault, 1);
  EXPECT_LT(p, 0.5298);
}

TEST(StatfunsGamma, LogGammaTable) {
  struct Case { double x, v; };
  const Case cases[] = {
      {0.1, 2.2527126517342059},  {0.5, 0.57236494292470009}, {1.0, 0.0},
      {1.5, -0.12078223763524522}, {2.5, 0.28468287047291916}, {3.7, 1.4280723266653881},
      {5.0, 3.1780538303479456},  {10.0, 12.80182748008147},  {11.5, 16.292000476567241},
      {12.0, 17.502307845873886}, {20.0, 39.339884187199494}, {100.0, 359.1342053695754},
      {1e4, 82099.717496442377},
  };
  for (const Case& c : cases) {
    int fault = -1;
    EXPECT_NEAR(alngam(c.x, fault), c.v, 2e-9 * std::fabs(c.v) + 1e-12) << c.x;
    EXPECT_EQ(fault, 0);
  }
}

TEST(StatfunsGamma, LogGammaFaults) {
  int fault = -1;
  EXPECT_EQ(alngam(0.0, fault), 0.0);
  EXPECT_EQ(fault, 1);
  EXPECT_EQ(alngam(-1.0, fault), 0.0);
  EXPECT_EQ(fault, 1);
  EXPECT_EQ(alngam(1e306, fault), 0.0);
  EXPECT_EQ(fault, 2);
}

TEST(StatfunsGamma, IncompleteGammaTable) {
  struct Case { double x, p, v; };
  const Case cases[] = {
      {0.5, 0.5, 0.6826894921370859},  // erf(sqrt(0.5))
      {1.0, 1.0, 0.63212055882855768},  // 1 - 1/e
      {2.0, 3.0, 0.32332358381693654},  {10.0, 2.5, 0.99875026943696862},
      {50.0, 40.0, 0.93542963107886702}, {0.01, 0.1, 0.66262125995447979},
  };
  for (const Case& c : cases) {
    int fault = -1;
    expect_rel(gammad(c.x, c.p, fault), c.v, 1e-13);
    EXPECT_EQ(fault, 0);
  }
  // The lower tail far out keeps its relative digits too (40-digit values).
  struct Far { double x, p, v; };
  const Far far[] = {
      {0.01, 5.0, 8.2641856418064986e-13}, {1e-5, 0.5, 0.0035682363381804504},
      {900.0, 1000.0, 0.00054990226571178292}, {20.0, 80.5, 2.2932999682062097e-24},
  };
  for (const Far& c : far) {
    int fault = -1;
    expect_rel(gammad(c.x, c.p, fault), c.v, 1e-13);
  }
  int fault = -1;
  EXPECT_NEAR(gammad(1500.0, 1400.0, fault), 0.99560817974519919, 1e-14);
  EXPECT_EQ(gammad(2e8, 500.0, fault), 1.0);
  // Arguments outside the domain do not loop; they give 0.
  EXPECT_EQ(gammad(-1.0, 2.0, fault), 0.0);
  EXPECT_EQ(gammad(1.0, -1.0, fault), 0.0);
  EXPECT_EQ(fault, 1);
}

TEST(StatfunsGamma, Factorials) {
  EXPECT_EQ(fact(0), 1.0);
  EXPECT_EQ(fact(1), 1.0);
  EXPECT_EQ(fact(10), 3628800.0);
  EXPECT_EQ(fact(20), 2432902008176640000.0);
  expect_rel(fact(21), 5.109094217170944e19, 1e-12);
  expect_rel(fact(30), 2.6525285981219106e32, 1e-12);
  EXPECT_EQ(fact(-1), basics::missing_real);
  EXPECT_NEAR(lfact(20), std::log(2432902008176640000.0), 1e-12);
}

TEST(StatfunsBeta, UpperIncompleteBetaTable) {
  struct Case { double x, a, b, v; };
  const Case cases[] = {
      // P(Bin(4, 0.3) <= 1) = 0.7^4 + 4 (0.3) 0.7^3
      {0.3, 2.0, 3.0, 0.6517},
      {0.5, 0.5, 0.5, 0.5},
      {0.9, 10.0, 2.0, 0.30264311979999991},
      {0.1, 1.5, 20.0, 0.23412711029493312},
      {0.999, 500.0, 0.5, 0.68268955269028285},
      {0.2, 3.5, 1.0, 0.99642229123600034},  // 1 - 0.2^3.5
  };
  for (const Case& c : cases) expect_rel(ibeta(c.x, c.a, c.b), c.v, 1e-12);
  EXPECT_EQ(ibeta(0.0, 2.0, 3.0), 1.0);
  EXPECT_EQ(ibeta(-0.5, 2.0, 3.0), 1.0);
  EXPECT_EQ(ibeta(1.0, 2.0, 3.0), 0.0);
  EXPECT_TRUE(std::isnan(ibeta(kNaN, 2.0, 3.0)));
}

TEST(StatfunsBeta, ContinuedFractionReportsNoConvergence) {
  // Near the mean of a very wide beta the fraction needs far more than 100
  // steps.
  std::string out = kvtest::capture([] { betacf(1e6, 1e6, 0.5); });
  EXPECT_EQ(out, "ERROR: In betacf().\n\n");
  EXPECT_EQ(kvtest::capture([] { betacf(3.0, 4.0, 0.2); }), "");
}

TEST(StatfunsF, UpperTailTable) {
  struct Case { double f; int df1, df2; double p; };
  const Case cases[] = {
      {4.964603, 1, 10, 0.049999995125093261}, {3.0, 2, 20, 0.07253815028640572},
      {1.0, 5, 5, 0.5},                         {0.5, 3, 7, 0.69403638756881372},
      {10.0, 4, 100, 7.5489048918561577e-7},    {2.5, 10, 1000, 0.0057558890472278301},
      {7.0, 1, 3, 0.077274289987545608},        {1.5, 30, 30, 0.13621294866378904},
      {1.2, 1, 200000, 0.27332299741780405},    {4.0, 1, 50000, 0.045505663044297431},
  };
  for (const Case& c : cases) expect_rel(fp(c.f, c.df1, c.df2), c.p, 1e-12);
}

// Far upper tails of F come from the fraction of the mirrored beta, not as
// 1 minus a number near 1 (fp(50, 3, 100) was 0): 40-digit values.
TEST(StatfunsF, FarTailsKeepRelativeDigits) {
  struct Case { double f; int df1, df2; double p; };
  const Case cases[] = {
      {50.0, 3, 100, 7.9444246790875726e-20}, {1e6, 10, 20, 1.0249960452100053e-54},
      {200.0, 5, 50, 8.2983993403191229e-32}, {1000.0, 1, 30, 1.349067803255633e-24},
      {1e-8, 4, 6, 0.99999999999999973},      {3.5, 200, 300, 5.7521305320224511e-23},
  };
  for (const Case& c : cases) expect_rel(fp(c.f, c.df1, c.df2), c.p, 1e-12);
  // Student's t far out: tp(t) = fp(t^2, 1, df)/2.
  expect_rel(tp(-std::sqrt(1000.0), 30), 0.5 * 1.349067803255633e-24, 1e-12);
  EXPECT_EQ(fp(std::numeric_limits<double>::infinity(), 3, 10), 0.0);
  EXPECT_EQ(fp(1e308, 400000, 10), 0.0);
}

// F statistics of normal samples under the null: about one in twenty falls
// below 0.05.
TEST(StatfunsF, NullDrawsAreCalibrated) {
  seed(4242, 171, 3303);
  for (const auto& [df1, df2] : {std::pair{1, 5}, std::pair{3, 20}, std::pair{8, 100}}) {
    const int n = 4000;
    int below = 0;
    for (int i = 0; i < n; ++i) {
      double s1 = 0.0, s2 = 0.0;
      for (int k = 0; k < df1; ++k) s1 += std::pow(normal(), 2);
      for (int k = 0; k < df2; ++k) s2 += std::pow(normal(), 2);
      if (fp((s1 / df1) / (s2 / df2), df1, df2) < 0.05) ++below;
    }
    EXPECT_NEAR(below / static_cast<double>(n), 0.05, 0.012) << df1 << " " << df2;
  }
}

TEST(StatfunsF, LimitsOfHugeDegreesOfFreedom) {
  EXPECT_EQ(fp(0.9, 500000, 500000), 1.0);
  EXPECT_EQ(fp(1.1, 500000, 500000), 0.0);
  EXPECT_EQ(fp(1.0, 500000, 500000), 0.5);
  // df2 / F tends to chi2_df2: its lower tail, formed directly so that it
  // keeps its digits (1 - chip(5, 10) carries two more roundings).
  EXPECT_NEAR(fp(2.0, 500000, 10), 1.0 - chip(5.0, 10), 1e-15);
  expect_rel(fp(2.0, 500000, 10), 0.10882198108584876, 1e-14);
  expect_rel(fp(1000.0, 500000, 10), 2.5933391898395395e-14, 1e-13);
  EXPECT_DOUBLE_EQ(fp(2.0, 3, 500000), chip(6.0, 3));
  EXPECT_EQ(fp(0.0, 3, 10), 1.0);
  EXPECT_EQ(fp(-1.0, 500000, 10), 1.0);
  EXPECT_EQ(fp(kNaN, 3, 10), 1.0);
  EXPECT_EQ(fp(2.0, 0, 10), 1.0);
}

TEST(StatfunsT, OneSidedTail) {
  EXPECT_NEAR(tp(2.228139, 10), 0.025, 1e-8);
  EXPECT_DOUBLE_EQ(tp(-2.228139, 10), tp(2.228139, 10));
  EXPECT_NEAR(tp(1.0, 1), 0.25, 1e-9);  // Cauchy
}

TEST(StatfunsT, LowerTailTable) {
  struct Case { double t; int df; double p; };
  const Case cases[] = {
      {2.228139, 10, 0.97500000627355872}, {1.0, 1, 0.75}, {-1.0, 1, 0.25},
      {1.5, 2, 0.86380343755449946},       {-2.5, 3, 0.043853323504032774},
      {0.7, 7, 0.7467412239022001},        {3.0, 30, 0.99730501796717403},
      {-1.2, 25, 0.12069400587357028},
  };
  for (const Case& c : cases) {
    int fault = -1;
    EXPECT_NEAR(probst(c.t, c.df, fault), c.p, 1e-14) << c.t << " " << c.df;
    EXPECT_EQ(fault, 0);
  }
  int fault = -1;
  for (int df : {1, 2, 3, 10, 101}) EXPECT_EQ(probst(0.0, df, fault), 0.5);
  EXPECT_EQ(probst(1.0, 0, fault), 0.0);
  EXPECT_EQ(fault, 1);
}

TEST(StatfunsSignTest, ExactPValues) {
  struct Case { double k1, k2, p; };
  const Case cases[] = {
      {5, 5, 1.0},
      {0, 0, 1.0},
      {10, 0, 0.001953125},            // 2 * 0.5^10
      {8, 2, 0.109375},                // 2 * 56/1024
      {2, 8, 0.109375},
      {3, 1, 0.625},                   // 2 * 5/16
      {1, 0, 1.0},                     // 2 * 1/2, capped
      {35, 25, 0.24506083302294571},
      {600, 500, 0.0028195449914364277},
  };
  for (const Case& c : cases) expect_rel(binp(c.k1, c.k2), c.p, 1e-6);
}

TEST(StatfunsLogDensities, PoissonAndWeibull) {
  // 2 ln 3 - 3 - ln 2
  EXPECT_NEAR(dpois(2.0, 3.0), 2.0 * std::log(3.0) - 3.0 - std::log(2.0), 1e-9);
  EXPECT_EQ(dpois(2.0, 0.0), 0.0);
  const double l = 0.5, k = 1.5;
  // event: ln l + ln k + (k - 1) ln t - l t^k; censored: - l t^k
  EXPECT_NEAR(dweib(2.0, l, k, 1.0),
              std::log(l) + std::log(k) + 0.5 * std::log(2.0) - l * std::pow(2.0, k), 1e-14);
  EXPECT_NEAR(dweib(2.0, l, k, 0.0), -l * std::pow(2.0, k), 1e-14);
  EXPECT_EQ(dweib(2.0, 0.0, k, 1.0), 0.0);
  EXPECT_NEAR(dweib(2.0, l, -1.0, 1.0), std::log(l) - 2.0 * std::log(2.0) - l * 0.5, 1e-14);
  EXPECT_NEAR(dweib(0.0, l, k, 1.0), std::log(l) + std::log(k), 1e-14);
}

TEST(StatfunsBivariate, UpperOrthantTable) {
  struct Case { double h, k, r, p; };
  const Case cases[] = {
      {0.0, 0.0, 0.5, 1.0 / 3.0},  // 1/4 + asin(r)/(2 pi)
      {0.0, 0.0, -0.5, 1.0 / 6.0},
      {1.0, -0.5, 0.2, 0.12587352370167533},  // 6-point rule
      {0.5, 0.5, 0.6, 0.17956033303097938},   // 12-point rule
      {-1.0, 2.0, -0.4, 0.011878827724688163},
      {1.5, 1.2, 0.95, 0.062182884457591902},  // the expansion near |r| = 1
      {0.3, -0.7, -0.97, 0.14198624832252267},
      {2.0, 2.0, 0.99, 0.019711642648668946},
      {-0.5, -0.5, -0.5, 0.41922310903660271},
  };
  for (const Case& c : cases) EXPECT_NEAR(mvbvu(c.h, c.k, c.r), c.p, 1e-14) << c.r;
  EXPECT_NEAR(mvbvu(0.0, 0.0, 0.0), 0.25, 1e-16);
  EXPECT_NEAR(mvbvu(0.7, -1.3, 0.0), zp(0.7) * zp(-1.3), 1e-16);
  // Degenerate correlations: Y = X and Y = -X.
  EXPECT_NEAR(mvbvu(0.5, 1.0, 1.0), zp(1.0), 1e-16);
  EXPECT_NEAR(mvbvu(-0.5, -1.0, -1.0), zp(-0.5) - zp(1.0), 1e-15);
  EXPECT_EQ(mvbvu(1.0, 0.5, -1.0), 0.0);
}

TEST(StatfunsMendellElston, OneVariableIsTheNormalTail) {
  std::vector<double> t = {0.0, 1.3}, r = {0.0};
  double p = -1.0;
  int fault = -1;
  mecdf(1, t, {0, 1}, r, p, fault);
  EXPECT_EQ(fault, 0);
  EXPECT_DOUBLE_EQ(p, zp(1.3));
  mecdf(1, t, {0, -1}, r, p, fault);
  EXPECT_DOUBLE_EQ(p, zp(-1.3));  // 1 - zp(1.3)
}

TEST(StatfunsMendellElston, TwoVariablesByHand) {
  // P1 = zp(t1), a1 = phi(t1)/P1, v1 = a1(a1 - t1); t2' = (t2 - a1 r)/sqrt(1 - v1 r^2);
  // P = P1 zp(t2'), worked to 30 digits.
  struct Case { double t1, t2; int s2; double r, p; };
  const Case cases[] = {
      {0.0, 0.0, 1, 0.5, 0.33412081210403954},   // exact 1/3
      {0.0, 0.0, -1, 0.5, 0.16587918789596046},  // exact 1/6
      {0.5, -0.3, 1, 0.3, 0.2304275557103404},
  };
  for (const Case& c : cases) {
    double p = -1.0;
    int fault = -1;
    mecdf(2, {0.0, c.t1, c.t2}, {0, 1, c.s2}, {0.0, c.r}, p, fault);
    EXPECT_EQ(fault, 0);
    EXPECT_NEAR(p, c.p, 1e-14);
  }
  // Independence gives the product.
  double p = -1.0;
  int fault = -1;
  mecdf(3, {0.0, 0.2, -0.4, 1.1}, {0, 1, 1, 1}, {0.0, 0.0, 0.0, 0.0}, p, fault);
  EXPECT_NEAR(p, zp(0.2) * zp(-0.4) * zp(1.1), 1e-15);
}

TEST(StatfunsMendellElston, ThreeVariablesApproximateTheOrthant) {
  // Equicorrelated 0.5 at zero thresholds: exactly 1/8 + 3 asin(0.5)/(4 pi)
  // = 1/4; the approximation lands within a few thousandths.
  double p = -1.0;
  int fault = -1;
  mecdf(3, {0.0, 0.0, 0.0, 0.0}, {0, 1, 1, 1}, {0.0, 0.5, 0.5, 0.5}, p, fault);
  EXPECT_EQ(fault, 0);
  EXPECT_NEAR(p, 0.25, 0.005);
  // The caller's correlations and thresholds are left alone.
  std::vector<double> t = {0.0, 0.1, 0.2, 0.3}, r = {0.0, 0.4, -0.2, 0.3};
  mecdf(3, t, {0, -1, 1, -1}, r, p, fault);
  EXPECT_EQ(t, (std::vector<double>{0.0, 0.1, 0.2, 0.3}));
  EXPECT_EQ(r, (std::vector<double>{0.0, 0.4, -0.2, 0.3}));
}

TEST(StatfunsMendellElston, UnderflowNamesTheVariable) {
  double p = -1.0;
  int fault = -1;
  mecdf(2, {0.0, 40.0, 0.0}, {0, 1, 1}, {0.0, 0.0}, p, fault);
  EXPECT_EQ(fault, 1);
  mecdf(3, {0.0, 0.0, 40.0, 0.0}, {0, 1, 1, 1}, {0.0, 0.0, 0.0, 0.0}, p, fault);
  EXPECT_EQ(fault, 2);
  EXPECT_DOUBLE_EQ(p, 0.5);
}

}  // namespace
