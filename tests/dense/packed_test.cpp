// Upper-packed storage: order from length, positions, packing, unpacking.
#include <gtest/gtest.h>

#include <vector>

#include "dense/packed.h"
#include "support/testing.h"

namespace tallix::dense {
namespace {

TEST(PackedOrder, IsTheLargestOrderThatFits) {
    struct Case {
        std::int64_t length, order;
    };
    // The expected order is the largest n with n(n+1)/2 <= length; for example, length 5 gives 2
    // because 3 <= 5 < 6, and negative lengths give 0.
    const Case cases[] = {
        {0, 0}, {-3, 0}, {1, 1}, {2, 1}, {3, 2}, {5, 2}, {6, 3}, {10, 4},
        {268412865, 23169},                  // the largest order of 32-bit lengths
        {10619135, 4607},                    // not triangular: 4607·4608/2 = 10614528
        {1250025000, 50000},                 // 8L beyond 2^31
        {1250025000 - 1, 49999},
        {std::int64_t{3037000499} * 3037000500 / 2, 3037000499},
    };
    // The length is streamed on failure so the failing case can be identified.
    for (const auto& c : cases) EXPECT_EQ(packed_order(c.length), c.order) << "length " << c.length;
}

TEST(PackedIndex, GivesTheRowByRowPositionForEitherOrder) {
    struct Case {
        int i, j, n, k;
    };
    // Positions are one-based and row by row over the upper triangle of order 4: row 1 holds 1..4,
    // (2,2) is 5, (3,3) is 8 and (4,4) is 10, and a lower entry such as (4,1) takes the position
    // of (1,4).
    const Case cases[] = {{1, 1, 4, 1}, {1, 4, 4, 4}, {2, 2, 4, 5}, {2, 3, 4, 6},
                          {3, 2, 4, 6}, {3, 3, 4, 8}, {4, 4, 4, 10}, {4, 1, 4, 4}};
    for (const auto& c : cases) {
        EXPECT_EQ(packed_index(c.i, c.j, c.n), c.k) << c.i << "," << c.j;
        // packed_pos is called with the smaller index first, and it must agree with packed_index.
        EXPECT_EQ(packed_pos(std::min(c.i, c.j), std::max(c.i, c.j), c.n), c.k);
    }
}

TEST(UnpackSymm, FillsBothTrianglesAndZeroesTheRest) {
    const std::vector<double> p{1, 2, 3, 4, 5, 6};
    matrix<double> a(3, 3, -7.0);
    // The -7 fill shows that every entry is overwritten, including the mirrored lower entries.
    unpack_symm_r8(p, a);
    EXPECT_EQ(a, (matrix<double>::from_rows({{1, 2, 3}, {2, 4, 5}, {3, 5, 6}})));

    // A 2 x 4 array: order 2 from its rows, its other columns zeroed, and only
    // P(1..3) read.
    const std::vector<float> q{1, 2, 3, 99, 99, 99};
    matrix<float> b(2, 4, -7.0f);
    unpack_symm_r4(q, b);
    // Neither the 99s nor the -7 fill remain anywhere in b.
    EXPECT_EQ(b, (matrix<float>::from_rows({{1, 2, 0, 0}, {2, 3, 0, 0}})));
}

TEST(PackSymm, TakesTheLowerTriangleColumnByColumn) {
    matrix<double> a(3, 3);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) a(i, j) = 10.0 * (i + 1) + (j + 1);
    std::vector<double> p(7, -1.0);
    // a(i,j) = 10(i+1) + (j+1), so the lower columns give 11, 21, 31, then 22, 32, then 33; only
    // 3·4/2 = 6 slots are written and the seventh keeps -1.
    pack_symm_r8(a, p);
    EXPECT_EQ(p, (std::vector<double>{11, 21, 31, 22, 32, 33, -1}));
}

TEST(PackSymm, UnpackOfAPackedSymmetricMatrixGivesItBack) {
    const matrix<float> a = matrix<float>::from_rows({{1, 2, 3, 4}, {2, 5, 6, 7}, {3, 6, 8, 9}, {4, 7, 9, 10}});
    std::vector<float> p(10);
    pack_symm_r4(a, p);
    // For a symmetric matrix, the lower triangle read by columns equals the upper triangle read by
    // rows, so the values 1..10 round-trip.
    EXPECT_EQ(p, (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    matrix<float> b(4, 4);
    unpack_symm_r4(p, b);
    EXPECT_EQ(b, a);
}

TEST(UnpackSymm, StopsWhenThePackedArrayIsTooShort) {
    const std::vector<double> p{1, 2};
    matrix<double> a(2, 2);
    // Order 2 needs 3 packed values and only 2 are given; the stop message names the routine.
    const std::string out = tallix::testing::expect_stop([&] { unpack_symm_r8(p, a); });
    EXPECT_NE(out.find("unpack_symm"), std::string::npos) << out;
}

}  // namespace
}  // namespace tallix::dense
