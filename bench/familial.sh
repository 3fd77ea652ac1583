#!/usr/bin/env bash
# Times `fre bmi` (familial correlations of a quantitative trait with the
# delete-d jackknife at `set ite 200`) on 500 nuclear families (two parents,
# three children) and 50 three-generation pedigrees (two pairs of
# grandparents, the parents, three children), a whole process.  The trait
# has a shared family part, drawn from awk's seeded stream.  No outside tool
# computes these statistics, so only this program is timed.
#
# Printed: the median elapsed seconds of RUNS runs.
#
#   usage: bash bench/familial.sh [path/to/kindrova]
#   RUNS  runs (default 3)
set -euo pipefail
prog=$(realpath "${1:-build/kindrova}")
runs=${RUNS:-3}
work=$(mktemp -d /tmp/kindrova_familial.XXXXXX)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
cd "$work"
awk 'BEGIN {
  srand(45)
  print "# pedigree id father mother sex bmi"
  for (k = 1; k <= 550; ++k) {
    f = norm()
    if (k <= 500) {
      printf "N%d F x x m %.4f\nN%d M x x f %.4f\n", k, f + norm(), k, norm()
      for (c = 1; c <= 3; ++c) printf "N%d C%d F M %s %.4f\n", k, c, (c % 2 ? "m" : "f"), f / 2 + norm()
    } else {
      printf "T%d G1 x x m %.4f\nT%d G2 x x f %.4f\nT%d G3 x x m %.4f\nT%d G4 x x f %.4f\n", k, f + norm(), k, norm(), k, norm(), k, norm()
      printf "T%d F G1 G2 m %.4f\nT%d M G3 G4 f %.4f\n", k, f / 2 + norm(), k, norm()
      for (c = 1; c <= 3; ++c) printf "T%d C%d F M %s %.4f\n", k, c, (c % 2 ? "m" : "f"), f / 4 + norm()
    }
  }
}
function norm() { return sqrt(-2 * log(1 - rand())) * cos(6.283185307179586 * rand()) }' >fam.txt
printf 'set loc bmi q\nrea ped fam.txt\nrun\nset ite 200\nfre bmi\n' >cmds
times=()
for ((r = 1; r <= runs; ++r)); do
  s=$(date +%s.%N)
  "$prog" <cmds >out.txt 2>&1
  e=$(date +%s.%N)
  times+=("$(echo "$e - $s" | bc)")
done
grep -q 'Number of samples          = 200' out.txt || { echo "bench/familial.sh: no jackknife ran" >&2; exit 1; }
printf '%s\n' "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END { printf "fre bmi, set ite 200, 550 pedigrees (2,950 members): median %.3f s\n", a[int((NR + 1) / 2)] }'
