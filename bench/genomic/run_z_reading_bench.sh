#!/bin/sh
# Reading genotypes into Z against touching the same memory once: a .bed
# fileset and the same animals as a genotype text file (5,000 animals x
# 50,000 markers by default) read into Z, beside the first write of fresh
# memory of Z's size on huge pages (the storage Z is taken from) and on
# 4 KB pages, and a plain read of the files' bytes. Each benchmark runs in a
# process of its own (wall seconds of the benchmark, peak memory of the
# process), with the default threads and with one.
#
# usage: run_z_reading_bench.sh BUILD_DIR [DATA_DIR]
# Files are simulated into DATA_DIR (default /work/wt/data/zread) when they
# are not there; ANIMALS and MARKERS change the size. Run it under
# flock /tmp/heavy-run.lock.
set -eu

build=$(cd "$1" && pwd)
data=${2:-/work/wt/data/zread}
here=$(cd "$(dirname "$0")" && pwd)
animals=${ANIMALS:-5000}
markers=${MARKERS:-50000}
bench="$build/bench/bench_genomic"
set_name="sim${animals}x${markers}"

mkdir -p "$data/run"
cd "$data"
[ -f "$set_name.bed" ] ||
    /usr/bin/python3 "$here/../markers/simulate_bed.py" "$set_name" "$animals" "$markers" $((animals / 10)) 0.01 2026
[ -f "$set_name.txt" ] || /usr/bin/python3 "$here/bed_to_text.py" "$set_name" "$set_name.txt"
cd run

. "$here/timing.sh"
export TALLIX_GMARKERS_Z="$data/$set_name" TALLIX_GMARKERS_TEXT="$data/$set_name.txt" \
    TALLIX_GMARKERS_Z_BED="$data/$set_name.bed"

for threads in $(nproc) 1; do
    : > results.txt
    echo "== $animals animals x $markers markers, threads $threads; load before: $(uptime)"
    ours touch_huge "$threads" 'BM_touch_floor_huge_pages'
    ours touch_4k "$threads" 'BM_touch_floor/Z'
    ours plain_bed "$threads" 'BM_plain_read/bed_Z'
    ours plain_text "$threads" 'BM_plain_read/text'
    ours bed_to_Z "$threads" 'BM_bed_to_Z'
    ours text_to_Z "$threads" 'BM_text_to_Z'
    table ".bed into Z|bed_to_Z|touch_huge" "text into Z|text_to_Z|touch_huge" \
        "4 KB pages touched|touch_4k|touch_huge" ".bed bytes read|plain_bed|touch_huge" \
        "text bytes read|plain_text|touch_huge"
    echo "load after: $(uptime)"
done
