#!/usr/bin/env bash
# The finite polygenic model sampler at the default settings (1,000 burn-in
# and 2,000 evaluated iterations), each line a whole process of the
# program, timed with /usr/bin/time, on 500 nuclear families (two parents,
# three children) with a quantitative trait y (a major gene, a polygenic
# and a residual part) and an affection aff (y above its 70% point), made
# once here (fixed seed).
#
# The lines (each after `set loc ...`, `rea ped`, `run`):
#   run              reading the pedigree file and `run` alone
#   fpm y d g        one QTL with dominance and a polygenic effect
#   fpm y nqtl 0 g c s   polygenic, family and maternal effects
#   fpm aff g        a binomial (logit) QTL and polygenic model
# Printed per line: the median over RUNS runs of the elapsed seconds and
# the seconds per 1,000 iterations (the line less `run`, over 3,000).
#
#   usage: bash bench/fpm_models.sh [path/to/kindrova]
#   RUNS      runs of each line (default 3)
#   DATA=<dir>  where the files are made (default /tmp/kindrova_bench/fpm)
# Not run by `make test`.  Needs python3.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
prog=$(realpath -m "${1:-$here/build/kindrova}")
RUNS=${RUNS:-3}
DATA=${DATA:-/tmp/kindrova_bench/fpm}
mkdir -p "$DATA"
cd "$DATA"

python3 - <<'PY'
import math, random
rng = random.Random(4646)
rows = []
ys = []
def qtl():
    return [1 if rng.random() < 0.3 else 2, 1 if rng.random() < 0.3 else 2]
def effect(g):
    return {2: 1.0, 3: 0.5, 4: 0.0}[g[0] + g[1]]
people = []
for f in range(1, 501):
    p = f"N{f}"
    gf, gm = qtl(), qtl()
    af, am = rng.gauss(0, math.sqrt(0.3)), rng.gauss(0, math.sqrt(0.3))
    c = rng.gauss(0, math.sqrt(0.1))
    people.append((p, 1, "x", "x", "m", effect(gf) + af + c + rng.gauss(0, math.sqrt(0.4))))
    people.append((p, 2, "x", "x", "f", effect(gm) + am + c + rng.gauss(0, math.sqrt(0.4))))
    for k in range(3):
        g = [rng.choice(gf), rng.choice(gm)]
        a = (af + am) / 2 + rng.gauss(0, math.sqrt(0.15))
        people.append((p, 3 + k, 1, 2, rng.choice("mf"), effect(g) + a + c + rng.gauss(0, math.sqrt(0.4))))
cut = sorted(v[5] for v in people)[int(0.7 * len(people))]
with open("fpm.ped", "w") as out:
    out.write("# ped id fa mo sex yq aff\n")
    for p, i, fa, mo, sex, y in people:
        out.write(f"{p} {i} {fa} {mo} {sex} {y:.5f} {2 if y > cut else 1}\n")
PY

head='set loc yq q
set loc aff a
rea ped fpm.ped
run
set see 17'
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
time_line() {
  local body=$1
  printf '%s\n%s\nquit\n' "$head" "$body" >job.in
  for r in $(seq "$RUNS"); do
    /usr/bin/time -f "%e" -o t.out "$prog" <job.in >job.out 2>&1
    cat t.out
  done | median
}
base=$(time_line "")
printf '%-22s %9s %16s\n' line elapsed_s s_per_1000_iter
printf '%-22s %9s %16s\n' run "$base" -
for line in "fpm yq d g" "fpm yq nqtl 0 g c s" "fpm aff g"; do
  t=$(time_line "$line")
  per=$(awk -v t="$t" -v b="$base" 'BEGIN { printf "%.3f", (t - b) / 3 }')
  printf '%-22s %9s %16s\n' "$line" "$t" "$per"
done
