// The .bed layout, its readers and its writer, on files written by the test
// from the documented layout.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "markers/bitwise_markers_core.h"
#include "markers/plink_files.h"
#include "packed_reference.h"
#include "platform/units.h"
#include "support/testing.h"

namespace tallix::markers {
namespace {

using testing::genotype_table;

// A .bed file open for byte reading, as a caller of the row readers holds it.
int open_bed_for_rows(const std::string& name) {
    // Unformatted stream access hands the row readers plain bytes with no record marks. The old
    // status means the open depends on the file already being there.
    return open_new_unit({.file = name,
                          .form = file_form::unformatted,
                          .access = file_access::stream,
                          .status = file_status::old,
                          .action = file_action::read});
}

// A SNP-major .bed file: 108, 27, mode, then per marker (samples-1)/4+1 bytes,
// sample k in bits 2((k-1) mod 4); pairs 00 = 0, 01 = missing, 10 = 1, 11 = 2.
std::vector<std::uint8_t> bed_bytes(const genotype_table& t, std::uint8_t mode = 1, std::int32_t drop_rows = 0) {
    // The two fixed bytes come first, then the mode byte. It is 1 unless a test asks for another,
    // as ind.bed below does with 0.
    std::vector<std::uint8_t> out = {108, 27, mode};
    // Bytes per marker row: 5 samples give 4/4+1 = 2 and 4 samples give 3/4+1 = 1, so a row never
    // carries a spare byte.
    const std::int32_t bytes = (t.animals - 1) / 4 + 1;
    // drop_rows leaves off the last marker rows, which makes the short files the readers must
    // refuse.
    for (std::int32_t m = 0; m < t.markers - drop_rows; ++m) {
        // Each row starts at zero, so the pairs past the last sample in its final byte stay 00.
        std::vector<std::uint8_t> row(static_cast<std::size_t>(bytes), 0);
        for (std::int32_t s = 0; s < t.animals; ++s) {
            const int g = t.at(m, s);
            // 0 goes to pair 00, 1 to 10 and 2 to 11. Anything else, the missing code 5 of the
            // tables, goes to 01.
            const int pair = g == 0 ? 0 : g == 1 ? 2 : g == 2 ? 3 : 1;
            // Sample s, counted from 0, lands in byte s/4 at bit 2(s mod 4): sample 5 goes to byte
            // 1, bits 2 and 3.
            row[s / 4] |= static_cast<std::uint8_t>(pair << (2 * (s % 4)));
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

TEST(BedLayout, CodeConversions) {
    std::uint8_t b = 0x1B;  // genotypes 2, 1, missing, 0 from the lowest pair
    // Each bed pair maps to a packed code: 11 (genotype 2) to 01, 10 (1) to 11, 01 (missing) to 00
    // and 00 (0) to 10. So 0x1B becomes pairs 01, 11, 00, 10 from the bottom, which is 0x8D, and
    // the reverse call restores 0x1B.
    bed_code_to_packed_8(b);
    EXPECT_EQ(b, 0x8D);
    packed_code_to_bed_8(b);
    EXPECT_EQ(b, 0x1B);
    std::uint8_t zero = 0, zero2 = 0;
    bed_code_to_packed_8(zero);
    packed_code_to_bed_8(zero2);
    // A zero bed byte is four genotypes 0, each packed as 10, giving 0xAA. A zero packed byte is
    // four missing values, each written as bed 01, giving 0x55.
    EXPECT_EQ(zero, 0xAA);
    EXPECT_EQ(zero2, 0x55);
    std::uint8_t s = 0b10'01'11'00;
    // The swap exchanges pairs 10 and 01 and leaves 11 and 00 where they are.
    swap_genotype_pairs_8(s);
    EXPECT_EQ(s, 0b01'10'11'00);
    // Wider words convert every byte alike.
    std::uint16_t w16 = 0x1B1B;
    std::uint32_t w32 = 0x001B1B00;
    std::uint64_t w64 = 0x1B0000000000001BULL;
    bed_code_to_packed_16(w16);
    bed_code_to_packed_32(w32);
    // In the 64-bit word each 0x1B byte is read as packed pairs 11, 10, 01, 00 and goes back to
    // bed pairs 10, 00, 11, 01, which is 0x72. Each zero byte becomes 0x55.
    packed_code_to_bed_64(w64);
    EXPECT_EQ(w16, 0x8D8D);
    EXPECT_EQ(w32, 0xAA8D8DAAU);
    EXPECT_EQ(w64, 0x7255555555555572ULL);
}

TEST(BedLayout, Sizes) {
    // With true, the first count gives the rows and the second, four to a byte, gives the bytes of
    // each row; with false the roles swap. So 10 rows of 3 bytes plus the 3 header bytes make 33,
    // and 9 rows of 3 bytes plus 3 make 30.
    EXPECT_EQ(bed_bytes_per_row(10, 9, true), 3);
    EXPECT_EQ(bed_file_size(10, 9, true), 33);
    EXPECT_EQ(bed_bytes_per_row(10, 9, false), 3);
    EXPECT_EQ(bed_file_size(10, 9, false), 30);
    // With zero per row the count is (0-1)/4+1, and integer division toward zero makes that 1.
    EXPECT_EQ(bed_bytes_per_row8(0, 0, true), 1);
    // 800000 rows of 1000000/4 = 250000 bytes, plus 3, needs 64 bits. The 32-bit form below
    // returns only the low 32 bits of the same total.
    EXPECT_EQ(bed_file_size8(800000, 1000000, true), 200000000003LL);
    EXPECT_EQ(bed_file_size(800000, 1000000, true), static_cast<std::int32_t>(200000000003LL & 0xFFFFFFFF));
}

TEST(BedHeader, Cases) {
    const tallix::testing::scoped_work_dir dir;
    struct row {
        std::vector<std::uint8_t> bytes;
        std::int32_t status;
        bool snp_major;
        std::int64_t size;
    };
    // Columns are file bytes, status, snp_major and size. A header with no data gives status 2, a
    // good header with data gives 0, and mode 0 reads as not SNP-major. Unknown mode 2 gives 5
    // with snp_major left true, and a wrong fixed byte in either place gives 4. The size is the
    // byte count in every case.
    const std::vector<row> rows = {
        {{108, 27, 1}, 2, true, 3},    {{108, 27, 1, 0}, 0, true, 4}, {{108, 27, 0, 0}, 0, false, 4},
        {{108, 27, 2, 0}, 5, true, 4}, {{107, 27, 1, 0}, 4, true, 4}, {{108, 28, 1, 0, 0}, 4, true, 5},
    };
    for (const row& r : rows) {
        testing::write_file_bytes("x.bed", r.bytes);
        // The outputs start away from their expected values, so a pass shows that the call set
        // each of them.
        bool snp_major = !r.snp_major;
        std::int64_t size = -1;
        std::int32_t status = -9;
        check_bed_header("x.bed", snp_major, size, status);
        EXPECT_EQ(status, r.status) << r.bytes.size();
        EXPECT_EQ(snp_major, r.snp_major) << r.bytes.size();
        EXPECT_EQ(size, r.size);
    }
    bool snp_major = false;
    std::int64_t size = -1;
    std::int32_t status = -9;
    // A missing file gets the same status 2 as a header-only file, with size 0 and snp_major set
    // true.
    check_bed_header("missing.bed", snp_major, size, status);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(size, 0);
    EXPECT_TRUE(snp_major);
}

TEST(BedRows, DecodedRowAndPackedRow) {
    const tallix::testing::scoped_work_dir dir;
    // Two rows of two bytes for five samples. 0x1B holds 2, 1, missing, 0, and 0x02 holds genotype
    // 1 in its low pair with zero padding above.
    testing::write_file_bytes("r.bed", {108, 27, 1, 0x1B, 0x02, 0x1B, 0x02});
    const int unit = open_bed_for_rows("r.bed");
    skip_bed_header(unit);
    std::vector<std::int8_t> g(5, 9);
    std::int32_t status = 9;
    // A zero sample count gives -2 without consuming bytes: the next two reads still find both
    // rows, and only the third meets the end with -1.
    read_bed_snp_row(unit, 0, g, status);
    EXPECT_EQ(status, -2);
    read_bed_snp_row(unit, 5, g, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(g, (std::vector<std::int8_t>{2, 1, 5, 0, 1}));
    std::vector<std::uint8_t> row(2, 0);
    // The packed reader converts the second row. 0x1B becomes 0x8D, and 0x02 becomes 11 for the
    // genotype 1 then 10 for each padding pair, giving 0xAB.
    read_bed_row_pack8(unit, 5, row, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(row, (std::vector<std::uint8_t>{0x8D, 0xAB})) << "the pairs after the last sample read 10";
    read_bed_snp_row(unit, 5, g, status);
    EXPECT_EQ(status, -1);
    close_unit(unit);
}

// Routes to the 32- or 64-bit reader by word size, so one check serves both widths.
template <packed_word W>
void read_packed(const std::string& file, std::int32_t markers, std::int32_t samples, char orientation, char code,
                 dense::matrix<W>& m, std::int32_t& status, std::span<const std::int32_t> map = {}) {
    if constexpr (sizeof(W) == 4)
        read_bed_pack32(file, markers, samples, orientation, code, m, status, map);
    else
        read_bed_pack64(file, markers, samples, orientation, code, m, status, map);
}

template <packed_word W>
void check_packed_read(const genotype_table& t, const std::vector<std::int32_t>& map) {
    testing::write_file_bytes("g.bed", bed_bytes(t));
    // One spare word row and one spare column are filled with a pattern. The reader must write
    // only the words the markers need, which is checked below on the spare row.
    dense::matrix<W> m(words_for<W>(t.markers) + 1, t.animals + 1, static_cast<W>(0x5A5A5A5A5A5A5A5AULL));
    std::int32_t status = -9;
    read_packed<W>("g.bed", t.markers, t.animals, 'T', 'P', m, status, map);
    ASSERT_EQ(status, 0);
    const auto expected = testing::pack_table<W>(t);
    for (std::int32_t s = 0; s < t.animals; ++s) {
        // A map gives each sample a 1-based destination column, so {3, 1, 2} puts the first sample
        // in column 2.
        const std::int64_t c = map.empty() ? s : map[s] - 1;
        for (std::int64_t w = 0; w < expected.rows(); ++w)
            ASSERT_EQ(m(w, c), expected(w, s)) << t.markers << "x" << t.animals << " sample " << s << " word " << w;
    }
    EXPECT_EQ(m(expected.rows(), 0), static_cast<W>(0x5A5A5A5A5A5A5A5AULL)) << "rows past the markers untouched";
}

TEST(BedReaders, PackedReadsGiveThePackedGenotypes) {
    const tallix::testing::scoped_work_dir dir;
    struct shape {
        std::int32_t markers, samples;
    };
    // The last shape spans several batches of blocks and several groups of 256
    // samples.
    for (const shape s : {shape{17, 3}, {1, 1}, {16, 4}, {33, 37}, {100, 70}, {64, 33}, {601, 590}}) {
        // The seed depends on the sample count, so each shape gets its own genotypes.
        const auto t = testing::random_genotypes(s.markers, s.samples, 0.15, 70 + static_cast<unsigned>(s.samples));
        check_packed_read<std::uint32_t>(t, {});
        check_packed_read<std::uint64_t>(t, {});
    }
    const auto t = testing::random_genotypes(17, 3, 0.15, 3);
    check_packed_read<std::uint32_t>(t, {3, 1, 2});
    check_packed_read<std::uint64_t>(t, {3, 1, 2});
}

TEST(BedReaders, Int8ReadsInEveryForm) {
    const tallix::testing::scoped_work_dir dir;
    for (const auto& [markers, samples] : std::vector<std::pair<std::int32_t, std::int32_t>>{{11, 6}, {1030, 300}}) {
        const auto t = testing::random_genotypes(markers, samples, 0.2, 12);
        testing::write_file_bytes("g.bed", bed_bytes(t));
        std::int32_t status = -9;
        // Bytes of four markers per sample for the packed form: 11 markers need 3 and 1030 need
        // 258.
        const std::int32_t words = (markers - 1) / 4 + 1;
        dense::matrix<std::int8_t> by_marker(markers, samples), by_sample(samples, markers), packed(words, samples);
        // T with X gives decoded genotypes, markers by samples. n with x gives the same values
        // samples by markers, and t with n packs four markers to a byte as pack_table lays them;
        // lower case letters are accepted.
        read_bed_int8("g.bed", markers, samples, 'T', 'X', by_marker, status);
        EXPECT_EQ(status, 0);
        read_bed_int8("g.bed", markers, samples, 'n', 'x', by_sample, status);
        EXPECT_EQ(status, 0);
        read_bed_int8("g.bed", markers, samples, 't', 'n', packed, status);
        EXPECT_EQ(status, 0);
        const auto expected = testing::pack_table<std::uint8_t>(t);
        for (std::int32_t s = 0; s < samples; ++s) {
            for (std::int32_t m = 0; m < markers; ++m) {
                ASSERT_EQ(by_marker(m, s), t.at(m, s));
                ASSERT_EQ(by_sample(s, m), t.at(m, s));
            }
            for (std::int32_t w = 0; w < words; ++w)
                ASSERT_EQ(static_cast<std::uint8_t>(packed(w, s)), expected(w, s)) << markers << "x" << samples;
        }
    }
}

TEST(BedReaders, Refusals) {
    const tallix::testing::scoped_work_dir dir;
    // No missing values, 17 markers of 3 samples, one byte per row.
    const auto t = testing::random_genotypes(17, 3, 0.0, 3);
    testing::write_file_bytes("g.bed", bed_bytes(t));
    // ind.bed has mode byte 0, short.bed lacks its last marker row, and bad.bed carries mode 7
    // with one data byte.
    testing::write_file_bytes("ind.bed", bed_bytes(t, 0));
    testing::write_file_bytes("short.bed", bed_bytes(t, 1, 1));
    testing::write_file_bytes("bad.bed", {108, 27, 7, 0});
    struct row {
        std::string file;
        char orientation, code;
        std::int64_t rows, cols;
        std::vector<std::int32_t> map;
        std::int32_t status;
    };
    // 17 markers at 16 per 32-bit word need 2 word rows and 3 samples need 3 columns. So 1 row, 2
    // columns, a map entry above 3 or a map entry below 1 each give 6. X and N are letters this
    // reader refuses with -2, while C and Q give -1. Mode 0 gives -2, a short file 8, mode 7 gives
    // 5 and a missing file 2.
    const std::vector<row> rows = {
        {"g.bed", 'T', 'X', 2, 3, {}, -2},       {"g.bed", 'T', 'C', 2, 3, {}, -1},
        {"g.bed", 'N', 'P', 2, 3, {}, -2},       {"g.bed", 'Q', 'P', 2, 3, {}, -1},
        {"g.bed", 'T', 'P', 1, 3, {}, 6},        {"g.bed", 'T', 'P', 2, 2, {}, 6},
        {"g.bed", 'T', 'P', 2, 3, {1, 4, 2}, 6}, {"g.bed", 'T', 'P', 2, 3, {0, 1, 2}, 6},
        {"ind.bed", 'T', 'P', 2, 3, {}, -2},     {"short.bed", 'T', 'P', 2, 3, {}, 8},
        {"bad.bed", 'T', 'P', 2, 3, {}, 5},      {"none.bed", 'T', 'P', 2, 3, {}, 2},
    };
    for (const row& r : rows) {
        dense::matrix<std::uint32_t> m(r.rows, r.cols, 7);
        std::int32_t status = -9;
        read_bed_pack32(r.file, 17, 3, r.orientation, r.code, m, status, r.map);
        EXPECT_EQ(status, r.status) << r.file << " " << r.orientation << r.code << " " << r.rows << "x" << r.cols;
        // Every refusal leaves the matrix as it was, all 7s.
        EXPECT_EQ(m, (dense::matrix<std::uint32_t>(r.rows, r.cols, 7))) << r.file << " " << r.orientation << r.code;
    }
    dense::matrix<std::int8_t> small(10, 3), decoded(17, 3);
    std::int32_t status = -9;
    // The decoded form needs 17 rows, so 10 rows are refused with 6. N with P is refused by this
    // reader with -2.
    read_bed_int8("g.bed", 17, 3, 'T', 'X', small, status);
    EXPECT_EQ(status, 6);
    read_bed_int8("g.bed", 17, 3, 'N', 'P', small, status);
    EXPECT_EQ(status, -2);
    // Here the decoded form reads row by row and stops with 7 at the absent last row. The next
    // test shows the packed forms refusing the same file with 8 before reading.
    read_bed_int8("short.bed", 17, 3, 'T', 'X', decoded, status);
    EXPECT_EQ(status, 7);
    EXPECT_EQ(decoded(15, 2), t.at(15, 2)) << "the rows before the failing one are stored";
}

// A file one row short of the markers is refused by its size before any
// row is read, whatever its length: the packed matrices keep what they held.
TEST(BedReaders, AShortFileIsRefusedBeforeAnyRead) {
    const tallix::testing::scoped_work_dir dir;
    const auto t = testing::random_genotypes(601, 590, 0.1, 5);
    testing::write_file_bytes("short.bed", bed_bytes(t, 1, 1));
    std::int32_t status = -9;
    // 601 markers need 38 words of 16, 19 words of 32 and 151 bytes of four. Each matrix is sized
    // to fit, so only the file's size can refuse it.
    dense::matrix<std::uint32_t> m32(38, 590, 7);
    read_bed_pack32("short.bed", 601, 590, 'T', 'P', m32, status);
    EXPECT_EQ(status, 8);
    EXPECT_EQ(m32, (dense::matrix<std::uint32_t>(38, 590, 7)));
    dense::matrix<std::uint64_t> m64(19, 590, 7);
    read_bed_pack64("short.bed", 601, 590, 't', 'p', m64, status, std::vector<std::int32_t>(590, 1));
    EXPECT_EQ(status, 8);
    EXPECT_EQ(m64, (dense::matrix<std::uint64_t>(19, 590, 7)));
    dense::matrix<std::int8_t> m8(151, 590, 7);
    read_bed_int8("short.bed", 601, 590, 'T', 'N', m8, status);
    EXPECT_EQ(status, 8);
    EXPECT_EQ(m8, (dense::matrix<std::int8_t>(151, 590, 7)));
}

TEST(BedConverters, StatusesOfTheirOwn) {
    const tallix::testing::scoped_work_dir dir;
    const auto t = testing::random_genotypes(17, 3, 0.0, 3);
    testing::write_file_bytes("g.bed", bed_bytes(t));
    const int unit = open_bed_for_rows("g.bed");
    skip_bed_header(unit);
    // m has 3 columns for the 3 samples; small has only 2.
    dense::matrix<std::uint64_t> m(1, 3), small(1, 2);
    std::int32_t status = 9;
    // The arguments are the sample count, then the marker count; zero samples gives -2.
    bed_rows_to_pack64(unit, 0, 17, m, status);
    EXPECT_EQ(status, -2);
    // Three samples mapped into a 2-column matrix give -4.
    bed_rows_to_pack64_mapped(unit, 3, 17, small, status, std::vector<std::int32_t>{1, 2, 3});
    EXPECT_EQ(status, -4);
    bed_rows_to_pack64(unit, 3, 18, m, status);
    EXPECT_EQ(status, -3) << "one row more than the file holds";
    close_unit(unit);
}

TEST(BedWriter, WritesTheDocumentedBytesAndReadsBack) {
    const tallix::testing::scoped_work_dir dir;
    // Four samples holding genotypes 0, 1, 2 and missing at marker 1.
    dense::matrix<std::uint32_t> four(1, 4);
    // Packed codes 10, 11, 01 and 00 hold 0, 1, 2 and missing, which the writer turns into bed
    // pairs 00, 10, 11 and 01. Read from the bottom, that byte is 01111000, which is 0x78.
    four(0, 0) = 0b10, four(0, 1) = 0b11, four(0, 2) = 0b01, four(0, 3) = 0b00;
    std::int32_t status = -9;
    write_bed_pack32(1, 4, four, true, "four.bed", status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(testing::read_file_bytes("four.bed"), (std::vector<std::uint8_t>{108, 27, 1, 0x78}));

    for (const auto& [markers, samples] : std::vector<std::pair<int, int>>{{17, 5}, {32, 33}, {50, 70}, {1, 1}}) {
        const auto t = testing::random_genotypes(markers, samples, 0.2, 90 + static_cast<unsigned>(samples));
        const auto m = testing::pack_table<std::uint32_t>(t);
        // The writer refuses a file that already exists with status 1, so each round removes the
        // previous one.
        std::filesystem::remove("w.bed");
        write_bed_pack32(markers, samples, m, true, "w.bed", status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(testing::read_file_bytes("w.bed"), bed_bytes(t)) << markers << "x" << samples;
    }
    // The last round, 1 marker of 1 sample, leaves the 3 header bytes and one data byte.
    EXPECT_EQ(testing::read_file_bytes("w.bed").size(), 4U);

    // A word row without samples gives rows without genotype pairs, and only
    // the rows asked for.
    for (const std::int32_t samples : {0, -1, -2}) {
        dense::matrix<std::uint8_t> rows(1, 16, 0x77);
        // For 0, -1 and -2 samples the row length (samples-1)/4+1 is still 1 byte, written as 0,
        // while the next entry keeps 0x77.
        pack32_words_to_bed_rows(samples, {}, 1, rows);
        EXPECT_EQ(rows(0, 0), 0) << samples;
        EXPECT_EQ(rows(0, 1), 0x77) << samples;
    }
}

TEST(BedWriter, Refusals) {
    const tallix::testing::scoped_work_dir dir;
    // m holds 17 markers of 5 samples, which is 2 word rows.
    const auto m = testing::pack_table<std::uint32_t>(testing::random_genotypes(17, 5, 0.0, 1));
    tallix::testing::write_text_file("old.bed", "keep");
    struct row {
        std::string file;
        std::int32_t markers, samples;
        bool snp_major;
        std::int32_t status;
    };
    // An existing file gives 1 and keeps its contents, and snp_major false gives 4. 33 markers
    // needing 3 word rows, or 6 samples against 5 columns, give 5. A path in a missing directory
    // gives 3.
    for (const row& r : {row{"old.bed", 17, 5, true, 1}, row{"a.bed", 17, 5, false, 4}, row{"b.bed", 33, 5, true, 5},
                         row{"c.bed", 17, 6, true, 5}, row{"no/such/dir.bed", 17, 5, true, 3}}) {
        std::int32_t status = -9;
        write_bed_pack32(r.markers, r.samples, m, r.snp_major, r.file, status);
        EXPECT_EQ(status, r.status) << r.file;
        // Apart from old.bed, no refused call leaves a file behind.
        if (r.file != "old.bed") {
            EXPECT_FALSE(std::filesystem::exists(r.file)) << r.file;
        }
    }
    EXPECT_EQ(tallix::testing::read_text_file("old.bed"), "keep");
}

// A file that cannot be written whole (the disk full) is reported and
// removed, never left as a shorter .bed file.
TEST(BedWriter, AFailedWriteLeavesNoFile) {
    const tallix::testing::scoped_work_dir dir;
    const auto m = testing::pack_table<std::uint32_t>(testing::random_genotypes(200, 50, 0.0, 1));
    std::int32_t status = -9;
    {
        // The 1000-byte limit is below the 3 + 200 * 13 = 2603 bytes the file needs, so writing
        // fails partway.
        const testing::file_size_limit limit(1000);
        write_bed_pack32(200, 50, m, true, "full.bed", status);
    }
    // The failed write reports 3, the same status as an unopenable path, and the partial file is
    // removed.
    EXPECT_EQ(status, 3);
    EXPECT_FALSE(std::filesystem::exists("full.bed"));
}

TEST(PlaceholderFiles, Lines) {
    const tallix::testing::scoped_work_dir dir;
    tallix::testing::write_text_file("a.fam", "old content that is longer\n");
    // Zero samples truncates the old content to nothing.
    write_placeholder_fam(0, "a.fam");
    EXPECT_EQ(tallix::testing::read_text_file("a.fam"), "");
    write_placeholder_fam(3, "a.fam");
    // Each line is family 1, the sample number and four zeros, with every field followed by a
    // space.
    EXPECT_EQ(tallix::testing::read_text_file("a.fam"), "1 1 0 0 0 0 \n1 2 0 0 0 0 \n1 3 0 0 0 0 \n");
    write_placeholder_bim(12, "a.bim");
    const std::string bim = tallix::testing::read_text_file("a.bim");
    // Searching back from just before the final newline finds the end of the second-to-last line,
    // so the substring is the last line, for marker 12.
    EXPECT_EQ(bim.substr(bim.rfind('\n', bim.size() - 2) + 1), "0 snp12 0 12 C A\n");
    write_placeholder_map(2, "a.map");
    EXPECT_EQ(tallix::testing::read_text_file("a.map"), "0 snp1 0 1\n0 snp2 0 2\n");
    // expect_stop captures what the stopping call prints; an unopenable path stops with the
    // cannot-open message.
    const std::string out = tallix::testing::expect_stop([] { write_placeholder_bim(1, "no/such/dir.bim"); });
    EXPECT_EQ(out, "ERROR: write_placeholder_bim: cannot open file no/such/dir.bim\n");
    const std::string full = tallix::testing::expect_stop([] {
        // 50 lines of 13 characters go far over the 100-byte limit, so the writes fail with a
        // message that differs from the open failure.
        const testing::file_size_limit limit(100);
        write_placeholder_fam(50, "full.fam");
    });
    EXPECT_EQ(full, "ERROR: write_placeholder_fam: cannot write file full.fam\n");
}

TEST(PlinkFreeUnit, SearchesFromSevenTo1000) {
    const tallix::testing::scoped_work_dir dir;
    // The lowest unit number that is not open, which is at least 7.
    const std::int32_t first = plink_free_unit();
    ASSERT_GE(first, 7);
    ASSERT_EQ(open_unit(first, {.file = "u1"}), 0);
    ASSERT_EQ(open_unit(first + 1, {.file = "u2"}), 0);
    // With first and first+1 open, the search from the default start and the search from first+1
    // both land on first+2.
    EXPECT_EQ(plink_free_unit(), first + 2);
    EXPECT_EQ(plink_free_unit(first + 1), first + 2);
    // Called with 900 and first, the result is still first+2. A start of 1001 lies past the end of
    // the search and gives -1.
    EXPECT_EQ(plink_free_unit(900, first), first + 2);
    EXPECT_EQ(plink_free_unit(1001), -1);
    close_unit(first);
    close_unit(first + 1);
}

TEST(EarlierTransposition, PairsOfFourRowsPerSampleWithoutConversion) {
    const tallix::testing::scoped_work_dir dir;
    const auto t = testing::random_genotypes(8, 5, 0.2, 6);
    const auto bytes = bed_bytes(t);
    testing::write_file_bytes("e.bed", bytes);
    const int unit = open_bed_for_rows("e.bed");
    dense::matrix<std::int8_t> m(5, 2);
    std::int32_t status = -9;
    // No header skip comes first, yet the expected bytes below start at offset 3. Eight markers of
    // five samples, two bytes per row, become two bytes per sample, each holding four markers' bed
    // pairs taken as they are.
    transpose_bed_rows8(unit, 8, 5, true, m, status);
    EXPECT_EQ(status, 0);
    for (std::int32_t s = 0; s < 5; ++s)
        for (std::int32_t g = 0; g < 2; ++g) {
            unsigned expected = 0;
            for (int j = 0; j < 4; ++j)
                expected |= ((bytes[3 + (4 * g + j) * 2 + s / 4] >> (2 * (s % 4))) & 3U) << (2 * j);
            EXPECT_EQ(static_cast<std::uint8_t>(m(s, g)), expected) << s << " " << g;
        }
    transpose_bed_rows8(unit, 12, 5, true, m, status);
    EXPECT_EQ(status, -1) << "a third block of four rows is not in the file";
    close_unit(unit);

    // One block of two rows of one byte: only the four samples of that byte,
    // and only the rows there are.
    const dense::matrix<std::uint8_t> rows = dense::matrix<std::uint8_t>::from_rows({{0b11'10'01'00, 0b00'01'10'11}});
    std::vector<std::int8_t> out(6, 99);
    // Sample k takes pair k from each row byte, the first byte's pair in bits 0-1 and the second's
    // in bits 2-3. So sample 0 gets 00 and 11, giving 0b1100, and the entries past the four
    // samples keep 99.
    transpose_bed_group8(rows, 5, 6, out);
    EXPECT_EQ(out, (std::vector<std::int8_t>{0b1100, 0b1001, 0b0110, 0b0011, 99, 99}));
}

}  // namespace
}  // namespace tallix::markers
