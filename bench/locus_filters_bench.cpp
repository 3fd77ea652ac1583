// The locus filters, the allele swap and the packing of the locus table as
// the interpreter carries them out, over a packed SNP store: 2,000
// individuals in 500 nuclear families (two parents, an affected and an
// unaffected child) by 50,000 SNPs simulated with Mendelian inheritance.
// One SNP in three has few missing genotypes (0.2%), the others 3%, so that
// `dro whe mis 10` has something to drop; minor-allele frequencies run from
// 0.01 to 0.5, so that `kee whe max < 0.95` has too.  Each iteration is one
// command over every SNP; s_per_command is its time.  The commands' output
// goes to /dev/null.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "dataset/lochash_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/matrix_class.hpp"
#include "dataset/ped_class.hpp"
#include "dataset/pedigree_data.hpp"
#include "foundations/outstream.hpp"
#include "foundations/scanner.hpp"
#include "foundations/text.hpp"
#include "foundations/units.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "interpreter/session.hpp"
#include "packed_families.hpp"
#include "scripting/iobuff.hpp"

namespace {

constexpr std::int32_t nfam = 500;
constexpr std::int32_t nsnps = 50000;
constexpr std::int32_t nauto = 16;

void quiet() {
  constexpr int out_unit = 11;
  if (!units::is_open(out_unit) &&
      units::open(out_unit, "/dev/null", units::Status::append, false, true) != 0)
    std::abort();
  outstream::outstr = out_unit;
}

void run(const std::string& line) {
  using namespace interpreter;
  iobuff::lin.assign(iobuff::line_length, ' ');
  text::assign(iobuff::lin, line);
  scanner::args(iobuff::lin, narg, words);
  key1 = text::pad(words[1], 3);
  key2 = text::pad(words[2], 3);
  benchmark::DoNotOptimize(dispatch::run_command());
}

// The program started as a user starts it, then the loci declared and the
// dataset built in memory (reading 200 MB of pedigree text would dominate).
void setup() {
  static bool made = false;
  if (made) return;
  made = true;
  static char name[] = "kindrova";
  static char* argv[] = {name, nullptr};
  quiet();
  session::startup(1, argv);
  session::data_reset();
  quiet();
  interpreter::plevel = 0;

  namespace ld = locus_data;
  ld::setup_loci(nauto + 1 + nsnps + 16);
  ld::nloci = 0;
  ld::setup_auto();
  const std::int32_t aff = ++ld::nloci;
  ld::loc[aff] = text::pad("aff", ld::name_length);
  ld::loctyp[aff] = locus_types::affection;
  ld::locpos[aff] = 1;
  for (std::int32_t s = 1; s <= nsnps; ++s) {
    const auto k = static_cast<std::size_t>(++ld::nloci);
    ld::loc[k] = text::pad("rs" + std::to_string(s), ld::name_length);
    ld::loctyp[k] = locus_types::marker + locus_types::snpstore_flag;
    ld::locpos[k] = -s;
    ld::group[k] = text::pad("1", ld::group_length);
    ld::map[k] = s;
  }
  lochash_class::make_lochash(ld::nloci, ld::loc, ld::lochash);

  ped_class::Ped_data& p = pedigree_data::work;
  packed_families::Simulation sim;
  sim.nfam = nfam;
  sim.nsnps = nsnps;
  sim.qlow = 0.01;
  sim.qspan = 0.49;
  sim.missing = [](std::int32_t s) { return s % 3 == 0 ? 0.002 : 0.03; };
  packed_families::make(sim, p);
  interpreter::numloc = p.numloc;
  interpreter::red = 1;
}

void per_command(benchmark::State& state) {
  state.counters["s_per_command"] = benchmark::Counter(
      static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Every SNP active again, outside the timing.
void reactivate(benchmark::State& state) {
  state.PauseTiming();
  run("und");
  state.ResumeTiming();
}

void BM_drop_where_missing(benchmark::State& state) {
  setup();
  for (auto _ : state) {
    reactivate(state);
    run("dro whe mis 10");
  }
  units::flush_all();
  per_command(state);
}
BENCHMARK(BM_drop_where_missing)->Unit(benchmark::kMillisecond);

void BM_keep_where_max(benchmark::State& state) {
  setup();
  for (auto _ : state) {
    reactivate(state);
    run("kee whe max < 0.95");
  }
  units::flush_all();
  per_command(state);
}
BENCHMARK(BM_keep_where_max)->Unit(benchmark::kMillisecond);

void BM_swap_markers(benchmark::State& state) {
  setup();
  for (auto _ : state) {
    reactivate(state);
    run("swa $m");
  }
  units::flush_all();
  per_command(state);
}
BENCHMARK(BM_swap_markers)->Unit(benchmark::kMillisecond);

// A packed store keeps its dropped SNPs, so every iteration packs the same
// table: the drop is made again outside the timing.
void BM_pack_loci(benchmark::State& state) {
  setup();
  for (auto _ : state) {
    state.PauseTiming();
    run("und");
    run("dro whe mis 10");
    state.ResumeTiming();
    run("pac loc");
  }
  units::flush_all();
  per_command(state);
}
BENCHMARK(BM_pack_loci)->Unit(benchmark::kMillisecond);

}  // namespace
