// The per-marker analyses over a packed SNP store: 2,000 individuals in 500
// nuclear families (two parents, an affected and an unaffected child) by
// 20,000 SNPs simulated with Mendelian inheritance and 3% missing
// genotypes.  Each benchmark iteration runs one test over 1,000 markers,
// without simulation (Monte Carlo argument 0) and with the default Monte
// Carlo settings (200 pseudosamples, stop at 20 exceedances); the counter
// s_per_1000_markers is the time of one iteration.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "association/tdt.hpp"
#include "dataset/matrix_class.hpp"
#include "dataset/ped_class.hpp"
#include "descriptive/hwe.hpp"
#include "foundations/rngs.hpp"

namespace {

constexpr std::int32_t nfam = 500;
constexpr std::int32_t nobs = 4 * nfam;
constexpr std::int32_t nsnps = 20000;
constexpr std::int32_t batch = 1000;
constexpr std::int32_t snptype = 1 + 32;  // autosomal marker in the SNP store

ped_class::Ped_data& dataset() {
  static ped_class::Ped_data p;
  static bool made = false;
  if (made) return p;
  made = true;
  ped_class::snpstorage = 2;
  matrix_class::mthresh = 0;
  int status = 0;
  const std::array<std::int32_t, 4> cols{0, nsnps / 2, 0, 1};
  ped_class::setup_peds(nfam, nobs, cols, cols, p, status, 0);
  if (status != 0) std::abort();
  std::uint64_t x = 88172645463325252ull;
  auto uniform = [&] {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return static_cast<double>(x >> 11) * (1.0 / 9007199254740992.0);
  };
  for (std::int32_t k = 1; k <= nfam; ++k) {
    const std::int32_t b = 4 * (k - 1);
    p.pedigree[static_cast<std::size_t>(k)] = std::string(25, ' ');
    p.num[static_cast<std::size_t>(k)] = b + 4;
    p.nfound[static_cast<std::size_t>(k)] = 2;
    p.actset[static_cast<std::size_t>(k)] = 1;
    for (std::int32_t j = 1; j <= 4; ++j) {
      const auto i = static_cast<std::size_t>(b + j);
      p.pedno[i] = k;
      p.id[i] = std::string(25, ' ');
      p.sex[i] = j == 2 ? 2 : 1;
      p.imztwin[i] = -9999;
      p.fa[i] = j > 2 ? b + 1 : -9999;
      p.mo[i] = j > 2 ? b + 2 : -9999;
      ped_class::plocus_el(p, b + j, 1) = j == 3 ? 2.0 : 1.0;
    }
  }
  p.maxsiz = p.maxact = 4;
  for (std::int32_t s = 1; s <= nsnps; ++s) {
    const double q = 0.05 + 0.45 * uniform();
    for (std::int32_t k = 1; k <= nfam; ++k) {
      const std::int32_t b = 4 * (k - 1);
      std::int32_t g[5][2];
      for (int j = 1; j <= 2; ++j)
        for (int a = 0; a < 2; ++a) g[j][a] = uniform() < q ? 2 : 1;
      for (int j = 3; j <= 4; ++j) {
        g[j][0] = g[1][uniform() < 0.5 ? 0 : 1];
        g[j][1] = g[2][uniform() < 0.5 ? 0 : 1];
      }
      for (int j = 1; j <= 4; ++j) {
        std::int32_t a1 = g[j][0] < g[j][1] ? g[j][0] : g[j][1];
        std::int32_t a2 = g[j][0] < g[j][1] ? g[j][1] : g[j][0];
        if (uniform() < 0.03) a1 = a2 = -9999;
        ped_class::set_geno(b + j, -s, 1 - s, p, a1, a2);
      }
    }
  }
  rngs::set_rng_seeds(1234, 5678, 9012);
  return p;
}

void per_batch(benchmark::State& state) {
  state.counters["s_per_1000_markers"] = benchmark::Counter(
      static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

const std::string name = "snp                 ";

void BM_Hwe(benchmark::State& state) {
  ped_class::Ped_data& p = dataset();
  const auto iter = static_cast<std::int32_t>(state.range(0));
  std::int32_t s = 1;
  for (auto _ : state) {
    for (std::int32_t m = 0; m < batch; ++m) {
      double pv = 0.0;
      dohwe(name, -s, snptype, iter, 20, 0, 10, p, pv, 1, -2);
      benchmark::DoNotOptimize(pv);
      s = s % nsnps + 1;
    }
  }
  per_batch(state);
}
BENCHMARK(BM_Hwe)->Arg(0)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_Tdt(benchmark::State& state) {
  const ped_class::Ped_data& p = dataset();
  const auto iter = static_cast<std::int32_t>(state.range(0));
  std::int32_t s = 1;
  for (auto _ : state) {
    for (std::int32_t m = 0; m < batch; ++m) {
      double stat = -9999.0;
      dotdt({1, 0, iter, 20, 2}, tdt::Tdt_options{}, name, -s, snptype, p, stat, -2);
      benchmark::DoNotOptimize(stat);
      s = s % nsnps + 1;
    }
  }
  per_batch(state);
}
BENCHMARK(BM_Tdt)->Arg(0)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
