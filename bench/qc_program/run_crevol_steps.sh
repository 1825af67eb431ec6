#!/bin/sh
# The checking and output steps of crevol beside their anchors, in one run
# on the same genotypes and threads:
#   steps     one whole run on 20,000 animals x 50,000 markers with a
#             pedigree (15,000 progeny of genotyped parents,
#             bench/markers/simulate_bed.py) and "--qc crm,maf,mono,hwe,
#             cra,par,h2gc --save-clean", one thread: the seconds of step 1,
#             of the parent-progeny check and of the gene-content step as
#             the program reports them, beside plink2 --freq --missing
#             --hardy and plink1.9 --mendel on the same genotypes as .bed
#   whole     the whole program with the defaults and --save-clean on the
#             qc benchmarks' 20,000 x 50,000 text marker file and its gzip
#             form, beside plink2 reading the same genotypes as PLINK text
#             (--pedmap ... --make-bed, then --freq --missing --hardy)
#   identity  the identity check of the first 10,000 animals at 8 threads
#             beside plink1.9 --distance ibs square at 8 threads
# Wall seconds and peak resident memory from /usr/bin/time.
#
# usage: run_crevol_steps.sh BUILD_DIR [steps|whole|identity]
# Run each part under flock /tmp/heavy-run.lock.
set -eu

crevol=$(cd "$1" && pwd)/src/qc_program/crevol
part=${2:-steps}
here=$(cd "$(dirname "$0")" && pwd)
data=/work/wt/data/qcprog-steps
mkdir -p "$data"
cd "$data"
export OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1

# timed LABEL COMMAND...: "LABEL seconds peak_MB" and the output in run.out.
timed() {
    label=$1
    shift
    /usr/bin/time -f "%e %M" -o time.out "$@" > run.out 2>&1 || { tail -5 run.out; exit 1; }
    read -r secs kb < time.out
    echo "$label $secs s, peak $((kb / 1024)) MB"
}

# The elapsed-time lines of crevol's output between a title and the next
# title, summed.
section_seconds() {
    awk -v from="$1" -v to="$2" '
        index($0, from) { on = 1 }
        on && to != "" && index($0, to) { on = 0 }
        on && /elapsed time/ { s += $(NF - 1) }
        END { printf "%.1f", s }' run.out
}

echo "load: $(uptime | sed 's/.*load average: //')"
case $part in
steps)
    [ -f sim.bed ] || /usr/bin/python3 "$here/../markers/simulate_bed.py" sim 20000 50000 15000 0.01 2059
    [ -f geno.txt ] || /usr/bin/python3 "$here/bed_to_crevol.py" sim geno.txt ped.txt
    timed "plink2 --freq --missing --hardy" plink2 --bfile sim --freq --missing --hardy --threads 1 --out p2
    timed "plink1.9 --mendel              " plink1.9 --bfile sim --mendel --threads 1 --out p1
    timed "crevol whole run with pedigree " "$crevol" --snpfile geno.txt --pedfile ped.txt \
        --qc crm,maf,mono,hwe,cra,par,h2gc --save-clean --no-save-log
    echo "    step 1 (markers)          $(section_seconds 'step1: markers' 'step2: animals') s"
    echo "    parent-progeny check      $(section_seconds '* Mendelian conflicts for markers' 'step3') s"
    echo "    gene content, two fits    $(section_seconds 'step3' 'Recalculate') s"
    echo "    clean files               $(section_seconds 'Write clean files' 'Write a status file') s"
    grep -E "Number of conflict pairs|Number of compared trios|unqualified  " run.out | sed 's/^/    /'
    ;;
whole)
    # A directory of its own: the copies and clean files share names with
    # the simulated files of the other parts.
    mkdir -p whole && cd whole
    marker=/work/wt/data/qc-marker-files/geno
    timed "plink2 --pedmap --make-bed     " plink2 --pedmap "$marker" --make-bed --threads 1 --out whole
    timed "plink2 --freq --missing --hardy" plink2 --bfile whole --freq --missing --hardy --threads 1 --out whole
    for input in "$marker.txt" "$marker.txt.gz"; do
        cp "$input" .
        timed "crevol --save-clean $(basename "$input")" "$crevol" --snpfile "$(basename "$input")" --save-clean \
            --no-save-log
        echo "    checks and loading        $(section_seconds 'Quick checks' 'step1: markers') s"
        echo "    step 1 (markers)          $(section_seconds 'step1: markers' 'step2: animals') s"
        echo "    clean files               $(section_seconds 'Write clean files' 'Write a status file') s"
        echo "    status file               $(section_seconds 'Write a status file' '') s"
        rm -f "$(basename "$input")"* 
    done
    ls -l "$marker.ped" "$marker.txt" "$marker.txt.gz" | awk '{print "    " $5 " bytes " $9}'
    ;;
identity)
    [ -f geno10k.txt ] || /usr/bin/python3 "$here/bed_to_crevol.py" sim geno10k.txt ped10k.txt 10000
    head -n 10000 sim.fam | awk '{print $1, $2}' > keep10k.txt
    export OMP_NUM_THREADS=8
    timed "plink1.9 --distance ibs square" plink1.9 --bfile sim --keep keep10k.txt --distance ibs square \
        --threads 8 --out ibs
    timed "crevol --check-identity (8 thr)" "$crevol" --snpfile geno10k.txt --check-identity --num-threads 8 \
        --no-qc --no-save-log --no-save-status
    echo "    identity check            $(section_seconds '* Genomic identity checks' 'step1: markers') s"
    grep "number of identical pairs" run.out | sed 's/^/    /'
    ;;
esac
echo "load: $(uptime | sed 's/.*load average: //')"
