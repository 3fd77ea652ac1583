#!/usr/bin/env bash
# Variance-component and threshold-model fits at scale, each line a whole
# process of the program, timed with /usr/bin/time.
#
# The lines (each after `set loc ...`, `rea ped`, `run`):
#   run                  reading the pedigree file and `run` alone
#   var ade              `var qt ade` (the default model: A+D, then A, E)
#   var ace cov          `var qt ace cov cv`
#   mft ae men           `mft aff ae` with the Mendel-Elston integrator
#   mft ae genz          `set mft genz` then `mft aff ae` (about 17 s per
#                        fit, from about 230 s before families alike up
#                        to their members' order shared one integral and
#                        the integrand took 16 points at a time; medians
#                        of 3 runs on a shared, loaded machine)
#   ce perf / lmer       `var qt ce` on the 500 nuclear families of the
#                        benchmark fileset (perf.fam) with a trait written
#                        here, beside R's lme4::lmer(y ~ 1 + (1|fam),
#                        REML=FALSE) on the same values (one Rscript
#                        process: loading lme4, reading, fitting)
#   qtl 100 / qtl ful 100  `qtl qt` and `qtl qt ful` over 100 biallelic
#                        markers (1 cM apart, windows of up to 10) of the
#                        same 550 pedigrees: seconds per 100 markers
# The pedigree file of the first lines holds 500 nuclear families (two
# parents, three children) and 50 three-generation pedigrees (four
# grandparents, two parents, three children) with a quantitative trait
# qt (additive, dominance and residual parts), a covariate cv and an
# affection aff (the liability qt above its 70% point), made once here
# (fixed seed).  Printed per line: the median over RUNS runs of the
# elapsed and CPU seconds, and the seconds per fit (the line less `run`).
#
#   usage: bash bench/vc_models.sh [path/to/kindrova]
#   RUNS      runs of each line (default 3)
#   DATA=<dir>  where the files are made (default /tmp/kindrova_bench/vc)
#   FILESET   the folder of perf.fam (default /work/perfdata/default)
# Not run by `make test`.  Needs python3 (and Rscript with lme4 for the
# lmer line).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
prog=$(realpath -m "${1:-$here/build/kindrova}")
RUNS=${RUNS:-3}
DATA=${DATA:-/tmp/kindrova_bench/vc}
FILESET=${FILESET:-/work/perfdata/default}
mkdir -p "$DATA"
cd "$DATA"

python3 - "$FILESET/perf.fam" <<'PY'
import math, random, sys
rng = random.Random(4242)
def person(p, i, fa, mo, sex, a, d):
    qt = a + d + rng.gauss(0, math.sqrt(0.4))
    cv = rng.gauss(0, 1)
    qt += 0.3 * cv
    aff = 2 if qt > 0.5244 else 1
    return f"{p} {i} {fa} {mo} {sex} {qt:.5f} {cv:.5f} {aff}"
def child(af, am):
    return (af + am) / 2 + rng.gauss(0, math.sqrt(0.4 / 2))
lines = []
for f in range(1, 501):
    p = f"N{f}"
    af, am = rng.gauss(0, math.sqrt(0.4)), rng.gauss(0, math.sqrt(0.4))
    lines.append(person(p, 1, "x", "x", "m", af, 0.0))
    lines.append(person(p, 2, "x", "x", "f", am, 0.0))
    for k in range(3):
        lines.append(person(p, 3 + k, 1, 2, rng.choice("mf"), child(af, am), rng.gauss(0, math.sqrt(0.2))))
for f in range(1, 51):
    p = f"G{f}"
    g = [rng.gauss(0, math.sqrt(0.4)) for _ in range(4)]
    for i in range(4):
        lines.append(person(p, i + 1, "x", "x", "mf"[i % 2], g[i], 0.0))
    fa, mo = child(g[0], g[1]), child(g[2], g[3])
    lines.append(person(p, 5, 1, 2, "m", fa, rng.gauss(0, math.sqrt(0.2))))
    lines.append(person(p, 6, 3, 4, "f", mo, rng.gauss(0, math.sqrt(0.2))))
    for k in range(3):
        lines.append(person(p, 7 + k, 5, 6, rng.choice("mf"), child(fa, mo), rng.gauss(0, math.sqrt(0.2))))
open("vc_peds.txt", "w").write("\n".join(lines) + "\n")
# The benchmark fileset's families with a family effect.
out, csv = [], ["y,fam"]
effect = {}
for line in open(sys.argv[1]):
    fam, iid, fa, mo, sex = line.split()[:5]
    e = effect.setdefault(fam, rng.gauss(0, 1))
    y = 10 + e + rng.gauss(0, math.sqrt(2))
    out.append(f"{fam} {iid} {fa if fa != '0' else 'x'} {mo if mo != '0' else 'x'} {'m' if sex == '1' else 'f'} {y:.5f}")
    csv.append(f"{y:.5f},{fam}")
open("vc_perf.txt", "w").write("\n".join(out) + "\n")
open("vc_perf.csv", "w").write("\n".join(csv) + "\n")
# The same pedigree shapes with 100 unlinked biallelic markers.
nm = 100
def founder():
    return [(rng.choice("12"), rng.choice("12")) for _ in range(nm)]
def kid(f, m):
    return [(rng.choice(f[k]), rng.choice(m[k])) for k in range(nm)]
def row(p, i, fa, mo, sex, qt, g):
    return f"{p} {i} {fa} {mo} {sex} {qt:.5f} " + " ".join(a + "/" + b for a, b in g)
rows = []
for f in range(1, 551):
    p = f"Q{f}"
    if f <= 500:
        e = rng.gauss(0, 1)
        gf, gm = founder(), founder()
        rows.append(row(p, 1, "x", "x", "m", e + rng.gauss(0, 1), gf))
        rows.append(row(p, 2, "x", "x", "f", rng.gauss(0, 1), gm))
        for k in range(3):
            rows.append(row(p, 3 + k, 1, 2, rng.choice("mf"), e / 2 + rng.gauss(0, 1), kid(gf, gm)))
    else:
        g = [founder() for _ in range(4)]
        for i in range(4):
            rows.append(row(p, i + 1, "x", "x", "mf"[i % 2], rng.gauss(0, 1), g[i]))
        fa, mo = kid(g[0], g[1]), kid(g[2], g[3])
        rows.append(row(p, 5, 1, 2, "m", rng.gauss(0, 1), fa))
        rows.append(row(p, 6, 3, 4, "f", rng.gauss(0, 1), mo))
        for k in range(3):
            rows.append(row(p, 7 + k, 5, 6, rng.choice("mf"), rng.gauss(0, 1), kid(fa, mo)))
open("vc_qtl.txt", "w").write("\n".join(rows) + "\n")
open("vc_qtl.map", "w").write("".join(f"1 q{k} {k * 0.01:.2f}\n" for k in range(1, nm + 1)))
PY

head_peds='set loc qt q
set loc cv q
set loc aff a
rea ped vc_peds.txt
run'
head_qtl="set loc qt q
$(for k in $(seq 1 100); do echo "set loc q$k m"; done)
rea ped vc_qtl.txt
rea map vc_qtl.map
set out -1
run
set out 0"
head_perf='set loc qt q
rea ped vc_perf.txt
run'

median() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

# One line: name, then the script; prints the medians and keeps the
# elapsed median in $last.
time_line() {
  local name=$1 script=$2 el=() cpu=() flag=""
  for ((r = 0; r < RUNS; r++)); do
    printf '%s\nqui\n' "$script" >"$DATA/line.in"
    /usr/bin/time -f "%e %U %S" -o "$DATA/time.txt" "$prog" <"$DATA/line.in" >"$DATA/line.out" 2>&1 || flag=" ERROR"
    grep -q "^ERROR" "$DATA/line.out" && flag=" ERROR"
    read -r e u s <"$DATA/time.txt"
    el+=("$e")
    cpu+=("$(awk -v u="$u" -v s="$s" 'BEGIN {print u + s}')")
  done
  last=$(printf '%s\n' "${el[@]}" | median)
  local c
  c=$(printf '%s\n' "${cpu[@]}" | median)
  printf '%-14s elapsed %7.2f s  cpu %7.2f s%s' "$name" "$last" "$c" "$flag"
}

time_line "run" "$head_peds"; echo; base=$last
for l in "var ade|var qt ade" "var ace cov|var qt ace cov cv" "mft ae men|mft aff ae" \
         "mft ae genz|set mft genz
mft aff ae"; do
  time_line "${l%%|*}" "$head_peds
${l#*|}"
  awk -v a="$last" -v b="$base" 'BEGIN {printf "  per fit %7.2f s\n", a - b}'
done
time_line "run qtl" "$head_qtl"; echo; base=$last
for l in "qtl 100|qtl qt" "qtl ful 100|qtl qt ful"; do
  time_line "${l%%|*}" "$head_qtl
${l#*|}"
  awk -v a="$last" -v b="$base" 'BEGIN {printf "  per 100 markers %7.2f s\n", a - b}'
done
time_line "run perf" "$head_perf"; echo; base=$last
time_line "ce perf" "$head_perf
var qt ce"
awk -v a="$last" -v b="$base" 'BEGIN {printf "  per fit %7.2f s\n", a - b}'
if command -v Rscript >/dev/null && Rscript -e 'quit(status = !requireNamespace("lme4", quietly = TRUE))' 2>/dev/null; then
  el=()
  for ((r = 0; r < RUNS; r++)); do
    /usr/bin/time -f "%e" -o "$DATA/time.txt" Rscript -e 'suppressMessages(library(lme4)); d <- read.csv("vc_perf.csv"); m <- lmer(y ~ 1 + (1|fam), data = d, REML = FALSE); print(VarCorr(m)); print(-2 * logLik(m))' >"$DATA/lmer.out" 2>&1
    el+=("$(cat "$DATA/time.txt")")
  done
  printf '%-14s elapsed %7.2f s\n' "lmer" "$(printf '%s\n' "${el[@]}" | median)"
else
  echo "lmer           skipped: Rscript with lme4 not found"
fi
