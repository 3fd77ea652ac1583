#!/usr/bin/env bash
# The genomic relationship matrix of a PLINK fileset, whole processes side
# by side: kindrova `rea pli perf`, `set kin G`, `wri grm g` against
# `plink1.9 --make-grm-bin` (plink2 --make-grm-bin beside it for the
# record).  Goal: kindrova's elapsed time at most plink1.9's.
#
#   usage: bash bench/kinship_grm.sh [path/to/kindrova]
#   FILESET=<dir>  the fileset perf.bed/bim/fam (default /work/perfdata/default)
#   RUNS           runs of each side (default 1)
# Not run by `make test`.  Needs plink1.9 (plink2 is optional).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
prog=$(realpath -m "${1:-$here/build/kindrova}")
FILESET=$(realpath -m "${FILESET:-/work/perfdata/default}")
RUNS=${RUNS:-1}
[[ -x $prog ]] || { echo "ERROR: no kindrova at $prog (build it first)." >&2; exit 1; }
[[ -f $FILESET/perf.bed ]] || { echo "ERROR: no fileset at $FILESET/perf.bed." >&2; exit 1; }
command -v plink1.9 >/dev/null || { echo "ERROR: plink1.9 is not installed: nothing to compare with." >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'rea pli %s/perf\nset kin G\nwri grm g\n' "$FILESET" >grm.in

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else print v[int((NR + 1) / 2)] }'; }
# Elapsed seconds of one whole process, appended to the file named first.
timed() {
  local times=$1
  shift
  /usr/bin/time -f '%e' -o "$work/t" "$@" >"$work/out" 2>&1 || { echo "FAILED: $*" >&2; return 1; }
  cat "$work/t" >>"$times"
}

for ((r = 1; r <= RUNS; ++r)); do
  timed kv.t "$prog" grm.in
  grep -q '^ERROR' "$work/out" && { echo "ERROR in the kindrova run:"; grep '^ERROR' "$work/out"; }
  timed p19.t plink1.9 --bfile "$FILESET/perf" --make-grm-bin --out p19
  if command -v plink2 >/dev/null; then timed p2.t plink2 --bfile "$FILESET/perf" --make-grm-bin --out p2; fi
done
kv=$(median <kv.t)
p19=$(median <p19.t)
p2=$( [[ -f p2.t ]] && median <p2.t || echo "-")
ratio=$(awk -v a="$kv" -v b="$p19" 'BEGIN { printf "%.2f", a / b }')
goal=$(awk -v a="$kv" -v b="$p19" 'BEGIN { print (a <= b ? "met" : "MISSED") }')
printf '%-28s %10s %10s %10s %8s %s\n' "line" "kindrova" "plink1.9" "plink2" "ratio" "goal"
printf '%-28s %10s %10s %10s %8s %s\n' "set kin G + wri grm" "$kv" "$p19" "$p2" "$ratio" "$goal"
