#!/usr/bin/env bash
# The per-marker regression scans against the peers, each a whole process
# on the same PLINK binary fileset (the benchmark set of make_perf.py:
# 2,000 people x 50,000 SNPs; the .fam phenotype is the trait `trait`):
#   ass q snp       linear regression of a quantitative trait q on each
#                   SNP's allele count       plink1.9 --linear (plink2 --glm)
#   ass trait snp   logistic regression of the affection status
#                                            plink1.9 --logistic beta (plink2 --glm)
#   ass q > 0 snp   logistic regression of the cases q > 0 makes
#                                            the same, on that case status
# Every kindrova session is `rea pli perf`, then `set ite 0` (no
# gene-dropping replicates); q (normal values, seeded) is written once
# beside the fileset's copy and merged with `set loc q q` and `mer q q.txt`;
# the peers read the same values with --pheno.  Each line runs RUNS times,
# the programs in turn; printed are the medians of the elapsed seconds, the
# ratio kindrova / plink1.9 and whether the line meets its goal (at most
# plink1.9's time).  plink2's times are there for the record.
#
#   usage: bash bench/regression_scans.sh [path/to/kindrova]
#   FILESET=<dir>  the fileset (perf.bed, perf.bim, perf.fam); default
#                  /work/perfdata/default
#   DATA=<dir>     scratch folder (default /tmp/kindrova_regression_bench)
#   RUNS           runs of each side (default 3)
set -euo pipefail
prog=$(realpath "${1:-build/kindrova}")
fileset=${FILESET:-/work/perfdata/default}
data=${DATA:-/tmp/kindrova_regression_bench}
runs=${RUNS:-3}
mkdir -p "$data"
cd "$data"
for f in perf.bed perf.bim perf.fam; do ln -sf "$fileset/$f" "$f"; done
awk 'BEGIN { srand(7); print "ped id q" }
     { u = rand(); v = rand(); if (u < 1e-12) u = 1e-12
       printf "%s %s %.4f\n", $1, $2, sqrt(-2 * log(u)) * cos(6.283185307 * v) }' perf.fam >q.txt
awk 'NR > 1' q.txt >q.pheno
awk '{ print $1, $2, ($3 > 0 ? 2 : 1) }' q.pheno >qcase.pheno
printf '%s\n' "rea pli perf" "set loc q q" "mer q q.txt" "set ite 0" "ass q snp" quit >linear.in
printf '%s\n' "rea pli perf" "set ite 0" "ass trait snp" quit >logistic.in
printf '%s\n' "rea pli perf" "set loc q q" "mer q q.txt" "set ite 0" "ass q > 0 snp" quit >dichotomy.in
have_plink2=0
command -v plink2 >/dev/null 2>&1 && have_plink2=1

# elapsed seconds of one run of the command
elapsed() {
  local t0 t1
  t0=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || return 1
  t1=$(date +%s.%N)
  echo "$t1 - $t0" | bc -l
}
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else printf "%.2f\n", v[int((NR + 1) / 2)] }'; }

line() {
  local label=$1 script=$2 p1=$3 p2=$4
  : >k.t; : >p1.t; : >p2.t
  for ((r = 1; r <= runs; r++)); do
    elapsed "$prog" "$script" >>k.t
    # shellcheck disable=SC2086
    elapsed plink1.9 --bfile perf $p1 --allow-no-sex --out p1 >>p1.t || true
    # shellcheck disable=SC2086
    [[ $have_plink2 == 1 ]] && { elapsed plink2 --bfile perf $p2 --out p2 >>p2.t || true; }
  done
  local k p q
  k=$(median <k.t)
  p=$(median <p1.t)
  q=$(median <p2.t)
  local ratio goal
  ratio=$(echo "scale=2; $k / $p" | bc -l)
  goal=$(echo "$k <= $p" | bc -l)
  [[ $goal == 1 ]] && goal=met || goal=MISSED
  printf '%-16s %9s %9s %9s %7s  %s\n' "$label" "$k" "$p" "$q" "$ratio" "$goal"
}

printf '%-16s %9s %9s %9s %7s  %s\n' "line" "kindrova" "plink1.9" "plink2" "ratio" "goal"
line "ass q snp" linear.in "--linear --pheno q.pheno" "--glm allow-no-covars --pheno q.pheno"
line "ass trait snp" logistic.in "--logistic beta" "--glm allow-no-covars"
line "ass q > 0 snp" dichotomy.in "--logistic beta --pheno qcase.pheno" "--glm allow-no-covars --pheno qcase.pheno"
