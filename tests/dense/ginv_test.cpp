// The generalized inverse: worked cases, dropped pivots, forms, precisions.
#include "dense/ginv.h"

#include <gtest/gtest.h>

#include <vector>

#include "dense/cholesky.h"
#include "dense_test_support.h"
#include "support/testing.h"

namespace tallix::dense {
namespace {

using tallix::testing::expect_stop;

// One worked case: input, expected generalised inverse, and expected rank.
struct InverseCase {
    const char* name;
    matrix<double> a;
    matrix<double> inverse;
    std::int32_t rank;
};

// [[4,2],[2,5]] has determinant 16, so its inverse is [[5,-2],[-2,4]] / 16. With 99 above the
// diagonal the answer is the same, so only the lower triangle is read. In [[4,2],[2,1]] the second
// pivot is 1 - 2 * 2 / 4 = 0, so it is dropped.
TEST(Ginv, InverseAndRankOfTheWorkedCases) {
    const InverseCase cases[] = {
        {"empty", matrix<double>(0, 0), matrix<double>(0, 0), 0},
        {"four", matrix<double>::from_rows({{4}}), matrix<double>::from_rows({{0.25}}), 1},
        {"zero", matrix<double>::from_rows({{0}}), matrix<double>::from_rows({{0}}), 0},
        {"positive definite", matrix<double>::from_rows({{4, 2}, {2, 5}}),
         matrix<double>::from_rows({{0.3125, -0.125}, {-0.125, 0.25}}), 2},
        {"upper triangle ignored", matrix<double>::from_rows({{4, 99}, {2, 5}}),
         matrix<double>::from_rows({{0.3125, -0.125}, {-0.125, 0.25}}), 2},
        {"second pivot dropped", matrix<double>::from_rows({{4, 2}, {2, 1}}),
         matrix<double>::from_rows({{0.25, 0}, {0, 0}}), 1},
        {"middle pivot dropped", matrix<double>::from_rows({{1, 1, 0}, {1, 1, 0}, {0, 0, 4}}),
         matrix<double>::from_rows({{1, 0, 0}, {0, 0, 0}, {0, 0, 0.25}}), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        matrix<double> a = c.a;
        // Rank starts at -1 so that the zero rank of the empty and zero cases is shown to be
        // written.
        std::int32_t rank = -1;
        ginv_r8(a, &rank);
        EXPECT_TRUE(testing::matrices_near(a, c.inverse, 1e-15));
        EXPECT_EQ(rank, c.rank);
        // The function form returns the inverse and must leave its argument unchanged.
        const matrix<double> before = c.a;
        EXPECT_TRUE(testing::matrices_near(ginv_fn_r8(before), c.inverse, 1e-15));
        EXPECT_EQ(before, c.a);
    }
}

// The second pivot of [[1,2],[2,1]] is -3, so the call stops and names row 2.
TEST(Ginv, NegativePivotStops) {
    matrix<double> a = matrix<double>::from_rows({{1, 2}, {2, 1}});
    EXPECT_EQ(expect_stop([&] { ginv_r8(a); }), "  Matrix not semipositive-definite, row            2\n");
}

// The function form returns a new packed inverse and leaves p intact; the in-place form then
// overwrites p with the same three numbers.
TEST(Ginv, PackedForms) {
    std::vector<double> p{4, 2, 5};
    const std::vector<double> expected{0.3125, -0.125, 0.25};
    const std::vector<double> g = ginv_packed_fn_r8(p);
    EXPECT_EQ(p, (std::vector<double>{4, 2, 5}));
    std::int32_t rank = -1;
    ginv_packed_r8(p, &rank);
    EXPECT_EQ(rank, 2);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(p[k], expected[k], 1e-15);
        EXPECT_NEAR(g[k], expected[k], 1e-15);
    }
}

// Across several panels, with dropped pivots: the result is zero on the
// dropped rows and columns and the inverse of A on the others, symmetric,
// and the packed form holds the same numbers.
TEST(Ginv, InvertsTheAcceptedPartOfALargeSemidefiniteMatrix) {
    // The expected rank of 245 is 250 minus the five listed indices, and those rows and columns
    // must come back zero.
    const std::vector<std::int64_t> copies{5, 96, 97, 200, 249};
    const matrix<double> a = testing::semidefinite_matrix(250, copies, 3);
    matrix<double> g = a;
    std::int32_t rank = -1;
    ginv_r8(g, &rank);
    EXPECT_EQ(rank, 245);

    std::vector<std::int64_t> kept;
    for (std::int64_t i = 0; i < 250; ++i)
        if (!std::binary_search(copies.begin(), copies.end(), i)) kept.push_back(i);
    for (const std::int64_t c : copies)
        for (std::int64_t i = 0; i < 250; ++i) {
            EXPECT_EQ(g(c, i), 0.0);
            EXPECT_EQ(g(i, c), 0.0);
        }
    double worst = 0.0;
    for (const std::int64_t j : kept)
        for (const std::int64_t i : kept) {
            double s = 0.0;
            for (const std::int64_t k : kept) s += a(i, k) * g(k, j);
            worst = std::max(worst, std::abs(s - (i == j ? 1.0 : 0.0)));
            // The result must be symmetric bit for bit, not just within a tolerance.
            EXPECT_EQ(g(i, j), g(j, i));
        }
    EXPECT_LT(worst, 1e-10);

    // 250 * 251 / 2 = 31375 packed elements, filled row by row over the upper triangle (j >= i),
    // and the packed result must match the full one exactly.
    std::vector<double> p(static_cast<std::size_t>(250 * 251 / 2));
    for (std::int64_t i = 0, k = 0; i < 250; ++i)
        for (std::int64_t j = i; j < 250; ++j) p[k++] = a(i, j);
    ginv_packed_r8(p, &rank);
    EXPECT_EQ(rank, 245);
    for (std::int64_t i = 0, k = 0; i < 250; ++i)
        for (std::int64_t j = i; j < 250; ++j) EXPECT_EQ(p[k++], g(i, j));
}

// Single precision is checked to 1e-7, looser than the 1e-15 used for double.
TEST(Ginv, SinglePrecisionMembers) {
    matrix<float> a = matrix<float>::from_rows({{4, 2}, {2, 5}});
    std::int32_t rank = -1;
    ginv_r4(a, &rank);
    EXPECT_EQ(rank, 2);
    EXPECT_TRUE(testing::matrices_near(a, matrix<float>::from_rows({{0.3125f, -0.125f}, {-0.125f, 0.25f}}), 1e-7));
    EXPECT_TRUE(testing::matrices_near(ginv_fn_r4(matrix<float>::from_rows({{4, 2}, {2, 1}})),
                                       matrix<float>::from_rows({{0.25f, 0}, {0, 0}}), 1e-7));
    std::vector<float> p{4, 2, 5};
    ginv_packed_r4(p, &rank);
    EXPECT_NEAR(p[1], -0.125f, 1e-7);
    EXPECT_NEAR(ginv_packed_fn_r4(std::vector<float>{4, 2, 5})[2], 0.25f, 1e-7);
}

}  // namespace
}  // namespace tallix::dense
