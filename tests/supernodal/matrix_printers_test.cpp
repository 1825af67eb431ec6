// Printers of matrices, vectors, the factor's structure and patterns: the
// exact lines, the two row styles, permutations and descriptors.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/testing.h"
#include "supernodal/sx2_storage.h"
#include "supernodal/utils/printers.h"

namespace tallix::kivrapak {
namespace {

using tallix::testing::capture_stdout;
using ints = std::vector<std::int32_t>;
using reals = std::vector<double>;

// The 2 x 2 matrix (1,1) = 4, (1,2) = 1, (2,2) = 3 in compressed rows.
struct two_by_two {
    // ia holds 1-based row starts into ja and a: row 1 covers entries 1 and 2 (columns 1 and 2),
    // row 2 covers entry 3 (column 2), and the closing 4 is one past the last entry. Only the
    // upper triangle is stored.
    ints ia = {1, 3, 4}, ja = {1, 2, 2};
    // The same row starts in 64-bit form, for the csr8 printers.
    std::vector<std::int64_t> ia8 = {1, 3, 4};
    reals a = {4.0, 1.0, 3.0};
};

// The swap {2, 1} exchanges both rows and columns, so the diagonal values 4 and 3 trade places
// while the mirrored 1 stays off the diagonal. An empty permutation prints in natural order, and
// the 32-bit and 64-bit pointer versions must print the same text.
TEST(MatrixPrinters, SymmetricRowsPlainAndPermuted) {
    const two_by_two m;
    const ints swap = {2, 1};
    struct row {
        ints p;
        std::string printed;
    };
    for (const row& r : {row{{}, "   4.00000   1.00000\n   1.00000   3.00000\n"},
                         row{swap, "   3.00000   1.00000\n   1.00000   4.00000\n"}}) {
        EXPECT_EQ(capture_stdout([&] { print_symmetric_csr_permuted(2, m.ia, m.ja, m.a, r.p); }), r.printed);
        EXPECT_EQ(capture_stdout([&] { print_symmetric_csr8_permuted(2, m.ia8, m.ja, m.a, r.p); }), r.printed);
    }
    // The title's trailing blanks are dropped and its leading ones kept. The blanks around F4.0
    // still give fields of width 4, so 4 prints as "  4.".
    EXPECT_EQ(capture_stdout([&] { print_symmetric_csr(2, m.ia, m.ja, m.a, "  A  ", " F4.0 "); }),
              "  A\n  4.  1.\n  1.  3.\n");
    // Under the swap the vector prints in reverse, one value per line.
    EXPECT_EQ(capture_stdout([&] { print_vector_permuted(2, reals{7.0, 8.0}, swap); }), "   8.00000\n   7.00000\n");
    const reals square = {1.0, 2.0, 3.0, 4.0};  // column-major [[1, 3], [2, 4]]
    // Both the row and column order are reversed, so [[1, 3], [2, 4]] prints as [[4, 2], [3, 1]]
    // in fields of width 3.
    EXPECT_EQ(capture_stdout([&] { print_matrix_permuted(2, dense::matrix_ref<const double>(square.data(), 2, 2), swap,
                                                        {}, "F3.0"); }),
              " 4. 2.\n 3. 1.\n");
    // n <= 0: the title alone.
    EXPECT_EQ(capture_stdout([&] { print_symmetric_csr(0, m.ia, m.ja, m.a, "T"); }), "T\n");
    // Without a title an empty matrix prints nothing, not even a newline, unlike print_vector
    // below.
    EXPECT_EQ(capture_stdout([&] { print_symmetric_csr(0, m.ia, m.ja, m.a); }), "");
}

// The marks are o for a stored nonzero, z for a stored zero and . for nothing stored. Each mark is
// mirrored, so (3,1) shows what is stored at (1,3).
TEST(MatrixPrinters, PatternMarksAndTheirWidths) {
    // (1,1) = 2.0, (1,3) = 0.0, (2,2) = 1.0, (3,3) = 5.0.
    const ints ia = {1, 3, 4, 5}, ja = {1, 3, 2, 3};
    const std::vector<std::int64_t> ia8 = {1, 3, 4, 5};
    const reals a = {2.0, 0.0, 1.0, 5.0};
    EXPECT_EQ(capture_stdout([&] { print_csr_pattern(3, ia, ja, a); }), " o . z\n . o .\n z . o\n");
    // The csr8 printer takes no values, so it cannot tell a stored zero apart and prints o for it.
    EXPECT_EQ(capture_stdout([&] { print_csr8_pattern(3, ia8, ja); }), " o . o\n . o .\n o . o\n");
    // A width of 1 drops the leading blank. The widths 0 and 10 below print like the default
    // width.
    EXPECT_EQ(capture_stdout([&] { print_csr_pattern(3, ia, ja, a, {}, {}, 1); }), "o.z\n.o.\nz.o\n");
    for (const std::int32_t width : {0, 10})
        EXPECT_EQ(capture_stdout([&] { print_csr_pattern(3, ia, ja, a, {}, {}, width); }), " o . z\n . o .\n z . o\n");
    // Reversing 1..3 maps this pattern onto itself, so only the title and the width of 3 differ
    // from the default output.
    EXPECT_EQ(capture_stdout([&] { print_csr_pattern_permuted(3, ia, ja, a, ints{3, 2, 1}, "P", 3); }),
              "P\n  o  .  z\n  .  o  .\n  z  .  o\n");
}

TEST(MatrixPrinters, OneWritePerRowAgainstElementByElement) {
    // 150 values a row: two lines per row with one write, one line element by element.
    const std::int32_t n = 150;
    const reals zeros(static_cast<std::size_t>(n) * n, 0.0);
    const auto count_lines = [](const std::string& text) { return std::count(text.begin(), text.end(), '\n'); };
    // 150 fields of 12 characters each, written as one write per row, give two lines per row.
    const std::string square = capture_stdout([&] { print_square_matrix(n, zeros, {}, "ES12.4"); });
    EXPECT_EQ(count_lines(square), 2 * n);
    // A zero in ES12.4 is right-aligned in its 12 columns.
    EXPECT_EQ(square.substr(0, 12), "  0.0000E+00");
    const std::int32_t d = 64, np = 3;
    // 64 * 64 * 3 * 4 / 2 = 24576 words: the 6 blocks of a 3-panel triangle. Its 192 columns cover
    // the 150 printed ones.
    const reals panels(static_cast<std::size_t>(d) * d * np * (np + 1) / 2, 0.0);
    // Printed element by element, each row takes one line.
    EXPECT_EQ(count_lines(capture_stdout([&] { print_panel_packed(n, panels, np, d); })), n);

    // A panel-packed triangle of order 5 with d = 2 holding 1..24: the upper
    // part of a diagonal block is printed as stored, blocks above the block
    // diagonal as 0.
    reals P(24);
    // Order 5 with d = 2 gives 3 panels, and their 6 blocks of 2 x 2 make 24 words.
    for (std::size_t k = 0; k < P.size(); ++k) P[k] = static_cast<double>(k + 1);
    const std::string printed = capture_stdout([&] { print_panel_packed(5, P, 3, 2, {}, "F4.0"); });
    // The first row prints its diagonal 1, then 7, the stored upper element of the diagonal block,
    // then zeros. Five fields of 4 characters plus the newline make up the 21 characters compared.
    EXPECT_EQ(printed.substr(0, 21), "  1.  7.  0.  0.  0.\n");
    EXPECT_EQ(printed.substr(printed.size() - 21), "  5. 11. 15. 19. 21.\n");

    EXPECT_EQ(capture_stdout([] { print_vector(3, reals{1, 2, 3}, {}, "F3.0"); }), " 1. 2. 3.\n");
    EXPECT_EQ(capture_stdout([] { print_vector(3, reals{1, 2, 3}, {}, "F3.0", true); }), " 1.\n 2.\n 3.\n");
    // An empty vector still ends its line.
    EXPECT_EQ(capture_stdout([] { print_vector(0, reals{}); }), "\n");
    // The upper element of the order-2 packed triangle prints as 0.
    EXPECT_EQ(capture_stdout([] { print_lower_packed(2, reals{1, 2, 3}, {}, "F3.0"); }), " 1. 0.\n 2. 3.\n");
    const reals three_by_four = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // The 3 x 4 array is column-major, and only its first 2 rows are printed, so the values 3, 6,
    // 9 and 12 of row 3 never appear.
    EXPECT_EQ(capture_stdout([&] {
                  print_matrix_rows(2, dense::matrix_ref<const double>(three_by_four.data(), 3, 4), {}, "F4.0");
              }),
              "  1.  4.  7. 10.\n  2.  5.  8. 11.\n");
}

TEST(MatrixPrinters, StructureOfTheFactor) {
    // Supernodes {1, 2} with the off-diagonal row 4, {3} and {4}.
    const ints snode = {1, 3, 4, 5}, sol2snode = {1, 1, 2, 3}, BSUB = {4};
    // Supernode 1 owns BSUB entry 1 (row 4) and words 1 to 6 of ELNZ. Supernodes 2 and 3 own no
    // BSUB entries and one word each, which adds up to the 8 words of ELNZ.
    const std::vector<std::int64_t> XBSUB = {1, 2, 2, 2}, EXTLNZ = {1, 7, 8, 9};
    reals ELNZ(8, 1.0);
    const sx2_factor L{4, 256, snode, sol2snode, EXTLNZ, XBSUB, BSUB, ELNZ};
    // Row 4 is marked in columns 1 and 2 through BSUB, and on its own diagonal.
    EXPECT_EQ(capture_stdout([&] { print_sx2_structure(4, L); }), " o . . .\n o o . .\n . . o .\n o o . o\n");
    // With the A1 format the marks print with no blanks between them.
    EXPECT_EQ(capture_stdout([&] { print_sx2_structure(4, L, "S", "A1"); }), "S\no...\noo..\n..o.\noo.o\n");
}

}  // namespace
}  // namespace tallix::kivrapak
