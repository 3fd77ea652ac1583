#include "models/glm_fit.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <string>

#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/status.hpp"
#include "foundations/timelib.hpp"
#include "models/glm_types.hpp"
#include "numerics/as164.hpp"
#include "numerics/separation.hpp"
#include "numerics/statfuns.hpp"
#include "numerics/teststats.hpp"

namespace glm_fit {

namespace {

using basics::ix;

// The largest working variance: a fitted value at the edge of its range
// would make it infinite, and the rotation of an infinite variance is not
// a number.
constexpr double max_variance = 1e300;

double eta_of(const Glm_problem& g, const std::vector<double>& beta, std::int32_t i, double shape) {
  double eta = shape * g.offset[ix(i)];
  const std::size_t n = ix(g.n);
  for (std::int32_t j = 1; j < g.m; ++j) eta += beta[ix(j)] * g.x[(ix(j) - 1) * n + ix(i)];
  return eta;
}

double bounded(double v) { return std::isfinite(v) ? std::min(v, max_variance) : max_variance; }

}  // namespace

void size_problem(Glm_problem& g, std::int32_t n, std::int32_t m) {
  g.n = n;
  g.m = m;
  const std::size_t cells = ix(n) * ix(m) + 1;
  if (g.x.size() < cells) g.x.resize(cells);
  if (g.y.size() < ix(n) + 1) {
    g.y.resize(ix(n) + 1);
    g.w.resize(ix(n) + 1);
    g.offset.resize(ix(n) + 1);
  }
}

void binirls(Glm_problem& g, std::vector<double>& r, std::vector<double>& beta, double shape,
             double& deviance, int& fault, std::int32_t plevel) {
  const std::int32_t m = g.m;
  const std::int32_t na = m * (m + 1) / 2;
  const std::size_t n = ix(g.n);
  if (r.size() < ix(na) + 1) r.resize(ix(na) + 1);
  if (beta.size() < ix(m) + 1) beta.resize(ix(m) + 1);
  g.row.resize(ix(m) + 1);
  g.alias_work.resize(ix(m) + 1);
  as164::inicov(m, na, r);
  int ifault = 0;
  for (std::int32_t i = 1; i <= g.n; ++i) {
    for (std::int32_t j = 1; j <= m; ++j) g.row[ix(j)] = g.x[(ix(j) - 1) * n + ix(i)];
    as164::givenc(r, na, m, g.row, g.w[ix(i)], ifault);
  }
  as164::alias(r, na, m, 1e-15, g.alias_work, ifault);
  if (ifault < 0 && plevel >= 2)
    outstream::line("NOTE:  Parameter " + std::to_string(-ifault) + " is aliased.");
  as164::bsub(r, na, m, beta, m, fault);
  if (fault != 0 && plevel >= 2) outstream::line("IRLS Back subst IFAULT= " + std::to_string(fault));
  double sum = 0.0;
  const bool logistic = g.model == glm_types::binomial;
  double* z = g.x.data() + (ix(m) - 1) * n;
  for (std::int32_t i = 1; i <= g.n; ++i) {
    const double eta = eta_of(g, beta, i, shape);
    const double off = shape * g.offset[ix(i)];
    const double y = g.y[ix(i)];
    if (logistic) {
      const double mu = 1.0 / (1.0 + std::exp(-eta));
      const double w = bounded(1.0 / (mu * (1.0 - mu)));
      g.w[ix(i)] = w;
      // Inside (1e-6, 1 - 1e-6) the logit is the difference of the two
      // logarithms the deviance takes one of: each taken once.
      if (mu > 1e-6 && 1.0 - mu > 1e-6) {
        const double lm = std::log(mu), lq = std::log(1.0 - mu);
        z[ix(i)] = (lm - lq) - off + (y - mu) * w;
        sum -= y == 1.0 ? lm : lq;
      } else {
        z[ix(i)] = teststats::logit(mu) - off + (y - mu) * w;
      }
    } else {
      const double mu = std::exp(eta);
      const double floor_mu = std::max(mu, 1e-300);
      g.w[ix(i)] = bounded(1.0 / floor_mu);
      z[ix(i)] = (y - floor_mu) / floor_mu + std::log(floor_mu) - off;
      if (y > 1e-6 && mu > 1e-6) sum += y * std::log(y / mu);
    }
  }
  deviance = 2.0 * sum;
}

int fitbin(Glm_problem& g, std::vector<double>& r, std::vector<double>& beta, double shape,
           std::int32_t& passes, double& deviance, std::int32_t plevel) {
  passes = 0;
  int fault = 0;
  int st = status::ok;
  const double tol = g.model == glm_types::poisson ? 0.00005 : 0.00001;
  double current = -1e99, previous = -2e99;
  for (;;) {
    if (std::fabs(previous - current) < tol) break;
    if (fault != 0) {
      st = status::singular;
      break;
    }
    ++passes;
    double d = 0.0;
    binirls(g, r, beta, shape, d, fault, plevel);
    if (plevel >= 2) {
      std::string t = formatter::iw(passes, 4) + ": " + formatter::fw(d, 16, 4);
      for (std::int32_t j = 1; j <= std::min(g.m - 1, 6); ++j) t += " " + formatter::fw(beta[ix(j)], 9, 4);
      outstream::line(t);
    }
    // A fit that ran away (its fitted values at the edges of their range)
    // has no valid pass to stand on.
    bool finite = std::isfinite(d);
    for (std::int32_t j = 1; j < g.m && finite; ++j) finite = std::isfinite(beta[ix(j)]);
    if (!finite) {
      current = d;
      st = status::not_a_number;
      break;
    }
    previous = current;
    current = d;
    if (passes > 200) {
      st = status::no_convergence;
      break;
    }
  }
  deviance = current;
  return st;
}

bool at_edge(const Glm_problem& g, const std::vector<double>& beta, double shape) {
  if (g.model != glm_types::binomial) return false;
  for (std::int32_t i = 1; i <= g.n; ++i) {
    const double eta = eta_of(g, beta, i, shape);
    if (!std::isfinite(eta)) return true;
    const double mu = 1.0 / (1.0 + std::exp(-eta));
    if (std::fabs(g.y[ix(i)] - mu) < 1e-4) return true;
  }
  return false;
}

bool separated(const Glm_problem& g) {
  if (g.model != glm_types::binomial || g.n < 1 || g.m < 2) return false;
  const std::int32_t p = g.m - 1;
  const std::size_t n = ix(g.n), up = ix(p);
  std::vector<double> a(n * up + 1, 0.0);
  for (std::size_t i = 1; i <= n; ++i) {
    const double s = g.y[i] == 1.0 ? 1.0 : -1.0;
    for (std::size_t j = 1; j <= up; ++j) a[(i - 1) * up + j] = s * g.x[(j - 1) * n + i];
  }
  return separation::separated(g.n, p, a);
}

namespace {

// The upper triangle of a symmetric P x P matrix and a right-hand side in
// column P: the cross products of a weighted step.
template <int P>
using Products = std::array<std::array<double, P + 1>, P>;

// Row i's values of the design columns, its working response z and weight
// v added to the products.
template <int P>
inline void add_row(Products<P>& a, const std::array<double, P>& x, double z, double v) {
  for (int j = 0; j < P; ++j) {
    const double t = v * x[j];
    for (int k = j; k < P; ++k) a[j][k] += t * x[k];
    a[j][P] += t * z;
  }
}

// The factors L D L' of the products (columns in order, as the rotations
// take them); the solution into beta and the last pivot into last.  False
// when a pivot falls below 1e-6 of its diagonal or below 1e-12: a column
// (nearly) aliased by those before it, whose verdict the rotations give.
template <int P>
bool solve(const Products<P>& a, std::array<double, P>& beta, double& last) {
  std::array<std::array<double, P>, P> l{};
  std::array<double, P> d{};
  for (int j = 0; j < P; ++j) {
    double s = a[j][j];
    for (int k = 0; k < j; ++k) s -= l[j][k] * l[j][k] * d[k];
    if (!(s > 1e-6 * a[j][j]) || !(s > 1e-12)) return false;
    d[j] = s;
    for (int i = j + 1; i < P; ++i) {
      double t = a[j][i];
      for (int k = 0; k < j; ++k) t -= l[i][k] * l[j][k] * d[k];
      l[i][j] = t / s;
    }
  }
  std::array<double, P> y{};
  for (int j = 0; j < P; ++j) {
    double t = a[j][P];
    for (int k = 0; k < j; ++k) t -= l[j][k] * y[k];
    y[j] = t;
  }
  for (int j = P - 1; j >= 0; --j) {
    double t = y[j] / d[j];
    for (int k = j + 1; k < P; ++k) t -= l[k][j] * beta[k];
    beta[j] = t;
  }
  last = d[P - 1];
  return true;
}

// Observation i renewed from the coefficients beta, as binirls renews it:
// its fitted value, variance and working response, its term of the
// deviance (half, with its sign) into sum, its row into the products of
// the next pass; edge set when it is fitted at its outcome, at the edges
// of the range, or its linear predictor is no number.  A row left out
// adds nothing.
template <int P>
[[gnu::always_inline]] inline void renew_one(const Small_problem& rows, const std::array<double, P>& beta,
                                             std::size_t i, Products<P>& next, double& sum, bool& edge) {
  if (rows.keep != nullptr && rows.keep[i] == 0.0) return;
  std::array<double, P> row{};
  double eta = 0.0;
  for (int j = 0; j < P; ++j) {
    row[ix(j)] = rows.x[ix(j)][i];
    eta += beta[ix(j)] * row[ix(j)];
  }
  const double yi = rows.y[i];
  const double mu = 1.0 / (1.0 + statfuns::quiet_exp(-eta));
  const double q = 1.0 - mu;
  double z = 0.0, v = 0.0, w = 0.0;
  if (mu > 1e-6 && q > 1e-6) {
    v = mu * q;
    w = 1.0 / v;
    z = eta + (yi - mu) * w;
    sum -= std::log(yi == 1.0 ? mu : q);
  } else {
    w = bounded(1.0 / (mu * q));
    v = 1.0 / w;
    z = teststats::logit(mu) + (yi - mu) * w;
    edge = true;
  }
  edge = edge || !std::isfinite(eta) || std::fabs(yi - mu) < 1e-4;
  rows.w[i] = w;
  rows.z[i] = z;
  add_row<P>(next, row, z, v);
}

// Four observations at a time.
typedef double V4 __attribute__((vector_size(32)));
typedef double V4_unaligned __attribute__((vector_size(32), aligned(8)));
typedef std::int64_t Mask4 __attribute__((vector_size(32)));
// (A cast between the two types keeps the bits.)

// x := e^x for x in [-708, 708] (a number outside is taken as the nearer
// end; no number stays none), within a few units of the last place: x =
// k ln 2 + r, |r| <= ln 2 / 2, e^r by its series to r^13 (the next term
// below 1e-17), times 2^k set in the exponent.
[[gnu::always_inline]] inline void exp4(V4& x) {
  constexpr double log2e = 1.4426950408889634, ln2_hi = 6.93147180369123816490e-01,
                   ln2_lo = 1.90821492927058770002e-10, shift = 6755399441055744.0;  // 1.5 2^52
  x = x > 708.0 ? 708.0 : x;
  x = x < -708.0 ? -708.0 : x;
  const V4 t = x * log2e + shift;
  const V4 k = t - shift;  // the nearest integer to x / ln 2
  const V4 r = (x - k * ln2_hi) - k * ln2_lo;
  constexpr double c[] = {1.0,
                          1.0,
                          1.0 / 2,
                          1.0 / 6,
                          1.0 / 24,
                          1.0 / 120,
                          1.0 / 720,
                          1.0 / 5040,
                          1.0 / 40320,
                          1.0 / 362880,
                          1.0 / 3628800,
                          1.0 / 39916800,
                          1.0 / 479001600,
                          1.0 / 6227020800.0};
  // By pairs of terms and powers of r (a short chain of dependent steps).
  const V4 r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
  V4 p[7];
#pragma GCC unroll 8
  for (int j = 0; j < 7; ++j) p[j] = c[2 * j] + c[2 * j + 1] * r;
  const V4 q0 = p[0] + p[1] * r2, q1 = p[2] + p[3] * r2, q2 = p[4] + p[5] * r2, q3 = p[6];
  const V4 e = (q0 + q1 * r4) + (q2 + q3 * r4) * r8;
  const Mask4 ki = (Mask4)(t) - std::bit_cast<std::int64_t>(shift);
  const Mask4 bits = (ki + 1023) << 52;
  x = e * (V4)(bits);
}

// Four rows (their design values xv, weights v and weighted working
// responses vz) added to the products acc, lane by lane.
template <int P>
[[gnu::always_inline]] inline void add_rows4(V4 (&acc)[P][P + 1], const V4 (&xv)[P], const V4& v, const V4& vz) {
#pragma GCC unroll 8
  for (int j = 0; j < P; ++j) {
    const V4 tj = v * xv[j];
#pragma GCC unroll 8
    for (int k = j; k < P; ++k) acc[j][k] += tj * xv[k];
    acc[j][P] += xv[j] * vz;
  }
}

// The start's products: each kept row with its working response and the
// reciprocal of its variance, four at a time.
template <int P>
[[gnu::always_inline]] inline void gather_rows(const Small_problem& rows, Products<P>& a) {
  V4 acc[P][P + 1] = {};
  const V4 one = {1.0, 1.0, 1.0, 1.0};
  const std::size_t n = ix(rows.n);
  std::size_t i = 1;
  for (; i + 3 <= n; i += 4) {
    V4 xv[P];
#pragma GCC unroll 8
    for (int j = 0; j < P; ++j) xv[j] = *reinterpret_cast<const V4_unaligned*>(rows.x[ix(j)] + i);
    V4 v = one / *reinterpret_cast<const V4_unaligned*>(rows.w + i);
    if (rows.keep != nullptr) v *= *reinterpret_cast<const V4_unaligned*>(rows.keep + i);
    const V4 vz = v * *reinterpret_cast<const V4_unaligned*>(rows.z + i);
    add_rows4<P>(acc, xv, v, vz);
  }
  std::array<double, P> row{};
  for (; i <= n; ++i) {
    if (rows.keep != nullptr && rows.keep[i] == 0.0) continue;
    for (int j = 0; j < P; ++j) row[ix(j)] = rows.x[ix(j)][i];
    add_row<P>(a, row, rows.z[i], 1.0 / rows.w[i]);
  }
  for (int j = 0; j < P; ++j)
    for (int k = j; k <= P; ++k) a[j][k] += (acc[j][k][0] + acc[j][k][1]) + (acc[j][k][2] + acc[j][k][3]);
}

// One pass's renewal of every observation (renew_one), four at a time:
// the sums of the deviance taken as the logarithm of the products of the
// fitted probabilities of the outcomes, each kept as a mantissa and an
// exponent (one logarithm a pass rather than one an observation).  Four
// observations any of which is fitted at the edges of the range are
// renewed one by one.
template <int P>
[[gnu::always_inline]] inline void renew_rows(const Small_problem& rows, const std::array<double, P>& beta,
                                              Products<P>& next, double& sum, bool& edge) {
  V4 acc[P][P + 1] = {};
  const V4 one = {1.0, 1.0, 1.0, 1.0};
  V4 product = one;
  Mask4 exponents = {0, 0, 0, 0};
  Mask4 near = {0, 0, 0, 0};
  int since = 0;
  const std::size_t n = ix(rows.n);
  std::size_t i = 1;
  for (; i + 3 <= n; i += 4) {
    V4 xv[P];
#pragma GCC unroll 8
    for (int j = 0; j < P; ++j) xv[j] = *reinterpret_cast<const V4_unaligned*>(rows.x[ix(j)] + i);
    // The sum from its first term (adding it to 0 would change nothing but
    // the wait).
    V4 eta = beta[0] * xv[0];
#pragma GCC unroll 8
    for (int j = 1; j < P; ++j) eta += beta[ix(j)] * xv[j];
    // With e = exp(-eta) and s = 1 + e, one division gives them all:
    // mu = 1/s = e r, the variance s^2 / e = s^3 r and the weight e mu^2,
    // r = 1 / (s e).
    V4 e = -eta;
    exp4(e);
    const V4 s = one + e;
    const V4 r = one / (s * e);
    const V4 mu = e * r;
    const V4 q = one - mu;
    const Mask4 inside = (mu > 1e-6) & (q > 1e-6);
    if ((inside[0] & inside[1] & inside[2] & inside[3]) == 0) [[unlikely]] {
      for (std::size_t l = 0; l < 4; ++l) renew_one<P>(rows, beta, i + l, next, sum, edge);
      continue;
    }
    const V4 yv = *reinterpret_cast<const V4_unaligned*>(rows.y + i);
    const V4 kept = rows.keep != nullptr ? *reinterpret_cast<const V4_unaligned*>(rows.keep + i) : one;
    const Mask4 in = kept != 0.0;
    const V4 v = e * mu * mu * kept;
    const V4 w = s * s * s * r;
    const V4 z = eta + (yv - mu) * w;
    const V4 d = yv - mu;
    near |= (d < 1e-4) & (d > -1e-4) & in;
    const Mask4 is_case = yv == 1.0;
    const Mask4 t = ((Mask4)(mu) & is_case) | ((Mask4)(q) & ~is_case);
    const Mask4 f = (t & in) | ((Mask4)(one) & ~in);
    product *= (V4)(f);
    // Each factor is above 1e-6: sixteen of them from a mantissa in [1, 2)
    // stay far above the smallest number.
    if (++since == 16) {
      since = 0;
      const Mask4 b = (Mask4)(product);
      exponents += ((b >> 52) & 0x7ff) - 1023;
      const Mask4 m = (b & 0x000fffffffffffff) | 0x3ff0000000000000;
      product = (V4)(m);
    }
    *reinterpret_cast<V4_unaligned*>(rows.w + i) = w;
    *reinterpret_cast<V4_unaligned*>(rows.z + i) = z;
    const V4 vz = v * z;
    add_rows4<P>(acc, xv, v, vz);
  }
  for (; i <= n; ++i) renew_one<P>(rows, beta, i, next, sum, edge);
  for (int j = 0; j < P; ++j)
    for (int k = j; k <= P; ++k) next[j][k] += (acc[j][k][0] + acc[j][k][1]) + (acc[j][k][2] + acc[j][k][3]);
  for (int l = 0; l < 4; ++l) sum -= std::log(product[l]) + static_cast<double>(exponents[l]) * std::numbers::ln2;
  edge = edge || (near[0] | near[1] | near[2] | near[3]) != 0;
}

template <int P>
struct Walks {
  void (*gather)(const Small_problem&, Products<P>&);
  void (*renew)(const Small_problem&, const std::array<double, P>&, Products<P>&, double&, bool&);
};

template <int P>
bool small_fit(const Small_problem& rows, Small_fit& out, Walks<P> walks) {
  Products<P> a{};
  walks.gather(rows, a);
  std::array<double, P> beta{};
  double current = -1e99, previous = -2e99;
  std::int32_t passes = 0;
  bool edge = false;
  for (;;) {
    if (std::fabs(previous - current) < 0.00001) break;
    if (interrupt::irupt != 0) return false;
    ++passes;
    double last = 0.0;
    if (!solve<P>(a, beta, last)) return false;
    // The pass's fitted values renew each observation's weight and working
    // response, which go straight into the next pass's products.
    Products<P> next{};
    double sum = 0.0;
    edge = false;
    walks.renew(rows, beta, next, sum, edge);
    const double d = 2.0 * sum;
    bool finite = std::isfinite(d);
    for (int j = 0; j < P && finite; ++j) finite = std::isfinite(beta[ix(j)]);
    if (!finite || passes > 200) return false;
    previous = current;
    current = d;
    a = next;
  }
  // The products of the last renewal are the information at the fit.
  double last = 0.0;
  std::array<double, P> unused{};
  if (edge || !solve<P>(a, unused, last)) return false;
  out.deviance = current;
  out.passes = passes;
  out.beta.fill(0.0);
  for (int j = 0; j < P; ++j) out.beta[ix(j) + 1] = beta[ix(j)];
  out.variance = 1.0 / last;
  return true;
}

// The walks of each number of columns, made for the processor at hand.
#define KV_WALKS(P)                                                                                          \
  __attribute__((target_clones("avx2", "default"))) void gather_##P(const Small_problem& rows,               \
                                                                    Products<P>& a) {                        \
    gather_rows<P>(rows, a);                                                                                 \
  }                                                                                                          \
  __attribute__((target_clones("avx2", "default"))) void renew_##P(                                         \
      const Small_problem& rows, const std::array<double, P>& beta, Products<P>& next, double& sum,          \
      bool& edge) {                                                                                          \
    renew_rows<P>(rows, beta, next, sum, edge);                                                              \
  }
KV_WALKS(1)
KV_WALKS(2)
KV_WALKS(3)
KV_WALKS(4)
KV_WALKS(5)
KV_WALKS(6)
#undef KV_WALKS

}  // namespace

bool small_logistic(const Small_problem& rows, Small_fit& out) {
  if (rows.used <= rows.p) return false;
  switch (rows.p) {
    case 1: return small_fit<1>(rows, out, {gather_1, renew_1});
    case 2: return small_fit<2>(rows, out, {gather_2, renew_2});
    case 3: return small_fit<3>(rows, out, {gather_3, renew_3});
    case 4: return small_fit<4>(rows, out, {gather_4, renew_4});
    case 5: return small_fit<5>(rows, out, {gather_5, renew_5});
    case 6: return small_fit<6>(rows, out, {gather_6, renew_6});
    default: return false;
  }
}

bool small_logistic(Glm_problem& g, Small_fit& out) {
  const std::int32_t p = g.m - 1;
  if (g.model != glm_types::binomial || p < 1 || p > small_columns) return false;
  Small_problem rows;
  rows.n = rows.used = g.n;
  rows.p = p;
  const std::size_t n = ix(g.n);
  for (std::int32_t j = 0; j < p; ++j) rows.x[ix(j)] = g.x.data() + ix(j) * n;
  rows.z = g.x.data() + ix(p) * n;
  rows.y = g.y.data();
  rows.w = g.w.data();
  return small_logistic(rows, out);
}

double weishape(Glm_problem& g, std::int32_t events, const std::vector<double>& beta, double old) {
  double shape = old + 1.0;
  if (g.n > 0 && events > 0) {
    double s = 0.0;
    for (std::int32_t i = 1; i <= g.n; ++i)
      s += g.offset[ix(i)] * (std::exp(eta_of(g, beta, i, old)) - g.y[ix(i)]);
    s /= events;
    shape = s > 0.0 ? (old + 1.0 / s) / 2.0 : old + 1.0;
  }
  shape = std::clamp(shape, old - 2.0, old + 2.0);
  const std::size_t n = ix(g.n);
  double* z = g.x.data() + (ix(g.m) - 1) * n;
  for (std::int32_t i = 1; i <= g.n; ++i) {
    const double v = g.y[ix(i)] + g.offset[ix(i)];
    z[ix(i)] = v > 0.0 ? std::log(v) : 0.0;
  }
  return shape;
}

double glmscale(const Glm_problem& g, const std::vector<double>& beta, double shape) {
  double sum = 0.0;
  const bool logistic = g.model == glm_types::binomial;
  for (std::int32_t i = 1; i <= g.n; ++i) {
    const double eta = eta_of(g, beta, i, shape);
    const double mu = logistic ? 1.0 / (1.0 + std::exp(-eta)) : std::exp(eta);
    if (mu <= 1e-6) continue;
    const double v = logistic ? mu * (1.0 - mu) : mu;
    if (v <= 0.0) continue;
    const double d = g.y[ix(i)] - mu;
    sum += d * d / v;
  }
  const std::int32_t df = g.n - g.m + 1;
  return df > 0 ? sum / df : 0.0;
}

}  // namespace glm_fit
