#!/usr/bin/env python3
"""Writes a large DNA project (NAME.zrp, and NAME.geo with --geo) for measuring the engines and the
search on real-size inputs; the files are made on demand and never committed.

  make_large_project.py NAME --samples S --haplotypes H --length L [--copies C] [--pool Q] [--geo]
                        [--groups K] [--genotypic]

Each sample lists H haplotypes of L bases with C copies each. Without --pool every haplotype is a
new one, given with its data (S x H distinct haplotypes); with --pool the samples draw their H
haplotypes from a pool of Q per half of the map, the data given where a haplotype first appears.
--geo places the samples on a square grid, the west and the east half drawing from different
pools, and writes the site file the search reads. --groups appends a [[Structure]] of K groups,
the samples dealt out in turn, for running an engine on the project directly. --genotypic writes
the same haplotypes as genotypic data of known phase, two in turn making an individual (H even,
without --pool). The random stream is seeded: the same arguments give the same files."""
import argparse
import math
import random

BASES = b"ACGT"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("name")
    ap.add_argument("--samples", type=int, required=True)
    ap.add_argument("--haplotypes", type=int, required=True)
    ap.add_argument("--length", type=int, required=True)
    ap.add_argument("--copies", type=int, default=1)
    ap.add_argument("--pool", type=int, default=0)
    ap.add_argument("--geo", action="store_true")
    ap.add_argument("--groups", type=int, default=0)
    ap.add_argument("--genotypic", action="store_true")
    a = ap.parse_args()
    if a.genotypic and (a.pool or a.haplotypes % 2):
        ap.error("--genotypic needs an even number of haplotypes and no --pool")
    rng = random.Random(20261226)

    ancestor = bytearray(rng.choice(BASES) for _ in range(a.length))
    mutations = max(1, a.length // 100)

    def mutant(base):
        s = bytearray(base)
        for _ in range(mutations):
            i = rng.randrange(len(s))
            s[i] = BASES[(BASES.index(s[i]) + rng.randrange(1, 4)) % 4]
        return s

    side = math.ceil(math.sqrt(a.samples))
    halves = [mutant(ancestor), mutant(ancestor)]
    pools = [[mutant(h) for _ in range(a.pool)] for h in halves] if a.pool else None
    written = set()

    def half_of(i):
        return 0 if (i % side) < side / 2 else 1

    with open(a.name + ".zrp", "w") as f:
        f.write('[Profile]\n  Title="generated large project"\n')
        f.write(f"  NbSamples={a.samples}\n  GenotypicData={int(a.genotypic)}\n")
        if a.genotypic:
            f.write("  GameticPhase=1\n")
        f.write("  DataType=DNA\n  LocusSeparator=NONE\n")
        f.write("  MissingData='?'\n\n[Data]\n\n[[Samples]]\n")
        for i in range(a.samples):
            size = a.haplotypes // 2 if a.genotypic else a.haplotypes
            f.write(f'  SampleName="pop{i + 1}"\n  SampleSize={size * a.copies}\n  SampleData={{\n')
            half = half_of(i)
            if a.genotypic:
                for j in range(size):
                    f.write(f"    i{i + 1}_{j + 1}\t{a.copies}\t{mutant(halves[half]).decode()}\n")
                    f.write(f"    \t\t{mutant(halves[half]).decode()}\n")
                f.write("  }\n")
                continue
            if pools:
                picks = [(half, q) for q in rng.sample(range(a.pool), min(a.haplotypes, a.pool))]
            else:
                picks = [None] * a.haplotypes
            for j, pick in enumerate(picks):
                if pick is None:
                    f.write(f"    h{i + 1}_{j + 1}\t{a.copies}\t{mutant(halves[half]).decode()}\n")
                elif pick in written:
                    f.write(f"    h{pick[0]}_{pick[1]}\t{a.copies}\n")
                else:
                    written.add(pick)
                    f.write(f"    h{pick[0]}_{pick[1]}\t{a.copies}\t{pools[pick[0]][pick[1]].decode()}\n")
            f.write("  }\n")
        if a.groups:
            f.write(f'\n[[Structure]]\n  StructureName="generated"\n  NbGroups={a.groups}\n')
            for g in range(a.groups):
                f.write("  Group={\n")
                for i in range(g, a.samples, a.groups):
                    f.write(f'    "pop{i + 1}"\n')
                f.write("  }\n")
    if a.geo:
        with open(a.name + ".geo", "w") as f:
            for i in range(a.samples):
                x = (i % side) + rng.uniform(-0.3, 0.3)
                y = (i // side) + rng.uniform(-0.3, 0.3)
                f.write(f"{i + 1}\tpop{i + 1}\t{x:.4f}\t{y:.4f}\t{i + 1}\n")


if __name__ == "__main__":
    main()
