#!/usr/bin/python3
"""Writes the genotypes of a SNP-major PLINK .bed fileset as a genotype text
file: one line per animal, a fixed-width identifier, one blank, then one
digit per marker (0, 1, 2 copies of the second .bim allele, 5 missing).

usage: bed_to_text.py PREFIX OUTPUT
"""
import sys

import numpy as np


def main():
    prefix, output = sys.argv[1], sys.argv[2]
    with open(prefix + ".fam") as f:
        animals = sum(1 for _ in f)
    with open(prefix + ".bim") as f:
        markers = sum(1 for _ in f)
    row_bytes = (animals - 1) // 4 + 1
    raw = np.fromfile(prefix + ".bed", dtype=np.uint8, offset=3).reshape(markers, row_bytes)
    digit = np.frombuffer(b"0512", dtype=np.uint8)  # PLINK pairs 00, 01, 10, 11
    chars = np.empty((animals, 12 + markers + 1), dtype=np.uint8)
    chars[:, :] = ord(" ")
    for a in range(animals):
        chars[a, :11] = np.frombuffer(f"A{a + 1:<10d}".encode(), dtype=np.uint8)
    block = 2000
    for first in range(0, markers, block):
        last = min(first + block, markers)
        pairs = (raw[first:last, :, None] >> np.array([0, 2, 4, 6], dtype=np.uint8)) & 3
        chars[:, 12 + first:12 + last] = digit[pairs.reshape(last - first, -1)[:, :animals]].T
    chars[:, -1] = ord("\n")
    chars[:, 11] = ord(" ")
    with open(output, "wb") as out:
        out.write(chars[:, :].tobytes())


if __name__ == "__main__":
    main()
