#!/bin/sh
# Start-up of crevol against the start-up of plink2 --version, in one
# hyperfine run on one thread:
#   requirements  process start to the end of the option requirements: a
#                 script file of every documented option and a command line
#                 of 60 arguments, ended by the requirement that refuses a
#                 random and a fixed marker subset together (exit status 1,
#                 the last requirement tested)
#   dry run       the script and 60 arguments with --dry-run (no fixed
#                 subset): the whole calling sequence
# Peak resident memory of each from /usr/bin/time.
#
# usage: run_crevol_startup.sh BUILD_DIR
# Inputs (empty files) under /work/wt/data/qcprog-startup.
set -eu

crevol=$(cd "$1" && pwd)/src/qc_program/crevol
work=/work/wt/data/qcprog-startup
mkdir -p "$work"
cd "$work"
for f in geno.txt map.txt maf.txt ped.txt xref.txt skipm.txt skipa.txt exclm.txt excla.txt geno2.txt subset.txt; do
    : > "$f"
done

# Every documented option once, as a script file.
cat > all_options.txt <<'OPTIONS'
--snpfile geno.txt
--snpfile-header 1
--mapfile map.txt
--maffile maf.txt
--pedfile ped.txt
--xrefid xref.txt
--qc crm,maf,mono,hwe,cra,par,h2gc
--crm 0.95
--cra 0.9
--maf 0.01
--hwe 0.2
--trio
--skip-marker-list skipm.txt
--skip-animal-list skipa.txt
--exclude-marker-list exclm.txt
--exclude-animal-list excla.txt
--remove-markers
--remove-animals
--check-parentage
--check-format
--outcallrate
--number_parent_progeny_evaluations 50
--exclusion_threshold 0.02
--exclusion_threshold_snp 0.2
--outparent_progeny
--out_snp_exclusion_error_rate
--check-identity geno2.txt
--threshold-identity 0.98
--random-markers-identity 10
--save-markers-identity
--sex-chr 30
--skip-chr 28
--exclude-chr 29
--ped-position 1,2,3
--upg negative
--halt-on-warning
--fastread
--marker-storage int
--gzip-level 6
--num-threads 1
--save-log run.log
--save-status run.status
--save-dot
--save-clean _ok
--cleanup-marker-flags 1,2,3
--cleanup-animal-flags 1,4
--debug 0
OPTIONS

# 60 arguments on the command line.
args="--script all_options.txt --snpfile geno.txt --snpfile-header 1 --mapfile map.txt --maffile maf.txt
 --pedfile ped.txt --xrefid xref.txt --qc crm,maf,mono,hwe,cra,par --crm 0.97 --cra 0.95 --maf 0.02 --hwe 0.1
 --skip-marker-list skipm.txt --skip-animal-list skipa.txt --exclude-marker-list exclm.txt
 --exclude-animal-list excla.txt --number_parent_progeny_evaluations 60 --exclusion_threshold 0.03
 --exclusion_threshold_snp 0.3 --threshold-identity 0.97 --sex-chr 30 31 --skip-chr 28 27 --exclude-chr 29
 --ped-position 1,2,3 --upg zero --marker-storage pack --num-threads 1 --gzip-level 6"
requirements="$args --fixed-markers-identity subset.txt"
dry_run="$args --dry-run --no-trio"
set -- $requirements
echo "command-line arguments: $#"

uptime
OMP_NUM_THREADS=1 hyperfine -N --warmup 20 --runs 100 -i --export-json startup.json \
    -n "plink2 --version" "plink2 --version" \
    -n "crevol requirements" "$crevol $requirements" \
    -n "crevol dry run" "$crevol $dry_run"
for run in "plink2 --version" "requirements" "dry run"; do
    case $run in
        requirements) cmd="$crevol $requirements" ;;
        "dry run") cmd="$crevol $dry_run" ;;
        *) cmd=$run ;;
    esac
    OMP_NUM_THREADS=1 /usr/bin/time -f "%M" -o peak.out $cmd > /dev/null 2>&1 || true
    echo "peak resident kB of $run: $(tail -1 peak.out)"
done
