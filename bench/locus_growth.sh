#!/usr/bin/env bash
# Declaring loci at scale: the time per locus of `dec loc <n>m` and of n
# `set loc ... snp <chr>:<pos>` lines (one command a line, as a script of
# a genome-wide panel declares them), for n = 10,000, 100,000 and
# 1,000,000.  Each is a whole process less an empty one, the median of
# RUNS runs (default 3); the goal is a time per locus that stays within a
# factor of 2 from the smallest n to the largest.
#
#   usage: bench/locus_growth.sh [path/to/kindrova] [scratch folder]
#          (default build/kindrova and /tmp/kindrova_locus_growth)
#   SIZES="10000 100000" to measure other counts.
#
# Not run by `make test`.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
prog=$(realpath "${1:-$here/build/kindrova}")
scratch=${2:-/tmp/kindrova_locus_growth}
runs=${RUNS:-3}
sizes=${SIZES:-10000 100000 1000000}

if [[ ! -x $prog ]]; then
  echo "ERROR: no program at $prog (make build first, or give its path)." >&2
  exit 1
fi
mkdir -p "$scratch"
cd "$scratch"

median() { sort -g | awk '{v[NR]=$1} END {print (NR==0) ? "NA" : v[int((NR+1)/2)]}'; }

# Wall seconds of one run of the program on a script, to stdout.
wall() {
  local t0 t1
  t0=$(date +%s.%N)
  "$prog" "$1" >/dev/null 2>&1 || true
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.4f\n", b - a}'
}

: > empty.in
for n in $sizes; do
  [[ -f dec_$n.in ]] || echo "dec loc ${n}m" > "dec_$n.in"
  [[ -f set_$n.in ]] || awk -v n="$n" 'BEGIN {
      for (i = 1; i <= n; i++) printf "set loc rs%d snp %d:%.6f\n", 100000000 + i, i % 22 + 1, i * 0.0001 }' \
      > "set_$n.in"
done

none=$(for ((i = 1; i <= runs; i++)); do wall empty.in; done | median)
printf '%-10s %12s %14s %12s %14s\n' "loci" "dec loc (s)" "us per locus" "set loc (s)" "us per line"
for n in $sizes; do
  d=$(for ((i = 1; i <= runs; i++)); do wall "dec_$n.in"; done | median)
  s=$(for ((i = 1; i <= runs; i++)); do wall "set_$n.in"; done | median)
  awk -v n="$n" -v d="$d" -v s="$s" -v z="$none" 'BEGIN {
      d -= z; s -= z; if (d < 0) d = 0; if (s < 0) s = 0
      printf "%-10d %12.3f %14.2f %12.3f %14.2f\n", n, d, d / n * 1e6, s, s / n * 1e6 }'
done
echo "(whole processes less an empty run of $none s; medians of $runs runs)"
