// Pseudo-determinants, the Cholesky rank and the single-precision eigen.
#include "dense/pseudo_det.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dense/diagonals.h"
#include "dense/eigen_repair.h"
#include "support/testing.h"

namespace tallix::dense {
namespace {

// A diagonal matrix has its diagonal entries as eigenvalues, so each case sets the spectrum
// directly.
matrix<double> diag(std::vector<double> v) { return diag_matrix_r8(v); }

TEST(PseudoDet, ProductAndLogOfTheClearlyPositiveEigenvalues) {
    struct Case {
        const char* name;
        matrix<double> a;
        double det, log_det;
    };
    const double e = std::exp(1.0);
    // Zero, negative and tiny (1e-60) eigenvalues are left out; when none remain, as for the empty
    // and zero matrices, both the determinant and its log are 0.
    const Case cases[] = {
        {"empty", matrix<double>(0, 0), 0, 0},
        {"one zero eigenvalue", diag({2, 3, 0}), 6, std::log(6.0)},
        {"negative ignored", diag({2, -1}), 2, std::log(2.0)},
        {"zero matrix", matrix<double>(3, 3), 0, 0},
        {"tiny ignored", diag({1e-60, 5}), 5, std::log(5.0)},
        {"identity", diag({1, 1}), 1, 0},
        {"e and e squared", diag({e, e * e}), e * e * e, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The tolerance grows with the determinant, for example about 2e-12 for e cubed (about
        // 20.1).
        EXPECT_NEAR(pseudo_det_r8(c.a), c.det, 1e-13 * (1 + c.det));
        EXPECT_NEAR(log_pseudo_det_r8(c.a), c.log_det, 1e-14);
    }
}

TEST(CholRank, CountsTheAcceptedPivots) {
    struct Case {
        const char* name;
        matrix<double> a;
        std::int32_t rank;
    };
    // Pivots of size 1e-11 are rejected whatever their sign; for "ones", the second pivot reduces
    // to 1 - 1 = 0, and for "first column dropped", the zero first pivot is skipped and 4 is
    // accepted.
    const Case cases[] = {
        {"empty", matrix<double>(0, 0), 0},
        {"identity", diag({1, 1, 1}), 3},
        {"ones", matrix<double>(2, 2, 1.0), 1},
        {"tiny pivot", diag({1e-11, 1}), 1},
        {"tiny negative pivot", diag({-1e-11, 1}), 1},
        {"first column dropped", matrix<double>::from_rows({{0, 1e-12}, {1e-12, 4}}), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const matrix<double> before = c.a;
        EXPECT_EQ(chol_rank_r8(c.a), c.rank);
        // The rank is computed without changing the argument.
        EXPECT_EQ(before, c.a);
        // The same cases are rounded to float so that the single-precision rank must agree.
        matrix<float> f(c.a.rows(), c.a.cols());
        std::transform(c.a.values().begin(), c.a.values().end(), f.values().begin(),
                       [](double v) { return static_cast<float>(v); });
        EXPECT_EQ(chol_rank_r4(f), c.rank);
    }
    // After the first pivot 1, the second becomes 1 - 2·2 = -3, which is clearly negative, so the
    // stop names row 2.
    EXPECT_EQ(tallix::testing::expect_stop([] { chol_rank_r8(matrix<double>::from_rows({{1, 2}, {2, 1}})); }),
              "  Matrix not semipositive-definite, row            2\n");
}

TEST(EigenR4, DecomposesInDoubleAndRounds) {
    const matrix<float> a = matrix<float>::from_rows({{3, 0}, {0, 1}});
    std::vector<float> w(2);
    matrix<float> v(2, 2);
    eigen_r4(a, w, v);
    // Eigenvalues come back in ascending order, and the vectors are matched only up to sign.
    EXPECT_EQ(w, (std::vector<float>{1, 3}));
    EXPECT_EQ(std::abs(v(1, 0)), 1.0f);
    EXPECT_EQ(std::abs(v(0, 1)), 1.0f);
    EXPECT_EQ(v(0, 0), 0.0f);
    EXPECT_EQ(v(1, 1), 0.0f);
    std::vector<float> short_w(1);
    // A w of length 1 is too short for order 2, and the stop names LA_SYEV.
    EXPECT_NE(tallix::testing::expect_stop([&] { eigen_r4(a, short_w, v); }).find("LA_SYEV"), std::string::npos);
}

}  // namespace
}  // namespace tallix::dense
