// Compressed rows from hash storage, both index widths, the bare triplet
// converter and the block conversion; every result written out by hand.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>

#include "platform/fallible.h"
#include "sparse/detail.h"
#include "sparse/sparsem.h"
#include "support/testing.h"

namespace tallix::sparsem {
namespace {

using testing::capture_stdout;
using testing::expect_stop;

// The pointers are kept as 64-bit so that one record checks both widths.
struct expected_rows {
    std::int32_t n;
    std::vector<std::int64_t> ia;
    std::vector<std::int32_t> ja;
    std::vector<double> a;
};

template <class Ptr>
void expect_rows(const basic_ija<Ptr>& C, const expected_rows& e) {
    EXPECT_EQ(C.n, e.n);
    // nnz must equal the number of expected columns.
    EXPECT_EQ(static_cast<std::int64_t>(C.nnz), static_cast<std::int64_t>(e.ja.size()));
    EXPECT_EQ(std::vector<std::int64_t>(C.ia.begin(), C.ia.end()), e.ia);
    EXPECT_EQ(C.ja, e.ja);
    EXPECT_EQ(C.a, e.a);
    // The tag follows the pointer width.
    EXPECT_EQ(C.tag, sizeof(Ptr) == 4 ? "IJA4" : "IJA8");
}

// Order 3: (1,1)=5, (1,2)=-1, (1,3)=-2; (3,2) is dropped by upper storage.
// (1,3) sits in slot 4, before (1,2) in slot 6435.
sparse_hashm order3() {
    sparse_hashm A;
    init_hashm(A, 3);
    add_hashm(5.0, 1, 1, A);
    add_hashm(-1.0, 1, 2, A);
    add_hashm(-2.0, 1, 3, A);
    add_hashm(7.0, 3, 2, A);
    return A;
}

TEST(ConvertHashIja, UpperRowsDiagonalFirstInSlotOrderBothWidths) {
    const sparse_hashm A = order3();
    // (2,2) and (3,3) are missing and come in as 0. With both triangles, row 2 gains (2,1) = -1
    // and row 3 gains (3,1) = -2, each after its diagonal; the argument 2 gives upper rows again.
    const expected_rows upper{3, {1, 4, 5, 6}, {1, 3, 2, 2, 3}, {5, -2, -1, 0, 0}};
    const expected_rows both{3, {1, 4, 6, 8}, {1, 3, 2, 2, 1, 3, 1}, {5, -2, -1, 0, -1, 0, -2}};
    sparse_ija C;
    sparse_ija8 C8;
    CONVERT_HASH_IJA(C, A);
    expect_rows(C, upper);
    CONVERT_HASH_IJA8(C8, A);
    expect_rows(C8, upper);
    CONVERT_HASH_IJA_GENERAL(C, A);
    expect_rows(C, upper);
    CONVERT_HASH_IJA_GENERAL(C, A, 1);
    expect_rows(C, both);
    CONVERT_HASH_IJA_GENERAL8(C8, A, 1);
    expect_rows(C8, both);
    CONVERT_HASH_IJA_GENERAL8(C8, A, 2);
    expect_rows(C8, upper);
}

TEST(ConvertHashIja, ZeroDiagonalsEmptyMatricesAndRowsInSlotOrder) {
    sparse_hashm A;
    init_hashm(A, 3);
    add_hashm(5.0, 1, 3, A);
    sparse_ija C;
    CONVERT_HASH_IJA(C, A);
    // (1,1) is inserted as 0 ahead of (1,3), and the mirror (3,1) = 5 comes after row 3's
    // diagonal.
    expect_rows(C, {3, {1, 3, 4, 5}, {1, 3, 2, 3}, {0, 5, 0, 0}});
    CONVERT_HASH_IJA_GENERAL(C, A, 1);
    expect_rows(C, {3, {1, 3, 4, 6}, {1, 3, 2, 3, 1}, {0, 5, 0, 0, 5}});

    sparse_hashm E;
    init_hashm(E, 2);
    CONVERT_HASH_IJA(C, E);
    // Even an empty order-2 table yields two zero diagonals; order 0 leaves ia = {1} alone.
    expect_rows(C, {2, {1, 2, 3}, {1, 2}, {0, 0}});
    init_hashm(E, 0);
    CONVERT_HASH_IJA(C, E);
    expect_rows(C, {0, {1}, {}, {}});

    // Row 2 follows slot order: (2,4) in slot 2598 before (2,7) in slot 5689.
    sparse_hashm B;
    init_hashm(B, 7);
    add_hashm(1.0, 2, 7, B);
    add_hashm(2.0, 2, 4, B);
    add_hashm(-2.5, 4, 4, B);
    CONVERT_HASH_IJA(C, B);
    // Row 2 runs from ia[1] to ia[2] - 1 (1-based), and its inserted diagonal comes first.
    EXPECT_EQ(std::vector<std::int32_t>(C.ja.begin() + C.ia[1] - 1, C.ja.begin() + C.ia[2] - 1),
              (std::vector<std::int32_t>{2, 4, 7}));
    EXPECT_EQ(C.a[C.ia[3] - 1], -2.5);
}

TEST(ConvertHashIja, ResultIsResetBeforeItIsFilled) {
    sparse_ija C;
    C.inverse = -1;
    C.sorted = true;
    C.ncols = 9;
    C.ia = {1, 1};
    // Fields left over from an earlier matrix are cleared by the conversion.
    CONVERT_HASH_IJA(C, order3());
    EXPECT_EQ(C.inverse, 0);
    EXPECT_FALSE(C.sorted);
    EXPECT_EQ(C.ncols, 0);
}

TEST(ConvertHashIja, RefusesFullStorageAndIndicesOutsideTheOrder) {
    sparse_hashm F;
    init_hashm(F, 2, std::nullopt, "f");
    sparse_ija C;
    sparse_ija8 C8;
    EXPECT_EQ(expect_stop([&] { CONVERT_HASH_IJA(C, F); }),
              " CONVERT_HASH_IJA: not yet implemented for full-stored hash matrix\n");
    EXPECT_EQ(expect_stop([&] { CONVERT_HASH_IJA_GENERAL(C, F); }),
              " CONVERT_HASH_IJA_GENERAL: not yet implemented for full-stored matrix\n");
    EXPECT_EQ(expect_stop([&] { CONVERT_HASH_IJA8(C8, F); }),
              " CONVERT_HASH_IJA8: not yet implemented for full-stored hash matrix\n");
    EXPECT_EQ(expect_stop([&] { CONVERT_HASH_IJA_GENERAL8(C8, F, 1); }),
              " CONVERT_HASH_IJA_GENERAL8: not yet implemented for full-stored matrix\n");

    sparse_hashm A;
    init_hashm(A, 3);
    add_hashm(1.0, 2, 4, A);
    C.inverse = -1;
    const std::string printed = expect_stop([&] { CONVERT_HASH_IJA(C, A); });
    // The row, column and order are printed right-aligned in 21, 21 and 12 columns.
    EXPECT_EQ(printed, " CONVERT_HASH_IJA: index out of range" + std::string(20, ' ') + "2" + std::string(20, ' ') +
                           "4" + std::string(11, ' ') + "3\n");
    EXPECT_EQ(C.inverse, -1);  // refused before the result was touched
}

TEST(ConvertHashIja, RefusesMoreElementsThanThirtyTwoBitsHold) {
    sparse_hashm A;
    init_hashm(A, 2);
    // filled is set straight to 2^31, one past the 32-bit limit of 2147483647.
    A.filled = 2147483648LL;
    sparse_ija C;
    const std::string printed = expect_stop([&] { CONVERT_HASH_IJA(C, A); });
    EXPECT_EQ(printed,
              " CONVERT_HASH_IJA_GENERAL: too many elements found in a hash matrix\n"
              " The upper limit & actual number of elements  2147483647           2147483648\n");
}

// The rows the products use: both triangles for storage 'u', every element
// in its own row for 'f'; (1,3) in slot 4 comes before (1,2) in slot 6435.
TEST(HashProductRows, BothTrianglesForUpperStorageEveryElementForFull) {
    sparse_ija8 C;
    ASSERT_TRUE(hash_product_rows(C, order3(), "SOLVER"));
    expect_rows(C, {3, {1, 4, 6, 8}, {1, 3, 2, 2, 1, 3, 1}, {5, -2, -1, 0, -1, 0, -2}});

    sparse_hashm F;
    init_hashm(F, 3, std::nullopt, "f");
    add_hashm(-1.0, 1, 2, F);
    add_hashm(-2.0, 1, 3, F);
    add_hashm(7.0, 3, 2, F);
    add_hashm(4.0, 2, 2, F);
    // Full storage adds no zero diagonals and no mirror: (3,2) = 7 stays in row 3 only, and row 1
    // keeps slot order.
    ASSERT_TRUE(hash_product_rows(C, F, "SOLVER"));
    expect_rows(C, {3, {1, 3, 4, 5}, {3, 2, 2, 2}, {-2, -1, 4, 7}});
}

TEST(HashProductRows, ShortMemoryIsAStatusAndBadIndicesStop) {
    sparse_ija8 C;
    C.inverse = -1;
    // The first allocation fails, so the call returns false with C emptied but still tagged, and
    // with inverse cleared.
    fail_allocations_after(0);
    const bool made = hash_product_rows(C, order3(), "SOLVER");
    // Allocations are restored before the checks so that later code is not affected.
    fail_allocations_after(-1);
    EXPECT_FALSE(made);
    EXPECT_FALSE(C.allocated());
    EXPECT_EQ(C.inverse, 0);
    EXPECT_EQ(C.tag, "IJA8");

    sparse_hashm A;
    init_hashm(A, 3, std::nullopt, "f");
    // In full storage, row 4 passes order 3 and is reported under the caller's label.
    add_hashm(1.0, 4, 2, A);
    EXPECT_EQ(expect_stop([&] { hash_product_rows(C, A, "SOLVER"); }),
              " SOLVER: index out of range" + std::string(20, ' ') + "4" + std::string(20, ' ') + "2" +
                  std::string(11, ' ') + "3\n");
}

// A table of 2^20 slots is converted on several threads, each placing the
// entries of its own rows: the same rows as on one thread, and rows that
// hold what was stored.
TEST(HashProductRows, LargeTablesGiveTheSameRowsOnAnyThreadCount) {
    constexpr std::int32_t n = 5000;
    sparse_hashm A;
    // Each row adds up to four entries: its diagonal, i + 1, i + 37 and 1 + (i * 7919) mod n. Only
    // those on or above the diagonal and within n are kept.
    init_hashm(A, n, std::int64_t{1} << 20);
    for (std::int32_t i = 1; i <= n; ++i)
        for (std::int32_t j : {i, i + 1, i + 37, 1 + (i * 7919) % n})
            if (j >= i && j <= n) add_hashm(0.5 * i + j, i, j, A);
    const auto rows_on = [&](int threads) {
        // The thread count is saved and restored so that later tests run as before.
        const int saved = omp_get_max_threads();
        omp_set_num_threads(threads);
        sparse_ija8 C;
        EXPECT_TRUE(hash_product_rows(C, A, "SOLVER"));
        omp_set_num_threads(saved);
        return C;
    };
    const sparse_ija8 one = rows_on(1), four = rows_on(4);
    EXPECT_EQ(four.ia, one.ia);
    EXPECT_EQ(four.ja, one.ja);
    EXPECT_EQ(four.a, one.a);
    for (std::int32_t i = 1; i <= n; ++i)
        for (std::int64_t p = one.ia[i - 1]; p < one.ia[i]; ++p) {
            const std::int32_t j = one.ja[p - 1];
            // Upper storage holds (i, j) with i <= j, so each placed value is looked up with the
            // smaller index first.
            EXPECT_EQ(one.a[p - 1], get_hashm(std::min(i, j), std::max(i, j), A)) << i << " " << j;
        }
    EXPECT_EQ(one.ja[one.ia[n - 1] - 1], n);  // diagonal first
}

TEST(Hashia, KeepsSlotsInUseAndEmptiesThoseOutsideTheOrder) {
    // Slots (1,1), (3,2), (4,1), (2,5), (-1,2), (2,0).
    std::vector<double> table = {1, 1, 1.5, 3, 2, 3.5, 4, 1, 9, 2, 5, 9, -1, 2, 9, 2, 0, 9, 0, 0, 0};
    std::vector<std::int32_t> ia(4), ja(2);
    std::vector<double> a(2);
    // Each slot is a row, column and value triple, and the last slot is empty. Four slots have an
    // index outside 1..3, including a negative and a zero. Those four are counted in the message
    // and have their row set to 0, while (3,2) stays in row 3 as stored.
    const std::string printed = capture_stdout([&] { hashia(table, 7, 3, ia, ja, a, 2); });
    EXPECT_EQ(ia, (std::vector<std::int32_t>{1, 2, 2, 3}));
    EXPECT_EQ(ja, (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(a, (std::vector<double>{1.5, 3.5}));
    for (int k : {2, 3, 4, 5}) EXPECT_EQ(table[3 * k], 0.0) << k;
    EXPECT_EQ(printed, "           4  elements in HASH->IJA conversion had index(es) over            3\n");
}

TEST(Hashia, RefusesACapacityBelowTheElementCount) {
    std::vector<double> table = {1, 1, 1.0, 1, 2, 2.0};
    std::vector<std::int32_t> ia(3), ja(1);
    std::vector<double> a(1);
    // Two filled slots against a capacity of 1 stop the conversion.
    EXPECT_EQ(expect_stop([&] { hashia(table, 2, 2, ia, ja, a, 1); }),
              " Too small parameter m in hashia:should be >            3\n");
}

// Order 5: (1,1)=4, (1,2)=1, (2,4)=2, (3,5)=3, (4,4)=6.
sparse_hashm order5() {
    sparse_hashm A;
    init_hashm(A, 5);
    add_hashm(4.0, 1, 1, A);
    add_hashm(1.0, 1, 2, A);
    add_hashm(2.0, 2, 4, A);
    add_hashm(3.0, 3, 5, A);
    add_hashm(6.0, 4, 4, A);
    return A;
}

TEST(ConvertHashIjaBlock, DiagonalAndOffDiagonalBlocks) {
    const sparse_hashm A = order5();
    struct Case {
        std::int32_t ifst, ilst, jfst, jlst, ncols;
        expected_rows rows;
    };
    // Diagonal blocks get zero diagonals and report ncols 0. Off-diagonal blocks number columns
    // from jfst and report their width, so (2,4) in rows 1..2 by columns 3..5 becomes (2,2). In
    // the overlapping case, (4,4) lies on the diagonal and is left out.
    const std::vector<Case> cases = {
        {1, 2, 1, 2, 0, {2, {1, 3, 4}, {1, 2, 2}, {4, 1, 0}}},
        {1, 2, 3, 5, 3, {2, {1, 1, 2}, {2}, {2}}},
        {3, 5, 3, 5, 0, {3, {1, 3, 4, 5}, {1, 3, 2, 3}, {0, 3, 6, 0}}},
        {4, 5, 1, 2, 2, {2, {1, 1, 1}, {}, {}}},
        {4, 4, 4, 4, 0, {1, {1, 2}, {1}, {6}}},
        // Overlapping ranges: only entries above the diagonal are counted and placed.
        {1, 4, 2, 5, 4, {4, {1, 2, 3, 4, 4}, {1, 3, 4}, {1, 2, 3}}},
    };
    for (const Case& c : cases) {
        sparse_ija C;
        CONVERT_HASH_IJA_BLOCK(C, A, c.ifst, c.ilst, c.jfst, c.jlst);
        SCOPED_TRACE(::testing::Message() << c.ifst << ".." << c.ilst << " x " << c.jfst << ".." << c.jlst);
        expect_rows(C, c.rows);
        EXPECT_EQ(C.ncols, c.ncols);
    }
}

TEST(ConvertHashIjaBlock, AbnormalRangesAreReportedWithTheLabel) {
    const sparse_hashm A = order5();
    sparse_ija C;
    const std::string printed =
        expect_stop([&] { CONVERT_HASH_IJA_BLOCK(C, A, 0, 2, 1, 3, "On convertion of Ai22   "); });
    EXPECT_EQ(printed,
              " On convertion of Ai22\n"
              " CONVERT_HASH_IJA_BLOCK: abnormal range specified\n"
              " nrows=           3 ; ncols=           3 ; n=           5\n"
              " ifst,ilst=           0           2\n"
              " jfst,jlst=           1           3\n");
    // A last row past n and a downward row range are refused too; without a label the message
    // starts with the refusal line.
    for (auto [ifst, ilst] : {std::pair{1, 6}, std::pair{3, 2}}) {
        const std::string unlabelled = expect_stop([&] { CONVERT_HASH_IJA_BLOCK(C, A, ifst, ilst, 1, 1); });
        EXPECT_EQ(unlabelled.rfind(" CONVERT_HASH_IJA_BLOCK: abnormal range specified\n", 0), 0u) << unlabelled;
    }
}

}  // namespace
}  // namespace tallix::sparsem
