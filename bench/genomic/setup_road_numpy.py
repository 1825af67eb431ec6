#!/usr/bin/python3
"""The genomic set-up road done with NumPy and SciPy's LAPACK on the same
OpenBLAS as the library (Debian's libblas.so.3 alternative), stage by stage,
on a data set of simulate_setup_data.py, for setup_bench.cpp's figures:

  pedigree_list  the pedigree and the genotyped animals' pedigree numbers
  a22            A22 by the tabular method (rows of A for every pedigree
                 animal up to the last genotyped one, one vector operation
                 per animal), then its genotyped rows and columns
  read_qc        the genotype text into Z (doubles), the allele frequencies,
                 markers with a minor-allele frequency below 0.05 dropped
  g              Z centred by 2p, G = Z Z' / (2 sum pq) (NumPy's Z @ Z.T is
                 one DSYRK), blended 0.95 G + 0.05 A22, its diagonal and
                 off-diagonal means tuned to those of A22
  inverses       DPOTRF + DPOTRI of G and of A22 (scipy.linalg.lapack),
                 the upper triangle mirrored
  gima22i        Gi - A22i

Prints one JSON line: seconds per stage and the peak resident memory (MB).

usage: setup_road_numpy.py DATA_DIR
"""
import json
import os
import resource
import sys
import time

import numpy as np
import scipy.linalg.lapack as lapack


def peak_mb():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0


def main():
    data = sys.argv[1]
    seconds = {}
    clock = [time.perf_counter()]

    def stage(name):
        now = time.perf_counter()
        seconds[name] = now - clock[0]
        clock[0] = now

    ped = np.loadtxt(os.path.join(data, "pedigree.txt"), dtype=np.int64)
    sire, dam = ped[:, 1], ped[:, 2]
    xref = {}
    with open(os.path.join(data, "genotypes.txt_XrefID")) as f:
        for line in f:
            number, ident = line.split()
            xref[ident] = int(number)
    with open(os.path.join(data, "genotypes.txt")) as f:
        idents = [line.split(None, 1)[0] for line in f]
    genotyped = np.array([xref[i] for i in idents], dtype=np.int64)
    stage("pedigree_list")

    last = int(genotyped.max())
    A = np.zeros((last, last))
    for i in range(last):  # parents come before their progeny
        s, d = sire[i] - 1, dam[i] - 1
        row = np.zeros(i)
        if s >= 0:
            row += 0.5 * A[s, :i]
        if d >= 0:
            row += 0.5 * A[d, :i]
        A[i, :i] = row
        A[:i, i] = row
        A[i, i] = 1.0 + (0.5 * A[s, d] if s >= 0 and d >= 0 else 0.0)
    A22 = A[np.ix_(genotyped - 1, genotyped - 1)]
    del A
    stage("a22")

    with open(os.path.join(data, "genotypes.txt"), "rb") as f:
        lines = f.read().split(b"\n")
    start = lines[0].rfind(b" ") + 1
    codes = np.frombuffer(b"".join(line[start:] for line in lines if line), dtype=np.uint8)
    n = len(idents)
    Z = (codes.reshape(n, -1) - ord("0")).astype(np.float64)
    del codes, lines
    p = Z.mean(axis=0) / 2.0
    keep = np.minimum(p, 1.0 - p) >= 0.05
    Z = Z[:, keep]
    p = p[keep]
    stage("read_qc")

    Z -= 2.0 * p
    G = (Z @ Z.T) / (2.0 * np.sum(p * (1.0 - p)))
    G = 0.95 * G + 0.05 * A22
    off = ~np.eye(n, dtype=bool)
    b = (A22.diagonal().mean() - A22[off].mean()) / (G.diagonal().mean() - G[off].mean())
    a = A22[off].mean() - b * G[off].mean()
    G = a + b * G
    stage("g")

    inverses = []
    for M in (G, A22):
        c, info = lapack.dpotrf(M, lower=1, clean=0, overwrite_a=0)
        ci, info2 = lapack.dpotri(c, lower=1, overwrite_c=1)
        if info or info2:
            sys.exit("not positive definite")
        ci = np.tril(ci) + np.tril(ci, -1).T
        inverses.append(ci)
    stage("inverses")

    GimA22i = inverses[0] - inverses[1]
    stage("gima22i")
    print(json.dumps({"seconds": seconds, "peak_MB": peak_mb(), "animals": n, "markers": int(keep.sum()),
                      "check": float(GimA22i[0, 0])}))


if __name__ == "__main__":
    main()
