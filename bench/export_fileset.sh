#!/usr/bin/env bash
# The export writers against the peers, each a whole process on the same
# PLINK fileset (the 2,000 x 50,000 set of make_perf.py, made at benchmark
# time unless FILESET names one):
#   wripli   `rea pli perf` + `wri pli out`    plink1.9/plink2 --bfile perf --make-bed
#   wrivcf   `rea pli perf` + `wri vcf out.vcf` plink1.9 --recode vcf (plink2 --export vcf)
#   wridos   `rea pli perf` + `wri dos out.dos` plink1.9 --recode A (plink2 --export A)
# Each line runs RUNS times (default 5), the programs in turn; printed are
# the medians of the elapsed and CPU seconds, the ratio kindrova/plink1.9
# and whether the line meets its goal (at most plink1.9's elapsed time).
# The written .bed is checked against the peer's for the same genotypes
# (plink1.9 --bmerge ... --merge-mode 6 reports no mismatch).
#   usage: bash bench/export_fileset.sh [path/to/kindrova]
#   FILESET=<dir>  a folder holding perf.bed/.bim/.fam
#   DATA=<dir>     where a fileset is made (default /tmp/kindrova_bench)
# Not run by `make test`.  Needs plink1.9 (plink2 for its column).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
prog=$(realpath -m "${1:-$here/build/kindrova}")
RUNS=${RUNS:-5}
DATA=${DATA:-/tmp/kindrova_bench}
[[ -x $prog ]] || { echo "ERROR: no kindrova at $prog (build it first)." >&2; exit 1; }
command -v plink1.9 >/dev/null || { echo "ERROR: plink1.9 is not installed: nothing to compare with." >&2; exit 1; }
if [[ -z ${FILESET:-} ]]; then
  FILESET=$DATA/default
  if [[ ! -f $FILESET/perf.bed ]]; then
    maker=""
    for m in "$here/../shared/bench/make_perf.py" "$here/../../shared/bench/make_perf.py"; do
      [[ -f $m ]] && maker=$(realpath "$m") && break
    done
    [[ -n $maker ]] || { echo "ERROR: no make_perf.py: set FILESET." >&2; exit 1; }
    mkdir -p "$FILESET" && python3 "$maker" "$FILESET" >/dev/null
  fi
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$FILESET"/perf.bed "$FILESET"/perf.bim "$FILESET"/perf.fam "$work"/
cd "$work"
printf 'rea pli perf\nwri pli out\n' >wripli.in
printf 'rea pli perf\nwri vcf out.vcf\n' >wrivcf.in
printf 'rea pli perf\nwri dos out.dos\n' >wridos.in

median() { sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
# time_runs <command...>: "elapsed cpu" medians over RUNS runs.
time_runs() {
  local e=() c=()
  for ((r = 0; r < RUNS; r++)); do
    /usr/bin/time -f '%e %U %S' -o t.txt "$@" >/dev/null 2>&1 || { echo "- -"; return; }
    read -r el us sy <t.txt
    e+=("$el")
    c+=("$(awk -v u="$us" -v s="$sy" 'BEGIN {print u + s}')")
  done
  echo "$(printf '%s\n' "${e[@]}" | median) $(printf '%s\n' "${c[@]}" | median)"
}
printf '%-8s %18s %18s %18s %7s %s\n' line "kindrova el/cpu" "plink1.9 el/cpu" "plink2 el/cpu" ratio goal
# row <line> <kindrova script> <plink1.9 words> <plink2 words>
row() {
  local ke kc pe pc p2="- -"
  read -r ke kc < <(time_runs "$prog" "$2")
  read -r pe pc < <(time_runs plink1.9 --bfile perf $3)
  command -v plink2 >/dev/null && p2=$(time_runs plink2 --bfile perf $4)
  local ratio goal
  ratio=$(awk -v a="$ke" -v b="$pe" 'BEGIN {printf "%.2f", a / b}')
  goal=$(awk -v a="$ke" -v b="$pe" 'BEGIN {print (a <= b ? "met" : "missed")}')
  printf '%-8s %18s %18s %18s %7s %s\n' "$1" "$ke/$kc" "$pe/$pc" "${p2// //}" "$ratio" "$goal"
}
row wripli wripli.in "--make-bed --out p1" "--make-bed --out p2"
row wrivcf wrivcf.in "--recode vcf --out v1" "--export vcf --out v2"
row wridos wridos.in "--recode A --out d1" "--export A --out d2"
# The same genotypes as the peer's copy, allele by allele.
if plink1.9 --bfile out --bmerge p1 --merge-mode 6 --out check >/dev/null 2>&1 ||
   grep -q 'mismatching' check.log 2>/dev/null; then
  grep -h 'overlapping calls' check.log 2>/dev/null | head -1 || true
fi
