#!/usr/bin/env bash
# The survival scans against R, each a whole process: `sur t c` (the
# log-rank test of every marker, `set ite 0`) on the first 1,000 SNPs of
# the benchmark fileset beside R's survival::survdiff marker by marker, and
# `tre q` (the trend test with its gene-dropping replicates, the default
# `set ite`) on the same 1,000 SNPs, timed alone.
#
# The traits are written here, once per run, the same for both programs:
# t a follow-up time in whole units (ties, as real data have), c the event
# indicator (2 an event, 1 censored, about 30% censored) and q a normal
# value, all from awk's seeded stream, in tc.txt beside the fileset's
# links.  R reads the genotypes as allele counts (plink1.9 --recode A of
# the same 1,000 SNPs, made before the timing).
#
# Printed: the median elapsed and CPU seconds of RUNS runs of each side and
# the ratio kindrova / R (goal: at most 1).
#
#   usage: bash bench/survival.sh [path/to/kindrova]
#   FILESET=<dir>  the fileset perf.bed/bim/fam (default /work/perfdata/default)
#   RUNS           runs of each side (default 3)
#   MARKERS        SNPs scanned (default 1000)
set -euo pipefail
prog=$(realpath "${1:-build/kindrova}")
set=${FILESET:-/work/perfdata/default}
runs=${RUNS:-3}
markers=${MARKERS:-1000}
for tool in plink1.9 Rscript; do
  command -v "$tool" >/dev/null || { echo "bench/survival.sh: $tool is missing" >&2; exit 1; }
done
Rscript -e 'quit(status = !requireNamespace("survival", quietly = TRUE))' ||
  { echo "bench/survival.sh: R's survival package is missing" >&2; exit 1; }

work=$(mktemp -d /tmp/kindrova_survival.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
for f in bed bim fam; do ln -s "$set/perf.$f" "perf.$f"; done
awk -v n="$markers" 'NR <= n { print $2 }' perf.bim >first.txt
awk 'BEGIN { srand(17); print "ped id t c q" }
     { t = int(-log(1 - rand()) * 10) + 1; c = rand() < 0.3 ? 1 : 2
       u = 1 - rand(); q = sqrt(-2 * log(u)) * cos(6.283185307179586 * rand())
       printf "%s %s %d %d %.6f\n", $1, $2, t, c, q }' perf.fam >tc.txt
plink1.9 --bfile perf --extract first.txt --recode A --out first >/dev/null

cat >sur.in <<IN
rea pli perf
set loc t q
set loc c a
set loc q q
mer t c q tc.txt
kee whe in first.txt
und t c q
set ite 0
sur t c
qui
IN
sed -e 's/^set ite 0$//' -e 's/^sur t c$/tre q/' sur.in >tre.in
cat >sur.R <<'IN'
suppressMessages(library(survival))
d <- read.table("tc.txt", header = TRUE)
g <- read.table("first.raw", header = TRUE, check.names = FALSE)
d <- d[match(paste(g$FID, g$IID), paste(d$ped, d$id)), ]
p <- numeric(0)
for (j in 7:ncol(g)) {
  x <- g[[j]]
  ok <- !is.na(x)
  if (length(unique(x[ok])) < 2) next
  f <- survdiff(Surv(d$t[ok], d$c[ok] == 2) ~ x[ok])
  p <- c(p, pchisq(f$chisq, length(f$n) - 1, lower.tail = FALSE))
}
cat(length(p), "markers tested\n")
IN

# One timed run: "elapsed cpu" of the command.
timed() {
  /usr/bin/time -f "%e %U %S" -o time.txt "$@" >out.txt 2>&1 || { echo "failed: $*" >&2; cat out.txt >&2; exit 1; }
  awk '{ printf "%.2f %.2f\n", $1, $2 + $3 }' time.txt
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

report() {
  local label=$1; shift
  local e=() c=()
  for ((r = 1; r <= runs; ++r)); do
    read -r el cp < <(timed "$@")
    e+=("$el"); c+=("$cp")
  done
  local me mc
  me=$(printf '%s\n' "${e[@]}" | median)
  mc=$(printf '%s\n' "${c[@]}" | median)
  printf '%-28s elapsed %7.2f s  cpu %7.2f s\n' "$label" "$me" "$mc" >&2
  echo "$me"
}

echo "$(wc -l <perf.fam) people, $markers SNPs scanned, $runs runs each (medians)"
k=$(report "kindrova sur t c (ite 0)" "$prog" sur.in)
grep -c ' Surv ' out.txt | sed 's/^/  summary lines: /'
r=$(report "R survdiff per marker" Rscript sur.R)
cat out.txt | sed 's/^/  /'
awk -v k="$k" -v r="$r" 'BEGIN { printf "sur t c / R: %.2f (goal at most 1: %s)\n", k / r, k <= r ? "met" : "NOT MET" }'
t=$(report "kindrova tre q" "$prog" tre.in)
grep -c ' Ass-JT ' out.txt | sed 's/^/  summary lines: /'
awk -v t="$t" -v n="$markers" 'BEGIN { printf "tre q: %.2f s per 1,000 markers\n", t * 1000 / n }'
