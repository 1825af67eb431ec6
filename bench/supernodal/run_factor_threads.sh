#!/bin/sh
# The numeric factorisation and one-right-hand-side solution beside CHOLMOD
# (factor_threads_bench.cpp), given the same permutation, on one thread and
# on THREADS threads (default 8), with the load of the machine before and
# after each run. One thread means OMP_THREAD_LIMIT=1 as well, so that
# CHOLMOD's own OpenMP loops stay on one thread; the BLAS gets the same
# count as both sides.
#
# usage: run_factor_threads.sh BUILD_DIR [FILTER [THREADS]]
# FILTER is a Google Benchmark regular expression over <matrix>/<side>
# (default: every matrix, which takes many minutes and up to 6 GB: run the
# large cases one by one under flock /tmp/heavy-run.lock).
set -eu

bench="$(cd "$1" && pwd)/bench/bench_supernodal"
filter=${2:-.}
threads=${3:-8}

run() {
    echo "threads $1, $(uptime)"
    "$bench" --benchmark_filter="($filter).*/(kivra|cholmod)/iterations" 2>&1 | grep -E "iterations|ERROR"
}

OMP_NUM_THREADS=1 OMP_THREAD_LIMIT=1 OPENBLAS_NUM_THREADS=1 run 1
OMP_NUM_THREADS=$threads OPENBLAS_NUM_THREADS=$threads run "$threads"
echo "after: $(uptime)"
