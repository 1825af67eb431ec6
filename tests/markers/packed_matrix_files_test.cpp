// Packed genotype matrix files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "markers/bitwise_markers_core.h"
#include "packed_reference.h"
#include "support/testing.h"

namespace tallix::markers {
namespace {

// For counts on both sides of the 16- and 32-genotype word edges, the two writers must give
// byte-identical files, and each width must read the other's file back.
TEST(PackedMatrixFiles, RowsAreTheColumnsFirstBytesInEveryWidth) {
    const tallix::testing::scoped_work_dir dir;
    for (const std::int32_t n : {1, 4, 5, 16, 17, 32, 33, 100}) {
        const auto t = testing::random_genotypes(n, 3, 0.2, 50 + static_cast<unsigned>(n));
        const auto m32 = testing::pack_table<std::uint32_t>(t);
        const auto m64 = testing::pack_table<std::uint64_t>(t);
        std::int32_t status = -9;
        write_packed_matrix_file_32("a32", n, m32, status);
        ASSERT_EQ(status, 0);
        write_packed_matrix_file_64("a64", n, m64, status);
        ASSERT_EQ(status, 0);
        const auto bytes = testing::read_file_bytes("a32");
        // Each column is written as its first (n-1)/4+1 bytes only, which is why both widths
        // agree. For n = 17 that is 5 bytes a column and 15 in all, with marker k in byte k/4 at
        // bits 2*(k%4).
        const std::size_t row = static_cast<std::size_t>((n - 1) / 4 + 1);
        ASSERT_EQ(bytes.size(), 3 * row) << n;
        EXPECT_EQ(testing::read_file_bytes("a64"), bytes) << n;
        for (std::int32_t a = 0; a < 3; ++a)
            for (std::int32_t k = 0; k < n; ++k)
                ASSERT_EQ((bytes[a * row + k / 4] >> (2 * (k % 4))) & 3, static_cast<int>(genotype_code(t.at(k, a))));

        // Read back across widths: the same genotypes, zero past the last byte.
        packed_genotype_matrix64 back64(words_for<std::uint64_t>(n), 3, ~0ULL);
        read_packed_matrix_file_64("a32", n, back64, status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(back64, m64) << n;
        // The 32-bit reader takes the file from the 64-bit writer, just as the 64-bit reader took
        // the 32-bit file above.
        packed_genotype_matrix32 back32(words_for<std::uint32_t>(n), 3, ~0U);
        read_packed_matrix_file_32("a64", n, back32, status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(back32, m32) << n;
    }
}

TEST(PackedMatrixFiles, RowsAndColumnsOfTheReader) {
    const tallix::testing::scoped_work_dir dir;
    const auto t = testing::random_genotypes(20, 3, 0.1, 8);
    const auto m = testing::pack_table<std::uint32_t>(t);
    std::int32_t status = -9;
    write_packed_matrix_file_32("three", 20, m, status);
    ASSERT_EQ(status, 0);

    // With n = 20, "three" holds 3 columns of 5 bytes. A target with more columns gets the first 3
    // filled, and the spare columns 3 and 4 keep their 7s.
    packed_genotype_matrix32 five(2, 5, 7U);
    read_packed_matrix_file_32("three", 20, five, status);
    EXPECT_EQ(status, 0);
    for (std::int64_t c = 0; c < 3; ++c) EXPECT_EQ(five.ref().column(c)[0], m(0, c));
    EXPECT_EQ(five(0, 3), 7U);
    EXPECT_EQ(five(1, 4), 7U);

    struct row {
        std::string file;
        std::int32_t n;
        std::int64_t rows, cols;
        std::int32_t status;
    };
    tallix::testing::write_text_file("odd", std::string(11, 'x'));  // 2 rows of 5 bytes and one more
    tallix::testing::write_text_file("empty", "");
    // A count below -2 gives rows of no byte: refused before the size is
    // divided by it.
    for (const row& r : {row{"three", 20, 2, 2, -2}, row{"three", 20, 1, 3, -2}, row{"odd", 20, 2, 9, -1},
                         row{"missing", 20, 2, 9, -1}, row{"missing", 4, 1, 9, 2}, row{"empty", 20, 2, 9, 0},
                         row{"three", -3, 2, 9, -2}, row{"odd", -9, 2, 9, -2}}) {
        // In every case the target must stay exactly as filled. 2 columns, or one 4-byte word for
        // 5-byte columns, give -2. An 11-byte file, not a whole number of 5-byte columns, gives
        // -1. An empty file reads as no columns with status 0.
        packed_genotype_matrix32 target(r.rows, r.cols, 7U);
        read_packed_matrix_file_32(r.file, r.n, target, status);
        EXPECT_EQ(status, r.status) << r.file << " " << r.n;
        EXPECT_EQ(target, packed_genotype_matrix32(r.rows, r.cols, 7U)) << r.file;
    }
}

TEST(PackedMatrixFiles, WriterCutsALongerFileAndRefusesShortColumns) {
    const tallix::testing::scoped_work_dir dir;
    // The writer truncates this 1000-byte file to 2 columns of (33-1)/4+1 = 9 bytes, 18 in all.
    tallix::testing::write_text_file("g", std::string(1000, 'x'));
    const auto m = testing::pack_table<std::uint64_t>(testing::random_genotypes(33, 2, 0.1, 8));
    std::int32_t status = -9;
    write_packed_matrix_file_64("g", 33, m, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(std::filesystem::file_size("g"), 18U);
    // 65 genotypes need 17 bytes a column, but two 64-bit words hold 16, so 65 is refused with -2
    // like the negative counts, before any file is created.
    for (const std::int32_t n : {65, -3, -9}) {
        write_packed_matrix_file_64("h", n, m, status);
        EXPECT_EQ(status, -2) << n;
        EXPECT_FALSE(std::filesystem::exists("h")) << n;
    }
    // A path in a missing directory gives 2, and a write cut short by the 10-byte limit below
    // gives 3.
    write_packed_matrix_file_64("no/such/dir", 33, m, status);
    EXPECT_EQ(status, 2);
    {
        const testing::file_size_limit limit(10);
        write_packed_matrix_file_64("cut", 33, m, status);
    }
    EXPECT_EQ(status, 3) << "a write that failed";
    // Every column of the array is written, spare ones too.
    const packed_genotype_matrix32 spare(1, 4, 0x1EU);
    write_packed_matrix_file_32("s", 4, spare, status);
    EXPECT_EQ(testing::read_file_bytes("s"), (std::vector<std::uint8_t>{0x1E, 0x1E, 0x1E, 0x1E}));
}

}  // namespace
}  // namespace tallix::markers
