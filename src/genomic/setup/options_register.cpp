// Registration of the genomic OPTION keywords in the command-line option
// list, so that a program's command-line check accepts them.
#include <array>
#include <string_view>

#include "genomic/setup/options.h"
#include "model/cmd_options.h"

namespace tallix::genomic {

namespace {

// The registered keywords, in their documented order. The reader also reads
// a few keywords that are not here (wld, the capitalised ...Orig spellings,
// the M_mat keywords, seedA22iDiag), and three of these (gammafile,
// sigmafile, solutions_pelvaro) are read by no routine of the library.
constexpr std::array<std::string_view, 236> registered_keywords = {
    "tol_ginv", "SNP_file", "H_method", "chrinfo", "map_info", "map_file", "sort_chrinfo", "maxsnp", "CreateG",
    "createG", "CreateGInverse", "createGInverse", "ReadG", "readG", "CreateA22", "createA22",
    "CreateA22Inverse", "createA22Inverse", "ReadA22", "readA22", "ReadA22Inverse", "readA22Inverse",
    "ReadGInverse", "readGInverse", "CreateGmA22", "createGmA22", "CreateGimA22i", "createGimA22i",
    "ReadGmA22", "readGmA22", "ReadGimA22i", "readGimA22i", "SaveFinalZ", "savefinalZ", "SaveA22", "saveA22",
    "SaveA22Inverse", "saveA22Inverse", "SaveG", "saveG", "SaveGInverse", "saveGInverse", "SaveGmA22Inverse",
    "saveGmA22Inverse", "SaveGmA22", "saveGmA22", "skipGimA22i", "saveHinv", "saveHinvOrig", "saveDiagH",
    "saveDiagHOrig", "methodDiagH", "saveGimA22iOrig", "saveGimA22iRen", "saveDiagGimA22iRen", "saveAinv",
    "saveAinvOrig", "saveRawGOrig", "saveGOrig", "saveA22Orig", "saveGInverseOrig", "saveA22InverseOrig",
    "saveDiagG", "saveDiagGRen", "saveDiagGOrig", "saveDiagA22Orig", "readOrigId", "readGInverseOrig",
    "readA22InverseOrig", "readGimA22iOrig", "whichG", "RegGonA", "weightedG", "FreqFile", "whichfreq",
    "whichfreqScale", "whichScale", "minfreq", "callrate", "outcallrate", "outparent_progeny", "whichsnpdiv",
    "monomorphic", "no_quality_control", "callrateAnim", "saveCleanSNPs", "h2_gene_content", "excludeCHR",
    "includeCHR", "excludeSample", "verify_parentage", "trio", "sex_chr", "high_correlation", "calculate_LD",
    "LD_by_chr", "LD_by_pos", "filter_by_LD", "thr_output_LD", "output_high_correlation", "snp_effect_dgv",
    "snp_effect_gebv", "snp_p_value", "snp_var", "snp_pev", "SNP_moving_average", "which_weight",
    "windows_variance", "windows_variance_mbp", "windows_variance_type", "pelvaro_trt_eff", "whichqtldiv",
    "hwe", "threshold_diagonal_g", "high_threshold_diagonal_g", "low_threshold_diagonal_g",
    "check_diagonal_GimA22i", "exclusion_threshold_nb", "exclusion_threshold", "exclusion_threshold_snp",
    "number_parent_progeny_evaluations", "out_snp_exclusion_error_rate", "thrWarnCorAG", "thrStopCorAG",
    "threshold_duplicate_samples", "thrCorAG", "plotpca", "plotpca_all", "extra_info_pca", "hete", "savePLINK",
    "saveCERVUS", "saveGENSEL", "save_genotype_space", "save_hsphase", "tunedG", "tunedG_first",
    "tunedG_snp_effects", "no_tunedG_first", "no_tunedG_snp_effects", "select_ind_tunedG", "whichMatVecMult",
    "wGimA22i", "lambda", "wGi", "wA22i", "sameWeights", "alpha", "beta", "bandwidth", "whichEDM", "AlphaBeta",
    "TauOmega", "GammaDelta", "whichA22", "whichA22i", "whichGi", "graphics", "Manhattan_plot_R_format",
    "Manhattan_plot", "Manhattan_plot_R", "plotsnp", "nthreads", "nthreadsiod", "num_threads_ondrisk",
    "num_threads_iod", "msg", "binaries_files", "saveAscii", "new_format", "full_binary", "no_full_binary",
    "save_stream", "no_save_stream", "old_format", "CheckA22Inverse", "checkA22Inverse", "CheckGInverse",
    "checkGInverse", "testvarqtl", "missingAIPL", "QMSim", "check_same_position", "solutions_pelvaro",
    "use_kivra", "noA22directinv", "whichA22iDiag", "SaveA22InverseComponents", "saveA22InverseComponents",
    "ReadA22InverseComponents", "readA22InverseComponents", "debug_noA22directinv", "saveRedped", "Apy", "apy",
    "apy_chol", "apy_Chol", "Apy_blksize", "apy_blksize", "Apy_negative_diag", "apy_negative_diag", "SaveApyG",
    "saveApyG", "SaveApyGInverse", "saveApyGInverse", "ReadApyGInverse", "readApyGInverse", "snp_eigen",
    "G_eigen", "SaveGmA22stat", "saveGmA22stat", "saveDiagApyG", "saveDiagApyGRen", "saveDiagApyGiRen",
    "saveDiagA22iRen", "ReadExternalInbreeding", "readExternalInbreeding", "simpleImputation", "snp_svd",
    "restart_after_quality_control", "stop_after_quality_control", "SNP_variance_limit", "snp_variance_limit",
    "fastread", "transpose_markers", "gammafile", "PLINK_file", "PLINK_bfile", "a22star", "sigmafile",
    "GmA22_eigen", "new_blending", "tuning_coef_apy", "snpapy", "pev_core", "savePmatrix",
};

}  // namespace

// Walks the keyword table once and hands each name to model::add_option in table order, so one
// call registers all 236 entries. Nothing here merges spellings: the table lists each accepted
// form as its own entry (both "SaveG" and "saveG", both "Apy" and "apy", both "SNP_variance_limit"
// and "snp_variance_limit"). To make a new keyword or spelling pass the command-line check, add it
// to the table and keep the array's declared size equal to the number of names. An initializer
// with more names than the size does not compile.
void register_genomic_options() {
    // The names are views of string literals, which live for the whole program, so they stay valid
    // for as long as the option list keeps them.
    for (const std::string_view name : registered_keywords) model::add_option(name);
}

}  // namespace tallix::genomic
