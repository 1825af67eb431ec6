// Products of the matrix kinds with vectors and blocks, and their scalings:
// symmetric use of upper-stored matrices, general use of the rest, against
// the dense product of the same elements.
#include <gtest/gtest.h>

#include "reference.h"
#include "sparseop/sparseop.h"

namespace tallix::sparseop {
namespace {

using testing::upper_rows;

// Upper rows of [[2, 1, 0], [1, 3, 4], [0, 4, 5]] with an element below the
// diagonal (adds nothing) and a diagonal stored twice (adds twice).
sparse_ija odd_rows() {
    // Row pointers in ia are 1-based: row 1 is entries 1..2, (1,2)=1 and (1,1)=2; row 2 is entries
    // 3..5, (2,1)=9 below the diagonal, (2,3)=4 and (2,2)=3; row 3 is entry 6, (3,3)=5. Within a
    // row the columns are not sorted.
    sparse_ija A;
    A.n = 3;
    A.ia = {1, 3, 6, 7};
    A.ja = {2, 1, 1, 3, 2, 3};
    A.a = {1.0, 2.0, 9.0, 4.0, 3.0, 5.0};
    A.nnz = 6;
    return A;
}

TEST(MatrixProducts, SymmetricUseOfUpperRows) {
    const sparse_ija A = odd_rows();
    const std::vector<double> x = {1, 2, 3};
    // The symmetric matrix times (1, 2, 3) is (4, 19, 23); the stored 9 at (2,1) appears in none
    // of the sums.
    const std::vector<double> want = {2 * 1 + 1 * 2, 1 * 1 + 3 * 2 + 4 * 3, 4 * 2 + 5 * 3};
    EXPECT_EQ(mult_ija_vector(A, x), want);
    // Because the matrix is used symmetrically, x'A and Ax agree, and the copies with 64-bit
    // indices from wide must give the same vector.
    EXPECT_EQ(mult_vector_ija(x, A), want);
    EXPECT_EQ(mult_ija8_vector(testing::wide(A), x), want);
    EXPECT_EQ(mult_vector_ija8(x, testing::wide(A)), want);
    sparse_ija twice = A;  // a diagonal element stored twice counts twice
    // Appends a second (3,3) entry of 1 to row 3, so row 3 now spans entries 6..7 and its end
    // pointer moves from 7 to 8.
    twice.ja.push_back(3);
    twice.a.push_back(1.0);
    twice.ia[3] = 8;
    EXPECT_EQ(mult_ija_vector(twice, x)[2], want[2] + 3.0);
}

TEST(MatrixProducts, BlocksHoldOneVectorARow) {
    const auto dense = testing::random_spd(7, 1);
    const sparse_ija A = upper_rows(dense);
    dense::matrix<double> X(2, 7);
    for (std::int32_t j = 0; j < 7; ++j) {
        X(0, j) = j + 1.0;
        X(1, j) = 1.0 - j;
    }
    // Each block product is checked row by row: row r of Y must equal A times row r of X, for both
    // index widths.
    for (const auto& Y : {mult_ija_matrix(A, X), mult_ija8_matrix(testing::wide(A), X)})
        for (std::int32_t r = 0; r < 2; ++r) {
            std::vector<double> row(7);
            for (std::int32_t j = 0; j < 7; ++j) row[j] = X(r, j);
            const auto y = mult_ija_vector(A, row);
            for (std::int32_t j = 0; j < 7; ++j) EXPECT_DOUBLE_EQ(Y(r, j), y[j]);
        }
}

TEST(MatrixProducts, GeneralUseAddsToTheCallersArrays) {
    sparse_ija B;  // rectangular: 2 rows, columns 1..3, (1,3) = 2, (2,1) = -1, (2,2) = 4
    B.n = 2;
    B.ia = {1, 2, 4};
    B.ja = {3, 1, 2};
    B.a = {2.0, -1.0, 4.0};
    const std::vector<double> x = {1, 2, 3};
    std::vector<double> y = {10, 20};
    // Adds 0.5 B x = 0.5 (6, 7) to the caller's y rather than overwriting it.
    gemv_ija(false, 0.5, B, x, y);
    EXPECT_EQ(y, (std::vector<double>{10 + 3, 20 + 0.5 * (-1 + 8)}));
    std::vector<double> z = {1, 1, 1};
    // Transposed with x = (1, 2): column 1 gets -1*2, column 2 gets 4*2 and column 3 gets 2*1,
    // each added to the ones already in z.
    gemv_ija8(true, 1.0, testing::wide(B), std::vector<double>{1, 2}, z);
    EXPECT_EQ(z, (std::vector<double>{1 - 2, 1 + 8, 1 + 2}));
    dense::matrix<double> X(1, 3), Y(1, 3);
    X(0, 0) = 1, X(0, 1) = 2, X(0, 2) = 3;
    Y(0, 0) = Y(0, 1) = Y(0, 2) = 1;
    // X holds one vector per row, so B takes the row of X as x and adds B x = (6, 7) into the
    // first two entries of the row of Y.
    gemm_ija(false, 1.0, B, X, Y);
    EXPECT_EQ(Y(0, 0), 1 + 6.0);
    EXPECT_EQ(Y(0, 1), 1 + 7.0);
    EXPECT_EQ(Y(0, 2), 1.0);  // only rows 1..n are updated
    // The transposed product uses the first two entries (1, 2) of X's row and adds B'(1, 2) = (-2,
    // 8, 2), so the third entry goes from 1 to 3.
    gemm_ija8(true, 1.0, testing::wide(B), X, Y);
    EXPECT_EQ(Y(0, 2), 1 + 2.0);
}

TEST(MatrixProducts, DenseAndHashForms) {
    sparsem::densem D;
    sparsem::init_densem(D, 2);
    sparsem::set_densem(1.0, 1, 1, D);
    sparsem::set_densem(2.0, 1, 2, D);
    sparsem::set_densem(3.0, 2, 1, D);
    sparsem::set_densem(4.0, 2, 2, D);
    const std::vector<double> x = {1, 10};
    // D is [[1, 2], [3, 4]]: D x = (1+20, 3+40) and x'D = (1+30, 2+40).
    EXPECT_EQ(mult_densem_vector(D, x), (std::vector<double>{21, 43}));
    EXPECT_EQ(mult_vector_densem(x, D), (std::vector<double>{31, 42}));
    sparse_hashm U, F;
    sparsem::init_hashm(U, 2, 16);
    sparsem::init_hashm(F, 2, 16, "f");
    // U receives only the upper triangle and is used symmetrically, so (2,1) is read as the stored
    // (1,2)=2, giving U x = (1+20, 2+40).
    sparsem::add_hashm(1.0, 1, 1, U);
    sparsem::add_hashm(2.0, 1, 2, U);
    sparsem::add_hashm(4.0, 2, 2, U);
    // F, initialised with "f", gets all four elements, including the (2,1)=3 that U lacks.
    for (auto [i, j, v] : {std::tuple{1, 1, 1.0}, {1, 2, 2.0}, {2, 1, 3.0}, {2, 2, 4.0}}) sparsem::add_hashm(v, i, j, F);
    EXPECT_EQ(mult_hashm_vector(U, x), (std::vector<double>{21, 42}));
    EXPECT_EQ(mult_vector_hashm(x, F), mult_hashm_vector(F, x));  // A x also for full storage
    EXPECT_EQ(mult_hashm_vector(F, x), (std::vector<double>{21, 43}));
    scale_hashm(U, 2.0);
    EXPECT_EQ(mult_hashm_vector(U, x), (std::vector<double>{42, 84}));
    // Scaling multiplies the three stored values in place and adds no entries.
    EXPECT_EQ(U.filled, 3);
    sparse_hashm empty;
    sparsem::init_hashm(empty, 2, 16);
    // A hash matrix with nothing added gives a zero vector of length n.
    EXPECT_EQ(mult_hashm_vector(empty, x), (std::vector<double>{0, 0}));
}

TEST(MatrixProducts, ScalingsAndEmptyMatrices) {
    sparse_ija A = odd_rows();
    scale_ija(A, -1.0);
    // odd_rows stores 1.0 first, so the sign flip leaves -1.0; likewise its second entry, 2.0,
    // times 3 is the 6.0 checked below.
    EXPECT_EQ(A.a[0], -1.0);
    sparse_ija8 W = testing::wide(odd_rows());
    scale_ija8(W, 3.0);
    EXPECT_EQ(W.a[1], 6.0);
    sparsem::densem D;
    sparsem::init_densem(D, 1);
    sparsem::set_densem(2.0, 1, 1, D);
    scale_densem(D, 0.5);
    EXPECT_EQ(D.a[0], 1.0);
    sparse_ija none;
    none.ia = {1};
    // An ija matrix with only the leading row pointer and no rows yields an empty product.
    EXPECT_TRUE(mult_ija_vector(none, {}).empty());
    A.inverse = -1;  // the flag changes nothing
    // With A negated, the first entry of A e1 is the negated (1,1) element, -2.
    EXPECT_EQ(mult_ija_vector(A, std::vector<double>{1, 0, 0})[0], -2.0);
}

}  // namespace
}  // namespace tallix::sparseop
