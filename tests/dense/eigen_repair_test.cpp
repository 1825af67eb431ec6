// Eigen-decomposition and the eigenvalue repairs of symmetric matrices.
#include "dense/eigen_repair.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dense/diagonals.h"
#include "dense/matrix_ops.h"
#include "dense_test_support.h"
#include "support/testing.h"

namespace tallix::dense {
namespace {

using tallix::testing::capture_stdout;

// The stored matrix has 1 above the diagonal and -77 below it. Eigenvalues 1 and 3 are those of
// [[2,1],[1,2]], so only the upper triangle is read, and the final equality shows eigen_r8 works
// on a copy. The column for eigenvalue 1 has entries of opposite sign, and the column for 3 has
// equal entries.
TEST(EigenR8, DecomposesTheUpperTriangleAndLeavesAUnchanged) {
    const matrix<double> a = matrix<double>::from_rows({{2, 1}, {-77, 2}});
    std::vector<double> w(2);
    matrix<double> v(2, 2);
    eigen_r8(a, w, v);
    EXPECT_EQ(a, (matrix<double>::from_rows({{2, 1}, {-77, 2}})));
    EXPECT_NEAR(w[0], 1.0, 1e-15);
    EXPECT_NEAR(w[1], 3.0, 1e-15);
    EXPECT_NEAR(v(0, 0), -v(1, 0), 1e-15);
    EXPECT_NEAR(v(0, 1), v(1, 1), 1e-15);
}

// A W of length 1 for order 2 is reported as INFO = -2, an error in the second argument. With no
// info pointer to receive it, the reporter stops with its two-line message.
TEST(EigenR8, WrongLengthOfWStopsThroughTheDriver) {
    const matrix<double> a(2, 2, 1.0);
    std::vector<double> w(1);
    matrix<double> v(2, 2);
    EXPECT_EQ(tallix::testing::expect_stop([&] { eigen_r8(a, w, v); }),
              " Program terminated in LAPACK_90 subroutine LA_SYEV\n Error indicator, INFO =           -2\n");
}

// One table row: the input matrix, the floor passed to the repair, the expected status flag (which
// also decides whether the message line is printed), and the expected result.
struct RepairCase {
    const char* name;
    matrix<double> a;
    double floor;
    bool repaired;
    matrix<double> result;  // up to rounding
};

// Each repaired value below equals largest eigenvalue times floor. "tiny eigenvalue raised" gives
// 4 * 1e-18 = 4e-18. For the upper triangle of [[1,2],[0,1]], read as [[1,2],[2,1]] with
// eigenvalues 3 and -1, -1 is raised to about 3e-18, leaving 3 * v v^T with v = (1,1)/sqrt(2), so
// 1.5 everywhere. [[-1,1],[1,-1]] has eigenvalues 0 and -2. 1e-200 squared underflows to zero, so
// that element is treated as zero and only 4 remains.
TEST(FixPositiveDefinite, RepairsOnlyBelowTheFloor) {
    const RepairCase cases[] = {
        {"positive definite", matrix<double>::from_rows({{2, 1}, {1, 2}}), 1e-18, false,
         matrix<double>::from_rows({{2, 1}, {1, 2}})},
        {"smallest equal to the floor", matrix<double>::from_rows({{0.5, 0}, {0, 3}}), 0.5, false,
         matrix<double>::from_rows({{0.5, 0}, {0, 3}})},
        {"tiny eigenvalue raised", matrix<double>::from_rows({{4, 0}, {0, 1e-20}}), 1e-18, true,
         matrix<double>::from_rows({{4, 0}, {0, 4e-18}})},
        {"repair without a change", matrix<double>::from_rows({{2e-6, 0}, {0, 3e-6}}), default_eigenvalue_floor, true,
         matrix<double>::from_rows({{2e-6, 0}, {0, 3e-6}})},
        {"all negative: nothing raised", matrix<double>::from_rows({{-1, 0}, {0, -2}}), 1e-18, true,
         matrix<double>::from_rows({{-1, 0}, {0, -2}})},
        {"largest eigenvalue zero: negatives set to zero", matrix<double>::from_rows({{-1, 1}, {1, -1}}), 1e-18,
         true, matrix<double>(2, 2)},
        {"zero row and column set aside", matrix<double>::from_rows({{4, 0, 0}, {0, 0, 0}, {0, 0, 1e-20}}), 1e-18,
         true, matrix<double>::from_rows({{4, 0, 0}, {0, 0, 0}, {0, 0, 4e-18}})},
        {"elements whose squares underflow count as zero", matrix<double>::from_rows({{1e-200, 0}, {0, 4}}), 1e-50,
         false, matrix<double>::from_rows({{1e-200, 0}, {0, 4}})},
        {"all zero", matrix<double>(3, 3), 1e-18, false, matrix<double>(3, 3)},
        {"empty", matrix<double>(0, 0), 1e-18, false, matrix<double>(0, 0)},
        {"not symmetric: rebuilt from the upper triangle", matrix<double>::from_rows({{1, 2}, {0, 1}}), 1e-18, true,
         matrix<double>::from_rows({{1.5, 1.5}, {1.5, 1.5}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        matrix<double> a = c.a;
        // Status starts opposite to the expected value, so the check below proves the call wrote
        // it.
        bool status = !c.repaired;
        const std::string out =
            capture_stdout([&] { fix_positive_definite_r8(a, "repaired", c.floor, &status); });
        EXPECT_EQ(status, c.repaired);
        EXPECT_EQ(out, c.repaired ? " repaired\n" : "");
        // The comparison is to within 4e-15 rather than exact, because the rebuilt matrix carries
        // rounding from the decomposition.
        EXPECT_TRUE(testing::matrices_near(a, c.result, 1e-15 * 4));
        // When nothing is repaired, the matrix must stay bit-for-bit equal, not merely near.
        if (!c.repaired) {
            EXPECT_EQ(a, c.a);
        }
        // Zero, empty and all-negative inputs must not produce NaN anywhere.
        for (const double x : a.values()) EXPECT_FALSE(std::isnan(x));
    }
}

// A listing is the label "  eigenvalues" followed by one 13-character field per value, in
// ascending order. The repaired case prints the list, then the message, then the list after
// repair. With a zero row set aside, the list holds only the other eigenvalues. An all-zero matrix
// prints the label alone.
TEST(FixPositiveDefinite, VerboseListsBeforeTheMessageAndAfter) {
    matrix<double> a = matrix<double>::from_rows({{4, 0}, {0, 1e-20}});
    const std::string out =
        capture_stdout([&] { fix_positive_definite_r8(a, "fixed", 1e-18, nullptr, false); });
    EXPECT_EQ(out,
              "  eigenvalues  0.10000E-19   4.0000    \n"
              " fixed\n"
              "  eigenvalues after  0.40000E-17   4.0000    \n");

    matrix<double> pd = matrix<double>::from_rows({{2, 0}, {0, 3}});
    EXPECT_EQ(capture_stdout([&] { fix_positive_definite_r8(pd, std::nullopt, 1e-18, nullptr, true); }),
              "  eigenvalues   2.0000       3.0000    \n");

    // Zero row and column 2: the listing holds the two other eigenvalues.
    matrix<double> z = matrix<double>::from_rows({{2, 0, 0}, {0, 0, 0}, {0, 0, 3}});
    EXPECT_EQ(capture_stdout([&] { fix_positive_definite_r8(z, std::nullopt, 1e-18, nullptr, true); }),
              "  eigenvalues   2.0000       3.0000    \n");

    matrix<double> zero(2, 2);
    EXPECT_EQ(capture_stdout([&] { fix_positive_definite_r8(zero, std::nullopt, 1e-18, nullptr, true); }),
              "  eigenvalues\n");
}

// 901 ones make an identity of order 901. The first line holds the label and 900 fields, and the
// last value goes to a second line with no label.
TEST(FixPositiveDefinite, LongListingsGoOnWithoutTheLabel) {
    const std::vector<double> ones(901, 1.0);
    matrix<double> a = diag_matrix_r8(ones);
    const std::string out = capture_stdout([&] { fix_positive_definite_r8(a, std::nullopt, 1e-18, nullptr, true); });
    const std::size_t first_end = out.find('\n');
    ASSERT_NE(first_end, std::string::npos);
    // 13 characters for the label plus 900 fields of 13 characters each gives 11713 before the
    // first newline.
    EXPECT_EQ(first_end, 13u + 900u * 13u);
    EXPECT_EQ(out.substr(first_end + 1), "   1.0000    \n");
}

TEST(ShrinkEigenvalues, PullsEveryEigenvalueTowardsTheMean) {
    matrix<double> a = matrix<double>::from_rows({{2, 0}, {0, 6}});
    EXPECT_EQ(capture_stdout([&] { shrink_eigenvalues_r8(a); }), "");
    // f99 and f01 are 0.99 and 0.01 rounded to single precision. Their sum 1.0000000093132257
    // scales the trace 8, which is why the trace is not exactly preserved.
    const double mean = 4.0, f99 = 0.9900000095367432, f01 = 0.009999999776482582;
    EXPECT_NEAR(a(0, 0), f99 * 2 + f01 * mean, 1e-14);
    EXPECT_NEAR(a(1, 1), f99 * 6 + f01 * mean, 1e-14);
    EXPECT_NEAR(trace_r8(a), 8 * 1.0000000093132257, 1e-14);
}

// With eigenvalues 1e-11 and -3, the message is printed and every eigenvalue is set to 0.01. The
// shrink then leaves 0.01 * (f99 + f01) = 0.010000000093132257 on the diagonal.
TEST(ShrinkEigenvalues, ASpectrumNearZeroBecomesAConstantOne) {
    const char* line = " all eigenvalues were close to zero, set to small value 1d-2\n";
    matrix<double> a = matrix<double>::from_rows({{1e-11, 0}, {0, -3}});
    EXPECT_EQ(capture_stdout([&] { shrink_eigenvalues_r8(a); }), line);
    EXPECT_TRUE(testing::matrices_near(a, matrix<double>::from_rows({{0.010000000093132257, 0},
                                                                     {0, 0.010000000093132257}}), 1e-16));
    // An empty matrix also takes the near-zero path. With the second argument true, the bare label
    // line is printed before and after the message.
    matrix<double> empty(0, 0);
    EXPECT_EQ(capture_stdout([&] { shrink_eigenvalues_r8(empty, true); }), std::string("  eigenvalues\n") + line +
                                                                              "  eigenvalues\n");
}

}  // namespace
}  // namespace tallix::dense
