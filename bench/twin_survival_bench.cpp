// Twin survival analysis (`ken`) on 2,000 twin pairs: 1,000 MZ and 1,000
// DZ pairs in nuclear families of two parents and two children, ages
// normal around 60 with a shared component in MZ pairs, 70% with the
// outcome.  Each iteration runs the whole analysis with the default
// settings (200 bootstrap replicates; the permutation test up to 200
// replicates or 20 exceedances) and with `set ite 0` (the concordance
// alone).
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "dataset/ped_class.hpp"
#include "foundations/basics.hpp"
#include "foundations/outstream.hpp"
#include "foundations/rngs.hpp"
#include "foundations/text.hpp"
#include "quantgen/twin_survival.hpp"

namespace {

constexpr std::int32_t npairs = 2000;

ped_class::Ped_data& dataset() {
  static ped_class::Ped_data p;
  static bool made = false;
  if (made) return p;
  made = true;
  const std::int32_t nobs = 4 * npairs;
  const std::array<std::int32_t, 4> cols{0, 0, 0, 3};
  int status = 1;
  ped_class::setup_peds(npairs, nobs, cols, cols, p, status, 0);
  rngs::set_rng_seeds(1234, 5678, 9012);
  std::int32_t i = 0;
  for (std::int32_t k = 1; k <= npairs; ++k) {
    const auto u = static_cast<std::size_t>(k);
    p.pedigree[u] = text::pad("T" + std::to_string(k), 25);
    p.actset[u] = 1;
    p.nfound[u] = 2;
    const bool mz = k <= npairs / 2;
    const double shared = rngs::randn();
    for (int m = 1; m <= 4; ++m) {
      ++i;
      const auto v = static_cast<std::size_t>(i);
      p.pedno[v] = k;
      p.id[v] = text::pad(std::to_string(m), 25);
      p.sex[v] = m == 2 ? 2 : 1;
      p.fa[v] = m <= 2 ? basics::missing : i - m + 1;
      p.mo[v] = m <= 2 ? basics::missing : i - m + 2;
      p.imztwin[v] = basics::missing;
      for (std::int32_t q = 1; q <= 3; ++q) ped_class::plocus_el(p, i, q) = basics::missing_real;
      if (m >= 3) {
        const double s = mz ? 0.7 * shared + 0.7 * rngs::randn() : rngs::randn();
        ped_class::plocus_el(p, i, 1) = 60.0 + 10.0 * s;
        ped_class::plocus_el(p, i, 2) = rngs::random() < 0.7 ? 2.0 : 1.0;
        ped_class::plocus_el(p, i, 3) = mz ? 1.0 : 0.0;
      }
    }
    p.num[u] = i;
  }
  p.maxsiz = p.maxact = 4;
  return p;
}

void run(benchmark::State& state, std::int64_t iter) {
  const ped_class::Ped_data& p = dataset();
  const twin_analysis::Twin_options z{3, 16, 0.0};
  const twin_survival::Ken_options o{iter, 20, 10};
  for (auto _ : state) {
    const auto r = twin_survival::twinken("age", 1, "out", 2, z, p, o, -1);
    benchmark::DoNotOptimize(r.p);
  }
}

void BM_ken_default(benchmark::State& state) { run(state, 200); }
void BM_ken_no_replicates(benchmark::State& state) { run(state, 0); }

}  // namespace

BENCHMARK(BM_ken_default)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_ken_no_replicates)->Unit(benchmark::kMillisecond);
