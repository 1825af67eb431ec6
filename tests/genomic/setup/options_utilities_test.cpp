// The small routines of the genomic set-up module and the registration of
// the genomic keywords.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "genomic_state/genomic.h"
#include "genomic/setup/options.h"
#include "model/cmd_options.h"
#include "platform/text.h"
#include "platform/units.h"
#include "support/testing.h"

namespace tallix::genomic {
namespace {

// The registered keywords must match the documented list in order, and each documentation string
// must be blank after trimming.
TEST(GenomicOptionRegistration, TheDocumentedNamesInOrder) {
    // The keyword list as the reader documents it.
    const std::string documented =
    "tol_ginv, SNP_file, H_method, chrinfo, map_info, map_file, sort_chrinfo, maxsnp, CreateG, "
    "createG, CreateGInverse, createGInverse, ReadG, readG, CreateA22, createA22, CreateA22Inverse, "
    "createA22Inverse, ReadA22, readA22, ReadA22Inverse, readA22Inverse, ReadGInverse, readGInverse, "
    "CreateGmA22, createGmA22, CreateGimA22i, createGimA22i, ReadGmA22, readGmA22, ReadGimA22i, "
    "readGimA22i, SaveFinalZ, savefinalZ, SaveA22, saveA22, SaveA22Inverse, saveA22Inverse, SaveG, "
    "saveG, SaveGInverse, saveGInverse, SaveGmA22Inverse, saveGmA22Inverse, SaveGmA22, saveGmA22, "
    "skipGimA22i, saveHinv, saveHinvOrig, saveDiagH, saveDiagHOrig, methodDiagH, saveGimA22iOrig, "
    "saveGimA22iRen, saveDiagGimA22iRen, saveAinv, saveAinvOrig, saveRawGOrig, saveGOrig, "
    "saveA22Orig, saveGInverseOrig, saveA22InverseOrig, saveDiagG, saveDiagGRen, saveDiagGOrig, "
    "saveDiagA22Orig, readOrigId, readGInverseOrig, readA22InverseOrig, readGimA22iOrig, whichG, "
    "RegGonA, weightedG, FreqFile, whichfreq, whichfreqScale, whichScale, minfreq, callrate, "
    "outcallrate, outparent_progeny, whichsnpdiv, monomorphic, no_quality_control, callrateAnim, "
    "saveCleanSNPs, h2_gene_content, excludeCHR, includeCHR, excludeSample, verify_parentage, trio, "
    "sex_chr, high_correlation, calculate_LD, LD_by_chr, LD_by_pos, filter_by_LD, thr_output_LD, "
    "output_high_correlation, snp_effect_dgv, snp_effect_gebv, snp_p_value, snp_var, snp_pev, "
    "SNP_moving_average, which_weight, windows_variance, windows_variance_mbp, "
    "windows_variance_type, pelvaro_trt_eff, whichqtldiv, hwe, threshold_diagonal_g, "
    "high_threshold_diagonal_g, low_threshold_diagonal_g, check_diagonal_GimA22i, "
    "exclusion_threshold_nb, exclusion_threshold, exclusion_threshold_snp, "
    "number_parent_progeny_evaluations, out_snp_exclusion_error_rate, thrWarnCorAG, thrStopCorAG, "
    "threshold_duplicate_samples, thrCorAG, plotpca, plotpca_all, extra_info_pca, hete, savePLINK, "
    "saveCERVUS, saveGENSEL, save_genotype_space, save_hsphase, tunedG, tunedG_first, "
    "tunedG_snp_effects, no_tunedG_first, no_tunedG_snp_effects, select_ind_tunedG, whichMatVecMult, "
    "wGimA22i, lambda, wGi, wA22i, sameWeights, alpha, beta, bandwidth, whichEDM, AlphaBeta, "
    "TauOmega, GammaDelta, whichA22, whichA22i, whichGi, graphics, Manhattan_plot_R_format, "
    "Manhattan_plot, Manhattan_plot_R, plotsnp, nthreads, nthreadsiod, num_threads_ondrisk, "
    "num_threads_iod, msg, binaries_files, saveAscii, new_format, full_binary, no_full_binary, "
    "save_stream, no_save_stream, old_format, CheckA22Inverse, checkA22Inverse, CheckGInverse, "
    "checkGInverse, testvarqtl, missingAIPL, QMSim, check_same_position, solutions_pelvaro, "
    "use_kivra, noA22directinv, whichA22iDiag, SaveA22InverseComponents, saveA22InverseComponents, "
    "ReadA22InverseComponents, readA22InverseComponents, debug_noA22directinv, saveRedped, Apy, apy, "
    "apy_chol, apy_Chol, Apy_blksize, apy_blksize, Apy_negative_diag, apy_negative_diag, SaveApyG, "
    "saveApyG, SaveApyGInverse, saveApyGInverse, ReadApyGInverse, readApyGInverse, snp_eigen, "
    "G_eigen, SaveGmA22stat, saveGmA22stat, saveDiagApyG, saveDiagApyGRen, saveDiagApyGiRen, "
    "saveDiagA22iRen, ReadExternalInbreeding, readExternalInbreeding, simpleImputation, snp_svd, "
    "restart_after_quality_control, stop_after_quality_control, SNP_variance_limit, "
    "snp_variance_limit, fastread, transpose_markers, gammafile, PLINK_file, PLINK_bfile, a22star, "
    "sigmafile, GmA22_eigen, new_blending, tuning_coef_apy, snpapy, pev_core, savePmatrix";
    std::vector<std::string> expected;
    std::istringstream in(documented);
    // std::ws skips the blanks after each comma. The last name has no comma after it and is read
    // up to the end of the stream.
    for (std::string name; std::getline(in >> std::ws, name, ',');) expected.push_back(name);
    // This checks the split list itself before it is compared with the table.
    ASSERT_EQ(expected.size(), 236u);

    // The option table is global, so it is cleared before registering to keep the indices starting
    // at 0, and cleared again afterwards for later tests.
    model::reset_cmd_option_table();
    register_genomic_options();
    const model::cmd_option_list& table = model::cmd_option_table();
    ASSERT_EQ(table.names.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        // The table stores padded names, so trailing blanks are trimmed before comparing.
        EXPECT_EQ(trim_right(table.names[k]), expected[k]) << k;
        EXPECT_EQ(trim_right(table.docs[k]), "") << k;
    }
    model::reset_cmd_option_table();
}

TEST(GenomicSetupUtilities, XorshiftGenerators) {
    // Marsaglia (2003): the first outputs from the published default states.
    std::int32_t y = xorshift32_default_seed();
    EXPECT_EQ(y, -1831433054);  // 2463534242 as an int32 bit pattern
    // xorshift32_next both returns the new value and stores it in y, as the next two checks show.
    EXPECT_EQ(xorshift32_next(y), 723471715);
    EXPECT_EQ(xorshift32_next(y), -1797600390);  // 2497366906
    EXPECT_EQ(y, -1797600390);

    const std::array<std::int32_t, 4> seeds = xorshift_default_seeds();
    EXPECT_EQ(seeds, (std::array<std::int32_t, 4>{123456789, 362436069, 521288629, 88675123}));
    xorshift128_state s{};
    // The 128-bit state is unsigned, so the signed seeds are copied in by bit pattern.
    for (std::size_t k = 0; k < 4; ++k) s[k] = static_cast<std::uint32_t>(seeds[k]);
    EXPECT_EQ(xorshift128_next(s), 3701687786U);
    EXPECT_EQ(xorshift128_next(s), 458299110U);
}

TEST(GenomicSetupUtilities, ThreadCountsAtLeastOne) {
    reset_genomic_module_state();
    // Zero and negative counts are stored as 1, and a positive count is kept as given (6 below).
    set_genomic_threads(0);
    set_iod_threads(-3);
    EXPECT_EQ(genomic_opts().num_threads_ondrisk, 1);
    EXPECT_EQ(genomic_opts().num_threads_iod, 1);
    set_genomic_threads(6);
    EXPECT_EQ(genomic_opts().num_threads_ondrisk, 6);
}

TEST(GenomicSetupUtilities, DenseDiagonalsAndIdTables) {
    testing::scoped_work_dir dir;
    sparsem::densem a;
    // The vector's three values go on the diagonal of a 3 × 3 matrix, and the other six entries
    // are zero.
    diagonal_from_vector(3, a, std::vector<double>{1.5, -0.25, 12.0});
    EXPECT_EQ(a.n, 3);
    EXPECT_EQ(a.a, (std::vector<double>{1.5, 0, 0, 0, -0.25, 0, 0, 0, 12.0}));
    ASSERT_EQ(open_unit(77, {.file = "diag.txt"}), 0);
    // Each diagonal value is written on its own line with six decimals.
    write_densem_diagonal(77, a);
    close_unit(77);
    EXPECT_EQ(testing::read_text_file("diag.txt"), "  1.500000\n -0.250000\n 12.000000\n");

    // Column 4 of a 5 x 4 table: 3, 0, 5, 0, 9; the first four rows.
    dense::matrix<std::int32_t> table(5, 4);
    const std::int32_t column4[] = {3, 0, 5, 0, 9};
    for (std::int64_t i = 0; i < 5; ++i) table(i, 3) = column4[i];
    std::vector<std::int32_t> v(4, -1);
    // Only the first four rows are read, so the 9 in row 5 is never used. The zeros in rows 2 and
    // 4 become 11 and 12, numbered on from 10, and the nonzero ids are copied as they are.
    fill_missing_ids(table, 4, 10, v);
    EXPECT_EQ(v, (std::vector<std::int32_t>{3, 11, 5, 12}));

    const std::vector<std::int32_t> codes = {1, 2, 17, 4};
    // With the same codes, the first argument 3 gives true and 2 gives false.
    EXPECT_TRUE(has_self_fertilisation(3, codes));
    EXPECT_FALSE(has_self_fertilisation(2, codes));
}

}  // namespace
}  // namespace tallix::genomic
