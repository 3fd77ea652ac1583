#include "numerics/separation.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "foundations/outstream.hpp"

namespace separation {

bool separated(std::int32_t n, std::int32_t p, const std::vector<double>& a) {
  if (n < 1 || p < 1) return false;
  const auto un = static_cast<std::size_t>(n), up = static_cast<std::size_t>(p);
  auto at = [&](std::size_t i, std::size_t j) { return a[(i - 1) * up + j]; };
  // Positive scalings of the rows and of the columns change neither
  // answer: rows are scaled to a largest element of 1 (a zero row, which
  // every direction leaves at 0, is left out), columns likewise.
  std::vector<std::size_t> rows;
  std::vector<double> rscale;
  for (std::size_t i = 1; i <= un; ++i) {
    double big = 0.0;
    for (std::size_t j = 1; j <= up; ++j) big = std::max(big, std::fabs(at(i, j)));
    if (!(big > 0.0) || !std::isfinite(big)) continue;
    rows.push_back(i);
    rscale.push_back(1.0 / big);
  }
  const std::size_t m = rows.size();
  if (m == 0) return false;
  std::vector<double> cscale(up + 1, 0.0);
  for (std::size_t r = 0; r < m; ++r)
    for (std::size_t j = 1; j <= up; ++j)
      cscale[j] = std::max(cscale[j], std::fabs(at(rows[r], j)) * rscale[r]);
  // The tableau of the equations sum_i a_ij mu_i + art_j = -sum_i a_ij,
  // mu >= 0, one row per column j of a (those not all 0), then the
  // objective row of the artificials' sum.
  std::vector<std::size_t> cols;
  for (std::size_t j = 1; j <= up; ++j)
    if (cscale[j] > 0.0) cols.push_back(j);
  const std::size_t q = cols.size();
  if (q == 0) return false;
  const std::size_t width = m + q + 1;  // mu, artificials, right-hand side
  std::vector<double> t((q + 1) * width, 0.0);
  auto T = [&](std::size_t row, std::size_t col) -> double& { return t[row * width + col]; };
  std::vector<std::size_t> basis(q);
  double scale = 0.0;
  for (std::size_t e = 0; e < q; ++e) {
    const std::size_t j = cols[e];
    double rhs = 0.0;
    for (std::size_t r = 0; r < m; ++r) {
      const double v = at(rows[r], j) * rscale[r] / cscale[j];
      T(e, r) = v;
      rhs -= v;
    }
    const double sign = rhs < 0.0 ? -1.0 : 1.0;
    for (std::size_t r = 0; r < m; ++r) T(e, r) *= sign;
    T(e, m + e) = 1.0;
    T(e, width - 1) = sign * rhs;
    basis[e] = m + e;
    scale += std::fabs(rhs);
  }
  // Reduced costs of the artificials' sum: minus the column sums.
  for (std::size_t c = 0; c < width; ++c) {
    if (c >= m && c < m + q) continue;
    double s = 0.0;
    for (std::size_t e = 0; e < q; ++e) s += T(e, c);
    T(q, c) = -s;
  }
  constexpr double eps = 1e-11;
  const std::size_t most = 50 * (m + q) + 100;
  for (std::size_t pass = 0; pass < most; ++pass) {
    std::size_t enter = width;
    for (std::size_t c = 0; c + 1 < width; ++c)
      if (T(q, c) < -eps) {
        enter = c;
        break;
      }
    if (enter == width) break;
    std::size_t leave = q;
    double best = 0.0;
    for (std::size_t e = 0; e < q; ++e) {
      const double v = T(e, enter);
      if (!(v > eps)) continue;
      const double ratio = T(e, width - 1) / v;
      if (leave == q || ratio < best || (ratio == best && basis[e] < basis[leave])) {
        leave = e;
        best = ratio;
      }
    }
    // An unbounded direction cannot arise in the first phase (its
    // objective is bounded below by 0); stop rather than loop.
    if (leave == q) break;
    const double piv = T(leave, enter);
    for (std::size_t c = 0; c < width; ++c) T(leave, c) /= piv;
    for (std::size_t e = 0; e <= q; ++e) {
      if (e == leave) continue;
      const double f = T(e, enter);
      if (f == 0.0) continue;
      for (std::size_t c = 0; c < width; ++c) T(e, c) -= f * T(leave, c);
    }
    basis[leave] = enter;
  }
  // The artificials' least sum: 0 when positive weights balance the rows.
  const double residual = -T(q, width - 1);
  return residual > 1e-9 * (1.0 + scale);
}

void note() {
  outstream::line("NOTE:  The outcomes are separated (a combination of the variables predicts them");
  outstream::line("       perfectly): the likelihood has no maximum, and no estimate is given.");
}

}  // namespace separation
