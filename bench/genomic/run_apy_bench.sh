#!/bin/bash
# Runs the APY benchmarks one per process (each reports its own peak
# memory), under the machine's heavy-run lock, and prints each module
# routine beside its floor with the ratio of their seconds.
#   bench/genomic/run_apy_bench.sh <build dir> [pairs...]
# A pair is module:floor, the benchmark names without "BM_"; the default is
# every pair of apy_bench.cpp.
set -euo pipefail
build=${1:-build}
shift || true
bench="$build/bench/bench_genomic"
pairs=("$@")
if [ ${#pairs[@]} -eq 0 ]; then
  pairs=(apy_counts:mp_stream compute_apyg:bare_blocks inverse_v1:bare_inverse
         apygi_write_v1:raw_write apygi_write_v2:raw_write apygi_read_v1:raw_read apygi_read_v2:raw_read)
fi
export APY_BENCH_DIR=${APY_BENCH_DIR:-/work/wt/data}
results=$(mktemp)
trap 'rm -f "$results"' EXIT

run() {  # name -> "seconds peak_MB threads"
  flock /tmp/heavy-run.lock "$bench" --benchmark_filter="^BM_$1\$" --benchmark_format=json 2>/dev/null |
    python3 -c 'import json,sys; b=json.load(sys.stdin)["benchmarks"][0]; print(b["seconds"], b["peak_MB"], int(b["threads"]))'
}

echo "load before: $(uptime)"
for pair in "${pairs[@]}"; do
  for name in ${pair%%:*} ${pair##*:}; do
    grep -q "^$name " "$results" || echo "$name $(run "$name")" >> "$results"
  done
done
echo "load after:  $(uptime)"
printf '%-16s %9s %9s   %-13s %9s %9s   %6s %7s\n' module seconds peak_MB floor seconds peak_MB ratio threads
for pair in "${pairs[@]}"; do
  read -r _ ms mm mt < <(grep "^${pair%%:*} " "$results")
  read -r _ fs fm _ < <(grep "^${pair##*:} " "$results")
  printf '%-16s %9.3f %9.0f   %-13s %9.3f %9.0f   %6.2f %7s\n' "${pair%%:*}" "$ms" "$mm" "${pair##*:}" "$fs" "$fm" \
    "$(python3 -c "print($ms/$fs)")" "$mt"
done
