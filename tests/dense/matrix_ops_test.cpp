// Kronecker products, packed products, symmetry tests and traces.
#include "dense/matrix_ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace tallix::dense {
namespace {

TEST(Kronecker, TheSecondArgumentSuppliesTheCoefficients) {
    const matrix<double> a = matrix<double>::from_rows({{1, 2}, {3, 4}});
    // The second argument supplies the coefficients, so its single entry 3 scales each entry of a.
    EXPECT_EQ(kronecker_r8(a, matrix<double>::from_rows({{3}})), (matrix<double>::from_rows({{3, 6}, {9, 12}})));
    const matrix<double> b = matrix<double>::from_rows({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    EXPECT_EQ(kronecker_r8(matrix<double>::from_rows({{1}}), b), b);
    // The coefficients 3 and 4 each scale the column (1, 2), and the results sit side by side.
    EXPECT_EQ(kronecker_r8(matrix<double>::from_rows({{1}, {2}}), matrix<double>::from_rows({{3, 4}})),
              (matrix<double>::from_rows({{3, 4}, {6, 8}})));
    const matrix<double> k = kronecker_r8(a, b);
    ASSERT_EQ(k.rows(), 6);
    ASSERT_EQ(k.cols(), 6);
    // Each entry b(p, q) scales a copy of a placed at block (p, q); row 3 is block row 1, inner
    // row 1, and column 4 is block column 2, inner column 0.
    EXPECT_EQ(k(3, 4), b(1, 2) * a(1, 0));
    // An empty factor gives zero rows, because 2 x 0 = 0.
    EXPECT_EQ(kronecker_r8(a, matrix<double>(0, 2)).rows(), 0);
    EXPECT_EQ(kronecker_r4(matrix<float>::from_rows({{2}}), matrix<float>::from_rows({{1.5f, -1}})),
              (matrix<float>::from_rows({{3, -2}})));
}

TEST(MatvecPacked, MultipliesTheSymmetricMatrix) {
    const std::vector<double> p{1, 2, 3, 4, 5, 6};
    // The six values hold the upper triangle of order 3 row by row, which is
    // [[1,2,3],[2,4,5],[3,5,6]]; summing each row gives 6, 11 and 14.
    EXPECT_EQ(matvec_packed_r8(p, std::vector<double>{1, 1, 1}), (std::vector<double>{6, 11, 14}));
    // The order comes from x, so only p[0] is read and 1 x 2 = 2.
    EXPECT_EQ(matvec_packed_r8(p, std::vector<double>{2}), (std::vector<double>{2}));
    EXPECT_TRUE(matvec_packed_r8(p, std::vector<double>{}).empty());
    // p of length 3 is [[1,2],[2,3]], and multiplying by (1, -1) gives (-1, -1).
    EXPECT_EQ(matvec_packed_r4(std::vector<float>{1, 2, 3}, std::vector<float>{1, -1}),
              (std::vector<float>{-1, -1}));
}

TEST(IsSymmetric, ExactComparisonWithoutTolerance) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double one_ulp_up = std::nextafter(2.0, 3.0);
    EXPECT_TRUE(is_symmetric_r8(matrix<double>(0, 0)));
    EXPECT_TRUE(is_symmetric_r8(matrix<double>::from_rows({{1, 2}, {2, 3}})));
    // 0.0 and -0.0 compare equal.
    EXPECT_TRUE(is_symmetric_r8(matrix<double>::from_rows({{1, 0.0}, {-0.0, 3}})));
    EXPECT_FALSE(is_symmetric_r8(matrix<double>::from_rows({{1, 2}, {one_ulp_up, 3}})));
    // A NaN fails the comparison even on the diagonal.
    EXPECT_FALSE(is_symmetric_r8(matrix<double>::from_rows({{nan, 2}, {2, 3}})));
    EXPECT_FALSE(is_symmetric_r4(matrix<float>::from_rows({{1, 2}, {3, 1}})));
    EXPECT_TRUE(is_symmetric_r4(matrix<float>::from_rows({{1, 2}, {2, 1}})));
}

TEST(Trace, SumsTheLeadingDiagonal) {
    // A 2 x 3 matrix has two diagonal entries, and 1 + 5 = 6.
    EXPECT_EQ(trace_r8(matrix<double>::from_rows({{1, 2, 3}, {4, 5, 6}})), 6.0);
    EXPECT_EQ(trace_r8(matrix<double>(0, 5)), 0.0);
    EXPECT_EQ(trace_r4(matrix<float>::from_rows({{1.5f}})), 1.5f);
}

}  // namespace
}  // namespace tallix::dense
