#!/bin/sh
# The measurements behind the thread rule (thread_rule_bench.cpp): every
# call on one thread and on THREADS (default: every core), quiet and under a
# CPU burner on every core (stress-ng --cpu <cores>), the whole script under
# the heavy-run lock (so that the burner slows no other benchmark), with the
# load before each run. Prints, per call and size, the
# work of one call, the two times and their ratio (threads / one thread;
# below 1 the threads pay), and the rule's choice for that work.
#
# usage: run_thread_rule_bench.sh BUILD_DIR [OUT_DIR] [FILTER]
set -eu

build=$(cd "$1" && pwd)
out=${2:-$build/thread_rule_bench}
filter=${3:-.}
threads=${THREADS:-$(nproc)}
mkdir -p "$out"
exec 9> /tmp/heavy-run.lock
flock -w 1200 9

measure() {  # measure NAME: one run of the whole set into OUT/NAME.json
    echo "== $1: load before $(uptime | sed 's/.*load average: //')"
    OMP_NUM_THREADS=$threads "$build/bench/bench_dense" --benchmark_filter="BM_(dgemm|dsyrk|dtrsm|dpotr|dgetrf|dsyev|dpptrf|dgemv|loop).*$filter" \
        --benchmark_min_time=0.1 --benchmark_format=json > "$out/$1.json"
}

measure quiet
stress-ng --cpu "$(nproc)" --timeout 3600 --quiet &
burner=$!
sleep 5
measure loaded
kill "$burner"
wait "$burner" 2> /dev/null || true

/usr/bin/python3 - "$out" <<'PY'
import json, sys, os
out = sys.argv[1]
for side in ("quiet", "loaded"):
    rows = {}
    for b in json.load(open(os.path.join(out, side + ".json")))["benchmarks"]:
        name, n, one = b["name"].split("/")[:3]
        rows.setdefault((name, int(n)), {})[one] = b
    print(f"\n{side}: call, n, work, 1 thread us, threads us, ratio")
    for (name, n), r in sorted(rows.items()):
        if "1" in r and "0" in r:
            t1, tn = r["1"]["real_time"], r["0"]["real_time"]
            print(f"{name[3:]:18s} {n:5d} {r['1']['work']:10.3g} {t1:12.1f} {tn:12.1f} {tn / t1:6.2f}")
PY
