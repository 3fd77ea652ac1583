// One-marker passes over a packed SNP store of 5,000 individuals by 100,000
// SNPs (50,000 byte columns, 250 MB in memory): the access pattern of every
// per-marker analysis.  Reports nanoseconds per genotype.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

#include "dataset/matrix_class.hpp"
#include "dataset/ped_class.hpp"

namespace {

constexpr std::int32_t nobs = 5000;
constexpr std::int32_t nsnps = 100000;

// Built on the first call and then shared: all three benchmarks work on this one object, and the
// genotypes that BM_SetGenoOneMarker writes stay in it.
ped_class::Ped_data& store() {
  static ped_class::Ped_data p;
  static bool made = false;
  if (!made) {
    made = true;
    ped_class::snpstorage = 2;
    matrix_class::mthresh = 0;
    int status = 0;
    // Two SNPs share a byte column, hence half of nsnps.
    ped_class::setup_peds(1, nobs, {0, nsnps / 2, 0, 0}, {0, nsnps / 2, 0, 0}, p, status, 0);
    if (status != 0) std::abort();
    // Random groups with bit 3 clear: every genotype kind, observed or not.
    std::uint32_t x = 12345;
    for (auto& byte : p.slocus.b) {
      // The fixed seed and the wrap-around of unsigned arithmetic give the same bytes in every
      // run.
      x = x * 1664525u + 1013904223u;
      // Takes the top byte and clears the high bit of both four-bit halves: 0xFF becomes 0x77.
      byte = static_cast<std::int8_t>((x >> 24) & 0x77);
    }
  }
  return p;
}

void per_genotype(benchmark::State& state) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * nobs);
  // kIsRate divides the count by the elapsed time and kInvert takes the reciprocal, leaving time
  // per genotype.
  state.counters["ns_per_genotype"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * nobs,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_GetGenoOneMarker(benchmark::State& state) {
  const ped_class::Ped_data& p = store();
  std::int32_t k = 1;
  for (auto _ : state) {
    std::int64_t sum = 0;
    for (std::int32_t i = 1; i <= nobs; ++i) {
      std::int32_t a1, a2;
      // Marker k is addressed by the pair -k, 1 - k: -1, 0 for the first, -2, -1 for the second.
      ped_class::get_geno(i, -k, 1 - k, p, a1, a2);
      sum += a1 + a2;
    }
    benchmark::DoNotOptimize(sum);
    // Moves to the next marker, and from 100000 back to 1.
    k = k % nsnps + 1;
  }
  per_genotype(state);
}
BENCHMARK(BM_GetGenoOneMarker);

void BM_ObservedOneMarker(benchmark::State& state) {
  const ped_class::Ped_data& p = store();
  std::int32_t k = 1;
  for (auto _ : state) {
    std::int32_t typed = 0;
    for (std::int32_t i = 1; i <= nobs; ++i) typed += ped_class::observed(i, -k, p);
    benchmark::DoNotOptimize(typed);
    k = k % nsnps + 1;
  }
  per_genotype(state);
}
BENCHMARK(BM_ObservedOneMarker);

void BM_SetGenoOneMarker(benchmark::State& state) {
  ped_class::Ped_data& p = store();
  std::int32_t k = 1;
  for (auto _ : state) {
    for (std::int32_t i = 1; i <= nobs; ++i) {
      // Alternates 1 and 2 along individuals; it depends on i and k alone, so a repeated pass
      // writes the same values.
      const std::int32_t a = 1 + ((i + k) & 1);
      benchmark::DoNotOptimize(ped_class::set_geno(i, -k, 1 - k, p, 1, a));
    }
    k = k % nsnps + 1;
  }
  per_genotype(state);
}
BENCHMARK(BM_SetGenoOneMarker);

}  // namespace
