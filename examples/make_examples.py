#!/usr/bin/env python3
"""Writes the bundled examples of the group search.

test_frontgen.geo / .zrp: 16 DNA populations on a 4 x 4 map. The western and the eastern half
carry different sequence types, and the north and south of each half differ a little more; so the
genetic structure follows geography. test_frontgen_microsat.geo / .zrp: 12 populations with five
microsatellite loci, three regions from west to east.

Run it again to make the same files (the random stream is seeded)."""
import random

rng = random.Random(20261221)
NUCLEOTIDES = "ACGT"


def mutate(seq, n):
    s = list(seq)
    for _ in range(n):
        i = rng.randrange(len(s))
        s[i] = rng.choice([c for c in NUCLEOTIDES if c != s[i]])
    return "".join(s)


def write_geo(name, sites):
    with open(name + ".geo", "w") as f:
        for i, (pop, x, y) in enumerate(sites):
            f.write(f"{i + 1}\t{pop}\t{x:.3f}\t{y:.3f}\t{i + 1}\n")


def dna_example():
    length = 40
    ancestor = "".join(rng.choice(NUCLEOTIDES) for _ in range(length))
    halves = [mutate(ancestor, 6), mutate(ancestor, 6)]
    regions = {(h, ns): mutate(halves[h], 2) for h in range(2) for ns in range(2)}
    sites, samples = [], []
    for row in range(4):
        for col in range(4):
            pop = f"pop{row * 4 + col + 1}"
            sites.append((pop, 10.0 + 5 * col + rng.uniform(-1, 1), 40.0 + 4 * row + rng.uniform(-1, 1)))
            samples.append((pop, regions[(col // 2, row // 2)]))
    write_geo("test_frontgen", sites)

    ids = {}
    out = ['[Profile]\n  Title="DNA example: sixteen populations, two halves of a map"\n',
           f"  NbSamples={len(samples)}\n  GenotypicData=0\n  DataType=DNA\n  LocusSeparator=NONE\n",
           "  MissingData='?'\n\n[Data]\n\n[[Samples]]\n"]
    for pop, region in samples:
        counts = {}
        for _ in range(12):
            seq = mutate(region, rng.choice([0, 0, 1, 1, 2]))
            counts[seq] = counts.get(seq, 0) + 1
        out.append(f'  SampleName="{pop}"\n  SampleSize={sum(counts.values())}\n  SampleData={{\n')
        for seq, n in counts.items():
            if seq in ids:
                out.append(f"    {ids[seq]}\t{n}\n")
            else:
                ids[seq] = f"h{len(ids) + 1}"
                out.append(f"    {ids[seq]}\t{n}\t{seq}\n")
        out.append("  }\n")
    with open("test_frontgen.zrp", "w") as f:
        f.write("".join(out))


def microsat_example():
    loci = 5
    means = [[rng.randrange(100, 140, 2) for _ in range(loci)] for _ in range(3)]
    sites, samples = [], []
    for row in range(3):
        for col in range(4):
            pop = f"msat{row * 4 + col + 1}"
            sites.append((pop, 20.0 + 6 * col + rng.uniform(-1, 1), 30.0 + 5 * row + rng.uniform(-1, 1)))
            samples.append((pop, means[min(col, 2) if col < 3 else 2]))
    write_geo("test_frontgen_microsat", sites)

    ids = {}
    out = ['[Profile]\n  Title="Microsatellite example: twelve populations, three regions"\n',
           f"  NbSamples={len(samples)}\n  GenotypicData=0\n  DataType=MICROSAT\n",
           "  MissingData='?'\n\n[Data]\n\n[[Samples]]\n"]
    for pop, region in samples:
        counts = {}
        for _ in range(16):
            sizes = " ".join(str(m + 2 * rng.randint(-2, 2)) for m in region)
            counts[sizes] = counts.get(sizes, 0) + 1
        out.append(f'  SampleName="{pop}"\n  SampleSize={sum(counts.values())}\n  SampleData={{\n')
        for sizes, n in counts.items():
            if sizes in ids:
                out.append(f"    {ids[sizes]}\t{n}\n")
            else:
                ids[sizes] = f"m{len(ids) + 1}"
                out.append(f"    {ids[sizes]}\t{n}\t{sizes}\n")
        out.append("  }\n")
    with open("test_frontgen_microsat.zrp", "w") as f:
        f.write("".join(out))


if __name__ == "__main__":
    dna_example()
    microsat_example()
