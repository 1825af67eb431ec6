/*
 * Exercises iobuf, which collects 32-bit words in a per-unit buffer and writes them to the unit's
 * file as record pairs. A full buffer is written at once; a partly filled one is written only by
 * iob_rewind. The tests open a unit, write, rewind, then read back or close, and inspect the file
 * bytes through pair_counts. Each test runs inside a testing::scoped_work_dir, and calls wrapped
 * in expect_stop are the ones expected to stop rather than print and return.
 */
#include "utilities/iobuf.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <vector>

#include "support/testing.h"

namespace tallix::utilities {
namespace {

using testing::capture_stdout;
using testing::expect_stop;
using testing::read_text_file;
using words = std::vector<std::int32_t>;

// Gives n consecutive values from first, so every word is distinct and a misplaced word shows on
// reading.
words counting(std::size_t n, std::int32_t first) {
    words w(n);
    std::iota(w.begin(), w.end(), first);
    return w;
}

// The record pairs' word counts in a file written by iobuf.
std::vector<std::int32_t> pair_counts(const std::string& bytes) {
    std::vector<std::int32_t> counts;
    // Each pair takes 20 bytes besides its 4 * n data bytes, n being the pair's second 32-bit word
    // read in native byte order; the walk ends once fewer than 12 bytes remain.
    for (std::size_t at = 0; at + 12 <= bytes.size();) {
        std::int32_t n = 0;
        std::memcpy(&n, bytes.data() + at + 4, 4);
        counts.push_back(n);
        // For example, a pair of 1024 words spans 20 + 4096 = 4116 bytes.
        at += 20 + 4 * static_cast<std::size_t>(n);
    }
    return counts;
}

TEST(Iobuf, FullBuffersAreWrittenAtOnceAndTheRestByRewind) {
    const testing::scoped_work_dir dir;
    words first = counting(1000, 1), second = counting(1500, 1001);
    // With a 1024-word buffer, 2500 words fill two buffers that are written as they fill, and the
    // rewind writes the remaining 452. The file is 2 * (20 + 4096) + (20 + 1808) = 10060 bytes.
    iobuf(iob_open, 12, std::nullopt, nullptr, 1024, "pairs.bin");
    iobuf(iob_write, 12, first);
    iobuf(iob_write, 12, second);
    iobuf(iob_rewind, 12);
    iobuf(iob_close, 12);
    const std::string bytes = read_text_file("pairs.bin");
    EXPECT_EQ(bytes.size(), 10060u);
    // The first 16 bytes pin down the head of the first pair, including its word count, exactly as
    // the file holds it.
    EXPECT_EQ(bytes.substr(0, 16), std::string("\x04\0\0\0\0\x04\0\0\x04\0\0\0\0\x10\0\0", 16));
    EXPECT_EQ(pair_counts(bytes), (std::vector<std::int32_t>{1024, 1024, 452}));

    words exact = counting(1024, 1);
    // With the default buffer size, these 1024 words come out as a single pair.
    iobuf(iob_open, 12, std::nullopt, nullptr, std::nullopt, "exact.bin");
    iobuf(iob_write, 12, exact);
    iobuf(iob_rewind, 12);
    iobuf(iob_close, 12);
    EXPECT_EQ(pair_counts(read_text_file("exact.bin")), (std::vector<std::int32_t>{1024}));

    words partial = counting(10, 1);
    // A 4-word buffer turns 10 words into two full pairs of 4, with 2 words still buffered when
    // close is called.
    iobuf(iob_open, 12, std::nullopt, nullptr, 4, "lost.bin");
    iobuf(iob_write, 12, partial);
    iobuf(iob_close, 12);  // the two words of the partly filled buffer are lost
    EXPECT_EQ(pair_counts(read_text_file("lost.bin")), (std::vector<std::int32_t>{4, 4}));
}

TEST(Iobuf, ReadsComeBackInOrderWhateverTheChunking) {
    const testing::scoped_work_dir dir;
    struct chunking {
        std::vector<std::size_t> writes, reads;
        std::int32_t bufsize;
    };
    // Each case writes 1, 2, ... in the write chunks and reads them back in the read chunks, which
    // need not line up with the writes or the buffer. A 0-word read and a 1-word buffer, giving
    // 2500 pairs, are included.
    const std::vector<chunking> cases = {
        {{1000, 1500}, {7, 1000, 1493}, 1024},
        {{1, 1, 1, 3000}, {3003}, 1024},
        {{10}, {3, 0, 3, 4}, 3},
        {{2500}, {2500}, 1},
    };
    for (const auto& c : cases) {
        iobuf(iob_open, 40, std::nullopt, nullptr, c.bufsize, "chunks.bin");
        std::int32_t next = 1;
        for (std::size_t n : c.writes) {
            words w = counting(n, next);
            iobuf(iob_write, 40, w);
            next += static_cast<std::int32_t>(n);
        }
        iobuf(iob_rewind, 40);
        words back;
        for (std::size_t n : c.reads) {
            words part(n, -1);
            std::int32_t status = -1;
            iobuf(iob_read, 40, part, &status);
            EXPECT_EQ(status, 0);
            back.insert(back.end(), part.begin(), part.end());
        }
        // The joined reads must come out as 1, 2, ... in order; the buffer size is printed when a
        // case fails.
        EXPECT_EQ(back, counting(back.size(), 1)) << c.bufsize;
        // iob_delete removes the file, so the next case opens chunks.bin afresh under the same
        // unit.
        iobuf(iob_delete, 40);
        EXPECT_FALSE(std::filesystem::exists("chunks.bin"));
    }
}

TEST(Iobuf, ReadingPastTheEndReportsAStatus) {
    const testing::scoped_work_dir dir;
    words w = counting(5, 1);
    // With no file name given, the unit's file is fort.77, as the check after close shows.
    iobuf(iob_open, 77);
    iobuf(iob_write, 77, w);
    iobuf(iob_rewind, 77);
    words back(8, -1);
    std::int32_t status = 0;
    // Asking for 8 words when only 5 were written gives a nonzero status; the 5 words are
    // delivered and the other 3 slots keep -1.
    iobuf(iob_read, 77, back, &status);
    EXPECT_NE(status, 0);
    EXPECT_EQ(back, (words{1, 2, 3, 4, 5, -1, -1, -1}));
    iobuf(iob_close, 77);
    // The rewind wrote the 5 buffered words as one pair, and the short read left the file as it
    // was.
    EXPECT_EQ(pair_counts(read_text_file("fort.77")), (std::vector<std::int32_t>{5}));
}

TEST(Iobuf, OpenRewindCloseLeavesFilesAsTheyWere) {
    const testing::scoped_work_dir dir;
    // Opening a new name creates an empty file, and a rewind with nothing written adds no pair.
    // Opening an existing file does not truncate it.
    iobuf(iob_open, 3, std::nullopt, nullptr, std::nullopt, "new.bin");
    iobuf(iob_rewind, 3);
    iobuf(iob_close, 3);
    EXPECT_EQ(read_text_file("new.bin"), "");
    testing::write_text_file("old.bin", "unchanged");
    iobuf(iob_open, 3, std::nullopt, nullptr, std::nullopt, "old.bin");
    iobuf(iob_rewind, 3);
    iobuf(iob_close, 3);
    EXPECT_EQ(read_text_file("old.bin"), "unchanged");
}

TEST(Iobuf, WritingOverAnExistingFileEndsItAfterTheLastPair) {
    const testing::scoped_work_dir dir;
    testing::write_text_file("over.bin", std::string(500, 'x'));
    words two = counting(2, 7);
    // The 500-byte file is written from its start; after the rewind writes one pair of 2 words,
    // the file ends at 20 + 8 = 28 bytes.
    iobuf(iob_open, 3, std::nullopt, nullptr, 4, "over.bin");
    iobuf(iob_write, 3, two);
    iobuf(iob_rewind, 3);
    iobuf(iob_close, 3);
    const std::string bytes = read_text_file("over.bin");
    EXPECT_EQ(bytes.size(), 28u);
    EXPECT_EQ(pair_counts(bytes), (std::vector<std::int32_t>{2}));
}

TEST(Iobuf, LongerRecordsThanTheBufferAreRefused) {
    const testing::scoped_work_dir dir;
    words w = counting(8, 1);
    // With a 4-word buffer, the 8 words go out as two full pairs of 4, leaving nothing buffered at
    // close.
    iobuf(iob_open, 9, std::nullopt, nullptr, 4, "wide.bin");
    iobuf(iob_write, 9, w);
    iobuf(iob_close, 9);
    iobuf(iob_open, 9, std::nullopt, nullptr, 3, "wide.bin");  // a smaller buffer than the records
    words back(2, -1);
    std::int32_t status = 0;
    iobuf(iob_read, 9, back, &status);
    // Each 4-word pair exceeds the 3-word buffer, so the read reports iob_record_too_long and
    // leaves back untouched.
    EXPECT_EQ(status, iob_record_too_long);
    EXPECT_EQ(back, (words{-1, -1}));
    iobuf(iob_read, 9, back, &status);  // the next pair is tried
    EXPECT_EQ(status, iob_record_too_long);
    // Once both pairs are refused, the end of the file gives another nonzero status.
    iobuf(iob_read, 9, back, &status);
    EXPECT_NE(status, 0);
    iobuf(iob_close, 9);
}

TEST(Iobuf, RealVectorsTravelBitForBit) {
    const testing::scoped_work_dir dir;
    std::vector<double> values = {1.5, -0.0, 1e-300};
    iobuf(iob_open, 20, std::nullopt, nullptr, 4, "reals.bin");
    // Three doubles are six words: a 4-word pair written on the fill and a 2-word pair written by
    // the rewind.
    iobuf_real8_vector(iob_write, 20, values);
    iobuf(iob_rewind, 20);
    std::vector<double> back(4, 9.0);
    std::int32_t status = 0;
    // Four doubles are eight words, but only six exist.
    iobuf_real8_vector(iob_read, 20, back, &status);
    EXPECT_NE(status, 0);  // only three doubles were written
    // -0.0 compares equal to 0.0, so its sign is checked through the bit pattern.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(back[1]), std::bit_cast<std::uint64_t>(-0.0));
    EXPECT_EQ(back[0], 1.5);
    EXPECT_EQ(back[2], 1e-300);
    EXPECT_EQ(back[3], 9.0);
    iobuf(iob_close, 20);
    EXPECT_EQ(pair_counts(read_text_file("reals.bin")), (std::vector<std::int32_t>{4, 2}));

    words ints = {7, 8};
    // The vector forms accept only iob_write and iob_read; any other operation prints a notice and
    // opens nothing, so fort.21 never appears.
    EXPECT_EQ(capture_stdout([&] { iobuf_int_vector(iob_open, 21, ints); }),
              " IOBUF with present integer vector limited to iob_write and iob_read operations\n");
    EXPECT_EQ(capture_stdout([&] { iobuf_real8_vector(iob_rewind, 21, values); }),
              " IOBUF with present real8 vector limited to iob_write and iob_read operations\n");
    EXPECT_FALSE(std::filesystem::exists("fort.21"));
}

TEST(Iobuf, MisuseMessages) {
    const testing::scoped_work_dir dir;
    words w = {1};
    // Unit numbers must lie in 1 to 89999; both 90000 and 0 get the same message.
    EXPECT_EQ(capture_stdout([&] { iobuf(iob_open, 90000); }),
              " iobuf: un=        90000  must be > 0 and <        90000\n");
    EXPECT_EQ(capture_stdout([&] { iobuf(iob_rewind, 0); }), " iobuf: un=            0  must be > 0 and <        90000\n");
    // Reading from an unopened unit only prints. Writing to one, or passing an unknown operation
    // code such as 9, also stops.
    EXPECT_EQ(capture_stdout([&] { iobuf(iob_read, 33, w); }), " iobuf: unit           33  not opened\n");
    EXPECT_EQ(expect_stop([&] { iobuf(iob_write, 33, w); }),
              " iobuf: unit           33  not opened\n iobuf: unit not opened:          33\n");
    EXPECT_EQ(expect_stop([&] { iobuf(9, 33); }),
              " iobuf: unit           33  not opened\n"
              " iobuf: parameter should be one of: iob_open, iob_write, iob_rewind, iob_read\n"
              "         iob_close or iob_delete\n");
    iobuf(iob_open, 33, std::nullopt, nullptr, std::nullopt, "x.bin");
    // On an opened unit, a write with no data vector prints a notice and returns.
    EXPECT_EQ(capture_stdout([&] { iobuf(iob_write, 33); }), " iobuff: data variable missing\n");
    iobuf(iob_close, 33);
    // Unit 6 is refused. bufsize 0 is refused too and leaves unit 34 unopened, which the close
    // after it confirms.
    EXPECT_EQ(capture_stdout([&] { iobuf(iob_open, 6); }), " iobuf: unit            6  is standard input or output\n");
    EXPECT_EQ(capture_stdout([&] { iobuf(iob_open, 34, std::nullopt, nullptr, 0); }),
              " iobuf: bufsize must be at least 1:           0\n");
    EXPECT_EQ(capture_stdout([&] { iobuf(iob_close, 34); }), " iobuf: unit           34  not opened\n");
}

}  // namespace
}  // namespace tallix::utilities
