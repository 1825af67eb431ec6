#!/bin/sh
# G = ZZ' beside the bare DSYRK of the same Z and beside plink2 --make-rel, and
# the passes over G and A22 beside a streaming pass, in the same run with the
# same threads. Genotypes are simulated founders without missing genotypes
# (bench/markers/simulate_bed.py), read from the .bed by the library.
#
# Phases (each short enough for one turn of the heavy-run lock):
#   check   method 2 against plink2 --make-rel square on 300 x 3,000 (the same
#           variance standardisation): largest difference of the elements;
#   one     one thread: create_g, DSYRK and plink2 on ONE_N x MARKERS;
#   all     all threads: the same on ALL_N x MARKERS;
#   passes  all threads: tune_g, COR_OFFDIAG, gma22_stat and the streaming
#           floor on G and A22 of order PASS_N.
# Sizes: MARKERS (50000), ALL_N (11000: Z 4.4 GB + G 1 GB), ONE_N (3000),
# PASS_N (18000: G and A22 5.2 GB). Times are wall seconds (ours: the timed
# routine alone; plink2: the whole process with reading the .bed and writing
# the binary matrix), memory the peak resident size of each process.
#
# usage: run_g_matrix_bench.sh BUILD_DIR PHASE [DATA_DIR]
# Run each phase under flock /tmp/heavy-run.lock.
set -eu

build=$(cd "$1" && pwd)
phase=$2
data=${3:-/work/wt/data/grm47}
here=$(cd "$(dirname "$0")" && pwd)
threads=$(nproc)
bench="$build/bench/bench_genomic"
markers=${MARKERS:-50000}
all_n=${ALL_N:-11000}
one_n=${ONE_N:-3000}
pass_n=${PASS_N:-18000}

mkdir -p "$data/$phase"
cd "$data"
simulate() {
    [ -f "$1.bed" ] || /usr/bin/python3 "$here/../markers/simulate_bed.py" "$1" "$2" "$3" 0 0.0 47
}
. "$here/timing.sh"
echo "load before: $(uptime)"

case $phase in
check)
    simulate check 300 3000
    cd check
    : > results.txt
    export OPENBLAS_NUM_THREADS=$threads
    TALLIX_GMATRIX_BED="$data/check" TALLIX_GMATRIX_OUT=ours.bin ours method2 "$threads" 'BM_g_method2/'
    run plink2_check "$threads" plink2 --bfile "$data/check" --make-rel square bin --threads "$threads" --out check
    /usr/bin/python3 - <<'PY'
import numpy as np
ours = np.fromfile("ours.bin", dtype=np.float64)
theirs = np.fromfile("check.rel.bin", dtype=np.float64)
n = int(round(len(ours) ** 0.5))
print(f"method 2 against plink2 --make-rel on {n} animals: largest difference "
      f"{np.abs(ours - theirs).max():.3e}, largest element {np.abs(theirs).max():.3f}")
PY
    rm -f ours.bin check.rel.bin
    ;;
one | all)
    if [ "$phase" = one ]; then n=$one_n t=1; else n=$all_n t=$threads; fi
    set_name="grm_${n}_${markers}"
    simulate "$set_name" "$n" "$markers"
    cd "$phase"
    : > results.txt
    export TALLIX_GMATRIX_BED="$data/$set_name" OPENBLAS_NUM_THREADS=$t
    ours create_g "$t" 'BM_create_g/'
    ours dsyrk "$t" 'BM_g_dsyrk_floor/'
    run plink2 "$t" plink2 --bfile "$data/$set_name" --make-rel square bin --threads "$t" --memory 5000 --out rel
    rm -f rel.rel.bin
    echo "threads $t, $n animals x $markers markers"
    table "create_g|create_g|dsyrk" "create_g vs plink2|create_g|plink2"
    ;;
passes)
    cd passes
    : > results.txt
    export TALLIX_GMATRIX_N=$pass_n OPENBLAS_NUM_THREADS=$threads
    for b in stream_floor tune_g cor_offdiag gma22_stat; do ours "$b" "$threads" "BM_$b/"; done
    echo "threads $threads, order $pass_n"
    table "tune_g|tune_g|stream_floor" "COR_OFFDIAG|cor_offdiag|stream_floor" "gma22_stat|gma22_stat|stream_floor"
    ;;
esac
echo "load after: $(uptime)"
