/*
 * Checks create_m_mat, which with M_mat.make set forms M = A22i (GmA22) A22i from the shared
 * genomic matrices, prints its progress lines, then releases GmA22 while leaving A22i as it was. A
 * missing input stops the run, and with make unset only the header and closing lines are printed.
 */
#include <gtest/gtest.h>

#include "genomic/grm/diagnostics.h"
#include "support/testing.h"

namespace tallix::genomic {
namespace {

// Column-major with element (i, j) = step / (1 + i + j) off the diagonal, so the matrix is
// symmetric; for step -0.2, element (0, 1) is -0.1.
sparsem::densem m_test_matrix(std::int32_t n, double diagonal, double step) {
    sparsem::densem A;
    A.n = n;
    A.a.resize(static_cast<std::size_t>(n * n));
    for (std::int32_t i = 0; i < n; ++i)
        for (std::int32_t j = 0; j < n; ++j)
            A.a[static_cast<std::size_t>(j * n + i)] = i == j ? diagonal : step / (1 + i + j);
    return A;
}

TEST(MMatrix, MakeFormsA22iTimesGmA22TimesA22iAndReleasesGmA22) {
    reset_genomic_module_state();
    const std::int32_t n = 5;
    genomic_geno().nGen = n;
    genomic_opts().M_mat.make = true;
    genomic_matrices& mats = genomic_mats();
    mats.GmA22 = m_test_matrix(n, 0.3, -0.2);
    mats.A22i = m_test_matrix(n, 2.0, 0.7);
    // Copies are taken first because GmA22 is released by the call.
    const sparsem::densem D = mats.GmA22, Ai = mats.A22i;
    const std::string out = testing::capture_stdout(create_m_mat);
    // Only the text before the elapsed line is compared, since the timing varies.
    EXPECT_EQ(out.substr(0, out.find("       elapsed")),
              " M_mat\n create T\n read F\n Create M = A22i * (G-A22) * A22i\n");
    EXPECT_NE(out.find(" m_mat done.\n"), std::string::npos);
    const auto at = [n](const sparsem::densem& A, int i, int j) { return A.a[static_cast<std::size_t>(j * n + i)]; };
    ASSERT_EQ(mats.M.n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            double m = 0.0;  // sum over k, l of Ai(i,k) D(k,l) Ai(l,j)
            for (int k = 0; k < n; ++k)
                for (int l = 0; l < n; ++l) m += at(Ai, i, k) * at(D, k, l) * at(Ai, l, j);
            EXPECT_NEAR(at(mats.M, i, j), m, 1e-12);
        }
    EXPECT_EQ(mats.GmA22.n, 0);
    EXPECT_TRUE(mats.GmA22.a.empty());
    EXPECT_EQ(mats.A22i.a, Ai.a);
}

// GmA22 is never set, so the stop comes before M is allocated.
TEST(MMatrix, MissingInputsStopAndNothingToDoLeavesM) {
    reset_genomic_module_state();
    genomic_geno().nGen = 2;
    genomic_opts().M_mat.make = true;
    genomic_mats().A22i = m_test_matrix(2, 1.0, 0.0);
    const std::string out = testing::expect_stop(create_m_mat);
    EXPECT_NE(out.find(" GmA22 and/or A22i not allocated. Review your options to make it.\n"), std::string::npos);
    EXPECT_TRUE(genomic_mats().M.a.empty());

    genomic_opts().M_mat.make = false;
    EXPECT_EQ(testing::capture_stdout(create_m_mat), " M_mat\n create F\n read F\n m_mat done.\n");
}

}  // namespace
}  // namespace tallix::genomic
