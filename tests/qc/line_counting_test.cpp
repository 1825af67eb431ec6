/*
 * Exercises the line counters, the unit-based skip routines and the genotype character packers.
 * Each fixture test runs inside its own scoped working directory, so relative names such as
 * "three.txt" are created and read there. Counting is checked on plain and gzip copies of the same
 * text. Skipping is checked on a byte-stream unit and on a formatted text unit of the same file.
 * Packing is checked against a reference code for every byte value in every place.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "markers/gzip_fixtures.h"
#include "platform/units.h"
#include "qc/qc_genomic.h"
#include "qc/qc_toolbox.h"
#include "support/testing.h"

namespace tallix::qc_genomic {
namespace {

using tallix::testing::capture_stdout;
using tallix::testing::write_text_file;

class LineCounting : public ::testing::Test {
protected:
    tallix::testing::scoped_work_dir dir_;
};

TEST_F(LineCounting, PlainAndGzipCountTheSameLines) {
    // The cases cover several edge cases: an empty file gives 0, an unterminated last line still
    // counts ("a\nb\nc" is 3), and each CRLF ending counts once, so "a\r\nb\r\n\n" is 3 with the
    // blank line.
    const std::vector<std::pair<std::string, std::int32_t>> cases = {
        {"", 0}, {"a\n", 1}, {"a\nb\nc", 3}, {"a\r\nb\r\n\n", 3}};
    for (const auto& [text, expected] : cases) {
        const auto names = markers::fixtures::write_plain_and_gzip("count.txt", text);
        // The sentinels -1 and -9 show that each call really writes both outputs.
        std::int32_t lines = -1, status = -9;
        // Only the plain copy goes to qc_count_lines, while the gzip counter is given both copies,
        // so it must also read uncompressed files.
        qc_count_lines(names[0], lines, 0, status);
        EXPECT_EQ(lines, expected);
        EXPECT_EQ(status, 0);
        for (const auto& name : names) {
            qc_count_gzip_lines(name, lines, 0, status);
            EXPECT_EQ(lines, expected) << name;
            // Unlike the plain counter, the gzip counter reports status -1 for an empty file even
            // though its count of 0 is right.
            EXPECT_EQ(status, expected > 0 ? 0 : -1) << name;
        }
    }
}

TEST_F(LineCounting, MessagesAndAMissingFile) {
    write_text_file("three.txt", "1\n2\n3\n");
    std::int32_t lines = 0, status = 0;
    // Trailing blanks of the name are trimmed in the report. The time is expected as ".0 sec.", so
    // the count must finish within a tenth of a second.
    EXPECT_EQ(capture_stdout([&] { qc_count_lines("three.txt   ", lines, 1, status); }),
              "\n* Counting lines of a file\n   file = three.txt\n   number of lines = 3\n   elapsed time = .0 sec.\n");
    // For a missing file the plain counter prints only the heading and the name, with no count or
    // time. It sets a non-zero status and leaves lines at 0.
    EXPECT_EQ(capture_stdout([&] { qc_count_lines("none.txt", lines, 1, status); }),
              "\n* Counting lines of a file\n   file = none.txt\n");
    EXPECT_NE(status, 0);
    EXPECT_EQ(lines, 0);
    // The gzip counter treats a missing file like an empty one: it prints a count of 0 and the
    // time, and returns status -1.
    EXPECT_EQ(capture_stdout([&] { qc_count_gzip_lines("none.txt", lines, 1, status); }),
              "\n* Counting lines of a (gzipped) text file\n   file = none.txt\n   number of lines = 0\n"
              "   elapsed time = .0 sec.\n");
    EXPECT_EQ(status, -1);
}

TEST_F(LineCounting, SkipsNeedTheRightKindOfUnit) {
    write_text_file("three.txt", "1\n2\n3\n");
    open_spec text;
    text.file = "three.txt";
    // bytes copies text and only switches form and access, so both units open the same file.
    open_spec bytes = text;
    bytes.form = file_form::unformatted;
    bytes.access = file_access::stream;
    std::int32_t status = -9;

    ASSERT_EQ(open_unit(21, bytes), 0);
    // Skipping lines on a byte unit is refused with status 1. Skipping records on the text unit
    // below is refused the same way, so each routine needs its own kind of unit.
    qc_skip_lines_formatted(21, 1, status);
    EXPECT_EQ(status, 1);
    qc_skip_records_unformatted(21, 0, status);
    EXPECT_EQ(status, 0);
    // Two records consume "1\n2\n", which is why the next byte read is '3'.
    qc_skip_records_unformatted(21, 2, status);
    EXPECT_EQ(status, 0);
    std::byte next{};
    ASSERT_EQ(stream_read(21, std::span<std::byte>(&next, 1)), 0);
    EXPECT_EQ(next, std::byte{'3'});
    // Asking for more records than remain gives status 2.
    qc_skip_records_unformatted(21, 5, status);
    EXPECT_EQ(status, 2);
    close_unit(21);

    ASSERT_EQ(open_unit(21, text), 0);
    qc_skip_records_unformatted(21, 1, status);
    EXPECT_EQ(status, 1);
    qc_skip_lines_formatted(21, 5, status);
    EXPECT_EQ(status, 2);
    // Without the rewind the unit would already be at end of file after the failed skip of five
    // lines.
    rewind_unit(21);
    qc_skip_lines_formatted(21, 2, status);
    EXPECT_EQ(status, 0);
    std::string line;
    read_line(21, line);
    EXPECT_EQ(line, "3");
    close_unit(21);
    // Once the unit is closed, even a skip of zero lines fails with status 1.
    qc_skip_lines_formatted(21, 0, status);
    EXPECT_EQ(status, 1);
}

// One byte's 2-bit code by the rule of its low three bits.
std::uint64_t code_of_byte(unsigned char b) {
    // As a worked example, '0' (48, low bits 0) gives 2, '1' gives 3, '2' gives 1, and '5' (low
    // bits 5) gives 0.
    switch (b & 7U) {
        case 0: return 2;
        case 1: return 3;
        case 2: return 1;
        default: return 0;
    }
}

// The packed word must hold byte j's code in bits 2j and 2j+1. The mask must have both low bits of
// byte j set exactly when that code is non-zero.
TEST(GenotypeCharacterPacking, EveryByteValueInEveryPlace) {
    for (unsigned v = 0; v < 256; ++v) {
        for (int k = 0; k < 8; ++k) {
            // Byte v at place k among bytes of other values.
            unsigned char bytes[8];
            // The other bytes are derived from v and their place, so the neighbours change with
            // every case.
            for (int j = 0; j < 8; ++j) bytes[j] = static_cast<unsigned char>(j == k ? v : (v * 7 + j * 37) & 0xFF);
            std::uint64_t word = 0;
            // memcpy keeps memory order, so byte j of the word is bytes[j].
            std::memcpy(&word, bytes, 8);
            std::uint64_t expected = 0, expected_mask = 0;
            for (int j = 0; j < 8; ++j) {
                expected |= code_of_byte(bytes[j]) << (2 * j);
                expected_mask |= (code_of_byte(bytes[j]) != 0 ? 3ULL : 0ULL) << (8 * j);
            }
            std::uint64_t mask = 0;
            ASSERT_EQ(qc_pack_eight_genotypes(word, mask), expected) << v << " at " << k;
            ASSERT_EQ(mask, expected_mask);
        }
    }
}

TEST(GenotypeCharacterPacking, TextsOfOneAndTwoWords) {
    // The words are prefilled with 0xDEADBEEF, so any write beyond the words a text needs would
    // show.
    std::vector<std::uint32_t> words(3, 0xDEADBEEF);
    qc_pack_text_genotypes(4, "0125", words);
    // Character k lands in bits 2k and 2k+1 of the word. "0125" gives codes 2, 3, 1, 0, which is
    // 0b00011110 = 0x1E, and the unused high bits are cleared.
    EXPECT_EQ(words[0], 0x1Eu);
    EXPECT_EQ(words[1], 0xDEADBEEFu);
    qc_pack_text_genotypes(16, "0000000000000001", words);
    // Fifteen '0' give fifteen pairs of 10 and the sixteenth '1' puts 11 in the top pair, giving
    // 0xEAAAAAAA.
    EXPECT_EQ(words[0], 0xEAAAAAAAu);
    EXPECT_EQ(words[1], 0xDEADBEEFu);
    qc_pack_text_genotypes(17, "00000000000000012", words);
    // The seventeenth character starts word 1, and '2' puts code 1 in its lowest pair.
    EXPECT_EQ(words[1], 0x1u);
    qc_pack_text_genotypes(32, std::string(32, '1'), words);
    EXPECT_EQ(words[0], 0xFFFFFFFFu);
    EXPECT_EQ(words[1], 0xFFFFFFFFu);
    // Thirty-two characters fill exactly two words, so word 2 stays untouched.
    EXPECT_EQ(words[2], 0xDEADBEEFu);
}

}  // namespace
}  // namespace tallix::qc_genomic
