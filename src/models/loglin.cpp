#include "models/loglin.hpp"

#include <cmath>
#include <cstdlib>
#include <string>

#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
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

namespace {

const char* const identifiability = "NOTE : Identifiability problem in variance-covariance matrix for betas.";

// The fit itself; unidentified is set when the covariance could not be
// formed (left 0), for the caller to report.
void fit(std::int32_t n, std::int32_t ldx, std::int32_t nterms, const std::vector<double>& y,
         const std::vector<double>& x, const std::vector<double>& offset, std::vector<double>& beta,
         std::vector<double>& cov, double& deviance, bool& unidentified) {
  unidentified = false;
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
  // A model of thousands of terms takes seconds a step: an interrupt, at
  // any row, leaves nothing fitted.
  const auto abandoned = [&] {
    clear(beta, ix(nterms + 1));
    clear(cov, ix(nvcov + 1));
    deviance = -1.0;
  };
  for (int step = 1; step <= max_steps; ++step) {
    as164::inicov(np, ncov, r.tri);
    for (std::int32_t i = 1; i <= n; ++i) {
      if (interrupt::irupt != 0) return abandoned();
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
    if (interrupt::irupt != 0) return abandoned();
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
  if (interrupt::irupt != 0) return abandoned();
  if (fault != 0) {
    for (std::int32_t k = 1; k <= nvcov; ++k) cov[ix(k)] = 0.0;
    unidentified = true;
  }
}

}  // namespace

void loglin(std::int32_t n, std::int32_t ldx, std::int32_t nterms, const std::vector<double>& y,
            const std::vector<double>& x, const std::vector<double>& offset,
            std::vector<double>& beta, std::vector<double>& cov, double& deviance) {
  bool unidentified = false;
  fit(n, ldx, nterms, y, x, offset, beta, cov, deviance, unidentified);
  if (unidentified) outstream::line(identifiability);
}

namespace {

constexpr int em_passes = 200;
constexpr double em_tol = 1e-8;

void grow(std::vector<double>& v, std::int64_t n) {
  if (v.size() < ix(n + 1)) v.resize(ix(n + 1));
}

double category_deviance(std::int32_t np, const std::vector<double>& obs, const std::vector<double>& fitcat) {
  double g = 0.0;
  for (std::int32_t j = 1; j <= np; ++j) {
    const double o = obs[ix(j)], f = fitcat[ix(j)];
    if (o > em_tol && f > em_tol) g += o * std::log(o / f);
  }
  return 2.0 * g;
}

void trace(std::int32_t np, std::int32_t nc, std::int32_t ldx, std::int32_t passes, const std::vector<double>& obs,
           const std::vector<std::int32_t>& scatter, const std::vector<double>& x, const std::vector<double>& expect,
           const std::vector<double>& offset) {
  using formatter::fw;
  using formatter::iw;
  outstream::line();
  outstream::line("After " + iw(passes, 3) + " EM iterations");
  outstream::line("  Obs  Scatter  Exp  Offset  Design matrix");
  std::string out;
  for (std::int32_t i = 1; i <= nc; ++i) {
    out = i <= np ? fw(obs[ix(i)], 6, 0) : formatter::nx(6);
    out += iw(scatter[ix(i)], 6);
    out += ' ';
    out += fw(expect[ix(i)], 6, 1);
    out += "  ";
    out += fw(offset[ix(i)], 6, 3);
    out += ' ';
    const std::size_t base = ix(static_cast<std::int64_t>(i - 1) * ldx);
    for (std::int32_t k = 1; k <= ldx; ++k) {
      formatter::put_fw(out, x[base + ix(k)], 3, 0);
      if (k % 20 == 0 && k < ldx) {
        outstream::line(out);
        out.clear();
      }
    }
    outstream::line(out);
  }
}

}  // namespace

void emllm(std::int32_t np, std::int32_t nc, std::int32_t ldx, std::int32_t nterms,
           const std::vector<double>& obs, const std::vector<std::int32_t>& scatter,
           const std::vector<double>& x, std::vector<double>& fitcat, std::vector<double>& prevcat,
           std::vector<double>& expect, const std::vector<double>& offset, std::vector<double>& beta,
           std::vector<double>& cov, double& deviance, std::int32_t plevel) {
  grow(fitcat, np);
  grow(prevcat, np);
  grow(expect, nc);
  for (std::int32_t i = 1; i <= nc; ++i) expect[ix(i)] = 1.0;
  for (std::int32_t j = 1; j <= np; ++j) prevcat[ix(j)] = -1000000.0;
  deviance = 0.0;
  std::int32_t passes = 0;
  // Only the last fit's covariance is handed back, so only its fault is told.
  bool unidentified = false;
  for (;;) {
    if (interrupt::irupt != 0) {
      // The fit so far stands; before the first pass there is none.
      deviance = passes > 0 && np >= 1 ? category_deviance(np, obs, fitcat) : 0.0;
      return;
    }
    ++passes;
    for (std::int32_t j = 1; j <= np; ++j) fitcat[ix(j)] = 0.0;
    for (std::int32_t i = 1; i <= nc; ++i) fitcat[ix(scatter[ix(i)])] += expect[ix(i)];
    bool moved = false;
    for (std::int32_t j = 1; j <= np && !moved; ++j)
      moved = std::fabs(fitcat[ix(j)] - prevcat[ix(j)]) > em_tol;
    if (passes >= em_passes || !moved) break;
    for (std::int32_t j = 1; j <= np; ++j) prevcat[ix(j)] = fitcat[ix(j)];
    for (std::int32_t i = 1; i <= nc; ++i) {
      const std::int32_t s = scatter[ix(i)];
      // A category whose cells have all died out keeps them at 0.
      expect[ix(i)] = fitcat[ix(s)] > 0.0 ? obs[ix(s)] * expect[ix(i)] / fitcat[ix(s)] : 0.0;
    }
    fit(nc, ldx, nterms, expect, x, offset, beta, cov, deviance, unidentified);
    for (std::int32_t i = 1; i <= nc; ++i) {
      const std::size_t base = ix(static_cast<std::int64_t>(i - 1) * ldx);
      double eta = 0.0;
      for (std::int32_t k = 1; k <= nterms; ++k) eta += x[base + ix(k)] * beta[ix(k)];
      expect[ix(i)] = std::exp(eta + offset[ix(i)]);
    }
  }
  deviance = category_deviance(np, obs, fitcat);
  if (unidentified && plevel >= -1) outstream::line(identifiability);
  if (plevel >= 3) trace(np, nc, ldx, passes, obs, scatter, x, expect, offset);
}

void gl(std::int32_t nr, std::int32_t nc, std::vector<double>& x, std::int32_t sta, std::int32_t levels,
        std::int32_t reps, bool omit) {
  const std::int32_t ncols = omit ? levels - 1 : levels;
  if (nc - sta + 1 < ncols) {
    outstream::line("ERROR: too many levels of factor!");
    outstream::line("      nr=" + formatter::free_int(nr) + " nc=" + formatter::free_int(nc) +
                    " sta=" + formatter::free_int(sta) + " levels=" + formatter::free_int(levels) +
                    " reps=" + formatter::free_int(reps));
    return;
  }
  if (ncols < 1 || reps < 1 || nr < 1) return;
  const std::int64_t last = static_cast<std::int64_t>(nr) * nc;
  grow(x, last);
  // Walk the rows in runs of reps, one level a run, the levels cycling.
  std::int64_t row = omit ? reps + 1 : 1;
  std::int32_t level = omit ? 2 : 1;
  while (row <= nr) {
    const std::int32_t col = sta + (omit ? level - 2 : level - 1);
    for (std::int32_t k = 0; k < reps && row <= nr; ++k, ++row) x[ix((row - 1) * nc + col)] += 1.0;
    if (++level > levels) {
      level = 1;
      if (omit) {
        row += reps;
        level = 2;
      }
    }
  }
}

}  // namespace loglin
