// Square blocks with a stride out of every form, and row sorting.
#include <gtest/gtest.h>

#include "sparse/sparsem.h"
#include "support/testing.h"

namespace tallix::sparsem {
namespace {

using testing::capture_stdout;
using testing::expect_stop;

// Upper rows of order 4: 1: (1,1), (1,3); 2: (2,2); 3: (3,3), (3,4); 4: (4,4).
sparse_ija order4() {
    // Row r holds positions ia[r]..ia[r+1]-1 (1-based) of ja and a, so row 3 is positions 4 and 5.
    // Each value is 10 * row + column.
    sparse_ija A;
    A.n = 4;
    A.nnz = 6;
    A.ia = {1, 3, 4, 6, 7};
    A.ja = {1, 3, 2, 3, 4, 4};
    A.a = {11, 13, 22, 33, 34, 44};
    return A;
}

TEST(BlockExtract, CompressedBlocksBothWidths) {
    const sparse_ija A = order4();
    sparse_ija8 A8;
    // The 64-bit-pointer copy is held to the same expectations.
    CONVERT_IJA_IJA8(A8, A);
    struct Case {
        std::int32_t i1, i2, j1, j2, step;
        std::vector<std::int32_t> ia, ja;
        std::vector<double> a;
    };
    // With step 2, the range 1..3 takes indices 1 and 3, renumbered 1 and 2, so (1,3) = 13 becomes
    // (1,2). The block 1..2 by 3..4 keeps only (1,3), as (1,1), because (2,4) is not stored in A.
    const std::vector<Case> cases = {
        {3, 4, 3, 4, 1, {1, 3, 4}, {1, 2, 2}, {33, 34, 44}},
        {1, 3, 1, 3, 2, {1, 3, 4}, {1, 2, 2}, {11, 13, 33}},
        {1, 2, 3, 4, 1, {1, 2, 2}, {1}, {13}},
        {3, 1, 3, 1, 1, {1}, {}, {}},  // a downward range is empty
    };
    for (const Case& c : cases) {
        const sparse_ija B = BLOCK_IJA(A, c.i1, c.i2, c.j1, c.j2, c.step);
        const sparse_ija8 B8 = BLOCK_IJA8(A8, c.i1, c.i2, c.j1, c.j2, c.step);
        EXPECT_EQ(B.ia, c.ia) << c.i1 << " " << c.j1;
        EXPECT_EQ(B.ja, c.ja);
        EXPECT_EQ(B.a, c.a);
        // The wider pointers are narrowed so they can be compared with the same list.
        EXPECT_EQ(std::vector<std::int32_t>(B8.ia.begin(), B8.ia.end()), c.ia);
        EXPECT_EQ(B8.ja, c.ja);
        EXPECT_EQ(B8.tag, "IJA8");
    }
}

TEST(BlockExtract, DenseAndHashBlocks) {
    densem D;
    init_densem(D, 4);
    for (std::int32_t s = 1; s <= 4; ++s)
        for (std::int32_t t = 1; t <= 4; ++t) set_densem(10.0 * s + t, s, t, D);
    // Rows and columns 2 and 4 are kept; the expected a reads 22, 42, 24, 44, so the elements run
    // column by column.
    const densem B = BLOCK_DENSEM(D, 2, 4, 2, 4, 2);
    EXPECT_EQ(B.n, 2);
    EXPECT_EQ(B.a, (std::vector<double>{22, 42, 24, 44}));

    sparse_hashm H;
    init_hashm(H, 4);
    for (auto [i, j] : {std::pair{1, 3}, std::pair{1, 4}, std::pair{2, 3}, std::pair{2, 4}}) add_hashm(10.0 * i + j, i, j, H);
    const sparse_hashm HB = BLOCK_HASHM(H, 1, 2, 3, 4);
    EXPECT_EQ(HB.n, 2);
    // Of the four entries, (2,3) lands at block position (2,1), below the block's diagonal, and is
    // not expected to be kept; the others stay.
    EXPECT_EQ(HB.filled, 3);
    EXPECT_EQ(get_hashm(1, 1, HB), 13.0);
    EXPECT_EQ(get_hashm(1, 2, HB), 14.0);
    EXPECT_EQ(get_hashm(2, 2, HB), 24.0);
}

TEST(BlockExtract, Refusals) {
    const sparse_ija A = order4();
    sparse_ija8 A8;
    CONVERT_IJA_IJA8(A8, A);
    densem D;
    init_densem(D, 4);
    sparse_hashm H;
    init_hashm(H, 4);
    // Rows 1..3 against columns 2..3 make a 3 by 2 block, which every form refuses.
    EXPECT_EQ(expect_stop([&] { (void)BLOCK_IJA(A, 1, 3, 2, 3); }), " BLOCK_IJA: matrix not square\n");
    EXPECT_EQ(expect_stop([&] { (void)BLOCK_IJA8(A8, 1, 3, 2, 3); }), " BLOCK_IJA: matrix not square\n");
    EXPECT_EQ(expect_stop([&] { (void)BLOCK_DENSEM(D, 1, 3, 2, 3); }), " BLOCK_DENSEM: matrix not square\n");
    EXPECT_EQ(expect_stop([&] { (void)BLOCK_HASHM(H, 1, 3, 2, 3); }), " BLOCK_HASHM: matrix not square\n");
    // A step of 0 or below is refused, and the step is printed right-aligned in 12 columns.
    EXPECT_EQ(expect_stop([&] { (void)BLOCK_IJA(A, 1, 3, 1, 3, 0); }), " BLOCK_IJA: invalid step           0\n");
    EXPECT_EQ(expect_stop([&] { (void)BLOCK_HASHM(H, 1, 3, 1, 3, -1); }), " BLOCK_HASHM: invalid step          -1\n");
    // The range 3..5 passes order 4.
    EXPECT_EQ(expect_stop([&] { (void)BLOCK_DENSEM(D, 3, 5, 3, 5); }), " BLOCK_DENSEM: block outside the matrix\n");
}

TEST(BlockExtract, RelativeDifference) {
    // The expected values fit the difference over the larger magnitude: 4 / 2 = 2 and 0.5 / 1.5 =
    // 1/3. Two zeros give 0, not a division by zero.
    EXPECT_EQ(relative_difference(0.0, 0.0), 0.0);
    EXPECT_EQ(relative_difference(2.0, -2.0), 2.0);
    EXPECT_DOUBLE_EQ(relative_difference(1.0, 1.5), 1.0 / 3.0);
}

TEST(SortRows, ColumnsAscendWithTheirValuesBothWidths) {
    sparse_hashm H;
    init_hashm(H, 7);
    add_hashm(1.0, 2, 7, H);
    add_hashm(2.0, 2, 4, H);
    add_hashm(3.0, 2, 5, H);
    sparse_ija C;
    sparse_ija8 C8;
    CONVERT_HASH_IJA(C, H);
    CONVERT_HASH_IJA8(C8, H);
    sort_ija(C);
    sort_ija8(C8);
    // Position 0 holds row 1's diagonal. Position 1 is row 2's diagonal (2,2), inserted as 0 by
    // the conversion and kept first by the sort. Columns 4, 5 and 7 then carry their values 2, 3
    // and 1.
    for (const auto& [ja, a] : {std::pair{C.ja, C.a}, std::pair{C8.ja, C8.a}}) {
        EXPECT_EQ(std::vector<std::int32_t>(ja.begin() + 1, ja.begin() + 5), (std::vector<std::int32_t>{2, 4, 5, 7}));
        EXPECT_EQ(std::vector<double>(a.begin() + 1, a.begin() + 5), (std::vector<double>{0, 2, 3, 1}));
    }
    EXPECT_TRUE(C.sorted);
    EXPECT_TRUE(C8.sorted);
}

}  // namespace
}  // namespace tallix::sparsem
