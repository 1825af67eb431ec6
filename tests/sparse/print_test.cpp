// Text dumps of the matrix forms.
#include <gtest/gtest.h>

#include "sparse/sparsem.h"
#include "support/testing.h"

namespace tallix::sparsem {
namespace {

using testing::capture_stdout;

std::string fixed12(std::initializer_list<const char*> values) {
    std::string line;
    for (const char* v : values) line += std::string(12 - std::string(v).size(), ' ') + v;
    return line + "\n";
}

// Default dump writes each row in 12-wide fields with four decimals. A format given as the third
// argument replaces that layout: "(3F6.2)" gives 6-wide fields with two decimals.
TEST(Print, DenseRowsInTwentyFieldsALine) {
    densem D;
    init_densem(D, 3);
    set_densem(2.0, 1, 1, D);
    set_densem(-1.25, 1, 3, D);
    set_densem(5.0, 3, 3, D);
    EXPECT_EQ(capture_stdout([&] { print_densem(D); }),
              fixed12({"2.0000", "0.0000", "-1.2500"}) + fixed12({"0.0000", "0.0000", "0.0000"}) +
                  fixed12({"0.0000", "0.0000", "5.0000"}));
    EXPECT_EQ(capture_stdout([&] { print_densem(D, "int", "(3F6.2)"); }),
              "  2.00  0.00 -1.25\n  0.00  0.00  0.00\n  0.00  0.00  5.00\n");

    densem wide;
    init_densem(wide, 25);
    // With 25 columns, each row breaks after 20 fields. The 25 rows therefore give 50 lines, and
    // the first line holds 20 fields of 12 characters, 240 in all.
    const std::string text = capture_stdout([&] { print_densem(wide); });
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 50);
    EXPECT_EQ(text.substr(0, text.find('\n')).size(), 20u * 12);
}

TEST(Print, PackedExpandsToTheFullMatrix) {
    dense_symm P;
    init_dense_symm(P, 2);
    // Packed upper storage of order 2: the three values stand for (1,1), (1,2) and (2,2). The dump
    // mirrors 2.0 into (2,1).
    P.a = {1, 2, 3};
    EXPECT_EQ(capture_stdout([&] { print_dense_symm(P); }),
              fixed12({"1.0000", "2.0000"}) + fixed12({"2.0000", "3.0000"}));
}

TEST(Print, HashElementLinesInSlotOrder) {
    sparse_hashm A;
    init_hashm(A, 3);
    add_hashm(5.0, 1, 1, A);
    add_hashm(-1.0, 1, 2, A);
    add_hashm(-2.0, 1, 3, A);
    // With "integer", one line per stored element (row, column, value with 18 decimals) is printed
    // in table slot order. That order puts (1,3) ahead of the elements added before it.
    EXPECT_EQ(capture_stdout([&] { print_hashm(A, "integer"); }),
              "       1       3         -2.000000000000000000\n"
              "       1       1          5.000000000000000000\n"
              "       1       2         -1.000000000000000000\n");
}

TEST(Print, HashExpansionMirrorsUpperStorageOnly) {
    sparse_hashm U, F;
    init_hashm(U, 3);
    // The "f" argument marks full storage, while U keeps the default upper storage.
    init_hashm(F, 3, std::nullopt, "f");
    add_hashm(-1.0, 1, 3, U);
    add_hashm(-1.0, 1, 3, F);
    const std::string zero = fixed12({"0.0000", "0.0000", "0.0000"});
    // Upper storage is expanded by mirroring, so (1,3) also appears at (3,1).
    EXPECT_EQ(capture_stdout([&] { print_hashm(U, "INT"); }),
              fixed12({"0.0000", "0.0000", "-1.0000"}) + zero + fixed12({"-1.0000", "0.0000", "0.0000"}));
    // A full-stored table is printed as stored, so nothing is mirrored.
    EXPECT_EQ(capture_stdout([&] { print_hashm(F); }), fixed12({"0.0000", "0.0000", "-1.0000"}) + zero + zero);
}

TEST(Print, CompressedRowsBothWidths) {
    sparse_ija C;
    C.n = 2;
    C.nnz = 3;
    // ia holds 1-based row starts: row 1 spans entries 1..2 and row 2 spans entry 3, ending before
    // 4.
    C.ia = {1, 3, 4};
    C.ja = {1, 2, 1};  // (2,1) lies below the diagonal: left out of the expansion
    C.a = {4.0, 1.5, 9.0};
    sparse_ija8 C8;
    CONVERT_IJA_IJA8(C8, C);
    // Element lines list every stored entry, including the one below the diagonal, and the 32- and
    // 64-bit forms print alike.
    const std::string lines = "       1       1      4.0000\n       1       2      1.5000\n       2       1      9.0000\n";
    EXPECT_EQ(capture_stdout([&] { print_ija(C, "int"); }), lines);
    EXPECT_EQ(capture_stdout([&] { print_ija8(C8, "int"); }), lines);
    // The expansion mirrors (1,2) = 1.5 into (2,1) and drops the stored 9.0.
    const std::string full = fixed12({"4.0000", "1.5000"}) + fixed12({"1.5000", "0.0000"});
    EXPECT_EQ(capture_stdout([&] { print_ija(C); }), full);
    EXPECT_EQ(capture_stdout([&] { print_ija8(C8); }), full);
}

TEST(Print, SinglePrecisionColumns) {
    const std::vector<float> x = {1.0f, 2.5f, -3.0f, 4.25f};
    // Values are taken row by row into 8-wide fields with two decimals.
    EXPECT_EQ(capture_stdout([&] { print_matrix_r4(x, 2, 2); }), "    1.00    2.50\n   -3.00    4.25\n");
    // A zero third dimension prints nothing at all, not even line ends.
    EXPECT_EQ(capture_stdout([&] { print_matrix_r4(x, 2, 0); }), "");
}

}  // namespace
}  // namespace tallix::sparsem
