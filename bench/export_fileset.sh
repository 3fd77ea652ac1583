#!/usr/bin/env bash
# The export writers against the peers, each a whole process on the same
# PLINK fileset (the benchmark set of make_perf.py, in two shapes: 500
# families = 2,000 people x 50,000 SNPs, and 5,000 families = 20,000
# people x 5,000 SNPs):
#   wripli   `rea pli perf` + `wri pli out`      plink1.9/plink2 --make-bed
#   wrivcf   `rea pli perf` + `wri vcf out.vcf`  plink1.9 --recode vcf (plink2 --export vcf)
#   wridos   `rea pli perf` + `wri dos out.dos`  plink1.9 --recode A (plink2 --export A)
# Each line runs RUNS times (default 5), the three programs in turn, each
# writing over its files of the run before (as a user who writes again
# would); printed are the medians of the elapsed and of the CPU (user +
# system) seconds, kindrova's median peak memory (/usr/bin/time), the
# ratios of kindrova's elapsed time to plink1.9's and plink2's and whether
# the line meets its goal: elapsed at most both peers', peak memory at most
# twice the .bed plus 40 MiB.  The machine may be shared: the medians and
# the CPU seconds are the figures to go by.
# With REFERENCE set, each line's written files are compared, byte for
# byte, with those the REFERENCE build writes ("same" or "DIFFERS"; the VCF
# file's date line aside).  The written .bed is checked against the peer's
# for the same genotypes (plink1.9 --bmerge ... --merge-mode 6).
#   usage: bash bench/export_fileset.sh [path/to/kindrova]
#   FILESET="<dir> ..."  filesets (perf.bed/.bim/.fam) to time; by default
#                  the two shapes in $DATA/default and $DATA/wide, made once
#                  with make_perf.py
#   DATA=<dir>     where made filesets are kept (default /tmp/kindrova_bench)
#   MAKE_PERF      the generator (default shared/bench/make_perf.py beside
#                  the repository)
#   LINES          of: wripli wrivcf wridos (default all)
#   REFERENCE      an earlier build of kindrova to compare the files with
# Not run by `make test`.  Needs plink1.9 (plink2 for its column).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
prog=$(realpath -m "${1:-$here/build/kindrova}")
RUNS=${RUNS:-5}
DATA=${DATA:-/tmp/kindrova_bench}
LINES=${LINES:-wripli wrivcf wridos}
maker=${MAKE_PERF:-}
if [[ -z $maker ]]; then
  for m in "$here/../shared/bench/make_perf.py" "$here/../../shared/bench/make_perf.py"; do
    [[ -f $m ]] && maker=$(realpath "$m") && break
  done
fi
[[ -n ${REFERENCE:-} ]] && REFERENCE=$(realpath -m "$REFERENCE")
[[ -x $prog ]] || { echo "ERROR: no kindrova at $prog (build it first)." >&2; exit 1; }
[[ -z ${REFERENCE:-} || -x $REFERENCE ]] || { echo "ERROR: no REFERENCE build at $REFERENCE." >&2; exit 1; }
command -v plink1.9 >/dev/null || { echo "ERROR: plink1.9 is not installed: nothing to compare with." >&2; exit 1; }
have_plink2=$(command -v plink2 >/dev/null && echo 1 || echo 0)
[[ $have_plink2 == 1 ]] || echo "NOTE: plink2 is not installed: its column is left out."

sets=()
if [[ -n ${FILESET:-} ]]; then
  for d in $FILESET; do sets+=("$(realpath "$d")"); done
else
  for shape in "default:" "wide:--families 5000 --snps 5000"; do
    dir=$DATA/${shape%%:*}
    if [[ ! -f $dir/perf.bed || ! -f $dir/perf.bim || ! -f $dir/perf.fam ]]; then
      [[ -n $maker ]] || { echo "ERROR: make_perf.py not found (set MAKE_PERF, or FILESET)." >&2; exit 1; }
      echo "Making the fileset in $dir (once) ..."
      mkdir -p "$dir"
      # shellcheck disable=SC2086
      python3 "$maker" "$dir" ${shape#*:} >/dev/null
    fi
    sets+=("$dir")
  done
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else print v[int((NR + 1) / 2)] }'; }
# One timed whole process: "<elapsed> <cpu> <peak KB>" appended to the file
# named first; false when it failed.
timed() {
  local times=$1
  shift
  /usr/bin/time -f '%e %U %S %M' -o time.txt "$@" >run.out 2>&1 || return 1
  tail -1 time.txt | awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }' >>"$times"
}
# The medians of a times file as "<elapsed> <cpu> <MiB>", or "- - -".
medians() {
  if [[ ! -s $1 ]]; then
    echo "- - -"
    return
  fi
  echo "$(cut -d' ' -f1 "$1" | median) $(cut -d' ' -f2 "$1" | median) \
$(awk '{ printf "%.1f\n", $3 / 1024 }' "$1" | median)"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == "-" || a == "-" || b + 0 == 0) print "-"; else printf "%.2f\n", a / b }'; }
# Whether two written files are the same, a VCF file's date line aside.
same_file() {
  cmp -s "$1" "$2" && return 0
  [[ $1 == *.vcf ]] && cmp -s <(grep -v '^##filedate=' "$1") <(grep -v '^##filedate=' "$2")
}

printf '%-7s %-7s %20s %13s %13s %6s %6s %6s %s\n' shape line "kindrova el/cpu/MiB" "plink1.9" "plink2" "/p1" "/p2" "MiB<=" "goal"
for set in "${sets[@]}"; do
  shape=$(basename "$set")
  dir=$work/$shape
  mkdir -p "$dir/ref"
  cp "$set"/perf.bed "$set"/perf.bim "$set"/perf.fam "$dir"/
  ln -s ../perf.bed ../perf.bim ../perf.fam "$dir/ref"/
  cd "$dir"
  printf 'rea pli perf\nwri pli out\n' >wripli.in
  printf 'rea pli perf\nwri vcf out.vcf\n' >wrivcf.in
  printf 'rea pli perf\nwri dos out.dos\n' >wridos.in
  bed=$(stat -c %s perf.bed)
  limit=$(awk -v b="$bed" 'BEGIN { printf "%.1f\n", 2 * b / 1048576 + 40 }')
  for line in $LINES; do
    case $line in
      wripli) p1="--make-bed --out p1" p2="--make-bed --out p2" files="out.bed out.bim out.fam" ;;
      wrivcf) p1="--recode vcf --out v1" p2="--export vcf --out v2" files="out.vcf" ;;
      wridos) p1="--recode A --out d1" p2="--export A --out d2" files="out.dos" ;;
      *) echo "ERROR: no line $line." >&2; exit 1 ;;
    esac
    : >k.times
    : >p1.times
    : >p2.times
    state=""
    for ((r = 1; r <= RUNS; r++)); do
      timed k.times "$prog" "$line.in" && ! grep -q '^ERROR' run.out || state=ERROR
      # shellcheck disable=SC2086
      timed p1.times plink1.9 --bfile perf $p1 || true
      # shellcheck disable=SC2086
      [[ $have_plink2 == 0 ]] || timed p2.times plink2 --bfile perf $p2 || true
    done
    read -r ke kc km < <(medians k.times)
    read -r pe pc _ < <(medians p1.times)
    read -r qe qc _ < <(medians p2.times)
    if [[ -z $state ]]; then
      state=$(awk -v k="$ke" -v p="$pe" -v q="$qe" -v m="$km" -v l="$limit" \
        'BEGIN { print (k <= p && (q == "-" || k <= q) && m <= l ? "met" : "missed") }')
    fi
    if [[ -n ${REFERENCE:-} ]]; then
      (cd ref && "$REFERENCE" "../$line.in" >/dev/null 2>&1) || true
      verdict=same
      for f in $files; do same_file "$f" "ref/$f" || verdict=DIFFERS; done
      state="$state, $verdict"
    fi
    printf '%-7s %-7s %20s %13s %13s %6s %6s %6s %s\n' "$shape" "$line" "$ke/$kc/$km" "$pe/$pc" "$qe/$qc" \
      "$(ratio "$ke" "$pe")" "$(ratio "$ke" "$qe")" "$limit" "$state"
    rm -f ref/out.* v1.vcf v2.vcf d1.raw d2.raw
  done
  # The same genotypes as the peer's copy, allele by allele.
  if [[ " $LINES " == *" wripli "* ]]; then
    plink1.9 --bfile out --bmerge p1 --merge-mode 6 --out check >/dev/null 2>&1 || true
    grep -h 'overlapping calls' check.log 2>/dev/null | head -1 | sed "s/^/$shape: /" || true
  fi
  cd "$work"
  rm -rf "$dir"
done
