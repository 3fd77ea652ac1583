#!/usr/bin/env bash
# Reading genotypes from a bgzipped VCF, against plink2's one-thread import
# of the same file, as whole processes.  For each PLINK fileset named in
# SETS (folders under PERFDATA holding perf.bed/.bim/.fam; by default the
# benchmark sets "default", 2,000 people x 50,000 SNPs, and "f5000",
# 20,000 x 5,000) the fileset is exported once by plink2 as a BGZF VCF and
# indexed by tabix, into the scratch folder.  Then, RUNS times (default 3),
# the sides alternating:
#   kindrova  `rea loc vcf perf.vcf.gz`, `rea vcf perf.vcf.gz ped_id`,
#             `mer vcf perf.vcf.gz ped` with the .tbi index beside the file,
#   ... again from a folder where the file has no index,
#   plink2    --vcf perf.vcf.gz --make-bed --threads 1.
# Prints the medians of the elapsed and of the CPU (user + system) seconds
# of each side, the peak memory, and the ratios kindrova / plink2 (goal:
# at most 2, and the indexed read no slower than the other).  The printed
# results of the two kindrova sides must agree (the script compares them,
# less the lines of times and file names).
#
# Without the filesets (SETS empty or PERFDATA missing) a synthetic VCF of
# NSAMP samples (default 2,000) by NSNP SNPs (default 50,000) is made and
# used instead; that file also gets the older steps timed (`tes vcf` and
# `fil vcf hash mak`) beside `bcftools view`.
#
#   bash bench/vcf_reading.sh [scratch folder]      (default /tmp/kindrova_vcf_bench)
#
# Not run by `make test`.  Needs plink2, bgzip and tabix (python3 and
# bcftools for the synthetic file).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
scratch=${1:-/tmp/kindrova_vcf_bench}
prog=${KINDROVA:-$here/build/kindrova}
perfdata=${PERFDATA:-/work/perfdata}
sets=${SETS-default f5000}
runs=${RUNS:-3}
nsamp=${NSAMP:-2000}
nsnp=${NSNP:-50000}

for t in bgzip tabix; do
  command -v "$t" >/dev/null || { echo "ERROR: $t is needed." >&2; exit 1; }
done
[[ -x $prog ]] || (cd "$here" && make build)
prog=$(realpath "$prog")
mkdir -p "$scratch"
scratch=$(realpath "$scratch")

# Median of the numbers on standard input.
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# One whole process in folder $1 (the rest: the command); appends
# "elapsed cpu peak_kb" to the file $timing.
timed() {
  local dir=$1
  shift
  (cd "$dir" && /usr/bin/time -o "$scratch/time.txt" -f '%e %U %S %M' "$@")
  awk '{printf "%s %.2f %s\n", $1, $2 + $3, $4}' "$scratch/time.txt" >>"$timing"
}

kindrova_job() {
  printf '%s\n' "rea loc vcf perf.vcf.gz" "rea vcf perf.vcf.gz ped_id" "mer vcf perf.vcf.gz ped" \
    >"$1/job.in"
}

# The printed results without the lines that differ from run to run or
# between the two folders.
results() {
  grep -v -e 'kv-' -e 'taken' -e ' s)' -e 'Job run' -e 'Current directory' -e 'tabix index' \
    -e 'Reading commands' -e '^$' "$1"
}

summary() {
  local label=$1 file=$2
  local e c m
  e=$(cut -d' ' -f1 "$file" | median)
  c=$(cut -d' ' -f2 "$file" | median)
  m=$(cut -d' ' -f3 "$file" | median)
  printf '%-30s %8.2f s %8.2f s cpu %8.0f MiB\n' "$label" "$e" "$c" "$(echo "$m / 1024" | bc -l)"
}

if [[ -n $sets && -d $perfdata ]] && command -v plink2 >/dev/null; then
  for set in $sets; do
    src=$perfdata/$set/perf
    [[ -f $src.bed ]] || { echo "ERROR: no fileset $src.bed" >&2; exit 1; }
    d=$scratch/$set
    mkdir -p "$d/noidx"
    if [[ ! -f $d/perf.vcf.gz.tbi ]]; then
      plink2 --bfile "$src" --export vcf bgz --out "$d/perf" >/dev/null
      tabix -f -p vcf "$d/perf.vcf.gz"
    fi
    ln -sf ../perf.vcf.gz "$d/noidx/perf.vcf.gz"
    kindrova_job "$d"
    kindrova_job "$d/noidx"
    rm -f "$d"/t_*.txt
    for ((r = 1; r <= runs; ++r)); do
      timing=$d/t_index.txt timed "$d" "$prog" job.in >"$d/index.out" 2>&1
      timing=$d/t_plain.txt timed "$d/noidx" "$prog" job.in >"$d/plain.out" 2>&1
      timing=$d/t_plink2.txt timed "$d" plink2 --vcf perf.vcf.gz --make-bed --threads 1 \
        --out "$d/p2" >/dev/null 2>&1
    done
    for o in index plain; do
      if grep -q '^ERROR' "$d/$o.out"; then
        echo "ERROR: the kindrova run in $d ($o) printed an error." >&2
        exit 1
      fi
    done
    if ! cmp -s <(results "$d/index.out") <(results "$d/plain.out"); then
      echo "ERROR: the results with and without the index differ ($d/index.out, $d/plain.out)." >&2
      exit 1
    fi
    echo "$set: $(grep -m1 'Individuals genotyped in VCF file' "$d/index.out" | sed 's/.*= //') samples" \
      "x $(grep -m1 'Number of markers' "$d/index.out" | sed 's/.*= //') SNPs"
    summary "  kindrova, with the index" "$d/t_index.txt"
    summary "  kindrova, without" "$d/t_plain.txt"
    summary "  plink2 --threads 1" "$d/t_plink2.txt"
    p2=$(cut -d' ' -f2 "$d/t_plink2.txt" | median)
    for o in index plain; do
      c=$(cut -d' ' -f2 "$d/t_$o.txt" | median)
      printf '  cpu ratio (%s) %.2f\n' "$o" "$(echo "$c / $p2" | bc -l)"
    done
  done
  exit 0
fi

for t in python3 bcftools; do
  command -v "$t" >/dev/null || { echo "ERROR: $t is needed." >&2; exit 1; }
done
cd "$scratch"
if [[ ! -f bench.vcf.gz.tbi ]]; then
  python3 - "$nsamp" "$nsnp" <<'EOF' | bgzip -c >bench.vcf.gz
import random, sys
n, m = int(sys.argv[1]), int(sys.argv[2])
rng = random.Random(20261227)
out = sys.stdout
out.write("##fileformat=VCFv4.2\n")
out.write('##INFO=<ID=AF,Number=A,Type=Float,Description="Allele frequency">\n')
out.write('##FORMAT=<ID=GT,Number=1,Type=String,Description="Genotype">\n')
out.write("#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\t" +
          "\t".join("F%d_S%d" % (i // 4 + 1, i) for i in range(n)) + "\n")
calls = ["0/0", "0/1", "1/1", "./."]
for k in range(m):
    p = rng.uniform(0.05, 0.5)
    w = [(1 - p) ** 2, 2 * p * (1 - p), p * p, 0.02]
    g = rng.choices(calls, weights=w, k=n)
    out.write("1\t%d\trs%d\tA\tG\t.\tPASS\tAF=%.3f\tGT\t%s\n" % (1000 + 10 * k, k + 1, p, "\t".join(g)))
EOF
  tabix -f -p vcf bench.vcf.gz
fi
ln -sf bench.vcf.gz loci.vcf.gz

step() {
  local label=$1
  shift
  printf '%s\n' "$@" >step.in
  local t0 t1
  t0=$(date +%s.%N)
  "$prog" step.in >"step_${label// /_}.out" 2>&1
  t1=$(date +%s.%N)
  printf '%-28s %8.2f s\n' "$label" "$(echo "$t1 - $t0" | bc)"
}

t0=$(date +%s.%N)
bcftools view -H bench.vcf.gz >/dev/null
t1=$(date +%s.%N)
printf '%-28s %8.2f s\n' "bcftools view" "$(echo "$t1 - $t0" | bc)"
step "rea loc vcf" "rea loc vcf loci.vcf.gz"
step "rea loc vcf + rea vcf" "rea loc vcf loci.vcf.gz" "rea vcf bench.vcf.gz ped_id"
step "... + mer vcf" "rea loc vcf loci.vcf.gz" "rea vcf bench.vcf.gz ped_id" "mer vcf bench.vcf.gz ped"
step "... + mer vcf + tes vcf" "rea loc vcf loci.vcf.gz" "rea vcf bench.vcf.gz ped_id" \
  "mer vcf bench.vcf.gz ped" "tes vcf bench.vcf.gz ped"
step "fil vcf hash mak" "rea loc vcf loci.vcf.gz" "fil vcf hash mak bench.vcf.gz"
