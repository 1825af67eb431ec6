#!/bin/sh
# The quality-control benchmarks and their outside anchors in one run:
#   files    whole-file check and loading of a 20,000 x 50,000 text marker
#            file, plain and gzip, against the bare read and gzread floors
#            (bench_qc), and PLINK 1.9 --file ... --make-bed on the same
#            genotypes as .ped/.map
#   kernels  the packed identity check against plink2 --make-king-table on
#            one and on all threads, the int8 Mendelian check against the
#            packed one and plink1.9 --mendel, the int8 counters against one
#            streaming pass (5,000 x 50,000, bench/markers/simulate_bed.py)
#   pedigree the checks of a 10^7-animal text pedigree against a bare read;
#            the gene-content fit against CHOLMOD's factorisation and block
#            solves
# Wall seconds and peak resident memory of each side; PLINK's are whole runs
# (/usr/bin/time), ours the benchmarks' own (work in a child process) or,
# for the kernels that run in the benchmark process, that process's peak.
#
# usage: run_qc_bench.sh BUILD_DIR [files|kernels|pedigree|all]
# Run it under flock /tmp/heavy-run.lock. Data live in /work/wt/data/qc-*.
set -eu

build=$(cd "$1" && pwd)
runs=${2:-all}
here=$(cd "$(dirname "$0")" && pwd)
all=$(nproc)
bench="$build/bench/bench_qc"
out=/work/wt/data/qc-bench-results
mkdir -p "$out"
results="$out/results.txt"
touch "$results"
cd "$out"

# run LABEL THREADS COMMAND...: wall seconds and peak kilobytes of a whole run.
run() {
    label=$1 threads=$2
    shift 2
    OMP_NUM_THREADS=$threads /usr/bin/time -f "%e %M" -o time.out "$@" > run.out 2>&1 || {
        echo "FAILED: $*" >&2
        tail -5 run.out >&2
        return 1
    }
    read -r secs kb < time.out
    echo "$label $threads $secs $((kb / 1024))" >> "$results"
}

# ours FILTER THREADS: every benchmark the filter selects, as "name threads
# seconds peak_MB first_phase_s" from its own timing and counters; a
# benchmark that runs in the benchmark process itself (no peak_MB counter)
# gets that process's peak.
ours() {
    OMP_NUM_THREADS=$2 /usr/bin/time -f "%M" -o peak.out "$bench" --benchmark_filter="$1" \
        --benchmark_out=bench.json --benchmark_out_format=json > bench.out 2>&1
    /usr/bin/python3 - "$2" "$(tail -1 peak.out)" >> "$results" <<'EOF'
import json, sys
process_mb = int(sys.argv[2]) / 1024
for b in json.load(open("bench.json"))["benchmarks"]:
    if b.get("error_occurred"):
        print(f'{b["run_name"]} FAILED: {b.get("error_message", "")}')
        continue
    scale = {"ms": 1e-3, "us": 1e-6, "ns": 1e-9, "s": 1.0}[b["time_unit"]]
    name = b["run_name"].split("/")[0]
    arg = b["run_name"].split("/")[1] if b["run_name"].count("/") and b["run_name"].split("/")[1].isdigit() else ""
    print(f'{name}{"/" + arg if arg else ""} {sys.argv[1]} {b["real_time"] * scale:.4f} {b.get("peak_MB", process_mb):.0f}'
          f' {b.get("first_phase_s", 0):.3f}')
EOF
}

echo "# $(date -u) load: $(uptime | sed 's/.*load average: //')" >> "$results"

if [ "$runs" = files ] || [ "$runs" = all ]; then
    ours 'BM_floor|BM_check|BM_load' 1
    mkdir -p plink && cd plink
    run plink1_file_make_bed 1 plink1.9 --file /work/wt/data/qc-marker-files/geno --make-bed --threads 1 --out geno
    cd ..
fi

if [ "$runs" = kernels ] || [ "$runs" = all ]; then
    data=/work/wt/data/qc-kernels
    mkdir -p "$data"
    [ -f "$data/sim.bed" ] || (cd "$data" && /usr/bin/python3 "$here/../markers/simulate_bed.py" sim 5000 50000 2000 0.01 2031)
    for t in 1 "$all"; do
        run plink2_king "$t" plink2 --bfile "$data/sim" --make-king-table --threads "$t" --out king
    done
    ours 'BM_identity_packed/1' 1
    ours 'BM_identity_packed/0' "$all"
    run plink1_mendel 1 plink1.9 --bfile "$data/sim" --mendel --threads 1 --out mendel
    ours 'BM_mendel|BM_stream|BM_allele|BM_hetero|BM_count' 1
fi

if [ "$runs" = pedigree ] || [ "$runs" = all ]; then
    ours 'BM_pedigree' 1
    ours 'BM_h2gc_factorisation' 1
    ours 'BM_h2gc/1|BM_cholmod_block_solve/1' 1
    ours 'BM_h2gc/0|BM_cholmod_block_solve/0' "$all"
fi

echo "# done $(date -u) load: $(uptime | sed 's/.*load average: //')" >> "$results"
tail -40 "$results"
