#!/usr/bin/env bash
# Reading genotypes from a VCF at scale: a BGZF VCF of NSAMP samples
# (default 2,000) by NSNP SNPs (default 50,000) with its tabix index.  Times
# `rea loc vcf` (declaring the SNPs), `rea vcf` (the samples as a dataset),
# `mer vcf` and `tes vcf` (every marker sought through the index) and `fil
# vcf hash mak`, beside `bcftools view` reading the same file once.  Prints
# the seconds of each step (each one a run of the program from the start,
# so later lines include the earlier steps).
#
#   bash bench/vcf_reading.sh [scratch folder]      (default /tmp/kindrova_vcf_bench)
#
# Not run by `make test`.  Needs python3, bgzip, tabix and bcftools.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
scratch=${1:-/tmp/kindrova_vcf_bench}
prog=${KINDROVA:-$here/build/kindrova}
nsamp=${NSAMP:-2000}
nsnp=${NSNP:-50000}

for t in python3 bgzip tabix bcftools; do
  command -v "$t" >/dev/null || { echo "ERROR: $t is needed." >&2; exit 1; }
done
[[ -x $prog ]] || (cd "$here" && make build)
mkdir -p "$scratch"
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
# A large file with an index is only summarised by `rea loc vcf`: the loci
# are declared from a name of the same file without an index beside it.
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
