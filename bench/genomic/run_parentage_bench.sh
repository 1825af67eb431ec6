#!/bin/sh
# The parent-progeny check beside plink1.9 --mendel on the same trios
# (20,000 genotyped progeny with both parents genotyped, 50,000 markers, no
# missing genotype so that PLINK's Mendel errors and the trio table count the
# same cases), fed with the library's own "toPlink" export converted by
# plink1.9 --file toPlink --make-bed; the export must read back without error
# and give the allele frequencies of the original fileset. Then each export
# beside a plain write of the same number of bytes (5,000 animals).
# Times are wall seconds, memory the peak resident size of each process.
#
# usage: run_parentage_bench.sh BUILD_DIR [DATA_DIR]
# Run it under flock /tmp/heavy-run.lock.
set -eu

build=$(cd "$1" && pwd)
data=${2:-/work/wt/data/gmarkers}
here=$(cd "$(dirname "$0")" && pwd)
threads=$(nproc)
bench="$build/bench/bench_genomic"

mkdir -p "$data/parentage"
cd "$data"
[ -f trio22k.bed ] || /usr/bin/python3 "$here/../markers/simulate_bed.py" trio22k 22000 50000 20000 0.0 2026
[ -f sim5k.bed ] || /usr/bin/python3 "$here/../markers/simulate_bed.py" sim5k 5000 50000 1000 0.01 7
cd parentage
: > results.txt
echo "load before: $(uptime)"

. "$here/timing.sh"
export TALLIX_GMARKERS_TRIOS="$data/trio22k" TALLIX_GMARKERS_EXPORT="$data/sim5k"

# The check, and the toPlink export of the same trios for PLINK.
run plink1_mendel_original 1 plink1.9 --bfile "$data/trio22k" --mendel --threads "$threads" --out original
ours pairs_1 1 'BM_parent_progeny_pairs'
ours pairs_all "$threads" 'BM_parent_progeny_pairs'
ours trios_all "$threads" 'BM_parent_progeny_trios'
cp SNP_Mendelian_error_rate ours.lmendel
(export TALLIX_GMARKERS_EXPORT="$data/trio22k" && ours export_plink_trios "$threads" 'BM_export_plink')
run plink1_convert 1 plink1.9 --file toPlink --make-bed --out exported
run plink1_mendel 1 plink1.9 --bfile exported --mendel --threads "$threads" --out exported
run plink1_freq_exported 1 plink1.9 --bfile exported --freq --out exported
run plink1_freq_original 1 plink1.9 --bfile "$data/trio22k" --freq --out original
rm -f toPlink.ped exported.bed

/usr/bin/python3 - <<'EOF'
ours = [int(l.split()[2]) for l in open("ours.lmendel")]
def column(name, col):
    rows = [l.split() for l in open(name)]
    return [r[rows[0].index(col)] for r in rows[1:]]
plink = [int(n) for n in column("exported.lmendel", "N")]
original = [int(n) for n in column("original.lmendel", "N")]
print(f"Mendel errors per marker: markers {len(ours)}/{len(plink)}, differing from plink on the export "
      f"{sum(a != b for a, b in zip(ours, plink))}, on the original fileset {sum(a != b for a, b in zip(ours, original))}, "
      f"total {sum(ours)} ours, {sum(plink)} plink")
maf_e = [float(x) for x in column("exported.frq", "MAF")]
maf_o = [float(x) for x in column("original.frq", "MAF")]
print(f"allele frequencies of the export: largest MAF difference {max(abs(a - b) for a, b in zip(maf_e, maf_o)):.2e}")
EOF

# Each export beside a plain write of its bytes.
for kind in plink:toPlink.ped cervus:toCervus.csv space_delimited:snps_sp gensel:genotypes_2_gensel hsphase:genotypes_2_hsphase; do
    name=${kind%%:*} file=${kind#*:}
    ours "export_$name" "$threads" "BM_export_$name/"
    (export TALLIX_GMARKERS_WRITE_BYTES="$(stat -c %s "$file")" && ours "write_$name" 1 'BM_plain_write')
    rm -f "$file"
done
echo "load after: $(uptime)"

echo "threads $threads"
table "check, pairs, 1 thread|pairs_1|plink1_mendel" "check, pairs|pairs_all|plink1_mendel" \
    "check, trios|trios_all|plink1_mendel" "toPlink export (22k animals)|export_plink_trios|plink1_convert" \
    "export plink (5k animals)|export_plink|write_plink" "export cervus (5k animals)|export_cervus|write_cervus" \
    "export space_delimited (5k)|export_space_delimited|write_space_delimited" \
    "export gensel (5k animals)|export_gensel|write_gensel" "export hsphase (5k animals)|export_hsphase|write_hsphase"
