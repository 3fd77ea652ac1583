#!/usr/bin/env bash
# The PLINK road against the peers: every line of the speed table, each one
# a whole process, beside plink1.9 and plink2 doing the same job on the
# same PLINK binary fileset (the benchmark set of make_perf.py, in two
# shapes: 500 families = 2,000 people x 50,000 SNPs, and 5,000 families =
# 20,000 people x 5,000 SNPs; the .fam phenotype is the trait `trait`).
#
# The lines (every kindrova session begins `rea pli perf`, then `set ite 0`):
#   rea pli       the read alone            plink1.9/plink2 --make-bed
#   fre snp                                 --freq
#   hwe                                     --hardy
#   tdt trait                               --tdt (plink2 has none)
#   tab           every locus               --freqx --nonfounders (plink2 --geno-counts)
#   typ trait                               --missing --within <.fam phenotype>
#   dro whe hwe < 0.001                     --hwe 0.001 --hwe-all --make-just-bim
#                                           (plink2 --hwe 0.001 --make-just-pvar)
#   dro whe mis 10                          --missing
#   wri loc bim   the locus file alone      --make-just-bim (plink2 the same)
#   dro whe hwe < 0.001, wri loc bim        --hwe 0.001 --hwe-all --make-just-bim
#                                           (plink2 --hwe 0.001 --make-just-bim)
#   dro whe mis 10, wri loc bim             --geno 0.1 --make-just-bim (plink2
#                                           the same)
#   set chi pea, ass trait   a setting between the read and the scan
#                                           --assoc (plink2 --glm allow-no-covars)
#   pac loc       after `dro whe in` half of the SNPs
#                                           --exclude <the same list> --make-bed
#   swa $A        every SNP's alleles       --a1-allele <every SNP's second allele> --make-bed
#   vcf           the set as a bgzipped VCF with its .tbi: `rea loc vcf`,
#                 `rea vcf`, `mer vcf`      plink1.9/plink2 --vcf ... --make-bed
#                                           (plink2 --threads 1)
#   vcf no index  the same without the .tbi beside the file
#   ass trait     the case-control scan     --assoc (plink2 --glm allow-no-covars)
#   ass trait gen the genotypic scan        --model (plink2 --glm genotypic allow-no-covars)
#   ass q         a quantitative trait q, merged from a table
#                                           --assoc --pheno q (plink2 --glm on q)
#   fst pop       two populations pop, merged from a table
#                                           --fst --within pop (plink2 --fst pop method=wc)
#   hom           every typed person        --hardy --nonfounders
#   str trait pop the scan stratified on pop --mh --within pop (plink2 has no
#                                           --mh: --glm beside it for the record)
#   sdt trait     the sibship disequilibrium scan, reported beside --tdt (no
#                 goal: the two tests differ)
#   mul           homozygosity and F_roh of every person  --het
#   he1 trait     the sib-pair regression scan, beside --tdt for the record
#   he1 trait sim the same with its replicates on 1,000 SNPs (`kee whe eve`
#                 and `und trait` first), beside --tdt of the whole set for
#                 the record
#   asp trait     the affected sib-pair scan, beside --tdt for the record
#   ass trait, Monte Carlo   the default replicates (no `set ite 0`;
#                 `set see 11 22 33`)       --assoc perm (plink2 has none)
#   dis           disequilibrium of adjacent markers
#                                           --r2 --ld-window 2 --ld-window-r2 0
#   dis r2        the r2 matrix of the first 300 SNPs (`kee whe in` them)
#                                           --extract <them> --r2 square
#   dis r2, 2,000 SNPs  the same of the first 2,000
#   dis all       every pair of the first 1,000 SNPs
#                                           --extract <them> --r2 --ld-window 99999
#                                           --ld-window-kb 999999 --ld-window-r2 0
#   kee whe r2 0.8  the r2 thinning         --indep-pairwise 21 1 0.8 (plink2
#                                           the same: the goal)
# q (normal values, seeded) and pop (1 or 2 by the parity of the family's
# number; P1 or P2 for the peers) are made once per fileset beside the
# lists; kindrova reads them with `set loc q q`, `set loc pop c` and
# `mer q pop qpop.txt` after the fileset.
# Each line runs RUNS times, the three programs in turn; printed are the
# medians of the elapsed and of the CPU (user + system) seconds and of the
# peak memory (/usr/bin/time), the ratio kindrova / plink1.9 and whether
# the line meets its goal (elapsed at most plink1.9's; the VCF lines at
# most twice plink2's, the r2 thinning at most plink2's) and whether kindrova's peak memory is within the
# memory goal of a fileset, twice the .bed plus 40 MiB ("mem").  plink2's figures are there for the record.  With
# REFERENCE set, each line's printed results are compared with those of
# that build (elapsed times and scratch file names masked): "same" or
# "DIFFERS".  A kindrova session that prints an ERROR line shows "ERROR"
# there; a peer that fails shows "-".
#
#   usage: bash bench/plink_fileset.sh [path/to/kindrova]
#   FILESET="<dir> ..."  filesets (perf.bed, perf.bim, perf.fam) to time,
#                  e.g. FILESET=/work/perfdata/default; by default the two
#                  shapes in $DATA/default and $DATA/wide, made once with
#                  make_perf.py (the folders bench/main_road.sh uses)
#   DATA=<dir>     where made filesets and the lists, clusters and VCF made
#                  from a fileset are kept (default /tmp/kindrova_bench);
#                  nothing is written into a FILESET folder
#   MAKE_PERF      the generator (default shared/bench/make_perf.py beside
#                  the repository)
#   RUNS           runs of each side (default 5)
#   LINES          the lines to time, of: read fre hwe tdt tab typ drohwe
#                  dromis wribim drohwebim dromisbim pac swa vcf vcfnoidx
#                  assoc setchi model qassoc fst hom str sdt mul he1
#                  he1sim asp assocmc dis disr2 disr2k disall keer2
#                  (default all)
#   REFERENCE      an earlier build of kindrova to compare the results with
#   KEEP=<dir>     keep each line's kindrova output there
# Not run by `make test`.  Needs plink1.9 (and plink2, bgzip and tabix for
# every column and the VCF lines; what is missing is left out).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
prog=$(realpath -m "${1:-$here/build/kindrova}")
RUNS=${RUNS:-5}
DATA=${DATA:-/tmp/kindrova_bench}
LINES=${LINES:-read fre hwe tdt tab typ drohwe dromis wribim drohwebim dromisbim pac swa vcf vcfnoidx assoc setchi model qassoc fst hom str sdt mul he1 he1sim asp assocmc dis disr2 disr2k disall keer2}
maker=${MAKE_PERF:-}
if [[ -z $maker ]]; then
  for m in "$here/../shared/bench/make_perf.py" "$here/../../shared/bench/make_perf.py"; do
    [[ -f $m ]] && maker=$(realpath "$m") && break
  done
fi
[[ -n ${REFERENCE:-} ]] && REFERENCE=$(realpath -m "$REFERENCE")
[[ -n ${KEEP:-} ]] && mkdir -p "$KEEP" && KEEP=$(realpath "$KEEP")

[[ -x $prog ]] || { echo "ERROR: no kindrova at $prog (build it first)." >&2; exit 1; }
[[ -z ${REFERENCE:-} || -x $REFERENCE ]] || { echo "ERROR: no REFERENCE build at $REFERENCE." >&2; exit 1; }
command -v plink1.9 >/dev/null || { echo "ERROR: plink1.9 is not installed: nothing to compare with." >&2; exit 1; }
have_plink2=$(command -v plink2 >/dev/null && echo 1 || echo 0)
have_bgzip=$(command -v bgzip >/dev/null && command -v tabix >/dev/null && echo 1 || echo 0)
[[ $have_plink2 == 1 ]] || echo "NOTE: plink2 is not installed: its column is left out."

mkdir -p "$DATA"
DATA=$(realpath "$DATA")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The filesets: those named, or the two shapes made once.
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

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else print v[int((NR + 1) / 2)] }'; }
# The printed results without the elapsed times and the scratch file names.
mask() {
  sed -E 's/\(([0-9]+\.[0-9]+) s\)/(T s)/; s/^This job has taken.*/TIME/; s/^Job run.*/JOBRUN/;
          s/^\[ *[0-9.]+ s\]$/[T s]/; s/kv-[a-z0-9]+\.dat/kv-X.dat/' "$1"
}

# One timed whole process: "<elapsed> <cpu> <peak KB>" appended to the
# file named first, its output into the second; false when it failed.
timed() {
  local times=$1 out=$2
  shift 2
  if /usr/bin/time -f '%e %U %S %M' -o time.txt "$@" >"$out" 2>&1; then
    tail -1 time.txt | awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }' >>"$times"
    return 0
  fi
  return 1
}

# The medians of a times file as "<elapsed> <cpu> <MiB>", or "- - -".
medians() {
  if [[ ! -s $1 ]]; then
    echo "- - -"
    return
  fi
  echo "$(cut -d' ' -f1 "$1" | median) $(cut -d' ' -f2 "$1" | median) \
$(awk '{ print int($3 / 1024 + 0.5) }' "$1" | median)"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == "-" || a == "-" || b + 0 == 0) print "-"; else printf "%.1f\n", a / b }'; }

# A peer's options with the input first: the fileset, or the VCF for
# options that begin with the word VCF.
input() {
  if [[ $1 == VCF* ]]; then echo "--vcf perf.vcf.gz ${1#VCF}"; else echo "--bfile perf $1"; fi
}

# Why a peer failed, as a line beneath the table's row: its first error.
failure() {
  printf '  NOTE: %s failed: %s\n' "$1" "$(grep -m1 -i '^error' "$2" || tail -1 "$2")"
}

session() {
  local name=$1
  shift
  printf '%s\n' "$@" quit >"$name.in"
}

# bench <label> <kindrova script> <goal: p1, p2 (twice plink2's),
# p2once (plink2's) or rec (none, for the record)> <plink1.9 options>
# <plink2 options>
# (options as one word each, "-" for none; the word "VCF" reads the VCF
# instead of the fileset).
bench() {
  local label=$1 script=$2 goal=$3 p1=$4 p2=$5 r tag=${2%.in}
  : >k.times
  : >p1.times
  : >p2.times
  : >why.txt
  local failed=""
  for ((r = 1; r <= RUNS; r++)); do
    if ! timed k.times "$tag.out" "$prog" "$script" || grep -q '^ERROR' "$tag.out"; then failed=ERROR; fi
    [[ $r == 1 ]] && cp "$tag.out" "$tag.first"
    if [[ $p1 != - ]]; then
      # shellcheck disable=SC2046,SC2086
      timed p1.times p1.log plink1.9 $(input "$p1") --out p1 --allow-no-sex || { : >p1.times; failure plink1.9 p1.log >>why.txt; }
    fi
    if [[ $p2 != - && $have_plink2 == 1 ]]; then
      # shellcheck disable=SC2046,SC2086
      timed p2.times p2.log plink2 $(input "$p2") --out p2 || { : >p2.times; failure plink2 p2.log >>why.txt; }
    fi
  done
  [[ -n ${KEEP:-} ]] && cp "$tag.first" "$KEEP/$setname.$tag.out"
  local same="-"
  if [[ -n $failed ]]; then
    same=ERROR
  elif [[ -n ${REFERENCE:-} ]]; then
    "$REFERENCE" "$script" >"$tag.ref" 2>&1 || true
    if cmp -s <(mask "$tag.ref") <(mask "$tag.first"); then same=same; else same=DIFFERS; fi
  fi
  local k q1 q2
  read -r -a k <<<"$(medians k.times)"
  read -r -a q1 <<<"$(medians p1.times)"
  read -r -a q2 <<<"$(medians p2.times)"
  local re rc met="-" mem="-"
  if [[ ${k[2]} != - ]]; then
    mem=$(awk -v m="${k[2]}" -v b="$bed_mib" 'BEGIN { print (m <= 2 * b + 40) ? "yes" : "no" }')
  fi
  re=$(ratio "${k[0]}" "${q1[0]}")
  rc=$(ratio "${k[1]}" "${q1[1]}")
  if [[ $goal == p1 && ${q1[0]} != - ]]; then
    met=$(awk -v a="${k[0]}" -v b="${q1[0]}" 'BEGIN { print (a <= b) ? "yes" : "no" }')
  elif [[ $goal == p2 && ${q2[0]} != - ]]; then
    met=$(awk -v a="${k[0]}" -v b="${q2[0]}" 'BEGIN { print (a <= 2 * b) ? "yes" : "no" }')
  elif [[ $goal == p2once && ${q2[0]} != - ]]; then
    met=$(awk -v a="${k[0]}" -v b="${q2[0]}" 'BEGIN { print (a <= b) ? "yes" : "no" }')
  fi
  printf "%-22s %6s %6s %5s   %6s %6s %5s   %6s %6s %5s   %5s %5s  %-8s %-4s %-4s %s\n" "$label" \
    "${k[@]}" "${q1[@]}" "${q2[@]}" "$re" "$rc" \
    "$(case $goal in p1) echo '<=1 p1.9' ;; p2) echo '<=2 p2' ;; p2once) echo '<=1 p2' ;; *) echo 'none' ;; esac)" \
    "$met" "$mem" "$same"
  sort -u why.txt
}

wanted() { [[ " $LINES " == *" $1 "* ]]; }

for set in "${sets[@]}"; do
  for f in bed bim fam; do
    [[ -f $set/perf.$f ]] || { echo "ERROR: $set/perf.$f not found." >&2; exit 1; }
  done
  # What the lines read beside the fileset, made once per fileset.
  setname=$(basename "$set")
  derived=$DATA/derived/$(echo "$set" | tr '/' '_')
  mkdir -p "$derived"
  if [[ ! -f $derived/stamp || $(cat "$derived/stamp") != "$(stat -c '%s %Y' "$set/perf.bed")" ||
        ! -f $derived/qpop.txt || ! -f $derived/first300.txt || ! -f $derived/first2000.txt ]]; then
    rm -f "$derived"/*
    awk 'NR % 2 == 0 { print $2 }' "$set/perf.bim" >"$derived/exclude.txt"
    awk '{ print $2, $6 }' "$set/perf.bim" >"$derived/a1.txt"
    awk 'NR <= 300 { print $2 }' "$set/perf.bim" >"$derived/first300.txt"
    awk 'NR <= 1000 { print $2 }' "$set/perf.bim" >"$derived/first1000.txt"
    awk 'NR <= 2000 { print $2 }' "$set/perf.bim" >"$derived/first2000.txt"
    awk '{ print $1, $2, $6 }' "$set/perf.fam" >"$derived/clusters.txt"
    # q by Box-Muller from awk's seeded stream; pop by the family's number.
    awk 'BEGIN { srand(11); print "ped id q pop" }
         { u = 1 - rand(); q = sqrt(-2 * log(u)) * cos(6.283185307179586 * rand()); f = $1
           gsub(/[^0-9]/, "", f); printf "%s %s %.6f %d\n", $1, $2, q, f % 2 + 1 }' \
      "$set/perf.fam" >"$derived/qpop.txt"
    awk 'NR == 1 { print "FID IID q pop"; next } { print $1, $2, $3, "P" $4 }' "$derived/qpop.txt" \
      >"$derived/peers.pheno"
    awk 'NR > 1 { print $1, $2, $4 }' "$derived/peers.pheno" >"$derived/within.txt"
    stat -c '%s %Y' "$set/perf.bed" >"$derived/stamp"
  fi
  if { wanted vcf || wanted vcfnoidx; } && [[ $have_plink2 == 1 && $have_bgzip == 1 && ! -f $derived/perf.vcf.gz.tbi ]]; then
    echo "Writing the fileset as a bgzipped VCF in $derived (once) ..."
    plink2 --bfile "$set/perf" --export vcf bgz --out "$derived/perf" >/dev/null
    tabix -f -p vcf "$derived/perf.vcf.gz"
  fi

  rm -rf "${work:?}"/*
  cd "$work"
  for f in bed bim fam; do ln -s "$set/perf.$f" "perf.$f"; done
  for f in exclude.txt a1.txt first300.txt first1000.txt first2000.txt clusters.txt qpop.txt peers.pheno within.txt perf.vcf.gz perf.vcf.gz.tbi; do
    if [[ -f $derived/$f ]]; then ln -s "$derived/$f" "$f"; fi
  done
  mkdir noidx
  if [[ -f perf.vcf.gz ]]; then ln -s "$derived/perf.vcf.gz" noidx/perf.vcf.gz; fi

  session read "rea pli perf"
  session fre "rea pli perf" "set ite 0" "fre snp"
  session hwe "rea pli perf" "set ite 0" "hwe"
  session tdt "rea pli perf" "set ite 0" "tdt trait"
  session tab "rea pli perf" "set ite 0" "tab"
  session typ "rea pli perf" "set ite 0" "typ trait"
  session drohwe "rea pli perf" "set ite 0" "dro whe hwe < 0.001"
  session dromis "rea pli perf" "set ite 0" "dro whe mis 10"
  session wribim "rea pli perf" "wri loc bim k.bim"
  session drohwebim "rea pli perf" "set ite 0" "dro whe hwe < 0.001" "wri loc bim k.bim"
  session dromisbim "rea pli perf" "set ite 0" "dro whe mis 10" "wri loc bim k.bim"
  session pac "rea pli perf" "set ite 0" "dro whe in exclude.txt" "pac loc"
  session swa "rea pli perf" "set ite 0" "swa \$A"
  session vcf "rea loc vcf perf.vcf.gz" "rea vcf perf.vcf.gz ped_id" "mer vcf perf.vcf.gz ped"
  session vcfnoidx "rea loc vcf noidx/perf.vcf.gz" "rea vcf noidx/perf.vcf.gz ped_id" \
    "mer vcf noidx/perf.vcf.gz ped"
  traits=("set loc q q" "set loc pop c" "mer q pop qpop.txt")
  session assoc "rea pli perf" "set ite 0" "ass trait"
  session setchi "rea pli perf" "set ite 0" "set chi pea" "ass trait"
  session model "rea pli perf" "set ite 0" "ass trait gen"
  session qassoc "rea pli perf" "${traits[@]}" "set ite 0" "ass q"
  session fst "rea pli perf" "${traits[@]}" "set ite 0" "fst pop"
  session hom "rea pli perf" "set ite 0" "hom"
  session str "rea pli perf" "${traits[@]}" "set ite 0" "str trait pop"
  session sdt "rea pli perf" "set ite 0" "sdt trait"
  session mul "rea pli perf" "set ite 0" "mul"
  session he1 "rea pli perf" "set ite 0" "he1 trait"
  session he1sim "rea pli perf" "kee whe eve $(($(wc -l <perf.bim) / 1000))" "und trait" "he1 trait sim"
  session asp "rea pli perf" "set ite 0" "asp trait"
  session assocmc "rea pli perf" "set see 11 22 33" "ass trait"
  session dis "rea pli perf" "set ite 0" "dis"
  session disr2 "rea pli perf" "set ite 0" "kee whe in first300.txt" "dis r2"
  session disr2k "rea pli perf" "set ite 0" "kee whe in first2000.txt" "dis r2"
  session disall "rea pli perf" "set ite 0" "kee whe in first1000.txt" "dis all"
  session keer2 "rea pli perf" "set ite 0" "kee whe r2 0.8"

  people=$(wc -l <perf.fam)
  snps=$(wc -l <perf.bim)
  echo
  echo "== $set: $people people x $snps SNPs, medians of $RUNS runs"
  echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) CPUs"
  bed_mib=$(stat -L -c %s perf.bed | awk '{ printf "%.1f", $1 / 1048576 }')
  echo "memory goal: twice the .bed ($bed_mib MiB) plus 40 MiB"
  printf "%-22s %19s   %19s   %19s   %11s  %-8s %-4s %-4s %s\n" "" "kindrova" "plink1.9" "plink2" \
    "ratio p1.9" "goal" "met" "mem" "results"
  printf "%-22s %6s %6s %5s   %6s %6s %5s   %6s %6s %5s   %5s %5s\n" "line" \
    "s" "cpu" "MiB" "s" "cpu" "MiB" "s" "cpu" "MiB" "s" "cpu"
  wanted read && bench "rea pli" read.in p1 "--make-bed" "--make-bed"
  wanted fre && bench "fre snp" fre.in p1 "--freq" "--freq"
  wanted hwe && bench "hwe" hwe.in p1 "--hardy" "--hardy"
  wanted tdt && bench "tdt trait" tdt.in p1 "--tdt" "-"
  wanted tab && bench "tab" tab.in p1 "--freqx --nonfounders" "--geno-counts"
  wanted typ && bench "typ trait" typ.in p1 "--missing --within clusters.txt" "--missing --within clusters.txt"
  wanted drohwe && bench "dro whe hwe < 0.001" drohwe.in p1 "--hwe 0.001 --hwe-all --make-just-bim" \
    "--hwe 0.001 --make-just-pvar"
  wanted dromis && bench "dro whe mis 10" dromis.in p1 "--missing" "--missing"
  wanted wribim && bench "wri loc bim" wribim.in p1 "--make-just-bim" "--make-just-bim"
  wanted drohwebim && bench "dro whe hwe, wri loc" drohwebim.in p1 "--hwe 0.001 --hwe-all --make-just-bim" \
    "--hwe 0.001 --make-just-bim"
  wanted dromisbim && bench "dro whe mis, wri loc" dromisbim.in p1 "--geno 0.1 --make-just-bim" \
    "--geno 0.1 --make-just-bim"
  wanted pac && bench "pac loc after a drop" pac.in p1 "--exclude exclude.txt --make-bed" \
    "--exclude exclude.txt --make-bed"
  wanted swa && bench "swa \$A" swa.in p1 "--a1-allele a1.txt --make-bed" "--a1-allele a1.txt --make-bed"
  if [[ -f perf.vcf.gz ]]; then
    wanted vcf && bench "vcf, indexed" vcf.in p2 "VCF --make-bed" "VCF --make-bed --threads 1"
    wanted vcfnoidx && bench "vcf, no index" vcfnoidx.in p2 "VCF --make-bed" "VCF --make-bed --threads 1"
  fi
  wanted assoc && bench "ass trait" assoc.in p1 "--assoc" "--glm allow-no-covars"
  wanted setchi && bench "set chi pea, ass trait" setchi.in p1 "--assoc" "--glm allow-no-covars"
  wanted model && bench "ass trait gen" model.in p1 "--model" "--glm genotypic allow-no-covars"
  wanted qassoc && bench "ass q" qassoc.in p1 "--assoc --pheno peers.pheno --pheno-name q" \
    "--glm allow-no-covars --pheno peers.pheno --pheno-name q"
  wanted fst && bench "fst pop" fst.in p1 "--fst --within within.txt" \
    "--pheno peers.pheno --pheno-name pop --fst pop method=wc report-variants"
  wanted hom && bench "hom" hom.in p1 "--hardy --nonfounders" "--hardy --nonfounders"
  wanted str && bench "str trait pop" str.in p1 "--mh --within within.txt" "--glm allow-no-covars"
  wanted sdt && bench "sdt trait" sdt.in rec "--tdt" "-"
  wanted mul && bench "mul" mul.in p1 "--het" "--het"
  wanted he1 && bench "he1 trait" he1.in rec "--tdt" "-"
  wanted he1sim && bench "he1 trait sim, 1000 SNPs" he1sim.in rec "--tdt" "-"
  wanted asp && bench "asp trait" asp.in rec "--tdt" "-"
  wanted assocmc && bench "ass trait, Monte Carlo" assocmc.in p1 "--assoc perm" "-"
  wanted dis && bench "dis" dis.in p1 "--r2 --ld-window 2 --ld-window-r2 0" "-"
  wanted disr2 && bench "dis r2, 300 SNPs" disr2.in p1 "--extract first300.txt --r2 square" "-"
  wanted disr2k && bench "dis r2, 2,000 SNPs" disr2k.in p1 "--extract first2000.txt --r2 square" "-"
  wanted disall && bench "dis all, 1,000 SNPs" disall.in p1 \
    "--extract first1000.txt --r2 --ld-window 99999 --ld-window-kb 999999 --ld-window-r2 0" "-"
  wanted keer2 && bench "kee whe r2 0.8" keer2.in p2once "--indep-pairwise 21 1 0.8" "--indep-pairwise 21 1 0.8"
  echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
  cd "$here"
done
