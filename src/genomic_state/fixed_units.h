// The fixed unit numbers of the genomic library: one constant per file (or
// per family of files that are written one after the other), named after
// what the file holds, for the genomic pipeline, the A22-inverse blocks and
// the relationship routines it calls.
//
// A number serves several files only where no run holds two of them open at
// once (tests/genomic_state/fixed_units_test.cpp lists the files that are
// open together). The genotype file and its XrefID file stay open from the
// genotype read to the end of a set-up run, so no other file takes their
// numbers. A unit written without an open names its file "fort.<unit>": the
// new-pedigree numbers are part of their file names.
#pragma once

namespace tallix::genomic {

// ---- Genotype input --------------------------------------------------------
inline constexpr int genotype_file_unit = 5555;     // the genotype text file
inline constexpr int xref_file_unit = 5556;         // its XrefID file
inline constexpr int frequency_file_unit = 20;      // allele frequencies read from a file
inline constexpr int snp_weights_file_unit = 20;    // marker weights read from a file
inline constexpr int map_file_unit = 888;           // the map or chromosome-information file

// ---- Quality-control reports -----------------------------------------------
// "freqdata.count", "hete.count", "hete.count.anim",
// "freqdata.count.after.clean", "freqdata.count_apy"
inline constexpr int count_file_unit = 500;
inline constexpr int callrate_unit = 90;            // "callrate"
inline constexpr int gen_call_rate_unit = 333;      // "Gen_call_rate"
inline constexpr int callrate_a_unit = 334;         // "callrate_a"
inline constexpr int gen_conflicts_unit = 876;      // "Gen_conflicts"
inline constexpr int gen_conflicts_all_unit = 877;  // "Gen_conflicts_all"
inline constexpr int snp_error_rate_unit = 791;     // "SNP_Mendelian_error_rate"
inline constexpr int new_pedigree_unit = 878;       // "fort.878": the new pedigree by numbers
inline constexpr int new_pedigree_ids_unit = 879;   // "fort.879": the new pedigree by identifiers
inline constexpr int ambrisels_unit = 567;          // "Ambrisels", the parent-search log
inline constexpr int high_correlated_snps_unit = 555;  // "high_correlated_snps"
inline constexpr int h2_gc_test_unit = 6453;        // "h2_gc_test"

// ---- Files after cleaning --------------------------------------------------
inline constexpr int snps_removed_unit = 789;       // "<SNP_file>_SNPs_removed", then "<SNP_file>_clean"
inline constexpr int animals_removed_unit = 790;    // "<SNP_file>_Animals_removed", then "<SNP_file>_clean_XrefID"
inline constexpr int clean_map_unit = 888;          // "<map_file>_clean"
inline constexpr int clean_map_source_unit = 890;   // the map file copied into it
inline constexpr int clean_extra_info_unit = 791;   // "<extra_info_pca>_clean"
inline constexpr int clean_extra_info_source_unit = 792;  // the extra-information file copied into it

// ---- Exports ---------------------------------------------------------------
inline constexpr int export_unit = 999;             // "toPlink(_raw).ped/.map", "toCervus.csv", "snps_sp"
inline constexpr int export_genotypes_unit = 567;   // "genotypes_2_gensel", "genotypes_2_hsphase"
inline constexpr int export_map_unit = 568;         // "map_2_gensel", "map_2_hsphase"

// ---- G and its diagnostics -------------------------------------------------
inline constexpr int sum2pq_unit = 888;             // "sum2pq"
inline constexpr int spectrum_unit = 888;           // the singular- and eigenvalue files
inline constexpr int svd_scratch_unit = 889;        // Z kept on disk during its SVD
inline constexpr int pc_data_unit = 88;             // "pc1vspc2t"
inline constexpr int pc_all_data_unit = 89;         // "pc1vspc2t_all"
inline constexpr int pc_script_unit = 234;          // "f3"
inline constexpr int pc_all_script_unit = 235;      // "f4"
inline constexpr int extra_info_pca_unit = 456;     // the extra-information file of the PCA plot
inline constexpr int gma22_stat_unit = 456;         // "GmA22stat"
inline constexpr int check_diagonal_unit = 5645;    // "Check_Diagonal_GimA22i"
inline constexpr int pmatrix_unit = 666;            // "Pmatrix"

// ---- Matrix files ----------------------------------------------------------
inline constexpr int matrix_file_unit = 456;        // every genomic matrix file, one at a time
inline constexpr int a22ic_unit = 456;              // every A22icomponents file
inline constexpr int aold_gold_unit = 8877;         // "xAoldxGold"

// ---- Pedigree files of A22 -------------------------------------------------
inline constexpr int redped_unit = 456;             // "redped.ped"
inline constexpr int inbreeding_file_unit = 888;    // the inbreeding coefficients read

}  // namespace tallix::genomic
