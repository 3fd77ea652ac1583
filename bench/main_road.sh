#!/usr/bin/env bash
# The main road at scale: declaring the loci, reading one large pedigree
# file, `run`, then `fre snp`, `hwe` and `tdt affect` without simulation
# and `hwe` and `tdt affect` again at the default Monte Carlo settings (at
# most 200 replicates, stop at 20 exceedances, fixed seeds), on the
# benchmark dataset in two shapes (2,000 people x 50,000 SNPs and
# 20,000 people x 5,000 SNPs).  Prints one table per shape: the median of
# three runs of every step, its goal, and for the analyses the ratio to
# plink1.9's whole run on the same data; the peak memory of the program's
# run (the analyses are timed by the program's command timer, CPU
# seconds); and whether the printed results match those of the first run of an
# earlier build (REFERENCE=path/to/kindrova), elapsed times masked.
#
#   bash bench/main_road.sh [scratch folder]      (default /tmp/kindrova_bench)
#
# Not run by `make test`.  Needs python3; installs plink1.9 with apt-get
# when it is missing (the analyses' ratios are left out when that fails).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
scratch=${1:-/tmp/kindrova_bench}
runs=${RUNS:-3}
prog=${KINDROVA:-$here/build/kindrova}
maker=${MAKE_PERF:-$here/../shared/bench/make_perf.py}

if [[ ! -x $prog ]]; then
  (cd "$here" && make build)
fi
if [[ ! -f $maker ]]; then
  echo "ERROR: the dataset generator make_perf.py is not at $maker (set MAKE_PERF)." >&2
  exit 1
fi
plink=$(command -v plink1.9 || true)
if [[ -z $plink ]]; then
  echo "plink1.9 is missing; installing the Debian package plink1.9."
  if { apt-get install -y plink1.9 || { apt-get update && apt-get install -y plink1.9; }; } >/dev/null 2>&1; then
    plink=$(command -v plink1.9 || true)
  fi
  [[ -n $plink ]] || echo "NOTE: plink1.9 could not be installed; no ratios."
fi

median() { sort -g | awk '{v[NR]=$1} END {print (NR==0) ? "NA" : v[int((NR+1)/2)]}'; }

# Wall seconds of one command, to stdout.
wall() {
  local t0 t1
  t0=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || true
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.3f\n", b - a}'
}

# The printed results without the elapsed-time texts and the session's
# scratch file names.
mask() {
  sed -E 's/\(([0-9]+\.[0-9]+) s\)/(T s)/; s/^This job has taken.*/TIME/; s/^Job run.*/JOBRUN/;
          s/^\[ *[0-9.]+ s\]$/[T s]/; s/kv-[a-z0-9]+\.dat/kv-X.dat/' "$1"
}

shape() {
  local label=$1 dir=$2
  shift 2
  mkdir -p "$dir"
  if [[ ! -f $dir/perf.kped || ! -f $dir/perf.in ]]; then
    echo "Generating the dataset in $dir ..."
    python3 "$maker" "$dir" "$@" >/dev/null
  fi
  cd "$dir"
  # The whole road in one session: the declarations and `run` of perf.in
  # between `tim` lines (the reader prints its own time), then the three
  # analyses with the command timer on (CPU seconds of each command; every
  # command prints one, the `set` lines too: the timed analyses are the
  # 2nd to 4th and the 8th and 9th).
  {
    grep -v -e '^rea' -e '^run' perf.in
    echo "tim"
    grep -e '^rea' -e '^run' perf.in
    echo "tim"
    echo "set ite 0"
    echo "set tim on"
    echo "fre snp"
    echo "hwe"
    echo "tdt affect"
    echo "set ite 200"
    echo "set min 20"
    echo "set see 11 22 33"
    echo "hwe"
    echo "tdt affect"
    echo "set tim off"
  } > main_road.in
  # The declarations alone, timed as a whole process less an empty one.
  grep -v -e '^rea' -e '^run' perf.in > declare.in
  : > empty.in

  local i out
  : > steps.txt
  : > memory.txt
  for ((i = 1; i <= runs; i++)); do
    out=main_road_$i.out
    local decl none
    decl=$(wall "$prog" declare.in)
    none=$(wall "$prog" empty.in)
    /usr/bin/time -v "$prog" main_road.in > "$out" 2> time_$i.txt || true
    awk '/Maximum resident set size/ {print $NF}' time_$i.txt >> memory.txt
    awk -v decl="$decl" -v none="$none" '
         /^This job has taken/ {t[++n] = $5}
         /^Read in / {s = $0; sub(/.*\(/, "", s); sub(/ s\).*/, "", s); rd = s}
         /^\[ *[0-9.]+ s\]$/ {s = $0; gsub(/[][ s]/, "", s); c[++m] = s}
         END {d = decl - none; if (d < 0) d = 0
              printf "%.3f %s %.2f %s %s %s %s %s\n", d, rd, t[2] - t[1] - rd, c[2], c[3], c[4], c[8], c[9]}' \
      "$out" >> steps.txt
  done
  mask main_road_1.out > main_road.masked
  local same="not compared (set REFERENCE)"
  if [[ -n ${REFERENCE:-} ]]; then
    if [[ ! -f reference.masked ]]; then
      "$REFERENCE" main_road.in > reference.out 2>&1 || true
      mask reference.out > reference.masked
    fi
    if cmp -s reference.masked main_road.masked; then same="identical"; else same="DIFFERENT"; fi
  fi

  local pl_freq=NA pl_hardy=NA pl_tdt=NA
  if [[ -n $plink ]]; then
    pl_freq=$(for ((i = 1; i <= runs; i++)); do wall "$plink" --bfile perf --freq --out pl_freq; done | median)
    pl_hardy=$(for ((i = 1; i <= runs; i++)); do wall "$plink" --bfile perf --hardy --out pl_hardy; done | median)
    pl_tdt=$(for ((i = 1; i <= runs; i++)); do wall "$plink" --bfile perf --tdt --out pl_tdt; done | median)
  fi

  local col
  declare -a med
  for col in 1 2 3 4 5 6 7 8; do
    med[$col]=$(awk -v c=$col '{print $c}' steps.txt | median)
  done
  local mem
  mem=$(median < memory.txt)
  echo
  echo "== $label (medians of $runs runs)"
  printf '%-34s %9s %9s %12s\n' "step" "seconds" "goal" "vs plink1.9"
  ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b == "NA" || b + 0 == 0) print "-"; else printf "%.2f\n", a / b}'; }
  printf '%-34s %9s %9s %12s\n' "set loc lines" "${med[1]}" "0.3" "-"
  printf '%-34s %9s %9s %12s\n' "run: reading the pedigree file" "${med[2]}" "3" "-"
  printf '%-34s %9s %9s %12s\n' "run: the rest" "${med[3]}" "2" "-"
  printf '%-34s %9s %9s %12s\n' "fre snp" "${med[4]}" "0.07" "$(ratio "${med[4]}" "$pl_freq")"
  printf '%-34s %9s %9s %12s\n' "hwe (set ite 0)" "${med[5]}" "0.15" "$(ratio "${med[5]}" "$pl_hardy")"
  printf '%-34s %9s %9s %12s\n' "tdt affect (set ite 0)" "${med[6]}" "0.6" "$(ratio "${med[6]}" "$pl_tdt")"
  printf '%-34s %9s %9s %12s\n' "hwe (ite 200, min 20)" "${med[7]}" "10" "-"
  printf '%-34s %9s %9s %12s\n' "tdt affect (ite 200, min 20)" "${med[8]}" "5" "-"
  echo "plink1.9 whole runs: --freq $pl_freq s, --hardy $pl_hardy s, --tdt $pl_tdt s"
  echo "peak memory of the run: $((mem / 1024)) MB"
  echo "printed results against the reference: $same"
  cd - >/dev/null
}

shape "2,000 people x 50,000 SNPs" "$scratch/default"
shape "20,000 people x 5,000 SNPs" "$scratch/wide" --families 5000 --snps 5000
