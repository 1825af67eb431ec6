// Text genotype files read into packed matrices by every reader.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "markers/bitwise_markers_core.h"
#include "packed_reference.h"
#include "support/testing.h"

namespace tallix::markers {
namespace {

using reader32 = std::function<void(const std::string&, char, char, std::int32_t, std::int32_t, std::int32_t,
                                    dense::matrix_ref<std::uint32_t>, std::int32_t&)>;

// The readers, by name: formatted numeric and character, buffered numeric
// and character, direct.
struct named_reader {
    std::string name;
    // Code letter each reader is called with; the lower-case 'c' and 'n' show that either case is
    // accepted.
    char code;
    reader32 read;
};
// Built once on first use; its order matches the status columns in the tables below.
const std::vector<named_reader>& readers() {
    static const std::vector<named_reader> all = {
        {"formatted N", 'N', [](auto&&... a) { read_text_genotypes_pack32(a...); }},
        {"formatted C", 'c', [](auto&&... a) { read_text_genotypes_pack32(a...); }},
        {"buffered N", 'n', [](auto&&... a) { read_text_genotypes_buffered_pack32(a...); }},
        {"buffered C", 'C', [](auto&&... a) { read_text_genotypes_buffered_pack32(a...); }},
        {"direct", 'N', [](auto&&... a) { read_text_genotypes_direct_pack32(a...); }},
    };
    return all;
}

// Packed words of digit strings.
packed_genotype_matrix32 packed_lines(const std::vector<std::string>& lines, std::int32_t n) {
    // Each string becomes one column, each digit taken as its genotype value and packed by
    // pack_genotypes_32, giving the target a reader should produce.
    packed_genotype_matrix32 m(words_for<std::uint32_t>(n), static_cast<std::int64_t>(lines.size()));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::vector<std::int8_t> g;
        for (const char c : lines[i]) g.push_back(static_cast<std::int8_t>(c - '0'));
        pack_genotypes_32(n, g, m.ref().column(static_cast<std::int64_t>(i)));
    }
    return m;
}

TEST(TextGenotypeReaders, EveryReaderOnTheSameFiles) {
    const tallix::testing::scoped_work_dir dir;
    // m = 4 leading characters, n = 17 genotypes, 3 lines.
    struct row {
        std::string name, text;
        std::vector<std::int32_t> status;  // formatted N, formatted C, buffered N, buffered C, direct
    };
    // In "seven", '7' is accepted by both formatted readers and by buffered C, but refused by
    // buffered N and direct; when accepted, it is stored as pack_genotypes_32 packs 7.
    const std::string a = "01234501234501201", b = "22222222222222222", c = "10101010101010105";
    const std::vector<row> rows = {
        {"good", "ID1 " + a + "\nID2 " + b + " trailing text\nID3 " + c + "\n", {0, 0, 0, 0, 0}},
        {"CR LF", "ID1 " + a + "\r\nID2 " + b + "\r\nID3 " + c + "\r\n", {0, 0, 0, 0, 0}},
        {"no last LF", "ID1 " + a + "\nID2 " + b + "\nID3 " + c, {0, 0, 0, 0, 0}},
        {"short line", "ID1 " + a + "\nID2 " + b.substr(0, 16) + "\nID3 " + c + "\n", {2, 2, 2, 2, 2}},
        {"blank", "ID1 " + a + "\nID2 22222222 22222222\nID3 " + c + "\n", {2, 2, 2, 2, 2}},
        {"seven", "ID1 " + a + "\nID2 22222222722222222\nID3 " + c + "\n", {0, 0, 2, 0, 2}},
        {"letter", "ID1 " + a + "\nID2 2222222222222222x\nID3 " + c + "\n", {2, 2, 2, 2, 2}},
        {"empty line", "ID1 " + a + "\n\nID3 " + c + "\n", {2, 2, 2, 2, 2}},
        {"two lines", "ID1 " + a + "\nID2 " + b + "\n", {3, 3, 3, 3, 3}},
        {"short id", "ID1 " + a + "\nID\nID3 " + c + "\n", {2, 2, 2, 2, 2}},
    };
    for (const row& r : rows) {
        tallix::testing::write_text_file("g.txt", r.text);
        for (std::size_t k = 0; k < readers().size(); ++k) {
            const named_reader& reader = readers()[k];
            // Two 32-bit words hold the 17 genotypes of a line, and the fill value shows which
            // columns a reader wrote.
            packed_genotype_matrix32 m(2, 3, 0xDEADU);
            std::int32_t status = -9;
            reader.read("g.txt", 'T', reader.code, 4, 17, 3, m, status);
            EXPECT_EQ(status, r.status[k]) << r.name << ": " << reader.name;
            if (status == 0) {
                const std::string second = r.name == "seven" ? "22222222722222222" : b;
                EXPECT_EQ(m, packed_lines({a, second, c}, 17)) << r.name << ": " << reader.name;
            }
            if (status > 0) {
                EXPECT_EQ(m.ref().column(0)[0], packed_lines({a}, 17)(0, 0)) << "lines before the failing one";
                EXPECT_EQ(m(0, 2), 0xDEADU) << "lines after it untouched";
            }
        }
    }
}

TEST(TextGenotypeReaders, LettersFilesAndSizes) {
    const tallix::testing::scoped_work_dir dir;
    tallix::testing::write_text_file("g.txt", "ID 012\nID 210\n");
    tallix::testing::write_text_file("empty.txt", "");
    struct row {
        std::string file;
        char orientation, code;
        std::int64_t rows, cols;
        std::vector<std::int32_t> status;
    };
    const std::vector<row> rows = {
        {"g.txt", 'N', 'N', 1, 2, {-5, -5, -5, -5, -5}},   {"g.txt", 'x', 'N', 1, 2, {-1, -1, -1, -1, -1}},
        {"g.txt", 'T', 'Z', 1, 2, {-2, -2, -2, -2, -2}},   {"none", 't', 'N', 1, 2, {-4, -4, -4, -4, -4}},
        {"empty.txt", 'T', 'N', 1, 2, {1, 1, -4, -4, -4}}, {"g.txt", 'T', 'N', 0, 2, {-6, -6, -6, -6, -6}},
        {"g.txt", 'T', 'N', 1, 1, {-6, -6, -6, -6, -6}},
    };
    for (const row& r : rows)
        for (std::size_t k = 0; k < readers().size(); ++k) {
            const named_reader& reader = readers()[k];
            packed_genotype_matrix32 m(r.rows, r.cols, 7U);
            std::int32_t status = -9;
            // 'N' in the table stands for each reader's own code, so only the 'Z' row passes a
            // different one.
            reader.read(r.file, r.orientation, r.code == 'N' ? reader.code : r.code, 3, 3, 2, m, status);
            EXPECT_EQ(status, r.status[k]) << r.file << " " << r.orientation << r.code << ": " << reader.name;
            EXPECT_EQ(m, packed_genotype_matrix32(r.rows, r.cols, 7U)) << r.file << ": " << reader.name;
        }
}

// With no leading characters each line is just the digits. The 64-bit formatted and direct readers
// and the 32-bit buffered reader must all match the packed table at every width.
TEST(TextGenotypeReaders, WidthsAndNoLeadingCharacters) {
    const tallix::testing::scoped_work_dir dir;
    for (const std::int32_t n : {1, 16, 17, 32, 33}) {
        const auto t = testing::random_genotypes(n, 2, 0.0, 4 + static_cast<unsigned>(n));
        std::string text;
        for (std::int32_t a = 0; a < 2; ++a) {
            for (std::int32_t k = 0; k < n; ++k) text += static_cast<char>('0' + t.at(k, a));
            text += "\n";
        }
        tallix::testing::write_text_file("g.txt", text);
        std::int32_t status = -9;
        packed_genotype_matrix64 m64(words_for<std::uint64_t>(n), 2), d64(m64);
        // Codes 'C' and 'N' read the digits 0 to 2 the same way here.
        read_text_genotypes_pack64("g.txt", 'T', 'C', 0, n, 2, m64, status);
        EXPECT_EQ(status, 0);
        read_text_genotypes_direct_pack64("g.txt", 'T', 'C', 0, n, 2, d64, status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(m64, testing::pack_table<std::uint64_t>(t)) << n;
        EXPECT_EQ(d64, m64) << n;
        packed_genotype_matrix32 m32(words_for<std::uint32_t>(n), 2);
        read_text_genotypes_buffered_pack32("g.txt", 'T', 'N', 0, n, 2, m32, status, 1);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(m32, testing::pack_table<std::uint32_t>(t)) << n;
    }
}

// A file one line short: every reader gives the first missing line, with
// leading characters or without.
TEST(TextGenotypeReaders, AFileThatEndsEarly) {
    const tallix::testing::scoped_work_dir dir;
    for (const std::int32_t m : {0, 3}) {
        tallix::testing::write_text_file("g.txt", std::string(static_cast<std::size_t>(m), 'x') + "012\n");
        for (const named_reader& reader : readers()) {
            packed_genotype_matrix32 target(1, 2, 7U);
            std::int32_t status = -9;
            // With 2 lines expected and only 1 present, status is 2, the first missing line.
            reader.read("g.txt", 'T', reader.code, m, 3, 2, target, status);
            EXPECT_EQ(status, 2) << reader.name << " m=" << m;
        }
    }
}

// read_packed_line gives 0 for a full line, 1 when the line ends among the leading characters, 2
// for a character that is no genotype, and -1 when the file ends among the leading characters.
// Words are stored as far as reading got.
TEST(PackedLineReaders, LineStatusesAndPartialWords) {
    const tallix::testing::scoped_work_dir dir;
    tallix::testing::write_text_file("l.txt", "12345\n0000000000000000019\nab\nID");
    buffered_stream stream;
    std::int32_t status = -9;
    buffered_stream_open(stream, "l.txt", 4, status);
    ASSERT_EQ(status, 0);
    std::vector<std::uint32_t> row(2, 0xFFFF);
    read_packed_line_32(stream, 0, 5, row, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(row[0], 7U) << "11, 01, 00, 00, 00";
    row = {0xFFFF, 0xFFFF};
    read_packed_line_32(stream, 0, 19, row, status);
    EXPECT_EQ(status, 2) << "'9' refused";
    EXPECT_EQ(row[0], 0xAAAAAAAAU) << "the full word before it is stored";
    EXPECT_EQ(row[1], 0xEU) << "and the last word as far as it got";
    // skip_line moves past the rest of the refused line so that the next read starts at "ab".
    buffered_stream_skip_line(stream);
    std::vector<std::uint64_t> wide(1);
    read_packed_line_64(stream, 3, 2, wide, status);
    EXPECT_EQ(status, 1) << "the line ends among the leading characters";
    // After status 1 on "ab", this read starts on "ID", so the line end was consumed. One leading
    // character skips 'I' and leaves 'D'.
    read_packed_line_64(stream, 1, 2, wide, status);
    EXPECT_EQ(status, 2) << "'D' is no genotype";
    // 'D' was the last byte of the file, so four more leading characters run into the end of the
    // file.
    read_packed_line_64(stream, 4, 2, wide, status);
    EXPECT_EQ(status, -1) << "the file ends among the leading characters";
    buffered_stream_close(stream);

    // read_genotype_code turns 0, 1, 2 and 5 into codes 2, 3, 1 and 0. A carriage return gives
    // status 1, '9' gives 2, and reading at the end of the file gives 1 again.
    tallix::testing::write_text_file("c.txt", "0125\r9");
    buffered_stream_open(stream, "c.txt", 3, status);
    std::vector<std::int32_t> codes, statuses;
    for (int k = 0; k < 7; ++k) {
        codes.push_back(read_genotype_code(stream, status));
        statuses.push_back(status);
    }
    EXPECT_EQ(statuses, (std::vector<std::int32_t>{0, 0, 0, 0, 1, 2, 1}));
    EXPECT_EQ(std::vector<std::int32_t>(codes.begin(), codes.begin() + 4), (std::vector<std::int32_t>{2, 3, 1, 0}));
    buffered_stream_close(stream);
}

}  // namespace
}  // namespace tallix::markers
