/*
 * Verifies CREATET, which writes a factor T of Z's shape such that alpha Z'Z + weight W has the
 * inverse W⁻¹/weight − T'T. W is the identity with weight gamma, or A22 with weight beta. The
 * helpers form Z'Z and T'T by plain loops, multiply the two sides, and expect the identity to
 * within 1e-12. A22's inverse is either placed densely in genomic_mats, or, with noA22directinv
 * set, must agree with A22 worked from a small pedigree. The last tests cover the stops on a
 * negative alpha or a failed Cholesky factorisation, and the empty T left when both weights are
 * zero.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "genomic/grm/diagnostics.h"
#include "genomic/snps/snps_fixtures.h"
#include "hinverse/genomic_a22i.h"
#include "support/testing.h"

namespace tallix::genomic {
namespace {

using dense::matrix;

// Markers x animals: four markers, three animals.
const snps_testing::genotype_rows t_factor_rows = {{1.0, -0.5, 0.25, 2.0}, {0.0, 1.5, -1.0, 0.5}, {-1.0, 0.5, 1.0, 0.0}};

// Returns A'B, with A's column count as rows and B's as columns, summing over the shared row index
// k.
matrix<double> t_cross_product(const matrix<double>& A, const matrix<double>& B) {  // A'B
    matrix<double> C(A.cols(), B.cols());
    for (std::int64_t i = 0; i < A.cols(); ++i)
        for (std::int64_t j = 0; j < B.cols(); ++j)
            for (std::int64_t k = 0; k < A.rows(); ++k) C(i, j) += A(k, i) * B(k, j);
    return C;
}

// Ordinary product AB, summing over A's columns.
matrix<double> t_product(const matrix<double>& A, const matrix<double>& B) {
    matrix<double> C(A.rows(), B.cols());
    for (std::int64_t i = 0; i < A.rows(); ++i)
        for (std::int64_t j = 0; j < B.cols(); ++j)
            for (std::int64_t k = 0; k < A.cols(); ++k) C(i, j) += A(i, k) * B(k, j);
    return C;
}

// Every entry must be within 1e-12 of the identity; a failure names its row and column.
void t_expect_identity(const matrix<double>& P) {
    for (std::int64_t i = 0; i < P.rows(); ++i)
        for (std::int64_t j = 0; j < P.cols(); ++j) EXPECT_NEAR(P(i, j), i == j ? 1.0 : 0.0, 1e-12) << i << "," << j;
}

// (alpha G + weight W) times (W-inverse / weight - T'T) is the identity,
// G = Z'Z; W is I (weight gamma) or A22 (weight beta).
void t_expect_woodbury(double alpha, double weight, const matrix<double>& W, const matrix<double>& Winv) {
    // Reads back the Z and T that CREATET worked on, both taken from the module state.
    const matrix<double>& Z = genomic_geno().Z;
    const matrix<double>& T = genomic_mats().T;
    // T must have Z's shape, so that T'T is 3 x 3 like G.
    ASSERT_EQ(T.rows(), Z.rows());
    ASSERT_EQ(T.cols(), Z.cols());
    const matrix<double> G = t_cross_product(Z, Z), TT = t_cross_product(T, T);
    matrix<double> left(3, 3), right(3, 3);
    for (std::int64_t i = 0; i < 3; ++i)
        for (std::int64_t j = 0; j < 3; ++j) {
            left(i, j) = alpha * G(i, j) + weight * W(i, j);
            // right is the claimed inverse of left, and their product must be the identity.
            right(i, j) = Winv(i, j) / weight - TT(i, j);
        }
    t_expect_identity(t_product(left, right));
}

TEST(TFactor, IdentityWeightGivesTheWoodburyInverse) {
    snps_testing::set_genotypes(t_factor_rows, true);
    genomic_options& opts = genomic_opts();
    opts.alpha = 0.5;
    opts.gamma = 0.5;
    opts.beta = 0.0;
    // Prefilled 7 x 7 with 3s; the shape checks pass only if CREATET replaces it.
    genomic_mats().T = matrix<double>(7, 7, 3.0);  // an earlier factor is replaced
    const std::string out = testing::capture_stdout([] { CREATET(genomic_mats().T); });
    EXPECT_NE(out.find(" Calculating T assuming G = alpha * G + gamma * I\n"), std::string::npos) << out;
    const matrix<double> I = matrix<double>::from_rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    t_expect_woodbury(0.5, 0.5, I, I);
}

TEST(TFactor, A22WeightWithTheDenseInverse) {
    snps_testing::set_genotypes(t_factor_rows, true);
    genomic_options& opts = genomic_opts();
    opts.alpha = 0.95;
    opts.beta = 0.05;
    opts.gamma = 0.0;
    // A22 and its inverse, worked by hand: A22 = [[1, .5, 0], [.5, 1, .5], [0, .5, 1]].
    const matrix<double> A22 = matrix<double>::from_rows({{1, 0.5, 0}, {0.5, 1, 0.5}, {0, 0.5, 1}});
    // Row 1 of A22 times column 1 of this matrix gives 1.5 - 0.5 + 0 = 1, and likewise for every
    // entry.
    const matrix<double> A22i = matrix<double>::from_rows({{1.5, -1, 0.5}, {-1, 2, -1}, {0.5, -1, 1.5}});
    sparsem::densem& dense_a22i = genomic_mats().A22i;
    dense_a22i.n = 3;
    // Copied in the order values() gives; both matrices are symmetric, so the storage layout does
    // not change them.
    dense_a22i.a.assign(A22i.values().begin(), A22i.values().end());
    const std::string out = testing::capture_stdout([] { CREATET(genomic_mats().T); });
    EXPECT_NE(out.find(" Calculating T assuming G = alpha * G + beta * A22\n"), std::string::npos) << out;
    t_expect_woodbury(0.95, 0.05, A22, A22i);
}

// Pedigree 1, 2 founders, 3 = 1 x 2, 4 = 1 x 3, 5 = 3 x 2; 3, 4, 5 genotyped.
// A22 by the tabular method: F4 = F5 = 0.25.
TEST(TFactor, SparseComponentsOfTheA22InverseGiveTheSameFactor) {
    testing::scoped_work_dir dir;  // the sparse factorisation writes its ordering file
    snps_testing::set_genotypes(t_factor_rows, true);
    reset_genomic_a22i();
    genomic_options& opts = genomic_opts();
    opts.alpha = 0.95;
    opts.beta = 0.05;
    opts.gamma = 0.0;
    // With this set, the factor must still match the A22 worked from the pedigree below.
    opts.noA22directinv = 1;
    genomic_pedigree& ped = genomic_ped();
    ped.nanim = ped.maxcode = 5;
    // 4 x 6 entries, all zero; animals run from 1 to 5 and the parents table has an unused row 0.
    ped.ped_cols.assign(4 * 6, 0);
    const std::int32_t parents[6][2] = {{0, 0}, {0, 0}, {0, 0}, {1, 2}, {1, 3}, {3, 2}};
    for (std::int32_t a = 1; a <= 5; ++a) {
        ped.ped(a, 1) = a;
        ped.ped(a, 2) = parents[a][0];
        ped.ped(a, 3) = parents[a][1];
        // Column 4 gets 1, 2, 3 for animals 3, 4, 5, the order they take in genId.
        if (a >= 3) ped.ped(a, 4) = a - 2;
    }
    ped.F.assign(6, 0.0);
    genomic_geno().genId = {3, 4, 5};
    testing::capture_stdout([] { CREATET(genomic_mats().T); });
    // Tabular steps: A(3,4) = (A(1,3) + A(3,3))/2 = (0.5 + 1)/2 = 0.75, A(4,4) = 1 + A(1,3)/2 =
    // 1.25, and A(4,5) = (A(4,3) + A(4,2))/2 = (0.75 + 0.25)/2 = 0.5.
    const matrix<double> A22 =
        matrix<double>::from_rows({{1, 0.75, 0.75}, {0.75, 1.25, 0.5}, {0.75, 0.5, 1.25}});
    // Its inverse by cofactors: det = 15/32.
    const matrix<double> A22i = matrix<double>::from_rows(
        {{2.8, -1.2, -1.2}, {-1.2, 22.0 / 15, 2.0 / 15}, {-1.2, 2.0 / 15, 22.0 / 15}});
    // Confirms the hand-worked inverse before it serves as the reference.
    t_expect_identity(t_product(A22, A22i));
    t_expect_woodbury(0.95, 0.05, A22, A22i);
    // Reset once more, as at the start, so later tests begin without this pedigree's A22 state.
    reset_genomic_a22i();
}

TEST(TFactor, StopsOnNegativeAlphaAndOnAFailedCholesky) {
    struct stop_case {
        double alpha, gamma;
        std::string message;
    };
    const stop_case cases[] = {
        {-0.1, 0.5, "Alpha must be non-negative for the T factor"},
        // W = I - 10 Z Z' is not positive definite.
        {1.0, -0.1, " Cholesky factorization in T-factor for ssGTBLUP was unsuccessful"},
    };
    for (const stop_case& c : cases) {
        // Genotypes are loaded again for each case before alpha and gamma are changed.
        snps_testing::set_genotypes(t_factor_rows, true);
        genomic_opts().alpha = c.alpha;
        genomic_opts().gamma = c.gamma;
        const std::string out = testing::expect_stop([] { CREATET(genomic_mats().T); });
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
    }
}

TEST(TFactor, BothWeightsZeroLeaveTEmpty) {
    snps_testing::set_genotypes(t_factor_rows, true);
    genomic_opts().beta = 0.0;
    genomic_opts().gamma = 0.0;
    genomic_mats().T = matrix<double>(2, 2, 1.0);
    // With beta and gamma both 0, CREATET prints nothing checked here and leaves T empty,
    // discarding the prefilled 2 x 2.
    CREATET(genomic_mats().T);
    EXPECT_TRUE(genomic_mats().T.empty());
}

}  // namespace
}  // namespace tallix::genomic
