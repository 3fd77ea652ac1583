# Checks of a written pedigree file (columns: pedigree, id, father, mother,
# sex, aff, t, m, m2, xm).
case $1 in
  founders)  # distinct founder alleles at m2, per pedigree
    awk '$3 == "x" { split($9, g, "/"); n[$1] += 2; if (!((($1) SUBSEP g[1]) in u)) { u[$1, g[1]]; c[$1]++ }
                     if (!((($1) SUBSEP g[2]) in u)) { u[$1, g[2]]; c[$1]++ } }
         END { for (p in n) print p, "founder alleles", n[p], "distinct", c[p] }' "$2" | sort ;;
  linked)  # m2 written where m is, alleles 1 and 2 only
    awk '($8 == "x/x") != ($9 == "x/x") { print "missingness differs:", $1, $2 }
         $9 != "x/x" && $9 !~ /^[12]\/[12]$/ { print "allele beyond 2:", $1, $2, $9 }
         END { print NR, "members checked" }' "$2" ;;
esac
