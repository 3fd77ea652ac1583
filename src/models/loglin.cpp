#include "models/loglin.hpp"

#include <cmath>
#include <cstdlib>

#include "foundations/basics.hpp"
#include "foundations/outstream.hpp"
#include "foundations/timelib.hpp"
#include "numerics/as164.hpp"

namespace loglin {

namespace {

using basics::ix;

// The fit's scratch, kept between calls: the trio tests fit four models
// for every marker of a scan, and none of these carries anything from one
// fit to the next.
struct Work {
  std::vector<double> tri;    // the Givens triangle of nterms + 1 columns
  std::vector<double> z, w;   // working response and weight of each cell
  std::vector<double> row;    // the row being rotated in
  std::vector<double> alias;  // the aliasing step's room
};
Work work;

constexpr int max_steps = 51;
constexpr double alias_tol = 1e-15;
constexpr float mean_floor = 1e-6f;
constexpr double count_floor = 1e-6;

void clear(std::vector<double>& v, std::size_t n) {
  if (v.size() < n) v.resize(n);
  for (std::size_t k = 1; k < n; ++k) v[k] = 0.0;
}

}  // namespace

void loglin(std::int32_t n, std::int32_t ldx, std::int32_t nterms, const std::vector<double>& y,
            const std::vector<double>& x, const std::vector<double>& offset,
            std::vector<double>& beta, std::vector<double>& cov, double& deviance) {
  deviance = -1.0;
  const std::int32_t np = nterms + 1;
  const std::int32_t ncov = np * (np + 1) / 2;
  const std::int32_t nvcov = nterms * (nterms + 1) / 2;
  clear(beta, ix(nterms + 1));
  clear(cov, ix(nvcov + 1));
  if (nterms < 1) return;

  Work& r = work;
  if (r.z.size() < ix(n + 1)) r.z.resize(ix(n + 1));
  if (r.w.size() < ix(n + 1)) r.w.resize(ix(n + 1));
  if (r.row.size() < ix(np + 1)) r.row.resize(ix(np + 1));
  // The observations the covariance step counts: the whole-number parts of
  // the counts.
  std::int64_t whole = 0;
  for (std::int32_t i = 1; i <= n; ++i) {
    const double yi = y[ix(i)];
    r.z[ix(i)] = std::log(yi + 0.5) - offset[ix(i)];
    r.w[ix(i)] = yi + 0.5;
    whole += static_cast<std::int64_t>(yi);
  }
  if (interrupt::irupt != 0) return;

  int fault = 0;
  double half = 0.0, previous = -1.0;
  for (int step = 1; step <= max_steps; ++step) {
    as164::inicov(np, ncov, r.tri);
    for (std::int32_t i = 1; i <= n; ++i) {
      const std::size_t base = ix(static_cast<std::int64_t>(i - 1) * ldx);
      for (std::int32_t k = 1; k <= nterms; ++k) r.row[ix(k)] = x[base + ix(k)];
      r.row[ix(np)] = r.z[ix(i)];
      // The triangle takes the variance factor of the row, 1 / weight.
      as164::givenc(r.tri, ncov, np, r.row, 1.0 / r.w[ix(i)], fault);
    }
    as164::alias(r.tri, ncov, np, alias_tol, r.alias, fault);
    as164::bsub(r.tri, ncov, np, beta, nterms, fault);

    half = 0.0;
    for (std::int32_t i = 1; i <= n; ++i) {
      const std::size_t base = ix(static_cast<std::int64_t>(i - 1) * ldx);
      float eta = 0.0f;
      for (std::int32_t k = 1; k <= nterms; ++k)
        eta = static_cast<float>(eta + x[base + ix(k)] * beta[ix(k)]);
      float mu = static_cast<float>(std::exp(static_cast<double>(eta) + offset[ix(i)]));
      if (!(mu >= mean_floor)) mu = mean_floor;
      const float yi = static_cast<float>(y[ix(i)]);
      const float lnmu = std::log(mu);
      r.z[ix(i)] = (static_cast<double>(yi) - mu) / mu + lnmu - offset[ix(i)];
      r.w[ix(i)] = mu;
      if (yi > count_floor && mu > count_floor) half += static_cast<double>(yi) * std::log(yi / mu);
    }
    if (step == max_steps || std::fabs(half - previous) < 1e-5) break;
    if (interrupt::irupt != 0) break;
    previous = half;
  }
  deviance = 2.0 * half;

  // The last step's triangle gives the coefficients the deviance belongs
  // to, and their covariance without a residual scale.
  as164::alias(r.tri, ncov, np, alias_tol, r.alias, fault);
  as164::bsub(r.tri, ncov, np, beta, nterms, fault);
  // The unscaled covariance reads the residual element only to scale; a
  // fit with no residual left (every row absorbed exactly) keeps it unset.
  double& residual = r.tri[ix(ncov)];
  if (residual <= 0.0) residual = 1.0;
  const std::int64_t most = 2147483647;
  as164::var(r.tri, ncov, cov, nvcov, np, static_cast<std::int32_t>(whole < most ? whole : most), 0,
             fault);
  if (fault != 0) {
    for (std::int32_t k = 1; k <= nvcov; ++k) cov[ix(k)] = 0.0;
    outstream::line("NOTE : Identifiability problem in variance-covariance matrix for betas.");
  }
}

}  // namespace loglin
