#!/bin/sh
# The packed genotype kernels against PLINK on one simulated fileset, in the
# same run, on one thread and on all threads:
#   allele frequencies and call counts  - plink2 --freq, plink2 --missing
#   Mendelian conflicts of the trios    - plink1.9 --mendel
#   raw G of the first 5,000 animals    - plink2 --make-rel square, and the
#                                         DSYRK rate of the same product
# Ours is timed by bench_markers (the kernel on the packed matrix in memory,
# and the .bed read into it); PLINK's times are whole runs. Peak memory is
# the maximum resident size of each process.
#
# usage: run_markers_bench.sh BUILD_DIR [DATA_DIR [counts|rawg|all]]
# The fileset (20,000 animals x 50,000 markers, 5,000 trios) is simulated
# into DATA_DIR (default /tmp/tallix-markers-bench) when it is not there.
# "counts" runs the frequencies, call counts and Mendelian conflicts (each
# run a few seconds), "rawg" the raw G comparison (minutes, several GB: run
# it under flock /tmp/tallix-heavy.lock), "all" (the default) both.
set -eu

build=$(cd "$1" && pwd)
data=${2:-/tmp/tallix-markers-bench}
runs=${3:-all}
here=$(cd "$(dirname "$0")" && pwd)
all=$(nproc)
bench="$build/bench/bench_markers"

mkdir -p "$data"
cd "$data"
[ -f sim.bed ] || /usr/bin/python3 "$here/simulate_bed.py" sim
head -5000 sim.fam | awk '{print $1, $2}' > keep5000.txt
touch results.txt

# run LABEL THREADS COMMAND...: wall seconds and peak kilobytes of one run.
run() {
    label=$1 threads=$2
    shift 2
    OMP_NUM_THREADS=$threads /usr/bin/time -f "%e %M" -o time.out "$@" > run.out 2>&1 || {
        echo "FAILED: $*" >&2
        cat run.out >&2
        exit 1
    }
    read -r secs kb < time.out
    echo "$label $threads $secs $kb" >> results.txt
}

# ours LABEL THREADS FILTER: real time (s) of one iteration of the filtered
# benchmark, and the process's peak kilobytes.
ours() {
    label=$1 threads=$2 filter=$3
    OMP_NUM_THREADS=$threads TALLIX_MARKERS_BENCH="$data/sim" /usr/bin/time -f "%e %M" -o time.out \
        "$bench" --benchmark_filter="$filter" --benchmark_format=csv > run.out 2> /dev/null
    read -r _ kb < time.out
    ms=$(awk -F, '/^"BM_/ { print $3; exit }' run.out)
    echo "$label $threads $(awk -v ms="$ms" 'BEGIN { printf "%.4f", ms / 1000 }') $kb" >> results.txt
}

if [ "$runs" != rawg ]; then
    grep -v -e '^plink2_freq ' -e '^plink2_missing ' -e '^plink1_mendel ' -e '^read_bed_pack32 ' \
        -e '^allele_counts ' -e '^count_called ' -e '^check_mendel ' results.txt > results.keep || true
    mv results.keep results.txt
    for t in 1 "$all"; do
        run plink2_freq "$t" plink2 --bfile sim --freq --threads "$t" --out p2freq
        run plink2_missing "$t" plink2 --bfile sim --missing --threads "$t" --out p2miss
        run plink1_mendel "$t" plink1.9 --bfile sim --mendel --threads "$t" --out p1mendel
        arg=$([ "$t" = 1 ] && echo 1 || echo 0)
        ours read_bed_pack32 "$t" 'BM_read_bed_pack32'
        ours allele_counts "$t" "BM_allele_counts/$arg/"
        ours count_called "$t" 'BM_count_called'
        ours check_mendel "$t" "BM_check_mendel/$arg/"
    done
fi
if [ "$runs" != counts ]; then
    grep -v -e '^plink2_make_rel ' -e '^raw_gmatrix ' -e '^dsyrk_same_product ' -e "^read_bed_pack32 $all " \
        results.txt > results.keep || true
    mv results.keep results.txt
    ours read_bed_pack32 "$all" 'BM_read_bed_pack32'
    run plink2_make_rel "$all" plink2 --bfile sim --keep keep5000.txt --make-rel square --threads "$all" --out p2rel
    ours raw_gmatrix "$all" 'BM_raw_gmatrix'
    ours dsyrk_same_product "$all" 'BM_dsyrk_same_product'
fi

# The table: PLINK's run against our kernel, and against the kernel plus the
# .bed read (ours reads the file once for all its counts).
awk '
    { t[$1 " " $2] = $3; m[$1 " " $2] = $4; th[$2] = 1 }
    function row(task, plink, kern, th_, with_read,   o, r) {
        if (!((plink " " th_) in t) || !((kern " " th_) in t)) return
        o = t[kern " " th_]; r = with_read ? o + t["read_bed_pack32 " th_] : o
        printf "%-22s %7s %10.3f %10.3f %10.3f %8.2f %10.0f %10.0f\n", task, th_, t[plink " " th_], o, r,
               t[plink " " th_] / r, m[plink " " th_] / 1024, m[kern " " th_] / 1024
    }
    END {
        printf "%-22s %7s %10s %10s %10s %8s %10s %10s\n", "task", "threads", "plink s", "kernel s",
               "+read s", "ratio", "plink MB", "ours MB"
        for (x in th) {
            row("freq (called+sums)", "plink2_freq", "allele_counts", x, 1)
            row("missing (calls)", "plink2_missing", "count_called", x, 1)
            row("mendel (5000 trios)", "plink1_mendel", "check_mendel", x, 1)
            row("raw G (5000)", "plink2_make_rel", "raw_gmatrix", x, 1)
            row("raw G vs DSYRK", "dsyrk_same_product", "raw_gmatrix", x, 0)
        }
    }' results.txt
