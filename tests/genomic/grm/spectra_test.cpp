/*
 * Checks three spectral routines. snp_eigen_zz forms Z'Z from the genotypes and saves its
 * eigenvalues. snp_svd_z gets the eigenvalues as squared singular values, then restores Z or stops
 * according to snp_svd_mode. matrix_eigenvalues decomposes a relationship matrix. Each test works
 * in its own scoped_work_dir and compares both the file written and the console summary of how
 * many eigenvalues reach each percentage of the total. The genotype fixture has singular values 3
 * and 2, so every count in its summary is 2.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "genomic/grm/diagnostics.h"
#include "genomic/snps/snps_fixtures.h"
#include "support/testing.h"

namespace tallix::genomic {
namespace {

// Animals x markers with singular values 3 and 2: eigenvalues 9 and 4 of
// Z'Z, 100 x 9/13 = 69.23077 % and 30.76923 %.
const snps_testing::genotype_rows spectra_rows = {{3.0, 0.0}, {0.0, 2.0}, {0.0, 0.0}};

// The columns are index, singular value, eigenvalue, percentage, cumulative percentage, and then
// the same two percentages with zero eigenvalues excluded. No eigenvalue here is zero, so both
// pairs of percentages agree.
const std::string spectrum_file =
    " Number  singular_val    eigZ'Z     eigZ'Z%cum_eigZ'Z% excluding_zero_eigenvalues\n"
    "      1   3.00000E+00   9.00000E+00  6.92E+01    69.23077  6.92E+01    69.23077\n"
    "      2   2.00000E+00   4.00000E+00  3.08E+01   100.00000  3.08E+01   100.00000\n";

// The first eigenvalue alone is 9/13, about 69%, which falls short of 90%, so both are needed at
// every level.
const std::string spectrum_summary =
    "                  All EVs incl.zero Positive EVs excl.zero\n"
    "    EIG 90%                       2                      2\n"
    "    EIG 95%                       2                      2\n"
    "    EIG 98%                       2                      2\n"
    "    EIG 99%                       2                      2\n";

TEST(Spectra, EigenvaluesOfTheMarkerCrossProductInBothLayouts) {
    // Both layouts that snp_major selects must give the same file and summary.
    for (bool snp_major : {false, true}) {
        testing::scoped_work_dir dir;
        snps_testing::set_genotypes(spectra_rows, snp_major);
        const std::string out = testing::capture_stdout([&] { snp_eigen_zz(genomic_geno().Z, snp_major); });
        EXPECT_EQ(testing::read_text_file("snp_eigen"), spectrum_file);
        // For a 2 x 2 product the extra memory rounds to 0.0 GB.
        EXPECT_NE(out.find("\n Calculating Z'Z; extra memory requiment=   0.0 GB\n"), std::string::npos) << out;
        EXPECT_NE(out.find("    Number of positive eigenvalues: 2 out of 2\n Saving eigenvalues to \"snp_eigen\"\n"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find(spectrum_summary), std::string::npos) << out;
    }
}

// Mode 1 reports recovering Z from memory, and mode 2 from a file that is then removed. In both
// modes Z comes back equal to its earlier copy.
TEST(Spectra, SingularValuesRestoreZOrStop) {
    struct svd_case {
        std::int32_t mode;
        std::string recovery;
    };
    const svd_case cases[] = {{1, "\n Recovering the original Z from memory.\n"},
                              {2, "\n Recovering the original Z from a file; the file will be removed.\n"}};
    for (const svd_case& c : cases) {
        testing::scoped_work_dir dir;
        snps_testing::set_genotypes(spectra_rows);
        genomic_opts().snp_svd_mode = c.mode;
        const dense::matrix<double> before = genomic_geno().Z;
        const std::string out = testing::capture_stdout([] { snp_svd_z(genomic_geno().Z); });
        EXPECT_EQ(testing::read_text_file("snp_svd"), spectrum_file);
        EXPECT_NE(out.find("   3.000E+00   2.000E+00\n    Number of positive singular values: 2 out of 2\n"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("    NOTE: The eigenvalues are calculated as the squared singlar values.\n\n" +
                           spectrum_summary),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find(c.recovery), std::string::npos) << out;
        EXPECT_EQ(genomic_geno().Z, before);
        // Exactly one entry remains in the directory, so mode 2's file is gone.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator()), 1)
            << "only snp_svd is left";
    }
    // Without setting snp_svd_mode, snp_svd_z still writes snp_svd, then stops with Z not
    // recovered.
    testing::scoped_work_dir dir;
    snps_testing::set_genotypes(spectra_rows);
    const std::string out = testing::expect_stop([] { snp_svd_z(genomic_geno().Z); });
    EXPECT_EQ(testing::read_text_file("snp_svd"), spectrum_file);
    EXPECT_NE(out.find("\nProgram stops; The Z matrix was destroyed with the svd computations.\n"
                       "This is the intended stop.\n"),
              std::string::npos)
        << out;
}

TEST(Spectra, ElevenSingularValuesAreNotEchoed) {
    testing::scoped_work_dir dir;
    snps_testing::genotype_rows rows(11, std::vector<double>(11, 0.0));
    // Diagonal entries 1 to 11 give singular values 11 down to 1.
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i][i] = 1.0 + static_cast<double>(i);
    snps_testing::set_genotypes(rows);
    genomic_opts().snp_svd_mode = 1;
    const std::string out = testing::capture_stdout([] { snp_svd_z(genomic_geno().Z); });
    // The adjacent pair 1.100E+01 and 1.000E+01 is absent from the output, but the count line is
    // still printed.
    EXPECT_EQ(out.find("E+01   1.000E+01"), std::string::npos) << out;
    EXPECT_NE(out.find("    Number of positive singular values: 11 out of 11\n"), std::string::npos) << out;
}

// diag(4, 1, -1): the negative eigenvalue is counted apart and leaves the
// running fraction of the non-negative sum 5 at 1.
TEST(Spectra, EigenvaluesOfARelationshipMatrix) {
    testing::scoped_work_dir dir;
    reset_genomic_module_state();
    sparsem::densem A;
    A.n = 3;
    // The diagonal in storage order is 1, -1, 4. The file lists it largest first: 4 is 4/5 = 0.8
    // of the nonnegative sum, 1 brings the running fraction to 1.0, and -1 leaves it there.
    A.a = {1, 0, 0, 0, -1, 0, 0, 0, 4};
    // The second argument gives the GmA22 labels seen in the file name and the messages.
    std::string out = testing::capture_stdout([&] { matrix_eigenvalues(A, genomic_opts().GmA22); });
    // The LAPACK interface's timing line depends on the machine.
    const std::size_t timing = out.find(" Eigenvalue Decomposition DSYEV");
    ASSERT_NE(timing, std::string::npos) << out;
    // Removes only that timing line so the rest can be compared exactly.
    out.erase(timing, out.find('\n', timing) + 1 - timing);
    EXPECT_EQ(testing::read_text_file("GmA22_eigenvalues"),
              "       1  4.0000E+00    0.8000\n"
              "       2  1.0000E+00    1.0000\n"
              "       3 -1.0000E+00    1.0000\n");
    // Only two nonnegative eigenvalues exist, and 4 alone covers 80%, so two are needed for each
    // of the 90, 95 and 99% lines.
    EXPECT_EQ(out,
              "\n Calculating eigenvalues for Genomic - A22 Matrix\n"
              " NOTE: the matrix GmA22 is duplicated; this would consume a lot of memory.\n"
              " Eigenvalues stored in \"GmA22_eigenvalues\"\n"
              "   Total number of eigenvalues       =         3\n"
              "   Number of negative eigenvalues    =         1\n"
              "   Nonnegative number of eigenvalues =         2\n"
              "   the maximum eigenvalue            =  4.0000E+00\n"
              "   the minimum eigenvalue            = -1.0000E+00\n"
              "\n"
              "   Statistics based on the nonnegative eigenvalues:\n"
              "   The first         2 eigenvalues accounted for 90% of variation in GmA22\n"
              "   The first         2 eigenvalues accounted for 95% of variation in GmA22\n"
              "   The first         2 eigenvalues accounted for 99% of variation in GmA22\n"
              "\n");
}

}  // namespace
}  // namespace tallix::genomic
