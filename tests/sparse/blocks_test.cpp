// The block-solving companion: value relinking, full conversions,
// right-hand-side adjustment, the block Gauss-Seidel step and GINV_CHOL.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "sparse/sparsem_blocks.h"
#include "support/testing.h"

namespace tallix::sparsem_blocks {
namespace {

using sparsem::add_hashm;
using sparsem::get_densem;
using sparsem::init_densem;
using sparsem::init_hashm;
using sparsem::set_densem;
using sparsem::set_hashm;
using tallix::testing::capture_stdout;
using tallix::testing::expect_stop;

// link_hash_ija keeps a record between calls, and that record decides whether a call converts or
// only copies values. Resetting it on both sides of each test keeps one test's record out of the
// next.
class LinkTest : public ::testing::Test {
protected:
    void SetUp() override { reset_link_hash_ija(); }
    void TearDown() override { reset_link_hash_ija(); }
};

// Upper-stored order 2 with (1,1) = 4 and (1,2) = 1, plus (2,2) = 3 only when asked for.
sparse_hashm order2(bool with_last_diagonal) {
    sparse_hashm A;
    init_hashm(A, 2);
    add_hashm(4.0, 1, 1, A);
    add_hashm(1.0, 1, 2, A);
    if (with_last_diagonal) add_hashm(3.0, 2, 2, A);
    return A;
}

TEST_F(LinkTest, FirstCallConvertsLaterCallsCopyValues) {
    sparse_hashm A = order2(true);
    sparse_ija C;
    // The first link converts silently. Changing a value A already holds then refreshes only C.a
    // and leaves ja as it was.
    EXPECT_EQ(capture_stdout([&] { link_hash_ija(A, C); }), "");
    EXPECT_EQ(C.ia, (std::vector<std::int32_t>{1, 3, 4}));
    EXPECT_EQ(C.ja, (std::vector<std::int32_t>{1, 2, 2}));
    EXPECT_EQ(C.a, (std::vector<double>{4, 1, 3}));
    EXPECT_EQ(A.filled, 3);
    set_hashm(7.0, 1, 2, A);
    EXPECT_EQ(capture_stdout([&] { link_hash_ija(A, C); }), "");
    EXPECT_EQ(C.a, (std::vector<double>{4, 7, 3}));
    EXPECT_EQ(C.ja, (std::vector<std::int32_t>{1, 2, 2}));
}

TEST_F(LinkTest, MissingDiagonalIsAddedToTheHashMatrix) {
    sparse_hashm A = order2(false);
    sparse_ija C;
    // The missing (2,2) is inserted into A as 0, so filled grows from 2 to 3 and matches C.nnz.
    link_hash_ija(A, C);
    EXPECT_EQ(A.filled, 3);
    EXPECT_EQ(C.nnz, 3);
    EXPECT_EQ(C.a[2], 0.0);
    EXPECT_EQ(sparsem::get_hashm(2, 2, A), 0.0);
}

TEST_F(LinkTest, NewElementOrAnotherTableRebuildsTheRecord) {
    sparse_hashm A;
    init_hashm(A, 3);
    add_hashm(4.0, 1, 1, A);
    add_hashm(1.0, 1, 2, A);
    add_hashm(3.0, 2, 2, A);
    add_hashm(1.0, 3, 3, A);
    sparse_ija C;
    link_hash_ija(A, C);
    add_hashm(2.0, 1, 1, A);  // an element A holds: values only
    EXPECT_EQ(capture_stdout([&] { link_hash_ija(A, C); }), "");
    EXPECT_EQ(C.a[0], 6.0);
    add_hashm(5.0, 2, 3, A);  // a new element
    // The new element raises filled, so the record no longer fits; the link rebuilds and prints a
    // message.
    EXPECT_EQ(capture_stdout([&] { link_hash_ija(A, C); }), "  link_hash_ija: reinitialized\n");
    EXPECT_EQ(C.ja, (std::vector<std::int32_t>{1, 2, 2, 3, 3}));
    EXPECT_EQ(C.a, (std::vector<double>{6, 1, 3, 5, 1}));
    // Straight after the rebuild the record fits again, so the call is silent.
    EXPECT_EQ(capture_stdout([&] { link_hash_ija(A, C); }), "");

    // Re-initialised and refilled to the same count: the record no longer fits.
    init_hashm(A, 3);
    for (std::int32_t i = 1; i <= 3; ++i) add_hashm(10.0 * i, i, i, A);
    add_hashm(9.0, 2, 3, A);
    add_hashm(8.0, 1, 3, A);
    // The count equals C.nnz (5), yet (1,3) has replaced (1,2) and a rebuild is expected, so a
    // matching count alone does not keep the record.
    ASSERT_EQ(A.filled, C.nnz);
    EXPECT_EQ(capture_stdout([&] { link_hash_ija(A, C); }), "  link_hash_ija: reinitialized\n");
    EXPECT_EQ(C.ja, (std::vector<std::int32_t>{1, 3, 2, 3, 3}));
    EXPECT_EQ(C.a, (std::vector<double>{10, 8, 20, 9, 30}));
}

TEST_F(LinkTest, OrderZeroAndFullStorage) {
    sparse_hashm E;
    init_hashm(E, 0);
    sparse_ija C;
    link_hash_ija(E, C);
    EXPECT_EQ(C.nnz, 0);
    // Order 0 links to no entries, and a second call stays silent.
    EXPECT_EQ(capture_stdout([&] { link_hash_ija(E, C); }), "");
    sparse_hashm F;
    init_hashm(F, 2, std::nullopt, "f");
    // Clearing the record makes this call convert, and the conversion is where full storage is
    // refused.
    reset_link_hash_ija();
    EXPECT_EQ(expect_stop([&] { link_hash_ija(F, C); }),
              " CONVERT_HASH_IJA: not yet implemented for full-stored hash matrix\n");
}

TEST(ConvertHashIjaFull, BothTrianglesInBothWidths) {
    sparse_hashm A;
    init_hashm(A, 3);
    add_hashm(5.0, 1, 3, A);
    sparse_ija C;
    // A stale inverse and ia show that the result is rebuilt: inverse goes back to 0 and ia gets
    // four pointers.
    C.inverse = -1;
    C.ia = {1};
    CONVERT_HASH_IJA_FULL(C, A);
    // (1,3) = 5 appears in row 1 and again as (3,1) in row 3. The missing diagonals are added as
    // 0, and each row starts with its diagonal.
    EXPECT_EQ(C.ia, (std::vector<std::int32_t>{1, 3, 4, 6}));
    EXPECT_EQ(C.ja, (std::vector<std::int32_t>{1, 3, 2, 3, 1}));
    EXPECT_EQ(C.a, (std::vector<double>{0, 5, 0, 0, 5}));
    EXPECT_EQ(C.inverse, 0);
    sparse_ija8 C8;
    CONVERT_HASH_IJA_FULL8(C8, A);
    EXPECT_EQ(C8.ia, (std::vector<std::int64_t>{1, 3, 4, 6}));
    EXPECT_EQ(C8.tag, "IJA8");
}

// One entry a(1,1) = 0.5; v = [[1, 2], [0, 1]].
struct AdjustFixture {
    // A is order 1 while v is 2 by 2, so each column of A stands for a block of two equations in x
    // and rhs.
    sparse_ija A;
    sparse_ija8 A8;
    densem Ad, v, diag;
    AdjustFixture() {
        A.n = 1;
        A.nnz = 1;
        A.ia = {1, 2};
        A.ja = {1};
        A.a = {0.5};
        sparsem::CONVERT_IJA_IJA8(A8, A);
        init_densem(Ad, 1);
        set_densem(0.5, 1, 1, Ad);
        init_densem(v, 2);
        set_densem(1.0, 1, 1, v);
        set_densem(2.0, 1, 2, v);
        set_densem(1.0, 2, 2, v);
        init_densem(diag, 2);
    }
};

TEST(AdjustRhsBlock, EveryFormGivesTheSameChange) {
    for (std::int32_t coff : {0, 3}) {
        AdjustFixture f;
        std::vector<double> x(static_cast<std::size_t>(2 * (coff + 1)), 9.0);
        // x is laid out in blocks of v's order. Column 1 plus coff selects block coff, the only
        // block set to 1, so a misplaced read would pick up a 9.
        x[2 * coff] = x[2 * coff + 1] = 1.0;
        const std::vector<std::function<void(std::span<double>)>> forms = {
            [&](std::span<double> rhs) { ADJUST_RHS_BLOCK(1, f.A, f.v, rhs, x, f.diag, 0, coff); },
            [&](std::span<double> rhs) { ADJUST_RHS_BLOCK_IJA(1, f.A, f.v, rhs, x, 0, coff); },
            [&](std::span<double> rhs) { ADJUST_RHS_BLOCK_IJA8(1, f.A8, f.v, rhs, x, 0, coff); },
            [&](std::span<double> rhs) { ADJUST_RHS_BLOCK_ROWSUM(1, f.A, f.v, rhs, x, 0, coff); },
            [&](std::span<double> rhs) { ADJUST_RHS_BLOCK_ROWSUM8(1, f.A8, f.v, rhs, x, 0, coff); },
            [&](std::span<double> rhs) { ADJUST_RHS_BLOCK_DENSEM(1, f.Ad, f.v, rhs, x, 0, coff); },
        };
        // Worked change: rhs(k) -= a * sum over l of v(k,l) * x(l). Row 1 gives 10 - 0.5 * (1 + 2)
        // = 8.5; row 2 gives 10 - 0.5 * (0 + 1) = 9.5, because v(2,1) is 0.
        for (std::size_t k = 0; k < forms.size(); ++k) {
            std::vector<double> rhs = {10.0, 10.0};
            forms[k](rhs);
            EXPECT_EQ(rhs, (std::vector<double>{8.5, 9.5})) << k << " coff " << coff;
        }
        // The diagonal block is collected only when the entry is on the system's diagonal.
        EXPECT_EQ(get_densem(1, 2, f.diag), coff == 0 ? 1.0 : 0.0);
        // The collected values are a times v: 0.5 * 1 at (1,1) and 0.5 * 2 at (1,2).
        EXPECT_EQ(get_densem(1, 1, f.diag), coff == 0 ? 0.5 : 0.0);
    }
}

TEST(AdjustRhsBlock, EquationsBeforeTheBlockAndStoredZeros) {
    AdjustFixture f;
    std::vector<double> rhs = {10.0, 10.0}, shortx = {1.0};
    ADJUST_RHS_BLOCK(1, f.A, f.v, rhs, shortx, f.diag, 1, 5);  // i <= roff: nothing, no checks
    ADJUST_RHS_BLOCK_ROWSUM(1, f.A, f.v, rhs, shortx, 1, 5);
    EXPECT_EQ(rhs, (std::vector<double>{10.0, 10.0}));

    // A stored zero with a NaN in x: the IJA forms skip the zero, so rhs is untouched, while
    // ROWSUM multiplies through and gets NaN.
    f.A.a[0] = 0.0;
    sparsem::CONVERT_IJA_IJA8(f.A8, f.A);
    const std::vector<double> nan_x = {std::nan(""), 1.0};
    std::vector<double> skip = rhs, skip8 = rhs, used = rhs;
    ADJUST_RHS_BLOCK_IJA(1, f.A, f.v, skip, nan_x, 0, 0);
    ADJUST_RHS_BLOCK_IJA8(1, f.A8, f.v, skip8, nan_x, 0, 0);
    ADJUST_RHS_BLOCK_ROWSUM(1, f.A, f.v, used, nan_x, 0, 0);
    EXPECT_EQ(skip, rhs);
    EXPECT_EQ(skip8, rhs);
    EXPECT_TRUE(std::isnan(used[0]));
}

TEST(AdjustRhsBlock, BoundsAreCheckedInValues) {
    AdjustFixture f;
    std::vector<double> rhs = {10.0, 10.0};
    const std::string message = " ADJUST_RHS_BLOCK: matrix with offsets too large\n";
    const std::vector<double> x5(5, 1.0), x8(8, 1.0), x1(1, 1.0);
    sparse_ija A3 = f.A;
    A3.n = 3;
    A3.ia = {1, 2, 2, 2};
    // A3 has order 3 with only row 1 filled. coff 3 makes column 1 read block 4 of x, which is
    // values 7 and 8, past the 5 that x5 holds.
    EXPECT_EQ(expect_stop([&] { ADJUST_RHS_BLOCK_IJA(1, A3, f.v, rhs, x5, 0, 3); }), message);
    EXPECT_EQ(expect_stop([&] { ADJUST_RHS_BLOCK_IJA(1, f.A, f.v, rhs, x1, 0, 0); }), message);  // x holds 1 value of 2
    std::vector<double> short_rhs = {10.0};
    // An rhs shorter than v's order 2 is refused.
    EXPECT_EQ(expect_stop([&] { ADJUST_RHS_BLOCK_ROWSUM(1, f.A, f.v, short_rhs, x8, 0, 0); }), message);
    EXPECT_EQ(expect_stop([&] { ADJUST_RHS_BLOCK_IJA(3, f.A, f.v, rhs, x8, 1, 0); }), message);  // row 2 of 1
    EXPECT_EQ(expect_stop([&] { ADJUST_RHS_BLOCK_DENSEM(1, f.Ad, f.v, rhs, x8, 1, 0); }), message);
    densem small;
    init_densem(small, 1);
    // diag must have v's order.
    EXPECT_EQ(expect_stop([&] { ADJUST_RHS_BLOCK(1, f.A, f.v, rhs, x8, small, 0, 0); }),
              " ADJUST_RHS_BLOCK: v and diag have different dimensions\n");
    // None of the refused calls changed rhs.
    EXPECT_EQ(rhs, (std::vector<double>{10.0, 10.0}));
}

TEST(AdjustRhsBlock, SingleValueEquations) {
    sparse_ija A;  // row 1: (1, 2.0), (3, -1.0)
    A.n = 3;
    A.nnz = 2;
    A.ia = {1, 3, 3, 3};
    A.ja = {1, 3};
    A.a = {2.0, -1.0};
    densem v, Ad;
    init_densem(v, 1);
    set_densem(3.0, 1, 1, v);
    sparsem::convert_ija_densem(Ad, A);
    const std::vector<double> x = {0.0, 1.0, 2.0, 4.0};
    std::vector<double> rhs = {1.0}, dense = {1.0};
    // v has order 1, so column j reads x[coff + j - 1]. With coff 1, columns 1 and 3 read 1 and 4,
    // and rhs becomes 1 - 3 * (2 - 4) = 7, the same in the dense form.
    ADJUST_RHS_BLOCK_IJA(1, A, v, rhs, x, 0, 1);
    ADJUST_RHS_BLOCK_DENSEM(1, Ad, v, dense, x, 0, 1);
    EXPECT_EQ(rhs[0], 1.0 - 3.0 * (2.0 * 1.0 - 1.0 * 4.0));
    EXPECT_EQ(dense, rhs);
}

sparse_ija two_by_two() {  // [[4, 1], [1, 3]], upper rows
    sparse_ija A;
    A.n = 2;
    A.nnz = 3;
    A.ia = {1, 3, 4};
    A.ja = {1, 2, 2};
    A.a = {4.0, 1.0, 3.0};
    return A;
}

TEST(SolveBlockIja, SolveThenUpdate) {
    const sparse_ija A = two_by_two();
    std::vector<double> rhs = {9.0, 7.0}, x = {0.0, 2.0};
    densem D;
    init_densem(D, 1);
    // "solve" takes from rhs the coupling to x outside the block, 9 - 1 * 2 = 7. It loads the
    // block into D and sets x(1) = 7 / 4 = 1.75.
    SOLVE_BLOCK_IJA(A, rhs, x, 1, 1, D, "solve");
    EXPECT_EQ(rhs[0], 7.0);
    EXPECT_EQ(D.a, std::vector<double>{4.0});
    EXPECT_EQ(x[0], 1.75);
    // "update" takes the new x(1) from the equations coupled to it: 7 - 1 * 1.75 = 5.25.
    SOLVE_BLOCK_IJA(A, rhs, x, 1, 1, D, "update");
    EXPECT_EQ(rhs[1], 5.25);
}

TEST(SolveBlockIja, WholeBlockAndTheActionWord) {
    const sparse_ija A = two_by_two();
    std::vector<double> rhs = {9.0, 7.0}, x = {0.0, 0.0};
    densem D;
    init_densem(D, 2);
    // Trailing blanks after the word are accepted. With the whole matrix as the block, nothing
    // lies outside it, so rhs stays 9, 7 and D holds both triangles.
    SOLVE_BLOCK_IJA(A, rhs, x, 1, 2, D, "solve   ");
    EXPECT_EQ(D.a, (std::vector<double>{4, 1, 1, 3}));
    EXPECT_NEAR(4 * x[0] + x[1], 9.0, 1e-12);
    EXPECT_NEAR(x[0] + 3 * x[1], 7.0, 1e-12);
    EXPECT_EQ(rhs, (std::vector<double>{9.0, 7.0}));
    // Any other case or spelling, even "solved", does nothing: r, y and E keep their values.
    for (const char* action : {"Solve", "solved", "UPDATE"}) {
        std::vector<double> r = {9.0, 7.0}, y = {1.0, 1.0};
        densem E;
        init_densem(E, 1);
        set_densem(5.0, 1, 1, E);
        SOLVE_BLOCK_IJA(A, r, y, 1, 1, E, action);
        EXPECT_EQ(r, (std::vector<double>{9.0, 7.0})) << action;
        EXPECT_EQ(E.a[0], 5.0) << action;
    }
    // D is now order 2 against a block of one row.
    EXPECT_EQ(expect_stop([&] { SOLVE_BLOCK_IJA(A, rhs, x, 1, 1, D, "solve"); }),
              " SOLVE_BLOCK_IJA: work matrix D is not of the block's order\n");
    // Rows 2..3 run past order 2.
    EXPECT_EQ(expect_stop([&] { SOLVE_BLOCK_IJA(A, rhs, x, 2, 3, D, "update"); }),
              " SOLVE_BLOCK_IJA: block or vectors do not fit the matrix\n");
}

TEST(GinvChol, FullRankAndDroppedPivots) {
    struct Case {
        std::vector<double> a;  // column-major 2 x 2, lda 2
        double tol;
        std::int32_t rank;
        std::vector<double> inverse;
    };
    // [[4,2],[2,3]] has determinant 8, so its inverse is [[3,-2],[-2,4]] / 8. In the all-ones case
    // the second pivot is 1 - 1 = 0 and is dropped, which leaves 1 at (1,1) and zeros in the
    // dropped row and column.
    const std::vector<Case> cases = {
        {{4, 2, 99, 3}, 1e-10, 2, {0.375, -0.25, -0.25, 0.5}},  // the upper 99 is not read
        {{1, 1, 1, 1}, 1e-10, 1, {1, 0, 0, 0}},
        {{-1, 0, 0, 2}, 0.0, 1, {0, 0, 0, 0.5}},
        {{0, 0, 0, 2}, -1.0, 1, {0, 0, 0, 0.5}},  // a zero pivot under a non-positive tolerance
    };
    for (const Case& c : cases) {
        std::vector<double> a = c.a;
        // rank starts at -9 so the test can see that it was written.
        std::int32_t rank = -9;
        GINV_CHOL(a, 2, 2, c.tol, rank);
        EXPECT_EQ(rank, c.rank);
        for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(a[k], c.inverse[k], 1e-15) << k;
    }
    std::vector<double> none = {3.0};
    std::int32_t rank = -9;
    // Order 0 sets rank to 0 and leaves the array as it was.
    GINV_CHOL(none, 0, 1, 1e-10, rank);
    EXPECT_EQ(rank, 0);
    EXPECT_EQ(none[0], 3.0);
}

TEST(GinvChol, LeadingDimensionAboveTheOrder) {
    // 3 x 3 SPD inside a 4-row array; row 4 is not touched.
    std::vector<double> a = {4, 2, 0, -5, 2, 5, 1, -5, 0, 1, 3, -5};
    std::int32_t rank = 0;
    GINV_CHOL(a, 3, 4, 1e-10, rank);
    EXPECT_EQ(rank, 3);
    const std::vector<double> A = {4, 2, 0, 2, 5, 1, 0, 1, 3};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0.0;
            // Multiplies A by the result, read with stride 4, and expects the identity.
            for (int k = 0; k < 3; ++k) s += A[k * 3 + i] * a[j * 4 + k];
            EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-12);
        }
    // a[3] and a[11] are row 4 of columns 1 and 3.
    EXPECT_EQ(a[3], -5.0);
    EXPECT_EQ(a[11], -5.0);
}

}  // namespace
}  // namespace tallix::sparsem_blocks
