/*
 * Reads marker text files back through the gzip_read_* readers and checks each storage they fill:
 * int8 codes, doubles, 32- and 64-bit packed words, packed columns placed by a map, and
 * fixed-width gene-content values. Each test writes its text with write_plain_and_gzip and repeats
 * its checks for every file name returned, so the same expectations hold for each copy. A status
 * is seeded with 9 so an unwritten status shows. Status 0 is success, a negative value refuses the
 * call before any line is stored, and a positive value numbers the first genotype line that failed
 * the check, was too short or was missing, counted after the skipped header lines.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "gzip_fixtures.h"
#include "markers/marker_text_files.h"
#include "markers/packed_genotypes.h"
#include "support/testing.h"

namespace tallix::markers {
namespace {

using fixtures::have_zlib;
using fixtures::write_plain_and_gzip;
using tallix::testing::write_text_file;

// Every test here is skipped when have_zlib is false.
class MarkerTextReaders : public ::testing::Test {
protected:
    void SetUp() override {
        if (!have_zlib) GTEST_SKIP() << "built without zlib";
    }
    tallix::testing::scoped_work_dir dir_;
};

// A marker file of random genotype lines, '3' to '5' among them.
std::vector<std::string> random_genotype_lines(std::int32_t animals, std::int32_t markers, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> digit(0, 9);
    std::vector<std::string> lines;
    for (std::int32_t a = 0; a < animals; ++a) {
        std::string g(static_cast<std::size_t>(markers), '0');
        // Digits 0..9 index the ten-character table, giving '0', '1' and '2' three times in ten
        // each and '5' once in ten, so the table alone never yields '3' or '4'.
        for (char& c : g) c = "0001112225"[digit(random)];
        // Animals with a = 3, 10, 17 and so on start with '4'. The int8 reader keeps that as 4,
        // while the real and packed readers treat it as missing.
        if (a % 7 == 3) g[0] = '4';
        lines.push_back(g);
    }
    return lines;
}

std::string marker_file(const std::vector<std::string>& genotypes) {
    std::string text;
    for (std::size_t a = 0; a < genotypes.size(); ++a) {
        // An ID is 'A' plus 100 + a, four characters for a up to 899 (A100 to A500 here), and two
        // spaces follow, so genotypes begin after 6 leading characters. Odd lines end in CRLF, for
        // example a = 1 gives "A101  " then the genotypes then "\r\n", so both line endings are
        // read.
        text.append("A").append(std::to_string(100 + a)).append("  ").append(genotypes[a]).append(a % 2 ? "\r\n" : "\n");
    }
    return text;
}

TEST_F(MarkerTextReaders, EveryStorageHoldsTheSameGenotypes) {
    // About 290,000 bytes: lines lie across the blocks the layer reads ahead.
    constexpr std::int32_t animals = 401, markers = 709, leading = 6;
    const auto genotypes = random_genotype_lines(animals, markers, 7);
    for (const auto& name : write_plain_and_gzip("geno.txt", marker_file(genotypes))) {
        SCOPED_TRACE(name);
        // Orientation 'T' or 't' stores one column per animal, with markers or words down the
        // rows, while the 'n' read fills an animals-by-markers matrix. In 32-bit words, 709
        // markers need (709-1)/16+1 = 45 words; in 64-bit words they need (709-1)/32+1 = 23.
        dense::matrix<std::int8_t> codes(markers, animals);
        dense::matrix<double> values(animals, markers);
        dense::matrix<std::uint32_t> packed32(words_for<std::uint32_t>(markers), animals);
        dense::matrix<std::uint64_t> packed64(words_for<std::uint64_t>(markers), animals);
        dense::matrix<std::uint32_t> checked32(words_for<std::uint32_t>(markers), animals);
        // The bitwise OR below is zero only when all five readers wrote 0 over the seeded 9.
        std::int32_t s1 = 9, s2 = 9, s3 = 9, s4 = 9, s5 = 9;
        // Letters vary in case across the calls, so either case is accepted. Code 'C' runs the
        // check, and it must still pass this file, whose characters are all digits 0, 1, 2, 4 or
        // 5.
        gzip_read_genotypes_int8(name, 'T', 'C', leading, markers, animals, codes, s1);
        gzip_read_genotypes_real64(name, 'n', 'N', leading, markers, animals, values, s2);
        gzip_read_genotypes_pack32(name, 't', 'N', leading, markers, animals, packed32, s3);
        gzip_read_genotypes_pack64(name, 'T', 'n', leading, markers, animals, packed64, s4);
        gzip_read_genotypes_pack32(name, 'T', 'C', leading, markers, animals, checked32, s5);
        EXPECT_EQ(s1 | s2 | s3 | s4 | s5, 0);
        for (std::int32_t a = 0; a < animals; ++a) {
            std::vector<std::int8_t> expected(static_cast<std::size_t>(markers));
            for (std::int32_t m = 0; m < markers; ++m) {
                const char c = genotypes[static_cast<std::size_t>(a)][static_cast<std::size_t>(m)];
                expected[static_cast<std::size_t>(m)] = static_cast<std::int8_t>(c - '0');
                EXPECT_EQ(codes(m, a), c - '0');
                // The real reader keeps 0, 1 and 2 and turns '4' and '5' into 5.0, while codes
                // holds the raw digit, 4 included.
                EXPECT_EQ(values(a, m), c <= '2' ? c - '0' : 5.0);
            }
            std::vector<std::uint32_t> row32(packed32.ref().column(a).size());
            std::vector<std::uint64_t> row64(packed64.ref().column(a).size());
            // The expected words pack the raw digits, so a 4 must come out as the same missing
            // code the packed readers store.
            pack_genotypes_32(markers, expected, row32);
            pack_genotypes_64(markers, expected, row64);
            EXPECT_TRUE(std::ranges::equal(packed32.ref().column(a), row32)) << "animal " << a + 1;
            EXPECT_TRUE(std::ranges::equal(checked32.ref().column(a), row32)) << "animal " << a + 1;
            EXPECT_TRUE(std::ranges::equal(packed64.ref().column(a), row64)) << "animal " << a + 1;
        }
    }
}

// Every row shows a call judged before reading. Orientation 'N' is refused for packed output (-5)
// where 'X' is unknown (-1), an unknown code letter gives -2, an unopenable file gives -4, and any
// size or map that does not fit the matrices gives -6.
TEST_F(MarkerTextReaders, LettersAndSizesAreCheckedBeforeTheFileIsRead) {
    // "ID1 " is 4 leading characters, followed by 4 genotypes.
    write_text_file("geno.txt", "ID1 0120\n");
    dense::matrix<std::uint32_t> packed(1, 1);
    dense::matrix<std::int8_t> codes(4, 1);
    std::vector<std::int32_t> map = {1};
    struct row {
        const char* what;
        std::function<std::int32_t()> call;
        std::int32_t status;
    };
    const auto pack32 = [&](char o, char c, std::int32_t markers, const char* file) {
        std::int32_t s = 9;
        gzip_read_genotypes_pack32(file, o, c, 4, markers, 1, packed, s);
        return s;
    };
    const std::vector<row> rows = {
        {"packed, orientation N", [&] { return pack32('N', 'N', 4, "geno.txt"); }, -5},
        {"packed, orientation X", [&] { return pack32('X', 'N', 4, "geno.txt"); }, -1},
        {"code X", [&] { return pack32('T', 'X', 4, "geno.txt"); }, -2},
        {"missing file", [&] { return pack32('T', 'N', 4, "missing.txt"); }, -4},
        {"17 markers need two 32-bit words", [&] { return pack32('T', 'N', 17, "geno.txt"); }, -6},
        {"17 markers fit one 64-bit word",
         [&] {
             // One 64-bit word holds 32 markers, so 17 markers pass the size check and the read
             // goes ahead. The status is then the number of the failing line.
             dense::matrix<std::uint64_t> p64(1, 1);
             std::int32_t s = 9;
             gzip_read_genotypes_pack64("geno.txt", 'T', 'N', 4, 17, 1, p64, s);
             return s;  // the line is too short for 17 markers
         },
         1},
        {"too few columns",
         [&] {
             std::int32_t s = 9;
             // Two animals against a codes matrix with one column.
             gzip_read_genotypes_int8("geno.txt", 'T', 'N', 4, 4, 2, codes, s);
             return s;
         },
         -6},
        {"map entry 0",
         [&] {
             // Map entries are 1-based destination columns, so 0 lies outside them.
             std::vector<std::int32_t> bad = {0};
             std::int32_t s = 9;
             gzip_read_genotypes_mapped_pack32("geno.txt", 'T', 'N', 4, 4, 1, bad, packed, s);
             return s;
         },
         -6},
        {"map entry past the columns",
         [&] {
             std::vector<std::int32_t> bad = {2};
             std::int32_t s = 9;
             // The file does not exist, yet the status is -6 rather than -4, because the map is
             // checked against the single column before the file is opened.
             gzip_read_genotypes_mapped_pack64("missing.txt", 'T', 'N', 4, 4, 1, bad,
                                               dense::matrix<std::uint64_t>(1, 1), s);
             return s;
         },
         -6},
        {"map shorter than the animals",
         [&] {
             std::int32_t s = 9;
             // A map of one entry for two animals.
             gzip_read_genotypes_mapped_pack32("geno.txt", 'T', 'N', 4, 4, 2, map, dense::matrix<std::uint32_t>(1, 2),
                                               s);
             return s;
         },
         -6},
        {"gene content, code C is a check",
         [&] {
             dense::matrix<double> v(1, 1);
             std::int32_t s = 9;
             // 'P' is not an accepted code letter, so this is refused with -2 like 'X' above.
             gzip_read_gene_content_real64("geno.txt", 'T', 'P', 4, 4, 2, 1, 1, v, s);
             return s;
         },
         -2},
    };
    for (const auto& r : rows) EXPECT_EQ(r.call(), r.status) << r.what;
}

TEST_F(MarkerTextReaders, TheCheckStopsAtTheFirstBadLine) {
    const std::string text = "#header 1\n#header 2\nID1 0120\nID2 2101\nID3 0172\nID4 0000\n";
    for (const auto& name : write_plain_and_gzip("geno.txt", text)) {
        SCOPED_TRACE(name);
        // Orientation 'N' stores animal rows and marker columns, and the -1 fill marks cells the
        // reader never wrote.
        dense::matrix<std::int8_t> checked(4, 4, -1), plain(4, 4, -1);
        std::int32_t status = 9;
        // The final 2 skips both header lines, so lines count from "ID1". Status 3 names "ID3
        // 0172", whose '7' fails the check.
        gzip_read_genotypes_int8(name, 'N', 'C', 4, 4, 4, checked, status, 2);
        EXPECT_EQ(status, 3);
        // The fourth genotype of "ID2 2101".
        EXPECT_EQ(checked(1, 3), 1);
        EXPECT_EQ(checked(2, 1), 1);   // line 3 stored up to its bad character
        EXPECT_EQ(checked(2, 2), -1);
        gzip_read_genotypes_int8(name, 'N', 'N', 4, 4, 4, plain, status, 2);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(plain(2, 2), 5);     // read as missing

        // All-ones fill makes an untouched word visible. The unchecked read below reuses this
        // matrix and overwrites column 2.
        dense::matrix<std::uint32_t> packed(1, 4, 0xFFFFFFFF);
        gzip_read_genotypes_pack32(name, 'T', 'C', 4, 4, 4, packed, status, 2);
        EXPECT_EQ(status, 3);
        // "0120" packs 0 as 10, 1 as 11 and 2 as 01 from the low bits up: 2 + (3<<2) + (1<<4) +
        // (2<<6) = 158.
        EXPECT_EQ(packed(0, 0), 0x9Eu);
        EXPECT_EQ(packed(0, 2), 0xFFFFFFFFu);  // a failing line is not packed
        gzip_read_genotypes_pack32(name, 'T', 'N', 4, 4, 4, packed, status, 2);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(packed(0, 2), 0x4Eu);  // 10, 11, 00, 01

        // Five animals against only four genotype lines.
        gzip_read_genotypes_pack32(name, 'T', 'N', 4, 4, 5, dense::matrix<std::uint32_t>(1, 5), status, 2);
        EXPECT_EQ(status, 5);  // the first missing line
        gzip_read_genotypes_pack32(name, 'T', 'C', 4, 4, 4, packed, status, 1);
        EXPECT_EQ(status, 1);  // the second header line is no genotype line
    }
}

TEST_F(MarkerTextReaders, MappedReadersPlaceLinesByTheMap) {
    for (const auto& name : write_plain_and_gzip("geno.txt", "ID1 0000\nID2 1111\nID3 2222\n")) {
        dense::matrix<std::uint32_t> p32(1, 3);
        dense::matrix<std::uint64_t> p64(1, 3);
        // map[i] is the 1-based column for line i. "ID1 0000" goes to column 3 (0xAA), "ID2 1111"
        // to column 1 (0xFF) and "ID3 2222" to column 2 (0x55).
        const std::vector<std::int32_t> map = {3, 1, 2};
        std::int32_t status = 9;
        gzip_read_genotypes_mapped_pack32(name, 'T', 'N', 4, 4, 3, map, p32, status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(std::vector<std::uint32_t>(p32.values().begin(), p32.values().end()),
                  (std::vector<std::uint32_t>{0xFF, 0x55, 0xAA}));
        gzip_read_genotypes_mapped_pack64(name, 'T', 'C', 4, 4, 3, map, p64, status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(p64(0, 2), 0xAAu);
    }
}

TEST_F(MarkerTextReaders, GeneContentWithAndWithoutTheCheck) {
    // After 2 leading characters, each animal has three five-character values, and line B starts
    // with 5.500.
    for (const auto& name : write_plain_and_gzip("gc.txt", "A 0.1231.0000.500\nB 5.5000.2500.000\n")) {
        dense::matrix<double> v(3, 2, -1.0);
        std::int32_t status = 9;
        // Orientation 'T' puts values down the rows and animals across the columns, so v(0, 1) is
        // the first value of B.
        gzip_read_gene_content_real64(name, 'T', 'N', 2, 5, 3, 3, 2, v, status);
        EXPECT_EQ(status, 0);
        EXPECT_DOUBLE_EQ(v(0, 0), 0.123);
        EXPECT_DOUBLE_EQ(v(0, 1), 5.5);
        dense::matrix<double> checked(2, 3, -1.0);
        // With 'N' the matrix is animals by values, and lowercase 'c' runs the check. Status 2
        // names line B, which fails at its first value 5.500, so row 1 keeps its -1 fill while row
        // 0 is complete.
        gzip_read_gene_content_real64(name, 'N', 'c', 2, 5, 3, 3, 2, checked, status);
        EXPECT_EQ(status, 2);
        EXPECT_DOUBLE_EQ(checked(0, 2), 0.5);
        EXPECT_EQ(checked(1, 0), -1.0);
    }
}

}  // namespace
}  // namespace tallix::markers
