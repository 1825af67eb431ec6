/*
 * Checks the routines that take apart marker text files, from a single genotype line up to reading
 * whole files into int8 and real64 matrices, plus the formatted matrix printer. Each test walks a
 * table of rows, where a row pairs input text with the expected outputs, and SCOPED_TRACE names
 * the failing input. File-level tests run in a scoped working directory and rewrite the same file
 * name for every row. Unit-level tests open their text on unit 30 through open_text and close that
 * unit before the next row reuses it. Outputs are preset to -9 or 99 so that a routine that leaves
 * one unwritten fails the comparison.
 */
#include "markers/text_data_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/units.h"
#include "support/testing.h"

namespace tallix::markers {
namespace {

using tallix::testing::capture_stdout;
using tallix::testing::write_text_file;

// A zero code means the line parsed; the rows show the nonzero codes: 1 for an empty or blank
// line, 2 for an identifier alone, 3 for an identifier with only trailing blanks, 4 for a
// non-digit among digit values and 5 for reals whose layout breaks. In "  ID1  0.501.25",
// before_values is 7, the length of "  ID1  ", and there are two values of width 4 with 2
// decimals.
TEST(ScanGenotypeLine, FindsTheValueStringAndItsLayout) {
    struct row {
        std::string line;
        genotype_line_scan expected;
    };
    // A digit line has width 1 and decimals 1 with real flag 0, while a real line has flag -1.
    // "ID1 X 0125" shows that a middle field counts into before_values (6) but not into id_width
    // (3). Trailing blanks after the values, as in "A -1.5+2.5  ", are ignored.
    const std::vector<row> rows = {
        // code, identifier width, before values, values, real flag, width, decimals
        {"ID1 0125", {0, 4, 4, 4, 0, 1, 1}},
        {"ID1 X 0125", {0, 3, 6, 4, 0, 1, 1}},
        {"  ID1  0.501.25", {0, 7, 7, 2, -1, 4, 2}},
        {"A -1.5+2.5  ", {0, 2, 2, 2, -1, 4, 1}},
        {"ID1 0.50", {0, 4, 4, 1, -1, 4, 2}},
        {"", {1}},
        {"    ", {1}},
        {"ID1", {2}},
        {"ID1   ", {3}},
        {"ID1 01A2", {4}},
        {"ID1 0.5001.25", {5}},
        {"ID1 1.5-2.5", {5}},
        {"ID1 1.52.", {5}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE('"' + r.line + '"');
        const genotype_line_scan s = scan_genotype_line(r.line);
        EXPECT_EQ(s.code, r.expected.code);
        // Error rows give only the code, and aggregate initialisation leaves their other expected
        // fields at zero, so only the code is compared for them.
        if (r.expected.code != 0) continue;
        EXPECT_EQ(s.id_width, r.expected.id_width);
        EXPECT_EQ(s.before_values, r.expected.before_values);
        EXPECT_EQ(s.values, r.expected.values);
        EXPECT_EQ(s.real_flag, r.expected.real_flag);
        EXPECT_EQ(s.width, r.expected.width);
        EXPECT_EQ(s.decimals, r.expected.decimals);
    }
}

// Both scans return zeros for a TAB, a lone CR or a first line holding only an identifier. CR LF
// endings pass. A digit line reports width and decimals 0, not the 1 and 1 of scan_genotype_line.
// For "  ID1  0.501.25", scan_text_first_line gives the value length 8 with 2 reals.
TEST(ScanTextFiles, MeasureTheFirstLineOfAMarkerFile) {
    const tallix::testing::scoped_work_dir dir;
    struct row {
        const char* what;
        std::string bytes;
        // scan_text_genotype_file: before, width, decimals, markers, lines
        std::int32_t before, width, decimals, markers, lines;
        // scan_text_first_line: value length and real values
        std::int32_t length, reals;
    };
    const std::vector<row> rows = {
        {"digits", "ID1 0125\nID2 2210\n", 4, 0, 0, 4, 2, 4, 0},
        {"three fields", "ID1 X 0125\nID2 X 2210", 6, 0, 0, 4, 2, 4, 0},
        {"reals", "  ID1  0.501.25\n  ID2  1.000.25\n", 7, 4, 2, 2, 2, 8, 2},
        {"CR LF line ends", "ID1 0125\r\nID2 2210\r\n", 4, 0, 0, 4, 2, 4, 0},
        {"single real", "ID1 0.50\n", 0, 0, 0, 0, 1, 4, 1},  // the line count stays
        {"TAB", "ID1\t0125\n", 0, 0, 0, 0, 0, 0, 0},
        {"lone CR", "ID1 01\r25\n", 0, 0, 0, 0, 0, 0, 0},
        {"identifier only", "ID1\nID2 0125\n", 0, 0, 0, 0, 0, 0, 0},
        {"empty", "", 0, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        write_text_file("geno.txt", r.bytes);
        // The -9 presets expose any output that the scan leaves unwritten.
        std::int32_t before = -9, width = -9, decimals = -9, markers = -9, lines = -9;
        scan_text_genotype_file("geno.txt", before, width, decimals, markers, &lines);
        EXPECT_EQ(before, r.before);
        EXPECT_EQ(width, r.width);
        EXPECT_EQ(decimals, r.decimals);
        EXPECT_EQ(markers, r.markers);
        EXPECT_EQ(lines, r.lines);

        std::int32_t length = -9, reals = -9;
        // The before from the file scan is passed back in. For the single-real row it is 0, yet
        // the first-line scan still finds length 4 and one real.
        scan_text_first_line("geno.txt", before, length, reals);
        EXPECT_EQ(length, r.length);
        EXPECT_EQ(reals, r.reals);
    }
    std::int32_t before = -9, width = -9, decimals = -9, markers = -9, lines = -9;
    scan_text_genotype_file("missing.txt", before, width, decimals, markers, &lines);
    // A missing file must zero all five outputs, checked here through their sum. The unit check
    // shows that unit 10 is not left open by the failed scan.
    EXPECT_EQ(before + width + decimals + markers + lines, 0);
    EXPECT_FALSE(unit_opened(10));
}

// Every value in the line must have the same width and decimals. "0.123", "1.000" and "0.500" give
// width 5 with 3 decimals. A sign counts in the width, as in "-0.50" and "+1.25". A single value,
// or a stray character as in "1.5x2.5", gives all zeros.
TEST(ScanTextFiles, TheRealScanChecksEveryValue) {
    const tallix::testing::scoped_work_dir dir;
    struct row {
        std::string first_line;
        std::int32_t width, decimals, values;
    };
    const std::vector<row> rows = {
        {"A 0.1231.0000.500", 5, 3, 3},
        {"A -0.50+1.25", 5, 2, 2},
        {"A 12.5003.25", 5, 2, 2},
        {"A 0.50", 0, 0, 0},
        {"A 1.5x2.5", 0, 0, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.first_line);
        write_text_file("reals.txt", r.first_line + "\n");
        std::int32_t before = -9, width = -9, decimals = -9, values = -9;
        scan_text_real_values("reals.txt", before, width, decimals, values);
        EXPECT_EQ(width, r.width);
        EXPECT_EQ(decimals, r.decimals);
        EXPECT_EQ(values, r.values);
        // Success leaves before at 2, the length of "A ", and failure leaves it at 0.
        EXPECT_EQ(before, r.values > 0 ? 2 : 0);
    }
}

// before spans the leading blanks, the first field and the blanks after it, so "  a  bcd e" gives
// 5, with length 3 for "bcd". A CR right after the second field ends the first line, but a CR
// before the second field makes the scan fail. The line count in the CR row is 1.
TEST(ScanSecondField, EndsTheFirstLineAtACarriageReturn) {
    const tallix::testing::scoped_work_dir dir;
    struct row {
        std::string bytes;
        std::int32_t before, length, lines;
    };
    const std::vector<row> rows = {
        {"ID1 X 0125\nID2 Y 2210\n", 4, 1, 2},
        {"  a  bcd e\n", 5, 3, 1},
        {"ID1 X\r0125\n", 4, 1, 1},
        {"ID1\r 0125\n", 0, 0, 0},
        {"one\ntwo three\n", 0, 0, 0},
        {"", 0, 0, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.bytes);
        write_text_file("f.txt", r.bytes);
        std::int32_t before = -9, length = -9, lines = -9;
        scan_second_field("f.txt", before, length, &lines);
        EXPECT_EQ(before, r.before);
        EXPECT_EQ(length, r.length);
        EXPECT_EQ(lines, r.lines);
    }
}

// A last line without a newline still counts, each bare newline is a record ("\n\n" gives 2), and
// an empty or missing file gives 0.
TEST(CountTextFileLines, CountsRecords) {
    const tallix::testing::scoped_work_dir dir;
    for (const auto& [bytes, lines] : std::vector<std::pair<std::string, std::int32_t>>{
             {"a\nb\nc", 3}, {"a\nb\nc\n", 3}, {"\n\n", 2}, {"", 0}}) {
        write_text_file("f.txt", bytes);
        EXPECT_EQ(count_text_file_lines("f.txt"), lines) << bytes;
    }
    EXPECT_EQ(count_text_file_lines("missing.txt"), 0);
}

// Opens the text on a unit for the unit-level routines.
int open_text(const std::string& bytes) {
    write_text_file("unit.txt", bytes);
    open_spec spec;
    spec.file = "unit.txt";
    // EXPECT rather than ASSERT, because ASSERT_* returns from the function and so cannot be used
    // in one that returns int. Unit 30 is fixed, so each caller closes it before calling again.
    EXPECT_EQ(open_unit(30, spec), 0);
    return 30;
}

// The return value and the length output both give the characters of the line. A TAB stops the
// count: "a\tb c" returns 0 with one field. Trailing blanks count in the length ("abc   " is 6)
// but make no field.
TEST(CountLineFields, CountsBlankSeparatedFields) {
    const tallix::testing::scoped_work_dir dir;
    struct row {
        std::string line;
        std::int32_t chars, fields;
    };
    const std::vector<row> rows = {
        {"a b c", 5, 3}, {"  a  b  c", 9, 3}, {"a\tb c", 0, 1}, {"", 0, 0}, {"abc   ", 6, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.line);
        const int unit = open_text(r.line + "\nnext\n");
        std::int32_t fields = -9, length = -9;
        EXPECT_EQ(count_line_fields(unit, fields, &length), r.chars);
        EXPECT_EQ(length, r.chars);
        EXPECT_EQ(fields, r.fields);
        close_unit(unit);
    }
    // A line read to its end leaves the unit at the next line.
    const int unit = open_text("a b\nnext\n");
    // The length pointer is optional; here it is left out.
    std::int32_t fields = 0;
    count_line_fields(unit, fields);
    std::string line;
    ASSERT_EQ(read_line(unit, line), 0);
    EXPECT_EQ(line, "next");
    close_unit(unit);
}

// The value part is read up to the blank that ends it. In "  ID1  01.5-2 x" that is 2+3+2+6
// characters plus the blank, so 14 of the 15 are read. A TAB inside the values leaves the part
// counts in place but sets chars_read to 0.
TEST(MeasureGenotypeLine, WalksTheFourParts) {
    const tallix::testing::scoped_work_dir dir;
    struct row {
        std::string line;
        genotype_line_measure expected;
    };
    const std::vector<row> rows = {
        // leading blanks, identifier, blanks after it, value characters, points, characters read
        {"  ID1  01.5-2 x", {2, 3, 2, 6, 1, 14}},
        {"ID1 0125", {0, 3, 1, 4, 0, 8}},
        {"ID1 01\t5", {0, 3, 1, 2, 0, 0}},
        {"", {0, 0, 0, 0, 0, 0}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.line);
        const int unit = open_text(r.line + "\n");
        const genotype_line_measure m = measure_genotype_line(unit);
        EXPECT_EQ(m.leading_blanks, r.expected.leading_blanks);
        EXPECT_EQ(m.id_chars, r.expected.id_chars);
        EXPECT_EQ(m.blanks_after_id, r.expected.blanks_after_id);
        EXPECT_EQ(m.value_chars, r.expected.value_chars);
        EXPECT_EQ(m.points, r.expected.points);
        EXPECT_EQ(m.chars_read, r.expected.chars_read);
        close_unit(unit);
    }
}

TEST(ReadTextGenotypes, FillsRowsOrColumnsLineByLine) {
    const tallix::testing::scoped_work_dir dir;
    write_text_file("geno.txt", "ID1 0125\nID2 2 10\nID3 9912\n");
    struct row {
        char orientation, code;
        std::int32_t animals, status;
        std::vector<std::vector<int>> lines;  // the lines stored, genotypes in order
    };
    const std::vector<row> rows = {
        {'N', 'N', 3, 0, {{0, 1, 2, 5}, {2, 0, 1, 0}, {9, 9, 1, 2}}},
        {'t', 'n', 3, 0, {{0, 1, 2, 5}, {2, 0, 1, 0}, {9, 9, 1, 2}}},
        {'T', 'C', 3, 2, {{0, 1, 2, 5}}},  // a blank is no digit
        {'N', 'N', 4, 4, {{0, 1, 2, 5}, {2, 0, 1, 0}, {9, 9, 1, 2}}},
        {'X', 'N', 3, -1, {}},
        {'N', 'P', 3, -2, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE((std::string{r.orientation, r.code}));
        const bool in_rows = r.orientation == 'N' || r.orientation == 'n';
        // Both matrices start at -1, and both readers must give the same status and cells for
        // every row.
        dense::matrix<std::int8_t> g(4, 4, -1);
        dense::matrix<double> x(4, 4, -1.0);
        std::int32_t status = 99, status_real = 99;
        read_text_genotypes_int8("geno.txt", r.orientation, r.code, 4, 4, r.animals, g, status);
        read_text_genotypes_real64("geno.txt", r.orientation, r.code, 4, 4, r.animals, x, status_real);
        EXPECT_EQ(status, r.status);
        EXPECT_EQ(status_real, r.status);
        for (std::size_t k = 0; k < r.lines.size(); ++k) {
            for (std::size_t j = 0; j < 4; ++j) {
                const auto kk = static_cast<std::int64_t>(k), jj = static_cast<std::int64_t>(j);
                // In column orientation, line k is found at (j, k), so the indices swap.
                EXPECT_EQ(in_rows ? g(kk, jj) : g(jj, kk), r.lines[k][j]) << "line " << k + 1;
                EXPECT_EQ(in_rows ? x(kk, jj) : x(jj, kk), r.lines[k][j]) << "line " << k + 1;
            }
        }
    }
    dense::matrix<std::int8_t> g(4, 4);
    std::int32_t status = 99;
    read_text_genotypes_int8("missing.txt", 'N', 'N', 4, 4, 1, g, status);
    EXPECT_EQ(status, -4);
}

// Values pass through single precision, so each expected double is taken from a float. "0.123"
// does not come back as the double 0.123.
TEST(ReadTextGeneContent, StoresSinglePrecisionValues) {
    const tallix::testing::scoped_work_dir dir;
    write_text_file("gc.txt", "A 0.1231.0000.500\nB -0.50+1.25-0.01\n");
    dense::matrix<double> v(2, 3, -1.0);
    std::int32_t status = 99;
    read_text_gene_content_real64("gc.txt", 'N', 'N', 2, 5, 3, 3, 2, v, status);
    EXPECT_EQ(status, 0);
    const std::vector<float> expected = {0.123f, 1.0f, 0.5f, -0.5f, 1.25f, -0.01f};
    for (int k = 0; k < 2; ++k) {
        for (int j = 0; j < 3; ++j) EXPECT_EQ(v(k, j), static_cast<double>(expected[3 * k + j]));
    }
    // Code 'C' gives -5 here, whereas in the genotype readers it is accepted.
    read_text_gene_content_real64("gc.txt", 'N', 'C', 2, 5, 3, 3, 2, v, status);
    EXPECT_EQ(status, -5);
    read_text_gene_content_real64("gc.txt", 'N', 'X', 2, 5, 3, 3, 2, v, status);
    EXPECT_EQ(status, -2);
    dense::matrix<double> by_columns(3, 3, -1.0);
    read_text_gene_content_real64("gc.txt", 'T', 'N', 2, 5, 3, 3, 3, by_columns, status);
    EXPECT_EQ(status, 3);
    EXPECT_EQ(by_columns(2, 1), static_cast<double>(-0.01f));
}

// Without a title, rows are printed as " 1.00" fields. The " F4.1 " format gives one decimal, and
// 'T' prints each column as a line. A matrix with no rows prints just its title.
TEST(PrintMatrixFmt, WritesRowsOrColumns) {
    const auto a = dense::matrix<double>::from_rows({{1, 2, 3}, {4, 5, 6}});
    EXPECT_EQ(capture_stdout([&] { print_matrix_fmt(a); }), " 1.00 2.00 3.00\n 4.00 5.00 6.00\n");
    EXPECT_EQ(capture_stdout([&] { print_matrix_fmt(a, "G", 6, " F4.1 ", 'T'); }),
              "G\n 1.0 4.0\n 2.0 5.0\n 3.0 6.0\n");
    const dense::matrix<double> empty(0, 3);
    EXPECT_EQ(capture_stdout([&] { print_matrix_fmt(empty, "title only"); }), "title only\n");
}

}  // namespace
}  // namespace tallix::markers
