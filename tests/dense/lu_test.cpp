// LU solves and inverses through LA_GESV.
#include "dense/lu.h"

#include <gtest/gtest.h>

#include <vector>

#include "dense_test_support.h"
#include "support/testing.h"

namespace tallix::dense {
namespace {

using tallix::testing::expect_stop;

TEST(LuSolve, SolvesGeneralSystems) {
    // With the one-by-one matrix 4 and right-hand side 2, the solution is 2 / 4 = 0.5.
    EXPECT_EQ(lu_solve_fn_r8(matrix<double>::from_rows({{4}}), std::vector<double>{2}), (std::vector<double>{0.5}));
    // Zero diagonal, solved by partial pivoting; the third column of a 2 x 3
    // argument is not used.
    const matrix<double> a = matrix<double>::from_rows({{0, 1, 99}, {1, 0, 99}});
    // The first equation gives x2 = 3 and the second gives x1 = 5, so the expected answer is (5,
    // 3).
    EXPECT_EQ(lu_solve_fn_r8(a, std::vector<double>{3, 5}), (std::vector<double>{5, 3}));
    std::vector<double> x(2);
    // The subroutine form writes into x, which the caller sizes to the order beforehand.
    lu_solve_r8(a, std::vector<double>{3, 5}, x);
    EXPECT_EQ(x, (std::vector<double>{5, 3}));
    // A system of order zero returns an empty solution and does not stop.
    EXPECT_TRUE(lu_solve_fn_r8(matrix<double>(0, 0), std::vector<double>{}).empty());
}

TEST(LuSolve, SinglePrecisionSolvesInDoubleAndRoundsOnce) {
    const matrix<float> a = matrix<float>::from_rows({{3, 1}, {1, 3}});
    const std::vector<float> b{1, 0};
    const std::vector<float> x = lu_solve_fn_r4(a, b);
    // The inverse of [[3,1],[1,3]] is [[3,-1],[-1,3]]/8, so b = (1, 0) gives (3/8, -1/8); exact
    // equality holds only when the answer is rounded to float once, at the end.
    EXPECT_EQ(x, (std::vector<float>{static_cast<float>(3.0 / 8.0), static_cast<float>(-1.0 / 8.0)}));
    std::vector<float> y(2);
    lu_solve_r4(a, b, y);
    EXPECT_EQ(y, x);
}

TEST(LuInverse, AllFourMembers) {
    const matrix<double> a = matrix<double>::from_rows({{1, 2}, {3, 4}});
    const matrix<double> expected = matrix<double>::from_rows({{-2, 1}, {1.5, -0.5}});
    EXPECT_TRUE(testing::matrices_near(lu_inverse_fn_r8(a), expected, 1e-15));
    matrix<double> w = a;
    lu_inverse_r8(w);
    EXPECT_TRUE(testing::matrices_near(w, expected, 1e-15));
    const matrix<float> f = matrix<float>::from_rows({{0, 1}, {1, 0}});
    // A permutation that swaps two rows is its own inverse.
    EXPECT_EQ(lu_inverse_fn_r4(f), f);
    matrix<float> g = matrix<float>::from_rows({{4}});
    lu_inverse_r4(g);
    EXPECT_EQ(g, (matrix<float>::from_rows({{0.25f}})));
    matrix<double> empty(0, 0);
    lu_inverse_r8(empty);
    // An empty matrix inverts in place and by function without a stop.
    EXPECT_EQ(lu_inverse_fn_r8(empty), matrix<double>(0, 0));
}

TEST(LuFailures, StopThroughTheDriver) {
    const std::string head = " Program terminated in LAPACK_90 subroutine LA_GESV\n Error indicator, INFO = ";
    const matrix<double> singular = matrix<double>::from_rows({{1, 2}, {2, 4}});
    // Row (2, 4) is chosen as the pivot, and eliminating leaves a zero second pivot, so INFO is 2.
    EXPECT_EQ(expect_stop([&] { lu_inverse_fn_r8(singular); }), head + "           2\n");
    // A right-hand side of length 3 for order 2 is rejected as the second argument, so INFO is -2.
    EXPECT_EQ(expect_stop([&] { lu_solve_fn_r8(matrix<double>::from_rows({{1, 0}, {0, 1}}), std::vector<double>{1, 2, 3}); }),
              head + "          -2\n");
    matrix<double> wide(2, 3, 1.0);
    // Inversion needs a square matrix, so the 2 x 3 array is rejected as the first argument.
    EXPECT_EQ(expect_stop([&] { lu_inverse_r8(wide); }), head + "          -1\n");
}

}  // namespace
}  // namespace tallix::dense
