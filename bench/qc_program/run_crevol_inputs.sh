#!/bin/sh
# The input steps of crevol (quick checks, full checks, loading into pack32)
# on a text marker file and its gzip form, beside their floors in the same
# run on one thread:
#   read   one plain buffered read of the same bytes (dd, 1 MiB blocks)
#   zlib   one zlib decompression pass of the gzip file (Python's zlib
#          module, 1 MiB chunks)
# and the pedigree step (hash mode: loading and the three checks) on the
# first 10^6 lines of the qc benchmarks' character-ID pedigree, beside
#   insert the same animal, sire and dam IDs found or inserted in a
#          std::unordered_map (anchors/id_insert.cpp, built here with -O2)
# Wall seconds and peak resident memory from /usr/bin/time; the seconds of
# each pass as the program reports them ("elapsed time" lines).
#
# usage: run_crevol_inputs.sh BUILD_DIR [MARKER_FILE [PEDIGREE]]
# The marker file (default: the 20,000 x 50,000 file of the qc benchmarks,
# /work/wt/data/qc-marker-files/geno.txt) and MARKER_FILE.gz must exist; the
# pedigree (default: the qc benchmarks' 10^7-animal pedigree) has at least
# 10^6 lines.
# Run it under flock /tmp/heavy-run.lock.
set -eu

crevol=$(cd "$1" && pwd)/src/qc_program/crevol
here=$(cd "$(dirname "$0")" && pwd)
plain=${2:-/work/wt/data/qc-marker-files/geno.txt}
gzip_file=$plain.gz
pedigree_source=${3:-/work/wt/data/qc-pedigree/pedigree10M.txt}
work=/work/wt/data/qcprog-inputs
mkdir -p "$work"
cd "$work"

# timed LABEL COMMAND...: "LABEL seconds peak_MB".
timed() {
    label=$1
    shift
    OMP_NUM_THREADS=1 /usr/bin/time -f "%e %M" -o time.out "$@" > run.out 2>&1
    read -r secs kb < time.out
    echo "$label $secs s, peak $((kb / 1024)) MB"
}

uptime
sync
timed "read floor (plain)      " dd if="$plain" of=/dev/null bs=1M
timed "zlib floor (gzip)       " /usr/bin/python3 -c "
import sys, zlib
d = zlib.decompressobj(16 + zlib.MAX_WBITS)
with open(sys.argv[1], 'rb') as f:
    while True:
        b = f.read(1 << 20)
        if not b:
            break
        d.decompress(b)
" "$gzip_file"
for input in "$plain" "$gzip_file"; do
    timed "crevol inputs $(basename "$input")" "$crevol" --snpfile "$input" --no-save-log
    grep -E "elapsed time|number of lines|mamory usage" run.out | sed 's/^/    /'
done

pedigree=$work/ped1M.txt
[ -s "$pedigree" ] || head -n 1000000 "$pedigree_source" > "$pedigree"
g++ -O2 -std=c++20 -o id_insert "$here/anchors/id_insert.cpp"
timed "unordered_map insert    " ./id_insert "$pedigree"
timed "crevol pedigree step    " "$crevol" --pedfile "$pedigree" --no-save-log
grep -E "elapsed time|number of lines" run.out | sed 's/^/    /'
