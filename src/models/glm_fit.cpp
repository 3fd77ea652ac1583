#include "models/glm_fit.hpp"

#include <algorithm>
#include <cmath>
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

template <int P>
bool small_fit(Glm_problem& g, Small_fit& out) {
  const std::size_t n = ix(g.n);
  std::array<const double*, P> x{};
  for (int j = 0; j < P; ++j) x[ix(j)] = g.x.data() + ix(j) * n;
  double* const zr = g.x.data() + ix(P) * n;
  const double* const y = g.y.data();
  double* const wr = g.w.data();
  Products<P> a{};
  std::array<double, P> row{};
  for (std::size_t i = 1; i <= n; ++i) {
    for (int j = 0; j < P; ++j) row[ix(j)] = x[ix(j)][i];
    add_row<P>(a, row, zr[i], 1.0 / wr[i]);
  }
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
    // response, which go straight into the next pass's products: one
    // exponential and one logarithm an observation.
    Products<P> next{};
    double sum = 0.0;
    edge = false;
    for (std::size_t i = 1; i <= n; ++i) {
      double eta = 0.0;
      for (int j = 0; j < P; ++j) {
        row[ix(j)] = x[ix(j)][i];
        eta += beta[ix(j)] * row[ix(j)];
      }
      const double yi = y[i];
      const double mu = 1.0 / (1.0 + statfuns::quiet_exp(-eta));
      const double q = 1.0 - mu;
      double z = 0.0, v = 0.0, w = 0.0;
      if (mu > 1e-6 && q > 1e-6) [[likely]] {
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
      wr[i] = w;
      zr[i] = z;
      add_row<P>(next, row, z, v);
    }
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

}  // namespace

bool small_logistic(Glm_problem& g, Small_fit& out) {
  const std::int32_t p = g.m - 1;
  if (g.model != glm_types::binomial || g.n <= p) return false;
  switch (p) {
    case 1: return small_fit<1>(g, out);
    case 2: return small_fit<2>(g, out);
    case 3: return small_fit<3>(g, out);
    case 4: return small_fit<4>(g, out);
    case 5: return small_fit<5>(g, out);
    case 6: return small_fit<6>(g, out);
    default: return false;
  }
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
