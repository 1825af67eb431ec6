// Dense, packed and linked-list containers, compressed-row element access,
// conversions between the forms, copies and width changes.
#include <gtest/gtest.h>

#include "sparse/detail.h"
#include "sparse/sparsem.h"
#include "support/testing.h"

namespace tallix::sparsem {
namespace {

using testing::expect_stop;

// Reads a row-major list into the 1-based setter, so a matrix can be written the way it is read.
densem dense_of(std::int32_t n, const std::vector<double>& rows) {
    densem D;
    init_densem(D, n);
    for (std::int32_t i = 1; i <= n; ++i)
        for (std::int32_t j = 1; j <= n; ++j) set_densem(rows[(i - 1) * n + (j - 1)], i, j, D);
    return D;
}

// Returns the matrix row by row, whatever the internal order, so two dense matrices can be
// compared as plain vectors.
std::vector<double> rows_of(const densem& D) {
    std::vector<double> rows;
    for (std::int32_t i = 1; i <= D.n; ++i)
        for (std::int32_t j = 1; j <= D.n; ++j) rows.push_back(get_densem(i, j, D));
    return rows;
}

TEST(DenseForms, PackedPositionsAndTheUpperTriangleRule) {
    // Upper packing is by rows: row 1 takes positions 1 to 5, so (2, 2) is 6 and (n, n) is n(n +
    // 1)/2 = 15. Either order of an index pair gives the same position.
    EXPECT_EQ(dense_symm_position(2, 1, 5), 2);
    EXPECT_EQ(dense_symm_position(1, 2, 5), 2);
    EXPECT_EQ(dense_symm_position(2, 2, 5), 6);
    EXPECT_EQ(dense_symm_position(5, 5, 5), 15);
    dense_symm P;
    init_dense_symm(P, 4);
    // Order 4 needs n(n + 1)/2 = 10 values.
    EXPECT_EQ(P.a.size(), 10u);
    set_dense_symm(2.0, 1, 2, P);
    add_dense_symm(1.0, 1, 2, P);
    EXPECT_EQ(get_dense_symm(1, 2, P), 3.0);
    // Positions are symmetric, but get_dense_symm stops on a lower-triangle index rather than
    // mirroring it.
    EXPECT_EQ(expect_stop([&] { (void)get_dense_symm(2, 1, P); }), "Warning !!! this is an upper-triangular matrix\n");
    // Reinitialising with the same order zeroes the values, while another order resizes: order 3
    // gives 6 zeros and order 0 gives none.
    init_dense_symm(P, 4);
    EXPECT_EQ(get_dense_symm(1, 2, P), 0.0);
    init_dense_symm(P, 3);
    EXPECT_EQ(P.a, std::vector<double>(6, 0.0));
    init_dense_symm(P, 0);
    EXPECT_TRUE(P.a.empty());
    // 46341 is the smallest order for which n(n + 1) exceeds 2^31 - 1.
    EXPECT_EQ(expect_stop([&] { init_dense_symm(P, 46341); }),
              " init_dense_symm: order too large for packed storage       46341\n");
}

TEST(DenseForms, ElementAccessAndReinitialisation) {
    densem D;
    init_densem(D, 2);
    // Each add sums into the element. Element (2, 1) of order 2 is at index (j - 1) * n + (i - 1)
    // = 1.
    add_densem(1.5, 2, 1, D);
    add_densem(1.5, 2, 1, D);
    EXPECT_EQ(D.a[1], 3.0);  // column-major
    EXPECT_EQ(get_densem(2, 1, D), 3.0);
    init_densem(D, 2);
    EXPECT_EQ(D.a, std::vector<double>(4, 0.0));
    // reset_densem returns the matrix to order 0 with no storage.
    reset_densem(D);
    EXPECT_EQ(D.n, 0);
    EXPECT_TRUE(D.a.empty());
}

TEST(LinkedList, InitialiserKeepsRowsOfTheSameOrder) {
    sparse_ll L;
    init_ll(L, 3);
    ASSERT_TRUE(L.rows);
    (*L.rows)[1].val = 4.0f;
    (*L.rows)[1].next = std::make_unique<ll_node>(ll_node{7, 2.0f, nullptr});
    // Reinitialising with the same order keeps each row head and its chained nodes, column 7
    // included, and zeroes only the values. Any other order is refused.
    init_ll(L, 3);
    EXPECT_EQ(L.rows->size(), 3u);
    EXPECT_EQ((*L.rows)[1].val, 0.0f);
    EXPECT_EQ((*L.rows)[1].next->col, 7);
    EXPECT_EQ((*L.rows)[1].next->val, 0.0f);
    EXPECT_EQ(expect_stop([&] { init_ll(L, 4); }), " reset in sparse_ll not yet implemented\n");
}

TEST(CompressedRows, ElementAccessResetAndRelease) {
    sparse_ija C;
    C.n = 2;
    C.nnz = 3;
    C.ia = {1, 3, 4};
    C.ja = {2, 2, 2};
    C.a = {5.0, 6.0, 7.0};
    // Row 1 spans entries 1 to 2, both in column 2. The lookup scans only row i and returns the
    // first match.
    EXPECT_EQ(get_ija(1, 2, C), 5.0);  // the first of a repeated column
    EXPECT_EQ(get_ija(2, 1, C), 0.0);  // no mirrored lookup
    sparse_ija8 C8;
    CONVERT_IJA_IJA8(C8, C);
    EXPECT_EQ(get_ija8(2, 2, C8), 7.0);

    sparse_ija empty;
    empty.n = 5;
    empty.inverse = -1;
    // Releasing a matrix that holds no arrays leaves n alone. reset_ija clears n and inverse and
    // restores the tag, and releasing an allocated matrix also zeroes n.
    release_ija(empty);
    EXPECT_EQ(empty.n, 5);
    reset_ija(empty);
    EXPECT_EQ(empty.n, 0);
    EXPECT_EQ(empty.inverse, 0);
    EXPECT_EQ(empty.tag, "IJA4");
    release_ija(C);
    EXPECT_FALSE(C.allocated());
    EXPECT_EQ(C.n, 0);
    reset_ija8(C8);
    EXPECT_EQ(C8.tag, "IJA8");
}

TEST(Conversions, DenseToCompressedAndBack) {
    // D = [[2, 0, 1], [0, 0, 0], [1, 0, 5]]. Only the upper triangle is stored; off-diagonal zeros
    // are skipped but each diagonal is kept, even the zero at (2, 2), so the rows hold 2, 1 and 1
    // entries.
    const densem D = dense_of(3, {2, 0, 1, 0, 0, 0, 1, 0, 5});
    sparse_ija C;
    convert_densem_ija(C, D);
    EXPECT_EQ(C.ia, (std::vector<std::int32_t>{1, 3, 4, 5}));
    EXPECT_EQ(C.ja, (std::vector<std::int32_t>{1, 3, 2, 3}));
    EXPECT_EQ(C.a, (std::vector<double>{2, 1, 0, 5}));
    sparse_ija8 C8;
    convert_densem_ija8(C8, D);
    EXPECT_EQ(C8.ia, (std::vector<std::int64_t>{1, 3, 4, 5}));
    EXPECT_EQ(C8.tag, "IJA8");

    densem back;
    // Converting back mirrors the upper entries, so the symmetric D returns from either index
    // width.
    convert_ija_densem(back, C);
    EXPECT_EQ(rows_of(back), rows_of(D));
    convert_ija8_densem(back, C8);
    EXPECT_EQ(rows_of(back), rows_of(D));

    // Both triangles give the same dense matrix as upper rows.
    sparse_hashm H;
    // The hash holds only the upper entries, yet the general conversion with argument 1 must still
    // lead back to D.
    init_hashm(H, 3);
    add_hashm(2.0, 1, 1, H);
    add_hashm(1.0, 1, 3, H);
    add_hashm(5.0, 3, 3, H);
    sparse_ija both;
    CONVERT_HASH_IJA_GENERAL(both, H, 1);
    convert_ija_densem(back, both);
    EXPECT_EQ(rows_of(back), rows_of(D));
}

TEST(Conversions, HashToDenseByStorage) {
    sparse_hashm U, F;
    init_hashm(U, 2);
    init_hashm(F, 2, std::nullopt, "f");
    add_hashm(3.0, 1, 2, U);
    add_hashm(3.0, 1, 2, F);
    densem D;
    // Upper storage is mirrored into (2, 1) when made dense; full storage is copied as stored.
    convert_hashm_densem(D, U);
    EXPECT_EQ(rows_of(D), (std::vector<double>{0, 3, 3, 0}));
    convert_hashm_densem(D, F);
    EXPECT_EQ(rows_of(D), (std::vector<double>{0, 3, 0, 0}));
}

TEST(Conversions, DenseAndCompressedToHash) {
    const densem D = dense_of(2, {1, 2, 9, 4});  // not symmetric: the lower 9 is dropped
    sparse_hashm H;
    // Only the upper triangle is read, so (1, 1), (1, 2) and (2, 2) fill three slots.
    convert_densem_hashm(H, D);
    EXPECT_EQ(H.storage, 'u');
    EXPECT_EQ(H.filled, 3);
    EXPECT_EQ(get_hashm(1, 2, H), 2.0);

    sparse_ija C;  // one position twice
    C.n = 2;
    C.nnz = 3;
    C.ia = {1, 3, 4};
    C.ja = {2, 2, 2};
    C.a = {5.0, 6.0, 7.0};
    // Repeated positions are summed on the way in, 5 + 6 = 11, leaving two slots filled.
    convert_ija_hashm(H, C);
    EXPECT_EQ(get_hashm(1, 2, H), 11.0);
    EXPECT_EQ(H.filled, 2);
    // Column 3 is beyond order 2 and stops the conversion, and so does an ncols other than n.
    C.ja[2] = 3;
    EXPECT_EQ(expect_stop([&] { convert_ija_hashm(H, C); }),
              " convert_ija_hashm: index out of range           2           3           2\n");
    C.ncols = 3;
    EXPECT_EQ(expect_stop([&] { convert_ija_hashm(H, C); }), " convert_ija_hashm: source not square\n");
}

TEST(Conversions, PackedAndDense) {
    dense_symm P;
    init_dense_symm(P, 2);
    P.a = {1, 2, 3};
    densem D;
    // Packed {1, 2, 3} is (1, 1), (1, 2) and (2, 2), so the dense form is [[1, 2], [2, 3]].
    convert_dense_symm_densem(D, P);
    EXPECT_EQ(rows_of(D), (std::vector<double>{1, 2, 2, 3}));
    set_densem(7.0, 2, 1, D);  // the lower triangle is not read
    dense_symm Q;
    convert_densem_dense_symm(Q, D);
    EXPECT_EQ(Q.a, P.a);
}

TEST(Conversions, OrderZeroGivesEmptyResults) {
    densem D0;
    init_densem(D0, 0);
    sparse_ija C;
    // At order zero, the compressed rows keep only the single start entry, ia = {1}.
    convert_densem_ija(C, D0);
    EXPECT_EQ(C.ia, std::vector<std::int32_t>{1});
    EXPECT_TRUE(C.ja.empty());
    sparse_hashm H;
    convert_densem_hashm(H, D0);
    EXPECT_EQ(H.filled, 0);
    densem D;
    convert_ija_densem(D, C);
    EXPECT_EQ(D.n, 0);
}

TEST(Copies, HashCopyByStatus) {
    sparse_hashm A, B;
    init_hashm(A, 3);
    add_hashm(7.0, 1, 2, A);
    add_hashm(1.0, 3, 3, A);
    // An unsorted matrix in status 1 is copied slot for slot, with the same size and count.
    copy_hashm(B, A);
    EXPECT_EQ(B.hash_size, A.hash_size);
    EXPECT_EQ(B.filled, A.filled);
    EXPECT_EQ(B.table, A.table);
    EXPECT_EQ(B.storage, 'u');

    sparse_hashm S;  // sorted by the solver: rebuilt through compressed rows
    init_hashm(S, 3);
    add_hashm(7.0, 1, 2, S);
    S.status = 2;
    // Status 2 is copied by a rebuild through compressed rows. The copy returns to status 1 with
    // four entries, although only (1, 2) was set; (1, 1) is among them, stored as 0.
    copy_hashm(B, S);
    EXPECT_EQ(B.status, 1);
    EXPECT_EQ(B.filled, 4);
    EXPECT_EQ(get_hashm(1, 2, B), 7.0);
    EXPECT_EQ(get_hashm(2, 2, B), 0.0);
    EXPECT_NE(B.table[3 * 977], 0.0);  // (1,1) stored in its slot 978 with 0

    sparse_hashm none;
    // A matrix that was never initialised is refused, and so is a full-storage matrix in status 2,
    // because its rebuild goes through CONVERT_HASH_IJA.
    EXPECT_EQ(expect_stop([&] { copy_hashm(B, none); }), " sparse_hashm matrix empty\n");
    sparse_hashm F;
    init_hashm(F, 2, std::nullopt, "f");
    F.status = 2;
    EXPECT_EQ(expect_stop([&] { copy_hashm(B, F); }),
              " CONVERT_HASH_IJA: not yet implemented for full-stored hash matrix\n");
}

TEST(Copies, UpperAndFullStorage) {
    sparse_hashm U, F, back;
    init_hashm(U, 3);
    add_hashm(2.0, 1, 1, U);
    add_hashm(5.0, 1, 3, U);
    // Upper to full mirrors each off-diagonal entry, so (1, 1) and (1, 3) become three entries.
    HASHM_UPPER_FULL(F, U);
    EXPECT_EQ(F.storage, 'f');
    EXPECT_EQ(get_hashm(3, 1, F), 5.0);
    EXPECT_EQ(F.filled, 3);
    add_hashm(4.0, 3, 1, F);  // the lower copy now disagrees; the upper one wins
    // The add sums (3, 1) to 9 while (1, 3) stays 5, and full to upper keeps only the upper pair.
    HASHM_FULL_UPPER(back, F);
    EXPECT_EQ(back.filled, 2);
    EXPECT_EQ(get_hashm(1, 3, back), 5.0);
    // Each direction checks its source's storage letter and refuses the other kind.
    EXPECT_EQ(expect_stop([&] { HASHM_UPPER_FULL(back, F); }), " HASHM_UPPER_FULL: original matrix not upper\n");
    EXPECT_EQ(expect_stop([&] { HASHM_FULL_UPPER(back, U); }),
              " HASHM_FULL_UPPER: original matrix not full storage\n");
}

TEST(Copies, CompressedCopiesAndWidthChanges) {
    sparse_ija C;
    C.n = 2;
    C.ncols = 3;
    C.nnz = 2;
    C.inverse = -1;
    C.sorted = true;
    C.ia = {1, 2, 3};
    C.ja = {1, 3};
    C.a = {4.0, 5.0};
    sparse_ija copy;
    // copy_ija carries inverse, ncols and sorted. Widening resets ncols to 0 and sorted to false.
    // Narrowing restores the arrays, n, nnz and inverse, but ncols stays 0.
    copy_ija(copy, C);
    EXPECT_EQ(copy.inverse, -1);
    EXPECT_EQ(copy.ncols, 3);
    EXPECT_TRUE(copy.sorted);
    EXPECT_EQ(copy.ia, C.ia);
    sparse_ija8 wide, wide_copy;
    CONVERT_IJA_IJA8(wide, C);
    EXPECT_EQ(wide.tag, "IJA8");
    EXPECT_EQ(wide.ncols, 0);
    EXPECT_FALSE(wide.sorted);
    copy_ija8(wide_copy, wide);
    sparse_ija narrow;
    CONVERT_IJA8_IJA(narrow, wide_copy);
    EXPECT_EQ(narrow.n, 2);
    EXPECT_EQ(narrow.nnz, 2);
    EXPECT_EQ(narrow.ia, C.ia);
    EXPECT_EQ(narrow.ja, C.ja);
    EXPECT_EQ(narrow.a, C.a);
    EXPECT_EQ(narrow.inverse, -1);
    EXPECT_EQ(narrow.ncols, 0);
    EXPECT_EQ(narrow.tag, "IJA4");

    wide.nnz = 2147483647;
    narrow.inverse = -1;
    // An nnz equal to the printed limit is already refused, and inverse is reset before the stop.
    const std::string printed = expect_stop([&] { CONVERT_IJA8_IJA(narrow, wide); });
    EXPECT_EQ(printed,
              " CONVERT_IJA8_IJA: too many elements found in a ija8 matrix\n"
              " The upper limit & actual number of elements  2147483647           2147483647\n");
    EXPECT_EQ(narrow.inverse, 0);  // reset before the refusal
}

TEST(Copies, DenseCopies) {
    const densem D = dense_of(2, {1, 2, 3, 4});
    densem E;
    // Plain copies keep the value arrays, in both the general and the packed form.
    copy_densem(E, D);
    EXPECT_EQ(E.a, D.a);
    dense_symm P, Q;
    init_dense_symm(P, 2);
    P.a = {1, 2, 3};
    copy_dense_symm(Q, P);
    EXPECT_EQ(Q.a, P.a);
}

}  // namespace
}  // namespace tallix::sparsem
