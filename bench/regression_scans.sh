#!/usr/bin/env bash
# The per-marker regression scans against the peers, each a whole process
# on the same PLINK binary fileset (the benchmark sets of make_perf.py:
# 2,000 people x 50,000 SNPs, or 20,000 x 5,000; the .fam phenotype is the
# trait `trait`):
#   ass q snp         linear regression of a quantitative trait q on each
#                     SNP's allele count   plink1.9 --linear, plink2 --glm
#   ass trait snp     logistic regression of the affection status
#                                          plink1.9 --logistic beta, plink2 --glm
#   ass q > 0 snp     logistic regression of the cases q > 0 makes
#                                          the same, on that case status
#   ass q cov c snp   the linear scan with a covariate c
#   ass trait cov c snp  the logistic scan with a covariate c
#                                          the peers with --covar
#   ass trait snp MC  the logistic scan with its gene-dropping test at the
#                     default settings (200 pseudosamples, stopped after 20
#                     exceedances), on the first SUBSET SNPs of the set
#                                          plink1.9 --logistic perm (adaptive)
# Every kindrova session is `rea pli perf`, then `set ite 0` (no
# gene-dropping pseudosamples) but on the MC line; q (normal values,
# seeded) and c (uniform on 0..10, seeded) are written once beside the
# fileset's links and merged with `set loc q q` and `mer q q.txt`; the
# peers read the same values with --pheno and --covar.  Each line runs RUNS
# times, the programs in turn; printed are the medians of the elapsed and
# CPU seconds and of the peak memory of each program, the ratios of
# kindrova's elapsed time to plink1.9's and to plink2's, and whether it
# meets its goal: at most plink1.9's and at most plink2's (the MC line: at
# most plink1.9's).  On a machine shared with
# other work the elapsed times move with its load; the CPU times less.
#
#   usage: bash bench/regression_scans.sh [path/to/kindrova]
#   FILESET=<dir>  the fileset (perf.bed, perf.bim, perf.fam); default
#                  /work/perfdata/default
#   DATA=<dir>     scratch folder (default: a fresh one, removed after)
#   RUNS           runs of each side (default 3)
#   SUBSET         SNPs of the MC line (default 5000)
#   LINES          of: linear logistic dichotomy lincov logcov mc (default all)
set -u
prog=$(realpath "${1:-build/kindrova}")
fileset=${FILESET:-/work/perfdata/default}
runs=${RUNS:-3}
lines=${LINES:-"linear logistic dichotomy lincov logcov mc"}
if [ -n "${DATA:-}" ]; then
  data=$DATA
  mkdir -p "$data"
else
  data=$(mktemp -d /tmp/kv_regbench.XXXXXX)
  trap 'rm -rf "$data"' EXIT
fi
cd "$data" || exit 1
for f in perf.bed perf.bim perf.fam; do
  [ -f "$fileset/$f" ] || { echo "ERROR: no $fileset/$f: set FILESET." >&2; exit 1; }
  ln -sf "$fileset/$f" "$f"
done
awk 'BEGIN { srand(7); print "ped id q" }
     { u = rand(); v = rand(); if (u < 1e-12) u = 1e-12
       printf "%s %s %.4f\n", $1, $2, sqrt(-2 * log(u)) * cos(6.283185307 * v) }' perf.fam >q.txt
awk 'BEGIN { srand(11); print "ped id c" } { printf "%s %s %.4f\n", $1, $2, rand() * 10 }' perf.fam >c.txt
awk 'NR > 1' q.txt >q.pheno
awk '{ print $1, $2, ($3 > 0 ? 2 : 1) }' q.pheno >qcase.pheno
awk 'NR > 1' c.txt >c.cov
head -n "${SUBSET:-5000}" perf.bim | awk '{ print $2 }' >subset.txt
plink1.9 --bfile perf --extract subset.txt --make-bed --out sub >/dev/null 2>&1
have_plink2=0
command -v plink2 >/dev/null 2>&1 && have_plink2=1

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else print v[int((NR + 1) / 2)] }'; }
# One timed whole process: "<elapsed> <cpu> <peak KB>" appended to $1.
timed() {
  local times=$1
  shift
  if /usr/bin/time -f '%e %U %S %M' -o time.txt "$@" >out.txt 2>&1; then
    tail -1 time.txt | awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }' >>"$times"
  fi
}
# "<elapsed> <cpu> <MiB>": the medians of a file of timed lines.
medians() {
  if [ ! -s "$1" ]; then echo "- - -"; return; fi
  echo "$(cut -d' ' -f1 "$1" | median) $(cut -d' ' -f2 "$1" | median) \
$(awk '{ print int($3 / 1024 + 0.5) }' "$1" | median)"
}
at_most() { [ "$2" = - ] || [ "$(echo "$1 <= $2" | bc -l)" = 1 ]; }
# kindrova's time over a peer's, "-" without both.
ratio() { if [ "$1" = - ] || [ "$2" = - ]; then echo -; else awk -v a="$1" -v b="$2" 'BEGIN { printf("%.2f", (b > 0) ? a / b : 0) }'; fi; }

head_of() { printf '%s\n' "rea pli $1" "set loc q q" "mer q q.txt" "set loc c q" "mer c c.txt"; }
printf '%-20s %22s %22s %22s %5s %5s  %s\n' line "kindrova (s cpu MiB)" "plink1.9" "plink2" /p1.9 /p2 goal
for line in $lines; do
  p1="" p2="" set=perf
  case $line in
    linear) label="ass q snp" cmd="ass q snp"
      p1="--linear --pheno q.pheno" p2="--glm allow-no-covars --pheno q.pheno" ;;
    logistic) label="ass trait snp" cmd="ass trait snp"
      p1="--logistic beta" p2="--glm allow-no-covars" ;;
    dichotomy) label="ass q > 0 snp" cmd="ass q > 0 snp"
      p1="--logistic beta --pheno qcase.pheno" p2="--glm allow-no-covars --pheno qcase.pheno" ;;
    lincov) label="ass q cov c snp" cmd="ass q cov c snp"
      p1="--linear --pheno q.pheno --covar c.cov" p2="--glm --pheno q.pheno --covar c.cov" ;;
    logcov) label="ass trait cov c snp" cmd="ass trait cov c snp"
      p1="--logistic beta --covar c.cov" p2="--glm --covar c.cov" ;;
    mc) label="ass trait snp MC" cmd="ass trait snp" set=sub p1="--logistic perm" ;;
    *) echo "unknown line $line" >&2; continue ;;
  esac
  { head_of "$set"; [ "$line" = mc ] || echo "set ite 0"; echo "$cmd"; echo quit; } >k.in
  : >k.times; : >p1.times; : >p2.times
  for ((r = 1; r <= runs; ++r)); do
    timed k.times "$prog" k.in
    grep -q '^ERROR' out.txt && echo "$line: kindrova printed an ERROR line" >&2
    # shellcheck disable=SC2086
    timed p1.times plink1.9 --bfile $set $p1 --allow-no-sex --out p1
    # shellcheck disable=SC2086
    [ -n "$p2" ] && [ $have_plink2 = 1 ] && timed p2.times plink2 --bfile $set $p2 --out p2
  done
  read -r ke kc km <<<"$(medians k.times)"
  read -r ae ac am <<<"$(medians p1.times)"
  read -r be bc bm <<<"$(medians p2.times)"
  goal=met
  if [ "$ke" = - ]; then
    goal=FAILED
  else
    at_most "$ke" "$ae" || goal=MISSED
    at_most "$ke" "$be" || goal=MISSED
  fi
  printf '%-20s %8s %6s %6s %8s %6s %6s %8s %6s %6s %5s %5s  %s\n' "$label" "$ke" "$kc" "$km" "$ae" "$ac" "$am" \
    "$be" "$bc" "$bm" "$(ratio "$ke" "$ae")" "$(ratio "$ke" "$be")" "$goal"
done
