# Shared by the genomic benchmark scripts (sourced): one command, or one
# benchmark of bench_genomic, timed with its peak memory and appended to
# results.txt as "LABEL SECONDS KILOBYTES"; and the table of each task
# against its anchor. The caller sets bench (the benchmark executable) and
# exports the TALLIX_GMARKERS_* settings of the benchmarks.

# run LABEL THREADS COMMAND...: wall seconds and peak kilobytes of one run.
run() {
    label=$1 t=$2
    shift 2
    OMP_NUM_THREADS=$t /usr/bin/time -f "%e %M" -o time.out "$@" > run.out 2>&1 || {
        echo "FAILED: $*" >&2
        cat run.out >&2
        exit 1
    }
    read -r secs kb < time.out
    echo "$label $secs $kb" >> results.txt
}

# ours LABEL THREADS FILTER: the benchmark's own real time (s) and the
# process's peak kilobytes.
ours() {
    label=$1 t=$2 filter=$3
    OMP_NUM_THREADS=$t /usr/bin/time -f "%e %M" -o time.out "$bench" --benchmark_filter="$filter" \
        --benchmark_format=csv > run.out 2> /dev/null
    read -r _ kb < time.out
    secs=$(awk -F, '/^"BM_/ { print $3; exit }' run.out)
    echo "$label $secs $kb" >> results.txt
}

# table "TASK|OURS|ANCHOR" ...: ours against the anchor of each task.
table() {
    rows=$(printf '%s;' "$@")
    awk -v rows="$rows" '
        { t[$1] = $2; m[$1] = $3 / 1024 }
        END {
            printf "%-34s %9s %-22s %9s %7s %9s %9s\n", "task", "ours s", "anchor", "anchor s", "ratio", "ours MB",
                   "anchor MB"
            n = split(rows, r, ";")
            for (k = 1; k < n; ++k) {
                split(r[k], f, "|")
                printf "%-34s %9.2f %-22s %9.2f %7.2f %9.0f %9.0f\n", f[1], t[f[2]], f[3], t[f[3]],
                       t[f[2]] / t[f[3]], m[f[2]], m[f[3]]
            }
        }' results.txt
}
