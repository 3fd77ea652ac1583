// Workloads of the embedded Scheme interpreter: deep (non-tail) recursion
// whose frames live on the heap-held dump, a tail-recursive loop that must
// run in constant space, and building and walking a long list.  Each
// iteration starts from a fresh heap (start-up size plus the prelude), so
// the growth of the heap and every collection it needs are part of the
// measured time.  Results are checked once per run; a wrong result aborts
// the benchmark with an error instead of reporting a time.
#include <benchmark/benchmark.h>

#include <string>

#include "foundations/text.hpp"
#include "scripting/iobuff.hpp"
#include "scripting/scheme/scheme_internal.hpp"
#include "scripting/scheme/scheme_lang.hpp"

namespace {

using namespace scheme_lang;

// Evaluates text quietly (the prelude's way: nothing is printed).
void run_quiet(const std::string& textv) {
  text::assign(iobuff::scheme_lin, textv);
  repl_scheme(3, 0);
}

// A fresh heap with the procedures of the workloads defined.
void fresh_heap() {
  cleanup_mem();
  init_scheme();
  run_quiet(
      "(define (bn-build n) (if (= n 0) '() (cons n (bn-build (- n 1)))))"
      " (define (bn-sum l) (if (null? l) 0 (+ (car l) (bn-sum (cdr l)))))"
      " (define (bn-iota n) (let loop ((i n) (acc '())) (if (= i 0) acc (loop (- i 1) (cons i acc)))))");
}

// The text of the global `name` as the printer shows it, "" when unbound.
std::string global_text(const char* name) {
  int b = detail::lookup(mk_symbol(name), global_env);
  return b ? atom_text(cdr(b)) : std::string();
}

// Runs `expr` (which defines bn-result) once per iteration on a fresh heap
// and checks the result of the last run.  per_item is the time of one of
// the `items` a run does: a call, a loop iteration or a list element.
void run_workload(benchmark::State& state, const std::string& setup, const std::string& expr,
                  const std::string& expected, double items) {
  for (auto _ : state) {
    state.PauseTiming();
    fresh_heap();
    if (!setup.empty()) run_quiet(setup);
    state.ResumeTiming();
    run_quiet(expr);
  }
  std::string got = global_text("bn-result");
  if (got != expected) state.SkipWithError(("wrong result: " + got).c_str());
  state.counters["heap_cells"] = static_cast<double>(memsiz);
  state.counters["per_item"] = benchmark::Counter(static_cast<double>(state.iterations()) * items,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// (bn-sum (bn-build n)): 2n non-tail calls, the dump n frames deep twice.
void BM_SchemeDeepRecursion(benchmark::State& state) {
  const std::string n = std::to_string(state.range(0));
  const long long k = state.range(0);
  run_workload(state, "", "(define bn-result (bn-sum (bn-build " + n + ")))", std::to_string(k * (k + 1) / 2),
               2.0 * static_cast<double>(k));
}
BENCHMARK(BM_SchemeDeepRecursion)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A named-let loop of n iterations in tail position.
void BM_SchemeTailLoop(benchmark::State& state) {
  const std::string n = std::to_string(state.range(0));
  run_workload(state, "", "(define bn-result (let loop ((i 0)) (if (< i " + n + ") (loop (+ i 1)) i)))", n,
               static_cast<double>(state.range(0)));
}
BENCHMARK(BM_SchemeTailLoop)->Arg(1000000)->Unit(benchmark::kMillisecond);

// (define l (iota n)): a list of n integers built by a tail-recursive loop.
void BM_SchemeIota(benchmark::State& state) {
  const std::string n = std::to_string(state.range(0));
  run_workload(state, "", "(define bn-l (bn-iota " + n + ")) (define bn-result (car bn-l))", "1",
               static_cast<double>(state.range(0)));
}
BENCHMARK(BM_SchemeIota)->Arg(100000)->Unit(benchmark::kMillisecond);

// (length l) of the list made by iota.
void BM_SchemeLength(benchmark::State& state) {
  const std::string n = std::to_string(state.range(0));
  run_workload(state, "(define bn-l (bn-iota " + n + "))", "(define bn-result (length bn-l))", n,
               static_cast<double>(state.range(0)));
}
BENCHMARK(BM_SchemeLength)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
