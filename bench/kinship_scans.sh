#!/usr/bin/env bash
# The kinship-corrected scans against the peers, whole processes side by
# side on a PLINK binary fileset (the benchmark set of make_perf.py: 500
# families = 2,000 people x 50,000 SNPs; the .fam phenotype is the trait
# `trait`).
#
# Lines:
#   mql           `mql trait` (MQLS with each pedigree's own matrix)
#                 against plink1.9 --model (goal: at most its elapsed time);
#                 plink2 --glm allow-no-covars beside it for the record
#   mqlkin        `set kin A` then `mql trait kin G` (one matrix over the
#                 whole sample), timed alone on SNPS SNPs of the set (default
#                 20, plink1.9 --thin-count): the typed set differs from SNP
#                 to SNP, each inverse updated from the one before
#   mqlgrm        `mql trait kin G` with a dense matrix: the genomic matrix
#                 of all the set's SNPs (made once, outside the timing, by
#                 `set kin G` and `wri grm`) read by `rea grm` over GRM_SNPS
#                 SNPs of the set (default 2,000): goal under a minute
# Each line runs RUNS times (default 3); printed are the medians of the
# elapsed and CPU seconds and of the peak memory.
#
#   usage: bash bench/kinship_scans.sh [path/to/kindrova]
#   FILESET=<dir>  the fileset folder (default /work/perfdata/default)
#   RUNS           runs of each side (default 3)
#   SNPS           SNPs of the mqlkin line (default 20)
#   GRM_SNPS       SNPs of the mqlgrm line (default 2000)
#   LINES          of: mql mqlkin mqlgrm (default all)
set -u
prog=$(realpath "${1:-build/kindrova}")
fileset=${FILESET:-/work/perfdata/default}
runs=${RUNS:-3}
lines=${LINES:-"mql mqlkin mqlgrm"}
work=$(mktemp -d /tmp/kv_kinbench.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
for f in bed bim fam; do ln -s "$fileset/perf.$f" "perf.$f"; done
plink1.9 --bfile perf --thin-count "${SNPS:-20}" --seed 1 --make-bed --out few >/dev/null 2>&1
case " $lines " in
  *" mqlgrm "*)
    plink1.9 --bfile perf --thin-count "${GRM_SNPS:-2000}" --seed 1 --make-bed --out grmfew >/dev/null 2>&1
    printf 'rea pli perf\nset kin G\nwri grm g\nqui\n' >g.in
    "$prog" g.in >g.out 2>&1 || echo "the genomic matrix could not be made" >&2
    ;;
esac

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else print v[int((NR + 1) / 2)] }'; }
# One timed whole process: "<elapsed> <cpu> <peak KB>" appended to $1.
timed() {
  local times=$1 out=$2
  shift 2
  if /usr/bin/time -f '%e %U %S %M' -o time.txt "$@" >"$out" 2>&1; then
    tail -1 time.txt | awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }' >>"$times"
  fi
}
medians() {
  if [ ! -s "$1" ]; then echo "- - -"; return; fi
  echo "$(cut -d' ' -f1 "$1" | median) $(cut -d' ' -f2 "$1" | median) \
$(awk '{ print int($3 / 1024 + 0.5) }' "$1" | median)"
}

printf '%-8s %24s %24s %24s\n' line "kindrova (s, cpu, MiB)" "plink1.9" "plink2"
for line in $lines; do
  : >k.times; : >p1.times; : >p2.times
  case $line in
    mql) printf 'rea pli perf\nmql trait\nqui\n' >k.in ;;
    mqlkin) printf 'rea pli few\nset kin A\nmql trait kin G\nqui\n' >k.in ;;
    mqlgrm) printf 'rea pli grmfew\nrea grm g\nmql trait kin G\nqui\n' >k.in ;;
    *) echo "unknown line $line" >&2; continue ;;
  esac
  for ((r = 1; r <= runs; ++r)); do
    timed k.times k.out "$prog" k.in
    if grep -q '^ERROR' k.out; then echo "$line: kindrova printed an ERROR line" >&2; fi
    if [ "$line" = mql ]; then
      timed p1.times p1.log plink1.9 --bfile perf --model --allow-no-sex --out p1
      timed p2.times p2.log plink2 --bfile perf --glm allow-no-covars --out p2
    fi
  done
  printf '%-8s %24s %24s %24s\n' "$line" "$(medians k.times)" "$(medians p1.times)" "$(medians p2.times)"
done
