/*
 * Tests unformatted sequential records on unit 70, checked against the exact bytes in the file.
 * Each record is framed by a 4-byte little-endian length before and after its data, and a record
 * longer than the subrecord limit is split into subrecords whose length signs mark continuation.
 * The limit is process-wide state: several tests lower it and TearDown puts it back. Reads cover
 * parts that span subrecords, short and long reads, backspace, skip, rewind, truncation on write,
 * malformed framing and mixing record and line transfers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "platform/units.h"
#include "support/testing.h"

namespace tallix {
namespace {

using testing::read_text_file;
using testing::write_text_file;

// Every fixture test opens this unit on r.bin in SetUp; the last test uses unit 71 as a separate,
// unconnected unit.
constexpr int unit = 70;

// Little-endian 4-byte length as stored around a subrecord.
std::string marker(std::int32_t v) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(static_cast<std::uint32_t>(v) >> (8 * i));
    return out;
}

// Each byte holds its own index, so a byte that lands in the wrong subrecord shows up when the
// file is compared.
std::vector<std::byte> bytes_0_to(std::size_t n) {
    std::vector<std::byte> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::byte>(i);
    return v;
}

// Lets a byte vector be compared with the file contents that read_text_file returns as a string.
std::string as_string(const std::vector<std::byte>& v) {
    return std::string(reinterpret_cast<const char*>(v.data()), v.size());
}

class Records : public ::testing::Test {
protected:
    // Members are constructed before SetUp runs, so dir_ exists when r.bin is opened. The replace
    // status starts each test from an empty file.
    void SetUp() override {
        ASSERT_EQ(open_unit(unit, {.file = "r.bin", .form = file_form::unformatted, .status = file_status::replace}),
                  iostat_ok);
    }
    // The limit outlives a single test, so it is restored to the value that
    // NormalAndEmptyRecordsByteByByte expects.
    void TearDown() override { set_subrecord_limit(2147483639); }
    // Closing flushes the buffered records; the old status then requires the file to exist and
    // starts reading at its first record.
    void reopen() {
        close_unit(unit);
        ASSERT_EQ(open_unit(unit, {.file = "r.bin", .form = file_form::unformatted, .status = file_status::old}),
                  iostat_ok);
    }
    testing::scoped_work_dir dir_;
};

TEST_F(Records, NormalAndEmptyRecordsByteByByte) {
    const std::int32_t n = 7;
    const double x = 1.5;
    // One record of two parts holds 4 + 8 = 12 data bytes. The empty record below is two zero
    // lengths with nothing between them, which is the 8 zero bytes at the end of the expected
    // file.
    ASSERT_EQ(write_record(unit, {as_bytes_of(n), as_bytes_of(x)}), iostat_ok);
    ASSERT_EQ(write_record(unit, {}), iostat_ok);
    close_unit(unit);
    std::string x_bytes(8, '\0');
    std::memcpy(x_bytes.data(), &x, 8);
    // marker(7) doubles as the little-endian encoding of the int32 part.
    EXPECT_EQ(read_text_file("r.bin"), marker(12) + marker(7) + x_bytes + marker(12) + std::string(8, '\0'));
    // Confirms TearDown put back the default limit after the tests that lowered it.
    EXPECT_EQ(subrecord_limit(), 2147483639);
}

TEST_F(Records, EmptyPartsWithoutStorage) {
    // An empty vector's data() may be null: the transfers of no bytes pass
    // nothing to the copies.
    std::vector<double> none;
    ASSERT_EQ(write_record(unit, {as_bytes_of(none)}), iostat_ok);
    reopen();
    std::int64_t length = -1;
    // The optional third argument receives the whole record's length in bytes, 0 here.
    EXPECT_EQ(read_record(unit, {as_writable_bytes_of(none)}, &length), iostat_ok);
    EXPECT_EQ(length, 0);
    close_unit(unit);
    ASSERT_EQ(open_unit(unit, {.file = "s.bin", .form = file_form::unformatted, .access = file_access::stream,
                               .status = file_status::replace}),
              iostat_ok);
    EXPECT_EQ(stream_write(unit, as_bytes_of(none)), iostat_ok);
    // Reading zero bytes at position 1 of an empty stream file reports ok rather than end of file.
    EXPECT_EQ(stream_read(unit, as_writable_bytes_of(none), 1), iostat_ok);
}

TEST_F(Records, LongRecordsAreSplitIntoSubrecordsWithTheSignRules) {
    // lengths holds pairs of leading and trailing lengths. A negative leading length means more
    // subrecords follow; a negative trailing length means a subrecord came before. With limit 4,
    // 10 bytes give (-4, 4), (-4, -4), (2, -2). 8 bytes give exactly two full subrecords and no
    // empty third one. 4 bytes fit in one.
    struct Case { std::size_t size; std::int64_t limit; std::vector<std::int32_t> lengths; };
    // One entry per subrecord: its leading and trailing lengths.
    const Case cases[] = {
        {4, 4, {4, 4}},
        {5, 4, {-4, 4, 1, -1}},
        {10, 4, {-4, 4, -4, -4, 2, -2}},
        {8, 4, {-4, 4, 4, -4}},
        {3, 4, {3, 3}},
    };
    for (const Case& c : cases) {
        set_subrecord_limit(c.limit);
        ASSERT_EQ(open_unit(unit, {.file = "s.bin", .form = file_form::unformatted, .status = file_status::replace}),
                  iostat_ok);
        const auto data = bytes_0_to(c.size);
        ASSERT_EQ(write_record(unit, {as_bytes_of(data)}), iostat_ok);
        close_unit(unit);
        std::string expected;
        std::size_t at = 0;
        // The magnitude of each leading length says how many data bytes to take next from the
        // original data.
        for (std::size_t s = 0; s < c.lengths.size(); s += 2) {
            const auto len = static_cast<std::size_t>(std::abs(c.lengths[s]));
            expected += marker(c.lengths[s]) + as_string(data).substr(at, len) + marker(c.lengths[s + 1]);
            at += len;
        }
        EXPECT_EQ(read_text_file("s.bin"), expected) << "size " << c.size;

        ASSERT_EQ(open_unit(unit, {.file = "s.bin", .form = file_form::unformatted, .status = file_status::old}),
                  iostat_ok);
        std::vector<std::byte> back;
        // Reading into a whole vector joins the subrecords back into one record; the next read
        // finds end of file.
        ASSERT_EQ(read_record(unit, back), iostat_ok);
        EXPECT_EQ(back, data);
        EXPECT_EQ(read_record(unit, back), iostat_end);
        close_unit(unit);
    }
}

TEST_F(Records, PartsReadAcrossSubrecordsShortReadsSkipTheRestLongReadsFail) {
    // With a limit of 6, the first and third records (20 bytes) become subrecords of 6, 6, 6 and
    // 2, and the second (8 bytes) becomes 6 and 2. The reads below therefore cross subrecord
    // boundaries.
    set_subrecord_limit(6);
    std::vector<std::int32_t> first(5);
    std::iota(first.begin(), first.end(), 1);
    const std::int64_t second = 42;
    ASSERT_EQ(write_record(unit, {as_bytes_of(first)}), iostat_ok);
    ASSERT_EQ(write_record(unit, {as_bytes_of(second)}), iostat_ok);
    ASSERT_EQ(write_record(unit, {as_bytes_of(first)}), iostat_ok);
    reopen();

    std::int32_t a = 0;
    std::vector<std::int32_t> rest(3);
    // 4 + 12 bytes are read from a 20-byte record; the fifth integer is skipped, so the next read
    // starts at the second record.
    ASSERT_EQ(read_record(unit, {as_writable_bytes_of(a), as_writable_bytes_of(rest)}), iostat_ok);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(rest, (std::vector<std::int32_t>{2, 3, 4}));
    std::int64_t b = 0, beyond = -1;
    // The second record has 8 bytes but 16 are requested: b is filled before the short-record
    // status is returned.
    ASSERT_EQ(read_record(unit, {as_writable_bytes_of(b), as_writable_bytes_of(beyond)}), iostat_short_record);
    EXPECT_EQ(b, 42);
    std::vector<std::int32_t> again(5);
    ASSERT_EQ(read_record(unit, {as_writable_bytes_of(again)}), iostat_ok);  // the failed read took its record
    EXPECT_EQ(again, first);

    // One backspace steps over all four subrecords of the last record, and the reported length is
    // the whole 20 bytes, not the 4 bytes read.
    ASSERT_EQ(backspace_unit(unit), iostat_ok);
    std::int64_t length = -1;
    ASSERT_EQ(read_record(unit, {as_writable_bytes_of(a)}, &length), iostat_ok);  // over its subrecords
    EXPECT_EQ(length, 20);

    ASSERT_EQ(backspace_unit(unit), iostat_ok);
    ASSERT_EQ(backspace_unit(unit), iostat_ok);
    ASSERT_EQ(read_record(unit, {as_writable_bytes_of(b)}), iostat_ok);
    EXPECT_EQ(b, 42);
    ASSERT_EQ(rewind_unit(unit), iostat_ok);
    // Skipping moves past whole records without any parts to fill; a skip at the end returns end
    // of file and leaves the unit at its end.
    ASSERT_EQ(skip_record(unit), iostat_ok);
    ASSERT_EQ(skip_record(unit), iostat_ok);
    std::vector<std::byte> whole;
    ASSERT_EQ(read_record(unit, whole), iostat_ok);
    EXPECT_EQ(whole.size(), 20u);
    EXPECT_EQ(skip_record(unit), iostat_end);
    EXPECT_TRUE(at_end_of_file(unit));
}

TEST_F(Records, WritingEndsTheFileAfterTheLastRecord) {
    for (std::int32_t i = 0; i < 3; ++i) ASSERT_EQ(write_record(unit, {as_bytes_of(i)}), iostat_ok);
    ASSERT_EQ(rewind_unit(unit), iostat_ok);
    std::int32_t v = 0;
    ASSERT_EQ(read_record(unit, {as_writable_bytes_of(v)}), iostat_ok);
    const std::int32_t replaced = 9;
    // Writing after the first record replaces the second and drops everything after it: two
    // records of 4 + 4 + 4 bytes give 24.
    ASSERT_EQ(write_record(unit, {as_bytes_of(replaced)}), iostat_ok);
    close_unit(unit);
    EXPECT_EQ(inquire_file("r.bin").size, 24);
}

// Each case is malformed framing. A read must return a positive error status, and must not
// allocate or fill a record of the claimed size. -0x7fffffff - 1 is the most negative int32, a
// continued subrecord of 2^31 bytes.
TEST_F(Records, ImpossibleLengthsAreErrorsNotAllocations) {
    close_unit(unit);
    const struct { const char* what; std::string bytes; } cases[] = {
        {"length past the end", marker(0x7ffffff0) + "abcd" + marker(4)},
        {"huge continued length", marker(-0x7fffffff - 1) + "abcd"},
        {"trailing length differs", marker(4) + "abcd" + marker(5)},
        {"trailing sign wrong", marker(4) + "abcd" + marker(-4)},
        {"cut inside a length", std::string("\x04\x00", 2)},
        {"cut inside the data", marker(8) + "abcd"},
    };
    for (const auto& c : cases) {
        write_text_file("bad.bin", c.bytes);
        ASSERT_EQ(open_unit(unit, {.file = "bad.bin", .form = file_form::unformatted, .status = file_status::old}),
                  iostat_ok);
        std::vector<std::byte> record;
        const int r = read_record(unit, record);
        EXPECT_GT(r, 0) << c.what;
        // A record buffer under 1000 bytes shows that the claimed lengths of 0x7ffffff0 or 2^31
        // were not allocated.
        EXPECT_LT(record.size(), 1000u) << c.what;
        close_unit(unit);
    }
}

// Unit 70 is connected for unformatted records, so line transfers on it fail. The standard output
// unit is formatted, so a record transfer on it fails.
TEST_F(Records, FormattedAndUnformattedTransfersDoNotMix) {
    std::string line;
    EXPECT_GT(read_line(unit, line), 0);
    EXPECT_GT(write_line(unit, "text"), 0);
    const std::int32_t v = 1;
    EXPECT_GT(write_record(stdout_unit, {as_bytes_of(v)}), 0);
    // An unformatted transfer on an unconnected unit connects it unformatted.
    ASSERT_EQ(write_record(71, {as_bytes_of(v)}), iostat_ok);
    EXPECT_EQ(inquire_unit(71).form, file_form::unformatted);
    close_unit(71);
    // One int32 record: length 4, the value 1, length 4.
    EXPECT_EQ(read_text_file("fort.71"), marker(4) + marker(1) + marker(4));
}

}  // namespace
}  // namespace tallix
