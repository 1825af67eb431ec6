#!/bin/sh
# Reading genotypes and the marker counts of the genomic library beside
# plink2 --freq --missing --hardy on the same files, in the same run, with
# the same threads:
#   .bed (100,000 animals x 50,000 markers) into packed columns, then the
#   counts on them;
#   .bed (20,000 x 50,000) into Z, then the counts on Z;
#   the same 20,000 animals as a genotype text file, into packed columns and
#   into Z, beside a plain read of its bytes;
#   the first write of fresh memory of the size of each store.
# The counts are compared first: minor-allele frequencies (the counted allele
# may differ), missing and heterozygous genotypes exactly. Times are wall
# seconds, memory the peak resident size of each process.
#
# usage: run_gmarkers_bench.sh BUILD_DIR [DATA_DIR]
# Files are simulated into DATA_DIR (default /work/wt/data/gmarkers) when they
# are not there. Run it under flock /tmp/heavy-run.lock.
set -eu

build=$(cd "$1" && pwd)
data=${2:-/work/wt/data/gmarkers}
here=$(cd "$(dirname "$0")" && pwd)
threads=$(nproc)
bench="$build/bench/bench_genomic"

mkdir -p "$data/run"
cd "$data"
[ -f sim100k.bed ] || /usr/bin/python3 "$here/../markers/simulate_bed.py" sim100k 100000 50000 5000 0.01 2025
[ -f sim20k.bed ] || /usr/bin/python3 "$here/../markers/simulate_bed.py" sim20k 20000 50000 5000 0.01 2024
[ -f sim20k.txt ] || /usr/bin/python3 "$here/bed_to_text.py" sim20k sim20k.txt
cd run
: > results.txt
echo "load before: $(uptime)"

. "$here/timing.sh"
export TALLIX_GMARKERS_PACKED="$data/sim100k" TALLIX_GMARKERS_Z="$data/sim20k" TALLIX_GMARKERS_TEXT="$data/sim20k.txt" \
    TALLIX_GMARKERS_PACKED_BED="$data/sim100k.bed" TALLIX_GMARKERS_Z_BED="$data/sim20k.bed"

run plink2_100k "$threads" plink2 --bfile "$data/sim100k" --freq --missing --hardy --nonfounders --threads "$threads" --out p2_100k
run plink2_20k "$threads" plink2 --bfile "$data/sim20k" --freq --missing --hardy --nonfounders --threads "$threads" --out p2_20k
ours plain_bed_100k "$threads" 'BM_plain_read/bed_packed'
ours plain_bed_20k "$threads" 'BM_plain_read/bed_Z'
ours plain_text "$threads" 'BM_plain_read/text'
ours touch_packed "$threads" 'BM_touch_floor/packed'
ours touch_Z "$threads" 'BM_touch_floor/Z'
ours bed_to_packed "$threads" 'BM_bed_to_packed'
ours counts_packed "$threads" 'BM_counts_packed'
ours bed_to_Z "$threads" 'BM_bed_to_Z'
ours counts_Z "$threads" 'BM_counts_Z'
ours text_to_packed "$threads" 'BM_text_to_packed'
ours text_to_Z "$threads" 'BM_text_to_Z'
echo "load after: $(uptime)"

# Agreement: Z counts ("freqdata.count", "hete.count") against plink2 on the
# 20,000 animals, packed counts ("packed.count") against plink2 on 100,000.
ANIMALS=$(wc -l < "$data/sim100k.fam") /usr/bin/python3 - <<'EOF'
import os

def table(name, key, cols):
    rows = [l.split() for l in open(name)]
    head = rows[0]
    return [[r[head.index(c)] for c in cols] for r in rows[1:]]

def check(title, ours, plink):
    maf_diff = max(abs(min(p, 1 - p) - min(q, 1 - q)) for p, q in zip(ours["p"], plink["p"]))
    miss = sum(a != b for a, b in zip(ours["miss"], plink["miss"]))
    het = sum(a != b for a, b in zip(ours["het"], plink["het"]))
    print(f"{title}: markers {len(ours['p'])}/{len(plink['p'])}, largest MAF difference {maf_diff:.2e}, "
          f"missing counts differing {miss}, heterozygote counts differing {het}")

def plink(prefix):
    f = table(prefix + ".afreq", 0, ["ALT_FREQS"])
    m = table(prefix + ".vmiss", 0, ["MISSING_CT"])
    h = table(prefix + ".hardy", 0, ["HET_A1_CT"])
    return {"p": [float(r[0]) for r in f], "miss": [int(r[0]) for r in m], "het": [int(r[0]) for r in h]}

freq = [float(l.split()[1]) for l in open("freqdata.count")]
hete = [l.split() for l in open("hete.count")]
check("Z, 20,000 animals", {"p": freq, "miss": [int(r[1]) for r in hete], "het": [int(r[2]) for r in hete]},
      plink("p2_20k"))
packed = [l.split() for l in open("packed.count")]
check("packed, 100,000 animals",
      {"p": [0.5 * int(r[2]) / int(r[1]) if int(r[1]) else 0.0 for r in packed],
       "miss": [int(os.environ["ANIMALS"]) - int(r[1]) for r in packed], "het": [int(r[3]) for r in packed]}, plink("p2_100k"))
EOF

# The table: ours against the anchor of each task, then the floors.
echo "threads $threads"
table ".bed 100k -> packed|bed_to_packed|plink2_100k" "counts on packed 100k|counts_packed|plink2_100k" \
    ".bed 20k -> Z|bed_to_Z|plink2_20k" "counts on Z 20k|counts_Z|plink2_20k" \
    "text 20k -> packed|text_to_packed|plain_text" "text 20k -> Z|text_to_Z|plain_text"
awk '
    { t[$1] = $2; m[$1] = $3 / 1024 }
    END {
        printf "end to end: packed %.2f s (ratio %.2f to plink2), Z %.2f s (ratio %.2f to plink2)\n",
               t["bed_to_packed"] + t["counts_packed"], (t["bed_to_packed"] + t["counts_packed"]) / t["plink2_100k"],
               t["bed_to_Z"] + t["counts_Z"], (t["bed_to_Z"] + t["counts_Z"]) / t["plink2_20k"]
        printf "floors: plain read .bed 100k %.2f s, .bed 20k %.2f s, text %.2f s; first write of packed %.2f s (%.0f MB), of Z %.2f s (%.0f MB)\n",
               t["plain_bed_100k"], t["plain_bed_20k"], t["plain_text"], t["touch_packed"], m["touch_packed"],
               t["touch_Z"], m["touch_Z"]
    }' results.txt
