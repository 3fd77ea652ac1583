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
#include "packed_families.hpp"

namespace {

constexpr std::int32_t nfam = 500;
constexpr std::int32_t nsnps = 20000;
constexpr std::int32_t batch = 1000;
constexpr std::int32_t snptype = 1 + 32;  // autosomal marker in the SNP store

ped_class::Ped_data& dataset() {
  static ped_class::Ped_data p;
  static bool made = false;
  if (made) return p;
  made = true;
  packed_families::Simulation sim;
  sim.nfam = nfam;
  sim.nsnps = nsnps;
  packed_families::make(sim, p);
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
