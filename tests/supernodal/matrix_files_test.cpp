// Harwell-Boeing files and the package's text matrix file: the written
// text, round trips, the format and line-count rules, the info codes of
// damaged files, outputs sized from the file, and the free-unit probes.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "platform/units.h"
#include "support/testing.h"
#include "supernodal/utils/matrix_files.h"

namespace tallix::kivrapak {
namespace {

using tallix::testing::read_text_file;
using tallix::testing::write_text_file;
using vec = std::vector<std::int32_t>;
using vec8 = std::vector<std::int64_t>;

// Each test holds a scoped_work_dir for its whole run; every file is then opened by a bare
// relative name.
class MatrixFiles : public ::testing::Test {
protected:
    tallix::testing::scoped_work_dir dir;
};

// Splits text at newlines; any text after the last newline is dropped, so "a\nb" gives only "a".
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

TEST_F(MatrixFiles, TheWrittenTextOfASmallMatrix) {
    const vec ia = {1, 3, 4}, ja = {1, 2, 2};
    const std::vector<double> a = {2.0, 1.0, 3.0};
    std::int32_t info = -9;
    // The blanks around the file name are trimmed, since the file appears as small.rsa; the final
    // 0 is the number of right-hand sides.
    write_hb_matrix("  small.rsa  ", "A small matrix", "SMALL", ia, ja, a, info, 0);
    ASSERT_EQ(info, 0);
    EXPECT_EQ(read_text_file("small.rsa"),
              std::string("A small matrix") + std::string(58, ' ') + "SMALL   \n"
              "             3             1             1             1             0\n"
              "RSA                        2             2             3             0\n"
              "(16I5)          (16I5)          (4E20.12)           " + std::string(20, ' ') + "\n"
              "    1    3    4\n"
              "    1    2    2\n"
              "  0.200000000000E+01  0.100000000000E+01  0.300000000000E+01\n");
    // The writer must not leave unit 10 open after writing the file.
    EXPECT_FALSE(unit_opened(10));
    const std::string printed = tallix::testing::capture_stdout([&] {
        // The file name "-" sends the same text to standard output.
        write_hb_matrix("-", "A small matrix", "SMALL", ia, ja, a, info, 0);
    });
    EXPECT_EQ(printed, read_text_file("small.rsa"));
}

// The pointer format widens from (16I5) to (8I10) once the largest pointer reaches 100000, and the
// index format likewise for the largest column; indices go 16 per line and values 4 per line.
TEST_F(MatrixFiles, FormatsAndLineCounts) {
    struct row {
        const char* what;
        vec8 ia;
        std::int64_t ja_max;
        const char* pointer_format;
        const char* index_format;
        std::int32_t pointer_lines, index_lines, value_lines;
    };
    const std::vector<row> rows = {
        {"largest pointer 99999", {1, 2, 99999}, 2, "(16I5)", "(16I5)", 1, 6250, 25000},
        {"largest pointer 100000", {1, 2, 100000}, 2, "(8I10)", "(16I5)", 1, 6250, 25000},
        {"largest column 99999", {1, 2, 3}, 99999, "(16I5)", "(16I5)", 1, 1, 1},
        {"largest column 100000", {1, 2, 3}, 100000, "(16I5)", "(8I10)", 1, 1, 1},
        {"fifteen equations", vec8(16, 1), 1, "(16I5)", "(16I5)", 1, 1, 1},
        {"sixteen equations", vec8(17, 1), 1, "(16I5)", "(16I5)", 2, 1, 1},
    };
    for (const row& r : rows) {
        const std::int64_t nnz = r.ia.back() - 1;
        vec ja(static_cast<std::size_t>(nnz), 1);
        // Only the last column is set to ja_max, so that single entry decides the index format.
        if (!ja.empty()) ja.back() = static_cast<std::int32_t>(r.ja_max);
        const std::vector<double> a(ja.size(), 1.0);
        std::int32_t info = -9;
        write_hb_matrix("f.rsa", "", "", r.ia, ja, a, info, 0);
        ASSERT_EQ(info, 0) << r.what;
        const std::vector<std::string> lines = lines_of(read_text_file("f.rsa"));
        EXPECT_EQ(lines[3].substr(0, 16), std::string(r.pointer_format) + std::string(16 - std::strlen(r.pointer_format), ' '))
            << r.what;
        EXPECT_EQ(lines[3].substr(16, 6), r.index_format) << r.what;
        const auto i14 = [](std::int64_t v) {
            const std::string s = std::to_string(v);
            return std::string(14 - s.size(), ' ') + s;
        };
        EXPECT_EQ(lines[1], i14(r.pointer_lines + r.index_lines + r.value_lines) + i14(r.pointer_lines) +
                                i14(r.index_lines) + i14(r.value_lines) + i14(0))
            << r.what;
        EXPECT_EQ(static_cast<std::int64_t>(lines.size()), 4 + r.pointer_lines + r.index_lines + r.value_lines)
            << r.what;
    }
}

// Codes 1 to 4 name the first array that cannot serve: row starts, indices, values, right-hand
// sides; in each case the file must not be created.
TEST_F(MatrixFiles, ArraysThatCannotServeAreRefusedBeforeTheFileIsTouched) {
    struct row {
        const char* what;
        vec ia, ja;
        std::vector<double> a, rhs;
        std::int32_t info;
    };
    const std::vector<row> rows = {
        {"no row starts", {}, {}, {}, {}, 1},
        {"a negative count", {1, 0}, {}, {}, {}, 1},
        {"indices short", {1, 3, 4}, {1, 2}, {2.0, 1.0, 3.0}, {}, 2},
        {"values short", {1, 3, 4}, {1, 2, 2}, {2.0, 1.0}, {}, 3},
        {"right-hand sides short", {1, 3, 4}, {1, 2, 2}, {2.0, 1.0, 3.0}, {1.0}, 4},
    };
    for (const row& r : rows) {
        std::int32_t info = -9;
        if (r.rhs.empty()) write_hb_matrix("refused.rsa", "", "", r.ia, r.ja, r.a, info, 0);
        else write_hb_matrix("refused.rsa", "", "", r.ia, r.ja, r.a, info, 1, r.rhs);
        EXPECT_EQ(info, r.info) << r.what;
        EXPECT_FALSE(std::filesystem::exists("refused.rsa")) << r.what;
    }
}

// Two right-hand sides of four values each; the optional format E25.16 sets both the value and
// right-hand side formats.
TEST_F(MatrixFiles, RoundTripWithRightHandSides) {
    const vec ia = {1, 4, 6, 7, 9}, ja = {1, 2, 4, 2, 3, 3, 4, 4};
    const std::vector<double> a = {4.25, -1.5, 0.125, 5.0, -2.75, 6.5, 1.0e-3, 7.0};
    const std::vector<double> rhs = {1, 2, 3, 4, 5.5, 6.5, 7.5, 8.5};  // two right-hand sides
    std::int32_t info = -9;
    write_hb_matrix("sys.rsa", "System", "SYS", ia, ja, a, info, 2, rhs, "E25.16");
    ASSERT_EQ(info, 0);
    const std::vector<std::string> lines = lines_of(read_text_file("sys.rsa"));
    EXPECT_EQ(lines[3].substr(32), "(4E25.16)           (4E25.16)           ");
    // With right-hand sides a fifth header line appears: type F and the count 2.
    EXPECT_EQ(lines[4], "F                          2             0");

    std::int32_t nrow = 0, ncol = 0, nrhs = 0;
    std::int64_t nnz = 0;
    read_hb_header("sys.rsa", nrow, ncol, nnz, nrhs, info);
    EXPECT_EQ(info, 0);
    // The header reader returns rows, columns, the 64-bit entry count and the right-hand side
    // count.
    EXPECT_EQ(std::vector<std::int64_t>({nrow, ncol, nnz, nrhs}), (std::vector<std::int64_t>{4, 4, 8, 2}));

    vec8 ia8;
    vec ja_back;
    std::vector<double> a_back;
    dense::matrix<double> rhs_back;
    std::string title, key;
    read_hb_system("sys.rsa", ia8, ja_back, a_back, rhs_back, info, &title, &key);
    ASSERT_EQ(info, 0);
    EXPECT_EQ(ia8, vec8(ia.begin(), ia.end()));
    EXPECT_EQ(ja_back, ja);
    EXPECT_EQ(a_back, a);
    EXPECT_EQ(rhs_back.rows(), 4);
    EXPECT_EQ(rhs_back.cols(), 2);
    // The 4 by 2 result holds the right-hand side values in the same order they were written.
    EXPECT_EQ(std::vector<double>(rhs_back.values().begin(), rhs_back.values().end()), rhs);
    // Title and key come back with the padding they had in the file, 72 and 8 columns.
    EXPECT_EQ(title, "System" + std::string(66, ' '));
    EXPECT_EQ(key, "SYS     ");

    // Without right-hand sides both formats default, nrhs reads 0.
    write_hb_matrix("plain.rsa", "", "", ia, ja, a, info, 0);
    read_hb_header("plain.rsa", nrow, ncol, nnz, nrhs, info);
    EXPECT_EQ(nrhs, 0);
    vec ia4;
    // The matrix is read back here with 32-bit row starts.
    read_hb_matrix("plain.rsa", ia4, ja_back, a_back, info);
    EXPECT_EQ(ia4, ia);
}

TEST_F(MatrixFiles, RightHandSidesOfAnotherTypeAreSkipped) {
    const vec ia = {1, 2}, ja = {1};
    const std::vector<double> a = {3.0}, rhs = {9.0};
    std::int32_t info = -9;
    write_hb_matrix("m.rsa", "", "", ia, ja, a, info, 1, rhs);
    std::string text = read_text_file("m.rsa");
    text[text.find("\nF  ") + 1] = 'M';
    write_text_file("m.rsa", text);
    vec ia_back, ja_back;
    std::vector<double> a_back;
    dense::matrix<double> kept(1, 1, -1.0);
    read_hb_system("m.rsa", ia_back, ja_back, a_back, kept, info);
    EXPECT_EQ(info, 0);
    // The M right-hand sides are skipped: the read succeeds and the matrix passed in keeps its -1.
    EXPECT_EQ(kept(0, 0), -1.0);
}

TEST_F(MatrixFiles, InfoCodesOfDamagedFiles) {
    const vec ia = {1, 3, 4}, ja = {1, 2, 2};
    const std::vector<double> a = {2.0, 1.0, 3.0}, rhs = {1.0, 2.0};
    std::int32_t info = -9;
    write_hb_matrix("good.rsa", "", "", ia, ja, a, info, 1, rhs);
    const std::vector<std::string> good = lines_of(read_text_file("good.rsa"));
    const auto first_lines = [&](std::size_t count) {
        std::string text;
        for (std::size_t k = 0; k < count; ++k) text += good[k] + "\n";
        return text;
    };
    struct row {
        const char* what;
        std::string text;  // empty: no file at all
        std::int32_t header_info, matrix_info, system_info;
    };
    const std::vector<row> rows = {
        {"no file", "", -2, -2, -2},
        {"line 1 only", first_lines(1), -4, -3, -3},
        {"bad count on line 2", first_lines(1) + "        x\n", -4, -3, -3},
        {"four lines", first_lines(4), -7, -3, -3},
        {"no pointers", first_lines(5), 0, 1, 1},
        {"no indices", first_lines(6), 0, 2, 2},
        {"no values", first_lines(7), 0, 3, 3},
        {"no right-hand side", first_lines(8), 0, 0, 4},
    };
    for (const row& r : rows) {
        std::filesystem::remove("bad.rsa");
        if (!r.text.empty()) write_text_file("bad.rsa", r.text);
        std::int32_t nrow = -1, ncol = -1, nrhs = -1;
        std::int64_t nnz = -1;
        read_hb_header("bad.rsa", nrow, ncol, nnz, nrhs, info);
        EXPECT_EQ(info, r.header_info) << r.what;
        if (info != 0) {
            // All four outputs started at -1 and must sum to 0 after a failed header read.
            EXPECT_EQ(nrow + ncol + nnz + nrhs, 0) << r.what;
        }
        vec ia_back, ja_back;
        std::vector<double> a_back;
        read_hb_matrix("bad.rsa", ia_back, ja_back, a_back, info);
        EXPECT_EQ(info, r.matrix_info) << r.what;
        dense::matrix<double> rhs_back;
        read_hb_system("bad.rsa", ia_back, ja_back, a_back, rhs_back, info);
        EXPECT_EQ(info, r.system_info) << r.what;
        // No failure may leave unit 10 open.
        EXPECT_FALSE(unit_opened(10)) << r.what;
    }

    // Counts the file cannot hold are refused before anything is sized,
    // with the code of the first section the file cannot fill; counts
    // beyond 32 bits are a header fault (the header reader returns the
    // stored entries in 64 bits, rows and columns in 32).
    struct oversized {
        const char* counts;  // rows, columns, stored entries as on line 3
        std::int32_t header_info, info;
    };
    // 2000000000 still fits 32 bits, so the header passes and the reader refuses at the first
    // section the file cannot fill: pointers (1) or indices (2); 20000000000 entries pass the
    // 64-bit header count but fail the reader (-3), while 20000000000 rows fail the header (-5).
    for (const oversized& o : {oversized{"    2000000000    2000000000             3", 0, 1},
                               oversized{"             2             2    2000000000", 0, 2},
                               oversized{"             2             2   20000000000", 0, -3},
                               oversized{"   20000000000             2             3", -5, -3}}) {
        std::string huge = first_lines(2) + "RSA" + std::string(11, ' ') + o.counts + "             0\n";
        for (std::size_t k = 3; k < good.size(); ++k) huge += good[k] + "\n";
        write_text_file("huge.rsa", huge);
        std::int32_t nrow = -1, ncol = -1, nrhs = -1;
        std::int64_t nnz = -1;
        read_hb_header("huge.rsa", nrow, ncol, nnz, nrhs, info);
        EXPECT_EQ(info, o.header_info) << o.counts;
        if (info != 0) {
            EXPECT_EQ(nrow + ncol + nnz + nrhs, 0) << o.counts;
        }
        vec ia_back, ja_back;
        std::vector<double> a_back;
        read_hb_matrix("huge.rsa", ia_back, ja_back, a_back, info);
        EXPECT_EQ(info, o.info) << o.counts;
        // No more than 3 row starts and no indices show nothing was sized from the huge counts.
        EXPECT_LE(ia_back.size(), 3u) << o.counts;
        EXPECT_TRUE(ja_back.empty()) << o.counts;
    }
}

TEST_F(MatrixFiles, TheTextMatrixFile) {
    write_text_file("m.txt",
                    "3 4 0 extra words\n1\n3\n4\n5\n1 2.5\n2, -1.0\n2 4.0\n3 6.0 ignored\n1.5\n2.5\n3.5\n");
    std::int32_t n = -1, nnz = -1, info = -9;
    read_text_csr_header("m.txt", n, nnz, info);
    EXPECT_EQ(std::vector<std::int32_t>({n, nnz, info}), (vec{3, 4, 0}));
    vec ia, ja;
    std::vector<double> a, rhs;
    std::int32_t done = -1;
    read_text_csr("m.txt", ia, ja, a, rhs, info, &done);
    EXPECT_EQ(info, 0);
    // done is set to 1 on a successful read.
    EXPECT_EQ(done, 1);
    EXPECT_EQ(ia, (vec{1, 3, 4, 5}));
    EXPECT_EQ(ja, (vec{1, 2, 2, 3}));
    EXPECT_EQ(a, (std::vector<double>{2.5, -1.0, 4.0, 6.0}));
    EXPECT_EQ(rhs, (std::vector<double>{1.5, 2.5, 3.5}));

    struct row {
        const char* what;
        std::string text;
        std::int32_t info;
    };
    // A missing file gives -2, an unreadable or negative count -3, and too few data lines -4,
    // including counts far beyond the file; done must be 0 each time.
    for (const row& r : {row{"missing file", "", -2}, row{"unreadable first line", "three 4 0\n", -3},
                         row{"a data line missing", "2 1 0\n1\n2\n2\n1 1.0\n7.0\n", -4},
                         row{"counts beyond the file", "2000000 1 0\n1\n", -4},
                         row{"a negative count", "-2 1 0\n1\n", -3}}) {
        std::filesystem::remove("bad.txt");
        if (!r.text.empty()) write_text_file("bad.txt", r.text);
        done = -1;
        read_text_csr("bad.txt", ia, ja, a, rhs, info, &done);
        EXPECT_EQ(info, r.info) << r.what;
        EXPECT_EQ(done, 0) << r.what;
    }
    read_text_csr_header("nothing.txt", n, nnz, info);
    EXPECT_EQ(info, -2);
    write_text_file("short.txt", "x\n");
    read_text_csr_header("short.txt", n, nnz, info);
    // A first line without counts gives -2 like a missing file, with both counts set to 0.
    EXPECT_EQ(std::vector<std::int32_t>({n, nnz, info}), (vec{0, 0, -2}));
}

TEST_F(MatrixFiles, FreeUnits) {
    // Unit 10 is the first one free while nothing is open.
    EXPECT_EQ(kivra_free_unit(), 10);
    open_spec spec;
    spec.file = "held";
    ASSERT_EQ(open_unit(10, spec), 0);
    // Holding unit 10 moves the first free unit to 11, with or without a starting point.
    EXPECT_EQ(kivra_free_unit(), 11);
    EXPECT_EQ(kivra_free_unit_from(), 11);
    EXPECT_EQ(kivra_free_unit_from(20), 20);
    EXPECT_EQ(kivra_free_unit_from(5, 30), 30);
    // A starting point of 1001 yields -1.
    EXPECT_EQ(kivra_free_unit_from(1001), -1);
    // Closing unit 10 leaves it free for later tests.
    close_unit(10);
}

}  // namespace
}  // namespace tallix::kivrapak
