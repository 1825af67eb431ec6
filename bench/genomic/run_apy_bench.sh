#!/bin/bash
# Runs the APY benchmarks one per process (each reports its own peak
# memory) and prints each module routine beside its floor with the ratio of
# their seconds. Run it whole under the machine's heavy-run lock:
#   flock /tmp/heavy-run.lock bench/genomic/run_apy_bench.sh <build dir> [pairs...]
# A pair is module:floor, the benchmark names without "BM_" (with their
# argument, as newfile_apyg/1); the default is every pair of apy_bench.cpp.
set -euo pipefail
build=${1:-build}
shift || true
bench="$build/bench/bench_genomic"
pairs=("$@")
if [ ${#pairs[@]} -eq 0 ]; then
  pairs=(apy_counts:mp_stream compute_apyg:bare_blocks inverse_v1:bare_inverse inverse_stage:bare_inverse
         apygi_write_v1:raw_write apygi_write_v2:raw_write apygi_read_v1:raw_read apygi_read_v2:raw_read
         dense_apyg:compute_apyg newfile_apyg/0:compute_apyg newfile_apyg/1:compute_apyg
         inverse_files/0:inverse_v1 inverse_files/1:inverse_v1 times_matrix/1:bare_times/1
         times_matrix/64:bare_times/64)
fi
# The benchmark files go to a folder of this run's own under APY_BENCH_DIR,
# removed at the end with everything in it (and nothing else).
export APY_BENCH_DIR=$(mktemp -d "${APY_BENCH_DIR:-/work/wt/data}/apy_bench.XXXXXX")
results=$(mktemp)
trap 'rm -rf "$results" "$APY_BENCH_DIR"' EXIT

run() {  # name -> "seconds peak_MB threads"
  "$bench" --benchmark_filter="^BM_$1/" --benchmark_format=json 2>/dev/null |
    python3 -c 'import json,sys; b=json.load(sys.stdin)["benchmarks"][0]; print(b["seconds"], b["peak_MB"], int(b["threads"]))'
}

echo "load before: $(uptime)"
for pair in "${pairs[@]}"; do
  for name in ${pair%%:*} ${pair##*:}; do
    grep -q "^$name " "$results" || echo "$name $(run "$name")" >> "$results"
  done
done
echo "load after:  $(uptime)"
printf '%-16s %9s %9s   %-15s %9s %9s   %6s %7s\n' module seconds peak_MB floor seconds peak_MB ratio threads
for pair in "${pairs[@]}"; do
  read -r _ ms mm mt < <(grep "^${pair%%:*} " "$results")
  read -r _ fs fm _ < <(grep "^${pair##*:} " "$results")
  printf '%-16s %9.3f %9.0f   %-15s %9.3f %9.0f   %6.2f %7s\n' "${pair%%:*}" "$ms" "$mm" "${pair##*:}" "$fs" "$fm" \
    "$(python3 -c "print($ms/$fs)")" "$mt"
done
