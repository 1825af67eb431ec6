#!/bin/sh
# Linkage disequilibrium beside plink1.9 --r2, and the gene-content test
# beside its BLAS floor, in the same run with the same threads:
#   LD on 5,000 animals x 50,000 markers (no missing genotype) with LD_by_pos
#   200000 on a map of 29 chromosomes (markers 58 kb apart), beside
#   plink --r2 --ld-window-kb 200 --ld-window 99999 --ld-window-r2 0.1, on one
#   thread and on all; r² per pair compared first on every pair of the window;
#   H2GC on 5,000 animals x 50,000 markers beside three DPOTRF+DPOTRI of order
#   5,001 and three DGEMMs of that square with 50,000 right-hand sides.
# Times are wall seconds, memory the peak resident size of each process.
#
# usage: run_marker_pairs_bench.sh BUILD_DIR [DATA_DIR]
# Run it under flock /tmp/heavy-run.lock.
set -eu

build=$(cd "$1" && pwd)
data=${2:-/work/wt/data/gmarkers}
here=$(cd "$(dirname "$0")" && pwd)
threads=$(nproc)
bench="$build/bench/bench_genomic"

mkdir -p "$data/pairs"
cd "$data"
if [ ! -f ld5k.bed ]; then
    /usr/bin/python3 "$here/../markers/simulate_bed.py" ld5k 5000 50000 1000 0.0 2027
    awk 'BEGIN { OFS = "\t" } { k = NR - 1; print int(k / 1724) + 1, $2, 0, (k % 1724) * 58000 + 1000, $5, $6 }' \
        ld5k.bim > ld5k.bim.new && mv ld5k.bim.new ld5k.bim
fi
[ -f sim5k.bed ] || /usr/bin/python3 "$here/../markers/simulate_bed.py" sim5k 5000 50000 1000 0.01 7
cd pairs
: > results.txt
echo "load before: $(uptime)"

. "$here/timing.sh"
export TALLIX_GMARKERS_LD="$data/ld5k" TALLIX_GMARKERS_H2="$data/sim5k"
ld_options="--r2 --ld-window-kb 200 --ld-window 99999"

# Agreement on every pair of the window.
(export TALLIX_GMARKERS_LD_ALL=1 && ours ld_all "$threads" 'BM_ld')
mv ld_results ours_all.ld
run plink1_ld_all "$threads" plink1.9 --bfile "$data/ld5k" $ld_options --ld-window-r2 0 --threads "$threads" --out all
/usr/bin/python3 - <<'PY'
ours = {}
for line in open("ours_all.ld"):
    f = [line[i:i + 12] for i in (0, 12, 24)] + [line[41:53], line[53:65], line[65:77]]
    chr_a, pos_a, chr_b, pos_b = int(f[1]), int(f[2]), int(f[4]), int(f[5])
    ours[(chr_a, pos_a, chr_b, pos_b)] = float(line[95:100])
plink = {}
rows = [l.split() for l in open("all.ld")]
head = rows[0]
for r in rows[1:]:
    plink[(int(r[0]), int(r[1]), int(r[3]), int(r[4]))] = float(r[6])
common = ours.keys() & plink.keys()
worst = max(abs(ours[k] - plink[k]) for k in common)
print(f"LD pairs: ours {len(ours)}, plink {len(plink)}, common {len(common)}, "
      f"largest r2 difference {worst:.4f} (ours printed with two decimals)")
PY
rm -f ours_all.ld all.ld

run plink1_ld_1 1 plink1.9 --bfile "$data/ld5k" $ld_options --ld-window-r2 0.1 --threads 1 --out r2_1
run plink1_ld_all_threads "$threads" plink1.9 --bfile "$data/ld5k" $ld_options --ld-window-r2 0.1 --threads "$threads" --out r2_n
ours ld_1 1 'BM_ld'
ours ld_n "$threads" 'BM_ld'
ours h2gc "$threads" 'BM_h2gc'
ours h2gc_floor "$threads" 'BM_h2gc_floor'
echo "load after: $(uptime)"

echo "threads $threads"
table "LD, 1 thread|ld_1|plink1_ld_1" "LD, all threads|ld_n|plink1_ld_all_threads" "H2GC|h2gc|h2gc_floor"
