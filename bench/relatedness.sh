#!/usr/bin/env bash
# Marker relatedness against the peers, whole processes side by side, one
# run each, on the PLINK fileset of make_perf.py (2,000 people x 50,000
# SNPs by default):
#   ibs            IBS sharing of every pair      plink1.9 --genome
#   ibs kin fou    EM estimates of k0, k1, k2 for every pair of founders
#                                                 plink1.9 --genome --filter-founders
#   mds a1 a2      scaling of the IBS sharing     plink1.9 --cluster --mds-plot 2
# beside them, for the record, plink2 --make-king-table and --pca 2.
# Every kindrova session begins `rea pli perf` and `set out -1`; its pair
# list goes to a scratch file, as the peers' do.  Printed: elapsed seconds,
# the ratio kindrova / plink1.9 and whether the line meets its goal (at
# most plink1.9's time; twice it for `ibs kin fou`, an EM per pair), then
# the CPU seconds (user + system) of kindrova and plink1.9.
#
#   usage: bash bench/relatedness.sh [path/to/kindrova]
#   FILESET=<dir>  the fileset (perf.bed, .bim, .fam); default
#                  /work/perfdata/default, else made once in $DATA
#   DATA=<dir>     where a made fileset is kept (default /tmp/kindrova_bench)
#   MAKE_PERF      the generator (default shared/bench/make_perf.py beside
#                  the repository)
#   LINES          of: ibs kin mds (default all)
#   FOUNDERS=<n>   `ibs kin fou` and its peer on the first n founders only
#                  (`sel` of the pedigrees holding them, --keep for plink):
#                  the EM costs far more per pair than the peers' moments
# Not run by `make test`.  Needs plink1.9 (plink2 for its columns).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
prog=$(realpath -m "${1:-$here/build/kindrova}")
DATA=${DATA:-/tmp/kindrova_bench}
LINES=${LINES:-ibs kin mds}
[[ -x $prog ]] || { echo "ERROR: no kindrova at $prog (build it first)." >&2; exit 1; }
command -v plink1.9 >/dev/null || { echo "ERROR: plink1.9 is not installed: nothing to compare with." >&2; exit 1; }
have_plink2=$(command -v plink2 >/dev/null && echo 1 || echo 0)

set_dir=${FILESET:-}
if [[ -z $set_dir ]]; then
  if [[ -f /work/perfdata/default/perf.bed ]]; then
    set_dir=/work/perfdata/default
  else
    maker=${MAKE_PERF:-}
    for m in "$here/../shared/bench/make_perf.py" "$here/../../shared/bench/make_perf.py"; do
      [[ -z $maker && -f $m ]] && maker=$(realpath "$m")
    done
    [[ -n $maker ]] || { echo "ERROR: make_perf.py not found (set MAKE_PERF, or FILESET)." >&2; exit 1; }
    set_dir=$DATA/default
    if [[ ! -f $set_dir/perf.bed ]]; then
      mkdir -p "$set_dir"
      python3 "$maker" "$set_dir" >/dev/null
    fi
  fi
fi
set_dir=$(realpath "$set_dir")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
for f in bed bim fam; do ln -s "$set_dir/perf.$f" "perf.$f"; done

# Elapsed seconds of one whole process (its output to $work/out.*); its
# CPU seconds then in cpu.<name>.
elapsed() {
  local name=$1
  shift
  /usr/bin/time -f '%e %U %S' -o "time.$name" "$@" >"out.$name" 2>&1 || { echo "-"; return; }
  awk '{ printf "%.2f\n", $2 + $3 }' "time.$name" >"cpu.$name"
  cut -d' ' -f1 "time.$name"
}
cpu() { cat "cpu.$1" 2>/dev/null || echo "-"; }

kindrova() {
  local name=$1
  shift
  { echo "rea pli perf"; echo "set out -1"; printf '%s\n' "$@"; } >"$name.in"
  elapsed "$name" "$prog" "$name.in"
}

line() {  # label, kindrova seconds, plink1.9 seconds, plink2 seconds, plink2 job, goal ratio, kindrova and plink1.9 job names
  local ratio goal
  ratio=$(awk -v a="$2" -v b="$3" 'BEGIN { if (b + 0 > 0 && a != "-") printf "%.2f", a / b; else print "-" }')
  goal=$(awk -v r="$ratio" -v g="$6" 'BEGIN { if (r == "-") print "-"; else print (r + 0 <= g ? "met" : "NOT met") }')
  printf '%-14s %9s %9s %6s  %-8s %9s (%s)  cpu %s %s\n' "$1" "$2" "$3" "$ratio" "$goal" "$4" "$5" "$(cpu "$7")" "$(cpu "$8")"
}

keep=()
founders_note=""
if [[ -n ${FOUNDERS:-} ]]; then
  # The first FOUNDERS founders of the .fam, and the pedigrees holding them.
  awk -v n="$FOUNDERS" '$3 == "0" && $4 == "0" && c < n { print $1, $2; c++ }' perf.fam >keep.txt
  awk '{ print $1 }' keep.txt | sort -u >peds.txt
  keep=(--keep keep.txt)
  founders_note=" (first $FOUNDERS founders)"
fi

printf '%-14s %9s %9s %6s  %-8s %9s\n' "line" "kindrova" "plink1.9" "ratio" "goal" "plink2"
for l in $LINES; do
  case $l in
    ibs)
      k=$(kindrova ibs "out ibs.txt" "ibs")
      p=$(elapsed p_ibs plink1.9 --bfile perf --genome --out p_ibs)
      q="-"
      [[ $have_plink2 == 1 ]] && q=$(elapsed q_king plink2 --bfile perf --make-king-table --out q_king)
      line "ibs" "$k" "$p" "$q" "plink2 --make-king-table" 1 ibs p_ibs
      ;;
    kin)
      if [[ -n ${FOUNDERS:-} ]]; then
        # Only the founders kept: the pedigrees holding them, and among
        # those only the founders, which the command takes anyway.
        sel=$(awk '{ printf "%s ", $1 }' peds.txt)
        k=$(kindrova kin "sel ped $sel" "out kin.txt" "ibs kin fou")
      else
        k=$(kindrova kin "out kin.txt" "ibs kin fou")
      fi
      p=$(elapsed p_kin plink1.9 --bfile perf --genome --filter-founders "${keep[@]}" --out p_kin)
      line "ibs kin fou" "$k" "$p" "-" "none$founders_note" 2 kin p_kin
      ;;
    mds)
      k=$(kindrova mds "set loc a1 q" "set loc a2 q" "mds a1 a2")
      p=$(elapsed p_mds plink1.9 --bfile perf --cluster --mds-plot 2 --out p_mds)
      q="-"
      [[ $have_plink2 == 1 ]] && q=$(elapsed q_pca plink2 --bfile perf --pca 2 --out q_pca)
      line "mds a1 a2" "$k" "$p" "$q" "plink2 --pca 2" 1 mds p_mds
      ;;
    *) echo "NOTE: no line $l." ;;
  esac
done
