#!/usr/bin/env python3
"""Deviates and distribution functions per second: ours against NumPy's
default generator and SciPy's functions, in the same run, on one thread.

Usage: compare.py <path to bench_random> [--repetitions N]

Our side is the Google Benchmark executable bench_random (one call per
value); the anchor is NumPy's default generator (PCG64; Generator.random,
Generator.standard_normal), SciPy's ufuncs (special.ndtr, ndtri, chdtrc,
chdtri) over arrays of the same number of values, and SciPy's truncated
normal (stats.truncnorm.rvs on [a, infinity) with NumPy's generator). Prints the rates, the
ratio anchor/ours (above 1: the anchor is faster) and the peak resident
memory of each side.
"""
import argparse
import json
import os
import resource
import subprocess
import sys
import time

import numpy as np
import scipy
import scipy.special as sc
import scipy.stats as st

VALUES = 1_000_000


def best_rate(fn, values, repetitions):
    """Values per second of the fastest of `repetitions` runs of fn."""
    best = float("inf")
    for _ in range(repetitions):
        start = time.perf_counter()
        fn()
        best = min(best, time.perf_counter() - start)
    return values / best


def grid(lo, hi, count=VALUES):
    return lo + (hi - lo) * (np.arange(count) + 0.5) / count


# Lower bounds a of the truncated normal on [a, infinity): inversion up to
# 2.9331, rejection beyond.
TRUNCATED_LOWER_BOUNDS = (0.0, 2.9, 2.95, 8.0)


def anchor_rates(repetitions):
    rng = np.random.default_rng(12345)
    x_normal = grid(-8.0, 8.0)
    p = grid(1e-6, 1 - 1e-6)
    x_chi = grid(0.0, 30.0)
    q_small = 1.0 - grid(1e-6, 1 - 1e-6, VALUES // 100)
    return {
        "uniform (single precision)": best_rate(lambda: rng.random(VALUES, dtype=np.float32), VALUES, repetitions),
        "uniform (double precision)": best_rate(lambda: rng.random(VALUES), VALUES, repetitions),
        "normal (single precision)": best_rate(lambda: rng.standard_normal(VALUES, dtype=np.float32), VALUES,
                                               repetitions),
        "normal (double precision)": best_rate(lambda: rng.standard_normal(VALUES), VALUES, repetitions),
        "normal distribution function": best_rate(lambda: sc.ndtr(x_normal), VALUES, repetitions),
        "normal inverse": best_rate(lambda: sc.ndtri(p), VALUES, repetitions),
        "chi-square distribution function, df 1": best_rate(lambda: sc.chdtrc(1.0, x_chi), VALUES, repetitions),
        "chi-square distribution function, df 2": best_rate(lambda: sc.chdtrc(2.0, x_chi), VALUES, repetitions),
        "chi-square inverse, df 1": best_rate(lambda: sc.chdtri(1.0, q_small), VALUES // 100, repetitions),
        "chi-square inverse, df 2": best_rate(lambda: sc.chdtri(2.0, q_small), VALUES // 100, repetitions),
        **{f"truncated normal [{a:g}, inf)": best_rate(
            lambda a=a: st.truncnorm.rvs(a, np.inf, size=VALUES, random_state=rng), VALUES, repetitions)
           for a in TRUNCATED_LOWER_BOUNDS},
    }


OURS = {
    "uniform (single precision)": "BM_random_uniform01",
    "uniform (double precision)": "BM_GEN_UNIFORM01",
    "normal (single precision)": "BM_normal_deviate",
    "normal (double precision)": "BM_GEN_NORMAL",
    "normal distribution function": "BM_cdf_normal_p",
    "normal inverse": "BM_cdf_normal_x",
    "chi-square distribution function, df 1": "BM_cdf_chisquare_p/1",
    "chi-square distribution function, df 2": "BM_cdf_chisquare_p/2",
    "chi-square inverse, df 1": "BM_cdf_chisquare_x/1",
    "chi-square inverse, df 2": "BM_cdf_chisquare_x/2",
    **{f"truncated normal [{a:g}, inf)": f"BM_GEN_TRUNC_NORMAL_upper/{round(a * 1000)}"
       for a in TRUNCATED_LOWER_BOUNDS},
}


def our_rates(bench, repetitions):
    env = dict(os.environ, OMP_NUM_THREADS="1", OPENBLAS_NUM_THREADS="1")
    out = subprocess.run([bench, "--benchmark_format=json", f"--benchmark_repetitions={repetitions}",
                          "--benchmark_report_aggregates_only=false"],
                         check=True, capture_output=True, text=True, env=env).stdout
    rates = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") != "iteration":
            continue
        name = b["run_name"]
        rates[name] = max(rates.get(name, 0.0), b["items_per_second"])
    peak_kib = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    return rates, peak_kib


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("bench")
    parser.add_argument("--repetitions", type=int, default=5)
    args = parser.parse_args()
    ours, our_peak = our_rates(args.bench, args.repetitions)
    anchor = anchor_rates(args.repetitions)
    anchor_peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    print(f"NumPy {np.__version__}, SciPy {scipy.__version__}; {VALUES} values per run "
          f"({VALUES // 100} for the inverses), best of {args.repetitions}, one thread")
    print(f"{'':42s} {'ours (M/s)':>11s} {'anchor (M/s)':>13s} {'anchor/ours':>12s}")
    for label, name in OURS.items():
        o = ours[name] / 1e6
        a = anchor[label] / 1e6
        print(f"{label:42s} {o:11.2f} {a:13.2f} {a / o:12.2f}")
    print(f"peak resident memory: ours {our_peak / 1024:.1f} MiB, anchor process {anchor_peak / 1024:.1f} MiB")
    return 0


if __name__ == "__main__":
    sys.exit(main())
