// The fixed units of the genomic library: files a run holds open at the same
// time never share a unit (opening one would close the other).
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "genomic_state/fixed_units.h"

namespace tallix::genomic {
namespace {

// Pairs a label, used only in failure messages, with the unit number the library fixes for that
// file; only the unit is compared.
struct unit_of_file {
    std::string_view file;
    int unit;
};

// One step of a run: its name, printed on failure, and the files it holds open at the same moment.
struct open_together {
    std::string_view when;
    std::vector<unit_of_file> files;
};

// Both stay open through a whole set-up run, so each other file is paired with both of them rather
// than listed among the others.
const unit_of_file genotype_file{"genotype file", genotype_file_unit};
const unit_of_file xref_file{"XrefID file", xref_file_unit};

// Every other file: a set-up run may open any of them while the genotype
// file and its XrefID file are open.
const std::vector<unit_of_file> other_files = {
    {"frequency file", frequency_file_unit},
    {"weights file", snp_weights_file_unit},
    {"map file", map_file_unit},
    {"count files", count_file_unit},
    {"callrate", callrate_unit},
    {"Gen_call_rate", gen_call_rate_unit},
    {"callrate_a", callrate_a_unit},
    {"Gen_conflicts", gen_conflicts_unit},
    {"Gen_conflicts_all", gen_conflicts_all_unit},
    {"SNP_Mendelian_error_rate", snp_error_rate_unit},
    {"fort.878", new_pedigree_unit},
    {"fort.879", new_pedigree_ids_unit},
    {"Ambrisels", ambrisels_unit},
    {"high_correlated_snps", high_correlated_snps_unit},
    {"h2_gc_test", h2_gc_test_unit},
    {"SNPs removed, clean genotypes", snps_removed_unit},
    {"Animals removed, clean XrefID", animals_removed_unit},
    {"clean map", clean_map_unit},
    {"map file copied", clean_map_source_unit},
    {"clean extra information", clean_extra_info_unit},
    {"extra information copied", clean_extra_info_source_unit},
    {"exports", export_unit},
    {"exported genotypes", export_genotypes_unit},
    {"exported map", export_map_unit},
    {"sum2pq", sum2pq_unit},
    {"spectra", spectrum_unit},
    {"Z during its SVD", svd_scratch_unit},
    {"pc1vspc2t", pc_data_unit},
    {"pc1vspc2t_all", pc_all_data_unit},
    {"f3", pc_script_unit},
    {"f4", pc_all_script_unit},
    {"extra information of the PCA plot", extra_info_pca_unit},
    {"GmA22stat", gma22_stat_unit},
    {"Check_Diagonal_GimA22i", check_diagonal_unit},
    {"Pmatrix", pmatrix_unit},
    {"matrix files", matrix_file_unit},
    {"A22icomponents", a22ic_unit},
    {"xAoldxGold", aold_gold_unit},
    {"redped.ped", redped_unit},
    {"inbreeding file", inbreeding_file_unit},
};

// The files one step holds open together, besides the genotype file and
// its XrefID file.
const std::vector<open_together> steps = {
    {"parent-progeny check",
     {{"Gen_conflicts", gen_conflicts_unit},
      {"Gen_conflicts_all", gen_conflicts_all_unit},
      {"SNP_Mendelian_error_rate", snp_error_rate_unit},
      {"Ambrisels", ambrisels_unit},
      {"fort.878", new_pedigree_unit},
      {"fort.879", new_pedigree_ids_unit}}},
    {"animal call rate", {{"Gen_call_rate", gen_call_rate_unit}, {"callrate_a", callrate_a_unit}}},
    {"clean genotype files",
     {{"SNPs removed, clean genotypes", snps_removed_unit}, {"Animals removed, clean XrefID", animals_removed_unit}}},
    {"clean map copy", {{"clean map", clean_map_unit}, {"map file copied", clean_map_source_unit}}},
    {"clean extra-information copy",
     {{"clean extra information", clean_extra_info_unit}, {"extra information copied", clean_extra_info_source_unit}}},
    {"GenSel and hsphase exports", {{"exported genotypes", export_genotypes_unit}, {"exported map", export_map_unit}}},
    {"PCA plot data",
     {{"extra information of the PCA plot", extra_info_pca_unit},
      {"pc1vspc2t", pc_data_unit},
      {"pc1vspc2t_all", pc_all_data_unit}}},
    {"PCA plot scripts", {{"f3", pc_script_unit}, {"f4", pc_all_script_unit}}},
    {"SVD of Z kept on disk", {{"Z during its SVD", svd_scratch_unit}, {"spectra", spectrum_unit}}},
};

// Each unordered pair is compared once, since b starts after a, so n files give n(n-1)/2 checks:
// the three-file groups of the first test make three, the six-file parent-progeny step fifteen. A
// list of zero or one file checks nothing, and a failure names the step and both files.
void expect_distinct(std::string_view when, const std::vector<unit_of_file>& files) {
    for (std::size_t a = 0; a < files.size(); ++a)
        for (std::size_t b = a + 1; b < files.size(); ++b)
            EXPECT_NE(files[a].unit, files[b].unit) << when << ": " << files[a].file << " and " << files[b].file;
}

// Each other file is checked only against the genotype and XrefID files, not against the other
// entries of other_files, so two of those may share a unit as long as no step opens them together;
// the steps test covers the pairs that are open at once.
TEST(GenomicFixedUnits, GenotypeFilesKeepTheirUnitsThroughARun) {
    expect_distinct("genotype input", {genotype_file, xref_file});
    for (const unit_of_file& f : other_files) expect_distinct("set-up run", {genotype_file, xref_file, f});
}

// Files within one step are compared with each other only; a file never appears with files of
// another step, so units may be reused across steps.
TEST(GenomicFixedUnits, FilesOpenInOneStepHaveDistinctUnits) {
    for (const open_together& step : steps) expect_distinct(step.when, step.files);
}

}  // namespace
}  // namespace tallix::genomic
