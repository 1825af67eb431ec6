// Cholesky-based solves: dropped equations, the five forms, both precisions.
#include "dense/chol_solve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "dense_test_support.h"
#include "support/testing.h"

namespace tallix::dense {
namespace {

using tallix::testing::expect_stop;

// Runs every form on one system and returns the solutions and ranks that the
// forms report (the function forms report no rank).
struct Solved {
    // Solution as the form left it, including any elements past the order of the matrix.
    std::vector<double> x;
    // Rank the form wrote back; the function forms have none, so -1 stands there and the rank
    // check below skips them.
    std::int32_t rank;
};

// Builds the packed copy from the lower triangle only, then runs the forms in a fixed order (in
// place, copy, function, packed, packed function) and labels each result for the trace.
std::vector<std::pair<const char*, Solved>> solve_all_forms(const matrix<double>& a, const std::vector<double>& b) {
    const auto n = a.rows();
    // One slot per lower-triangle element: order 3 gives 6.
    std::vector<double> p(static_cast<std::size_t>(n * (n + 1) / 2));
    for (std::int64_t i = 0, k = 0; i < n; ++i)
        for (std::int64_t j = i; j < n; ++j) p[k++] = a(j, i);
    std::vector<std::pair<const char*, Solved>> out;

    // The in-place form overwrites its matrix with the factor, so it gets a copy and `a` stays
    // intact for the forms that follow.
    matrix<double> w = a;
    std::vector<double> x = b;
    std::int32_t rank = -1;
    chol_solve_inplace_r8(w, x, &rank);
    out.push_back({"inplace", {x, rank}});

    // A fill of 99 makes any element that a form fails to write show up as a wrong value.
    x.assign(b.size(), 99.0);
    chol_solve_r8(a, b, x, &rank);
    out.push_back({"copy", {x, rank}});

    out.push_back({"fn", {chol_solve_fn_r8(a, b), -1}});

    x.assign(b.size(), 99.0);
    chol_solve_packed_r8(p, b, x, &rank);
    out.push_back({"packed", {x, rank}});

    out.push_back({"packed fn", {chol_solve_packed_fn_r8(p, b), -1}});
    return out;
}

TEST(CholSolve, EveryFormGivesZeroAtDroppedPivots) {
    struct Case {
        const char* name;
        matrix<double> a;
        std::vector<double> b, x;
        std::int32_t rank;
    };
    // In "ones" the second equation is inconsistent yet gives x = {2, 0}: its pivot is dropped and
    // its element is set to zero. A pivot exactly at 1e-10 is kept (2 / 1e-10 = 2e10), while 5e-11
    // of either sign is dropped without a stop. For "upper triangle ignored" the lower triangle
    // reads [[4,2],[2,5]]: 4·1 + 2·2 = 8 and 2·1 + 5·2 = 12.
    const Case cases[] = {
        {"diagonal with a zero", matrix<double>::from_rows({{4, 0, 0}, {0, 0, 0}, {0, 0, 9}}), {8, 7, 27}, {2, 0, 3}, 2},
        {"ones", matrix<double>::from_rows({{1, 1}, {1, 1}}), {2, 5}, {2, 0}, 1},
        {"ones, consistent", matrix<double>::from_rows({{1, 1}, {1, 1}}), {2, 2}, {2, 0}, 1},
        {"zero matrix", matrix<double>(2, 2), {3, 4}, {0, 0}, 0},
        {"diagonal at the tolerance", matrix<double>::from_rows({{1.0e-10}}), {2}, {2.0e10}, 1},
        {"small positive pivot", matrix<double>::from_rows({{5.0e-11}}), {2}, {0}, 0},
        {"small negative pivot", matrix<double>::from_rows({{-5.0e-11}}), {2}, {0}, 0},
        {"upper triangle ignored", matrix<double>::from_rows({{4, -50}, {2, 5}}), {8, 12}, {1, 2}, 2},
    };
    for (const auto& c : cases) {
        for (const auto& [form, s] : solve_all_forms(c.a, c.b)) {
            SCOPED_TRACE(std::string(c.name) + ", " + form);
            ASSERT_EQ(s.x.size(), c.x.size());
            // Relative tolerance: for the 2e10 solution this allows an error of about 2e-4.
            for (std::size_t k = 0; k < c.x.size(); ++k) EXPECT_NEAR(s.x[k], c.x[k], 1e-14 * (1 + std::abs(c.x[k])));
            if (s.rank >= 0) {
                EXPECT_EQ(s.rank, c.rank);
            }
        }
    }
}

// The in-place form leaves L in the matrix: the square roots 2 and 3 on the diagonal, and zeros in
// the row and column of the dropped pivot.
TEST(CholSolve, InPlaceLeavesTheFactor) {
    matrix<double> a = matrix<double>::from_rows({{4, 0, 0}, {0, 0, 0}, {0, 0, 9}});
    std::vector<double> x{8, 7, 27};
    chol_solve_inplace_r8(a, x, nullptr);
    EXPECT_EQ(a, (matrix<double>::from_rows({{2, 0, 0}, {0, 0, 0}, {0, 0, 3}})));
}

// The right side and the solution are longer than the order of 2; x is prefilled with 99, so this
// shows that the elements past the order are written as zeros.
TEST(CholSolve, ElementsBeyondTheOrderComeBackZero) {
    const matrix<double> a = matrix<double>::from_rows({{4, 2}, {2, 5}});
    const std::vector<double> b{8, 12, 5, 6};
    std::vector<double> x(4, 99.0);
    chol_solve_r8(a, b, x);
    EXPECT_EQ(x[2], 0.0);
    EXPECT_EQ(x[3], 0.0);

    // The packed form of [[4,2],[5]]; its result takes the length of b (4), not the order.
    const std::vector<double> p{4, 2, 5};
    const std::vector<double> y = chol_solve_packed_fn_r8(p, b);
    ASSERT_EQ(y.size(), 4u);
    EXPECT_NEAR(y[0], 1.0, 1e-15);
    EXPECT_EQ(y[3], 0.0);
}

// An order of 0 zeroes the whole solution and reports rank 0; the packed function form with an
// empty matrix still returns one zero per element of b.
TEST(CholSolve, EmptySystems) {
    matrix<double> a(0, 0);
    std::vector<double> x{1, 2};
    std::int32_t rank = -1;
    chol_solve_inplace_r8(a, x, &rank);
    EXPECT_EQ(x, (std::vector<double>{0, 0}));
    EXPECT_EQ(rank, 0);
    EXPECT_TRUE(chol_solve_fn_r8(a, std::vector<double>{}).empty());
    EXPECT_EQ(chol_solve_packed_fn_r8(std::vector<double>{}, std::vector<double>{3, 4, 5}),
              (std::vector<double>{0, 0, 0}));
}

TEST(CholSolve, PositiveDefiniteSystemIsSolved) {
    // Order 200 gives the forms a system much larger than the worked cases; the residual A·x − b
    // is checked row by row.
    const matrix<double> a = testing::spd_matrix(200, 9);
    std::vector<double> b(200);
    for (int i = 0; i < 200; ++i) b[i] = std::sin(i + 1.0);
    for (const auto& [form, s] : solve_all_forms(a, b)) {
        SCOPED_TRACE(form);
        double worst = 0.0;
        for (int i = 0; i < 200; ++i) {
            double r = -b[i];
            for (int k = 0; k < 200; ++k) r += a(i, k) * s.x[k];
            worst = std::max(worst, std::abs(r));
        }
        EXPECT_LT(worst, 1e-12);
    }
}

TEST(CholSolve, StopsOnANegativePivotAndOnShortVectors) {
    // A magnitude of exactly 1e-10 is not below the tolerance, so this negative pivot stops with
    // its row; −5e-11 above was dropped instead.
    matrix<double> a = matrix<double>::from_rows({{-1.0e-10}});
    std::vector<double> x{1};
    EXPECT_EQ(expect_stop([&] { chol_solve_inplace_r8(a, x); }),
              "  Matrix not semipositive-definite, row            1\n");
    // The solution vector has length 1, shorter than the order of 2; the stop message names the
    // solver.
    matrix<double> b = matrix<double>::from_rows({{4, 2}, {2, 5}});
    std::vector<double> y{1};
    EXPECT_NE(expect_stop([&] { chol_solve_inplace_r8(b, y); }).find("chol_solve"), std::string::npos);
}

// Exact equality works here because 2 and 3 are exact square roots and the float arithmetic has no
// rounding.
TEST(CholSolve, SinglePrecisionForms) {
    const matrix<float> a = matrix<float>::from_rows({{4, 0, 0}, {0, 0, 0}, {0, 0, 9}});
    const std::vector<float> b{8, 7, 27};
    const std::vector<float> expected{2, 0, 3};
    std::vector<float> x(3);
    std::int32_t rank = -1;
    chol_solve_r4(a, b, x, &rank);
    EXPECT_EQ(x, expected);
    EXPECT_EQ(rank, 2);
    EXPECT_EQ(chol_solve_fn_r4(a, b), expected);
    // Packed diagonal matrix: column 1 holds 4, 0, 0; column 2 holds 0, 0; column 3 holds 9.
    const std::vector<float> p{4, 0, 0, 0, 0, 9};
    chol_solve_packed_r4(p, b, x, &rank);
    EXPECT_EQ(x, expected);
    EXPECT_EQ(chol_solve_packed_fn_r4(p, b), expected);
    matrix<float> w = a;
    std::vector<float> v = b;
    chol_solve_inplace_r4(w, v, &rank);
    EXPECT_EQ(v, expected);
}

}  // namespace
}  // namespace tallix::dense
