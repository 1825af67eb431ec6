#!/bin/sh
# The whole genomic set-up with the default options beside its floor
# (setup_bench.cpp) and beside the same road in NumPy (setup_road_numpy.py,
# a process of its own on the same threads), on simulated data sets of
# SIZES ("animals x markers" words, e.g. "2000x50000 4000x50000"), each in a
# run of its own under the
# heavy-run lock, with the load before and after. Data sets are made once
# (simulate_setup_data.py) under DATA_DIR/<animals>x<markers>, or with
# PEDIGREE set, a pedigree of that many animals, under
# DATA_DIR/<animals>x<markers>p<pedigree>.
#
# usage: run_setup_bench.sh BUILD_DIR [DATA_DIR]
set -eu

build=$(cd "$1" && pwd)
data=${2:-/work/wt/data/d56-setup}
here=$(cd "$(dirname "$0")" && pwd)
threads=${THREADS:-$(nproc)}
sizes=${SIZES:-"2000x50000 4000x50000"}

for size in $sizes; do
    n=${size%x*}
    m=${size#*x}
    pedigree=${PEDIGREE:-$((n * 20))}
    set_dir="$data/$size${PEDIGREE:+p$PEDIGREE}"
    [ -f "$set_dir/genotypes.txt" ] ||
        /usr/bin/python3 "$here/simulate_setup_data.py" "$set_dir" "$n" "$m" 56 ${PEDIGREE:+"$PEDIGREE"}
    echo "== $n genotyped x $m markers, pedigree $pedigree, threads $threads"
    echo "load before: $(uptime)"
    TALLIX_SETUP_DATA=$set_dir OMP_NUM_THREADS=$threads OPENBLAS_NUM_THREADS=$threads \
        flock -w 120 /tmp/heavy-run.lock timeout 480 \
        "$build/bench/bench_genomic" --benchmark_filter='^BM_setup_genomic' --benchmark_format=json \
        > "$set_dir/result.json"
    OMP_NUM_THREADS=$threads OPENBLAS_NUM_THREADS=$threads flock -w 120 /tmp/heavy-run.lock timeout 480 \
        /usr/bin/python3 "$here/setup_road_numpy.py" "$set_dir" > "$set_dir/numpy.json"
    /usr/bin/python3 - "$set_dir/result.json" "$set_dir/numpy.json" <<'PY'
import json, sys
c = json.load(open(sys.argv[1]))["benchmarks"][0]
numpy = json.load(open(sys.argv[2]))
if "error_message" in c:
    sys.exit("benchmark failed: " + c["error_message"])
stages = ["start", "pedigree_list", "t_or_apy", "a22", "read_qc", "g", "inverses", "gima22i", "end"]
print("stage            seconds  peak MB after")
for s in stages:
    print(f"{s:15s} {c['s_' + s]:8.2f} {c['MB_after_' + s]:10.0f}")
print(f"  of which read  {c['s_read']:8.2f}\n  and QC         {c['s_qc']:8.2f}")
print(f"whole SETUP_GENOMIC {c['s_whole']:.2f} s (staged {c['s_staged_total']:.2f} s), "
      f"{c['animals']:.0f} animals x {c['markers']:.0f} markers kept")
floor = c["s_floor_syrk"] + c["s_floor_inverses"]
print(f"G to GimA22i {c['s_G_to_GimA22i']:.2f} s; floor DSYRK {c['s_floor_syrk']:.2f} s + 2 x (DPOTRF+DPOTRI) "
      f"{c['s_floor_inverses']:.2f} s = {floor:.2f} s; ratio {c['ratio']:.2f}")
print(f"peak {c['peak_MB']:.0f} MB (staged {c['staged_peak_MB']:.0f}, floor {c['floor_peak_MB']:.0f}); "
      f"bound Z + 6 n^2: {c['bound_MB']:.0f} MB; threads {c['threads']:.0f}")
print(f"stage against its floor: G {c['s_g']:.2f} / DSYRK {c['s_floor_syrk']:.2f} = "
      f"{c['s_g'] / c['s_floor_syrk']:.2f}; inverses {c['s_inverses']:.2f} / 2 x (DPOTRF+DPOTRI) "
      f"{c['s_floor_inverses']:.2f} = {c['s_inverses'] / c['s_floor_inverses']:.2f}")
ns = numpy["seconds"]
print("stage          ours s  NumPy s  ours/NumPy")
for s in ["pedigree_list", "a22", "read_qc", "g", "inverses", "gima22i"]:
    print(f"{s:13s} {c['s_' + s]:7.2f} {ns[s]:8.2f} {c['s_' + s] / ns[s]:11.2f}")
ours_road, numpy_road = sum(c['s_' + s] for s in ns), sum(ns.values())
print(f"road          {ours_road:7.2f} {numpy_road:8.2f} {ours_road / numpy_road:11.2f}; "
      f"NumPy peak {numpy['peak_MB']:.0f} MB, {numpy['markers']} markers kept")
PY
    echo "load after: $(uptime)"
done
