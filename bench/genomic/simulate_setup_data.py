#!/usr/bin/python3
"""Simulates the inputs of the whole genomic set-up: a renumbered pedigree of
20 animals per genotyped animal in 8 overlapping generations (or of PEDIGREE
animals in as many generations as leave the last one 70 % of the genotyped
animals and some to spare), and genotypes dropped through it (unlinked
markers, no genotyping errors), written as a genotype text file and its
XrefID file.

Generation 0 are founders; in each later generation every animal has a sire
from the first tenth of the previous generation and a dam from its second
half; one animal in 20 has an unknown dam. The genotyped animals are drawn
from the last two generations (70 % and 30 %) and listed in random order.
Genotypes count copies of the second allele; a founder allele is drawn from
the marker's frequency, uniform in 0.05..0.95.

Files in DIR: pedigree.txt ("animal sire dam", one line per animal, parents
first), genotypes.txt (a fixed-width identifier, a blank, one digit per
marker) and genotypes.txt_XrefID ("pedigree number identifier").

usage: simulate_setup_data.py DIR GENOTYPED MARKERS [SEED [PEDIGREE]]
"""
import os
import sys

import numpy as np

GENERATIONS = 8
ANIMALS_PER_GENOTYPED = 20


def pedigree(n_genotyped, rng, animals=0):
    generations = GENERATIONS
    if animals:
        generations = max(2, min(GENERATIONS, animals // -(-7 * n_genotyped // 9)))
    size = (animals or n_genotyped * ANIMALS_PER_GENOTYPED) // generations
    total = size * generations
    sire = np.zeros(total, np.int64)  # 0-based parent index, -1 unknown
    dam = np.zeros(total, np.int64)
    sire[:size] = dam[:size] = -1
    for g in range(1, generations):
        first, previous = g * size, (g - 1) * size
        sire[first:first + size] = previous + rng.integers(0, size // 10, size)
        dam[first:first + size] = previous + size // 2 + rng.integers(0, size // 2, size)
        dam[first:first + size][rng.random(size) < 0.05] = -1
    last = total - size
    young = rng.choice(size, int(0.7 * n_genotyped), replace=False) + last
    older = rng.choice(size, n_genotyped - young.size, replace=False) + last - size
    genotyped = np.concatenate([young, older])
    rng.shuffle(genotyped)
    return sire, dam, genotyped, size


def drop_genes(sire, dam, genotyped, size, markers, rng):
    total = sire.size
    generations = total // size
    out = np.empty((genotyped.size, markers), np.uint8)
    chunk = 500
    for first in range(0, markers, chunk):
        m = min(chunk, markers - first)
        p = rng.uniform(0.05, 0.95, m)
        haps = np.empty((total, 2, m), np.bool_)
        haps[:size] = rng.random((size, 2, m)) < p
        for g in range(1, generations):
            ids = np.arange(g * size, (g + 1) * size)
            for h, parent in ((0, sire), (1, dam)):
                par = parent[ids]
                known = par >= 0
                pick = rng.integers(0, 2, (ids.size, m))
                from_parent = np.take_along_axis(haps[np.where(known, par, 0)], pick[:, None, :], axis=1)[:, 0, :]
                drawn = rng.random((ids.size, m)) < p
                haps[ids, h] = np.where(known[:, None], from_parent, drawn)
        out[:, first:first + m] = haps[genotyped].sum(axis=1, dtype=np.uint8)
    return out


def main():
    directory, n_genotyped, markers = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    seed = int(sys.argv[4]) if len(sys.argv) > 4 else 56
    animals = int(sys.argv[5]) if len(sys.argv) > 5 else 0
    rng = np.random.default_rng(seed)
    os.makedirs(directory, exist_ok=True)
    sire, dam, genotyped, size = pedigree(n_genotyped, rng, animals)
    with open(os.path.join(directory, "pedigree.txt"), "w") as f:
        for a in range(sire.size):
            f.write(f"{a + 1} {sire[a] + 1} {dam[a] + 1}\n")
    genotypes = drop_genes(sire, dam, genotyped, size, markers, rng)
    rows = np.full((genotyped.size, 12 + markers + 1), ord(" "), np.uint8)
    for k, a in enumerate(genotyped):
        rows[k, :11] = np.frombuffer(f"A{a + 1:<10d}".encode(), np.uint8)
    rows[:, 12:12 + markers] = genotypes + ord("0")
    rows[:, -1] = ord("\n")
    with open(os.path.join(directory, "genotypes.txt"), "wb") as f:
        f.write(rows.tobytes())
    with open(os.path.join(directory, "genotypes.txt_XrefID"), "w") as f:
        for a in genotyped:
            f.write(f"{a + 1} A{a + 1}\n")


if __name__ == "__main__":
    main()
