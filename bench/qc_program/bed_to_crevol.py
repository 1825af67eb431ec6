#!/usr/bin/python3
"""Writes the genotypes of a PLINK fileset as a crevol marker file and its
pedigree: one line per animal (its ID left-aligned in 8 columns, one blank,
one digit per marker, 5 for missing), and "animal sire dam" lines from the
.fam (0 for an unknown parent).

usage: bed_to_crevol.py PREFIX MARKER_FILE PEDIGREE_FILE [ANIMALS]
ANIMALS keeps the first animals only.
"""
import sys

import numpy as np


def main():
    prefix, marker_file, pedigree_file = sys.argv[1:4]
    fam = [line.split() for line in open(prefix + ".fam")]
    markers = sum(1 for _ in open(prefix + ".bim"))
    animals = len(fam)
    keep = int(sys.argv[4]) if len(sys.argv) > 4 else animals
    row_bytes = (animals + 3) // 4
    bed = np.fromfile(prefix + ".bed", np.uint8, offset=3).reshape(markers, row_bytes)
    # .bed pairs 00, 01, 10, 11 (first allele homozygote, missing,
    # heterozygote, second homozygote) as digits of the second allele's count.
    digit = np.array([ord("0"), ord("5"), ord("1"), ord("2")], np.uint8)
    text = np.empty((keep, markers + 9), np.uint8)
    text[:, markers + 8] = ord("\n")
    for i in range(keep):
        text[i, :8] = np.frombuffer(f"{fam[i][1]:<7} ".encode(), np.uint8)
    chunk = 2000
    for first in range(0, markers, chunk):
        block = bed[first:first + chunk]
        pairs = np.stack([(block >> s) & 3 for s in (0, 2, 4, 6)], axis=2).reshape(block.shape[0], -1)[:, :keep]
        text[:, 8 + first:8 + first + block.shape[0]] = digit[pairs].T
    text.tofile(marker_file)
    with open(pedigree_file, "w") as ped:
        for f in fam[:keep]:
            ped.write(f"{f[1]} {f[2]} {f[3]}\n")


if __name__ == "__main__":
    main()
