/*
 * Exercises a buffered byte reader over numbered file units, alongside the digit-string check and
 * unit numbering. A buffered_stream is opened on a file with a block size, then read byte by byte,
 * by skipping characters or by parsing genotype lines, and finally closed. Each call reports
 * through an integer status: 0 is success, a negative value means end of file or a refused open,
 * and a positive value means a line ended early or held a bad character. Each test writes its own
 * files inside a scoped working directory.
 */
#include "markers/byte_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/units.h"
#include "support/testing.h"

namespace tallix::markers {
namespace {

using tallix::testing::write_text_file;

// The rows show that every character of the text is tested whatever n is. A trailing blank or a
// letter fails, and "012" fails against n 4, while n 0 passes with "9" and with an empty text.
TEST(DigitString, CountsEveryCharacterTrailingBlanksIncluded) {
    struct row {
        std::string text;
        std::int32_t n;
        bool expected;
    };
    const std::vector<row> rows = {
        {"0123", 4, true},  {"012 ", 3, false}, {"012", 4, false},
        {"9", 0, true},     {"", 0, true},      {"01a3", 1, false},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(is_digit_string(r.text, r.n), r.expected) << '"' << r.text << "\" n=" << r.n;
    }
}

// The first free unit is at least 10. Opening it makes the next number the free one, and closing
// it makes it free again.
TEST(NextFreeUnit, SkipsConnectedUnitsFromTen) {
    const tallix::testing::scoped_work_dir dir;
    write_text_file("a.txt", "a\n");
    const std::int32_t first = next_free_unit();
    ASSERT_GE(first, 10);
    open_spec spec;
    spec.file = "a.txt";
    ASSERT_EQ(open_unit(first, spec), 0);
    EXPECT_EQ(next_free_unit(), first + 1);
    close_unit(first);
    EXPECT_EQ(next_free_unit(), first);
}

TEST(BufferedStream, OpenRefusesMissingAndEmptyFiles) {
    const tallix::testing::scoped_work_dir dir;
    write_text_file("ten.txt", "0123456789");
    write_text_file("empty.txt", "");

    buffered_stream stream;
    std::int32_t status = 9;
    // The third argument caps how many bytes each refill reads, as the block sizes in the next
    // test show.
    buffered_stream_open(stream, "ten.txt", 4, status);
    ASSERT_EQ(status, 0);
    const std::int32_t unit = stream.unit;
    EXPECT_TRUE(unit_opened(unit));

    // A missing file leaves the open stream as it was.
    buffered_stream_open(stream, "missing.txt", 4, status);
    // Status -1: the missing file is refused before the old unit is touched, so reading carries on
    // from the first byte of ten.txt.
    EXPECT_EQ(status, -1);
    EXPECT_EQ(stream.unit, unit);
    EXPECT_TRUE(unit_opened(unit));
    std::int32_t got = 9;
    EXPECT_EQ(buffered_stream_get_byte(stream, got), '0');

    // An empty file closes the old one and keeps nothing open.
    buffered_stream_open(stream, "empty.txt", 4, status);
    // Status -2: the empty file is refused only after the old unit has been closed, which leaves
    // unit 0 and no buffer.
    EXPECT_EQ(status, -2);
    EXPECT_EQ(stream.unit, 0);
    EXPECT_FALSE(unit_opened(unit));
    EXPECT_EQ(stream.buffer, nullptr);
}

TEST(BufferedStream, RefillsInBlocksAndEndsWithZeroBytes) {
    const tallix::testing::scoped_work_dir dir;
    write_text_file("ten.txt", "0123456789");
    buffered_stream stream;
    std::int32_t status = 9;
    buffered_stream_open(stream, "ten.txt", 4, status);
    ASSERT_EQ(status, 0);

    std::string bytes;
    std::vector<std::int64_t> blocks;
    for (int i = 0; i < 10; ++i) {
        const std::uint8_t b = buffered_stream_get_byte(stream, status);
        ASSERT_EQ(status, 0);
        bytes.push_back(static_cast<char>(b));
        // Position 1 holds right after the first byte of a fresh block is taken, so filled is
        // recorded once per block. Ten bytes at four per refill give 4, 4 and 2.
        if (stream.position == 1) blocks.push_back(stream.filled);
    }
    EXPECT_EQ(bytes, "0123456789");
    EXPECT_EQ(blocks, (std::vector<std::int64_t>{4, 4, 2}));
    // Past the end, every read returns byte 0 with status -1, and a further refill also reports
    // -1.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(buffered_stream_get_byte(stream, status), 0);
        EXPECT_EQ(status, -1);
    }
    buffered_stream_refill(stream, status);
    EXPECT_EQ(status, -1);

    // Reopening the record starts the new file with an empty buffer.
    write_text_file("other.txt", "xy");
    buffered_stream_open(stream, "other.txt", 4, status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(buffered_stream_get_byte(stream, status), 'x');
    buffered_stream_close(stream);
    EXPECT_EQ(stream.unit, 0);
    buffered_stream_close(stream);  // closing a closed record is harmless
}

TEST(BufferedStream, SkipsCharactersWithinTheLine) {
    const tallix::testing::scoped_work_dir dir;
    struct row {
        std::string bytes;
        std::int32_t n;
        bool skip_empty;
        std::int32_t status;
        char next;  // the byte after the skip, 0 at end of file
    };
    // The status is 1 when a line end stops the skip early, -1 when the file ends first, and 0
    // when all n bytes were passed. The block size of 3 makes skips cross refills.
    const std::vector<row> rows = {
        {"ab\ncd", 3, false, 1, 'c'},    // the LF ends the line and is consumed
        {"abcd", 3, false, 0, 'd'},
        {"ab", 3, false, -1, 0},
        {"ab", 0, false, 0, 'a'},
        {"\r\n\nabcd", 2, true, 0, 'c'},  // empty lines are passed over first
        {"\n\n", 1, true, -1, 0},
        {"ab\r\ncd", 3, false, 1, '\n'},  // a CR ends the line too
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.bytes);
        write_text_file("skip.txt", r.bytes);
        buffered_stream stream;
        std::int32_t status = 9;
        buffered_stream_open(stream, "skip.txt", 3, status);
        ASSERT_EQ(status, 0);
        buffered_stream_skip_chars(stream, r.n, status, r.skip_empty);
        EXPECT_EQ(status, r.status);
        std::int32_t got = 0;
        // The next byte read shows exactly where the skip stopped.
        EXPECT_EQ(buffered_stream_get_byte(stream, got), static_cast<std::uint8_t>(r.next));
        buffered_stream_close(stream);
    }
}

TEST(BufferedStream, ReadsGenotypeLines) {
    const tallix::testing::scoped_work_dir dir;
    struct row {
        std::string bytes;
        std::int32_t status;
        std::vector<std::int8_t> genotypes;  // first line, when status 0
        std::string rest;                    // what the stream holds afterwards
    };
    // Reads the 4 genotypes that follow the first 3 bytes of a line. Digits 3 and 4 are stored as
    // 5, and text after the genotypes is consumed through the line end. The 'x' gives status 2 and
    // the read stops just past it. A line ending early gives 1, and a CR leaves its LF unread. End
    // of file inside the prefix gives -1.
    const std::vector<row> rows = {
        {"ID 0134\nnext", 0, {0, 1, 5, 5}, "next"},
        {"ID 2015 trailing\r\nnext", 0, {2, 0, 1, 5}, "next"},
        {"ID 0122", 0, {0, 1, 2, 2}, ""},
        {"ID 01x2\nnext", 2, {}, "2\nnext"},
        {"ID 01\nnext", 1, {}, "next"},
        {"ID 01\r\nnext", 1, {}, "\nnext"},
        {"ID 01", 1, {}, ""},
        {"I\nD 0123\n", 1, {}, "D 0123\n"},
        {"ID", -1, {}, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.bytes);
        write_text_file("geno.txt", r.bytes);
        buffered_stream stream;
        std::int32_t status = 9;
        buffered_stream_open(stream, "geno.txt", 5, status);
        ASSERT_EQ(status, 0);
        // Filled with 9 and compared only when the status is 0.
        std::vector<std::int8_t> g(4, 9);
        buffered_stream_read_genotypes(stream, 3, 4, g, status);
        EXPECT_EQ(status, r.status);
        if (r.status == 0) {
            EXPECT_EQ(g, r.genotypes);
        }
        std::string rest;
        // Drains the stream until get_byte reports a nonzero status, to show what the read left
        // unconsumed.
        for (std::int32_t got = 0;;) {
            const std::uint8_t b = buffered_stream_get_byte(stream, got);
            if (got != 0) break;
            rest.push_back(static_cast<char>(b));
        }
        EXPECT_EQ(rest, r.rest);
        buffered_stream_close(stream);
    }
}

TEST(BufferedStream, ReadsGenotypesAsRealsOverManyBlocks) {
    const tallix::testing::scoped_work_dir dir;
    write_text_file("geno.txt", "A1 0125\nA2 2210\n");
    buffered_stream stream;
    std::int32_t status = 9;
    buffered_stream_open(stream, "geno.txt", 3, status);
    ASSERT_EQ(status, 0);
    std::vector<double> g(4);
    // Each call reads the next line into doubles. With a block size of 3, every eight-byte line
    // spans several refills, and a third call at end of file gives -1.
    buffered_stream_read_genotypes_real64(stream, 3, 4, g, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(g, (std::vector<double>{0.0, 1.0, 2.0, 5.0}));
    buffered_stream_read_genotypes_real64(stream, 3, 4, g, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(g, (std::vector<double>{2.0, 2.0, 1.0, 0.0}));
    buffered_stream_read_genotypes_real64(stream, 3, 4, g, status);
    EXPECT_EQ(status, -1);
    buffered_stream_close(stream);
}

}  // namespace
}  // namespace tallix::markers
