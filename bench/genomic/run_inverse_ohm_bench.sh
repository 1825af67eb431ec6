#!/bin/sh
# The inverses of the genomic matrices and the opposing homozygotes beside
# their floors (bench/genomic/inverse_ohm_bench.cpp), and CALCULATE_OHM beside
# plink1.9 --genome full on the same .bed file set (2,000 animals x 50,000
# markers, simulated into DATA_DIR when absent) with the same threads, after
# checking that its counts equal plink's IBS0 column pair by pair.
#
# usage: run_inverse_ohm_bench.sh BUILD_DIR [DATA_DIR [PART...]]
# DATA_DIR defaults to /work/wt/data/g50; the parts are plink, inverse and
# ohm (default all three). THREADS sets the threads of both sides (default
# nproc). Run it under flock /tmp/heavy-run.lock.
set -eu

build=$(cd "$1" && pwd)
data=${2:-/work/wt/data/g50}
shift $(( $# < 2 ? $# : 2 ))
parts=${*:-plink inverse ohm}
here=$(cd "$(dirname "$0")" && pwd)
threads=${THREADS:-$(nproc)}
bench="$build/bench/bench_genomic"
export OMP_NUM_THREADS=$threads OPENBLAS_NUM_THREADS=$threads

mkdir -p "$data"
cd "$data"
[ -f ohm2k.bed ] || /usr/bin/python3 "$here/../markers/simulate_bed.py" ohm2k 2000 50000 500 0.01 2050
echo "threads: $threads"
echo "load before: $(uptime)"

if echo "$parts" | grep -qw plink; then
    /usr/bin/time -f "%e %M" -o plink.time plink1.9 --bfile ohm2k --genome full --threads "$threads" --out ohm2k \
        > plink.log 2>&1
    read -r plink_s plink_kb < plink.time
    TALLIX_OHM_BED="$data/ohm2k" "$bench" --benchmark_filter='BM_ohm_bed' --benchmark_format=csv 2> /dev/null > ours.csv
    ANIMALS=$(wc -l < ohm2k.fam) PLINK_S=$plink_s PLINK_KB=$plink_kb /usr/bin/python3 - <<'PY'
import csv, os
import numpy as np

n = int(os.environ["ANIMALS"])
ohm = np.fromfile("ohm2k.ohm", dtype=np.float64).reshape(n, n, order="F")
index = {line.split()[1]: k for k, line in enumerate(open("ohm2k.fam"))}
with open("ohm2k.genome") as genome:
    header = genome.readline().split()
    i1, i2, ibs0 = header.index("IID1"), header.index("IID2"), header.index("IBS0")
    pairs = differ = 0
    for line in genome:
        f = line.split()
        a, b = index[f[i1]], index[f[i2]]
        pairs += 1
        differ += ohm[a, b] != float(f[ibs0]) or ohm[b, a] != float(f[ibs0])
row = next(r for r in csv.DictReader(l for l in open("ours.csv") if not l.startswith("Run")) if r["name"].startswith("BM_ohm_bed"))
ours = float(row["ours_s"])
plink = float(os.environ["PLINK_S"])
print(f"IBS0 pairs compared: {pairs}, differing: {differ}")
print(f"CALCULATE_OHM {ours:.2f} s ({float(row['ours_peak_MB']):.0f} MB)   plink1.9 --genome full {plink:.2f} s "
      f"({int(os.environ['PLINK_KB']) / 1024:.0f} MB, whole process with its output)   ratio {ours / plink:.2f}")
PY
    rm -f ohm2k.genome ohm2k.ohm
fi
if echo "$parts" | grep -qw inverse; then "$bench" --benchmark_filter='BM_create_inverse' 2> /dev/null; fi
if echo "$parts" | grep -qw ohm; then "$bench" --benchmark_filter='BM_ohm/' 2> /dev/null; fi
echo "load after: $(uptime)"
