// The finite polygenic model's step kinds on 500 nuclear families of four
// with a Gaussian trait: a slice update of one global parameter (mu; every
// evaluation scores all families), a Metropolis update of it, and a
// genotype step (QTL genotypes and polygenic values of every family, each
// proposal scored on its change list).  The counter s_per_1000_steps is
// the time of 1,000 steps of that kind; `bench/fpm_models.sh` times whole
// runs.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "foundations/basics.hpp"
#include "foundations/rngs.hpp"
#include "numerics/genedrop_sim.hpp"
#include "packed_families.hpp"
#include "quantgen/fpm_likelihood.hpp"
#include "quantgen/fpm_run.hpp"
#include "quantgen/fpm_steps.hpp"
#include "quantgen/mcmc_model.hpp"

namespace {

namespace mm = mcmc_model;
namespace fl = fpm_likelihood;
namespace fs = fpm_steps;
using basics::ix;

double& P(std::int32_t k) { return mm::par[ix(k)]; }
std::int32_t& S(std::int32_t k) { return mm::paract[ix(k)]; }

struct Bench_run {
  ped_class::Ped_data w;
  fs::Chain_run r;
  double L = 0.0;
};

// One QTL, a polygenic effect, the trait y = 1 + N(0, 1) per member.
Bench_run& run() {
  static Bench_run b;
  static bool made = false;
  if (made) return b;
  made = true;
  packed_families::Simulation sim;
  sim.nfam = 500;
  sim.nsnps = 2;
  packed_families::make(sim, b.w);
  rngs::set_rng_seeds(1234, 5678, 9012);
  mm::clear_slots();
  for (const std::int32_t k : {mm::a, mm::mu, mm::VT, mm::h2}) S(k) = mm::estimated;
  S(mm::pA) = mm::fixed;
  for (const std::int32_t k : {mm::AA, mm::AB, mm::BB, mm::VA, mm::VE, mm::sdE, mm::a2, mm::e2, mm::VG, mm::sdG})
    S(k) = mm::derived;
  for (std::int32_t k = 1; k <= mm::nslots; ++k) {
    P(k) = 0.0;
    mm::blpar[ix(k)] = 1e-5;
    mm::bupar[ix(k)] = 1e99;
    mm::parscal[ix(k)] = 0.3;
  }
  P(mm::pA) = 0.3;
  P(mm::a) = 0.5;
  P(mm::mu) = 1.0;
  P(mm::VT) = 1.5;
  P(mm::h2) = 0.3;
  mm::blpar[ix(mm::mu)] = -1e99;
  for (std::int32_t k = mm::a2; k <= mm::e2; ++k) mm::bupar[ix(k)] = 0.99999;
  mm::parscal[ix(mm::mu)] = 0.03;
  mm::nterms = 0;
  for (std::int32_t k = 1; k <= 24; ++k)
    if (S(k) == mm::estimated) mm::terms[ix(++mm::nterms)] = k;
  fs::Chain_run& r = b.r;
  r.m.nqtl = 1;
  r.m.nchains = 1;
  r.work = &b.w;
  r.nsweeps = 2;
  r.vscale = 1.0;
  fl::genfreq(P(mm::pA), r.qtl);
  fl::genfreq(0.5, r.drop);
  mm::setup_props(4);
  r.fams.assign(ix(b.w.nped) + 1, mm::Mixed_data{});
  std::vector<double> kin;
  for (std::int32_t p = 1; p <= b.w.nped; ++p) {
    mm::Mixed_data& fam = r.fams[ix(p)];
    mm::setup_mix(p, b.w, 1, 1, 2, fam);
    for (std::int32_t i = 1; i <= fam.nmemb; ++i) {
      fam.trait[ix(i)] = 1.0 + rngs::randn();
      fam.cov(i, 2) = 1.0;
      ++r.nobs;
    }
    fpm_run::segerr(p, b.w, fam, kin);
    simped(p, b.w, r.qtl, mm::set);
    fs::set2hap(1, 1, fam, 1);
  }
  r.saved.assign(2 * (r.fams.size() - 1), 0.0);
  std::int32_t flag = fl::valid;
  fl::pedlik(r.m, r.qtl, r.fams, b.L, flag);
  return b;
}

void per_1000(benchmark::State& state) {
  state.counters["s_per_1000_steps"] = benchmark::Counter(
      static_cast<double>(state.iterations()) / 1000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void step(benchmark::State& state, std::int32_t sampler, bool genotype) {
  Bench_run& b = run();
  b.r.sampler = sampler;
  std::array<double, 7> means{}, emp{};
  for (auto _ : state) {
    std::int32_t k = genotype ? mm::nterms + 1 : 2;  // terms(2) is mu
    double nl = 0.0;
    fs::oneprop(1, k, b.r, means, emp, b.L, nl);
    b.L = nl;
    benchmark::DoNotOptimize(b.L);
  }
  per_1000(state);
}

void BM_SliceMu(benchmark::State& state) { step(state, fs::slice, false); }
void BM_MetropolisMu(benchmark::State& state) { step(state, fs::metropolis, false); }
void BM_GenotypeStep(benchmark::State& state) { step(state, fs::slice, true); }

BENCHMARK(BM_SliceMu);
BENCHMARK(BM_MetropolisMu);
BENCHMARK(BM_GenotypeStep);

}  // namespace
