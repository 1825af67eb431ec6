/*
 * Checks the line layer that reads marker text files through a handle, on the plain file and its
 * gzip copy alike and with both a normal and a tiny read-ahead buffer. The tests cover opening and
 * writing, the first-line scan that measures identifier, leading width, marker count and real
 * layout, per-line and whole-file checks with their status codes, and the readers that turn one
 * line into bytes, codes, reals, packed two-bit words or integers. Many checks also read back what
 * is left on the handle, since each routine must stop at a known place, usually the start of the
 * next line. The fixture skips every test when zlib is absent; a separate test covers that build.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "gzip_fixtures.h"
#include "markers/marker_text_files.h"
#include "support/testing.h"

namespace tallix::markers {
namespace {

using fixtures::have_zlib;
using fixtures::write_plain_and_gzip;
using tallix::testing::write_text_file;

// Runs `body` on a handle open on each of the plain and compressed forms of
// `text`, with the default buffer and with one so small that lines lie
// across the blocks read ahead; every form must give the same results.
void for_each_form(const std::string& text, const std::function<void(gzip_handle)>& body) {
    // Every written form of the text is run, so plain and compressed reads must agree.
    for (const auto& name : write_plain_and_gzip("lines.txt", text)) {
        // A three-byte buffer makes every line cross several read-ahead blocks.
        for (const std::int32_t buffer : {default_gzip_buffer_size(), 3}) {
            SCOPED_TRACE(name + ", buffer " + std::to_string(buffer));
            gzip_handle handle = 0;
            std::int32_t status = 9;
            gzip_open_read(handle, name, status, buffer);
            ASSERT_EQ(status, 0);
            body(handle);
            gzip_close_file(handle, status);
            EXPECT_EQ(status, 0);
        }
    }
}

// The bytes left on the handle: where a routine left it.
std::string rest_of(gzip_handle handle) {
    // Reads at most 256 bytes, which covers every tail these tests leave; gzip_read returns the
    // count actually read.
    std::vector<char> b(256);
    return std::string(b.data(), static_cast<std::size_t>(gzip_read(handle, b)));
}

// Without zlib the text readers stop the program, so the whole fixture is skipped.
class MarkerTextLines : public ::testing::Test {
protected:
    void SetUp() override {
        if (!have_zlib) GTEST_SKIP() << "built without zlib";
    }
    tallix::testing::scoped_work_dir dir_;
};

// Open reports -1 for a missing file and -2 for an empty one; a buffer size zlib refuses gives -4
// and leaves the handle at 0, as does a normal close.
TEST_F(MarkerTextLines, OpenStatusesAndWriting) {
    write_text_file("empty.txt", "");
    write_text_file("full.txt", "ID1 0120\n");
    gzip_handle handle = 0;
    std::int32_t status = 9;
    gzip_open_file(handle, "missing.txt", status);
    EXPECT_EQ(status, -1);
    gzip_open_file(handle, "empty.txt", status);
    EXPECT_EQ(status, -2);
    gzip_open_file(handle, "full.txt", status, -1);  // zlib refuses the size and the handle is closed
    EXPECT_EQ(status, -4);
    EXPECT_EQ(handle, 0);
    gzip_open_file(handle, "full.txt", status, 4096);
    EXPECT_EQ(status, 0);
    gzip_close_file(handle, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(handle, 0);

    // "w9" opens for writing; gzip_write returns the number of bytes written, and the result is a
    // gzip file of two lines.
    gzip_open_file(handle, "new.gz", status, std::nullopt, "w9");
    ASSERT_EQ(status, 0);
    const std::string text = "ID1 0120\nID2 2222\n";
    EXPECT_EQ(gzip_write(handle, text), static_cast<std::int32_t>(text.size()));
    gzip_close_file(handle, status);
    EXPECT_TRUE(is_gzip_file("new.gz"));
    EXPECT_EQ(count_stream_lines("new.gz"), 2);
}

// The first-line scan skips the given header lines, then measures the first data line; any line it
// cannot read as identifier and genotypes gives all zeros, line count included.
TEST_F(MarkerTextLines, FirstLineStateMachine) {
    struct row {
        const char* what;
        std::string text;
        std::int32_t skip;
        // id characters, leading characters, markers, width, decimals, lines
        std::int32_t id, leading, markers, width, decimals, lines;
    };
    // "ID1 X 0120" shows the two widths part: id covers the first word only (3) while leading
    // covers everything before the genotypes (6). "A 0.1231.0000.500" splits into three reals of
    // width 5 with 3 decimals.
    const std::vector<row> rows = {
        {"two fields", "ID1 0120\nID2 2222\n", 0, 4, 4, 4, 0, 0, 2},
        {"leading blank", " ID1 0120\n", 0, 5, 5, 4, 0, 0, 1},
        {"three fields", "ID1 X 0120", 0, 3, 6, 4, 0, 0, 1},
        {"trailing blanks and CR LF", "ID1  0120  \r\n", 0, 5, 5, 4, 0, 0, 1},
        {"gene content", "A 0.1231.0000.500\n", 0, 2, 2, 3, 5, 3, 1},
        {"signed gene content", "A -0.50+1.25\n", 0, 2, 2, 2, 5, 2, 1},
        {"a single real value", "A 0.123\n", 0, 0, 0, 0, 0, 0, 1},
        {"reals of unequal width", "A 0.1231.00\n", 0, 0, 0, 0, 0, 0, 1},
        {"header lines skipped", "#h1\n#h2 x\nID1 0120\n", 2, 4, 4, 4, 0, 0, 3},
        {"empty first line", "\nID1 0120\n", 0, 0, 0, 0, 0, 0, 0},
        {"blanks only", "    \n", 0, 0, 0, 0, 0, 0, 0},
        {"identifier only", "ID1\n", 0, 0, 0, 0, 0, 0, 0},
        {"identifier and blank", "ID1 \n", 0, 0, 0, 0, 0, 0, 0},
        {"TAB", "ID1\t0120\n", 0, 0, 0, 0, 0, 0, 0},
        {"control byte in the genotypes", "ID1 01\x01" "20\n", 0, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& r : rows) {
        for (const auto& name : write_plain_and_gzip("first.txt", r.text)) {
            SCOPED_TRACE(std::string(r.what) + " in " + name);
            // Sentinels of -9 show each output is written, zeros included.
            std::int32_t id = -9, leading = -9, width = -9, decimals = -9, markers = -9, lines = -9;
            scan_gzip_genotype_file(name, id, leading, width, decimals, markers, &lines, r.skip);
            EXPECT_EQ(id, r.id);
            EXPECT_EQ(leading, r.leading);
            EXPECT_EQ(markers, r.markers);
            EXPECT_EQ(width, r.width);
            EXPECT_EQ(decimals, r.decimals);
            EXPECT_EQ(lines, r.lines);
        }
    }
    std::int32_t id = -9, leading = -9, markers = -9, points = -9;
    // A missing file gives zero for every output.
    gzip_scan_first_line_plain("missing.txt", id, leading, markers, points);
    EXPECT_EQ(id + leading + markers + points, 0);
}

// A header and 3000 data lines make 3001 lines; the count spans many gzip blocks and includes the
// skipped header.
TEST_F(MarkerTextLines, TheScanCountsTheLinesOfTheText) {
    std::string text = "#header\n";
    for (int i = 0; i < 3000; ++i) text += "ID" + std::to_string(1000 + i) + " 0120120120\n";
    for (const auto& name : write_plain_and_gzip("many.txt", text)) {
        std::int32_t id = 0, leading = 0, markers = 0, points = 0, lines = 0;
        gzip_scan_first_line(name, id, leading, markers, points, &lines, 1);
        EXPECT_EQ(markers, 10) << name;
        EXPECT_EQ(lines, 3001) << name;
    }
}

// In "  ID1  X  0120  " there are two leading blanks, a three-character identifier, five
// characters ("  X  ") up to the last field of width 4, three fields and 16 characters in all; the
// handle is left on the next line.
TEST_F(MarkerTextLines, LineFieldsOfOneLine) {
    for_each_form("  ID1  X  0120  \nnext\n", [](gzip_handle handle) {
        const gzip_line_fields f = gzip_scan_line_fields(handle);
        EXPECT_EQ(f.leading_blanks, 2);
        EXPECT_EQ(f.id_chars, 3);
        EXPECT_EQ(f.separator_chars, 5);
        EXPECT_EQ(f.last_width, 4);
        EXPECT_EQ(f.fields, 3);
        EXPECT_EQ(f.total, 16);
        EXPECT_EQ(rest_of(handle), "next\n");
    });
    // A TAB is not a field separator here, so the line yields nothing.
    for_each_form("ID1\t0120\n", [](gzip_handle handle) { EXPECT_EQ(gzip_scan_line_fields(handle).total, 0); });
}

// Checks one line against the layout from the first-line scan: status 0 for a good line, 4 for a
// bad character or blank inside the genotypes, 1 for a blank identifier, 2 when no blank ends the
// leading field, 6 for a short line, 3 when the file ends before any genotype, -1 when the line
// ends inside the leading field.
TEST_F(MarkerTextLines, IntegerLineCheckStatuses) {
    struct row {
        std::string line;
        std::int32_t leading, markers;
        std::int32_t status, id_words, after;
        std::string rest;  // where the check leaves the handle
    };
    const std::string next = "ID9 0000\n";
    // id_words counts words before the genotypes, after counts words after them; with leading 0
    // nothing is read and the line stays on the handle.
    const std::vector<row> rows = {
        {"ID1 0120\n", 4, 4, 0, 1, 0, next},
        {"ID1 0120 x y\r\n", 4, 4, 0, 1, 2, next},
        {"ID1 X 0120\n", 6, 4, 0, 2, 0, next},
        {"ID 01x2\n", 3, 4, 4, 1, 0, next},
        {"ID1 01 2\n", 4, 4, 4, 1, 0, next},
        {"    0120\n", 4, 4, 1, 0, 0, next},
        {"ID100120\n", 4, 4, 2, 1, 0, next},
        {"ID1 012\n", 4, 4, 6, 1, 0, next},    // a short line ends early and keeps the next
        {"ID1 012\r\n", 4, 4, 6, 1, 0, next},
        {"ID1 \n", 4, 4, 6, 1, 0, next},     // a line without genotypes is short too
        {"ID1 \r\n", 4, 4, 6, 1, 0, next},
        {"ID1 ", 4, 4, 3, 1, 0, ""},         // the file ends before any genotype byte
        {"ID\n", 4, 4, -1, 0, 0, next},
        {"ID1 01", 4, 4, 6, 1, 0, ""},
        {"ID1", 4, 4, -1, 0, 0, ""},
        {"ID1 0120\n", 0, 4, 1, 0, 0, "ID1 0120\n" + next},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.line);
        const bool at_end = r.rest.empty();
        for_each_form(r.line + (at_end ? "" : next), [&](gzip_handle handle) {
            std::int32_t id_words = -9, after = -9, status = -9;
            bool end_of_file = true;
            gzip_check_genotype_line_int(handle, r.leading, r.markers, id_words, after, end_of_file, status);
            EXPECT_EQ(status, r.status);
            EXPECT_EQ(id_words, r.id_words);
            EXPECT_EQ(after, r.after);
            EXPECT_FALSE(end_of_file);
            EXPECT_EQ(rest_of(handle), r.rest);
        });
    }
    // Once the only line is skipped, the check reports -255 and sets end_of_file.
    for_each_form("ID1 0120\n", [](gzip_handle handle) {
        std::int32_t id_words = 0, after = 0, status = 0;
        bool end_of_file = false;
        gzip_skip_line(handle);
        gzip_check_genotype_line_int(handle, 4, 4, id_words, after, end_of_file, status);
        EXPECT_EQ(status, -255);
        EXPECT_TRUE(end_of_file);
    });
}

// Checks one line of three reals of width 5 with 3 decimals after two leading characters: a bad
// character, a missing point or a point in the wrong column gives 5, a short line gives 6.
TEST_F(MarkerTextLines, RealLineCheckStatuses) {
    struct row {
        std::string line;
        std::int32_t status;
    };
    const std::vector<row> rows = {
        {"A 0.1231.0000.500\n", 0}, {"A -.123+.5000.000\n", 0}, {"A 0.12x1.0000.500\n", 5},
        {"A 0.1231.00000500\n", 5}, {"A .01231.0000.500\n", 5}, {"A 0.1231.000\n", 6},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.line);
        // A good line follows each row, and reading it whole on the next call shows that a failing
        // check still moves to the next line.
        for_each_form(r.line + "B 0.0000.0000.000\n", [&](gzip_handle handle) {
            std::int32_t id_words = 0, after = 0, status = -9;
            bool end_of_file = false;
            gzip_check_genotype_line_real(handle, 2, 5, 3, 3, id_words, after, end_of_file, status);
            EXPECT_EQ(status, r.status);
            gzip_check_genotype_line_real(handle, 2, 5, 3, 3, id_words, after, end_of_file, status);
            EXPECT_EQ(status, 0);  // the next line is read whole
        });
    }
}

// Checks every line of a file: lines counts the lines checked, not the skipped header, so the
// header row has 1.
TEST_F(MarkerTextLines, WholeFileChecksCountEveryLine) {
    struct row {
        const char* what;
        std::string text;
        std::int32_t skip;
        std::int32_t status, lines;
    };
    const std::vector<row> rows = {
        {"good", "ID1 0120\nID2 2222\nID3 5555\n", 0, 0, 3},
        {"good, no final LF", "ID1 0120\nID2 2222", 0, 0, 2},
        {"header", "SNP a b c\nID1 0120\n", 1, 0, 1},
        {"bad character, then short", "ID1 0120\nID2 01x2\nID3 0120\nID4 01\nID5 0000\n", 0, 6, 5},
        {"short last line", "ID1 0120\nID2 01", 0, 6, 2},
        {"CR LF", "ID1 0120\r\nID2 2222\r\n", 0, 0, 2},
    };
    for (const auto& r : rows) {
        for (const auto& name : write_plain_and_gzip("check.txt", r.text)) {
            SCOPED_TRACE(std::string(r.what) + " in " + name);
            std::int32_t lines = -9, status = -9;
            gzip_check_genotype_file_int(name, 4, 4, lines, status, r.skip);
            EXPECT_EQ(status, r.status);
            EXPECT_EQ(lines, r.lines);
            // The boolean check agrees with the status being 0.
            EXPECT_EQ(gzip_file_lines_valid_int(name, 4, 4, r.skip), r.status == 0);
        }
    }
    std::int32_t lines = -9, status = -9;
    gzip_check_genotype_file_int("missing.txt", 4, 4, lines, status);
    EXPECT_EQ(status, -1);
    write_text_file("one.txt", "ID1 0120\n");
    // With no leading characters nothing is read, so status 1 and no lines.
    gzip_check_genotype_file_int("one.txt", 0, 4, lines, status);  // no leading characters: nothing read
    EXPECT_EQ(status, 1);
    EXPECT_EQ(lines, 0);
    // "0120" is shorter than three reals of width 5, so the real check reports a short line.
    gzip_check_genotype_file_real("one.txt", 4, 5, 3, 3, lines, status);
    EXPECT_EQ(status, 6);
    EXPECT_EQ(lines, 1);
    EXPECT_FALSE(gzip_file_lines_valid_real("one.txt", 4, 5, 3, 3));
}

// The line readers skip the leading characters and convert the genotype field; the raw byte reader
// keeps "012x5" as it stands.
TEST_F(MarkerTextLines, LineReadersConvertTheGenotypeField) {
    for_each_form("ID1 012x5\nID2 2\n", [](gzip_handle handle) {
        std::vector<char> bytes(5);
        std::int32_t status = -9;
        gzip_read_line_bytes(handle, 4, 5, bytes, status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(std::string(bytes.data(), 5), "012x5");
        std::vector<double> values(5, -1.0);
        // The second line holds one genotype instead of five, so the real reader reports -3.
        gzip_read_line_real64(handle, 4, 5, values, status);  // a short line fails and keeps the next
        EXPECT_EQ(status, -3);
        EXPECT_EQ(rest_of(handle), "");
    });
    for_each_form("ID1 012x5\nID2 43210\n", [](gzip_handle handle) {
        std::vector<std::int8_t> codes(5);
        std::vector<double> values(5);
        std::int32_t status = -9;
        gzip_read_line_int8(handle, 4, 5, codes, status);
        EXPECT_EQ(status, 0);
        // Characters outside '0' to '2', such as 'x' here or '4' and '3' below, become 5.
        EXPECT_EQ(codes, (std::vector<std::int8_t>{0, 1, 2, 5, 5}));
        gzip_read_line_real64(handle, 4, 5, values, status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(values, (std::vector<double>{5.0, 5.0, 2.0, 1.0, 0.0}));
    });
    for_each_form("ID1 0120\n", [](gzip_handle handle) {
        std::vector<std::uint32_t> row(1);
        std::int32_t status = -9;
        gzip_read_packed_line_32(handle, 4, 4, row, status);
        EXPECT_EQ(status, 0);
        // A second read past the only line gives -1.
        gzip_read_packed_line_32(handle, 4, 4, row, status);
        EXPECT_EQ(status, -1);
    });
    struct row {
        std::string text;
        std::int32_t status;
        std::string rest;
    };
    // -2 when the line ends inside the leading field, -3 when the genotypes are short; both leave
    // the handle at the next line, as "D1 0120\n" and "ID2 0120\n" show.
    for (const auto& r : std::vector<row>{{"ID", -2, ""}, {"I\nD1 0120\n", -2, "D1 0120\n"},
                                          {"ID1 01\nID2 0120\n", -3, "ID2 0120\n"}, {"ID1 012", -3, ""}}) {
        SCOPED_TRACE(r.text);
        for_each_form(r.text, [&](gzip_handle handle) {
            std::vector<std::uint32_t> row(1, 7);
            std::int32_t status = -9;
            gzip_read_packed_line_32(handle, 4, 4, row, status);
            EXPECT_EQ(status, r.status);
            EXPECT_EQ(rest_of(handle), r.rest);
        });
    }
}

// The packed row of a line of genotype characters, one character at a time.
template <class W>
std::vector<W> packed_one_by_one(const std::string& chars) {
    // Four two-bit pairs per byte: 16 in a 32-bit word, 32 in a 64-bit one.
    constexpr std::size_t per_word = sizeof(W) * 4;
    std::vector<W> row(chars.empty() ? 1 : (chars.size() - 1) / per_word + 1, 0);
    for (std::size_t k = 0; k < chars.size(); ++k) {
        const char c = chars[k];
        const W code = c == '0' ? 2 : c == '1' ? 3 : c == '2' ? 1 : 0;
        row[k / per_word] |= static_cast<W>(code << (2 * (k % per_word)));
    }
    return row;
}

TEST_F(MarkerTextLines, PackedLinesMatchAPairByPairPacking) {
    // A fixed seed keeps the random lines the same on every run.
    std::mt19937 random(2024);
    const std::string alphabet = "0120120123459x ";
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    // Lengths sit on both sides of the 16- and 32-pair word edges and also reach far beyond them.
    for (const std::int32_t n : {1, 4, 15, 16, 17, 31, 32, 33, 64, 100, 1001}) {
        std::string chars(static_cast<std::size_t>(n), ' ');
        for (char& c : chars) c = alphabet[pick(random)];
        SCOPED_TRACE(chars);
        for_each_form("animal " + chars + "\nnext\n", [&](gzip_handle handle) {
            // One extra guard word after the row shows nothing is written past it.
            std::vector<std::uint32_t> row32(packed_one_by_one<std::uint32_t>(chars).size() + 1, 0xDEADBEEF);
            std::int32_t status = -9;
            // "animal " is seven characters, hence seven leading.
            gzip_read_packed_line_32(handle, 7, n, row32, status);
            ASSERT_EQ(status, 0);
            const auto expected32 = packed_one_by_one<std::uint32_t>(chars);
            EXPECT_EQ(std::vector<std::uint32_t>(row32.begin(), row32.end() - 1), expected32);
            EXPECT_EQ(row32.back(), 0xDEADBEEF);  // nothing written past the row
            EXPECT_EQ(rest_of(handle), "next\n");
        });
        for_each_form("animal " + chars + "\n", [&](gzip_handle handle) {
            std::vector<std::uint64_t> row64(packed_one_by_one<std::uint64_t>(chars).size());
            std::int32_t status = -9;
            gzip_read_packed_line_64(handle, 7, n, row64, status);
            ASSERT_EQ(status, 0);
            EXPECT_EQ(row64, packed_one_by_one<std::uint64_t>(chars));
        });
    }
    // Every byte but the line ends: only '0', '1' and '2' give a nonzero pair.
    std::string every_byte;
    for (int b = 0; b < 256; ++b)
        if (b != '\n' && b != '\r') every_byte.push_back(static_cast<char>(b));
    for_each_form("animal " + every_byte + "\n", [&](gzip_handle handle) {
        const auto n = static_cast<std::int32_t>(every_byte.size());
        std::vector<std::uint64_t> row(packed_one_by_one<std::uint64_t>(every_byte).size());
        std::int32_t status = -9;
        gzip_read_packed_line_64(handle, 7, n, row, status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(row, packed_one_by_one<std::uint64_t>(every_byte));
    });
    for_each_form("ID1 0120\n", [](gzip_handle handle) {
        std::vector<std::uint32_t> row(1);
        std::int32_t status = -9;
        gzip_read_packed_line_32(handle, 4, 4, row, status);
        EXPECT_EQ(row[0], 0x9Eu);  // pairs 10, 11, 01, 10 from the lowest bits
    });
}

// Reads a field of fixed-width reals: width 5 with 3 decimals cuts "0.1231.0000.500" into 0.123,
// 1.000 and 0.500; signs take a column of the width.
TEST_F(MarkerTextLines, GeneContentAndFixedReals) {
    struct row {
        std::string field;
        std::int32_t width, decimals, values;
        std::vector<double> expected;
    };
    const std::vector<row> rows = {
        {"0.1231.0000.500", 5, 3, 3, {0.123, 1.0, 0.5}},
        {"-0.50+1.25", 5, 2, 2, {-0.5, 1.25}},
        {"12.5", 4, 1, 1, {12.5}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.field);
        for_each_form("A " + r.field + "\nnext\n", [&](gzip_handle handle) {
            std::vector<double> out(static_cast<std::size_t>(r.values));
            std::int32_t status = -9;
            gzip_read_line_gene_content(handle, 2, r.width, r.decimals, r.values, out, status);
            EXPECT_EQ(status, 0);
            for (std::size_t i = 0; i < out.size(); ++i) EXPECT_DOUBLE_EQ(out[i], r.expected[i]);
            EXPECT_EQ(rest_of(handle), "next\n");
        });
    }
}

// The identifier is written into the whole string, padded with blanks to its eight characters;
// genotypes come back as codes.
TEST_F(MarkerTextLines, IdentifierReaders) {
    for_each_form("ID1 0125\nID2 0.500.25\n", [](gzip_handle handle) {
        std::string id(8, '#');
        std::vector<std::int8_t> g(4);
        std::int32_t status = -9;
        gzip_read_genotype_line_char(handle, 4, 4, id, g, status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(id, "ID1     ");
        EXPECT_EQ(g, (std::vector<std::int8_t>{0, 1, 2, 5}));
        std::vector<double> v(2);
        gzip_read_genotype_line_real64(handle, 4, 4, 2, 2, id, v, status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(id, "ID2     ");
        EXPECT_DOUBLE_EQ(v[0], 0.5);
        EXPECT_DOUBLE_EQ(v[1], 0.25);
    });
    struct row {
        std::string line;
        std::int32_t status;
        std::string id;
        std::string rest;
    };
    // The identifier field has leading width 4: leading blanks are dropped, an all-blank field
    // gives 1 and a TAB first gives 2 with blanks, a TAB inside ends the identifier, and a line
    // too short gives -1 with the string untouched; the handle always ends on the next line.
    const std::vector<row> rows = {
        {"ID1 0125\n", 0, "ID1     ", "next\n"},
        {"  AB0125\n", 0, "AB      ", "next\n"},
        {"    0125\n", 1, "        ", "next\n"},
        {"\tD1 0125\n", 2, "        ", "next\n"},
        {"A\tB 0125\n", 0, "A       ", "next\n"},
        {"ID\n", -1, "########", "next\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.line);
        for_each_form(r.line + "next\n", [&](gzip_handle handle) {
            std::string id(8, '#');
            std::int32_t status = -9;
            gzip_read_id_field(handle, 4, id, status);
            EXPECT_EQ(status, r.status);
            EXPECT_EQ(id, r.id);
            EXPECT_EQ(rest_of(handle), r.rest);
        });
    }
}

// Each call reads one line's first word: found is 1 for a word and -1 for a blank line, a word
// that is not a number gives 0, and the word is padded or cut to the string's four characters.
TEST_F(MarkerTextLines, IntegerFieldsAndWords) {
    for_each_form("  42 rest\n\nabc 7\n-12345678901\n", [](gzip_handle handle) {
        std::string word(4, '#');
        std::int32_t value = -9, found = -9, status = -9;
        gzip_read_int_field(handle, value, word, found, status);
        EXPECT_EQ(value, 42);
        EXPECT_EQ(word, "42  ");
        EXPECT_EQ(found, 1);
        EXPECT_EQ(status, 0);
        gzip_read_int_field(handle, value, word, found, status);
        EXPECT_EQ(found, -1);
        EXPECT_EQ(value, 0);
        EXPECT_EQ(status, 0);
        gzip_read_int_field(handle, value, word, found, status);
        EXPECT_EQ(word, "abc ");
        EXPECT_EQ(value, 0);
        gzip_read_int_field(handle, value, word, found, status);
        // The value is taken from the cut word, so "-12345678901" becomes -123.
        EXPECT_EQ(word, "-123");  // cut at the text's length
        EXPECT_EQ(value, -123);
    });
    for_each_form("1 22 x 4 5\n 7\n", [](gzip_handle handle) {
        std::vector<std::int32_t> values(3, -9);
        std::vector<std::string> words(3, std::string(2, '#'));
        std::int32_t found = -9, status = -9;
        // Reads at most as many words as there are slots, each cut to two characters; "x" is not a
        // number and gives 0.
        gzip_read_int_words(handle, values, words, found, status);
        EXPECT_EQ(found, 3);
        EXPECT_EQ(words, (std::vector<std::string>{"1 ", "22", "x "}));
        EXPECT_EQ(values, (std::vector<std::int32_t>{1, 22, 0}));
        gzip_read_int_words(handle, values, words, found, status);
        EXPECT_EQ(found, 1);
        // On a line with fewer words, the slots not filled are set to 0.
        EXPECT_EQ(values, (std::vector<std::int32_t>{7, 0, 0}));
        EXPECT_EQ(status, 0);
    });
}

// Each call reads one character and returns its pair code: '0' 2, '1' 3, '2' 1, anything else 0;
// reading past the end leaves count at 0.
TEST_F(MarkerTextLines, PairCodesAndCodeConversions) {
    for_each_form("0123x", [](gzip_handle handle) {
        std::vector<std::int32_t> codes, codes34;
        std::int32_t count = 0;
        for (int i = 0; i < 5; ++i) codes.push_back(gzip_read_pair_code(handle, count));
        EXPECT_EQ(codes, (std::vector<std::int32_t>{2, 3, 1, 0, 0}));
        gzip_read_pair_code(handle, count);
        EXPECT_EQ(count, 0);
    });
    for_each_form("0123x", [](gzip_handle handle) {
        std::vector<std::int32_t> codes;
        std::int32_t count = 0;
        for (int i = 0; i < 5; ++i) codes.push_back(gzip_read_pair_code34(handle, count));
        // The 34 variant differs only in giving '3' the code 3.
        EXPECT_EQ(codes, (std::vector<std::int32_t>{2, 3, 1, 3, 0}));
    });
    std::vector<std::int8_t> bytes = {'0', '1', '2', '3', '4', '5', 'x', ' ', '9'};
    genotype_chars_to_codes(8, bytes);
    // Only the first eight bytes are converted: digits up to 5 keep their value, 'x' and blank
    // become 5, and '9' beyond the count stays a character.
    EXPECT_EQ(bytes, (std::vector<std::int8_t>{0, 1, 2, 3, 4, 5, 5, 5, '9'}));
}

#ifndef TALLIX_HAVE_ZLIB
// Without zlib, missing and empty files still get their statuses and a scan of a missing file
// gives zeros, while every call that must read text stops with the zlib line.
TEST(MarkerTextFilesWithoutZlib, RefuseWhatTheyCanBeforeStopping) {
    const tallix::testing::scoped_work_dir dir;
    write_text_file("empty.txt", "");
    write_text_file("geno.txt", "ID1 0120\n");
    gzip_handle handle = 0;
    std::int32_t status = 9;
    gzip_open_file(handle, "missing.txt", status);
    EXPECT_EQ(status, -1);
    gzip_open_file(handle, "empty.txt", status);
    EXPECT_EQ(status, -2);
    std::int32_t id = 9, leading = 9, width = 9, decimals = 9, markers = 9;
    scan_gzip_genotype_file("missing.txt", id, leading, width, decimals, markers);
    EXPECT_EQ(id + leading + width + decimals + markers, 0);
    dense::matrix<std::uint32_t> packed(1, 1);
    gzip_read_genotypes_pack32("geno.txt", 'N', 'N', 4, 4, 1, packed, status);
    EXPECT_EQ(status, -5);

    const std::vector<std::function<void()>> stopping = {
        [&] { gzip_open_file(handle, "geno.txt", status); },
        [&] { scan_gzip_genotype_file("geno.txt", id, leading, width, decimals, markers); },
        [&] { gzip_read_genotypes_pack32("geno.txt", 'T', 'N', 4, 4, 1, packed, status); },
        [&] { gzip_check_genotype_file_int("geno.txt", 4, 4, id, status); },
    };
    for (const auto& call : stopping) EXPECT_EQ(tallix::testing::expect_stop(call), fixtures::zlib_stop_line);
}
#endif

#ifdef TALLIX_HAVE_ZLIB
// A gzip copy of 4000 lines with its last 100 bytes cut must stop with an error rather than pass
// as a file of fewer lines; "ID10000 " gives the eight leading characters.
TEST_F(MarkerTextLines, ADamagedFileIsNeverReadAsAShorterOne) {
    std::string text;
    for (int i = 0; i < 4000; ++i) text += "ID" + std::to_string(10000 + i) + " 01201201201201201201\n";
    const std::string whole = fixtures::gzip_bytes(text);
    write_text_file("cut.gz", whole.substr(0, whole.size() - 100));
    std::int32_t lines = 0, status = 0;
    EXPECT_EQ(tallix::testing::expect_stop([&] { gzip_check_genotype_file_int("cut.gz", 8, 20, lines, status); }),
              "ERROR: gzip_read: cut.gz: unexpected end of file\n");
}
#endif

}  // namespace
}  // namespace tallix::markers
