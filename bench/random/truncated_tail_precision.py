#!/usr/bin/env python3
"""How far the inversion route of GEN_TRUNC_NORMAL strays from the exact
truncated normal law, by interval: the numbers behind the point where the
draw switches to the tail method (docs/random.md).

Usage: /usr/bin/python3 truncated_tail_precision.py

The route, step for step in double precision: pa = Phi(alpha),
pb = Phi(beta), p = pa + (pb - pa) u, p clamped into [1e-10 (single
precision), 0.9999999999], x = the quantile of p from its smaller tail,
held in [alpha, beta]. u runs over the uniforms the generator can give (the
single-precision values z 2^-31, z = 1..2147483562): every value of the top
2^16 below 1, where the clamp of the upper tail is reached, and 200,000
geometrically spaced between 2^-31 and 1. For each interval it prints the
largest |F(x(u)) - u|, F the exact truncated distribution function computed
in the interval's tail (SciPy's ndtr), that is the error the route adds to
its uniform, beside the estimate the draw uses to choose its route:
(mass moved by the clamp + 2^-52 pb) / (pb - pa), which must stay below the
uniform's resolution 2^-24 = 5.96e-8. Phi and its quantile are SciPy's:
their last bits differ from the library's kernels, the clamp and the
rounding of p, which make the error, do not.
"""
import numpy as np
import scipy.special as sc

UPPER_CLAMP = 0.9999999999
LOWER_CLAMP = float(np.float32(1e-10))
RESOLUTION = 2.0**-24


def uniforms():
    top = 1.0 - np.arange(1, 1 << 16, dtype=np.float64) * 2.0**-24
    spread = np.float32(np.geomspace(2.0**-31, 1.0 - 2.0**-24, 200_000)).astype(np.float64)
    return np.unique(np.concatenate([top, spread]))


def inversion(alpha, beta, u):
    pa, pb = sc.ndtr(alpha), sc.ndtr(beta)
    p = pa + (pb - pa) * u
    p = np.where(p > UPPER_CLAMP, UPPER_CLAMP, np.maximum(p, LOWER_CLAMP))
    q = 1.0 - p
    x = np.where(p <= q, sc.ndtri(p), -sc.ndtri(q))
    return np.maximum(alpha, np.minimum(beta, x))


def added_error(alpha, beta):
    u = uniforms()
    x = inversion(alpha, beta, u)
    if alpha >= 0.0:  # upper tail: 1 - F from the upper tails
        qa, qb = sc.ndtr(-alpha), sc.ndtr(-beta)
        return np.max(np.abs((sc.ndtr(-x) - qb) / (qa - qb) - (1.0 - u)))
    pa, pb = sc.ndtr(alpha), sc.ndtr(beta)
    return np.max(np.abs((sc.ndtr(x) - pa) / (pb - pa) - u))


def estimate(alpha, beta):
    pa, pb = sc.ndtr(alpha), sc.ndtr(beta)
    clamped = max(0.0, pb - max(pa, UPPER_CLAMP)) + max(0.0, min(pb, LOWER_CLAMP) - pa)
    if pb - pa <= 0.0:
        return np.inf
    return (clamped + 2.0**-52 * pb) / (pb - pa)


def main():
    switch = -sc.ndtri((1.0 - UPPER_CLAMP) / RESOLUTION)
    print(f"one-sided switch point: Q(t) = (1 - 0.9999999999) / 2^-24 at t = {switch:.4f}")
    print(f"{'interval':>26} {'added error':>12} {'estimate':>10}  route")
    intervals = [(a, np.inf) for a in (1, 2, 2.5, 2.9, 2.93, 2.94, 3, 3.5, 4, 4.5, 5, 5.5, 6, 6.3, 7, 8)]
    intervals += [(-np.inf, -2.0), (-np.inf, -2.93), (-np.inf, -2.94), (-np.inf, -4.0), (-np.inf, -6.0),
                  (3.0, 3.5), (5.0, 5.5), (6.0, 6.3), (6.2, 6.36), (-6.3, -6.0), (0.5, 0.5 + 1e-9),
                  (5.0, 5.0 + 1e-6), (7.0, 9.0)]
    for alpha, beta in intervals:
        est = estimate(alpha, beta)
        route = "inversion" if est < RESOLUTION else "tail"
        print(f"{f'[{alpha:.10g}, {beta:.10g}]':>26} {added_error(alpha, beta):12.3e} {est:10.3e}  {route}")


if __name__ == "__main__":
    main()
