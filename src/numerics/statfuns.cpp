#include "numerics/statfuns.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "foundations/basics.hpp"
#include "foundations/outstream.hpp"
#include "foundations/timelib.hpp"

namespace statfuns {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kLn2 = 0.69314718055994530942;

}  // namespace

// ---------------------------------------------------------------- normal

double zp(double x) {
  double b = std::fabs(x) / std::sqrt(2.0);
  if (b > 100.0) return x < 0.0 ? 1.0 : 0.0;
  double q = 0.5 * std::erfc(b);
  return x < 0.0 ? 1.0 - q : q;
}

double log_zp(double x) {
  if (x < 0.0) return std::log1p(-zp(-x));
  if (x < 30.0) return std::log(0.5 * std::erfc(x / std::sqrt(2.0)));
  // Q(x) = phi(x) / x (1 - 1/x^2 + 3/x^4 - 15/x^6 + 105/x^8 - 945/x^10 ...),
  // the series' remaining terms below 1e-13 of the sum from here on.
  const double r = 1.0 / (x * x);
  return -0.5 * x * x - std::log(x) - 0.9189385332046728 +
         std::log1p(r * (-1.0 + r * (3.0 + r * (-15.0 + r * (105.0 - 945.0 * r)))));
}

double ppnd(double p) {
  // AS 241 (Wichura 1988), PPND16: about 16 significant digits.
  if (!(p < 1.0)) return 9.0;  // also NaN
  if (p <= 0.0) return -9.0;
  constexpr double split1 = 0.425, split2 = 5.0;
  constexpr double const1 = 0.180625, const2 = 1.6;
  constexpr double a0 = 3.3871328727963666080e0, a1 = 1.3314166789178437745e+2,
                   a2 = 1.9715909503065514427e+3, a3 = 1.3731693765509461125e+4,
                   a4 = 4.5921953931549871457e+4, a5 = 6.7265770927008700853e+4,
                   a6 = 3.3430575583588128105e+4, a7 = 2.5090809287301226727e+3;
  constexpr double b1 = 4.2313330701600911252e+1, b2 = 6.8718700749205790830e+2,
                   b3 = 5.3941960214247511077e+3, b4 = 2.1213794301586595867e+4,
                   b5 = 3.9307895800092710610e+4, b6 = 2.8729085735721942674e+4,
                   b7 = 5.2264952788528545610e+3;
  constexpr double c0 = 1.42343711074968357734e0, c1 = 4.63033784615654529590e0,
                   c2 = 5.76949722146069140550e0, c3 = 3.64784832476320460504e0,
                   c4 = 1.27045825245236838258e0, c5 = 2.41780725177450611770e-1,
                   c6 = 2.27238449892691845833e-2, c7 = 7.74545014278341407640e-4;
  constexpr double d1 = 2.05319162663775882187e0, d2 = 1.67638483018380384940e0,
                   d3 = 6.89767334985100004550e-1, d4 = 1.48103976427480074590e-1,
                   d5 = 1.51986665636164571966e-2, d6 = 5.47593808499534494600e-4,
                   d7 = 1.05075007164441684324e-9;
  constexpr double e0 = 6.65790464350110377720e0, e1 = 5.46378491116411436990e0,
                   e2 = 1.78482653991729133580e0, e3 = 2.96560571828504891230e-1,
                   e4 = 2.65321895265761230930e-2, e5 = 1.24266094738807843860e-3,
                   e6 = 2.71155556874348757815e-5, e7 = 2.01033439929228813265e-7;
  constexpr double f1 = 5.99832206555887937690e-1, f2 = 1.36929880922735805310e-1,
                   f3 = 1.48753612908506148525e-2, f4 = 7.86869131145613259100e-4,
                   f5 = 1.84631831751005468180e-5, f6 = 1.42151175831644588870e-7,
                   f7 = 2.04426310338993978564e-15;
  double q = p - 0.5;
  if (std::fabs(q) <= split1) {
    double r = const1 - q * q;
    return q * (((((((a7 * r + a6) * r + a5) * r + a4) * r + a3) * r + a2) * r + a1) * r + a0) /
           (((((((b7 * r + b6) * r + b5) * r + b4) * r + b3) * r + b2) * r + b1) * r + 1.0);
  }
  double r = q < 0.0 ? p : 1.0 - p;
  r = std::sqrt(-std::log(r));
  double z;
  if (r <= split2) {
    r -= const2;
    z = (((((((c7 * r + c6) * r + c5) * r + c4) * r + c3) * r + c2) * r + c1) * r + c0) /
        (((((((d7 * r + d6) * r + d5) * r + d4) * r + d3) * r + d2) * r + d1) * r + 1.0);
  } else {
    r -= split2;
    z = (((((((e7 * r + e6) * r + e5) * r + e4) * r + e3) * r + e2) * r + e1) * r + e0) /
        (((((((f7 * r + f6) * r + f5) * r + f4) * r + f3) * r + f2) * r + f1) * r + 1.0);
  }
  return q < 0.0 ? -z : z;
}

double ppnd_upper(double p) {
  if (std::isnan(p)) return 9.0;
  return 0.0 - ppnd(p);
}

double phi(double x, double c) {
  double e = -0.5 * x * x - lnsqrt2pi - c;
  if (e <= -87.0) return 0.0;
  return std::exp(e);
}

double dnorm(double x, double mean, double sd) {
  double z = (x - mean) / sd;
  return -(std::log(sd) + 0.5 * z * z + lnsqrt2pi);
}

// ---------------------------------------------------------------- gamma

double alngam(double x, int& fault) {
  // AS 245 (Macleod 1989): rational approximations on (0, 1.5), [1.5, 4),
  // [4, 12), Stirling's series from 12 on.
  constexpr double r1[9] = {-2.66685511495e0,  -2.44387534237e1, -2.19698958928e1,
                            1.11667541262e1,   3.13060547623e0,  6.07771387771e-1,
                            1.19400905721e1,   3.14690115749e1,  1.52346874070e1};
  constexpr double r2[9] = {-7.83359299449e1, -1.42046296688e2, 1.37519416416e2,
                            7.86994924154e1,  4.16438922228e0,  4.70668766060e1,
                            3.13399215894e2,  2.63505074721e2,  4.33400022514e1};
  constexpr double r3[9] = {-2.12159572323e5, 2.30661510616e5,  2.74647644705e4,
                            -4.02621119975e4, -2.29660729780e3, -1.16328495004e5,
                            -1.46025937511e5, -2.42357409629e4, -5.70691009324e2};
  constexpr double r4[5] = {0.279195317918525, 0.4917317610505968, 0.0692910599291889,
                            3.350343815022304, 6.012459259764103};
  constexpr double xlge = 5.10e6, xlgst = 1.0e305;
  fault = 1;
  if (!(x > 0.0)) return 0.0;  // also NaN
  fault = 2;
  if (x >= xlgst) return 0.0;
  fault = 0;
  if (x < 1.5) {
    double result, y;
    if (x < 0.5) {
      result = -std::log(x);
      y = x + 1.0;
      if (y == 1.0) return result;  // x below machine epsilon
    } else {
      result = 0.0;
      y = x;
      x = (x - 0.5) - 0.5;
    }
    return result + x * ((((r1[4] * y + r1[3]) * y + r1[2]) * y + r1[1]) * y + r1[0]) /
                        ((((y + r1[8]) * y + r1[7]) * y + r1[6]) * y + r1[5]);
  }
  if (x < 4.0) {
    double y = (x - 1.0) - 1.0;
    return y * ((((r2[4] * x + r2[3]) * x + r2[2]) * x + r2[1]) * x + r2[0]) /
           ((((x + r2[8]) * x + r2[7]) * x + r2[6]) * x + r2[5]);
  }
  if (x < 12.0) {
    return ((((r3[4] * x + r3[3]) * x + r3[2]) * x + r3[1]) * x + r3[0]) /
           ((((x + r3[8]) * x + r3[7]) * x + r3[6]) * x + r3[5]);
  }
  double y = std::log(x);
  double result = x * (y - 1.0) - 0.5 * y + lnsqrt2pi;
  if (x > xlge) return result;
  double x1 = 1.0 / x;
  double x2 = x1 * x1;
  return result + x1 * ((r4[2] * x2 + r4[1]) * x2 + r4[0]) / ((x2 + r4[4]) * x2 + r4[3]);
}

double lfact(std::int32_t n) {
  int fault = 0;
  return alngam(static_cast<double>(n) + 1.0, fault);
}

double fact(std::int32_t n) {
  static constexpr double table[21] = {1.0,
                                       1.0,
                                       2.0,
                                       6.0,
                                       24.0,
                                       120.0,
                                       720.0,
                                       5040.0,
                                       40320.0,
                                       362880.0,
                                       3628800.0,
                                       39916800.0,
                                       479001600.0,
                                       6227020800.0,
                                       87178291200.0,
                                       1307674368000.0,
                                       20922789888000.0,
                                       355687428096000.0,
                                       6402373705728000.0,
                                       121645100408832000.0,
                                       2432902008176640000.0};
  if (n < 0) return basics::missing_real;
  if (n <= 20) return table[n];
  return std::exp(lfact(n));
}

namespace {

// The error of Stirling's formula, ln Gamma(n + 1) - (n + 1/2) ln n + n -
// ln sqrt(2 pi), for n > 0: from a table at the halves up to 15 (the
// degrees of freedom of every chi-square and F tail are halves), from
// the log-gamma below 15 otherwise, and from its asymptotic series above.
double stirlerr(double n) {
  static constexpr double halves[31] = {
      0.0,                     0.15342640972002734529,  0.08106146679532725822,
      0.054814121051917653896, 0.041340695955409294094, 0.033162873519936287485,
      0.027677925684998339149, 0.023746163656297495971, 0.020790672103765093112,
      0.018488450532673185231, 0.016644691189821192163, 0.015134973221917378874,
      0.013876128823070747999, 0.012810465242920226924, 0.011896709945891770095,
      0.011104559758206917327, 0.010411265261972096497, 0.0097994161261588032984,
      0.0092554621827127329177, 0.008768700134139385463, 0.0083305634333628712565,
      0.0079341145643140205472, 0.007573675487951840795, 0.0072445543013203831795,
      0.0069428401072095298657, 0.0066652470327076824424, 0.0064089941880042070684,
      0.0061717122630394576475, 0.0059513701127588477356, 0.005746216513010115682,
      0.005554733551962801371};
  constexpr double s0 = 1.0 / 12.0, s1 = 1.0 / 360.0, s2 = 1.0 / 1260.0, s3 = 1.0 / 1680.0,
                   s4 = 1.0 / 1188.0;
  if (n <= 15.0) {
    const double twice = n + n;
    if (twice == std::floor(twice)) return halves[static_cast<int>(twice)];
    return std::lgamma(n + 1.0) - (n + 0.5) * std::log(n) + n - lnsqrt2pi;
  }
  const double nn = n * n;
  if (n > 500.0) return (s0 - s1 / nn) / n;
  if (n > 80.0) return (s0 - (s1 - s2 / nn) / nn) / n;
  if (n > 35.0) return (s0 - (s1 - (s2 - s3 / nn) / nn) / nn) / n;
  return (s0 - (s1 - (s2 - (s3 - s4 / nn) / nn) / nn) / nn) / n;
}

// x ln(x / m) + m - x, the deviance term of a Poisson or binomial
// density, for x > 0 and m > 0, without the cancellation of its three terms
// when x is near m.
double bd0(double x, double m) {
  const double d = x - m;
  if (std::fabs(d) < 0.1 * (x + m)) {
    double v = d / (x + m);
    double s = d * v;
    double ej = 2.0 * x * v;
    v *= v;
    for (int j = 1; j < 1000; ++j) {
      ej *= v;
      const double s1 = s + ej / (2 * j + 1);
      if (s1 == s) return s1;
      s = s1;
    }
    return s;
  }
  const double r = x / m;
  const double lr = std::isfinite(r) && r > 0.0 ? std::log(r) : std::log(x) - std::log(m);
  return x * lr + m - x;
}

// ln(x^a e^-x / Gamma(a + 1)), the Poisson density at a real count a > 0
// with mean x > 0, in Loader's saddle-point form: exact to rounding however
// large a and x are.
double ln_poisson_term(double a, double x) {
  return -stirlerr(a) - bd0(a, x) - 0.5 * std::log(kTwoPi * a);
}

// The two tails of the regularised incomplete gamma function at shape
// a > 0 and x > 0: the smaller one (roughly) is computed directly, as
// ln_direct, and the other is 1 minus it; `upper` tells which is direct.
// Pearson's series gives the lower tail for x < a + 1 and the continued
// fraction the upper tail beyond, so that the far upper tail keeps its
// relative accuracy down to the smallest double.  lnterm is
// ln_poisson_term(a, x), from which the density follows.
struct Gamma_tails {
  double ln_direct;
  double lnterm;
  bool upper;
};

Gamma_tails gamma_tails(double a, double x) {
  constexpr double eps = 1.0e-15;
  Gamma_tails t{0.0, ln_poisson_term(a, x), false};
  if (x < a + 1.0) {
    // P(a, x) = x^a e^-x / Gamma(a + 1) sum_n x^n / ((a + 1) ... (a + n)).
    double sum = 1.0, term = 1.0;
    for (double n = 1.0; n < 1.0e7; n += 1.0) {
      term *= x / (a + n);
      sum += term;
      if (term < eps * sum) break;
    }
    t.ln_direct = t.lnterm + std::log(sum);
    return t;
  }
  // Q(a, x) = x^a e^-x / Gamma(a) / (x + 1 - a - 1 (1 - a) / (x + 3 - a - ...)):
  // the convergents by the three-term recurrence of their numerators and
  // denominators (a division per step, off the chain of the recurrence),
  // rescaled before they overflow.
  constexpr double oflo = 1.0e37;
  double s = 1.0 - a, b = s + x + 1.0, c = 0.0;
  double pn1 = 1.0, pn2 = x, pn3 = x + 1.0, pn4 = x * b;
  double g = pn3 / pn4;
  for (int it = 0; it < 10000000; ++it) {
    s += 1.0;
    b += 2.0;
    c += 1.0;
    const double an = s * c;
    const double pn5 = b * pn3 - an * pn1;
    const double pn6 = b * pn4 - an * pn2;
    if (pn6 != 0.0) {
      const double rn = pn5 / pn6;
      const bool done = std::fabs(g - rn) <= eps * rn;
      g = rn;
      if (done) break;
    }
    pn1 = pn3;
    pn2 = pn4;
    pn3 = pn5;
    pn4 = pn6;
    if (std::fabs(pn5) >= oflo) {
      pn1 /= oflo;
      pn2 /= oflo;
      pn3 /= oflo;
      pn4 /= oflo;
    }
  }
  t.ln_direct = t.lnterm + std::log(a * g);
  t.upper = true;
  return t;
}

// The lower or upper tail from the pair.
double gamma_tail(const Gamma_tails& t, bool upper) {
  const double direct = std::exp(t.ln_direct);
  return t.upper == upper ? direct : -std::expm1(t.ln_direct);
}

}  // namespace

double gammad(double x, double p, int& fault) {
  fault = 0;
  // A non-positive shape has no distribution; such calls (and NaN) get 0.
  if (!(x > 0.0) || !(p > 0.0)) {
    fault = 1;
    return 0.0;
  }
  if (std::isinf(x)) return 1.0;
  return gamma_tail(gamma_tails(p, x), false);
}

// ---------------------------------------------------------------- chi-square

double chip(double x, std::int32_t df) {
  if (df <= 0 || !(x > 0.0)) return 1.0;
  if (df == 1) return 2.0 * zp(std::sqrt(x));
  if (df == 2) return std::exp(-0.5 * x);
  if (std::isinf(x)) return 0.0;
  const double h = 0.5 * x;
  if (df <= 150 && h <= 700.0) {
    // The closed forms of up to 150 degrees of freedom, sums of positive
    // terms that keep their relative digits in either tail and cost a
    // product each: with k = df/2 whole, e^-h sum_{j<k} h^j/j!; with
    // df = 2k + 1, erfc(sqrt h) + e^-h sum_{j=1..k} h^(j-1/2)/Gamma(j+1/2).
    // Below h = 700 no term overflows; the sum stops where the falling
    // terms no longer count.
    const std::int32_t k = df / 2;
    const bool odd = df % 2 != 0;
    const double root = odd ? std::sqrt(h) : 0.0;
    double term = odd ? root / 0.88622692545275801365 : 1.0;  // Gamma(3/2)
    double sum = term;
    const double shift = odd ? 0.5 : 0.0;
    for (std::int32_t j = 1; j < k; ++j) {
      term *= h / (j + shift);
      sum += term;
      if (term < 1.0e-17 * sum && j > h) break;
    }
    const double tail = std::exp(-h) * sum;
    return odd ? std::erfc(root) + tail : tail;
  }
  return gamma_tail(gamma_tails(0.5 * df, h), true);
}

namespace {

// Goldstein's (1973) approximation of the chi-square quantile with upper
// tail p, df >= 3: polynomial corrections of the Wilson-Hilferty cube root
// in f2 = x/sqrt(df) and f1 = 1/df.  The first set (its leading terms are
// Wilson-Hilferty's 1 + sqrt(2/9) f2 - (2/9) f1) serves df large against
// |x|, the second the small df of far tails.
double goldstein(double p, std::int32_t df) {
  static constexpr double a[19] = {1.264616e-2,  -1.425296e-2, 1.400483e-2,  -5.886090e-3,
                                   -1.091214e-2, -2.304527e-2, 3.135411e-3,  -2.728484e-4,
                                   -9.699681e-3, 1.316872e-2,  2.618914e-2,  -0.2222222,
                                   5.406674e-5,  3.483789e-5,  -7.274761e-4, 3.292181e-3,
                                   -8.729713e-3, 0.4714045,    1.0};
  static constexpr double c[21] = {1.565326e-3,  1.060438e-3,  -6.950356e-3, -1.323293e-2,
                                   2.277679e-2,  -8.986007e-3, -1.513904e-2, 2.530010e-3,
                                   -1.450117e-3, 5.169654e-3,  -1.153761e-2, 1.128186e-2,
                                   2.607083e-2,  -0.2237368,   9.780499e-5,  -8.426812e-4,
                                   3.125580e-3,  -8.553069e-3, 1.348028e-4,  0.4713941,
                                   1.0000886};
  double f = df;
  double f1 = 1.0 / f;
  double x = -ppnd(p);
  double f2 = std::sqrt(f1) * x;
  double y;
  if (df >= 2 + static_cast<int>(4.0 * std::fabs(x))) {
    y = (((a[0] + a[1] * f2) * f1 + (((a[2] + a[3] * f2) * f2 + a[4]) * f2 + a[5])) * f1 +
         (((((a[6] + a[7] * f2) * f2 + a[8]) * f2 + a[9]) * f2 + a[10]) * f2 + a[11])) *
            f1 +
        (((((a[12] * f2 + a[13]) * f2 + a[14]) * f2 + a[15]) * f2 + a[16]) * f2 * f2 + a[17]) *
            f2 +
        a[18];
  } else {
    y = (((((((c[0] * f2 + c[1]) * f2 + c[2]) * f2 + c[3]) * f2 + c[4]) * f2 + c[5]) * f2 + c[6]) *
             f1 +
         ((((((c[7] + c[8] * f2) * f2 + c[9]) * f2 + c[10]) * f2 + c[11]) * f2 + c[12]) * f2 +
          c[13])) *
            f1 +
        (((((c[14] * f2 + c[15]) * f2 + c[16]) * f2 + c[17]) * f2 + c[18]) * f2 + c[19]) * f2 +
        c[20];
  }
  return y * y * y * f;
}

}  // namespace

double chisqd(double p, std::int32_t df) {
  if (df <= 0 || p > 1.0 || p < 0.0 || std::isnan(p)) return 0.0;
  if (df == 1) {
    double z = ppnd(0.5 * p);
    return z * z;
  }
  if (df == 2) return -2.0 * std::log(p);
  if (p == 1.0) return 0.0;
  double x = goldstein(p, df);
  if (p == 0.0) return x;
  if (!(x > 0.0) || !std::isfinite(x)) x = df;
  // Newton's method on the logarithm of the tail against u = ln x, the tail
  // below 1/2 so that it keeps its relative digits: the log of either tail
  // of the log of a gamma variable is concave in u, so that the steps close
  // in on the root from one side after the first.
  const double a = 0.5 * df;
  const bool upper = p <= 0.5;
  const double target = upper ? std::log(p) : std::log1p(-p);
  double u = std::log(x);
  for (int it = 0; it < 100; ++it) {
    const Gamma_tails t = gamma_tails(a, 0.5 * x);
    const double other = std::log1p(-std::exp(t.ln_direct));
    const double lntail = t.upper == upper ? t.ln_direct : other;
    const double slope = (upper ? -a : a) * std::exp(t.lnterm - lntail);
    double step = -(lntail - target) / slope;
    if (!std::isfinite(step)) break;
    step = std::clamp(step, -2.0, 2.0);
    u += step;
    x = std::exp(u);
    if (std::fabs(step) < 1.0e-14) break;
  }
  return x;
}

double chi2nc(double x, double f, double theta, int& fault) {
  // AS 275 (Ding 1992): Poisson mixture of central chi-squares summed with
  // an error bound.
  constexpr double errmax = 1.0e-6;
  constexpr int itrmax = 50;
  fault = 2;
  if (!(f > 0.0) || theta < 0.0) return x;
  fault = 3;
  if (x < 0.0) return x;
  fault = 0;
  if (x == 0.0) return 0.0;
  double lam = 0.5 * theta;
  double n = 1.0;
  double u = std::exp(-lam);
  double v = u;
  double x2 = 0.5 * x, f2 = 0.5 * f;
  int gfault = 0;
  double t = std::pow(x2, f2) * std::exp(-x2) / std::exp(alngam(f2 + 1.0, gfault));
  double sum = v * t;
  bool flag = false;
  for (;;) {
    if (flag || f + 2.0 * n - x > 0.0) {
      flag = true;
      double bound = t * x / (f + 2.0 * n - x);
      if (!(bound > errmax) || static_cast<int>(n) > itrmax) {
        if (bound > errmax) fault = 1;
        return sum;
      }
    }
    u *= lam / n;
    v += u;
    t *= x / (f + 2.0 * n);
    sum += v * t;
    n += 1.0;
  }
}

// ---------------------------------------------------------------- beta, F, t

namespace {

// Continued fraction of I_x(a, b) (modified Lentz), to double precision.
double beta_cf(double a, double b, double x) {
  constexpr double eps = 1.0e-15, tiny = 1.0e-300;
  double qab = a + b, qap = a + 1.0, qam = a - 1.0;
  double c = 1.0, d = 1.0 - qab * x / qap;
  if (std::fabs(d) < tiny) d = tiny;
  d = 1.0 / d;
  double h = d;
  for (int m = 1; m <= 100000; ++m) {
    double m2 = 2.0 * m;
    double aa = m * (b - m) * x / ((qam + m2) * (a + m2));
    d = 1.0 + aa * d;
    if (std::fabs(d) < tiny) d = tiny;
    c = 1.0 + aa / c;
    if (std::fabs(c) < tiny) c = tiny;
    d = 1.0 / d;
    h *= d * c;
    aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2));
    d = 1.0 + aa * d;
    if (std::fabs(d) < tiny) d = tiny;
    c = 1.0 + aa / c;
    if (std::fabs(c) < tiny) c = tiny;
    d = 1.0 / d;
    double del = d * c;
    h *= del;
    if (std::fabs(del - 1.0) < eps) break;
  }
  return h;
}

// ln(x^a y^b / (a B(a, b))), y = 1 - x given apart so that it keeps its
// digits near x = 1: the front factor of the continued fraction of
// I_x(a, b), from the binomial density at a real count a of a + b trials,
// in Loader's form, exact to rounding however large a and b are.
double ln_beta_front(double x, double y, double a, double b) {
  const double n = a + b;
  const double lnbinom = stirlerr(n) - stirlerr(a) - stirlerr(b) - bd0(a, n * x) - bd0(b, n * y) -
                         0.5 * std::log(kTwoPi * (a / n) * b);
  return lnbinom + std::log(b / n);
}

// front x cf, the product taken in logarithms where the front alone would
// underflow.
double fraction_value(double lnfront, double cf) {
  return lnfront > -700.0 ? std::exp(lnfront) * cf : std::exp(lnfront + std::log(cf));
}

// The upper tail 1 - I_x(a, b), y = 1 - x.  The fraction converges fast
// below the mean; beyond it the upper tail is I_y(b, a) of the mirrored
// arguments, computed directly.
double upper_beta(double x, double y, double a, double b) {
  if (x < (a + 1.0) / (a + b + 2.0)) {
    const double lower = fraction_value(ln_beta_front(x, y, a, b), beta_cf(a, b, x));
    return lower >= 1.0 ? 0.0 : 1.0 - lower;
  }
  const double upper = fraction_value(ln_beta_front(y, x, b, a), beta_cf(b, a, y));
  return upper > 1.0 ? 1.0 : upper;
}

}  // namespace

double ibeta(double x, double a, double b) {
  if (std::isnan(x) || std::isnan(a) || std::isnan(b)) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  if (x <= 0.0) return 1.0;
  if (x >= 1.0) return 0.0;
  return upper_beta(x, 1.0 - x, a, b);
}

double betacf(double a, double b, double x) {
  // The even and odd steps of the fraction combined, renormalised each time.
  constexpr int itmax = 100;
  constexpr double eps = 3.0e-7;
  double am = 1.0, bm = 1.0, az = 1.0;
  double qab = a + b, qap = a + 1.0, qam = a - 1.0;
  double bz = 1.0 - qab * x / qap;
  for (int m = 1; m <= itmax; ++m) {
    double em = m, tem = em + em;
    double d = em * (b - em) * x / ((qam + tem) * (a + tem));
    double ap = az + d * am;
    double bp = bz + d * bm;
    d = -(a + em) * (qab + em) * x / ((a + tem) * (qap + tem));
    double app = ap + d * az;
    double bpp = bp + d * bz;
    double aold = az;
    am = ap / bpp;
    bm = bp / bpp;
    az = app / bpp;
    bz = 1.0;
    if (std::fabs(az - aold) < eps * std::fabs(az)) return az;
  }
  outstream::line("ERROR: In betacf().");
  outstream::line();
  return az;
}

double binp(double k1, double k2) {
  if (k1 == k2) return 1.0;
  double m = std::max(k1, k2), s = std::min(k1, k2);
  // 2 * 2^-(m+s+1) Gamma(m+s+1)/(Gamma(m) Gamma(s+1)) * betacf(m, s+1, 1/2)/m,
  // the factorials taken in logarithms so that large counts do not overflow.
  int fault = 0;
  double lnc = -(m + s) * kLn2 + alngam(m + s + 1.0, fault) - alngam(m, fault) -
               alngam(s + 1.0, fault);
  double p = std::exp(lnc) * betacf(m, s + 1.0, 0.5) / m;
  return p > 1.0 ? 1.0 : p;
}

double fp(double f, std::int32_t df1, std::int32_t df2) {
  if (!(f > 0.0) || df1 < 1 || df2 < 1) return 1.0;
  constexpr std::int32_t big = 400000;
  if (df1 <= big && df2 <= big) {
    // df1 F / (df1 F + df2) is a beta variable; its two complements are
    // formed apart so that neither tail loses digits.
    const double r = f * (static_cast<double>(df1) / df2);
    if (std::isinf(r)) return 0.0;
    return upper_beta(r / (1.0 + r), 1.0 / (1.0 + r), 0.5 * df1, 0.5 * df2);
  }
  if (df1 <= big) return chip(f * df1, df1);  // df1 F tends to chi2_df1
  if (df2 <= big) {
    // df2 / F tends to chi2_df2: its lower tail.
    if (std::isinf(f)) return 0.0;
    return gamma_tail(gamma_tails(0.5 * df2, 0.5 * df2 / f), false);
  }
  if (f < 1.0) return 1.0;
  if (f > 1.0) return 0.0;
  return 0.5;
}

double tp(double t, std::int32_t df) { return 0.5 * fp(t * t, 1, df); }

double probst(double t, std::int32_t df, int& fault) {
  // AS 3 (Cooper 1968): the finite series of the t distribution function.
  fault = 1;
  if (df < 1) return 0.0;
  fault = 0;
  double f = df;
  double a = t / std::sqrt(f);
  double b = f / (f + t * t);
  int im2 = df - 2;
  int ioe = df % 2;
  double s = 1.0, c = 1.0;
  f = 1.0;
  int ks = 2 + ioe;
  double fk = ks;
  if (im2 >= 2) {
    for (int k = ks; k <= im2; k += 2) {
      c = c * b * (fk - 1.0) / fk;
      s += c;
      if (s == f) break;
      f = s;
      fk += 2.0;
    }
  }
  double r;
  if (ioe != 1) {
    r = 0.5 + 0.5 * a * std::sqrt(b) * s;
  } else {
    if (df == 1) s = 0.0;
    r = 0.5 + (a * b * s + std::atan(a)) / kPi;
  }
  return r > 1.0 ? 1.0 : r;
}

double dpois(double x, double lambda) {
  if (lambda <= 0.0) return 0.0;
  int fault = 0;
  return x * std::log(lambda) - lambda - alngam(x + 1.0, fault);
}

double dweib(double t, double lambda, double k, double d) {
  if (lambda <= 0.0) return 0.0;
  double s = std::log(lambda);
  if (k > 0.0) s += std::log(k);
  if (t > 0.0) s += (k - 1.0) * std::log(t);
  return d * s - lambda * std::pow(t, k);
}

// ---------------------------------------------------------------- bivariate

double mvbvu(double h, double k, double r) {
  // Gauss-Legendre weights and abscissae of the 6-, 12- and 20-point rules
  // (half of each, by symmetry).
  static constexpr double w[3][10] = {
      {0.1713244923791705, 0.3607615730481384, 0.4679139345726904},
      {0.4717533638651177e-01, 0.1069393259953183, 0.1600783285433464, 0.2031674267230659,
       0.2334925365383547, 0.2491470458134029},
      {0.1761400713915212e-01, 0.4060142980038694e-01, 0.6267204833410906e-01,
       0.8327674157670475e-01, 0.1019301198172404, 0.1181945319615184, 0.1316886384491766,
       0.1420961093183821, 0.1491729864726037, 0.1527533871307259}};
  static constexpr double xg[3][10] = {
      {-0.9324695142031522, -0.6612093864662647, -0.2386191860831970},
      {-0.9815606342467191, -0.9041172563704750, -0.7699026741943050, -0.5873179542866171,
       -0.3678314989981802, -0.1252334085114692},
      {-0.9931285991850949, -0.9639719272779138, -0.9122344282513259, -0.8391169718222188,
       -0.7463319064601508, -0.6360536807265150, -0.5108670019508271, -0.3737060887154196,
       -0.2277858511416451, -0.7652652113349733e-01}};
  int ng, lg;
  if (std::fabs(r) < 0.3) {
    ng = 0;
    lg = 3;
  } else if (std::fabs(r) < 0.75) {
    ng = 1;
    lg = 6;
  } else {
    ng = 2;
    lg = 10;
  }
  double hk = h * k;
  double bvn = 0.0;
  if (std::fabs(r) < 0.925) {
    double hs = 0.5 * (h * h + k * k);
    double asr = std::asin(r);
    for (int i = 0; i < lg; ++i) {
      double sn = std::sin(asr * (xg[ng][i] + 1.0) / 2.0);
      bvn += w[ng][i] * std::exp((sn * hk - hs) / (1.0 - sn * sn));
      sn = std::sin(asr * (-xg[ng][i] + 1.0) / 2.0);
      bvn += w[ng][i] * std::exp((sn * hk - hs) / (1.0 - sn * sn));
    }
    return bvn * asr / (2.0 * kTwoPi) + zp(h) * zp(k);
  }
  if (r < 0.0) {
    k = -k;
    hk = -hk;
  }
  if (std::fabs(r) < 1.0) {
    double as = (1.0 - r) * (1.0 + r);
    double a = std::sqrt(as);
    double bs = (h - k) * (h - k);
    double c = (4.0 - hk) / 8.0;
    double d = (12.0 - hk) / 16.0;
    bvn = a * std::exp(-(bs / as + hk) / 2.0) *
          (1.0 - c * (bs - as) * (1.0 - d * bs / 5.0) / 3.0 + c * d * as * as / 5.0);
    if (hk > -160.0) {
      double b = std::sqrt(bs);
      bvn -= std::exp(-hk / 2.0) * std::sqrt(kTwoPi) * zp(b / a) * b *
             (1.0 - c * bs * (1.0 - d * bs / 5.0) / 3.0);
    }
    a /= 2.0;
    for (int i = 0; i < lg; ++i) {
      double xs = a * (xg[ng][i] + 1.0);
      xs *= xs;
      double rs = std::sqrt(1.0 - xs);
      bvn += a * w[ng][i] *
             (std::exp(-bs / (2.0 * xs) - hk / (1.0 + rs)) / rs -
              std::exp(-(bs / xs + hk) / 2.0) * (1.0 + c * xs * (1.0 + d * xs)));
      xs = as * (-xg[ng][i] + 1.0) * (-xg[ng][i] + 1.0) / 4.0;
      rs = std::sqrt(1.0 - xs);
      bvn += a * w[ng][i] * std::exp(-(bs / xs + hk) / 2.0) *
             (std::exp(-hk * xs / (2.0 * (1.0 + rs) * (1.0 + rs))) / rs -
              (1.0 + c * xs * (1.0 + d * xs)));
    }
    bvn = -bvn / kTwoPi;
  }
  if (r > 0.0) bvn += zp(std::max(h, k));
  if (r < 0.0) bvn = -bvn + std::max(0.0, zp(h) - zp(k));
  return bvn;
}

namespace {

// Work arrays kept between calls: the routine runs inside likelihood
// maximisations.
std::vector<double> tt, rr, sf, av, vv;

}  // namespace

void mecdf(std::int32_t n, const std::vector<double>& t, const std::vector<std::int32_t>& s,
           const std::vector<double>& r, double& p, int& fault) {
  p = 0.0;
  fault = 0;
  if (n < 1) return;
  std::size_t nn = static_cast<std::size_t>(n);
  std::size_t ntri = nn * (nn - 1) / 2;
  try {
    if (tt.size() < nn + 1) {
      tt.resize(nn + 1);
      av.resize(nn + 1);
      vv.resize(nn + 1);
    }
    if (rr.size() < ntri + 1) {
      rr.resize(ntri + 1);
      sf.resize(ntri + 1);
    }
  } catch (const std::bad_alloc&) {
    fault = -1;
    return;
  }
  auto pos = [](std::size_t i, std::size_t j) { return (i - 1) * (i - 2) / 2 + j; };
  // A negative sign turns variable i into -X_i: its threshold and its
  // correlations change sign.
  for (std::size_t i = 1; i <= nn; ++i) {
    double si = s[i] < 0 ? -1.0 : 1.0;
    tt[i] = si * t[i];
    for (std::size_t j = 1; j < i; ++j) {
      double sj = s[j] < 0 ? -1.0 : 1.0;
      rr[pos(i, j)] = si * sj * r[pos(i, j)];
    }
  }
  p = zp(tt[1]);
  if (p <= 0.0) {
    fault = 1;
    return;
  }
  if (nn == 1) return;
  av[1] = phi(tt[1], 0.0) / p;
  vv[1] = av[1] * (av[1] - tt[1]);
  for (std::size_t i = 2; i <= nn; ++i) {
    // A family of thousands takes seconds: an interrupt abandons it.
    if (interrupt::irupt != 0) {
      p = 0.0;
      fault = -2;
      return;
    }
    // Condition variable i on the truncation of each earlier variable j in
    // turn: shift and rescale its threshold, then update its correlations
    // with the variables between j and i.
    for (std::size_t j = 1; j < i; ++j) {
      double rij = rr[pos(i, j)];
      double sij = std::sqrt(1.0 - vv[j] * rij * rij);
      sf[pos(i, j)] = sij;
      tt[i] = (tt[i] - av[j] * rij) / sij;
      for (std::size_t kk = j + 1; kk < i; ++kk) {
        double& rik = rr[pos(i, kk)];
        rik = (rik - vv[j] * rij * rr[pos(kk, j)]) / (sij * sf[pos(kk, j)]);
      }
    }
    double q = zp(tt[i]);
    if (q <= 0.0) {
      fault = static_cast<int>(i);
      return;
    }
    p *= q;
    if (i < nn) {
      av[i] = phi(tt[i], 0.0) / q;
      vv[i] = av[i] * (av[i] - tt[i]);
    }
  }
}

}  // namespace statfuns
