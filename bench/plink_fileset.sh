#!/usr/bin/env bash
# Reading a PLINK fileset and the per-marker analyses on it, against plink1.9
# doing the same work as whole processes.  The fileset: NFAM nuclear families
# (two parents, two children; default 500, so 2,000 people) by NSNP SNPs
# (default 50,000) dropped from the parents to the children with Mendelian
# inheritance, 2% missing calls, affection in the .fam.  Prints the seconds
# of each side and the ratio kindrova / plink1.9 (goal: every ratio <= 1).
#   usage: bench/plink_fileset.sh [path/to/kindrova]
set -euo pipefail
prog=$(realpath "${1:-build/kindrova}")
NFAM=${NFAM:-500}
NSNP=${NSNP:-50000}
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
cd "$work"

awk -v nfam="$NFAM" -v nsnp="$NSNP" 'BEGIN {
  srand(20261227);
  for (k = 1; k <= nsnp; k++) {
    p[k] = 0.1 + 0.8 * rand();
    printf "%d rs%d 0 %d\n", (k % 22) + 1, k, k * 1000 > "study.map";
  }
  split("A C G T", nt, " ");
  for (f = 1; f <= nfam; f++) {
    for (m = 1; m <= 2; m++) for (k = 1; k <= nsnp; k++) {
      g[m, k, 1] = (rand() < p[k]) ? 1 : 2;
      g[m, k, 2] = (rand() < p[k]) ? 1 : 2;
    }
    for (c = 3; c <= 4; c++) for (k = 1; k <= nsnp; k++) {
      g[c, k, 1] = g[1, k, (rand() < 0.5) ? 1 : 2];
      g[c, k, 2] = g[2, k, (rand() < 0.5) ? 1 : 2];
    }
    for (i = 1; i <= 4; i++) {
      line = sprintf("F%d %d %s %s %d %d", f, i, (i > 2) ? "1" : "0", (i > 2) ? "2" : "0",
                     (i == 2 || i == 4) ? 2 : 1, (i == 3) ? 2 : 1);
      for (k = 1; k <= nsnp; k++) {
        a = (k % 4) + 1; b = ((k + 1) % 4) + 1;
        if (rand() < 0.02) line = line " 0 0";
        else line = line " " nt[g[i, k, 1] == 1 ? a : b] " " nt[g[i, k, 2] == 1 ? a : b];
      }
      print line > "study.ped";
    }
  }
}'
plink1.9 --file study --make-bed --out study --allow-no-sex >/dev/null
rm -f study.ped study.map

seconds() {
  local t0 t1
  t0=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  t1=$(date +%s.%N)
  echo "$t1 - $t0" | bc -l
}
ratio() { printf "%-10s kindrova %8.2f s   plink1.9 %8.2f s   ratio %6.2f\n" "$1" "$2" "$3" \
  "$(echo "$2 / $3" | bc -l)"; }

printf 'rea pli study\nquit\n' >read.in
printf 'rea pli study\nset ite 0\nfre snp\nquit\n' >freq.in
printf 'rea pli study\nset ite 0\nhwe\nquit\n' >hwe.in
printf 'rea pli study\nset ite 0\ntdt trait\nquit\n' >tdt.in
k_read=$(seconds "$prog" read.in)
p_read=$(seconds plink1.9 --bfile study --make-bed --out copy --allow-no-sex)
k_freq=$(seconds "$prog" freq.in)
p_freq=$(seconds plink1.9 --bfile study --freq --out f --allow-no-sex)
k_hwe=$(seconds "$prog" hwe.in)
p_hwe=$(seconds plink1.9 --bfile study --hardy --out h --allow-no-sex)
k_tdt=$(seconds "$prog" tdt.in)
p_tdt=$(seconds plink1.9 --bfile study --tdt --out t --allow-no-sex)
echo "PLINK fileset of $((4 * NFAM)) people x $NSNP SNPs"
ratio "rea pli" "$k_read" "$p_read"
ratio "fre snp" "$k_freq" "$p_freq"
ratio "hwe" "$k_hwe" "$p_hwe"
ratio "tdt" "$k_tdt" "$p_tdt"
