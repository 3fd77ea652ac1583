// The numerical library's matrix work at the sizes its callers reach:
// including 10^6 rows of 4 columns into a Givens triangle (no allocation
// per row), products with a packed 5,000 x 5,000 triangle (read row by
// row, the square never formed) and the exact and generalised inverses of a
// 1,000 x 1,000 matrix.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "numerics/as164.hpp"
#include "numerics/inverses.hpp"
#include "numerics/symmetric_matrix.hpp"

namespace {

// A packed, diagonally dominant symmetric n x n matrix with varied
// off-diagonal elements.
std::vector<double> packed(std::int32_t n) {
  std::vector<double> a(static_cast<std::size_t>(symmetric_matrix::pos(n, n) + 1), 0.0);
  std::uint64_t x = 88172645463325252ull;
  for (std::int64_t i = 1; i <= n; ++i) {
    for (std::int64_t j = 1; j < i; ++j) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      a[static_cast<std::size_t>(symmetric_matrix::pos(i, j))] =
          static_cast<double>(x >> 11) * (1.0 / 9007199254740992.0) / n;
    }
    a[static_cast<std::size_t>(symmetric_matrix::pos(i, i))] = 2.0;
  }
  return a;
}

void BM_givenc(benchmark::State& state) {
  constexpr std::int32_t np = 5, ncov = np * (np + 1) / 2;
  std::vector<double> cov, w(np + 1, 0.0);
  for (auto _ : state) {
    as164::inicov(np, ncov, cov);
    int ifault = 0;
    for (std::int32_t r = 1; r <= 1000000; ++r) {
      w[1] = 1.0;
      w[2] = r % 7;
      w[3] = (r % 13) * 0.5;
      w[4] = (r % 3) - 1.0;
      w[5] = w[2] + 0.25 * w[3] - w[4] + (r % 5) * 0.1;
      as164::givenc(cov, ncov, np, w, 1.0, ifault);
    }
    benchmark::DoNotOptimize(cov.data());
  }
}
BENCHMARK(BM_givenc)->Unit(benchmark::kMillisecond);

void BM_postmult(benchmark::State& state) {
  const std::int32_t n = 5000;
  const auto a = packed(n);
  std::vector<double> x(n + 1, 1.0), y(n + 1, 0.0);
  for (auto _ : state) {
    symmetric_matrix::postmult(n, x, a, y);
    benchmark::DoNotOptimize(y.data());
  }
}
BENCHMARK(BM_postmult)->Unit(benchmark::kMillisecond);

void BM_quadform(benchmark::State& state) {
  const std::int32_t n = 5000;
  const auto a = packed(n);
  std::vector<double> x(n + 1, 1.0), mu(n + 1, 0.25);
  double s = 0.0;
  for (auto _ : state) {
    symmetric_matrix::quadform(n, x, mu, a, s);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_quadform)->Unit(benchmark::kMillisecond);

void BM_syminv(benchmark::State& state) {
  const std::int32_t n = 1000;
  const auto a = packed(n);
  std::vector<double> ainv;
  for (auto _ : state) {
    double logdet = 0.0;
    int ifault = 0;
    inverses::syminv(a, n, ainv, logdet, ifault);
    benchmark::DoNotOptimize(logdet);
  }
}
BENCHMARK(BM_syminv)->Unit(benchmark::kMillisecond);

void BM_geninv(benchmark::State& state) {
  const std::int32_t n = 1000;
  const auto a = packed(n);
  std::vector<double> ainv;
  for (auto _ : state) {
    double logdet = 0.0;
    std::int32_t rank = 0;
    int ifail = 0;
    inverses::geninv(a, n, ainv, logdet, rank, ifail);
    benchmark::DoNotOptimize(logdet);
  }
}
BENCHMARK(BM_geninv)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
