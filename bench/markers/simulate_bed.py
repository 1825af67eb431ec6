#!/usr/bin/python3
"""Simulates a PLINK fileset (.bed/.bim/.fam) for the marker benchmarks.

Founders carry two haplotypes drawn from per-marker allele frequencies; the
last `progeny` animals are the offspring of a random sire (first half of the
founders) and a random dam (second half), inheriting one haplotype allele
from each parent at every marker. A small share of genotypes is then
replaced at random (genotyping errors, the source of Mendelian conflicts) and
a share is set missing. Genotypes count copies of the second .bim allele.

usage: simulate_bed.py PREFIX [ANIMALS MARKERS PROGENY MISSING SEED]
"""
import sys

import numpy as np


def bed_rows(genotypes):
    """SNP-major .bed rows of a markers x animals block of genotypes 0, 1, 2, -1."""
    code = np.select([genotypes == 0, genotypes == 1, genotypes == 2], [0, 2, 3], 1).astype(np.uint8)
    markers, animals = code.shape
    pad = (-animals) % 4
    code = np.concatenate([code, np.zeros((markers, pad), np.uint8)], axis=1).reshape(markers, -1, 4)
    return (code[:, :, 0] | code[:, :, 1] << 2 | code[:, :, 2] << 4 | code[:, :, 3] << 6).astype(np.uint8)


def main():
    prefix = sys.argv[1]
    animals, markers, progeny = (int(a) for a in (sys.argv[2:5] if len(sys.argv) > 4 else (20000, 50000, 5000)))
    missing = float(sys.argv[5]) if len(sys.argv) > 5 else 0.01
    seed = int(sys.argv[6]) if len(sys.argv) > 6 else 2024
    error_rate = 0.0005
    rng = np.random.default_rng(seed)
    founders = animals - progeny
    sires = rng.integers(0, founders // 2, progeny)
    dams = rng.integers(founders // 2, founders, progeny)

    with open(prefix + ".fam", "w") as fam:
        for i in range(animals):
            if i < founders:
                father, mother, sex = "0", "0", 1 if i < founders // 2 else 2
            else:
                father, mother, sex = f"A{sires[i - founders] + 1}", f"A{dams[i - founders] + 1}", 1 + i % 2
            fam.write(f"F1 A{i + 1} {father} {mother} {sex} -9\n")
    with open(prefix + ".bim", "w") as bim:
        for k in range(markers):
            bim.write(f"1\tsnp{k + 1}\t0\t{k + 1}\tC\tA\n")

    with open(prefix + ".bed", "wb") as bed:
        bed.write(bytes([108, 27, 1]))
        chunk = 1000
        for first in range(0, markers, chunk):
            m = min(chunk, markers - first)
            p = rng.uniform(0.05, 0.95, (m, 1))
            haps = rng.random((m, founders, 2)) < p[:, :, None]
            g = np.empty((m, animals), np.int8)
            g[:, :founders] = haps.sum(axis=2)
            pick_s = rng.integers(0, 2, (m, progeny))
            pick_d = rng.integers(0, 2, (m, progeny))
            rows = np.arange(m)[:, None]
            g[:, founders:] = haps[rows, sires[None, :], pick_s].astype(np.int8) + haps[rows, dams[None, :], pick_d]
            errors = rng.random((m, animals)) < error_rate
            g[errors] = rng.integers(0, 3, errors.sum())
            g[rng.random((m, animals)) < missing] = -1
            bed.write(bed_rows(g).tobytes())


if __name__ == "__main__":
    main()
