// Distribution functions: the tail probabilities, quantiles and log-densities
// that every test turns into P-values and likelihood terms.  All are pure
// functions of their arguments: no state, no allocation, no output (except
// the one error line of betacf), so they can run inside Monte Carlo loops.
//
// Conventions: P-values are upper tails unless a routine says otherwise;
// out-of-range arguments give fixed values (1 for the P-value of a
// non-positive statistic or non-positive degrees of freedom, -9/+9 for the
// normal quantile of 0 or 1, 0 for quantiles of bad arguments); routines
// with a fault argument set it to 0 on success.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

namespace statfuns {

// ln sqrt(2 pi).
inline constexpr double lnsqrt2pi = 0.9189385332046728;

// e^x, the very value std::exp(x) gives, for loops that take millions of
// them: where the build found the GNU C library's versioned name for it
// (kept since 2.15), the library's computation is called without the entry
// point's error-number bookkeeping (a third of the cost of a call);
// elsewhere std::exp itself.  Unlike std::exp it need not set errno on
// overflow or underflow.  Inline, so that a loop makes one call per value.
#if defined(KINDROVA_HAVE_EXP_FINITE)
extern "C" double __exp_finite(double);
__asm__(".symver __exp_finite,__exp_finite@GLIBC_2.15");
inline double quiet_exp(double x) { return __exp_finite(x); }
#else
inline double quiet_exp(double x) { return std::exp(x); }
#endif

// Upper normal tail Q(x) = P(Z > x); 0 (or 1 for negative x) beyond
// |x|/sqrt(2) > 100.
double zp(double x);
// ln Q(x), keeping its digits where Q(x) itself underflows (x beyond 37)
// and where it is close to 1 (large negative x).
double log_zp(double x);
// Standard normal quantile z with P(Z <= z) = p (AS 241, PPND16);
// -9 for p <= 0, +9 for p >= 1 or NaN.
double ppnd(double p);
// The normal quantile z with upper tail P(Z > z) = p, formed as -ppnd(p)
// so that a small p keeps its digits (ppnd(1 - p) is +9 below p = 1e-16):
// +9 for p <= 0 or NaN, -9 for p >= 1, and 0 (not -0) at p = 1/2.
double ppnd_upper(double p);
// The normal density divided by e^c: exp(-x^2/2 - ln sqrt(2 pi) - c);
// 0 when the exponent is -87 or less.
double phi(double x, double c);
// Normal log-density -(ln sd + z^2/2 + ln sqrt(2 pi)), z = (x - mean)/sd.
double dnorm(double x, double mean, double sd);

// Upper chi-square tail P(chi2_df > x); 1 for df <= 0, x <= 0 or NaN.
// The relative error stays near what the rounding of x itself causes
// (about 1e-16 times x/2) down to the smallest double: the far tail is
// computed directly, never as 1 minus the lower tail.
double chip(double x, std::int32_t df);
// The chi-square quantile whose upper tail is p: exact forms for 1 and 2 df,
// otherwise Goldstein's approximation refined by Newton steps on the tail
// (to about 1e-13 relative); 0 for df <= 0 or p outside 0..1 and for p = 1;
// Goldstein's value itself for p = 0.
double chisqd(double p, std::int32_t df);
// Lower non-central chi-square tail P(X <= x), real df f and
// non-centrality theta (AS 275).  fault 2 (f <= 0 or theta < 0) and fault 3
// (x < 0) return x itself; fault 1 when the error bound 1e-6 is not met
// after 50 terms (the partial sum is returned).
double chi2nc(double x, double f, double theta, int& fault);
// Regularized lower incomplete gamma P(p, x), to about 1e-14 relative in
// either tail (Pearson's series below x = p + 1, the continued fraction of
// the upper tail beyond); x <= 0, p <= 0 or NaN arguments return 0 with
// fault 1, otherwise fault 0.
double gammad(double x, double p, int& fault);
// ln Gamma(x) (AS 245).  fault 1 (result 0) for x <= 0, fault 2 (result 0)
// for x >= 1e305.
double alngam(double x, int& fault);
// ln n! = alngam(n + 1).
double lfact(std::int32_t n);
// n! as a real: exact from a table up to 20!, beyond by the log-gamma.
// The factorial of a negative n is undefined: it returns the missing
// value missing.
double fact(std::int32_t n);

// Upper tail 1 - I_x(a, b) of the regularized incomplete beta, by its
// continued fraction on the side below the mean (the far upper tail
// directly, as I_(1-x)(b, a)), to about 1e-14 relative; 1 for x <= 0, 0 for
// x >= 1, NaN for a NaN argument.
double ibeta(double x, double a, double b);
// Continued fraction of the incomplete beta function (at most 100 steps,
// relative change 3e-7); prints "ERROR: In betacf()." and an empty line
// when it does not converge and returns the last value.
double betacf(double a, double b, double x);
// Upper F tail P(F_df1,df2 > f), with the relative accuracy of ibeta down
// to the smallest double; 1 for f <= 0 or NaN and for degrees of freedom
// below 1.
double fp(double f, std::int32_t df1, std::int32_t df2);
// One-sided Student t tail P(T_df > |t|) = fp(t^2, 1, df)/2.
double tp(double t, std::int32_t df);
// Lower Student t tail P(T_df <= t) (AS 3); fault 1 and 0 for df < 1.
double probst(double t, std::int32_t df, int& fault);
// Two-sided exact sign-test P-value of the counts k1 against k2: twice the
// probability of max(k1, k2) or more successes in k1 + k2 fair trials,
// at most 1; equal counts give 1.
double binp(double k1, double k2);
// Poisson log-probability x ln lambda - lambda - ln Gamma(x + 1); 0 when
// lambda <= 0.
double dpois(double x, double lambda);
// Weibull log-likelihood term of a survival observation under the hazard
// lambda k t^(k-1): d (ln lambda + ln k + (k - 1) ln t) - lambda t^k, d the
// event indicator; 0 when lambda <= 0, the ln k term 0 when k <= 0 and the
// (k - 1) ln t term 0 when t <= 0.
double dweib(double t, double lambda, double k, double d);

// Bivariate upper orthant P(X > h, Y > k) of standard normals with
// correlation r (Genz's BVNU: Drezner-Wesolowsky Gauss-Legendre rules).
double mvbvu(double h, double k, double r);
// Mendell-Elston approximation of P(s_i X_i > s_i t_i for all i) for n
// standard normals: t(1..n) thresholds, s(1..n) signs (a negative sign
// turns variable i's upper tail into its lower tail), r the strictly lower
// triangle of correlations row by row, r(2,1), r(3,1), r(3,2), ... at
// positions 1..n(n-1)/2 (slot 0 unused).  fault 0 on success; fault i when
// the conditional probability of variable i underflows to 0 (P holds the
// product so far); fault -1 when the work arrays cannot be had; fault -2
// (P 0) when a pending interrupt (interrupt::irupt) abandoned it.
void mecdf(std::int32_t n, const std::vector<double>& t, const std::vector<std::int32_t>& s,
           const std::vector<double>& r, double& p, int& fault);

}  // namespace statfuns
