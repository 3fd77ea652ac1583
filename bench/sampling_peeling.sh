#!/usr/bin/env bash
# The peeling, sampler and two-point lod commands at scale, each line a
# whole process of the program, timed with /usr/bin/time.  No peer computes
# these: only our own figures are printed.
#
# The lines:
#   rea ped + run      the pedigree file alone: `set loc m1 m`, `set loc m2 m`,
#                      `rea ped peds.txt`, `run` (every pedigree line below
#                      begins with these and `set see 11 22 33`)
#   pee m1             the iterative peeling likelihood of marker m1
#   gpe m1 mcmc        the sampler's genotype probabilities of m1
#   ibd m1             the sampler's IBD sharing at m1
#   lod m1 m2          the two-point lod scores of m1 against m2 at the
#                      11 recombination fractions of the grid, on the first
#                      LOD_PEDIGREES pedigrees of the file (all 500 by
#                      default): the joint peeling over phased genotypes
#                      of two 10-allele markers, up to 10,000 per member
#   rea pli            the PLINK fileset alone: `rea pli perf`
#   gpe <snp> d, 5000  `rea pli perf`, `set loc d q`, then one `gpe <snp> d`
#                      per SNP for the first 5,000 SNPs of the .bim: the
#                      genotype probabilities and the allele dose written
#                      into the trait d, SNP after SNP
# The pedigree file holds 500 three-generation pedigrees (four
# grandparents, two parents, three children; some members untyped) with
# two markers of 10 alleles each, transmitted by Mendel's law with
# recombination 0.1 between them, made once with make_pedigrees.py
# beside this script (fixed seed).
# Printed per line: the medians over RUNS runs of the elapsed and the CPU
# (user + system) seconds and of the peak memory in MiB.  A session that
# fails or prints an ERROR line shows "ERROR" after its figures.
#
#   usage: bash bench/sampling_peeling.sh [path/to/kindrova]
#   RUNS        runs of each line (default 3)
#   DATA=<dir>  where the pedigree file is made once (default
#               /tmp/kindrova_bench/pedigrees)
#   FILESET     the folder of perf.bed, perf.bim, perf.fam (default
#               /work/perfdata/default), needed by the lines pli and dose
#               only; nothing is written there
#   SNPS        SNPs for the dose line (default 5000)
#   LOD_PEDIGREES  pedigrees for the lod line (default 500: all)
#   LINES       the lines to time, of: run pee gpemcmc ibd lod pli dose
#               (default all)
#   KEEP=<dir>  keep each line's output there
# Not run by `make test`.  Needs python3.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
prog=$(realpath -m "${1:-$here/build/kindrova}")
RUNS=${RUNS:-3}
DATA=${DATA:-/tmp/kindrova_bench/pedigrees}
FILESET=${FILESET:-/work/perfdata/default}
SNPS=${SNPS:-5000}
LOD_PEDIGREES=${LOD_PEDIGREES:-500}
LINES=${LINES:-run pee gpemcmc ibd lod pli dose}
[[ -n ${KEEP:-} ]] && mkdir -p "$KEEP" && KEEP=$(realpath "$KEEP")

wanted() { [[ " $LINES " == *" $1 "* ]]; }
fileset=no
if wanted pli || wanted dose; then fileset=yes; fi

[[ -x $prog ]] || { echo "ERROR: no kindrova at $prog (build it first)." >&2; exit 1; }
if [[ $fileset == yes ]]; then
  for f in bed bim fam; do
    [[ -f $FILESET/perf.$f ]] || { echo "ERROR: $FILESET/perf.$f not found (set FILESET)." >&2; exit 1; }
  done
  FILESET=$(realpath "$FILESET")
fi

mkdir -p "$DATA"
DATA=$(realpath "$DATA")
if [[ ! -f $DATA/peds.txt ]]; then
  echo "Making the pedigrees in $DATA (once) ..."
  python3 "$here/bench/make_pedigrees.py" "$DATA/peds.txt" --pedigrees 500 --markers 2 --alleles 10
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
ln -s "$DATA/peds.txt" peds.txt
# The first LOD_PEDIGREES pedigrees, for the lod line.
awk -v n="$LOD_PEDIGREES" '/^#/ { print; next } $1 != last { last = $1; k++ } k <= n' peds.txt >lodpeds.txt
lodpeds=$(awk '!/^#/ { print $1 }' lodpeds.txt | sort -u | wc -l)
if [[ $fileset == yes ]]; then
  for f in bed bim fam; do ln -s "$FILESET/perf.$f" "perf.$f"; done
else
  : >perf.bim
  : >perf.fam
fi

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else print v[int((NR + 1) / 2)] }'; }

session() {
  local name=$1
  shift
  printf '%s\n' "$@" quit >"$name.in"
}

# bench <label> <session name>: RUNS timed runs, then one line of medians.
bench() {
  local label=$1 name=$2 r failed=""
  : >times.txt
  for ((r = 1; r <= RUNS; r++)); do
    if /usr/bin/time -f '%e %U %S %M' -o time.txt "$prog" "$name.in" >"$name.out" 2>&1; then
      tail -1 time.txt | awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }' >>times.txt
    else
      failed=ERROR
    fi
    grep -q '^ERROR' "$name.out" && failed=ERROR
  done
  [[ -n ${KEEP:-} ]] && cp "$name.out" "$KEEP/$name.out"
  local e=- c=- m=-
  if [[ -s times.txt ]]; then
    e=$(cut -d' ' -f1 times.txt | median)
    c=$(cut -d' ' -f2 times.txt | median)
    m=$(awk '{ print int($3 / 1024 + 0.5) }' times.txt | median)
  fi
  printf "%-22s %8s %8s %6s  %s\n" "$label" "$e" "$c" "$m" "$failed"
}

start=("set loc m1 m" "set loc m2 m" "rea ped peds.txt" "set see 11 22 33" "run")
session run "${start[@]}"
session pee "${start[@]}" "pee m1"
session gpemcmc "${start[@]}" "gpe m1 mcmc"
session ibd "${start[@]}" "ibd m1"
session lod "${start[@]/peds.txt/lodpeds.txt}" "lod m1 m2"
session pli "rea pli perf"
{
  printf '%s\n' "rea pli perf" "set loc d q"
  awk -v n="$SNPS" 'NR <= n { print "gpe " $2 " d" }' perf.bim
  echo quit
} >dose.in
snps=$(awk -v n="$SNPS" 'END { print (NR < n) ? NR : n }' perf.bim)

about="no fileset"
[[ $fileset == yes ]] && about="$FILESET: $(wc -l <perf.fam) people, $snps SNPs dosed"
echo "== $(grep -c -v '^#' peds.txt) pedigree members in $(awk '!/^#/ { print $1 }' peds.txt | sort -u | wc -l)" \
  "pedigrees; $about; medians of $RUNS runs"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) CPUs"
printf "%-22s %8s %8s %6s\n" "line" "s" "cpu" "MiB"
wanted run && bench "rea ped + run" run
wanted pee && bench "pee m1" pee
wanted gpemcmc && bench "gpe m1 mcmc" gpemcmc
wanted ibd && bench "ibd m1" ibd
wanted lod && bench "lod m1 m2, $lodpeds peds" lod
wanted pli && bench "rea pli" pli
wanted dose && bench "gpe <snp> d, $snps SNPs" dose
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
