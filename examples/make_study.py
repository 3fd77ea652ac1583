#!/usr/bin/env python3
"""Writes the bundled example study, a PLINK binary fileset (study.bed,
study.bim, study.fam), into the folder given (default: this script's own).

Sixty nuclear families, two parents and three children, typed at 300 SNPs
on chromosomes 1-3 (100 each, 10 kb apart).  Alleles drop from the parents
to the children by Mendel's laws; about 1% of calls are missing.  One SNP,
rs2050 on chromosome 2, carries risk: affection follows penetrances 0.05,
0.30 and 0.80 for 0, 1 and 2 copies of its second allele (frequency 0.25),
and families are kept only when at least one child is affected, so a
transmission test finds it.  Every other SNP is null.  The seed is fixed:
running the script again writes the same bytes.

    python3 examples/make_study.py [folder]
"""
import os
import random
import sys

FAMILIES = 60
CHILDREN = 3
SNPS_PER_CHROMOSOME = 100
CHROMOSOMES = 3
RISK_SNP = "rs2050"
RISK_FREQ = 0.25
PENETRANCE = (0.05, 0.30, 0.80)
MISSING = 0.01
NUCLEOTIDES = "ACGT"


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    rng = random.Random(20261228)

    snps = []  # (chromosome, name, position, allele 1, allele 2, frequency of allele 2)
    for c in range(1, CHROMOSOMES + 1):
        for k in range(1, SNPS_PER_CHROMOSOME + 1):
            name = "rs%d%03d" % (c, k)
            a1 = rng.randrange(4)
            a2 = (a1 + 1 + rng.randrange(3)) % 4
            freq = RISK_FREQ if name == RISK_SNP else rng.uniform(0.1, 0.5)
            snps.append((c, name, 10000 * k, NUCLEOTIDES[a1], NUCLEOTIDES[a2], freq))
    risk = next(i for i, s in enumerate(snps) if s[1] == RISK_SNP)

    def founder():
        return [(int(rng.random() < s[5]), int(rng.random() < s[5])) for s in snps]

    def child(fa, mo):
        return [(fa[i][rng.randrange(2)], mo[i][rng.randrange(2)]) for i in range(len(snps))]

    def affected(genotypes):
        return rng.random() < PENETRANCE[sum(genotypes[risk])]

    people = []  # (family, id, father, mother, sex, affected, genotypes)
    while len(people) < FAMILIES * (2 + CHILDREN):
        fa, mo = founder(), founder()
        kids = [child(fa, mo) for _ in range(CHILDREN)]
        status = [affected(g) for g in [fa, mo] + kids]
        if not any(status[2:]):
            continue
        fam = "F%02d" % (len(people) // (2 + CHILDREN) + 1)
        people.append((fam, "1", "0", "0", 1, status[0], fa))
        people.append((fam, "2", "0", "0", 2, status[1], mo))
        for j, g in enumerate(kids):
            people.append((fam, str(3 + j), "1", "2", 1 + rng.randrange(2), status[2 + j], g))

    with open(os.path.join(out, "study.bim"), "w") as bim:
        for c, name, pos, a1, a2, _ in snps:
            bim.write("%d\t%s\t0\t%d\t%s\t%s\n" % (c, name, pos, a1, a2))
    with open(os.path.join(out, "study.fam"), "w") as fam:
        for f, i, pa, ma, sex, aff, _ in people:
            fam.write("%s %s %s %s %d %d\n" % (f, i, pa, ma, sex, 2 if aff else 1))
    # SNP-major .bed: two bits per person, four people to a byte, first
    # person in the low bits; 00 two copies of allele 1, 10 one of each,
    # 11 two copies of allele 2, 01 missing.
    code = {0: 0b00, 1: 0b10, 2: 0b11}
    bed = bytearray(b"\x6c\x1b\x01")
    for s in range(len(snps)):
        row = bytearray((len(people) + 3) // 4)
        for p, person in enumerate(people):
            bits = 0b01 if rng.random() < MISSING else code[sum(person[6][s])]
            row[p // 4] |= bits << (2 * (p % 4))
        bed += row
    with open(os.path.join(out, "study.bed"), "wb") as f:
        f.write(bed)


if __name__ == "__main__":
    main()
