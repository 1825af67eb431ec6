// Identity and diagonal matrices, diagonals of matrices.
#include "dense/diagonals.h"

#include <gtest/gtest.h>

#include <vector>

namespace tallix::dense {
namespace {

TEST(Identity, OfTheArgumentsRowCount) {
    // Only the row count sets the order: 0×4 gives 0×0, and a 3×1 matrix full of 7 gives the 3×3
    // identity.
    EXPECT_EQ(identity_r8(matrix<double>(0, 4)), matrix<double>(0, 0));
    EXPECT_EQ(identity_r8(matrix<double>(3, 1, 7.0)), (matrix<double>::from_rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}})));
    EXPECT_EQ(identity_r4(matrix<float>(1, 1, 5.0f)), (matrix<float>::from_rows({{1}})));
}

TEST(Diagonals, TakeAndBuild) {
    matrix<double> a(3, 5);
    // a(i,j) = 10(i+1) + j + 1, so the diagonal of a 3×5 matrix reads 11, 22, 33, with one element
    // per row.
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 3; ++i) a(i, j) = 10 * (i + 1) + j + 1;
    EXPECT_EQ(diag_r8(a), (std::vector<double>{11, 22, 33}));
    EXPECT_EQ(diag_r4(matrix<float>::from_rows({{1, 2}, {3, 4}})), (std::vector<float>{1, 4}));
    EXPECT_EQ(diag_matrix_r4(std::vector<float>{1, 2}), (matrix<float>::from_rows({{1, 0}, {0, 2}})));
    // An empty vector builds a 0×0 matrix.
    EXPECT_EQ(diag_matrix_r8(std::vector<double>{}), matrix<double>(0, 0));
}

}  // namespace
}  // namespace tallix::dense
