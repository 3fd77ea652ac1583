// Conditions and assignments over 100,000 individuals in 25,000 nuclear
// families (two parents, two children) with one quantitative trait t and one
// marker m: `cou whe`, `sel whe` and the assignment t = t * 2 + 1 : t = t / 2.
// Output goes to /dev/null; the counter ns_per_record is the time of one
// command divided by the records it evaluates.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "dataset/lochash_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/pedigree_data.hpp"
#include "expressions/conditions.hpp"
#include "expressions/expression_entry.hpp"
#include "expressions/selection.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "foundations/units.hpp"

namespace {

// Times the evaluation of conditions and trait assignments over one synthetic dataset kept in the
// program's global locus table and pedigree_data::work. Each benchmark makes sure the dataset
// exists, sends command output to the null device and loads its command as separate words. The two
// conditions are classified once before the loop, so their timings cover evaluation and not
// classification. As the dataset is shared, each benchmark has to leave it fit for the next
// iteration and for the other benchmarks.
constexpr std::int32_t nfam = 25000;
constexpr std::int32_t nobs = 4 * nfam;
constexpr int maxwords = 1000;

// Parallel arrays describing one command, word by word. Words are numbered from 1, hence the extra
// element; slot 0 stays unused.
struct Work {
  std::vector<std::string> words = std::vector<std::string>(maxwords + 1, std::string(40, ' '));
  evaluator::Word_kinds wtyp = evaluator::Word_kinds(maxwords + 1, 0);
  evaluator::Word_tags wtag = evaluator::Word_tags(maxwords + 1, 0);
  evaluator::Word_values expr = evaluator::Word_values(maxwords + 1, {0.0, 0.0});
};

void setup_dataset() {
  namespace ld = locus_data;
  // An allocated locus table is the sign that the dataset was already built, so later calls return
  // at once.
  if (ld::allocated()) return;
  ld::setup_loci(100);
  ld::nloci = 0;
  ld::setup_auto();
  // The fixed indices 17 and 18 below rely on setup_auto having declared exactly 16 loci.
  ld::nloci += 2;
  ld::loc[17] = text::pad("t", 20);
  ld::loctyp[17] = 9;
  ld::locpos[17] = 1;
  ld::loc[18] = text::pad("m", 20);
  ld::loctyp[18] = 1;
  ld::locpos[18] = 1;
  // The hash is built from the names, so it has to follow the declaration of t and m.
  lochash_class::make_lochash(ld::nloci, ld::loc, ld::lochash);

  auto& p = pedigree_data::work;
  int status = 0;
  // Two columns hold the alleles of m and one holds t; the calls to set_geno and plocus_el below
  // use these same column numbers.
  const std::array<std::int32_t, 4> cols{0, 0, 2, 1};
  ped_class::setup_peds(nfam, nobs, cols, cols, p, status, 0);
  if (status != 0) std::abort();
  std::uint64_t x = 88172645463325252ull;
  auto uniform = [&] {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    // The shift keeps the top 53 bits, which a double holds exactly, and the factor is 1/2^53, so
    // the result lies in [0, 1).
    return static_cast<double>(x >> 11) * (1.0 / 9007199254740992.0);
  };
  for (std::int32_t k = 1; k <= nfam; ++k) {
    // Records before this family: family 2 has b = 4, so its members are records 5 to 8, with
    // father 5 and mother 6.
    const std::int32_t b = 4 * (k - 1);
    p.pedigree[static_cast<std::size_t>(k)] = text::pad("F" + std::to_string(k), 25);
    p.num[static_cast<std::size_t>(k)] = b + 4;
    p.nfound[static_cast<std::size_t>(k)] = 2;
    p.actset[static_cast<std::size_t>(k)] = 1;
    for (std::int32_t j = 1; j <= 4; ++j) {
      const auto i = static_cast<std::size_t>(b + j);
      p.pedno[i] = k;
      p.id[i] = text::pad(std::to_string(j), 25);
      p.sex[i] = j == 2 || j == 4 ? 2 : 1;
      p.imztwin[i] = -9999;
      p.fa[i] = j > 2 ? b + 1 : -9999;
      p.mo[i] = j > 2 ? b + 2 : -9999;
      // About 5% of the traits are missing and the rest lie in [20, 30), so the thresholds 25 and
      // 21 used below split the records.
      ped_class::plocus_el(p, b + j, 1) = uniform() < 0.05 ? -9999.0 : 20.0 + 10.0 * uniform();
      // Genotypes are 1/1 or 1/2 with equal chance, drawn for children without regard to their
      // parents.
      ped_class::set_geno(b + j, 1, 2, p, 1, uniform() < 0.5 ? 1 : 2);
    }
  }
  p.maxsiz = p.maxact = 4;
}

// Fills slots 1 to n and returns n; the line must not exceed maxwords words, as no bound is
// checked.
int load_words(Work& w, const std::vector<std::string>& line) {
  int n = 0;
  for (const auto& s : line) w.words[static_cast<std::size_t>(++n)] = text::pad(s, 40);
  return n;
}

// The commands' own output goes to /dev/null through the `out` unit, so
// that only the benchmark report reaches the screen.
void quiet() {
  constexpr int out_unit = 11;
  if (!units::is_open(out_unit) &&
      units::open(out_unit, "/dev/null", units::Status::append, false, true) != 0)
    std::abort();
  outstream::outstr = out_unit;
}

void BM_count_where(benchmark::State& state) {
  setup_dataset();
  quiet();
  Work w;
  const int n = load_words(w, {"t", ">", "25", "and", "sex", "eq", "2"});
  conditions::Condition cond;
  if (!conditions::classify_condition(1, n, w.words, w.wtyp, w.wtag, w.expr, cond)) std::abort();
  for (auto _ : state)
    docount(1, cond, w.words, pedigree_data::work, w.wtyp, w.wtag, w.expr, {}, 0);
  units::flush_all();
  // An inverted rate is elapsed seconds divided by the count: a command taking 10 ms gives 0.01 /
  // 100,000 = 1e-7, reported as 100n.
  state.counters["ns_per_record"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * nobs,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_select_where(benchmark::State& state) {
  setup_dataset();
  quiet();
  Work w;
  const int n = load_words(w, {"m", "eq", "2", "or", "t", "<", "21"});
  conditions::Condition cond;
  if (!conditions::classify_condition(1, n, w.words, w.wtyp, w.wtag, w.expr, cond)) std::abort();
  auto& p = pedigree_data::work;
  for (auto _ : state) {
    std::int32_t individuals = 0;
    doselect(5, 0, cond, w.words, p, w.wtyp, w.wtag, w.expr, individuals, -2);
    // Makes every pedigree active again so that each selection starts from the full dataset. This
    // reset is inside the timed loop and counts towards the result.
    for (std::int32_t k = 1; k <= p.nped; ++k) p.actset[static_cast<std::size_t>(k)] = 1;
  }
  units::flush_all();
  state.counters["ns_per_record"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * nobs,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_assign_trait(benchmark::State& state) {
  setup_dataset();
  quiet();
  Work w;
  // The second assignment undoes the first (22 becomes 45, then 22 again), so apart from rounding
  // the trait does not drift however many iterations run.
  const int n = load_words(w, {"t", "=", "t", "*", "2", "+", "1", ":", "t", "=", "(", "t", "-",
                               "1", ")", "/", "2"});
  for (auto _ : state) expression_entry::evalped(n, w.words, w.wtyp, w.wtag, w.expr, {0, 0, 1, 0, -1});
  units::flush_all();
  state.counters["ns_per_record"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * nobs,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_count_where)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_select_where)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_assign_trait)->Unit(benchmark::kMillisecond);
