// The generalized Cholesky factor: pivot rule, rank, forms and precisions.
#include "dense/cholesky.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dense/packed.h"
#include "dense_test_support.h"
#include "support/testing.h"

namespace tallix::dense {
namespace {

using tallix::testing::capture_stdout;
using tallix::testing::expect_stop;

struct FactorCase {
    const char* name;
    matrix<double> a;
    matrix<double> l;
    std::int32_t rank;
};

const std::vector<FactorCase>& factor_cases() {
    static const std::vector<FactorCase> cases{
        {"empty", matrix<double>(0, 0), matrix<double>(0, 0), 0},
        {"four", matrix<double>::from_rows({{4}}), matrix<double>::from_rows({{2}}), 1},
        {"zero", matrix<double>::from_rows({{0}}), matrix<double>::from_rows({{0}}), 0},
        {"tiny negative dropped", matrix<double>::from_rows({{-1.0e-11}}), matrix<double>::from_rows({{0}}), 0},
        {"pivot equal to the tolerance", matrix<double>::from_rows({{1.0e-10}}),
         matrix<double>::from_rows({{std::sqrt(1.0e-10)}}), 1},
        {"positive definite", matrix<double>::from_rows({{4, 2}, {2, 5}}), matrix<double>::from_rows({{2, 0}, {1, 2}}),
         2},
        {"upper triangle ignored", matrix<double>::from_rows({{4, 99}, {2, 5}}),
         matrix<double>::from_rows({{2, 0}, {1, 2}}), 2},
        {"singular: row of a dropped pivot zeroed", matrix<double>::from_rows({{4, 2}, {2, 1}}),
         matrix<double>::from_rows({{2, 0}, {0, 0}}), 1},
        {"middle pivot dropped", matrix<double>::from_rows({{1, 1, 0}, {1, 1, 0}, {0, 0, 4}}),
         matrix<double>::from_rows({{1, 0, 0}, {0, 0, 0}, {0, 0, 2}}), 2},
    };
    return cases;
}

TEST(Cholesky, FactorAndRankOfTheWorkedCases) {
    for (const auto& c : factor_cases()) {
        SCOPED_TRACE(c.name);
        matrix<double> a = c.a;
        std::int32_t rank = -1;
        const std::string out = capture_stdout([&] { chol_r8(a, &rank); });
        EXPECT_EQ(out, "");
        EXPECT_EQ(a, c.l);
        EXPECT_EQ(rank, c.rank);
        EXPECT_EQ(chol_fn_r8(c.a), c.l);
    }
}

TEST(Cholesky, NegativePivotStopsWithItsRow) {
    struct Case {
        matrix<double> a;
        const char* line;
    };
    const Case cases[] = {
        {matrix<double>::from_rows({{-1}}), "  Matrix not semipositive-definite, row            1\n"},
        {matrix<double>::from_rows({{-1.0e-10}}), "  Matrix not semipositive-definite, row            1\n"},
        {matrix<double>::from_rows({{1, 2}, {2, 1}}), "  Matrix not semipositive-definite, row            2\n"},
    };
    for (const auto& c : cases) {
        matrix<double> a = c.a;
        EXPECT_EQ(expect_stop([&] { chol_r8(a); }), c.line);
    }
}

TEST(Cholesky, PackedFormsHoldTheTransposedFactor) {
    std::vector<double> p{4, 2, 5};
    EXPECT_EQ(chol_packed_fn_r8(p), (std::vector<double>{2, 1, 2}));
    EXPECT_EQ(p, (std::vector<double>{4, 2, 5}));
    std::int32_t rank = -1;
    chol_packed_r8(p, &rank);
    EXPECT_EQ(p, (std::vector<double>{2, 1, 2}));
    EXPECT_EQ(rank, 2);

    std::vector<double> empty;
    chol_packed_r8(empty, &rank);
    EXPECT_EQ(rank, 0);
    EXPECT_TRUE(chol_packed_fn_r8(empty).empty());
}

// The packed array is the lower triangle column by column: with a factor
// whose elements all differ, U(i,j) = L(j,i) shows at the packed position of
// (i, j), which a transposed layout would get wrong.
TEST(Cholesky, PackedAndFullFormsAgreeElementByElement) {
    const matrix<double> a = testing::semidefinite_matrix(7, {3, 6}, 11);
    const matrix<double> l = chol_fn_r8(a);
    std::vector<double> p(28);
    for (int i = 1; i <= 7; ++i)
        for (int j = i; j <= 7; ++j) p[packed_index(i, j, 7) - 1] = a(j - 1, i - 1);
    std::int32_t rank = -1;
    chol_packed_r8(p, &rank);
    EXPECT_EQ(rank, 5);
    for (int i = 1; i <= 7; ++i)
        for (int j = i; j <= 7; ++j) EXPECT_EQ(p[packed_index(i, j, 7) - 1], l(j - 1, i - 1)) << i << "," << j;
}

// Orders across several panels of the blocked factorization, with dropped
// pivots inside panels and on panel edges: the same rank, the same zero
// rows and columns, and the same factor as the row-by-row rule to rounding.
TEST(Cholesky, BlockedFactorDropsTheSamePivotsAsTheRowByRowRule) {
    const std::vector<std::int64_t> copies{1, 63, 64, 95, 96, 97, 127, 128, 150, 191, 192, 250, 299};
    matrix<double> a = testing::semidefinite_matrix(300, copies, 5);
    matrix<double> expected = a;
    const std::int32_t expected_rank = testing::reference_gen_cholesky(expected);
    std::int32_t rank = -1;
    chol_r8(a, &rank);
    EXPECT_EQ(rank, expected_rank);
    EXPECT_EQ(rank, 300 - static_cast<std::int32_t>(copies.size()));
    EXPECT_TRUE(testing::matrices_near(a, expected, 1e-10));
    for (const std::int64_t c : copies) EXPECT_EQ(a(c, c), 0.0) << c;
}

// The options: the row-by-row rule over the whole matrix gives the bits of
// the unblocked reference, and a kept row of a dropped pivot lets L·L'
// reproduce the whole semidefinite matrix, blocked or not.
TEST(Cholesky, OptionsRowByRowAndKeptRows) {
    const std::vector<std::int64_t> copies{1, 63, 64, 97, 150};
    const matrix<double> a = testing::semidefinite_matrix(200, copies, 11);
    matrix<double> expected = a;
    const std::int32_t expected_rank = testing::reference_gen_cholesky(expected);
    matrix<double> row_by_row = a;
    std::int32_t rank = -1;
    chol_r8(row_by_row, &rank, {.row_by_row = true});
    EXPECT_EQ(rank, expected_rank);
    EXPECT_EQ(row_by_row, expected);
    for (const bool blocked : {true, false}) {
        matrix<double> l = a;
        chol_r8(l, &rank, {.keep_dropped_rows = true, .row_by_row = !blocked});
        EXPECT_EQ(rank, expected_rank);
        for (const std::int64_t c : copies) {
            EXPECT_NE(l(c, 0), 0.0) << c;  // the kept row
            for (std::int64_t r = c; r < 200; ++r) EXPECT_EQ(l(r, c), 0.0) << r << "," << c;
        }
        double worst = 0.0;
        for (std::int64_t i = 0; i < 200; ++i)
            for (std::int64_t j = 0; j <= i; ++j) {
                double s = 0.0;
                for (std::int64_t k = 0; k <= j; ++k) s += l(i, k) * l(j, k);
                worst = std::max(worst, std::abs(s - a(i, j)));
            }
        EXPECT_LT(worst, 1e-9) << (blocked ? "blocked" : "row by row");
    }
}

// A pivot below the caller's tolerance is dropped; one at it is kept.
TEST(Cholesky, OptionsPivotTolerance) {
    struct tol_case {
        double tol;
        matrix<double> l;
        std::int32_t rank;
    };
    const matrix<double> a = matrix<double>::from_rows({{0.25, 0}, {1, 5}});
    for (const tol_case& c : {tol_case{0.3, matrix<double>::from_rows({{0, 0}, {0, std::sqrt(5.0)}}), 1},
                              tol_case{0.25, matrix<double>::from_rows({{0.5, 0}, {2, 1}}), 2}}) {
        matrix<double> l = a;
        std::int32_t rank = -1;
        chol_r8(l, &rank, {.pivot_tol = c.tol});
        EXPECT_EQ(l, c.l) << c.tol;
        EXPECT_EQ(rank, c.rank) << c.tol;
    }
}

TEST(Cholesky, WorksThroughAViewAndLeavesTheRestOfTheArray) {
    matrix<double> big = matrix<double>::from_rows({{4, 7, 7}, {2, 5, 7}, {7, 7, 7}});
    chol_r8(big.ref().block(0, 0, 2, 2));
    EXPECT_EQ(big, (matrix<double>::from_rows({{2, 0, 7}, {1, 2, 7}, {7, 7, 7}})));
}

TEST(Cholesky, SinglePrecisionFollowsTheSameRule) {
    matrix<float> a = matrix<float>::from_rows({{4, 2}, {2, 5}});
    std::int32_t rank = -1;
    chol_r4(a, &rank);
    EXPECT_EQ(a, (matrix<float>::from_rows({{2, 0}, {1, 2}})));
    EXPECT_EQ(rank, 2);

    std::vector<float> p{4, 2, 1};
    chol_packed_r4(p, &rank);
    EXPECT_EQ(p, (std::vector<float>{2, 0, 0}));
    EXPECT_EQ(rank, 1);
    EXPECT_EQ(chol_fn_r4(matrix<float>::from_rows({{4, 2}, {2, 1}})), (matrix<float>::from_rows({{2, 0}, {0, 0}})));
    EXPECT_EQ(chol_packed_fn_r4(std::vector<float>{4, 2, 5}), (std::vector<float>{2, 1, 2}));
}

// The double tolerance lies below single-precision rounding: singular float
// matrices can show a small negative pivot (a stop) or a small positive one
// (kept), where double precision drops it.
TEST(Cholesky, SinglePrecisionSingularMatricesMeetRoundingNotTheTolerance) {
    matrix<float> a = matrix<float>::from_rows({{3, 6}, {6, 12}});
    EXPECT_EQ(expect_stop([&] { chol_r4(a); }), "  Matrix not semipositive-definite, row            2\n");

    matrix<float> b = matrix<float>::from_rows({{0.3f, 0.9f}, {0.9f, 2.7f}});
    std::int32_t rank = -1;
    chol_r4(b, &rank);
    EXPECT_EQ(rank, 2);

    for (const auto& rows : {matrix<double>::from_rows({{3, 6}, {6, 12}}),
                             matrix<double>::from_rows({{0.3, 0.9}, {0.9, 2.7}})}) {
        matrix<double> c = rows;
        chol_r8(c, &rank);
        EXPECT_EQ(rank, 1);
    }
}

}  // namespace
}  // namespace tallix::dense
