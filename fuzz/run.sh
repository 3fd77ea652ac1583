#!/usr/bin/env bash
# Runs every fuzz target (or those named) for FUZZ_SECONDS seconds each, all
# at once, from the fuzz build in build-fuzz/.  New inputs go to
# build-fuzz/corpus/<target>/ (the seeds under fuzz/corpus/<target>/ are
# only read), crash, hang and leak inputs to build-fuzz/crashes/<target>/, and
# each target's log to build-fuzz/logs/<target>.log.  A run goes on after a
# fault (libFuzzer's fork mode); at the end each target's executions and
# coverage are shown, and the status is 1 when any fault was kept.
set -u
cd "$(dirname "$0")/.."
top=$PWD
seconds=${FUZZ_SECONDS:-600}
build=$top/build-fuzz
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/targets/*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi
mkdir -p "$build/logs"
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t" "$build/crashes/$t" "$build/work/$t"
  dict=()
  [ -f "fuzz/$t.dict" ] && dict=(-dict="$top/fuzz/$t.dict")
  # The analysis target watches each command itself (a ctrl-C after 1.5 s
  # of processor time, a hang 2.5 s later); libFuzzer's wall-clock limit
  # only catches a run that waits, and must not fire first on a busy machine.
  limit=10
  [ "$t" = analysis ] && limit=30
  (
    cd "$build/work/$t" &&
    KV_FUZZ_SCRATCH="$build/work/$t" \
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/fuzz_$t" -max_len=65536 -timeout="$limit" -rss_limit_mb=2048 \
      -max_total_time="$seconds" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
      -artifact_prefix="$build/crashes/$t/" "${dict[@]}" \
      "$build/corpus/$t" "$top/fuzz/corpus/$t"
  ) >"$build/logs/$t.log" 2>&1 &
  pids+=($!)
done
for p in "${pids[@]}"; do wait "$p"; done

faults=0
printf '%-9s %12s %8s %8s %7s\n' target execs cov ft faults
for t in "${targets[@]}"; do
  log=$build/logs/$t.log
  last=$(grep -E '^#[0-9]+' "$log" | tail -1)
  execs=$(sed -nE 's/^#([0-9]+).*/\1/p' <<<"$last")
  cov=$(sed -nE 's/.*cov: ([0-9]+).*/\1/p' <<<"$last")
  ft=$(sed -nE 's/.*ft: ([0-9]+).*/\1/p' <<<"$last")
  n=$(find "$build/crashes/$t" -type f | wc -l)
  faults=$((faults + n))
  printf '%-9s %12s %8s %8s %7s\n' "$t" "${execs:-?}" "${cov:-?}" "${ft:-?}" "$n"
done
if [ "$faults" -gt 0 ]; then
  echo "Fault inputs kept under $build/crashes/."
  exit 1
fi
