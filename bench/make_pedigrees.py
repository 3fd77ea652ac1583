#!/usr/bin/env python3
"""Make three-generation pedigrees with multi-allele markers for timing.

    python3 make_pedigrees.py OUTFILE [--pedigrees N] [--markers M]
                              [--alleles A] [--theta T] [--seed S]

Each pedigree has nine members: two pairs of grandparents, the father (a
son of the first pair), the mother (a daughter of the second) and three
children.  Every marker has A alleles (default 10) with frequencies drawn
once per marker; founders draw their alleles from them and every child
gets one allele of each parent, with recombination fraction T (default
0.1) between adjacent markers.  Some members are untyped: each
grandparent with chance 1/2, each parent 1/5, each child 1/10, and any
one genotype of a typed member with chance 1/50.  Written in the
program's own pedigree format (pedigree, id, father, mother, sex, then
one genotype a/b per marker, x/x when untyped), markers m1 .. mM; the
matching declarations are `set loc m1 m` ... .  Standard library only;
the same seed gives the same file.
"""

import random
import sys


def parse_args(argv):
    if len(argv) < 2 or argv[1].startswith("-"):
        sys.stderr.write(__doc__)
        sys.exit(2)
    opts = {"pedigrees": 500, "markers": 2, "alleles": 10, "theta": 0.1, "seed": 4141}
    args = argv[2:]
    while args:
        key = args.pop(0)
        if not key.startswith("--") or key[2:] not in opts or not args:
            sys.stderr.write(__doc__)
            sys.exit(2)
        kind = type(opts[key[2:]])
        opts[key[2:]] = kind(args.pop(0))
    if opts["pedigrees"] < 1 or opts["markers"] < 1 or opts["alleles"] < 2 or not 0 <= opts["theta"] <= 0.5:
        sys.stderr.write("ERROR: needs at least 1 pedigree, 1 marker, 2 alleles and theta in [0, 0.5].\n")
        sys.exit(2)
    return argv[1], opts


def main():
    out, o = parse_args(sys.argv)
    rng = random.Random(o["seed"])
    nmark, nall, theta = o["markers"], o["alleles"], o["theta"]
    alleles = list(range(1, nall + 1))
    weights = [[rng.uniform(0.2, 1.0) for _ in alleles] for _ in range(nmark)]

    def founder():
        # Two haplotypes, each a list of alleles over the markers.
        return [[rng.choices(alleles, weights[k])[0] for k in range(nmark)] for _ in range(2)]

    def gamete(haps):
        strand = rng.randrange(2)
        out = []
        for k in range(nmark):
            if k > 0 and rng.random() < theta:
                strand = 1 - strand
            out.append(haps[strand][k])
        return out

    def child(father, mother):
        return [gamete(father), gamete(mother)]

    # id, father, mother, sex, chance of being untyped
    layout = [("GF1", "x", "x", "m", 0.5), ("GM1", "x", "x", "f", 0.5),
              ("GF2", "x", "x", "m", 0.5), ("GM2", "x", "x", "f", 0.5),
              ("F", "GF1", "GM1", "m", 0.2), ("M", "GF2", "GM2", "f", 0.2),
              ("C1", "F", "M", "m", 0.1), ("C2", "F", "M", "f", 0.1), ("C3", "F", "M", None, 0.1)]
    lines = ["# pedigree id father mother sex " + " ".join(f"m{k + 1}" for k in range(nmark))]
    for p in range(1, o["pedigrees"] + 1):
        haps = {}
        for ident, fa, mo, sex, untyped in layout:
            haps[ident] = founder() if fa == "x" else child(haps[fa], haps[mo])
            if sex is None:
                sex = rng.choice("mf")
            typed = rng.random() >= untyped
            geno = []
            for k in range(nmark):
                if typed and rng.random() >= 0.02:
                    a, b = sorted((haps[ident][0][k], haps[ident][1][k]))
                    geno.append(f"{a}/{b}")
                else:
                    geno.append("x/x")
            lines.append(f"P{p:04d} {ident} {fa} {mo} {sex} " + " ".join(geno))
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
