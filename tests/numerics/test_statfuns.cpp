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
#include "numerics/statfuns.hpp"
#include "foundations/basics.hpp"

namespace {

using namespace statfuns;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

void expect_rel(double got, double want, double rel) {
  EXPECT_NEAR(got, want, rel * std::fabs(want)) << "want " << want;
}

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
  for (const Case& c : cases) expect_rel(chip(c.x, c.df), c.p, 1e-7);
  // 1 - gammad loses the relative digits of far tails, never the absolute.
  EXPECT_NEAR(chip(50.0, 3), 7.9891792449514711e-11, 1e-15);
}

TEST(StatfunsChisq, NonStatisticsGiveOne) {
  EXPECT_EQ(chip(0.0, 3), 1.0);
  EXPECT_EQ(chip(-2.0, 1), 1.0);
  EXPECT_EQ(chip(5.0, 0), 1.0);
  EXPECT_EQ(chip(5.0, -1), 1.0);
  EXPECT_EQ(chip(kNaN, 3), 1.0);
}

TEST(StatfunsChisq, UnderflowFallsBackToWilsonHilferty) {
  // 1 - gammad(150, 1.5) is exactly 0; the cube-root normal approximation
  // with v = 2/27 gives Q((100^(1/3) - 1 + v)/sqrt(v)).
  int fault = 0;
  EXPECT_EQ(1.0 - gammad(150.0, 1.5, fault), 0.0);
  double p = chip(300.0, 3);
  EXPECT_GT(p, 0.0);
  expect_rel(p, 9.7914069715958001e-43, 1e-10);
}

TEST(StatfunsChisq, QuantileTable) {
  // Goldstein's approximation: four significant digits or so.
  struct Case { double p; int df; double x; };
  const Case cases[] = {
      {0.05, 3, 7.8147279032511798},   {0.01, 10, 23.20925115895436},
      {0.5, 20, 19.337429229428262},   {0.001, 5, 20.515005652432878},
      {0.05, 100, 124.34211340400408},
  };
  for (const Case& c : cases) expect_rel(chisqd(c.p, c.df), c.x, 1e-3);
  EXPECT_NEAR(chisqd(0.05, 1), 3.841459, 1e-6);
  EXPECT_DOUBLE_EQ(chisqd(0.05, 2), -2.0 * std::log(0.05));
  EXPECT_EQ(chisqd(1.5, 3), 0.0);
  EXPECT_EQ(chisqd(-0.1, 3), 0.0);
  EXPECT_EQ(chisqd(0.5, 0), 0.0);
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
    expect_rel(gammad(c.x, c.p, fault), c.v, 1e-7);
    EXPECT_EQ(fault, 0);
  }
  int fault = -1;
  // Shape above 1000: the normal approximation of the cube root.
  EXPECT_NEAR(gammad(1500.0, 1400.0, fault), 0.99560817974519919, 1e-5);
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
  for (const Case& c : cases) expect_rel(ibeta(c.x, c.a, c.b), c.v, 1e-7);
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
  for (const Case& c : cases) expect_rel(fp(c.f, c.df1, c.df2), c.p, 1e-7);
}

TEST(StatfunsF, LimitsOfHugeDegreesOfFreedom) {
  EXPECT_EQ(fp(0.9, 500000, 500000), 1.0);
  EXPECT_EQ(fp(1.1, 500000, 500000), 0.0);
  EXPECT_EQ(fp(1.0, 500000, 500000), 0.5);
  EXPECT_DOUBLE_EQ(fp(2.0, 500000, 10), 1.0 - chip(5.0, 10));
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
