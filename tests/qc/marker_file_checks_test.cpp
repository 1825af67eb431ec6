/*
 * Tests the checks on marker text files. These include the quick analysis of the first data line
 * of plain and gzip files, the table of status messages, single-line analysis, the first-line
 * length helper and whole-file validation. A line's facts land in marker_line_format. The
 * whole-file check compares every later line with the facts of the first, reports each bad line,
 * and keeps the last error as its status. Statuses 1 to 6 come from a line on its own and 11 to 14
 * from the comparison with the first line, while negative statuses are file-level failures.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "markers/gzip_fixtures.h"
#include "qc/qc_genomic.h"
#include "support/testing.h"

namespace tallix::qc_genomic {
namespace {

using markers::fixtures::have_zlib;
using markers::fixtures::write_plain_and_gzip;
using tallix::testing::capture_stdout;
using tallix::testing::write_text_file;

class MarkerFileChecks : public ::testing::Test {
protected:
    tallix::testing::scoped_work_dir dir_;
};

// The braced facts follow the field order line_length, id_width, leading, markers, is_real, width,
// precision.
struct first_line_case {
    std::string text;
    std::int32_t status;
    marker_line_format facts;  // when the status is 0
};

TEST_F(MarkerFileChecks, FirstLineFacts) {
    // Worked examples of the facts. "AN002Y  12201215020115" is 22 characters, with 8 before the
    // genotypes and 14 one-digit markers. "0.001.002.001.00" splits into four real fields of width
    // 4 and precision 2. With an extra column such as "X", id_width is the first token and leading
    // ends after the column. With "1 2 2 0" only the last token is genotypes. CR is excluded from
    // the length. A 0x1f byte inside the ID is accepted, but a tab is not.
    const std::vector<first_line_case> cases = {
        {"AN002Y  12201215020115\n", 0, {22, 8, 8, 14, false, 1, 1}},
        {"AN002Y 0.001.002.001.00\n", 0, {23, 7, 7, 4, true, 4, 2}},
        {"AN002Y X 1220\n", 0, {13, 6, 9, 4, false, 1, 1}},
        {"  AN02 X 1220\n", 0, {13, 6, 9, 4, false, 1, 1}},
        {"AN002Y 1 2 2 0\n", 0, {14, 6, 13, 1, false, 1, 1}},
        {"AN002Y 0.50 1.5\n", 0, {15, 6, 12, 1, true, 3, 1}},
        {"AN002Y  1220\r\nAN002Z  0000\r\n", 0, {12, 8, 8, 4, false, 1, 1}},
        {"AN\x1f" "02Y 1220\n", 0, {11, 7, 7, 4, false, 1, 1}},
        {"ID01 0.501.00.5\n", 5, {}},
        {"AN002Y\n", 2, {}},
        {"AN002Y    \n", 3, {}},
        {"AN002Y 12a0\n", 4, {}},
        {"AN002Y\t1220\n", -2, {}},
        {"", -1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        write_text_file("first.txt", c.text);
        marker_line_format f;
        // The sentinel 99 shows that the status is always written.
        std::int32_t status = 99;
        qc_genomic_parse_text_quick("first.txt", f, 0, status);
        EXPECT_EQ(status, c.status);
        // Facts are compared only for successful cases, because a failing parse need not fill
        // them.
        if (c.status != 0) continue;
        EXPECT_EQ(f.line_length, c.facts.line_length);
        EXPECT_EQ(f.id_width, c.facts.id_width);
        EXPECT_EQ(f.leading, c.facts.leading);
        EXPECT_EQ(f.markers, c.facts.markers);
        EXPECT_EQ(f.is_real, c.facts.is_real);
        EXPECT_EQ(f.width, c.facts.width);
        EXPECT_EQ(f.precision, c.facts.precision);
    }
}

TEST_F(MarkerFileChecks, FirstLineMessages) {
    write_text_file("first.txt", "head er\nAN002Y  12201215020115\n");
    marker_line_format f;
    std::int32_t status = 0;
    // The last argument skips one header line, so the facts here come from the second line. The
    // logical fact is printed as T or F.
    EXPECT_EQ(capture_stdout([&] { qc_genomic_parse_text_quick("first.txt", f, 1, status, std::nullopt, 1); }),
              "\n* Checking the first line of marker file\n"
              "      number of header lines   = 1\n"
              "   number of characters        = 22\n"
              "   number of ID characters     = 8\n"
              "   number of leading header    = 8\n"
              "   number of markers           = 14\n"
              "   real genotypes (T=yes)      = F\n"
              "   width of genotype           = 1\n"
              "   precision of genotype       = 1\n");
    write_text_file("empty.txt", "");
    EXPECT_EQ(capture_stdout([&] { qc_genomic_parse_text_quick("empty.txt", f, 1, status); }),
              "\n* Checking the first line of marker file\n   [Error]   Unknown error; line = 1\n");
    EXPECT_EQ(status, -1);
    EXPECT_EQ(capture_stdout([&] { qc_genomic_parse_text_quick("none.txt", f, 1, status); }),
              "\n* Checking the first line of marker file\n   [Error]   No existing file = none.txt\n");
    // A tab makes the line count as non-printable, which is status -2 in the case table.
    write_text_file("tab.txt", "A\t1\n");
    EXPECT_EQ(capture_stdout([&] { qc_genomic_parse_text_quick("tab.txt", f, 1, status); }),
              "\n* Checking the first line of marker file\n"
              "   [Error]   Non-printable characters found; perhaps non-text file\n");
}

TEST_F(MarkerFileChecks, CompressedFirstLine) {
    if (!have_zlib) GTEST_SKIP() << "built without zlib";
    const std::vector<std::pair<std::string, marker_line_format>> cases = {
        {"AN002Y  12201215020115\n", {22, 8, 8, 14, false, 0, 0}},
        {"AN002Y 0.001.002.001.00\n", {23, 7, 7, 4, true, 4, 2}},
    };
    for (const auto& [text, expected] : cases) {
        const auto names = write_plain_and_gzip("first.txt", text);
        marker_line_format f;
        std::int32_t status = 99;
        qc_genomic_parse_gzip_text_quick(names[1], f, 0, status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(f.line_length, expected.line_length);
        EXPECT_EQ(f.leading, expected.leading);
        EXPECT_EQ(f.markers, expected.markers);
        EXPECT_EQ(f.is_real, expected.is_real);
        EXPECT_EQ(f.width, expected.width);
        EXPECT_EQ(f.precision, expected.precision);
    }
    // A plain empty file with a .gz name yields "Invalid format" and status 1.
    write_text_file("empty.gz", "");
    marker_line_format f;
    std::int32_t status = 0;
    EXPECT_EQ(capture_stdout([&] { qc_genomic_parse_gzip_text_quick("empty.gz", f, 1, status); }),
              "\n* Checking the first line of marker file with zlib\n   [Error]   Invalid format\n");
    EXPECT_EQ(status, 1);
}

TEST_F(MarkerFileChecks, StatusMessagesOfTheLineTable) {
    const std::string out = capture_stdout([] {
        for (const std::int32_t s : {1, 2, 3, 4, 5, 6, 11, 12, 13, 14, -1, 7}) qc_check_line_format(s + 100, 1, -1, s);
    });
    EXPECT_EQ(out,
              "   [Error]   No ID column (or empty line); line = 101\n"
              "   [Error]   No separator spaces; line = 102\n"
              "   [Error]   No marker genotypes; line = 103\n"
              "   [Error]   White spaces or non-numeric characters; line = 104\n"
              "   [Error]   Illegal format for real genotypes; line = 105\n"
              "   [Error]   Different length of genotypes; line = 106\n"
              "   [Error]   Different leading columns compered with the first line; line = 111\n"
              "   [Error]   Different number of markers compared with the first line; line = 112\n"
              "   [Error]   Different marker width compared with the first line; line = 113\n"
              "   [Error]   Different precision compared with the first line; line = 114\n"
              "   [Error]   Unknown error; line = 99\n"
              "   [Error]   Unknown error; line = 107\n");
}

TEST_F(MarkerFileChecks, LineAnalysisWithAndWithoutLeadingColumns) {
    marker_line_format f;
    std::int32_t status = 0;
    qc_analyse_genotype_line(13, "AN002Y X 1220", f, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(f.leading, 9);
    // leading is set to 77 to show that the simple analyser leaves it alone. Given the extra
    // column, it reads "X 1220" as genotypes and fails with 4.
    f.leading = 77;
    qc_analyse_genotype_line_simple(13, "AN002Y X 1220", f, status);
    EXPECT_EQ(status, 4);
    qc_analyse_genotype_line_simple(11, "AN002Y 1220", f, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(f.id_width, 7);
    EXPECT_EQ(f.markers, 4);
    EXPECT_EQ(f.leading, 77);
}

TEST_F(MarkerFileChecks, FirstLineLengthStopsAtTheLineEnd) {
    // The third line ends at a lone CR, before "rest".
    write_text_file("ends.txt", "h1\nh2\nABC 12\rrest\n");
    std::int32_t length = 0, status = 0, kind = 5;
    // Skipping two header lines, the length stops at the CR (6, "ABC 12") and kind becomes -1.
    // Without the skip, the first line "h1" ends at LF, giving length 2 and kind 0.
    qc_first_line_length("ends.txt", length, status, &kind, 2);
    EXPECT_EQ(length, 6);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(kind, -1);
    qc_first_line_length("ends.txt", length, status, &kind);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(kind, 0);
}

// Ten data lines after two header lines; lines 3, 6 and 9 are bad, line 9
// with a letter among the genotypes.
std::string ten_lines() {
    std::string text = "# header one\n# header two\n";
    for (int i = 1; i <= 10; ++i) {
        // Each good line is a five-character ID, two blanks and seven one-digit markers.
        std::string line = "ID" + std::to_string(100 + i) + "  0120112";
        if (i == 3) line = "ID103  012011";     // one marker fewer
        if (i == 6) line = "ID106   0120112";   // genotypes one column later
        if (i == 9) line = "ID109  01A0112";    // a letter
        text += line + "\n";
    }
    return text;
}

TEST_F(MarkerFileChecks, WholeFileReportsEveryBadLineAndTheLastStatus) {
    const auto names = write_plain_and_gzip("ten.txt", ten_lines());
    marker_line_format f;
    std::int32_t lines = 0, status = 0;
    const std::string out =
        capture_stdout([&] { qc_genomic_parse_text_all(names[0], f, lines, 1, false, status, std::nullopt, 2); });
    EXPECT_EQ(status, 4);
    EXPECT_EQ(lines, 10);
    EXPECT_NE(out.find("      number of header lines   = 2\n"
                       "   [Error]   Different number of markers compared with the first line; line = 3\n"
                       "   [Error]   Different length of genotypes; line = 6\n"
                       "   [Error]   White spaces or non-numeric characters; line = 9\n"
                       "   number of lines             = 10\n"
                       "   number of errors            = 3\n"),
              std::string::npos)
        << out;
    // The facts kept are those of the first data line, whose seven markers are not changed by the
    // bad lines.
    EXPECT_EQ(f.markers, 7);

    qc_genomic_parse_text_all(names[0], f, lines, 0, true, status, std::nullopt, 2);
    EXPECT_EQ(status, 12);
    EXPECT_EQ(lines, 3);

    if (!have_zlib) return;
    std::int32_t gz_lines = 0, gz_status = 0;
    const std::string gz_out = capture_stdout(
        [&] { qc_genomic_parse_gzip_text_all(names[1], f, gz_lines, 1, false, gz_status, std::nullopt, 2); });
    EXPECT_EQ(gz_status, 4);
    EXPECT_EQ(gz_lines, 10);
    EXPECT_NE(gz_out.find("   [Error]   White spaces or non-numeric characters; line = 9\n"
                          "   number of lines             = 10\n"
                          "   number of errors            = 3\n"),
              std::string::npos)
        << gz_out;
}

TEST_F(MarkerFileChecks, WholeFileComparisonsWithTheFirstLine) {
    struct whole_case {
        std::string second;
        std::int32_t status;
    };
    const std::vector<whole_case> cases = {
        {"ID2   1201", 0},
        {"ID2   1201   ", 0},
        {"ID2   12011", 6},
        {"ID2   120", 12},
        {"I2  1201", 11},
        {"ID2    120", 12},
        {"", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second);
        write_text_file("two.txt", "ID1   1201\n" + c.second + "\n");
        marker_line_format f;
        std::int32_t lines = 0, status = 99;
        qc_genomic_parse_text_all("two.txt", f, lines, 0, false, status);
        EXPECT_EQ(status, c.status);
        // lines is 2 even for failing cases, since checking does not stop by default.
        EXPECT_EQ(lines, 2);
    }
    const std::vector<whole_case> reals = {{"ID2 0.51.0", 14}, {"ID2 0.5.1.00", 5}, {"ID2 1.502.00", 0}};
    for (const auto& c : reals) {
        SCOPED_TRACE(c.second);
        write_text_file("reals.txt", "ID1 0.501.00\n" + c.second + "\n");
        marker_line_format f;
        std::int32_t lines = 0, status = 99;
        qc_genomic_parse_text_all("reals.txt", f, lines, 0, false, status);
        EXPECT_EQ(status, c.status);
    }
}

}  // namespace
}  // namespace tallix::qc_genomic
