// Matrix printers: titles, run-time formats, reversion, units, packed input.
#include "dense/print_matrix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/units.h"
#include "support/testing.h"

namespace tallix::dense {
namespace {

using tallix::testing::capture_stdout;

TEST(PrintMatrix, DefaultRealFormatOneLinePerShortRow) {
    const matrix<double> a = matrix<double>::from_rows({{1, 2}, {3, 4}});
    // Each value takes a 12-character field with four significant digits and four trailing blanks,
    // and a short row fits on one line.
    EXPECT_EQ(capture_stdout([&] { print_matrix_r8(a); }),
              "   1.000       2.000    \n"
              "   3.000       4.000    \n");
    // 123456.7 is printed in exponent form with four significant digits; on standard output the
    // title follows one leading blank.
    EXPECT_EQ(capture_stdout([&] { print_matrix_r8(matrix<double>::from_rows({{123456.7}}), "big"); }),
              " big\n"
              "  0.1235E+06\n");
}

TEST(PrintMatrix, ReversionSplitsLongRowsWithEmptyLines) {
    // Only the first row is non-zero, and the other 24 rows print as zeros.
    matrix<double> a(25, 25);
    for (int j = 0; j < 25; ++j) a(0, j) = j + 1;
    const std::string out = capture_stdout([&] { print_matrix_r8(a); });
    // Five lines for each row; the first row's:
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 125);
    std::size_t fifth_end = 0;
    // Advance to the position just past the fifth newline.
    for (int line = 0; line < 5; ++line) fifth_end = out.find('\n', fifth_end) + 1;
    // From 10.00 onward, one decimal is lost to keep four significant digits in the field.
    EXPECT_EQ(out.substr(0, fifth_end),
              "   1.000       2.000       3.000       4.000       5.000       6.000       7.000       8.000       "
              "9.000       10.00    \n"
              "\n"
              "   11.00       12.00       13.00       14.00       15.00       16.00       17.00       18.00       "
              "19.00       20.00    \n"
              "\n"
              "   21.00       22.00       23.00       24.00       25.00    \n");
}

TEST(PrintMatrix, CallerFormatsAndIntegerMembers) {
    const matrix<double> a = matrix<double>::from_rows({{1, 2.5}, {0, 1}});
    // The repeat count of 100 exceeds the row length, so output ends at the last value of each row
    // and each row takes one line.
    EXPECT_EQ(capture_stdout([&] { print_matrix_r8(a, std::nullopt, "(100F10.5)"); }),
              "   1.00000   2.50000\n"
              "   0.00000   1.00000\n");
    // A format of 45 characters: only the first 40 are used, so the text
    // after them, which would not parse, never counts.
    const std::string long_format = "(2I3)" + std::string(35, ' ') + "((((Q";
    ASSERT_EQ(long_format.size(), 45u);
    const matrix<std::int32_t> k = matrix<std::int32_t>::from_rows({{1, 2}, {3, 4}});
    EXPECT_EQ(capture_stdout([&] { print_matrix_i4(k, std::nullopt, long_format); }), "  1  2\n  3  4\n");
    const matrix<std::int64_t> big = matrix<std::int64_t>::from_rows({{1234567890123, -12345678901}, {0, 7}});
    // The default integer field is 12 wide: 1234567890123 has 13 digits and is shown as asterisks,
    // while -12345678901 fills the field exactly.
    EXPECT_EQ(capture_stdout([&] { print_matrix_i8(big); }),
              "************-12345678901\n"
              "           0           7\n");
    const matrix<float> f = matrix<float>::from_rows({{0.5f}});
    // Single precision uses the same 12-character field with four significant digits.
    EXPECT_EQ(capture_stdout([&] { print_matrix_r4(f, "half"); }), " half\n  0.5000    \n");
}

TEST(PrintMatrix, EmptyMatrixPrintsOnlyTheTitle) {
    // With no members, only the title line appears, for both full and packed input.
    EXPECT_EQ(capture_stdout([] { print_matrix_r8(matrix<double>(0, 0), "Nothing"); }), " Nothing\n");
    EXPECT_EQ(capture_stdout([] { print_matrix_packed_r8(std::vector<double>{}, "Nothing"); }), " Nothing\n");
}

TEST(PrintMatrix, PackedMatricesPrintInFull) {
    // Six packed values give order 3, printed in full with the lower triangle mirrored.
    EXPECT_EQ(capture_stdout([] { print_matrix_packed_r8(std::vector<double>{1, 2, 3, 4, 5, 6}); }),
              "   1.000       2.000       3.000    \n"
              "   2.000       4.000       5.000    \n"
              "   3.000       5.000       6.000    \n");
    // One packed value gives order 1, printed with the caller's F4.1.
    EXPECT_EQ(capture_stdout([] { print_matrix_packed_r4(std::vector<float>{7}, std::nullopt, "(F4.1)"); }),
              " 7.0\n");
}

TEST(PrintMatrix, AnInvalidFormatStops) {
    const matrix<double> a = matrix<double>::from_rows({{1}});
    // Q is not a valid edit descriptor, and the stop message quotes the format.
    const std::string out = tallix::testing::expect_stop([&] { print_matrix_r8(a, std::nullopt, "(3Q7)"); });
    EXPECT_NE(out.find("(3Q7)"), std::string::npos) << out;
    tallix::testing::scoped_work_dir dir;
    // Directing output to unit 22 gives the same stop with the format quoted, and the unit is
    // closed afterwards.
    const std::string on_unit = tallix::testing::expect_stop([&] { print_matrix_r8(a, std::nullopt, "(3Q7)", 22); });
    EXPECT_NE(on_unit.find("(3Q7)"), std::string::npos) << on_unit;
    close_unit(22);
}

TEST(PrintMatrix, OnAUnitTheTitleStartsInColumnOne) {
    tallix::testing::scoped_work_dir dir;
    open_spec spec;
    spec.file = "matrix.txt";
    // open_unit returns 0 when the file opens.
    ASSERT_EQ(open_unit(21, spec), 0);
    print_matrix_r8(matrix<double>::from_rows({{1, 2}, {3, 4}}), "Title", "(2F5.1)", 21);
    close_unit(21);
    // On a unit the title has no leading blank, unlike the output on standard output.
    EXPECT_EQ(tallix::testing::read_text_file("matrix.txt"), "Title\n  1.0  2.0\n  3.0  4.0\n");
}

}  // namespace
}  // namespace tallix::dense
