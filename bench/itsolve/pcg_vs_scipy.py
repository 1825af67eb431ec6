#!/usr/bin/python3
"""Conjugate gradients with a diagonal (Jacobi) preconditioner on an
animal-model system: SOLVE_SPARSE_HASHM_PCG (the system in a hash matrix; the
solve makes compressed rows of it once and multiplies from them) against
SciPy's cg (the same system in compressed rows), in one run, on the same data
and the same thread counts (one, and every processor by default).

The system: y = Xb + Za + e with one fixed effect (herd-year, one level per
200 animals), records on 70% of the animals, a simulated pedigree and
lambda = 2 (heritability 1/3); the mixed-model equations [X'X X'Z; Z'X
Z'Z + lambda A^-1] with A^-1 by Henderson's rules without inbreeding. Both
solvers stop when ||r||^2 / ||b||^2 < 1e-10 (SciPy: tol 1e-5 on the norms).

Usage: pcg_vs_scipy.py BENCH_ITSOLVE [--animals N [N ...]] [--threads T [T ...]] [--workdir DIR]
where BENCH_ITSOLVE is the built bench_itsolve executable. Each solver runs
in a child process of its own, so that its peak memory is its own; the
systems are written once into the work directory and reused.

Figures: total s is the first solve of the process, the compressed rows and
the preconditioner made in it (their times are shown apart, each made once
in a process of its own); ms/round is a second full solve less a solve of
one round, over the rounds but one. SciPy's total is its cg call, over its
rounds for ms/round; the building of its compressed rows is shown apart.
Peak MB is each child's own peak resident memory (ours: the hash table, its
compressed rows and the vectors), beside the table's size.
"""
import argparse
import json
import os
import resource
import subprocess
import sys
import tempfile
import time

import numpy as np

LAMBDA = 2.0
CRITERION = 1e-10  # on squared norms, the solver settings' default


def simulate(animals, seed=20240611):
    """Pedigree, records and the upper triangle of the mixed-model equations."""
    rng = np.random.default_rng(seed)
    n_anim = animals
    # Animals 1..n in birth order; the first 5% founders; parents drawn from
    # the animals born up to 50,000 places before; 10% of parents unknown.
    male = rng.random(n_anim + 1) < 0.5
    males = np.flatnonzero(male[1:]) + 1
    females = np.flatnonzero(~male[1:]) + 1
    ids = np.arange(1, n_anim + 1)
    founders = n_anim // 20

    def draw(candidates):
        before = np.searchsorted(candidates, ids)  # candidates born before each animal
        lo = np.maximum(before - 50000, 0)
        pick = lo + np.floor(rng.random(n_anim) * np.maximum(before - lo, 1)).astype(np.int64)
        parent = np.where(before > 0, candidates[np.minimum(pick, len(candidates) - 1)], 0)
        parent[ids <= founders] = 0
        parent[rng.random(n_anim) < 0.10] = 0
        return parent

    sire, dam = draw(males), draw(females)

    n_fixed = max(1, n_anim // 200)
    recorded = ids[rng.random(n_anim) < 0.70]
    herd = rng.integers(1, n_fixed + 1, size=len(recorded))
    y = 100.0 + rng.normal(0.0, 10.0, size=len(recorded))
    n = n_fixed + n_anim
    eq = lambda a: n_fixed + a  # equation of animal a

    rows, cols, vals = [], [], []

    def add(r, c, v):
        r, c = np.asarray(r, dtype=np.int64), np.asarray(c, dtype=np.int64)
        lo, hi = np.minimum(r, c), np.maximum(r, c)
        rows.append(lo)
        cols.append(hi)
        vals.append(np.broadcast_to(np.asarray(v, dtype=np.float64), lo.shape))

    add(herd, herd, 1.0)                          # X'X
    add(herd, eq(recorded), 1.0)                  # X'Z
    add(eq(recorded), eq(recorded), 1.0)          # Z'Z
    both = (sire > 0) & (dam > 0)
    one = (sire > 0) ^ (dam > 0)
    none = (sire == 0) & (dam == 0)
    a, s, d = ids[both], sire[both], dam[both]    # lambda A^-1, Henderson's rules
    add(eq(a), eq(a), 2.0 * LAMBDA)
    add(eq(a), eq(s), -1.0 * LAMBDA)
    add(eq(a), eq(d), -1.0 * LAMBDA)
    add(eq(s), eq(s), 0.5 * LAMBDA)
    add(eq(d), eq(d), 0.5 * LAMBDA)
    add(eq(s), eq(d), 0.5 * LAMBDA)
    a, p = ids[one], np.maximum(sire, dam)[one]
    add(eq(a), eq(a), 4.0 / 3.0 * LAMBDA)
    add(eq(a), eq(p), -2.0 / 3.0 * LAMBDA)
    add(eq(p), eq(p), 1.0 / 3.0 * LAMBDA)
    add(eq(ids[none]), eq(ids[none]), LAMBDA)

    # Pieces released as soon as they are used: the larger systems fit.
    key = np.concatenate(rows) * (n + 1) + np.concatenate(cols)
    rows.clear()
    cols.clear()
    v = np.concatenate(vals)
    vals.clear()
    unique, inverse = np.unique(key, return_inverse=True)
    del key
    v = np.bincount(inverse, weights=v)
    del inverse
    r, c = (unique // (n + 1)).astype(np.int32), (unique % (n + 1)).astype(np.int32)
    rhs = np.zeros(n)
    rhs[:n_fixed] = np.bincount(herd - 1, weights=y, minlength=n_fixed)
    rhs[n_fixed:] = np.bincount(recorded - 1, weights=y, minlength=n_anim)
    return n, r, c, v, rhs


def write_system(path, n, r, c, v, rhs):
    with open(path, "wb") as f:
        np.array([n, len(v)], dtype="<i8").tofile(f)
        r.astype("<i4").tofile(f)
        c.astype("<i4").tofile(f)
        v.astype("<f8").tofile(f)
        rhs.astype("<f8").tofile(f)


def read_system(path):
    with open(path, "rb") as f:
        n, nnz = np.fromfile(f, dtype="<i8", count=2)
        r = np.fromfile(f, dtype="<i4", count=nnz)
        c = np.fromfile(f, dtype="<i4", count=nnz)
        v = np.fromfile(f, dtype="<f8", count=nnz)
        rhs = np.fromfile(f, dtype="<f8", count=n)
    return int(n), r, c, v, rhs


def scipy_child(system, solution, result):
    """SciPy's cg with a Jacobi preconditioner on the system in compressed rows."""
    import scipy.sparse as sp
    import scipy.sparse.linalg as sla

    n, r, c, v, rhs = read_system(system)
    t_rows = time.perf_counter()
    upper = sp.coo_matrix((v, (r - 1, c - 1)), shape=(n, n))
    del r, c, v
    a = (upper + sp.triu(upper, k=1).T).tocsr()
    del upper
    rows_seconds = time.perf_counter() - t_rows
    inverse_diagonal = 1.0 / a.diagonal()
    m = sla.LinearOperator((n, n), matvec=lambda x: inverse_diagonal * x, dtype=np.float64)
    rounds = [0]

    def count(_):
        rounds[0] += 1

    t0 = time.perf_counter()
    x, info = sla.cg(a, rhs, tol=CRITERION ** 0.5, atol=0.0, maxiter=1000, M=m, callback=count)
    seconds = time.perf_counter() - t0
    r = rhs - a @ x
    measure = float(r @ r) / float(rhs @ rhs)
    x.astype("<f8").tofile(solution)
    with open(result, "w") as f:
        json.dump({"rounds": rounds[0], "seconds": seconds, "info": info, "measure": measure,
                   "stored_elements": int(a.nnz), "rows_seconds": rows_seconds,
                   "peak_mb": resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0}, f)


def run_child(command, env):
    """Runs a child process; each child reports its own peak memory."""
    if subprocess.run(command, env=env).returncode != 0:
        sys.exit(f"failed: {' '.join(command)}")


def compare(bench, animals, threads, workdir, me):
    """One system at one thread count: prints one line of each solver."""
    system = os.path.join(workdir, f"mme_{animals}.bin")
    ours_x, scipy_x = os.path.join(workdir, "x_ours.bin"), os.path.join(workdir, "x_scipy.bin")
    ours_json, scipy_json = os.path.join(workdir, "ours.json"), os.path.join(workdir, "scipy.json")
    products_json = os.path.join(workdir, "products.json")
    count = str(threads)
    env = dict(os.environ, OMP_NUM_THREADS=count, OPENBLAS_NUM_THREADS=count, MKL_NUM_THREADS=count,
               ITSOLVE_BENCH_MME=system, ITSOLVE_BENCH_SOLUTION=ours_x)
    if not os.path.exists(system):
        run_child(me + ["--simulate-child", str(animals), system], env)
    run_child([bench, "--benchmark_filter=BM_hash_pcg_mme/", f"--benchmark_out={ours_json}",
               "--benchmark_out_format=json"], env)
    run_child(me + ["--scipy-child", system, scipy_x, scipy_json], env)
    run_child([bench, "--benchmark_filter=BM_mme_", f"--benchmark_out={products_json}",
               "--benchmark_out_format=json"], env)

    ours = json.load(open(ours_json))["benchmarks"][0]
    theirs = json.load(open(scipy_json))
    timed = {b["name"].split("/")[0]: b["real_time"] for b in json.load(open(products_json))["benchmarks"]}
    x_ours, x_scipy = np.fromfile(ours_x, dtype="<f8"), np.fromfile(scipy_x, dtype="<f8")
    difference = float(np.max(np.abs(x_ours - x_scipy)) / np.max(np.abs(x_scipy)))
    conversion, preconditioner = timed["BM_mme_rows_conversion"] / 1e3, timed["BM_mme_preconditioner"] / 1e3
    ours_round = ours["round_seconds"]
    ours_mb, scipy_mb = ours["peak_mb"], theirs["peak_mb"]
    scipy_round = theirs["seconds"] / theirs["rounds"]
    table_mb = ours["table_mb"]
    print()
    print(f"system: {ours['equations']:.0f} equations, {ours['stored_elements']:.0f} stored upper elements "
          f"({theirs['stored_elements']} in both triangles), hash table of {ours['table_slots']:.0f} slots "
          f"({table_mb:.0f} MB); {threads} thread(s); load {os.getloadavg()[0]:.2f}")
    print(f"{'':26s}{'rounds':>7s}{'measure':>11s}{'ms/round':>10s}{'total s':>9s}{'peak MB':>9s}{'/table':>8s}")
    print(f"{'SOLVE_SPARSE_HASHM_PCG':26s}{ours['rounds']:7.0f}{ours['measure']:11.2e}"
          f"{1e3 * ours_round:10.1f}{ours['seconds']:9.2f}{ours_mb:9.0f}{ours_mb / table_mb:8.2f}")
    print(f"{'scipy.sparse.linalg.cg':26s}{theirs['rounds']:7d}{theirs['measure']:11.2e}"
          f"{1e3 * scipy_round:10.1f}{theirs['seconds']:9.2f}{scipy_mb:9.0f}{scipy_mb / table_mb:8.2f}")
    print(f"ours / SciPy: time per round {ours_round / scipy_round:.2f}, total {ours['seconds'] / theirs['seconds']:.2f}, "
          f"peak memory {ours_mb / scipy_mb:.2f}")
    print(f"largest difference of the solutions, relative to the largest solution: {difference:.1e}")
    print(f"compressed rows from the hash table {1e3 * conversion:.1f} ms, diagonal preconditioner from them "
          f"{1e3 * preconditioner:.1f} ms (SciPy's rows from the triplets "
          f"{1e3 * theirs['rows_seconds']:.1f} ms); one product: in the table's slot order "
          f"{timed['BM_mme_product_hash_order']:.1f} ms, from compressed rows {timed['BM_mme_product_row_order']:.1f} ms")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("bench", nargs="?", help="the bench_itsolve executable")
    parser.add_argument("--animals", type=int, nargs="+", default=[1_000_000])
    parser.add_argument("--threads", type=int, nargs="+", default=[1, os.cpu_count()])
    parser.add_argument("--workdir", default=None,
                        help="where the systems and solutions go (default: a new temporary directory)")
    parser.add_argument("--simulate-child", nargs=2, metavar=("ANIMALS", "SYSTEM"), help=argparse.SUPPRESS)
    parser.add_argument("--scipy-child", nargs=3, metavar=("SYSTEM", "SOLUTION", "RESULT"), help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.simulate_child:
        write_system(args.simulate_child[1], *simulate(int(args.simulate_child[0])))
        return
    if args.scipy_child:
        scipy_child(*args.scipy_child)
        return
    if not args.bench:
        parser.error("the bench_itsolve executable is required")

    workdir = args.workdir or tempfile.mkdtemp(prefix="itsolve_bench_")
    os.makedirs(workdir, exist_ok=True)
    me = [sys.executable, os.path.abspath(__file__)]
    for animals in args.animals:
        for threads in args.threads:
            compare(os.path.abspath(args.bench), animals, threads, workdir, me)


if __name__ == "__main__":
    main()
