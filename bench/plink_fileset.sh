#!/usr/bin/env bash
# Reading a PLINK fileset and the per-marker analyses on it, against plink1.9
# doing the same work as whole processes.  The fileset: NFAM nuclear families
# (two parents, two children; default 500, so 2,000 people) by NSNP SNPs
# (default 50,000) dropped from the parents to the children with Mendelian
# inheritance, 2% missing calls, affection in the .fam.
#
# What is set against what (every side a whole process, reading included):
#   rea pli   kindrova `rea pli study` (its queued `cle dat`, `set loc`,
#             `rea ped`, `run`, `mer bed`)  vs  plink1.9 --make-bed, which
#             reads the fileset and writes it back (plink1.9 has no
#             read-only run);
#   fre snp   `rea pli study; set ite 0; fre snp`  vs  plink1.9 --freq;
#   hwe       `rea pli study; set ite 0; hwe`      vs  plink1.9 --hardy;
#   tdt       `rea pli study; set ite 0; tdt trait` vs plink1.9 --tdt.
# Each is run RUNS times (default 3, the two sides alternating); the medians
# of the elapsed and of the CPU (user + system) seconds are printed for each
# side with the ratio kindrova / plink1.9 (goal: every ratio <= 1).  A
# kindrova session that prints an ERROR line, or a plink1.9 run that fails,
# stops the script.
#
#   usage: bench/plink_fileset.sh [path/to/kindrova]
#   FILESET=<dir>  keep the generated fileset in <dir> and reuse it next time
#   KEEP=<dir>     keep each kindrova session's output there (to compare
#                  two builds' outputs)
set -euo pipefail
prog=$(realpath "${1:-build/kindrova}")
NFAM=${NFAM:-500}
NSNP=${NSNP:-50000}
RUNS=${RUNS:-3}
if ! command -v plink1.9 >/dev/null; then
  if [ "$(id -u)" = 0 ]; then
    apt-get install -y -qq plink1.9 >/dev/null
  else
    echo "plink1.9 is not installed: nothing to compare with" >&2
    exit 1
  fi
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fileset=${FILESET:-$work}
mkdir -p "$fileset"
fileset=$(realpath "$fileset")
[ -n "${KEEP:-}" ] && mkdir -p "$KEEP" && KEEP=$(realpath "$KEEP")
cd "$work"

# The fileset is written directly (a text .ped of 100 million genotypes
# would take longer to make than every timing below).  .bed codes: 00 the
# first .bim allele twice, 10 heterozygous, 11 the second twice, 01 missing.
if [ ! -f "$fileset/study.bed" ] || [ "$(cat "$fileset/shape" 2>/dev/null)" != "$NFAM $NSNP" ]; then
  cat >gen.cpp <<'EOF'
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>
static std::uint64_t state = 20261227;
static double uniform() {  // splitmix64, the same stream everywhere
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return static_cast<double>((z ^ (z >> 31)) >> 11) * 0x1.0p-53;
}
int main(int argc, char** argv) {
  const long nfam = std::atol(argv[1]), nsnp = std::atol(argv[2]);
  const long n = 4 * nfam, reclen = (n + 3) / 4;
  const char nt[4] = {'A', 'C', 'G', 'T'};
  // SNP k (1-based) on chromosome k % 22 + 1 at k kb; the .bim lists them
  // by chromosome, as plink1.9 wants.
  std::vector<double> p(nsnp);
  std::FILE* bim = std::fopen("study.bim", "w");
  long t = 0;
  for (long c = 1; c <= 22; ++c)
    for (long k = (c + 20) % 22 + 1; k <= nsnp; k += 22, ++t) {
      p[t] = 0.1 + 0.8 * uniform();
      std::fprintf(bim, "%ld\trs%ld\t0\t%ld\t%c\t%c\n", c, k, k * 1000, nt[k % 4], nt[(k + 1) % 4]);
    }
  std::fclose(bim);
  std::FILE* fam = std::fopen("study.fam", "w");
  std::vector<unsigned char> bed(static_cast<std::size_t>(reclen * nsnp), 0);
  std::vector<unsigned char> h(8 * nsnp);  // member m, SNP k, haplotype s: 1 first allele
  for (long f = 1; f <= nfam; ++f) {
    for (long k = 0; k < nsnp; ++k) {
      for (int m = 0; m < 2; ++m)
        for (int s = 0; s < 2; ++s) h[(m * 2 + s) * nsnp + k] = uniform() < p[k];
      for (int c = 2; c < 4; ++c)
        for (int s = 0; s < 2; ++s) h[(c * 2 + s) * nsnp + k] = h[(s * 2 + (uniform() < 0.5 ? 0 : 1)) * nsnp + k];
    }
    for (int i = 0; i < 4; ++i) {
      const bool child = i >= 2;
      std::fprintf(fam, "F%ld %d %s %s %d %d\n", f, i + 1, child ? "1" : "0", child ? "2" : "0",
                   i % 2 == 1 ? 2 : 1, i == 2 ? 2 : 1);
      const long j = (f - 1) * 4 + i;
      for (long k = 0; k < nsnp; ++k) {
        const int firsts = h[(i * 2) * nsnp + k] + h[(i * 2 + 1) * nsnp + k];
        const unsigned code = uniform() < 0.02 ? 1u : firsts == 2 ? 0u : firsts == 1 ? 2u : 3u;
        bed[k * reclen + j / 4] |= static_cast<unsigned char>(code << (2 * (j % 4)));
      }
    }
  }
  std::fclose(fam);
  std::FILE* out = std::fopen("study.bed", "wb");
  const unsigned char magic[3] = {0x6C, 0x1B, 0x01};
  std::fwrite(magic, 1, 3, out);
  std::fwrite(bed.data(), 1, bed.size(), out);
  return std::fclose(out) == 0 ? 0 : 1;
}
EOF
  ${CXX:-c++} -O2 -o gen gen.cpp
  (cd "$fileset" && "$work/gen" "$NFAM" "$NSNP" && echo "$NFAM $NSNP" >shape)
fi
for f in study.bed study.bim study.fam; do ln -sf "$fileset/$f" "$f"; done

# One timed run: "<elapsed> <cpu>" seconds on stdout; the command's output
# goes to the file named first.
timed() {
  local out=$1 rc=0
  shift
  local TIMEFORMAT='%R %U %S'
  if { time "$@" >"$out" 2>&1; } 2>time.txt; then :; else rc=$?; fi
  if [ "$rc" -ne 0 ]; then
    echo "failed (status $rc): $*" >&2
    tail -5 "$out" >&2
    exit 1
  fi
  awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' time.txt
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf 'rea pli study\nquit\n' >read.in
printf 'rea pli study\nset ite 0\nfre snp\nquit\n' >freq.in
printf 'rea pli study\nset ite 0\nhwe\nquit\n' >hwe.in
printf 'rea pli study\nset ite 0\ntdt trait\nquit\n' >tdt.in

# name, kindrova script, plink1.9 options
bench() {
  local name=$1 script=$2 r tag
  shift 2
  tag=${script%.in}
  : >k.times
  : >p.times
  for ((r = 1; r <= RUNS; r++)); do
    timed "$tag.out" "$prog" "$script" >>k.times
    if grep -q '^ERROR' "$tag.out"; then
      echo "kindrova reported an error in $name:" >&2
      grep -m 5 '^ERROR' "$tag.out" >&2
      exit 1
    fi
    timed plink.log plink1.9 --bfile study "$@" --out p --allow-no-sex >>p.times
  done
  [ -n "${KEEP:-}" ] && cp "$tag.out" "$KEEP/$tag.out"
  local ke kc pe pc
  ke=$(cut -d' ' -f1 k.times | median)
  kc=$(cut -d' ' -f2 k.times | median)
  pe=$(cut -d' ' -f1 p.times | median)
  pc=$(cut -d' ' -f2 p.times | median)
  printf "%-21s %8.2f %8.2f   %8.2f %8.2f   %7.2f %7.2f\n" "$name / $1" "$ke" "$kc" "$pe" "$pc" \
    "$(echo "$ke / $pe" | bc -l)" "$(echo "$kc / $pc" | bc -l)"
}

echo "PLINK fileset of $((4 * NFAM)) people x $NSNP SNPs, medians of $RUNS runs (seconds)"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) CPUs"
echo "kindrova / plink1.9          kindrova          plink1.9           ratio"
echo "                      elapsed      cpu   elapsed      cpu   elapsed   cpu"
bench "rea pli" read.in --make-bed
bench "fre snp" freq.in --freq
bench "hwe" hwe.in --hardy
bench "tdt" tdt.in --tdt
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
